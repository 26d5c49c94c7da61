#include "gencode/user_code_lexer.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace User_code_lexer {

namespace {

// The expander's state, one for the program.
struct state {
  std::unordered_map<std::string, std::string> names;  // key -> "$n"
  std::string output;    // the text outside blocks
  std::string block;     // the text of the blocks under way
  std::string messages;  // warnings and errors, in the order found
  std::vector<char> closing;  // the close character of each open block, innermost last
};

state& the_state() {
  static state s = [] {
    state s;
    s.names.reserve(131);
    s.output.reserve(256);
    s.block.reserve(128);
    s.messages.reserve(128);
    return s;
  }();
  return s;
}

const std::string quote_warning =
    ": characters ` or ' are reserved as m4 characters.\n    They are replaced by a space character.\n";

std::string line_text(const Parsing::lexbuf& buf) { return std::to_string(buf.line()); }

// A port macro at the read position: its direction word, its name and its
// length.
struct port_macro {
  std::string_view direction;
  std::string name;
  std::size_t length;
};

constexpr std::array<std::string_view, 5> directions{"IN", "OUT", "INOUT", "PARAM", "NAME"};

bool is_name_start(int c) { return Parsing::is_letter(c) || c == '_'; }
bool is_name_char(int c) { return is_name_start(c) || Parsing::is_digit(c); }

// True when the text at k places after the read position starts with s.
bool looking_at(const Parsing::lexbuf& buf, std::size_t k, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    if (buf.peek(k + i) != static_cast<unsigned char>(s[i])) return false;
  return true;
}

std::optional<port_macro> port_macro_at(const Parsing::lexbuf& buf) {
  if (buf.peek() != '@') return std::nullopt;
  for (const std::string_view d : directions) {
    if (!looking_at(buf, 1, d) || buf.peek(1 + d.size()) != '(') continue;
    std::size_t k = 2 + d.size();
    while (buf.peek(k) == ' ') ++k;
    if (!is_name_start(buf.peek(k))) return std::nullopt;
    const std::size_t from = k;
    while (is_name_char(buf.peek(k))) ++k;
    std::string name(buf.text().substr(buf.pos() + from, k - from));
    while (buf.peek(k) == ' ') ++k;
    if (buf.peek(k) != ')') return std::nullopt;
    return port_macro{d, std::move(name), k + 1};
  }
  return std::nullopt;
}

// The close character of the block that the opener at the read position
// starts ("@TEXT(" a backquote, "@QUOTE(" an apostrophe), and the opener's
// length; nothing when no opener is there.
std::optional<std::pair<char, std::size_t>> block_opener_at(const Parsing::lexbuf& buf) {
  if (looking_at(buf, 0, "@TEXT(")) return std::pair{'`', std::size_t{6}};
  if (looking_at(buf, 0, "@QUOTE(")) return std::pair{'\'', std::size_t{7}};
  return std::nullopt;
}

// The character that opens the quoting a block's close character ends:
// a @TEXT block opens with an apostrophe, a @QUOTE block with a backquote.
char block_open_char(char close) { return close == '`' ? '\'' : '`'; }

}  // namespace

std::vector<std::string> macro_arguments(const std::vector<std::string>& inputs,
                                         const std::vector<std::string>& outputs,
                                         const std::vector<std::string>& inouts,
                                         const std::vector<std::string>& params) {
  std::vector<std::string> keys;
  keys.reserve(params.size() + inputs.size() + outputs.size() + inouts.size());
  for (const auto& p : params) keys.push_back("#" + p);
  for (std::size_t i = 1; i < inputs.size(); ++i) keys.push_back("?" + inputs[i]);
  for (std::size_t i = 1; i < outputs.size(); ++i) keys.push_back("!" + outputs[i]);
  for (const auto& p : inouts) keys.push_back("&" + p);
  return keys;
}

void map_ports(const std::string& /*def_name*/, const std::vector<std::string>& inputs,
               const std::vector<std::string>& outputs, const std::vector<std::string>& inouts,
               const std::vector<std::string>& params) {
  state& s = the_state();
  // Clearing costs the table's bucket count: a table grown by one large
  // definition is dropped, so that small ones after it stay cheap.
  if (s.names.bucket_count() > 1024)
    s.names = {};
  else
    s.names.clear();
  s.output.clear();
  s.block.clear();
  s.messages.clear();
  s.closing.clear();
  const std::vector<std::string> keys = macro_arguments(inputs, outputs, inouts, params);
  for (std::size_t i = 0; i < keys.size(); ++i) s.names[keys[i]] = "$" + std::to_string(i + 1);
}

