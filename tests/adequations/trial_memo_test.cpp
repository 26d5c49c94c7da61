// The memo of trial outcomes gives what the plain trials give: random small
// graphs with transfers, constants, delays, conditions and placement
// constraints, on random small networks (a RAM, a broadcasting or plain
// SAM multipoint bus, SAM point-to-point rings and chains of 2 to 4
// operators, and bigger graphs on 16), scheduled with the memo on and off,
// with trials undone by walking their communications back, and with the
// memo's trials estimated, made, or both and compared, compare equal in
// everything a run leaves: the graph (ids included), the time lines, the
// data table, the logs and the saved text, or the failure.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <set>
#include <tuple>

#include "adequations/latency_adequation.hpp"
#include "application/og.hpp"
#include "files/result_describe.hpp"
#include "files/write.hpp"
#include "graphs/adeq_dbg.hpp"
#include "run_fixture.hpp"

namespace {

namespace AT = Adequationtypes;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Run_fixture::network_kind;

// What a run leaves, as text.
struct outcome {
  std::string failure;
  std::string result;
  std::string check;  // what the schedule check prints
  std::map<std::string, std::string> described;
  std::vector<std::string> records;
  std::vector<std::string> data;
  std::deque<adeq_id> operations;
  std::deque<std::int64_t> operators;
  std::int64_t order = 0;
  bool operator==(const outcome&) const = default;
};

// The cases and runs; `network` is the kind of network of the test.
class Random_memo_base : public Run_fixture::Test {
 protected:
  network_kind network = network_kind::ram;

