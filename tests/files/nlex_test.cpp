/*
 * Checks the lexer by comparing text: tables pair an input with the tokens, positions or error
 * report it must give. The tests walk a token stream by hand, where peek shows the current token,
 * junk moves past it, and the EOI token ends the walk. Lexing happens on demand, so the tokens
 * before a bad character are delivered before the failure is met. The last tests compare token
 * values instead of printed forms, since printing keeps only 12 digits.
 */
#include "files/nlex.hpp"

#include <clocale>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "error_fixture.hpp"
#include "support/guards.hpp"

using Nlex::token;
using Nlex::token_kind;

namespace {

// The printed forms of the tokens of a text before the end of input,
// joined by " | ".
std::string tokens(const std::string& text) {
  Nlex::token_stream s = Nlex::lex_string(text);
  std::string out;
  // The loop stops on EOI without printing it, so an empty text and one made only of blanks or
  // comments both give the empty string.
  for (; s.peek().tok.kind != token_kind::EOI; s.junk())
    out += (out.empty() ? "" : " | ") + Nlex::string_of_token(s.peek().tok);
  return out;
}

// Each token's start and end as "l.c-l.c", EOI included.
std::string positions(const std::string& text) {
  Nlex::token_stream s = Nlex::lex_string(text);
  std::string out;
  // The end of input is appended before the return, so "ab cd", with two tokens, gives three
  // pairs.
  for (;;) {
    const Nlex::located_token& t = s.peek();
    const auto pos = [](const Nlex::position& p) { return std::to_string(p.line) + "." + std::to_string(p.column); };
    out += (out.empty() ? "" : " ") + pos(t.loc.start) + "-" + pos(t.loc.end);
    if (t.tok.kind == token_kind::EOI) return out;
    s.junk();
  }
}

// A row of a table. PositionsOfTokens reuses it, and the second field then holds the output of
// positions() instead of printed tokens.
struct Lexed {
  std::string text;
  std::string tokens;
};

// The rows fix where a number stops. A dot followed by a second dot is left out of it, so 1. is
// one token but 1..5 is four. Only a lower-case e starts an exponent, so 3E5 splits into 3 and the
// identifier E5. A leading minus is a token of its own, and 1e400 gives infinity, not an error.
// Escapes in a string keep their backslash, and a line break or a # inside one is content.
TEST(Nlex, TokensOfTexts) {
  const std::vector<Lexed> cases = {
      {"", ""},
      {" \t\r\n  ", ""},
      {"# only a comment", ""},
      {"  # one\n# two\n\n", ""},
      {"a # comment\nb", "identifier (a) | identifier (b)"},
      {"a->b", "identifier (a) | -> | identifier (b)"},
      {"a - >b", "identifier (a) | - | > | identifier (b)"},
      {"a-b", "identifier (a) | - | identifier (b)"},
      {"1..5", "numeric(1.) | . | . | numeric(5.)"},
      {"[2..5]", "[ | numeric(2.) | . | . | numeric(5.) | ]"},
      {"1.5e-3", "numeric(0.0015)"},
      {"1.", "numeric(1.)"},
      {"1.x", "numeric(1.) | identifier (x)"},
      {"3E5", "numeric(3.) | identifier (E5)"},
      {"12 2.5 1e3 1e+2 07", "numeric(12.) | numeric(2.5) | numeric(1000.) | numeric(100.) | numeric(7.)"},
      {"123456789012345", "numeric(1.23456789012e+14)"},
      {"1e400", "numeric(inf)"},
      {"-3", "- | numeric(3.)"},
      {"def Def define _x1 1x", "def | identifier (Def) | identifier (define) | identifier (_x1) | numeric(1.) | identifier (x)"},
      {"operation_group initseq loopseq endseq memory", "xsc | init_seq | loop_seq | end_seq | delay"},
      {"strong_precedence_data weak_precedence_data no_broadcast condI condO",
       "strongprecedencedata | weakprecedencedata | nobroadcast | condi | condo"},
      {"iterate data gate main on true", "iterate | data | gate | main | on | true"},
      {"software_component delay transseq wait",
       "identifier (software_component) | identifier (delay) | identifier (transseq) | identifier (wait)"},
      {"@()[]{}!?-+*/->=\\|<>&:,;.",
       "@ | ( | ) | [ | ] | { | } | ! | ? | - | + | * | / | -> | = | \\ | | | < | > | & | : | , | ; | ."},
      {"\"hello world\"", "string (hello world)"},
      {"\"\"", "string ()"},
      {"\"a\\\"b\" c", "string (a\\\"b) | identifier (c)"},
      {"\"a\\nb\"", "string (a\\nb)"},
      {"\"line\nfeed # no comment\"", "string (line\nfeed # no comment)"},
      {"\"caf\xc3\xa9\" # \xc3\xa9t\xc3\xa9", "string (caf\xc3\xa9)"},
  };
  for (const Lexed& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << c.text;
}

// A keyword and the printed name of its token can differ: the word memory prints as delay, while
// the word delay is a plain identifier. So each word is lexed alone and its kind compared, not its
// printed form.
TEST(Nlex, KeywordsInOrderWithTheirTokens) {
  const auto& kw = Nlex::keywords();
  // An ASSERT, because the indexing below needs these entries to exist.
  ASSERT_EQ(kw.size(), 76u);
  EXPECT_EQ(kw.front().first, "include");
  EXPECT_EQ(kw[31].first, "strong_precedence_data");
  EXPECT_EQ(kw[35].first, "iterate");
  EXPECT_EQ(kw.back().first, "false");
  for (const auto& [word, kind] : kw) {
    Nlex::token_stream s = Nlex::lex_string(word);
    EXPECT_EQ(s.peek().tok, token(kind)) << word;
    EXPECT_TRUE(Nlex::is_keyword(kind)) << word;
  }
  EXPECT_FALSE(Nlex::is_keyword(token_kind::Ident));
  EXPECT_FALSE(Nlex::is_keyword(token_kind::At));
}

// Equality needs both kind and value: the identifier x and the string "x" hold the same text and
// still differ.
TEST(Nlex, TokensCompareTheirValues) {
  EXPECT_EQ(token::ident("x"), token::ident("x"));
  EXPECT_FALSE(token::ident("x") == token::ident("y"));
  EXPECT_FALSE(token::ident("x") == token::string("x"));
  EXPECT_EQ(token::numeric(3), token::numeric(3.0));
  EXPECT_FALSE(token::numeric(3) == token::numeric(4));
  EXPECT_EQ(token(token_kind::Semicolon), token(token_kind::Semicolon));
}

// Lines and columns count from 0 and the end is inclusive, so "ab" is 0.0-0.1. EOI starts and ends
// just past the last character. A string token includes its quotes and may end on a later line
// than it starts.
TEST(Nlex, PositionsOfTokens) {
  const std::vector<Lexed> cases = {
      {"ab cd", "0.0-0.1 0.3-0.4 0.5-0.5"},
      {"", "0.0-0.0"},
      {"x", "0.0-0.0 0.1-0.1"},
      {"a\n  bc\n", "0.0-0.0 1.2-1.3 2.0-2.0"},
      {"->", "0.0-0.1 0.2-0.2"},
      {"\"x\ny\" z", "0.0-1.1 1.3-1.3 1.4-1.4"},
      {"# c\n1.5e3 ;", "1.0-1.4 1.6-1.6 1.7-1.7"},
      {"1..5", "0.0-0.0 0.1-0.1 0.2-0.2 0.3-0.3 0.4-0.4"},
  };
  for (const Lexed& c : cases) EXPECT_EQ(positions(c.text), c.tokens) << c.text;
}

// Moving past EOI is allowed and changes nothing: the token and its position stay the same.
TEST(Nlex, EndOfInputAgainAndAgain) {
  Nlex::token_stream s = Nlex::lex_string("x");
  s.junk();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.peek().tok, token(token_kind::EOI));
    EXPECT_EQ(s.peek().loc.start, (Nlex::position{0, 1}));
    s.junk();
  }
}

