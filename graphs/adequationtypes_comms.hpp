// Communication, synchronisation and delay-buffer operations of the
// adequation graph.
//
// The adequation heuristic adds communication operations when a data item
// crosses from one operator to another; the code generator adds
// synchronisation operations between the operators that share a medium and
// chains them by precedences. This part of `Adequationtypes` names
// communication operations, tests their classes, gives the data item a
// communication carries, the names of communication buffers, the precedence
// ports of generated operations and the buffer of a delay, and creates the
// synchronisation operations.
//
// None of these texts is translated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphs/adequationtypes.hpp"

namespace Adequationtypes {

// ---------------------------------------------------------------------------
// Names and data

// The name of a communication operation: "Send_P1_P2,P3(/main/a.o)",
// "Receive_P1_P2(/main/a.o)", "Sync_a_exec(float,4)", "Send_Synchro_a_b"...
// A failure while making the data text becomes "Internal error
// [Adequationtypes.name_of_comclass]".
std::string name_of_comclass(const adequation_graph& g, const communication_class& c);

// The data item a communication carries (every class but the two
// synchronisations). Fails "Adequationtypes.data_of_communication error:
// synchro" for `Send_Synchro` and `Receive_Synchro`, "... error: not a
// communication" for any other operation.
adeq_data data_of_communication(const adequation_graph& g, adeq_id id);

// "float,4": the port's type name and dimension.
std::string type_and_size_of_data(const adeq_data& d);

// "main_a_2_o": the path joined with "_", the copy suffix and the port name.
std::string buffername_of_data(const adequation_graph& g, const adeq_data& d);

// ---------------------------------------------------------------------------
// Tests on a record: the class is `Communication` of the classes named

bool is_write_communication(const adeq_operation& op);
bool is_read_communication(const adeq_operation& op);
bool is_transfer_communication(const adeq_operation& op);
bool is_send_communication(const adeq_operation& op);
bool is_receive_communication(const adeq_operation& op);
bool is_sync_communication(const adeq_operation& op);
// `Read` or `Write`.
bool is_read_write_communication(const adeq_operation& op);
// `Receive` or `Read`.
bool is_input_communication(const adeq_operation& op);
// `Send` or `Write`.
bool is_output_communication(const adeq_operation& op);

// ---------------------------------------------------------------------------
// Ports

// New records of "precedence_in" (In) and "precedence_out" (Out), type
// "prec_synchro", size 1, class `Precedence_Port`, order 0.
std::vector<Types::int_port_ptr> precedence_ports();
// New records of "synchro_out" (Out) and "synchro_in" (In), type "int",
// size 1, class `Data_Port`, order 0.
Types::int_port_ptr synchro_out_port();
Types::int_port_ptr synchro_in_port();

// The first precedence port of that direction; fails "No precedence port for
// operation <display name>" ("Operation_not_found" when the name cannot be
// made) when there is none or the ports cannot be read.
Types::int_port_ptr find_precedence_port(const adequation_graph& g, adeq_id id, Types::direction dir);

// (buffer port, range) of a delay: the port "buf", Out, of the type of the
// delay port and of dimension range x its dimension, class `Delay_Buffer`,
// order -1; the range is the last argument value, a numeric constant
// truncated toward zero. Fails "Delay <display name> doesn't have any delay
// port", "... doesn't have the delay range required parameter." or "...
// range (last parameter) is not an integer." (also for a number out of the
// integer range).
std::pair<Types::int_port_ptr, std::int64_t> delay_buffer(const adequation_graph& g, adeq_id id);

// ---------------------------------------------------------------------------
// Synchronisation operations

// The smallest n >= 0 such that no operation is registered under (path, n).
std::int64_t get_fresh_copy_index_for_sync_opn(const adequation_graph& g, const adeq_path& path);

// Adds the synchronisation operation of the class: path [its name], the
// synchronisation port then the two precedence ports, the first free copy
// index of that path, no dependences, the conditions, the resource of the
// reference operation (placed or not, as it is), the rank and start time,
// origin `Ihm`, code phases Init, Loop, End. Returns its id.
adeq_id add_synchronization_operation(adequation_graph& g, adeq_id reference, const communication_class& c,
                                      const Types::int_port_ptr& sync_port, std::vector<adeq_condition> conditions,
                                      std::int64_t rank, double esfs);

// A `Send_Synchro` (a, b) right after x on x's resource (the later ranks
// move up by one); returns its synchronisation output.
adeq_data send_synchro(adequation_graph& g, adeq_id x, const Types::operator_reference_ptr& a,
                       const Types::operator_reference_ptr& b);

// One `send_synchro` to make: after x, from the sender to the receiver.
struct synchro_request {
  adeq_id x = 0;
  Types::operator_reference_ptr sender;
  Types::operator_reference_ptr receiver;
};
// `send_synchro` for each request, in order: the same operations, ids, copy
// indices and ranks, and the same failure with the requests before it made,
// as one call per request, but the ranks of each resource are worked out
// once (linear after a sort of the operations on the resources named)
// instead of being shifted at every request. A request may name an
// operation that an earlier request of the batch makes.
std::vector<adeq_data> send_synchros(adequation_graph& g, const std::vector<synchro_request>& requests);

// A `Receive_Synchro` (a, b) fed by (x, p): at rank x + 2 without z (no rank
// moves), else at the larger of y + 1 and z, moving the later ranks of x's
// resource up by one.
void recv_synchro(adequation_graph& g, adeq_id x, const Types::int_port_ptr& p, adeq_id y, std::optional<adeq_id> z,
                  const Types::operator_reference_ptr& a, const Types::operator_reference_ptr& b);

// A `Sync` of x's data between a and b executed by c, right after x and fed
// by (x, p).
void sync(adequation_graph& g, adeq_id x, const Types::int_port_ptr& p, const Types::operator_reference_ptr& a,
          const Types::operator_reference_ptr& b, const Types::operator_reference_ptr& c);

// Links each operation's precedence output to the next one's precedence
// input; fewer than two ids change nothing.
void synchronize_precedence(adequation_graph& g, const std::vector<adeq_id>& ids);

}  // namespace Adequationtypes
