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
//
// The adequation result (`string_of_result`) follows the application text
// when a result is saved with it: the schedule, as comment lines under
// "#Schedules:", then the operations, dependences and conditions of the
// scheduled adequation graph, which the reader rebuilds the graph from.
// Every form written reads back: the reader takes in every class of
// operation and communication, origin, port class and dependence class
// written here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "application/basic.hpp"
#include "common/symbolic.hpp"
#include "common/types.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/schedule.hpp"

namespace Write {

// Starts every port, reference, dependence, operator reference, medium
// reference and connection line.
inline constexpr const char* line_indent = " ";

// The whole application text.
std::string application_string();
// The same with the algorithm section and the main-algorithm line given:
// the writer of the definition model writes these two itself.
std::string application_text(const std::string& algorithms, const std::string& main_algo);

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
// The word of a dependence class in files ("strong_precedence_data", ...).
std::string string_of_dependence_class(Types::dependence_class c);
// "description : \"text\"\n", or "" for an empty text. `owner` names what
// the description belongs to ("algorithm definition f"): a text holding a
// double quote is refused with a Failure naming it.
std::string string_of_def_description(const std::string& text, const std::string& owner);
// " \"text\"", or "" for an empty text; refused as above.
std::string string_of_ref_description(const std::string& text, const std::string& owner);
// "[lo..hi] " (with its trailing blank).
std::string string_of_range(const Symbolic::expression& low, const Symbolic::expression& high);
// "def algorithm f <n> 10,20:\n": the word, the name, the range of a memory
// ("" for the others), the parameter names, the dimension.
std::string string_of_def_header(const std::string& word, const std::string& name, const std::string& range,
                                 const std::string& params, const std::string& dimension);
// " ? int[3] x 1 @10,20; 2\n": the direction symbol, the type, the size, the
// name, the number, the position ("@x,y" or ""), then the period after the
// ";" when it is not 0.
std::string string_of_port_line(const std::string& symbol, const std::string& type_name,
                                const Symbolic::expression& size, const std::string& name, std::int64_t number,
                                const std::string& position, std::int64_t period);
// One reference of a body.
struct reference_line {
  std::string definition;  // the qualified name of the called definition
  std::vector<Symbolic::expression> args;
  std::string repetition;  // what stands between the brackets; "" for none
  std::string name;
  std::string position;  // "@x,y" or ""
  std::string description;
  std::int64_t period;
  bool abstract;
};
// " lib/F<2;n> [4:o<-i] r1 @10,20 \"doc\" 0 true;\n": the period is always
// written. `owner` names the definition, for the refusal of a description.
std::string string_of_reference_line(const reference_line& r, const std::string& owner);
// " strong_precedence_data a.o -> b.i;\n" from the class word and the ends.
std::string string_of_dependence_line(const std::string& word, const std::string& source,
                                      const std::string& destination);
// "conditions: c = 1;\nreferences:\n...dependences:\n..." from the condition
// text and the reference and dependence lines.
std::string string_of_body(const std::string& condition, const std::string& references,
                           const std::string& dependences);
// "main algorithm lib/f <1;n>;\n".
std::string string_of_main_algo(const std::string& library, const std::string& name,
                                const std::vector<Symbolic::expression>& args);

// ---------------------------------------------------------------------------
// The adequation result

// "schedules:\n\n", one block per operation (computations and timers, then
// communications, each from the highest id down; wait operations are not
// listed), "schedule_dependences:\n\n" and the leaving dependences of every
// operation from the highest id down, then, when some listed operation has
// conditions, "\nschedule_conditions\n" and one line per such operation.
// Failures (nothing is written): "Error: an operation is not scheduled on
// any operator: /main/a", "Error: adequation not supported with No
// Repetition Flatten mode" for the origins of that mode, "Internal error
// [Write.adeq_string_of_comclass]" and "Internal error
// [Write.adeq_string_of_dependence]" when a data text cannot be made.
std::string string_of_adequation(const Adequation_spec::adequation_graph& g);
// The name an operation of a result is written under: its full display
// name; but the copies of a Delay of a multi-period application, which all
// display as the Delay's name (they are one memory), with their copy
// suffixes ("/main/m_1", "/main/m_2"), so that each reads back as itself.
std::string written_name(const Adequation_spec::adequation_graph& g, Adequation_spec::adeq_id id);
// "\n#Schedules:\n", the schedule text of the run, "\n# Adequation
// result\n\n" and `string_of_adequation`: what follows the application text
// in a file saved with its result.
std::string string_of_result(const Adequation_spec::adequation_graph& g, const Schedule::scheduler& schedules);

// Writes the application text to the file, through a temporary file renamed
// over it, so that a failure leaves the old file as it was. The text is
// complete before the file is touched: a refused text writes nothing. A
// Sys_error naming the file when it cannot be written.
void application_save(const std::string& file_name);
// The same, followed by the result when `save_result` is true and both the
// graph and the schedules of its run are given. A symbolic link at the name
// is handled as `links` says: a name the program made itself replaces a
// link rather than write through it.
void application_save(const std::string& file_name, bool save_result, const Adequation_spec::adequation_graph* graph,
                      const Schedule::scheduler* schedules,
                      Basic::link_policy links = Basic::link_policy::follow_own);

}  // namespace Write
