// The interactive program as a process under test (corvane_process.hpp).
// gtest first: the macros of Xlib (None, Bool) would break its headers.
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "application/basic.hpp"
#include "gui/common/tcltk.hpp"
#include "support/child_process.hpp"
#include "support/read_file.hpp"
#include "support/scratch.hpp"

namespace Gui_test {

bool poll_until(const std::function<bool()>& found) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + patience;
  while (clock::now() < deadline) {
    if (found()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return found();
}

namespace {

using clock = std::chrono::steady_clock;

// A connection of our own to the display, for looking at the program's
// windows. A window of the program may go between the listing and the
// question about it (a dialog closing): the error that the server then
// sends on this connection is ignored, instead of ending the test program
// as Xlib's default handler does. Errors of other connections (Tk's) go to
// the handler that was in place.
struct x_connection {
  Display* d = XOpenDisplay(nullptr);
  x_connection() {
    if (d == nullptr || ours() != nullptr) return;
    owner_ = true;
    ours() = d;
    previous() = XSetErrorHandler(on_error);
  }
  x_connection(const x_connection&) = delete;
  x_connection& operator=(const x_connection&) = delete;
  ~x_connection() {
    if (d == nullptr) return;
    XSync(d, False);
    if (owner_) {
      XSetErrorHandler(previous());
      ours() = nullptr;
    }
    XCloseDisplay(d);
  }

 private:
  bool owner_ = false;
  static Display*& ours() {
    static Display* display = nullptr;
    return display;
  }
  static XErrorHandler& previous() {
    static XErrorHandler handler = nullptr;
    return handler;
  }
  static int on_error(Display* display, XErrorEvent* e) {
    if (display == ours() || previous() == nullptr) return 0;
    return previous()(display, e);
  }
};

// The process id of the client that made the window, as the server knows
// it (Tk does not set _NET_WM_PID); none when the server cannot tell.
std::optional<long> window_pid(Display* d, Window w) {
  XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  if (XResQueryClientIds(d, 1, &spec, &count, &values) != Success) return std::nullopt;
  std::optional<long> pid;
  for (long i = 0; i < count; ++i)
    if (XResGetClientPid(&values[i]) >= 0) pid = XResGetClientPid(&values[i]);
  XResClientIdsDestroy(count, values);
  return pid;
}

// The title of the window, "" for none.
std::string title_of(Display* d, Window w) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

// The windows of the process shown on the screen (the children of the root
// window, which are the toplevels and the posted menus when no window
// manager runs), with their titles ("" for none), bottom first.
std::vector<std::pair<Window, std::string>> shown_windows(Display* d, pid_t pid) {
  std::vector<std::pair<Window, std::string>> out;
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n) == 0) return out;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, kids[i], &a) == 0 || a.map_state != IsViewable) continue;
    const auto owner = window_pid(d, kids[i]);
    if (!owner || *owner != pid) continue;
    out.emplace_back(kids[i], title_of(d, kids[i]));
  }
  if (kids != nullptr) XFree(kids);
  return out;
}

// True when the picture of the window holds more than one colour: the
// window has been drawn.
bool drawn(Display* d, Window w) {
  XWindowAttributes a;
  if (XGetWindowAttributes(d, w, &a) == 0 || a.width <= 0 || a.height <= 0) return false;
  XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                          ZPixmap);
  if (img == nullptr) return false;
  const unsigned long first = XGetPixel(img, 0, 0);
  bool varied = false;
  for (int y = 0; y < a.height && !varied; ++y)
    for (int x = 0; x < a.width && !varied; ++x) varied = XGetPixel(img, x, y) != first;
  XDestroyImage(img);
  return varied;
}

// The pointer's place on the screen; none when the server does not say.
std::optional<std::pair<int, int>> pointer(Display* d) {
  Window root = 0, child = 0;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask) == 0) return std::nullopt;
  return std::pair{x, y};
}

