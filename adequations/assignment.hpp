// Pre-assignment of the operations of a multi-period application to the
// operators of the main architecture.
//
// Before a multi-period adequation every original operation (copy 0) is
// given one operator, so that all the copies of an operation run on the
// same operator and the operations sharing an operator repeat with their
// periods without colliding. Operations are packed under the condition for
// strictly periodic operations on one processor: the sum of the durations
// on an operator must not exceed the greatest common divisor of their
// periods. The operations are taken by increasing period and multiplicity;
// an operation that fits nowhere is forced onto the best operator it has
// not been on yet, after the allocations that no longer fit there are taken
// back and queued again (back-tracking).
//
// The list of operations taken back is never emptied: every back-tracking
// queues again everything taken back so far, so after a second
// back-tracking an operation can be allocated once more while it is still
// on another operator, and then stands in the lists of two operators. The
// results of existing applications depend on this, so it is kept (a test
// pins it).
//
// The fixed messages are translated once, by `init` at start-up.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "application/types.hpp"

namespace Assignment {

// An original operation as the unrolling gives it: its path without its
// last name, its name, its period, its duration on the first operator of
// the main architecture (infinity when that one cannot run it) and its
// duration on each operator (infinity on one that cannot run it; none
// given: `exec` on every one).
struct original_operation {
  std::vector<std::string> parent_path;
  std::string name;
  std::int64_t period = 0;
  double exec = 0.0;
  std::vector<double> durations;
};

// An operation to assign, with the indexes of the operators it has been
// allocated to so far, newest first.
struct ass_operation {
  std::vector<std::string> parent_path;
  std::string name;
  std::int64_t period = 0;
  double exec = 0.0;
  std::vector<std::int64_t> tried;
  std::vector<double> durations;
};
// What the operation counts for on the operator of that index, infinity
// where it cannot run: its duration on the first operator, the common
// measure of the packing, or, for an operation the first operator cannot
// run, its duration on that one. (Measured on every operator with its own
// durations, the packing, whose condition counts an operation of a longer
// period as if it ran at the shortest one, refuses control loops that the
// first operator's measure packs and the run schedules.)
double exec_on(const ass_operation& o, std::int64_t index);
using ass_operation_ptr = std::shared_ptr<ass_operation>;

// One operation on an operator, with the sum of the durations and the
// greatest common divisor of the periods of the operations allocated to the
// operator up to and including it.
struct allocation {
  ass_operation_ptr operation;
  double exec_sum = 0.0;
  double comb_pgcd = 0.0;
};

// An operator (index 0, 1, ... in the main architecture's order) and its
// allocations, OLDEST first (the newest at the back).
struct ass_operator {
  std::int64_t index = 0;
  std::vector<allocation> allocations;
};

// What an operator would have if the operation were added to it.
struct offer {
  std::int64_t index = 0;
  double exec_sum = 0.0;
  double comb_pgcd = 0.0;
};

// One list per operator, in index order, each of its allocations newest
// first.
using result = std::vector<std::vector<allocation>>;

// The record of one assignment.
struct assignment {
  std::vector<ass_operator> operators;
  std::vector<ass_operation_ptr> operations;  // in input order
  std::vector<ass_operation_ptr> removed;     // taken back, in removal order; never emptied
  result res;
};

// Translates the fixed messages (start-up, language "en"); until then the
// English texts serve.
void init();
// "The system is not schedulable."
const std::string& msg_not_schedulable();
// "Corvane cannot find any schedule for this system."
const std::string& msg_no_schedule();
// The formats "[At least %d operators are required]", "[Periods %s %s
// neither equal nor multiple]" and "[Two periods are coprime]", translated.
const std::string& fmt_operators_required();
const std::string& fmt_neither_multiple();
const std::string& fmt_coprime();

// The main architecture record (the architecture lookup failure when there
// is none) and its number of operator references.
Types::architecture_ptr get_main_archi();
std::int64_t get_nb_oprs();

// The assignment of the operations to the operators of the main
// architecture. Fails with one of the messages when none is found.
result assign(const std::vector<original_operation>& list);
// The same with the number of operators given (the steps of `assign`).
result assign(const std::vector<original_operation>& list, std::int64_t n);

// ---------------------------------------------------------------------------
// Steps

assignment create_assignment(const std::vector<original_operation>& list, std::int64_t n);
std::vector<ass_operation_ptr> create_ass_operations(const std::vector<original_operation>& list);
std::vector<ass_operator> create_ass_operators(std::int64_t n);
// Ascending period; equal periods in the reverse of their input order.
std::vector<ass_operation_ptr> sort_opns_by_prd(const std::vector<ass_operation_ptr>& l);
// The multiplicity of each operation of a list in period order: 0 for the
// first; for another, the number of earlier operations whose period divides
// its own, plus (unless it is the last) the number of operations right after
// it with the same period. Fails when more operations have multiplicity 0
// than there are operators.
std::vector<std::int64_t> compute_multiplicities(const std::vector<ass_operation_ptr>& l, std::int64_t n);
// Ascending multiplicity, stable.
std::vector<ass_operation_ptr> sort_opns_by_mult(const std::vector<ass_operation_ptr>& l, std::int64_t n);
// (feasible, infeasible) offers of the operators that can run the
// operation, in operator order.
std::pair<std::vector<offer>, std::vector<offer>> try_operators(const ass_operation& o,
                                                               const std::vector<ass_operator>& operators);
// The offer with the greatest comb_pgcd, the first on ties; the list is not
// empty.
const offer& get_best_opr(const std::vector<offer>& offers);
// The offers left after each entry of the tried list has removed the offers
// of its operator and those of comb_pgcd 1.
std::vector<offer> filter_excluded(const std::vector<offer>& offers, const std::vector<std::int64_t>& tried);
// Takes back the newest allocations of the operator while exec + exec_sum
// exceeds the pgcd of the period and comb_pgcd; each goes to the removed
// list.
void back_track(assignment& a, std::int64_t index);
void allocate(assignment& a, const offer& o, const ass_operation_ptr& opn);
// Not_found when no operator has the index.
ass_operator& get_ass_operator(assignment& a, std::int64_t index);
// The greatest common divisor of two whole numbers held as floats (a
// divisor of 0 gives the other number).
double compute_pgcd(double a, double b);

// Fails with "[Periods %s %s neither equal nor multiple]" for the first two
// neighbours of the list neither of whose periods divides the other.
void check_side_by_side_multiple(const std::vector<ass_operation_ptr>& l);
// "%s (period %d) (exec %d)".
std::string string_of_ass_operation(const ass_operation& o);

}  // namespace Assignment
