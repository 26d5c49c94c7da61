// The GUI test program: starts a private virtual X display
// (tests/support/virtual_display.hpp), opens Tk on it once and runs every
// test on it; helpers of gui_fixture.hpp.
// gtest first: the macros of Xlib (None, Bool) would break its headers.
#include "gui_fixture.hpp"
#include "tests/support/virtual_display.hpp"

#include "adequations/assignment.hpp"
#include "application/algorithm.hpp"
#include "common/definition.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "support/child_process.hpp"
#include "support/read_file.hpp"

extern char** environ;

namespace Gui_test {

namespace {

class Display_environment : public ::testing::Environment {
 public:
  void SetUp() override {
    display_ = std::make_unique<Test_support::virtual_display>("test_gui");
    ASSERT_FALSE(display_->name().empty()) << "no X display for the GUI tests";
    // The hooks of the model's units, filled as the program's start-up
    // fills them: tests that open an application need them whatever ran
    // before.
    Definition::init();
    Algorithm::init();
    Assignment::init();
    Tcltk::open("corvane");
    // The main window stays out of the way; each test has its own toplevel.
    Tcltk::call("wm", "withdraw", ".");
  }
  void TearDown() override {
    Tcltk::close();
    display_.reset();
  }

 private:
  std::unique_ptr<Test_support::virtual_display> display_;
};

// An X connection of our own, for what Tk does not do (screenshots, the
// window manager's requests).
struct x_connection {
  Display* d = XOpenDisplay(nullptr);
  ~x_connection() {
    if (d != nullptr) XCloseDisplay(d);
  }
};

Window window_id(const std::string& window) {
  return static_cast<Window>(std::stoul(Tcltk::call("winfo", "id", window), nullptr, 0));
}

}  // namespace

// ---------------------------------------------------------------------------
// Fixture

void Gui_fixture::SetUp() {
  ASSERT_TRUE(Tcltk::is_open());
  top = Tcltk::new_child(".", "test");
  Tcltk::call("toplevel", top);
  Tcltk::call("wm", "geometry", top, "300x200+100+100");
  Tcltk::update();
}

void Gui_fixture::TearDown() {
  if (!Tcltk::is_open()) return;
  Tcltk::call("grab", "release", top);
  for (const auto& w : Tcltk::children(".")) Tcltk::destroy(w);
  Tcltk::update();
}

// ---------------------------------------------------------------------------
// Scheduled actions

void when_found(std::function<std::optional<std::string>()> find, std::function<void(const std::string&)> act) {
  auto deadline = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now() + patience);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [find = std::move(find), act = std::move(act), deadline, weak = std::weak_ptr(poll)] {
    if (auto w = find()) {
      act(*w);
      return;
    }
    if (std::chrono::steady_clock::now() > *deadline) {
      ADD_FAILURE() << "the window the test waited for did not appear";
      for (const auto& c : Tcltk::children(".")) Tcltk::destroy(c);
      return;
    }
    if (auto self = weak.lock()) Tcltk::after(10, [self] { (*self)(); });
  };
  // The chain keeps itself alive through its timers.
  auto holder = poll;
  Tcltk::after(0, [holder] { (*holder)(); });
}

