/*
 * Builds the editing window over a backend and moves text between its one text widget and the
 * table of buffers keyed by type and phase. `create` fills the table from the stored code; from
 * then on the widget holds the buffer named by `type` and `current`, and `modified` speaks for
 * that buffer while the table's flags speak for the others. `win_update` saves the shown text to
 * the table before it shows another buffer, and `apply_all` does the same before it rebuilds the
 * whole code and writes it. Destroying the toplevel also goes through the apply, so `cancel` must
 * raise its flag before it closes the window.
 */
#include "gui/editors/code_editor_engine.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "files/cvn_parser_data.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/modalbehaviour.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/common/text_editor_ctk.hpp"

namespace Code_editor {

namespace {

std::string word(phase p) { return Basic::string_of_code_phase(p); }

// The types of the application model's operator definitions, the group A
// of an apply and the "Included processors" of the menu.
std::vector<std::string> application_types() { return Application::get_processor_names(); }

// The colour is a hint and nothing more: the widget's state is left as it is, so a grey area can
// still be typed in.
void editor_update(state& st, phase p) {
  if (st.text_gone || !Tcltk::exists(st.text)) return;
  Tcltk::call(st.text, "configure", "-background", st.be.white(p) ? "white" : "grey");
}

// Draws all three buttons flat with the flags of the table, then draws button `index` again,
// raised, with the `modified` given. The second pass is needed because typing sets `st.modified`
// and leaves the table alone: the shown buffer's flag there may still be false.
void buttons_update(state& st, const std::string& type, phase p, int index, bool modified) {
  for (int i = 0; i < 3; ++i) {
    const std::string& b = st.buttons[static_cast<std::size_t>(i)];
    // An apply made from the toplevel's destruction gets here when the buttons are already gone;
    // there is then nothing to draw.
    if (!Tcltk::exists(b)) return;
    const phase q = phases[static_cast<std::size_t>(i)];
    Tcltk::call(b, "configure", "-relief", "flat", "-text",
                word(q) + (hashfind(st, type, q).second ? " phase **" : " phase"));
  }
  Tcltk::call(st.buttons[static_cast<std::size_t>(index)], "configure", "-relief", "raised", "-text",
              word(p) + (modified ? " phase **" : " phase"));
}

void update_wintitle(state& st) {
  if (!Tcltk::exists(st.toplevel)) return;
  const std::string what = st.be.name() + " / " + st.type + " / " + word(st.current);
  Tcltk::call("wm", "title", st.toplevel,
              Printf::sprintf(I18n::ftransl("Edition of the source code associated with: %s"), what));
}

// Runs at a change of the text. The typed text stays in the widget, and reaches the table at the
// next `win_update` or `apply_all`.
void on_modified(state& st) {
  st.modified = true;
  buttons_update(st, st.type, st.current, st.index, st.modified);
}

void on_bt_click(state& st, int i) {
  // `win_update` takes the index for drawing but does not keep it, so it is recorded here;
  // `on_modified` and the type menu use it later.
  st.index = i;
  const phase p = phases[static_cast<std::size_t>(i)];
  if (p != st.current) win_update(st, st.type, p, i);
  else buttons_update(st, st.type, st.current, st.index, st.modified);
}

// The three buffers of the type: any marked changed; any not empty.
bool type_changed(const state& st, const std::string& t) {
  // Looks at the table alone: typing in the shown buffer counts once it has been saved there.
  for (phase p : phases)
    if (hashfind(st, t, p).second) return true;
  return false;
}
bool type_has_code(const state& st, const std::string& t) {
  for (phase p : phases)
    if (!hashfind(st, t, p).first.empty()) return true;
  return false;
}

// Clears the changed flags of the group's types and puts each type with
// code in front of the result: the group comes out reversed.
user_code buildlist(state& st, const std::vector<std::string>& types) {
  // For the types A, B, C where B has no code, the result is C, A. A type with code in one phase
  // still gets an entry for each of the three, the others with empty text.
  user_code out;
  for (const std::string& t : types) {
    for (phase p : phases) {
      // `hashfind` returns a copy, so its text can be moved back into the table with the flag
      // lowered.
      auto v = hashfind(st, t, p);
      hashreplace(st, t, p, std::move(v.first), false);
    }
    // Tested after the flags are cleared, so that a type whose code was wholly erased loses its
    // marks too, although it leaves no entry in the result.
    if (!type_has_code(st, t)) continue;
    processor_code entry{t, {}};
    for (phase p : phases) entry.second.emplace_back(p, hashfind(st, t, p).first);
    out.insert(out.begin(), std::move(entry));
  }
  return out;
}

// The check entries' variables are Tcl globals, which do not go with the menu: they are unset
// before each rebuild and when the window is destroyed.
void release_type_vars(state& st) {
  for (const auto& v : st.type_vars) Tcltk::unset_var(v);
  st.type_vars.clear();
}

// Both places must be asked: `modified` for the shown buffer, whose table flag may be out of date,
// and the table for those edited earlier and left.
bool buffers_changed(const state& st) {
  if (st.modified) return true;
  for (const auto& [key, value] : st.buffers)
    if (value.second) return true;
  return false;
}

// The words of the options: split at blanks; no quoting is interpreted.
std::vector<std::string> option_words(const std::string& options) {
  // Quotes stay in the words: -t "a b" gives the three words -t, "a and b".
  std::vector<std::string> words;
  std::istringstream in(options);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The file-read command the user accepted in this run, if any.
std::optional<std::pair<std::string, std::string>>& accepted() {
  // One pair, shared by all the windows. Accepting a second command replaces the first, which
  // would then be asked about again.
  static std::optional<std::pair<std::string, std::string>> a;
  return a;
}

// The width, in characters, of the text that shows the command to confirm,
// and the most lines it shows at once.
constexpr std::size_t command_columns = 64;
constexpr std::size_t command_lines = 10;

// The lines the command takes in the text, wrapped at `command_columns`
// characters (the text's font is fixed-width), between 1 and `command_lines`.
std::size_t wrapped_lines(const std::string& command) {
  std::size_t lines = 0, column = 0;
  // The index goes one past the last character so that the end of the command closes its last line
  // as a newline does. An empty command therefore counts one line.
  for (std::size_t i = 0; i <= command.size() && lines < command_lines; ++i) {
    if (i == command.size() || command[i] == '\n') {
      // Rounds up: 64 characters take one line, 65 take two, and 130 take (130 + 63) / 64 = 3. An
      // empty line still takes one.
      lines += column == 0 ? 1 : (column + command_columns - 1) / command_columns;
      column = 0;
    } else if ((static_cast<unsigned char>(command[i]) & 0xc0) != 0x80) {
      ++column;  // the first byte of a character
    }
  }
  // The loop stops once ten lines are reached, but one long line can overshoot in a single step,
  // hence the upper bound.
  return std::clamp<std::size_t>(lines, 1, command_lines);
}

// Asks whether to run the command read from the user-code file: true for
// "Run", false for "Cancel" (the default) or a close. The command is shown
// whole in a read-only text that wraps and scrolls, so that the dialog keeps
// a modest size however long the command is; the buttons are packed first,
// so that they stay in view.
bool confirm_command(const std::string& command) {
  const std::string top = Tcltk::new_child(".", "question");
  Tcltk::call("toplevel", top);
  const ModalBehaviour::modal_behaviour modal = ModalBehaviour::create(top);
  // Shared with the button callbacks, which set it before they destroy the window. It starts
  // false, so a window closed without a button counts as a refusal.
  auto run = std::make_shared<bool>(false);
  try {
    Tcltk::call("wm", "title", top, I18n::transl("External Text Editor"));
    const std::string buttons = Tcltk::child(top, "buttons");
    Tcltk::call("frame", buttons);
    Tcltk::call("pack", buttons, "-side", "bottom", "-fill", "x", "-padx", 4, "-pady", 4);
    const std::vector<std::pair<std::string, bool>> answers{{I18n::transl("Run"), true},
                                                            {I18n::transl("Cancel"), false}};
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const std::string b = Tcltk::child(buttons, "button" + std::to_string(i));
      auto press = [top, run, answer = answers[i].second] {
        *run = answer;
        Tcltk::destroy(top);
      };
      Tcltk::call("button", b, "-text", answers[i].first, "-command", Tcltk::command(b, press));
      Tcltk::bind(b, "<Return>", press);
      Tcltk::call("pack", b, "-side", "left", "-expand", 1);
      // The focus goes to "Cancel", so a Return pressed at once refuses the command.
      if (!answers[i].second) Tcltk::call("focus", b);
    }
    // A label's wrap length is in pixels when no unit is given: 64 * 8 = 512, allowing eight
    // pixels a character.
    const std::string wrap = std::to_string(command_columns * 8);
    const std::string above = Tcltk::child(top, "above"), below = Tcltk::child(top, "below");
    Tcltk::call("label", above, "-justify", "left", "-wraplength", wrap, "-text",
                I18n::transl("The external editor was set by the user-code file of the application:"));
    Tcltk::call("label", below, "-justify", "left", "-wraplength", wrap, "-text", I18n::transl("Run this command?"));
    const std::string body = Tcltk::child(top, "body");
    Tcltk::call("frame", body);
    const std::string text = Tcltk::child(body, "command"), scroll = Tcltk::child(body, "scroll");
    Tcltk::call("text", text, "-width", command_columns, "-height", wrapped_lines(command), "-wrap", "char",
                "-yscrollcommand", Tcltk::merge({scroll, "set"}));
    Tcltk::call("scrollbar", scroll, "-command", Tcltk::merge({text, "yview"}));
    Tcltk::call(text, "insert", "end", command);
    // Disabled after the insertion, since a disabled Tk text ignores inserts from the program as
    // well as from the user.
    Tcltk::call(text, "configure", "-state", "disabled");
    // Packed before the text, so that the scrollbar keeps its room when the window is made
    // narrower.
    Tcltk::call("pack", scroll, "-side", "right", "-fill", "y");
    Tcltk::call("pack", text, "-side", "left", "-expand", 1, "-fill", "both");
    Tcltk::call("pack", above, "-side", "top", "-anchor", "w", "-padx", 8, "-pady", 4);
    Tcltk::call("pack", below, "-side", "bottom", "-anchor", "w", "-padx", 8, "-pady", 4);
    Tcltk::call("pack", body, "-side", "top", "-expand", 1, "-fill", "both", "-padx", 8);
  } catch (...) {
    // A dialog that failed halfway is removed before the error goes on, so that no unfinished
    // toplevel stays on the screen.
    Tcltk::destroy(top);
    throw;
  }
  modal.wait();
  return *run;
}

// A command typed in this run runs as it is; one read from a user-code file
// runs once the user has accepted it, shown in full.
bool may_run(const std::vector<std::string>& argv) {
  const auto& setting = Cvn_parser_data::editor();
  if (!setting.from_file) return true;
  // The key leaves out the temporary file, whose name differs at each call; otherwise the user
  // would be asked every time. A change of the editor's name or options makes a new key and asks
  // again.
  const std::pair<std::string, std::string> key{setting.name, setting.command};
  if (accepted() == key) return true;
  if (!confirm_command(Basic::string_of_command(argv))) return false;
  accepted() = key;
  return true;
}

// A new file of the temporary directory, created exclusively with mode
// 0600, its name made of the parts and a unique middle; its path.
std::string make_temporary(const state& st) {
  const std::string prefix = file_name_part(st.be.name()) + "_" + file_name_part(st.type) + "_" +
                             word(st.current) + "_";
  std::string path = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX.tmp")).string();
  // `mkstemps` writes the unique letters over the XXXXXX in `path` itself; the 4 is the length of
  // the ".tmp" that must stay after them. The descriptor is closed at once because the file is
  // later written and read by name.
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) throw Failure("Cannot create a temporary file " + path);
  ::close(fd);
  return path;
}

// The file is ours, made in the temporary directory: a link found at its
// name is replaced, never written through.
void export_text(const std::string& file, const std::string& text) {
  Basic::file_write(file, text, Basic::link_policy::replace);
}

// The text of the file, each line followed by "\n". The file is read before
// the text is emptied: one that cannot be read, or that the editor left as
// something else than a regular file, raises Sys_error and changes nothing.
void import_text(state& st, const std::string& file) {
  const std::string content = Ihmcommon_ctk::file_text(file);
  Text_editor_ctk::txt_clean(st.text);
  Text_editor_ctk::txt_insert(st.text, content);
}

}  // namespace

