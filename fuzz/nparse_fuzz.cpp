// The parsers of text typed into the definition editor's dialogs, and the
// hand-written grammar of one definition.
//
// The first byte chooses the parser (one of the thirteen string parsers, or
// the definition grammar); the rest is the text.
//
// Checks, beyond the sanitizers: a string parser ends with a value or with
// one error report of one message, in a "parse error" or "lexing error"
// context, and leaves no error registered; the definition grammar may also
// end with its syntax failure or its two failures for old dependence
// lines. What the parsers return prints in a form they read back the same:
// identifier lists, expression lists and expressions; a description with no
// double quote and no final backslash comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "common/failure.hpp"
#include "common/symbolic.hpp"
#include "files/error.hpp"
#include "files/nparse_cvn.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_report(const Error::Corvane_error& e) {
  check(e.reports().size() == 1);
  const Error::error_report& r = e.reports().front();
  check(r.messages.size() == 1);
  check(std::holds_alternative<Error::Parse>(r.ctx.desc) || std::holds_alternative<Error::Lexing>(r.ctx.desc));
  check(r.messages.front().first.has_value());
  check(!Error::errors_ocurred());
}

std::string joined(const std::vector<std::string>& l) {
  std::string s;
  for (const std::string& x : l) s += (s.empty() ? "" : ";") + x;
  return s;
}

// The printed form of expressions reads back into as many expressions, and
// printing settles after one round: a number prints with 12 digits, which
// may read back as a whole number that then prints in full.
void check_expression_list(const std::vector<Symbolic::expression>& l) {
  const auto& read = Nparse_cvn::parsers().expression_list;
  try {
    const std::vector<Symbolic::expression> once = read(Symbolic::string_of_expression_list(l));
    check(once.size() == l.size());
    const std::string text = Symbolic::string_of_expression_list(once);
    check(Symbolic::string_of_expression_list(read(text)) == text);
  } catch (const Error::Corvane_error& e) {
    // The printer adds parentheses, so nesting close to the bound may print
    // deeper than it was read.
    check(e.reports().front().messages.front().second == "expression nested too deeply");
  }
}

void run(std::uint8_t which, const std::string& text) {
  const Nparse_cvn::interactive_parsers& p = Nparse_cvn::parsers();
  switch (which % 14) {
    case 0: check(p.identifier(text).size() > 0); break;
    case 1: {
      const std::vector<std::string> l = p.identifier_list(text);
      check(p.identifier_list(joined(l)) == l);
      break;
    }
    case 2: check_expression_list(p.expression_list(text)); break;
    case 3: {
      const std::string d = p.description(text);
      if (text.find('"') == std::string::npos && (text.empty() || text.back() != '\\')) check(d == text);
      break;
    }
    case 4: check_expression_list({p.repetition(text)}); break;
    case 5: p.integer(text); break;
    case 6: check_expression_list({p.port_size(text)}); break;
    case 7: check(!p.definition_specs(text).empty()); break;
    case 8: check(!p.reference_specs(text).empty()); break;
    case 9: check(!p.port_specs(text).empty()); break;
    case 10: check(!p.condition_specs(text).empty()); break;
    case 11: p.dependence_spec(text); break;
    case 12: p.duration_specs(text); break;
    default:
      try {
        Nparse_cvn::parse_string(Nparse_cvn::eoize(Nparse_cvn::parse_def_body), text);
      } catch (const Nparse_cvn::Syntax_failure&) {
      } catch (const Failure& f) {
        check(f.msg() == "no longer supported" || f.msg() == "not implemented");
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    run(data[0], text);
  } catch (const Error::Corvane_error& e) {
    check_report(e);
  }
  return 0;
}
