// The flat operation graph as a Graphviz text (the dot language), and its
// picture in PostScript through the Graphviz dot program. A debugging aid.
//
// Every operation is a record node: its input ports on the left, its name
// and condition set in the middle, its output ports on the right; every edge
// joins an output field to an input field, in red for a condition edge.
// Input-output ports are not drawn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "application/basic.hpp"
#include "common/nport.hpp"
#include "graphs/transform.hpp"

namespace Dot {

using Transform::flat_edge;
using Transform::flat_graph;

// The path of the Graphviz dot program; "/usr/bin/dot" until changed.
std::string& dot_command();

// The file beside f named after f's base name with its extension replaced
// by `extension` (".dot"): "/tmp/x/graph.bin" gives "/tmp/x/graph.dot",
// "graph" gives "./graph.dot".
std::string file_name_of(const std::string& f, std::string_view extension);

// Writes the graph's text to `file_name_of(f, ".dot")`; nothing when f is
// empty.
void dot(const flat_graph& g, const std::string& f);
// Writes the graph's picture to `file_name_of(f, ".ps")`; nothing when f is
// empty.
void ps(const flat_graph& g, const std::string& f);
// Writes the graph's text as the whole content of the file.
void dot_of_graph(const flat_graph& g, const std::string& file);
// Writes the graph's text to a private temporary file, has the dot program
// turn it into the PostScript file p, and removes the temporary file. A
// failure of the program is a Failure naming the command and its status.
void ps_of_graph(const flat_graph& g, const std::string& p);

// A private file of the system's temporary directory, created exclusively
// as "corvane-dot-" + six characters + the suffix, holding the text;
// removed when the object goes, or by an interruption of the program
// (`Basic::temporary_file`). Sys_error when it cannot be made or written,
// nothing left behind.
class temporary_file : public Basic::temporary_file {
 public:
  explicit temporary_file(std::string_view text, const std::string& suffix = "");
};

// The header lines that open the Graphviz texts of both graphs, up to and
// with "rotate=90;\n".
const char* header();

// The whole text: the header lines, the nodes in vertex order, the edges in
// edge order, "}". A temporary vertex fails (its condition set cannot be
// read).
std::string string_of_graph(const flat_graph& g);
// The node line of an operation, with its line feed.
std::string show_op(const Transform::operation& v);
// The edge line, with its line feed.
std::string show_dpd(const flat_edge& e);
// The text between double quotes; a double quote inside it is escaped, so
// that the text stays one string of the dot language.
std::string quote(std::string_view text);
// Every "." replaced by "_".
std::string pt2us(std::string_view text);
// "{<Ina>a|<Inb_c>b.c}": the record fields of the ports; "{}" for none.
std::string convports(const std::vector<Nport::nport>& ports);

}  // namespace Dot
