// What a saved adequation result must keep to be turned into
// macro-executives: the result of an adequation of its own application, as
// the adequation makes it. A result edited by hand, or damaged, may hold a
// schedule that contradicts its own dependences, or lack an operation of the
// application; its executive would then read values no one has written, or
// never run that operation. The reader refuses such a result.
//
// The rules the adequation keeps, and the checks therefore:
//  - every operation of the flattened application (unrolled over its
//    hyper-period when it has one) is in the result, but its Constants,
//    which the adequation replaces with copies on the operators that read
//    them;
//  - an operation starts once every operation whose dependence it receives
//    has ended; but the value of a Constant, which is there from the start,
//    and the value a Delay stored in the iteration (or hyper-period) before,
//    which its readers take before the Delay stores again: whether a
//    multi-period executive keeps those is the code generation's check
//    (`Latency_adequation_multi::delay_values_not_kept`);
//  - no operation starts before 0, and in a multi-period application none
//    at or past twice the hyper-period: the executive's transient sequence,
//    one hyper-period long, and its loop cannot hold it.
// Each check is linear in the size of the result (the flattening of the
// application, for the first, in the size of the application).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graphs/adequation_graph.hpp"

namespace Result_check {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// A rule the result breaks: the operation it is seen at (none for the
// result as a whole) and what is wrong: a sentence without its full stop
// that names the result.
struct fault {
  std::optional<adeq_id> at;
  std::string text;
};

// The first start before 0 or, with a hyper-period h other than 0, at or
// past 2h.
std::optional<fault> start_out_of_bounds(const adequation_graph& g, std::int64_t h);

// The first operation that starts before the end of an operation it
// depends on (the end: its start and its duration on its operator or
// medium, none when the application gives it none there).
std::optional<fault> consumer_before_producer(const adequation_graph& g);

// The first operation of the current application's main algorithm,
// flattened and, with a hyper-period, unrolled, that the result does not
// hold; none without a main algorithm. Operations are known by their paths
// below the main algorithm's place, whatever name the result gives that
// place (the program writes "//<main algorithm>/", results written by
// hand "/main/"). A failure of the flattening goes
// through. The application is left as it was (its definitions, and the
// multi-period flag of the adequation, which the flattening reads).
std::optional<fault> missing_operation(const adequation_graph& g);

}  // namespace Result_check
