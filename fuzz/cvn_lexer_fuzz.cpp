// The tokens of an application file, with the expressions embedded after
// "[", "<" and ";" handed to the expression grammar as the file grammar
// does.
//
// Checks, beyond the sanitizers: failures are only the lexical failures and
// parse errors; every token but EOF moves the read position; the line
// counter matches the newlines consumed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/failure.hpp"
#include "files/cvn_lexer.hpp"
#include "files/parsing.hpp"

namespace {

void check_line(const Parsing::lexbuf& buf) {
  const auto text = buf.text().substr(0, buf.pos());
  if (buf.line() != 1 + std::count(text.begin(), text.end(), '\n')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Parsing::lexbuf buf(std::string(reinterpret_cast<const char*>(data), size));
  Cvn_lexer::stream tokens(buf);
  try {
    for (;;) {
      const std::size_t before = buf.pos();
      const Cvn_lexer::token t = tokens.next();
      check_line(buf);
      if (t.kind == Cvn_lexer::token_kind::EOF_TOKEN) {
        if (!buf.at_end()) std::abort();
        return 0;
      }
      if (buf.pos() == before) std::abort();
      if (t.kind == Cvn_lexer::token_kind::LDIM || t.kind == Cvn_lexer::token_kind::LARG ||
          t.kind == Cvn_lexer::token_kind::SCOL) {
        try {
          tokens.embedded_expression();
        } catch (const Parsing::Parse_error&) {
          // The grammar would stop here; lexing on from where the
          // expression grammar stopped exercises more.
        }
        check_line(buf);
      }
    }
  } catch (const Failure& f) {
    if (f.msg() != "lexing: empty token" && f.msg() != "lexing: unterminated string") std::abort();
    check_line(buf);
  }
  return 0;
}
