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
// The editor setting is the external editor of user code; the grammar does
// not touch it, the user-code file reads and writes it.
#pragma once

#include <string>

namespace Cvn_parser_data {

// The library of the file being read; "" while the application file itself
// is read.
std::string& current_library();

// The external editor of user code: a name, and the command that runs it.
struct editor_setting {
  std::string name = "emacs";
  std::string command;
  bool operator==(const editor_setting&) const = default;
};
editor_setting& editor();

}  // namespace Cvn_parser_data
