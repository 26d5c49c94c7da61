// What the GUI tests share: a fresh toplevel per test, actions scheduled
// from the event loop to answer the dialogs a call blocks on, reading
// widget state back through Tk, closing a window as the window manager
// does, and screenshots for a person to look at.
//
// The test program starts its own virtual X display (gui_main.cpp) and
// opens Tk once; every test builds its widgets inside `top` and leaves
// nothing behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/common/tcltk.hpp"
#include "support/scratch.hpp"

namespace Gui_test {

// A fresh toplevel for one test; every window the test made under "." is
// destroyed afterwards.
class Gui_fixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string top;
};

// Runs `act` from the event loop with the first window that `find` gives,
// looking again every few milliseconds until one appears. When none appears
// within 10 s, the test fails and every toplevel is destroyed, which ends
// any wait.
void when_found(std::function<std::optional<std::string>()> find, std::function<void(const std::string&)> act);

// The newest toplevel child of the parent whose class is `cls`.
std::optional<std::string> newest_toplevel(const std::string& parent, const std::string& cls = "Toplevel");
// The first descendant of the window (itself included) of that class, or of
// its themed twin ("TButton" for "Button"), whose option `option` has the
// value `value`; for finding a button by its text.
std::optional<std::string> find_widget(const std::string& window, const std::string& cls,
                                       const std::string& option = "", const std::string& value = "");
// `when_found` for the newest toplevel of the parent of that class ("Dialog"
// for Tk's message boxes, "TkFDialog" for its file dialogs).
void when_toplevel(const std::string& parent, std::function<void(const std::string&)> act,
                   const std::string& cls = "Toplevel");

// `when_toplevel` for a dialog that `act` answers: once `act` has run, the
// dialog has 10 s to close; one still open then fails the test and is
// destroyed, so that a dialog that ignores its answer never leaves the test
// waiting for ever.
void when_dialog(const std::string& parent, std::function<void(const std::string&)> act);
// `when_dialog` for the newest toplevel child of the parent whose title
// starts with `title`, whatever other windows are open beside it.
void when_dialog_titled(const std::string& parent, const std::string& title,
                        std::function<void(const std::string&)> act);
// `when_dialog` for a modal dialog: `act` runs once the newest toplevel of
// the parent holds the grab, and so has the keyboard focus it asked for
// (the modal run takes the grab and gives the focus at once).
void when_modal(const std::string& parent, std::function<void(const std::string&)> act);

// Waits until the window is shown and Tk has handled its mapping (the
// keyboard focus a new window asked for is in place only then).
void wait_shown(const std::string& window);
// A key pressed in the widget, as the display sends it: the widget takes
// the keyboard focus first (Tk gives keys only to the focus).
void press_key(const std::string& widget, const std::string& event);

// Answers Tk's file dialog: the name typed in its entry and OK, or Cancel
// when there is no name.
void answer_file_dialog(const std::string& dialog, const std::optional<std::string>& name);

// Sends the window manager's "delete window" request to the toplevel, as
// the close button of its frame does.
void wm_close(const std::string& toplevel);
// The same request sent to an X window of any program.
void send_delete_request(unsigned long xwindow);

// Saves a picture of the window in the screenshots directory as
// <name>.png; returns its path.
std::string screenshot(const std::string& window, const std::string& name);
// Saves the rectangle (x, y, w, h) of an X window (any program's, or the
// root window) in the same way.
std::string save_picture(unsigned long xwindow, int x, int y, int w, int h, const std::string& name);

// A file "x" in a scratch directory of the test, made the working
// directory for the scope: the hostile texts of the tests hold "rm x",
// which would remove it if they ever ran. `alive` tells whether it is
// still there.
class canary {
 public:
  canary() : dir_(Test_support::scratch_dir("canary")), old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_);
    std::ofstream("x") << "keep";
  }
  canary(const canary&) = delete;
  canary& operator=(const canary&) = delete;
  ~canary() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  bool alive() const { return std::filesystem::exists(std::filesystem::path(dir_) / "x"); }

 private:
  std::string dir_;
  std::filesystem::path old_;
};

// Everything written on standard error while `fn` runs.
std::string capture_stderr(const std::function<void()>& fn);

// Runs the event loop until `done` or 10 s have passed; false on time-out.
bool pump_until(const std::function<bool()>& done);

}  // namespace Gui_test
