// The flattening: labels, contexts, and the walk down the hierarchy of
// definition instances.
#include "graphs/transform.hpp"

#include <variant>

#include "common/reference.hpp"
#include "common/utils.hpp"
#include "graphs/conditions.hpp"

namespace Transform {

using Adeqtypes::internal_error;

// ===========================================================================
// Labels

int compare(const flat_label& a, const flat_label& b) {
  int c = Nport::compare(a.src, b.src);
  if (c == 0) c = Nport::compare(a.dst, b.dst);
  if (c == 0) c = a.cdt.compare(b.cdt);
  return c;
}

flat_label create(std::int64_t cls, const condition_set& cdt, const nport& src, const nport& dst) {
  return flat_label{src, dst, src->name == Nport::precedence_out_name ? 2 : cls, cdt};
}
flat_label create_data(const condition_set& cdt, const nport& src, const nport& dst) {
  return create(1, cdt, src, dst);
}
flat_label create_condition(const condition_set& cdt, const nport& src, const nport& dst) {
  return create(0, cdt, src, dst);
}
const nport& get_src(const flat_label& l) { return l.src; }
const nport& get_dst(const flat_label& l) { return l.dst; }
std::int64_t get_cls(const flat_label& l) { return l.cls; }
const condition_set& get_cdt(const flat_label& l) { return l.cdt; }

// ===========================================================================
// Link tables and contexts

void link_table::bind(const flat_data& d, const link_cell& cell) {
  index_[d].push_back(order_.size());
  order_.emplace_back(d, cell);
}

std::vector<link_cell> link_table::find_all(const flat_data& d) const {
  std::vector<link_cell> out;
  const auto it = index_.find(d);
  if (it == index_.end()) return out;
  for (auto k = it->second.rbegin(); k != it->second.rend(); ++k) out.push_back(order_[*k].second);
  return out;
}

link_cell link_table::find(const flat_data& d) const {
  const auto it = index_.find(d);
  return it == index_.end() ? nullptr : order_[it->second.back()].second;
}

void link_table::remove_all(const flat_data& d) {
  const auto it = index_.find(d);
  if (it == index_.end()) return;
  for (std::size_t k : it->second) order_[k].second = nullptr;
  index_.erase(it);
}

transform_ctx create_ctx() {
  auto state = std::make_shared<transform_state>();
  state->counter = Utils::min_int + 1;
  return transform_ctx{state, Utils::min_int + 1};
}

transform_ctx next_run(const transform_ctx& ctx) {
  if (ctx.state->counter == Utils::max_int)
    throw Failure("The graph is too big! Implementation should be changed to use bigger number in Transform.next_run");
  return transform_ctx{ctx.state, ++ctx.state->counter};
}

std::optional<std::int64_t> rep_id_gen(std::int64_t r, std::int64_t i) {
  if (r == 1) return std::nullopt;
  return i;
}

// ===========================================================================
// The walk down the hierarchy
//
// The three mutually recursive steps (a definition instance, one of its
// bodies, the copies of one body vertex) are frames on an explicit stack. A
// frame runs until it needs the result of a nested step, which it returns as
// a new frame to run first, or until it has its own result. Frames run in
// the order the recursion would, so run ids and operation ids are given out
// depth first, in body vertex order and copy order.

namespace {

using result = std::variant<flat_graph, copies_map>;

struct frame {
  virtual ~frame() = default;
  // The next nested frame to run, or null once `out` holds the result.
  virtual std::unique_ptr<frame> step() = 0;
  // The result of the nested frame returned by the last step.
  virtual void receive(result r) = 0;
  result out;
};

result run(std::unique_ptr<frame> root) {
  std::vector<std::unique_ptr<frame>> stack;
  stack.push_back(std::move(root));
  for (;;) {
    std::unique_ptr<frame> child = stack.back()->step();
    if (child) {
      stack.push_back(std::move(child));
      continue;
    }
    result r = std::move(stack.back()->out);
    stack.pop_back();
    if (stack.empty()) return r;
    stack.back()->receive(std::move(r));
  }
}

// g and h together. The two graphs share no edge (the parts of a body are
// different instances), so the smaller is added into the larger.
flat_graph merge(flat_graph g, flat_graph h) {
  if (h.nb_vertex() == 0) return g;
  if (g.nb_vertex() == 0) return h;
  if (h.nb_vertex() + h.nb_edges() > g.nb_vertex() + g.nb_edges()) std::swap(g, h);
  h.iter_vertex([&](const operation& v) { g = g.add_vertex(v); });
  h.iter_edges_e([&](const flat_edge& e) { g = g.add_edge_e(e); });
  return g;
}

flat_graph single(const operation& v) { return flat_graph().add_vertex(v); }

// The repetition factor of a body vertex (1 for the boundary vertices),
// in a body that the flattening makes `weight` instances of. A negative
// factor fails, and so does one that would make more than `max_copies`
// copies of the reference in all: the flattening stops before it allocates
// them.
std::int64_t checked_factor(const Env::env& env, const vertex& v, std::int64_t weight) {
  if (!v.is_call()) return 1;
  const std::int64_t r = Env::numeric(env, Reference::get_rep_fact(v));
  if (r >= 0 && r <= max_copies / weight) return r;
  const std::string name = Env::string_path(env) + (env.levels.empty() ? "" : "/") + Reference::get_name(v);
  if (r < 0) throw Failure("Negative repetition factor " + std::to_string(r) + " for reference " + name);
  throw Failure("Repetition factor " + std::to_string(r) + " of reference " + name +
                " makes too many operations (more than " + std::to_string(max_copies) + ")");
}

std::unique_ptr<frame> def_frame(const Env::env& env, const transform_ctx& ctx, const path& p, std::int64_t level,
                                 const condition_set& c, const Definition::definition& d, std::int64_t weight);

// The copies of one body vertex (the repetition loop of a reference).
struct ref_frame : frame {
  ref_frame(const Env::env& env, const transform_ctx& ctx, const path& p, std::int64_t level,
            const condition_set& c, const vertex& v, std::int64_t count, std::int64_t weight)
      : env(env), ctx(ctx), where(p), level(level), c(c), v(v), count(count), weight(weight), run_cell(ctx.run) {}

