#include "files/data_size_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "application/application.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "common/reference.hpp"
#include "common/utils.hpp"

namespace Data_size_check {

namespace {

// A vertex to visit, in the environment of the definition holding it, at
// its depth below the start of the walk.
struct visit {
  Env::env env;
  vertex v;
  std::size_t depth;
};

// Pushes the vertices of every body of d, so that they come off the stack
// in body order, then vertex order.
void push_vertices(std::vector<visit>& stack, const Env::env& env, const Definition::definition& d,
                   std::size_t depth) {
  const std::size_t first = stack.size();
  Definition::iter_impl(
      [&](Definition::def_body& b) { b.iter_vertex([&](const vertex& v) { stack.push_back({env, v, depth}); }); }, d);
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
}

// Steps into the definition's own dependences: one report when some are
// refused.
void check_own_dependences(const Env::env& env, const Definition::definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Check_definition{d});
  Definition::iter_impl([&](Definition::def_body& b) { check_sizes_of_implem(ctx, env, b); }, d);
  Error::raise_all();
}

// Depth first from the stack, each definition's dependences before the
// references of its bodies. The definitions on the current path are kept,
// so that a call hierarchy with a cycle ends with its failure rather than
// never.
void walk(std::vector<visit> stack) {
  std::vector<const Definition::definition*> path;
  std::unordered_set<const Definition::definition*> on_path;
  while (!stack.empty()) {
    visit x = std::move(stack.back());
    stack.pop_back();
    if (!x.v.is_call() || Reference::is_atomic(x.v) || Reference::is_abstract(x.v)) continue;
    while (path.size() > x.depth) {
      on_path.erase(path.back());
      path.pop_back();
    }
    const Definition::definition& d = Reference::get_def(x.v);
    if (!on_path.insert(&d).second) {
      Definition::get_all_called_defs(d);  // fails, naming the definitions of the cycle
      throw Failure("Cycle in the call hierarchy of " + Definition::get_fq_name(d));
    }
    path.push_back(&d);
    const Env::env inner = Env::enter_ref(x.env, x.v);
    check_own_dependences(inner, d);
    push_vertices(stack, inner, d, x.depth + 1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Sizes

namespace {

// The natural size, the repetition factor (none for an iterate port) and
// the size text of one end, each evaluated once.
struct end_sizes {
  std::int64_t natural;
  std::optional<std::int64_t> factor;
  std::string text;
};

end_sizes sizes_of(const Env::env& env, const vertex& v, const Nport::nport& p) {
  const std::int64_t natural = get_natural_port_size(env, v, p);
  if (Nport::get_class(p) == Nport::nport_class::Iterate) return {natural, std::nullopt, std::to_string(natural)};
  const std::int64_t factor = Env::rep_fact(env, v);
  return {natural, factor, std::to_string(natural) + " * " + std::to_string(factor)};
}

std::int64_t virtual_size(const end_sizes& e) {
  return e.factor ? Utils::Math::safe_mul(e.natural, *e.factor) : e.natural;
}

}  // namespace

std::int64_t get_natural_port_size(const Env::env& env, const vertex& v, const Nport::nport& p) {
  const Env::env inner = v.is_call() ? Env::enter_ref(env, v) : env;
  // The size is cut to a whole number when it is evaluated: a negative or
  // fractional one is refused first, naming the port's definition (0 is
  // reported with the dependence below).
  const Symbolic::expression size = Env::expr(inner, Nport::get_size(p));
  if (const auto* f = size.get_if<Symbolic::Float>();
      f != nullptr && (f->value < 0 || std::trunc(f->value) != f->value)) {
    const std::string path = Env::string_path(inner);
    const std::string definition =
        inner.levels.empty() ? path : Definition::get_name(Reference::get_def(inner.levels.front().ref));
    throw Failure(Printf::sprintf(
        "Port %s of definition %s has size %s in reference %s: a port size is a whole number of 1 or more.", p->name,
        definition, Utils::old_string_of_float(f->value), path));
  }
  return Env::port_size(inner, p);
}

std::int64_t get_virtual_port_size(const Env::env& env, const vertex& v, const Nport::nport& p) {
  return virtual_size(sizes_of(env, v, p));
}

std::string string_size_of_port(const Env::env& env, const vertex& v, const Nport::nport& p) {
  return sizes_of(env, v, p).text;
}

std::string string_of_port(const vertex& v, const Nport::nport& p) { return Error::string_of_data(v, p); }

// ---------------------------------------------------------------------------
// The walk

void check_sizes_of_dpd(const Error::error_ctx& ctx, const Env::env& env, const Basictypes::dependence& d) {
  const auto [sv, sp] = Basictypes::get_src(d);
  const auto [dv, dp] = Basictypes::get_dst(d);
  // Both ends are evaluated first, whatever the ports: a failure to
  // evaluate ends the check even on a precedence port.
  const end_sizes src = sizes_of(env, sv, sp), dst = sizes_of(env, dv, dp);
  if (Nport::is_precedence(sp) || Nport::is_precedence(dp)) return;
  const std::string source = string_of_port(sv, sp), destination = string_of_port(dv, dp);
  // A reference repeated 0 times has no copy to give or take the data.
  if (src.factor == 0 || dst.factor == 0) {
    const vertex& none = src.factor == 0 ? sv : dv;
    Error::register_(ctx, std::nullopt,
                     "Repetition factor 0 of reference " + Reference::get_name(none) + ": it has no copy to " +
                         (src.factor == 0 ? "produce" : "take") + " the data of the dependence " + source + " -> " +
                         destination + "; a reference with data dependences is repeated 1 time or more.");
    return;
  }
  const std::int64_t vs = virtual_size(src), vd = virtual_size(dst), ns = src.natural, nd = dst.natural;
  // The multiple test divides by the smaller natural size.
  if (ns == 0 || nd == 0) {
    const std::string empty = ns == 0 ? source + " of size " + src.text : destination + " of size " + dst.text;
    Error::register_(ctx, std::nullopt,
                     "Port " + empty + " cannot be connected: connected ports must have sizes greater than 0.");
    return;
  }
  if (std::max(ns, nd) % std::min(ns, nd) != 0) {
    Error::register_(ctx, std::nullopt, "Connected ports must have sizes multiple of one another.");
    return;
  }
  const std::string connected = "Port " + source + " of size " + src.text + " would be connected " + "to port " +
                                destination + " of size " + dst.text;
  if (vs > vd) {
    Error::register_(ctx, std::nullopt, connected + ". Destination port " + "receive too much data.");
  } else if (vs < vd && ns != nd) {
    Error::register_(ctx, std::nullopt,
                     connected + ". If you intended to " + "perform diffusion then please change your application so " +
                         "that the natural size of the ports on each end of this " + "dependence be the same");
  }
}

void check_sizes_of_implem(const Error::error_ctx& ctx, const Env::env& env, const Definition::def_body& b) {
  b.get_graph().iter_edges_e([&](const Basictypes::dependence& d) { check_sizes_of_dpd(ctx, env, d); });
}

void check_sizes_of_definition(const Env::env& env, const Definition::definition& d) {
  Error::check([&] {
    check_own_dependences(env, d);
    std::vector<visit> stack;
    push_vertices(stack, env, d, 1);
    walk(std::move(stack));
  });
}

void check_sizes_from_reference(const Env::env& env, const vertex& v) {
  Error::check([&] { walk({visit{env, v, 0}}); });
}

void check_sizes_of_application(Napp_v::t& napp) {
  const std::optional<vertex> entry = Napp_v::get_entry_point(napp);
  if (entry) check_sizes_from_reference(Env::empty(), *entry);
}

void check_sizes_of_application() {
  const auto& napp = Application::current().napp_object;
  if (napp) check_sizes_of_application(*napp);
}

}  // namespace Data_size_check
