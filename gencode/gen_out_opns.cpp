// Out-operations of the output model.
#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <unordered_map>

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_common.hpp"
#include "gencode/gen_out.hpp"
#include "gencode/gen_out_index.hpp"

namespace Gen_out {

namespace {

key in_opn_of(const out_opns_table& t, key id) { return get_out_opn_in_opn(t, id); }

}  // namespace

out_opns_table create_out_opns(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs,
                               const sems_table& sems) {
  const detail::buf_index buf_idx(bufs);
  const detail::sem_index sem_idx(sems);
  return detail::out_opns_of({m, bufs, buf_idx, sems, sem_idx, &a});
}

out_opn create_out_opn(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs, const sems_table& sems,
                       key in_opn) {
  const detail::buf_index buf_idx(bufs);
  const detail::sem_index sem_idx(sems);
  return detail::out_opn_of({m, bufs, buf_idx, sems, sem_idx, &a}, in_opn);
}

bool equal_out_opn(const out_opn& a, const out_opn& b) { return a.in_opn == b.in_opn; }
out_opns_table add_out_opn(const out_opns_table& t, const out_opn& o) { return Tmap::add(t, o).second; }
std::optional<key> lookup_out_opn(const out_opns_table& t, const out_opn& o) {
  return Tmap::lookup(t, o, equal_out_opn);
}
key get_out_opn_id(const out_opns_table& t, const out_opn& o) {
  return Tmap::get_id(t, o, equal_out_opn, "Gen_out.get_out_opn_id :\nOut_operation not found");
}
const out_opn& get_out_opn(const out_opns_table& t, key id) { return Tmap::get(t, id); }
key get_out_opn_in_opn(const out_opns_table& t, key id) { return get_out_opn(t, id).in_opn; }
const std::vector<key>& get_out_opn_buf_in(const out_opns_table& t, key id) { return get_out_opn(t, id).buf_in; }
const std::vector<key>& get_out_opn_buf_out(const out_opns_table& t, key id) { return get_out_opn(t, id).buf_out; }
const std::vector<out_cond>& get_out_opn_conds(const out_opns_table& t, key id) { return get_out_opn(t, id).conds; }
const std::vector<sem_call>& get_out_opn_lock(const out_opns_table& t, key id) { return get_out_opn(t, id).lock; }
const std::vector<sem_call>& get_out_opn_unlock(const out_opns_table& t, key id) { return get_out_opn(t, id).unlock; }
const std::vector<chrono>& get_out_opn_chrono(const out_opns_table& t, key id) { return get_out_opn(t, id).chrono; }

key get_in_opn_out_opn(const out_opns_table& t, key in_opn) {
  const std::optional<key> o = Tmap::find_opt(t, [in_opn](const out_opn& x) { return x.in_opn == in_opn; });
  if (!o) detail::no_out_opn(in_opn);
  return *o;
}

adeq_id get_out_opn_adeq(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::get_gcin_opn_adeq(m, in_opn_of(t, id));
}
Gen_in::opn_kind get_out_opn_kind(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::get_gcin_opn_kind(m, in_opn_of(t, id));
}
Gen_in::opn_origin get_out_opn_origin(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::get_gcin_opn_origin(m, in_opn_of(t, id));
}
const std::string& get_out_opn_name(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::get_gcin_opn_name(m, in_opn_of(t, id));
}
const std::string& get_out_opn_def(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::get_gcin_opn_def(m, in_opn_of(t, id));
}
std::int64_t get_out_opn_rank(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::get_gcin_opn_rank(m, in_opn_of(t, id));
}
const Gen_in::times& get_out_opn_times(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::get_gcin_opn_times(m, in_opn_of(t, id));
}
const Gen_archi::support& get_out_opn_sprt(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::get_gcin_opn_support(m, in_opn_of(t, id));
}
const std::vector<phase_kind>& get_out_opn_phase(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::get_gcin_opn_phase(m, in_opn_of(t, id));
}
const Gen_in::args& get_out_opn_args(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::get_gcin_opn_args(m, in_opn_of(t, id));
}

bool is_out_opn_comm_prod(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_comm_prod(m, in_opn_of(t, id));
}
bool is_out_opn_comm_cons(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_comm_cons(m, in_opn_of(t, id));
}
bool is_out_opn_comm(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_comm(m, in_opn_of(t, id));
}
bool is_out_opn_shared_prod(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_shared_prod(m, in_opn_of(t, id));
}
bool is_out_opn_shared_cons(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_shared_cons(m, in_opn_of(t, id));
}
bool is_out_opn_comm_shared(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_comm_shared(m, in_opn_of(t, id));
}
bool is_out_opn_sync(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_sync(m, in_opn_of(t, id));
}
bool is_out_opn_broadcast(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_broadcast(m, in_opn_of(t, id));
}
bool is_out_opn_nobroadcast(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_nobroadcast(m, in_opn_of(t, id));
}
bool is_out_opn_compute(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_compute(m, in_opn_of(t, id));
}
bool is_out_opn_delay(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_delay(m, in_opn_of(t, id));
}
bool is_out_opn_constant(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_constant(m, in_opn_of(t, id));
}
bool is_out_opn_wait(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_wait(m, in_opn_of(t, id));
}
bool is_out_opn_condo(const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::is_gcin_condo(m, in_opn_of(t, id));
}

bool in_phase(phase_kind p, const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_in::in_gcin_phase(p, m, in_opn_of(t, id));
}

key get_out_opn_opr(const Gen_archi::archi& a, const gencode_in& m, const out_opns_table& t, key id) {
  return Gen_archi::get_support_opr(a, get_out_opn_sprt(m, t, id));
}

std::vector<key> sort_out_opns(const gencode_in& m, const out_opns_table& t, std::vector<key> ids) {
  std::vector<std::pair<std::int64_t, key>> ranked;
  ranked.reserve(ids.size());
  for (const key x : ids) ranked.emplace_back(get_out_opn_rank(m, t, x), x);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < ranked.size(); ++i) ids[i] = ranked[i].second;
  return ids;
}

