// The finishing steps of the conversion into the adequation graph: internal
// definitions, periods of condition operations, operation groups, the port
// consistency check and the debug printers.
#include <algorithm>
#include <iostream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/og.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/utils.hpp"
#include "graphs/toadeq.hpp"

namespace Toadeq {

namespace AT = Adequationtypes;
using Adequation_spec::operation_get;

// ===========================================================================
// Internal definitions and periods

void to_make_adequation_happy() {
  for (const char* name : {"CondI", "CondO", "Explode", "Implode"}) {
    try {
      Algorithm::definition_create("", name, Types::Internal{}, {}, {}, {}, {}, Types::No_coord{}, "",
                                   {Types::code_generation_phase::Loop});
    } catch (const Failure&) {
      // Already there (or refused for another reason): nothing to add.
    }
  }
}

namespace {

bool is_condi_condo(const AT::adeq_operation& op) {
  const auto* c = std::get_if<AT::Calcul>(&op.t_opn_class);
  return c != nullptr && std::holds_alternative<Types::Internal>(c->algo_class) && c->library.empty() &&
         (c->name == "CondI" || c->name == "CondO");
}

// The operation feeding the first data dependence of a condition operation
// still without period; none for any other operation.
std::optional<adeq_id> period_source(const adequation_graph& g, adeq_id id) {
  const AT::adeq_operation& op = operation_get(g, id);
  if (op.t_opn_period != 0 || !is_condi_condo(op)) return std::nullopt;
  for (const auto& d : op.t_opn_pred_dependences)
    if (!d.cls.condition_edge) return d.source;
  return std::nullopt;
}

}  // namespace

void set_condi_condo_periods(adequation_graph& g) {
  // Chains of condition operations are followed with an explicit stack; an
  // operation is resolved once, and a chain that comes back on itself (a
  // cyclic graph, refused later by the cycle check) stops with period 0.
  // The marks are indexed by id (ids run from 0 to the next id).
  enum : char { unseen, on_path, done };
  std::vector<char> mark(static_cast<std::size_t>(g.next_id), unseen);
  const auto at = [&](adeq_id id) -> char& { return mark[static_cast<std::size_t>(id)]; };
  std::vector<adeq_id> stack;
  for (adeq_id start = g.operations.next_present(0); start >= 0; start = g.operations.next_present(start + 1)) {
    if (at(start) == done) continue;
    stack.assign(1, start);
    at(start) = on_path;
    while (!stack.empty()) {
      const adeq_id x = stack.back();
      const std::optional<adeq_id> s = period_source(g, x);
      if (s && at(*s) == unseen && period_source(g, *s)) {
        stack.push_back(*s);
        at(*s) = on_path;
        continue;
      }
      if (s) AT::set_opn_period(g, x, AT::get_opn_period(g, *s));
      at(x) = done;
      stack.pop_back();
    }
  }
}

// ===========================================================================
// Operation groups

std::vector<std::string> shorten_path(const std::vector<std::string>& path) { return AT::parent_path(path); }

std::string get_xsc_name(const std::vector<std::string>& path, Types::attachtype t) {
  std::vector<std::string> p = path;
  while (!p.empty()) {
    std::string name = Og::get_name_from_type(p, t);
    if (!name.empty()) return name;
    p.pop_back();
    t = Types::attachtype::Reference;
  }
  return "";
}

void retrieve_xsc(adequation_graph& g) {
  using K = AT::origin_kind;
  using A = Types::attachtype;
  // Without any attachment every group found is "": no look-up needed.
  const bool no_groups = Application::current().group_index.size() == 0;
  for (const auto [id, op] : g.operations) {
    A t = A::Reference;
    switch (op.t_opn_origin.kind) {
      case K::Ihm:
      case K::Diffuse:
      case K::Iterate:
      case K::Fork:
      case K::Join: t = A::Reference; break;
      case K::Condition_In: t = A::CondI; break;
      case K::Condition_Out: t = A::CondO; break;
      case K::Explode: t = A::Explode; break;
      case K::Implode: t = A::Implode; break;
      case K::Synchro_Constant:
      case K::Wait: throw Invalid_argument("Toadeq.retrieve_xsc");
    }
    std::string group = no_groups ? std::string() : get_xsc_name(op.t_opn_origin.path, t);
    if (group != op.t_opn_group) Adequation_spec::operation_get_mut(g, id).t_opn_group = std::move(group);
  }
}

// ===========================================================================
// Port consistency check

namespace {

std::string port_text(const std::string& operation, const Types::int_port_ptr& port) {
  return Algorithm::string_of_port(Algorithm::endpoint{operation, port->name});
}

}  // namespace

void check_input_port(const adequation_graph& g, adeq_id id, const Types::int_port_ptr& port) {
  for (const auto& d : operation_get(g, id).t_opn_pred_dependences)
    if (d.destination_port->name == port->name) return;
  throw Failure(port_text(AT::get_opn_fullname(g, id), port) + " " +
                I18n::transl("input port is not in dependence with any output port. If you think it is, its "
                             "predecessor has probably been eliminated because its condition was unsatisfiable."));
}

std::string copy_port_key(const adequation_graph& g, adeq_id id, const Types::int_port_ptr& port) {
  return AT::get_opn_fullname(g, id) + "\n" + port->name;
}

std::string check_output_port(const adequation_graph& g, adeq_id id, const Types::int_port_ptr& port) {
  for (const auto& d : operation_get(g, id).t_opn_succ_dependences)
    if (d.source_port->name == port->name) return "";
  return port_text(AT::get_opn_full_display_name(g, id), port) + " " +
         I18n::transl("output port is not in dependence with any input port");
}

std::vector<std::string> check_operation_ports(const adequation_graph& g, adeq_id id,
                                               const std::unordered_set<std::string>* read_by_copies) {
  std::vector<std::string> warnings;
  const AT::adeq_operation& op = operation_get(g, id);
  const bool copied = op.t_opn_copy_index > 0 || (op.t_opn_copied && *op.t_opn_copied > 0);
  for (const auto& p : op.t_opn_ports) {
    if (Port::is_precedence_port(p)) continue;
    if (p->dir != Types::direction::Out) check_input_port(g, id, p);
    if (p->dir != Types::direction::In) {
      std::string w = check_output_port(g, id, p);
      if (w.empty()) continue;
      if (copied && read_by_copies != nullptr && read_by_copies->count(copy_port_key(g, id, p)) > 0) continue;
      warnings.push_back(std::move(w));
    }
  }
  return std::vector<std::string>(warnings.rbegin(), warnings.rend());
}

void check_delay_loops(const adequation_graph& g) {
  // "a before b": b waits for a. An operation waits for each predecessor
  // that is not a Delay; a Delay waits for each of its successors too, as
  // it changes the value they read. Only a Delay's successors go before it,
  // so a loop of waits through a Delay is made of Delays that feed one
  // another (or a Delay fed by its own value): none of them can run first.
  // Such loops are named before the heuristic runs; loops without a Delay
  // are left to the heuristic, which names them.
  std::unordered_map<adeq_id, std::vector<adeq_id>> before;
  std::vector<adeq_id> ids;
  for (const auto [id, op] : g.operations) {
    ids.push_back(id);
    const bool delay = AT::is_delay_id(g, id);
    for (const adeq_id y : op.t_opn_successors) {
      if (delay) before[y].push_back(id);
      else before[id].push_back(y);
    }
  }
  // Strongly connected components (Tarjan), without recursion.
  std::unordered_map<adeq_id, std::pair<int, int>> mark;  // index, lowest index reached
  std::vector<adeq_id> stack;
  std::unordered_set<adeq_id> on_stack;
  int next = 0;
  struct frame {
    adeq_id id;
    std::size_t child;
  };
  for (const adeq_id root : ids) {
    if (mark.count(root) != 0) continue;
    std::vector<frame> frames{{root, 0}};
    mark[root] = {next, next};
    ++next;
    stack.push_back(root);
    on_stack.insert(root);
    while (!frames.empty()) {
      frame& f = frames.back();
      const std::vector<adeq_id>& out = before[f.id];
      if (f.child < out.size()) {
        const adeq_id y = out[f.child++];
        if (mark.count(y) == 0) {
          mark[y] = {next, next};
          ++next;
          stack.push_back(y);
          on_stack.insert(y);
          frames.push_back({y, 0});
        } else if (on_stack.count(y) != 0) {
          mark[f.id].second = std::min(mark[f.id].second, mark[y].first);
        }
        continue;
      }
      const adeq_id x = f.id;
      frames.pop_back();
      if (!frames.empty()) mark[frames.back().id].second = std::min(mark[frames.back().id].second, mark[x].second);
      if (mark[x].second != mark[x].first) continue;
      std::vector<adeq_id> component;
      adeq_id y = 0;
      do {
        y = stack.back();
        stack.pop_back();
        on_stack.erase(y);
        component.push_back(y);
      } while (y != x);
      const bool loop = component.size() > 1 ||
                        std::find(before[x].begin(), before[x].end(), x) != before[x].end();
      if (!loop || std::none_of(component.begin(), component.end(),
                                [&](adeq_id c) { return AT::is_delay_id(g, c); }))
        continue;
      std::sort(component.begin(), component.end());
      std::string names;
      for (const adeq_id c : component) names += (names.empty() ? "" : ", ") + AT::get_opn_full_display_name(g, c);
      throw Failure("The Delays " + names +
                    " feed one another with no operation between them: a Delay runs after the operations that read "
                    "its value, so none of them can run first. Put an operation on the way from one to the next.");
    }
  }
}

std::vector<std::string> consistency_check(const adequation_graph& g) {
  check_delay_loops(g);
  // The copies of an operation over the hyper-period share its ports: an
  // output that one of them gives to a reader is connected, though the
  // value of another copy may be read by none (a condition tested at a
  // slower period on its latest value).
  std::unordered_set<std::string> read_by_copies;
  for (const auto [id, op] : g.operations) {
    if (op.t_opn_copy_index == 0 && !(op.t_opn_copied && *op.t_opn_copied > 0)) continue;
    for (const auto& d : op.t_opn_succ_dependences) read_by_copies.insert(copy_port_key(g, id, d.source_port));
  }
  std::vector<std::string> warnings;
  for (const auto [id, op] : g.operations) {
    std::vector<std::string> w = check_operation_ports(g, id, &read_by_copies);
    warnings.insert(warnings.end(), w.begin(), w.end());
  }
  return warnings;
}

// ===========================================================================
// Debug printers

void ps(const std::string& text) {
  std::cout << text << '\n';
  std::cout.flush();
}

std::string string_of_dependence(const adequation_graph& g, const Adequationtypes::adeq_dependence& d) {
  std::string kind;
  if (d.cls.condition_edge) {
    kind = "Condition " + std::to_string(*d.cls.condition_edge);
  } else {
    const char* letter = "D";
    switch (d.cls.kind) {
      case Types::dependence_class::Strong_Precedence_Data: letter = "S"; break;
      case Types::dependence_class::Precedence: letter = "P"; break;
      case Types::dependence_class::Weak_Precedence_Data: letter = "W"; break;
      case Types::dependence_class::Iterate:
      case Types::dependence_class::Data: letter = "D"; break;
    }
    kind = std::string("Data ") + letter;
  }
  std::string conditions;
  for (const auto& c : d.conditions) {
    std::string text;
    if (c.variable)
      text = AT::get_opn_fullname(g, c.variable->opn) + "." + c.variable->port->name + "=" +
             (c.value ? std::to_string(*c.value) : std::string("?"));
    else if (c.value)
      text = *c.value == 1 ? "T" : (*c.value == 0 ? "F" : std::to_string(*c.value));
    else
      continue;
    conditions += conditions.empty() ? text : "," + text;
  }
  return "Dependence : " + AT::get_opn_fullname(g, d.source) + "." + d.source_port->name + "->" +
         AT::get_opn_fullname(g, d.destination) + "." + d.destination_port->name + "  " + kind + " " + conditions;
}

void psdpd(const adequation_graph& g, const Adequationtypes::adeq_dependence& d) { ps(string_of_dependence(g, d)); }

}  // namespace Toadeq