  // A random graph of 6 to 25 operations and a random network of its kind
  // of 2 to 4 operators (or as many as asked); without `conditioned`, no
  // operation is conditioned.
  void random_case(std::mt19937& rng, int fixed_operators = 0, int fewest = 6, int spread = 20,
                   bool conditioned = true) {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int operators = fixed_operators > 0 ? fixed_operators : 2 + pick(3);
    const double costs[] = {0.0, 0.5, 1.0, 3.0};
    Run_fixture::durations first{{"f", 1.0 + pick(4)}, {"g", 2.0 + pick(3)}, {"h", 0.5 * pick(6)}, {"k", 0.0},
                                 {"d", 0.0}};
    Run_fixture::durations second{{"f", 1.0 + pick(4)}, {"g", 1.0 + pick(2)}, {"k", 0.0}, {"d", 0.0}};
    const bool mixed = pick(2) == 0;
    Run_fixture::network(network, operators, first, costs[pick(4)], pick(3) != 0, mixed ? &second : nullptr);
    std::vector<std::string> places;
    for (int i = 1; i <= operators; ++i) places.push_back("P" + std::to_string(i));

    const int n = fewest + pick(spread);
    // The operations made so far. A conditioned operation reads the value
    // of its condition source through a condition dependence; data cross
    // between differently conditioned operations only as in a flattened
    // graph: inside one alternative (same conditions), out of it (the
    // dependence carries the producer's conditions), or into it from an
    // operation that reads the condition value too.
    struct made {
      std::string name;
      bool delay = false;
      bool constant = false;
      int outputs = 0;
      std::optional<std::size_t> source;  // condition source
      std::int64_t value = 0;
      std::set<std::size_t> reads;  // the operations whose first output it reads
    };
    std::vector<made> ops;
    const auto condition_of = [&](const made& m) {
      std::vector<AT::adeq_condition> l;
      if (m.source)
        l.push_back({Adequation_spec::adeq_data{b.id(ops[*m.source].name),
                                                AT::port_get(b.graph(), b.id(ops[*m.source].name), "o0",
                                                             Types::direction::Out)},
                     m.value});
      return l;
    };
    for (int i = 0; i < n; ++i) {
      const std::string name = "x" + std::to_string(i);
      const int roll = pick(10);
      if (roll == 0) {
        b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul("k", Types::Constant{}),
                                            {out("o0", "int", 1 + pick(3))}));
        ops.push_back({name, false, true, 1, std::nullopt, 0, {}});
        continue;
      }
      made m{name, roll == 1, false, 1, std::nullopt, 0, {}};
      if (conditioned && pick(4) == 0 && i > 0) {
        const std::size_t c = static_cast<std::size_t>(pick(i));
        if (!ops[c].constant && !ops[c].source) {
          m.source = c;
          m.value = pick(2);
        }
      }
      const std::vector<AT::adeq_condition> conditions = condition_of(m);
      // The four inputs, then the outputs: one for a Delay, up to two otherwise.
      std::vector<Types::int_port_ptr> ports;
      ports.reserve(6);
      for (const char* input : {"i0", "i1", "i2", "cnd"}) ports.push_back(in(input));
      if (m.delay) {
        ports.push_back(out("o0"));
        b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul("d", Types::Delay{}), ports,
                                            conditions));
      } else {
        m.outputs = 1 + pick(2);
        for (int k = 0; k < m.outputs; ++k) ports.push_back(out("o" + std::to_string(k), "int", 1 + pick(3)));
        const char* defs[] = {"f", "g", "h"};
        b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul(defs[pick(3)]), ports, conditions));
      }
      if (m.source) {
        depend(ops[*m.source].name, "o0", name, "cnd", {}, 0);
        m.reads.insert(*m.source);
      }
      const int producers = i == 0 ? 0 : pick(4);
      for (int k = 0; k < producers; ++k) {
        const std::size_t p = static_cast<std::size_t>(pick(i));
        const made& from = ops[p];
        std::vector<AT::adeq_condition> carried;
        if (from.source && m.source) {
          if (*from.source != *m.source || from.value != m.value) continue;
          carried = conditions;
        } else if (from.source) {
          // Out of the alternative: the reader knows the condition value.
          carried = condition_of(from);
          if (m.reads.insert(*from.source).second) depend(ops[*from.source].name, "o0", name, "cnd", {}, 0);
        } else if (m.source && (p == *m.source || from.reads.count(*m.source) > 0)) {
          carried = conditions;
        }
        const int port = pick(from.outputs);
        depend(from.name, "o" + std::to_string(port), name, "i" + std::to_string(k % 3), carried, std::nullopt);
        if (port == 0) m.reads.insert(p);
      }
      // A delay feeds an unconditioned computation anywhere, even an
      // earlier one.
      if (m.delay && !m.source && pick(2) == 0) {
        std::vector<std::size_t> computations;
        for (std::size_t k = 0; k < ops.size(); ++k)
          if (!ops[k].delay && !ops[k].constant && !ops[k].source) computations.push_back(k);
        if (!computations.empty())
          depend(name, "o0", ops[computations[static_cast<std::size_t>(pick(static_cast<int>(computations.size())))]].name,
                 "i2", {}, std::nullopt);
      }
      // Now and then kept to some operators.
      if (pick(5) == 0) {
        std::vector<std::string> allowed;
        for (const auto& p : places)
          if (pick(2) == 0) allowed.push_back(p);
        if (!allowed.empty()) only_on(name, allowed);
      }
      ops.push_back(std::move(m));
    }
  }

  void depend(const std::string& from, const std::string& port, const std::string& to, const std::string& to_port,
              const std::vector<AT::adeq_condition>& conditions, std::optional<std::int64_t> level) {
    Run_fixture::depend(b, from, port, to, to_port, conditions, level);
  }
  void only_on(const std::string& name, const std::vector<std::string>& operators) {
    Run_fixture::only_on(b, name, operators);
  }

  // With `estimate` 0 the memo makes its trials; with 2 it estimates them
  // and makes them too, failing where the two differ.
  static outcome run(const adequation_graph& original, bool memo, bool literal_rollback = false, int estimate = 1) {
    Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
    driver.set_trial_memo(memo);
    driver.set_literal_rollback(literal_rollback);
    driver.set_trial_estimate(estimate > 0);
    driver.set_check_trial_estimate(estimate > 1);
    outcome o;
    try {
      auto [g, s] = driver.adequation(Adequation_spec::copy_graph(original));
      o.result = Write::string_of_result(g, s.schedules);
      testing::internal::CaptureStdout();
      Schedule::check(g);
      o.check = testing::internal::GetCapturedStdout();
      o.described = Result_describe::describe(g);
      // What the saved text leaves out: ids, end times, the last operation
      // of a time line, condition transfers and requiring lists.
      for (const auto& [id, op] : Adequation_spec::operations(g))
        o.records.push_back(std::to_string(id) + " " + AT::get_opn_full_display_name(g, id) + " eefs " +
                            Adeq_dbg::string_opn_eefs(g, id) + " last " + Adeq_dbg::string_opn_last_sched_opn(g, id) +
                            " cnd " + Adeq_dbg::string_opn_cnd_opns(g, id) + " req " +
                            Adeq_dbg::string_opn_req_opns(g, id));
      for (const auto& [key, records] : s.manager.main.entries())
        for (const auto& r : records)
          o.data.push_back(std::to_string(key.opn) + "." + key.port->name + " " +
                           Architecture::operator_class_name(r.resource) + " " + std::to_string(r.operation) + " " +
                           Schedule::detail::string_of_float(r.time));
      o.operations = s.operations_log;
      o.operators = s.operators_log;
      o.order = s.schedules.order;
      EXPECT_TRUE(s.manager.tmp.empty());
      if (memo && estimate == 1) {
        estimated_trials += driver.last_counts().estimated;
        made_trials += driver.last_counts().made;
      }
    } catch (const Exception& e) {
      o.failure = e.message();
    }
    return o;
  }

  // A run schedules validly, or fails only because an operation has no
  // allowed operator that can run it.
  static void expect_sound(const outcome& o, int round) {
    if (o.failure.empty()) {
      EXPECT_EQ(o.check, "Schedule ok\n") << round;
    } else {
      EXPECT_NE(o.failure.find(" cannot be executed: no operator it may run on has a finite duration for it."),
                std::string::npos)
          << round << ": " << o.failure;
    }
  }

  static void expect_same(const outcome& remembered, std::initializer_list<const outcome*> others, int round) {
    expect_sound(remembered, round);
    for (const outcome* other : others) {
      EXPECT_EQ(remembered.failure, other->failure) << round;
      EXPECT_EQ(remembered.result, other->result) << round;
      EXPECT_EQ(remembered.described, other->described) << round;
      EXPECT_EQ(remembered.records, other->records) << round;
      EXPECT_EQ(remembered.data, other->data) << round;
      EXPECT_EQ(remembered.operations, other->operations) << round;
      EXPECT_EQ(remembered.operators, other->operators) << round;
      EXPECT_EQ(remembered.order, other->order) << round;
    }
  }

  // The case run in the five ways, which must agree: with the memo and
  // without it, with trials undone by walking their communications back
  // (which also checks, trial by trial, that the walk takes out all they
  // scheduled), and with the memo's trials with transfers made rather than
  // estimated, and both, each estimate checked against its trial. The run
  // without the memo.
  outcome run_every_way(const adequation_graph& original, int round) {
    const outcome remembered = run(original, true);
    const outcome plain = run(original, false);
    const outcome walked = run(original, false, true);
    const outcome made = run(original, true, false, 0);
    const outcome checked = run(original, true, false, 2);
    expect_same(remembered, {&plain, &walked, &made, &checked}, round);
    return plain;
  }

  Adeq_fixture::builder b;
  // Over the runs with the memo and estimates (unchecked): the trials
  // estimated, and those made.
  static inline std::int64_t estimated_trials = 0;
  static inline std::int64_t made_trials = 0;
};

