// Operations and dependences of the adequation graph: creation, accessors,
// names, ports and class tests.
#include "graphs/adequationtypes.hpp"

#include <algorithm>
#include <unordered_map>

#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"

namespace Adequationtypes {

using Adequation_spec::operation_at;
using Adequation_spec::operation_at_mut;

// ===========================================================================
// Creation

adeq_operation create_operation(std::vector<std::string> path, operation_class cls,
                                std::vector<Symbolic::expression> arguments_values,
                                std::vector<Types::int_port_ptr> opn_ports, std::optional<std::int64_t> period,
                                std::optional<std::int64_t> copy_index, std::vector<adeq_dependence> preds,
                                std::vector<adeq_dependence> succs, std::vector<adeq_condition> conditions,
                                std::optional<Types::operator_class> resource, std::int64_t rank, double esfs,
                                bool status, origin org, std::optional<adeq_id> last_sched_opn, std::string group,
                                std::string alglib, std::string algname,
                                std::vector<Types::code_generation_phase> code_phases) {
  // One id is kept per dependence, duplicates included: two dependences that leave operation 3 put
  // 3 twice in the predecessors. The id lists thus have the length and order of the dependence
  // lists, which dependence_add also preserves.
  std::vector<adeq_id> pred_ids, succ_ids;
  pred_ids.reserve(preds.size());
  succ_ids.reserve(succs.size());
  for (const auto& d : preds) pred_ids.push_back(d.source);
  for (const auto& d : succs) succ_ids.push_back(d.destination);
  adeq_operation op;
  op.t_opn_path = std::move(path);
  op.t_opn_class = std::move(cls);
  op.t_opn_arguments_values = std::move(arguments_values);
  op.t_opn_ports = std::move(opn_ports);
  op.t_opn_pred_dependences = dependence_list::of(preds);
  op.t_opn_succ_dependences = dependence_list::of(succs);
  op.t_opn_predecessors = id_list::of(pred_ids);
  op.t_opn_successors = id_list::of(succ_ids);
  op.t_opn_conditions = std::move(conditions);
  // After this, 0 stands for an absent value: build_suffix takes only a period above 0 as
  // periodic, and is_an_original takes copy index 0 as the original.
  op.t_opn_period = period.value_or(0);
  op.t_opn_copy_index = copy_index.value_or(0);
  op.t_opn_operator = std::move(resource);
  op.t_opn_rank = rank;
  op.t_opn_esfs = esfs;
  op.t_opn_last_sched_opn = last_sched_opn;
  op.t_opn_status = status;
  op.t_opn_origin = std::move(org);
  op.t_opn_group = std::move(group);
  op.t_opn_alglib = std::move(alglib);
  op.t_opn_algname = std::move(algname);
  op.t_opn_code_phases = std::move(code_phases);
  return op;
}

// Only builds the record; neither operation is looked up or changed until dependence_add links it.
adeq_dependence new_dependence(adeq_id source, Types::int_port_ptr source_port, adeq_id destination,
                               Types::int_port_ptr destination_port, adeq_dependence_class cls,
                               std::vector<adeq_condition> conditions, bool to_be_kept) {
  // The initializers follow the field order of adeq_dependence, so a field added or moved there
  // must be matched here.
  return adeq_dependence{source,         std::move(source_port), destination, std::move(destination_port),
                         std::move(cls), std::move(conditions),  to_be_kept};
}

// Both lookups come before the first write, so an absent destination fails while the source's
// lists are still untouched. Their results are dropped; they serve only as checks, and the
// find_mut results below are dereferenced on the strength of them.
void dependence_add(adequation_graph& g, const adeq_dependence& d) {
  operation_at(g, d.source, "Adequationtypes.dependence_add source");
  operation_at(g, d.destination, "Adequationtypes.dependence_add destination");
  // The dependence is stored once for both of its lists.
  adeq_operation& s = *g.operations.find_mut(d.source);
  // Both new lists are computed before either is stored. For an operation that depends on itself,
  // s and t are the same operation, and the writes still don't clash because they go to different
  // fields.
  auto [succs, preds] = dependence_list::cons_both(
      d, s.t_opn_succ_dependences, Adequation_spec::operation_get(g, d.destination).t_opn_pred_dependences);
  s.t_opn_succ_dependences = std::move(succs);
  s.t_opn_successors = s.t_opn_successors.cons(d.destination);
  adeq_operation& t = *g.operations.find_mut(d.destination);
  t.t_opn_pred_dependences = std::move(preds);
  t.t_opn_predecessors = t.t_opn_predecessors.cons(d.source);
}

// ===========================================================================
// Accessors

adeq_path get_opn_path(const adequation_graph& g, adeq_id id) {
  // Like the other accessors by id, this returns the field by value, so the result does not follow
  // later writes to the graph.
  return operation_at(g, id, "Adequationtypes.get_opn_path").t_opn_path;
}
void set_opn_path(adequation_graph& g, adeq_id id, adeq_path v) {
  // The lookup is made only for its failure, which then carries this setter's name. The write is
  // left to operation_path_set, because assigning the field directly would leave the graph's index
  // on the old path.
  operation_at(g, id, "Adequationtypes.set_opn_path");
  Adequation_spec::operation_path_set(g, id, std::move(v));
}
operation_class get_opn_class(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_class").t_opn_class;
}
Persistent::frozen_vector<Symbolic::expression> get_opn_arguments_values(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_arguments_values").t_opn_arguments_values;
}
// The list is a value but its entries point to the port records, so a change made through one of
// them is seen by the graph and by the operations that list the same record (see own_ports).
ports get_opn_ports(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_ports").t_opn_ports;
}
dependence_list get_opn_pred_dependences(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_pred_dependences").t_opn_pred_dependences;
}
// Replaces this one list only. The ids given by predecessors and the leaving dependences of the
// source operations stay as they were, so a caller that changes which operations are linked has
// those to consider too.
void set_opn_pred_dependences(adequation_graph& g, adeq_id id, dependence_list v) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_pred_dependences").t_opn_pred_dependences = std::move(v);
}
dependence_list get_opn_succ_dependences(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_succ_dependences").t_opn_succ_dependences;
}
// As for the arriving dependences, the ids given by successors and the lists of the destination
// operations are not updated here.
void set_opn_succ_dependences(adequation_graph& g, adeq_id id, dependence_list v) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_succ_dependences").t_opn_succ_dependences = std::move(v);
}
// An id appears once per dependence, so it can repeat; a caller that must visit each operation
// once has to skip duplicates itself.
id_list predecessors(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.predecessors").t_opn_predecessors;
}
id_list successors(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.successors").t_opn_successors;
}
adeq_conditions get_opn_conditions(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_conditions").t_opn_conditions;
}
void set_opn_conditions(adequation_graph& g, adeq_id id, adeq_conditions v) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_conditions").t_opn_conditions = std::move(v);
}
std::int64_t get_opn_period(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_period").t_opn_period;
}
void set_opn_period(adequation_graph& g, adeq_id id, std::int64_t v) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_period").t_opn_period = std::move(v);
}
std::optional<std::int64_t> get_opn_copied(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_copied").t_opn_copied;
}
void set_opn_copied(adequation_graph& g, adeq_id id, std::int64_t v) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_copied").t_opn_copied = std::move(v);
}
std::int64_t get_opn_copy_index(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_copy_index").t_opn_copy_index;
}
std::optional<Types::operator_class> get_opn_operator(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_operator").t_opn_operator;
}
// An empty value is accepted and takes the operation off its resource. The rank is a separate
// field and is not reset.
void set_opn_operator(adequation_graph& g, adeq_id id, std::optional<Types::operator_class> v) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_operator").t_opn_operator = std::move(v);
}
std::int64_t get_opn_rank(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_rank").t_opn_rank;
}
void set_opn_rank(adequation_graph& g, adeq_id id, std::int64_t v) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_rank").t_opn_rank = std::move(v);
}
double get_opn_esfs(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_esfs").t_opn_esfs;
}
void set_opn_esfs(adequation_graph& g, adeq_id id, double v) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_esfs").t_opn_esfs = std::move(v);
}
// Empty until set_opn_eefs has been called, since create_operation gives it no value; t_opn_esfs,
// by contrast, has a value from creation on.
std::optional<double> get_opn_eefs(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_eefs").t_opn_eefs;
}
void set_opn_eefs(adequation_graph& g, adeq_id id, double v) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_eefs").t_opn_eefs = std::move(v);
}
void set_opn_not_before(adequation_graph& g, adeq_id id, double t) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_not_before").t_opn_not_before = t;
}
bool get_opn_status(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_status").t_opn_status;
}
void set_opn_status(adequation_graph& g, adeq_id id, bool v) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_status").t_opn_status = std::move(v);
}
origin get_opn_origin(const adequation_graph& g, adeq_id id) {
  return operation_at(g, id, "Adequationtypes.get_opn_origin").t_opn_origin;
}