std::string buffer_key(std::string_view type, phase p) { return std::string(type) + word(p); }

// Looks up with `find`, so that asking for a missing buffer does not add one to the table. The
// pair is a copy, which callers may change or move from.
std::pair<std::string, bool> hashfind(const state& st, std::string_view type, phase p) {
  const auto it = st.buffers.find(buffer_key(type, p));
  if (it == st.buffers.end()) return {"", false};
  return it->second;
}

// Replaces the text and the flag together, adding the entry if there is none. The text widget is
// not touched, even when this is the buffer it shows.
void hashreplace(state& st, std::string_view type, phase p, std::string text, bool changed) {
  st.buffers[buffer_key(type, p)] = {std::move(text), changed};
}

// While the widget exists it is the truth for the shown buffer; the table may hold an older text.
// Afterwards `last_text` stands in, which lets the apply made at the toplevel's destruction store
// what was typed last.
std::string current_text(const state& st) {
  if (st.text_gone || !Tcltk::exists(st.text)) return st.last_text;
  return Text_editor_ctk::txt_get(st.text);
}

// Suppose Default in the init phase is shown with new text "x" and the user presses the loop
// button: the table gets ("x", true) for init, the widget is filled from the loop buffer, and
// `modified` takes the loop buffer's flag. The save must come before `type` and `current` change,
// as they name the buffer being left.
void win_update(state& st, const std::string& type, phase p, int index) {
  auto target = hashfind(st, type, p);
  hashreplace(st, st.type, st.current, current_text(st), st.modified);
  // When the target is the shown buffer itself, the copy taken above predates the save; without
  // this second lookup the old text would replace what was typed.
  if (type == st.type && p == st.current) target = hashfind(st, type, p);
  Text_editor_ctk::txt_clean(st.text);
  editor_update(st, p);
  Text_editor_ctk::txt_insert(st.text, target.first);
  buttons_update(st, type, p, index, target.second);
  // Set after the text was exchanged, so that the buffer's own flag prevails over a mark
  // `on_modified` may have left during the exchange.
  st.modified = target.second;
  st.type = type;
  st.current = p;
  update_wintitle(st);
}

