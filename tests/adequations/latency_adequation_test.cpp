// The mono-period driver: its choice rules, its progress protocol, its
// failures, and the trial memo against the plain trials.
#include <gtest/gtest.h>

#include <limits>
#include <tuple>
#include <random>

#include "adequations/latency_adequation.hpp"
#include "application/og.hpp"
#include "files/result_describe.hpp"
#include "files/write.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "run_fixture.hpp"

namespace {

namespace AT = Adequationtypes;
using Adeq_fixture::builder;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Latency_adequation::candidate;
using Latency_adequation::placement;
using Run_fixture::where;

constexpr double inf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// The choice rules

TEST(Choice, LeastEnd) {
  struct row {
    std::vector<candidate> candidates;
    double least_end;
  };
  // (operation, operator, start, pressure, end, duration)
  const std::vector<row> rows{
      {{{1, 0, 0.0, 9.0, 5.0, 5.0}, {2, 0, 0.0, 9.0, 3.0, 3.0}, {3, 0, 1.0, 9.0, 2.0, 1.0}}, 3.0},
      {{{1, 0, 2.0, 9.0, 2.0, 0.0}, {2, 0, 1.0, 9.0, 9.0, 8.0}}, 9.0},
      {{{1, 0, 4.0, 0.0, 4.0, 0.0}}, 4.0},
  };
  for (const row& r : rows) EXPECT_EQ(Latency_adequation::get_min_eefs(r.candidates), r.least_end);
  EXPECT_THROW(Latency_adequation::get_min_eefs({}), Invalid_argument);
}

TEST(Choice, CandidateRules) {
  struct row {
    const char* what;
    std::vector<candidate> candidates;
    adeq_id chosen;
  };
  const std::vector<row> rows{
      {"both start before the least end: the later one, whatever the pressures",
       {{1, 0, 0.0, 50.0, 4.0, 4.0}, {2, 0, 1.0, 1.0, 6.0, 5.0}},
       2},
      {"a zero-duration candidate at the least end beats the first choice's -1.0",
       {{1, 0, 5.0, 10.0, 7.0, 2.0}, {2, 0, 5.0, 0.5, 5.0, 0.0}},
       2},
      {"a zero-duration candidate at the least end needs a greater pressure than the choice so far",
       {{1, 0, 0.0, 10.0, 4.0, 4.0}, {2, 0, 4.0, 9.0, 4.0, 0.0}},
       1},
      {"among equal pressures the first one stays",
       {{1, 0, 0.0, 10.0, 4.0, 4.0}, {2, 0, 4.0, 12.0, 4.0, 0.0}, {3, 0, 4.0, 12.0, 4.0, 0.0}},
       2},
      {"a later candidate before the least end takes the choice back",
       {{1, 0, 0.0, 10.0, 4.0, 4.0}, {2, 0, 4.0, 12.0, 4.0, 0.0}, {3, 0, 3.0, 1.0, 9.0, 6.0}},
       3},
      {"a candidate at the least end that lasts something is never chosen by pressure",
       {{1, 0, 0.0, 10.0, 4.0, 4.0}, {2, 0, 4.0, 99.0, 6.0, 2.0}},
       1},
      {"nobody before the least end: the first zero-duration candidate at it",
       {{1, 0, 4.0, 10.0, 5.0, 1.0}, {2, 0, 4.0, 2.0, 4.0, 0.0}, {3, 0, 4.0, 2.0, 4.0, 0.0}, {4, 0, 6.0, 9.0, 6.0, 0.0}},
       2},
  };
  for (const row& r : rows) {
    const placement p = Latency_adequation::get_candidate(r.candidates, Latency_adequation::get_min_eefs(r.candidates));
    EXPECT_EQ(p.operation, r.chosen) << r.what;
  }
  const placement p = Latency_adequation::get_candidate({{7, 2, 1.5, 0.0, 2.0, 0.5}}, 2.0);
  EXPECT_EQ(p.operation, 7);
  EXPECT_EQ(p.opr, 2);
  EXPECT_EQ(p.esfs, 1.5);
  // An infinite start is never before the least end.
  EXPECT_EQ(Latency_adequation::get_candidate({{1, 0, 0.0, 0.0, 1.0, 1.0}, {2, 0, inf, 0.0, inf, 0.0}}, inf).operation,
            1);
}

// ---------------------------------------------------------------------------
// Runs

class Driver : public Run_fixture::Test {
 public:
  void SetUp() override {
    Run_fixture::Test::SetUp();
    // f runs in 2 on P1 and P2 and in 1 on P3, g in 3, 1 and 2; e only on
    // P1, in 3; the delay d in 0 everywhere.
    Run_fixture::architecture({{"P1", "cpu"}, {"P2", "cpu2"}, {"P3", "dsp"}},
                              {{"cpu", {{"f", 2.0}, {"g", 3.0}, {"e", 3.0}, {"d", 0.0}}},
                               {"cpu2", {{"f", 2.0}, {"g", 1.0}, {"d", 0.0}}},
                               {"dsp", {{"f", 1.0}, {"g", 2.0}, {"d", 0.0}}}});
  }
  Driver& op(const std::string& name, const std::string& def) {
    b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul(def), {in("i"), out("o")}));
    return *this;
  }
  Driver& constant(const std::string& name) {
    b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul("k", Types::Constant{}), {out("o")}));
    return *this;
  }
  Driver& delay(const std::string& name) {
    b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul("d", Types::Delay{}),
                                               {in("i"), out("o")}));
    return *this;
  }
  // The operation may only go on these operators (a group of its own with
  // an absolute constraint).
  void only_on(const std::string& name, const std::vector<std::string>& operators) {
    Run_fixture::only_on(b, name, operators);
  }
  std::pair<adequation_graph, Adequation_core::adequation_state> run(bool memo = true) {
    Latency_adequation::Make driver(progress.box());
    driver.set_trial_memo(memo);
    return driver.adequation(std::move(b.graph()));
  }
  std::string run_failure(bool memo = true) {
    try {
      run(memo);
    } catch (const Exception& e) {
      return e.message();
    }
    return "(no failure)";
  }
  static double start(const adequation_graph& g, adeq_id id) { return AT::get_opn_esfs(g, id); }

  builder b;
  Run_fixture::recorder progress;
};

