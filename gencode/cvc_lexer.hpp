// The lexer of user-code files (".cvc").
//
// Tokens, longest match first and, at equal length, a keyword before a
// word:
//  - blank, tab, carriage return and line feed are skipped;
//  - "#" up to the end of the line, the line feed included, is a comment
//    and is skipped (the last line may end at the end of the file);
//  - ":" and ";";
//  - the keywords "editor", "param", "corvane_version", "macro",
//    "processor", "phase", "init", "loop" and "end", lower case and whole
//    words only ("Init" and "loops" are words);
//  - a word: a letter or "_", then letters, digits, "_" and "-" (as the
//    names of application files);
//  - a string: a double quote, then its characters up to the next double
//    quote that is not escaped; a backslash before a double quote or a
//    backslash stands for that character, a backslash before anything else
//    stays as it is; line feeds are part of the string.
// Any other character is a lexical error ("Parse error"), and so is a
// string the end of the file leaves open.
//
// Lines are counted by the read buffer (`Parsing::lexbuf`): every line feed
// the lexer consumes, between tokens, inside strings or at the end of a
// comment, adds one, so an error is reported at the line the lexer reached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.hpp"
#include "files/parsing.hpp"

namespace Cvc_lexer {

enum class token_kind {
  COL,
  SEMI,
  EDITOR,
  PARAM,
  CORVANE_VERSION,
  MACRO,
  PROCESSOR,
  PHASE,
  INIT,
  LOOP,
  END,
  WORD,    // `text` holds the word
  STRING,  // `text` holds the string's content, unescaped
  EOF_TOKEN,
};

// A token; `text` is the word itself for a word or a keyword.
struct token_value {
  token_kind kind;
  std::string text;
};

// A lexical error at a line: an unexpected character ("Parse error"), or a
// string left open ("Parse error: Unbalanced \" char in a string").
class Cvc_error : public Exception {
 public:
  Cvc_error(std::int64_t line, std::string message) : line_(line), message_(std::move(message)) {}
  std::string name() const override { return "Cvc_lexer.Cvc_error"; }
  std::vector<Arg> args() const override { return {Arg::number(line_), Arg::text(message_)}; }
  std::int64_t line() const { return line_; }
  const std::string& text() const { return message_; }

 private:
  std::int64_t line_;
  std::string message_;
};

// The message of a string left open by the end of the file.
extern const char* const unbalanced_string;

// The next token of the buffer.
token_value token(Parsing::lexbuf& buf);
// The rest of a string whose opening double quote was consumed: its
// content, unescaped; the closing double quote is consumed.
std::string instring(Parsing::lexbuf& buf);

}  // namespace Cvc_lexer
