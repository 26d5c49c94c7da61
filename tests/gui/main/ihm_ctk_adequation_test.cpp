// The adequation command (F3), the code generation (F7) and the viewers of
// the generated files (F8) in the test's toplevel, over the example
// applications and the program's own drivers; the boxes and dialogs the
// commands open are answered as a user would.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "adequations/latency_adequation_multi.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "gencode/m4_check.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/progress_box.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/schedule_ctk.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "common/printf.hpp"
#include "application_fixture.hpp"
#include "main/model_text.hpp"
#include "support/deep_chain.hpp"
#include "support/fifo_guard.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path examples = fs::path(CORVANE_SOURCE_DIR) / "examples";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::vector<std::string> sorted_files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The classic model as its writer prints it, whatever order it chose.
std::string classic_model() { return Gui_test::canonical(Write::application_string()); }

bool has_temporary_group() {
  for (const auto& g : Application::current().operation_groups)
    if (g->name.rfind("tmp_og", 0) == 0) return true;
  return false;
}

class Adequation_command_test : public Gui_test::Application_fixture {
 public:
  using Gui_fixture::top;

 protected:
  void SetUp() override {
    Application_fixture::SetUp();
    Application::close();
    saved_dirs_ = Read::library_directories();
    Read::library_directories() = {(examples / "libs").string()};
    Read::update_libraries();
    Ihm_ctk::make_drivers();
    dir = Test_support::scratch_dir("adequation");
    w = Ihm_ctk::top_win_create_with_args(top, {std::nullopt, "/inst", std::nullopt});
    w->mw.current_dir = dir;
    Gui_test::wait_shown(top);
  }
  void TearDown() override {
    w.reset();
    *Progress_box::box().auto_close = true;
    Read::library_directories() = saved_dirs_;
    Read::update_libraries();
    Application::close();
    Application_fixture::TearDown();
  }

 public:
  std::string path(const std::string& name) const { return (fs::path(dir) / name).string(); }
  // The example (or a text) written into the scratch directory and opened.
  void open_text(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
    Ihm_ctk::open_file_name(w->mw, top, w->session, path(name));
  }
  void open_example(const std::string& name) { open_text(name, example(name)); }
  std::string info() { return Tcltk::call(w->mw.info_text, "get", "1.0", "end-1c"); }
  std::string title() { return Tcltk::call("wm", "title", top); }
  void f3() { Ihm_ctk::adequation(w->mw, top, w->session); }
  void f7() { Ihm_ctk::generate_code(w->mw, top, w->session); }
  void f8() { Ihm_ctk::view_code(w->mw, w->session); }
  void set_option(const std::string& variable, bool on) { Tcltk::set_var(variable, on ? "1" : "0"); }

  // The next box under the main frame, titled `box_title`: its text kept,
  // OK. (A box of the reader is titled with the banner.)
  void answer_box(std::vector<std::string>* texts, const std::string& box_title = "Error") {
    Gui_test::when_modal(w->mw.frame, [=](const std::string& d) {
      EXPECT_EQ(Tcltk::call("wm", "title", d), box_title);
      if (const auto t = Gui_test::find_widget(d, "Text")) texts->push_back(Tcltk::call(*t, "get", "1.0", "end-1c"));
      Tcltk::call(*Gui_test::find_widget(d, "Button"), "invoke");
    });
  }
  // The text opened as edited.cvn, its result refused in the reader's box
  // at the line with the message and the advice; the application opens
  // without the result, and F7 asks for the adequation first.
  void refused_when_opened(const std::string& text, const std::string& line, const std::string& message) {
    std::vector<std::string> boxes;
    answer_box(&boxes, Basic::banner());
    open_text("edited.cvn", text);
    EXPECT_EQ(boxes,
              (std::vector<std::string>{"edited.cvn: " + line + ":\n" + message + " Launch the adequation again.\n"}));
    EXPECT_FALSE(w->session.adequation_result.first);
    answer_box(&boxes);
    f7();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Do the Adequation first!");
  }
  // The texts of the Error boxes opened while `run` runs, each answered OK
  // as it opens (none may open).
  std::vector<std::string> error_boxes_during(const std::function<void()>& run) {
    std::vector<std::string> texts;
    std::string timer;
    std::function<void()> poll = [&] {
      const std::string box = Tcltk::call("grab", "current");
      if (!box.empty() && Tcltk::call("wm", "title", box) == "Error") {
        const auto t = Gui_test::find_widget(box, "Text");
        texts.push_back(t ? Tcltk::call(*t, "get", "1.0", "end-1c") : box);
        Tcltk::call(*Gui_test::find_widget(box, "Button"), "invoke");
      }
      timer = Tcltk::after(10, poll);
    };
    timer = Tcltk::after(10, poll);
    run();
    Tcltk::after_cancel(timer);
    return texts;
  }
  // The missing-duration dialog: every row unchecked, then OK (`confirm`)
  // or Cancel; its title kept.
  void answer_durations(std::vector<std::string>* titles, bool confirm, bool fill = false) {
    Gui_test::when_dialog_titled(top, "Unable to execute", [=](const std::string& d) {
      titles->push_back(Tcltk::call("wm", "title", d));
      if (!fill) Tcltk::call(*Gui_test::find_widget(d, "Button", "-text", "Unselect all"), "invoke");
      Tcltk::call(*Gui_test::find_widget(d, "Button", "-text", confirm ? "OK" : "Cancel"), "invoke");
    });
  }

  std::string dir;
  std::unique_ptr<Ihm_ctk::main_records> w;

 private:
  std::vector<std::string> saved_dirs_;
};

// The lines of a successful run, the times replaced by "T".
std::vector<std::string> masked_lines(const std::string& text) {
  std::vector<std::string> out;
  for (auto line : lines_of(text)) {
    const std::size_t in = line.rfind(" in ");
    if (in != std::string::npos && line.size() > 2 && line.compare(line.size() - 2, 2, " s") == 0 &&
        line.find_first_not_of("0123456789.e-", in + 4) == line.size() - 2)
      line = line.substr(0, in) + " in T s";
    out.push_back(line);
  }
  return out;
}

