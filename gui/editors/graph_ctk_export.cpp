// The exports of the graph canvas: its PostScript, as Tk makes it, and a
// JPEG picture made from it by Ghostscript.
#include <optional>
#include <string>
#include <vector>

#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "common/regular_file.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/dot_ctk.hpp"
#include "gui/editors/graph_ctk.hpp"
#include "gui/editors/graph_ctk_internal.hpp"

namespace Graph_ctk {

namespace {

// Tk's save dialog over the canvas's window, offering one file type; ""
// when it is cancelled.
std::string ask_file(const canvas_graph& g, const char* type_name, const char* extension,
                     bool default_extension) {
  std::vector<Tcltk::arg> command{"tk_getSaveFile", "-parent", Tcltk::toplevel_of(g.canvas), "-filetypes",
                                  Tcltk::list(Tcltk::list(type_name, std::vector<std::string>{extension}))};
  if (default_extension) {
    command.emplace_back("-defaultextension");
    command.emplace_back(extension);
  }
  if (g.export_dir) {
    const std::string dir = g.export_dir();
    if (!dir.empty()) {
      command.emplace_back("-initialdir");
      command.emplace_back(dir);
    }
  }
  return Tcltk::callv(command);
}

// The chosen file without its extension: its directory joined with its
// base name cut at the last dot that does not begin it.
std::string stem_path(const std::string& chosen) {
  const std::size_t slash = chosen.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = chosen.rfind('.');
  if (dot != std::string::npos && dot > base) return chosen.substr(0, dot);
  return chosen;
}

// A path as Ghostscript must receive it: one that is not absolute gets
// "./" (a name starting with "|" would be a command to run, one starting
// with "-" an option).
std::string explicit_path(const std::string& path) { return path.starts_with('/') ? path : "./" + path; }

// Ghostscript reads "%" in an output file name as the start of a page
// number format: each is doubled to stand for itself.
std::string gs_output_file(const std::string& path) {
  std::string out;
  for (char ch : explicit_path(path)) {
    out += ch;
    if (ch == '%') out += '%';
  }
  return out;
}

}  // namespace

void postscript(canvas_graph& g) {
  const std::string file = ask_file(g, "PostScript Files", ".ps", true);
  if (file.empty()) return;
  // Saved as every file is: a FIFO or a device at the name is refused.
  Basic::file_write(file, Tcltk::call(g.canvas, "postscript"));
}

void jpeg(canvas_graph& g) {
  const std::string file = ask_file(g, "JPEG Files", ".jpg", false);
  if (file.empty()) return;
  jpeg_to(g, file);
}

void jpeg_to(canvas_graph& g, const std::string& chosen) {
  const std::string p = stem_path(chosen);
  // Ghostscript reads and writes new files of our own beside the picture
  // (never a user's file of a fixed name); the picture it made is then read
  // back and saved at the chosen name as every file is, so that a FIFO or a
  // device found there is refused, never opened. A signal that ends the
  // program meanwhile ends Ghostscript and removes both files, as it
  // removes the temporary of a save.
  const Basic::temporary_file ps(p + "tmp", ".ps", Tcltk::call(g.canvas, "postscript"));
  const Basic::temporary_file jpg(p + "tmp", ".jpg", "");
  const std::vector<std::string> command{Dot_ctk::gs_command(), "-q", "-dNOPROMPT", "-dNOPAUSE", "-dBATCH",
                                         "-sDEVICE=jpeg", "-sPAPERSIZE=a4",
                                         "-sOutputFile=" + gs_output_file(jpg.path()), explicit_path(ps.path())};
  const auto show = [&g](const std::string& message) {
    Tcltk::call("tk_messageBox", "-parent", Tcltk::toplevel_of(g.canvas), "-title",
                "Error: cannot output JPEG image", "-message", message, "-icon", "warning", "-type", "ok");
  };
  try {
    Basic::exec(command, Basic::child_policy::ended);
  } catch (const Failure& f) {
    show(f.message());
    return;
  }
  // A Ghostscript that ends well may still have made no picture (one that
  // lacks the device, or a stand-in for it): no empty file is saved.
  const std::optional<std::string> picture = Regular_file::read_if_exists(jpg.path());
  if (!picture || picture->empty()) {
    show("The command \"" + Basic::string_of_command(command) + "\" made no JPEG image");
    return;
  }
  Basic::file_write(p + ".jpg", *picture);
}

void export_showing_failure(canvas_graph& g, void (*action)(canvas_graph&)) {
  try {
    action(g);
  } catch (const Sys_error& e) {
    const std::string message = e.msg() + "!";
    if (g.on_export_failure)
      g.on_export_failure(message);
    else
      Ihmcommon_ctk::ok_message_box(Tcltk::toplevel_of(g.canvas), I18n::transl("Error"), message);
  }
}

}  // namespace Graph_ctk
