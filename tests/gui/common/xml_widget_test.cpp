// The syntax-help markup: parsing, leading dots, repair, styles and
// measuring without a display; the rendered panel and its toggle on Tk.
#include "gui/common/xml_widget.hpp"

#include <map>

#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using namespace Xml_widget;

// The elements written compactly: "<n>text", "</n>text", or "#text" for a
// literal element, separated by "|".
std::string show(const std::vector<element>& elements) {
  std::string out;
  for (const element& e : elements) {
    if (!out.empty()) out += '|';
    if (e.t.name.empty() && e.t.is_begin)
      out += '#';
    else
      out += (e.t.is_begin ? "<" : "</") + e.t.name + ">";
    out += e.text;
  }
  return out;
}

std::string repaired(std::string_view markup) { return show(make_correct_xml(parse_xml(markup).elements)); }

// ---------------------------------------------------------------------------
// Parsing

TEST(Xml_parse, TagsAndPlainText) {
  struct row {
    std::string text, leading, elements;
  };
  const std::vector<row> rows = {
      {"", "", ""},
      {"syntax: any string accepted", "syntax: any string accepted", ""},
      {"<xml>a<b>x</b>y</xml>", "", "<xml>a|<b>x|</b>y|</xml>"},
      {" <xml>a</xml>", " ", "<xml>a|</xml>"},
      // Tag names are lower-case letters only, without attributes.
      {"<XML>a</XML>", "<XML>a</XML>", ""},
      {"<a1>x<a href>y<>z</ >", "<a1>x<a href>y<>z</ >", ""},
      // A "<" that starts no tag stays; the character that stopped it may.
      {"a < b", "a < b", ""},
      {"<ab<b>x", "<ab", "<b>x"},
      {"</<i>x</i>", "</", "<i>x|</i>"},
      {"x<", "x<", ""},
      {"x</", "x</", ""},
      {"x<ab", "x<ab", ""},
      {"</b>", "", "</b>"},
      {"<xml><b></b></xml>", "", "<xml>|<b>|</b>|</xml>"},
  };
  for (const row& r : rows) {
    const parsed_help p = parse_xml(r.text);
    EXPECT_EQ(p.leading, r.leading) << r.text;
    EXPECT_EQ(show(p.elements), r.elements) << r.text;
  }
}

TEST(Xml_parse, ListwsRevMovesEachTextOntoTheTagBeforeIt) {
  scanned s;
  s.tags = {{tag{"xml", true}, "lead"}, {tag{"b", true}, "one"}, {tag{"b", false}, "two"}};
  s.rest = "tail";
  const parsed_help p = listws_rev(s);
  EXPECT_EQ(p.leading, "lead");
  EXPECT_EQ(show(p.elements), "<xml>one|<b>two|</b>tail");
  EXPECT_EQ(listws_rev(scanned{{}, "only"}), (parsed_help{"only", {}}));
}

TEST(Xml_parse, MarkupOnlyWhenTheHelpStartsWithTheXmlTag) {
  const std::vector<std::pair<std::string, bool>> rows = {
      {"<xml></xml>", true},  {"<xml>unclosed", true},   {"", false},       {" <xml></xml>", false},
      {"<XML></XML>", false}, {"<b><xml></xml>", false}, {"</xml>", false}, {"syntax: any string accepted", false},
  };
  for (const auto& [text, markup] : rows) EXPECT_EQ(is_markup(parse_xml(text)), markup) << text;
}

// ---------------------------------------------------------------------------
// Leading dots

TEST(Xml_dots, DotsBeginningLinesBecomeBlanksAcrossElements) {
  std::vector<element> e = parse_xml("<xml>.  x\n.y<b>.z</b>\n.w\nv.<i>.</i></xml>").elements;
  bol_dots_to_blanks(e);
  // The dot after <b> is in the middle of a line; the one after <i> too.
  EXPECT_EQ(show(e), "<xml>   x\n y|<b>.z|</b>\n w\nv.|<i>.|</i>|</xml>");

  std::string text = ".a\n..";
  EXPECT_EQ(bol_dot_to_bol_sp(0, text), 2u);
  EXPECT_EQ(text, " a\n .");
  text = ".a";
  EXPECT_EQ(bol_dot_to_bol_sp(3, text), 5u);
  EXPECT_EQ(text, ".a");
}

