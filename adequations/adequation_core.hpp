// The core of the adequation heuristic.
//
// Routes: before a run, and after an application file holding an adequation
// result has been read, the operators and media of the main architecture are
// prepared for routing. Every operator gets an index 0, 1, 2, ... in the
// order of the given list, and every operator and medium gets its links (its
// connections seen from its own side, in the order of the architecture's
// connections) and an array of hop distances to every operator, indexed by
// operator index: the number of hops from the resource to the operator in
// the graph of operators, media and connections, -1 when it cannot be
// reached. Operators are at even distances, media at odd ones. Transfers
// follow decreasing distances towards their destination.
//
// The ids, links and arrays stay in the reference records until the next
// call of `route`. Links point back at references: `Types::clear_links`
// drops them before an architecture is let go.
#pragma once

#include <cstdint>
#include <vector>

#include "application/types.hpp"

namespace Adequation_core {

// Numbers the operators and stores the links and hop distances of all the
// operators and media, for the main architecture of the current
// application. Fails with the architecture lookup failure when there is no
// main architecture, and with "Adequation.route" when a link of a medium
// does not lead to an operator or a link of an operator to a medium.
void route(const std::vector<Types::operator_reference_ptr>& operators,
           const std::vector<Types::medium_reference_ptr>& media);

// Gives the references the ids 0, 1, 2, ... in list order; returns their
// number.
std::int64_t set_ids(const std::vector<Types::operator_reference_ptr>& operators);
// Sets the id of the reference to the index; returns the next index.
std::int64_t set_id(std::int64_t index, const Types::operator_reference_ptr& r);

// Stores the links of every reference and a fresh distance array of n
// elements: -1 everywhere, except 0 at an operator's own index.
void init_neighbours_and_links(const Types::architecture& a, std::int64_t n,
                               const std::vector<Types::operator_reference_ptr>& operators,
                               const std::vector<Types::medium_reference_ptr>& media);
void init_opr(const Types::architecture& a, std::int64_t n, const Types::operator_reference_ptr& r);
void init_medium(const Types::architecture& a, std::int64_t n, const Types::medium_reference_ptr& r);

// One step of the distance computation at level d towards the operator of
// index o. For a medium whose distance to o is still unknown: the first of
// its links whose peer operator is at distance d from o sets the medium's
// distance to d + 1 (`process_oprs_connected_opr`); the same for an
// operator through its media (`process_oprs_connected_mda`). Returns
// whether a distance was set. A peer of the wrong kind fails with
// "Adequation.route".
bool process_oprs_connected_opr(const Types::medium_reference_ptr& m, std::int64_t o, std::int64_t d);
bool process_oprs_connected_mda(const Types::operator_reference_ptr& q, std::int64_t o, std::int64_t d);

}  // namespace Adequation_core
