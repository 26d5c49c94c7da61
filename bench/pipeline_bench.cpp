// The whole road of a large application, stage by stage, at 10^4 and 10^5
// tasks: generating its text, reading it, converting it into the definition
// model (with the undo snapshot the conversion registers), flattening it,
// converting the flat graph into the adequation graph and writing the
// application again; then one undoable edit of the converted application
// (the snapshot the step takes) and the whole road at once, which also
// reports the peak memory it needed per task.
//
// The application: one main algorithm (top) of n tasks, each a reference to one of
// 16 task definitions with two inputs and one output; task i reads its first
// input from task i - 16 (16 lanes) and its second from an earlier task
// chosen at random among the 256 before it; one task in four also follows
// another earlier task through a precedence. A sensor feeds the first tasks,
// an actuator reads the last one. The architecture is 16 processors on one
// bus, with a duration for every definition.
//
// Every stage should grow as n log n at most.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/change.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "common/dependency.hpp"
#include "common/memory.hpp"
#include "common/napp_v.hpp"
#include "common/reference.hpp"
#include "common/undo_manager.hpp"
#include "common/version.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"

namespace {

constexpr std::int64_t task_definitions = 16;
constexpr std::int64_t processors = 16;

// prefix followed by the number (appended: GCC 12 warns wrongly about a
// chain of + on temporaries at -O2).
std::string numbered(const char* prefix, std::int64_t i) {
  std::string s(prefix);
  s += std::to_string(i);
  return s;
}

// The text of the application of n tasks; the same text for the same n.
std::string generated_application(std::int64_t n) {
  std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
  const auto random = [&seed](std::uint64_t below) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<std::int64_t>(seed % below);
  };
  std::string t = "corvane_version : \"7.0.8\"\napplication description : \"Generated tasks\"\n\n";
  t += "def sensor source :\n ! int o 0 ;\n\ndef actuator sink :\n ? int i 0 ;\n\n";
  for (std::int64_t k = 0; k < task_definitions; ++k)
    t += "def algorithm " + numbered("task", k) + " :\n ? int a 0 ;\n ? int b 1 ;\n ! int o 0 ;\n\n";
  t += "def algorithm top :\nconditions: true;\nreferences:\n source s @10,10 0;\n sink k @10,20 0;\n";
  for (std::int64_t i = 0; i < n; ++i)
    t += " " + numbered("task", i % task_definitions) + " " + numbered("t", i) + " @" + std::to_string(20 + i % 1000) +
         "," + std::to_string(20 + i / 1000) + " 0;\n";
  t += "dependences:\n";
  const auto output = [](std::int64_t i) { return i < 0 ? std::string("s.o") : numbered("t", i) + ".o"; };
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string ti = numbered("t", i);
    t += " strong_precedence_data " + output(i - 16 >= 0 ? i - 16 : -1) + " -> " + ti + ".a;\n";
    t += " strong_precedence_data " + output(i == 0 ? -1 : i - 1 - random(std::min<std::int64_t>(i, 256))) + " -> " + ti +
         ".b;\n";
    if (i % 4 == 3) t += " precedence " + numbered("t", i - 1 - random(std::min<std::int64_t>(i, 64))) + " -> " + ti + ";\n";
  }
  t += " strong_precedence_data " + output(n - 1) + " -> k.i;\n";
  t += "code_phases:  loopseq;\n\n";
  t += "def operator cpu :\ngate bus g0;\n source = 1;\n sink = 1;\n";
  for (std::int64_t k = 0; k < task_definitions; ++k) t += " " + numbered("task", k) + " = " + std::to_string(1 + k % 5) + ";\n";
  t += "\ndef media bus :\nsammp;\n int = 0.25;\n\ndef architecture board :\noperators:\n";
  for (std::int64_t p = 0; p < processors; ++p) t += " cpu " + numbered("P", p) + ";\n";
  t += " main operator P0;\nmedias:\n bus B broadcast;\nconnections:\n";
  for (std::int64_t p = 0; p < processors; ++p) t += " " + numbered("P", p) + ".g0 B;\n";
  t += "\nmain algorithm top;\nmain architecture board;\n";
  return t;
}

