// Replicas and originals of the fault-tolerant adequation: the names that
// tell them apart, the replicas table, and the redirection of an
// operation's arriving dependences to the replicas of its producers on a
// given operator, with its undo.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "adequations/fault_tolerance_adequation.hpp"
#include "application/port.hpp"
#include "common/failure.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"

namespace Fault_tolerance_adequation {

namespace AT = Adequationtypes;

namespace {

// The name cut before the last occurrence of each character in turn; the
// whole name when one of them is missing at its turn.
std::string cut(const std::string& name, std::initializer_list<char> characters) {
  std::string rest = name;
  for (const char c : characters) {
    const std::size_t at = rest.rfind(c);
    if (at == std::string::npos) return name;
    rest.resize(at);
  }
  return rest;
}

// The name of the operation; a failure to read it becomes the text given.
std::string name_or_fail(const adequation_graph& g, adeq_id id, const char* failure) {
  try {
    return AT::get_opn_name(g, id);
  } catch (const Exception&) {
    throw Failure(failure);
  }
}

// Puts `now` in place of the element at `index` when that element equals
// `was`, else in place of the first element equal to `was`. False when no
// element equals `was`.
bool rewrite(std::vector<adeq_dependence>& v, std::optional<std::size_t> index, const adeq_dependence& was,
             const adeq_dependence& now) {
  std::optional<std::size_t> at;
  if (index && *index < v.size() && Adequation_spec::dependence_equal(v[*index], was)) at = index;
  for (std::size_t i = 0; !at && i < v.size(); ++i)
    if (Adequation_spec::dependence_equal(v[i], was)) at = i;
  if (!at) return false;
  v[*at] = now;
  return true;
}

// Rewrites the leaving lists of the operations: per operation, each
// (was, now) in turn, the list written back once.
void rewrite_leaving(adequation_graph& g,
                     const std::vector<std::pair<adeq_id, std::pair<adeq_dependence, adeq_dependence>>>& changes) {
  std::unordered_map<adeq_id, std::vector<adeq_dependence>> lists;
  std::vector<adeq_id> order;
  for (const auto& [holder, change] : changes) {
    if (!Adequation_spec::exists(g, holder)) continue;
    auto it = lists.find(holder);
    if (it == lists.end()) {
      it = lists.emplace(holder, AT::get_opn_succ_dependences(g, holder).to_vector()).first;
      order.push_back(holder);
    }
    rewrite(it->second, std::nullopt, change.first, change.second);
  }
  for (const adeq_id holder : order) AT::set_opn_succ_dependences(g, holder, AT::dependence_list::of(lists[holder]));
}

}  // namespace

// ===========================================================================
// Names

bool Make::is_original(const adequation_graph& g, adeq_id id) {
  return name_or_fail(g, id, "Internal error [Fault_Tolerance_Adequation.is_original]").find('#') == std::string::npos;
}

bool Make::is_routing_operation(const adequation_graph& g, adeq_id id) {
  return name_or_fail(g, id, "Internal error [Fault_Tolerance_Adequation.is_routing_operation]").find('%') !=
         std::string::npos;
}

std::string Make::get_original(const adequation_graph& g, adeq_id id) {
  return cut(name_or_fail(g, id, "Internal error [Fault_Tolerance_Adequation.get_original]"), {'#', '_'});
}

std::string Make::get_original_dpd(const adequation_graph& g, adeq_id id) {
  return cut(name_or_fail(g, id, "Internal error [Fault_Tolerance_Adequation.get_original_dpd]"), {')', '#', '_'});
}

std::string Make::get_original_prt(const Types::int_port_ptr& port) { return cut(port->name, {'#', '_'}); }

std::string Make::get_original_string(const std::string& name) { return cut(name, {'#', '_'}); }

namespace {

// The path of the operation, its last element cut or not, and its copy
// index (a mould's given back as its original's).
std::string key_of(const adequation_graph& g, adeq_id id, bool cut_last, const char* failure) {
  const AT::adeq_operation* op = g.operations.find(id);
  if (op == nullptr || op->t_opn_path.get().empty()) throw Failure(failure);
  std::vector<std::string> path = op->t_opn_path.get();
  if (cut_last) path.back() = cut(path.back(), {'#', '_'});
  std::string key = Adequation_spec::string_of_path(path);
  if (const std::int64_t c = Make::copy_index_of_mould(op->t_opn_copy_index); c != 0) key += " " + std::to_string(c);
  return key;
}

}  // namespace

std::string Make::original_key(const adequation_graph& g, adeq_id id) {
  return key_of(g, id, true, "Internal error [Fault_Tolerance_Adequation.get_original]");
}

std::string Make::routing_mould_key() { return Adequation_spec::string_of_path({"R"}); }

// ===========================================================================
// Tables

std::int64_t Make::replicas_size(const adequation_graph& g, adeq_id id) const {
  const auto it = replicas_table.find(key_of(g, id, false, "Internal error [Fault_Tolerance_Adequation.replicas_size]"));
  return 1 + (it == replicas_table.end() ? 0 : static_cast<std::int64_t>(it->second.size()));
}

std::vector<adeq_id> Make::replicas_of(const std::string& original) const {
  const auto it = replicas_table.find(original);
  if (it == replicas_table.end()) return {};
  return {it->second.begin(), it->second.end()};
}

void Make::update_replicas(const adequation_graph& g, adeq_id id) {
  replicas_table[original_key(g, id)].push_front(id);
}

void Make::remove_replicas(const adequation_graph& g, adeq_id id) {
  const auto it = replicas_table.find(original_key(g, id));
  if (it == replicas_table.end() || it->second.empty()) throw Not_found();
  it->second.pop_front();
}

void Make::update_dpds(adeq_id id, changed_dpd entry) { changed_dpds[id].push_front(std::move(entry)); }

void Make::update_exclusives_SamMP(const std::string& original, const std::string& port, const node& medium) {
  exclusives_SamMP[{original, port}].push_front(medium);
}

// ===========================================================================
// Redirection of arriving dependences

void Make::change_dpds_pred(adequation_graph& g, adeq_id id, const node& opr, bool replace) {
  const std::vector<adeq_dependence> arriving = AT::get_opn_pred_dependences(g, id).to_vector();
  const std::size_t n = arriving.size();
  // Rewrites are made on a copy of the arriving list, written back once;
  // the list keeps its length, so a position in it stays the position in
  // the graph.
  std::vector<adeq_dependence> current = arriving;
  bool rewritten = false;
  std::vector<std::pair<adeq_id, std::pair<adeq_dependence, adeq_dependence>>> leaving;
  // A dependence rewritten before stays in the leaving list of its first
  // source: by position, the operation that holds it there.
  std::unordered_map<std::int64_t, const changed_dpd*> earlier;
  if (!replace)
    if (const auto it = changed_dpds.find(id); it != changed_dpds.end())
      for (const changed_dpd& e : it->second)
        if (e.in_graph) earlier.try_emplace(e.position_from_end, &e);
  for (std::size_t i = 0; i < n; ++i) {
    const adeq_dependence d = current[i];
    try {
      const auto recorded = replicas_table.find(original_key(g, d.source));
      if (recorded == replicas_table.end()) continue;
      std::optional<adeq_id> replica;
      for (const adeq_id x : recorded->second)
        if (eq_operator_class(Adequation_core::get_sched_operator(g, x), opr)) {
          replica = x;
          break;
        }
      if (!replica) continue;
      const Types::int_port_ptr port =
          Port::find_port(Types::direction::Out, d.source_port->name, AT::get_opn_ports(g, *replica).get());
      adeq_dependence now = d;
      now.source = *replica;
      now.source_port = port;
      const auto position = static_cast<std::int64_t>(n - 1 - i);
      changed_dpd entry{d.source, d.source_port, now, !replace, position, d.source};
      if (replace) {
        Adequation_spec::dependence_remove(g, d);
        adeq_dependence added = now;
        added.to_be_kept = true;
        AT::dependence_add(g, added);
      } else {
        if (const auto e = earlier.find(position);
            e != earlier.end() && Adequation_spec::dependence_equal(e->second->dependence, d))
          entry.succ_holder = e->second->succ_holder;
        current[i] = now;
        rewritten = true;
        leaving.push_back({entry.succ_holder, {d, now}});
      }
      update_dpds(id, std::move(entry));
    } catch (const Exception&) {
      // The redirection of this dependence is abandoned.
    }
  }
  if (rewritten) {
    AT::set_opn_pred_dependences(g, id, AT::dependence_list::of(current));
    rewrite_leaving(g, leaving);
  }
}

void Make::delete_change_dpds_pred(adequation_graph& g, adeq_id id) {
  const auto it = changed_dpds.find(id);
  if (it == changed_dpds.end()) return;
  try {
    std::vector<adeq_dependence> arriving = AT::get_opn_pred_dependences(g, id).to_vector();
    const auto size = static_cast<std::int64_t>(arriving.size());
    bool rewritten = false;
    std::vector<std::pair<adeq_id, std::pair<adeq_dependence, adeq_dependence>>> leaving;
    for (const changed_dpd& e : it->second) {
      if (!e.in_graph) continue;  // replaced in the graph: the record lives here only
      adeq_dependence was = e.dependence;
      was.source = e.old_source;
      was.source_port = e.old_source_port;
      const std::int64_t index = size - 1 - e.position_from_end;
      if (rewrite(arriving, index >= 0 ? std::optional<std::size_t>(index) : std::nullopt, e.dependence, was))
        rewritten = true;
      leaving.push_back({e.succ_holder, {e.dependence, was}});
    }
    if (rewritten) AT::set_opn_pred_dependences(g, id, AT::dependence_list::of(arriving));
    rewrite_leaving(g, leaving);
  } catch (const Exception&) {
    // Failures of the undo are ignored.
  }
  changed_dpds.erase(it);
}

void Make::remove_operation(adequation_graph& g, adeq_id id) {
  for (const adeq_dependence& d : AT::get_opn_pred_dependences(g, id).to_vector())
    Adequation_spec::dependence_remove(g, d);
  for (const adeq_dependence& d : AT::get_opn_succ_dependences(g, id).to_vector())
    Adequation_spec::dependence_remove(g, d);
  Adequation_spec::operation_remove(g, id);
}

}  // namespace Fault_tolerance_adequation
