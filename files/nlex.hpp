// The lexer of the texts typed into the definition editor's dialogs.
//
// Names, parameter and argument lists, port, reference, condition and
// dependence specifications, durations and descriptions are read by the
// text-entry parsers (Nparse_cvn) from the tokens this unit makes. It is
// apart from the application-file lexer (Cvn_lexer): its keywords are the
// words of the same file syntax, but "iterate" is a keyword here and
// "software_component" is not, names have no "-", numbers no sign, "*",
// "+" and "%" are tokens, and errors are error reports with a location.
//
// Tokens are made on demand: the parser looks at the next token, and only
// then are the characters behind it read. A lexing error is therefore
// raised when the parser first looks at the offending token, after every
// token before it was delivered; the parser's message depends on that
// order.
//
// The rules, one token per request:
//  - tab, line feed, carriage return and space are skipped (form feed and
//    vertical tab are not blanks); "#" starts a comment up to and
//    including the next line feed;
//  - a letter or "_" followed by letters, digits and "_" is a keyword
//    (case-sensitive) or else an identifier;
//  - a number is digits, then a point and digits (possibly none: "1." is
//    1) unless two points follow ("1..5" is 1, two dots and 5), then an
//    optional small "e", an optional sign and at least one digit ("2e"
//    gives "digit expected"; "3E5" is 3 then the identifier E5);
//  - a string literal runs from a double quote to the next double quote
//    that does not immediately follow a backslash; nothing is unescaped;
//  - "->" is one token, "-" alone another; @ ( ) [ ] { } ! ? + * / = | < >
//    & : , ; . and the backslash are one token each;
//  - anything else is "illegal character " followed by the character in
//    escaped form: "%", "$", "'", "^", "`", "~", control characters and
//    every byte above 126 (text that is not ASCII belongs in strings and
//    comments). The token "%" exists for the expression grammar but is
//    never produced.
//
// Positions are (line, column), both from 0. A token is located by its
// first and last characters; the end of input by the counters when it is
// met. A lexing error is reported at the counters just after the
// offending character (that character's column counted from 1), in an
// error report of its own ("lexing error").
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace Nlex {

// ---------------------------------------------------------------------------
// Tokens

enum class token_kind : std::uint8_t {
  // Tokens with a value.
  Ident,    // an identifier that is not a keyword: `text`
  String,   // a string literal without its quotes: `text`
  Numeric,  // any number, integer or not: `value`
  // The keywords, in the order of `keywords()`.
  Include, Def, Main, Application, Description, Operation_group, Constraint, Absolute, Relative, Union,
  Disjunction, Corvane_version, Initseq, Loopseq, Endseq, Code_phases, Constant, Sensor, Actuator, Memory,
  Algorithm, Internal, Attach_all, Attach_ref, Attach_condi, Attach_condo, Attach_explode, Attach_implode,
  Conditions, References, Dependences, Strong_precedence_data, Weak_precedence_data, Precedence, Data,
  Iterate, Condition_synchro, Architecture, Operator, Operators, Gate, Media, Medias, Sampp, Sammp, Ram,
  Broadcast, No_broadcast, Extra_durations_operator, Extra_durations_media, Connections, Ports, Schedules,
  Operation_scheduled, Scheduled, Calcul, Communication, Send, Receive, Sync, Send_synchro,
  Receive_synchro, Read, Write, Ihm, CondI, CondO, Explode, Implode, Synchro_constant, Cond_level,
  Schedule_dependences, Schedule_conditions, On, True, False,
  // Punctuation, each printed as its characters.
  At,         // @
  Lpar,       // (
  Rpar,       // )
  Lbracket,   // [
  Rbracket,   // ]
  Lbrace,     // {
  Rbrace,     // }
  Bang,       // !
  Question,   // ?
  Minus,      // -
  Plus,       // +
  Star,       // *
  Slash,      // /
  Percent,    // % (never produced by the lexer)
  Arrow,      // ->
  Equal,      // =
  Backslash,  // the backslash
  Bar,        // |
  Less,       // <
  Greater,    // >
  Ampersand,  // &
  Colon,      // :
  Comma,      // ,
  Semicolon,  // ;
  Dot,        // .
  // The end of the text, delivered again at every later request.
  EOI,
};

// A token; `text` and `value` are meaningful for the kinds that carry
// them and empty (0) otherwise, so equality compares the value of the
// valued kinds only.
struct token {
  token_kind kind = token_kind::EOI;
  std::string text;    // Ident, String
  double value = 0.0;  // Numeric

  token() = default;
  token(token_kind k) : kind(k) {}  // NOLINT: a bare kind is a token
  static token ident(std::string s) { return {token_kind::Ident, std::move(s), 0.0}; }
  static token string(std::string s) { return {token_kind::String, std::move(s), 0.0}; }
  static token numeric(double x) { return {token_kind::Numeric, {}, x}; }

  friend bool operator==(const token& a, const token& b) {
    return a.kind == b.kind && a.text == b.text && a.value == b.value;
  }

 private:
  token(token_kind k, std::string t, double v) : kind(k), text(std::move(t)), value(v) {}
};

// The keywords with their tokens, in order ("include", "def", ... "false").
const std::vector<std::pair<std::string, token_kind>>& keywords();
// Whether the kind is a keyword's.
bool is_keyword(token_kind k);

// The printed form used in messages: a keyword itself, except ten
// ("operation_group" is "xsc", "memory" "delay", "initseq" "init_seq",
// ...); punctuation as its characters; "identifier (s)", "string (s)",
// "numeric(3.)", "numeric(2.5)", "end of input".
std::string string_of_token(const token& t);

// ---------------------------------------------------------------------------
// Positions and located tokens

// (line, column), both from 0.
struct position {
  std::int64_t line = 0;
  std::int64_t column = 0;
  friend bool operator==(const position&, const position&) = default;
};

// Where a token is: the source name ("" for typed text) and the positions
// of its first and last characters.
struct location {
  std::string source;
  position start;
  position end;
  friend bool operator==(const location&, const location&) = default;
};

struct located_token {
  location loc;
  token tok;
};

// The reading state of one text: the source name and the counters.
// Reading a character adds 1 to the column; a line feed adds 1 to the line
// and sets the column to 0.
struct lex_position {
  std::string file;
  std::int64_t line = 0;
  std::int64_t column = 0;
};

// ---------------------------------------------------------------------------
// Streams

// The characters of a text or of an input stream, read one at a time with
// up to two characters of look-ahead. -1 stands for the end.
class char_stream {
 public:
  explicit char_stream(std::string text) : buf_(std::move(text)) {}
  // Reads the stream only as far as the lexer asks.
  explicit char_stream(std::istream& in) : in_(&in) {}

  // The next character, consumed; -1 at the end.
  int next();
  // The next character (ahead = 0) or the one after it (ahead = 1); -1
  // when the text ends before.
  int peek(std::size_t ahead = 0);

 private:
  bool fill(std::size_t n);

  std::string buf_;
  std::size_t pos_ = 0;
  std::istream* in_ = nullptr;
};

// The located tokens of a text, made one at a time when asked for. A
// lexing error met while making a token is raised from `peek`; the stream
// is then abandoned.
class token_stream {
 public:
  token_stream(lex_position lp, char_stream chars) : lp_(std::move(lp)), chars_(std::move(chars)) {}

  // The next token, without consuming it.
  const located_token& peek();
  // Drops the next token (made first if need be).
  void junk();

 private:
  lex_position lp_;
  char_stream chars_;
  located_token ahead_;
  bool has_ahead_ = false;
};

// The token stream of a text, source name "" and counters at 0.
token_stream lex_string(std::string text);
// The token stream of an input stream, named `source` in locations.
token_stream lex_channel(std::string source, std::istream& in);
// The token stream over a reading state and characters.
token_stream lex(lex_position lp, char_stream chars);

// The next located token of the characters; `EOI` at the end, every time.
located_token next_token(lex_position& lp, char_stream& s);

// Prints the printed form of every token of the text on standard output,
// one per line, up to and including the end of input (a debugging aid).
void tokenize_and_print_string(const std::string& text);

// ---------------------------------------------------------------------------
// Building blocks of `next_token`

// Reads one character and updates the counters; -1 at the end (counters
// unchanged).
int next_char(lex_position& lp, char_stream& s);
// Drops characters up to and including the next line feed (or the end).
void read_comment(lex_position& lp, char_stream& s);
// The word starting with `c`: c and every following word character.
std::string read_word(lex_position& lp, char_stream& s, char c);
// The keyword or identifier token of the word starting with `c`.
token ident_or_kwd(lex_position& lp, char_stream& s, char c);
// The text of a string literal whose opening quote was read, its closing
// quote consumed; "unclosed string literal" at the end of the text.
std::string read_string(lex_position& lp, char_stream& s);
// `c` followed by every following digit.
std::string read_int(lex_position& lp, char_stream& s, char c);
// One character that must be a digit ("digit expected").
char read_digit(lex_position& lp, char_stream& s);
// The number starting with the digit `c`.
double read_numeric(lex_position& lp, char_stream& s, char c);
// The position of the character just read: (line, column - 1).
position read_cur_pos(const lex_position& lp);
// The counters: (line, column).
position read_nc_pos(const lex_position& lp);
// The source name.
const std::string& read_file_name(const lex_position& lp);
// Reports a lexing error at the counters: one message in a new "lexing
// error" context, raised as an error report (Error::Corvane_error).
[[noreturn]] void lex_error(const lex_position& lp, const std::string& message);

// The character classes (ASCII only).
bool is_sletter(int c);
bool is_bletter(int c);
bool is_letter(int c);
bool is_digit(int c);
// Letter, digit or underscore.
bool is_alpha(int c);

// The form of a byte in "illegal character " messages: a printable
// character as itself, a quote as \', a backspace as \b, any other byte as
// a backslash and its three-digit decimal code.
std::string escaped(char c);

}  // namespace Nlex
