#include "files/cvn_lexer.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "common/symbolic.hpp"
#include "files/parsing.hpp"

using Cvn_lexer::token_kind;

namespace {

std::string show(const Cvn_lexer::token& t) {
  std::string s = Cvn_lexer::name_of_token_kind(t.kind);
  if (t.kind == token_kind::NAME || t.kind == token_kind::STRING) s += ":" + t.text;
  if (t.kind == token_kind::FLOAT) s += ":" + Symbolic::string_of_float(t.value);
  return s;
}

// The tokens of a text up to the end, EOF left out, joined by blanks.
std::string tokens(const std::string& text) {
  Parsing::lexbuf b(text);
  std::string out;
  for (Cvn_lexer::token t = Cvn_lexer::lexer(b); t.kind != token_kind::EOF_TOKEN; t = Cvn_lexer::lexer(b))
    out += (out.empty() ? "" : " ") + show(t);
  return out;
}

// The message of the failure lexing the text raises, and the line and
// position the buffer stands on then.
struct Lex_failure {
  std::string message;
  std::int64_t line = 0;
  std::size_t pos = 0;
};

Lex_failure lex_failure(const std::string& text) {
  Parsing::lexbuf b(text);
  try {
    while (Cvn_lexer::lexer(b).kind != token_kind::EOF_TOKEN) {
    }
  } catch (const Failure& f) {
    return {f.msg(), b.line(), b.pos()};
  }
  return {"no failure", b.line(), b.pos()};
}

TEST(Cvn_lexer, TokensOfEachKind) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\r\n ", ""},
      {"x-1", "NAME:x-1"},
      {"x - 1", "NAME:x MINUS FLOAT:1"},
      {"a-b x- _a9", "NAME:a-b NAME:x- NAME:_a9"},
      {"x->y", "NAME:x- RARG NAME:y"},
      {"x -> y", "NAME:x TO NAME:y"},
      {"o<-i", "NAME:o BACKARROW NAME:i"},
      {"< -", "LARG MINUS"},
      {"<-5", "BACKARROW FLOAT:5"},
      {"1-2", "FLOAT:1 FLOAT:-2"},
      {"12. -3 +7 1.5e-3 12.e1 2e+2 007", "FLOAT:12 FLOAT:-3 FLOAT:7 FLOAT:0.0015 FLOAT:120 FLOAT:200 FLOAT:7"},
      {"1E5", "FLOAT:1 NAME:E5"},
      {"1e", "FLOAT:1 NAME:e"},
      {"1e-x", "FLOAT:1 NAME:e-x"},
      {".5", "DOT FLOAT:5"},
      {"1..4", "FLOAT:1 DOT FLOAT:4"},
      {"- 3", "MINUS FLOAT:3"},
      {"@-10,-20", "AT FLOAT:-10 COMMA FLOAT:-20"},
      {"c = -2", "NAME:c EQU FLOAT:-2"},
      {"\"abc\"", "STRING:abc"},
      {"\"\"", "STRING:"},
      {"\"ab\"\"", "STRING:ab\""},
      {"\"a\"\"\"b", "STRING:a\"\" NAME:b"},
      {"\"a;#\nb\" x", "STRING:a;#\nb NAME:x"},
      {"\"caf\xc3\xa9\"", "STRING:caf\xc3\xa9"},
      {"# note \xc3\xa9 $%\nx", "COMMENT NAME:x"},
      {"x#c", "NAME:x COMMENT"},
      {"? ! & @ = \\ / | [ ] < > { } ( ) : , ; .",
       "IN OUT AND AT EQU BACKSLASH DIV BAR LDIM RDIM LARG RARG LLIST RLIST LPAR RPAR COL COMMA SCOL DOT"},
      {"\\\\a", "BACKSLASH BACKSLASH NAME:a"},
      {"lib/F<2;n>", "NAME:lib DIV NAME:F LARG FLOAT:2 SCOL NAME:n RARG"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(tokens(text), expected);
  }
}