class Random_memo : public Random_memo_base, public testing::WithParamInterface<network_kind> {
 protected:
  void SetUp() override {
    Random_memo_base::SetUp();
    network = GetParam();
  }
};

// One round of a test of several, each a test of its own so that they run
// in parallel: (network, round).
class Random_memo_round : public Random_memo_base,
                          public testing::WithParamInterface<std::tuple<network_kind, int>> {
 protected:
  void SetUp() override {
    Random_memo_base::SetUp();
    network = std::get<0>(GetParam());
  }
};

TEST_P(Random_memo, SameRunsWithAndWithoutTheMemo) {
  std::mt19937 rng(1000 + static_cast<unsigned>(GetParam()));
  estimated_trials = made_trials = 0;
  int scheduled = 0, transfers = 0;
  const int rounds = 80;
  for (int round = 0; round < rounds; ++round) {
    SetUp();
    b = Adeq_fixture::builder();
    random_case(rng);
    const outcome plain = run_every_way(Adequation_spec::copy_graph(b.graph()), round);
    if (plain.failure.empty()) ++scheduled;
    if (plain.result.find("communication ") != std::string::npos) ++transfers;
  }
  // Most cases schedule, and most of those need transfers.
  EXPECT_GT(scheduled, rounds * 3 / 4);
  EXPECT_GT(transfers, rounds / 2);
  // Conditions send some trials the plain way; many are estimated.
  EXPECT_GT(estimated_trials * 2, made_trials);
}

