// The graphic context, the colours of definitions and views, text
// measurement, unique names and the bindings of the editors' binding tags.
#include "gui/common/graphic_tools.hpp"

#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/nport.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using namespace Graphic_tools;

// The tests build contexts with get() or create(), ask them for colours and text sizes, and
// compare the answers with fixed values or with what Tk itself reports for real widgets. The class
// adds nothing to Gui_fixture, whose window top is the parent of the widgets made here.
class Graphic_tools_test : public Gui_test::Gui_fixture {};

TEST_F(Graphic_tools_test, OneProgramWideContext) {
  const auto a = get(), b = get();
  EXPECT_EQ(a, b);
  const Nport::nport port = Nport::create("p", Nport::nport_dir::In, Nport::nport_class::Data, "int", Symbolic::Float{1}, 1);
  // The position is written through a and read through b, so the test shows shared state and not
  // just two handles that compare equal.
  Coord_mgr::set_port_coords(get_coords_manager(*a), port, {12, 34});
  EXPECT_EQ(Coord_mgr::get_port_coords(get_coords_manager(*b), port), (Coord_mgr::position{12, 34}));

  // A context from create() has its own coordinates: the port placed above is unknown to it, and
  // the lookup throws instead of giving a default position.
  const auto fresh = create();
  EXPECT_NE(fresh, a);
  EXPECT_THROW(Coord_mgr::get_port_coords(get_coords_manager(*fresh), port), Not_found);
  EXPECT_EQ(get_font(*fresh), "Helvetica -12");
}

TEST_F(Graphic_tools_test, CanvasColoursByViewKind) {
  const auto ctx = create();
  // One colour per row is enough, because the active and the passive canvas colour are the same
  // for each kind.
  const struct {
    view_kind kind;
    std::string colour;
  } rows[] = {{view_kind::Path, "#f8d8a9"}, {view_kind::Definition, "#eff2f7"}, {view_kind::Scratch, "#eff2f7"}};
  for (const auto& r : rows) {
    EXPECT_EQ(get_canvas_active_color(*ctx, r.kind), r.colour);
    EXPECT_EQ(get_canvas_passive_color(*ctx, r.kind), r.colour);
  }
}

TEST_F(Graphic_tools_test, ColourOfDefinitionByClass) {
  // Delay appears with and without a range, here 2 to 7, to show that the colour follows the class
  // and not the values it carries.
  const struct {
    Definition::def_class cls;
    std::string colour;
  } rows[] = {
      {Definition::Constant{}, "AquaMarine2"},
      {Definition::Delay{}, "MediumSeaGreen"},
      {Definition::Delay{Types::delay_range{Symbolic::Float{2}, Symbolic::Float{7}}}, "MediumSeaGreen"},
      {Definition::Function{}, "SkyBlue1"},
      {Definition::Actuator{}, "IndianRed3"},
      {Definition::Sensor{}, "IndianRed1"},
  };
  for (const auto& r : rows) {
    const auto d = Definition::create("", "d", r.cls, {});
    EXPECT_EQ(color_of_definition(*d), r.colour) << Definition::string_of_def_class(r.cls);
    // Each is a colour Tk knows.
    EXPECT_NO_THROW(Tcltk::call("winfo", "rgb", top, r.colour));
  }
  // winfo rgb fails on a name Tk cannot resolve, so a misspelt constant shows up here. empty_color
  // is compared as text instead.
  for (const char* c : {black, light_pink, khaki, dialog_background, white, green})
    EXPECT_NO_THROW(Tcltk::call("winfo", "rgb", top, c)) << c;
  EXPECT_EQ(std::string(empty_color), "");
}

// Measured in the context's font: a label in that font is as wide as the
// text's width and one line spacing high, before its padding.
TEST_F(Graphic_tools_test, TextWidthAndHeightInTheContextsFont) {
  const auto ctx = create();
  EXPECT_EQ(get_text_width(*ctx, ""), 0);
  // The brackets and the dollar sign are special to Tcl. Were the text evaluated on its way to the
  // label, the label would show something else and the widths would differ.
  const std::string text = "Algorithm window<0> [x] $y";
  const std::string l = Tcltk::child(top, "l");
  // The options set to 0 would otherwise add to the requested size. The label need not be packed,
  // since its requested size follows from its options.
  Tcltk::call("label", l, "-font", get_font(*ctx), "-text", text, "-borderwidth", 0, "-padx", 0, "-pady", 0,
              "-highlightthickness", 0);
  EXPECT_EQ(Tcltk::call_int("winfo", "reqwidth", l), get_text_width(*ctx, text));
  EXPECT_EQ(Tcltk::call_int("winfo", "reqheight", l), get_text_height(*ctx));
  EXPECT_LT(get_text_width(*ctx, "i"), get_text_width(*ctx, "ii"));
}

