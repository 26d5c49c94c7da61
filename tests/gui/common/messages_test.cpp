// Message boxes, the busy cursor, expression evaluation messages and the
// viewers.
#include <filesystem>
#include <fstream>
#include <system_error>
#include <sys/stat.h>

#include "application/basic.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using namespace Ihmcommon_ctk;
using Gui_test::Gui_fixture;

// Runs message boxes, the message text, the busy cursor and the viewers against live Tk widgets
// and, for the browser, real child processes. A modal box blocks its caller, so a test first
// registers a callback with Gui_test::when_toplevel; it runs during the wait, reads the box with
// read_box and closes it, and only then does the box function return. The settings and the PATH
// are shared by the whole process, so the fixtures that change them put them back. This string
// would run commands or change if Tcl evaluated it.
const std::string hostile = "[exec rm x] [set ::ran 1] $x %W";

// What a test reads of a message box while it is shown.
struct box_state {
  // The focus is recorded as the toplevel that holds it, because the focused widget may be a child
  // of the box.
  std::string top, title, text, wrap, state, grab, focus_top;
  std::int64_t width = 0, height = 0;
  std::int64_t pixel_width = 0, expected_pixel_width = 0;  // of the text widget
  bool resizable = false;
};

// Copies the values out while the box exists. The expectations run after it was closed, when its
// widgets can no longer be asked.
box_state read_box(const std::string& box) {
  box_state s;
  s.top = box;
  s.title = Tcltk::call("wm", "title", box);
  std::string text = *Gui_test::find_widget(box, "Text");
  // Tk keeps a newline of its own at the end of a text widget; "end-1c" leaves it out.
  s.text = Tcltk::call(text, "get", "1.0", "end-1c");
  s.wrap = Tcltk::call(text, "cget", "-wrap");
  s.state = Tcltk::call(text, "cget", "-state");
  s.width = Tcltk::call_int(text, "cget", "-width");
  // Tk sizes a text widget in widths of the digit 0 of its font, plus its
  // border, highlight ring and padding on both sides.
  auto opt = [&](const char* o) { return Tcltk::call_int(text, "cget", o); };
  s.pixel_width = Tcltk::call_int("winfo", "reqwidth", text);
  // As an example, 40 columns of an 8 pixel digit with border, highlight and padding of 1 each
  // give 40 * 8 + 2 * 3 = 326 pixels.
  s.expected_pixel_width = s.width * Tcltk::call_int("font", "measure", Tcltk::call(text, "cget", "-font"), "0") +
                           2 * (opt("-borderwidth") + opt("-highlightthickness") + opt("-padx"));
  s.height = Tcltk::call_int(text, "cget", "-height");
  s.grab = Tcltk::call("grab", "current");
  std::string focus = Tcltk::call("focus");
  // The focus may be in none of the application's windows, and then there is no toplevel to look
  // up.
  if (!focus.empty()) s.focus_top = Tcltk::toplevel_of(focus);
  s.resizable = Tcltk::call("wm", "resizable", box) == "1 1";
  return s;
}

// Presses the box's OK button.
void press_ok(const std::string& box) { Tcltk::call(*Gui_test::find_widget(box, "Button"), "invoke"); }

class Message_test : public Gui_fixture {
 protected:
  // Shows a modal box over the test window and reads it, then closes it
  // with `close`.
  box_state show(const std::optional<std::string>& title, const std::string& message,
                 std::function<void(const std::string&)> close = press_ok) {
    box_state seen;
    // Registered before the box is opened, since the call below does not return until the box is
    // closed. Capturing the local result by reference works for the same reason: this frame is
    // still alive when the callback runs.
    Gui_test::when_toplevel(top, [&seen, close](const std::string& box) {
      seen = read_box(box);
      close(box);
    });
    ok_message_box(top, title, message);
    return seen;
  }
};