TEST_F(Driver, EmptyGraph) {
  auto [g, s] = run();
  EXPECT_EQ(progress.calls, std::vector<std::string>{"create 0"});
  EXPECT_FALSE(Adequation_core::exists_transient_phase(s));
  EXPECT_EQ(Adequation_spec::graph_length(g), 0);
}

TEST_F(Driver, ConstantsOnly) {
  constant("k1").constant("k2").constant("k3");
  auto [g, s] = run();
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"create 3", "tick", "tick", "tick"}));
  EXPECT_EQ(Adequation_spec::graph_length(g), 0);
}

TEST_F(Driver, OneOperatorPipeline) {
  // k -> a; s -> a; a -> h (delay) -> a; a -> t; u alone; only P1 runs e,
  // and the delay is kept there.
  constant("k").op("s", "e").op("a", "e").op("t", "e").op("u", "e");
  delay("h");
  only_on("h", {"P1"});
  b.dep("k", "o", "a", "i").dep("s", "o", "a", "i").dep("h", "o", "a", "i").dep("a", "o", "h", "i");
  b.dep("a", "o", "t", "i");
  const adeq_id k = b.id("k"), s_ = b.id("s"), a = b.id("a"), t = b.id("t"), u = b.id("u"), h = b.id("h");
  auto [g, s] = run();
  // One tick per operation placed and per constant: as many as created.
  EXPECT_EQ(progress.calls.front(), "create 6");
  EXPECT_EQ(progress.count("tick"), 6u);
  EXPECT_EQ(progress.count("close"), 0u);
  // [u, s] (decreasing ids) both start before the least end 3: the later,
  // s. Then [u, a]: a, the later. Then [u, t, h, h] (a's successors, then
  // its predecessors, the delay twice): the delay lasts nothing and starts
  // at the least end 6, with the greatest pressure so far; then [u, t].
  EXPECT_EQ(start(g, s_), 0.0);
  EXPECT_EQ(start(g, a), 3.0);
  EXPECT_EQ(start(g, h), 6.0);
  EXPECT_EQ(start(g, t), 6.0);
  EXPECT_EQ(start(g, u), 9.0);
  for (const adeq_id id : {s_, a, t, u, h}) EXPECT_EQ(where(g, id), "P1") << id;
  // The constant became its copy on P1.
  EXPECT_FALSE(Adequation_spec::exists(g, k));
  const adeq_id copy = Adequation_spec::get_opn_identifier_from_path(g, std::vector<std::string>{"main", "k_P1"});
  EXPECT_EQ(where(g, copy), "P1");
  EXPECT_EQ(Adeq_fixture::ids(AT::predecessors(g, a)).size(), 3u);
  // Ranks by start, zero lengths first on equal starts; permanent phase
  // everywhere; logs in placement order.
  std::vector<std::int64_t> ranks;
  for (const adeq_id id : {copy, s_, a, h, t, u}) ranks.push_back(AT::get_opn_rank(g, id));
  EXPECT_EQ(ranks, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  for (const adeq_id id : {s_, a, t, u, h, copy}) EXPECT_FALSE(AT::appears_in_transient_phase(g, id));
  EXPECT_EQ(s.operations_log, (std::deque<adeq_id>{s_, a, h, t, u}));
  EXPECT_EQ(s.operators_log, (std::deque<std::int64_t>{0, 0, 0, 0, 0}));
  EXPECT_FALSE(Adequation_core::exists_transient_phase(s));
  // Outputs recorded where and when they are available.
  const auto found = Data_mgr::find_data({a, AT::port_get(g, a, "o", Types::direction::Out)}, s.manager);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].time, 6.0);
  EXPECT_EQ(Architecture::operator_class_name(found[0].resource), "P1");
}

