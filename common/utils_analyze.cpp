// The tokenizer of the entry dialogs.
//
// Patterns are written in the classic Emacs syntax, where groups are \( \)
// and alternation is \|, and where ( ) | { } are plain characters. They are
// translated once into POSIX extended syntax and run with regcomp/regexec in
// the C locale (bytes, whatever the user's locale): the POSIX engine keeps
// no recursion stack, so long texts are safe.
//
// Line semantics follow the classic syntax: "." does not match a line feed,
// ^ and $ match at line boundaries, and a negated bracket [^...] does match
// a line feed. POSIX REG_NEWLINE gives the first two but keeps line feeds out
// of every negated bracket, so such a bracket is rewritten as ([^...]|\n);
// the extra POSIX group is hidden by a table from the pattern's groups to
// the POSIX groups.
#include <regex.h>

#include <clocale>
#include <cstring>
#include <limits>
#include <locale.h>

#include "common/utils.hpp"

namespace Utils {

namespace {

[[noreturn]] void bad_pattern(const std::string& why) { throw Invalid_argument("Utils.analyze: " + why); }

// A pattern translated into POSIX extended syntax.
struct Posix_pattern {
  std::string text;
  std::size_t posix_groups = 0;           // groups of the POSIX pattern
  std::vector<std::size_t> group_index;  // pattern group k (from 1) -> POSIX group group_index[k - 1]
};

// The characters of a typed list that separate its items: text made of
// them alone is no element left out.
constexpr const char* separators = " \n=<>\\|,;.";

bool ere_special(char c) { return std::strchr(".[]()|{}*+?^$\\", c) != nullptr; }

void append_literal(std::string& out, char c) {
  if (ere_special(c)) out += '\\';
  out += c;
}

// The end (index after the closing ']') of the bracket expression opening
// at p[i] == '['.
std::size_t bracket_end(std::string_view p, std::size_t i) {
  std::size_t j = i + 1;
  if (j < p.size() && p[j] == '^') ++j;
  if (j < p.size() && p[j] == ']') ++j;  // a leading ']' is a member
  while (j < p.size() && p[j] != ']') {
    if (p[j] == '[' && j + 1 < p.size() && (p[j + 1] == ':' || p[j + 1] == '.' || p[j + 1] == '=')) {
      // [:class:], [.coll.], [=equiv=]: runs to the matching "x]"
      const char kind = p[j + 1];
      std::size_t k = j + 2;
      while (k + 1 < p.size() && !(p[k] == kind && p[k + 1] == ']')) ++k;
      if (k + 1 >= p.size()) bad_pattern("unmatched [");
      j = k + 2;
    } else {
      ++j;
    }
  }
  if (j >= p.size()) bad_pattern("unmatched [");
  return j + 1;
}

Posix_pattern translate(std::string_view p) {
  Posix_pattern out;
  out.text.reserve(p.size() + 16);
  std::vector<std::size_t> open;  // pattern groups still open
  bool at_start = true;           // a context where * + ? are plain and ^ anchors
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '\0') bad_pattern("NUL character");
    if (c == '\\') {
      if (i + 1 == p.size()) {  // a final backslash stands for itself
        out.text += "\\\\";
        ++i;
        at_start = false;
        continue;
      }
      const char n = p[i + 1];
      i += 2;
      switch (n) {
        case '(':
          out.text += '(';
          out.group_index.push_back(++out.posix_groups);
          open.push_back(out.group_index.size());
          at_start = true;
          continue;
        case ')':
          if (open.empty()) bad_pattern("unmatched \\)");
          open.pop_back();
          out.text += ')';
          break;
        case '|':
          out.text += '|';
          at_start = true;
          continue;
        case '{':  // interval \{m,n\}
          out.text += '{';
          break;
        case '}':
          out.text += '}';
          break;
        case 'w':
        case 'W':
        case 'b':
        case 'B':
        case '<':
        case '>':
        case '`':
        case '\'':
          out.text += '\\';
          out.text += n;
          break;
        default:
          if (n >= '1' && n <= '9') {
            const std::size_t k = static_cast<std::size_t>(n - '0');
            if (k > out.group_index.size()) bad_pattern("reference to an undefined group");
            const std::size_t posix = out.group_index[k - 1];
            if (posix > 9) bad_pattern("back reference beyond group 9");
            out.text += '\\';
            out.text += static_cast<char>('0' + posix);
          } else {
            append_literal(out.text, n);
          }
          break;
      }
      at_start = false;
      continue;
    }
    if (c == '[') {
      const std::size_t end = bracket_end(p, i);
      const std::string_view br = p.substr(i, end - i);
      if (br.size() > 1 && br[1] == '^' && br.find('\n') == std::string_view::npos) {
        out.text += '(';
        out.text += br;
        out.text += "|\n)";
        ++out.posix_groups;
      } else {
        out.text += br;
      }
      i = end;
      at_start = false;
      continue;
    }
    switch (c) {
      case '*':
      case '+':
      case '?':
        if (at_start)
          append_literal(out.text, c);
        else
          out.text += c;
        break;
      case '^':
        if (at_start) {
          out.text += '^';
          ++i;
          continue;  // still at the start: "^*" is a plain star
        }
        out.text += "\\^";
        break;
      case '$': {
        const std::string_view rest = p.substr(i + 1);
        if (rest.empty() || rest.starts_with("\\)") || rest.starts_with("\\|"))
          out.text += '$';
        else
          out.text += "\\$";
        break;
      }
      case '.':
        out.text += '.';
        break;
      default:
        append_literal(out.text, c);
        break;
    }
    ++i;
    at_start = false;
  }
  if (!open.empty()) bad_pattern("unmatched \\(");
  return out;
}

