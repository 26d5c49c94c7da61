// The routes of the fault-tolerant adequation: every simple path between
// two nodes of the architecture, enumerated once per pair and run, and the
// shortest one that avoids the nodes other copies of a data item use.
#include <string>
#include <unordered_set>

#include "adequations/fault_tolerance_adequation.hpp"
#include "application/types_debug.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes.hpp"

namespace Fault_tolerance_adequation {

namespace {

using node_set = std::unordered_set<node, Adequation_core::operator_class_hash, Adequation_core::operator_class_equal>;

// The route without the later repetitions of a node, order kept: a medium
// is reached as the far end of an operator's link and left as the near end
// of its own; the first end of each node stays.
route without_repeats(const route& r) {
  node_set seen;
  route out;
  out.reserve(r.size());
  for (const route_end& e : r)
    if (seen.insert(e.resource).second) out.push_back(e);
  return out;
}

std::string route_text(const route& r) {
  std::string out;
  for (const route_end& e : r) {
    if (!out.empty()) out += " -> ";
    out += Types_debug::string_of_operator_class(e.resource);
  }
  return out;
}

}  // namespace

std::vector<route> Make::r(const node& a, const node& b, const std::vector<route_end>& visited) const {
  // The recursion of the enumeration, on a stack of its own: a frame is a
  // node to leave, the ends left behind to reach it, the links it may take
  // (those not leading back to a node left behind) and the routes found so
  // far. A frame whose pair is in the cache answers from it at once.
  struct frame {
    node from;
    std::vector<route_end> visited;
    std::vector<const Types::link*> eligible;
    std::size_t next = 0;
    std::vector<route> found;
  };
  std::int64_t built = 0;
  const auto count = [&](std::int64_t n) {
    built += n;
    if (built > route_limit)
      throw Failure(Printf::sprintf(
          "Too many routes from %s to %s: the enumeration went past its limit of %d routes (route_limit)",
          Adequationtypes::get_opr_name(a), Adequationtypes::get_opr_name(b), route_limit));
  };
  const auto make_frame = [&](const node& from, std::vector<route_end> seen) {
    count(1);
    frame f{from, std::move(seen), {}, 0, {}};
    if (const auto hit = routes_cache.find({from, b}); hit != routes_cache.end()) {
      for (const route& c : hit->second)
        if (no_crossing(c, f.visited)) f.found.push_back(c);
      count(static_cast<std::int64_t>(f.found.size()));
      return f;
    }
    node_set left;
    for (const route_end& e : f.visited) left.insert(e.resource);
    for (const Types::link& l : links(from))
      if (left.count(l.second.resource) == 0) f.eligible.push_back(&l);
    return f;
  };

  std::vector<frame> stack;
  stack.push_back(make_frame(a, visited));
  for (;;) {
    frame& top = stack.back();
    if (top.next < top.eligible.size()) {
      const Types::link& l = *top.eligible[top.next];
      std::vector<route_end> seen;
      seen.reserve(top.visited.size() + 1);
      seen.push_back(l.first);
      seen.insert(seen.end(), top.visited.begin(), top.visited.end());
      const node far = l.second.resource;
      stack.push_back(make_frame(far, std::move(seen)));
      continue;
    }
    frame done = std::move(stack.back());
    stack.pop_back();
    if (stack.empty()) return std::move(done.found);
    frame& parent = stack.back();
    const Types::link& l = *parent.eligible[parent.next];
    count(static_cast<std::int64_t>(done.found.size()));
    for (const route& sub : done.found) {
      route whole;
      whole.reserve(sub.size() + 2);
      whole.push_back(l.first);
      whole.push_back(l.second);
      whole.insert(whole.end(), sub.begin(), sub.end());
      parent.found.push_back(without_repeats(whole));
    }
    ++parent.next;
  }
}

route Make::routes(const node& s, const node& d, const std::vector<node>& excluded) {
  auto hit = routes_cache.find({s, d});
  if (hit == routes_cache.end()) {
    std::vector<route> all = r(s, d, {});
    std::vector<route> reversed;
    reversed.reserve(all.size());
    for (const route& x : all) reversed.push_back(reverse_route(x));
    routes_cache[{d, s}] = std::move(reversed);
    hit = routes_cache.insert_or_assign({s, d}, std::move(all)).first;
  }
  const std::vector<route>& all = hit->second;
  if (trace_threshold >= 1) {
    for (const route& x : all) Utils::debug_message(1, trace_threshold, [&] { return route_text(x); });
  }

  node_set avoid(excluded.begin(), excluded.end());
  const route* best = nullptr;
  std::int64_t kept = 0;
  for (const route& x : all) {
    bool crosses = false;
    for (const route_end& e : x)
      if (avoid.count(e.resource) > 0) {
        crosses = true;
        break;
      }
    if (crosses) continue;
    ++kept;
    // The fewest ends; among equals the later one.
    if (best == nullptr || x.size() <= best->size()) best = &x;
  }
  if (trace_threshold >= 4) Utils::debug_message(4, trace_threshold, [&] { return Printf::sprintf("%d routes", kept); });
  if (best == nullptr)
    throw Failure(Printf::sprintf("No %d disjoint paths from %s to %s !!",
                                  tolerated_failures.first + tolerated_failures.second + 1,
                                  Adequationtypes::get_opr_name(s), Adequationtypes::get_opr_name(d)));
  return *best;
}

}  // namespace Fault_tolerance_adequation
