#include "gencode/cvc_parser.hpp"

#include "files/cvn_parser_data.hpp"

namespace Cvc_parser {

namespace {

using Cvc_lexer::token_kind;
using Types::code_generation_phase;

// A one-token look-ahead over the lexer.
class reader {
 public:
  reader(const lexer& lex, Parsing::lexbuf& buf) : lex_(lex), buf_(buf), next_(lex_(buf_)) {}

  token_kind peek() const { return next_.kind; }
  // The current token, which must be of the kind; the next one is read.
  std::string expect(token_kind kind) {
    if (next_.kind != kind) throw Parsing::Parse_error();
    std::string text = std::move(next_.text);
    next_ = lex_(buf_);
    return text;
  }

 private:
  const lexer& lex_;
  Parsing::lexbuf& buf_;
  Cvc_lexer::token_value next_;
};

// A name: a word, or a keyword other than "param" in the place of a name.
std::string name(reader& r) {
  switch (r.peek()) {
    case token_kind::WORD:
    case token_kind::EDITOR:
    case token_kind::CORVANE_VERSION:
    case token_kind::MACRO:
    case token_kind::PROCESSOR:
    case token_kind::PHASE:
    case token_kind::INIT:
    case token_kind::LOOP:
    case token_kind::END:
      return r.expect(r.peek());
    default:
      throw Parsing::Parse_error();
  }
}

std::pair<code_generation_phase, std::string> phase(reader& r, token_kind kind, code_generation_phase p) {
  r.expect(token_kind::PHASE);
  r.expect(kind);
  r.expect(token_kind::COL);
  return {p, r.expect(token_kind::STRING)};
}

}  // namespace

user_codes main(const lexer& lex, Parsing::lexbuf& buf) {
  reader r(lex, buf);
  if (r.peek() == token_kind::CORVANE_VERSION) {
    r.expect(token_kind::CORVANE_VERSION);
    r.expect(token_kind::COL);
    r.expect(token_kind::STRING);
  }
  if (r.peek() == token_kind::EDITOR) {
    r.expect(token_kind::EDITOR);
    std::string name = r.expect(token_kind::STRING);
    r.expect(token_kind::COL);
    std::string command = r.expect(token_kind::STRING);
    // The setting changes before the token after the clause is read, so a
    // failure further on leaves it changed.
    if (r.peek() != token_kind::SEMI) throw Parsing::Parse_error();
    auto& editor = Cvn_parser_data::editor();
    editor.name = name.empty() ? "emacs" : std::move(name);
    editor.command = std::move(command);
    editor.from_file = true;
    r.expect(token_kind::SEMI);
  }
  user_codes codes;
  while (r.peek() == token_kind::MACRO) {
    r.expect(token_kind::MACRO);
    std::string def = name(r);
    std::vector<Types::processor_type> processors;
    while (r.peek() == token_kind::PROCESSOR) {
      r.expect(token_kind::PROCESSOR);
      std::string type = name(r);
      std::vector<std::pair<code_generation_phase, std::string>> phases;
      phases.push_back(phase(r, token_kind::INIT, code_generation_phase::Init));
      phases.push_back(phase(r, token_kind::LOOP, code_generation_phase::Loop));
      phases.push_back(phase(r, token_kind::END, code_generation_phase::End));
      processors.emplace_back(std::move(type), std::move(phases));
    }
    codes.emplace_back(std::move(def), std::move(processors));
  }
  r.expect(token_kind::EOF_TOKEN);
  return codes;
}

}  // namespace Cvc_parser
