#include "adequations/unroll.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/basic.hpp"
#include "application/og.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/adequationtypes_io.hpp"

namespace Unroll {

namespace AT = Adequationtypes;
using Adequation_spec::operation_at;
using AT::origin_kind;

namespace {

constexpr std::int64_t int_max = std::numeric_limits<std::int64_t>::max();

// The ids of the graph now, in increasing order: a pass visits the
// operations that were there when it started.
std::vector<adeq_id> current_ids(const adequation_graph& g) {
  std::vector<adeq_id> ids;
  ids.reserve(static_cast<std::size_t>(Adequation_spec::graph_length(g)));
  for (const auto [id, op] : g.operations) ids.push_back(id);
  return ids;
}

bool is_implode_origin(const adeq_operation& op) { return op.t_opn_origin.kind == origin_kind::Implode; }

// A producer of shorter period than its consumer, neither of them an
// implode: the dependence gets an implode. A condition's value is not
// gathered: each copy of its reader tests one value (`value_copy`); nor is a
// Constant's, which is the same whatever its period: every copy of its
// reader reads it.
bool needs_implode(const adeq_operation& source, const adeq_operation& consumer, const adeq_dependence& d) {
  return source.t_opn_period < consumer.t_opn_period && !is_implode_origin(source) && !is_implode_origin(consumer) &&
         !d.cls.condition_edge && !AT::is_constant(source);
}

// A Delay whose copies take turns in its one memory
// (`pass_delay_inputs`): an implode gathering several of their values reads
// each through a capture of its own.
bool takes_turns(const adeq_operation& op) { return AT::is_delay(op) && op.t_opn_conditions.empty(); }

std::int64_t add_saturated(std::int64_t a, std::int64_t b) { return a > int_max - b ? int_max : a + b; }

bool same_conditions(const AT::adeq_conditions& a, const AT::adeq_conditions& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const AT::adeq_condition &x = a[i], &y = b[i];
    if (x.value != y.value || x.variable.has_value() != y.variable.has_value()) return false;
    if (x.variable && (x.variable->opn != y.variable->opn || x.variable->port != y.variable->port)) return false;
  }
  return true;
}

// The id of copy k of the path (the original for 0); Not_found when absent.
adeq_id copy_id(const adequation_graph& g, const adeq_path& path, std::int64_t k) {
  return Adequation_spec::get_opn_identifier_from_path(g, path, k);
}

void add_dependence(adequation_graph& g, adeq_id source, const Types::int_port_ptr& source_port, adeq_id destination,
                    const Types::int_port_ptr& destination_port, const AT::adeq_dependence_class& cls,
                    const AT::adeq_conditions& conditions, bool keep) {
  AT::dependence_add(g, adeq_dependence{source, source_port, destination, destination_port, cls, conditions, keep});
}

Types::int_port_ptr new_port(std::string name, Types::direction dir, std::string type_name, std::int64_t dim,
                             Types::port_class cls, std::int64_t order) {
  return std::make_shared<Types::int_port>(
      Types::int_port{std::move(name), dir, std::move(type_name), dim, cls, order, Types::No_coord{}, 0});
}

}  // namespace

std::int64_t& max_unrolled_operations() {
  static std::int64_t limit = 1000000;
  return limit;
}

std::int64_t hyper_period() { return Utils::option_value(Definition::get_hyper_period(Application::get_main_algorithm())); }

std::int64_t check_unrolling(const adequation_graph& g, std::int64_t h) {
  // Every period is a divisor below: one of 0 is refused here, naming the
  // operation, before the graph changes.
  for (const auto [id, op] : g.operations)
    if (op.t_opn_period == 0)
      throw Failure(Printf::sprintf(
          I18n::ftransl("The operation %s has no period: it cannot be repeated over the hyper-period %d."),
          AT::get_opn_fullname(g, id), h));
  std::int64_t total = Adequation_spec::graph_length(g);
  std::set<std::pair<adeq_id, std::string>> captured;
  for (const auto [id, op] : g.operations) {
    total = add_saturated(total, copy_count(op, h));
    for (const adeq_dependence& d : op.t_opn_pred_dependences) {
      const adeq_operation* source = g.operations.find(d.source);
      if (source == nullptr || !needs_implode(*source, op, d)) continue;
      // The implode, with the period of its consumer, and its copies.
      total = add_saturated(total, 1 + std::max<std::int64_t>(0, h / op.t_opn_period - 1));
      // The capture of a Delay's values, one a copy of the Delay.
      if (takes_turns(*source) && captured.emplace(d.source, d.source_port->name).second)
        total = add_saturated(total, h / source->t_opn_period);
    }
  }
  if (total > max_unrolled_operations())
    throw Failure(Printf::sprintf(
        I18n::ftransl("Unrolled over the hyper-period %d, the algorithm would have %d operations, more than the "
                      "limit of %d: choose periods with a smaller least common multiple."),
        h, total, max_unrolled_operations()));
  return total;
}

