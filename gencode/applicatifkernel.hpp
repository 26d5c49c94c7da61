// The user code of an application: the user-code file beside the
// application file, and the two application macro files generated from it.
//
// The user-code file ("<application>.cvc", in the directory of the
// application file) holds, for each definition with user code, the code
// text of each processor type and code phase, and the external-editor
// setting. Its code is m4 input: the generated user-code macro file carries
// it into the macro-executives that m4 expands, where m4 can run commands
// (syscmd, esyscmd). A user-code file that came with someone else's
// application must be read before its code is generated. The editor command
// it holds is kept as data and never run here.
//
// The application macro files, both for m4, beside the application file:
//  - "<application>.m4x", the application's own macro file: written once,
//    with a small skeleton, only when no file of that name exists (created
//    exclusively, never overwritten), so that the user may edit it; it
//    includes the second one;
//  - "<application>_cvc.m4x": rewritten at every generation, one m4 macro
//    per definition, expanding to the code of the processor type
//    (processorType_) and code phase (MGC) being generated.
//
// Two variants write the same texts from different sources: the batch one
// (top level of the unit) from the algorithm definitions of the current
// application, whose `processors` field holds their code; the interactive
// one (`Interactive`) from the user-code table of the definition model
// (`CodeManager`) and the definitions of the definition model. The
// interactive variant writes the table's entries ordered by definition id,
// so that the files do not depend on the order of edits.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/types.hpp"
#include "common/failure.hpp"
#include "common/napp.hpp"
#include "files/read.hpp"
#include "gencode/cvc_parser.hpp"

namespace Applicatifkernel {

// A user-code file that does not read: its path, the line, the message
// ("Parse error", or the message of an unbalanced string). It is the
// failure of a file that does not read (`Read::Error`) under its own name.
class Error : public Read::Error {
 public:
  using Read::Error::Error;
  std::string name() const override { return "Applicatifkernel.Error"; }
};

using user_code = std::vector<Types::processor_type>;
using user_codes = Cvc_parser::user_codes;

// ---------------------------------------------------------------------------
// Names

// The application name of an application file: its last component without
// the extension (from the last dot). A last component without a dot is
// refused: Invalid_argument.
std::string application_name(const std::string& file);
// The directory of a file: "." when the path has none.
std::string directory_name(const std::string& file);
// The file `name` in the directory of `file`.
std::string beside(const std::string& file, const std::string& name);
// The user-code file of an application file: its application name followed
// by ".cvc", in its directory. Invalid_argument as `application_name`.
std::string cvc_file_name(const std::string& app_file);

// ---------------------------------------------------------------------------
// The user-code file

// The user code of the file beside the application file, in file order;
// nothing when there is no such file. Its editor clause sets the editor
// setting (`Cvn_parser_data::editor`) as a side effect, also when the file
// fails further on. A file that exists but cannot be opened or read, or
// that is not a regular file (a directory, a FIFO, a device), raises
// Sys_error; one that does not parse raises Error at the line reached.
std::optional<user_codes> open_cvc_file(const std::string& app_file);

// The text with a backslash put before every double quote and backslash.
std::string quote(const std::string& text);

// Writes header, then what `body` appends, then footer as the whole content
// of the file (atomically, `Basic::file_write`); any failure goes through
// and leaves the previous file as it was.
void generate_file(const std::string& path, const std::string& header,
                   const std::function<void(std::string&)>& body, const std::string& footer);

// The text of a user-code file holding the definitions' code, in the order
// given; definitions with no processor type are left out. The editor
// setting is written from `Cvn_parser_data::editor`.
std::string cvc_text(const std::vector<std::pair<std::string, user_code>>& codes);

// ---------------------------------------------------------------------------
// The expander and the application macro files

// The m4 text of one code text of a definition (two backquotes, the
// expanded text, two apostrophes) and its messages, introduced by "In
// function <definition>, in phase <phase> of processor <type>:" ("" when
// there are none). The expander must have been set up for the definition
// (`User_code_lexer::map_ports`).
std::pair<std::string, std::string> read_user_code(const std::string& code, const std::string& def_name,
                                                   const std::string& processor_type, const std::string& phase);

// A definition as the user-code macro file sees it.
struct macro_definition {
  std::string name;
  std::vector<std::string> params;
  std::vector<std::string> inputs;   // in the definition's order, precedence input first
  std::vector<std::string> outputs;  // in the definition's order, precedence output first
  std::vector<std::string> inouts;
  user_code code;
};

// The phases of a definition without code: an empty init and end, and a
// loop phase that says the macro is empty.
const std::vector<std::pair<Types::code_generation_phase, std::string>>& default_phases();

// The text of the application macro file.
std::string m4x_text(const std::string& app_name);
// The text of the user-code macro file for the definitions, in the order
// given, and the messages of their code (empty when it is all correct).
std::pair<std::string, std::string> cvcm4x_text(const std::string& app_name,
                                                const std::vector<macro_definition>& defs);

// Writes "<application>.m4x" in the directory of `file` when no file of
// that name exists; an existing file is neither read nor changed.
void generate_m4x_file(const std::string& file, const std::string& app_name);

// ---------------------------------------------------------------------------
// Batch variant: the algorithm definitions of the current application.

// Writes "<application>.cvc" in the directory of `file`: the application's
// own definitions but the main one, with their code.
void generate_cvc_file(const std::string& file, const std::string& app_name);
// Writes "<application>_cvc.m4x" in the directory of `file`: the atomic
// ones among them, also those without code; then raises Failure with the
// messages of their code, when there are any.
void generate_cvcm4x_file(const std::string& file, const std::string& app_name);
// With `with_m4x`, both application macro files, else the user-code file.
void generate_applicative_kernel(const std::string& file, bool with_m4x);
// Gives each of the application's own definitions (library "") named in
// the codes its code; the codes of names that are none of them are
// dropped.
void set_user_code(const user_codes& codes);

// ---------------------------------------------------------------------------
// Interactive variant: the user-code table and the definition model.

namespace Interactive {

// Writes "<application>.cvc": every entry of the table with code.
void generate_cvc_file(const std::string& file, const std::string& app_name, const Napp::napp& app);
// Writes "<application>_cvc.m4x": every entry of the table, also one with
// an empty code; then raises Failure with the messages, when there are any.
void generate_cvcm4x_file(const std::string& file, const std::string& app_name, const Napp::napp& app);
void generate_applicative_kernel(const std::string& file, bool with_m4x, const Napp::napp& app);
// Stores the code of each of the application's own definitions (library
// "") named in the codes in the user-code table; the codes of names that
// are none of them are dropped.
void set_user_code(const user_codes& codes, const Napp::napp& app);

}  // namespace Interactive

}  // namespace Applicatifkernel
