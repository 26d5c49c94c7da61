/*
 * Keeps the table of definitions and the main reference in step as definitions are added, renamed,
 * removed or chosen as main. The main reference counts among the callers of its definition
 * although no body holds it, so replacing or removing it also means unregistering it there. Table
 * searches and walks pass straight to the definition table, while the dependency order and the
 * size estimate are worked out here from the calls and graphs of the definitions.
 */
#include "common/napp.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/definition_internal.hpp"

namespace Napp {

napp create() { return napp(); }

void add_def(std::shared_ptr<definition> d, napp& a) { a.defs.enter(std::move(d)); }

// Constness stops at the table: a const application still hands out definitions that can be
// modified.
definition& find_def(const std::string& lib, const std::string& name, const napp& a) { return a.defs.find(lib, name); }

bool exists_def(const std::function<bool(const definition&)>& p, const napp& a) { return a.defs.exists_def(p); }

void iter_def(const std::function<void(definition&)>& f, const napp& a) { a.defs.iter_def(f); }

void set_as_main(definition& d, std::vector<Symbolic::expression> args, napp& a) {
  Reference::create_options o;
  o.period = Definition::get_hyper_period(d).value_or(0);
  // The new reference is made before the old one is dropped, so an exception here leaves the
  // previous entry point in place.
  const vertex r = Reference::create(d.header.name, d, std::move(args), o);
  if (a.entry_point) Definition::remove_caller(*a.entry_point, Reference::get_def(*a.entry_point));
  a.entry_point = r;
}

std::optional<vertex> get_entry_point(const napp& a) { return a.entry_point; }

vertex get_entry_point_or_fail(const napp& a) {
  if (!a.entry_point) throw Failure("No main definition");
  return *a.entry_point;
}

definition& get_main_def_or_fail(const napp& a) { return Reference::get_def(get_entry_point_or_fail(a)); }

bool has_changed(const napp& a) { return a.changed; }
// Adding, removing, renaming or choosing a main definition leaves this flag alone; the code that
// makes the edit sets it.
void set_changed(napp& a) { a.changed = true; }
void set_uptodate(napp& a) { a.changed = false; }

bool is_main_def(const definition& d, const napp& a) {
  return a.entry_point && Definition::equal(Reference::get_def(*a.entry_point), d);
}

bool is_called_from_main(const definition& d, const napp& a) {
  return a.entry_point && Definition::get_topmost_calling_defs(d).mem(&Reference::get_def(*a.entry_point));
}

void remove_def(definition& d, napp& a) {
  // The main reference goes first because it has no containing body: the loop over callers below
  // skips such references and would leave the entry point calling d.
  if (is_main_def(d, a)) {
    Definition::remove_caller(*a.entry_point, d);
    a.entry_point.reset();
  }
  // d's own binding goes; d lives until the end of this operation.
  const std::shared_ptr<definition> keep = a.defs.remove_binding_of(d);
  for (const vertex& v : Definition::get_callers(d))
    if (Definition::def_body* b = Reference::get_container(v)) Definition::Body::remove_reference(v, *b);
  // The references of d's bodies no longer call anything from the model.
  Definition::iter_impl([](Definition::def_body& b) { Definition::detail::unregister_references(b); }, d);
}

void set_def_name(const std::string& name, definition& d, napp& a) {
  // The name is part of the table key, so the binding is taken out before the name changes. A
  // definition the table does not bind yields null here and is only renamed.
  std::shared_ptr<definition> keep = a.defs.remove_binding_of(d);
  Definition::set_name(name, d);
  if (keep) a.defs.enter(std::move(keep));
}

void set_def_description(const std::string& text, definition& d, napp&) { Definition::set_description(text, d); }

bool is_referenced_library(const napp& a, const std::string& lib) {
  return a.defs.exists_def([&](const definition& d) {
    // Calls between definitions of the same library do not count as references to it.
    if (d.header.lib == lib) return false;
    for (const definition* c : Definition::detail::called_defs(d))
      if (c->header.lib == lib) return true;
    return false;
  });
}

std::vector<definition*> get_all_local_defs_in_reverse_dep_order(const napp& a) {
  // Layers of Kahn's algorithm: a definition joins the layer after the one
  // that places the last of its local callees.
  const Definition::Set locals =
      a.defs.fold_def([](definition& d, Definition::Set s) { return Definition::is_local(d) ? s.add(&d) : s; },
                      Definition::Set());
  std::unordered_map<const definition*, std::size_t> waiting;  // local callees not placed yet
  std::unordered_map<const definition*, std::vector<definition*>> callers;
  std::vector<definition*> layer;
  locals.iter([&](definition* d) {
    std::size_t n = 0;
    for (definition* c : Definition::detail::called_defs(*d))
      if (locals.mem(c)) {
        // The count and the callers entry grow together, so the countdown below reaches zero
        // exactly when the last counted callee has been placed.
        ++n;
        callers[c].push_back(d);
      }
    waiting[d] = n;
    if (n == 0) layer.push_back(d);
  });
  auto score = [](const definition* d) {
    // Indexed by the position of the alternative in the class variant, so a new or reordered
    // alternative needs this table changed too.
    static const int by_class[] = {0, 4, 1, 2, 3};  // Sensor, Actuator, Constant, Function, Delay
    return by_class[d->header.cls.index()];
  };
  std::vector<std::vector<definition*>> layers;
  std::size_t placed = 0;
  while (!layer.empty()) {
    std::stable_sort(layer.begin(), layer.end(), [&](const definition* x, const definition* y) {
      const int sx = score(x), sy = score(y);
      return sx != sy ? sx < sy : x->header.name < y->header.name;
    });
    placed += layer.size();
    std::vector<definition*> next;
    for (const definition* d : layer)
      for (definition* c : callers[d])
        if (--waiting[c] == 0) next.push_back(c);
    // The next layer in id order, as the set of local definitions gives it.
    std::sort(next.begin(), next.end(), [](const definition* x, const definition* y) { return x->header.id < y->header.id; });
    layers.push_back(std::move(layer));
    layer = std::move(next);
  }
  // Members of a cycle never reach zero, nor do definitions that call into one: if A calls B, and
  // B and C call each other, all three stay unplaced.
  if (placed < static_cast<std::size_t>(locals.cardinal())) {
    locals.iter([&](definition* d) {
      if (waiting[d] != 0) Definition::detail::check_no_cycle_below(*d);
    });
    // Reached only if none of the checks above threw.
    throw Failure("Cycle in the call hierarchy of the local definitions");
  }
  // Both levels are reversed: layers {S, C} and {F} come out as F, C, S, which read backwards puts
  // callees first.
  std::vector<definition*> out;
  for (auto l = layers.rbegin(); l != layers.rend(); ++l) out.insert(out.end(), l->rbegin(), l->rend());
  return out;
}

// An estimate from object sizes alone; text, ports and snapshots are not added. A body with 3
// vertices and 2 edges adds one body, 3 references and 4 dependences.
std::size_t footprint(const napp& a) {
  std::size_t n = sizeof(napp);
  auto count = [&](const definition& d) {
    n += sizeof(definition);
    Definition::iter_impl(
        [&](Definition::def_body& b) {
          const Definition::graph& g = Definition::body_access::raw(b);
          n += sizeof(Definition::def_body) + static_cast<std::size_t>(g.nb_vertex()) * sizeof(Reference::reference) +
               static_cast<std::size_t>(g.nb_edges()) * 2 * sizeof(Basictypes::dependence);
        },
        d);
  };
  a.defs.iter_def(count);
  // Detached definitions are outside the table, so the walk above does not meet them.
  for (const auto& d : a.detached) count(*d);
  return n;
}

}  // namespace Napp
