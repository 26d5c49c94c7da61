/*
 * Covers symbolic expressions end to end: building, evaluating in an environment, printing,
 * renaming, substituting and ordering. Short builder functions keep the trees readable, and most
 * cases are tables that compare printed text, so the evaluation cases rely on string_of_result as
 * well. An environment is a list of name and expression pairs in which the first pair of a name
 * counts, and a value may itself use other parameters. Evaluation reports its errors as Failure,
 * whose messages are checked word for word.
 */
#include "common/symbolic.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/compare.hpp"
#include "common/failure.hpp"

using namespace Symbolic;

namespace {

// One builder per kind of node; the cases below write trees with these.
expression v(const std::string& n) { return Var{n}; }
expression f(double x) { return Float{x}; }
expression str(const std::string& s) { return String{s}; }
expression add(expression a, expression b) { return Binop{add_op, a, b}; }
expression sub(expression a, expression b) { return Binop{sub_op, a, b}; }
expression mul(expression a, expression b) { return Binop{mul_op, a, b}; }
expression dvd(expression a, expression b) { return Binop{div_op, a, b}; }
expression neg(expression a) { return Unop{neg_op, a}; }
expression ceil(expression a) { return Unop{ceil_op, a}; }
expression list(std::vector<expression> l) { return List{std::move(l)}; }
expression card(expression a) { return Card{a}; }

// Evaluates and prints in one step, so a number is compared at the precision of printed values,
// twelve significant digits unless it is whole.
std::string eval_text(const environment& env, const expression& e) {
  return string_of_result(result_of_expression(env, e));
}

// An expression, its environment, and the text of its value or failure.
struct Eval_case {
  // The order of the pairs matters, since a later pair of the same name is ignored.
  environment env;
  expression e;
  std::string expected;
};

// The message of the failure the evaluation raises, or "no failure".
std::string eval_failure(const environment& env, const expression& e) {
  // Catches Failure alone; another kind of exception escapes and fails the test.
  try {
    result_of_expression(env, e);
  } catch (const Failure& x) {
    return x.message();
  }
  return "no failure";
}

}  // namespace

TEST(Symbolic, OperatorConstants) {
  // Each binary operator has a number, its text and a third member that is 1 for + and - and 2 for
  // * and /. The printing cases below group the operators the same way.
  EXPECT_EQ(add_op, (bin_op{0, "+", 1}));
  EXPECT_EQ(sub_op, (bin_op{1, "-", 1}));
  EXPECT_EQ(mul_op, (bin_op{2, "*", 2}));
  EXPECT_EQ(div_op, (bin_op{3, "/", 2}));
  EXPECT_EQ(neg_op, (un_op{0, "-"}));
  EXPECT_EQ(ceil_op, (un_op{1, "%"}));
  // Other units recognise the operator of a node by comparing it.
  EXPECT_EQ(add(v("a"), f(1)).get_if<Binop>()->op, add_op);
  EXPECT_NE(sub_op, add_op);

  EXPECT_EQ(apply_bin_op(7, 2, add_op), 9);
  EXPECT_EQ(apply_bin_op(7, 2, sub_op), 5);
  EXPECT_EQ(apply_bin_op(7, 2, mul_op), 14);
  EXPECT_EQ(apply_bin_op(7, 2, div_op), 3.5);
  // A negative zero is refused too, where plain floating-point division would give an infinity.
  EXPECT_THROW(apply_bin_op(7, -0.0, div_op), Failure);
  EXPECT_EQ(apply_un_op(2.5, neg_op), -2.5);
  EXPECT_EQ(apply_un_op(2.1, ceil_op), 3);
  // Rounds towards positive infinity, not away from zero.
  EXPECT_EQ(apply_un_op(-2.5, ceil_op), -2);
}

