// Architectures, graphs and checks for the tests of the fault-tolerant
// driver, its communications, copies and placement choice.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "adequations/fault_tolerance_adequation.hpp"
#include "application/architecture.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/schedule.hpp"
#include "graphs/adeq_fixture.hpp"
#include "run_fixture.hpp"

namespace Ft_fixture {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Run_fixture::durations;

// The main architectures "arch" of operators P1 .. Pn of the definition
// "cpu", which runs the algorithms in the given durations:
//  - mesh: a SAM point-to-point link "Lij" between every two operators;
//  - buses: two SAM multipoint buses B1 and B2, every operator on both;
//  - mixed: a link between P1 and P2 and a bus with every operator;
//  - ram: every operator on the RAM "M".
// Every medium transfers an int in `transfer`.
enum class network { mesh, buses, mixed, ram };

inline void architecture(network kind, int n, const durations& algorithms, double transfer = 1.0) {
  App_fixture::builder b;
  const std::vector<Architecture::duration_entry> transfers{{{"", "int"}, transfer}};
  b.medium("link", Types::bustype::SamPP, transfers)
      .medium("bus", Types::bustype::SamMP, transfers)
      .medium("ram", Types::bustype::Ram, transfers);
  const auto p = [](int i) { return "P" + std::to_string(i); };
  std::vector<Types::gate_spec> gates{{"bus", "b1"}, {"bus", "b2"}, {"ram", "r0"}};
  for (int i = 1; i <= n; ++i) gates.push_back({"link", "l" + std::to_string(i)});
  std::vector<Architecture::duration_entry> entries;
  for (const auto& [algorithm, d] : algorithms) entries.push_back({{"", algorithm}, d});
  b.processor("cpu", gates, entries);
  std::vector<Architecture::operator_reference_spec> operators;
  for (int i = 1; i <= n; ++i) operators.push_back({p(i), {"", "cpu"}, Types::No_coord{}});
  std::vector<Architecture::medium_reference_spec> media;
  std::vector<Architecture::connection_spec> connections;
  const auto link = [&](int i, int j) {
    const std::string l = "L" + std::to_string(i) + std::to_string(j);
    media.push_back({l, {"", "link"}, false, Types::No_coord{}});
    connections.push_back({p(i), "l" + std::to_string(j), l});
    connections.push_back({p(j), "l" + std::to_string(i), l});
  };
  switch (kind) {
    case network::mesh:
      for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) link(i, j);
      break;
    case network::buses:
      for (const std::string bus : {"B1", "B2"}) {
        media.push_back({bus, {"", "bus"}, false, Types::No_coord{}});
        for (int i = 1; i <= n; ++i) connections.push_back({p(i), bus == "B1" ? "b1" : "b2", bus});
      }
      break;
    case network::mixed:
      link(1, 2);
      media.push_back({"B1", {"", "bus"}, false, Types::No_coord{}});
      for (int i = 1; i <= n; ++i) connections.push_back({p(i), "b1", "B1"});
      break;
    case network::ram:
      media.push_back({"M", {"", "ram"}, false, Types::No_coord{}});
      for (int i = 1; i <= n; ++i) connections.push_back({p(i), "r0", "M"});
      break;
  }
  Architecture::architecture_create("", "arch", operators, "P1", media, connections, Types::No_coord{}, "");
  b.main("arch");
}

// A driver over a recording progress box, its texts kept.
struct driver {
  Run_fixture::recorder progress;
  std::ostringstream out, err;
  Fault_tolerance_adequation::Make make{progress.box(), out, err};
};

// The name of the operator an operation is placed on; "-" when none.
using Run_fixture::where;

inline std::string name(const adequation_graph& g, adeq_id id) { return AT::get_opn_name(g, id); }

inline bool is_routing(const std::string& n) { return n.find('%') != std::string::npos; }

// Original name -> the operators of the placed computations of that
// original (itself and its replicas), routing operations and
// communications left out.
inline std::map<std::string, std::vector<std::string>> placements(const adequation_graph& g) {
  std::map<std::string, std::vector<std::string>> l;
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    if (!op->t_opn_operator || !AT::is_calcul(*op) || AT::is_constant(*op)) continue;
    const std::string n = name(g, id);
    if (is_routing(n)) continue;
    l[Fault_tolerance_adequation::Make::get_original_string(n)].push_back(where(g, id));
  }
  return l;
}

