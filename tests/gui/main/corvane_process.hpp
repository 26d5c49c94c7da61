// The interactive program run as a process on the test program's virtual
// display ($DISPLAY, which the test program set), driven from outside as a
// user would: its windows found by their titles, keys and clicks sent with
// xdotool, the window manager's close request sent to a window, pictures of
// its windows saved for review, its standard output and error and its exit
// status read back.
//
//     Gui_test::corvane_process p({"-v"});
//     auto status = p.wait();        // 0
//     EXPECT_EQ(p.out(), Basic::about());
//
// Only the process it started is ever stopped: when it has not ended by
// the time the object goes, it is killed by its process id.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui_fixture.hpp"

namespace Gui_test {

class corvane_process {
 public:
  // Starts the program with the arguments (argv[0] is the program's path),
  // in the working directory when one is given. `environment` holds
  // "NAME=value" texts set for it (an empty value removes the variable).
  // With a `typed` name, the program is started by that name instead, as a
  // shell starts it: a name without a slash is searched in the PATH that
  // `environment` gives, one with a slash is taken from the working
  // directory.
  explicit corvane_process(const std::vector<std::string>& args, const std::string& directory = "",
                           const std::vector<std::string>& environment = {}, const std::string& typed = "");
  corvane_process(const corvane_process&) = delete;
  corvane_process& operator=(const corvane_process&) = delete;
  ~corvane_process();

  pid_t pid() const { return pid_; }

  // The X window of the program whose title is exactly `title`, waiting up
  // to `patience` for it to be shown; 0 when none is.
  unsigned long window(const std::string& title);
  // The main window of an open of `file` (named as the title shows it),
  // once the open has also shown the editors of the main algorithm and
  // architecture (each new window covers the last, so a test waits for all
  // of them before it raises the one it drives); 0 when it never appears.
  unsigned long opened(const std::string& file);
  // The title of the program's first shown window, waiting up to
  // `patience` for one; empty when none is.
  std::string first_title();
  // The program's windows shown on the screen (toplevels and posted menus),
  // the newest last.
  std::vector<unsigned long> shown();
  // The newest of them once more than `count` are shown, waiting up to
  // `patience`; 0 when no more are.
  unsigned long newest_shown(std::size_t count);
  // `newest_shown` for a window that is drawn: one that goes before it is
  // drawn (the picture a drag shows under the pointer) is passed over.
  unsigned long newest_drawn(std::size_t count);
  // Waits up to `patience` for the window to be drawn (its picture holds
  // more than one colour); false when it was not.
  bool wait_drawn(unsigned long window);
  // Waits until the program has handled what it was sent and shows at
  // least `at_least` windows, and no more come: an open shows the main
  // window and the editors of the main definitions one after the other,
  // each above the last.
  void settle(std::size_t at_least = 1);
  // Raises the window above the program's others (there is no window
  // manager to do it) and waits up to `patience` until the server has it
  // on top; false when it never was.
  bool raise(unsigned long window);

  // The program's own state, read in its Tcl interpreter through Tk's
  // "send" (the test program's Tk is on the same display): the result of
  // the command `words`, each word quoted as a list element. Only for
  // reading: what the test does to the program goes through the display.
  // A program that does not answer within `patience` is killed and the
  // test fails; so does an error of the command (the result is then
  // empty).
  std::string tcl(const std::vector<std::string>& words);
  // Waits until the program has handled the events sent to it so far (the
  // keys and clicks of xdotool, which the display delivers before the
  // question) and the work they left for when it is idle (the windows it
  // maps, its redraws).
  void sync();
  // The texts of the items drawn on the canvases of the window titled
  // `title`, sorted: what the window shows.
  std::vector<std::string> canvas_texts(const std::string& title);

  // The window's title, "" for none.
  std::string title(unsigned long window);
  // The middle of the canvas text item or of the list line reading `text`
  // in the window, in the window, once the program shows one (up to
  // `patience`); none when it does not.
  std::optional<std::pair<int, int>> text_place(unsigned long window, const std::string& text);
  // Raises the window and clicks the widget of the Tk class `cls` whose
  // text (an entry's content) is `text` in it, found where the program
  // lays it out once it shows one (up to `patience`): the widget's Tk path,
  // empty when there is none (the test then fails).
  std::string click_widget(unsigned long window, const std::string& cls, const std::string& text);
  // `click_widget` on the menu button labelled `label`, then waits for its
  // menu to be posted; false when there is no such button or no menu came.
  bool open_menu(unsigned long window, const std::string& label);
  // Clicks the entry labelled `label` of the program's posted menus (a
  // cascade's entry posts the cascade), found where the menu lays it out,
  // waiting up to `patience` for such an entry to be posted and enabled;
  // false when none was.
  bool choose(const std::string& label);
  // The labels of the entries of the cascade menu of the posted entry
  // `label`, in their order.
  std::vector<std::string> cascade_labels(const std::string& label);

  // xdotool key on the window (key names as xdotool reads them: "ctrl+k",
  // "F3", "Return"). The window takes the keyboard focus first.
  void key(unsigned long window, const std::string& keys);
  // xdotool: raises the window, moves the pointer to (x, y) of it and
  // clicks button 1.
  void click(unsigned long window, int x, int y);
  // The window manager's "delete window" request, sent to the window.
  void close(unsigned long window);

  // The window's size and its place on the screen.
  struct geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  geometry geometry_of(unsigned long window);
  // A picture of the screen where the window is (with whatever is shown
  // over it, such as a posted menu), once the window is drawn.
  Gui_test::picture picture(unsigned long window);
  // That picture saved as <name>.png in the screenshots directory; its path.
  std::string screenshot(unsigned long window, const std::string& name);

  // Waits up to `patience` for the program to end: its exit status (128 + the
  // signal when a signal ended it); none when it did not end.
  std::optional<int> wait();
  // Stops the program if it runs; afterwards `wait` answers at once.
  void kill();

  // What the program wrote on its standard output and error so far.
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string interpreter_;  // the program's name for Tk's send, once found
  std::string dir_;
};

// A fresh scratch directory of that name holding copies of these files of
// the examples directory; its path.
std::string example_copies(const std::string& name, const std::vector<std::string>& files);

// Looks again every 20 ms until `found` gives true or `patience` has
// passed; for what the program does outside this process's event loop (a
// file it writes, a window it closes).
bool poll_until(const std::function<bool()>& found);

// Runs xdotool with the arguments and waits for it, 10 s at most (one still
// running then is stopped and the test fails); true when it succeeded. A
// "mousemove --sync" to where the pointer is already does not wait (xdotool
// would wait for a move that never comes).
bool xdotool(const std::vector<std::string>& args);

}  // namespace Gui_test
