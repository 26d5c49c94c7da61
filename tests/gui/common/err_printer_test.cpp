// The four error printers: their widgets, texts printed unchanged, what
// clear_screen leaves, and the reports of a check printed through them.
#include "gui/common/err_printer.hpp"

#include <sstream>

#include "common/defmodel_fixture.hpp"
#include "common/napp_v.hpp"
#include "common/reference.hpp"
#include "files/data_size_check.hpp"
#include "files/error.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using namespace Err_printer;

// The tests compare what a widget really shows with the text the printer holds, as the two can
// differ after clear_screen or once the widget is gone.
class Err_printer_test : public Gui_test::Gui_fixture {
 protected:
  // What the text widget holds, without the line break Tk keeps at its end.
  static std::string shown(const text_err_printer& p) {
    return Tcltk::call(p.text_widget(), "get", "1.0", "end - 1 chars");
  }
  // Tk gives option values as strings; tests that need a number convert the result with to_int.
  static std::string option(const std::string& w, const std::string& o) { return Tcltk::call(w, "cget", o); }
};

// A report of one message, as a checked edit raises it.
Error::Corvane_error refusal(const std::string& message) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_new_definition{"f"});
  // One report with one message, and no location beside it. print_all and message() can both be
  // applied to the result.
  return Error::Corvane_error({Error::error_report{ctx, {{std::nullopt, message}}}});
}

// ---------------------------------------------------------------------------
// Text panel

TEST_F(Err_printer_test, TextPanelWidgets) {
  text_err_printer p(top);
  const std::string frame = p.as_container();
  EXPECT_EQ(Tcltk::call("winfo", "parent", frame), top);
  EXPECT_EQ(Tcltk::widget_class(frame), "Frame");
  EXPECT_EQ(Tcltk::call("winfo", "manager", frame), "") << "the caller places it";
  const std::string scroll = *Gui_test::find_widget(frame, "Scrollbar");
  // The order matters: the packer hands out space in turn, so a scrollbar packed first keeps its
  // strip when the window becomes small.
  EXPECT_EQ(Tcltk::call("pack", "slaves", frame), Tcltk::merge({scroll, p.text_widget()}));
  EXPECT_EQ(Tcltk::call("pack", "info", scroll), "-in " + frame + " -anchor e -expand 0 -fill y -ipadx 0 -ipady 0 -padx 0 -pady 0 -side right");
  EXPECT_EQ(Tcltk::call("pack", "info", p.text_widget()), "-in " + frame + " -anchor center -expand 1 -fill both -ipadx 0 -ipady 0 -padx 0 -pady 0 -side top");
  EXPECT_EQ(option(p.text_widget(), "-height"), "7");
  EXPECT_EQ(option(p.text_widget(), "-state"), "disabled");
  // The link runs both ways. Dragging the scrollbar moves the text, and the text reports its
  // visible part back to the scrollbar.
  EXPECT_EQ(option(scroll, "-command"), Tcltk::merge({p.text_widget(), "yview"}));
  EXPECT_EQ(option(p.text_widget(), "-yscrollcommand"), Tcltk::merge({scroll, "set"}));
}

TEST_F(Err_printer_test, TextPanelShowsTheAccumulatedTextUnchanged) {
  text_err_printer p(top);
  Tcltk::call("pack", p.as_container(), "-fill", "both", "-expand", 1);
  p.print("a");
  p.print("b\n");
  EXPECT_EQ(shown(p), "ab\n");
  p.print("");
  EXPECT_EQ(shown(p), "ab\n");
  // Brackets, dollar signs, percent signs and a lone brace would be substituted or break a command
  // if the text were pasted into a script; they must appear as written.
  p.print("[exec rm x] $y %W {\n");
  EXPECT_EQ(shown(p), "ab\n[exec rm x] $y %W {\n");
  EXPECT_EQ(p.text(), shown(p));

  // The user cannot type into it.
  Tcltk::call(p.text_widget(), "insert", "end", "typed");
  // A disabled text widget ignores an insert without raising an error. The printer must therefore
  // enable it for its own changes and disable it again afterwards.
  EXPECT_EQ(shown(p), p.text());

  p.clear_screen();
  EXPECT_EQ(shown(p), "");
  EXPECT_EQ(p.text(), "");
  // Printing after a clear starts from nothing, with no trace of the earlier text.
  p.print("x");
  EXPECT_EQ(shown(p), "x");
}

