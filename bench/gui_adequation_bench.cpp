// Launch Adequation (F3) through the main window of the interactive program
// (`Ihm_ctk::adequation`: the checks, the copies of the algorithm
// definitions and their return, the flattening, the conversion, the graph
// checks, the cycle check, the pristine copy and the copy per attempt, the
// driver with the progress window, the title and the menus), on a private
// virtual display, beside the batch program's adequation of the same
// application.
//
// BM_launch_adequation and BM_batch_adequation: planted applications
// (planted_app.hpp) of about 2,700 and 10,000 operations on 16 operators and
// a bus, the batch side in this process (`Tui::adequation`: conversion,
// checks, flattening, conversion, driver). The processor time is the
// benchmark's CPU column; the difference is what the main window adds to a
// run. Both should grow as the driver does.
//
// BM_launch_adequation_chain and BM_batch_adequation_chain: an algorithm
// 1,000 and 10,000 definitions deep, each level one reference and two
// dependences, three operations in all (tests/support/deep_chain.hpp). The
// interactive side reports the processor time of F3 (cpu_s), the resident
// memory of this process with the application open before the run
// (idle_MB: the program's own footprint, Tk and the main window included)
// and its peak during the run (peak_MB); the batch side runs corvane-tui of
// this build on the same file as a user does and reports its processor time
// and peak resident memory, start-up and reading included. F3 should cost
// about what the batch run costs, on top of the idle footprint. Measured on
// a loaded machine: F3 takes 0.15 s (0.14 s of processor time) and a peak
// of 33 MB (27 MB idle) at 1,000 levels, 1.3 s (1.2 s) and 146 MB (96 MB
// idle) at 10,000; corvane-tui 0.25 s (0.22 s) and 17 MB, 2.0 s (1.9 s)
// and 111 MB.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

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
#include "program_run.hpp"
#include "tests/support/deep_chain.hpp"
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

// ---------------------------------------------------------------------------
// A deep chain of definitions

std::string chain_file(const std::string& dir, std::int64_t levels) {
  const std::string file = dir + "/chain" + std::to_string(levels) + ".cvn";
  std::ofstream(file, std::ios::binary) << Test_support::deep_chain_application(levels);
  return file;
}

// A field of /proc/self/status ("VmRSS", "VmHWM") in MB.
double status_mb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream value(line.substr(field.size() + 1));
      double kib = 0;
      value >> kib;
      return kib / 1024.0;
    }
  return -1.0;
}

// Brings the peak resident memory (VmHWM) of this process down to what it
// holds now, so that the next reading is the peak of what follows.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double process_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Argument: levels.
void BM_launch_adequation_chain(benchmark::State& state) {
  Gui_bench::gui_session& s = session();
  if (!s.records) {
    state.SkipWithError("no X display");
    return;
  }
  const Program_run::scratch dir;
  const std::string file = chain_file(dir.path(), state.range(0));
  Ihm_ctk::close_application(s.records->mw, s.records->session);
  Ihm_ctk::open_file_name(s.records->mw, s.records->top, s.records->session, file);
  auto stop = std::make_shared<bool>(false);
  Gui_bench::answer_message_boxes(s.records->mw.frame, stop);
  Tcltk::update();
  const double idle = status_mb("VmRSS");
  double cpu = 0.0;
  for (auto _ : state) {
    reset_peak_memory();
    const double t0 = process_seconds();
    Ihm_ctk::adequation(s.records->mw, s.records->top, s.records->session);
    cpu = process_seconds() - t0;
  }
  const double peak = status_mb("VmHWM");
  *stop = true;
  if (!s.records->session.adequation_result.second) state.SkipWithError("the adequation stored no result");
  state.counters["cpu_s"] = cpu;
  state.counters["idle_MB"] = idle;
  state.counters["peak_MB"] = peak;
  state.counters["levels"] = static_cast<double>(state.range(0));
  Ihm_ctk::close_application(s.records->mw, s.records->session);
}

// Argument: levels.
void BM_batch_adequation_chain(benchmark::State& state) {
  const Program_run::scratch dir;
  const std::string file = chain_file(dir.path(), state.range(0));
  Program_run::child_run r;
  for (auto _ : state) {
    r = Program_run::run(CORVANE_TUI_PROGRAM, dir.path(), {file});
    if (r.status != 0) {
      state.SkipWithError("corvane-tui failed");
      return;
    }
    state.SetIterationTime(r.wall);
  }
  state.counters["cpu_s"] = r.cpu;
  state.counters["peak_MB"] = r.peak_mb;
  state.counters["levels"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_launch_adequation_chain)->Arg(1000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_batch_adequation_chain)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
