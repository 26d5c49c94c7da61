#include "files/fromalgo.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "application/algorithm.hpp"
#include "application/port.hpp"
#include "common/codemanager.hpp"
#include "common/coord.hpp"
#include "common/dependency.hpp"
#include "common/failure.hpp"
#include "common/flat_map.hpp"
#include "common/printf.hpp"
#include "common/undo_manager.hpp"
#include "common/version.hpp"
#include "files/write.hpp"

namespace Fromalgo {

using Nport::nport;
using Nport::nport_dir;

namespace {

// ---------------------------------------------------------------------------
// Lookups that stay linear over a whole conversion

// The ports of a converted definition by (name, direction). Within one
// direction the later port of a name wins, as `Definition::find_port`, which
// searches each list from its end, would have it.
class port_index {
 public:
  explicit port_index(const definition& d) {
    Definition::iter_ports([&](const nport& p) { ports_.insert_or_assign({p->name, p->dir}, p); }, d);
  }
  // Not_found when the definition has no such port.
  const nport& find(const std::string& name, nport_dir dir) const {
    const auto it = ports_.find({name, dir});
    if (it == ports_.end()) throw Not_found();
    return it->second;
  }
  const nport* find_opt(const std::string& name, nport_dir dir) const {
    const auto it = ports_.find({name, dir});
    return it == ports_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::pair<std::string, nport_dir>, nport> ports_;
};

// Port indexes of the definitions met so far, built on first use. A
// definition's ports do not change while the conversion reads them.
class port_indexes {
 public:
  const port_index& of(const definition& d) {
    auto it = cache_.find(&d);
    if (it == cache_.end()) it = cache_.emplace(&d, port_index(d)).first;
    return it->second;
  }

 private:
  Definition::Table<port_index> cache_;
};

std::shared_ptr<definition> find_converted(const std::string& lib, const std::string& name, Napp_v::t& napp) {
  return napp.get_content().defs.find_opt(lib, name);
}

std::string fq_name(const Types::algorithm_definition& d) {
  return d.library.empty() ? d.name : d.library + "/" + d.name;
}

// The (name, direction) pairs of an old definition's ports.
std::set<std::pair<std::string, Types::direction>> port_keys(const Types::algorithm_definition& d) {
  std::set<std::pair<std::string, Types::direction>> keys;
  for (const auto& p : d.ports) keys.emplace(p->name, p->dir);
  return keys;
}

nport make_port(const Types::port_ptr& p, const std::set<std::pair<std::string, Types::direction>>& keys,
                Coord_mgr::coords_manager& coords) {
  Nport::nport_class cls = convert_port_class(p->cls);
  // A file older than version 7 tells an iterated port by an input and an
  // output port of the same name.
  if (Version::old_file_format() && p->dir != Types::direction::InOut &&
      keys.count({p->name, reverse_dir(p->dir)}) != 0)
    cls = Nport::nport_class::Iterate;
  nport np = Nport::create(p->name, convert_dir(p->dir), cls, p->type_name, p->dim, p->period);
  Coord_mgr::set_port_coords(coords, np, convert_coords(p->position));
  return np;
}

// ---------------------------------------------------------------------------
// One definition, whose callees are converted already

class def_converter {
 public:
  def_converter(const Types::algorithm_definition_ptr& old, Napp_v::t& napp, Coord_mgr::coords_manager& coords,
                port_indexes& indexes)
      : old_(old), napp_(napp), coords_(coords), indexes_(indexes) {}

