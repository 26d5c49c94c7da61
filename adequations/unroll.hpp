// Unrolling of a multi-period adequation graph over its hyper-period, and
// the two steps of the pre-assignment that touch the application.
//
// A multi-period application is scheduled over its hyper-period H, the
// least common multiple of the periods of the main algorithm's references.
// Every periodic operation of period p is present H/p times: the original
// (copy 0) and copies 1 .. H/p - 1, which share its path and differ by copy
// index, chained original -> copy 1 -> copy 2 ... by precedences. Where a
// producer runs r times more often than its consumer, an implode named
// "Implode_" + the consumer's name gathers the producer's r successive
// results (input ports N, N_1, ..., N_(r-1)) into one input. Period
// dependences then join every copy of a producer to the copies of its
// consumers that use its result: copy j of a consumer r times slower reads
// producer copies j.r .. j.r + r - 1 through its implode; copy k of a
// consumer r' times faster reads producer copy k / r'. The copies of an
// unconditioned Delay then take turns in its one memory: each takes the data
// of the copy before it, and the original those of the last copy; an
// implode gathering their values reads each from a capture that takes it
// in the copy's turn. A condition's value is not gathered: each copy of an
// operation tests one value of its producer (`value_copy`), of a faster
// one the latest of its period; the copies of a conditioned hierarchy's
// input, of the period of the faster value it passes on, test what the
// copy of the alternatives they feed tests. An implode gathering values for
// an alternative runs under the alternative's conditions, and so does the
// gathered value it gives it.
//
// Before anything is built, every operation's period is checked (a period
// of 0 cannot be unrolled: the failure names the operation) and the size of
// the unrolled graph is computed: beyond `max_unrolled_operations` (a
// setting, 10^6 by default) the unrolling is refused.
//
// The pre-assignment makes one temporary operation group per operator of
// the main architecture, each tied to its operator by an absolute
// constraint, and attaches every original operation to the group of the
// operator the assignment chose. The groups are marked temporary: the
// writers never write them and `Latency_adequation_multi::clean` removes
// them and their constraints. Group i is named "tmp_og<i>", or, when a user
// group already has that name, the first free "tmp_og<i>_<k>", so a user's
// group is never filled nor removed.
//
// The `multi_period` flag itself lives in graphs/unroll_flag.hpp, below the
// conversion that reads it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "adequations/assignment.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/unroll_flag.hpp"

