// What the tests of the programs' ends by a signal share: whether a process
// handles a signal itself, a scope in which the programs started dump no
// core (a test that ends one by SIGQUIT would leave one), and a helper
// program that sends the signal while it writes a file.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace Test_support {

// Whether the process has a handler of its own for the signal (its
// "SigCgt" mask in /proc).
inline bool catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// No core file for the processes started in the scope; the old limit is
// put back afterwards.
class no_core_dumps {
 public:
  no_core_dumps() {
    ::getrlimit(RLIMIT_CORE, &old_);
    const rlimit none{0, old_.rlim_max};
    ::setrlimit(RLIMIT_CORE, &none);
  }
  no_core_dumps(const no_core_dumps&) = delete;
  no_core_dumps& operator=(const no_core_dumps&) = delete;
  ~no_core_dumps() { ::setrlimit(RLIMIT_CORE, &old_); }

 private:
  rlimit old_{};
};

// A stand-in for a helper program that writes a file as it runs
// (Ghostscript, dot), made at `path`. Run, it writes its process id into
// "<path>.pid", sends its parent the signal whose number the environment
// variable CORVANE_TEST_SIGNAL gives, then goes on writing into the file
// of its argument "-sOutputFile=<file>", as a long run would, until the
// object goes, or its own file does with the test's scratch directory (a
// minute or so at the most).
class signalling_helper {
 public:
  explicit signalling_helper(std::string path) : path_(std::move(path)) {
    std::ofstream(path_) << "#!/bin/sh\n"
                            "for a in \"$@\"; do case \"$a\" in -sOutputFile=*) out=\"${a#-sOutputFile=}\";; esac; done\n"
                            "echo $$ > \"$0.pid\"\n"
                            "kill -$CORVANE_TEST_SIGNAL $PPID\n"
                            "i=0\n"
                            "while [ -e \"$0\" ] && [ ! -e \"$0.stop\" ] && [ $i -lt 6000 ]; do\n"
                            "  printf x >> \"$out\"; sleep 0.01; i=$((i + 1))\n"
                            "done\n";
    ::chmod(path_.c_str(), 0755);
  }
  signalling_helper(const signalling_helper&) = delete;
  signalling_helper& operator=(const signalling_helper&) = delete;
  // A helper left running ends.
  ~signalling_helper() { std::ofstream(path_ + ".stop") << ""; }

  const std::string& path() const { return path_; }
  // Forgets the last run, before the next.
  void forget_run() const { std::filesystem::remove(path_ + ".pid"); }
  // Whether the helper ran and is no more, not even a zombie: the program
  // that it signalled ended it and waited for it.
  bool ran_and_ended() const {
    std::ifstream in(path_ + ".pid");
    long pid = 0;
    if (!(in >> pid) || pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  }

 private:
  std::string path_;
};

}  // namespace Test_support
