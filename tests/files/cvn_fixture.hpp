// Helpers of the file-grammar and reader tests: run the grammar over a text,
// write scratch files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/version.hpp"
#include "files/cvn_parser.hpp"
#include "files/cvn_parser_data.hpp"
#include "files/parsing.hpp"
#include "files/read.hpp"
#include "support/scratch.hpp"

namespace Cvn_fixture {

// Empties the application and the grammar's state, and lowers the
// old-file-format flag; the library directories and table stay.
inline void reset_application() {
  Application::close();
  Cvn_parser::semantic_errors().clear();
  Cvn_parser_data::current_library().clear();
  Version::old_file_format() = false;
}
// The same, and no library directory.
inline void reset() {
  reset_application();
  Read::library_directories().clear();
  Read::update_libraries();
}

// A test that starts and ends with `reset`.
class Test : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
};

// A test that also converts what it reads into the definition model: the
// hooks of both models are filled, and the user-code table starts and ends
// empty.
class Defmodel_test : public Test {
 protected:
  void SetUp() override {
    Test::SetUp();
    Definition::init();
    Algorithm::init();
    CodeManager::clear();
  }
  void TearDown() override {
    CodeManager::clear();
    Test::TearDown();
  }
};

// One run of the grammar over the text, in the library given.
inline Cvn_parser::file_step run(Parsing::lexbuf& buf, const std::string& library = "") {
  Cvn_parser_data::current_library() = library;
  return Cvn_parser::file(buf);
}

// The semantic errors of a text read to its end ("(include)" as the only
// message when the run stopped at an include clause).
inline std::vector<Cvn_parser::sem_error> read_text(const std::string& text, const std::string& library = "") {
  Parsing::lexbuf buf(text);
  Cvn_parser::file_step s = run(buf, library);
  if (std::holds_alternative<Cvn_parser::Include>(s)) return {{0, "(include)"}};
  return std::get<Cvn_parser::Finished>(s).errors;
}

// How reading the text fails: "Parse error" (with its reason, if any) or
// the Failure's text, and the line reached; "(no failure)" at line 0 when
// it does not.
struct failure {
  std::string message;
  std::int64_t line = 0;
  bool operator==(const failure&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const failure& f) { return o << f.line << ": " << f.message; }

inline failure read_failure(const std::string& text) {
  Parsing::lexbuf buf(text);
  try {
    run(buf);
  } catch (const Parsing::Parse_error& e) {
    return {e.message(), buf.line()};
  } catch (const Failure& e) {
    return {e.msg(), buf.line()};
  }
  return {"(no failure)", 0};
}

// Texts and how reading each fails, each read into an empty application.
struct failure_case {
  std::string text;
  failure expected;
};
inline void expect_failures(const std::vector<failure_case>& cases) {
  for (const failure_case& c : cases) {
    reset();
    EXPECT_EQ(read_failure(c.text), c.expected) << c.text;
  }
}

// A scratch directory for one test, emptied first and removed when the
// test ends.
inline std::string scratch(const std::string& name) { return Test_support::scratch_dir(name); }

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}
// The whole content of a file ("" when it cannot be read).
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The directory of the fixture files.
inline std::string data(const std::string& path = "") {
  return std::string(CORVANE_SOURCE_DIR) + "/tests/files/data" + (path.empty() ? "" : "/" + path);
}

// An application file of the examples or of the fixtures, with the library
// directories to read it with.
struct application_file {
  std::string path;
  std::string name;  // the path below examples/ or the fixture directory
  std::vector<std::string> library_directories;
};
// Every one of them, by name within each directory.
inline std::vector<application_file> every_application_file() {
  const std::string examples = std::string(CORVANE_SOURCE_DIR) + "/examples";
  const struct {
    std::string directory;
    std::vector<std::string> library_directories;
  } sources[] = {
      {examples, {examples + "/libs"}},
      {data(), {data("libs1"), data("libs2")}},
  };
  std::vector<application_file> out;
  for (const auto& s : sources) {
    std::vector<application_file> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s.directory))
      if (entry.path().extension() == ".cvn")
        files.push_back({entry.path().string(), std::filesystem::relative(entry.path(), s.directory).string(),
                         s.library_directories});
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    out.insert(out.end(), files.begin(), files.end());
  }
  return out;
}

}  // namespace Cvn_fixture

namespace Cvn_parser {
inline std::ostream& operator<<(std::ostream& o, const sem_error& e) { return o << e.line << ": " << e.message; }
}  // namespace Cvn_parser

namespace Read {
inline std::ostream& operator<<(std::ostream& o, const file_errors& f) {
  o << f.file << " {";
  for (const auto& e : f.errors) o << " [" << e.line << ": " << e.message << "]";
  return o << " }";
}
}  // namespace Read
