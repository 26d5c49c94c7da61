// Parameter environments: entering references, evaluation and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "flat_fixture.hpp"
#include "graphs/env.hpp"

namespace {

using namespace Symbolic;
using Flat_fixture::app;
using Defmodel_fixture::failure_text;

expression num(double x) { return Float{x}; }
expression var(const std::string& n) { return Var{n}; }
expression bin(const bin_op& op, expression a, expression b) { return Binop{op, std::move(a), std::move(b)}; }

// main(no parameter) -> f<a, b, c>, with an environment inside main.
struct EnvTest : ::testing::Test {
  // Member order matters: a comes first because the definitions and vertices below are made from
  // it, and in_main needs m.
  app a;
  Definition::definition& f = a.def("f", Definition::Function{}, {}, {}, {"a", "b", "c"});
  Definition::definition& main = a.def("main", Definition::Function{});
  Basictypes::vertex r = a.ref(main, "r", f);
  Basictypes::vertex m = a.main_ref(main);
  Env::env in_main = Env::enter_ref(Env::empty(), m);
};

TEST_F(EnvTest, EnteringTheMainReference) {
  // Entering opens a level even though main has no parameters, since the path is made from the
  // levels.
  EXPECT_EQ(in_main.levels.size(), 1u);
  EXPECT_TRUE(in_main.levels.front().params.is_empty());
  EXPECT_EQ(Env::string_path(in_main), "main");
  EXPECT_EQ(Env::get_path(in_main), std::vector<std::string>{"main"});
  EXPECT_EQ(Env::string_path(Env::empty()), "");
}

TEST_F(EnvTest, WrongNumberOfValues) {
  app::args(r, {num(1), num(2)});
  EXPECT_EQ(failure_text([&] { Env::enter_ref(in_main, r); }),
            "Failure: Missing parameter values for reference main/r");
  // The best-effort form still enters the level, so the path is right, but binds nothing, not even
  // the two values given. The problem comes back as text instead of a failure.
  auto [few, message] = Env::enter_ref_best_effort(in_main, r);
  EXPECT_EQ(message, "Missing parameter values for reference main/r");
  EXPECT_EQ(Env::string_path(few), "main/r");
  EXPECT_TRUE(few.levels.front().params.is_empty());

  app::args(r, {num(1), num(2), num(3), num(4)});
  EXPECT_EQ(failure_text([&] { Env::enter_ref(in_main, r); }),
            "Failure: Reference main/r has too many parameter values");
  EXPECT_EQ(Env::enter_ref_best_effort(in_main, r).second, "Reference main/r has too many parameter values");

  app::args(r, {num(1), num(2), num(3)});
  auto [ok, none] = Env::enter_ref_best_effort(in_main, r);
  EXPECT_EQ(none, "");
  // Values go to parameters by position, so c gets the third one.
  EXPECT_EQ(Env::numeric(ok, var("c")), 3);
}

TEST_F(EnvTest, ArgumentFailuresComeBeforeTheCount) {
  // One value for three parameters, and that value divides by zero.
  app::args(r, {bin(div_op, num(1), num(0))});
  EXPECT_EQ(failure_text([&] { Env::enter_ref(in_main, r); }), "Failure: Divide by 0");
  // Best effort covers a wrong number of values, not a value that cannot be evaluated.
  EXPECT_EQ(failure_text([&] { Env::enter_ref_best_effort(in_main, r); }), "Failure: Divide by 0");
  // A name of the reference's own definition is not yet bound.
  app::args(r, {var("a"), num(2), num(3)});
  // The value is evaluated without the bindings of the new level, yet the message gives the path
  // of the reference being entered.
  EXPECT_EQ(failure_text([&] { Env::enter_ref(in_main, r); }), "Failure: Unbound parameter main/r#a");
}

TEST_F(EnvTest, BoundaryVerticesLeaveTheEnvironment) {
  const Basictypes::vertex in = a.in(main), out = a.out(main);
  // Entering a boundary vertex opens no level, so the levels come back as they were.
  EXPECT_TRUE(Env::enter_ref(in_main, in).levels.identical(in_main.levels));
  EXPECT_TRUE(Env::enter_ref(in_main, out).levels.identical(in_main.levels));
  EXPECT_TRUE(Env::enter_ref_best_effort(in_main, in).first.levels.identical(in_main.levels));
  EXPECT_EQ(Env::enter_ref_best_effort(in_main, out).second, "");
  EXPECT_EQ(Env::rep_fact(in_main, in), 1);
}

TEST_F(EnvTest, InnermostBindingWins) {
  Env::env e = Env::bind(in_main, "n", num(1));
  e = Env::bind(e, "k", num(7));
  // In e, n is 1 and k is 7, so a, b and c become 1, 7 and 0 on entry. They are computed at that
  // moment: binding n to 5 inside afterwards leaves a at 1, and the parent still sees n as 1.
  app::args(r, {var("n"), var("k"), num(0)});
  Env::env inner = Env::enter_ref(e, r);
  inner = Env::bind(inner, "n", num(5));
  EXPECT_EQ(Env::numeric(inner, var("n")), 5);
  EXPECT_EQ(Env::numeric(inner, var("k")), 7);
  EXPECT_EQ(Env::numeric(Env::parent(inner), var("n")), 1);
  EXPECT_EQ(Env::numeric(inner, var("a")), 1);
  // lookup throws Not_found for a missing name, where numeric reports an unbound parameter. bind
  // and parent need at least one level.
  EXPECT_THROW(Env::lookup(inner, "zz"), Not_found);
  EXPECT_THROW(Env::bind(Env::empty(), "x", num(1)), Invalid_argument);
  EXPECT_THROW(Env::parent(Env::empty()), Invalid_argument);
}

TEST_F(EnvTest, Evaluation) {
  const Env::env e = Env::bind(in_main, "l", List{{num(1), num(2), num(3)}});
  struct item {
    expression x;
    std::int64_t value;
  };
  // The result is cut toward zero at the end: 7 / 2 is 3.5 and gives 3, -3.5 gives -3. ceil rounds
  // up, so -2.1 gives -2. The last one is -(2 - 3 * 4) = 10.
  const std::vector<item> numbers = {
      {Unop{ceil_op, num(2.1)}, 3},
      {Unop{ceil_op, num(-2.1)}, -2},
      {bin(div_op, num(7), num(2)), 3},
      {bin(div_op, num(-7), num(2)), -3},
      {num(2.9), 2},
      {num(-2.9), -2},
      {Card{var("l")}, 3},
      {Card{List{{num(1), num(2), num(3)}}}, 3},
      {Unop{neg_op, bin(sub_op, num(2), bin(mul_op, num(3), num(4)))}, 10},
  };
  for (const item& i : numbers) EXPECT_EQ(Env::numeric(e, i.x), i.value) << string_of_expression(i.x);

  struct failing {
    expression x;
    std::string text;
  };
  // Results must lie from -2^62 to 2^62 - 1. 4611686018427387904 is 2^62, one too large, and is
  // shown with 12 significant digits. 1e308 * 10 overflows to inf and meets the same check; -0.0
  // equals 0 and so counts as a zero divisor.
  const std::vector<failing> failures = {
      {Card{num(1)}, "Failure: Type error"},
      {bin(add_op, num(1), String{"a"}), "Failure: Type error"},
      {Unop{neg_op, String{"a"}}, "Failure: Type error"},
      {var("l"), "Failure: Type error"},
      {bin(div_op, num(1), num(-0.0)), "Failure: Divide by 0"},
      {var("q"), "Failure: Unbound parameter main#q"},
      {num(1e300), "Failure: Number out of range in main: 1e+300"},
      {bin(mul_op, num(1e308), num(10)), "Failure: Number out of range in main: inf"},
      {num(4611686018427387904.0), "Failure: Number out of range in main: 4.61168601843e+18"},
  };
  for (const failing& f : failures)
    EXPECT_EQ(failure_text([&] { Env::numeric(e, f.x); }), f.text) << string_of_expression(f.x);
  // Without a level there is no path, so the message names no place.
  EXPECT_EQ(failure_text([&] { Env::numeric(Env::empty(), num(-1e19)); }),
            "Failure: Number out of range: -1e+19");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN compares false with both limits, so a check that merely looks for values beyond them would
  // let it through to the integer conversion.
  EXPECT_EQ(failure_text([&] { Env::numeric(Env::empty(), num(nan)); }), "Failure: Number out of range: nan");
  // The smallest integer of the range fits.
  EXPECT_EQ(Env::numeric(e, num(-4611686018427387904.0)), Utils::min_int);
}

TEST_F(EnvTest, TextsKeepOnePairOfQuotes) {
  // main passes "x" to f's parameter a, f passes a on to g's parameter s.
  auto& g = a.def("g", Definition::Function{}, {}, {}, {"s"});
  auto& f2 = a.def("f2", Definition::Function{}, {}, {}, {"a"});
  const Basictypes::vertex rf = a.ref(main, "rf", f2);
  const Basictypes::vertex rg = a.ref(f2, "rg", g);
  // The literal has no quotes of its own; evaluation adds them on entry to rf. Passing a on to rg
  // must then leave the text alone, or s would hold two pairs.
  app::args(rf, {String{"x"}});
  app::args(rg, {var("a")});
  const Env::env ef = Env::enter_ref(in_main, rf);
  const Env::env eg = Env::enter_ref(ef, rg);
  // A text value holds its quotes.
  auto text = [](const expression& x) { return x.get_if<String>()->text; };
  EXPECT_EQ(text(Env::expr(ef, var("a"))), "\"x\"");
  EXPECT_EQ(text(Env::expr(eg, var("s"))), "\"x\"");
  // s is already a value and keeps its quotes, while the literal y gets a pair here.
  const expression l = Env::expr(eg, List{{var("s"), String{"y"}}});
  EXPECT_EQ(text(l.get_if<List>()->elements[0]), "\"x\"");
  EXPECT_EQ(text(l.get_if<List>()->elements[1]), "\"y\"");
}

TEST(Env, DeepExpression) {
  // 1 + 1 + ... nested 200000 deep evaluates without deep recursion.
  expression x = Float{1.0};
  // Each step wraps x as the left operand, one level deeper, so the sum is 1 + 200000. Destroying
  // x goes through the same depth.
  for (int i = 0; i < 200000; ++i) x = Binop{add_op, x, Float{1.0}};
  EXPECT_EQ(Env::numeric(Env::empty(), x), 200001);
}

TEST(Env, Operators) {
  EXPECT_EQ(Env::apply_bin_op(6, 3, add_op), 9);
  EXPECT_EQ(Env::apply_bin_op(6, 3, sub_op), 3);
  EXPECT_EQ(Env::apply_bin_op(6, 3, mul_op), 18);
  EXPECT_EQ(Env::apply_bin_op(6, 3, div_op), 2);
  EXPECT_THROW(Env::apply_bin_op(6, 0, div_op), Failure);
  EXPECT_EQ(Env::apply_un_op(2, neg_op), -2);
  EXPECT_EQ(Env::apply_un_op(2.5, ceil_op), 3);
}

}  // namespace

