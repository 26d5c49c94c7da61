// The multi-period driver: gap tests, moves past repetitions, the choice
// rule with conflicts, copies tied to their original, the phases, and runs
// of multi-period applications read from .cvn text.
#include <gtest/gtest.h>

#include <variant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include "adequations/latency_adequation_multi.hpp"
#include "adequations/unroll.hpp"
#include "application/architecture.hpp"
#include "application/og.hpp"
#include "common/napp_v.hpp"
#include "files/coord_mgr.hpp"
#include "files/cvn_fixture.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "files/result_describe.hpp"
#include "files/write.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "multi_fixture.hpp"
#include "run_fixture.hpp"
#include "support/random_app.hpp"

namespace {

namespace AT = Adequationtypes;
namespace LM = Latency_adequation_multi;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using App_fixture::failure_text;
using LM::periodic_entry;

constexpr double inf = std::numeric_limits<double>::infinity();
const std::string no_schedule = "Corvane cannot find any schedule for this system.";

TEST(Multi, GapTests) {
  const periodic_entry e{{"", "m", "a"}, 0.0, 10.0, 3.0};
  Types::operator_reference r;
  r.last_start = 8.0;
  struct row {
    double x, y;
    bool gap;
  };
  // In a repetition; after it and ending before the next; ending past the
  // next repetition (passes only at the operator's last start); before the
  // first start, in the gap of repetition -1.
  for (const row& c : std::vector<row>{{2, 4, false}, {3, 4, true}, {13, 7, true}, {12, 9, false}, {8, 4, true},
                                       {-1, 1, true}})
    EXPECT_EQ(LM::exists_gap(e, c.x, c.y, r), c.gap) << c.x << " " << c.y;
  // Conflicts: inside a repetition, or overlapping the next one.
  EXPECT_TRUE(LM::conflicts(e, 2, 4));
  EXPECT_FALSE(LM::conflicts(e, 3, 4));
  EXPECT_TRUE(LM::conflicts(e, 5, 6));
  EXPECT_FALSE(LM::conflicts(e, 13, 7));
}

TEST(Multi, MovesPastTheRepetitions) {
  // Entries of period 10 and duration 3 from 0: a first copy of duration 4
  // with esfs 2 goes to 3, where 3 + 4 <= 10.
  const periodic_entry e{{"", "m", "a"}, 0.0, 10.0, 3.0};
  EXPECT_EQ(LM::calc_esfs(4, 0, 10, 2, e, 20), 3.0);
  // Duration 8 fits no gap of 7: moved repetition after repetition until
  // past 2H + s0.
  EXPECT_EQ(failure_text([&] { LM::calc_esfs(8, 0, 10, 2, e, 20); }), no_schedule);
}

TEST(Multi, PeriodZeroRunsOnce) {
  // No repetition arithmetic on a period of 0 (it has no end): the entry is
  // one interval.
  const periodic_entry once{{"", "m", "a"}, 4.0, 0.0, 3.0};
  Types::operator_reference r;
  EXPECT_TRUE(LM::conflicts(once, 5, 1));
  EXPECT_FALSE(LM::conflicts(once, 7, 1));
  EXPECT_EQ(LM::calc_esfs(2, 4, 0, 5, once, 20), 7.0);
  EXPECT_EQ(LM::calc_esfs(2, 4, 0, 1, once, 20), 1.0);
  EXPECT_FALSE(LM::exists_gap(once, 5, 1, r));
  EXPECT_TRUE(LM::exists_gap(once, 7, 1, r));
  // A first entry that runs once gives no step: the entry's own period
  // moves the start.
  const periodic_entry e{{"", "m", "b"}, 0.0, 10.0, 3.0};
  EXPECT_EQ(LM::calc_esfs(4, 4, 0, 2, e, 20), 3.0);
  EXPECT_FALSE(std::isnan(LM::calc_esfs(4, 4, std::nan(""), 2, e, 20)));
}

TEST(Multi, ChoiceSkipsAConflictingZeroDurationCandidate) {
  using C = LM::candidate;
  // (operation, operator, start, pressure, conflict, end, duration)
  const std::vector<C> conflicting{{1, 0, 5.0, 10.0, false, 7.0, 2.0}, {2, 0, 5.0, 0.5, true, 5.0, 0.0}};
  EXPECT_EQ(LM::get_candidate(conflicting, LM::get_min_eefs(conflicting)).operation, 1);
  const std::vector<C> free{{1, 0, 5.0, 10.0, false, 7.0, 2.0}, {2, 0, 5.0, 0.5, false, 5.0, 0.0}};
  EXPECT_EQ(LM::get_candidate(free, LM::get_min_eefs(free)).operation, 2);
  // Starting before the least end, the later one wins, conflict or not.
  const std::vector<C> before{{1, 0, 0.0, 50.0, false, 4.0, 4.0}, {2, 0, 1.0, 1.0, true, 6.0, 5.0}};
  EXPECT_EQ(LM::get_candidate(before, LM::get_min_eefs(before)).operation, 2);
  EXPECT_EQ(LM::og_name(3), "tmp_og3");
  (void)inf;
}

// The choice read back from the end of the list gives what the fold over the
// whole list gives (the first candidate, then each later one that starts
// before the least end, or at it lasting nothing, free and pressing more):
// lists where few starts, ends and pressures repeat, with operations of no
// length, conflicts and unbounded starts among them.
TEST(Multi, ChoiceFromTheEndOfTheListIsTheFoldsChoice) {
  using C = LM::candidate;
  std::mt19937 random(11);
  const auto pick = [&](std::initializer_list<double> values) {
    return *(values.begin() + std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random));
  };
  int without_before = 0;
  for (int list = 0; list < 4000; ++list) {
    std::vector<C> candidates(std::uniform_int_distribution<std::size_t>(1, 9)(random));
    adeq_id id = 0;
    for (C& c : candidates) {
      c.operation = ++id;
      c.esfs = pick({0.0, 1.0, 1.0, 2.0, 2.5, inf});
      c.duration = pick({0.0, 0.0, 0.5, 1.0});
      c.eefs = c.esfs + c.duration;
      c.pressure = pick({0.0, 1.0, 3.0, 3.0, 7.0});
      c.conflict = pick({0.0, 1.0}) != 0.0;
    }
    const double least_end = LM::get_min_eefs(candidates);
    // The fold, visiting the whole list in order.
    const C* fold = &candidates.front();
    double pressure = -1.0;
    for (const C& c : candidates)
      if ((c.esfs != inf && c.esfs < least_end) ||
          (c.esfs == least_end && c.duration == 0.0 && c.pressure > pressure && !c.conflict)) {
        fold = &c;
        pressure = c.pressure;
      }
    const std::size_t at = LM::chosen_index(candidates, least_end);
    ASSERT_EQ(candidates[at].operation, fold->operation) << "list " << list;
    EXPECT_EQ(LM::get_candidate(candidates, least_end).operation, fold->operation);
    if (std::none_of(candidates.begin(), candidates.end(), [&](const C& c) { return c.esfs < least_end; }))
      ++without_before;
  }
  // Lists where no candidate starts before the least end, the choice then
  // falling to the first or to a free candidate of no length, are among them.
  EXPECT_GT(without_before, 100);
}

