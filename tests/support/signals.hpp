// What the tests of the programs' ends by a signal share: whether a process
// handles a signal itself, and a scope in which the programs started dump no
// core (a test that ends one by SIGQUIT would leave one).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <fstream>
#include <string>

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

}  // namespace Test_support
