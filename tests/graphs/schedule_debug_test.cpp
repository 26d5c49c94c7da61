// The debug dump of a display schedule.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "graphs/adeq_fixture.hpp"
#include "graphs/schedule_debug.hpp"

namespace {

using Schedule::display_operation_ptr;
using Types::dependence_class;

// The copy index counts from 0 while the printed suffix counts from 1: b with index 2 prints as
// b_3. For c the index is 0, and it is the copied value that brings out the suffix _1; the
// transient flag adds <T>.
display_operation_ptr op(const std::string& name, std::int64_t copy_index = 0,
                         std::optional<std::int64_t> copied = std::nullopt, bool transient = false) {
  return Schedule::create_display_operation(0, "/main/" + name, name, 0.0, 1.0, copied, copy_index,
                                            {{"", 1}}, 0, transient);
}

struct ScheduleDebug : ::testing::Test {
  // a -> b_3, a -> c_1<T>; b_3 -> d; c_1<T> has no successor entry; d has an
  // empty one. The table is filled out of id order.
  void SetUp() override {
    // The braces evaluate their elements from left to right, so a, b, c and d get rising ids in
    // that order.
    for (const auto& o : {op("a"), op("b", 2, 3), op("c", 0, 2, true), op("d")}) by_id[o->display_id] = o;
    ids = {};
    // The map iterates by id, which makes ids[0] to ids[3] stand for a, b, c and d.
    for (const auto& [id, o] : by_id) ids.push_back(id);
    successors[ids[3]] = {};
    successors[ids[1]] = {{ids[3], dependence_class::Precedence}};
    successors[ids[0]] = {{ids[1], dependence_class::Strong_Precedence_Data}, {ids[2], dependence_class::Data}};
  }
  Schedule::display display() {
    // The lookup reads by_id through this, so the display must not be used after the fixture is
    // gone.
    return Schedule::create_display({}, {}, successors, [this](std::int64_t id) {
      const auto it = by_id.find(id);
      if (it == by_id.end()) throw Not_found();
      return it->second;
    });
  }
  std::map<std::int64_t, display_operation_ptr> by_id;
  std::vector<std::int64_t> ids;
  Schedule::link_table successors;
};

// Headings come from the entries of the successor table and not from the operations. So c_1<T> is
// named as a target but has no heading, while d has a heading with no links under it.
TEST_F(ScheduleDebug, PrettyPrint) {
  const std::string expected =
      "\n========== DISPLAY ==========\n"
      "\n  a:\n"
      "    -> b_3 [Strong_Precedence_Data]\n"
      "    -> c_1<T> [Data]\n"
      "\n  b_3:\n"
      "    -> d [Precedence]\n"
      "\n  d:\n"
      "\n========== DISPLAY ==========\n\n";
  const Schedule::display d = display();
  EXPECT_EQ(Schedule_debug::string_of_display(d), expected);
  std::ostringstream s;
  Schedule_debug::pretty_print(&s, d);
  EXPECT_EQ(s.str(), expected);
  testing::internal::CaptureStdout();
  // A null stream means standard output, hence the capture around the call.
  Schedule_debug::pretty_print(nullptr, d);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST_F(ScheduleDebug, OperationTexts) {
  const Schedule::display d = display();
  EXPECT_EQ(Schedule_debug::string_of_display_id(d, ids[0]), "a");
  EXPECT_EQ(Schedule_debug::string_of_display_id(d, ids[1]), "b_3");
  EXPECT_EQ(Schedule_debug::string_of_display_id(d, ids[2]), "c_1<T>");
  // A link to an operation the display does not hold still prints.
  successors = {{ids[0], {{ids[3] + 100, dependence_class::Iterate}}}};
  // ids[3] is the largest id in by_id, so adding 100 gives one that is absent. The lookup throws
  // Not_found, and the dump prints a placeholder for it instead of passing the exception on.
  EXPECT_EQ(Schedule_debug::string_of_display(display()),
            "\n========== DISPLAY ==========\n"
            "\n  a:\n"
            "    -> Operation_not_found [Iterate]\n"
            "\n========== DISPLAY ==========\n\n");
  // With no links nothing has to be looked up, so a null lookup function is accepted and the two
  // banner lines remain.
  EXPECT_EQ(Schedule_debug::string_of_display(Schedule::create_display({}, {}, {}, nullptr)),
            "\n========== DISPLAY ==========\n\n========== DISPLAY ==========\n\n");
}

}  // namespace
