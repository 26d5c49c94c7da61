// Runs GNU m4 on a generated file against the stub macro libraries of
// tests/gencode/m4 (every executive macro expands to its name and its
// number of arguments) or another library, and masks the date line of
// generated texts.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "application/basic.hpp"
#include "support/child_process.hpp"
#include "support/read_file.hpp"

extern char** environ;

namespace M4_check {

struct result {
  int status = -1;  // the exit status of m4, -1 when it could not run or was stopped
  std::string out;
  std::string err;
};

using Test_support::read_file;

// The stub macro libraries.
inline std::string stubs() { return std::string(CORVANE_SOURCE_DIR) + "/tests/gencode/m4"; }

// "m4 --fatal-warnings -I <library> -I <the file's directory> <file>" (the
// stubs by default), its output and errors read back.
inline result run(const std::string& file, const std::string& library = stubs()) {
  const std::string out = file + ".m4out", err = file + ".m4err";
  const std::string::size_type slash = file.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
  std::vector<std::string> args{"m4", "--fatal-warnings", "-I", library, "-I", dir, file};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  result r;
  pid_t pid;
  const Test_support::spawn_attributes attributes;
  bool stopped = false;
  if (posix_spawnp(&pid, "m4", &actions, attributes.get(), argv.data(), environ) == 0) {
    const std::optional<int> status = Test_support::wait_child(pid, Test_support::long_run);
    stopped = !status;
    r.status = Test_support::exit_status(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = read_file(out);
  r.err = read_file(err);
  if (stopped) r.err += "m4 did not end within " + std::to_string(Test_support::long_run.count()) + " s: stopped\n";
  ::unlink(out.c_str());
  ::unlink(err.c_str());
  return r;
}

// The text with every date line of the generator ("Corvane-7.0.8 <notice>,
// 2026-12-13 00:15:02") replaced by "<timestamp>".
inline std::string masked(std::string text) {
  const std::string head = Basic::product_name() + "-" + Basic::version_text() + " " + Basic::notice() + ", ";
  const std::size_t date = 19;  // yyyy-mm-dd hh:mm:ss
  for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1))
    text.replace(at, head.size() + date, "<timestamp>");
  return text;
}

}  // namespace M4_check
