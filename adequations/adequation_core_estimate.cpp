// The outcome of a trial placement computed without building it.
//
// A trial brings every value the operation consumes to the candidate
// operator: it places Writes and Reads, Sends and Receives in a copy of the
// graph, reads the operation's ready time there and rolls everything back.
// Of all it builds, what its outcome depends on is small: the free gaps of
// the media it searches (each placement of the trial takes its interval out
// of them for the searches that follow), the copies of the data (the
// placements of the trial add copies the later transfers of the same trial
// may start from) and the end of every transfer. The estimate follows the
// same steps on exactly that: the same choice of source copy, the same
// routes and links (with the same dry runs where links tie), the same gap
// searches on the same gaps, so that it finds the same times, and it records
// the same reads as the trial in the same order.
//
// It covers the operations whose transfers need no condition value (each
// dependence served holds the unconditioned condition, which is what makes
// the trial skip the condition checks) and all serve one condition list:
// their communications then all live in one time line per medium, the one
// the searches read. Anything else is left to the trial itself, and so is
// every failure, which the trial then reports with its own text.
#include <limits>
#include <variant>

#include "adequations/adequation_core.hpp"
#include "application/architecture.hpp"

namespace Adequation_core {

namespace AT = Adequationtypes;
using AT::adeq_operation;
using Adequation_spec::operation_at;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

using detail::later;

// Raised where the trial would fail or go where the estimate does not
// follow: the trial is made instead.
struct not_covered {};

// The end of an operation of the graph, as `Schedule::get_eefs` finds it,
// without storing it.
double end_of(const adequation_graph& g, adeq_id id) {
  const adeq_operation& op = operation_at(g, id, "Adequation_core.estimate_pred_communications");
  if (op.t_opn_eefs) return *op.t_opn_eefs;
  if (!op.t_opn_operator) throw not_covered{};
  return op.t_opn_esfs + AT::delta(op.t_opn_class, *op.t_opn_operator);
}

// A transfer under these conditions waits for no condition value: the
// list is empty or holds the unconditioned condition.
bool unconditioned(const adeq_conditions& conditions) {
  if (conditions.empty()) return true;
  for (const AT::adeq_condition& c : conditions)
    if (!c.variable && !c.value) return true;
  return false;
}

// A copy the trial itself would have made, in the temporary layer; its
// holder ends at `time` (a transfer's copy is there from its end).
struct trial_copy {
  adeq_data key;
  Types::operator_class resource;
  double time = 0.0;
};

// Where the data is after a hop or at the source: the end of its holder
// when the holder is a transfer of the trial or a copy already there, and
// from when it is there.
struct position {
  double holder_end = 0.0;
  double time = 0.0;
};

class estimator {
 public:
  estimator(adequation_graph& g, adequation_state& s, const adeq_conditions& conditions, trial_estimate& out,
            estimate_cache& cache)
      : g_(g), s_(s), conditions_(conditions), out_(out), cache_(cache) {
    out_.reads.searches.reserve(16);
    out_.reads.timelines.reserve(16);
    lines_.reserve(8);
    copies_.reserve(8);
  }

  // The holder end of the data on the destination operator, once routed;
  // the first transfer starts no earlier than `ready`.
  double route(const adeq_data& data, const Types::operator_class& destination, double ready);

 private:
  // The time line of the medium for the trial's conditions, and its gaps as
  // the trial's placements so far left them.
  struct medium_line {
    const Types::medium_reference* medium = nullptr;
    Schedule::resource* resource = nullptr;
    Schedule::cond_schedule* line = nullptr;
    Schedule::gap_set gaps;
    // The placements of the trial on the line, oldest first: the searches
    // read the gaps with them taken out (`gap_set::start_of_after`).
    std::vector<Schedule::gap> busy;
  };

