// The architecture window on a private virtual display, over a generated
// architecture of 100 and 1,000 operators, each with one gate connected to
// a single RAM medium: a whole display (reset, every operator and medium
// box and every connection line drawn again, then Tk drawing what is
// visible).
//
//     bench_gui_architecture_ctk_bench --benchmark_repetitions=3
//
// Growth: compare the 1,000 figure with ten times the 100 one.
#include <benchmark/benchmark.h>

#include <string>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/architecture_ctk.hpp"
#include "tests/support/virtual_display.hpp"

namespace {

struct gui_session {
  Test_support::virtual_display display{"bench_gui_architecture_ctk_bench"};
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
  }
  ~gui_session() {
    Architecture_ctk::archi_close_all(mw);
    Tcltk::close();
  }
};

gui_session& session() {
  static gui_session s;
  return s;
}

// A fresh application holding the architecture "big" of n operators on one
// bus.
void generate(std::int64_t n) {
  Application::close();
  Architecture::medium_definition_create("", "mem", Types::bustype::Ram, {}, "");
  Architecture::operator_definition_create("", "cpu", {{"mem", "g"}}, {}, "", {Types::code_generation_phase::Loop});
  std::vector<Architecture::operator_reference_spec> operators;
  std::vector<Architecture::connection_spec> connections;
  for (std::int64_t k = 0; k < n; ++k) {
    const std::string name = "P" + std::to_string(k);
    operators.push_back({name, {"", "cpu"}, Types::Coord2d{20 + 120 * (k % 40), 120 + 90 * (k / 40)}});
    connections.push_back({name, "g", "bus"});
  }
  Architecture::architecture_create("", "big", operators, "P0", {{"bus", {"", "mem"}, false, Types::Coord2d{20, 20}}},
                                    connections, Types::Coord2d{800, 600}, "");
}

void BM_archi_display(benchmark::State& state) {
  auto& s = session();
  if (s.display.name().empty()) {
    state.SkipWithError("no virtual display");
    return;
  }
  generate(state.range(0));
  Architecture_ctk::archi_open(s.mw, std::nullopt, "", "big");
  auto [w, g] = s.mw.archi_windows.front();
  for (auto _ : state) {
    Architecture_ctk::archi_display(w, *g);
    Tcltk::update();
  }
  Architecture_ctk::archi_close_all(s.mw);
}
BENCHMARK(BM_archi_display)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
