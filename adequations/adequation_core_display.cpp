// The conversion of a scheduled adequation graph into the displayed
// schedule of the Gantt chart, with the period waits it inserts into the
// graph.
//
// Resources are listed with the operators of the main architecture first,
// then its media; placing the operations in decreasing id order and moving
// each operation's resource to the front leaves the resources that received
// operations first, ordered by the smallest id among their operations. The
// lists are built here in that final order directly: a resource's place is
// its smallest id, and its lists hold its operations in increasing id order.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <unordered_map>

#include "adequations/adequation_core.hpp"
#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes_printers.hpp"

namespace Adequation_core {

namespace AT = Adequationtypes;
using Adequation_spec::operation_at;
using Schedule::display_operation_ptr;
using Adequation_spec::adeq_path;
using Adequationtypes::adeq_condition;

namespace {

const char* const one_display = "Adequation_core.convert_to_one_display";

// The resource list of the main architecture, operators then media, each
// with empty lists.
Schedule::by_operator empty_resources() {
  const auto [library, name] = Application::get_main_archi();
  Schedule::by_operator out;
  for (Types::operator_class& r : Application::operators_list(library, name)) out.emplace_back(std::move(r), Schedule::operator_display{});
  for (Types::operator_class& r : Application::media_list(library, name)) out.emplace_back(std::move(r), Schedule::operator_display{});
  return out;
}

std::size_t resource_index(const Schedule::by_operator& l, const Types::operator_class& r) {
  for (std::size_t i = 0; i < l.size(); ++i)
    if (Architecture::operator_equal(l[i].first, r)) return i;
  throw Not_found();
}

bool is_receive(const AT::adeq_operation& op) {
  const auto* c = std::get_if<AT::Communication>(&op.t_opn_class);
  return c != nullptr && std::holds_alternative<AT::Receive>(c->comm);
}

bool is_send(const AT::adeq_operation& op) {
  const auto* c = std::get_if<AT::Communication>(&op.t_opn_class);
  return c != nullptr && std::holds_alternative<AT::Send>(c->comm);
}

// Whether the successors of an operation of this class are linked; a class
// that should not be in a result fails.
bool links_successors(const AT::operation_class& cls) {
  if (std::holds_alternative<AT::Calcul>(cls) || std::holds_alternative<AT::Timer>(cls)) return true;
  if (const auto* c = std::get_if<AT::Communication>(&cls)) {
    if (std::holds_alternative<AT::Write>(c->comm) || std::holds_alternative<AT::Send>(c->comm)) return true;
    if (std::holds_alternative<AT::Read>(c->comm) || std::holds_alternative<AT::Receive>(c->comm)) return false;
    throw Failure(std::string(one_display) + ": bad operation");
  }
  return false;  // waits
}

// Adequation id -> display id, first entry wins, constants before others.
std::unordered_map<adeq_id, std::int64_t> adequation_to_display(const Schedule::by_operator& l) {
  std::unordered_map<adeq_id, std::int64_t> out;
  for (const auto& [r, o] : l)
    for (const auto* list : {&o.constants, &o.others})
      for (const auto& d : *list) out.try_emplace(d->adequation_id, d->display_id);
  return out;
}

// Display id -> display operation, first entry wins.
std::function<display_operation_ptr(std::int64_t)> lookup_of(const Schedule::by_operator& l) {
  auto table = std::make_shared<std::unordered_map<std::int64_t, display_operation_ptr>>();
  for (const auto& [r, o] : l)
    for (const auto* list : {&o.constants, &o.others})
      for (const auto& d : *list) table->try_emplace(d->display_id, d);
  return [table](std::int64_t id) -> display_operation_ptr {
    const auto it = table->find(id);
    if (it == table->end())
      Utils::internal_error(Printf::sprintf("Unable to map display id %s to a displayed operation", std::to_string(id)),
                            one_display, Not_found());
    return it->second;
  };
}

// The keys of a table in increasing order, so that walks over a table (and
// the lists they build) do not depend on the hash order.
std::vector<std::int64_t> sorted_keys(const Schedule::link_table& t) {
  std::vector<std::int64_t> keys;
  keys.reserve(t.size());
  for (const auto& [k, v] : t) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  return keys;
}

Schedule::link_table predecessors_of(const Schedule::link_table& successors) {
  Schedule::link_table preds;
  for (const std::int64_t source : sorted_keys(successors))
    for (const auto& [target, cls] : successors.at(source)) add_edge(preds, target, source, cls);
  return preds;
}

}  // namespace

// ===========================================================================

void add_edge(Schedule::link_table& t, std::int64_t key, std::int64_t target, Types::dependence_class cls) {
  auto& l = t[key];
  l.insert(l.begin(), {target, cls});
}

void rem_edge(Schedule::link_table& t, std::int64_t key, std::int64_t target) {
  auto& l = t[key];
  std::erase_if(l, [target](const auto& e) { return e.first == target; });
}

Schedule::display_condition convert_condition(const adequation_graph& g, const adeq_condition& c) {
  if (!c.variable && !c.value) return {"", 1};
  if (!c.variable || !c.value)
    Utils::internal_error("Adequation_core.convert_condition", Failure("last match"));
  std::string text;
  try {
    text = AT::string_of_data(g, *c.variable);
  } catch (const std::exception&) {
    text = "unknown port";
  }
  return {text, *c.value};
}

Schedule::display_conditions convert_conditions(const adequation_graph& g, const adeq_conditions& c) {
  Schedule::display_conditions out;
  out.reserve(c.size());
  for (const adeq_condition& x : c) out.push_back(convert_condition(g, x));
  return out;
}

display_operation_ptr convert_operation(adequation_graph& g, adeq_id id, double h, display_phase phase) {
  const AT::adeq_operation& op = operation_at(g, id, "Adequation_core.convert_operation");
  const double s = op.t_opn_esfs;
  const double e = Schedule::get_eefs(g, id);
  const bool transient = AT::appears_in_transient_phase(g, id);
  const AT::adeq_operation& o = operation_at(g, id, "Adequation_core.convert_operation");
  std::vector<std::string> path(o.t_opn_path.begin(), o.t_opn_path.end());
  double start = s, end = e;
  if (phase == display_phase::PERM && transient) {
    start = s + h;
    end = e + h;
  } else if (phase == display_phase::TRANS && !transient) {
    path = {"wait"};
    start = std::fmod(s, h);
    end = start + (e - s);
  }
  const std::int64_t rank = is_send(o) ? o.t_opn_rank / 2 : o.t_opn_rank;
  return Schedule::create_display_operation(id, Adequation_spec::string_of_path(path), path.empty() ? "" : path.back(),
                                            start, end, o.t_opn_copied, o.t_opn_copy_index,
                                            convert_conditions(g, o.t_opn_conditions), rank,
                                            phase == display_phase::TRANS);
}

void place_in_schedule(adequation_graph& g, Schedule::by_operator& l, adeq_id id, double h, display_phase phase) {
  const AT::adeq_operation& op = operation_at(g, id, "Adequation_core.place_in_schedule");
  if (is_receive(op) || !op.t_opn_status) return;
  const Types::operator_class r = get_sched_operator(g, id);
  const bool constant = AT::is_constant(op);
  Schedule::operator_display& entry = l.at(resource_index(l, r)).second;
  (constant ? entry.constants : entry.others).push_back(convert_operation(g, id, h, phase));
}

namespace detail {

// The rank shifts that period waits make on the operations of their
// operator, gathered and applied at once. A wait of rank R shifts every
// operation of its operator of rank R or more by one. On one operator the
// waits of a walk come with increasing ranks, each above the last one, so
// the operations a wait shifts are among those the waits before it shifted
// (a wait k, counted from 0, shifts an operation of rank r at the start
// when r + k >= R_k, and R_k - k never decreases): an operation moves by
// the number of waits k with R_k - k <= r. A rank that does not follow
// that rule applies what was gathered first.
class deferred_shifts {
 public:
  explicit deferred_shifts(adequation_graph& g) : g_(g) {}
  // Where the literal shift of the wait happens.
  void add(const Types::operator_class& o, std::int64_t rank) {
    auto it = std::find_if(lines_.begin(), lines_.end(),
                           [&](const line& l) { return Architecture::operator_equal(l.o, o); });
    if (it != lines_.end() && rank <= it->ranks.back()) {
      apply(*it);
      lines_.erase(it);
      it = lines_.end();
    }
    if (it == lines_.end()) {
      // The operations of the operator now (an unplaced operation fails
      // here, where the shift fails).
      lines_.push_back({o, AT::operations_on_operator(g_, o), {}});
      it = std::prev(lines_.end());
    }
    it->ranks.push_back(rank);
  }
  void apply_all() {
    for (line& l : lines_) apply(l);
    lines_.clear();
  }

