// The lexer of parameter expressions.
//
// It reads one expression's tokens from a read buffer that may hold more
// than the expression: the first character that cannot continue an
// expression (a newline, ";", ">", "]", ":", a point, ...) gives the token
// `EOE` and stays unread, so that whoever reads the buffer next starts with
// it. Blanks and tabs are skipped; a newline is not a blank, so an
// expression never spans lines (except inside a string literal).
//
// Unlike the application-file lexer, a name here cannot hold a minus sign
// nor start with an underscore, and a number carries no sign.
#pragma once

#include <string>

#include "files/parsing.hpp"

namespace Lexerexpression {

// The tokens, in this order; the first twelve carry no value.
enum class token_kind {
  EOE,     // end of the expression: end of input or a character that ends it
  CEIL,    // %
  PLUS,    // +
  MINUS,   // -
  TIMES,   // *
  DIV,     // /
  COMMA,   // ,
  LPAREN,  // (
  RPAREN,  // )
  LLIST,   // {
  RLIST,   // }
  BAR,     // |
  NAME,    // identifier: the lexeme in `text`
  FLOAT,   // number: its value in `value`
  STRING,  // string literal: the characters between the quotes in `text`
};

struct token {
  token_kind kind = token_kind::EOE;
  std::string text;    // NAME, STRING
  double value = 0.0;  // FLOAT
};

// The token's name as written above ("EOE", "NAME", ...).
const char* name_of_token_kind(token_kind k);

// The next token of the buffer. Never fails: every byte and the end of the
// input give a token; a byte that cannot continue an expression gives `EOE`
// and is left unread.
//   NAME    a letter or "\", then letters, digits, "_" and "\"
//   FLOAT   digits, optionally "." and digits, optionally "e", a sign and
//           digits ("1." is 1 then the point; "1E5" is 1 then the name E5)
//   STRING  a double quote, anything but a double quote (newlines
//           included), a double quote; no escapes. An unclosed quote ends
//           the expression.
token lexer(Parsing::lexbuf& buf);

}  // namespace Lexerexpression
