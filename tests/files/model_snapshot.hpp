// The whole application model, as values that compare field by field: what
// a saved file must give back when it is read again. Shared by the writer's
// tests and the write fuzz target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"

namespace Model_snapshot {

using port_fields = std::tuple<std::string, Types::direction, std::string, Symbolic::expression, Types::port_class,
                               std::int64_t, Types::coord2d, std::int64_t>;

struct definition_snapshot {
  std::string library, name;
  Types::algorithm_class algo_class;
  std::vector<std::string> arguments_names;
  std::vector<port_fields> ports;
  std::vector<Algorithm::reference_content> references;
  std::vector<Algorithm::dependence_content> dependences;
  Types::coord2d dimension;
  std::string description;
  std::vector<Types::code_generation_phase> code_phases;
  std::vector<Algorithm::condition_content> conditions;  // sorted
  bool operator==(const definition_snapshot&) const = default;
};

struct group_snapshot {
  std::string name;
  std::vector<std::pair<Types::ref_path, Types::attachtype>> references;
  bool tmp = false;
  bool operator==(const group_snapshot&) const = default;
};

struct model_snapshot {
  std::string description;
  std::vector<Application::library> libraries;
  std::vector<definition_snapshot> algorithms;
  Application::main_strings main_algorithm;
  std::vector<Architecture::operator_definition_content_t> operators;
  std::vector<Architecture::medium_definition_content_t> media;
  std::vector<Architecture::architecture_content_t> architectures;
  Types::name_pair main_architecture;
  std::vector<group_snapshot> groups;
  std::vector<Application::constraint> constraints;
  std::vector<Application::absolute_constraint> absolute_constraints;
  std::vector<Application::relative_constraint> relative_constraints;
  bool operator==(const model_snapshot&) const = default;
};

// The names of the parts where two snapshots differ.
inline std::string differences(const model_snapshot& a, const model_snapshot& b) {
  std::string out;
  auto part = [&out](bool same, const char* name) {
    if (!same) out += std::string(out.empty() ? "" : ", ") + name;
  };
  part(a.description == b.description, "description");
  part(a.libraries == b.libraries, "libraries");
  part(a.algorithms.size() == b.algorithms.size(), "number of algorithm definitions");
  for (std::size_t i = 0; i < std::min(a.algorithms.size(), b.algorithms.size()); ++i) {
    const auto& x = a.algorithms[i];
    const auto& y = b.algorithms[i];
    const std::string n = "algorithm " + x.library + "/" + x.name + " ";
    part(x.library == y.library && x.name == y.name, (n + "name").c_str());
    part(x.algo_class == y.algo_class, (n + "class").c_str());
    part(x.arguments_names == y.arguments_names, (n + "parameters").c_str());
    part(x.ports == y.ports, (n + "ports").c_str());
    part(x.references == y.references, (n + "references").c_str());
    part(x.dependences == y.dependences, (n + "dependences").c_str());
    part(x.dimension == y.dimension, (n + "dimension").c_str());
    part(x.description == y.description, (n + "description").c_str());
    part(x.code_phases == y.code_phases, (n + "code phases").c_str());
    part(x.conditions == y.conditions, (n + "conditions").c_str());
  }
  part(a.main_algorithm == b.main_algorithm, "main algorithm");
  // For the architecture side, the names in order and the first that
  // differs.
  auto items = [&part](const auto& x, const auto& y, const std::string& what) {
    if (x == y) return;
    std::string names = what + " (";
    for (const auto* l : {&x, &y}) {
      for (const auto& d : *l) names += d.library + "/" + d.name + " ";
      names += l == &x ? "| " : "";
    }
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i)
      if (!(x[i] == y[i])) {
        names += "; first difference: " + x[i].library + "/" + x[i].name;
        break;
      }
    part(false, (names + ")").c_str());
  };
  items(a.operators, b.operators, "operator definitions");
  items(a.media, b.media, "medium definitions");
  items(a.architectures, b.architectures, "architectures");
  part(a.main_architecture == b.main_architecture, "main architecture");
  part(a.groups == b.groups, "operation groups");
  part(a.constraints == b.constraints, "constraints");
  part(a.absolute_constraints == b.absolute_constraints, "absolute constraints");
  part(a.relative_constraints == b.relative_constraints, "relative constraints");
  return out;
}