// The integer the whole text writes; none for another text.
std::optional<int> integer(const std::string& text) {
  try {
    std::size_t end = 0;
    const int v = std::stoi(text, &end);
    if (end == text.size()) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The place (x, y) that two texts write; none unless both are integers.
std::optional<std::pair<int, int>> place(const std::string& x, const std::string& y) {
  const std::optional<int> px = integer(x), py = integer(y);
  if (!px || !py) return std::nullopt;
  return std::pair{*px, *py};
}

// xdotool's "mousemove --sync" waits until the pointer has moved: when it is
// at the target already, until xdotool gives up (15 s). That option is left
// out of each move of the chain that finds the pointer where it goes. The moves are those
// with a place (x, y) on the screen or in a window (--window), other
// options keep theirs.
std::vector<std::string> without_still_syncs(std::vector<std::string> args) {
  x_connection x;
  if (x.d == nullptr) return args;
  // Where the pointer is after the moves so far, when that is known: a
  // flag beside the place, since GCC 12 at -O3 takes an optional assigned
  // from another in this loop for one read unset (-Wmaybe-uninitialized).
  std::pair<int, int> at{};
  bool at_known = false;
  if (const auto p = pointer(x.d)) at = *p, at_known = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "type") break;  // the rest is the text typed
    if (args[i] == "mousemove_relative") at_known = false;
    if (args[i] != "mousemove") continue;
    std::optional<std::size_t> sync;
    std::optional<unsigned long> window;
    bool known = true;
    std::size_t j = i + 1;
    for (; j < args.size() && args[j].starts_with("-") && !integer(args[j]); ++j) {
      if (args[j] == "--sync") {
        sync = j;
      } else if ((args[j] == "--window" || args[j] == "-w") && j + 1 < args.size()) {
        try {
          window = std::stoul(args[++j], nullptr, 0);
        } catch (const std::exception&) {
          known = false;
        }
      } else if (args[j] == "--screen" && j + 1 < args.size()) {
        ++j;
      } else if (args[j] != "--clearmodifiers" && args[j] != "-c") {
        known = false;  // --polar and the like: a place we do not work out
      }
    }
    std::optional<std::pair<int, int>> target;
    if (known && j + 1 < args.size()) target = place(args[j], args[j + 1]);
    if (target && window) {
      Window child = 0;
      const auto [tx, ty] = *target;
      if (XTranslateCoordinates(x.d, static_cast<Window>(*window), DefaultRootWindow(x.d), tx, ty, &target->first,
                                &target->second, &child) == 0)
        target.reset();
    }
    if (sync && target && at_known && *target == at) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(*sync));
      --j;
    }
    at_known = target.has_value();
    if (target) at = *target;
    i = j;
  }
  return args;
}

// Numbers the runs of a test, each of which gets its own directory.
int next_run() {
  static int n = 0;
  return n++;
}

}  // namespace

std::string example_copies(const std::string& name, const std::vector<std::string>& files) {
  const std::string dir = Test_support::scratch_dir(name);
  for (const auto& f : files)
    std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/examples/" + f, dir + "/" + f);
  return dir;
}

bool xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  for (auto& a : without_still_syncs(args)) argv.push_back(std::move(a));
  // A command takes milliseconds. xdotool gives up waiting for a --sync
  // after 15 s and then reports success: one that takes this long waits
  // for what will not come.
  const std::chrono::seconds limit(10);
  const auto status = run_program(argv, "", {}, limit);
  if (!status) {
    std::string line;
    for (const auto& a : argv) line += " " + a;
    ADD_FAILURE() << "stopped after " << limit.count() << " s:" << line;
  }
  return status == 0;
}

