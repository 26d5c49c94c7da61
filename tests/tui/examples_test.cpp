// Every example application through the program with generation: it runs,
// its saved result is saved again to the same text, and every generated
// macro-executive expands under GNU m4 with the stub macro library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gencode/m4_check.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class Examples : public Tui_fixture::Test {};

TEST_F(Examples, EveryExampleRunsWithGeneration) {
  const std::vector<fs::path> files = examples();
  ASSERT_GE(files.size(), 3u);
  const std::string libs = (fs::path(CORVANE_SOURCE_DIR) / "examples" / "libs").string();
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    copy_example(file);
    const std::string name = file.filename().string(), stem = file.stem().string();

    const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-libs", libs, "-genexec", "-time", name});
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_NE(r.err.find("Code Generation took "), std::string::npos) << r;

    // The saved result read back and saved again: the same text.
    const std::string saved = Tui_fixture::read_file(path(stem + "_adeq.cvn"));
    ASSERT_EQ(Tui_fixture::run(dir, {"-libs", libs, stem + "_adeq.cvn"}).status, 0);
    EXPECT_EQ(Tui_fixture::read_file(path(stem + "_adeq_adeq.cvn")), saved);

    int expanded = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() != ".m4") continue;
      SCOPED_TRACE(e.path().filename().string());
      const M4_check::result m = M4_check::run(e.path().string());
      EXPECT_EQ(m.status, 0) << m.err;
      EXPECT_EQ(m.err, "");
      ++expanded;
    }
    EXPECT_GE(expanded, 2);  // a processor file and the architecture file at least
  }
}

}  // namespace
