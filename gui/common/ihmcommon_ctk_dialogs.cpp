// The question, text and option dialogs of `Ihmcommon_ctk`, and the two
// option dialogs made with them: the spacing of automatic placement and the
// code-generation phases of an object.
#include <memory>

#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "common/utils.hpp"
#include "gui/common/ctkutils.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/modalbehaviour.hpp"
#include "gui/common/tcltk.hpp"

namespace Ihmcommon_ctk {

namespace {

// Waits, without grab, until the window is destroyed.
void wait_closed(const std::string& window) { ModalBehaviour::create(window).wait(); }

}  // namespace

// Blocks until the window is gone and returns the index of the pressed button, or default_index if
// the window was closed another way. With labels "Yes" and "No" and default_index 1, pressing
// "Yes" returns 0 and closing the window returns 1. An index outside the labels focuses no button
// but is still returned on closing.
int dialog_create(const std::string& title, const std::string& message, int default_index,
                  const std::vector<std::string>& labels) {
  const std::string top = Tcltk::new_child(".", "question");
  Tcltk::call("toplevel", top);
  const ModalBehaviour::modal_behaviour modal = ModalBehaviour::create(top);
  // Shared between the button callbacks and this function, and preset to the answer that closing
  // without a button gives.
  auto result = std::make_shared<int>(default_index);
  try {
    Tcltk::call("wm", "title", top, title);
    const std::string body = Tcltk::child(top, "body");
    Tcltk::call("frame", body);
    Tcltk::call("pack", body, "-expand", 1, "-fill", "both", "-padx", 2, "-pady", 2);
    const std::string bitmap = Tcltk::child(body, "bitmap"), text = Tcltk::child(body, "message");
    Tcltk::call("label", bitmap, "-bitmap", "questhead");
    Tcltk::call("pack", bitmap, "-side", "left", "-padx", 8, "-pady", 8);
    Tcltk::call("label", text, "-text", message, "-justify", "left");
    Tcltk::call("pack", text, "-side", "right", "-expand", 1, "-fill", "both", "-padx", 8, "-pady", 8);
    const std::string separator = Tcltk::child(top, "separator");
    Tcltk::call("frame", separator, "-height", 2, "-borderwidth", 1, "-relief", "sunken");
    Tcltk::call("pack", separator, "-fill", "x", "-pady", 4);
    const std::string buttons = Tcltk::child(top, "buttons");
    Tcltk::call("frame", buttons);
    Tcltk::call("pack", buttons, "-fill", "x", "-padx", 4, "-pady", 4);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const std::string b = Tcltk::child(buttons, "button" + std::to_string(i));
      // Stores the index before destroying the window, because the window's end is what releases
      // the wait below.
      auto press = [top, result, i] {
        *result = static_cast<int>(i);
        Tcltk::destroy(top);
      };
      Tcltk::call("button", b, "-text", labels[i], "-command", Tcltk::command(b, press));
      // Tk buttons react to the space bar by default but not to Return, so each gets its own
      // binding.
      Tcltk::bind(b, "<Return>", press);
      Tcltk::call("pack", b, "-side", "left", "-expand", 1);
      // The default button takes the focus, so pressing Return at once answers default_index.
      if (static_cast<int>(i) == default_index) {
        Tcltk::call(b, "configure", "-relief", "raised");
        Tcltk::call("focus", b);
      }
    }
  } catch (...) {
    Tcltk::destroy(top);
    throw;
  }
  // The result is read only after the wait; the local pointer keeps it alive even when the
  // callbacks are gone with their window.
  modal.wait();
  return *result;
}

