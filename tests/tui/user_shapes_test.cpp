// Shapes that users write and that the round trip of the batch program
// missed, through the program, the reading of its result and the executing
// oracle:
// - user precedences between operations of different periods: a precedence
//   from a faster operation to a slower one is gathered by an implode whose
//   inputs are numbered (precedence_in_1, ...), one per faster copy; those
//   ports were left out of the saved result, whose dependences name them,
//   and no saved result of such an application could be opened;
// - a Delay inside a conditioned alternative: it runs, and stores its value,
//   only where its alternative runs; its memory keeps meanwhile the value it
//   stored last, and a reader finds there the value of the last period in
//   which the alternative ran (the value written before the loop before it
//   ever did), not that of the period before, which the Delay did not
//   store. Over a hyper-period the copies of such a Delay store in turn into
//   its one memory, each under the conditions of its own period.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "oracle.hpp"
#include "reload.hpp"
#include "support/control_loops.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using Tui_fixture::edit;

class User_shapes : public Tui_fixture::Test {
 protected:
  // The application as app.cvn in a directory of its own, through the
  // program with -genexec: its result read back by the program and saved
  // again to the same text, the code generated from it as the interactive
  // program opens it the code of the run, the sequence checker and the
  // oracle (`iterations` long) passing. The directory.
  std::string round_trip(const std::string& name, const std::string& text, int iterations = 3) {
    const std::string here = dir + "/" + name;
    fs::create_directories(here);
    Tui_fixture::write_file(here + "/app.cvn", text);
    const Tui_fixture::outcome g = Tui_fixture::run(here, {"-genexec", "app.cvn"});
    EXPECT_EQ(g.status, 0) << g;
    if (g.status != 0) return here;
    const Tui_fixture::outcome back = Tui_fixture::run(here, {"app_adeq.cvn"});
    EXPECT_EQ(back.status, 0) << back;
    EXPECT_EQ(Tui_fixture::read_file(here + "/app_adeq_adeq.cvn"), Tui_fixture::read_file(here + "/app_adeq.cvn"));
    EXPECT_EQ(Reload::same_code(here, "app", {}), "");
    const Tui_fixture::outcome check = Oracle::sequence_check(here, "app");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const Tui_fixture::outcome run = Oracle::run(here, "app", "", iterations);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(", 0 error(s)"), std::string::npos) << run.out;
    return here;
  }
};

// One processor: an actuator b of period 4 before a filter g of period 8
// (data/user_precedence_across_periods.cvn).
std::string across() { return Tui_fixture::data("user_precedence_across_periods.cvn"); }

// The same on two processors, b on P0 and g on P1, the precedences passed
// as synchronisations on the bus.
std::string on_two(std::string t) {
  t = edit(t, " cpu P0;\n", " cpu P0;\n cpu P1;\n");
  t = edit(t, " P0.b0 L;\n", " P0.b0 L;\n P1.b0 L;\n");
  t = edit(t, " int = 0.5;\n", " int = 0.5;\n prec_synchro = 0.5;\n");
  return t +
         "\noperation_group fast :\n[\\\\top\\b,attach_all]\n;\noperation_group slow :\n[\\\\top\\g,attach_all]\n;\n"
         "absolute constraint : fast on board.P0 ;\nabsolute constraint : slow on board.P1 ;\n";
}

std::string reversed(const std::string& t) { return edit(t, " precedence b -> g;", " precedence g -> b;"); }

// Three actuators of period 4, b, c and d, before g: three implodes gather
// their precedences, named //top/Implode_g, //top/Implode_g_1 and
// //top/Implode_g_2 as the copies of one operation are written, which the
// reader took for the copies of one implode.
std::string three_before_one() {
  std::string t = edit(across(), " out b 4;\n", " out b 4;\n out c 4;\n out d 4;\n");
  t = edit(t, " strong_precedence_data s.v -> b.v;\n",
           " strong_precedence_data s.v -> b.v;\n strong_precedence_data s.v -> c.v;\n"
           " strong_precedence_data s.v -> d.v;\n");
  return edit(t, " precedence b -> g;", " precedence b -> g;\n precedence c -> g;\n precedence d -> g;");
}

