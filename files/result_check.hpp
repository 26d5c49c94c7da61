// What a saved adequation result must keep to be turned into
// macro-executives: the result of an adequation of its own application, as
// the adequation makes it. A result edited by hand, or damaged, may hold a
// schedule that contradicts its own dependences, lack an operation of the
// application, or carry values along ways the application does not have;
// its executive would then read values no one has written, or never run
// that operation. The reader refuses such a result.
//
// The rules the adequation keeps, and the checks therefore:
//  - a computation runs on an operator, a transfer on a medium that joins
//    every operator it names;
//  - no operation starts before 0, and in a multi-period application none
//    at or past twice the hyper-period: the executive's transient sequence,
//    one hyper-period long, and its loop cannot hold it;
//  - an operation starts once every operation whose dependence it receives
//    has ended; but the value of a Constant, which is there from the start,
//    and the value a Delay stored in the iteration (or hyper-period) before,
//    which its readers take before the Delay stores again: whether a
//    multi-period executive keeps those is the code generation's check
//    (`Latency_adequation_multi::delay_values_not_kept`);
//  - against the application, flattened and (with a hyper-period)
//    unrolled (`against_application`): every computation runs on an
//    operator that has a duration for it, every transfer on a medium that
//    has one for its type; the result holds the operations of the
//    application, each once, and no other, but its Constants, which the
//    adequation replaces with one copy on each operator that reads them;
//    each value goes from its producer to its reader along dependences that
//    stay on one operator or medium from one operation to the next, a
//    transfer crossing from an operator to a medium and back, and the
//    values the computations receive are those the application gives them,
//    under its conditions; a condition tests a value that the application
//    tests, for a value it tests it for; a transfer runs under no condition
//    its reader does not run under.
// Each check is linear in the size of the result (the flattening and the
// unrolling of the application, for those against the application, in the
// size of the application), but for hash tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graphs/adequation_graph.hpp"

namespace Result_check {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// A rule the result breaks: where it is seen (an operation, a dependence
// line, or neither for the result as a whole) and what is wrong, a sentence
// without its full stop that names the result.
struct fault {
  std::optional<adeq_id> at;
  std::string text;
  // The dependence line it is seen at, by the ends of its dependence.
  std::optional<Adequationtypes::adeq_dependence> dependence = std::nullopt;
};

// The first computation placed on a medium, transfer placed on an
// operator, or transfer on a medium that does not join every operator it
// names (its operators named by the main architecture's connections).
std::optional<fault> misplaced(const adequation_graph& g);

// The first start before 0 or, with a hyper-period h other than 0, at or
// past 2h.
std::optional<fault> start_out_of_bounds(const adequation_graph& g, std::int64_t h);

// The first operation that starts before the end of an operation it
// depends on (the end: its start and its duration on its operator or
// medium, none when the application gives it none there).
std::optional<fault> consumer_before_producer(const adequation_graph& g);

// The first rule of those against the current application that the result
// breaks; none without a main algorithm. Operations are known by their
// names below the main algorithm's place, whatever name the result gives
// that place (the program writes "//<main algorithm>/", results written by
// hand "/main/"), the copies of the unrolling by their copy suffixes. A
// failure of the flattening or the unrolling goes through. The
// application is left as it was (its definitions, and the multi-period
// flag of the adequation, which the flattening reads).
std::optional<fault> against_application(const adequation_graph& g);

}  // namespace Result_check
