// Connections between operator and medium references, the gates they go
// through, and the links the adequation reads.
#include <algorithm>
#include <functional>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/architecture_detail.hpp"
#include "common/utils.hpp"

namespace Architecture {

namespace {

// The gate of that name among the gates of a definition; null when none.
const Types::gate* find_gate(const Types::operator_definition& d, const std::string& name) {
  // The whole list is scanned in order, so when two gates share a name the first one is returned.
  const auto g =
      std::find_if(d.gates.begin(), d.gates.end(), [&name](const Types::gate& x) { return x.gate_name == name; });
  // The result points into the definition's own gate list: it must not be kept across a change to
  // that list, such as the one operator_gates_save makes.
  return g == d.gates.end() ? nullptr : &*g;
}

}  // namespace

namespace detail {

// The argument is moved into a_ first, so the loops must read a_; the parameter is null by then.
// emplace leaves an existing entry alone, which is why the first of two references with the same
// name is the one found later.
arch_index::arch_index(Types::architecture_ptr a) : a_(std::move(a)) {
  for (const auto& r : a_->operators) operators_.emplace(r->name, r);
  for (const auto& r : a_->media) media_.emplace(r->name, r);
  // Existing connections are only recorded. Passing them to add would append them a second time,
  // to the very list being walked.
  for (const auto& c : a_->connections) record(c);
}

Types::operator_reference_ptr arch_index::operator_ref(const std::string& name) const {
  const auto it = operators_.find(name);
  return it == operators_.end() ? nullptr : it->second;
}

Types::medium_reference_ptr arch_index::medium_ref(const std::string& name) const {
  const auto it = media_.find(name);
  return it == media_.end() ? nullptr : it->second;
}

bool arch_index::gate_connected(const std::string& opr, const std::string& gate) const {
  return gates_.count({opr, gate}) != 0;
}

bool arch_index::connected(const std::string& opr, const std::string& medium) const {
  return links_.count({opr, medium}) != 0;
}

std::size_t arch_index::connections_of(const std::string& medium) const {
  const auto it = per_medium_.find(medium);
  return it == per_medium_.end() ? 0 : it->second;
}

// The index takes its copy before the move empties r. A second reference of the same name is still
// appended to the architecture, but lookups keep returning the first.
void arch_index::add(Types::operator_reference_ptr r) {
  operators_.emplace(r->name, r);
  a_->operators.push_back(std::move(r));
}

void arch_index::add(Types::medium_reference_ptr r) {
  media_.emplace(r->name, r);
  a_->media.push_back(std::move(r));
}

// Recording comes first because it reads the names through the pointers of c, which the move takes
// away.
void arch_index::add(Types::connection c) {
  record(c);
  a_->connections.push_back(std::move(c));
}

// The two sets ignore a repeated pair, while the counter grows with each connection, so a pair
// listed twice in the architecture counts as two connections of its medium.
void arch_index::record(const Types::connection& c) {
  gates_.emplace(c.opr->name, c.gate.gate_name);
  links_.emplace(c.opr->name, c.medium->name);
  ++per_medium_[c.medium->name];
}

// The first failing check gives the reason, and the order matters: both references are known to
// exist before their definitions are dereferenced. Nothing is changed, so the answer holds only
// until the next addition.
std::pair<bool, std::string> connectable(const arch_index& idx, const std::string& opr_name, const std::string& gate,
                                         const std::string& medium) {
  const auto opr = idx.operator_ref(opr_name);
  if (!opr) return {false, "Operator " + opr_name + " doesn't exist."};
  const auto med = idx.medium_ref(medium);
  if (!med) return {false, "Medium " + medium + " doesn't exist."};
  if (idx.gate_connected(opr_name, gate)) return {false, "This gate is already connected."};
  if (idx.connected(opr_name, medium)) return {false, "This operator is already connected to this medium."};
  const Types::gate* g = find_gate(*opr->definition, gate);
  if (!g) return {false, "No such gate."};
  // Gates name the medium definition they accept without its library.
  if (g->medium_type != med->definition->name)
    return {false, "Operator gate and medium definition have different types (names)."};
  // Only a SamPP medium has a limit on its number of connections; with another bus type the checks
  // end here.
  if (Application::mediadef(med->definition->library, med->definition->name)->bus != Types::bustype::SamPP)
    return {true, ""};
  // With 0 or 1 connections recorded there is still room for this one; with 2 the medium is full
  // and the connection is refused.
  if (idx.connections_of(medium) < 2) return {true, ""};
  return {false, "Point to point media already connected to two operators/"};
}

void connection_add(arch_index& idx, const connection_spec& c) {
  // A positive answer also proves that the operator, the gate and the medium exist, so the lookups
  // below can be dereferenced without testing them again.
  const auto [allowed, reason] = connectable(idx, c.operator_name, c.gate_name, c.medium_name);
  if (!allowed)
    throw Failure("Can't create connection from " + c.operator_name + "." + c.gate_name + " to " + c.medium_name +
                  " :\n" + reason);
  const auto opr = idx.operator_ref(c.operator_name);
  idx.add(Types::connection{opr, *find_gate(*opr->definition, c.gate_name), idx.medium_ref(c.medium_name)});
}

}  // namespace detail

std::pair<bool, std::string> connectable(const std::string& library, const std::string& name,
                                         const std::pair<std::string, std::string>& operator_gate,
                                         const std::string& medium) {
  // Declared outside the try block so that only the lookup is guarded: its Failure becomes a
  // negative answer with the same message, and other exceptions pass through.
  Types::architecture_ptr a;
  try {
    a = Application::get_architecture(library, name);
  } catch (const Failure& e) {
    return {false, e.msg()};
  }
  // The index is built for this single question, at the cost of a pass over the architecture's
  // lists. Code that asks many times should keep one arch_index and use the detail form.
  return detail::connectable(detail::arch_index(a), operator_gate.first, operator_gate.second, medium);
}

void connection_add(const std::string& library, const std::string& name, const connection_spec& c) {
  // The index holds the pointer that get_architecture returned, so the connection is added to that
  // same architecture. Unlike connectable above, a failed lookup is not caught here.
  detail::arch_index idx(Application::get_architecture(library, name));
  detail::connection_add(idx, c);
}

// Builds the connection from the given lists without adding it to an architecture. The rules of
// connectable are not applied: neither the medium type nor gates already in use are looked at, and
// a missing name raises Not_found.
Types::connection connection_create(const connection_spec& c, const std::vector<Types::operator_reference_ptr>& oprs,
                                    const std::vector<Types::medium_reference_ptr>& media) {
  const auto o = std::find_if(oprs.begin(), oprs.end(), [&c](const auto& r) { return r->name == c.operator_name; });
  const auto m = std::find_if(media.begin(), media.end(), [&c](const auto& r) { return r->name == c.medium_name; });
  if (o == oprs.end() || m == media.end()) throw Not_found();
  const Types::gate* g = find_gate(*(*o)->definition, c.gate_name);
  if (!g) throw Not_found();
  return Types::connection{*o, *g, *m};
}

void connection_delete(const std::string& library, const std::string& name, const std::string& opr,
                       const std::string& gate, const std::string& medium) {
  // Operator, gate and medium must all match. Removing a connection that isn't there is no error.
  // An arch_index built before this call still counts the removed connection and must not be used
  // afterwards.
  std::erase_if(Application::get_architecture(library, name)->connections, [&](const Types::connection& c) {
    return c.opr->name == opr && c.gate.gate_name == gate && c.medium->name == medium;
  });
}

connection_spec connection_content(const Types::connection& c) {
  return {c.opr->name, c.gate.gate_name, c.medium->name};
}

// Replaces the gates of a definition, then drops the connections that relied on gates it no longer
// has. With old gates x, y and given gates z, y, the kept list is y, the added list is z, and the
// result is y, z.
void operator_gates_save(const std::string& library, const std::string& name,
                         const std::vector<Types::gate_spec>& gates) {
  const auto def = Application::operatordef(library, name);
  const auto given = gates_of_string(gates);
  // The kept gates in their old order, then the new ones in the given order;
  // a gate whose medium type changed is removed and added again.
  auto kept = Utils::intersection(def->gates, given);
  // Computed while def->gates still holds the old gates; after the assignment below, nothing would
  // count as new.
  const auto added = Utils::exclusion(given, def->gates);
  kept.insert(kept.end(), added.begin(), added.end());
  def->gates = std::move(kept);
  for (const auto& a : Application::current().architectures)
    std::erase_if(a->connections, [&def](const Types::connection& c) {
      // A connection holds its own copy of the gate, and the whole gate is compared: one whose
      // medium type changed is no longer found, and its connection goes too. The new gates must
      // therefore be in place before this runs.
      return *c.opr->definition == *def &&
             std::find(def->gates.begin(), def->gates.end(), c.gate) == def->gates.end();
    });
}

const std::string& gate_name(const Types::gate& g) { return g.gate_name; }

// The reference leads into the optional, so the caller must keep that optional alive while using
// it.
const Types::gate& gate_of_gateoption(const std::optional<Types::gate>& g) {
  if (!g) throw Failure("Architecture.gate_of_gateoption");
  return *g;
}

// Links run from the operator to each medium it is connected to, in the order of the connections.
// The gate is given on the operator's end; the medium's end has none.
std::vector<Types::link> get_links_of_processor(const Types::architecture& a,
                                                const Types::operator_reference_ptr& r) {
  std::vector<Types::link> out;
  for (const auto& c : a.connections)
    if (c.opr->name == r->name)
      out.push_back({{Types::Operator{r}, c.gate}, {Types::Medium{c.medium}, std::nullopt}});
  return out;
}

// The same connections seen from the medium: it is the first end of each link, and the gate stands
// on the second.
std::vector<Types::link> get_links_of_medium(const Types::architecture& a, const Types::medium_reference_ptr& r) {
  std::vector<Types::link> out;
  for (const auto& c : a.connections)
    if (c.medium->name == r->name)
      out.push_back({{Types::Medium{r}, std::nullopt}, {Types::Operator{c.opr}, c.gate}});
  return out;
}

// Reads the links stored in the reference itself, which connection_add and connection_delete leave
// untouched; the two functions above compute theirs from the connections instead. The result lives
// as long as the reference.
const std::vector<Types::link>& get_neighbours_of_operator(const Types::operator_class& c) {
  if (const auto* o = std::get_if<Types::Operator>(&c)) return o->ref->links;
  return std::get<Types::Medium>(c).ref->links;
}

bool operator_reference_equal(const Types::operator_reference_ptr& a, const Types::operator_reference_ptr& b) {
  return a->name == b->name;
}

bool medium_reference_equal(const Types::medium_reference_ptr& a, const Types::medium_reference_ptr& b) {
  return a->name == b->name;
}

const std::string& operator_class_name(const Types::operator_class& c) {
  if (const auto* o = std::get_if<Types::Operator>(&c)) return o->ref->name;
  return std::get<Types::Medium>(c).ref->name;
}

// The kind is compared as well as the name, so an operator and a medium that share a name stay
// different.
bool operator_equal(const Types::operator_class& a, const Types::operator_class& b) {
  return a.index() == b.index() && operator_class_name(a) == operator_class_name(b);
}

// Uses just what operator_equal compares, the name and the kind, so equal values have equal
// hashes. Change the two together.
std::size_t operator_hash(const Types::operator_class& c) {
  return std::hash<std::string>{}(operator_class_name(c)) ^ c.index();
}

}  // namespace Architecture