TEST_F(Adequation_command_test, ASuccessfulRunReportsEveryStepAndStoresItsResult) {
  open_example("pipeline.cvn");
  const std::string before = classic_model();
  *Progress_box::box().auto_close = false;
  f3();
  // The progress window stays open while "Keep progress box at end" is on.
  std::optional<std::string> progress;
  for (const auto& c : Tcltk::children("."))
    if (c.rfind(".progress", 0) == 0) progress = c;
  ASSERT_TRUE(progress);
  Gui_test::wait_shown(*progress);
  Gui_test::screenshot(*progress, "adequation_progress_window");
  Tcltk::destroy(*progress);

  const auto& [graph, state] = w->session.adequation_result;
  ASSERT_TRUE(graph);
  ASSERT_TRUE(state);
  const std::string n = std::to_string(graph->operations.size());
  EXPECT_EQ(title(), Basic::banner() + " : pipeline.cvn (" + n + " operations)");
  EXPECT_EQ(masked_lines(info()), (std::vector<std::string>{
                                      "",
                                      "Checking application consistency",
                                      "",
                                      "Transformation Start",
                                      "Flattening done in T s",
                                      "Transformation End",
                                      "Transformed graph has 15 nodes",
                                      "Transformed graph has 29 edges",
                                      "",
                                      "Checking Start",
                                      "Checking End",
                                      "Checking Cycles Start",
                                      "Checking Cycles End",
                                      "",
                                      "Adequation Start",
                                      "Adequation End",
                                  }))
      << info();
  EXPECT_FALSE(w->session.adequation_running);
  EXPECT_EQ(classic_model(), before);
  EXPECT_EQ(Ihmcommon_ctk::busy_depth(), 0);
  Gui_test::screenshot(top, "adequation_done");
}

TEST_F(Adequation_command_test, AMultiPeriodRunLeavesNoTemporaryGroupAndTheSameDefinitions) {
  open_example("multiperiod.cvn");
  const std::string before = classic_model();
  f3();
  ASSERT_TRUE(w->session.adequation_result.first) << info();
  EXPECT_TRUE(w->session.adequation_result.second);
  EXPECT_FALSE(has_temporary_group());
  EXPECT_EQ(classic_model(), before);
  EXPECT_NE(info().find("Adequation End"), std::string::npos) << info();
}

// The links of the classic model that break its sharing: a reference that
// calls a record other than the list's definition of that name, a
// dependence end at a port or reference that is not the one of the port
// lists and reference lists. Empty when the model is as the reader builds
// it.
std::vector<std::string> unshared_links() {
  std::map<std::pair<std::string, std::string>, Types::algorithm_definition_ptr> listed;
  for (const auto& d : Application::get_algo_definitions()) listed.emplace(std::pair{d->library, d->name}, d);
  std::vector<std::string> out;
  auto has = [](const auto& list, const auto& x) { return std::find(list.begin(), list.end(), x) != list.end(); };
  for (const auto& d : Application::get_algo_definitions()) {
    for (const auto& r : d->references) {
      const auto at = listed.find({r->definition->library, r->definition->name});
      if (at == listed.end() || at->second != r->definition) out.push_back(d->name + "." + r->name);
    }
    for (const auto& dp : d->dependences)
      for (const auto& e : {dp->source, dp->destination}) {
        if (const auto* own = std::get_if<Types::Def_port>(&e)) {
          if (!has(d->ports, own->port)) out.push_back(d->name + ": " + own->port->name);
        } else {
          const auto& [r, p] = std::get<Types::Ref_port>(e);
          if (!has(d->references, r) || !has(r->definition->ports, p))
            out.push_back(d->name + ": " + r->name + "." + p->name);
        }
      }
  }
  return out;
}

// The multiperiod example's result saved by the program (F3, Save with
// Options > Save Adequation with Application) and edited by hand, as a user
// edits the text file: each edit that makes a schedule no adequation of the
// application makes is refused when the file is opened, in an Error box that
// gives the file, the line of the edit and what to do; the application opens
// without the result, so F7 writes nothing and F3 makes the result again.
TEST_F(Adequation_command_test, AResultEditedByHandIsRefusedWhenOpenedAtItsLine) {
  open_example("multiperiod.cvn");
  f3();
  ASSERT_TRUE(w->session.adequation_result.first) << info();
  Tcltk::set_var(w->vars.save_adequation, "1");
  ASSERT_TRUE(Ihm_ctk::save_file(w->mw, top, w->session));
  ASSERT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
  const std::string saved = Cvn_fixture::read_file(path("multiperiod.cvn"));
  const std::string avg_start = "scheduled: operator back 1 8.5 13\n";
  const std::size_t at = saved.find("operation_scheduled //control/avg:\n");
  ASSERT_NE(at, std::string::npos) << saved;
  ASSERT_EQ(saved.find(avg_start, at), saved.find('\n', saved.find('\n', at) + 1) + 1) << saved;
  const auto line_of = [&](std::size_t where) {
    return std::to_string(std::count(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(where), '\n') + 1);
  };
  const std::string avg_line = line_of(saved.find(avg_start, at));
  const auto avg_starting = [&](const std::string& start) {
    std::string t = saved;
    t.replace(saved.find(avg_start, at), avg_start.size(), "scheduled: operator back 1 " + start + " 13\n");
    return t;
  };
  // The actuator's block and the dependence that feeds it.
  std::string without_a = saved;
  const std::size_t a = without_a.find("operation_scheduled //control/a:\n");
  ASSERT_NE(a, std::string::npos);
  without_a.erase(a, without_a.find("\noperation_scheduled ", a) + 1 - a);
  const std::string feeding = " strong_precedence_data //control/avg.mean -> //control/a.command conditions: true;\n";
  ASSERT_NE(without_a.find(feeding), std::string::npos) << saved;
  without_a.erase(without_a.find(feeding), feeding.size());
  struct row {
    std::string name, text, line, message;
  };
  const std::vector<row> rows{
      {"before the end of the implode", avg_starting("7"), avg_line,
       "In the saved adequation result //control/avg starts at 7, before the end of //control/Implode_avg (8.5), on "
       "which it depends."},
      {"negative", avg_starting("-3"), avg_line,
       "In the saved adequation result //control/avg starts at -3, before the schedule starts."},
      {"far past the hyper-period", avg_starting("1e300"), avg_line,
       "In the saved adequation result //control/avg starts at 1e+300, not before twice the hyper-period 8: no "
       "executive can run it, its transient sequence before the loop being one hyper-period long."},
      {"an operation removed", without_a, line_of(saved.find("\nschedules:\n") + 1),
       "The saved adequation result has no operation //control/a, which the application has."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    refused_when_opened(r.text, r.line, r.message);
    EXPECT_FALSE(fs::exists(path("front.m4")));
    f3();
    EXPECT_TRUE(w->session.adequation_result.first) << info();
    ASSERT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
  }
}

// Results saved by the interactive program and edited so that their values
// go where the application does not send them: a condition set to a value
// its mode never takes, a result cut before its dependences, a transfer
// bypassed by a dependence from one operator straight to another, a transfer
// moved to a medium that does not join its operators. Each is refused when
// the file is opened, at its line, and the application opens without the
// result: F7 writes nothing.
TEST_F(Adequation_command_test, AResultWhoseValuesGoWhereTheApplicationDoesNotSendThemIsRefusedWhenOpened) {
  const std::string data = std::string(CORVANE_SOURCE_DIR) + "/tests/tui/data/";
  // The application saved with its result by the program.
  const auto saved_with_result = [&](const std::string& name, const std::string& text) {
    open_text(name, text);
    f3();
    EXPECT_TRUE(w->session.adequation_result.first) << info();
    Tcltk::set_var(w->vars.save_adequation, "1");
    EXPECT_TRUE(Ihm_ctk::save_file(w->mw, top, w->session));
    EXPECT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
    return Cvn_fixture::read_file(path(name));
  };
  const std::string conditioned = saved_with_result("conditioned.cvn", example("conditioned.cvn"));
  const std::string mp = saved_with_result("multiperiod.cvn", example("multiperiod.cvn"));
  const std::string two = saved_with_result("two.cvn", Cvn_fixture::read_file(data + "two_operators.cvn"));
  const std::string three = saved_with_result("three.cvn", Cvn_fixture::read_file(data + "three_operators.cvn"));
  ASSERT_FALSE(HasFailure());
  const auto line_of = [](const std::string& text, const std::string& part) {
    const std::size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    return std::to_string(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1);
  };
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  const std::string send = "operation_scheduled /Send_P1_P2(//three/s_1.v):\ncommunication send P1 (P2) "
                           "//three/s_1.v (ihm  /Send_P1_P2(//three/s_1.v));\nscheduled: media L1 ";
  ASSERT_NE(three.find(send), std::string::npos) << three;
  const std::string cut = mp.substr(0, mp.find("schedule_dependences:"));
  struct row {
    std::string name, text, line, message;
  };
  const std::vector<row> rows{
      {"a condition set to a value the mode never takes",
       replaced(conditioned, "//vision/m.mode = 1", "//vision/m.mode = 2"),
       line_of(conditioned, "/Read_host(//vision/f/s.out_img).out -> //vision/f/CondO0.i"),
       "In the saved adequation result the dependence /Read_host(//vision/f/s.out_img).out -> //vision/f/CondO0.i is "
       "under //vision/m.mode = 2, a value the application never tests //vision/m.mode for: it tests it for 0 and "
       "1."},
      {"a result cut before its dependences", cut, std::to_string(std::count(cut.begin(), cut.end(), '\n') + 1),
       "The saved adequation result ends before its dependences: it has no \"schedule_dependences:\" section."},
      {"a transfer bypassed", replaced(two, "/Receive_P1_P2(//two/a.v).out -> //two/f.x", "//two/a.v -> //two/f.x"),
       line_of(two, "/Receive_P1_P2(//two/a.v).out -> //two/f.x"),
       "In the saved adequation result //two/f on P2 reads //two/a.v straight from P1, with no transfer between the "
       "two operators."},
      {"a transfer on a medium that does not join its operators",
       replaced(three, send, replaced(send, "media L1", "media L2")),
       std::to_string(std::stoll(line_of(three, send)) + 2),
       "In the saved adequation result /Send_P1_P2(//three/s_1.v) is on the medium L2, which does not join P1 and "
       "P2: P1 is not connected to L2."},
  };
  // The files saved, and the edited one.
  std::vector<std::string> files = sorted_files(dir);
  files.push_back("edited.cvn");
  std::sort(files.begin(), files.end());
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    refused_when_opened(r.text, r.line, r.message);
    EXPECT_EQ(sorted_files(dir), files);
    ASSERT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
  }
}

