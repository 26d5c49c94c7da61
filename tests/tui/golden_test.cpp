// The files that corvane-tui -genexec writes for the example pipeline.cvn
// (with its user code pipeline.cvc), compared with golden copies under
// golden/<case>/: the saved result, the application macro files and the
// macro-executives, the generator's date line masked. The directory of a
// case holds exactly the files the run must write.
//
// To regenerate the golden files after a deliberate change, run the test
// with CORVANE_UPDATE_GOLDEN=1 in the environment, e.g.
//   CORVANE_UPDATE_GOLDEN=1 build-asan/tests/tui/test_tui --gtest_filter='Golden.*'
// (it fails, saying so), then review the differences (git diff
// tests/tui/golden) before committing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gencode/m4_check.hpp"
#include "support/golden.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;

using Texts = std::vector<std::pair<std::string, std::string>>;

class Golden : public Tui_fixture::Test {
 protected:
  // The files of the directory, sorted by name, texts masked, but those
  // named.
  static Texts files_of(const std::string& directory, const std::vector<std::string>& except) {
    Texts out;
    for (const auto& e : fs::directory_iterator(directory)) {
      const std::string name = e.path().filename().string();
      if (std::find(except.begin(), except.end(), name) != except.end()) continue;
      out.emplace_back(name, M4_check::masked(Tui_fixture::read_file(e.path().string())));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Golden, PipelineGeneratedThroughTheProgram) {
  Test_support::golden_files golden;
  const std::string examples = std::string(CORVANE_SOURCE_DIR) + "/examples";
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"pipeline", {"-genexec", "pipeline.cvn"}},
      {"pipeline_chrono_operations", {"-genexec", "-chrono", "-operations", "pipeline.cvn"}},
  };
  for (const auto& [name, args] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    put("pipeline.cvn", Tui_fixture::read_file(examples + "/pipeline.cvn"));
    put("pipeline.cvc", Tui_fixture::read_file(examples + "/pipeline.cvc"));
    const Tui_fixture::outcome r = Tui_fixture::run(dir, args);
    ASSERT_EQ(r, (Tui_fixture::outcome{"", "Computing adequation\n", 0}));

    const Texts written = files_of(dir, {"pipeline.cvn", "pipeline.cvc"});
    const std::string golden_dir = std::string(CORVANE_SOURCE_DIR) + "/tests/tui/golden/" + name;
    if (golden.update()) {
      // The directory holds exactly the files the run writes.
      fs::remove_all(golden_dir);
      for (const auto& [file, text] : written) golden.check(golden_dir + "/" + file, text);
      continue;
    }
    const Texts expected = files_of(golden_dir, {});
    std::vector<std::string> written_names, expected_names;
    for (const auto& f : written) written_names.push_back(f.first);
    for (const auto& f : expected) expected_names.push_back(f.first);
    EXPECT_EQ(written_names, expected_names);
    for (const auto& [file, text] : written) {
      SCOPED_TRACE(file);
      const auto g = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == file; });
      if (g != expected.end()) {
        EXPECT_EQ(text, g->second);
      }
    }
  }
}

}  // namespace
