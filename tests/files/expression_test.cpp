#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "common/symbolic.hpp"
#include "files/lexerexpression.hpp"
#include "files/parserexpression.hpp"
#include "files/parsing.hpp"
#include "support/small_stack.hpp"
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
  // Exactly at the bounds, and one beyond: open terms up to max_depth,
  // parentheses up to max_depth + 2.
  const std::size_t d = Parserexpression::max_depth;
  const struct {
    std::string text;
    bool read;
  } bounds[] = {
      {std::string(d, '-') + "a", true},
      {std::string(d + 1, '-') + "a", false},
      {std::string(d, '{') + "a" + std::string(d, '}'), true},
      {std::string(d + 1, '{') + "a" + std::string(d + 1, '}'), false},
      {std::string(d + 2, '(') + "a" + std::string(d + 2, ')'), true},
      {std::string(d + 3, '(') + "a" + std::string(d + 3, ')'), false},
  };
  for (const auto& b : bounds) {
    SCOPED_TRACE(b.text.substr(0, 3) + "... " + std::to_string(b.text.size()) + " bytes");
    if (b.read) {
      EXPECT_NO_THROW(parse(b.text));
    } else {
      EXPECT_THROW(parse(b.text), Parsing::Parse_error);
    }
  }
}

// Whatever the grammar reads, the printer writes in a form that it reads
// back into the same tree, also at the deepest nesting it accepts: the
// printer's parentheses (one pair per negation and ceiling of a name) do
// not count against the bound. The whole runs on a small stack: neither
// the reading, nor the printing, nor the comparison may recurse.
TEST(Parserexpression, DeepTextsReadBackFromTheirPrintedForm) {
  const std::size_t d = Parserexpression::max_depth;
  auto times = [](const std::string& t, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += t;
    return out;
  };
  const std::vector<std::string> texts = {
      times("-", d) + "a",
      times("%", d) + "a",
      times("-%", d / 2) + "a",
      times("%-", d / 2) + "a",
      times("-", 500) + "a",
      times("a*-", d / 2) + "b",
      times("-(a+", d / 2) + "b" + times(")", d / 2),
      times("a-(", d - 1) + "b" + times(")", d - 1),
      times("(-(a+", d / 2) + "b" + times("))*c", d / 2),
      times("{-", d / 2) + "a" + times("}", d / 2),
      times("|%", d / 2) + "a" + times("|", d / 2),
      times("(", d + 2) + "-a" + times(")", d + 2),
  };
  Test_support::run_on_small_stack([&] {
    for (const std::string& t : texts) {
      SCOPED_TRACE(t.substr(0, 12) + "... " + std::to_string(t.size()) + " bytes");
      const expression e = parse(t);
      const std::string printed = string_of_expression(e);
      expression back;
      ASSERT_NO_THROW(back = parse(printed)) << printed.substr(0, 40);
      EXPECT_EQ(back, e);
      EXPECT_EQ(string_of_expression(back), printed);
    }
  });
}

// One expression holds at most max_terms terms; a file cannot exhaust
// memory with one.
TEST(Parserexpression, TermsAreBounded) {
  const std::size_t n = Parserexpression::max_terms;
  auto list = [](std::size_t elements) {
    std::string text = "{";
    text.reserve(2 * elements + 2);
    for (std::size_t i = 0; i < elements; ++i) text += i == 0 ? "1" : ",1";
    return text + "}";
  };
  // n - 1 numbers and the list: n terms.
  const expression e = parse(list(n - 1));
  ASSERT_NE(e.get_if<List>(), nullptr);
  EXPECT_EQ(e.get_if<List>()->elements.size(), n - 1);
  try {
    parse(list(n));
    FAIL() << "read";
  } catch (const Parsing::Parse_error& err) {
    EXPECT_EQ(err.message(), "Parse error (expression of more than 1000000 terms)");
  }
  // A long sum counts its operations too.
  std::string sum = "1";
  for (std::size_t i = 0; i < n / 2; ++i) sum += "+1";
  EXPECT_THROW(parse(sum), Parsing::Parse_error);
}