// A failure of the generation that carries no text of its own (here, of a
// result whose transfers were given no dependences in memory, which the
// reader no longer lets a file give) is shown in the Error box all the same,
// with the start of the generation: before, it reached the standard error
// alone and F7 seemed to stop after "Executive Generation Start".
TEST_F(Adequation_command_test, EveryFailureOfTheGenerationIsShownInABox) {
  open_example("multiperiod.cvn");
  f3();
  ASSERT_TRUE(w->session.adequation_result.first) << info();
  Adequation_spec::adequation_graph& g = *w->session.adequation_result.first;
  std::vector<Adequationtypes::adeq_dependence> all;
  for (const auto [id, op] : g.operations)
    for (const Adequationtypes::adeq_dependence& d : op.t_opn_succ_dependences) all.push_back(d);
  for (const Adequationtypes::adeq_dependence& d : all) Adequation_spec::dependence_remove(g, d);
  std::vector<std::string> boxes;
  answer_box(&boxes);
  f7();
  ASSERT_EQ(boxes.size(), 1u) << info();
  EXPECT_EQ(boxes[0].rfind("Error: ", 0), 0u) << boxes[0];
  EXPECT_GT(boxes[0].size(), std::string("Error: !").size()) << boxes[0];
  EXPECT_EQ(boxes[0].back(), '!') << boxes[0];
  EXPECT_NE(info().find("Executive Generation Start"), std::string::npos) << info();
  EXPECT_NE(info().find(boxes[0]), std::string::npos) << info();
}

// A reference k_1 besides the reference k of period 4, which the unrolling
// copies over the hyper-period 8 as //control/k_1 and //control/k_2: F3
// refuses it in an Error box that names both, and stores no result, so that
// a Save writes none that would not read back.
TEST_F(Adequation_command_test, ACopyThatWouldTakeTheNameOfAnotherReferenceIsRefused) {
  std::string text = example("multiperiod.cvn");
  const std::string reference = " slow_actuator a 8;\n";
  text.insert(text.find(reference) + reference.size(), " slow_actuator k_1 8;\n");
  const std::string dependence = " strong_precedence_data avg.mean -> a.command;\n";
  text.insert(text.find(dependence) + dependence.size(), " strong_precedence_data avg.mean -> k_1.command;\n");
  open_text("clash.cvn", text);
  Tcltk::set_var(w->vars.save_adequation, "1");
  std::vector<std::string> boxes;
  answer_box(&boxes);
  f3();
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "ABORTING:\nCannot unroll the algorithm over the hyper-period 8: //control/k, repeated 2 times "
                       "there, and //control/k_1 would both be named //control/k_1 in the adequation result. Rename "
                       "one of them.!"}));
  EXPECT_FALSE(w->session.adequation_result.first);
  EXPECT_FALSE(has_temporary_group());
  ASSERT_TRUE(Ihm_ctk::save_file(w->mw, top, w->session));
  EXPECT_EQ(Cvn_fixture::read_file(path("clash.cvn")).find("schedules:"), std::string::npos);
}

