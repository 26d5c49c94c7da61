// The Graphviz export of the adequation graph: the text of small graphs
// and of the examples' schedules against golden files, Graphviz's dot
// reading them, the pictures made through dot, a failing dot shown in its
// box without a temporary file left, the file commands' dialogs and
// targets, and seeded random applications' schedules.
#include "gui/editors/dot_ctk.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "graphs/adeq_fixture.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"
#include "schedule_of.hpp"
#include "replace_question.hpp"
#include "support/fifo_guard.hpp"
#include "support/golden.hpp"
#include "support/random_app.hpp"
#include "support/read_file.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using Adeq_fixture::builder;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Adequation_spec::adequation_graph;
using Types::dependence_class;
using Test_support::read_file;

const std::string golden_dir = std::string(CORVANE_SOURCE_DIR) + "/tests/gui/editors/golden/";

// A dependence of the kind between two ports found by name.
void link(builder& b, const std::string& src, const std::string& sp, const std::string& dst, const std::string& dp,
          dependence_class kind, std::optional<std::int64_t> edge = std::nullopt,
          std::vector<Adequationtypes::adeq_condition> conditions = {}) {
  auto& g = b.graph();
  const auto s = b.id(src), d = b.id(dst);
  Adequationtypes::dependence_add(
      g, Adequationtypes::new_dependence(s, Adequationtypes::port_get(g, s, sp, Types::direction::Out), d,
                                         Adequationtypes::port_get(g, d, dp, Types::direction::In), {edge, kind},
                                         std::move(conditions), true));
}

// Every case of the text: a port named with a dot, an unconnected port of
// each direction, an input-output port, an operation placed on an operator
// and one on a medium, conditions on a data and the condition that always
// holds, a numbered (red) edge and one edge of each kind.
builder small_graph() {
  builder b;
  b.calcul("src", {out("o"), out("a.b"), out("unused"), Adeq_fixture::port("io", Types::direction::InOut)});
  b.calcul("mid", {in("i"), in("x.y"), in("spare"), out("o"), out("p")});
  b.calcul("dst", {in("i"), in("j"), in("k"), in("l")});
  b.calcul("lone", {in("i"), out("o")});
  const auto& src = b.graph().operations.find(b.id("src"))->t_opn_ports;
  const Types::int_port_ptr condition_port = src[0];
  Adequationtypes::set_opn_conditions(
      b.graph(), b.id("mid"), {Adeq_fixture::cond(b.id("src"), condition_port, 1), Adeq_fixture::unconditioned()});
  b.place("mid", Adeq_fixture::on_operator(Adeq_fixture::opr("P1")), 3);
  b.place("dst", Adeq_fixture::on_medium(Adeq_fixture::medium("bus")), 0);
  link(b, "src", "o", "mid", "i", dependence_class::Data);
  link(b, "src", "a.b", "mid", "x.y", dependence_class::Strong_Precedence_Data, 2);
  link(b, "mid", "o", "dst", "i", dependence_class::Weak_Precedence_Data, std::nullopt,
       {Adeq_fixture::cond(b.id("src"), condition_port, 0)});
  link(b, "mid", "p", "dst", "j", dependence_class::Precedence);
  link(b, "mid", "o", "dst", "k", dependence_class::Iterate);
  link(b, "src", "o", "dst", "l", dependence_class::Strong_Precedence_Data, std::nullopt,
       {Adeq_fixture::unconditioned(), Adeq_fixture::cond(b.id("src"), condition_port, 7)});
  return b;
}

// Runs dot on the text; true when it read it without complaint.
bool dot_accepts(const std::string& text, const std::string& name) {
  const std::string dir = Test_support::scratch_dir("dot_accepts");
  const std::string file = dir + "/" + name + ".dot";
  std::ofstream(file, std::ios::binary) << text;
  try {
    Basic::exec({"dot", "-Tcanon", file, "-o", dir + "/" + name + ".canon"});
  } catch (const Failure& f) {
    ADD_FAILURE() << f.message();
    return false;
  }
  return true;
}

// The scheduled graph of an application file, read into a fresh
// application.
adequation_graph schedule_of(const std::string& file) { return std::move(Gui_test::schedule_of(file).first); }

