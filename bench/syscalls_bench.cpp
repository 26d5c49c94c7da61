// Checked edits on large definitions. The checks of a list read the
// container once, so adding or removing m references in a body of n costs
// about (n + m) log n, not n * m; the recursion check visits every
// definition below the called one once, however many paths lead to it; a
// port rename touches only the dependences that use the port.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/definition.hpp"
#include "files/definition_chk.hpp"
#include "files/syscalls.hpp"

namespace {

using Basictypes::vertex;
using Definition::definition;

std::shared_ptr<definition> function(const std::string& name) {
  Definition::init();
  return Definition::create("", name, Definition::Function{}, {});
}

std::vector<Syscalls::reference_spec> specs(const std::string& prefix, std::int64_t m) {
  std::vector<Syscalls::reference_spec> l;
  for (std::int64_t i = 0; i < m; ++i) l.push_back({prefix + std::to_string(i), {}, std::nullopt, 0});
  return l;
}

// Adds n references in one checked list to a body already holding n, then
// removes them in one checked list.
void BM_add_and_remove_a_list_of_references(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  auto leaf = function("leaf");
  auto top = function("top");
  Syscalls::add_reference_list(specs("old", n), *leaf, std::nullopt, *top);
  const std::vector<Syscalls::reference_spec> added = specs("new", n);
  for (auto _ : state) {
    Syscalls::add_reference_list(added, *leaf, std::nullopt, *top);
    std::vector<vertex> refs;
    for (const vertex& v : Definition::get_references(std::nullopt, *top))
      if (Reference::get_name(v).starts_with("new")) refs.push_back(v);
    Syscalls::remove_reference_list(refs, std::nullopt, *top);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_add_and_remove_a_list_of_references)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// The recursion check of a reference added at the bottom of a hierarchy of
// n definitions in layers of two, each calling both definitions of the layer
// below: 2^(n/2) paths.
void BM_recursion_check_on_shared_definitions(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::vector<std::shared_ptr<definition>> defs;
  std::vector<definition*> below;
  for (std::int64_t i = 0; i < n / 2; ++i) {
    auto a = function("a" + std::to_string(i)), b = function("b" + std::to_string(i));
    for (definition* d : below) {
      Definition::add_new_reference("to_" + d->header.name, *d, {}, 0, std::nullopt, *a);
      Definition::add_new_reference("to_" + d->header.name, *d, {}, 0, std::nullopt, *b);
    }
    below = {a.get(), b.get()};
    defs.push_back(a);
    defs.push_back(b);
  }
  for (auto _ : state) benchmark::DoNotOptimize(Definition_chk::is_called(*defs[0], *defs.back()));
  state.SetComplexityN(n);
}
BENCHMARK(BM_recursion_check_on_shared_definitions)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Renaming the output port of a definition called by n references, each
// feeding the next through that port.
void BM_rename_a_port_used_by_n_dependences(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  auto f = function("f");
  const Nport::nport in =
      Nport::create("a", Nport::nport_dir::In, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
  const Nport::nport out =
      Nport::create("o", Nport::nport_dir::Out, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
  Definition::add_port(in, *f);
  Definition::add_port(out, *f);
  auto top = function("top");
  std::vector<vertex> refs;
  for (std::int64_t i = 0; i < n; ++i) {
    refs.push_back(Definition::add_new_reference("r" + std::to_string(i), *f, {}, 0, std::nullopt, *top));
    if (i > 0)
      Definition::add_dependence(Dependency::create({refs[i - 1], out}, Nport::nport_class::Data, {refs[i], in}),
                                 std::nullopt, *top);
  }
  int k = 0;
  for (auto _ : state) Syscalls::set_port_name("o" + std::to_string(++k), out, *f);
  state.SetComplexityN(n);
}
BENCHMARK(BM_rename_a_port_used_by_n_dependences)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