// The definitions put back after a run are those read, calling one another
// as the reader made them: one record per definition, whatever the depth.
TEST_F(Adequation_command_test, ADeepChainOfDefinitionsIsPutBackAsItWasRead) {
  open_text("chain.cvn", Test_support::deep_chain_application(300));
  const std::string before = classic_model();
  ASSERT_EQ(unshared_links(), std::vector<std::string>{});
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    f3();
    ASSERT_TRUE(w->session.adequation_result.second) << info();
    EXPECT_EQ(classic_model(), before);
    EXPECT_EQ(Application::current().main_algorithm, Application::get_algo_definition("", "top"));
    const std::vector<std::string> unshared = unshared_links();
    EXPECT_EQ(unshared.size(), 0u) << unshared.front();
  }
}

// The runs that end early: what the information text ends with, and the
// boxes shown.
TEST_F(Adequation_command_test, RunsThatEndEarly) {
  const std::string pipeline = example("pipeline.cvn");
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = pipeline;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  struct row {
    std::string name;
    std::string text;            // the application; empty for none
    // The error boxes, in order: each text's start and a part of it.
    std::vector<std::pair<std::string, std::string>> boxes;
    bool stores;                     // the run stores a result
  };
  const std::string aborting = "ABORTING:\n";
  const std::vector<row> rows{
      {"no architecture and no algorithm", "", {{"No main architecture defined!", "!"}}, false},
      {"an error in a called definition",
       replaced("def algorithm accumulate :\n ? int[8] v 0 ;\n ? int previous 1 ;\n ! int total 0 ;\n",
                "def algorithm accumulate :\n ? int[8] v 0 ;\n ? int previous 1 ;\n ! int total 0 ;\n"
                "conditions: true;\nreferences:\n scale_sample s 0;\ndependences:\n"
                " strong_precedence_data previous -> total;\n"),
       {{aborting + "Errors - definition accumulate: ", "!"}},
       false},
      {"an unconnected output port gives a warning and the run goes on",
       replaced(" ! int[8] samples 0 ;\n", " ! int[8] samples 0 ;\n ! int spare 1 ;\n"),
       {{"WARNING:\n", "spare"}},
       true},
      {"an unconnected input port ends the run",
       replaced(" strong_precedence_data acc.total -> out.value;\n", ""),
       {{aborting, "value"}},
       false},
      {"a cycle", replaced("def memory history [1..1] :", "def algorithm history :"),
       {{aborting + "Cycle detected:\n", "--->"}}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    if (!r.text.empty()) {
      open_text("app.cvn", r.text);
    } else {
      ASSERT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
    }
    std::vector<std::string> boxes;
    for (std::size_t i = 0; i < r.boxes.size(); ++i) answer_box(&boxes);
    f3();
    ASSERT_EQ(boxes.size(), r.boxes.size()) << info();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].rfind(r.boxes[i].first, 0), 0u) << boxes[i];
      EXPECT_NE(boxes[i].find(r.boxes[i].second), std::string::npos) << boxes[i];
      EXPECT_EQ(boxes[i].back(), '!') << boxes[i];
    }
    // The information text ends with the last box's text, or goes on to
    // the end of the run.
    const std::string last = r.stores ? "Adequation End\n" : boxes.back() + "\n";
    EXPECT_EQ(info().substr(info().size() - last.size()), last);
    EXPECT_NE(info().find(boxes.back() + "\n"), std::string::npos);
    EXPECT_EQ(w->session.adequation_result.second.has_value(), r.stores) << info();
    EXPECT_FALSE(w->session.adequation_running);
    EXPECT_FALSE(has_temporary_group());
    if (r.text.empty()) {
      EXPECT_EQ(info(), "No main architecture defined!\n");
    }
    ASSERT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
  }
}

// A loop through a Delay that cannot keep its period (the step and the
// Delay take 5 of a period of 4): the run ends in an Error box that names
// the loop, its length and the period; no result is stored, no temporary
// group is left.
TEST_F(Adequation_command_test, ALoopThatCannotKeepItsPeriodIsRefusedInAnErrorBox) {
  open_text("loop.cvn", R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm app :
conditions: true;
references:
 sense s 4;
 step f 4;
 mem m 4;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data m.o -> f.prev;

def operator cpu :
gate link l0;
 sense = 1;
 step = 4;
 mem = 1;

def media link :
sampp;
 int = 1;

def architecture board :
operators:
 cpu P0;
 cpu P1;
 main operator P0;
medias:
 link L no_broadcast;
connections:
 P0.l0 L;
 P1.l0 L;

main algorithm app;
main architecture board;
)");
  std::vector<std::string> boxes;
  answer_box(&boxes);
  f3();
  ASSERT_EQ(boxes.size(), 1u) << info();
  EXPECT_EQ(boxes[0],
            "ABORTING:\nThe loop //app/f -> //app/m -> //app/f through the Delay //app/m takes at least 5, longer than "
            "the period 4 of the Delay: no schedule keeps it.!");
  EXPECT_FALSE(w->session.adequation_result.second.has_value());
  EXPECT_FALSE(w->session.adequation_running);
  EXPECT_FALSE(has_temporary_group());
}

// A mode read every 4 choosing an alternative every 8 (tests/tui): the
// adequation ended in an internal error, then the generation on a condition
// value it could not find, each in an Error box. Both run, without a box.
TEST_F(Adequation_command_test, AModeFasterThanTheAlternativeItChoosesIsScheduledAndGenerated) {
  open_text("fast_mode.cvn", M4_check::read_file(std::string(CORVANE_SOURCE_DIR) + "/tests/tui/data/fast_mode.cvn"));
  set_option(w->session.m4x_files_var, false);
  EXPECT_EQ(error_boxes_during([&] {
              f3();
              f7();
            }),
            std::vector<std::string>{});
  ASSERT_TRUE(w->session.adequation_result.first) << info();
  EXPECT_FALSE(has_temporary_group());
  EXPECT_EQ(sorted_files(dir), (std::vector<std::string>{"P0.m4", "P1.m4", "fast_mode.cvn", "fast_mode.m4"})) << info();
  EXPECT_NE(info().find("Code Generation Done"), std::string::npos) << info();
}

