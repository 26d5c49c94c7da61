// The fast path of the multi-period driver (trials remembered, first copies
// indexed, trials with transfers estimated, free gaps kept as balanced
// trees, the ranks behind the period waits of the display shifted once)
// gives what the literal algorithm gives: random multi-period
// applications of several sizes, hyper-periods and durations (binary
// fractions or not) on 2 to 6 operators sharing a bus, and the examples,
// scheduled both ways,
// compare equal in everything a run leaves (or fail with the same text).
// The index of first copies answers as a walk over all of them. The gap and
// conflict tests take a copy ending exactly where a repetition starts as no
// conflict, with durations that are not binary fractions.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <random>

#include "adequations/latency_adequation_multi.hpp"
#include "adequations/unroll.hpp"
#include "common/napp_v.hpp"
#include "common/printf.hpp"
#include "files/coord_mgr.hpp"
#include "files/cvn_fixture.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "files/result_describe.hpp"
#include "files/write.hpp"
#include "graphs/adeq_dbg.hpp"
#include "graphs/schedule.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "multi_fixture.hpp"
#include "run_fixture.hpp"
#include "tests/support/control_loops.hpp"
#include "tests/support/random_app.hpp"

namespace {

namespace AT = Adequationtypes;
namespace LM = Latency_adequation_multi;
using Adequation_spec::adeq_id;
using Adequation_spec::adeq_operation;
using Adequation_spec::adequation_graph;
using App_fixture::failure_text;
using LM::periodic_entry;

const std::string no_schedule = "Corvane cannot find any schedule for this system.";

// ---------------------------------------------------------------------------
// Rounding

TEST(MultiRounding, BackToBackWithDecimalTimes) {
  Types::operator_reference r;
  r.last_start = -1.0;
  // fmod(0.5 - 0.4, 1) is 0.0999...98, below the duration 0.1: the copy
  // starting where the repetition ends met it by a hair.
  const periodic_entry ends_at_half{{"", "m", "a"}, 0.4, 1.0, 0.1};
  EXPECT_FALSE(LM::conflicts(ends_at_half, 0.5, 0.1));
  EXPECT_TRUE(LM::exists_gap(ends_at_half, 0.5, 0.1, r));
  // fmod(1.1 - 0.2, 1) + 0.1 is above 1: the copy ending where the next
  // repetition starts (1.2) met it by a hair.
  const periodic_entry starts_at_fifth{{"", "m", "b"}, 0.2, 1.0, 0.1};
  EXPECT_FALSE(LM::conflicts(starts_at_fifth, 1.1, 0.1));
  EXPECT_TRUE(LM::exists_gap(starts_at_fifth, 1.1, 0.1, r));
  const periodic_entry third{{"", "m", "c"}, 0.4, 1.0, 0.3};
  EXPECT_FALSE(LM::conflicts(third, 0.7, 0.7));
  EXPECT_TRUE(LM::exists_gap(third, 0.7, 0.7, r));
  // Real overlaps stay conflicts, however small the times.
  EXPECT_TRUE(LM::conflicts(ends_at_half, 0.49, 0.1));
  EXPECT_TRUE(LM::conflicts(starts_at_fifth, 1.11, 0.1));
  EXPECT_TRUE(LM::conflicts(starts_at_fifth, 1.2, 0.1));
  EXPECT_TRUE(LM::conflicts(third, 0.4, 0.1));
  EXPECT_FALSE(LM::exists_gap(ends_at_half, 0.45, 0.1, r));
  EXPECT_FALSE(LM::exists_gap(starts_at_fifth, 1.15, 0.1, r));
  // Moved past the repetition, a start lands where it ends (0.4 + 0.1),
  // not a whole period later.
  EXPECT_DOUBLE_EQ(LM::calc_esfs(0.1, 0.4, 1.0, 0.45, ends_at_half, 3.0), 0.5);
  EXPECT_DOUBLE_EQ(LM::calc_esfs(0.2, 0.1, 0.3, 0.1, {{"", "m", "d"}, 0.1, 0.3, 0.1}, 1.2), 0.2);
  LM::periodic_index index;
  index.add(ends_at_half);
  EXPECT_DOUBLE_EQ(index.move_past(0.1, 0.45, 3.0), 0.5);
}

// An operation of no length (a condition's input or output, an implode)
// at the instant a repetition starts is ranked before it, and meets
// nothing there; inside a repetition, or before the first start of an
// entry, it meets it as any operation does. On an operator whose
// repetitions follow each other with no time between them, it goes where
// one ends and the next starts.
TEST(MultiRounding, AnOperationOfNoLengthGoesAtTheStartOfARepetition) {
  Types::operator_reference r;
  r.last_start = -1.0;
  const periodic_entry e{{"", "m", "a"}, 0.2, 1.0, 0.5};
  struct row {
    double at, duration;
    bool meets;
  };
  for (const row& w : std::vector<row>{{0.2, 0.0, false},
                                       {1.2, 0.0, false},
                                       {3.2, 0.0, false},
                                       {1.7, 0.0, false},
                                       {1.4, 0.0, true},
                                       {0.1, 0.0, true},
                                       {1.2, 0.1, true}}) {
    SCOPED_TRACE(testing::Message() << w.at << " for " << w.duration);
    EXPECT_EQ(LM::conflicts(e, w.at, w.duration), w.meets);
    if (w.at > e.start) {
      EXPECT_EQ(LM::exists_gap(e, w.at, w.duration, r), !w.meets);
    }
  }
  const periodic_entry first{{"", "m", "b"}, 0.0, 1.0, 0.5}, second{{"", "m", "c"}, 0.5, 1.0, 0.5};
  LM::periodic_index index;
  index.add(first);
  index.add(second);
  EXPECT_DOUBLE_EQ(index.move_past(0.0, 0.3, 3.0), 0.5);
  EXPECT_DOUBLE_EQ(index.move_past(0.0, 1.0, 3.0), 1.0);
  EXPECT_THROW(index.move_past(0.1, 0.3, 3.0), Failure);
}

// Moved past a newer first copy, a start may land in a repetition of an
// older one that the walk passed already: it walks again from there and
// takes the gap after both, where one walk refused it.
TEST(MultiRounding, AStartMovedIntoAnOlderRepetitionWalksAgain) {
  const periodic_entry older{{"", "m", "a"}, 1.0, 4.0, 0.5}, newer{{"", "m", "b"}, 0.5, 4.0, 0.5};
  LM::periodic_index index;
  index.add(older);
  index.add(newer);
  EXPECT_DOUBLE_EQ(index.walk(0.3, 4.4, 8.0), 5.0);
  EXPECT_TRUE(index.meets(5.0, 0.3));
  EXPECT_DOUBLE_EQ(index.move_past(0.3, 4.4, 8.0), 5.5);
  // With no gap long enough left, it still fails.
  index.add({{"", "m", "c"}, 1.5, 4.0, 2.8});
  EXPECT_THROW(index.move_past(0.3, 4.4, 8.0), Failure);
}

// ---------------------------------------------------------------------------
// The index against a walk over all entries

TEST(MultiIndex, AnswersAsAWalkOverAllEntries) {
  std::mt19937 rng(77);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const double periods[] = {1.0, 2.0, 3.0, 6.0, 0.0};
  const double durations[] = {0.0, 0.1, 0.25, 0.3, 0.5, 1.0, 0.7};
  int refused = 0, moved = 0, gaps = 0;
  for (int round = 0; round < 300; ++round) {
    LM::periodic_index index;
    std::vector<periodic_entry> all;
    Types::operator_reference r;
    const int n = 1 + pick(12);
    for (int i = 0; i < n; ++i) {
      // Periods of 0 now and then; starts on a grid of tenths, some on the
      // ends of earlier entries.
      const double period = pick(8) == 0 ? 0.0 : periods[pick(4)];
      double start = 0.1 * pick(60);
      if (i > 0 && pick(3) == 0) start = all[static_cast<std::size_t>(pick(i))].start + durations[pick(7)];
      all.push_back({{"", "m", "e" + std::to_string(i)}, start, period, durations[pick(7)]});
      index.add(all.back());
    }
    r.last_start = all.back().start;
    ASSERT_EQ(index.entries().size(), all.size());
    for (int q = 0; q < 40; ++q) {
      const double x = q % 4 == 0 ? all[static_cast<std::size_t>(pick(n))].start + durations[pick(7)] : 0.05 * pick(140);
      const double y = durations[pick(7)] + (pick(5) == 0 ? 2.0 : 0.0);
      bool walk = true;
      for (const periodic_entry& e : all) walk = walk && LM::exists_gap(e, x, y, r);
      EXPECT_EQ(index.gap(x, y, r), walk) << round << " " << x << " " << y;
      gaps += walk ? 1 : 0;
      // The move past every entry, oldest first, again while one is met.
      std::string literal_failure, indexed_failure;
      double literal = x, indexed = x;
      try {
        for (bool met = true; met;) {
          for (const periodic_entry& e : all)
            literal = LM::calc_esfs(y, all.front().start, all.front().period, literal, e, 6.0);
          met = false;
          for (const periodic_entry& e : all) met = met || LM::conflicts(e, literal, y);
        }
      } catch (const Exception& e) {
        literal_failure = e.message();
      }
      try {
        indexed = index.move_past(y, x, 6.0);
      } catch (const Exception& e) {
        indexed_failure = e.message();
      }
      EXPECT_EQ(indexed_failure, literal_failure) << round << " " << x << " " << y;
      if (literal_failure.empty()) {
        EXPECT_EQ(indexed, literal) << round << " " << x << " " << y;
      }
      refused += literal_failure.empty() ? 0 : 1;
      moved += literal_failure.empty() && literal != x ? 1 : 0;
    }
  }
  // Every kind of answer was met.
  EXPECT_GT(refused, 100);
  EXPECT_GT(moved, 100);
  EXPECT_GT(gaps, 100);
}

// The moves past the entries are a fold over them, oldest first: the walk
// over the first k entries goes on over the ones added after them from
// where it stopped, as a walk over all of them from the start, and fails
// where that one fails.
TEST(MultiIndex, AWalkGoesOnFromWhereItStopped) {
  std::mt19937 rng(78);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const double periods[] = {1.0, 2.0, 3.0, 6.0};
  const double durations[] = {0.0, 0.1, 0.25, 0.3, 0.5, 1.0};
  int went_on = 0, failed_on = 0;
  for (int round = 0; round < 300; ++round) {
    LM::periodic_index index;
    std::vector<periodic_entry> all;
    const int n = 2 + pick(12), k = 1 + pick(n - 1);
    const auto add = [&](int i) {
      const double start = i > 0 && pick(3) == 0 ? all[static_cast<std::size_t>(pick(i))].start + durations[pick(6)]
                                                 : 0.1 * pick(60);
      all.push_back({{"", "m", "e" + std::to_string(i)}, start, periods[pick(4)], durations[pick(6)]});
      index.add(all.back());
    };
    for (int i = 0; i < k; ++i) add(i);
    const double x = 0.05 * pick(140), y = durations[pick(6)];
    std::optional<double> part;
    try {
      part = index.walk(y, x, 6.0);
    } catch (const Failure&) {
    }
    for (int i = k; i < n; ++i) add(i);
    std::optional<double> whole, on;
    try {
      whole = index.walk(y, x, 6.0);
    } catch (const Failure&) {
    }
    if (part) {
      try {
        on = index.walk(y, *part, 6.0, static_cast<std::size_t>(k));
      } catch (const Failure&) {
      }
    }
    // A walk past twice the hyper-period over the first entries is so over
    // all of them.
    EXPECT_EQ(on, whole) << round;
    went_on += on ? 1 : 0;
    failed_on += part && !whole ? 1 : 0;
    // The test at the end, against every entry.
    if (whole) {
      bool met = false;
      for (const periodic_entry& e : all) met = met || LM::conflicts(e, *whole, y);
      EXPECT_EQ(index.meets(*whole, y), met) << round;
    }
  }
  EXPECT_GT(went_on, 50);
  EXPECT_GT(failed_on, 5);
}

// Many first copies on one operator, most of them starting after the start
// walked from: the walk finds the oldest one met among them as the fold over
// all entries does, while the index grows past several sizes.
TEST(MultiIndex, AWalkAmongManyLaterStartsMeetsTheOldestFirst) {
  std::mt19937 rng(79);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const double periods[] = {4.0, 8.0, 0.0};
  const double durations[] = {0.0, 0.05, 0.1, 0.3};
  int moved = 0;
  for (int round = 0; round < 60; ++round) {
    LM::periodic_index index;
    std::vector<periodic_entry> all;
    const int n = 1 + pick(150);
    for (int i = 0; i < n; ++i) {
      all.push_back({{"", "m", "e" + std::to_string(i)}, 0.05 * pick(160), periods[pick(3)], durations[pick(4)]});
      index.add(all.back());
    }
    for (int q = 0; q < 20; ++q) {
      const double x = 0.05 * pick(160), y = durations[pick(4)];
      const auto from = static_cast<std::size_t>(pick(n));
      std::optional<double> literal = x, indexed;
      try {
        for (std::size_t i = from; i < all.size(); ++i)
          *literal = LM::calc_esfs(y, all.front().start, all.front().period, *literal, all[i], 8.0);
      } catch (const Failure&) {
        literal.reset();
      }
      try {
        indexed = index.walk(y, x, 8.0, from);
      } catch (const Failure&) {
      }
      EXPECT_EQ(indexed, literal) << round << " " << x << " " << y << " " << from;
      moved += literal && *literal != x ? 1 : 0;
    }
  }
  EXPECT_GT(moved, 300);
}

// ---------------------------------------------------------------------------
// Runs both ways

// What a run leaves, as text.
struct outcome {
  std::string failure;
  std::string result;
  std::map<std::string, std::string> described;
  std::vector<std::string> records;
  std::deque<adeq_id> operations;
  std::deque<std::int64_t> operators;
  std::int64_t order = 0;
  bool transient = false;
  // Operations that start before one of their inputs has ended, and copies
  // k > 0 that start later than k periods after their copy 0.
  std::vector<std::string> early;
  int late_copies = 0;
  bool operator==(const outcome&) const = default;
};

// Every operation starts once its inputs have ended (a Delay's and a
// Constant's value is there from the start); a copy k > 0 starts k periods
// after its copy 0, or later when its inputs come later.
void check_starts(adequation_graph& g, outcome& o) {
  std::vector<adeq_id> ids;
  for (const auto& [id, op] : Adequation_spec::operations(g)) ids.push_back(id);
  for (const adeq_id id : ids) {
    const adeq_operation op = *g.operations.find(id);
    for (const auto& d : op.t_opn_pred_dependences) {
      const adeq_operation& source = *g.operations.find(d.source);
      if (AT::is_constant(source) || AT::is_delaying(source)) continue;
      if (op.t_opn_esfs < Schedule::get_eefs(g, d.source) - 1e-9)
        o.early.push_back(AT::get_opn_full_display_name(g, id) + " before " +
                          AT::get_opn_full_display_name(g, d.source));
    }
    if (op.t_opn_copy_index == 0 || AT::is_delay(op) || !std::holds_alternative<AT::Calcul>(op.t_opn_class)) continue;
    const adeq_id original = Adequation_spec::get_opn_identifier_from_path(g, op.t_opn_path, 0);
    const double periodic = AT::get_opn_esfs(g, original) + static_cast<double>(op.t_opn_copy_index * op.t_opn_period);
    if (op.t_opn_esfs < periodic) o.early.push_back(AT::get_opn_full_display_name(g, id) + " before its period");
    if (op.t_opn_esfs > periodic) ++o.late_copies;
  }
}

// Random applications: chains of a sensor (period p), maybe a step (p),
// and a sink of m values every m.p; some sinks also read a second chain of
// the same period through a join. Hyper-period 12 or 60. The operators
// share one bus (`network` 0), sit in a line of point-to-point links (1), or
// on two buses that meet at one operator (2): there routes take several
// hops, and a copy of a datum may appear nearer an operator than the one a
// route started from.
std::string random_application(std::mt19937& rng, int chains, int operators, bool decimal, int hyper,
                               int network = 0) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Periods that divide one another (the pre-assignment refuses others).
  const std::vector<std::vector<int>> ladders =
      hyper == 12 ? std::vector<std::vector<int>>{{2, 4, 12}, {3, 6, 12}, {1, 2, 4, 12}, {4, 12}}
                  : std::vector<std::vector<int>>{{5, 10, 30, 60}, {15, 30, 60}, {6, 12, 60}, {10, 20, 60}};
  const std::vector<int>& divisors = ladders[static_cast<std::size_t>(pick(static_cast<int>(ladders.size())))];
  std::string text = R"(corvane_version : "7.0.8"

def sensor src :
 ! int o 0 ;

def algorithm step :
 ? int x 0 ;
 ! int y 0 ;

def algorithm join :
 ? int a 0 ;
 ? int b 0 ;
 ! int y 0 ;

)";
  std::vector<int> sizes;
  for (int m = 1; m <= 12; ++m) {
    sizes.push_back(m);
    text += Printf::sprintf("def actuator sink%d :\n ? int%s v 0 ;\n\n", m, m == 1 ? "" : "[" + std::to_string(m) + "]");
  }
  text += "def algorithm app :\nconditions: true;\nreferences:\n";
  std::string deps;
  // The last chain made of each period: a join reads it.
  std::map<int, std::string> last_of_period;
  for (int c = 0; c < chains; ++c) {
    const int p = divisors[static_cast<std::size_t>(pick(static_cast<int>(divisors.size()) - 1))];
    std::vector<int> multiples;
    for (const int d : divisors)
      if (d % p == 0 && d / p <= 12) multiples.push_back(d / p);
    const int m = multiples[static_cast<std::size_t>(pick(static_cast<int>(multiples.size())))];
    const std::string s = "s" + std::to_string(c), a = "a" + std::to_string(c);
    text += Printf::sprintf(" src %s %d;\n sink%d %s %d;\n", s, p, m, a, p * m);
    std::string into_sink = s + ".o";
    const int kind = pick(3);
    if (kind == 1) {
      const std::string f = "f" + std::to_string(c);
      text += Printf::sprintf(" step %s %d;\n", f, p);
      deps += Printf::sprintf(" strong_precedence_data %s.o -> %s.x;\n", s, f);
      into_sink = f + ".y";
    } else if (kind == 2 && last_of_period.count(p) != 0) {
      const std::string j = "j" + std::to_string(c);
      text += Printf::sprintf(" join %s %d;\n", j, p);
      deps += Printf::sprintf(" strong_precedence_data %s.o -> %s.a;\n strong_precedence_data %s -> %s.b;\n", s, j,
                              last_of_period[p], j);
      into_sink = j + ".y";
    }
    last_of_period[p] = s + ".o";
    // Over links or two buses, a second reader of some sensors: the copies
    // the first reader's transfers leave on the way may be nearer the
    // second's operator than the sensor.
    if (network != 0 && pick(2) == 0) {
      const std::string t = "g" + std::to_string(c);
      text += Printf::sprintf(" step %s %d;\n", t, p);
      deps += Printf::sprintf(" strong_precedence_data %s.o -> %s.x;\n", s, t);
    }
    deps += Printf::sprintf(" strong_precedence_data %s -> %s.v;\n", into_sink, a);
  }
  text += "dependences:\n" + deps + "\ndef operator cpu :\n";
  text += network == 1 ? "gate link l0;\ngate link l1;\n" : network == 2 ? "gate bus b0;\ngate bus b1;\n" : "gate bus b0;\n";
  // Durations: decimals (0.1, 0.3, ...) or binary fractions, scaled so that
  // the operators are loaded about half.
  const double scale = std::min(1.0, static_cast<double>(operators) / (chains * 0.8)) * hyper / 12.0;
  const double decimals[] = {0.1, 0.3, 0.2, 0.7};
  const double binaries[] = {0.125, 0.25, 0.5, 0.0625};
  const auto duration = [&] { return scale * (decimal ? decimals[pick(4)] : binaries[pick(4)]); };
  text += Printf::sprintf(" src = %s;\n step = %s;\n join = %s;\n", Printf::sprintf("%g", duration()),
                          Printf::sprintf("%g", duration()), Printf::sprintf("%g", duration()));
  for (const int m : sizes) text += Printf::sprintf(" sink%d = %g;\n", m, duration());
  text += Printf::sprintf(" Implode_int = 0;\n\ndef media bus :\nsammp;\n int = %g;\n\n", decimal ? 0.1 : 0.0625);
  if (network == 1) text += Printf::sprintf("def media link :\nsampp;\n int = %g;\n\n", decimal ? 0.3 : 0.125);
  text += "def architecture board :\noperators:\n";
  for (int p = 1; p <= operators; ++p) text += Printf::sprintf(" cpu P%d;\n", p);
  text += " main operator P1;\nmedias:\n";
  const int middle = (operators + 1) / 2;
  if (network == 0) {
    text += " bus B broadcast;\nconnections:\n";
    for (int p = 1; p <= operators; ++p) text += Printf::sprintf(" P%d.b0 B;\n", p);
  } else if (network == 1) {
    for (int p = 1; p < operators; ++p) text += Printf::sprintf(" link L%d no_broadcast;\n", p);
    text += "connections:\n";
    for (int p = 1; p < operators; ++p) text += Printf::sprintf(" P%d.l1 L%d;\n P%d.l0 L%d;\n", p, p, p + 1, p);
  } else {
    text += " bus B broadcast;\n bus C broadcast;\nconnections:\n";
    for (int p = 1; p <= middle; ++p) text += Printf::sprintf(" P%d.b0 B;\n", p);
    for (int p = middle; p <= operators; ++p) text += Printf::sprintf(" P%d.b1 C;\n", p);
  }
  return text + "\nmain algorithm app;\nmain architecture board;\n";
}