TEST_F(User_shapes, EveryResultWithPrecedencesAcrossPeriodsReadsBackAndRunsRight) {
  struct shape {
    const char* name;
    std::string text;
    // The ports of the implode //top/Implode_g as saved; empty where there
    // is no such operation.
    std::string implode_ports;
  };
  const std::string two_inputs = "ports:\n ? prec_synchro [1] precedence_in_1 precedence 1;\n"
                                 " ! prec_synchro [2] precedence_out precedence 0;\n\n";
  const std::vector<shape> shapes{
      {"faster to slower, one processor", across(), two_inputs},
      {"three faster copies before one slower",
       edit(edit(across(), " sense t 8;\n", " sense t 12;\n"), " filt g 8;\n", " filt g 12;\n"),
       "ports:\n ? prec_synchro [1] precedence_in_2 precedence 2;\n"
       " ? prec_synchro [1] precedence_in_1 precedence 1;\n"
       " ! prec_synchro [3] precedence_out precedence 0;\n\n"},
      {"slower to faster, one processor", reversed(across()), ""},
      {"three faster operations before one slower", three_before_one(), two_inputs},
      // With a sensor and an actuator of period 16 besides, the implodes
      // have copies: //top/Implode_g_1 and //top/Implode_g_2 are the copies
      // of the first, //top/Implode_g_1_1 and //top/Implode_g_1_2 those of
      // the second.
      {"three faster operations before one slower, in a longer hyper-period",
       edit(edit(three_before_one(), " filt g 8;\n", " filt g 8;\n sense u 16;\n out v 16;\n"),
            " precedence b -> g;", " strong_precedence_data u.v -> v.v;\n precedence b -> g;"),
       ""},
      {"faster to slower, two processors", on_two(across()), two_inputs},
      {"slower to faster, two processors", on_two(reversed(across())), ""},
  };
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.name);
    const std::string here = round_trip("precedence" + std::to_string(&s - shapes.data()), s.text);
    const std::string saved = Tui_fixture::read_file(here + "/app_adeq.cvn");
    const std::size_t implode = saved.find("operation_scheduled //top/Implode_g:\n");
    if (s.implode_ports.empty()) {
      // None, or none without copies.
      EXPECT_EQ(implode, std::string::npos) << saved;
    } else {
      ASSERT_NE(implode, std::string::npos) << saved;
      const std::size_t ports = saved.find("ports:\n", implode);
      EXPECT_EQ(saved.substr(ports, saved.find("\n\n", ports) + 2 - ports), s.implode_ports);
    }
  }
}

// A mode k choosing between a step sa that reads its own Delay da (mode 0)
// and a filter sb (mode 1), without periods, on one processor
// (data/delay_inside_an_alternative.cvn).
std::string alternative() { return Tui_fixture::data("delay_inside_an_alternative.cvn"); }

// On two processors, the Delay on P1 and the step that reads it on P0: the
// Delay's value crosses the link under the mode.
std::string apart(std::string t) {
  t = edit(t, " cpu P0;\n", " cpu P0;\n cpu P1;\n");
  t = edit(t, " P0.l0 L;\n", " P0.l0 L;\n P1.l0 L;\n");
  return t + "\noperation_group delay :\n[\\\\top\\p\\da,attach_all]\n;\noperation_group step :\n"
             "[\\\\top\\p\\sa,attach_all]\n;\nabsolute constraint : delay on board.P1 ;\n"
             "absolute constraint : step on board.P0 ;\n";
}

// The Delay read onwards: its value is the alternative's output, which the
// conditioned output passes on, and the step reads the alternative's input
// twice.
std::string onwards(std::string t) {
  return edit(t,
              " strong_precedence_data da.o -> sa.prev;\n strong_precedence_data sa.y -> da.i;\n"
              " strong_precedence_data sa.y -> y;\n",
              " strong_precedence_data x -> sa.prev;\n strong_precedence_data sa.y -> da.i;\n"
              " strong_precedence_data da.o -> y;\n");
}

// Everything at the period 6 and a sensor and an actuator at 12: the Delay
// has two copies over the hyper-period, each under the mode of its period
// (data/delay_inside_an_alternative_periods.cvn).
std::string periods() { return Tui_fixture::data("delay_inside_an_alternative_periods.cvn"); }