std::vector<key> get_opns_sprt(const gencode_in& m, const out_opns_table& t, const Gen_archi::support& s) {
  return detail::out_opn_index(m, t).on_support(s);
}

std::vector<std::pair<std::vector<out_cond>, key>> get_out_opn_cond_cons(const gencode_in& m, const bufs_table& bufs,
                                                                          const out_opns_table& t, key id) {
  return detail::cond_cons_of(m, detail::buf_index(bufs), in_opn_of(t, id));
}

std::vector<key> get_out_opn_consumed_bufs(const gencode_in& m, const bufs_table& bufs, const out_opns_table& t,
                                           key id) {
  return detail::consumed_bufs_of(m, detail::buf_index(bufs), t, id);
}

std::vector<key> init_delay_opns(const gencode_in& m, const bufs_table& bufs, const out_opns_table& t, key id) {
  const detail::buf_index buf_idx(bufs);
  const detail::out_opn_index opn_idx(m, t);
  return detail::init_delay_opns_of({m, bufs, buf_idx, t, opn_idx}, id);
}

std::optional<std::pair<std::int64_t, std::string>> get_out_opn_chrono_phase(phase_kind p, const out_opns_table& t,
                                                                            key id) {
  for (const chrono& c : get_out_opn_chrono(t, id))
    if (c.phase == p) return std::make_pair(c.index, c.label);
  return std::nullopt;
}

