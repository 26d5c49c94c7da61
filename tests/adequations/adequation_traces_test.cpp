// The printers and trace points of the heuristic: their texts with the
// threshold forced up to their level, and silence at the threshold the
// drivers pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adequations/adequation_core_debug.hpp"
#include "adequations/adequation_debug.hpp"
#include "adequations/latency_adequation.hpp"
#include "application/og.hpp"
#include "common/printf.hpp"
#include "graphs/adequationtypes_printers.hpp"
#include "run_fixture.hpp"

namespace {

namespace AD = Adequation_debug;
namespace AT = Adequationtypes;
using Adeq_fixture::builder;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// What `f` writes on standard output.
template <class F>
std::string stdout_of(F f) {
  // gtest keeps one stdout capture at a time, and GetCapturedStdout ends it. So f must return
  // normally and must not call stdout_of itself.
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// Counterpart of stdout_of for standard error, the stream on which debug_operations is checked.
// The same rule holds: no nested call on this stream.
template <class F>
std::string stderr_of(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// An operation "name" with that copy index; `copies` marks an original that
// the unrolling copied.
adeq_id add_copy(builder& b, const std::string& name, std::int64_t copy_index, bool copies = false) {
  // The path inside the operation stays name, whatever the copy. Only the builder key carries the
  // index, so "b0" and "b1" are two entries whose operations are both called b.
  auto op = Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul(name), {in("i"), out("o")}, {}, copy_index);
  // The 3 does not show up in the printed name: the original of b is expected as b_1, which comes
  // from its index 0.
  if (copies) op.t_opn_copied = 3;
  b.add(name + std::to_string(copy_index), std::move(op));
  return b.id(name + std::to_string(copy_index));
}

// The suffix is the copy index plus one: index 1 gives b_2 and index 2 gives c_3. Index 0 is
// ambiguous, so it gets its suffix _1 only when the operation is marked as copied; otherwise the
// bare name is kept.
TEST(Adequation_debug, OperationNamesWithTheirCopySuffix) {
  builder b;
  const adeq_id plain = add_copy(b, "a", 0);
  const adeq_id original = add_copy(b, "b", 0, true);
  const adeq_id second = add_copy(b, "b", 1);
  const adeq_id third = add_copy(b, "c", 2);
  const adequation_graph& g = b.graph();
  EXPECT_EQ(AD::string_of_operation(g, plain), "a");
  EXPECT_EQ(AD::string_of_operation(g, original), "b_1");
  EXPECT_EQ(AD::string_of_operation(g, second), "b_2");
  EXPECT_EQ(AD::string_of_operation(g, third), "c_3");
  // An id absent from the graph gives a placeholder text instead of a failure, so a trace can
  // print a list that holds such an id, as the 42 in the trace rows below.
  EXPECT_EQ(AD::string_of_operation(g, 999), "Operation_not_found");
}

TEST(Adequation_debug, ClassTexts) {
  const auto p = Adeq_fixture::opr("P");
  const auto bus = Adeq_fixture::medium("B");
  // No graph exists in this test. The id 0 is never looked up, since string_of_operation_class
  // receives the class alone.
  const AT::adeq_data d{0, out("o")};
  // A Calcul prints its kind, library and name, and an empty library leaves a gap between the
  // commas. A communication prints its kind but neither data nor operators. The waits print their
  // two numbers with six decimals, so -0.25 becomes -0.250000.
  const struct {
    AT::operation_class cls;
    const char* text;
  } cases[] = {
      {AT::Timer{}, "Timer"},
      {AT::Calcul{Types::Operation{}, "lib", "f"}, "Calcul(Operation, lib, f)"},
      {AT::Calcul{Types::Sensor{}, "", "s"}, "Calcul(Sensor, , s)"},
      {AT::Communication{AT::Write{d, p}}, "Communication(Write)"},
      {AT::Communication{AT::Read{d, p}}, "Communication(Read)"},
      {AT::Communication{AT::Transfer{d, p, {p}}}, "Communication(Transfer)"},
      {AT::Communication{AT::Send{d, p, {p}}}, "Communication(Send)"},
      {AT::Communication{AT::Receive{d, p, {p}, p}}, "Communication(Receive)"},
      {AT::Communication{AT::Send_Synchro{p, p}}, "Communication(Send_synchro)"},
      {AT::Communication{AT::Receive_Synchro{p, p}}, "Communication(Receive_synchro)"},
      {AT::Communication{AT::Sync{d, p, p, p}}, "Communication(Sync)"},
      {AT::Wait_Operator{p, 1.5, 2.0}, "Wait_Operator(1.500000, 2.000000)"},
      {AT::Wait_Medium{bus, 0.0, -0.25}, "Wait_Medium(0.000000, -0.250000)"},
  };
  for (const auto& c : cases) EXPECT_EQ(AD::string_of_operation_class(c.cls), c.text) << c.text;

  const struct {
    Types::dependence_class kind;
    const char* text;
  } kinds[] = {
      {Types::dependence_class::Strong_Precedence_Data, "Strong_Precedence_Data"},
      {Types::dependence_class::Precedence, "Precedence"},
      {Types::dependence_class::Iterate, "Iterate"},
      {Types::dependence_class::Weak_Precedence_Data, "Weak_Precedence_Data"},
      {Types::dependence_class::Data, "Data"},
  };
  // Each kind is tried without a condition edge and with edge 2: the text must depend on the kind
  // alone.
  for (const auto& k : kinds) {
    EXPECT_EQ(AD::string_of_dependence_class({std::nullopt, k.kind}), k.text);
    EXPECT_EQ(AD::string_of_dependence_class({2, k.kind}), k.text);
  }
}

// Ids follow the order of the add calls, hence x, y, t. The copy suffix belongs to the operation's
// name only: y with index 1 prints as y_2, while its class text still says y.
TEST(Adequation_debug, GraphOneLinePerOperationByIncreasingId) {
  builder b;
  b.calcul("x");
  add_copy(b, "y", 1);
  b.add("t", Adeq_fixture::operation({"main", "t"}, AT::Timer{}));
  EXPECT_EQ(AD::string_of_graph(b.graph()),
            "x (class=Calcul(Operation, , x))\n"
            "y_2 (class=Calcul(Operation, , y))\n"
            "t (class=Timer)\n");
  // An empty graph gives an empty string, with no header or newline.
  EXPECT_EQ(AD::string_of_graph(builder().graph()), "");
}

// Gives the tests below a one-operator architecture and a two-operation chain, small enough for
// every time in the traces to be worked out by hand.
class Traces_test : public Run_fixture::Test {
 protected:
  void SetUp() override {
    Run_fixture::Test::SetUp();
    // With P1 as the only operator the chain has a single order: f runs from 0 to 2, then g from 2
    // to 5.
    Run_fixture::architecture({{"P1", "cpu"}}, {{"cpu", {{"f", 2.0}, {"g", 3.0}}}});
  }
  // f -> g, as the heuristic receives it.
  static builder chain() {
    builder b;
    b.calcul("f").calcul("g").dep("f", "o", "g", "i");
    return b;
  }
};

// Each trace point prints at its level and above, and nothing below it.
TEST_F(Traces_test, TracePointsAtTheirLevel) {
  builder b = chain();
  const adequation_graph& g = b.graph();
  const adeq_id f = b.id("f");
  const Types::operator_class p1 = Run_fixture::opr("P1");
  const Types::int_port_ptr o = AT::port_get(g, f, "o", Types::direction::Out);
  // A period on f alone shows that the graph trace prints each operation's own value: 4 for f, 0
  // for g. The reference g taken above sees this change.
  Adequation_spec::operation_get_mut(b.graph(), f).t_opn_period = 4;

  struct row {
    int level;
    std::function<void(int)> point;
    std::string text;
  };
  // Times are not all printed alike: debug_sched_data writes 0.0 as "0." and keeps 2.5, whereas
  // debug_place cuts 7.9 down to 7 without rounding. The lambdas hold references to the locals
  // above, so the rows must not outlive them.
  const std::vector<row> rows{
      {1, [&](int t) { AD::debug_transformed_graph(g, t); },
       "\nTRANSFORMED GRAPH:\n------------------\n\t[#0] f (period 4) \n\t[#1] g (period 0) \n\n"},
      {2, [&](int t) { AD::debug_schedulable_operations(g, {f, b.id("g"), 42}, t); },
       "\nOPERATIONS TO SCHEDULE: \"f\" \"g\" \"Operation_not_found\" \n-----------------------\n"},
      {2, [&](int t) { AD::debug_try(g, f, p1, t); }, "\tTrying \"f\" on \"P1\":\n"},
      {2, [&](int t) { AD::debug_status(false, t); }, "<SIMUL>\n"},
      {2, [&](int t) { AD::debug_status(true, t); }, "<NO SIMUL>\n"},
      {2, [&](int t) { AD::debug_sched_data(0.0, 2.5, t); }, "\tSchedule: 0.->2.5\n"},
      {4, [&](int t) { AD::debug_output_ports(g, f, o, p1, t); },
       "\tAdding output port \"o\" on \"P1\" (with cond \"true\")\n"},
      {1, [&](int t) { AD::debug_place(g, f, p1, 7.9, t); },
       "DEBUG_place\tOperation \"f\" scheduled on \"P1\" [at time 7]\n"},
      {4, [&](int t) { AD::debug_create_implode_opn("/main/g", t); }, "Create /main/g Implode operation\n"},
      {4, [&](int t) { AD::debug_create_copy("/main/g", 3, t); }, "Create 3 copy of operation /main/g\n"},
  };
  for (const row& r : rows) {
    // A level 2 row, for example, must print at 2 and at 4, and stay silent at 1 and at -1. For a
    // level 4 row the first two checks coincide.
    EXPECT_EQ(stdout_of([&] { r.point(r.level); }), r.text) << r.text;
    EXPECT_EQ(stdout_of([&] { r.point(4); }), r.text) << r.text;
    EXPECT_EQ(stdout_of([&] { r.point(r.level - 1); }), "") << r.text;
    EXPECT_EQ(stdout_of([&] { r.point(AD::threshold); }), "") << r.text;
  }
  EXPECT_EQ(AD::threshold, -1);
  EXPECT_EQ(Adequation_core::trace_threshold, -1);
}

// A run with the delivered thresholds writes nothing; the result trace,
// forced on, gives the counts, the graph and the tables of the state.
TEST_F(Traces_test, RunIsSilentAndTheResultTraceCountsItsParts) {
  builder b = chain();
  Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
  // Optional, because the pair is built inside the captured lambda and read after it.
  std::optional<std::pair<adequation_graph, Adequation_core::adequation_state>> result;
  // The graph is moved into the driver, so b must not be used from here on; the checks below read
  // the graph that comes back.
  EXPECT_EQ(stdout_of([&] { result.emplace(driver.adequation(std::move(b.graph()))); }), "");
  const auto& [g, s] = *result;

  EXPECT_EQ(stdout_of([&] { AD::debug_adequation_graph(g, s, 0); }), "");
  const std::string text = stdout_of([&] { AD::debug_adequation_graph(g, s, 1); });
  const std::string head = Printf::sprintf("\nRESULT: %d operation(s), %d data, %d scheduled operator(s).\n-------\n",
                                           Adequation_spec::graph_length(g), Data_mgr::nb_data(s.manager),
                                           Schedule::nb_operator(s.schedules));
  // Must be an ASSERT: if the text were shorter than the head, the substr at head.size() below
  // would throw std::out_of_range.
  ASSERT_EQ(text.substr(0, head.size()), head);
  const std::string graph = "\nADEQUATION GRAPH:\n-----------------\n" + AT::string_of_graph(g) + "\n";
  EXPECT_EQ(text.substr(head.size(), graph.size()), graph);
  // Then what the data table and the schedules print by themselves.
  EXPECT_GT(text.size(), head.size() + graph.size());
}

// Sets the heuristic's trace threshold for its lifetime.
class Trace_setting {
 public:
  // set_trace_threshold returns the value it replaces, which is kept for the destructor. Nested
  // settings therefore unwind in the right order.
  explicit Trace_setting(int threshold) : old_(Adequation_core::set_trace_threshold(threshold)) {}
  // Runs when an exception leaves the scope too, so the traces do not stay on for later tests in
  // the same process.
  ~Trace_setting() { Adequation_core::set_trace_threshold(old_); }
  // A copy would put the old value back a second time, at the end of its own life.
  Trace_setting(const Trace_setting&) = delete;
  Trace_setting& operator=(const Trace_setting&) = delete;

 private:
  int old_;
};

// The lines a run of the chain prints with the threshold set.
std::vector<std::string> run_lines(int threshold) {
  // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before the
  // run starts.
  const Trace_setting setting(threshold);
  builder b;
  b.calcul("f").calcul("g").dep("f", "o", "g", "i");
  Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
  const std::string text = stdout_of([&] { driver.adequation(std::move(b.graph())); });
  std::vector<std::string> lines;
  // Blank lines inside the text are kept as empty strings, but a final newline adds none:
  // "a\n\nb\n" gives a, an empty line and b. An empty text gives an empty vector, which the check
  // of a silent run relies on.
  for (std::size_t from = 0, to; from < text.size(); from = to + 1) {
    to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    lines.push_back(text.substr(from, to - from));
  }
  return lines;
}

// Compares whole lines, so leading tabs and trailing spaces count.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The threshold is a setting: set, the trace points of the drivers and of
// the core print their lines during a run, each from its own level on; set
// back, a run is silent again.
TEST_F(Traces_test, ThresholdSetTurnsTheRunTracesOn) {
  const std::string pred_dpds = "\tDependences with predecessors for \"g\": /main/f.o -> /main/g.i ";
  const std::string build_dpd = "\tBuild dependence: /main/f.o -> /main/g.i";
  // g starts when f ends, at 2, and lasts 3 on P1, hence 5.
  const std::string schedule = "\tSchedule: 2.->5.";
  const std::string placed = "DEBUG_place\tOperation \"g\" scheduled on \"P1\" [at time 2]";
  EXPECT_EQ(Adequation_core::trace_threshold, -1);
  const std::vector<std::string> all = run_lines(4);
  // The level 4 run must have put the delivered threshold back.
  EXPECT_EQ(Adequation_core::trace_threshold, -1);
  for (const std::string& line : {std::string("TRANSFORMED GRAPH:"), std::string("\tTrying \"g\" on \"P1\":"),
                                  std::string("<NO SIMUL>"), schedule, pred_dpds, build_dpd,
                                  std::string("\tAdding output port \"o\" on \"P1\" (with cond \"true\")"), placed,
                                  std::string("RESULT: 2 operation(s), 2 data, 2 scheduled operator(s).")})
    EXPECT_TRUE(has_line(all, line)) << line;
  // The core's lines come in the order the heuristic meets them.
  const auto at = [&](const std::string& line) { return std::find(all.begin(), all.end(), line) - all.begin(); };
  // A missing line would get the position past the end, which could satisfy a comparison on its
  // right-hand side. The has_line checks above already cover all three lines.
  EXPECT_LT(at(pred_dpds), at(build_dpd));
  EXPECT_LT(at(build_dpd), at(placed));

  // Level 3 points are silent at 2, level 2 ones at 1.
  const std::vector<std::string> two = run_lines(2);
  EXPECT_TRUE(has_line(two, schedule));
  EXPECT_FALSE(has_line(two, pred_dpds));
  EXPECT_FALSE(has_line(two, build_dpd));
  const std::vector<std::string> one = run_lines(1);
  EXPECT_TRUE(has_line(one, placed));
  EXPECT_FALSE(has_line(one, schedule));
  EXPECT_EQ(run_lines(-1), std::vector<std::string>{});
}

TEST_F(Traces_test, CorePrintersWithoutCaller) {
  builder b = chain();
  b.add("t", Adeq_fixture::operation({"main", "t"}, AT::Timer{}));
  adequation_graph& g = b.graph();
  // Only f gets a rank and times, so t and g show the values of an operation not yet placed: rank
  // 0, start 0 and end -1.
  AT::set_opn_rank(g, b.id("f"), 2);
  Adequation_spec::operation_get_mut(g, b.id("f")).t_opn_esfs = 1.5;
  Adequation_spec::operation_get_mut(g, b.id("f")).t_opn_eefs = 3.5;

  EXPECT_EQ(stderr_of([&] { Adequation_core::debug_operations(g); }),
            "\nDebug ADEQUATION operations\n"
            "[rank = 0, id=2] t: 0. -> -1.\n"
            "[rank = 0, id=1] g: 0. -> -1.\n"
            "[rank = 2, id=0] f: 1.5 -> 3.5\n");

  // A dependence is counted at its producer only: f -> g appears under id 0 and not under id 1, so
  // the lines add up to the total.
  EXPECT_EQ(stdout_of([&] { Adequation_core::dbg(g); }),
            "0 : 1 dependences\n1 : 0 dependences\n2 : 0 dependences\n\nOperations : 3, Dependences : 1\n");
  // Without operations the totals are still printed, after the blank separator line.
  EXPECT_EQ(Adequation_core::string_of_dependence_counts(builder().graph()), "\nOperations : 0, Dependences : 0\n");

  // The constraint table of a run: group "io" allowed on P1 only.
  Og::create("io");
  Application::add_absolute_constraint({"io", {{{"", "arch"}, "P1"}}});
  // This group has no constraint, and the table still lists it with P1, the architecture's only
  // operator.
  Og::create("free");
  // Called for its effect on the constraint table, its returned state being dropped. It comes
  // after both groups and the constraint are declared, so that the table can include them.
  Adequation_core::create(g);
  EXPECT_EQ(stdout_of([&] { Adequation_core::debug_constraints("CONSTRAINTS"); }),
            "CONSTRAINTS\nio on P1 \nfree on P1 \n");
}

}  // namespace
