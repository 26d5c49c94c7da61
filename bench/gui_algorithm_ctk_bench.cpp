// The classic algorithm window on a private virtual display, over a
// generated definition of 1,000 and 10,000 references (each calling one
// operation with an input and an output, on a grid, in a chain of
// dependences): a whole display of the definition (reset, every box, own
// port and arrow drawn again, then Tk drawing what is visible), and one
// reference added in one window and mirrored into a second window of the
// same definition.
//
//     bench_gui_algorithm_ctk_bench --benchmark_repetitions=3
//
// Growth: compare the 10,000 figures with ten times the 1,000 ones; the
// addition should not grow with the size of the definition.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"
#include "tests/support/virtual_display.hpp"

namespace {

struct gui_session {
  Test_support::virtual_display display{"bench_gui_algorithm_ctk_bench"};
  Ihm_ctk::main_window mw;
  gui_session() {
    if (display.name().empty()) return;
    Tcltk::open("corvane");
    Tcltk::call("wm", "withdraw", ".");
    Tcltk::call("toplevel", ".bench");
    mw.frame = ".bench";
    mw.message_text = ".bench.messages";
    mw.upper_text = ".bench.upper";
    Tcltk::call("text", mw.message_text);
    Tcltk::call("text", mw.upper_text);
    Algorithm::init();
  }
  ~gui_session() {
    Algorithm_ctk::algo_close_all(mw);
    Tcltk::close();
  }
};

gui_session& session() {
  static gui_session s;
  return s;
}

Types::port_ptr port(const std::string& name, Types::direction d) {
  return std::make_shared<Types::port>(
      Types::port{name, d, "int", Symbolic::Float{1}, Types::port_class::Data_Port, 0, Types::No_coord{}, 0});
}

// A fresh application holding "op" and "big" of n references.
void generate(std::int64_t n) {
  Application::close();
  Algorithm::definition_create("", "op", Types::Operation{}, {}, {port("i", Types::direction::In),
                                                                   port("o", Types::direction::Out)},
                               {}, {}, Types::No_coord{}, "", {});
  std::vector<Algorithm::reference_description> refs;
  std::vector<Algorithm::dependence_description> deps;
  for (std::int64_t k = 0; k < n; ++k) {
    refs.push_back({"r" + std::to_string(k), "", "op", {}, Types::Constant_condition{1},
                    Types::Coord2d{20 + 90 * (k % 100), 20 + 80 * (k / 100)}, std::nullopt, "", 0, false});
    if (k > 0)
      deps.push_back({{"r" + std::to_string(k - 1), "o"}, {"r" + std::to_string(k), "i"},
                      Types::dependence_class::Strong_Precedence_Data, Types::Constant_condition{1}});
  }
  Algorithm::definition_create("", "big", Types::Operation{}, {}, {}, refs, deps, Types::No_coord{}, "", {});
}

// The session, or nullptr (the run marked skipped) without a display.
gui_session* ready_session(benchmark::State& state) {
  auto& s = session();
  if (!s.display.name().empty()) return &s;
  state.SkipWithError("no virtual display");
  return nullptr;
}

void BM_algo_display(benchmark::State& state) {
  gui_session* session_ptr = ready_session(state);
  if (session_ptr == nullptr) return;
  auto& s = *session_ptr;
  generate(state.range(0));
  Algorithm_ctk::algo_open(s.mw, std::nullopt, "", "big", {});
  auto [w, g] = s.mw.algo_windows.front();
  for (auto _ : state) {
    Algorithm_ctk::algo_display(w, *g);
    Tcltk::update();
  }
  Algorithm_ctk::algo_close_all(s.mw);
}
BENCHMARK(BM_algo_display)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_mirrored_addition(benchmark::State& state) {
  gui_session* session_ptr = ready_session(state);
  if (session_ptr == nullptr) return;
  auto& s = *session_ptr;
  generate(state.range(0));
  Algorithm_ctk::algo_open(s.mw, std::nullopt, "", "big", {});
  Algorithm_ctk::algo_open(s.mw, std::nullopt, "", "big", {"", "big", "second"});
  auto [w, g] = s.mw.algo_windows.front();
  for (auto _ : state) {
    Algorithm_ctk::algo_reference_add(w, *g, {"extra", "", "op", {}, Types::Coord2d{5, 5}, std::nullopt, 0, false},
                                      false);
    Tcltk::update();
    state.PauseTiming();
    Graph_ctk::vertex_delete(*g, Graph_ctk::find_vertex(*g, "extra"));
    Tcltk::update();
    state.ResumeTiming();
  }
  Algorithm_ctk::algo_close_all(s.mw);
}
BENCHMARK(BM_mirrored_addition)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
