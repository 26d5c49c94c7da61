// The two records of the main window of the interactive program: the window
// record `main_window`, which every window of the program receives, and
// `main_session`, the state that the main window's commands share.
//
// Both are built once by the main window (gui/main) and live as long as the
// program. They are declared here, below the editors, so that the editors
// and the definition editor can take them without depending on the main
// window's library; the main window's functions work on them.
//
// The records name the windows of the editors by types that the editors
// define: the lists of open classic algorithm, architecture and schedule
// windows hold shared pointers to those records (declared, not defined,
// here), and the two canvas clipboards stay empty pointers until the first
// editor that shares one creates it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adequations/adequation_core.hpp"
#include "application/algorithm.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "graphs/adequation_graph.hpp"
#include "gui/common/ihmcommon_ctk.hpp"

namespace Graph_ctk {
struct canvas_graph;
struct clipboard_content;
}  // namespace Graph_ctk
namespace Algorithm_ctk {
struct algo_window;
}
namespace Architecture_ctk {
struct archi_window;
}
namespace Schedule_ctk {
struct schedule_window;
}

namespace Ihm_ctk {

// An open editor window of one of the graph-canvas editors and its canvas.
template <class Window>
using editor_window = std::pair<std::shared_ptr<Window>, std::shared_ptr<Graph_ctk::canvas_graph>>;

// The main window's record. From the toolkit's core it has `frame` (the
// main frame, parent of the dialogs), `message_text` (the information text,
// also reachable as `info_text`), `windows` (the window registry, also
// `window_registry`) and `changed` (the change callback, also `on_change`).
struct main_window : Ihmcommon_ctk::main_window_core {
  main_window() = default;
  main_window(const main_window&) = delete;
  main_window& operator=(const main_window&) = delete;

  // The large text above the information text; the editors write the
  // information of the item under the pointer or selected there.
  std::string upper_text;
  // The information text, where the commands report.
  std::string& info_text = message_text;
  // Initial directory of the file and directory dialogs.
  std::string current_dir = ".";
  // The application file open; none for a new, unnamed application.
  std::optional<std::string> file_name;
  // A read error or semantic errors were reported while opening the file.
  bool read_errors = false;
  // Code > Generate Operation Macros and Code > Generate Chronos.
  bool gen_operation_macros = false;
  bool gen_chronos = false;
  // The open classic algorithm, architecture and schedule windows, newest
  // first, each kept by its editor.
  std::vector<editor_window<Algorithm_ctk::algo_window>> algo_windows;
  std::vector<editor_window<Architecture_ctk::archi_window>> archi_windows;
  std::vector<editor_window<Schedule_ctk::schedule_window>> schedule_windows;
  // How each editor closes one of its windows (filled by the editor); the
  // closing of the application calls them on every window of the lists.
  std::function<void(const editor_window<Algorithm_ctk::algo_window>&)> close_algo_window;
  std::function<void(const editor_window<Architecture_ctk::archi_window>&)> close_archi_window;
  std::function<void(const editor_window<Schedule_ctk::schedule_window>&)> close_schedule_window;
  // The toplevels of the generated-code viewers.
  std::vector<std::string> code_viewers;
  // The user-code editors of the classic algorithm editor.
  std::vector<std::string> m4x_editors;
  // One window per window type.
  Ihmcommon_ctk::window_registry& window_registry = windows;
  // Called by the classic editors after each edit of the application model.
  std::function<void()>& on_change = changed;
  // The copy buffer of the classic algorithm editor: (reference contents,
  // own-port contents).
  std::pair<std::vector<Algorithm::reference_content>, std::vector<Types::port>> algo_copy;
  // The copy buffer of the architecture editor: (medium reference contents,
  // operator reference contents).
  std::pair<std::vector<Architecture::medium_reference_spec>, std::vector<Architecture::operator_reference_spec>>
      archi_copy;
  // The canvas clipboards shared by the algorithm windows and by the
  // architecture windows; empty until the first window of the kind makes it.
  std::shared_ptr<Graph_ctk::clipboard_content> algo_clipboard;
  std::shared_ptr<Graph_ctk::clipboard_content> archi_clipboard;
};

// A global key: Tk modifiers ("Control"), key name ("n", "F3") and action.
struct global_binding {
  std::vector<std::string> modifiers;
  std::string key;
  std::function<void()> action;
};

// The stored adequation result: the graph and, when the adequation ran in
// this program rather than being read from a file, its state.
using stored_result = std::pair<std::optional<Adequation_spec::adequation_graph>,
                                    std::optional<Adequation_core::adequation_state>>;

// The state shared by the main window's commands.
struct main_session {
  main_session() = default;
  main_session(const main_session&) = delete;
  main_session& operator=(const main_session&) = delete;

  // The Algorithm and Architecture menus, parents of the Delete cascades.
  std::string algo_menu;
  std::string archi_menu;
  // File > Included Libraries.
  std::string lib_menu;
  // The submenu deleting algorithm definitions; this program has none.
  std::optional<std::string> def_delete_menu;
  // The four Delete submenus.
  std::string og_delete_menu;
  std::string operator_delete_menu;
  std::string media_delete_menu;
  std::string archi_delete_menu;
  // The Tk variable of Code > Generate m4x Files ("1" when checked).
  std::string m4x_files_var;
  // Whether the application changed since it was opened or saved, and
  // marking it saved.
  std::function<bool()> has_changed = [] { return false; };
  std::function<void()> set_uptodate = [] {};
  // The application was modified outside the undoable edits.
  bool modified = false;
  // Options > Save Adequation with Application.
  bool save_adequation = false;
  // An adequation is running.
  bool adequation_running = false;
  stored_result adequation_result;
  // Root of the documentation.
  std::string instdir;
  // The keys installed on the main window and on the editors' windows.
  std::vector<global_binding> global_bindings;
};

}  // namespace Ihm_ctk
