// The text editor: its widgets, the Emacs-like keys and the shared kill
// ring, the scrolling keys, and completion, driven by key events sent to
// the focused text.
#include "gui/common/text_editor_ctk.hpp"

#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using Gui_test::Gui_fixture;
using Text_editor_ctk::kill_ring;
using Text_editor_ctk::txt_get;

constexpr int shift = 1;
constexpr int control = 4;
constexpr int mod1 = 8;

class Editor_test : public Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    Tcltk::call("wm", "geometry", top, "400x300");
    ed = Text_editor_ctk::generic_txt_editor(top, "", [this] { ++changes; });
    Tcltk::call("pack", ed.frame, "-expand", 1, "-fill", "both");
    Tcltk::call("focus", "-force", ed.text);
    Tcltk::update();
  }

  // A key pressed in the editor, with the modifier state (Control 4, Mod1 8).
  void key(const std::string& keysym, int state = 0) const {
    Tcltk::call("event", "generate", ed.text, "<KeyPress-" + keysym + ">", "-state", state, "-when", "now");
    Tcltk::update();
  }
  // The text replaced, the cursor put at the index.
  void set(const std::string& s, const std::string& cursor) const {
    Text_editor_ctk::txt_clean(ed.text);
    Text_editor_ctk::txt_insert(ed.text, s);
    Tcltk::call(ed.text, "mark", "set", "insert", cursor);
  }
  void select(const std::string& from, const std::string& to) const {
    Tcltk::call(ed.text, "tag", "add", "sel", from, to);
  }
  std::string cursor() const { return Tcltk::call(ed.text, "index", "insert"); }
  // The first line shown.
  std::string first_shown() const { return Tcltk::call(ed.text, "index", "@0,0"); }

  Text_editor_ctk::editor ed;
  int changes = 0;
};

// The kill ring is the program's and never shortened, so it is empty only
// until the first kill of the test program: the test runs alone, in a
// fresh run of the program.
TEST_F(Editor_test, DISABLED_YankFromAnEmptyRingInsertsNothingButTellsTheChange) {
  ASSERT_TRUE(kill_ring().empty());
  set("abc", "1.1");
  key("y", control);
  EXPECT_EQ(txt_get(ed.text), "abc");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Text_editor_ctk::newest_kill(), "");
}

TEST(Editor_alone, YankFromAnEmptyRingInsertsNothingButTellsTheChange) {
  EXPECT_TRUE(
      Gui_test::passes_in_fresh_program("Editor_test.DISABLED_YankFromAnEmptyRingInsertsNothingButTellsTheChange"));
}

