// The names of the external programs of the graph exports, which the
// command line of corvane can replace: Ghostscript, which the graph
// canvas's JPEG export runs (Graph_ctk::jpeg). The programs run from an
// argument vector (Basic::exec), never through a shell line, so a name
// is a program to look up in PATH or a path, never a command text.
#pragma once

#include <string>

namespace Dot_ctk {

// The Ghostscript command name: "gs" until the command line sets another
// (option -gs). Corvane runs on Unix-like systems only, where the
// default is "gs".
std::string& gs_command();

}  // namespace Dot_ctk
