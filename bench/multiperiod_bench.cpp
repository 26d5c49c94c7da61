// The multi-period adequation of two kinds of applications of c chains, on
// 8 operators sharing a bus, with durations that are binary fractions:
//
// - periods 30 and 60: each chain a sensor and a smoothing every 30 time
//   units feeding a sink of two values every 60 (hyper-period 60): 6
//   unrolled operations per chain (2 + 2 copies, the sink and the implode
//   gathering its two values). 417, 833 and 1667 chains give about 2,500,
//   5,000 and 10,000 unrolled operations;
// - periods 5, 10 and 20: each chain a sensor every 5 feeding a smoothing of
//   two values every 10 feeding a sink of two values every 20
//   (hyper-period 20): 10 unrolled operations per chain (4 + 2 + 1 copies
//   and 3 implodes). 256 to 4096 chains give 2,560 to 40,960 operations.
//
// Reported separately: the unrolling with the pre-assignment, and the
// driver's run (with its display conversion), on its fast path and, at the
// smallest size, on the literal one. Reading and flattening the
// application are left out of the time. Also reading the application
// saved with its result, which checks the result against the application
// flattened and unrolled and gives it the phase marks, the period waits and
// the ranks of its run again.
//
// Besides, c copies side by side of the chain of examples/multirate.cvn (an
// inertial sensor and its smoothing every 5, a control law over the last
// two samples and its motor every 10, a logger of the last two commands
// every 20; no Delay) on 8 operators on one broadcasting bus: 16 unrolled
// operations per chain, 640 and 2,560 chains give 10,240 and 40,960.
//
// And n small control loops side by side (a sensor, a step, a Delay of the
// step's output read by a filter and an actuator, every 4; an average of two
// steps and its actuator every 8) on four processors of a broadcasting bus,
// one of them twice as fast as the other three: the pre-assignment, which
// measures the operations on the first one, shares them out, and no run
// finds a schedule (no gap for a first copy where they are put, nor with
// them spread freely, nor by room), so that the adequation is refused after
// several runs. 300 and 1,000 loops give 3,900 and 13,000 operations. The
// refusal is reported beside one run as the first one is made and one run
// with the operations spread freely: the refusal costs its runs, and a run
// spread freely what a first run costs. The bus times the values and the
// precedences, or the values only (as users' files mostly do): spread
// freely, many trials then need a precedence that no medium carries.
//
// And n control loops with a mode (a sensor, a step reading its own Delay
// and an actuator every 4; a mode every 8 or 4 choosing how a part every 8
// combines two steps' values), on four processors of a broadcasting bus that
// times the values only, or the precedences too; beside them the same loops
// without the mode. The runs of the heuristic are counted.
//
// Besides, c groups side by side of two Delays passing their values round
// through an in-out port (a sensor, the Delays a and b, the step t that
// changes a's value in place before b stores it, and an actuator, every 6 on
// two processors of a link): each run of the heuristic finds the Delays
// read after their next store on one processor, and the runs that put them
// apart must cost as one run does, whatever c: 100 to 3,000 groups give
// 500 to 15,000 operations. One run of the heuristic alone on the same
// graph is reported beside it.
#include <benchmark/benchmark.h>

#include <any>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "adequations/latency_adequation_multi.hpp"
#include "adequations/unroll.hpp"
#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/napp_v.hpp"
#include "common/printf.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "tests/support/control_loops.hpp"
#include "tests/support/passed_round.hpp"
#include "tests/support/two_on_a_link.hpp"

namespace {

using Adequation_spec::adequation_graph;

// The application of c chains: periods 30, 30 and 60 (the smoothing reads
// one value), or 5, 10 and 20 (it reads two).
std::string application(int chains, bool short_periods) {
  std::string text = Printf::sprintf(R"(corvane_version : "7.0.8"

def sensor src :
 ! int o 0 ;

def algorithm step :
 ? %s x 0 ;
 ! int y 0 ;

def actuator sink :
 ? int[2] v 0 ;

def algorithm app :
conditions: true;
references:
)",
                                     short_periods ? "int[2]" : "int");
  const int src = short_periods ? 5 : 30, step = short_periods ? 10 : 30, sink = short_periods ? 20 : 60;
  std::string deps;
  for (int c = 0; c < chains; ++c) {
    text += Printf::sprintf(" src s%d %d;\n step f%d %d;\n sink a%d %d;\n", c, src, c, step, c, sink);
    deps += Printf::sprintf(" strong_precedence_data s%d.o -> f%d.x;\n strong_precedence_data f%d.y -> a%d.v;\n", c, c,
                            c, c);
  }
  text += "dependences:\n" + deps + "\ndef operator cpu :\ngate bus b0;\n";
  text += short_periods ? " src = 0.0009765625;\n step = 0.001953125;\n sink = 0.0009765625;\n"
                        : " src = 0.0078125;\n step = 0.015625;\n sink = 0.0078125;\n";
  text += " Implode_int = 0;\n\ndef media bus :\nsammp;\n";
  text += short_periods ? " int = 0.000244140625;\n\n" : " int = 0.0009765625;\n\n";
  text += "def architecture board :\noperators:\n";
  for (int p = 1; p <= 8; ++p) text += Printf::sprintf(" cpu P%d;\n", p);
  text += " main operator P1;\nmedias:\n bus B broadcast;\nconnections:\n";
  for (int p = 1; p <= 8; ++p) text += Printf::sprintf(" P%d.b0 B;\n", p);
  return text + "\nmain algorithm app;\nmain architecture board;\n";
}

