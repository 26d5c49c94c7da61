#include "graphs/env.hpp"

#include <cmath>
#include <optional>

#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "common/reference.hpp"
#include "common/utils.hpp"

namespace Env {

using namespace Symbolic;

const env& empty() {
  static const env e;
  return e;
}

std::vector<std::string> get_path(const env& e) {
  std::vector<std::string> names;
  names.reserve(e.levels.size());
  for (const level& l : e.levels) names.push_back(Reference::get_name(l.ref));
  return std::vector<std::string>(names.rbegin(), names.rend());
}

std::string string_path(const env& e) {
  std::string out;
  for (const std::string& n : get_path(e)) out += (out.empty() ? "" : "/") + n;
  return out;
}

env bind(const env& e, const std::string& name, const expression& value) {
  if (e.levels.empty()) throw Invalid_argument("Env.bind");
  const level& top = e.levels.front();
  return env{e.levels.tail().cons(level{top.ref, top.params.add(name, value)})};
}

const expression& lookup(const env& e, const std::string& name) {
  for (const level& l : e.levels)
    if (const expression* v = l.params.find_ptr(name)) return *v;
  throw Not_found();
}

env parent(const env& e) {
  if (e.levels.empty()) throw Invalid_argument("Env.parent");
  return env{e.levels.tail()};
}

// ---------------------------------------------------------------------------
// Evaluation

double apply_bin_op(double x, double y, const bin_op& op) {
  if (op == add_op) return x + y;
  if (op == sub_op) return x - y;
  if (op == mul_op) return x * y;
  if (y == 0.0) throw Failure("Divide by 0");
  return x / y;
}

double apply_un_op(double x, const un_op& op) { return op == neg_op ? -x : std::ceil(x); }

namespace {

// Evaluation with an explicit stack of tasks and a stack of values: a task
// visits an expression, or combines the values its operands left on the
// value stack. Tasks run last in, first out, so the combining task is pushed
// first and the operands from last to first: they are evaluated first to
// last.
class evaluator {
 public:
  explicit evaluator(const env& e) : env_(e) {}

