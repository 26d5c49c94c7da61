// The fault-tolerant variant: the communications that feed a placed
// operation (or one of its copies) and that leave a placed Delay.
//
// A data dependence between operations on different operators is served by
// a primary communication and, in a final placement, by backups: one from
// each replica of the producer (operator failures) and, on SAM
// point-to-point media, one from each routing operation that relays the
// data item (medium failures). The routes of the copies of one data item
// keep apart: each point-to-point route avoids the nodes of the routes laid
// before it for the same dependence (`excluded_nodes`, `last_route_nodes`);
// on multipoint media the shares of one copy leave over distinct media.
// Every backup is a transfer of its own, placed after its replica ends: the
// consumer starts on the first arrival of each data item, and the others
// arrive when they can.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "adequations/fault_tolerance_adequation.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "graphs/adequationtypes.hpp"

namespace Fault_tolerance_adequation {

namespace AC = Adequation_core;
namespace AT = Adequationtypes;
using Adequation_spec::operation_at;

namespace {

// An unconditioned holder, or one whose every condition the dependence
// carries too.
bool usable_under(const AT::adeq_operation& holder, const adeq_conditions& conditions) {
  if (!AT::conditioned_operation(holder)) return true;
  return std::all_of(holder.t_opn_conditions.begin(), holder.t_opn_conditions.end(), [&](const auto& c) {
    return std::any_of(conditions.begin(), conditions.end(),
                       [&](const auto& d) { return Adequation_spec::condition_equal(c, d); });
  });
}

bool contains(const std::vector<node>& l, const node& n) {
  return std::any_of(l.begin(), l.end(), [&](const node& x) { return eq_operator_class(x, n); });
}

void drop(std::vector<node>& l, const node& n) {
  std::erase_if(l, [&](const node& x) { return eq_operator_class(x, n); });
}

// The entries of the data item that lie on an operator, not on a medium.
std::vector<Data_mgr::data_availability> on_operators(const adeq_data& data, const Data_mgr::t& manager) {
  std::vector<Data_mgr::data_availability> l = Data_mgr::find_data(data, manager);
  std::erase_if(l, [](const Data_mgr::data_availability& e) { return AT::is_medium(e.resource); });
  return l;
}

// Removes the first leaving dependence of `from` that arrives at `to`.
void remove_first_dependence_to(adequation_graph& g, adeq_id from, adeq_id to) {
  const AT::dependence_list leaving = AT::get_opn_succ_dependences(g, from);
  for (const adeq_dependence& d : leaving)
    if (d.destination == to) {
      Adequation_spec::dependence_remove(g, d);
      return;
    }
}

}  // namespace

std::optional<Data_mgr::data_availability> Make::nearest_entry(
    const std::vector<Data_mgr::data_availability>& entries, const node& to) {
  const Types::operator_reference_ptr& destination = AT::operator_of_operator_class(to);
  const Data_mgr::data_availability* chosen = nullptr;
  std::int64_t best = -1;
  for (const Data_mgr::data_availability& e : entries) {
    const std::int64_t d = AC::distance(e.resource, destination);
    if (d < 0) continue;
    if (chosen == nullptr || d <= best) {
      chosen = &e;
      best = d;
    }
  }
  if (chosen == nullptr) return std::nullopt;
  return *chosen;
}

std::vector<adeq_id> Make::recorded_replicas(const std::string& original) const {
  const auto it = replicas_table.find(original);
  if (it == replicas_table.end()) throw Not_found();
  return {it->second.begin(), it->second.end()};
}

void Make::place_primary_communication(adequation_graph& g, bool final, double ready, const adeq_dependence& d,
                                       const routing_routes& routing, adequation_state& s) {
  const auto [npf, nmf] = tolerated_failures;
  last_route_nodes.clear();
  excluded_nodes.clear();
  const adeq_id producer = d.source;
  const adeq_id consumer = d.destination;
  const std::vector<adeq_id> replicas = npf >= 1 ? recorded_replicas(original_key(g, producer)) : std::vector<adeq_id>{};
  std::vector<adeq_id> relays;
  for (const auto& [source, ids] : routing)
    if (source == producer) {
      relays = ids;
      break;
    }
  for (const adeq_id x : replicas) excluded_nodes.push_back(AC::get_sched_operator(g, x));
  for (const adeq_id x : relays) excluded_nodes.push_back(AC::get_sched_operator(g, x));
  const node consumer_node = AC::get_sched_operator(g, consumer);
  const adeq_data data{producer, d.source_port};

  std::vector<Data_mgr::data_availability> entries = Data_mgr::find_data(data, s.manager);
  const std::optional<Types::operator_class> producer_operator = AT::get_opn_operator(g, producer);
  std::erase_if(entries, [&](const Data_mgr::data_availability& e) {
    const AT::adeq_operation& holder = operation_at(g, e.operation, "Fault_Tolerance_Adequation.place_primary_communication");
    if (!usable_under(holder, d.conditions) || !holder.t_opn_operator) return true;
    if (!is_SamPP) return false;
    // On point-to-point media every primary communication leaves from the
    // producer's own record, never from a copy an earlier transfer left.
    const bool on_its_node = eq_operator_class(e.resource, *holder.t_opn_operator) ||
                             (producer_operator && eq_operator_class(e.resource, *producer_operator)) ||
                             contains(excluded_nodes, e.resource);
    return !on_its_node || AT::is_communication(holder);
  });
  const std::optional<Data_mgr::data_availability> entry = nearest_entry(entries, consumer_node);
  if (!entry) throw Failure("No exclusives routes ....");
  const std::int64_t distance = AC::distance(entry->resource, AT::operator_of_operator_class(consumer_node));
  place_com(g, data, *entry, consumer, d.destination_port, consumer_node, ready, d.cls, d.conditions, true, final, s);
  if (is_SamMP && final && npf >= 1) {
    if (deferred_backups)
      deferred_backups->push_back({d, replicas, consumer_node, ready});
    else
      place_backups_sammp_com(g, distance, replicas, producer, d.source_port, consumer, d.destination_port,
                              consumer_node, ready, d.cls, d.conditions, final, s);
  }
  if (is_SamPP && final && npf >= 1)
    place_backups_sampp_com(g, distance, replicas, producer, d.source_port, consumer, d.destination_port,
                            consumer_node, ready, d.cls, d.conditions, final, s);
  if (is_SamPP && final && nmf >= 1 && !is_routing_operation(g, consumer))
    place_routing_com(g, distance, replicas, producer, d.source_port, consumer, d.destination_port, consumer_node,
                      ready, d.cls, d.conditions, final, routing, s);
}

void Make::place_copy_com(adequation_graph& g, const adeq_data& data, const Data_mgr::data_availability& entry,
                          adeq_id consumer, const Types::int_port_ptr& consumer_port, const node& consumer_node,
                          double ready, const adeq_dependence_class& cls, const adeq_conditions& conditions,
                          bool final, adequation_state& s) {
  AT::dependence_add(g, AT::new_dependence(data.opn, data.port, consumer, consumer_port, cls, conditions, true));
  const node copy_operator = AC::get_sched_operator(g, data.opn);
  excluded_nodes.insert(excluded_nodes.begin(), last_route_nodes.begin(), last_route_nodes.end());
  drop(excluded_nodes, copy_operator);
  drop(excluded_nodes, AC::get_sched_operator(g, consumer));
  place_com(g, data, entry, consumer, consumer_port, consumer_node, ready, cls, conditions, true, final, s);
  remove_first_dependence_to(g, data.opn, consumer);
  excluded_nodes.insert(excluded_nodes.begin(), copy_operator);
}

void Make::prepend_port(adequation_graph& g, adeq_id id, const Types::int_port_ptr& port, const char* location) {
  AT::adeq_operation& op = Adequation_spec::operation_at_mut(g, id, location);
  std::vector<Types::int_port_ptr> ports{port};
  ports.insert(ports.end(), op.t_opn_ports.begin(), op.t_opn_ports.end());
  op.t_opn_ports = std::move(ports);
}

void Make::place_backups_sampp_com(adequation_graph& g, std::int64_t /*distance*/,
                                   const std::vector<adeq_id>& replicas, adeq_id producer,
                                   const Types::int_port_ptr& producer_port, adeq_id consumer,
                                   const Types::int_port_ptr& consumer_port, const node& consumer_node, double ready,
                                   const adeq_dependence_class& cls, const adeq_conditions& conditions, bool final,
                                   adequation_state& s) {
  excluded_nodes.insert(excluded_nodes.begin(), AC::get_sched_operator(g, producer));
  for (const adeq_id x : replicas) {
    const Types::int_port_ptr port =
        Port::find_port(std::optional{Types::direction::Out}, producer_port->name, AT::get_opn_ports(g, x).get());
    const adeq_data data{x, port};
    const std::optional<Data_mgr::data_availability> entry = nearest_entry(on_operators(data, s.manager), consumer_node);
    if (!entry)
      throw Failure("Fault_Tolerance_Adequation.place_backups_sampp_com: no copy of " +
                    AC::detail::data_text(g, data) + " on an operator can reach " +
                    Architecture::operator_class_name(consumer_node));
    place_copy_com(g, data, *entry, consumer, consumer_port, consumer_node, ready, cls, conditions, final, s);
  }
}

void Make::place_routing_com(adequation_graph& g, std::int64_t /*distance*/, const std::vector<adeq_id>& /*replicas*/,
                             adeq_id producer, const Types::int_port_ptr& producer_port, adeq_id consumer,
                             const Types::int_port_ptr& consumer_port, const node& consumer_node, double ready,
                             const adeq_dependence_class& cls, const adeq_conditions& conditions, bool final,
                             const routing_routes& routing, adequation_state& s) {
  // A producer that no routing operation relays (a Delay's leaving
  // transfers, built with no routing route) gets no routing communication.
  const auto relayed = std::find_if(routing.begin(), routing.end(), [&](const auto& r) { return r.first == producer; });
  if (relayed == routing.end()) return;
  excluded_nodes.insert(excluded_nodes.begin(), AC::get_sched_operator(g, producer));
  for (const adeq_id x : relayed->second) {
    const Types::int_port_ptr port =
        Port::find_port(std::optional{Types::direction::Out}, producer_port->name, AT::get_opn_ports(g, x).get());
    // The relayed copy arrives on a port of its own.
    const Types::int_port_ptr arriving = Port::copy(consumer_port);
    prepend_port(g, consumer, arriving, "Fault_Tolerance_Adequation.place_routing_com");
    const adeq_data data{x, port};
    const std::optional<Data_mgr::data_availability> entry = nearest_entry(on_operators(data, s.manager), consumer_node);
    if (!entry) throw Failure(" data");
    place_copy_com(g, data, *entry, consumer, arriving, consumer_node, ready, cls, conditions, final, s);
  }
}

void Make::place_backups_sammp_com(adequation_graph& g, std::int64_t /*distance*/,
                                   const std::vector<adeq_id>& replicas, adeq_id /*producer*/,
                                   const Types::int_port_ptr& producer_port, adeq_id consumer,
                                   const Types::int_port_ptr& consumer_port, const node& consumer_node, double ready,
                                   const adeq_dependence_class& cls, const adeq_conditions& conditions, bool final,
                                   adequation_state& s) {
  for (const adeq_id x : replicas) {
    const Types::int_port_ptr port =
        Port::find_port(std::optional{Types::direction::Out}, producer_port->name, AT::get_opn_ports(g, x).get());
    const adeq_data data{x, port};
    const std::optional<Data_mgr::data_availability> entry = nearest_entry(on_operators(data, s.manager), consumer_node);
    if (!entry)
      throw Failure("Fault_Tolerance_Adequation.place_backups_sammp_com: no copy of " +
                    AC::detail::data_text(g, data) + " on an operator can reach " +
                    Architecture::operator_class_name(consumer_node));
    // The multipoint hops read the media the replica's own shares took.
    std::swap(exclusives_SamMP, backup_exclusives[x]);
    try {
      place_copy_com(g, data, *entry, consumer, consumer_port, consumer_node, ready, cls, conditions, final, s);
    } catch (...) {
      std::swap(exclusives_SamMP, backup_exclusives[x]);
      throw;
    }
    std::swap(exclusives_SamMP, backup_exclusives[x]);
  }
}

void Make::build_pred_communications(adequation_graph& g, adeq_id id, bool final, const routing_routes& routing,
                                     adequation_state& s) {
  exclusives_SamMP.clear();
  backup_exclusives.clear();
  deferred_backups.emplace();
  const node opr = AC::get_sched_operator(g, id);
  const auto make_one_com = [&](double time, const adeq_dependence& d) {
    const AT::adeq_operation& source = operation_at(g, d.source, "Fault_Tolerance_Adequation.build_pred_communications");
    if (AT::is_delay(source) || AT::is_constant(source)) return;
    if (source.t_opn_operator && eq_operator_class(*source.t_opn_operator, opr)) return;
    place_primary_communication(g, final, time, d, routing, s);
    if (final) Adequation_spec::dependence_remove(g, d);
  };
  try {
    const AT::dependence_list arriving = AT::get_opn_pred_dependences(g, id);
    auto [data, condition] = AC::partition_dependences(arriving.to_vector());
    const double ready = AC::build_cnd_dependences(
        g, [&](const adeq_dependence& d, double time) { make_one_com(time, d); }, condition, s);
    // By the end of their producers, earliest first; a Delay or a Constant
    // counts 0.0.
    std::vector<std::pair<double, adeq_dependence>> ordered;
    ordered.reserve(data.size());
    for (adeq_dependence& d : data) ordered.emplace_back(AC::get_eefs(g, d), std::move(d));
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [end, d] : ordered) make_one_com(ready, d);
  } catch (...) {
    deferred_backups.reset();
    throw;
  }
  // The backups over multipoint media, once every primary is in place.
  std::vector<deferred_backup> backups = std::move(*deferred_backups);
  deferred_backups.reset();
  for (const deferred_backup& b : backups)
    place_backups_sammp_com(g, 0, b.replicas, b.served.source, b.served.source_port, b.served.destination,
                            b.served.destination_port, b.consumer_node, b.ready, b.served.cls, b.served.conditions,
                            true, s);
}

void Make::build_succ_communications(adequation_graph& g, double ready, adeq_id id, const routing_routes& routing,
                                     adequation_state& s) {
  const node opr = AC::get_sched_operator(g, id);
  // Served unless its consumer is on the Delay's operator or it carries
  // precedence only.
  const auto served = [&](const adeq_dependence& d) {
    if (d.source_port->cls == Types::port_class::Precedence_Port) return false;
    const std::optional<Types::operator_class> where = AT::get_opn_operator(g, d.destination);
    return !(where && eq_operator_class(*where, opr));
  };
  const AT::dependence_list leaving = AT::get_opn_succ_dependences(g, id);
  auto [data, condition] = AC::partition_dependences(leaving.to_vector());
  AC::build_cnd_dependences(
      g,
      [&](const adeq_dependence& d, double time) {
        if (served(d)) place_primary_communication(g, true, time, d, routing, s);
      },
      condition, s);
  for (const adeq_dependence& d : condition)
    if (served(d)) Adequation_spec::dependence_remove(g, d);
  for (const adeq_dependence& d : data)
    if (served(d)) {
      place_primary_communication(g, true, ready, d, routing, s);
      Adequation_spec::dependence_remove(g, d);
    }
}

}  // namespace Fault_tolerance_adequation