// The chains of examples/multirate.cvn.
std::string multirate(int chains) {
  std::string text = R"(corvane_version : "7.0.8"

def sensor imu :
 ! int sample 0 ;

def algorithm smooth :
 ? int raw 0 ;
 ! int clean 0 ;

def algorithm control :
 ? int[2] history 0 ;
 ! int command 0 ;

def actuator motor :
 ? int command 0 ;

def actuator logger :
 ? int[2] value 0 ;

def algorithm robot :
conditions: true;
references:
)";
  std::string deps;
  for (int c = 0; c < chains; ++c) {
    text += Printf::sprintf(" imu i%d 5;\n smooth f%d 5;\n control c%d 10;\n motor m%d 10;\n logger l%d 20;\n", c, c, c,
                            c, c);
    deps += Printf::sprintf(
        " strong_precedence_data i%d.sample -> f%d.raw;\n strong_precedence_data f%d.clean -> c%d.history;\n"
        " strong_precedence_data c%d.command -> m%d.command;\n strong_precedence_data c%d.command -> l%d.value;\n",
        c, c, c, c, c, c, c, c);
  }
  text += "dependences:\n" + deps;
  text += R"(
def operator dsp :
gate bus b0;
 imu = 0.0009765625;
 smooth = 0.0009765625;
 control = 0.001953125;
 motor = 0.0009765625;
 logger = 0.0009765625;
 Implode_int = 0;

def media bus :
sammp;
 int = 0.000244140625;

def architecture board :
operators:
)";
  for (int p = 1; p <= 8; ++p) text += Printf::sprintf(" dsp P%d;\n", p);
  text += " main operator P1;\nmedias:\n bus B broadcast;\nconnections:\n";
  for (int p = 1; p <= 8; ++p) text += Printf::sprintf(" P%d.b0 B;\n", p);
  return text + "\nmain algorithm robot;\nmain architecture board;\n";
}

// Reads and flattens the application text, with the multi-period flag set:
// the adequation graph before the unrolling.
adequation_graph load_text(const std::string& name, const std::string& text) {
  static bool initialised = false;
  if (!initialised) {
    Definition::init();
    Algorithm::init();
    initialised = true;
  }
  const std::string dir = std::filesystem::temp_directory_path() / "corvane_multiperiod_bench";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/" + name + ".cvn";
  std::ofstream(file) << text;
  Application::close();
  Read::open_corvane_file(file);
  Coord_mgr::coords_manager coords = Coord_mgr::create();
  Application::current().napp_object = Fromalgo::convert_application(Application::current(), coords);
  Latency_adequation_multi::set_mp_flag();
  return Toadeq::convert_graph(
      Transform::transform(Napp_v::get_entry_point_or_fail(*Application::current().napp_object)));
}

// Reads and flattens the application, with the multi-period flag set: the
// adequation graph before the unrolling.
adequation_graph load(int chains, bool short_periods) {
  return load_text("app" + std::to_string(chains) + (short_periods ? "s" : ""), application(chains, short_periods));
}

void BM_unroll_and_assign(benchmark::State& state) {
  const int chains = static_cast<int>(state.range(0));
  std::int64_t operations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    adequation_graph g = load(chains, state.range(1) != 0);
    state.ResumeTiming();
    Unroll::unroll_graph(g);
    Latency_adequation_multi::init_multi_periodic(g);
    operations = Adequation_spec::graph_length(g);
  }
  state.counters["operations"] = static_cast<double>(operations);
}

// The graph the driver receives: unrolled and pre-assigned.
adequation_graph unrolled(const std::string& name, const std::string& text) {
  adequation_graph g = load_text(name, text);
  Unroll::unroll_graph(g);
  Latency_adequation_multi::init_multi_periodic(g);
  return g;
}

