// The reader: library directories and table, includes, errors by file and
// line, semantic errors of several files.
#include "files/read.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "cvn_fixture.hpp"
#include "files/parserexpression.hpp"
#include "support/small_stack.hpp"
#include "support/unprivileged.hpp"

namespace {

using Cvn_fixture::data;
using Cvn_fixture::scratch;
using Cvn_fixture::write_file;
using Cvn_parser::sem_error;

class Read_test : public Cvn_fixture::Test {};

// How loading fails: the Read.Error's (file, line, text).
struct read_error {
  std::string file;
  std::int64_t line = 0;
  std::string text;
  bool operator==(const read_error&) const = default;
};
std::ostream& operator<<(std::ostream& o, const read_error& e) {
  return o << e.file << ":" << e.line << ": " << e.text;
}

template <class F>
read_error error_of(F&& load) {
  try {
    load();
  } catch (const Read::Error& e) {
    return {e.file(), e.line(), e.text()};
  }
  return {"(no error)", 0, ""};
}

std::string repeated(const std::string& text, std::size_t n) {
  std::string out;
  out.reserve(text.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

// A scratch directory holding the files (name, text), made the only
// library directory.
std::string library_directory(const std::string& name,
                              const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string dir = scratch(name);
  for (const auto& [file, text] : files) write_file(dir + "/" + file, text);
  Read::library_directories() = {dir};
  Read::update_libraries();
  return dir;
}

std::vector<std::string> library_names() {
  std::vector<std::string> names;
  for (const auto& l : Application::get_app_libraries())
    names.push_back(l.source.directory + "/" + Application::get_library_file_name(l));
  return names;
}

TEST_F(Read_test, LibraryTableTakesEachNameFromTheFirstDirectory) {
  Read::add_library_directory(data("libs1"));
  Read::add_library_directory(data("libs2"));
  Read::add_library_directory(data("libs1"));  // already there: stays second
  EXPECT_EQ(Read::library_directories(), (std::vector<std::string>{data("libs2"), data("libs1")}));
  Read::update_libraries();
  std::vector<std::string> found;
  for (const auto& l : Read::library_table()) found.push_back(l.source.directory + "/" + l.source.file_name);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{data("libs2/extra.cvn"), data("libs2/lib.cvn")}));

  Read::library_directories() = {data("libs1"), data("libs2")};
  Read::update_libraries();
  found.clear();
  for (const auto& l : Read::library_table()) found.push_back(l.source.directory + "/" + l.source.file_name);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{data("libs1/lib.cvn"), data("libs2/extra.cvn")}));

  Read::library_directories() = {data("no-such-directory")};
  EXPECT_THROW(Read::update_libraries(), Sys_error);
}

// The fixture application includes lib (by a path whose directory part is
// not used) and extra, which includes lib again; both lib and the
// application define a medium twice.
TEST_F(Read_test, ApplicationWithLibrariesAndSemanticErrors) {
  Read::library_directories() = {data("libs1"), data("libs2")};
  Read::update_libraries();
  try {
    Read::open_corvane_file(data("app.cvn"));
    FAIL() << "no semantic errors";
  } catch (const Read::Sem_errors& e) {
    EXPECT_EQ(e.files(), (std::vector<Read::file_errors>{
                             {data("libs1/lib.cvn"), {{10, "Medium link defined twice: ignoring second definition."}}},
                             {data("app.cvn"), {{11, "Medium m defined twice: ignoring second definition."}}}}));
    EXPECT_EQ(Read::string_of_error_list(e.files()[1].errors),
              "Error at line 11 : Medium m defined twice: ignoring second definition.\n\n");
  }
  EXPECT_EQ(Application::get_appli_description(), "reader test");
  EXPECT_EQ(library_names(), (std::vector<std::string>{data("libs1") + "/lib.cvn", data("libs2") + "/extra.cvn"}));
  // The library's definitions are in the library, its single names too.
  EXPECT_EQ(Architecture::medium_definition_name_content("lib", "link").bus, Types::bustype::SamPP);
  EXPECT_EQ(Architecture::medium_definition_name_content("extra", "bus").bus, Types::bustype::SamMP);
  EXPECT_EQ(Architecture::operator_definition_name_content("lib", "cpu").durations,
            (std::vector<Architecture::duration_entry>{{{"lib", "f"}, 2.0}, {{"", "g"}, 3.0}}));
  EXPECT_EQ(Architecture::architecturename_content("", "arch").connections.size(), 2u);
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", "arch"}));
  // The library's version clause was its own.
  EXPECT_FALSE(Version::old_file_format());
}