corvane_process::corvane_process(const std::vector<std::string>& args, const std::string& directory,
                                 const std::vector<std::string>& environment, const std::string& typed)
    : dir_(Test_support::scratch_dir("corvane_process" + std::to_string(next_run()))) {
  // env(1) runs the typed name with the environment it was given, PATH
  // included, and the program receives that name as its argv[0].
  std::vector<std::string> argv =
      typed.empty() ? std::vector<std::string>{CORVANE_PROGRAM} : std::vector<std::string>{"env", typed};
  argv.insert(argv.end(), args.begin(), args.end());

  // The environment: ours, changed as asked. The font libraries under Tk
  // keep caches for the whole process, which the leak checker of sanitizer
  // builds would report at its end.
  const std::string suppressions = dir_ + "/lsan.supp";
  std::ofstream(suppressions) << "leak:libfontconfig.so\nleak:libXft.so\n";
  std::vector<std::string> changes = environment;
  changes.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions);
  pid_ = spawn(argv, changes, dir_ + "/out", dir_ + "/err", directory);
  EXPECT_GT(pid_, 0) << "could not start " << CORVANE_PROGRAM;
}

corvane_process::~corvane_process() { kill(); }

unsigned long corvane_process::window(const std::string& title) {
  x_connection x;
  if (x.d == nullptr || pid_ <= 0) return 0;
  Window found = 0;
  poll_until([&] {
    for (const auto& [w, t] : shown_windows(x.d, pid_))
      if (t == title) found = w;
    return found != 0;
  });
  return found;
}

unsigned long corvane_process::opened(const std::string& file) {
  const unsigned long w = window(Basic::banner() + " : " + file);
  if (w != 0) settle(3);
  return w;
}

std::string corvane_process::first_title() {
  x_connection x;
  if (x.d == nullptr || pid_ <= 0) return "";
  std::string title;
  poll_until([&] {
    for (const auto& [w, t] : shown_windows(x.d, pid_))
      if (!t.empty()) title = t;
    return !title.empty();
  });
  return title;
}

std::string corvane_process::title(unsigned long window) {
  x_connection x;
  return x.d == nullptr ? "" : title_of(x.d, window);
}

std::vector<unsigned long> corvane_process::shown() {
  x_connection x;
  std::vector<unsigned long> out;
  if (x.d == nullptr || pid_ <= 0) return out;
  for (const auto& [w, t] : shown_windows(x.d, pid_)) out.push_back(w);
  return out;
}

unsigned long corvane_process::newest_shown(std::size_t count) {
  unsigned long found = 0;
  poll_until([&] {
    const auto windows = shown();
    if (windows.size() > count) found = windows.back();
    return found != 0;
  });
  return found;
}

unsigned long corvane_process::newest_drawn(std::size_t count) {
  x_connection x;
  if (x.d == nullptr || pid_ <= 0) return 0;
  unsigned long found = 0;
  poll_until([&] {
    const auto windows = shown_windows(x.d, pid_);
    if (windows.size() > count && drawn(x.d, windows.back().first)) found = windows.back().first;
    return found != 0;
  });
  return found;
}

bool corvane_process::wait_drawn(unsigned long window) {
  x_connection x;
  return x.d != nullptr && poll_until([&] { return drawn(x.d, window); });
}

void corvane_process::settle(std::size_t at_least) {
  // The program maps the windows of an open from its event loop, some from
  // work it leaves for when it is idle: once it has answered, what it
  // shows stays until the test acts again.
  std::vector<unsigned long> last;
  poll_until([&] {
    sync();
    const auto now = shown();
    const bool same = now == last;
    last = now;
    return same && now.size() >= at_least;
  });
}

bool corvane_process::raise(unsigned long window) {
  if (!xdotool({"windowraise", std::to_string(window)})) return false;
  return poll_until([&] {
    const auto windows = shown();
    return !windows.empty() && windows.back() == window;
  });
}