// ---------------------------------------------------------------------------
// Runs

// Blocks for the applications: a sensor, a step, a sink of two values, a
// memory.
const char* const blocks = R"(corvane_version : "7.0.8"

def sensor src :
 ! int o 0 ;

def algorithm step :
 ? int x 0 ;
 ! int y 0 ;

def algorithm gather :
 ? int[2] v 0 ;
 ! int w 0 ;

def actuator snk :
 ? int v 0 ;

)";

// One operator; s and k every 4, g and a every 8 (H = 8): the operator is
// busy 3/4 of the time.
std::string one_operator_app(const std::string& extra = "") {
  return std::string(blocks) + R"(def algorithm app :
conditions: true;
references:
 src s 4;
 step k 4;
 gather g 8;
 snk a 8;
dependences:
 strong_precedence_data s.o -> k.x;
 strong_precedence_data k.y -> g.v;
 strong_precedence_data g.w -> a.v;

def operator cpu :
gate bus b0;
 src = 1;
 step = 1;
 gather = 1;
 snk = 1;
 Implode_int = 0;

def media bus :
sammp;
 int = 1;

def architecture board :
operators:
 cpu P1;
 main operator P1;
medias:
 bus B broadcast;
connections:
 P1.b0 B;

main algorithm app;
main architecture board;
)" + extra;
}