namespace Unroll {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Adequationtypes::adeq_dependence;
using Adequationtypes::adeq_operation;
using Adequation_spec::adeq_path;

// The largest number of operations an unrolled graph may have; 10^6 when
// the program starts.
std::int64_t& max_unrolled_operations();

// The hyper-period of the main algorithm of the current application;
// Invalid_argument("Utils.option_value") when it has none.
std::int64_t hyper_period();

// The number of operations the graph will hold once unrolled over H, its
// implodes and copies included. Fails, naming the operation, for a period
// of 0, and when the number passes `max_unrolled_operations`.
std::int64_t check_unrolling(const adequation_graph& g, std::int64_t h);

// Unrolls the graph in place over the hyper-period of the main algorithm:
// the implodes, then the copies, then the period dependences; then checks
// the names of the copies (`check_copy_names`).
void unroll_graph(adequation_graph& g);
// The same over a given hyper-period.
void unroll_graph(adequation_graph& g, std::int64_t h);

// Refuses an unrolled graph where an operation without copies has the
// name under which a copy is written in the adequation result and the
// generated files ("/main/k_1" for copy 0 of /main/k): the result would not
// read back. The failure names both and asks to rename one.
void check_copy_names(const adequation_graph& g, std::int64_t h);

// Whether a saved result writes the operation under its path followed by
// "_<copy index + 1>": a copy of the unrolling, or an original that was
// copied; but a copy of a periodic Delay only when it is the Delay of its
// own reference (its origin is its path), the others being written under
// the Delay's name.
bool written_with_copy_suffix(const adeq_operation& op);

// The captures an implode pass has made: (Delay, output port name) -> the
// capture.
using captures = std::map<std::pair<adeq_id, std::string>, adeq_id>;

// Inserts an implode on every arriving dependence of the operation whose
// producer has a shorter period than the operation (neither end being an
// implode, the dependence not a condition's).
void create_implode(adequation_graph& g, adeq_id id);
// The same, sharing the captures of the pass.
void create_implode(adequation_graph& g, adeq_id id, captures& made);
// The copies of an unconditioned Delay take turns in one memory, which holds
// one value at a time, while an implode reads several at once: it reads
// them from a capture, an implode of one value ("Implode_" + the Delay's
// name, with the Delay's period, conditions, operator and group) that each
// copy's value reaches in its turn. Returns the capture of the source port
// of the dependence, made at its first call.
adeq_id capture_delay_values(adequation_graph& g, const adeq_dependence& d, captures& made);
// The implode record for the dependence (not yet in the graph); makes sure
// the application has its internal definition "Implode_<type>". Like every
// computation of the graph (and as a saved result reads back), it has the
// two precedence ports.
adeq_operation create_implode_opn(adequation_graph& g, const adeq_dependence& d);
// The implode's input ports N_(r-1) .. N_1, N and the dependence from the
// producer to N.
void create_implode_pred_dpds(adequation_graph& g, const adeq_dependence& d, adeq_id implode, std::int64_t r);
// An implode runs under the conditions of its consumer: it reads their
// values as the consumer does, through condition ports of the same names
// and dependences from the same producers.
void create_implode_cond_dpds(adequation_graph& g, adeq_id consumer, adeq_id implode);
// The implode's output port (r times the consumer port's size) and the
// dependence from it to the consumer.
void create_implode_succ_dpd(adequation_graph& g, const adeq_dependence& d, adeq_id implode, std::int64_t r);

// Copies 1 .. H/p - 1 of the operation and their precedence chain; nothing
// for a constant, a copy, a join or an operation of period H or more.
void create_copies(adequation_graph& g, std::int64_t h, adeq_id id);
// The copies 1 .. H/p - 1 that the unrolling over the hyper-period h gives
// op: none for a constant, a copy, a join or a period of h or more.
std::int64_t copy_count(const adeq_operation& op, std::int64_t h);
// The copies alone, copy H/p - 1 first; their ids in that order.
std::vector<adeq_id> make_copies(adequation_graph& g, std::int64_t h, adeq_id id);
// The precedence chain of the copies `make_copies` made: the original, then
// copy 1, 2, ...
void chain_copies(adequation_graph& g, adeq_id original, const std::vector<adeq_id>& made);
// The copies of an unconditioned Delay share its memory and write it in
// turn over the hyper-period: the data arriving at copy k move to copy
// k + 1, and those of the last copy to the original, which alone holds its
// value over to the next hyper-period (`Adequationtypes::passes_delay_value`).
// Nothing for an operation that is not a copied Delay.
void pass_delay_inputs(adequation_graph& g, adeq_id original);
// The copy of a producer of period q whose value copy k of a reader of
// period p tests as a condition: the one running when copy k starts
// (k·p/q) for a producer as slow or slower; for a faster one, the latest
// that starts within copy k's period, the value a reader of the buffer
// finds once the reader's period has given all its values (an implode
// gathers them all for its data).
std::int64_t value_copy(std::int64_t k, std::int64_t p, std::int64_t q);
// The conditions of copy k (of that period; the original for 0) of an
// operation whose original has these conditions: each value is the one of
// the copy of its producer that `value_copy` names, so that each copy runs
// on the values of its own period.
Adequationtypes::adeq_conditions conditions_of_copy(const adequation_graph& g, const Adequationtypes::adeq_conditions& conditions,
                                       std::int64_t k, std::int64_t period);
// Adds copy k of the original; returns its id.
adeq_id create_copy(adequation_graph& g, adeq_id original, std::int64_t k);
// The precedence a -> b between copies of the original; nothing when a is
// an implode or the original a Delay.
void add_prec_dpd(adequation_graph& g, adeq_id a, adeq_id b, adeq_id original);

// The period dependences of one producer. A condition's value reaches each
// copy of a slower reader from the copy `value_copy` names.
void add_period_dependences(adequation_graph& g, std::int64_t h, adeq_id id);
// The dependences reaching the originals, made before the unrolling, under
// the condition values of their first period (`conditions_of_copy`).
void condition_original_dependences(adequation_graph& g);

// ---------------------------------------------------------------------------
// Pre-assignment

// The name of temporary group i (from 1) as the application stands: the
// first of "tmp_og<i>", "tmp_og<i>_1", ... that is no group or a temporary
// one.
std::string temporary_group_name(std::int64_t i);
// Creates the temporary groups, one per operator of the main architecture,
// each with its absolute constraint.
void add_constraints();
// Creates the temporary groups, then lists the original operations (copy
// index 0), in decreasing id order, with their period and their duration on
// each operator of the main architecture (infinity where it has none).
std::vector<Assignment::original_operation> get_original_operations(const adequation_graph& g);
// Runs the assignment and attaches every original operation, under `All`,
// to the temporary group of its operator.
void assign_operations(const adequation_graph& g, const std::vector<Assignment::original_operation>& list);

}  // namespace Unroll
