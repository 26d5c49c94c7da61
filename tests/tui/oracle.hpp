// The executing oracle of the tests: the generated macro-executives of a
// directory, expanded by the oracle's macro library (oracle/oracle.m4x) into
// one C program over its run-time (oracle/oracle.h), compiled with the
// system's C compiler and run for a few iterations. The program checks that
// every operation runs once per iteration (where its conditions hold) and
// reads what the producer of its dependence wrote for its iteration, that
// every medium carries its transfers in one order that its processors meet
// in turn and that nothing deadlocks or stays stuck (see oracle.h). What it must know of the application, the test tool
// oracle_model reads from the saved result.
//
// Also: the sequence checker of the generator on the same application, run
// by the test tool sequence_check in a directory of its own, and the
// operations of its schedule that run at once on an operator, found by the
// test tool schedule_overlaps.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "tui_fixture.hpp"

namespace Oracle {

inline std::string source(const std::string& name) { return std::string(CORVANE_SOURCE_DIR) + "/tests/tui/oracle/" + name; }

// Runs the argument vector (searched in PATH) in the directory, standard
// output and error into one text (with `apart`, the standard error into
// `err`). One that has not ended after `seconds` is killed: its status is
// then -2.
inline Tui_fixture::outcome spawn(const std::string& dir, std::vector<std::string> args, int seconds = 600,
                                  bool apart = false) {
  const std::string out = dir + "/.spawned", err = dir + "/.spawned_err";
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (apart)
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  Tui_fixture::outcome r;
  const Test_support::spawn_attributes attributes;
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, attributes.get(), argv.data(), environ) == 0) {
    const std::optional<int> status = Test_support::wait_child(pid, std::chrono::seconds(seconds));
    r.status = status ? Test_support::exit_status(status) : -2;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = Tui_fixture::read_file(out);
  std::remove(out.c_str());
  if (apart) {
    r.err = Tui_fixture::read_file(err);
    std::remove(err.c_str());
  }
  return r;
}

// The time limits of the steps of a run, in seconds: m4, the C compiler and
// each run of the program, each reported as a timeout of that tool when it
// has not ended in time; and the wait limit inside the program, after which
// no thread having moved is a deadlock.
struct limits {
  int m4 = 300;
  int cc = 300;
  int run = 600;
  int wait = 20;
};

// The outcome of a failed step, said as what it was.
inline Tui_fixture::outcome failed_step(const std::string& what, const Tui_fixture::outcome& r, int seconds) {
  if (r.status == -2)
    return {"", what + ": timeout of the tool, not ended after " + std::to_string(seconds) + " s\n" + r.out, 4};
  return {"", what + ": " + r.out, r.status};
}

// A test tool as the tests run it: the build's own, unless the environment
// variable of the same name names another build of it (a long run by hand
// points the sanitizer build's tests at the release tools, which are faster).
inline std::string tool(const char* variable, const char* built) {
  const char* other = std::getenv(variable);
  return other != nullptr && *other != '\0' ? other : built;
}

// The model of the application for the oracle: the tool oracle_model on the
// saved result `<app>_adeq.cvn` of the directory writes there the
// signatures of its definitions and the tables of its calls. Status 0 when
// written.
inline Tui_fixture::outcome model(const std::string& dir, const std::string& app, const std::string& libs = "") {
  std::vector<std::string> args{tool("CORVANE_ORACLE_MODEL", CORVANE_ORACLE_MODEL)};
  if (!libs.empty()) args.insert(args.end(), {"-libs", libs});
  args.insert(args.end(), {app + "_adeq.cvn", "."});
  const Tui_fixture::outcome r = spawn(dir, args);
  if (r.status != 0) return failed_step("oracle_model", r, 600);
  return r;
}

// The processor files of a generation directory: the .m4 files that
// include the executive library.
inline std::vector<std::string> processor_files(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".m4" &&
        Tui_fixture::read_file(e.path().string()).rfind("include(corvane.m4x)", 0) == 0)
      out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The oracle on the processor files of the directory, with the model that