void run_driver(benchmark::State& state, bool fast) {
  const int chains = static_cast<int>(state.range(0));
  std::int64_t operations = 0;
  Latency_adequation_multi::Make_multi driver(Latency_adequation::silent_progress_box());
  driver.set_fast_path(fast);
  for (auto _ : state) {
    state.PauseTiming();
    adequation_graph g = load(chains, state.range(1) != 0);
    Unroll::unroll_graph(g);
    Latency_adequation_multi::init_multi_periodic(g);
    operations = Adequation_spec::graph_length(g);
    state.ResumeTiming();
    auto result = driver.adequation(std::move(g));
    benchmark::DoNotOptimize(result);
  }
  state.counters["operations"] = static_cast<double>(operations);
}

void BM_multi_adequation(benchmark::State& state) { run_driver(state, true); }

void BM_multirate_adequation(benchmark::State& state) {
  const int chains = static_cast<int>(state.range(0));
  std::int64_t operations = 0;
  Latency_adequation_multi::Make_multi driver(Latency_adequation::silent_progress_box());
  for (auto _ : state) {
    state.PauseTiming();
    adequation_graph g = unrolled("multirate" + std::to_string(chains), multirate(chains));
    operations = Adequation_spec::graph_length(g);
    state.ResumeTiming();
    auto result = driver.adequation(std::move(g));
    benchmark::DoNotOptimize(result);
  }
  state.counters["operations"] = static_cast<double>(operations);
  state.SetComplexityN(operations);
}

// The control loops: the whole adequation, or one run alone, as the first
// one (each operation on the operator of the pre-assignment), spread freely,
// or with no pre-assignment at all (every operation tried on every operator
// that runs it, as the run spread freely tries those of the pre-assignment's
// groups). The runs of the heuristic and their steps are counted.
enum class loops_run { whole, first, spread, unassigned };
void counted_run(benchmark::State& state, loops_run which, const std::string& name, const std::string& text) {
  std::int64_t operations = 0, runs = 0, refused = 0, steps = 0;
  Latency_adequation::progress_box box = Latency_adequation::silent_progress_box();
  box.create = [&runs](std::int64_t) {
    ++runs;
    return std::any{};
  };
  box.tick = [&steps](const std::any&) { ++steps; };
  Latency_adequation_multi::Make_multi driver(box);
  for (auto _ : state) {
    state.PauseTiming();
    adequation_graph g = load_text(name, text);
    Unroll::unroll_graph(g);
    if (which != loops_run::unassigned) Latency_adequation_multi::init_multi_periodic(g);
    operations = Adequation_spec::graph_length(g);
    runs = 0;
    steps = 0;
    state.ResumeTiming();
    try {
      auto result = which == loops_run::whole ? driver.adequation(std::move(g))
                                              : driver.run_once(std::move(g), {}, which == loops_run::spread);
      benchmark::DoNotOptimize(result);
    } catch (const Failure&) {
      ++refused;
    }
  }
  state.counters["operations"] = static_cast<double>(operations);
  state.counters["runs"] = static_cast<double>(runs);
  state.counters["refused"] = static_cast<double>(refused);
  state.counters["steps"] = static_cast<double>(steps);
}

void control_loops_run(benchmark::State& state, loops_run which) {
  const int loops = static_cast<int>(state.range(0));
  const double load = static_cast<double>(state.range(1)) / 100.0;
  const bus_timing timing = state.range(2) != 0 ? bus_timing::values_only : bus_timing::values_and_precedences;
  counted_run(state, which, Printf::sprintf("loops%d_%d_%d", loops, state.range(1), state.range(2)),
              control_loops(loops, load, timing));
}

// The mode loops: the whole adequation.
void BM_mode_loops(benchmark::State& state) {
  const int loops = static_cast<int>(state.range(0));
  const loop_mode mode = state.range(1) == 0 ? loop_mode::none
                         : state.range(1) == 4 ? loop_mode::every_4
                                               : loop_mode::every_8;
  const bus_timing timing = state.range(2) != 0 ? bus_timing::values_and_precedences : bus_timing::values_only;
  const double load = static_cast<double>(state.range(3)) / 100.0;
  counted_run(state, loops_run::whole,
              Printf::sprintf("modes%d_%d_%d_%d", loops, state.range(1), state.range(2), state.range(3)),
              mode_loops(loops, load, mode, timing));
}

void BM_control_loops_refused(benchmark::State& state) { control_loops_run(state, loops_run::whole); }
void BM_control_loops_first_run(benchmark::State& state) { control_loops_run(state, loops_run::first); }
void BM_control_loops_spread_run(benchmark::State& state) { control_loops_run(state, loops_run::spread); }
void BM_control_loops_unassigned_run(benchmark::State& state) { control_loops_run(state, loops_run::unassigned); }

