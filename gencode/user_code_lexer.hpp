// The expansion of the user's code of one definition into m4 text.
//
// The user writes a definition's code in the language of the target, with a
// few macros that name the definition's ports and parameters and control
// m4 quoting:
//  - @IN(name), @OUT(name), @INOUT(name), @PARAM(name): the m4 argument
//    ("$1", "$2", ...) under which the definition's macro receives that
//    input, output, input-output port or parameter; @NAME(name) looks the
//    name up among the inputs, then the outputs, the input-output ports and
//    the parameters. Blanks may surround the name inside the parentheses.
//  - @TEXT(...): the text inside loses one level of m4 quotes, so m4
//    expands it; @QUOTE(...): the text gains one level. Blocks nest through
//    @TEXT( and @QUOTE( only; the first unescaped ")" closes the innermost
//    block, so a literal ")" inside a block is written "\)".
//  - "\@" is a literal "@", "\\" a literal backslash.
// The whole code is wrapped in two levels of m4 quotes; a backquote or an
// apostrophe typed by the user would unbalance them and becomes a blank,
// with a warning. Unknown names and unfinished blocks become errors. The
// expander never fails: it returns the text expanded as far as it goes and
// the messages, in the order found, each with the line of the code text.
//
// One expander serves the whole program: `map_ports` sets up the names of
// one definition, then each code text of that definition is scanned with
// `token` until it returns the end.
#pragma once

#include <string>
#include <vector>

#include "files/parsing.hpp"

namespace User_code_lexer {

// The arguments of a definition's m4 macro, in order: each parameter, then
// each input port but the first, each output port but the first, then each
// input-output port. The first input and the first output of a definition
// are its precedence ports, which carry no data and are not passed.
// Input-output ports have no precedence port and are all passed. Each
// argument is named by a key: a mark ("#" parameter, "?" input, "!"
// output, "&" input-output) followed by the name; the n-th key of the list
// is the macro's argument $n.
//
// The processor macro files write the calls of a definition's macro with
// their arguments in this same order; both sides take it from here.
std::vector<std::string> macro_arguments(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs,
                                         const std::vector<std::string>& inouts,
                                         const std::vector<std::string>& params);

// Sets up the expander for one definition: the names of `macro_arguments`
// bound to "$1", "$2", ... (a name given twice in one kind keeps the later
// number), the buffers emptied. The definition's name is not used.
void map_ports(const std::string& def_name, const std::vector<std::string>& inputs,
               const std::vector<std::string>& outputs, const std::vector<std::string>& inouts,
               const std::vector<std::string>& params);

// One step of the expansion of the code text in the buffer. At the end of
// the text, `eof` is set and the step returns the m4 text (two backquotes,
// the expanded text, two apostrophes) and the messages, and empties both.
struct step {
  bool eof = false;
  std::string m4_text;
  std::string messages;
};
step token(Parsing::lexbuf& buf);

// The inside of a @TEXT or @QUOTE block whose opener was consumed and whose
// closing character is on the closing stack, at nesting depth `depth`:
// returns the block's text, closing characters included.
std::string in_text_macro(int depth, Parsing::lexbuf& buf);

// Appends to `buffer` the argument reference of the port macro with the
// direction word ("IN", "OUT", "INOUT", "PARAM", "NAME") and the name; an
// unknown name appends the macro as "@WORD(name)" and an error message.
void expand_port(const std::string& direction, const std::string& name, Parsing::lexbuf& buf, std::string& buffer);

}  // namespace User_code_lexer

namespace User_code_parser {

// Scans a whole code text with `User_code_lexer::token`: (m4 text,
// messages).
std::pair<std::string, std::string> main(Parsing::lexbuf& buf);

}  // namespace User_code_parser
