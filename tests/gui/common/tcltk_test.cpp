// The Tcl/Tk call layer: values reach Tk as they are, callbacks run behind
// their boundary and go with their windows, nested waits.
#include <optional>

#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using Gui_test::Gui_fixture;

// Text that would run commands, substitute a variable or a binding field if
// it were ever read as Tcl.
const std::string hostile = "[exec rm x] [set ::ran 1] $x %W {unbalanced \\ \"q\"";

class Tcltk_test : public Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    Tcltk::set_var("x", "EXPANDED");
    Tcltk::unset_var("ran");
    x.emplace();
  }
  void TearDown() override {
    x.reset();
    Gui_fixture::TearDown();
  }
  // Nothing of the hostile text ran.
  void expect_nothing_ran() {
    EXPECT_FALSE(Tcltk::get_var("ran").has_value());
    EXPECT_TRUE(x->alive()) << "the file x was removed";
  }
  std::optional<Gui_test::canary> x;
};

TEST_F(Tcltk_test, WordsReachTkUnchanged) {
  std::string l = Tcltk::child(top, "l");
  Tcltk::call("label", l, "-text", hostile);
  EXPECT_EQ(Tcltk::call(l, "cget", "-text"), hostile);
  Tcltk::call("wm", "title", top, hostile);
  EXPECT_EQ(Tcltk::call("wm", "title", top), hostile);
  expect_nothing_ran();
}

TEST_F(Tcltk_test, QuotedTextReadsBackAsItself) {
  for (const std::string& s : {std::string(""), std::string("a b"), std::string("{"), std::string("}"),
                              std::string("\\"), std::string("\""), hostile, std::string("tab\there\nline"),
                              std::string("caf\xc3\xa9")}) {
    Tcltk::eval("set ::q " + Tcltk::quote(s));
    EXPECT_EQ(Tcltk::get_var("q"), s);
    std::vector<std::string> l{s, "x", s};
    EXPECT_EQ(Tcltk::split(Tcltk::merge(l)), l);
  }
  expect_nothing_ran();
}

TEST_F(Tcltk_test, CallbackGetsSubstitutionsAsWords) {
  std::vector<std::string> got;
  Tcltk::bind(top, "<<Probe>>", [&](const Tcltk::words& w) { got = w; }, {"%W", "%d"});
  Tcltk::call("event", "generate", top, "<<Probe>>", "-data", hostile, "-when", "now");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], top);
  EXPECT_EQ(got[1], hostile);
  // Words appended by Tk to a -command (a scroll position) arrive too.
  std::string sb = Tcltk::child(top, "sb");
  std::vector<std::string> scroll;
  Tcltk::call("scrollbar", sb, "-command", Tcltk::command(sb, Tcltk::handler([&](const Tcltk::words& w) {
                scroll = w;
              })));
  Tcltk::call(sb, "set", 0.0, 0.5);
  Tcltk::eval("");
  Tcltk::callv({"eval", Tcltk::call(sb, "cget", "-command") + " moveto 0.25"});
  EXPECT_EQ(scroll, (std::vector<std::string>{"moveto", "0.25"}));
  expect_nothing_ran();
}

TEST_F(Tcltk_test, BindingAcceptsOnlySubstitutions) {
  for (const char* bad : {"%", "%xy", "x", "; exec rm x", "%;", "[x]"})
    EXPECT_THROW(Tcltk::binding(top, [](const Tcltk::words&) {}, {bad}), Invalid_argument) << bad;
  EXPECT_NO_THROW(Tcltk::binding(top, [](const Tcltk::words&) {}, {"%W", "%x", "%#", "%K"}));
}

TEST_F(Tcltk_test, TclFailuresRaiseTkError) {
  try {
    Tcltk::call("nosuchcommand", "a");
    FAIL() << "no failure";
  } catch (const Tcltk::Tk_error& e) {
    EXPECT_EQ(e.msg(), "invalid command name \"nosuchcommand\"");
  }
  EXPECT_THROW(Tcltk::call(Tcltk::child(top, "missing"), "configure"), Tcltk::Tk_error);
  EXPECT_THROW(Tcltk::to_int("12x"), Tcltk::Tk_error);
  EXPECT_EQ(Tcltk::to_int("-12"), -12);
  EXPECT_THROW(Tcltk::split("{a"), Tcltk::Tk_error);
}

