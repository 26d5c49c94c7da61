// The flattening: labels, contexts, and the walk down the hierarchy of
// definition instances.
#include "graphs/transform.hpp"

#include <string_view>
#include <variant>

#include "common/reference.hpp"
#include "common/utils.hpp"
#include "graphs/conditions.hpp"
#include "graphs/transform_work.hpp"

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
  static constexpr std::string_view precedence_out = Nport::precedence_out_name;
  return flat_label{src, dst, src->name == precedence_out ? 2 : cls, cdt};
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
// depth first, in body vertex order and copy order. Every frame adds to the
// one working graph of the flattening.

namespace {

using detail::copies_map;
using detail::piece_factories;
using detail::work_graph;

using result = std::variant<std::monostate, copies_map>;

struct frame {
  explicit frame(work_graph& g) : g(g) {}
  virtual ~frame() = default;
  // The next nested frame to run, or null once `out` holds the result.
  virtual std::unique_ptr<frame> step() = 0;
  // The result of the nested frame returned by the last step.
  virtual void receive(result r) = 0;
  work_graph& g;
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

std::unique_ptr<frame> instance(work_graph& g, const Env::env& env, const transform_ctx& ctx, const path& p,
                                std::int64_t level, const condition_set& c, const Definition::definition& d,
                                std::int64_t weight);

// Counts one more copy; the flattening stops when there are too many.
void count_copy(const transform_ctx& ctx) {
  if (++ctx.state->copies > max_copies)
    throw Failure("The flattened algorithm has too many operations (more than " + std::to_string(max_copies) + ")");
}

// A reference whose copies are flattened definition instances.
bool is_composite(const vertex& v) { return v.is_call() && !Reference::is_atomic(v) && !Reference::is_abstract(v); }

// The copies of a boundary vertex or of an atomic or abstract reference:
// single vertices.
copies_map single_copies(work_graph& g, const Env::env& env, const transform_ctx& ctx, const path& where,
                         std::int64_t level, const condition_set& c, const vertex& v, std::int64_t count) {
  copies_map copies;
  copies.reserve(static_cast<std::size_t>(count));
  std::optional<Env::env> inner_env;
  for (std::int64_t i = 0; i < count; ++i) {
    count_copy(ctx);
    operation o;
    if (!v.is_call()) {
      o = Reference::is_datap(v) ? Operation::datap(ctx.run) : Operation::datac(ctx.run);
    } else {
      // The arguments are the same for every copy: the environment inside
      // the reference is made once.
      if (!inner_env) inner_env = Env::enter_ref(env, v);
      const path inner = where.cons(Adeqtypes::path_element{Reference::get_name(v), rep_id_gen(count, i)});
      o = Operation::from_reference(v, inner, level, c, *inner_env);
    }
    g.add_vertex(o);
    copies.push_back({o, ctx.run});
  }
  return copies;
}

// The copies of a composite reference: one definition instance each.
struct ref_frame : frame {
  ref_frame(work_graph& g, const Env::env& env, const transform_ctx& ctx, const path& p, std::int64_t level,
            const condition_set& c, const vertex& v, std::int64_t count, std::int64_t weight)
      : frame(g), env(env), ctx(ctx), where(p), level(level), c(c), v(v), count(count), weight(weight) {
    copies.reserve(static_cast<std::size_t>(count));
  }

  std::unique_ptr<frame> step() override {
    if (i == count) {
      out = std::move(copies);
      return nullptr;
    }
    count_copy(ctx);
    if (!inner_env) inner_env = Env::enter_ref(env, v);
    const path inner = where.cons(Adeqtypes::path_element{Reference::get_name(v), rep_id_gen(count, i)});
    const transform_ctx nested = next_run(ctx);
    copies.push_back({std::nullopt, nested.run});
    return instance(g, *inner_env, nested, inner, level, c, Reference::get_def(v), weight * count);
  }