// ---------------------------------------------------------------------------
// Repair

TEST(Xml_repair, NestingKeptAndStrayTagsShownAsText) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"<xml><b>w</b> = <i>v</i></xml>", "<xml>|<b>w|</b> = |<i>v|</i>|</xml>"},
      // An end tag with no begin tag.
      {"<xml>a</i>b</xml>", "<xml>a|#</i>b|</xml>"},
      // A stray end tag inside b: shown, b kept.
      {"<xml><b>x</i>y</b></xml>", "<xml>|<b>x|#</i>y|</b>|</xml>"},
      // u opened in b and never closed.
      {"<xml><b>x<u>y</b>z</xml>", "<xml>|<b>x|#<u>y|</b>z|</xml>"},
      // Nothing closed: both begin tags written out.
      {"<xml><b>unclosed", "#<xml>|#<b>unclosed"},
      // Crossed tags: b is searched for past i's block and not found.
      {"<xml><b><i></b></i></xml>", "<xml>|#<b>|<i>|#</b>|</i>|</xml>"},
      // The same name nested, closed, and not closed.
      {"<xml><b>a<b>b</b>c</b></xml>", "<xml>|<b>a|<b>b|</b>c|</b>|</xml>"},
      {"<xml><b>a<b>b</b>c</xml>", "<xml>|#<b>a|<b>b|</b>c|</xml>"},
      // A failed search is undone: what it turned into text counts again.
      {"<xml><q><b>x</b></xml>", "<xml>|#<q>|<b>x|</b>|</xml>"},
      {"<xml><a></xml></a></xml>", "<xml>|<a>|#</xml>|</a>|</xml>"},
  };
  for (const auto& [markup, expected] : rows) EXPECT_EQ(repaired(markup), expected) << markup;
  EXPECT_EQ(literal(tag{"u", false}, "x"), (element{tag{"", true}, "</u>x"}));
  // Literal elements already in the list stay as they are.
  EXPECT_EQ(show(make_correct_xml({literal(tag{"b", true}, "t")})), "#<b>t");
}

TEST(Xml_repair, DeepNestingAndManyUnclosedTags) {
  constexpr int n = 50000;
  std::string nested, unclosed;
  for (int i = 0; i < n; ++i) nested += "<a>";
  for (int i = 0; i < n; ++i) nested += "</a>";
  for (int i = 0; i < n; ++i) unclosed += i % 2 == 0 ? "<a>" : "<b>";
  const auto kept = make_correct_xml(parse_xml(nested).elements);
  ASSERT_EQ(kept.size(), 2u * n);
  EXPECT_TRUE(kept.front().t == (tag{"a", true}) && kept.back().t == (tag{"a", false}));
  const auto shown = make_correct_xml(parse_xml(unclosed).elements);
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(n));
  for (const element& e : shown) ASSERT_TRUE(e.t.name.empty());
  EXPECT_EQ(shown[1].text, "<b>");
  // The styles of a deep nesting need no deep stack either.
  EXPECT_EQ(styles_of(help_styles(), kept).back(), std::nullopt);
}

// ---------------------------------------------------------------------------
// Styles

// The style after each element, by tag name ("-" for the default).
std::string style_names(const std::vector<element>& elements) {
  std::string out;
  for (const auto& s : styles_of(help_styles(), elements)) {
    if (!out.empty()) out += ' ';
    out += s ? help_styles()[*s].first : "-";
  }
  return out;
}

TEST(Xml_styles, InnermostKnownTagWins) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"<xml><b>w</b> = <i>v</i></xml>", "- b - i - -"},
      // Styles never combine: i inside b is italic, not blue.
      {"<xml><b>x<i>y</i>z</b></xml>", "- b i b - -"},
      // An unknown tag inside b leaves its text blue.
      {"<xml><b>x<q>y</q>z</b></xml>", "- b b b - -"},
      {"<xml><m>x</m><t>y</t><u>z</u></xml>", "- m - t - u - -"},
      // The u shown as text inside b opens nothing.
      {"<xml><b>x<u>y</b>z</xml>", "- b b - -"},
  };
  for (const auto& [markup, expected] : rows)
    EXPECT_EQ(style_names(make_correct_xml(parse_xml(markup).elements)), expected) << markup;
}

