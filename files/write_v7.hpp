// The writer of application files from the definition model.
//
// When the interactive program saves, the algorithm side of the file comes
// from the definition model that the definition editor edits, with the
// canvas positions of its references and ports from the coordinates
// manager; every other section (libraries, architectures, main
// architecture, durations, operation groups, constraints) and the optional
// adequation result come from the application model through the unit
// `Write`, which also gives the line formats. A file read, converted into
// the definition model and written here therefore has the text that `Write`
// gives for the same application, but for what the definition model does
// not keep:
//   - the order of the local definitions is that of the definition model
//     (each after the local definitions it calls; within one layer by class,
//     then name), and a body's dependence lines come in the order of its
//     graph (by source, then destination reference), not in file order;
//   - a dimension of a definition, an "internal" definition, the classes
//     "data" and "weak_precedence_data" (the conversion refuses them), a
//     repetition factor written "[1]" without port pairs and a position
//     written "@0,0" are not kept;
//   - a precedence dependence with one end on the definition's own side is
//     not written (the model cannot tell it from an automatic one);
//   - a condition alternative whose body is empty is written as an empty
//     block, and reads back as no alternative.
//
// A port or reference that the coordinates manager does not know stands at
// (0, 0): its position is not written. A description holding a double quote
// is refused as `Write` refuses it (the format has no escape), and the text
// is complete before the file is touched, so a refused save writes nothing.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/application.hpp"
#include "common/basictypes.hpp"
#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "common/nport.hpp"
#include "files/coord_mgr.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/schedule.hpp"

namespace Write_v7 {

using port_groups = std::tuple<std::vector<Nport::nport>, std::vector<Nport::nport>, std::vector<Nport::nport>>;

// Writes the application text of the current application, followed by the
// result when `save_result` is true and both the graph and the schedules of
// its run are given, through a temporary file renamed over the target. A
// Sys_error naming the file when it cannot be written.
void application_save(const std::string& file_name, const Coord_mgr::coords_manager& coords, bool save_result,
                      const Adequation_spec::adequation_graph* graph, const Schedule::scheduler* schedules);

// The application text without the result: the algorithm section and the
// main-algorithm line from the record's definition-model application (both
// empty without one), the rest from the current application model.
std::string application_string(const Coord_mgr::coords_manager& coords, const Application::application& app);

// The local definitions, each after the local definitions it calls; a
// Failure naming them when they call one another in a cycle.
std::string string_of_algorithm_definitions(const Coord_mgr::coords_manager& coords, Napp_v::t& napp);
// "main algorithm lib/f <args>;\n", or "" without entry point.
std::string main_algo_string(Napp_v::t& napp);
// One definition, ending with an empty line.
std::string string_of_definition(const Coord_mgr::coords_manager& coords, const Definition::definition& d);
// The port lines: inputs, outputs, then input-outputs, precedence ports
// left out, each numbered by its place in its group (the precedence input
// and output come first in theirs).
std::string string_of_ports(const Coord_mgr::coords_manager& coords, const port_groups& ports);
// One reference line.
std::string string_of_reference(const Coord_mgr::coords_manager& coords, const Basictypes::vertex& v);
// One dependence line; "" for an iterate dependence (its reference's
// repetition gives it) and for a precedence one with an end on the
// definition's own side.
std::string string_of_dependence(const Basictypes::dependence& d);
// "true;\n", or "c = 2;\n".
std::string string_of_condition(const Definition::opt_cond& c);
// "@x,y" (" @x,y" with the flag true), or "" for (0, 0).
std::string string_of_position(std::optional<bool> leading_blank, Coord_mgr::position xy);
// "strong_precedence_data", "precedence", "iterate".
std::string string_of_dpd_class(Nport::nport_class c);

}  // namespace Write_v7
