// Semaphores and semaphore calls of the output model.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "common/failure.hpp"
#include "gencode/gen_common.hpp"
#include "gencode/gen_out.hpp"
#include "gencode/gen_out_index.hpp"

namespace Gen_out {

namespace {

// The conditions of an in-operation as conditions on buffers.
std::vector<out_cond> out_conds_of(const detail::buf_index& x, const gencode_in& m, key in_opn) {
  std::vector<out_cond> out;
  for (const Gen_in::in_cond& c : Gen_in::get_gcin_opn_conds(m, in_opn)) out.push_back(detail::out_cond_of(x, c));
  return out;
}

// Whether an operation reads the buffer's data, not only its value as a
// condition.
bool reads_as_data(const gencode_in& m, const buf& x, key opn) {
  const std::vector<key>& in = Gen_in::get_gcin_opn_data_in(m, opn);
  return std::find(in.begin(), in.end(), x.data) != in.end();
}

}  // namespace

namespace {

// The semaphores of one buffer, each with the readers it is for: all the
// consumers of one support, or, of a Delay's value on a communication
// thread, those that read it as data or those that read it only as a
// condition.
enum class readers { all, data, conds };
struct reader_sem {
  sem s;
  readers kind;
};

std::vector<reader_sem> reader_sems(const gencode_in& m, const bufs_table& bufs, key b,
                                    const std::vector<key>& far_readers) {
  const buf& x = get_buf(bufs, b);
  if (Gen_in::is_gcin_constant(m, x.prod)) return {};
  const Gen_archi::support& own = Gen_in::get_gcin_opn_support(m, x.prod);
  // The consumers grouped by support, groups in the order of their first
  // consumer, each without repetitions.
  struct group {
    Gen_archi::support sprt;
    std::vector<key> cons;
    std::unordered_set<key> seen;
  };
  std::vector<group> groups;
  std::unordered_map<Gen_archi::support, std::size_t, Gen_archi::support_hash, Gen_archi::support_equal> where;
  std::vector<key> readers = x.cons;
  readers.insert(readers.end(), far_readers.begin(), far_readers.end());
  for (const key k : readers) {
    const Gen_archi::support& s = Gen_in::get_gcin_opn_support(m, k);
    const auto [at, fresh] = where.emplace(s, groups.size());
    if (fresh) groups.push_back({s, {}, {}});
    group& g = groups[at->second];
    if (g.seen.insert(k).second) g.cons.push_back(k);
  }
  // A Delay's value is read in two iterations on a communication thread: a
  // transfer passes on the value of the next iteration (the one the Delay,
  // or the receive of its copy, has just written), a condition tests the
  // value of this one (the one there before that write). The readers of the
  // condition alone get a semaphore of their own, which starts full
  // (init_calls_of): one semaphore could not let the thread read the
  // condition before the write and the value after it.
  const bool delay_value =
      Gen_in::is_gcin_delaying(m, Gen_in::get_gcin_adeq_in_opn(m, Gen_in::get_gcin_data_org(m, x.data)));
  std::vector<reader_sem> out;
  for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
    if (Gen_archi::equal_support(g->sprt, own)) continue;
    if (delay_value && !std::holds_alternative<Gen_archi::Opr>(g->sprt)) {
      std::vector<key> data, conds;
      for (const key k : g->cons) {
        const bool far = std::find(far_readers.begin(), far_readers.end(), k) != far_readers.end();
        (far || reads_as_data(m, x, k) ? data : conds).push_back(k);
      }
      if (!data.empty() && !conds.empty()) {
        const bool conds_first = std::find(g->cons.begin(), g->cons.end(), conds.front()) <
                                 std::find(g->cons.begin(), g->cons.end(), data.front());
        // In the reverse order of their first consumers, as the groups.
        out.push_back({{b, x.name, x.mem, x.prod, conds_first ? std::move(data) : std::move(conds), {}},
                       conds_first ? readers::data : readers::conds});
        out.push_back({{b, x.name, x.mem, x.prod, conds_first ? std::move(conds) : std::move(data), {}},
                       conds_first ? readers::conds : readers::data});
        continue;
      }
    }
    out.push_back({{b, x.name, x.mem, x.prod, std::move(g->cons), {}}, readers::all});
  }
  return out;
}

}  // namespace

