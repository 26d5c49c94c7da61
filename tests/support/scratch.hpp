// Scratch directories of the tests. Each run of a test program has its own
// directory below CORVANE_TEST_TMP, run.<process id>, so that two runs in
// one build directory at the same time never meet; in it, one directory per
// test and name, empty when made and removed with everything in it when the
// test ends, whether it passed or not. The run's directory goes when the
// program ends, so that a run leaves nothing behind.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace Test_support {

namespace detail {

inline std::optional<std::filesystem::path>& run_made() {
  static std::optional<std::filesystem::path> cell;
  return cell;
}

inline std::vector<std::filesystem::path>& scratch_made() {
  static std::vector<std::filesystem::path> cell;
  return cell;
}

inline void remove_scratch() {
  for (const auto& dir : scratch_made()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  scratch_made().clear();
}

class scratch_remover : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { remove_scratch(); }
  void OnTestProgramEnd(const testing::UnitTest&) override {
    remove_scratch();
    if (run_made()) {
      std::error_code ec;
      std::filesystem::remove_all(*run_made(), ec);
      run_made().reset();
    }
  }
};

// Installed once per test program, before its tests run.
inline const bool scratch_remover_installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new scratch_remover);
  return true;
}();

}  // namespace detail

// The directory of this run of the test program, made at its first use.
// What is there already was left by a run that ended without removing it
// and had the same process id, so is no one's any more.
inline std::string run_dir() {
  auto& made = detail::run_made();
  if (!made) {
    const std::filesystem::path dir =
        std::filesystem::path(CORVANE_TEST_TMP) / ("run." + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    made = dir;
  }
  return made->string();
}

// A fresh, empty directory <run_dir()>/<name>.<suite>.<test> for the
// running test (<name> alone outside a test), removed when the test ends.
inline std::string scratch_dir(const std::string& name) {
  std::string dir = run_dir() + "/" + name;
  if (const auto* test = testing::UnitTest::GetInstance()->current_test_info())
    dir += std::string(".") + test->test_suite_name() + "." + test->name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  detail::scratch_made().push_back(dir);
  return dir;
}

}  // namespace Test_support
