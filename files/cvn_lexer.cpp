/*
 * Turns the characters of a read buffer into tokens on demand. The free function lexer skips
 * blanks, decides by the first character and advances the buffer past exactly one token; names go
 * through a hash table of the reserved words, built on first use from the same list that gives the
 * token names. The class stream wraps a lexer function with one slot of lookahead. Its consuming
 * methods empty that slot before touching the buffer, and an embedded expression may be read only
 * while the slot is empty, because both grammars share the buffer's read position.
 */
#include "files/cvn_lexer.hpp"

#include <array>
#include <iterator>
#include <string_view>
#include <vector>

#include "files/lexerexpression.hpp"
#include "files/parserexpression.hpp"

namespace Cvn_lexer {

namespace {

using Parsing::digits_at;
using Parsing::is_digit;
using Parsing::is_letter;

using K = token_kind;

struct keyword_entry {
  const char* word;
  K kind;
};

// The rows follow the enumerators from INCLUDE to FALSE. name_of_token_kind finds a keyword's name
// by its position here, so two swapped rows would swap the reported names even though lexing still
// gave the right kinds.
constexpr keyword_entry keyword_entries[] = {
    {"include", K::INCLUDE},
    {"def", K::DEF},
    {"main", K::MAIN},
    {"application", K::APPLICATION},
    {"description", K::DESCRIPTION},
    {"operation_group", K::OG},
    {"software_component", K::XSC},
    {"constraint", K::CONSTRAINT},
    {"absolute", K::ABSOLUTE},
    {"relative", K::RELATIVE},
    {"union", K::UNION},
    {"disjunction", K::DISJUNCTION},
    {"corvane_version", K::CORVANE_VERSION},
    {"initseq", K::INIT_SEQ},
    {"loopseq", K::LOOP_SEQ},
    {"endseq", K::END_SEQ},
    {"code_phases", K::CODE_PHASES},
    {"constant", K::CONSTANT},
    {"sensor", K::SENSOR},
    {"actuator", K::ACTUATOR},
    {"memory", K::DELAY},
    {"algorithm", K::ALGORITHM},
    {"internal", K::INTERNAL},
    {"attach_all", K::ATTACH_ALL},
    {"attach_ref", K::ATTACH_REF},
    {"attach_condi", K::ATTACH_CONDI},
    {"attach_condo", K::ATTACH_CONDO},
    {"attach_explode", K::ATTACH_EXPLODE},
    {"attach_implode", K::ATTACH_IMPLODE},
    {"conditions", K::CONDITIONS},
    {"references", K::REFERENCES},
    {"dependences", K::DEPENDANCES},
    {"strong_precedence_data", K::STRONGPRECEDENCEDATA},
    {"weak_precedence_data", K::WEAKPRECEDENCEDATA},
    {"precedence", K::PRECEDENCE},
    {"data", K::DATA},
    {"condition_synchro", K::CONDITION_SYNCHRO},
    {"architecture", K::ARCHITECTURE},
    {"operator", K::OPERATOR},
    {"operators", K::OPERATORS},
    {"gate", K::GATE},
    {"media", K::MEDIA},
    {"medias", K::MEDIAS},
    {"sampp", K::SAMPP},
    {"sammp", K::SAMMP},
    {"ram", K::RAM},
    {"broadcast", K::BROADCAST},
    {"no_broadcast", K::NOBROADCAST},
    {"extra_durations_operator", K::EXTRA_DURATIONS_OPERATOR},
    {"extra_durations_media", K::EXTRA_DURATIONS_MEDIA},
    {"connections", K::CONNECTIONS},
    {"ports", K::PORTS},
    {"schedules", K::SCHEDULES},
    {"operation_scheduled", K::OPERATION_SCHEDULED},
    {"scheduled", K::SCHEDULED},
    {"calcul", K::CALCUL},
    {"communication", K::COMMUNICATION},
    {"send", K::SEND},
    {"receive", K::RECEIVE},
    {"sync", K::SYNC},
    {"send_synchro", K::SEND_SYNCHRO},
    {"receive_synchro", K::RECEIVE_SYNCHRO},
    {"read", K::READ},
    {"write", K::WRITE},
    {"ihm", K::IHM},
    {"condI", K::CONDI},
    {"condO", K::CONDO},
    {"explode", K::EXPLODE},
    {"implode", K::IMPLODE},
    {"synchro_constant", K::SYNCHRO_CONSTANT},
    {"cond_level", K::COND_LEVEL},
    {"schedule_dependences", K::SCHEDULE_DEPENDENCES},
    {"schedule_conditions", K::SCHEDULE_CONDITIONS},
    {"on", K::ON},
    {"true", K::TRUE},
    {"false", K::FALSE},
};
static_assert(std::size(keyword_entries) == 76, "the file format reserves 76 words");
// Last minus first is 75 for 76 consecutive enumerators. A new word therefore needs a row, an
// enumerator at the same place and both numbers raised.
static_assert(static_cast<int>(K::FALSE) - static_cast<int>(K::INCLUDE) == 75, "one token per reserved word");

// Indexed by the enumerator's value, from NAME at 0 to DOT at 27, so INCLUDE must come directly
// after DOT.
constexpr const char* punctuation_names[] = {
    "NAME", "STRING", "FLOAT", "COMMENT", "EOF",  "IN",   "OUT",  "AND",  "TO",   "BACKARROW",
    "AT",   "EQU",    "BACKSLASH", "DIV", "MINUS", "BAR", "LDIM", "RDIM", "LARG", "RARG",
    "LLIST", "RLIST", "LPAR", "RPAR", "COL",  "COMMA", "SCOL", "DOT"};
static_assert(std::size(punctuation_names) == static_cast<std::size_t>(K::INCLUDE), "one name per token");

// The token names of the keywords: the word in capitals but for the
// exceptions of the table.
const std::vector<std::string>& keyword_token_names() {
  // Built once and not changed afterwards, which keeps the c_str() pointers that
  // name_of_token_kind hands out valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const keyword_entry& e : keyword_entries) {
      std::string n;
      switch (e.kind) {
        case K::OG: n = "OG"; break;
        case K::XSC: n = "XSC"; break;
        case K::INIT_SEQ: n = "INIT_SEQ"; break;
        case K::LOOP_SEQ: n = "LOOP_SEQ"; break;
        case K::END_SEQ: n = "END_SEQ"; break;
        case K::DELAY: n = "DELAY"; break;
        case K::DEPENDANCES: n = "DEPENDANCES"; break;
        case K::STRONGPRECEDENCEDATA: n = "STRONGPRECEDENCEDATA"; break;
        case K::WEAKPRECEDENCEDATA: n = "WEAKPRECEDENCEDATA"; break;
        case K::NOBROADCAST: n = "NOBROADCAST"; break;
        default:
          // Only a to z are shifted; the underscore and letters already in capitals pass through,
          // so "condI" gives "CONDI".
          for (const char* p = e.word; *p != '\0'; ++p) n += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
      }
      out.push_back(std::move(n));
    }
    return out;
  }();
  return names;
}

