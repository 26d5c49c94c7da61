// The memo of an operator's bound for a condition list: the latest end of
// the last operations of the contexts not exclusive with the list, as the
// time lines give it, for lists of several variables and after placements.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "adequations/latency_adequation.hpp"
#include "graphs/schedule_fixture.hpp"

namespace {

using Adequationtypes::adeq_condition;
using Adequationtypes::adeq_conditions;
using Schedule_fixture::adeq_id;

class BoundCache : public Schedule_fixture::Test {
 protected:
  void SetUp() override {
    Schedule_fixture::Test::SetUp();
    b.calcul("cond2", {Adeq_fixture::out("o")});
    var2 = Adequationtypes::adeq_data{
        b.id("cond2"), Adequationtypes::port_get(g(), b.id("cond2"), "o", Types::direction::Out)};
  }
  adeq_condition when2(std::int64_t value) const { return adeq_condition{var2, value}; }

  // Every list below asked of the memo at this version, against the fold
  // over the time lines: the first few the memo folds itself, the others it
  // reads from the ends it sorted.
  void expect_bounds_as_the_time_lines(std::uint64_t version) {
    for (const adeq_conditions& list : lists()) {
      const double plain = Schedule::last_end_bound(g(), p1, list, s);
      EXPECT_EQ(memo.bound(g(), s, p1, 0, list, memo.condition_class(list), version), plain)
          << "version " << version << ", list of " << list.size();
    }
  }
  std::vector<adeq_conditions> lists() const {
    return {{adeq_condition{}}, {},
            {when(1)},          {when(2)},
            {when2(1)},         {when2(2)},
            {when(1), when2(2)}, {when(2), when2(1)},
            {when(2), when2(2)}};
  }

  Adequationtypes::adeq_data var2;
  Latency_adequation::detail::bound_cache memo{1};
};

TEST_F(BoundCache, GivesTheLatestEndOfTheContextsNotExcluded) {
  // Nothing placed: 0 for every list.
  int probe = 0;
  for (const adeq_conditions& list : lists())
    prepare(p1, computation("probe" + std::to_string(probe++), "c", list.get()));
  expect_bounds_as_the_time_lines(0);
  // The latest end is that of an alternative that excludes some lists: they
  // get the next one down, the others get it.
  place(computation("early", "a"), p1, 0.0, 2.0);
  place(computation("one", "d", {when(1)}), p1, 2.0, 6.0);
  place(computation("two", "a", {when(2)}), p1, 2.0, 4.0);
  place(computation("other", "b", {when2(1)}), p1, 4.0, 7.0);
  place(computation("both", "c", {when(1), when2(2)}), p1, 7.0, 8.0);
  expect_bounds_as_the_time_lines(1);
  const double latest = memo.bound(g(), s, p1, 0, {when(2), when2(1)}, memo.condition_class({when(2), when2(1)}), 1);
  EXPECT_EQ(latest, 7.0);  // past "both" (cond = 1) to "other"
  // A later placement, in a context that excluded the latest before.
  place(computation("late", "a", {when2(2)}), p1, 8.0, 10.0);
  expect_bounds_as_the_time_lines(2);
  // The same version asked again keeps what it gave.
  place(computation("later", "a"), p1, 10.0, 12.0);
  // (Lists exclude each other term by term: "both" nests cond2 = 2 under
  // cond = 1 and so does not exclude cond2 = 1 alone; "late" does.)
  EXPECT_EQ(memo.bound(g(), s, p1, 0, {when2(1)}, memo.condition_class({when2(1)}), 2), 8.0);
  expect_bounds_as_the_time_lines(3);
}

// An end that is not a number makes the bound depend on the order of the
// contexts: the memo folds them in that order, as the time lines do.
TEST_F(BoundCache, AnEndThatIsNotANumberIsFoldedInContextOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  place(computation("first", "a"), p1, 0.0, 5.0);
  place(computation("odd", "a", {when(1)}), p1, nan, nan);
  place(computation("third", "a", {when(2)}), p1, 1.0, 3.0);
  for (const adeq_conditions& list : lists()) {
    const double plain = Schedule::last_end_bound(g(), p1, list, s);
    const double memo_bound = memo.bound(g(), s, p1, 0, list, memo.condition_class(list), 1);
    EXPECT_TRUE(plain == memo_bound || (std::isnan(plain) && std::isnan(memo_bound))) << plain << " " << memo_bound;
  }
}

// Version after version, the ends sorted once follow the placements and
// the entries taken off since, each context moved where its last end now
// is, and an end that is not a number, come and gone, sends the memo back
// to the fold and then to ends sorted afresh.
TEST_F(BoundCache, FollowsTheTimeLinesVersionAfterVersion) {
  std::mt19937 random(20261217);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<adeq_conditions> all = lists();
  std::vector<adeq_id> on;
  adeq_id odd = -1;
  for (std::uint64_t version = 0; version < 300; ++version) {
    const std::string name = "op" + std::to_string(version);
    if (version == 150) {
      odd = computation(name, "a", {when(1)});
      const double nan = std::numeric_limits<double>::quiet_NaN();
      place(odd, p1, nan, nan);
    } else if (version == 170) {
      Schedule::deschedule(g(), odd, p1, s);
    } else if (!on.empty() && pick(4) == 0) {
      const std::size_t k = static_cast<std::size_t>(pick(static_cast<int>(on.size())));
      Schedule::deschedule(g(), on[k], p1, s);
      on.erase(on.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      const adeq_conditions& list = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
      const adeq_id op = computation(name, "a", list.empty() ? adeq_conditions{adeq_condition{}} : list);
      const double start = 0.5 * pick(100);
      place(op, p1, start, start + 2.0);
      on.push_back(op);
    }
    // More lists than the memo folds, so that it sorts, asked in a new
    // order each time.
    std::vector<adeq_conditions> asked = all;
    std::shuffle(asked.begin(), asked.end(), random);
    for (const adeq_conditions& list : asked) {
      const double plain = Schedule::last_end_bound(g(), p1, list, s);
      const double kept = memo.bound(g(), s, p1, 0, list, memo.condition_class(list), version);
      ASSERT_TRUE(plain == kept || (std::isnan(plain) && std::isnan(kept)))
          << "version " << version << ": " << plain << " " << kept;
    }
  }
}

}  // namespace
