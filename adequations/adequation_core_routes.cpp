// The choice of communication routes and the placement of transfers on
// media.
#include <algorithm>
#include <limits>
#include <variant>

#include "adequations/adequation_core.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "application/types_debug.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/adequationtypes_printers.hpp"

namespace Adequation_core {

namespace AT = Adequationtypes;
using AT::adeq_operation;
using Adequation_spec::operation_at;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

using detail::later;

const std::vector<std::int64_t>& distances_of(const Types::operator_class& r) {
  return std::visit([](const auto& x) -> const std::vector<std::int64_t>& { return x.ref->distances; }, r);
}

const std::vector<Types::link>& links_of(const Types::operator_class& r) {
  return std::visit([](const auto& x) -> const std::vector<Types::link>& { return x.ref->links; }, r);
}

[[noreturn]] void no_connection(const Types::operator_class& from, const Types::operator_reference_ptr& to) {
  throw Failure(Printf::sprintf(I18n::ftransl("No connection between %s and Operator %s"),
                                Types_debug::string_of_operator_class(from), to->name));
}

// No hop of a route can carry the data: no medium joins the operators, or
// the transfer takes an infinite time on it.
[[noreturn]] void missing_connection(const adequation_graph& g, const adeq_data& data) {
  throw Failure(I18n::transl("Missing connection") + ": " + detail::data_text(g, data) +
                " cannot be transferred: no medium on its way carries it in a finite time.");
}

bool same_resource(const Types::operator_class& a, const Types::operator_class& b) {
  return Architecture::operator_equal(a, b);
}

// The ports of a communication carrying the data: "in" and "out" of the
// data's type, size and class, then the precedence ports; only the
// precedence ports for a precedence.
std::vector<Types::int_port_ptr> communication_ports(const adeq_data& data) {
  std::vector<Types::int_port_ptr> ports;
  if (data.port->cls != Types::port_class::Precedence_Port) {
    ports.push_back(Port::create<std::int64_t>("in", Types::direction::In, data.port->type_name, data.port->dim,
                                               data.port->cls, 1, Types::No_coord{}, 0));
    ports.push_back(Port::create<std::int64_t>("out", Types::direction::Out, data.port->type_name, data.port->dim,
                                               data.port->cls, 1, Types::No_coord{}, 0));
  }
  for (Types::int_port_ptr& p : AT::precedence_ports()) ports.push_back(std::move(p));
  return ports;
}

// The port a communication is fed through, and the one it gives the data
// on: "in" and "out", or the precedence ports.
Types::int_port_ptr port_of(const AT::ports& ports, Types::direction dir) {
  for (const Types::int_port_ptr& p : ports)
    if (p->dir == dir && p->cls != Types::port_class::Precedence_Port) return p;
  for (const Types::int_port_ptr& p : ports)
    if (p->dir == dir) return p;
  throw Failure("Adequation.place_com_media error");
}

// Where a new communication makes the data available: the medium for a
// Write and a Send on a broadcasting multipoint medium, the operator of a
// Read or a Receive; none for a Send that does not broadcast.
struct record_place {
  bool fails = false;
  std::optional<Types::operator_class> resource;
};
record_place record_place_of(const AT::communication_class& c, const Types::medium_reference_ptr& m) {
  struct visitor {
    const Types::medium_reference_ptr& m;
    record_place operator()(const AT::Write&) const { return {false, Types::Medium{m}}; }
    record_place operator()(const AT::Read& x) const { return {false, Types::Operator{x.opr}}; }
    record_place operator()(const AT::Send&) const {
      const auto [bus, broadcast] = Architecture::bustype(m);
      if (bus == Types::bustype::SamMP && broadcast) return {false, Types::Medium{m}};
      return {};
    }
    record_place operator()(const AT::Receive& x) const { return {false, Types::Operator{x.receiver}}; }
    record_place operator()(const AT::Transfer&) const { return {true, {}}; }
    record_place operator()(const AT::Send_Synchro&) const { return {true, {}}; }
    record_place operator()(const AT::Receive_Synchro&) const { return {true, {}}; }
    record_place operator()(const AT::Sync&) const { return {true, {}}; }
  };
  return std::visit(visitor{m}, c);
}

// "Write", "Read", "Send", "Receive", ...: the name of a trial's
// communication.
const char* class_word(const AT::communication_class& c) {
  static const char* const words[] = {"Write", "Read", "Transfer", "Send", "Receive", "Send_Synchro", "Receive_Synchro",
                                      "Sync"};
  return words[c.index()];
}

const Types::operator_reference_ptr* operator_of_endpoint(const Types::endpoint& e) {
  const auto* o = std::get_if<Types::Operator>(&e.resource);
  return o == nullptr ? nullptr : &o->ref;
}

const Types::medium_reference_ptr* medium_of_endpoint(const Types::endpoint& e) {
  const auto* m = std::get_if<Types::Medium>(&e.resource);
  return m == nullptr ? nullptr : &m->ref;
}

// Lists the deliveries of condition values made for a hop among the
// condition transfers of the communication that ends it, so that undoing a
// trial takes them out with it.
void attach_condition_transfers(adequation_graph& g, adeq_id id, const std::vector<adeq_id>& brought) {
  if (brought.empty()) return;
  adeq_operation& op = Adequation_spec::operation_at_mut(g, id, "Adequation_core.choose_communication_route");
  std::vector<adeq_id> transfers = op.t_opn_cnd_opns;
  for (const adeq_id k : brought)
    if (std::find(transfers.begin(), transfers.end(), k) == transfers.end()) transfers.push_back(k);
  op.t_opn_cnd_opns = std::move(transfers);
}

}  // namespace