TEST_F(Driver, OperatorChoice) {
  // f runs in 2 on P1 and P2, in 1 on P3: P3 wins; with P3 out, P1 and P2
  // end together and the first one allowed stays.
  op("fast", "f").op("tie", "f").op("tie_reversed", "f");
  only_on("tie", {"P1", "P2"});
  only_on("tie_reversed", {"P2", "P1"});
  const adeq_id fast = b.id("fast"), tie = b.id("tie"), reversed = b.id("tie_reversed");
  auto [g, s] = run();
  EXPECT_EQ(where(g, fast), "P3");
  EXPECT_EQ(where(g, tie), "P1");
  EXPECT_EQ(where(g, reversed), "P2");
}

TEST_F(Driver, UnableToExecuteClosesTheProgress) {
  op("a", "f").op("b", "nowhere");
  b.dep("a", "o", "b", "i");
  try {
    run();
    FAIL();
  } catch (const Adequation_core::Unable_To_Execute& e) {
    EXPECT_EQ(e.operation, 1);
    EXPECT_EQ(e.library, "");
    EXPECT_EQ(e.definition, "nowhere");
  }
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"create 2", "tick", "close"}));
}

TEST_F(Driver, Failures) {
  struct row {
    const char* what;
    std::function<void(Driver&)> make;
    std::string failure;
  };
  const std::vector<row> rows{
      {"a cycle without a Delay and nothing before it: left unplaced",
       [](Driver& d) {
         d.op("x", "f").op("y", "f").op("free", "f");
         d.b.dep("x", "o", "y", "i").dep("y", "o", "x", "i");
       },
       "No schedule: the operations /main/x, /main/y wait for one another without a Delay between them, or for such "
       "operations, and were left unplaced."},
      {"a cycle without a Delay after a schedulable operation",
       [](Driver& d) {
         d.op("a", "f").op("x", "f").op("y", "f");
         d.b.dep("a", "o", "x", "i").dep("x", "o", "y", "i").dep("y", "o", "x", "i");
       },
       "The operations /main/x, /main/y depend on one another without a Delay between them: they cannot be "
       "scheduled."},
      {"a group that allows no operator",
       [](Driver& d) {
         d.op("a", "f");
         d.only_on("a", {"P9"});
       },
       "Constraints : impossible to find an operator for /main/a"},
      {"a value of a type the bus has no transfer duration for",
       [](Driver& d) {
         d.b.add("a", Adeq_fixture::operation({"main", "a"}, Adeq_fixture::calcul("g"), {out("o", "float")}));
         d.b.add("b", Adeq_fixture::operation({"main", "b"}, Adeq_fixture::calcul("f"), {in("i", "float")}));
         d.b.dep("a", "o", "b", "i");
         d.only_on("a", {"P1"});
         d.only_on("b", {"P3"});
       },
       "Data of type float must be transferred on the medium B, whose definition bus has no duration for that "
       "type: give the definition a duration for it, or constrain the operations so that no such transfer is "
       "needed."},
  };
  for (const bool memo : {true, false})
    for (const row& r : rows) {
      SetUp();
      b = builder();
      progress = {};
      r.make(*this);
      EXPECT_EQ(run_failure(memo), r.failure) << r.what;
      EXPECT_EQ(progress.count("close"), 1u) << r.what;
    }
}