TEST(Cvn_lexer, Keywords) {
  const auto& table = Cvn_lexer::keywords();
  ASSERT_EQ(table.size(), 76u);
  std::set<std::string> words;
  std::set<token_kind> kinds;
  for (const auto& [word, kind] : table) {
    words.insert(word);
    kinds.insert(kind);
    Parsing::lexbuf b(word);
    EXPECT_EQ(Cvn_lexer::lexer(b).kind, kind) << word;
    EXPECT_EQ(Cvn_lexer::keyword(word), kind);
  }
  EXPECT_EQ(words.size(), 76u);
  EXPECT_EQ(kinds.size(), 76u);
  EXPECT_EQ(table.front().first, "include");
  EXPECT_EQ(table.back().first, "false");

  // The tokens that are not the word in capitals.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"operation_group", "OG"},
      {"software_component", "XSC"},
      {"initseq", "INIT_SEQ"},
      {"loopseq", "LOOP_SEQ"},
      {"endseq", "END_SEQ"},
      {"memory", "DELAY"},
      {"dependences", "DEPENDANCES"},
      {"strong_precedence_data", "STRONGPRECEDENCEDATA"},
      {"weak_precedence_data", "WEAKPRECEDENCEDATA"},
      {"no_broadcast", "NOBROADCAST"},
      {"condI", "CONDI"},
      {"corvane_version", "CORVANE_VERSION"},
      {"extra_durations_media", "EXTRA_DURATIONS_MEDIA"},
      {"true", "TRUE"},
  };
  for (const auto& [word, name] : names) EXPECT_EQ(tokens(word), name) << word;

  // Not reserved: they read as names, and so does a keyword with more
  // characters or another case.
  EXPECT_EQ(tokens("delay iterate transseq delay_buffer wait Def def-x defs condi"),
            "NAME:delay NAME:iterate NAME:transseq NAME:delay_buffer NAME:wait NAME:Def NAME:def-x NAME:defs "
            "NAME:condi");
  EXPECT_FALSE(Cvn_lexer::keyword("delay"));

  // Every word one letter away from a reserved word (changed, added or
  // dropped) is a keyword only when it is itself a reserved word.
  for (const auto& [word, kind] : table) {
    std::vector<std::string> near;
    for (std::size_t i = 0; i <= word.size(); ++i) {
      if (i < word.size()) {
        near.push_back(word.substr(0, i) + word.substr(i + 1));
        for (const char c : std::string("aeiosz_-9X")) near.push_back(word.substr(0, i) + c + word.substr(i + 1));
      }
      near.push_back(word.substr(0, i) + 'n' + word.substr(i));
    }
    for (const std::string& w : near)
      if (words.count(w) == 0) { EXPECT_FALSE(Cvn_lexer::keyword(w)) << w; }
  }
  EXPECT_FALSE(Cvn_lexer::keyword(""));
}

TEST(Cvn_lexer, LexicalErrors) {
  std::vector<std::string> bad = {"$", "%", "'", "*", "^", "`", "~", "+", "+ 1", "+a", "\x7f", "\x80", "\xc3\xa9", "\xff"};
  for (int c = 0; c < 32; ++c)
    if (c != '\t' && c != '\n' && c != '\r') bad.push_back(std::string(1, static_cast<char>(c)));
  for (const std::string& text : bad) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(text[0])));
    const Lex_failure f = lex_failure("a\n  " + text);
    EXPECT_EQ(f.message, "lexing: empty token");
    EXPECT_EQ(f.line, 2);
    EXPECT_EQ(f.pos, 4u);  // the buffer stands on the faulty character
  }
}

// A string still open at the end of the input is reported at the line of
// its opening quote, the lone quote at the very end of a file included.
TEST(Cvn_lexer, UnterminatedStrings) {
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"\"", 1}, {"x\n\"", 2}, {"x\n\"abc\ndef\n", 2}, {"\"a\"\n\n\"", 3}};
  for (const auto& [text, line] : cases) {
    SCOPED_TRACE(text);
    const Lex_failure f = lex_failure(text);
    EXPECT_EQ(f.message, "lexing: unterminated string");
    EXPECT_EQ(f.line, line);
  }
}

TEST(Cvn_lexer, CountsLines) {
  Parsing::lexbuf b("a\r\nb\n\n\"x\ny\nz\" # c\nd");
  std::vector<std::pair<std::string, std::int64_t>> got;
  for (Cvn_lexer::token t = Cvn_lexer::lexer(b);; t = Cvn_lexer::lexer(b)) {
    got.emplace_back(show(t), b.line());
    if (t.kind == token_kind::EOF_TOKEN) break;
  }
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"NAME:a", 1}, {"NAME:b", 2}, {"STRING:x\ny\nz", 6}, {"COMMENT", 6}, {"NAME:d", 7}, {"EOF", 7}};
  EXPECT_EQ(got, expected);

  // Runs of blanks, short and long, with their newlines.
  Parsing::lexbuf runs("x" + std::string(5, ' ') + "\n" + std::string(20, ' ') + "\n\n  \t\r\n y \n;" +
                       std::string(30, '\n') + "z");
  std::vector<std::pair<std::string, std::int64_t>> lines;
  for (Cvn_lexer::token t = Cvn_lexer::lexer(runs); t.kind != token_kind::EOF_TOKEN; t = Cvn_lexer::lexer(runs))
    lines.emplace_back(show(t), runs.line());
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::int64_t>>{{"NAME:x", 1}, {"NAME:y", 5}, {"SCOL", 6}, {"NAME:z", 36}}));
}

std::string rest(const Parsing::lexbuf& b) { return std::string(b.text().substr(b.pos())); }

