// Edits of one large definition body. An edit followed by a read recomputes
// the body's automatic precedences, so it should grow linearly with the body
// (n log n with the persistent graph); building a body of n references one
// edit at a time without reading it, as the file conversion does, recomputes
// once, so it should grow as n log n too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/definition.hpp"

namespace {

using Basictypes::vertex;

struct body_of_chains {
  std::shared_ptr<Definition::definition> f;
  std::shared_ptr<Definition::definition> top;
  std::vector<vertex> refs;
  Nport::nport in, out;

  // n references to f in chains of ten (r0 -> r1 -> ... -> r9, r10 -> ...),
  // the last two of each chain closing a two-cycle.
  explicit body_of_chains(std::int64_t n) {
    Definition::init();
    f = Definition::create("", "f", Definition::Function{}, {});
    in = Nport::create("a", Nport::nport_dir::In, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
    out = Nport::create("o", Nport::nport_dir::Out, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
    Definition::add_port(in, *f);
    Definition::add_port(out, *f);
    top = Definition::create("", "top", Definition::Function{}, {});
    add(n);
  }

  void add(std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
      std::string name = "r";
      name += std::to_string(i);
      refs.push_back(Definition::add_new_reference(name, *f, {}, 0, std::nullopt, *top));
      if (i % 10 != 0) Definition::add_dependence(edge(refs[i - 1], refs[i]), std::nullopt, *top);
      if (i % 10 == 9) Definition::add_dependence(edge(refs[i], refs[i - 1]), std::nullopt, *top);
    }
  }

  Basictypes::dependence edge(const vertex& u, const vertex& w) const {
    return Dependency::create({u, out}, Nport::nport_class::Data, {w, in});
  }
};

void BM_one_edit_on_a_large_body(benchmark::State& state) {
  body_of_chains b(state.range(0));
  const Basictypes::dependence d = b.edge(b.refs[5], b.refs[state.range(0) / 2]);
  const Definition::def_body& body = Definition::select_body(std::nullopt, *b.top);
  for (auto _ : state) {
    Definition::add_dependence(d, std::nullopt, *b.top);
    benchmark::DoNotOptimize(body.get_graph().nb_edges());
    Definition::remove_dependence(d, std::nullopt, *b.top);
    benchmark::DoNotOptimize(body.get_graph().nb_edges());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_one_edit_on_a_large_body)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_build_a_body_one_edit_at_a_time(benchmark::State& state) {
  for (auto _ : state) {
    body_of_chains b(state.range(0));
    benchmark::DoNotOptimize(Definition::select_body(std::nullopt, *b.top).get_graph().nb_edges());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_build_a_body_one_edit_at_a_time)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

}  // namespace
