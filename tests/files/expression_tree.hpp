// The tree of an expression written out in full, so that a test states the
// grouping a grammar built: (+ a b), (neg a), (ceil a), {a b}, |a|, "s".
#pragma once

#include <string>

#include "common/symbolic.hpp"

namespace Expression_tree {

inline std::string tree(const Symbolic::expression& e) {
  using namespace Symbolic;
  if (auto* p = e.get_if<Var>()) return p->name;
  if (auto* p = e.get_if<Float>()) return string_of_float(p->value);
  if (auto* p = e.get_if<String>()) return "\"" + p->text + "\"";
  if (auto* p = e.get_if<Binop>()) return "(" + std::string(p->op.symbol) + " " + tree(p->left) + " " + tree(p->right) + ")";
  if (auto* p = e.get_if<Unop>()) return std::string(p->op.kind == 0 ? "(neg " : "(ceil ") + tree(p->operand) + ")";
  if (auto* p = e.get_if<List>()) {
    std::string out = "{";
    for (std::size_t i = 0; i < p->elements.size(); ++i) out += (i ? " " : "") + tree(p->elements[i]);
    return out + "}";
  }
  return "|" + tree(e.get_if<Card>()->operand) + "|";
}

}  // namespace Expression_tree
