// Checked edits on large definitions. The checks of a list read the
// container once, so adding or removing m references in a body of n costs
// about (n + m) log n, not n * m; the recursion check visits every
// definition below the called one once, however many paths lead to it; a
// port rename touches only the dependences that use the port; extracting a
// selection of m references into a superblock checks each copied reference
// and dependence against the superblock built so far.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/definition.hpp"
#include "common/napp_v.hpp"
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

// Extracting a chain of m references (each feeding the next), fed by a
// reference outside the selection and feeding another, into a superblock;
// the caller then removes the selection.
void BM_extract_a_chain_as_a_superblock(benchmark::State& state) {
  const std::int64_t m = state.range(0);
  const Nport::nport in =
      Nport::create("i", Nport::nport_dir::In, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
  const Nport::nport out =
      Nport::create("o", Nport::nport_dir::Out, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
  for (auto _ : state) {
    state.PauseTiming();
    auto f = function("f");
    Definition::add_port(in, *f);
    Definition::add_port(out, *f);
    auto top = function("top");
    const auto app = Napp_v::create();
    Napp_v::add_def(f, *app);
    Napp_v::add_def(top, *app);
    const vertex first = Definition::add_new_reference("before", *f, {}, 0, std::nullopt, *top);
    std::vector<vertex> refs;
    std::vector<Basictypes::dependence> deps;
    vertex prev = first;
    for (std::int64_t i = 0; i < m; ++i) {
      refs.push_back(Definition::add_new_reference("r" + std::to_string(i), *f, {}, 0, std::nullopt, *top));
      const Basictypes::dependence d = Dependency::create({prev, out}, Nport::nport_class::Data, {refs.back(), in});
      Definition::add_dependence(d, std::nullopt, *top);
      if (i > 0) deps.push_back(d);
      prev = refs.back();
    }
    const vertex last = Definition::add_new_reference("after", *f, {}, 0, std::nullopt, *top);
    Definition::add_dependence(Dependency::create({prev, out}, Nport::nport_class::Data, {last, in}), std::nullopt,
                               *top);
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        Syscalls::make_super_bloc({}, refs, deps, std::nullopt, *top, Types::No_coord{}, *app).reference);
    Syscalls::remove_reference_list(refs, std::nullopt, *top);
  }
  state.SetComplexityN(m);
}
BENCHMARK(BM_extract_a_chain_as_a_superblock)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