namespace detail {

out_opn_index::out_opn_index(const gencode_in& m, const out_opns_table& t) {
  t.fold_visit([&](key k, const out_opn& o) { by_support_[Gen_in::get_gcin_opn_support(m, o.in_opn)].push_back(k); });
  t.iter_until([&](key k, const out_opn& o) {
    by_in_opn_.emplace(o.in_opn, k);
    return false;
  });
}

key out_opn_of_in_opn(const out_opn_index& x, key in_opn) {
  if (const std::optional<key> o = x.of_in_opn(in_opn)) return *o;
  no_out_opn(in_opn);
}

void no_out_opn(key in_opn) {
  throw Failure(Printf::sprintf(
      "Gen_out.get_in_opn_out_opn :\nThere is no out_operation that correspends to in_operation id %s",
      Gen_common::string_key(in_opn)));
}

namespace {

// The calls of the list that `pick` selects, taken out of it.
template <class Pick>
std::vector<sem_call> take_calls(std::vector<sem_call>& l, Pick pick) {
  std::vector<sem_call> taken;
  std::vector<sem_call> kept;
  for (sem_call& c : l) (pick(c) ? taken : kept).push_back(std::move(c));
  l = std::move(kept);
  return taken;
}

// Calls moved from one operation to another, made for the phases the other
// runs in (the loop, and the transient sequence when it is there): each
// call once per phase, as `sem_calls_of` makes them.
std::vector<sem_call> for_phases_of(const tables& t, key to, const std::vector<sem_call>& calls) {
  std::vector<phase_kind> phases;
  for (const phase_kind p : Gen_in::get_gcin_opn_phase(t.m, to))
    if (p != phase_kind::Init && p != phase_kind::End) phases.push_back(p);
  std::vector<sem_call> out;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const sem_call& c = calls[i];
    // The first of the calls that differ by their phase only.
    const auto same = [&](const sem_call& d) {
      return d.sem_id == c.sem_id && d.flag == c.flag && d.opn == c.opn && d.wait == c.wait && d.status == c.status &&
             d.primed == c.primed && Gen_common::equal_list(d.conds, c.conds, equal_out_cond);
    };
    if (std::any_of(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(i), same)) continue;
    for (const phase_kind p : phases) {
      out.push_back(c);
      out.back().phase = p;
    }
  }
  return out;
}

// The buffers of a chain of in-out ports are one memory, which the producer
// of the buffer at its start writes first in each iteration (`at` gives the
// place of each in-operation's out-operation in `opns`):
// - a producer on the support of the chain's computations (the main
//   thread) waits, before it writes, until every reader on another support
//   of a buffer further along the chain has read the value of the iteration
//   before: the waits on those buffers' empty semaphores move to it from the
//   computations that change the buffer in place, which run after it and so
//   waited too late;
// - a producer on another support (a received value) waits until the first
//   in-out port's computation releases the buffer at the start: every
//   reader of the chain on the computation's support releases it as well,
//   so that the last of them, the one release the pruning of the thread
//   keeps, lets the producer write. A reader on the producer's own support
//   reads before the producer's next write, being earlier in its sequence.
//   A reader on a third support (another communication thread, sending the
//   changed value on) reads that memory as a reader of the chain's first
//   buffer (far_readers_of): it waits for the producer's write and lets the
//   producer write the next value once it has read.
void share_in_place_buffers(const tables& t, std::vector<out_opn>& opns, const std::unordered_map<key, std::size_t>& at) {
  const std::unordered_map<key, std::vector<key>> far = far_readers_of(t.m, t.bufs, t.buf_idx);
  if (!far.empty())
    t.bufs.fold_visit([&](key root, const buf&) {
      const auto readers = far.find(root);
      if (readers == far.end()) return;
      for (const key y : readers->second) {
        out_opn& o = opns[at.at(y)];
        auto [locks, unlocks] = lock_unlock_of(t, y, o.conds, buf_flag::full, root);
        o.lock.insert(o.lock.end(), locks.begin(), locks.end());
        o.unlock.insert(o.unlock.end(), unlocks.begin(), unlocks.end());
      }
    });
  t.bufs.fold_visit([&](key b, const buf& x) {
    if (!in_place_source_of(t.m, t.buf_idx, b)) return;
    const key root = in_place_root_of(t.m, t.buf_idx, b);
    const key writer = t.buf_idx.get(root).prod;
    const Gen_archi::support& here = Gen_in::get_gcin_opn_support(t.m, x.prod);
    const bool same_support = Gen_archi::equal_support(Gen_in::get_gcin_opn_support(t.m, writer), here);
    // A Delay writes its value for the next iteration after the readers of
    // this one, those of the chain included (the adequation places it after
    // them on its operator): in its own memory (changes_delay_in_place) it
    // waits for the chain's far readers of this iteration, and that buffer
    // has no initial signal (init_calls_of).
    if (Gen_in::is_gcin_delaying(t.m, writer) && !same_support) return;
    // The computation that reads the buffer at the start (the producer of
    // the chain's buffer that follows it).
    const auto first_computation = [&] {
      key first = b;
      while (const std::optional<key> source = in_place_source_of(t.m, t.buf_idx, first)) {
        if (*source == root) break;
        first = *source;
      }
      return t.buf_idx.get(first).prod;
    };
    if (same_support) {
      // A Constant writes its value once, before the loop: the chain's
      // first computation, which changes it in place at every iteration,
      // waits instead.
      const key waiter = Gen_in::is_gcin_constant(t.m, writer) ? first_computation() : writer;
      if (waiter == x.prod) return;
      const auto on_b_empty = [&](const sem_call& c) {
        return c.opn == sem_opn::Suc && c.flag == buf_flag::empty && guards(t.sem_idx.get(c.sem_id), b);
      };
      std::vector<sem_call> waits = for_phases_of(t, waiter, take_calls(opns[at.at(x.prod)].lock, on_b_empty));
      std::vector<sem_call>& waiter_locks = opns[at.at(waiter)].lock;
      waiter_locks.insert(waiter_locks.end(), waits.begin(), waits.end());
      return;
    }
    const key port_opn = first_computation();
    std::vector<sem_call> releases;
    for (const sem_call& c : opns[at.at(port_opn)].unlock)
      if (c.opn == sem_opn::Pre && c.flag == buf_flag::empty && guards(t.sem_idx.get(c.sem_id), root))
        releases.push_back(c);
    for (const key y : x.cons)
      if (Gen_archi::equal_support(Gen_in::get_gcin_opn_support(t.m, y), here)) {
        const std::vector<sem_call> moved = for_phases_of(t, y, releases);
        std::vector<sem_call>& u = opns[at.at(y)].unlock;
        u.insert(u.end(), moved.begin(), moved.end());
      }
  });
}

// The copies of a Delay over the hyper-period that pass values on share its
// memory on its operator, and their transfers share one buffer on every
// operator they reach: on each memory, the buffers of one name write it in
// turn (copy 1, 2, ..., the last, then the original). Each writer waits,
// before it writes, until the readers on other supports of the value it
// overwrites are done: the waits on a buffer's empty semaphores move from
// its own writer to the writer that follows it. Only the last buffer's
// waits are answered by the iteration before, from an initial signal; the
// others by a signal of the same iteration.
void take_turns(const tables& t, std::vector<out_opn>& opns, const std::unordered_map<key, std::size_t>& at) {
  struct turn {
    std::int64_t order;
    key buf;
    bool passes;  // written by a copy that passes a value on
  };
  std::map<std::pair<key, std::string>, std::vector<turn>> by_memory;
  bool any = false;
  t.bufs.fold_visit([&](key b, const buf& x) {
    const key origin = buf_org_of(t.m, t.buf_idx, b);
    if (!Gen_in::is_gcin_delay(t.m, origin)) return;
    const bool passes = Gen_in::is_gcin_delay_pass(t.m, origin);
    any = any || passes;
    const std::int64_t k = Gen_in::get_gcin_copy_index(t.m, origin);
    by_memory[{x.mem, x.name}].push_back({k == 0 ? std::numeric_limits<std::int64_t>::max() : k, b, passes});
  });
  if (!any) return;
  for (auto& [memory_and_name, turns] : by_memory) {
    if (turns.size() < 2 || std::none_of(turns.begin(), turns.end(), [](const turn& x) { return x.passes; }))
      continue;
    std::sort(turns.begin(), turns.end(), [](const turn& a, const turn& b) { return a.order < b.order; });
    std::vector<std::vector<sem_call>> waits;
    for (const turn& x : turns) {
      // The waits for the readers of the buffer, and of the in-out chains
      // that change it in place (share_in_place_buffers gave them to it).
      const auto on_empty = [&](const sem_call& c) {
        if (c.opn != sem_opn::Suc || c.flag != buf_flag::empty) return false;
        const sem& s = t.sem_idx.get(c.sem_id);
        if (in_place_root_of(t.m, t.buf_idx, s.buf) == x.buf) return true;
        return std::any_of(s.shared.begin(), s.shared.end(),
                           [&](const sem_share& y) { return in_place_root_of(t.m, t.buf_idx, y.buf) == x.buf; });
      };
      waits.push_back(take_calls(opns[at.at(t.buf_idx.get(x.buf).prod)].lock, on_empty));
    }
    for (std::size_t i = 0; i < turns.size(); ++i) {
      const key writer = t.buf_idx.get(turns[(i + 1) % turns.size()].buf).prod;
      for (sem_call& c : waits[i]) c.primed = i + 1 == turns.size();
      std::vector<sem_call>& next = opns[at.at(writer)].lock;
      for (sem_call& c : for_phases_of(t, writer, waits[i])) next.push_back(std::move(c));
    }
  }
}

}  // namespace