void unroll_graph(adequation_graph& g) { unroll_graph(g, hyper_period()); }

void unroll_graph(adequation_graph& g, std::int64_t h) {
  check_unrolling(g, h);
  captures made;
  for (const adeq_id id : current_ids(g)) create_implode(g, id, made);
  // The copies of every operation, then their conditions, which name the
  // copies of the operations computing them, then the chains of copies.
  std::vector<std::pair<adeq_id, std::vector<adeq_id>>> copies;
  for (const adeq_id id : current_ids(g)) copies.emplace_back(id, make_copies(g, h, id));
  const auto condition = [&](adeq_id x) {
    const adeq_operation& c = operation_at(g, x, "Unroll.create_copies");
    if (c.t_opn_conditions.empty()) return;
    AT::set_opn_conditions(g, x, conditions_of_copy(g, c.t_opn_conditions, c.t_opn_copy_index, c.t_opn_period));
  };
  for (const auto& [id, made] : copies) {
    for (const adeq_id copy : made) condition(copy);
    condition(id);
  }
  for (const auto& [id, made] : copies) chain_copies(g, id, made);
  for (const adeq_id id : current_ids(g)) add_period_dependences(g, h, id);
  for (const auto& [id, made] : copies) pass_delay_inputs(g, id);
  condition_original_dependences(g);
  check_copy_names(g, h);
}

bool written_with_copy_suffix(const adeq_operation& op) {
  if (op.t_opn_copy_index == 0 && !op.t_opn_copied) return false;
  if (!AT::is_delay(op) || op.t_opn_period <= 0) return true;
  return op.t_opn_origin.kind == AT::origin_kind::Ihm && op.t_opn_origin.path == op.t_opn_path;
}

void check_copy_names(const adequation_graph& g, std::int64_t h) {
  // An operation with copies is written with the copy suffix of each
  // ("/main/k_1", "/main/k_2"), one without copies under its path: two
  // names with suffixes differ as their paths or suffixes do, so only an
  // operation written without a suffix can take a copy's name.
  const auto copied = [](const adeq_operation& op) { return written_with_copy_suffix(op); };
  std::unordered_map<std::string, adeq_id> single;
  for (const auto [id, op] : g.operations)
    if (!copied(op)) single.emplace(Adequation_spec::string_of_path(op.t_opn_path), id);
  for (const auto [id, op] : g.operations) {
    if (!copied(op)) continue;
    const std::string name =
        Adequation_spec::string_of_path(op.t_opn_path) + "_" + std::to_string(op.t_opn_copy_index + 1);
    const auto other = single.find(name);
    if (other == single.end()) continue;
    throw Failure(Printf::sprintf(
        I18n::ftransl("Cannot unroll the algorithm over the hyper-period %d: %s, repeated %d times there, and %s "
                      "would both be named %s in the adequation result. Rename one of them."),
        h, AT::get_opn_fullname(g, id), op.t_opn_period > 0 ? h / op.t_opn_period : 1,
        AT::get_opn_fullname(g, other->second), name));
  }
}

// ---------------------------------------------------------------------------
// Implodes

void create_implode(adequation_graph& g, adeq_id id) {
  captures made;
  create_implode(g, id, made);
}

