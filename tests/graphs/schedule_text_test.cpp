// The schedule text, the debug listing and the check of a finished schedule.
#include <gtest/gtest.h>

#include "graphs/schedule.hpp"
#include "graphs/schedule_fixture.hpp"

namespace {

using namespace Schedule_fixture;
using Adeq_fixture::failure_text;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Base for the text tests. It adds C and D, whose output "o" supplies the values that conditions
// compare, and offers helpers for building conditions and receives.
class ScheduleText : public Schedule_fixture::Test {
 protected:
  void SetUp() override {
    Schedule_fixture::Test::SetUp();
    b.calcul("C", {Adeq_fixture::out("o")}).calcul("D", {Adeq_fixture::out("o")});
  }
  // Builds the condition that output "o" of the named operation equals value, so on("C", 1) prints
  // as "/main/C.o = 1". The name is resolved through id(), so the operation has to be added first.
  adeq_condition on(const std::string& name, std::int64_t value) {
    return Adeq_fixture::cond(id(name), Adequationtypes::port_get(g(), id(name), "o", Types::direction::Out), value);
  }
  // Adds an unconditioned receive of the producer's "o" from P1 to P2 and returns its id. The
  // producer is recorded only in the communication data; no dependence is added here, so a test
  // that needs an edge must link it itself.
  adeq_id receive(const std::string& name, adeq_id producer) {
    const Adequationtypes::adeq_data data{producer, Adeq_fixture::out("o", "int", 2)};
    const auto p1r = Architecture::operator_reference("", "arch", "P1");
    const auto p2r = Architecture::operator_reference("", "arch", "P2");
    b.add(name, Adeq_fixture::operation(
                    {"main", name},
                    Adequationtypes::Communication{Adequationtypes::Receive{data, p1r, {p2r}, p2r}}, {},
                    {adeq_condition{}}));
    return id(name);
  }
};

TEST_F(ScheduleText, EmptySchedulerGivesTheEmptyText) {
  EXPECT_EQ(Schedule::to_string(g(), s), "");
  Schedule::add_operator(p2, s);
  EXPECT_EQ(Schedule::to_string(g(), s), "#operator P2:\n");
}

// B is placed before K and A, yet both texts list K, A, B, because the ranking step reorders each
// resource. Resources themselves keep the order in which they first appear: P1, the medium B, then
// the empty P2.
TEST_F(ScheduleText, SectionsPerResourceInRankOrder) {
  place(computation("B", "b", {on("C", 1)}), p1, 2.0, 5.0);
  place(computation("K", "k", {adeq_condition{}}, Types::Constant{}), p1, 0.0, 0.0);
  place(computation("A", "a"), p1, 0.0, 2.0);
  // An empty condition list prints as "(true)", whereas a list holding one default condition, as
  // for K and E, prints no condition at all.
  place(computation("Bare", "c", {}), p1, 5.0, 6.5);
  place(computation("Both", "c", {on("C", 1), on("D", 0)}), p1, 6.5, 10.0);
  place(transfer("Send_x", 3), bus, 0.0, 2.5);
  // The receive shows up in the debug listing but is left out of the schedule text, which has only
  // Send_x under the medium.
  place(receive("Receive_x", id("A")), bus, 2.5, 2.5);
  Schedule::add_operator(p2, s);
  // The final argument 2 comes out as the suffix "_3" in both texts.
  b.add("E", Adeq_fixture::operation({"main", "E"}, Adequationtypes::Calcul{Types::Operation{}, "", "c"}, {},
                                     {adeq_condition{}}, 2));
  place(id("E"), p1, 10.0, 11.0);
  Schedule::rank_sched_operations(g(), s, false);

  EXPECT_EQ(Schedule::to_string(g(), s),
            "#operator P1:\n"
            "# /main/K: const;\n"
            "# /main/A: 0 .. 2;\n"
            "# /main/B: 2 .. 5 (/main/C.o = 1);\n"
            "# /main/Bare: 5 .. 6.5 (true);\n"
            "# /main/Both: 6.5 .. 10 (/main/C.o = 1 & /main/D.o = 0);\n"
            "# /main/E_3: 10 .. 11;\n"
            "#media B:\n"
            "# /main/Send_x: 0 .. 2.5;\n"
            "#operator P2:\n");

  CaptureStdout();
  Schedule::print(g(), s);
  EXPECT_EQ(GetCapturedStdout(),
            "\tOn P1: \n"
            "\t\t0.->0.: K\n"
            "\t\t0.->2.: A\n"
            "\t\t2.->5.: B\n"
            "\t\t5.->6.5: Bare\n"
            "\t\t6.5->10.: Both\n"
            "\t\t10.->11.: E_3\n"
            "\tOn B: \n"
            "\t\t0.->2.5: Send_x\n"
            "\t\t2.5->2.5: Receive_x\n"
            "\tOn P2: \n");
}

// The schedule still holds the id after the graph has lost the operation. The schedule text fails
// with that id, while the debug listing carries on with a placeholder name and the stored dates.
TEST_F(ScheduleText, TextOfARemovedOperationFails) {
  const adeq_id a = computation("A", "a");
  place(a, p1, 0.0, 2.0);
  Adequation_spec::operation_remove(g(), a);
  EXPECT_EQ(failure_text([&] { Schedule::to_string(g(), s); }), "Internal error [Schedule.to_string #" +
                                                                   std::to_string(a) + "]");
  CaptureStdout();
  Schedule::print(g(), s);
  EXPECT_EQ(GetCapturedStdout(), "\tOn P1: \n\t\t0.->2.: Operation_not_found\n");
}

// Whole numbers keep a trailing dot, exponent and infinite forms get none, and fractions are cut
// to 12 significant digits.
TEST_F(ScheduleText, FloatTexts) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0."}, {2.0, "2."}, {2.5, "2.5"}, {-3.0, "-3."}, {1e20, "1e+20"}, {1.0 / 3.0, "0.333333333333"},
      {inf, "inf"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(Schedule::detail::string_of_float(x), text) << x;
}

// ---------------------------------------------------------------------------
// Check

class ScheduleCheck : public ScheduleText {
 protected:
  // The check rejects unplaced operations, so those added by the set-ups are placed at 0 on P2.
  // Otherwise they could be reported in place of the operation under test.
  void SetUp() override {
    ScheduleText::SetUp();
    for (const char* name : {"cond", "C", "D"}) place(id(name), p2, 0.0, 0.0);
  }
  // Returns the failure message if the check throws, else what it printed. The capture is ended
  // after the catch, so it is closed on both paths and the next call can start a new one.
  std::string checked() {
    std::string failure;
    CaptureStdout();
    try {
      Schedule::check(g());
    } catch (const Failure& e) {
      failure = e.msg();
    }
    const std::string out = GetCapturedStdout();
    return failure.empty() ? out : failure;
  }
};

TEST_F(ScheduleCheck, PredecessorsEndBeforeTheirSuccessorsStart) {
  b.calcul("a").calcul("b").dep("a", "o", "b", "i");
  place(id("a"), p1, 0.0, 2.0);
  place(id("b"), p1, 2.0, 5.0);
  EXPECT_EQ(checked(), "Schedule ok\n");
  // Start 2 equals the end of a and passes; moving it to 1 makes b begin before a ends.
  Adequationtypes::set_opn_esfs(g(), id("b"), 1.0);
  EXPECT_EQ(checked(), "/main/b predecessor /main/a schedule error");
}

TEST_F(ScheduleCheck, UnscheduledOperation) {
  b.calcul("x");
  EXPECT_EQ(checked(), "/main/x is not scheduled on any operator.");
}

// Edges from z, send and r_delay all end at 9, after u starts at 1 and v at 2, and are still
// accepted. r_delay is exempt because its producer is a delay; r_a, which carries a computed
// value, is not.
TEST_F(ScheduleCheck, DelaysAndCommunicationsOtherThanReceivesAreNotChecked) {
  b.calcul("z", {Adeq_fixture::in("i"), Adeq_fixture::out("o")},
           Types::Delay{{Symbolic::Float{0}, Symbolic::Float{1}}});
  b.calcul("u").calcul("v").calcul("w").calcul("a");
  transfer("send", 2);
  b.dep("z", "o", "u", "i");
  const adeq_id r_delay = receive("r_delay", id("z"));
  const adeq_id r_a = receive("r_a", id("a"));
  const auto link = [&](adeq_id from, const std::string& to) {
    Adequationtypes::dependence_add(
        g(), Adeq_fixture::dependence(from, Adeq_fixture::out("o"), id(to), Adeq_fixture::in("i")));
  };
  link(id("send"), "v");
  link(r_delay, "v");
  link(r_a, "w");
  place(id("z"), p1, 0.0, 9.0);
  place(id("u"), p1, 1.0, 3.0);
  place(id("send"), bus, 0.0, 9.0);
  place(r_delay, bus, 0.0, 9.0);
  place(id("v"), p2, 2.0, 4.0);
  place(id("a"), p2, 4.0, 6.0);
  place(r_a, bus, 6.0, 8.0);
  Adequationtypes::set_opn_eefs(g(), r_a, 8.0);
  place(id("w"), p2, 8.0, 10.0);
  EXPECT_EQ(checked(), "Schedule ok\n");
  // r_a ends at 8, so w may start at 8 but not at 7.
  Adequationtypes::set_opn_esfs(g(), id("w"), 7.0);
  EXPECT_EQ(checked(), "/main/w predecessor /main/r_a schedule error");
}

}  // namespace
