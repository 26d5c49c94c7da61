// The window shared by the two user-code editors: the user code of one
// definition, per processor type and per code-generation phase (init, loop,
// end), edited in a text area with completion and macro keys, kept in a
// buffer table while the user works and stored back as a whole when the
// user applies.
//
// The two editors differ only in where the code lives, what applying
// reports, which windows their "Window" menu closes and which definition
// gives the title, the background and the completion words: they describe
// that in a `backend` and open the window with `create`.
//
//     auto st = Code_editor::create(parent, backend);   // returns the state
//     ... st->toplevel ...
//
// Storing. The window stores its buffers with "OK", "Apply changes to all
// phases" and every way of closing it except "Cancel". Closing stores while
// nothing was applied yet, and also when the buffers changed since the last
// apply (so that text typed after an apply is not lost); "Cancel" never
// stores.
//
// The external editor runs from an argument vector (the editor name, the
// temporary file, the option words), never through a shell. A command read
// from a user-code file came with the application, perhaps from someone
// else: it runs only once the user has accepted it, shown in full, and the
// acceptance holds for that command until the program ends.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/types.hpp"

namespace Code_editor {

using phase = Types::code_generation_phase;
// (processor type name, (phase, text) pairs).
using processor_code = std::pair<std::string, std::vector<std::pair<phase, std::string>>>;
using user_code = std::vector<processor_code>;

// The three phases edited, in button order.
inline constexpr std::array<phase, 3> phases{phase::Init, phase::Loop, phase::End};

// What distinguishes one editor from the other.
struct backend {
  // The definition's name: title, temporary file name.
  std::function<std::string()> name;
  // The stored code, read afresh at each call.
  std::function<user_code()> read;
  // Stores the code (the empty list when no type has code).
  std::function<void(const user_code&)> write;
  // Called first when an apply stores, and last.
  std::function<void()> before_apply = [] {};
  std::function<void()> after_apply = [] {};
  // Whether the text area is white in the phase (else "grey").
  std::function<bool(phase)> white;
  // The completion words.
  std::function<std::vector<std::string>()> dictionary;
  // The "Window" menu: Close (also Control-w and the window's destruction,
  // after the apply), Close Others, Close All.
  std::function<void()> close;
  std::function<void()> close_others;
  std::function<void()> close_all;
  // Adds the editor's own entries at the end of the "Edit" menu (given the
  // menu); nothing by default.
  std::function<void(const std::string&)> extra_edit_entries;
};

// Buffer key: the type name immediately followed by the phase word.
std::string buffer_key(std::string_view type, phase p);

struct state {
  std::string type = "Default";
  phase current = phase::Init;
  int index = 0;  // of the raised phase button
  bool modified = false;
  bool apply_pending = true;
  bool cancelled = false;  // "Cancel" was pressed: nothing stores any more
  std::string text;        // the text widget
  // The text's content when the widget went away (the toplevel's
  // destruction handler runs after its children are gone).
  std::string last_text;
  bool text_gone = false;
  // key -> (text, changed)
  std::unordered_map<std::string, std::pair<std::string, bool>> buffers;
  std::string toplevel;
  std::array<std::string, 3> buttons;
  std::string type_menu;
  std::vector<std::string> type_vars;  // of the menu's check entries
  std::string edit_menu;
  backend be;
};
using state_ptr = std::shared_ptr<state>;

// Builds the window (a toplevel child of the parent) over the backend.
state_ptr create(std::string_view parent, backend be);

// Table access: ("", false) for a missing key.
std::pair<std::string, bool> hashfind(const state& st, std::string_view type, phase p);
void hashreplace(state& st, std::string_view type, phase p, std::string text, bool changed);

// The content of the text area (what it held when it went away).
std::string current_text(const state& st);
// Switches to the buffer (type, phase), the raised button being `index`.
void win_update(state& st, const std::string& type, phase p, int index);
// Rebuilds the "Type of Processor" menu.
void menu_update(const state_ptr& st);
// The un-included processor types: those of the stored code that are
// neither "Default" nor the application's, in reverse stored order.
std::vector<std::string> unused_processors_list(const state& st);
// Stores the buffers when apply is pending.
void apply_all(state& st);
// "OK" and every close but "Cancel": stores while nothing was applied, or
// when the buffers changed since the last apply.
void apply_on_close(state& st);
// Stores the buffers when they hold text not stored yet (typed, or read
// back from the external editor), and leaves the window open: what changes
// afterwards is stored again when it closes. Nothing after "Cancel".
void apply_changes(state& st);
// "Cancel": nothing stores any more; closes.
void cancel(state& st);

// The external editor on the current text; `parent` for the boxes.
void call_external_txteditor(state& st);
// The argument vector that runs the editor on the file, from the setting:
// the name, the file, then the option words.
std::vector<std::string> external_command(const std::string& file);
// The command line shown when the command fails: name, " ", file, " ",
// options.
std::string external_command_line(const std::string& file);
// The customising dialog of the external editor, child of the parent;
// returns its toplevel.
std::string win_customize_external_txt_editor(std::string_view parent);
// Reduces a file-name part to letters, digits, "_" and "-".
std::string file_name_part(std::string_view s);
// Forgets which file-read command the user accepted (for tests).
void forget_accepted_command();

}  // namespace Code_editor