// The fast path goes with gaps kept as trees and estimated trials, the
// literal one with lists and every trial made.
struct way {
  bool fast = true;
  bool trees = true;
  bool estimate = true;
  bool check = false;  // each estimated trial made too and compared
};

class Multi_fast : public Multi_fixture::Test {
 protected:
  static constexpr way literal_way{false, false, false};
  // With `spread`, one run of the heuristic with the operations of the
  // pre-assignment's groups free to go on any operator where they find a
  // gap, instead of the whole adequation.
  static outcome run(const adequation_graph& original, way w, bool spread = false) {
    LM::Make_multi driver(Latency_adequation::silent_progress_box());
    driver.set_fast_path(w.fast);
    driver.set_balanced_gaps(w.trees);
    driver.set_trial_estimate(w.estimate);
    driver.set_check_trial_estimate(w.check);
    outcome o;
    try {
      auto [g, s] = spread ? driver.run_once(Adequation_spec::copy_graph(original), {}, true)
                           : driver.adequation(Adequation_spec::copy_graph(original));
      o.result = Write::string_of_result(g, s.schedules);
      o.described = Result_describe::describe(g);
      for (const auto& [id, op] : Adequation_spec::operations(g))
        o.records.push_back(std::to_string(id) + " " + AT::get_opn_full_display_name(g, id) + " esfs " +
                            std::to_string(op->t_opn_esfs) + " eefs " + Adeq_dbg::string_opn_eefs(g, id) + " last " +
                            Adeq_dbg::string_opn_last_sched_opn(g, id) + " order " +
                            std::to_string(op->t_opn_adeq_order) + " rank " + std::to_string(op->t_opn_rank) +
                            " transient " +
                            (op->t_opn_in_trans ? std::to_string(*op->t_opn_in_trans) : std::string("-")));
      o.operations = s.operations_log;
      o.operators = s.operators_log;
      o.order = s.schedules.order;
      o.transient = Adequation_core::exists_transient_phase(s);
      check_starts(g, o);
    } catch (const Exception& e) {
      o.failure = e.message();
    }
    return o;
  }
};

