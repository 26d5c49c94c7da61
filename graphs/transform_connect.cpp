// The edges of one dependence of a body between the copies of its two ends:
// which copy feeds which, how a flattened composite copy is entered through
// its boundary vertices, and where explode and implode operations go.
#include "graphs/transform.hpp"

#include "graphs/conditions.hpp"

namespace Transform {

using Adeqtypes::internal_error;

namespace {

// Which copies of the producer u feed which copies of the consumer v.
// start: (source index, destination index) of the first pair; `step` moves
// to the next pair; `count` pairs in all.
struct copy_pattern {
  enum kind_t { A, B, C, D, E } kind;
  std::int64_t count;
  std::int64_t src;
  std::int64_t dst;
  std::int64_t producer_factor;
  std::int64_t consumer_factor;
  // Case E: the destination index leads when v is repeated at least as
  // often as u; the other index moves on every q steps of the leading one.
  bool dst_leads = true;
  std::int64_t q = 1;

  void step() {
    switch (kind) {
      case A:
        ++src;
        ++dst;
        return;
      case B:
        return;
      case C:
        ++dst;
        return;
      case D:
        ++src;
        return;
      case E:
        break;
    }
    std::int64_t& major = dst_leads ? dst : src;
    std::int64_t& minor = dst_leads ? src : dst;
    ++major;
    if (major % q == 0) ++minor;
  }
};

copy_pattern repetition_info(std::int64_t ru, std::int64_t rv, const Basictypes::dependence& dep) {
  using Nport::nport_class;
  const bool src_it = Nport::get_class(dep.label.src) == nport_class::Iterate;
  const bool dst_it = Nport::get_class(dep.label.dst) == nport_class::Iterate;
  const bool dep_it = dep.label.cls == nport_class::Iterate;
  if (dep_it && src_it && dst_it) return {copy_pattern::A, rv - 1, 0, 1, ru, rv};
  if (src_it && dst_it) return {copy_pattern::B, 1, ru - 1, 0, 1, 1};
  if (src_it) return {copy_pattern::C, rv, ru - 1, 0, 1, rv};
  if (dst_it) return {copy_pattern::D, ru, 0, 0, ru, 1};
  copy_pattern p{copy_pattern::E, std::max(ru, rv), 0, 0, ru, rv};
  p.dst_leads = rv >= ru;
  // With one factor 0 the first lookup fails before any step.
  const std::int64_t lo = std::min(ru, rv);
  if (lo > 0) p.q = std::max(ru, rv) / lo;
  return p;
}

const std::pair<flat_graph, std::int64_t>& copy_at(const copies_map& m, std::int64_t r, std::int64_t i) {
  const auto it = m.find(rep_id_gen(r, i));
  if (it == m.end()) throw Not_found();
  return it->second;
}

operation only_vertex(const flat_graph& g) {
  std::optional<operation> v;
  g.iter_vertex([&](const operation& x) { v = x; });
  return *v;
}

}  // namespace

std::vector<flat_edge> find_incoming_dpds_on_port(const flat_graph& g, const nport& port, const operation& datac) {
  if (!Operation::is_datac(datac)) internal_error("not an output boundary", "Transform.find_incoming_dpds_on_port");
  std::vector<flat_edge> edges;
  g.iter_pred_e(
      [&](const flat_edge& e) {
        if (Nport::compare(e.label.dst, port) == 0) edges.push_back(e);
      },
      datac);
  if (Nport::is_precedence(port) || edges.size() == 1) return edges;
  if (edges.empty()) internal_error("no producer of " + port->name, "Transform.find_incoming_dpds_on_port");
  // A pass-through edge from the instance's own input gives way to the
  // producers inside.
  std::vector<flat_edge> inner;
  for (const flat_edge& e : edges)
    if (!Operation::is_matching_pair(e.src, datac)) inner.push_back(e);
  return inner;
}

std::pair<flat_graph, std::optional<flat_data>> add_edges(const Env::env& env, const piece_factories& xy,
                                                          std::int64_t a, std::int64_t b, const operation& s,
                                                          const operation& w, const nport& sp, const nport& dp,
                                                          const condition_set& cdt, std::optional<std::int64_t> cls,
                                                          std::int64_t pair, const flat_graph& g) {
  const std::int64_t k = cls.value_or(1);
  auto plain = [&] { return std::make_pair(g.add_edge(s, create(k, cdt, sp, dp), w), std::optional<flat_data>()); };
  if (Nport::is_precedence(sp) || Nport::is_precedence(dp) || a == b) return plain();
  if (a < b) {
    const std::int64_t size_w = Operation::get_port_size(w, dp);
    const std::int64_t size_s = Operation::is_datap(s) ? Env::port_size(env, sp) : Operation::get_port_size(s, sp);
    if (size_w == size_s) return plain();
    if (a <= 0) internal_error("no producer copy", "Transform.add_edges");
    const Operation::piece_result x = (*xy.explode)(xy.cdt, s, sp, b / a, env);
    const nport piece = x.distributor->next(pair);
    flat_graph h = g.add_edge(x.op, create(k, cdt, piece, dp), w);
    if (x.created) h = h.add_edge(s, create_data(cdt, sp, Operation::Explode::get_input_port(x.op)), x.op);
    return {h, flat_data{x.op, piece}};
  }
  if (b <= 0) internal_error("no consumer copy", "Transform.add_edges");
  const Operation::piece_result y = (*xy.implode)(xy.cdt, w, dp, a / b, env);
  const nport piece = y.distributor->next(pair);
  flat_graph h = g.add_edge(s, create_data(cdt, sp, piece), y.op);
  const nport o = Operation::Implode::get_output_port(y.op);
  if (y.created) h = h.add_edge(y.op, create(k, cdt, o, dp), w);
  return {h, flat_data{y.op, o}};
}

flat_graph connect_subgraphs(const Env::env& env, const transform_ctx& ctx, const piece_factories& xy,
                             const condition_set& c, const copies_map& cu, std::int64_t ru, const copies_map& cv,
                             std::int64_t rv, const Basictypes::dependence& dep, const flat_graph& g0) {
  const nport& sp = dep.label.src;
  const nport& dp = dep.label.dst;
  // A reference repeated 0 times has no operation to order: the precedence
  // edges that the model adds around every reference have nothing to join.
  if ((ru == 0 || rv == 0) && Nport::is_precedence(sp) && Nport::is_precedence(dp)) return g0;
  copy_pattern pat = repetition_info(ru, rv, dep);
  flat_graph g = g0;
  for (std::int64_t k = 0; k < pat.count; ++k) {
    // Every piece request of this pair names it, so that all the operations
    // of one composite copy read (or feed) the same piece.
    const std::int64_t pair = ++ctx.state->pairs;
    const auto& [gv, rv_run] = copy_at(cv, rv, pat.dst);
    const auto& [gu, ru_run] = copy_at(cu, ru, pat.src);
    const bool single_u = gu.nb_vertex() == 1, single_v = gv.nb_vertex() == 1;
    auto add = [&](const operation& s, const operation& w, const nport& from, const nport& to,
                   const condition_set& cdt, std::optional<std::int64_t> cls) {
      auto [h, data] = add_edges(env, xy, pat.producer_factor, pat.consumer_factor, s, w, from, to, cdt, cls, pair, g);
      g = std::move(h);
      return data;
    };
    std::vector<flat_edge> producers;
    if (!single_u) producers = find_incoming_dpds_on_port(g, sp, Operation::datac(ru_run));
    if (single_v) {
      const operation w = only_vertex(gv);
      if (single_u)
        add(only_vertex(gu), w, sp, dp, c, std::nullopt);
      else
        for (const flat_edge& e : producers) add(e.src, w, e.label.src, dp, c, std::nullopt);
    } else {
      const operation inputs = Operation::datap(rv_run);
      std::vector<flat_edge> users;
      g.iter_succ_e(
          [&](const flat_edge& e) {
            if (Nport::compare(e.label.src, dp) == 0) users.push_back(e);
          },
          inputs);
      const std::optional<operation> s = single_u ? std::optional<operation>(only_vertex(gu)) : std::nullopt;
      for (const flat_edge& e : users) {
        const flat_label& l = e.label;
        if (s) {
          const std::optional<flat_data> data = add(*s, e.dst, sp, l.dst, l.cdt, l.cls);
          update_condition_link(ctx, flat_data{inputs, l.src}, data.value_or(flat_data{*s, sp}));
        } else {
          for (const flat_edge& pe : producers) {
            const std::optional<flat_data> data = add(pe.src, e.dst, pe.label.src, l.dst, l.cdt, l.cls);
            update_condition_link(ctx, flat_data{inputs, l.src}, data.value_or(flat_data{pe.src, pe.label.src}));
          }
        }
      }
    }
    pat.step();
  }
  return g;
}

}  // namespace Transform
