// Flattening a large algorithm and converting the flat graph into the
// adequation graph. The algorithm is a sensor and a mode sensor feeding L
// copies of a lane (one reference repeated L times); a lane is a chain of
// eight functions, a definition conditioned on the mode (one function per
// alternative, between a condition input and a condition output) and an
// actuator: 13 operations per lane, each conditioned one carrying a
// condition. Both steps should grow as n log n.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/definition.hpp"
#include "common/reference.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"

namespace {

using Basictypes::vertex;
using Definition::definition;
using Definition::opt_cond;

constexpr std::int64_t operations_per_lane = 13;

Nport::nport make_port(const std::string& name, Nport::nport_dir dir) {
  return Nport::create(name, dir, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
}

class lanes_application {
 public:
  explicit lanes_application(std::int64_t lanes) {
    Definition::init();
    auto& s = def("s", Definition::Sensor{}, {}, {"o"});
    auto& md = def("md", Definition::Sensor{}, {}, {"m"});
    auto& f = def("f", Definition::Function{}, {"i"}, {"o"});
    auto& k = def("k", Definition::Actuator{}, {"i"}, {});

    // sel: for m = 0 it runs a on x, for m = 1 b; each feeds y.
    auto& sel = def("sel", Definition::Function{}, {"x", "m"}, {"y"});
    for (std::int64_t value : {0, 1}) {
      const Cond::cond c{port(sel, "m", Nport::nport_dir::In), value};
      Definition::add_condition(c, sel);
      const vertex r = Definition::add_new_reference(value == 0 ? "a" : "b", f, {}, 0, c, sel);
      link(sel, Reference::datap(Definition::select_body(c, sel)), "x", r, "i", c);
      link(sel, r, "o", Reference::datac(Definition::select_body(c, sel)), "y", c);
    }

    // lane: x -> f0 -> ... -> f7 -> sel -> k, the mode on m.
    auto& lane = def("lane", Definition::Function{}, {"x", "m"}, {});
    vertex previous = Reference::datap(Definition::select_body(std::nullopt, lane));
    std::string previous_port = "x";
    for (int i = 0; i < 8; ++i) {
      const vertex r = Definition::add_new_reference("f" + std::to_string(i), f, {}, 0, std::nullopt, lane);
      link(lane, previous, previous_port, r, "i");
      previous = r;
      previous_port = "o";
    }
    const vertex rsel = Definition::add_new_reference("sel", sel, {}, 0, std::nullopt, lane);
    link(lane, previous, previous_port, rsel, "x");
    link(lane, Reference::datap(Definition::select_body(std::nullopt, lane)), "m", rsel, "m");
    const vertex rk = Definition::add_new_reference("k", k, {}, 0, std::nullopt, lane);
    link(lane, rsel, "y", rk, "i");

    auto& main = def("main", Definition::Function{}, {}, {});
    const vertex rs = Definition::add_new_reference("s", s, {}, 0, std::nullopt, main);
    const vertex rm = Definition::add_new_reference("md", md, {}, 0, std::nullopt, main);
    const vertex rl = Definition::add_new_reference("lane", lane, {}, 0, std::nullopt, main);
    Reference::set_rep_fact(Symbolic::Float{static_cast<double>(lanes)}, rl);
    link(main, rs, "o", rl, "x");
    link(main, rm, "m", rl, "m");
    main_ref = Reference::create("main", main, {});
  }

  vertex main_ref;

 private:
  definition& def(const std::string& name, const Definition::def_class& cls, const std::vector<std::string>& ins,
                  const std::vector<std::string>& outs) {
    std::shared_ptr<definition> d = Definition::create("", name, cls, {});
    for (const std::string& p : ins) Definition::add_port(make_port(p, Nport::nport_dir::In), *d);
    for (const std::string& p : outs) Definition::add_port(make_port(p, Nport::nport_dir::Out), *d);
    defs_.push_back(d);
    return *d;
  }

  static Nport::nport port(const definition& d, const std::string& name, Nport::nport_dir dir) {
    return Definition::find_port([&](const Nport::nport& p) { return p->name == name && p->dir == dir; }, d);
  }

  // u.p -> w.q in the body of d for the condition; the ports are looked up
  // on the called definitions, or on d itself at its boundary vertices.
  static void link(definition& d, const vertex& u, const std::string& p, const vertex& w, const std::string& q,
                   const opt_cond& c = std::nullopt) {
    const Nport::nport sp = u.is_call() ? port(Reference::get_def(u), p, Nport::nport_dir::Out)
                                        : port(d, p, Nport::nport_dir::In);
    const Nport::nport dp = w.is_call() ? port(Reference::get_def(w), q, Nport::nport_dir::In)
                                        : port(d, q, Nport::nport_dir::Out);
    Definition::add_dependence(Dependency::create({u, sp}, Nport::nport_class::Data, {w, dp}), c, d);
  }

  std::vector<std::shared_ptr<definition>> defs_;
};

std::int64_t lanes_for(std::int64_t operations) { return operations / operations_per_lane; }

void BM_flatten(benchmark::State& state) {
  lanes_application app(lanes_for(state.range(0)));
  std::int64_t n = 0;
  for (auto _ : state) n = Transform::transform(app.main_ref).nb_vertex();
  state.counters["operations"] = static_cast<double>(n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_flatten)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_convert(benchmark::State& state) {
  Algorithm::init();
  Application::close();
  lanes_application app(lanes_for(state.range(0)));
  const Transform::flat_graph flat = Transform::transform(app.main_ref);
  for (auto _ : state) {
    Toadeq::adequation_graph g = Toadeq::convert_graph(flat);
    benchmark::DoNotOptimize(g.next_id);
  }
  Application::close();
  state.counters["operations"] = static_cast<double>(flat.nb_vertex());
  state.SetComplexityN(flat.nb_vertex());
}
BENCHMARK(BM_convert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_flatten_and_convert(benchmark::State& state) {
  Algorithm::init();
  Application::close();
  lanes_application app(lanes_for(state.range(0)));
  std::int64_t n = 0;
  for (auto _ : state) {
    Toadeq::adequation_graph g = Toadeq::convert_graph(Transform::transform(app.main_ref));
    n = Adequation_spec::graph_length(g);
  }
  Application::close();
  state.counters["operations"] = static_cast<double>(n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_flatten_and_convert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

}  // namespace
