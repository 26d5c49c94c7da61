// The sequence checker: its three rules on calls set by hand on the threads
// of a saved result, its report file beside the application and the
// verdicts it prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gencode/gen_check.hpp"
#include "gen_files_fixture.hpp"
#include "gencode_fixture.hpp"

namespace {

using namespace Gencode_fixture;
using Gen_out::buf_flag;
using Gen_out::sem_call;
using Gen_out::sem_opn;
using Tmap::key;
namespace fs = std::filesystem;

// Both build and the report name test pass this one value to create_gencode_out, so each output
// model here is made with the same settings.
const auto settings = Files_fixture::settings(true);
using Files_fixture::read_file;
using Files_fixture::scratch;

// A loop-phase call.
sem_call call(key sem, buf_flag flag, sem_opn side, std::vector<Gen_out::out_cond> conds = {}, bool active = true) {
  // The false is the wait field. It changes the printed digit, Suc0 to Suc1, but equal_sem_call
  // ignores it, so tests turn it on by hand where they need it.
  return {sem, flag, side, false, std::move(conds), Gen_in::phase_kind::Loop, active};
}
const buf_flag full = buf_flag::full, empty = buf_flag::empty;
// It has no conditions and carries the Init phase instead of Loop. Pass it through the second list
// of set_calls, which goes to the unlock list of the operation, apart from the loop calls.
sem_call initial_signal(key sem, buf_flag flag) {
  return {sem, flag, sem_opn::Pre, false, {}, Gen_in::phase_kind::Init, true};
}
const sem_opn Suc = sem_opn::Suc, Pre = sem_opn::Pre;

// The models of a saved result, with every call taken away so that a test
// sets the calls it needs on the threads of one processor.
class Check : public Saved {
 protected:
  // Each model is built from the ones before it, m from a, and o from a and m, so the three have
  // to be renewed together. Once they are built, clear_calls and set_calls replace only o.opns.
  Gen_archi::archi a;
  Gen_in::gencode_in m;
  Gen_out::gencode_out o;

  // The load has to come first: main_architecture takes no argument and reads what the load left
  // in the application.
  void build(const std::string& app, const std::string& dir = "/d") {
    const adequation_graph g = load(app + ".cvn");
    a = Gen_archi::create_archi(main_architecture());
    // The saved result was already found by its name alone; this path only tells the model where
    // the application lies. Its directory matters once check_gcout writes the report beside it, so
    // tests that call check_gcout pass a scratch directory and the others keep the default.
    m = Gen_in::create_gencode_in(dir + "/" + app + ".cvn", {}, a, g);
    o = Gen_out::create_gencode_out(a, m, settings);
  }
  // Needed before set_calls in tests that count calls: set_calls touches one operation of a
  // thread, and the generated calls of the other operations would otherwise be checked too.
  void clear_calls() {
    for (const key k : Tmap::keys(o.opns)) {
      Gen_out::out_opn x = Gen_out::get_out_opn(o.opns, k);
      x.lock.clear();
      x.unlock.clear();
      // x is a local copy, so the emptied lists reach the model only through this assignment.
      o.opns = Tmap::modify(o.opns, k, x);
    }
  }
  // The calls of the thread, made by its first out-operation, and the
  // initial signals it makes before its loop.
  void set_calls(key thread, std::vector<sem_call> calls, std::vector<sem_call> initial = {}) {
    // The thread needs at least one out-operation, otherwise at(0) throws. Which operation carries
    // the calls does not matter to these tests, as long as their order within the thread is the
    // order of the list.
    const key k = Gen_out::get_gcout_thr_opns(o, thread).at(0);
    Gen_out::out_opn x = Gen_out::get_out_opn(o.opns, k);
    // Both lists are replaced, not extended. A second set_calls on a thread drops what the first
    // one set, and leaving out the initial signals removes earlier ones.
    x.lock = std::move(calls);
    x.unlock = std::move(initial);
    o.opns = Tmap::modify(o.opns, k, x);
  }
  // Operator ids belong to the architecture and processor ids to the output model. Tests name
  // operators, such as 2 for P2, and the conversion is made here.
  key proc(key opr) const { return Gen_out::find_gcout_proc_opr(o, opr); }
  key main_thread(key opr) const { return Gen_out::get_gcout_proc_thr_main(o, proc(opr)); }
  // The index is the place in the processor's list of communication threads. For P2 in sampp, 0 is
  // its thread on L1 and 1 its thread on L2.
  key comm_thread(key opr, std::size_t i) const { return Gen_out::get_gcout_proc_thr_comm(o, proc(opr)).at(i); }

