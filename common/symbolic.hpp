// Symbolic parameter expressions.
//
// Every value of an application that may depend on parameters (the
// arguments a reference passes to its definition, repetition factors, port
// sizes, dimensions) is an `expression`: a parameter name, a number, a text,
// an arithmetic operation, a list or the cardinal of a list. This unit holds
// the expression type, its shared operator values, its evaluation in double
// precision, its text form and a few substitutions.
//
// Expressions and results are immutable values: a copy shares the whole
// tree, sub-expressions are shared between the expressions built from them,
// and a rebuilt expression shares every subtree it did not change. Every
// operation walks the tree with an explicit stack, so an expression nested
// thousands of levels deep (a long sum read from a file) is handled like a
// short one, and releasing it does not recurse either.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Symbolic {

// ---------------------------------------------------------------------------
// Operators

// A two-operand operator: its kind (0 "+", 1 "-", 2 "*", 3 "/"), its symbol
// and its priority (higher binds tighter). Every operation node holds its
// operator, so the symbol is a view of a literal rather than a string of
// its own.
struct bin_op {
  std::int64_t kind;
  std::string_view symbol;
  std::int64_t priority;
  friend auto operator<=>(const bin_op&, const bin_op&) = default;
  friend bool operator==(const bin_op&, const bin_op&) = default;
};

// A one-operand operator: its kind (0 negation, 1 ceiling) and its symbol.
struct un_op {
  std::int64_t kind;
  std::string_view symbol;
  friend auto operator<=>(const un_op&, const un_op&) = default;
  friend bool operator==(const un_op&, const un_op&) = default;
};

// The one value of each operator. The expression grammar builds its nodes
// with these, and other units recognise an operator by comparing with them.
// They are constants, initialised at compile time, so they are usable from
// any static initialiser.
inline constexpr bin_op add_op{0, "+", 1};
inline constexpr bin_op sub_op{1, "-", 1};
inline constexpr bin_op mul_op{2, "*", 2};
inline constexpr bin_op div_op{3, "/", 2};
inline constexpr un_op neg_op{0, "-"};
inline constexpr un_op ceil_op{1, "%"};

// ---------------------------------------------------------------------------
// Expressions

namespace detail {
// The shared node of an expression or a result. Releasing it releases the
// nodes only it owns with an explicit stack, not by nested destructors.
template <class Variant>
struct node {
  Variant v;
  explicit node(Variant x) : v(std::move(x)) {}
  node(const node&) = delete;
  node& operator=(const node&) = delete;
  ~node();
};

// The order that `compare` gives as -1, 0 or 1.
inline std::weak_ordering weak_order(int c) {
  return c < 0 ? std::weak_ordering::less : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}
}  // namespace detail

class expression;
struct Binop;
struct Unop;
struct List;
struct Card;

// A parameter name.
struct Var {
  std::string name;
};
// A numeric constant.
struct Float {
  double value;
};
// A text constant, stored without its quotes.
struct String {
  std::string text;
};

using expression_variant = std::variant<Var, Float, String, Binop, Unop, List, Card>;

// The structural order of expressions, -1, 0 or 1: by constructor, then by
// contents in field order (operators by kind, symbol, priority; numbers with
// NaN last and -0 equal to 0; texts byte-wise; lists element by element, a
// prefix first).
int compare(const expression& a, const expression& b);

// An expression: a shared, immutable node holding one of `Var`, `Float`,
// `String`, `Binop`, `Unop`, `List`, `Card` (in this order). Each of them
// converts implicitly to an expression:
//   expression e = Binop{mul_op, Float{2}, Binop{add_op, Var{"n"}, Float{1}}};
// A default expression is `Var` with the empty name, the value of a
// parameter that has none.
class expression {
 public:
  expression();
  expression(Var v);
  expression(Float f);
  expression(String s);
  expression(Binop b);
  expression(Unop u);
  expression(List l);
  expression(Card c);
  // Copies share the node. A move copies too, so that no expression is
  // ever left without a node.
  expression(const expression&) = default;
  expression& operator=(const expression&) = default;

  // The node: a std::variant of the seven constructors, for std::visit.
  const expression_variant& value() const;
  // The index of the constructor (0 `Var` ... 6 `Card`).
  std::size_t index() const;
  // The constructor's contents when it is T, else nullptr.
  template <class T>
  const T* get_if() const;

  // Whether both share the same node (a cheap test before a structural one).
  bool same(const expression& other) const;

  // Equality and order by `compare`.
  friend bool operator==(const expression& a, const expression& b) { return compare(a, b) == 0; }
  friend std::weak_ordering operator<=>(const expression& a, const expression& b) {
    return detail::weak_order(compare(a, b));
  }

 private:
  template <class>
  friend struct detail::node;
  std::shared_ptr<const detail::node<expression_variant>> node_;
};