// A name or a number that recurs in an expression is one node, shared.
TEST(Parserexpression, RecurringLeavesShareTheirNode) {
  const expression e = parse("n*n+2*2+x");
  const Binop& sum = *e.get_if<Binop>();
  const Binop& left = *sum.left.get_if<Binop>();
  const Binop& nn = *left.left.get_if<Binop>();
  const Binop& twice = *left.right.get_if<Binop>();
  EXPECT_TRUE(nn.left.same(nn.right));
  EXPECT_TRUE(twice.left.same(twice.right));
  EXPECT_EQ(tree(e), "(+ (+ (* n n) (* 2 2)) x)");
}

// A number too large for a double is infinite; it is written as a number
// that reads back as infinite, never as a name ("inf").
TEST(Parserexpression, InfiniteNumbersReadBack) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::string text;
    std::string printed;
  } cases[] = {
      {"1e400", "1e999"},
      {std::string(400, '9'), "1e999"},
      {"-1e400", "(-1e999)"},
      {"n*1e999", "n*1e999"},
      {"{1e999,2}", "{1e999,2}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const expression e = parse(c.text);
    EXPECT_EQ(string_of_expression(e), c.printed);
    EXPECT_EQ(parse(string_of_expression(e)), e);
  }
  EXPECT_EQ(parse("1e400"), expression(Float{inf}));
  EXPECT_EQ(string_of_expression(Float{-inf}), "-1e999");
  EXPECT_EQ(string_of_expression(Binop{add_op, Float{inf}, Float{-inf}}), "1e999+(-1e999)");
  // The value of an evaluation keeps its usual text.
  EXPECT_EQ(string_of_result(FloatValue{inf}), "inf");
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

// The printer writes the negation of an operation as "-(a+b)"; where a "*"
// or "/" follows it, the negation would reach over it (-(a+b)*c reads as
// -((a+b)*c)), so there it is written between parentheses of its own, and
// the text reads back into the same tree.
TEST(Parserexpression, NegatedOperationBeforeAProductReadsBackAsTheSameTree) {
  const struct {
    std::string text, tree, printed;
  } cases[] = {
      {"(-(a+b))*c", "(* (neg (+ a b)) c)", "(-(a+b))*c"},
      {"x*(-(a+b))/c", "(/ (* x (neg (+ a b))) c)", "x*(-(a+b))/c"},
      {"(-(a*b))/c", "(/ (neg (* a b)) c)", "(-(a*b))/c"},
      // Nothing follows, or a "+" or "-" does: no parentheses needed.
      {"-(a+b)", "(neg (+ a b))", "-(a+b)"},
      {"x*-(a+b)", "(* x (neg (+ a b)))", "x*-(a+b)"},
      {"-(a+b)-c", "(- (neg (+ a b)) c)", "-(a+b)-c"},
      {"(-(a+b))+c*d", "(+ (neg (+ a b)) (* c d))", "-(a+b)+c*d"},
      // A ceiling takes a single term: "%(a+b)*c" is already unambiguous.
      {"%(a+b)*c", "(* (ceil (+ a b)) c)", "%(a+b)*c"},
  };
  const environment env = {{"a", Float{2}}, {"b", Float{3}}, {"c", Float{7}}, {"d", Float{4}}, {"x", Float{5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const expression e = parse(c.text);
    EXPECT_EQ(tree(e), c.tree);
    EXPECT_EQ(string_of_expression(e), c.printed);
    const expression back = parse(string_of_expression(e));
    EXPECT_EQ(tree(back), c.tree);
    EXPECT_EQ(result_of_expression(env, back), result_of_expression(env, e));
  }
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
        return Unop{rng() % 2 == 0 ? ceil_op : neg_op, operand};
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
