/*
 * Turns the text of a user-code file into tokens, one per call, for the parser that pulls them.
 * The token function skips blanks and comments, then chooses the token kind from the first
 * character and hands over to instring once an opening quote is consumed. All position and line
 * state lives in the buffer, so calls must follow one another on the same one.
 */
#include "gencode/cvc_lexer.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace Cvc_lexer {

const char* const unbalanced_string = "Parse error: Unbalanced \" char in a string";

namespace {

bool is_word_start(int c) { return Parsing::is_letter(c) || c == '_'; }
// Names of application files may hold "-" after their first character, and
// the user-code file names their definitions and operator types.
bool is_word_char(int c) { return is_word_start(c) || Parsing::is_digit(c) || c == '-'; }

constexpr std::array<std::pair<std::string_view, token_kind>, 9> keywords{{
    {"editor", token_kind::EDITOR},
    {"param", token_kind::PARAM},
    {"corvane_version", token_kind::CORVANE_VERSION},
    {"macro", token_kind::MACRO},
    {"processor", token_kind::PROCESSOR},
    {"phase", token_kind::PHASE},
    {"init", token_kind::INIT},
    {"loop", token_kind::LOOP},
    {"end", token_kind::END},
}};

}  // namespace

std::string instring(Parsing::lexbuf& buf) {
  std::string content;
  for (;;) {
    const int c = buf.peek();
    // The buffer has consumed everything by now, so the error carries the line where the file
    // ends, not that of the opening quote.
    if (c < 0) throw Cvc_error(buf.line(), unbalanced_string);
    if (c == '"') {
      buf.advance();
      return content;
    }
    if (c == '\\' && (buf.peek(1) == '"' || buf.peek(1) == '\\')) {
      content.push_back(static_cast<char>(buf.peek(1)));
      buf.advance(2);
      continue;
    }
    // A line feed is counted by the buffer as it is consumed.
    content.push_back(static_cast<char>(c));
    buf.advance();
  }
}

token_value token(Parsing::lexbuf& buf) {
  for (;;) {
    const int c = buf.peek();
    // Nothing is consumed here, so a further call gives the same token; the parser's look-ahead
    // makes one after accepting the end.
    if (c < 0) return {token_kind::EOF_TOKEN, ""};
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      buf.advance();
      continue;
    }
    if (c == '#') {
      std::size_t n = 1;
      while (buf.peek(n) >= 0 && buf.peek(n) != '\n') ++n;
      if (buf.peek(n) == '\n') ++n;
      buf.advance(n);
      continue;
    }
    if (c == ':') {
      buf.advance();
      return {token_kind::COL, ""};
    }
    if (c == ';') {
      buf.advance();
      return {token_kind::SEMI, ""};
    }
    if (c == '"') {
      buf.advance();
      return {token_kind::STRING, instring(buf)};
    }
    if (is_word_start(c)) {
      const std::size_t from = buf.pos();
      std::size_t n = 1;
      while (is_word_char(buf.peek(n))) ++n;
      buf.advance(n);
      std::string word(buf.since(from));
      // The whole word is compared, so loop-2 stays a word.
      for (const auto& [text, kind] : keywords)
        if (word == text) return {kind, std::move(word)};
      return {token_kind::WORD, std::move(word)};
    }
    throw Cvc_error(buf.line(), "Parse error");
  }
}

}  // namespace Cvc_lexer
