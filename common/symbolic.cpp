#include "common/symbolic.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "common/compare.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"

namespace Symbolic {

// ---------------------------------------------------------------------------
// Nodes

// A node is released by moving the pointers to the children it alone owns
// onto a stack and releasing them one by one, each after its own children
// were moved out: a left-nested sum of 100000 terms would otherwise
// overflow the call stack in nested destructors. Children still shared with
// other expressions only lose one reference.

namespace {

// Calls `f` on each direct child of a node.
template <class F>
void for_each_child(expression_variant& v, F f) {
  if (auto* b = std::get_if<Binop>(&v)) {
    f(b->left);
    f(b->right);
  } else if (auto* u = std::get_if<Unop>(&v)) {
    f(u->operand);
  } else if (auto* l = std::get_if<List>(&v)) {
    for (auto& x : l->elements) f(x);
  } else if (auto* c = std::get_if<Card>(&v)) {
    f(c->operand);
  }
}

template <class F>
void for_each_child(result_variant& v, F f) {
  if (auto* l = std::get_if<ListValue>(&v)) {
    for (auto& x : l->elements) f(x);
  }
}

}  // namespace

template <class Variant>
detail::node<Variant>::~node() {
  std::vector<std::shared_ptr<const node>> pending;
  auto take = [&pending](Variant& x) {
    for_each_child(x, [&pending](auto& child) {
      if (child.node_.use_count() == 1) pending.push_back(std::move(child.node_));
    });
  };
  take(v);
  while (!pending.empty()) {
    std::shared_ptr<const node> p = std::move(pending.back());
    pending.pop_back();
    // Nodes are made non-const (make_shared<node>), and this one has no
    // other owner left, so emptying it just before it dies is safe.
    take(const_cast<node&>(*p).v);
  }
}

template struct detail::node<expression_variant>;
template struct detail::node<result_variant>;

namespace {

template <class Variant>
std::shared_ptr<const detail::node<Variant>> make_node(Variant v) {
  return std::make_shared<detail::node<Variant>>(std::move(v));
}

// The one node of the default expression, and of the default result,
// shared by all of them; `make` gives its value, once.
template <class Variant, class Make>
const std::shared_ptr<const detail::node<Variant>>& default_node(Make make) {
  static const std::shared_ptr<const detail::node<Variant>> node = make_node<Variant>(make());
  return node;
}

}  // namespace

expression::expression() : node_(default_node<expression_variant>([] { return Var{""}; })) {}
expression::expression(Var v) : node_(make_node<expression_variant>(std::move(v))) {}
expression::expression(Float f) : node_(make_node<expression_variant>(f)) {}
expression::expression(String s) : node_(make_node<expression_variant>(std::move(s))) {}
expression::expression(Binop b) : node_(make_node<expression_variant>(std::move(b))) {}
expression::expression(Unop u) : node_(make_node<expression_variant>(std::move(u))) {}
expression::expression(List l) : node_(make_node<expression_variant>(std::move(l))) {}
expression::expression(Card c) : node_(make_node<expression_variant>(std::move(c))) {}

result::result() : node_(default_node<result_variant>([] { return FloatValue{0.0}; })) {}
result::result(FloatValue f) : node_(make_node<result_variant>(f)) {}
result::result(StringValue s) : node_(make_node<result_variant>(std::move(s))) {}
result::result(ListValue l) : node_(make_node<result_variant>(std::move(l))) {}

// ---------------------------------------------------------------------------
// Structural order

namespace {

// Pairs still to compare, on an explicit stack; an entry without operands
// carries the order of two list lengths, which decides only once every
// element pair pushed above it compared equal.
template <class T>
struct compare_stack {
  struct item {
    const T* x;
    const T* y;
    int lengths;
  };
  std::vector<item> items;

  void push(const T& x, const T& y) { items.push_back({&x, &y, 0}); }
  // Elements in order, then the lengths: a common prefix, then the shorter.
  void push_list(const std::vector<T>& x, const std::vector<T>& y) {
    items.push_back({nullptr, nullptr, Utils::compare(x.size(), y.size())});
    for (std::size_t i = std::min(x.size(), y.size()); i-- > 0;) push(x[i], y[i]);
  }