TEST_F(Message_test, OneLineBoxSizeTitleAndInput) {
  std::string entry = Tcltk::child(top, "e");
  Tcltk::call("entry", entry);
  Tcltk::call("pack", entry);
  // The window has to be on screen before the grab below, because Tk refuses to grab a window that
  // is not viewable.
  Tcltk::update();
  Tcltk::call("focus", "-force", entry);
  // The entry's focus and this grab are the state that the box has to put back when it closes.
  Tcltk::call("grab", "set", top);

  // Without a title the box falls back to the program's banner.
  box_state s = show(std::nullopt, "Hello");
  EXPECT_EQ(s.title, Basic::banner());
  EXPECT_EQ(s.text, "Hello");
  EXPECT_EQ(s.width, 40);
  EXPECT_EQ(s.height, 20);
  EXPECT_EQ(s.pixel_width, s.expected_pixel_width);
  EXPECT_EQ(s.wrap, "word");
  EXPECT_EQ(s.state, "disabled");
  EXPECT_TRUE(s.resizable);
  EXPECT_EQ(s.grab, s.top);  // modal while shown
  EXPECT_EQ(s.focus_top, s.top);
  // Afterwards: the box is gone, the focus and the local grab are back.
  EXPECT_FALSE(Tcltk::exists(s.top));
  EXPECT_EQ(Tcltk::call("focus"), entry);
  EXPECT_EQ(Tcltk::call("grab", "current"), top);
  EXPECT_EQ(Tcltk::call("grab", "status", top), "local");
}

TEST_F(Message_test, SizeFollowsTheMessage) {
  struct Case {
    int lines, longest;
    std::int64_t width, height;
  };
  // The width follows the longest line, held between 40 and 70 columns, and the height follows the
  // number of lines, held between 20 and 40. So 50 lines of up to 100 characters give 70 by 40, 25
  // lines of up to 55 keep 55 by 25, and a longest line of 39 is raised to 40.
  for (const Case& c : {Case{50, 100, 70, 40}, Case{2, 10, 40, 20}, Case{25, 55, 55, 25}, Case{3, 39, 40, 20}}) {
    std::string message;
    for (int i = 0; i < c.lines; ++i) {
      if (i > 0) message += '\n';
      // Only the second line has the longest length and the others have 5 characters, so measuring
      // just the first or the last line would give a wrong width. Each case needs at least two
      // lines for this.
      message += std::string(static_cast<std::size_t>(i == 1 ? c.longest : 5), 'w');
    }
    box_state s = show("T", message);
    EXPECT_EQ(s.width, c.width) << c.lines << " lines";
    EXPECT_EQ(s.pixel_width, s.expected_pixel_width) << c.lines << " lines";
    EXPECT_EQ(s.height, c.height) << c.lines << " lines";
    EXPECT_EQ(s.title, "T");
  }
}

TEST_F(Message_test, ReturnAndWindowManagerEndTheWait) {
  // <Return> anywhere in the box.
  box_state s = show("R", "m", [](const std::string& box) {
    std::string b = *Gui_test::find_widget(box, "Button");
    // Tk sends key events to the focus window, so the button must hold the focus for the key to
    // reach it.
    Tcltk::call("focus", "-force", b);
    Tcltk::call("event", "generate", b, "<KeyPress-Return>", "-when", "now");
  });
  EXPECT_FALSE(Tcltk::exists(s.top));
  // The close button of the window's frame.
  s = show("W", "m", [](const std::string& box) { Gui_test::wm_close(box); });
  EXPECT_FALSE(Tcltk::exists(s.top));
  // A box destroyed by anyone.
  s = show("D", "m", [](const std::string& box) { Tcltk::destroy(box); });
  EXPECT_FALSE(Tcltk::exists(s.top));
}

TEST_F(Message_test, HostileTextIsShownNotRun) {
  Tcltk::set_var("x", "EXPANDED");
  Tcltk::unset_var("ran");
  const Gui_test::canary x;
  // The text goes in as title and as message, since the two take different ways into Tk.
  box_state s = show(hostile, hostile);
  EXPECT_EQ(s.text, hostile);
  EXPECT_EQ(s.title, hostile);
  EXPECT_FALSE(Tcltk::get_var("ran"));
  EXPECT_TRUE(x.alive());
}

