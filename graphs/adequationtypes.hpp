// Operations and dependences of the adequation graph.
//
// The records are declared in graphs/adequation_records.hpp; the graph that
// owns them is `Adequation_spec`. This unit creates operations and
// dependences, reads and writes the fields of an operation by (graph, id),
// names operations as they are shown, handles their ports, tests their
// classes, computes the duration of an operation on an operator or a medium
// and relates operations to the resources they are placed on, and tests the
// conditions under which operations execute.
//
// The accessors fetch the record from the graph; an id absent from it fails
// with the translated "Internal error [%s #%d]" filled with the accessor's
// name ("Adequationtypes.get_opn_rank") and the id. Setters write the
// graph's own copy of the record (see `Adequation_spec`). Nothing changes
// before the last check of an operation succeeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphs/adequation_records.hpp"
#include "graphs/adequation_graph.hpp"

namespace Adequationtypes {

using Adequation_spec::adequation_graph;
using Adequation_spec::dependence_equal;
using Adequation_spec::dependence_operations_equal;
using ports = Persistent::frozen_vector<Types::int_port_ptr>;

// The port name of delay buffers.
inline constexpr const char* buf = "buf";

// ===========================================================================
// Creation

// A new record, not yet in a graph (`Adequation_spec::operation_add` adds
// it). Predecessors and successors are read from the dependences, in order;
// an absent period or copy index is 0; the scheduling order is -1; no end
// time, transient flag or copied marker; the visit mark is "not visited".
adeq_operation create_operation(std::vector<std::string> path, operation_class cls,
                                std::vector<Symbolic::expression> arguments_values,
                                std::vector<Types::int_port_ptr> opn_ports, std::optional<std::int64_t> period,
                                std::optional<std::int64_t> copy_index, std::vector<adeq_dependence> preds,
                                std::vector<adeq_dependence> succs, std::vector<adeq_condition> conditions,
                                std::optional<Types::operator_class> resource, std::int64_t rank, double esfs,
                                bool status, origin org, std::optional<adeq_id> last_sched_opn, std::string group,
                                std::string alglib, std::string algname,
                                std::vector<Types::code_generation_phase> code_phases);

adeq_dependence new_dependence(adeq_id source, Types::int_port_ptr source_port, adeq_id destination,
                               Types::int_port_ptr destination_port, adeq_dependence_class cls,
                               std::vector<adeq_condition> conditions, bool to_be_kept);

// Links the dependence into its two operations: in front of the source's
// leaving dependences and the destination's arriving ones, and the ids in
// front of the successors and predecessors. No test for an equal dependence
// already there. Fails "Internal error [Adequationtypes.dependence_add
// source #3]" (or "... destination #4") for an absent operation.
void dependence_add(adequation_graph& g, const adeq_dependence& d);

// ===========================================================================
// Accessors by (graph, id)

adeq_path get_opn_path(const adequation_graph& g, adeq_id id);
// Also moves the operation's index binding (`Adequation_spec::operation_path_set`).
void set_opn_path(adequation_graph& g, adeq_id id, adeq_path path);
operation_class get_opn_class(const adequation_graph& g, adeq_id id);
Persistent::frozen_vector<Symbolic::expression> get_opn_arguments_values(const adequation_graph& g, adeq_id id);
ports get_opn_ports(const adequation_graph& g, adeq_id id);
dependence_list get_opn_pred_dependences(const adequation_graph& g, adeq_id id);
void set_opn_pred_dependences(adequation_graph& g, adeq_id id, dependence_list l);
dependence_list get_opn_succ_dependences(const adequation_graph& g, adeq_id id);
void set_opn_succ_dependences(adequation_graph& g, adeq_id id, dependence_list l);
id_list predecessors(const adequation_graph& g, adeq_id id);
id_list successors(const adequation_graph& g, adeq_id id);
adeq_conditions get_opn_conditions(const adequation_graph& g, adeq_id id);
void set_opn_conditions(adequation_graph& g, adeq_id id, adeq_conditions c);
std::int64_t get_opn_period(const adequation_graph& g, adeq_id id);
void set_opn_period(adequation_graph& g, adeq_id id, std::int64_t period);
std::optional<std::int64_t> get_opn_copied(const adequation_graph& g, adeq_id id);
void set_opn_copied(adequation_graph& g, adeq_id id, std::int64_t copies);
std::int64_t get_opn_copy_index(const adequation_graph& g, adeq_id id);
std::optional<Types::operator_class> get_opn_operator(const adequation_graph& g, adeq_id id);
void set_opn_operator(adequation_graph& g, adeq_id id, std::optional<Types::operator_class> resource);
std::int64_t get_opn_rank(const adequation_graph& g, adeq_id id);
void set_opn_rank(adequation_graph& g, adeq_id id, std::int64_t rank);
double get_opn_esfs(const adequation_graph& g, adeq_id id);
void set_opn_esfs(adequation_graph& g, adeq_id id, double t);
std::optional<double> get_opn_eefs(const adequation_graph& g, adeq_id id);
void set_opn_eefs(adequation_graph& g, adeq_id id, double t);
// The start the operation may not come before (0.0 when none).
void set_opn_not_before(adequation_graph& g, adeq_id id, double t);
bool get_opn_status(const adequation_graph& g, adeq_id id);
void set_opn_status(adequation_graph& g, adeq_id id, bool status);
origin get_opn_origin(const adequation_graph& g, adeq_id id);
void set_opn_code_phases(adequation_graph& g, adeq_id id, std::vector<Types::code_generation_phase> phases);
void make_appear_in_transient_phase(adequation_graph& g, adeq_id id);
void make_appear_in_permanent_phase(adequation_graph& g, adeq_id id);
// The transient flag; fails "Internal error [operation <display name> has
// flag transient set to None]" while it is undecided.
bool appears_in_transient_phase(const adequation_graph& g, adeq_id id);
// True when the operation was copied by the unrolling (a non-zero count).
bool has_copies(const adequation_graph& g, adeq_id id);

// ---------------------------------------------------------------------------
// Functions on a record or an origin

bool is_an_original(const adeq_operation& op);
bool has_code_for_phase(const adeq_operation& op, Types::code_generation_phase phase);
// The origin is not `Ihm`.
bool is_implantation(const adeq_operation& op);
const adeq_path& path_of_origin(const origin& o);

// ---------------------------------------------------------------------------
// Dependence fields

inline adeq_id dependence_opn_source(const adeq_dependence& d) { return d.source; }
inline const Types::int_port_ptr& dependence_source(const adeq_dependence& d) { return d.source_port; }
inline adeq_id dependence_opn_dest(const adeq_dependence& d) { return d.destination; }
inline const Types::int_port_ptr& dependence_dest(const adeq_dependence& d) { return d.destination_port; }
inline const adeq_dependence_class& dependence_class(const adeq_dependence& d) { return d.cls; }
inline const adeq_conditions& dependence_condition(const adeq_dependence& d) { return d.conditions; }

// ---------------------------------------------------------------------------
// Names

// The last name of the path.
std::string get_opn_name(const adequation_graph& g, adeq_id id);
// "/main/a/b".
std::string get_opn_fullname(const adequation_graph& g, adeq_id id);
// "" for an operation never copied and for a periodic delay; "_1" for an
// original that was copied; "_<n+1>" for the n-th copy.
std::string build_suffix(const adequation_graph& g, adeq_id id);
std::string get_opn_display_name(const adequation_graph& g, adeq_id id);
std::string get_opn_full_display_name(const adequation_graph& g, adeq_id id);
// The path without its last name; Failure("tl") for the empty path.
std::vector<std::string> parent_path(const std::vector<std::string>& path);
std::vector<std::string> parent_path_of_operation(const adequation_graph& g, adeq_id id);
// "<full display name>.<port name>".
std::string string_of_data(const adequation_graph& g, const adeq_data& d);

// ---------------------------------------------------------------------------
// Ports

// Appends the port to the operation's ports.
void port_add(adequation_graph& g, const Types::int_port_ptr& port, adeq_id id);
// Gives each operation port records of its own: a record that several
// operations list (a whole conversion shares the ports of operations of the
// same definition) stays with the first of them and the others get copies,
// which their dependences, conditions and communicated data then name.
// Afterwards a change of a port record concerns one operation only.
void own_ports(adequation_graph& g);
// Stable sorts by increasing port order.
std::vector<Types::int_port_ptr> sort_ports(std::vector<Types::int_port_ptr> l);
// Stable sorts by increasing order of the destination ports.
std::vector<adeq_dependence> sort_dependences_by_dprt(std::vector<adeq_dependence> l);
// The first port of that name and direction; fails "/main/a doesn't have any
// port named xof direction In" when there is none.
Types::int_port_ptr port_get(const adequation_graph& g, adeq_id id, const std::string& name, Types::direction dir);
adeq_data data_get(const adequation_graph& g, adeq_id id, const std::string& name, Types::direction dir);

// ---------------------------------------------------------------------------
// Class tests

// `Calcul` or `Timer`.
bool is_calcul(const adeq_operation& op);
bool is_calcul_id(const adequation_graph& g, adeq_id id);
bool is_communication(const adeq_operation& op);
bool is_communication_id(const adequation_graph& g, adeq_id id);
// `Calcul` of a `Delay` definition.
bool is_delay(const adeq_operation& op);
bool is_delay_id(const adequation_graph& g, adeq_id id);
// A copy of an unconditioned Delay repeated over the hyper-period, other
// than the original: the copies share the Delay's memory and write it in
// turn, and copy k passes the input of copy k - 1 on to its readers within
// the hyper-period (the unrolling gives it that input); the original takes
// the input of the last copy, and alone gives the value of the hyper-period
// before.
bool passes_delay_value(const adeq_operation& op);
// A Delay that gives its readers the value of the iteration before: a
// Delay, but not a copy that passes a value on.
bool is_delaying(const adeq_operation& op);
bool is_delaying_id(const adequation_graph& g, adeq_id id);
bool is_constant(const adeq_operation& op);

// ---------------------------------------------------------------------------

namespace detail {
// The display name for a failure text; "Operation_not_found" when it cannot
// be made.
std::string display_name_or_not_found(const adequation_graph& g, adeq_id id);
// Every field of the two ports is equal (the same record or a copy of it).
bool port_structural_equal(const Types::int_port_ptr& a, const Types::int_port_ptr& b);
// Same variable (operation and port record contents) and same value.
bool condition_structural_equal(const adeq_condition& a, const adeq_condition& b);
}  // namespace detail

// ===========================================================================
// Durations and resources

// The duration of an operation of the class on the resource: 0 for a timer
// and a constant; a computation on its operator's duration table; a
// communication on its medium's transfer duration of the type times the
// size; a wait its second time subtracted from its first. A computation on a
// medium fails "Adequationtypes.delta : error 1 (Operation on medium)", a
// communication on an operator "... error 2 (Communication on operator)";
// a medium without duration for the type raises
// `Architecture::Unable_To_Transfer`.
double delta(const operation_class& cls, const Types::operator_class& resource);
// The duration of a computation averaged over the operator definitions.
double delta_average(const operation_class& cls);
// (library, definition name) of a `Calcul`.
std::pair<std::string, std::string> deflibname(const adequation_graph& g, adeq_id id);

// The name of the operator or medium reference.
const std::string& get_opr_id(const Types::operator_class& r);
const std::string& get_opr_name(const Types::operator_class& r);
bool is_medium(const Types::operator_class& r);
// Name and library of the reference's definition.
const std::string& type_of_operator(const Types::operator_class& r);
const std::string& library_of_operator(const Types::operator_class& r);
const Types::operator_reference_ptr& operator_of_operator_class(const Types::operator_class& r);
const Types::medium_reference_ptr& media_of_operator_class(const Types::operator_class& r);
// The resource of a placed operation.
Types::operator_class operator_of_operation(const adequation_graph& g, adeq_id id);
// The operator that executes a communication (none for a `Transfer`).
Types::operator_reference_ptr execution_operator_of_communication(const adequation_graph& g, adeq_id id);
Types::operator_reference_ptr execution_operator_of_operation(const adequation_graph& g, adeq_id id);
// The operations placed on the resource, in DECREASING id order; any
// unplaced operation in the graph fails the call.
std::vector<adeq_id> operations_on_operator(const adequation_graph& g, const Types::operator_class& resource);
// The communications on the medium that the operator executes (or, for a
// `Transfer`, sends or receives), in the order of `operations_on_operator`.
std::vector<adeq_id> operations_on_medium_for_operator(const adequation_graph& g, const Types::operator_class& opr,
                                                       const Types::operator_class& medium);
// Both unplaced, or placed on equal resources.
bool operation_operator_equal(const adequation_graph& g, adeq_id a, adeq_id b);
// Every operation on the resource of rank at least `first` moves by `shift`.
void shift_ranks(adequation_graph& g, const Types::operator_class& resource, std::int64_t first, std::int64_t shift);
// Stable sort by increasing rank.
std::vector<adeq_id> sort_by_rank(const adequation_graph& g, std::vector<adeq_id> ids);

// ===========================================================================
// Conditions

// True when the lists exclude each other: at the first position where both
// hold an exclusive pair of conditions, before either ends or holds the
// unconditioned condition.
bool exclusion_condition(const std::vector<adeq_condition>& l1, const std::vector<adeq_condition>& l2);
// True when c2 is a strict sub-list of c1.
bool is_sub_condition(const std::vector<adeq_condition>& c1, const std::vector<adeq_condition>& c2);
// False when the conditions hold the unconditioned condition (so true for
// an empty list).
bool conditioned_operation(const adeq_operation& op);
bool conditioned_operation_id(const adequation_graph& g, adeq_id id);
// (first, rest); (unconditioned, []) for [].
std::pair<adeq_condition, std::vector<adeq_condition>> get_conditions_head_and_tail(
    const std::vector<adeq_condition>& l);
// "/main/c.o = 1"; "true" unconditioned; "err" for half a condition.
std::string string_of_condition(const adequation_graph& g, const adeq_condition& c);
// The conditions joined with " & "; "true" for [].
std::string string_of_condlist(const adequation_graph& g, const std::vector<adeq_condition>& l);
// True when the intervals (start, end) overlap: touching ends do not; a
// zero-length interval overlaps one containing it, bounds included.
bool simultaneous(std::pair<double, double> a, std::pair<double, double> b);

}  // namespace Adequationtypes
