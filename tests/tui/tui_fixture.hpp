// Runs the corvane-tui program as a separate process (an argument vector,
// no shell) in a scratch directory, and gives back what it wrote and its
// exit status. The fixture applications are derived from the files of
// data/.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/cvn_fixture.hpp"
#include "support/child_process.hpp"

extern char** environ;

namespace Tui_fixture {

using Cvn_fixture::read_file;
using Cvn_fixture::write_file;

// What a run of the program left: its standard output and error, and its
// exit status (-1 when it did not exit normally).
struct outcome {
  std::string out;
  std::string err;
  int status = -1;
  bool operator==(const outcome&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const outcome& r) {
  return o << "status " << r.status << "\n--- stdout\n" << r.out << "--- stderr\n" << r.err << "---";
}

// The program as the tests invoke it (the first element of every argument
// vector, which the program names itself by in its error lines).
inline std::string program() {
  // A long run by hand may point the tests at another build of the program.
  if (const char* other = std::getenv("CORVANE_TUI_PROGRAM"); other != nullptr && *other != '\0') return other;
  return CORVANE_TUI_PROGRAM;
}

namespace detail {

// Waits for the child up to the deadline: its exit status, or -1 when it
// did not exit normally; one still running then is killed and fails the
// test.
inline int wait_for(pid_t pid, std::chrono::seconds deadline) {
  const std::optional<int> status = Test_support::wait_child(pid, deadline);
  if (!status) ADD_FAILURE() << program() << " did not end within " << deadline.count() << " s: stopped";
  return Test_support::exit_status(status);
}

}  // namespace detail

// Runs the program with the arguments in the directory. With `merged`,
// both streams go to one file and `out` holds everything, in the order in
// which the program wrote it. With `standard_output`, the standard output
// goes to that file (a device such as /dev/full), which is neither read
// nor removed. A run that has not ended by the deadline is stopped and fails
// the test (a test sets a short one for the inputs that would keep the
// program waiting for ever).
inline outcome run(const std::string& dir, const std::vector<std::string>& args, bool merged = false,
                   const std::string& standard_output = "", std::chrono::seconds deadline = Test_support::long_run) {
  const std::string out_file = standard_output.empty() ? dir + "/.stdout" : standard_output;
  const std::string err_file = dir + "/.stderr";
  std::vector<std::string> argv_s{program()};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (merged)
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const Test_support::spawn_attributes attributes;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv_s[0].c_str(), &actions, attributes.get(), argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program() << ": " << std::strerror(spawned);
    return {};
  }
  outcome r;
  r.status = detail::wait_for(pid, deadline);
  if (standard_output.empty()) {
    r.out = read_file(out_file);
    std::remove(out_file.c_str());
  }
  r.err = merged ? "" : read_file(err_file);
  std::remove(err_file.c_str());
  return r;
}

// The text with the duration of every timing line ("... took 1 minute(s)
// 2.50 second(s)") replaced by "<t>".
inline std::string mask_durations(std::string text) {
  const std::string took = "took ", seconds = "second(s)";
  for (std::size_t at = text.find(took); at != std::string::npos; at = text.find(took, at)) {
    at += took.size();
    const std::size_t end = text.find(seconds, at);
    if (end == std::string::npos || text.find('\n', at) < end) continue;
    text.replace(at, end + seconds.size() - at, "<t>");
  }
  return text;
}

// A fixture file of data/.
inline std::string data(const std::string& name) {
  return read_file(std::string(CORVANE_SOURCE_DIR) + "/tests/tui/data/" + name);
}

// The text with `from` replaced by `to` once; the test fails when the text
// does not hold `from`.
inline std::string edit(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The one-processor application and its variants.
inline std::string single() { return data("single.cvn"); }
inline std::string without_main_algorithm() { return edit(single(), "main algorithm single;\n", ""); }
inline std::string without_main_architecture() { return edit(single(), "main architecture board;\n", ""); }
inline std::string without_main_operator() { return edit(single(), " main operator P1;\n", ""); }
// A sensor output that feeds nothing: a warning of the definition and one of
// the adequation graph.
inline std::string with_warnings() { return edit(single(), " ! int sample 0 ;\n", " ! int sample 0 ;\n ! int spare 1 ;\n"); }
// An input that nothing feeds: an error of the definition.
inline std::string with_errors() { return edit(single(), " strong_precedence_data g.k -> s.k;\n", ""); }

// The scaling taken from the library "ops" (file ops.cvn).
inline std::string library_ops() {
  return "corvane_version : \"7.0.8\"\n\ndef algorithm scale :\n ? int x 0 ;\n ? int k 1 ;\n ! int y 0 ;\n";
}
inline std::string with_library() {
  std::string t = edit(single(), "def algorithm scale :\n ? int x 0 ;\n ? int k 1 ;\n ! int y 0 ;\n", "");
  t = edit(t, "# Algorithms\n", "include \"ops.cvn\";\n\n# Algorithms\n");
  t = edit(t, " scale s 0;\n", " ops/scale s 0;\n");
  return edit(t, " scale = 3;\n", " ops/scale = 3;\n");
}

// A test with its own scratch directory.
class Test : public ::testing::Test {
 protected:
  void SetUp() override { dir = Cvn_fixture::scratch("tui"); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // Writes the file, with the directories it needs.
  void put(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
    write_file(path(name), text);
  }
  bool exists(const std::string& name) const { return access(path(name).c_str(), F_OK) == 0; }
  // The example applications, in name order.
  static std::vector<std::filesystem::path> examples() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(CORVANE_SOURCE_DIR) / "examples"))
      if (e.path().extension() == ".cvn") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  // Empties the directory and copies the example there, with its user code
  // when it has some.
  void copy_example(const std::filesystem::path& file) const {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(file, path(file.filename().string()));
    std::filesystem::path code = file;
    code.replace_extension(".cvc");
    if (std::filesystem::exists(code)) std::filesystem::copy_file(code, path(code.filename().string()));
  }
  std::string dir;
};

}  // namespace Tui_fixture