// Works on the stored code, not on the buffers. With A, Default, B, C stored and B known to the
// application, the result is C, A; `buildlist` reverses it once more, so an apply writes these
// types in their stored order.
std::vector<std::string> unused_processors_list(const state& st) {
  const std::vector<std::string> app = application_types();
  std::vector<std::string> out;
  for (const auto& [t, code] : st.be.read()) {
    if (t == "Default" || std::find(app.begin(), app.end(), t) != app.end()) continue;
    out.insert(out.begin(), t);
  }
  return out;
}

void menu_update(const state_ptr& st) {
  const std::string& menu = st->type_menu;
  Ihmcommon_ctk::clear_menu(menu);
  // The old entries are removed first, so that none still refers to a variable being unset.
  release_type_vars(*st);
  auto check = [&](const std::string& t) {
    // One counter for all the windows: two open editors can't get the same global variable name.
    static std::uint64_t serial = 0;
    const std::string var = "::code_editor_type_" + std::to_string(++serial);
    st->type_vars.push_back(var);
    // The tick tells whether the type has code. Choosing an entry makes Tk flip the variable, but
    // nothing here reads it back; the next rebuild sets it anew from the table.
    Tcltk::set_var(var, type_has_code(*st, t) ? "1" : "0");
    std::weak_ptr<state> w = st;
    Tcltk::call(menu, "add", "checkbutton", "-label", t + (type_changed(*st, t) ? " **" : ""), "-variable", var,
                "-onvalue", "1", "-offvalue", "0", "-command", Tcltk::command(menu, [w, t] {
                  // Choosing another type keeps the current phase and its raised button. Choosing
                  // the type already shown does nothing.
                  auto s = w.lock();
                  if (s && t != s->type) win_update(*s, t, s->current, s->index);
                }));
  };
  auto heading = [&](const char* text) { Tcltk::call(menu, "add", "command", "-label", I18n::transl(text), "-state", "disabled"); };
  heading("Default processor");
  check("Default");
  Tcltk::call(menu, "add", "separator");
  heading("Included processors");
  for (const auto& t : application_types()) check(t);
  Tcltk::call(menu, "add", "separator");
  heading("Un-included processors");
  for (const auto& t : unused_processors_list(*st)) check(t);
  Tcltk::call(menu, "add", "separator");
}