namespace {

// A value as the saved result writes it and as its reader takes it back:
// texts lose and regain the quotes of their evaluation, inside lists too;
// a negative number read as a negation is the number again.
TEST(EnvValues, SourceAndValueOfSourceRoundTrip) {
  const expression text = Env::expr(Env::empty(), String{"q) x, y"});
  const expression values = Env::expr(Env::empty(), List{{num(1), String{"x"}, List{{String{""}, num(-2.5)}}}});
  for (const expression& v : {text, values, num(-3), num(7)}) {
    SCOPED_TRACE(string_of_expression(v));
    EXPECT_EQ(Env::value_of_source(Env::source_of_value(v)), v);
  }
  // Printing adds quotes, so the single pair here shows that the source form holds none.
  EXPECT_EQ(string_of_expression(Env::source_of_value(text)), "\"q) x, y\"");
  EXPECT_EQ(string_of_expression(Env::source_of_value(values)), "{1,\"x\",{\"\",-2.5}}");
  EXPECT_EQ(Env::value_of_source(Unop{neg_op, num(2)}), num(-2));
  // Quotes are added where they are missing: the evaluated text keeps its pair, the raw one gains
  // a pair, and a number gives nothing.
  EXPECT_EQ(Env::quoted_text(text), std::optional<std::string>("\"q) x, y\""));
  EXPECT_EQ(Env::quoted_text(String{"raw"}), std::optional<std::string>("\"raw\""));
  EXPECT_EQ(Env::quoted_text(num(1)), std::nullopt);
  // A parameter left without a value keeps its form.
  EXPECT_EQ(Env::value_of_source(var("")), var(""));
}

}  // namespace
