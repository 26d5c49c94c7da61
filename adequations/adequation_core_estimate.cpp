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
// The condition dependences come first, level by level, then the data
// dependences, each routed under its own condition list. Under a condition,
// each hop waits for the condition values where it runs (its sender, its
// receiver and, on a broadcasting multipoint medium, every operator of the
// medium); where one is missing, the value goes there first, from the
// sender's copy or routed like any value, under the conditions of what holds
// or computes it. The transfers of a trial thus live on several time lines
// of a medium: a placement takes its interval out of the searches that
// follow on the lines whose lists do not exclude its own. A transfer of a
// type its medium does not time stops the trial with its failure, and the
// estimate with the same. Anything else is left to the trial itself, and so
// is every other failure, which the trial then reports with its own text.
#include <algorithm>
#include <limits>
#include <variant>

#include "adequations/adequation_core.hpp"
#include "application/architecture.hpp"
#include "graphs/adequationtypes_comms.hpp"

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

// `previous_turn`, found once per run: the copies of a Delay and their
// paths do not change during it.
std::optional<adeq_id> cached_previous_turn(const adequation_graph& g, adeq_id id, estimate_cache& cache) {
  if (const auto it = cache.previous_turns.find(id); it != cache.previous_turns.end()) return it->second;
  return cache.previous_turns.emplace(id, previous_turn(g, id)).first->second;
}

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