// Arithmetic on two operands.
struct Binop {
  bin_op op;
  expression left;
  expression right;
};
// Arithmetic on one operand.
struct Unop {
  un_op op;
  expression operand;
};
// A list, written {e1,e2,...}.
struct List {
  std::vector<expression> elements;
};
// The number of elements of a list, written |e|.
struct Card {
  expression operand;
};

inline const expression_variant& expression::value() const { return node_->v; }
inline std::size_t expression::index() const { return node_->v.index(); }
inline bool expression::same(const expression& other) const { return node_.get() == other.node_.get(); }
template <class T>
const T* expression::get_if() const {
  return std::get_if<T>(&node_->v);
}

// ---------------------------------------------------------------------------
// Results of an evaluation

class result;

// A number.
struct FloatValue {
  double value;
};
// A text, including its surrounding double-quote characters.
struct StringValue {
  std::string text;
};
// A list of results.
struct ListValue {
  std::vector<result> elements;
};

using result_variant = std::variant<FloatValue, StringValue, ListValue>;

// The structural order of results, as for expressions.
int compare(const result& a, const result& b);

// The value of an evaluation: a shared, immutable node holding one of
// `FloatValue`, `StringValue`, `ListValue` (in this order). A default result
// is `FloatValue` 0.
class result {
 public:
  result();
  result(FloatValue f);
  result(StringValue s);
  result(ListValue l);
  result(const result&) = default;
  result& operator=(const result&) = default;

  const result_variant& value() const;
  std::size_t index() const { return value().index(); }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value());
  }

  bool same(const result& other) const;

  // Equality and order by `compare`.
  friend bool operator==(const result& a, const result& b) { return compare(a, b) == 0; }
  friend std::weak_ordering operator<=>(const result& a, const result& b) { return detail::weak_order(compare(a, b)); }

 private:
  template <class>
  friend struct detail::node;
  std::shared_ptr<const detail::node<result_variant>> node_;
};

inline const result_variant& result::value() const { return node_->v; }
inline bool result::same(const result& other) const { return node_.get() == other.node_.get(); }

// ---------------------------------------------------------------------------
// Operations

// The parameters of an evaluation: (name, value) pairs; a lookup takes the
// first pair of the searched name.
using environment = std::vector<std::pair<std::string, expression>>;
// A renaming: (old name, new name) pairs; the first pair of a name counts.
using substitution = std::vector<std::pair<std::string, std::string>>;

// The value of an expression. A parameter's value is evaluated in the same
// environment, so it may use other parameters. Raises Failure with one of
// "Parameter value undefined <name>", "Binary operator error", "Unary
// operator error", "Card operator error", "Divide by 0", or
// "Parameter value refers to itself: a -> b -> a" when a parameter's value
// leads back to the parameter.
result result_of_expression(const environment& env, const expression& e);
// The value of one parameter, as `result_of_expression` of `Var` name.
result result_of_variable(const environment& env, const std::string& name);

// x + y, x - y, x * y by kind 0, 1, 2; any other kind divides, and fails
// with "Divide by 0" when y is zero (of either sign).
double apply_bin_op(double x, double y, const bin_op& op);
// -x for kind 0, the ceiling of x for any other kind.
double apply_un_op(double x, const un_op& op);

// Every variable named in the substitution renamed (first pair); the rest
// of the expression kept, and shared where nothing changed.
expression renamevariables(const expression& e, const substitution& subst);
// One substitution pass: every variable bound in env replaced by its bound
// expression as it is (no substitution inside it); unbound variables stay.
expression eval1(const environment& env, const expression& e);

// The part of a name after its last '/' ("" when it ends with '/'; the name
// itself when it has none).
std::string local_name(std::string_view name);
// Every variable name replaced by its `local_name`.
expression local_of_global(const expression& e);

// The text form, with no blanks, parenthesised so that the expression
// grammar reads it back with the same grouping: 2*(n+1), a-(b-c), -(n+1),
// (-n), {1,2}, |l|, "text". A negative number that is a right operand is
// parenthesised too: a/(-2)*b, and so is the negation of an operation that
// a "*" or "/" follows: (-(a+b))*c. A number is written as
// `string_of_float` does, but with more digits where its 12 would not read
// back into the same number, and an infinite one as 1e999 (-1e999), which
// reads back as one.
std::string string_of_expression(const expression& e);
// The texts of the expressions joined by ";".
std::string string_of_expression_list(const std::vector<expression>& l);
// The text of a result: a number as in an expression, a text with its
// quotes, a list as {r1,r2}.
std::string string_of_result(const result& r);
// The text of a number: a decimal integer when it has no fractional part
// (3 for 3.0, 0 for -0.0, every digit for large values), else the shortest
// of fixed or exponent notation with 12 significant digits (2.5, 1e-05,
// inf, -inf, nan).
std::string string_of_float(double x);

}  // namespace Symbolic
