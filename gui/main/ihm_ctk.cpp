// The main window: construction, menus, global keys, title, check entries,
// Delete submenus and message printers.
#include <algorithm>
#include <cstdio>
#include <tuple>
#include <variant>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "files/read.hpp"
#include "graphs/unroll_flag.hpp"
#include "gui/browser/view.hpp"
#include "gui/common/bubble_ctk.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/modalbehaviour.hpp"
#include "gui/common/progress_box.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"
#include "gui/editors/architecture_ctk.hpp"
#include "gui/editors/xsc_ctk.hpp"
#include "gui/main/ihm_ctk.hpp"

namespace Ihm_ctk {

namespace {

// ---------------------------------------------------------------------------
// Menu tables

struct separator {};
// An entry that runs an action. The accelerator is only text shown beside the label: the key
// itself is bound through make_global_bindings, so the two have to be changed together.
struct command_item {
  std::string label;  // English; shown translated
  std::string accelerator;
  std::function<void()> action;
};
// An entry that shows and flips a Tcl variable holding "1" or "0", named by variable. It has no
// command: the program learns of a click through the write trace set by
// update_option_from_text_variable.
struct check_item {
  std::string label;
  std::string accelerator;
  std::string variable;
};
// An entry that opens another menu, given by its path. Tk wants that menu to be a child of the
// menu showing it, which is why submenu_create takes the parent.
struct cascade_item {
  std::string label;
  std::string menu;
};
using menu_entry = std::variant<separator, command_item, check_item, cascade_item>;

// Adds the entries to the menu; the commands are owned by the menu.
void fill_menu(const std::string& menu, const std::vector<menu_entry>& entries) {
  // Entries are appended, so a second call on the same menu continues it. The branches cover the
  // four alternatives of menu_entry; a fifth would be skipped without an error until it gets its
  // own branch.
  for (const auto& e : entries) {
    if (std::holds_alternative<separator>(e)) {
      Tcltk::call(menu, "add", "separator");
    } else if (const auto* c = std::get_if<command_item>(&e)) {
      Tcltk::call(menu, "add", "command", "-label", I18n::transl(c->label), "-accelerator", c->accelerator,
                  "-command", Tcltk::command(menu, c->action));
    } else if (const auto* k = std::get_if<check_item>(&e)) {
      Tcltk::call(menu, "add", "checkbutton", "-label", I18n::transl(k->label), "-accelerator", k->accelerator,
                  "-variable", k->variable, "-onvalue", "1", "-offvalue", "0");
    } else if (const auto* s = std::get_if<cascade_item>(&e)) {
      Tcltk::call(menu, "add", "cascade", "-label", I18n::transl(s->label), "-menu", s->menu);
    }
  }
}

// A submenu of the menu, without tear-off entry.
std::string submenu_create(const std::string& menu, std::string_view name) {
  std::string m = Tcltk::new_child(menu, name);
  Tcltk::call("menu", m, "-tearoff", 0);
  return m;
}

// The index of the menu's entry labelled so; none when there is none.
std::optional<std::int64_t> entry_index(const std::string& menu, const std::string& label) {
  const std::string last = Tcltk::call(menu, "index", "end");
  // An empty menu has no last index to convert, so this answer is caught before to_int sees it.
  if (last == "none") return std::nullopt;
  const std::int64_t n = Tcltk::to_int(last);
  for (std::int64_t i = 0; i <= n; ++i) {
    // The type is asked first because separators and tear-off entries have no -label option, and
    // reading it from them is a Tcl error. The label has to equal the displayed, translated text,
    // and the first match wins.
    const std::string type = Tcltk::call(menu, "type", i);
    if (type != "separator" && type != "tearoff" && Tcltk::call(menu, "entrycget", i, "-label") == label) return i;
  }
  return std::nullopt;
}

// A text widget and its vertical scrollbar in the frame, each scrolling the
// other.
std::string scrolled_text(const std::string& frame, std::vector<Tcltk::arg> options) {
  const std::string text = Tcltk::new_child(frame, "text");
  const std::string bar = Tcltk::new_child(frame, "scrollbar");
  // Tk appends the visible range to this text and evaluates it as a script, hence the quoted path.
  // The caller's options follow, and Tk lets a later option win over an earlier one of the same
  // name.
  std::vector<Tcltk::arg> cmd{"text", text, "-yscrollcommand", Tcltk::quote(bar) + " set"};
  for (auto& o : options) cmd.push_back(std::move(o));
  Tcltk::callv(cmd);
  Tcltk::call("scrollbar", bar, "-orient", "vertical", "-command", Tcltk::quote(text) + " yview");
  // Only the bar is packed here; the caller packs the text. Being packed first, the bar keeps its
  // width when the frame gets too small for both.
  Tcltk::call("pack", bar, "-side", "right", "-fill", "y");
  return text;
}

// The hooks while no main window exists: a notification then is a fault.
void uninstall_hooks() {
  // The hooks set by top_win_create_with_args hold pointers into the main window's records.
  // Replacing them makes a late notification throw a Failure instead of reaching records that are
  // gone.
  Cor_event::install_hooks([] { throw Failure("Ihm_ctk: no main window to mark modified"); },
                           [] { throw Failure("Ihm_ctk: no main window to refresh the title of"); });
}

// The box the program waits for an answer from (the innermost modal wait,
// else the window holding the grab, as Tk's own file dialogs do) comes to
// the front; false when there is none. A posted menu (or its menu button)
// holds the grab too, but waits for nothing: the close goes on.
bool raise_modal_box(const std::string& top) {
  std::optional<std::string> holder = ModalBehaviour::innermost_wait();
  if (!holder) {
    // Asks for the window holding the grab on the display of top; the list is empty when there is
    // none.
    const std::vector<std::string> grabs = Tcltk::call_list("grab", "current", top);
    const auto posting_a_menu = [](const std::string& w) {
      const std::string cls = Tcltk::widget_class(w);
      return cls == "Menu" || cls == "Menubutton";
    };
    if (!grabs.empty() && grabs.front() != top && !posting_a_menu(grabs.front())) holder = grabs.front();
  }
  // A holder that no longer exists counts as no box: refusing the close for it would leave the
  // user with nothing to answer.
  if (!holder || !Tcltk::exists(*holder)) return false;
  // The holder may be a widget inside the box, while deiconify and raise have to act on the whole
  // window. An iconified box must be shown again before raising it has a visible effect.
  const std::string box = Tcltk::toplevel_of(*holder);
  Tcltk::call("wm", "deiconify", box);
  Tcltk::call("raise", box);
  return true;
}

// Keep Information: the clear-info setting takes the negation of the mark.
void set_keep_info(bool mark) { Ihmcommon_ctk::settings().clear_info = !mark; }

}  // namespace

// ---------------------------------------------------------------------------
// Records

main_records::~main_records() {
  try {
    // Done first, and even when Tk is already closed, because the hooks point into the records
    // being destroyed.
    uninstall_hooks();
    if (!Tcltk::is_open()) return;
    // What the main window put on its toplevel (the keys, the close
    // request) calls into these records: it goes with them.
    if (Tcltk::exists(top)) {
      // The events are spelled through event_of, just as set_global_bindings spelled them, so the
      // same bindings are found again. Each script is read and released before the binding is
      // emptied, since afterwards nothing would tell which callback it named. In Tk, binding an
      // empty script removes the binding.
      for (const auto& b : session.global_bindings) {
        const std::string e = event_of(b);
        Tcltk::release(Tcltk::call("bind", top, e));
        Tcltk::call("bind", top, e, "");
      }
      // The same order for the close request: release the callback, then clear the handler.
      // Without a handler Tk goes back to its default, which is to destroy the window.
      Tcltk::release(Tcltk::call("wm", "protocol", top, "WM_DELETE_WINDOW"));
      Tcltk::call("wm", "protocol", top, "WM_DELETE_WINDOW", "");
    }
    // Menu entries and traces below the frame have callbacks that refer to these records. The
    // frame is destroyed in the destructor's body, while the members still exist.
    if (!mw.frame.empty() && Tcltk::exists(mw.frame)) Tcltk::destroy(mw.frame);
  } catch (...) {
    // A destructor reports nothing: the window goes with Tk anyway.
  }
}

// ---------------------------------------------------------------------------
// Construction

std::unique_ptr<main_records> top_win_create(const std::string& top) {
  return top_win_create_with_args(top, startup_settings());
}

std::unique_ptr<main_records> top_win_create_with_args(const std::string& top, const top_win_args& args) {
  // The records are put on the heap before the first callback is made, since the callbacks capture
  // their address; returning the unique_ptr does not move them. The caller has to keep them for as
  // long as the window is in use. If a later step throws, the destructor undoes what has been
  // installed so far.
  auto records = std::make_unique<main_records>();
  main_records& w = *records;
  main_window& mw = w.mw;
  main_session& session = w.session;
  w.top = top;

  // 1. Encoding and tooltips.
  Tcltk::call("encoding", "system", "utf-8");
  Bubble_ctk::init();

  // 2-3. The main frame, then the variables of the six check entries, which
  // go with it, and the rest of the widgets: the menu bar and the two texts.
  mw.frame = Ihmcommon_ctk::frame_create(top);
  w.vars.keep_info = Tcltk::new_variable(mw.frame, "0");
  w.vars.save_adequation = Tcltk::new_variable(mw.frame, "0");
  w.vars.gen_operation_macros = Tcltk::new_variable(mw.frame, "0");
  w.vars.gen_chronos = Tcltk::new_variable(mw.frame, "0");
  session.m4x_files_var = Tcltk::new_variable(mw.frame, "0");
  w.vars.keep_progress = Tcltk::new_variable(mw.frame, "0");
  const std::string menubar = Ihmcommon_ctk::frame_create(mw.frame);
  const std::string upper_frame = Ihmcommon_ctk::frame_create(mw.frame);
  const std::string info_frame = Ihmcommon_ctk::frame_create(mw.frame);
  mw.upper_text = scrolled_text(upper_frame, {"-background", "white"});
  mw.info_text = scrolled_text(info_frame, {"-background", Ihmcommon_ctk::background_color, "-height", 13,
                                            "-wrap", "word"});

  // 4. The window record: the clipboards are made by the first editor that
  // shares one.
  mw.changed = [&w] { changed(w); };

  // 5. Menu buttons, menus and submenus.
  const std::vector<std::string> titles{"File",       "Options",   "Algorithm", "Architecture",
                                        "Constraints", "Adequation", "Code",      "Help"};
  // Both vectors are filled in the order of titles, and the references below pick the menus by
  // position: a title inserted in the middle shifts all the indices after it. The references stay
  // valid because nothing is added to menus after the loop.
  std::vector<std::string> buttons, menus;
  for (const auto& t : titles) {
    buttons.push_back(Ihmcommon_ctk::menubutton_create(menubar, I18n::transl(t)));
    menus.push_back(Ihmcommon_ctk::menu_create(buttons.back(), false));
  }
  const std::string& file_menu = menus[0];
  const std::string& options_menu = menus[1];
  const std::string& algo_menu = menus[2];
  const std::string& archi_menu = menus[3];
  const std::string& constraints_menu = menus[4];
  const std::string& adequation_menu = menus[5];
  const std::string& code_menu = menus[6];
  const std::string& help_menu = menus[7];

  // 6. The session record.
  session.algo_menu = algo_menu;
  session.archi_menu = archi_menu;
  // The submenus start empty and are filled by update_menus at the very end. Their cascade entries
  // must be in the menus by then, because update_submenu looks them up by label.
  session.lib_menu = submenu_create(file_menu, "libs");
  session.og_delete_menu = submenu_create(algo_menu, "ogs");
  session.operator_delete_menu = submenu_create(archi_menu, "operators");
  session.media_delete_menu = submenu_create(archi_menu, "media");
  session.archi_delete_menu = submenu_create(archi_menu, "architectures");
  session.instdir = args.instdir;
  main_session* s = &session;
  session.has_changed = [s] { return has_changed(*s); };
  session.set_uptodate = [s] { set_uptodate(*s); };

  // 7. The hooks of the other windows' notifications.
  Cor_event::install_hooks([s] { s->modified = true; },
                           [&w] { main_window_title(w.top, w.session, w.mw.file_name); });

  // 8. The global keys.
  session.global_bindings = make_global_bindings(w);
  // Works from the list just stored in the session. The same list serves global_installer for the
  // editors' windows and the destructor for removing the keys, so it has to be stored before it is
  // bound.
  set_global_bindings(session, top);
  View::install_focus_binding();

  // 9. The window manager's close: the save question, then the application
  // closed and the main window destroyed. While a modal box is up (an
  // "Error" box, a question, a file dialog), its caller waits for the
  // answer in a nested event loop that the main window's destruction would
  // pull away under it: the box comes to the front and the close is
  // refused until it is answered.
  Tcltk::call("wm", "protocol", top, "WM_DELETE_WINDOW", Tcltk::command(top, [&w] {
                // Three tests can refuse the close, and each returns before anything is closed: a
                // running adequation, a box still waiting for its answer, and a save question that
                // comes back false. Only then is the application closed, and the toplevel
                // destroyed last.
                if (w.session.adequation_running) return;
                if (raise_modal_box(w.top)) return;
                if (!save_changed_file(w.mw, w.top, w.session)) return;
                close_application(w.mw, w.session);
                Tcltk::destroy(w.top);
              }));

  // 10. The menus, and the watchers of the check entries.
  fill_menu(file_menu, {command_item{"Open", "Ctrl-O", [&w] { open_file(w.mw, w.top, w.session); }},
                        command_item{"Save", "Ctrl-S", [&w] { save_file(w.mw, w.top, w.session); }},
                        command_item{"Save as", "", [&w] { save_as_file(w.mw, w.top, w.session); }},
                        command_item{"Close", "",
                                     [&w] {
                                       // Closing the file would take the application away during a
                                       // running adequation, so the entry does nothing until that
                                       // has ended.
                                       if (w.session.adequation_running) return;
                                       Unroll::multi_period() = false;
                                       close_file(w.mw, w.top, w.session);
                                     }},
                        separator{},
                        cascade_item{"Included Libraries", session.lib_menu},
                        command_item{"Specify Library Directories", "", [&w] { choose_lib_dirs(w.mw, w.session); }},
                        separator{},
                        command_item{"Quit", "Ctrl-Q", [&w] { quit(w.mw, w.top, w.session); }}});
  // Neither entry has an action: clicking one writes its variable, and the trace set further down
  // passes the new mark on. Ctrl-K reaches the same variable through change_clean_infobar.
  fill_menu(options_menu, {check_item{"Keep Information in the Principal Window", "Ctrl-K", w.vars.keep_info},
                           check_item{"Save Adequation with Application", "", w.vars.save_adequation}});
  fill_menu(algo_menu, {command_item{"New Algorithm Window", "Ctrl-N", [&w] { open_new_edition_window(w.session, w.mw, w.top); }},
                        separator{},
                        command_item{"Define Operation Group", "",
                                     [&w] {
                                       Algorithm_ctk::xsc_define(w.mw);
                                       // Refilled straight after the call, so that a group it has
                                       // defined can be chosen for deletion; the Define entries of
                                       // the Architecture menu do the same.
                                       update_og_delete_menu(w.mw, w.session);
                                     }},
                        cascade_item{"Delete Operation Group", session.og_delete_menu}});
  fill_menu(archi_menu, {command_item{"Define Operator", "",
                                      [&w] {
                                        // The installer is handed over so that the editor can put
                                        // the global keys on its own window as well.
                                        Architecture_ctk::operator_definition_new(w.mw, global_installer(w.session));
                                        update_operator_delete_menu(w.mw, w.session);
                                      }},
                         command_item{"Edit Operator Definition", "",
                                      [&w] { Architecture_ctk::operator_definition_edit(w.mw, global_installer(w.session)); }},
                         cascade_item{"Delete Operator", session.operator_delete_menu},
                         separator{},
                         command_item{"Define Medium", "",
                                      [&w] {
                                        Architecture_ctk::media_definition_new(w.mw, global_installer(w.session));
                                        update_media_delete_menu(w.mw, w.session);
                                      }},
                         command_item{"Edit Medium Definition", "",
                                      [&w] { Architecture_ctk::media_definition_edit(w.mw, global_installer(w.session)); }},
                         cascade_item{"Delete Medium", session.media_delete_menu},
                         separator{},
                         command_item{"Define Architecture", "",
                                      [&w] {
                                        Architecture_ctk::architecture_definition_create(w.mw,
                                                                                         global_installer(w.session));
                                        update_architecture_delete_menu(w.mw, w.session);
                                      }},
                         command_item{"Edit Architecture Definition", "",
                                      [&w] {
                                        Architecture_ctk::architecture_definition_edit(w.mw,
                                                                                       global_installer(w.session));
                                      }},
                         command_item{"Edit Main Architecture", "Ctrl-Shift-A", [&w] { archi_main_open(w.mw, w.session); }},
                         cascade_item{"Delete Architecture", session.archi_delete_menu}});
  fill_menu(constraints_menu,
            {command_item{"Absolute Constraints", "", [&w] { Xsc_ctk::choose_architecture_for_abs_cnsts(w.mw); }},
             command_item{"Absolute Constraints on Main", "",
                          [&w] { Xsc_ctk::main_architecture_abs_cnsts(w.mw); }}});
  fill_menu(adequation_menu, {command_item{"Launch Adequation", "F3", [&w] { adequation(w.mw, w.top, w.session); }},
                              separator{},
                              check_item{"Keep progress box at end", "", w.vars.keep_progress},
                              separator{},
                              command_item{"Display Schedule", "F4", [&w] { display_latency_schedule(w.mw, w.session); }}});
  fill_menu(code_menu, {command_item{"Generate Macros Executive(s)", "F7", [&w] { generate_code(w.mw, w.top, w.session); }},
                        command_item{"Display Macros Executive(s)", "F8", [&w] { view_code(w.mw, w.session); }},
                        separator{},
                        check_item{"Generate Operation Macros", "", w.vars.gen_operation_macros},
                        check_item{"Generate Chronos", "", w.vars.gen_chronos},
                        check_item{"Generate m4x Files", "", session.m4x_files_var}});
  // The Help entries: the translated title followed by " (html)".
  for (const auto& [label, key, action] : std::vector<std::tuple<std::string, std::string, std::function<void()>>>{
           {"User Manual", "F1", [s] { help_html(*s); }},
           {"Tutorial", "F2", [s] { tutorial_html(*s); }},
           {"Reference Manual", "", [s] { reference_html(*s); }}})
    Tcltk::call(help_menu, "add", "command", "-label", I18n::transl(label) + " (html)", "-accelerator", key,
                "-command", Tcltk::command(help_menu, action));
  // These entries are appended to the three above. Those are added by hand because fill_menu
  // translates a whole label, whereas " (html)" has to be joined to a title that is already
  // translated.
  fill_menu(help_menu, {separator{}, command_item{"Copyright", "", [&w] { copyright(w.mw, w.session); }},
                        command_item{"About", "", [] { about(); }}});

  // Written while no trace is in place yet, so these writes do not run the setters.
  for (const auto& v : {w.vars.keep_info, w.vars.save_adequation, w.vars.keep_progress, w.vars.gen_operation_macros,
                        w.vars.gen_chronos, session.m4x_files_var})
    Tcltk::set_var(v, "0");
  // From here on, each write to a variable reaches its setting, whether it comes from a menu entry
  // or from a key. The trace callbacks are attached to mw.frame.
  update_option_from_text_variable(w.vars.keep_info, set_keep_info, mw.frame);
  update_option_from_text_variable(w.vars.save_adequation, [s](bool mark) { s->save_adequation = mark; }, mw.frame);
  // Keeping the box open means not closing it automatically, so the mark is negated: "1" turns
  // auto_close off.
  update_option_from_text_variable(
      w.vars.keep_progress, [](bool mark) { *Progress_box::box().auto_close = !mark; }, mw.frame);
  main_window* m = &mw;
  update_option_from_text_variable(w.vars.gen_operation_macros, [m](bool mark) { m->gen_operation_macros = mark; },
                                   mw.frame);
  update_option_from_text_variable(w.vars.gen_chronos, [m](bool mark) { m->gen_chronos = mark; }, mw.frame);

  // 11. Packing.
  Tcltk::call("pack", menubar, "-side", "top", "-fill", "x");
  // Of the three parts only the upper frame expands, so it takes the extra height when the window
  // grows, while the information text keeps its 13 lines.
  Tcltk::call("pack", upper_frame, "-fill", "both", "-expand", 1);
  Tcltk::call("pack", info_frame, "-fill", "x");
  Tcltk::call("pack", mw.upper_text, "-side", "top", "-fill", "both", "-expand", 1);
  Tcltk::call("pack", mw.info_text, "-side", "bottom", "-fill", "x");
  for (const auto& b : buttons) Tcltk::call("pack", b, "-side", "left", "-fill", "y");
  Tcltk::call("pack", mw.frame, "-fill", "both", "-expand", 1);

  // 12-16. Libraries, directories, the command line's file, title, menus.
  Read::update_libraries();
  // A file on the command line overrides this directory with its own: app_dir "/a" together with
  // file "/b/x" leaves the current directory at "/b". It is set before the file is opened.
  if (args.app_dir) mw.current_dir = *args.app_dir;
  if (args.file) {
    mw.current_dir = dirname(*args.file);
    open_file_name(mw, top, session, *args.file);
  }
  main_window_title(top, session, args.file);
  // Comes after the opening, so that the submenus also list the definitions that came with the
  // file.
  update_menus(mw, session, top);
  return records;
}

// ---------------------------------------------------------------------------
// Title and modified flag

std::string title_text(const main_session& session, const std::optional<std::string>& file) {
  // Built from left to right, each part only if it applies. With banner B, file "/b/x", unsaved
  // changes and a result of 12 operations, the untranslated title is "B : x ** (12 operations)".
  std::string title = Basic::banner();
  if (file) title += " " + I18n::n8transl(": ") + basename(*file);
  if (has_changed(session)) title += " **";
  // The count appears only when the adequation result holds a graph.
  if (const auto& g = session.adequation_result.first)
    title += " (" + std::to_string(g->operations.size()) + " " + I18n::n8transl("operations") + ")";
  return title;
}

void main_window_title(const std::string& top, const main_session& session, const std::optional<std::string>& file) {
  // Without Tk there is no window to name, so the request is dropped instead of failing.
  if (!Ihmcommon_ctk::is_initialised_tk()) return;
  Tcltk::call("wm", "title", top, title_text(session, file));
}

// Two independent marks count as a change: the session's flag and the application's own.
// set_uptodate therefore has to clear both, or the title would keep its "**".
bool has_changed(const main_session& session) { return session.modified || Application::has_new_struct_changed(); }

void set_uptodate(main_session& session) {
  session.modified = false;
  Application::set_new_struct_uptodate();
}

void changed(main_records& w) {
  // The flag is set before the title is made, because title_text reads it through has_changed.
  w.session.modified = true;
  main_window_title(w.top, w.session, w.mw.file_name);
}

// ---------------------------------------------------------------------------
// Global keys

std::vector<global_binding> make_global_bindings(main_records& w) {
  // The key names are Tk keysyms, where case matters: "A" is what the a key gives with Shift held,
  // which is why the menu shows Ctrl-Shift-A. The actions refer to w, so the list must not be used
  // after the records are gone.
  const std::vector<std::string> control{"Control"};
  return {
      {control, "n", [&w] { open_new_edition_window(w.session, w.mw, w.top); }},
      {control, "o", [&w] { open_file(w.mw, w.top, w.session); }},
      {control, "s", [&w] { save_file(w.mw, w.top, w.session); }},
      {control, "q", [&w] { quit(w.mw, w.top, w.session); }},
      {control, "A", [&w] { archi_main_open(w.mw, w.session); }},
      {control, "k", [&w] { change_clean_infobar(w); }},
      {{}, "F1", [&w] { help_html(w.session); }},
      {{}, "F2", [&w] { tutorial_html(w.session); }},
      {{}, "F3", [&w] { adequation(w.mw, w.top, w.session); }},
      {{}, "F4", [&w] { display_latency_schedule(w.mw, w.session); }},
      {{}, "F7", [&w] { generate_code(w.mw, w.top, w.session); }},
      {{}, "F8", [&w] { view_code(w.mw, w.session); }},
  };
}

std::string event_of(const global_binding& b) {
  // Modifier "Control" with key "n" gives "<Control-Key-n>", and "F1" without modifiers gives
  // "<Key-F1>". The word Key is spelled out because Tk reads a lone digit between the brackets as
  // a mouse button.
  std::string e = "<";
  for (const auto& m : b.modifiers) e += m + "-";
  return e + "Key-" + b.key + ">";
}

void set_global_bindings(const main_session& session, const std::string& window) {
  // Keys bound to a toplevel also work while one of its inner widgets has the focus, since by
  // default a widget's binding tags include its toplevel.
  for (const auto& b : session.global_bindings) Tcltk::bind(window, event_of(b), b.action);
}

std::function<void(const std::string&)> global_installer(main_session& session) {
  // The function keeps a pointer and reads the bindings when it is called, not now. The session
  // must therefore outlive each copy of it that an editor holds.
  main_session* s = &session;
  return [s](const std::string& window) { set_global_bindings(*s, window); };
}

// ---------------------------------------------------------------------------
// Check entries

void change_text_variable(const std::string& variable) {
  // Whatever is not "1", a missing value included, becomes "1". The write also fires the
  // variable's trace, and that is how the setting behind it follows.
  Tcltk::set_var(variable, Tcltk::get_var(variable).value_or("") == "1" ? "0" : "1");
}

// Works on the variable of the Options menu's entry and not on the setting itself, so that the
// check mark and the setting stay in step.
void change_clean_infobar(const main_records& w) { change_text_variable(w.vars.keep_info); }

void update_option_from_text_variable(const std::string& variable, std::function<void(bool)> setter,
                                      const std::string& owner) {
  // A write trace stays in place: Tcl runs it at every write of the
  // variable, and not again for what it writes itself.
  Tcltk::call("trace", "add", "variable", variable, "write",
              Tcltk::command(owner, [variable, setter = std::move(setter)](const Tcltk::words&) {
                // Tcl hands a write trace the variable's name and the operation but not the new
                // value, so the value is read here. Only "1" counts as on; a missing value is off.
                const std::string value = Tcltk::get_var(variable).value_or("");
                setter(value == "1");
                Tcltk::set_var(variable, value);
              }));
}

// ---------------------------------------------------------------------------
// Delete submenus

void update_menus(main_window& mw, main_session& session, const std::string&) {
  update_lib_menu(mw, session);
  update_definition_delete_menu(mw, session);
  update_operator_delete_menu(mw, session);
  update_media_delete_menu(mw, session);
  update_architecture_delete_menu(mw, session);
  update_og_delete_menu(mw, session);
}

void update_submenu(const std::string& submenu, const std::string& label, const std::string& parent,
                    const std::function<std::vector<std::pair<std::string, std::string>>()>& source,
                    const std::function<void(const std::string&)>& delete_action) {
  // The source gives (library, name) pairs, and only those with an empty library are offered for
  // deletion. From ("", "b"), ("lib", "c") and ("", "a") the submenu gets a and b, in that order.
  std::vector<std::pair<std::string, std::string>> items;
  for (auto& item : source())
    if (item.first.empty()) items.push_back(std::move(item));
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  // Looked up by its text at each call, so label must be the translated one that fill_menu
  // displayed. A mismatch is a programming error and throws instead of leaving the submenu stale.
  const auto cascade = entry_index(parent, label);
  if (!cascade) throw Failure("Ihm_ctk.update_submenu: no entry " + label + " in " + parent);
  // With nothing to delete, the cascade is greyed out and the submenu is left as it was: its old
  // entries cannot be reached while the cascade is disabled.
  if (items.empty()) {
    Tcltk::call(parent, "entryconfigure", *cascade, "-state", "disabled");
    return;
  }
  // Takes the cascade out of the disabled state that an earlier, empty list may have left.
  Tcltk::call(parent, "entryconfigure", *cascade, "-state", "active");
  // Emptied before refilling, otherwise the names already listed would appear twice.
  Ihmcommon_ctk::clear_menu(submenu);
  std::vector<Ihmcommon_ctk::command_entry> entries;
  entries.reserve(items.size());
  // An entry runs long after this call, when the strings and functions passed by reference may be
  // gone, so [=] copies them into it. After the deletion it calls update_submenu with the same
  // arguments, which asks the source again, and the deleted name drops out of the menu.
  for (const auto& item : items)
    entries.push_back({item.second,
                       [=, name = item.second] {
                         delete_action(name);
                         update_submenu(submenu, label, parent, source, delete_action);
                       },
                       {}});
  Ihmcommon_ctk::rec_cascade(submenu, entries);
}

void update_definition_delete_menu(main_window&, main_session& session) {
  // This program has no submenu deleting algorithm definitions.
  (void)session.def_delete_menu;
}

std::vector<std::pair<std::string, std::string>> get_user_ogs() {
  // Operation groups come as plain names. The empty library part gives them the shape
  // update_submenu expects and lets all of them pass its filter.
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& name : Application::og_get_user_names()) out.emplace_back("", std::move(name));
  return out;
}

