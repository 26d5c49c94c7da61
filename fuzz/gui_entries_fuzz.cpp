// The help texts of the lexicon and the lists typed into the entry dialogs.
// The first byte chooses (modulo 3) what reads the rest:
//   0  the help markup: the parse loses nothing, the leading-dot rule keeps
//      every length, the repair keeps each element or shows it as text, nests
//      what it keeps, and gives what the element-by-element search gives on
//      short helps; styles and measuring run on the result;
//   1  duration tables: what the printer writes reads back, without warning,
//      into entries that print the same text;
//   2  names, values and settings: no name is empty or holds a separator.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/xml_widget.hpp"

namespace {

using Xml_widget::element;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The repair as its rule reads: a begin tag searches the elements after it,
// a nested begin tag searching in turn; an unsuccessful search is undone.
// Exponential on hostile input, so only run on short helps.
std::optional<std::size_t> search(const std::vector<element>& in, std::size_t j, std::vector<element>& out) {
  for (std::size_t k = j + 1; k < in.size();) {
    const element& e = in[k];
    if (e.t.is_begin && !e.t.name.empty()) {
      std::vector<element> inner;
      if (const auto c = search(in, k, inner)) {
        out.push_back(e);
        out.insert(out.end(), inner.begin(), inner.end());
        k = *c + 1;
        continue;
      }
      out.push_back(Xml_widget::literal(e.t, e.text));
    } else if (!e.t.is_begin && e.t.name == in[j].t.name) {
      out.push_back(e);
      return k;
    } else {
      out.push_back(e.t.is_begin ? e : Xml_widget::literal(e.t, e.text));
    }
    ++k;
  }
  return std::nullopt;
}

std::vector<element> reference_repair(const std::vector<element>& in) {
  std::vector<element> out;
  for (std::size_t i = 0; i < in.size();) {
    const element& e = in[i];
    std::vector<element> inner;
    if (e.t.is_begin && !e.t.name.empty()) {
      if (const auto c = search(in, i, inner)) {
        out.push_back(e);
        out.insert(out.end(), inner.begin(), inner.end());
        i = *c + 1;
        continue;
      }
    }
    out.push_back(e.t.is_begin && e.t.name.empty() ? e : Xml_widget::literal(e.t, e.text));
    ++i;
  }
  return out;
}

void markup(const std::string& text) {
  Xml_widget::parsed_help p = Xml_widget::parse_xml(text);
  std::string again = p.leading;
  for (const element& e : p.elements) {
    if (e.t.name.empty()) fail("a tag without name");
    again += (e.t.is_begin ? "<" : "</") + e.t.name + ">" + e.text;
  }
  if (again != text) fail("the parse lost or changed text");

  std::vector<std::size_t> lengths;
  for (const element& e : p.elements) lengths.push_back(e.text.size());
  Xml_widget::bol_dots_to_blanks(p.elements);
  for (std::size_t k = 0; k < lengths.size(); ++k)
    if (p.elements[k].text.size() != lengths[k]) fail("the dot rule changed a length");

  const std::vector<element> repaired = Xml_widget::make_correct_xml(p.elements);
  if (repaired.size() != p.elements.size()) fail("the repair changed the number of elements");
  std::vector<std::string> open;
  for (std::size_t k = 0; k < repaired.size(); ++k) {
    const element& in = p.elements[k];
    const element& out = repaired[k];
    if (!(out == in) && !(out == Xml_widget::literal(in.t, in.text))) fail("the repair changed an element");
    if (out.t.name.empty()) continue;
    if (out.t.is_begin) {
      open.push_back(out.t.name);
    } else {
      if (open.empty() || open.back() != out.t.name) fail("the repair kept a badly nested end tag");
      open.pop_back();
    }
  }
  if (!open.empty()) fail("the repair kept an unclosed begin tag");
  if (p.elements.size() <= 14 && reference_repair(p.elements) != repaired) fail("the repair differs from the search");

  const auto styles = Xml_widget::styles_of(Xml_widget::help_styles(), repaired);
  if (styles.size() != repaired.size() || (!styles.empty() && styles.back())) fail("styles left open");
  const Xml_widget::font_metrics metrics{
      [](const std::string& font, const std::string& t) {
        return static_cast<std::int64_t>(t.size()) * static_cast<std::int64_t>(5 + font.size() % 4);
      },
      [](const std::string& font) { return static_cast<std::int64_t>(12 + font.size() % 5); }};
  const auto size = Xml_widget::compute_rows_cols(Xml_widget::default_font, Xml_widget::help_styles(), repaired,
                                                  metrics);
  if (size.rows < 1 || size.columns < 0) fail("a negative size");
}

void durations(const std::string& text) {
  const std::string printed = Ihmcommon_ctk::string_of_durations(Ihmcommon_ctk::durations_analyze(text).first);
  const auto [back, warning] = Ihmcommon_ctk::durations_analyze(printed);
  if (!warning.empty()) fail("a printed table reads back with a warning");
  if (Ihmcommon_ctk::string_of_durations(back) != printed) fail("a printed table reads back into another table");
}

void lists(const std::string& text) {
  for (const std::string& n : Ihmcommon_ctk::args_names_of_string(text).first)
    if (n.empty() || n.find_first_of(",; \n") != std::string::npos) fail("a name holds a separator");
  Ihmcommon_ctk::args_values_of_string(text);
  const auto [names, values, warning] = Ihmcommon_ctk::args_names_args_values_of_string(text);
  for (const std::string& n : names)
    if (n.empty() || n.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                         std::string::npos)
      fail("a setting's name is no identifier");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      markup(text);
      break;
    case 1:
      durations(text);
      break;
    default:
      lists(text);
      break;
  }
  return 0;
}
