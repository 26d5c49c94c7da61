// Editing a selection in a definition-editor window, on a private virtual
// display, over a main definition of 1,000 or 10,000 references with twice
// as many dependences (each reference feeds the next one and the one after):
//
//  - BM_copy_paste_delete: every reference and dependence selected and
//    copied, the clipboard pasted into the same definition (names made
//    free with "_copy1", positions kept relative to the pointer, one undo
//    step), then the pasted references selected and deleted with their
//    dependences (checked first, one undo step). The window's redraw after
//    each change is left out (bench_gui_cvs_draw_bench measures it): its
//    change listener is removed.
//
//     bench_gui_cvs_callbacks_bench --benchmark_repetitions=3
//
// Growth: compare the 10,000 figure with ten times the 1,000 one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/definition.hpp"
#include "common/dependency.hpp"
#include "common/napp_v.hpp"
#include "common/nport.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"
#include "gui/browser/cvs_callbacks.hpp"
#include "gui/browser/cvs_draw.hpp"
#include "common/undo_manager.hpp"
#include "gui/browser/view.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/tcltk.hpp"
#include "tests/support/virtual_display.hpp"

namespace {

using Basictypes::vertex;
using Nport::nport;
using Nport::nport_dir;

struct gui_session {
  Test_support::virtual_display display{"bench_gui_cvs_callbacks_bench"};
  bool open = false;
  gui_session() {
    if (display.name().empty()) return;
    Tcltk::open("corvane");
    Tcltk::call("wm", "withdraw", ".");
    Cor_event::install_hooks([] {}, [] {});
    open = true;
  }
  ~gui_session() {
    if (open) Tcltk::close();
  }
};

gui_session& session() {
  static gui_session s;
  return s;
}

nport port(const std::string& name, nport_dir dir) {
  return Nport::create(name, dir, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
}

constexpr std::int64_t columns = 40;

// A window showing a main definition of n references to f (inputs a, b,
// output o), reference k feeding a of k + 1 and b of k + 2.
struct window {
  std::shared_ptr<Napp_v::t> app = Napp_v::create();
  std::shared_ptr<Graphic_tools::graphic_context> ctx = Graphic_tools::create();
  Ihm_ctk::main_window mw;
  std::shared_ptr<Cvs_info::cvs_info> info;
  std::string top;

  explicit window(std::int64_t n) {
    Definition::init();
    auto f = Definition::create("", "f", Definition::Function{}, {});
    const nport a = port("a", nport_dir::In), b = port("b", nport_dir::In), o = port("o", nport_dir::Out);
    for (const nport& p : {a, b, o}) Definition::add_port(p, *f);
    auto main = Definition::create("", "main", Definition::Function{}, {});
    Napp_v::add_def(f, *app);
    Napp_v::add_def(main, *app);
    Napp_v::set_as_main(*main, {}, *app);
    std::vector<std::pair<Definition::opt_cond, vertex>> refs;
    std::vector<std::pair<Definition::opt_cond, Basictypes::dependence>> deps;
    for (std::int64_t k = 0; k < n; ++k) {
      const vertex r = Reference::create("r" + std::to_string(k), *f, {});
      Coord_mgr::set_ref_coords(ctx->coords, r, {20 + 120 * (k % columns), 20 + 90 * (k / columns)});
      refs.emplace_back(std::nullopt, r);
    }
    for (std::int64_t k = 0; k + 1 < n; ++k) {
      deps.emplace_back(std::nullopt, Dependency::create({refs[k].second, o}, Nport::nport_class::Data,
                                                         {refs[k + 1].second, a}));
      if (k + 2 < n)
        deps.emplace_back(std::nullopt, Dependency::create({refs[k].second, o}, Nport::nport_class::Data,
                                                           {refs[k + 2].second, b}));
    }
    Definition::add_all(std::move(refs), std::move(deps), *main);
    mw.frame = ".";
    top = View::top_draw(mw, ".", app, nullptr, ctx);
    info = View::find_window(top);
    UndoManager::register_obj(app, UndoManager::get());
    Cor_event::unbind(info->canvas, Cor_event::change_event);
  }
  ~window() { Tcltk::destroy(top); }
};

void BM_copy_paste_delete(benchmark::State& state) {
  if (!session().open) {
    state.SkipWithError("no X display");
    return;
  }
  window w(state.range(0));
  Definition::definition& main = Napp_v::get_main_def_or_fail(*w.app);
  const auto keys_of = [&](const std::vector<vertex>& refs) {
    std::set<std::string> keys;
    for (const vertex& r : refs) keys.insert(Cvs_info::ref_id_str(r));
    return keys;
  };
  const std::vector<vertex> original = Definition::get_references(std::nullopt, main);
  std::set<std::string> all = keys_of(original);
  Definition::get_impl(std::nullopt, main).get_graph().iter_edges_e([&](const Basictypes::dependence& e) {
    if (!Dependency::is_automatic(e))
      all.insert(Cvs_info::edge_id_str(Cvs_info::port_id_str(e.src, Basictypes::get_src(e).second),
                                       Cvs_info::port_id_str(e.dst, Basictypes::get_dst(e).second)));
  });
  double paste_s = 0, delete_s = 0;
  const auto seconds = [](auto t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    w.info->selection = all;
    auto t0 = std::chrono::steady_clock::now();
    Cvs_callbacks::copy(*w.info);
    Cvs_callbacks::paste_at(*w.info, {20, 20 + 90 * (state.range(0) / columns + 1)});
    paste_s += seconds(t0);
    state.PauseTiming();
    std::set<std::string> pasted = keys_of(Definition::get_references(std::nullopt, main));
    for (const std::string& k : keys_of(original)) pasted.erase(k);
    w.info->selection = pasted;
    state.ResumeTiming();
    t0 = std::chrono::steady_clock::now();
    Cvs_callbacks::delete_selection_internal(true, *w.info);
    delete_s += seconds(t0);
  }
  // Wall-clock seconds per iteration of the two halves.
  state.counters["copy_paste_s"] = paste_s / static_cast<double>(state.iterations());
  state.counters["delete_s"] = delete_s / static_cast<double>(state.iterations());
  state.counters["references"] = static_cast<double>(state.range(0));
  state.counters["left"] = static_cast<double>(Definition::get_references(std::nullopt, main).size());
}

BENCHMARK(BM_copy_paste_delete)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
