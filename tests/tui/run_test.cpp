// Batch runs of whole applications: the saved result, a result read from
// the input and saved again, the timings, the end by a signal.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/signals.hpp"
#include "tui_fixture.hpp"

namespace {

using Tui_fixture::outcome;

class Batch_run : public Tui_fixture::Test {};

// The one-processor application, scheduled and saved with its schedule and
// result (reviewed once by eye: every operation on P1, each after its
// predecessors, the constant copied onto P1).
TEST_F(Batch_run, OneProcessorApplicationScheduledAndSaved) {
  put("single.cvn", Tui_fixture::single());
  const outcome r = Tui_fixture::run(dir, {"single.cvn"});
  EXPECT_EQ(r, (outcome{"", "Computing adequation\n", 0}));
  EXPECT_EQ(Tui_fixture::read_file(path("single_adeq.cvn")), Tui_fixture::data("single_adeq.cvn.golden"));
}

// An input that holds a result: no adequation, no message, no timing and no
// dump; the output holds the application and the result read, the very text
// of the input when the input was saved by the program.
TEST_F(Batch_run, StoredResultIsKept) {
  for (const char* name : {"single.cvn", "vision.cvn"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    put("app.cvn", Tui_fixture::data(name));
    ASSERT_EQ(Tui_fixture::run(dir, {"app.cvn"}).status, 0);
    const std::string saved = Tui_fixture::read_file(path("app_adeq.cvn"));
    ASSERT_NE(saved.find("\n#Schedules:\n"), std::string::npos);
    ASSERT_NE(saved.find("\n# Adequation result\n"), std::string::npos);

    EXPECT_EQ(Tui_fixture::run(dir, {"-time", "-bing", "app_adeq.cvn"}), (outcome{"", "", 0}));
    EXPECT_FALSE(exists("app_adeq.bing"));
    EXPECT_EQ(Tui_fixture::read_file(path("app_adeq_adeq.cvn")), saved);
  }
}

// Conditions, repetitions, a memory and a constant on one processor: the
// schedule keeps each alternative in its own context.
TEST_F(Batch_run, ConditionedAndRepeatedApplication) {
  put("vision.cvn", Tui_fixture::data("vision.cvn"));
  EXPECT_EQ(Tui_fixture::run(dir, {"vision.cvn"}), (outcome{"", "Computing adequation\n", 0}));
  const std::string saved = Tui_fixture::read_file(path("vision_adeq.cvn"));
  const std::size_t schedules = saved.find("\n#Schedules:\n");
  ASSERT_NE(schedules, std::string::npos);
  const std::string schedule = saved.substr(schedules, saved.find("\n# Adequation result\n") - schedules);
  EXPECT_EQ(schedule,
            "\n#Schedules:\n"
            "#operator host:\n"
            "# //vision/k_host: const (true);\n"
            "# //vision/m: 0 .. 1 (true);\n"
            "# //vision/c: 1 .. 4 (true);\n"
            "# //vision/f/CondI0: 4 .. 4 (true);\n"
            "# //vision/f/Explode1: 4 .. 4 (//vision/m.mode = 1);\n"
            "# //vision/f/Explode0: 4 .. 4 (//vision/m.mode = 0);\n"
            "# //vision/f/b__0: 4 .. 6 (//vision/m.mode = 0);\n"
            "# //vision/f/s__0: 4 .. 7 (//vision/m.mode = 1);\n"
            "# //vision/f/b__1: 6 .. 8 (//vision/m.mode = 0);\n"
            "# //vision/f/s__1: 7 .. 10 (//vision/m.mode = 1);\n"
            "# //vision/f/b__2: 8 .. 10 (//vision/m.mode = 0);\n"
            "# //vision/f/b__3: 10 .. 12 (//vision/m.mode = 0);\n"
            "# //vision/f/s__2: 10 .. 13 (//vision/m.mode = 1);\n"
            "# //vision/f/Implode0: 12 .. 12 (//vision/m.mode = 0);\n"
            "# //vision/f/s__3: 13 .. 16 (//vision/m.mode = 1);\n"
            "# //vision/f/Implode1: 16 .. 16 (//vision/m.mode = 1);\n"
            "# //vision/f/CondO0: 16 .. 16 (true);\n"
            "# //vision/b: 16 .. 18 (true);\n"
            "# //vision/l: 18 .. 19 (true);\n"
            "# //vision/d: 19 .. 21 (true);\n"
            "#media M:\n");
}

// -time without -genexec: exactly two timing lines, after the progress line.
TEST_F(Batch_run, TimingsAfterTheHeuristic) {
  put("app.cvn", Tui_fixture::single());
  const outcome r = Tui_fixture::run(dir, {"-time", "app.cvn"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Tui_fixture::mask_durations(r.err),
            "Computing adequation\nTransformation took <t>\nAdequation took <t>\n");
}

// -bing on an input without extension writes <input>.bing beside it and
// leaves the input as it was.
TEST_F(Batch_run, DumpOfAnInputWithoutExtension) {
  put("dir/model", Tui_fixture::single());
  EXPECT_EQ(Tui_fixture::run(dir, {"-bing", "dir/model"}).status, 0);
  EXPECT_EQ(Tui_fixture::read_file(path("dir/model")), Tui_fixture::single());
  EXPECT_TRUE(exists("dir/model.bing"));
  EXPECT_TRUE(exists("dir/model_adeq.cvn"));
}

// A dump or an output that cannot be written is a failure of the run; what
// was written before stays.
TEST_F(Batch_run, UnwritableFiles) {
  put("app.cvn", Tui_fixture::single());
  // A directory where the dump should go.
  std::filesystem::create_directories(path("app.bing"));
  outcome r = Tui_fixture::run(dir, {"-bing", "app.cvn"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("Fatal error: exception Sys_error(\"app.bing", 0), 0u) << r;
  EXPECT_FALSE(exists("app_adeq.cvn"));
  // A directory where the output should go: the dump is written first.
  std::filesystem::remove_all(path("app.bing"));
  std::filesystem::create_directories(path("app_adeq.cvn"));
  r = Tui_fixture::run(dir, {"-bing", "app.cvn"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("Computing adequation\nFatal error: exception Sys_error(\"app_adeq.cvn", 0), 0u) << r;
  EXPECT_TRUE(exists("app.bing"));
}

// The two multi-period examples: unrolled, pre-assigned and scheduled over
// their hyper-period; the saved result holds the copies and the period
// waits, never the temporary groups, and reads back to the same text.
TEST_F(Batch_run, MultiPeriodExamples) {
  const std::string examples = std::string(CORVANE_SOURCE_DIR) + "/examples";
  for (const char* name : {"multiperiod", "multirate"}) {
    SCOPED_TRACE(name);
    put(std::string(name) + ".cvn", Tui_fixture::read_file(examples + "/" + name + ".cvn"));
    const outcome r = Tui_fixture::run(dir, {"-libs", examples + "/libs", std::string(name) + ".cvn"});
    EXPECT_EQ(r, (outcome{"", "Computing adequation\n", 0}));
    const std::string saved = Tui_fixture::read_file(path(std::string(name) + "_adeq.cvn"));
    EXPECT_NE(saved.find("Wait_period_"), std::string::npos);
    EXPECT_EQ(saved.find("tmp_og"), std::string::npos);
    EXPECT_EQ(Tui_fixture::run(dir, {"-libs", examples + "/libs", std::string(name) + "_adeq.cvn"}),
              (outcome{"", "", 0}));
    EXPECT_EQ(Tui_fixture::read_file(path(std::string(name) + "_adeq_adeq.cvn")), saved);
  }
}

// The process's state letter ('R', 'S', ...), from /proc.
char state_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

// A save interrupted by SIGINT, SIGTERM, SIGHUP or SIGQUIT removes its
// temporary file: the program handles the four signals from its start, and
// still ends as the signal does. It is held where the signal comes by its
// standard error, a pipe filled beforehand, on which its first message
// waits. (It may dump no core: SIGQUIT would leave one.) The program starts
// with the signals at their default action even when the test program
// ignores and blocks them (as when started in the background or under
// nohup).
TEST_F(Batch_run, InterruptSignalsAreHandledAndEndTheProgramAsUsual) {
  put("single.cvn", Tui_fixture::single());
  const Test_support::no_core_dumps no_core;
  const std::vector<int> signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  Test_support::as_started_and_ignoring_signals([&](const std::string& start) {
    SCOPED_TRACE(start);
    for (const int sig : signals) {
      SCOPED_TRACE(sig);
      int fds[2];
      ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
      while (::write(fds[1], "x", 1) == 1) {
      }
      ::fcntl(fds[1], F_SETFL, 0);  // full: the program's writes wait
      std::string program = Tui_fixture::program(), input = "single.cvn";
      char* argv[] = {program.data(), input.data(), nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
      posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
      const Test_support::spawn_attributes attributes;
      pid_t pid = 0;
      const int spawned = posix_spawn(&pid, argv[0], &actions, attributes.get(), argv, environ);
      posix_spawn_file_actions_destroy(&actions);
      ::close(fds[1]);
      ASSERT_EQ(spawned, 0);
      // Waiting on the pipe, its handlers in place.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      const auto waiting = [pid] { return Test_support::catches(pid, SIGINT) && state_of(pid) == 'S'; };
      while (!waiting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (const int handled : signals) EXPECT_TRUE(Test_support::catches(pid, handled)) << handled;
      ASSERT_EQ(::kill(pid, sig), 0);
      const std::optional<int> status = Test_support::wait_child(pid, std::chrono::seconds(120));
      ::close(fds[0]);
      ASSERT_TRUE(status) << "the program did not end within 120 s after the signal: stopped";
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << *status;
      EXPECT_FALSE(exists("single_adeq.cvn"));
    }
  });
}

}  // namespace
