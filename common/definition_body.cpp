// Bodies of definitions: references and dependences, the choice of the body
// of a condition, and the condition alternatives.
#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "common/definition.hpp"
#include "common/definition_internal.hpp"

namespace Definition {

namespace Body {

namespace {

Utils::Id_counter& body_counter() {
  static Utils::Id_counter c = Utils::create();
  return c;
}

// The graph with d added; an iterate dependence makes both its ports Iterate
// ports (the port records themselves, seen by every list and label sharing
// them).
graph add_one(const dependence& d, const graph& g) {
  if (d.label.cls == Nport::nport_class::Iterate) {
    Nport::set_class(Nport::nport_class::Iterate, d.label.src);
    Nport::set_class(Nport::nport_class::Iterate, d.label.dst);
  }
  return g.add_edge_e(d);
}

// The graph without d. Removing an iterate dependence makes its destination
// port a Data port again, and its source port too when it was the last
// iterate dependence leaving that source end. The count works on the stored
// graph, whose automatic edges may be due for recomputation: it leaves out
// the edges that the recomputation removes, so it counts what the up-to-date
// graph holds.
graph remove_one(const dependence& d, const graph& g, const def_body& b) {
  if (d.label.cls == Nport::nport_class::Iterate) {
    Nport::set_class(Nport::nport_class::Data, d.label.dst);
    const std::int64_t n = g.fold_succ_e(
        [&](const dependence& e, std::int64_t acc) {
          return acc + (Nport::equal(e.label.src, d.label.src) && e.label.cls == Nport::nport_class::Iterate &&
                                !is_automatic_form(e, b)
                            ? 1
                            : 0);
        },
        d.src, std::int64_t{0});
    if (n <= 1) Nport::set_class(Nport::nport_class::Data, d.label.src);
  }
  return g.remove_edge_e(d);
}

}  // namespace

std::unique_ptr<def_body> create(definition& owner) {
  auto b = std::make_unique<def_body>(body_counter()(), &owner);
  body_access::set(*b, graph().add_vertex(Reference::datap(*b)).add_vertex(Reference::datac(*b)));
  return b;
}

bool exists_reference(const std::function<bool(const vertex&)>& p, const def_body& b) {
  bool found = false;
  b.iter_vertex([&](const vertex& v) { found = found || (v.is_call() && p(v)); });
  return found;
}

bool mem_reference(const vertex& v, const def_body& b) { return v.is_call() && b.mem_vertex(v); }

vertex find_reference(const std::function<bool(const vertex&)>& p, const def_body& b) {
  std::optional<vertex> found;
  b.iter_vertex([&](const vertex& v) {
    if (!found && v.is_call() && p(v)) found = v;
  });
  if (!found) throw Not_found();
  return *found;
}

std::vector<vertex> get_references(const def_body& b) {
  std::vector<vertex> out;
  b.iter_vertex([&](const vertex& v) {
    if (v.is_call()) out.push_back(v);
  });
  std::reverse(out.begin(), out.end());
  return out;
}

void add_reference(const vertex& v, def_body& b) {
  Reference::attach(v, b);
  body_access::update(b, body_access::raw(b).add_vertex(v));
}

void remove_reference(const vertex& v, def_body& b) {
  remove_caller(v, Reference::get_def(v));
  body_access::update(b, body_access::raw(b).remove_vertex(v));
  detail::reference_touched(v, b);
}

bool mem_dependence(const dependence& d, const def_body& b) {
  // Only an automatic edge can differ between the stored graph and the
  // recomputed one: any other is looked up without recomputing.
  return (Dependency::is_automatic(d) ? b.get_graph() : body_access::raw(b)).mem_edge_e(d);
}

dependence find_dependence(const vertex& u, const nport& p, const vertex& w, const nport& q, const def_body& b) {
  for (const dependence& e : b.get_graph().find_edges(u, w))
    if (Nport::equal(e.label.src, p) && Nport::equal(e.label.dst, q)) return e;
  throw Not_found();
}

void add_dependence(const dependence& d, def_body& b) { add_dependence_list({d}, b); }

void add_dependence_list(const std::vector<dependence>& l, def_body& b) {
  graph g = body_access::raw(b);
  // An end that is not a vertex yet becomes one.
  std::vector<vertex> added;
  for (const dependence& d : l) {
    for (const vertex* v : {&d.src, &d.dst})
      if (v->is_call() && !g.mem_vertex(*v)) added.push_back(*v);
    g = add_one(d, g);
  }
  body_access::update(b, g);
  for (const vertex& v : added) detail::reference_touched(v, b);
}

void add_all(std::vector<vertex> refs, std::vector<dependence> deps, def_body& b) {
  const graph& g = body_access::raw(b);
  for (const vertex& v : refs) Reference::attach(v, b);
  for (const dependence& d : deps) {
    if (d.label.cls == Nport::nport_class::Iterate) {
      Nport::set_class(Nport::nport_class::Iterate, d.label.src);
      Nport::set_class(Nport::nport_class::Iterate, d.label.dst);
    }
  }
  // The new references, then the vertices already there: new references
  // made in order and a body holding only its boundary vertices (which sort
  // last) give vertices in order already, with no sort to make.
  std::vector<vertex> vertices = std::move(refs);
  vertices.reserve(vertices.size() + static_cast<std::size_t>(g.nb_vertex()));
  g.iter_vertex([&](const vertex& v) { vertices.push_back(v); });
  // The edges already there come first: an equal edge added later leaves the
  // graph as it is, as `add_edge_e` would. A body without edges yet (a file
  // being converted) takes the new edges as they are.
  std::vector<dependence> edges;
  if (g.nb_edges() == 0) {
    edges = std::move(deps);
  } else {
    edges.reserve(static_cast<std::size_t>(g.nb_edges()) + deps.size());
    g.iter_edges_e([&](const dependence& e) { edges.push_back(e); });
    std::move(deps.begin(), deps.end(), std::back_inserter(edges));
  }
  body_access::update(b, graph::of_parts(std::move(vertices), edges));
  detail::all_references_touched(b);
}

void remove_dependence(const dependence& d, def_body& b) {
  body_access::update(b, remove_one(d, body_access::raw(b), b));
}

void remove_dependence_list(const std::vector<dependence>& l, def_body& b) {
  graph g = body_access::raw(b);
  for (const dependence& d : l) g = remove_one(d, g, b);
  body_access::update(b, g);
}

}  // namespace Body

// ---------------------------------------------------------------------------
// The body of a condition

void Conditioned::add_front(cond c, std::unique_ptr<def_body> b) {
  alternatives.emplace_front(std::move(c), std::move(b));
  by_value.emplace(alternatives.front().first.value, &alternatives.front());
}

void Conditioned::add_back(cond c, std::unique_ptr<def_body> b) {
  alternatives.emplace_back(std::move(c), std::move(b));
  by_value.emplace(alternatives.back().first.value, &alternatives.back());
}

void Conditioned::erase(std::deque<alternative>::iterator it) {
  alternatives.erase(it);
  by_value.clear();
  for (const alternative& a : alternatives) by_value.emplace(a.first.value, &a);
}

namespace {

// The body of the first alternative with the same condition; null when none.
def_body* find_body(const cond& c, const Conditioned& alternatives) {
  const auto [first, last] = alternatives.by_value.equal_range(c.value);
  if (first == last) return nullptr;
  // One alternative of that value: it is the one when its port is the same.
  if (std::next(first) == last) return Cond::same(first->second->first, c) ? first->second->second.get() : nullptr;
  // Several (conditions of one value on ports of other contents): the first
  // in the alternatives' order.
  for (const auto& [k, b] : alternatives.alternatives)
    if (Cond::same(k, c)) return b.get();
  return nullptr;
}

}  // namespace

def_body& find_impl(const cond& c, const Conditioned& alternatives) {
  if (def_body* b = find_body(c, alternatives)) return *b;
  throw Not_found();
}

def_body& select_body(const opt_cond& c, const definition& d) {
  if (const auto* s = std::get_if<Single>(&d.impl)) return *s->body;
  if (!c) throw Invalid_argument("Utils.do_or_fail");
  return find_impl(*c, std::get<Conditioned>(d.impl));
}

def_body& get_impl(const opt_cond& c, const definition& d) {
  if (const auto* s = std::get_if<Single>(&d.impl)) {
    if (c) detail::internal_error("a condition for an unconditioned definition", "Definition.get_impl");
    return *s->body;
  }
  if (!c) throw Invalid_argument("Utils.do_or_fail");
  return find_impl(*c, std::get<Conditioned>(d.impl));
}

void iter_impl(const std::function<void(def_body&)>& f, const definition& d) {
  iter_implc([&](const opt_cond&, def_body& b) { f(b); }, d);
}

void iter_implc(const std::function<void(const opt_cond&, def_body&)>& f, const definition& d) {
  if (const auto* s = std::get_if<Single>(&d.impl)) {
    f(std::nullopt, *s->body);
    return;
  }
  for (const auto& [c, b] : std::get<Conditioned>(d.impl).alternatives) f(c, *b);
}

// ---------------------------------------------------------------------------
// Definition-level operations

bool exists_reference(const std::function<bool(const vertex&)>& p, const opt_cond& c, const definition& d) {
  if (c) return Body::exists_reference(p, select_body(c, d));
  bool found = false;
  iter_impl([&](def_body& b) { found = found || Body::exists_reference(p, b); }, d);
  return found;
}

bool mem_reference(const vertex& v, const opt_cond& c, const definition& d) {
  if (c) return Body::mem_reference(v, select_body(c, d));
  bool found = false;
  iter_impl([&](def_body& b) { found = found || Body::mem_reference(v, b); }, d);
  return found;
}

vertex find_reference(const std::function<bool(const vertex&)>& p, const opt_cond& c, const definition& d) {
  return Body::find_reference(p, select_body(c, d));
}

std::vector<vertex> get_references(const opt_cond& c, const definition& d) {
  return Body::get_references(select_body(c, d));
}

void iter_references(const std::function<void(const vertex&)>& f, const opt_cond& c, const definition& d) {
  for (const vertex& v : get_references(c, d)) f(v);
}

void iter_all_references(const std::function<void(const vertex&)>& f, const definition& d) {
  iter_impl(
      [&](def_body& b) {
        for (const vertex& v : Body::get_references(b)) f(v);
      },
      d);
}

namespace {
// Every caller of d held by no body (the main reference) takes d's
// hyper-period as its period (0 when none).
void update_top_callers_period(definition& d) {
  std::optional<std::int64_t> period;
  bool computed = false;
  for (const vertex& u : get_callers(d)) {
    if (Reference::get_container(u) != nullptr) continue;
    if (!computed) {
      period = get_hyper_period(d);
      computed = true;
    }
    Reference::set_period(u, period.value_or(0));
  }
}
}  // namespace

void add_reference(const vertex& v, const opt_cond& c, definition& d) {
  Body::add_reference(v, select_body(c, d));
  update_top_callers_period(d);
}

void add_all(std::vector<std::pair<opt_cond, vertex>> refs, std::vector<std::pair<opt_cond, dependence>> deps,
             definition& d) {
  const bool any_reference = !refs.empty();
  // The items of each body, bodies in the order they are first named.
  using items = std::pair<std::vector<vertex>, std::vector<dependence>>;
  std::vector<std::pair<def_body*, items>> bodies;
  std::unordered_map<def_body*, std::size_t> place;  // in `bodies`
  auto items_of = [&](const opt_cond& c) -> items& {
    def_body* b = &select_body(c, d);
    const auto [it, added] = place.try_emplace(b, bodies.size());
    if (added) bodies.emplace_back(b, items());
    return bodies[it->second].second;
  };
  // Most definitions have a single body: its lists are made at their size.
  if (std::holds_alternative<Single>(d.impl)) {
    items& its = items_of(std::nullopt);
    its.first.reserve(refs.size());
    its.second.reserve(deps.size());
  }
  for (auto& [c, v] : refs) items_of(c).first.push_back(std::move(v));
  std::vector<std::pair<opt_cond, vertex>>().swap(refs);
  for (auto& [c, e] : deps) items_of(c).second.push_back(std::move(e));
  std::vector<std::pair<opt_cond, dependence>>().swap(deps);
  for (auto& [b, its] : bodies) Body::add_all(std::move(its.first), std::move(its.second), *b);
  if (any_reference) update_top_callers_period(d);
}

vertex add_new_reference(const std::string& name, definition& called, std::vector<Symbolic::expression> args,
                         std::int64_t period, const opt_cond& c, definition& d) {
  Reference::create_options o;
  o.period = period;
  const vertex v = Reference::create(name, called, std::move(args), o);
  add_reference(v, c, d);
  return v;
}

void remove_reference(const vertex& v, const opt_cond& c, definition& d) {
  Body::remove_reference(v, select_body(c, d));
}

bool mem_dependence(const dependence& dep, const opt_cond& c, const definition& d) {
  return Body::mem_dependence(dep, select_body(c, d));
}

dependence find_dependence(const vertex& u, const nport& p, const vertex& w, const nport& q, const opt_cond& c,
                           const definition& d) {
  return Body::find_dependence(u, p, w, q, select_body(c, d));
}

void add_dependence(const dependence& dep, const opt_cond& c, definition& d) {
  Body::add_dependence(dep, select_body(c, d));
}
void add_dependence_list(const std::vector<dependence>& l, const opt_cond& c, definition& d) {
  Body::add_dependence_list(l, select_body(c, d));
}
void remove_dependence(const dependence& dep, const opt_cond& c, definition& d) {
  Body::remove_dependence(dep, select_body(c, d));
}
void remove_dependence_list(const std::vector<dependence>& l, const opt_cond& c, definition& d) {
  Body::remove_dependence_list(l, select_body(c, d));
}

std::int64_t nb_predecessors(const vertex& v, const nport& p, const opt_cond& c, const definition& d) {
  // The automatic edges end at precedence ports only: the dependences into
  // any other port are counted without recomputing them.
  const def_body& b = select_body(c, d);
  return (Nport::is_precedence(p) ? b.get_graph() : body_access::raw(b)).fold_pred_e(
      [&](const dependence& e, std::int64_t n) { return n + (Nport::equal(e.label.dst, p) ? 1 : 0); }, v,
      std::int64_t{0});
}

// ---------------------------------------------------------------------------
// Condition alternatives

bool is_conditioning(const definition& d) { return std::holds_alternative<Conditioned>(d.impl); }

nport get_conditioning_port(const definition& d) {
  const auto* c = std::get_if<Conditioned>(&d.impl);
  if (c == nullptr || c->alternatives.empty()) throw Invalid_argument("get_conditioning_port");
  return c->alternatives.front().first.port;
}

bool is_conditioning_port(const nport& p, const definition& d) {
  const auto* c = std::get_if<Conditioned>(&d.impl);
  return c != nullptr && !c->alternatives.empty() && Nport::equal(p, c->alternatives.front().first.port);
}

std::vector<cond> get_conditions(const definition& d) {
  std::vector<cond> out;
  if (const auto* c = std::get_if<Conditioned>(&d.impl))
    for (const auto& alt : c->alternatives) out.push_back(alt.first);
  return out;
}

bool exists_condition(const std::function<bool(const cond&)>& p, const definition& d) {
  const std::vector<cond> l = get_conditions(d);
  return std::any_of(l.begin(), l.end(), p);
}

cond find_condition(const std::function<bool(const cond&)>& p, const definition& d) {
  for (const cond& c : get_conditions(d))
    if (p(c)) return c;
  throw Not_found();
}

void add_condition(const cond& c, definition& d) {
  if (auto* s = std::get_if<Single>(&d.impl)) {
    std::unique_ptr<def_body> b = std::move(s->body);
    Conditioned alts;
    alts.add_back(c, std::move(b));
    d.impl = std::move(alts);
    detail::definition_changed(d);
    return;
  }
  auto& alts = std::get<Conditioned>(d.impl);
  if (find_body(c, alts)) throw Failure("add_condition: contition already exists");
  alts.add_front(c, Body::create(d));
  detail::definition_changed(d);
}

void remove_condition(const cond& c, definition& d) {
  auto* conditioned = std::get_if<Conditioned>(&d.impl);
  if (conditioned == nullptr) throw Invalid_argument("remove_condition: no such condition");
  auto& alts = conditioned->alternatives;
  if (alts.size() <= 1) {
    if (alts.empty() || !Cond::same(alts.front().first, c)) throw Not_found();
    std::unique_ptr<def_body> b = std::move(alts.front().second);
    d.impl = Single{std::move(b)};
    detail::definition_changed(d);
    return;
  }
  const auto it = std::find_if(alts.begin(), alts.end(), [&](const auto& alt) { return Cond::same(alt.first, c); });
  if (it == alts.end()) return;
  // The references of the dropped body must not stay behind as callers of
  // the definitions they call.
  detail::unregister_references(*it->second);
  conditioned->erase(it);
  detail::definition_changed(d);
}

opt_cond next_condition(const cond& c, const definition& d) {
  const std::vector<cond> l = get_conditions(d);
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (!Cond::equal(l[i], c)) continue;
    if (i + 1 < l.size()) return l[i + 1];
    if (i > 0) return l[i - 1];
    return std::nullopt;
  }
  throw Failure("next_condition");
}

}  // namespace Definition
