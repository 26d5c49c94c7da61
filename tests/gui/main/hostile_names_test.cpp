// Names, descriptions and paths holding %, braces, brackets, $, \, ", ;,
// blanks and a leading "-", in every window of the main window built in the
// test's toplevel: each shows them as they are, no command they hold runs
// (the planted "exec touch" leaves no file), and none of them goes into a
// script that Tk keeps for later (bindings, commands, protocols, timers).
#include <filesystem>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/napp_v.hpp"
#include "files/cvn_parser_data.hpp"
#include "files/read.hpp"
#include "gui/browser/code_editor_v7.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/progress_box.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"
#include "gui/editors/architecture_ctk.hpp"
#include "gui/editors/code_editor_engine.hpp"
#include "gui/editors/schedule_ctk.hpp"
#include "gui/editors/xsc_ctk.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "application_fixture.hpp"
#include "editors/code_editor_helpers.hpp"
#include "hostile_names.hpp"

namespace {

namespace fs = std::filesystem;

// A double click of button 1 on the middle of the canvas items of the tag,
// as the display sends it: the canvas picks the item under the pointer.
void double_click(const std::string& canvas, const std::string& tag) {
  const auto box = Tcltk::call_obj(canvas, "bbox", tag).elements();
  ASSERT_EQ(box.size(), 4u) << tag;
  const auto x = (box[0].to_int() + box[2].to_int()) / 2 - static_cast<std::int64_t>(Tcltk::call_double(canvas, "canvasx", 0));
  const auto y = (box[1].to_int() + box[3].to_int()) / 2 - static_cast<std::int64_t>(Tcltk::call_double(canvas, "canvasy", 0));
  Tcltk::call("event", "generate", canvas, "<Motion>", "-x", x, "-y", y);
  for (int i = 0; i < 2; ++i) {
    Tcltk::call("event", "generate", canvas, "<ButtonPress-1>", "-x", x, "-y", y);
    Tcltk::call("event", "generate", canvas, "<ButtonRelease-1>", "-x", x, "-y", y);
  }
  Tcltk::update();
}

// The texts of the canvas's text items.
std::vector<std::string> canvas_texts(const std::string& canvas) {
  std::vector<std::string> out;
  for (const auto& item : Tcltk::call_list(canvas, "find", "all"))
    if (Tcltk::call(canvas, "type", item) == "text") out.push_back(Tcltk::call(canvas, "itemcget", item, "-text"));
  return out;
}

// The contents of the entries in the window.
std::vector<std::string> entry_texts(const std::string& window) {
  std::vector<std::string> out;
  std::vector<std::string> windows{window};
  while (!windows.empty()) {
    const std::string w = windows.back();
    windows.pop_back();
    for (const auto& c : Tcltk::children(w)) windows.push_back(c);
    if (Tcltk::widget_class(w) == "Entry") out.push_back(Tcltk::call(w, "get"));
  }
  return out;
}

bool holds(const std::vector<std::string>& texts, const std::string& text) {
  return std::ranges::find(texts, text) != texts.end();
}

// The toplevels under "." with their titles.
std::vector<std::pair<std::string, std::string>> toplevels() {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::string> windows{"."};
  while (!windows.empty()) {
    const std::string w = windows.back();
    windows.pop_back();
    for (const auto& c : Tcltk::children(w)) windows.push_back(c);
    if (Tcltk::call("winfo", "toplevel", w) == w) out.emplace_back(w, Tcltk::call("wm", "title", w));
  }
  return out;
}

std::vector<std::string> titles() {
  std::vector<std::string> out;
  for (const auto& [w, t] : toplevels()) out.push_back(t);
  return out;
}

// The first toplevel whose title starts with the prefix.
std::optional<std::string> titled(const std::string& prefix) {
  for (const auto& [w, t] : toplevels())
    if (t.starts_with(prefix)) return w;
  return std::nullopt;
}

class Hostile_names_test : public Gui_test::Application_fixture {
 protected:
  void SetUp() override {
    Application_fixture::SetUp();
    Application::close();
    planted_dir = fs::current_path();  // the canary's directory
    app = Hostile::write(Test_support::scratch_dir("hostile"));
    generating = Hostile::write_generating(Test_support::scratch_dir("hostile_code"));
    saved_editor_ = Cvn_parser_data::editor();
    saved_dirs_ = Read::library_directories();
    Read::library_directories() = {app.libs};
    Read::update_libraries();
    Ihm_ctk::make_drivers();
    w = Ihm_ctk::top_win_create_with_args(top, {std::nullopt, "/inst", std::nullopt});
    w->mw.current_dir = app.dir;
    Gui_test::wait_shown(top);
  }
  void TearDown() override {
    // The windows the main window opened under "." (the chooser) close
    // through its records: they go first.
    for (const auto& c : Tcltk::children("."))
      if (c != top) Tcltk::destroy(c);
    w.reset();
    *Progress_box::box().auto_close = true;
    Cvn_parser_data::editor() = saved_editor_;
    Code_editor::forget_accepted_command();
    Read::library_directories() = saved_dirs_;
    Read::update_libraries();
    Application::close();
    Application_fixture::TearDown();
  }

