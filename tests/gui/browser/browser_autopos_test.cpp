// Automatic placement of the references of the shown body in layers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser_fixture.hpp"
#include "common/defmodel_fixture.hpp"
#include "common/utils.hpp"
#include "gui/browser/browser.hpp"

namespace {

using namespace Browser_fixture;
using Defmodel_fixture::failure_text;

using placement = std::map<std::string, Browser::position>;

// Runs the placement and gives what it placed, by reference name
// ("DataConsumer" for the output boundary vertex).
placement place(Browser::browser& b, std::pair<std::int64_t, std::int64_t> spacing) {
  placement out;
  Browser::autopos(
      [&](const vertex& v, Browser::position xy) {
        const std::string name = v.is_call() ? Reference::get_name(v)
                                             : (Reference::is_datac(v) ? "DataConsumer" : "DataProvider");
        EXPECT_TRUE(out.emplace(name, xy).second) << name << " placed twice";
      },
      spacing, b);
  return out;
}

// A body `top` made of references to a Function f and a Delay dl, each
// with an input i and an output o, shown directly.
struct body_model {
  Defmodel_fixture::tree t;
  definition& f = t.def("f", Definition::Function{}, {"i"}, {"o"});
  definition& dl = t.def("dl", Definition::Delay{}, {"i"}, {"o"});
  definition& top = t.def("top", Definition::Function{});
  std::shared_ptr<Napp_v::t> app;
  std::shared_ptr<Browser::browser> b;

  vertex ref(const std::string& name, definition& d) { return t.ref(top, name, d); }
  void link(const vertex& u, const vertex& w) { t.link(top, u, "o", w, "i"); }
  Browser::browser& shown() {
    app = std::make_shared<Napp_v::t>(t.app(&top));
    b = Browser::create(app);
    return *b;
  }
};

TEST(Browser_autopos, Layers) {
  const struct {
    const char* what;
    std::function<void(body_model&)> build;
    std::pair<std::int64_t, std::int64_t> spacing;
    placement expected;
  } rows[] = {
      // Layers of sizes 2 and 1 (the output boundary vertex after both).
      {"two and one", [](body_model& m) { m.ref("a", m.f), m.ref("b", m.f); }, {60, 60},
       {{"a", {60, 0}}, {"b", {60, 60}}, {"DataConsumer", {120, 30}}}},
      // A delay has no successors for the layering: what it feeds stands
      // in the first layer.
      {"delay chain",
       [](body_model& m) {
         const vertex a = m.ref("A", m.f), d = m.ref("D", m.dl), b = m.ref("B", m.f);
         m.link(a, d);
         m.link(d, b);
       },
       {60, 60},
       {{"A", {60, 0}}, {"B", {60, 60}}, {"DataConsumer", {120, 0}}, {"D", {120, 60}}}},
      {"chain with a shortcut",
       [](body_model& m) {
         const vertex a = m.ref("a", m.f), b = m.ref("b", m.f), c = m.ref("c", m.f);
         m.link(a, b);
         m.link(b, c);
         m.link(a, c);
       },
       {50, 40},
       {{"a", {50, 0}}, {"b", {100, 0}}, {"c", {150, 0}}, {"DataConsumer", {200, 0}}}},
      // Centring rounds toward zero: (2 - 1) * -25 / 2 is -12.
      {"negative spacing", [](body_model& m) { m.ref("a", m.f), m.ref("b", m.f); }, {10, -25},
       {{"a", {10, 0}}, {"b", {10, -25}}, {"DataConsumer", {20, -12}}}},
      {"empty body", [](body_model&) {}, {60, 60}, {}},
  };
  for (const auto& r : rows) {
    body_model m;
    r.build(m);
    hooks_log hooks;
    EXPECT_EQ(place(m.shown(), r.spacing), r.expected) << r.what;
    // The move is reported once when something was placed, else not at all.
    EXPECT_EQ(hooks.log, r.expected.empty() ? std::vector<std::string>{}
                                            : (std::vector<std::string>{"mark", "title"}))
        << r.what;
  }
}

TEST(Browser_autopos, ShownDirectlyOrThroughAPath) {
  body_model m;
  m.ref("a", m.f);
  m.ref("b", m.f);
  Browser::browser& b = m.shown();
  hooks_log hooks;
  const placement expected{{"a", {60, 0}}, {"b", {60, 60}}, {"DataConsumer", {120, 30}}};
  EXPECT_EQ(place(b, {60, 60}), expected);
  Browser::browse_def(b, m.top);
  EXPECT_EQ(place(b, {60, 60}), expected);
  Browser::set_to_scratch(b);
  EXPECT_EQ(place(b, {60, 60}), placement{});
  EXPECT_EQ(hooks.log, (std::vector<std::string>{"mark", "title", "mark", "title"}));
}

// A condition that does not fit the shown definition, and positions out of
// range: a failure, and nothing placed.
TEST(Browser_autopos, Refused) {
  nav_model m;
  Reference::set_args({num(1)}, m.lp);
  auto b = Browser::create(m.app);
  const struct {
    const char* what;
    std::function<void()> go;
    std::pair<std::int64_t, std::int64_t> spacing;
    std::string failure;
  } rows[] = {
      {"conditioned, no condition",
       [&] {
         Browser::browse_def(*b, m.flt);
         Browser::change_condition(*b, std::nullopt);
       },
       {60, 60}, "Failure: Browser.autopos: Incoherent condition wrt function implementation"},
      {"unconditioned, a condition",
       [&] {
         Browser::browse_def(*b, m.lowpass);
         Browser::change_condition(*b, m.c1);
       },
       {60, 60}, "Failure: Browser.autopos: Incoherent condition wrt function implementation"},
      {"condition not among the alternatives",
       [&] {
         Browser::browse_def(*b, m.flt);
         Browser::change_condition(*b, Cond::cond{m.c1.port, 9});
       },
       {60, 60}, "Not_found: Not_found"},
      {"out of range", [&] { Browser::browse_def(*b, m.flt); }, {Utils::max_int, 1},
       "Utils.Math.Integer_overflow: Utils.Math.Integer_overflow"},
  };
  for (const auto& r : rows) {
    r.go();
    hooks_log hooks;
    bool placed = false;
    EXPECT_EQ(failure_text([&] {
                Browser::autopos([&](const vertex&, Browser::position) { placed = true; }, r.spacing, *b);
              }),
              r.failure)
        << r.what;
    EXPECT_FALSE(placed) << r.what;
    EXPECT_TRUE(hooks.log.empty()) << r.what;
  }
}

}  // namespace