  void run() {
    const Types::algorithm_definition& o = *old_;
    const std::vector<Types::Port_condition> conditions = collect_conditions();

    def_ = Definition::create(o.library, o.name, convert_class(o.algo_class), o.arguments_names);
    definition& d = *def_;
    Definition::set_description(o.description, d);
    CodeManager::set_code_of_def(o.processors, d);

    // Inputs, then outputs, then input-outputs, each by its order; the
    // precedence ports are those every new definition has already.
    const auto keys = port_keys(o);
    const auto [ins, outs, ios] = Port::partition_ports(Port::sort_ports(o.ports));
    for (const auto* group : {&ins, &outs, &ios})
      for (const auto& p : *group)
        if (p->cls != Types::port_class::Precedence_Port) Definition::add_port(make_port(p, keys, coords_), d);

    own_ = &indexes_.of(d);
    // Each condition added goes in front: the empty bodies first, so that
    // they come after the others.
    const std::vector<Types::Port_condition> empty = empty_bodies(conditions);
    for (auto it = empty.rbegin(); it != empty.rend(); ++it) Definition::add_condition(cond_of(*it), d);
    for (const auto& c : conditions) Definition::add_condition(cond_of(c), d);
    if (!conditions.empty()) check_no_unconditioned_item(conditions.back());

    // Every body is built at once from its references and dependences.
    std::vector<std::pair<Definition::opt_cond, vertex>> refs;
    refs.reserve(o.references.size());
    refs_.reserve(o.references.size());
    for (const auto& r : o.references) {
      const vertex v = convert_ref(std::nullopt, r, napp_, coords_);
      *refs_.try_emplace(r->name).first = v;
      refs.emplace_back(body_condition(r->condition), v);
    }
    std::vector<std::pair<Definition::opt_cond, Basictypes::dependence>> deps;
    deps.reserve(o.dependences.size());
    for (const auto& dep : o.dependences) {
      check_same_body(*dep);
      Definition::opt_cond c = body_condition(dep->condition);
      Definition::def_body& body = Definition::get_impl(c, d);
      const Basictypes::end src = end_of(dep->source, Reference::datap(body));
      const Basictypes::end dst = end_of(dep->destination, Reference::datac(body));
      deps.emplace_back(std::move(c), Dependency::create(src, convert_class_of(*dep), dst));
    }
    Definition::add_all(std::move(refs), std::move(deps), d);
    Definition::set_phases(o.code_phases, d);
    Napp_v::add_def(def_, napp_);
  }

 private:
  // The distinct (port, value) conditions of the dependences, then of the
  // references, in the reverse of their first appearance: each alternative
  // added goes in front, so the bodies end up in the order of appearance.
  std::vector<Types::Port_condition> collect_conditions() const {
    std::vector<Types::Port_condition> out;
    std::set<std::pair<std::string, std::int64_t>> seen;
    auto collect = [&](const Types::condition_type& c) {
      if (const auto* pc = std::get_if<Types::Port_condition>(&c)) {
        if (seen.emplace(pc->port, pc->value).second) out.push_back(*pc);
      } else {
        check_constant(c);
      }
    };
    for (const auto& dep : old_->dependences) collect(dep->condition);
    for (const auto& r : old_->references) collect(r->condition);
    std::reverse(out.begin(), out.end());
    return out;
  }

  // The conditions of the definition's bodies that no item has, in their
  // order. The definition model has no place for such a body beside an
  // unconditioned item, nor on a port that is not an input of the
  // definition: one that holds nothing is then left out.
  std::vector<Types::Port_condition> empty_bodies(const std::vector<Types::Port_condition>& held) const {
    if (old_->conditions.empty()) return {};
    const auto unconditioned = [](const auto& item) {
      return std::holds_alternative<Types::Constant_condition>(item->condition);
    };
    if (std::any_of(old_->references.begin(), old_->references.end(), unconditioned) ||
        std::any_of(old_->dependences.begin(), old_->dependences.end(), unconditioned))
      return {};
    std::set<Types::Port_condition> seen(held.begin(), held.end());
    std::vector<Types::Port_condition> empty;
    for (const Types::Port_condition& c : old_->conditions)
      if (own_->find_opt(c.port, nport_dir::In) != nullptr && seen.insert(c).second) empty.push_back(c);
    return empty;
  }

