// Conversion of the application model into the definition model.
//
// `convert_application` turns the algorithm side of the application model
// (the algorithm definitions, the main algorithm and its argument values, as
// the file reader leaves them) into a new definition-model application,
// registered with the undo manager. On the way it records the canvas
// position of every converted reference and port in the coordinates
// manager, stores the user code of each definition in the user-code table,
// and builds the iterate dependences that a file expresses as repetition
// port pairs (or, in a file older than version 7, as an input and an output
// port of the same name).
//
// Each definition is converted once: the application is searched by
// (library, name) first, and a definition enters it only after the
// definitions its references call. The walk down the calls keeps its own
// stack, so a deep hierarchy costs no call stack; a definition that calls
// itself, directly or through others, is refused.
//
// Every failure stops the conversion at once; the definitions converted so
// far stay in the partly built application, which is then not registered.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/application.hpp"
#include "application/types.hpp"
#include "common/cond.hpp"
#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "files/coord_mgr.hpp"

namespace Fromalgo {

using Basictypes::vertex;
using Definition::definition;

// The path argument of `convert_def` and `convert_ref`, which they do not use.
using opt_path = std::optional<std::vector<std::string>>;

// The whole algorithm side of the application, as a new registered
// definition-model application.
std::shared_ptr<Napp_v::t> convert_application(const Application::application& app,
                                               Coord_mgr::coords_manager& coords);
// The same, not registered: a conversion that its caller only reads (the
// user code of its definitions goes to the user-code table all the same).
std::shared_ptr<Napp_v::t> converted_application(const Application::application& app,
                                                 Coord_mgr::coords_manager& coords);

// The definition of d's library and name in the application, converted
// (with every definition it calls) when it is not there yet.
definition& convert_def(const opt_path& path, const Types::algorithm_definition_ptr& d, Napp_v::t& napp,
                        Coord_mgr::coords_manager& coords);

// A new reference (not added to any body) calling the converted definition
// of r, which is converted first when needed.
vertex convert_ref(const opt_path& path, const Types::reference_ptr& r, Napp_v::t& napp,
                   Coord_mgr::coords_manager& coords);

// Adds to the converted application the iterate dependences of the
// repetition port pairs of the application's references.
void create_iterate_edges_from_rep_factor(const Application::application& app, Napp_v::t& napp);

// The port of the definition model for an old port of d.
Nport::nport convert_port(const Types::port_ptr& p, const Types::algorithm_definition_ptr& d,
                          Coord_mgr::coords_manager& coords);

// (the input port of that name of d, the value); Not_found when d has none.
Cond::cond convert_condition(const definition& d, const Types::Port_condition& c);

// The mapped values.
Definition::def_class convert_class(const Types::algorithm_class& c);
Nport::nport_dir convert_dir(Types::direction d);
Nport::nport_class convert_port_class(Types::port_class c);
Nport::nport_class convert_dpd_class(Types::dependence_class c);
std::pair<std::int64_t, std::int64_t> convert_coords(const Types::coord2d& c);
// In <-> Out; InOut stays.
Types::direction reverse_dir(Types::direction d);

}  // namespace Fromalgo
