/*
 * Turns characters into located tokens on demand. A char_stream supplies characters with a little
 * look-ahead, next_token groups them into one token, and a token_stream holds that token until the
 * parser drops it. Characters are consumed through next_char, which keeps the line and column
 * counters in step with the text; reading from the stream directly would shift the later
 * locations. One keyword table serves recognition, the public list and the printed forms, and the
 * printing code relies on the numeric order of the token kinds.
 */
#include "files/nlex.hpp"

#include <array>
#include <cstdio>
#include <iostream>
#include <unordered_map>

#include "common/printf.hpp"
#include "files/error.hpp"
#include "files/parsing.hpp"

namespace Nlex {

namespace {

using K = token_kind;

// One row of the table that links a keyword's spelling in the text, its token kind and its form in
// messages.
struct keyword_entry {
  const char* word;
  K kind;
  const char* printed;  // the printed form when it differs from the word
};

// The keywords in the order of their tokens, with the printed forms that
// differ from the word.
constexpr std::array<keyword_entry, 76> keyword_table = {{
    {"include", K::Include, nullptr},
    {"def", K::Def, nullptr},
    {"main", K::Main, nullptr},
    {"application", K::Application, nullptr},
    {"description", K::Description, nullptr},
    {"operation_group", K::Operation_group, "xsc"},
    {"constraint", K::Constraint, nullptr},
    {"absolute", K::Absolute, nullptr},
    {"relative", K::Relative, nullptr},
    {"union", K::Union, nullptr},
    {"disjunction", K::Disjunction, nullptr},
    {"corvane_version", K::Corvane_version, nullptr},
    {"initseq", K::Initseq, "init_seq"},
    {"loopseq", K::Loopseq, "loop_seq"},
    {"endseq", K::Endseq, "end_seq"},
    {"code_phases", K::Code_phases, nullptr},
    {"constant", K::Constant, nullptr},
    {"sensor", K::Sensor, nullptr},
    {"actuator", K::Actuator, nullptr},
    {"memory", K::Memory, "delay"},
    {"algorithm", K::Algorithm, nullptr},
    {"internal", K::Internal, nullptr},
    {"attach_all", K::Attach_all, nullptr},
    {"attach_ref", K::Attach_ref, nullptr},
    {"attach_condi", K::Attach_condi, nullptr},
    {"attach_condo", K::Attach_condo, nullptr},
    {"attach_explode", K::Attach_explode, nullptr},
    {"attach_implode", K::Attach_implode, nullptr},
    {"conditions", K::Conditions, nullptr},
    {"references", K::References, nullptr},
    {"dependences", K::Dependences, nullptr},
    {"strong_precedence_data", K::Strong_precedence_data, "strongprecedencedata"},
    {"weak_precedence_data", K::Weak_precedence_data, "weakprecedencedata"},
    {"precedence", K::Precedence, nullptr},
    {"data", K::Data, nullptr},
    {"iterate", K::Iterate, nullptr},
    {"condition_synchro", K::Condition_synchro, nullptr},
    {"architecture", K::Architecture, nullptr},
    {"operator", K::Operator, nullptr},
    {"operators", K::Operators, nullptr},
    {"gate", K::Gate, nullptr},
    {"media", K::Media, nullptr},
    {"medias", K::Medias, nullptr},
    {"sampp", K::Sampp, nullptr},
    {"sammp", K::Sammp, nullptr},
    {"ram", K::Ram, nullptr},
    {"broadcast", K::Broadcast, nullptr},
    {"no_broadcast", K::No_broadcast, "nobroadcast"},
    {"extra_durations_operator", K::Extra_durations_operator, nullptr},
    {"extra_durations_media", K::Extra_durations_media, nullptr},
    {"connections", K::Connections, nullptr},
    {"ports", K::Ports, nullptr},
    {"schedules", K::Schedules, nullptr},
    {"operation_scheduled", K::Operation_scheduled, nullptr},
    {"scheduled", K::Scheduled, nullptr},
    {"calcul", K::Calcul, nullptr},
    {"communication", K::Communication, nullptr},
    {"send", K::Send, nullptr},
    {"receive", K::Receive, nullptr},
    {"sync", K::Sync, nullptr},
    {"send_synchro", K::Send_synchro, nullptr},
    {"receive_synchro", K::Receive_synchro, nullptr},
    {"read", K::Read, nullptr},
    {"write", K::Write, nullptr},
    {"ihm", K::Ihm, nullptr},
    {"condI", K::CondI, "condi"},
    {"condO", K::CondO, "condo"},
    {"explode", K::Explode, nullptr},
    {"implode", K::Implode, nullptr},
    {"synchro_constant", K::Synchro_constant, nullptr},
    {"cond_level", K::Cond_level, nullptr},
    {"schedule_dependences", K::Schedule_dependences, nullptr},
    {"schedule_conditions", K::Schedule_conditions, nullptr},
    {"on", K::On, nullptr},
    {"true", K::True, nullptr},
    {"false", K::False, nullptr},
}};

// string_of_token finds a keyword's row by subtracting Include from its kind, so row i must hold
// the kind Include + i. The last test makes sure that no kind slips in between False and the
// punctuation, which starts at At.
constexpr bool table_in_token_order() {
  for (std::size_t i = 0; i < keyword_table.size(); ++i)
    if (static_cast<std::size_t>(keyword_table[i].kind) != static_cast<std::size_t>(K::Include) + i) return false;
  return static_cast<std::size_t>(K::False) + 1 == static_cast<std::size_t>(K::At);
}
static_assert(table_in_token_order(), "the keyword table follows the keyword tokens");

// The characters of the punctuation tokens, in the order of their tokens.
constexpr std::array<const char*, 25> punctuation = {"@", "(", ")", "[",  "]", "{", "}", "!", "?",
                                                     "-", "+", "*", "/",  "%", "->", "=", "\\", "|",
                                                     "<", ">", "&", ":", ",", ";", "."};
// This compares the count only; the order of the characters must be kept by hand in step with the
// kinds from At to Dot.
static_assert(static_cast<std::size_t>(K::Dot) - static_cast<std::size_t>(K::At) + 1 == punctuation.size());

// Built at the first call and shared afterwards. The keys are views of the string literals in the
// table, so they stay valid for the whole run, and 101 buckets take the 76 words without rehashing
// at the default load factor.
const std::unordered_map<std::string_view, K>& keyword_index() {
  static const std::unordered_map<std::string_view, K> index = [] {
    std::unordered_map<std::string_view, K> m(101);
    for (const keyword_entry& e : keyword_table) m.emplace(e.word, e.kind);
    return m;
  }();
  return index;
}

// The token of a single punctuation character, or EOI for none.
K punctuation_kind(int c) {
  switch (c) {
    case '@': return K::At;
    case '(': return K::Lpar;
    case ')': return K::Rpar;
    case '[': return K::Lbracket;
    case ']': return K::Rbracket;
    case '{': return K::Lbrace;
    case '}': return K::Rbrace;
    case '!': return K::Bang;
    case '?': return K::Question;
    case '+': return K::Plus;
    case '*': return K::Star;
    case '/': return K::Slash;
    case '=': return K::Equal;
    case '\\': return K::Backslash;
    case '|': return K::Bar;
    case '<': return K::Less;
    case '>': return K::Greater;
    case '&': return K::Ampersand;
    case ':': return K::Colon;
    case ',': return K::Comma;
    case ';': return K::Semicolon;
    case '.': return K::Dot;
    // A minus sign ends here too, but next_token deals with it before asking, since it may begin
    // an arrow.
    default: return K::EOI;
  }
}

// "%.12g", with a point appended when the text is digits only (3 gives
// "3."); "inf" and "nan" stay as they are.
std::string string_of_numeric(double x) {
  std::string s = Printf::sprintf("%.12g", x);
  // A text with an exponent or a point is left alone: 2.5 stays "2.5" and 1e20 stays "1e+20",
  // while -3 becomes "-3.".
  if (s.find_first_not_of("-0123456789") == std::string::npos) s += '.';
  return s;
}

}  // namespace

const std::vector<std::pair<std::string, token_kind>>& keywords() {
  static const std::vector<std::pair<std::string, token_kind>> list = [] {
    std::vector<std::pair<std::string, token_kind>> l;
    for (const keyword_entry& e : keyword_table) l.emplace_back(e.word, e.kind);
    return l;
  }();
  return list;
}

// Relies on the keywords being one unbroken run of the enumeration, from Include to False.
bool is_keyword(token_kind k) { return k >= K::Include && k <= K::False; }

std::string string_of_token(const token& t) {
  switch (t.kind) {
    case K::Ident: return "identifier (" + t.text + ")";
    case K::String: return "string (" + t.text + ")";
    case K::Numeric: return "numeric(" + string_of_numeric(t.value) + ")";
    case K::EOI: return "end of input";
    default: break;
  }
  if (is_keyword(t.kind)) {
    // For example, Def is one past Include and gives row 1, "def".
    const keyword_entry& e = keyword_table[static_cast<std::size_t>(t.kind) - static_cast<std::size_t>(K::Include)];
    return e.printed != nullptr ? e.printed : e.word;
  }
  // Only the kinds from At to Dot get this far; Arrow, for one, gives index 14, "->". EOI lies
  // past the end of the array, so the switch above has to catch it.
  return punctuation[static_cast<std::size_t>(t.kind) - static_cast<std::size_t>(K::At)];
}

// ---------------------------------------------------------------------------
// Streams

bool char_stream::fill(std::size_t n) {
  // Makes sure that n unread characters are in the buffer. A stream over a text has it all there
  // from the start and no input to read more from. On failure the characters already fetched stay
  // in the buffer, so a failed look at the second character does not lose the first.
  if (buf_.size() - pos_ >= n) return true;
  if (in_ == nullptr) return false;
  // Drop what was read before growing the buffer, so that reading a long
  // channel keeps only the look-ahead.
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  while (buf_.size() < n) {
    const int c = in_->get();
    if (c == std::char_traits<char>::eof()) return false;
    buf_.push_back(static_cast<char>(c));
  }
  return true;
}

int char_stream::next() {
  if (!fill(1)) return -1;
  // The cast keeps bytes above 127 positive; a byte 255 taken as a signed char would look like the
  // -1 that marks the end.
  return static_cast<unsigned char>(buf_[pos_++]);
}

int char_stream::peek(std::size_t ahead) {
  if (!fill(ahead + 1)) return -1;
  return static_cast<unsigned char>(buf_[pos_ + ahead]);
}

const located_token& token_stream::peek() {
  if (!has_ahead_) {
    // If this throws, has_ahead_ stays false, though the characters read so far are already gone
    // from the stream.
    ahead_ = next_token(lp_, chars_);
    has_ahead_ = true;
  }
  return ahead_;
}

void token_stream::junk() {
  // Makes the token when nobody has looked at it yet, so a lexing error can surface here as well.
  // The dropped token stays in ahead_, and a reference from peek keeps its contents until the next
  // token is made.
  peek();
  has_ahead_ = false;
}

token_stream lex(lex_position lp, char_stream chars) { return token_stream(std::move(lp), std::move(chars)); }

token_stream lex_string(std::string text) { return lex(lex_position{}, char_stream(std::move(text))); }

token_stream lex_channel(std::string source, std::istream& in) {
  return lex(lex_position{std::move(source), 0, 0}, char_stream(in));
}

void tokenize_and_print_string(const std::string& text) {
  token_stream s = lex_string(text);
  for (;;) {
    const located_token& t = s.peek();
    std::cout << string_of_token(t.tok) << '\n';
    // The end must be tested before dropping the token, since EOI comes back at every request and
    // the loop would not finish otherwise.
    if (t.tok.kind == K::EOI) break;
    s.junk();
  }
}

// ---------------------------------------------------------------------------
// Building blocks

bool is_sletter(int c) { return c >= 'a' && c <= 'z'; }
bool is_bletter(int c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(int c) { return is_sletter(c) || is_bletter(c); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// The end mark -1 belongs to none of these classes, which is what stops the loops of read_word and
// read_int at the end of the text.
bool is_alpha(int c) { return is_letter(c) || is_digit(c) || c == '_'; }

std::string escaped(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  // The quote and the backslash are printable, so they must be handled before the range test
  // below. A line feed falls through to the last line and gives \010, its decimal code.
  if (c == '\'') return "\\'";
  if (c == '\\') return "\\\\";
  if (c == '\b') return "\\b";
  if (c >= 32 && c <= 126) return std::string(1, ch);
  return Printf::sprintf("\\%03d", static_cast<int>(c));
}

int next_char(lex_position& lp, char_stream& s) {
  const int c = s.next();
  if (c == '\n') {
    ++lp.line;
    lp.column = 0;
  } else if (c >= 0) {
    // A tab counts as one column like any other character, and the end of the text moves nothing.
    ++lp.column;
  }
  return c;
}

// next_char has already counted the character, hence the 1 taken off. Right after a line feed this
// would give column -1; next_token calls it only after a character that belongs to a token.
position read_cur_pos(const lex_position& lp) { return {lp.line, lp.column - 1}; }
position read_nc_pos(const lex_position& lp) { return {lp.line, lp.column}; }
const std::string& read_file_name(const lex_position& lp) { return lp.file; }

void lex_error(const lex_position& lp, const std::string& message) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Lexing{});
  Error::register_(ctx, Error::error_location{lp.file, lp.line, lp.column}, message);
  Error::raise_all();
  throw Failure("Nlex.lex_error: no error raised");  // raise_all always raises here
}

void read_comment(lex_position& lp, char_stream& s) {
  for (int c = next_char(lp, s); c >= 0 && c != '\n'; c = next_char(lp, s)) {
  }
}

std::string read_word(lex_position& lp, char_stream& s, char c) {
  std::string word(1, c);
  while (is_alpha(s.peek())) word.push_back(static_cast<char>(next_char(lp, s)));
  return word;
}

token ident_or_kwd(lex_position& lp, char_stream& s, char c) {
  std::string word = read_word(lp, s, c);
  const auto& index = keyword_index();
  // A keyword token carries its kind alone, without the word, so it equals a token built from the
  // bare kind.
  if (const auto it = index.find(word); it != index.end()) return token(it->second);
  return token::ident(std::move(word));
}

std::string read_string(lex_position& lp, char_stream& s) {
  std::string text;
  bool after_backslash = false;
  for (;;) {
    const int c = next_char(lp, s);
    // The error is located at the end of the text, where the closing quote was still missing, not
    // at the opening quote.
    if (c < 0) lex_error(lp, "unclosed string literal");
    if (c == '"' && !after_backslash) return text;
    // The backslash stays in the text along with the quote it protects: a, backslash, quote, b
    // between the quotes gives those same four characters.
    after_backslash = c == '\\';
    text.push_back(static_cast<char>(c));
  }
}

std::string read_int(lex_position& lp, char_stream& s, char c) {
  std::string digits(1, c);
  while (is_digit(s.peek())) digits.push_back(static_cast<char>(next_char(lp, s)));
  return digits;
}

char read_digit(lex_position& lp, char_stream& s) {
  const int c = next_char(lp, s);
  if (!is_digit(c)) lex_error(lp, "digit expected");
  return static_cast<char>(c);
}

double read_numeric(lex_position& lp, char_stream& s, char c) {
  std::string text = read_int(lp, s, c);
  // Two dots are a range ("1..5"): they stay for the next tokens.
  if (s.peek() == '.' && s.peek(1) != '.') {
    text.push_back(static_cast<char>(next_char(lp, s)));
    while (is_digit(s.peek())) text.push_back(static_cast<char>(next_char(lp, s)));
  }
  // Once the "e" is consumed there is no way back, so a digit must follow. "1.5e3" grows from "1"
  // to "1.5" to "1.5e", then read_digit takes the 3 and read_int adds any digits after it, giving
  // 1500.
  if (s.peek() == 'e') {
    text.push_back(static_cast<char>(next_char(lp, s)));
    if (s.peek() == '+' || s.peek() == '-') text.push_back(static_cast<char>(next_char(lp, s)));
    text += read_int(lp, s, read_digit(lp, s));
  }
  // In the C locale whatever the user's; beyond the range of a double the
  // value is an infinity, below it zero.
  return Parsing::float_of_lexeme(text);
}

located_token next_token(lex_position& lp, char_stream& s) {
  int c;
  for (;;) {
    c = next_char(lp, s);
    if (c < 0) {
      const position here = read_nc_pos(lp);
      // Nothing is consumed at the end, so a later call arrives here again and gives the same
      // location.
      return {{lp.file, here, here}, token(K::EOI)};
    }
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    if (c == '#') {
      read_comment(lp, s);
      continue;
    }
    break;
  }
  // Taken before the token is built, because the calls below move the counters on.
  const position start = read_cur_pos(lp);
  const char ch = static_cast<char>(c);
  token t;
  if (is_letter(c) || c == '_') {
    t = ident_or_kwd(lp, s, ch);
  } else if (is_digit(c)) {
    t = token::numeric(read_numeric(lp, s, ch));
  } else if (c == '"') {
    t = token::string(read_string(lp, s));
  } else if (c == '-') {
    // Only a look, not a read: in "-5" the 5 must remain for the next token.
    if (s.peek() == '>') {
      next_char(lp, s);
      t = token(K::Arrow);
    } else {
      t = token(K::Minus);
    }
  } else if (const K k = punctuation_kind(c); k != K::EOI) {
    t = token(k);
  } else {
    lex_error(lp, "illegal character " + escaped(ch));
  }
  // The counters now stand just after the last character of the token: an arrow at the start of a
  // text runs from column 0 to column 1.
  return {{lp.file, start, read_cur_pos(lp)}, std::move(t)};
}

}  // namespace Nlex
