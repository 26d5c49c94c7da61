// The File commands of the main window: opening, saving and closing the
// application, the save question, the Included Libraries submenu and the
// library directories.
#include <algorithm>
#include <ctime>
#include <map>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "common/change.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/napp_v.hpp"
#include "common/printf.hpp"
#include "common/version.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "files/write_v7.hpp"
#include "gencode/applicatifkernel.hpp"
#include "graphs/schedule.hpp"
#include "gui/browser/code_editor_v7.hpp"
#include "gui/browser/view.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/ctkutils.hpp"
#include "gui/common/graphic_tools.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/architecture_ctk.hpp"
#include "gui/main/ihm_ctk.hpp"

namespace Ihm_ctk {

namespace {

// The coordinates manager of the definition editor's drawings.
Coord_mgr::coords_manager& coords() { return Graphic_tools::get_coords_manager(*Graphic_tools::get()); }

// The base name without its extension (the whole base name when it has
// none).
std::string stem(const std::string& file) {
  // Only the last dot counts and a leading dot does not start an extension: "plant.v2.cvn" gives
  // "plant.v2", while ".cvn" stays whole because its dot is at index 0.
  const std::string base = basename(file);
  const std::size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// The file name the user-code unit derives the user-code file from: the
// application file with an extension, in its directory.
std::string with_extension(const std::string& file) { return dirname(file) + "/" + stem(file) + ".cvn"; }

// Tk's "-filetypes" value of one entry: the label and ".cvn".
std::string corvane_file_types(const std::string& label) {
  // Tk wants a list of entries, each a label paired with a list of extensions, hence three nested
  // merges. Each level does its own quoting, so a label with a space survives: "Corvane files"
  // ends as {{Corvane files} .cvn}.
  return Tcltk::merge({Tcltk::merge({label, Tcltk::merge({".cvn"})})});
}

// Processor time of this process, not elapsed time: waiting for the disk adds nothing to a
// difference of two readings.
double processor_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// "Cannot open <file>" and why, from the text of the failure: the system's
// reason ("not a regular file", "No such file or directory"), after the
// file's name when the failure names that file, or the whole text when it
// names another (the user-code file beside it).
std::string cannot_open(const std::string& file, const std::string& failure) {
  // The separator is part of the prefix, so only a failure that starts with exactly this file's
  // name is shortened. For "/tmp/a.cvn", the text "/tmp/a.cvn: not a regular file" leaves "not a
  // regular file", and the name appears once in the message.
  const std::string named = file + ": ";
  const std::string reason = failure.starts_with(named) ? failure.substr(named.size()) : failure;
  return Printf::sprintf(I18n::ftransl("Cannot open %s"), file) + I18n::transl(":") + " " + reason;
}

// The question with "Cancel" last and the default: the index of the button.
int question(const std::string& text, const std::vector<std::string>& buttons) {
  // The default is the last index, so callers must put Cancel last: {Save, Cancel} makes button 1
  // the default. They test the returned index by position, so reordering a button list means
  // changing the tests on it.
  return Ihmcommon_ctk::dialog_create(I18n::transl("Question"), text, static_cast<int>(buttons.size()) - 1,
                                      buttons);
}

}  // namespace

// ---------------------------------------------------------------------------
// Open

void open_file(main_window& mw, const std::string& top, main_session& session) {
  if (session.adequation_running) return;
  // The current application is closed before the file dialog appears. A refusal here, from Cancel
  // or a failed save, leaves it open and shows no dialog.
  if (!close_file(mw, top, session)) return;
  const std::string answer = Tcltk::call("tk_getOpenFile", "-parent", top, "-filetypes",
                                         corvane_file_types("Corvane files"), "-initialdir", mw.current_dir);
  // An empty answer means the dialog was cancelled. The previous application is closed by then, so
  // the window stays without one.
  if (answer.empty()) return;
  mw.current_dir = dirname(answer);
  open_file_name(mw, top, session, answer);
}

// Expects the previous application to be closed already, as open_file does. Syntax and semantic
// errors come back through the handlers and do not stop the opening: the title and the editors
// still come up on what could be read. Only a Sys_error skips those steps.
void open_file_name(main_window& mw, const std::string& top, main_session& session, const std::string& file) {
  try {
    // Cleared before reading because the two error handlers set it while open_corvane_file runs;
    // clearing it afterwards would lose what they recorded.
    mw.read_errors = false;
    open_corvane_file([&mw](const std::string& line) { Ihmcommon_ctk::message_info(mw.info_text, line); },
                      [&mw](const std::vector<Read::file_errors>& e) { on_sem_errors(mw, e); },
                      [&mw](const std::string& f, std::int64_t line, const std::string& message) {
                        on_read_error(mw, f, line, message);
                      },
                      [] {}, session, file);
    update_menus(mw, session, top);
    // Set only after the reading, so a file that raises Sys_error does not become the
    // application's name and a later Save cannot target it.
    mw.file_name = file;
    main_window_title(top, session, mw.file_name);
    open_new_edition_window(session, mw, top);
    archi_main_open(mw, session);
  } catch (const Sys_error& e) {
    print_ok_box(mw.frame, cannot_open(file, e.msg()));
  }
}

void open_corvane_file(const message_printer& print, const sem_errors_handler& on_sem,
                       const read_error_handler& on_read, const std::function<void()>& old_format,
                       main_session& session, const std::string& file) {
  // Semantic errors are kept here and reported only after the conversion below, so that on_sem
  // runs when the application already has its napp_object.
  std::optional<std::vector<Read::file_errors>> sem_errors;
  try {
    const double t0 = processor_seconds();
    std::optional<Adequation_spec::adequation_graph> result = Read::open_corvane_file(file);
    // A result read from a file has no scheduler state, hence the nullopt. The saving code then
    // rebuilds the schedules from the graph, and display_latency_schedule returns without a chart.
    session.adequation_result = stored_result{std::move(result), std::nullopt};
    // Reached only when the reader threw nothing, so a file with errors gets no "Parsing Done"
    // line.
    print(Printf::sprintf(I18n::ftransl("Parsing Done :%g s"), processor_seconds() - t0));
  } catch (const Read::Error& e) {
    // The stored result is left as it was, and control goes on below: what the reader put into the
    // application before the error is still converted.
    on_read(e.file(), e.line(), e.text());
  } catch (const Read::Sem_errors& e) {
    std::optional<Adequation_spec::adequation_graph> result;
    // The copy gives the session a graph of its own that does not depend on the exception, which
    // ends with this handler. Without a result in the exception, an empty one is stored.
    if (e.result()) result = Adequation_spec::copy_graph(*e.result());
    session.adequation_result = stored_result{std::move(result), std::nullopt};
    sem_errors = e.files();
  }
  // The lists of the application model stay as the reader left them, newest
  // first: the writer relies on that order to write them back in file order.
  if (Version::old_file_format()) old_format();
  Application::application& app = Application::current();
  // Has to come before the user code is read, since set_user_code fills in the contents of this
  // object.
  app.napp_object = Fromalgo::convert_application(app, coords());
  if (sem_errors) on_sem(*sem_errors);
  try {
    // An empty return means there is no user code to set, and the application opens without it. An
    // error in that file is reported through the same handler as a syntax error of the
    // application.
    if (const auto codes = Applicatifkernel::open_cvc_file(with_extension(file)))
      Applicatifkernel::Interactive::set_user_code(*codes, app.napp_object->get_content());
  } catch (const Applicatifkernel::Error& e) {
    on_read(e.file(), e.line(), e.text());
  }
}

void on_read_error(main_window& mw, const std::string& file, std::int64_t line, const std::string& message) {
  // Lets Tk finish its pending redraws first, so the windows are drawn before the box takes over.
  Tcltk::update_idletasks();
  // Remembered past the box: save_file asks "Save anyway?" as long as this is set, since the file
  // on disk may hold more than what was read.
  mw.read_errors = true;
  read_error_message_box(mw.frame, file, line, message);
}

void on_sem_errors(main_window& mw, const std::vector<Read::file_errors>& errors) {
  mw.read_errors = true;
  show_semantic_errors(mw.frame, errors);
}

void read_error_message_box(const std::string& parent, const std::string& file, std::int64_t line,
                            const std::string& message) {
  const std::string colon = I18n::transl(":");
  print_ok_box(parent, basename(file) + colon + " " + std::to_string(line) + colon + "\n" + message + "\n");
}

void show_semantic_errors(const std::string& parent, const std::vector<Read::file_errors>& errors) {
  // One box for each file with errors. They are not modal, so the loop does not wait for an answer
  // and the opening goes on behind them.
  for (const auto& f : errors)
    Ihmcommon_ctk::ok_message_box_non_modal(parent, Printf::sprintf(I18n::ftransl("Errors %s - semantic"), f.file),
                                            Read::string_of_error_list(f.errors));
}

// ---------------------------------------------------------------------------
// Save

std::string user_code_file_name(const std::string& file) { return dirname(file) + "/" + stem(file) + ".cvc"; }

bool save_file(main_window& mw, const std::string& top, main_session& session) {
  // An application without a name has to get one first, so Save turns into Save As and returns its
  // outcome.
  if (!mw.file_name) return save_as_file(mw, top, session);
  if (!mw.read_errors) return save_file_name(mw, top, session, *mw.file_name);
  // Only button 0, Save, goes on. The false returned for Cancel also stops a Close or Quit that
  // led here through save_changed_file.
  if (question(I18n::transl("Save anyway?"), {I18n::transl("Save"), I18n::transl("Cancel")}) != 0) return false;
  mw.read_errors = false;
  return save_file_name(mw, top, session, *mw.file_name);
}

bool save_as_file(main_window& mw, const std::string& top, main_session& session) {
  std::string answer = Tcltk::call("tk_getSaveFile", "-parent", top, "-defaultextension", ".cvn", "-filetypes",
                                   corvane_file_types(I18n::transl("Corvane files")), "-initialdir", mw.current_dir);
  // Cancelling the dialog counts as not saved, so a Close in progress stops too.
  if (answer.empty()) return false;
  // The size test comes first because size() - 4 would wrap around on a shorter name. The
  // comparison is case-sensitive: "plan" becomes "plan.cvn", and "plan.CVN" becomes
  // "plan.CVN.cvn".
  if (answer.size() < 4 || answer.compare(answer.size() - 4, 4, ".cvn") != 0) answer += ".cvn";
  mw.current_dir = dirname(answer);
  // The application takes the new name only once it is saved there: after
  // a failed save, its name and the title stay those of the last file.
  return save_file_name(mw, top, session, answer);
}

bool save_file_name(main_window& mw, const std::string& top, main_session& session, const std::string& file) {
  try {
    const std::string cvc = user_code_file_name(file);
    // Both files are checked before either is written, so a refusal for the user-code file comes
    // while the application file is still untouched.
    Basic::check_write_permission(file);
    Basic::check_write_permission(cvc);
    Application::application& app = Application::current();
    // Both files are written before the application counts as saved: a
    // failed write keeps it changed, so that Close and Quit still ask.
    const auto& [graph, state] = session.adequation_result;
    // The result is written only when the session asks for it and there is one. The two uses of
    // *graph below rely on this test.
    const bool with_result = session.save_adequation && graph.has_value();
    // Declared outside the branch because schedules may point into it: it has to live until
    // application_save has returned.
    std::optional<Schedule::scheduler> rebuilt;
    const Schedule::scheduler* schedules = nullptr;
    if (with_result) {
      // A result with its scheduler state already has its schedules, and they are used in place
      // without a copy. One read back from a file has no state, so its schedules are worked out
      // again from the graph.
      if (state) {
        schedules = &state->schedules;
      } else {
        rebuilt = Schedule::schedules_of_result(*graph);
        schedules = &*rebuilt;
      }
    }
    // Without a result the writer gets null for both the graph and the schedules, in step with
    // with_result.
    Write_v7::application_save(file, coords(), with_result, with_result ? &*graph : nullptr, schedules);
    // The user code comes from the contents of the napp_object when there is one. Otherwise the
    // overload without contents writes the file.
    if (app.napp_object) {
      Applicatifkernel::Interactive::generate_cvc_file(with_extension(file), stem(file),
                                                       app.napp_object->get_content());
    } else {
      Applicatifkernel::generate_cvc_file(with_extension(file), stem(file));
    }
    // From here on both writes have succeeded, so the name, the unchanged state and the title move
    // together to the new file.
    mw.file_name = file;
    session.set_uptodate();
    main_window_title(top, session, mw.file_name);
    return true;
  } catch (const Message_exception& e) {
    // The name and the changed state are untouched at this point. The false tells
    // save_changed_file, and through it close_file, to keep the application open.
    print_error(mw, e.msg());
    return false;
  }
}

bool save_changed_file(main_window& mw, const std::string& top, main_session& session) {
  // What the user-code editors hold counts as a change.
  Code_editor_v7::m4xeditor_store_all();
  // Has to follow the store above: text still sitting in an editor would otherwise not show up as
  // a change and would be lost on Close.
  if (!session.has_changed()) return true;
  // Both questions use the same positions, 0 to save, 1 to go on without saving and 2 to cancel,
  // so the tests below serve for either wording.
  const int answer = mw.file_name ? question(I18n::transl("Current file changed - Save?"),
                                             {I18n::transl("Save"), I18n::transl("Discard changes"),
                                              I18n::transl("Cancel")})
                                  : question(I18n::transl("Save current?"),
                                             {I18n::transl("Yes"), I18n::transl("No"), I18n::transl("Cancel")});
  if (answer == 0) return save_file(mw, top, session);
  // True means the caller may go on and close. Discarding gives true and Cancel gives false; after
  // Save the answer is whether the save worked.
  return answer == 1;
}

// ---------------------------------------------------------------------------
// Close and Quit

bool close_file(main_window& mw, const std::string& top, main_session& session) {
  // A run puts the application's definitions and its result back when it
  // ends: the application stays until then.
  if (session.adequation_running) return false;
  Ihmcommon_ctk::text_clean(mw.info_text);
  if (!save_changed_file(mw, top, session)) return false;
  // Past this point nothing can be refused any more: the user has saved, discarded or had no
  // changes.
  close_application(mw, session);
  mw.file_name.reset();
  // Set after the application is gone, so the empty one that follows does not count as changed and
  // the next Close does not ask.
  session.set_uptodate();
  main_window_title(top, session, std::nullopt);
  update_menus(mw, session, top);
  return true;
}

// The closing function is a hook that may be unset, in which case nothing happens here.
// close_archi and close_sched work the same way.
void close_algo(main_window& mw, const editor_window<Algorithm_ctk::algo_window>& win) {
  if (mw.close_algo_window) mw.close_algo_window(win);
}

void close_archi(main_window& mw, const editor_window<Architecture_ctk::archi_window>& win) {
  if (mw.close_archi_window) mw.close_archi_window(win);
}

void close_sched(main_window& mw, const editor_window<Schedule_ctk::schedule_window>& win) {
  if (mw.close_schedule_window) mw.close_schedule_window(win);
}

void close_win(main_window& mw, const Ihmcommon_ctk::window_type& type) {
  Ihmcommon_ctk::generic_window_close(mw, type);
}

// Asks nothing and saves nothing: close_file must have settled the changes first. The windows go
// before the stored result and the application, so no editor is left showing data that has been
// dropped.
void close_application(main_window& mw, main_session& session) {
  // Each list is walked on a copy: an editor removes its window from the
  // list when it closes it.
  for (const auto& win : std::vector(mw.algo_windows)) close_algo(mw, win);
  // Empties the list even when the hook was unset or left its entry in place.
  mw.algo_windows.clear();
  for (const auto& win : std::vector(mw.archi_windows)) close_archi(mw, win);
  mw.archi_windows.clear();
  for (const auto& win : std::vector(mw.schedule_windows)) close_sched(mw, win);
  mw.schedule_windows.clear();
  code_close_all(mw);
  // Copied for the same reason as the lists above: closing a window may change the registry while
  // it is walked.
  const Ihmcommon_ctk::window_registry registered = mw.window_registry;
  for (const auto& entry : registered) close_win(mw, entry.first);
  mw.m4x_editors.clear();
  session.adequation_result = stored_result{};
  Cor_event::close_done();
  Application::close();
}

void quit(main_window& mw, const std::string& top, main_session& session) {
  // Destroying the toplevel ends the event loop and so the program. When close_file refuses,
  // because of a running adequation, Cancel or a failed save, the window stays.
  if (close_file(mw, top, session)) Tcltk::destroy(top);
}

// ---------------------------------------------------------------------------
// Editor windows

void open_new_edition_window(main_session& session, main_window& mw, const std::string& top) {
  Application::application& app = Application::current();
  // An application read from a file got its object from open_corvane_file. A new one gets it here,
  // registered with the undo manager before the view shows it.
  if (!app.napp_object) {
    app.napp_object = Napp_v::create();
    UndoManager::register_obj(app.napp_object, UndoManager::get());
  }
  const std::string window = View::top_draw(mw, top, app.napp_object, nullptr, Graphic_tools::get());
  set_global_bindings(session, window);
}

void archi_main_open(main_window& mw, main_session& session) {
  const Architecture_ctk::bindings_installer installer = global_installer(session);
  const auto [library, name] = Application::get_main_archi();
  // An empty name means that no main architecture is chosen, so the definition dialog opens
  // instead of an architecture window.
  if (name.empty())
    Architecture_ctk::architecture_definition_edit(mw, installer);
  else
    Architecture_ctk::archi_open(mw, installer, library, name);
}

// ---------------------------------------------------------------------------
// Libraries

namespace {

// The Tk variables of each library submenu's check entries, unset when the
// submenu is rebuilt.
std::map<std::string, std::vector<std::string>>& lib_menu_variables() {
  // Keyed by the menu's path and kept between calls, so that the next rebuild of the same submenu
  // can find and unset the variables of this one.
  static std::map<std::string, std::vector<std::string>> vars;
  return vars;
}

}  // namespace

void update_lib_menu(main_window& mw, main_session& session) {
  // The entries go before their variables, so no check entry is left tied to a variable that has
  // been unset.
  Ihmcommon_ctk::clear_menu(session.lib_menu);
  auto& vars = lib_menu_variables()[session.lib_menu];
  for (const auto& v : vars) Tcltk::unset_var(v);
  vars.clear();
  Read::update_libraries();
  std::vector<Application::library> libs = Read::library_table();
  std::stable_sort(libs.begin(), libs.end(), [](const Application::library& a, const Application::library& b) {
    return Application::libraries_compare(a, b) < 0;
  });
  // The menu commands run long after this call returns. They hold these two pointers, so the
  // window and the session must outlive the menu, while the library is captured by value.
  main_window* m = &mw;
  main_session* s = &session;
  for (const auto& lib : libs) {
    const std::string name = Application::get_library_name(lib);
    const bool included = Application::is_included_library(name);
    // The variable starts with the library's present state, so the check mark is right as soon as
    // the menu is shown. The command captures the same state, which is why the menu has to be
    // rebuilt after each toggle.
    const std::string var = Tcltk::new_variable(session.lib_menu, included ? "1" : "0");
    vars.push_back(var);
    Tcltk::call(session.lib_menu, "add", "checkbutton", "-label", name, "-variable", var, "-onvalue", "1",
                "-offvalue", "0", "-command",
                Tcltk::command(session.lib_menu, [m, s, lib, included] { toggle_library(*m, *s, lib, included); }));
  }
}

void remove_defs(const std::string& library, const std::vector<std::pair<std::string, std::string>>& pairs,
                 const std::function<void(const std::string&, const std::string&)>& delete_fn) {
  for (const auto& [lib, name] : pairs)
    if (lib == library) delete_fn(lib, name);
}

namespace {

void remove_library(main_window& mw, const Application::library& lib, const std::string& name) {
  Application::application& app = Application::current();
  if (!app.napp_object) return;
  // Tested before anything is deleted, so a library still in use stays complete.
  if (Napp_v::is_referenced_library(*app.napp_object, name)) {
    print_error(mw, Printf::sprintf(I18n::ftransl("Library %s - used"), name));
    return;
  }
  // The names are gathered first and deleted afterwards, because deleting changes the list of
  // definitions being read.
  std::vector<std::pair<std::string, std::string>> algos;
  for (const auto& d : Application::get_algo_definitions()) algos.emplace_back(d->library, d->name);
  remove_defs(name, algos, Algorithm::algo_delete);
  remove_defs(name, Architecture::operatortypes_list(), Architecture::operator_definition_delete);
  remove_defs(name, Architecture::mediatypes_list(), Architecture::media_definition_delete);
  remove_defs(name, Architecture::architectures_list(), Architecture::architecture_delete);
  Application::remove_library(lib);
  // Same pattern as above: iter_def only collects the pointers, and the removal waits until the
  // walk is over.
  std::vector<Definition::definition*> defs;
  Napp_v::iter_def(
      [&](Definition::definition& d) {
        if (d.header.lib == name) defs.push_back(&d);
      },
      *app.napp_object);
  for (auto* d : defs) Napp_v::remove_def(*d, *app.napp_object);
  // Sent once, after all the removals, so the windows refresh on the final state and not on a
  // half-removed library.
  Cor_event::change_done(*app.napp_object, Change::change::add_definitions);
}

void include_library(main_window& mw, const Application::library& lib, const std::string& name) {
  try {
    // Errors are shown and not passed on. Control continues below, so the definitions that were
    // read in spite of them are still converted.
    Read::open_corvane_library(Application::get_library_file_name(lib));
  } catch (const Read::Error& e) {
    read_error_message_box(mw.frame, e.file(), e.line(), e.text());
  } catch (const Read::Sem_errors& e) {
    show_semantic_errors(mw.frame, e.files());
  }
  Application::application& app = Application::current();
  if (!app.napp_object) return;
  // Walks a copy, so the loop holds even if converting a definition changes the application's
  // list.
  for (const auto& d : std::vector(Application::get_algo_definitions()))
    if (d->library == name) Fromalgo::convert_def(std::nullopt, d, *app.napp_object, coords());
  Cor_event::change_done(*app.napp_object, Change::change::add_definitions);
}

}  // namespace

void toggle_library(main_window& mw, main_session& session, const Application::library& lib, bool included) {
  const std::string name = Application::get_library_name(lib);
  // The flag is the state before the click: true means the user has just unchecked the library.
  if (included) {
    remove_library(mw, lib, name);
  } else {
    include_library(mw, lib, name);
  }
  // Needed even when nothing changed: Tk flips the check mark on the click, and a refused removal
  // only gets its mark back through this rebuild.
  update_lib_menu(mw, session);
  // The classic algorithm and architecture windows refresh their menus on
  // the change event they receive.
}

void choose_lib_dirs(main_window& mw, main_session& session) {
  // The directories can change only while the application includes no library.
  if (!Application::get_app_libraries().empty()) {
    print_error(mw, I18n::transl("Some libraries are currently in use, cannot change directory"));
    return;
  }
  // The list is kept most recent first; the dialog shows it in the order
  // the directories were added.
  std::vector<std::string> dirs = Read::library_directories();
  // Stored as {b, a} when b was added last, the list is shown as {a, b}. The answer is reversed
  // again below before it is stored.
  std::reverse(dirs.begin(), dirs.end());
  const std::string top = Tcltk::toplevel_of(mw.frame);
  const std::string current_dir = mw.current_dir;
  const auto answer = Ctkutils::list_dialog_create(top, I18n::transl("Library Directories"), dirs, [top, current_dir] {
    return Ctkutils::chooseDirectory(top, I18n::transl("Choose Directory"), true, current_dir);
  });
  // No answer means the dialog was cancelled, which differs from an empty list: that one would go
  // on and clear the directories.
  if (!answer) return;
  std::vector<std::string> updated = *answer;
  std::reverse(updated.begin(), updated.end());
  // Assigns through the reference to the reader's own list, so the menu rebuild that follows looks
  // in the new directories.
  Read::library_directories() = updated;
  update_lib_menu(mw, session);
}

}  // namespace Ihm_ctk
