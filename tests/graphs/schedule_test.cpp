// Schedulers: earliest starts on operators and media, free gaps, scheduling
// and descheduling, gap backups, ranks and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>

#include "graphs/schedule.hpp"
#include "graphs/schedule_fixture.hpp"
#include "support/guards.hpp"

namespace {

using namespace Schedule_fixture;
using Adeq_fixture::failure_text;
using Schedule::gap;

using ScheduleTest = Schedule_fixture::Test;

// ---------------------------------------------------------------------------
// Operators

TEST_F(ScheduleTest, OperatorHolesAreNeverFilled) {
  const adeq_id a = computation("a", "a"), bb = computation("b", "b"), c = computation("c", "c");
  place(a, p1, 0.0, 2.0);
  place(bb, p1, 2.0, 5.0);
  prepare(p1, c);
  // c lasts 1 and would fit at 1 or before a, but an operator only appends.
  EXPECT_EQ(Schedule::esfs_cond(g(), c, p1, 1.0, s), 5.0);
  EXPECT_EQ(Schedule::esfs_cond(g(), c, p1, 7.0, s), 7.0);
  // The end times read on the way are stored.
  EXPECT_EQ(Adequationtypes::get_opn_eefs(g(), bb), 5.0);
  // Another operator is free.
  prepare(p2, c);
  EXPECT_EQ(Schedule::esfs_cond(g(), c, p2, 1.0, s), 1.0);
}

TEST_F(ScheduleTest, ExclusiveContextsOverlapOnAnOperator) {
  const adeq_id one = computation("one", "d", {when(1)});
  const adeq_id two = computation("two", "a", {when(2)});
  const adeq_id also_one = computation("also_one", "a", {when(1)});
  const adeq_id always = computation("always", "a");
  const adeq_id bare = computation("bare", "a", {});
  place(one, p1, 0.0, 4.0);
  for (adeq_id op : {two, also_one, always, bare}) prepare(p1, op);
  struct Case {
    const char* what;
    adeq_id op;
    double expected;
  };
  const Case cases[] = {
      {"the other value of the same variable", two, 0.0},
      {"the same value", also_one, 4.0},
      {"unconditioned", always, 4.0},
      {"empty condition list", bare, 4.0},
  };
  for (const auto& c : cases) EXPECT_EQ(Schedule::esfs_cond(g(), c.op, p1, 0.0, s), c.expected) << c.what;
  // Once `two` is placed, an unconditioned operation waits for both.
  place(two, p1, 0.0, 2.0);
  EXPECT_EQ(Schedule::esfs_cond(g(), always, p1, 0.0, s), 4.0);
  EXPECT_EQ(s.find(p1)->contexts.size(), 4u);  // also_one shares the context of one
}

// An operation with a time of its own (a copy repeating its original)
// goes into the first free gap from then that holds it, over the contexts
// not exclusive with its conditions.
TEST_F(ScheduleTest, FreeStartFindsTheFirstGapThatHoldsTheOperation) {
  const adeq_id a = computation("a", "a"), bb = computation("b", "b");
  const adeq_id other = computation("other", "a", {when(2)});
  place(a, p1, 0.0, 2.0);
  place(bb, p1, 3.0, 5.0);
  place(other, p1, 5.0, 9.0);
  const Adequationtypes::adeq_conditions none{}, one{when(1)}, two{when(2)};
  struct Case {
    double at, duration;
    const Adequationtypes::adeq_conditions& conditions;
    double expected;
  };
  for (const Case& c : std::vector<Case>{{1.0, 1.0, none, 2.0},  // after a, before b
                                         {2.5, 0.5, none, 2.5},  // in the gap as it is
                                         {1.0, 2.0, none, 9.0},  // no room before b: after other
                                         {1.0, 2.0, one, 5.0},   // other is of another value
                                         {4.0, 0.0, two, 5.0},   // nothing lasts over b
                                         {10.0, 3.0, none, 10.0}})
    EXPECT_EQ(Schedule::free_start(p1, c.conditions, c.at, c.duration, s), c.expected) << c.at << " " << c.duration;
}

// Where the time lines run again every period, an operation also keeps off
// the operations one and two periods before and after its time, whatever
// their conditions (another repetition takes its own); one of no length
// takes no time from them.
TEST_F(ScheduleTest, FreeStartModuloKeepsOffTheOtherRepetitions) {
  const adeq_id a = computation("a", "a"), bb = computation("b", "b");
  const adeq_id other = computation("other", "a", {when(2)});
  place(a, p1, 0.0, 1.0);
  place(bb, p1, 2.0, 3.0);
  place(other, p1, 5.0, 6.0);
  const Adequationtypes::adeq_conditions none{}, one{when(1)};
  const Schedule::resource& r = *s.find(p1);
  struct Case {
    double at, duration, period;
    const Adequationtypes::adeq_conditions& conditions;
    double expected;
  };
  for (const Case& c : std::vector<Case>{
           {8.5, 1.0, 8.0, none, 9.0},    // a again at 8..9
           {8.5, 1.0, 0.0, none, 8.5},    // no period: as free_start
           {9.0, 2.0, 8.0, none, 11.0},   // b again at 10..11
           {12.5, 1.0, 8.0, one, 14.0},   // other again at 13..14, whatever its value
           {4.5, 1.0, 8.0, one, 4.5},     // in its own repetition, other is of another value
           {16.5, 1.0, 8.0, none, 17.0},  // a two periods later, at 16..17
           {8.5, 0.0, 8.0, none, 8.5},    // of no length
           {0.5, 1.0, 8.0, none, 1.0}})   // past a, then clear of every repetition
    EXPECT_EQ(Schedule::free_start_modulo(r, c.conditions, c.at, c.duration, c.period), c.expected)
        << c.at << " " << c.duration << " " << c.period;
}

// Searches from starts met before end where the time lines say now: an
// operation taken off frees its interval for the next search, one put on
// closes it again, whatever the searches before found.
TEST_F(ScheduleTest, FreeStartFollowsTheTimeLinesAsTheyChange) {
  const adeq_id a = computation("a", "a"), bb = computation("b", "b"), c = computation("c", "c");
  place(a, p1, 0.0, 2.0);
  place(bb, p1, 2.0, 4.0);
  place(c, p1, 4.0, 6.0);
  const Adequationtypes::adeq_conditions none{};
  // From within a and from the end of a: the same walk past b and c.
  EXPECT_EQ(Schedule::free_start(p1, none, 1.0, 1.0, s), 6.0);
  EXPECT_EQ(Schedule::free_start(p1, none, 2.0, 1.0, s), 6.0);
  Schedule::deschedule(g(), bb, p1, s);
  EXPECT_EQ(Schedule::free_start(p1, none, 1.0, 1.0, s), 2.0);
  EXPECT_EQ(Schedule::free_start(p1, none, 2.0, 1.0, s), 2.0);
  EXPECT_EQ(Schedule::free_start(p1, none, 1.0, 3.0, s), 6.0);
  place(bb, p1, 2.5, 3.0);
  EXPECT_EQ(Schedule::free_start(p1, none, 1.0, 0.5, s), 2.0);
  EXPECT_EQ(Schedule::free_start(p1, none, 1.0, 1.0, s), 3.0);
  EXPECT_EQ(Schedule::free_start(p1, none, 1.0, 1.5, s), 6.0);
}

// An operation of no length placed at the start of another after it (a
// condition's input, say) is the newest of the entries of that start: the
// other one still takes its time, whether it is the last of the operator or
// not, until it is descheduled.
TEST_F(ScheduleTest, FreeStartSeesAnOperationThatOneOfNoLengthStartsWith) {
  const adeq_id a = computation("a", "a"), z = computation("z", "b"), mark = computation("mark", "a");
  const adeq_id after = computation("after", "a");
  place(a, p1, 0.0, 2.0);
  place(z, p1, 4.0, 6.0);
  place(mark, p1, 4.0, 4.0);
  struct Case {
    double at, duration, expected;
  };
  const std::vector<Case> cases{{4.0, 0.5, 6.0},   // at their start
                                {5.0, 0.5, 6.0},   // within z
                                {3.0, 1.5, 6.0},   // into z
                                {2.0, 2.0, 2.0},   // up to their start
                                {6.0, 1.0, 6.0}};  // after z
  for (const bool last : {true, false}) {
    if (!last) place(after, p1, 8.0, 9.0);
    for (const Case& c : cases)
      EXPECT_EQ(Schedule::free_start(p1, {}, c.at, c.duration, s), c.expected)
          << (last ? "last: " : "before another: ") << c.at << " " << c.duration;
  }
  Schedule::deschedule(g(), z, p1, s);
  EXPECT_EQ(Schedule::free_start(p1, {}, 4.0, 0.5, s), 4.0);
}

// While the time lines only gain entries, what was busy stays busy: the free
// start from a time is the free start from the one found from there before,
// over conditions exclusive or not, operations of no length at the start of
// others included. Taking an entry off is counted, so that a caller knows
// when this no longer holds.
TEST_F(ScheduleTest, AFreeStartGoesOnFromTheOneFoundBeforeWhileEntriesAreOnlyAdded) {
  const std::vector<Adequationtypes::adeq_conditions> lists{{adeq_condition{}}, {when(1)}, {when(2)}};
  std::mt19937 random(97);
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  struct Probe {
    double at, duration;
    std::size_t list;
    double found;
    std::uint64_t seq;  // the time lines' next scheduling number when found
  };
  const auto next_seq = [&] { return s.find(p1)->contexts.next_seq; };
  int kept = 0, moved = 0;
  std::vector<Probe> probes;
  std::vector<std::pair<adeq_id, double>> spans;  // placed with a length, and their starts
  for (int n = 0; n < 120; ++n) {
    const std::size_t list = random() % lists.size();
    const std::string name = "op" + std::to_string(n);
    const adeq_id op = computation(name, "a", lists[list]);
    prepare(p1, op);
    if (n % 7 == 6 && !spans.empty()) {
      // A condition's input: no length, at the start of an operation there.
      const double at = spans[random() % spans.size()].second;
      place(op, p1, at, at);
    } else {
      // Quarter-unit times, so that starts and ends meet exactly.
      const double duration = std::floor(uniform(0.0, 3.0) * 4.0) / 4.0;
      const double at = Schedule::free_start(p1, lists[list], std::floor(uniform(0.0, 40.0) * 4.0) / 4.0, duration, s);
      place(op, p1, at, at + duration);
      if (duration > 0.0) spans.emplace_back(op, at);
    }
    for (Probe& p : probes) {
      const double again = Schedule::free_start(p1, lists[p.list], p.at, p.duration, s);
      ASSERT_EQ(again, Schedule::free_start(p1, lists[p.list], p.found, p.duration, s))
          << "from " << p.at << " for " << p.duration << " after " << n << " placements";
      ASSERT_GE(again, p.found);
      // Where no entry placed since takes time there, it is still free.
      if (!Schedule::entries_since_meet(*s.find(p1), p.seq, p.found, p.duration)) {
        ASSERT_EQ(again, p.found) << "from " << p.at << " for " << p.duration << " after " << n << " placements";
        ++kept;
      }
      moved += again != p.found;
      p.found = again;
      p.seq = next_seq();
    }
    const double duration = std::floor(uniform(0.0, 2.0) * 4.0) / 4.0;
    const double at = std::floor(uniform(0.0, 40.0) * 4.0) / 4.0;
    probes.push_back({at, duration, list, Schedule::free_start(p1, lists[list], at, duration, s), next_seq()});
  }
  // Both ways were taken.
  EXPECT_GT(kept, 100);
  EXPECT_GT(moved, 100);
  EXPECT_EQ(s.find(p1)->contexts.removals, 0u);
  Schedule::deschedule(g(), spans.front().first, p1, s);
  EXPECT_EQ(s.find(p1)->contexts.removals, 1u);
}

// The free start is the first time from which no entry of a context not
// exclusive of the conditions takes time, however the entries came and went
// and whatever order the contexts are kept in: checked against every entry
// walked, with operations of no length among the others, over an operator
// with a context per value of a condition and an unconditioned one.
TEST_F(ScheduleTest, FreeStartAnswersAsEveryEntryWalkedWhileEntriesComeAndGo) {
  constexpr int values = 6;  // contexts 1..6 exclude one another; 0 excludes none
  const auto list_of = [&](int v) {
    return v == 0 ? Adequationtypes::adeq_conditions{adeq_condition{}} : Adequationtypes::adeq_conditions{when(v)};
  };
  std::mt19937 random(1234);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  struct placed {
    adeq_id op;
    int list;
    double start, end;
  };
  std::vector<placed> on;
  const auto walked = [&](int list, double at, double duration) {
    double t = at;
    for (bool moved = true; moved;) {
      moved = false;
      for (const placed& p : on)
        if ((list == 0 || p.list == 0 || p.list == list) && p.start < t + duration && p.end > t) {
          t = p.end;
          moved = true;
        }
    }
    return t;
  };
  int removed = 0;
  for (int n = 0; n < 400; ++n) {
    if (!on.empty() && pick(4) == 0) {
      const std::size_t k = static_cast<std::size_t>(pick(static_cast<int>(on.size())));
      Schedule::deschedule(g(), on[k].op, p1, s);
      on.erase(on.begin() + static_cast<std::ptrdiff_t>(k));
      ++removed;
    } else {
      const int list = pick(values + 1);
      const adeq_id op = computation("op" + std::to_string(n), "a", list_of(list));
      prepare(p1, op);
      const double duration = pick(5) == 0 ? 0.0 : 0.25 * (1 + pick(12));
      const double at = Schedule::free_start(p1, list_of(list), 0.25 * pick(160), duration, s);
      ASSERT_EQ(at, walked(list, at, duration));
      place(op, p1, at, at + duration);
      on.push_back({op, list, at, at + duration});
    }
    for (int probe = 0; probe < 6; ++probe) {
      const int list = pick(values + 1);
      const double at = 0.25 * pick(170), duration = 0.25 * pick(10);
      ASSERT_EQ(Schedule::free_start(p1, list_of(list), at, duration, s), walked(list, at, duration))
          << "from " << at << " for " << duration << " under " << list << " after " << n << " changes";
    }
  }
  EXPECT_GT(removed, 50);
}

// ---------------------------------------------------------------------------
// Media

TEST_F(ScheduleTest, MediumTakesTheEarliestGapThatFits) {
  const adeq_id t1 = transfer("t1", 2), t2 = transfer("t2", 4);
  place(t1, bus, 0.0, 2.0);
  place(t2, bus, 5.0, 9.0);
  EXPECT_EQ(gaps_of(stored(bus, {adeq_condition{}})), (std::vector<gap>{{9.0, inf}, {2.0, 5.0}}));
  struct Case {
    std::int64_t size;
    double ready;
    double expected;
  };
  const Case cases[] = {
      {3, 1.0, 2.0},  // the gap (2, 5)
      {4, 1.0, 9.0},  // too long for it
      {3, 2.5, 9.0},  // from 2.5 it no longer fits
      {2, 2.5, 2.5},
      {0, 0.0, 2.0},  // the first gap starts at 2
      {1, 12.0, 12.0},
  };
  int n = 0;
  for (const auto& c : cases) {
    const adeq_id t = transfer("q" + std::to_string(n++), c.size);
    prepare(bus, t);
    EXPECT_EQ(Schedule::esfs_cond(g(), t, bus, c.ready, s), c.expected) << c.size << " ready " << c.ready;
  }
  // A later transfer goes before the earlier ones.
  const adeq_id late = transfer("late", 3);
  place(late, bus, 2.0, 5.0);
  EXPECT_EQ(gaps_of(stored(bus, {adeq_condition{}})), (std::vector<gap>{{9.0, inf}}));
}

// The last operation of a medium's time line is the one scheduled last;
// the scheduler counts the time lines of media where that is not the one of
// greatest start, until the last operation is found again from the entries
// or one is taken off. While it counts none, finding them again changes
// nothing. Operators are not counted.
TEST_F(ScheduleTest, AMediumsLastOperationIsCountedUnsettledWhenOneGoesInBeforeAnother) {
  const adeq_id t1 = transfer("t1", 2), t2 = transfer("t2", 4), early = transfer("early", 3);
  const adeq_id t3 = transfer("t3", 1);
  Schedule::cond_schedule* line = nullptr;
  const auto last = [&] { return line->last; };
  place(t1, bus, 0.0, 2.0);
  line = &context(bus, {adeq_condition{}});
  place(t2, bus, 5.0, 9.0);
  EXPECT_EQ(s.unsettled, 0u);
  EXPECT_EQ(last(), t2);
  place(early, bus, 2.0, 5.0);  // before t2
  EXPECT_EQ(s.unsettled, 1u);
  EXPECT_EQ(last(), early);
  Schedule::compute_and_set_last_scheduled_operation(*line, s);
  EXPECT_EQ(s.unsettled, 0u);
  EXPECT_EQ(last(), t2);
  Schedule::compute_and_set_last_scheduled_operation(*line, s);  // again: nothing to settle
  EXPECT_EQ(s.unsettled, 0u);
  place(t3, bus, 9.0, 10.0);  // after every other: settled as it goes in
  EXPECT_EQ(s.unsettled, 0u);
  EXPECT_EQ(last(), t3);
  Schedule::deschedule(g(), t3, bus, s);
  place(t3, bus, -1.0, 0.0);
  EXPECT_EQ(s.unsettled, 1u);
  Schedule::deschedule(g(), early, bus, s);  // found again from the entries
  EXPECT_EQ(s.unsettled, 0u);
  EXPECT_EQ(last(), t2);
  // On an operator the newest goes before another and nothing is counted.
  const adeq_id a = computation("a", "a"), c = computation("c", "c");
  place(a, p1, 4.0, 6.0);
  place(c, p1, 0.0, 1.0);
  EXPECT_EQ(s.unsettled, 0u);
}

TEST_F(ScheduleTest, ZeroLengthTransferConsumesNothing) {
  const adeq_id t1 = transfer("t1", 2), t0 = transfer("t0", 0);
  place(t1, bus, 0.0, 2.0);
  place(t0, bus, 3.0, 3.0);
  EXPECT_EQ(gaps_of(stored(bus, {adeq_condition{}})), (std::vector<gap>{{2.0, inf}}));
  const adeq_id t = transfer("t", 2);
  prepare(bus, t);
  EXPECT_EQ(Schedule::esfs_cond(g(), t, bus, 0.0, s), 2.0);
}

TEST_F(ScheduleTest, MediumContextsSeeTheIntervalsOfContextsNotExclusiveWithThem) {
  const adeq_id one = transfer("one", 4, {when(1)});
  const adeq_id two = transfer("two", 3, {when(2)});
  const adeq_id always = transfer("always", 1);
  place(one, bus, 0.0, 4.0);
  prepare(bus, two);
  prepare(bus, always);
  // The gaps of `two` and `always` are not computed yet: they come from the
  // entries of the contexts that are not exclusive with them.
  EXPECT_TRUE(stored(bus, {when(2)}).empty());
  EXPECT_EQ(Schedule::esfs_cond(g(), two, bus, 0.0, s), 0.0);
  EXPECT_EQ(Schedule::esfs_cond(g(), always, bus, 0.0, s), 4.0);
  place(two, bus, 0.0, 3.0);
  EXPECT_EQ(gaps_of(stored(bus, {when(2)})), (std::vector<gap>{{3.0, inf}}));
  EXPECT_EQ(gaps_of(stored(bus, {when(1)})), (std::vector<gap>{{4.0, inf}}));
  // `always` has no gaps of its own yet: both busy intervals count.
  EXPECT_TRUE(stored(bus, {adeq_condition{}}).empty());
  EXPECT_EQ(Schedule::esfs_cond(g(), always, bus, 0.0, s), 4.0);
  place(always, bus, 6.0, 7.0);
  // Its placement is removed from the gaps of both exclusive contexts.
  EXPECT_EQ(gaps_of(stored(bus, {when(2)})), (std::vector<gap>{{7.0, inf}, {3.0, 6.0}}));
  EXPECT_EQ(gaps_of(stored(bus, {when(1)})), (std::vector<gap>{{7.0, inf}, {4.0, 6.0}}));
}

TEST_F(ScheduleTest, RemoveGap) {
  struct Case {
    const char* what;
    double start, end;
    std::vector<gap> gaps, expected;
  };
  const Case cases[] = {
      {"inside the first gap", 5, 10, {{0, inf}}, {{10, inf}, {0, 5}}},
      {"the whole gap", 0, 10, {{0, 10}}, {}},
      {"zero length", 2, 2, {{0, inf}}, {{0, inf}}},
      {"around a small gap", 2, 8, {{3, 4}}, {}},
      {"covers the beginning", 0, 4, {{2, 6}}, {{4, 6}}},
      {"covers the end", 4, 8, {{2, 6}}, {{2, 4}}},
      {"before every gap", 0, 1, {{8, inf}, {2, 5}}, {{8, inf}, {2, 5}}},
      {"after the first gaps end", 6, 7, {{8, inf}, {2, 5}}, {{8, inf}, {2, 5}}},
      {"over two gaps", 4, 9, {{8, inf}, {2, 5}}, {{9, inf}, {2, 4}}},
      {"touching ends", 5, 8, {{8, inf}, {2, 5}}, {{8, inf}, {2, 5}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gaps_of(Schedule::remove_gap(c.start, c.end, gap_list_of(c.gaps))), c.expected) << c.what;
    // The same gaps as a list and as a tree.
    EXPECT_EQ(gaps_of(Schedule::gap_set(gap_list_of(c.gaps)).remove(c.start, c.end)), c.expected) << c.what;
    const Schedule::gap_set tree = Schedule::gap_set::balanced(c.gaps);
    EXPECT_EQ(gaps_of(tree.remove(c.start, c.end)), c.expected) << c.what;
    EXPECT_EQ(gaps_of(tree), c.gaps) << c.what;
  }
  // The cells behind the change are shared.
  const auto l = gap_list_of({{20, inf}, {10, 15}, {0, 5}});
  EXPECT_TRUE(Schedule::remove_gap(22, 30, l).tail().tail().identical(l.tail()));
  EXPECT_TRUE(Schedule::remove_gap(-3, -1, l).identical(l));
}

TEST_F(ScheduleTest, GapStart) {
  const auto l = gap_list_of({{9, inf}, {2, 5}, {0, 1}});
  struct Case {
    double ready, duration, expected;
  };
  const Case cases[] = {{0, 1, 0}, {0, 2, 2}, {1, 3, 2}, {1, 4, 9}, {3, 2, 3}, {4, 2, 9}, {20, 5, 20}};
  const auto tree = Schedule::gap_set::balanced(gaps_of(l));
  for (const auto& c : cases) {
    EXPECT_EQ(Schedule::gap_start(l, inf, c.ready, c.duration), c.expected) << c.ready << " " << c.duration;
    EXPECT_EQ(tree.start_of(inf, c.ready, c.duration), c.expected) << c.ready << " " << c.duration;
  }
  EXPECT_EQ(Schedule::gap_start(gap_list_of({{2, 5}}), inf, 0, 4), inf);
  EXPECT_EQ(Schedule::gap_set::balanced({{2, 5}}).start_of(inf, 0, 4), inf);
  EXPECT_EQ(Schedule::gap_start({}, 7.5, 0, 1), 7.5);
  EXPECT_EQ(Schedule::gap_set::balanced({}).start_of(7.5, 0, 1), 7.5);
  // 0.1 + 19 * 0.1 rounds to 2.0, the end of the gap, although 2.0 - 0.1 is
  // below 19 * 0.1: the gap holds the duration, and the tree, which skips
  // subtrees by their longest gap, must not skip it.
  const double tenth = 0.1, nineteen_tenths = 19 * 0.1;
  ASSERT_GE(2.0, tenth + nineteen_tenths);
  ASSERT_LT(2.0 - tenth, nineteen_tenths);
  const std::vector<gap> borderline{{100, inf}, {50, 60}, {tenth, 2.0}};
  EXPECT_EQ(Schedule::gap_start(gap_list_of(borderline), inf, 0.05, nineteen_tenths), tenth);
  EXPECT_EQ(Schedule::gap_set::balanced(borderline).start_of(inf, 0.05, nineteen_tenths), tenth);
}

TEST(GapSet, TreesAnswerAsListsStepByStep) {
  // Random busy intervals taken out of (0, infinity) as a list and as a
  // tree, each version kept: after every step every version holds the same
  // gaps both ways, and earliest starts agree. Times are tenths, so that
  // sums land a rounding away from the ends they are compared with; now
  // and then an interval is not plain (reversed, NaN), takes no time, or
  // reaches infinity, and ready times and durations are not finite.
  std::mt19937 rng(4242);
  const double nan = std::nan("");
  const auto tenth = [&](int below) { return static_cast<double>(rng() % static_cast<unsigned>(below)) * 0.1; };
  for (int round = 0; round < 40; ++round) {
    std::vector<std::pair<Schedule::gap_list, Schedule::gap_set>> versions{
        {gap_list_of({{0.0, inf}}), Schedule::gap_set::balanced({{0.0, inf}})}};
    for (int step = 0; step < 150; ++step) {
      const auto& [list, tree] = versions[rng() % versions.size()];
      double start = tenth(3000), end = start + tenth(round < 20 ? 30 : 300);
      switch (rng() % 40) {
        case 0: std::swap(start, end); break;
        case 1: end = start; break;
        case 2: end = inf; break;
        case 3: start = nan; break;
        case 4: start = -1.5; break;
        default: break;
      }
      versions.emplace_back(Schedule::remove_gap(start, end, list), tree.remove(start, end));
      for (std::size_t v = 0; v < versions.size(); v += 1 + versions.size() / 8)
        ASSERT_EQ(gaps_of(versions[v].second), gaps_of(versions[v].first)) << round << " " << step << " " << v;
      ASSERT_EQ(gaps_of(versions.back().second), gaps_of(versions.back().first)) << round << " " << step;
      for (int q = 0; q < 8; ++q) {
        double ready = tenth(3200), duration = tenth(q < 4 ? 20 : 200);
        switch (rng() % 30) {
          case 0: ready = nan; break;
          case 1: duration = inf; break;
          case 2: ready = -inf; break;
          case 3: duration = -0.5; break;
          default: break;
        }
        const auto& [l, t] = versions.back();
        const double expected = Schedule::gap_start(l, 99.5, ready, duration);
        const double got = t.start_of(99.5, ready, duration);
        ASSERT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected)))
            << round << " " << step << " ready " << ready << " duration " << duration;
      }
    }
  }
}

