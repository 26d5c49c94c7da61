// Golden files: the exact texts a run must give, reviewed by eye once.
// With CORVANE_UPDATE_GOLDEN set in the environment a test writes them from
// its run instead of comparing, and then fails with "golden files
// rewritten: review the diff", so that an update never passes for a check.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Test_support {

class golden_files {
 public:
  golden_files() : update_(std::getenv("CORVANE_UPDATE_GOLDEN") != nullptr) {}
  golden_files(const golden_files&) = delete;
  golden_files& operator=(const golden_files&) = delete;
  ~golden_files() {
    if (rewritten_) ADD_FAILURE() << "golden files rewritten: review the diff";
  }

  // Whether this run rewrites the golden files.
  bool update() const { return update_; }

  // Compares the text with the golden file, or, when updating, writes it
  // there (its directory made when missing).
  void check(const std::string& path, const std::string& text) {
    if (update_) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
      rewritten_ = true;
      return;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << "golden file " << path;
  }

 private:
  bool update_;
  bool rewritten_ = false;
};

}  // namespace Test_support