// ===========================================================================
// Traces

namespace detail {

void print_placing_com(const adequation_graph& g, adeq_id id, const Types::medium_reference_ptr& medium,
                       double start, double end) {
  Utils::debug_message(3, trace_threshold, [&] {
    const adeq_operation* op = g.operations.find(id);
    return "\tPlacing com operation " + AT::detail::display_name_or_not_found(g, id) + " on " + medium->name +
           " from " + Schedule::detail::string_of_float(start) + " to " + Schedule::detail::string_of_float(end) +
           " condition " + (op != nullptr ? AT::string_of_condlist(g, op->t_opn_conditions) : std::string());
  });
}

void print_choose_com_route(const adequation_graph& g, const adeq_data& data, const Types::operator_class& to) {
  Utils::debug_message(3, trace_threshold, [&] {
    return "\tChoose_communication_route for data " + data_text(g, data) + " to operator " +
           Architecture::operator_class_name(to);
  });
}

void print_data_on(const adequation_graph& g, const adeq_data& data, const adeq_conditions& conditions,
                   const std::vector<Data_mgr::data_availability>& copies) {
  Utils::debug_message(4, trace_threshold, [&] {
    std::string text = "\t" + data_text(g, data) + " on " + " (looking for conditions " +
                       AT::string_of_condlist(g, conditions) + ") ";
    for (const Data_mgr::data_availability& c : copies) {
      const adeq_operation* op = g.operations.find(c.operation);
      text += "(" + Architecture::operator_class_name(c.resource) + "," +
              AT::detail::display_name_or_not_found(g, c.operation) + "," +
              (op != nullptr && op->t_opn_status ? "true" : "false") + ") ";
    }
    return text;
  });
}

// An unconditioned holder, or one whose every condition the dependence
// served carries too.
bool usable_under(const adeq_operation& holder, const adeq_conditions& conditions) {
  if (!AT::conditioned_operation(holder)) return true;
  for (const AT::adeq_condition& c : holder.t_opn_conditions) {
    bool carried = false;
    for (const AT::adeq_condition& d : conditions)
      if (Adequation_spec::condition_equal(c, d)) {
        carried = true;
        break;
      }
    if (!carried) return false;
  }
  return true;
}

}  // namespace detail

// ===========================================================================
// Routes

std::int64_t distance(const Types::operator_class& r, const Types::operator_reference_ptr& to) {
  const std::vector<std::int64_t>& d = distances_of(r);
  return to->id >= 0 && static_cast<std::size_t>(to->id) < d.size() ? d[static_cast<std::size_t>(to->id)] : -1;
}

