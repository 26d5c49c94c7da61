// Read-only questions about a definition and its place in the call
// hierarchy.
#include "common/definition.hpp"
#include "common/definition_internal.hpp"

namespace Definition {

std::optional<std::int64_t> get_hyper_period(const def_body& b) {
  std::vector<std::int64_t> periods;
  for (const vertex& v : Body::get_references(b)) periods.push_back(Reference::get_period(v));
  if (periods.empty()) return std::nullopt;
  return Utils::ppcml(periods);
}

std::optional<std::int64_t> get_hyper_period(const definition& d) {
  std::optional<std::int64_t> acc;
  iter_impl(
      [&](def_body& b) {
        const std::optional<std::int64_t> p = get_hyper_period(b);
        // A body without references yields no value and leaves acc as it was, so the result is
        // empty only if no visited body holds a reference.
        if (!acc)
          acc = p;
        else if (p)
          acc = Utils::ppcm(*acc, *p);
      },
      d);
  return acc;
}

// get_graph first recomputes stale automatic edges, and these count too: a lone Function reference
// then gets a provider and a consumer edge, so its body is not atomic.
bool is_atomic(const def_body& b) { return b.get_graph().nb_edges() == 0; }

bool is_atomic(const definition& d) {
  const auto* s = std::get_if<Single>(&d.impl);
  return s != nullptr && is_atomic(*s->body);
}

bool is_topmost(const definition& d) {
  // A caller held by no body does not stop d from being topmost.
  for (const vertex& c : get_callers(d))
    if (Reference::get_container(c) != nullptr) return false;
  return true;
}

}  // namespace Definition