TEST_F(Editor_test, WidgetsAndTextAccess) {
  EXPECT_EQ(Tcltk::call("winfo", "parent", ed.frame), top);
  EXPECT_EQ(Tcltk::widget_class(ed.text), "Text");
  EXPECT_EQ(Tcltk::call("winfo", "parent", ed.text), ed.frame);
  EXPECT_EQ(Tcltk::call(ed.text, "cget", "-background"), "white");
  auto bar = Gui_test::find_widget(ed.frame, "Scrollbar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(Tcltk::call(*bar, "cget", "-orient"), "vertical");
  auto bar_pack = Tcltk::call_list("pack", "info", *bar);
  auto text_pack = Tcltk::call_list("pack", "info", ed.text);
  auto option = [](const std::vector<std::string>& info, const std::string& name) {
    for (std::size_t i = 0; i + 1 < info.size(); i += 2)
      if (info[i] == name) return info[i + 1];
    return std::string("?");
  };
  EXPECT_EQ(option(bar_pack, "-side"), "right");
  EXPECT_EQ(option(bar_pack, "-fill"), "y");
  EXPECT_EQ(option(text_pack, "-fill"), "both");
  EXPECT_EQ(option(text_pack, "-expand"), "1");

  // The scroll bar follows the view and the view the scroll bar.
  std::string lines;
  for (int i = 1; i <= 200; ++i) lines += "line " + std::to_string(i) + "\n";
  Text_editor_ctk::txt_insert(ed.text, lines);
  Tcltk::update();
  Tcltk::call(*bar, "set", 0, 0.1);  // overwritten by the view
  Tcltk::call(ed.text, "yview", "moveto", 0.5);
  Tcltk::update();
  EXPECT_NEAR(Tcltk::call_obj(*bar, "get").elements()[0].to_double(), 0.5, 0.02);
  Tcltk::eval(Tcltk::call(*bar, "cget", "-command") + " moveto 0");
  EXPECT_EQ(first_shown(), "1.0");

  // Texts as they are; the final newline Tk keeps is not part of the text.
  Text_editor_ctk::txt_clean(ed.text);
  EXPECT_EQ(txt_get(ed.text), "");
  for (const std::string s : {"one line", "two\nlines\n", "[exec false] $x {", ""}) {
    Text_editor_ctk::txt_clean(ed.text);
    Text_editor_ctk::txt_insert(ed.text, s);
    EXPECT_EQ(txt_get(ed.text), s);
  }
  Text_editor_ctk::txt_insert(ed.text, "more");
  EXPECT_EQ(txt_get(ed.text), "more");
  const auto other = Text_editor_ctk::generic_txt_editor(top, "a\n$b [c]", [] {});
  EXPECT_EQ(txt_get(other.text), "a\n$b [c]");
}

TEST_F(Editor_test, KillToTheEndOfTheLineThenTheLineEndOnly) {
  set("abc def\nxyz next\n", "1.4");
  const auto ring_size = kill_ring().size();
  key("k", control);
  EXPECT_EQ(txt_get(ed.text), "abc \nxyz next\n");
  EXPECT_EQ(Text_editor_ctk::newest_kill(), "def");
  EXPECT_EQ(kill_ring().size(), ring_size + 1);
  // At the end of the line: the line end goes, the next line stays whole.
  key("k", control);
  EXPECT_EQ(txt_get(ed.text), "abc xyz next\n");
  EXPECT_EQ(kill_ring().size(), ring_size + 1);
  EXPECT_EQ(cursor(), "1.4");
  EXPECT_EQ(changes, 2);

  // Where the cursor is, and what is left.
  struct row {
    std::string text, cursor, left;
  };
  const row rows[] = {
      {"abc\n\nxyz", "1.3", "abc\nxyz"},    // before an empty line
      {"abc\nxyz", "2.3", "abc\nxyz"},      // at the end of the text
      {"\nxyz", "1.0", "xyz"},              // on an empty first line
      {"ab\ncd", "1.0", "\ncd"},            // a whole line's text
  };
  for (const auto& r : rows) {
    set(r.text, r.cursor);
    key("k", control);
    EXPECT_EQ(txt_get(ed.text), r.left) << r.text << " at " << r.cursor;
  }
}

TEST_F(Editor_test, KillSelectionYankAndCopy) {
  set("alpha beta gamma", "1.0");
  select("1.6", "1.10");
  key("w", control);
  EXPECT_EQ(txt_get(ed.text), "alpha  gamma");
  EXPECT_EQ(Text_editor_ctk::newest_kill(), "beta");
  EXPECT_EQ(changes, 1);

  // Yank at the cursor, as many times as asked.
  Tcltk::call(ed.text, "mark", "set", "insert", "end - 1 chars");
  key("y", control);
  key("y", control);
  EXPECT_EQ(txt_get(ed.text), "alpha  gammabetabeta");
  EXPECT_EQ(changes, 3);

  // Kill without a selection: nothing changes but the callback is told.
  auto ring_size = kill_ring().size();
  key("w", control);
  EXPECT_EQ(txt_get(ed.text), "alpha  gammabetabeta");
  EXPECT_EQ(kill_ring().size(), ring_size);
  EXPECT_EQ(changes, 4);

  // Mod1-w copies without changing the text or telling the callback.
  select("1.0", "1.5");
  key("w", mod1);
  EXPECT_EQ(Text_editor_ctk::newest_kill(), "alpha");
  EXPECT_EQ(kill_ring().size(), ring_size + 1);
  EXPECT_EQ(txt_get(ed.text), "alpha  gammabetabeta");
  EXPECT_EQ(changes, 4);
  // Without a selection, the ring stays as it is.
  Tcltk::call(ed.text, "tag", "remove", "sel", "1.0", "end");
  key("w", mod1);
  EXPECT_EQ(kill_ring().size(), ring_size + 1);

  // The ring holds the newest first and is shared by every editor.
  const auto other = Text_editor_ctk::generic_txt_editor(top, "x", [] {});
  Tcltk::call("pack", "forget", ed.frame);
  Tcltk::call("pack", other.frame);
  Tcltk::update();
  Tcltk::call("focus", "-force", other.text);
  Tcltk::call(other.text, "mark", "set", "insert", "1.0");
  Tcltk::update();
  Tcltk::call("event", "generate", other.text, "<KeyPress-y>", "-state", control, "-when", "now");
  Tcltk::update();
  EXPECT_EQ(txt_get(other.text), "alphax");
  EXPECT_EQ(kill_ring()[1], "beta");
}

TEST_F(Editor_test, MouseButtonsCopyAndYank) {
  set("one two three", "1.0");
  Tcltk::update();
  // Releasing button 1 copies the selection, without telling the callback.
  select("1.4", "1.7");
  Tcltk::call("event", "generate", ed.text, "<ButtonRelease-1>", "-x", 5, "-y", 5, "-when", "now");
  EXPECT_EQ(Text_editor_ctk::newest_kill(), "two");
  EXPECT_EQ(changes, 0);
  // Button 2 inserts the newest kill at the cursor, wherever the pointer is,
  // and only there: Tk does not paste the selection at its release.
  Tcltk::call(ed.text, "mark", "set", "insert", "1.0");
  Tcltk::call("event", "generate", ed.text, "<ButtonPress-2>", "-x", 50, "-y", 5, "-when", "now");
  Tcltk::call("event", "generate", ed.text, "<ButtonRelease-2>", "-x", 50, "-y", 5, "-when", "now");
  Tcltk::update();
  EXPECT_EQ(txt_get(ed.text), "twoone two three");
  EXPECT_EQ(changes, 1);
}

TEST_F(Editor_test, OtherKeysEditAsTkDoesAndTellTheCallback) {
  set("ab", "1.1");
  key("x");
  EXPECT_EQ(txt_get(ed.text), "axb");
  EXPECT_EQ(changes, 1);
  key("BackSpace");
  EXPECT_EQ(txt_get(ed.text), "ab");
  EXPECT_EQ(changes, 2);
  // Without completion, Tab is Tk's: a tab character, the focus staying.
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "a\tb");
  EXPECT_EQ(Tcltk::call("focus"), ed.text);
}

