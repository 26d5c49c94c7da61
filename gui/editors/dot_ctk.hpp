// The names of the two external programs that the graph exports run:
// Graphviz's dot and Ghostscript. The command line of the interactive
// program replaces them (-dot, -gs); the exports read them when they run.
#pragma once

#include <string>

namespace Dot_ctk {

// The Graphviz command, "dot" until replaced.
std::string& dot_command();
// The Ghostscript command: "gs" on Unix systems, "gswin32" on the others,
// until replaced.
std::string& gs_command();

}  // namespace Dot_ctk
