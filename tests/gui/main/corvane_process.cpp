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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "application/basic.hpp"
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
    char* name = nullptr;
    std::string title;
    if (XFetchName(d, kids[i], &name) != 0 && name != nullptr) {
      title = name;
      XFree(name);
    }
    out.emplace_back(kids[i], title);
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

// xdotool's "mousemove --sync" waits until the pointer has moved: when it is
// at the target already, until xdotool gives up (15 s). That option is left
// out of each move of the chain that finds the pointer where it goes. The moves are those
// with a place (x, y) on the screen or in a window (--window), other
// options keep theirs.
std::vector<std::string> without_still_syncs(std::vector<std::string> args) {
  x_connection x;
  if (x.d == nullptr) return args;
  std::optional<std::pair<int, int>> at = pointer(x.d);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "type") break;  // the rest is the text typed
    if (args[i] == "mousemove_relative") at.reset();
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
    const auto tx = j < args.size() ? integer(args[j]) : std::nullopt;
    const auto ty = j + 1 < args.size() ? integer(args[j + 1]) : std::nullopt;
    std::optional<std::pair<int, int>> target;
    if (known && tx && ty) {
      target = std::pair{*tx, *ty};
      Window child = 0;
      if (window && XTranslateCoordinates(x.d, static_cast<Window>(*window), DefaultRootWindow(x.d), *tx, *ty,
                                          &target->first, &target->second, &child) == 0)
        target.reset();
    }
    if (sync && target && at && *target == *at) {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(*sync));
      --j;
    }
    at = target;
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
  const auto quiet = std::chrono::milliseconds(500);
  std::vector<unsigned long> last = shown();
  auto since = clock::now();
  poll_until([&] {
    const auto now = shown();
    if (now != last) {
      last = now;
      since = clock::now();
    }
    return now.size() >= at_least && clock::now() - since >= quiet;
  });
}

bool corvane_process::raise(unsigned long window) {
  if (!xdotool({"windowraise", std::to_string(window)})) return false;
  return poll_until([&] {
    const auto windows = shown();
    return !windows.empty() && windows.back() == window;
  });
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
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

void corvane_process::kill() {
  if (status_ || pid_ <= 0) return;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string corvane_process::out() const { return Test_support::read_file(dir_ + "/out"); }
std::string corvane_process::err() const { return Test_support::read_file(dir_ + "/err"); }

}  // namespace Gui_test