TEST(Symbolic, Evaluates) {
  const environment n3{{"n", f(3)}};
  const Eval_case cases[] = {
      {n3, mul(v("n"), f(2)), "6"},
      {{{"a", add(v("b"), f(1))}, {"b", f(2)}}, v("a"), "3"},  // values use other parameters
      {{{"n", f(1)}, {"n", f(2)}}, v("n"), "1"},               // the first pair counts
      {{}, card(list({f(1), f(2), f(3)})), "3"},
      {{}, card(list({})), "0"},
      {{}, ceil(f(2.1)), "3"},
      {{}, neg(f(2)), "-2"},
      {{}, dvd(f(7), f(2)), "3.5"},
      {{}, dvd(f(1), f(3)), "0.333333333333"},
      {{}, str("abc"), "\"abc\""},
      {n3, list({v("n"), str("s"), list({}), list({f(1)})}), "{3,\"s\",{},{1}}"},
      {{{"l", list({f(1), f(2)})}}, mul(card(v("l")), f(10)), "20"},
      {{{"a", add(v("b"), v("b"))}, {"b", f(1)}}, add(v("a"), v("b")), "3"},  // shared, not circular
  };
  // The printed expression in the message tells which row of the table failed.
  for (const Eval_case& c : cases) EXPECT_EQ(eval_text(c.env, c.e), c.expected) << string_of_expression(c.e);

  const result r = result_of_expression(n3, mul(v("n"), f(2)));
  // Must stop the test here, because the next line dereferences the pointer.
  ASSERT_NE(r.get_if<FloatValue>(), nullptr);
  EXPECT_EQ(r.get_if<FloatValue>()->value, 6.0);
  // The quotes are part of the string value itself, not added when it is printed.
  EXPECT_EQ(result_of_expression({}, str("abc")), result(StringValue{"\"abc\""}));
  EXPECT_EQ(result_of_variable(n3, "n"), result(FloatValue{3}));
}

TEST(Symbolic, EvaluatesInALongEnvironment) {
  // Long environments are indexed; the first pair of a name still counts.
  environment env;
  for (int i = 0; i < 50; ++i) env.emplace_back("p" + std::to_string(i), f(i));
  // A second p7 that must lose to the first: q is 7 + 49 = 56, and would be 48 with this pair.
  env.emplace_back("p7", f(-1));
  env.emplace_back("q", add(v("p7"), v("p49")));
  EXPECT_EQ(eval_text(env, v("q")), "56");
  // The names end at p49, so this is the first one missing from the index.
  EXPECT_EQ(eval_failure(env, v("p50")), "Parameter value undefined p50");
}

TEST(Symbolic, EvaluationFailures) {
  const environment empty;
  // Here expected holds the message. A parameter bound to a default-built expression counts as
  // undefined and is reported under its own name. In the last row evaluation enters through x, but
  // the message starts at a, since x leads into the cycle without being part of it.
  const Eval_case cases[] = {
      {empty, mul(v("n"), f(2)), "Parameter value undefined n"},
      {{{"n", expression()}}, mul(v("n"), f(2)), "Parameter value undefined n"},
      {{{"n", v("")}}, v("n"), "Parameter value undefined n"},
      {empty, expression(), "Parameter value undefined "},
      {empty, card(f(5)), "Card operator error"},
      {empty, add(list({f(1), f(2)}), f(1)), "Binary operator error"},
      {empty, mul(f(1), str("s")), "Binary operator error"},
      {empty, neg(list({})), "Unary operator error"},
      {empty, ceil(str("s")), "Unary operator error"},
      {empty, dvd(f(1), f(0)), "Divide by 0"},
      {empty, dvd(f(1), f(-0.0)), "Divide by 0"},
      {empty, dvd(f(1), sub(f(2), f(2))), "Divide by 0"},
      // Both operands are evaluated before their types are checked.
      {empty, add(list({}), v("x")), "Parameter value undefined x"},
      // The first failure stops the evaluation.
      {empty, list({card(f(1)), v("x")}), "Card operator error"},
      // A value that leads back to its parameter.
      {{{"a", add(v("a"), f(1))}}, v("a"), "Parameter value refers to itself: a -> a"},
      {{{"a", v("b")}, {"b", mul(v("c"), f(2))}, {"c", list({v("a")})}},
       v("a"),
       "Parameter value refers to itself: a -> b -> c -> a"},
      {{{"x", v("a")}, {"a", v("b")}, {"b", v("a")}},
       add(f(1), v("x")),
       "Parameter value refers to itself: a -> b -> a"},
  };
  for (const Eval_case& c : cases) EXPECT_EQ(eval_failure(c.env, c.e), c.expected) << string_of_expression(c.e);
}

