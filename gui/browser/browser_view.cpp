#include "gui/browser/browser_view.hpp"

#include "gui/common/tcltk.hpp"

namespace Browser_view {

namespace {

// Writes the mode text into the entry, when it still exists.
void show(const std::string& entry, const Browser::browser& b) {
  if (!Tcltk::exists(entry)) return;
  Tcltk::call(entry, "delete", 0, "end");
  Tcltk::call(entry, "insert", 0, Browser::to_string(b));
}

void bind_press(const std::string& widget, action a) {
  // The binding this one replaces gives its callback back at once.
  Tcltk::release(Tcltk::call("bind", widget, "<ButtonPress>"));
  Tcltk::bind(
      widget, "<ButtonPress>",
      [a = std::move(a)](const Tcltk::words& w) { a(event_of(w)); },
      {"%W", "%b", "%x", "%y", "%X", "%Y"});
}

}  // namespace

event_info event_of(const std::vector<std::string>& w) {
  // Tk gives "??" for the button of an event that has none (a motion).
  return event_info{w[0], w[1] == "??" ? 0 : Tcltk::to_int(w[1]), Tcltk::to_int(w[2]), Tcltk::to_int(w[3]), Tcltk::to_int(w[4]),
                    Tcltk::to_int(w[5])};
}

browser_view create(std::string_view parent, std::shared_ptr<Browser::browser> browser) {
  browser_view bar;
  bar.frame = Tcltk::new_child(parent, "browser");
  Tcltk::call("frame", bar.frame);
  bar.path_entry = Tcltk::child(bar.frame, "path");
  bar.up_button = Tcltk::child(bar.frame, "up");
  bar.main_button = Tcltk::child(bar.frame, "main");
  bar.refresh_button = Tcltk::child(bar.frame, "refresh");
  bar.autopos_button = Tcltk::child(bar.frame, "autopos");
  bar.history_button = Tcltk::child(bar.frame, "history");
  Tcltk::call("entry", bar.path_entry, "-background", "white");
  Tcltk::call("button", bar.up_button, "-text", "Up In Main");
  Tcltk::call("button", bar.main_button, "-text", "Main");
  Tcltk::call("button", bar.refresh_button, "-text", "Refresh");
  Tcltk::call("button", bar.autopos_button, "-text", "Auto-position");
  Tcltk::call("menubutton", bar.history_button, "-text", "History");
  // Packed from both ends toward the entry, which takes the room left:
  // entry, Up In Main, Main, History, Refresh, Auto-position.
  Tcltk::call("pack", bar.path_entry, "-side", "left", "-fill", "x", "-expand", 1);
  for (const std::string* w : {&bar.autopos_button, &bar.refresh_button, &bar.history_button, &bar.main_button,
                               &bar.up_button})
    Tcltk::call("pack", *w, "-side", "right");

  bar.browser = std::move(browser);
  Browser::register_view(*bar.browser, [entry = bar.path_entry, weak = std::weak_ptr(bar.browser)] {
    if (auto b = weak.lock()) show(entry, *b);
  });
  // The callbacks hold no owning handle of the browser: the window's state
  // owns it.
  Tcltk::on_destroy(bar.frame, [weak = std::weak_ptr(bar.browser)] {
    if (auto b = weak.lock()) {
      Browser::register_view(*b, [] {});
      Browser::destroy(*b);
    }
  });
  redraw(bar);
  return bar;
}

void redraw(const browser_view& bar) { show(bar.path_entry, *bar.browser); }

const std::string& as_container(const browser_view& bar) { return bar.frame; }

void set_main_btn_callback(const browser_view& bar, action a) { bind_press(bar.main_button, std::move(a)); }
void set_up_btn_callback(const browser_view& bar, action a) { bind_press(bar.up_button, std::move(a)); }
void set_refresh_btn_callback(const browser_view& bar, action a) { bind_press(bar.refresh_button, std::move(a)); }
void set_autopos_btn_callback(const browser_view& bar, action a) { bind_press(bar.autopos_button, std::move(a)); }

void set_history_btn_callback(const browser_view& bar, const std::function<action(const std::string&)>& make) {
  bind_press(bar.history_button, make(bar.history_button));
}

}  // namespace Browser_view
