// Conversion of the flat operation graph into the adequation graph, and the
// checks and finishing steps of the result.
//
// The conversion gives each flat operation one adequation operation (ids in
// the flat graph's vertex order) and each flat edge one dependence, gives
// periods when the multi-period flag is set (`Unroll::multi_period`), makes
// sure the four internal definitions that name the special operations exist
// in the application model, and attaches each operation to its operation
// group. `consistency_check` then reports the ports left unconnected.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/flat_map.hpp"
#include "common/nport.hpp"
#include "common/symbolic.hpp"
#include "common/utils.hpp"
#include "graphs/adeqtypes.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/transform.hpp"

namespace Toadeq {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// ---------------------------------------------------------------------------
// The whole conversion

// The adequation graph of the flat graph: its operations converted in
// vertex order (an operation's conditioning operations first), then its
// edges in edge order; then the internal definitions are made to exist,
// condition operations get their periods and every operation its
// operation group. A duplicate (path, copy index) fails as in
// `Adequation_spec::operation_add`; an edge whose end or port has no
// converted counterpart raises Not_found; an edge leaving an input port or
// reaching an output port is an internal error. Evaluation failures of
// sizes and arguments go through.
adequation_graph convert_graph(const Transform::flat_graph& g);

// ---------------------------------------------------------------------------
// Operations

// What the conversion remembers of a converted operation: its id and its
// ports (the record itself lives in the graph).
struct converted_operation {
  adeq_id id = 0;
  Adequationtypes::ports ports;
};
// The flat operations converted so far, for one conversion.
// A reference into it lasts until the next operation is converted.
using conversion_table =
    Flat_map::flat_map<Adeqtypes::operation, converted_operation, Adeqtypes::Operation_hash, Adeqtypes::Operation_equal>;

// The operation converted and added to the graph, once: a second call
// returns what the first one stored. The operations its conditions name are
// converted before it (they get the smaller ids). Conditions that name each
// other in a ring are completed once every operation of the ring has its
// id.
const converted_operation& convert_op(adequation_graph& g, conversion_table& table, const Adeqtypes::operation& o);
// A `Calcul`: constants, sensors and actuators keep their class, a function
// becomes `Operation`, a delay keeps its range (library and name those of
// the definition); the four added kinds are `Internal` "CondI", "CondO",
// "Explode" or "Implode" of the empty library.
Adequationtypes::operation_class convert_op_class(const Adeqtypes::operation& o);
// `Condition_In`, `Condition_Out`, `Explode`, `Implode` for the added
// kinds, `Ihm` for the others, with the path of origin.
Adequationtypes::origin get_origin(const std::vector<std::string>& path_of_origin, const Adeqtypes::flat_class& cls);
// Explode and implode: the size of their first piece, as a number; the
// condition operations: none; the others: the arguments of their reference,
// evaluated where the reference was entered. A value that is not a number
// (NaN, or a list holding one) has no text in a saved result or a generated
// file: Failure "Parameter <p> of definition <d> has value nan in operation
// <o>: a parameter value is a number or a text."
std::vector<Symbolic::expression> get_arguments(const Adeqtypes::operation& o);
// The period the operation gets: 0 without the multi-period flag; with it
// the period of the whole port of an explode or implode, 0 for the
// condition operations and the reference's period for the others.
std::int64_t operation_period(const Adeqtypes::operation& o);
// The terms of the set in order, each the condition (conditioning
// operation's id and converted port, value); their operations are converted
// when they are not yet.
Adequationtypes::adeq_conditions convert_condition(adequation_graph& g, conversion_table& table,
                                                   const Adeqtypes::condition_set& s);

// ---------------------------------------------------------------------------
// Dependences

// (condition edge n, `Strong_Precedence_Data`) for a condition edge (class
// 0) of n terms; (none, `Strong_Precedence_Data`) for a data edge (1);
// (none, `Precedence`) for the others.
Adequationtypes::adeq_dependence_class convert_dpd_class(std::int64_t n, std::int64_t edge_class);
// Adds the dependence of the flat edge, whose ends are converted. A
// condition edge also sets the order of the condition port it reaches: 0
// on a condition-output operation whose own conditions have as many terms
// as the edge's, -1 otherwise.
void convert_dpd(adequation_graph& g, conversion_table& table, const Transform::flat_edge& e);

// ---------------------------------------------------------------------------
// Ports

// In stays In, Out stays Out, InOut stays InOut.
Types::direction convert_dir(Nport::nport_dir d);
// Precedence gives `Precedence_Port`, any other class `Data_Port`.
Types::port_class convert_port_class(Nport::nport_class c);
// The port of an adequation operation for the definition-model port p,
// whose size evaluates to `dim`: same name, direction and type; class
// `Delay_Port` on a delay operation (`on_delay`) unless p is a precedence
// port; order 0 for a precedence port, else the next value of the
// operation's port counter (0, 1, 2, ... over its other ports); no
// position; period 0.
Types::int_port_ptr convert_port(bool on_delay, Utils::Id_counter& counter, const Nport::nport& p, std::int64_t dim);
// The first converted port with p's name and direction; Not_found when none.
Types::int_port_ptr find_port_like(const Nport::nport& p, const std::vector<Types::int_port_ptr>& ports);

// ---------------------------------------------------------------------------
// Finishing steps

// Creates the internal definitions "CondI", "CondO", "Explode" and
// "Implode" of the application file, unless they exist: a refused creation
// is ignored, so calling it twice is harmless.
void to_make_adequation_happy();

// Gives each condition input and output operation without period the period
// of the operation feeding its first data (non-condition) dependence,
// resolving that one first when it is itself such an operation.
void set_condi_condo_periods(adequation_graph& g);

// The path without its last name.
std::vector<std::string> shorten_path(const std::vector<std::string>& path);
// The name of the operation group of the path under the attach type; when
// none, the group of the enclosing references (under `Reference`), and so
// on up to the empty path, which gives "".
std::string get_xsc_name(const std::vector<std::string>& path, Types::attachtype t);
// Sets the operation group of every operation from its origin. The origins
// `Synchro_Constant` and `Wait` fail with Invalid_argument("Toadeq.retrieve_xsc").
void retrieve_xsc(adequation_graph& g);

// ---------------------------------------------------------------------------
// Port consistency check

// Fails when a data input port of the operation (or the input side of an
// input-output port) is the destination of none of its arriving
// dependences.
void check_input_port(const adequation_graph& g, adeq_id id, const Types::int_port_ptr& port);
// The warning for an output port (or the output side of an input-output
// port) that is the source of none of its leaving dependences; "" when it
// is connected.
std::string check_output_port(const adequation_graph& g, adeq_id id, const Types::int_port_ptr& port);
// The key of an output port of the copies of an operation over the
// hyper-period (which share its path and its ports).
std::string copy_port_key(const adequation_graph& g, adeq_id id, const Types::int_port_ptr& port);
// The warnings of the operation's ports, later ports first; fails on the
// first unconnected input. Precedence ports are not checked, nor, of an
// operation the unrolling copied, an output whose key `read_by_copies`
// holds: another copy gives it to a reader.
std::vector<std::string> check_operation_ports(const adequation_graph& g, adeq_id id,
                                               const std::unordered_set<std::string>* read_by_copies = nullptr);
// Fails, naming them, on Delays that feed one another with no operation
// between them (a Delay fed by its own value included): a Delay runs after
// the operations that read its value, so none of them could run first.
void check_delay_loops(const adequation_graph& g);
// The warnings of every operation, in increasing id order; fails on the
// loops of check_delay_loops and on the first unconnected input port met.
std::vector<std::string> consistency_check(const adequation_graph& g);

// ---------------------------------------------------------------------------
// Debug printers

// Writes the text and a line feed on the standard output, flushed.
void ps(const std::string& text);
// "Dependence : /a.o->/b.i  Data S " and the conditions, through `ps`.
void psdpd(const adequation_graph& g, const Adequationtypes::adeq_dependence& d);
// The line `psdpd` prints.
std::string string_of_dependence(const adequation_graph& g, const Adequationtypes::adeq_dependence& d);

}  // namespace Toadeq