// The code is written in the order application types, un-included types, "Default". With P and Q
// known to the application, U un-included, and code in all of them, the list is Q, P, U, Default:
// `buildlist` reverses the application's order.
void apply_all(state& st) {
  if (!st.apply_pending) return;
  st.be.before_apply();
  st.apply_pending = false;
  // The shown text has to be in the table before `buildlist` runs, since that reads nothing else.
  hashreplace(st, st.type, st.current, current_text(st), false);
  user_code code = buildlist(st, application_types());
  // The un-included types are found by reading the stored code again, so this must precede the
  // write that replaces it.
  const user_code b = buildlist(st, unused_processors_list(st));
  code.insert(code.end(), b.begin(), b.end());
  const user_code c = buildlist(st, {"Default"});
  code.insert(code.end(), c.begin(), c.end());
  st.be.write(code);
  // `buildlist` lowered the flags in the table; this lowers the one kept outside it, so that a
  // later close does not take the shown buffer for a changed one.
  st.modified = false;
  buttons_update(st, st.type, st.current, st.index, false);
  st.be.after_apply();
}

// `apply_pending` starts true, so closing an untouched window stores once. After an apply it is
// false, and a changed buffer raises it again. "OK" calls this before closing and the toplevel's
// destruction calls it once more; the second call finds nothing pending and nothing changed.
void apply_on_close(state& st) {
  if (st.cancelled) return;
  if (buffers_changed(st)) st.apply_pending = true;
  apply_all(st);
}