void create_implode(adequation_graph& g, adeq_id id, captures& made) {
  const AT::dependence_list preds = operation_at(g, id, "Unroll.create_implode").t_opn_pred_dependences;
  for (const adeq_dependence& d : preds) {
    const adeq_operation& consumer = operation_at(g, id, "Unroll.create_implode");
    const adeq_operation& source = operation_at(g, d.source, "Unroll.create_implode");
    if (!needs_implode(source, consumer, d)) continue;
    const std::int64_t ps = source.t_opn_period, pc = consumer.t_opn_period;
    const bool delay = takes_turns(source);
    const adeq_id implode = Adequation_spec::operation_add(g, create_implode_opn(g, d));
    const std::int64_t r = Utils::safe_div(pc, ps);
    if (delay) {
      // The implode reads the Delay's values from their captures.
      adeq_dependence from_capture = d;
      from_capture.source = capture_delay_values(g, d, made);
      from_capture.source_port = AT::port_get(g, from_capture.source, d.source_port->name, Types::direction::Out);
      create_implode_pred_dpds(g, from_capture, implode, r);
    } else {
      create_implode_pred_dpds(g, d, implode, r);
    }
    create_implode_succ_dpd(g, d, implode, r);
    create_implode_cond_dpds(g, id, implode);
    Adequation_spec::dependence_remove(g, d);
  }
}

namespace {

// An implode record (not yet in the graph) named "Implode_" + the last name
// of `path` beside it, gathering values of type `type`, `dim` elements each;
// makes sure the application has its internal definition.
adeq_operation implode_record(const adequation_graph& g, const adeq_path& path, const std::string& type,
                              std::int64_t dim, const adeq_operation& like, adeq_id like_id) {
  const std::string definition = "Implode_" + type;
  try {
    Algorithm::definition_create("", definition, Types::Internal{}, {"dim"}, {}, {}, {}, Types::No_coord{}, "",
                                 {Types::code_generation_phase::Loop});
  } catch (const Failure&) {
    // Made by an earlier implode of the same type.
  }
  std::vector<std::string> names(path.begin(), path.end());
  if (names.empty()) Adequation_spec::internal_error_at("Unroll.create_implode_opn", like_id);
  names.back() = "Implode_" + names.back();
  const adeq_path unique = Adequation_spec::unique_path(g, adeq_path(names));
  return AT::create_operation(
      std::vector<std::string>(unique.begin(), unique.end()), AT::Calcul{Types::Internal{}, "", definition},
      {Symbolic::expression(Symbolic::Float{static_cast<double>(dim)})}, AT::precedence_ports(), like.t_opn_period, 0,
      {}, {}, std::vector<AT::adeq_condition>(like.t_opn_conditions.begin(), like.t_opn_conditions.end()),
      like.t_opn_operator, 0, 0.0, true, AT::origin{origin_kind::Implode, like.t_opn_origin.path, ""}, std::nullopt,
      like.t_opn_group, "", "", {Types::code_generation_phase::Loop});
}

}  // namespace

adeq_operation create_implode_opn(adequation_graph& g, const adeq_dependence& d) {
  const adeq_operation& c = operation_at(g, d.destination, "Unroll.create_implode_opn");
  return implode_record(g, c.t_opn_path, d.destination_port->type_name, d.destination_port->dim, c, d.destination);
}

adeq_id capture_delay_values(adequation_graph& g, const adeq_dependence& d, captures& made) {
  const Types::int_port_ptr& p = d.source_port;
  const auto [at, added] = made.try_emplace({d.source, p->name}, 0);
  if (!added) return at->second;
  const adeq_operation& m = operation_at(g, d.source, "Unroll.capture_delay_values");
  const adeq_id capture =
      Adequation_spec::operation_add(g, implode_record(g, m.t_opn_path, p->type_name, p->dim, m, d.source));
  at->second = capture;
  const Types::int_port_ptr in =
      new_port(p->name, Types::direction::In, p->type_name, p->dim, Types::port_class::Data_Port, 0);
  const Types::int_port_ptr out =
      new_port(p->name, Types::direction::Out, p->type_name, p->dim, Types::port_class::Data_Port, 0);
  AT::port_add(g, in, capture);
  AT::port_add(g, out, capture);
  const AT::adeq_conditions conditions = operation_at(g, d.source, "Unroll.capture_delay_values").t_opn_conditions;
  add_dependence(g, d.source, p, capture, in, {std::nullopt, Types::dependence_class::Strong_Precedence_Data},
                 conditions, true);
  return capture;
}

void create_implode_pred_dpds(adequation_graph& g, const adeq_dependence& d, adeq_id implode, std::int64_t r) {
  operation_at(g, implode, "Unroll.create_implode_pred_dpds");
  const AT::adeq_conditions conditions =
      operation_at(g, d.destination, "Unroll.create_implode_pred_dpds").t_opn_conditions;
  const Types::int_port_ptr& q = d.destination_port;
  for (std::int64_t i = r - 1; i >= 1; --i)
    AT::port_add(g, new_port(q->name + "_" + std::to_string(i), q->dir, q->type_name, q->dim, q->cls, q->order + i),
                 implode);
  const Types::int_port_ptr first = new_port(q->name, q->dir, q->type_name, q->dim, q->cls, q->order);
  AT::port_add(g, first, implode);
  add_dependence(g, d.source, d.source_port, implode, first,
                 {std::nullopt, Types::dependence_class::Strong_Precedence_Data}, conditions, true);
}

