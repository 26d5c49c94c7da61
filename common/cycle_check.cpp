#include "common/cycle_check.hpp"

#include <memory>
#include <unordered_map>

#include "common/definition_internal.hpp"
#include "common/utils.hpp"

namespace Cycle_check {

using Basictypes::dependence;
using Basictypes::vertex;
using Definition::def_body;
using Definition::definition;

int compare(const cycle_node& a, const cycle_node& b) {
  const int c = Basictypes::compare(a.v, b.v);
  return c != 0 ? c : Nport::compare(a.port, b.port);
}

namespace {

struct node_compare {
  int operator()(const cycle_node& a, const cycle_node& b) const { return compare(a, b); }
};
struct node_equal {
  bool operator()(const cycle_node& a, const cycle_node& b) const { return compare(a, b) == 0; }
};
// From the vertex id and what the port order looks at, so that equal nodes
// hash alike.
struct node_hash {
  std::size_t operator()(const cycle_node& n) const {
    const std::size_t h = Basictypes::hash(n.v) ^ (static_cast<std::size_t>(n.v.key()) * 0x9e3779b97f4a7c15ULL);
    return h ^ (std::hash<std::string>{}(n.port->name) + static_cast<std::size_t>(n.port->dir));
  }
};
using node_set = Utils::Make<cycle_node, node_compare>;
template <class V>
using node_table = std::unordered_map<cycle_node, V, node_hash, node_equal>;

enum : int { in_progress = 1, finished = 0 };

// The state of one search.
struct visit_state {
  node_table<int> status;                // absent: not visited
  std::vector<cycle_node> path;          // the nodes being explored, oldest first
  node_table<node_set> end_nodes;        // origin -> the DataConsumer nodes reached from it
};

bool is_delay(const vertex& v) { return Reference::is_delay(v); }
// An atomic or abstract reference: a single node.
bool is_single(const vertex& v) { return v.is_call() && (Reference::is_atomic(v) || Reference::is_abstract(v)); }
bool is_leaf(const vertex& v) { return !v.is_call() || is_single(v); }
bool followed(const dependence& e) { return e.label.cls != Nport::nport_class::Iterate && !is_delay(e.dst); }

cycle_node node_to(const dependence& e) {
  return cycle_node{e.dst, is_single(e.dst) ? Nport::dummy_port() : e.label.dst};
}

// The nodes that a node leads to, in the order of its graph.
std::vector<cycle_node> successors(const cycle_node& n) {
  std::vector<cycle_node> out;
  if (is_delay(n.v)) return out;
  const Basictypes::graph* g = Reference::container_graph(n.v);
  if (g == nullptr || !g->mem_vertex(n.v)) return out;
  const bool any_port = is_single(n.v);
  g->iter_succ_e(
      [&](const dependence& e) {
        if (followed(e) && (any_port || Nport::equal(e.label.src, n.port))) out.push_back(node_to(e));
      },
      n.v);
  return out;
}

[[noreturn]] void raise_cycle(const visit_state& vs, const cycle_node& closing) {
  std::vector<cycle_node> cycle;
  for (auto it = vs.path.rbegin(); it != vs.path.rend(); ++it) {
    cycle.push_back(*it);
    if (compare(*it, closing) == 0) throw Cycle(std::move(cycle));
  }
  throw Failure("No cycle");
}

// The depth-first visit from one node, with an explicit stack of frames.
void dfs_node(visit_state& vs, std::int64_t depth0, const cycle_node& origin0, const cycle_node& n0) {
  struct frame {
    cycle_node n;
    std::int64_t depth;
    cycle_node origin;
    enum { successors, bodies } phase;
    std::vector<cycle_node> succ;  // visited with this frame's depth and origin
    std::size_t i = 0;
    std::vector<def_body*> inner;  // the bodies of a hierarchical reference's definition
    std::size_t bi = 0;
    bool collecting = false;       // the visit of the current body's entry is done
    node_set exits;
  };
  std::vector<frame> stack;

  auto start = [&](const cycle_node& n, std::int64_t depth, const cycle_node& origin) {
    vs.status[n] = in_progress;
    vs.path.push_back(n);
    if (Reference::is_datac(n.v)) vs.end_nodes[origin] = vs.end_nodes[origin].add(n);
    frame f{n, depth, origin, frame::successors, {}, 0, {}, 0, false, {}};
    if (is_leaf(n.v)) {
      f.succ = successors(n);
    } else {
      f.phase = frame::bodies;
      Definition::iter_impl([&](def_body& b) { f.inner.push_back(&b); }, Reference::get_def(n.v));
    }
    stack.push_back(std::move(f));
  };
  // Visiting a node reached from a frame.
  auto visit = [&](const cycle_node& s, std::int64_t depth, const cycle_node& origin) {
    const auto it = vs.status.find(s);
    if (it == vs.status.end()) return start(s, depth, origin);
    if (it->second == in_progress) raise_cycle(vs, s);
    if (depth == 0) return;
    const auto ends = vs.end_nodes.find(origin);
    if (ends == vs.end_nodes.end() || ends->second.is_empty()) start(s, depth, origin);
  };

  start(n0, depth0, origin0);
  while (!stack.empty()) {
    frame& f = stack.back();
    if (f.phase == frame::bodies) {
      if (f.collecting) {
        const cycle_node entry{Reference::datap(*f.inner[f.bi]), f.n.port};
        if (const auto e = vs.end_nodes.find(entry); e != vs.end_nodes.end()) f.exits = f.exits.union_(e->second);
        f.collecting = false;
        ++f.bi;
      } else if (f.bi < f.inner.size()) {
        const cycle_node entry{Reference::datap(*f.inner[f.bi]), f.n.port};
        const std::int64_t inner_depth = f.depth + 1;
        f.collecting = true;
        visit(entry, inner_depth, entry);
      } else {
        // Leave the reference by the output ports reached inside.
        for (const cycle_node& x : f.exits)
          for (const cycle_node& s : successors(cycle_node{f.n.v, x.port})) f.succ.push_back(s);
        f.phase = frame::successors;
      }
      continue;
    }
    if (f.i < f.succ.size()) {
      const cycle_node s = f.succ[f.i++];
      visit(s, f.depth, f.origin);
      continue;
    }
    vs.status[f.n] = finished;
    vs.path.pop_back();
    stack.pop_back();
  }
}

// The search from a node, then up to the callers of the definition holding
// it, as far as data can flow, with a fresh state per caller. The climb is a
// stack of pending searches, so a deep hierarchy does not deepen the call
// stack.
void check_cycle_from_point(const std::shared_ptr<visit_state>& vs0, const cycle_node& n0) {
  struct task {
    std::shared_ptr<visit_state> vs;
    cycle_node n;
  };
  std::vector<task> tasks{{vs0, n0}};
  while (!tasks.empty()) {
    const task t = std::move(tasks.back());
    tasks.pop_back();
    dfs_node(*t.vs, 0, t.n, t.n);
    const definition* owner = Reference::get_parent_def(t.n.v);
    const auto ends = t.vs->end_nodes.find(t.n);
    if (owner == nullptr || ends == t.vs->end_nodes.end()) continue;
    std::vector<task> next;
    for (const vertex& c : Definition::get_callers(*owner)) {
      if (Reference::get_container(c) == nullptr) continue;
      auto fresh = std::make_shared<visit_state>();
      for (const cycle_node& x : ends->second)
        for (const cycle_node& s : successors(cycle_node{c, x.port})) next.push_back({fresh, s});
    }
    tasks.insert(tasks.end(), std::make_move_iterator(next.rbegin()), std::make_move_iterator(next.rend()));
  }
}

// A search follows the call hierarchy down and up from d: a cyclic one
// (possible in a hand-edited file) fails with its definitions named.
void check_hierarchy(const definition& d) {
  Definition::detail::check_no_cycle_below(d);
  Definition::detail::check_no_cycle_above(d);
}

// Puts back a body's graph and the classes of some ports as they were when
// it was made.
class restore_guard {
 public:
  restore_guard(def_body& b, const std::vector<dependence>& deps)
      : body_(b), graph_(Definition::body_access::raw(b)), stale_(Definition::body_access::stale(b)) {
    for (const dependence& d : deps)
      for (const Nport::nport& p : {d.label.src, d.label.dst}) classes_.emplace_back(p, p->cls);
  }
  restore_guard(const restore_guard&) = delete;
  restore_guard& operator=(const restore_guard&) = delete;
  ~restore_guard() {
    Definition::body_access::restore(body_, graph_, stale_);
    for (auto it = classes_.rbegin(); it != classes_.rend(); ++it) Nport::set_class(it->second, it->first);
  }