// Unlike a close, this stores nothing for an untouched window, even though `apply_pending` is
// still true there.
void apply_changes(state& st) {
  if (st.cancelled || !buffers_changed(st)) return;
  st.apply_pending = true;
  apply_all(st);
}

void cancel(state& st) {
  // Set before the close: destroying the window runs `apply_on_close`, which would otherwise store
  // the very changes being dropped.
  st.cancelled = true;
  st.apply_pending = false;
  st.be.close();
}

// With the name vi and the options "-R +5" the vector is vi, the file, -R, +5. The name is never
// split, so a blank in it belongs to the program's name; options have to go in the other field.
std::vector<std::string> external_command(const std::string& file) {
  const auto& setting = Cvn_parser_data::editor();
  std::vector<std::string> argv{setting.name.empty() ? "emacs" : setting.name, file};
  for (auto& w : option_words(setting.command)) argv.push_back(std::move(w));
  return argv;
}

// Meant for display: the options appear as they were typed, not split into words.
std::string external_command_line(const std::string& file) {
  const auto& setting = Cvn_parser_data::editor();
  return (setting.name.empty() ? "emacs" : setting.name) + " " + file + " " + setting.command;
}

void forget_accepted_command() { accepted().reset(); }

// Characters are dropped, not replaced: "a/b c.d" becomes "abcd". With slashes gone, a definition
// or type name cannot lead to another directory. The result may be empty.
std::string file_name_part(std::string_view s) {
  std::string out;
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') out += c;
  return out;
}