TEST(Xml_styles, EndTagsCloseDownToTheirNameOrChangeNothing) {
  const auto b = tag{"b", true}, i = tag{"i", true}, q = tag{"q", true};
  // An end tag whose name is not open changes nothing.
  EXPECT_EQ(style_names({{b, "x"}, {tag{"i", false}, "y"}}), "b b");
  // An end tag closes the names opened after its own.
  EXPECT_EQ(style_names({{b, ""}, {i, ""}, {q, ""}, {tag{"b", false}, ""}}), "b i i -");
  EXPECT_EQ(style_names({{b, ""}, {b, ""}, {tag{"b", false}, ""}, {tag{"b", false}, ""}}), "b b b -");
  EXPECT_EQ(style_names({{b, ""}, literal(i, "")}), "b b");
  const style& m = help_styles()[2].second;
  EXPECT_EQ(m.font, "Courier -12 bold italic");
  EXPECT_EQ(m.tk_tags, (std::vector<std::string>{"maroon", "italic"}));
}

// ---------------------------------------------------------------------------
// Measuring with given metrics

// Every character is 7 pixels wide in the default font and 8 in the
// others; lines are 15 pixels high in the default font, 20 in "Helvetica
// -12 bold underline" and 12 in "Helvetica -12".
font_metrics fake_metrics() {
  return font_metrics{
      [](const std::string& font, const std::string& text) {
        return static_cast<std::int64_t>(text.size()) * (font == default_font ? 7 : 8);
      },
      [](const std::string& font) -> std::int64_t {
        if (font == "Helvetica -12 bold underline") return 20;
        if (font == "Helvetica -12") return 12;
        return 15;
      },
  };
}

TEST(Xml_measure, RowsAndColumnsInUnitsOfTheDefaultFont) {
  const std::vector<std::pair<std::string, rows_cols>> rows = {
      // Only the root: no column, one row.
      {"<xml></xml>", {1, 0}},
      {"<xml>abc\nde</xml>", {2, 3}},
      // A taller font makes its line taller; empty lines count the default.
      {"<xml><u>ab</u>\n\n</xml>", {4, 3}},
      // A shorter font keeps the default height of the line it is on.
      {"<xml><t>abcd</t>\nx</xml>", {2, 5}},
      // Widths of one line add up across styles; columns round up.
      {"<xml>ab<i>c</i>d</xml>", {1, 5}},
      {"<xml>abc\n</xml>", {2, 3}},
  };
  for (const auto& [markup, expected] : rows)
    EXPECT_EQ(
        compute_rows_cols(default_font, help_styles(), make_correct_xml(parse_xml(markup).elements), fake_metrics()),
        expected)
        << markup;
}

TEST(Xml_measure, FontWithoutSizeIsRefused) {
  font_metrics zero{[](const std::string&, const std::string&) { return std::int64_t{0}; },
                    [](const std::string&) { return std::int64_t{15}; }};
  EXPECT_THROW(compute_rows_cols(default_font, help_styles(), {}, zero), Failure);
}

// ---------------------------------------------------------------------------
// The panel

using Gui_test::Gui_fixture;