  std::unique_ptr<frame> step() override {
    for (; i < count; ++i) {
      if (++ctx.state->copies > max_copies)
        throw Failure("The flattened algorithm has too many operations (more than " + std::to_string(max_copies) +
                      ")");
      const std::optional<std::int64_t> k = rep_id_gen(count, i);
      if (Reference::is_datap(v)) {
        copies[k] = {single(Operation::datap(run_cell)), run_cell};
        continue;
      }
      if (Reference::is_datac(v)) {
        copies[k] = {single(Operation::datac(run_cell)), run_cell};
        continue;
      }
      const path inner = where.cons(Adeqtypes::path_element{Reference::get_name(v), k});
      // The arguments are the same for every copy: the environment inside
      // the reference is made once, when the first copy needs it.
      if (!inner_env) inner_env = Env::enter_ref(env, v);
      if (!Reference::is_atomic(v) && !Reference::is_abstract(v)) {
        const transform_ctx nested = next_run(ctx);
        run_cell = nested.run;
        pending = k;
        return def_frame(*inner_env, nested, inner, level, c, Reference::get_def(v), weight * count);
      }
      copies[k] = {single(Operation::from_reference(v, inner, level, c, *inner_env)), run_cell};
    }
    out = std::move(copies);
    return nullptr;
  }

  void receive(result r) override {
    copies[pending] = {std::get<flat_graph>(std::move(r)), run_cell};
    ++i;
  }

  Env::env env;
  transform_ctx ctx;
  path where;
  std::int64_t level;
  condition_set c;
  vertex v;
  std::int64_t count;
  std::int64_t weight;
  std::int64_t i = 0;
  std::int64_t run_cell;
  std::optional<Env::env> inner_env;
  std::optional<std::int64_t> pending;
  copies_map copies;
};

// One body: the copies of every vertex, then the connections.
struct impl_frame : frame {
  struct entry {
    vertex v;
    std::int64_t factor = 1;
    copies_map copies;
    bool included = false;
  };

  impl_frame(const Env::env& env, const transform_ctx& ctx, const piece_factories& xy, const path& p,
             std::int64_t level, const condition_set& c, const Definition::def_body& body, std::int64_t weight)
      : env(env), ctx(ctx), xy(xy), where(p), level(level), c(c), weight(weight), graph(body.get_graph()) {
    graph.iter_vertex([&](const vertex& v) {
      index.emplace(v, entries.size());
      entries.push_back(entry{v, 1, {}, false});
    });
  }

