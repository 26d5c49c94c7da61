// Scope guards of the tests: whatever a check does, even a fatal one that
// leaves the test early, the state shared with later tests is put back.
#pragma once

#include <sys/resource.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace Test_support {

// Runs a function when the scope ends.
template <class F>
class scope_exit {
 public:
  explicit scope_exit(F f) : f_(std::move(f)) {}
  scope_exit(const scope_exit&) = delete;
  scope_exit& operator=(const scope_exit&) = delete;
  ~scope_exit() { f_(); }

 private:
  F f_;
};

// Gives a variable (a cell of the program, a hook) a value for the scope
// and puts the old value back.
template <class T>
class value_guard {
 public:
  value_guard(T& cell, T value) : cell_(cell), old_(std::move(cell)) { cell_ = std::move(value); }
  value_guard(const value_guard&) = delete;
  value_guard& operator=(const value_guard&) = delete;
  ~value_guard() { cell_ = std::move(old_); }

 private:
  T& cell_;
  T old_;
};

// Sets an environment variable for the scope, or unsets it (no value), and
// puts the old state back.
class env_guard {
 public:
  env_guard(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  env_guard(const env_guard&) = delete;
  env_guard& operator=(const env_guard&) = delete;
  ~env_guard() { set(old_); }

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Sets one category of the process's locale for the scope, to the first of
// the names that the system has, and puts the old one back. `name()` is the
// locale set, "" when the system has none of them (nothing changed then).
class locale_guard {
 public:
  locale_guard(int category, std::initializer_list<const char*> names) : category_(category) {
    const char* old = std::setlocale(category, nullptr);
    old_ = old != nullptr ? old : "C";
    for (const char* n : names) {
      if (std::setlocale(category, n) != nullptr) {
        name_ = n;
        break;
      }
    }
  }
  locale_guard(const locale_guard&) = delete;
  locale_guard& operator=(const locale_guard&) = delete;
  ~locale_guard() { std::setlocale(category_, old_.c_str()); }
  const std::string& name() const { return name_; }

 private:
  int category_;
  std::string old_;
  std::string name_;
};

// Limits the size of the files the process writes for the scope (the
// limit binds the superuser too): a write past it fails with EFBIG instead
// of raising SIGXFSZ, which is ignored meanwhile.
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;
  ~file_size_limit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// The locales with a decimal comma that the test setup installs
// (scripts/install-deps), the first one present being used.
inline constexpr std::initializer_list<const char*> comma_locales = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"};

}  // namespace Test_support