void set_opn_code_phases(adequation_graph& g, adeq_id id, std::vector<Types::code_generation_phase> phases) {
  operation_at_mut(g, id, "Adequationtypes.set_opn_code_phases").t_opn_code_phases = std::move(phases);
}

// The flag has three states: unset after creation, true from here, false from
// make_appear_in_permanent_phase. The last call wins, and one of the two must come before
// appears_in_transient_phase.
void make_appear_in_transient_phase(adequation_graph& g, adeq_id id) {
  operation_at_mut(g, id, "Adequationtypes.make_appear_in_transient_phase").t_opn_in_trans = true;
}

void make_appear_in_permanent_phase(adequation_graph& g, adeq_id id) {
  operation_at_mut(g, id, "Adequationtypes.make_appear_in_permanent_phase").t_opn_in_trans = false;
}

// Used while the text of another failure is being built: an exception from the naming functions is
// swallowed here so that it can't replace the failure being reported.
std::string detail::display_name_or_not_found(const adequation_graph& g, adeq_id id) {
  try {
    return get_opn_display_name(g, id);
  } catch (const Exception&) {
    return "Operation_not_found";
  }
}

bool appears_in_transient_phase(const adequation_graph& g, adeq_id id) {
  const auto flag = operation_at(g, id, "Adequationtypes.appears_in_transient_phase").t_opn_in_trans;
  // Tests that a value is present, not that it is true; a flag set to false is a valid answer and
  // is returned below.
  if (!flag)
    throw Failure(Printf::sprintf("Internal error [operation %s has flag transient set to None]",
                                  detail::display_name_or_not_found(g, id)));
  return *flag;
}