 private:
  def_body& body_;
  Basictypes::graph graph_;
  bool stale_;
  std::vector<std::pair<Nport::nport, Nport::nport_class>> classes_;
};

// Runs a search; on a cycle, puts the model back first, then prints the
// cycle and raises it again.
template <class Search>
void guarded(std::unique_ptr<restore_guard> guard, Search search) {
  try {
    search();
  } catch (const Cycle& c) {
    guard.reset();
    Utils::os(string_of_cycle(c.nodes()));
    throw;
  }
}

// The same dependence (same ends and ports) is already in the graph.
bool holds(const Basictypes::graph& g, const dependence& dep) {
  if (!g.mem_edge(dep.src, dep.dst)) return false;
  for (const dependence& e : g.find_edges(dep.src, dep.dst))
    if (Basictypes::compare_label(e.label, dep.label) == 0) return true;
  return false;
}

}  // namespace

Cycle::Cycle(std::vector<cycle_node> nodes) : nodes_(std::move(nodes)) {}

std::string Cycle::message() const { return string_of_cycle(nodes_); }

std::string string_of_cycle(const std::vector<cycle_node>& cycle) {
  auto vertex_name = [](const vertex& v) {
    if (v.is_call()) return Reference::get_name(v);
    const definition* owner = Reference::get_parent_def(v);
    return (owner != nullptr ? owner->header.name : std::string()) + (Reference::is_datap(v) ? "_datap" : "_datac");
  };
  std::string out = "Cycle in definition ";
  if (!cycle.empty())
    if (const definition* d = Reference::get_parent_def(cycle.front().v)) out += Definition::get_fq_name(*d);
  out += ": ";
  for (std::size_t i = 0; i < cycle.size(); ++i)
    out += (i == 0 ? "" : " -> ") + vertex_name(cycle[i].v) + "." + cycle[i].port->name;
  return out;
}

void try_add_edge(const dependence& dep, const Definition::opt_cond& c, definition& d) {
  if (is_delay(dep.src) || is_delay(dep.dst) || dep.label.cls == Nport::nport_class::Iterate) return;
  check_hierarchy(d);
  def_body& b = Definition::select_body(c, d);
  // The check adds the dependence only when the body does not hold it yet,
  // and puts the body back as it was in every case.
  auto guard = std::make_unique<restore_guard>(b, std::vector<dependence>{dep});
  if (!holds(Definition::body_access::raw(b), dep)) Definition::Body::add_dependence(dep, b);
  guarded(std::move(guard), [&] { check_cycle_from_point(std::make_shared<visit_state>(), cycle_node{dep.dst, dep.label.dst}); });
}

void try_add_edges(const std::vector<dependence>& deps, const Definition::opt_cond& c, definition& d) {
  check_hierarchy(d);
  def_body& b = Definition::select_body(c, d);
  auto guard = std::make_unique<restore_guard>(b, deps);
  Definition::Body::add_dependence_list(deps, b);
  guarded(std::move(guard), [&] {
    visit_state vs;
    for (const dependence& dep : deps) {
      const cycle_node n{dep.dst, dep.label.dst};
      if (vs.status.count(n) == 0) dfs_node(vs, 0, n, n);
    }
  });
}

void try_set_ref_abstract(const vertex& v) {
  if (is_delay(v)) return;
  if (const definition* owner = Reference::get_parent_def(v)) check_hierarchy(*owner);
  // Puts the abstract flag back as it was.
  class flag_guard {
   public:
    explicit flag_guard(const vertex& r) : v_(r), was_(Reference::is_abstract(r)) {}
    flag_guard(const flag_guard&) = delete;
    flag_guard& operator=(const flag_guard&) = delete;
    ~flag_guard() {
      if (was_)
        Reference::set_abstract(v_);
      else
        Reference::unset_abstract(v_);
    }

   private:
    vertex v_;
    bool was_;
  };
  auto guard = std::make_unique<flag_guard>(v);
  Reference::set_abstract(v);
  try {
    const auto vs = std::make_shared<visit_state>();
    std::vector<dependence> out;
    if (const Basictypes::graph* g = Reference::container_graph(v))
      g->iter_succ_e(
          [&](const dependence& e) {
            if (followed(e)) out.push_back(e);
          },
          v);
    for (const dependence& e : out) check_cycle_from_point(vs, cycle_node{e.dst, e.label.dst});
  } catch (const Cycle& c) {
    guard.reset();
    Utils::os(string_of_cycle(c.nodes()));
    throw;
  }
}

}  // namespace Cycle_check