TEST_F(User_shapes, TheReadersOfADelayInsideAnAlternativeFindTheValueOfTheLastPeriodItRanIn) {
  struct shape {
    const char* name;
    std::string text;
  };
  const std::vector<shape> shapes{
      {"one processor", alternative()},
      {"the Delay apart from its reader", apart(alternative())},
      {"the Delay's value the alternative's output", onwards(alternative())},
      {"two copies over the hyper-period", periods()},
      {"two copies over the hyper-period, apart from the reader", apart(periods())},
      {"two copies read onwards, on two processors", apart(onwards(periods()))},
      // A mode at 12 choosing between two averages of a sensor of period
      // 6, each followed by a step and its own Delay, on two processors.
      {"a Delay in each of two slow alternatives", Tui_fixture::data("delay_in_slow_alternatives.cvn")},
  };
  // Many iterations: the modes change from one to the next, so that the
  // alternatives run in turn.
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.name);
    round_trip("delay" + std::to_string(&s - shapes.data()), s.text, 8);
  }
}

// Two selectors of period 85 in a hyper-period of 170, each with a branch
// that reads back its own Delay, on two processors free to run everything
// (data/delays_inside_alternatives_read_apart.cvn, an application the
// random test made). The copies of a reader of such a Delay run on one
// operator: the Delay's copies store in turn into its one memory, and a
// reader on another operator reads a buffer that the transfer of each copy
// writes after its store. A reader whose copies were split, the first
// beside the memory and the second on the other processor, got there the
// value its own copy stored a hyper-period before, never the first copy's.
TEST_F(User_shapes, TheCopiesOfAReaderOfADelayInsideAnAlternativeRunOnOneOperator) {
  const std::string here =
      round_trip("apart", Tui_fixture::data("delays_inside_alternatives_read_apart.cvn"), 8);
  const std::string saved = Tui_fixture::read_file(here + "/app_adeq.cvn");
  // The operator of each copy of a branch that reads its Delay.
  const auto operator_of = [&](const std::string& operation) {
    const std::size_t at = saved.find("operation_scheduled " + operation + ":\n");
    if (at == std::string::npos) return std::string("(not in the result)");
    const std::size_t line = saved.find("scheduled: operator ", at + 1);
    const std::size_t from = line + std::string("scheduled: operator ").size();
    return saved.substr(from, saved.find(' ', from) - from);
  };
  for (const char* selector : {"r1", "r3"}) {
    const std::string first = operator_of(std::string("//app246/") + selector + "/b1_1");
    EXPECT_EQ(operator_of(std::string("//app246/") + selector + "/b1_2"), first) << selector;
    EXPECT_NE(first, "(not in the result)") << selector;
  }
}


// A precedence carried between two processors holds its buffer until the
// operation that waits for it has taken it, as a value does: here r_26
// (period 808) precedes both copies of r_31 (period 404), placed in the
// next hyper-period, and P_1's communication thread, receiving the next
// signal of r_26 before the signal of r_0 that P_1 waits for first, waited
// for r_31 to take the last one: a deadlock. The schedule now keeps each
// signal's next transfer after its reads.
TEST_F(User_shapes, APrecedenceWaitedForAHyperPeriodLaterIsNotSentAgainBeforeItIsTaken) {
  round_trip("signal", Tui_fixture::data("precedence_waited_for_a_hyper_period_later.cvn"), 8);
}

// A control loop (period 4, 5 of work every 4) whose actuator b must come
// before a slow display o0 (period 16, after a mode's alternatives), on
// three processors whose bus times the values only
// (data/precedence_no_medium_times.cvn): no synchronisation can cross the
// bus, so b's four copies, the implode of their precedences and o0 share
// one processor, which has room for the mode's part too, and the rest of
// the loop goes to the others. It was refused, the gathering of the
// operations having left the precedences out.
TEST_F(User_shapes, APrecedenceNoMediumTimesKeepsItsOperationsOnOneProcessor) {
  const std::string here = round_trip("untimed_precedence", Tui_fixture::data("precedence_no_medium_times.cvn"), 4);
  const std::string saved = Tui_fixture::read_file(here + "/app_adeq.cvn");
  // The operator of every copy of b, of the implode and of o0.
  std::set<std::string> operators;
  std::size_t copies = 0;
  for (const std::string of : {"(ihm  //loop/b);\n", "(implode  //loop/o0);\n", "(ihm  //loop/o0);\n"})
    for (std::size_t at = saved.find(of); at != std::string::npos; at = saved.find(of, at + 1)) {
      const std::size_t line = at + of.size();
      ASSERT_EQ(saved.compare(line, 19, "scheduled: operator"), 0) << saved.substr(line, 40);
      operators.insert(saved.substr(line + 20, saved.find(' ', line + 20) - line - 20));
      ++copies;
    }
  EXPECT_EQ(copies, 6u);
  EXPECT_EQ(operators.size(), 1u);
}

