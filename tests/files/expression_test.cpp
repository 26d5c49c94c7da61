#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "common/symbolic.hpp"
#include "files/lexerexpression.hpp"
#include "files/parserexpression.hpp"
#include "files/parsing.hpp"
#include "expression_tree.hpp"

using namespace Symbolic;
using Lexerexpression::token_kind;

namespace {

using Expression_tree::tree;

expression parse(Parsing::lexbuf& b) { return Parserexpression::expression(&Lexerexpression::lexer, b); }

expression parse(const std::string& text) {
  Parsing::lexbuf b(text);
  return parse(b);
}

struct Grouping {
  std::string text;
  std::string tree;
};

TEST(Parserexpression, PrioritiesAndGrouping) {
  const std::vector<Grouping> cases = {
      {"a-b-c", "(- (- a b) c)"},
      {"a+b*c", "(+ a (* b c))"},
      {"a*b+c", "(+ (* a b) c)"},
      {"a/b/c", "(/ (/ a b) c)"},
      {"a*b/c*d", "(* (/ (* a b) c) d)"},
      {"-a*b", "(neg (* a b))"},
      {"-a*b/c", "(neg (/ (* a b) c))"},
      {"-a+b", "(+ (neg a) b)"},
      {"-a-b", "(- (neg a) b)"},
      {"a*-b*c", "(* a (neg (* b c)))"},
      {"a*-b+c", "(+ (* a (neg b)) c)"},
      {"a+-b*c", "(+ a (neg (* b c)))"},
      {"a--b", "(- a (neg b))"},
      {"--a*b", "(neg (neg (* a b)))"},
      {"a*b*-c*d", "(* (* a b) (neg (* c d)))"},
      {"%a*b", "(* (ceil a) b)"},
      {"%a+b", "(+ (ceil a) b)"},
      {"%(a+b)", "(ceil (+ a b))"},
      {"%-a*b", "(ceil (neg (* a b)))"},
      {"%-a*b+c", "(+ (ceil (neg (* a b))) c)"},
      {"%%a", "(ceil (ceil a))"},
      {"-%a*b", "(neg (* (ceil a) b))"},
      {"-2*3", "(neg (* 2 3))"},
      {"(a)", "a"},
      {"((a+b))*c", "(* (+ a b) c)"},
      {"a-(b-c)", "(- a (- b c))"},
      {"{}", "{}"},
      {"{1,2,3}", "{1 2 3}"},
      {"{a+1,-b,{}}", "{(+ a 1) (neg b) {}}"},
      {"|{1,2}|", "|{1 2}|"},
      {"|a|*2", "(* |a| 2)"},
      {"||a||", "||a||"},
      {" \ta +\tb ", "(+ a b)"},
      {"x_1", "x_1"},
      {"\\alpha", "\\alpha"},
      {"a\\b_2\\", "a\\b_2\\"},
      {"007", "7"},
      {"1e5", "100000"},
      {"1.5e-3", "0.0015"},
      {"2.5e+1", "25"},
      {"\"a;b\"", "\"a;b\""},
      {"\"a\nb\"", "\"a\nb\""},
      {"\"\"", "\"\""},
  };
  for (const Grouping& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tree(parse(c.text)), c.tree);
  }
}

TEST(Parserexpression, SyntaxErrors) {
  const std::vector<std::string> cases = {
      "",   ";",    "a+",  "(a",  "{a,}", "|a",   "a b",   "2x",     "_x",   "a,b",   "()",     "{,}",
      "%",  "-",    ")",   "a)",  "1E5",  "\"abc", "(1,2)", "{1;2}",  "a+*b", "\na",   "[1]",    ".5",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parse(text), Parsing::Parse_error);
  }
  try {
    parse("a+");
    FAIL();
  } catch (const Parsing::Parse_error& e) {
    EXPECT_EQ(e.message(), "Parse error");
    EXPECT_EQ(e.name(), "Parsing.Parse_error");
  }
}