// The file is created before the user is asked, because the command shown contains its path; the
// text is written to it only after the answer. A refusal leaves the window as it was.
void call_external_txteditor(state& st) {
  const std::string file = make_temporary(st);
  const std::vector<std::string> argv = external_command(file);
  if (!may_run(argv)) return;
  export_text(file, current_text(st));
  try {
    Basic::exec(argv);
  } catch (const Failure&) {
    Ihmcommon_ctk::ok_message_box(st.toplevel, std::nullopt,
                                  "Can not execute the command:\n\"" + external_command_line(file) + "\"");
    return;
  }
  // Switches the buffer to itself, which saves the shown text to the table before the file's
  // content takes its place in the widget.
  win_update(st, st.type, st.current, st.index);
  try {
    import_text(st, file);
  } catch (const Sys_error& e) {
    Ihmcommon_ctk::ok_message_box(st.toplevel, std::nullopt, e.msg());
    return;
  }
  // The imported text counts as changed even if the editor left the file as it was. A failed
  // import returns earlier and leaves the mark alone.
  st.modified = true;
}

// The new setting is taken by the "Quit" button; closing the window in another way leaves the
// setting as it was.
std::string win_customize_external_txt_editor(std::string_view parent) {
  const std::string top = Tcltk::new_child(parent, "customize");
  Tcltk::call("toplevel", top);
  Tcltk::call("wm", "title", top, I18n::n8transl("Customize External Text Editor"));
  Tcltk::call("wm", "resizable", top, 0, 0);
  const auto& setting = Cvn_parser_data::editor();
  auto row = [&](const char* label, const std::string& value) {
    const std::string f = Tcltk::new_child(top, "row");
    Tcltk::call("frame", f);
    const std::string l = Tcltk::child(f, "label"), e = Tcltk::child(f, "entry");
    Tcltk::call("label", l, "-text", I18n::transl(label) + I18n::transl(":"));
    Tcltk::call("entry", e, "-width", 100, "-relief", "sunken");
    Tcltk::call(e, "insert", 0, value);
    Tcltk::call("pack", l, "-side", "left");
    Tcltk::call("pack", e, "-side", "right");
    Tcltk::call("pack", f, "-side", "top", "-fill", "x");
    return e;
  };
  const std::string name = row("Name", setting.name);
  const std::string options = row("Options", setting.command);
  const std::string quit = Tcltk::child(top, "quit");
  Tcltk::call("button", quit, "-text", I18n::transl("Quit"), "-command", Tcltk::command(quit, [top, name, options] {
                std::string n = Tcltk::call(name, "get");
                // The entries are read before the window that holds them is destroyed. The final
                // false marks the setting as typed in this run, so `may_run` does not ask about
                // it.
                Cvn_parser_data::editor() = {n.empty() ? "emacs" : n, Tcltk::call(options, "get"), false};
                Tcltk::destroy(top);
              }));
  Tcltk::call("pack", quit, "-side", "bottom", "-fill", "x");
  return top;
}

