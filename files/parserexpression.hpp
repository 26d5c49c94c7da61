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
//
// The reading keeps its own stack, so nesting costs no call stack. Two
// bounds keep the cost of hostile text in proportion: the nesting and the
// number of terms. Both are measured so that whatever is accepted, printed
// by `Symbolic::string_of_expression`, is accepted again: the nesting counts
// the terms still open (an operator waiting for its right operand, a
// negation, a ceiling, a list, a cardinal), which depends on the tree read
// and not on its parentheses; the open parentheses have a bound of their
// own, a little above it, since the printer opens at most one more
// parenthesis than there are open terms.
#pragma once

#include <cstddef>

#include "common/symbolic.hpp"
#include "files/lexerexpression.hpp"
#include "files/parsing.hpp"

namespace Parserexpression {

using lexer_function = Lexerexpression::token (*)(Parsing::lexbuf&);

// The deepest nesting of open terms accepted, and of parentheses (plus 2);
// deeper text is the parse error "expression nested too deeply".
inline constexpr std::size_t max_depth = 1000;
// The most terms (names, numbers, texts, operations, lists, cardinals) one
// expression may hold; more is the parse error "expression of more than
// 1000000 terms". No application needs a thousandth of it; the bound stops
// a file from exhausting memory with one expression. The expressions of one
// buffer (one file) together are held to the same bound: more is the parse
// error "expressions of more than 1000000 terms in all".
inline constexpr std::size_t max_terms = 1'000'000;

// The expression read from the buffer's read position with `lexer`
// (callers pass Lexerexpression::lexer). Parsing::Parse_error when the
// tokens form no expression (the empty text, 'a+', '(a', '{a,}', 'a b'),
// nest deeper than `max_depth` or hold more than `max_terms` terms, alone or
// with the expressions read from the buffer before; the last two say so in
// the error's reason.
Symbolic::expression expression(lexer_function lexer, Parsing::lexbuf& buf);

}  // namespace Parserexpression