TEST_F(Message_test, NestedBoxesRestoreEachOthersGrab) {
  box_state outer, inner;
  std::string outer_grab_after;
  // This callback runs inside the wait of the outer box. It opens the inner box, which blocks here
  // in turn until its own callback presses OK, so the two waits end in reverse order.
  Gui_test::when_toplevel(top, [&](const std::string& box) {
    outer = read_box(box);
    // Looks below the outer box and not below the test window, because the inner box is opened
    // with the outer one as its parent.
    Gui_test::when_toplevel(box, [&](const std::string& b2) {
      inner = read_box(b2);
      press_ok(b2);
    });
    ok_message_box(box, "inner", "second");
    // Read after the inner box has closed and before the outer one does, the only time at which
    // the restored grab can be seen.
    outer_grab_after = Tcltk::call("grab", "current");
    press_ok(box);
  });
  ok_message_box(top, "outer", "first");
  EXPECT_EQ(inner.grab, inner.top);
  EXPECT_EQ(outer_grab_after, outer.top);
  EXPECT_FALSE(Tcltk::exists(outer.top));
  EXPECT_EQ(Tcltk::call("grab", "current"), "");
}

TEST_F(Message_test, NonModalBoxReturnsAtOnce) {
  // The call returns the window at once, so the box is read directly and not through a callback.
  std::string box = ok_message_box_non_modal(top, std::nullopt, "Note");
  ASSERT_TRUE(Tcltk::exists(box));
  box_state s = read_box(box);
  // The size is fixed here and does not follow the message: four characters still give 120
  // columns.
  EXPECT_EQ(s.width, 120);
  EXPECT_EQ(s.height, 20);
  EXPECT_EQ(s.wrap, "char");
  EXPECT_EQ(s.title, Basic::banner());
  EXPECT_EQ(s.grab, "");
  press_ok(box);
  EXPECT_FALSE(Tcltk::exists(box));

  box = ok_message_box_non_modal(top, "T", "Note");
  Tcltk::call("focus", "-force", box);
  Tcltk::call("event", "generate", box, "<KeyPress-Return>", "-when", "now");
  Tcltk::update();
  EXPECT_FALSE(Tcltk::exists(box));
}

TEST_F(Message_test, ScreenshotOfAMessageBox) {
  Gui_test::when_toplevel(top, [](const std::string& box) {
    std::string path = Gui_test::screenshot(box, "message_box");
    EXPECT_FALSE(path.empty());
    struct stat sb;
    EXPECT_EQ(::stat(path.c_str(), &sb), 0);
    // Both lines of the message are written in the box.
    const std::string text = *Gui_test::find_widget(box, "Text");
    const Gui_test::picture pic = Gui_test::picture_of(text);
    const std::uint32_t ink = Gui_test::rgb(Tcltk::call(text, "cget", "-foreground"));
    for (const std::string line : {"1.0", "2.0"}) {
      // Tk gives x, y, width, height and baseline for a line on display, and an empty list for one
      // out of view.
      const auto info = Tcltk::call_list(text, "dlineinfo", line);
      ASSERT_EQ(info.size(), 5u) << line << " not shown";
      // Takes the strip from the line's y (element 1) with the line's height (element 3) and looks
      // for a pixel in the text colour. This shows that the line was drawn and not merely stored.
      EXPECT_GT(pic.part(0, std::stoi(info[1]), pic.width, std::stoi(info[3])).count(ink), 0u) << line;
    }
    press_ok(box);
  });
  ok_message_box(top, "Error", "Could not open \"pipeline.cvn\":\nNo such file or directory");
}

// ---------------------------------------------------------------------------
// Message text