// The semaphores take the ids 1, 2, ... in order, each named after its id.
//
// The buffers of one memory and name hold one value, whoever stores it: the
// file allocates that memory once. When their producers run under
// exclusive conditions (the transfers of the value, one per branch of an
// alternative), they store it in turn from one iteration to the next, so
// they share their semaphores: the first buffer's semaphore of each group
// of readers stands for every such buffer read on that support. Buffers
// whose producers may run in one iteration keep semaphores of their own
// (the copies of a Delay that take turns within an iteration, take_turns).
sems_table create_sems(const gencode_in& m, const bufs_table& bufs) {
  std::vector<reader_sem> sems;
  const detail::buf_index idx(bufs);
  const std::unordered_map<key, std::vector<key>> far = detail::far_readers_of(m, bufs, idx);
  const std::vector<key> none;
  // The buffers of one memory and name whose producers are pairwise
  // exclusive: their producers' conditions and their semaphores (places in
  // `sems`).
  struct turns {
    std::vector<std::vector<out_cond>> conds;
    std::vector<std::size_t> sems;
  };
  std::map<std::pair<key, std::string>, std::vector<turns>> stores;
  bufs.fold_visit([&](key b, const buf& x) {
    const auto it = far.find(b);
    std::vector<reader_sem> own = reader_sems(m, bufs, b, it == far.end() ? none : it->second);
    turns* with = nullptr;
    if (!own.empty() && !Gen_in::get_gcin_opn_conds(m, x.prod).empty()) {
      const std::vector<out_cond> conds = out_conds_of(idx, m, x.prod);
      std::vector<turns>& l = stores[{x.mem, x.name}];
      for (turns& t : l)
        if (std::all_of(t.conds.begin(), t.conds.end(),
                        [&](const std::vector<out_cond>& c) { return detail::exclusive_conds(m, idx, c, conds); })) {
          with = &t;
          break;
        }
      if (with == nullptr) with = &l.emplace_back();
      with->conds.push_back(conds);
    }
    for (reader_sem& r : own) {
      if (with != nullptr) {
        const Gen_archi::support& here = Gen_in::get_gcin_opn_support(m, r.s.cons.front());
        const auto same = std::find_if(with->sems.begin(), with->sems.end(), [&](std::size_t i) {
          return sems[i].kind == r.kind &&
                 Gen_archi::equal_support(Gen_in::get_gcin_opn_support(m, sems[i].s.cons.front()), here);
        });
        if (same != with->sems.end()) {
          sems[*same].s.shared.push_back({b, r.s.prod, std::move(r.s.cons)});
          continue;
        }
        with->sems.push_back(sems.size());
      }
      sems.push_back(std::move(r));
    }
  });
  std::vector<sem> named;
  named.reserve(sems.size());
  for (reader_sem& r : sems) named.push_back(create_sem_name(r.s, static_cast<key>(named.size()) + 1));
  return Tmap::of_list(std::move(named));
}

std::vector<sem> create_sem(const gencode_in& m, const bufs_table& bufs, key b, const std::vector<key>& far_readers) {
  std::vector<sem> out;
  for (reader_sem& r : reader_sems(m, bufs, b, far_readers)) out.push_back(std::move(r.s));
  return out;
}

sem create_sem_name(const sem& s, key id) {
  sem named = s;
  named.name = s.name + "_" + std::to_string(Tmap::int_(id));  // "%s_%d", made for every semaphore
  return named;
}