TEST(Nlex, ChannelsAreNamedInLocations) {
  std::istringstream in("f = 1\n  g");
  Nlex::token_stream s = Nlex::lex_channel("dialog", in);
  std::vector<std::string> seen;
  for (; s.peek().tok.kind != token_kind::EOI; s.junk()) seen.push_back(Nlex::string_of_token(s.peek().tok));
  EXPECT_EQ(seen, (std::vector<std::string>{"identifier (f)", "=", "numeric(1.)", "identifier (g)"}));
  EXPECT_EQ(s.peek().loc, (Nlex::location{"dialog", {1, 3}, {1, 3}}));
}

TEST(Nlex, PrintsTheTokensOfAText) {
  testing::internal::CaptureStdout();
  Nlex::tokenize_and_print_string("a -> \"s\" 2");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "identifier (a)\n->\nstring (s)\nnumeric(2.)\nend of input\n");
}

// A lexing error: the message and the counters when it was met, after the
// tokens before it were delivered.
struct Lex_error_case {
  std::string text;
  std::string before;  // the tokens delivered first
  std::string report;  // Error_fixture::outcome of the failure
};

// The column reported is one past the last character read: the $ of "a$b" is at column 1 and the
// report says 2. Characters without a printable form appear as three decimal digits, so a form
// feed is \012 and the first byte of an accented letter \195. The NUL row builds its text with a
// length, because a plain literal would convert to an empty string.
TEST(Nlex, LexingErrors) {
  const std::vector<Lex_error_case> cases = {
      {"a$b", "identifier (a)", "lexing error (, 0, 2): illegal character $"},
      {"x%2", "identifier (x)", "lexing error (, 0, 2): illegal character %"},
      {"it's", "identifier (it)", "lexing error (, 0, 3): illegal character \\'"},
      {"^", "", "lexing error (, 0, 1): illegal character ^"},
      {"a`", "identifier (a)", "lexing error (, 0, 2): illegal character `"},
      {"~", "", "lexing error (, 0, 1): illegal character ~"},
      {"\b", "", "lexing error (, 0, 1): illegal character \\b"},
      {"\f", "", "lexing error (, 0, 1): illegal character \\012"},
      {"\v", "", "lexing error (, 0, 1): illegal character \\011"},
      {std::string(1, '\0'), "", "lexing error (, 0, 1): illegal character \\000"},
      {"\x7f", "", "lexing error (, 0, 1): illegal character \\127"},
      {"caf\xc3\xa9", "identifier (caf)", "lexing error (, 0, 4): illegal character \\195"},
      {"a\n  $", "identifier (a)", "lexing error (, 1, 3): illegal character $"},
      {"2e", "", "lexing error (, 0, 2): digit expected"},
      {"2ex", "", "lexing error (, 0, 3): digit expected"},
      {"1 2e+", "numeric(1.)", "lexing error (, 0, 5): digit expected"},
      {"1.5e-x", "", "lexing error (, 0, 6): digit expected"},
      {"\"abc", "", "lexing error (, 0, 4): unclosed string literal"},
      {"x \"ab\ncd", "identifier (x)", "lexing error (, 1, 2): unclosed string literal"},
      {"\"a\\\"", "", "lexing error (, 0, 4): unclosed string literal"},
      {"\"a\\\\\"", "", "lexing error (, 0, 5): unclosed string literal"},
  };
  for (const Lex_error_case& c : cases) {
    Nlex::token_stream s = Nlex::lex_string(c.text);
    // Declared outside the lambda so that the tokens gathered before the failure are still there
    // to compare once outcome has returned.
    std::string before;
    const std::string report = Error_fixture::outcome([&] {
      for (;;) {
        const Nlex::located_token& t = s.peek();
        if (t.tok.kind == token_kind::EOI) return std::string("no error");
        before += (before.empty() ? "" : " | ") + Nlex::string_of_token(t.tok);
        s.junk();
      }
    });
    EXPECT_EQ(before, c.before) << c.text;
    EXPECT_EQ(report, c.report) << c.text;
  }
}