class Multi_run : public Multi_fixture::Test {
 protected:
  adeq_id id(const adequation_graph& g, const std::string& name, std::int64_t k = 0) {
    return Adequation_spec::get_opn_identifier_from_path(g, std::vector<std::string>{"", "app", name}, k);
  }
};

TEST_F(Multi_run, CopiesFollowTheirOriginal) {
  adequation_graph unrolled = load(one_operator_app());
  Run_fixture::recorder progress;
  LM::Make_multi driver(progress.box());
  const std::int64_t operations = Adequation_spec::graph_length(unrolled);
  auto [g, s] = driver.adequation(Adequation_spec::copy_graph(unrolled));
  EXPECT_EQ(progress.calls.front(), "create " + std::to_string(operations));
  EXPECT_EQ(progress.count("close"), 0u);
  for (const char* name : {"s", "k"})
    EXPECT_EQ(AT::get_opn_esfs(g, id(g, name, 1)), AT::get_opn_esfs(g, id(g, name)) + 4.0) << name;
  // Everything placed; nothing starts before a predecessor ends.
  for (const auto& [x, op] : Adequation_spec::operations(g)) EXPECT_TRUE(op->t_opn_operator) << x;
  testing::internal::CaptureStdout();
  Schedule::check(g);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Schedule ok\n");
  EXPECT_FALSE(Adequation_core::exists_transient_phase(s));
  // The pre-assignment made one temporary group, tied to P1.
  EXPECT_EQ(Application::og_get_names(), (std::vector<std::string>{"tmp_og1"}));
  LM::clean();
  EXPECT_TRUE(Application::og_get_names().empty());
  EXPECT_TRUE(Application::get_absolute_constraints().empty());
}

TEST_F(Multi_run, UserGroupsSurviveByteForByte) {
  const std::string groups =
      "\noperation_group tmp_og1 :\n[\\\\app\\s,attach_all]\n;\n\noperation_group keep :\n[\\\\app\\a,attach_all]\n;\n";
  adequation_graph unrolled = load(one_operator_app(groups));
  const std::string before = Write::xsc_string() + Write::constraints_string();
  LM::Make_multi driver(Latency_adequation::silent_progress_box());
  auto [g, s] = driver.adequation(Adequation_spec::copy_graph(unrolled));
  // The temporary group took a free name and the user's tmp_og1 kept its
  // one member; nothing temporary is written, before or after `clean`.
  EXPECT_EQ(Og::get_references("tmp_og1").size(), 1u);
  EXPECT_FALSE(Og::get_references("tmp_og1_1").empty());
  EXPECT_EQ(Write::xsc_string() + Write::constraints_string(), before);
  LM::clean();
  EXPECT_EQ(Write::xsc_string() + Write::constraints_string(), before);
  EXPECT_EQ(Application::og_get_names(), (std::vector<std::string>{"tmp_og1", "keep"}));
}