// The hand-over: the expression starts right after the token before it and
// leaves the character that ends it for the file lexer.
TEST(Cvn_lexer_stream, EmbeddedExpressions) {
  {
    // A port size; "a-1" is one name to the file lexer, a difference here.
    Parsing::lexbuf b("? int[a-1] x-1;");
    Cvn_lexer::stream s(b);
    EXPECT_EQ(show(s.next()), "IN");
    EXPECT_EQ(show(s.next()), "NAME:int");
    EXPECT_EQ(show(s.next()), "LDIM");
    EXPECT_EQ(Symbolic::string_of_expression(s.embedded_expression()), "a-1");
    EXPECT_EQ(rest(b), "] x-1;");
    EXPECT_EQ(show(s.next()), "RDIM");
    EXPECT_EQ(show(s.next()), "NAME:x-1");
    EXPECT_EQ(show(s.next()), "SCOL");
  }
  {
    // A memory size: the expression, two points and the expression.
    Parsing::lexbuf b("[1..n+1]");
    Cvn_lexer::stream s(b);
    EXPECT_EQ(show(s.next()), "LDIM");
    EXPECT_EQ(Symbolic::string_of_expression(s.embedded_expression()), "1");
    EXPECT_EQ(show(s.next()), "DOT");
    EXPECT_EQ(show(s.next()), "DOT");
    EXPECT_EQ(Symbolic::string_of_expression(s.embedded_expression()), "n+1");
    EXPECT_EQ(show(s.next()), "RDIM");
    EXPECT_EQ(show(s.next()), "EOF");
  }
  {
    // Arguments: expressions separated by ";", the list closed by ">".
    Parsing::lexbuf b("F<2 ; {1,2};\"a;b\"> r;");
    Cvn_lexer::stream s(b);
    EXPECT_EQ(show(s.next()), "NAME:F");
    EXPECT_EQ(show(s.next()), "LARG");
    std::vector<Symbolic::expression> args = {s.embedded_expression()};
    while (s.peek().kind == token_kind::SCOL) {
      s.next();
      args.push_back(s.embedded_expression());
    }
    EXPECT_EQ(Symbolic::string_of_expression_list(args), "2;{1,2};\"a;b\"");
    EXPECT_EQ(show(s.next()), "RARG");
    EXPECT_EQ(show(s.next()), "NAME:r");
  }
  {
    // A repetition with its pairs: the expression stops at ":".
    Parsing::lexbuf b("[4:o<-i]");
    Cvn_lexer::stream s(b);
    s.next();
    EXPECT_EQ(Symbolic::string_of_expression(s.embedded_expression()), "4");
    EXPECT_EQ(tokens(rest(b)), "COL NAME:o BACKARROW NAME:i RDIM");
  }
}

TEST(Cvn_lexer_stream, ExpressionErrorsAndLines) {
  {
    // The newline ends the expression at once: an expression cannot start
    // on the line after "[".
    Parsing::lexbuf b("? int[\n4] x;");
    Cvn_lexer::stream s(b);
    s.next(), s.next(), s.next();
    EXPECT_THROW(s.embedded_expression(), Parsing::Parse_error);
    EXPECT_EQ(s.line(), 1);
  }
  {
    Parsing::lexbuf b("<_x>");
    Cvn_lexer::stream s(b);
    s.next();
    EXPECT_THROW(s.embedded_expression(), Parsing::Parse_error);
  }
  {
    // A string in an expression may span lines; the lines are counted.
    Parsing::lexbuf b("<\"a\nb\">\n$");
    Cvn_lexer::stream s(b);
    s.next();
    EXPECT_EQ(s.embedded_expression().get_if<Symbolic::String>()->text, "a\nb");
    EXPECT_EQ(show(s.next()), "RARG");
    EXPECT_THROW(s.next(), Failure);
    EXPECT_EQ(s.line(), 3);
  }
  {
    // An expression cannot follow a token read ahead.
    Parsing::lexbuf b("[4]");
    Cvn_lexer::stream s(b);
    EXPECT_EQ(show(s.peek()), "LDIM");
    EXPECT_TRUE(s.pending());
    EXPECT_THROW(s.embedded_expression(), Invalid_argument);
    EXPECT_EQ(show(s.next()), "LDIM");
    EXPECT_FALSE(s.pending());
    EXPECT_EQ(Symbolic::string_of_expression(s.embedded_expression()), "4");
  }
}

// An include clause ends right after its ";": nothing after it is read.
TEST(Cvn_lexer_stream, IncludeClauseLeavesTheRestUnread) {
  Parsing::lexbuf b("include \"lib.cvn\";\n$ not lexed yet");
  Cvn_lexer::stream s(b);
  EXPECT_EQ(show(s.next()), "INCLUDE");
  EXPECT_EQ(show(s.next()), "STRING:lib.cvn");
  EXPECT_EQ(show(s.next()), "SCOL");
  EXPECT_FALSE(s.pending());
  EXPECT_EQ(rest(b), "\n$ not lexed yet");
  EXPECT_EQ(b.line(), 1);
  // A second stream over the same buffer goes on with the next item.
  Cvn_lexer::stream again(b);
  EXPECT_THROW(again.next(), Failure);
  EXPECT_EQ(b.line(), 2);
}

}  // namespace
