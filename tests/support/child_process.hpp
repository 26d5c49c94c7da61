// What the tests share for the programs they start: the signals those
// start with, and a wait that ends.
//
// A child inherits the signals that its parent ignores and the signals it
// blocks. A test program started in the background by a shell (SIGINT and
// SIGQUIT ignored), under nohup (SIGHUP ignored) or by a runner that blocks
// signals would hand that on, and a program that leaves ignored signals
// ignored, as it should, would then not be the one the test means to check.
// So every child starts with the four signals that end a program at their
// default action and no signal blocked:
//
//     Test_support::spawn_attributes attributes;
//     posix_spawn(&pid, path, &actions, attributes.get(), argv, environ);
//     const auto status = Test_support::wait_child(pid, std::chrono::seconds(60));
//     if (!status) ... killed after 60 s ...
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace Test_support {

// How long a program started by a test may run when the test sets no
// shorter deadline: far more than any run of the tests needs, even on a
// loaded machine, so that only a run that would never end is stopped.
inline constexpr std::chrono::seconds long_run{600};

// The signals that end a program, which it may handle.
inline constexpr std::array<int, 4> ending_signals{SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// The attributes of a posix_spawn whose child starts with the ending
// signals at their default action and with an empty signal mask.
class spawn_attributes {
 public:
  spawn_attributes() {
    ::posix_spawnattr_init(&attributes_);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : ending_signals) sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  spawn_attributes(const spawn_attributes&) = delete;
  spawn_attributes& operator=(const spawn_attributes&) = delete;
  ~spawn_attributes() { ::posix_spawnattr_destroy(&attributes_); }

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
};

// For the scope, this process ignores and blocks the ending signals, as a
// test program started in the background, under nohup or by a runner that
// blocks them has them; their actions and the signal mask are put back
// afterwards. A test of the signals of a program started in the scope
// shows that the program does not depend on how the test program was
// started.
class ending_signals_ignored {
 public:
  ending_signals_ignored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
      ::sigaction(ending_signals[i], &ignore, &old_[i]);
      sigaddset(&blocked, ending_signals[i]);
    }
    ::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask_);
  }
  ending_signals_ignored(const ending_signals_ignored&) = delete;
  ending_signals_ignored& operator=(const ending_signals_ignored&) = delete;
  ~ending_signals_ignored() {
    for (std::size_t i = 0; i < ending_signals.size(); ++i) ::sigaction(ending_signals[i], &old_[i], nullptr);
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }

 private:
  std::array<struct sigaction, ending_signals.size()> old_{};
  sigset_t old_mask_{};
};

// Runs `body` as the test program was started, then again with the ending
// signals ignored and blocked (`ending_signals_ignored`); `body` is given
// the name of the start, for the test's messages.
inline void as_started_and_ignoring_signals(const std::function<void(const std::string&)>& body) {
  body("the test program as started");
  const ending_signals_ignored ignored;
  body("the test program ignoring the signals");
}

// The start of `spawn_attributes` in a child made by fork, before it runs
// anything else.
inline void default_signals_in_child() {
  for (const int sig : ending_signals) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Waits for the child, looking every few milliseconds, for `limit` at most:
// its wait status (as waitpid gives it). A child still running then is
// killed and reaped, and the answer is none; so is it when the child cannot
// be waited for.
inline std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  // Killed, it ends at once: the reap does not wait on the program.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::nullopt;
}

// A wait status as a shell reports it: the exit status, or 128 + the
// signal that ended the child.
inline int shell_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The exit status of a wait status, or -1 when the child did not exit.
inline int exit_status(const std::optional<int>& status) {
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// The exit status of a child made by `in_child` whose body threw.
inline constexpr int body_threw = 121;

// Runs `body` in a child process made by fork, its signals as
// `default_signals_in_child` leaves them; the body's result is the child's
// exit status. Gives the child's wait status, or none when it had not ended
// within `limit` (it is then killed).
inline std::optional<int> in_child(const std::function<int()>& body, std::chrono::milliseconds limit = long_run) {
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    default_signals_in_child();
    int status = body_threw;
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status);
  }
  return wait_child(pid, limit);
}

}  // namespace Test_support