TEST_F(Editor_test, ScrollingKeys) {
  std::string lines;
  for (int i = 1; i <= 200; ++i) lines += "line " + std::to_string(i) + "\n";
  // The cursor inside the view: Tk's own Up and Down move it and keep it seen.
  set(lines, "25.0");
  Tcltk::call(ed.text, "yview", "20.0");
  Tcltk::update();
  ASSERT_EQ(first_shown(), "20.0");
  struct row {
    std::string keysym;
    int state;
    std::string first;
  };
  const row rows[] = {
      {"Down", 0, "21.0"}, {"z", control, "22.0"}, {"Up", 0, "21.0"}, {"z", mod1, "20.0"},
  };
  for (const auto& r : rows) {
    key(r.keysym, r.state);
    EXPECT_EQ(first_shown(), r.first) << r.keysym << " " << r.state;
  }
  EXPECT_EQ(changes, 0);
  key("greater", mod1 | shift);
  EXPECT_NE(Tcltk::call(ed.text, "bbox", "200.0"), "");
  key("less", mod1);
  EXPECT_EQ(first_shown(), "1.0");
}

// ---------------------------------------------------------------------------
// Completion

class Completion_test : public Editor_test {
 protected:
  void SetUp() override {
    Editor_test::SetUp();
    Text_editor_ctk::txt_editor_with_completion(ed.text, [this] { ++changes; }, [this] {
      ++asked;
      return words;
    });
  }
  std::vector<std::string> words{"input", "in_gain", "ix", "index", "out", "*star"};
  int asked = 0;
};

TEST_F(Completion_test, TabCyclesThroughTheMatchesInProviderOrder) {
  set("x = in + 1", "1.6");
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) {
    key("Tab");
    shown.push_back(txt_get(ed.text));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"x = input + 1", "x = in_gain + 1", "x = index + 1", "x = input + 1"}));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(cursor(), "1.9");
  EXPECT_EQ(Tcltk::call("focus"), ed.text);
}

TEST_F(Completion_test, TheCurrentWordIsAPlainPrefix) {
  // "in" read as a pattern would take "ix" (an "i" and any number of "n").
  words = {"ix", "inner", "i"};
  set("in", "1.2");
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "inner");
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "inner");

  // The word runs on after the cursor. A click ends the cycle, even when
  // the cursor does not move with it.
  words = {"input", "inp"};
  set("a inp;", "1.4");
  Tcltk::call("event", "generate", ed.text, "<ButtonPress-3>", "-x", 1, "-y", 1, "-when", "now");
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "a input;");
  EXPECT_EQ(cursor(), "1.7");
}

