// Routes of the main architecture: operator ids, links and hop distances.
#include "adequations/adequation_core.hpp"

#include <cstddef>
#include <string>
#include <unordered_map>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/failure.hpp"

namespace Adequation_core {

namespace {

[[noreturn]] void route_failure() { throw Failure("Adequation.route"); }

// The distance stored at index o; -1 when the array has no such index (a
// reference this run did not prepare).
std::int64_t distance_at(const std::vector<std::int64_t>& distances, std::int64_t o) {
  return o >= 0 && static_cast<std::size_t>(o) < distances.size() ? distances[static_cast<std::size_t>(o)] : -1;
}

std::vector<std::int64_t> fresh_distances(std::int64_t n) {
  return std::vector<std::int64_t>(n > 0 ? static_cast<std::size_t>(n) : 0, -1);
}

void set_operator_links(std::int64_t n, const Types::operator_reference_ptr& r, std::vector<Types::link> links) {
  r->links = std::move(links);
  r->distances = fresh_distances(n);
  if (r->id >= 0 && r->id < n) r->distances[static_cast<std::size_t>(r->id)] = 0;
}

void set_medium_links(std::int64_t n, const Types::medium_reference_ptr& r, std::vector<Types::link> links) {
  r->links = std::move(links);
  r->distances = fresh_distances(n);
}

}  // namespace

std::int64_t set_id(std::int64_t index, const Types::operator_reference_ptr& r) {
  Architecture::set_processor_id(r, index);
  return index + 1;
}

std::int64_t set_ids(const std::vector<Types::operator_reference_ptr>& operators) {
  std::int64_t next = 0;
  for (const auto& r : operators) next = set_id(next, r);
  return next;
}

void init_opr(const Types::architecture& a, std::int64_t n, const Types::operator_reference_ptr& r) {
  set_operator_links(n, r, Architecture::get_links_of_processor(a, r));
}

void init_medium(const Types::architecture& a, std::int64_t n, const Types::medium_reference_ptr& r) {
  set_medium_links(n, r, Architecture::get_links_of_medium(a, r));
}

void init_neighbours_and_links(const Types::architecture& a, std::int64_t n,
                               const std::vector<Types::operator_reference_ptr>& operators,
                               const std::vector<Types::medium_reference_ptr>& media) {
  // The links `init_opr` and `init_medium` give, from one pass over the
  // connections instead of one pass per reference: the connections of each
  // name, in connection order.
  std::unordered_map<std::string, std::vector<const Types::connection*>> of_operator, of_medium;
  for (const auto& c : a.connections) {
    of_operator[c.opr->name].push_back(&c);
    of_medium[c.medium->name].push_back(&c);
  }
  for (const auto& r : operators) {
    std::vector<Types::link> links;
    if (const auto it = of_operator.find(r->name); it != of_operator.end())
      for (const Types::connection* c : it->second)
        links.push_back({{Types::Operator{r}, c->gate}, {Types::Medium{c->medium}, std::nullopt}});
    set_operator_links(n, r, std::move(links));
  }
  for (const auto& r : media) {
    std::vector<Types::link> links;
    if (const auto it = of_medium.find(r->name); it != of_medium.end())
      for (const Types::connection* c : it->second)
        links.push_back({{Types::Medium{r}, std::nullopt}, {Types::Operator{c->opr}, c->gate}});
    set_medium_links(n, r, std::move(links));
  }
}

bool process_oprs_connected_opr(const Types::medium_reference_ptr& m, std::int64_t o, std::int64_t d) {
  if (distance_at(m->distances, o) >= 0) return false;
  for (const auto& [own, peer] : m->links) {
    const auto* r = std::get_if<Types::Operator>(&peer.resource);
    if (r == nullptr) route_failure();
    if (distance_at(r->ref->distances, o) == d) {
      if (static_cast<std::size_t>(o) >= m->distances.size()) return false;
      m->distances[static_cast<std::size_t>(o)] = d + 1;
      return true;
    }
  }
  return false;
}

bool process_oprs_connected_mda(const Types::operator_reference_ptr& q, std::int64_t o, std::int64_t d) {
  if (distance_at(q->distances, o) >= 0) return false;
  for (const auto& [own, peer] : q->links) {
    const auto* m = std::get_if<Types::Medium>(&peer.resource);
    if (m == nullptr) route_failure();
    if (distance_at(m->ref->distances, o) == d) {
      if (static_cast<std::size_t>(o) >= q->distances.size()) return false;
      q->distances[static_cast<std::size_t>(o)] = d + 1;
      return true;
    }
  }
  return false;
}

void route(const std::vector<Types::operator_reference_ptr>& operators,
           const std::vector<Types::medium_reference_ptr>& media) {
  const std::int64_t n = set_ids(operators);
  const auto [library, name] = Application::get_main_archi();
  const Types::architecture_ptr a = Application::get_architecture(library, name);
  init_neighbours_and_links(*a, n, operators, media);

  // Level by level, a resource whose distance to o is unknown gets d + 1
  // when one of its peers is at distance d: that is a breadth-first search
  // from o that follows every link backwards (from the peer to the resource
  // that has the link). One search per operator costs O(n (V + L)) where
  // the level passes would cost O(diameter n V L).
  //
  // Vertices: the operators 0 .. n-1, then the media. A peer that is none of
  // the given references has no distances of this run and never counts.
  const std::size_t nops = operators.size();
  const std::size_t nvert = nops + media.size();
  std::unordered_map<const void*, std::size_t> vertex;
  for (std::size_t i = 0; i < nops; ++i) vertex.emplace(operators[i].get(), i);
  for (std::size_t i = 0; i < media.size(); ++i) vertex.emplace(media[i].get(), nops + i);

  // gained[y]: the resources whose distance follows from y's.
  std::vector<std::vector<std::size_t>> gained(nvert);
  for (std::size_t x = 0; x < nvert; ++x) {
    const auto& links = x < nops ? operators[x]->links : media[x - nops]->links;
    for (const auto& [own, peer] : links) {
      const void* p = nullptr;
      if (x < nops) {
        const auto* m = std::get_if<Types::Medium>(&peer.resource);
        if (m == nullptr) route_failure();
        p = m->ref.get();
      } else {
        const auto* r = std::get_if<Types::Operator>(&peer.resource);
        if (r == nullptr) route_failure();
        p = r->ref.get();
      }
      if (const auto it = vertex.find(p); it != vertex.end()) gained[it->second].push_back(x);
    }
  }

  std::vector<std::int64_t> dist(nvert);
  std::vector<std::size_t> queue;
  queue.reserve(nvert);
  for (std::size_t o = 0; o < nops; ++o) {
    // The operator's own index: its id, unless the list holds it twice.
    const std::int64_t index = operators[o]->id;
    if (index < 0 || index >= n || static_cast<std::size_t>(index) != o) continue;
    std::fill(dist.begin(), dist.end(), -1);
    dist[o] = 0;
    queue.assign(1, o);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::size_t y = queue[head];
      for (const std::size_t x : gained[y])
        if (dist[x] < 0) {
          dist[x] = dist[y] + 1;
          queue.push_back(x);
        }
    }
    for (std::size_t v = 0; v < nvert; ++v) {
      auto& distances = v < nops ? operators[v]->distances : media[v - nops]->distances;
      if (static_cast<std::size_t>(index) < distances.size()) distances[static_cast<std::size_t>(index)] = dist[v];
    }
  }
}

}  // namespace Adequation_core