TEST(GapSet, StartAfterRemovalsAnswersAsTheRemovals) {
  // Trees of random gaps, then a few busy intervals taken out in turn:
  // `start_of_after` finds what `remove` of each interval and then
  // `start_of` find. The intervals mostly fall inside a gap or start where
  // an earlier one ended, as the placements of a trial do; now and then
  // they span gaps, start or end on a gap's end, take no time, are reversed
  // or reach infinity; ready times fall on the ends as well.
  std::mt19937 rng(977);
  const double nan = std::nan("");
  const auto tenth = [&](int below) { return static_cast<double>(rng() % static_cast<unsigned>(below)) * 0.1; };
  int moved = 0;
  for (int round = 0; round < 200; ++round) {
    Schedule::gap_set base = Schedule::gap_set::balanced({{0.0, inf}});
    for (int i = 0, n = static_cast<int>(rng() % 60); i < n; ++i) {
      const double start = tenth(600);
      base = base.remove(start, start + tenth(30));
    }
    const std::vector<gap> gaps = gaps_of(base);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<gap> busy;
      for (int k = 0, n = static_cast<int>(rng() % 6); k < n; ++k) {
        const gap& in = gaps[rng() % gaps.size()];
        double start = in.first + tenth(20), end = start + tenth(15);
        switch (rng() % 12) {
          case 0: if (!busy.empty()) start = busy.back().second, end = start + tenth(10); break;
          case 1: start = in.first; break;
          case 2: if (std::isfinite(in.second)) end = in.second; break;
          case 3: end = start; break;
          case 4: end = start + tenth(200); break;
          case 5: std::swap(start, end); break;
          case 6: end = rng() % 4 == 0 ? inf : end; break;
          case 7: start = rng() % 4 == 0 ? nan : start; break;
          default: break;
        }
        busy.emplace_back(start, end);
      }
      Schedule::gap_set left = base;
      Schedule::gap_set list = Schedule::gap_set(gap_list_of(gaps));
      for (const auto& [start, end] : busy) {
        left = left.remove(start, end);
        list = list.remove(start, end);
      }
      for (int q = 0; q < 6; ++q) {
        double ready = q == 0 && !busy.empty() ? busy.back().second : tenth(650);
        const double duration = q == 1 ? 0.0 : tenth(q < 4 ? 20 : 120);
        if (q == 2) ready = gaps[rng() % gaps.size()].first;
        const double expected = left.start_of(99.5, ready, duration);
        ASSERT_EQ(base.start_of_after(busy, 99.5, ready, duration), expected) << round << " " << trial << " " << q;
        ASSERT_EQ(Schedule::gap_set(gap_list_of(gaps)).start_of_after(busy, 99.5, ready, duration),
                  list.start_of(99.5, ready, duration));
        moved += expected != base.start_of(99.5, ready, duration) ? 1 : 0;
      }
    }
  }
  // The removals changed the answer often.
  EXPECT_GT(moved, 1000);
}

