// Planted graphs (planted.hpp) as adequation graphs, on a network of
// operators of one definition, for the benchmarks of the heuristic and of
// what drives it: every task runs in its duration on every operator.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "planted.hpp"

namespace Planted {

// Builds the inputs of the heuristic benchmarks and measures their result. One step replaces the
// open application with a main architecture, another turns a tiling into a graph and returns its
// length, and the last reads from a placed graph the end time to set against that length. Graph
// and architecture are tied by the names "d1" to "d10": a task of duration 4 becomes a computation
// of "d4", which the cpu runs in 4. Both should be built for the same number of operators, since
// the tiling is cut for that number.
inline Types::int_port_ptr port(const std::string& name, Types::direction dir) {
  return Port::create<std::int64_t>(name, dir, "int", 1, Types::port_class::Data_Port, 0,
                                    Types::coord2d{Types::No_coord{}}, 0);
}

// ram and bus each give one medium shared by all operators, where an int takes 0 and 1; ring gives
// as many point-to-point links as operators, where an int takes 1.
enum class network { ram, bus, ring };

// P operators of the definition "cpu", which runs "d1" .. "d10" in 1 ..
// 10, on the network.
inline void network_architecture(network kind, std::int64_t operators) {
  // The definitions below have the same names at each call, so what an earlier call created is
  // closed first.
  Application::close();
  // All three media are defined whatever the kind, because the single cpu definition has gates to
  // each of them.
  Architecture::medium_definition_create("", "ram", Types::bustype::Ram, {{{"", "int"}, 0.0}}, "");
  Architecture::medium_definition_create("", "bus", Types::bustype::SamMP, {{{"", "int"}, 1.0}}, "");
  Architecture::medium_definition_create("", "link", Types::bustype::SamPP, {{{"", "int"}, 1.0}}, "");
  std::vector<Architecture::duration_entry> durations;
  // For d = 4 this adds the entry "d4" with 4.0. A task duration outside 1 to 10 would have no
  // entry here.
  for (int d = 1; d <= 10; ++d) durations.push_back({{"", "d" + std::to_string(d)}, static_cast<double>(d)});
  // Two link gates let an operator sit between two neighbours on the ring. The gates that the
  // chosen network does not use stay unconnected.
  Architecture::operator_definition_create("", "cpu", {{"ram", "r0"}, {"bus", "b0"}, {"link", "l0"}, {"link", "l1"}},
                                           durations, "", {Types::code_generation_phase::Loop});
  std::vector<Architecture::operator_reference_spec> oprs;
  std::vector<Architecture::medium_reference_spec> media;
  std::vector<Architecture::connection_spec> connections;
  const auto p = [](std::int64_t i) { return "P" + std::to_string(i); };
  // Numbering starts at 1 because "P1" is named below as the main operator, so there must be at
  // least one operator.
  for (std::int64_t i = 1; i <= operators; ++i) oprs.push_back({p(i), {"", "cpu"}, Types::No_coord{}});
  switch (kind) {
    case network::ram:
      media.push_back({"M", {"", "ram"}, false, Types::No_coord{}});
      for (std::int64_t i = 1; i <= operators; ++i) connections.push_back({p(i), "r0", "M"});
      break;
    case network::bus:
      media.push_back({"B", {"", "bus"}, true, Types::No_coord{}});
      for (std::int64_t i = 1; i <= operators; ++i) connections.push_back({p(i), "b0", "B"});
      break;
    case network::ring:
      for (std::int64_t i = 1; i <= operators; ++i) {
        const std::string l = "L" + std::to_string(i);
        media.push_back({l, {"", "link"}, false, Types::No_coord{}});
        connections.push_back({p(i), "l1", l});
        // The modulo closes the ring. With 4 operators, L1 joins P1.l1 to P2.l0 and L4 joins P4.l1
        // to P1.l0, so each gate is used once.
        connections.push_back({p(i % operators + 1), "l0", l});
      }
      break;
  }
  Architecture::architecture_create("", "arch", oprs, "P1", media, connections, Types::No_coord{}, "");
  Architecture::archi_main_set({"", "arch"});
}

// The planted graph of about n tasks on P operators, and its L.
inline std::pair<Adequation_spec::adequation_graph, double> planted_tiling(std::int64_t n, std::int64_t operators) {
  namespace AT = Adequationtypes;
  const tiling tasks = tile(n, operators);
  Adequation_spec::adequation_graph g;
  // These port objects are shared by all the operations, so a dependence can name them directly
  // without looking them up in the graph.
  const Types::int_port_ptr out = port("o", Types::direction::Out);
  // A task may read at most three others, as its k-th read goes to ins[k]. A task with fewer reads
  // still has all three inputs, the rest unfed.
  const std::vector<Types::int_port_ptr> ins{port("i0", Types::direction::In), port("i1", Types::direction::In),
                                             port("i2", Types::direction::In)};
  std::vector<Adequation_spec::adeq_id> ids(tasks.tasks.size());
  for (std::size_t i = 0; i < tasks.tasks.size(); ++i) {
    const task& t = tasks.tasks[i];
    std::vector<std::string> path{"main", "t" + std::to_string(i)};
    AT::origin org{AT::origin_kind::Ihm, path, ""};
    std::vector<Types::int_port_ptr> ports = ins;
    ports.push_back(out);
    ids[i] = Adequation_spec::operation_add(
        g, AT::create_operation(path, AT::Calcul{Types::Operation{}, "", "d" + std::to_string(t.duration)}, {},
                                std::move(ports), 0, 0, {}, {}, {AT::adeq_condition{}}, std::nullopt, 0, 0.0, true,
                                org, std::nullopt, "", "", "", {Types::code_generation_phase::Loop}));
    // Reads must name tasks of a smaller index: ids is filled in this same pass, and a later
    // task's entry would still hold its initial value.
    for (std::size_t k = 0; k < t.reads.size(); ++k)
      AT::dependence_add(g, AT::new_dependence(ids[t.reads[k]], out, ids[i], ins[k],
                                               {std::nullopt, Types::dependence_class::Strong_Precedence_Data},
                                               {AT::adeq_condition{}}, true));
  }
  return {std::move(g), tasks.length};
}

// The latest end of a computation of the result.
inline double latency(const Adequation_spec::adequation_graph& g) {
  namespace AT = Adequationtypes;
  // This stays the result when the graph is empty or no computation has been placed.
  double end = 0.0;
  // Communications and computations without an operator are passed over, so a partly placed graph
  // gives only the end of its placed part. A "d4" starting at 6 ends at 10.
  for (const auto& [id, op] : Adequation_spec::operations(g))
    if (AT::is_calcul(*op) && op->t_opn_operator)
      end = std::max(end, op->t_opn_esfs + AT::delta(op->t_opn_class, *op->t_opn_operator));
  return end;
}

}  // namespace Planted