namespace {

// Tcl lambdas that `corvane_process::tcl` runs in the program with
// "apply" (constant text: the values go in as their arguments, each a list
// element). `walk` lists every widget, "." first.
const std::string walk =
    "set all {}; set todo [list .]\n"
    "while {[llength $todo]} {set todo [lassign $todo w]; lappend all $w; lappend todo {*}[winfo children $w]}\n";

// The texts of the canvas text items in the toplevel titled $title.
const std::string canvas_texts_script = "{title} {\n" + walk +
                                        "set texts {}\n"
                                        "foreach w $all {\n"
                                        "  if {[winfo class $w] ne {Canvas}} continue\n"
                                        "  set top [winfo toplevel $w]\n"
                                        "  if {[catch {wm title $top} t] || $t ne $title} continue\n"
                                        "  foreach i [$w find all] {\n"
                                        "    if {[$w type $i] eq {text}} {lappend texts [$w itemcget $i -text]}\n"
                                        "  }\n"
                                        "}\n"
                                        "lsort $texts\n"
                                        "}";

// The middle on the screen of the widget of class $class whose text (an
// entry's content) is $text in a toplevel titled $title, and its path:
// {x y path}, or nothing.
const std::string widget_script = "{title class text} {\n" + walk +
                                  "foreach w $all {\n"
                                  "  if {[winfo class $w] ne $class} continue\n"
                                  "  if {$class eq {Entry}} {set t [$w get]} elseif {[catch {$w cget -text} t]} continue\n"
                                  "  if {$t ne $text} continue\n"
                                  "  if {[catch {wm title [winfo toplevel $w]} t] || $t ne $title} continue\n"
                                  "  return [list [expr {[winfo rootx $w] + [winfo width $w] / 2}] \\\n"
                                  "    [expr {[winfo rooty $w] + [winfo height $w] / 2}] $w]\n"
                                  "}\n"
                                  "}";

// The middle on the screen of the canvas text item or the visible list
// line reading $text in a toplevel titled $title: {x y}, or nothing.
const std::string text_item_script = "{title text} {\n" + walk +
                                     "foreach w $all {\n"
                                     "  if {[winfo class $w] ni {Canvas Listbox}} continue\n"
                                     "  if {[catch {wm title [winfo toplevel $w]} t] || $t ne $title} continue\n"
                                     "  if {[winfo class $w] eq {Listbox}} {\n"
                                     "    set i [lsearch -exact [$w get 0 end] $text]\n"
                                     "    if {$i < 0 || [llength [set box [$w bbox $i]]] != 4} continue\n"
                                     "    lassign $box x y width height\n"
                                     "    return [list [expr {[winfo rootx $w] + $x + $width / 2}] [expr {[winfo rooty $w] + $y + $height / 2}]]\n"
                                     "  }\n"
                                     "  foreach i [$w find all] {\n"
                                     "    if {[$w type $i] ne {text} || [$w itemcget $i -text] ne $text} continue\n"
                                     "    lassign [$w bbox $i] x0 y0 x1 y1\n"
                                     "    return [list [expr {[winfo rootx $w] + round(($x0 + $x1) / 2.0 - [$w canvasx 0])}] \\\n"
                                     "      [expr {[winfo rooty $w] + round(($y0 + $y1) / 2.0 - [$w canvasy 0])}]]\n"
                                     "  }\n"
                                     "}\n"
                                     "}";

// The entry labelled $label of a posted menu, on the screen: {x y state
// cascade menu}, its cascade menu "" for a command; or nothing.
const std::string menu_entry_script =
    "{label} {\n" + walk +
    "foreach m $all {\n"
    "  if {[winfo class $m] ne {Menu} || ![winfo ismapped $m]} continue\n"
    "  set last [$m index end]\n"
    "  if {$last eq {none}} continue\n"
    "  for {set i 0} {$i <= $last} {incr i} {\n"
    "    if {[$m type $i] in {separator tearoff} || [$m entrycget $i -label] ne $label} continue\n"
    "    set y [$m yposition $i]\n"
    "    set below [expr {$i < $last ? [$m yposition [expr {$i + 1}]] : [winfo height $m]}]\n"
    "    set middle [expr {$below > $y ? ($y + $below) / 2 : $y + 6}]\n"
    "    set cascade [expr {[$m type $i] eq {cascade} ? [$m entrycget $i -menu] : {}}]\n"
    "    return [list [expr {[winfo rootx $m] + [$m xposition $i] + 12}] [expr {[winfo rooty $m] + $middle}] \\\n"
    "      [$m entrycget $i -state] $cascade $m]\n"
    "  }\n"
    "}\n"
    "}";

// The labels of the entries of the menu $m.
const std::string labels_script =
    "{m} {\n"
    "set last [$m index end]\n"
    "if {$last eq {none}} return\n"
    "set out {}\n"
    "for {set i 0} {$i <= $last} {incr i} {if {[$m type $i] ni {separator tearoff}} {lappend out [$m entrycget $i -label]}}\n"
    "return $out\n"
    "}";

}  // namespace