TEST_F(ScheduleTest, GapBackupsAndRestore) {
  const adeq_id t1 = transfer("t1", 2), t2 = transfer("t2", 3);
  place(t1, bus, 0.0, 2.0);
  Schedule::add_operator(p1, s);
  Schedule::create_gaps_backups(s);
  place(t2, bus, 4.0, 7.0);
  Schedule::deschedule(g(), t2, bus, s);
  // The deschedule leaves the interval busy in the stored gaps...
  EXPECT_EQ(gaps_of(stored(bus, {adeq_condition{}})), (std::vector<gap>{{7.0, inf}, {2.0, 4.0}}));
  Schedule::restore_gaps(s);
  // ... until they are restored.
  EXPECT_EQ(gaps_of(stored(bus, {adeq_condition{}})), (std::vector<gap>{{2.0, inf}}));
  // Order counter and entries are not part of the backup.
  EXPECT_EQ(s.order, 2);
  EXPECT_EQ(context(bus, {adeq_condition{}}).scheduled(), (std::vector<Schedule::entry>{{t1, 0.0, 2.0}}));
}

TEST_F(ScheduleTest, GapsOfAContextBackedUpBeforeItsFirstUseAreRecomputed) {
  const adeq_id one = transfer("one", 2, {when(1)}), always = transfer("always", 3);
  place(always, bus, 0.0, 3.0);
  prepare(bus, one);
  Schedule::create_gaps_backups(s);
  Schedule::schedule(g(), one, bus, 3.0, 5.0, s);
  Schedule::deschedule(g(), one, bus, s);
  Schedule::restore_gaps(s);
  EXPECT_TRUE(stored(bus, {when(1)}).empty());
  // Computed again from the entries: the descheduled interval is free.
  EXPECT_EQ(Schedule::esfs_cond(g(), one, bus, 0.0, s), 3.0);
}