// The nodes a chain of communications went through before reaching the
// consumer's operator: the media of its transfers, the operators that
// relayed it and the operator of the operation that gave it out; walked
// back from the source of a dependence arriving at the consumer.
inline std::vector<std::string> chain_nodes(const adequation_graph& g, adeq_id source) {
  std::vector<std::string> nodes;
  adeq_id x = source;
  bool first = true;
  while (AT::is_communication_id(g, x)) {
    const AT::operation_class cls = AT::get_opn_class(g, x);
    const AT::communication_class& comm = std::get<AT::Communication>(cls).comm;
    nodes.push_back(where(g, x));
    // A Receive that relays on an operator names that operator.
    if (const auto* r = std::get_if<AT::Receive>(&comm); r != nullptr && !first) nodes.push_back(r->receiver->name);
    first = false;
    const AT::id_list before = AT::predecessors(g, x);
    if (before.empty()) break;
    x = before.front();
  }
  nodes.push_back(where(g, x));
  return nodes;
}

// ---------------------------------------------------------------------------
// The validity of a fault-tolerant result
//
// `Schedule::check` does not serve: it wants every operation of the graph
// placed, and a fault-tolerant result keeps the moulds the driver made its
// copies from (one per placed original and one for the routing operations,
// each with a negative copy index and no operator). Everything else is
// placed, and:
//  - every input port of a placed operation receives its data before the
//    operation starts: a data item that arrives several times (from the
//    producer, its replicas and routing operations, on the port or on the
//    copies of the port made for routing communications or for shares)
//    counts by its first arrival, unless the shares are split (each share
//    then arrives before the start). A Delay's value, and a transfer of
//    it, serve the next period and do not count;
//  - every computation runs on an operator with a duration for it (routing
//    operations, whose duration the run enters for itself, on any
//    operator); every communication runs on a medium connected to the
//    operators that run its two ends;
//  - no two operations of one resource overlap, unless their conditions
//    exclude each other.
// The faults found, one line each; none for a valid result.

namespace detail {

inline bool connected(const Types::operator_reference_ptr& o, const Types::medium_reference_ptr& m) {
  for (const Types::link& l : o->links)
    if (const auto* far = std::get_if<Types::Medium>(&l.second.resource); far != nullptr && far->ref->name == m->name)
      return true;
  return false;
}

// The operators the communication involves: sender and receivers, or the
// writer or reader.
struct ends_visitor {
  std::vector<Types::operator_reference_ptr> operator()(const AT::Write& x) const { return {x.opr}; }
  std::vector<Types::operator_reference_ptr> operator()(const AT::Read& x) const { return {x.opr}; }
  std::vector<Types::operator_reference_ptr> operator()(const AT::Send& x) const {
    std::vector<Types::operator_reference_ptr> l{x.sender};
    l.insert(l.end(), x.receivers.begin(), x.receivers.end());
    return l;
  }
  std::vector<Types::operator_reference_ptr> operator()(const AT::Receive& x) const { return {x.sender, x.receiver}; }
  template <class T>
  std::vector<Types::operator_reference_ptr> operator()(const T&) const {
    return {};
  }
};
inline std::vector<Types::operator_reference_ptr> ends_of(const AT::communication_class& c) {
  return std::visit(ends_visitor{}, c);
}

// A Delay, or a transfer of a Delay's value.
inline bool next_period(const adequation_graph& g, adeq_id id) {
  if (AT::is_delay_id(g, id)) return true;
  return AT::is_communication_id(g, id) && AT::is_delay_id(g, AT::data_of_communication(g, id).opn);
}

}  // namespace detail

