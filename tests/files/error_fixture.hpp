// The error reports raised by the text-entry lexer and parsers, written out
// for tables of cases.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "files/error.hpp"

namespace Error_fixture {

// Collects what a printer is given.
class string_printer : public Error::err_printer {
 public:
  void clear_screen() override { text.clear(); }
  void print(const std::string& t) override { text += t; }
  std::string text;
};

// Each message of each report as "headline|(source, line, column)|message".
inline std::vector<std::string> lines_of(const Error::Corvane_error& e) {
  std::vector<std::string> lines;
  for (const Error::error_report& r : e.reports()) {
    for (const auto& [loc, msg] : r.messages) {
      string_printer p;
      Error::print_ctx(p, r.ctx);
      p.print("|");
      Error::print_loc(p, loc);
      p.print("|" + msg);
      lines.push_back(p.text);
    }
  }
  return lines;
}

// The lines of the report f raises; none when it raises nothing.
template <class F>
std::vector<std::string> reports_of(F f) {
  try {
    f();
  } catch (const Error::Corvane_error& e) {
    return lines_of(e);
  }
  return {};
}

// Where the location that starts at `from` in a line of `lines_of` ends:
// the bar after it. The location ends with two numbers and ")"; the text it
// names (a text typed in a dialog) may hold bars of its own.
inline std::size_t location_end(const std::string& line, std::size_t from) {
  if (line.compare(from, 1, "|") == 0) return from;  // no location
  const auto numbers_before = [&line](std::size_t close) {
    // ", <digits>, <digits>" ends just before `close`.
    std::size_t k = close;
    for (int n = 0; n < 2; ++n) {
      const std::size_t digits_end = k;
      while (k > 0 && std::isdigit(static_cast<unsigned char>(line[k - 1]))) --k;
      if (k == digits_end) return false;
      if (k > 0 && line[k - 1] == '-') --k;
      if (k < 2 || line.compare(k - 2, 2, ", ") != 0) return false;
      k -= 2;
    }
    return true;
  };
  for (std::size_t close = line.find(")|", from); close != std::string::npos; close = line.find(")|", close + 1))
    if (numbers_before(close)) return close + 1;
  return line.find('|', from);
}

// f's result, or the report it raises in one line, "parse error (, 0, 2):
// message": the headline without its line feeds, the location and the
// message. A report of more than one message shows them all, joined by
// " + ", so that a test expecting one message sees the others.
template <class F>
std::string outcome(F f) {
  try {
    return f();
  } catch (const Error::Corvane_error& e) {
    std::string out;
    for (const std::string& line : lines_of(e)) {
      const std::size_t bar1 = line.find('|');
      const std::size_t bar2 = location_end(line, bar1 + 1);
      std::string headline = line.substr(0, bar1);
      while (!headline.empty() && headline.back() == '\n') headline.pop_back();
      out += (out.empty() ? "" : " + ") + headline + " " + line.substr(bar1 + 1, bar2 - bar1 - 1) + ": " +
             line.substr(bar2 + 1);
    }
    return out;
  }
}

}  // namespace Error_fixture
