// The example macro libraries of examples/m4 turn the files the program
// generates for every example into readable text: each file expands under
// GNU m4 without a warning and no macro of the executives is left in it.
// The pipeline, whose user code is complete, shows the code of every
// definition where it runs and no warning text; its expansions are
// compared with golden copies under golden/pipeline_expanded/ (P1.txt for
// P1.m4), the generator's date masked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gencode/m4_check.hpp"
#include "support/golden.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class Example_library : public Tui_fixture::Test {};

// The macros of the processor and architecture files.
const char* const executive_macros[] = {
    "processor_(", "semaphores_(", "alloc_(",     "alias_(",     "shared_(",       "semaphoresR_(", "allocR_(",
    "endshared_",  "Chrono_",      "thread_(",    "loadFrom_(",  "saveUpto_(",     "loadDnto_(",    "saveFrom_(",
    "endthread_",  "main_",        "spawn_thread_(", "wait_endthread_(", "trans_", "endtrans_",   "loop_",
    "endloop_",    "endmain_",     "endprocessor_", "Suc0_(",    "Suc1_(",         "SucR0_(",       "SucR1_(",
    "Pre0_(",      "Pre1_(",       "PreR1_(",     "if_(",        "endif_",         "send_(",        "recv_(",
    "write_(",     "read_(",       "wait_(",      "architecture_(", "connect_(",   "endarchitecture_"};

TEST_F(Example_library, GeneratedFilesExpandToReadableText) {
  Test_support::golden_files golden;
  const fs::path source = fs::path(CORVANE_SOURCE_DIR) / "examples";
  const std::string library = (source / "m4").string();
  const std::vector<fs::path> files = examples();
  ASSERT_GE(files.size(), 3u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    copy_example(file);
    const std::string name = file.filename().string(), stem = file.stem().string();
    const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-libs", (source / "libs").string(), "-genexec", name});
    ASSERT_EQ(r.status, 0) << r;
    std::vector<std::string> generated;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".m4") generated.push_back(e.path().filename().string());
    std::sort(generated.begin(), generated.end());
    EXPECT_GE(generated.size(), 2u);
    for (const std::string& m4 : generated) {
      SCOPED_TRACE(m4);
      const M4_check::result x = M4_check::run(path(m4), library);
      EXPECT_EQ(x.status, 0) << x.err;
      EXPECT_EQ(x.err, "");
      for (const char* macro : executive_macros) EXPECT_EQ(x.out.find(macro), std::string::npos) << macro;
      if (stem != "pipeline") continue;
      EXPECT_EQ(x.out.find("WARNING"), std::string::npos) << x.out;
      golden.check(std::string(CORVANE_SOURCE_DIR) + "/tests/tui/golden/pipeline_expanded/" +
                       fs::path(m4).stem().string() + ".txt",
                   M4_check::masked(x.out));
    }
  }
}

}  // namespace
