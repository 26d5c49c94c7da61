// The data-size check of the algorithm, run before an adequation.
//
// Every data dependence must join ports whose sizes fit together once the
// parameter values and the repetition factors are known. The check walks
// the definition model from the main reference downwards, depth first,
// entering each reference that is neither atomic nor abstract with its
// parameter environment, so a definition called by several references is
// checked once per call, each time with that call's values. The sizes of an
// end of a dependence:
//   - natural size: the port's size, evaluated inside the reference for a
//     reference's port, in the definition's environment for its own port;
//   - virtual size: the natural size for an iterate port, else the natural
//     size times the end's repetition factor (1 for the definition's own
//     side).
// A dependence is refused when one natural size is not a multiple of the
// other, or when more data leaves the source than the destination takes;
// less is a diffusion, accepted when both natural sizes are equal. A port of
// natural size 0 is reported rather than divided by.
//
// The violations of one definition form one error report under the context
// `Check_definition`; the check ends with the first definition that has
// any, raising `Error::Corvane_error`. A failure while evaluating a size or
// a factor (an unbound parameter, a text where a number is needed, an
// overflow) ends the check with that failure; the error registry is left
// empty in every case.
#pragma once

#include <cstdint>
#include <string>

#include "common/basictypes.hpp"
#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "common/nport.hpp"
#include "files/error.hpp"
#include "graphs/env.hpp"

namespace Data_size_check {

using Basictypes::vertex;

// The check of the current application's definition model; nothing without
// one, or without main reference.
void check_sizes_of_application();
void check_sizes_of_application(Napp_v::t& napp);

// The walk below a vertex: a reference neither atomic nor abstract is
// entered and its definition checked; any other vertex is left alone.
void check_sizes_from_reference(const Env::env& env, const vertex& v);
// The dependences of every body of d in the environment of its call, raised
// as one report when some are refused, then the references of its bodies.
void check_sizes_of_definition(const Env::env& env, const Definition::definition& d);
// Registers in the context the refusals of the body's dependences.
void check_sizes_of_implem(const Error::error_ctx& ctx, const Env::env& env, const Definition::def_body& b);
// Registers in the context the refusal of one dependence, if any.
void check_sizes_of_dpd(const Error::error_ctx& ctx, const Env::env& env, const Basictypes::dependence& d);

// The sizes and texts of the end (v, p) of a dependence, in the environment
// of the definition holding it.
std::int64_t get_natural_port_size(const Env::env& env, const vertex& v, const Nport::nport& p);
std::int64_t get_virtual_port_size(const Env::env& env, const vertex& v, const Nport::nport& p);
// "4" for an iterate port, else the natural size and the factor: "2 * 3".
std::string string_size_of_port(const Env::env& env, const vertex& v, const Nport::nport& p);
// "r.p" for a reference's port, "p" for the definition's own port.
std::string string_of_port(const vertex& v, const Nport::nport& p);

}  // namespace Data_size_check
