// The syntax help shown under the entries of the dialogs: a small markup
// language, its repair into well-nested text, its measuring and rendering
// into a Tk text widget, and the collapsible help panel.
//
// Markup. A begin tag is "<" and one or more letters a-z and ">"; an end tag
// is "</", letters a-z and ">". Anything else is plain text, including a "<"
// that starts no such tag; there are no attributes, entities nor escapes. A
// help is rendered as markup only when it starts exactly with the begin tag
// "xml"; any other help is shown as it is, in a plain label.
//
//     <xml><b>name</b> = <i>value</i>
//     . a line that starts with a dot starts with a blank</xml>
//
// The tags b (blue), i (italic), m (maroon italic), t (thin) and u
// (underlined) change the style of the text they hold; the innermost of them
// wins, styles do not combine, and other tags render as the default style.
//
// The pure steps (parse, leading dots, repair, styles, measuring with given
// font metrics) need no display; the panel needs Tk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/common/tcltk.hpp"

namespace Xml_widget {

// ---------------------------------------------------------------------------
// Parsed markup

// A tag: its name and whether it begins (true) or ends (false). A literal
// element has the empty name and is_begin true.
struct tag {
  std::string name;
  bool is_begin = true;
  friend bool operator==(const tag&, const tag&) = default;
};

// A tag and the text that follows it, up to the next tag or the end.
struct element {
  tag t;
  std::string text;
  friend bool operator==(const element&, const element&) = default;
};

// The text before the first tag, and the elements in order.
struct parsed_help {
  std::string leading;
  std::vector<element> elements;
  friend bool operator==(const parsed_help&, const parsed_help&) = default;
};

// What the scan of a text collects: each tag with the plain text before it,
// in the order met, and the text after the last tag (the whole text when
// there is no tag).
struct scanned {
  std::vector<std::pair<tag, std::string>> tags;
  std::string rest;
};

// The one left-to-right scan over the characters.
scanned scan_xml(std::string_view text);
// Moves each text onto the tag before it: the first text becomes the
// leading text, the others and `rest` the texts after their tags.
parsed_help listws_rev(scanned s);
// scan_xml then listws_rev.
parsed_help parse_xml(std::string_view text);
// True for a help rendered as markup: no leading text, and a first element
// that is the begin tag "xml".
bool is_markup(const parsed_help& p);

// Replaces by a blank each "." of the text met at column 0, the column
// starting at `column`, going back to 0 after each "\n" and counting one per
// other character; returns the column at the end of the text. Carried from
// one element's text to the next, it blanks the dots that begin the lines of
// the help, and keeps a dot that follows a tag in the middle of a line.
std::size_t bol_dot_to_bol_sp(std::size_t column, std::string& text);
// The rule over all the element texts in order, starting at column 0.
void bol_dots_to_blanks(std::vector<element>& elements);

// The elements with begin and end tags properly nested. A begin tag keeps
// the first end tag of its name that follows it, skipping the blocks that
// nested begin tags close; the end tags of other names met in between, and a
// begin tag with no such end tag, become literal elements showing the tag
// as text. Linear in the number of elements (up to a logarithm), whatever
// the nesting.
std::vector<element> make_correct_xml(const std::vector<element>& elements);
// The literal element that shows the tag as text, followed by `text`.
element literal(const tag& t, const std::string& text);

// ---------------------------------------------------------------------------
// Styles

// How a known tag renders: the font its text is measured in and the Tk text
// tags its text receives.
struct style {
  std::string font;
  std::vector<std::string> tk_tags;
};
// The known tag names with their styles.
using style_table = std::vector<std::pair<std::string, style>>;

// The default font of the help.
inline constexpr const char* default_font = "Courier -12 bold";
// b, i, m, t and u.
const style_table& help_styles();

// For each element, the style of the text after it: the index in the table
// of the innermost known tag left open by the elements up to it, or none
// for the default. A begin tag opens its name (a literal element opens
// nothing); an end tag closes its name and every name opened after it, and
// changes nothing when its name is not open.
std::vector<std::optional<std::size_t>> styles_of(const style_table& table, const std::vector<element>& elements);

// ---------------------------------------------------------------------------
// Measuring and rendering

// Text widths and line spacings in pixels, for measuring without Tk.
struct font_metrics {
  std::function<std::int64_t(const std::string& font, const std::string& text)> measure;
  std::function<std::int64_t(const std::string& font)> linespace;
};
// Tk's "font measure" and the linespace of "font metrics".
font_metrics tk_metrics();

struct rows_cols {
  std::int64_t rows = 0;
  std::int64_t columns = 0;
  friend bool operator==(const rows_cols&, const rows_cols&) = default;
};

// The size of the rendered elements in lines of the default font and in
// widths of its "a", both rounded up; a text widget of that size holds them.
rows_cols compute_rows_cols(const std::string& font, const style_table& table, const std::vector<element>& elements,
                            const font_metrics& metrics = tk_metrics());

// Appends the element texts at the end of the text widget, each with the Tk
// tags of its style.
void send_xml(std::string_view text_widget, const style_table& table, const std::vector<element>& elements);

// ---------------------------------------------------------------------------
// The panel

// A bar of the panel: a frame holding a strip with the link label on its
// right, and a text widget below it.
struct bar {
  std::string frame;
  std::string link;
  std::string text;
};
// A new bar in the parent (not packed): the link shows `link_text` in blue
// and is underlined under the pointer; the text widget is 1x1 in the font,
// without border, on "gray86", then given `text_options`.
bar frame_label_text(std::string_view parent, std::string_view link_text, std::string_view text_font,
                     const std::vector<Tcltk::arg>& text_options);

// The help of a dialog. For markup, `show` opens the rendered help and
// `is_shown` tells whether it is open; a plain help has nothing to open:
// its show does nothing and its is_shown answers false.
struct help_panel {
  std::function<void()> show;
  std::string container;
  std::function<bool()> is_shown;
};

// The panel of the help, a new child of the parent for the caller to pack.
// Markup gives a frame with a collapsed bar "syntax help" and an open bar
// "hide help" showing the rendered help, collapsed at first; a click on
// either link shows the other bar. Any other help gives a plain label on
// "gray86" showing the text as it is.
help_panel xml_widget_create(std::string_view parent, std::string_view help);
const std::string& as_container(const help_panel& p);

}  // namespace Xml_widget