// ---------------------------------------------------------------------------
// Scheduling and descheduling

TEST_F(ScheduleTest, UndoingATentativePlacementKeepsTheComputedGaps) {
  const adeq_id one = transfer("one", 2, {when(1)}), always = transfer("always", 3);
  const adeq_id t1 = transfer("t1", 1), t2 = transfer("t2", 1);
  place(always, bus, 0.0, 3.0);
  // Eight newer intervals: the gaps of `one` are computed with `always`
  // among the older ones.
  for (int i = 0; i < 8; ++i) place(transfer("f" + std::to_string(i), 1), bus, 10.0 + 2 * i, 11.0 + 2 * i);
  // A placement under the other value, which `one` does not see: its gaps
  // are its own rather than those of every entry.
  place(transfer("two", 1, {when(2)}), bus, 30.0, 31.0);
  prepare(bus, one);
  EXPECT_EQ(Schedule::esfs_cond(g(), one, bus, 0.0, s), 3.0);
  const auto cache = [&]() -> const auto& {
    return Schedule::detail::synced_cache(s.find(bus)->contexts, context(bus, {when(1)}));
  };
  ASSERT_TRUE(cache().has_value());
  const auto computed = gaps_of(cache()->gaps);

  // A tentative placement, undone in any order: the computed gaps stay.
  Schedule::create_gaps_backups(s);
  place(t1, bus, 3.0, 4.0);
  place(t2, bus, 6.0, 7.0);
  Schedule::deschedule(g(), t1, bus, s);
  Schedule::deschedule(g(), t2, bus, s);
  Schedule::restore_gaps(s);
  ASSERT_TRUE(cache().has_value());
  EXPECT_EQ(gaps_of(cache()->gaps), computed);
  // So does taking out one of the newest intervals.
  Schedule::deschedule(g(), id("f7"), bus, s);
  ASSERT_TRUE(cache().has_value());
  EXPECT_EQ(gaps_of(cache()->gaps).front(), (gap{23.0, inf}));
  // Taking out an older one drops them; they are computed again.
  Schedule::deschedule(g(), always, bus, s);
  EXPECT_FALSE(cache().has_value());
  EXPECT_EQ(Schedule::esfs_cond(g(), one, bus, 0.0, s), 0.0);
}