bool has_copies(const adequation_graph& g, adeq_id id) {
  const auto& copied = operation_at(g, id, "Adequationtypes.has_copies").t_opn_copied;
  // An absent marker and a count of 0 both give false, whereas build_suffix looks only at whether
  // the marker is present.
  return copied && *copied != 0;
}

// ---------------------------------------------------------------------------
// Functions on a record or an origin

bool is_an_original(const adeq_operation& op) { return op.t_opn_copy_index == 0; }

bool has_code_for_phase(const adeq_operation& op, Types::code_generation_phase phase) {
  return std::find(op.t_opn_code_phases.begin(), op.t_opn_code_phases.end(), phase) != op.t_opn_code_phases.end();
}

bool is_implantation(const adeq_operation& op) { return op.t_opn_origin.kind != origin_kind::Ihm; }

const adeq_path& path_of_origin(const origin& o) { return o.path; }

// ===========================================================================
// Names

std::string get_opn_name(const adequation_graph& g, adeq_id id) {
  // Declared outside the try block so that only the path lookup gets this function's prefix;
  // whatever Utils::last throws passes through unchanged.
  adeq_path path;
  try {
    path = get_opn_path(g, id);
  } catch (const Failure& e) {
    throw Failure("Internal error [Adequationtypes.get_opn_name]: " + e.msg());
  }
  return Utils::last(path.get());
}

std::string get_opn_fullname(const adequation_graph& g, adeq_id id) {
  try {
    // Formatting the path is inside the try block as well, so a Failure from either call gets the
    // prefix.
    return Adequation_spec::string_of_path(get_opn_path(g, id));
  } catch (const Failure& e) {
    throw Failure("Internal error [Adequationtypes.get_opn_fullname]: " + e.msg());
  }
}

