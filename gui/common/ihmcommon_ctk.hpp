// Services shared by the older windows of the interactive program: the GUI
// settings, the kinds of windows and the registry that keeps at most one
// open window per kind, small widget, menu, geometry and text helpers, the
// message boxes, busy cursor and viewers, the parsers of typed lists, the
// entry, question, text and option dialogs, and the library chooser.
//
// Windows are named by their Tk path ("." for the main window). Everything
// runs in the GUI thread, inside the Tk event loop, through `Tcltk`: texts
// given here (titles, labels, messages) are shown exactly as given and are
// never read as Tcl.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "common/symbolic.hpp"
#include "common/types.hpp"

namespace Ihmcommon_ctk {

// ---------------------------------------------------------------------------
// Settings

// The settings the main window overwrites from its command line and options
// menu.
struct gui_settings {
  // When true, `text_clean` empties the text before the messages of a new
  // operation ("Keep Information in the Principal Window" stores the
  // negation of its check box here).
  bool clear_info = true;
  // Tk font of the editors' canvas texts and of `get_text_width` (-font).
  std::string font = "Helvetica -12";
  // The initial `font` followed by " underline"; the main window's labels
  // (-ufont). A later change of `font` leaves it.
  std::string underline_font = "Helvetica -12 underline";
  // The missing-duration dialog's font (-bfont).
  std::string bold_font = "Courier 10 bold";
  // The HTML viewer's command, "%s" standing for the URL (-html).
  std::string browser_command = "mozilla-firefox -remote 'openURL(%s,new-window)'";
};

// The program's settings, with their defaults until changed.
gui_settings& settings();

// Fixed colours (Tk colour names).
inline constexpr const char* background_color = "gray86";      // entry dialogs, help panel, file viewer
inline constexpr const char* operator_color = "SkyBlue1";      // architecture editor: operators
inline constexpr const char* medium_color = "SkyBlue3";        // architecture editor: media
inline constexpr const char* constant_color = "AquaMarine2";   // algorithm editor: constants
inline constexpr const char* delay_color = "MediumSeaGreen";   // algorithm editor: delays
inline constexpr const char* operation_color = "SkyBlue1";     // algorithm editor: operations
inline constexpr const char* actuator_color = "IndianRed3";    // algorithm editor: actuators
inline constexpr const char* sensor_color = "IndianRed1";      // algorithm editor: sensors
inline constexpr const char* condition_port_color = "Khaki";   // conditioning port of a definition
inline constexpr const char* io_port_color = "LightPink";      // input/output ports of constants

// ---------------------------------------------------------------------------
// Kinds of windows

// The 26 kinds that carry an argument come first, then the 14 without.
enum class window_kind {
  WAlgorithm,
  WArchitecture,
  WOperator,
  WMedia,
  WAbsoluteConstraints,
  WAsk_edit_user_code,
  WAsk_definition_reference_add,
  WAsk_operator_reference_add,
  WAsk_media_reference_add,
  WAsk_port_add,
  WAsk_definition_modify,
  WAsk_definition_reference_name,
  WAsk_definition_reference_modify,
  WAsk_period,
  WAsk_definition_description_modify,
  WAsk_reference_description_modify,
  WAsk_port_modify,
  WAsk_condition_add,
  WAsk_operator_reference_name,
  WAsk_media_reference_name,
  WAsk_operator_reference_modify,
  WAsk_media_reference_modify,
  WSelect_reference,
  WSelect_port,
  WSelect_operator_reference,
  WSelect_medium_reference,
  WRelative,
  WAsk_edit_definition,
  WAsk_edit_operator,
  WAsk_edit_media,
  WAsk_edit_architecture,
  WAsk_rename_architecture,
  WAsk_constraints,
  WAsk_create_xsc,
  WAsk_create_definition,
  WAsk_create_operator,
  WAsk_create_media,
  WAsk_create_architecture,
  WSelect_sched_opn,
  WPort_types,
};

inline constexpr int window_kind_count = 40;

// True for the 26 kinds that carry an argument.
bool takes_argument(window_kind k);

// The kind of a window with the argument that tells which object it is
// about: the texts chosen by the window that uses the kind (a library and a
// name, an architecture name, the text of `WAsk_edit_user_code`). Two
// window types are equal when their kinds and their arguments are.
struct window_type {
  window_kind kind;
  std::vector<std::string> arg;