class Message_text_test : public Gui_fixture {
 protected:
  std::string text;
  void SetUp() override {
    Gui_fixture::SetUp();
    text = Tcltk::child(top, "text");
    // Three rows are far fewer than the lines that the scrolling test appends, so the end comes
    // into view only if the widget scrolls.
    Tcltk::call("text", text, "-height", 3);
    Tcltk::call("pack", text);
    // The settings outlive a test, so this one is set here and again in TearDown; a test that
    // turns it off then cannot affect the next.
    settings().clear_info = true;
  }
  void TearDown() override {
    settings().clear_info = true;
    Gui_fixture::TearDown();
  }
  std::string content() { return Tcltk::call(text, "get", "1.0", "end-1c"); }
};

TEST_F(Message_text_test, MessageInfoAppendsAndScrolls) {
  for (int i = 0; i < 20; ++i) message_info(text, "line " + std::to_string(i));
  message_info(text, hostile);
  // Compares the last size + 1 characters, which are the message and the newline put after it.
  EXPECT_EQ(content().substr(content().size() - hostile.size() - 1), hostile + "\n");
  Tcltk::update();
  // The end is in view.
  EXPECT_DOUBLE_EQ(Tcltk::obj::text(Tcltk::call(text, "yview")).elements()[1].to_double(), 1.0);
}

TEST_F(Message_text_test, TextCleanFollowsTheSetting) {
  message_info(text, "kept");
  // With the setting off, text_clean leaves the text alone; the same call empties it once the
  // setting is back on.
  settings().clear_info = false;
  text_clean(text);
  EXPECT_EQ(content(), "kept\n");
  settings().clear_info = true;
  text_clean(text);
  EXPECT_EQ(content(), "");
}

TEST_F(Message_text_test, EvaluationFailureBecomesAMessage) {
  // With n = 3 the product n * 2 gives 6 and no message is written.
  Symbolic::environment env{{"n", Symbolic::expression(Symbolic::Float{3})}};
  Symbolic::expression ok = Symbolic::Binop{Symbolic::bin_op{2, "*", 2}, Symbolic::Var{"n"}, Symbolic::Float{2}};
  EXPECT_EQ(evaluation_expression(env, ok, text, "x"), Symbolic::result(Symbolic::FloatValue{6}));
  EXPECT_EQ(content(), "");
  Symbolic::expression bad(Symbolic::Var{"p"});
  // The undefined p does not reach the caller as an exception. The result is 0 and the reason goes
  // to the text widget, with the last argument as its prefix.
  EXPECT_EQ(evaluation_expression(env, bad, text, "Repetition of a"), Symbolic::result(Symbolic::FloatValue{0}));
  EXPECT_EQ(content(), "Repetition of a : Parameter value undefined p\n");
}

// ---------------------------------------------------------------------------
// Busy cursor

class Busy_test : public Gui_fixture {
 protected:
  main_window_core main;
  std::string frame, text, entry, button, check, registered, reg_scroll;

  void SetUp() override {
    Gui_fixture::SetUp();
    main.frame = Tcltk::child(top, "main");
    Tcltk::call("frame", main.frame);
    text = Tcltk::child(main.frame, "text");
    entry = Tcltk::child(main.frame, "entry");
    button = Tcltk::child(main.frame, "button");
    check = Tcltk::child(main.frame, "check");
    Tcltk::call("text", text);
    Tcltk::call("entry", entry);
    Tcltk::call("button", button);
    Tcltk::call("checkbutton", check);  // a class the cursor walk does not know
    // No test reads this label back. It is there so that the cursor walk meets a themed widget and
    // has to get past it.
    Tcltk::call("ttk::label", Tcltk::child(main.frame, "themed"));
    main.message_text = text;
    // Lies beside the main frame and not inside it, so a walk down from the frame does not reach
    // it. The entry in main.windows is what links it to the main window.
    registered = Tcltk::child(top, "registered");
    Tcltk::call("toplevel", registered);
    reg_scroll = Tcltk::child(registered, "sb");
    Tcltk::call("scrollbar", reg_scroll);
    main.windows.push_back({window_type(window_kind::WRelative), registered});
  }