std::string build_suffix(const adequation_graph& g, adeq_id id) {
  const adeq_operation& op = operation_at(g, id, "Adequationtypes.build_suffix");
  const auto* c = std::get_if<Calcul>(&op.t_opn_class);
  // Only a Calcul can qualify: for a Timer or a Communication c is null and the test stops there.
  // A Delay with period 0 is not periodic and takes suffixes like other operations.
  const bool periodic_delay = c != nullptr && Types::is_delay(c->algo_class) && op.t_opn_period > 0;
  // The number shown is one above the index, because the original takes "_1": copy index 2 gives 2
  // + 1, so "_3". The copies of a periodic delay get no suffix and so show the same name as their
  // original.
  if (op.t_opn_copy_index != 0) return periodic_delay ? "" : Printf::sprintf("_%d", op.t_opn_copy_index + 1);
  // At this point the copy index is 0, so the operation is an original; the presence of the copied
  // marker alone decides between "" and "_1".
  if (!op.t_opn_copied || periodic_delay) return "";
  return "_1";
}

std::string get_opn_display_name(const adequation_graph& g, adeq_id id) {
  std::string name;
  try {
    name = get_opn_name(g, id);
  } catch (const Failure& e) {
    throw Failure("Internal error [Adequationtypes.get_opn_display_name]: " + e.msg());
  }
  // The suffix is added without a prefix of its own on failure; the name lookup above has already
  // shown that the id is present.
  return Printf::sprintf("%s%s", name, build_suffix(g, id));
}

std::string get_opn_full_display_name(const adequation_graph& g, adeq_id id) {
  std::string name;
  try {
    name = get_opn_fullname(g, id);
  } catch (const Failure& e) {
    throw Failure("Internal error [Adequationtypes.get_opn_full_display_name]: " + e.msg());
  }
  return Printf::sprintf("%s%s", name, build_suffix(g, id));
}

std::vector<std::string> parent_path(const std::vector<std::string>& path) {
  // Must come first, since end() - 1 is undefined on an empty vector. A path of one name passes
  // the test and gives an empty result.
  if (path.empty()) throw Failure("tl");
  return std::vector<std::string>(path.begin(), path.end() - 1);
}

std::vector<std::string> parent_path_of_operation(const adequation_graph& g, adeq_id id) {
  adeq_path path;
  try {
    path = get_opn_path(g, id);
  } catch (const Failure&) {
    // Unlike the naming functions above, this drops the text of the inner failure. The call to
    // parent_path is outside the try block, so its Failure("tl") for an empty path leaves
    // unchanged.
    throw Failure("Internal error [Adequationtypes.parent_path_of_operation]");
  }
  return parent_path(path);
}

std::string string_of_data(const adequation_graph& g, const adeq_data& d) {
  std::string name;
  try {
    name = get_opn_full_display_name(g, d.opn);
  } catch (const Failure& e) {
    // Each layer puts its prefix in front, so the text reads as a call chain from the outside in:
    // string_of_data, get_opn_full_display_name, get_opn_fullname, then get_opn_path with the
    // absent id.
    throw Failure("Internal error [Adequationtypes.string_of_data]: " + e.msg());
  }
  return Printf::sprintf("%s.%s", name, d.port->name);
}

// ===========================================================================
// Ports

void port_add(adequation_graph& g, const Types::int_port_ptr& port, adeq_id id) {
  // The port is stored as the pointer given, so its record stays shared with the caller. No test
  // is made for a port of the same name and direction; port_get would find the earlier one.
  adeq_operation& op = operation_at_mut(g, id, "Adequationtypes.port_add");
  // The list is copied, extended and stored anew, so lists handed out earlier by get_opn_ports
  // don't change.
  std::vector<Types::int_port_ptr> l = op.t_opn_ports;
  l.push_back(port);
  op.t_opn_ports = std::move(l);
}