  // A kind without argument; Invalid_argument for one that takes one.
  window_type(window_kind k);
  // A kind with its argument (one text at least; exactly one for
  // `WAsk_edit_user_code`); Invalid_argument otherwise.
  window_type(window_kind k, std::vector<std::string> a);

  friend bool operator==(const window_type&, const window_type&) = default;
};

// The printable name: the kind's name; for `WAsk_edit_user_code` the name
// followed directly by its text.
std::string window_from_type(const window_type& t);

// ---------------------------------------------------------------------------
// The main window, as this toolkit sees it

// The open windows as (kind, toplevel) pairs, newest first.
using window_registry = std::vector<std::pair<window_type, std::string>>;

// The fields of the main window's record that the toolkit reads and writes;
// the main window's record holds them (it derives from this), and lives for
// the whole program.
struct main_window_core {
  // The frame that holds the whole main window: parent of the editors' and
  // error boxes' toplevels, root of the busy-cursor walk.
  std::string frame;
  // The text widget of the messages.
  std::string message_text;
  // The registry of open windows.
  window_registry windows;
  // Marks the application modified (and refreshes the main title).
  std::function<void()> changed = [] {};
};

// ---------------------------------------------------------------------------
// Registry

// Raises the newest registered window of an equal type and returns; else
// calls `creator`, which returns the new toplevel, and registers it first. A
// failure of the creator propagates and registers nothing.
void generic_window_open(main_window_core& main, const window_type& type, const std::function<std::string()>& creator);
// Removes every window of an equal type from the registry (the others keep
// their order) and destroys them, in registry order; nothing when none is
// registered. Safe from the destruction of the window itself.
void generic_window_close(main_window_core& main, const window_type& type);
// Makes the destruction of the toplevel, by any means, call
// `generic_window_close` for the type (what the windows of this toolkit do
// from their <Destroy> binding).
void close_on_destroy(main_window_core& main, const window_type& type, std::string_view toplevel);

// ---------------------------------------------------------------------------
// Widgets, menus, geometry and text

// True when the application's main Tk window exists; never fails.
bool is_initialised_tk();
// A new frame in the parent, relief groove, border width 2; not packed.
std::string frame_create(std::string_view parent);
// A new button with the text and relief, without command; not packed.
std::string button_create(std::string_view parent, std::string_view text, std::string_view relief);
// A new menubutton with the text; not packed.
std::string menubutton_create(std::string_view parent, std::string_view text);
// A new menu in the menubutton, with or without tear-off entry, attached to
// it; the menubutton is packed on the left of its parent.
std::string menu_create(std::string_view menubutton, bool tearoff);
// Deletes every entry of the menu (and the "more..." menus `rec_cascade`
// made in it), releasing their commands.
void clear_menu(std::string_view menu);

// A command entry of `rec_cascade`: its label, its command and any further
// options of a Tk menu entry, as option-value words ("-accelerator", "F3").
struct command_entry {
  std::string label;
  std::function<void()> command;
  std::vector<std::string> options;
};

// Adds the entries as command entries, at most 20 per menu: after 20, a
// separator and a cascade "more..." leading to a new menu that takes the
// next ones, and so on.
void rec_cascade(std::string_view menu, const std::vector<command_entry>& entries);

// The definition names grouped by library: each library once, libraries in
// ascending byte order (the empty library of local definitions first), the
// names of each sorted.
std::vector<std::pair<std::string, std::vector<std::string>>> get_algos_by_lib(
    const std::vector<std::pair<std::string, std::string>>& definitions);

// Raises the toplevel, sets a local grab on it and forces the keyboard focus
// to it.
void go_on_top(std::string_view toplevel);
// Waits until the toplevel is visible, then places it at the centre of its
// screen, keeping its size.
void move_to_screen_center(std::string_view toplevel);
// The width in pixels, in the current `font`, of the text's widest line.
std::int64_t get_text_width(std::string_view text);
// (number of lines, length of the longest line): a final "\n" counts one
// more (empty) line; the empty text gives (1, 0).
std::pair<std::int64_t, std::int64_t> text_size(std::string_view text);
// The name of a canvas tag; the empty text for a numeric item id.
std::string string_of_tag(std::string_view tag);
// Each name preceded by "/": a and b give /a/b; no name gives "".
std::string string_of_path(const std::vector<std::string>& names);

// ---------------------------------------------------------------------------
// Messages, busy cursor and viewers

// Appends the message and "\n" at the end of the text widget and scrolls
// to it.
void message_info(std::string_view text_widget, std::string_view message);
// Empties the text widget when the setting `clear_info` is on.
void text_clean(std::string_view text_widget);
// Under the busy cursor: appends the message to the main window's message
// text and shows it in a modal box titled "Error" over the main window.
void error_message(main_window_core& main, std::string_view message);
// A modal box showing the message (title: the banner when none); returns
// when it is closed by OK, <Return> or the window manager.
void ok_message_box(std::string_view parent, const std::optional<std::string>& title, std::string_view message);
// The same box without waiting, grab or focus change; returns its toplevel.
std::string ok_message_box_non_modal(std::string_view parent, const std::optional<std::string>& title,
                                     std::string_view message);

// The nesting depth of `call_with_watch_cursor`.
int busy_depth();
// Shows the busy cursor on all windows and counts one more level (the
// cursor is set first: a failure there counts nothing).
void busy_enter(main_window_core& main);
// Counts one level less, and shows the normal cursor when it was the last.
void busy_leave(main_window_core& main);

// Runs the action under the busy cursor, which only the outermost of nested
// calls takes away, also when the action fails (the failure goes on).
template <class F>
auto call_with_watch_cursor(main_window_core& main, F&& action) -> decltype(action()) {
  busy_enter(main);
  struct leave {
    main_window_core& m;
    ~leave() { busy_leave(m); }
  } on_exit{main};
  return action();
}

// The value of the expression in the parameters; when the evaluation fails
// with a message, appends label, " : " and the message to the text widget
// and gives the number 0.
Symbolic::result evaluation_expression(const Symbolic::environment& env, const Symbolic::expression& e,
                                       std::string_view text_widget, std::string_view label);

// The words of a command template: split at blanks, with '...' and "..."
// quoting and backslash escapes as in a shell line; nothing is expanded.
// Failure on an unterminated quote.
std::vector<std::string> command_words(std::string_view command);
// The browser's argument vector: every "%s" inside the words of the
// template replaced by the URL, or the URL added as a last word when no
// word holds "%s".
std::vector<std::string> browser_argv(std::string_view command, std::string_view url);
// Shows the URL or file in the browser of the setting `browser_command`,
// started in the background without a shell; when its program cannot be
// found, with xdg-open. Failure "No command provided to browse html." for
// an empty command, and the failure of a command that cannot be started.
void html_view(std::string_view url);
// A window showing the file's text, with an "OK" button; returns its
// toplevel. A file that cannot be read raises Sys_error, the window staying
// open without text.
std::string file_view(std::string_view parent, const std::string& path);
// The file's text as the viewers show it: each line followed by a line
// feed. Sys_error when the file cannot be read or is not a regular file (a
// FIFO, a device, a directory), which is refused without being read.
std::string file_text(const std::string& path);

// ---------------------------------------------------------------------------
// Parsers of typed lists
//
// The list parsers return, with their result, a warning: empty when the
// matches cover the text, otherwise "Syntax error; some elements may have
// been ignored: " naming what was left out (see `Utils::analyze`) or the
// parser's own text.

// The parameter expression of the text. Parsing::Parse_error (or the
// lexer's failure) when it is none.
Symbolic::expression parse_expression(std::string_view text);
// `parse_expression`, and the text after the expression, where its lexer
// stopped (a newline, ";", ">", "]", ":", a point, ...): left unread.
std::pair<Symbolic::expression, std::string> expression_of_text(std::string_view text);
// The names: the runs of characters other than ",", ";", blank and newline.
std::pair<std::vector<std::string>, std::string> args_names_of_string(std::string_view text);
// The values: the runs of characters other than ";", blank and newline,
// each a parameter expression (a brace list keeps its commas, a blank splits
// an expression); what a run holds after its expression is named in the
// warning. When one of them is no expression: ([], "Syntax error:
// ignoring modifications").
std::pair<std::vector<Symbolic::expression>, std::string> args_values_of_string(std::string_view text);
// The settings "name = value": the names and the values, read by the two
// parsers above from the matches in order. An empty value adds no value,
// so the two lists may differ in length; callers receive them as they are.
// The warning of the matches, else of the names, else of the values; the
// text a value leaves unread is named in it as well.
std::tuple<std::vector<std::string>, std::vector<Symbolic::expression>, std::string>
args_names_args_values_of_string(std::string_view text);
// The duration lines "[library/]name = digits[.digits][e[sign]digits]"
// (blanks, not newlines, around "="), in text order; a name given twice
// gives two entries. A number too large for a double leaves its entry out,
// named in the warning. What `string_of_durations` writes reads back.
std::pair<std::vector<Architecture::duration_entry>, std::string> durations_analyze(std::string_view text);
// One line "[library/]name = duration" per entry (the duration written
// with 12 significant digits), the lines sorted by bytes; "" for none.
std::string string_of_durations(const std::vector<Architecture::duration_entry>& entries);

// The integer the whole text writes: an optional sign, then decimal digits
// or digits after 0x, 0o or 0b; none for anything else (blanks included)
// and outside the 63-bit range.
std::optional<std::int64_t> integer_of_text(std::string_view text);

// ---------------------------------------------------------------------------
// Entry dialogs

// A reserved word of the application files typed where a name goes.
class Invalid_identifier : public Message_exception {
 public:
  using Message_exception::Message_exception;
  std::string name() const override { return "Ihmcommon_ctk.Invalid_identifier"; }
};

// Invalid_identifier with the first reserved word of the application files,
// in the lexer's order, that stands as a whole word in the text: on some
// line, with neither a letter, a digit nor "_" right before or after it.
// Case matters.
void check_identifier(std::string_view text);

// Calls the action with the text, unless the text holds a reserved word:
// then reports "<word> is a reserved word" (translated) by `error_message`
// and returns without calling it. The second form passes the period too;
// only the text is checked.
void reserved_word_check(const std::function<void(const std::string&)>& action, main_window_core& main,
                         const std::string& text);
void reserved_word_check(const std::function<void(const std::string&, std::int64_t)>& action, main_window_core& main,
                         const std::string& text, std::int64_t period);

// The help panel of `Xml_widget::xml_widget_create`, for packing only.
std::string xml_widget_create(std::string_view parent, std::string_view help);

// The dialog asking for one line of text: a title label, an entry holding
// `initial`, the syntax help of `help`, OK and Cancel. It is registered
// under the window type: while it is open, asking again for the same type
// raises it and returns at once. Otherwise the call waits, without grab,
// until the dialog is closed. OK (or Return) with an empty entry does
// nothing; a text holding a reserved word is reported and the dialog
// closes; any other text goes to the action and the dialog closes, unless
// the action fails with a Failure, whose message is shown in an "Error" box
// over the dialog, which stays open. Other failures are left to the event
// loop. Cancel and Escape close it.
void ask_for(const std::string& initial, const std::string& help, const std::string& title,
             std::function<void(const std::string&)> action, std::string_view parent, main_window_core& main,
             const window_type& type);
// The same with a second entry for the period of a reference of a
// multi-periodic application, under a fixed explanation; the window title
// is the program's banner. The action receives the text and the period, 0
// for an empty period entry. A period that is not an integer, and a failure
// of the action, are left to the event loop, the dialog staying open.
void ask_for_ref_period(const std::string& initial, const std::string& initial_period, const std::string& help,
                        const std::string& title, std::function<void(const std::string&, std::int64_t)> action,
                        std::string_view parent, main_window_core& main, const window_type& type);

// ---------------------------------------------------------------------------
// Question, text and option dialogs
//
// They wait until closed, in a nested event loop without grab: the other
// windows stay usable meanwhile. None is registered.

// A question with one button per label; the index of the button pressed
// (by a click, or Return on the button that has the focus), or the default
// index when the window is closed otherwise. The default button has the
// focus.
int dialog_create(const std::string& title, const std::string& message, int default_index,
                  const std::vector<std::string>& labels);

// A text to edit, between the top and the bottom labels, with OK, Apply and
// Cancel. Without an apply action (an empty function), Apply is hidden and
// the call waits: the text on OK (as Tk gives it, with its final newline),
// none on Cancel, Escape or a close. With one, the call returns none at
// once; Apply passes the text to the action, OK passes it and closes.
std::optional<std::string> edit(const std::function<void(const std::string&)>& apply, std::string_view parent,
                                const std::string& initial, const std::string& bottom_label,
                                const std::string& top_label);

// The kinds of rows of `options_box`.
struct Check {};       // a check button
struct Radio {};       // one radio button per label
struct Field {         // a labelled entry
  bool focus = false;  // the entry takes the keyboard focus
};
using option_kind = std::variant<Check, Radio, Field>;

// A row of `options_box`. A Check and a Field show their first label, a
// Radio one button per label. The initial value: "true" for a checked
// Check, the selected label of a Radio, the text of a Field. On OK the
// update receives the final value: "true" or "false", the radio group's
// value (the initial one while no button matching it was selected), the
// entry's text.
struct option {
  option_kind kind;
  std::vector<std::string> labels;
  std::string initial;
  std::function<void(const std::string&)> update;
};

// The options under the message, at +500+500, with OK and Cancel; waits
// until closed. OK (or Return) calls every update in order, closes, then
// calls on_ok; a failing update stops it there, the window staying open.
// Cancel, Escape and the window manager close it, then call on_cancel.
void options_box(std::string_view parent, const std::string& title, const std::string& message,
                 const std::vector<option>& options, const std::function<void()>& on_ok,
                 const std::function<void()>& on_cancel);

// The spacing of automatic placement, asked in the fields x and y (60 at
// first, 60 for a text that is no integer): (x, y) after OK, (0, 0) after
// Cancel or a close.
std::pair<std::int64_t, std::int64_t> autopos_step_box(std::string_view parent);

// The phases after setting one of them to the value of its check button:
// "false" removes every occurrence, "true" appends it when absent. Failure
// "Ihmcommon_ctk.algocode_phases_edit: Code phases error" for another value.
std::vector<Types::code_generation_phase> update_code_phases(const std::vector<Types::code_generation_phase>& current,
                                                             Types::code_generation_phase phase,
                                                             std::string_view value);

// One check button per phase of `phases`, checked for those `read` gives.
// OK marks the application modified (`main.changed`, once per phase, even
// when nothing changed) and writes, phase after phase, the phases read
// again and updated; Cancel changes nothing.
void code_phases_edit(std::string_view parent, main_window_core& main,
                      const std::vector<Types::code_generation_phase>& phases,
                      const std::function<std::vector<Types::code_generation_phase>()>& read,
                      const std::function<void(const std::vector<Types::code_generation_phase>&)>& write);
// The same for an object named by (a, b): read(a, b), write(a, b, phases).
template <class A, class B, class Read, class Write>
void code_phases_edit(std::string_view parent, main_window_core& main, const A& a, const B& b,
                      const std::vector<Types::code_generation_phase>& phases, Read read, Write write) {
  code_phases_edit(
      parent, main, phases, [&] { return read(a, b); },
      [&](const std::vector<Types::code_generation_phase>& l) { write(a, b, l); });
}

// ---------------------------------------------------------------------------
// Library definition chooser

// Definition names grouped by library, as `get_algos_by_lib` gives them.
using library_groups = std::vector<std::pair<std::string, std::vector<std::string>>>;

// A window with one button per library ("user", translated, for the
// application's own definitions), the definitions of the chosen library in
// a list, OK and Quit. OK, Return or a double click give the selected
// (library, definition) to the action and keep the window open; Quit and
// Escape close it. Registered under the window type: asking again raises
// the open chooser as it is. Returns at once; nothing for no group.
void ask_for_libsdef(const std::string& title, std::function<void(const std::string&, const std::string&)> action,
                     const library_groups& groups, std::string_view parent, main_window_core& main,
                     const window_type& type);
// `ask_for_libsdef` on the (library, definition) pairs grouped by library.
void choose_libs_defs(std::function<void(const std::string&, const std::string&)> action,
                      const std::vector<std::pair<std::string, std::string>>& definitions, const std::string& title,
                      std::string_view parent, main_window_core& main, const window_type& type);

}  // namespace Ihmcommon_ctk
