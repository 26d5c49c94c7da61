// Code generated from saved results that no run of this test made: the
// saved results among the golden files, whose code is golden too, and
// results saved by an earlier version of the programs (data/earlier/),
// which open and generate right, or are refused with the reason when their
// schedule is one that no executive keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "oracle.hpp"
#include "reload.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;

const std::string source = CORVANE_SOURCE_DIR;

// The saved result `data` (a file below tests/tui/data), copied to
// dir/<app>_adeq.cvn, generated from again and its code run by the oracle:
// `iterations` iterations, then `jittered` runs with pauses of as many
// (at least 10).
Tui_fixture::outcome saved_result_runs(const std::string& dir, const std::string& data, const std::string& app,
                                       const std::string& libs = "", int iterations = 3, int jittered = 2) {
  fs::create_directories(dir);
  fs::copy_file(source + "/tests/tui/data/" + data, dir + "/" + app + "_adeq.cvn");
  const Tui_fixture::outcome r = Reload::regenerate(dir, app, {}, libs);
  if (r.status != 0) return r;
  fs::copy_file(dir + "/" + app + "_adeq.cvn", Reload::directory(dir) + "/" + app + "_adeq.cvn");
  return Oracle::run(Reload::directory(dir), app, libs, iterations, {}, jittered);
}
class Reload_test : public Tui_fixture::Test {
 protected:
  // The saved result data/transient/<app>_adeq.cvn generated as the
  // interactive program does, with the result beside the code for the
  // oracle: the directory, or nothing (the failure reported) when the
  // generation fails.
  std::optional<std::string> regenerated(const std::string& app) {
    const std::string here = dir + "/" + app;
    fs::create_directories(here);
    fs::copy_file(source + "/tests/tui/data/transient/" + app + "_adeq.cvn", here + "/" + app + "_adeq.cvn");
    const Tui_fixture::outcome r = Reload::regenerate(here, app, {});
    EXPECT_EQ(r.status, 0) << r;
    if (r.status != 0) return std::nullopt;
    fs::copy_file(here + "/" + app + "_adeq.cvn", Reload::directory(here) + "/" + app + "_adeq.cvn");
    return Reload::directory(here);
  }
};

// The saved result of each golden case gives its golden code again, with
// the options of the case.
TEST_F(Reload_test, GoldenSavedResultsGiveTheirGoldenCode) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {"pipeline", {}}, {"pipeline_chrono_operations", {"-chrono", "-operations"}}};
  for (const auto& [name, options] : cases) {
    SCOPED_TRACE(name);
    const std::string golden = source + "/tests/tui/golden/" + name;
    const std::string here = dir + "/" + name;
    fs::create_directories(here);
    fs::copy_file(golden + "/pipeline_adeq.cvn", here + "/pipeline_adeq.cvn");
    fs::copy_file(source + "/examples/pipeline.cvc", here + "/pipeline.cvc");
    const Tui_fixture::outcome r = Reload::regenerate(here, "pipeline", options);
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_EQ(Reload::differences(golden, Reload::directory(here)), std::vector<std::string>{});
  }
}

// Results saved by the version before the transient sequences of the
// communication threads (media then ranked in time order, not as a repeated
// sequence): the multi-period examples and a control loop open and generate
// code that runs right.
TEST_F(Reload_test, ResultsOfAnEarlierVersionGenerateRight) {
  for (const std::string app : {"multiperiod", "multirate", "loop279"}) {
    SCOPED_TRACE(app);
    const Tui_fixture::outcome run =
        saved_result_runs(dir + "/" + app, "earlier/" + app + "_adeq.cvn", app, source + "/examples/libs");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
  }
}

