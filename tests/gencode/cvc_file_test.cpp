// The user-code file: its lexer, its grammar, the reader and the writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/cvn_fixture.hpp"
#include "files/cvn_parser_data.hpp"
#include "gencode/applicatifkernel.hpp"
#include "gencode/cvc_lexer.hpp"
#include "support/fifo_guard.hpp"

namespace {

using Applicatifkernel::user_code;
using Applicatifkernel::user_codes;
using Cvc_lexer::token_kind;
using Types::code_generation_phase;

// The editor setting and the application as a test found them, restored
// after it.
class Cvc_test : public Cvn_fixture::Test {
 protected:
  // The saved copy has to be taken before the reset: the other way round, TearDown would put back
  // a blank setting. Starting from a default-constructed one keeps a test from depending on what
  // an earlier editor clause stored.
  void SetUp() override {
    Cvn_fixture::Test::SetUp();
    saved_ = Cvn_parser_data::editor();
    Cvn_parser_data::editor() = {};
    dir_ = Cvn_fixture::scratch("cvc");
  }
  void TearDown() override {
    Cvn_parser_data::editor() = saved_;
    Cvn_fixture::Test::TearDown();
  }
  std::string app() const { return dir_ + "/app.cvn"; }
  std::string cvc() const { return dir_ + "/app.cvc"; }
  // Reads the text as the user-code file of app.cvn.
  user_codes read(const std::string& text) {
    // Each call writes app.cvc afresh, so one test may read several texts in a row. A missing
    // result becomes a runtime_error, which failure() does not catch, so it fails the test instead
    // of passing for a parse error.
    Cvn_fixture::write_file(cvc(), text);
    const auto r = Applicatifkernel::open_cvc_file(app());
    if (!r) throw std::runtime_error("no user-code file");
    return *r;
  }
  // How reading the text fails: (line, message); (0, "") when it reads.
  std::pair<std::int64_t, std::string> failure(const std::string& text) {
    try {
      read(text);
    } catch (const Applicatifkernel::Error& e) {
      EXPECT_EQ(e.file(), cvc());
      return {e.line(), e.text()};
    }
    return {0, ""};
  }

