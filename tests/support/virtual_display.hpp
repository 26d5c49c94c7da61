// A private X display for the programs that open Tk without a screen: the
// GUI test programs and the GUI benchmarks.
//
// The display is an Xvfb server that picks a free display number itself
// (-displayfd), so programs running in parallel never meet; it is stopped
// with the object and killed with the program if the program dies first.
// CORVANE_TEST_DISPLAY names an existing display to use instead (to watch
// the windows).
//
//     Test_support::virtual_display display("test_gui");
//     if (display.name().empty()) ... no display ...
//     Tcltk::open("corvane");   // on $DISPLAY, which now names it
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "child_process.hpp"

namespace Test_support {

class virtual_display {
 public:
  // Uses CORVANE_TEST_DISPLAY, or starts Xvfb; sets DISPLAY to the display.
  // When no display can be had, `name` is empty and the reason is written on
  // standard error after the program's name.
  explicit virtual_display(const std::string& program) {
    if (const char* d = std::getenv("CORVANE_TEST_DISPLAY"); d != nullptr && *d != '\0')
      name_ = d;
    else
      name_ = start_xvfb(program);
    if (!name_.empty()) setenv("DISPLAY", name_.c_str(), 1);
  }
  virtual_display(const virtual_display&) = delete;
  virtual_display& operator=(const virtual_display&) = delete;
  ~virtual_display() { stop(); }

  // ":N", or empty when there is no display.
  const std::string& name() const { return name_; }

  // The processor time the server we started has used so far, in seconds
  // (0 for a display we did not start).
  double server_cpu_seconds() const {
    if (pid_ <= 0) return 0.0;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0.0;
    // The fields after the command name, which is between parentheses:
    // utime and stime are the 12th and 13th of them.
    const auto name_end = line.rfind(')');
    if (name_end == std::string::npos) return 0.0;
    std::istringstream fields(line.substr(name_end + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    long long utime = 0, stime = 0;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // Stops the server we started (nothing otherwise).
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // A server that does not end on SIGTERM is killed.
    wait_child(pid_, std::chrono::seconds(20));
    pid_ = -1;
  }

 private:
  std::string start_xvfb(const std::string& program) {
    int fds[2];
    if (pipe(fds) != 0) {
      std::perror((program + ": pipe").c_str());
      return "";
    }
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror((program + ": fork").c_str());
      close(fds[0]);
      close(fds[1]);
      return "";
    }
    if (pid == 0) {
      // The server must not outlive us, even when the program crashes.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      default_signals_in_child();
      close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    pid_ = pid;
    // The server writes its display number and a line feed once it listens.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) <= 0 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      std::fprintf(stderr, "%s: Xvfb did not start (is the package xvfb installed?)\n", program.c_str());
      stop();
      return "";
    }
    return ":" + number;
  }

  std::string name_;
  pid_t pid_ = -1;
};

}  // namespace Test_support