void update_og_delete_menu(main_window& mw, main_session& session) {
  // The capture refers to the main window's record itself and not to this function's parameter, so
  // it can still be used when an entry runs later.
  update_submenu(session.og_delete_menu, I18n::transl("Delete Operation Group"), session.algo_menu, get_user_ogs,
                 [&mw](const std::string& name) { Algorithm_ctk::delete_operation_group(mw, name); });
}

void update_operator_delete_menu(main_window& mw, main_session& session) {
  main_window* m = &mw;
  // The listing function is passed, not its result, so that each rebuild of the submenu sees the
  // operators as they are at that moment.
  update_submenu(session.operator_delete_menu, I18n::transl("Delete Operator"), session.archi_menu,
                 Architecture::operatortypes_list,
                 [m](const std::string& name) { Architecture_ctk::operator_definition_delete(*m, name); });
}

void update_media_delete_menu(main_window& mw, main_session& session) {
  main_window* m = &mw;
  update_submenu(session.media_delete_menu, I18n::transl("Delete Medium"), session.archi_menu,
                 Architecture::mediatypes_list,
                 [m](const std::string& name) { Architecture_ctk::media_definition_delete(*m, name); });
}

void update_architecture_delete_menu(main_window& mw, main_session& session) {
  main_window* m = &mw;
  // The operator, medium and architecture cascades share one parent menu and are told apart by
  // label alone. Their translations must differ, or the first match would be taken for the others
  // as well.
  update_submenu(session.archi_delete_menu, I18n::transl("Delete Architecture"), session.archi_menu,
                 Architecture::architectures_list,
                 [m](const std::string& name) { Architecture_ctk::architecture_definition_delete(*m, name); });
}

// ---------------------------------------------------------------------------
// Message printers

void print_start_message(const std::string& text_widget, const std::string& message) {
  // The line break in front parts a start message from the text before it; print_end_message
  // passes its text on as it is.
  Ihmcommon_ctk::message_info(text_widget, "\n" + message);
}

void print_end_message(const std::string& text_widget, const std::string& message) {
  Ihmcommon_ctk::message_info(text_widget, message);
}

// The exclamation mark is added here, so callers pass their message without one.
void print_error(main_window& mw, const std::string& message) { Ihmcommon_ctk::error_message(mw, message + "!"); }

void print_ok_box(const std::string& parent, const std::string& message) {
  Ihmcommon_ctk::ok_message_box(parent, std::nullopt, message);
}

}  // namespace Ihm_ctk
