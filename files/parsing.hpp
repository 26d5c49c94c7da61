// What the two hand-written readers of application text share: the read
// buffer they take their characters from, and the parse error both raise.
//
// A read buffer holds the whole text being read and a read position. The
// file lexer and the expression lexer both read from it, and they take
// turns on one buffer: the file grammar hands its buffer to the expression
// grammar right after the token before an embedded expression, and takes it
// back with the character that ends the expression still unread. A lexer
// never reads a character it does not use: it looks ahead with `peek` and
// consumes with `advance`, so "unread" costs nothing.
//
// The buffer counts the lines it consumes: every newline character passed
// by `advance` adds one to `line`, whichever lexer passes it. A failure is
// therefore reported at the line the reader has reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/failure.hpp"

namespace Parsing {

// A sequence of tokens that no rule of a grammar accepts. The file grammar
// and the expression grammar raise the same failure, so that an error inside
// an embedded expression is a parse error of the file at its current line.
// Its text is "Parse error"; a reason, when given, follows in parentheses.
class Parse_error : public Exception {
 public:
  Parse_error() = default;
  explicit Parse_error(std::string reason) : reason_(std::move(reason)) {}
  std::string name() const override { return "Parsing.Parse_error"; }
  std::string message() const override {
    return reason_.empty() ? std::string("Parse error") : "Parse error (" + reason_ + ")";
  }
  // The reason given, or "".
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// A text, a read position in it and the number of the line that position is
// on. Not copyable: the readers that share a buffer must share the object.
class lexbuf {
 public:
  // A buffer over `text`, at its start, on line `line`.
  explicit lexbuf(std::string text = "", std::int64_t line = 1) : text_(std::move(text)), line_(line) {}
  lexbuf(const lexbuf&) = delete;
  lexbuf& operator=(const lexbuf&) = delete;
  lexbuf(lexbuf&&) = default;
  lexbuf& operator=(lexbuf&&) = default;

  // A buffer over the whole content of a file. Sys_error "<file>: <reason>"
  // when the file cannot be read, and "<file>: not a regular file" for a
  // directory, a device, a pipe or a socket, which is never read (a device
  // may never end, a pipe may block the program).
  static lexbuf of_file(const std::string& file);

  // The byte k places after the read position, as 0..255, or -1 past the end.
  int peek(std::size_t k = 0) const {
    const std::size_t i = pos_ + k;
    return i < text_.size() ? static_cast<unsigned char>(text_[i]) : -1;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  // Consumes n bytes, counting the newlines among them. Moving past the end
  // is a misuse: Invalid_argument. Tokens are short: a few bytes are
  // counted here, a longer run by `advance_long`.
  void advance(std::size_t n = 1) {
    if (n > 8 || n > text_.size() - pos_) return advance_long(n);
    for (const std::size_t end = pos_ + n; pos_ < end; ++pos_)
      if (text_[pos_] == '\n') ++line_;
  }
  // Gives back the last n bytes consumed, uncounting their newlines (a
  // token that must be read again in two parts). Moving before the start
  // is a misuse: Invalid_argument.
  void back(std::size_t n = 1);

  // The read position, from 0.
  std::size_t pos() const { return pos_; }
  // The whole text, and the bytes from `from` up to the read position.
  std::string_view text() const { return text_; }
  std::string_view since(std::size_t from) const { return std::string_view(text_).substr(from, pos_ - from); }

  // The line of the read position: the start line plus the newlines consumed.
  std::int64_t line() const { return line_; }
  void set_line(std::int64_t line) { line_ = line; }

  // Counts one more expression term read from the buffer; the count so far.
  std::size_t count_term() { return ++terms_; }

 private:
  void advance_long(std::size_t n);

  std::string text_;
  std::size_t pos_ = 0;
  std::int64_t line_;
  std::size_t terms_ = 0;
};

// Character classes of both lexers, on the values `lexbuf::peek` returns.
inline bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
// The number of decimal digits from k places after the read position.
inline std::size_t digits_at(const lexbuf& b, std::size_t k) {
  std::size_t n = 0;
  while (is_digit(b.peek(k + n))) ++n;
  return n;
}

// The value of a decimal number as both lexers write it (digits, an optional
// fraction, an optional exponent with its sign; the file lexer adds a
// leading sign), read in the C locale whatever the process's locale. A value
// beyond the range of a double is an infinity, one below it zero.
double float_of_lexeme(std::string_view lexeme);

}  // namespace Parsing