void create_implode_cond_dpds(adequation_graph& g, adeq_id consumer, adeq_id implode) {
  const AT::dependence_list preds = operation_at(g, consumer, "Unroll.create_implode_cond_dpds").t_opn_pred_dependences;
  for (const adeq_dependence& d : preds) {
    if (!d.cls.condition_edge) continue;
    const Types::int_port_ptr& q = d.destination_port;
    const Types::int_port_ptr port = new_port(q->name, q->dir, q->type_name, q->dim, q->cls, q->order);
    AT::port_add(g, port, implode);
    add_dependence(g, d.source, d.source_port, implode, port, d.cls, d.conditions, d.to_be_kept);
  }
}

void create_implode_succ_dpd(adequation_graph& g, const adeq_dependence& d, adeq_id implode, std::int64_t r) {
  const Types::int_port_ptr& q = d.destination_port;
  const Types::int_port_ptr out = new_port(d.source_port->name, d.source_port->dir, q->type_name,
                                           Utils::safe_mul(q->dim, r), q->cls, q->order);
  AT::port_add(g, out, implode);
  // The gathered value exists only under the implode's conditions, its
  // consumer's: a producer outside the consumer's alternative (the input
  // of a conditioned hierarchy) runs under none.
  const AT::adeq_conditions conditions = operation_at(g, implode, "Unroll.create_implode_succ_dpd").t_opn_conditions;
  add_dependence(g, implode, out, d.destination, q, {std::nullopt, Types::dependence_class::Strong_Precedence_Data},
                 conditions, true);
}

// ---------------------------------------------------------------------------
// Copies

void create_copies(adequation_graph& g, std::int64_t h, adeq_id id) { chain_copies(g, id, make_copies(g, h, id)); }

std::int64_t copy_count(const adeq_operation& op, std::int64_t h) {
  if (AT::is_constant(op) || op.t_opn_copy_index != 0 || op.t_opn_origin.kind == origin_kind::Join ||
      op.t_opn_period <= 0)
    return 0;
  return std::max<std::int64_t>(0, h / op.t_opn_period - 1);
}

std::vector<adeq_id> make_copies(adequation_graph& g, std::int64_t h, adeq_id id) {
  const adeq_operation& op = operation_at(g, id, "Unroll.create_copies");
  const std::int64_t n = copy_count(op, h);
  if (n <= 0) return {};
  AT::set_opn_copied(g, id, n);
  // Copy n first, so the last copy has the smallest id.
  std::vector<adeq_id> made;
  for (std::int64_t k = n; k >= 1; --k) made.push_back(create_copy(g, id, k));
  return made;
}

void chain_copies(adequation_graph& g, adeq_id original, const std::vector<adeq_id>& made) {
  if (made.empty()) return;
  for (std::size_t i = 1; i < made.size(); ++i) add_prec_dpd(g, made[i], made[i - 1], original);
  add_prec_dpd(g, original, made.back(), original);
}

void pass_delay_inputs(adequation_graph& g, adeq_id original) {
  const adeq_operation& o = operation_at(g, original, "Unroll.pass_delay_inputs");
  if (!AT::is_delay(o) || !o.t_opn_copied || *o.t_opn_copied <= 0) return;
  const std::int64_t n = *o.t_opn_copied + 1;
  std::vector<adeq_id> ids;
  for (std::int64_t k = 0; k < n; ++k) {
    ids.push_back(copy_id(g, o.t_opn_path, k));
    const adeq_operation& c = operation_at(g, ids.back(), "Unroll.pass_delay_inputs");
    if (k > 0 && !AT::passes_delay_value(c)) return;
  }
  // The data arriving at each copy, taken off, then given to the copy that
  // writes it into the memory: the next one, the original for the last.
  std::vector<std::vector<adeq_dependence>> inputs(static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k) {
    const adeq_id c = ids[static_cast<std::size_t>(k)];
    for (const adeq_dependence& d : operation_at(g, c, "Unroll.pass_delay_inputs").t_opn_pred_dependences)
      if (d.destination_port->dir == Types::direction::In && AT::is_dependence_with_data(d))
        inputs[static_cast<std::size_t>(k)].push_back(d);
  }
  for (const std::vector<adeq_dependence>& l : inputs)
    for (const adeq_dependence& d : l) Adequation_spec::dependence_remove(g, d);
  for (std::int64_t k = 0; k < n; ++k)
    for (const adeq_dependence& d : inputs[static_cast<std::size_t>(k)])
      add_dependence(g, d.source, d.source_port, ids[static_cast<std::size_t>((k + 1) % n)], d.destination_port,
                     d.cls, d.conditions, d.to_be_kept);
}

