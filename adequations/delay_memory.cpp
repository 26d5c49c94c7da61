// Reads of a Delay's memory after its next store, and the runs that keep
// such Delays apart.
#include "adequations/delay_memory.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/adequationtypes_io.hpp"

namespace Delay_memory {

namespace AC = Adequation_core;
namespace AT = Adequationtypes;
using Adequation_spec::operation_at;
using AT::adeq_operation;

// Every copy of an operation over the hyper-period, the original first.
std::vector<adeq_id> copies_of_operation(const adequation_graph& g, adeq_id x) {
  const char* const location = "Delay_memory.copies_of_operation";
  const Adequation_spec::adeq_path path = operation_at(g, x, location).t_opn_path;
  const adeq_operation& original = operation_at(g, Adequation_spec::get_opn_identifier_from_path(g, path, 0), location);
  std::vector<adeq_id> out;
  for (std::int64_t k = 0; k <= original.t_opn_copied.value_or(0); ++k)
    out.push_back(Adequation_spec::get_opn_identifier_from_path(g, path, k));
  return out;
}

std::string path_key(const adeq_operation& op) {
  std::string k;
  for (const std::string& part : op.t_opn_path) (k += part) += '/';
  return k;
}

operator_marks::operator_marks() {
  for (const auto& a : Application::current().architectures)
    for (const auto& r : a->operators) marks_.push_back({r.get(), {r->last_start, r->latest_end}});
}

void operator_marks::restore() const {
  for (const auto& [r, m] : marks_) std::tie(r->last_start, r->latest_end) = m;
}

std::vector<overwritten_delay> overwritten_delay_values(const adequation_graph& g) {
  const char* const location = "Delay_memory.overwritten_delay_values";
  std::vector<overwritten_delay> out;
  // The copies of a Delay take turns in its memory: the starts of their
  // stores on each operator, by original, in order.
  const auto key_of = [](const adeq_operation& op) {
    return std::pair{op.t_opn_path.empty() ? std::string() : path_key(op), AT::get_opr_name(*op.t_opn_operator)};
  };
  std::map<std::pair<std::string, std::string>, std::vector<double>> turns;
  for (const auto [id, op] : g.operations)
    if (AT::is_delay(op) && op.t_opn_operator && !AT::is_medium(*op.t_opn_operator))
      turns[key_of(op)].push_back(op.t_opn_esfs);
  for (auto& [key, starts] : turns) std::sort(starts.begin(), starts.end());
  for (const auto [id, op] : g.operations) {
    if (!AT::is_delay(op) || !op.t_opn_operator || AT::is_medium(*op.t_opn_operator)) continue;
    const Types::operator_class& home = *op.t_opn_operator;
    const auto here = [&](const adeq_operation& x) {
      return x.t_opn_operator && !AT::is_medium(*x.t_opn_operator) && Architecture::operator_equal(*x.t_opn_operator, home);
    };
    const std::vector<double>& stores = turns.at(key_of(op));
    // Whether a store comes in [from, to).
    const auto stored_between = [&](double from, double to) {
      const auto first = std::lower_bound(stores.begin(), stores.end(), from);
      return first != stores.end() && *first < to;
    };
    // (operation, port) that changes the value in place: the readers of its
    // output there read the memory as it changed it, before the next store.
    std::vector<std::pair<adeq_id, std::string>> chain;
    for (const AT::adeq_dependence& dep : op.t_opn_succ_dependences) {
      if (!AT::reads_value(dep)) continue;
      const adeq_operation& y = operation_at(g, dep.destination, location);
      if (!here(y)) continue;
      // A Delay that stores for the next hyper-period does so after its
      // readers; the copies that pass values on within it hand theirs on
      // through the memory in turns.
      if (AT::is_delaying(op) && y.t_opn_esfs > op.t_opn_esfs) out.push_back({id, dep.destination, id});
      if (AT::is_io_port(g, dep.destination, dep.destination_port))
        chain.emplace_back(dep.destination, dep.destination_port->name);
    }
    std::unordered_set<adeq_id> seen;
    while (!chain.empty()) {
      const auto [through, port] = chain.back();
      chain.pop_back();
      if (!seen.insert(through).second) continue;
      const double changed = operation_at(g, through, location).t_opn_esfs;
      for (const AT::adeq_dependence& dep : operation_at(g, through, location).t_opn_succ_dependences) {
        if (!AT::reads_value(dep) || dep.source_port->name != port) continue;
        const adeq_operation& z = operation_at(g, dep.destination, location);
        if (!here(z)) continue;
        if (stored_between(changed, z.t_opn_esfs)) out.push_back({id, dep.destination, through});
        if (AT::is_io_port(g, dep.destination, dep.destination_port))
          chain.emplace_back(dep.destination, dep.destination_port->name);
      }
    }
  }
  return out;
}

namespace {

// Where a buffer is: an operator ("o" and its name) or a shared memory ("m"
// and the medium's name).
using holder = std::string;
holder on_operator(const std::string& name) { return "o" + name; }
holder on_medium(const std::string& name) { return "m" + name; }

// The buffer a communication reads and the one it stores into (empty for
// none): a send or a write takes the value on its operator, a write puts it
// into the shared memory, a read takes it there and puts it on its
// operator, a receive puts it on its operator.
std::pair<holder, holder> buffers_of_communication(const adeq_operation& op) {
  const auto* c = std::get_if<AT::Communication>(&op.t_opn_class);
  if (c == nullptr || !op.t_opn_operator) return {};
  const std::string medium = AT::get_opr_name(*op.t_opn_operator);
  if (const auto* w = std::get_if<AT::Write>(&c->comm)) return {on_operator(w->opr->name), on_medium(medium)};
  if (const auto* r = std::get_if<AT::Read>(&c->comm)) return {on_medium(medium), on_operator(r->opr->name)};
  if (const auto* s = std::get_if<AT::Send>(&c->comm)) return {on_operator(s->sender->name), {}};
  if (const auto* r = std::get_if<AT::Receive>(&c->comm)) return {{}, on_operator(r->receiver->name)};
  return {};
}

double end_of(const adeq_operation& op) {
  return op.t_opn_eefs ? *op.t_opn_eefs : op.t_opn_esfs + AT::delta(op.t_opn_class, *op.t_opn_operator);
}


// The thread of an operator that runs an operation: its main thread for a
// computation, the one of its gate to the medium for a transfer.
std::string thread_of(const adeq_operation& op) {
  return AT::is_communication(op) ? "m" + AT::get_opr_name(*op.t_opn_operator) : std::string();
}

// The latest end of reads, by thread, with the read that ends it.
struct ends {
  std::vector<std::tuple<std::string, double, adeq_id>> by_thread;
  void add(const std::string& thread, double end, adeq_id read) {
    for (auto& [t, e, r] : by_thread)
      if (t == thread) {
        if (end > e) std::tie(e, r) = std::pair{end, read};
        return;
      }
    by_thread.emplace_back(thread, end, read);
  }
  // Of every thread, or of one; (-infinity, 0) for none.
  std::pair<double, adeq_id> latest(const std::string* thread = nullptr) const {
    std::pair<double, adeq_id> out{-std::numeric_limits<double>::infinity(), 0};
    for (const auto& [t, e, r] : by_thread)
      if ((thread == nullptr || t == *thread) && e > out.first) out = {e, r};
    return out;
  }
};

// A store of a buffer and the reads of the value it stores.
struct turn {
  std::int64_t index = 0;  // in the order of the turns over the hyper-period
  adeq_id value = 0;
  double start = 0.0;
  std::string thread;  // that stores
  // The store and the reads of this value; of the original of a Delay, the
  // reads of the value of the hyper-period before apart.
  ends reads, before;
};

}  // namespace

namespace {

// True when d's destination takes what its source put into a buffer: a
// value it reads (`AT::reads_value`), or a precedence carried between two
// operators, whose signal holds its buffer as a value does until the
// transfer that sends it, or the operation that waits for it, has taken it.
bool takes_from_buffer(const adequation_graph& g, const AT::adeq_dependence& d) {
  if (AT::reads_value(d)) return true;
  return d.cls.kind == Types::dependence_class::Precedence &&
         (AT::is_communication_id(g, d.source) || AT::is_communication_id(g, d.destination));
}

}  // namespace

std::vector<read_past_store> reads_past_next_store(const adequation_graph& g, double h) {
  const char* const location = "Delay_memory.reads_past_next_store";
  std::vector<read_past_store> out;
  // The turns of the buffers shared by the copies of a Delay: by operator
  // (or shared memory) and original.
  std::map<std::pair<holder, adeq_id>, std::vector<turn>> shared;
  // Where the value an operation takes is: on its operator.
  const auto operator_of = [](const adeq_operation& op) -> holder {
    if (!op.t_opn_operator || AT::is_medium(*op.t_opn_operator)) return {};
    return on_operator(AT::get_opr_name(*op.t_opn_operator));
  };
  // Every processor linked to a broadcast bus follows each of its transfers,
  // one under a condition only when the condition holds there: its gate's
  // thread tests its own copy of the condition's value, with no dependence
  // in the graph to say so. By value: (send, operators linked to its bus).
  // The operators linked to each such bus, looked up once per bus.
  std::map<const void*, std::vector<holder>> linked_to;
  std::map<adeq_id, std::vector<std::pair<adeq_id, const std::vector<holder>*>>> watched;
  for (const auto [id, op] : g.operations) {
    if (!op.t_opn_operator || !AT::is_medium(*op.t_opn_operator) || !AT::is_communication(op)) continue;
    const auto* c = std::get_if<AT::Communication>(&op.t_opn_class);
    if (c == nullptr || !std::holds_alternative<AT::Send>(c->comm)) continue;
    const Types::medium_reference_ptr& medium = AT::media_of_operator_class(*op.t_opn_operator);
    if (Architecture::bustype(medium) != std::pair{Types::bustype::SamMP, true}) continue;
    const auto [at, fresh] = linked_to.try_emplace(medium.get());
    if (fresh)
      for (const Types::link& l : medium->links)
        if (std::holds_alternative<Types::Operator>(l.second.resource))
          at->second.push_back(on_operator(AT::get_opr_name(l.second.resource)));
    std::set<adeq_id> values;
    for (const AT::adeq_condition& t : op.t_opn_conditions)
      if (t.variable && t.value) values.insert(t.variable->opn);
    for (const adeq_id v : values) watched[v].emplace_back(id, &at->second);
  }
  // A value a buffer holds, stored by `put` there.
  const auto store = [&](adeq_id put, const adeq_operation& stored, const holder& where, adeq_id value,
                         const std::optional<std::string>& port) {
    const adeq_operation& v = operation_at(g, value, location);
    // The copies of a Delay that take turns, and the original's place
    // among them (the last); a value of its own.
    std::int64_t turns = 1, index = 0;
    adeq_id original = value;
    if (AT::is_delay(v)) {
      const adeq_id first = Adequation_spec::get_opn_identifier_from_path(g, v.t_opn_path, 0);
      const std::int64_t copied = operation_at(g, first, location).t_opn_copied.value_or(0);
      if (copied > 0 && AT::passes_delay_value(operation_at(
                            g, Adequation_spec::get_opn_identifier_from_path(g, v.t_opn_path, 1), location))) {
        original = first;
        turns = copied + 1;
        index = (v.t_opn_copy_index + turns - 1) % turns;
      }
    }
    const bool delaying = AT::is_delaying(v);
    turn t;
    std::tie(t.index, t.value, t.start, t.thread) = std::tuple{index, value, stored.t_opn_esfs, thread_of(stored)};
    t.reads.add(t.thread, end_of(stored), put);
    // The reads, along the in-out ports that change the value in place
    // there: (operation, port it hands the value on from, read in a chain).
    // (No cycle passes through in-out ports: the walk ends.)
    std::vector<std::tuple<adeq_id, std::optional<std::string>, bool>> stack{{put, port, false}};
    while (!stack.empty()) {
      const auto [from, through, chained] = stack.back();
      stack.pop_back();
      for (const AT::adeq_dependence& dep : operation_at(g, from, location).t_opn_succ_dependences) {
        if (!takes_from_buffer(g, dep) || (through && dep.source_port->name != *through)) continue;
        const adeq_operation& y = operation_at(g, dep.destination, location);
        if (!y.t_opn_operator) continue;
        bool old = false;
        if (AT::is_calcul(y)) {
          if (operator_of(y) != where) continue;
          old = delaying;
          if (AT::is_io_port(g, dep.destination, dep.destination_port))
            stack.emplace_back(dep.destination, dep.destination_port->name, true);
        } else if (const auto [from, into] = buffers_of_communication(y);
                   from == where || (dep.cls.condition_edge && into == where)) {
          // A transfer reads the value it passes on where it takes it, and
          // the condition it runs under on its operator: a receive too.
          old = delaying && chained;
        } else {
          continue;
        }
        // A copy of the Delay that takes the value as its input reads it as
        // it stores its own there: at its start.
        const double end = AT::is_delay(y) && turns > 1 &&
                                   Adequation_spec::get_opn_identifier_from_path(g, y.t_opn_path, 0) == original
                               ? y.t_opn_esfs
                               : end_of(y);
        (old ? t.before : t.reads).add(thread_of(y), end, dep.destination);
      }
    }
    // The transfers under a condition on this value that the bus threads
    // of this operator follow (a Delay's value tested there is the one
    // before its store, as a computation reads it).
    if (const auto w = watched.find(value); w != watched.end() && !where.empty())
      for (const auto& [send, linked] : w->second)
        if (std::find(linked->begin(), linked->end(), where) != linked->end()) {
          const adeq_operation& x = operation_at(g, send, location);
          (delaying ? t.before : t.reads).add(thread_of(x), end_of(x), send);
        }
    if (turns > 1) {
      shared[{where, original}].push_back(t);
      return;
    }
    // Stored again a hyper-period later.
    const double next = t.start + h;
    if (const auto [until, last] = t.reads.latest(); until > next + tolerance({until, next}))
      out.push_back({value, last, value, until - next});
  };
  for (const auto [id, op] : g.operations) {
    if (!op.t_opn_operator) continue;
    if (AT::is_communication(op)) {
      // A shared memory is written by one processor and read by others,
      // whose threads the next write waits for: only the buffers of the
      // operators count.
      const holder where = buffers_of_communication(op).second;
      if (!where.empty() && where != on_medium(AT::get_opr_name(*op.t_opn_operator)))
        store(id, op, where, AT::data_of_communication(g, id).opn, std::nullopt);
      continue;
    }
    if (!AT::is_calcul(op) || AT::is_constant(op) || AT::is_medium(*op.t_opn_operator)) continue;
    // Each output the operation stores (an in-out port changes the value it
    // takes in place).
    std::vector<std::string> ports;
    for (const AT::adeq_dependence& dep : op.t_opn_succ_dependences)
      if (takes_from_buffer(g, dep) && !AT::is_io_port(g, id, dep.source_port) &&
          std::find(ports.begin(), ports.end(), dep.source_port->name) == ports.end())
        ports.push_back(dep.source_port->name);
    for (const std::string& port : ports) store(id, op, operator_of(op), id, port);
    // A copy of a Delay whose value nothing takes still takes its turn.
    if (ports.empty() && AT::is_delay(op)) store(id, op, operator_of(op), id, std::nullopt);
  }
  for (auto& [where, turns] : shared) {
    std::sort(turns.begin(), turns.end(),
              [](const turn& a, const turn& b) { return std::tie(a.index, a.start) < std::tie(b.index, b.start); });
    for (std::size_t i = 0; i < turns.size(); ++i) {
      const turn& t = turns[i];
      const bool last = i + 1 == turns.size();
      const turn& n = turns[last ? 0 : i + 1];
      // The next store, the first copy's a hyper-period later. Within a
      // hyper-period, a store waits in the executive for the reads of
      // other threads; the reads of its own thread come in the order of
      // their starts, as those of the next iteration.
      const double next = n.start + (last ? h : 0.0);
      if (const auto [until, read] = t.reads.latest(last ? nullptr : &n.thread); until > next + tolerance({until, next}))
        out.push_back({t.value, read, n.value, until - next});
      // The value of the hyper-period before is read before the first
      // copy stores (alone, the original keeps it until its own store).
      if (const auto [until, read] = t.before.latest(&n.thread);
          &n != &t && until + h > next + tolerance({until + h, next}))
        out.push_back({t.value, read, n.value, until + h - next});
    }
  }
  return out;
}

std::pair<adequation_graph, adequation_state> with_delays_apart(const adequation_graph& g, const pinned_run& run,
                                                                const operators_of& operators) {
  const char* const location = "Delay_memory.with_delays_apart";
  const operator_marks marks;
  placements apart;
  std::set<std::string> moved;
  for (;;) {
    marks.restore();
    auto result = run(apart);
    const std::vector<overwritten_delay> late = overwritten_delay_values(result.first);
    if (late.empty()) return result;
    const adequation_graph& done = result.first;
    const auto operator_of = [&](adeq_id x) { return *operation_at(done, x, location).t_opn_operator; };
    // The first operator other than `there` that x may go to and can run it.
    const auto elsewhere = [&](adeq_id x, const Types::operator_class& there) -> std::optional<Types::operator_class> {
      const auto [library, name] = AT::deflibname(g, x);
      for (const Types::operator_class& opr : operators(g, x))
        if (!Architecture::operator_equal(opr, there) &&
            Architecture::able_to_execute(library, name, AT::operator_of_operator_class(opr)))
          return opr;
      return std::nullopt;
    };
    // Every Delay read late moves in this run, not one at a time: each run
    // finds all of them, and their moves are independent but where a Delay
    // both moves and stays, which the next run settles.
    bool again = false;
    std::set<std::string> fixed_now;  // paths given an operator in this round
    for (const overwritten_delay& l : late) {
      // The reading Delay moves; a reader that is no Delay stays, and the
      // Delay it reads moves instead.
      const bool reader_moves = AT::is_delay(operation_at(g, l.reader, location));
      const adeq_id mover = reader_moves ? l.reader : l.delay;
      const adeq_id stayer = reader_moves ? l.delay : l.reader;
      const std::string mover_path = path_key(operation_at(g, mover, location));
      const std::string stayer_path = path_key(operation_at(g, stayer, location));
      if (fixed_now.count(mover_path) > 0 || fixed_now.count(stayer_path) > 0 || moved.count(mover_path) > 0)
        continue;
      const Types::operator_class there = operator_of(stayer);
      const std::optional<Types::operator_class> opr = elsewhere(mover, there);
      if (!opr) continue;
      const std::int64_t to = AC::get_opr_identifier(result.second, *opr);
      const std::int64_t stays = AC::get_opr_identifier(result.second, there);
      for (const adeq_id c : copies_of_operation(g, mover)) apart[c] = to;
      for (const adeq_id c : AT::is_delay(operation_at(g, stayer, location)) ? copies_of_operation(g, stayer)
                                                                              : std::vector<adeq_id>{stayer})
        apart[c] = stays;
      moved.insert(mover_path);
      fixed_now.insert(mover_path);
      fixed_now.insert(stayer_path);
      again = true;
    }
    if (again) continue;
    const overwritten_delay& l = late.front();
    const std::string where = AT::get_opr_name(operator_of(l.delay));
    // Neither of the two may run anywhere else, by the constraints and the
    // durations: that is the cause, rather than the placements tried.
    const std::string apart = elsewhere(l.reader, operator_of(l.delay)) || elsewhere(l.delay, operator_of(l.delay))
                                  ? std::string("no placement tried puts them on two operators")
                                  : where + " is the only operator where they may run";
    if (l.through == l.delay)
      throw Failure(Printf::sprintf(
          "The operation %s would read on %s the value of the Delay %s after the Delay has stored its next value "
          "there, and %s: no schedule found keeps it.",
          AT::get_opn_fullname(done, l.reader), where, AT::get_opn_fullname(done, l.delay), apart));
    throw Failure(Printf::sprintf(
        "The operation %s would read on %s the value of the Delay %s, changed in place by %s, after the Delay has "
        "stored its next value there: they wait for each other's readers, and %s: no schedule found keeps it.",
        AT::get_opn_fullname(done, l.reader), where, AT::get_opn_fullname(done, l.delay),
        AT::get_opn_fullname(done, l.through), apart));
  }
}

}  // namespace Delay_memory
