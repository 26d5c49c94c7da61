// The grammar of user-code files (".cvc").
//
//   main           = version_opt editor_opt macro_list EOF
//   version_opt    = nothing | "corvane_version" ":" STRING       (ignored)
//   editor_opt     = nothing | "editor" STRING ":" STRING ";"
//   macro_list     = { "macro" name processor_list }
//   processor_list = { "processor" name phase_triple }
//   name           = WORD | a keyword other than "param"
//   phase_triple   = "phase" "init" ":" STRING
//                    "phase" "loop" ":" STRING
//                    "phase" "end" ":" STRING
//
// A definition or processor type may be named like a keyword ("init",
// "loop", "macro", ...): the writer writes such names, and the name's place
// tells it from the keyword. "param" is refused everywhere, also as a name.
//
// The editor clause sets the editor setting of the parse state
// (`Cvn_parser_data::editor`) as soon as it is read, also when the file
// fails further on; an empty editor name stands for "emacs". The setting
// is data only: nothing here runs the command. The word "param" has no
// place in any rule, so a file holding it fails.
//
// The grammar is LL(1) and read with loops: a file of many macros takes no
// stack depth.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "application/types.hpp"
#include "files/parsing.hpp"
#include "gencode/cvc_lexer.hpp"

namespace Cvc_parser {

// The user code of the definitions of a file, in file order: (definition
// name, its processor types in file order).
using user_codes = std::vector<std::pair<std::string, std::vector<Types::processor_type>>>;

using lexer = std::function<Cvc_lexer::token_value(Parsing::lexbuf&)>;

// Reads a whole file. A sequence of tokens no rule accepts raises
// Parsing::Parse_error; the lexer's failures go through.
user_codes main(const lexer& lex, Parsing::lexbuf& buf);

}  // namespace Cvc_parser
