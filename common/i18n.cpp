#include "common/i18n.hpp"

#include <sys/stat.h>

#include <unordered_map>

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "common/regular_file.hpp"
#include "common/utils.hpp"

namespace I18n {

namespace {

struct State {
  std::optional<std::string> lexicon_file;  // computed on first use when init was not called
  // Key -> translation for the current language; an absent translation
  // records a key whose entry has no usable text. A later entry of the file
  // replaces an earlier one.
  std::unordered_map<std::string, std::optional<std::string>> lexicon;
  double lexicon_date = 0.0;  // modification time of the file when last read
  bool highlight = false;
  std::string current_lang = "en";
};

State& state() {
  static State s;
  return s;
}

const char* const lexicon_name = "corvane.lexicon";

std::string join_path(const std::string& dir, const char* name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The directory of the running executable, "." when it cannot be found.
std::string executable_dir() {
  const std::optional<std::string> path = Utils::executable_path();
  if (!path) return ".";
  const std::string& buf = *path;
  const std::size_t slash = buf.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return buf.substr(0, slash);
}

// The modification time of a file in seconds, or nothing when it cannot be
// read.
std::optional<double> modification_time(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
}

// The whole content of a file, or nothing when it cannot be opened or read
// or is not a regular file (a FIFO, a device: never waited for, never read
// without end).
std::optional<std::string> read_file(const std::string& path) {
  try {
    return Regular_file::read(path);
  } catch (const Sys_error&) {
    return std::nullopt;
  }
}

// The lines of the lexicon, continuations joined.
class Line_reader {
 public:
  explicit Line_reader(const std::string& content) : s_(content) {}

  // The next logical line; false at the end of the file, also when it
  // comes inside a continuation (that unfinished line is dropped).
  bool next(std::string& line) {
    if (!physical(line)) return false;
    while (!line.empty() && line.back() == '\\') {
      line.pop_back();
      std::string more;
      if (!physical(more)) return false;
      const std::size_t k = more.find_first_not_of(" \t");
      if (k != std::string::npos) line.append(more, k, std::string::npos);
    }
    return true;
  }

 private:
  bool physical(std::string& line) {
    if (pos_ >= s_.size()) return false;
    std::size_t nl = s_.find('\n', pos_);
    if (nl == std::string::npos) nl = s_.size();
    line.assign(s_, pos_, nl - pos_);
    pos_ = nl + 1;
    return true;
  }

  const std::string& s_;
  std::size_t pos_ = 0;
};

// " ." at the end keeps the blank and loses the dot; "." alone is empty.
std::string trailing_dot(std::string t) {
  if (t == ".")
    t.clear();
  else if (t.size() >= 3 && t.ends_with(" ."))
    t.pop_back();
  return t;
}

// Backslash-n is a line feed; at the first other backslash the rest stays
// as written.
std::string escapes(const std::string& t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\\') {
      out += t[i];
    } else if (i + 1 < t.size() && t[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out.append(t, i, std::string::npos);
      break;
    }
  }
  return out;
}

std::string text_of(const std::string& raw) { return escapes(trailing_dot(raw)); }

// Reads the entry of `key` (the lines after its key line) and records its
// translation for the language `lang`.
void read_entry(Line_reader& in, const std::string& key, const std::string& lang, State& st) {
  std::optional<std::string> pending;
  std::string line;
  while (in.next(line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) break;
    const std::string line_lang = line.substr(0, colon);
    const std::string text = text_of(line.size() > colon + 2 ? line.substr(colon + 2) : std::string());
    if (line_lang == lang) {
      st.lexicon.insert_or_assign(key, text);
      return;
    }
    if (line_lang.size() < lang.size() && lang.starts_with(line_lang))
      pending = text;  // fr for fr_CA
    else if (key.starts_with("~") && line_lang == "en" && !pending)
      pending = text;  // help texts fall back to English
  }
  if (pending && !pending->empty())
    st.lexicon.insert_or_assign(key, *pending);
  else
    st.lexicon.insert_or_assign(key, std::nullopt);
}

void parse_lexicon(const std::string& content, State& st) {
  Line_reader in(content);
  std::string line;
  while (in.next(line)) {
    const std::string t = text_of(line);
    if (t == "highlight_missing") {
      st.highlight = true;
    } else if (t.starts_with("    ")) {
      const std::string key = t.substr(4);
      if (st.current_lang.empty())
        st.lexicon.insert_or_assign(key, key);  // the entry's lines are read as ordinary lines
      else
        read_entry(in, key, st.current_lang, st);
    }
  }
}

// Reads the file into the lexicon; false (nothing changed) when it cannot
// be read.
bool load(State& st) {
  const std::optional<std::string> content = read_file(lexicon_file());
  if (!content) return false;
  st.lexicon.clear();
  parse_lexicon(*content, st);
  return true;
}

// Reads the lexicon again when the file is newer than the last reading. A
// file that disappears or cannot be read leaves the last translations.
void refresh(State& st) {
  const std::optional<double> date = modification_time(lexicon_file());
  if (!date || *date <= st.lexicon_date) return;
  if (load(st)) st.lexicon_date = *date;
}

// True when the conversions of both texts are the same for Printf::sprintf.
bool same_conversions(std::string_view format, std::string_view translation) {
  try {
    return Printf::conversions(format) == Printf::conversions(translation);
  } catch (const Invalid_argument&) {
    return false;
  }
}

}  // namespace

void init(const char* argv0) {
  std::string dir;
  const std::string prog = argv0 != nullptr ? argv0 : "";
  const std::size_t slash = prog.rfind('/');
  if (slash == std::string::npos)
    dir = executable_dir();  // invoked through the PATH: not the current directory
  else
    dir = slash == 0 ? "/" : prog.substr(0, slash);
  State& st = state();
  st.lexicon_file = join_path(dir, lexicon_name);
  st.lexicon.clear();
  st.lexicon_date = 0.0;
  st.current_lang = "en";
}

void set_lexicon_file(const std::string& path) {
  State& st = state();
  st.lexicon_file = path;
  st.lexicon.clear();
  st.lexicon_date = 0.0;
}

const std::string& lexicon_file() {
  State& st = state();
  if (!st.lexicon_file) st.lexicon_file = join_path(executable_dir(), lexicon_name);
  return *st.lexicon_file;
}

void set_lang(const std::string& lang) {
  State& st = state();
  if (lang == st.current_lang) return;
  st.current_lang = lang;
  st.lexicon_date = 0.0;
}

const std::string& current_lang() { return state().current_lang; }

void highlight_missing(bool on) { state().highlight = on; }

void read_lexicon() { load(state()); }

Lookup gen_transl(std::string_view key) {
  State& st = state();
  refresh(st);
  const auto it = st.lexicon.find(std::string(key));
  if (it == st.lexicon.end()) return {Lookup::No_entry, {}};
  if (!it->second) return {Lookup::No_translation, {}};
  return {Lookup::Translation, *it->second};
}

std::string missing(std::string_view key) {
  if (!state().highlight) return std::string(key);
  std::string out;
  out.reserve(key.size() + 2);
  out += '{';
  out += key;
  out += '}';
  return out;
}

std::string transl(std::string_view key) {
  Lookup r = gen_transl(key);
  switch (r.kind) {
    case Lookup::Translation:
      return std::move(r.text);
    case Lookup::No_entry:
      if (state().current_lang.empty()) return std::string(key);
      return missing(key);
    case Lookup::No_translation:
      break;
  }
  return missing(key);
}

std::string ftransl(std::string_view format) {
  const Lookup r = gen_transl(format);
  if (r.kind == Lookup::Translation) return valid_format(format, r.text);
  if (r.kind == Lookup::No_entry && state().current_lang.empty()) return std::string(format);
  return missing(format);
}

std::optional<std::string> ptransl(std::string_view key) {
  Lookup r = gen_transl(key);
  if (r.kind == Lookup::Translation && r.text != key) return std::move(r.text);
  return std::nullopt;
}

bool contain_utf_8_chars(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 128) return true;
  return false;
}