// A user precedence from an actuator of period 4 to a filter of period 8
// (tests/tui): the implode gathering the two precedences of the faster
// operation has a numbered input that the result saved with the application
// (Options > Save Adequation with Application, F3, File > Save) left out,
// while its dependences named it, and the user's file no longer opened. It
// opens without a box, with its result, from which F7 writes the code of
// the run.
TEST_F(Adequation_command_test, AResultWithPrecedencesGatheredFromAFasterOperationOpensAgain) {
  const std::string data = std::string(CORVANE_SOURCE_DIR) + "/tests/tui/data/";
  open_text("across.cvn", M4_check::read_file(data + "user_precedence_across_periods.cvn"));
  set_option(w->session.m4x_files_var, false);
  Tcltk::set_var(w->vars.save_adequation, "1");
  // The filter's output feeds nothing: the one box of the run.
  EXPECT_EQ(error_boxes_during([&] {
              f3();
              f7();
            }),
            std::vector<std::string>{"WARNING:\n//top/g.y output port is not in dependence with any input port!"});
  ASSERT_TRUE(w->session.adequation_result.first) << info();
  const std::string generated = M4_check::masked(M4_check::read_file(path("P0.m4")));
  ASSERT_TRUE(Ihm_ctk::save_file(w->mw, top, w->session));
  ASSERT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
  const std::string saved = M4_check::read_file(path("across.cvn"));
  EXPECT_NE(saved.find(" ? prec_synchro [1] precedence_in_1 precedence 1;\n"), std::string::npos) << saved;
  fs::remove(path("P0.m4"));

  // Any box the opening shows, answered.
  std::vector<std::string> boxes;
  std::string timer;
  std::function<void()> poll = [&] {
    const std::string box = Tcltk::call("grab", "current");
    if (!box.empty()) {
      const auto t = Gui_test::find_widget(box, "Text");
      boxes.push_back(Tcltk::call("wm", "title", box) + ": " + (t ? Tcltk::call(*t, "get", "1.0", "end-1c") : box));
      Tcltk::call(*Gui_test::find_widget(box, "Button"), "invoke");
    }
    timer = Tcltk::after(10, poll);
  };
  timer = Tcltk::after(10, poll);
  Ihm_ctk::open_file_name(w->mw, top, w->session, path("across.cvn"));
  Tcltk::after_cancel(timer);
  EXPECT_EQ(boxes, std::vector<std::string>{});
  ASSERT_TRUE(w->session.adequation_result.first) << info();
  EXPECT_EQ(error_boxes_during([&] { f7(); }), std::vector<std::string>{});
  EXPECT_EQ(M4_check::masked(M4_check::read_file(path("P0.m4"))), generated);
}

// A multi-period application whose shared memory times int transfers only:
// it makes no precedence transfer, and the adequation asks for no duration
// of one. A placement that split the copies of an operation over two
// operators made the run open the dialog for "prec_synchro" transfers.
TEST_F(Adequation_command_test, NoDurationIsAskedForATransferTheApplicationDoesNotMake) {
  open_text("forward.cvn",
            M4_check::read_file(std::string(CORVANE_SOURCE_DIR) + "/tests/tui/data/no_precedence_transfer.cvn"));
  // A dialog asking for a transfer's duration, should one open during the
  // run, is noted and cancelled.
  auto titles = std::make_shared<std::vector<std::string>>();
  auto watching = std::make_shared<bool>(true);
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [this, titles, watching, weak = std::weak_ptr(poll)] {
    if (!*watching || !Tcltk::exists(top)) return;
    for (const std::string& kid : Tcltk::children(top))
      if (Tcltk::call("winfo", "toplevel", kid) == kid &&
          Tcltk::call("wm", "title", kid).rfind("Unable to transfer", 0) == 0)
        if (const auto cancel = Gui_test::find_widget(kid, "Button", "-text", "Cancel")) {
          titles->push_back(Tcltk::call("wm", "title", kid));
          Tcltk::call(*cancel, "invoke");
        }
    if (auto self = weak.lock()) Tcltk::after(10, [self] { (*self)(); });
  };
  Tcltk::after(0, [poll] { (*poll)(); });
  // The average's output feeds nothing: the run warns of it first.
  std::vector<std::string> boxes;
  answer_box(&boxes);
  f3();
  *watching = false;
  EXPECT_EQ(boxes, std::vector<std::string>{"WARNING:\n//top/a.m output port is not in dependence with any input port!"});
  EXPECT_TRUE(titles->empty()) << titles->front();
  EXPECT_TRUE(w->session.adequation_result.second.has_value()) << info();
  EXPECT_NE(info().find("Adequation End"), std::string::npos) << info();
}