// oracle_model wrote there: status 0 and the run's summary when every check
// holds; otherwise the status of the failing step (m4, the C compiler, the
// program; 4 for a step that did not end in time) and what it said. The
// library replaces any corvane.m4x of the directory. A run that passes is
// followed by jittered_runs runs of at least 10 iterations whose threads
// pause at random after their semaphore calls.
inline Tui_fixture::outcome run_model(const std::string& dir, int iterations = 3, limits l = {}, int jittered_runs = 2) {
  Tui_fixture::write_file(dir + "/corvane.m4x", Tui_fixture::read_file(source("oracle.m4x")));
  std::vector<std::string> m4{"m4", "-P", source("oracle_head.m4"), "corvane.m4x", "oracle_sigs.m4"};
  for (const std::string& f : processor_files(dir)) m4.push_back(f);
  m4.push_back(source("oracle_tail.m4"));
  Tui_fixture::outcome r = spawn(dir, m4, l.m4, true);
  if (r.status != 0) return failed_step("m4", {r.err, "", r.status}, l.m4);
  Tui_fixture::write_file(dir + "/oracle.c", r.out);
  r = spawn(dir, {"cc", "-std=gnu11", "-O0", "-pthread", "-w", "-I" + source(""), "-I.", "-o", "oracle", "oracle.c"}, l.cc);
  if (r.status != 0) return failed_step("cc", r, l.cc);
  r = spawn(dir, {"./oracle", std::to_string(iterations), std::to_string(l.wait)}, l.run);
  if (r.status != 0) return failed_step("run", r, l.run);
  // Then longer runs whose threads pause at random: a race between the
  // threads shows there, where a plain run mostly passes.
  for (int k = 1; k <= jittered_runs; ++k) {
    const Tui_fixture::outcome j = spawn(
        dir, {"./oracle", std::to_string(std::max(iterations, 10)), std::to_string(l.wait), std::to_string(k)}, l.run);
    if (j.status != 0) return failed_step("with pauses (" + std::to_string(k) + ")", j, l.run);
  }
  return r;
}

// The model of the application `app` (its files `<app>.cvn` and saved
// result in the directory), then the oracle on its executives.
inline Tui_fixture::outcome run(const std::string& dir, const std::string& app, const std::string& libs = "",
                                int iterations = 3, limits l = {}, int jittered_runs = 2) {
  const Tui_fixture::outcome m = model(dir, app, libs);
  if (m.status != 0) return m;
  return run_model(dir, iterations, l, jittered_runs);
}

// The sequence checker of the generator on the application (and its
// user-code file, when there is one), copied into dir/check: status 0 when
// its three rules hold, else its report.
inline Tui_fixture::outcome sequence_check(const std::string& dir, const std::string& app, const std::string& libs = "") {
  const std::string check = dir + "/check";
  std::filesystem::create_directories(check);
  for (const std::string ext : {".cvn", ".cvc"})
    if (std::filesystem::exists(dir + "/" + app + ext))
      std::filesystem::copy_file(dir + "/" + app + ext, check + "/" + app + ext,
                                 std::filesystem::copy_options::overwrite_existing);
  std::vector<std::string> args{tool("CORVANE_SEQUENCE_CHECK", CORVANE_SEQUENCE_CHECK)};
  if (!libs.empty()) args.insert(args.end(), {"-libs", libs});
  args.push_back(app + ".cvn");
  return spawn(check, args);
}

// The operations of the saved result `<app>_adeq.cvn` of the directory
// that run at once on one operator, by the test tool schedule_overlaps:
// status 0 when there are none; 1 with one line per pair; 2 with the reason
// when the result cannot be read.
inline Tui_fixture::outcome schedule_overlaps(const std::string& dir, const std::string& app,
                                              const std::string& libs = "") {
  std::vector<std::string> args{tool("CORVANE_SCHEDULE_OVERLAPS", CORVANE_SCHEDULE_OVERLAPS)};
  if (!libs.empty()) args.insert(args.end(), {"-libs", libs});
  args.push_back(app + "_adeq.cvn");
  return spawn(dir, args);
}

}  // namespace Oracle