 private:
  struct line {
    Types::operator_class o;
    std::vector<adeq_id> ids;
    std::vector<std::int64_t> ranks;  // of the waits, in order
  };
  void apply(const line& l) {
    std::vector<std::int64_t> bounds(l.ranks.size());
    for (std::size_t k = 0; k < l.ranks.size(); ++k) bounds[k] = l.ranks[k] - static_cast<std::int64_t>(k);
    for (const adeq_id id : l.ids) {
      AT::adeq_operation& op = Adequation_spec::operation_get_mut(g_, id);
      op.t_opn_rank += static_cast<std::int64_t>(std::upper_bound(bounds.begin(), bounds.end(), op.t_opn_rank) - bounds.begin());
    }
  }
  adequation_graph& g_;
  std::vector<line> lines_;
};

}  // namespace detail

std::pair<display_operation_ptr, std::int64_t> create_wait(adequation_graph& g, const Types::operator_class& o,
                                                           const std::string& group, std::int64_t rank, adeq_id p,
                                                           double start, double end, display_phase phase,
                                                           detail::deferred_shifts* deferred) {
  const adeq_path& p_path = operation_at(g, p, "Adequation_core.create_wait").t_opn_path;
  const std::string name = Printf::sprintf("Wait_period_%s", p_path.empty() ? std::string() : p_path.back());
  if (!Application::algo_definition_exists("", name)) {
    try {
      Algorithm::definition_create("", name, Types::Internal{}, {}, {}, {}, {}, Types::No_coord{}, "",
                                   {Types::code_generation_phase::Loop});
    } catch (const Failure&) {
      if (!Application::algo_definition_exists("", name)) throw;
    }
  }
  if (deferred != nullptr)
    deferred->add(o, rank);
  else
    AT::shift_ranks(g, o, rank, 1);
  const adeq_path path = Adequation_spec::unique_path(g, adeq_path(std::vector<std::string>{name}));
  const std::vector<std::string> path_v(path.begin(), path.end());
  AT::operation_class cls;
  if (AT::is_medium(o))
    cls = AT::Wait_Medium{AT::media_of_operator_class(o), start, end};
  else
    cls = AT::Wait_Operator{AT::operator_of_operator_class(o), start, end};
  const adeq_id id = Adequation_spec::operation_add(
      g, AT::create_operation(path_v, std::move(cls), {Symbolic::expression(Symbolic::Float{end - start})}, {}, 0, 0,
                              {}, {}, {}, o, rank, start, true, AT::origin{AT::origin_kind::Wait, path, ""}, p, group,
                              "", "", {Types::code_generation_phase::Loop}));
  AT::set_opn_eefs(g, id, end);
  if (phase == display_phase::TRANS)
    AT::make_appear_in_transient_phase(g, id);
  else
    AT::make_appear_in_permanent_phase(g, id);
  return {Schedule::create_display_operation(id, Adequation_spec::string_of_path(path_v), name, start, end, std::nullopt,
                                             0, {}, rank, phase == display_phase::TRANS),
          rank};
}

std::optional<std::pair<display_operation_ptr, std::int64_t>> create_period_wait(
    adequation_graph& g, const Schedule::display_operation& d, const Schedule::display_operation* next, double limit,
    display_phase phase, detail::deferred_shifts* deferred) {
  const double duration = d.end_time - d.start_time;
  const std::int64_t rank = next != nullptr ? next->rank : d.rank + 1;
  const AT::adeq_operation& op = operation_at(g, d.adequation_id, "Adequation_core.create_period_wait");
  if (!op.t_opn_operator) throw Failure("Internal error [create_period_wait]");
  const double spare = static_cast<double>(op.t_opn_period) - duration;
  if (!(spare > 0.0)) return std::nullopt;
  const Types::operator_class o = *op.t_opn_operator;
  const std::string group = op.t_opn_group;
  return create_wait(g, o, group, rank, d.adequation_id, d.end_time, std::min(limit, d.end_time + spare), phase,
                     deferred);
}

Schedule::by_operator add_wait_operations(adequation_graph& g, const Schedule::by_operator& l, double h,
                                          display_phase phase, bool literal) {
  Schedule::by_operator sorted = Schedule::sort_displays_by_operator(l);
  const double latest = Schedule::get_max_end_time(sorted);
  const auto by_rank = [](std::vector<display_operation_ptr>& v) {
    std::stable_sort(v.begin(), v.end(), [](const display_operation_ptr& a, const display_operation_ptr& b) {
      return Schedule::compare_operations(*a, *b) < 0;
    });
  };
  Schedule::by_operator out;
  detail::deferred_shifts deferred(g);
  try {
    for (auto& [r, o] : sorted) {
      std::vector<display_operation_ptr> constants = o.constants;
      by_rank(constants);
      std::vector<display_operation_ptr> walk = o.constants;
      walk.insert(walk.end(), o.others.begin(), o.others.end());
      by_rank(walk);
      std::vector<display_operation_ptr> others;
      others.reserve(walk.size());
      // The walk is in rank order, so a wait, which takes the rank of the
      // operation after it, shifts every operation after it in the walk:
      // unless literal, each operation takes the shifts of the waits before
      // it when the walk reaches it.
      std::int64_t waits = 0;
      for (std::size_t i = 0; i < walk.size(); ++i) {
        const display_operation_ptr& c = walk[i];
        others.push_back(c);
        if (i + 1 < walk.size()) {
          const display_operation_ptr& n = walk[i + 1];
          if (!literal) n->rank += waits;
          if (!(n->start_time > c->end_time)) continue;
          const auto wait = create_period_wait(g, *c, n.get(), n->start_time, phase, literal ? nullptr : &deferred);
          if (!wait) continue;
          if (literal) {
            for (std::size_t j = i + 1; j < walk.size(); ++j)
              if (walk[j]->rank >= wait->second) walk[j]->rank += 1;
          } else {
            n->rank += 1;
            ++waits;
          }
          others.push_back(wait->first);
        } else if (c->end_time == latest && h > c->end_time) {
          if (const auto wait = create_period_wait(g, *c, nullptr, h, phase, literal ? nullptr : &deferred))
            others.push_back(wait->first);
        }
      }
      deferred.apply_all();
      by_rank(others);
      out.emplace_back(r, Schedule::operator_display{std::move(constants), std::move(others)});
    }
  } catch (...) {
    deferred.apply_all();
    throw;
  }
  return out;
}

namespace {

// The operations of one phase on their resources, with their period waits:
// what the conversion does to the graph. `ids`: the operations kept, before
// the waits, in increasing order.
Schedule::by_operator resources_of_phase(adequation_graph& g, const adequation_state& s, double h,
                                         display_phase phase, std::vector<adeq_id>& ids) {
  Schedule::by_operator resources = empty_resources();
  Adequation_spec::clean_operations_and_dependences(g);
  for (const auto [id, op] : g.operations) ids.push_back(id);
  // Placed in increasing id order and appended (the same lists as putting
  // each in front in decreasing order); then the resources that received
  // operations come first, by their smallest id, the others after them in
  // architecture order.
  for (const adeq_id id : ids) place_in_schedule(g, resources, id, h, phase);
  {
    std::vector<std::pair<adeq_id, std::size_t>> placed;  // (smallest id, index)
    std::vector<std::size_t> empty;
    for (std::size_t i = 0; i < resources.size(); ++i) {
      const auto& o = resources[i].second;
      adeq_id least = -1;
      for (const auto* list : {&o.constants, &o.others})
        for (const auto& d : *list)
          if (least < 0 || d->adequation_id < least) least = d->adequation_id;
      if (least < 0)
        empty.push_back(i);
      else
        placed.emplace_back(least, i);
    }
    std::sort(placed.begin(), placed.end());
    Schedule::by_operator ordered;
    ordered.reserve(resources.size());
    for (const auto& [least, i] : placed) ordered.push_back(std::move(resources[i]));
    for (const std::size_t i : empty) ordered.push_back(std::move(resources[i]));
    resources = std::move(ordered);
  }
  return add_wait_operations(g, resources, h, phase, s.literal_display);
}

}  // namespace

Schedule::display convert_to_one_display(adequation_graph& g, const adequation_state& s, double h,
                                         display_phase phase) {
  std::vector<adeq_id> ids;
  Schedule::by_operator resources = resources_of_phase(g, s, h, phase, ids);
  const std::unordered_map<adeq_id, std::int64_t> to_display = adequation_to_display(resources);
  const auto display_of = [&](adeq_id id) {
    const auto it = to_display.find(id);
    if (it == to_display.end())
      Utils::internal_error(Printf::sprintf("Unable to map adequation id %d to a display id", id), one_display,
                            Not_found());
    return it->second;
  };
  Schedule::link_table predecessors, successors;
  for (const adeq_id id : ids) {
    const AT::adeq_operation& op = operation_at(g, id, one_display);
    if (!links_successors(op.t_opn_class)) continue;
    const std::set<adeq_id> next = transitive_successors(g, id);
    if (next.empty()) continue;
    const std::int64_t source = display_of(id);
    const AT::dependence_list deps = operation_at(g, id, one_display).t_opn_succ_dependences;
    for (const adeq_id successor : next) {
      Types::dependence_class cls = Types::dependence_class::Strong_Precedence_Data;
      for (const AT::adeq_dependence& d : deps)
        if (d.destination == successor) {
          cls = d.cls.kind;
          break;
        }
      const std::int64_t target = display_of(successor);
      add_edge(predecessors, target, source, cls);
      add_edge(successors, source, target, cls);
    }
  }
  auto lookup = lookup_of(resources);
  return Schedule::create_display(std::move(resources), std::move(predecessors), std::move(successors),
                                  std::move(lookup));
}

Schedule::display merge_displays(const adequation_graph& g, const Schedule::display& t, const Schedule::display& p) {
  // Successors.
  Schedule::link_table successors = p.successors;
  const std::unordered_map<adeq_id, std::int64_t> perm_of_adequation = adequation_to_display(p.operators);
  const auto placeholder = [&](std::int64_t display_id) {
    return !AT::appears_in_transient_phase(g, t.lookup(display_id)->adequation_id);
  };
  const auto perm = [&](std::int64_t display_id) {
    const adeq_id a = t.lookup(display_id)->adequation_id;
    const auto it = perm_of_adequation.find(a);
    if (it == perm_of_adequation.end())
      Utils::internal_error(Printf::sprintf("Unable to map adequation id %d to a display id", a),
                            "Adequation_core.merge_display_successors", Not_found());
    return it->second;
  };
  for (const std::int64_t a : sorted_keys(t.successors)) {
    for (const auto& [b, k] : t.successors.at(a)) {
      if (k != Types::dependence_class::Strong_Precedence_Data) {
        add_edge(successors, a, b, k);
        continue;
      }
      const bool pa = placeholder(a), pb = placeholder(b);
      if (!pb) {
        add_edge(successors, a, b, k);
      } else if (!pa) {
        add_edge(successors, a, perm(b), Types::dependence_class::Iterate);
        rem_edge(successors, perm(a), perm(b));
        add_edge(successors, perm(a), perm(b), Types::dependence_class::Iterate);
      }
    }
  }
  // Resources.
  Schedule::by_operator merged;
  for (const auto& [r, o] : t.operators) {
    const Schedule::operator_display& q = Schedule::get_operator_operations(p.operators, r);
    Schedule::operator_display m = o;
    m.constants.insert(m.constants.end(), q.constants.begin(), q.constants.end());
    m.others.insert(m.others.end(), q.others.begin(), q.others.end());
    merged.emplace_back(r, std::move(m));
  }
  // Links between the phases.
  for (const auto& [r, o] : merged) {
    display_operation_ptr last_transient, first_permanent, last_permanent;
    for (const auto* list : {&o.constants, &o.others})
      for (const auto& d : *list) {
        if (d->in_transient) {
          if (!last_transient || d->end_time > last_transient->end_time) last_transient = d;
        } else {
          if (!first_permanent || d->start_time < first_permanent->start_time) first_permanent = d;
          if (!last_permanent || d->end_time > last_permanent->end_time) last_permanent = d;
        }
      }
    if (!first_permanent) continue;
    if (last_transient)
      add_edge(successors, last_transient->display_id, first_permanent->display_id,
               Types::dependence_class::Precedence);
    add_edge(successors, last_permanent->display_id, first_permanent->display_id, Types::dependence_class::Precedence);
  }
  Schedule::link_table predecessors = predecessors_of(successors);
  auto lookup = [tl = t.lookup, pl = p.lookup](std::int64_t id) -> display_operation_ptr {
    try {
      return tl(id);
    } catch (const std::exception&) {
      return pl(id);
    }
  };
  return Schedule::create_display(std::move(merged), std::move(predecessors), std::move(successors),
                                  std::move(lookup));
}

Schedule::display convert_to_display(adequation_graph& g, const adequation_state& s) {
  if (trace_threshold >= 1) AT::pretty_print_graph(nullptr, g);
  const bool transient = exists_transient_phase(s);
  const auto h = static_cast<double>(Application::get_hyper_period());
  if (!transient) return convert_to_one_display(g, s, h, display_phase::PERM);
  Schedule::display t = convert_to_one_display(g, s, h, display_phase::TRANS);
  Schedule::display p = convert_to_one_display(g, s, h, display_phase::PERM);
  return merge_displays(g, t, p);
}

void apply_display_effects(adequation_graph& g, const adequation_state& s) {
  if (trace_threshold >= 1) AT::pretty_print_graph(nullptr, g);
  const auto h = static_cast<double>(Application::get_hyper_period());
  std::vector<adeq_id> ids;
  if (exists_transient_phase(s)) resources_of_phase(g, s, h, display_phase::TRANS, ids);
  ids.clear();
  resources_of_phase(g, s, h, display_phase::PERM, ids);
}

void print_adequation_result(const adequation_graph& g, const adequation_state& s) {
  std::cout << "\nDATA:\n-----\n";
  Data_mgr::print(g, s.manager);
  std::cout << "\nSCHEDULE:\n----------\n";
  Schedule::print(g, s.schedules);
  std::cout << std::flush;
}

}  // namespace Adequation_core
