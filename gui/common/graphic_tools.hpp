// What the drawings of the definition editor and the prompt dialogs share:
// the program-wide graphic context (the coordinates table of the drawings,
// the canvas font, the canvas colours by view kind), the colour of a
// definition by its class, the named colours, text measurement in the canvas
// font, a generator of unique names, and the bindings of the editors' own
// binding tags.
//
// The main window asks for the context when it opens an application, so that
// the conversion of the application fills the coordinates table that the
// editor then draws from:
//
//     auto ctx = Graphic_tools::get();
//     auto app = Fromalgo::convert_application(Application::current(),
//                                              Graphic_tools::get_coords_manager(*ctx));
//
// Binding tags. An editor window puts its editing bindings on a binding tag
// of its own, named by `unique_name`, and attaches the tag to its canvas
// while it shows something. Bind on such a tag with `bind_on_tag`, giving
// the window that owns the bindings: their callbacks are released when that
// window is destroyed, and a binding that replaces another releases the one
// it replaces. (`Tcltk::bind` on a tag gives the callback to "." for the whole
// run, one more at each re-bind.)
//
//     const std::string tag = Graphic_tools::unique_name();
//     Graphic_tools::bind_on_tag(top, tag, "<ButtonPress-1>", on_press, {"%x", "%y"}, true);
//     Tcltk::call("bindtags", canvas, ...);   // tag appended while a definition is shown
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "common/definition.hpp"
#include "files/coord_mgr.hpp"
#include "gui/common/tcltk.hpp"

namespace Graphic_tools {

// ---------------------------------------------------------------------------
// Colours

// By definition class (`color_of_definition`).
inline constexpr const char* constant_color = "AquaMarine2";
inline constexpr const char* delay_color = "MediumSeaGreen";
inline constexpr const char* function_color = "SkyBlue1";
inline constexpr const char* actuator_color = "IndianRed3";
inline constexpr const char* sensor_color = "IndianRed1";
// The outline of references in drawings.
inline constexpr const char* black = "Black";
// No colour: the transparent fill of drawn ports.
inline constexpr const char* empty_color = "";
// The port colours of the information panel.
inline constexpr const char* light_pink = "LightPink";
inline constexpr const char* khaki = "Khaki";
// The background of the prompt dialogs.
inline constexpr const char* dialog_background = "gray86";
inline constexpr const char* white = "white";
inline constexpr const char* green = "green";

// ---------------------------------------------------------------------------
// The graphic context

// The kind of drawing a canvas of the definition editor shows: a definition
// reached through a path of references, a definition, or the scratch view.
enum class view_kind { Path, Definition, Scratch };

struct graphic_context {
  Coord_mgr::coords_manager coords = Coord_mgr::create();
  std::string font = "Helvetica -12";
  std::string path_active_color = "#f8d8a9";
  std::string path_passive_color = "#f8d8a9";
  std::string active_color = "#eff2f7";
  std::string passive_color = "#eff2f7";
};

// The program-wide context, made by the first call; later calls return the
// same one. It lives to the end of the program.
std::shared_ptr<graphic_context> get();
// A new context with an empty coordinates table.
std::shared_ptr<graphic_context> create();

Coord_mgr::coords_manager& get_coords_manager(graphic_context& ctx);
const std::string& get_font(const graphic_context& ctx);
// The colours of the selected and of the other canvases: the path colours
// for a path view, the others for any other view.
const std::string& get_canvas_active_color(const graphic_context& ctx, view_kind kind);
const std::string& get_canvas_passive_color(const graphic_context& ctx, view_kind kind);

// The width in pixels of the text in the context's font, and the line
// spacing of that font (Tk's "font measure" and "font metrics -linespace").
std::int64_t get_text_width(const graphic_context& ctx, std::string_view text);
std::int64_t get_text_height(const graphic_context& ctx);

// The colour of the definition's class.
std::string color_of_definition(const Definition::definition& d);

// ---------------------------------------------------------------------------
// Unique names and binding tags

// The current value of the program's name counter in decimal, the counter
// moving on by one: each call gives a name no earlier call gave.
std::string unique_name();

// `bind tag event` to `fn`, with the given % substitutions, owned by
// `window`: the callback is released when the window is destroyed. With
// `add` the binding is added to the tag's bindings for the event; without,
// it replaces them, and the callbacks of ours it replaces are released at
// once. Invalid_argument when the tag is a window path (bind a window with
// `Tcltk::bind`) or the window does not exist.
void bind_on_tag(std::string_view window, std::string_view tag, std::string_view event, Tcltk::handler fn,
                 std::initializer_list<std::string_view> substitutions = {}, bool add = false);

}  // namespace Graphic_tools
