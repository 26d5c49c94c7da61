/*
 * Builds an algorithm window from its widgets and wires their events to the window's shared state.
 * top_draw creates the pieces in dependency order: list, error panel, tabs, canvas, browser and
 * bar, then the state, the bindings, the properties panel, the callbacks and the layout, and ends
 * with a first redraw. Canvas events are turned into pointer records and passed to Cvs_callbacks,
 * while model and view events lead to Cvs_draw::redraw. The canvas bindings hold the state
 * strongly, whereas the window table and the list, bar and tab callbacks hold it weakly and do
 * nothing once it is gone.
 */
#include "gui/browser/view.hpp"

#include <tuple>
#include <unordered_map>

#include "common/failure.hpp"
#include "common/undo_manager.hpp"
#include "gui/browser/browser_view.hpp"
#include "gui/browser/cvs_callbacks.hpp"
#include "gui/browser/cvs_draw.hpp"
#include "gui/browser/def_picker.hpp"
#include "gui/browser/selection_properties.hpp"
#include "gui/common/bubble_ctk.hpp"
#include "gui/common/cor_entry.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/err_printer.hpp"
#include "gui/common/notebook.hpp"
#include "gui/common/tcltk.hpp"

namespace View {

using Cvs_info::cvs_info;

namespace {

// Returns a reference so that top_draw can take the number and advance it in one step: the first
// window gets 0 and the counter then stands at 1. It is not lowered when a window closes, so a
// number is not reused during a run.
std::int64_t& window_counter() {
  static std::int64_t n = 0;
  return n;
}

// The open windows by toplevel. The window's callbacks own its state; this
// table only finds it.
std::unordered_map<std::string, std::weak_ptr<cvs_info>>& windows() {
  // Created on first use and kept for the whole run. An entry may outlive its state until the
  // toplevel's destroy handler erases it, so readers must lock the pointer and test the result.
  static std::unordered_map<std::string, std::weak_ptr<cvs_info>> table;
  return table;
}

// Reads the words by position, so a substitution list must follow the order x, y, root x, root y.
// A shorter list leaves the remaining fields at their defaults: {"%x", "%y"} fills the first two,
// and an empty list fills none.
Cvs_callbacks::pointer pointer_of(const Tcltk::words& w) {
  Cvs_callbacks::pointer p;
  if (w.size() > 0) p.x = Tcltk::to_int(w[0]);
  if (w.size() > 1) p.y = Tcltk::to_int(w[1]);
  if (w.size() > 2) p.root_x = Tcltk::to_int(w[2]);
  if (w.size() > 3) p.root_y = Tcltk::to_int(w[3]);
  return p;
}

using info_ptr = std::shared_ptr<cvs_info>;

// A binding on the window's own tag (active while a definition is shown),
// added to the tag's other bindings of the event.
void on_window(const info_ptr& info, std::string_view event, std::function<void(const Cvs_callbacks::pointer&)> fn,
               std::initializer_list<std::string_view> substitutions = {"%x", "%y"}) {
  Graphic_tools::bind_on_tag(
      info->toplevel, info->bind_tag, event, [fn = std::move(fn)](const Tcltk::words& w) { fn(pointer_of(w)); },
      substitutions, true);
}

// A binding on the canvas items carrying the tag; `add` keeps the tag's
// other bindings of the event.
void on_items(const info_ptr& info, std::string_view tag, std::string_view event,
              std::function<void(const Cvs_callbacks::pointer&)> fn,
              std::initializer_list<std::string_view> substitutions, bool add) {
  const std::string script =
      Tcltk::binding(info->canvas, [fn = std::move(fn)](const Tcltk::words& w) { fn(pointer_of(w)); }, substitutions);
  // Tk appends a script that starts with "+" to the existing binding; without the sign the new
  // script replaces whatever the tag had for that event.
  Tcltk::call(info->canvas, "bind", tag, event, add ? "+" + script : script);
}

// The rectangle of the port under the pointer.
std::string port_rect(const cvs_info& info) {
  // The port tag is found afresh at each call, stripped of its prefix and turned into the
  // rectangle's own id, so the result depends on where the pointer is at that moment.
  return Cvs_info::rect_id_str(Cvs_info::strip_prefix(Cvs_info::find_port_tag(info)));
}

// Sets fill and outline together so that no border of the former colour stays around the port.
void set_port_rect_color(const cvs_info& info, const std::string& color) {
  Tcltk::call(info.canvas, "itemconfigure", port_rect(info), "-fill", color, "-outline", color);
}

// The handlers capture the state itself, so these bindings keep it alive for as long as they exist
// on the canvas.
void bind_synthetic_events(const info_ptr& info) {
  const std::weak_ptr<cvs_info> weak = info;
  // Ignored while this window has its moving flag set, so a move event does not redraw the canvas
  // in the middle of a drag.
  Cor_event::bind(info->canvas, Cor_event::move_event, [info](const std::string&) {
    if (!info->moving) Cvs_draw::redraw(*info, false);
  });
  Cor_event::bind(info->canvas, Cor_event::change_event,
                  [info](const std::string&) { Cvs_draw::redraw(*info, false); });
  // The second argument of redraw is true only when there is a last action and it changed the main
  // definition; an empty history gives false.
  Cor_event::bind(info->canvas, Cor_event::undo_event, [info](const std::string&) {
    const std::optional<UndoManager::action> last = UndoManager::get_last_action();
    Cvs_draw::redraw(*info, last && last->kind == Change::change::set_as_main);
  });
  // view_changed must update the state first, since the redraw that follows works from that state.
  Cor_event::bind(info->canvas, Cor_event::viewchange_event, [info](const std::string&) {
    Cvs_info::view_changed(*info);
    Cvs_draw::redraw(*info, true);
  });
  // The browser is destroyed while the window still exists. Destroying the toplevel then triggers
  // the handler installed by top_draw, which removes the window from the table.
  Cor_event::bind(info->canvas, Cor_event::close_event, [info](const std::string&) {
    Browser::destroy(*info->browser);
    Tcltk::destroy(info->toplevel);
  });
}

}  // namespace

std::string window_title(std::int64_t n) { return " Algorithm window<" + std::to_string(n) + ">"; }
// Only peeks: the number stays available until top_draw takes it, so two calls in a row give the
// same value.
std::int64_t next_window_number() { return window_counter(); }

void init() { Cvs_info::draw_marker_hook() = Cvs_draw::draw_marker; }

// Gives null both for an unknown path and for a window whose state has already been released;
// callers need not tell the two apart.
std::shared_ptr<cvs_info> find_window(std::string_view toplevel) {
  const auto it = windows().find(std::string(toplevel));
  return it == windows().end() ? nullptr : it->second.lock();
}

// Tk answers this query with the script already bound, or an empty string when there is none. Any
// earlier binding of this event on "all" therefore counts as installed, not just the one made
// below.
void install_focus_binding() {
  // Bound once for the whole program: a second window must not add a
  // callback of its own.
  if (!Tcltk::call("bind", "all", "<ButtonPress>").empty()) return;
  Tcltk::bind(
      "all", "<ButtonPress>",
      [](const Tcltk::words& w) {
        // The widget may have been destroyed by a binding that ran earlier for the same click, and
        // focusing a missing path is a Tcl error, hence the existence test. Entries are left out
        // and keep their own handling of focus.
        const std::string& widget = w.at(0);
        if (!Tcltk::exists(widget) || Cor_entry::is_entry(widget)) return;
        Tcltk::call("focus", widget);
      },
      {"%W"});
}

// Compares in screen coordinates, with both edges included: for a widget at root x 100 and width
// 50, pointer positions 100 to 150 count as inside and 151 does not.
bool is_pointer_inside(std::string_view widget) {
  const std::vector<std::string> xy = Tcltk::call_list("winfo", "pointerxy", widget);
  const std::int64_t x = Tcltk::to_int(xy.at(0)), y = Tcltk::to_int(xy.at(1));
  const std::int64_t rx = Tcltk::call_int("winfo", "rootx", widget), ry = Tcltk::call_int("winfo", "rooty", widget);
  const std::int64_t w = Tcltk::call_int("winfo", "width", widget), h = Tcltk::call_int("winfo", "height", widget);
  return rx <= x && x <= rx + w && ry <= y && y <= ry + h;
}

// Goes through the change event, which bind_synthetic_events ties to a redraw, so no particular
// window has to be known here.
void click_refresh() { Cor_event::broadcast(Cor_event::change_event); }

// Call once per window, after the state has its toplevel, canvas and tag: most bindings are added
// to those present, so a second call would run their callbacks twice. The main window is captured
// by address and must outlive the bindings.
void set_canvas_bindings(Ihm_ctk::main_window& mw, const info_ptr& info) {
  using P = Cvs_callbacks::pointer;
  bind_synthetic_events(info);

  // Pointer and keys on the window's tag.
  on_window(info, "<ButtonPress-1>", [info](const P& e) { Cvs_callbacks::select_init(*info, false, e); });
  // For one tag Tk runs only the most specific matching pattern, so a press with Shift comes here
  // and not to the plain binding above. The flag tells select_init which case it is.
  on_window(info, "<Shift-ButtonPress-1>", [info](const P& e) { Cvs_callbacks::select_init(*info, true, e); });
  on_window(info, "<B1-Motion>", [info](const P& e) { Cvs_callbacks::select_drag(*info, e); });
  on_window(info, "<ButtonRelease-1>", [info](const P& e) { Cvs_callbacks::select_done(*info, false, e); });
  on_window(info, "<Shift-ButtonRelease-1>", [info](const P& e) { Cvs_callbacks::select_done(*info, true, e); });
  on_window(info, "<Control-KeyPress-z>", [info](const P&) { Cvs_callbacks::undo(*info); }, {});
  // The keysym is a capital Z because Shift is held; the undo binding above uses the lower-case
  // letter.
  on_window(info, "<Control-Shift-KeyPress-Z>", [info](const P&) { Cvs_callbacks::redo(*info); }, {});
  // The two extra substitutions fill root_x and root_y, the screen position, beside the position
  // in the widget.
  on_window(info, "<ButtonPress-3>", [info](const P& e) { Cvs_callbacks::show_contextual_menu(*info, e); },
            {"%x", "%y", "%X", "%Y"});
  on_window(info, "<Control-KeyPress-c>", [info](const P&) { Cvs_callbacks::copy(*info); }, {});
  on_window(info, "<Control-KeyPress-x>", [info](const P&) { Cvs_callbacks::cut(*info); }, {});
  on_window(info, "<Control-KeyPress-v>", [info](const P&) { Cvs_callbacks::paste(*info); }, {});
  on_window(info, "<KeyPress-Delete>", [info](const P&) { Cvs_callbacks::delete_selection_internal(true, *info); },
            {});
  // Control and the first button draw a dependence from a port and never
  // select: these more specific patterns take the tag's button-1 events
  // with Control.
  for (const char* event : {"<Control-ButtonPress-1>", "<Control-B1-Motion>", "<Control-ButtonRelease-1>"})
    on_window(info, event, [](const P&) {}, {});
  // Installed without adding, so it replaces any earlier resize binding on this tag. The scroll
  // region is set up again each time the size changes.
  Graphic_tools::bind_on_tag(
      info->toplevel, info->bind_tag, "<Configure>", [info](const Tcltk::words&) { Cvs_draw::init_scrollregion(*info); },
      {}, false);

  // The items.
  on_items(info, Cvs_info::ref_tag, "<Double-ButtonRelease-1>", [info](const P&) { Cvs_callbacks::enter_ref(*info); },
           {}, false);
  on_items(
      info, Cvs_info::ref_tag, "<Enter>",
      [info, mw = &mw](const P& e) { Cvs_callbacks::show_info_bubbles(*mw, *info, e); }, {"%x", "%y", "%X", "%Y"},
      false);
  on_items(info, Cvs_info::ref_tag, "<Leave>", [](const P&) { Bubble_ctk::reset(); }, {}, false);
  // Added to the tag's bindings, not put in their place. Tk runs item bindings before those of the
  // window, so the selection drag bound above on the window's tag still gets the same motion.
  on_items(info, Cvs_info::moveable_tag, "<B1-Motion>", [info](const P& e) { Cvs_callbacks::move_selection(*info, e); },
           {"%x", "%y"}, true);
  on_items(info, Cvs_info::moveable_tag, "<ButtonRelease-1>", [info](const P&) { Cvs_callbacks::move_done(*info); },
           {"%x", "%y"}, true);
  on_items(
      info, Cvs_info::port_tag, "<Enter>",
      [info, mw = &mw](const P& e) {
        set_port_rect_color(*info, Graphic_tools::green);
        Cvs_callbacks::show_info_bubbles(*mw, *info, e);
      },
      {"%x", "%y", "%X", "%Y"}, false);
  on_items(
      info, Cvs_info::port_tag, "<Leave>",
      [info](const P&) {
        // The colour is worked out again from the port's tag instead of being saved on entry, so
        // nothing has to be remembered between the two events.
        set_port_rect_color(*info, Cvs_info::port_color_from_tag(*info, Cvs_info::find_port_tag(*info)));
        Bubble_ctk::reset();
      },
      {"%x", "%y"}, false);

  // Dependences drawn from a port.
  for (const auto& [press, motion, release, add] :
       {std::tuple{"<ButtonPress-2>", "<B2-Motion>", "<ButtonRelease-2>", false},
        std::tuple{"<Control-ButtonPress-1>", "<Control-B1-Motion>", "<Control-ButtonRelease-1>", true}}) {
    // The last tuple member has two uses: it adds the binding to the existing ones, and it makes
    // press and motion finish with a Break_event. The middle button has it false, so its bindings
    // replace earlier ones and return normally. It is captured by value because the tuple is gone
    // once the loop ends.
    on_items(
        info, Cvs_info::port_tag, press,
        [info, add](const P& e) {
          Cvs_callbacks::start_port_drag(*info, e);
          if (add) throw Tcltk::Break_event{};
        },
        {"%x", "%y"}, add);
    on_items(
        info, Cvs_info::port_tag, motion,
        [info, add](const P& e) {
          Cvs_callbacks::drag_port_line(*info, e);
          if (add) throw Tcltk::Break_event{};
        },
        {"%x", "%y"}, add);
    // Unlike press and motion, the release returns normally for both buttons.
    on_items(info, Cvs_info::port_tag, release, [info](const P& e) { Cvs_callbacks::drop_port_line(*info, e); },
             {"%x", "%y"}, add);
  }

  // Reached for each new window, but the test inside makes the later calls do nothing.
  install_focus_binding();
}

void select_def(Cvs_info::cvs_info& info, Definition::definition& d) {
  // A window that shows nothing has no body to put a reference in.
  if (Browser::get_browse_mode(*info.browser) == Browser::browse_kind::Scratch) return;
  // A definition picked while the pointer is elsewhere, for instance over the list, adds nothing.
  // The reference is placed at the pointer, so the position has to lie on the canvas.
  if (!is_pointer_inside(info.canvas)) return;
  Cvs_callbacks::add_reference_list_internal(info, Cvs_info::get_canvas_pointer_pos(info), d);
}

std::string top_draw(Ihm_ctk::main_window& mw, std::string_view parent, std::shared_ptr<Napp_v::t> application,
                     std::shared_ptr<Browser::browser> browser,
                     std::shared_ptr<Graphic_tools::graphic_context> graphic_context) {
  init();
  // 1. The toplevel, titled after the counter.
  const std::int64_t n = window_counter()++;
  const std::string top = Tcltk::new_child(parent, "algo");
  Tcltk::call("toplevel", top, "-borderwidth", 2, "-relief", "groove");
  Tcltk::call("wm", "title", top, window_title(n));
  // 2. The two halves.
  const std::string right = Tcltk::child(top, "right");
  const std::string left = Tcltk::child(top, "left");
  Tcltk::call("frame", right);
  Tcltk::call("frame", left);
  // 3. The definition list.
  std::shared_ptr<Def_picker::def_picker> picker = Def_picker::create(left, application);
  // 4. The error panel.
  auto errors = std::make_shared<Err_printer::text_err_printer>(right);
  // 5. The editing frame and the condition tabs.
  const std::string editing = Tcltk::child(right, "editing");
  Tcltk::call("frame", editing, "-borderwidth", 2, "-relief", "groove");
  Notebook::cond_notebook tabs = Notebook::create(editing, Notebook::options{.padding = 10}, {});
  // 6. The canvas and its scrollbars.
  const std::string canvas_frame = Tcltk::child(editing, "canvasframe");
  const std::string canvas = Tcltk::child(canvas_frame, "canvas");
  const std::string xscroll = Tcltk::child(canvas_frame, "xscroll");
  const std::string yscroll = Tcltk::child(canvas_frame, "yscroll");
  Tcltk::call("frame", canvas_frame);
  // The canvas can take the keyboard focus, which key bindings need, and the zero highlight
  // thickness removes the ring Tk would draw around it. With confine, the view cannot be scrolled
  // outside the scroll region.
  Tcltk::call("canvas", canvas, "-confine", 1, "-highlightthickness", 0, "-takefocus", 1);
  // Tcl text of our own: the paths are made by this program.
  Tcltk::call("scrollbar", xscroll, "-orient", "horizontal", "-command", Tcltk::list(canvas, "xview").str());
  // Tk appends the scroll arguments to this command prefix. The opposite direction, from canvas to
  // scrollbar, is set up in step 11.
  Tcltk::call("scrollbar", yscroll, "-orient", "vertical", "-command", Tcltk::list(canvas, "yview").str());
  // 7. The browser and the navigation bar.
  if (!browser) browser = Browser::create(application);
  // The browser is no longer null here, whether passed in or just created, and the bar and the
  // state below share this one object.
  const Browser_view::browser_view bar = Browser_view::create(top, browser);
  // 8. The state and the bindings.
  const info_ptr info =
      Cvs_info::create(top, canvas, tabs, picker, errors, application, browser, std::move(graphic_context));
  windows()[top] = info;
  // Captures the path by value and the state weakly, so the handler does not itself prolong the
  // state's life. The table entry is erased even when the state has already gone.
  Tcltk::on_destroy(top, [top, weak = std::weak_ptr<cvs_info>(info)] {
    if (const info_ptr i = weak.lock()) Browser::destroy(*i->browser);
    windows().erase(top);
  });
  set_canvas_bindings(mw, info);
  // 9. The properties panel, refreshed by the selection changes and by
  // every redraw.
  const std::shared_ptr<Selection_properties::selection_properties> properties =
      Selection_properties::create(left, info);
  // This function is stored in the state and owns the panel, while the panel refers back weakly; a
  // strong pointer back would form a cycle. It is set before the first redraw at the end.
  info->refresh_properties = [properties](Browser::browse_kind kind) {
    Selection_properties::update(*properties, kind);
  };
  // 10. The list, bar and tab actions.
  const std::weak_ptr<cvs_info> weak = info;
  // The state refers to the picker, so a strong pointer to the state stored in the picker's
  // callbacks could keep both alive after the window closes. The bar and tab callbacks follow the
  // same rule.
  Def_picker::set_def_browse_callback(*picker, [weak](const Def_picker::event_info&) {
    if (const info_ptr i = weak.lock()) Cvs_callbacks::browse_def(*i);
  });
  // The new window gets its own copy of the browser, so moving around in one does not move the
  // other, while the application and graphic context are shared. The definition is browsed in the
  // copy first, so the new window's first redraw already shows it. The parent path is copied into
  // a string because the view may not outlive this call.
  Def_picker::set_def_browse_in_new_win_callback(
      *picker, [weak, mw = &mw, parent = std::string(parent)](const Def_picker::event_info&) {
        const info_ptr i = weak.lock();
        if (!i) return;
        std::shared_ptr<Browser::browser> copy = Browser::copy(*i->browser);
        Browser::browse_def(*copy, Def_picker::get_selected_def(*i->def_picker));
        top_draw(*mw, parent, i->application, copy, i->graphic_context);
      });
  Def_picker::set_selection_callback(*picker, [weak](const Def_picker::event_info&, Definition::definition& d) {
    if (const info_ptr i = weak.lock()) select_def(*i, d);
  });
  Def_picker::set_rm_callback(*picker, [weak] {
    if (const info_ptr i = weak.lock()) Cvs_callbacks::remove_definition(*i);
  });
  Def_picker::set_add_callback(*picker, [weak] {
    if (const info_ptr i = weak.lock()) Cvs_callbacks::add_definition(*i);
  });
  // A function that makes the handler: it receives the path of a history button and returns the
  // action for it, so popup_history knows which button it was called from.
  Browser_view::set_history_btn_callback(bar, [weak](const std::string& menubutton) {
    return [weak, menubutton](const Browser_view::event_info&) {
      if (const info_ptr i = weak.lock()) Cvs_callbacks::popup_history(menubutton, *i);
    };
  });
  Browser_view::set_autopos_btn_callback(bar, [weak](const Browser_view::event_info&) {
    if (const info_ptr i = weak.lock()) Cvs_callbacks::autopos(*i);
  });
  Browser_view::set_main_btn_callback(bar, [weak](const Browser_view::event_info&) {
    if (const info_ptr i = weak.lock()) Cvs_callbacks::home(*i);
  });
  Browser_view::set_up_btn_callback(bar, [weak](const Browser_view::event_info&) {
    if (const info_ptr i = weak.lock()) Cvs_callbacks::leave_to_parent(*i);
  });
  Browser_view::set_refresh_btn_callback(bar, [](const Browser_view::event_info&) { click_refresh(); });
  Notebook::set_callback(tabs, [weak](const Cond::cond& c) {
    if (const info_ptr i = weak.lock()) Cvs_callbacks::change_condition(*i, c);
  });
  // 11. The canvas tells its scrollbars.
  Tcltk::call(canvas, "configure", "-xscrollcommand", Tcltk::list(xscroll, "set").str(), "-yscrollcommand",
              Tcltk::list(yscroll, "set").str());
  // 12. The layout, in the order the geometry managers are applied.
  Tcltk::call("grid", "columnconfigure", editing, 0, "-weight", 1);
  Tcltk::call("grid", "rowconfigure", editing, 1, "-weight", 1);
  // The packer gives each widget a slice of the room still left, so the bar comes first to span
  // the full width above both halves.
  Tcltk::call("pack", Browser_view::as_container(bar), "-side", "top", "-anchor", "n", "-fill", "x");
  Tcltk::call("grid", Def_picker::as_container(*picker), "-column", 0, "-row", 0, "-sticky", "ewns");
  // The resize handler in replace_current asks grid for this master and row, and sets the row's
  // minimum height from the content. The panel therefore has to stay managed by grid.
  Tcltk::call("grid", Selection_properties::as_container(*properties), "-column", 0, "-row", 1, "-sticky", "ewns");
  // Equal weights split spare height evenly between the list and the panel, beyond their requested
  // sizes.
  Tcltk::call("grid", "rowconfigure", left, 0, "-weight", 1);
  Tcltk::call("grid", "rowconfigure", left, 1, "-weight", 1);
  Tcltk::call("grid", "columnconfigure", left, 0, "-weight", 1);
  Tcltk::call("pack", left, "-side", "left", "-fill", "both");
  // The scrollbars are packed before the canvas so that, when room runs short, the canvas shrinks
  // and they stay visible.
  Tcltk::call("pack", xscroll, "-side", "bottom", "-anchor", "s", "-fill", "x");
  Tcltk::call("pack", yscroll, "-side", "right", "-anchor", "e", "-fill", "y");
  Tcltk::call("pack", canvas, "-side", "bottom", "-expand", 1, "-fill", "both");
  Tcltk::call("grid", Notebook::as_container(tabs), "-column", 0, "-row", 0, "-sticky", "sew");
  // Only row 1 of the editing frame has a weight, so extra height goes to the canvas and the tabs
  // above keep their own.
  Tcltk::call("grid", canvas_frame, "-column", 0, "-row", 1, "-sticky", "nsew");
  Tcltk::call("pack", editing, "-side", "top", "-expand", 1, "-fill", "both");
  Tcltk::call("pack", errors->as_container(), "-side", "bottom", "-fill", "both");
  // Packed after the left half, so it takes what that half leaves, and being the one with expand
  // it absorbs the extra width when the window grows.
  Tcltk::call("pack", right, "-side", "bottom", "-expand", 1, "-fill", "both");
  // Done last, once the callbacks, the refresh function and the layout are in place, with the same
  // flag as a change of view.
  Cvs_draw::redraw(*info, true);
  Tcltk::call("wm", "minsize", top, 512, 537);
  // The path is also the key under which find_window finds this window's state.
  return top;
}

}  // namespace View
