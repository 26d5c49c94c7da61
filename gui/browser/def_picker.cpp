/*
 * Fills a Tk listbox with one "library/name" line per definition and turns mouse actions on it
 * into calls of the actions its window installs. The line's text is the only link back to the
 * model: a press or a lookup reads the active line and splits it to find the definition again. A
 * press, the motions and the release share the grabbed definition and the state of the drag
 * visual, which goes from none to deferred to a real toplevel and back. Nothing reacts to the
 * mouse until the callbacks are set and `update` has been called with a mode.
 */
#include "gui/browser/def_picker.hpp"

#include <algorithm>
#include <vector>

#include "common/failure.hpp"
#include "common/utils.hpp"
#include "gui/common/graphic_tools.hpp"
#include "gui/common/icons.hpp"
#include "gui/common/tcltk.hpp"

namespace Def_picker {

namespace {

// Binds the event on the list's tag, owned by the list's frame (the
// callback is released when the frame is destroyed).
void bind_event(const def_picker& l, std::string_view event, std::function<void(const event_info&)> fn) {
  Graphic_tools::bind_on_tag(
      l.frame, l.bind_tag, event, [fn = std::move(fn)](const Tcltk::words& w) { fn(Browser_view::event_of(w)); },
      {"%W", "%b", "%x", "%y", "%X", "%Y"});
}

// Bytewise order puts "/name" ahead of "base/name", since "/" sorts before letters, so local
// definitions come before those of a library whose name starts with a letter.
std::vector<std::string> sorted_lines(Napp_v::t& app) {
  std::vector<std::string> lines = Napp_v::fold_def(
      [](definition& d, std::vector<std::string> acc) {
        acc.push_back(line_of(d));
        return acc;
      },
      app, std::vector<std::string>{});
  // std::string compares its characters as unsigned bytes.
  std::stable_sort(lines.begin(), lines.end());
  return lines;
}

// The definition a line names, or null.
std::shared_ptr<definition> def_of_line(Napp_v::t& app, const std::string& line) {
  const auto [lib, name] = Utils::split_string_at_char(line, '/');
  return app.get_content().defs.find_opt(lib, name);
}

std::int64_t line_count(const def_picker& l) { return Tcltk::call_int(l.listbox, "size"); }

// Makes line i the active line and the only selected one (nothing on an
// empty list).
void mark(def_picker& l, std::int64_t i) {
  const std::int64_t n = line_count(l);
  Tcltk::call(l.listbox, "selection", "clear", 0, "end");
  // Besides having nothing to mark, an empty list would give the clamp below an upper bound of -1,
  // under its lower bound, which `std::clamp` does not allow.
  if (n == 0) return;
  i = std::clamp<std::int64_t>(i, 0, n - 1);
  // Tk keeps the active line and the highlighted selection apart. The rest of the code reads
  // "active", so both are set to keep what is highlighted and what is acted on the same.
  Tcltk::call(l.listbox, "activate", i);
  Tcltk::call(l.listbox, "selection", "set", i);
}

std::vector<std::string> bindtags(const def_picker& l) { return Tcltk::call_list("bindtags", l.listbox); }

void on_press(def_picker& l, const event_info& e) {
  // Marking comes first because the next line reads the definition back from the active line.
  mark(l, Tcltk::call_int(l.listbox, "nearest", e.y));
  // The grab is overwritten even when nothing is found, so the release that follows cannot drop
  // the definition of an earlier press.
  l.drag_target = def_of_line(*l.application, Tcltk::call(l.listbox, "get", "active"));
  if (!l.drag_target) return;
  // A visual left by a press whose release never came is destroyed here; overwriting the state
  // would lose its path and leave the window on screen.
  destroy_drag(l);
  l.drag_visual = deferred_visual{e.root_x, e.root_y, l.drag_target};
}

void on_motion(def_picker& l, const event_info& e) {
  if (auto* d = std::get_if<deferred_visual>(&l.drag_visual)) {
    // A copy, because the assignment below replaces the alternative `d` points into; it also keeps
    // the definition alive while the visual is built.
    const deferred_visual wanted = *d;
    l.drag_visual = drag_visu_create(wanted.x, wanted.y, l, *wanted.def);
  }
  // Not an `else`: the first motion creates the visual at the press position and moves it to the
  // pointer at once. A negative coordinate stays valid, -5 giving "+-5", which Tk reads as 5
  // pixels beyond the left edge.
  if (auto* w = std::get_if<std::string>(&l.drag_visual))
    Tcltk::call("wm", "geometry", *w, "+" + std::to_string(e.root_x) + "+" + std::to_string(e.root_y));
}

}  // namespace

// This text is split again at "/" by `def_of_line` and `get_selected_def`, so its format can only
// change together with them.
std::string line_of(const definition& d) { return Definition::get_lib(d) + "/" + Definition::get_name(d); }

std::shared_ptr<def_picker> create(std::string_view parent, std::shared_ptr<Napp_v::t> application) {
  auto l = std::make_shared<def_picker>();
  l->application = std::move(application);
  l->frame = Tcltk::new_child(parent, "defpicker");
  Tcltk::call("frame", l->frame);

  const std::string row = Tcltk::child(l->frame, "buttons");
  const std::string label = Tcltk::child(row, "label");
  l->create_button = Tcltk::child(row, "create");
  l->remove_button = Tcltk::child(row, "remove");
  Tcltk::call("frame", row);
  Tcltk::call("label", label, "-justify", "left", "-text",
              "Definition list:\nDouble-click to open\nDrag and drop to reference");
  const std::string add_image = create_image_from_data(Icons::add_icon());
  const std::string remove_image = create_image_from_data(Icons::remove_icon());
  Tcltk::call("button", l->create_button, "-text", "Create definition", "-image", add_image, "-relief", "groove");
  Tcltk::call("button", l->remove_button, "-text", "Remove definition", "-image", remove_image, "-relief",
              "groove");
  Tcltk::call("pack", label, "-side", "left", "-anchor", "w");
  // Packed before the create button so that it takes the far right; the create button then lands
  // to its left.
  Tcltk::call("pack", l->remove_button, "-side", "right", "-anchor", "e");
  Tcltk::call("pack", l->create_button, "-side", "right", "-anchor", "e");
  Tcltk::call("pack", row, "-side", "top", "-fill", "x");

  const std::string lists = Tcltk::child(l->frame, "lists");
  const std::string xscroll = Tcltk::child(lists, "xscroll");
  const std::string yscroll = Tcltk::child(lists, "yscroll");
  l->listbox = Tcltk::child(lists, "list");
  Tcltk::call("frame", lists);
  // Tcl text of our own: the widget paths are made by this program.
  Tcltk::call("scrollbar", xscroll, "-orient", "horizontal", "-command", Tcltk::list(l->listbox, "xview").str());
  Tcltk::call("scrollbar", yscroll, "-orient", "vertical", "-command", Tcltk::list(l->listbox, "yview").str());
  // Without "-exportselection 0" the highlight would vanish as soon as another widget took the
  // screen's selection.
  Tcltk::call("listbox", l->listbox, "-background", "white", "-selectmode", "browse", "-exportselection", 0,
              "-xscrollcommand", Tcltk::list(xscroll, "set").str(), "-yscrollcommand",
              Tcltk::list(yscroll, "set").str());
  // The scrollbars are packed before the listbox so that they keep their room when the frame
  // shrinks; the packer takes space from the last packed first.
  Tcltk::call("pack", xscroll, "-side", "bottom", "-fill", "x");
  Tcltk::call("pack", yscroll, "-side", "right", "-fill", "y");
  Tcltk::call("pack", l->listbox, "-fill", "both", "-expand", 1);
  Tcltk::call("pack", lists, "-fill", "both", "-expand", 1);

  l->bind_tag = Graphic_tools::unique_name();
  // The tag's bindings and the two images go with the frame; the callbacks
  // of the bindings are the frame's and are released by Tcltk.
  Tcltk::on_destroy(l->frame, [tag = l->bind_tag, add_image, remove_image] {
    // Bindings on a tag that is not a widget path outlive every widget, so they are removed by
    // hand. The lambda captures copies and not the record, which may be gone by then.
    for (const std::string& event : Tcltk::call_list("bind", tag)) Tcltk::call("bind", tag, event, "");
    Tcltk::call("image", "delete", add_image, remove_image);
  });
  update(std::nullopt, std::nullopt, *l);
  return l;
}

void update(const std::optional<Browser::browse_kind>& mode, const std::optional<std::int64_t>& index,
            def_picker& l) {
  const std::int64_t a = Tcltk::call_int(l.listbox, "index", "active");
  const std::vector<std::string> lines = sorted_lines(*l.application);
  const auto n = static_cast<std::int64_t>(lines.size());
  Tcltk::call(l.listbox, "delete", 0, "end");
  if (!lines.empty()) Tcltk::callv([&] {
      std::vector<Tcltk::arg> cmd{l.listbox, "insert", "end"};
      for (const std::string& s : lines) cmd.emplace_back(s);
      return cmd;
    }());
  // When several lines went away below the active one, the index lies past
  // the end: the last line is marked then (by `mark`).
  mark(l, index ? *index : (a == n ? a - 1 : a));
  // The list stays live while the window shows nothing: it is how a
  // definition of an application without a main definition is opened.
  if (mode) activate(l);
}

definition& get_selected_def(def_picker& l) {
  const auto [lib, name] = Utils::split_string_at_char(Tcltk::call(l.listbox, "get", "active"), '/');
  return Napp_v::find_def(lib, name, *l.application);
}

const std::string& as_container(const def_picker& l) { return l.frame; }

// The callbacks are the frame's, released when it is destroyed; the list
// record lives as long as its window, so they may point at it.

void set_def_browse_callback(def_picker& l, std::function<void(const event_info&)> action) {
  // Tk runs only the most specific binding of a tag for an event, so the second release of a
  // double-click comes here and not to the plain release binding. The visual its press deferred
  // must therefore be dropped here.
  bind_event(l, "<Double-ButtonRelease-1>", [self = &l, action = std::move(action)](const event_info& e) {
    destroy_drag(*self);
    action(e);
  });
}

void set_def_browse_in_new_win_callback(def_picker& l, std::function<void(const event_info&)> action) {
  // More specific than the plain double-click, so with Control held this one runs alone.
  bind_event(l, "<Control-Double-ButtonRelease-1>", [self = &l, action = std::move(action)](const event_info& e) {
    destroy_drag(*self);
    action(e);
  });
}

void set_selection_callback(def_picker& l, std::function<void(const event_info&, definition&)> drop) {
  bind_event(l, "<ButtonPress-1>", [self = &l](const event_info& e) { on_press(*self, e); });
  bind_event(l, "<B1-Motion>", [self = &l](const event_info& e) { on_motion(*self, e); });
  bind_event(l, "<ButtonRelease-1>", [self = &l, drop = std::move(drop)](const event_info& e) {
    // The visual goes first, so it no longer lies under the pointer when the action runs. The
    // action also runs after a click without motion, and the grabbed definition stays available
    // from `get_target_def` until the next press.
    destroy_drag(*self);
    if (self->drag_target) drop(e, *self->drag_target);
  });
}

void set_add_callback(def_picker& l, std::function<void()> action) {
  // The previous command is released before being replaced, so that setting the action repeatedly
  // does not pile up callbacks on the button.
  Tcltk::release(Tcltk::call(l.create_button, "cget", "-command"));
  Tcltk::call(l.create_button, "configure", "-command", Tcltk::command(l.create_button, std::move(action)));
}

void set_rm_callback(def_picker& l, std::function<void()> action) {
  def_picker* self = &l;
  Tcltk::release(Tcltk::call(l.remove_button, "cget", "-command"));
  Tcltk::call(l.remove_button, "configure", "-command",
              Tcltk::command(l.remove_button, [self, action = std::move(action)] {
                // The index is limited by the count before the refill, and `mark` limits it again
                // by the new one. The action runs last, with the marked line active, so whatever
                // it changes in the application shows only at the next `update`.
                const std::int64_t i =
                    std::min(Tcltk::call_int(self->listbox, "index", "active"), line_count(*self) - 1);
                update(std::nullopt, i, *self);
                action();
              }));
}

void activate(def_picker& l) {
  std::vector<std::string> tags = bindtags(l);
  // `update` comes here at each call with a mode; a tag listed twice would run its bindings twice
  // per event.
  if (std::find(tags.begin(), tags.end(), l.bind_tag) != tags.end()) return;
  tags.push_back(l.bind_tag);
  Tcltk::call("bindtags", l.listbox, tags);
}

void deactivate(def_picker& l) {
  std::vector<std::string> tags = bindtags(l);
  // Only the tag is taken out; its bindings remain defined, so `activate` has nothing to bind
  // again.
  std::erase(tags, l.bind_tag);
  Tcltk::call("bindtags", l.listbox, tags);
}

std::string drag_visu_create(std::int64_t x, std::int64_t y, def_picker& l, const definition& d) {
  const auto ctx = Graphic_tools::get();
  const std::string name = Definition::get_fq_name(d);
  const std::int64_t w = Graphic_tools::get_text_width(*ctx, name);
  const std::int64_t h = Graphic_tools::get_text_height(*ctx);
  const std::string top = Tcltk::new_child(l.frame, "drag");
  Tcltk::call("toplevel", top);
  // Set before the window is first shown, as the window manager would otherwise decorate it.
  Tcltk::call("wm", "overrideredirect", top, 1);
  Tcltk::call("wm", "geometry", top, "+" + std::to_string(x) + "+" + std::to_string(y));
  const std::string canvas = Tcltk::child(top, "c");
  // One pixel more than the text each way, because the outline is drawn at both 0 and w: a name 40
  // pixels wide needs columns 0 to 40, that is 41.
  Tcltk::call("canvas", canvas, "-highlightthickness", 0, "-width", w + 1, "-height", h + 1);
  Tcltk::call(canvas, "create", "rectangle", 0, 0, w, h, "-fill", Graphic_tools::color_of_definition(d), "-outline",
              "black");
  Tcltk::call(canvas, "create", "text", 0, 0, "-anchor", "nw", "-justify", "center", "-text", name, "-font",
              Graphic_tools::get_font(*ctx));
  Tcltk::call("pack", canvas);
  return top;
}

void destroy_drag(def_picker& l) {
  // The state is emptied before the window is destroyed, so a second call finds nothing to do.
  const drag_visual_state old = std::exchange(l.drag_visual, std::monostate{});
  if (const auto* w = std::get_if<std::string>(&old)) Tcltk::destroy(*w);
}

definition& get_target_def(const def_picker& l) {
  if (!l.drag_target) throw Not_found();
  return *l.drag_target;
}

// The image belongs to the caller, who must delete it by the returned name, as the destroy handler
// in `create` does.
std::string create_image_from_data(std::string_view gif) { return Icons::photo(gif); }

}  // namespace Def_picker