// A saved multi-period result (data/exclusive_adeq.cvn): a mode k of period
// 8 chooses which of two averages on P1 gathers the two values of a sensor
// s of period 4 on P0; each value goes to P1 over the shared memory by one
// Write and one Read per branch, under exclusive conditions, into the one
// memory of its name there. Each transfer had a pair of semaphores of its
// own: in an iteration of the other branch than the one before, P0 wrote
// the shared memory before P1 had read the value of the iteration before,
// and P1's average read the next iteration's value. The race shows in the
// runs with pauses, many iterations long so that the branches change often.
TEST_F(Reload_test, ExclusiveTransfersIntoOneMemoryWaitForTheReadersOfTheIterationBefore) {
  const Tui_fixture::outcome run = saved_result_runs(dir + "/exclusive", "exclusive_adeq.cvn", "exclusive", "", 100, 3);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// Saved multi-period results whose schedules run past the hyper-period
// (data/transient/), generated from the result and run with pauses:
// - twomodes: two modes each choosing which of two averages gathers a fast
//   sensor, on a broadcasting bus; the averages under the modes run in the
//   loop only. The waits standing for them in the transient sequence tested
//   the mode before the transient sequence wrote it;
// - loop645: a control loop whose Delay's copies take turns in one buffer
//   on the processor they are sent to. A transfer starting before the end
//   of the hyper-period and received after it ran in its sender's
//   transient sequence and at the end of its loop, and at the start of its
//   receiver's loop, where the receive waits for a read of the main
//   thread's next turn: the transfer of the sender's last turn was never
//   taken.
TEST_F(Reload_test, ResultsPastTheHyperPeriodGenerateRight) {
  for (const std::string app : {"twomodes", "loop645"}) {
    SCOPED_TRACE(app);
    const std::optional<std::string> here = regenerated(app);
    if (!here) continue;
    const Tui_fixture::outcome run = Oracle::run(*here, app, "", 3, {}, 6);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
  }
}

// The schedule of a loop that the packing cannot assign, placed by the run
// (a version before this one made it), over a bus with and without
// broadcast: three copies of the Delay go to the filters on P0, received
// one after another into the one memory of its name there, the first as
// soon as P0's communication thread starts. The first values of the other
// two copies were written into that memory after the thread started: when
// the thread came first, the filter of the first copy read the Delay's
// first value.
TEST_F(Reload_test, AFirstValueReceivedAtOnceByAThreadIsWrittenBeforeItStarts) {
  for (const std::string app : {"packing_bus", "packing_broadcast"}) {
    SCOPED_TRACE(app);
    const std::optional<std::string> here = regenerated(app);
    if (!here) continue;
    const std::string p0 = Tui_fixture::read_file(*here + "/P0.m4");
    const std::size_t from = p0.find("  loop_\n");
    ASSERT_NE(from, std::string::npos) << p0;
    const std::string loop = p0.substr(from, p0.find("  endloop_\n", from) - from);
    std::size_t receives = 0;
    for (std::size_t at = loop.find("recv_(_top_m_o,"); at != std::string::npos; at = loop.find("recv_(_top_m_o,", at + 1))
      ++receives;
    EXPECT_EQ(receives, 3u) << p0;
    const Tui_fixture::outcome run = Oracle::run(*here, app, "", 3, {}, 6);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
  }
}

// The two modes on a shared memory: the waits standing in the transient
// sequence for the averages under a mode took, as readers of the mode, the
// signal that the loop's first average waited for, which then waited for
// the mode of the next iteration: a deadlock. Its exclusive reads, into
// one buffer under the two modes, share one pair of semaphores: the runs
// with pauses, many iterations long, find no race either.
TEST_F(Reload_test, TransientWaitsUnderAModeTakeNoSignal) {
  const std::string app = "twomodes_ram";
  const std::optional<std::string> here = regenerated(app);
  ASSERT_TRUE(here);
  for (int k = 0; k < 4; ++k) {
    const Tui_fixture::outcome run = Oracle::run(*here, app, "", 3, {.wait = 5}, 0);
    const std::string said = run.out + run.err;
    EXPECT_EQ(said.find("DEADLOCK"), std::string::npos) << said;
    EXPECT_EQ(said.find("never written"), std::string::npos) << said;
    // It ran to its end.
    EXPECT_NE(said.find("ORACLE 66 operation(s)"), std::string::npos) << said;
  }
  const Tui_fixture::outcome paused = Oracle::run(*here, app, "", 40, {}, 6);
  EXPECT_EQ(paused.status, 0) << paused.out << paused.err;
}

// A control loop saved by that version whose reader of a Delay's value
// starts before the value of the hyper-period before is there: the
// adequation no longer makes such a schedule, and its code deadlocks. The
// generation refuses it, saying why, before it writes anything.
TEST_F(Reload_test, AnEarlierScheduleWhoseDelayValuesNoExecutiveKeepsIsRefused) {
  const std::string here = dir + "/loop123";
  fs::create_directories(here);
  fs::copy_file(source + "/tests/tui/data/earlier/loop123_adeq.cvn", here + "/loop123_adeq.cvn");
  const Tui_fixture::outcome r = Reload::regenerate(here, "loop123", {});
  EXPECT_EQ(r.status, 2) << r;
  EXPECT_NE(r.err.find("Cannot generate the macro-executives: in this schedule //loop123/h_1 starts at 1, 2.5 before "
                       "the value that the Delay //loop123/n stores in the hyper-period before is there, and no "
                       "executive can keep it (a schedule made by an earlier version). Launch the adequation again."),
            std::string::npos)
      << r;
  for (const auto& e : fs::directory_iterator(Reload::directory(here)))
    EXPECT_NE(e.path().extension(), ".m4") << e.path();
}

// The same fault in an application without a Delay, saved by the version
// before (data/earlier/mode_link_adeq.cvn): a mode of period 8 chooses the
// alternative that a condition output gathers, and the output tests the
// mode at 8.5, once the mode's sensor, on the same operator, has run again
// at 8. The code of that version took the branch of the next mode. The
// generation refuses it, in both programs, before it writes a processor
// file.
TEST_F(Reload_test, AnEarlierScheduleThatTestsAModeAfterItsNextRunIsRefused) {
  const std::string here = dir + "/mode_link";
  fs::create_directories(here);
  fs::copy_file(source + "/tests/tui/data/earlier/mode_link_adeq.cvn", here + "/mode_link_adeq.cvn");
  const std::string why = "Cannot generate the macro-executives: in this schedule //top/p/CondO0 reads the value of "
                          "//top/k after //top/k has run again, a hyper-period later, and no executive can keep it (a "
                          "schedule made by an earlier version). ";
  const Tui_fixture::outcome r = Reload::regenerate(here, "mode_link", {});
  EXPECT_EQ(r.status, 2) << r;
  EXPECT_NE(r.err.find(why + "Launch the adequation again."), std::string::npos) << r;
  for (const auto& e : fs::directory_iterator(Reload::directory(here)))
    EXPECT_NE(e.path().extension(), ".m4") << e.path();
  const Tui_fixture::outcome batch = Tui_fixture::run(here, {"-genexec", "mode_link_adeq.cvn"});
  EXPECT_EQ(batch.status, 2) << batch;
  EXPECT_NE(batch.err.find(why + "corvane-tui launches no adequation"), std::string::npos) << batch;
  for (const auto& e : fs::directory_iterator(here)) EXPECT_NE(e.path().extension(), ".m4") << e.path();
}

}  // namespace
