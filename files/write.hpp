// The writer of application files.
//
// `application_string` turns the current application model into the text of
// an application file, section by section: version and description, the
// included libraries, the local algorithm definitions (each after the local
// definitions it calls), the local operator and medium definitions and
// architectures, the main algorithm and architecture, the durations, the
// operation groups and the constraints. `application_save` writes that text
// to a file. The section writers and the small printers are also used by the
// writer of the definition model, which writes the algorithm side itself.
//
// Everything written reads back into the same model: lists that the model
// holds newest first (operator and medium definitions, constraints) are
// written oldest first, since reading puts each item first again; port
// periods are written; an empty list of code phases is written as such
// rather than left out (the reader would take the default phase). Texts the
// file format cannot carry are refused with a Failure that says where they
// are: a double quote inside a description or a library name (the format has
// no escape), and a condition without conditioning port.
//
// The text ends right after the constraints section, without a line feed of
// its own, so that the adequation result can be appended to it.
#pragma once

#include <string>
#include <vector>

#include "common/symbolic.hpp"
#include "common/types.hpp"

namespace Write {

// Starts every port, reference, dependence, operator reference, medium
// reference and connection line.
inline constexpr const char* line_indent = " ";

// The whole application text.
std::string application_string();

// The sections, each as it stands in `application_string`.
// "include \"lib.cvn\";\n" per included library, in the application's order.
std::string included_libs_string();
// The local algorithm definitions, each after the local definitions it
// calls; a Failure naming them when some call one another in a cycle.
std::string string_of_algorithm_definitions();
// The local operator definitions, then medium definitions, then
// architectures.
std::string archi_string();
// "main algorithm lib/f <args>;\n", or "" when there is no main algorithm.
std::string main_algo_string();
// "main architecture lib/a;\n", or "" when there is no main architecture.
std::string main_archi_string();
// The duration tables of every operator and medium definition, as far as
// they belong to this file (for a library definition, the durations of
// local algorithms and data types only).
std::string string_of_extradurations();
// The user operation groups, in the application's order.
std::string xsc_string();
// Plain, absolute (on user groups) and relative constraints.
std::string constraints_string();

// Printers shared with the writer of the definition model.
// "code_phases:  initseq loopseq;\n" (two blanks after the colon), also for
// an empty list ("code_phases:  ;\n").
std::string string_of_code_phases(const std::vector<Types::code_generation_phase>& phases);
// "description : \"text\"\n", or "" for an empty text. `owner` names what
// the description belongs to ("algorithm definition f"): a text holding a
// double quote is refused with a Failure naming it.
std::string string_of_def_description(const std::string& text, const std::string& owner);
// " \"text\"", or "" for an empty text; refused as above.
std::string string_of_ref_description(const std::string& text, const std::string& owner);
// "[lo..hi] " (with its trailing blank).
std::string string_of_range(const Symbolic::expression& low, const Symbolic::expression& high);

// Writes the application text to the file, through a temporary file renamed
// over it, so that a failure leaves the old file as it was. The text is
// complete before the file is touched: a refused text writes nothing. A
// Sys_error naming the file when it cannot be written.
void application_save(const std::string& file_name);

}  // namespace Write
