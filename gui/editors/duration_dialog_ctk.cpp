/*
 * Builds and runs a modal Tk form that collects durations for a list of definitions, and hands the
 * accepted ones to a setter. The entry point looks at the type of a failure, gathers the operator
 * or medium definitions of the main architecture, and picks the texts and the setter that writes
 * to the matching duration table. The form keeps its rows, Tcl variables and outcome in one shared
 * object, which the button callbacks capture. OK parses the rows first and stores only afterwards,
 * so a bad entry leaves the tables untouched. The outcome is read once the modal wait has ended.
 */
#include "gui/editors/duration_dialog_ctk.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "adequations/adequation_core.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/printf.hpp"
#include "files/parsing.hpp"
#include "gui/common/ctkutils.hpp"
#include "gui/common/modalbehaviour.hpp"
#include "gui/common/tcltk.hpp"

namespace Duration_dialog_ctk {

namespace {

using Types::name_pair;

// The definitions the main architecture uses for its operators (or its
// media), each once, by (library, name); none without a main architecture.
std::vector<name_pair> main_architecture_definitions(bool media) {
  // Two empty strings stand for "no main architecture"; the test must come before the lookup,
  // which needs a real name.
  const auto [library, name] = Application::get_main_archi();
  if (library.empty() && name.empty()) return {};
  const Types::architecture_ptr a = Application::get_architecture(library, name);
  std::vector<name_pair> out;
  if (media) {
    for (const auto& m : a->media) out.emplace_back(m->definition->library, m->definition->name);
  } else {
    for (const auto& o : a->operators) out.emplace_back(o->definition->library, o->definition->name);
  }
  // std::unique drops only neighbouring duplicates, so the sort has to come first. It also fixes
  // the row order: by library, then name, which puts local definitions (empty library) on top.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A definition as a row shows it: its name alone when it is local.
std::string row_label(const name_pair& d) { return d.first.empty() ? d.second : d.first + "/" + d.second; }

std::string trimmed(std::string_view text) {
  // Only these four characters count as blanks. The view is narrowed from both ends and copied
  // once at the end, so a text of blanks alone gives "".
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string plain_frame(const std::string& path) {
  Tcltk::call("frame", path);
  return path;
}
std::string groove_frame(const std::string& path) {
  Tcltk::call("frame", path, "-relief", "groove", "-borderwidth", 2);
  return path;
}
// Fills both directions but never asks for -expand; a widget that needs other options calls Tk's
// pack directly.
void pack(const std::string& w, const char* side, int padx = 0, int pady = 0) {
  Tcltk::call("pack", w, "-side", side, "-fill", "both", "-padx", padx, "-pady", pady);
}
// A left-justified label without border, packed on the left of its frame.
void caption(const std::string& path, const std::string& text, int pad) {
  Tcltk::call("label", path, "-text", text, "-borderwidth", 0, "-justify", "left");
  pack(path, "left", pad, pad);
}

// One row: the definition, its check button and entry and their variables.
struct row {
  name_pair definition;
  std::string label;
  std::string check, entry;
  std::string checked_var, text_var;

  // A variable that cannot be read counts as unchecked, so its row stores nothing.
  bool checked() const { return Tcltk::get_var(checked_var).value_or("0") == "1"; }
  std::string text() const { return Tcltk::get_var(text_var).value_or(""); }
  // The entry editable on white when the row is checked, else disabled on
  // the dialog's background.
  void refresh(const std::string& background) const {
    // The entry's state is derived from the check variable alone, so this must run after each
    // change of that variable.
    if (checked())
      Tcltk::call(entry, "configure", "-state", "normal", "-background", "white");
    else
      Tcltk::call(entry, "configure", "-state", "disabled", "-disabledbackground", background);
  }
};

// What the dialog shares with its buttons.
struct dialog {
  std::string top;
  std::string background;  // of the outer frame
  std::vector<row> rows;
  Ihmcommon_ctk::main_window_core* main = nullptr;
  // Called from ok() only, once per checked row, after the whole form has been accepted.
  setter set;
  ModalBehaviour::modal_behaviour modal;
  // Starts false and turns true only in ok(), so a window closed without either button answers
  // like Cancel.
  bool result = false;

  void refresh_all() const {
    for (const row& r : rows) r.refresh(background);
  }

  // "OK": every row checked in order; at the first bad one, the message and
  // the focus back into its entry, the dialog staying open.
  void ok() {
    // Holds one value per row, unchecked rows included, so that durations[i] belongs to rows[i].
    // An unchecked row with a bad text therefore blocks OK too.
    std::vector<double> durations;
    for (const row& r : rows) {
      try {
        durations.push_back(row_duration(r.check, r.entry, r.text()));
      } catch (const Field_Not_Float&) {
        refuse(r, Printf::sprintf("The \"%s\" field MUST be a float.", r.label));
        // Returns without ending the modal wait: the user corrects the entry and presses OK again.
        return;
      } catch (const Float_Not_Greater_Equal& e) {
        // %g prints the minimum without trailing zeros: 0.0 appears as "0".
        refuse(r, Printf::sprintf("The \"%s\" field MUST be greater than or equal to %g.", r.label, e.minimum));
        return;
      }
    }
    // Only a checked row stores its duration: with none, nothing changed.
    if (std::any_of(rows.begin(), rows.end(), [](const row& r) { return r.checked(); })) main->changed();
    // Storing is a second pass, reached only when no row was refused; with a single pass, the rows
    // before a bad one would already be written.
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].checked()) set(rows[i].definition, durations[i]);
    result = true;
    modal.end_wait();
  }

  void cancel() {
    result = false;
    modal.end_wait();
  }

  void refuse(const row& r, const std::string& message) const {
    // A disabled entry shows its disabled background: both turn yellow.
    const std::string normal = Tcltk::call(r.entry, "cget", "-background");
    const std::string disabled = Tcltk::call(r.entry, "cget", "-disabledbackground");
    Tcltk::call(r.entry, "configure", "-background", "yellow", "-disabledbackground", "yellow");
    Ihmcommon_ctk::ok_message_box(top, "Error: bad field value", message);
    // The message box processes events, so the dialog may be gone when it returns; configuring a
    // destroyed entry would then be a Tcl error.
    if (!Tcltk::exists(top)) return;
    Tcltk::call("raise", top);
    // The yellow lasts only as long as the message box. The saved colours are put back as they
    // were, which keeps the look of a checked or an unchecked row.
    Tcltk::call(r.entry, "configure", "-background", normal, "-disabledbackground", disabled);
    Tcltk::call("focus", "-force", r.entry);
  }
};

}  // namespace

// Checks in this order: empty, unparsable, not finite, negative. For example " 1000 " gives 1000,
// "" and "abc" give Field_Not_Float, and "-1" gives Float_Not_Greater_Equal with minimum 0. Zero
// itself is accepted.
double row_duration(const std::string& check_button, const std::string& entry, std::string_view text) {
  const std::string number = trimmed(text);
  double d = 0.0;
  try {
    if (number.empty()) throw Field_Not_Float(check_button, entry);
    d = Parsing::float_of_lexeme(number);
  } catch (const Invalid_argument&) {
    throw Field_Not_Float(check_button, entry);
  }
  // Infinities and NaN are no durations a schedule can use.
  if (!std::isfinite(d)) throw Field_Not_Float(check_button, entry);
  // Comes after the finiteness test: a NaN compares false here and would be returned as a
  // duration, and minus infinity would be reported as too small instead of as no number.
  if (d < 0.0) throw Float_Not_Greater_Equal(check_button, entry, 0.0);
  return d;
}

bool create_duration_dialog(std::string_view parent, Ihmcommon_ctk::main_window_core& main, const dialog_texts& texts,
                            const std::vector<name_pair>& rows, const setter& set) {
  // Shared ownership, because the Tcl callbacks below capture the pointer by value and the object
  // has to live as long as any of them.
  auto d = std::make_shared<dialog>();
  d->main = &main;
  d->set = set;
  d->top = Tcltk::new_child(parent, "duration");
  const std::string& top = d->top;
  Tcltk::call("toplevel", top);
  Tcltk::call("wm", "title", top, texts.title);
  d->modal = ModalBehaviour::create(top);

  const std::string f1 = groove_frame(Tcltk::child(top, "f1"));
  pack(f1, "top");
  // Read from a frame created without a colour option, so disabled entries blend with the theme's
  // own background.
  d->background = Tcltk::call(f1, "cget", "-background");

  const std::string f2 = plain_frame(Tcltk::child(f1, "f2"));
  pack(f2, "top");
  const std::string warning = Tcltk::child(f2, "warning");
  Tcltk::call("label", warning, "-text", "Warning! No duration for " + texts.warning_subject + "!", "-font",
              Ihmcommon_ctk::settings().bold_font, "-borderwidth", 0, "-justify", "left");
  pack(warning, "left", 5, 5);

  const std::string f3 = plain_frame(Tcltk::child(f1, "f3"));
  pack(f3, "bottom", 5, 5);

  // Left: the rows under their heading.
  const std::string f4 = groove_frame(Tcltk::child(f3, "f4"));
  pack(f4, "left", 5, 5);
  const std::string head = plain_frame(Tcltk::child(f4, "head"));
  pack(head, "top");
  caption(Tcltk::child(head, "label"), "Duration of " + texts.duration_subject + ":", 5);
  pack(plain_frame(Tcltk::child(f4, "space")), "bottom", 5, 5);
  const std::string area = plain_frame(Tcltk::child(f4, "rows"));
  pack(area, "top", 10, 5);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    row r;
    r.definition = rows[i];
    r.label = row_label(rows[i]);
    const std::string frame = plain_frame(Tcltk::child(area, "row" + std::to_string(i)));
    pack(frame, "top");
    r.check = Tcltk::child(frame, "check");
    r.entry = Tcltk::child(frame, "entry");
    r.checked_var = Tcltk::new_variable(top, "1");
    r.text_var = Tcltk::new_variable(top, texts.default_duration);
    // The callback captures the index, not a reference to the row: r is moved into the vector
    // below, and later insertions may reallocate it.
    Tcltk::call("checkbutton", r.check, "-text", r.label, "-variable", r.checked_var, "-onvalue", "1", "-offvalue",
                "0", "-anchor", "w", "-command",
                Tcltk::command(r.check, [d, i] { d->rows[i].refresh(d->background); }));
    pack(r.check, "left");
    Tcltk::call("entry", r.entry, "-justify", "right", "-textvariable", r.text_var);
    Tcltk::call("pack", r.entry, "-side", "right", "-fill", "x");
    d->rows.push_back(std::move(r));
  }
  // Needed once here because creating a check button does not run its command; the entries get
  // their first state and colours from this call.
  d->refresh_all();

