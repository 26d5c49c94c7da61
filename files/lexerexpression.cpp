/*
 * Cuts one token at a time from a read buffer that is shared with other readers. The lexer skips
 * blanks, picks the kind of token from the first character, measures names and numbers by looking
 * ahead, and advances the buffer only once the length is known. No state is kept between calls
 * except the buffer's position, so a call carries on where the last one stopped. Whatever cannot
 * be matched returns a default token, whose kind is EOE, with nothing consumed.
 */
#include "files/lexerexpression.hpp"

#include <cstring>
#include <string_view>

namespace Lexerexpression {

namespace {

using Parsing::digits_at;
using Parsing::is_digit;
using Parsing::is_letter;

token single(Parsing::lexbuf& b, token_kind k) {
  b.advance();
  return token{k, {}, 0.0};
}

}  // namespace

const char* name_of_token_kind(token_kind k) {
  // Indexed by the value of the kind, so the names must stay in the order of token_kind.
  static const char* const names[] = {"EOE",    "CEIL",  "PLUS",  "MINUS", "TIMES", "DIV",  "COMMA",  "LPAREN",
                                      "RPAREN", "LLIST", "RLIST", "BAR",   "NAME",  "FLOAT", "STRING"};
  return names[static_cast<int>(k)];
}

token lexer(Parsing::lexbuf& b) {
  while (b.peek() == ' ' || b.peek() == '\t') b.advance();
  const std::size_t start = b.pos();
  const int c = b.peek();
  if (is_letter(c) || c == '\\') {
    std::size_t n = 1;
    for (int d = b.peek(n); is_letter(d) || is_digit(d) || d == '_' || d == '\\'; d = b.peek(++n)) {
    }
    b.advance(n);
    return token{token_kind::NAME, std::string(b.since(start)), 0.0};
  }
  if (is_digit(c)) {
    std::size_t n = digits_at(b, 0);
    // A point or an exponent belongs to the number only when digits follow.
    if (b.peek(n) == '.') {
      // f counts the digits after the point: for "1.5e3" n goes from 1 to 3 here, then to 5 with
      // the exponent, while "2e+" keeps n at 1 and leaves "e+" unread.
      if (const std::size_t f = digits_at(b, n + 1); f > 0) n += 1 + f;
    }
    if (b.peek(n) == 'e') {
      const std::size_t sign = (b.peek(n + 1) == '+' || b.peek(n + 1) == '-') ? 1 : 0;
      if (const std::size_t x = digits_at(b, n + 1 + sign); x > 0) n += 1 + sign + x;
    }
    b.advance(n);
    return token{token_kind::FLOAT, {}, Parsing::float_of_lexeme(b.since(start))};
  }
  switch (c) {
    case '"': {
      const std::string_view rest = b.text().substr(start + 1);
      const std::size_t close = rest.find('"');
      if (close == std::string_view::npos) return token{};  // unclosed: ends the expression
      // close is counted from just after the opening quote, so 2 more covers both quotes: "ab"
      // gives close 2 and advances by 4.
      b.advance(close + 2);
      return token{token_kind::STRING, std::string(rest.substr(0, close)), 0.0};
    }
    case '%': return single(b, token_kind::CEIL);
    case '+': return single(b, token_kind::PLUS);
    case '-': return single(b, token_kind::MINUS);
    case '*': return single(b, token_kind::TIMES);
    case '/': return single(b, token_kind::DIV);
    case ',': return single(b, token_kind::COMMA);
    case '(': return single(b, token_kind::LPAREN);
    case ')': return single(b, token_kind::RPAREN);
    case '{': return single(b, token_kind::LLIST);
    case '}': return single(b, token_kind::RLIST);
    case '|': return single(b, token_kind::BAR);
    default:
      // The end of the input, or a character that cannot continue an
      // expression: it stays unread for the next reader of the buffer.
      return token{};
  }
}

}  // namespace Lexerexpression