// The length must cover the whole lexeme: 2 for the arrows, otherwise the default 1.
token single(Parsing::lexbuf& b, K k, std::size_t length = 1) {
  b.advance(length);
  return token{k, {}, 0.0};
}

// A number whose first digit is k places after the read position (k is 1
// after a sign).
token number(Parsing::lexbuf& b, std::size_t k) {
  const std::size_t start = b.pos();
  // n is the length accepted so far, sign included. For "1.5e-3" it goes from 1 to 3 with the
  // fraction, then to 6 with the exponent.
  std::size_t n = k + digits_at(b, k);
  if (b.peek(n) == '.') n += 1 + digits_at(b, n + 1);
  if (b.peek(n) == 'e') {
    const std::size_t sign = (b.peek(n + 1) == '+' || b.peek(n + 1) == '-') ? 1 : 0;
    // The exponent counts only when at least one digit follows. Otherwise n stays before the "e",
    // which is left for the next token: "2em" is the number 2 and then the name em.
    if (const std::size_t x = digits_at(b, n + 1 + sign); x > 0) n += 1 + sign + x;
  }
  b.advance(n);
  return token{K::FLOAT, {}, Parsing::float_of_lexeme(b.since(start))};
}

[[noreturn]] void empty_token() { throw Failure("lexing: empty token"); }

}  // namespace