void expand_port(const std::string& direction, const std::string& name, Parsing::lexbuf& buf, std::string& buffer) {
  state& s = the_state();
  auto find = [&](const char* mark) -> const std::string* {
    const auto it = s.names.find(mark + name);
    return it == s.names.end() ? nullptr : &it->second;
  };
  const std::string* found = nullptr;
  const char* kind = "";
  if (direction == "IN") {
    found = find("?");
    kind = "input port";
  } else if (direction == "OUT") {
    found = find("!");
    kind = "output port";
  } else if (direction == "INOUT") {
    found = find("&");
    kind = "input-output port";
  } else if (direction == "PARAM") {
    found = find("#");
    kind = "parameter";
  } else {
    for (const char* mark : {"?", "!", "&", "#"})
      if ((found = find(mark)) != nullptr) break;
  }
  if (found != nullptr) {
    buffer += *found;
    return;
  }
  buffer += "@" + direction + "(" + name + ")";
  s.messages += "ERROR at line " + line_text(buf) + ": \"" + name + "\"";
  if (direction == "NAME")
    s.messages += " is not a valid port/parameter name.\n\n";
  else
    s.messages += std::string(" is not a known ") + kind + " name.\n\n";
}

std::string in_text_macro(int depth, Parsing::lexbuf& buf) {
  state& s = the_state();
  for (;;) {
    const int c = buf.peek();
    if (c < 0) {
      s.messages += "ERROR at line " + line_text(buf) +
                    ": Parse error: @TEXT macro is not finished: you missed a ')' char.";
      return std::exchange(s.block, std::string());
    }
    if (c == ')') {
      buf.advance();
      s.block.push_back(s.closing.back());
      s.closing.pop_back();
      if (depth > 1) {
        --depth;
        continue;
      }
      return std::exchange(s.block, std::string());
    }
    if (const auto m = port_macro_at(buf)) {
      buf.advance(m->length);
      expand_port(std::string(m->direction), m->name, buf, s.block);
      continue;
    }
    if (const auto o = block_opener_at(buf)) {
      buf.advance(o->second);
      s.closing.push_back(o->first);
      s.block.push_back(block_open_char(o->first));
      ++depth;
      continue;
    }
    if (c == '\\' && (buf.peek(1) == ')' || buf.peek(1) == '@' || buf.peek(1) == '\\')) {
      s.block.push_back(static_cast<char>(buf.peek(1)));
      buf.advance(2);
      continue;
    }
    if (c == '`' || c == '\'') {
      buf.advance();
      s.block.push_back(' ');
      s.messages += "WARNING at line " + line_text(buf) + quote_warning;
      continue;
    }
    s.block.push_back(static_cast<char>(c));
    buf.advance();  // the buffer counts a line feed
  }
}

step token(Parsing::lexbuf& buf) {
  state& s = the_state();
  const int c = buf.peek();
  if (c < 0) {
    step end{true, "``" + s.output + "''", s.messages};
    s.output.clear();
    s.messages.clear();
    // The close characters of blocks the end of the text left open are
    // never used again.
    s.closing.clear();
    return end;
  }
  if (c == '`' || c == '\'') {
    buf.advance();
    s.output.push_back(' ');
    s.messages += "WARNING at line " + line_text(buf) + quote_warning + "\n";
  } else if (c == '\\' && (buf.peek(1) == '@' || buf.peek(1) == '\\')) {
    s.output.push_back(static_cast<char>(buf.peek(1)));
    buf.advance(2);
  } else if (const auto m = port_macro_at(buf)) {
    buf.advance(m->length);
    expand_port(std::string(m->direction), m->name, buf, s.output);
  } else if (const auto o = block_opener_at(buf)) {
    buf.advance(o->second);
    s.closing.push_back(o->first);
    const std::string text = in_text_macro(1, buf);
    s.output.push_back(block_open_char(o->first));
    s.output += text;
  } else {
    s.output.push_back(static_cast<char>(c));
    buf.advance();  // the buffer counts a line feed
  }
  return {};
}

}  // namespace User_code_lexer

namespace User_code_parser {

std::pair<std::string, std::string> main(Parsing::lexbuf& buf) {
  for (;;) {
    User_code_lexer::step s = User_code_lexer::token(buf);
    if (s.eof) return {std::move(s.m4_text), std::move(s.messages)};
  }
}

}  // namespace User_code_parser