class Dot_ctk_test : public Gui_test::Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    saved_dot_ = Dot_ctk::dot_command();
    // The pictures' temporary files in a directory of the test's own.
    tmp_ = Test_support::scratch_dir("dot_tmp");
    const char* old = std::getenv("TMPDIR");
    saved_tmpdir_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    Dot_ctk::dot_command() = saved_dot_;
    if (saved_tmpdir_)
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    Application::close();
    Gui_fixture::TearDown();
  }
  bool tmp_empty() const { return fs::is_empty(tmp_); }

  // A stub for dot: a script that fails with status 3.
  std::string failing_dot() {
    const std::string path = Test_support::scratch_dir("dot_stub") + "/dot";
    std::ofstream(path) << "#!/bin/sh\necho failing dot >&2\nexit 3\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  // Answers the next save dialog with the name, or cancels it; notes the
  // directory it showed and its file type.
  void answer_save(std::optional<std::string> name, std::function<void()> then = {}) {
    Gui_test::when_toplevel(
        ".",
        [this, name, then](const std::string& d) {
          dialog_dir =
              Tcltk::get_var("::tk::dialog::file::" + Tcltk::call("winfo", "name", d) + "(selectPath)").value_or("");
          dialog_type = Tcltk::call(d + ".contents.f2.menu", "cget", "-text");
          Gui_test::answer_file_dialog(d, name);
          if (then) then();
        },
        "TkFDialog");
  }

  std::string tmp_;
  std::string dialog_dir, dialog_type;

 private:
  std::string saved_dot_;
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(Dot_ctk_test, TextsOfSmallGraphsMatchTheirGoldenFiles) {
  Test_support::golden_files golden;
  adequation_graph empty;
  const std::string empty_text = Dot_ctk::string_of_graph(empty);
  EXPECT_EQ(empty_text, "digraph G {ratio=auto;\nnodesep=.1;\nranksep=.3;\nmargin=\"0.1,0.1\";\nrotate=90;\n}");
  builder b = small_graph();
  const std::string text = Dot_ctk::string_of_graph(b.graph());
  golden.check(golden_dir + "small.dot", text);
  EXPECT_TRUE(dot_accepts(text, "small"));
  EXPECT_TRUE(dot_accepts(empty_text, "empty"));
  EXPECT_FALSE(text.ends_with("\n"));
}

TEST_F(Dot_ctk_test, PiecesOfTheText) {
  builder b = small_graph();
  const auto& g = b.graph();
  EXPECT_EQ(Dot_ctk::string_of_opr(g, b.id("src")), "");
  EXPECT_EQ(Dot_ctk::string_of_opr(g, b.id("mid")), " (P1,3)");
  EXPECT_EQ(Dot_ctk::string_of_opr(g, b.id("dst")), " (bus,0)");
  EXPECT_EQ(Dot_ctk::pt2us("a.b.c"), "a_b_c");
  EXPECT_EQ(Dot_ctk::string_of_cnds(g, {}), "");
  const auto& mid = *g.operations.find(b.id("mid"));
  EXPECT_EQ(Dot_ctk::string_of_cnds(g, mid.t_opn_conditions), "/main/src.o=1,T");
  // A lone operation has empty braces on both sides.
  EXPECT_EQ(Dot_ctk::create_struct(g, b.id("lone")),
            "\"lone\"[shape=record,fontsize=9,label=\"{{}|{lone\\n}|{}}\"];\n");
  EXPECT_EQ(Dot_ctk::create_dep(g, b.id("lone")), "");
  // Ports are listed when a dependence ends on them, whatever record holds
  // them: an equal copy counts.
  const std::vector<Types::int_port_ptr> all(mid.t_opn_ports.begin(), mid.t_opn_ports.end());
  const auto pred = Adequationtypes::dependence_list::of({Adequationtypes::new_dependence(
      b.id("src"), Port::copy(all[0]), b.id("mid"), Port::copy(all[1]), {}, {}, true)});
  EXPECT_EQ(Dot_ctk::convports(all, Types::direction::In, pred, {}), "{<Inx_y>x.y}");
  EXPECT_EQ(Dot_ctk::convports(all, Types::direction::Out, pred, {}), "{}");
}

TEST_F(Dot_ctk_test, AnIllFormedConditionFailsTheExport) {
  for (const auto& bad : {Adequationtypes::adeq_condition{std::nullopt, 1},
                          Adequationtypes::adeq_condition{Adequationtypes::adeq_data{0, in("c")}, std::nullopt}}) {
    builder b;
    b.calcul("a");
    Adequationtypes::set_opn_conditions(b.graph(), b.id("a"), {bad});
    try {
      Dot_ctk::string_of_graph(b.graph());
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), "Dot_ctk.error : error");
    }
    // The pictures fail before dot runs, and leave no file.
    const std::string target = Test_support::scratch_dir("bad_condition") + "/x.ps";
    EXPECT_THROW(Dot_ctk::ps_of_graph(b.graph(), target), Failure);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(tmp_empty());
  }
}