// Scrolled down when a message arrives, the panel shows the whole text once,
// from its start.
TEST_F(Err_printer_test, TextPanelScrolledDownShowsEverythingOnceFromTheStart) {
  text_err_printer p(top);
  Tcltk::call("pack", p.as_container(), "-fill", "both", "-expand", 1);
  std::string expected;
  // Thirty lines against a requested height of seven, to give the panel something to scroll.
  for (int i = 0; i < 30; ++i) {
    const std::string line = "Error #" + std::to_string(i) + "\n";
    p.print(line);
    expected += line;
  }
  Tcltk::update();
  Tcltk::call(p.text_widget(), "yview", "moveto", 1.0);
  Tcltk::update();
  // "@0,0" is the character at the top left corner of the view. If it were 1.0 here, the panel
  // would not have scrolled and the last check would prove nothing.
  EXPECT_NE(Tcltk::call(p.text_widget(), "index", "@0,0"), "1.0") << "scrolled down";
  p.print("last\n");
  expected += "last\n";
  Tcltk::update();
  // Comparing the whole text catches a redraw that adds the accumulated text after the old one
  // instead of replacing it.
  EXPECT_EQ(shown(p), expected);
  EXPECT_EQ(Tcltk::call(p.text_widget(), "index", "@0,0"), "1.0");
}

// A printer whose panel has gone keeps its text and fails nothing.
TEST_F(Err_printer_test, TextPanelOutlivingItsWidgets) {
  text_err_printer p(top);
  // Destroying the frame takes the text widget inside it along, so the calls below have no widget
  // to write to.
  Tcltk::destroy(p.as_container());
  p.print("late\n");
  p.clear_screen();
  p.print("again");
  // The text lives in the printer and not only in the widget: "late" was cleared and "again" added
  // after the panel had gone.
  EXPECT_EQ(p.text(), "again");
}

// ---------------------------------------------------------------------------
// Label

TEST_F(Err_printer_test, LabelWidget) {
  label_err_printer with(std::string("gray86"), top), without(std::nullopt, top);
  // An ordinary label supplies the default background to compare with, so that no colour name has
  // to be assumed.
  const std::string plain = Tcltk::child(top, "plain");
  Tcltk::call("label", plain);
  EXPECT_EQ(option(with.as_container(), "-background"), "gray86");
  EXPECT_EQ(option(without.as_container(), "-background"), option(plain, "-background"));
  for (const auto* p : {&with, &without}) {
    EXPECT_EQ(Tcltk::widget_class(p->as_container()), "Label");
    EXPECT_EQ(Tcltk::call("winfo", "parent", p->as_container()), top);
    EXPECT_EQ(Tcltk::call("winfo", "manager", p->as_container()), "");
    EXPECT_EQ(Tcltk::to_int(option(p->as_container(), "-wraplength")), label_wrap_length);
  }
  EXPECT_EQ(label_wrap_length, 200);
}

TEST_F(Err_printer_test, LabelTextsAndClearScreen) {
  label_err_printer p(std::string("gray86"), top);
  const std::string l = p.as_container();
  const std::string foreground = option(l, "-foreground");
  p.print("");
  // Even an empty print turns the label red; the colour does not wait for a visible message.
  EXPECT_EQ(option(l, "-foreground"), "red");
  EXPECT_NE(foreground, "red");
  EXPECT_EQ(option(l, "-text"), "");
  p.print("a");
  p.print("b\n");
  EXPECT_EQ(option(l, "-text"), "ab\n");
  p.clear_screen();
  EXPECT_EQ(option(l, "-text"), "ab\n") << "the label keeps the old message";
  // clear_screen empties the accumulated text but not the label. The next print therefore shows
  // "x" alone, not "ab", a line break and "x".
  EXPECT_EQ(p.text(), "");
  p.print("x");
  EXPECT_EQ(option(l, "-text"), "x");
}

// A long message wraps at the wrap length: several lines of the label's
// font, none wider than the wrap length.
TEST_F(Err_printer_test, LabelWrapsLongMessages) {
  label_err_printer p(std::nullopt, top);
  const std::string l = p.as_container();
  Tcltk::call("pack", l);
  const std::string font = option(l, "-font");
  const std::string message = "The following errors occured while checking definition 'a rather long name': "
                              "Port a.o of size 2 * 3 would be connected to port b.i of size 2 * 2.";
  // A message wider than two wrap lengths, 2 * 200 = 400 pixels, cannot fit on two lines, which is
  // what allows the check for three below.
  ASSERT_GT(Tcltk::call_int("font", "measure", font, message), 2 * label_wrap_length);
  p.print(message);
  Tcltk::update();
  const std::int64_t linespace = Tcltk::call_int("font", "metrics", font, "-linespace");
  // The requested width includes border, padding and highlight on both sides. With a border of 1,
  // a padding of 1 and no highlight this is 2 * (1 + 1 + 0) = 4 pixels, to be taken off before
  // comparing with the wrap length.
  const std::int64_t padding = 2 * (Tcltk::to_int(option(l, "-borderwidth")) + Tcltk::to_int(option(l, "-padx")) +
                                    Tcltk::to_int(option(l, "-highlightthickness")));
  // The requested size is used rather than the actual one, since the latter also depends on the
  // space the toplevel gives.
  EXPECT_GE(Tcltk::call_int("winfo", "reqheight", l), 3 * linespace);
  EXPECT_LE(Tcltk::call_int("winfo", "reqwidth", l) - padding, label_wrap_length);
}

