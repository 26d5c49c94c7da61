// Connections between operator and medium references, the gates they go
// through, and the links the adequation reads.
#include <algorithm>
#include <functional>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/utils.hpp"

namespace Architecture {

std::pair<bool, std::string> connectable(const std::string& library, const std::string& name,
                                         const std::pair<std::string, std::string>& operator_gate,
                                         const std::string& medium) {
  // Named references, not a structured binding: clang before 16 cannot
  // capture a binding in a lambda (the fuzzing build uses clang).
  const std::string& opr_name = operator_gate.first;
  const std::string& gate = operator_gate.second;
  Types::operator_reference_ptr opr;
  Types::medium_reference_ptr med;
  try {
    opr = operator_reference(library, name, opr_name);
    med = medium_reference(library, name, medium);
  } catch (const Failure& e) {
    return {false, e.msg()};
  }
  const auto a = Application::get_architecture(library, name);
  for (const auto& c : a->connections)
    if (c.opr->name == opr_name && c.gate.gate_name == gate) return {false, "This gate is already connected."};
  for (const auto& c : a->connections)
    if (c.opr->name == opr_name && c.medium->name == medium)
      return {false, "This operator is already connected to this medium."};
  const auto& gates = opr->definition->gates;
  const auto g =
      std::find_if(gates.begin(), gates.end(), [&gate](const Types::gate& x) { return x.gate_name == gate; });
  if (g == gates.end()) return {false, "No such gate."};
  // Gates name the medium definition they accept without its library.
  if (g->medium_type != med->definition->name)
    return {false, "Operator gate and medium definition have different types (names)."};
  if (Application::mediadef(med->definition->library, med->definition->name)->bus != Types::bustype::SamPP)
    return {true, ""};
  const auto n = std::count_if(a->connections.begin(), a->connections.end(),
                               [&medium](const Types::connection& c) { return c.medium->name == medium; });
  if (n < 2) return {true, ""};
  return {false, "Point to point media already connected to two operators/"};
}

void connection_add(const std::string& library, const std::string& name, const connection_spec& c) {
  const auto a = Application::get_architecture(library, name);
  const auto [allowed, reason] = connectable(library, name, {c.operator_name, c.gate_name}, c.medium_name);
  if (!allowed)
    throw Failure("Can't create connection from " + c.operator_name + "." + c.gate_name + " to " + c.medium_name +
                  " :\n" + reason);
  a->connections.push_back(connection_create(c, a->operators, a->media));
}

Types::connection connection_create(const connection_spec& c, const std::vector<Types::operator_reference_ptr>& oprs,
                                    const std::vector<Types::medium_reference_ptr>& media) {
  const auto o = std::find_if(oprs.begin(), oprs.end(), [&c](const auto& r) { return r->name == c.operator_name; });
  const auto m = std::find_if(media.begin(), media.end(), [&c](const auto& r) { return r->name == c.medium_name; });
  if (o == oprs.end() || m == media.end()) throw Not_found();
  const auto& gates = (*o)->definition->gates;
  const auto g = std::find_if(gates.begin(), gates.end(),
                              [&c](const Types::gate& x) { return x.gate_name == c.gate_name; });
  if (g == gates.end()) throw Not_found();
  return Types::connection{*o, *g, *m};
}

void connection_delete(const std::string& library, const std::string& name, const std::string& opr,
                       const std::string& gate, const std::string& medium) {
  std::erase_if(Application::get_architecture(library, name)->connections, [&](const Types::connection& c) {
    return c.opr->name == opr && c.gate.gate_name == gate && c.medium->name == medium;
  });
}

connection_spec connection_content(const Types::connection& c) {
  return {c.opr->name, c.gate.gate_name, c.medium->name};
}

void operator_gates_save(const std::string& library, const std::string& name,
                         const std::vector<Types::gate_spec>& gates) {
  const auto def = Application::operatordef(library, name);
  const auto given = gates_of_string(gates);
  // The kept gates in their old order, then the new ones in the given order;
  // a gate whose medium type changed is removed and added again.
  auto kept = Utils::intersection(def->gates, given);
  const auto added = Utils::exclusion(given, def->gates);
  kept.insert(kept.end(), added.begin(), added.end());
  def->gates = std::move(kept);
  for (const auto& a : Application::current().architectures)
    std::erase_if(a->connections, [&def](const Types::connection& c) {
      return *c.opr->definition == *def &&
             std::find(def->gates.begin(), def->gates.end(), c.gate) == def->gates.end();
    });
}

const std::string& gate_name(const Types::gate& g) { return g.gate_name; }

const Types::gate& gate_of_gateoption(const std::optional<Types::gate>& g) {
  if (!g) throw Failure("Architecture.gate_of_gateoption");
  return *g;
}

std::vector<Types::link> get_links_of_processor(const Types::architecture& a,
                                                const Types::operator_reference_ptr& r) {
  std::vector<Types::link> out;
  for (const auto& c : a.connections)
    if (c.opr->name == r->name)
      out.push_back({{Types::Operator{r}, c.gate}, {Types::Medium{c.medium}, std::nullopt}});
  return out;
}

std::vector<Types::link> get_links_of_medium(const Types::architecture& a, const Types::medium_reference_ptr& r) {
  std::vector<Types::link> out;
  for (const auto& c : a.connections)
    if (c.medium->name == r->name)
      out.push_back({{Types::Medium{r}, std::nullopt}, {Types::Operator{c.opr}, c.gate}});
  return out;
}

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

bool operator_equal(const Types::operator_class& a, const Types::operator_class& b) {
  return a.index() == b.index() && operator_class_name(a) == operator_class_name(b);
}

std::size_t operator_hash(const Types::operator_class& c) {
  return std::hash<std::string>{}(operator_class_name(c)) ^ c.index();
}

}  // namespace Architecture
