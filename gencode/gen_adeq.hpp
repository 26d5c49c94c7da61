// The macro-executive generator's view of a scheduled adequation graph.
//
// The generator works on a copy of the scheduled graph that the generation
// driver has cleaned and synchronised. This unit classifies its operations
// the way the generator needs them (computation; communication producing or
// consuming a data on its processor; shared-memory write or read;
// synchronisation), derives the names the generated text gives to an
// operation, a data and a buffer alias, finds the partners of a
// communication (sender, receivers, writer, readers, executing operator) and
// lists the data links that leave an operation. The input model builds its
// data and operation tables through these functions and the architecture
// model finds the support of an operation with `get_operator_class` and
// `get_comm_operators`.
//
// Every function is pure: it reads the graph and changes nothing. An
// operation is named by (graph, id); an id absent from the graph fails with
// the graph's internal error. The other failures are plain failures with the
// texts given below; a consistent scheduled graph does not cause them.
//
// Conditions. Operations and dependences carry (optional data, optional
// value) pairs; the generator keeps only the pairs where both are present,
// unwrapped as `cond` = (data, value), in their order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"

namespace Gen_adeq {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Adequationtypes::adeq_data;
using Adequationtypes::adeq_dependence;
using Adequationtypes::adeq_operation;

// (data, value): the operation runs when the data carries the value.
using cond = std::pair<adeq_data, std::int64_t>;

// How a consumer uses a data: as the value that selects a conditioned
// alternative, or as an ordinary input.
enum class cons_kind { Cond, Data };

// One data dependence leaving an operation.
struct data_link {
  adeq_data data;                 // the data the link carries
  adeq_id prod = 0;               // the operation the link leaves
  adeq_id cons_opn = 0;           // the destination operation
  Types::int_port_ptr cons_port;  // the destination port
  std::vector<cond> cons_cond;    // the conditions under which it is consumed
  cons_kind kind = cons_kind::Data;
};

// ---------------------------------------------------------------------------
// Classification; false for any class not named

// `Read` or `Receive`: the communication produces the data on its operator.
bool is_comm_prod(const adequation_graph& g, adeq_id id);
// `Send` or `Write`: the communication consumes a data of its operator.
bool is_comm_cons(const adequation_graph& g, adeq_id id);
bool is_comm(const adequation_graph& g, adeq_id id);
// `Write`: the data is produced into a shared memory.
bool is_shared_prod(const adequation_graph& g, adeq_id id);
// `Read`.
bool is_shared_cons(const adequation_graph& g, adeq_id id);
bool is_comm_shared(const adequation_graph& g, adeq_id id);
// `Sync`.
bool is_broadcast(const adequation_graph& g, adeq_id id);
// `Send_Synchro` or `Receive_Synchro`.
bool is_no_broadcast(const adequation_graph& g, adeq_id id);
bool is_sync(const adequation_graph& g, adeq_id id);
// `Calcul`; of a `Delay`; of a `Constant`.
bool is_compute(const adequation_graph& g, adeq_id id);
bool is_delay(const adequation_graph& g, adeq_id id);
bool is_constant(const adequation_graph& g, adeq_id id);

// ---------------------------------------------------------------------------
// Readers

const adeq_operation& get_opn(const adequation_graph& g, adeq_id id);
const Adequationtypes::adeq_path& get_path(const adequation_graph& g, adeq_id id);
const Adequationtypes::operation_class& get_class(const adequation_graph& g, adeq_id id);
// The list fields are shared immutable lists: copies cost a reference count.
Persistent::frozen_vector<Symbolic::expression> get_args(const adequation_graph& g, adeq_id id);
Adequationtypes::ports get_ports(const adequation_graph& g, adeq_id id);
// Arriving and leaving dependences, in their stored order.
Adequationtypes::dependence_list get_pred_dpds(const adequation_graph& g, adeq_id id);
Adequationtypes::dependence_list get_succ_dpds(const adequation_graph& g, adeq_id id);
std::int64_t get_period(const adequation_graph& g, adeq_id id);
std::optional<std::int64_t> get_copied(const adequation_graph& g, adeq_id id);
std::int64_t get_index(const adequation_graph& g, adeq_id id);
std::int64_t get_rank(const adequation_graph& g, adeq_id id);
double get_esfs(const adequation_graph& g, adeq_id id);
// The end time; -1.0 when it was not computed.
double get_eefs(const adequation_graph& g, adeq_id id);
// The transient flag; false when unset.
bool in_transient_phase(const adequation_graph& g, adeq_id id);
Persistent::frozen_vector<Types::code_generation_phase> get_phases(const adequation_graph& g, adeq_id id);
const Adequationtypes::origin& get_origin(const adequation_graph& g, adeq_id id);
// The operator or medium the operation is scheduled on; Failure
// "Gen_adeq.get_operator_class" when unscheduled.
Types::operator_class get_operator_class(const adequation_graph& g, adeq_id id);
// The operation's conditions, filtered (`filter_conds`).
std::vector<cond> get_conds(const adequation_graph& g, adeq_id id);
// The library of a `Calcul`; "" for every other class.
std::string get_lib_name(const adequation_graph& g, adeq_id id);

// ---------------------------------------------------------------------------
// Names

// The definition name of a `Calcul`; "write_", "read_", "send_", "recv_",
// "send_synchro_", "recv_synchro_", "sync_" for the communications, a Send
// and a Receive that carry a precedence only being the synchronisations
// "send_synchro_" and "recv_synchro_"; "wait_" for both waits. Failure
// "Gen_adeq.get_def_name" for `Transfer` and `Timer`.
std::string get_def_name(const adequation_graph& g, adeq_id id);
// The copy suffix: "_<k+1>" for the copy k > 0, "_1" for the source of a set
// of copies (copied marker present), "" otherwise and always "" for a Delay
// with a positive period.
std::string get_suffix(const adequation_graph& g, adeq_id id);
// The path joined with "_", the suffix, "_" and the port's name ("a_b_2_o").
std::string get_data_name(const adequation_graph& g, const adeq_data& d);
// The path joined with "_", the suffix and "_buf": the same for every port of
// one operation.
std::string get_alias_name(const adequation_graph& g, const adeq_data& d);
// The argument values as strings: each expression printed, except that a
// list {e1, ..., en} gives n then e1 ... en, and {} gives nothing.
std::vector<std::string> get_args_val(const adequation_graph& g, adeq_id id);
// For a communication or a synchronisation, Loop, followed by Trans when
// the operation is in the transient phase; only Trans for a synchronisation
// whose code phases name Trans and not Loop (a turn of the transient
// sequence). Otherwise the code phases, followed by Trans when the
// operation is in the transient phase and its code runs in the loop (the
// transient sequence is a first turn of the loop: a Constant, whose code
// runs once before the loop, is not called there again).
std::vector<Types::code_generation_phase> get_gen_phases(const adequation_graph& g, adeq_id id);

// ---------------------------------------------------------------------------
// Partners of a communication

// The operator that executes the communication: the operator of a Write or
// Read, the sender of a Send and a Send_Synchro, the receiving operator of a
// Receive, a Sync and a Receive_Synchro. Failure "Gen_adeq.get_comm_operators"
// for a Transfer and for a class that is not a communication.
Types::operator_reference_ptr get_comm_operators(const adequation_graph& g, adeq_id id);
// The data of a Write, Read, Send or Receive; Failure "gen_adeq.get_data_comm"
// for any other class.
adeq_data get_data_comm(const adequation_graph& g, adeq_id id);
// The communication (a Write, Read, Send or Receive) carries a precedence
// only: the end of an operation, and no value. Its partners and the
// operations on either side are linked to it through precedence ports; the
// generation gives it semaphores and no buffer.
bool carries_precedence(const adequation_graph& g, adeq_id id);
// The Receive operations a Send feeds through a data input (through its
// precedence input, for a precedence), in the reverse of the order of its
// leaving dependences; [] for an operation that is not a Send.
std::vector<adeq_id> get_receivers(const adequation_graph& g, adeq_id send);
// The Send feeding a Receive through a data input (the first arriving
// dependence that does). Failure "gen_adeq.get_sender" when the operation is
// not a Receive; Not_found when no Send feeds it.
adeq_id get_sender(const adequation_graph& g, adeq_id receive);
// The Read operations a Write feeds through a data input, in the reverse of
// the order of its leaving dependences. Failure "Gen_adeq.get_reader" when the
// operation is not a Write.
std::vector<adeq_id> get_reader(const adequation_graph& g, adeq_id write);
// The Write feeding a Read. Failure "Gen_adeq.get_writer" when the operation
// is not a Read; Not_found when no Write feeds it.
adeq_id get_writer(const adequation_graph& g, adeq_id read);

// The data links leaving a computation, a Read, a Receive or a Write, one
// per leaving `Strong_Precedence_Data` dependence, and one per leaving
// `Precedence` dependence that is a step of a transfer carrying a
// precedence (into such a Write or Send from the operation whose end it
// carries; from it to its partner or to a communication carrying the same
// precedence further; from it to a computation), in their order; [] for
// any other operation.
std::vector<data_link> get_datas(const adequation_graph& g, adeq_id id);

// ---------------------------------------------------------------------------
// Ports, dependence classes, conditions

// The port is of class `Data_Port` or `Delay_Port` and has the direction.
bool is_data_port(const Types::int_port_ptr& port, Types::direction dir = Types::direction::In);
// The port is of class `Condition_Synchro` and has the direction.
bool is_cond_port(const Types::int_port_ptr& port, Types::direction dir = Types::direction::In);
// The class has a condition edge: a condition dependence.
bool is_cond_dpd_class(const Adequationtypes::adeq_dependence_class& c);
// Its kind is `Strong_Precedence_Data`.
bool is_data_dpd_class(const Adequationtypes::adeq_dependence_class& c);
// The pairs with both sides present, unwrapped, in order.
std::vector<cond> filter_conds(const Adequationtypes::adeq_conditions& l);
// Same operation, equal ports (name and direction), equal values.
bool equal_cond(const cond& a, const cond& b);
bool equal_adeq_opn(adeq_id a, adeq_id b);

// The graph's fold over its operations, in increasing id order:
// acc = f(id, operation, acc).
template <class F, class A>
A fold(F f, const adequation_graph& g, A acc) {
  return Adequation_spec::foldi_graph(f, g, std::move(acc));
}

}  // namespace Gen_adeq