  std::unique_ptr<frame> step() override {
    if (next < entries.size()) {
      entry& e = entries[next];
      e.factor = checked_factor(env, e.v, weight);
      return std::make_unique<ref_frame>(env, ctx, where, level, c, e.v, e.factor, weight);
    }
    out = connect();
    return nullptr;
  }

  void receive(result r) override { entries[next++].copies = std::get<copies_map>(std::move(r)); }

  flat_graph connect() {
    flat_graph g;
    auto include = [&](entry& e) {
      if (e.included) return;
      e.included = true;
      for (const auto& [k, copy] : e.copies) g = merge(std::move(g), copy.first);
    };
    for (entry& e : entries) {
      include(e);
      for (const Basictypes::dependence& dep : graph.pred_e(e.v)) {
        entry& u = entries[index.at(dep.src)];
        include(u);
        g = connect_subgraphs(env, ctx, xy, c, u.copies, u.factor, e.copies, e.factor, dep, g);
      }
    }
    // The boundaries of the nested instances are connected now; the body's
    // own boundary vertices carry ctx.run and stay for the enclosing level.
    for (const entry& e : entries)
      for (const auto& [k, copy] : e.copies)
        if (copy.second != ctx.run)
          g = g.remove_vertex(Operation::datap(copy.second)).remove_vertex(Operation::datac(copy.second));
    return g;
  }

  Env::env env;
  transform_ctx ctx;
  piece_factories xy;
  path where;
  std::int64_t level;
  condition_set c;
  std::int64_t weight;
  Basictypes::graph graph;
  std::vector<entry> entries;
  Reference::Table<std::size_t> index;
  std::size_t next = 0;
};

// One definition instance: its single body, or its alternatives put
// between condition operations.
struct instance_frame : frame {
  instance_frame(const Env::env& env, const transform_ctx& ctx, const path& p, std::int64_t level,
                 const condition_set& c, const Definition::definition& d, std::int64_t weight)
      : env(env),
        ctx(ctx),
        where(p),
        level(level),
        c(c),
        d(d),
        weight(weight),
        conditioned(Definition::is_conditioning(d)),
        inner_level(conditioned ? level + 1 : level),
        explode(Operation::explode_implode_factory_create(Adeqtypes::flat_kind::Explode, inner_level, p)),
        implode(Operation::explode_implode_factory_create(Adeqtypes::flat_kind::Implode, inner_level, p)) {}

  std::unique_ptr<frame> step() override {
    if (!conditioned) {
      if (started) return nullptr;
      started = true;
      const Definition::def_body& b = Definition::get_impl(std::nullopt, d);
      return std::make_unique<impl_frame>(env, ctx, piece_factories{&explode, &implode, c}, where, level, c, b, weight);
    }
    const auto& alternatives = std::get<Definition::Conditioned>(d.impl).alternatives;
    if (next < alternatives.size()) {
      const auto& [cond, body] = alternatives[next];
      const condition_set inner =
          Conditions::more(c, flat_data{Operation::datap(ctx.run), cond.port}, cond.value, inner_level);
      return std::make_unique<impl_frame>(env, ctx, piece_factories{&explode, &implode, inner}, where, inner_level,
                                          inner, *body, weight);
    }
    out = finish_conditioned();
    return nullptr;
  }

  void receive(result r) override {
    if (!conditioned) {
      out = std::move(r);
      return;
    }
    g0 = merge(std::move(g0), std::get<flat_graph>(std::move(r)));
    ++next;
  }