TEST_F(Graphic_tools_test, UniqueNamesCountUp) {
  // Declarators are initialised from left to right, so a is the earlier name: if it reads 7, b has
  // to read 8.
  const std::string a = unique_name(), b = unique_name();
  EXPECT_NE(a, b);
  EXPECT_EQ(std::stoll(b), std::stoll(a) + 1);
}

// The bindings of a tag are owned by the window given: re-binding releases
// what it replaces, adding keeps both, and the window's destruction releases
// them all.
TEST_F(Graphic_tools_test, BindingsOnATagBelongToTheWindow) {
  // Later counts are taken relative to this one, so callbacks that exist already do not matter.
  const std::size_t start = Tcltk::callback_count();
  const std::string window = Tcltk::child(top, "editor");
  Tcltk::call("toplevel", window);
  const std::string canvas = Tcltk::child(window, "canvas");
  Tcltk::call("canvas", canvas);
  Tcltk::call("pack", canvas);
  const std::string tag = unique_name();
  // Tk runs a tag's bindings only for widgets that list the tag in their bindtags, so the canvas
  // has to be given it before a press can reach them.
  auto tags = Tcltk::call_list("bindtags", canvas);
  tags.push_back(tag);
  Tcltk::call("bindtags", canvas, tags);
  Gui_test::wait_shown(canvas);

  // The callbacks hold this vector by reference, so it must outlive the window whose destruction
  // releases them.
  std::vector<std::string> log;
  // With -when now the event is handled before the call returns, so the log can be checked
  // straight after a press.
  auto press = [&] {
    Tcltk::call("event", "generate", canvas, "<ButtonPress-1>", "-x", 3, "-y", 4, "-when", "now");
  };
  // Of the ten bindings only the last, with i = 9, may remain. Tk replaces %x and %y with the
  // pointer position 3 and 4, which gives 9:3,4.
  for (int i = 0; i < 10; ++i)
    bind_on_tag(window, tag, "<ButtonPress-1>", [&log, i](const Tcltk::words& w) {
      log.push_back(std::to_string(i) + ":" + w.at(0) + "," + w.at(1));
    }, {"%x", "%y"});
  EXPECT_EQ(Tcltk::callback_count(), start + 1) << "each re-bind released the binding it replaced";
  press();
  EXPECT_EQ(log, std::vector<std::string>{"9:3,4"});

  log.clear();
  // The final true adds to the binding instead of replacing it, and both then run in the order
  // they were bound.
  bind_on_tag(window, tag, "<ButtonPress-1>", [&log](const Tcltk::words&) { log.push_back("added"); }, {}, true);
  EXPECT_EQ(Tcltk::callback_count(), start + 2);
  press();
  EXPECT_EQ(log, (std::vector<std::string>{"9:3,4", "added"}));

  // Replacing two added bindings releases both.
  bind_on_tag(window, tag, "<ButtonPress-1>", [&log](const Tcltk::words&) { log.push_back("alone"); });
  EXPECT_EQ(Tcltk::callback_count(), start + 1);
  log.clear();
  press();
  EXPECT_EQ(log, std::vector<std::string>{"alone"});

  // A tag is not a widget, so Tk does not drop its bindings with the window. The count returning
  // to start shows that the ownership does it.
  Tcltk::destroy(window);
  EXPECT_EQ(Tcltk::callback_count(), start);

  // A tag that looks like a window path and an owner that does not exist are both refused, and
  // neither attempt leaves a callback behind.
  EXPECT_THROW(bind_on_tag(top, ".a.window", "<Enter>", [](const Tcltk::words&) {}), Invalid_argument);
  EXPECT_THROW(bind_on_tag(".no.such.window", tag, "<Enter>", [](const Tcltk::words&) {}), Invalid_argument);
  EXPECT_EQ(Tcltk::callback_count(), start);
}

}  // namespace
