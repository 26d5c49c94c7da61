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
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "planted_app.hpp"

extern char** environ;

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

// A temporary directory, removed with what it holds.
class scratch {
 public:
  scratch() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tui_bench.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = pattern;
  }
  ~scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct child_run {
  int status = -1;
  double wall = 0.0, cpu = 0.0;
  double peak_mb = 0.0;
};

// Runs the program with the arguments in the directory, its standard output
// and error to files there.
//
// The peak resident memory of the program is read from GNU time, which runs
// it, when /usr/bin/time is there. The rusage of a spawned child alone is
// not its own: posix_spawn starts the child in the benchmark's memory, and
// the kernel counts that memory's high-water mark (the benchmark's, often
// higher after a large run) as the child's when it starts the program.
child_run run(const std::string& dir, const std::vector<std::string>& args) {
  const std::string time_program = "/usr/bin/time";
  const bool timed = std::filesystem::exists(time_program);
  const std::string maxrss_file = dir + "/maxrss";
  std::vector<std::string> argv_s;
  if (timed) argv_s = {time_program, "-f", "%M", "-o", maxrss_file};
  argv_s.push_back(CORVANE_TUI_PROGRAM);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv_s[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  child_run r;
  if (spawned != 0) return r;
  int wstatus = 0;
  rusage usage{};
  while (::wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  long kib = usage.ru_maxrss;  // kilobytes on Linux
  if (timed) {
    std::ifstream in(maxrss_file);
    if (!(in >> kib)) r.status = -1;  // the program did not end normally
  }
  r.peak_mb = static_cast<double>(kib) / 1024.0;
  return r;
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