  // Runs `step` on each pair of different nodes with the same constructor;
  // `step` returns the order of their own fields and pushes their children.
  template <class Step>
  int run(const T& a, const T& b, Step step) {
    push(a, b);
    while (!items.empty()) {
      const item it = items.back();
      items.pop_back();
      if (it.x == nullptr) {
        if (it.lengths != 0) return it.lengths;
        continue;
      }
      if (it.x->same(*it.y)) continue;
      const std::size_t ix = it.x->index(), iy = it.y->index();
      if (ix != iy) return ix < iy ? -1 : 1;
      if (const int c = step(it.x->value(), it.y->value(), *this); c != 0) return c;
    }
    return 0;
  }
};

}  // namespace

int compare(const expression& a, const expression& b) {
  compare_stack<expression> s;
  return s.run(a, b, [](const expression_variant& x, const expression_variant& y, compare_stack<expression>& s) {
    if (auto* p = std::get_if<Var>(&x)) return Utils::compare(p->name, std::get<Var>(y).name);
    if (auto* p = std::get_if<Float>(&x)) return Utils::compare(p->value, std::get<Float>(y).value);
    if (auto* p = std::get_if<String>(&x)) return Utils::compare(p->text, std::get<String>(y).text);
    if (auto* p = std::get_if<Binop>(&x)) {
      const Binop& q = std::get<Binop>(y);
      if (const int c = Utils::compare(p->op, q.op); c != 0) return c;
      s.push(p->right, q.right);
      s.push(p->left, q.left);
      return 0;
    }
    if (auto* p = std::get_if<Unop>(&x)) {
      const Unop& q = std::get<Unop>(y);
      if (const int c = Utils::compare(p->op, q.op); c != 0) return c;
      s.push(p->operand, q.operand);
      return 0;
    }
    if (auto* p = std::get_if<List>(&x)) {
      s.push_list(p->elements, std::get<List>(y).elements);
      return 0;
    }
    s.push(std::get<Card>(x).operand, std::get<Card>(y).operand);
    return 0;
  });
}

int compare(const result& a, const result& b) {
  compare_stack<result> s;
  return s.run(a, b, [](const result_variant& x, const result_variant& y, compare_stack<result>& s) {
    if (auto* p = std::get_if<FloatValue>(&x)) return Utils::compare(p->value, std::get<FloatValue>(y).value);
    if (auto* p = std::get_if<StringValue>(&x)) return Utils::compare(p->text, std::get<StringValue>(y).text);
    s.push_list(std::get<ListValue>(x).elements, std::get<ListValue>(y).elements);
    return 0;
  });
}

// ---------------------------------------------------------------------------
// Operators

double apply_bin_op(double x, double y, const bin_op& op) {
  switch (op.kind) {
    case 0:
      return x + y;
    case 1:
      return x - y;
    case 2:
      return x * y;
    default:
      if (y == 0.0) throw Failure("Divide by 0");
      return x / y;
  }
}

double apply_un_op(double x, const un_op& op) { return op.kind == 0 ? -x : std::ceil(x); }

// ---------------------------------------------------------------------------
// Evaluation

namespace {

// The first binding of each name in a list of pairs. Short lists are
// searched in place; a long one is indexed once, on the first search, so
// that an evaluation stays linear in the sizes of its expression and its
// environment.
template <class V>
class first_binding {
 public:
  explicit first_binding(const std::vector<std::pair<std::string, V>>& pairs) : pairs_(pairs) {}

  const V* find(std::string_view name) {
    if (pairs_.size() <= short_list) {
      for (const auto& [n, v] : pairs_) {
        if (n == name) return &v;
      }
      return nullptr;
    }
    if (index_.empty()) {
      index_.reserve(pairs_.size());
      for (const auto& [n, v] : pairs_) index_.emplace(n, &v);  // keeps the first
    }
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
  }

 private:
  static constexpr std::size_t short_list = 8;
  const std::vector<std::pair<std::string, V>>& pairs_;
  std::unordered_map<std::string_view, const V*> index_;
};

// Evaluation with an explicit stack of tasks and a stack of values. A task
// visits an expression, or combines the values its operands left on the
// value stack.
//
// A parameter's value depends only on the environment, which does not
// change during one evaluation, so each parameter is evaluated once and its
// value reused: a chain of parameters each used twice by the next would
// otherwise take exponential time. The parameters whose values are being
// evaluated form a chain; meeting one of them again means its value leads
// back to itself, and the evaluation stops with the chain in the message.
class evaluator {
 public:
  explicit evaluator(const environment& env) : env_(env) {}