  // Right: selection and the duration for every row, then OK and Cancel.
  const std::string f8 = plain_frame(Tcltk::child(f3, "f8"));
  pack(f8, "right");
  const std::string f9 = groove_frame(Tcltk::child(f8, "f9"));
  Tcltk::call("pack", f9, "-side", "top", "-fill", "both", "-expand", 1, "-padx", 5, "-pady", 5);

  const std::string selection = plain_frame(Tcltk::child(f9, "selection"));
  pack(selection, "top", 5, 5);
  caption(Tcltk::child(selection, "label"), texts.heading, 0);
  const std::string select_buttons = plain_frame(Tcltk::child(f9, "select"));
  pack(select_buttons, "top", 5, 5);
  // Setting a check button's variable from code does not run its -command, so the entries are
  // refreshed explicitly afterwards.
  const auto select = [d](const char* value) {
    for (const row& r : d->rows) Tcltk::set_var(r.checked_var, value);
    d->refresh_all();
  };
  const std::string select_all = Tcltk::child(select_buttons, "all");
  Tcltk::call("button", select_all, "-text", "Select all", "-command",
              Tcltk::command(select_all, [select] { select("1"); }));
  pack(select_all, "left", 5);
  const std::string unselect_all = Tcltk::child(select_buttons, "none");
  Tcltk::call("button", unselect_all, "-text", "Unselect all", "-command",
              Tcltk::command(unselect_all, [select] { select("0"); }));
  pack(unselect_all, "left", 5);
  pack(plain_frame(Tcltk::child(f9, "space1")), "top");