std::vector<Types::link> shortest_links(const Types::operator_class& resource,
                                        const Types::operator_reference_ptr& destination) {
  const std::vector<Types::link>& links = links_of(resource);
  // Links whose far end cannot reach the destination (-1) lead nowhere:
  // they are never the nearest.
  std::int64_t best = -1;
  for (const auto& [near, far] : links) {
    const std::int64_t d = distance(far.resource, destination);
    if (d >= 0 && (best < 0 || d < best)) best = d;
  }
  if (best < 0) no_connection(resource, destination);
  std::vector<Types::link> out;
  for (auto it = links.rbegin(); it != links.rend(); ++it)
    if (distance(it->second.resource, destination) == best) out.push_back(*it);
  return out;
}

std::optional<route_step> find_best_link(adequation_graph& g, const std::vector<Types::link>& candidates,
                                         adeq_id holder, const Types::int_port_ptr& port, double time,
                                         const adeq_data& data, const adeq_conditions& conditions, bool final,
                                         const AT::adeq_dependence_class& cls,
                                         const Types::operator_reference_ptr& destination, adequation_state& s) {
  std::optional<route_step> best;
  double best_end = infinity;
  if (s.reads != nullptr && candidates.size() > 1) s.reads->timed_choice = true;
  for (const auto& [near, far] : candidates) {
    if (std::holds_alternative<Types::Medium>(near.resource)) return route_step{std::nullopt, near, {far}};
    const Types::endpoint next = shortest_links(far.resource, destination).front().second;
    route_step step{near, far, {next}};
    const double end = place_link(g, step, false, holder, port, time, data, conditions, final, cls, s).first.end;
    if (end < best_end) {
      best = std::move(step);
      best_end = end;
    }
  }
  return best;
}

std::pair<adeq_id, Types::int_port_ptr> choose_communication_route_from_src(
    adequation_graph& g, adeq_id holder, const Types::int_port_ptr& port, double time, bool final,
    const Types::operator_class& current, const Types::operator_class& destination, const adeq_data& data,
    const adeq_conditions& conditions, const AT::adeq_dependence_class& cls, adequation_state& s) {
  const Types::operator_reference_ptr& to = AT::operator_of_operator_class(destination);
  Types::operator_class here = current;
  placed at{holder, port, time};
  // Every hop leads one step nearer (the nearest links of a resource that
  // reaches the destination are one hop nearer), so the loop ends within
  // the distance of the source; the bound guards against distances that do
  // not describe the architecture.
  const std::int64_t start_distance = distance(here, to);
  for (std::int64_t hops = 0;; ++hops) {
    if (same_resource(here, destination)) return {at.operation, at.port};
    if (start_distance >= 0 && hops > start_distance) no_connection(here, to);
    // The operator the hop leaves from sends under the conditions: it
    // learns their values first (its dry runs below then find them there).
    std::vector<adeq_id> brought;
    if (const auto* from = std::get_if<Types::Operator>(&here))
      brought = bring_conditions(g, from->ref, conditions, final, s).second;
    const std::vector<Types::link> candidates = shortest_links(here, to);
    // A trial with one candidate link from an operator takes it without its
    // dry run: the dry run would only tell whether the hop ends before
    // infinity, which the placement tells as well, and what it leaves
    // behind (an operation id used up, in the trial's copy of the graph,
    // and the empty time lines the placement makes too) is not seen once
    // the trial is undone. A final placement makes its dry runs: the ids
    // they use up show in later operations.
    const bool undecided = !final && candidates.size() == 1 &&
                           !std::holds_alternative<Types::Medium>(candidates.front().first.resource);
    const std::optional<route_step> step =
        undecided ? std::optional<route_step>(route_step{candidates.front().first, candidates.front().second,
                                                         {shortest_links(candidates.front().second.resource, to)
                                                              .front()
                                                              .second}})
                  : find_best_link(g, candidates, at.operation, at.port, at.end, data, conditions, final, cls, to, s);
    // A hop from a medium is run by its receiver alone, which learns the
    // values before it takes the data.
    double ready = at.end;
    if (step && !step->from_operator && step->next.size() == 1)
      if (const Types::operator_reference_ptr* o = operator_of_endpoint(step->next.front())) {
        auto [known, delivered] = bring_conditions(g, *o, conditions, final, s);
        ready = later(ready, known);
        brought = std::move(delivered);
      }
    auto [reached, opr] = place_link(g, step, true, at.operation, at.port, ready, data, conditions, final, cls, s);
    // The hop the dry run would have refused.
    if (undecided && !(reached.end < infinity)) missing_connection(g, data);
    attach_condition_transfers(g, reached.operation, brought);
    at = std::move(reached);
    here = std::move(opr);
  }
}