TEST_F(Dot_ctk_test, ExampleSchedulesMatchTheirGoldenFilesAndDotDrawsThem) {
  Test_support::golden_files golden;
  for (const std::string name : {"pipeline", "conditioned", "multirate"}) {
    const adequation_graph g = schedule_of(std::string(CORVANE_SOURCE_DIR) + "/examples/" + name + ".cvn");
    const std::string text = Dot_ctk::string_of_graph(g);
    golden.check(golden_dir + name + ".dot", text);
    EXPECT_TRUE(dot_accepts(text, name)) << name;
    const std::string dir = Test_support::scratch_dir("dot_pictures");
    Dot_ctk::dot_of_graph(g, dir + "/" + name + ".dot");
    EXPECT_EQ(read_file(dir + "/" + name + ".dot"), text);
    Dot_ctk::ps_of_graph(g, dir + "/" + name + ".ps");
    EXPECT_TRUE(read_file(dir + "/" + name + ".ps").starts_with("%!PS"));
    Dot_ctk::picture_of_graph(g, "jpg", dir + "/" + name + ".jpg");
    EXPECT_TRUE(read_file(dir + "/" + name + ".jpg").starts_with("\xFF\xD8"));
    EXPECT_TRUE(tmp_empty());
  }
}

TEST_F(Dot_ctk_test, TargetsOfChosenNames) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"/d/x.eps", ".ps", "/d/x.ps"},   {"/d/x.ps", ".ps", "/d/x.ps"},         {"/d/x", ".jpg", "/d/x.jpg"},
      {"/d.e/x", ".dot", "/d.e/x.dot"}, {"/d/x.y.jpeg", ".jpg", "/d/x.y.jpg"}, {"/d/.hidden", ".dot", "/d/.hidden.dot"},
  };
  for (const auto& [chosen, ext, target] : cases) EXPECT_EQ(Dot_ctk::target_name(chosen, ext), target) << chosen;
}

// The file commands through Tk's save dialog: the name typed there, its
// extension replaced.
TEST_F(Dot_ctk_test, FileCommandsWriteTheirTargets) {
  builder b = small_graph();
  const std::string dir = Test_support::scratch_dir("dot_commands");
  answer_save(dir + "/graph.txt");
  Dot_ctk::dot(dir, "", b.graph());
  EXPECT_EQ(read_file(dir + "/graph.dot"), Dot_ctk::string_of_graph(b.graph()));
  EXPECT_EQ(dialog_dir, dir);
  EXPECT_EQ(dialog_type, "Dot Files (*.dot)");

  answer_save(dir + "/x.eps");
  Dot_ctk::ps(dir, "", b.graph());
  EXPECT_TRUE(read_file(dir + "/x.ps").starts_with("%!PS"));
  EXPECT_FALSE(fs::exists(dir + "/x.eps"));
  EXPECT_EQ(dialog_type, "PostScript Files (*.ps,*.eps)");

  answer_save(dir + "/pic.jpeg");
  Dot_ctk::jpeg(dir, "", b.graph());
  EXPECT_TRUE(read_file(dir + "/pic.jpg").starts_with("\xFF\xD8"));
  EXPECT_EQ(dialog_type, "JPEG Files (*.jpg,*.jpeg)");

  // Cancelled: nothing written.
  const auto before = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
  answer_save(std::nullopt);
  Dot_ctk::ps(dir, "", b.graph());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), before);
  EXPECT_TRUE(tmp_empty());
}

