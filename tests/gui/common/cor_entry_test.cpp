// The plain and the memo entry: background, the remembered text, validation
// on leaving, the red selection of a refused text and its way back.
#include "gui/common/cor_entry.hpp"

#include "gui_fixture.hpp"

namespace {

using Gui_test::Gui_fixture;

// Each test starts with a memo showing "12" inside a packed frame, unfocused and with nothing
// saved. The frame matters: a memo that is left by Return or an accepted Escape hands the focus to
// it.
class Memo_test : public Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    panel = Tcltk::child(top, "panel");
    Tcltk::call("frame", panel);
    Tcltk::call("pack", panel, "-fill", "both", "-expand", 1);
    memo = Cor_entry::Memo::create({"-width", 10}, panel, "12");
    // The same memo is reached two ways: by its widget path for Tk commands, and by the handle for
    // its saved text.
    entry = Cor_entry::Memo::as_container(memo);
    Tcltk::call("pack", entry);
    // Records every text it is given; refuses those in `refused`.
    Cor_entry::Memo::set_validation_cb(memo, [this](const std::string& text) {
      // The text is recorded before it is judged, so a refused text appears in `received` too.
      // `refused` is read at each call, which lets a test change it after SetUp.
      received.push_back(text);
      // This exception type stands for a refusal. Another exception takes a different path, as
      // OtherFailuresOfTheCallbackReachTheEventLoop shows.
      if (text == refused) throw Cor_entry::Memo_validate_error();
    });
    Tcltk::update();
  }

  static void focus(const std::string& w) {
    // With -force the entry gets the focus even if the application does not hold it at that
    // moment; the update then delivers the focus events whose handlers the tests check.
    Tcltk::call("focus", "-force", w);
    Tcltk::update();
  }
  static void key(const std::string& w, const std::string& keysym) {
    // Tk sends key events to the window that has the focus, so a test must focus the entry before
    // it calls this.
    Tcltk::call("event", "generate", w, "<KeyPress-" + keysym + ">", "-when", "now");
    Tcltk::update();
  }
  std::string text() const { return Tcltk::call(entry, "get"); }
  // Editing by widget commands produces no key events, so the handlers for Return, Escape or the
  // next key do not run here.
  void set_text(const std::string& t) const {
    Tcltk::call(entry, "delete", 0, "end");
    Tcltk::call(entry, "insert", 0, t);
  }
  std::string selection_color() const { return Tcltk::call(entry, "cget", "-selectbackground"); }
  // The selection as (first, last), or none.
  std::optional<std::pair<std::int64_t, std::int64_t>> selection() const {
    // Asking for sel.first without a selection is a Tcl error, hence the test for one first.
    if (!Tcltk::call_bool(entry, "selection", "present")) return std::nullopt;
    // sel.last is the index just after the last selected character, so a fully selected "bad"
    // gives (0, 3).
    return std::pair{Tcltk::call_int(entry, "index", "sel.first"), Tcltk::call_int(entry, "index", "sel.last")};
  }
  static std::string focused() { return Tcltk::call("focus"); }

  std::string panel, entry;
  Cor_entry::memo_entry memo;
  std::vector<std::string> received;
  std::string refused = "bad";
};

TEST_F(Gui_fixture, PlainEntryIsWhiteUnlessTold) {
  const std::string plain = Cor_entry::create({}, top);
  EXPECT_EQ(Tcltk::widget_class(plain), "Entry");
  EXPECT_EQ(Tcltk::call("winfo", "parent", plain), top);
  EXPECT_EQ(Tcltk::call(plain, "cget", "-background"), "white");
  // With only a window given, bind lists the sequences bound to that widget itself. The general
  // Entry class bindings do not count, so an empty answer means the plain entry adds none.
  EXPECT_TRUE(Tcltk::call("bind", plain).empty());
  // Tk accepts -bg as a synonym and unique abbreviations of option names, so the white default has
  // to give way to each of these spellings.
  for (const char* option : {"-background", "-bg", "-backg"}) {
    const std::string e = Cor_entry::create({option, "yellow", "-width", 7}, top);
    EXPECT_EQ(Tcltk::call(e, "cget", "-background"), "yellow") << option;
    EXPECT_EQ(Tcltk::call_int(e, "cget", "-width"), 7);
  }
  EXPECT_TRUE(Cor_entry::is_entry(plain));
  EXPECT_FALSE(Cor_entry::is_entry(top));
  Tcltk::call("label", Tcltk::child(top, "l"));
  EXPECT_FALSE(Cor_entry::is_entry(Tcltk::child(top, "l")));
}