// The driver's whole adequation (with the runs that put the Delays read
// late apart), or one run of the heuristic alone, to compare.
void delays_passed_round(benchmark::State& state, bool whole) {
  const int groups = static_cast<int>(state.range(0));
  std::int64_t operations = 0;
  Latency_adequation_multi::Make_multi driver(Latency_adequation::silent_progress_box());
  for (auto _ : state) {
    state.PauseTiming();
    adequation_graph g = load_text("passed" + std::to_string(groups), passed_round(groups, "0.0001220703125"));
    Unroll::unroll_graph(g);
    Latency_adequation_multi::init_multi_periodic(g);
    operations = Adequation_spec::graph_length(g);
    state.ResumeTiming();
    auto result = whole ? driver.adequation(std::move(g)) : driver.run_once(std::move(g));
    benchmark::DoNotOptimize(result);
  }
  state.counters["operations"] = static_cast<double>(operations);
  state.SetComplexityN(operations);
}

void BM_delays_passed_round(benchmark::State& state) { delays_passed_round(state, true); }
void BM_delays_passed_round_one_run(benchmark::State& state) { delays_passed_round(state, false); }
void BM_multi_adequation_literal(benchmark::State& state) { run_driver(state, false); }

// The application of c chains saved with its result, made once per size.
std::string saved_result(int chains, bool short_periods) {
  const std::string file = std::filesystem::temp_directory_path() / "corvane_multiperiod_bench" /
                           ("saved" + std::to_string(chains) + (short_periods ? "s" : "") + ".cvn");
  adequation_graph g = load(chains, short_periods);
  Unroll::unroll_graph(g);
  Latency_adequation_multi::init_multi_periodic(g);
  Latency_adequation_multi::Make_multi driver(Latency_adequation::silent_progress_box());
  auto [result, state] = driver.adequation(std::move(g));
  Latency_adequation_multi::clean();
  Write::application_save(file, true, &result, &state.schedules);
  return file;
}

void BM_read_multi_result(benchmark::State& state) {
  const std::string file = saved_result(static_cast<int>(state.range(0)), state.range(1) != 0);
  std::int64_t operations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Application::close();
    state.ResumeTiming();
    const std::optional<adequation_graph> g = Read::open_corvane_file(file);
    operations = Adequation_spec::graph_length(*g);
  }
  state.counters["operations"] = static_cast<double>(operations);
}

// Arguments: chains, and 1 for the periods 5, 10 and 20.
BENCHMARK(BM_unroll_and_assign)
    ->Args({417, 0})->Args({833, 0})->Args({1667, 0})
    ->Args({256, 1})->Args({4096, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_multi_adequation)
    ->Args({417, 0})->Args({833, 0})->Args({1667, 0})->Args({3334, 0})->Args({6667, 0})
    ->Args({256, 1})->Args({512, 1})->Args({1024, 1})->Args({2048, 1})->Args({4096, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_multirate_adequation)->Arg(640)->Arg(2560)->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity();
// Arguments: loops, the load in hundredths, and 1 for a bus that times the
// values only.
BENCHMARK(BM_control_loops_refused)
    ->Args({300, 75, 0})->Args({1000, 75, 0})->Args({300, 90, 0})->Args({1000, 90, 0})
    ->Args({300, 75, 1})->Args({1000, 75, 1})->Args({300, 90, 1})->Args({1000, 90, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_control_loops_first_run)
    ->Args({300, 75, 0})->Args({1000, 75, 0})->Args({300, 90, 0})->Args({1000, 90, 0})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_control_loops_spread_run)
    ->Args({300, 75, 0})->Args({1000, 75, 0})->Args({300, 90, 0})->Args({1000, 90, 0})
    ->Args({300, 90, 1})->Args({1000, 90, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_control_loops_unassigned_run)
    ->Args({300, 75, 0})->Args({1000, 75, 0})->Args({300, 90, 0})->Args({1000, 90, 0})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
// Arguments: loops, the mode's period (0: no mode), 1 for a bus that times
// the precedences too, and the load in hundredths.
BENCHMARK(BM_mode_loops)
    ->Args({300, 0, 0, 75})->Args({1000, 0, 0, 75})->Args({300, 8, 0, 75})->Args({1000, 8, 0, 75})
    ->Args({300, 8, 1, 75})->Args({1000, 8, 1, 75})->Args({300, 4, 0, 75})->Args({1000, 4, 0, 75})
    ->Args({300, 4, 1, 75})->Args({1000, 4, 1, 75})
    ->Args({300, 0, 0, 90})->Args({1000, 0, 0, 90})->Args({300, 8, 0, 90})->Args({1000, 8, 0, 90})
    ->Args({300, 4, 0, 90})->Args({1000, 4, 0, 90})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_delays_passed_round)
    ->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_delays_passed_round_one_run)
    ->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_multi_adequation_literal)->Args({417, 0})->Args({256, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_multi_result)
    ->Args({417, 0})->Args({1667, 0})->Args({6667, 0})
    ->Args({256, 1})->Args({1024, 1})->Args({4096, 1})
    ->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