// ---------------------------------------------------------------------------
// Stream and string

TEST_F(Err_printer_test, ChannelWritesAndFlushesEachText) {
  std::ostringstream out;
  channel_err_printer p(out);
  p.print("a");
  p.print("b\n");
  p.clear_screen();
  p.print("");
  p.print("c");
  // Text already written to a stream cannot be taken back, so clear_screen leaves "ab" and its
  // line break in place, and "c" follows them.
  EXPECT_EQ(out.str(), "ab\nc");
}

TEST_F(Err_printer_test, StringAppendsToTheCallersText) {
  std::string target = "already ";
  // The printer works on the caller's own string, which must therefore outlive it.
  string_err_printer p(target);
  p.print("a");
  p.print("b\n");
  EXPECT_EQ(target, "already ab\n");
  p.clear_screen();
  // Clearing empties the whole string, including the "already " that the caller had put there
  // before.
  EXPECT_EQ(target, "");
  p.print("x");
  EXPECT_EQ(target, "x");
}

// ---------------------------------------------------------------------------
// Reports

// The reports of a refusal print the same through every printer.
TEST_F(Err_printer_test, ReportsPrintTheSameEverywhere) {
  const Error::Corvane_error e = refusal("f is a reserved word");
  // The exception's own message serves as the reference, so this test checks that the printers
  // agree with it, not the wording.
  const std::string expected = e.message();
  ASSERT_TRUE(expected.ends_with("\n")) << expected;

  std::string collected;
  string_err_printer s(collected);
  std::ostringstream out;
  channel_err_printer c(out);
  text_err_printer t(top);
  label_err_printer l(std::string("gray86"), top);
  // The list type is spelled out because the four pointers have different types, from which a
  // common base would not be deduced.
  for (Error::err_printer* p : std::initializer_list<Error::err_printer*>{&s, &c, &t, &l})
    Error::print_all(*p, e.reports());
  EXPECT_EQ(collected, expected);
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(shown(t), expected);
  EXPECT_EQ(option(l.as_container(), "-text"), expected);
}

// The main window's data-size check: the reports of a refused dependence
// collected in a text through the string printer.
TEST_F(Err_printer_test, DataSizeCheckThroughTheStringPrinter) {
  Defmodel_fixture::tree t;
  auto& f = t.def("f", Definition::Function{}, {}, {"o"});
  auto& g = t.def("g", Definition::Function{}, {"i"});
  auto& main = t.def("top", Definition::Function{});
  auto set_size = [](Definition::definition& d, const std::string& port, double n) {
    // The port is searched for in both directions, so one helper serves the output of f and the
    // input of g.
    Defmodel_fixture::tree::find(d, port, {Nport::nport_dir::In, Nport::nport_dir::Out})->size = Symbolic::Float{n};
  };
  set_size(f, "o", 3);
  set_size(g, "i", 2);
  // Inside top, output o of instance a is linked to input i of instance b. The sizes 3 and 2 are
  // not multiples of one another, so this link is refused; 4 and 2 would pass.
  t.link(main, t.ref(main, "a", f), "o", t.ref(main, "b", g), "i");
  auto app = Napp_v::create();
  // The definitions are all added to the application before top is made its main one.
  for (const auto& d : t.defs) Napp_v::add_def(d, *app);
  Napp_v::set_as_main(main, {}, *app);

  std::string collected;
  string_err_printer p(collected);
  try {
    Data_size_check::check_sizes_of_application(*app);
    // Reached only if nothing was thrown; it names the cause directly instead of leaving just a
    // mismatch with an empty text.
    ADD_FAILURE() << "the check passed";
  } catch (const Error::Corvane_error& e) {
    Error::print_all(p, e.reports());
  }
  // The report names top, the definition that contains the link, and not f or g, whose ports have
  // the sizes.
  EXPECT_EQ(collected,
            "The following errors occured while checking definition 'top':\n\n"
            "Error #1 Connected ports must have sizes multiple of one another.\n\n");
}

}  // namespace