// Works in two modes. With an apply function it returns nullopt at once and leaves the window
// open, handing the text to apply on OK or Apply. With an empty one it blocks until the window is
// closed and returns the text, or nullopt unless OK was pressed.
std::optional<std::string> edit(const std::function<void(const std::string&)>& apply, std::string_view parent,
                                const std::string& initial, const std::string& bottom_label,
                                const std::string& top_label) {
  const std::string top = Tcltk::new_child(parent, "edit");
  Tcltk::call("toplevel", top);
  // Stays empty until OK fills it, so closing the window through the window manager counts as a
  // cancel.
  auto stored = std::make_shared<std::optional<std::string>>();
  try {
    Ctkutils::return_focus_on_close(top);
    Tcltk::call("wm", "title", top, Basic::banner());
    const std::string above = Tcltk::child(top, "top"), below = Tcltk::child(top, "bottom");
    Tcltk::call("label", above, "-text", top_label);
    const std::string body = Tcltk::child(top, "body");
    Tcltk::call("frame", body);
    const std::string text = Tcltk::child(body, "text"), scroll = Tcltk::child(body, "scroll");
    Tcltk::call("text", text, "-background", "white", "-yscrollcommand", Tcltk::merge({scroll, "set"}));
    Tcltk::call("scrollbar", scroll, "-command", Tcltk::merge({text, "yview"}));
    Tcltk::call("label", below, "-text", bottom_label);
    const std::string buttons = Tcltk::child(top, "buttons");
    Tcltk::call("frame", buttons, "-borderwidth", 5);
    const std::string ok = Tcltk::child(buttons, "ok"), apply_button = Tcltk::child(buttons, "apply"),
                      cancel = Tcltk::child(buttons, "cancel");

    // A Tk text widget keeps a final newline, and "end" lies after it, so typing "abc" yields
    // "abc" followed by a newline.
    auto content = [text] { return Tcltk::call(text, "get", "1.0", "end"); };
    std::function<void()> on_ok, on_apply, on_cancel;
    if (apply) {
      on_ok = [apply, content, top] {
        // The text must be read while the widget still exists, hence before the destroy. If apply
        // throws, the destroy is not reached.
        apply(content());
        Tcltk::destroy(top);
      };
      on_apply = [apply, content] { apply(content()); };
      on_cancel = [top] { Tcltk::destroy(top); };
    } else {
      on_ok = [stored, content, top] {
        *stored = content();
        Tcltk::destroy(top);
      };
      // Does nothing, as the Apply button is created in this mode too but never packed, and so
      // never appears.
      on_apply = [] {};
      on_cancel = [stored, top] {
        stored->reset();
        Tcltk::destroy(top);
      };
    }
    Tcltk::call("button", ok, "-text", I18n::transl("OK"), "-command", Tcltk::command(ok, on_ok));
    Tcltk::call("button", apply_button, "-text", I18n::transl("Apply"), "-command",
                Tcltk::command(apply_button, on_apply));
    Tcltk::call("button", cancel, "-text", I18n::transl("Cancel"), "-command", Tcltk::command(cancel, on_cancel));
    Tcltk::bind(top, "<Escape>", on_cancel);

    Tcltk::call("pack", above, "-expand", 1, "-fill", "x");
    // Packed before the text because Tk takes space from the widgets packed last when the window
    // shrinks, which keeps the scrollbar visible.
    Tcltk::call("pack", scroll, "-side", "right", "-expand", 1, "-fill", "y");
    Tcltk::call("pack", text, "-expand", 1, "-fill", "both");
    Tcltk::call("pack", body, "-expand", 1, "-fill", "both");
    Tcltk::call("pack", below, "-expand", 1, "-fill", "x");
    Tcltk::call("pack", ok, "-side", "left", "-expand", 1);
    if (apply) Tcltk::call("pack", apply_button, "-side", "left", "-expand", 1);
    Tcltk::call("pack", cancel, "-side", "right", "-expand", 1);
    Tcltk::call("pack", buttons, "-side", "bottom", "-expand", 1, "-fill", "x");
    Tcltk::call(text, "insert", "end", initial);
  } catch (...) {
    Tcltk::destroy(top);
    throw;
  }
  // The callbacks own copies of all they need, so in this mode the window can outlive the call.
  if (apply) return std::nullopt;
  wait_closed(top);
  return *stored;
}