// A context under a condition whose exclusive contexts hold nothing has
// the gaps of every entry, as an unconditioned one has them: it takes them
// from that one's cache, and then follows the entries it does not see.
TEST_F(ScheduleTest, ContextsThatExcludeNothingPlacedShareTheGapsOfEveryEntry) {
  b.calcul("cond2", {Adeq_fixture::out("o")});
  const Adequationtypes::adeq_data var2{b.id("cond2"),
                                        Adequationtypes::port_get(g(), b.id("cond2"), "o", Types::direction::Out)};
  const adeq_condition other{var2, 1}, other2{var2, 2};
  place(transfer("always", 2), bus, 0.0, 2.0);
  place(transfer("one", 1, {when(1)}), bus, 4.0, 5.0);
  const adeq_id later = transfer("later", 2, {other2});
  const adeq_id probe_two = transfer("probe_two", 1, {when(2)}), probe_other = transfer("probe_other", 1, {other});
  prepare(bus, later);
  prepare(bus, probe_two);
  prepare(bus, probe_other);
  const std::vector<Adequationtypes::adeq_conditions> all{{adeq_condition{}}, {when(1)}, {when(2)}, {other}, {other2}};
  const auto expect_as_the_entries = [&](const char* when, const std::vector<Adequationtypes::adeq_conditions>& keys) {
    for (const auto& key : keys)
      EXPECT_EQ(gaps_of(Schedule::search_gaps(bus, key, s)),
                gaps_of(Schedule::detail::initial_gaps_by_removal(s.find(bus)->contexts, key)))
          << when << ", list of " << key.size();
  };
  // `other` shares the gaps of every entry; `two` leaves out those of `one`.
  EXPECT_EQ(gaps_of(Schedule::search_gaps(bus, {other}, s)), (std::vector<gap>{{5.0, inf}, {2.0, 4.0}}));
  EXPECT_EQ(gaps_of(Schedule::search_gaps(bus, {when(2)}, s)), (std::vector<gap>{{2.0, inf}}));
  expect_as_the_entries("first read", all);
  // An entry that `other` excludes: every other context loses its interval.
  place(later, bus, 6.0, 8.0);
  EXPECT_EQ(gaps_of(Schedule::search_gaps(bus, {other}, s)), (std::vector<gap>{{5.0, inf}, {2.0, 4.0}}));
  expect_as_the_entries("after a placement under the other value", all);
  // The contexts that placed nothing give the interval back; the stored
  // gaps of those that did keep it until a restore.
  Schedule::deschedule(g(), later, bus, s);
  expect_as_the_entries("after it was taken off", {{when(2)}, {other}});
}

