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
#include <map>
#include <regex>
#include <sstream>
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
    "Pre0_(",      "Pre1_(",       "PreR0_(",     "PreR1_(",     "if_(",        "endif_",         "send_(",        "recv_(",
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

// The semaphore calls of one block of expanded pseudo-code, in order: the
// buffer each call is about and whether it waits; and the uses of the
// buffers by the other lines.
struct block_event {
  bool semaphore;  // else a use of the buffer
  bool wait;
  std::string buffer;
  std::string line;
};

// The checks of an expanded processor: in every loop and transient block,
// the calls on the semaphores of each buffer come as frames, one or more
// waits, then one or more signals, the first call of the block a wait and
// the last a signal; a use that the text shows (a transfer, a system
// operation, user code that names the buffer) inside a frame is counted.
// A thread may also use a buffer outside a frame (the main thread reading a
// value that its communication thread only sends). Returns the faults, one
// per line, and adds the uses seen inside a frame to `checked`.
std::string check_semaphore_order(const std::string& text, int& checked) {
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  // Declared buffers ("int name;", "int name[8];", "shared int name[8];")
  // and semaphores ("semaphore name;", "shared semaphore name;").
  const std::regex buffer_decl(R"(^\s*(?:shared )?[A-Za-z_][A-Za-z0-9_]* ([A-Za-z_][A-Za-z0-9_]*)(?:\[\d+\])?;$)");
  const std::regex semaphore_decl(R"(^\s*(?:shared )?semaphore ([A-Za-z_][A-Za-z0-9_]*);$)");
  std::vector<std::string> buffers;
  std::vector<std::string> semaphores;
  for (const std::string& l : lines) {
    std::smatch m;
    if (std::regex_match(l, m, semaphore_decl))
      semaphores.push_back(m[1]);
    else if (std::regex_match(l, m, buffer_decl))
      buffers.push_back(m[1]);
  }
  // A semaphore belongs to the longest declared buffer whose name, an
  // underscore, a number, an underscore and empty or full make its name.
  std::map<std::string, std::string> owner;
  const std::regex suffix(R"(_\d+_(empty|full)$)");
  for (const std::string& s : semaphores) {
    std::smatch m;
    if (!std::regex_search(s, m, suffix)) continue;
    const std::string base = s.substr(0, static_cast<std::size_t>(m.position(0)));
    if (std::find(buffers.begin(), buffers.end(), base) != buffers.end()) owner[s] = base;
  }
  const std::regex call(R"(^\s*(wait|signal|wait_shared|signal_shared)\(([A-Za-z0-9_]+)\);$)");
  const std::regex word(R"([A-Za-z_][A-Za-z0-9_]*)");
  const std::regex opens(R"(^\s*(repeat \d+ times|loop|transient) \{$)");
  std::string faults;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!std::regex_match(lines[i], opens)) continue;
    // The block up to its closing brace.
    std::vector<block_event> events;
    int depth = 1;
    for (std::size_t j = i + 1; j < lines.size() && depth > 0; ++j) {
      const std::string& l = lines[j];
      if (!l.empty() && l.back() == '{') {
        ++depth;
        continue;
      }
      if (l.find_first_not_of(' ') != std::string::npos && l.substr(l.find_first_not_of(' ')) == "}") {
        --depth;
        continue;
      }
      std::smatch m;
      if (std::regex_match(l, m, call)) {
        const auto o = owner.find(m[2]);
        if (o != owner.end()) events.push_back({true, m[1].str().rfind("wait", 0) == 0, o->second, l});
        continue;
      }
      for (auto w = std::sregex_iterator(l.begin(), l.end(), word); w != std::sregex_iterator(); ++w)
        if (std::find(buffers.begin(), buffers.end(), w->str()) != buffers.end()) events.push_back({false, false, w->str(), l});
    }
    enum class state { free, waited, signalled };
    std::map<std::string, state> at;
    for (const block_event& e : events) {
      state& s = at[e.buffer];
      if (!e.semaphore) {
        if (s == state::waited) ++checked;
      } else if (e.wait) {
        s = state::waited;
      } else {
        if (s == state::free) faults += e.buffer + " signalled before it is waited on: " + e.line + "\n";
        s = state::signalled;
      }
    }
    for (const auto& [buffer, s] : at)
      if (s == state::waited) faults += buffer + " waited on and not signalled before the end of the block\n";
  }
  return faults;
}

// Expanded by the example library, every processor of every example waits
// on a buffer's semaphore before it uses the buffer and signals after: a
// library that swapped the two would have a real target wait at its first
// call on a buffer nobody had signalled.
TEST_F(Example_library, EveryBufferIsWaitedOnBeforeItIsUsedAndSignalledAfter) {
  const fs::path source = fs::path(CORVANE_SOURCE_DIR) / "examples";
  const std::string library = (source / "m4").string();
  int checked = 0;
  for (const fs::path& file : examples()) {
    SCOPED_TRACE(file.filename().string());
    copy_example(file);
    const Tui_fixture::outcome r =
        Tui_fixture::run(dir, {"-libs", (source / "libs").string(), "-genexec", file.filename().string()});
    ASSERT_EQ(r.status, 0) << r;
    for (const auto& e : fs::directory_iterator(dir)) {
      // The processor files: those that include the executive library.
      if (e.path().extension() != ".m4" ||
          Tui_fixture::read_file(e.path().string()).rfind("include(corvane.m4x)", 0) != 0)
        continue;
      SCOPED_TRACE(e.path().filename().string());
      const M4_check::result x = M4_check::run(e.path().string(), library);
      ASSERT_EQ(x.status, 0) << x.err;
      EXPECT_EQ(check_semaphore_order(x.out, checked), "") << x.out;
    }
  }
  EXPECT_GT(checked, 20);
}

// Every semaphore call the generated files may make has its meaning in the
// example library: Suc waits, Pre signals, R on a shared memory.
TEST_F(Example_library, EverySemaphoreCallOfTheInterfaceIsDefined) {
  const std::string library = (fs::path(CORVANE_SOURCE_DIR) / "examples" / "m4").string();
  const std::pair<const char*, const char*> calls[] = {
      {"Suc0_(s)", "wait(s);"},          {"Suc1_(s)", "wait(s);"},          {"SucR0_(s)", "wait_shared(s);"},
      {"SucR1_(s)", "wait_shared(s);"},  {"Pre0_(s)", "signal(s);"},        {"Pre1_(s)", "signal(s);"},
      {"PreR0_(s)", "signal_shared(s);"}, {"PreR1_(s)", "signal_shared(s);"},
  };
  std::string text = "include(corvane.m4x)dnl\n";
  std::string expected;
  for (const auto& [in, out] : calls) {
    text += std::string(in) + "\n";
    expected += std::string(out) + "\n";
  }
  Tui_fixture::write_file(path("calls.m4"), text);
  const M4_check::result x = M4_check::run(path("calls.m4"), library);
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_EQ(x.out, expected);
}

}  // namespace