// A control loop on four processors of a broadcasting bus whose mode, at
// the slow period, chooses between two transfers to one processor
// (data/exclusive_transfers_past_the_hyper_period.cvn): both placed past
// the hyper-period, the one of each alternative while the other's lasts,
// and a transfer of the first hyper-period between their places in the
// repeated sequence. Every processor meets the bus's transfers in one
// order, a send with its receives: the sender sent the longer transfer
// before that one, its receiver waited for it after.
TEST_F(User_shapes, TransfersOfAlternativesPastTheHyperPeriodStayWholeOnABroadcastBus) {
  const std::string here =
      round_trip("alternatives_past", Tui_fixture::data("exclusive_transfers_past_the_hyper_period.cvn"));
  const std::string saved = Tui_fixture::read_file(here + "/app_adeq.cvn");
  // The rank of an operation on the bus, and its start.
  const auto placed = [&](const std::string& name) {
    const std::size_t at = saved.find("operation_scheduled " + name + ":\n");
    EXPECT_NE(at, std::string::npos) << name;
    const std::size_t line = saved.find("scheduled: media M ", at);
    std::istringstream in(saved.substr(line + 19, 40));
    std::pair<int, double> rank_start;
    in >> rank_start.first >> rank_start.second;
    return rank_start;
  };
  const auto send = placed("/Send_P0_P3(//loop/p0/Implode_ga.o)");
  const auto receive = placed("/Receive_P0_P3(//loop/p0/Implode_ga.o)");
  const auto between = placed("/Send_P0_P1(//loop/s_3.v)");
  // The shape: the transfer past the hyper-period meets, modulo 24, the
  // one of the first hyper-period.
  EXPECT_GT(send.second, 24.0);
  EXPECT_LT(send.second - 24.0, between.second);
  EXPECT_GT(receive.second - 24.0, between.second);
  // Not between the send and its receive.
  EXPECT_TRUE(between.first < send.first || between.first > receive.first)
      << send.first << " " << between.first << " " << receive.first;
}

// A Delay inside an alternative of a reference of period 202, its two
// copies storing in turn in one memory, each only where its alternative
// runs (data/delay_inside_an_alternative_with_copies.cvn): the step that
// reads it, on another processor, would have found there the value of the
// copy whose transfer came first rather than of the one that stored last.
// The step's copies run with the Delay's, on one processor.
TEST_F(User_shapes, TheReaderOfADelayInsideAnAlternativeRunsWithItsCopies) {
  const std::string here =
      round_trip("alternative_copies", Tui_fixture::data("delay_inside_an_alternative_with_copies.cvn"), 6);
  const std::string saved = Tui_fixture::read_file(here + "/app_adeq.cvn");
  std::set<std::string> operators;
  for (const std::string of : {"(ihm  //app_2077/r_5/d_0);\n", "(ihm  //app_2077/r_5/b_0);\n"})
    for (std::size_t at = saved.find(of); at != std::string::npos; at = saved.find(of, at + 1)) {
      const std::size_t line = at + of.size();
      ASSERT_EQ(saved.compare(line, 19, "scheduled: operator"), 0) << saved.substr(line, 40);
      operators.insert(saved.substr(line + 20, saved.find(' ', line + 20) - line - 20));
    }
  EXPECT_EQ(operators.size(), 1u);
}

// Control loops, each with a mode choosing how its fast
// values are combined, the bus timing the values only: the pre-assignment
// puts the modes' alternatives on operators of their own, whose first
// copies then wait for the values from the loops and find no gap (with the
// mode at the slow period), or the alternatives run late (at the fast
// period). Each loop gathered with its mode on one operator passes no value
// over the bus, and is scheduled so, in a run or a few: spreading the
// operations freely instead took minutes at a thousand loops.
TEST_F(User_shapes, ModeLoopsThePreAssignmentPartsAreGatheredLoopByLoop) {
  for (const auto& [name, mode] : {std::pair{"every_8", loop_mode::every_8}, std::pair{"every_4", loop_mode::every_4}}) {
    SCOPED_TRACE(name);
    const std::string here = round_trip(name, mode_loops(60, 0.75, mode));
    const std::string saved = Tui_fixture::read_file(here + "/app_adeq.cvn");
    // Every value passes on its operator: no transfer crosses the bus.
    EXPECT_NE(saved.find("operation_scheduled //loops/p0/ga:"), std::string::npos);
    EXPECT_EQ(saved.find("Send_"), std::string::npos);
  }
}

}  // namespace