// The stored gaps and the caches of a context follow what the others place
// when they are read: read after many tentative placements of another
// context, made and undone, and a few kept, they give what the entries
// give, as do the stored gaps of the contexts the placements went to.
TEST_F(ScheduleTest, GapsReadLongAfterPlacementsElsewhereFollowThem) {
  const adeq_id one = transfer("one", 1, {when(1)}), two = transfer("two", 1, {when(2)});
  const adeq_id always = transfer("always", 1);
  place(always, bus, 0.0, 1.0);
  prepare(bus, one);
  prepare(bus, two);
  EXPECT_EQ(Schedule::esfs_cond(g(), one, bus, 0.0, s), 1.0);
  EXPECT_EQ(Schedule::esfs_cond(g(), two, bus, 0.0, s), 1.0);
  for (int i = 0; i < 20000; ++i) {
    const adeq_id t = transfer("t" + std::to_string(i), 1);
    prepare(bus, t);
    Adequationtypes::set_opn_operator(g(), t, bus);
    const double start = static_cast<double>(2 * (i % 500) + 2);
    Schedule::create_gaps_backups(s);
    Schedule::schedule(g(), t, bus, start, start + 1.0, s);
    // Now and then one placement of the context `two` in the middle.
    if (i % 4000 == 0) {
      EXPECT_EQ(Schedule::esfs_cond(g(), two, bus, start, s), start + 1.0);
    }
    Schedule::deschedule(g(), t, bus, s);
    Schedule::restore_gaps(s);
    if (i % 5000 == 4999) place(t, bus, 9.0 + i / 5000, 10.0 + i / 5000);
  }
  const auto& contexts = s.find(bus)->contexts;
  for (const auto& key : {std::vector<adeq_condition>{adeq_condition{}}, {when(1)}, {when(2)}}) {
    const auto plain = Schedule::detail::initial_gaps_by_removal(contexts, key);
    const Schedule::gap_set& own = stored(bus, key);
    EXPECT_EQ(gaps_of(own.empty() ? Schedule::initial_gaps(contexts, key) : own), gaps_of(plain));
  }
  // The ones kept fill [9, 13].
  EXPECT_EQ(Schedule::esfs_cond(g(), one, bus, 8.5, s), 13.0);
}

TEST_F(ScheduleTest, ScheduleRecordsOrderLastOperationAndStart) {
  const adeq_id a = computation("a", "a"), bb = computation("b", "b");
  place(a, p1, 0.0, 2.0);
  place(bb, p1, 2.0, 5.0);
  EXPECT_EQ(Adequationtypes::get_opn_esfs(g(), bb), 2.0);
  EXPECT_EQ(Adequation_spec::operation_get(g(), a).t_opn_adeq_order, 0);
  EXPECT_EQ(Adequation_spec::operation_get(g(), bb).t_opn_adeq_order, 1);
  EXPECT_EQ(Adequation_spec::operation_get(g(), a).t_opn_last_sched_opn, std::nullopt);
  EXPECT_EQ(Adequation_spec::operation_get(g(), bb).t_opn_last_sched_opn, a);
  EXPECT_EQ(context(p1, {adeq_condition{}}).last, bb);
  // The end is kept in the entry only.
  EXPECT_EQ(Adequationtypes::get_opn_eefs(g(), bb), std::nullopt);
  EXPECT_EQ(context(p1, {adeq_condition{}}).scheduled(),
            (std::vector<Schedule::entry>{{bb, 2.0, 5.0}, {a, 0.0, 2.0}}));
  EXPECT_EQ(Schedule::get_scheduled_operations(s.find(p1)->contexts),
            (std::vector<Schedule::entry>{{bb, 2.0, 5.0}, {a, 0.0, 2.0}}));
  Schedule::increase_rank(s);
  EXPECT_EQ(s.order, 3);
  EXPECT_EQ(Schedule::nb_operator(s), 1);
}

TEST_F(ScheduleTest, DescheduleRecomputesTheLastOperation) {
  const adeq_id a = computation("a", "a"), bb = computation("b", "b"), c = computation("c", "c");
  const adeq_id d = computation("d", "d");
  place(bb, p1, 5.0, 8.0);
  place(a, p1, 5.0, 7.0);  // same start, newer
  place(c, p1, 1.0, 2.0);
  place(d, p1, 9.0, 13.0);
  Schedule::deschedule(g(), d, p1, s);
  // The greatest start, the newest among equal starts.
  EXPECT_EQ(context(p1, {adeq_condition{}}).last, a);
  EXPECT_EQ(Adequationtypes::get_opn_esfs(g(), d), 0.0);
  EXPECT_EQ(Adequation_spec::operation_get(g(), d).t_opn_last_sched_opn, std::nullopt);
  Schedule::deschedule(g(), a, p1, s);
  EXPECT_EQ(context(p1, {adeq_condition{}}).last, bb);
  Schedule::deschedule(g(), bb, p1, s);
  EXPECT_EQ(context(p1, {adeq_condition{}}).last, c);
  Schedule::deschedule(g(), c, p1, s);
  EXPECT_EQ(context(p1, {adeq_condition{}}).last, std::nullopt);
  EXPECT_TRUE(context(p1, {adeq_condition{}}).scheduled().empty());
  // An operation that is not there changes nothing but its own fields.
  Schedule::deschedule(g(), c, p1, s);
  EXPECT_EQ(s.order, 4);
}

TEST_F(ScheduleTest, DescheduleForgetsTheEndTime) {
  const adeq_id a = computation("a", "a"), bb = computation("b", "b");
  place(a, p1, 0.0, 2.0);
  EXPECT_EQ(Schedule::get_eefs(g(), a), 2.0);
  Schedule::deschedule(g(), a, p1, s);
  EXPECT_EQ(Adequationtypes::get_opn_eefs(g(), a), std::nullopt);
  Schedule::schedule(g(), a, p1, 6.0, 8.0, s);
  EXPECT_EQ(Schedule::get_eefs(g(), a), 8.0);
  prepare(p1, bb);
  EXPECT_EQ(Schedule::esfs_cond(g(), bb, p1, 0.0, s), 8.0);
}

