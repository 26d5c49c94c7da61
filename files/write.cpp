/*
 * Turns the current application into the text of an application file and saves it. Small helpers
 * print one word or one line, the write_ functions append a whole definition or table to a string
 * owned by their caller, and the section functions read the application and choose what goes in.
 * application_text joins the sections in a fixed order. What libraries define is left to include
 * lines, apart from extra durations. The text is complete in memory before the file is written, so
 * a value that has no written form raises a Failure while the file is still untouched.
 */
#include "files/write.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "application/port.hpp"
#include "application/types.hpp"
#include "common/failure.hpp"
#include "common/utils.hpp"
#include "common/version.hpp"

namespace Write {

namespace {

using Types::code_generation_phase;

// ---------------------------------------------------------------------------
// Small texts

// The file format has no escape for a double quote: a quoted text holding
// one would end early on the next load, and the rest of it would be read as
// file items.
void check_quotable(const std::string& text, const std::string& what) {
  if (text.find('"') != std::string::npos)
    throw Failure("Cannot save " + what + ": it holds a double quote (\"), which an application file cannot store.");
}

// The owner appears only in the failure message, so that the user can find the text to change; it
// is never part of the result.
std::string quoted_description(const std::string& text, const std::string& owner) {
  check_quotable(text, "the description of " + owner);
  return "\"" + text + "\"";
}

// Both overloads go through the same printer, so a name reads the same wherever it is written: in
// a reference, a duration table or a main line.
std::string qualified(const std::string& library, const std::string& name) {
  return Basic::string_of_ref_type(library, name);
}
std::string qualified(const Types::name_pair& n) { return Basic::string_of_ref_type(n.first, n.second); }

// "%i,%i", or nothing when absent.
std::string string_of_dimension(const Types::coord2d& c) {
  const auto* p = std::get_if<Types::Coord2d>(&c);
  return p ? std::to_string(p->x) + "," + std::to_string(p->y) : "";
}
// "@%i,%i", or nothing when absent.
std::string string_of_position(const Types::coord2d& c) {
  const auto* p = std::get_if<Types::Coord2d>(&c);
  return p ? "@" + std::to_string(p->x) + "," + std::to_string(p->y) : "";
}

// "%.12g", or all the digits the duration needs to read back the same. An
// infinite duration (a file may give 1e999) is written as a number that
// reads back as infinite, since "inf" is no number of the file format. (A
// duration that is no number at all is refused before.)
std::string string_of_duration(double d) { return Utils::exact_file_string_of_float(d); }

// The switch covers the phases one by one; the empty return after it is reached only by a value
// that is none of them. The other word tables here work the same way.
std::string code_phase_token(code_generation_phase p) {
  switch (p) {
    case code_generation_phase::Init: return "initseq";
    case code_generation_phase::Trans: return "transseq";
    case code_generation_phase::Loop: return "loopseq";
    case code_generation_phase::End: return "endseq";
  }
  return "";
}

// The word stands alone on the line after the medium's header, so it is the whole record of the
// bus type.
std::string bus_word(Types::bustype b) {
  switch (b) {
    case Types::bustype::SamPP: return "sampp";
    case Types::bustype::SamMP: return "sammp";
    case Types::bustype::Ram: return "ram";
  }
  return "";
}

// These words stand after the path in the entries of an operation group.
std::string attach_word(Types::attachtype t) {
  switch (t) {
    case Types::attachtype::All: return "attach_all";
    case Types::attachtype::Reference: return "attach_ref";
    case Types::attachtype::CondI: return "attach_condi";
    case Types::attachtype::CondO: return "attach_condo";
    case Types::attachtype::Explode: return "attach_explode";
    case Types::attachtype::Implode: return "attach_implode";
  }
  return "";
}

// "\a\b" for the path (a, b).
std::string string_of_backslash_path(const Types::ref_path& path) {
  // Each name brings its own backslash, so the path starts with one, and an empty path gives an
  // empty text.
  std::string out;
  for (const auto& n : path) {
    out += '\\';
    out += n;
  }
  return out;
}

// The operators of a constraint: "arch.P1 lib/arch.P2".
std::string string_of_operators(const std::vector<Application::operator_spec>& operators) {
  // The first member of each pair is the qualified definition and the second the operator's name
  // in it. The space goes before all but the first, so the list has none at its end.
  std::string out;
  for (std::size_t i = 0; i < operators.size(); ++i) {
    if (i > 0) out += ' ';
    out += qualified(operators[i].first);
    out += '.';
    out += operators[i].second;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Algorithm definitions

// Input ports, then output ports, then input-output ports, each group in
// list order; precedence ports are implicit and never written. The period
// of a port stands after its ";".
void write_ports(std::string& out, const std::vector<Types::port_ptr>& ports) {
  // Grouping changes the order of the lines but loses no number: each line carries the port's own
  // order. With ports a (out), b (in), c (out), the lines come as b, a, c.
  const auto [ins, outs, inouts] = Port::partition_ports(ports);
  for (const auto* group : {&ins, &outs, &inouts})
    for (const auto& p : *group)
      if (!Port::is_precedence_port(p))
        out += string_of_port_line(Port::symbol_of_direction(p->dir), p->type_name, p->dim, p->name, p->order,
                                   string_of_position(p->position), p->period);
}

// "c = 2;\n", "true;\n" or "false;\n". A value other than true or false on
// no port has no written form.
std::string string_of_condition(const Algorithm::condition_content& c, const std::string& owner) {
  // A port decides the form before the value is looked at: port c with value 1 gives "c = 1;",
  // while the same value without a port gives "true;".
  if (!c.port.empty()) return c.port + " = " + std::to_string(c.value) + ";\n";
  if (c.value == 1) return "true;\n";
  if (c.value == 0) return "false;\n";
  throw Failure("Cannot save " + owner + ": the condition " + std::to_string(c.value) + " has no conditioning port.");
}

void write_reference(std::string& out, const Algorithm::reference_content& r, const std::string& owner) {
  // Left empty when there is no repetition, which makes string_of_reference_line leave out the
  // brackets as well.
  std::string repetition;
  if (r.repetition) {
    // A repetition whose port pairs are all gone (an old file gives one to
    // a definition without input-output ports) is a plain factor: "n:" with
    // no pair would not read back.
    const auto* fi = std::get_if<Types::Factor_with_iterations>(&*r.repetition);
    // With factor n and no pairs this gives "n"; with pairs, or for another kind of repetition,
    // the general printer is used.
    repetition = fi && fi->iterations.empty() ? Symbolic::string_of_expression(fi->factor)
                                              : Algorithm::string_of_repetition(*r.repetition);
  }
  // The description is passed raw, since string_of_reference_line quotes it and checks it for
  // double quotes; the position is already printed.
  out += string_of_reference_line({qualified(r.library, r.definition), r.arguments_values, repetition, r.name,
                                   string_of_position(r.position), r.description, r.period, r.abstract},
                                  owner);
}

void write_dependence(std::string& out, const Algorithm::dependence_content& d) {
  // A precedence joins two references as wholes, so just their names are written; the other
  // classes join ports, and their ends are printed through string_of_port.
  const bool precedence = d.dpd_class == Types::dependence_class::Precedence;
  out += string_of_dependence_line(string_of_dependence_class(d.dpd_class),
                                   precedence ? d.source.reference : Algorithm::string_of_port(d.source),
                                   precedence ? d.destination.reference : Algorithm::string_of_port(d.destination));
}

// One block per condition: the conditions in the order their first
// reference comes, then those that only dependences have, in the order of
// their first dependence, then those of the definition's empty bodies; each
// block keeps the order of its items. The Iterate dependences are not
// written: a reference's repetition pairs give them back.
void write_bodies(std::string& out, const Algorithm::definition_content& c, const std::string& owner) {
  // The items are pointers into the content c, not copies, so the blocks must not outlive it.
  struct block {
    Algorithm::condition_content condition;
    std::vector<const Algorithm::reference_content*> references;
    std::vector<const Algorithm::dependence_content*> dependences;
  };
  std::vector<block> blocks;
  // The vector keeps the order in which conditions first come, and the map finds a condition's
  // block again. It holds positions and not pointers because the vector may move its blocks as it
  // grows.
  std::map<Algorithm::condition_content, std::size_t> index;
  // The size before the insertion is the position the new block will get. A known condition leaves
  // the map as it is and gives back its earlier block. The reference returned is good only until
  // the next call, which may move the blocks, so callers use it at once.
  auto block_of = [&](const Algorithm::condition_content& k) -> block& {
    const auto [it, added] = index.emplace(k, blocks.size());
    if (added) blocks.push_back(block{k, {}, {}});
    return blocks[it->second];
  };
  // References under c = 1, c = 2 and c = 1 make two blocks: the first holds the first and third
  // references, the second holds the other. Dependences then join these blocks or open new ones
  // after them.
  for (const auto& r : c.references) block_of(r.condition).references.push_back(&r);
  for (const auto& d : c.dependences)
    if (d.dpd_class != Types::dependence_class::Iterate) block_of(d.condition).dependences.push_back(&d);
  // Called just for its effect: a condition seen above keeps its block, and one without items gets
  // an empty block, so that an empty body is not lost.
  for (const auto& k : c.conditions) block_of(k);

  for (const block& b : blocks) {
    // Kept as two texts because the body prints all its references before its dependences.
    std::string references, dependences;
    for (const auto* r : b.references) write_reference(references, *r, owner);
    for (const auto* d : b.dependences) write_dependence(dependences, *d);
    out += string_of_body(string_of_condition(b.condition, owner), references, dependences);
  }
}

// The class of the definition chooses the header word and which parts follow: ports for all
// classes, bodies and code phases for an operation alone.
void write_algorithm_definition(std::string& out, const Algorithm::definition_content& c) {
  const std::string owner = "algorithm definition " + qualified(c.library, c.name);
  const std::string params = Basic::string_of_argsnames(c.arguments_names, ";");
  const std::string dimension = string_of_dimension(c.dimension);
  // The range has a default because only the memory passes one; parameters and dimension are
  // shared by the classes that use this header.
  auto header = [&](const char* word, const std::string& range = "") {
    out += string_of_def_header(word, c.name, range, params, dimension);
  };
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        // This class has a form of its own, with neither dimension nor description, so its line is
        // built here. The return leaves the visitor, and nothing below it runs.
        if constexpr (std::is_same_v<K, Types::Internal>) {
          out += "def internal " + c.name + " " + params + ":\n";
          write_ports(out, c.ports);
          out += '\n';
          return;
        } else if constexpr (std::is_same_v<K, Types::Delay>) {
          // The range keeps both bounds as expressions, so a bound given by a parameter is written
          // as such and not as a number.
          header("memory", string_of_range(k.range.first, k.range.second));
        } else if constexpr (std::is_same_v<K, Types::Constant>) {
          header("constant");
        } else if constexpr (std::is_same_v<K, Types::Sensor>) {
          header("sensor");
        } else if constexpr (std::is_same_v<K, Types::Actuator>) {
          header("actuator");
        } else {
          header("algorithm");
        }
        write_ports(out, c.ports);
        // The description follows the code phases here, whereas an operator definition puts it
        // before them; the two orders must not be swapped.
        if constexpr (std::is_same_v<K, Types::Operation>) {
          write_bodies(out, c, owner);
          out += string_of_code_phases(c.code_phases);
        }
        out += string_of_def_description(c.description, owner);
        out += '\n';
      },
      c.algo_class);
}

// ---------------------------------------------------------------------------
// Architecture side

void write_operator_definition(std::string& out, const Types::operator_definition& d) {
  // The durations held in this content are not written with the definition:
  // string_of_extradurations puts them in a later section.
  const auto c = Architecture::operator_definition_content(d);
  out += "def operator " + c.name + " :\n";
  // Files give a gate as the medium type, then the gate's name.
  for (const auto& g : c.gates) out += "gate " + g.medium_type + " " + g.gate_name + ";";
  // The gates follow one another on a single line, which ends here; without gates an empty line
  // remains.
  out += '\n';
  // The description comes before the code phases, as the reader takes them.
  out += string_of_def_description(c.description, "operator definition " + qualified(c.library, c.name));
  out += string_of_code_phases(c.code_phases);
  out += '\n';
}

// As with operators, the medium's durations are left to the later section.
void write_medium_definition(std::string& out, const Types::medium_definition& d) {
  const auto c = Architecture::medium_definition_content(d);
  out += "def media " + c.name + " :\n" + bus_word(c.bus) + ";\n";
  out += string_of_def_description(c.description, "medium definition " + qualified(c.library, c.name));
  out += '\n';
}

// The parts come in the order operators, main operator, media, connections, so the names that a
// connection uses stand before it.
void write_architecture(std::string& out, const Types::architecture& a) {
  const auto c = Architecture::architecture_content(a);
  out += "def architecture " + c.name + " " + string_of_dimension(c.dimension) + ":\noperators:\n";
  for (const auto& r : c.operators) {
    out += line_indent;
    out += qualified(r.definition);
    out += ' ';
    out += r.name;
    out += ' ';
    out += string_of_position(r.position);
    out += ";\n";
  }
  // The line is left out when no main operator is set, since the name is all it carries.
  if (!c.main_operator.empty()) out += " main operator " + c.main_operator + ";\n";
  out += "medias:\n";
  for (const auto& r : c.media) {
    out += line_indent;
    out += qualified(r.definition);
    out += ' ';
    out += r.name;
    // Both cases are spelled out: a medium that does not broadcast gets its own word rather than
    // none.
    out += r.broadcast ? " broadcast " : " no_broadcast ";
    out += string_of_position(r.position);
    out += ";\n";
  }
  out += "connections:\n";
  for (const auto& k : c.connections) {
    out += line_indent;
    out += k.operator_name;
    out += '.';
    out += k.gate_name;
    out += ' ';
    out += k.medium_name;
    out += ";\n";
  }
  // Written after the connections, and not at all when the description is empty.
  out += string_of_def_description(c.description, "architecture " + qualified(c.library, c.name));
  out += '\n';
}

// One duration table: the entries kept (for a library definition, those of
// the empty library only), sorted by library, name, then duration.
void write_durations(std::string& out, const char* keyword, const std::string& library, const std::string& name,
                     std::vector<Architecture::duration_entry> entries) {
  // The entries came by value, so dropping and sorting them leaves the application's table alone.
  // For a library operator, an entry for lib/f is dropped and one for the local f is kept; for a
  // local operator both stay.
  if (!library.empty())
    std::erase_if(entries, [](const Architecture::duration_entry& e) { return !e.first.first.empty(); });
  // Without this, a table with nothing left would still get its header line.
  if (entries.empty()) return;
  const std::string owner = qualified(library, name);
  // This has to come before the sort: a NaN compares false with every number, which breaks the
  // ordering std::sort requires. It comes after the dropping of entries, so an entry that would
  // not be written cannot stop the save.
  for (const auto& e : entries)
    if (std::isnan(e.second))
      throw Failure("Cannot save the durations of " + owner + ": the duration of " + qualified(e.first) +
                    " is not a number.");
  // Sorting makes the text independent of the order in which the durations were set.
  std::sort(entries.begin(), entries.end());
  out += keyword;
  out += ' ';
  out += owner;
  out += " :\n";
  for (const auto& [key, duration] : entries) {
    out += qualified(key);
    out += " = ";
    out += string_of_duration(duration);
    out += ";\n";
  }
}

}  // namespace

// All classes have a word here, "iterate" too, although write_bodies leaves the Iterate
// dependences out.
std::string string_of_dependence_class(Types::dependence_class c) {
  switch (c) {
    case Types::dependence_class::Strong_Precedence_Data: return "strong_precedence_data";
    case Types::dependence_class::Precedence: return "precedence";
    case Types::dependence_class::Iterate: return "iterate";
    case Types::dependence_class::Weak_Precedence_Data: return "weak_precedence_data";
    case Types::dependence_class::Data: return "data";
  }
  return "";
}


// ===========================================================================
// Printers

std::string string_of_code_phases(const std::vector<code_generation_phase>& phases) {
  // The line is complete even without phases: an empty list gives "code_phases:  ;", and Init with
  // Loop gives "code_phases:  initseq loopseq;".
  std::string out = "code_phases:  ";
  for (std::size_t i = 0; i < phases.size(); ++i) {
    if (i > 0) out += ' ';
    out += code_phase_token(phases[i]);
  }
  return out + ";\n";
}

std::string string_of_def_description(const std::string& text, const std::string& owner) {
  // An empty description leaves no line at all, unlike that of the application, which is written
  // as an empty quoted text.
  if (text.empty()) return "";
  return "description : " + quoted_description(text, owner) + "\n";
}

// The separating space is part of the result, so a reference without a description gets no extra
// gap.
std::string string_of_ref_description(const std::string& text, const std::string& owner) {
  if (text.empty()) return "";
  return " " + quoted_description(text, owner);
}

// Bounds 1 and n give "[1..n] ". The space at the end belongs to the range, so a header without
// one has nothing to remove.
std::string string_of_range(const Symbolic::expression& low, const Symbolic::expression& high) {
  return "[" + Symbolic::string_of_expression(low) + ".." + Symbolic::string_of_expression(high) + "] ";
}

// The parts arrive already printed and are joined as they are; an empty one leaves just the spaces
// around it.
std::string string_of_def_header(const std::string& word, const std::string& name, const std::string& range,
                                 const std::string& params, const std::string& dimension) {
  return "def " + word + " " + name + " " + range + params + " " + dimension + ":\n";
}

std::string string_of_port_line(const std::string& symbol, const std::string& type_name,
                                const Symbolic::expression& size, const std::string& name, std::int64_t number,
                                const std::string& position, std::int64_t period) {
  std::string out = line_indent;
  out += symbol;
  out += ' ';
  out += type_name;
  out += Basic::string_of_dimension(size);
  out += ' ';
  out += name;
  out += ' ';
  out += std::to_string(number);
  out += ' ';
  out += position;
  out += ';';
  // Zero stands for no period, and the line then ends at the semicolon; a period of 4 gives "; 4"
  // at the end.
  if (period != 0) {
    out += ' ';
    out += std::to_string(period);
  }
  out += '\n';
  return out;
}

// The order of the parts is fixed: definition with arguments, repetition, name, position,
// description, period, then the abstract mark.
std::string string_of_reference_line(const reference_line& r, const std::string& owner) {
  std::string out = line_indent;
  out += r.definition;
  out += Basic::string_of_argsvalues(r.args);
  out += ' ';
  if (!r.repetition.empty()) {
    out += '[';
    out += r.repetition;
    out += "] ";
  }
  out += r.name;
  out += ' ';
  out += r.position;
  out += string_of_ref_description(r.description, "reference " + r.name + " of " + owner);
  out += ' ';
  // Unlike the period of a port, this one stands before the semicolon and is written even when it
  // is zero.
  out += std::to_string(r.period);
  // Written only when set: a reference that is not abstract ends with its period.
  if (r.abstract) out += " true";
  out += ";\n";
  return out;
}

// The caller has already chosen between reference names and ports for the two ends, so any class
// of dependence can be printed here.
std::string string_of_dependence_line(const std::string& word, const std::string& source,
                                      const std::string& destination) {
  return line_indent + word + " " + source + " -> " + destination + ";\n";
}

std::string string_of_body(const std::string& condition, const std::string& references,
                           const std::string& dependences) {
  // The condition brings its own semicolon and line end, and each reference or dependence line its
  // own line end. Empty lists therefore leave the two headings directly under each other.
  return "conditions: " + condition + "references:\n" + references + "dependences:\n" + dependences;
}

// The arguments are printed as they are given; their number is not compared with the parameters of
// the definition.
std::string string_of_main_algo(const std::string& library, const std::string& name,
                                const std::vector<Symbolic::expression>& args) {
  return "main algorithm " + qualified(library, name) + " " + Basic::string_of_argsvalues(args) + ";\n";
}

// ===========================================================================
// Sections

std::string included_libs_string() {
  std::string out;
  for (const auto& l : Application::get_app_libraries()) {
    const std::string name = Application::get_library_name(l);
    // Checked because the name goes between quotes below, where a double quote would cut it short.
    check_quotable(name, "the name of the library " + name);
    out += "include \"" + name + ".cvn\";\n";
  }
  return out;
}

std::string string_of_algorithm_definitions() {
  // The local references are given along with the definitions, so the order can take account of
  // which definition calls which. The result holds name pairs, and each definition is fetched
  // again by its pair.
  const auto order = Algorithm::sort_definitions(Algorithm::get_local_definitions(), Algorithm::get_local_references());
  std::string out;
  for (const auto& [library, name] : order)
    write_algorithm_definition(out, Algorithm::get_def_content(Application::get_algo_definition(library, name)));
  return out;
}

std::string archi_string() {
  // Definitions and architectures with a library name are passed over in all three loops, since an
  // include line stands for them.
  const auto& app = Application::current();
  std::string out;
  // The definitions are held newest first and reading puts each one first:
  // written oldest first, they come back in the same order.
  for (auto it = app.operator_definitions.rbegin(); it != app.operator_definitions.rend(); ++it)
    if ((*it)->library.empty()) write_operator_definition(out, **it);
  for (auto it = app.medium_definitions.rbegin(); it != app.medium_definitions.rend(); ++it)
    if ((*it)->library.empty()) write_medium_definition(out, **it);
  // Architectures are written in the order they are held, not reversed as the two definition lists
  // are.
  for (const auto& a : app.architectures)
    if (a->library.empty()) write_architecture(out, *a);
  return out;
}

std::string main_algo_string() {
  const auto m = Application::algo_main_get_strings();
  // All three parts must be empty for the line to be left out; arguments alone are enough to have
  // it written.
  if (m.library.empty() && m.name.empty() && m.arguments.empty()) return "";
  return string_of_main_algo(m.library, m.name, m.arguments);
}

std::string main_archi_string() {
  const auto [library, name] = Application::get_main_archi();
  // No main architecture is set when both names are empty, and then there is no line.
  if (library.empty() && name.empty()) return "";
  return "main architecture " + qualified(library, name) + ";\n";
}

std::string string_of_extradurations() {
  // Library definitions are visited here too, unlike in archi_string: the time a local algorithm
  // takes on a library operator is known to this application alone. write_durations drops their
  // other entries.
  const auto& app = Application::current();
  std::string out;
  for (auto it = app.operator_definitions.rbegin(); it != app.operator_definitions.rend(); ++it) {
    const auto c = Architecture::operator_definition_content(**it);
    write_durations(out, "extra_durations_operator", c.library, c.name, c.durations);
  }
  for (auto it = app.medium_definitions.rbegin(); it != app.medium_definitions.rend(); ++it) {
    const auto c = Architecture::medium_definition_content(**it);
    write_durations(out, "extra_durations_media", c.library, c.name, c.durations);
  }
  return out;
}

std::string xsc_string() {
  std::string out;
  // The user groups in the application's order (as og_get_user_names lists
  // them), each with its members, without a lookup by name per group.
  for (const auto& g : Application::current().operation_groups) {
    // Temporary groups are not saved.
    if (g->tmp) continue;
    out += "\noperation_group " + g->name + " :\n";
    // A member with path (a, b) attached as All gives "[\a\b,attach_all]". A group without members
    // still gets its header and its closing semicolon.
    for (const auto& [path, type] : g->references) out += "[" + string_of_backslash_path(path) + "," + attach_word(type) + "]\n";
    out += ";\n";
  }
  return out;
}

std::string constraints_string() {
  std::string out;
  // Constraints are held newest first, and reading puts each one first:
  // written oldest first, they come back in the same order.
  const auto& plain = Application::get_constraints();
  for (auto it = plain.rbegin(); it != plain.rend(); ++it)
    out += "constraint : " + string_of_backslash_path(it->first) + " on " + string_of_operators(it->second) + " ;\n";
  // The subject of these constraints is one text, written as it is held, where the plain ones
  // above have a path to print.
  const auto absolute = Application::get_user_absolute_constraints();
  for (auto it = absolute.rbegin(); it != absolute.rend(); ++it)
    out += "absolute constraint : " + it->first + " on " + string_of_operators(it->second) + " ;\n";
  const auto& relative = Application::get_relative_constraints();
  for (auto it = relative.rbegin(); it != relative.rend(); ++it) {
    out += "relative constraint : ";
    out += it->first == Application::relative_kind::Union ? "union" : "disjunction";
    out += ' ';
    // The members are joined by single spaces, and the semicolon follows the last one directly.
    for (std::size_t i = 0; i < it->second.size(); ++i) {
      if (i > 0) out += ' ';
      out += it->second[i];
    }
    out += ";\n";
  }
  return out;
}

std::string application_string() { return application_text(string_of_algorithm_definitions(), main_algo_string()); }

// The algorithm section and the main algorithm line come from the caller, while the other sections
// are read from the current application. A caller can thus set other algorithm texts within the
// same frame.
std::string application_text(const std::string& algorithms, const std::string& main_algo) {
  std::string out = "corvane_version : \"";
  out += Version::version;
  out += "\"\napplication description : ";
  out += quoted_description(Application::get_appli_description(), "the application");
  out += "\n\n# Libraries\n";
  out += included_libs_string();
  out += "\n# Algorithms\n";
  out += algorithms;
  out += "\n# Architectures\n";
  out += archi_string();
  out += "\n# Main Algorithm / Main Architecture\n";
  out += main_algo;
  out += main_archi_string();
  out += "\n# Extra durations\n";
  out += string_of_extradurations();
  out += "\n# Operation groups, previously called Software components\n";
  out += xsc_string();
  out += "\n# Constraints\n";
  out += constraints_string();
  return out;
}

// The plain save adds no result, so the graph and the schedules may be null.
void application_save(const std::string& file_name) { application_save(file_name, false, nullptr, nullptr); }

void application_save(const std::string& file_name, bool save_result, const Adequation_spec::adequation_graph* graph,
                      const Schedule::scheduler* schedules, Basic::link_policy links) {
  std::string text = application_string();
  // The result is added after the constraints, and only when it is asked for and both pointers are
  // set. If one is null, the application is saved without it and no error is raised.
  if (save_result && graph != nullptr && schedules != nullptr) text += string_of_result(*graph, *schedules);
  Basic::file_write(file_name, text, links);
}

}  // namespace Write