class Xml_panel_test : public Gui_fixture {
 protected:
  static std::vector<std::string> packed(const std::string& w) { return Tcltk::call_list("pack", "slaves", w); }
  static std::string text_of(const std::string& text_widget) {
    return Tcltk::call(text_widget, "get", "1.0", "end - 1 chars");
  }
  static std::vector<std::string> tags_at(const std::string& text_widget, const std::string& index) {
    return Tcltk::call_list(text_widget, "tag", "names", index);
  }
  // The bar of the panel whose link shows the text: (frame, link, text).
  static bar bar_of(const help_panel& p, const std::string& link_text) {
    const auto link = Gui_test::find_widget(p.container, "Label", "-text", link_text);
    EXPECT_TRUE(link) << link_text;
    const std::string strip = Tcltk::call("winfo", "parent", link.value_or(""));
    const std::string frame = Tcltk::call("winfo", "parent", strip);
    return bar{frame, link.value_or(""), *Gui_test::find_widget(frame, "Text")};
  }
  // An event on a widget, once it is shown (Tk gives none to the others).
  static void event(const std::string& w, const std::string& e) {
    Tcltk::update();
    Tcltk::call("event", "generate", w, e, "-when", "now");
  }
  static void click(const std::string& w) { event(w, "<ButtonPress-1>"); }
};

TEST_F(Xml_panel_test, PlainHelpIsALabel) {
  for (const std::string& help :
       std::vector<std::string>{"", " <xml><b>x</b></xml>", "<XML>x</XML>", "syntax: any string accepted"}) {
    const help_panel p = xml_widget_create(top, help);
    EXPECT_EQ(as_container(p), p.container);
    EXPECT_EQ(Tcltk::widget_class(p.container), "Label") << help;
    EXPECT_EQ(Tcltk::call(p.container, "cget", "-text"), help);
    EXPECT_EQ(Tcltk::call(p.container, "cget", "-background"), "gray86");
    EXPECT_EQ(Tcltk::call("winfo", "manager", p.container), "") << "the caller packs it";
    p.show();
    EXPECT_FALSE(p.is_shown());
  }
}

TEST_F(Xml_panel_test, CollapsedAtFirstAndEachLinkSwitchesToTheOtherBar) {
  const help_panel p = xml_widget_create(top, "<xml><b>name</b> = <i>value</i></xml>");
  Tcltk::call("pack", p.container);
  const bar collapsed = bar_of(p, I18n::transl("syntax help"));
  const bar open = bar_of(p, I18n::transl("hide help"));
  EXPECT_EQ(Tcltk::widget_class(p.container), "Frame");
  EXPECT_EQ(packed(p.container), std::vector<std::string>{collapsed.frame});
  EXPECT_FALSE(p.is_shown());

  click(collapsed.link);
  EXPECT_EQ(packed(p.container), std::vector<std::string>{open.frame});
  EXPECT_TRUE(p.is_shown());
  click(open.link);
  EXPECT_EQ(packed(p.container), std::vector<std::string>{collapsed.frame});
  EXPECT_FALSE(p.is_shown());
  p.show();
  EXPECT_EQ(packed(p.container), std::vector<std::string>{open.frame});
  EXPECT_TRUE(p.is_shown());

  // The links: small, blue, underlined under the pointer.
  EXPECT_EQ(Tcltk::call(open.link, "cget", "-font"), "Helvetica -10");
  EXPECT_EQ(Tcltk::call(open.link, "cget", "-foreground"), "blue");
  event(open.link, "<Enter>");
  EXPECT_EQ(Tcltk::call(open.link, "cget", "-font"), "Helvetica -10 underline");
  event(open.link, "<Leave>");
  EXPECT_EQ(Tcltk::call(open.link, "cget", "-font"), "Helvetica -10");

  // The collapsed bar's text is empty, disabled and selects nothing; the
  // open one can be selected in.
  EXPECT_EQ(text_of(collapsed.text), "");
  EXPECT_EQ(Tcltk::call(collapsed.text, "cget", "-state"), "disabled");
  EXPECT_EQ(Tcltk::call(collapsed.text, "cget", "-exportselection"), "0");
  EXPECT_EQ(Tcltk::call(open.text, "cget", "-state"), "normal");
  EXPECT_EQ(Tcltk::call(open.text, "cget", "-selectbackground"), "gray75");
  Gui_test::screenshot(top, "help_panel_open");
}