std::pair<adeq_id, Types::int_port_ptr> choose_communication_route(
    adequation_graph& g, const adeq_data& data, const Types::operator_class& destination,
    const AT::adeq_dependence_class& cls, const adeq_conditions& conditions, bool final, double ready,
    adequation_state& s) {
  debug_choose_com_route(g, data, destination);
  std::vector<Data_mgr::data_availability> copies;
  try {
    copies = Data_mgr::find_data(data, s.manager);
  } catch (const Not_found&) {
    throw Failure("Adequation_core.choose_communication_route: " + detail::data_text(g, data) +
                  " is available nowhere");
  }
  debug_data_on(g, data, conditions, copies);
  const Types::operator_reference_ptr& to = AT::operator_of_operator_class(destination);
  // The nearest usable copy that can reach the destination, the last one in
  // lookup order among equals; a copy that cannot reach it is named when no
  // copy can.
  const Data_mgr::data_availability* chosen = nullptr;
  const Data_mgr::data_availability* unreachable = nullptr;
  std::int64_t best = -1;
  for (const Data_mgr::data_availability& c : copies) {
    if (!detail::usable_under(operation_at(g, c.operation, "Adequation_core.choose_communication_route"), conditions))
      continue;
    const std::int64_t d = distance(c.resource, to);
    if (d < 0) {
      unreachable = &c;
    } else if (chosen == nullptr || d <= best) {
      chosen = &c;
      best = d;
    }
  }
  if (s.reads != nullptr) s.reads->data.push_back({data, chosen != nullptr ? to : nullptr, best});
  if (chosen == nullptr) {
    if (unreachable != nullptr) no_connection(unreachable->resource, to);
    throw Failure("Adequation_core.choose_communication_route: no copy of " + detail::data_text(g, data) +
                  " is produced under the conditions " + AT::string_of_condlist(g, conditions));
  }
  return choose_communication_route_from_src(g, chosen->operation, chosen->port, later(chosen->time, ready), final,
                                             chosen->resource, destination, data, conditions, cls, s);
}

// ===========================================================================
// Transfers on media

std::pair<placed, Types::operator_class> place_link(adequation_graph& g, const std::optional<route_step>& step,
                                                    bool placement, adeq_id holder, const Types::int_port_ptr& port,
                                                    double ready, const adeq_data& data,
                                                    const adeq_conditions& conditions, bool final,
                                                    const AT::adeq_dependence_class& cls, adequation_state& s) {
  if (!step || step->next.size() != 1) missing_connection(g, data);
  const Types::medium_reference_ptr* m = medium_of_endpoint(step->medium);
  const Types::operator_reference_ptr* o = operator_of_endpoint(step->next.front());
  if (m == nullptr || o == nullptr) missing_connection(g, data);
  const auto [bus, broadcast] = Architecture::bustype(*m);
  if (step->from_operator) {
    const Types::operator_reference_ptr* from = operator_of_endpoint(*step->from_operator);
    if (from == nullptr) missing_connection(g, data);
    if (bus == Types::bustype::Ram) {
      const placed w = place_com_with_conds(*from, *m, *o, holder, port, ready, placement, AT::Write{data, *from}, g,
                                            conditions, final, cls, data, s);
      return {place_com_media(g, *m, AT::Read{data, *o}, w.operation, w.port, w.end, placement, false, conditions,
                              final, cls, data, s),
              Types::Operator{*o}};
    }
    const placed sent = place_com_with_conds(*from, *m, *o, holder, port, ready, placement,
                                             AT::Send{data, *from, {*o}}, g, conditions, final, cls, data, s);
    return {place_com_media(g, *m, AT::Receive{data, *from, {*o}, *o}, sent.operation, sent.port, sent.end,
                            placement, true, conditions, final, cls, data, s),
            Types::Operator{*o}};
  }
  if (bus == Types::bustype::Ram)
    return {place_com_media(g, *m, AT::Read{data, *o}, holder, port, ready, placement, false, conditions, final, cls,
                            data, s),
            Types::Operator{*o}};
  if (bus == Types::bustype::SamMP && broadcast)
    return {diffuse(g, *m, *o, holder, port, placement, data, conditions, final, cls, s), Types::Operator{*o}};
  throw Failure("Internal error [Adequation_core.place_link error 1]");
}