TEST_F(Driver, ArchitectureWithoutOperators) {
  App_fixture::builder().architecture("empty", {}, {}, {}).main("empty");
  op("a", "f");
  EXPECT_EQ(run_failure(), "The main architecture empty has no operator: operation /main/a cannot be placed.");
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"create 1", "close"}));
  // Nothing to place: the run succeeds.
  b = builder();
  constant("k");
  progress = {};
  EXPECT_EQ(run_failure(), "(no failure)");
}

TEST_F(Driver, NoStateCarriesOverBetweenRuns) {
  op("a", "e").op("b", "e");
  b.dep("a", "o", "b", "i");
  Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
  const adequation_graph original = Adequation_spec::copy_graph(b.graph());
  auto [g1, s1] = driver.adequation(Adequation_spec::copy_graph(original));
  auto [g2, s2] = driver.adequation(Adequation_spec::copy_graph(original));
  EXPECT_EQ(Write::string_of_result(g1, s1.schedules), Write::string_of_result(g2, s2.schedules));
  EXPECT_EQ(s2.operations_log.size(), 2u);
}

// ---------------------------------------------------------------------------
// A conditioned consumer fed across a route: every operator that runs one
// of its transfers knows the condition value first

class Conditioned_route : public Run_fixture::Test {
 protected:
  // m computes the mode; a feeds b, which runs when m.mode = 1 and reads
  // the mode itself. Each is kept on one operator, or free ("").
  void build(const std::string& m_on, const std::string& a_on, const std::string& b_on) {
    b = builder();
    b.add("m", Adeq_fixture::operation({"main", "m"}, Adeq_fixture::calcul("n"), {out("mode")}));
    b.add("a", Adeq_fixture::operation({"main", "a"}, Adeq_fixture::calcul("p"), {out("o", "int", 4)}));
    const Types::int_port_ptr mode = AT::port_get(b.graph(), b.id("m"), "mode", Types::direction::Out);
    const std::vector<AT::adeq_condition> when{{Adequation_spec::adeq_data{b.id("m"), mode}, 1}};
    b.add("b", Adeq_fixture::operation({"main", "b"}, Adeq_fixture::calcul("f"), {in("i", "int", 4), in("cnd")}, when));
    Run_fixture::depend(b, "m", "mode", "b", "cnd", {}, 0);
    Run_fixture::depend(b, "a", "o", "b", "i", when, std::nullopt);
    for (const auto& [name, on] : {std::pair{"m", m_on}, {"a", a_on}, {"b", b_on}})
      if (!on.empty()) Run_fixture::only_on(b, name, {on});
  }
  builder b;
};

