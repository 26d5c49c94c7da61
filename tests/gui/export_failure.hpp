// The exports of a window onto a name that cannot be written, as a user
// meets them: what is planted at the name (a FIFO, a link to a device, a
// directory) or a name the system refuses, the save dialog answered with it
// (and Yes to its question about replacing a file found there), then the box
// that says why, answered with OK.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/i18n.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/dot_ctk.hpp"
#include "gui_fixture.hpp"
#include "replace_question.hpp"
#include "support/fifo_guard.hpp"
#include "support/guards.hpp"
#include "support/scratch.hpp"

namespace Gui_test {

// What is at the name the export writes before it runs.
enum class planted { fifo, device_link, directory, nothing };

// One export: the label of the menu entry, the name typed in the dialog,
// the name the export writes (the typed one, or the JPEG's with ".jpg"),
// what is planted there, and the reason the box gives after that name.
struct export_row {
  std::string entry;
  std::string typed;
  std::string written;
  planted at = planted::fifo;
  std::string reason = ": not a regular file";
};

// A base name longer than the file system takes ("File name too long").
inline std::string overlong_name(const std::string& extension) { return std::string(300, 'n') + extension; }

// Each export of the rows through `invoke` (which runs the entry of that
// label, asking for the file in a save dialog under `window`), in a
// directory of its own: the modal box under `box_parent` is titled "Error"
// (translated) and says "<path written><reason>!"; nothing goes to standard
// error; what was planted stays as it was, and nothing else is left in the
// directory beside a stand-in for Ghostscript, which makes a picture of a
// few bytes.
inline void check_exports_refused(const std::string& window, const std::string& box_parent,
                                  const std::vector<export_row>& rows,
                                  const std::function<void(const std::string& entry)>& invoke) {
  const std::string dir = Test_support::scratch_dir("export_refused");
  const std::string gs = dir + "/fake-gs";
  std::ofstream(gs) << "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in -sOutputFile=*) printf picture > "
                       "\"${a#-sOutputFile=}\";; esac; done\n";
  ::chmod(gs.c_str(), 0755);
  const Test_support::value_guard<std::string> guard(Dot_ctk::gs_command(), gs);
  std::vector<std::unique_ptr<Test_support::fifo_guard>> fifos;
  std::vector<std::string> expected{"fake-gs"};
  for (const export_row& r : rows) {
    const std::string path = dir + "/" + r.written;
    if (r.at == planted::fifo) fifos.push_back(std::make_unique<Test_support::fifo_guard>(path));
    if (r.at == planted::device_link) std::filesystem::create_symlink("/dev/null", path);
    if (r.at == planted::directory) std::filesystem::create_directory(path);
    if (r.at != planted::nothing) expected.push_back(r.written);
  }
  for (const export_row& r : rows) {
    SCOPED_TRACE(r.entry + " " + r.typed.substr(0, 20));
    // Without a directory of the window's, the dialog opens in the one it
    // showed last, which an earlier test may have removed: it would stop
    // on a box of its own.
    Tcltk::call("namespace", "eval", "::tk::dialog::file", "");
    Tcltk::set_var("::tk::dialog::file::__tk_filedialog(selectPath)", dir);
    const std::string typed = dir + "/" + r.typed;
    when_toplevel(window, [typed](const std::string& d) { answer_file_dialog(d, typed); }, "TkFDialog");
    // The dialog asks about replacing only what it finds at the typed name.
    if (r.at != planted::nothing && r.typed == r.written) answer_replace(window);
    std::string title, text;
    when_modal(box_parent, [&](const std::string& box) {
      title = Tcltk::call("wm", "title", box);
      if (const auto t = find_widget(box, "Text")) text = Tcltk::call(*t, "get", "1.0", "end-1c");
      Tcltk::call(*find_widget(box, "Button"), "invoke");
    });
    EXPECT_EQ(capture_stderr([&] { invoke(r.entry); }), "");
    EXPECT_EQ(title, I18n::transl("Error"));
    EXPECT_EQ(text, dir + "/" + r.written + r.reason + "!");
  }
  for (const auto& f : fifos) EXPECT_TRUE(f->still_there());
  for (const export_row& r : rows) {
    const std::string path = dir + "/" + r.written;
    if (r.at == planted::device_link) {
      EXPECT_EQ(std::filesystem::read_symlink(path), "/dev/null");
    }
    if (r.at == planted::directory) {
      EXPECT_TRUE(std::filesystem::is_empty(path)) << path;
    }
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// The rows every graph window's Edit menu ("Postscript File", "Jpeg
// File") refuses: a FIFO and a link to a device at the PostScript name, a
// name too long, a FIFO at the picture's name and a directory at the one
// made of a name typed with another extension (the dialog itself enters a
// directory typed whole).
inline std::vector<export_row> graph_export_rows() {
  const std::string ps = "Postscript File", jpg = "Jpeg File";
  return {
      {ps, "pipe.ps", "pipe.ps"},
      {ps, "null.ps", "null.ps", planted::device_link},
      {ps, overlong_name(".ps"), overlong_name(".ps"), planted::nothing, ": File name too long"},
      {jpg, "pipe.jpg", "pipe.jpg"},
      {jpg, "folder.jpeg", "folder.jpg", planted::directory},
  };
}

}  // namespace Gui_test