  medium_line& line_of(const Types::medium_reference_ptr& m);
  double search(const Types::medium_reference_ptr& m, double duration, double ready);
  void place(const Types::medium_reference_ptr& m, double start, double end);
  const estimate_cache::links_toward& toward(const Types::operator_class& here,
                                              const Types::operator_reference_ptr& to);
  std::pair<Types::bustype, bool> bus_of(const Types::medium_reference_ptr& m);
  double hop(const Types::endpoint* from_operator, const Types::endpoint& medium, const Types::endpoint& next,
             bool placement, const position& at, const adeq_data& data);

  adequation_graph& g_;
  adequation_state& s_;
  const adeq_conditions& conditions_;
  trial_estimate& out_;
  estimate_cache& cache_;
  std::vector<medium_line> lines_;
  std::vector<trial_copy> copies_;
};

estimator::medium_line& estimator::line_of(const Types::medium_reference_ptr& m) {
  for (medium_line& l : lines_)
    if (l.medium == m.get()) return l;
  estimate_cache::medium_line& known = cache_.lines[m.get()];
  if (known.line == nullptr || !Schedule::conditions_equal{}(known.conditions, conditions_)) {
    // Like the first placement or dry run on the medium, make its time line
    // (a time line once made stays).
    const Types::operator_class resource = Types::Medium{m};
    Schedule::initialize_cond_schedule(resource, conditions_, s_.schedules);
    known.resource = s_.schedules.find(resource);
    known.conditions = conditions_;
    known.line = known.resource->contexts.find(conditions_);
  }
  lines_.push_back({m.get(), known.resource, known.line, Schedule::search_gaps(*known.resource, *known.line, conditions_), {}});
  return lines_.back();
}

double estimator::search(const Types::medium_reference_ptr& m, double duration, double ready) {
  medium_line& l = line_of(m);
  const double start = l.gaps.start_of_after(l.busy, infinity, ready, duration);
  out_.reads.searches.push_back({m, ready, start, start + duration, l.resource});
  return start;
}

void estimator::place(const Types::medium_reference_ptr& m, double start, double end) {
  medium_line& l = line_of(m);
  l.busy.emplace_back(start, end);
  ++out_.orders;
  out_.reads.timelines.push_back(l.line);
}

const estimate_cache::links_toward& estimator::toward(const Types::operator_class& here,
                                                       const Types::operator_reference_ptr& to) {
  const void* from = std::visit([](const auto& r) -> const void* { return r.ref.get(); }, here);
  const std::pair<const void*, std::int64_t> key{from, to->id};
  if (const auto it = cache_.routes.find(key); it != cache_.routes.end()) return it->second;
  estimate_cache::links_toward t;
  t.links = shortest_links(here, to);
  for (const auto& [near, far] : t.links)
    if (!std::holds_alternative<Types::Medium>(near.resource)) t.next.push_back(shortest_links(far.resource, to).front().second);
  return cache_.routes.emplace(key, std::move(t)).first->second;
}

std::pair<Types::bustype, bool> estimator::bus_of(const Types::medium_reference_ptr& m) {
  if (const auto it = cache_.buses.find(m.get()); it != cache_.buses.end()) return it->second;
  const std::pair<Types::bustype, bool> b = Architecture::bustype(m);
  cache_.buses.emplace(m.get(), b);
  return b;
}

// `place_link`: a placement, or a dry run that only finds the end. The data
// is then on the operator of `next`, held by the last transfer.
double estimator::hop(const Types::endpoint* from_operator, const Types::endpoint& medium,
                      const Types::endpoint& next, bool placement, const position& at, const adeq_data& data) {
  const auto* mp = std::get_if<Types::Medium>(&medium.resource);
  const auto* op = std::get_if<Types::Operator>(&next.resource);
  if (mp == nullptr || op == nullptr) throw not_covered{};
  const Types::medium_reference_ptr& m = mp->ref;
  const auto [bus, broadcast] = bus_of(m);
  // A transfer lasts the medium's time for the type times the size it
  // moves (nothing for a Receive), as `Adequationtypes::delta` has it.
  const double unit = Architecture::media_duration(m->definition, data.port->type_name);
  const double moving = unit * static_cast<double>(data.port->dim);
  const double receiving = unit * 0.0;
  // One transfer searched from `ready` (or at `ready` exactly), recorded
  // where it leaves the data.
  const auto transfer = [&](double d, double ready, bool at_time, const std::optional<Types::operator_class>& keeps) {
    const double start = at_time ? (line_of(m), ready) : search(m, d, ready);
    const double end = start + d;
    if (placement) {
      place(m, start, end);
      if (keeps) copies_.push_back({data, *keeps, end});
    }
    return end;
  };
  const Types::operator_class reached = Types::Operator{op->ref};
  if (from_operator != nullptr) {
    if (!std::holds_alternative<Types::Operator>(from_operator->resource)) throw not_covered{};
    // No condition value to wait for: the first transfer starts at
    // `later(0.0, ready)`.
    const double first = later(0.0, at.time);
    if (bus == Types::bustype::Ram) {
      const double written = transfer(moving, first, false, Types::Medium{m});  // a Write
      return transfer(moving, written, false, reached);                        // a Read
    }
    const std::optional<Types::operator_class> on_medium =
        bus == Types::bustype::SamMP && broadcast ? std::optional<Types::operator_class>(Types::Medium{m}) : std::nullopt;
    const double sent = transfer(moving, first, false, on_medium);  // a Send
    return transfer(receiving, sent, true, reached);                // its Receive
  }
  if (bus == Types::bustype::Ram) return transfer(moving, at.time, false, reached);  // a Read
  // One more Receive of the Send the medium carries, at its end.
  if (bus == Types::bustype::SamMP && broadcast && placement) return transfer(receiving, at.holder_end, true, reached);
  throw not_covered{};
}

double estimator::route(const adeq_data& data, const Types::operator_class& destination, double ready) {
  const Types::operator_reference_ptr& to = AT::operator_of_operator_class(destination);
  // `choose_communication_route`: copies of the main layer newest first,
  // then the trial's, newest first; the nearest usable one that reaches the
  // destination, the last among equals.
  std::optional<Types::operator_class> here;
  position at;
  std::int64_t best = -1;
  const auto consider = [&](const Types::operator_class& resource, std::int64_t d, double holder_end, double time) {
    here = resource;
    at = {holder_end, time};
    best = d;
  };
  if (const std::vector<Data_mgr::data_availability>* main = s_.manager.main.find(data)) {
    for (auto it = main->rbegin(); it != main->rend(); ++it) {
      const std::int64_t d = distance(it->resource, to);
      if (d < 0 || (here && d > best)) continue;
      const adeq_operation& holder = operation_at(g_, it->operation, "Adequation_core.estimate_pred_communications");
      if (detail::usable_under(holder, conditions_)) consider(it->resource, d, end_of(g_, it->operation), it->time);
    }
  }
  for (auto it = copies_.rbegin(); it != copies_.rend(); ++it) {
    if (it->key.opn != data.opn || !AT::detail::port_structural_equal(it->key.port, data.port)) continue;
    const std::int64_t d = distance(it->resource, to);
    if (d >= 0 && (!here || d <= best)) consider(it->resource, d, it->time, it->time);
  }
  if (!here) throw not_covered{};
  out_.reads.data.push_back({data, to, best});

  // `choose_communication_route_from_src`.
  at.time = later(at.time, ready);
  const std::int64_t start_distance = best;
  for (std::int64_t hops = 0;; ++hops) {
    if (Architecture::operator_equal(*here, destination)) return at.holder_end;
    if (start_distance >= 0 && hops > start_distance) throw not_covered{};
    const estimate_cache::links_toward& candidates = toward(*here, to);
    std::size_t chosen = 0;
    const bool from_medium = std::holds_alternative<Types::Medium>(candidates.links.front().first.resource);
    if (!from_medium && candidates.links.size() > 1) {
      // `find_best_link`: a dry run per link, the first of equal ends.
      double best_end = infinity;
      bool found = false;
      for (std::size_t i = 0; i < candidates.links.size(); ++i) {
        const auto& [near, far] = candidates.links[i];
        const double end = hop(&near, far, candidates.next[i], false, at, data);
        if (end < best_end) {
          chosen = i;
          best_end = end;
          found = true;
        }
      }
      if (!found) throw not_covered{};
    }
    const auto& [near, far] = candidates.links[chosen];
    const double end = from_medium ? hop(nullptr, near, far, true, at, data)
                                   : hop(&near, far, candidates.next[chosen], true, at, data);
    // A lone link taken without its dry run must end before infinity.
    if (!from_medium && candidates.links.size() == 1 && !(end < infinity)) throw not_covered{};
    at = {end, end};
    here = from_medium ? far.resource : candidates.next[chosen].resource;
  }
}

}  // namespace

