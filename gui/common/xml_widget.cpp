/*
 * Turns a help text into either a plain label or a two-bar Tk panel. Markup goes through scan,
 * leading-dot blanking and repair, and the repaired elements are then used twice: once to measure
 * the size of the text widget, once to fill it. Both uses call `styles_of` with the same table, so
 * the fonts measured are those of the styles shown. The order matters: dots are blanked before
 * repair, and measuring needs the repaired elements, because tags turned into text take up room.
 * The two bars share one flag that tells which of them is packed.
 */
#include "gui/common/xml_widget.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/pmap.hpp"
#include "gui/common/ihmcommon_ctk.hpp"

namespace Xml_widget {

// ---------------------------------------------------------------------------
// Parsing

namespace {

// ASCII lower case only, so "<B>" and "<h1>" stay plain text.
bool is_tag_letter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

// Each pass moves `i` forward, while `start` moves only past a complete tag, so the characters of
// a failed tag stay in the plain text around it. For "<a<b>x" the scan stops at the second "<",
// then records the tag b with "<a" before it, and "x" becomes the rest.
scanned scan_xml(std::string_view text) {
  scanned s;
  const std::size_t n = text.size();
  std::size_t start = 0;  // where the current plain text began
  std::size_t i = 0;
  while (i < n) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    const bool is_end = j < n && text[j] == '/';
    if (is_end) ++j;
    if (j < n && is_tag_letter(text[j])) {
      std::size_t k = j;
      while (k < n && is_tag_letter(text[k])) ++k;
      if (k < n && text[k] == '>') {
        s.tags.emplace_back(tag{std::string(text.substr(j, k - j)), !is_end},
                            std::string(text.substr(start, i - start)));
        i = k + 1;
        start = i;
        continue;
      }
      // Letters not closed by ">": plain text, and the character that
      // stopped them may start a tag.
      i = k;
      continue;
    }
    // No letter follows "<" or "</". The character at `j` is looked at again, since it may itself
    // be a "<": in "<<b>" the second one starts the tag.
    i = j;
  }
  s.rest = std::string(text.substr(start));
  return s;
}

// The scan pairs each tag with the text before it, an element with the text after it, so the texts
// shift by one place. "a<b>c</b>d" is scanned as (b, "a"), (/b, "c") and rest "d"; it becomes
// leading "a", then (b, "c") and (/b, "d"). Each string is moved from once only.
parsed_help listws_rev(scanned s) {
  parsed_help p;
  if (s.tags.empty()) {
    p.leading = std::move(s.rest);
    return p;
  }
  p.leading = std::move(s.tags.front().second);
  p.elements.reserve(s.tags.size());
  for (std::size_t k = 0; k < s.tags.size(); ++k) {
    std::string& after = k + 1 < s.tags.size() ? s.tags[k + 1].second : s.rest;
    p.elements.push_back(element{std::move(s.tags[k].first), std::move(after)});
  }
  return p;
}

parsed_help parse_xml(std::string_view text) { return listws_rev(scan_xml(text)); }

// Even one blank before the tag makes the leading text non-empty and the help plain. The
// comparison covers `is_begin` too, so a leading "</xml>" does not count.
bool is_markup(const parsed_help& p) {
  return p.leading.empty() && !p.elements.empty() && p.elements.front().t == tag{"xml", true};
}

// ---------------------------------------------------------------------------
// Leading dots and repair

std::size_t bol_dot_to_bol_sp(std::size_t column, std::string& text) {
  // Only the first of several dots is blanked: "..a" becomes " .a", because the blank written for
  // the first one moves the column to 1. Columns count bytes, which is enough as they are only
  // compared with 0.
  for (char& c : text) {
    if (c == '\n') {
      column = 0;
      continue;
    }
    if (c == '.' && column == 0) c = ' ';
    ++column;
  }
  return column;
}

// Tags take no column here, so a dot after tags alone at the start of a line is blanked too.
// Starting at 0 is right only if no leading text comes before the elements, which `is_markup` has
// checked for the panel.
void bol_dots_to_blanks(std::vector<element>& elements) {
  std::size_t column = 0;
  for (element& e : elements) column = bol_dot_to_bol_sp(column, e.text);
}

// The empty name keeps `styles_of` from opening anything, so the shown tag takes the style of the
// text around it.
element literal(const tag& t, const std::string& text) {
  std::string shown = t.is_begin ? "<" : "</";
  shown += t.name;
  shown += '>';
  shown += text;
  return element{tag{"", true}, std::move(shown)};
}

// A begin tag named n, searching from the element after it, walks a chain:
// a nested begin tag that finds its end tag is skipped with its whole block,
// any other element is stepped over, and the walk stops at the first end tag
// named n. The walk from an element depends on nothing before it, so the
// chains form a forest, and the first end tag of each name along the chain
// from element k is a persistent map built from the one of the next element
// on the chain. Filled from the last element to the first, each begin tag
// finds its end tag in one look-up, and the result is the same as searching
// element by element.
std::vector<element> make_correct_xml(const std::vector<element>& elements) {
  const std::size_t n = elements.size();
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> closing(n, none);  // a begin tag's end tag
  // `first_end[k]` maps a name to its first end tag on the chain from element k. The extra entry
  // at n is the empty map from which the backward pass starts.
  std::vector<Pmap::pmap<std::string, std::size_t>> first_end(n + 1);
  for (std::size_t k = n; k-- > 0;) {
    const tag& t = elements[k].t;
    if (!t.is_begin) {
      // The nearer end tag takes the place of a later one of the same name.
      first_end[k] = first_end[k + 1].add(t.name, k);
    } else if (!t.name.empty()) {
      if (const std::size_t* e = first_end[k + 1].find_ptr(t.name)) {
        closing[k] = *e;
        // Continuing after the end tag hides the end tags inside the block from earlier begin
        // tags. In <b><i></b></i>, i takes element 3 and the map at 1 becomes the empty one at 4,
        // so b finds nothing: "<b>" and "</b>" turn into text while i keeps its block.
        first_end[k] = first_end[*e + 1];
      } else {
        first_end[k] = first_end[k + 1];
      }
    } else {
      first_end[k] = first_end[k + 1];
    }
  }
  first_end.clear();

  std::vector<element> out;
  out.reserve(n);
  // Blocks nest, as a begin tag's end tag lies after every block skipped on its chain. The
  // innermost end tag is thus the next one due, and comparing with the top is enough.
  std::vector<std::size_t> open;  // the end tags of the blocks being copied
  for (std::size_t k = 0; k < n; ++k) {
    const element& e = elements[k];
    if (!open.empty() && open.back() == k) {
      open.pop_back();
      out.push_back(e);
    } else if (e.t.is_begin && !e.t.name.empty() && closing[k] != none) {
      open.push_back(closing[k]);
      out.push_back(e);
    } else if (e.t.is_begin && e.t.name.empty()) {
      out.push_back(e);
    } else {
      // Left over here are begin tags without an end tag and end tags that no open block has
      // claimed.
      out.push_back(literal(e.t, e.text));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Styles

const style_table& help_styles() {
  // The second part of each style names Tk tags that `xml_widget_create` configures. Fonts must
  // agree with the fonts set there, or the measured size no longer fits the text. Style b needs a
  // colour only, since its font is the default one.
  static const style_table table = {
      {"b", {"Courier -12 bold", {"blue"}}},
      {"i", {"Courier -12 bold italic", {"italic"}}},
      {"m", {"Courier -12 bold italic", {"maroon", "italic"}}},
      {"t", {"Helvetica -12", {"thin"}}},
      {"u", {"Helvetica -12 bold underline", {"underline"}}},
  };
  return table;
}

std::vector<std::optional<std::size_t>> styles_of(const style_table& table, const std::vector<element>& elements) {
  struct open_tag {
    std::string name;
    std::optional<std::size_t> style;  // the innermost known tag up to this one
  };
  std::vector<open_tag> stack;
  std::unordered_map<std::string, std::size_t> open_count;  // to leave an end tag of no open name at once
  std::vector<std::optional<std::size_t>> out;
  out.reserve(elements.size());
  for (const element& e : elements) {
    const std::string& name = e.t.name;
    if (e.t.is_begin) {
      if (!name.empty()) {
        // A name absent from the table inherits the enclosing style, so an unknown tag inside b
        // leaves its text blue.
        std::optional<std::size_t> style = stack.empty() ? std::nullopt : stack.back().style;
        for (std::size_t s = 0; s < table.size(); ++s)
          if (table[s].first == name) style = s;
        stack.push_back({name, style});
        ++open_count[name];
      }
    } else if (auto it = open_count.find(name); it != open_count.end() && it->second > 0) {
      // The count is above zero, so the name is on the stack and the loop ends before the stack
      // runs empty. With b and then i open, an end tag b pops both.
      for (;;) {
        open_tag top = std::move(stack.back());
        stack.pop_back();
        --open_count[top.name];
        if (top.name == name) break;
      }
    }
    // Recorded after the tag has taken effect, since the element's text follows its tag.
    out.push_back(stack.empty() ? std::nullopt : stack.back().style);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Measuring and rendering

font_metrics tk_metrics() {
  return font_metrics{
      [](const std::string& font, const std::string& text) { return Tcltk::call_int("font", "measure", font, text); },
      [](const std::string& font) { return Tcltk::call_int("font", "metrics", font, "-linespace"); },
  };
}

rows_cols compute_rows_cols(const std::string& font, const style_table& table, const std::vector<element>& elements,
                            const font_metrics& metrics) {
  // Each font's line spacing is asked for once per call, however many pieces use it.
  std::map<std::string, std::int64_t> linespaces;
  auto linespace = [&](const std::string& f) {
    auto it = linespaces.find(f);
    if (it == linespaces.end()) it = linespaces.emplace(f, metrics.linespace(f)).first;
    return it->second;
  };
  const std::int64_t w = metrics.measure(font, "a");
  const std::int64_t h = linespace(font);
  // Both values are divisors in the rounding at the end.
  if (w <= 0 || h <= 0) throw Failure("Xml_widget.compute_rows_cols: font without size: " + font);

  const auto styles = styles_of(table, elements);
  // Width and height of the current line carry over from one element to the next, because a line
  // may be made of pieces in several styles. Only a newline resets them.
  std::int64_t widest = 0, line_width = 0, height = 0, line_height = 0;
  for (std::size_t k = 0; k < elements.size(); ++k) {
    const std::string& f = styles[k] ? table[*styles[k]].second.font : font;
    const std::string& text = elements[k].text;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = text.find('\n', start);
      const std::size_t stop = end == std::string::npos ? text.size() : end;
      if (stop > start) {
        line_width += metrics.measure(f, text.substr(start, stop - start));
        line_height = std::max(line_height, linespace(f));
        widest = std::max(widest, line_width);
      } else {
        // An empty piece counts with the default line height, so a blank line still takes up room.
        line_height = std::max(line_height, h);
      }
      if (end == std::string::npos) break;
      height += line_height;
      line_width = 0;
      line_height = 0;
      start = end + 1;
    }
  }
  // The last line has no newline to add it, and it counts for at least one default line, so no
  // elements at all still give one row.
  height += std::max(line_height, h);
  // Rounds up: with h = 14, a height of 44 gives (44 + 13) / 14 = 4 rows.
  return rows_cols{(height + h - 1) / h, (widest + w - 1) / w};
}

void send_xml(std::string_view text_widget, const style_table& table, const std::vector<element>& elements) {
  const auto styles = styles_of(table, elements);
  for (std::size_t k = 0; k < elements.size(); ++k) {
    if (elements[k].text.empty()) continue;
    std::vector<std::string> tags;
    if (styles[k]) tags = table[*styles[k]].second.tk_tags;
    Tcltk::call(text_widget, "insert", "end", elements[k].text, tags);
  }
}

// ---------------------------------------------------------------------------
// The panel

bar frame_label_text(std::string_view parent, std::string_view link_text, std::string_view text_font,
                     const std::vector<Tcltk::arg>& text_options) {
  // The callbacks below capture these pointers; string literals live as long as the program, so
  // they stay valid after the return.
  const char* link_font = "Helvetica -10";
  const char* link_font_under = "Helvetica -10 underline";
  bar b;
  b.frame = Tcltk::new_child(parent, "help");
  Tcltk::call("frame", b.frame);
  const std::string strip = Tcltk::child(b.frame, "bar");
  Tcltk::call("frame", strip, "-background", Ihmcommon_ctk::background_color);
  b.link = Tcltk::child(strip, "link");
  Tcltk::call("label", b.link, "-text", link_text, "-font", link_font, "-foreground", "blue", "-background",
              Ihmcommon_ctk::background_color);
  Tcltk::call("pack", b.link, "-side", "right", "-expand", 0);
  const std::string link = b.link;
  Tcltk::bind(link, "<Enter>", [link, link_font_under] { Tcltk::call(link, "configure", "-font", link_font_under); });
  Tcltk::bind(link, "<Leave>", [link, link_font] { Tcltk::call(link, "configure", "-font", link_font); });
  b.text = Tcltk::child(b.frame, "text");
  std::vector<Tcltk::arg> cmd{"text", b.text, "-width", 1, "-height", 1, "-borderwidth", 0, "-font", text_font};
  cmd.insert(cmd.end(), {"-highlightthickness", 0, "-background", Ihmcommon_ctk::background_color});
  // Added last, because Tk lets a later option override an earlier one of the same name.
  cmd.insert(cmd.end(), text_options.begin(), text_options.end());
  Tcltk::callv(cmd);
  Tcltk::call("pack", strip, "-fill", "x", "-expand", 1);
  Tcltk::call("pack", b.text, "-fill", "x", "-expand", 1);
  return b;
}

help_panel xml_widget_create(std::string_view parent, std::string_view help) {
  parsed_help parsed = parse_xml(help);
  if (!is_markup(parsed)) {
    const std::string label = Tcltk::new_child(parent, "help");
    Tcltk::call("label", label, "-text", help, "-background", Ihmcommon_ctk::background_color);
    return help_panel{[] {}, label, [] { return false; }};
  }

  const std::string panel = Tcltk::new_child(parent, "help");
  Tcltk::call("frame", panel);
  const bar collapsed = frame_label_text(panel, I18n::transl("syntax help"), default_font,
                                         {"-selectborderwidth", 0, "-selectbackground", Ihmcommon_ctk::background_color,
                                          "-exportselection", 0, "-state", "disabled"});
  // Not disabled like the collapsed bar's text: Tk ignores inserts into a disabled text widget,
  // and `send_xml` fills this one later.
  const bar open = frame_label_text(panel, I18n::transl("hide help"), default_font, {"-selectbackground", "gray75"});
  Tcltk::call("pack", collapsed.frame, "-fill", "x", "-expand", 1);
  Tcltk::call("pack", open.frame, "-fill", "x", "-expand", 1);

  // Shared by `show`, `hide` and `is_shown`, which outlive this call.
  auto shown = std::make_shared<bool>(false);
  auto show = [panel, collapsed = collapsed.frame, open = open.frame, shown] {
    // The caller may keep `show` longer than the panel; once the widget is gone, the call does
    // nothing.
    if (!Tcltk::exists(panel)) return;
    Tcltk::call("pack", open, "-fill", "x", "-expand", 1);
    Tcltk::call("pack", "forget", collapsed);
    *shown = true;
  };
  auto hide = [panel, collapsed = collapsed.frame, open = open.frame, shown] {
    if (!Tcltk::exists(panel)) return;
    Tcltk::call("pack", collapsed, "-fill", "x", "-expand", 1);
    Tcltk::call("pack", "forget", open);
    *shown = false;
  };
  Tcltk::bind(collapsed.link, "<ButtonPress>", show);
  Tcltk::bind(open.link, "<ButtonPress>", hide);
  // Both bars are packed at this point; this leaves the collapsed one alone, in agreement with the
  // flag.
  hide();

  // Done before the repair: a tag turned into text would otherwise push the dot behind it away
  // from column 0.
  bol_dots_to_blanks(parsed.elements);
  const std::vector<element> elements = make_correct_xml(parsed.elements);
  Tcltk::call(open.text, "tag", "configure", "blue", "-foreground", "blue");
  Tcltk::call(open.text, "tag", "configure", "maroon", "-foreground", "maroon");
  Tcltk::call(open.text, "tag", "configure", "italic", "-font", "Courier -12 bold italic");
  Tcltk::call(open.text, "tag", "configure", "thin", "-font", "Helvetica -12");
  Tcltk::call(open.text, "tag", "configure", "underline", "-font", "Helvetica -12 bold underline");
  const rows_cols size = compute_rows_cols(default_font, help_styles(), elements);
  Tcltk::call(open.text, "configure", "-height", size.rows, "-width", size.columns);
  send_xml(open.text, help_styles(), elements);
  // The same width as the open text, so that both bars ask for the same number of columns.
  Tcltk::call(collapsed.text, "configure", "-width", size.columns, "-height", 1);
  return help_panel{show, panel, [shown] { return *shown; }};
}

const std::string& as_container(const help_panel& p) { return p.container; }

}  // namespace Xml_widget
