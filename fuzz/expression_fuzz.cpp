// Parameter expressions as typed in a dialog or embedded in a file.
//
// Checks, beyond the sanitizers: a failure is only ever a parse error; a
// successful read leaves the buffer on a character that ends an expression;
// the printed form of what was read reads again, whole, into the same tree
// (also near the bounds of nesting and size), and prints the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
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
  Symbolic::expression back;
  try {
    back = Parserexpression::expression(&Lexerexpression::lexer, again);
  } catch (const Parsing::Parse_error& err) {
    std::fprintf(stderr, "the printed form does not read back (%s):\n%s\n", err.message().c_str(), text.c_str());
    std::abort();
  }
  if (!again.at_end()) std::abort();
  if (back != e || Symbolic::string_of_expression(back) != text) {
    std::fprintf(stderr, "the printed form reads back into another tree:\n%s\n", text.c_str());
    std::abort();
  }
  return 0;
}