// The definitions of libraries come from the library files, in the order
// their includes are read, which a saved file changes (it includes every
// library first): they are listed apart, by library and name; the file's
// own keep their order.
template <class T>
void library_ones_apart(std::vector<T>& l) {
  const auto own = std::stable_partition(l.begin(), l.end(), [](const T& d) { return !d.library.empty(); });
  std::sort(l.begin(), own, [](const T& a, const T& b) { return std::tie(a.library, a.name) < std::tie(b.library, b.name); });
}

// Saving writes the parts of the model that keep no meaningful order in an
// order of its own: the algorithm definitions each after those they call,
// the duration tables sorted, and no description as the empty one. The
// snapshot lists them so. An internal definition is saved without code
// phases (the file format has no place for them), so the snapshot leaves
// them out; an old file's repetition without port pairs is saved as the
// plain factor, the same repetition, and the snapshot lists it so. The
// references and dependences of one definition are saved body by body, each
// condition's together: one condition's items stay in their order, but the
// order across conditions says nothing (bodies of one condition value
// written apart read back as one), so the snapshot lists them by condition,
// and the conditions of the bodies (an empty body's included) sorted.
inline model_snapshot snapshot() {
  const auto& app = Application::current();
  model_snapshot m;
  m.description = app.description.value_or("");
  m.libraries = app.libraries;
  for (const auto& d : Application::get_algo_definitions()) {
    const auto c = Algorithm::get_def_content(d);
    definition_snapshot s{c.library,   c.name,        c.algo_class, c.arguments_names, {}, c.references,
                          c.dependences, c.dimension, c.description, c.code_phases, c.conditions};
    std::sort(s.conditions.begin(), s.conditions.end());
    for (const auto& p : c.ports)
      s.ports.emplace_back(p->name, p->dir, p->type_name, p->dim, p->cls, p->order, p->position, p->period);
    if (std::holds_alternative<Types::Internal>(c.algo_class)) s.code_phases.clear();
    const auto by_condition = [](const auto& a, const auto& b) { return a.condition < b.condition; };
    std::stable_sort(s.references.begin(), s.references.end(), by_condition);
    std::stable_sort(s.dependences.begin(), s.dependences.end(), by_condition);
    for (auto& r : s.references) {
      const auto* old_form = r.repetition ? std::get_if<Types::Factor_with_iterations>(&*r.repetition) : nullptr;
      if (old_form != nullptr && old_form->iterations.empty()) r.repetition = Types::Factor{old_form->factor};
    }
    m.algorithms.push_back(std::move(s));
  }
  std::sort(m.algorithms.begin(), m.algorithms.end(), [](const auto& a, const auto& b) {
    return std::tie(a.library, a.name) < std::tie(b.library, b.name);
  });
  m.main_algorithm = Application::algo_main_get_strings();
  for (const auto& d : app.operator_definitions) {
    m.operators.push_back(Architecture::operator_definition_content(*d));
    std::sort(m.operators.back().durations.begin(), m.operators.back().durations.end());
  }
  for (const auto& d : app.medium_definitions) {
    m.media.push_back(Architecture::medium_definition_content(*d));
    std::sort(m.media.back().durations.begin(), m.media.back().durations.end());
  }
  for (const auto& a : app.architectures) m.architectures.push_back(Architecture::architecture_content(*a));
  library_ones_apart(m.operators);
  library_ones_apart(m.media);
  library_ones_apart(m.architectures);
  m.main_architecture = Application::get_main_archi();
  for (const auto& g : app.operation_groups) m.groups.push_back({g->name, g->references, g->tmp});
  m.constraints.assign(app.constraints.begin(), app.constraints.end());
  // An absolute constraint on a group that does not exist, or on a
  // temporary one, constrains nothing, and is not saved.
  for (const auto& c : app.absolute_constraints) {
    const Types::og_ptr g = app.operation_groups.find(c.first);
    if (g && !g->tmp) m.absolute_constraints.push_back(c);
  }
  m.relative_constraints.assign(app.relative_constraints.begin(), app.relative_constraints.end());
  return m;
}

}  // namespace Model_snapshot