// Shows one row per option and blocks until the window is closed, so options may hold references
// to the caller's locals. OK passes the final value of each row to its update and then calls
// on_ok; cancelling runs no update and calls on_cancel. Both of these functions may be empty.
void options_box(std::string_view parent, const std::string& title, const std::string& message,
                 const std::vector<option>& options, const std::function<void()>& on_ok,
                 const std::function<void()>& on_cancel) {
  const std::string top = Tcltk::new_child(parent, "options");
  Tcltk::call("toplevel", top);
  try {
    Ctkutils::return_focus_on_close(top);
    Tcltk::call("wm", "title", top, title);
    const std::string label = Tcltk::child(top, "message");
    Tcltk::call("label", label, "-text", message);
    Tcltk::call("pack", label);

    // How OK reads each row's final value.
    std::vector<std::function<std::string()>> values;
    // Path of the entry to focus; if several fields ask for the focus, the last one gets it.
    std::string focus;
    for (const option& o : options) {
      const std::string row = frame_create(top);
      Tcltk::call("pack", row, "-fill", "x");
      // Check and field rows use only the first label, while a radio row makes a button of each.
      const std::string first = o.labels.empty() ? std::string() : o.labels.front();
      if (std::holds_alternative<Check>(o.kind)) {
        // The checkbutton works with Tk's default values 1 and 0, while options speak of "true"
        // and "false", so both directions are translated. An initial value other than "true"
        // starts unchecked.
        const std::string var = Tcltk::new_variable(top, o.initial == "true" ? "1" : "0");
        const std::string b = Tcltk::new_child(row, "check");
        Tcltk::call("checkbutton", b, "-text", first, "-anchor", "w", "-variable", var);
        Tcltk::call("pack", b, "-fill", "x");
        values.emplace_back(
            [var] { return Tcltk::get_var(var) == std::optional<std::string>("1") ? "true" : "false"; });
      } else if (std::holds_alternative<Radio>(o.kind)) {
        // Each button's value is its own label, so initial has to equal a label to preselect it.
        // With labels "a" and "b" and initial "b", the second starts selected, and OK yields "b"
        // unless the user changes it.
        const std::string var = Tcltk::new_variable(top, o.initial);
        for (const std::string& l : o.labels) {
          const std::string b = Tcltk::new_child(row, "radio");
          Tcltk::call("radiobutton", b, "-text", l, "-value", l, "-anchor", "w", "-variable", var);
          Tcltk::call("pack", b, "-fill", "x");
        }
        // An unset variable reads as an empty string.
        values.emplace_back([var] { return Tcltk::get_var(var).value_or(""); });
      } else {
        const std::string l = Tcltk::new_child(row, "label"), e = Tcltk::new_child(row, "entry");
        Tcltk::call("label", l, "-text", first);
        Tcltk::call("pack", l, "-side", "left");
        Tcltk::call("entry", e, "-background", "white");
        Tcltk::call(e, "insert", 0, o.initial);
        Tcltk::call("pack", e, "-side", "right", "-expand", 1, "-fill", "x");
        if (std::get<Field>(o.kind).focus) focus = e;
        values.emplace_back([e] { return Tcltk::call(e, "get"); });
      }
    }

    // Filled in the order of options, like values, so index i means the same row in both. The
    // copies let the OK callback own its functions.
    std::vector<std::function<void(const std::string&)>> updates;
    for (const option& o : options) updates.push_back(o.update);
    // The values are read before the destroy because an entry's text disappears with its widget.
    // Each update runs before the next row is read, a row without one is skipped, and on_ok comes
    // last, with the window already gone.
    auto ok = [top, values, updates, on_ok] {
      for (std::size_t i = 0; i < values.size(); ++i)
        if (updates[i]) updates[i](values[i]());
      Tcltk::destroy(top);
      if (on_ok) on_ok();
    };
    auto cancel = [top, on_cancel] {
      Tcltk::destroy(top);
      if (on_cancel) on_cancel();
    };
    const std::string ok_button = Tcltk::child(top, "ok"), cancel_button = Tcltk::child(top, "cancel");
    Tcltk::call("button", ok_button, "-text", I18n::transl("OK"), "-command", Tcltk::command(ok_button, ok));
    Tcltk::call("button", cancel_button, "-text", I18n::transl("Cancel"), "-command",
                Tcltk::command(cancel_button, cancel));
    Tcltk::call("pack", ok_button, "-side", "left", "-expand", 1);
    Tcltk::call("pack", cancel_button, "-side", "right", "-expand", 1);
    Ctkutils::bind_return_ok(top, ok);
    Tcltk::bind(top, "<Escape>", cancel);
    // Replaces Tk's default reaction, which would just destroy the window, so that on_cancel also
    // runs when the window manager closes it.
    Tcltk::call("wm", "protocol", top, "WM_DELETE_WINDOW", Tcltk::command(top, cancel));
    Tcltk::call("wm", "geometry", top, "+500+500");
    if (!focus.empty()) Tcltk::call("focus", focus);
  } catch (...) {
    Tcltk::destroy(top);
    throw;
  }
  // Outside the try block, since from here on the callbacks destroy the window.
  wait_closed(top);
}