bool equal_sem(const sem& a, const sem& b) {
  return a.buf == b.buf && Gen_common::equal_list(a.cons, b.cons, Gen_common::equal_key) && a.prod == b.prod &&
         a.mem == b.mem && a.name == b.name;
}
sems_table add_sem(const sems_table& t, const sem& s) { return Tmap::add(t, s).second; }
std::optional<key> lookup_sem(const sems_table& t, const sem& s) { return Tmap::lookup(t, s, equal_sem); }
key get_sem_id(const sems_table& t, const sem& s) {
  return Tmap::get_id(t, s, equal_sem, "Gen_out.get_sem_id :\nSemaphore not found");
}
const sem& get_sem(const sems_table& t, key id) { return Tmap::get(t, id); }
key get_sem_buf(const sems_table& t, key id) { return get_sem(t, id).buf; }
const std::string& get_sem_name(const sems_table& t, key id) { return get_sem(t, id).name; }
key get_sem_mem(const sems_table& t, key id) { return get_sem(t, id).mem; }
key get_sem_prod(const sems_table& t, key id) { return get_sem(t, id).prod; }
const std::vector<key>& get_sem_cons(const sems_table& t, key id) { return get_sem(t, id).cons; }

std::vector<key> find_sems(const sems_table& t, key opn, key b) { return detail::sem_index(t).of(b, opn); }

std::vector<key> get_memory_sems(const sems_table& t, key mem) {
  return Gen_common::list_at(detail::memory_index::sems_by_memory(t), mem);
}

key get_sem_org(const gencode_in& m, const bufs_table& bufs, const sems_table& sems, key s) {
  return get_buf_org(m, bufs, get_sem_buf(sems, s));
}

std::vector<sem_call> create_sem_call(const gencode_in& m, const sems_table& sems, key opn,
                                      const std::vector<out_cond>& conds, sem_opn side, buf_flag flag, key b) {
  return detail::sem_calls_of(m, detail::sem_index(sems), opn, conds, side, flag, b);
}

std::pair<std::vector<sem_call>, std::vector<sem_call>> create_lock_unlock(const gencode_in& m, const bufs_table& bufs,
                                                                           const sems_table& sems, key opn,
                                                                           const std::vector<out_cond>& conds,
                                                                           buf_flag flag, key b) {
  const detail::buf_index buf_idx(bufs);
  const detail::sem_index sem_idx(sems);
  return detail::lock_unlock_of({m, bufs, buf_idx, sems, sem_idx}, opn, conds, flag, b);
}

std::vector<sem_call> init_sem_call(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs,
                                    const sems_table& sems, const sem_call& c) {
  return detail::init_calls_of(a, m, detail::buf_index(bufs), detail::sem_index(sems), c);
}

bool equal_sem_call(const sem_call& a, const sem_call& b) {
  return Gen_common::equal_key(a.sem_id, b.sem_id) && a.flag == b.flag && a.opn == b.opn && a.wait == b.wait &&
         a.phase == b.phase && a.status == b.status;
}

bool is_active_sem_call(phase_kind p, const sem_call& c) { return c.phase == p && c.status; }

std::vector<sem_call> get_sem_calls_phase(phase_kind p, const std::vector<sem_call>& calls) {
  std::vector<sem_call> out;
  for (const sem_call& c : calls)
    if (c.phase == p) out.push_back(c);
  return out;
}

sem_call enable_sem_call(sem_call c) {
  c.status = true;
  return c;
}
sem_call disable_sem_call(sem_call c) {
  c.status = false;
  return c;
}
buf_flag reverse_buf_flag(buf_flag f) { return f == buf_flag::full ? buf_flag::empty : buf_flag::full; }
sem_opn reverse_sem_opn(sem_opn s) { return s == sem_opn::Suc ? sem_opn::Pre : sem_opn::Suc; }
bool reverse_sem_wait(bool w) { return !w; }
sem_call reverse_sem_call(sem_call c) {
  c.flag = reverse_buf_flag(c.flag);
  c.opn = reverse_sem_opn(c.opn);
  c.wait = reverse_sem_wait(c.wait);
  return c;
}

bool get_lock_wait(const gencode_in& m, key opn) { return Gen_in::is_gcin_comm(m, opn); }