  // The definition model has no body that never runs: an item under the
  // constant false cannot be carried over, and running it always would
  // change the algorithm.
  // A definition of the definition model has one body, or bodies under
  // conditions: an item without condition ("conditions: true") beside items
  // under one has no body to go to.
  void check_no_unconditioned_item(const Types::Port_condition& first) const {
    const auto refuse = [&](const std::string& item) {
      throw Failure(Printf::sprintf(
          "Definition %s: %s is in a body without condition (conditions: true), but the definition also has "
          "bodies with conditions (%s = %d): put it under a condition, or give the definition no condition.",
          fq_name(*old_), item, first.port, first.value));
    };
    for (const auto& r : old_->references)
      if (std::holds_alternative<Types::Constant_condition>(r->condition)) refuse("reference " + r->name);
    for (const auto& dep : old_->dependences)
      if (std::holds_alternative<Types::Constant_condition>(dep->condition))
        refuse("dependence " + dependence_text(*dep));
  }

  static std::string condition_text(const Types::condition_type& c) {
    if (const auto* pc = std::get_if<Types::Port_condition>(&c)) return pc->port + " = " + std::to_string(pc->value);
    return std::get<Types::Constant_condition>(c).value == 1 ? "true" : "false";
  }

  // A dependence joins references of the body it belongs to: one under
  // another condition has no vertex in that body.
  void check_same_body(const Types::dependence_type& dep) const {
    for (const Types::port_type* e : {&dep.source, &dep.destination}) {
      const auto* r = std::get_if<Types::Ref_port>(e);
      if (r == nullptr || r->reference->condition == dep.condition) continue;
      throw Failure(Printf::sprintf(
          "Definition %s: the dependence %s is under the condition %s, but its reference %s is under %s: a "
          "dependence joins references of its own body.",
          fq_name(*old_), dependence_text(dep), condition_text(dep.condition), r->reference->name,
          condition_text(r->reference->condition)));
    }
  }

  // "r.p -> q": the ends as the file writes them.
  static std::string dependence_text(const Types::dependence_type& dep) {
    const auto end = [](const Types::port_type& p) {
      if (const auto* own = std::get_if<Types::Def_port>(&p)) return own->port->name;
      const auto& r = std::get<Types::Ref_port>(p);
      return r.reference->name + "." + r.port->name;
    };
    return end(dep.source) + " -> " + end(dep.destination);
  }

  // The class of the dependence in the definition model, which has no
  // "data" nor "weak_precedence_data" dependence.
  Nport::nport_class convert_class_of(const Types::dependence_type& dep) const {
    if (dep.dpd_class == Types::dependence_class::Data || dep.dpd_class == Types::dependence_class::Weak_Precedence_Data)
      throw Failure(Printf::sprintf(
          "Not implemented: the %s dependence %s of definition %s; only strong_precedence_data, precedence and "
          "iterate dependences can be converted.",
          Write::string_of_dependence_class(dep.dpd_class), dependence_text(dep), fq_name(*old_)));
    return convert_dpd_class(dep.dpd_class);
  }

  void check_constant(const Types::condition_type& c) const {
    const auto& k = std::get<Types::Constant_condition>(c);
    if (k.value != 1)
      throw Failure(Printf::sprintf("Definition %s: a reference or a dependence under the condition false cannot "
                                    "be converted.",
                                    fq_name(*old_)));
  }

  Cond::cond cond_of(const Types::Port_condition& c) const {
    return Cond::cond{own_->find(c.port, nport_dir::In), c.value};
  }

  Definition::opt_cond body_condition(const Types::condition_type& c) const {
    if (const auto* pc = std::get_if<Types::Port_condition>(&c)) return cond_of(*pc);
    check_constant(c);
    return std::nullopt;
  }