  const std::string apply_head = plain_frame(Tcltk::child(f9, "apply_head"));
  pack(apply_head, "top", 5, 5);
  caption(Tcltk::child(apply_head, "label"), "Apply the following duration " + texts.apply_phrase + ":", 0);
  const std::string apply_row = plain_frame(Tcltk::child(f9, "apply"));
  pack(apply_row, "top", 10, 5);
  const std::string apply_var = Tcltk::new_variable(top, texts.default_duration);
  const std::string apply_entry = Tcltk::child(apply_row, "entry");
  Tcltk::call("entry", apply_entry, "-justify", "right", "-textvariable", apply_var);
  Tcltk::call("pack", apply_entry, "-side", "left", "-fill", "x", "-padx", 5);
  const std::string apply = Tcltk::child(apply_row, "button");
  // Copies the text as typed into the rows, checked or not; it is validated only on OK. Going
  // through the variables also reaches disabled entries, which would ignore a direct insertion.
  Tcltk::call("button", apply, "-text", "Apply to all", "-command", Tcltk::command(apply, [d, apply_var] {
                const std::string text = Tcltk::get_var(apply_var).value_or("");
                for (const row& r : d->rows) Tcltk::set_var(r.text_var, text);
              }));
  pack(apply, "right", 5);
  pack(plain_frame(Tcltk::child(f9, "space2")), "bottom");

