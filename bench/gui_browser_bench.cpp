// The navigation state of the definition editor, without a display:
//
//  - BM_update_all: `Browser::update_all` over ten browsers that all show
//    the bottom of a hierarchy 10 or 100 levels deep (each level a body of
//    four references to the next level, with an argument computed from the
//    level above), as every redraw of an editor window does first;
//  - BM_autopos: the layered placement of a body of 1,000 or 10,000
//    references (rows of ten, each reference fed by the one ten places
//    before it, every seventh a Delay), positions written to a coordinates
//    manager as the editor does.
//
//     bench_gui_browser_bench --benchmark_repetitions=3
//
// Growth: compare the figure of the larger case with the ratio of sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/definition.hpp"
#include "common/dependency.hpp"
#include "common/napp_v.hpp"
#include "common/nport.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"
#include "files/coord_mgr.hpp"
#include "gui/browser/browser.hpp"
#include "gui/common/cor_event.hpp"

namespace {

using Basictypes::vertex;
using Definition::definition;

Nport::nport port(const std::string& name, Nport::nport_dir dir) {
  return Nport::create(name, dir, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
}

std::shared_ptr<definition> function(const std::string& name, std::vector<std::string> params,
                                     const Definition::def_class& cls = Definition::Function{}) {
  auto d = Definition::create("", name, cls, params);
  Definition::add_port(port("i", Nport::nport_dir::In), *d);
  Definition::add_port(port("o", Nport::nport_dir::Out), *d);
  return d;
}

// level0 (main) .. level<depth>: four references per level to the next,
// with the argument n + 1 (1 from the main level).
std::shared_ptr<Napp_v::t> hierarchy(std::int64_t depth) {
  Definition::init();
  auto app = Napp_v::create();
  std::vector<std::shared_ptr<definition>> levels;
  for (std::int64_t i = 0; i <= depth; ++i) {
    levels.push_back(function("level" + std::to_string(i), i == 0 ? std::vector<std::string>{}
                                                                  : std::vector<std::string>{"n"}));
    Napp_v::add_def(levels.back(), *app);
  }
  for (std::int64_t i = 0; i < depth; ++i) {
    const Symbolic::expression arg =
        i == 0 ? Symbolic::expression(Symbolic::Float{1})
               : Symbolic::expression(Symbolic::Binop{Symbolic::add_op, Symbolic::Var{"n"}, Symbolic::Float{1}});
    for (int k = 0; k < 4; ++k)
      Definition::add_new_reference("r" + std::to_string(k), *levels[static_cast<std::size_t>(i) + 1], {arg}, 0,
                                    std::nullopt, *levels[static_cast<std::size_t>(i)]);
  }
  Napp_v::set_as_main(*levels.front(), {}, *app);
  return app;
}

void BM_update_all(benchmark::State& state) {
  const std::int64_t depth = state.range(0);
  auto app = hierarchy(depth);
  std::vector<std::shared_ptr<Browser::browser>> browsers;
  for (int b = 0; b < 10; ++b) {
    browsers.push_back(Browser::create(app));
    for (std::int64_t i = 0; i < depth; ++i) {
      const auto shown = Browser::get_visible_def(*browsers.back());
      // The last reference of each body: a search of the whole body.
      Browser::enter_ref(*browsers.back(), std::nullopt, Definition::get_references(shown.cond, shown.def).back());
    }
  }
  for (auto _ : state) Browser::update_all();
  if (Browser::to_string(*browsers.front()).empty()) state.SkipWithError("the path was lost");
  state.SetItemsProcessed(state.iterations() * 10 * depth);
}

Nport::nport named(const definition& d, const std::string& name) {
  return Definition::find_port([&](const Nport::nport& p) { return p->name == name; }, d);
}

// A body of n references in rows of ten.
std::shared_ptr<Napp_v::t> wide_body(std::int64_t n) {
  Definition::init();
  auto app = Napp_v::create();
  auto f = function("f", {});
  auto dl = function("dl", {}, Definition::Delay{});
  auto top = function("top", {});
  for (const auto& d : {f, dl, top}) Napp_v::add_def(d, *app);
  std::vector<vertex> refs;
  std::vector<Basictypes::dependence> deps;
  for (std::int64_t k = 0; k < n; ++k) {
    refs.push_back(Reference::create("r" + std::to_string(k), k % 7 == 3 ? *dl : *f, {}));
    if (k >= 10) {
      const vertex& u = refs[static_cast<std::size_t>(k - 10)];
      deps.push_back(Dependency::create({u, named(Reference::get_def(u), "o")}, Nport::nport_class::Data,
                                        {refs.back(), named(Reference::get_def(refs.back()), "i")}));
    }
  }
  Definition::Body::add_all(refs, deps, Definition::select_body(std::nullopt, *top));
  return app;
}

void BM_autopos(benchmark::State& state) {
  auto app = wide_body(state.range(0));
  Cor_event::install_hooks([] {}, [] {});
  auto b = Browser::create(app);
  Browser::browse_def(*b, Napp_v::find_def("", "top", *app));
  Coord_mgr::coords_manager coords = Coord_mgr::create();
  const Browser::position_setter set = [&coords](const vertex& v, Browser::position xy) {
    Coord_mgr::set_ref_coords(coords, v, xy);
  };
  for (auto _ : state) Browser::autopos(set, {60, 60}, *b);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_update_all)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_autopos)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