namespace {

// The newest toplevel child of the parent that `wanted` accepts.
std::optional<std::string> newest_toplevel_where(const std::string& parent,
                                                 const std::function<bool(const std::string&)>& wanted) {
  if (!Tcltk::exists(parent)) return std::nullopt;
  auto kids = Tcltk::children(parent);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (Tcltk::call("winfo", "toplevel", *it) == *it && wanted(*it)) return *it;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> newest_toplevel(const std::string& parent, const std::string& cls) {
  return newest_toplevel_where(parent, [&](const std::string& w) { return Tcltk::widget_class(w) == cls; });
}

std::optional<std::string> find_widget(const std::string& window, const std::string& cls, const std::string& option,
                                       const std::string& value) {
  if (!Tcltk::exists(window)) return std::nullopt;
  std::vector<std::string> stack{window};
  while (!stack.empty()) {
    std::string w = stack.back();
    stack.pop_back();
    std::string c = Tcltk::widget_class(w);
    if ((c == cls || c == "T" + cls) && (option.empty() || Tcltk::call(w, "cget", option) == value)) return w;
    auto kids = Tcltk::children(w);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return std::nullopt;
}

void when_toplevel(const std::string& parent, std::function<void(const std::string&)> act, const std::string& cls) {
  when_found([parent, cls] { return newest_toplevel(parent, cls); }, std::move(act));
}

namespace {

// `act`, then `patience` for the dialog to close. The watch goes with the
// dialog: a timer left behind would fire in a later test, whose count of
// callbacks would then change under it.
std::function<void(const std::string&)> answer_and_watch(std::function<void(const std::string&)> act) {
  return [act = std::move(act)](const std::string& dialog) {
    act(dialog);
    if (!Tcltk::exists(dialog)) return;
    const std::string timer = Tcltk::after(static_cast<int>(patience.count() * 1000), [dialog] {
      if (!Tcltk::exists(dialog)) return;
      ADD_FAILURE() << "the dialog " << dialog << " stayed open after its answer";
      Tcltk::destroy(dialog);
    });
    Tcltk::on_destroy(dialog, [timer] { Tcltk::after_cancel(timer); });
  };
}

}  // namespace

void when_dialog(const std::string& parent, std::function<void(const std::string&)> act) {
  when_toplevel(parent, answer_and_watch(std::move(act)));
}

void when_dialog_titled(const std::string& parent, const std::string& title,
                        std::function<void(const std::string&)> act) {
  when_found(
      [parent, title] {
        return newest_toplevel_where(
            parent, [&](const std::string& w) { return Tcltk::call("wm", "title", w).starts_with(title); });
      },
      answer_and_watch(std::move(act)));
}

void when_modal(const std::string& parent, std::function<void(const std::string&)> act) {
  when_found(
      [parent]() -> std::optional<std::string> {
        auto d = newest_toplevel(parent);
        if (d && Tcltk::call("grab", "current") == *d) return d;
        return std::nullopt;
      },
      answer_and_watch(std::move(act)));
}

bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (!Tcltk::is_open() || std::chrono::steady_clock::now() >= deadline) return done();
    // Tk sleeps until an event of this process comes: a timer wakes it to
    // look again, for what another program does meanwhile.
    bool woken = false;
    const std::string timer = Tcltk::after(10, [&woken] { woken = true; });
    Tcltk::wait_until([&] { return woken || done(); });
    if (!woken && Tcltk::is_open()) Tcltk::after_cancel(timer);
  }
  return true;
}

void wait_shown(const std::string& window) {
  ASSERT_TRUE(pump_until([&] { return Tcltk::call_bool("winfo", "ismapped", window); })) << window;
  Tcltk::update();
}

void press_key(const std::string& widget, const std::string& event) {
  Tcltk::call("focus", "-force", widget);
  Tcltk::update();
  Tcltk::call("event", "generate", widget, event, "-when", "now");
}

// ---------------------------------------------------------------------------
// Window manager and screenshots

void send_delete_request(unsigned long xwindow) {
  x_connection x;
  ASSERT_NE(x.d, nullptr);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = static_cast<Window>(xwindow);
  ev.xclient.message_type = XInternAtom(x.d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x.d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(x.d, static_cast<Window>(xwindow), False, NoEventMask, &ev);
  XFlush(x.d);
}

void answer_file_dialog(const std::string& dialog, const std::optional<std::string>& name) {
  if (!name) {
    Tcltk::call(dialog + ".contents.f2.cancel", "invoke");
    return;
  }
  Tcltk::call(dialog + ".contents.f2.ent", "delete", 0, "end");
  Tcltk::call(dialog + ".contents.f2.ent", "insert", 0, *name);
  Tcltk::call(dialog + ".contents.f2.ok", "invoke");
}

void wm_close(const std::string& toplevel) {
  // Only a window that is shown has the frame that receives the request.
  ASSERT_TRUE(pump_until([&] { return Tcltk::call_bool("winfo", "ismapped", toplevel); }));
  send_delete_request(std::stoul(Tcltk::call("wm", "frame", toplevel), nullptr, 0));
}

std::size_t picture::count(std::uint32_t rgb) const {
  return static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), rgb));
}

