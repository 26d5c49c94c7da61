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
#include <set>

#include "common/undo_manager.hpp"
#include "definition_window_bench.hpp"
#include "gui/browser/cvs_callbacks.hpp"

namespace {

using namespace Definition_window_bench;

void BM_copy_paste_delete(benchmark::State& state) {
  if (!session("bench_gui_cvs_callbacks_bench").open) {
    state.SkipWithError("no X display");
    return;
  }
  window w(state.range(0));
  UndoManager::register_obj(w.app, UndoManager::get());
  Cor_event::unbind(w.info->canvas, Cor_event::change_event);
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
