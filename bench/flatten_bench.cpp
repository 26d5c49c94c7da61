// Flattening of generated applications. The time should grow close to
// linearly with the number of operations produced (n log n), whatever the
// shape: a repeated composite nested several levels deep, one wide body of
// chains, and repeated conditioned composites.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/definition.hpp"
#include "common/reference.hpp"
#include "graphs/transform.hpp"

namespace {

using Basictypes::vertex;
using Definition::definition;
using Nport::nport;
using Nport::nport_dir;

// prefix followed by the number (built with += : GCC 12 warns wrongly about
// a chain of + on temporaries at -O3).
std::string numbered(const std::string& prefix, std::int64_t k) {
  std::string s = prefix;
  s += std::to_string(k);
  return s;
}

// A generated application: its definitions and its main reference.
struct application {
  std::vector<std::shared_ptr<definition>> defs;
  std::vector<vertex> mains;

  application() { Definition::init(); }

  definition& def(const std::string& name, const Definition::def_class& cls, std::vector<std::string> ins,
                  std::vector<std::string> outs) {
    auto d = Definition::create("", name, cls, {});
    for (const auto& p : ins)
      Definition::add_port(Nport::create(p, nport_dir::In, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0), *d);
    for (const auto& p : outs)
      Definition::add_port(Nport::create(p, nport_dir::Out, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0), *d);
    defs.push_back(d);
    return *d;
  }

  static nport port(const definition& d, const std::string& name) {
    return Definition::find_port([&](const nport& p) { return p->name == name; }, d);
  }

  static vertex ref(definition& parent, const std::string& name, definition& callee, double factor = 1,
                    const Definition::opt_cond& c = std::nullopt) {
    const vertex v = Definition::add_new_reference(name, callee, {}, 0, c, parent);
    if (factor != 1) Reference::set_rep_fact(Symbolic::Float{factor}, v);
    return v;
  }

  // u.p -> w.q in the body of d (the boundary vertices of d's body stand for
  // d's own ports).
  static void link(definition& d, const vertex& u, const std::string& p, const vertex& w, const std::string& q,
                   const Definition::opt_cond& c = std::nullopt) {
    const nport sp = u.is_call() ? port(Reference::get_def(u), p) : port(d, p);
    const nport dp = w.is_call() ? port(Reference::get_def(w), q) : port(d, q);
    Definition::add_dependence(Dependency::create({u, sp}, Nport::nport_class::Data, {w, dp}), c, d);
  }

  static vertex in(definition& d, const Definition::opt_cond& c = std::nullopt) {
    return Reference::datap(Definition::select_body(c, d));
  }
  static vertex out(definition& d, const Definition::opt_cond& c = std::nullopt) {
    return Reference::datac(Definition::select_body(c, d));
  }

  // main: a sensor feeds `top`, which feeds an actuator.
  vertex main_around(definition& top) {
    definition& s = def("s", Definition::Sensor{}, {}, {"o"});
    definition& k = def("k", Definition::Actuator{}, {"i"}, {});
    definition& main = def("main", Definition::Function{}, {}, {});
    const vertex rs = ref(main, "s", s), rt = ref(main, "t", top), rk = ref(main, "k", k);
    link(main, rs, "o", rt, "i");
    link(main, rt, "o", rk, "i");
    mains.push_back(Reference::create("main", main, {}));
    return mains.back();
  }

  // A chain of `length` operations f from d's input to d's output.
  void chain(definition& d, definition& f, std::int64_t length, const std::string& prefix,
             const Definition::opt_cond& c = std::nullopt) {
    vertex prev = in(d, c);
    for (std::int64_t k = 0; k < length; ++k) {
      const vertex r = ref(d, numbered(prefix, k), f, 1, c);
      link(d, prev, k == 0 ? "i" : "o", r, "i", c);
      prev = r;
    }
    link(d, prev, length == 0 ? "i" : "o", out(d, c), "o", c);
  }
};

// One flattening before the timing: reading the bodies the first time brings
// their automatic precedences up to date, which is the model's work.
std::int64_t warm_up(const vertex& m) { return Transform::transform(m).nb_vertex(); }

// Level 0 is a chain of 10 operations; level k holds a head operation, the
// level below repeated `width` times, and a tail operation that gathers the
// copies through an implode. About 10 * width^depth operations.
vertex nested(application& a, std::int64_t width, std::int64_t depth) {
  definition& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  definition* below = &a.def("l0", Definition::Function{}, {"i"}, {"o"});
  a.chain(*below, f, 10, "r");
  for (std::int64_t k = 1; k <= depth; ++k) {
    definition& d = a.def(numbered("l", k), Definition::Function{}, {"i"}, {"o"});
    const vertex head = application::ref(d, "head", f), body = application::ref(d, "body", *below, double(width)),
                 tail = application::ref(d, "tail", f);
    application::link(d, application::in(d), "i", head, "i");
    application::link(d, head, "o", body, "i");
    application::link(d, body, "o", tail, "i");
    application::link(d, tail, "o", application::out(d), "o");
    below = &d;
  }
  return a.main_around(*below);
}

void BM_flatten_nested_repetitions(benchmark::State& state) {
  application a;
  const vertex m = nested(a, 10, state.range(0));
  std::int64_t n = warm_up(m);
  for (auto _ : state) n = Transform::transform(m).nb_vertex();
  state.counters["operations"] = static_cast<double>(n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_flatten_nested_repetitions)->DenseRange(2, 4)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// One body of n operations in chains of ten.
void BM_flatten_wide_body(benchmark::State& state) {
  application a;
  definition& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  definition& top = a.def("top", Definition::Function{}, {"i"}, {"o"});
  for (std::int64_t c = 0; c < state.range(0) / 10; ++c) a.chain(top, f, 10, numbered("c", c) + "_");
  const vertex m = a.main_around(top);
  std::int64_t n = warm_up(m);
  for (auto _ : state) n = Transform::transform(m).nb_vertex();
  state.counters["operations"] = static_cast<double>(n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_flatten_wide_body)->Arg(1000)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

// A conditioned composite (two alternatives, each a chain of ten) repeated
// n / 20 times.
void BM_flatten_repeated_conditions(benchmark::State& state) {
  application a;
  definition& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  definition& sel = a.def("sel", Definition::Function{}, {"i", "m"}, {"o"});
  const Cond::cond c0{application::port(sel, "m"), 0}, c1{application::port(sel, "m"), 1};
  Definition::add_condition(c0, sel);
  Definition::add_condition(c1, sel);
  a.chain(sel, f, 10, "a", c0);
  a.chain(sel, f, 10, "b", c1);
  definition& mode = a.def("mode", Definition::Sensor{}, {}, {"m"});
  definition& top = a.def("top", Definition::Function{}, {"i"}, {"o"});
  const vertex head = application::ref(top, "head", f), md = application::ref(top, "md", mode),
               body = application::ref(top, "sel", sel, double(state.range(0) / 20)),
               tail = application::ref(top, "tail", f);
  application::link(top, application::in(top), "i", head, "i");
  application::link(top, head, "o", body, "i");
  application::link(top, md, "m", body, "m");
  application::link(top, body, "o", tail, "i");
  application::link(top, tail, "o", application::out(top), "o");
  const vertex m = a.main_around(top);
  std::int64_t n = warm_up(m);
  for (auto _ : state) n = Transform::transform(m).nb_vertex();
  state.counters["operations"] = static_cast<double>(n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_flatten_repeated_conditions)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

}  // namespace