TEST_F(Xml_panel_test, RenderedTextStylesAndSize) {
  const std::string bold = default_font, italic = "Courier -12 bold italic";
  const help_panel p = xml_widget_create(top, "<xml><b>name</b> = <i>value</i>\n.  <u>next</u> line</xml>");
  const bar collapsed = bar_of(p, I18n::transl("syntax help"));
  const bar open = bar_of(p, I18n::transl("hide help"));
  EXPECT_EQ(text_of(open.text), "name = value\n   next line");
  EXPECT_EQ(tags_at(open.text, "1.0"), std::vector<std::string>{"blue"});
  EXPECT_EQ(tags_at(open.text, "1.5"), std::vector<std::string>{});
  EXPECT_EQ(tags_at(open.text, "1.7"), std::vector<std::string>{"italic"});
  EXPECT_EQ(tags_at(open.text, "2.3"), std::vector<std::string>{"underline"});
  EXPECT_EQ(tags_at(open.text, "2.8"), std::vector<std::string>{});
  EXPECT_EQ(Tcltk::call(open.text, "cget", "-font"), bold);
  EXPECT_EQ(Tcltk::call(open.text, "tag", "cget", "italic", "-font"), italic);
  EXPECT_EQ(Tcltk::call(open.text, "tag", "cget", "blue", "-foreground"), "blue");
  EXPECT_EQ(Tcltk::call(open.text, "tag", "cget", "maroon", "-foreground"), "maroon");
  EXPECT_EQ(Tcltk::call(open.text, "tag", "cget", "thin", "-font"), "Helvetica -12");
  EXPECT_EQ(Tcltk::call(open.text, "tag", "cget", "underline", "-font"), "Helvetica -12 bold underline");

  // The size from the fonts as Tk measures them here.
  auto width = [](const std::string& font, const std::string& text) {
    return Tcltk::call_int("font", "measure", font, text);
  };
  auto linespace = [](const std::string& font) { return Tcltk::call_int("font", "metrics", font, "-linespace"); };
  const std::string under = "Helvetica -12 bold underline";
  const std::int64_t w = width(bold, "a"), h = linespace(bold);
  const std::int64_t line1 = width(bold, "name") + width(bold, " = ") + width(italic, "value");
  const std::int64_t line2 = width(bold, "   ") + width(under, "next") + width(bold, " line");
  const std::int64_t height = std::max({h, linespace(italic)}) + std::max({h, linespace(under)});
  const std::int64_t columns = (std::max(line1, line2) + w - 1) / w, rows = (height + h - 1) / h;
  EXPECT_EQ(Tcltk::call_int(open.text, "cget", "-width"), columns);
  EXPECT_EQ(Tcltk::call_int(open.text, "cget", "-height"), rows);
  EXPECT_EQ(Tcltk::call_int(collapsed.text, "cget", "-width"), columns);
  EXPECT_EQ(Tcltk::call_int(collapsed.text, "cget", "-height"), 1);
}

TEST_F(Xml_panel_test, RepairedMarkupRendersAsText) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"<xml>a < b</xml>", "a < b"}, {"<xml><ab<b>c</b></xml>", "<abc"}, {"<xml><b>x<u>y</b>z</xml>", "x<u>yz"},
      {"<xml></i>x</xml>", "</i>x"}, {"<xml><b>open", "<xml><b>open"},
  };
  for (const auto& [markup, text] : rows) {
    const help_panel p = xml_widget_create(top, markup);
    EXPECT_EQ(text_of(bar_of(p, I18n::transl("hide help")).text), text) << markup;
  }
  // The u shown inside b is blue, the text after b is not; the root alone
  // leaves an empty help one line high and no column wide (Tk's narrowest
  // text widget is one column).
  const bar b = bar_of(xml_widget_create(top, "<xml><b>x<u>y</b>z</xml>"), I18n::transl("hide help"));
  EXPECT_EQ(tags_at(b.text, "1.2"), std::vector<std::string>{"blue"});
  EXPECT_EQ(tags_at(b.text, "1.5"), std::vector<std::string>{});
  const bar empty = bar_of(xml_widget_create(top, "<xml></xml>"), I18n::transl("hide help"));
  EXPECT_EQ(Tcltk::call_int(empty.text, "cget", "-width"), 1);
  EXPECT_EQ(Tcltk::call_int(empty.text, "cget", "-height"), 1);
}

}  // namespace