TEST_F(Conditioned_route, EveryTransferKnowsItsCondition) {
  struct row {
    Run_fixture::network_kind kind;
    int operators;
    std::string m_on, a_on, b_on;
  };
  using K = Run_fixture::network_kind;
  const std::vector<row> rows{
      // The value is on the receiving end of the data's hop only.
      {K::chain, 2, "P2", "P1", "P2"},
      {K::ram, 2, "P2", "P1", "P2"},
      {K::bus, 2, "P2", "P1", "P2"},
      // The same with b free.
      {K::chain, 2, "P2", "P1", ""},
      // Two hops: the value is at the far end only, then in the middle only.
      {K::chain, 3, "P3", "P1", "P3"},
      {K::chain, 3, "P2", "P1", "P3"},
      // The value is on the sending end only.
      {K::chain, 2, "P1", "P1", "P2"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.kind)) + " " + std::to_string(r.operators) + " m " + r.m_on +
                 " a " + r.a_on + " b " + r.b_on);
    SetUp();
    Run_fixture::network(r.kind, r.operators, {{"n", 1.0}, {"p", 2.0}, {"f", 1.0}});
    build(r.m_on, r.a_on, r.b_on);
    const adequation_graph original = Adequation_spec::copy_graph(b.graph());
    std::vector<std::string> results;
    for (const auto& [memo, literal] : {std::pair{true, false}, {false, false}, {false, true}}) {
      Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
      driver.set_trial_memo(memo);
      driver.set_literal_rollback(literal);
      adequation_graph g;
      Adequation_core::adequation_state s;
      try {
        std::tie(g, s) = driver.adequation(Adequation_spec::copy_graph(original));
      } catch (const Exception& e) {
        ADD_FAILURE() << e.message();
        break;
      }
      // Placed as asked; no operation before the end of a predecessor.
      for (const auto& [name, on] : {std::pair{"m", r.m_on}, {"a", r.a_on}, {"b", r.b_on}})
        if (!on.empty()) {
          EXPECT_EQ(where(g, b.id(name)), on) << name;
        }
      testing::internal::CaptureStdout();
      Schedule::check(g);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "Schedule ok\n");
      // Every transfer of a's data runs where the mode is known: it is
      // tied to the mode's holder on its own operator, or is m itself.
      for (const auto& [id, op] : Adequation_spec::operations(g)) {
        if (!AT::is_communication(*op) || AT::data_of_communication(g, id).opn != b.id("a")) continue;
        const std::string executing = AT::execution_operator_of_communication(g, id)->name;
        bool tied = executing == where(g, b.id("m"));
        for (const AT::adeq_dependence& d : op->t_opn_pred_dependences) {
          const adeq_id holder = d.source;
          const bool carries_mode =
              holder == b.id("m") ||
              (AT::is_communication_id(g, holder) && AT::data_of_communication(g, holder).opn == b.id("m"));
          tied = tied || (carries_mode && where(g, holder) != "-" &&
                          (holder == b.id("m") ? where(g, holder)
                                               : AT::execution_operator_of_communication(g, holder)->name) ==
                              executing);
        }
        EXPECT_TRUE(tied) << AT::get_opn_full_display_name(g, id) << " on " << executing;
      }
      results.push_back(Write::string_of_result(g, s.schedules));
    }
    // The memo and the two ways of undoing a trial agree.
    for (const std::string& other : results) EXPECT_EQ(other, results.front());
  }
}

