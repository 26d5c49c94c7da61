// Dependences of algorithm definitions: their checks, their resolution into
// records, their removal, and the conditions of a definition.
#include <algorithm>
#include <deque>
#include <set>
#include <unordered_set>

#include "application/algorithm.hpp"
#include "application/algorithm_detail.hpp"
#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"

namespace Algorithm {

using Types::direction;
using Types::port_class;

namespace {

// An own port of the definition gives an endpoint with an empty reference name. Code that takes
// endpoints tests `reference.empty()` to tell the two kinds of end apart, so a reference must not
// have an empty name.
endpoint endpoint_of(const Types::port_type& p) {
  if (const auto* dp = std::get_if<Types::Def_port>(&p)) return {"", dp->port->name};
  const auto& rp = std::get<Types::Ref_port>(p);
  return {rp.reference->name, rp.port->name};
}

// The whole pattern goes through the translation, not just the arrow, so a language may change how
// the two ends are joined.
std::string arrow(const std::string& s, const std::string& t) {
  return Printf::sprintf(I18n::ftransl("%s -> %s"), s, t);
}

std::string cannot_create(const std::string& description) { return "Can not create " + description + ": "; }

// The description of a new dependence in its error messages, made only for
// an error.
std::string dependence_description_of(const endpoint& s, const endpoint& t) {
  return std::string("dependence from ") + string_of_port(s) + " to " + string_of_port(t);
}

// Callers rely on this never returning: they have no code for a missing reference after the call.
[[noreturn]] void no_reference(const std::string& library, const std::string& name, const std::string& description,
                               const std::string& reference) {
  throw Failure(cannot_create(description) + "definition " + library + "/" + name + " has no reference " + reference);
}

// The port check once the owning definition is known.
void check_port_of(const algorithm_definition_ptr& owner, const endpoint& e, const std::string& description) {
  // An empty port name passes, since such an end names only a reference or the definition itself.
  // A name that is given must exist, in whatever direction; the direction is tested later, when
  // the port is resolved.
  if (e.port.empty() || detail::own_port(owner, e.port)) return;
  throw Failure(cannot_create(description) + "there is no port " + string_of_port(e));
}
// The same through the index, for the new dependence (s, t).
void check_port_of(const detail::def_index& idx, const algorithm_definition_ptr& owner, const endpoint& e,
                   const endpoint& s, const endpoint& t) {
  // The description is built inside the throw, so a dependence that passes costs no string
  // building.
  if (e.port.empty() || idx.port(owner, e.port)) return;
  throw Failure(cannot_create(dependence_description_of(s, t)) + "there is no port " + string_of_port(e));
}

// Both the test on the index and the one on a plain definition end here, so the two give the same
// message.
[[noreturn]] void io_ports_refused(const std::pair<endpoint, endpoint>& ends) {
  throw Failure(
      get_dpd_error_msg(string_of_port(ends.first), string_of_port(ends.second), I18n::transl("[I/O port(s)]")));
}

}  // namespace

// ---------------------------------------------------------------------------
// The index of a definition

namespace detail {

// The hash of each part is mixed with the shifted result so far, so the order of the parts counts:
// reference "a" with port "b" and reference "b" with port "a" normally hash apart. Equality of
// keys still decides, so a collision costs time and not correctness.
std::size_t def_index::key_hash::operator()(const key& k) const {
  std::size_t h = std::hash<std::string_view>{}(std::get<0>(k));
  h ^= std::hash<std::string_view>{}(std::get<1>(k)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= std::hash<std::int64_t>{}(std::get<2>(k)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

def_index::def_index(algorithm_definition_ptr d, bool dependences) : d_(std::move(d)) {
  // `d` has been moved from, so the body must go through `d_`. `try_emplace` leaves an existing
  // entry alone, which is why the first of two references with the same name is the one found.
  for (const auto& r : d_->references) references_.try_emplace(r->name, r);
  // The dependences are counted in list order, and counting one may already build the port table
  // of the definition its destination refers to.
  if (dependences)
    for (const auto& dp : d_->dependences) add_dependence(dp);
}

reference_ptr def_index::reference(const std::string& name) const {
  const reference_ptr* r = references_.find(name);
  return r == nullptr ? nullptr : *r;
}

// The key is a view of `r->name`, so the reference must stay alive and keep its name as long as
// the index is used.
void def_index::add_reference(const reference_ptr& r) { references_.try_emplace(r->name, r); }

// The arguments are numbers of additional items, hence the current sizes are added. With 10
// references indexed and 5 announced, room is made for 15.
void def_index::reserve(std::size_t references, std::size_t dependences) {
  references_.reserve(references_.size() + references);
  into_.reserve(into_.size() + dependences);
  from_.reserve(from_.size() + dependences);
}

// The tables are a cache filled from const methods, which is why `ports_` is mutable. The key is
// the address of the definition, so `owner` must outlive the index. The returned reference stays
// valid when other tables are added, because an `unordered_map` does not move its elements.
const def_index::port_table& def_index::ports_of(const algorithm_definition_ptr& owner) const {
  const auto [it, fresh] = ports_.try_emplace(owner.get());
  if (fresh)
    for (const auto& p : owner->ports) {
      // `emplace` does nothing when the key is there already, so both maps keep the first port in
      // list order.
      it->second.by_name.emplace(p->name, p);
      it->second.by_name_and_direction.emplace(std::pair{p->name, p->dir}, p);
      if (p->dir == direction::InOut) it->second.inout = true;
    }
  return it->second;
}

port_ptr def_index::port(const algorithm_definition_ptr& owner, const std::string& name) const {
  const auto& t = ports_of(owner).by_name;
  const auto it = t.find(name);
  return it == t.end() ? nullptr : it->second;
}

port_ptr def_index::port_io(const algorithm_definition_ptr& owner, direction dir, const std::string& name) const {
  const auto& t = ports_of(owner).by_name_and_direction;
  auto it = t.find({name, dir});
  // The exact direction wins over InOut wherever the two ports stand in the list; InOut is only
  // the fallback, as such a port can serve at either end.
  if (it == t.end()) it = t.find({name, direction::InOut});
  return it == t.end() ? nullptr : it->second;
}

bool def_index::has_port(const algorithm_definition_ptr& owner, const std::string& name, direction dir) const {
  return ports_of(owner).by_name_and_direction.count({name, dir}) != 0;
}

// This asks about the definition's own ports only. An InOut port of a referenced definition does
// not count here; those are tracked through `from_to_io_`.
bool def_index::has_inout_port() const { return ports_of(d_).inout; }

bool def_index::holds(const key_counts& m, std::int64_t value, const endpoint& e) {
  return m.count(key{e.reference, e.port, value}) != 0;
}

bool def_index::destination_conflict(std::int64_t value, const endpoint& e) const { return holds(into_, value, e); }
bool def_index::source_conflict(std::int64_t value, const endpoint& e) const { return holds(from_, value, e); }
bool def_index::source_conflict_with_io(std::int64_t value, const endpoint& e) const {
  return holds(from_to_io_, value, e);
}

namespace {

// The (reference name, port name) of one end, as views of the names the
// records hold; "" for the definition's own port.
std::pair<std::string_view, std::string_view> end_names(const Types::port_type& p) {
  if (const auto* dp = std::get_if<Types::Def_port>(&p)) return {std::string_view(), dp->port->name};
  const auto& rp = std::get<Types::Ref_port>(p);
  return {rp.reference->name, rp.port->name};
}

// The condition value of `get_cnd_content`, without copying the port name.
std::int64_t dependence_value(const condition_type& c) {
  // A port condition counts by its value alone, without its port name, while a constant is reduced
  // to 0 or 1. A constant 5 therefore gives 1 and shares its key with a port condition of value 1.
  if (const auto* p = std::get_if<Types::Port_condition>(&c)) return p->value;
  return std::get<Types::Constant_condition>(c).value == 0 ? 0 : 1;
}

}  // namespace

// Files a dependence under its two ends and its condition value. The keys are views of names held
// by the records of `dp`, so `dp` must be kept by the definition while the index lives.
void def_index::add_dependence(const dependence_ptr& dp) {
  const auto [s_reference, s_port] = end_names(dp->source);
  const auto [t_reference, t_port] = end_names(dp->destination);
  const std::int64_t value = dependence_value(dp->condition);
  // An Iterate dependence is left out here and so never blocks another one at its destination. It
  // is still counted by source below.
  if (dp->dpd_class != dependence_class::Iterate) ++into_[key{t_reference, t_port, value}];
  ++from_[key{s_reference, s_port, value}];
  const auto* rp = std::get_if<Types::Ref_port>(&dp->destination);
  // The flag of the port table is tested first, which spares the lookup by name for the
  // definitions that have no InOut port.
  if (rp && ports_of(rp->reference->definition).inout &&
      has_port(rp->reference->definition, rp->port->name, direction::InOut))
    ++from_to_io_[key{s_reference, s_port, value}];
}

// ---------------------------------------------------------------------------
// Adding a dependence

namespace {

// Turns the names of a description into pointers to the actual ports and references, and builds
// the record without adding it to the definition. Any failure therefore leaves the definition as
// it was.
dependence_ptr create(const dependence_description& dd, const def_index& idx) {
  const algorithm_definition_ptr& d = idx.definition();
  auto resolve = [&](const endpoint& e, bool source) -> Types::port_type {
    try {
      auto found = [](port_ptr p) {
        if (!p) throw Not_found();
        return p;
      };
      // Directions are seen from inside the definition: its own In port delivers data and so is a
      // source, and its own Out port is a destination. For a reference it is the reverse, Out as
      // source and In as destination. `port_io` accepts an InOut port in each case.
      if (e.reference.empty())
        return Types::Def_port{found(idx.port_io(d, source ? direction::In : direction::Out, e.port))};
      reference_ptr r = find_reference(idx, e.reference);
      return Types::Ref_port{r, found(idx.port_io(r->definition, source ? direction::Out : direction::In, e.port))};
    } catch (const Not_found&) {
      // The message shows both ends of the dependence but names the port of the end being
      // resolved.
      throw Failure(get_dpd_error_msg(string_of_port(dd.source), string_of_port(dd.destination),
                                      Printf::sprintf(I18n::ftransl("[port %s does not exit]"), e.port)));
    }
  };
  // The destination is resolved first, so when both ports are missing the message is about the
  // destination's.
  Types::port_type destination = resolve(dd.destination, false);
  Types::port_type source = resolve(dd.source, true);
  return Types::make_dependence(
      Types::dependence_type{std::move(source), std::move(destination), dd.dpd_class, dd.condition});
}

// Breadth-first search along the dependences between references. With b -> c and c -> a present,
// asking from b to a expands b, then c, and finds a. An empty name, meaning the definition itself,
// is on no path. A name equal to itself is reached at once, before the delay test, and an unknown
// `from` fails in `find_reference`.
bool reaches(const def_index& idx, const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  if (from == to) return true;
  // A delay breaks a cycle, so no path is followed out of one. The loop below leaves out
  // dependences into delays for the same reason.
  if (Types::is_delay(find_reference(idx, from)->definition->algo_class)) return false;
  // The references each reference feeds, delays left out.
  const algorithm_definition_ptr& d = idx.definition();
  std::unordered_map<std::string, std::vector<std::string>> successors;
  for (const auto& dp : d->dependences) {
    const auto* s = std::get_if<Types::Ref_port>(&dp->source);
    const auto* t = std::get_if<Types::Ref_port>(&dp->destination);
    // Dependences with an own port at either end are dropped too: nothing inside the definition
    // leads from its outputs back to its inputs.
    if (!s || !t || t->reference->name.empty() || Types::is_delay(t->reference->definition->algo_class)) continue;
    successors[s->reference->name].push_back(t->reference->name);
  }
  std::unordered_set<std::string> visited;
  std::deque<std::string> frontier{from};
  while (!frontier.empty()) {
    const std::string x = std::move(frontier.front());
    frontier.pop_front();
    const auto it = successors.find(x);
    if (it == successors.end()) continue;
    for (const auto& y : it->second) {
      if (y == to) return true;
      // A name is queued only at its first visit, so the search ends even when the dependences
      // already contain a cycle. `from` is not marked at the start and may be expanded once more,
      // which changes nothing in the result.
      if (visited.insert(y).second) frontier.push_back(y);
    }
  }
  return false;
}

// The flag tells whether the dependence may be created. False comes with an error text, true with
// an empty text or with a cycle warning, so a caller must look at the text even on success. The
// tests run in order and the first that fails gives the message. References named by the ends must
// exist, or the lookups fail.
std::pair<bool, std::string> connectable_in(const def_index& idx, std::int64_t value, const endpoint& s,
                                            const endpoint& t, bool skip_cycle_test) {
  const auto [type_s, class_s] = prt_info(idx, s);
  const auto [type_t, class_t] = prt_info(idx, t);
  // Classes are compared before types, so joining a precedence port to a data port is reported as
  // a class error whatever the types.
  if (classes_conflict(class_s, class_t))
    return {false, Printf::sprintf(I18n::ftransl("Error - classes (%s VS %s)"), Port::string_of_port_class(class_s),
                                   Port::string_of_port_class(class_t))};
  if (types_conflict(type_s, type_t))
    return {false, Printf::sprintf(I18n::ftransl("Error - types (%s VS %s)"), type_s, type_t)};
  // A destination is fed by one dependence per condition value.
  if (class_t != port_class::Precedence_Port && idx.destination_conflict(value, t))
    return {false, Printf::sprintf(I18n::ftransl("Error - destination: %s"), string_of_port_long(t))};
  // A source feeding an input/output port of a reference feeds nothing else.
  const bool t_inout =
      !t.reference.empty() && idx.has_port(find_reference(idx, t.reference)->definition, t.port, direction::InOut);
  // The rule has to hold in both orders of creation. If a.o already feeds the InOut port b.io for
  // value 0, a new a.o -> c.i for value 0 is refused by the first test; if a.o -> c.i came first,
  // a.o -> b.io is refused by the second. Under value 1 neither clashes.
  if (idx.source_conflict_with_io(value, s) || (t_inout && idx.source_conflict(value, s)))
    return {false, Printf::sprintf(I18n::ftransl("Error - source: %s"), string_of_port_long(s))};
  if (skip_cycle_test) return {true, ""};
  // The new dependence goes from s to t, so it closes a cycle exactly when s can already be
  // reached from t. This is only a warning, and the result stays true.
  if (reaches(idx, t.reference, s.reference))
    return {true, Printf::sprintf(I18n::ftransl("Warning - cycle (%s -> %s)"), string_of_port_long(s),
                                  string_of_port_long(t))};
  return {true, ""};
}

void check_reference_in(const std::string& library, const std::string& name, const endpoint& s, const endpoint& t,
                        const std::string& reference, const def_index& idx) {
  if (!reference.empty() && !idx.reference(reference))
    no_reference(library, name, dependence_description_of(s, t), reference);
}

}  // namespace

// Runs every check before the first change: own InOut ports, references, periods, ports, then the
// connection rules. Only then are the planned periods applied and the dependence stored. A failure
// at any earlier step leaves the definition untouched, so new checks belong before `plan.apply()`.
std::vector<std::string> add_dependence(const std::string& library, const std::string& name, def_index& idx,
                                        const dependence_description& dd, bool skip_cycle_test, bool reading) {
  const endpoint& s = dd.source;
  const endpoint& t = dd.destination;
  const algorithm_definition_ptr& d = idx.definition();
  if (idx.has_inout_port()) io_ports_refused({s, t});
  // Both references are checked before anything looks them up, so that a wrong name gives a
  // message about the definition and not the internal error of `find_reference`.
  check_reference_in(library, name, s, t, s.reference, idx);
  check_reference_in(library, name, s, t, t.reference, idx);
  // Period changes wait in the plan until the dependence is added, so that
  // a refused dependence leaves every period as it was.
  period_plan plan;
  std::vector<std::string> warnings;
  // A precedence dependence skips the two period checks.
  if (!is_precedence(dd.dpd_class)) {
    warnings = check_dpd_periods(s, t, idx, plan);
    check_period_port(s, t, idx, plan);
  }
  // The port names are checked as the caller gave them, before a precedence dependence has them
  // replaced below. An empty one passes.
  for (const endpoint* e : {&s, &t})
    check_port_of(idx, e->reference.empty() ? d : find_reference(idx, e->reference)->definition, *e, s, t);
  give_port_period(s, t, idx, plan);

  endpoint s2 = s, t2 = t;
  // Whatever ports the caller named, a precedence dependence joins the two fixed precedence ports.
  // The connection test, the record and the messages from here on use `s2` and `t2`.
  if (is_precedence(dd.dpd_class)) {
    s2.port = "precedence_out";
    t2.port = "precedence_in";
  }
  const auto [ok, message] = connectable_in(idx, get_cnd_content(dd.condition).value, s2, t2, skip_cycle_test);
  if (!ok)
    throw Failure(I18n::transl("Can not create dependence") + " " + arrow(string_of_port(s2), string_of_port(t2)) +
                  " (5)." + I18n::transl(":") + message);
  // Resolving the ports can still fail, so it must come before the plan is applied.
  dependence_ptr dp = create({s2, t2, dd.dpd_class, dd.condition}, idx);
  if (!reading) plan.apply();
  // The list and the index must be updated together: the cycle search reads the list, the conflict
  // tests read the index. Missing one of them would let a later dependence in the same edit pass
  // wrongly.
  d->dependences.push_back(dp);
  idx.add_dependence(dp);
  // A cycle warning is thrown when the dependence is already stored. A caller that catches
  // `Basic::Warning` must treat the dependence as added, unlike after a `Failure`.
  if (!message.empty()) throw Basic::Warning(message);
  return warnings;
}

}  // namespace detail

std::string get_dpd_error_msg(const std::string& source, const std::string& destination, const std::string& detail) {
  return I18n::transl("Error on dependence") + " " + arrow(source, destination) + " " + detail;
}

std::string get_dpd_warning_msg(const std::pair<std::string, std::string>& ends, const std::string& detail) {
  return I18n::transl("Warning on dependence") + " " + arrow(ends.first, ends.second) + " " + detail;
}

// Only ports and references are looked up, so the dependences are not indexed. Periods, conflicts
// and cycles are not checked here, and the record is not added to `d`.
dependence_ptr dependence_create(const dependence_description& dd, const algorithm_definition_ptr& d) {
  return detail::create(dd, detail::def_index(d, false));
}

// Each call indexes the whole definition anew. To add many dependences, build one index and call
// `detail::add_dependence` on it repeatedly.
std::vector<std::string> dependence_add(const std::string& library, const std::string& name,
                                        const dependence_description& dd, bool skip_cycle_test) {
  detail::def_index idx(Application::get_algo_definition(library, name));
  return detail::add_dependence(library, name, idx, dd, skip_cycle_test);
}

// Replaces the pointers of the record by names and a plain condition value, the form that the
// conflict tests on lists of contents compare.
dependence_content get_dpd_content(const dependence_ptr& dp) {
  return {endpoint_of(dp->source), endpoint_of(dp->destination), dp->dpd_class, get_cnd_content(dp->condition)};
}

// Asks the question without changing the definition. The index needs the dependences here, since
// the conflict tests count them.
std::pair<bool, std::string> connectable(const std::string& library, const std::string& name, std::int64_t value,
                                         const endpoint& s, const endpoint& t, bool skip_cycle_test) {
  return detail::connectable_in(detail::def_index(Application::get_algo_definition(library, name)), value, s, t,
                                skip_cycle_test);
}

// The index goes without dependences because the search reads them from the definition's own list.
bool exists_path(const std::string& library, const std::string& name, const std::string& from, const std::string& to) {
  return detail::reaches(detail::def_index(Application::get_algo_definition(library, name), false), from, to);
}

// ---------------------------------------------------------------------------
// The individual checks

bool is_precedence(dependence_class c) { return c == dependence_class::Precedence; }

// True when exactly one of the two is a precedence port. Two precedence ports agree, and so do two
// ports of any other classes.
bool classes_conflict(port_class source, port_class destination) {
  return (source == port_class::Precedence_Port) != (destination == port_class::Precedence_Port);
}

// Types are compared as text, with no conversion between them: "int" and "float" conflict.
bool types_conflict(const std::string& a, const std::string& b) { return a != b; }

// The same rule as the indexed test, by a pass over the list: Iterate dependences are ignored, and
// two dependences into one port conflict only for equal condition values.
bool destination_conflict(const std::vector<dependence_content>& contents, std::int64_t value, const endpoint& e) {
  return std::any_of(contents.begin(), contents.end(), [&](const dependence_content& c) {
    return c.dpd_class != dependence_class::Iterate && c.condition.value == value && c.destination == e;
  });
}

// Unlike the destination test, this one counts Iterate dependences too.
bool source_conflict(const std::vector<dependence_content>& contents, std::int64_t value, const endpoint& e) {
  return std::any_of(contents.begin(), contents.end(),
                     [&](const dependence_content& c) { return c.condition.value == value && c.source == e; });
}

bool source_conflict_with_io(const std::string& library, const std::string& name,
                             const std::vector<dependence_content>& contents, std::int64_t value, const endpoint& e) {
  return std::any_of(contents.begin(), contents.end(), [&](const dependence_content& c) {
    // The question about the port comes last, so it is asked only for contents whose source and
    // value already match.
    return c.source == e && c.condition.value == value && is_input_output_reference_port(library, name, c.destination);
  });
}

void check_dpd_io_ports(const std::pair<endpoint, endpoint>& ends, const algorithm_definition_ptr& d) {
  const auto& ports = d->ports;
  if (std::any_of(ports.begin(), ports.end(), [](const port_ptr& p) { return p->dir == direction::InOut; }))
    io_ports_refused(ends);
}

void check_reference(const std::string& library, const std::string& name, const std::string& description,
                     const std::string& reference, const std::vector<reference_ptr>& references) {
  // An empty name stands for the definition itself, which needs no reference.
  if (reference.empty()) return;
  if (std::none_of(references.begin(), references.end(),
                   [&reference](const reference_ptr& r) { return r->name == reference; }))
    no_reference(library, name, description, reference);
}

// The port is sought in the definition itself or in the one that the first reference of that name
// points to. `check_reference` has to come first: an unknown reference ends in an internal error
// here.
void check_port(const algorithm_definition_ptr& d, const endpoint& e, const std::vector<reference_ptr>& references,
                const std::string& description) {
  if (e.reference.empty()) return check_port_of(d, e, description);
  for (const auto& r : references)
    if (r->name == e.reference) return check_port_of(r->definition, e, description);
  detail::internal_error("find_reference");
}

// ---------------------------------------------------------------------------
// Removal

void dependence_delete(const std::string& library, const std::string& name, const endpoint& s, const endpoint& t,
                       const condition_content& c) {
  const algorithm_definition_ptr d = Application::get_algo_definition(library, name);
  const condition_type cond = condition_create(c);
  std::erase_if(d->dependences,
                [&](const dependence_ptr& dp) { return dp->condition == cond && endpoint_of(dp->destination) == t; });
  detail::port_period_zero(s, t, d);
}

// ---------------------------------------------------------------------------
// Conditions

std::pair<std::string, std::vector<std::int64_t>> get_conditions(const std::string& library, const std::string& name) {
  const algorithm_definition_ptr d = Application::get_algo_definition(library, name);
  std::set<condition_type> seen;
  std::string port;
  std::vector<std::int64_t> values;
  auto note = [&](const condition_type& c) {
    const auto* pc = std::get_if<Types::Port_condition>(&c);
    // Duplicates are judged on the whole condition, port name included, so the same value under
    // two port names would be listed twice.
    if (!pc || !seen.insert(c).second) return;
    // The port name comes from the first condition met, in the order of the three loops below. It
    // is read before the values are sorted, so it need not belong to the smallest one.
    if (values.empty()) port = pc->port;
    values.push_back(pc->value);
  };
  for (const auto& r : d->references) note(r->condition);
  for (const auto& dp : d->dependences) note(dp->condition);
  for (const Types::Port_condition& c : d->conditions) note(c);
  std::sort(values.begin(), values.end());
  return {port, values};
}

// A definition whose conditions are all constants counts as not conditioned.
bool conditioned(const std::string& library, const std::string& name) {
  const auto [port, values] = get_conditions(library, name);
  return !port.empty() || !values.empty();
}

// Puts one condition on every reference and dependence, replacing whatever they had.
void condition(const std::string& library, const std::string& name, const condition_content& c) {
  const algorithm_definition_ptr d = Application::get_algo_definition(library, name);
  const condition_type cond = condition_create(c);
  for (const auto& r : d->references) r->condition = cond;
  for (const auto& dp : d->dependences) dp->condition = cond;
  // The definition has that one body now.
  d->conditions.clear();
  // Only a port condition is recorded in the list; after a constant one it stays empty, and
  // `get_conditions` then finds nothing.
  if (const auto* pc = std::get_if<Types::Port_condition>(&cond)) d->conditions.push_back(*pc);
}

// Removes the body that belongs to one condition: the references and dependences carrying exactly
// it, and its entry in the list. Items under other conditions stay.
void condition_delete(const std::string& library, const std::string& name, const condition_content& c) {
  const algorithm_definition_ptr d = Application::get_algo_definition(library, name);
  const condition_type cond = condition_create(c);
  std::erase_if(d->references, [&cond](const reference_ptr& r) { return r->condition == cond; });
  std::erase_if(d->dependences, [&cond](const dependence_ptr& dp) { return dp->condition == cond; });
  // The list holds bare port conditions, so each is wrapped in the variant to be compared. A
  // constant condition matches none of them.
  std::erase_if(d->conditions, [&cond](const Types::Port_condition& k) { return condition_type(k) == cond; });
}

// A condition port has to be a plain input of type "int". An InOut port does not qualify, and the
// type name must match exactly.
bool check_condition_port(const std::string& port, const algorithm_definition_ptr& d) {
  return std::any_of(d->ports.begin(), d->ports.end(), [&port](const port_ptr& p) {
    return p->dir == direction::In && p->name == port && p->type_name == "int";
  });
}

}  // namespace Algorithm