  void receive(result) override { ++i; }

  Env::env env;
  transform_ctx ctx;
  path where;
  std::int64_t level;
  condition_set c;
  vertex v;
  std::int64_t count;
  std::int64_t weight;
  std::int64_t i = 0;
  std::optional<Env::env> inner_env;
  copies_map copies;
};

// One body: the copies of every vertex, then the connections.
struct impl_frame : frame {
  struct entry {
    vertex v;
    std::int64_t factor = 1;
    copies_map copies;
  };

  impl_frame(work_graph& g, const Env::env& env, const transform_ctx& ctx, const piece_factories& xy, const path& p,
             std::int64_t level, const condition_set& c, const Definition::def_body& body, std::int64_t weight)
      : frame(g), env(env), ctx(ctx), xy(xy), where(p), level(level), c(c), weight(weight), graph(body.get_graph()) {
    graph.iter_vertex([&](const vertex& v) {
      index.emplace(v, entries.size());
      entries.push_back(entry{v, 1, {}});
    });
  }

  std::unique_ptr<frame> step() override {
    for (; next < entries.size(); ++next) {
      entry& e = entries[next];
      e.factor = checked_factor(env, e.v, weight);
      if (is_composite(e.v)) return std::make_unique<ref_frame>(g, env, ctx, where, level, c, e.v, e.factor, weight);
      e.copies = single_copies(g, env, ctx, where, level, c, e.v, e.factor);
    }
    connect();
    return nullptr;
  }

  void receive(result r) override { entries[next++].copies = std::get<copies_map>(std::move(r)); }

