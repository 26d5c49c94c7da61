// Launch Adequation (F3) through the main window of the interactive program
// (`Ihm_ctk::adequation`: the checks, the deep copies of the algorithm
// definitions and their return, the flattening, the conversion, the graph
// checks, the cycle check, the pristine copy and the copy per attempt, the
// driver with the progress window, the title and the menus), on a private
// virtual display, beside the batch program's adequation of the same
// planted application (`Tui::adequation`: conversion, checks, flattening,
// conversion, driver). Planted applications (planted_app.hpp) of about
// 2,700 and 10,000 operations on 16 operators and a bus. The processor time
// is the benchmark's CPU column; the difference is what the main window
// adds to a run. Both should grow as the driver does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "files/read.hpp"
#include "gui/common/progress_box.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "gui_bench_session.hpp"
#include "planted_app.hpp"
#include "tui/tui.hpp"

namespace {

Gui_bench::gui_session& session() {
  static Gui_bench::gui_session s("bench_gui_adequation_bench");
  return s;
}

void init_units() { Gui_bench::init_units(); }

std::string planted_file(std::int64_t n) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvane_gui_adequation_bench";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / ("planted" + std::to_string(n) + ".cvn");
  std::ofstream(file, std::ios::binary) << Planted_app::application(Planted::tile(n, Planted_app::operators),
                                                                    Planted_app::network::bus);
  return file.string();
}

void BM_launch_adequation(benchmark::State& state) {
  Gui_bench::gui_session& s = session();
  if (!s.records) {
    state.SkipWithError("no X display");
    return;
  }
  const std::string file = planted_file(state.range(0));
  Ihm_ctk::close_application(s.records->mw, s.records->session);
  Ihm_ctk::open_file_name(s.records->mw, s.records->top, s.records->session, file);
  auto stop = std::make_shared<bool>(false);
  Gui_bench::answer_message_boxes(s.records->mw.frame, stop);
  for (auto _ : state) Ihm_ctk::adequation(s.records->mw, s.records->top, s.records->session);
  *stop = true;
  if (!s.records->session.adequation_result.second) state.SkipWithError("the adequation stored no result");
  state.counters["operations"] =
      static_cast<double>(s.records->session.adequation_result.first->operations.size());
  Ihm_ctk::close_application(s.records->mw, s.records->session);
  state.SetComplexityN(state.range(0));
}

void BM_batch_adequation(benchmark::State& state) {
  init_units();
  const std::string file = planted_file(state.range(0));
  const Tui::options o;
  const Tui::drivers d = Tui::make_drivers();
  for (auto _ : state) {
    state.PauseTiming();
    Application::close();
    CodeManager::clear();
    Read::open_corvane_file(file);
    state.ResumeTiming();
    auto result = Tui::adequation(file, o, d);
    benchmark::DoNotOptimize(result);
  }
  Application::close();
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_launch_adequation)->Arg(2700)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->Complexity();
BENCHMARK(BM_batch_adequation)->Arg(2700)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->Complexity();

}  // namespace
