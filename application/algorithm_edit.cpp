// Changes to existing algorithm definitions: the main algorithm, names,
// descriptions, references and ports, moves, deletions with their cascades,
// and the global names of parameters.
#include <algorithm>
#include <unordered_set>

#include "application/algorithm.hpp"
#include "application/algorithm_detail.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "common/coord.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"

namespace Algorithm {

using Types::direction;

namespace {

// Throws Failure when the definition does not exist, so the functions below use the result without
// a null check.
algorithm_definition_ptr lookup(const std::string& library, const std::string& name) {
  return Application::get_algo_definition(library, name);
}

// Adds a relative displacement: (10, 20) moved by (-3, 5) gives (7, 25). The result is in the
// Coord2d form, whatever form the old position had.
Types::coord2d moved(const Types::coord2d& position, std::pair<std::int64_t, std::int64_t> delta) {
  const auto [x, y] = Coord::pos_of_coord2d(position);
  return Types::Coord2d{x + delta.first, y + delta.second};
}

// True only for an end on a reference's port. An end on the definition's own port does not match,
// even if that port shares its name with one of the references.
bool ref_end_named(const Types::port_type& end, const std::unordered_set<std::string>& names) {
  const auto* rp = std::get_if<Types::Ref_port>(&end);
  return rp && names.count(rp->reference->name) != 0;
}

// Removes the references of those names and every dependence with an end on
// a port of one of them.
void remove_references(const algorithm_definition_ptr& d, const std::unordered_set<std::string>& names) {
  // A dependence goes as soon as one of its ends matches, so none is left attached to a reference
  // that the next statement takes out of the list.
  std::erase_if(d->dependences, [&names](const dependence_ptr& dp) {
    return ref_end_named(dp->source, names) || ref_end_named(dp->destination, names);
  });
  std::erase_if(d->references, [&names](const reference_ptr& r) { return names.count(r->name) != 0; });
}

}  // namespace

// ---------------------------------------------------------------------------
// Main algorithm

void algo_main_set(const name_pair& definition, std::vector<Symbolic::expression> values) {
  const algorithm_definition_ptr d = lookup(definition.first, definition.second);
  // Values pair with parameters by position. On any difference in length the whole list is
  // replaced by zeros: with three parameters and two values, the two given values are dropped as
  // well and the result is 0.0 three times.
  if (values.size() != d->arguments_names.size())
    values.assign(d->arguments_names.size(), Symbolic::expression(Symbolic::Float{0.0}));
  Application::algo_main_set(d, std::move(values));
}

// Compares names, not records, through algo_main_get_strings, so the answer follows the definition
// model when one is loaded and the classic main algorithm otherwise.
bool algo_is_main(const std::string& library, const std::string& name) {
  const Application::main_strings main = Application::algo_main_get_strings();
  return main.library == library && main.name == name;
}

// Replaces the values and keeps the main algorithm. Unlike algo_main_set, it does not compare
// their number with the parameter names.
void algo_main_arguments_values_set(std::vector<Symbolic::expression> values) {
  Application::algo_main_arguments_values_set(std::move(values));
}

// bind_parameters matches values to these names by position, so a new order changes which value
// each parameter gets. The values stored in references to this definition are not touched.
void algo_arguments_names_set(const std::string& library, const std::string& name, std::vector<std::string> names) {
  lookup(library, name)->arguments_names = std::move(names);
}

// ---------------------------------------------------------------------------
// Definitions

void definition_modify_name(const std::string& library, const std::string& old_name, const std::string& new_name) {
  // Looked up before the names are compared, so an unknown definition fails even when the name
  // would not change.
  const algorithm_definition_ptr d = lookup(library, old_name);
  if (old_name == new_name) return;
  if (Application::algo_definition_exists(library, new_name))
    throw Failure("Definition " + new_name + " defined twice: " + "ignoring second definition.");
  // The rename goes through the application's table because that table is indexed by library and
  // name; writing d->name directly would leave the definition filed under its old name.
  Application::algo_definition_rename(d, new_name);
  Architecture::operator_durations_rename(library, old_name, new_name);
}

void definition_modify_description(const std::string& library, const std::string& name, std::string text) {
  lookup(library, name)->description = std::move(text);
}

void definition_modify_code_phases(const std::string& library, const std::string& name,
                                   std::vector<Types::code_generation_phase> phases) {
  lookup(library, name)->code_phases = std::move(phases);
}

// Sets absolute values, unlike the moves further down, which add a displacement.
void algo_dimension_window_change(const std::string& library, const std::string& name, std::int64_t x, std::int64_t y) {
  lookup(library, name)->dimension = Types::Coord2d{x, y};
}

// ---------------------------------------------------------------------------
// References

void reference_modify(const std::string& library, const std::string& name, const std::string& old_reference,
                      const std::string& new_reference, std::vector<Symbolic::expression> values, std::int64_t period) {
  const algorithm_definition_ptr d = lookup(library, name);
  // A reference may keep its own name, so the duplicate check runs only when the name changes. It
  // comes before the first assignment: a refused name leaves the name, values and period as they
  // were.
  if (old_reference != new_reference &&
      exists_reference(d, [&new_reference](const reference_ptr& r) { return r->name == new_reference; }))
    throw Failure(detail::defined_twice("Reference %s defined twice", new_reference));
  const reference_ptr r = find_reference(old_reference, d);
  // The record is changed in place, so a dependence end that holds this reference sees the new
  // name without an update.
  r->name = new_reference;
  r->arguments_values = std::move(values);
  r->period = period;
}

void reference_modify_description(const std::string& library, const std::string& name, const std::string& reference,
                                  std::string text) {
  // Only the first reference of that name is changed; when none matches, the search ends in
  // Not_found.
  for (const auto& r : lookup(library, name)->references)
    if (r->name == reference) {
      r->description = std::move(text);
      return;
    }
  throw Not_found();
}

// Passing no repetition removes the one the reference had.
void repetition_factor_modify(const std::string& library, const std::string& name, const std::string& reference,
                              std::optional<Types::repetition> repetition) {
  find_reference(reference, lookup(library, name))->repetition = std::move(repetition);
}

void ref_move(const std::string& library, const std::string& name, const std::string& reference,
              std::pair<std::int64_t, std::int64_t> delta) {
  const reference_ptr r = find_reference(reference, lookup(library, name));
  r->position = moved(r->position, delta);
}

// ---------------------------------------------------------------------------
// Ports

void port_modify(const std::string& library, const std::string& name, const std::string& old_port, Types::direction dir,
                 const std::string& new_port, std::string type_name, Symbolic::expression dim, std::int64_t order) {
  const algorithm_definition_ptr d = lookup(library, name);
  // Two ports may share a name if their directions differ, so the new name is looked up in this
  // direction only. The direction itself does not change here; it serves to find the port.
  if (old_port != new_port && Port::exists_port(std::optional<std::string>(new_port), std::optional(dir), d->ports))
    throw Failure(detail::defined_twice("Port %s defined twice (with the same direction)", new_port));
  const port_ptr p = Port::find_port(std::optional(dir), old_port, d->ports);
  p->name = new_port;
  p->type_name = std::move(type_name);
  p->dim = std::move(dim);
  // A new order number does not move the port within the list; sort_ports does that as a separate
  // step.
  p->order = order;
}

void sort_ports(const algorithm_definition_ptr& d) { d->ports = detail::sorted_ports(d->ports); }

void port_move(const std::string& library, const std::string& name, const std::string& port, Types::direction dir,
               std::pair<std::int64_t, std::int64_t> delta) {
  const port_ptr p = Port::find_port(std::optional(dir), port, lookup(library, name)->ports);
  p->position = moved(p->position, delta);
}

// ---------------------------------------------------------------------------
// Deletions

void port_delete(const std::string& library, const std::string& name, const std::string& port,
                 std::optional<direction> dir) {
  const algorithm_definition_ptr d = lookup(library, name);
  // Without a direction, every port of that name is deleted. With one, only the exact direction
  // matches: asking for In leaves an InOut port in place.
  auto deleted = [&](const port_ptr& p) { return p->name == port && (!dir || p->dir == *dir); };
  // Inside the definition its own ports appear as Def_port ends. In the definitions that call it
  // the same ports appear as Ref_port ends, which ref_end handles.
  auto own_end = [&](const Types::port_type& end) {
    const auto* dp = std::get_if<Types::Def_port>(&end);
    return dp && deleted(dp->port);
  };
  std::erase_if(d->dependences,
                [&](const dependence_ptr& dp) { return own_end(dp->source) || own_end(dp->destination); });

  // The dependences on that port of every reference to the definition.
  auto ref_end = [&](const Types::port_type& end) {
    // The port name is not enough here: another definition may have a port of the same name, so
    // the reference must also call d.
    const auto* rp = std::get_if<Types::Ref_port>(&end);
    return rp && deleted(rp->port) && definition_equal(rp->reference->definition, d);
  };
  for (const auto& u : Application::get_algo_definitions()) {
    if (!exists_reference(u, [&d](const reference_ptr& r) { return definition_equal(r->definition, d); })) continue;
    std::erase_if(u->dependences,
                  [&](const dependence_ptr& dp) { return ref_end(dp->source) || ref_end(dp->destination); });
  }

  // Erased from a copy, which then replaces the list in sorted order. The dependences went first,
  // so none outlives its port.
  std::vector<port_ptr> kept = d->ports;
  std::erase_if(kept, deleted);
  d->ports = detail::sorted_ports(kept);
}

void ref_delete(const std::string& library, const std::string& name, const std::string& reference) {
  remove_references(lookup(library, name), {reference});
}

void algo_delete(const std::string& library, const std::string& name) {
  // Callers come first: each loses its references to the deleted definition, with the dependences
  // attached to them. Only the contents of the listed definitions change in this loop, not the
  // list being walked; the definition itself is taken out afterwards.
  for (const auto& u : Application::get_algo_definitions()) {
    std::unordered_set<std::string> callers;
    for (const auto& r : u->references)
      if (r->definition->library == library && r->definition->name == name) callers.insert(r->name);
    if (!callers.empty()) remove_references(u, callers);
  }
  if (Application::algo_definition_exists(library, name)) Application::algo_definition_remove({library, name});
  // This still works after the removal, because the application record holds the main algorithm
  // separately from the table of definitions.
  if (algo_is_main(library, name)) Application::algo_main_clear();
}

// ---------------------------------------------------------------------------
// Global names of parameters

namespace {

// The pairs (parameter, global name) of a definition reached by a prefix.
Symbolic::substitution own_global_names(const algorithm_definition_ptr& d, const std::vector<std::string>& prefix) {
  // The whole path is put before each name, which keeps parameters of the same name apart when
  // they are reached by different paths.
  const std::string s = string_of_path(prefix);
  Symbolic::substitution pairs;
  pairs.reserve(d->arguments_names.size());
  for (const auto& a : d->arguments_names) pairs.emplace_back(a, s + a);
  return pairs;
}

// The pairs of a definition followed by those of its callers.
Symbolic::substitution nested_global_names(const algorithm_definition_ptr& d, const std::vector<std::string>& prefix,
                                           const Symbolic::substitution& outer) {
  // The definition's own pairs go ahead of the callers', so an inner parameter comes before an
  // outer one of the same name.
  Symbolic::substitution pairs = own_global_names(d, prefix);
  pairs.insert(pairs.end(), outer.begin(), outer.end());
  return pairs;
}

// The bindings of the called definition's parameters to the values, which
// are written in the context whose renaming is `pairs`.
void bind_parameters(std::vector<std::pair<std::string, Symbolic::expression>>& out, const algorithm_definition_ptr& d,
                     const std::string& prefix, const std::vector<Symbolic::expression>& values,
                     const Symbolic::substitution& pairs) {
  // Parameter k gets values[k]; values beyond the last parameter are not used. The name takes the
  // callee's prefix while the value is renamed in the caller's context, since that is where it was
  // written.
  for (std::size_t k = 0; k < d->arguments_names.size(); ++k) {
    const std::string& n = d->arguments_names[k];
    if (k < values.size())
      out.emplace_back(prefix + n, Symbolic::renamevariables(values[k], pairs));
    else
      out.emplace_back(n, Symbolic::expression(Symbolic::Var{""}));
  }
}

}  // namespace

// The path is a library, a definition, then reference names going down. For {L, A, r, s} three
// levels are collected: A, the definition r calls, and the one s calls.
Symbolic::substitution globalvariablenames_of_localvariablenames(const std::vector<std::string>& path) {
  const std::string library = path.size() >= 2 ? path[0] : "";
  const std::string name = path.size() >= 2 ? path[1] : "";
  algorithm_definition_ptr d = lookup(library, name);
  std::vector<std::string> prefix{library, name};
  std::vector<Symbolic::substitution> levels{own_global_names(d, prefix)};
  for (std::size_t k = 2; k < path.size(); ++k) {
    const auto& refs = d->references;
    const auto r = std::find_if(refs.begin(), refs.end(), [&](const reference_ptr& x) { return x->name == path[k]; });
    // A name that matches no reference ends the descent, and the levels found so far make the
    // result.
    if (r == refs.end()) break;
    d = (*r)->definition;
    prefix.push_back(path[k]);
    levels.push_back(own_global_names(d, prefix));
  }
  Symbolic::substitution out;
  // Levels come out from the deepest up: for {L, A, r}, the pairs of the definition called by r
  // precede those of A.
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) out.insert(out.end(), it->begin(), it->end());
  return out;
}

