// Semaphore-call pruning of the output model.
#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "gencode/gen_common.hpp"
#include "gencode/gen_out.hpp"
#include "gencode/gen_out_index.hpp"

namespace Gen_out {

namespace {

// A decision list being built, with the position of the first pair of each
// `equal_sem_call` class, so that deciding a call costs the comparison of
// two condition lists, not a walk of the list.
class decider {
 public:
  explicit decider(decisions r = {}) : r_(std::move(r)) {
    for (std::size_t i = 0; i < r_.size(); ++i) first_.emplace(detail::call_key(r_[i].first), i);
  }

  void decide(const sem_call& c, key x) {
    const auto it = first_.find(detail::call_key(c));
    if (it == first_.end()) return append(enable_sem_call(c), x);
    sem_call& earlier = r_[it->second].first;
    const std::vector<out_cond>& f = earlier.conds;
    const std::vector<out_cond>& here = c.conds;
    if (Gen_common::equal_list(f, here, equal_out_cond) || Gen_common::are_member(f, here, equal_out_cond))
      return append(disable_sem_call(c), x);
    if (Gen_common::are_member(here, f, equal_out_cond)) {
      // The earlier call needs more conditions than this one: it takes this
      // one's, and covers it.
      earlier.conds = here;
      return append(disable_sem_call(c), x);
    }
    append(enable_sem_call(c), x);
  }

  decisions&& result() && { return std::move(r_); }

 private:
  void append(sem_call c, key x) {
    first_.emplace(detail::call_key(c), r_.size());
    r_.emplace_back(std::move(c), x);
  }

  decisions r_;
  std::unordered_map<detail::call_key, std::size_t, detail::call_key_hash> first_;
};

// The calls of each out-operation in a decision list, in list order.
std::unordered_map<key, std::vector<sem_call>> calls_by_opn(decisions&& r) {
  std::unordered_map<key, std::vector<sem_call>> out;
  for (auto& [c, x] : r) out[x].push_back(std::move(c));
  return out;
}

const std::vector<sem_call>& calls_of(const std::unordered_map<key, std::vector<sem_call>>& l, key x) {
  static const std::vector<sem_call> none;
  const auto it = l.find(x);
  return it == l.end() ? none : it->second;
}

// Whether an active lock of the loop phase waits on the same semaphore,
// flag and side as the call.
bool primed_by_loop(const std::vector<sem_call>& locks, const sem_call& c) {
  return std::any_of(locks.begin(), locks.end(), [&c](const sem_call& l) {
    return l.phase == phase_kind::Loop && l.status && l.sem_id == c.sem_id && l.flag == c.flag && l.opn == c.opn;
  });
}

// The positions of a sequence in the order that one iteration runs them. A
// loop whose schedule runs past the hyper-period holds the end of one
// iteration and the beginning of the next, in the order of their starts
// modulo the hyper-period: the operations that start in the first
// hyper-period (those of the transient sequence) come first in the
// iteration, in the sequence's order, then the others. A buffer is taken
// before the first use of its iteration and given back after the last one,
// wherever they fall in the loop.
std::vector<std::size_t> iteration_order(const std::vector<bool>& in_trans) {
  std::vector<std::size_t> order(in_trans.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return in_trans[i]; });
  return order;
}

// The decisions of one phase and direction along a sequence whose records
// are given beside it, taken in the order given. The releases of the
// transient phase give way to a later release of the same iteration in the
// loop (`in_trans` tells the positions that run in the transient sequence):
// the loop's operation reads the buffer after the transient one.
decisions decisions_of(phase_kind p, bool unlocks, const std::vector<key>& seq,
                       const std::vector<const out_opn*>& records, const std::vector<std::size_t>& order,
                       const std::vector<bool>& in_trans) {
  // The calls of the phase (`get_sem_calls_phase`), read in place.
  decider d;
  if (!unlocks) {
    for (const std::size_t i : order)
      for (const sem_call& c : records[i]->lock)
        if (c.phase == p) d.decide(c, seq[i]);
    return std::move(d).result();
  }
  // From the end: the last release of a semaphore stays.
  const bool trans = p == phase_kind::Trans && !in_trans.empty();
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    const std::size_t i = *at;
    const std::vector<sem_call>& calls = records[i]->unlock;
    for (auto c = calls.rbegin(); c != calls.rend(); ++c) {
      if (c->phase == p) {
        d.decide(*c, seq[i]);
      } else if (trans && !in_trans[i] && c->phase == phase_kind::Loop) {
        sem_call later = *c;
        later.phase = p;
        d.decide(later, seq[i]);
      }
    }
  }
  decisions r = std::move(d).result();
  if (trans) {
    std::unordered_set<key> loop_only;
    for (std::size_t i = 0; i < seq.size(); ++i)
      if (!in_trans[i]) loop_only.insert(seq[i]);
    std::erase_if(r, [&](const std::pair<sem_call, key>& x) { return loop_only.count(x.second) > 0; });
  }
  std::reverse(r.begin(), r.end());
  return r;
}

}  // namespace

out_opns_table update_opns_calls(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs,
                                 const sems_table& sems, const out_opns_table& opns, const threads_table& thrs) {
  return detail::prune(a, m, detail::buf_index(bufs), detail::sem_index(sems), opns, thrs);
}

