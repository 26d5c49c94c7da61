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
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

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
  auto deadline = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now() +
                                                                          std::chrono::seconds(10));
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

// `act`, then 10 s for the dialog to close. The watch goes with the
// dialog: a timer left behind would fire in a later test, whose count of
// callbacks would then change under it.
std::function<void(const std::string&)> answer_and_watch(std::function<void(const std::string&)> act) {
  return [act = std::move(act)](const std::string& dialog) {
    act(dialog);
    if (!Tcltk::exists(dialog)) return;
    const std::string timer = Tcltk::after(10000, [dialog] {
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
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool timed_out = false;
  std::string timer = Tcltk::after(10000, [&] { timed_out = true; });
  Tcltk::wait_until([&] { return done() || timed_out || std::chrono::steady_clock::now() > deadline; });
  if (!timed_out) Tcltk::after_cancel(timer);
  return done();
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

std::string save_picture(unsigned long xwindow, int x0, int y0, int w, int h, const std::string& name) {
  Tcltk::update();
  x_connection x;
  if (x.d == nullptr || w <= 0 || h <= 0) return "";
  XImage* img = XGetImage(x.d, static_cast<Window>(xwindow), x0, y0, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (img == nullptr) return "";
  auto shift_of = [](unsigned long mask) {
    int s = 0;
    while (mask != 0 && (mask & 1) == 0) {
      mask >>= 1;
      ++s;
    }
    return s;
  };
  int rs = shift_of(img->red_mask), gs = shift_of(img->green_mask), bs = shift_of(img->blue_mask);
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(h));
  char buf[8];
  for (int y = 0; y < h; ++y) {
    std::vector<std::string> row;
    row.reserve(static_cast<std::size_t>(w));
    for (int px = 0; px < w; ++px) {
      unsigned long p = XGetPixel(img, px, y);
      std::snprintf(buf, sizeof buf, "#%02lx%02lx%02lx", (p & img->red_mask) >> rs, (p & img->green_mask) >> gs,
                    (p & img->blue_mask) >> bs);
      row.emplace_back(buf);
    }
    rows.push_back(Tcltk::merge(row));
  }
  XDestroyImage(img);
  std::string photo = Tcltk::call("image", "create", "photo", "-width", w, "-height", h);
  Tcltk::call(photo, "put", Tcltk::merge(rows), "-to", 0, 0);
  std::string path = std::string(CORVANE_SCREENSHOTS) + "/" + name + ".png";
  Tcltk::call(photo, "write", path, "-format", "png");
  Tcltk::call("image", "delete", photo);
  return path;
}

std::string screenshot(const std::string& window, const std::string& name) {
  // Without a window manager a window opened later covers this one, and the
  // server keeps no picture of what is covered: the window's toplevel comes
  // on top and redraws first.
  const std::string top = Tcltk::call("winfo", "toplevel", window);
  if (Tcltk::call_bool("winfo", "ismapped", top)) Tcltk::call("raise", top);
  Tcltk::update();
  int w = static_cast<int>(Tcltk::call_int("winfo", "width", window));
  int h = static_cast<int>(Tcltk::call_int("winfo", "height", window));
  return save_picture(window_id(window), 0, 0, w, h, name);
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
