// Automatic precedences: the precedence edges that order the references of a
// body with respect to the body's boundary vertices.
//
// The edges are a function of the body's reference graph (the body graph
// without its two boundary vertices): each reference gets a provider edge
// (DataProvider -> it) and a consumer edge (it -> DataConsumer) by the class
// of the definition it calls and by whether it has predecessors and
// successors; then every strongly connected group of at least two references
// of the delay-free reference graph that is closed on its input side, its
// output side or both gets the provider edges, the consumer edges or both of
// all its members.
//
// The recomputation after an edit reads the graph once into index arrays,
// finds the components with an iterative Tarjan search and then changes only
// the automatic edges that differ from the ones the graph holds: linear in
// the size of the body, with persistent-graph updates only for what changed.
#include <algorithm>

#include "common/definition.hpp"
#include "common/definition_internal.hpp"

namespace Definition {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

// A graph read into arrays: the kept vertices in increasing order and, for
// each, its successors among them (each once, in increasing order), stored
// one after the other (the successors of i are succ[first[i]] ..
// succ[first[i + 1] - 1]).
struct indexed {
  std::vector<vertex> verts;
  std::vector<std::size_t> first;
  std::vector<std::size_t> succ;

  // The index of a kept vertex, `none` for any other: a binary search, the
  // vertices being sorted.
  std::size_t index_of(const vertex& v) const {
    const auto it = std::lower_bound(verts.begin(), verts.end(), v,
                                     [](const vertex& a, const vertex& b) { return Basictypes::compare(a, b) < 0; });
    return it != verts.end() && Basictypes::equal(*it, v) ? static_cast<std::size_t>(it - verts.begin()) : none;
  }
  std::size_t size() const { return verts.size(); }
};

// Reads g in one pass over its vertices and one over its edges (in edge
// order, so by source vertex): no lookup in the graph's maps. `other` sees
// every edge with an end that is not kept.
template <class Keep, class Other>
indexed read_graph(const graph& g, Keep keep, Other other) {
  indexed ig;
  ig.verts.reserve(static_cast<std::size_t>(g.nb_vertex()));
  g.iter_vertex([&](const vertex& v) {
    if (keep(v)) ig.verts.push_back(v);
  });
  const std::size_t n = ig.verts.size();
  ig.first.assign(n + 1, 0);
  ig.succ.reserve(static_cast<std::size_t>(g.nb_edges()));
  std::size_t cursor = 0;  // the index of the current source vertex
  g.iter_edges_e([&](const dependence& e) {
    while (cursor < n && Basictypes::compare(ig.verts[cursor], e.src) < 0) ig.first[++cursor] = ig.succ.size();
    const std::size_t j = cursor < n && Basictypes::equal(ig.verts[cursor], e.src) ? ig.index_of(e.dst) : none;
    if (j == none) {
      other(e);
      return;
    }
    // Parallel edges come one after the other: keep the successor once.
    if (ig.succ.size() == ig.first[cursor] || ig.succ.back() != j) ig.succ.push_back(j);
  });
  while (cursor < n) ig.first[++cursor] = ig.succ.size();
  return ig;
}

// Tarjan's search over the vertices i with in[i], visiting roots and
// successors in increasing order, with an explicit stack. Gives each such
// vertex its component number (none for the others) and each component its
// root.
struct components {
  std::vector<std::size_t> comp;
  std::vector<std::size_t> root;
  std::vector<std::size_t> size;
};

components tarjan(const indexed& g, const std::vector<char>& in) {
  const std::size_t n = g.size();
  components out;
  out.comp.assign(n, none);
  std::vector<std::size_t> index(n, none), low(n, 0);
  std::vector<char> on_stack(n, 0);
  std::vector<std::size_t> stack;
  std::vector<std::pair<std::size_t, std::size_t>> calls;  // (vertex, position of its next successor)
  std::size_t counter = 0;
  auto enter = [&](std::size_t v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    on_stack[v] = 1;
    calls.emplace_back(v, g.first[v]);
  };
  for (std::size_t s = 0; s < n; ++s) {
    if (!in[s] || index[s] != none) continue;
    enter(s);
    while (!calls.empty()) {
      const std::size_t v = calls.back().first;
      const std::size_t pos = calls.back().second;
      if (pos < g.first[v + 1]) {
        calls.back().second = pos + 1;
        const std::size_t w = g.succ[pos];
        if (!in[w]) continue;
        if (index[w] == none)
          enter(w);
        else if (on_stack[w])
          low[v] = std::min(low[v], index[w]);
        continue;
      }
      if (low[v] == index[v]) {
        const std::size_t c = out.root.size();
        out.root.push_back(v);
        out.size.push_back(0);
        std::size_t w;
        do {
          w = stack.back();
          stack.pop_back();
          on_stack[w] = 0;
          out.comp[w] = c;
          ++out.size[c];
        } while (w != v);
      }
      calls.pop_back();
      if (!calls.empty()) {
        const std::size_t u = calls.back().first;
        low[u] = std::min(low[u], low[v]);
      }
    }
  }
  return out;
}

// The labels of the automatic edges, built on the shared precedence ports.
Basictypes::dependence_label provider_label() {
  return {Nport::precedence_in_port(), Nport::nport_class::Precedence, Nport::precedence_in_port()};
}
Basictypes::dependence_label consumer_label() {
  return {Nport::precedence_out_port(), Nport::nport_class::Precedence, Nport::precedence_out_port()};
}
// Exactly the label an automatic edge is made with.
bool canonical(const Basictypes::dependence_label& l, const nport& port) {
  return l.cls == Nport::nport_class::Precedence && l.src.same(port) && l.dst.same(port);
}

}  // namespace

