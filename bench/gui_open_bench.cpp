// Opening a planted application (planted_app.hpp) of about 1,000 and 10,000
// operations through the main window of the interactive program
// (`Ihm_ctk::open_file_name`: the reader, the definition model with its
// coordinates, the user code, the menus), on a private virtual display,
// beside the batch reader alone on the same file. Both should grow
// linearly with the number of operations; the difference is what the main
// window adds to a load.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/definition.hpp"
#include "files/read.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "gui_bench_session.hpp"
#include "planted_app.hpp"

namespace {

Gui_bench::gui_session& session() {
  static Gui_bench::gui_session s("bench_gui_open_bench");
  return s;
}

void init_units() { Gui_bench::init_units(); }

// The planted application of about n operations, written once per size.
std::string planted_file(std::int64_t n) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvane_gui_open_bench";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / ("planted" + std::to_string(n) + ".cvn");
  std::ofstream(file, std::ios::binary) << Planted_app::application(
      Planted::tile(n, Planted_app::operators), Planted_app::network::bus);
  return file.string();
}

void BM_open_file_name(benchmark::State& state) {
  Gui_bench::gui_session& s = session();
  if (!s.records) {
    state.SkipWithError("no X display");
    return;
  }
  const std::string file = planted_file(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Ihm_ctk::close_application(s.records->mw, s.records->session);
    state.ResumeTiming();
    Ihm_ctk::open_file_name(s.records->mw, s.records->top, s.records->session, file);
  }
  Ihm_ctk::close_application(s.records->mw, s.records->session);
  state.SetComplexityN(state.range(0));
}

void BM_batch_reader(benchmark::State& state) {
  init_units();
  const std::string file = planted_file(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Application::close();
    state.ResumeTiming();
    Read::open_corvane_file(file);
  }
  Application::close();
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_open_file_name)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_batch_reader)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