placed place_com_media(adequation_graph& g, const Types::medium_reference_ptr& medium,
                       const AT::communication_class& cls, adeq_id holder, const Types::int_port_ptr& port,
                       double time, bool placement, bool at_time, const adeq_conditions& conditions, bool final,
                       const AT::adeq_dependence_class& dependence_class, const adeq_data& data,
                       adequation_state& s) {
  const Types::operator_class resource = Types::Medium{medium};
  Schedule::initialize_cond_schedule(resource, conditions, s.schedules);
  const AT::operation_class opclass = AT::Communication{cls};
  const double duration = AT::delta(opclass, resource);
  const auto start_from = [&](adequation_graph& graph) {
    if (at_time) return time;
    const double start = Schedule::esfs_of(graph, resource, conditions, duration, time, s.schedules);
    if (s.reads != nullptr) s.reads->searches.push_back({medium, time, start, start + duration, nullptr});
    return start;
  };

  if (!placement) {
    // A dry run: the end the placement would have. The operation it would
    // add is not made, but its id is used up all the same, so that the ids
    // of later operations do not depend on how the end was found.
    Adequation_spec::increase_next_id(g);
    return {holder, port, start_from(g) + duration};
  }

  std::vector<Types::int_port_ptr> ports = communication_ports(data);
  // A trial's communication lives in the trial's copy of the graph until
  // the rollback removes it: nobody looks it up by path or shows it, so it
  // bears the bare name of its class and its path is not indexed.
  const std::vector<std::string> path =
      final ? Adequation_spec::unique_path(g, std::vector<std::string>{AT::name_of_comclass(g, cls)}).get()
            : std::vector<std::string>{class_word(cls)};
  AT::adeq_operation record = AT::create_operation(
      path, opclass, {}, ports, 0, 0, {}, {}, conditions.get(), std::nullopt, 0, 0.0, final,
      AT::origin{AT::origin_kind::Ihm, path, ""}, std::nullopt, "", "", "",
      {Types::code_generation_phase::Init, Types::code_generation_phase::Loop, Types::code_generation_phase::End});
  const adeq_id id = final ? Adequation_spec::operation_add(g, std::move(record))
                           : Adequation_spec::operation_add_unindexed(g, std::move(record));
  Adequation_spec::set_operation_operator(g, id, resource);
  const double start = start_from(g);
  const double end = start + duration;
  debug_placing_com(g, id, medium, start, end);
  Schedule::schedule(g, id, resource, start, end, s.schedules);
  if (s.reads != nullptr) s.reads->timelines.push_back(s.schedules.find(resource)->contexts.find(conditions));
  const AT::ports own = operation_at(g, id, "Adequation_core.place_com_media").t_opn_ports;
  const Types::int_port_ptr input = port_of(own, Types::direction::In);
  const Types::int_port_ptr output = port_of(own, Types::direction::Out);
  const adeq_dependence d =
      AT::new_dependence(holder, port, id, input, dependence_class, conditions.get(), final);
  AT::dependence_add(g, d);
  debug_dpd("\tAdd dependence: ", g, d);
  const record_place where = record_place_of(cls, medium);
  if (where.fails) throw Failure("Adequation.place_com_media error");
  if (where.resource) {
    if (final)
      Data_mgr::update_datas(s.manager, *where.resource, data, id, output, end);
    else
      Data_mgr::update_datas_tmp(s.manager, *where.resource, data, id, output, end);
  }
  if (final) synchronize_com_with_conds(g, id, s.manager);
  return {id, output, end};
}

