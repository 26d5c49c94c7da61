// The edges of one dependence of a body between the copies of its two ends:
// which copy feeds which, how a flattened composite copy is entered through
// its boundary vertices, and where explode and implode operations go.
#include "graphs/transform_work.hpp"

#include "graphs/conditions.hpp"

namespace Transform::detail {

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

// Copy i; Not_found when there is no such copy.
const copy& copy_at(const copies_map& m, std::int64_t i) {
  if (i < 0 || static_cast<std::uint64_t>(i) >= m.size()) throw Not_found();
  return m[static_cast<std::size_t>(i)];
}

}  // namespace

std::optional<flat_data> add_edges(const Env::env& s_env, const Env::env& w_env, const piece_factories& xy,
                                   std::int64_t a, std::int64_t b, const operation& s, const operation& w,
                                   const nport& sp, const nport& dp, const condition_set& cdt,
                                   std::optional<std::int64_t> cls, std::int64_t pair, work_graph& g) {
  const std::int64_t k = cls.value_or(1);
  if (Nport::is_precedence(sp) || Nport::is_precedence(dp) || a == b) {
    g.add_edge(s, create(k, cdt, sp, dp), w);
    return std::nullopt;
  }
  if (a < b) {
    auto size = [](const operation& v, const nport& p, const Env::env& e) {
      return v.is_temporary() ? Env::port_size(e, p) : Operation::get_port_size(v, p);
    };
    if (size(w, dp, w_env) == size(s, sp, s_env)) {
      g.add_edge(s, create(k, cdt, sp, dp), w);
      return std::nullopt;
    }
    if (a <= 0) internal_error("no producer copy", "Transform.add_edges");
    const Operation::piece_result x = (*xy.explode)(xy.cdt, s, sp, b / a, s_env);
    const nport piece = x.distributor->next(pair);
    g.add_edge(x.op, create(k, cdt, piece, dp), w);
    if (x.created) g.add_edge(s, create_data(cdt, sp, Operation::Explode::get_input_port(x.op)), x.op);
    return flat_data{x.op, piece};
  }
  if (b <= 0) internal_error("no consumer copy", "Transform.add_edges");
  const Operation::piece_result y = (*xy.implode)(xy.cdt, w, dp, a / b, w_env);
  const nport piece = y.distributor->next(pair);
  g.add_edge(s, create_data(cdt, sp, piece), y.op);
  const nport o = Operation::Implode::get_output_port(y.op);
  if (y.created) g.add_edge(y.op, create(k, cdt, o, dp), w);
  return flat_data{y.op, o};
}

void connect_subgraphs(const Env::env& env, const transform_ctx& ctx, const piece_factories& xy,
                       const condition_set& c, const copies_map& cu, std::int64_t ru, const copies_map& cv,
                       std::int64_t rv, const Basictypes::dependence& dep, work_graph& g) {
  const nport& sp = dep.label.src;
  const nport& dp = dep.label.dst;
  // A reference repeated 0 times has no operation to order: the precedence
  // edges that the model adds around every reference have nothing to join.
  if ((ru == 0 || rv == 0) && Nport::is_precedence(sp) && Nport::is_precedence(dp)) return;
  // One repeated 0 times has no copy to give or take the data.
  if (ru == 0 || rv == 0) {
    const auto end = [](const vertex& v, const nport& p) {
      return v.is_call() ? Reference::get_name(v) + "." + p->name : p->name;
    };
    const std::string path = Env::string_path(env);
    throw Failure("Repetition factor 0 of reference " + path + (path.empty() ? "" : "/") +
                  Reference::get_name(ru == 0 ? dep.src : dep.dst) + ": it has no copy to " +
                  (ru == 0 ? "produce" : "take") + " the data of the dependence " + end(dep.src, sp) + " -> " +
                  end(dep.dst, dp) + "; a reference with data dependences is repeated 1 time or more.");
  }
  copy_pattern pat = repetition_info(ru, rv, dep);
  // The environments inside u and v, for the ports of their boundary
  // vertices when a copy is a flattened composite instance.
  std::optional<Env::env> u_env, v_env;
  for (std::int64_t k = 0; k < pat.count; ++k) {
    // Every piece request of this pair names it, so that all the operations
    // of one composite copy read (or feed) the same piece.
    const std::int64_t pair = ++ctx.state->pairs;
    const copy& cpv = copy_at(cv, pat.dst);
    const copy& cpu = copy_at(cu, pat.src);
    std::vector<flat_edge> producers;
    if (!cpu.single) {
      if (!u_env) u_env = Env::enter_ref(env, dep.src);
      producers = find_incoming_dpds_on_port(g, sp, Operation::datac(cpu.run));
    }
    const Env::env& s_env = cpu.single ? env : *u_env;
    auto add = [&](const operation& s, const operation& w, const nport& from, const nport& to,
                   const condition_set& cdt, std::optional<std::int64_t> cls, const Env::env& w_env) {
      return add_edges(s_env, w_env, xy, pat.producer_factor, pat.consumer_factor, s, w, from, to, cdt, cls, pair, g);
    };
    if (cpv.single) {
      if (cpu.single)
        add(*cpu.single, *cpv.single, sp, dp, c, std::nullopt, env);
      else
        for (const flat_edge& e : producers) add(e.src, *cpv.single, e.label.src, dp, c, std::nullopt, env);
    } else {
      if (!v_env) v_env = Env::enter_ref(env, dep.dst);
      const operation inputs = Operation::datap(cpv.run);
      std::vector<flat_edge> users;
      for (work_graph::edge_id e : g.out_edges(inputs))
        if (Nport::compare(g.edge(e).label.src, dp) == 0) users.push_back(g.edge(e));
      for (const flat_edge& e : users) {
        const flat_label& l = e.label;
        if (cpu.single) {
          const std::optional<flat_data> data = add(*cpu.single, e.dst, sp, l.dst, l.cdt, l.cls, *v_env);
          update_condition_link(ctx, flat_data{inputs, l.src}, data.value_or(flat_data{*cpu.single, sp}));
        } else {
          for (const flat_edge& pe : producers) {
            const std::optional<flat_data> data = add(pe.src, e.dst, pe.label.src, l.dst, l.cdt, l.cls, *v_env);
            update_condition_link(ctx, flat_data{inputs, l.src}, data.value_or(flat_data{pe.src, pe.label.src}));
          }
        }
      }
    }
    pat.step();
  }
}

}  // namespace Transform::detail
