// The parse state of the application-file grammar, shared by the grammar,
// the reader and the user-code file.
//
// The reader sets the current library before each run of the grammar over a
// file: the empty text for the application file itself, the library's name
// for an included library. The grammar qualifies every single name that
// refers to a definition (a called algorithm, an operator or medium type, a
// duration key) with it, and creates the definitions of the file in it.
//
// The line the grammar has reached is the line of its read buffer
// (`Parsing::lexbuf::line`), which the lexers keep up to date.
//
// The result is where the grammar rebuilds a saved adequation result: the
// reader points it at the result it returns for the application file, and
// at one of its own, thrown away, for a library. None outside a read: a
// result is then refused.
//
// The editor setting is the external editor of user code; the grammar does
// not touch it, the user-code file reads and writes it (never runs it).
#pragma once

#include <string>
#include <vector>

#include "graphs/adequation_graph.hpp"

namespace Cvn_parser_data {

// The library of the file being read; "" while the application file itself
// is read.
std::string& current_library();

// A saved adequation result as the grammar reads it: the operations, in
// the order of their items, with their dependences and conditions, and the
// source operation of every dependence line in the order of the lines.
struct saved_result {
  Adequation_spec::adequation_graph graph = Adequation_spec::create_graph();
  std::vector<Adequation_spec::adeq_id> dependence_sources;
};
// The result the items of a saved result go to; null when none is
// expected.
saved_result*& result();

// The external editor of user code: a name, and the command that runs it.
// A command read from a user-code file came with an application, perhaps
// from someone else: it is kept as data, and the editors ask the user before
// running it (with an argument vector, never through a shell).
struct editor_setting {
  std::string name = "emacs";
  std::string command;
  bool from_file = false;  // set by the editor clause of a user-code file
  bool operator==(const editor_setting&) const = default;
};
editor_setting& editor();

}  // namespace Cvn_parser_data