  expression run(const expression& root) {
    tasks_.push_back({task::visit, &root, 0});
    while (!tasks_.empty()) {
      const task t = tasks_.back();
      tasks_.pop_back();
      switch (t.kind) {
        case task::visit:
          visit(*t.e);
          break;
        case task::bin: {
          const expression y = pop(), x = pop();
          const Float* fx = x.get_if<Float>();
          const Float* fy = y.get_if<Float>();
          if (fx == nullptr || fy == nullptr) throw Failure("Type error");
          values_.emplace_back(Float{Env::apply_bin_op(fx->value, fy->value, t.e->get_if<Binop>()->op)});
          break;
        }
        case task::un: {
          const expression x = pop();
          const Float* fx = x.get_if<Float>();
          if (fx == nullptr) throw Failure("Type error");
          values_.emplace_back(Float{Env::apply_un_op(fx->value, t.e->get_if<Unop>()->op)});
          break;
        }
        case task::card: {
          const expression x = pop();
          const List* l = x.get_if<List>();
          if (l == nullptr) throw Failure("Type error");
          values_.emplace_back(Float{static_cast<double>(l->elements.size())});
          break;
        }
        case task::list: {
          List l;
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
    enum kind_t { visit, bin, un, card, list } kind;
    const expression* e;
    std::size_t count;
  };

  expression pop() {
    expression x = values_.back();
    values_.pop_back();
    return x;
  }

  void visit(const expression& x) {
    if (const Var* v = x.get_if<Var>()) {
      try {
        // A bound value is a normal form already: evaluating it again would
        // only put one more pair of quotes around a text.
        values_.push_back(lookup(env_, v->name));
      } catch (const Not_found&) {
        throw Failure("Unbound parameter " + string_path(env_) + "#" + v->name);
      }
    } else if (x.get_if<Float>() != nullptr) {
      values_.push_back(x);
    } else if (const String* s = x.get_if<String>()) {
      values_.emplace_back(String{"\"" + s->text + "\""});
    } else if (const Binop* b = x.get_if<Binop>()) {
      tasks_.push_back({task::bin, &x, 0});
      tasks_.push_back({task::visit, &b->right, 0});
      tasks_.push_back({task::visit, &b->left, 0});
    } else if (const Unop* u = x.get_if<Unop>()) {
      tasks_.push_back({task::un, &x, 0});
      tasks_.push_back({task::visit, &u->operand, 0});
    } else if (const List* l = x.get_if<List>()) {
      tasks_.push_back({task::list, &x, l->elements.size()});
      for (auto it = l->elements.rbegin(); it != l->elements.rend(); ++it) tasks_.push_back({task::visit, &*it, 0});
    } else {
      tasks_.push_back({task::card, &x, 0});
      tasks_.push_back({task::visit, &x.get_if<Card>()->operand, 0});
    }
  }

  const env& env_;
  std::vector<task> tasks_;
  std::vector<expression> values_;
};

}  // namespace

expression expr(const env& e, const expression& x) {
  // Most sizes and factors are plain numbers: no stack for them.
  if (x.get_if<Float>() != nullptr) return x;
  return evaluator(e).run(x);
}

std::int64_t numeric(const env& e, const expression& x) {
  const expression v = expr(e, x);
  const Float* f = v.get_if<Float>();
  if (f == nullptr) throw Failure("Type error");
  // Beyond the 63-bit range (and for infinities and NaN) the conversion to
  // an integer is undefined: refuse the value instead.
  constexpr double bound = 4611686018427387904.0;  // 2^62
  const double t = std::trunc(f->value);
  if (!std::isfinite(t) || t >= bound || t < -bound) {
    const std::string path = string_path(e);
    throw Failure("Number out of range" + (path.empty() ? std::string() : " in " + path) + ": " +
                  Printf::sprintf("%.12g", f->value));
  }
  return static_cast<std::int64_t>(t);
}

std::int64_t port_size(const env& e, const Nport::nport& p) { return numeric(e, Nport::get_size(p)); }

std::int64_t rep_fact(const env& e, const vertex& v) {
  if (!v.is_call()) return 1;
  return numeric(e, Reference::get_rep_fact(v));
}

// ---------------------------------------------------------------------------
// Entering references

namespace {

// The new environment of a reference with its arguments bound, or with its
// empty frame and the text of the count mismatch.
std::pair<env, std::string> enter(const env& e, const vertex& v) {
  if (!v.is_call()) return {e, ""};
  const env inner{e.levels.cons(level{v, frame()})};
  std::vector<expression> values;
  for (const expression& a : Reference::get_args(v)) values.push_back(expr(inner, a));
  const std::vector<std::string>& names = Definition::get_params(Reference::get_def(v));
  if (names.size() > values.size()) return {inner, "Missing parameter values for reference " + string_path(inner)};
  if (names.size() < values.size())
    return {inner, "Reference " + string_path(inner) + " has too many parameter values"};
  frame params;
  for (std::size_t i = 0; i < names.size(); ++i) params = params.add(names[i], values[i]);
  return {env{e.levels.cons(level{v, params})}, ""};
}

}  // namespace

env enter_ref(const env& e, const vertex& v) {
  auto [inner, message] = enter(e, v);
  if (!message.empty()) throw Failure(message);
  return inner;
}

std::pair<env, std::string> enter_ref_best_effort(const env& e, const vertex& v) { return enter(e, v); }

}  // namespace Env

namespace Env {

namespace {

bool is_quoted(const std::string& t) { return t.size() >= 2 && t.front() == '"' && t.back() == '"'; }

// The value with f applied to every text, inside lists too. Values nest as
// deep as the lists of a file; the walk keeps its own stack.
template <class F>
expression map_texts(const expression& v, F f) {
  if (const auto* s = v.get_if<Symbolic::String>()) return Symbolic::String{f(s->text)};
  if (v.get_if<Symbolic::List>() == nullptr) return v;
  struct frame {
    const Symbolic::List* list;
    std::size_t next;
    std::vector<expression> done;
  };
  std::vector<frame> stack{{v.get_if<Symbolic::List>(), 0, {}}};
  expression result;
  while (!stack.empty()) {
    frame& top = stack.back();
    if (top.next == top.list->elements.size()) {
      expression built = Symbolic::List{std::move(top.done)};
      stack.pop_back();
      if (stack.empty()) result = built;
      else stack.back().done.push_back(std::move(built));
      continue;
    }
    const expression& x = top.list->elements[top.next++];
    if (const auto* s = x.get_if<Symbolic::String>()) top.done.push_back(Symbolic::String{f(s->text)});
    else if (const auto* l = x.get_if<Symbolic::List>()) stack.push_back({l, 0, {}});
    else top.done.push_back(x);
  }
  return result;
}

}  // namespace

expression source_of_value(const expression& v) {
  return map_texts(v, [](const std::string& t) { return is_quoted(t) ? t.substr(1, t.size() - 2) : t; });
}

expression value_of_source(const expression& x) {
  // The literal evaluated: "-2" read as the negation of 2 is the number -2
  // again. A value that does not evaluate (a parameter left without a
  // value) keeps its form, its texts quoted.
  try {
    return expr(empty(), x);
  } catch (const Failure&) {
    return map_texts(x, [](const std::string& t) { return "\"" + t + "\""; });
  }
}

std::optional<std::string> quoted_text(const expression& v) {
  const auto* s = v.get_if<Symbolic::String>();
  if (s == nullptr) return std::nullopt;
  return is_quoted(s->text) ? s->text : "\"" + s->text + "\"";
}

}  // namespace Env