  void connect() {
    // The entries are the vertices in the graph's order: one walk reads
    // the edges entering each.
    std::size_t k = 0;
    const vertex* at = nullptr;
    graph.iter_vertex_pred_e([&](const vertex& v, const Basictypes::dependence& dep) {
      if (at != &v) {
        while (!(entries[k].v == v)) ++k;
        at = &v;
      }
      const entry& e = entries[k];
      const entry& u = entries[index.at(dep.src)];
      detail::connect_subgraphs(env, ctx, xy, c, u.copies, u.factor, e.copies, e.factor, dep, g);
    });
    // The boundaries of the nested instances are connected now; the body's
    // own boundary vertices carry ctx.run and stay for the enclosing level.
    for (const entry& e : entries)
      for (const detail::copy& cp : e.copies)
        if (cp.run != ctx.run) {
          g.remove_vertex(Operation::datap(cp.run));
          g.remove_vertex(Operation::datac(cp.run));
        }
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
  instance_frame(work_graph& g, const Env::env& env, const transform_ctx& ctx, const path& p, std::int64_t level,
                 const condition_set& c, const Definition::definition& d, std::int64_t weight)
      : frame(g),
        env(env),
        ctx(ctx),
        where(p),
        level(level),
        c(c),
        d(d),
        weight(weight),
        conditioned(Definition::is_conditioning(d)),
        inner_level(conditioned ? level + 1 : level),
        explode(Operation::explode_implode_factory_create(Adeqtypes::flat_kind::Explode, inner_level, p)),
        implode(Operation::explode_implode_factory_create(Adeqtypes::flat_kind::Implode, inner_level, p)),
        start(g.mark()) {}

  std::unique_ptr<frame> step() override {
    if (!conditioned) {
      if (next > 0) return nullptr;
      ++next;
      const Definition::def_body& b = Definition::get_impl(std::nullopt, d);
      return std::make_unique<impl_frame>(g, env, ctx, piece_factories{&explode, &implode, c}, where, level, c, b,
                                          weight);
    }
    const auto& alternatives = std::get<Definition::Conditioned>(d.impl).alternatives;
    if (next < alternatives.size()) {
      const auto& [cond, body] = alternatives[next++];
      const condition_set inner =
          Conditions::more(c, flat_data{Operation::datap(ctx.run), cond.port}, cond.value, inner_level);
      return std::make_unique<impl_frame>(g, env, ctx, piece_factories{&explode, &implode, inner}, where, inner_level,
                                          inner, *body, weight);
    }
    finish_conditioned();
    return nullptr;
  }

  void receive(result) override {}

  // The alternatives' inputs pass through condition-input operations and
  // their outputs through condition-output operations; every operation
  // inside gets a condition edge from the conditioning input.
  void finish_conditioned() {
    const operation dp = Operation::datap(ctx.run), dc = Operation::datac(ctx.run);
    Operation::condi_condo_factory condi =
        Operation::condi_condo_factory_create(Adeqtypes::flat_kind::CondI, inner_level, where, env);
    Operation::condi_condo_factory condo =
        Operation::condi_condo_factory_create(Adeqtypes::flat_kind::CondO, inner_level, where, env);
    for (work_graph::edge_id id : g.out_edges(dp)) {
      const flat_edge e = g.edge(id);
      const flat_label& l = e.label;
      if (l.src->dir == Nport::nport_dir::Out) internal_error("input edge from an output port", "Transform.transform_def");
      if (Nport::is_precedence(l.src)) continue;
      const condition_set outer = Conditions::less(l.cdt);
      const operation ci = condi(l.src, outer);
      const auto [i, o] = Operation::CondI::get_data_ports(ci);
      g.add_edge(ci, create(l.cls, l.cdt, o, l.dst), e.dst);
      g.remove_edge(id);
      g.add_edge(dp, create_data(outer, l.src, i), ci);
      update_condition_link(ctx, flat_data{dp, l.src}, flat_data{ci, o});
    }
    for (work_graph::edge_id id : g.in_edges(dc)) {
      const flat_edge e = g.edge(id);
      const flat_label& l = e.label;
      if (l.dst->dir == Nport::nport_dir::In) internal_error("output edge to an input port", "Transform.transform_def");
      if (Nport::is_precedence(l.dst)) continue;
      const condition_set outer = Conditions::less(l.cdt);
      const operation co = condo(l.dst, outer);
      const auto [i, o] = Operation::CondO::get_data_ports(co);
      g.add_edge(e.src, create_data(l.cdt, l.src, i), co);
      g.remove_edge(id);
      g.add_edge(co, create_data(outer, o, l.dst), dc);
    }
    const nport p = Definition::get_conditioning_port(d);
    new_condition_link(ctx, flat_data{dp, p});
    const flat_label cond = create_condition(c, p, Operation::condition_input(inner_level));
    for (const operation& v : g.vertices_since(start))
      if (!Operation::is_constant(v)) g.add_edge(dp, cond, v);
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
  std::size_t start;
  std::size_t next = 0;
};

std::unique_ptr<frame> instance(work_graph& g, const Env::env& env, const transform_ctx& ctx, const path& p,
                                std::int64_t level, const condition_set& c, const Definition::definition& d,
                                std::int64_t weight) {
  return std::make_unique<instance_frame>(g, env, ctx, p, level, c, d, weight);
}

}  // namespace

flat_graph transform(const vertex& main) {
  const transform_ctx ctx = create_ctx();
  const path p = path().cons({"", std::nullopt}).cons({Reference::get_name(main), std::nullopt});
  const Env::env env = Env::enter_ref(Env::empty(), main);
  flat_graph flat;
  {
    // The working graph goes as soon as the flat graph is built.
    work_graph g;
    run(instance(g, env, ctx, p, -1, Conditions::empty(), Reference::get_def(main), 1));
    g.remove_vertex(Operation::datap(ctx.run));
    g.remove_vertex(Operation::datac(ctx.run));
    flat = std::move(g).to_flat_graph();
  }
  flat = remove_unused_vertices(flat);
  finalize_conditions(ctx, flat);
  flat = remove_dead_code(flat);
  return remove_unused_vertices(flat);
}

}  // namespace Transform
