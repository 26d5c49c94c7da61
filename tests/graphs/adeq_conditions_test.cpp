/*
 * Pins down how condition lists are compared, classified and printed, when two time intervals
 * count as simultaneous, and how the multi-period flag follows the hyper-period. Conditions come
 * from the fixture as an operation id, a port and a value, and the larger rule sets sit in tables
 * walked by one loop. Lookups by id run against a small graph, so failures can be compared as
 * complete error texts. The last test works on state shared by the whole process and has to put it
 * back.
 */
#include <gtest/gtest.h>

#include "graphs/adeq_fixture.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/unroll_flag.hpp"
#include "support/guards.hpp"

namespace {

using namespace Adequationtypes;
using Adeq_fixture::cond;
using Adeq_fixture::failure_text;
using Adeq_fixture::out;
using conds = std::vector<adeq_condition>;

TEST(AdeqConditions, Exclusion) {
  // The three ports share the name "o", so the rows below differ by operation id, port object and
  // value, not by port name.
  const auto xo = out("o"), yo = out("o"), zo = out("o");
  const adeq_id x = 1, y = 2, z = 3;
  const adeq_condition none = Adeq_fixture::unconditioned();
  struct Case {
    conds l1, l2;
    bool exclusive;
  };
  // Lists are exclusive when one position holds the same data with different values. In row 6, x
  // against z at position 0 is passed over and y = 1 against y = 2 decides. In the last row y
  // conflicts in the same way at position 2, but the unconditioned entry at position 1 ends the
  // comparison first, so the answer is false.
  const Case cases[] = {
      {{cond(x, xo, 1)}, {cond(x, xo, 2)}, true},
      {{cond(x, xo, 1)}, {cond(x, xo, 1)}, false},
      {{none}, {cond(x, xo, 1)}, false},
      {{cond(x, xo, 1)}, {none}, false},
      {{}, {cond(x, xo, 1)}, false},
      {{cond(x, xo, 1), cond(y, yo, 1)}, {cond(x, xo, 1), cond(y, yo, 2)}, true},
      {{cond(x, xo, 1), cond(y, yo, 1)}, {cond(z, zo, 0), cond(y, yo, 2)}, true},  // by position
      {{cond(x, xo, 1)}, {cond(y, yo, 0)}, false},
      {{cond(x, xo, 1), cond(y, yo, 1)}, {cond(x, xo, 1)}, false},  // up to the shorter list
      {{cond(x, xo, 1), none, cond(y, yo, 1)}, {cond(x, xo, 1), cond(z, zo, 1), cond(y, yo, 2)}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(exclusion_condition(cases[i].l1, cases[i].l2), cases[i].exclusive) << "case " << i;
}

TEST(AdeqConditions, SubConditionsAndConditionedOperations) {
  const auto xo = out("o"), yo = out("o");
  const conds both{cond(1, xo, 1), cond(2, yo, 0)};
  EXPECT_TRUE(is_sub_condition(both, {cond(2, yo, 0)}));
  EXPECT_TRUE(is_sub_condition(both, {}));
  // The relation is strict: a list is no sub-condition of itself, while the empty list is one of
  // "both".
  EXPECT_FALSE(is_sub_condition(both, both));
  EXPECT_FALSE(is_sub_condition(both, {cond(2, yo, 1)}));
  EXPECT_FALSE(is_sub_condition({cond(1, xo, 1)}, both));

  adeq_operation op = Adeq_fixture::operation({"main", "f"}, Timer{});
  op.t_opn_conditions = conds{Adeq_fixture::unconditioned()};
  EXPECT_FALSE(conditioned_operation(op));
  op.t_opn_conditions = conds{cond(1, xo, 1)};
  EXPECT_TRUE(conditioned_operation(op));
  op.t_opn_conditions = conds{};
  EXPECT_TRUE(conditioned_operation(op));  // only the unconditioned pair counts

  Adequation_spec::adequation_graph g;
  // op still holds the empty list here, so the lookup by id has to agree with the direct call
  // above.
  EXPECT_TRUE(conditioned_operation_id(g, Adequation_spec::operation_add(g, op)));
  // The graph holds a single operation, so 7 is unknown. The error of operation_get is wrapped
  // once more with the caller's name, hence the two nested levels.
  EXPECT_EQ(failure_text([&] { conditioned_operation_id(g, 7); }),
            "Internal error [Internal error [Not_found (7) Adequation_spec.operation_get] "
            "Adequationtypes.conditioned_operation_id]");

  const auto [head, tail] = get_conditions_head_and_tail({});
  // Both halves are optional, so this tests presence and not value: a condition on 0 would still
  // count as set.
  EXPECT_FALSE(head.variable || head.value);
  EXPECT_TRUE(tail.empty());
  const auto [h2, t2] = get_conditions_head_and_tail(both);
  EXPECT_EQ(h2.value, 1);
  EXPECT_EQ(t2.size(), 1u);
}

TEST(AdeqConditions, Texts) {
  Adeq_fixture::builder b;
  b.calcul("c").calcul("d");
  Adequation_spec::adequation_graph& g = b.graph();
  const auto co = out("o"), dout = out("o");
  EXPECT_EQ(string_of_condlist(g, {}), "true");
  EXPECT_EQ(string_of_condlist(g, {Adeq_fixture::unconditioned()}), "true");
  EXPECT_EQ(string_of_condlist(g, {cond(b.id("c"), co, 1), cond(b.id("d"), dout, 0)}), "/main/c.o = 1 & /main/d.o = 0");
  // A condition with only one half filled prints "err" instead of failing; an unknown operation
  // id, as in the last check, does raise an error.
  EXPECT_EQ(string_of_condition(g, adeq_condition{adeq_data{b.id("c"), co}, std::nullopt}), "err");
  EXPECT_EQ(string_of_condition(g, adeq_condition{std::nullopt, 1}), "err");
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message free.
  EXPECT_EQ(failure_text([&] { string_of_condition(g, cond(9, co, 1)); }).rfind("Internal error [", 0), 0u);
}

TEST(AdeqConditions, Simultaneous) {
  struct Case {
    std::pair<double, double> a, b;
    bool overlap;
  };
  // Intervals that merely touch, such as 0-5 and 5-8, do not overlap, but a zero-length one lying
  // on a bound, such as 5-5 against 0-5, does.
  const Case cases[] = {
      {{0, 5}, {2, 3}, true},  {{2, 3}, {0, 5}, true},  {{0, 5}, {5, 8}, false}, {{5, 8}, {0, 5}, false},
      {{0, 5}, {0, 5}, false}, {{0, 0}, {0, 5}, true},  {{5, 5}, {0, 5}, true},  {{0, 5}, {4, 9}, true},
      {{6, 6}, {0, 5}, false}, {{0, 5}, {0, 3}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(simultaneous(c.a, c.b), c.overlap)
        << c.a.first << "," << c.a.second << " / " << c.b.first << "," << c.b.second;
}

TEST(MultiPeriodFlag, StartsFalseAndFollowsTheHyperPeriodOfTheApplication) {
  EXPECT_FALSE(Unroll::multi_period());
  Application::application app;
  app.main_algorithm = std::make_shared<Types::algorithm_definition>();
  std::int64_t hyper = 20;
  int calls = 0;
  // The lambda holds references to locals: changing hyper later changes what the hook returns, and
  // the hook must not outlive this test.
  const Test_support::value_guard<Application::hyper_period_function> hook(
      Application::hyper_period_hook(), [&](const Types::algorithm_definition_ptr& d) {
        ++calls;
        EXPECT_EQ(d, app.main_algorithm);
        return hyper;
      });
  // The flag outlives the test, so without this reset a repeated run in the same process would
  // fail on the first expectation above.
  const Test_support::scope_exit flag_back([] { Unroll::multi_period() = false; });
  Unroll::set_multi_period_of_application(&app);
  EXPECT_TRUE(Unroll::multi_period());
  // Going from 20 to 0 shows that the flag is also cleared, not just raised.
  hyper = 0;
  Unroll::set_multi_period_of_application(&app);
  EXPECT_FALSE(Unroll::multi_period());
  // The flag follows the hyper-period of each call, asked once each time.
  EXPECT_EQ(calls, 2);
}

}  // namespace