TEST_F(Tcltk_test, FailureEscapingCallbackIsReportedAndLoopGoesOn) {
  std::string b = Tcltk::child(top, "b");
  int before = 0;
  Tcltk::call("button", b, "-command", Tcltk::command(b, [&] {
                before = 1;
                throw Failure("boom");
              }));
  std::string err = Gui_test::capture_stderr([&] { Tcltk::call(b, "invoke"); });
  EXPECT_EQ(err, "Uncaught exception: Failure(\"boom\")\n");
  EXPECT_EQ(before, 1);  // what the callback did before its failure stays done
  // A Tk error inside a callback and a Tcl error in background Tcl text are
  // reported the same way.
  err = Gui_test::capture_stderr([&] {
    Tcltk::call(b, "configure", "-command", Tcltk::command(b, [] { Tcltk::call("nosuch"); }));
    Tcltk::call(b, "invoke");
    Tcltk::eval("after 0 {error oops}");
    Tcltk::update();
  });
  EXPECT_EQ(err,
            "Uncaught exception: Tcltk.Tk_error(\"invalid command name \"nosuch\"\")\n"
            "Uncaught exception: Tcltk.Tk_error(\"oops\")\n");
}

TEST_F(Tcltk_test, CallbacksGoWithTheirWindow) {
  std::size_t base = Tcltk::callback_count();
  std::string f = Tcltk::child(top, "f");
  Tcltk::call("frame", f);
  std::string b = Tcltk::child(f, "b");
  Tcltk::call("button", b, "-command", Tcltk::command(b, [] {}));
  Tcltk::bind(f, "<Enter>", [] {});
  Tcltk::bind(b, "<Leave>", [] {});
  int destroyed = 0;
  Tcltk::on_destroy(b, [&] { ++destroyed; });
  EXPECT_EQ(Tcltk::callback_count(), base + 3);
  Tcltk::destroy(f);
  EXPECT_EQ(Tcltk::callback_count(), base);
  EXPECT_EQ(destroyed, 1);
  EXPECT_THROW(Tcltk::on_destroy(b, [] {}), Invalid_argument);  // gone
}

TEST_F(Tcltk_test, WidgetVariablesGoWithTheirWindow) {
  std::string f = Tcltk::child(top, "f");
  Tcltk::call("frame", f);
  std::string a = Tcltk::new_variable(f, hostile), b = Tcltk::new_variable(f, "");
  EXPECT_NE(a, b);
  EXPECT_EQ(Tcltk::get_var(a), hostile);
  EXPECT_EQ(Tcltk::get_var(b), "");
  std::string c = Tcltk::child(f, "c");
  Tcltk::call("checkbutton", c, "-variable", b, "-onvalue", "on");
  Tcltk::call(c, "invoke");
  EXPECT_EQ(Tcltk::get_var(b), "on");
  Tcltk::destroy(f);
  EXPECT_FALSE(Tcltk::get_var(a));
  EXPECT_FALSE(Tcltk::get_var(b));
  EXPECT_THROW(Tcltk::new_variable(f, ""), Invalid_argument);
  expect_nothing_ran();
}

TEST_F(Tcltk_test, CallbackMayDestroyItsOwnWindow) {
  std::string b = Tcltk::child(top, "b");
  std::string captured = "kept alive while running";
  std::string seen;
  Tcltk::call("button", b, "-command", Tcltk::command(b, [b, captured, &seen] {
                Tcltk::destroy(b);
                seen = captured;  // the callback's own state outlives its release
              }));
  Tcltk::call(b, "invoke");
  EXPECT_FALSE(Tcltk::exists(b));
  EXPECT_EQ(seen, captured);
}

TEST_F(Tcltk_test, ReleasedCommandsAndStaleNumbersDoNothing) {
  std::size_t base = Tcltk::callback_count();
  int runs = 0;
  std::string cmd = Tcltk::command(top, [&] { ++runs; });
  Tcltk::eval(cmd);
  Tcltk::release(cmd);
  Tcltk::eval(cmd);
  Tcltk::release("not one of ours");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Tcltk::callback_count(), base);
  // A binding's text, with its substitutions, names its callback too.
  std::string bound = Tcltk::binding(top, [&](const Tcltk::words&) { ++runs; }, {"%x", "%y"});
  EXPECT_EQ(Tcltk::callback_count(), base + 1);
  Tcltk::release(bound);
  EXPECT_EQ(Tcltk::callback_count(), base);
}