inline std::vector<std::string> ft_faults(adequation_graph& g, const Fault_tolerance_adequation::Make& make) {
  using M = Fault_tolerance_adequation::Make;
  std::vector<std::string> faults;
  std::set<adeq_id> moulds;
  for (const auto& [key, id] : make.mould_table) moulds.insert(id);
  std::vector<adeq_id> placed;
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    const std::string n = AT::get_opn_full_display_name(g, id);
    if (moulds.contains(id)) {
      if (op->t_opn_operator) faults.push_back("mould " + n + " is placed");
      if (op->t_opn_copy_index >= 0) faults.push_back("mould " + n + " has copy index " + std::to_string(op->t_opn_copy_index));
    } else if (!op->t_opn_operator) {
      faults.push_back(n + " is not placed");
    } else {
      placed.push_back(id);
    }
  }
  std::map<std::string, std::vector<adeq_id>> by_resource;
  for (const adeq_id id : placed) {
    const AT::adeq_operation& op = Adequation_spec::operation_get(g, id);
    const std::string n = AT::get_opn_full_display_name(g, id);
    const Types::operator_class& r = *op.t_opn_operator;
    by_resource[Architecture::operator_class_name(r)].push_back(id);
    // Where it runs.
    if (const auto* c = std::get_if<AT::Communication>(&op.t_opn_class)) {
      const auto* m = std::get_if<Types::Medium>(&r);
      if (m == nullptr) {
        faults.push_back(n + " runs on operator " + Architecture::operator_class_name(r));
      } else {
        for (const Types::operator_reference_ptr& o : detail::ends_of(c->comm))
          if (!detail::connected(o, m->ref)) faults.push_back(n + ": " + m->ref->name + " does not reach " + o->name);
      }
    } else if (std::holds_alternative<Types::Medium>(r)) {
      faults.push_back(n + " runs on medium " + Architecture::operator_class_name(r));
    } else if (!M::is_routing_operation(g, id)) {
      try {
        AT::delta(op.t_opn_class, r);
      } catch (const Exception& e) {
        faults.push_back(n + " cannot run on " + Architecture::operator_class_name(r) + ": " + e.message());
      }
    }
    // What it waits for: the first arrival of each input port.
    const double start = op.t_opn_esfs;
    std::map<std::string, std::pair<double, std::string>> first;  // port -> (end, source)
    for (const AT::adeq_dependence& d : op.t_opn_pred_dependences) {
      const AT::adeq_operation* source = g.operations.find(d.source);
      const std::string port = make.data_splitting ? d.destination_port->name : M::get_original_prt(d.destination_port);
      if (source == nullptr) {
        faults.push_back(n + "." + d.destination_port->name + " is fed by operation " + std::to_string(d.source) +
                         ", which is not in the graph");
        continue;
      }
      if (!source->t_opn_operator) {
        faults.push_back(n + "." + d.destination_port->name + " is fed by the unplaced " +
                         AT::get_opn_full_display_name(g, d.source));
        continue;
      }
      const double end = detail::next_period(g, d.source) ? 0.0 : Schedule::get_eefs(g, d.source);
      const auto [it, fresh] = first.emplace(port, std::pair{end, AT::get_opn_full_display_name(g, d.source)});
      if (!fresh && end < it->second.first) it->second = {end, AT::get_opn_full_display_name(g, d.source)};
    }
    for (const auto& [port, arrival] : first)
      if (arrival.first > start)
        faults.push_back(n + " starts at " + Schedule::detail::string_of_float(start) + " before " + port +
                         " arrives at " + Schedule::detail::string_of_float(arrival.first) + " from " +
                         arrival.second);
  }
  // No overlap on a time line.
  for (auto& [resource, ids] : by_resource) {
    // By start, then end: an instant (a Receive at the end of its Send)
    // comes before what starts at that instant, and touches it only.
    const auto interval = [&](adeq_id x) { return std::pair{AT::get_opn_esfs(g, x), Schedule::get_eefs(g, x)}; };
    std::sort(ids.begin(), ids.end(), [&](adeq_id a, adeq_id b) { return interval(a) < interval(b); });
    for (std::size_t i = 0; i < ids.size(); ++i)
      for (std::size_t j = i + 1; j < ids.size(); ++j) {
        if (interval(ids[i]).second <= interval(ids[j]).first) break;
        if (AT::exclusion_condition(AT::get_opn_conditions(g, ids[i]).get(), AT::get_opn_conditions(g, ids[j]).get()))
          continue;
        faults.push_back(resource + ": " + AT::get_opn_full_display_name(g, ids[i]) + " and " +
                         AT::get_opn_full_display_name(g, ids[j]) + " overlap");
      }
  }
  return faults;
}

}  // namespace Ft_fixture
