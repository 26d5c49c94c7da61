// The user-code file (".cvc") against its writer, and the expander on the
// code texts it holds. Every text the grammar accepts is written, read
// back into the same user code (definitions without code are not written)
// and the same editor setting, and written again into the same text; its code texts are then expanded, and the
// user-code macro file written, for a definition with ports of every kind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "files/cvn_parser_data.hpp"
#include "files/parsing.hpp"
#include "gencode/applicatifkernel.hpp"
#include "gencode/cvc_lexer.hpp"
#include "gencode/cvc_parser.hpp"

namespace {

std::optional<Cvc_parser::user_codes> parse(const std::string& text) {
  Parsing::lexbuf buf(text);
  try {
    return Cvc_parser::main(Cvc_lexer::token, buf);
  } catch (const Cvc_lexer::Cvc_error&) {
  } catch (const Parsing::Parse_error&) {
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Cvn_parser_data::editor() = {};
  const auto codes = parse(text);
  if (!codes) return 0;
  const Cvn_parser_data::editor_setting editor = Cvn_parser_data::editor();

  const std::vector<std::pair<std::string, Applicatifkernel::user_code>> list(codes->begin(), codes->end());
  const std::string written = Applicatifkernel::cvc_text(list);
  Cvn_parser_data::editor() = {};
  const auto back = parse(written);
  if (!back) std::abort();  // the writer wrote what the reader refuses
  // The same user code, but for the definitions without any processor
  // type, which the writer leaves out.
  Cvc_parser::user_codes kept;
  for (const auto& entry : *codes)
    if (!entry.second.empty()) kept.push_back(entry);
  if (*back != kept) std::abort();
  if (Cvn_parser_data::editor().name != editor.name || Cvn_parser_data::editor().command != editor.command)
    std::abort();
  const std::vector<std::pair<std::string, Applicatifkernel::user_code>> back_list(back->begin(), back->end());
  if (Applicatifkernel::cvc_text(back_list) != written) std::abort();

  std::vector<Applicatifkernel::macro_definition> defs;
  for (const auto& [name, code] : *codes)
    defs.push_back({name, {"n"}, {"precedence_in", "a", "b"}, {"precedence_out", "s"}, {"io"}, code});
  const auto [m4, messages] = Applicatifkernel::cvcm4x_text("fz", defs);
  // Every code text is wrapped in its two levels of quotes.
  if (m4.empty()) std::abort();
  (void)messages;
  return 0;
}