TEST_F(Completion_test, NothingToComplete) {
  struct row {
    std::string text, cursor;
  };
  // No match; after a blank, a tab, a line end; at the start of the text;
  // after an operator.
  const row rows[] = {{"foo", "1.3"}, {"a ", "1.2"}, {"a\t", "1.2"}, {"a\nb", "2.0"},
                      {"", "1.0"},    {" in", "1.0"}, {"(", "1.1"}};
  for (const auto& r : rows) {
    set(r.text, r.cursor);
    key("Tab");
    EXPECT_EQ(txt_get(ed.text), r.text) << r.text << " at " << r.cursor;
  }
  EXPECT_EQ(changes, 0);
}

TEST_F(Completion_test, AnyOtherKeyEndsTheCycle) {
  set("in", "1.2");
  key("Tab");
  ASSERT_EQ(txt_get(ed.text), "input");
  // A modifier pressed alone does not end it.
  key("Control_L");
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "in_gain");
  EXPECT_EQ(asked, 1);
  // A key that moves the cursor does: the next Tab completes "in_gain".
  key("Left");
  key("Right");
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "in_gain");
  EXPECT_EQ(asked, 2);
  // So does a key bound by the editor, such as Control-k.
  set("inde", "1.4");
  key("k", control);
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "index");
  EXPECT_EQ(asked, 3);
}

TEST_F(Completion_test, ControlTabInsertsATabAndEndsTheCycle) {
  set("in", "1.2");
  key("Tab");
  ASSERT_EQ(txt_get(ed.text), "input");
  const int before = changes;
  key("Tab", control);
  EXPECT_EQ(txt_get(ed.text), "input\t");
  EXPECT_EQ(changes, before + 1);
  EXPECT_EQ(Tcltk::call("focus"), ed.text);
  // The next Tab starts afresh after the tab: nothing to complete there.
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "input\t");
}

TEST_F(Completion_test, TheProviderIsAskedAtEachNewCompletion) {
  set("o", "1.1");
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "out");
  words = {"other"};
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "out");  // the same cycle: the same candidates
  key("space");
  key("o");
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "out other");
  // Added a second time: the new provider and callback replace the old.
  int other_changes = 0;
  Text_editor_ctk::txt_editor_with_completion(ed.text, [&] { ++other_changes; }, [] {
    return std::vector<std::string>{"omega"};
  });
  EXPECT_EQ(Tcltk::call_list("bindtags", ed.text).size(), 5u);
  key("space");
  key("o");
  key("Tab");
  EXPECT_EQ(txt_get(ed.text), "out other omega");
  EXPECT_EQ(other_changes, 1);
}

TEST_F(Gui_fixture, TenEditorsLeaveNoCallbackBehind) {
  const auto before = Tcltk::callback_count();
  for (int i = 0; i < 10; ++i) {
    auto ed = Text_editor_ctk::generic_txt_editor(top, "text", [] {});
    Text_editor_ctk::txt_editor_with_completion(ed.text, [] {}, [] { return std::vector<std::string>{"a"}; });
    Tcltk::call("pack", ed.frame);
    Tcltk::update();
    EXPECT_GT(Tcltk::callback_count(), before);
    Tcltk::destroy(ed.frame);
    // Nothing bound to a gone editor stays in Tk's tables.
    EXPECT_TRUE(Tcltk::call("bind", "corvane_completion" + ed.text).empty());
  }
  EXPECT_EQ(Tcltk::callback_count(), before);
}

TEST_F(Completion_test, Screenshot) {
  set("/* loop phase */\nfor (int k = 0; k < @PARAM(n); ++k)\n  @OUT(y)[k] = gain * @IN(x)[k];\n", "3.22");
  select("3.15", "3.19");
  Tcltk::update();
  EXPECT_FALSE(Gui_test::screenshot(top, "text_editor").empty());
  // The selected word stands on the selection's colour (the one for a text
  // with or without the keyboard focus), the next character on the text's.
  const Gui_test::picture pic = Gui_test::picture_of(ed.text);
  const auto top_left = [&](const std::string& index) {
    const auto box = Tcltk::call_list(ed.text, "bbox", index);
    EXPECT_EQ(box.size(), 4u) << index;
    return box.size() == 4 ? pic.at(std::stoi(box[0]), std::stoi(box[1])) : 0u;
  };
  const bool focused = Tcltk::call("focus") == ed.text;
  const std::string selection =
      Tcltk::call(ed.text, "cget", focused ? "-selectbackground" : "-inactiveselectbackground");
  for (const std::string index : {"3.15", "3.16", "3.17", "3.18"})
    EXPECT_EQ(top_left(index), Gui_test::rgb(selection)) << index;
  EXPECT_EQ(top_left("3.19"), Gui_test::rgb(Tcltk::call(ed.text, "cget", "-background")));
}

}  // namespace