// Returns the horizontal and vertical spacing. Text that does not give an integer, such as "abc",
// counts as 60. Cancelling runs no update, so the result is then the initial pair 0, 0.
std::pair<std::int64_t, std::int64_t> autopos_step_box(std::string_view parent) {
  std::int64_t x = 0, y = 0;
  // Makes an update function that writes into a local of this function by reference. That holds
  // because options_box returns only once its window is closed.
  auto store = [](std::int64_t& cell) {
    return [&cell](const std::string& text) { cell = integer_of_text(text).value_or(60); };
  };
  options_box(parent, I18n::transl("Space between vertices"), I18n::transl("Enter the space size between vertices"),
              {{Field{true}, {"x"}, "60", store(x)}, {Field{false}, {"y"}, "60", store(y)}}, {}, {});
  return {x, y};
}

// Returns a new list and leaves current as it is. With phases p and q, "false" for p gives just q,
// and "false" for a phase that is not in the list changes nothing. A value other than "true" or
// "false" throws Failure; the check rows of options_box produce only these two.
std::vector<Types::code_generation_phase> update_code_phases(const std::vector<Types::code_generation_phase>& current,
                                                             Types::code_generation_phase phase,
                                                             std::string_view value) {
  if (value == "false") {
    std::vector<Types::code_generation_phase> kept;
    for (auto p : current)
      if (p != phase) kept.push_back(p);
    return kept;
  }
  if (value == "true") return Utils::union_<Types::code_generation_phase>({current, {phase}});
  throw Failure("Ihmcommon_ctk.algocode_phases_edit: Code phases error");
}

// Offers one check row per entry of phases, ticked if read() currently contains it. Each row
// changes only its own phase, so a phase that is set but not offered here is kept.
void code_phases_edit(std::string_view parent, main_window_core& main,
                      const std::vector<Types::code_generation_phase>& phases,
                      const std::function<std::vector<Types::code_generation_phase>()>& read,
                      const std::function<void(const std::vector<Types::code_generation_phase>&)>& write) {
  const std::string message = I18n::transl(
                                  "Choose code generation phases\nin which to generate code\n(in addition to the "
                                  "loop sequence)") +
                              I18n::transl(":") + "\n";
  const auto current = read();
  std::vector<option> options;
  for (auto p : phases) {
    const bool on = std::find(current.begin(), current.end(), p) != current.end();
    // On OK this runs for every row, toggled or not, and reads the list again each time, so read()
    // has to reflect the write() before it. Starting from an empty list with p and q ticked, the
    // first row writes p, and the second must read p back to write both. The captured references
    // last because options_box blocks; p is copied, as it changes with the loop.
    options.push_back({Check{},
                       {Basic::string_of_code_phase(p)},
                       on ? "true" : "false",
                       [&main, &read, &write, p](const std::string& value) {
                         main.changed();
                         write(update_code_phases(read(), p, value));
                       }});
  }
  options_box(parent, I18n::transl("Code Generation phases"), message, options, {}, {});
}

}  // namespace Ihmcommon_ctk