TEST_F(Multi_run, SavedAndReadBackEqual) {
  adequation_graph unrolled = load(one_operator_app());
  LM::Make_multi driver(Latency_adequation::silent_progress_box());
  auto [g, s] = driver.adequation(Adequation_spec::copy_graph(unrolled));
  const std::string file = dir + "/app_adeq.cvn";
  Write::application_save(file, true, &g, &s.schedules);
  const std::string application = Write::application_string();
  Cvn_fixture::reset_application();
  Algorithm::init();
  std::optional<adequation_graph> back = Read::open_corvane_file(file);
  ASSERT_TRUE(back);
  // The period waits are not part of a saved result: the reader makes them
  // again, as the run did.
  std::size_t waits = 0;
  for (const auto& [x, op] : Adequation_spec::operations(g))
    if (std::holds_alternative<AT::Wait_Operator>(op->t_opn_class)) ++waits;
  EXPECT_GT(waits, 0u);
  EXPECT_EQ(Adequation_spec::graph_length(*back), Adequation_spec::graph_length(g));
  EXPECT_EQ(Result_describe::describe(*back), Result_describe::describe(g));
  EXPECT_EQ(Result_describe::describe_run(*back), Result_describe::describe_run(g));
  EXPECT_EQ(Write::string_of_adequation(*back), Write::string_of_adequation(g));
  EXPECT_EQ(Write::application_string(), application);
}