decisions update_seq_calls(phase_kind p, const out_opns_table& opns, bool unlocks, const std::vector<key>& seq) {
  std::vector<const out_opn*> records;
  records.reserve(seq.size());
  for (const key x : seq) records.push_back(&get_out_opn(opns, x));
  std::vector<std::size_t> order(seq.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  return decisions_of(p, unlocks, seq, records, order, {});
}

decisions enable_disable_calls(decisions r, const std::vector<std::pair<sem_call, key>>& pairs) {
  decider d(std::move(r));
  for (const auto& [c, x] : pairs) d.decide(c, x);
  return std::move(d).result();
}

decisions enable_disable_call(decisions r, const std::pair<sem_call, key>& pair) {
  return enable_disable_calls(std::move(r), {pair});
}

namespace detail {

out_opns_table prune(const Gen_archi::archi& a, const gencode_in& m, const buf_index& bufs, const sem_index& sems,
                     const out_opns_table& opns, const threads_table& thrs) {
  // The threads in fold order, each reading its operations' records as the
  // threads before it left them. The pruned records are kept aside and the
  // table changed once at the end: changing it thread by thread copied the
  // tree's nodes once per thread.
  std::deque<std::pair<key, out_opn>> pruned;
  std::unordered_map<key, std::size_t> latest;  // key -> its last record in `pruned`
  // One initial signal of a semaphore stands for the waits of one phase
  // that never come in one iteration: those under exclusive conditions (a
  // producer waiting for its readers in the branches of an alternative, the
  // transfers of each branch into one memory). It is given once, where the
  // first of them is met: one signal per wait let a later iteration
  // overwrite the buffer before the readers of the one before had read it.
  // Waits that may come together in one iteration get one signal each. By
  // (semaphore, flag and phase): the conditions of the waits that each
  // signal given stands for.
  std::map<std::tuple<key, buf_flag, phase_kind>, std::vector<std::vector<std::vector<out_cond>>>> signalled;
  const auto first_signal = [&](const sem_call& wait, const sem_call& init) {
    auto& given = signalled[{init.sem_id, init.flag, wait.phase}];
    for (auto& waits : given)
      if (std::all_of(waits.begin(), waits.end(), [&](const std::vector<out_cond>& c) {
            return exclusive_conds(m, bufs, c, wait.conds);
          })) {
        waits.push_back(wait.conds);
        return false;
      }
    given.push_back({wait.conds});
    return true;
  };
  const auto current = [&](key x) -> const out_opn& {
    const auto it = latest.find(x);
    return it == latest.end() ? get_out_opn(opns, x) : pruned[it->second].second;
  };
  Tmap::fold(
      [&](key, const thread& t, bool) {
        std::vector<const out_opn*> records;
        records.reserve(t.opns.size());
        for (const key x : t.opns) records.push_back(&current(x));
        std::vector<bool> in_trans(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
          in_trans[i] = Gen_in::in_gcin_phase(phase_kind::Trans, m, records[i]->in_opn);
        const std::vector<std::size_t> order = iteration_order(in_trans);
        const auto loop_locks = calls_by_opn(decisions_of(phase_kind::Loop, false, t.opns, records, order, {}));
        const auto loop_unlocks = calls_by_opn(decisions_of(phase_kind::Loop, true, t.opns, records, order, {}));
        const auto trans_locks = calls_by_opn(decisions_of(phase_kind::Trans, false, t.opns, records, order, {}));
        const auto trans_unlocks =
            calls_by_opn(decisions_of(phase_kind::Trans, true, t.opns, records, order, in_trans));
        std::vector<std::pair<key, out_opn>> here;
        here.reserve(t.opns.size());
        for (std::size_t i = 0; i < t.opns.size(); ++i) {
          const key x = t.opns[i];
          const out_opn& r = *records[i];
          // Every field but the calls, which are replaced.
          out_opn o{r.in_opn, r.buf_in, r.buf_out, r.conds, {}, {}, r.chrono};
          o.lock = calls_of(loop_locks, x);
          const std::vector<sem_call>& trans = calls_of(trans_locks, x);
          o.lock.insert(o.lock.end(), trans.begin(), trans.end());
          o.unlock = calls_of(loop_unlocks, x);
          const std::vector<sem_call>& released = calls_of(trans_unlocks, x);
          o.unlock.insert(o.unlock.end(), released.begin(), released.end());
          for (const sem_call& c : o.lock) {
            // The transient sequence waits on the semaphore that the loop
            // waits on once more: one buffer, so one initial signal. A
            // second one let the operation write the buffer of the loop's
            // first iteration before the value of the transient one was
            // read.
            if (c.phase == phase_kind::Trans && primed_by_loop(o.lock, c)) continue;
            for (sem_call& init : init_calls_of(a, m, bufs, sems, c))
              if (first_signal(c, init)) o.unlock.push_back(std::move(init));
          }
          here.emplace_back(x, std::move(o));
        }
        // Stored once the thread is done: its records were all read from
        // the state before it.
        for (auto& [x, o] : here) {
          latest[x] = pruned.size();
          pruned.emplace_back(x, std::move(o));
        }
        return true;
      },
      thrs, true);
  // A later record of a key wins in `modify_all`.
  return Tmap::modify_all(opns, std::vector<std::pair<key, out_opn>>(std::make_move_iterator(pruned.begin()),
                                                                    std::make_move_iterator(pruned.end())));
}

}  // namespace detail

}  // namespace Gen_out
