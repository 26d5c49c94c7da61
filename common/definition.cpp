// Definitions: creation, header, ports, callers, identity, the definition
// table, the interface text and the hooks of the references unit.
#include "common/definition.hpp"

#include <algorithm>
#include <unordered_set>

#include "common/definition_internal.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"

namespace Definition {

namespace {

// Keeps each definition's header, port lists and callers in step with the graphs that refer to
// them, and holds the name table that owns handles to definitions. An edit that touches a port
// goes through the callers' bodies and the definition's own bodies first, working on raw graphs so
// that automatic precedences are not recomputed between edits. Header, port and caller edits end
// in `detail::definition_changed`, while graph and reference edits mark the body cache, so that
// undo snapshots redo only what moved. The references unit reaches this code through hooks, which
// `init` must fill before any reference exists. The callers list and the table both leave removed
// entries in place, so stored positions stay valid, and squeeze them out now and then.
Utils::Id_counter& header_counter() {
  static Utils::Id_counter c = Utils::create();
  return c;
}

// Sensor, Actuator and Delay share the last return; `set_phases` can replace the result later.
std::vector<Types::code_generation_phase> initial_phases(const def_class& cls) {
  using Types::code_generation_phase;
  if (std::holds_alternative<Constant>(cls)) return {code_generation_phase::Init};
  if (std::holds_alternative<Function>(cls)) return {code_generation_phase::Loop};
  return {code_generation_phase::Init, code_generation_phase::Loop, code_generation_phase::End};
}

std::vector<nport>& ports_of(nport_dir dir, definition& d) {
  switch (dir) {
    case nport_dir::In:
      return d.header.in_ports;
    case nport_dir::Out:
      return d.header.out_ports;
    case nport_dir::InOut:
      break;
  }
  // InOut breaks out of the switch to this return, so every path yields a list.
  return d.header.io_ports;
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal helpers

namespace detail {

// Does not return: the message carries both strings, and control leaves by the `Failure`.
void internal_error(std::string_view what, std::string_view location) {
  throw Failure(Printf::sprintf(I18n::ftransl("Internal error [%s %s]"), what, location));
}

// Expects the closing definition at both ends of the list: b, c, b prints as "b -> c -> b".
void fail_call_cycle(const std::vector<const definition*>& cycle) {
  std::string names;
  for (const definition* d : cycle) names += (names.empty() ? "" : " -> ") + get_fq_name(*d);
  throw Failure(Printf::sprintf(I18n::ftransl("Cycle in the call hierarchy: %s"), names));
}

// The definitions whose bodies hold a caller of d, each once. A caller with no parent definition,
// such as the main reference, contributes nothing.
std::vector<definition*> calling_defs(const definition& d) {
  std::vector<definition*> out;
  for (const vertex& c : get_callers(d))
    if (definition* p = Reference::get_parent_def(c)) out.push_back(p);
  // Sorting by id puts equal pointers side by side, which `unique` needs, and gives an order that
  // does not depend on memory addresses.
  std::sort(out.begin(), out.end(), [](const definition* a, const definition* b) { return a->header.id < b->header.id; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<definition*> called_defs(const definition& d) {
  std::vector<definition*> out;
  iter_impl(
      [&](def_body& b) {
        // Reads only vertices, so a body whose automatic precedences are stale is not recomputed
        // here.
        b.iter_vertex([&](const vertex& v) {
          if (v.is_call()) out.push_back(v.ref()->def);
        });
      },
      d);
  std::sort(out.begin(), out.end(), [](const definition* a, const definition* b) { return a->header.id < b->header.id; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {

// Depth-first search from d along `next`, with an explicit stack; fails on
// the first cycle met, naming its definitions from the first one reached.
template <class Next>
void check_no_cycle(const definition& start, Next next) {
  enum { in_progress, done };
  // A definition absent from the map has not been reached; `in_progress` means it is on the stack,
  // `done` that everything beyond it has been explored without a cycle.
  std::unordered_map<const definition*, int> state;
  struct frame {
    const definition* d;
    std::vector<definition*> succ;
    std::size_t i;
  };
  std::vector<frame> stack;
  state[&start] = in_progress;
  stack.push_back({&start, next(start), 0});
  while (!stack.empty()) {
    // This reference dies when a frame is pushed below, so the successor is copied out and the
    // index advanced before that.
    frame& f = stack.back();
    if (f.i == f.succ.size()) {
      state[f.d] = done;
      stack.pop_back();
      continue;
    }
    const definition* s = f.succ[f.i++];
    const auto it = state.find(s);
    // A `done` successor matches neither branch and is skipped, so a definition reached by several
    // routes is expanded once.
    if (it == state.end()) {
      state[s] = in_progress;
      stack.push_back({s, next(*s), 0});
    } else if (it->second == in_progress) {
      std::vector<const definition*> cycle;
      bool on = false;
      // Copies the stack from the frame of s onwards, then repeats s to close the loop. With a, b,
      // c on the stack and c leading back to b, the list is b, c, b; a only leads to the cycle and
      // is left out.
      for (const frame& g : stack) {
        on = on || g.d == s;
        if (on) cycle.push_back(g.d);
      }
      cycle.push_back(s);
      fail_call_cycle(cycle);
    }
  }
}

}  // namespace

// Walks from d to its callers, so a reported cycle reads from called to calling definition; the
// check below d reads the other way.
void check_no_cycle_above(const definition& d) { check_no_cycle(d, calling_defs); }
void check_no_cycle_below(const definition& d) { check_no_cycle(d, called_defs); }

// Records that v was added, removed or edited. The two `current` flags are cleared before the
// early return, since an image may have been taken as current while the list was already given up.
void reference_touched(const vertex& v, const def_body& b) {
  b.cache.current = false;
  if (b.owner != nullptr) b.owner->image_current = false;
  if (b.cache.all_touched) return;
  // Past a quarter of the body, reading it all again is cheaper than the
  // list.
  b.cache.touched.push_back(v);
  // Both limits must be passed: a body of 1000 vertices gives up the list at its 251st entry, one
  // of 100 vertices at its 65th, not its 26th. A reference touched twice counts twice.
  if (b.cache.touched.size() > 64 &&
      static_cast<std::int64_t>(b.cache.touched.size()) > body_access::raw(b).nb_vertex() / 4) {
    b.cache.all_touched = true;
    b.cache.touched.clear();
  }
}

// For changes that cannot be told reference by reference; the list is emptied because
// `all_touched` replaces it.
void all_references_touched(const def_body& b) {
  b.cache.current = false;
  b.cache.all_touched = true;
  b.cache.touched.clear();
  if (b.owner != nullptr) b.owner->image_current = false;
}

// To be run while the body still holds its vertices, before it is dropped. It edits the callers
// lists of the called definitions and leaves the graph being walked alone.
void unregister_references(const def_body& b) {
  b.iter_vertex([](const vertex& v) {
    if (v.is_call() && v.ref()->def != nullptr) remove_caller(v, *v.ref()->def);
  });
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Start-up

void init() {
  // The definitions header includes the references header, so the references unit calls back
  // through these slots. Running this again just stores equivalent functions. `add_caller` is the
  // one hook here that modifies a definition.
  Reference::get_params_hook() = [](const definition& d) { return get_params(d); };
  Reference::is_atomic_hook() = [](const definition& d) { return is_atomic(d); };
  Reference::add_caller_hook() = [](const vertex& v, definition& d) { add_caller(v, d); };
  Reference::get_callers_hook() = [](const definition& d) { return get_callers(d); };
  Reference::is_constant_hook() = [](const definition& d) { return is_constant(d); };
  Reference::is_delay_hook() = [](const definition& d) { return is_delay(d); };
  Reference::is_topmost_hook() = [](const definition& d) { return is_topmost(d); };
  Reference::to_interface_string_hook() = [](const definition& d) { return to_interface_string(d); };
}

// ---------------------------------------------------------------------------
// Creation and header

std::string string_of_def_class(const def_class& c) {
  // Indexed by the variant's position, so the names must follow the order of alternatives in
  // `def_class`: `Delay` is index 4.
  static const char* const names[] = {"Sensor", "Actuator", "Constant", "Function", "Delay"};
  return names[c.index()];
}

def_body::def_body(std::int64_t id_, definition* owner_) : id(id_), owner(owner_) {}

std::shared_ptr<definition> create(const std::string& lib, const std::string& name, const def_class& cls,
                                   const std::vector<std::string>& params) {
  auto d = std::make_shared<definition>();
  // The values are positional and must follow the field order of `def_header`; the three empty
  // braces are the input, output and input-output lists.
  d->header = def_header{header_counter()(), cls, initial_phases(cls), lib, name, params, {}, {}, {}, ""};
  // A default implementation is a `Single` with a null body. The empty `Conditioned` offers no
  // body to visit while `Body::create` runs with d as owner.
  d->impl = Conditioned{};
  d->impl = Single{Body::create(*d)};
  // The precedence ports go in first, so later ports added by `add_port` stand after them and
  // `find_port`, which searches each list backwards, tries those first.
  add_port(Nport::precedence_in_port(), *d);
  add_port(Nport::precedence_out_port(), *d);
  return d;
}

const std::string& get_name(const definition& d) { return d.header.name; }
const std::string& get_lib(const definition& d) { return d.header.lib; }
const std::vector<std::string>& get_params(const definition& d) { return d.header.params; }
const std::vector<Types::code_generation_phase>& get_phases(const definition& d) { return d.header.phases; }
const std::string& get_description(const definition& d) { return d.header.description; }
const def_class& get_class(const definition& d) { return d.header.cls; }
// A table keeps the key under which d was entered: after a rename it is still found there by its
// old name, until it is removed and entered again.
void set_name(const std::string& name, definition& d) {
  d.header.name = name;
  detail::definition_changed(d);
}
void set_phases(const std::vector<Types::code_generation_phase>& phases, definition& d) {
  d.header.phases = phases;
  detail::definition_changed(d);
}
void set_description(const std::string& text, definition& d) {
  d.header.description = text;
  detail::definition_changed(d);
}

// Arguments are matched to parameters by position, so renaming parameters without changing their
// number leaves the callers alone.
void set_params(const std::vector<std::string>& names, definition& d) {
  const std::size_t n_new = names.size(), n_old = d.header.params.size();
  if (n_new != n_old) {
    // `get_callers` returns a copy, so the loop does not depend on the callers list staying
    // unchanged while arguments are set.
    for (const vertex& v : get_callers(d)) {
      std::vector<Symbolic::expression> args = Reference::get_args(v);
      if (n_new > n_old) {
        // Going from 1 to 3 parameters appends two default arguments; the cut below, from 3 to 1,
        // keeps the first argument. The padding counts from the old parameter number, so it relies
        // on each caller having had that many arguments.
        args.insert(args.end(), n_new - n_old, Reference::default_arg());
      } else {
        args = Utils::split_list_at_index(static_cast<std::int64_t>(n_new), args).first;
      }
      Reference::set_args(std::move(args), v);
    }
  }
  d.header.params = names;
  detail::definition_changed(d);
}

bool is_local(const definition& d) { return d.header.lib.empty(); }
std::string get_fq_name(const definition& d) { return is_local(d) ? d.header.name : d.header.lib + "/" + d.header.name; }
bool is_delay(const definition& d) { return std::holds_alternative<Delay>(d.header.cls); }
bool is_constant(const definition& d) { return std::holds_alternative<Constant>(d.header.cls); }

// ---------------------------------------------------------------------------
// Ports

void add_port(const nport& p, definition& d) {
  // Appends without looking for a port already there; the list is chosen by the port's own
  // direction.
  ports_of(p->dir, d).push_back(p);
  detail::definition_changed(d);
}

namespace {

// f(body, vertex) at every place where a dependence can use one of d's own
// ports: each caller of d in the body holding it, and the two boundary
// vertices of each body of d.
void iter_port_places(const definition& d, const std::function<void(def_body&, const vertex&)>& f) {
  // A caller held by no body has no graph, hence no dependence to offer, and is skipped.
  for (const vertex& v : get_callers(d))
    if (def_body* b = Reference::get_container(v)) f(*b, v);
  iter_impl(
      [&](def_body& b) {
        // Inside d its own ports appear on the boundary vertices: an input port as a source port
        // of `DataProvider`, an output port as a destination port of `DataConsumer`.
        f(b, Reference::datap(b));
        f(b, Reference::datac(b));
      },
      d);
}

// The dependences of g at v whose port at v's end satisfies the test: the
// destination port of those arriving, the source port of those leaving.
// Only that end is looked at: a dependence whose other end merely carries a
// matching port belongs to another vertex.
std::vector<dependence> dependences_at(const graph& g, const vertex& v, const port_filter& at_v) {
  // Gives an empty list when g does not hold v.
  std::vector<dependence> out;
  if (!g.mem_vertex(v)) return out;
  g.iter_pred_e(
      [&](const dependence& e) {
        if (at_v(e.label.dst)) out.push_back(e);
      },
      v);
  g.iter_succ_e(
      [&](const dependence& e) {
        if (at_v(e.label.src)) out.push_back(e);
      },
      v);
  return out;
}

}  // namespace

void remove_port(const nport& p, definition& d) {
  // Dependences are cut while the port is still listed, at callers and inside d alike, so no body
  // visited keeps an edge to a port that has left the header.
  iter_port_places(d, [&](def_body& b, const vertex& v) {
    const std::vector<dependence> cut =
        dependences_at(body_access::raw(b), v, [&](const nport& q) { return Nport::equal(q, p); });
    // A body that does not use the port at this vertex is not updated, which spares its caches.
    if (cut.empty()) return;
    // The graph is a persistent value: edges are cut from a local copy and the body receives the
    // result in a single update.
    graph g = body_access::raw(b);
    for (const dependence& e : cut) g = g.remove_edge_e(e);
    body_access::update(b, g);
  });
  std::vector<nport>& l = ports_of(p->dir, d);
  // Looked up by id, so a renamed port is still found; a port missing from the list is no error.
  const auto it = std::find_if(l.begin(), l.end(), [&](const nport& q) { return q->id == p->id; });
  if (it != l.end()) l.erase(it);
  detail::definition_changed(d);
}

void set_port_name(const std::string& name, const nport& p, definition& d) {
  // The graphs order the labels of parallel dependences by port name: the
  // dependences that use p are taken out under the old name and put back
  // under the new one.
  std::vector<std::pair<def_body*, std::vector<dependence>>> moved;
  // Every affected edge must be out of every body before the rename, because all of them share the
  // one port record. The graph is read afresh at each place, so an edge already taken out for an
  // earlier place is not collected again.
  iter_port_places(d, [&](def_body& b, const vertex& v) {
    std::vector<dependence> deps = dependences_at(body_access::raw(b), v, [&](const nport& q) { return q.same(p); });
    if (deps.empty()) return;
    graph g = body_access::raw(b);
    for (const dependence& e : deps) g = g.remove_edge_e(e);
    body_access::update(b, g);
    moved.emplace_back(&b, std::move(deps));
  });
  Nport::set_name(name, p);
  detail::definition_changed(d);
  // A body appears once per place that had edges, so perhaps several times. Reading its current
  // graph on each turn makes the additions accumulate instead of overwriting each other.
  for (const auto& [b, deps] : moved) {
    graph g = body_access::raw(*b);
    for (const dependence& e : deps) g = g.add_edge_e(e);
    body_access::update(*b, g);
  }
}


// Replaces the list only: unlike `remove_port`, it cuts no dependence of a port left out. Each
// port given must have `dir` as its direction, as `mem_port` and `remove_port` pick the list from
// the port.
void set_ports_by_dir(nport_dir dir, std::vector<nport> ports, definition& d) {
  ports_of(dir, d) = std::move(ports);
  detail::definition_changed(d);
}

const std::vector<nport>& get_ports_by_dir(nport_dir dir, const definition& d) {
  // The cast only lets `ports_of` serve both uses; the list goes out as const.
  return ports_of(dir, const_cast<definition&>(d));
}

std::tuple<std::vector<nport>, std::vector<nport>, std::vector<nport>> get_ports(const port_filter& filter,
                                                                                 const definition& d) {
  // An empty filter keeps everything, which is how the overload without filter works. The lambda
  // returns by value on both paths, so callers own the lists they get.
  auto keep = [&](const std::vector<nport>& l) {
    if (!filter) return l;
    std::vector<nport> out;
    for (const nport& p : l)
      if (filter(p)) out.push_back(p);
    return out;
  };
  return {keep(d.header.in_ports), keep(d.header.out_ports), keep(d.header.io_ports)};
}

std::tuple<std::vector<nport>, std::vector<nport>, std::vector<nport>> get_ports(const definition& d) {
  return get_ports(nullptr, d);
}

bool mem_port(const nport& p, const definition& d) {
  const std::vector<nport>& l = get_ports_by_dir(p->dir, d);
  return std::any_of(l.begin(), l.end(), [&](const nport& q) { return q->id == p->id; });
}

// With inputs p, a, b the test sees b, then a, then p, before any output: among several matches in
// one list the last added wins.
nport find_port(const port_filter& p, const definition& d) {
  for (const auto* l : {&d.header.in_ports, &d.header.out_ports, &d.header.io_ports})
    for (auto it = l->rbegin(); it != l->rend(); ++it)
      if (p(*it)) return *it;
  throw Not_found();
}

void iter_ports(const std::function<void(const nport&)>& f, const definition& d) {
  for (const auto* l : {&d.header.in_ports, &d.header.out_ports, &d.header.io_ports})
    for (const nport& p : *l) f(p);
}

// The test must be callable: an empty `std::function` is not taken as "accept all" here, unlike in
// `get_ports`.
bool exists_port(const port_filter& p, const definition& d) {
  for (const auto* l : {&d.header.in_ports, &d.header.out_ports, &d.header.io_ports})
    if (std::any_of(l->begin(), l->end(), p)) return true;
  return false;
}

// `create` gives every definition two precedence ports, so non-empty lists alone would not show
// that it has ports of its own.
bool has_ports(const definition& d) {
  return exists_port([](const nport& p) { return !Nport::is_precedence(p); }, d);
}

bool has_io_ports(const definition& d) { return !d.header.io_ports.empty(); }

// ---------------------------------------------------------------------------
// Callers

void callers_list::push_front(const vertex& v) {
  if (!v.is_call()) throw Invalid_argument("Definition.add_caller");
  // When the id is new, the map receives the position the entry is about to take; otherwise it
  // still holds the previous newest entry, which becomes `earlier`. Pushing id 7 twice on an empty
  // list gives entry 0 with no earlier one, entry 1 linked to 0, and the map pointing at 1.
  const auto [it, fresh] = latest_.try_emplace(v.key(), entries_.size());
  entries_.push_back(entry{v.key(), v.ref_ptr(), fresh ? none : it->second, false});
  it->second = entries_.size() - 1;
  // Must come last: the purge rebuilds both the entries and the map.
  if (entries_.size() >= purge_at_) purge();
}

bool callers_list::remove(const vertex& v) {
  if (!v.is_call()) return false;
  const auto it = latest_.find(v.key());
  if (it == latest_.end()) return false;
  entry& e = entries_[it->second];
  // The entry stays as a marker, since erasing it would shift the positions held by the map and
  // the links. Only the newest entry of an id is ever removed, so a chain of links never leads to
  // a removed one.
  e.removed = true;
  e.ref.reset();
  // With id 7 at entries 0 and 1, the first removal moves the map back to 0 and the second drops
  // the id.
  if (e.earlier == none)
    latest_.erase(it);
  else
    it->second = e.earlier;
  return true;
}

std::vector<vertex> callers_list::to_vector() const {
  std::vector<vertex> out;
  out.reserve(entries_.size());
  // Entries are stored oldest first, so the reverse walk gives the newest first. Locking turns
  // each observer into an owner, so the returned vertices keep their references alive.
  for (auto e = entries_.rbegin(); e != entries_.rend(); ++e)
    if (!e->removed)
      if (auto r = e->ref.lock()) out.push_back(vertex::call(std::move(r)));
  return out;
}

bool callers_list::empty() const {
  // The size of `entries_` does not answer this, as removed and expired entries linger until a
  // purge.
  for (const entry& e : entries_)
    if (!e.removed && !e.ref.expired()) return false;
  return true;
}

// Drops the removed entries and those of references that nothing holds any
// more; runs when the list has doubled since the last time, so its cost is
// amortised.
void callers_list::purge() {
  std::vector<entry> kept;
  kept.reserve(entries_.size());
  latest_.clear();
  for (entry& e : entries_) {
    if (e.removed || e.ref.expired()) continue;
    // Survivors are visited oldest first, so the map holds the previous survivor of the same id
    // when the next one comes, and links are rebuilt with positions in `kept`.
    const auto [it, fresh] = latest_.try_emplace(e.id, kept.size());
    e.earlier = fresh ? none : it->second;
    it->second = kept.size();
    kept.push_back(std::move(e));
  }
  entries_ = std::move(kept);
  // 50 survivors put the next purge at 100 entries; 10 survivors put it at 64, so short lists are
  // not purged over and over.
  purge_at_ = std::max<std::size_t>(64, 2 * entries_.size());
}

void add_caller(const vertex& v, definition& d) {
  d.callers.push_front(v);
  detail::definition_changed(d);
}
void remove_caller(const vertex& v, definition& d) {
  // Reports a change only when an entry was really removed, so a useless call does not invalidate
  // the image.
  if (d.callers.remove(v)) detail::definition_changed(d);
}
std::vector<vertex> get_callers(const definition& d) { return d.callers.to_vector(); }

// ---------------------------------------------------------------------------
// Identity

bool equal(const definition& d1, const definition& d2) { return d1.header.id == d2.header.id; }
int compare(const definition& d1, const definition& d2) {
  // Comparing rather than subtracting avoids overflow and the narrowing of a 64-bit difference to
  // int.
  return d1.header.id < d2.header.id ? -1 : (d1.header.id > d2.header.id ? 1 : 0);
}
std::size_t hash(const definition& d) { return std::hash<std::int64_t>{}(d.header.id); }

// ---------------------------------------------------------------------------
// The definition table

std::size_t def_table::key_hash::operator()(const std::pair<std::string, std::string>& k) const {
  // The two strings are mixed unevenly, so swapping library and name generally changes the hash.
  const std::size_t h = std::hash<std::string>{}(k.first);
  return h ^ (std::hash<std::string>{}(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

void def_table::enter(std::shared_ptr<definition> d) {
  if (!d) throw Invalid_argument("Definition.Table.enter");
  // The key is copied from the header before d is moved into the slot, and stays as it is if d is
  // renamed.
  std::pair<std::string, std::string> key{d->header.lib, d->header.name};
  // Taken before the slot is appended, so the size is the new slot's position. Positions under a
  // key increase, hence the last is the visible binding: with slots 0 and 3, a lookup gives 3, and
  // removing it uncovers 0.
  index_[key].push_back(slots_.size());
  slots_.push_back(slot{std::move(key), std::move(d)});
  ++live_;
}

void def_table::remove(const std::string& lib, const std::string& name) {
  const auto it = index_.find({lib, name});
  if (it == index_.end()) return;
  // The slot is emptied, not erased, so the positions in the index hold. If this was the last
  // handle the definition is destroyed here, perhaps with the strings passed as `lib` and `name`;
  // neither is read afterwards.
  slots_[it->second.back()].def.reset();
  it->second.pop_back();
  // No key may keep an empty list, because lookups take its last element without checking.
  if (it->second.empty()) index_.erase(it);
  --live_;
  // With 40 slots, 19 live ones trigger the compaction and 20 do not; small tables are left alone.
  if (slots_.size() > 32 && live_ < slots_.size() / 2) compact();
}

std::shared_ptr<definition> def_table::remove_binding_of(const definition& d) {
  // The slot is found by d's current key; a definition renamed behind the
  // table's back is still found, by a scan.
  std::size_t pos = slots_.size();
  // Compares addresses, since the key may also bind other definitions, entered before or after d.
  const auto it = index_.find({d.header.lib, d.header.name});
  if (it != index_.end())
    for (auto p = it->second.rbegin(); p != it->second.rend() && pos == slots_.size(); ++p)
      if (slots_[*p].def.get() == &d) pos = *p;
  // Runs only when the key lookup failed, from the newest slot down, so the most recent binding of
  // d is still the one taken.
  for (std::size_t i = slots_.size(); i-- > 0 && pos == slots_.size();)
    if (slots_[i].def.get() == &d) pos = i;
  if (pos == slots_.size()) return nullptr;
  // The handle is moved out first, so d stays alive through the index update and until the caller
  // drops the result.
  std::shared_ptr<definition> owner = std::move(slots_[pos].def);
  // Uses the key stored in the slot, not d's current name, because a renamed definition is still
  // indexed under the old one.
  const auto k = index_.find(slots_[pos].key);
  std::erase(k->second, pos);
  if (k->second.empty()) index_.erase(k);
  --live_;
  if (slots_.size() > 32 && live_ < slots_.size() / 2) compact();
  return owner;
}

// Drops the removed slots, keeping the order of the others.
void def_table::compact() {
  std::vector<slot> kept;
  kept.reserve(live_);
  for (slot& s : slots_)
    if (s.def) kept.push_back(std::move(s));
  slots_ = std::move(kept);
  index_.clear();
  // Going through the slots in order keeps the positions under each key increasing, so the newest
  // binding remains last.
  for (std::size_t i = 0; i < slots_.size(); ++i) index_[slots_[i].key].push_back(i);
}

definition& def_table::find(const std::string& lib, const std::string& name) const {
  // The local handle ends with the call; the returned reference stays valid because the table's
  // slot owns the definition too, so it must not be kept past the removal of that binding unless
  // another handle exists.
  const std::shared_ptr<definition> d = find_opt(lib, name);
  if (!d) throw Not_found();
  return *d;
}

std::shared_ptr<definition> def_table::find_opt(const std::string& lib, const std::string& name) const {
  const auto it = index_.find({lib, name});
  if (it == index_.end()) return nullptr;
  return slots_[it->second.back()].def;
}

bool def_table::exists_def(const std::function<bool(const definition&)>& p) const {
  // The test must not enter or remove definitions, which could move the slots under the loop; the
  // same holds for `iter_def`. A loop that edits the table can walk the copy given by `bindings`.
  for (const slot& s : slots_)
    if (s.def && p(*s.def)) return true;
  return false;
}

void def_table::iter_def(const std::function<void(definition&)>& f) const {
  for (const slot& s : slots_)
    if (s.def) f(*s.def);
}

std::vector<std::shared_ptr<definition>> def_table::bindings() const {
  std::vector<std::shared_ptr<definition>> out;
  out.reserve(live_);
  for (const slot& s : slots_)
    if (s.def) out.push_back(s.def);
  return out;
}

// ---------------------------------------------------------------------------
// Interface text

std::string to_interface_string(const definition& d) {
  std::string params;
  if (!d.header.params.empty()) {
    params = "<";
    for (std::size_t i = 0; i < d.header.params.size(); ++i) params += (i == 0 ? "" : ", ") + d.header.params[i];
    params += ">";
  }
  std::vector<std::string> sections;
  auto section = [&](const char* title, const std::vector<nport>& l) {
    // A direction without ports gives no section, not even its title.
    if (l.empty()) return;
    std::string s = std::string("\n  ") + title + "\n    ";
    // Lists are printed unfiltered, so the precedence ports appear among the others.
    for (std::size_t i = 0; i < l.size(); ++i)
      s += (i == 0 ? "" : "\n    ") + l[i]->typ + " " + l[i]->name + "[" + Symbolic::string_of_expression(l[i]->size) +
           "]";
    sections.push_back(std::move(s));
  };
  section("Input ports:", d.header.in_ports);
  section("Output ports:", d.header.out_ports);
  section("I/O ports:", d.header.io_ports);
  std::string ports;
  for (std::size_t i = 0; i < sections.size(); ++i) ports += (i == 0 ? "" : " ") + sections[i];
  // The separating spaces are printed even around empty parts: a definition f of library lib
  // without parameters starts "Definition: f", two spaces, then the line break before "Library:
  // lib".
  return Printf::sprintf("Definition: %s %s %s %s", d.header.name, params, "\n  Library: " + d.header.lib, ports);
}

}  // namespace Definition
