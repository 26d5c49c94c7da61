// The adequation result of saved application files: writing the result of a
// graph of growing size, and reading a file holding it back into a graph.
// Both should grow linearly with the number of operations.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "files/cvn_parser.hpp"
#include "files/parsing.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "graphs/adequationtypes_comms.hpp"

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// Times the writing of an adequation result built in memory, and the reading of a file that holds
// the architecture followed by that result. Both benchmarks load this text first, because the
// chain of operations looks up P1, P2 and L by name in the open application. The same text heads
// the file to read, so the file itself defines the operators and the medium on which its result is
// placed. A size of n means n computations and 3n operations, as each computation comes with a
// send and a receive.
const std::string architecture_text =
    "def media link : sampp;\n int = 1;\n"
    "def operator cpu : gate link l0;\n f = 2;\n"
    "def architecture arch : operators: cpu P1; cpu P2; medias: link L; connections: P1.l0 L; P2.l0 L;\n"
    "main architecture arch;\n";

// Parsing is done for its effect on the application, where it enters the definitions that chain
// then looks up. Closing first lets each benchmark run enter the same names afresh.
void load_architecture() {
  Application::close();
  Parsing::lexbuf buf(architecture_text);
  Cvn_parser::file(buf);
}

Types::int_port_ptr port(const char* name, Types::direction dir) {
  return Port::create<std::int64_t>(name, dir, "int", 1, Types::port_class::Data_Port, 0,
                                    Types::coord2d{Types::No_coord{}}, 0);
}

adeq_id add(adequation_graph& g, std::vector<std::string> path, AT::operation_class cls,
            std::vector<Types::int_port_ptr> ports, const Types::operator_class& resource, std::int64_t rank,
            double start, std::int64_t order) {
  // Every operation gets the precedence ports after its own data ports.
  for (auto& p : AT::precedence_ports()) ports.push_back(p);
  // The origin takes its copy of the path here, before the path is moved into the operation.
  AT::origin org{AT::origin_kind::Ihm, path, ""};
  AT::adeq_operation op = AT::create_operation(std::move(path), std::move(cls), {}, std::move(ports), std::nullopt,
                                               std::nullopt, {}, {}, {}, resource, rank, start, true, std::move(org),
                                               std::nullopt, "", "", "", {Types::code_generation_phase::Loop});
  // The order is set on the finished operation, before it is moved into the graph.
  op.t_opn_adeq_order = order;
  return Adequation_spec::operation_add(g, std::move(op));
}

// A chain of n computations alternating between P1 and P2; each data item
// crosses L through a send and a receive.
adequation_graph chain(std::int64_t n) {
  const auto p1 = Architecture::operator_reference("", "arch", "P1");
  const auto p2 = Architecture::operator_reference("", "arch", "P2");
  const Types::operator_class link = Types::Medium{Architecture::medium_reference("", "arch", "L")};
  adequation_graph g = Adequation_spec::create_graph();
  std::int64_t order = 0;
  // -1 marks that there is no receive yet, so the first computation is left without a source.
  adeq_id previous = -1;
  // Each step fills 3 time units: f runs for 2, then an int crosses L in 1. For i = 1, f1 runs on
  // P2 from 3 to 5, its data crosses from 5 to 6, and f2 starts on P1 at 6.
  for (std::int64_t i = 0; i < n; ++i) {
    const auto& here = i % 2 == 0 ? p1 : p2;
    const auto& there = i % 2 == 0 ? p2 : p1;
    // The rank counts the computations of one operator: f0, f2 and f4 have ranks 0, 1 and 2 on P1.
    // The order runs through all operations, so step i takes 3i, 3i + 1 and 3i + 2.
    const adeq_id c = add(g, {"main", std::string("f").append(std::to_string(i))}, AT::Calcul{Types::Operation{}, "", "f"},
                          {port("i", Types::direction::In), port("o", Types::direction::Out)}, Types::Operator{here},
                          i / 2, 3.0 * i, order++);
    // The data item is the output of c, so c has to be in the graph first.
    const AT::adeq_data data = AT::data_get(g, c, "o", Types::direction::Out);
    const AT::communication_class send = AT::Send{data, here, {there}};
    const AT::communication_class receive = AT::Receive{data, here, {there}, there};
    // Send and receive share the start on L and differ by rank, 2i and 2i + 1.
    const adeq_id s = add(g, {AT::name_of_comclass(g, send)}, AT::Communication{send}, {port("i", Types::direction::In)},
                          link, 2 * i, 3.0 * i + 2, order++);
    const adeq_id r = add(g, {AT::name_of_comclass(g, receive)}, AT::Communication{receive},
                          {port("o", Types::direction::Out)}, link, 2 * i + 1, 3.0 * i + 2, order++);
    const auto dependence = [&g](adeq_id a, const char* ap, adeq_id b, const char* bp) {
      AT::dependence_add(g, AT::new_dependence(a, AT::port_get(g, a, ap, Types::direction::Out), b,
                                               AT::port_get(g, b, bp, Types::direction::In),
                                               {std::nullopt, Types::dependence_class::Strong_Precedence_Data}, {},
                                               true));
    };
    dependence(c, "o", s, "i");
    // The computation reads from the receive of the step before, not from its computation. No
    // dependence is added here between a send and its receive, which share only the data.
    if (previous >= 0) dependence(previous, "o", c, "i");
    previous = r;
  }
  return g;
}

void BM_write_result(benchmark::State& state) {
  load_architecture();
  // The graph is built once, outside the timed loop, so only the writing is measured.
  const adequation_graph g = chain(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = Write::string_of_adequation(g);
    // The sizes add up over the iterations, which gives the total that SetBytesProcessed expects.
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  Application::close();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetComplexityN(state.range(0));
}

void BM_read_result(benchmark::State& state) {
  load_architecture();
  const std::string text = architecture_text + Write::string_of_adequation(chain(state.range(0)));
  // The process id keeps two benchmarks running at once from writing to the same file.
  const std::string file =
      std::filesystem::temp_directory_path().string() + "/result_bench." + std::to_string(::getpid()) + ".cvn";
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // first read.
  std::ofstream(file, std::ios::binary) << text;
  for (auto _ : state) {
    // Closing is kept out of the measured time, yet each read starts from an empty application.
    state.PauseTiming();
    Application::close();
    state.ResumeTiming();
    const auto g = Read::open_corvane_file(file);
    // For n = 100 the graph read back must hold 300 operations; a missing graph or another count
    // marks the run as failed.
    if (!g || Adequation_spec::graph_length(*g) != 3 * state.range(0)) state.SkipWithError("the result did not read");
  }
  Application::close();
  std::remove(file.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_write_result)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_read_result)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

}  // namespace
