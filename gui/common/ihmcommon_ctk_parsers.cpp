// The parsers of the lists typed into the entry dialogs, the printer of
// duration tables, the integers of the entries and the reserved-word check
// of `Ihmcommon_ctk`.
#include <algorithm>
#include <cmath>
#include <set>

#include "application/basic.hpp"
#include "common/utils.hpp"
#include "files/cvn_lexer.hpp"
#include "files/lexerexpression.hpp"
#include "files/parserexpression.hpp"
#include "files/parsing.hpp"
#include "gui/common/ihmcommon_ctk.hpp"

namespace Ihmcommon_ctk {

namespace {

// The tokenizer's patterns (classic syntax: \( \) are groups; the "\n"
// inside brackets is a newline character).
constexpr std::string_view names_pattern = "\\([^,; \n]+\\)";
constexpr std::string_view values_pattern = "\\([^; \n]+\\)";
constexpr std::string_view settings_pattern = "\\([a-zA-Z_][a-zA-Z0-9_]*\\)[ \n]*=[ \n]*\\([^; \n]*\\)";
// A duration may carry an exponent: the table's printer writes very large
// and very small durations that way ("1e-05"), and they must read back.
constexpr std::string_view durations_pattern =
    "\\(\\([a-zA-Z_][a-zA-Z0-9_]*\\)/\\)?\\([a-zA-Z_][a-zA-Z0-9_]*\\)"  // [library/]name
    " *= *\\([0-9]+\\(\\.[0-9]+\\)?\\([eE][-+]?[0-9]+\\)?\\)";         // = number

constexpr const char* ignoring_modifications = "Syntax error: ignoring modifications";

// The expressions of the value runs (each a match of `values_pattern`) into
// `values`, what each leaves unread added to `warning`. False, `values`
// empty, when a run is no expression, whatever the failure (syntax,
// lexing, a bound of the grammar).
bool read_values(const std::vector<std::vector<std::string>>& runs, std::vector<Symbolic::expression>& values,
                 std::string& warning) {
  values.reserve(runs.size());
  try {
    for (const auto& m : runs) {
      auto [value, rest] = expression_of_text(m.at(0));
      values.push_back(std::move(value));
      warning = Utils::with_left_out(std::move(warning), rest);
    }
  } catch (const Exception&) {
    values.clear();
    return false;
  }
  return true;
}

}  // namespace

Symbolic::expression parse_expression(std::string_view text) { return expression_of_text(text).first; }

std::pair<Symbolic::expression, std::string> expression_of_text(std::string_view text) {
  Parsing::lexbuf buf{std::string(text)};
  Symbolic::expression e = Parserexpression::expression(&Lexerexpression::lexer, buf);
  return {std::move(e), std::string(buf.text().substr(buf.pos()))};
}

std::pair<std::vector<std::string>, std::string> args_names_of_string(std::string_view text) {
  auto [matches, warning] = Utils::analyze(text, names_pattern);
  std::vector<std::string> names;
  names.reserve(matches.size());
  for (auto& m : matches) names.push_back(std::move(m.at(0)));
  return {std::move(names), std::move(warning)};
}

std::pair<std::vector<Symbolic::expression>, std::string> args_values_of_string(std::string_view text) {
  auto [matches, warning] = Utils::analyze(text, values_pattern);
  std::vector<Symbolic::expression> values;
  if (!read_values(matches, values, warning)) return {{}, ignoring_modifications};
  return {std::move(values), std::move(warning)};
}

std::tuple<std::vector<std::string>, std::vector<Symbolic::expression>, std::string> args_names_args_values_of_string(
    std::string_view text) {
  auto [matches, w1] = Utils::analyze(text, settings_pattern);
  std::string names_text, values_text;
  for (const auto& m : matches) {
    names_text += ';';
    names_text += m.at(0);
    values_text += ';';
    values_text += m.at(1);
  }
  auto [names, w2] = args_names_of_string(names_text);
  auto [runs, w3] = Utils::analyze(values_text, values_pattern);
  std::string warning = !w1.empty() ? std::move(w1) : !w2.empty() ? std::move(w2) : std::move(w3);
  // The text the values leave unread extends that warning; values refused
  // give the refusal when nothing was said before.
  std::vector<Symbolic::expression> values;
  std::string read = warning;
  if (read_values(runs, values, read))
    warning = std::move(read);
  else if (warning.empty())
    warning = ignoring_modifications;
  return {std::move(names), std::move(values), std::move(warning)};
}

std::pair<std::vector<Architecture::duration_entry>, std::string> durations_analyze(std::string_view text) {
  auto [matches, warning] = Utils::analyze(text, durations_pattern);
  std::vector<Architecture::duration_entry> entries;
  entries.reserve(matches.size());
  for (const auto& m : matches) {
    // Digits with an optional decimal part; only some hundreds of digits
    // overflow into an infinity, which no schedule can use: such a line is
    // left out like a malformed one, and said so.
    const double d = Parsing::float_of_lexeme(m.at(3));
    if (!std::isfinite(d)) {
      warning = Utils::with_ignored(std::move(warning), m.at(0) + m.at(2) + " = " + m.at(3));
      continue;
    }
    entries.push_back({{m.at(1), m.at(2)}, d});
  }
  return {std::move(entries), std::move(warning)};
}

std::string string_of_durations(const std::vector<Architecture::duration_entry>& entries) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const auto& [ref, d] : entries)
    lines.push_back(Basic::string_of_ref_type(ref.first, ref.second) + " = " + Utils::old_string_of_float(d) + "\n");
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

std::optional<std::int64_t> integer_of_text(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0') {
    if (text[1] == 'x') base = 16;
    if (text[1] == 'o') base = 8;
    if (text[1] == 'b') base = 2;
    if (base != 10) text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  // Accumulated as a negative number, whose range holds the smallest value.
  std::int64_t value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    if (digit >= base) return std::nullopt;
    const auto b = static_cast<std::int64_t>(base), d = static_cast<std::int64_t>(digit);
    if (value < (Utils::min_int + d) / b) return std::nullopt;
    value = value * b - d;
  }
  if (!negative) {
    if (value < -Utils::max_int) return std::nullopt;
    value = -value;
  }
  return value;
}

void check_identifier(std::string_view text) {
  // The words of the text, as maximal runs of letters, digits and "_": a
  // reserved word stands as a whole word exactly when it is one of them.
  auto word_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  std::set<std::string_view> words;
  for (std::size_t i = 0; i < text.size();) {
    if (!word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && word_char(text[j])) ++j;
    words.insert(text.substr(i, j - i));
    i = j;
  }
  for (const auto& [word, token] : Cvn_lexer::keywords())
    if (words.contains(word)) throw Invalid_identifier(word);
}

}  // namespace Ihmcommon_ctk