TEST_F(Multi_fast, SameRunsBothWays) {
  std::mt19937 rng(2026);
  int scheduled = 0, transfers = 0, transient = 0, failed = 0, routed = 0, late = 0;
  struct size {
    int chains, operators, hyper;
    int network = 0;
  };
  const std::vector<size> sizes{{3, 2, 12},       {8, 2, 12},       {8, 3, 60},       {20, 4, 12},
                                {30, 6, 60},      {40, 4, 12},      {12, 3, 12, 1},   {30, 5, 60, 1},
                                {20, 4, 12, 2},   {40, 5, 60, 2}};
  int round = 0;
  for (const size& z : sizes) {
    for (int i = 0; i < 8; ++i, ++round) {
      SetUp();
      const bool decimal = i % 2 == 0;
      const std::string text = random_application(rng, z.chains, z.operators, decimal, z.hyper, z.network);
      // The pre-assignment refuses an application it cannot share out, or
      // whose first copies fit between no repetitions.
      std::optional<adequation_graph> unrolled;
      const std::string refused = failure_text([&] { unrolled = load(text); });
      if (!unrolled) {
        EXPECT_TRUE(refused.find("The system is not schedulable.") != std::string::npos || refused == no_schedule)
            << round << refused;
        ++failed;
        TearDown();
        continue;
      }
      const outcome fast = run(*unrolled, {});
      const outcome literal = run(*unrolled, literal_way);
      // The fast path with lists, and with every trial made.
      EXPECT_TRUE(fast == run(*unrolled, {true, false, true})) << round;
      EXPECT_TRUE(fast == run(*unrolled, {true, true, false})) << round;
      EXPECT_TRUE(fast == run(*unrolled, {true, true, true, true})) << round;
      EXPECT_EQ(fast.failure, literal.failure) << round;
      EXPECT_EQ(fast.result, literal.result) << round;
      EXPECT_EQ(fast.described, literal.described) << round;
      EXPECT_EQ(fast.records, literal.records) << round;
      EXPECT_EQ(fast.operations, literal.operations) << round;
      EXPECT_EQ(fast.operators, literal.operators) << round;
      EXPECT_EQ(fast.order, literal.order) << round;
      EXPECT_EQ(fast.transient, literal.transient) << round;
      if (!(fast == literal)) ADD_FAILURE() << "round " << round << ":\n" << text;
      EXPECT_EQ(fast.early, std::vector<std::string>{}) << round;
      if (fast.failure.empty()) {
        ++scheduled;
        late += fast.late_copies > 0 ? 1 : 0;
        transient += fast.transient ? 1 : 0;
        transfers += fast.result.find("Send") != std::string::npos ? 1 : 0;
        routed += z.network != 0 && fast.result.find("Send") != std::string::npos ? 1 : 0;
      } else {
        ++failed;
      }
      TearDown();
    }
  }
  // Most runs schedule, with transfers between operators.
  EXPECT_GE(scheduled, 30);
  EXPECT_GE(transfers, 20);
  EXPECT_GE(routed, 12);
  // Some copies wait for inputs that come later than their period.
  EXPECT_GE(late, 1);
  std::cout << "scheduled " << scheduled << " with transfers " << transfers << " transient " << transient
            << " failed " << failed << " over links or two buses " << routed << " with late copies " << late
            << "\n";
}