Symbolic::expression globalexpression_of_localexpression(const std::vector<std::string>& path,
                                                         const Symbolic::expression& e) {
  return Symbolic::renamevariables(e, globalvariablenames_of_localvariablenames(path));
}

std::vector<std::pair<std::string, Symbolic::expression>> context_global() {
  const Application::main_strings main = Application::algo_main_get_strings();
  std::vector<std::pair<std::string, Symbolic::expression>> out;
  if (main.library.empty() && main.name.empty()) return out;
  const algorithm_definition_ptr m = lookup(main.library, main.name);
  const std::vector<std::string> root{main.library, main.name};
  const Symbolic::substitution root_pairs = own_global_names(m, root);
  // The main algorithm has no caller here, so its values are renamed with its own pairs.
  bind_parameters(out, m, string_of_path(root), main.arguments, root_pairs);

  // The walk of a definition: first the walks of its hierarchical callees,
  // in reference order, then the bindings of every callee's parameters.
  // Hierarchies can be deep: an explicit stack, and the definitions on the
  // current path to refuse a definition that calls itself.
  struct frame {
    algorithm_definition_ptr d;
    std::vector<std::string> path;
    Symbolic::substitution pairs;  // the renaming in this definition's context
    std::size_t next = 0;
  };
  std::vector<frame> stack;
  // Holds only the definitions from the root to the current frame. A definition called by two
  // sibling references is walked once for each; it is refused only when met again below itself.
  std::unordered_set<const Types::algorithm_definition*> on_path{m.get()};
  stack.push_back({m, root, root_pairs});
  while (!stack.empty()) {
    frame& f = stack.back();
    const auto& refs = f.d->references;
    while (f.next < refs.size() && Types::is_atomic(*refs[f.next]->definition)) ++f.next;
    if (f.next < refs.size()) {
      // The index advances before the push, so the walk resumes at the following reference when
      // this frame is on top again.
      const reference_ptr r = refs[f.next++];
      if (!on_path.insert(r->definition.get()).second)
        throw Failure(std::string("Definition ") +
                      Basic::string_of_ref_type(r->definition->library, r->definition->name) + " calls itself.");
      std::vector<std::string> path = f.path;
      path.push_back(r->name);
      // f.pairs already holds every outer level, so adding the callee's own pairs is enough at any
      // depth.
      Symbolic::substitution pairs = nested_global_names(r->definition, path, f.pairs);
      stack.push_back({r->definition, std::move(path), std::move(pairs)});  // f is not used after this
      continue;
    }
    // Atomic callees got no frame, but their parameters are bound here. If A calls hierarchical B
    // and atomic C, and B calls atomic D, the output holds the bindings of A, then D, then B and
    // C.
    for (const auto& r : refs) {
      std::vector<std::string> path = f.path;
      path.push_back(r->name);
      bind_parameters(out, r->definition, string_of_path(path), r->arguments_values, f.pairs);
    }
    // Frees the definition for a later reference that calls it from another branch.
    on_path.erase(f.d.get());
    stack.pop_back();
  }
  return out;
}

}  // namespace Algorithm