out_opns_table out_opns_of(const tables& t) {
  std::vector<out_opn> opns;
  std::unordered_map<key, std::size_t> at;
  t.m.opns.fold_visit([&](key i, const Gen_in::in_opn&) {
    at.emplace(i, opns.size());
    opns.push_back(out_opn_of(t, i));
  });
  share_in_place_buffers(t, opns, at);
  take_turns(t, opns, at);
  return Tmap::of_list(std::move(opns));
}

out_opn out_opn_of(const tables& t, key i) {
  out_opn o;
  o.in_opn = i;
  for (const key d : Gen_in::get_gcin_opn_data_in(t.m, i)) o.buf_in.push_back(buf_of(t.buf_idx, d));
  for (const key d : Gen_in::get_gcin_opn_data_out(t.m, i)) o.buf_out.push_back(buf_of(t.buf_idx, d));
  for (const Gen_in::in_cond& c : Gen_in::get_gcin_opn_conds(t.m, i)) o.conds.push_back(out_cond_of(t.buf_idx, c));
  std::vector<out_cond> cond_cons;
  for (const auto& entry : Gen_in::get_gcin_opn_cond_cons(t.m, i))
    for (const Gen_in::in_cond& c : entry.first) cond_cons.push_back(out_cond_of(t.buf_idx, c));
  // The calls of one group, for each buffer of the list.
  struct group {
    std::vector<sem_call> locks, unlocks;
  };
  const auto calls = [&](const std::vector<key>& buffers, const std::vector<out_cond>& conds, buf_flag flag) {
    group g;
    for (const key b : buffers) {
      auto [l, u] = lock_unlock_of(t, i, conds, flag, b);
      g.locks.insert(g.locks.end(), std::make_move_iterator(l.begin()), std::make_move_iterator(l.end()));
      g.unlocks.insert(g.unlocks.end(), std::make_move_iterator(u.begin()), std::make_move_iterator(u.end()));
    }
    return g;
  };
  const auto buffers_of = [](const std::vector<out_cond>& l) {
    std::vector<key> out;
    for (const out_cond& c : l) out.push_back(c.first);
    return out;
  };
  group by_conds = calls(buffers_of(o.conds), {}, buf_flag::full);
  group by_cond_cons = calls(buffers_of(cond_cons), {}, buf_flag::full);
  group by_inputs = calls(o.buf_in, o.conds, buf_flag::full);
  group by_outputs = calls(o.buf_out, o.conds, buf_flag::empty);
  // Each group's calls are moved once into the lock list and once into the
  // unlock list.
  for (group* g : {&by_conds, &by_cond_cons, &by_inputs, &by_outputs})
    o.lock.insert(o.lock.end(), std::make_move_iterator(g->locks.begin()), std::make_move_iterator(g->locks.end()));
  for (group* g : {&by_inputs, &by_outputs, &by_cond_cons, &by_conds})
    o.unlock.insert(o.unlock.end(), std::make_move_iterator(g->unlocks.begin()),
                    std::make_move_iterator(g->unlocks.end()));
  return o;
}