// ---------------------------------------------------------------------------
// The trial memo gives what the plain trials give

class Memo : public Driver {
 protected:
  // A random graph that needs no transfer: operations in three components,
  // each forced onto one operator, free operations without producers
  // allowed anywhere, constants read anywhere, delays inside components,
  // and conditions on a condition value of each component.
  void random_graph(std::mt19937& rng) {
    const std::vector<std::vector<std::string>> places{{"P1"}, {"P2"}, {"P3"}};
    std::vector<std::vector<std::string>> members(3);
    const int n = 40 + static_cast<int>(rng() % 40);
    int count = 0;
    auto name = [&](const char* prefix) { return prefix + std::to_string(count++); };
    std::vector<std::string> constants;
    for (int i = 0; i < 4; ++i) {
      constants.push_back(name("k"));
      constant(constants.back());
    }
    for (int c = 0; c < 3; ++c) {
      const std::string cnd = name("c");
      op(cnd, "g");
      only_on(cnd, places[c]);
      members[c].push_back(cnd);
      const auto cnd_port = AT::port_get(b.graph(), b.id(cnd), "o", Types::direction::Out);
      for (int i = 0; i < n / 3; ++i) {
        const bool is_delay = rng() % 8 == 0;
        const std::string x = name(is_delay ? "z" : "x");
        std::vector<AT::adeq_condition> conditions;
        if (rng() % 4 == 0) conditions.push_back({Adequation_spec::adeq_data{b.id(cnd), cnd_port}, rng() % 2});
        b.add(x, Adeq_fixture::operation({"main", x},
                                         is_delay ? Adeq_fixture::calcul("d", Types::Delay{})
                                                  : Adeq_fixture::calcul(rng() % 2 ? "f" : "g"),
                                         {in("i"), out("o")}, conditions));
        only_on(x, places[c]);
        // One or two producers among the earlier members (a delay may
        // feed an earlier member: the loop goes through the delay).
        const int producers = 1 + static_cast<int>(rng() % 2);
        for (int p = 0; p < producers; ++p) b.dep(members[c][rng() % members[c].size()], "o", x, "i");
        if (is_delay && members[c].size() > 1 && rng() % 2) b.dep(x, "o", members[c][1 + rng() % (members[c].size() - 1)], "i");
        if (rng() % 5 == 0) b.dep(constants[rng() % constants.size()], "o", x, "i");
        members[c].push_back(x);
      }
    }
    for (int i = 0; i < n / 4; ++i) {
      const std::string x = name("free");
      op(x, rng() % 2 ? "f" : "g");
      if (rng() % 2) b.dep(constants[rng() % constants.size()], "o", x, "i");
    }
  }
  struct outcome {
    std::string result;
    std::map<std::string, std::string> described;
    std::deque<adeq_id> operations;
    std::deque<std::int64_t> operators;
  };
  outcome run_once(bool memo, const adequation_graph& original) {
    b = builder();
    b.graph() = Adequation_spec::copy_graph(original);
    auto [g, s] = run(memo);
    // Trials leave the temporary data table empty.
    EXPECT_TRUE(s.manager.tmp.empty());
    return {Write::string_of_result(g, s.schedules), Result_describe::describe(g), s.operations_log, s.operators_log};
  }
};

TEST_F(Memo, SameResultsAsThePlainTrials) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 12; ++round) {
    SetUp();
    b = builder();
    random_graph(rng);
    const adequation_graph original = Adequation_spec::copy_graph(b.graph());
    const outcome remembered = run_once(true, original);
    const outcome plain = run_once(false, original);
    EXPECT_EQ(remembered.result, plain.result) << round;
    EXPECT_EQ(remembered.described, plain.described) << round;
    EXPECT_EQ(remembered.operations, plain.operations) << round;
    EXPECT_EQ(remembered.operators, plain.operators) << round;
    EXPECT_GT(remembered.operations.size(), 40u);
  }
}

}  // namespace
