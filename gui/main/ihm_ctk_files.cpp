// The main window's application commands that its construction and its
// window-manager close call: opening the command line's file, the library
// submenu, the save question and the closing of the application.
#include "application/application.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/main/ihm_ctk.hpp"

namespace Ihm_ctk {

void open_file_name(main_window&, const std::string&, main_session&, const std::string&) { not_built("Open"); }

void update_lib_menu(main_window&, main_session&) {
  // The library submenu stays empty until the library commands exist.
}

bool save_changed_file(main_window&, const std::string&, main_session& session) {
  if (!session.has_changed()) return true;
  // Without the save question, a changed application is kept: the caller
  // stops.
  not_built("Save question");
  return false;
}

void close_application(main_window& mw, main_session& session) {
  // The classic algorithm, architecture and schedule windows are closed by
  // their editors, which add themselves to the lists of `mw`.
  for (const auto& viewer : mw.code_viewers) Tcltk::destroy(viewer);
  mw.code_viewers.clear();
  const Ihmcommon_ctk::window_registry registered = mw.window_registry;
  for (const auto& entry : registered) Ihmcommon_ctk::generic_window_close(mw, entry.first);
  mw.m4x_editors.clear();
  session.adequation_result = stored_result{};
  Cor_event::close_done();
  Application::close();
}

}  // namespace Ihm_ctk
