#include "gui/common/ctkutils.hpp"

#include <algorithm>
#include <memory>

#include "common/i18n.hpp"
#include "gui/common/tcltk.hpp"

namespace Ctkutils {

namespace {

// Replaces Tk's class binding of Return on check boxes and radio buttons
// (on X11: toggle the box, select the button) by one that does the same
// unless the button's toplevel binds Return itself. The script is this
// program's text; it reaches no data but the button, through Tk's %W, as
// Tk's own binding does.
void leave_return_to_dialogs() {
  struct button_class {
    const char* name;
    const char* invoke;  // Tk's procedure behind its binding
  };
  for (const button_class c :
       {button_class{"Checkbutton", "tk::CheckInvoke"}, {"Radiobutton", "tk::CheckRadioInvoke"}}) {
    // Other windowing systems have no such binding.
    if (Tcltk::call("bind", c.name, "<Return>").empty()) continue;
    Tcltk::call("bind", c.name, "<Return>",
                std::string("if {[bind [winfo toplevel %W] <Return>] eq {} && !$tk_strictMotif} {") + c.invoke +
                    " %W}");
  }
}

}  // namespace

void bind_return_ok(const std::string& toplevel, std::function<void()> ok) {
  leave_return_to_dialogs();
  Tcltk::call("bind", toplevel, "<Return>",
              "+" + Tcltk::binding(toplevel, [ok = std::move(ok)](const Tcltk::words&) { ok(); }));
}

void center_popup_relatively_to_win(std::string_view popup, std::string_view window) {
  Tcltk::update();
  auto info = [](const char* what, std::string_view w) { return Tcltk::call_int("winfo", what, w); };
  // A popup not shown yet has no real size: take the size it asks for.
  bool mapped = Tcltk::call_bool("winfo", "ismapped", popup);
  std::int64_t pw = mapped ? info("width", popup) : info("reqwidth", popup);
  std::int64_t ph = mapped ? info("height", popup) : info("reqheight", popup);
  std::int64_t x = info("rootx", window) + (info("width", window) - pw) / 2;
  std::int64_t y = info("rooty", window) + (info("height", window) - ph) / 2;
  Tcltk::call("wm", "geometry", popup, "+" + std::to_string(x) + "+" + std::to_string(y));
}

void return_focus_on_close(std::string_view dialog) {
  const std::string d(dialog);
  const std::string parent = Tcltk::call("winfo", "parent", d);
  if (parent.empty()) return;
  // Tk takes the focus from a dying toplevel before anything of it learns
  // that it dies: whether the dialog holds the focus is followed as it goes
  // (a move between its own widgets is a focus-out then a focus-in), and at
  // its destruction the focus it held is taken back for the window it came
  // from. The dialog's window is still on the screen then, and has the
  // keyboard: taking it with -force takes nothing from another program.
  const std::string focus = Tcltk::call("focus");
  auto holds = std::make_shared<bool>(focus == d || focus.starts_with(d + "."));
  for (const auto& [event, value] : {std::pair{"<FocusIn>", true}, std::pair{"<FocusOut>", false}}) {
    const bool held = value;  // a structured binding is not captured by every compiler
    Tcltk::call("bind", d, event, "+" + Tcltk::binding(d, [holds, held](const Tcltk::words&) { *holds = held; }));
  }
  Tcltk::on_destroy(d, [holds, parent] {
    if (!*holds || !Tcltk::exists(parent)) return;
    try {
      const std::string back = Tcltk::call("focus", "-lastfor", parent);
      if (Tcltk::exists(back)) Tcltk::call("focus", "-force", back);
    } catch (const Tcltk::Tk_error&) {
      // The window it came from is going too.
    }
  });
}

std::optional<std::string> chooseDirectory(const std::optional<std::string>& parent,
                                           const std::optional<std::string>& title,
                                           const std::optional<bool>& must_exist, const std::string& initial_dir) {
  std::vector<Tcltk::arg> cmd{"tk_chooseDirectory", "-initialdir", initial_dir};
  if (parent) {
    cmd.emplace_back("-parent");
    cmd.emplace_back(*parent);
  }
  cmd.emplace_back("-title");
  cmd.emplace_back(title ? *title : std::string("Choose Directory"));
  cmd.emplace_back("-mustexist");
  cmd.emplace_back(must_exist.value_or(false) ? "true" : "false");
  std::string answer = Tcltk::callv(cmd);
  if (answer.empty()) return std::nullopt;
  return answer;
}

std::optional<std::vector<std::string>> list_dialog_create(
    std::string_view parent, std::string_view title, const std::vector<std::string>& items,
    const std::function<std::optional<std::string>()>& new_item) {
  std::string top = Tcltk::new_child(parent, "list");
  Tcltk::call("toplevel", top);
  Tcltk::call("wm", "title", top, title);
  std::string main = Tcltk::child(top, "main");
  std::string list = Tcltk::child(main, "list");
  std::string buttons = Tcltk::child(main, "buttons");
  std::string bottom = Tcltk::child(main, "bottom");
  Tcltk::call("frame", main);
  Tcltk::call("listbox", list);
  Tcltk::call("frame", buttons, "-borderwidth", 4);
  Tcltk::call("frame", bottom, "-borderwidth", 4);
  for (const auto& item : items) Tcltk::call(list, "insert", "end", item);

  auto result = std::make_shared<std::optional<std::vector<std::string>>>();
  auto selected = [list] {
    std::vector<std::int64_t> out;
    for (const auto& s : Tcltk::call_list(list, "curselection")) out.push_back(Tcltk::to_int(s));
    return out;
  };
  auto move = [list, selected](int step) {
    std::int64_t size = Tcltk::call_int(list, "size");
    auto sel = selected();
    // Moving down, the lower entries go first, so that one move never
    // carries another selected entry along.
    if (step > 0) std::reverse(sel.begin(), sel.end());
    for (std::int64_t i : sel) {
      std::int64_t to = i + step;
      if (to < 0 || to >= size) continue;
      std::string text = Tcltk::call(list, "get", i);
      Tcltk::call(list, "delete", i);
      Tcltk::call(list, "insert", to, text);
      Tcltk::call(list, "selection", "set", to);
    }
  };
  auto button = [](const std::string& parent_frame, const char* name, const char* text, std::function<void()> fn) {
    std::string b = Tcltk::child(parent_frame, name);
    Tcltk::call("button", b, "-text", I18n::transl(text), "-command", Tcltk::command(b, std::move(fn)));
    return b;
  };
  std::string up = button(buttons, "up", "Move Up", [move] { move(-1); });
  std::string down = button(buttons, "down", "Move Down", [move] { move(1); });
  std::string add = button(buttons, "add", "Add", [list, new_item] {
    if (auto text = new_item()) {
      Tcltk::call(list, "insert", "end", *text);
      Tcltk::call(list, "selection", "clear", 0, "end");
      Tcltk::call(list, "selection", "set", "end");
    }
  });
  std::string remove = button(buttons, "remove", "Remove", [list, selected] {
    auto sel = selected();
    // From the last, so that the indexes of the others stay right.
    for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
      Tcltk::call(list, "delete", *it);
      std::int64_t size = Tcltk::call_int(list, "size");
      if (size > 0) Tcltk::call(list, "selection", "set", std::min(*it, size - 1));
    }
  });
  std::string ok = button(bottom, "ok", "OK", [list, top, result] {
    *result = Tcltk::call_list(list, "get", 0, "end");
    Tcltk::destroy(top);
  });
  std::string cancel = button(bottom, "cancel", "Cancel", [top] { Tcltk::destroy(top); });

  Tcltk::call("pack", cancel, ok, "-side", "right");
  Tcltk::call("pack", bottom, "-side", "bottom", "-fill", "x");
  Tcltk::call("pack", list, "-side", "left", "-expand", 1, "-fill", "both");
  Tcltk::call("pack", up, down, "-side", "top", "-fill", "x");
  Tcltk::call("pack", remove, add, "-side", "bottom", "-fill", "x");
  Tcltk::call("pack", buttons, "-expand", 1, "-fill", "both");
  Tcltk::call("pack", main, "-expand", 1, "-fill", "both", "-ipadx", 100, "-ipady", 50);

  Tcltk::wait_window(top);
  return *result;
}

}  // namespace Ctkutils
