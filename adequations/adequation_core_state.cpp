// The state of an adequation run and the operators allowed to each
// operation by the constraints of the application.
#include <algorithm>
#include <map>

#include "adequations/adequation_core.hpp"
#include "application/architecture.hpp"
#include "common/utils.hpp"

namespace Adequation_core {

namespace {

// The unit-wide tables that every run rebuilds: the main architecture and
// the constraint table (group name -> allowed operators, in group order).
struct unit_tables {
  // architecture_init assigns this; all_operators, operators_of_constraints and
  // operators_able_to_execute read it, so none of them gives a meaningful answer before that call.
  Types::name_pair main_architecture{"", ""};
  std::vector<std::pair<std::string, std::vector<Types::operator_class>>> constraint_table;
  // Maps a group name to its row in constraint_table. A position is kept rather than a pointer
  // because the vector may reallocate as rows are added. Both members are filled in add_to_table
  // and must be cleared together.
  std::unordered_map<std::string, std::size_t> constraint_index;
};

// One instance serves the whole process, built on the first call. The tables are not part of
// adequation_state: a new create replaces what queries made for an earlier state will read.
unit_tables& tables() {
  static unit_tables t;
  return t;
}

// Operators of one architecture are equal when they are the same reference,
// which within an architecture is the same as having the same name.
struct same_operator {
  bool operator()(const Types::operator_class& a, const Types::operator_class& b) const {
    return Architecture::operator_equal(a, b);
  }
};

std::vector<Types::operator_class> all_operators() {
  const auto& [library, name] = tables().main_architecture;
  return Application::operators_list(library, name);
}

// The operator lists of the constraints whose key equals `key`, in
// application order.
template <class Constraints, class Key>
std::vector<std::vector<Application::operator_spec>> matching(const Constraints& l, const Key& key) {
  std::vector<std::vector<Application::operator_spec>> out;
  for (const auto& [k, operators] : l)
    if (k == key) out.push_back(operators);
  return out;
}

// Per key, the operator list of the first constraint of that key: only the
// first counts (`operators_of_constraints`), so a table built once answers
// every member of every group without a scan of all constraints each.
template <class Constraints, class Key>
std::map<Key, std::vector<Application::operator_spec>> first_of_each(const Constraints& l) {
  std::map<Key, std::vector<Application::operator_spec>> out;
  // try_emplace leaves an existing entry alone, so constraints P -> {A} and then P -> {B} give P
  // -> {A}.
  for (const auto& [k, operators] : l) out.try_emplace(k, operators);
  return out;
}

template <class Key>
std::vector<Types::operator_class> allowed_by(const std::map<Key, std::vector<Application::operator_spec>>& first,
                                              const Key& key) {
  const auto it = first.find(key);
  // A key without a constraint is unrestricted: the empty outer list makes
  // operators_of_constraints return every operator of the main architecture.
  if (it == first.end()) return operators_of_constraints({});
  return operators_of_constraints({it->second});
}

// The allowed operators of the group, from the first constraint of each
// member path and of the group.
std::vector<Types::operator_class> group_operators(
    const std::string& group, const std::map<Types::ref_path, std::vector<Application::operator_spec>>& by_path,
    const std::map<std::string, std::vector<Application::operator_spec>>& by_group) {
  const Types::og_ptr og = Application::get_operation_group(group);
  std::vector<Types::operator_class> acc;
  // A group without members has no path constraints to combine, so it starts from every operator
  // and only its own group constraint can narrow the list.
  if (og->references.empty()) {
    acc = all_operators();
  } else {
    bool first = true;
    for (const auto& [path, attach] : og->references) {
      std::vector<Types::operator_class> l = allowed_by(by_path, path);
      // The first member's list replaces the empty accumulator; intersecting with the empty one
      // would leave nothing for any group. With members allowed {A, B} and {B, C} and the group
      // allowed {B, D}, acc goes {A, B}, then {B}, and the final intersection gives {B}.
      acc = first ? std::move(l) : Utils::intersection(acc, l, same_operator{});
      first = false;
    }
  }
  return Utils::intersection(acc, allowed_by(by_group, group), same_operator{});
}

void add_to_table(const std::string& group, std::vector<Types::operator_class> operators) {
  unit_tables& t = tables();
  // The size is read before the row is appended, so it is the position the new row will take: with
  // three rows present, the group maps to 3. Adding a group again appends another row and points
  // the index at it, while the older row stays in the table.
  t.constraint_index[group] = t.constraint_table.size();
  t.constraint_table.emplace_back(group, std::move(operators));
}

}  // namespace

// Must stay consistent with operator_class_equal: two operators that compare equal need the same
// hash, or a lookup in a table keyed by operator would miss its entry. Change both together.
std::size_t operator_class_hash::operator()(const Types::operator_class& r) const {
  return Architecture::operator_hash(r);
}

bool operator_class_equal::operator()(const Types::operator_class& a, const Types::operator_class& b) const {
  return Architecture::operator_equal(a, b);
}

// ===========================================================================
// The state

adequation_state create(adequation_graph& g) {
  Schedule::scheduler schedules = Schedule::create();
  // Has to run before the state is filled: it registers operators and media in the scheduler,
  // which is moved into the state next, and sets the main architecture from which the operators
  // are numbered below.
  architecture_init(g, schedules);
  adequation_state s{std::move(schedules), Data_mgr::create(), {}, {}, {}, {}, {}, std::nullopt, nullptr, false, {}};
  // Asks the scheduler inside the state, as the local one has been moved from. The count only
  // sizes the reservations.
  const auto size = static_cast<std::size_t>(Schedule::nb_operator(s.schedules));
  s.identifiers.reserve(size);
  s.operators.reserve(size);
  s.lefe.reserve(101);
  std::int64_t counter = 0;
  // The two maps are inverses of each other: operators A, B, C in list order become 0, 1, 2 in
  // both directions.
  for (const Types::operator_class& opr : operators_of_constraints({})) {
    s.identifiers.emplace(counter, opr);
    s.operators.emplace(opr, counter);
    ++counter;
  }
  return s;
}

Schedule::scheduler& get_schedules(adequation_state& s) { return s.schedules; }
std::unordered_map<adeq_id, double>& get_lefe(adequation_state& s) { return s.lefe; }
Data_mgr::t& get_manager(adequation_state& s) { return s.manager; }

std::int64_t get_opr_identifier(const adequation_state& s, const Types::operator_class& opr) {
  const auto it = s.operators.find(opr);
  if (it == s.operators.end()) throw Not_found();
  return it->second;
}

// The log grows at the front, so it reads newest first until reverse_operators turns it into the
// order of insertion. An identifier added after that reversal would land before the oldest one.
// The operations log works the same way.
void add_operator(adequation_state& s, std::int64_t identifier) { s.operators_log.push_front(identifier); }
void reverse_operators(adequation_state& s) { std::reverse(s.operators_log.begin(), s.operators_log.end()); }
void add_operation(adequation_state& s, adeq_id id) { s.operations_log.push_front(id); }
void reverse_operations(adequation_state& s) { std::reverse(s.operations_log.begin(), s.operations_log.end()); }
void set_transient_phase(adequation_state& s, bool flag) { s.transient_phase = flag; }

// The flag has three states: until set_transient_phase has been called it is unknown, and asking
// for it throws instead of answering false.
bool exists_transient_phase(const adequation_state& s) {
  if (!s.transient_phase) throw Failure("Internal error [do not know if there is a transient phase]");
  return *s.transient_phase;
}

// ===========================================================================
// The architecture and the constraints

void architecture_init(adequation_graph& g, Schedule::scheduler& s) {
  const Types::name_pair main = Application::get_main_archi();
  tables().main_architecture = main;
  const Types::architecture_ptr a = Application::get_architecture(main.first, main.second);
  const std::vector<Types::operator_reference_ptr> operators = a->operators;
  const std::vector<Types::medium_reference_ptr> media = a->media;
  for (const auto& r : operators) Schedule::add_operator(Types::Operator{r}, s);
  for (const auto& r : media) Schedule::add_operator(Types::Medium{r}, s);
  route(operators, media);
  // The times the multi-period driver keeps in the references start afresh
  // with every run, so that a result does not depend on the runs before.
  for (const auto& r : operators) {
    // These writes go through the shared reference objects of the architecture, so everything else
    // that holds them sees the reset too.
    r->latest_end = 0.0;
    r->last_start = 0.0;
  }
  // Needs the main architecture stored above, since the allowed lists are computed from its
  // operators.
  operators_constraints_init(g);
}

const Types::name_pair& main_architecture() { return tables().main_architecture; }

const std::vector<std::pair<std::string, std::vector<Types::operator_class>>>& constraint_table() {
  return tables().constraint_table;
}

// Only the first inner list counts, and in it only the entries for the main architecture. No list,
// or no such entry, means no restriction. Entries whose names match no operator still count as a
// restriction, so the result can be empty.
std::vector<Types::operator_class> operators_of_constraints(
    const std::vector<std::vector<Application::operator_spec>>& constraints) {
  std::vector<Types::operator_class> all = all_operators();
  if (constraints.empty()) return all;
  const Types::name_pair& main = tables().main_architecture;
  std::vector<const Application::operator_spec*> of_main;
  for (const Application::operator_spec& spec : constraints.front())
    if (spec.first == main) of_main.push_back(&spec);
  if (of_main.empty()) return all;
  std::vector<Types::operator_class> out;
  // The result follows the order of the constraint, not of the architecture: operators P1, P2 with
  // a constraint naming P2, then P1 give P2, P1. A name given twice appears twice.
  for (const Application::operator_spec* spec : of_main)
    for (const Types::operator_class& opr : all)
      if (Architecture::operator_class_name(opr) == spec->second) {
        out.push_back(opr);
        break;
      }
  return out;
}

std::vector<Types::operator_class> constraints(const Types::ref_path& key) {
  return operators_of_constraints(matching(Application::get_constraints(), key));
}

std::vector<Types::operator_class> absoluteconstraints(const std::string& group) {
  return operators_of_constraints(matching(Application::get_absolute_constraints(), group));
}

// Builds both first-constraint maps for this one group, a pass over all constraints per call;
// operators_constraints_init builds them once and shares them among the groups.
void init_absolute(const std::string& group) {
  add_to_table(group, group_operators(group,
                                      first_of_each<std::deque<Application::constraint>, Types::ref_path>(
                                          Application::get_constraints()),
                                      first_of_each<std::deque<Application::absolute_constraint>, std::string>(
                                          Application::get_absolute_constraints())));
}

void operators_constraints_init(const adequation_graph&) {
  unit_tables& t = tables();
  t.constraint_table.clear();
  t.constraint_index.clear();
  const auto by_path =
      first_of_each<std::deque<Application::constraint>, Types::ref_path>(Application::get_constraints());
  const auto by_group =
      first_of_each<std::deque<Application::absolute_constraint>, std::string>(Application::get_absolute_constraints());
  for (const std::string& group : Application::og_get_names())
    add_to_table(group, group_operators(group, by_path, by_group));
  relative_constraints_update();
}

void relative_constraints_update() {}

std::vector<Types::operator_class> operators_constraint(const adequation_graph& g, adeq_id id) {
  const Adequationtypes::adeq_operation& op = Adequation_spec::operation_at(g, id, "Adequation_core.operators_constraint");
  if (op.t_opn_group.empty()) return all_operators();
  const unit_tables& t = tables();
  const auto it = t.constraint_index.find(op.t_opn_group);
  if (it == t.constraint_index.end()) throw Failure("Adequation.operators_constraint error");
  const std::vector<Types::operator_class>& l = t.constraint_table[it->second].second;
  // Building the table accepts an empty intersection; the conflict surfaces here, when an
  // operation of that group is asked for, so that the message can name the operation.
  if (l.empty())
    throw Failure("Constraints : impossible to find an operator for " + Adequationtypes::get_opn_fullname(g, id));
  return l;
}

std::string Unable_To_Execute::message() const {
  const std::string def = library.empty() ? definition : library + "/" + definition;
  // For library "lib", definition "add" and operation "f" the text begins "The operation f
  // (definition lib/add)"; without an operation name it begins "An operation of definition
  // lib/add".
  const std::string what = operation_name.empty() ? "An operation of definition " + def
                                                  : "The operation " + operation_name + " (definition " + def + ")";
  return what + " cannot be executed: no operator it may run on has a finite duration for it.";
}

// Looks at the definition of the operation only. The constraint table is not consulted, so the
// result may hold operators that operators_constraint excludes.
std::vector<Types::operator_class> operators_able_to_execute(const adequation_graph& g, adeq_id id) {
  const auto [library, name] = Adequationtypes::deflibname(g, id);
  const auto& main = tables().main_architecture;
  std::vector<Types::operator_class> out;
  for (const auto& r : Architecture::operators_able_to_execute(main.first, main.second, library, name))
    out.emplace_back(Types::Operator{r});
  if (out.empty()) throw Unable_To_Execute(id, library, name, Adequationtypes::get_opn_fullname(g, id));
  return out;
}

// The operation must already carry its operator. compute_esfs relies on this: it asks here first
// and then computes the start time on that operator.
Types::operator_class get_sched_operator(const adequation_graph& g, adeq_id id) {
  const Adequationtypes::adeq_operation& op = Adequation_spec::operation_at(g, id, "Adequation_core.get_sched_operator");
  if (op.t_opn_operator) return *op.t_opn_operator;
  Utils::internal_error("Adequation_core.get_sched_operator",
                        Failure(Adequationtypes::get_opn_name(g, id) + " not scheduled on an operator yet"));
}

}  // namespace Adequation_core