placed diffuse(adequation_graph& g, const Types::medium_reference_ptr& medium,
               const Types::operator_reference_ptr& receiver, adeq_id holder, const Types::int_port_ptr& port,
               bool placement, const adeq_data& data, const adeq_conditions& conditions, bool final,
               const AT::adeq_dependence_class& cls, adequation_state& s) {
  const double e = Schedule::get_eefs(g, holder);
  if (!placement) return {holder, port, e};
  const adeq_operation& send = operation_at(g, holder, "Adequation_core.diffuse");
  const auto* c = std::get_if<AT::Communication>(&send.t_opn_class);
  const auto* sent = c == nullptr ? nullptr : std::get_if<AT::Send>(&c->comm);
  if (sent == nullptr) throw Failure("Adequation.diffuse : error");
  AT::Send widened = *sent;
  widened.receivers.push_back(receiver);
  // Its Receives name the new receivers list; their own names stay.
  const AT::id_list successors = send.t_opn_successors;
  for (const adeq_id r : successors) {
    adeq_operation& op = Adequation_spec::operation_at_mut(g, r, "Adequation_core.diffuse");
    if (auto* rc = std::get_if<AT::Communication>(&op.t_opn_class))
      if (auto* rv = std::get_if<AT::Receive>(&rc->comm)) rv->receivers = widened.receivers;
  }
  Adequation_spec::operation_at_mut(g, holder, "Adequation_core.diffuse").t_opn_class = AT::Communication{widened};
  // The Send bears the name of its new receivers list; the index follows.
  // In a trial the copy of the graph is dropped once the rollback has
  // narrowed the Send again, and nothing looks it up by its path: it keeps
  // its name.
  // Another Send of the same data to the same receivers may bear that name
  // already (the copies of a Delay over the hyper-period share one memory):
  // the widened one then takes a suffix, as a new Send would.
  if (final)
    AT::set_opn_path(g, holder,
                     Adequation_spec::unique_path(g, std::vector<std::string>{AT::name_of_comclass(g, widened)}));
  return place_com_media(g, medium, AT::Receive{widened.data, widened.sender, widened.receivers, receiver}, holder,
                         port, e, true, true, conditions, final, cls, data, s);
}

// ===========================================================================
// One class each

placed read(adequation_graph& g, const Types::medium_reference_ptr& medium,
            const Types::operator_reference_ptr& reader, adeq_id holder, const Types::int_port_ptr& port, double time,
            bool placement, const adeq_data& data, const adeq_conditions& conditions, bool final,
            const AT::adeq_dependence_class& cls, adequation_state& s) {
  return place_com_media(g, medium, AT::Read{data, reader}, holder, port, time, placement, false, conditions, final,
                         cls, data, s);
}

placed write(adequation_graph& g, const Types::operator_reference_ptr& writer,
             const Types::medium_reference_ptr& medium, const Types::operator_reference_ptr& destination,
             adeq_id holder, const Types::int_port_ptr& port, double time, bool placement, const adeq_data& data,
             const adeq_conditions& conditions, bool final, const AT::adeq_dependence_class& cls,
             adequation_state& s) {
  return place_com_with_conds(writer, medium, destination, holder, port, time, placement, AT::Write{data, writer}, g,
                              conditions, final, cls, data, s);
}

placed send(adequation_graph& g, const Types::operator_reference_ptr& sender,
            const Types::medium_reference_ptr& medium, const Types::operator_reference_ptr& destination,
            adeq_id holder, const Types::int_port_ptr& port, double time, bool placement, const adeq_data& data,
            const adeq_conditions& conditions, bool final, const AT::adeq_dependence_class& cls,
            adequation_state& s) {
  return place_com_with_conds(sender, medium, destination, holder, port, time, placement,
                              AT::Send{data, sender, {destination}}, g, conditions, final, cls, data, s);
}

placed recv(adequation_graph& g, const Types::operator_reference_ptr& sender,
            const Types::medium_reference_ptr& medium, const std::vector<Types::operator_reference_ptr>& receivers,
            const Types::operator_reference_ptr& receiver, adeq_id holder, const Types::int_port_ptr& port,
            double time, bool placement, const adeq_data& data, const adeq_conditions& conditions, bool final,
            const AT::adeq_dependence_class& cls, adequation_state& s) {
  return place_com_media(g, medium, AT::Receive{data, sender, receivers, receiver}, holder, port, time, placement,
                         true, conditions, final, cls, data, s);
}

}  // namespace Adequation_core
