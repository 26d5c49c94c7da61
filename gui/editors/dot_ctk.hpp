// The names of the two external programs that the graph exports run:
// Graphviz's dot and Ghostscript (which the graph canvas's JPEG export
// runs, Graph_ctk::jpeg). The command line of the interactive program
// replaces them (-dot, -gs); the exports read them when they run. The
// programs run from an argument vector (Basic::exec), never through a
// shell line, so a name is a program to look up in PATH or a path, never
// a command text.
//
// The adequation graph as a Graphviz digraph of record nodes, and its
// pictures in PostScript and JPEG made by dot. Every operation is a node
// whose label holds its connected input ports, its name, conditions and
// placement, and its connected output ports; every successor dependence is
// an edge from an output field to an input field, labelled with its kind
// (or, in red, its condition edge number) and its condition. Names are
// written as they are, without escapes.
//
// No menu reaches the exports; the three file commands (`dot`, `ps`,
// `jpeg`) have the form of the main window's graph display functions. The
// pictures are made from a private temporary file (never a fixed name in
// the working directory), removed once dot has run, whatever its outcome.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "application/types.hpp"
#include "common/failure.hpp"
#include "graphs/adequation_graph.hpp"

namespace Dot_ctk {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// The Graphviz command, "dot" until replaced.
std::string& dot_command();
// The Ghostscript command: "gs" on Unix systems, "gswin32" on the others,
// until replaced.
std::string& gs_command();

// ---------------------------------------------------------------------------
// The text

// The whole text: the five header lines, the node statement of every
// operation in increasing id order, the edge statements of every
// operation's successor dependences in the same order, and "}" without a
// line feed. Failure "Dot_ctk.error : error" for a condition with a data
// but no value or a value but no data.
std::string string_of_graph(const adequation_graph& g);
// Writes that text as the whole content of the file.
void dot_of_graph(const adequation_graph& g, const std::string& file);

// The node statement of the operation, with its line feed.
std::string create_struct(const adequation_graph& g, adeq_id id);
// The edge statements of the operation's successor dependences, in the
// order of its list, each with its line feed.
std::string create_dep(const adequation_graph& g, adeq_id id);
// "" for an unplaced operation, else " (" + the operator's (or medium's)
// reference name + "," + the rank + ")".
std::string string_of_opr(const adequation_graph& g, adeq_id id);
// Per condition "<full path>.<port>=<value>," ("T," for the condition that
// always holds), joined, without the last comma; "" for none.
std::string string_of_cnds(const adequation_graph& g, const Adequation_spec::adeq_conditions& conditions);
// Every "." replaced by "_".
std::string pt2us(std::string_view text);
// The ports of the direction, in list order, that end one of the
// dependences (the destination of an arriving one, the source of a leaving
// one), compared as whole records.
std::vector<Types::int_port_ptr> ports(const std::vector<Types::int_port_ptr>& all, Types::direction dir,
                                       const Adequationtypes::dependence_list& pred,
                                       const Adequationtypes::dependence_list& succ);
// "{<Ina_b>a.b|<Inc>c}": the record fields of those ports ("In" or "Out"
// before the field name); "{}" for none.
std::string convports(const std::vector<Types::int_port_ptr>& all, Types::direction dir,
                      const Adequationtypes::dependence_list& pred, const Adequationtypes::dependence_list& succ);

// ---------------------------------------------------------------------------
// Pictures

// Runs dot on the graph's text, written to a private temporary file, to
// make the PostScript (format "ps") or JPEG ("jpg") file; the temporary
// file is removed afterwards. A failure of dot is Basic::exec's Failure;
// the text's own failures and a temporary file that cannot be written go
// through before dot runs.
void picture_of_graph(const adequation_graph& g, const std::string& format, const std::string& target);
// `picture_of_graph` to PostScript.
void ps_of_graph(const adequation_graph& g, const std::string& file);

// ---------------------------------------------------------------------------
// File commands

// The target of a chosen file name: its directory joined with its base
// name without extension, followed by the extension (x.eps gives x.ps).
std::string target_name(const std::string& chosen, std::string_view extension);

// Each asks for a file with Tk's save dialog, starting in the directory,
// and does nothing when the dialog is cancelled. `dot` writes the text to
// the target (.dot); `ps` and `jpeg` run dot to make the target (.ps,
// .jpg), a failure of dot being shown in a box titled "Error: cannot output
// graph". The information text is not used.
void dot(const std::string& directory, const std::string& info, const adequation_graph& g);
void ps(const std::string& directory, const std::string& info, const adequation_graph& g);
void jpeg(const std::string& directory, const std::string& info, const adequation_graph& g);

}  // namespace Dot_ctk