// Works in three passes: count which operations list each record, make the copies, then rewrite
// every mention of a copied record. Records are told apart by address, not by content, so equal
// but separate records are left alone.
void own_ports(adequation_graph& g) {
  // Per record: how many operations list it, and the first one, which keeps it.
  struct listing {
    std::int64_t operations = 0;
    adeq_id keeper = 0;
    // No present id equals -1, so the first operation met is never taken for a repeat.
    adeq_id last = -1;
  };
  std::unordered_map<const Types::int_port*, listing> listed;
  for (const auto [id, op] : g.operations)
    for (const auto& p : op.t_opn_ports) {
      listing& l = listed[p.get()];
      // A record listed twice by one operation counts once. If operation 2 lists it, 5 lists it
      // twice and 9 once, the count is 3 and the keeper 2; operations 5 and 9 then get one copy
      // each.
      if (l.last == id) continue;
      if (l.operations++ == 0) l.keeper = id;
      l.last = id;
    }
  // Per other operation, its copies of the records it shares.
  std::unordered_map<adeq_id, std::vector<std::pair<const Types::int_port*, Types::int_port_ptr>>> copies;
  for (const auto [id, op] : g.operations)
    for (const auto& p : op.t_opn_ports) {
      const listing& l = listed[p.get()];
      if (l.operations < 2 || l.keeper == id) continue;
      // The entry is created only once a copy is certain to be needed, which lets copies.empty()
      // below mean that nothing is shared.
      auto& mine = copies[id];
      // Keeps a single copy per record and operation, so a record listed twice by an operation is
      // still one record listed twice afterwards.
      if (std::none_of(mine.begin(), mine.end(), [&](const auto& c) { return c.first == p.get(); }))
        mine.emplace_back(p.get(), Port::copy(p));
    }
  if (copies.empty()) return;
  // The record operation id uses for p.
  const auto own = [&](adeq_id id, const Types::int_port_ptr& p) -> const Types::int_port_ptr& {
    // The answer depends on the operation as well as the record: the keeper gets p back, another
    // operation its copy. The reference returned points into copies or is p itself, so copies must
    // not change from here on.
    const auto it = copies.find(id);
    if (it != copies.end())
      for (const auto& [old, copy] : it->second)
        if (old == p.get()) return copy;
    return p;
  };
  // Shared by the lambdas below, which set it when they replace a port; the main loop clears it
  // for each operation and reads it to decide whether to write.
  bool changed = false;
  const auto data = [&](adeq_data d) {
    const Types::int_port_ptr& q = own(d.opn, d.port);
    // Compares pointers: a copy has the same content as its record, so only the address tells
    // whether a replacement is due.
    if (q != d.port) {
      d.port = q;
      changed = true;
    }
    return d;
  };
  const auto conditions = [&](const adeq_conditions& cs) {
    std::vector<adeq_condition> out = cs;
    for (adeq_condition& c : out)
      if (c.variable) c.variable = data(*c.variable);
    return out;
  };
  const auto dependences = [&](const dependence_list& l) {
    std::vector<adeq_dependence> out = l.to_vector();
    for (adeq_dependence& d : out) {
      // Each end is resolved with the id of its own operation, whichever list is being walked. If
      // 2 keeps a record shared with 5, a dependence from 2 to 5 keeps its source port and gets
      // 5's copy as destination port, alike in the lists of both.
      d.source_port = data(adeq_data{d.source, d.source_port}).port;
      d.destination_port = data(adeq_data{d.destination, d.destination_port}).port;
      d.conditions = conditions(d.conditions);
    }
    return out;
  };
  // Visits all operations, not only those with copies: a keeper's dependences, conditions or data
  // can name a port of an operation that got one. It steps by id because the body writes to the
  // graph; a negative id ends the walk.
  for (adeq_id id = g.operations.next_present(0); id >= 0; id = g.operations.next_present(id + 1)) {
    const adeq_operation& op = *g.operations.find(id);
    changed = false;
    std::vector<Types::int_port_ptr> ports = op.t_opn_ports;
    for (auto& p : ports) {
      const Types::int_port_ptr& q = own(id, p);
      if (q != p) {
        p = q;
        changed = true;
      }
    }
    operation_class cls = op.t_opn_class;
    if (auto* c = std::get_if<Communication>(&cls))
      std::visit(
          [&](auto& k) {
            // Kinds of communication without a member called data are skipped at compile time. A
            // new kind that holds a port under another member name would also be skipped silently,
            // and would need its own handling here.
            if constexpr (requires { k.data; }) k.data = data(k.data);
          },
          c->comm);
    std::vector<adeq_condition> own_conditions = conditions(op.t_opn_conditions);
    std::vector<adeq_dependence> preds = dependences(op.t_opn_pred_dependences);
    std::vector<adeq_dependence> succs = dependences(op.t_opn_succ_dependences);
    // An operation that names no copied record is left unwritten.
    if (!changed) continue;
    // All new values are ready in locals before the record is fetched for writing, and op is not
    // read after this. The predecessor and successor ids need no update, since ports change but
    // the linked operations don't.
    adeq_operation& w = *g.operations.find_mut(id);
    w.t_opn_ports = std::move(ports);
    w.t_opn_class = std::move(cls);
    w.t_opn_conditions = std::move(own_conditions);
    w.t_opn_pred_dependences = dependence_list::of(preds);
    w.t_opn_succ_dependences = dependence_list::of(succs);
  }
}

