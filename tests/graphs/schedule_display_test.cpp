// The display schedule: display operations, operator displays and the
// queries of the Gantt chart.
#include <gtest/gtest.h>

#include "graphs/adeq_fixture.hpp"
#include "graphs/schedule.hpp"

namespace {

using Schedule::display_operation_ptr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// All operations made here share the adequation id 7 and one condition, so tests tell them apart
// by name, rank and display id. The rank comes before the copy index in this list, unlike in
// create_display_operation.
display_operation_ptr op(const std::string& name, double start, double end, std::int64_t rank = 0,
                         std::int64_t copy_index = 0, std::optional<std::int64_t> copied = std::nullopt) {
  return Schedule::create_display_operation(7, "/main/" + name, name, start, end, copied, copy_index,
                                            {{"", 1}}, rank, false);
}

// Takes the display name and not the plain one, so a copy would show up with its suffix.
std::vector<std::string> names(const std::vector<display_operation_ptr>& l) {
  std::vector<std::string> out;
  for (const auto& d : l) out.push_back(Schedule::get_display_name(*d));
  return out;
}

std::vector<std::int64_t> ranks(const std::vector<display_operation_ptr>& l) {
  std::vector<std::int64_t> out;
  for (const auto& d : l) out.push_back(Schedule::get_rank(*d));
  return out;
}

TEST(ScheduleDisplay, DisplayOperationFieldsAndIds) {
  const auto first = Schedule::create_display_operation(
      12, "/main/f", "f", 1.5, 4.0, std::int64_t{3}, 2, {{"", 1}}, 5, true);
  // Has to be made straight after first, with nothing created in between, because the next check
  // expects consecutive ids. The ids themselves are not fixed: other tests in the same process
  // take some too.
  const auto second = op("g", 0, 1);
  EXPECT_EQ(Schedule::get_display_id(*second), Schedule::get_display_id(*first) + 1);
  EXPECT_GE(Schedule::get_display_id(*first), 0);
  EXPECT_EQ(Schedule::get_adequation_id(*first), 12);
  EXPECT_EQ(Schedule::get_path(*first), "/main/f");
  EXPECT_EQ(Schedule::get_name(*first), "f");
  EXPECT_EQ(Schedule::is_copied(*first), 3);
  EXPECT_EQ(Schedule::get_copy_index(*first), 2);
  EXPECT_EQ(Schedule::get_start_time(*first), 1.5);
  EXPECT_EQ(Schedule::get_end_time(*first), 4.0);
  EXPECT_EQ(Schedule::get_conditions(*first).size(), 1u);
  EXPECT_EQ(Schedule::get_rank(*first), 5);
  EXPECT_TRUE(Schedule::is_in_transient(*first));
  EXPECT_FALSE(Schedule::is_in_transient(*second));
  // The pointer is const but the operation behind it is not, so the rank can still be changed.
  Schedule::set_rank(*first, 9);
  EXPECT_EQ(Schedule::get_rank(*first), 9);
}

TEST(ScheduleDisplay, DisplayNames) {
  struct Case {
    std::int64_t copy_index;
    std::optional<std::int64_t> copied;
    const char* expected;
  };
  // The suffix is the copy index plus one, and it appears when the index is above 0 or a copied
  // value is present. {0, 0} gives f_1, since what counts is that the value is there, not that it
  // is non-zero; {0, nullopt} gives plain f.
  const Case cases[] = {
      {2, std::nullopt, "f_3"}, {2, 4, "f_3"}, {0, 4, "f_1"}, {0, 0, "f_1"}, {0, std::nullopt, "f"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Schedule::get_display_name(*op("f", 0, 1, 0, c.copy_index, c.copied)), c.expected) << c.expected;
}

TEST(ScheduleDisplay, RanksAndNullOperations) {
  const std::vector<display_operation_ptr> l = {op("a", 0, 1, 1), op("b", 1, 2, 3), op("c", 2, 3, 4)};
  // Adds 2 to the ranks from 3 upwards, with 3 itself included: 1 stays, 3 becomes 5 and 4 becomes
  // 6. The operations are changed in place, so the comparisons below already use the new ranks.
  Schedule::shift_ranks(l, 3, 2);
  EXPECT_EQ(ranks(l), (std::vector<std::int64_t>{1, 5, 6}));
  EXPECT_LT(Schedule::compare_operations(*l[0], *l[1]), 0);
  EXPECT_GT(Schedule::compare_operations(*l[2], *l[1]), 0);
  EXPECT_EQ(Schedule::compare_operations(*l[2], *l[2]), 0);
  // Not null means that the end lies strictly after the start. Equal times count as null, and so
  // does an end before the start.
  EXPECT_TRUE(Schedule::is_not_null(*op("x", 1, 2)));
  EXPECT_FALSE(Schedule::is_not_null(*op("x", 2, 2)));
  EXPECT_FALSE(Schedule::is_not_null(*op("x", 3, 2)));
}

TEST(ScheduleDisplay, OperatorDisplaysAndTheirQueries) {
  const Types::operator_class p1 = Adeq_fixture::on_operator(Adeq_fixture::opr("P1"));
  const Types::operator_class p2 = Adeq_fixture::on_operator(Adeq_fixture::opr("P2"));
  const Types::operator_class m = Adeq_fixture::on_medium(Adeq_fixture::medium("P1"));
  // The values are picked for the checks below. k and k2 stand against their rank order, a has no
  // duration and the highest rank, and b and c tie at rank 2 to show a stable sort. s, on the
  // medium, ends last.
  const auto k = op("k", 0, 0, 1), k2 = op("k2", 0, 0, 0);
  const auto a = op("a", 0, 0, 3), b = op("b", 0, 4, 2), c = op("c", 4, 9, 2);
  const auto s = op("s", 1, 12, 0);
  Schedule::by_operator l = {{p1, Schedule::create_operator_display({k, k2}, {a, b, c})},
                             {m, Schedule::create_operator_display({}, {s})},
                             {p2, Schedule::create_operator_display({}, {})}};

  // Constants come first, then the others, both in the order given and not by rank.
  EXPECT_EQ(names(Schedule::get_operations(l[0].second)), (std::vector<std::string>{"k", "k2", "a", "b", "c"}));
  // The constants take no time either, so they drop out together with a.
  EXPECT_EQ(names(Schedule::get_not_null_operations(l[0].second)), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(names(Schedule::get_constant_operations(l[0].second)), (std::vector<std::string>{"k", "k2"}));
  EXPECT_EQ(names(Schedule::get_other_operations(l[1].second)), (std::vector<std::string>{"s"}));
  EXPECT_EQ(names(Schedule::get_all_displayed_operations(l)),
            (std::vector<std::string>{"k", "k2", "a", "b", "c", "s"}));
  // The 12 comes from s on the medium, so the maximum runs over all resources; P1 alone would give
  // 9. Without any resource the answer is 0.
  EXPECT_EQ(Schedule::get_max_end_time(l), 12.0);
  EXPECT_EQ(Schedule::get_max_end_time({}), 0.0);

  // Sorting keeps the resources and sorts each list by rank, stably.
  const auto sorted = Schedule::sort_displays_by_operator(l);
  // Stops the test here if the size is wrong, since the lines below index into the vector.
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(names(sorted[0].second.constants), (std::vector<std::string>{"k2", "k"}));
  // b and c both have rank 2 and keep their order; a has rank 3 and moves to the end.
  EXPECT_EQ(names(sorted[0].second.others), (std::vector<std::string>{"b", "c", "a"}));
  // Sorting returns new lists, so whoever holds the old displays sees no change in order.
  EXPECT_EQ(names(l[0].second.others), (std::vector<std::string>{"a", "b", "c"}));  // unchanged

  // The operator and the medium named P1 are two resources.
  EXPECT_EQ(names(Schedule::get_operator_operations(l, Adeq_fixture::on_medium(Adeq_fixture::medium("P1"))).others),
            (std::vector<std::string>{"s"}));
  EXPECT_EQ(names(Schedule::get_operator_operations(l, p1).others), (std::vector<std::string>{"a", "b", "c"}));
  // A resource missing from the list throws. This is not the same as p2, which is in the list with
  // nothing on it.
  EXPECT_THROW(Schedule::get_operator_operations(l, Adeq_fixture::on_operator(Adeq_fixture::opr("P9"))), Not_found);

  // Both tables are keyed by display id and hold the same link from a to b, seen once from b and
  // once from a.
  Schedule::link_table preds{{b->display_id, {{a->display_id, Types::dependence_class::Precedence}}}};
  Schedule::link_table succs{{a->display_id, {{b->display_id, Types::dependence_class::Precedence}}}};
  const std::vector<display_operation_ptr> all = Schedule::get_all_displayed_operations(l);
  // The lookup captures its own copy of the list, so it does not depend on the local variable when
  // the display calls it later. An unknown id throws Not_found, like the lookup of the debug dump
  // tests.
  const Schedule::display d = Schedule::create_display(
      l, preds, succs, [all](std::int64_t id) -> display_operation_ptr {
        for (const auto& x : all)
          if (x->display_id == id) return x;
        throw Not_found();
      });
  // Null computations go, constants stay.
  const auto not_null = Schedule::get_not_null_displays_by_operator(d);
  ASSERT_EQ(not_null.size(), 3u);
  EXPECT_EQ(names(not_null[0].second.constants), (std::vector<std::string>{"k", "k2"}));
  EXPECT_EQ(names(not_null[0].second.others), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(Schedule::get_displays_by_operator(d).size(), 3u);
  EXPECT_EQ(Schedule::get_operation(d, c->display_id), c);
  EXPECT_EQ(Schedule::get_linked_operations(b->display_id, Schedule::get_predecessors(d)),
            (std::vector<std::pair<std::int64_t, Types::dependence_class>>{
                {a->display_id, Types::dependence_class::Precedence}}));
  // b has no entry in the successor table, and the answer is an empty list, not an exception.
  EXPECT_TRUE(Schedule::get_linked_operations(b->display_id, Schedule::get_successors(d)).empty());
  // A rank set through one list is seen through the display.
  Schedule::set_rank(*a, 0);
  // The lists and the display point to the same operation objects, so changing a rank needs no
  // rebuild of the display.
  EXPECT_EQ(Schedule::get_rank(*Schedule::get_operation(d, a->display_id)), 0);
}

TEST(ScheduleDisplay, DebugListing) {
  const Types::operator_class p1 = Adeq_fixture::on_operator(Adeq_fixture::opr("P1"));
  // k is a constant and is missing from the expected text, as just the other operations are
  // listed. b has copy index 1 and prints as b_2.
  const Schedule::by_operator l = {
      {p1, Schedule::create_operator_display({op("k", 0, 0, 0)}, {op("a", 0, 2, 1), op("b", 2, 4.5, 2, 1)})}};
  // The listing goes to the standard error stream, so the capture has to begin before the call.
  CaptureStderr();
  Schedule::debug_operations(l);
  // Whole numbers keep their point without a digit after it, as in "2.", while 4.5 prints as it
  // is.
  EXPECT_EQ(GetCapturedStderr(),
            "\nDebug DISPLAYED operations\n"
            "[rank = 1] a: 0. -> 2.\n"
            "[rank = 2] b_2: 2. -> 4.5\n");
}

}  // namespace