picture picture::part(int x, int y, int w, int h) const {
  const int x0 = std::clamp(x, 0, width), y0 = std::clamp(y, 0, height);
  const int x1 = std::clamp(x + std::max(w, 0), x0, width), y1 = std::clamp(y + std::max(h, 0), y0, height);
  picture out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  for (int row = y0; row < y1; ++row)
    for (int col = x0; col < x1; ++col) out.pixels.push_back(at(col, row));
  return out;
}

bool picture::drawn() const {
  return !pixels.empty() &&
         std::any_of(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return p != pixels.front(); });
}

std::uint32_t rgb(const std::string& colour) {
  // Tk gives each component on 16 bits.
  const auto c = Tcltk::call_list("winfo", "rgb", ".", colour);
  std::uint32_t out = 0;
  for (const auto& v : c) out = (out << 8) | static_cast<std::uint32_t>(std::stoul(v) >> 8);
  return out;
}

picture grab(unsigned long xwindow, int x0, int y0, int w, int h) {
  Tcltk::update();
  x_connection x;
  picture pic;
  if (x.d == nullptr || w <= 0 || h <= 0) return pic;
  XImage* img = XGetImage(x.d, static_cast<Window>(xwindow), x0, y0, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (img == nullptr) return pic;
  auto shift_of = [](unsigned long mask) {
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  const int rs = shift_of(img->red_mask), gs = shift_of(img->green_mask), bs = shift_of(img->blue_mask);
  pic.width = w;
  pic.height = h;
  pic.pixels.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int px = 0; px < w; ++px) {
      const unsigned long p = XGetPixel(img, px, y);
      pic.pixels.push_back(static_cast<std::uint32_t>(((p & img->red_mask) >> rs) << 16 |
                                                      ((p & img->green_mask) >> gs) << 8 |
                                                      ((p & img->blue_mask) >> bs)));
    }
  XDestroyImage(img);
  return pic;
}

picture picture_of(const std::string& window) {
  // Without a window manager a window opened later covers this one, and the
  // server keeps no picture of what is covered: the window's toplevel comes
  // on top and redraws first.
  const std::string top = Tcltk::call("winfo", "toplevel", window);
  if (Tcltk::call_bool("winfo", "ismapped", top)) Tcltk::call("raise", top);
  Tcltk::update();
  const int w = static_cast<int>(Tcltk::call_int("winfo", "width", window));
  const int h = static_cast<int>(Tcltk::call_int("winfo", "height", window));
  return grab(window_id(window), 0, 0, w, h);
}

std::string save(const picture& pic, const std::string& name) {
  if (pic.empty()) return "";
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(pic.height));
  char buf[8];
  for (int y = 0; y < pic.height; ++y) {
    std::vector<std::string> row;
    row.reserve(static_cast<std::size_t>(pic.width));
    for (int x = 0; x < pic.width; ++x) {
      std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(pic.at(x, y)));
      row.emplace_back(buf);
    }
    rows.push_back(Tcltk::merge(row));
  }
  const std::string photo = Tcltk::call("image", "create", "photo", "-width", pic.width, "-height", pic.height);
  Tcltk::call(photo, "put", Tcltk::merge(rows), "-to", 0, 0);
  // Written beside the target and renamed over it: another run of the tests
  // in the same build directory may save or read the same name meanwhile.
  const std::string path = std::string(CORVANE_SCREENSHOTS) + "/" + name + ".png";
  const std::string part = path + "." + std::to_string(getpid()) + ".part";
  Tcltk::call(photo, "write", part, "-format", "png");
  Tcltk::call("image", "delete", photo);
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return "";
  }
  return path;
}

std::string save_picture(unsigned long xwindow, int x0, int y0, int w, int h, const std::string& name) {
  return save(grab(xwindow, x0, y0, w, h), name);
}

std::string screenshot(const std::string& window, const std::string& name) {
  return save(picture_of(window), name);
}

