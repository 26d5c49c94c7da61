// The architecture window through the program, run as a process and
// driven with xdotool: every open shows the main architecture; opening and
// closing it changes nothing; a connection drawn with Control and the
// mouse from a free gate to a medium is saved by Ctrl-S.
#include <filesystem>
#include <fstream>
#include <random>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"
#include "main/corvane_process.hpp"
#include "main/pixels.hpp"
#include "support/scratch.hpp"

namespace {

using Gui_test::corvane_process;

const std::string program = CORVANE_PROGRAM;

TEST(Architecture_program, OpeningShowsTheMainArchitectureAndClosingItChangesNothing) {
  const std::string dir = Gui_test::example_copies("archi_open", {"pipeline.cvn"});
  corvane_process p({"pipeline.cvn"}, dir);
  const unsigned long w = p.opened("pipeline.cvn");
  ASSERT_NE(w, 0u);
  const unsigned long a = p.window("Architecture board (main)");
  ASSERT_NE(a, 0u);
  // Opened before the main window was shown, it is under it: without a
  // window manager, nothing raises it.
  EXPECT_TRUE(p.raise(a));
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
  ASSERT_NE(p.opened("free.cvn"), 0u);
  const unsigned long a = p.window("Architecture board (main)");
  ASSERT_NE(a, 0u);
  EXPECT_TRUE(p.raise(a));
  ASSERT_TRUE(p.wait_drawn(a));
  // The medium's box, found by its colour, places the drawing in the
  // window; the rest follows from the font's metrics (the same display,
  // the same fonts).
  const auto box = Gui_test::find_colour(a, 0x6ca6cd);  // SkyBlue3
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

namespace {

// Where a widget of the test's own Tk lies in its toplevel: the same widgets
// built here, with the same fonts on the same display, give the places to
// click in the program's windows.
struct spot {
  int x = 0, y = 0;
};
spot centre_in_toplevel(const std::string& widget) {
  Tcltk::update_idletasks();
  const std::string top = Tcltk::toplevel_of(widget);
  const auto rx = Tcltk::call_int("winfo", "rootx", widget) - Tcltk::call_int("winfo", "rootx", top);
  const auto ry = Tcltk::call_int("winfo", "rooty", widget) - Tcltk::call_int("winfo", "rooty", top);
  return {static_cast<int>(rx + Tcltk::call_int("winfo", "width", widget) / 2),
          static_cast<int>(ry + Tcltk::call_int("winfo", "height", widget) / 2)};
}

// Types the text into the window after a click at the spot.
void type_at(corvane_process& p, unsigned long window, spot s, const std::string& text) {
  p.click(window, s.x, s.y);
  EXPECT_TRUE(Gui_test::xdotool({"type", "--delay", "20", text}));
}

// The place of the text in a text dialog with these labels.
spot edit_dialog_text(const std::string& bottom, const std::string& top_label) {
  const std::string parent = Tcltk::new_child(".", "replica_parent");
  Tcltk::call("toplevel", parent);
  Ihmcommon_ctk::edit([](const std::string&) {}, parent, "", bottom, top_label);
  spot out;
  if (const auto box = Gui_test::newest_toplevel(parent))
    if (auto t = Gui_test::find_widget(*box, "Text")) out = centre_in_toplevel(*t);
  Tcltk::destroy(parent);
  return out;
}

TEST(Architecture_program, AnOperatorDefinedEditedSavedAndDeleted) {
  const std::string dir = Gui_test::example_copies("archi_define", {"pipeline.cvn"});
  const std::string file = dir + "/pipeline.cvn";
  corvane_process p({"pipeline.cvn"}, dir);
  const std::string title = Basic::banner() + " : pipeline.cvn";
  const unsigned long w = p.opened("pipeline.cvn");
  ASSERT_NE(w, 0u);
  ASSERT_NE(p.window("Architecture board (main)"), 0u);
  ASSERT_TRUE(p.wait_drawn(w));
  // Architecture > Define Operator, the name typed: its window opens.
  ASSERT_TRUE(p.open_menu(w, "Architecture"));
  EXPECT_FALSE(p.screenshot(w, "corvane_architecture_menu").empty());
  ASSERT_TRUE(p.choose("Define Operator"));
  const unsigned long ask = p.window("Define Operator");
  ASSERT_NE(ask, 0u);
  p.key(ask, "d");
  p.key(ask, "s");
  p.key(ask, "p");
  p.key(ask, "Return");
  const unsigned long def = p.window("Operator dsp");
  ASSERT_NE(def, 0u);
  EXPECT_TRUE(p.raise(def));
  ASSERT_TRUE(p.wait_drawn(def));
  // A button of the definition window, then the text typed into its
  // dialog and OK.
  auto fill_dialog = [&](const std::string& button, const std::string& bottom, const std::string& top_label,
                         const std::string& typed, const std::string& picture) {
    const spot text = edit_dialog_text(bottom, top_label);
    const std::size_t before = p.shown().size();
    ASSERT_FALSE(p.click_widget(def, "Button", I18n::transl(button)).empty());
    const unsigned long box = p.newest_shown(before);
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(p.wait_drawn(box));
    type_at(p, box, text, typed);
    if (!picture.empty()) { EXPECT_FALSE(p.screenshot(box, picture).empty()); }
    EXPECT_FALSE(p.click_widget(box, "Button", I18n::transl("OK")).empty());
    EXPECT_TRUE(Gui_test::poll_until([&] { return p.shown().size() == before; })) << "the dialog stays";
  };
  // Modify gates: one gate; Modify durations: one duration.
  fill_dialog("Modify gates", "syntax: medium_definition_name gate_name\n example: SamPointToPoint comm1\n TCP x",
              "Gates of dsp:", "link g0", "corvane_operator_gates_dialog");
  fill_dialog("Modify durations", "syntax: operation_definition_name = duration\n example: calcul = 5\n int/Arit_add = 3\n",
              "Timings of dsp:", "gain = 7", "");
  EXPECT_FALSE(p.screenshot(def, "corvane_operator_definition_window").empty());
  // Ctrl-S, from the definition window (the global keys).
  p.key(def, "ctrl+s");
  EXPECT_NE(p.window(title), 0u);
  {
    Application::close();
    Read::open_corvane_file(file);
    const auto d = Architecture::operator_definition_name_content("", "dsp");
    Application::close();
    EXPECT_EQ(d.gates, (std::vector<Types::gate_spec>{{"link", "g0"}}));
    ASSERT_EQ(d.durations.size(), 1u);
    EXPECT_EQ(d.durations.front().first.second, "gain");
    EXPECT_EQ(d.durations.front().second, 7.0);
  }
  // Delete Operator lists the local definitions, sorted: cpu, dsp.
  ASSERT_TRUE(p.open_menu(w, "Architecture"));
  EXPECT_EQ(p.cascade_labels("Delete Operator"), (std::vector<std::string>{"cpu", "dsp"}));
  ASSERT_TRUE(p.choose("Delete Operator"));
  EXPECT_FALSE(p.screenshot(w, "corvane_delete_operator_menu").empty());
  ASSERT_TRUE(p.choose("dsp"));
  p.key(w, "ctrl+s");
  p.key(w, "ctrl+q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.err(), "");
  // Deleted and saved again: the file has no dsp any more.
  Application::close();
  Read::open_corvane_file(file);
  std::vector<Types::name_pair> operators = Architecture::operatortypes_list();
  Application::close();
  EXPECT_EQ(operators, (std::vector<Types::name_pair>{{"", "cpu"}}));
}

}  // namespace

namespace {

// Seeded random architectures written as files: the program opens each,
// shows its main architecture, and a close without an edit leaves the
// application unchanged (Ctrl-Q asks nothing).
TEST(Architecture_program, RandomArchitecturesOpenAndCloseUnchanged) {
  std::mt19937 random(53);
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const std::string dir = Test_support::scratch_dir("archi_random_" + std::to_string(run));
    Application::close();
    Architecture::medium_definition_create("", "link", Types::bustype::SamPP, {}, "");
    Architecture::medium_definition_create("", "bus", Types::bustype::SamMP, {}, "");
    Architecture::operator_definition_create("", "cpu", {{"link", "l0"}, {"bus", "b0"}}, {}, "",
                                             {Types::code_generation_phase::Loop});
    const int n_op = 1 + static_cast<int>(random() % 8), n_med = 1 + static_cast<int>(random() % 3);
    std::vector<Architecture::operator_reference_spec> ops;
    std::vector<Architecture::medium_reference_spec> media;
    for (int i = 0; i < n_op; ++i)
      ops.push_back({"P" + std::to_string(i), {"", "cpu"},
                     Types::Coord2d{static_cast<std::int64_t>(random() % 500), static_cast<std::int64_t>(random() % 300)}});
    for (int i = 0; i < n_med; ++i)
      media.push_back({"M" + std::to_string(i), {"", i % 2 ? "bus" : "link"}, random() % 2 == 0,
                       Types::Coord2d{static_cast<std::int64_t>(random() % 500), static_cast<std::int64_t>(random() % 300)}});
    Architecture::architecture_create("", "rnd", ops, "P0", media, {}, Types::Coord2d{300 + 50 * run, 250}, "");
    for (int k = 0; k < 2 * n_op; ++k) {
      const std::string o = "P" + std::to_string(random() % n_op), m = "M" + std::to_string(random() % n_med);
      const std::string gate = random() % 2 ? "l0" : "b0";
      if (Architecture::connectable("", "rnd", {o, gate}, m).first) Architecture::connection_add("", "rnd", {o, gate, m});
    }
    Application::set_main_archi(Application::get_architecture("", "rnd"));
    const std::string file = dir + "/rnd.cvn";
    std::ofstream(file) << Write::application_string();
    Application::close();
    corvane_process p({"rnd.cvn"}, dir);
    const unsigned long w = p.opened("rnd.cvn");
    ASSERT_NE(w, 0u);
    const unsigned long a = p.window("Architecture rnd (main)");
    ASSERT_NE(a, 0u);
    p.close(a);
    p.key(w, "ctrl+q");
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.err(), "");
  }
}

}  // namespace
