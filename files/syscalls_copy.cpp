// Copies of a selection of a body: paste, and extraction into a superblock.
#include <unordered_set>

#include "common/napp.hpp"
#include "common/reference.hpp"
#include "files/definition_chk.hpp"
#include "files/syscalls.hpp"

namespace Syscalls {

namespace {

using Basictypes::dependence;
using Basictypes::end;

using name_set = std::unordered_set<std::string>;

name_set reference_names(const definition& d) {
  name_set names;
  Definition::iter_all_references([&](const vertex& v) { names.insert(Reference::get_name(v)); }, d);
  return names;
}

name_set port_names(const definition& d) {
  name_set names;
  Definition::iter_ports([&](const nport& p) { names.insert(p->name); }, d);
  return names;
}

// Free names for copies: neither taken in the target nor chosen before.
std::string free_copy_name(name_set& taken, const std::string& name) {
  std::string chosen =
      propose_new_name_gen(true, "_copy", [&](const std::string& n) { return !taken.contains(n); }, name);
  taken.insert(chosen);
  return chosen;
}

// Puts the copies into D: the references, the ports, then one dependence
// per given dependence, joining the copies of its ends (D's own boundary
// vertices standing for the copied ports). Every step is checked. The
// references, and then the dependences, go in together, with one build of
// the body's graph and of its automatic precedences each: one at a time,
// each would rebuild them over the whole body, and a large paste would take
// time quadratic in its size.
// `check_each` checks the dependences one at a time, each with its cycle
// search reported as a rule, for dependences that may not come from one
// body.
void add_subgraph_to_def(const copy_maps& maps, const std::vector<dependence>& deps, const opt_cond& c,
                         definition& d, bool check_each = false) {
  // The copies' names were chosen free in D.
  std::vector<std::pair<opt_cond, vertex>> refs;
  Error::check([&] {
    maps.refs.iter([&](const vertex&, const vertex& copy) {
      Definition_chk::Pre::add_reference(copy, c, d, true);
      refs.emplace_back(c, copy);
    });
  });
  if (!refs.empty()) Definition::add_all(std::move(refs), {}, d);
  maps.ports.iter([&](const nport&, const nport& copy) { Syscalls::add_port(copy, d); });
  Definition::def_body& b = Definition::select_body(c, d);
  std::vector<dependence> copies;
  copies.reserve(deps.size());
  for (const dependence& e : deps) {
    const end src = Reference::is_datap(e.src) ? end{Reference::datap(b), maps.ports.find(e.label.src)}
                                               : end{maps.refs.find(e.src), e.label.src};
    const end dst = Reference::is_datac(e.dst) ? end{Reference::datac(b), maps.ports.find(e.label.dst)}
                                               : end{maps.refs.find(e.dst), e.label.dst};
    copies.push_back(Dependency::create(src, e.label.cls, dst));
  }
  if (check_each) {
    for (const dependence& e : copies) detail::add_dependence(e, c, d, true);
    return;
  }
  // Copies of dependences of one body between copies close no cycle that
  // the copied ones did not; the list's one cycle search stands for the
  // searches of each.
  if (!copies.empty()) Syscalls::add_dependence_list(copies, c, d);
}

// The references made for a copy that did not go in: out of the callers of
// the definitions they call.
void unregister(const copy_maps& maps) {
  maps.refs.iter([](const vertex&, const vertex& copy) { Definition::remove_caller(copy, Reference::get_def(copy)); });
}

}  // namespace

// ---------------------------------------------------------------------------
// Names

bool is_valid_ref_name(const definition& d, const std::string& name) {
  return !Definition_chk::reference_name_exists(name, std::nullopt, d);
}

bool is_valid_prt_name(const definition& d, const std::string& name) {
  return !Definition::exists_port([&](const nport& p) { return p->name == name; }, d);
}

bool is_valid_def_name(Napp_v::t& app, const std::string& name) {
  return app.get_content().defs.find_opt("", name) == nullptr;
}

std::string propose_new_name_aux(const std::string& suffix, const std::function<bool(const std::string&)>& is_free,
                                 const std::string& name, std::int64_t from) {
  for (std::int64_t k = from;; ++k) {
    std::string candidate = name + suffix + std::to_string(k);
    if (is_free(candidate)) return candidate;
  }
}

std::string propose_new_name_gen(bool try_plain, const std::string& suffix,
                                 const std::function<bool(const std::string&)>& is_free, const std::string& name) {
  if (try_plain && is_free(name)) return name;
  return propose_new_name_aux(suffix, is_free, name);
}

// ---------------------------------------------------------------------------
// Paste

std::shared_ptr<definition> copy_def(definition& d) {
  // An application holding d, without owning it, for the time of the copy:
  // the deep copy of an application follows the calls and the callers.
  Napp::napp a = Napp::create();
  Napp::add_def(std::shared_ptr<definition>(std::shared_ptr<definition>(), &d), a);
  const auto copy = std::make_shared<Napp::napp>(Napp::deep_copy(a));
  return std::shared_ptr<definition>(copy, &copy->defs.find(d.header.lib, d.header.name));
}

namespace {

// The copies of the references and ports under free names of the target;
// each reference copy is entered among the callers of the definition it
// calls, as a new reference is.
copy_maps make_copies(const std::vector<nport>& ports, const std::vector<vertex>& refs, const definition& target) {
  copy_maps maps;
  name_set ref_names = reference_names(target);
  for (const vertex& v : refs) {
    if (maps.refs.mem(v)) continue;
    const vertex copy = Reference::create_with({.name = free_copy_name(ref_names, Reference::get_name(v))}, v);
    Definition::add_caller(copy, Reference::get_def(copy));
    maps.refs = maps.refs.add(v, copy);
  }
  name_set prt_names = port_names(target);
  for (const nport& p : ports)
    if (!maps.ports.mem(p)) maps.ports = maps.ports.add(p, Nport::create_with({.name = free_copy_name(prt_names, p->name)}, p));
  return maps;
}

// Runs the insertion; when it fails, the copies leave the callers lists
// before the failure goes on.
template <class Insert>
void inserting(const copy_maps& maps, Insert insert) {
  try {
    insert();
  } catch (...) {
    unregister(maps);
    throw;
  }
}

}  // namespace

copy_maps copy_subgraph(const std::vector<nport>& ports, const std::vector<vertex>& refs,
                        const std::vector<dependence>& deps, const opt_cond& c, definition& target) {
  const copy_maps maps = make_copies(ports, refs, target);
  // The trial on a copy raises a broken rule before the target changes; the
  // copy lives until the references have gone into the target, since they
  // point at its body until then.
  const std::shared_ptr<definition> trial = copy_def(target);
  inserting(maps, [&] { add_subgraph_to_def(maps, deps, c, *trial); });
  add_subgraph_to_def(maps, deps, c, target);
  return maps;
}

// ---------------------------------------------------------------------------
// Superblock extraction

int compare(const end& a, const end& b) {
  if (const int c = Basictypes::compare(a.first, b.first); c != 0) return c;
  if (const int c = a.second->name.compare(b.second->name); c != 0) return c < 0 ? -1 : 1;
  const auto da = a.second->dir, db = b.second->dir;
  return da < db ? -1 : (da > db ? 1 : 0);
}

Dependency::Set external_edges(const std::vector<vertex>& refs, const std::vector<nport>& ports, const opt_cond& c,
                               const definition& d, direction dir) {
  const Reference::Set selected_refs = Reference::Set::from_list(refs);
  const Nport::Set selected_ports = Nport::Set::from_list(ports);
  // A far end lies in the selection when it is a selected reference, or the
  // boundary vertex with a selected port of d (a port of a reference that is
  // named like one of d's ports does not count).
  const auto inside = [&](const end& e) {
    return e.first.is_call() ? selected_refs.mem(e.first) : selected_ports.mem(e.second);
  };
  std::vector<dependence> found;
  const auto take = [&](const dependence& e) {
    if (!Dependency::is_automatic(e) && !inside(dir == direction::Pred ? Basictypes::get_src(e) : Basictypes::get_dst(e)))
      found.push_back(e);
  };
  const Basictypes::graph& g = Definition::get_impl(c, d).get_graph();
  for (const vertex& v : selected_refs) {
    if (dir == direction::Pred)
      g.iter_pred_e(take, v);
    else
      g.iter_succ_e(take, v);
  }
  const auto take_acc = [&](const dependence& e, int acc) {
    take(e);
    return acc;
  };
  for (const nport& p : selected_ports) {
    if (dir == direction::Pred)
      Definition::fold_port_pred_e(take_acc, p, c, d, 0);
    else
      Definition::fold_port_succ_e(take_acc, p, c, d, 0);
  }
  return Dependency::Set::from_list(found);
}

namespace {

// One direction of the boundary of the superblock d.
boundary eta_convert_selection_aux(definition& d, const copy_maps& maps, const crossing_fn& crossing, direction dir,
                                   name_set& taken, bool search_cycles) {
  Definition::def_body& b = Definition::get_impl(std::nullopt, d);
  boundary out{end_map(), crossing(dir)};
  for (const dependence& e : out.crossing) {
    const end inner = dir == direction::Pred ? Basictypes::get_dst(e) : Basictypes::get_src(e);
    if (out.ends.mem(inner)) continue;
    const auto& [v, p] = inner;
    // A port of the container keeps its side: its direction turns round.
    const nport_dir new_dir = v.is_call() ? p->dir : Nport::reverse_dir(p->dir);
    const nport port = Nport::create_with({.name = free_copy_name(taken, p->name), .dir = new_dir}, p);
    Syscalls::add_port(port, d);
    const end image = v.is_call() ? end{maps.refs.find(v), p}
                                  : end{Reference::is_datac(v) ? Reference::datac(b) : Reference::datap(b),
                                        maps.ports.find(p)};
    const dependence edge = dir == direction::Pred
                                ? Dependency::create({Reference::datap(b), port}, e.label.cls, image)
                                : Dependency::create(image, e.label.cls, {Reference::datac(b), port});
    detail::add_dependence(edge, std::nullopt, d, search_cycles);
    out.ends = out.ends.add(inner, port);
  }
  return out;
}

// What an extraction changed, to put back when it fails: the superblock
// (whose removal takes its reference out of the container, with the
// reference's dependences) and the periods that its edits set outside it.
class extraction_rollback {
 public:
  explicit extraction_rollback(Napp_v::t& app) : app_(app) {}
  void created(definition& d) { def_ = &d; }
  void keep_period(const vertex& v) {
    if (v.is_call()) periods_.emplace_back(v, Reference::get_period(v));
  }
  void undo() {
    if (def_ != nullptr) Napp_v::remove_def(*def_, app_);
    for (auto it = periods_.rbegin(); it != periods_.rend(); ++it)
      if (Reference::get_period(it->first) != it->second) Reference::set_period(it->first, it->second);
  }