  // The check runs over all processors and the entry of one is picked out. A processor without an
  // entry throws, so a missing result cannot pass for a verdict.
  bool rule1(key opr) const {
    for (const auto& e : Gen_check::check_gcout_uniqueness_sem_call(a, o))
      if (e.proc == proc(opr)) return e.verdict;
    throw Not_found();
  }
  // Rule 2 gives its verdicts by thread within each processor, hence the nested search. The entry
  // is returned by value because the list it comes from is a temporary of the loop.
  Gen_check::intra_thread rule2(key thread) const {
    for (const auto& e : Gen_check::check_gcout_intra_seq(a, o))
      for (const auto& t : e.threads)
        if (t.thread == thread) return t;
    throw Not_found();
  }
  // The whole entry is returned, not just the verdict, because tests also look at the semaphores
  // listed in its deadlocks.
  Gen_check::inter rule3(key opr) const {
    for (const auto& e : Gen_check::check_gcout_inter_seq(a, o))
      if (e.proc == proc(opr)) return e;
    throw Not_found();
  }
  std::string text(const sem_call& c) const { return Gen_check::string_sem_call(a, o, c); }
};

TEST_F(Check, CallAndThreadTexts) {
  build("sampp");
  const key buffer = Gen_out::get_gcout_sem_buf(o, 1);
  const std::string name = Gen_out::get_gcout_sem_name(o, 1);
  const std::string cond = Gen_out::get_gcout_buf_name(o, buffer);
  sem_call c = call(1, full, Suc);
  EXPECT_EQ(text(c), "Suc0_(" + name + "_full)");
  c.wait = true;
  EXPECT_EQ(text(c), "Suc1_(" + name + "_full)");
  // The name and flag without the side, digit or conditions, which is the form the rule 3 report
  // uses for its semaphores.
  EXPECT_EQ(Gen_check::string_sem_name(o, c), name + "_full");
  // The first condition innermost.
  EXPECT_EQ(text(call(1, empty, Pre, {{buffer, 1}, {buffer, 2}})),
            "if_(" + cond + ",2) " + "  if_(" + cond + ",1)     Pre0_(" + name + "_empty)   endif_ endif_");
  EXPECT_EQ(Gen_check::string_thread_name(a, o, main_thread(2)), "main");
  // P2 is on both links, through g0 on L1 and g1 on L2, and the gate shown is its own. The
  // operators follow the order of the medium's connexions, which gives P2,P1 and not P1,P2.
  EXPECT_EQ(Gen_check::string_thread_name(a, o, comm_thread(2, 0)), "Communication (link, L1, g0, P2,P1)");
  EXPECT_EQ(Gen_check::string_thread_name(a, o, comm_thread(2, 1)), "Communication (link, L2, g1, P3,P2)");
}

// Calls on a semaphore of a shared memory are printed with R.
TEST_F(Check, SharedMemoryCallTexts) {
  build("ram");
  for (const key s : Tmap::keys(o.sems)) {
    // Semaphores in private memories print without the R. The first one found in a shared memory
    // is enough, and the test returns from there; FAIL is reached only when there is none.
    if (!Gen_archi::is_shared_archi_mem(a, Gen_out::get_gcout_sem_mem(o, s))) continue;
    const std::string name = Gen_out::get_gcout_sem_name(o, s);
    sem_call c = call(s, full, Suc);
    EXPECT_EQ(text(c), "SucR0_(" + name + "_full)");
    // wait is false in both calls, yet the digit goes from 0 for Suc to 1 for Pre: here it changes
    // with the side.
    c.opn = Pre;
    EXPECT_EQ(text(c), "PreR1_(" + name + "_full)");
    return;
  }
  FAIL() << "no semaphore in a shared memory";
}

TEST_F(Check, EqualCalls) {
  build("sampp");
  const key b = Gen_out::get_gcout_sem_buf(o, 1);
  const sem_call c = call(1, full, Suc, {{b, 1}, {b, 2}});
  // Conditions compare as sets: 2, 1, 2 equals 1, 2 whatever the order and the repetition. The
  // wait field set next makes no difference either.
  sem_call d = call(1, full, Suc, {{b, 2}, {b, 1}, {b, 2}});
  d.wait = true;
  EXPECT_TRUE(Gen_check::equal_sem_call(c, d));
  EXPECT_TRUE(Gen_check::equal_arg_sem_call(o, c, d));
  // The side is the difference between the two comparisons: equal_sem_call looks at it,
  // equal_arg_sem_call does not, so a wait and a signal can share their arguments.
  d.opn = Pre;
  EXPECT_FALSE(Gen_check::equal_sem_call(c, d));
  EXPECT_TRUE(Gen_check::equal_arg_sem_call(o, c, d));
  // A subset of the conditions is not enough, even for the comparison that ignores the side.
  d.conds = {{b, 1}};
  EXPECT_FALSE(Gen_check::equal_arg_sem_call(o, c, d));
  EXPECT_FALSE(Gen_check::equal_sem_call(call(1, full, Suc), call(2, full, Suc)));
  EXPECT_FALSE(Gen_check::equal_sem_call(call(1, full, Suc), call(1, empty, Suc)));
  EXPECT_FALSE(Gen_check::equal_sem_call(call(1, full, Suc), call(1, full, Suc, {}, false)));
}

// Two identical active calls in two threads of one processor break rule 1;
// when one of the two is inactive, it holds.
TEST_F(Check, Rule1Uniqueness) {
  build("sampp");
  clear_calls();
  set_calls(main_thread(2), {call(1, full, Suc), call(2, empty, Pre)});
  set_calls(comm_thread(2, 0), {call(1, full, Suc, {}, false)});
  EXPECT_TRUE(rule1(2));
  // P2 now has three equal active calls, one in main and two in its communication thread, and its
  // entry holds two duplicates.
  set_calls(comm_thread(2, 0), {call(1, full, Suc), call(1, full, Suc)});
  EXPECT_FALSE(rule1(2));
  // Verdicts are kept per processor: P1 has no calls left and holds the rule whatever P2 does.
  EXPECT_TRUE(rule1(1));
  for (const auto& e : Gen_check::check_gcout_uniqueness_sem_call(a, o))
    if (e.proc == proc(2)) {
      EXPECT_EQ(e.duplicates.size(), 2u);
    }
  const auto [verdict, report] = Gen_check::diag_check_gcout_uniqueness_sem_call(a, o);
  EXPECT_FALSE(verdict);
  const std::string rule = "==== ==== ==== ==== ==== ====";
  EXPECT_NE(report.find("\n" + rule + "\nOperator P2 : false\n" + rule + "\n" + text(call(1, full, Suc)) + "\n"),
            std::string::npos);
  EXPECT_NE(report.find("\n" + rule + "\nOperator P1 : true\n" + rule + "\n\n"), std::string::npos);
  // Each banner line is 80 characters and a newline, so three lines take 3 * 81.
  EXPECT_EQ(report.substr(0, 3 * 81),
            "====== ====== ====== ===================================== ====== ====== =======\n"
            "====== ====== ====== Rule 1 : uniqueness of semaphore call ====== ====== =======\n"
            "====== ====== ====== ===================================== ====== ====== =======\n");
}

TEST_F(Check, Rule2SameValueAlongAnIteration) {
  build("sampp");
  clear_calls();
  const key t = main_thread(2);
  const key b = Gen_out::get_gcout_sem_buf(o, 1);
  const struct {
    const char* what;
    std::vector<sem_call> calls;
    bool verdict;
    // The number grows with the calls of a broken group: 2 for a bad pair, 3 when a third call
    // joins, 1 for a wait alone. In that last case the complete pair on semaphore 2 adds nothing.
    std::size_t violations;
    // Empty unless a case gives it. With an initial full signal, the wait for full after the empty
    // signal is already answered before the loop, so the two calls belong to different values and
    // both are violations. Without one, signal full then wait empty is accepted.
    std::vector<sem_call> initial = {};
  } cases[] = {
      {"wait full, signal empty", {call(1, full, Suc), call(1, empty, Pre)}, true, 0},
      {"wait empty, signal full", {call(1, empty, Suc), call(1, full, Pre)}, true, 0},
      {"signal before the wait that an initial signal answers",
       {call(1, empty, Pre), call(1, full, Suc)}, false, 2, {initial_signal(1, full)}},
      {"signal, then the wait for its answer of the same iteration", {call(1, full, Pre), call(1, empty, Suc)}, true,
       0},
      {"signal then wait on one flag", {call(1, full, Pre), call(1, full, Suc)}, false, 2},
      {"a third call", {call(1, full, Suc), call(1, empty, Pre), call(1, empty, Pre)}, false, 3},
      {"the same flag twice", {call(1, full, Suc), call(1, full, Pre)}, false, 2},
      {"a wait alone", {call(1, full, Suc), call(2, full, Suc), call(2, empty, Pre)}, false, 1},
      {"other conditions make another pair",
       {call(1, full, Suc, {{b, 1}}), call(1, full, Suc, {{b, 2}}), call(1, empty, Pre, {{b, 2}}),
        call(1, empty, Pre, {{b, 1}})},
       true, 0},
      {"an inactive call is not looked at", {call(1, full, Suc), call(1, full, Suc, {}, false), call(1, empty, Pre)},
       true, 0},
  };
  for (const auto& c : cases) {
    // No calls or initial signals of the previous case remain, since set_calls replaces both
    // lists.
    set_calls(t, c.calls, c.initial);
    const Gen_check::intra_thread r = rule2(t);
    EXPECT_EQ(r.verdict, c.verdict) << c.what;
    EXPECT_EQ(r.violations.size(), c.violations) << c.what;
  }
  // The report: a violation lists its calls once each; an empty thread is
  // true with an empty line.
  set_calls(t, {call(1, empty, Pre), call(1, full, Suc), call(2, full, Suc), call(2, full, Suc)},
            {initial_signal(1, full)});
  // Semaphore 2 has the same wait twice, but the expected text shows it once.
  const auto [verdict, report] = Gen_check::diag_check_gcout_intra_seq(a, o);
  EXPECT_FALSE(verdict);
  const std::string rule = "==== ==== ==== ==== ==== ====";
  EXPECT_NE(report.find("\n" + rule + "\nOperator P2\n" + rule + "\nThread main : false \n\t" +
                        text(call(1, empty, Pre)) + "\n\t" + text(call(1, full, Suc)) + "\n\t" +
                        text(call(2, full, Suc)) + "\n\n" + "Thread Communication (link, L1, g0, P2,P1) : true \n\t\n\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.substr(0, 3 * 81),
            "===== =================================================================== ======\n"
            "===== Rule 2 : utilization of the same value of a data along an iteration ======\n"
            "===== =================================================================== ======\n");
}

TEST_F(Check, Rule3AbsenceOfDeadlock) {
  build("sampp");
  clear_calls();
  const key main2 = main_thread(2), from_p1 = comm_thread(2, 0), to_p3 = comm_thread(2, 1);
  // P2 has no shared semaphore: its waits are answered in its other threads.
  set_calls(main2, {call(1, full, Suc), call(2, empty, Suc)});
  // An answer is a Pre on the same semaphore and flag as the Suc, made in another thread of P2.
  // Here semaphore 1 full is answered from the L1 thread and semaphore 2 empty from the L2 thread.
  set_calls(from_p1, {call(1, full, Pre)});
  set_calls(to_p3, {call(2, empty, Pre)});
  EXPECT_TRUE(rule3(2).verdict);
  // Two answers, or an answer in the waiting thread only, leave a deadlock.
  set_calls(to_p3, {call(2, empty, Pre), call(1, full, Pre)});
  EXPECT_FALSE(rule3(2).verdict);
  set_calls(to_p3, {});
  // Semaphore 2 is now signalled only by the thread that waits for it, which is no answer. The
  // signal in from_p1 still stands, so semaphore 1 is fine and 2 is the single deadlock.
  set_calls(main2, {call(1, full, Suc), call(2, empty, Suc), call(2, empty, Pre)});
  const Gen_check::inter r = rule3(2);
  EXPECT_FALSE(r.verdict);
  ASSERT_EQ(r.deadlocks.size(), 1u);
  EXPECT_EQ(r.deadlocks[0].sem_id, 2);
  const auto [verdict, report] = Gen_check::diag_check_gcout_inter_seq(a, o);
  EXPECT_FALSE(verdict);
  const std::string rule = "==== ==== ==== ==== ==== ====";
  EXPECT_NE(report.find("\n" + rule + "\nOperator P2 : false\n" + rule + "\nDeadlock for semaphores : \n\t" +
                        Gen_check::string_sem_name(o, call(2, empty, Suc)) + "\n"),
            std::string::npos)
      << report;
  // A processor that holds the rule still gets the deadlock heading, followed by a line with just
  // a tab.
  EXPECT_NE(report.find("\n" + rule + "\nOperator P1 : true\n" + rule + "\nDeadlock for semaphores : \n\t\n"),
            std::string::npos);
}

// The calls of a real generation keep the three rules on point-to-point
// and broadcasting media and on a shared memory, where the semaphores of a
// Write's buffer and of a Read's copy are shared ones, which rule 3 follows
// across processors, the main threads included: the wait of P3's main
// thread on the Read's copy is answered by P3's communication thread.
TEST_F(Check, GeneratedCallsKeepTheRules) {
  for (const std::string app : {"sampp", "sammp_broadcast", "ram"}) {
    // clear_calls is left out on purpose of this test: the calls checked are the ones
    // create_gencode_out made.
    build(app);
    EXPECT_TRUE(Gen_check::diag_check_gcout_uniqueness_sem_call(a, o).first) << app;
    EXPECT_TRUE(Gen_check::diag_check_gcout_intra_seq(a, o).first) << app;
    EXPECT_TRUE(Gen_check::diag_check_gcout_inter_seq(a, o).first) << app;
  }
  // The models are still those of ram, the last one built by the loop, so this looks at P2 on the
  // shared memory.
  EXPECT_TRUE(rule3(2).deadlocks.empty());
}

// The report goes beside the application, whole; the verdicts go to the
// standard output.
TEST_F(Check, ReportFileAndVerdicts) {
  const std::string dir = scratch("check");
  build("sampp", dir);
  clear_calls();
  // Rule 1 holds because the calls differ. Rule 2 breaks on the initial signal that answers the
  // wait, and rule 3 because no other thread of P2 signals semaphore 1 full.
  set_calls(main_thread(2), {call(1, empty, Pre), call(1, full, Suc)}, {initial_signal(1, full)});
  testing::internal::CaptureStdout();
  Gen_check::check_gcout(a, o);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nRule 1 : true\n\nRule 2 : false\n\nRule 3 : false\n");
  // The three reports, each followed by an empty line: the calls set on
  // P2's main thread break rules 2 and 3 there.
  const std::string report =
      "====== ====== ====== ===================================== ====== ====== =======\n"
      "====== ====== ====== Rule 1 : uniqueness of semaphore call ====== ====== =======\n"
      "====== ====== ====== ===================================== ====== ====== =======\n"
      "\n"
      "==== ==== ==== ==== ==== ====\n"
      "Operator P2 : true\n"
      "==== ==== ==== ==== ==== ====\n"
      "\n"
      "\n"
      "==== ==== ==== ==== ==== ====\n"
      "Operator P3 : true\n"
      "==== ==== ==== ==== ==== ====\n"
      "\n"
      "\n"
      "==== ==== ==== ==== ==== ====\n"
      "Operator P1 : true\n"
      "==== ==== ==== ==== ==== ====\n"
      "\n"
      "\n"
      "\n"
      "===== =================================================================== ======\n"
      "===== Rule 2 : utilization of the same value of a data along an iteration ======\n"
      "===== =================================================================== ======\n"
      "\n"
      "==== ==== ==== ==== ==== ====\n"
      "Operator P2\n"
      "==== ==== ==== ==== ==== ====\n"
      "Thread main : false \n"
      "\tPre0_(main_s_o_1_empty)\n"
      "\tSuc0_(main_s_o_1_full)\n"
      "\n"
      "Thread Communication (link, L1, g0, P2,P1) : true \n"
      "\t\n"
      "\n"
      "Thread Communication (link, L2, g1, P3,P2) : true \n"
      "\t\n"
      "\n"
      "\n"
      "==== ==== ==== ==== ==== ====\n"
      "Operator P3\n"
      "==== ==== ==== ==== ==== ====\n"
      "Thread main : true \n"
      "\t\n"
      "\n"
      "Thread Communication (link, L2, g0, P3,P2) : true \n"
      "\t\n"
      "\n"
      "\n"
      "==== ==== ==== ==== ==== ====\n"
      "Operator P1\n"
      "==== ==== ==== ==== ==== ====\n"
      "Thread main : true \n"
      "\t\n"
      "\n"
      "Thread Communication (link, L1, g0, P2,P1) : true \n"
      "\t\n"
      "\n"
      "\n"
      "\n"
      "====== ===== ===== ====== ============================ ===== ===== ====== ======\n"
      "====== ===== ===== ====== Rule 3 : absence of deadlock ===== ===== ====== ======\n"
      "====== ===== ===== ====== ============================ ===== ===== ====== ======\n"
      "\n"
      "==== ==== ==== ==== ==== ====\n"
      "Operator P2 : false\n"
      "==== ==== ==== ==== ==== ====\n"
      "Deadlock for semaphores : \n"
      "\tmain_s_o_1_full\n"
      "\n"
      "==== ==== ==== ==== ==== ====\n"
      "Operator P3 : true\n"
      "==== ==== ==== ==== ==== ====\n"
      "Deadlock for semaphores : \n"
      "\t\n"
      "\n"
      "==== ==== ==== ==== ==== ====\n"
      "Operator P1 : true\n"
      "==== ==== ==== ==== ==== ====\n"
      "Deadlock for semaphores : \n"
      "\t\n"
      "\n"
      "\n";
  EXPECT_EQ(read_file(dir + "/sampp_check.diag"), report);
  // The exact listing also shows that no other file is left in the directory beside the report.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"sampp_check.diag"});
}

// A base name that could lead the report elsewhere is refused before
// anything is written or printed; a directory that cannot be written fails.
TEST_F(Check, ReportNameIsChecked) {
  const std::string dir = scratch("check_refused");
  for (const std::string name : {"-x", "..", "a b"}) {
    // build cannot be used here, as it takes the saved result and the application name from one
    // string. The result is always sampp, and the name under test enters only through the path
    // below.
    const adequation_graph g = load("sampp.cvn");
    a = Gen_archi::create_archi(main_architecture());
    m = Gen_in::create_gencode_in(dir + "/" + name + ".cvn", {}, a, g);
    o = Gen_out::create_gencode_out(a, m, settings);
    testing::internal::CaptureStdout();
    EXPECT_EQ(failure_of([&] { Gen_check::check_gcout(a, o); }),
              "Code generation: the application name \"" + name + "\" may only hold letters, digits and underscores");
    // The refusal has to come before the verdicts, so nothing may have been printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  EXPECT_TRUE(fs::is_empty(dir));
  // The name is valid this time and the directory was never created. Building the models does not
  // need it; the failure comes from check_gcout.
  build("sampp", dir + "/missing");
  EXPECT_THROW(Gen_check::check_gcout(a, o), Sys_error);
}

}  // namespace