std::vector<std::pair<std::vector<out_cond>, key>> cond_cons_of(const gencode_in& m, const buf_index& x, key in_opn) {
  std::vector<std::pair<std::vector<out_cond>, key>> out;
  for (const auto& [conds, d] : Gen_in::get_gcin_opn_cond_cons(m, in_opn)) {
    std::vector<out_cond> l;
    for (const Gen_in::in_cond& c : conds) l.push_back(out_cond_of(x, c));
    out.emplace_back(std::move(l), buf_of(x, d));
  }
  return out;
}

std::vector<key> consumed_bufs_of(const gencode_in& m, const buf_index& x, const out_opns_table& opns, key id) {
  const out_opn& o = get_out_opn(opns, id);
  std::vector<key> out = o.buf_in;
  for (const out_cond& c : o.conds) out.push_back(c.first);
  for (const auto& entry : cond_cons_of(m, x, o.in_opn))
    for (const out_cond& c : entry.first) out.push_back(c.first);
  return out;
}

std::vector<out_cond> sem_call_conds_of(const out_opn& o) {
  std::vector<out_cond> out;
  for (const auto* calls : {&o.lock, &o.unlock})
    for (const sem_call& c : *calls) out.insert(out.end(), c.conds.begin(), c.conds.end());
  return out;
}

std::vector<key> init_delay_opns_of(const out_view& v, key id) {
  std::vector<key> out;
  for (const key b : consumed_bufs_of(v.m, v.buf_idx, v.opns, id)) {
    const key origin = get_buf_org(v.m, v.bufs, b);
    if (Gen_in::is_gcin_delay(v.m, origin)) out.push_back(out_opn_of_in_opn(v.opn_idx, origin));
  }
  return out;
}

}  // namespace detail

}  // namespace Gen_out