std::string corvane_process::tcl(const std::vector<std::string>& words) {
  if (pid_ <= 0 || status_) {
    ADD_FAILURE() << "no program to ask";
    return "";
  }
  // Tk's send waits for the answer without a bound while the program
  // lives: past the deadline the program is killed, and the send fails.
  std::mutex m;
  std::condition_variable answered;
  bool done = false, killed = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!answered.wait_for(lock, patience, [&] { return done; })) {
      ::kill(pid_, SIGKILL);
      killed = true;
    }
  });
  std::string result, error;
  try {
    // The name the program registered with Tk ("corvane", "corvane #2"
    // beside another one): the one whose process is ours.
    poll_until([&] {
      for (const std::string& name : Tcltk::call_list("winfo", "interps")) {
        if (!name.starts_with("corvane")) continue;
        try {
          if (Tcltk::call("send", "--", name, "pid") == std::to_string(pid_)) interpreter_ = name;
        } catch (const Tcltk::Tk_error&) {  // a program that has ended
        }
      }
      return !interpreter_.empty();
    });
    if (interpreter_.empty())
      error = "the program has no Tk interpreter on the display";
    else
      result = Tcltk::call("send", "--", interpreter_, Tcltk::merge(words));
  } catch (const Tcltk::Tk_error& e) {
    error = e.msg();
  }
  {
    const std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  answered.notify_one();
  watchdog.join();
  if (killed)
    ADD_FAILURE() << "the program did not answer within " << patience.count() << " s: stopped";
  else if (!error.empty())
    ADD_FAILURE() << "the program's Tcl: " << error;
  return result;
}

void corvane_process::sync() { tcl({"update", "idletasks"}); }

std::vector<std::string> corvane_process::canvas_texts(const std::string& title) {
  return Tcltk::split(tcl({"apply", canvas_texts_script, title}));
}

std::optional<std::pair<int, int>> corvane_process::text_place(unsigned long window, const std::string& text) {
  const geometry g = geometry_of(window);
  std::vector<std::string> found;
  const bool shown = poll_until([&] {
    found = Tcltk::split(tcl({"apply", text_item_script, title(window), text}));
    return found.size() == 2;
  });
  if (!shown) return std::nullopt;
  return std::pair{static_cast<int>(Tcltk::to_int(found[0])) - g.x, static_cast<int>(Tcltk::to_int(found[1])) - g.y};
}

std::string corvane_process::click_widget(unsigned long window, const std::string& cls, const std::string& text) {
  if (!raise(window)) return "";
  std::vector<std::string> found;
  const bool shown = poll_until([&] {
    found = Tcltk::split(tcl({"apply", widget_script, title(window), cls, text}));
    return found.size() == 3;
  });
  if (!shown) {
    ADD_FAILURE() << "no " << cls << " " << text << " in the window " << window;
    return "";
  }
  if (!xdotool({"mousemove", "--sync", found[0], found[1], "click", "1"})) return "";
  return found[2];
}