state_ptr create(std::string_view parent, backend be) {
  auto st = std::make_shared<state>();
  st->be = std::move(be);
  state& s = *st;
  // Widget callbacks go through this weak pointer and do nothing once the state is gone. The
  // window itself keeps the state alive through the destruction handler set near the end, even if
  // the caller drops the returned pointer.
  std::weak_ptr<state> weak = st;
  // Callbacks hold the state; the widgets that own them go with the window.
  auto with = [weak](auto fn) {
    return [weak, fn] {
      if (auto p = weak.lock()) fn(*p);
    };
  };

  // 1. The toplevel, natural size.
  s.toplevel = Tcltk::new_child(parent, "code");
  Tcltk::call("toplevel", s.toplevel);
  // 2. The menu bar.
  const std::string bar = Ihmcommon_ctk::frame_create(s.toplevel);
  const std::string window_mb = Ihmcommon_ctk::menubutton_create(bar, I18n::transl("Window"));
  const std::string window_menu = Ihmcommon_ctk::menu_create(window_mb, false);
  const std::string type_mb = Ihmcommon_ctk::menubutton_create(bar, I18n::transl("Type of Processor"));
  s.type_menu = Ihmcommon_ctk::menu_create(type_mb, false);
  const std::string edit_mb = Ihmcommon_ctk::menubutton_create(bar, I18n::transl("Edit"));
  s.edit_menu = Ihmcommon_ctk::menu_create(edit_mb, false);
  // 3. The buffers from the stored code.
  const user_code stored = s.be.read();
  s.buffers.reserve(6 * stored.size() + 1);
  // Stored code enters the table unmarked, so opening a window shows no type or phase as changed.
  for (const auto& [t, texts] : stored)
    for (const auto& [p, text] : texts) hashreplace(s, t, p, text, false);
  // 4. The other frames.
  const std::string phase_frame = Ihmcommon_ctk::frame_create(s.toplevel);
  const std::string bottom = Ihmcommon_ctk::frame_create(s.toplevel);
  // 5. The text area: the text editor with completion and the macro keys.
  auto changed = with([](state& x) { on_modified(x); });
  const Text_editor_ctk::editor ed =
      Text_editor_ctk::generic_txt_editor(s.toplevel, hashfind(s, "Default", phase::Init).first, changed);
  Text_editor_ctk::txt_editor_with_completion(ed.text, changed, [weak] {
    auto p = weak.lock();
    return p ? p->be.dictionary() : std::vector<std::string>{};
  });
  s.text = ed.text;
  for (const auto& [key, macro] : std::vector<std::pair<const char*, const char*>>{{"<Control-i>", "@IN()"},
                                                                                {"<Control-o>", "@OUT()"},
                                                                                {"<Control-n>", "@INOUT()"},
                                                                                {"<Control-p>", "@PARAM()"},
                                                                                {"<Control-t>", "@TEXT()"},
                                                                                {"<Control-q>", "@QUOTE()"},
                                                                                {"<Control-m>", "@M4()"}}) {
    Tcltk::bind(ed.text, key, [text = ed.text, m = std::string(macro)] {
      // Inserts at the cursor, which Tk names with the mark "insert".
      Tcltk::call(text, "insert", "insert", m);
      // Stops the event here; Tk's own bindings for these keys would otherwise act as well,
      // Control-t swapping two characters and Control-n moving the cursor down.
      throw Tcltk::Break_event{};
    });
  }
  // The text is fetched while the widget can still answer, and only then is it declared gone; from
  // there on `current_text` returns the copy.
  Tcltk::on_destroy(ed.text, with([](state& x) {
                      x.last_text = Text_editor_ctk::txt_get(x.text);
                      x.text_gone = true;
                    }));
  editor_update(s, s.current);
  // 6. OK and Cancel.
  const std::string ok = Tcltk::child(bottom, "ok"), cancel_b = Tcltk::child(bottom, "cancel");
  Tcltk::call("button", ok, "-text", I18n::transl("OK"), "-command", Tcltk::command(ok, with([](state& x) {
                apply_on_close(x);
                x.be.close();
              })));
  Tcltk::call("button", cancel_b, "-text", I18n::transl("Cancel"), "-command",
              Tcltk::command(cancel_b, with([](state& x) { cancel(x); })));
  // 7. The phase buttons.
  for (int i = 0; i < 3; ++i) {
    const std::string b = Tcltk::child(phase_frame, "phase" + std::to_string(i));
    Tcltk::call("button", b, "-text", word(phases[static_cast<std::size_t>(i)]) + " phase", "-relief",
                i == 0 ? "raised" : "flat", "-command", Tcltk::command(b, with([i](state& x) { on_bt_click(x, i); })));
    s.buttons[static_cast<std::size_t>(i)] = b;
  }
  // 8. The "Window" and "Edit" menus.
  auto entry = [](const std::string& menu, const std::string& owner_menu, const std::string& label,
                  const char* accel, std::function<void()> fn) {
    // The command is built as a vector because the accelerator is optional. Tk merely displays an
    // accelerator: the key needs a binding of its own, as Control-w gets below.
    std::vector<Tcltk::arg> cmd{menu, "add", "command", "-label", label, "-command", Tcltk::command(owner_menu, std::move(fn))};
    if (*accel) {
      cmd.emplace_back("-accelerator");
      cmd.emplace_back(accel);
    }
    Tcltk::callv(cmd);
  };
  entry(window_menu, window_menu, I18n::transl("Close"), "Ctrl-W", with([](state& x) { x.be.close(); }));
  entry(window_menu, window_menu, I18n::transl("Close Others"), "", with([](state& x) { x.be.close_others(); }));
  entry(window_menu, window_menu, I18n::transl("Close All"), "", with([](state& x) { x.be.close_all(); }));
  Tcltk::bind(s.toplevel, "<Control-w>", with([](state& x) { x.be.close(); }));
  // Raises `apply_pending` itself, so the command stores even when no buffer has changed.
  entry(s.edit_menu, s.edit_menu, I18n::transl("Apply changes to all phases"), "Ctrl-Alt-S", with([](state& x) {
          x.apply_pending = true;
          apply_all(x);
        }));
  Tcltk::call(s.edit_menu, "add", "separator");
  entry(s.edit_menu, s.edit_menu, I18n::transl("Customize External Text Editor"), "",
        with([](state& x) { win_customize_external_txt_editor(x.toplevel); }));
  entry(s.edit_menu, s.edit_menu, I18n::transl("Call External Text Editor"), "Ctrl-E",
        with([](state& x) { call_external_txteditor(x); }));
  // This member has no default and may be empty, and calling an empty `std::function` throws.
  if (s.be.extra_edit_entries) s.be.extra_edit_entries(s.edit_menu);
  // 9. The processor menu is rebuilt at each press.
  Tcltk::bind(type_mb, "<ButtonPress>", [weak] {
    if (auto p = weak.lock()) menu_update(p);
  });
  // 10. Packing.
  for (const auto& b : s.buttons) Tcltk::call("pack", b, "-side", "left", "-fill", "both", "-expand", 0);
  // Packed from the right, so "Cancel" takes the corner and "OK" stands to its left.
  Tcltk::call("pack", cancel_b, "-side", "right", "-fill", "both", "-expand", 0);
  Tcltk::call("pack", ok, "-side", "right", "-fill", "both", "-expand", 0);
  Tcltk::call("pack", bar, "-side", "top", "-fill", "x");
  Tcltk::call("pack", phase_frame, "-side", "top", "-fill", "both", "-expand", 0);
  // The one row that expands: extra height goes to the text area and the button rows keep their
  // size.
  Tcltk::call("pack", ed.frame, "-side", "top", "-fill", "both", "-expand", 1);
  Tcltk::call("pack", bottom, "-side", "top", "-fill", "both", "-expand", 0);
  // 11. However the window goes, it stores (while pending) and closes. The
  // state lives until then.
  Tcltk::on_destroy(s.toplevel, [st] {
    release_type_vars(*st);
    apply_on_close(*st);
    st->be.close();
  });
  // 12. The first buffer and the title.
  win_update(s, s.type, s.current, s.index);
  return st;
}

}  // namespace Code_editor