 private:
  Napp_v::t& app_;
  definition* def_ = nullptr;
  std::vector<std::pair<vertex, std::int64_t>> periods_;
};

}  // namespace

namespace {

std::pair<boundary, boundary> eta_convert(definition& d, const copy_maps& maps, const crossing_fn& crossing,
                                          bool search_cycles) {
  name_set taken = port_names(d);
  boundary pred = eta_convert_selection_aux(d, maps, crossing, direction::Pred, taken, search_cycles);
  boundary succ = eta_convert_selection_aux(d, maps, crossing, direction::Succ, taken, search_cycles);
  return {std::move(pred), std::move(succ)};
}

// Every given dependence is one of the body's own.
bool all_in_body(const std::vector<dependence>& deps, const opt_cond& c, const definition& d) {
  for (const dependence& e : deps)
    if (!Definition::mem_dependence(e, c, d)) return false;
  return true;
}

}  // namespace

std::pair<boundary, boundary> eta_convert_selection(definition& d, const copy_maps& maps, const crossing_fn& crossing) {
  return eta_convert(d, maps, crossing, true);
}

superblock make_super_bloc(const std::vector<nport>& ports, const std::vector<vertex>& refs,
                           const std::vector<dependence>& deps, const opt_cond& c, definition& container,
                           const Types::coord2d& position, Napp_v::t& app) {
  extraction_rollback rollback(app);
  try {
    const std::string def_name = propose_new_name_gen(
        false, "_def", [&](const std::string& n) { return is_valid_def_name(app, n); }, "superblock");
    definition& d = add_new_definition("", def_name, Definition::Function{}, {}, app);
    rollback.created(d);
    superblock out;
    // The copy goes into the new definition without a trial: a failure
    // takes the whole definition away. No reference calls the superblock
    // yet, so a cycle inside it could only be one among the copies, which
    // copy dependences of the container: when all of them are, no search
    // is needed (it would cost a pass over the superblock per dependence).
    const bool search_cycles = !all_in_body(deps, c, container);
    out.maps = make_copies(ports, refs, d);
    inserting(out.maps, [&] { add_subgraph_to_def(out.maps, deps, std::nullopt, d, search_cycles); });
    const auto [in, leaving] = eta_convert(
        d, out.maps, [&](direction dir) { return external_edges(refs, ports, c, container, dir); }, false);
    const name_set taken = reference_names(container);
    const std::string ref_name = propose_new_name_gen(
        false, "", [&](const std::string& n) { return !taken.contains(n); }, "superblock");
    // The main reference takes the container's hyper-period when the
    // superblock reference goes in.
    for (const vertex& caller : Definition::get_callers(container))
      if (Reference::get_container(caller) == nullptr) rollback.keep_period(caller);
    out.reference = add_new_reference(ref_name, d, {}, Definition::get_hyper_period(d).value_or(0), c, position,
                                      container);
    // The dependences entering the selection now enter the superblock
    // reference (their sources may take its period).
    for (const dependence& e : in.crossing) rollback.keep_period(e.src);
    for (const dependence& e : in.crossing) {
      const nport port = in.ends.find(Basictypes::get_dst(e));
      Syscalls::add_dependence(Dependency::create_with({.dst = end{out.reference, port}}, e), c, container);
      out.inputs = out.inputs.add(port);
    }
    // Those leaving it now leave the reference; the destinations are still
    // fed by the selection, which the caller removes, so the rules are not
    // run.
    for (const dependence& e : leaving.crossing) {
      const nport port = leaving.ends.find(Basictypes::get_src(e));
      Definition::add_dependence(Dependency::create_with({.src = end{out.reference, port}}, e), c, container);
      out.outputs = out.outputs.add(port);
    }
    return out;
  } catch (...) {
    rollback.undo();
    throw;
  }
}

}  // namespace Syscalls