const graph& def_body::get_graph() const {
  body_access::refresh(*this);
  return graph_;
}

bool is_automatic_form(const dependence& e, const def_body& b) {
  return (Reference::is_datap(e.src) && e.src.key() == b.id && Nport::equal(e.label.src, Nport::precedence_in_port())) ||
         (Reference::is_datac(e.dst) && e.dst.key() == b.id && Nport::equal(e.label.dst, Nport::precedence_out_port()));
}

dependence datap_prec_e(def_body& b, const vertex& v) { return dependence{Reference::datap(b), provider_label(), v}; }
dependence datac_prec_e(const vertex& v, def_body& b) { return dependence{v, consumer_label(), Reference::datac(b)}; }

bool need_datap_prec_e(const graph& g, const vertex& v) { return g.in_degree(v) == 0; }
bool need_datac_prec_e(const graph& g, const vertex& v) { return g.out_degree(v) == 0; }

graph update_precedences(def_body& b, const graph& g0) {
  const vertex dp = Reference::datap(b), dc = Reference::datac(b);

  // The reference graph g3: every vertex but the two boundary vertices; on
  // the way, the edges that the recomputation removes first.
  std::vector<dependence> old_prov, old_cons;
  const nport& pin = Nport::precedence_in_port();
  const nport& pout = Nport::precedence_out_port();
  const indexed g3 = read_graph(
      g0, [&](const vertex& v) { return !Basictypes::equal(v, dp) && !Basictypes::equal(v, dc); },
      [&](const dependence& e) {
        if (Basictypes::equal(e.src, dp) && Nport::equal(e.label.src, pin))
          old_prov.push_back(e);
        else if (Basictypes::equal(e.dst, dc) && Nport::equal(e.label.dst, pout))
          old_cons.push_back(e);
      });
  const std::size_t n = g3.verts.size();
  std::vector<char> has_in(n, 0), has_out(n, 0), not_delay(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    not_delay[i] = !(g3.verts[i].is_call() && is_delay(*g3.verts[i].ref()->def));
    for (std::size_t k = g3.first[i]; k < g3.first[i + 1]; ++k) {
      has_out[i] = 1;
      has_in[g3.succ[k]] = 1;
    }
  }

  // Class rules.
  std::vector<char> prov(n, 0), cons(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (!g3.verts[i].is_call()) continue;
    const def_class& cls = g3.verts[i].ref()->def->header.cls;
    if (std::holds_alternative<Sensor>(cls)) {
      prov[i] = 1;
      cons[i] = !has_out[i];
    } else if (std::holds_alternative<Actuator>(cls)) {
      prov[i] = !has_in[i];
      cons[i] = 1;
    } else if (std::holds_alternative<Function>(cls)) {
      prov[i] = !has_in[i];
      cons[i] = !has_out[i];
    } else if (std::holds_alternative<Delay>(cls)) {
      prov[i] = cons[i] = 1;
    }
  }

  // Components rule, over the delay-free graph g4: a component is open on a
  // side when some edge of g4 crosses its border on that side.
  const components c = tarjan(g3, not_delay);
  const std::size_t nc = c.root.size();
  std::vector<char> in_open(nc, 0), out_open(nc, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (!not_delay[i]) continue;
    for (std::size_t k = g3.first[i]; k < g3.first[i + 1]; ++k)
      if (const std::size_t j = g3.succ[k]; not_delay[j] && c.comp[i] != c.comp[j]) {
        out_open[c.comp[i]] = 1;
        in_open[c.comp[j]] = 1;
      }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!not_delay[i] || c.size[c.comp[i]] < 2) continue;
    if (!in_open[c.comp[i]]) prov[i] = 1;
    if (!out_open[c.comp[i]]) cons[i] = 1;
  }

  // Keep the automatic edges already right, remove the others, add the
  // missing ones.
  graph g = g0;
  std::vector<char> has_prov(n, 0), has_cons(n, 0);
  for (const dependence& e : old_prov) {
    const std::size_t i = g3.index_of(e.dst);
    if (i != none && prov[i] && !has_prov[i] && canonical(e.label, pin))
      has_prov[i] = 1;
    else
      g = g.remove_edge_e(e);
  }
  for (const dependence& e : old_cons) {
    const std::size_t i = g3.index_of(e.src);
    if (i != none && cons[i] && !has_cons[i] && canonical(e.label, pout))
      has_cons[i] = 1;
    else
      g = g.remove_edge_e(e);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (prov[i] && !has_prov[i]) g = g.add_edge_e(datap_prec_e(b, g3.verts[i]));
    if (cons[i] && !has_cons[i]) g = g.add_edge_e(datac_prec_e(g3.verts[i], b));
  }
  return g;
}

Reference::Table<Reference::Set> tarjan_scc(const graph& g) {
  const indexed ig = read_graph(g, [](const vertex&) { return true; }, [](const dependence&) {});
  const components c = tarjan(ig, std::vector<char>(ig.size(), 1));
  std::vector<std::vector<vertex>> members(c.root.size());
  for (std::size_t i = 0; i < ig.verts.size(); ++i) members[c.comp[i]].push_back(ig.verts[i]);
  Reference::Table<Reference::Set> out;
  for (std::size_t k = 0; k < c.root.size(); ++k) out.emplace(ig.verts[c.root[k]], Reference::Set::from_list(members[k]));
  return out;
}

bool is_closed_component_gen(neighbours side, const Reference::Set& component, const graph& g) {
  return component.for_all([&](const vertex& v) {
    bool closed = true;
    auto check = [&](const vertex& w) { closed = closed && component.mem(w); };
    if (side == neighbours::Predecessors)
      g.iter_pred(check, v);
    else
      g.iter_succ(check, v);
    return closed;
  });
}

}  // namespace Definition