TEST(Symbolic, ParameterUsedManyTimesIsEvaluatedOnce) {
  // p0 = p1+p1, p1 = p2+p2, ..., p80 = 1: 2^80 paths, one value per name.
  environment env;
  for (int i = 0; i < 80; ++i) {
    const expression next = v("p" + std::to_string(i + 1));
    // The parameter is used twice, which doubles the number of paths at each level.
    env.emplace_back("p" + std::to_string(i), add(next, next));
  }
  env.emplace_back("p80", f(1));
  // The 1 of p80 is doubled 80 times, and a double holds 2^80 exactly. Evaluating a parameter anew
  // at each use would never finish.
  EXPECT_EQ(result_of_variable(env, "p0"), result(FloatValue{std::ldexp(1.0, 80)}));
}

TEST(Symbolic, DeepExpressionsUseNoCallStack) {
  // Deep enough that a function recursing once per level would risk running out of stack.
  // Evaluation, printing, comparison and renaming each get a tree of this depth.
  constexpr int depth = 100000;
  // Starting from one leaf, the loop runs depth - 1 times: sum ends with 100000 terms, negs with
  // 99999 negations and nest with 100000 nested lists.
  expression sum = f(1), negs = v("n"), nest = list({});
  for (int i = 1; i < depth; ++i) {
    sum = add(sum, f(1));
    negs = neg(negs);
    nest = list({nest});
  }
  EXPECT_EQ(eval_text({}, sum), std::to_string(depth));
  // One digit per term and a plus between neighbours: 100000 + 99999 characters, with no
  // parentheses, as the sum leans left.
  EXPECT_EQ(string_of_expression(sum).size(), 2u * depth - 1);
  EXPECT_EQ(eval_text({{"n", f(1)}}, negs), "-1");  // an odd number of negations
  // Each negation adds three characters, "(-" and ")", around the single n.
  EXPECT_EQ(string_of_expression(negs).size(), 3u * (depth - 1) + 1);

  const result nested = result_of_expression({}, nest);
  // An opening and a closing brace for each level.
  EXPECT_EQ(string_of_result(nested).size(), 2u * depth);
  // The right side is evaluated afresh, so the comparison has to descend through the levels.
  EXPECT_EQ(nested, result_of_expression({}, nest));

  const expression renamed = renamevariables(negs, {{"n", "m"}});
  // The trees differ only in the variable at the very bottom.
  EXPECT_NE(renamed, negs);
  EXPECT_EQ(renamevariables(renamed, {{"m", "n"}}), negs);
  EXPECT_EQ(local_of_global(sum), sum);

  // A chain of parameters as long as the expression.
  environment chain;
  for (int i = 0; i < depth; ++i) chain.emplace_back("p" + std::to_string(i), v("p" + std::to_string(i + 1)));
  chain.emplace_back("p" + std::to_string(depth), f(5));
  EXPECT_EQ(eval_text(chain, v("p0")), "5");
  // Binding the last parameter to p0 instead of 5 closes the chain into a circle.
  chain.back().second = v("p0");
  // The whole message would name 100000 parameters, so just its start is compared: 34 characters
  // of text and 9 for "p0 -> p1 ".
  EXPECT_EQ(eval_failure(chain, v("p0")).substr(0, 43), "Parameter value refers to itself: p0 -> p1 ");
}