// What the code generation reads of a result and a saved result does not
// write (code phases, the copies of the unrolling and their periods, the
// transient marks, the period waits and the ranks they shift, end times),
// read back as the run left it: applications of the random generator with
// copies, implodes, conditions and period waits (10, 12), and control loops
// whose schedules run past the hyper-period, with a transient phase (102,
// 108).
TEST_F(Multi_run, ReadBackAsTheRunLeftIt) {
  const std::pair<std::uint64_t, Random_app::variety> cases[] = {
      {10, Random_app::variety::wide}, {12, Random_app::variety::wide},
      {102, Random_app::variety::delays}, {108, Random_app::variety::delays}};
  for (const auto& [seed, variety] : cases) {
    SCOPED_TRACE(seed);
    adequation_graph unrolled = load(Random_app::generate(seed, variety).cvn);
    LM::Make_multi driver(Latency_adequation::silent_progress_box());
    auto [g, s] = driver.adequation(Adequation_spec::copy_graph(unrolled));
    const std::string file = dir + "/app_adeq.cvn";
    Write::application_save(file, true, &g, &s.schedules);
    Cvn_fixture::reset_application();
    Algorithm::init();
    std::optional<adequation_graph> back = Read::open_corvane_file(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(Adequation_spec::graph_length(*back), Adequation_spec::graph_length(g));
    EXPECT_EQ(Result_describe::describe(*back), Result_describe::describe(g));
    EXPECT_EQ(Result_describe::describe_run(*back), Result_describe::describe_run(g));
    TearDown();
    SetUp();
  }
}

TEST_F(Multi_run, AbsoluteConstraintOfTheUserSkipsThePreAssignment) {
  const std::string constrained =
      "\noperation_group all :\n[\\\\app\\s,attach_all]\n;\n\nabsolute constraint : all on board.P1 ;\n";
  adequation_graph unrolled = load(one_operator_app(constrained));
  EXPECT_EQ(Application::og_get_names(), (std::vector<std::string>{"all"}));
  LM::Make_multi driver(Latency_adequation::silent_progress_box());
  EXPECT_NO_THROW(driver.adequation(Adequation_spec::copy_graph(unrolled)));
}

TEST_F(Multi_run, ExamplesOverSamMedia) {
  // examples/multiperiod.cvn (a multipoint bus) and examples/multirate.cvn
  // (a point-to-point link): unrolled, pre-assigned to both operators,
  // scheduled with their transfers, saved and read back.
  const std::string examples = std::string(CORVANE_SOURCE_DIR) + "/examples";
  for (const char* name : {"multiperiod.cvn", "multirate.cvn"}) {
    SCOPED_TRACE(name);
    SetUp();
    Read::library_directories() = {examples + "/libs"};
    Read::update_libraries();
    adequation_graph unrolled = load(Cvn_fixture::read_file(examples + "/" + name));
    LM::Make_multi driver(Latency_adequation::silent_progress_box());
    auto [g, s] = driver.adequation(Adequation_spec::copy_graph(unrolled));
    std::set<std::string> operators;
    bool transfers = false;
    for (const auto& [x, op] : Adequation_spec::operations(g)) {
      ASSERT_TRUE(op->t_opn_operator) << x;
      if (std::holds_alternative<AT::Calcul>(op->t_opn_class))
        operators.insert(Architecture::operator_class_name(*op->t_opn_operator));
      transfers = transfers || std::holds_alternative<AT::Communication>(op->t_opn_class);
    }
    EXPECT_EQ(operators.size(), 2u);
    EXPECT_TRUE(transfers);
    // Every copy k starts k periods after its original.
    for (const auto& [x, op] : Adequation_spec::operations(g)) {
      if (op->t_opn_copy_index == 0 || !std::holds_alternative<AT::Calcul>(op->t_opn_class)) continue;
      const adeq_id original = Adequation_spec::get_opn_identifier_from_path(g, op->t_opn_path, 0);
      EXPECT_EQ(op->t_opn_esfs, AT::get_opn_esfs(g, original) + static_cast<double>(op->t_opn_copy_index * op->t_opn_period))
          << AT::get_opn_display_name(g, x);
    }
    const std::string file = dir + "/app_adeq.cvn";
    Write::application_save(file, true, &g, &s.schedules);
    const std::string application = Write::application_string();
    EXPECT_EQ(application.find("tmp_og"), std::string::npos);
    Cvn_fixture::reset_application();
    Algorithm::init();
    std::optional<adequation_graph> back = Read::open_corvane_file(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(Write::string_of_adequation(*back), Write::string_of_adequation(g));
    EXPECT_EQ(Write::application_string(), application);
    TearDown();
  }
}

// Nine independent operations on four operators whose pre-assignment
// back-tracks twice (the list of the assignment test that pins the
// packing): F, taken back by the first back-tracking, placed again and
// queued once more by the second, is listed on operators 0 and 3 and
// attached to tmp_og1 and tmp_og4. Both operators counted F in their sums,
// so either one could run it; the attachment made last binds it, and
// every copy of F goes to P4 as if it had been listed there alone: tmp_og1
// binds B only. The back-tracking forced D, C and I onto P2 (8 time units
// in a common period of 6) and G, H and A onto P3 (5.5 in 4), where the
// strictly periodic copies cannot be laid out; the run places them where
// there is room instead, each first copy past the repetitions of those
// placed before it on its operator. That left P4 running D, G and I, 28 of
// every hyper-period 24: its executive would fall behind every time. Made
// again with each operation kept off the next hyper-period's and no
// operator given more than the hyper-period, the runs find no placement
// either, and the adequation is refused with the overload as placed (the
// nine take 71 of the 96 the operators have: a schedule the heuristic does
// not find may exist).
TEST_F(Multi_run, AnOperationListedOnTwoOperatorsIsBoundToOne) {
  const std::vector<std::tuple<std::string, int, std::string>> ops{
      {"A", 4, "2"}, {"B", 2, "0.5"}, {"C", 24, "1"}, {"D", 24, "3"},  {"E", 4, "3"},
      {"F", 8, "1"}, {"G", 8, "3"},   {"H", 4, "0.5"}, {"I", 6, "4"}};
  std::string text = "corvane_version : \"7.0.8\"\n\n";
  for (const auto& [name, period, d] : ops) text += "def algorithm t" + name + " :\n ! int o 0 ;\n\n";
  text += "def algorithm app :\nconditions: true;\nreferences:\n";
  for (const auto& [name, period, d] : ops) text += " t" + name + " " + name + " " + std::to_string(period) + ";\n";
  text += "dependences:\n\ndef operator cpu :\ngate bus b0;\n";
  for (const auto& [name, period, d] : ops) text += " t" + name + " = " + d + ";\n";
  text += "\ndef media bus :\nsammp;\n int = 1;\n\ndef architecture board :\noperators:\n";
  for (const char* p : {"P1", "P2", "P3", "P4"}) text += std::string(" cpu ") + p + ";\n";
  text += " main operator P1;\nmedias:\n bus B broadcast;\nconnections:\n";
  for (const char* p : {"P1", "P2", "P3", "P4"}) text += std::string(" ") + p + ".b0 B;\n";
  text += "\nmain algorithm app;\nmain architecture board;\n";
  const adequation_graph unrolled = load(text);

  std::map<std::string, std::vector<std::string>> listed;
  for (const std::string& group : Application::og_get_names())
    for (const auto& [path, type] : Og::get_references(group)) listed[path.back()].push_back(group);
  EXPECT_EQ(listed, (std::map<std::string, std::vector<std::string>>{{"A", {"tmp_og3"}},
                                                                     {"B", {"tmp_og1"}},
                                                                     {"C", {"tmp_og2"}},
                                                                     {"D", {"tmp_og2"}},
                                                                     {"E", {"tmp_og4"}},
                                                                     {"F", {"tmp_og1", "tmp_og4"}},
                                                                     {"G", {"tmp_og3"}},
                                                                     {"H", {"tmp_og3"}},
                                                                     {"I", {"tmp_og2"}}}));
  // Every copy of every operation is bound to one group, F's to tmp_og4.
  std::map<std::string, std::set<std::string>> bound;
  for (const auto& [x, op] : Adequation_spec::operations(unrolled))
    if (op->t_opn_path.back().size() == 1) bound[op->t_opn_path.back()].insert(op->t_opn_group);
  EXPECT_EQ(bound["F"], std::set<std::string>{"tmp_og4"});
  for (const auto& [name, groups] : listed) EXPECT_EQ(bound[name], std::set<std::string>{groups.back()}) << name;

  LM::Make_multi driver(Latency_adequation::silent_progress_box());
  EXPECT_EQ(failure_text([&] { driver.adequation(Adequation_spec::copy_graph(unrolled)); }),
            "Corvane cannot find any schedule for this system. As the heuristic places them, the operations on P4 that "
            "run in every hyper-period take 28 of every hyper-period 24 there, and no schedule found keeps each "
            "hyper-period's operations apart from the next one's on their operators.");
}

// Two Delays in a row, of the shorter period: the copies of each take turns
// in its memory. The second one's values go to another operator, where the
// copies of their reader come at their periods, so each transfer waits; its
// copies' input (the first Delay's value) is there from the start. A copy
// overwrote its memory before the value of the copy before it was sent (an
// executive then waits where the schedule does not, and deadlocked when a
// receive on that link had to wait for the copy); it now starts once those
// transfers have ended, the literal and the fast paths alike.
TEST_F(Multi_run, ADelayCopyWritesItsMemoryOnceTheValueItOverwritesIsSent) {
  const std::string text =
      "corvane_version : \"7.0.8\"\n\n"
      "def sensor src :\n ! int o 0 ;\n\ndef constant one :\n ! int o 0 ;\n\n"
      "def memory mem [1..1] :\n ? int i 0 ;\n ! int o 0 ;\n\ndef actuator show :\n ? int i 0 ;\n\n"
      "def algorithm app :\nconditions: true;\nreferences:\n one c;\n mem d 10;\n mem e 10;\n show k 10;\n"
      " src t 40;\n show l 40;\ndependences:\n strong_precedence_data c.o -> d.i;\n"
      " strong_precedence_data d.o -> e.i;\n strong_precedence_data e.o -> k.i;\n strong_precedence_data t.o -> l.i;\n\n"
      "def operator cpu :\ngate link l0;\n src = 1;\n one = 1;\n mem = 1;\n show = 1;\n Explode = 0;\n Implode = 0;\n\n"
      "def media link :\nsampp;\n int = 1;\n prec_synchro = 0.1;\n\n"
      "def architecture board :\noperators:\n cpu P0;\n cpu P1;\n main operator P0;\n"
      "medias:\n link L no_broadcast;\nconnections:\n P0.l0 L;\n P1.l0 L;\n\n"
      "main algorithm app;\nmain architecture board;\n\n"
      "operation_group here :\n[\\\\app\\d,attach_all]\n[\\\\app\\e,attach_all]\n;\n"
      "operation_group there :\n[\\\\app\\k,attach_all]\n;\n\n"
      "absolute constraint : here on board.P0 ;\nabsolute constraint : there on board.P1 ;\n";
  const adequation_graph unrolled = load(text);
  std::string results[2];
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast" : "literal");
    LM::Make_multi driver(Latency_adequation::silent_progress_box());
    driver.set_fast_path(fast);
    driver.set_balanced_gaps(fast);
    driver.set_trial_estimate(fast);
    auto [g, s] = driver.adequation(Adequation_spec::copy_graph(unrolled));
    results[fast ? 0 : 1] = Write::string_of_result(g, s.schedules);
    int checked = 0;
    for (const char* name : {"d", "e"})
      // Copy 1 overwrites the value the original wrote in the hyper-period
      // before.
      for (const std::int64_t k : {2, 3, 0}) {
        const adeq_id copy = id(g, name, k);
        const std::optional<adeq_id> previous = Adequation_core::previous_turn(g, copy);
        ASSERT_TRUE(previous) << name << k;
        for (const adeq_id x : Adequation_spec::operation_get(g, *previous).t_opn_successors) {
          if (!AT::is_communication_id(g, x)) continue;
          EXPECT_GE(AT::get_opn_esfs(g, copy), Schedule::get_eefs(g, x))
              << name << " copy " << k << " before " << AT::get_opn_full_display_name(g, x);
          ++checked;
        }
      }
    EXPECT_EQ(checked, 3);  // e's values, one transfer each
  }
  EXPECT_EQ(results[0], results[1]);
}

// What a schedule longer than its hyper-period h must keep for its
// executive, which repeats it every h after a transient sequence of the
// operations that start in the first h: every reader of a Delay's value
// starts once the value stored in the hyper-period before is there; no
// value is overwritten before it is read (the copies of a Delay store in
// turn once the value of the copy before is read); no two
// unconditioned computations of an operator overlap; nothing starts after
// 2h. The failures found, one per line.
std::string faults_of(adequation_graph& g, double h) {
  std::string out;
  for (const LM::early_read& l : LM::late_delay_readers(g, h))
    out += AT::get_opn_full_display_name(g, l.reader) + " starts before the value of " +
           AT::get_opn_full_display_name(g, l.delay) + " is there\n";
  for (const LM::late_value& v : LM::overwritten_values(g, h))
    if (const auto* t = std::get_if<LM::early_turn>(&v))
      out += AT::get_opn_full_display_name(g, t->copy) + " stores before " +
             AT::get_opn_full_display_name(g, t->read) + " has read the copy before\n";
    else
      out += AT::get_opn_full_display_name(g, std::get<LM::overwritten_read>(v).reader) + " reads a value overwritten\n";
  std::map<std::string, std::vector<std::tuple<double, double, adeq_id>>> busy;
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    if (!op->t_opn_operator || AT::is_medium(*op->t_opn_operator) || !AT::is_calcul(*op)) continue;
    if (!op->t_opn_conditions.empty() && op->t_opn_conditions.get().front().value) continue;
    if (op->t_opn_esfs >= 2.0 * h) out += AT::get_opn_full_display_name(g, id) + " starts after 2h\n";
    busy[Architecture::operator_class_name(*op->t_opn_operator)].emplace_back(op->t_opn_esfs, Schedule::get_eefs(g, id),
                                                                               id);
  }
  for (auto& [opr, l] : busy) {
    std::sort(l.begin(), l.end());
    for (std::size_t i = 1; i < l.size(); ++i)
      if (std::get<0>(l[i]) + 1e-9 < std::get<1>(l[i - 1]))
        out += AT::get_opn_full_display_name(g, std::get<2>(l[i])) + " overlaps " +
               AT::get_opn_full_display_name(g, std::get<2>(l[i - 1])) + " on " + opr + "\n";
  }
  return out;
}

