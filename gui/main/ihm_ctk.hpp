// The interactive program `corvane`: its start-up and command line, and its
// main window.
//
// Start-up (`main`): the units are initialised, the adequation drivers are
// made over the progress window, the install directory is taken from the
// program's path, Tk is opened, the command line is read, the main window
// is built and the event loop runs until the main window is destroyed.
//
// The main window is a menu bar of eight menus over the upper text and the
// information text. Its records (gui/common/main_window.hpp) are kept in a
// `main_records` for the life of the program; the menus, the global keys,
// the title, the check entries of the Options, Adequation and Code menus and
// the Delete submenus, and the commands of the File, Algorithm,
// Architecture, Constraints, Adequation, Code and Help menus work on them.
// While an adequation runs, Open, Close, Quit and the window manager's
// close do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adequations/latency_adequation.hpp"
#include "adequations/latency_adequation_multi.hpp"
#include "common/basictypes.hpp"
#include "common/cmdline.hpp"
#include "common/napp_v.hpp"
#include "files/read.hpp"
#include "graphs/schedule.hpp"
#include "gui/common/main_window.hpp"

namespace Ihm_ctk {

// ---------------------------------------------------------------------------
// Start-up settings

// What the main window's construction reads of the command line.
struct top_win_args {
  std::optional<std::string> app_dir;  // -app
  std::string instdir;                 // the install directory (-instdir)
  std::optional<std::string> file;     // the last file argument
};

// The program's start-up settings, filled by the command line.
top_win_args& startup_settings();

// The install directory of the program whose file is `path`: the
// directory above the one holding it, ".." when that one is "."
// (/opt/x/bin/corvane gives /opt/x; ./corvane and corvane give ".."). The
// program gives the path of its own file, and falls back on the name it was
// started by only when that path cannot be read.
std::string install_directory_of(const std::string& path);

// The directory part of a file name ("." when it has none; trailing "/"
// ignored) and its last component.
std::string dirname(const std::string& name);
std::string basename(const std::string& name);

// The program's adequation drivers, over the progress window.
struct drivers {
  Latency_adequation::Make mono;
  Latency_adequation_multi::Make_multi multi;
};
// Makes them (start-up).
void make_drivers();
// The drivers; a Failure before `make_drivers`.
const drivers& adequation_drivers();

// ---------------------------------------------------------------------------
// Command line

// The version text followed by the usage line and "Options:".
std::string usage_message();
// The options in the order of the usage listing, their help texts holding
// the current defaults.
std::vector<Cmdline::option> option_table();
// Reads the arguments (args[0] is the program as invoked) and applies each
// option in order, file arguments replacing the file to open. Returns the
// status to end with after -help/--help (listing on the standard output,
// 0) or a malformed command line (error line and listing on the standard
// error, 2); none to go on. -v throws Clargs::Exit; a failure of an option
// goes through.
std::optional<int> parse_args(const std::vector<std::string>& args);
// -tk-option: "pattern=value" (split at the first "=") added to Tk's option
// database with the priority startupFile; a value without "=", or one Tk
// refuses, writes "Bad tk option specification: <value>" on the standard
// error and changes nothing.
void set_tk_option(const std::string& value);
// Opens Tk on the default display; returns the main toplevel ".". Tk_error
// without a display.
std::string init_tk();
// The text the start-up error window shows for a failure: "<system
// message>: <call> <argument>" for a failed system call, the message of a
// failure with a text, the printed form of any other.
std::string startup_error_text(const std::exception& e);
// The start-up error window in the toplevel: the message and Quit (Return,
// Alt-q and Alt-Q press it); once the toplevel is destroyed, throws
// Clargs::Exit{2}.
[[noreturn]] void on_error(const std::string& message, const std::string& top);
// Runs a step of the start-up. A failure (not Clargs::Exit) empties the
// toplevel and shows its text in the start-up error window there, which
// ends with Clargs::Exit{2}.
void startup_step(const std::string& top, const std::function<void()>& step);

// The whole program; returns the exit status.
int main(int argc, char** argv);

// ---------------------------------------------------------------------------
// The main window

// The Tk variables of the check entries that are not in the records.
struct check_variables {
  std::string keep_info;        // Options > Keep Information in the Principal Window
  std::string save_adequation;  // Options > Save Adequation with Application
  std::string keep_progress;    // Adequation > Keep progress box at end
  std::string gen_operation_macros;
  std::string gen_chronos;
};

// The main window as built: its toplevel, its two records and its check
// variables. The callbacks of its widgets refer to it: it must outlive the
// window. Dropping it destroys the window if it is still there and
// uninstalls the hooks.
struct main_records {
  main_records() = default;
  main_records(const main_records&) = delete;
  main_records& operator=(const main_records&) = delete;
  ~main_records();

