// Seeded random applications, read from their .cvn text and converted as
// the program opens them, browsed by a random walk of moves, edits, undos
// and redos. After each step every browser is updated, as every redraw
// does, and must show a place that exists in the application as it is now:
// a path from the current main reference through references that the
// bodies hold, with conditions of the definitions shown and one frame per
// element, or a definition that the application binds under its name.
// The sanitizers watch for a browser reading records that an undo or a
// deletion has replaced.
//
// CORVANE_RANDOM_BROWSE sets the number of applications (30 by default)
// and CORVANE_RANDOM_SEED the first seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "application_fixture.hpp"
#include "browser/browser_fixture.hpp"
#include "common/undo_manager.hpp"
#include "gui/browser/browser.hpp"
#include "support/random_app.hpp"

namespace {

using namespace Browser_fixture;

std::int64_t env_number(const char* name, std::int64_t fallback) {
  const char* v = std::getenv(name);
  return v == nullptr || *v == '\0' ? fallback : std::strtoll(v, nullptr, 10);
}

std::vector<definition*> definitions(Napp_v::t& app) {
  return Napp_v::fold_def(
      [](definition& d, std::vector<definition*> acc) {
        acc.push_back(&d);
        return acc;
      },
      app, std::vector<definition*>{});
}

bool is_condition_of(const opt_cond& c, const definition& d) {
  const std::vector<Cond::cond> cs = Definition::get_conditions(d);
  if (!c) return cs.empty();
  for (const Cond::cond& k : cs)
    if (Cond::compare(k, *c) == 0) return true;
  return false;
}

// What an updated browser must satisfy; "" when it does.
std::string check(const Browser::browser& b, Napp_v::t& app) {
  if (const auto* d = std::get_if<Browser::Def>(&b.mode)) {
    if (app.get_content().defs.find_opt(Definition::get_lib(*d->def), Definition::get_name(*d->def)) != d->def)
      return "shown definition not bound under its name";
    if (!is_condition_of(d->cond, *d->def)) return "condition of a shown definition";
    return "";
  }
  const auto* p = std::get_if<Browser::Path>(&b.mode);
  // (A Scratch or Def point replayed from the history keeps the
  // environment the browser had.)
  if (p == nullptr) return "";
  const auto& el = p->elements;
  const std::optional<vertex> main = Napp_v::get_entry_point(app);
  if (!main || el.back().ref.ref() != main->ref() || el.back().cond) return "path not from the main reference";
  for (std::size_t i = el.size() - 1; i-- > 0;) {
    const definition& parent = Reference::get_def(el[i + 1].ref);
    // The very record the parent's body holds now.
    try {
      Definition::find_reference([&](const vertex& v) { return v.ref() == el[i].ref.ref(); }, el[i + 1].cond,
                                 parent);
    } catch (const Not_found&) {
      return "reference not held by its parent's body";
    }
  }
  for (const auto& e : el)
    if (!is_condition_of(e.cond, Reference::get_def(e.ref))) return "condition of a path element";
  std::vector<std::string> names;
  for (auto it = el.rbegin(); it != el.rend(); ++it) names.push_back(Reference::get_name(it->ref));
  if (Env::get_path(b.env) != names) return "environment not along the path";
  return "";
}

class Browser_random : public Gui_test::Application_fixture {};

TEST_F(Browser_random, WalksStayInTheApplication) {
  const std::int64_t count = env_number("CORVANE_RANDOM_BROWSE", 30);
  const std::int64_t first = env_number("CORVANE_RANDOM_SEED", 1);
  hooks_log hooks;
  // How far the walks went, and how often a place was lost.
  std::int64_t deepest = 0, below_main = 0, fallbacks = 0, places = 0;
  for (std::int64_t seed = first; seed < first + count; ++seed) {
    const Random_app::application ra = Random_app::generate(static_cast<std::uint64_t>(seed));
    read(ra.cvn);
    if (HasFatalFailure()) return;
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    std::shared_ptr<Napp_v::t> app = Fromalgo::convert_application(Application::current(), coords);
    UndoManager::undo_manager um = UndoManager::create();
    UndoManager::register_obj(app, um);
    Random_app::rng r(static_cast<std::uint64_t>(seed));
    std::vector<std::shared_ptr<Browser::browser>> browsers{Browser::create(app)};
    std::vector<Browser::browse_point> history;

    for (int step = 0; step < 150; ++step) {
      // Held for the step: the step may close its window.
      const std::shared_ptr<Browser::browser> held =
          browsers[static_cast<std::size_t>(r.between(0, static_cast<int>(browsers.size()) - 1))];
      Browser::browser& b = *held;
      const std::vector<definition*> defs = definitions(*app);
      const bool shows = Browser::get_browse_mode(b) != Browser::browse_kind::Scratch;
      const int op = r.between(0, 13);
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " + std::to_string(op));
      if (op <= 3 && shows) {  // enter a reference of the shown body
        const auto [d, c] = Browser::get_visible_def(b);
        const std::vector<vertex> refs = Definition::get_references(c, d);
        if (!refs.empty()) {
          const vertex& v = r.pick(refs);
          const std::vector<Cond::cond> cs = Definition::get_conditions(Reference::get_def(v));
          Browser::enter_ref(b, cs.empty() ? opt_cond() : opt_cond(r.pick(cs)), v);
        }
      } else if (op == 4) {
        Browser::leave_to_parent(b);
      } else if (op == 5) {
        Browser::home(b);
      } else if (op == 6 && !defs.empty()) {
        Browser::browse_def(b, *r.pick(defs));
      } else if (op == 7 && shows) {
        const std::vector<Cond::cond> cs = Definition::get_conditions(Browser::get_visible_def(b).def);
        if (!cs.empty()) Browser::change_condition(b, r.pick(cs));
      } else if (op == 8 && !defs.empty()) {  // delete a reference somewhere
        definition& d = *r.pick(defs);
        const std::vector<Cond::cond> cs = Definition::get_conditions(d);
        const opt_cond c = cs.empty() ? opt_cond() : opt_cond(r.pick(cs));
        const std::vector<vertex> refs = Definition::get_references(c, d);
        if (!refs.empty()) {
          Definition::remove_reference(r.pick(refs), c, d);
          UndoManager::record_step(*app, um, Change::change::delete_selection);
        }
      } else if (op == 9 && !defs.empty() && r.chance(50)) {
        Napp_v::remove_def(*r.pick(defs), *app);
        UndoManager::record_step(*app, um, Change::change::delete_definition);
      } else if (op == 10 && !defs.empty()) {
        definition& d = *r.pick(defs);
        Napp_v::set_def_name(Definition::get_name(d) + "_" + std::to_string(step), d, *app);
        UndoManager::record_step(*app, um, Change::change::edit_definition_name);
      } else if (op == 11) {
        if (r.chance(50))
          UndoManager::undo(um);
        else
          UndoManager::redo(um);
      } else if (op == 12) {  // the window's history, or another window
        if (!history.empty() && r.chance(50))
          Browser::set_point(b, r.pick(history).mode);
        else if (browsers.size() < 4)
          browsers.push_back(Browser::copy(b));
        else
          browsers.erase(browsers.begin());
      } else if (op == 13 && shows) {
        Browser::autopos([&](const vertex& v, Browser::position xy) { Coord_mgr::set_ref_coords(coords, v, xy); },
                         {60, 40}, b);
      }
      Browser::update_all();
      history.push_back(Browser::get_point(b));
      for (const auto& x : browsers) {
        ASSERT_EQ(check(*x, *app), "") << Browser::to_string(*x);
        const std::string text = Browser::to_string(*x);
        Browser::update(*x);
        ASSERT_EQ(Browser::to_string(*x), text) << "a second update moved the browser";
        ++places;
        if (const auto* p = std::get_if<Browser::Path>(&x->mode)) {
          deepest = std::max(deepest, static_cast<std::int64_t>(p->elements.size()));
          if (p->elements.size() > 1) ++below_main;
        }
        if (Browser::get_browse_mode(*x) == Browser::browse_kind::Scratch) ++fallbacks;
      }
    }
  }
  // The walks went somewhere: down to the bottom of these applications
  // (three levels), below the main level at a tenth of the places at
  // least, and back to Scratch after deletions now and then.
  EXPECT_GE(deepest, 3);
  EXPECT_GT(below_main, places / 10);
  EXPECT_GT(fallbacks, 0);
}

}  // namespace