TEST_F(Adequation_command_test, AMissingDurationIsAskedForUntilTheDialogIsCancelled) {
  open_text("app.cvn", example("pipeline.cvn", " emit = 2;\n"));
  // The duration given in the dialog: the run goes on and stores a result.
  std::vector<std::string> titles;
  answer_durations(&titles, true, true);
  f3();
  ASSERT_TRUE(w->session.adequation_result.second) << info();
  EXPECT_EQ(titles, (std::vector<std::string>{"Unable to execute /emit"}));
  EXPECT_EQ(*Application::operatordef("", "cpu")->durations.find({"", "emit"}), 1000.0);
  const std::size_t operations = w->session.adequation_result.first->operations.size();
  const std::string done_title = title();

  // The duration taken away again: the dialog confirmed twice without one,
  // then cancelled. The run is reported as aborted and the result stays.
  std::vector<Architecture::duration_entry> kept;
  for (const auto& [key, value] : Application::operatordef("", "cpu")->durations.entries())
    if (key != Types::name_pair{"", "emit"}) kept.emplace_back(key, value);
  Architecture::operator_durations_save("", "cpu", kept);
  titles.clear();
  answer_durations(&titles, true);
  answer_durations(&titles, true);
  answer_durations(&titles, false);
  std::vector<std::string> boxes;
  answer_box(&boxes);
  f3();
  EXPECT_EQ(titles, std::vector<std::string>(3, "Unable to execute /emit"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("ABORTING:\n", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("emit"), std::string::npos) << boxes[0];
  EXPECT_EQ(info().find("Adequation End"), std::string::npos) << info();
  ASSERT_TRUE(w->session.adequation_result.second);
  EXPECT_EQ(w->session.adequation_result.first->operations.size(), operations);
  EXPECT_EQ(title(), done_title);
  EXPECT_FALSE(w->session.adequation_running);
}

TEST_F(Adequation_command_test, CommandsThatWouldChangeTheApplicationAreRefusedDuringARun) {
  open_example("pipeline.cvn");
  // The driver is chosen by the application's periods, as the command
  // chooses it; a test before may have left a multi-period application's.
  Latency_adequation_multi::set_mp_flag();
  const Ihm_ctk::adeq_function real = Ihm_ctk::get_adeq_fct();
  bool during = false;
  bool file_dialog = false;
  bool timer_ran = false;
  const auto driver = [&](Ihm_ctk::adequation_graph g) {
    during = true;
    // A file dialog that would open is cancelled and noted.
    Tcltk::after(300, [&] {
      timer_ran = true;
      const auto d = Gui_test::newest_toplevel(top, "TkFDialog");
      if (d && Tcltk::call_bool("winfo", "ismapped", *d)) {
        file_dialog = true;
        Gui_test::answer_file_dialog(*d, std::nullopt);
      }
    });
    // Ctrl-O and F3 as their bindings run them.
    for (const auto& b : w->session.global_bindings)
      if (b.key == "o" || b.key == "F3") b.action();
    Gui_test::wm_close(top);
    const auto file_button = Gui_test::find_widget(w->mw.frame, "Menubutton", "-text", "File");
    Tcltk::call(Tcltk::call(*file_button, "cget", "-menu"), "invoke", "Close");
    Tcltk::update();
    EXPECT_TRUE(Application::current().napp_object);
    EXPECT_TRUE(Tcltk::exists(top));
    return real(std::move(g));
  };
  Ihmcommon_ctk::call_with_watch_cursor(w->mw, [&] { Ihm_ctk::do_adequation(w->mw, top, w->session, driver); });
  // A dialog would have been answered by now.
  EXPECT_TRUE(Gui_test::pump_until([&] { return timer_ran; }));
  EXPECT_TRUE(during);
  EXPECT_FALSE(file_dialog);
  EXPECT_TRUE(w->session.adequation_result.second);
  EXPECT_EQ(w->mw.file_name, path("pipeline.cvn"));
  // One run: the messages once.
  const std::string text = info();
  EXPECT_EQ(text.find("Adequation Start"), text.rfind("Adequation Start")) << text;
  // Afterwards the same keys act again.
  EXPECT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
  EXPECT_FALSE(Application::current().napp_object);
}

// ---------------------------------------------------------------------------
// F7 and F8

TEST_F(Adequation_command_test, GenerationWritesOneFilePerOperatorThatM4Expands) {
  open_example("pipeline.cvn");
  std::vector<std::string> boxes;
  answer_box(&boxes);
  f7();
  ASSERT_EQ(boxes, (std::vector<std::string>{"Do the Adequation first!"}));
  f3();
  ASSERT_TRUE(w->session.adequation_result.first);

  set_option(w->session.m4x_files_var, false);
  f7();
  EXPECT_EQ(sorted_files(dir), (std::vector<std::string>{"P1.m4", "P2.m4", "pipeline.cvn", "pipeline.m4"}));
  const auto lines = masked_lines(info());
  EXPECT_EQ(lines, (std::vector<std::string>{"", "Executive Generation Start", "Code Generation Done in T s",
                                             "Executive Generation End"}))
      << info();
  for (const std::string f : {"P1.m4", "P2.m4", "pipeline.m4"}) {
    const auto r = M4_check::run(path(f));
    EXPECT_EQ(r.status, 0) << f << "\n" << r.err;
  }

  set_option(w->session.m4x_files_var, true);
  f7();
  EXPECT_EQ(sorted_files(dir), (std::vector<std::string>{"P1.m4", "P2.m4", "pipeline.cvn", "pipeline.m4",
                                                         "pipeline.m4x", "pipeline_cvc.m4x"}));

  // F8: one viewer per operator, then the two m4x files, the first
  // operator's built first (the list holds the newest first).
  f8();
  ASSERT_EQ(w->mw.code_viewers.size(), 4u);
  std::vector<std::string> titles;
  for (auto it = w->mw.code_viewers.rbegin(); it != w->mw.code_viewers.rend(); ++it)
    titles.push_back(Tcltk::call("wm", "title", *it));
  EXPECT_EQ(titles, (std::vector<std::string>{"File P1.m4", "File P2.m4", "File pipeline.m4x",
                                              "File pipeline_cvc.m4x"}));
  const std::string first = w->mw.code_viewers.back();
  const auto text = Gui_test::find_widget(first, "Text");
  ASSERT_TRUE(text);
  EXPECT_EQ(Tcltk::call(*text, "get", "1.0", "end-1c"), M4_check::read_file(path("P1.m4")));
  Gui_test::wait_shown(first);
  Gui_test::screenshot(first, "code_viewer");

  // F8 again: only the windows of the second.
  const std::vector<std::string> old = w->mw.code_viewers;
  f8();
  EXPECT_EQ(w->mw.code_viewers.size(), 4u);
  for (const auto& o : old) EXPECT_FALSE(Tcltk::exists(o) && std::count(w->mw.code_viewers.begin(), w->mw.code_viewers.end(), o) == 0);

  // Ctrl-W closes the window that has the focus; Close Others leaves one;
  // a window destroyed otherwise leaves the list.
  const std::string a = w->mw.code_viewers[0];
  Gui_test::wait_shown(a);
  Gui_test::press_key(*Gui_test::find_widget(a, "Text"), "<Control-Key-w>");
  EXPECT_FALSE(Tcltk::exists(a));
  EXPECT_EQ(w->mw.code_viewers.size(), 3u);
  const std::string b = w->mw.code_viewers[1];
  const auto menu_button = Gui_test::find_widget(b, "Menubutton", "-text", "Window");
  ASSERT_TRUE(menu_button);
  Tcltk::call(Tcltk::call(*menu_button, "cget", "-menu"), "invoke", "Close Others");
  EXPECT_EQ(w->mw.code_viewers, (std::vector<std::string>{b}));
  Tcltk::destroy(b);
  EXPECT_TRUE(w->mw.code_viewers.empty());

  // Closing the application closes the viewers.
  f8();
  EXPECT_EQ(w->mw.code_viewers.size(), 4u);
  const std::vector<std::string> shown = w->mw.code_viewers;
  ASSERT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
  EXPECT_TRUE(w->mw.code_viewers.empty());
  for (const auto& v : shown) EXPECT_FALSE(Tcltk::exists(v));
}

TEST_F(Adequation_command_test, GenerationEdgeCases) {
  struct row {
    std::string name;
    std::function<void(Adequation_command_test&)> run;
  };
  const std::vector<row> rows{
      {"a result read from a file is generated without an adequation",
       [](Adequation_command_test& t) {
         t.open_example("pipeline.cvn");
         t.f3();
         Tcltk::set_var(t.w->vars.save_adequation, "1");
         ASSERT_TRUE(Ihm_ctk::save_file(t.w->mw, t.top, t.w->session));
         ASSERT_TRUE(Ihm_ctk::close_file(t.w->mw, t.top, t.w->session));
         Ihm_ctk::open_file_name(t.w->mw, t.top, t.w->session, t.path("pipeline.cvn"));
         ASSERT_TRUE(t.w->session.adequation_result.first);
         EXPECT_FALSE(t.w->session.adequation_result.second);
         t.f7();
         EXPECT_TRUE(fs::exists(t.path("P1.m4"))) << t.info();
         EXPECT_NE(t.info().find("Executive Generation End"), std::string::npos);
       }},
      {"no main operator",
       [](Adequation_command_test& t) {
         t.open_text("app.cvn", example("pipeline.cvn", " main operator P1;\n"));
         t.f3();
         ASSERT_TRUE(t.w->session.adequation_result.first) << t.info();
         std::vector<std::string> boxes;
         t.answer_box(&boxes);
         t.f7();
         EXPECT_EQ(boxes, (std::vector<std::string>{"No main operator defined!"}));
         EXPECT_FALSE(fs::exists(t.path("P1.m4")));
       }},
      {"an unnamed, changed application: Cancel in the question ends silently",
       [](Adequation_command_test& t) {
         t.open_example("pipeline.cvn");
         t.f3();
         t.w->mw.file_name.reset();
         Ihm_ctk::changed(*t.w);
         const std::string before = t.info();
         bool asked = false;
         Gui_test::when_found(
             [] {
               std::optional<std::string> found;
               for (const auto& c : Tcltk::children("."))
                 if (c.rfind(".question", 0) == 0 && Tcltk::call_bool("winfo", "ismapped", c)) found = c;
               return found;
             },
             [&](const std::string& d) {
               asked = true;
               EXPECT_TRUE(Gui_test::find_widget(d, "Label", "-text", "Current application not saved - Save?"));
               Tcltk::call(*Gui_test::find_widget(d, "Button", "-text", "Cancel"), "invoke");
             });
         t.f7();
         EXPECT_TRUE(asked);
         EXPECT_EQ(t.info(), before);
         EXPECT_FALSE(fs::exists(t.path("P1.m4")));
       }},
      {"F7 refuses every macro-executive file before it writes one: the old ones stay",
       [](Adequation_command_test& t) {
         t.open_example("pipeline.cvn");
         t.f3();
         // The architecture file is the last written.
         for (const char* old : {"P1.m4", "P2.m4"}) std::ofstream(t.path(old)) << "old\n";
         fs::create_directory(t.path("pipeline.m4"));
         std::vector<std::string> boxes;
         t.answer_box(&boxes);
         t.f7();
         EXPECT_EQ(boxes, (std::vector<std::string>{"Error: " + t.path("pipeline.m4") + ": not a regular file!"}));
         for (const char* old : {"P1.m4", "P2.m4"}) EXPECT_EQ(M4_check::read_file(t.path(old)), "old\n") << old;
       }},
      {"F7 refuses a link at the application macro file that leads to a FIFO",
       [](Adequation_command_test& t) {
         t.open_example("pipeline.cvn");
         t.f3();
         t.set_option(t.w->session.m4x_files_var, true);
         const Test_support::fifo_guard fifo(t.path("pipe"));
         fs::create_symlink("pipe", t.path("pipeline.m4x"));
         std::vector<std::string> boxes;
         t.answer_box(&boxes);
         t.f7();
         t.set_option(t.w->session.m4x_files_var, false);
         EXPECT_EQ(boxes, (std::vector<std::string>{"Error: " + t.path("pipeline.m4x") + ": not a regular file!"}));
         EXPECT_TRUE(fs::is_symlink(t.path("pipeline.m4x")));
         EXPECT_TRUE(fifo.still_there());
         EXPECT_EQ(sorted_files(t.dir), (std::vector<std::string>{"pipe", "pipeline.cvn", "pipeline.m4x"}));
       }},
      {"F8 before F7 reports the missing files and opens nothing",
       [](Adequation_command_test& t) {
         t.open_example("pipeline.cvn");
         std::vector<std::string> boxes;
         t.answer_box(&boxes);
         t.f8();
         ASSERT_EQ(boxes.size(), 1u);
         EXPECT_NE(boxes[0].find("P1.m4"), std::string::npos) << boxes[0];
         EXPECT_NE(boxes[0].find("P2.m4"), std::string::npos) << boxes[0];
         EXPECT_TRUE(t.w->mw.code_viewers.empty());
       }},
      {"F8 refuses at once a FIFO and a directory at the generated names",
       [](Adequation_command_test& t) {
         t.open_example("pipeline.cvn");
         const Test_support::fifo_guard fifo(t.path("P1.m4"));
         fs::create_directory(t.path("P2.m4"));
         std::vector<std::string> boxes;
         t.answer_box(&boxes);
         t.f8();
         ASSERT_EQ(boxes.size(), 1u);
         EXPECT_NE(boxes[0].find(t.path("P1.m4") + ": not a regular file"), std::string::npos) << boxes[0];
         EXPECT_NE(boxes[0].find(t.path("P2.m4") + ": not a regular file"), std::string::npos) << boxes[0];
         EXPECT_TRUE(t.w->mw.code_viewers.empty());
         EXPECT_TRUE(fifo.still_there());
       }},
      {"F8 without a file name opens nothing",
       [](Adequation_command_test& t) {
         std::vector<std::string> boxes;
         t.answer_box(&boxes);
         t.f8();
         EXPECT_EQ(boxes.size(), 1u);
         EXPECT_TRUE(t.w->mw.code_viewers.empty());
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    r.run(*this);
    Ihm_ctk::set_uptodate(w->session);
    ASSERT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
    for (const auto& f : sorted_files(dir)) fs::remove(path(f));
  }
}

// The graph operations that no command reaches, each with a display that
// counts what it is given.
TEST_F(Adequation_command_test, GraphOperationsHandTheirGraphToTheDisplay) {
  open_example("multiperiod.cvn");
  std::vector<std::pair<std::string, std::int64_t>> shown;
  const Ihm_ctk::graph_display display = [&](const std::string& d, const std::string& text,
                                             const Ihm_ctk::adequation_graph& g) {
    EXPECT_EQ(d, dir);
    EXPECT_EQ(text, w->mw.info_text);
    shown.emplace_back("", Adequation_spec::graph_length(g));
  };
  Ihm_ctk::flattened_graph(w->mw, display);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(has_temporary_group());
  EXPECT_FALSE(w->session.adequation_result.first);
  // The adequation runs first when no graph is stored.
  Ihm_ctk::adequation_graph_of(w->mw, top, w->session, display);
  ASSERT_EQ(shown.size(), 2u);
  ASSERT_TRUE(w->session.adequation_result.first);
  EXPECT_EQ(shown[1].second, Adequation_spec::graph_length(*w->session.adequation_result.first));
  const std::int64_t stored = Adequation_spec::graph_length(*w->session.adequation_result.first);
  Ihm_ctk::execution_graph(w->mw, top, w->session, display);
  ASSERT_EQ(shown.size(), 3u);
  // The stored result itself is left as the adequation made it.
  EXPECT_EQ(Adequation_spec::graph_length(*w->session.adequation_result.first), stored);

  try {
    Ihm_ctk::generate_application_code(path("multiperiod.cvn"), *w->session.adequation_result.first, false, false,
                                       nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "No adequation");
  }
  Ihm_ctk::generate_application_code(path("multiperiod.cvn"), *w->session.adequation_result.first, false, false,
                                     &w->session.adequation_result);
  EXPECT_TRUE(fs::exists(path("front.m4")));
}

// ---------------------------------------------------------------------------
// F4

TEST_F(Adequation_command_test, DisplayScheduleOpensAChartPerPressAndLeavesTheResultAsItWas) {
  Ihm_ctk::display_latency_schedule(w->mw, w->session);
  EXPECT_TRUE(w->mw.schedule_windows.empty());
  open_example("pipeline.cvn");
  f3();
  Tcltk::set_var(w->vars.save_adequation, "1");
  ASSERT_TRUE(Ihm_ctk::save_file(w->mw, top, w->session));
  f7();
  const std::string saved = M4_check::read_file(path("pipeline.cvn"));
  const std::string generated = M4_check::masked(M4_check::read_file(path("P1.m4")));

  Ihm_ctk::display_latency_schedule(w->mw, w->session);
  Ihm_ctk::display_latency_schedule(w->mw, w->session);
  ASSERT_EQ(w->mw.schedule_windows.size(), 2u);
  const auto& [win, g] = w->mw.schedule_windows.front();
  const Schedule_ctk::window_state st = Schedule_ctk::state_of(*win);
  const std::int64_t total = Ihm_ctk::get_total_exec_time(*st.shown);
  EXPECT_EQ(Tcltk::call("wm", "title", win->toplevel),
            Printf::sprintf("Adequation %s onto %s - Total Execution time: %d %s", std::string("pipeline"),
                            std::string("board"), total, std::string()));

  // The result, the saved file and the generated files are as before.
  ASSERT_TRUE(Ihm_ctk::save_file(w->mw, top, w->session));
  EXPECT_EQ(M4_check::read_file(path("pipeline.cvn")), saved);
  f7();
  EXPECT_EQ(M4_check::masked(M4_check::read_file(path("P1.m4"))), generated);

  // Ten full redraws leave no callback behind.
  Schedule_ctk::redraw(*win);
  const std::size_t callbacks = Tcltk::callback_count();
  for (int i = 0; i < 10; ++i) Schedule_ctk::redraw(*win);
  EXPECT_LE(Tcltk::callback_count(), callbacks);
  EXPECT_EQ(Schedule_ctk::state_of(*win).redraws, st.redraws + 11);

  // Hovering an operation explains it in the upper text and colours it.
  const Schedule::display& d = *Schedule_ctk::state_of(*win).shown;
  std::int64_t id = -1;
  for (const auto& [r, shown] : d.operators)
    if (!shown.others.empty()) id = shown.others.back()->display_id;
  ASSERT_GE(id, 0);
  auto& v = Graph_ctk::find_vertex(*g, Schedule_ctk::vertex_name_of_operation(id));
  v.on_enter(v.name, v.kind);
  const std::string upper = Tcltk::call(w->mw.upper_text, "get", "1.0", "end-1c");
  EXPECT_EQ(upper.rfind("Cycle time: ", 0), 0u) << upper;
  EXPECT_NE(upper.find("Condition: "), std::string::npos) << upper;
  Gui_test::wait_shown(win->toplevel);
  Gui_test::screenshot(win->toplevel, "schedule_chart_hovered");

  // A burst of resizes gives one redraw once they stop.
  const std::int64_t before = Schedule_ctk::state_of(*win).redraws;
  for (int i = 0; i < 5; ++i) {
    Tcltk::call("wm", "geometry", win->toplevel, std::to_string(700 + 20 * i) + "x" + std::to_string(500 + 10 * i));
    Tcltk::update_idletasks();
  }
  EXPECT_TRUE(Gui_test::pump_until([&] { return Schedule_ctk::state_of(*win).redraws > before; }));
  Tcltk::update();
  EXPECT_EQ(Schedule_ctk::state_of(*win).redraws, before + 1);

  // Closing the application closes the charts.
  const std::string first = win->toplevel;
  Ihm_ctk::set_uptodate(w->session);
  ASSERT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
  EXPECT_TRUE(w->mw.schedule_windows.empty());
  EXPECT_FALSE(Tcltk::exists(first));
}

// A multi-period result: the title ends with the hyper-period after the
// blank that follows the total, and the cycle time of the texts is the
// hyper-period; a mono-period one opened next has no suffix.
TEST_F(Adequation_command_test, DisplayScheduleOfAMultiPeriodResultNamesItsHyperPeriod) {
  open_example("multiperiod.cvn");
  f3();
  ASSERT_TRUE(w->session.adequation_result.second);
  Ihm_ctk::display_latency_schedule(w->mw, w->session);
  ASSERT_EQ(w->mw.schedule_windows.size(), 1u);
  const auto& [win, g] = w->mw.schedule_windows.front();
  const Schedule::display& d = *Schedule_ctk::state_of(*win).shown;
  EXPECT_EQ(Ihm_ctk::get_string_hyper_period(d), " - Hyper period: 8");
  const std::int64_t total = Ihm_ctk::get_total_exec_time(d);
  EXPECT_GT(total, 0);
  EXPECT_EQ(Tcltk::call("wm", "title", win->toplevel),
            "Adequation control onto bus2 - Total Execution time: " + std::to_string(total) + "  - Hyper period: 8");
  std::int64_t id = -1;
  for (const auto& [r, shown] : d.operators)
    if (!shown.others.empty()) id = shown.others.front()->display_id;
  ASSERT_GE(id, 0);
  auto& v = Graph_ctk::find_vertex(*g, Schedule_ctk::vertex_name_of_operation(id));
  v.on_enter(v.name, v.kind);
  const std::string upper = Tcltk::call(w->mw.upper_text, "get", "1.0", "end-1c");
  EXPECT_EQ(upper.rfind(I18n::transl("Cycle time") + I18n::transl(":") + " 8\n", 0), 0u) << upper;
  Gui_test::wait_shown(win->toplevel);
  Gui_test::screenshot(win->toplevel, "schedule_chart_multiperiod");

  Ihm_ctk::set_uptodate(w->session);
  ASSERT_TRUE(Ihm_ctk::close_file(w->mw, top, w->session));
  EXPECT_TRUE(w->mw.schedule_windows.empty());
  open_example("pipeline.cvn");
  f3();
  Ihm_ctk::display_latency_schedule(w->mw, w->session);
  ASSERT_EQ(w->mw.schedule_windows.size(), 1u);
  const auto& mono = w->mw.schedule_windows.front().first;
  EXPECT_EQ(Ihm_ctk::get_string_hyper_period(*Schedule_ctk::state_of(*mono).shown), "");
  const std::string title = Tcltk::call("wm", "title", mono->toplevel);
  EXPECT_EQ(title.rfind("Adequation pipeline onto board - Total Execution time: ", 0), 0u) << title;
  EXPECT_EQ(title.back(), ' ') << title;
}

}  // namespace