  // Nothing planted ran, and no script holds a name.
  void expect_safe() {
    EXPECT_FALSE(fs::exists(fs::path(planted_dir) / Hostile::planted));
    EXPECT_FALSE(fs::exists(fs::path(app.dir) / Hostile::planted));
    EXPECT_FALSE(fs::exists(fs::path(generating.dir) / Hostile::planted));
    EXPECT_TRUE(x.alive());
    const auto bad = Hostile::scripts_with_data();
    EXPECT_TRUE(bad.empty()) << bad.front();
  }

  Gui_test::canary x;
  fs::path planted_dir;
  Hostile::application app, generating;
  std::unique_ptr<Ihm_ctk::main_records> w;

 private:
  std::vector<std::string> saved_dirs_;
  Cvn_parser_data::editor_setting saved_editor_;
};

TEST_F(Hostile_names_test, EveryWindowShowsTheNamesAndKeepsThemOutOfItsScripts) {
  // The open shows the main window, the definition editor on the main
  // algorithm and the window of the main architecture, both the library's.
  Ihm_ctk::open_file_name(w->mw, top, w->session, app.path);
  EXPECT_EQ(Tcltk::call("wm", "title", top), Basic::banner() + " : " + Hostile::file);
  ASSERT_FALSE(w->mw.archi_windows.empty());
  const auto& [archi, g] = w->mw.archi_windows.front();
  EXPECT_EQ(Tcltk::call("wm", "title", archi->toplevel), Architecture_ctk::archi_title(Hostile::library, "board"));
  EXPECT_NE(Tcltk::call("wm", "title", archi->toplevel).find(Hostile::library + "/board"), std::string::npos);
  Gui_test::wait_shown(archi->toplevel);
  const auto texts = canvas_texts(g->canvas);
  EXPECT_TRUE(holds(texts, "P2 (" + Hostile::library + "/cpu)")) << texts.size();
  EXPECT_TRUE(holds(texts, "L (" + Hostile::library + "/link)")) << texts.size();
  expect_safe();

  // A double click on an operator and on a medium opens their definitions'
  // windows.
  using Architecture_ctk::vertex_kind;
  double_click(g->canvas, Graph_ctk::tag_of_vertex(*g, {"P2", vertex_kind::Operator}));
  double_click(g->canvas, Graph_ctk::tag_of_vertex(*g, {"L", vertex_kind::Media}));
  using Ihmcommon_ctk::window_kind;
  using Ihmcommon_ctk::window_type;
  EXPECT_TRUE(holds(titles(), "Operator " + Hostile::library + "/cpu"));
  for (const auto& [type, window] : w->mw.windows) {
    if (type == window_type(window_kind::WOperator, {Hostile::library, "cpu"})) {
      EXPECT_TRUE(holds(canvas_texts(*Gui_test::find_widget(window, "Canvas")), Hostile::library + "/cpu"));
    }
    if (type == window_type(window_kind::WMedia, {Hostile::library, "link"})) {
      EXPECT_TRUE(holds(canvas_texts(*Gui_test::find_widget(window, "Canvas")), Hostile::library + "/link"));
    }
  }
  EXPECT_EQ(std::ranges::count_if(w->mw.windows, [](const auto& e) {
              return e.first == window_type(window_kind::WOperator, {Hostile::library, "cpu"}) ||
                     e.first == window_type(window_kind::WMedia, {Hostile::library, "link"});
            }),
            2);
  expect_safe();

  // The classic algorithm window on the library's main algorithm, and a
  // double click on a reference box.
  Algorithm_ctk::algo_open(w->mw, std::nullopt, Hostile::library, "pipe", {});
  ASSERT_FALSE(w->mw.algo_windows.empty());
  {
    const auto [algo, ag] = w->mw.algo_windows.front();
    EXPECT_EQ(Tcltk::call("wm", "title", algo->toplevel), Algorithm_ctk::algo_title(Hostile::library, "pipe", {}));
    Gui_test::wait_shown(algo->toplevel);
    double_click(ag->canvas, Graph_ctk::tag_of_vertex(*ag, {"a", Algorithm_ctk::vertex_kind::Reference}));
    ASSERT_EQ(w->mw.algo_windows.size(), 2u);
    EXPECT_EQ(w->mw.algo_windows.front().first->definition, "acquire");
  }
  expect_safe();

  // The definition editor on the main algorithm: its list names the
  // library's definitions, its canvas the references.
  {
    const auto editor = titled(" Algorithm window<");
    ASSERT_TRUE(editor);
    const auto list = Gui_test::find_widget(*editor, "Listbox");
    ASSERT_TRUE(list);
    const auto lines = Tcltk::call_list(*list, "get", 0, "end");
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
      return l.find(Hostile::library + "/pipe") != std::string::npos;
    })) << Tcltk::merge(lines);
    // The properties of the definition shown: its description.
    EXPECT_TRUE(holds(entry_texts(*editor), Hostile::description)) << Tcltk::merge(entry_texts(*editor));
  }
  // File > Included Libraries names the library as it is.
  {
    std::vector<std::string> labels;
    const std::string last = Tcltk::call(w->session.lib_menu, "index", "end");
    for (std::int64_t i = 0; last != "none" && i <= Tcltk::to_int(last); ++i)
      labels.push_back(Tcltk::call(w->session.lib_menu, "entrycget", i, "-label"));
    EXPECT_EQ(labels, std::vector<std::string>{Hostile::library});
  }
  // Architecture > Edit Operator Definition: the chooser's button names the
  // library; OK on its definition raises the window already open.
  Architecture_ctk::operator_definition_edit(w->mw, std::nullopt);
  {
    const auto chooser = Gui_test::newest_toplevel(".");
    ASSERT_TRUE(chooser);
    const auto button = Gui_test::find_widget(*chooser, "Button", "-text", Hostile::library);
    ASSERT_TRUE(button);
    Tcltk::call(*button, "invoke");
    const auto list = Gui_test::find_widget(*chooser, "Listbox");
    ASSERT_TRUE(list);
    EXPECT_EQ(Tcltk::call_list(*list, "get", 0, "end"), std::vector<std::string>{"cpu"});
    Tcltk::call(*list, "selection", "set", 0);
    Tcltk::call(*Gui_test::find_widget(*chooser, "Button", "-text", "OK"), "invoke");
  }
  expect_safe();

  // The absolute constraints of the main architecture.
  Xsc_ctk::main_architecture_abs_cnsts(w->mw);
  EXPECT_TRUE(std::ranges::any_of(titles(), [](const std::string& t) {
    return t.find(Hostile::library + "/board") != std::string::npos && t.find("onstraint") != std::string::npos;
  }));
  expect_safe();

  // F3 and F4: the chart's title names both main definitions.
  Ihm_ctk::adequation(w->mw, top, w->session);
  Ihm_ctk::display_latency_schedule(w->mw, w->session);
  ASSERT_FALSE(w->mw.schedule_windows.empty());
  EXPECT_TRUE(Tcltk::call("wm", "title", w->mw.schedule_windows.front().first->toplevel)
                  .starts_with("Adequation " + Hostile::library + "/pipe onto " + Hostile::library + "/board - "));
  expect_safe();

  // The user-code editor of the application's own function: its text as
  // the user-code file holds it.
  auto& napp = Application::current().napp_object;
  ASSERT_TRUE(napp);
  Code_editor_v7::win_m4xeditor_ask(top, Napp::find_def("", "local", napp->get_content()), napp);
  const std::string editor = Code_editor_v7::registry().front().second;
  const auto text = Gui_test::find_widget(editor, "Text");
  ASSERT_TRUE(text);
  EXPECT_EQ(Tcltk::call(*text, "get", "1.0", "end-1c"), Hostile::code);
  // The external editor the user-code file sets: the confirmation shows
  // its command as it is, kept open while the scripts are looked at;
  // Cancel runs nothing.
  std::string command;
  Gui_test::when_dialog(".", [&](const std::string& d) {
    Gui_test::wait_shown(d);
    if (const auto t = Gui_test::find_widget(d, "Text")) command = Tcltk::call(*t, "get", "1.0", "end-1c");
    expect_safe();
    Tcltk::call(*Gui_test::find_widget(d, "Button", "-text", "Cancel"), "invoke");
  });
  Code_editor_test::invoke(editor, "Call External Text Editor");
  EXPECT_TRUE(command.starts_with(Hostile::code + " ")) << command;
  // The customising dialog shows the name and the options as they are.
  Code_editor_test::invoke(editor, "Customize External Text Editor");
  {
    const auto dialog = Gui_test::newest_toplevel(editor);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(entry_texts(*dialog), (std::vector<std::string>{Hostile::code, Hostile::code}));
  }
  expect_safe();
  Code_editor_v7::m4xeditor_close_all();
}

