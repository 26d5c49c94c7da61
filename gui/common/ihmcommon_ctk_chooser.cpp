// The library definition chooser of `Ihmcommon_ctk`: definitions picked
// library by library, several in a row.
#include <memory>

#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "gui/common/ctkutils.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"

namespace Ihmcommon_ctk {

namespace {

// What the chooser's buttons share.
struct chooser {
  // Copied from the caller's argument, because the button callbacks still read it after
  // build_chooser has returned.
  library_groups groups;
  std::vector<std::string> buttons;  // one per group
  std::size_t current = 0;           // the group shown
  std::string list;

  // Raises the old button before current changes, since current is the only record of which one
  // was pressed. Needs the listbox to exist and group to be a valid index into both buttons and
  // groups.
  void show(std::size_t group) {
    Tcltk::call(buttons[current], "configure", "-relief", "raised");
    current = group;
    Tcltk::call(buttons[current], "configure", "-relief", "ridge");
    Tcltk::call(list, "delete", 0, "end");
    // The list was emptied just before, so no selection carries over from the previous library.
    for (const std::string& name : groups[current].second) Tcltk::call(list, "insert", "end", name);
  }
};

// Builds the window and returns its path without waiting; action runs later, from the callbacks.
// Groups must not be empty.
std::string build_chooser(const std::string& title,
                          const std::function<void(const std::string&, const std::string&)>& action,
                          const library_groups& groups, std::string_view parent, main_window_core& main,
                          const window_type& type) {
  const std::string top = Tcltk::new_child(parent, "libs");
  Tcltk::call("toplevel", top);
  try {
    Ctkutils::return_focus_on_close(top);
    close_on_destroy(main, type, top);
    Tcltk::call("wm", "title", top, Basic::banner());
    const std::string label = Tcltk::child(top, "title");
    Tcltk::call("label", label, "-text", title);
    const std::string body = Tcltk::child(top, "body");
    Tcltk::call("frame", body);
    // Every callback that needs this state holds a shared pointer to it, so it outlives this
    // function.
    auto c = std::make_shared<chooser>();
    c->groups = groups;
    c->list = Tcltk::child(body, "list");
    const std::string scroll = Tcltk::child(body, "scroll"), libraries = Tcltk::child(body, "libs");
    // Tk appends the view fractions to this command prefix when it runs it, so the scrollbar may
    // be created on the next line.
    Tcltk::call("listbox", c->list, "-yscrollcommand", Tcltk::merge({scroll, "set"}));
    Tcltk::call("scrollbar", scroll, "-command", Tcltk::merge({c->list, "yview"}));
    Tcltk::call("frame", libraries);
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const std::string b = Tcltk::child(libraries, "lib" + std::to_string(i));
      const std::string& library = groups[i].first;
      // An empty library name is displayed as the translated "user", but action still receives the
      // empty string.
      Tcltk::call("button", b, "-text", library.empty() ? I18n::transl("user") : library, "-command",
                  Tcltk::command(b, [c, i] { c->show(i); }));
      Tcltk::call("pack", b, "-side", "top", "-fill", "both");
      c->buttons.push_back(b);
    }
    // Has to follow the loop, as show indexes buttons.
    c->show(0);

    const std::string buttons = Tcltk::child(top, "buttons");
    Tcltk::call("frame", buttons, "-borderwidth", 5);
    const std::string ok_button = Tcltk::child(buttons, "ok"), quit_button = Tcltk::child(buttons, "quit");
    // Leaves the window open, so several definitions can be picked in a row. With nothing selected
    // it does nothing.
    auto ok = [c, action] {
      const auto selected = Tcltk::call_list(c->list, "curselection");
      if (selected.empty()) return;
      action(c->groups[c->current].first, Tcltk::call(c->list, "get", selected.front()));
    };
    auto quit = [top] { Tcltk::destroy(top); };
    Tcltk::call("button", ok_button, "-text", I18n::transl("OK"), "-command", Tcltk::command(ok_button, ok));
    Tcltk::call("button", quit_button, "-text", I18n::transl("Quit"), "-command", Tcltk::command(quit_button, quit));
    // The first press of the double click has already selected the row, so ok finds it in the
    // selection.
    Tcltk::bind(c->list, "<Double-ButtonPress-1>", ok);
    // A binding on the toplevel also fires for the widgets inside it, whichever has the focus.
    Tcltk::bind(top, "<Return>", ok);
    Tcltk::bind(top, "<Escape>", quit);

    Tcltk::call("pack", ok_button, "-side", "left", "-expand", 1);
    Tcltk::call("pack", quit_button, "-side", "right", "-expand", 1);
    Tcltk::call("pack", libraries, "-side", "left", "-fill", "both");
    Tcltk::call("pack", c->list, "-side", "left", "-expand", 1, "-fill", "both");
    Tcltk::call("pack", scroll, "-side", "left", "-fill", "y");
    Tcltk::call("pack", label, "-fill", "x");
    Tcltk::call("pack", body, "-expand", 1, "-fill", "both");
    Tcltk::call("pack", buttons, "-fill", "x");
  } catch (...) {
    // Without this, a failure halfway would leave an incomplete window on screen.
    Tcltk::destroy(top);
    throw;
  }
  return top;
}

}  // namespace

// With no groups no window opens, which is what lets build_chooser show group 0 unconditionally.
// The builder captures its arguments by reference, so it may only run during this call.
void ask_for_libsdef(const std::string& title, std::function<void(const std::string&, const std::string&)> action,
                     const library_groups& groups, std::string_view parent, main_window_core& main,
                     const window_type& type) {
  if (groups.empty()) return;
  generic_window_open(main, type, [&] { return build_chooser(title, action, groups, parent, main, type); });
}

// Takes a flat list of definitions and groups it by library first; an empty grouping opens
// nothing.
void choose_libs_defs(std::function<void(const std::string&, const std::string&)> action,
                      const std::vector<std::pair<std::string, std::string>>& definitions, const std::string& title,
                      std::string_view parent, main_window_core& main, const window_type& type) {
  ask_for_libsdef(title, std::move(action), get_algos_by_lib(definitions), parent, main, type);
}

}  // namespace Ihmcommon_ctk
