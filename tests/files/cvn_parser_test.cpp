// The top level of the file grammar: items, version and application
// clauses, comments, include clauses, saved results, errors and lines.
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "application/application.hpp"
#include "cvn_fixture.hpp"

namespace {

using Cvn_fixture::read_failure;
using Cvn_fixture::read_text;
using Cvn_parser::sem_error;

class Cvn_parser_top : public Cvn_fixture::Test {};

TEST_F(Cvn_parser_top, EmptyAndCommentOnlyFilesFinishWithoutErrors) {
  for (const char* text : {"", " \n\t\r\n", "# a comment", "# one\n# two\n"}) {
    Parsing::lexbuf buf(text);
    const Cvn_parser::file_step s = Cvn_fixture::run(buf);
    ASSERT_TRUE(std::holds_alternative<Cvn_parser::Finished>(s)) << text;
    EXPECT_TRUE(std::get<Cvn_parser::Finished>(s).errors.empty());
  }
}

// The flag is raised for a version below "7." in byte order.
TEST_F(Cvn_parser_top, VersionClauseSetsTheOldFileFormatFlag) {
  struct row {
    const char* text;
    bool before;
    bool after;
  };
  const row rows[] = {
      {"corvane_version : \"6.1\"", false, true},     {"corvane_version : \"6.8.5\"", false, true},
      {"corvane_version : \"10\"", false, true},      {"corvane_version:\"7.0.8\"", true, false},
      {"corvane_version : \"7.\"", true, false},      {"corvane_version : \"\"", false, true},
      {"# no version clause", true, true},            {"# no version clause", false, false},
  };
  for (const row& r : rows) {
    Version::old_file_format() = r.before;
    read_text(r.text);
    EXPECT_EQ(Version::old_file_format(), r.after) << r.text;
  }
  EXPECT_EQ(read_failure("corvane_version : \"7.0\";"), (Cvn_fixture::failure{"Parse error", 1}));
}

TEST_F(Cvn_parser_top, FirstApplicationDescriptionWins) {
  read_text("application description : \"x\"\napplication description : \"y\"");
  EXPECT_EQ(Application::get_appli_description(), "x");
  Application::close();
  read_text("application\napplication description : \"y\"");
  EXPECT_TRUE(Application::has_description());
  EXPECT_EQ(Application::get_appli_description(), "");
}

// The run ends right after the ";": the buffer stands on what follows, and
// the items after the clause are not read yet.
TEST_F(Cvn_parser_top, IncludeClauseEndsTheRunRightAfterItsSemicolon) {
  Parsing::lexbuf buf("def media a : ram;\ninclude \"sub/lib.cvn\";def media b : ram;\ndef media a : ram;");
  Cvn_parser::file_step s = Cvn_fixture::run(buf);
  ASSERT_TRUE(std::holds_alternative<Cvn_parser::Include>(s));
  EXPECT_EQ(std::get<Cvn_parser::Include>(s).name, "sub/lib.cvn");
  EXPECT_EQ(buf.text().substr(buf.pos(), 4), "def ");
  EXPECT_EQ(buf.line(), 2);
  EXPECT_THROW(Application::mediadef("", "b"), Failure);

  s = Cvn_fixture::run(buf);
  ASSERT_TRUE(std::holds_alternative<Cvn_parser::Finished>(s));
  EXPECT_EQ(std::get<Cvn_parser::Finished>(s).errors,
            (std::vector<sem_error>{{3, "Medium a defined twice: ignoring second definition."}}));
  EXPECT_NO_THROW(Application::mediadef("", "b"));
  // The list was handed over and emptied.
  EXPECT_TRUE(Cvn_parser::semantic_errors().empty());
}

TEST_F(Cvn_parser_top, CommentsStandOnlyBetweenItems) {
  EXPECT_EQ(read_text("# head\ndef media a : ram; # after\n# between\ndef media b : ram;\n# tail"),
            std::vector<sem_error>{});
  EXPECT_EQ(read_failure("def operator o :\n gate bus b0;\n# between two gates\n gate bus b1;"),
            (Cvn_fixture::failure{"Parse error", 4}));
}

// A line counts every newline before it, those inside strings included.
TEST_F(Cvn_parser_top, LinesCountNewlinesInsideStrings) {
  EXPECT_EQ(read_text("def media a : ram; description : \"two\nlines\"\ndef media a : ram;"),
            (std::vector<sem_error>{{3, "Medium a defined twice: ignoring second definition."}}));
  EXPECT_EQ(read_failure("application description : \"a\n\nb\"\n\n bad"), (Cvn_fixture::failure{"Parse error", 5}));
}

TEST_F(Cvn_parser_top, LexicalErrors) {
  Cvn_fixture::expect_failures({
      {"def media m : ram;\n$", {"lexing: empty token", 2}},
      {"\n\ndef media m : ram; description : \"caf\xc3\xa9\" \xc3", {"lexing: empty token", 3}},
      {"def media m :\n+ram;", {"lexing: empty token", 2}},
      // An opening quote as the very last character, or any string left
      // open at the end, is reported at the line of its quote.
      {"application description :\n\"", {"lexing: unterminated string", 2}},
      {"application description :\n\"abc\n\n", {"lexing: unterminated string", 2}},
  });
}

// The headers of a saved result alone read nothing; its items need the
// result the reader gives the grammar.
TEST_F(Cvn_parser_top, SavedResultOutsideARead) {
  EXPECT_EQ(read_text("def media m : ram;\nschedules:\n\nschedule_dependences:\n\nschedule_conditions\n"),
            std::vector<sem_error>{});
  EXPECT_EQ(read_failure("schedules:\n\noperation_scheduled /a/b:\ncalcul algorithm F (ihm  /a/b);\n"
                         "scheduled: operator P 0 0 0\nports:\n"),
            (Cvn_fixture::failure{"Architecture  doesn't exist.", 5}));
  EXPECT_EQ(read_failure("schedules:\nschedule_dependences:\n precedence /a -> /b conditions: true;"),
            (Cvn_fixture::failure{"An adequation result cannot be read here", 3}));
  EXPECT_EQ(read_failure("schedule_conditions\n/a conditions: true"),
            (Cvn_fixture::failure{"An adequation result cannot be read here", 2}));
  EXPECT_EQ(read_failure("schedule_conditions:"), (Cvn_fixture::failure{"Parse error", 1}));
}

TEST_F(Cvn_parser_top, UnknownItemsAreSyntaxErrors) {
  for (const char* text : {"delay", "def", "def thing x :", "main", "main media m;", "include lib.cvn;",
                           "include \"lib.cvn\"", "; def media m : ram;", "iterate", "application description"})
    EXPECT_EQ(read_failure(text).message, "Parse error") << text;
}

}  // namespace
