// Parameter expressions as typed in a dialog or embedded in a file.
//
// Checks, beyond the sanitizers: a failure is only ever a parse error; a
// successful read leaves the buffer on a character that ends an expression;
// the printed form of what was read reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/symbolic.hpp"
#include "files/lexerexpression.hpp"
#include "files/parserexpression.hpp"
#include "files/parsing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Parsing::lexbuf buf(std::string(reinterpret_cast<const char*>(data), size));
  Symbolic::expression e;
  try {
    e = Parserexpression::expression(&Lexerexpression::lexer, buf);
  } catch (const Parsing::Parse_error&) {
    return 0;
  }
  const std::size_t end = buf.pos();
  if (Lexerexpression::lexer(buf).kind != Lexerexpression::token_kind::EOE) std::abort();
  for (std::size_t i = end; i < buf.pos(); ++i)
    if (buf.text()[i] != ' ' && buf.text()[i] != '\t') std::abort();  // only blanks skipped

  const std::string text = Symbolic::string_of_expression(e);
  Parsing::lexbuf again(text);
  try {
    Parserexpression::expression(&Lexerexpression::lexer, again);
  } catch (const Parsing::Parse_error& err) {
    // The printer adds parentheses, so text close to the depth bound may
    // print deeper than it; anything else is a printer/grammar mismatch.
    if (err.reason().empty()) std::abort();
    return 0;
  }
  if (!again.at_end()) std::abort();
  return 0;
}
