// The lexer of application and library files (".cvn").
//
// Tokens: names, strings, numbers, comments, punctuation and 76 keywords.
// The rules, longest match first and at equal length the earlier one:
//  1. blank, tab and carriage return are skipped; so is a newline;
//  2. "#" up to the end of the line (not the newline) is one COMMENT;
//  3. a string is a double quote, everything up to the next double quote
//     (newlines included), and the whole run of double quotes there; its
//     value drops the first and the last character, so a quote, ab and two
//     quotes give ab followed by a quote; there are no escapes;
//  4. a name is a letter or "_", then letters, digits, "_" and "-" ("a-b"
//     and "x-" are names, "x->y" is x-, ">" and y); a keyword gives its own
//     token;
//  5. a number is an optional sign directly followed by digits, optionally
//     a point and digits, optionally "e", a sign and digits ("12.", "-3",
//     "+7", "1.5e-3"; "1E5" is 1 then the name E5; "1-2" is 1 then -2);
//  6. "->" and "<-" are single tokens, other punctuation one character each.
// Any other character is a lexical error: control characters other than
// tab, newline and carriage return, "$", "%", "'", "*", "^", "`", "~", a
// "+" not followed by a digit, and every byte from 127 up (text that is not
// ASCII belongs in strings and comments).
//
// Lines are counted by the read buffer, so that the grammar reports an
// error at the line the lexer has reached.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/symbolic.hpp"
#include "files/parsing.hpp"

namespace Cvn_lexer {

enum class token_kind {
  // Tokens with a value.
  NAME,    // an identifier that is not a keyword: `text`
  STRING,  // the text between the quotes: `text`
  FLOAT,   // a number: `value`
  // Tokens without a value.
  COMMENT,
  EOF_TOKEN,  // the end of the input ("EOF"; the name EOF is a C macro)
  IN,         // ?
  OUT,        // !
  AND,        // &
  TO,         // ->
  BACKARROW,  // <-
  AT,         // @
  EQU,        // =
  BACKSLASH,  // backslash
  DIV,        // /
  MINUS,      // -
  BAR,        // |
  LDIM,       // [
  RDIM,       // ]
  LARG,       // <
  RARG,       // >
  LLIST,      // {
  RLIST,      // }
  LPAR,       // (
  RPAR,       // )
  COL,        // :
  COMMA,      // ,
  SCOL,       // ;
  DOT,        // .
  // Keywords, in the order of `keywords()`.
  INCLUDE, DEF, MAIN, APPLICATION, DESCRIPTION, OG, XSC, CONSTRAINT, ABSOLUTE, RELATIVE, UNION,
  DISJUNCTION, CORVANE_VERSION, INIT_SEQ, LOOP_SEQ, END_SEQ, CODE_PHASES, CONSTANT, SENSOR, ACTUATOR,
  DELAY, ALGORITHM, INTERNAL, ATTACH_ALL, ATTACH_REF, ATTACH_CONDI, ATTACH_CONDO, ATTACH_EXPLODE,
  ATTACH_IMPLODE, CONDITIONS, REFERENCES, DEPENDANCES, STRONGPRECEDENCEDATA, WEAKPRECEDENCEDATA,
  PRECEDENCE, DATA, CONDITION_SYNCHRO, ARCHITECTURE, OPERATOR, OPERATORS, GATE, MEDIA, MEDIAS, SAMPP,
  SAMMP, RAM, BROADCAST, NOBROADCAST, EXTRA_DURATIONS_OPERATOR, EXTRA_DURATIONS_MEDIA, CONNECTIONS,
  PORTS, SCHEDULES, OPERATION_SCHEDULED, SCHEDULED, CALCUL, COMMUNICATION, SEND, RECEIVE, SYNC,
  SEND_SYNCHRO, RECEIVE_SYNCHRO, READ, WRITE, IHM, CONDI, CONDO, EXPLODE, IMPLODE, SYNCHRO_CONSTANT,
  COND_LEVEL, SCHEDULE_DEPENDENCES, SCHEDULE_CONDITIONS, ON, TRUE, FALSE,
};

struct token {
  token_kind kind = token_kind::EOF_TOKEN;
  std::string text;    // NAME, STRING
  double value = 0.0;  // FLOAT
};

// The token's name: "NAME", "EOF", "LDIM", "DEPENDANCES", ...
const char* name_of_token_kind(token_kind k);

// The reserved words with their tokens, in this order: include, def, main,
// application, description, operation_group, ... on, true, false. Case
// matters. Most give the word in capitals; operation_group gives OG,
// software_component XSC, initseq/loopseq/endseq INIT_SEQ/LOOP_SEQ/END_SEQ,
// memory DELAY, dependences DEPENDANCES, strong_precedence_data and
// weak_precedence_data STRONGPRECEDENCEDATA and WEAKPRECEDENCEDATA,
// no_broadcast NOBROADCAST. "delay", "iterate", "transseq", "delay_buffer"
// and "wait" are not reserved.
const std::vector<std::pair<std::string, token_kind>>& keywords();
// The token of a reserved word, or none.
std::optional<token_kind> keyword(std::string_view word);

// The next token of the buffer. A character that starts no token raises
// Failure "lexing: empty token" with the buffer standing on it; a string
// still open at the end of the input raises Failure "lexing: unterminated
// string" with the buffer standing on its opening quote, at its line.
token lexer(Parsing::lexbuf& buf);

using lexer_function = token (*)(Parsing::lexbuf&);

// The file grammar's view of its input: the tokens of a buffer with at
// most one token of lookahead, read only when asked for, and the hand-over
// of the buffer to the expression grammar.
//
// The format relies on two properties that this makes easy to keep: an
// embedded expression starts right after the token before it ("[", "<",
// ";", ".."), so it is read after that token is consumed and before
// anything is looked at; and an include clause ends right after its ";",
// so the grammar returns without looking at the next token.
class stream {
 public:
  explicit stream(Parsing::lexbuf& buf, lexer_function lex = &lexer) : buf_(buf), lexer_(lex) {}

  // The next token, without consuming it (it is read now if not yet).
  const token& peek();
  // The next token, consumed.
  token next();
  // The next token consumed, when only its kind (`skip`) or its text
  // (`next_text`) is wanted.
  void skip();
  std::string next_text();
  // Whether a token has been read ahead and not consumed.
  bool pending() const { return has_ahead_; }

  // The expression that starts at the buffer's read position, read by the
  // expression grammar; the character that ends it stays unread, for the
  // next token. Invalid_argument when a token has been read ahead, since
  // the expression would then not start right after the token before it.
  // Parsing::Parse_error when the text there is no expression.
  Symbolic::expression embedded_expression();

  Parsing::lexbuf& buffer() { return buf_; }
  // The line the reading has reached (that of the lookahead, when read).
  std::int64_t line() const { return buf_.line(); }

 private:
  Parsing::lexbuf& buf_;
  lexer_function lexer_;
  // The token read ahead, when `has_ahead_`; kept in place between tokens so
  // that reading the next one only assigns its fields.
  token ahead_;
  bool has_ahead_ = false;
};

}  // namespace Cvn_lexer