// The code commands on an application in a hostile directory, with
// hostile user code: F7 writes the macro files there, F8 shows them, the
// user code as it is.
TEST_F(Hostile_names_test, TheCodeCommandsShowTheUserCodeAndRunNothing) {
  Ihm_ctk::open_file_name(w->mw, top, w->session, generating.path);
  EXPECT_EQ(w->mw.file_name, generating.path);
  Tcltk::set_var(w->session.m4x_files_var, "1");
  Ihm_ctk::adequation(w->mw, top, w->session);
  Ihm_ctk::generate_code(w->mw, top, w->session);
  ASSERT_TRUE(fs::exists(fs::path(generating.dir) / "P1.m4"));
  Ihm_ctk::view_code(w->mw, w->session);
  std::vector<std::string> shown, contents;
  for (const auto& viewer : w->mw.code_viewers) {
    shown.push_back(Tcltk::call("wm", "title", viewer));
    contents.push_back(Tcltk::call(*Gui_test::find_widget(viewer, "Text"), "get", "1.0", "end-1c"));
  }
  EXPECT_TRUE(holds(shown, "File P1.m4"));
  EXPECT_TRUE(holds(shown, "File app_cvc.m4x"));
  EXPECT_TRUE(std::ranges::any_of(contents, [](const std::string& c) { return c.find(Hostile::code) != std::string::npos; }));
  expect_safe();
}

}  // namespace