// The expression stops at the first character that cannot continue it and
// leaves that character for the next reader of the buffer.
TEST(Parserexpression, StopsBeforeTheCharacterThatEndsIt) {
  const std::vector<std::pair<Grouping, std::string>> cases = {
      {{"3;", "3"}, ";"},
      {{"a\nb", "a"}, "\nb"},
      {{"a \r\nb", "a"}, "\r\nb"},
      {{"1.", "1"}, "."},
      {{"1.e5", "1"}, ".e5"},
      {{"1..4]", "1"}, "..4]"},
      {{"4]", "4"}, "]"},
      {{"n+1> x", "(+ n 1)"}, "> x"},
      {{"a :b", "a"}, ":b"},
      {{"a \"b", "a"}, "\"b"},
      {{"x.y", "x"}, ".y"},
      {{"(a)[", "a"}, "["},
      {{"{1,2} ;", "{1 2}"}, ";"},
      {{"a\xc3\xa9", "a"}, "\xc3\xa9"},
      {{"a", "a"}, ""},
  };
  for (const auto& [c, rest] : cases) {
    SCOPED_TRACE(c.text);
    Parsing::lexbuf b(c.text);
    EXPECT_EQ(tree(parse(b)), c.tree);
    EXPECT_EQ(b.text().substr(b.pos()), rest);
  }
}

TEST(Lexerexpression, Tokens) {
  Parsing::lexbuf b("%+-*/,(){}| \\alpha x_1 007 1.5e-3 1e+ \"a\"b 1E5");
  std::vector<std::string> got;
  for (Lexerexpression::token t = Lexerexpression::lexer(b); t.kind != token_kind::EOE; t = Lexerexpression::lexer(b)) {
    std::string s = Lexerexpression::name_of_token_kind(t.kind);
    if (t.kind == token_kind::NAME || t.kind == token_kind::STRING) s += ":" + t.text;
    if (t.kind == token_kind::FLOAT) s += ":" + string_of_float(t.value);
    got.push_back(s);
  }
  const std::vector<std::string> expected = {"CEIL",  "PLUS",       "MINUS",    "TIMES",        "DIV",    "COMMA",
                                             "LPAREN", "RPAREN",    "LLIST",    "RLIST",        "BAR",    "NAME:\\alpha",
                                             "NAME:x_1", "FLOAT:7", "FLOAT:0.0015", "FLOAT:1",  "NAME:e", "PLUS",
                                             "STRING:a", "NAME:b",  "FLOAT:1",  "NAME:E5"};
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(b.at_end());
}

// Every character that cannot start a token ends the expression without
// being read; the lexer never fails.
TEST(Lexerexpression, ForeignCharactersStayUnread) {
  std::string foreign = "!#$&'.:;<=>?[]^~@`_\"\n\r";
  for (int c = 0; c < 32; ++c)
    if (c != '\t' && c != ' ') foreign += static_cast<char>(c);
  for (int c = 127; c < 256; ++c) foreign += static_cast<char>(c);
  for (char c : foreign) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
    Parsing::lexbuf b(std::string(1, c) + "a");
    EXPECT_EQ(Lexerexpression::lexer(b).kind, token_kind::EOE);
    EXPECT_EQ(b.pos(), 0u);
    EXPECT_EQ(Lexerexpression::lexer(b).kind, token_kind::EOE);  // still there
  }
  Parsing::lexbuf end("  ");
  EXPECT_EQ(Lexerexpression::lexer(end).kind, token_kind::EOE);
}

TEST(Lexerexpression, StringsCountTheirLines) {
  Parsing::lexbuf b("\"a\nb\nc\";x", 10);
  EXPECT_EQ(tree(parse(b)), "\"a\nb\nc\"");
  EXPECT_EQ(b.line(), 12);
}

TEST(Parserexpression, DeepNestingFailsCleanly) {
  const std::size_t n = 100000;
  for (const std::string open : {"(", "-", "%", "{", "|"}) {
    SCOPED_TRACE(open);
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += open;
    text += "a";
    try {
      parse(text);
      FAIL() << "no failure";
    } catch (const Parsing::Parse_error& e) {
      EXPECT_EQ(e.message(), "Parse error (expression nested too deeply)");
    }
  }
  // Up to the bound, nesting is read as usual.
  const std::size_t ok = Parserexpression::max_depth - 1;
  std::string text = std::string(ok, '(') + "a" + std::string(ok, ')');
  EXPECT_EQ(tree(parse(text)), "a");
  text = std::string(ok, '-') + "a";
  EXPECT_NO_THROW(parse(text));
}

