// The pre-assignment of the operations of a multi-period application to
// operators: sorts, multiplicities, packing, back-tracking and messages.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "adequations/assignment.hpp"
#include "application/app_fixture.hpp"

namespace {

using Assignment::original_operation;
using App_fixture::failure_text;

original_operation op(const std::string& name, std::int64_t period, double exec) {
  return {{"", "main"}, name, period, exec, {}};
}

constexpr double never = std::numeric_limits<double>::infinity();

// An operation with its duration on each operator (`never`: it cannot run
// there).
original_operation on(const std::string& name, std::int64_t period, const std::vector<double>& durations) {
  return {{"", "main"}, name, period, durations.front(), durations};
}

// Each operator's operations, newest first.
std::vector<std::vector<std::string>> names(const Assignment::result& r) {
  std::vector<std::vector<std::string>> out;
  for (const auto& l : r) {
    out.emplace_back();
    for (const auto& a : l) out.back().push_back(a.operation->name);
  }
  return out;
}

std::vector<std::string> names(const std::vector<Assignment::ass_operation_ptr>& l) {
  std::vector<std::string> out;
  for (const auto& o : l) out.push_back(o->name);
  return out;
}

const std::string no_schedule = "Corvane cannot find any schedule for this system.";

TEST(Assignment, SortsByPeriodThenMultiplicity) {
  // Given in decreasing id order: equal periods come out in increasing id
  // order (the reverse of the input).
  const auto ops = Assignment::create_ass_operations({op("d", 8, 1), op("c", 4, 1), op("b", 2, 1), op("a", 4, 1)});
  const auto by_period = Assignment::sort_opns_by_prd(ops);
  EXPECT_EQ(names(by_period), (std::vector<std::string>{"b", "a", "c", "d"}));
  // b: 0 (first); a: b divides 4, and c right after with the same period:
  // 2; c: b and a divide: 2; d: b, a, c divide, and d is the last: 3.
  EXPECT_EQ(Assignment::compute_multiplicities(by_period, 4), (std::vector<std::int64_t>{0, 2, 2, 3}));
  // Periods 3, 5, 7 share no divisor: three operations of multiplicity 0.
  const auto coprime = Assignment::create_ass_operations({op("x", 3, 1), op("y", 5, 1), op("z", 7, 1)});
  EXPECT_EQ(Assignment::compute_multiplicities(Assignment::sort_opns_by_prd(coprime), 3),
            (std::vector<std::int64_t>{0, 0, 0}));
  EXPECT_EQ(names(Assignment::sort_opns_by_mult(Assignment::sort_opns_by_prd(coprime), 3)),
            (std::vector<std::string>{"x", "y", "z"}));
}

TEST(Assignment, TooFewOperators) {
  // Periods 4, 6 and 8 on one operator: multiplicities 0, 0, 1.
  EXPECT_EQ(failure_text([] { Assignment::assign({op("c", 8, 1), op("b", 6, 1), op("a", 4, 1)}, 1); }),
            "[At least 2 operators are required] " + no_schedule);
  // No operator at all: the check counts the first operation.
  EXPECT_EQ(failure_text([] { Assignment::assign({op("a", 4, 1)}, 0); }),
            "[At least 1 operators are required] " + no_schedule);
}

TEST(Assignment, PacksByGreatestCommonPeriod) {
  // A (4, 1) and B (4, 2) share operator 0 (exec 3 <= 4); C (8, 1) goes
  // where its comb_pgcd stays 8.
  const auto r = Assignment::assign({op("C", 8, 1), op("B", 4, 2), op("A", 4, 1)}, 2);
  EXPECT_EQ(names(r), (std::vector<std::vector<std::string>>{{"B", "A"}, {"C"}}));
  EXPECT_EQ(r[0][0].exec_sum, 3.0);
  EXPECT_EQ(r[0][0].comb_pgcd, 4.0);
  EXPECT_EQ(r[1][0].comb_pgcd, 8.0);
}

TEST(Assignment, OneOperatorTakesEverything) {
  // Beyond the multiplicity check nothing is refused with one operator,
  // even an operator overloaded past its pgcd.
  const auto r = Assignment::assign({op("b", 4, 3), op("a", 4, 3)}, 1);
  EXPECT_EQ(names(r), (std::vector<std::vector<std::string>>{{"b", "a"}}));
  EXPECT_EQ(r[0][0].exec_sum, 6.0);
}

// A (4, 3) goes to operator 0, B (4, 3) to 1, where it fits; the actuator
// C (12, 0.5) fits on both at comb_pgcd 4, and went to the DSP 2, whose
// comb_pgcd stays 12 but which has no duration for it: the run then found
// no operator to execute it. Only the operators that can run it are offered.
TEST(Assignment, AnOperationIsOfferedOnlyTheOperatorsThatCanRunIt) {
  const auto r =
      Assignment::assign({on("C", 12, {0.5, 0.5, never}), on("B", 4, {3, 3, 1}), on("A", 4, {3, 3, 1})}, 3);
  EXPECT_EQ(names(r), (std::vector<std::vector<std::string>>{{"C", "A"}, {"B"}, {}}));
  // With one operator, an operation it cannot run is not put there either.
  EXPECT_EQ(names(Assignment::assign({on("G", 4, {never}), on("H", 4, {1})}, 1)),
            (std::vector<std::vector<std::string>>{{"H"}}));
}

// What an operation counts for on an operator: its duration on the first
// operator, the packing's common measure, or, for an operation the first
// one cannot run, its duration on the operator offered. An operation no
// operator can run is left to the run, which names it.
TEST(Assignment, WhatAnOperationCountsForOnEachOperator) {
  const auto ops = Assignment::create_ass_operations(
      {on("a", 4, {1, 2, never}), on("d", 4, {never, 2, 3}), op("x", 4, 1.5)});
  const auto counts = [](const Assignment::ass_operation& o) {
    std::vector<double> out;
    for (std::int64_t i = 0; i < 3; ++i) out.push_back(Assignment::exec_on(o, i));
    return out;
  };
  EXPECT_EQ(counts(*ops[0]), (std::vector<double>{1, 1, never}));
  EXPECT_EQ(counts(*ops[1]), (std::vector<double>{never, 2, 3}));
  EXPECT_EQ(counts(*ops[2]), (std::vector<double>{1.5, 1.5, 1.5}));
  // A on 0; D on 1, where it counts 3 (on 2 it would count 1: equal
  // comb_pgcd, the first wins); F beside it (3 + 0.5 fits 4); E nowhere.
  const auto r = Assignment::assign({on("F", 4, {never, 0.5, 3}), on("E", 4, {never, never, never}),
                                     on("D", 4, {never, 3, 1}), on("A", 4, {1, 1, 1})},
                                    3);
  EXPECT_EQ(names(r), (std::vector<std::vector<std::string>>{{"A"}, {"F", "D"}, {}}));
  EXPECT_EQ(r[1][0].exec_sum, 3.5);
}

TEST(Assignment, EmptyListGivesOneEmptyListPerOperator) {
  EXPECT_EQ(names(Assignment::assign({}, 3)), (std::vector<std::vector<std::string>>{{}, {}, {}}));
}

TEST(Assignment, BackTrackingEndsWithoutSchedule) {
  // A (4, 3), B (4, 3), C (6, 1): A to 0, C to 1; B fits nowhere, A is
  // taken back from 0 and B forced there; A is forced onto 1; A comes back
  // once more from the removed list, has been on both: no schedule.
  EXPECT_EQ(failure_text([] { Assignment::assign({op("C", 6, 1), op("B", 4, 3), op("A", 4, 3)}, 2); }), no_schedule);
}

TEST(Assignment, CoprimePeriods) {
  // Periods 3 and 4 on two operators: once both hold a 3 and a 4 (comb_pgcd
  // 1), the last operation fits nowhere and the best offer has comb_pgcd 1.
  EXPECT_EQ(failure_text([] {
              Assignment::assign({op("D", 4, 0.5), op("C", 3, 2), op("B", 4, 0.5), op("A", 3, 2)}, 2);
            }),
            "[Two periods are coprime] The system is not schedulable.");
}

// The removed list is never emptied: an operation taken back by a first
// back-tracking is queued again by the second one although it was placed
// again in between, and ends in the lists of two operators. Results of
// saved applications depend on this packing, so it stays; this test pins
// it. Emptying the list once its operations are queued again would place
// every operation exactly once.
TEST(Assignment, RemovedOperationsAreQueuedAgainByEveryBackTracking) {
  // Four operators. F is taken back by a first back-tracking, placed again,
  // and queued once more by a later back-tracking: it ends on operators 0
  // and 3, both of which count it. A run attaches it to both temporary
  // groups and binds it to the one attached last (the multi-period run
  // tests show it).
  const std::vector<original_operation> list{op("I", 6, 4),   op("H", 4, 0.5), op("G", 8, 3),
                                             op("F", 8, 1),   op("E", 4, 3),   op("D", 24, 3),
                                             op("C", 24, 1),  op("B", 2, 0.5), op("A", 4, 2)};
  EXPECT_EQ(names(Assignment::assign(list, 4)),
            (std::vector<std::vector<std::string>>{{"F", "B"}, {"D", "C", "I"}, {"G", "H", "A"}, {"F", "E"}}));
}

TEST(Assignment, NeighboursNeitherEqualNorMultiple) {
  const auto ops = Assignment::create_ass_operations({op("a", 4, 1), op("b", 8, 1), op("c", 12, 1)});
  EXPECT_EQ(failure_text([&] { Assignment::check_side_by_side_multiple(ops); }),
            "[Periods /main/c /main/b neither equal nor multiple] " + no_schedule);
  EXPECT_EQ(Assignment::string_of_ass_operation(*ops[1]), "b (period 8) (exec 1)");
}

TEST(Assignment, Pgcd) {
  EXPECT_EQ(Assignment::compute_pgcd(12.0, 12.0), 12.0);
  EXPECT_EQ(Assignment::compute_pgcd(12.0, 8.0), 4.0);
  EXPECT_EQ(Assignment::compute_pgcd(1.0, 1e12), 1.0);
  EXPECT_EQ(Assignment::compute_pgcd(0.0, 6.0), 6.0);
}

}  // namespace