// Values below 28 index the punctuation names and the rest are offset by 28: DEF is 29, so it
// reads entry 1 of the keyword names.
const char* name_of_token_kind(token_kind k) {
  const auto i = static_cast<std::size_t>(k);
  if (i < std::size(punctuation_names)) return punctuation_names[i];
  return keyword_token_names()[i - std::size(punctuation_names)].c_str();
}

const std::vector<std::pair<std::string, token_kind>>& keywords() {
  static const std::vector<std::pair<std::string, token_kind>> table = [] {
    std::vector<std::pair<std::string, token_kind>> out;
    for (const keyword_entry& e : keyword_entries) out.emplace_back(e.word, e.kind);
    return out;
  }();
  return table;
}

namespace {

// The keyword table: open addressing over a cheap hash of the length and
// three letters, so that a name, which is most often no keyword, is settled
// in a probe or two.
constexpr std::size_t keyword_slots = 512;

// The mask keeps the low nine bits, which works as a remainder only because keyword_slots is a
// power of two. For "def" the sum is 111 + 700 + 306 + 101 = 1218, which gives slot 194. The word
// must not be empty, since its first and last letters are read.
std::size_t keyword_hash(std::string_view w) {
  const auto at = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(w[i])); };
  return (w.size() * 37 + at(0) * 7 + at(w.size() - 1) * 3 + at(w.size() / 2)) & (keyword_slots - 1);
}

struct keyword_slot {
  // Views the string literals of keyword_entries, so nothing is copied and the view cannot dangle.
  std::string_view word;  // empty for a free slot
  token_kind kind = token_kind::NAME;
};

}  // namespace

std::optional<token_kind> keyword(std::string_view word) {
  // Looked up for every name of a file.
  static const std::vector<keyword_slot> table = [] {
    std::vector<keyword_slot> out(keyword_slots);
    for (const keyword_entry& e : keyword_entries) {
      // A taken slot sends the word to the next free one, wrapping from 511 to 0. The lookup below
      // must step in the same way to find it again.
      std::size_t h = keyword_hash(e.word);
      while (!out[h].word.empty()) h = (h + 1) & (keyword_slots - 1);
      out[h] = {e.word, e.kind};
    }
    return out;
  }();
  // Needed before hashing, which reads w[0] and w[size - 1].
  if (word.empty()) return std::nullopt;
  for (std::size_t h = keyword_hash(word);; h = (h + 1) & (keyword_slots - 1)) {
    const keyword_slot& s = table[h];
    // A free slot proves that the word is absent. With 76 words in 512 slots there is always one
    // to reach, so the loop ends.
    if (s.word.empty()) return std::nullopt;
    if (s.word == word) return s.kind;
  }
}