TEST_F(Gui_fixture, SelectErroneousInputSelectsAllInRed) {
  const std::string e = Cor_entry::create({}, top);
  Tcltk::call(e, "insert", 0, "abc def");
  Cor_entry::select_erroneous_input(e);
  EXPECT_EQ(Tcltk::call(e, "cget", "-selectbackground"), "red");
  EXPECT_EQ(Tcltk::call_int(e, "index", "sel.first"), 0);
  // "abc def" has seven characters with its space, so a full selection runs from 0 to 7.
  EXPECT_EQ(Tcltk::call_int(e, "index", "sel.last"), 7);
}

TEST_F(Memo_test, CreatedWithTextAndWidth) {
  EXPECT_EQ(text(), "12");
  EXPECT_EQ(Tcltk::call_int(entry, "cget", "-width"), 10);
  EXPECT_EQ(Tcltk::call(entry, "cget", "-background"), "white");
  EXPECT_EQ(Tcltk::call("winfo", "parent", entry), panel);
  // Creation alone saves nothing; the text is remembered when the focus comes in.
  EXPECT_FALSE(memo->saved);
  const auto empty = Cor_entry::Memo::create({"-background", "grey"}, panel);
  EXPECT_EQ(Tcltk::call(Cor_entry::Memo::as_container(empty), "get"), "");
  EXPECT_EQ(Tcltk::call(Cor_entry::Memo::as_container(empty), "cget", "-background"), "grey");
}

TEST_F(Memo_test, ReturnValidatesTheNewTextOnceAndLeaves) {
  focus(entry);
  ASSERT_EQ(focused(), entry);
  EXPECT_EQ(memo->saved, "12");
  // Typed keys go into the entry.
  for (const char* k : {"3", "4"}) key(entry, k);
  EXPECT_EQ(text(), "1234");
  // Typing changes the entry but not the saved text, which stays as it was at focus in.
  EXPECT_EQ(memo->saved, "12");
  key(entry, "Return");
  EXPECT_EQ(focused(), panel);
  // One call in all: Return and the loss of focus that it brings about must not validate the text
  // twice.
  EXPECT_EQ(received, std::vector<std::string>{"1234"});
  EXPECT_FALSE(memo->saved);
  EXPECT_EQ(text(), "1234");
}

TEST_F(Memo_test, RefusedTextKeepsTheFocusSelectedInRedUntilTheNextKey) {
  focus(entry);
  set_text("bad");
  key(entry, "Return");
  EXPECT_EQ(received, std::vector<std::string>{"bad"});
  EXPECT_EQ(focused(), entry);
  EXPECT_EQ(selection(), (std::pair<std::int64_t, std::int64_t>{0, 3}));
  EXPECT_EQ(selection_color(), "red");
  // A refusal keeps the saved text, since Escape still needs it to go back to.
  EXPECT_EQ(memo->saved, "12");

  // The next key turns the selection blue; typing replaces the selected text.
  key(entry, "x");
  EXPECT_EQ(selection_color(), "blue");
  EXPECT_EQ(text(), "x");
  key(entry, "Return");
  EXPECT_EQ(received, (std::vector<std::string>{"bad", "x"}));
  EXPECT_EQ(focused(), panel);
  EXPECT_FALSE(memo->saved);
}

TEST_F(Memo_test, EscapeAfterARefusalRestoresAndValidatesTheSavedText) {
  focus(entry);
  set_text("bad");
  key(entry, "Return");
  ASSERT_EQ(focused(), entry);
  key(entry, "Escape");
  EXPECT_EQ(text(), "12");
  // The restored text passes through the callback like a typed one, so "12" follows "bad".
  EXPECT_EQ(received, (std::vector<std::string>{"bad", "12"}));
  EXPECT_EQ(focused(), panel);
  EXPECT_FALSE(memo->saved);
}