// Spread freely, the operations try every operator, and each trial of a
// first copy looks for a gap among the repetitions there (the fast path
// goes on from the moves it made for fewer first copies): the same runs
// both ways, scheduled or refused alike.
TEST_F(Multi_fast, SpreadRunsSameBothWays) {
  std::mt19937 rng(2027);
  int scheduled = 0, refused = 0, round = 0;
  struct size {
    int chains, operators, hyper;
  };
  // The last sizes fill the operators enough that a walk past the
  // repetitions goes on past first copies placed after it began.
  const std::vector<size> sizes{{8, 2, 12}, {20, 3, 12}, {30, 4, 60}, {40, 3, 12},
                                {16, 2, 12}, {24, 2, 60}, {60, 3, 60}};
  for (const size& z : sizes) {
    for (int i = 0; i < 6; ++i, ++round) {
      SetUp();
      // The bus times the precedences too: spread freely, an operation may
      // go away from what it follows without data.
      std::string text = random_application(rng, z.chains, z.operators, i % 2 == 0, z.hyper);
      text.replace(text.find("sammp;\n"), 7, "sammp;\n prec_synchro = 0;\n");
      // Every application is drawn, which keeps the draws of the others;
      // those of binary durations are left to the runs above, for time.
      if (i % 2 != 0) {
        TearDown();
        continue;
      }
      std::optional<adequation_graph> unrolled;
      failure_text([&] { unrolled = load(text); });
      if (!unrolled) {
        TearDown();
        continue;
      }
      const outcome fast = run(*unrolled, {}, true);
      const outcome literal = run(*unrolled, literal_way, true);
      EXPECT_EQ(fast.failure, literal.failure) << round;
      EXPECT_EQ(fast.records, literal.records) << round;
      EXPECT_TRUE(fast == literal) << round << ":\n" << text;
      EXPECT_EQ(fast.early, std::vector<std::string>{}) << round;
      (fast.failure.empty() ? scheduled : refused) += 1;
      TearDown();
    }
  }
  EXPECT_GE(scheduled, 10);
  std::cout << "spread freely: scheduled " << scheduled << " refused " << refused << "\n";
}