std::optional<trial_estimate> estimate_pred_communications(adequation_graph& g, adeq_id id,
                                                           const Types::operator_class& opr, adequation_state& s,
                                                           estimate_cache& cache) {
  if (!std::holds_alternative<Types::Operator>(opr)) return std::nullopt;
  trial_estimate out;
  try {
    // The ready time the arriving dependences give as they are, the
    // dependences that need a transfer, and the one condition list they all
    // serve. Nothing of the graph changes meanwhile: end times are read
    // without being stored.
    const AT::dependence_list arriving =
        operation_at(g, id, "Adequation_core.estimate_pred_communications").t_opn_pred_dependences;
    double ready = start_floor(g, id);
    std::vector<std::pair<adeq_data, double>> routed;  // and the time each transfer waits for
    std::optional<adeq_conditions> conditions;
    for (const adeq_dependence& d : arriving) {
      if (!is_data_dependence(d)) return std::nullopt;
      const adeq_operation& source = operation_at(g, d.source, "Adequation_core.estimate_pred_communications");
      if (AT::is_delaying(source) || AT::is_constant(source)) continue;  // their values count from 0.0
      const double end = end_of(g, d.source);
      if (end > ready) ready = end;
      if (source.t_opn_operator && Architecture::operator_equal(*source.t_opn_operator, opr)) continue;
      if (!unconditioned(d.conditions)) return std::nullopt;
      if (!conditions)
        conditions = d.conditions;
      else if (!Schedule::conditions_equal{}(*conditions, d.conditions))
        return std::nullopt;
      // The value of a Delay's copy comes once the readers here of the copy
      // before it have ended: they share one buffer (the trial's own rule).
      // Those readers are all placed before the copy is.
      double from = 0.0;
      if (AT::passes_delay_value(source))
        if (const std::optional<adeq_id> previous = previous_turn(g, d.source))
          for (const adeq_id x : readers_past_transfers(g, *previous))
            if (const auto where = runs_on(g, x); where && Architecture::operator_equal(*where, opr))
              from = later(from, end_of(g, x));
      routed.push_back({{d.source, d.source_port}, from});
    }
    if (conditions) {
      estimator e(g, s, *conditions, out, cache);
      for (const auto& [data, from] : routed) {
        const double end = e.route(data, opr, from);
        if (end > ready) ready = end;
      }
    }
    out.ready = ready;
  } catch (const not_covered&) {
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;  // the trial fails with its own text
  }
  return out;
}

void settle_timelines(const std::vector<Schedule::cond_schedule*>& timelines, adequation_state& s) {
  const Schedule::cond_schedule* previous = nullptr;
  for (Schedule::cond_schedule* c : timelines) {
    // Found again already, or set so since its entries last changed.
    if (c == previous || c->last_settled) continue;
    Schedule::compute_and_set_last_scheduled_operation(*c, s.schedules);
    previous = c;
  }
}

}  // namespace Adequation_core
