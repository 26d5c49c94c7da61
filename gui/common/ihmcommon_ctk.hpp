// Services shared by the older windows of the interactive program: the GUI
// settings, the kinds of windows and the registry that keeps at most one
// open window per kind, small widget, menu, geometry and text helpers, and
// the message boxes, busy cursor and viewers.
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
#include <utility>
#include <vector>

#include "common/symbolic.hpp"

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

}  // namespace Ihmcommon_ctk