std::string n8transl(std::string_view key) {
  std::string t = transl(key);
  if (contain_utf_8_chars(t)) return std::string(key);
  return t;
}

bool check_format(std::string_view f, std::string_view t) {
  // Both texts are scanned together up to their last character; a '%' in
  // last position is not a conversion.
  const std::size_t fl = f.empty() ? 0 : f.size() - 1;
  const std::size_t tl = t.empty() ? 0 : t.size() - 1;
  std::size_t i = 0, j = 0;
  while (i < fl && j < tl) {
    if (f[i] == '%' && t[j] == '%') {
      if (f[i + 1] != t[j + 1]) return false;
      i += 2;
      j += 2;
    } else if (f[i] == '%') {
      ++j;
    } else if (t[j] == '%') {
      ++i;
    } else {
      ++i;
      ++j;
    }
  }
  for (; i < fl; ++i)
    if (f[i] == '%') return false;
  for (; j < tl; ++j)
    if (t[j] == '%') return false;
  return true;
}

std::string valid_format(std::string_view format, std::string_view translation) {
  if (check_format(format, translation) && same_conversions(format, translation)) return std::string(translation);
  return missing(format);
}

// ---------------------------------------------------------------------------
// Conditional composition

namespace {

// The constructs "@(" content ")": the index of the ')' closing the one that
// opens at i, or npos.
std::size_t construct_close(const std::string& s, std::size_t i) { return s.find(')', i + 2); }

bool is_construct(const std::string& s, std::size_t i) { return s.compare(i, 2, "@(") == 0; }

// Pass 1: removes the flag constructs and returns the flags.
std::string take_flags(std::string& s) {
  std::string out, flags;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_construct(s, i)) {
      out += s[i++];
      continue;
    }
    const std::size_t close = construct_close(s, i);
    if (close == std::string::npos) {
      out.append(s, i, std::string::npos);
      break;
    }
    const std::string content = s.substr(i + 2, close - i - 2);
    if (content == "&" && close + 1 < s.size()) {
      i = close + 2;  // "@(&)" glues: it goes with the character after it
    } else if (content.size() >= 2 && (content[1] == '?' || content[1] == '-')) {
      out.append(s, i, close + 1 - i);  // a choice or a move: later passes
      i = close + 1;
    } else {
      flags += content;
      i = close + 1;
    }
  }
  s = std::move(out);
  return flags;
}