bool corvane_process::open_menu(unsigned long window, const std::string& label) {
  const std::string button = click_widget(window, "Menubutton", label);
  if (button.empty()) return false;
  const std::string menu = tcl({button, "cget", "-menu"});
  return poll_until([&] { return tcl({"winfo", "ismapped", menu}) == "1"; });
}

bool corvane_process::choose(const std::string& label) {
  std::vector<std::string> found;
  const bool posted = poll_until([&] {
    found = Tcltk::split(tcl({"apply", menu_entry_script, label}));
    return found.size() == 5 && found[2] != "disabled";
  });
  if (!posted) {
    ADD_FAILURE() << "no enabled entry " << label << " in a posted menu";
    return false;
  }
  if (!xdotool({"mousemove", "--sync", found[0], found[1], "click", "1"})) return false;
  // A cascade is posted beside its entry; a command's menu goes before the
  // command runs.
  const std::string& cascade = found[3];
  const std::string& menu = found[4];
  return poll_until([&] {
    return cascade.empty() ? tcl({"winfo", "ismapped", menu}) == "0" : tcl({"winfo", "ismapped", cascade}) == "1";
  });
}

std::vector<std::string> corvane_process::cascade_labels(const std::string& label) {
  const std::vector<std::string> found = Tcltk::split(tcl({"apply", menu_entry_script, label}));
  if (found.size() != 5 || found[3].empty()) {
    ADD_FAILURE() << "no cascade " << label << " in a posted menu";
    return {};
  }
  return Tcltk::split(tcl({"apply", labels_script, found[3]}));
}

void corvane_process::key(unsigned long window, const std::string& keys) {
  const std::string id = std::to_string(window);
  EXPECT_TRUE(xdotool({"windowfocus", "--sync", id})) << "xdotool windowfocus " << id;
  EXPECT_TRUE(xdotool({"key", "--clearmodifiers", keys})) << "xdotool key " << keys;
}

void corvane_process::click(unsigned long window, int x, int y) {
  const std::string id = std::to_string(window);
  EXPECT_TRUE(raise(window)) << "the window " << id << " could not be raised";
  EXPECT_TRUE(xdotool({"mousemove", "--sync", "--window", id, std::to_string(x), std::to_string(y), "click", "1"}))
      << "xdotool click in " << id;
}

void corvane_process::close(unsigned long window) { send_delete_request(window); }

corvane_process::geometry corvane_process::geometry_of(unsigned long window) {
  x_connection x;
  geometry g;
  XWindowAttributes a;
  if (x.d == nullptr || XGetWindowAttributes(x.d, window, &a) == 0) return g;
  Window child = 0;
  XTranslateCoordinates(x.d, window, DefaultRootWindow(x.d), 0, 0, &g.x, &g.y, &child);
  g.width = a.width;
  g.height = a.height;
  return g;
}

picture corvane_process::picture(unsigned long window) {
  EXPECT_TRUE(wait_drawn(window)) << "the window " << window << " was never drawn";
  const geometry g = geometry_of(window);
  x_connection x;
  if (x.d == nullptr) return {};
  return grab(DefaultRootWindow(x.d), g.x, g.y, g.width, g.height);
}

std::string corvane_process::screenshot(unsigned long window, const std::string& name) {
  return save(picture(window), name);
}

std::optional<int> corvane_process::wait() {
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  const bool ended = poll_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
  if (!ended) return std::nullopt;
  status_ = Test_support::shell_status(status);
  return status_;
}

void corvane_process::kill() {
  if (status_ || pid_ <= 0) return;
  // A program that has ended keeps its status; one that runs is killed.
  ::kill(pid_, SIGKILL);
  const std::optional<int> status = Test_support::wait_child(pid_, patience);
  status_ = status ? Test_support::shell_status(*status) : 128 + SIGKILL;
}

std::string corvane_process::out() const { return Test_support::read_file(dir_ + "/out"); }
std::string corvane_process::err() const { return Test_support::read_file(dir_ + "/err"); }

}  // namespace Gui_test