  std::string dir_;
  Cvn_parser_data::editor_setting saved_;
};

// Init, Loop, End is the order the grammar demands of the phase clauses, as the rows of
// ParseErrorsAtTheirLine with a missing or displaced phase show, so the result can be compared
// with what read() returns.
std::vector<std::pair<code_generation_phase, std::string>> phases(std::string i, std::string l, std::string e) {
  return {{code_generation_phase::Init, std::move(i)},
          {code_generation_phase::Loop, std::move(l)},
          {code_generation_phase::End, std::move(e)}};
}

std::vector<std::pair<token_kind, std::string>> tokens(const std::string& text) {
  Parsing::lexbuf buf(text);
  std::vector<std::pair<token_kind, std::string>> out;
  for (;;) {
    Cvc_lexer::token_value t = Cvc_lexer::token(buf);
    if (t.kind == token_kind::EOF_TOKEN) return out;
    out.emplace_back(t.kind, t.text);
  }
}

TEST(Cvc_lexer, Tokens) {
  using P = std::pair<token_kind, std::string>;
  // A keyword keeps its spelling as its text, while a colon or semicolon has an empty one. The
  // longest match wins: "loop-2" is one WORD, not LOOP followed by a rest, and "loops" is no
  // keyword. In the last row the quote after # belongs to the comment and opens no string.
  const struct {
    std::string text;
    std::vector<P> expected;
  } cases[] = {
      {"editor param corvane_version macro processor phase init loop end : ;",
       {{token_kind::EDITOR, "editor"}, {token_kind::PARAM, "param"},
        {token_kind::CORVANE_VERSION, "corvane_version"}, {token_kind::MACRO, "macro"},
        {token_kind::PROCESSOR, "processor"}, {token_kind::PHASE, "phase"}, {token_kind::INIT, "init"},
        {token_kind::LOOP, "loop"}, {token_kind::END, "end"}, {token_kind::COL, ""}, {token_kind::SEMI, ""}}},
      // Names of application files may hold "-" after their first character.
      {"a-b x- loop-2", {{token_kind::WORD, "a-b"}, {token_kind::WORD, "x-"}, {token_kind::WORD, "loop-2"}}},
      // Keywords are lower-case whole words.
      {"Init loops _end end_ x1_2", {{token_kind::WORD, "Init"}, {token_kind::WORD, "loops"},
                                     {token_kind::WORD, "_end"}, {token_kind::WORD, "end_"},
                                     {token_kind::WORD, "x1_2"}}},
      {"a:b;c", {{token_kind::WORD, "a"}, {token_kind::COL, ""}, {token_kind::WORD, "b"}, {token_kind::SEMI, ""},
                 {token_kind::WORD, "c"}}},
      // Escapes: \" and \\ stand for the character, any other backslash
      // stays.
      {R"("a\"b\\c\nd\e")", {{token_kind::STRING, "a\"b\\c\\nd\\e"}}},
      {"\"x\ny\"", {{token_kind::STRING, "x\ny"}}},
      {"\"\"", {{token_kind::STRING, ""}}},
      {"\t\r\n# comment \"\nmacro # last line", {{token_kind::MACRO, "macro"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST(Cvc_lexer, Errors) {
  const struct {
    std::string text;
    std::int64_t line;
    std::string message;
  } cases[] = {
      {"macro\n\n $", 3, "Parse error"},
      {"1abc", 1, "Parse error"},
      {"-a", 1, "Parse error"},
      {"\"abc\n\ndef", 3, "Parse error: Unbalanced \" char in a string"},
      {"\"abc\\\"", 1, "Parse error: Unbalanced \" char in a string"},
      {"# only a comment\n\xc3\xa9", 2, "Parse error"},
  };
  for (const auto& c : cases) {
    Parsing::lexbuf buf(c.text);
    try {
      while (Cvc_lexer::token(buf).kind != token_kind::EOF_TOKEN) {
      }
      ADD_FAILURE() << c.text;
    } catch (const Cvc_lexer::Cvc_error& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      EXPECT_EQ(e.text(), c.message) << c.text;
    }
  }
}

TEST_F(Cvc_test, ReadsDefinitionsInFileOrder) {
  const user_codes r = read(
      "corvane_version : \"7.0.8\"\n"
      "editor \"vi\" : \"xterm -e vi\";\n"
      "macro f\n"
      "  processor cpu phase init : \"i\" phase loop : \"l\" phase end : \"e\"\n"
      "  processor Default phase init : \"\" phase loop : \"x\ny\" phase end : \"\"\n"
      "macro g\n"
      "macro h processor dsp phase init : \"a\" phase loop : \"b\" phase end : \"c\"\n");
  const user_codes expected{
      {"f", {{"cpu", phases("i", "l", "e")}, {"Default", phases("", "x\ny", "")}}},
      {"g", {}},
      {"h", {{"dsp", phases("a", "b", "c")}}},
  };
  EXPECT_EQ(r, expected);
  EXPECT_EQ(Cvn_parser_data::editor().name, "vi");
  EXPECT_EQ(Cvn_parser_data::editor().command, "xterm -e vi");
  EXPECT_TRUE(Cvn_parser_data::editor().from_file);
}

TEST_F(Cvc_test, MissingEmptyAndCommentOnlyFiles) {
  Cvn_parser_data::editor() = {"vi", "gvim", false};
  // This has to come before the first read(), which creates app.cvc. A missing file gives nullopt
  // and an empty one an empty list, so callers can tell the two apart.
  EXPECT_EQ(Applicatifkernel::open_cvc_file(app()), std::nullopt);
  EXPECT_EQ(Applicatifkernel::open_cvc_file(dir_ + "/absent/app.cvn"), std::nullopt);
  EXPECT_EQ(read(""), user_codes{});
  EXPECT_EQ(read("# a comment\n\n   \t# another"), user_codes{});
  // Neither changes the editor setting.
  EXPECT_EQ(Cvn_parser_data::editor(), (Cvn_parser_data::editor_setting{"vi", "gvim", false}));
}

TEST_F(Cvc_test, EditorClause) {
  read("editor \"\" : \"my-editor --wait\";");
  EXPECT_EQ(Cvn_parser_data::editor(), (Cvn_parser_data::editor_setting{"emacs", "my-editor --wait", true}));
  // The setting changes at once, also when the file fails further on.
  Cvn_parser_data::editor() = {};
  EXPECT_EQ(failure("editor \"ed\" : \"ed\";\nmacro param"), std::make_pair(std::int64_t{2}, std::string("Parse error")));
  EXPECT_EQ(Cvn_parser_data::editor(), (Cvn_parser_data::editor_setting{"ed", "ed", true}));
}

TEST_F(Cvc_test, ParseErrorsAtTheirLine) {
  const std::string ok_phases = "phase init : \"\"\nphase loop : \"\"\nphase end : \"\"\n";
  const struct {
    std::string text;
    std::int64_t line;
    std::string message;
  } cases[] = {
      // The token after the loop phase where the end phase is missing.
      {"macro f processor cpu\nphase init : \"a\"\nphase loop : \"b\"\n\nmacro g", 5, "Parse error"},
      {"macro f processor cpu\nphase loop : \"\"\n", 2, "Parse error"},
      {"macro f processor cpu\nphase init : \"\"\nphase end : \"\"\nphase loop : \"\"", 3, "Parse error"},
      // A multi-line code text and comment lines count.
      {"# c\nmacro f processor cpu\nphase init : \"1\n2\n3\"\n# c\nphase loop : \"\"\nphase end : \"\"\nparam", 9,
       "Parse error"},
      {"macro param", 1, "Parse error"},
      {"param", 1, "Parse error"},
      {"macro f processor param " + ok_phases, 1, "Parse error"},
      {"macro f processor : " + ok_phases, 1, "Parse error"},
      {"macro \"f\"", 1, "Parse error"},
      // Clauses in the fixed order only.
      {"editor \"\" : \"\";\ncorvane_version : \"7\"", 2, "Parse error"},
      {"macro f\neditor \"\" : \"\";", 2, "Parse error"},
      {"editor \"\" : \"\"", 1, "Parse error"},
      {"macro f processor cpu " + ok_phases + "\"", 4, "Parse error: Unbalanced \" char in a string"},
      {"\n\nmacro f processor cpu phase init : \"\" phase loop : \"\" phase end : \"\n\n", 5,
       "Parse error: Unbalanced \" char in a string"},
      {"macro f\n%", 2, "Parse error"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.text), std::make_pair(c.line, c.message)) << c.text;
}

TEST_F(Cvc_test, TwoFilesCountTheirLinesFromOne) {
  // The order matters: the longer text goes first, so a line counter carried over to the second
  // read would report more than 1.
  EXPECT_EQ(failure("\n\n\n\nparam"), std::make_pair(std::int64_t{5}, std::string("Parse error")));
  EXPECT_EQ(failure("param"), std::make_pair(std::int64_t{1}, std::string("Parse error")));
}

TEST_F(Cvc_test, PathsAndUnreadableFiles) {
  EXPECT_THROW(Applicatifkernel::open_cvc_file(dir_ + "/app"), Invalid_argument);
  EXPECT_THROW(Applicatifkernel::open_cvc_file("a.b/app"), Invalid_argument);
  // The part after the last dot is replaced, so app.v1.cvn keeps its v1. A bare file name gains
  // the directory ./, and a name that ends in a dot counts as having an empty extension.
  EXPECT_EQ(Applicatifkernel::cvc_file_name("dir/app.v1.cvn"), "dir/app.v1.cvc");
  EXPECT_EQ(Applicatifkernel::cvc_file_name("app.cvn"), "./app.cvc");
  EXPECT_EQ(Applicatifkernel::cvc_file_name("/app."), "/app.cvc");
  // A directory, a FIFO or a device in the place of the file is refused at
  // once, before any read, and the editor setting stays.
  Cvn_parser_data::editor() = {"vi", "gvim", false};
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::optional<Test_support::fifo_guard> pipe;
    if (kind == 0) std::filesystem::create_directory(cvc());
    if (kind == 1) pipe.emplace(cvc());
    // /dev/zero gives bytes without end, and opening a FIFO for reading normally waits for a
    // writer, so a reader that checked the file type too late would hang here instead of failing.
    if (kind == 2) std::filesystem::create_symlink("/dev/zero", cvc());
    try {
      Applicatifkernel::open_cvc_file(app());
      ADD_FAILURE();
    } catch (const Sys_error& e) {
      EXPECT_EQ(e.msg(), cvc() + ": not a regular file");
    } catch (const Applicatifkernel::Error& e) {
      ADD_FAILURE() << e.text();
    }
    pipe.reset();
    std::filesystem::remove(cvc());
  }
  EXPECT_EQ(Cvn_parser_data::editor(), (Cvn_parser_data::editor_setting{"vi", "gvim", false}));
  // A file that may not be opened is an input-output failure.
  if (::geteuid() != 0) {
    // Root is let through whatever the permission bits say, so this part runs for other users. The
    // file must exist first, as a missing one would give nullopt and no exception.
    Cvn_fixture::write_file(cvc(), "");
    std::filesystem::permissions(cvc(), std::filesystem::perms::none);
    EXPECT_THROW(Applicatifkernel::open_cvc_file(app()), Sys_error);
  }
}

TEST(Cvc_writer, Quote) {
  EXPECT_EQ(Applicatifkernel::quote(""), "");
  // Just the quote and the backslash gain a backslash, the two escapes the lexer undoes. The next
  // text has two backslashes, a quote and a line feed: the first three double to six characters
  // and the line feed stays raw, seven in all.
  EXPECT_EQ(Applicatifkernel::quote(R"(a"b\c)"), R"(a\"b\\c)");
  EXPECT_EQ(Applicatifkernel::quote("\\\\\"\n"), "\\\\\\\\\\\"\n");
}

TEST_F(Cvc_test, WriterLayout) {
  Cvn_parser_data::editor() = {"my \"ed\"", "run \\ it", false};
  // The three definitions cover a complete code, one without processors, which leaves no trace in
  // the text, and one whose dsp holds a single phase, for which the writer prints that phase and
  // no empty init or end.
  const std::vector<std::pair<std::string, user_code>> codes{
      {"f", {{"cpu", phases("i", "a \"q\" \\ b", "")}}},
      {"empty", {}},
      {"g", {{"Default", phases("", "", "")}, {"dsp", {{code_generation_phase::Loop, "x"}}}}},
  };
  const std::string head = "# Copyright the Corvane developers\n"
                           "# The code below is m4 input: generating the macro-executives copies it into the macro "
                           "files that m4 expands, where it may run commands. Read a file you did not write before "
                           "generating code from it.\n"
                           "corvane_version : \"7.0.8\"\n";
  EXPECT_EQ(Applicatifkernel::cvc_text(codes),
            head +
                "\neditor \"my \\\"ed\\\"\" : \"run \\\\ it\";"
                "\n\nmacro f "
                "\n    processor cpu\n"
                "        phase init :\n\"i\"\n"
                "        phase loop :\n\"a \\\"q\\\" \\\\ b\"\n"
                "        phase end :\n\"\"\n"
                "\n\nmacro g "
                "\n    processor Default\n"
                "        phase init :\n\"\"\n"
                "        phase loop :\n\"\"\n"
                "        phase end :\n\"\"\n"
                "\n    processor dsp\n"
                "        phase loop :\n\"x\"\n"
                "\n# End Of File");
  Cvn_parser_data::editor() = {};
  EXPECT_EQ(Applicatifkernel::cvc_text({{"a", {}}, {"b", {}}}), head + "\neditor \"emacs\" : \"\";\n# End Of File");
}

TEST_F(Cvc_test, WriteReadWriteIsIdentical) {
  // Quotes, backslashes before every kind of character, line feeds, a
  // backslash at the end of a text and texts made of escapes only.
  const std::vector<std::string> texts{
      "",       "\"",       "\\",         "\\\\\"",      "a\\nb\\tc\\@IN(x)\\)", "line 1\nline 2\r\n\tend\\",
      "#x\n#y", "` and '",  "@TEXT(f(x\\))", "\"\"\"\\\\\\", "ends with a backslash \\",
  };
  std::vector<std::pair<std::string, user_code>> codes;
  // The shifted indices put every text in every phase of cpu, wrapping at the end: with 11 texts,
  // def_10 gets texts 10, 0 and 1.
  for (std::size_t i = 0; i < texts.size(); ++i)
    codes.push_back({"def_" + std::to_string(i),
                     {{"cpu", phases(texts[i], texts[(i + 1) % texts.size()], texts[(i + 2) % texts.size()])},
                      {"Default", phases(texts[i], "", texts[i])}}});
  Cvn_parser_data::editor() = {"ed \"1\"", "\\ed \\\" %s", false};
  const std::string first = Applicatifkernel::cvc_text(codes);
  // read() also replaces the editor setting with the one parsed from the text. The second cvc_text
  // call below therefore writes what was read back, and its comparison covers the editor clause
  // along with the code.
  const user_codes back = read(first);
  EXPECT_EQ(back, codes);
  EXPECT_EQ(Cvn_parser_data::editor().name, "ed \"1\"");
  EXPECT_EQ(Cvn_parser_data::editor().command, "\\ed \\\" %s");
  EXPECT_EQ(Applicatifkernel::cvc_text(back), first);
}

TEST_F(Cvc_test, NamesLikeKeywordsOrWithDashesReadBack) {
  // Definitions and operator types of application files may be named so:
  // a file that could not be read back would lose the user's code.
  const std::vector<std::pair<std::string, user_code>> codes{
      {"loop", {{"init", phases("", "", "")}, {"end", phases("a", "b", "c")}}},
      {"macro", {{"phase", phases("", "", "")}}},
      {"editor", {{"processor", phases("", "", "")}}},
      {"corvane_version", {}},
      {"a-b", {{"cpu-2", phases("", "", "")}}},
  };
  const std::string text = Applicatifkernel::cvc_text(codes);
  std::vector<std::pair<std::string, user_code>> written(codes);
  written.erase(written.begin() + 3);  // no code: not written
  EXPECT_EQ(read(text), written);
  // "param" is refused everywhere, also as a name: written, not read.
  const std::string with_param = Applicatifkernel::cvc_text({{"param", {{"cpu", phases("", "", "")}}}});
  // Makes sure that the name reached the text, so that the error below comes from the reader
  // refusing it and not from a definition left out by the writer.
  EXPECT_NE(with_param.find("macro param "), std::string::npos);
  EXPECT_EQ(failure(with_param).second, "Parse error");
}

TEST_F(Cvc_test, GenerateFileReplacesTheFileWhole) {
  const std::string path = dir_ + "/out.txt";
  Cvn_fixture::write_file(path, "old");
  // The header, what the body appends and the footer make up the whole file, and nothing of the
  // old content stays.
  Applicatifkernel::generate_file(path, "H", [](std::string& t) { t += "B"; }, "F");
  EXPECT_EQ(Cvn_fixture::read_file(path), "HBF");
  // A failing body leaves the previous file.
  EXPECT_THROW(Applicatifkernel::generate_file(path, "H", [](std::string&) { throw Failure("x"); }, "F"), Failure);
  EXPECT_EQ(Cvn_fixture::read_file(path), "HBF");
  EXPECT_THROW(Applicatifkernel::generate_file(dir_ + "/no/such/dir/f", "", [](std::string&) {}, ""), Sys_error);
}

}  // namespace
