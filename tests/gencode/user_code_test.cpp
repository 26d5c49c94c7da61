// The expander of the user's code: port and parameter macros, quoting
// blocks, escapes and messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gencode/applicatifkernel.hpp"
#include "gencode/user_code_lexer.hpp"

namespace {

using S = std::vector<std::string>;

const std::string quote_warning =
    ": characters ` or ' are reserved as m4 characters.\n    They are replaced by a space character.\n";

// The definition of the examples: parameters n and k, inputs
// precedence_in, a and b, outputs precedence_out and s.
void map_example() {
  // The lexer keeps this mapping between calls, and `expand` passes only the code, so a test must
  // call this first. Parameters are numbered before ports and the precedence ports take no number:
  // n is $1, k $2, a $3, b $4 and s $5.
  User_code_lexer::map_ports("d", {"precedence_in", "a", "b"}, {"precedence_out", "s"}, {}, {"n", "k"});
}

// (m4 text without the two levels of quotes around it, messages).
std::pair<std::string, std::string> expand(const std::string& code) {
  Parsing::lexbuf buf(code);
  auto [m4, messages] = User_code_parser::main(buf);
  EXPECT_EQ(m4.substr(0, 2), "``");
  EXPECT_EQ(m4.substr(m4.size() - 2), "''");
  // Drops two characters at each end, the outer quotes checked just above; quotes that blocks
  // write inside the text stay.
  return {m4.substr(2, m4.size() - 4), messages};
}

TEST(User_code, ArgumentOrder) {
  // The position in this list is the number of the m4 argument: parameters (#), inputs (?),
  // outputs (!), then input-outputs (&). The precedence ports are left out.
  EXPECT_EQ(User_code_lexer::macro_arguments({"precedence_in", "a", "b"}, {"precedence_out", "s"}, {"m", "w"},
                                             {"n", "k"}),
            (S{"#n", "#k", "?a", "?b", "!s", "&m", "&w"}));
  EXPECT_EQ(User_code_lexer::macro_arguments({}, {}, {}, {}), S{});
  EXPECT_EQ(User_code_lexer::macro_arguments({"precedence_in"}, {"precedence_out"}, {}, {}), S{});
}

TEST(User_code, PortsAndParameters) {
  map_example();
  // A macro with an unknown name stays in the text and adds a message, but the spaces inside its
  // parentheses are lost: "@PARAM( a )" comes out as "@PARAM(a)".
  const struct {
    std::string code;
    std::string text;
    std::string messages;
  } cases[] = {
      {"@PARAM(n) @NAME(k) @IN( a ) @IN(b) @OUT(s)", "$1 $2 $3 $4 $5", ""},
      {"@NAME(a)@NAME(s)@NAME(n)@IN(  b)@OUT(s  )", "$3$5$1$4$5", ""},
      {"x = @IN(precedence_in);", "x = @IN(precedence_in);",
       "ERROR at line 1: \"precedence_in\" is not a known input port name.\n\n"},
      {"@OUT(a)", "@OUT(a)", "ERROR at line 1: \"a\" is not a known output port name.\n\n"},
      {"\n@PARAM( a )", "\n@PARAM(a)", "ERROR at line 2: \"a\" is not a known parameter name.\n\n"},
      {"@INOUT(s)", "@INOUT(s)", "ERROR at line 1: \"s\" is not a known input-output port name.\n\n"},
      {"@NAME(zz)\n\n@IN(q)", "@NAME(zz)\n\n@IN(q)",
       "ERROR at line 1: \"zz\" is not a valid port/parameter name.\n\n"
       "ERROR at line 3: \"q\" is not a known input port name.\n\n"},
      // Escapes.
      {"\\@IN(a) \\\\ \\x \\\t \\", "@IN(a) \\ \\x \\\t \\", ""},
      // An at sign that starts no complete macro, and malformed macros,
      // are copied without a message.
      {"a@b @ @IN @IN() @IN(\ta) @IN(1a) @IN(a @IN(a b) @in(a) @TEXT", "a@b @ @IN @IN() @IN(\ta) @IN(1a) @IN(a @IN(a b) @in(a) @TEXT", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.code), std::make_pair(c.text, c.messages)) << c.code;
}

TEST(User_code, EveryInputOutputPortIsNumbered) {
  // With no output besides the precedence port, the input-outputs follow the input directly: p is
  // $1, i $2, first $3 and second $4.
  User_code_lexer::map_ports("m", {"precedence_in", "i"}, {"precedence_out"}, {"first", "second"}, {"p"});
  EXPECT_EQ(expand("@PARAM(p) @IN(i) @INOUT(first) @INOUT(second) @NAME(first)"),
            std::make_pair(std::string("$1 $2 $3 $4 $3"), std::string()));
}

TEST(User_code, QuoteCharacters) {
  map_example();
  EXPECT_EQ(expand("a`b\nc'd"), std::make_pair(std::string("a b\nc d"), "WARNING at line 1" + quote_warning + "\n" +
                                                                           "WARNING at line 2" + quote_warning + "\n"));
  // Inside a block: the block warning, with one line feed.
  EXPECT_EQ(expand("@TEXT(x`\ny)"),
            std::make_pair(std::string("'x \ny`"), "WARNING at line 1" + quote_warning));
}

TEST(User_code, Blocks) {
  map_example();
  // TEXT leaves the surrounding m4 quotes, so it opens with ' and closes with `; QUOTE does the
  // reverse. The first unescaped ")" closes the innermost block: in "@TEXT(f(x))" that is the one
  // after x, and the last ")" is copied as text.
  const struct {
    std::string code;
    std::string text;
  } cases[] = {
      {"@TEXT(f(x\\))", "'f(x)`"},
      {"@TEXT(f(x))", "'f(x`)"},
      {"@QUOTE(q)", "`q'"},
      {"a @TEXT(b @QUOTE(c) d) e", "a 'b `c' d` e"},
      {"@TEXT(@TEXT(@QUOTE(x)))", "''`x'``"},
      {"@TEXT(@IN(a) \\@IN(a\\) \\\\ \\x)", "'$3 @IN(a) \\ \\x`"},
      // An escaped at sign is no macro: its ")" closes the block.
      {"@TEXT(\\@IN(a) b)", "'@IN(a` b)"},
      {"@TEXT(\n\n)", "'\n\n`"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.code), std::make_pair(c.text, std::string())) << c.code;
  EXPECT_EQ(expand("@TEXT(@NAME(nope))").second,
            "ERROR at line 1: \"nope\" is not a valid port/parameter name.\n\n");
}

TEST(User_code, UnfinishedBlocks) {
  map_example();
  const std::string error = ": Parse error: @TEXT macro is not finished: you missed a ')' char.";
  // The line reported is the one where the text ends, not the one where the block opened. The
  // message has no final line feed and no closing quote is written.
  EXPECT_EQ(expand("x @TEXT(a\nb"), std::make_pair(std::string("x 'a\nb"), "ERROR at line 2" + error));
  EXPECT_EQ(expand("@QUOTE(a @TEXT(b)"), std::make_pair(std::string("`a 'b`"), "ERROR at line 1" + error));
  // Later texts are not affected: their own blocks close as they should.
  EXPECT_EQ(expand("@QUOTE(x)"), std::make_pair(std::string("`x'"), std::string()));
  EXPECT_EQ(expand("@TEXT(y)"), std::make_pair(std::string("'y`"), std::string()));
}

TEST(User_code, ReadUserCodeAddsTheContext) {
  map_example();
  // The arguments after the code are function, processor and phase. The "In function ..." header
  // appears only when there are messages.
  EXPECT_EQ(Applicatifkernel::read_user_code("@IN(a)", "d", "cpu", "LOOP"),
            std::make_pair(std::string("``$3''"), std::string()));
  EXPECT_EQ(Applicatifkernel::read_user_code("", "d", "cpu", "LOOP"),
            std::make_pair(std::string("``''"), std::string()));
  // Each text counts its lines from 1.
  EXPECT_EQ(Applicatifkernel::read_user_code("\n\n'", "d", "Default", "INIT"),
            std::make_pair(std::string("``\n\n ''"),
                           "In function d, in phase INIT of processor Default:\n\nWARNING at line 3" + quote_warning +
                               "\n"));
  EXPECT_EQ(Applicatifkernel::read_user_code("@OUT(b)", "d", "cpu", "END").second,
            "In function d, in phase END of processor cpu:\n\nERROR at line 1: \"b\" is not a known output port "
            "name.\n\n");
}

TEST(User_code, LongTextsInLinearTime) {
  map_example();
  std::string code;
  for (int i = 0; i < 20000; ++i) code += "@TEXT(@IN(a)) x\n";
  // Opens 20001 blocks that never close. Each opening writes one quote character, hence the 20001
  // added to the expected size, and together they give a single message.
  code += "@TEXT(";
  for (int i = 0; i < 20000; ++i) code += "@QUOTE(";
  const auto [text, messages] = expand(code);
  EXPECT_EQ(text.size(), 20000 * std::string("'$3` x\n").size() + 20001);
  EXPECT_EQ(messages, "ERROR at line 20001: Parse error: @TEXT macro is not finished: you missed a ')' char.");
}

}  // namespace