  result run(const expression& root) {
    tasks_.push_back({task::visit, &root, 0});
    while (!tasks_.empty()) {
      const task t = tasks_.back();
      tasks_.pop_back();
      switch (t.kind) {
        case task::visit:
          visit(*t.e);
          break;
        case task::end_var:
          chain_.pop_back();
          *t.param = values_.back();
          break;
        case task::bin_op: {
          const result y = pop(), x = pop();
          const auto* fx = x.get_if<FloatValue>();
          const auto* fy = y.get_if<FloatValue>();
          if (fx == nullptr || fy == nullptr) throw Failure("Binary operator error");
          values_.emplace_back(FloatValue{apply_bin_op(fx->value, fy->value, std::get<Binop>(t.e->value()).op)});
          break;
        }
        case task::un_op: {
          const result x = pop();
          const auto* fx = x.get_if<FloatValue>();
          if (fx == nullptr) throw Failure("Unary operator error");
          values_.emplace_back(FloatValue{apply_un_op(fx->value, std::get<Unop>(t.e->value()).op)});
          break;
        }
        case task::card: {
          const result x = pop();
          const auto* l = x.get_if<ListValue>();
          if (l == nullptr) throw Failure("Card operator error");
          values_.emplace_back(FloatValue{static_cast<double>(l->elements.size())});
          break;
        }
        case task::list: {
          ListValue l;
          const auto first = values_.end() - static_cast<std::ptrdiff_t>(t.count);
          l.elements.assign(first, values_.end());
          values_.erase(first, values_.end());
          values_.emplace_back(std::move(l));
          break;
        }
      }
    }
    return pop();
  }

 private:
  struct task {
    enum kind_t { visit, end_var, bin_op, un_op, card, list } kind;
    const expression* e;
    std::size_t count;
    std::optional<result>* param = nullptr;  // end_var: where the value goes
  };

  result pop() {
    result r = std::move(values_.back());
    values_.pop_back();
    return r;
  }

  // Tasks run last in, first out: the combining task goes first, then the
  // operands from last to first, so that they are evaluated first to last.
  void visit(const expression& e) {
    switch (e.index()) {
      case 0:
        visit_var(e);
        return;
      case 1:
        values_.emplace_back(FloatValue{std::get<Float>(e.value()).value});
        return;
      case 2:
        values_.emplace_back(StringValue{"\"" + std::get<String>(e.value()).text + "\""});
        return;
      case 3: {
        const Binop& b = std::get<Binop>(e.value());
        tasks_.push_back({task::bin_op, &e, 0});
        tasks_.push_back({task::visit, &b.right, 0});
        tasks_.push_back({task::visit, &b.left, 0});
        return;
      }
      case 4:
        tasks_.push_back({task::un_op, &e, 0});
        tasks_.push_back({task::visit, &std::get<Unop>(e.value()).operand, 0});
        return;
      case 5: {
        const auto& elements = std::get<List>(e.value()).elements;
        tasks_.push_back({task::list, &e, elements.size()});
        for (auto it = elements.rbegin(); it != elements.rend(); ++it) tasks_.push_back({task::visit, &*it, 0});
        return;
      }
      default:
        tasks_.push_back({task::card, &e, 0});
        tasks_.push_back({task::visit, &std::get<Card>(e.value()).operand, 0});
        return;
    }
  }

  void visit_var(const expression& e) {
    const std::string& name = std::get<Var>(e.value()).name;
    const auto [it, fresh] = params_.try_emplace(name);
    if (!fresh) {
      if (it->second) {
        values_.push_back(*it->second);
        return;
      }
      std::string text = "Parameter value refers to itself: ";
      std::size_t i = chain_.size();
      while (chain_[i - 1] != name) --i;
      for (--i; i < chain_.size(); ++i) text.append(chain_[i]).append(" -> ");
      throw Failure(text.append(name));
    }
    const expression* value = bindings_.find(name);
    const Var* v = value == nullptr ? nullptr : value->get_if<Var>();
    if (value == nullptr || (v != nullptr && v->name.empty())) throw Failure("Parameter value undefined " + name);
    chain_.push_back(name);
    tasks_.push_back({task::end_var, &e, 0, &it->second});
    tasks_.push_back({task::visit, value, 0});
  }

