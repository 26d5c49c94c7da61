// The navigation state of an editor window: the mode texts, every move,
// the re-resolution against a model that changed (conditions, deletions,
// renames, undo), the registry of live browsers, and the automatic
// placement of a body's references in layers.
#include "gui/browser/browser.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "browser/browser_fixture.hpp"
#include "common/defmodel_fixture.hpp"
#include "common/undo_manager.hpp"
#include "common/utils.hpp"

namespace {

using namespace Browser_fixture;
using Defmodel_fixture::failure_text;

class Browser_test : public ::testing::Test {
 protected:
  nav_model m;
};

// ---------------------------------------------------------------------------
// Mode texts and moves

TEST_F(Browser_test, ModeTexts) {
  auto b = Browser::create(m.app);
  EXPECT_EQ(Browser::get_browse_mode(*b), Browser::browse_kind::Path);
  EXPECT_EQ(Browser::to_string(*b), "app (main)");
  Browser::enter_ref(*b, m.c1, m.filter);
  EXPECT_EQ(Browser::to_string(*b), "app/filter#(c = 1) (main)");
  Browser::enter_ref(*b, std::nullopt, m.lp);
  EXPECT_EQ(Browser::to_string(*b), "app/filter#(c = 1)/lp (main)");
  EXPECT_EQ(&Browser::get_visible_def(*b).def, &m.lowpass);

  Browser::browse_def(*b, m.lowpass);
  EXPECT_EQ(Browser::get_browse_mode(*b), Browser::browse_kind::Def);
  EXPECT_EQ(Browser::to_string(*b), "[Function] filters/lowpass");
  Browser::browse_def(*b, m.flt);  // its first condition
  EXPECT_EQ(Browser::to_string(*b), "[Function] flt#(c = 2)");

  Browser::set_to_scratch(*b);
  EXPECT_EQ(Browser::get_browse_mode(*b), Browser::browse_kind::Scratch);
  EXPECT_EQ(Browser::to_string(*b), "");
  EXPECT_EQ(failure_text([&] { Browser::get_visible_def(*b); }), "Invalid_argument: Browser.get_visible_def");

  // A point is the mode with its text; a bare mode has the same text.
  Browser::browse_mode one = Browser::create_from_ref(m.c2, m.filter);
  EXPECT_EQ(Browser::to_string(one), "filter#(c = 2) (main)");
  Browser::set_point(*b, one);  // updated against the main reference
  const Browser::browse_point p = Browser::get_point(*b);
  EXPECT_EQ(p.text, "app (main)");
  EXPECT_EQ(Browser::to_string(p.mode), p.text);
}

// Every move from every mode, as the transition table of the navigation
// gives it (the update column has tests of its own below).
TEST_F(Browser_test, MovesFromEachMode) {
  using M = std::function<void(Browser::browser&)>;
  const M to_scratch = [](Browser::browser& b) { Browser::set_to_scratch(b); };
  const M to_def = [&](Browser::browser& b) { Browser::browse_def(b, m.flt); };
  const M to_path = [&](Browser::browser& b) { Browser::enter_ref(b, m.c1, m.filter); };
  const struct {
    const char* what;
    M start;
    M move;
    std::string text;
  } rows[] = {
      {"enter from Scratch", to_scratch, [&](auto& b) { Browser::enter_ref(b, m.c1, m.filter); }, ""},
      {"up from Scratch", to_scratch, [](auto& b) { Browser::leave_to_parent(b); }, ""},
      {"home from Scratch", to_scratch, [](auto& b) { Browser::home(b); }, "app (main)"},
      {"show from Scratch", to_scratch, [&](auto& b) { Browser::browse_def(b, m.lowpass); },
       "[Function] filters/lowpass"},
      {"condition in Scratch", to_scratch, [&](auto& b) { Browser::change_condition(b, m.c2); }, ""},
      // A reference entered from a definition shown directly shows its
      // definition directly too.
      {"enter from Def", to_def, [&](auto& b) { Browser::enter_ref(b, std::nullopt, m.lp); },
       "[Function] filters/lowpass"},
      {"up from Def", to_def, [](auto& b) { Browser::leave_to_parent(b); }, "[Function] flt#(c = 2)"},
      {"home from Def", to_def, [](auto& b) { Browser::home(b); }, "app (main)"},
      {"show from Def", to_def, [&](auto& b) { Browser::browse_def(b, m.lowpass); }, "[Function] filters/lowpass"},
      {"condition in Def", to_def, [&](auto& b) { Browser::change_condition(b, m.c1); }, "[Function] flt#(c = 1)"},
      {"enter from Path", to_path, [&](auto& b) { Browser::enter_ref(b, std::nullopt, m.lp); },
       "app/filter#(c = 1)/lp (main)"},
      {"up from Path", to_path, [](auto& b) { Browser::leave_to_parent(b); }, "app (main)"},
      {"up twice from Path", to_path,
       [](auto& b) {
         Browser::leave_to_parent(b);
         Browser::leave_to_parent(b);  // not below the main level
       },
       "app (main)"},
      {"home from Path", to_path, [](auto& b) { Browser::home(b); }, "app (main)"},
      {"show from Path", to_path, [&](auto& b) { Browser::browse_def(b, m.lowpass); }, "[Function] filters/lowpass"},
      {"condition in Path", to_path, [&](auto& b) { Browser::change_condition(b, m.c2); },
       "app/filter#(c = 2) (main)"},
  };
  for (const auto& r : rows) {
    auto b = Browser::create(m.app);
    r.start(*b);
    r.move(*b);
    EXPECT_EQ(Browser::to_string(*b), r.text) << r.what;
  }
}

// The environment has one frame per element of a path; the other modes
// have the empty one.
TEST_F(Browser_test, EnvironmentFollowsThePath) {
  auto b = Browser::create(m.app);
  EXPECT_EQ(Browser::get_env(*b).levels.size(), 1u);
  Browser::enter_ref(*b, m.c1, m.filter);
  EXPECT_EQ(param(*b, "n"), 3);
  Browser::enter_ref(*b, std::nullopt, m.lp);
  EXPECT_EQ(param(*b, "k"), 6);
  EXPECT_EQ(Env::string_path(Browser::get_env(*b)), "app/filter/lp");
  Browser::leave_to_parent(*b);
  EXPECT_EQ(Env::string_path(Browser::get_env(*b)), "app/filter");
  EXPECT_EQ(failure_text([&] { param(*b, "k"); }), "Failure: Unbound parameter app/filter#k");

  // Entering a reference from a definition shown directly keeps the empty
  // environment.
  Browser::browse_def(*b, m.flt);
  EXPECT_TRUE(Browser::get_env(*b).levels.empty());
  Browser::enter_ref(*b, std::nullopt, m.lp);
  EXPECT_TRUE(Browser::get_env(*b).levels.empty());

  Browser::home(*b);
  EXPECT_EQ(Env::string_path(Browser::get_env(*b)), "app");
  Browser::set_to_scratch(*b);
  EXPECT_TRUE(Browser::get_env(*b).levels.empty());

  // The update re-evaluates the arguments along the path.
  Browser::home(*b);
  Browser::enter_ref(*b, m.c1, m.filter);
  Browser::enter_ref(*b, std::nullopt, m.lp);
  Reference::set_args({num(5)}, m.filter);
  Browser::update(*b);
  EXPECT_EQ(param(*b, "k"), 10);
}

// A wrong number of arguments is no failure: the frame is entered with
// nothing bound. A failing argument stops the move, and the update, with
// the browser as it was.
TEST_F(Browser_test, ArgumentsThatDoNotEvaluate) {
  auto b = Browser::create(m.app);
  Reference::set_args({}, m.filter);
  Browser::enter_ref(*b, m.c1, m.filter);
  EXPECT_EQ(Browser::to_string(*b), "app/filter#(c = 1) (main)");
  EXPECT_EQ(failure_text([&] { param(*b, "n"); }), "Failure: Unbound parameter app/filter#n");

  Reference::set_args({Symbolic::Binop{Symbolic::div_op, num(1), num(0)}}, m.lp);
  EXPECT_EQ(failure_text([&] { Browser::enter_ref(*b, std::nullopt, m.lp); }), "Failure: Divide by 0");
  EXPECT_EQ(Browser::to_string(*b), "app/filter#(c = 1) (main)");
  EXPECT_EQ(Env::string_path(Browser::get_env(*b)), "app/filter");

  Reference::set_args({num(3)}, m.filter);
  Browser::update(*b);  // n is bound from now on
  Reference::set_args({var("n")}, m.lp);
  Browser::enter_ref(*b, std::nullopt, m.lp);
  int updates = 0;
  Browser::register_view(*b, [&] { ++updates; });
  Reference::set_args({Symbolic::Binop{Symbolic::div_op, var("n"), num(0)}}, m.lp);
  EXPECT_EQ(failure_text([&] { Browser::update(*b); }), "Failure: Divide by 0");
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(Browser::to_string(*b), "app/filter#(c = 1)/lp (main)");
  EXPECT_EQ(param(*b, "k"), 3);

  // Home switches to the main level before it evaluates the main
  // reference's arguments; the environment is then the empty one.
  Browser::set_to_scratch(*b);
  Napp_v::set_as_main(m.flt, {Symbolic::Binop{Symbolic::div_op, num(1), num(0)}}, *m.app);
  EXPECT_EQ(failure_text([&] { Browser::home(*b); }), "Failure: Divide by 0");
  EXPECT_EQ(Browser::to_string(*b), "flt (main)");
  EXPECT_TRUE(Browser::get_env(*b).levels.empty());
  EXPECT_EQ(failure_text([&] { Browser::create(m.app); }), "Failure: Divide by 0");
}

TEST_F(Browser_test, WithoutMainDefinition) {
  Defmodel_fixture::tree t;
  definition& d = t.def("d", Definition::Function{});
  auto app = std::make_shared<Napp_v::t>(t.app());
  auto b = Browser::create(app);
  EXPECT_EQ(Browser::get_browse_mode(*b), Browser::browse_kind::Scratch);
  EXPECT_TRUE(Browser::get_env(*b).levels.empty());
  Browser::home(*b);  // nothing to go to
  EXPECT_EQ(Browser::get_browse_mode(*b), Browser::browse_kind::Scratch);
  Browser::browse_def(*b, d);
  Browser::home(*b);
  EXPECT_EQ(Browser::to_string(*b), "[Function] d");
}

TEST_F(Browser_test, OnlyDefinitionsOfTheApplicationAreShown) {
  Defmodel_fixture::tree other;
  definition& stranger = other.def("stranger", Definition::Function{});
  auto b = Browser::create(m.app);
  EXPECT_EQ(failure_text([&] { Browser::browse_def(*b, stranger); }), "Invalid_argument: Browser.browse_def");
  EXPECT_EQ(Browser::to_string(*b), "app (main)");
}

// ---------------------------------------------------------------------------
// Re-resolution

// Rule R, in both modes: the remembered condition when the definition still
// has it, else its first condition; none once it has no condition; its
// first condition once an unconditioned definition becomes conditioned.
TEST_F(Browser_test, ConditionsAreResolvedAgain) {
  auto path = Browser::create(m.app);
  Browser::enter_ref(*path, m.c1, m.filter);
  auto def = Browser::create(m.app);
  Browser::browse_def(*def, m.flt);
  Browser::change_condition(*def, m.c1);
  auto deep = Browser::create(m.app);
  Browser::enter_ref(*deep, m.c2, m.filter);
  Browser::enter_ref(*deep, std::nullopt, m.lp2);
  auto plain_def = Browser::create(m.app);
  Browser::browse_def(*plain_def, m.lowpass);
  using texts = std::vector<std::string>;
  const auto now = [&] {
    Browser::update_all();
    return texts{Browser::to_string(*path), Browser::to_string(*def), Browser::to_string(*deep),
                 Browser::to_string(*plain_def)};
  };
  EXPECT_EQ(now(), (texts{"app/filter#(c = 1) (main)", "[Function] flt#(c = 1)", "app/filter#(c = 2)/lp2 (main)",
                          "[Function] filters/lowpass"}));
  // An equal condition is found again in a new record.
  Definition::remove_condition(m.c1, m.flt);
  const Cond::cond again{m.c1.port, 1};
  Definition::add_condition(again, m.flt);
  EXPECT_EQ(now(), (texts{"app/filter#(c = 1) (main)", "[Function] flt#(c = 1)", "app/filter#(c = 2)/lp2 (main)",
                          "[Function] filters/lowpass"}));
  EXPECT_EQ(&Definition::select_body(Browser::get_visible_def(*path).cond, m.flt),
            &Definition::select_body(again, m.flt));
  // The condition shown removed: the first remaining one.
  Definition::remove_condition(again, m.flt);
  EXPECT_EQ(now(), (texts{"app/filter#(c = 2) (main)", "[Function] flt#(c = 2)", "app/filter#(c = 2)/lp2 (main)",
                          "[Function] filters/lowpass"}));
  // Its only condition removed: the single body, which keeps lp2.
  Definition::remove_condition(m.c2, m.flt);
  EXPECT_EQ(now(), (texts{"app/filter (main)", "[Function] flt", "app/filter/lp2 (main)", "[Function] filters/lowpass"}));
  // A first condition added: shown.
  Definition::add_condition(Cond::cond{Defmodel_fixture::tree::find(m.lowpass, "i", {Nport::nport_dir::In}), 4},
                            m.lowpass);
  EXPECT_EQ(now(), (texts{"app/filter (main)", "[Function] flt", "app/filter/lp2#(i = 4) (main)",
                          "[Function] filters/lowpass#(i = 4)"}));
}

// What no longer matches the model falls back to Scratch, with the empty
// environment and without a message; the view is still told.
TEST(Browser_fallback, NoLongerMatchingFallsBackToScratch) {
  using go = std::function<void(nav_model&, Browser::browser&)>;
  const go to_filter = [](nav_model& m, Browser::browser& b) { Browser::enter_ref(b, m.c1, m.filter); };
  const go to_lp = [](nav_model& m, Browser::browser& b) {
    Browser::enter_ref(b, m.c1, m.filter);
    Browser::enter_ref(b, std::nullopt, m.lp);
  };
  const struct {
    const char* what;
    go start;
    std::function<void(nav_model&)> edit;
  } rows[] = {
      {"shown definition deleted", [](nav_model& m, Browser::browser& b) { Browser::browse_def(b, m.lowpass); },
       [](nav_model& m) { Napp_v::remove_def(m.lowpass, *m.app); }},
      {"reference of the path deleted", to_lp,
       [](nav_model& m) { Definition::remove_reference(m.filter, std::nullopt, m.app_def); }},
      {"shown reference deleted", to_lp, [](nav_model& m) { Definition::remove_reference(m.lp, m.c1, m.flt); }},
      // The first remaining alternative does not hold the reference.
      {"reference's alternative removed", to_lp, [](nav_model& m) { Definition::remove_condition(m.c1, m.flt); }},
      {"no main definition any more", to_filter, [](nav_model& m) { Napp_v::remove_def(m.app_def, *m.app); }},
      {"main replaced by a definition without the path", to_filter,
       [](nav_model& m) { Napp_v::set_as_main(m.lowpass, {num(1)}, *m.app); }},
  };
  for (const auto& r : rows) {
    nav_model m;
    auto b = Browser::create(m.app);
    int updates = 0;
    Browser::register_view(*b, [&] { ++updates; });
    r.start(m, *b);
    Browser::update(*b);
    ASSERT_NE(Browser::get_browse_mode(*b), Browser::browse_kind::Scratch) << r.what;
    r.edit(m);
    Browser::update(*b);
    EXPECT_EQ(Browser::get_browse_mode(*b), Browser::browse_kind::Scratch) << r.what;
    EXPECT_EQ(Browser::to_string(*b), "") << r.what;
    EXPECT_TRUE(Browser::get_env(*b).levels.empty()) << r.what;
    EXPECT_EQ(updates, 2) << r.what;
  }
}

// A definition shown directly is found again by its name, so a renamed one
// stays shown; a new definition under the name of a deleted one is shown
// in its place.
TEST_F(Browser_test, DefinitionShownDirectlyIsFoundByName) {
  auto b = Browser::create(m.app);
  Browser::browse_def(*b, m.flt);
  Napp_v::set_def_name("filter_bank", m.flt, *m.app);
  Browser::update(*b);
  EXPECT_EQ(Browser::to_string(*b), "[Function] filter_bank#(c = 2)");
  EXPECT_EQ(&Browser::get_visible_def(*b).def, &m.flt);

  Browser::browse_def(*b, m.lowpass);
  Napp_v::remove_def(m.lowpass, *m.app);
  definition& twin = m.t.def("lowpass", Definition::Sensor{}, {}, {"o"}, {}, "filters");
  Napp_v::add_def(m.t.defs.back(), *m.app);
  Browser::update(*b);
  EXPECT_EQ(Browser::to_string(*b), "[Sensor] filters/lowpass");
  EXPECT_EQ(&Browser::get_visible_def(*b).def, &twin);
}

// Undo and redo rebuild every definition and reference with the ids they
// had: the path is found again through the new records, and a history
// point that no longer matched matches again once undone.
TEST_F(Browser_test, PlacesSurviveUndoAndRedo) {
  UndoManager::undo_manager um = UndoManager::create();
  UndoManager::register_obj(m.app, um);
  auto b = Browser::create(m.app);
  Browser::enter_ref(*b, m.c1, m.filter);
  Browser::enter_ref(*b, std::nullopt, m.lp);
  auto shown = Browser::create(m.app);
  Browser::browse_def(*shown, m.flt);
  const Browser::browse_point deep = Browser::get_point(*b);

  Definition::remove_reference(m.lp, m.c1, m.flt);
  UndoManager::record_step(*m.app, um, Change::change::delete_selection);
  Browser::update_all();
  EXPECT_EQ(Browser::to_string(*b), "");
  EXPECT_EQ(Browser::to_string(*shown), "[Function] flt#(c = 2)");

  UndoManager::undo(um);
  Browser::update_all();
  EXPECT_EQ(Browser::to_string(*b), "");  // Scratch stays Scratch
  Browser::set_point(*b, deep.mode);       // the window's history
  EXPECT_EQ(Browser::to_string(*b), deep.text);
  EXPECT_EQ(param(*b, "k"), 6);
  // The records are those of the restored application.
  EXPECT_EQ(&Browser::get_visible_def(*b).def, &m.def("lowpass", "filters"));
  EXPECT_TRUE(Basictypes::equal(std::get<Browser::Path>(b->mode).elements.front().ref, m.ref("flt", "lp", m.c1)));
  EXPECT_EQ(std::get<Browser::Path>(b->mode).elements.front().ref.ref(), m.ref("flt", "lp", m.c1).ref());
  EXPECT_EQ(&Browser::get_visible_def(*shown).def, &m.def("flt"));

  // An edit elsewhere, then its undo and redo: the place is kept.
  Reference::set_args({num(10)}, m.ref("app", "filter"));
  UndoManager::record_step(*m.app, um, Change::change::edit_reference_arguments);
  Browser::update_all();
  EXPECT_EQ(param(*b, "k"), 20);
  UndoManager::undo(um);
  Browser::update_all();
  EXPECT_EQ(Browser::to_string(*b), deep.text);
  EXPECT_EQ(param(*b, "k"), 6);
  UndoManager::redo(um);
  Browser::update_all();
  EXPECT_EQ(Browser::to_string(*b), deep.text);
  EXPECT_EQ(param(*b, "k"), 20);
  EXPECT_EQ(&Browser::get_visible_def(*b).def, &m.def("lowpass", "filters"));
}

// ---------------------------------------------------------------------------
// The registry

TEST_F(Browser_test, RegistryOfLiveBrowsers) {
  const std::size_t before = Browser::registered_count();
  auto a = Browser::create(m.app);
  Browser::enter_ref(*a, m.c1, m.filter);
  std::vector<std::string> log;
  Browser::register_view(*a, [&] { log.push_back("a"); });
  auto c = Browser::copy(*a);
  EXPECT_NE(c->id, a->id);
  EXPECT_EQ(Browser::to_string(*c), "app/filter#(c = 1) (main)");
  EXPECT_EQ(Env::string_path(Browser::get_env(*c)), "app/filter");
  EXPECT_TRUE(Browser::is_registered(*a));
  EXPECT_TRUE(Browser::is_registered(*c));
  EXPECT_EQ(Browser::registered_count(), before + 2);

  // The copy shares the view until a bar of its own takes it.
  Browser::update_all();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a"}));
  Browser::register_view(*c, [&] { log.push_back("c"); });

  // A destroyed browser is no longer updated.
  log.clear();
  Browser::destroy(*a);
  EXPECT_FALSE(Browser::is_registered(*a));
  Browser::update_all();
  EXPECT_EQ(log, std::vector<std::string>{"c"});
  Browser::destroy(*a);  // twice is harmless

  // One that nobody holds any more leaves the registry.
  c.reset();
  EXPECT_EQ(Browser::registered_count(), before);
}

// One browser failing to update stops neither the others nor the failure.
TEST_F(Browser_test, UpdateAllReachesEveryBrowser) {
  auto failing = Browser::create(m.app);
  Browser::enter_ref(*failing, m.c1, m.filter);
  Browser::enter_ref(*failing, std::nullopt, m.lp);
  auto other = Browser::create(m.app);
  Browser::browse_def(*other, m.flt);
  int others = 0;
  Browser::register_view(*other, [&] { ++others; });
  Napp_v::set_def_name("renamed", m.flt, *m.app);
  Reference::set_args({Symbolic::Binop{Symbolic::div_op, num(1), num(0)}}, m.lp);
  EXPECT_EQ(failure_text([] { Browser::update_all(); }), "Failure: Divide by 0");
  EXPECT_EQ(others, 1);
  EXPECT_EQ(Browser::to_string(*other), "[Function] renamed#(c = 2)");
  EXPECT_EQ(Browser::to_string(*failing), "app/filter#(c = 1)/lp (main)");
}

}  // namespace
