/*
 * Holds the drawing context shared by the editors and wraps the Tk calls that measure text and
 * bind events on tags. The context's coordinates table, font and colours are reached through small
 * accessors that take the context as an argument, so they work on the shared one from `get` or on
 * a separate one from `create`. Names from `unique_name` can serve as tags for `bind_on_tag`.
 */
#include "gui/common/graphic_tools.hpp"

#include <type_traits>
#include <variant>

#include "common/failure.hpp"
#include "common/utils.hpp"

namespace Graphic_tools {

std::shared_ptr<graphic_context> create() { return std::make_shared<graphic_context>(); }

std::shared_ptr<graphic_context> get() {
  // Built once, on the first call; callers share the one object, so a change made through one
  // pointer is seen through the others.
  static const std::shared_ptr<graphic_context> ctx = create();
  return ctx;
}

Coord_mgr::coords_manager& get_coords_manager(graphic_context& ctx) { return ctx.coords; }

const std::string& get_font(const graphic_context& ctx) { return ctx.font; }

const std::string& get_canvas_active_color(const graphic_context& ctx, view_kind kind) {
  return kind == view_kind::Path ? ctx.path_active_color : ctx.active_color;
}

const std::string& get_canvas_passive_color(const graphic_context& ctx, view_kind kind) {
  return kind == view_kind::Path ? ctx.path_passive_color : ctx.passive_color;
}

std::int64_t get_text_width(const graphic_context& ctx, std::string_view text) {
  return Tcltk::call_int("font", "measure", ctx.font, text);
}

std::int64_t get_text_height(const graphic_context& ctx) {
  return Tcltk::call_int("font", "metrics", ctx.font, "-linespace");
}

std::string color_of_definition(const Definition::definition& d) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        // The last branch takes every class not tested above it: a class added to the variant gets
        // the sensor colour until it has a branch here.
        if constexpr (std::is_same_v<C, Definition::Constant>) return constant_color;
        else if constexpr (std::is_same_v<C, Definition::Delay>) return delay_color;
        else if constexpr (std::is_same_v<C, Definition::Function>) return function_color;
        else if constexpr (std::is_same_v<C, Definition::Actuator>) return actuator_color;
        else return sensor_color;
      },
      Definition::get_class(d));
}

std::string unique_name() {
  static Utils::Id_counter counter = Utils::create();
  return std::to_string(counter());
}

void bind_on_tag(std::string_view window, std::string_view tag, std::string_view event, Tcltk::handler fn,
                 std::initializer_list<std::string_view> substitutions, bool add) {
  // Tk reads a name starting with "." as a window path. Both checks come before the callback is
  // registered, so a refused call leaves none behind.
  if (tag.empty() || tag.front() == '.')
    throw Invalid_argument("Graphic_tools.bind_on_tag: not a binding tag: " + std::string(tag));
  if (!Tcltk::exists(window)) throw Invalid_argument("Graphic_tools.bind_on_tag: no window " + std::string(window));
  const std::string text = Tcltk::binding(window, std::move(fn), substitutions);
  if (add) {
    // The leading "+" makes Tk append the script to those already bound instead of replacing them.
    Tcltk::call("bind", tag, event, "+" + text);
    return;
  }
  // The old script must be read before it is overwritten, and is released only once the new one is
  // in place, so that the tag never calls a released callback.
  const std::string old = Tcltk::call("bind", tag, event);
  Tcltk::call("bind", tag, event, text);
  Tcltk::release(old);
}

}  // namespace Graphic_tools
