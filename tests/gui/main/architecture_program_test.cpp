// The architecture window through the program, run as a process and
// driven with xdotool: every open shows the main architecture; opening and
// closing it changes nothing; a connection drawn with Control and the
// mouse from a free gate to a medium is saved by Ctrl-S.
#include <filesystem>
#include <fstream>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "files/read.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"
#include "support/scratch.hpp"

// After the others: X11 defines macros (None, Bool...) that they use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Gui_test::corvane_process;

const std::string program = CORVANE_PROGRAM;

// The first pixel, in row order, of the colour (0xRRGGBB) in the window;
// none when there is none.
std::optional<std::pair<int, int>> find_colour(unsigned long window, unsigned long rgb) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return std::nullopt;
  // A window gone meanwhile is an error of ours to ignore, not the end of
  // the test program.
  const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XWindowAttributes a{};
  XGetWindowAttributes(d, window, &a);
  std::optional<std::pair<int, int>> found;
  if (XImage* img = XGetImage(d, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
    for (int y = 0; y < a.height && !found; ++y)
      for (int x = 0; x < a.width && !found; ++x)
        if ((XGetPixel(img, x, y) & 0xffffff) == rgb) found = {x, y};
    XDestroyImage(img);
  }
  XSync(d, False);
  XCloseDisplay(d);
  XSetErrorHandler(previous);
  return found;
}

TEST(Architecture_program, OpeningShowsTheMainArchitectureAndClosingItChangesNothing) {
  const std::string dir = Test_support::scratch_dir("archi_open");
  std::filesystem::copy_file(std::string(CORVANE_SOURCE_DIR) + "/examples/pipeline.cvn", dir + "/pipeline.cvn");
  corvane_process p({"pipeline.cvn"}, dir);
  const unsigned long w = p.window(Basic::banner() + " : pipeline.cvn");
  ASSERT_NE(w, 0u);
  const unsigned long a = p.window("Architecture board (main)");
  ASSERT_NE(a, 0u);
  // Opened before the main window was shown, it is under it: without a
  // window manager, nothing raises it.
  EXPECT_TRUE(Gui_test::xdotool({"windowraise", std::to_string(a)}));
  EXPECT_FALSE(p.screenshot(a, "corvane_architecture_window").empty());
  p.close(a);
  // No change: the title has no " **" and Ctrl-Q ends without a question.
  EXPECT_NE(p.window(Basic::banner() + " : pipeline.cvn"), 0u);
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
}

TEST(Architecture_program, AConnectionDrawnFromAFreeGateIsSaved) {
  const std::string dir = Test_support::scratch_dir("archi_connect");
  const std::string file = dir + "/free.cvn";
  std::ofstream(file) << "corvane_version : \"7.0.8\"\n"
                      << "def operator cpu :\ngate link l0;\n\n"
                      << "def media link :\nsampp;\n\n"
                      << "def architecture board 420,300:\noperators:\n cpu P1 @40,140;\n cpu P2 @260,140;\n"
                      << " main operator P1;\nmedias:\n link L no_broadcast @150,30;\nconnections:\n P1.l0 L;\n\n"
                      << "main architecture board;\n";
  corvane_process p({"free.cvn"}, dir);
  const unsigned long a = p.window("Architecture board (main)");
  ASSERT_NE(a, 0u);
  EXPECT_TRUE(Gui_test::xdotool({"windowraise", std::to_string(a)}));
  ASSERT_TRUE(p.wait_drawn(a));
  // The medium's box, found by its colour, places the drawing in the
  // window; the rest follows from the font's metrics (the same display,
  // the same fonts).
  const auto box = find_colour(a, 0x6ca6cd);  // SkyBlue3
  ASSERT_TRUE(box);
  const int ox = box->first - 1 - 150, oy = box->second - 1 - 30;  // the fill starts inside the outline
  const std::int64_t lsp = Tcltk::call_int("font", "metrics", Ihmcommon_ctk::settings().font, "-linespace");
  const std::int64_t lw = Tcltk::call_int("font", "measure", Ihmcommon_ctk::settings().font, "L (link)");
  const int gate_x = ox + 260 + 8, gate_y = oy + 140 + static_cast<int>(lsp + 6 + lsp / 2);
  const int port_x = ox + static_cast<int>((150 + 150 + lw + 6) / 2);
  const int port_y = oy + static_cast<int>(30 + lsp + 6 + 3 + lsp / 2);
  const std::string id = std::to_string(a);
  EXPECT_TRUE(Gui_test::xdotool({"windowfocus", "--sync", id}));
  EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--window", id, std::to_string(gate_x), std::to_string(gate_y)}));
  EXPECT_TRUE(Gui_test::xdotool({"keydown", "ctrl"}));
  EXPECT_TRUE(Gui_test::xdotool({"mousedown", "1"}));
  EXPECT_TRUE(Gui_test::xdotool(
      {"mousemove", "--window", id, std::to_string((gate_x + port_x) / 2), std::to_string((gate_y + port_y) / 2)}));
  EXPECT_TRUE(Gui_test::xdotool({"mousemove", "--window", id, std::to_string(port_x), std::to_string(port_y)}));
  EXPECT_TRUE(Gui_test::xdotool({"mouseup", "1"}));
  EXPECT_TRUE(Gui_test::xdotool({"keyup", "ctrl"}));
  // The change marks the title; the global Ctrl-S of the architecture
  // window saves.
  const unsigned long w = p.window(Basic::banner() + " : free.cvn **");
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(p.screenshot(a, "corvane_architecture_connected").empty());
  p.key(a, "ctrl+s");
  EXPECT_NE(p.window(Basic::banner() + " : free.cvn"), 0u);
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  Application::close();
  Read::open_corvane_file(file);
  std::vector<std::string> saved;
  for (const auto& c : Architecture::architecturename_content("", "board").connections)
    saved.push_back(c.operator_name + "." + c.gate_name + " " + c.medium_name);
  Application::close();
  EXPECT_EQ(saved, (std::vector<std::string>{"P1.l0 L", "P2.l0 L"}));
}

}  // namespace