std::int64_t value_copy(std::int64_t k, std::int64_t p, std::int64_t q) {
  if (q >= p) return Utils::safe_mul(k, p) / q;
  // The last copy i with i·q < (k + 1)·p.
  const std::int64_t end = Utils::safe_mul(k + 1, p);
  return (end + q - 1) / q - 1;
}

AT::adeq_conditions conditions_of_copy(const adequation_graph& g, const AT::adeq_conditions& conditions,
                                       std::int64_t k, std::int64_t period) {
  if (conditions.empty()) return conditions;
  std::vector<AT::adeq_condition> out(conditions.begin(), conditions.end());
  for (AT::adeq_condition& c : out) {
    if (!c.variable) continue;
    const adeq_operation& v = operation_at(g, c.variable->opn, "Unroll.conditions_of_copy");
    if (v.t_opn_copy_index != 0 || v.t_opn_period <= 0) continue;
    const std::int64_t j = value_copy(k, period, v.t_opn_period);
    if (j == 0) continue;
    try {
      c.variable->opn = copy_id(g, v.t_opn_path, j);
    } catch (const Not_found&) {
      // A producer that is not copied (a constant): its one value.
    }
  }
  return out;
}

adeq_id create_copy(adequation_graph& g, adeq_id original, std::int64_t k) {
  const adeq_operation& o = operation_at(g, original, "Unroll.create_copies");
  adeq_operation copy = AT::create_operation(
      std::vector<std::string>(o.t_opn_path.begin(), o.t_opn_path.end()), o.t_opn_class,
      std::vector<Symbolic::expression>(o.t_opn_arguments_values.begin(), o.t_opn_arguments_values.end()),
      std::vector<Types::int_port_ptr>(o.t_opn_ports.begin(), o.t_opn_ports.end()), o.t_opn_period, k, {}, {},
      std::vector<AT::adeq_condition>(o.t_opn_conditions.begin(), o.t_opn_conditions.end()), o.t_opn_operator,
      o.t_opn_rank, o.t_opn_esfs, o.t_opn_status, o.t_opn_origin, o.t_opn_last_sched_opn, o.t_opn_group,
      o.t_opn_alglib, o.t_opn_algname,
      std::vector<Types::code_generation_phase>(o.t_opn_code_phases.begin(), o.t_opn_code_phases.end()));
  return Adequation_spec::operation_add(g, std::move(copy));
}

void add_prec_dpd(adequation_graph& g, adeq_id a, adeq_id b, adeq_id original) {
  if (is_implode_origin(operation_at(g, a, "Unroll.add_prec_dpd"))) return;
  const adeq_operation& o = operation_at(g, original, "Unroll.add_prec_dpd");
  if (AT::is_delay(o)) return;
  // Copies that run under the values of different periods (of a
  // conditioned alternative) are not chained: no condition tells when the
  // one waits for the other. The chains of the condition operations around
  // them keep them within their periods.
  const AT::adeq_conditions conditions = operation_at(g, a, "Unroll.add_prec_dpd").t_opn_conditions;
  if (!same_conditions(conditions, operation_at(g, b, "Unroll.add_prec_dpd").t_opn_conditions)) return;
  const Types::int_port_ptr in = AT::find_precedence_port(g, b, Types::direction::In);
  const Types::int_port_ptr out = AT::find_precedence_port(g, a, Types::direction::Out);
  add_dependence(g, a, out, b, in, {std::nullopt, Types::dependence_class::Precedence}, conditions, true);
}

// ---------------------------------------------------------------------------
// Period dependences