namespace {

// The bytes that continue a name.
const std::array<bool, 256>& name_bytes() {
  // Covers all 256 byte values, so the lexer can index it with an unsigned char without a range
  // check.
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = is_letter(c) || is_digit(c) || c == '_' || c == '-';
    return t;
  }();
  return table;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

token lexer(Parsing::lexbuf& b) {
  const std::string_view text = b.text();
  for (;;) {
    // The blanks before the token, in one step.
    std::size_t at = b.pos();
    while (at < text.size() && is_blank(text[at])) ++at;
    // The blanks go through the buffer's advance, newlines included, because the buffer does the
    // line counting.
    if (at > b.pos()) b.advance(at - b.pos());
    const int c = b.peek();
    // Nothing is consumed at the end of the input, so asking again gives EOF_TOKEN again.
    if (c < 0) return token{K::EOF_TOKEN, {}, 0.0};
    if (is_letter(c) || c == '_') {
      const std::size_t start = b.pos();
      const std::array<bool, 256>& continues = name_bytes();
      std::size_t end = start + 1;
      while (end < text.size() && continues[static_cast<unsigned char>(text[end])]) ++end;
      b.advance(end - start);
      const std::string_view word = text.substr(start, end - start);
      // The name is scanned whole before the lookup, so "defx" and "def-1" stay names although
      // they begin with a reserved word.
      if (const std::optional<token_kind> k = keyword(word)) return token{*k, {}, 0.0};
      return token{K::NAME, std::string(word), 0.0};
    }
    if (is_digit(c)) return number(b, 0);
    switch (c) {
      case '#': {
        const std::size_t eol = b.text().find('\n', b.pos());
        // Stops before the newline, which the next call skips as a blank; a comment on the last
        // line may end with the input instead.
        b.advance((eol == std::string_view::npos ? b.text().size() : eol) - b.pos());
        return token{K::COMMENT, {}, 0.0};
      }
      case '"': {
        const std::string_view text = b.text();
        const std::size_t start = b.pos();
        const std::size_t close = text.find('"', start + 1);
        // Thrown before any advance, so the buffer still stands on the opening quote when the
        // error is reported.
        if (close == std::string_view::npos) throw Failure("lexing: unterminated string");
        std::size_t end = close + 1;
        while (end < text.size() && text[end] == '"') ++end;
        b.advance(end - start);
        // Drops one quote at each end. For a quote, ab and two quotes, end - start is 5 and the
        // value is the 3 characters after the first; two quotes alone give an empty text.
        return token{K::STRING, std::string(text.substr(start + 1, end - start - 2)), 0.0};
      }
      case '+':
        if (!is_digit(b.peek(1))) empty_token();
        return number(b, 1);
      case '-':
        // The digit test comes first, so a minus directly before a digit belongs to the number.
        // MINUS is given only when something else follows, as in "- 3" or "-x".
        if (is_digit(b.peek(1))) return number(b, 1);
        return single(b, b.peek(1) == '>' ? K::TO : K::MINUS, b.peek(1) == '>' ? 2 : 1);
      case '<':
        // The arrow wins over LARG even where an argument list starts with a negative number;
        // rules::args_opt undoes that case by stepping the buffer back one character.
        return single(b, b.peek(1) == '-' ? K::BACKARROW : K::LARG, b.peek(1) == '-' ? 2 : 1);
      case '?': return single(b, K::IN);
      case '!': return single(b, K::OUT);
      case '&': return single(b, K::AND);
      case '@': return single(b, K::AT);
      case '=': return single(b, K::EQU);
      case '\\': return single(b, K::BACKSLASH);
      case '/': return single(b, K::DIV);
      case '|': return single(b, K::BAR);
      case '[': return single(b, K::LDIM);
      case ']': return single(b, K::RDIM);
      case '>': return single(b, K::RARG);
      case '{': return single(b, K::LLIST);
      case '}': return single(b, K::RLIST);
      case '(': return single(b, K::LPAR);
      case ')': return single(b, K::RPAR);
      case ':': return single(b, K::COL);
      case ',': return single(b, K::COMMA);
      case ';': return single(b, K::SCOL);
      case '.': return single(b, K::DOT);
      default: empty_token();
    }
  }
}

const token& stream::peek() {
  if (!has_ahead_) {
    // The flag is set only after the lexer returns, so a Failure leaves no token pending. The
    // reference returned here refers to the slot, which a later read overwrites.
    ahead_ = lexer_(buf_);
    has_ahead_ = true;
  }
  return ahead_;
}

void stream::skip() {
  if (!has_ahead_) {
    lexer_(buf_);
    return;
  }
  // Clearing the flag is enough to consume the token; its old contents stay until the next peek
  // assigns over them.
  has_ahead_ = false;
}

std::string stream::next_text() {
  if (!has_ahead_) return lexer_(buf_).text;
  has_ahead_ = false;
  // Moves the text out of the slot, which is sound because the flag is already cleared. The kind
  // is not checked: a token without a value gives an empty string, so callers peek first.
  return std::move(ahead_.text);
}

token stream::next() {
  if (!has_ahead_) return lexer_(buf_);
  has_ahead_ = false;
  return std::move(ahead_);
}

Symbolic::expression stream::embedded_expression() {
  // A token read ahead has already moved the buffer past its own characters, and the expression
  // would lose them.
  if (has_ahead_) throw Invalid_argument("Cvn_lexer.stream.embedded_expression: a token was read ahead");
  return Parserexpression::expression(&Lexerexpression::lexer, buf_);
}

}  // namespace Cvn_lexer