TEST(Nlex, ChannelErrorsNameTheChannel) {
  std::istringstream in("ok\n$");
  Nlex::token_stream s = Nlex::lex_channel("in.txt", in);
  // Must not lex ahead: the $ has to fail in the peek below, inside outcome.
  s.junk();
  EXPECT_EQ(Error_fixture::outcome([&] { return Nlex::string_of_token(s.peek().tok); }),
            "lexing error (in.txt, 1, 1): illegal character $");
}

// The arguments may lie outside ASCII or be negative, and then belong to no class. Underscore and
// digits count for is_alpha but not for is_letter.
TEST(Nlex, CharacterClasses) {
  EXPECT_TRUE(Nlex::is_sletter('a') && Nlex::is_sletter('z') && !Nlex::is_sletter('A'));
  EXPECT_TRUE(Nlex::is_bletter('A') && Nlex::is_bletter('Z') && !Nlex::is_bletter('a'));
  EXPECT_TRUE(Nlex::is_letter('q') && Nlex::is_letter('Q') && !Nlex::is_letter('_'));
  EXPECT_TRUE(Nlex::is_digit('0') && Nlex::is_digit('9') && !Nlex::is_digit('a'));
  EXPECT_TRUE(Nlex::is_alpha('_') && Nlex::is_alpha('7') && !Nlex::is_alpha('-'));
  EXPECT_FALSE(Nlex::is_letter(0xe9) || Nlex::is_alpha(-1));
}

}  // namespace

namespace {

// Under a locale whose decimal point is a comma (the test setup installs
// one), numbers are still read with a point.
TEST(Nlex, NumbersIgnoreTheProcessLocale) {
  const Test_support::locale_guard comma(LC_NUMERIC, Test_support::comma_locales);
  if (comma.name().empty()) GTEST_SKIP() << "no locale with a decimal comma installed (scripts/install-deps makes one)";
  // Without a comma in force, reading 2.5 correctly would prove nothing.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  Nlex::token_stream s = Nlex::lex_string("2.5");
  EXPECT_EQ(s.peek().tok, token::numeric(2.5));
}

// Numbers keep every digit given, not the 12 of their printed form (found
// by fuzzing, where a printed number read back differently).
TEST(Nlex, NumbersKeepTheirDigits) {
  // Twelve digits would turn the first number into 1111111111110, so the values are compared, not
  // their printed forms.
  Nlex::token_stream s = Nlex::lex_string("1111111111111.1111111111 1.25e-300");
  EXPECT_EQ(s.peek().tok, token::numeric(1111111111111.1111111111));
  s.junk();
  EXPECT_EQ(s.peek().tok, token::numeric(1.25e-300));
}

}  // namespace