// Small control loops side by side, spread freely: the first copies
// waiting for an operator mostly start after its last operation, and those
// of one duration walk past the same repetitions there (on the fast path,
// one walk for all of them, gone on with as first copies are added): the
// same runs both ways, at two loads. With a bus that times the values only,
// the trials that would need a precedence across it are left (on the fast
// path, remembered as left until what they read changes). (A run alone may
// read a Delay's value early; the whole adequation refuses such runs.)
TEST_F(Multi_fast, ControlLoopsSpreadSameBothWays) {
  int scheduled = 0, refused = 0;
  for (const bus_timing timing : {bus_timing::values_and_precedences, bus_timing::values_only})
    for (const int loops : {5, 24})
      for (const double busy : {0.75, 0.9}) {
        SetUp();
        const std::string where = Printf::sprintf("%d %g %d", loops, busy, static_cast<int>(timing));
        const adequation_graph unrolled = load(control_loops(loops, busy, timing));
        const outcome fast = run(unrolled, {}, true);
        const outcome literal = run(unrolled, literal_way, true);
        EXPECT_EQ(fast.failure, literal.failure) << where;
        EXPECT_EQ(fast.records, literal.records) << where;
        EXPECT_TRUE(fast == literal) << where;
        (fast.failure.empty() ? scheduled : refused) += 1;
        TearDown();
      }
  // Both outcomes are met.
  EXPECT_GE(scheduled, 1);
  EXPECT_GE(refused, 1);
}