  const std::string f18 = groove_frame(Tcltk::child(f8, "f18"));
  pack(f18, "bottom", 5, 5);
  const std::string ok = Tcltk::child(f18, "ok");
  Tcltk::call("button", ok, "-text", "OK", "-underline", 0, "-default", "active", "-command",
              Tcltk::command(ok, [d] { d->ok(); }));
  pack(ok, "right", 5, 5);
  const std::string cancel = Tcltk::child(f18, "cancel");
  Tcltk::call("button", cancel, "-text", "Cancel", "-underline", 0, "-command",
              Tcltk::command(cancel, [d] { d->cancel(); }));
  pack(cancel, "right", 5, 5);

  // The keyboard shortcuts invoke the buttons rather than the handlers, so that a key press and a
  // click follow the same path.
  Ctkutils::bind_return_ok(top, [ok] { Tcltk::call(ok, "invoke"); });
  // Tk key names are case-sensitive, so both letters are bound for the shortcut to work with Shift
  // or Caps Lock as well.
  for (const char* key : {"<Alt-o>", "<Alt-O>"}) Tcltk::bind(top, key, [ok] { Tcltk::call(ok, "invoke"); });
  for (const char* key : {"<Alt-c>", "<Alt-C>"}) Tcltk::bind(top, key, [cancel] { Tcltk::call(cancel, "invoke"); });

  Tcltk::call("wm", "resizable", top, 0, 0);
  Ihmcommon_ctk::move_to_screen_center(top);
  // Blocks until ok(), cancel() or the closing of the window ends the wait, so the widgets and
  // bindings must be complete before this line, and the result is valid only after it.
  ModalBehaviour::add_to_win(top, top, d->modal);
  return d->result;
}

// Each branch returns false before opening a window when there is no definition to show. A caller
// that retries while the answer is true therefore stops instead of looping.
bool show(std::string_view parent, Ihmcommon_ctk::main_window_core& main, const std::exception& failure) {
  if (const auto* e = dynamic_cast<const Adequation_core::Unable_To_Execute*>(&failure)) {
    const std::string operation = e->library + "/" + e->definition;
    const std::vector<name_pair> rows = main_architecture_definitions(false);
    if (rows.empty()) return false;
    // The fields are filled by position. With library "lib" and definition "op", the title reads
    // "Unable to execute lib/op" and the warning "No duration for lib/op!".
    const dialog_texts texts{"Unable to execute " + operation, operation, operation + " operations", "Operators:",
                             "for every operator", "1000"};
    // The key is the operation, the same for each row; what varies is the operator definition
    // whose table receives it. The setter captures it by value.
    const name_pair key{e->library, e->definition};
    return create_duration_dialog(parent, main, texts, rows, [key](const name_pair& definition, double duration) {
      Architecture::operator_durations_add(definition, {{key, duration}});
    });
  }
  if (const auto* e = dynamic_cast<const Architecture::Unable_To_Transfer*>(&failure)) {
    const std::string& type = e->type_name();
    const std::vector<name_pair> rows = main_architecture_definitions(true);
    if (rows.empty()) return false;
    const dialog_texts texts{"Unable to transfer " + type + " data", type + " data transfers",
                             type + " data transfers", "Media:", "on every media", "1"};
    // Data types are keyed with an empty library, unlike operations, so only the type name tells
    // them apart in a medium's table.
    const name_pair key{"", type};
    return create_duration_dialog(parent, main, texts, rows, [key](const name_pair& definition, double duration) {
      Architecture::medium_durations_add(definition, {{key, duration}});
    });
  }
  return false;
}

}  // namespace Duration_dialog_ctk