TEST_F(Read_test, ErrorsNameTheFileAndLine) {
  const std::string dir = scratch("read_errors");
  const std::string libs = dir + "/libs";
  std::filesystem::create_directories(libs);
  write_file(libs + "/broken.cvn", std::string(11, '\n') + "def media : ram;\n");
  write_file(dir + "/lib.cvn", "def media beside : ram;\n");
  write_file(libs + "/unterminated.cvn", "\napplication description : \"");
  write_file(libs + "/deep.cvn", "def algorithm f :\n ? int[" + std::string(1001, '-') + "1] i;\n");
  // Listed as a library, but no file that can be read: a directory, and a
  // pipe that nobody writes (reading it would wait for ever).
  std::filesystem::create_directories(libs + "/directory.cvn");
  ASSERT_EQ(::mkfifo((libs + "/fifo.cvn").c_str(), 0600), 0);
  Read::library_directories() = {libs};
  Read::update_libraries();

  struct row {
    std::string app;
    read_error expected;
  };
  const std::string app = dir + "/app.cvn";
  const row rows[] = {
      // A library is looked up in the library directories only.
      {"def media m : ram;\n\ninclude \"lib.cvn\";\ndef media n : ram;", {app, 3, "Cannot find library: lib.cvn"}},
      {"\n\ninclude \"broken.cvn\";", {libs + "/broken.cvn", 12, "Parse error"}},
      // A parse error whose reason the grammar knows says it.
      {"include \"deep.cvn\";", {libs + "/deep.cvn", 2, "Parse error (expression nested too deeply)"}},
      {"def media m : ram;\ndef algorithm f :\n ! int[{" + repeated("1,", Parserexpression::max_terms) + "1}] o;",
       {app, 3, "Parse error (expression of more than 1000000 terms)"}},
      // Expressions each under the bound, but over it together.
      {"def algorithm f :\n ! int[{" + repeated("1,", Parserexpression::max_terms / 2) + "1}] o;\n ! int[{" +
           repeated("1,", Parserexpression::max_terms / 2) + "1}] p;",
       {app, 3, "Parse error (expressions of more than 1000000 terms in all)"}},
      {"\ninclude \"directory.cvn\";",
       {app, 2, "Cannot read library directory.cvn: " + libs + "/directory.cvn: not a regular file"}},
      {"\n\ninclude \"fifo.cvn\";", {app, 3, "Cannot read library fifo.cvn: " + libs + "/fifo.cvn: not a regular file"}},
      {"include \"unterminated.cvn\";", {libs + "/unterminated.cvn", 2, "lexing: unterminated string"}},
      {"def media m : ram;\n\n\"", {app, 3, "lexing: unterminated string"}},
      {"def media m : ram;\n\t~", {app, 2, "lexing: empty token"}},
      {"def architecture a : operators: medias: connections:\nmain architecture b;", {app, 2,
                                                                                    "Architecture b doesn't exist."}},
  };
  for (const row& r : rows) {
    Cvn_fixture::reset_application();
    write_file(app, r.app);
    EXPECT_EQ(error_of([&] { Read::open_corvane_file(app); }), r.expected) << r.app;
  }
  EXPECT_THROW(Read::open_corvane_file(dir + "/missing.cvn"), Sys_error);
  // An application that is no regular file is refused before any read.
  for (const std::string& special : {libs + "/fifo.cvn", std::string("/dev/zero"), libs}) {
    Cvn_fixture::reset_application();
    try {
      Read::open_corvane_file(special);
      ADD_FAILURE() << special << " read";
    } catch (const Sys_error& e) {
      EXPECT_EQ(e.msg(), special + ": not a regular file");
    }
  }
}

TEST_F(Read_test, IncludeCyclesAreErrors) {
  const std::string dir = library_directory("read_cycles", {{"self.cvn", "def media s : ram;\ninclude \"self.cvn\";\n"},
                                                             {"a.cvn", "include \"b.cvn\";\n"},
                                                             {"b.cvn", "\ninclude \"c.cvn\";\n"},
                                                             {"c.cvn", "\n\ninclude \"a.cvn\";\n"}});
  const std::string app = dir + "/app.txt";

  write_file(app, "include \"self.cvn\";");
  EXPECT_EQ(error_of([&] { Read::open_corvane_file(app); }),
            (read_error{dir + "/self.cvn", 2, "Include cycle: library self.cvn includes itself"}));
  Cvn_fixture::reset_application();
  write_file(app, "include \"a.cvn\";");
  EXPECT_EQ(error_of([&] { Read::open_corvane_file(app); }),
            (read_error{dir + "/c.cvn", 3, "Include cycle: library a.cvn includes itself"}));
  // Nothing of a library whose read failed is recorded.
  EXPECT_TRUE(Application::get_app_libraries().empty());
}