TEST_F(ScheduleTest, EndTimes) {
  const adeq_id a = computation("a", "a"), bb = computation("b", "b");
  Adequationtypes::set_opn_operator(g(), a, p1);
  Adequationtypes::set_opn_esfs(g(), a, 1.5);
  EXPECT_EQ(Schedule::get_eefs(g(), a), 3.5);
  EXPECT_EQ(Adequationtypes::get_opn_eefs(g(), a), 3.5);
  Adequationtypes::set_opn_eefs(g(), bb, 9.0);
  EXPECT_EQ(Schedule::get_eefs(g(), bb), 9.0);
  EXPECT_EQ(Schedule::get_esfs(g(), a), 1.5);
  const adeq_id c = computation("c", "c");
  EXPECT_EQ(failure_text([&] { Schedule::get_eefs(g(), c); }), "Schedule.get_eefs c");
  EXPECT_EQ(failure_text([&] { Schedule::get_eefs(g(), 99); }), "Schedule.get_eefs Operation_not_found");
}

TEST_F(ScheduleTest, Failures) {
  const adeq_id a = computation("a", "a"), bb = computation("b", "b");
  // Unregistered resources.
  EXPECT_THROW(Schedule::initialize_cond_schedule(p1, {adeq_condition{}}, s), Not_found);
  EXPECT_THROW(Schedule::esfs_cond(g(), a, p1, 0.0, s), Not_found);
  EXPECT_THROW(Schedule::deschedule(g(), a, p1, s), Not_found);
  EXPECT_THROW(Schedule::schedule(g(), a, p1, 1.0, 3.0, s), Not_found);
  // Missing contexts.
  Schedule::add_operator(p1, s);
  EXPECT_THROW(Schedule::esfs_cond(g(), a, p1, 0.0, s), Not_found);
  EXPECT_THROW(Schedule::deschedule(g(), a, p1, s), Not_found);
  EXPECT_EQ(failure_text([&] { Schedule::schedule(g(), bb, p1, 4.0, 7.0, s); }), "Schedule empty");
  // Start and order were set by then.
  EXPECT_EQ(Adequationtypes::get_opn_esfs(g(), bb), 4.0);
  EXPECT_EQ(s.order, 2);
  // Missing operations.
  EXPECT_EQ(failure_text([&] { Schedule::esfs_cond(g(), 99, p1, 0.0, s); }), "Internal error [Schedule.esfs_cond #99]");
  EXPECT_EQ(failure_text([&] { Schedule::schedule(g(), 98, p1, 0.0, 1.0, s); }),
            "Internal error [Schedule.schedule #98]");
  EXPECT_EQ(failure_text([&] { Schedule::deschedule(g(), 97, p1, s); }), "Internal error [Schedule.deschedule #97]");
  // A computation has no duration on a medium.
  prepare(bus, a);
  EXPECT_EQ(failure_text([&] { Schedule::esfs_cond(g(), a, bus, 0.0, s); }),
            "Adequationtypes.delta : error 1 (Operation on medium)");
}

TEST_F(ScheduleTest, AnOperatorAndAMediumOfTheSameNameAreTwoResources) {
  const adeq_id a = computation("a", "a"), t = transfer("t", 3);
  place(a, x_opr, 0.0, 2.0);
  place(t, x_med, 4.0, 7.0);
  EXPECT_EQ(Schedule::nb_operator(s), 2);
  EXPECT_EQ(Schedule::get_scheduled_operations(s.find(x_opr)->contexts),
            (std::vector<Schedule::entry>{{a, 0.0, 2.0}}));
  EXPECT_EQ(Schedule::get_scheduled_operations(s.find(x_med)->contexts),
            (std::vector<Schedule::entry>{{t, 4.0, 7.0}}));
}

// ---------------------------------------------------------------------------
// Ranks

TEST_F(ScheduleTest, MonoPeriodRanks) {
  struct Op {
    const char* name;
    double start, end;
  };
  // Scheduled in this order.
  const Op ops[] = {
      {"long", 0, 3},  {"null", 0, 0},  {"late", 6, 6},  {"short", 4, 5},
      {"longer", 4, 6}, {"null2", 0, 0}, {"after", 6, 8},
  };
  for (const auto& o : ops) place(computation(o.name, "a"), p1, o.start, o.end);
  Schedule::rank_sched_operations(g(), s, false);
  const std::pair<const char*, std::int64_t> expected[] = {
      {"null", 0}, {"null2", 1}, {"long", 2}, {"short", 3}, {"longer", 4}, {"late", 5}, {"after", 6},
  };
  for (const auto& [name, rank] : expected) EXPECT_EQ(Adequationtypes::get_opn_rank(g(), id(name)), rank) << name;
}

TEST_F(ScheduleTest, RanksInterleaveExclusiveContexts) {
  place(computation("one", "a", {when(1)}), p1, 0.0, 2.0);
  place(computation("two", "a", {when(2)}), p1, 1.0, 3.0);
  place(computation("three", "a", {when(1)}), p1, 2.0, 4.0);
  Schedule::rank_sched_operations(g(), s, false);
  EXPECT_EQ(Adequationtypes::get_opn_rank(g(), id("one")), 0);
  EXPECT_EQ(Adequationtypes::get_opn_rank(g(), id("two")), 1);
  EXPECT_EQ(Adequationtypes::get_opn_rank(g(), id("three")), 2);
}

TEST_F(ScheduleTest, MultiPeriodRanksByStartModuloTheHyperPeriod) {
  Application::algo_main_set(App_fixture::definition("", "main"), {});
  const Test_support::value_guard<Application::hyper_period_function> hook(
      Application::hyper_period_hook(), [](const Types::algorithm_definition_ptr&) -> std::int64_t { return 10; });
  place(computation("at5", "a"), p1, 5.0, 7.0);
  place(computation("at12", "a"), p1, 12.0, 14.0);
  place(computation("at20", "a"), p1, 20.0, 21.0);
  place(computation("at0", "b"), p1, 0.0, 3.0);
  Schedule::rank_sched_operations(g(), s, true);
  // 20 and 0 both give 0 and keep the gathering order (newest first).
  const std::pair<const char*, std::int64_t> expected[] = {{"at0", 0}, {"at20", 1}, {"at12", 2}, {"at5", 3}};
  for (const auto& [name, rank] : expected) EXPECT_EQ(Adequationtypes::get_opn_rank(g(), id(name)), rank) << name;
  EXPECT_LT(Schedule::compare_multi_prd_operations(g(), {0, 12.0, 13.0}, {1, 5.0, 6.0}), 0);
  EXPECT_EQ(Schedule::compare_multi_prd_operations(g(), {0, 20.0, 21.0}, {1, 0.0, 6.0}), 0);
}

