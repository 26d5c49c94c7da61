// Scratch directories of the tests, below CORVANE_TEST_TMP: one per test
// and name, empty when made, and removed with everything in it when the
// test ends, whether it passed or not, so that a run leaves nothing behind.
// The name holds the test's own name too, since the tests of one program
// run in parallel processes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace Test_support {

namespace detail {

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
  void OnTestProgramEnd(const testing::UnitTest&) override { remove_scratch(); }
};

// Installed once per test program, before its tests run.
inline const bool scratch_remover_installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new scratch_remover);
  return true;
}();

}  // namespace detail

// A fresh, empty directory <CORVANE_TEST_TMP>/<name>.<suite>.<test> for the
// running test (<name> alone outside a test), removed when the test ends.
inline std::string scratch_dir(const std::string& name) {
  std::string dir = std::string(CORVANE_TEST_TMP) + "/" + name;
  if (const auto* test = testing::UnitTest::GetInstance()->current_test_info())
    dir += std::string(".") + test->test_suite_name() + "." + test->name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  detail::scratch_made().push_back(dir);
  return dir;
}

}  // namespace Test_support
