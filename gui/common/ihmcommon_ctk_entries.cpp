// The entry dialogs of `Ihmcommon_ctk`: one line of text (and a period),
// with its syntax help, refused when it holds a reserved word.
#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "gui/common/ctkutils.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/common/xml_widget.hpp"

namespace Ihmcommon_ctk {

std::string xml_widget_create(std::string_view parent, std::string_view help) {
  return Xml_widget::as_container(Xml_widget::xml_widget_create(parent, help));
}

namespace {

// Runs `action` unless the text holds a reserved word, which is reported.
template <class F>
void unless_reserved(main_window_core& main, const std::string& text, F&& action) {
  try {
    check_identifier(text);
  } catch (const Invalid_identifier& e) {
    error_message(main, Printf::sprintf(I18n::ftransl("%s is a reserved word"), e.msg()));
    return;
  }
  action();
}

// The widgets of an entry dialog that its OK reads.
struct entry_dialog {
  std::string top;
  std::string entry;
  std::string period;  // the period entry, or none
};

// The dialog, in the parent: the title label, the entry holding `initial`,
// the help panel, the period rows when `initial_period` is given, the
// buttons; Return runs `ok`, Escape and Cancel close. Registered under the
// type while it exists.
entry_dialog build(std::string_view parent, const std::string& wm_title, const std::string& title,
                   const std::string& initial, const std::string& help,
                   const std::optional<std::string>& initial_period, main_window_core& main, const window_type& type,
                   const std::function<void(const entry_dialog&)>& ok) {
  entry_dialog d;
  d.top = Tcltk::new_child(parent, "ask");
  Tcltk::call("toplevel", d.top);
  try {
    Ctkutils::return_focus_on_close(d.top);
    close_on_destroy(main, type, d.top);
    Tcltk::call("wm", "title", d.top, wm_title);
    const std::string label = Tcltk::child(d.top, "title");
    Tcltk::call("label", label, "-text", title, "-background", background_color);
    const std::string help_panel = xml_widget_create(d.top, help);
    d.entry = Tcltk::child(d.top, "entry");
    Tcltk::call("entry", d.entry, "-background", "white");
    Tcltk::call(d.entry, "insert", "end", initial);
    std::vector<std::string> period_rows;
    if (initial_period) {
      period_rows.push_back(xml_widget_create(d.top, "Period:"));
      d.period = Tcltk::child(d.top, "period");
      Tcltk::call("entry", d.period, "-background", "white");
      Tcltk::call(d.period, "insert", "end", *initial_period);
      period_rows.push_back(d.period);
      period_rows.push_back(xml_widget_create(d.top,
                                              "'This field must be an integer and has to be filled only if you are \n"
                                              " dealing with a Multi-periodic application'"));
    }
    const std::string buttons = Tcltk::child(d.top, "buttons");
    Tcltk::call("frame", buttons, "-borderwidth", 5, "-background", background_color);
    const std::string ok_button = Tcltk::child(buttons, "ok"), cancel_button = Tcltk::child(buttons, "cancel");
    const std::string top = d.top;
    auto run_ok = [d, ok] { ok(d); };
    auto cancel = [top] { Tcltk::destroy(top); };
    Tcltk::call("button", ok_button, "-text", I18n::transl("OK"), "-background", background_color, "-command",
                Tcltk::command(ok_button, run_ok));
    Tcltk::call("button", cancel_button, "-text", I18n::transl("Cancel"), "-background", background_color, "-command",
                Tcltk::command(cancel_button, cancel));
    Tcltk::bind(d.top, "<Return>", run_ok);
    Tcltk::bind(d.top, "<Escape>", cancel);

    for (const std::string& w : {label, d.entry, help_panel}) Tcltk::call("pack", w, "-expand", 1, "-fill", "x");
    for (const std::string& w : period_rows) Tcltk::call("pack", w, "-expand", 1, "-fill", "x");
    Tcltk::call("pack", ok_button, "-side", "left", "-expand", 1);
    Tcltk::call("pack", cancel_button, "-side", "right", "-expand", 1);
    Tcltk::call("pack", buttons, "-side", "bottom", "-expand", 1, "-fill", "x");
    Tcltk::call("focus", d.entry);
  } catch (...) {
    Tcltk::destroy(d.top);
    throw;
  }
  return d;
}

// Opens the dialog that `create` builds, or raises the open one of the
// type; waits until the new dialog is closed, or returns at once when an
// open one was raised.
void open_and_wait(main_window_core& main, const window_type& type, const std::function<std::string()>& create) {
  std::string created;
  generic_window_open(main, type, [&] {
    created = create();
    return created;
  });
  if (!created.empty()) Tcltk::wait_window(created);
}

}  // namespace

void reserved_word_check(const std::function<void(const std::string&)>& action, main_window_core& main,
                         const std::string& text) {
  unless_reserved(main, text, [&] { action(text); });
}

void reserved_word_check(const std::function<void(const std::string&, std::int64_t)>& action, main_window_core& main,
                         const std::string& text, std::int64_t period) {
  unless_reserved(main, text, [&] { action(text, period); });
}

void ask_for(const std::string& initial, const std::string& help, const std::string& title,
             std::function<void(const std::string&)> action, std::string_view parent, main_window_core& main,
             const window_type& type) {
  auto ok = [&main, action = std::move(action)](const entry_dialog& d) {
    const std::string text = Tcltk::call(d.entry, "get");
    if (text.empty()) return;
    try {
      reserved_word_check(action, main, text);
    } catch (const Failure& f) {
      // The dialog stays, with its text, for the user to correct it.
      ok_message_box(d.top, I18n::transl("Error"), f.msg());
      return;
    }
    Tcltk::destroy(d.top);
  };
  open_and_wait(main, type,
                [&] { return build(parent, title, title, initial, help, std::nullopt, main, type, ok).top; });
}

void ask_for_ref_period(const std::string& initial, const std::string& initial_period, const std::string& help,
                        const std::string& title, std::function<void(const std::string&, std::int64_t)> action,
                        std::string_view parent, main_window_core& main, const window_type& type) {
  auto ok = [&main, action = std::move(action)](const entry_dialog& d) {
    const std::string text = Tcltk::call(d.entry, "get");
    const std::string period_text = Tcltk::call(d.period, "get");
    std::int64_t period = 0;
    if (!period_text.empty()) {
      const auto p = integer_of_text(period_text);
      if (!p) throw Failure("The period is not an integer: " + period_text);
      period = *p;
    }
    if (text.empty()) return;
    reserved_word_check(action, main, text, period);
    Tcltk::destroy(d.top);
  };
  open_and_wait(main, type, [&] {
    return build(parent, Basic::banner(), title, initial, help, initial_period, main, type, ok).top;
  });
}

}  // namespace Ihmcommon_ctk