  const environment& env_;
  first_binding<expression> bindings_{env_};
  std::vector<task> tasks_;
  std::vector<result> values_;
  // The parameters met so far: empty while their value is being evaluated,
  // then their value. Names point into the nodes of the expression and of
  // the environment, which outlive the evaluation; the elements of an
  // unordered map stay in place when it grows.
  std::unordered_map<std::string_view, std::optional<result>> params_;
  // The parameters being evaluated, outermost first.
  std::vector<std::string_view> chain_;
};

}  // namespace

result result_of_expression(const environment& env, const expression& e) { return evaluator(env).run(e); }

result result_of_variable(const environment& env, const std::string& name) {
  return result_of_expression(env, expression(Var{name}));
}

// ---------------------------------------------------------------------------
// Substitutions

namespace {

// The expression with each variable replaced by `replace(var)` when that
// gives a value. Rebuilt bottom-up with an explicit stack; a node whose
// children all stayed the same is kept as it is, so unchanged subtrees stay
// shared with the original.
template <class Replace>
expression map_vars(const expression& root, Replace replace) {
  struct frame {
    const expression* e;
    bool expanded;
  };
  std::vector<frame> frames{{&root, false}};
  std::vector<expression> done;

  // The first of the last n rebuilt expressions: the children of a node.
  auto children = [&done](std::size_t n) { return done.end() - static_cast<std::ptrdiff_t>(n); };

  while (!frames.empty()) {
    const frame f = frames.back();
    const expression& e = *f.e;
    const expression_variant& v = e.value();
    if (!f.expanded) {
      frames.back().expanded = true;
      if (auto* p = std::get_if<Var>(&v)) {
        frames.pop_back();
        std::optional<expression> r = replace(*p);
        done.push_back(r ? std::move(*r) : e);
      } else if (auto* b = std::get_if<Binop>(&v)) {
        frames.push_back({&b->right, false});
        frames.push_back({&b->left, false});
      } else if (auto* u = std::get_if<Unop>(&v)) {
        frames.push_back({&u->operand, false});
      } else if (auto* l = std::get_if<List>(&v)) {
        for (auto it = l->elements.rbegin(); it != l->elements.rend(); ++it) frames.push_back({&*it, false});
      } else if (auto* c = std::get_if<Card>(&v)) {
        frames.push_back({&c->operand, false});
      } else {
        frames.pop_back();
        done.push_back(e);
      }
      continue;
    }
    frames.pop_back();
    if (auto* b = std::get_if<Binop>(&v)) {
      auto first = children(2);
      expression r = first[0].same(b->left) && first[1].same(b->right) ? e : Binop{b->op, first[0], first[1]};
      done.erase(first, done.end());
      done.push_back(std::move(r));
    } else if (auto* u = std::get_if<Unop>(&v)) {
      done.back() = done.back().same(u->operand) ? e : Unop{u->op, done.back()};
    } else if (auto* c = std::get_if<Card>(&v)) {
      done.back() = done.back().same(c->operand) ? e : Card{done.back()};
    } else {
      const auto& elements = std::get<List>(v).elements;
      const std::size_t n = elements.size();
      auto first = children(n);
      bool same = true;
      for (std::size_t i = 0; i < n && same; ++i) same = first[static_cast<std::ptrdiff_t>(i)].same(elements[i]);
      expression r = same ? e : List{std::vector<expression>(first, done.end())};
      done.erase(first, done.end());
      done.push_back(std::move(r));
    }
  }
  return done.back();
}

}  // namespace

expression renamevariables(const expression& e, const substitution& subst) {
  first_binding<std::string> names(subst);
  return map_vars(e, [&names](const Var& v) -> std::optional<expression> {
    if (const std::string* n = names.find(v.name)) return expression(Var{*n});
    return std::nullopt;
  });
}

expression eval1(const environment& env, const expression& e) {
  first_binding<expression> bindings(env);
  return map_vars(e, [&bindings](const Var& v) -> std::optional<expression> {
    if (const expression* x = bindings.find(v.name)) return *x;
    return std::nullopt;
  });
}

std::string local_name(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

expression local_of_global(const expression& e) {
  return map_vars(e, [](const Var& v) -> std::optional<expression> {
    if (v.name.find('/') == std::string::npos) return std::nullopt;
    return expression(Var{local_name(v.name)});
  });
}

// ---------------------------------------------------------------------------
// Text form

std::string string_of_float(double x) {
  if (std::isfinite(x) && std::trunc(x) == x) {
    // Every digit, also beyond 2^62, so that the text reads back into the
    // same number; -0 is written 0.
    return x == 0.0 ? "0" : Printf::sprintf("%.0f", x);
  }
  return Printf::sprintf("%.12g", x);
}

namespace {

// Texts to write, on an explicit stack: either a fixed text or a node whose
// text is still to make, with a mark the node's text may need (see
// `string_of_expression`). Nodes push their pieces last to first.
template <class T>
struct text_stack {
  struct piece {
    const T* node;
    std::string_view text;
    bool mark;
  };
  std::vector<piece> pieces;

  void push(std::string_view text) { pieces.push_back({nullptr, text, false}); }
  void push(const T& node, bool mark = false) { pieces.push_back({&node, {}, mark}); }
  // "{", the elements separated by ",", "}".
  void push_list(const std::vector<T>& elements) {
    push("}");
    for (std::size_t i = elements.size(); i-- > 0;) {
      push(elements[i]);
      if (i > 0) push(",");
    }
    push("{");
  }

  // Runs `step` on each node; `step` appends to the text or pushes pieces.
  template <class Step>
  std::string run(const T& root, Step step) {
    std::string out;
    push(root);
    while (!pieces.empty()) {
      const piece p = pieces.back();
      pieces.pop_back();
      if (p.node == nullptr) {
        out.append(p.text);
      } else {
        step(p.node->value(), p.mark, out, *this);
      }
    }
    return out;
  }
};

bool is_binop_below(const expression& e, std::int64_t priority, bool or_equal) {
  const Binop* b = e.get_if<Binop>();
  return b != nullptr && (b->op.priority < priority || (or_equal && b->op.priority == priority));
}

// A negative number written as a right operand would read back as a
// negation reaching over the operators that follow it (a/-2*b reads as
// a/(-(2*b))), so it is written between parentheses there.
bool is_negative_number(const expression& e) {
  const Float* f = e.get_if<Float>();
  return f != nullptr && std::signbit(f->value) && f->value != 0.0;
}

}  // namespace

// A negation of an operation is written "-(a+b)", and a "*" or "/" written
// right after it would join its operand ("-(a+b)*c" reads as -((a+b)*c)).
// Each node is written knowing whether such an operator follows its text
// (the mark); a negation of an operation is then put between parentheses
// of its own, so that the text reads back into the same tree.
std::string string_of_expression(const expression& e) {
  text_stack<expression> s;
  return s.run(e, [](const expression_variant& v, bool before_product, std::string& out, text_stack<expression>& s) {
    if (auto* p = std::get_if<Var>(&v)) {
      out += p->name;
    } else if (auto* p = std::get_if<Float>(&v)) {
      // Integers with every digit; other numbers with the digits they need
      // to read back the same, and an infinity as a number too large for a
      // double (the file format has no word for it).
      const double x = p->value;
      out += std::isfinite(x) && std::trunc(x) == x ? string_of_float(x) : Utils::exact_file_string_of_float(x);
    } else if (auto* p = std::get_if<String>(&v)) {
      out.append("\"").append(p->text).append("\"");
    } else if (auto* p = std::get_if<Binop>(&v)) {
      const bool left = is_binop_below(p->left, p->op.priority, false);
      const bool right = is_binop_below(p->right, p->op.priority, true) || is_negative_number(p->right);
      if (right) s.push(")");
      s.push(p->right, !right && before_product);
      if (right) s.push("(");
      s.push(p->op.symbol);
      if (left) s.push(")");
      s.push(p->left, !left && p->op.priority == mul_op.priority);
      if (left) s.push("(");
    } else if (auto* p = std::get_if<Unop>(&v)) {
      if (p->operand.get_if<Binop>() != nullptr) {
        const bool wrapped = before_product && p->op.kind == neg_op.kind;
        if (wrapped) s.push(")");
        s.push(")");
        s.push(p->operand);
        s.push("(");
        s.push(p->op.symbol);
        if (wrapped) s.push("(");
      } else {
        s.push(")");
        s.push(p->operand);
        s.push(p->op.symbol);
        s.push("(");
      }
    } else if (auto* p = std::get_if<List>(&v)) {
      s.push_list(p->elements);
    } else {
      s.push("|");
      s.push(std::get<Card>(v).operand);
      s.push("|");
    }
  });
}

std::string string_of_expression_list(const std::vector<expression>& l) {
  std::string out;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i > 0) out += ';';
    out += string_of_expression(l[i]);
  }
  return out;
}

std::string string_of_result(const result& r) {
  text_stack<result> s;
  return s.run(r, [](const result_variant& v, bool, std::string& out, text_stack<result>& s) {
    if (auto* p = std::get_if<FloatValue>(&v)) {
      out += string_of_float(p->value);
    } else if (auto* p = std::get_if<StringValue>(&v)) {
      out += p->text;
    } else {
      s.push_list(std::get<ListValue>(v).elements);
    }
  });
}

}  // namespace Symbolic
