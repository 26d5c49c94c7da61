// A Delay's memory on its operator, as the executive shares it: the Delay
// (each of its copies over the hyper-period, which take turns there) stores
// its next value in the buffer its readers read, and the in-out ports that
// change its value in place change that buffer. Every read of the memory
// must come before the next store.
//
// The heuristic puts a Delay after its readers, except a Delay that waits in
// turn for this one's readers: Delays whose values pass round through
// in-out ports, where one of them has to come first. On one operator no
// order keeps both values; with the Delay read late on another operator, it
// reads a copy of the value sent to it before the store. Both drivers run
// the heuristic again that way until no value is read late, or refuse.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "adequations/adequation_core.hpp"

namespace Delay_memory {

using Adequation_core::adequation_state;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// Operations placed on given operators: operator identifiers by id.
using placements = std::unordered_map<adeq_id, std::int64_t>;

// A Delay's value read on the Delay's operator, directly or through the
// in-out ports that change it in place there, after a store of the Delay in
// that memory: in the executive it would read the next value.
struct overwritten_delay {
  adeq_id delay = 0;
  adeq_id reader = 0;
  adeq_id through = 0;  // the in-out operation that changed it; the Delay when read directly
};
// The reads of a scheduled graph that come after a store of the memory.
std::vector<overwritten_delay> overwritten_delay_values(const adequation_graph& g);

// A buffer holds a value from its store to the next store there: the
// producer's run on its operator, or the transfer that brings the value to
// another operator (a shared memory, written by one processor and read by
// others whose threads the next write waits for, is left out). A value of
// its own is stored
// again a hyper-period later; the copies of a Delay that take turns in its
// memory share one buffer on each operator (and shared memory) that holds
// their values, stored in turn (copy 1, 2, ..., the original), the first
// copy again a hyper-period later. Its reads are the operations there that
// take the value, those along the in-out ports that change it in place, and
// the transfers that carry it (or the changed value) away. A read of the
// original's value on an operator reads the value of the hyper-period
// before, which the first copy then overwrites; a transfer of it carries
// the new one.
//
// A precedence carried between two operators holds its buffers as a value
// does: its signal is stored by its producer, or the transfer that brings
// it, and read by the transfer that sends it on, or the operation that
// waits for it.
//
// A read that ends after the next store: in the executive it would read
// the next value. Within a hyper-period a store waits for the reads of the
// other threads of its operator (a transfer for a computation, or the other
// way round): only the reads of its own thread count there.
struct read_past_store {
  adeq_id value = 0;  // the operation whose value is read: its producer, the copy of a Delay
  adeq_id read = 0;   // the operation or transfer that reads it
  // The copy of the Delay that stores next, when another copy does;
  // `value` itself when the value is stored again by its own producer.
  adeq_id next = 0;
  double behind = 0.0;  // how much later the next store would have to start
};
// The reads of a scheduled graph over the hyper-period h that end after the
// next store of their buffer. Linear in the size of the graph, but for a
// sort of the copies of each Delay by turn.
std::vector<read_past_store> reads_past_next_store(const adequation_graph& g, double h);

// Every copy of an operation over the hyper-period, the original first
// (itself alone when it has none).
std::vector<adeq_id> copies_of_operation(const adequation_graph& g, adeq_id x);
// Times closer than this are one time: far above the rounding of a sum, a
// subtraction or a remainder, far below any duration given in an
// application. Inline: the gap tests of the driver call it in their
// innermost loop.
inline double tolerance(std::initializer_list<double> values) {
  double scale = 0.0;
  for (const double v : values) scale = std::max(scale, std::fabs(v));
  return 1e-9 * scale;
}
// The path of an operation joined, "a/b/": the same for all its copies.
std::string path_key(const Adequationtypes::adeq_operation& op);

// The marks a run leaves on the operators of the architectures (their last
// start and latest end), taken when made and put back by `restore`, so that
// each run of a driver starts from the same ones.
class operator_marks {
 public:
  operator_marks();
  void restore() const;

 private:
  std::vector<std::pair<Types::operator_reference*, std::pair<double, double>>> marks_;
};

// One run of a driver's heuristic on a copy of the graph, the operations of
// the placements on the operators given.
using pinned_run = std::function<std::pair<adequation_graph, adequation_state>(const placements&)>;
// The operators an operation may be moved to.
using operators_of = std::function<std::vector<Types::operator_class>(const adequation_graph&, adeq_id)>;

// Runs the heuristic, and again with the Delays read late each moved, with
// all its copies, to another operator it may run on (the Delay it reads
// kept where it was), until no value is read late. Refuses the adequation
// when a Delay read late has been moved before or has no other operator.
// The operators' marks of the main architecture are put back before each
// run.
std::pair<adequation_graph, adequation_state> with_delays_apart(const adequation_graph& g, const pinned_run& run,
                                                                const operators_of& operators);

}  // namespace Delay_memory