  std::string top;
  main_window mw;
  main_session session;
  check_variables vars;
};

// Builds the main window in the toplevel from the start-up settings.
std::unique_ptr<main_records> top_win_create(const std::string& top);
// Builds the main window in the toplevel: widgets, records, menus, keys,
// hooks, the window manager's close; then scans the library directories,
// takes the -app directory, opens the file, sets the title and refreshes
// the menus.
std::unique_ptr<main_records> top_win_create_with_args(const std::string& top, const top_win_args& args);

// The title: the banner; for a file " " + ": " (translated) + its base
// name; " **" when changed; " (N operations)" when a graph is stored. Set
// only when Tk is open.
void main_window_title(const std::string& top, const main_session& session, const std::optional<std::string>& file);
std::string title_text(const main_session& session, const std::optional<std::string>& file);

// The session's `modified` flag or the changed flag of the definition
// model (false without one).
bool has_changed(const main_session& session);
// Clears both.
void set_uptodate(main_session& session);
// Sets `modified` and refreshes the title (the `on_change` callback).
void changed(main_records& w);

// The twelve global keys of the main window, acting on its records.
std::vector<global_binding> make_global_bindings(main_records& w);
// Binds each global key of the session on the window, with its modifiers.
void set_global_bindings(const main_session& session, const std::string& window);
// The installer of the global keys that the editors' windows receive.
std::function<void(const std::string&)> global_installer(main_session& session);
// The Tk event pattern of a key: "<Control-Key-n>", "<Key-F3>".
std::string event_of(const global_binding& b);

// Refreshes the library submenu, then the Delete submenus (definitions,
// operators, media, architectures, operation groups).
void update_menus(main_window& mw, main_session& session, const std::string& top);
// Rebuilds a Delete submenu from the items of the source whose library is
// empty, sorted by name (stable): disables its cascade in the parent when
// none is left (the submenu kept as it was); otherwise enables the cascade,
// empties the submenu and adds one entry per item (20 per level, then
// "more..."), whose command runs the delete action on the item's name and
// then rebuilds the submenu.
void update_submenu(const std::string& submenu, const std::string& label, const std::string& parent,
                    const std::function<std::vector<std::pair<std::string, std::string>>()>& source,
                    const std::function<void(const std::string&)>& delete_action);
void update_definition_delete_menu(main_window& mw, main_session& session);
void update_og_delete_menu(main_window& mw, main_session& session);
void update_operator_delete_menu(main_window& mw, main_session& session);
void update_media_delete_menu(main_window& mw, main_session& session);
void update_architecture_delete_menu(main_window& mw, main_session& session);
// The user's operation groups, each with an empty library name.
std::vector<std::pair<std::string, std::string>> get_user_ogs();

// Writes "0" in the variable when it holds "1", otherwise "1".
void change_text_variable(const std::string& variable);
// `change_text_variable` on Keep Information (Ctrl-K).
void change_clean_infobar(const main_records& w);
// Whenever the variable is written, calls the setter with whether it holds
// "1". The watcher goes with the owner window.
void update_option_from_text_variable(const std::string& variable, std::function<void(bool)> setter,
                                      const std::string& owner);

// ---------------------------------------------------------------------------
// Message printers

// An empty line, then the message as a line, at the end of the text.
void print_start_message(const std::string& text_widget, const std::string& message);
// The message as a line at the end of the text.
void print_end_message(const std::string& text_widget, const std::string& message);
// The message and "!" as a line of the information text, and in a modal
// box titled "Error", under the busy cursor.
void print_error(main_window& mw, const std::string& message);
// The message in a modal OK box without title.
void print_ok_box(const std::string& parent, const std::string& message);

// ---------------------------------------------------------------------------
// File commands

// File > Open (Ctrl-O): closes the application (which may ask the save
// question; a Cancel there stops everything), asks for a file with Tk's
// open dialog in `current_dir`, and opens it.
void open_file(main_window& mw, const std::string& top, main_session& session);
// Opens the named application file: loads it, refreshes the menus, names
// the window after it and opens the editors. A file that cannot be read
// shows "Cannot open %s" in a modal box and stops there.
void open_file_name(main_window& mw, const std::string& top, main_session& session, const std::string& file);

// What a load reports through: lines of progress, the semantic errors of
// each file, a read error (file, line, message), and the old file format.
using message_printer = std::function<void(const std::string&)>;
using sem_errors_handler = std::function<void(const std::vector<Read::file_errors>&)>;
using read_error_handler = std::function<void(const std::string&, std::int64_t, const std::string&)>;

// Loads the file into the emptied current application: the application file
// (its stored result into `adequation_result`), the definition model, the
// user code of the application's own definitions. Read errors and semantic
// errors are reported and the load goes on with what was read; other
// failures go through.
void open_corvane_file(const message_printer& print, const sem_errors_handler& on_sem,
                       const read_error_handler& on_read, const std::function<void()>& old_format,
                       main_session& session, const std::string& file);
// The handlers of `open_file_name`: they mark the window as having read
// errors and show the boxes under the main frame.
void on_read_error(main_window& mw, const std::string& file, std::int64_t line, const std::string& message);
void on_sem_errors(main_window& mw, const std::vector<Read::file_errors>& errors);
// The modal box of a read error: "<base name>: <line>:\n<message>\n".
void read_error_message_box(const std::string& parent, const std::string& file, std::int64_t line,
                            const std::string& message);
// One non-modal box per file, titled "Errors <file> - semantic".
void show_semantic_errors(const std::string& parent, const std::vector<Read::file_errors>& errors);

// The user-code file of an application file: beside it, its base name
// without extension followed by ".cvc".
std::string user_code_file_name(const std::string& file);

// File > Save (Ctrl-S), Save as, and the write itself: true when both the
// application file and its user-code file were written. Only a write that
// succeeds names the application after the file and counts it as saved; a
// failed one (a Save as included) leaves its name, its title and its
// changed state as they were.
bool save_file(main_window& mw, const std::string& top, main_session& session);
bool save_as_file(main_window& mw, const std::string& top, main_session& session);
bool save_file_name(main_window& mw, const std::string& top, main_session& session, const std::string& file);
// The question before a changed application is dropped: true when the
// caller may go on.
bool save_changed_file(main_window& mw, const std::string& top, main_session& session);
// File > Close: true when the application was closed.
bool close_file(main_window& mw, const std::string& top, main_session& session);
// Closes the windows that show the application and empties it.
void close_application(main_window& mw, main_session& session);
void close_algo(main_window& mw, const editor_window<Algorithm_ctk::algo_window>& win);
void close_archi(main_window& mw, const editor_window<Architecture_ctk::archi_window>& win);
void close_sched(main_window& mw, const editor_window<Schedule_ctk::schedule_window>& win);
void close_win(main_window& mw, const Ihmcommon_ctk::window_type& type);
// File > Quit (Ctrl-Q): Close; when it closed, the main toplevel is
// destroyed, which ends the event loop and the program with status 0.
void quit(main_window& mw, const std::string& top, main_session& session);

// Algorithm > New Algorithm Window (Ctrl-N, and after every open): a
// definition-editor window on the application's definition model (a new,
// empty one registered with the undo manager when there is none), with the
// global keys.
void open_new_edition_window(main_session& session, main_window& mw, const std::string& top);
// Architecture > Edit Main Architecture (Ctrl-Shift-A), and the end of
// every open: the main architecture's window, or the chooser of the
// architectures when there is no main one.
void archi_main_open(main_window& mw, main_session& session);

// Rebuilds File > Included Libraries: one check entry per available library.
void update_lib_menu(main_window& mw, main_session& session);
// Includes (when it was not) or removes (when it was) the library.
void toggle_library(main_window& mw, main_session& session, const Application::library& lib, bool included);
// delete(library, name) for every pair of that library.
void remove_defs(const std::string& library, const std::vector<std::pair<std::string, std::string>>& pairs,
                 const std::function<void(const std::string&, const std::string&)>& delete_fn);
// File > Specify Library Directories.
void choose_lib_dirs(main_window& mw, main_session& session);

// ---------------------------------------------------------------------------
// Adequation (F3)

using Adequation_core::adequation_state;
using Adequation_spec::adequation_graph;

// A driver's `adequation`: the graph mapped and scheduled, and the state of
// the run.
using adeq_function = std::function<std::pair<adequation_graph, adequation_state>(adequation_graph)>;

// The algorithm definitions of the application model and its main
// algorithm, as copied before a run.
struct saved_algorithms {
  std::vector<Types::algorithm_definition_ptr> definitions;
  Types::algorithm_definition_ptr main;
};

// Adequation > Launch Adequation (F3): sets the multi-period flag, chooses
// the driver and runs `do_adequation` under the busy cursor; then refreshes
// the menus.
void adequation(main_window& mw, const std::string& top, main_session& session);
// The multi-period driver's `adequation` when the application is
// multi-period, else the mono-period one's.
adeq_function get_adeq_fct();
// The whole run, reported in the information text. Nothing while a run is
// in progress. A failure with a text ends the run with "ABORTING:" and the
// text; the previous result stays. The copied definitions go back into the
// application (and the temporary groups away) on every way out.
void do_adequation(main_window& mw, const std::string& top, main_session& session, const adeq_function& driver);
// "Checking application consistency": the warnings of every definition the
// main one calls as lines; errors, and data sizes that do not fit, fail
// with their text.
void check_application(Napp_v::t& napp, main_window& mw);
void check_definitions(const std::string& text_widget, Napp_v::t& napp);
void check_data_sizes(Napp_v::t& napp);
// The main reference flattened and converted ("Transformation Start" ...
// "Transformation End"), unrolled and pre-assigned when multi-period.
adequation_graph transform(const Basictypes::vertex& main, const std::string& text_widget);
// The numbers of operations and of dependences of the graph, as lines.
void print_transformed_graph(const std::string& text_widget, const adequation_graph& g);
// The counts, then "Checking Start" ... "Checking End"; the warnings in an
// error box ("WARNING:"), after which the run goes on.
void check_transformed_graph(main_window& mw, const adequation_graph& g);
// "Checking Cycles Start" ... "Checking Cycles End"; a cycle fails with
// "Cycle detected:" and the cycle.
void check_for_cycles(const std::string& text_widget, adequation_graph& g);
// "Adequation Start", the driver on a copy of a pristine copy of the graph,
// again on a fresh copy after each confirmed missing-duration dialog, then
// "Adequation End". A cancelled dialog fails with the text of what was
// missing.
stored_result launch_adequation(main_window& mw, const std::string& top, main_session& session,
                                const adequation_graph& g, const adeq_function& driver);
// Deep copies of the application model's algorithm definitions and main
// algorithm, one per record, calling one another as the originals do;
// putting them back (and, multi-period, the temporary groups removed).
saved_algorithms save_app_algo();
void restore_app_algo(const saved_algorithms& saved);
// The graph synchronised for the main architecture.
adequation_graph synchronize(adequation_graph g);
// The text of a failure of the driver that asks for durations.
std::string missing_duration_text(const std::exception& e);

// ---------------------------------------------------------------------------
// Code generation (F7) and the generated-code viewers (F8)

// Code > Generate Macros Executive(s) (F7).
void generate_code(main_window& mw, const std::string& top, main_session& session);
// The save question for an application without a file name: true without
// asking when it is unchanged; else "Save as" (or closing the question)
// runs Save as and answers its result, "Cancel" answers false.
bool save_unamed_application(main_window& mw, const std::string& top, main_session& session);
// Code > Display Macros Executive(s) (F8): the open viewers closed, then one
// viewer per generated file. The files that cannot be read, and an
// application without a file name, are reported as one error and get no
// viewer.
void view_code(main_window& mw, main_session& session);
// Builds and registers the viewer of one file, with the global keys; its
// destruction takes it off `code_viewers`. Sys_error, and nothing built,
// when the file cannot be read.
void view(main_window& mw, main_session& session, const std::string& file);
// The viewer window of one file, child of the parent: "File <base name>",
// its Window menu, the text; Sys_error when the file cannot be read (the
// window destroyed).
std::string code_view(main_window& mw, const std::string& parent, const std::string& file);
void code_close(main_window& mw, const std::string& window);
void code_close_others(main_window& mw, const std::string& window);
void code_close_all(main_window& mw);

// What the Graphviz exports take: (initial directory, information text,
// adequation graph).
using graph_display = std::function<void(const std::string&, const std::string&, const adequation_graph&)>;
// The macro-executives of a result; "No adequation" without one (null).
void generate_application_code(const std::string& file, const adequation_graph& g, bool opn_macro, bool chronos,
                               const stored_result* result);
// The flattened graph of the main reference, handed to the display.
void flattened_graph(main_window& mw, const graph_display& display);
// The stored graph (after an adequation when none is stored) handed to the
// display; nothing when the adequation stores none.
void adequation_graph_of(main_window& mw, const std::string& top, main_session& session,
                         const graph_display& display);
// The same, synchronised for the main architecture and cleaned of what a
// result does not keep.
void execution_graph(main_window& mw, const std::string& top, main_session& session, const graph_display& display);

// ---------------------------------------------------------------------------
// Display Schedule (F4)

// Adequation > Display Schedule (F4): nothing without a stored graph and
// state, or during a run; otherwise a new chart window of a copy of the
// result, titled "Adequation <algorithm> onto <architecture> - Total
// Execution time: <n> <hyper-period>". The stored result and the
// application are left as they were.
void display_latency_schedule(main_window& mw, main_session& session);
// " - Hyper period: <h>" for a multi-period application, else "".
std::string get_string_hyper_period(const Schedule::display& d);
// The latest end of the display's operations, truncated.
std::int64_t get_total_exec_time(const Schedule::display& d);

// ---------------------------------------------------------------------------
// Help menu

// A relative name preceded by the working directory and "/"; an absolute
// name unchanged.
std::string absolute_filename(const std::string& name);
// The names joined from left to right, "/" between two unless the left part
// ends with one (or is empty); "." for no name, one name unchanged.
std::string concat_filenames(const std::vector<std::string>& names);
// The absolute file names of the three manuals' pages in the install
// directory: manual/manual.html, tutorial/tutorial.html,
// reference/reference.html.
std::string html_manual_root(const main_session& session);
std::string html_tutorial_root(const main_session& session);
std::string html_reference_root(const main_session& session);
// Help > User Manual (F1), Tutorial (F2) and Reference Manual: "file://"
// and the page's absolute name in the HTML browser (-html).
void help_html(const main_session& session);
void tutorial_html(const main_session& session);
void reference_html(const main_session& session);
// The absolute name of COPYRIGHT.txt in the install directory.
std::string copyright_file(const main_session& session);
// Help > Copyright: that file in the text viewer, under the main frame.
void copyright(main_window& mw, const main_session& session);
// Help > About: a new About window (several may be open); its toplevel.
std::string about();
// One section of the About window: the heading, underlined; under it, when
// given, a tab and the detail.
void create_label(const std::string& heading, const std::optional<std::string>& detail, const std::string& toplevel);
// Destroys the About window.
void ok_action(const std::string& toplevel);

}  // namespace Ihm_ctk
