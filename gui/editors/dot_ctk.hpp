// The names of the two external programs that the graph exports run:
// Graphviz's dot and Ghostscript (which the graph canvas's JPEG export
// runs, Graph_ctk::jpeg). The command line of the interactive program
// replaces them (-dot, -gs); the exports read them when they run. The
// programs run from an argument vector (Basic::exec), never through a
// shell line, so a name is a program to look up in PATH or a path, never
// a command text.
#pragma once

#include <string>

namespace Dot_ctk {

// The Graphviz command, "dot" until replaced.
std::string& dot_command();
// The Ghostscript command: "gs" on Unix systems, "gswin32" on the others,
// until replaced.
std::string& gs_command();

}  // namespace Dot_ctk