std::vector<Types::int_port_ptr> sort_ports(std::vector<Types::int_port_ptr> l) {
  return Port::sort_ports(std::move(l));
}

std::vector<adeq_dependence> sort_dependences_by_dprt(std::vector<adeq_dependence> l) {
  // Reads the order through the destination port, which must therefore not be null in any element.
  std::stable_sort(l.begin(), l.end(), [](const adeq_dependence& a, const adeq_dependence& b) {
    return a.destination_port->order < b.destination_port->order;
  });
  return l;
}

Types::int_port_ptr port_get(const adequation_graph& g, adeq_id id, const std::string& name, Types::direction dir) {
  const ports l = get_opn_ports(g, id);
  // The path for the failure text is built only after the loop has found nothing, so a successful
  // search never formats it.
  for (const auto& p : l)
    if (Port::port_equal_ext(p, name, dir)) return p;
  std::string path;
  try {
    path = Adequation_spec::string_of_path(get_opn_path(g, id));
  } catch (const Failure&) {
    throw Failure("Internal error [Adequationtypes.port_get]");
  }
  throw Failure(path + " doesn't have any port named " + name + "of direction " + Port::string_of_direction(dir));
}

adeq_data data_get(const adequation_graph& g, adeq_id id, const std::string& name, Types::direction dir) {
  return adeq_data{id, port_get(g, id, name, dir)};
}

// ===========================================================================
// Class tests

bool is_calcul(const adeq_operation& op) {
  // Timer counts as a computation here, yet is_delay and is_constant accept only a Calcul and so
  // are false for it.
  return std::holds_alternative<Calcul>(op.t_opn_class) || std::holds_alternative<Timer>(op.t_opn_class);
}
bool is_communication(const adeq_operation& op) { return std::holds_alternative<Communication>(op.t_opn_class); }
bool is_delay(const adeq_operation& op) {
  const auto* c = std::get_if<Calcul>(&op.t_opn_class);
  return c != nullptr && Types::is_delay(c->algo_class);
}
bool passes_delay_value(const adeq_operation& op) {
  // All three conditions matter: a Delay with copy index 0, or a copy under conditions, is not
  // passing a value on and so counts as delaying.
  return op.t_opn_copy_index != 0 && op.t_opn_conditions.empty() && is_delay(op);
}
// Splits the Delays in two, each being either passing or delaying. With no conditions, copy index
// 0 is delaying and copy index 2 is not; with a condition, copy index 2 is delaying again.
bool is_delaying(const adeq_operation& op) { return is_delay(op) && !passes_delay_value(op); }
bool is_constant(const adeq_operation& op) {
  const auto* c = std::get_if<Calcul>(&op.t_opn_class);
  return c != nullptr && std::holds_alternative<Types::Constant>(c->algo_class);
}

// The forms that take an id look the record up and apply the test of the same name; an absent id
// fails instead of giving false.
bool is_calcul_id(const adequation_graph& g, adeq_id id) {
  return is_calcul(operation_at(g, id, "Adequationtypes.is_calcul_id"));
}
bool is_communication_id(const adequation_graph& g, adeq_id id) {
  return is_communication(operation_at(g, id, "Adequationtypes.is_communication_id"));
}
bool is_delay_id(const adequation_graph& g, adeq_id id) {
  return is_delay(operation_at(g, id, "Adequationtypes.is_delay_id"));
}
bool is_delaying_id(const adequation_graph& g, adeq_id id) {
  return is_delaying(operation_at(g, id, "Adequationtypes.is_delaying_id"));
}

}  // namespace Adequationtypes
