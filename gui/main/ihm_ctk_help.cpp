// The Help menu: the three HTML manuals of the installation in the external
// browser, its copyright file in the text viewer, and the About window.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/main/ihm_ctk.hpp"

namespace Ihm_ctk {

std::string absolute_filename(const std::string& name) {
  // An absolute name is returned as it is, without asking for the working directory.
  if (name.starts_with('/')) return name;
  std::vector<char> buffer(4096);
  // getcwd fails with ERANGE when the path does not fit, so the buffer doubles, 4096 to 8192 and
  // on, until it does. Another error, such as a deleted working directory, ends the loop with
  // Sys_error.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw Sys_error(std::string("getcwd: ") + std::strerror(errno));
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data()) + "/" + name;
}

std::string concat_filenames(const std::vector<std::string>& names) {
  if (names.empty()) return ".";
  // The slash is added only where one is missing: {"/opt/c/", "manual", "manual.html"} gives
  // "/opt/c/manual/manual.html". An empty first part adds none, so {"", "manual"} stays the
  // relative "manual" and does not turn into "/manual".
  std::string out = names.front();
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (!out.empty() && !out.ends_with('/')) out += '/';
    out += names[i];
  }
  return out;
}

namespace {

std::string page(const main_session& session, const char* directory, const char* file) {
  return absolute_filename(concat_filenames({session.instdir, directory, file}));
}

}  // namespace

std::string html_manual_root(const main_session& session) { return page(session, "manual", "manual.html"); }

std::string html_tutorial_root(const main_session& session) { return page(session, "tutorial", "tutorial.html"); }

std::string html_reference_root(const main_session& session) { return page(session, "reference", "reference.html"); }

void help_html(const main_session& session) { Ihmcommon_ctk::html_view("file://" + html_manual_root(session)); }

void tutorial_html(const main_session& session) { Ihmcommon_ctk::html_view("file://" + html_tutorial_root(session)); }

void reference_html(const main_session& session) { Ihmcommon_ctk::html_view("file://" + html_reference_root(session)); }

std::string copyright_file(const main_session& session) {
  return absolute_filename(concat_filenames({session.instdir, "COPYRIGHT.txt"}));
}

void copyright(main_window& mw, const main_session& session) {
  Ihmcommon_ctk::file_view(mw.frame, copyright_file(session));
}

// Packs from the top down, so the order of the calls is the order on the screen. An empty detail
// leaves the heading alone, without a blank line under it.
void create_label(const std::string& heading, const std::optional<std::string>& detail, const std::string& toplevel) {
  const auto& settings = Ihmcommon_ctk::settings();
  const std::string head = Tcltk::new_child(toplevel, "heading");
  Tcltk::call("label", head, "-text", heading, "-justify", "left", "-font", settings.underline_font);
  Tcltk::call("pack", head, "-side", "top", "-anchor", "w");
  if (!detail) return;
  const std::string text = Tcltk::new_child(toplevel, "detail");
  // The leading tab sets the detail in under its heading, as both labels are anchored to the left
  // edge.
  Tcltk::call("label", text, "-text", "\t" + *detail, "-justify", "center", "-font", settings.font);
  Tcltk::call("pack", text, "-side", "top", "-anchor", "w");
}

void ok_action(const std::string& toplevel) { Tcltk::destroy(toplevel); }

std::string about() {
  const std::string top = Tcltk::new_child(".", "about");
  Tcltk::call("toplevel", top);
  // A window manager may not show other characters in a title.
  const std::string word = I18n::n8transl("About");
  Tcltk::call("wm", "title", top, word + " " + Basic::banner());
  create_label(Basic::banner(), Basic::web_page(), top);
  create_label(Basic::group_name(), Basic::group_web_page(), top);
  create_label(Basic::maker_name(), Basic::maker_web_page(), top);
  create_label(Basic::inventor_heading(), Basic::inventor_email(), top);
  create_label(I18n::transl("Contributors") + I18n::transl(":"), Basic::contributors(), top);
  const std::string ok = Tcltk::child(top, "ok");
  // The path is captured by value because the button is pressed after about() has returned. The
  // two key bindings below do the same.
  Tcltk::call("button", ok, "-text", I18n::transl("OK"), "-command", Tcltk::command(ok, [top] { ok_action(top); }));
  Tcltk::call("pack", ok, "-side", "bottom", "-expand", 1);
  for (const char* key : {"<Key-Return>", "<Key-Escape>"}) Tcltk::bind(top, key, [top] { ok_action(top); });
  // Returned at once, without waiting for the window to close, so the caller gets the path of a
  // live window.
  return top;
}

}  // namespace Ihm_ctk