  std::string cursor(const std::string& w) { return Tcltk::call(w, "cget", "-cursor"); }
  // The frame, the registered window and its scrollbar share one cursor, the text and the entry
  // another. The button and the check button must show the same value while busy and afterwards,
  // which means that they are left alone.
  void expect_cursors(const std::string& frames, const std::string& texts) {
    EXPECT_EQ(cursor(main.frame), frames);
    EXPECT_EQ(cursor(registered), frames);
    EXPECT_EQ(cursor(reg_scroll), frames);
    EXPECT_EQ(cursor(text), texts);
    EXPECT_EQ(cursor(entry), texts);
    EXPECT_EQ(cursor(button), "");
    EXPECT_EQ(cursor(check), "");
  }
};

TEST_F(Busy_test, NestedCallsRestoreOnlyAtTheOutermost) {
  // The wrapper passes the value of the function through, so 42 has to arrive in result.
  int result = call_with_watch_cursor(main, [&] {
    EXPECT_EQ(busy_depth(), 1);
    expect_cursors("watch", "watch");
    call_with_watch_cursor(main, [&] { EXPECT_EQ(busy_depth(), 2); });
    expect_cursors("watch", "watch");  // the inner end leaves the busy cursor
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(busy_depth(), 0);
  // The end of the outermost call sets these fixed cursors. The frame was created without a cursor
  // option, so this is not a return to its earlier value.
  expect_cursors("top_left_arrow", "xterm");
}

TEST_F(Busy_test, FailuresKeepTheCounterRight) {
  call_with_watch_cursor(main, [&] {
    // The lambda only throws and would otherwise be deduced to return void. The explicit int sends
    // the failure through the form that returns a value, while the outer failure further down uses
    // the void form.
    EXPECT_THROW(call_with_watch_cursor(main, []() -> int { throw Failure("inner"); }), Failure);
    // The depth was 2 inside the inner call, and its failure has to take it back to 1. Otherwise
    // the outer call would not restore the cursors at its end.
    EXPECT_EQ(busy_depth(), 1);
    expect_cursors("watch", "watch");
  });
  EXPECT_EQ(busy_depth(), 0);
  expect_cursors("top_left_arrow", "xterm");
  EXPECT_THROW(call_with_watch_cursor(main, [] { throw Failure("outer"); }), Failure);
  EXPECT_EQ(busy_depth(), 0);
  expect_cursors("top_left_arrow", "xterm");
}

TEST_F(Busy_test, ErrorMessageShowsUnderTheBusyCursor) {
  box_state seen;
  std::string frame_cursor;
  // The cursor is read inside the callback, because error_message has already restored it when it
  // returns.
  Gui_test::when_toplevel(main.frame, [&](const std::string& box) {
    seen = read_box(box);
    frame_cursor = cursor(main.frame);
    press_ok(box);
  });
  error_message(main, hostile);
  EXPECT_EQ(seen.title, "Error");
  EXPECT_EQ(seen.text, hostile);
  EXPECT_EQ(frame_cursor, "watch");
  // The message is also appended to the main window's message text, so it can still be read once
  // the box is closed.
  EXPECT_EQ(Tcltk::call(text, "get", "1.0", "end-1c"), hostile + "\n");
  EXPECT_EQ(busy_depth(), 0);
  expect_cursors("top_left_arrow", "xterm");
}

// ---------------------------------------------------------------------------
// Viewers

TEST(Command_words, SplitLikeAShellLineWithoutExpanding) {
  using W = std::vector<std::string>;
  struct Case {
    const char* line;
    W words;
  };
  // Blanks split words and quotes hold them together. Outside quotes a backslash makes a blank
  // literal; inside double quotes it is dropped before a quote or a dollar, while \n keeps both
  // characters. Adjoining pieces form one word, so x''y gives xy, and a pair of quotes alone gives
  // an empty word. Dollar, backquote, semicolon, bar and ampersand are plain characters.
  for (const Case& c : {
           Case{"", W{}},
           Case{"   ", W{}},
           Case{"firefox", W{"firefox"}},
           Case{"mozilla-firefox -remote 'openURL(%s,new-window)'",
                W{"mozilla-firefox", "-remote", "openURL(%s,new-window)"}},
           Case{"a  \"b c\"\td", W{"a", "b c", "d"}},
           Case{"a\\ b 'x\"y' \"q\\\"r\\$s\\n\"", W{"a b", "x\"y", "q\"r$s\\n"}},
           Case{"x''y \"\"", W{"xy", ""}},
           Case{"$HOME `id` ; | &", W{"$HOME", "`id`", ";", "|", "&"}},
       })
    EXPECT_EQ(command_words(c.line), c.words) << c.line;
  // An unclosed quote is refused rather than taken to run to the end of the line.
  EXPECT_THROW(command_words("a 'b"), Failure);
  EXPECT_THROW(command_words("a \"b"), Failure);
}

TEST(Command_words, UrlGoesInsideTheWordsAsIs) {
  using W = std::vector<std::string>;
  std::string url = "file:///tmp/a b';rm -rf x;'$(id).html";
  // The URL itself contains blanks and quotes, yet the words stay as they are, so the template is
  // split first and %s replaced afterwards. Each %s is filled, also in the middle of a word.
  EXPECT_EQ(browser_argv("b -remote 'openURL(%s,new-window)' --also=%s", url),
            (W{"b", "-remote", "openURL(" + url + ",new-window)", "--also=" + url}));
  // Without a %s the URL is added as the last word. A lone percent sign, as in the next check,
  // does not count as a placeholder.
  EXPECT_EQ(browser_argv("xdg-open", url), (W{"xdg-open", url}));
  EXPECT_EQ(browser_argv("b %", url), (W{"b", "%", url}));
}

class Html_view_test : public ::testing::Test {
 protected:
  std::string dir, saved_command, saved_path;
  void SetUp() override {
    dir = Test_support::scratch_dir("html_view");
    saved_command = settings().browser_command;
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override {
    settings().browser_command = saved_command;
    setenv("PATH", saved_path.c_str(), 1);
  }
  // A program that writes its arguments, one per line, to <dir>/<out>.
  std::string recorder(const std::string& name, const std::string& out) {
    std::string path = dir + "/" + name;
    // The script writes to a .tmp file and renames it when finished, so recorded() cannot open a
    // half-written list. The stream is a temporary that closes at the end of this statement,
    // before the script can be started.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir << "/" << out
                        << ".tmp'\nmv '" << dir << "/" << out << ".tmp' '" << dir << "/" << out << "'\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // The recorded arguments, once the detached program has written them.
  std::vector<std::string> recorded(const std::string& out) {
    std::string path = dir + "/" + out;
    // Tries 1000 times with a pause of 10 ms, which is about ten seconds, before it reports that
    // nothing was written.
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(path);
      if (in) {
        std::vector<std::string> args;
        std::string line;
        while (std::getline(in, line)) args.push_back(line);
        return args;
      }
      ::usleep(10000);
    }
    ADD_FAILURE() << "the browser did not run";
    return {};
  }
};

TEST_F(Html_view_test, RunsTheBrowserWithTheUrlInEveryPlace) {
  // A shell that interpreted this URL would create the two pwned files, one through the semicolon
  // and one through the command substitution.
  std::string url = "file:///x/manual.html';touch " + dir + "/pwned;'$(touch " + dir + "/pwned2)";
  // The program's path contains a blank, so it is quoted to stay one word when the command is
  // split.
  settings().browser_command = "'" + recorder("my browser", "args") + "' -remote 'openURL(%s,new-window)' %s";
  html_view(url);
  EXPECT_EQ(recorded("args"), (std::vector<std::string>{"-remote", "openURL(" + url + ",new-window)", url}));
  struct stat sb;
  EXPECT_NE(::stat((dir + "/pwned").c_str(), &sb), 0);
  EXPECT_NE(::stat((dir + "/pwned2").c_str(), &sb), 0);

  // Writes to a second file, because recorded() would otherwise find the arguments of the first
  // run straight away.
  settings().browser_command = "'" + recorder("plain", "args2") + "' --new";
  html_view("a b");
  EXPECT_EQ(recorded("args2"), (std::vector<std::string>{"--new", "a b"}));
}

TEST_F(Html_view_test, MissingProgramFallsBackToXdgOpen) {
  recorder("xdg-open", "xdg");
  // The recorder comes first and hides an installed xdg-open. The old path stays behind it, since
  // the script still has to find mv.
  setenv("PATH", (dir + ":" + saved_path).c_str(), 1);
  settings().browser_command = "no-such-browser-anywhere %s";
  html_view("manual.html");
  // The fallback receives the URL alone and none of the words of the configured command.
  EXPECT_EQ(recorded("xdg"), std::vector<std::string>{"manual.html"});
}

TEST_F(Html_view_test, Failures) {
  settings().browser_command = "";
  // Catches by hand because the text of the failure matters; FAIL() covers the case that nothing
  // is thrown.
  try {
    html_view("u");
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.msg(), "No command provided to browse html.");
  }
  setenv("PATH", dir.c_str(), 1);  // no xdg-open either
  settings().browser_command = "no-such-browser-anywhere -x %s";
  try {
    html_view("u");
    FAIL();
  } catch (const Failure& f) {
    // The command is quoted with the URL filled in, so "-x %s" appears as "-x u". 127 is the
    // status a shell uses for a command that was not found.
    EXPECT_EQ(f.msg(), "Could not execute the command \"no-such-browser-anywhere -x u\" (error code 127)");
  }
}

class File_view_test : public Gui_fixture {};

TEST_F(File_view_test, ShowsTheFile) {
  std::string path = Test_support::scratch_dir("file_view") + "/COPYRIGHT.txt";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete when the viewer reads it.
  std::ofstream(path) << "line one\n" << hostile << "\nlast without newline";
  std::string w = file_view(top, path);
  EXPECT_EQ(Tcltk::call("wm", "title", w), "File COPYRIGHT.txt");
  std::string text = *Gui_test::find_widget(w, "Text");
  // The file has no newline at its end but the text shown has one. Since "end-1c" already removes
  // Tk's own, this one was added by the viewer.
  EXPECT_EQ(Tcltk::call(text, "get", "1.0", "end-1c"), "line one\n" + hostile + "\nlast without newline\n");
  EXPECT_EQ(Tcltk::call(text, "cget", "-background"), "gray86");
  EXPECT_EQ(Tcltk::call(text, "cget", "-state"), "normal");
  Tcltk::call("focus", "-force", text);
  Tcltk::update();
  Tcltk::call("event", "generate", text, "<KeyPress-Escape>", "-when", "now");
  EXPECT_FALSE(Tcltk::exists(w));

  // The first window went with Escape, so a new one is needed to try the OK button.
  w = file_view(top, path);
  Tcltk::call(*Gui_test::find_widget(w, "Button", "-text", "OK"), "invoke");
  EXPECT_FALSE(Tcltk::exists(w));
}

TEST_F(File_view_test, UnreadableFileLeavesAnEmptyWindow) {
  std::string path = Test_support::scratch_dir("file_view") + "/no such file";
  EXPECT_THROW(file_view(top, path), Sys_error);
  // The exception leaves no return value, so the window, created before the read failed, has to be
  // looked up.
  auto w = Gui_test::newest_toplevel(top);
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(Tcltk::call("wm", "title", *w), "File no such file");
  EXPECT_EQ(Tcltk::call(*Gui_test::find_widget(*w, "Text"), "get", "1.0", "end-1c"), "");
}

}  // namespace
