// The grammar of parameter expressions.
//
//   expression := expr EOE
//   expr := NAME | FLOAT | STRING | "(" expr ")" | expr op expr
//         | "%" expr | "-" expr | "{" [expr {"," expr}] "}" | "|" expr "|"
//
// From loosest to tightest: binary "+" and "-" (left-associative); unary
// "-", whose operand extends over "*" and "/" but not over "+" and "-"
// ('-a*b' is -(a*b), '-a+b' is (-a)+b, 'a*-b*c' is a*(-(b*c))); binary "*"
// and "/" (left-associative); "%" (ceiling), whose operand is the single
// term that follows ('%a*b' is (%a)*b, '%-a*b' is %(-(a*b))). Parentheses
// leave no node. Two terms side by side and a comma outside braces are
// syntax errors.
//
// The grammar reads from a buffer that may hold more than the expression,
// and returns with the character that ends the expression still unread: it
// reads tokens up to the `EOE` token, which consumes nothing.
#pragma once

#include <cstddef>

#include "common/symbolic.hpp"
#include "files/lexerexpression.hpp"
#include "files/parsing.hpp"

namespace Parserexpression {

using lexer_function = Lexerexpression::token (*)(Parsing::lexbuf&);

// The deepest nesting of parentheses, braces, bars and prefix operators
// accepted; deeper text is a parse error, not a stack overflow.
inline constexpr std::size_t max_depth = 1000;

// The expression read from the buffer's read position with `lexer`
// (callers pass Lexerexpression::lexer). Parsing::Parse_error when the
// tokens form no expression (the empty text, 'a+', '(a', '{a,}', 'a b'),
// or nest deeper than `max_depth`.
Symbolic::expression expression(lexer_function lexer, Parsing::lexbuf& buf);

}  // namespace Parserexpression