// Over several periods a medium repeats its sequence as the operators do:
// the receive of a transfer that ends after the hyper-period ends the
// iteration before, at its place modulo the hyper-period, while the sends
// and receives of the first hyper-period keep the order of time, a send
// with its receive. On an operator, operations at one place of the
// repeated sequence keep the order of time: one of no length before the
// operation that starts with it.
TEST_F(ScheduleTest, MultiPeriodRanksKeepTheOrderOfTimeOnMediaAndAtOnePlace) {
  Application::algo_main_set(App_fixture::definition("", "main"), {});
  const Test_support::value_guard<Application::hyper_period_function> hook(
      Application::hyper_period_hook(), [](const Types::algorithm_definition_ptr&) -> std::int64_t { return 8; });
  const adeq_id send1 = transfer("send1", 1), recv1 = transfer("recv1", 1);
  const adeq_id send2 = transfer("send2", 1), recv2 = transfer("recv2", 1);
  place(send1, bus, 3.0, 4.5);
  place(recv1, bus, 4.5, 4.5);
  place(send2, bus, 7.0, 8.5);
  place(recv2, bus, 8.5, 8.5);
  const adeq_id average = computation("average", "a"), implode = computation("implode", "b");
  place(implode, p1, 8.5, 8.5);
  place(average, p1, 8.5, 13.5);
  Schedule::rank_sched_operations(g(), s, true);
  const std::pair<adeq_id, std::int64_t> expected[] = {{recv2, 0}, {send1, 1}, {recv1, 2}, {send2, 3},
                                                       {implode, 0}, {average, 1}};
  for (const auto& [op, rank] : expected) EXPECT_EQ(Adequationtypes::get_opn_rank(g(), op), rank) << op;
}

// Operations of one place from different hyper-periods start at one
// instant of the repeated sequence: the test of a mode at the end of the
// iteration before goes before the mode's next run there, and of two of no
// length the one of the iteration before goes first, as what the next
// iteration runs there may read it.
TEST_F(ScheduleTest, MultiPeriodRanksPutAnInstantOfTheIterationBeforeFirstAtItsPlace) {
  Application::algo_main_set(App_fixture::definition("", "main"), {});
  const Test_support::value_guard<Application::hyper_period_function> hook(
      Application::hyper_period_hook(), [](const Types::algorithm_definition_ptr&) -> std::int64_t { return 12; });
  const adeq_id mode = computation("mode", "a"), test = computation("test", "b");
  const adeq_id input = computation("input", "c"), late_input = computation("late_input", "c");
  const adeq_id after = computation("after", "a");
  place(mode, p1, 4.0, 5.0);
  place(input, p1, 6.0, 6.0);
  place(after, p1, 6.0, 7.0);
  place(test, p1, 16.0, 16.0);
  place(late_input, p1, 18.0, 18.0);
  Schedule::rank_sched_operations(g(), s, true);
  const std::pair<adeq_id, std::int64_t> expected[] = {{test, 0}, {mode, 1}, {late_input, 2}, {input, 3}, {after, 4}};
  for (const auto& [op, rank] : expected) EXPECT_EQ(Adequationtypes::get_opn_rank(g(), op), rank) << op;
}

TEST_F(ScheduleTest, RankComparisonFetchesOperationsOnEqualStarts) {
  const adeq_id a = computation("a", "a");
  EXPECT_LT(Schedule::compare_mono_prd_operations(g(), {98, 1.0, 2.0}, {99, 2.0, 2.0}), 0);
  EXPECT_EQ(failure_text([&] { Schedule::compare_mono_prd_operations(g(), {a, 1.0, 2.0}, {99, 1.0, 2.0}); }),
            "Internal error [Schedule.compare_mono_prd_operations #99]");
}

// ---------------------------------------------------------------------------
// Free gaps computed from the entries, and their cache

class ScheduleGaps : public ScheduleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ScheduleGaps, InitialGapsAgreeWithRemovingEveryInterval) {
  // Random placements, deschedules, backups and restores on one medium with
  // three contexts, two of them exclusive; after each step the gaps of every
  // context and every earliest start agree with the plain computation, the
  // gaps kept as lists or as trees.
  Schedule::use_balanced_gaps(s, GetParam());
  int trees = 0;
  const std::vector<std::vector<adeq_condition>> keys = {{adeq_condition{}}, {when(1)}, {when(2)}};
  std::mt19937 rng(12345);
  std::vector<std::pair<adeq_id, bool>> ops;  // (id, placed)
  int made = 0;
  for (int step = 0; step < 600; ++step) {
    const int what = static_cast<int>(rng() % 11);
    if (what < 5 || ops.empty()) {
      const auto& key = keys[rng() % keys.size()];
      const adeq_id t = transfer("t" + std::to_string(made++), static_cast<std::int64_t>(rng() % 5), key);
      prepare(bus, t);
      double start = static_cast<double>(rng() % 40);
      double end = start + static_cast<double>(rng() % 6);
      if (step % 97 == 13) std::swap(start, end);  // now and then an interval that ends before it starts
      Adequationtypes::set_opn_operator(g(), t, bus);
      Schedule::schedule(g(), t, bus, start, end, s);
      ops.emplace_back(t, true);
    } else if (what < 7) {
      auto& [t, placed] = ops[rng() % ops.size()];
      if (placed) Schedule::deschedule(g(), t, bus, s);
      placed = false;
    } else if (what == 7) {
      Schedule::create_gaps_backups(s);
    } else if (what == 8) {
      Schedule::restore_gaps(s);
    } else {
      // A tentative placement: a few transfers placed and taken out again
      // in any order between a backup and a restore.
      Schedule::create_gaps_backups(s);
      std::vector<adeq_id> trial;
      for (int i = 0, n = 1 + static_cast<int>(rng() % 3); i < n; ++i) {
        const auto& key = keys[rng() % keys.size()];
        const adeq_id t = transfer("t" + std::to_string(made++), 1, key);
        prepare(bus, t);
        Adequationtypes::set_opn_operator(g(), t, bus);
        const double start = Schedule::esfs_cond(g(), t, bus, static_cast<double>(rng() % 40), s);
        Schedule::schedule(g(), t, bus, start, start + 1.0, s);
        trial.push_back(t);
      }
      std::shuffle(trial.begin(), trial.end(), rng);
      for (const adeq_id t : trial) Schedule::deschedule(g(), t, bus, s);
      Schedule::restore_gaps(s);
    }
    const auto& contexts = s.find(bus)->contexts;
    for (const auto& key : keys) {
      if (contexts.find(key) == nullptr) continue;
      const auto plain = Schedule::detail::initial_gaps_by_removal(contexts, key);
      ASSERT_EQ(gaps_of(Schedule::initial_gaps(contexts, key)), gaps_of(plain)) << "step " << step;
      const Schedule::gap_set& own = stored(bus, key);
      const auto gaps = own.empty() ? plain : own.to_list();
      trees += own.is_balanced() ? 1 : 0;
      const adeq_id q = transfer("q" + std::to_string(made++), static_cast<std::int64_t>(rng() % 4), key);
      const double ready = static_cast<double>(rng() % 30);
      const double duration = Adequationtypes::delta(Adequationtypes::get_opn_class(g(), q), bus);
      ASSERT_EQ(Schedule::esfs_cond(g(), q, bus, ready, s), Schedule::gap_start(gaps, inf, ready, duration))
          << "step " << step;
    }
  }
  // Trees were there to compare, and only when asked for.
  EXPECT_EQ(trees > 0, GetParam()) << trees;
}

INSTANTIATE_TEST_SUITE_P(ListsAndTrees, ScheduleGaps, ::testing::Bool());

}  // namespace
