// The combinators and the string parsers of typed text.
#include "files/nparse_cvn.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utils.hpp"
#include "files/cvn_parser_data.hpp"
#include "error_fixture.hpp"
#include "expression_tree.hpp"
#include "nparse_show.hpp"

using namespace Nparse_cvn;
using Error_fixture::outcome;
using Nparse_show::show;

namespace {

// The next token of a stream, printed.
std::string next_of(token_stream& s) { return Nlex::string_of_token(s.peek().tok); }

// The value of a rule over a text, or "no match".
template <class P>
std::string run_rule(P p, const std::string& text) {
  return outcome([&] {
    const auto v = parse_string(p, text);
    return v ? show(*v) : std::string("no match");
  });
}

// The builders differ in their prefix: expected has none, expected_tok says "token", expected_kwd
// says "keyword", and expected_toks joins quoted tokens with "or". Tokens are shown by their
// printed name, which is why the Memory kind appears as 'delay'.
TEST(Nparse_cvn, MessageBuilders) {
  EXPECT_EQ(quote("x"), "'x'");
  EXPECT_EQ(expected("identifier"), "'identifier' expected");
  EXPECT_EQ(token_expected(":"), "token ':' expected");
  EXPECT_EQ(keyword_expected("operator"), "keyword 'operator' expected");
  EXPECT_EQ(expected_tok(token(token_kind::Semicolon)), "token ';' expected");
  EXPECT_EQ(expected_tok(token(token_kind::EOI)), "token 'end of input' expected");
  EXPECT_EQ(expected_kwd(token(token_kind::Memory)), "keyword 'delay' expected");
  EXPECT_EQ(expected_toks({token(token_kind::Greater), token(token_kind::Semicolon)}), "'>' or ';' expected");
  EXPECT_EQ(expected_toks({token(token_kind::Rbracket), token(token_kind::Dot)}), "']' or '.' expected");
  // These are finished messages, already quoted and ending in "expected", so they can be handed to
  // a combinator as they are. Passing one through expected() again would wrap it twice.
  const word_messages& m = messages();
  const std::vector<std::pair<std::string, std::string>> words = {
      {m.expression, "expression"},
      {m.list_of_expressions, "list of expressions"},
      {m.terminal_expression, "terminal expression"},
      {m.basic_expression, "basic expression"},
      {m.integer_expression, "integer expression"},
      {m.numeric_expression, "numeric expression"},
      {m.identifier, "identifier"},
      {m.identifier_or_end_of_input, "identifier or end of input"},
      {m.integer, "integer"},
      {m.data, "data"},
      {m.string, "string"},
      {m.numeric, "numeric"},
      {m.condition_specification, "condition specification"},
      {m.port_direction, "port direction"},
      {m.bus_type, "bus type"},
  };
  for (const auto& [message, word] : words) EXPECT_EQ(message, "'" + word + "' expected");
}

// Each combinator over a text: its value (or "no match"), or the error,
// and the token it leaves next.
struct Combinator_case {
  // Used only to identify the row when a check fails.
  std::string name;
  // Takes the stream, not the text, so that the test can look at what the combinator left unread.
  std::function<std::string(token_stream&)> run;
  std::string text;
  std::string result;
  std::string next;  // the next token afterwards ("" after an error)
};

// A rule has three outcomes: a value, no match, or an error. In the rows without a match the first
// token stays in the stream, as when one_or_more meets 1. After a separator an item is mandatory,
// so "a;b;" is an error at column 4 and not a list of two.
TEST(Nparse_cvn, Combinators) {
  const std::string ident = messages().identifier;
  const token semi(token_kind::Semicolon);
  // Turns a rule of any result type into a function giving text. The rule is captured by copy
  // because the parameter p is gone when the table row runs. A rule that yields no data, such as
  // one from make_parser, shows as "()", which keeps a match distinct from "no match".
  const auto value = [](auto p) {
    return [p](token_stream& s) -> std::string {
      const auto v = p(s);
      return v ? show(*v) : std::string("no match");
    };
  };
  // toplvl and eoize both demand the end of input after a match, but differ when nothing matches:
  // toplvl fails with its message, while eoize passes "no match" on and leaves the token. mustbe
  // reports its message for a wrong token, yet lets a lexing error through unchanged. A parse
  // error gives the start column of the token found, so the b of "a b" is at 2, whereas a lexing
  // error counts the bad character too, so a lone $ is at 1.
  const std::vector<Combinator_case> cases = {
      {"toplvl", value(toplvl(ident, parse_id)), "", "parse error (, 0, 0): 'identifier' expected and end of input found", ""},
      {"toplvl", value(toplvl(ident, parse_id)), "a b",
       "parse error (, 0, 2): token 'end of input' expected and identifier (b) found", ""},
      {"toplvl", value(toplvl(ident, parse_id)), " a ", "a", "end of input"},
      {"one_or_more ;", value(one_or_more(ident, parse_id, semi)), "a;b;",
       "parse error (, 0, 4): 'identifier' expected and end of input found", ""},
      {"one_or_more ;", value(one_or_more(ident, parse_id, semi)), "a b", "[a]", "identifier (b)"},
      {"one_or_more ;", value(one_or_more(ident, parse_id, semi)), "a;b;c", "[a; b; c]", "end of input"},
      {"one_or_more ;", value(one_or_more(ident, parse_id, semi)), "1", "no match", "numeric(1.)"},
      {"one_or_more", value(one_or_more(ident, parse_id)), "a b c;", "[a; b; c]", ";"},
      {"zero_or_more", value(zero_or_more(ident, parse_id, semi)), "1;a", "[]", "numeric(1.)"},
      {"zero_or_more", value(zero_or_more(ident, parse_id)), "", "[]", "end of input"},
      {"make_parser x", value(make_parser(token::ident("x"))), "x", "()", "end of input"},
      {"make_parser x", value(make_parser(token::ident("x"))), "y", "no match", "identifier (y)"},
      {"make_parser 2", value(make_parser(token::numeric(2))), "2.0", "()", "end of input"},
      {"make_parser 2", value(make_parser(token::numeric(2))), "3", "no match", "numeric(3.)"},
      {"mustbetok :", value(mustbetok(token(token_kind::Colon))), "x",
       "parse error (, 0, 0): token ':' expected and identifier (x) found", ""},
      {"mustbekwd operator", value(mustbekwd(token(token_kind::Operator))), "",
       "parse error (, 0, 0): keyword 'operator' expected and end of input found", ""},
      {"mustbe", value(mustbe(ident, parse_id)), "\n  12",
       "parse error (, 1, 2): 'identifier' expected and numeric(12.) found", ""},
      {"mustbe", value(mustbe(ident, parse_id)), "$", "lexing error (, 0, 1): illegal character $", ""},
      {"optional", value(optional(parse_id)), "x", "x", "end of input"},
      {"optional", value(optional(parse_id)), "1", "none", "numeric(1.)"},
      {"optional_with_default", value(optional_with_default(parse_id, std::string("d"))), "1", "d", "numeric(1.)"},
      {"eoize", value(eoize(parse_id)), "a", "a", "end of input"},
      {"eoize", value(eoize(parse_id)), "a ;", "parse error (, 0, 2): token 'end of input' expected and ; found", ""},
      {"eoize", value(eoize(parse_id)), ";", "no match", ";"},
  };
  for (const Combinator_case& c : cases) {
    token_stream s = Nlex::lex_string(c.text);
    std::string next;
    const std::string result = outcome([&] {
      std::string r = c.run(s);
      // Runs after the combinator and inside outcome. If the combinator fails this line is skipped
      // and next stays empty, which is what the error rows expect.
      next = next_of(s);
      return r;
    });
    EXPECT_EQ(result, c.result) << c.name << " over " << c.text;
    EXPECT_EQ(next, c.next) << c.name << " over " << c.text;
  }
}

TEST(Nparse_cvn, AnErrorIsOneReportOfOneMessage) {
  // The c is never reached: the parser wants the end of input after a, finds b at column 2 and
  // stops there.
  const auto report = Error_fixture::reports_of([] { parsers().identifier("a b c"); });
  ASSERT_EQ(report.size(), 1u);
  // The location names the text typed.
  EXPECT_EQ(report[0], "parse error\n\n|(a b c, 0, 2)|token 'end of input' expected and identifier (b) found");
  // A failure of the lexer takes the same route and has the same layout as one of the parser; only
  // the heading differs. The column is 3, the length of the text, because the missing quote is
  // noticed at its end.
  EXPECT_EQ(Error_fixture::reports_of([] { parsers().identifier("\"ab"); }),
            (std::vector<std::string>{"lexing error\n\n|(\"ab, 0, 3)|unclosed string literal"}));
}

// required turns "no match" into a Syntax_failure whose message is empty, unlike mustbe, which is
// given the message to report. The failure consumes nothing: the x refused by the first call is
// read by the last one from the same stream.
TEST(Nparse_cvn, MandatoryPartsWithoutMessage) {
  token_stream s = Nlex::lex_string("x");
  try {
    required(make_parser(token(token_kind::Colon)), s);
    // Reached only if required returns, so a missing exception fails the test instead of passing
    // silently.
    ADD_FAILURE() << "no Syntax_failure";
  } catch (const Syntax_failure& f) {
    EXPECT_EQ(f.msg(), "");
  }
  EXPECT_EQ(next_of(s), "identifier (x)");
  EXPECT_EQ(required(parse_id, s), "x");
}

// Each conversion gives an omitted part its default. An absent position becomes No_coord, which is
// distinct from a position at 0, 0, and an absent string becomes the empty one. An absent
// broadcast mark means true, so only an explicit false switches it off.
TEST(Nparse_cvn, OptionalConversions) {
  EXPECT_EQ(map_optional_gpos(std::nullopt), Types::coord2d(Types::No_coord{}));
  EXPECT_EQ(map_optional_gpos(std::pair<std::int64_t, std::int64_t>{3, -4}), Types::coord2d(Types::Coord2d{3, -4}));
  EXPECT_EQ(map_optional_string(std::nullopt), "");
  EXPECT_EQ(map_optional_string(std::string("d")), "d");
  EXPECT_TRUE(map_optional_broadcast(std::nullopt));
  EXPECT_FALSE(map_optional_broadcast(false));
}

// ---------------------------------------------------------------------------
// The string parsers

using string_parser = std::function<std::string(const std::string&)>;

// The parsers return different types; printing the result with show gives them one signature, so
// that a single table can hold them. The parser is copied into the returned function, which
// therefore does not depend on the argument f. Errors are not handled here: they pass through to
// the outcome call of the test.
template <class F>
string_parser shown(F f) {
  return [f](const std::string& text) { return show(f(text)); };
}

const std::map<std::string, string_parser>& string_parsers() {
  // Built on the first call and kept. The keys are the names used in the rows of StringParsers, so
  // a new parser needs an entry here before a row can name it.
  static const std::map<std::string, string_parser> m = {
      {"identifier", shown(parsers().identifier)},
      {"identifier_list", shown(parsers().identifier_list)},
      {"expression_list", shown(parsers().expression_list)},
      {"description", shown(parsers().description)},
      {"repetition", shown(parsers().repetition)},
      {"integer", shown(parsers().integer)},
      {"port_size", shown(parsers().port_size)},
      {"definition_specs", shown(parsers().definition_specs)},
      {"reference_specs", shown(parsers().reference_specs)},
      {"port_specs", shown(parsers().port_specs)},
      {"condition_specs", shown(parsers().condition_specs)},
      {"dependence_spec", shown(parsers().dependence_spec)},
      {"duration_specs", shown(parsers().duration_specs)},
  };
  return m;
}

// A row: the key of the parser in string_parsers(), the text typed, and either the printed value
// or the refusal. A refusal is written with an empty name before its line and column, which
// typed_location fills in.
struct Typed {
  std::string parser;
  std::string text;
  std::string result;
};

// The expected result of a typed text, its refusal located in the text:
// the rows give "(, line, column)", and the location names the text that
// was lexed (a description is lexed between double quotes).
std::string typed_location(const Typed& c) {
  // With the added quotes, columns in a description count from the opening quote at 0. The two
  // characters a" become four when quoted, hence the refusal at column 4 in that row.
  const std::string source = c.parser == "description" ? "\"" + c.text + "\"" : c.text;
  const std::size_t at = c.result.find(" (, ");
  // A printed duration without a library also contains "(, ", as in "[(, f) = 3]", so the mark
  // alone does not prove a refusal. The word "error" must come before it; when it is absent, find
  // gives npos, which is greater than any position, and the value is returned unchanged.
  if (at == std::string::npos || c.result.find("error") > at) return c.result;
  // The 4 skips the space, the parenthesis, the comma and the space of the mark. For the text "a
  // b", "parse error (, 0, 2): ..." becomes "parse error (a b, 0, 2): ...".
  return c.result.substr(0, at) + " (" + source + ", " + c.result.substr(at + 4);
}

// Lexing on demand shows in the refusals: "a$" is a lexing error, but "a b$" is refused at b
// before the $ is looked at. A list parser accepts an empty text as [], so a stray ";" is refused
// as a missing end of input, not as a missing identifier. Keywords such as data and main are not
// identifiers, even where a name is the only thing that fits.
TEST(Nparse_cvn, StringParsers) {
  // Integers are cut towards zero, so 4.9 gives 4 and -2.7 gives -2, and must lie from -2^62 up to
  // but not including 2^62: -4611686018427387904 is read, the same number without its sign is
  // refused. After a minus sign the refusal no longer names the token found. Omitted parts have
  // defaults: a reference without a number gets 0 and a port without a size gets 1. In expressions
  // the unary minus binds tighter than a product, and operators of equal rank group to the left,
  // so a-b-c is (a-b)-c.
  const std::vector<Typed> cases = {
      {"identifier", "  port_1 ", "port_1"},
      {"identifier", "", "parse error (, 0, 0): 'identifier' expected and end of input found"},
      {"identifier", "a b", "parse error (, 0, 2): token 'end of input' expected and identifier (b) found"},
      {"identifier", "data", "parse error (, 0, 0): 'identifier' expected and data found"},
      {"identifier", "main", "parse error (, 0, 0): 'identifier' expected and main found"},
      {"identifier", "a$", "lexing error (, 0, 2): illegal character $"},
      {"identifier", "a b$", "parse error (, 0, 2): token 'end of input' expected and identifier (b) found"},
      {"identifier_list", "", "[]"},
      {"identifier_list", "a;b;c", "[a; b; c]"},
      {"identifier_list", "a;", "parse error (, 0, 2): 'identifier' expected and end of input found"},
      {"identifier_list", "a b", "parse error (, 0, 2): token 'end of input' expected and identifier (b) found"},
      {"identifier_list", ";", "parse error (, 0, 0): token 'end of input' expected and ; found"},
      {"expression_list", "1; x+2*3; {1,2}", "[1; (+ x (* 2 3)); {1 2}]"},
      {"expression_list", "\"s t\"; n; |x|; -a*b", "[\"s t\"; n; |x|; (* (neg a) b)]"},
      {"expression_list", "", "[]"},
      {"expression_list", "{1,2}+1", "parse error (, 0, 5): token 'end of input' expected and + found"},
      {"expression_list", "1;", "parse error (, 0, 2): 'expression' expected and end of input found"},
      {"expression_list", "a;;b", "parse error (, 0, 2): 'expression' expected and ; found"},
      {"expression_list", "{1,}", "parse error (, 0, 3): 'expression' expected and } found"},
      {"expression_list", "{}", "parse error (, 0, 1): 'expression' expected and } found"},
      {"expression_list", "{1 2}", "parse error (, 0, 3): token '}' expected and numeric(2.) found"},
      {"expression_list", "{{1},\"a\",x}", "[{{1} \"a\" x}]"},
      {"repetition", "2*3+4", "(+ (* 2 3) 4)"},
      {"repetition", "a-b-c", "(- (- a b) c)"},
      {"repetition", "a/b/c", "(/ (/ a b) c)"},
      {"repetition", "2*(n+1)", "(* 2 (+ n 1))"},
      {"repetition", "-a*b", "(* (neg a) b)"},
      {"repetition", "--a", "(neg (neg a))"},
      {"repetition", "|{1,2,3}|", "|{1 2 3}|"},
      {"repetition", "|x|", "|x|"},
      {"repetition", "(1", "parse error (, 0, 2): token ')' expected and end of input found"},
      {"repetition", "", "parse error (, 0, 0): 'integer expression' expected and end of input found"},
      {"repetition", "a+", "parse error (, 0, 2): 'terminal expression' expected and end of input found"},
      {"repetition", "a*)", "parse error (, 0, 2): 'basic expression' expected and ) found"},
      {"repetition", "-", "parse error (, 0, 1): 'basic expression' expected and end of input found"},
      {"repetition", "()", "parse error (, 0, 1): 'numeric expression' expected and ) found"},
      {"repetition", "|1|", "parse error (, 0, 1): 'list of expressions' expected and numeric(1.) found"},
      {"repetition", "|x", "parse error (, 0, 2): token '|' expected and end of input found"},
      {"repetition", "{1,2}", "parse error (, 0, 0): 'integer expression' expected and { found"},
      {"repetition", "\"s\"", "parse error (, 0, 0): 'integer expression' expected and string (s) found"},
      {"repetition", "x y", "parse error (, 0, 2): token 'end of input' expected and identifier (y) found"},
      {"repetition", "%x", "lexing error (, 0, 1): illegal character %"},
      {"port_size", "n*2", "(* n 2)"},
      {"port_size", "", "parse error (, 0, 0): 'integer expression' expected and end of input found"},
      {"integer", "-3", "-3"},
      {"integer", "4.9", "4"},
      {"integer", "-2.7", "-2"},
      {"integer", "- x", "parse error (, 0, 2): 'integer' expected"},
      {"integer", "--3", "parse error (, 0, 1): 'integer' expected"},
      {"integer", "-", "parse error (, 0, 1): 'integer' expected"},
      {"integer", "", "parse error (, 0, 0): 'integer' expected and end of input found"},
      {"integer", "x", "parse error (, 0, 0): 'integer' expected and identifier (x) found"},
      {"integer", "1 2", "parse error (, 0, 2): token 'end of input' expected and numeric(2.) found"},
      {"integer", "4611686018427386880", "4611686018427386880"},
      {"integer", "-4611686018427387904", "-4611686018427387904"},
      {"integer", "4611686018427387904", "parse error (, 0, 0): 'integer' expected and numeric(4.61168601843e+18) found"},
      {"integer", " -1e30", "parse error (, 0, 2): 'integer' expected and numeric(1e+30) found"},
      {"integer", "1e999", "parse error (, 0, 0): 'integer' expected and numeric(inf) found"},
      {"definition_specs", "f g<a;b> h", "[f<>; g<a;b>; h<>]"},
      {"definition_specs", "", "parse error (, 0, 0): 'identifier' expected and end of input found"},
      {"definition_specs", "1", "parse error (, 0, 0): 'identifier' expected and numeric(1.) found"},
      {"definition_specs", "g<a;>", "parse error (, 0, 4): 'identifier' expected and > found"},
      {"definition_specs", "g<a b>", "parse error (, 0, 4): '>' or ';' expected and identifier (b) found"},
      {"definition_specs", "g<", "parse error (, 0, 2): 'identifier' expected and end of input found"},
      {"definition_specs", "g;h", "parse error (, 0, 1): token 'end of input' expected and ; found"},
      {"reference_specs", "r1 r2<1;2>[4] 3", "[r1<> 0; r2<1;2>[4] 3]"},
      {"reference_specs", "r<x+1;\"s\";{a,b}>[n*2] -1", "[r<(+ x 1);\"s\";{a b}>[(* n 2)] -1]"},
      {"reference_specs", "r[", "parse error (, 0, 2): 'numeric expression' expected and end of input found"},
      {"reference_specs", "r[2", "parse error (, 0, 3): token ']' expected and end of input found"},
      {"reference_specs", "r<1 2>", "parse error (, 0, 4): '>' or ';' expected and numeric(2.) found"},
      {"reference_specs", "r<>", "parse error (, 0, 2): 'expression' expected and > found"},
      {"reference_specs", "r -", "parse error (, 0, 3): 'integer' expected"},
      {"reference_specs", "<1>", "parse error (, 0, 0): 'identifier' expected and < found"},
      {"port_specs", "? int x ! float[2] y & char z", "[In int [1] x; Out float [2] y; InOut char [1] z]"},
      {"port_specs", "?! int w !? int v ? int[n+1] u", "[InOut int [1] w; InOut int [1] v; In int [(+ n 1)] u]"},
      {"port_specs", "int x", "parse error (, 0, 0): 'port direction' expected and identifier (int) found"},
      {"port_specs", "? int", "parse error (, 0, 5): 'identifier' expected and end of input found"},
      {"port_specs", "? data x", "parse error (, 0, 2): 'identifier' expected and data found"},
      {"port_specs", "? int x ?", "parse error (, 0, 9): 'identifier' expected and end of input found"},
      {"port_specs", "? int x;", "parse error (, 0, 7): token 'end of input' expected and ; found"},
      {"condition_specs", "c = 1 c = -2", "[c = 1; c = -2]"},
      {"condition_specs", "c = 1.9", "[c = 1]"},
      {"condition_specs", "c 1", "parse error (, 0, 2): token '=' expected and numeric(1.) found"},
      {"condition_specs", "c = x", "parse error (, 0, 4): 'integer' expected and identifier (x) found"},
      {"condition_specs", "", "parse error (, 0, 0): 'condition specification' expected and end of input found"},
      {"dependence_spec", "a.o -> b.i", "a.o -> b.i"},
      {"dependence_spec", "x -> y", "x -> y"},
      {"dependence_spec", "x->r.i", "x -> r.i"},
      {"dependence_spec", "a.o b.i", "parse error (, 0, 4): token '->' expected and identifier (b) found"},
      {"dependence_spec", "a. -> b", "parse error (, 0, 3): 'identifier' expected and -> found"},
      {"dependence_spec", "a.data -> b", "parse error (, 0, 2): 'identifier' expected and data found"},
      {"dependence_spec", "a.o -> ", "parse error (, 0, 7): 'data' expected and end of input found"},
      {"dependence_spec", "a.o -> 1", "parse error (, 0, 7): 'data' expected and numeric(1.) found"},
      {"dependence_spec", "", "parse error (, 0, 0): 'data' expected and end of input found"},
      {"dependence_spec", "a -> b -> c", "parse error (, 0, 7): token 'end of input' expected and -> found"},
      {"duration_specs", "f = 3 lib/g = 4.5", "[(, f) = 3; (lib, g) = 4.5]"},
      {"duration_specs", "", "[]"},
      {"duration_specs", "f 3", "parse error (, 0, 2): token '=' expected and numeric(3.) found"},
      {"duration_specs", "f = x", "parse error (, 0, 4): 'numeric' expected and identifier (x) found"},
      {"duration_specs", "f = -3", "parse error (, 0, 4): 'numeric' expected and - found"},
      {"duration_specs", "lib/ = 2", "parse error (, 0, 5): 'identifier' expected and = found"},
      {"duration_specs", "f = 3;", "parse error (, 0, 5): token 'end of input' expected and ; found"},
      {"duration_specs", "3", "parse error (, 0, 0): token 'end of input' expected and numeric(3.) found"},
      {"description", "", ""},
      {"description", "two\n lines\twith  blanks ", "two\n lines\twith  blanks "},
      {"description", "50% of $ and caf\xc3\xa9 # no comment", "50% of $ and caf\xc3\xa9 # no comment"},
      {"description", "a\\\"b", "a\\\"b"},
      {"description", "say \"hi\"", "parse error (, 0, 6): token 'end of input' expected and identifier (hi) found"},
      {"description", "a\"", "lexing error (, 0, 4): unclosed string literal"},
      {"description", "x\" $", "lexing error (, 0, 5): illegal character $"},
      {"description", "C:\\dir\\", "lexing error (, 0, 9): unclosed string literal"},
  };
  for (const Typed& c : cases) {
    // at throws on an unknown key, so a misspelt parser name stops the test instead of skipping
    // its row.
    const string_parser& p = string_parsers().at(c.parser);
    // The location must name the text that was lexed, so the expected string is completed by
    // typed_location before the comparison. The parser runs inside outcome, which lets one
    // comparison cover both values and refusals.
    EXPECT_EQ(outcome([&] { return p(c.text); }), typed_location(c)) << c.parser << " over " << c.text;
  }
}

// The same duration text gives two results. Typed by itself, a name without a library keeps an
// empty one; parse_dur, working on a stream, fills in the library held in Cvn_parser_data. The
// first check runs while that library is set, to show that the string parser does not pick it up.
TEST(Nparse_cvn, TypedDurationsIgnoreTheReadersLibrary) {
  Cvn_parser_data::current_library() = "lib_being_read";
  EXPECT_EQ(show(parsers().duration_specs("f = 1")), "[(, f) = 1]");
  token_stream s = Nlex::lex_string("f = 1 ;");
  EXPECT_EQ(show(*parse_dur(false, s)), "(lib_being_read, f) = 1");
  // The library name is shared state that outlives this test, so it is emptied again for whatever
  // runs next.
  Cvn_parser_data::current_library().clear();
}

// Parentheses, braces and minus signs can each nest, so each gets a text of its own. All three go
// ten levels past the bound.
TEST(Nparse_cvn, DeepNestingIsAnErrorNotACrash) {
  const std::size_t n = max_expression_depth + 10;
  const std::string deep = std::string(n, '(') + "1" + std::string(n, ')');
  // With one parenthesis per column from 0, column max_expression_depth holds the first one after
  // max_expression_depth others. The report points there, which shows that parsing stops at the
  // bound and does not go on to the innermost 1.
  EXPECT_EQ(
      outcome([&] { return show(parsers().repetition(deep)); }),
      "parse error (" + deep + ", 0, " + std::to_string(max_expression_depth) + "): expression nested too deeply");
  // The braces are never closed. Finding the depth message, not one about a missing }, shows that
  // the bound is met on the way in.
  EXPECT_NE(outcome([&] { return show(parsers().expression_list(std::string(n, '{') + "1")); })
                .find("expression nested too deeply"),
            std::string::npos);
  EXPECT_NE(outcome([&] { return show(parsers().port_size(std::string(n, '-') + "1")); })
                .find("expression nested too deeply"),
            std::string::npos);
  // Just below the bound, the nesting is read.
  const std::size_t ok = max_expression_depth - 1;
  // Parentheses only group and leave nothing in the tree, so the result is a bare x.
  EXPECT_EQ(show(parsers().repetition(std::string(ok, '(') + "x" + std::string(ok, ')'))), "x");
}

TEST(Nparse_cvn, LongFlatInputsAreRead) {
  // 10^5 terms and items: the folds and lists are iterative.
  std::string sum = "x";
  std::string names = "a";
  for (int i = 0; i < 100000; ++i) {
    sum += "+1";
    names += ";a";
  }
  // The sum groups to the left, so its root is the last addition and the x lies 100000 levels
  // down. Only the root is examined, and get_if would give null if it were not a binary operation.
  const Symbolic::expression e = parsers().repetition(sum);
  EXPECT_EQ(e.get_if<Symbolic::Binop>()->op, Symbolic::add_op);
  // The first a plus one for each turn of the loop makes 100001 names.
  EXPECT_EQ(parsers().identifier_list(names).size(), 100001u);
}

}  // namespace