// The generated text in a file of its own, removed at the end.
class text_file {
 public:
  explicit text_file(std::int64_t n)
      : path_(std::filesystem::temp_directory_path().string() + "/pipeline_bench." + std::to_string(::getpid()) + "." +
              std::to_string(n) + ".cvn") {
    std::ofstream(path_, std::ios::binary) << generated_application(n);
  }
  ~text_file() { std::remove(path_.c_str()); }
  text_file(const text_file&) = delete;
  text_file& operator=(const text_file&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Empties every program-wide table the road fills.
void reset() {
  UndoManager::get() = UndoManager::create();
  CodeManager::clear();
  Application::close();
}

void start() {
  Memory::tune_allocator();
  Definition::init();
  Algorithm::init();
  Version::old_file_format() = false;
  reset();
}

void read(const std::string& path) {
  Application::close();
  Read::open_corvane_file(path);
}

std::shared_ptr<Napp_v::t> convert(Coord_mgr::coords_manager& coords) {
  return Fromalgo::convert_application(Application::current(), coords);
}

// The application of n tasks read and converted, for the stages after.
struct converted {
  Coord_mgr::coords_manager coords = Coord_mgr::create();
  std::shared_ptr<Napp_v::t> napp;
  explicit converted(std::int64_t n) {
    start();
    read(text_file(n).path());
    napp = convert(coords);
  }
  Basictypes::vertex main() const { return Napp_v::get_entry_point_or_fail(*napp); }
};

void BM_generate(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string t = generated_application(state.range(0));
    bytes = t.size();
    benchmark::DoNotOptimize(t.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(state.range(0));
}

void BM_read(benchmark::State& state) {
  start();
  const text_file file(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Application::close();
    state.ResumeTiming();
    Read::open_corvane_file(file.path());
  }
  reset();
  state.SetComplexityN(state.range(0));
}

// The conversion registers the new application with the undo manager, which
// takes its first snapshot: both are timed.
void BM_convert(benchmark::State& state) {
  start();
  read(text_file(state.range(0)).path());
  for (auto _ : state) {
    state.PauseTiming();
    UndoManager::get() = UndoManager::create();
    CodeManager::clear();
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    state.ResumeTiming();
    benchmark::DoNotOptimize(convert(coords));
    state.PauseTiming();
    UndoManager::get() = UndoManager::create();
    state.ResumeTiming();
  }
  reset();
  state.SetComplexityN(state.range(0));
}

// After one flattening that brings the automatic precedences up to date
// (the first read of the converted bodies), as the road's first flattening
// does.
void BM_flatten(benchmark::State& state) {
  const converted c(state.range(0));
  const Basictypes::vertex main = c.main();
  std::int64_t n = Transform::transform(main).nb_vertex();
  for (auto _ : state) n = Transform::transform(main).nb_vertex();
  state.counters["operations"] = static_cast<double>(n);
  reset();
  state.SetComplexityN(state.range(0));
}

// The heap in use (bytes): small and mapped blocks.
double heap_in_use() {
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

// Also reports the heap the first adequation graph of each size holds per
// operation (the later ones reuse what the earlier ones released; Google
// Benchmark may call this function more than once per size).
void BM_to_adequation_graph(benchmark::State& state) {
  const converted c(state.range(0));
  const Transform::flat_graph flat = Transform::transform(c.main());
  static std::map<std::int64_t, double> bytes_per_operation;
  if (!bytes_per_operation.count(state.range(0))) {
    const double before = heap_in_use();
    const Toadeq::adequation_graph g = Toadeq::convert_graph(flat);
    bytes_per_operation[state.range(0)] =
        (heap_in_use() - before) / static_cast<double>(Adequation_spec::graph_length(g));
  }
  state.counters["bytes_per_operation"] = bytes_per_operation[state.range(0)];
  for (auto _ : state) {
    Toadeq::adequation_graph g = Toadeq::convert_graph(flat);
    benchmark::DoNotOptimize(g.next_id);
  }
  reset();
  state.SetComplexityN(state.range(0));
}

void BM_write(benchmark::State& state) {
  start();
  read(text_file(state.range(0)).path());
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = Write::application_string();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  reset();
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(state.range(0));
}

// One undoable edit of the converted application: a reference renamed back
// and forth, each change recorded as a step (the snapshot of the edited
// application).
void BM_undoable_step(benchmark::State& state) {
  const converted c(state.range(0));
  const Basictypes::vertex r = Definition::find_reference(
      [](const Basictypes::vertex& v) { return Reference::get_name(v) == "t7"; }, std::nullopt,
      Napp_v::find_def("", "top", *c.napp));
  bool renamed = false;
  for (auto _ : state) {
    Reference::set_name(renamed ? "t7" : "t7_renamed", r);
    renamed = !renamed;
    UndoManager::record_step(*c.napp, UndoManager::get(), Change::change::edit_reference_name);
  }
  reset();
  state.SetComplexityN(state.range(0));
}

// One dependence added to the large body and taken away again, each change
// recorded as a step.
void BM_undoable_dependence_step(benchmark::State& state) {
  const converted c(state.range(0));
  Definition::definition& top = Napp_v::find_def("", "top", *c.napp);
  const auto ref = [&](const std::string& name) {
    return Definition::find_reference([&](const Basictypes::vertex& v) { return Reference::get_name(v) == name; },
                                      std::nullopt, top);
  };
  const Basictypes::vertex from = ref("t7"), to = ref(numbered("t", state.range(0) - 1));
  const auto port = [](const Basictypes::vertex& v, const char* name) {
    return Definition::find_port([&](const Nport::nport& p) { return p->name == name; }, Reference::get_def(v));
  };
  const Basictypes::dependence d = Dependency::create({from, port(from, "o")}, Nport::nport_class::Data, {to, port(to, "b")});
  bool added = false;
  for (auto _ : state) {
    if (added)
      Definition::remove_dependence(d, std::nullopt, top);
    else
      Definition::add_dependence(d, std::nullopt, top);
    added = !added;
    UndoManager::record_step(*c.napp, UndoManager::get(), Change::change::add_dependence);
  }
  reset();
  state.SetComplexityN(state.range(0));
}

// A field of /proc/self/status in KiB ("VmHWM:", "VmRSS:"); -1 when absent.
std::int64_t status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t n = std::string(field).size();
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(n));
  return -1;
}

// The peak resident memory (KiB) since the last reset of the high-water
// mark, or the process's peak when it cannot be reset.
std::int64_t peak_rss_kib() {
  if (const std::int64_t k = status_kib("VmHWM:"); k >= 0) return k;
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}
bool reset_peak_rss() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// The whole road once per iteration, each stage's time a counter (seconds),
// the peak memory of the road per task, the memory once the adequation
// graph is made (the resident set then, and the peak up to then, per task)
// and the heap each stage adds and keeps, per task.
// The peak is the process's resident high-water mark, reset when the road
// starts: run this benchmark
// alone (--benchmark_filter=BM_whole_pipeline/100000), as memory freed by
// earlier benchmarks stays resident.
void BM_whole_pipeline(benchmark::State& state) {
  start();
  const std::int64_t n = state.range(0);
  const auto seconds = [](const auto& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  double generate = 0, read_s = 0, convert_s = 0, flatten = 0, adequation = 0, write = 0;
  std::int64_t peak = 0, peak_to_adequation_graph = 0, resident_after_adequation_graph = 0;
  // The heap each stage adds and keeps (bytes, summed over the iterations).
  double heap_read = 0, heap_convert = 0, heap_flat = 0, heap_adequation_graph = 0;
  for (auto _ : state) {
    reset();
    const bool resettable = reset_peak_rss();
    std::string text;
    generate += seconds([&] { text = generated_application(n); });
    const std::string path = std::filesystem::temp_directory_path().string() + "/pipeline_bench." +
                             std::to_string(::getpid()) + ".whole.cvn";
    std::ofstream(path, std::ios::binary) << text;
    text = std::string();  // the batch program does not hold the text it read
    double heap = heap_in_use();
    const auto heap_step = [&](double& total) {
      const double now = heap_in_use();
      total += now - heap;
      heap = now;
    };
    read_s += seconds([&] { Read::open_corvane_file(path); });
    heap_step(heap_read);
    std::remove(path.c_str());
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    std::shared_ptr<Napp_v::t> napp;
    convert_s += seconds([&] { napp = convert(coords); });
    heap_step(heap_convert);
    std::optional<Transform::flat_graph> flat;
    flatten += seconds([&] { flat = Transform::transform(Napp_v::get_entry_point_or_fail(*napp)); });
    heap_step(heap_flat);
    std::optional<Toadeq::adequation_graph> g;
    adequation += seconds([&] { g = Toadeq::convert_graph(*flat); });
    heap_step(heap_adequation_graph);
    // What a run holds once the adequation graph is made: the application
    // read, its definition model, the flat graph and the adequation graph.
    resident_after_adequation_graph = std::max(resident_after_adequation_graph, status_kib("VmRSS:"));
    if (resettable) peak_to_adequation_graph = std::max(peak_to_adequation_graph, peak_rss_kib());
    write += seconds([&] { benchmark::DoNotOptimize(Write::application_string().size()); });
    if (resettable) peak = std::max(peak, peak_rss_kib());
  }
  reset();
  const double k = static_cast<double>(state.iterations());
  state.counters["generate_s"] = generate / k;
  state.counters["read_s"] = read_s / k;
  state.counters["convert_s"] = convert_s / k;
  state.counters["flatten_s"] = flatten / k;
  state.counters["adequation_graph_s"] = adequation / k;
  state.counters["write_s"] = write / k;
  state.counters["peak_KiB_per_task"] = static_cast<double>(peak) / static_cast<double>(n);
  state.counters["peak_to_adequation_graph_KiB_per_task"] =
      static_cast<double>(peak_to_adequation_graph) / static_cast<double>(n);
  state.counters["resident_after_adequation_graph_KiB_per_task"] =
      static_cast<double>(resident_after_adequation_graph) / static_cast<double>(n);
  const auto per_task = [&](double bytes) { return bytes / 1024.0 / k / static_cast<double>(n); };
  state.counters["heap_read_KiB_per_task"] = per_task(heap_read);
  state.counters["heap_definition_model_KiB_per_task"] = per_task(heap_convert);
  state.counters["heap_flat_graph_KiB_per_task"] = per_task(heap_flat);
  state.counters["heap_adequation_graph_KiB_per_task"] = per_task(heap_adequation_graph);
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_generate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_read)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_convert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_flatten)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_to_adequation_graph)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_write)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_undoable_step)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_undoable_dependence_step)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_whole_pipeline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