// Loops with a mode: the condition operations go on any operator, and over
// a bus that times the values only, their trials on an operator other than
// that of what they follow need a precedence no medium times. On the fast
// path such a trial is remembered as stopped while the copies it routed from
// stay, whatever the bus's gaps become: the same runs both ways, the whole
// adequation and one run spread freely.
TEST_F(Multi_fast, ModeLoopsSameBothWays) {
  int scheduled = 0;
  for (const bus_timing timing : {bus_timing::values_and_precedences, bus_timing::values_only})
    for (const loop_mode mode : {loop_mode::every_4, loop_mode::every_8})
      for (const int loops : {4, 16})
        for (const bool spread : {false, true}) {
          SetUp();
          const std::string where = Printf::sprintf("%d %d %d %d", loops, static_cast<int>(mode),
                                                    static_cast<int>(timing), spread ? 1 : 0);
          const adequation_graph unrolled = load(mode_loops(loops, 0.75, mode, timing));
          const outcome fast = run(unrolled, {}, spread);
          const outcome literal = run(unrolled, literal_way, spread);
          EXPECT_EQ(fast.failure, literal.failure) << where;
          EXPECT_EQ(fast.records, literal.records) << where;
          EXPECT_TRUE(fast == literal) << where;
          // The trials of the alternatives' operations elsewhere than what
          // they follow bring the mode's value over first: their estimates
          // are checked against the trials made.
          EXPECT_TRUE(fast == run(unrolled, {true, true, true, true}, spread)) << where;
          scheduled += fast.failure.empty() ? 1 : 0;
          TearDown();
        }
  EXPECT_GE(scheduled, 8);
}