  // A port of the definition itself is an end at the body's boundary vertex;
  // a port of a reference is an end at the new reference, in the definition
  // it calls.
  Basictypes::end end_of(const Types::port_type& e, const vertex& boundary) {
    if (const auto* own = std::get_if<Types::Def_port>(&e))
      return {boundary, own_->find(own->port->name, convert_dir(own->port->dir))};
    const auto& rp = std::get<Types::Ref_port>(e);
    const vertex* found = refs_.find(rp.reference->name);
    if (found == nullptr) throw Not_found();
    const vertex& v = *found;
    return {v, indexes_.of(Reference::get_def(v)).find(rp.port->name, convert_dir(rp.port->dir))};
  }

  const Types::algorithm_definition_ptr& old_;
  Napp_v::t& napp_;
  Coord_mgr::coords_manager& coords_;
  port_indexes& indexes_;
  std::shared_ptr<definition> def_;
  const port_index* own_ = nullptr;
  // The new references by name (the last of a name), keyed by views of the
  // names of the old references, which outlive the conversion.
  Flat_map::flat_map<std::string_view, vertex> refs_;
};

// The iterate self-dependence of reference v from its output port to its
// input port, in the body holding v.
void add_self_iterate(const vertex& v, const nport& out, const nport& in) {
  Definition::def_body* body = Reference::get_container(v);
  Definition::Body::add_dependence(Dependency::create({v, out}, Nport::nport_class::Iterate, {v, in}), *body);
}

// A file older than version 7: the Iterate input and output ports of each
// definition, paired by name, give every reference calling it one iterate
// self-dependence per pair. Ports without a partner of their name are left
// alone.
void pair_iterate_ports(Napp_v::t& napp) {
  Napp_v::iter_def(
      [](definition& d) {
        auto iterate = [](const nport& p) { return Nport::get_class(p) == Nport::nport_class::Iterate; };
        auto [ins, outs, ios] = Definition::get_ports(iterate, d);
        (void)ios;
        std::sort(ins.begin(), ins.end());
        std::sort(outs.begin(), outs.end());
        std::vector<std::pair<nport, nport>> pairs;  // (output, input)
        auto i = ins.begin();
        auto o = outs.begin();
        while (i != ins.end() && o != outs.end()) {
          const int c = (*i)->name.compare((*o)->name);
          if (c < 0) {
            ++i;
          } else if (c > 0) {
            ++o;
          } else {
            pairs.emplace_back(*o++, *i++);
          }
        }
        if (pairs.empty()) return;
        for (const vertex& v : Definition::get_callers(d)) {
          if (Reference::get_container(v) == nullptr) continue;
          for (const auto& [out, in] : pairs) add_self_iterate(v, out, in);
        }
      },
      napp);
}

std::string port_names(const definition& d) {
  std::string names;
  Definition::iter_ports(
      [&](const nport& p) {
        if (!names.empty()) names += ", ";
        names += p->name;
      },
      d);
  return names;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mapped values

Definition::def_class convert_class(const Types::algorithm_class& c) {
  return std::visit(
      [](const auto& k) -> Definition::def_class {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, Types::Constant>)
          return Definition::Constant{};
        else if constexpr (std::is_same_v<K, Types::Sensor>)
          return Definition::Sensor{};
        else if constexpr (std::is_same_v<K, Types::Actuator>)
          return Definition::Actuator{};
        else if constexpr (std::is_same_v<K, Types::Operation>)
          return Definition::Function{};
        else if constexpr (std::is_same_v<K, Types::Delay>)
          return Definition::Delay{k.range};
        else
          throw Invalid_argument("Fromalgo.convert_class");
      },
      c);
}

Nport::nport_dir convert_dir(Types::direction d) {
  switch (d) {
    case Types::direction::In: return nport_dir::In;
    case Types::direction::Out: return nport_dir::Out;
    case Types::direction::InOut: break;
  }
  return nport_dir::InOut;
}

Nport::nport_class convert_port_class(Types::port_class c) {
  switch (c) {
    case Types::port_class::Data_Port:
    case Types::port_class::Delay_Port: return Nport::nport_class::Data;
    case Types::port_class::Precedence_Port: return Nport::nport_class::Precedence;
    case Types::port_class::Delay_Buffer:
    case Types::port_class::Condition_Synchro: break;
  }
  throw Invalid_argument("convert_port_class: unexpected port class");
}

Nport::nport_class convert_dpd_class(Types::dependence_class c) {
  switch (c) {
    case Types::dependence_class::Strong_Precedence_Data: return Nport::nport_class::Data;
    case Types::dependence_class::Precedence: return Nport::nport_class::Precedence;
    case Types::dependence_class::Iterate: return Nport::nport_class::Iterate;
    case Types::dependence_class::Weak_Precedence_Data:
    case Types::dependence_class::Data: break;
  }
  throw Failure("Not implemented");
}

std::pair<std::int64_t, std::int64_t> convert_coords(const Types::coord2d& c) { return Coord::pos_of_coord2d(c); }

Types::direction reverse_dir(Types::direction d) {
  switch (d) {
    case Types::direction::In: return Types::direction::Out;
    case Types::direction::Out: return Types::direction::In;
    case Types::direction::InOut: break;
  }
  return Types::direction::InOut;
}

// ---------------------------------------------------------------------------
// Ports, conditions and references

Nport::nport convert_port(const Types::port_ptr& p, const Types::algorithm_definition_ptr& d,
                          Coord_mgr::coords_manager& coords) {
  return make_port(p, port_keys(*d), coords);
}

Cond::cond convert_condition(const definition& d, const Types::Port_condition& c) {
  const nport p = Definition::find_port(
      [&](const nport& q) { return q->name == c.port && q->dir == nport_dir::In; }, d);
  return Cond::cond{p, c.value};
}

vertex convert_ref(const opt_path& path, const Types::reference_ptr& r, Napp_v::t& napp,
                   Coord_mgr::coords_manager& coords) {
  definition& called = convert_def(path, r->definition, napp, coords);
  Reference::create_options o;
  if (r->repetition)
    o.rep_fact = std::visit([](const auto& rep) { return rep.factor; }, *r->repetition);
  o.period = r->period;
  o.abstract = r->abstract;
  const vertex v = Reference::create(r->name, called, r->arguments_values, o);
  Reference::set_description(r->description, v);
  Coord_mgr::set_ref_coords(coords, v, convert_coords(r->position));
  return v;
}

// ---------------------------------------------------------------------------
// Definitions

definition& convert_def(const opt_path&, const Types::algorithm_definition_ptr& d, Napp_v::t& napp,
                        Coord_mgr::coords_manager& coords) {
  if (auto found = find_converted(d->library, d->name, napp)) return *found;

  // The definitions below d that are not converted yet, each after those it
  // calls (a depth-first walk with its own stack).
  struct frame {
    Types::algorithm_definition_ptr def;
    std::size_t next = 0;
  };
  std::vector<frame> stack{{d}};
  std::unordered_set<const Types::algorithm_definition*> on_stack{d.get()};
  std::unordered_set<const Types::algorithm_definition*> done;
  std::vector<Types::algorithm_definition_ptr> order;
  while (!stack.empty()) {
    frame& f = stack.back();
    if (f.next < f.def->references.size()) {
      Types::algorithm_definition_ptr callee = f.def->references[f.next++]->definition;
      if (done.count(callee.get()) != 0 || find_converted(callee->library, callee->name, napp)) continue;
      if (on_stack.count(callee.get()) != 0)
        throw Failure(Printf::sprintf("Definition %s calls itself through its references.", fq_name(*callee)));
      on_stack.insert(callee.get());
      stack.push_back({std::move(callee)});
      continue;
    }
    on_stack.erase(f.def.get());
    done.insert(f.def.get());
    order.push_back(std::move(f.def));
    stack.pop_back();
  }

  port_indexes indexes;
  for (const auto& x : order)
    if (!find_converted(x->library, x->name, napp)) def_converter(x, napp, coords, indexes).run();
  return Napp_v::find_def(d->library, d->name, napp);
}

void create_iterate_edges_from_rep_factor(const Application::application& app, Napp_v::t& napp) {
  port_indexes indexes;
  // The references of each converted definition by name, built on first use.
  Definition::Table<std::unordered_map<std::string, vertex>> refs_of;
  auto refs_in = [&](const definition& parent) -> const std::unordered_map<std::string, vertex>& {
    auto it = refs_of.find(&parent);
    if (it == refs_of.end()) {
      std::unordered_map<std::string, vertex> names;
      Definition::iter_all_references([&](const vertex& v) { names.emplace(Reference::get_name(v), v); }, parent);
      it = refs_of.emplace(&parent, std::move(names)).first;
    }
    return it->second;
  };

  for (const auto& od : Application::get_algo_definitions(&app)) {
    for (const auto& r : od->references) {
      if (!r->repetition) continue;
      const auto* rep = std::get_if<Types::Factor_with_iterations>(&*r->repetition);
      if (rep == nullptr || rep->iterations.empty()) continue;
      const Types::algorithm_definition& oc = *r->definition;
      const auto called = find_converted(oc.library, oc.name, napp);
      if (!called) throw Failure(Printf::sprintf("No definition %s/%s in converted app.", oc.library, oc.name));

      // The converted reference is the one of that name in the conversion
      // of the definition holding r, so that references of one name in
      // several definitions each get their own pairs.
      const vertex* v = nullptr;
      if (const auto parent = find_converted(od->library, od->name, napp)) {
        const auto& names = refs_in(*parent);
        const auto it = names.find(r->name);
        if (it != names.end() && Definition::equal(Reference::get_def(it->second), *called)) v = &it->second;
      }
      if (v == nullptr) throw Failure(Printf::sprintf("No reference %s found for definition %s.", r->name, oc.name));
      if (Reference::get_container(*v) == nullptr) continue;

      const port_index& ports = indexes.of(*called);
      for (const auto& pair : rep->iterations) {
        const Algorithm::iteration_ports ends = Algorithm::iteration_ports_of_pair(pair);
        const nport* out = ports.find_opt(ends.output, nport_dir::Out);
        const nport* in = ports.find_opt(ends.input, nport_dir::In);
        if (out == nullptr || in == nullptr)
          throw Failure(Printf::sprintf("No port %s found for definition %s. Found ports are %s.",
                                        in == nullptr ? ends.input : ends.output, oc.name, port_names(*called)));
        add_self_iterate(*v, *out, *in);
      }
    }
  }
}

std::shared_ptr<Napp_v::t> convert_application(const Application::application& app,
                                               Coord_mgr::coords_manager& coords) {
  std::shared_ptr<Napp_v::t> napp = converted_application(app, coords);
  UndoManager::register_obj(napp, UndoManager::get());
  return napp;
}

std::shared_ptr<Napp_v::t> converted_application(const Application::application& app,
                                                 Coord_mgr::coords_manager& coords) {
  std::shared_ptr<Napp_v::t> napp = Napp_v::create();
  const bool has_main = Application::algo_main_is_set(&app);
  if (has_main) convert_def(std::nullopt, Application::algo_main_get(&app), *napp, coords);
  for (const auto& d : Application::get_algo_definitions(&app))
    if (!std::holds_alternative<Types::Internal>(d->algo_class)) convert_def(std::nullopt, d, *napp, coords);

  if (Version::old_file_format())
    pair_iterate_ports(*napp);
  else
    create_iterate_edges_from_rep_factor(app, *napp);

  if (has_main) {
    definition& main = convert_def(std::nullopt, Application::algo_main_get(&app), *napp, coords);
    Napp_v::set_as_main(main, Application::algo_main_arguments_values_get(&app), *napp);
  }
  return napp;
}

}  // namespace Fromalgo