std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    const bool changed = std::any_of(changes.begin(), changes.end(),
                                     [&](const std::string& c) { return c.substr(0, c.find('=')) == name; });
    if (!changed) env.push_back(entry);
  }
  for (const auto& c : changes)
    if (c.find('=') + 1 < c.size()) env.push_back(c);
  return env;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& out, const std::string& err, const std::string& directory) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> env_text = environment_with(environment);
  std::vector<char*> env;
  for (const auto& e : env_text) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  const auto file = [](const std::string& name) { return name.empty() ? "/dev/null" : name.c_str(); };
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, file(out), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err == out)
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, file(err), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  const Test_support::spawn_attributes attributes;
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, attributes.get(), argv.data(), env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

namespace {

// Waits up to `limit` for the program started as `pid` to end: its exit
// status as a shell gives it; none when it was killed for running too long.
std::optional<int> wait_program(pid_t pid, std::chrono::seconds limit) {
  const std::optional<int> status = Test_support::wait_child(pid, limit);
  if (!status) return std::nullopt;
  return Test_support::shell_status(*status);
}

}  // namespace

std::optional<int> run_program(const std::vector<std::string>& args, const std::string& output,
                               const std::vector<std::string>& environment, std::chrono::seconds limit) {
  const pid_t pid = spawn(args, environment, output, output);
  if (pid < 0) return 127;
  return wait_program(pid, limit);
}

std::optional<int> run_in_fresh_program(const std::string& test, const std::string& output,
                                        const std::vector<std::string>& environment) {
  const char* display = std::getenv("DISPLAY");
  std::vector<std::string> changes{"CORVANE_TEST_DISPLAY=" + std::string(display != nullptr ? display : ""),
                                   // Its report and its share of the tests are not those of this run.
                                   "GTEST_OUTPUT=", "GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=",
                                   "GTEST_SHARD_STATUS_FILE="};
  changes.insert(changes.end(), environment.begin(), environment.end());
  const pid_t pid = spawn({"/proc/self/exe", "--gtest_filter=" + test, "--gtest_also_run_disabled_tests",
                           "--gtest_color=no"},
                          changes, output, output);
  if (pid < 0) return 127;
  // Starting the program (Tk, the sanitizers' runtime) takes a few seconds
  // on a loaded machine, on top of the test.
  const std::optional<int> status = wait_program(pid, 3 * patience);
  // The directory of its run, which a run ended by a signal leaves.
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(CORVANE_TEST_TMP) / ("run." + std::to_string(pid)), ec);
  return status;
}

::testing::AssertionResult passes_in_fresh_program(const std::string& test) {
  const std::string output = Test_support::scratch_dir("fresh_program") + "/output";
  const auto status = run_in_fresh_program(test, output);
  const std::string text = Test_support::read_file(output);
  if (!status) return ::testing::AssertionFailure() << test << " did not end\n" << text;
  // A name that matches no test passes too, having run nothing.
  if (*status != 0 || text.find("[  PASSED  ] 1 test.") == std::string::npos)
    return ::testing::AssertionFailure() << test << " ended with status " << *status << "\n" << text;
  return ::testing::AssertionSuccess();
}

std::string capture_stderr(const std::function<void()>& fn) {
  std::fflush(stderr);
  std::string name = (std::filesystem::temp_directory_path() / "corvane_stderr_XXXXXX").string();
  char* path = name.data();
  int fd = mkstemp(path);
  if (fd < 0) return "";
  int saved = dup(2);
  dup2(fd, 2);
  try {
    fn();
  } catch (...) {
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);
    unlink(path);
    throw;
  }
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string out;
  lseek(fd, 0, SEEK_SET);
  char b[4096];
  ssize_t n;
  while ((n = read(fd, b, sizeof b)) > 0) out.append(b, static_cast<std::size_t>(n));
  close(fd);
  unlink(path);
  return out;
}

}  // namespace Gui_test

// The leak checker of sanitizer builds reads this: the caches that the font
// libraries under Tk keep for the whole process are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libXft.so\n";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new Gui_test::Display_environment);
  return RUN_ALL_TESTS();
}