// Bigger graphs on 16 operators: longer routes, shared media, many trials
// per step; the three ways of making trials still give the same runs. The
// cases of one network are drawn in turn from one seed; a round draws the
// cases before its own and runs its own.
TEST_P(Random_memo_round, SameRunsOnSixteenOperators) {
  const auto [kind, round] = GetParam();
  std::mt19937 rng(2000 + static_cast<unsigned>(kind));
  estimated_trials = made_trials = 0;
  for (int skipped = 0; skipped <= round; ++skipped) {
    SetUp();
    b = Adeq_fixture::builder();
    random_case(rng, 16, 60, 61);
  }
  const outcome plain = run_every_way(Adequation_spec::copy_graph(b.graph()), round);
  EXPECT_NE(plain.result.find("communication "), std::string::npos);
  EXPECT_GT(estimated_trials, 0);
}

// Bigger graphs without conditions on 16 operators: nearly every trial with
// transfers is estimated (routes of many hops, links that tie, a shared
// medium that fills up), and each estimate is checked against its trial.
TEST_P(Random_memo, SameRunsOnSixteenOperatorsWithoutConditions) {
  std::mt19937 rng(3000 + static_cast<unsigned>(GetParam()));
  estimated_trials = made_trials = 0;
  SetUp();
  b = Adeq_fixture::builder();
  random_case(rng, 16, 150, 51, false);
  const adequation_graph original = Adequation_spec::copy_graph(b.graph());
  const outcome remembered = run(original, true);
  const outcome plain = run(original, false);
  const outcome checked = run(original, true, false, 2);
  expect_same(remembered, {&plain, &checked}, 0);
  EXPECT_EQ(plain.failure, "");
  EXPECT_NE(plain.result.find("communication "), std::string::npos);
  EXPECT_GT(estimated_trials, 10 * made_trials);
}

std::string network_name(const testing::TestParamInfo<network_kind>& info) {
  switch (info.param) {
    case network_kind::ram: return "Ram";
    case network_kind::bus: return "Bus";
    case network_kind::chain: return "Chain";
    case network_kind::ring: return "Ring";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Networks, Random_memo,
                         testing::Values(network_kind::ram, network_kind::bus, network_kind::chain,
                                         network_kind::ring),
                         network_name);

INSTANTIATE_TEST_SUITE_P(Networks, Random_memo_round,
                         testing::Combine(testing::Values(network_kind::ram, network_kind::bus, network_kind::chain,
                                                          network_kind::ring),
                                          testing::Values(0, 1)),
                         [](const testing::TestParamInfo<std::tuple<network_kind, int>>& info) {
                           return network_name({std::get<0>(info.param), info.index}) + "Round" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
