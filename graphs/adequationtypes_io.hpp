// In-out port chains of the adequation graph.
//
// A port of direction InOut passes on the data it receives: the data leaving
// it is the data that arrived on the port of the same name. Along a chain of
// such ports the real producer of a data item and its real consumers lie at
// the ends. These functions of `Adequationtypes` build direct dependences
// across the chains; none of them links what it builds into the graph (the
// caller does, with `dependence_add`, if it wants to). Every dependence built
// here has class (no condition edge, `Strong_Precedence_Data`) and is not to
// be kept by the clean-up of a result.
//
// The walks use an explicit stack, so chains of any length are safe; a chain
// that comes back to a port it has already passed (a loop of in-out ports,
// which only a corrupted graph holds) fails instead of running forever.
#pragma once

#include <vector>

#include "graphs/adequationtypes.hpp"

namespace Adequationtypes {

// True when the port is InOut and the operation is neither a delay nor a
// conditioning input or output. An absent id fails "Internal error
// [Adequationtypes.is_io_port #<id>]".
bool is_io_port(const adequation_graph& g, adeq_id id, const Types::int_port_ptr& port);

// True when the dependence carries data: no condition edge and a kind other
// than `Precedence`.
bool is_dependence_with_data(const adeq_dependence& d);
// True when the destination reads the value that the source put: a
// dependence with data, or the test of a condition's value (an operation
// under a condition, a condition input or output, a transfer under a
// condition reads the buffer that holds the value).
bool reads_value(const adeq_dependence& d);

// The direct dependences from d's source to every consumer reached through
// in-out ports from d's destination, in depth-first order (each before those
// found beyond it), with the conditions of d's source.
std::vector<adeq_dependence> indirect_io_succ_dpds(const adequation_graph& g, const adeq_dependence& d);
// Their destination operations, in the same order.
std::vector<adeq_id> indirect_io_succ_opns(const adequation_graph& g, const adeq_dependence& d);

// A direct dependence to d's destination from the producer found backwards
// through in-out ports from d's source (from the last in-out port when d's
// destination is a communication), with the conditions of d's destination.
// Fails "io_pred_dpd not applied on an io port" when a port of the chain
// receives nothing.
adeq_dependence io_pred_dpd(const adequation_graph& g, const adeq_dependence& d);

}  // namespace Adequationtypes
