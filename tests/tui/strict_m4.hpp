// GNU m4 on generated files against the strict stand-in libraries of m4/
// (strict.m4x for the macro-executives, strict.m4m for the architecture
// file), installed as corvane.m4x and corvane.m4m in the directory of the
// files, where m4 runs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.hpp"
#include "tui_fixture.hpp"

namespace Strict_m4 {

inline std::string stub(const std::string& name) {
  return Tui_fixture::read_file(std::string(CORVANE_SOURCE_DIR) + "/tests/tui/m4/" + name);
}

// The definitions' calls that corvane.m4x checks: `_expect_' lines, each
// (name, parameters, buffers, delay).
struct expectation {
  std::string name;
  int params, buffers;
  bool delay = false;
};

// Writes corvane.m4x and corvane.m4m into the directory.
inline void install(const std::string& dir, const std::vector<expectation>& calls) {
  std::string lines;
  for (const expectation& e : calls)
    lines += "_expect_(`" + e.name + "'," + std::to_string(e.params) + "," + std::to_string(e.buffers) + "," +
             (e.delay ? "1" : "0") + ")\n";
  Tui_fixture::write_file(dir + "/corvane.m4x", stub("strict.m4x") + "divert(-1)\n" + lines + "divert(0)dnl\n");
  Tui_fixture::write_file(dir + "/corvane.m4m", stub("strict.m4m"));
}

// "m4 --fatal-warnings <file>" in the directory: its status, its output and
// its errors.
inline Tui_fixture::outcome run(const std::string& dir, const std::string& file) {
  const std::string out = dir + "/.m4out", err = dir + "/.m4err";
  std::vector<std::string> args{"m4", "--fatal-warnings", file};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  Tui_fixture::outcome r;
  pid_t pid = 0;
  const Test_support::spawn_attributes attributes;
  if (posix_spawnp(&pid, "m4", &actions, attributes.get(), argv.data(), environ) == 0) {
    const std::optional<int> status = Test_support::wait_child(pid, Test_support::long_run);
    if (!status) ADD_FAILURE() << "m4 did not end within " << Test_support::long_run.count() << " s: stopped";
    r.status = Test_support::exit_status(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = Tui_fixture::read_file(out);
  r.err = Tui_fixture::read_file(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

// Every .m4 file of the directory through `run`: the name and outcome of
// each.
inline std::vector<std::pair<std::string, Tui_fixture::outcome>> expand_all(const std::string& dir) {
  std::vector<std::pair<std::string, Tui_fixture::outcome>> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".m4") out.emplace_back(e.path().filename().string(), run(dir, e.path().filename().string()));
  return out;
}

}  // namespace Strict_m4