namespace {

// The period whose copies decide which value of a condition an operation
// tests: its own, but for the input of a conditioned hierarchy that takes
// the period of the faster value it passes on, whose copies pass it to the
// alternatives (through their implodes) of the longest period among them,
// and must test what those test: a value tested there only would be
// received for nothing.
std::int64_t testing_period(const adequation_graph& g, const adeq_operation& op) {
  std::int64_t period = op.t_opn_period;
  if (op.t_opn_origin.kind != origin_kind::Condition_In) return period;
  for (const adeq_dependence& d : op.t_opn_succ_dependences)
    if (!d.cls.condition_edge && AT::is_dependence_with_data(d))
      period = std::max(period, operation_at(g, d.destination, "Unroll.testing_period").t_opn_period);
  return period;
}

}  // namespace

void add_period_dependences(adequation_graph& g, std::int64_t h, adeq_id id) {
  const adeq_operation& p = operation_at(g, id, "Unroll.add_period_dependences");
  const std::int64_t pp = p.t_opn_period;
  const AT::dependence_list succs = p.t_opn_succ_dependences;
  const adeq_path path = p.t_opn_path;
  if (succs.empty()) return;
  const bool constant = AT::is_constant(p);
  if (!constant && p.t_opn_copy_index != 0) return;
  for (const adeq_dependence& d : succs) {
    const adeq_operation& c = operation_at(g, d.destination, "Unroll.add_period_dependences");
    const std::int64_t pc = c.t_opn_period;
    const adeq_path cpath = c.t_opn_path;
    const std::int64_t c_copy = c.t_opn_copy_index;
    // Each dependence has the conditions of the copy it reaches.
    const auto link = [&](adeq_id from, adeq_id to, const Types::int_port_ptr& port) {
      const adeq_operation& t = operation_at(g, to, "Unroll.add_period_dependences");
      add_dependence(g, from, d.source_port, to, port, d.cls,
                     conditions_of_copy(g, d.conditions, t.t_opn_copy_index, t.t_opn_period), d.to_be_kept);
    };
    if (constant) {
      for (std::int64_t j = 1; j < Utils::safe_div(h, pc); ++j) link(id, copy_id(g, cpath, j), d.destination_port);
      continue;
    }
    if (c_copy != 0) continue;
    if (const std::int64_t pt = d.cls.condition_edge ? testing_period(g, c) : pc;
        d.cls.condition_edge && (pc > pp || pt != pc)) {
      // Copy j tests the value that the copy of period pt it runs in tests,
      // value_copy of it; for the original, in place of the copy 0 this
      // dependence names.
      Adequation_spec::dependence_remove(g, d);
      for (std::int64_t j = 0; j < Utils::safe_div(h, pc); ++j)
        link(copy_id(g, path, value_copy(Utils::safe_mul(j, pc) / pt, pt, pp)), copy_id(g, cpath, j),
             d.destination_port);
      continue;
    }
    if (pc >= pp) {
      const std::int64_t r = Utils::safe_div(pc, pp);
      // The implode's input ports N_1 .. N_(r-1), found by name once.
      std::unordered_map<std::string, Types::int_port_ptr> inputs;
      const auto input = [&](std::int64_t i) {
        const std::string name = d.destination_port->name + "_" + std::to_string(i);
        if (inputs.empty())
          for (const Types::int_port_ptr& port : c.t_opn_ports) inputs.try_emplace(port->name, port);
        const auto it = inputs.find(name);
        if (it == inputs.end()) Adequation_spec::internal_error_at("Unroll.add_period_dependences", d.destination);
        return it->second;
      };
      for (std::int64_t i = 1; i < r; ++i) link(copy_id(g, path, i), d.destination, input(i));
      const std::int64_t copies = Utils::safe_div(h, pc);
      if (pc == pp) {
        for (std::int64_t j = 1; j < copies; ++j)
          link(copy_id(g, path, j), copy_id(g, cpath, j), d.destination_port);
      } else {
        for (std::int64_t j = 1; j < copies; ++j)
          link(copy_id(g, path, Utils::safe_mul(j, r)), copy_id(g, cpath, j), d.destination_port);
        for (std::int64_t j = 1; j < copies; ++j) {
          const adeq_id cj = copy_id(g, cpath, j);
          for (std::int64_t i = 1; i < r; ++i) link(copy_id(g, path, j * r + i), cj, input(i));
        }
      }
    } else {
      const std::int64_t r = Utils::safe_div(pp, pc);
      for (std::int64_t i = 1; i < r; ++i) link(id, copy_id(g, cpath, i), d.destination_port);
      const std::int64_t copies = Utils::safe_div(h, pp);
      for (std::int64_t j = 1; j < copies; ++j) {
        const adeq_id pj = copy_id(g, path, j);
        link(pj, copy_id(g, cpath, Utils::safe_mul(j, r)), d.destination_port);
        for (std::int64_t i = 1; i < r; ++i) link(pj, copy_id(g, cpath, j * r + i), d.destination_port);
      }
    }
  }
}

