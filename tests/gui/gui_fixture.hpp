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
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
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

// How long a test waits for what it expects (a window, a dialog closing, a
// file another program writes) before it fails. The waits look again every
// few milliseconds and end as soon as the condition holds: this is a bound
// for a loaded machine (a load of 30 on 8 processors makes the programs of
// a sanitizer build many times slower), not a delay.
inline constexpr std::chrono::seconds patience{60};

// Runs `act` from the event loop with the first window that `find` gives,
// looking again every few milliseconds until one appears. When none appears
// within `patience`, the test fails and every toplevel is destroyed, which
// ends any wait.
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
// dialog has `patience` to close; one still open then fails the test and is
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

// A picture of a window as the screen shows it: its pixels row by row, each
// 0xRRGGBB. Tests look at it for what only the screen shows (a colour, a
// window drawn at all) and compare pictures taken at different times.
struct picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  bool empty() const { return pixels.empty(); }
  std::uint32_t at(int x, int y) const {
    return pixels.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
  }
  // The number of pixels of that colour.
  std::size_t count(std::uint32_t rgb) const;
  // The rectangle (x, y, w, h) of the picture, cut to what the picture has.
  picture part(int x, int y, int w, int h) const;
  // True when the picture holds more than one colour: the window is drawn.
  bool drawn() const;
  bool operator==(const picture&) const = default;
};

// The colour Tk gives the name ("red", "#ff8000", "grey86") as
// 0xRRGGBB.
std::uint32_t rgb(const std::string& colour);

// The picture of the window of this process, its toplevel raised first (a
// window opened later covers it otherwise).
picture picture_of(const std::string& window);
// The rectangle (x, y, w, h) of an X window (any program's, or the root
// window); empty when it cannot be read.
picture grab(unsigned long xwindow, int x, int y, int w, int h);
// Saves the picture as <name>.png in the screenshots directory, for a person
// to look at; returns its path ("" for an empty picture). The file is
// replaced at once, never seen half written.
std::string save(const picture& p, const std::string& name);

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

// Runs the event loop until `done`, or `patience` has passed; false on
// time-out. `done` is looked at after every event and every 10 ms, so it may
// wait for what happens outside this process (a file or a window of another
// program) as well as for the events of this one.
bool pump_until(const std::function<bool()>& done);

// Runs the program (searched in PATH; args[0] is its name) with the
// arguments and waits for it, `limit` at most: one still running then is
// killed. Its standard output and error go to the file `output` when one is
// named (to /dev/null otherwise); `environment` holds "NAME=value" texts
// changing ours for it (an empty value removes the variable). Its exit
// status, 127 when it could not start, 128 + the signal when a signal ended
// it; none when it was killed for running too long.
std::optional<int> run_program(const std::vector<std::string>& args, const std::string& output = "",
                               const std::vector<std::string>& environment = {},
                               std::chrono::seconds limit = patience);
// Our environment changed as `run_program` changes it: the texts to give to
// a program started here.
std::vector<std::string> environment_with(const std::vector<std::string>& changes);
// Starts the program as `run_program` does, without waiting for it: its
// standard output and error into the files `out` and `err` ("" for
// /dev/null, one file when both are the same name), in the working
// directory when one is named. Its process id; -1 when it could not start.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& out, const std::string& err, const std::string& directory = "");

// Runs the test of this program named "Suite.Name" in a fresh run of the test
// program on the same display, for a test that needs the state the
// program's libraries have at its start (what earlier tests may have
// changed for good). Name it "Suite.DISABLED_Name": the ordinary run passes
// it over. Succeeds when it ran and passed; its output is the failure
// message otherwise.
::testing::AssertionResult passes_in_fresh_program(const std::string& test);
// Runs that test as `passes_in_fresh_program` does, its output into the
// file `output`, our environment changed for it as `environment` says
// ("NAME=value" texts): its exit status (128 + the signal when a signal
// ended it), none when it did not end. The scratch directory of its run is
// removed however it ended.
std::optional<int> run_in_fresh_program(const std::string& test, const std::string& output,
                                        const std::vector<std::string>& environment = {});

}  // namespace Gui_test
