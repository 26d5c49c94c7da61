// The batch program corvane-tui of this build, run as a separate process on
// planted applications (bench/planted.hpp) of about 1,000, 2,700, 10,000 and
// 100,000 operations on 16 operators: reading, conversion, flattening, the
// heuristic and the save, as a user runs them. The application files are
// written into a temporary directory, removed at the end.
//
// The application: one task definition per duration (1 to 10) and number of
// inputs (0 to 3), each with one output; the main algorithm holds one
// reference per task, reading the tasks the planted graph gives it. The
// architecture: 16 processors of one operator definition that runs every
// task in its duration, on one RAM whose transfers cost 0 or on one
// broadcasting SAM multipoint bus that moves a datum in 1.0.
//
// Reported per run: the wall-clock time of the program (the benchmark's
// time), its processor time (cpu_s), its peak resident memory (peak_MB, from
// the rusage of the child, and peak_KiB_per_task), the number of tasks, and the latency of the
// saved schedule over L (latency/L).
//
// BM_tui_genexec runs the same program with -genexec -time on the RAM
// architecture (one int per task, every task's value read on other
// processors through the shared memory) and reports besides the processor
// time of the code generation alone (gen_cpu_s, as the program prints it)
// and the size of the generated macro files (m4_MB).
// Measured on a loaded machine: the generation takes 2.1 s of processor
// time at 10^4 tasks and 32 s at 10^5, for 50 and 529 MB of files; the
// peak resident memory of the whole run is 285 MB and 2.76 GB, of which
// about 1.06 GB is in use before the generation starts at 10^5.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "planted_app.hpp"
#include "program_run.hpp"

namespace {

using Planted_app::application;
using Planted_app::network;
using Planted_app::operators;

// The latest end of a computation in the schedules of a saved result: the
// lines "# //top/t12: 4 .. 9 (true);" of the operator sections.
double latency(const std::string& saved) {
  std::istringstream in(saved);
  std::string line;
  bool operators_section = false;
  double end = 0.0;
  while (std::getline(in, line)) {
    if (line.rfind("#operator ", 0) == 0) operators_section = true;
    if (line.rfind("#media", 0) == 0 || line.rfind("# Adequation result", 0) == 0) operators_section = false;
    if (!operators_section || line.rfind("# //", 0) != 0) continue;
    const std::size_t dots = line.find(" .. ");
    if (dots == std::string::npos) continue;
    end = std::max(end, std::strtod(line.c_str() + dots + 4, nullptr));
  }
  return end;
}

using Program_run::child_run;
using Program_run::scratch;

child_run run(const std::string& dir, const std::vector<std::string>& args) {
  return Program_run::run(CORVANE_TUI_PROGRAM, dir, args);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Arguments: operations, network.
void BM_tui(benchmark::State& state) {
  const auto kind = static_cast<network>(state.range(1));
  const Planted::tiling tiling = Planted::tile(state.range(0), operators);
  const scratch dir;
  {
    std::ofstream(dir.path() + "/planted.cvn", std::ios::binary) << application(tiling, kind);
  }
  child_run r;
  for (auto _ : state) {
    r = run(dir.path(), {"planted.cvn"});
    if (r.status != 0) {
      state.SkipWithError(("corvane-tui failed: " + read_file(dir.path() + "/stderr")).c_str());
      return;
    }
    state.SetIterationTime(r.wall);
  }
  state.counters["cpu_s"] = r.cpu;
  state.counters["peak_MB"] = r.peak_mb;
  state.counters["peak_KiB_per_task"] = r.peak_mb * 1024.0 / static_cast<double>(tiling.tasks.size());
  state.counters["operations"] = static_cast<double>(tiling.tasks.size());
  state.counters["latency/L"] = latency(read_file(dir.path() + "/planted_adeq.cvn")) / tiling.length;
  state.SetLabel(kind == network::ram ? "RAM, cost 0" : "bus");
}

BENCHMARK(BM_tui)
    ->ArgsProduct({{1000, 2700, 10000, 100000},
                   {static_cast<std::int64_t>(network::ram), static_cast<std::int64_t>(network::bus)}})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The seconds of a duration as the program prints it: "1 minute(s) 4.55
// second(s)", "0.58 second(s)".
double seconds_of_duration(const std::string& text) {
  std::istringstream in(text);
  double total = 0.0, n = 0.0;
  std::string unit;
  while (in >> n >> unit) {
    if (unit.rfind("day", 0) == 0) total += n * 86400.0;
    else if (unit.rfind("hour", 0) == 0) total += n * 3600.0;
    else if (unit.rfind("minute", 0) == 0) total += n * 60.0;
    else total += n;
  }
  return total;
}

// The duration the program printed after the label, in seconds; -1 when it
// printed none.
double printed_duration(const std::string& err, const std::string& label) {
  const std::size_t at = err.find(label + " took ");
  if (at == std::string::npos) return -1.0;
  const std::size_t from = at + label.size() + 6;
  return seconds_of_duration(err.substr(from, err.find('\n', from) - from));
}

// Arguments: operations.
void BM_tui_genexec(benchmark::State& state) {
  const Planted::tiling tiling = Planted::tile(state.range(0), operators);
  const scratch dir;
  {
    std::ofstream(dir.path() + "/planted.cvn", std::ios::binary) << application(tiling, network::ram);
  }
  child_run r;
  for (auto _ : state) {
    r = run(dir.path(), {"-genexec", "-time", "planted.cvn"});
    if (r.status != 0) {
      state.SkipWithError(("corvane-tui failed: " + read_file(dir.path() + "/stderr")).c_str());
      return;
    }
    state.SetIterationTime(r.wall);
  }
  double m4_bytes = 0.0;
  for (const auto& f : std::filesystem::directory_iterator(dir.path()))
    if (f.path().extension() == ".m4") m4_bytes += static_cast<double>(f.file_size());
  const std::string err = read_file(dir.path() + "/stderr");
  state.counters["cpu_s"] = r.cpu;
  state.counters["gen_cpu_s"] = printed_duration(err, "Code Generation");
  state.counters["adequation_cpu_s"] = printed_duration(err, "Adequation");
  state.counters["peak_MB"] = r.peak_mb;
  state.counters["m4_MB"] = m4_bytes / 1e6;
  state.counters["operations"] = static_cast<double>(tiling.tasks.size());
}

BENCHMARK(BM_tui_genexec)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