void condition_original_dependences(adequation_graph& g) {
  for (const adeq_id id : current_ids(g)) {
    const adeq_operation& op = operation_at(g, id, "Unroll.condition_original_dependences");
    if (op.t_opn_copy_index != 0) continue;
    const std::int64_t period = op.t_opn_period;
    const AT::dependence_list preds = op.t_opn_pred_dependences;
    for (const adeq_dependence& d : preds) {
      if (d.conditions.empty()) continue;
      const AT::adeq_conditions conditions = conditions_of_copy(g, d.conditions, 0, period);
      if (same_conditions(conditions, d.conditions)) continue;
      Adequation_spec::dependence_remove(g, d);
      add_dependence(g, d.source, d.source_port, d.destination, d.destination_port, d.cls, conditions, d.to_be_kept);
    }
  }
}

// ---------------------------------------------------------------------------
// Pre-assignment

std::string temporary_group_name(std::int64_t i) {
  const std::string base = Printf::sprintf("tmp_og%d", i);
  std::string name = base;
  for (std::int64_t k = 1;; ++k) {
    Types::og_ptr group;
    try {
      group = Application::get_operation_group(name);
    } catch (const Not_found&) {
      return name;
    }
    if (group->tmp) return name;
    name = base + "_" + std::to_string(k);
  }
}

void add_constraints() {
  const Types::architecture_ptr a = Assignment::get_main_archi();
  const std::int64_t n = Assignment::get_nb_oprs();
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::string name = temporary_group_name(i);
    Og::create_with_tmp_field(true, name);
    Application::add_absolute_constraint(
        {name, {{{a->library, a->name}, a->operators[static_cast<std::size_t>(i - 1)]->name}}});
  }
}

std::vector<Assignment::original_operation> get_original_operations(const adequation_graph& g) {
  add_constraints();
  const Types::architecture_ptr a = Assignment::get_main_archi();
  if (a->operators.empty())
    throw Failure(Printf::sprintf(I18n::ftransl("The main architecture %s has no operator."),
                                  Basic::string_of_ref_type(a->library, a->name)));
  constexpr double never = std::numeric_limits<double>::infinity();
  std::vector<Assignment::original_operation> out;
  for (const auto [id, op] : g.operations) {
    if (op.t_opn_copy_index != 0) continue;
    if (op.t_opn_path.empty()) throw Failure("Internal error [Unroll.get_original_operations]");
    const auto [library, name] = AT::deflibname(g, id);
    // An operator that cannot run the operation is not offered it.
    std::vector<double> durations;
    durations.reserve(a->operators.size());
    for (const Types::operator_reference_ptr& r : a->operators) {
      const double* x = r->definition->durations.find({library, name});
      durations.push_back(x != nullptr && std::isfinite(*x) ? *x : never);
    }
    const double first = durations.front();
    out.push_back({std::vector<std::string>(op.t_opn_path.begin(), op.t_opn_path.end() - 1), op.t_opn_path.back(),
                   op.t_opn_period, first, std::move(durations)});
  }
  std::reverse(out.begin(), out.end());
  return out;
}

void assign_operations(const adequation_graph& g, const std::vector<Assignment::original_operation>& list) {
  const Assignment::result r = Assignment::assign(list);
  for (std::size_t i = 0; i < r.size(); ++i) {
    const std::string group = temporary_group_name(static_cast<std::int64_t>(i + 1));
    for (const Assignment::allocation& a : r[i]) {
      std::vector<std::string> path = a.operation->parent_path;
      path.push_back(a.operation->name);
      adeq_path found;
      try {
        found = AT::get_opn_path(g, copy_id(g, adeq_path(path), 0));
      } catch (const Not_found&) {
        throw Failure("Internal error [Unroll.assign_operations]");
      }
      Application::og_attach_reference(Types::ref_path(found.begin(), found.end()), Types::attachtype::All, group);
    }
  }
}

}  // namespace Unroll