namespace detail {

bool exclusive_conds(const gencode_in& m, const buf_index& bufs, const std::vector<out_cond>& a,
                     const std::vector<out_cond>& b) {
  for (const out_cond& x : a)
    for (const out_cond& y : b) {
      if (x.second == y.second) continue;
      const Gen_in::data& p = Gen_in::get_gcin_data(m, bufs.get(x.first).data);
      const Gen_in::data& q = Gen_in::get_gcin_data(m, bufs.get(y.first).data);
      if (p.org == q.org && p.port == q.port) return true;
    }
  return false;
}

bool guards(const sem& s, key b) {
  return s.buf == b || std::any_of(s.shared.begin(), s.shared.end(), [b](const sem_share& x) { return x.buf == b; });
}

guarded guarded_of(const sem& s, key b) {
  for (const sem_share& x : s.shared)
    if (x.buf == b) return {x.prod, x.cons};
  return {s.prod, s.cons};
}

sem_index::sem_index(const sems_table& t) : table_(t) {
  t.fold_visit([&](key k, const sem& s) {
    const auto note = [&](key b, key opn) {
      std::vector<key>& l = by_buf_opn_[{b, opn}];
      if (l.empty() || l.back() != k) l.push_back(k);
    };
    note(s.buf, s.prod);
    for (const key c : s.cons) note(s.buf, c);
    for (const sem_share& x : s.shared) {
      note(x.buf, x.prod);
      for (const key c : x.cons) note(x.buf, c);
    }
  });
}

std::vector<sem_call> sem_calls_of(const gencode_in& m, const sem_index& x, key opn, const std::vector<out_cond>& conds,
                                   sem_opn side, buf_flag flag, key b) {
  const bool wait = get_lock_wait(m, opn);
  std::vector<phase_kind> phases;
  for (const phase_kind p : Gen_in::get_gcin_opn_phase(m, opn))
    if (p != phase_kind::Init && p != phase_kind::End) phases.push_back(p);
  std::vector<sem_call> out;
  for (const key s : x.of(b, opn))
    for (const phase_kind p : phases) out.push_back({s, flag, side, wait, conds, p, true});
  return out;
}

std::pair<std::vector<sem_call>, std::vector<sem_call>> lock_unlock_of(const tables& t, key opn,
                                                                       const std::vector<out_cond>& conds,
                                                                       buf_flag flag, key b) {
  const auto same_origin = [&](const out_cond& x, const out_cond& y) { return equal_org_out_cond(t.m, t.bufs, x, y); };
  std::pair<std::vector<sem_call>, std::vector<sem_call>> out;
  auto& [locks, unlocks] = out;
  for (const sem_call& c : sem_calls_of(t.m, t.sem_idx, opn, conds, sem_opn::Suc, flag, b)) {
    const sem& s = t.sem_idx.get(c.sem_id);
    // The conditions of the other side: of each consumer for the producer,
    // of the producer for a consumer.
    // Only a condition whose variable is in a memory of this operation's
    // operator can be tested where it runs: the variable of the other side
    // may live on another operator (the copy of a Constant made there),
    // whose memory this operation's file does not declare.
    const auto known = [&](const out_cond& x) {
      if (t.archi == nullptr) return true;
      const key mem = t.buf_idx.get(x.first).mem;
      const key opr = Gen_in::get_gcin_opr(*t.archi, t.m, opn);
      if (Gen_common::equal_key(mem, Gen_archi::find_opr_memory(t.archi->mems, opr))) return true;
      for (const key s : Gen_archi::find_opr_shared_memories(t.archi->mems, opr))
        if (Gen_common::equal_key(mem, s)) return true;
      return false;
    };
    std::vector<std::vector<out_cond>> sides;
    // The producer and consumers of b, which the semaphore may guard with
    // other buffers stored in turn with it.
    const guarded g = guarded_of(s, b);
    if (opn == g.prod) {
      for (const key k : g.cons) {
        std::vector<out_cond> l;
        for (const out_cond& x : out_conds_of(t.buf_idx, t.m, k))
          if (!Gen_common::equal_key(x.first, b) && known(x)) l.push_back(x);
        sides.push_back(std::move(l));
      }
    } else {
      std::vector<out_cond> l;
      for (const out_cond& x : out_conds_of(t.buf_idx, t.m, g.prod))
        if (known(x)) l.push_back(x);
      sides.push_back(std::move(l));
    }
    for (const std::vector<out_cond>& l : sides) {
      std::vector<sem_call> extra;
      for (const out_cond& x : l) {
        std::vector<sem_call> more = sem_calls_of(t.m, t.sem_idx, opn, conds, sem_opn::Suc, buf_flag::full, x.first);
        extra.insert(extra.end(), more.begin(), more.end());
      }
      sem_call main = c;
      main.conds.insert(main.conds.end(), l.begin(), l.end());
      main.conds = Gen_common::remove_doubles(main.conds, same_origin);
      locks.insert(locks.end(), extra.begin(), extra.end());
      locks.push_back(main);
      unlocks.push_back(reverse_sem_call(main));
      for (const sem_call& e : extra) unlocks.push_back(reverse_sem_call(e));
    }
  }
  return out;
}

std::vector<sem_call> init_calls_of(const Gen_archi::archi& a, const gencode_in& m, const buf_index& bufs,
                                    const sem_index& sems, const sem_call& c) {
  if (!c.status || (c.phase != phase_kind::Trans && c.phase != phase_kind::Loop)) return {};
  const sem& s = sems.get(c.sem_id);
  const key origin = buf_org_of(m, bufs, s.buf);
  const bool shared = Gen_archi::is_shared_mem(a.mems, s.mem);
  const bool delay = Gen_in::is_gcin_delaying(m, origin);
  // A Delay's value kept by another operation than the Delay starts full
  // where its processor's own Delay call gives the first value before the
  // loop: a received copy in a private memory, a copy that a Read makes
  // from the shared memory. The buffer a Write fills in the shared memory
  // starts empty: no one writes the first value there, and a reader that
  // took it for full copied what was in it over the first value of its
  // own copy. Only the main thread gets that first value: a copy passed on
  // by a communication thread (a processor on the route of the value, which
  // sends or writes it further) starts empty like any other buffer, or it
  // passed on a value never written, and every later value one iteration
  // late. Every other buffer starts empty.
  const bool read_by_main =
      !s.cons.empty() && std::holds_alternative<Gen_archi::Opr>(Gen_in::get_gcin_opn_support(m, s.cons.front()));
  // A communication thread that reads the Delay's own value only as a
  // condition reads the value of this iteration, as the main thread does
  // (create_sem): that buffer starts full. Its first value is the one the
  // main thread gives before the loop, so the main thread signals it, from
  // the wait of the Delay (or of the copy that writes after it): signalled
  // by the communication thread, it could be read before it was written.
  const bool conditions_only =
      !s.cons.empty() && !read_by_main && std::none_of(s.cons.begin(), s.cons.end(), [&](key k) {
        return reads_as_data(m, bufs.get(s.buf), k);
      });
  if (delay && origin == s.prod && conditions_only && !shared) {
    if (c.flag != buf_flag::empty || !c.primed) return {};
    return {sem_call{c.sem_id, buf_flag::full, sem_opn::Pre, c.wait, {}, phase_kind::Init, c.status}};
  }
  const bool starts_full = delay && origin != s.prod && (!shared || Gen_in::is_gcin_shared_cons(m, s.prod)) &&
                           (read_by_main || conditions_only);
  if ((c.flag == buf_flag::full) != starts_full) return {};
  // The Delay whose value an in-out chain changes in place waits for the
  // chain's readers of the same iteration (share_in_place_buffers).
  if (c.flag == buf_flag::empty && changes_delay_in_place(m, bufs, s.buf)) return {};
  // The copies of a Delay that take turns in one memory (take_turns).
  if (!c.primed) return {};
  return {sem_call{c.sem_id, c.flag, sem_opn::Pre, c.wait, {}, phase_kind::Init, c.status}};
}

}  // namespace detail

}  // namespace Gen_out
