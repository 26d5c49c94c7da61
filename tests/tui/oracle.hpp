// The executing oracle of the tests: the generated macro-executives of a
// directory, expanded by the oracle's macro library (oracle/oracle.m4x) into
// one C program over its run-time (oracle/oracle.h), compiled with the
// system's C compiler and run for a few iterations. The program checks that
// every operation reads what its producer wrote for its iteration, that
// every receive takes the transfer sent for its buffer and that nothing
// deadlocks (see oracle.h).
//
// Also: the sequence checker of the generator on the same application, run
// by the test tool sequence_check in a directory of its own.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tui_fixture.hpp"

namespace Oracle {

inline std::string source(const std::string& name) { return std::string(CORVANE_SOURCE_DIR) + "/tests/tui/oracle/" + name; }

// Runs the argument vector (searched in PATH) in the directory, standard
// output and error into one text.
inline Tui_fixture::outcome spawn(const std::string& dir, std::vector<std::string> args) {
  const std::string out = dir + "/.spawned";
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  Tui_fixture::outcome r;
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = Tui_fixture::read_file(out);
  std::remove(out.c_str());
  return r;
}

// The `_sig_' lines of the leaf definitions of an application text, whose
// macros the processor files call: (macro name, kind, parameters, data
// inputs). `library' names the definitions of a library file ("signal"
// gives signal_scale).
inline std::string signatures(const std::string& text, const std::string& library = "") {
  static const std::map<std::string, std::string> kinds{
      {"sensor", "s"}, {"actuator", "a"}, {"algorithm", "f"}, {"constant", "k"}, {"memory", "m"}};
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string def, kind, name;
    if (!(words >> def >> kind >> name) || def != "def" || !kinds.count(kind)) continue;
    int params = 0, inputs = 0;
    if (const std::size_t lt = line.find('<'); lt != std::string::npos && line.find('>') != std::string::npos) {
      params = 1;
      for (std::size_t i = lt; i < line.find('>'); ++i) params += line[i] == ';';
    }
    bool leaf = true;
    while (std::getline(in, line) && !line.empty()) {
      if (line.rfind(" ?", 0) == 0) ++inputs;
      if (line.rfind("references:", 0) == 0) leaf = false;
    }
    if (leaf)
      out += "_sig_(`" + (library.empty() ? "" : library + "_") + name + "', `" + kinds.at(kind) + "', " +
             std::to_string(params) + ", " + std::to_string(inputs) + ")\n";
  }
  return out;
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

// The oracle on the processor files of the directory, with the signatures
// of the application's definitions: status 0 and the run's summary when
// every check holds; otherwise the status of the failing step (m4, the C
// compiler, the program) and what it said. A wait longer than wait_seconds
// is a deadlock. The library replaces any
// corvane.m4x of the directory. A run that passes is followed by
// jittered_runs runs of at least 10 iterations whose threads pause at
// random after their semaphore calls.
inline Tui_fixture::outcome run(const std::string& dir, const std::string& sigs, int iterations = 3,
                                int wait_seconds = 20, int jittered_runs = 2) {
  Tui_fixture::write_file(dir + "/corvane.m4x", Tui_fixture::read_file(source("oracle.m4x")));
  Tui_fixture::write_file(dir + "/oracle_sigs.m4", sigs);
  std::vector<std::string> m4{"m4", source("oracle_head.m4"), "corvane.m4x", "oracle_sigs.m4"};
  for (const std::string& f : processor_files(dir)) m4.push_back(f);
  m4.push_back(source("oracle_tail.m4"));
  Tui_fixture::outcome r = spawn(dir, m4);
  if (r.status != 0) return {"", "m4: " + r.out, r.status};
  Tui_fixture::write_file(dir + "/oracle.c", r.out);
  r = spawn(dir, {"cc", "-std=gnu11", "-O0", "-pthread", "-w", "-I" + source(""), "-o", "oracle", "oracle.c"});
  if (r.status != 0) return {"", "cc: " + r.out, r.status};
  r = spawn(dir, {"./oracle", std::to_string(iterations), std::to_string(wait_seconds)});
  if (r.status != 0) return {"", r.out, r.status};
  // Then longer runs whose threads pause at random: a race between the
  // threads shows there, where a plain run mostly passes.
  for (int k = 1; k <= jittered_runs; ++k) {
    const Tui_fixture::outcome j =
        spawn(dir, {"./oracle", std::to_string(std::max(iterations, 10)), std::to_string(wait_seconds), std::to_string(k)});
    if (j.status != 0) return {"", "with pauses (" + std::to_string(k) + "): " + j.out, j.status};
  }
  return r;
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
  std::vector<std::string> args{CORVANE_SEQUENCE_CHECK};
  if (!libs.empty()) args.insert(args.end(), {"-libs", libs});
  args.push_back(app + ".cvn");
  return spawn(check, args);
}

}  // namespace Oracle