// The condition values a transfer under these conditions waits for where it
// runs, in the order of the list: none when it is unconditioned, and not
// those of Delays and Constants, whose values are where they are read.
std::vector<adeq_data> awaited_values(const adequation_graph& g, const adeq_conditions& conditions) {
  std::vector<adeq_data> values;
  if (unconditioned(conditions)) return values;
  for (const AT::adeq_condition& c : conditions) {
    if (!c.variable || !c.value) throw not_covered{};  // the trial fails on it
    const adeq_operation& computing = operation_at(g, c.variable->opn, "Adequation_core.estimate_pred_communications");
    if (AT::is_delaying(computing) || AT::is_constant(computing)) continue;
    values.push_back(*c.variable);
  }
  return values;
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

// The first copy of a value that the trial's look-up finds on an operator:
// when it is there, and its holder when it is a copy of the main layer.
struct found_copy {
  double time = 0.0;
  const Data_mgr::data_availability* main = nullptr;
};

class estimator {
 public:
  estimator(adequation_graph& g, adequation_state& s, trial_estimate& out, estimate_cache& cache)
      : g_(g), s_(s), out_(out), cache_(cache) {
    lines_.reserve(8);
    busy_.reserve(4);
    copies_.reserve(8);
  }

  // The holder end of the data on the destination operator, once routed
  // under the conditions; the first transfer starts no earlier than `ready`.
  double route(const adeq_data& data, const adeq_conditions& conditions, const Types::operator_class& destination,
               double ready);
  // The failure of the transfer of a type that its medium does not time,
  // once one was met: the estimate stops there, as the trial does. Every
  // step returns at once from then on, reading and recording nothing more
  // (NaN): a throw from the transfer's depth, made for every such trial
  // estimated, cost more than the estimate.
  const std::shared_ptr<const Architecture::Unable_To_Transfer>& stopped() const { return stopped_; }

 private:
  // The time line of a medium for a condition list, and its gaps as they
  // were before the trial.
  struct medium_line {
    const Types::medium_reference* medium = nullptr;
    adeq_conditions conditions;
    Schedule::resource* resource = nullptr;
    Schedule::cond_schedule* line = nullptr;
    Schedule::gap_set gaps;
  };
  // The placements of the trial on a medium, oldest first, and the time
  // line of each (its position in `lines_`): a search on a time line reads
  // its gaps with those of the lines not exclusive of it taken out
  // (`gap_set::start_of_after`), as the trial's own entries are.
  struct medium_busy {
    const Types::medium_reference* medium = nullptr;
    std::vector<Schedule::gap> busy;
    std::vector<std::size_t> lines;
  };

  medium_line& line_of(const Types::medium_reference_ptr& m, const adeq_conditions& conditions);
  medium_busy& busy_of(const Types::medium_reference_ptr& m);
  double search(const medium_line& l, const Types::medium_reference_ptr& m, double duration, double ready);
  void place(const Types::medium_reference_ptr& m, const adeq_conditions& conditions, double start, double end);
  // One transfer of the data under the conditions (that moves it, or a
  // Receive), searched from `ready` (or at `ready` exactly); placed, it
  // leaves a copy where `keeps` says. Its end.
  double transfer(const Types::medium_reference_ptr& m, const adeq_conditions& conditions, const adeq_data& data,
                  bool moves, double ready, bool at_time, bool placement,
                  const std::optional<Types::operator_class>& keeps);
  double unit_of(const Types::medium_reference_ptr& m, const std::string& type);
  const estimate_cache::links_toward& toward(const Types::operator_class& here,
                                              const Types::operator_reference_ptr& to);
  std::pair<Types::bustype, bool> bus_of(const Types::medium_reference_ptr& m);
  double hop(const Types::endpoint* from_operator, const Types::endpoint& medium, const Types::endpoint& next,
             bool placement, const position& at, const adeq_data& data, const adeq_conditions& conditions,
             const std::vector<adeq_data>& values);
  std::optional<found_copy> copy_on(const adeq_data& value, const std::string& opr) const;
  double known_on(const Types::operator_reference_ptr& opr, const std::vector<adeq_data>& values);
  double checked(const Types::operator_reference& sender, const Types::medium_reference_ptr& m,
                 const Types::operator_reference_ptr& receiver, bool placement, const std::vector<adeq_data>& values);
  double carry(const Types::medium_reference_ptr& m, const adeq_conditions& conditions, const adeq_data& data,
               double ready, bool placement, const Types::operator_class& reached);
  double send_value(const adeq_data& value, const Types::operator_reference& sender,
                    const Types::medium_reference_ptr& m, const Types::operator_reference_ptr& to, bool placement,
                    double time);

  adequation_graph& g_;
  adequation_state& s_;
  trial_estimate& out_;
  estimate_cache& cache_;
  std::vector<medium_line> lines_;
  std::vector<medium_busy> busy_;
  std::vector<trial_copy> copies_;
  std::vector<Schedule::gap> seen_;  // a search's busy intervals, when some lines exclude its own
  std::shared_ptr<const Architecture::Unable_To_Transfer> stopped_;
};

constexpr double stop = std::numeric_limits<double>::quiet_NaN();

estimator::medium_line& estimator::line_of(const Types::medium_reference_ptr& m, const adeq_conditions& conditions) {
  const Schedule::conditions_equal equal;
  for (medium_line& l : lines_)
    if (l.medium == m.get() && equal(l.conditions, conditions)) return l;
  estimate_cache::medium_lines& known = cache_.lines[m.get()];
  estimate_cache::medium_line& slot = unconditioned(conditions) ? known.unconditioned : known.conditioned;
  if (slot.line == nullptr || !equal(slot.conditions, conditions)) {
    // Like the first placement or dry run on the medium, make its time line
    // (a time line once made stays).
    const Types::operator_class resource = Types::Medium{m};
    Schedule::initialize_cond_schedule(resource, conditions, s_.schedules);
    slot.resource = s_.schedules.find(resource);
    slot.conditions = conditions;
    slot.line = slot.resource->contexts.find(conditions);
  }
  lines_.push_back(
      {m.get(), conditions, slot.resource, slot.line, Schedule::search_gaps(*slot.resource, *slot.line, conditions)});
  return lines_.back();
}

estimator::medium_busy& estimator::busy_of(const Types::medium_reference_ptr& m) {
  for (medium_busy& b : busy_)
    if (b.medium == m.get()) return b;
  busy_.push_back({m.get(), {}, {}});
  return busy_.back();
}

double estimator::search(const medium_line& l, const Types::medium_reference_ptr& m, double duration, double ready) {
  const medium_busy& b = busy_of(m);
  const std::size_t own = static_cast<std::size_t>(&l - lines_.data());
  const auto seen = [&](std::size_t line) {
    return line == own || !AT::exclusion_condition(lines_[line].conditions, l.conditions);
  };
  const std::vector<Schedule::gap>* busy = &b.busy;
  if (!std::all_of(b.lines.begin(), b.lines.end(), seen)) {
    // The trial's entries are taken out in the order of its time lines, not
    // of its placements: the same for plain [start, end] intervals only.
    if (std::any_of(b.busy.begin(), b.busy.end(), [](const Schedule::gap& g) { return !(g.first <= g.second); }))
      throw not_covered{};
    seen_.clear();
    for (std::size_t i = 0; i < b.busy.size(); ++i)
      if (seen(b.lines[i])) seen_.push_back(b.busy[i]);
    busy = &seen_;
  }
  const double start = l.gaps.start_of_after(*busy, infinity, ready, duration);
  out_.reads.searches.push_back({m, ready, start, start + duration, l.resource});
  return start;
}

void estimator::place(const Types::medium_reference_ptr& m, const adeq_conditions& conditions, double start,
                      double end) {
  medium_line& l = line_of(m, conditions);
  const std::size_t own = static_cast<std::size_t>(&l - lines_.data());
  medium_busy& b = busy_of(m);
  b.busy.emplace_back(start, end);
  b.lines.push_back(own);
  ++out_.orders;
  out_.reads.timelines.push_back(l.line);
}

double estimator::unit_of(const Types::medium_reference_ptr& m, const std::string& type) {
  std::vector<estimate_cache::type_time>& known = cache_.units[m->definition.get()];
  for (const estimate_cache::type_time& t : known)
    if (t.type == type) {
      if (t.untimed) stopped_ = t.untimed;
      return t.untimed ? stop : t.unit;
    }
  try {
    known.push_back({type, Architecture::media_duration(m->definition, type), nullptr});
  } catch (const Architecture::Unable_To_Transfer& e) {
    known.push_back({type, 0.0, std::make_shared<const Architecture::Unable_To_Transfer>(e)});
    stopped_ = known.back().untimed;
    return stop;
  }
  return known.back().unit;
}

double estimator::transfer(const Types::medium_reference_ptr& m, const adeq_conditions& conditions,
                           const adeq_data& data, bool moves, double ready, bool at_time, bool placement,
                           const std::optional<Types::operator_class>& keeps) {
  // As `place_com_media`: the time line is made, then the duration found
  // (a type the medium does not time stops the trial there), then the
  // transfer searched. It lasts the medium's time for the type times the
  // size it moves, nothing for a Receive, as `Adequationtypes::delta` has
  // it.
  medium_line& l = line_of(m, conditions);
  const double unit = unit_of(m, data.port->type_name);
  if (stopped_) return stop;
  const double duration = moves ? unit * static_cast<double>(data.port->dim) : unit * 0.0;
  const double start = at_time ? ready : search(l, m, duration, ready);
  const double end = start + duration;
  if (placement) {
    place(m, conditions, start, end);
    if (keeps) copies_.push_back({data, *keeps, end});
  }
  return end;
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

// The copy of a condition value that the trial's look-up finds first on the
// operator of that name: the copies of the main layer, newest first, then
// the trial's own, newest first. None when it is not there; not covered
// when it is nowhere (the trial fails).
std::optional<found_copy> estimator::copy_on(const adeq_data& value, const std::string& opr) const {
  bool anywhere = false;
  if (const std::vector<Data_mgr::data_availability>* main = s_.manager.main.find(value)) {
    anywhere = !main->empty();
    for (auto it = main->rbegin(); it != main->rend(); ++it) {
      const auto* o = std::get_if<Types::Operator>(&it->resource);
      if (o != nullptr && o->ref->name == opr) return found_copy{it->time, &*it};
    }
  }
  for (auto it = copies_.rbegin(); it != copies_.rend(); ++it) {
    if (it->key.opn != value.opn || !AT::detail::port_structural_equal(it->key.port, value.port)) continue;
    anywhere = true;
    const auto* o = std::get_if<Types::Operator>(&it->resource);
    if (o != nullptr && o->ref->name == opr) return found_copy{it->time, nullptr};
  }
  if (!anywhere) throw not_covered{};
  return std::nullopt;
}

// `bring_conditions`: the values the operator must know, routed there under
// the conditions of what computes them where they are not; when the last of
// them is there.
double estimator::known_on(const Types::operator_reference_ptr& opr, const std::vector<adeq_data>& values) {
  double time = 0.0;
  for (const adeq_data& v : values) {
    out_.reads.data.push_back({v, nullptr, -1});
    if (const std::optional<found_copy> here = copy_on(v, opr->name)) {
      time = later(time, here->time);
      continue;
    }
    const adeq_conditions computing =
        operation_at(g_, v.opn, "Adequation_core.estimate_pred_communications").t_opn_conditions;
    time = later(time, route(v, computing, Types::Operator{opr}, 0.0));
    if (stopped_) return stop;
  }
  return time;
}

// `add_condition_communication`: the value sent over the medium from its
// copy on the sender to `to`, under the conditions of that copy's holder;
// the later of `time` and when it is there.
double estimator::send_value(const adeq_data& value, const Types::operator_reference& sender,
                             const Types::medium_reference_ptr& m, const Types::operator_reference_ptr& to,
                             bool placement, double time) {
  const std::optional<found_copy> there = copy_on(value, sender.name);
  // A copy the trial brought has no holder to read here.
  if (!there || there->main == nullptr) throw not_covered{};
  const adeq_id holder = there->main->operation;
  const adeq_data moved = data_held(g_, holder, there->main->port);
  const adeq_conditions holder_conditions =
      operation_at(g_, holder, "Adequation_core.check_conditions").t_opn_conditions;
  return later(time, carry(m, holder_conditions, moved, end_of(g_, holder), placement, Types::Operator{to}));
}

// The two transfers of a hop from an operator, the first searched from
// `ready`: a Write and its Read on a RAM, a Send and its Receive otherwise.
// Placed, the data is on `reached` at their end.
double estimator::carry(const Types::medium_reference_ptr& m, const adeq_conditions& conditions,
                        const adeq_data& data, double ready, bool placement, const Types::operator_class& reached) {
  const auto [bus, broadcast] = bus_of(m);
  if (bus == Types::bustype::Ram) {
    const double written = transfer(m, conditions, data, true, ready, false, placement, Types::Medium{m});
    if (stopped_) return stop;
    return transfer(m, conditions, data, true, written, false, placement, reached);
  }
  const std::optional<Types::operator_class> on_medium =
      bus == Types::bustype::SamMP && broadcast ? std::optional<Types::operator_class>(Types::Medium{m}) : std::nullopt;
  const double sent = transfer(m, conditions, data, true, ready, false, placement, on_medium);
  if (stopped_) return stop;
  return transfer(m, conditions, data, false, sent, true, placement, reached);
}

// `check_conditions`: the values the hop waits for, on its sender and its
// receiver, and on every other operator of a broadcasting multipoint medium,
// which follows all its transfers; sent over first where they are not. When
// the hop may start.
double estimator::checked(const Types::operator_reference& sender, const Types::medium_reference_ptr& m,
                          const Types::operator_reference_ptr& receiver, bool placement,
                          const std::vector<adeq_data>& values) {
  double time = 0.0;
  if (values.empty()) return time;
  const std::tuple<const void*, const void*, const void*> key{m.get(), &sender, receiver.get()};
  auto known = cache_.followers.find(key);
  if (known == cache_.followers.end())
    known = cache_.followers.emplace(key, broadcast_followers(m, sender.name, receiver->name)).first;
  const std::vector<Types::operator_reference_ptr>& followers = known->second;
  for (const adeq_data& v : values) {
    out_.reads.data.push_back({v, nullptr, -1});
    if (const std::optional<found_copy> there = copy_on(v, sender.name)) time = later(time, there->time);
    if (const std::optional<found_copy> here = copy_on(v, receiver->name))
      time = later(time, here->time);
    else
      time = send_value(v, sender, m, receiver, placement, time);
    if (stopped_) return stop;
    for (const Types::operator_reference_ptr& f : followers)
      if (!copy_on(v, f->name)) {
        time = send_value(v, sender, m, f, placement, time);
        if (stopped_) return stop;
      }
  }
  return time;
}

// `place_link`: a placement, or a dry run that only finds the end. The data
// is then on the operator of `next`, held by the last transfer.
double estimator::hop(const Types::endpoint* from_operator, const Types::endpoint& medium,
                      const Types::endpoint& next, bool placement, const position& at, const adeq_data& data,
                      const adeq_conditions& conditions, const std::vector<adeq_data>& values) {
  const auto* mp = std::get_if<Types::Medium>(&medium.resource);
  const auto* op = std::get_if<Types::Operator>(&next.resource);
  if (mp == nullptr || op == nullptr) throw not_covered{};
  const Types::medium_reference_ptr& m = mp->ref;
  const Types::operator_class reached = Types::Operator{op->ref};
  if (from_operator != nullptr) {
    const auto* sender = std::get_if<Types::Operator>(&from_operator->resource);
    if (sender == nullptr) throw not_covered{};
    // The first transfer starts once the condition values are there.
    const double first = later(checked(*sender->ref, m, op->ref, placement, values), at.time);
    if (stopped_) return stop;
    return carry(m, conditions, data, first, placement, reached);
  }
  const auto [bus, broadcast] = bus_of(m);
  if (bus == Types::bustype::Ram) return transfer(m, conditions, data, true, at.time, false, placement, reached);
  // One more Receive of the Send the medium carries, at its end.
  if (bus == Types::bustype::SamMP && broadcast && placement)
    return transfer(m, conditions, data, false, at.holder_end, true, placement, reached);
  throw not_covered{};
}

double estimator::route(const adeq_data& data, const adeq_conditions& conditions,
                        const Types::operator_class& destination, double ready) {
  const std::vector<adeq_data> values = awaited_values(g_, conditions);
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
      if (detail::usable_under(holder, conditions)) consider(it->resource, d, end_of(g_, it->operation), it->time);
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
    // The operator the hop leaves from learns the condition values first.
    if (const auto* sender = std::get_if<Types::Operator>(&*here)) known_on(sender->ref, values);
    if (stopped_) return stop;
    const estimate_cache::links_toward& candidates = toward(*here, to);
    // `find_best_link` notes a choice among links, which the dry runs make
    // by time.
    if (candidates.links.size() > 1) out_.reads.timed_choice = true;
    std::size_t chosen = 0;
    const bool from_medium = std::holds_alternative<Types::Medium>(candidates.links.front().first.resource);
    if (!from_medium && candidates.links.size() > 1) {
      // `find_best_link`: a dry run per link, the first of equal ends.
      double best_end = infinity;
      bool found = false;
      for (std::size_t i = 0; i < candidates.links.size(); ++i) {
        const auto& [near, far] = candidates.links[i];
        const double end = hop(&near, far, candidates.next[i], false, at, data, conditions, values);
        if (stopped_) return stop;
        if (end < best_end) {
          chosen = i;
          best_end = end;
          found = true;
        }
      }
      if (!found) throw not_covered{};
    }
    const auto& [near, far] = candidates.links[chosen];
    // A hop from a medium is run by its receiver, once it knows the values.
    if (from_medium)
      if (const auto* receiver = std::get_if<Types::Operator>(&far.resource))
        at.time = later(at.time, known_on(receiver->ref, values));
    if (stopped_) return stop;
    const double end = from_medium ? hop(nullptr, near, far, true, at, data, conditions, values)
                                   : hop(&near, far, candidates.next[chosen], true, at, data, conditions, values);
    if (stopped_) return stop;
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
  out.reads.searches.reserve(16);
  out.reads.timelines.reserve(16);
  try {
    // The ready time the arriving dependences give as they are; then their
    // transfers, in the trial's order. Nothing of the graph changes
    // meanwhile: end times are read without being stored.
    const AT::dependence_list arriving =
        operation_at(g, id, "Adequation_core.estimate_pred_communications").t_opn_pred_dependences;
    double ready = start_floor(g, id);
    // Where the trial would stop at a transfer that its medium does not
    // time, the estimate stops too, with the same failure: nothing after it
    // is read.
    std::shared_ptr<const Architecture::Unable_To_Transfer> untimed;
    const auto end_of_source = [&](const adeq_dependence& d) {
      if (untimed) return 0.0;
      const adeq_operation& source = operation_at(g, d.source, "Adequation_core.estimate_pred_communications");
      if (AT::is_delaying(source) || AT::is_constant(source)) return 0.0;  // their values count from 0.0
      return end_of(g, d.source);
    };
    bool conditions = false;  // a condition dependence arrives
    for (const adeq_dependence& d : arriving) {
      const double end = end_of_source(d);
      if (end > ready) ready = end;
      conditions = conditions || !is_data_dependence(d);
    }
    std::optional<estimator> e;  // made once a value is routed
    const auto route = [&](const adeq_dependence& d, double base) {
      if (untimed) return;
      const adeq_operation& source = operation_at(g, d.source, "Adequation_core.estimate_pred_communications");
      if (AT::is_delaying(source) || AT::is_constant(source)) return;
      if (source.t_opn_operator && Architecture::operator_equal(*source.t_opn_operator, opr)) return;
      // The value of a Delay's copy comes once the readers here of the copy
      // before it have ended: they share one buffer (the trial's own rule).
      // Those readers are all placed before the copy is.
      double from = base;
      if (AT::passes_delay_value(source))
        if (const std::optional<adeq_id> previous = cached_previous_turn(g, d.source, cache))
          for (const adeq_id x : readers_past_transfers(g, *previous))
            if (const auto where = runs_on(g, x); where && Architecture::operator_equal(*where, opr))
              from = later(from, end_of(g, x));
      if (!e) e.emplace(g, s, out, cache);
      const double end = e->route({d.source, d.source_port}, d.conditions, opr, from);
      if (e->stopped()) {
        untimed = e->stopped();
        return;
      }
      if (end > ready) ready = end;
    };
    // The condition dependences first, level by level, each level from the
    // end of the sources of the levels before; the data dependences from the
    // end of them all.
    double base = 0.0;
    if (conditions) {
      std::vector<const adeq_dependence*> listed;
      for (const adeq_dependence& d : arriving)
        if (!is_data_dependence(d)) listed.push_back(&d);
      base = by_condition_levels(listed, route, end_of_source);
    }
    for (const adeq_dependence& d : arriving)
      if (is_data_dependence(d)) route(d, base);
    out.ready = untimed ? std::numeric_limits<double>::quiet_NaN() : ready;
    out.untimed = std::move(untimed);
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