// Forty loops side by side on four operators, each with a mode choosing how
// its fast values are combined: gathered loop by loop, they pass no value
// over the bus, and that placement is run first and kept. The
// pre-assignment's run, which parts the modes' alternatives from their
// loops and waits for their values on the bus, is not made at all. At load
// 0.9 the loops fit the operators only with each mode's alternatives
// counted as the larger of the two, which is all that runs.
TEST_F(Multi_fast, ManyModeLoopsAreScheduledInTheOneRunOfTheirGathering) {
  for (const double busy : {0.75, 0.9})
    for (const bus_timing timing : {bus_timing::values_only, bus_timing::values_and_precedences})
      for (const loop_mode mode : {loop_mode::every_8, loop_mode::every_4}) {
        SetUp();
        SCOPED_TRACE(Printf::sprintf("%g %d %d", busy, static_cast<int>(mode), static_cast<int>(timing)));
        Run_fixture::recorder progress;
        LM::Make_multi driver(progress.box());
        auto [g, s] = driver.adequation(load(mode_loops(40, busy, mode, timing)));
        std::size_t runs = 0;
        for (const std::string& call : progress.calls) runs += call.rfind("create ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(runs, 1u);
        for (const auto& [x, op] : Adequation_spec::operations(g)) {
          EXPECT_FALSE(AT::is_communication_id(g, x)) << AT::get_opn_fullname(g, x);
          EXPECT_TRUE(op->t_opn_operator) << AT::get_opn_fullname(g, x);
        }
        TearDown();
      }
}

// Random control loops whose first schedule leaves an operator more work
// than a hyper-period holds (loop 867: P0 running 9 of every 8): the
// adequation made again, each operation kept off the next hyper-period's
// operations and no operator given more than the hyper-period, is the same
// both ways.
TEST_F(Multi_fast, OverloadedLoopsMadeAgainSameBothWays) {
  for (const std::uint64_t seed : {43, 137, 197, 867}) {
    SetUp();
    const adequation_graph unrolled = load(Random_app::generate(seed, Random_app::variety::delays).cvn);
    const outcome fast = run(unrolled, {});
    const outcome literal = run(unrolled, literal_way);
    EXPECT_EQ(fast.failure, "") << seed;
    EXPECT_EQ(fast.records, literal.records) << seed;
    EXPECT_TRUE(fast == literal) << seed;
    TearDown();
  }
}

TEST_F(Multi_fast, ExamplesSameBothWays) {
  // A multipoint bus and a point-to-point link.
  const std::string examples = std::string(CORVANE_SOURCE_DIR) + "/examples";
  for (const char* name : {"multiperiod.cvn", "multirate.cvn"}) {
    SCOPED_TRACE(name);
    SetUp();
    Read::library_directories() = {examples + "/libs"};
    Read::update_libraries();
    const adequation_graph unrolled = load(Cvn_fixture::read_file(examples + "/" + name));
    const outcome fast = run(unrolled, {});
    EXPECT_EQ(fast.failure, "");
    EXPECT_EQ(fast.early, std::vector<std::string>{});
    EXPECT_TRUE(fast == run(unrolled, literal_way));
    EXPECT_TRUE(fast == run(unrolled, {true, false, true}));
    EXPECT_TRUE(fast == run(unrolled, {true, true, false}));
    TearDown();
  }
}

}  // namespace