// The refusals of an application that has no schedule its executive keeps.
bool a_refusal(const std::string& text) {
  for (const char* r : {"Corvane cannot find any schedule for this system.", "The system is not schedulable.",
                        "The loop ", "The schedule runs past twice the hyper-period", "would read the value",
                        "would take the value", "would store its value there before"})
    if (text.find(r) != std::string::npos) return true;
  return false;
}

// Control loops of the random family (Delays read on other processors and
// fed back, durations long against the period): each run keeps what its
// executive needs or is refused with a message, the literal path as the
// fast one. A copy whose inputs came late was put where they were there,
// over another operation of its operator; readers of a Delay read the
// value of two hyper-periods before.
TEST_F(Multi_run, ControlLoopsKeepWhatTheirExecutiveNeedsOrAreRefused) {
  int scheduled = 0, refused = 0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const Random_app::application app = Random_app::generate(seed, Random_app::variety::delays);
    SCOPED_TRACE(app.summary);
    Cvn_fixture::reset_application();
    Definition::init();
    Algorithm::init();
    std::optional<adequation_graph> unrolled;
    try {
      unrolled.emplace(load(app.cvn));
    } catch (const Failure& e) {
      // The pre-assignment found no room.
      EXPECT_TRUE(a_refusal(e.what())) << e.what();
      ++refused;
      continue;
    }
    std::string results[2];
    for (const bool fast : {true, false}) {
      LM::Make_multi driver(Latency_adequation::silent_progress_box());
      driver.set_fast_path(fast);
      try {
        auto [g, s] = driver.adequation(Adequation_spec::copy_graph(*unrolled));
        EXPECT_EQ(faults_of(g, static_cast<double>(Application::get_hyper_period())), "");
        results[fast ? 0 : 1] = Write::string_of_result(g, s.schedules);
        if (!fast) ++scheduled;
      } catch (const Failure& e) {
        EXPECT_TRUE(a_refusal(e.what())) << e.what();
        results[fast ? 0 : 1] = e.what();
        if (!fast) ++refused;
      }
    }
    EXPECT_EQ(results[0], results[1]);
  }
  EXPECT_GT(scheduled, 15);
  EXPECT_GT(refused, 5);
}