// A FIFO at the chosen name is refused at once, with the name and the
// reason, and left as it was; no temporary file stays.
TEST_F(Dot_ctk_test, AFifoAtTheChosenNameIsRefused) {
  builder b = small_graph();
  const std::string dir = Test_support::scratch_dir("dot_fifo");
  for (const std::string name : {"pipe.dot", "pipe.ps"}) {
    SCOPED_TRACE(name);
    const Test_support::fifo_guard fifo(dir + "/" + name);
    answer_save(dir + "/" + name);
    Gui_test::answer_replace(".");
    try {
      if (name == "pipe.dot")
        Dot_ctk::dot(dir, "", b.graph());
      else
        Dot_ctk::ps(dir, "", b.graph());
      ADD_FAILURE() << "written";
    } catch (const Sys_error& e) {
      EXPECT_EQ(e.msg(), dir + "/" + name + ": not a regular file");
    }
    EXPECT_TRUE(fifo.still_there());
    EXPECT_TRUE(tmp_empty());
  }
}

// A dot that fails: the box with its message, no picture, no temporary
// file; and no "tmp.dot" made or removed in the working directory.
TEST_F(Dot_ctk_test, AFailingDotShowsTheBoxAndLeavesNoTemporaryFile) {
  Gui_test::canary c;
  std::ofstream("tmp.dot") << "the user's own file";
  Dot_ctk::dot_command() = failing_dot();
  builder b = small_graph();
  const std::string dir = Test_support::scratch_dir("dot_failing");
  for (const bool jpeg : {false, true}) {
    std::string title, message, icon;
    answer_save(dir + "/out", [&] {
      Gui_test::when_toplevel(
          ".",
          [&](const std::string& box) {
            title = Tcltk::call("wm", "title", box);
            message = Tcltk::call(box + ".msg", "cget", "-text");
            icon = Tcltk::call(box + ".bitmap", "cget", "-image");
            Tcltk::call(*Gui_test::find_widget(box, "Button", "-text", "OK"), "invoke");
          },
          "Dialog");
    });
    if (jpeg)
      Dot_ctk::jpeg(dir, "", b.graph());
    else
      Dot_ctk::ps(dir, "", b.graph());
    EXPECT_EQ(title, "Error: cannot output graph");
    EXPECT_EQ(icon, "::tk::icons::warning");
    EXPECT_FALSE(fs::exists(dir + (jpeg ? "/out.jpg" : "/out.ps")));
    EXPECT_TRUE(message.starts_with("Could not execute the command \"" + Dot_ctk::dot_command() +
                                    (jpeg ? " -Tjpg " : " -Tps ")))
        << message;
    EXPECT_TRUE(message.ends_with(" (error code 3)")) << message;
    EXPECT_TRUE(tmp_empty());
  }
  EXPECT_EQ(read_file("tmp.dot"), "the user's own file");
  // Without the box, the failure goes to the caller.
  EXPECT_THROW(Dot_ctk::ps_of_graph(b.graph(), dir + "/y.ps"), Failure);
  EXPECT_TRUE(tmp_empty());
}

// Seeded random applications: their schedules' texts are read by dot.
TEST_F(Dot_ctk_test, RandomApplicationsSchedulesAreReadByDot) {
  const std::string dir = Test_support::scratch_dir("dot_random");
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    const Random_app::application app = Random_app::generate(seed);
    const std::string file = dir + "/" + app.name + ".cvn";
    std::ofstream(file) << app.cvn;
    std::ofstream(dir + "/" + app.name + ".cvc") << app.cvc;
    SCOPED_TRACE(app.summary);
    const adequation_graph g = schedule_of(file);
    const std::string text = Dot_ctk::string_of_graph(g);
    EXPECT_TRUE(dot_accepts(text, app.name));
    // One node statement per operation, one edge statement per dependence.
    std::size_t nodes = 0, edges = 0, dependences = 0;
    for (std::size_t at = 0; (at = text.find("[shape=record", at)) != std::string::npos; ++at) ++nodes;
    for (std::size_t at = 0; (at = text.find(" -> ", at)) != std::string::npos; ++at) ++edges;
    for (const auto [id, op] : g.operations) dependences += op.t_opn_succ_dependences.size();
    EXPECT_EQ(nodes, static_cast<std::size_t>(g.operations.size()));
    EXPECT_EQ(edges, dependences);
  }
}

}  // namespace