// Runs its body in the C locale of the calling thread, so that the engine
// reads bytes whatever locale the program set.
class C_locale_scope {
 public:
  C_locale_scope() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (c_ == static_cast<locale_t>(0)) throw Failure("Utils.analyze: no C locale");
    old_ = uselocale(c_);
  }
  ~C_locale_scope() {
    uselocale(old_);
    freelocale(c_);
  }
  C_locale_scope(const C_locale_scope&) = delete;
  C_locale_scope& operator=(const C_locale_scope&) = delete;

 private:
  locale_t c_;
  locale_t old_;
};

class Compiled {
 public:
  explicit Compiled(const std::string& ere) {
    const int rc = regcomp(&re_, ere.c_str(), REG_EXTENDED | REG_NEWLINE);
    if (rc != 0) {
      char buf[256];
      regerror(rc, &re_, buf, sizeof buf);
      bad_pattern(buf);
    }
  }
  ~Compiled() { regfree(&re_); }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  const regex_t* get() const { return &re_; }

 private:
  regex_t re_;
};

}  // namespace

Analysis analyze(std::string_view text, std::string_view pattern) {
  // The number of groups a match reports: every "\(" of the pattern text.
  std::size_t g = 0;
  for (std::size_t k = 0; k + 1 < pattern.size(); ++k)
    if (pattern[k] == '\\' && pattern[k + 1] == '(') ++g;

  if (text.size() >= static_cast<std::size_t>(std::numeric_limits<regoff_t>::max()))
    throw Invalid_argument("Utils.analyze: text too long");
  const Posix_pattern pp = translate(pattern);
  std::vector<std::vector<std::string>> matches;
  std::string warning;
  // The text between two matches (or before the first, after the last) is
  // left out; it is reported, without the separators around it, unless it
  // holds separators only.
  auto left_out = [&warning, text](std::size_t from, std::size_t to) {
    warning = with_left_out(std::move(warning), text.substr(from, to - from));
  };
  std::size_t read = 0;  // where the text left after the last match starts
  {
    C_locale_scope c_locale;
    const Compiled re(pp.text);
    std::vector<regmatch_t> m(pp.posix_groups + 1);
    const auto len = static_cast<regoff_t>(text.size());
    regoff_t pos = 0;
    while (true) {
      // REG_STARTEND searches text[pos .. len) while ^ still sees the
      // character before pos, and lets the text hold NUL bytes.
      m[0].rm_so = pos;
      m[0].rm_eo = len;
      if (regexec(re.get(), text.data(), m.size(), m.data(), REG_STARTEND) != 0) break;
      std::vector<std::string> groups;
      groups.reserve(g);
      for (std::size_t k = 1; k <= g; ++k) {
        std::string s;
        if (k <= pp.group_index.size()) {
          const regmatch_t& gm = m[pp.group_index[k - 1]];
          if (gm.rm_so >= 0 && gm.rm_eo >= gm.rm_so)
            s.assign(text.substr(static_cast<std::size_t>(gm.rm_so), static_cast<std::size_t>(gm.rm_eo - gm.rm_so)));
        }
        groups.push_back(std::move(s));
      }
      matches.push_back(std::move(groups));
      left_out(read, static_cast<std::size_t>(m[0].rm_so));
      read = static_cast<std::size_t>(m[0].rm_eo);
      // A match at the end of the text is the last one; an empty match
      // elsewhere ends the scan too, so that it cannot repeat forever.
      if (m[0].rm_eo >= len || m[0].rm_eo == m[0].rm_so) break;
      pos = m[0].rm_eo;
    }
  }
  left_out(read, text.size());
  return {std::move(matches), std::move(warning)};
}

std::string with_left_out(std::string warning, std::string_view piece) {
  const auto separator = [](char c) { return c != '\0' && std::strchr(separators, c) != nullptr; };
  while (!piece.empty() && separator(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && separator(piece.back())) piece.remove_suffix(1);
  return piece.empty() ? warning : with_ignored(std::move(warning), piece);
}

std::string with_ignored(std::string warning, std::string_view piece) {
  warning += warning.empty() ? "Syntax error; some elements may have been ignored: \"" : ", \"";
  warning += piece;
  warning += '"';
  return warning;
}

}  // namespace Utils