// The smallest case: the actuator, alone on P1 before the Delay's value
// arrives, was put out first in the loop and read the value of two periods
// before.
TEST_F(Multi_run, AReaderOfADelayStartsOnceTheValueOfTheHyperPeriodBeforeIsThere) {
  const std::string text = std::string(blocks) + R"(def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm app :
conditions: true;
references:
 src s 4;
 step k 4;
 mem m 4;
 snk a 4;
dependences:
 strong_precedence_data s.o -> k.x;
 strong_precedence_data k.y -> m.i;
 strong_precedence_data m.o -> a.v;

def operator cpu :
gate link l0;
 src = 1;
 step = 3;
 mem = 1;
 snk = 1;

def media link :
sampp;
 int = 1;

def architecture board :
operators:
 cpu P0;
 cpu P1;
 main operator P0;
medias:
 link L no_broadcast;
connections:
 P0.l0 L;
 P1.l0 L;

main algorithm app;
main architecture board;
)";
  const adequation_graph unrolled = load(text);
  LM::Make_multi driver(Latency_adequation::silent_progress_box());
  auto [g, s] = driver.adequation(Adequation_spec::copy_graph(unrolled));
  EXPECT_EQ(faults_of(g, 4.0), "");
  const double stored = Schedule::get_eefs(g, id(g, "m"));
  EXPECT_GT(stored, 4.0);
  EXPECT_GE(AT::get_opn_esfs(g, id(g, "a")), stored - 4.0);
}

}  // namespace