  // The alternatives' inputs pass through condition-input operations and
  // their outputs through condition-output operations; every operation
  // inside gets a condition edge from the conditioning input.
  flat_graph finish_conditioned() {
    const operation dp = Operation::datap(ctx.run), dc = Operation::datac(ctx.run);
    Operation::condi_condo_factory condi =
        Operation::condi_condo_factory_create(Adeqtypes::flat_kind::CondI, inner_level, where, env);
    Operation::condi_condo_factory condo =
        Operation::condi_condo_factory_create(Adeqtypes::flat_kind::CondO, inner_level, where, env);
    flat_graph g = g0;
    if (g0.mem_vertex(dp)) {
      for (const flat_edge& e : out_edges(g0, dp)) {
        const flat_label& l = e.label;
        if (l.src->dir == Nport::nport_dir::Out) internal_error("input edge from an output port", "Transform.transform_def");
        if (Nport::is_precedence(l.src)) continue;
        const condition_set outer = Conditions::less(l.cdt);
        const operation ci = condi(l.src, outer);
        const auto [i, o] = Operation::CondI::get_data_ports(ci);
        g = g.add_edge(ci, create(l.cls, l.cdt, o, l.dst), e.dst);
        g = g.remove_edge_e(e);
        g = g.add_edge(dp, create_data(outer, l.src, i), ci);
        update_condition_link(ctx, flat_data{dp, l.src}, flat_data{ci, o});
      }
    }
    if (g.mem_vertex(dc)) {
      for (const flat_edge& e : g.pred_e(dc)) {
        const flat_label& l = e.label;
        if (l.dst->dir == Nport::nport_dir::In) internal_error("output edge to an input port", "Transform.transform_def");
        if (Nport::is_precedence(l.dst)) continue;
        const condition_set outer = Conditions::less(l.cdt);
        const operation co = condo(l.dst, outer);
        const auto [i, o] = Operation::CondO::get_data_ports(co);
        g = g.add_edge(e.src, create_data(l.cdt, l.src, i), co);
        g = g.remove_edge_e(e);
        g = g.add_edge(co, create_data(outer, o, l.dst), dc);
      }
    }
    const nport p = Definition::get_conditioning_port(d);
    new_condition_link(ctx, flat_data{dp, p});
    std::vector<operation> users;
    g.iter_vertex([&](const operation& v) {
      if (!Operation::is_constant(v)) users.push_back(v);
    });
    for (const operation& v : users)
      g = g.add_edge(dp, create_condition(c, p, Nport::condition_inp(inner_level, 0)), v);
    return g;
  }

  static std::vector<flat_edge> out_edges(const flat_graph& g, const operation& v) {
    std::vector<flat_edge> out;
    g.iter_succ_e([&](const flat_edge& e) { out.push_back(e); }, v);
    return out;
  }

  Env::env env;
  transform_ctx ctx;
  path where;
  std::int64_t level;
  condition_set c;
  const Definition::definition& d;
  std::int64_t weight;
  bool conditioned;
  std::int64_t inner_level;
  Operation::piece_factory explode;
  Operation::piece_factory implode;
  bool started = false;
  std::size_t next = 0;
  flat_graph g0;
};

std::unique_ptr<frame> def_frame(const Env::env& env, const transform_ctx& ctx, const path& p, std::int64_t level,
                                 const condition_set& c, const Definition::definition& d, std::int64_t weight) {
  return std::make_unique<instance_frame>(env, ctx, p, level, c, d, weight);
}

}  // namespace

flat_graph transform_def(const Env::env& env, const transform_ctx& ctx, const path& p, std::int64_t level,
                         const condition_set& c, const Definition::definition& d) {
  return std::get<flat_graph>(run(def_frame(env, ctx, p, level, c, d, 1)));
}

flat_graph transform_impl(const Env::env& env, const transform_ctx& ctx, const piece_factories& xy, const path& p,
                          std::int64_t level, const condition_set& c, const Definition::def_body& body) {
  return std::get<flat_graph>(run(std::make_unique<impl_frame>(env, ctx, xy, p, level, c, body, 1)));
}

copies_map transform_ref(const Env::env& env, const transform_ctx& ctx, const path& p, std::int64_t level,
                         const condition_set& c, const vertex& v) {
  return std::get<copies_map>(run(std::make_unique<ref_frame>(env, ctx, p, level, c, v, checked_factor(env, v, 1), 1)));
}

flat_graph transform(const vertex& main) {
  const transform_ctx ctx = create_ctx();
  const path p = path().cons({"", std::nullopt}).cons({Reference::get_name(main), std::nullopt});
  const Env::env env = Env::enter_ref(Env::empty(), main);
  flat_graph g = transform_def(env, ctx, p, -1, Conditions::empty(), Reference::get_def(main));
  g = g.remove_vertex(Operation::datap(ctx.run)).remove_vertex(Operation::datac(ctx.run));
  g = remove_unused_vertices(g);
  finalize_conditions(ctx, g);
  g = remove_dead_code(g);
  return remove_unused_vertices(g);
}

}  // namespace Transform