// A canvas item's binding reaches its callback on a real event (Tk
// replaces the % sequences of the binding's text first); the data stays in
// the callback. Binding the tag again releases the callback it replaces,
// an added one stays beside it, and every one goes with the canvas.
TEST_F(Tcltk_test, ItemBindingsKeepTheirDataAndReleaseWhatTheyReplace) {
  const std::string c = Tcltk::child(top, "c");
  Tcltk::call("canvas", c, "-width", 100, "-height", 100);
  Tcltk::call("pack", c);
  Tcltk::call(c, "create", "rectangle", 10, 10, 50, 50, "-fill", "red", "-tags", "box");
  Tcltk::update();
  const std::size_t base = Tcltk::callback_count();
  const std::string library = "%{} [exec rm x] [set ::ran 1] {%} %W $x";
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i)
    Tcltk::bind_item(c, "box", "<ButtonPress-1>", [&seen, library] { seen.push_back(library); });
  EXPECT_EQ(Tcltk::callback_count(), base + 1);
  Tcltk::bind_item(
      c, "box", "<ButtonPress-1>", [&seen](const Tcltk::words& w) { seen.push_back("added at " + w.at(0)); },
      {"%x"}, true);
  EXPECT_EQ(Tcltk::callback_count(), base + 2);
  Tcltk::call("event", "generate", c, "<ButtonPress-1>", "-x", 20, "-y", 20);
  EXPECT_EQ(seen, (std::vector<std::string>{library, "added at 20"}));
  // Replacing the binding releases both lines of the one it replaces.
  Tcltk::bind_item(c, "box", "<ButtonPress-1>", [] {});
  EXPECT_EQ(Tcltk::callback_count(), base + 1);
  Tcltk::destroy(c);
  EXPECT_EQ(Tcltk::callback_count(), base);
  expect_nothing_ran();
}

TEST_F(Tcltk_test, BreakEventStopsLaterBindings) {
  std::string e = Tcltk::child(top, "e");
  Tcltk::call("frame", e, "-width", 10, "-height", 10);
  Tcltk::call("pack", e);
  Tcltk::update();  // Tk sends events only to windows that are shown
  std::vector<std::string> order;
  Tcltk::bind(e, "<<Probe>>", [&] {
    order.push_back("widget");
    throw Tcltk::Break_event{};
  });
  Tcltk::bind(top, "<<Probe>>", [&] { order.push_back("toplevel"); });
  Tcltk::call("event", "generate", e, "<<Probe>>", "-when", "now");
  EXPECT_EQ(order, std::vector<std::string>{"widget"});
}

TEST_F(Tcltk_test, TimersAndNestedWaits) {
  std::vector<int> order;
  bool inner_done = false, outer_done = false;
  Tcltk::after(20, [&] {
    order.push_back(1);
    // A wait inside a wait: the outer one resumes only after the inner one.
    Tcltk::after(20, [&] {
      order.push_back(2);
      inner_done = true;
    });
    Tcltk::wait_until([&] { return inner_done; });
    order.push_back(3);
    outer_done = true;
  });
  Tcltk::wait_until([&] { return outer_done; });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  std::size_t base = Tcltk::callback_count();
  bool ran = false;
  std::string id = Tcltk::after(50, [&] { ran = true; });
  EXPECT_EQ(Tcltk::callback_count(), base + 1);
  Tcltk::after_cancel(id);
  EXPECT_EQ(Tcltk::callback_count(), base);
  Tcltk::after(100, [] {});
  Tcltk::wait_until([&] { return Tcltk::callback_count() == base; });
  EXPECT_FALSE(ran);
}

TEST_F(Tcltk_test, WaitWindowReturnsWhenDestroyed) {
  std::string t = Tcltk::child(top, "t");
  Tcltk::call("toplevel", t);
  Tcltk::after(20, [t] { Tcltk::destroy(t); });
  Tcltk::wait_window(t);
  EXPECT_FALSE(Tcltk::exists(t));
  Tcltk::wait_window(t);  // gone already: returns at once
}

TEST_F(Tcltk_test, WindowPaths) {
  EXPECT_EQ(Tcltk::child(".", "a"), ".a");
  EXPECT_EQ(Tcltk::child(".a", "b"), ".a.b");
  std::string a = Tcltk::new_child(top, "w"), b = Tcltk::new_child(top, "w");
  EXPECT_NE(a, b);
  Tcltk::call("frame", a);
  EXPECT_EQ(Tcltk::widget_class(a), "Frame");
  EXPECT_EQ(Tcltk::toplevel_of(a), top);
  EXPECT_EQ(Tcltk::children(top), std::vector<std::string>{a});
  Tcltk::destroy(a);
  Tcltk::destroy(a);  // nothing when gone
  EXPECT_FALSE(Tcltk::exists(a));
}

TEST_F(Tcltk_test, ValuesConvert) {
  EXPECT_EQ(Tcltk::list("a b", 3, 2.5).strings(), (std::vector<std::string>{"a b", "3", "2.5"}));
  EXPECT_EQ(Tcltk::call_int("expr", "6*7"), 42);
  EXPECT_DOUBLE_EQ(Tcltk::call_double("expr", "1/4."), 0.25);
  EXPECT_TRUE(Tcltk::call_bool("string", "is", "integer", "12"));
  EXPECT_EQ(Tcltk::obj().str(), "");
  EXPECT_EQ(Tcltk::call("string", "length", std::string("a\0b", 3)), "3");
}

}  // namespace