// A long flat sum is a loop, not a nesting: no depth limit applies.
TEST(Parserexpression, LongSumsAreNotNested) {
  std::string text = "a";
  for (int i = 0; i < 100000; ++i) text += "+1";
  const expression e = parse(text);
  ASSERT_NE(e.get_if<Binop>(), nullptr);
  EXPECT_EQ(e.get_if<Binop>()->op, add_op);
  EXPECT_EQ(string_of_expression(parse(string_of_expression(e))), text);
}

// The printer writes the negation of an operation as "-(a+b)" with no
// parentheses around it, so a "*" or "/" that follows joins the negated
// term: (-(a+b))*c prints as -(a+b)*c, which reads as -((a+b)*c), and
// x*(-(a+b))/c as x*-(a+b)/c, which reads as x*(-((a+b)/c)). The trees
// differ, the values do not, since negation passes through products and
// quotients. Everywhere else the two agree (below).
TEST(Parserexpression, NegatedSumTimesReadsBackWithTheSameValue) {
  const expression e = parse("(-(a+b))*c");
  EXPECT_EQ(tree(e), "(* (neg (+ a b)) c)");
  EXPECT_EQ(string_of_expression(e), "-(a+b)*c");
  const expression back = parse(string_of_expression(e));
  EXPECT_EQ(tree(back), "(neg (* (+ a b) c))");
  const environment env = {{"a", Float{2}}, {"b", Float{3}}, {"c", Float{7}}, {"x", Float{5}}};
  EXPECT_EQ(result_of_expression(env, back), result_of_expression(env, e));
  const expression e2 = parse("x*(-(a+b))/c");
  EXPECT_EQ(string_of_expression(e2), "x*-(a+b)/c");
  const expression back2 = parse(string_of_expression(e2));
  EXPECT_EQ(tree(back2), "(* x (neg (/ (+ a b) c)))");
  EXPECT_EQ(result_of_expression(env, back2), result_of_expression(env, e2));
}

// The printer writes what the grammar reads back with the same grouping.
TEST(Parserexpression, RoundTripWithThePrinter) {
  const std::vector<std::string> texts = {
      "a-(b-c)", "-a*b",  "(-a)*b", "a*-b*c", "%-a*b", "%a*b", "%(a+b)", "-(a+b)", "a/(b*c)", "{1,{2,x},\"s t\"}",
      "|{a}|+1", "a/-2*b", "--a",  "-(-a)", "%%a",   "1.5e-3", "1e5",  "123456789012345"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const expression e = parse(t);
    EXPECT_EQ(parse(string_of_expression(e)), e) << string_of_expression(e);
  }

  // Random trees of what the grammar builds: names, numbers without sign,
  // strings without quotes, the four operators, both prefix operators,
  // lists and cardinals.
  std::mt19937 rng(8);
  std::function<expression(int)> gen = [&](int depth) -> expression {
    const int k = static_cast<int>(rng() % (depth > 0 ? 8 : 3));
    switch (k) {
      case 0: return Var{std::string(1, static_cast<char>('a' + rng() % 3))};
      case 1: return Float{static_cast<double>(rng() % 100) / 4};
      case 2: return String{rng() % 2 ? "x;y" : ""};
      case 3:
      case 4: {
        const bin_op* ops[] = {&add_op, &sub_op, &mul_op, &div_op};
        return Binop{*ops[rng() % 4], gen(depth - 1), gen(depth - 1)};
      }
      case 5: {
        const expression operand = gen(depth - 1);
        if (rng() % 2 == 0) return Unop{ceil_op, operand};
        return Unop{neg_op, operand.get_if<Binop>() != nullptr ? expression(Var{"n"}) : operand};
      }
      case 6: {
        std::vector<expression> l;
        for (std::size_t i = rng() % 3; i > 0; --i) l.push_back(gen(depth - 1));
        return List{std::move(l)};
      }
      default: return Card{gen(depth - 1)};
    }
  };
  for (int i = 0; i < 2000; ++i) {
    const expression e = gen(5);
    const std::string text = string_of_expression(e);
    SCOPED_TRACE(text);
    EXPECT_EQ(parse(text), e);
  }
}

}  // namespace