// An include names a library: whatever the path and extension it gives, the
// library file of that name found in the library directories is read.
TEST_F(Read_test, IncludeReadsTheLibraryFileOfThatName) {
  const std::string dir = library_directory("read_by_name", {{"lib.cvn", "def media m : ram;\n"}});
  write_file(dir + "/app.txt", "include \"elsewhere/lib.txt\";\n");
  Read::open_corvane_file(dir + "/app.txt");
  EXPECT_EQ(Architecture::medium_definition_name_content("lib", "m").bus, Types::bustype::Ram);
}

// Each library of a long chain includes the next; the chain is read with
// an explicit stack, and each library is recorded once read.
TEST_F(Read_test, LongIncludeChains) {
  const std::string dir = scratch("read_chain");
  const int n = 3000;
  for (int i = 0; i < n; ++i) {
    std::string text = "def media m : ram;\n";
    if (i + 1 < n) text += "include \"l" + std::to_string(i + 1) + ".cvn\";\n";
    write_file(dir + "/l" + std::to_string(i) + ".cvn", text);
  }
  write_file(dir + "/app.txt", "include \"l0.cvn\";\ninclude \"l7.cvn\";\n");
  Read::library_directories() = {dir};
  Read::update_libraries();
  // On a small stack, where recursing once per library would overflow.
  Test_support::run_on_small_stack([&] { Read::open_corvane_file(dir + "/app.txt"); });
  ASSERT_EQ(Application::get_app_libraries().size(), static_cast<std::size_t>(n));
  // The deepest library ends first.
  EXPECT_EQ(Application::get_library_file_name(Application::get_app_libraries().front()), "l2999.cvn");
  EXPECT_EQ(Architecture::medium_definition_name_content("l1234", "m").bus, Types::bustype::Ram);
}

// A library's version clause does not change the rules of the file that
// includes it, even when the read ends in the library.
TEST_F(Read_test, OldFileFormatFlagIsRestoredAfterALibrary) {
  const std::string dir =
      library_directory("read_version", {{"v6.cvn", "corvane_version : \"6.8.5\"\n"},
                                         {"v6broken.cvn", "corvane_version : \"6.8.5\"\n("},
                                         {"plain.cvn", "# no version clause: the includer's rules\n"}});
  const std::string app = dir + "/app.txt";

  write_file(app, "corvane_version : \"7.0.8\"\ninclude \"v6.cvn\";\n");
  Read::open_corvane_file(app);
  EXPECT_FALSE(Version::old_file_format());

  Cvn_fixture::reset_application();
  write_file(app, "corvane_version : \"6.0\"\ninclude \"plain.cvn\";\n");
  Read::open_corvane_file(app);
  EXPECT_TRUE(Version::old_file_format());

  Cvn_fixture::reset_application();
  write_file(app, "corvane_version : \"7.0.8\"\ninclude \"v6broken.cvn\";\n");
  EXPECT_EQ(error_of([&] { Read::open_corvane_file(app); }).text, "Parse error");
  EXPECT_FALSE(Version::old_file_format());
}

// The first version clause of a file gives its rules, across its
// includes: a later clause of other rules is a semantic error of that file
// and changes nothing; a library's own clause is its own first one.
TEST_F(Read_test, ALaterVersionClauseOfOtherRulesIsRefused) {
  const std::string dir = library_directory("read_later_version", {{"v6.cvn", "corvane_version : \"6.8.5\"\n"}});
  write_file(dir + "/app.txt",
             "corvane_version : \"7.0.8\"\ninclude \"v6.cvn\";\ncorvane_version : \"6.1\"\n"
             "corvane_version : \"7.1\"\n");
  try {
    Read::open_corvane_file(dir + "/app.txt");
    FAIL() << "no semantic errors";
  } catch (const Read::Sem_errors& e) {
    EXPECT_EQ(e.files(), (std::vector<Read::file_errors>{
                             {dir + "/app.txt",
                              {{3, "corvane_version \"6.1\": the file gave the version \"7.0.8\" before, by whose "
                                   "rules it is read; this one is ignored."}}}}));
  }
  EXPECT_FALSE(Version::old_file_format());
}

// Errors found before and after an include belong to the including file,
// oldest first, after the library's own.
TEST_F(Read_test, SemanticErrorsOfEachFileInTheOrderFilesEnd) {
  const std::string dir =
      library_directory("read_sem_errors", {{"lib.cvn", "def media x : ram;\ndef media x : ram;\n"}});
  write_file(dir + "/app.txt",
             "def media a : ram;\ndef media a : ram;\ninclude \"lib.cvn\";\ndef media a : ram;\n"
             "def media lib : ram;\n");
  try {
    Read::open_corvane_file(dir + "/app.txt");
    FAIL() << "no semantic errors";
  } catch (const Read::Sem_errors& e) {
    EXPECT_EQ(e.files(), (std::vector<Read::file_errors>{
                             {dir + "/lib.cvn", {{3, "Medium x defined twice: ignoring second definition."}}},
                             {dir + "/app.txt",
                              {{3, "Medium a defined twice: ignoring second definition."},
                               {5, "Medium a defined twice: ignoring second definition."}}}}));
    EXPECT_EQ(e.render(), "Read.Sem_errors(_, _)");
  }
  // The next load starts afresh.
  Cvn_fixture::reset_application();
  write_file(dir + "/app.txt", "def media a : ram;\n");
  EXPECT_NO_THROW(Read::open_corvane_file(dir + "/app.txt"));
}