TEST_F(Memo_test, EscapeRestoresEvenARefusedSavedText) {
  // The field held a text the callback now refuses: Escape brings it back,
  // and it is refused again, the field keeping the focus.
  refused = "12";
  focus(entry);
  set_text("ok");
  key(entry, "Escape");
  EXPECT_EQ(text(), "12");
  // "ok" never reaches the callback, because Escape puts "12" back before validation.
  EXPECT_EQ(received, std::vector<std::string>{"12"});
  EXPECT_EQ(focused(), entry);
  EXPECT_EQ(selection_color(), "red");
  EXPECT_EQ(memo->saved, "12");
}

TEST_F(Memo_test, FocusOutWithoutChangeStillValidates) {
  focus(entry);
  focus(panel);
  EXPECT_EQ(received, std::vector<std::string>{"12"});
  // Generated focus events act alike.
  Tcltk::call("event", "generate", entry, "<FocusIn>", "-when", "now");
  EXPECT_EQ(memo->saved, "12");
  Tcltk::call("event", "generate", entry, "<FocusOut>", "-when", "now");
  // The second "12" comes from the generated focus out; the real one before it had already
  // validated and dropped the saved text.
  EXPECT_EQ(received, (std::vector<std::string>{"12", "12"}));
  EXPECT_FALSE(memo->saved);
}

TEST_F(Memo_test, TheSavedTextIsTheOneOfTheFirstFocusIn) {
  focus(entry);
  set_text("bad");
  key(entry, "Return");
  // Refused: a new focus in keeps what was saved first.
  Tcltk::call("event", "generate", entry, "<FocusIn>", "-when", "now");
  // Had this focus in saved again, "bad" would have replaced "12" and Escape could no longer
  // return to it.
  EXPECT_EQ(memo->saved, "12");
}

TEST_F(Memo_test, ClearWhileEditingSavesTheTextOfTheNextFocusIn) {
  focus(entry);
  set_text("bad");
  key(entry, "Return");
  ASSERT_EQ(memo->saved, "12");
  Cor_entry::Memo::clear(memo);
  EXPECT_FALSE(memo->saved);
  Tcltk::call("event", "generate", entry, "<FocusIn>", "-when", "now");
  // After clear nothing is saved, so the focus in takes the current text, even one that was
  // refused.
  EXPECT_EQ(memo->saved, "bad");
  // Escape with nothing saved keeps the text.
  Cor_entry::Memo::clear(memo);
  key(entry, "Escape");
  EXPECT_EQ(text(), "bad");
}

TEST_F(Memo_test, OtherFailuresOfTheCallbackReachTheEventLoop) {
  // This replaces the callback set in SetUp, so `received` plays no part here.
  Cor_entry::Memo::set_validation_cb(memo, [](const std::string&) { throw Failure("no way"); });
  focus(entry);
  // The callback runs while events are being processed, so its exception does not come out of
  // focus(); it is looked for on standard error instead.
  std::string err = Gui_test::capture_stderr([&] { focus(panel); });
  EXPECT_NE(err.find("Uncaught exception: "), std::string::npos) << err;
  EXPECT_NE(err.find("no way"), std::string::npos) << err;
  EXPECT_NE(Tcltk::call(entry, "cget", "-selectbackground"), "red");
  // The leaving did not complete, so the saved text is still there, but the entry is not marked
  // red as for a refusal.
  EXPECT_EQ(memo->saved, "12");
}

TEST_F(Memo_test, DestroyedWithTheFocusQuietlyAndReleasesItsCallbacks) {
  focus(entry);
  // Counted after the fixture's own memo exists, so that the difference comes from the second memo
  // alone.
  const auto before = Tcltk::callback_count();
  auto other = Cor_entry::Memo::create({}, panel, "x");
  EXPECT_GT(Tcltk::callback_count(), before);
  Tcltk::call("pack", Cor_entry::Memo::as_container(other));
  focus(Cor_entry::Memo::as_container(other));
  std::string err = Gui_test::capture_stderr([&] {
    Tcltk::destroy(Cor_entry::Memo::as_container(other));
    Tcltk::update();
  });
  EXPECT_EQ(err, "");
  // Destroying the widget must give back each callback registered for it, or the count would grow
  // with every memo opened.
  EXPECT_EQ(Tcltk::callback_count(), before);
}

}  // namespace