// The text a choice "c?then:else" selects. Branches may hold choices of
// their own; a ':' ends the innermost then-part it meets, like the
// conditional operator of C. Evaluated in one pass with an explicit stack,
// so deep nesting costs no recursion.
std::string choose(const std::string& content, const std::string& flags) {
  struct Frame {
    bool cond;        // the flag is set: the then-part is taken
    bool in_else;     // reading the else-part
    bool parent_ctx;  // the enclosing branch is a then-part
    bool ctx() const { return !in_else || parent_ctx; }
    bool selected() const { return in_else ? !cond : cond; }
  };
  std::vector<Frame> stack;
  std::size_t unselected = 0;  // frames whose branch being read is not taken
  std::string out;
  std::size_t i = 0;
  const auto ctx = [&] { return !stack.empty() && stack.back().ctx(); };
  while (i < content.size()) {
    if (content[i] == ':' && ctx()) {
      while (stack.back().in_else) {  // else-parts end at this ':'
        if (!stack.back().selected()) --unselected;
        stack.pop_back();
      }
      Frame& f = stack.back();
      if (!f.selected()) --unselected;
      f.in_else = true;
      if (!f.selected()) ++unselected;
      ++i;
    } else if (i + 1 < content.size() && content[i + 1] == '?') {
      const Frame f{flags.find(content[i]) != std::string::npos, false, ctx()};
      if (!f.selected()) ++unselected;
      stack.push_back(f);
      i += 2;
    } else {
      if (unselected == 0) out += content[i];
      ++i;
    }
  }
  return out;
}

// Pass 2: replaces every choice by the branch its flag selects.
void make_choices(std::string& s, const std::string& flags) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t close = is_construct(s, i) ? construct_close(s, i) : std::string::npos;
    if (close == std::string::npos || close < i + 4 || s[i + 3] != '?') {
      out += s[i++];
      continue;
    }
    out += choose(s.substr(i + 2, close - i - 2), flags);
    i = close + 1;
  }
  s = std::move(out);
}

// Pass 3: performs the moves "@(n-)" and "@(n--)", leftmost first, until
// none is left.
void make_moves(std::string& s) {
  while (true) {
    std::size_t p = 0;
    std::size_t len = 0;
    for (; p + 5 <= s.size(); ++p) {
      if (!is_construct(s, p) || s[p + 2] < '0' || s[p + 2] > '9') continue;
      if (s.compare(p + 3, 2, "-)") == 0) {
        len = 5;
        break;
      }
      if (s.compare(p + 3, 3, "--)") == 0) {
        len = 6;
        break;
      }
    }
    if (len == 0) return;
    const int n = s[p + 2] - '0';
    std::size_t start = n == 0 ? p : 0;
    int blanks = 0;
    for (std::size_t k = p; n > 0 && k-- > 0;)
      if (s[k] == ' ' && ++blanks == n) {
        start = k + 1;
        break;
      }
    const std::string moved = s.substr(start, p - start);
    std::size_t after = p + len;
    if (after < s.size() && s[after] == ' ') ++after;
    std::string rest = s.substr(after);
    s.resize(start);
    if (len == 5) {
      s += rest;
      if (!moved.empty()) s += (s.empty() || s.back() == ' ' ? "" : " ") + moved;
    } else {
      std::size_t w = rest.find_first_not_of(' ');
      w = w == std::string::npos ? rest.size() : rest.find(' ', w);
      if (w == std::string::npos) w = rest.size();
      s += rest.substr(0, w);
      if (!moved.empty()) s += (s.empty() || s.back() == ' ' ? "" : " ") + moved;
      s += rest.substr(w);
    }
  }
}

}  // namespace

std::string ctransl(const std::vector<std::string>& words) {
  std::string s;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) s += ' ';
    s += words[i];
  }
  const std::string flags = take_flags(s);
  make_choices(s, flags);
  make_moves(s);
  return s;
}

}  // namespace I18n