TEST_F(Read_test, OpenOneLibrary) {
  Read::library_directories() = {data("libs2"), data("libs1")};
  Read::update_libraries();
  // extra.cvn includes lib.cvn, here the one of libs2.
  Read::open_corvane_library("extra.cvn");
  EXPECT_EQ(library_names(), (std::vector<std::string>{data("libs2") + "/lib.cvn", data("libs2") + "/extra.cvn"}));
  EXPECT_NO_THROW(Application::mediadef("lib", "shadow"));
  // Held already: nothing is read.
  Read::open_corvane_library("lib.cvn");
  EXPECT_EQ(Application::get_app_libraries().size(), 2u);
  EXPECT_EQ(error_of([] { Read::open_corvane_library("nope.cvn"); }),
            (read_error{"Ihm", 1, "Cannot find library: nope.cvn"}));
  EXPECT_EQ(error_of([] { Read::open_corvane_library("a\"b.cvn"); }),
            (read_error{"Ihm", 1, "Cannot find library: a\"b.cvn"}));
}

// A byte-order mark that an editor put at the start of a file is skipped,
// in the application and in a library; anywhere else it is no text of the
// format.
TEST_F(Read_test, ByteOrderMarksAreSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string dir = library_directory("read_bom", {{"lib.cvn", bom + "def media m : ram;\n"}});
  const std::string app = dir + "/app.txt";
  write_file(app, bom + "application description : \"marked\"\n\ninclude \"lib.cvn\";\ndef media n : ram;\n");
  Read::open_corvane_file(app);
  EXPECT_EQ(Application::get_appli_description(), "marked");
  EXPECT_EQ(Architecture::medium_definition_name_content("lib", "m").bus, Types::bustype::Ram);
  EXPECT_EQ(Architecture::medium_definition_name_content("", "n").bus, Types::bustype::Ram);

  Cvn_fixture::reset_application();
  write_file(app, bom + "\ndef media n : ram;\n" + bom);
  EXPECT_EQ(error_of([&] { Read::open_corvane_file(app); }), (read_error{app, 3, "lexing: empty token"}));
}

// A library that is listed but cannot be read is an error of the file that
// includes it, at the include clause, naming the library and its file.
// Permission bits do not bind the superuser: the read runs as an ordinary
// user.
TEST_F(Read_test, ALibraryThatCannotBeRead) {
  const Test_support::unprivileged_scratch scratch(Test_support::scratch_dir("read_unreadable"));
  if (!scratch.reason().empty()) GTEST_SKIP() << scratch.reason();
  const std::string dir = scratch.path().string();
  write_file(dir + "/secret.cvn", "def media m : ram;\n");
  ::chmod((dir + "/secret.cvn").c_str(), 0);
  write_file(dir + "/app.cvn", "def media n : ram;\ninclude \"secret.cvn\";\n");
  Read::library_directories() = {dir};
  Read::update_libraries();
  const read_error expected{dir + "/app.cvn", 2,
                            "Cannot read library secret.cvn: " + dir + "/secret.cvn: Permission denied"};
  const int status = Test_support::in_unprivileged_child([&] {
    if (error_of([&] { Read::open_corvane_file(dir + "/app.cvn"); }) != expected) return 1;
    if (error_of([&] { Read::open_corvane_library("secret.cvn"); }) !=
        read_error{"Ihm", 1, "Cannot read library secret.cvn: " + dir + "/secret.cvn: Permission denied"})
      return 2;
    return 0;
  });
  EXPECT_EQ(status, 0) << "1: the include, 2: the library opened alone";
}

TEST_F(Read_test, ErrorRendering) {
  const Read::Error e("app.cvn", 3, "Parse error");
  EXPECT_EQ(e.render(), "Read.Error(\"app.cvn\", 3, \"Parse error\")");
  EXPECT_EQ(Read::string_of_error_list({{1, "a"}, {12, "b\nc"}}), "Error at line 1 : a\n\nError at line 12 : b\nc\n\n");
  EXPECT_EQ(Read::string_of_error_list({}), "");
}

}  // namespace
