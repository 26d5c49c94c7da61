// A program of this build run as a separate process by a benchmark, as a
// user runs it: its wall-clock time, processor time and peak resident
// memory, in a temporary directory of its own.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace Program_run {

// A temporary directory, removed with what it holds.
class scratch {
 public:
  scratch() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/corvane_bench.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = pattern;
  }
  ~scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct child_run {
  int status = -1;
  double wall = 0.0, cpu = 0.0;
  double peak_mb = 0.0;
};

// Runs the program with the arguments in the directory, its standard output
// and error to the files stdout and stderr there.
//
// The peak resident memory of the program is read from GNU time, which runs
// it, when /usr/bin/time is there. The rusage of a spawned child alone is
// not its own: posix_spawn starts the child in the benchmark's memory, and
// the kernel counts that memory's high-water mark (the benchmark's, often
// higher after a large run) as the child's when it starts the program.
inline child_run run(const std::string& program, const std::string& dir, const std::vector<std::string>& args) {
  const std::string time_program = "/usr/bin/time";
  const bool timed = std::filesystem::exists(time_program);
  const std::string maxrss_file = dir + "/maxrss";
  std::vector<std::string> argv_s;
  if (timed) argv_s = {time_program, "-f", "%M", "-o", maxrss_file};
  argv_s.push_back(program);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv_s[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  child_run r;
  if (spawned != 0) return r;
  int wstatus = 0;
  rusage usage{};
  while (::wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  long kib = usage.ru_maxrss;  // kilobytes on Linux
  if (timed) {
    std::ifstream in(maxrss_file);
    if (!(in >> kib)) r.status = -1;  // the program did not end normally
  }
  r.peak_mb = static_cast<double>(kib) / 1024.0;
  return r;
}

}  // namespace Program_run
