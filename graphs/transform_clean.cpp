// Condition links, the clean-up of the flat graph and its diagnostics.
#include <iostream>
#include <map>
#include <unordered_set>

#include "graphs/conditions.hpp"
#include "graphs/data.hpp"
#include "graphs/transform.hpp"

namespace Transform {

using Adeqtypes::internal_error;

// ===========================================================================
// Condition links
//
// A condition term names its conditioning value as the conditioning input
// of a conditioned definition instance, (`Datap` run, port), because the
// producer of that value is not known while the instance is flattened. A
// link cell follows the value as the enclosing levels connect it, and at the
// end every term registered under its first place takes the cell's content.

void new_condition_link(const transform_ctx& ctx, const flat_data& d) {
  const link_cell cell = std::make_shared<flat_data>(d);
  ctx.state->origins.bind(d, cell);
  ctx.state->links.bind(d, cell);
}

void update_condition_link(const transform_ctx& ctx, const flat_data& old, const flat_data& now) {
  link_table& links = ctx.state->links;
  const std::vector<link_cell> cells = links.find_all(old);
  if (cells.empty()) return;
  // Every cell leaves its old place: a cell left behind would later follow
  // a connection that is not its value's.
  links.remove_all(old);
  for (const link_cell& cell : cells) {
    links.bind(now, cell);
    *cell = now;
  }
}

void finalize_condition(const transform_ctx& ctx, const condition_set& s) {
  for (const Adeqtypes::term& t : s)
    if (const link_cell cell = ctx.state->origins.find(t->data)) Conditions::set_data(t, *cell);
}

void finalize_conditions(const transform_ctx& ctx, const flat_graph& g) {
  // Without any condition link no term has a cell to take: the walk over
  // every vertex and edge would change nothing.
  if (ctx.state->origins.empty()) return;
  g.iter_vertex([&](const operation& v) {
    if (!v.is_temporary()) finalize_condition(ctx, Operation::get_condition(v));
  });
  g.iter_edges_e([&](const flat_edge& e) { finalize_condition(ctx, e.label.cdt); });
}

// ===========================================================================
// Clean-up

namespace {

bool named(const nport& p, const char* name) { return p->name == name; }

// The decision of one pass about one vertex of its starting graph g, applied
// to the graph being built.
void clean_vertex(const flat_graph& g, const operation& v, flat_graph& out) {
  if (v.is_temporary()) return;
  switch (Operation::get_class(v).kind) {
    case Adeqtypes::flat_kind::Explode: {
      bool fed = false;
      g.iter_pred_e([&](const flat_edge& e) { fed = fed || !Nport::is_precedence(e.label.dst); }, v);
      if (!fed) out = out.remove_vertex(v);
      return;
    }
    case Adeqtypes::flat_kind::Implode: {
      bool used = false;
      g.iter_succ_e([&](const flat_edge& e) { used = used || !Nport::is_precedence(e.label.src); }, v);
      if (!used) out = out.remove_vertex(v);
      return;
    }
    case Adeqtypes::flat_kind::CondI:
    case Adeqtypes::flat_kind::CondO: {
      bool fed = false, used = false;
      g.iter_pred_e([&](const flat_edge& e) { fed = fed || named(e.label.dst, "i"); }, v);
      g.iter_succ_e([&](const flat_edge& e) { used = used || named(e.label.src, "o"); }, v);
      if (!fed || !used) out = out.remove_vertex(v);
      return;
    }
    case Adeqtypes::flat_kind::Constant: {
      // A constant feeds the users of a condition-input operation directly.
      std::vector<flat_edge> leaving;
      g.iter_succ_e([&](const flat_edge& e) { leaving.push_back(e); }, v);
      for (const flat_edge& e : leaving) {
        if (!Operation::is_condi(e.dst) || !named(e.label.dst, "i")) continue;
        g.iter_succ_e(
            [&](const flat_edge& e2) {
              out = out.add_edge(v, create(e2.label.cls, e2.label.cdt, e.label.src, e2.label.dst), e2.dst);
            },
            e.dst);
        out = out.remove_vertex(e.dst);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

flat_graph remove_unused_vertices(const flat_graph& g) {
  flat_graph cur = g;
  for (;;) {
    flat_graph next = cur;
    cur.iter_vertex([&](const operation& v) { clean_vertex(cur, v, next); });
    const bool same = next.nb_vertex() == cur.nb_vertex();
    cur = std::move(next);
    if (same) return cur;
  }
}

flat_data condi_data1(const operation& v, const flat_graph& g) {
  std::optional<flat_data> found;
  for (const flat_edge& e : g.pred_e(v))
    if (named(e.label.dst, "i")) {
      found = flat_data{e.src, e.label.src};
      break;
    }
  if (!found) internal_error("condition input without data", "Transform.condi_data1");
  return *found;
}

flat_data normalized_data(const flat_data& d, const flat_graph& g) {
  flat_data cur = d;
  // A chain of condition inputs is at most as long as the graph has
  // vertices; a longer walk has met a cycle.
  for (std::int64_t steps = 0;; ++steps) {
    if (cur.op.is_temporary()) throw Invalid_argument("Operation.get_class");
    if (!Operation::is_condi(cur.op)) return cur;
    if (steps > g.nb_vertex()) internal_error("cycle of condition inputs", "Transform.normalized_data");
    cur = condi_data1(cur.op, g);
  }
}

condition_set normalized_condition(const condition_set& s, const flat_graph& g) {
  condition_set out;
  for (const Adeqtypes::term& t : s)
    out = out.add(std::make_shared<Adeqtypes::condition_term>(
        Adeqtypes::condition_term{normalized_data(t->data, g), t->value, t->level}));
  return out;
}

namespace {

// `Conditions::is_satisfiable` of `normalized_condition` (s, g), without
// building the set: whether two terms want different values of one
// normalized data does not depend on the order in which they are met.
bool normalized_satisfiable(const condition_set& s, const flat_graph& g) {
  std::vector<std::pair<flat_data, std::int64_t>> seen;
  for (const Adeqtypes::term& t : s) {
    const flat_data d = normalized_data(t->data, g);
    for (const auto& [d2, value] : seen)
      if (d2 == d && value != t->value) return false;
    seen.emplace_back(d, t->value);
  }
  return true;
}

}  // namespace

flat_graph remove_dead_code(const flat_graph& g) {
  flat_graph out = g;
  g.iter_vertex([&](const operation& v) {
    if (v.is_temporary()) return;
    if (!normalized_satisfiable(Operation::get_condition(v), g)) out = out.remove_vertex(v);
  });
  return out;
}

// ===========================================================================
// Diagnostics

void check_graph(const flat_graph& g) {
  g.iter_vertex([](const operation& v) {
    if (v.is_temporary()) internal_error("temporary vertex " + Operation::get_name(v), "Transform.check_graph");
  });
  g.iter_edges_e([](const flat_edge& e) {
    if (e.label.src->dir == Nport::nport_dir::In || e.label.dst->dir == Nport::nport_dir::Out ||
        Operation::get_port_size(e.src, e.label.src) != Operation::get_port_size(e.dst, e.label.dst))
      internal_error(string_of_dpd(e), "Transform.check_graph");
  });
}

namespace {

bool names_temporary(const Adeqtypes::term& t) { return t->data.op.is_temporary(); }

}  // namespace

void check_conditions(const flat_graph& g) {
  g.iter_edges_e([](const flat_edge& e) {
    std::string line;
    for (const Adeqtypes::term& t : e.label.cdt) {
      if (line.empty() && !names_temporary(t)) continue;
      const std::string text = Data::to_string(t->data) + " = " + std::to_string(t->value);
      line += line.empty() ? string_of_dpd(e) + " is bad: it has condition " + text : " && " + text;
    }
    if (!line.empty()) std::cout << line << "\n";
  });
  g.iter_vertex([](const operation& v) {
    if (v.is_temporary()) return;
    std::string line;
    for (const Adeqtypes::term& t : Operation::get_condition(v)) {
      if (line.empty() && !names_temporary(t)) continue;
      const std::string name = Operation::get_name(t->data.op);
      line += line.empty() ? Operation::get_name(v) + " is bad: it has condition " + name : " && " + name;
    }
    if (!line.empty()) std::cout << line << "\n";
  });
  std::cout.flush();
}

std::string string_of_dpd(const flat_edge& e) {
  return "Edge " + Operation::get_name(e.src) + "." + e.label.src->name + " --> " + Operation::get_name(e.dst) + "." +
         e.label.dst->name;
}

namespace {

void print_table(const link_table& t) {
  t.iter([](const flat_data& d, const link_cell& cell) {
    std::cout << Data::to_string(d) << " --> " << Data::to_string(*cell) << "\n";
  });
  std::cout << "\n";
  std::cout.flush();
}

}  // namespace

void print_origin_table(const transform_ctx& ctx) { print_table(ctx.state->origins); }
void print_link_table(const transform_ctx& ctx) { print_table(ctx.state->links); }

}  // namespace Transform
