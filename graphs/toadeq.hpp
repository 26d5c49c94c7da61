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

#include <string>
#include <vector>

#include "common/nport.hpp"
#include "common/utils.hpp"
#include "graphs/adequation_spec.hpp"
#include "graphs/adequationtypes.hpp"

namespace Toadeq {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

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
// The warnings of the operation's ports, later ports first; fails on the
// first unconnected input. Precedence ports are not checked.
std::vector<std::string> check_operation_ports(const adequation_graph& g, adeq_id id);
// The warnings of every operation, in increasing id order; fails on the
// first unconnected input port met.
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