// A number as a value, and as it is written in an expression, where it
// must read back into the same number: every digit it needs, and an
// infinity as a number too large for a double.
TEST(Symbolic, NumberTexts) {
  // Whole numbers print in full in both forms, so 1e20 has no exponent. Other values get twelve
  // significant digits, which turns 1234567890123.5 into 1.23456789012e+12; inside an expression
  // the digits needed to read the number back are kept.
  struct Case {
    double x;
    const char* text;
    const char* in_expression = nullptr;  // when it differs
  } cases[] = {
      {4.0, "4"},
      {-0.0, "0"},
      {-2.0, "-2"},
      {1e15, "1000000000000000"},
      {0.1, "0.1"},
      {2.5, "2.5"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.333333333333", "0.3333333333333333"},
      {1e-5, "1e-05"},
      {123456789.125, "123456789.125"},
      {1234567890123.5, "1.23456789012e+12", "1234567890123.5"},
      {4611686018427387903.0, "4611686018427387904"},  // the double nearest 2^62 - 1
      {-4611686018427387904.0, "-4611686018427387904"},
      {1e20, "100000000000000000000"},
      {std::numeric_limits<double>::infinity(), "inf", "1e999"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-1e999"},
  };
  for (const Case& c : cases) {
    // A null in_expression means that both forms share the same text.
    EXPECT_EQ(string_of_expression(f(c.x)), c.in_expression != nullptr ? c.in_expression : c.text) << c.x;
    EXPECT_EQ(string_of_result(FloatValue{c.x}), c.text) << c.x;
  }
}

TEST(Symbolic, PrintsWithTheParenthesesTheGrammarNeeds) {
  const expression a = v("a"), b = v("b"), c = v("c"), n = v("n");
  // Operators of equal rank group to the left, so a-b-c needs no parentheses but a-(b-c) does, and
  // a+(b+c) keeps them to preserve the tree. A unary operator goes inside parentheses with a
  // simple operand, (-n), and before them with a binary one, -(n+1).
  struct Case {
    expression e;
    const char* text;
  } cases[] = {
      {mul(add(a, b), c), "(a+b)*c"},
      {add(mul(a, b), c), "a*b+c"},
      {dvd(a, mul(b, c)), "a/(b*c)"},
      {mul(dvd(a, b), c), "a/b*c"},
      {mul(f(2), add(n, f(1))), "2*(n+1)"},
      {add(n, mul(f(1), f(2))), "n+1*2"},
      {sub(sub(a, b), c), "a-b-c"},
      {sub(a, sub(b, c)), "a-(b-c)"},
      {add(a, add(b, c)), "a+(b+c)"},
      {sub(mul(a, b), dvd(b, c)), "a*b-b/c"},
      {neg(add(n, f(1))), "-(n+1)"},
      {neg(n), "(-n)"},
      {ceil(v("x")), "(%x)"},
      {neg(neg(n)), "(-(-n))"},
      {mul(neg(a), b), "(-a)*b"},
      {add(neg(mul(a, b)), c), "-(a*b)+c"},
      {mul(dvd(a, f(-2)), b), "a/(-2)*b"},  // not a/-2*b, which reads a/(-(2*b))
      {mul(f(-2), b), "-2*b"},
      {list({n, f(2)}), "{n,2}"},
      {list({}), "{}"},
      {list({list({a}), str("x y")}), "{{a},\"x y\"}"},
      {card(v("l")), "|l|"},
      {card(list({add(a, b)})), "|{a+b}|"},
      {mul(card(v("l")), add(a, b)), "|l|*(a+b)"},
      {str(""), "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(string_of_expression(c.e), c.text);

  // Semicolons and no braces, unlike a List node, which prints as {n,2}.
  EXPECT_EQ(string_of_expression_list({n, f(2)}), "n;2");
  EXPECT_EQ(string_of_expression_list({}), "");
  EXPECT_EQ(string_of_expression_list({add(a, b)}), "a+b");
}

TEST(Symbolic, PrintsResults) {
  EXPECT_EQ(string_of_result(ListValue{}), "{}");
  // Printed as held; the quotes are already in the value.
  EXPECT_EQ(string_of_result(StringValue{"\"abc\""}), "\"abc\"");
  EXPECT_EQ(
      string_of_result(ListValue{{FloatValue{1}, ListValue{{StringValue{"\"s\""}, FloatValue{0.5}}}, ListValue{}}}),
      "{1,{\"s\",0.5},{}}");
  // A default-built result prints like the number 0.
  EXPECT_EQ(string_of_result(result()), "0");
}

TEST(Symbolic, RenamesVariables) {
  const expression x = v("x"), z = v("z");
  const expression e = add(x, mul(x, z));
  EXPECT_EQ(renamevariables(e, {{"x", "y"}}), add(v("y"), mul(v("y"), z)));
  // The first pair for x wins, giving y and not w. The x that replaces z is not renamed again, or
  // the text would end in y.
  EXPECT_EQ(string_of_expression(renamevariables(e, {{"x", "y"}, {"x", "w"}, {"z", "x"}})), "y+y*x");
  // Constants and subtrees without a renamed variable are kept as they are.
  const expression consts = list({f(1), str("x"), card(v("l"))});
  const expression both = sub(consts, x);
  const expression renamed = renamevariables(both, {{"x", "q"}});
  EXPECT_EQ(string_of_expression(renamed), "{1,\"x\",|l|}-q");
  // same holds for a shared node, not merely an equal one: the left side is reused although the
  // right side was rebuilt.
  EXPECT_TRUE(renamed.get_if<Binop>()->left.same(consts));
  // With nothing to rename, the tree itself comes back.
  EXPECT_TRUE(renamevariables(both, {{"y", "q"}}).same(both));
  EXPECT_TRUE(renamevariables(both, {}).same(both));
}

TEST(Symbolic, SubstitutesOnePass) {
  // a is bound twice, and the first pair counts here too.
  const environment env{{"a", add(v("b"), f(1))}, {"b", f(2)}, {"a", f(9)}, {"e", expression()}};
  // Bound expressions go in as they are: b inside a's value stays.
  EXPECT_EQ(string_of_expression(eval1(env, mul(v("a"), v("a")))), "(b+1)*(b+1)");
  // An unbound u stays a variable. The binding of e is inserted as it stands, whereas evaluating
  // such a parameter fails as undefined.
  EXPECT_EQ(string_of_expression(eval1(env, list({v("b"), v("u"), neg(v("e"))}))), "{2,u,(-)}");
  const expression unbound = card(v("u"));
  EXPECT_TRUE(eval1(env, unbound).same(unbound));
}

TEST(Symbolic, LocalNames) {
  // The local name is what follows the last slash: the whole name when there is none, and nothing
  // when the slash ends it.
  struct Case {
    const char* name;
    const char* local;
  } cases[] = {{"main/f/n", "n"}, {"f/", ""}, {"n", "n"}, {"", ""}, {"/n", "n"}, {"a//b", "b"}};
  for (const Case& c : cases) EXPECT_EQ(local_name(c.name), c.local) << c.name;
  // Each variable in the tree is shortened; g/ leaves an empty name, so nothing follows the *.
  EXPECT_EQ(string_of_expression(local_of_global(add(v("main/f/n"), mul(v("x"), v("g/"))))), "n+x*");
}

TEST(Symbolic, StructuralOrder) {
  // By constructor first, in declaration order.
  const std::vector<expression> ordered = {
      v("z"),
      f(-1),
      f(2),
      f(std::nan("")),
      str("a"),
      add(v("a"), v("b")),
      sub(v("a"), v("a")),
      neg(v("a")),
      ceil(v("a")),
      list({}),
      list({f(1)}),
      list({f(1), f(0)}),
      list({f(2)}),
      card(v("a")),
  };
  // Compares the 14 expressions in both directions and with themselves, so the order must be
  // antisymmetric and give exactly -1, 0 or 1. The lists show that a prefix comes first: {1},
  // {1,0}, {2}.
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      EXPECT_EQ(compare(ordered[i], ordered[j]), i < j ? -1 : (i > j ? 1 : 0)) << i << " " << j;
    }
  }
  // Separately built trees are equal; -0 equals 0; NaN equals itself.
  EXPECT_EQ(mul(add(v("a"), f(1)), list({str("s")})), mul(add(v("a"), f(1)), list({str("s")})));
  EXPECT_EQ(f(-0.0), f(0.0));
  // Built-in == is false for two NaNs; an order that covers each value needs them equal, and the
  // table above puts NaN after the other numbers.
  EXPECT_EQ(f(std::nan("")), f(std::nan("")));
  EXPECT_LT(add(v("a"), f(1)), add(v("a"), f(2)));
  EXPECT_LT(add(v("b"), f(1)), mul(v("a"), f(1)));  // the operator before the operands
  EXPECT_EQ(expression(), v(""));
  // The generic comparison gives the same order as the one for expressions.
  EXPECT_EQ(Utils::compare(f(1), f(2)), -1);

  // The kind decides before the content: numbers, then strings, then lists.
  EXPECT_LT(result(FloatValue{5}), result(StringValue{"\"\""}));
  EXPECT_LT(result(StringValue{"\"\""}), result(ListValue{}));
  EXPECT_LT(result(ListValue{{FloatValue{1}}}), result(ListValue{{FloatValue{1}, FloatValue{0}}}));
  // The two zeros stay equal inside a list as well.
  EXPECT_EQ(result(ListValue{{FloatValue{-0.0}}}), result(ListValue{{FloatValue{0}}}));
}
