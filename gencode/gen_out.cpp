// Processors, chronometers, the assembly of the output model and the
// readers of the whole model.
#include "gencode/gen_out.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_out_index.hpp"

namespace Gen_out {

namespace {

// A library file name without its extension (from the last dot of its last
// component on); a name without extension whole.
std::string without_extension(const std::string& name) {
  // The slash test keeps a dot in a directory name from being taken for an extension. In
  // "lib.d/foo" the dot is at 3 and the slash at 5, so the name comes back whole, while
  // "lib.d/foo.m4m" gives "lib.d/foo". The directory part stays in the result, and of several
  // extensions only the last goes: "a.b.m4" gives "a.b".
  const std::size_t dot = name.find_last_of('.');
  const std::size_t slash = name.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

// The tables alone are not enough for the readers that go through an index. A model filled in
// field by field has a null `index` and is refused here, before the pointer is followed.
const detail::out_index& index_of(const gencode_out& o) {
  if (!o.index) throw Invalid_argument("Gen_out: the output model was not built by create_gencode_out");
  return *o.index;
}

detail::out_view view_of(const gencode_out& o) {
  const detail::out_index& x = index_of(o);
  return {o.gcin, o.bufs, x.bufs, o.opns, x.opns};
}

}  // namespace

// The steps run in the order of their inputs: semaphores are made from buffers, operations from
// both, threads from operations, and processors from the threads and the memory index. The two
// optional steps come last because they read the finished operations and threads. Moving a step up
// would hand it a table that is still empty or not yet pruned.
gencode_out create_gencode_out(const Gen_archi::archi& a, const gencode_in& m,
                               const std::vector<std::pair<Gen_options::option_kind, bool>>& settings) {
  gencode_out o;
  o.gcin = m;
  o.opts = Gen_options::set_gen_options(Gen_options::startup_options(), settings);
  o.bufs = create_bufs(a, m);
  detail::buf_index buf_idx(o.bufs);
  o.sems = create_sems(m, o.bufs);
  detail::sem_index sem_idx(o.sems);
  o.opns = detail::out_opns_of({m, o.bufs, buf_idx, o.sems, sem_idx, &a});
  // This index and the threads are made from the operations as they are before `prune`, and both
  // go on being used with the table that `prune` returns. So `prune` has to keep the operation
  // ids.
  detail::out_opn_index opn_idx(m, o.opns);
  o.thrs = detail::threads_of(a, m, o.opns, opn_idx);
  o.opns = detail::prune(a, m, buf_idx, sem_idx, o.opns, o.thrs);
  detail::memory_index mem_idx(m, o.bufs, o.sems);
  o.prcs = detail::processors_of(a, m, buf_idx, mem_idx, o.thrs);
  // The trees are built after `prune`, so that they are made from the locks and unlocks that
  // remain.
  if (Gen_options::get_gen_option_status(o.opts, Gen_options::option_kind::Optim_seq))
    o.thrs = set_thr_optim_tree(m, o.opns, o.thrs);
  // The numbering comes before the count, as `set_prcs_chrono_size` counts the chronometers that
  // `set_opns_chrono` has just put into `o.opns`. When the option is off, each `chrono_size` keeps
  // the 0 given by `processor_of`.
  if (Gen_options::get_gen_option_status(o.opts, Gen_options::option_kind::Chronos)) {
    o.opns = set_opns_chrono(a, m, o.opns, o.thrs, o.prcs);
    o.prcs = set_prcs_chrono_size(o.opns, o.thrs, o.prcs);
  }
  // The writers look records up by id millions of times in a large model.
  o.bufs = o.bufs.indexed();
  o.sems = o.sems.indexed();
  o.opns = o.opns.indexed();
  o.thrs = o.thrs.indexed();
  o.prcs = o.prcs.indexed();
  // The local indexes are moved from here and can't be used below. The index is const and held by
  // a shared pointer, so copies of the model share it instead of rebuilding it.
  o.index = std::make_shared<const detail::out_index>(
      detail::out_index{std::move(buf_idx), std::move(sem_idx), std::move(opn_idx), std::move(mem_idx)});
  return o;
}

// ---------------------------------------------------------------------------
// Processors

procs_table create_processors(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs,
                              const sems_table& sems, const threads_table& thrs, const out_opns_table&) {
  // Builds both indexes once and uses them for all the operators, for a caller that has the tables
  // but no finished model.
  return detail::processors_of(a, m, detail::buf_index(bufs), detail::memory_index(m, bufs, sems), thrs);
}

proc create_processor(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs, const sems_table& sems,
                      const threads_table& thrs, const out_opns_table&, key opr) {
  // The indexes are built again at each call, so a loop over the operators is better served by
  // `create_processors`.
  return detail::processor_of(a, m, detail::buf_index(bufs), detail::memory_index(m, bufs, sems), thrs, opr);
}

// Selects the libraries of one operator in the order of `app_lib`. Those of kind `include` go to
// every operator, whatever their name; another one is kept only if its name without extension is
// exactly `n`. With `n` "foo", "foo.m4m" is kept but "lib/foo.m4m" is not, because the directory
// takes part in the comparison.
std::vector<Gen_in::lib> get_app_opr_libs(const gencode_in& m, const std::string& n) {
  std::vector<Gen_in::lib> out;
  for (const Gen_in::lib& l : m.app_lib)
    if (l.include == Gen_in::include_kind::include || without_extension(l.name) == n) out.push_back(l);
  return out;
}

bool equal_proc(const proc& a, const proc& b) { return a.opr == b.opr; }
procs_table add_proc(const procs_table& t, const proc& p) { return Tmap::add(t, p).second; }
const proc& get_proc(const procs_table& t, key id) { return Tmap::get(t, id); }
key get_proc_opr(const procs_table& t, key id) { return get_proc(t, id).opr; }
const std::vector<Gen_in::lib>& get_proc_lib(const procs_table& t, key id) { return get_proc(t, id).lib; }
const std::vector<key>& get_proc_private_buf(const procs_table& t, key id) { return get_proc(t, id).private_buf; }
const std::vector<key>& get_proc_shared_buf(const procs_table& t, key id) { return get_proc(t, id).shared_buf; }
const std::vector<key>& get_proc_alias(const procs_table& t, key id) { return get_proc(t, id).alias; }
const std::vector<key>& get_proc_private_sem(const procs_table& t, key id) { return get_proc(t, id).private_sem; }
const std::vector<key>& get_proc_shared_sem(const procs_table& t, key id) { return get_proc(t, id).shared_sem; }
std::int64_t get_proc_chrono_size(const procs_table& t, key id) { return get_proc(t, id).chrono_size; }
const std::vector<key>& get_proc_thr_comm(const procs_table& t, key id) { return get_proc(t, id).thr_comm; }
key get_proc_thr_main(const procs_table& t, key id) { return get_proc(t, id).thr_main; }
const std::string& get_proc_corvane_times(const procs_table& t, key id) { return get_proc(t, id).corvane_times; }

// Lists the main thread's operations first, then those of each communication thread in the order
// of `thr_comm`. `set_opns_chrono` numbers the chronometers along this list, so changing the order
// changes their numbers.
std::vector<key> get_proc_opns(const threads_table& thrs, const procs_table& prcs, key id) {
  const proc& p = get_proc(prcs, id);
  std::vector<key> out = get_thr_opns(thrs, p.thr_main);
  for (const key t : p.thr_comm) {
    const std::vector<key>& more = get_thr_opns(thrs, t);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

key find_proc_opr(const procs_table& t, key opr) {
  return Tmap::find(t, [opr](const proc& p) { return p.opr == opr; });
}

// Numbers the chronometers processor by processor, each fold step passing its updated operations
// to the next. For example, if the main thread has operation 4 in Trans then Loop, and a
// communication thread has operation 7 in Loop, operation 4 gets 0 and 1 and operation 7 gets 2.
// The label joins the name and the out-operation id, as in "x_4", which tells apart operations
// that share a name.
out_opns_table set_opns_chrono(const Gen_archi::archi&, const gencode_in& m, const out_opns_table& opns,
                               const threads_table& thrs, const procs_table& prcs) {
  return Tmap::fold(
      [&](key p, const proc&, out_opns_table acc) {
        // The count restarts at 0 for each processor, so a number identifies a chronometer only
        // within its processor.
        std::int64_t counter = 0;
        std::vector<std::pair<key, out_opn>> timed;
        for (const key x : get_proc_opns(thrs, prcs, p)) {
          const out_opn& record = get_out_opn(acc, x);
          // An operation in neither phase, such as one in Init alone, takes no number and its
          // record is left as it is.
          if (!Gen_in::in_gcin_phase(phase_kind::Loop, m, record.in_opn) &&
              !Gen_in::in_gcin_phase(phase_kind::Trans, m, record.in_opn))
            continue;
          const std::string label = Printf::sprintf("%s_%d", Gen_in::get_gcin_opn_name(m, record.in_opn), Tmap::int_(x));
          out_opn o = record;
          // Emptied first, so that running this again on a numbered table replaces the
          // chronometers rather than adding to them.
          o.chrono.clear();
          // One number is used per timed phase, in the order of the operation's phase list; both
          // phases carry the same label.
          for (const phase_kind ph : Gen_in::get_gcin_opn_phase(m, o.in_opn))
            if (ph == phase_kind::Trans || ph == phase_kind::Loop) o.chrono.push_back({counter++, label, ph});
          timed.emplace_back(x, std::move(o));
        }
        // The new records are applied together after the loop, because `record` refers into `acc`
        // while the loop is reading it.
        return Tmap::modify_all(acc, std::move(timed));
      },
      prcs, opns);
}

// Adds up the chronometers of each processor's operations. On a fresh table numbered by
// `set_opns_chrono` the sum equals the final counter: three chronometers numbered 0, 1 and 2 give
// 3. The sum starts from 0, not from the old size, so a second run gives the same result.
procs_table set_prcs_chrono_size(const out_opns_table& opns, const threads_table& thrs, const procs_table& prcs) {
  std::vector<std::pair<key, proc>> counted;
  prcs.fold_visit([&](key p, const proc& x) {
    proc c = x;
    c.chrono_size = 0;
    for (const key o : get_proc_opns(thrs, prcs, p))
      c.chrono_size += static_cast<std::int64_t>(get_out_opn_chrono(opns, o).size());
    counted.emplace_back(p, std::move(c));
  });
  return Tmap::modify_all(prcs, std::move(counted));
}

namespace detail {

// Makes one processor per operator, in the order in which the operator table is visited. The table
// is new and gives its own ids, so `find_proc_opr` is the way from an operator to its processor.
procs_table processors_of(const Gen_archi::archi& a, const gencode_in& m, const buf_index& bufs,
                          const memory_index& x, const threads_table& thrs) {
  std::vector<proc> prcs;
  a.oprs.fold_visit([&](key r, const Gen_archi::opr&) { prcs.push_back(processor_of(a, m, bufs, x, thrs, r)); });
  return Tmap::of_list(std::move(prcs));
}

// Collects what one operator needs, starting from the memory it owns and the shared memories it is
// connected to. Buffers and semaphores are then read from the memory index instead of searching
// the whole tables. The threads must already exist, since the main and communication threads are
// looked up by operator.
proc processor_of(const Gen_archi::archi& a, const gencode_in& m, const buf_index& bufs, const memory_index& x,
                  const threads_table& thrs, key opr) {
  proc p;
  p.opr = opr;
  const key own = Gen_archi::find_opr_memory(a.mems, opr);
  const std::vector<key> shared = Gen_archi::find_opr_shared_memories(a.mems, opr);
  // The end of an operation carried by a precedence has semaphores and no
  // memory.
  const auto held = [&](key b) { return !Gen_in::get_gcin_data(m, bufs.get(b).data).synchro; };
  for (const key b : x.bufs_of(own))
    if (held(b)) p.private_buf.push_back(b);
  // The list goes memory by memory, in the same order of memories as `shared_sem` below. A buffer
  // in a shared memory is listed by each processor connected to that memory.
  for (const key s : shared)
    for (const key b : x.bufs_of(s))
      if (held(b)) p.shared_buf.push_back(b);
  // Runs once both lists are filled, and gives the private aliases before the shared ones. The
  // aliased buffers also stay in their own list, so `alias` is a selection and not a third group.
  for (const auto* l : {&p.private_buf, &p.shared_buf})
    for (const key b : *l)
      if (Gen_in::get_gcin_data_alias(m, bufs.get(b).data)) p.alias.push_back(b);
  p.corvane_times = Basic::corvane_timestamp();
  p.thr_main = find_thr_main(a, thrs, opr);
  p.thr_comm = find_thr_comm(a, thrs, opr);
  for (const key s : shared) {
    const std::vector<key>& l = x.sems_of(s);
    p.shared_sem.insert(p.shared_sem.end(), l.begin(), l.end());
  }
  p.private_sem = x.sems_of(own);
  p.lib = get_app_opr_libs(m, Gen_archi::get_opr_lib(a.oprs, opr));
  // Stays 0 unless `set_prcs_chrono_size` replaces it later.
  p.chrono_size = 0;
  return p;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Readers of the whole model

const gencode_in& get_gcout_gcin(const gencode_out& o) { return o.gcin; }
const bufs_table& get_gcout_bufs(const gencode_out& o) { return o.bufs; }
const sems_table& get_gcout_sems(const gencode_out& o) { return o.sems; }
const out_opns_table& get_gcout_opns(const gencode_out& o) { return o.opns; }
const threads_table& get_gcout_thrs(const gencode_out& o) { return o.thrs; }
const procs_table& get_gcout_prcs(const gencode_out& o) { return o.prcs; }
const Gen_options::options& get_gcout_opts(const gencode_out& o) { return o.opts; }

const buf& get_gcout_buf(const gencode_out& o, key id) { return get_buf(o.bufs, id); }
key get_gcout_buf_data(const gencode_out& o, key id) { return get_buf_data(o.bufs, id); }
const std::string& get_gcout_buf_name(const gencode_out& o, key id) { return get_buf_name(o.bufs, id); }
key get_gcout_buf_mem(const gencode_out& o, key id) { return get_buf_mem(o.bufs, id); }
key get_gcout_buf_prod(const gencode_out& o, key id) { return get_buf_prod(o.bufs, id); }
const std::vector<key>& get_gcout_buf_cons(const gencode_out& o, key id) { return get_buf_cons(o.bufs, id); }
// Type, size, alias and origin are read through the input model as well as the buffer table, which
// is why these readers pass `o.gcin` too.
const std::string& get_gcout_buf_typ(const gencode_out& o, key id) { return get_buf_typ(o.gcin, o.bufs, id); }
std::int64_t get_gcout_buf_size(const gencode_out& o, key id) { return get_buf_size(o.gcin, o.bufs, id); }
const std::optional<std::string>& get_gcout_buf_alias(const gencode_out& o, key id) {
  return get_buf_alias(o.gcin, o.bufs, id);
}
key get_gcout_buf_org(const gencode_out& o, key id) { return get_buf_org(o.gcin, o.bufs, id); }
bool equal_gcout_org_out_cond(const gencode_out& o, const out_cond& a, const out_cond& b) {
  return equal_org_out_cond(o.gcin, o.bufs, a, b);
}
// Goes through the index made with the model, so it throws Invalid_argument on a model without
// one, where the plain readers above still work.
key find_gcout_buf(const gencode_out& o, key d) { return detail::buf_of(index_of(o).bufs, d); }
std::optional<key> get_gcout_buf_in_place_source(const gencode_out& o, key id) {
  return detail::in_place_source_of(o.gcin, index_of(o).bufs, id);
}
key get_gcout_buf_in_place_root(const gencode_out& o, key id) {
  return detail::in_place_root_of(o.gcin, index_of(o).bufs, id);
}

const sem& get_gcout_sem(const gencode_out& o, key id) { return get_sem(o.sems, id); }
key get_gcout_sem_buf(const gencode_out& o, key id) { return get_sem_buf(o.sems, id); }
key get_gcout_sem_prod(const gencode_out& o, key id) { return get_sem_prod(o.sems, id); }
const std::vector<key>& get_gcout_sem_cons(const gencode_out& o, key id) { return get_sem_cons(o.sems, id); }
const std::string& get_gcout_sem_name(const gencode_out& o, key id) { return get_sem_name(o.sems, id); }
key get_gcout_sem_mem(const gencode_out& o, key id) { return get_sem_mem(o.sems, id); }

const out_opn& get_gcout_opn(const gencode_out& o, key id) { return get_out_opn(o.opns, id); }
key get_gcout_opn_in_opn(const gencode_out& o, key id) { return get_out_opn_in_opn(o.opns, id); }
const std::vector<key>& get_gcout_opn_buf_in(const gencode_out& o, key id) { return get_out_opn_buf_in(o.opns, id); }
const std::vector<key>& get_gcout_opn_buf_out(const gencode_out& o, key id) { return get_out_opn_buf_out(o.opns, id); }
const std::vector<out_cond>& get_gcout_opn_conds(const gencode_out& o, key id) { return get_out_opn_conds(o.opns, id); }
const std::vector<sem_call>& get_gcout_opn_lock(const gencode_out& o, key id) { return get_out_opn_lock(o.opns, id); }
const std::vector<sem_call>& get_gcout_opn_unlock(const gencode_out& o, key id) {
  return get_out_opn_unlock(o.opns, id);
}
const std::vector<chrono>& get_gcout_opn_chrono(const gencode_out& o, key id) { return get_out_opn_chrono(o.opns, id); }
std::optional<std::pair<std::int64_t, std::string>> get_gcout_opn_chrono_phase(phase_kind p, const gencode_out& o,
                                                                              key id) {
  return get_out_opn_chrono_phase(p, o.opns, id);
}
adeq_id get_gcout_opn_adeq(const gencode_out& o, key id) { return get_out_opn_adeq(o.gcin, o.opns, id); }
Gen_in::opn_kind get_gcout_opn_kind(const gencode_out& o, key id) { return get_out_opn_kind(o.gcin, o.opns, id); }
const std::string& get_gcout_opn_name(const gencode_out& o, key id) { return get_out_opn_name(o.gcin, o.opns, id); }
const std::string& get_gcout_opn_def(const gencode_out& o, key id) { return get_out_opn_def(o.gcin, o.opns, id); }
std::int64_t get_gcout_opn_rank(const gencode_out& o, key id) { return get_out_opn_rank(o.gcin, o.opns, id); }
const Gen_in::times& get_gcout_opn_times(const gencode_out& o, key id) { return get_out_opn_times(o.gcin, o.opns, id); }
const Gen_archi::support& get_gcout_opn_sprt(const gencode_out& o, key id) {
  return get_out_opn_sprt(o.gcin, o.opns, id);
}
const std::vector<phase_kind>& get_gcout_opn_phase(const gencode_out& o, key id) {
  return get_out_opn_phase(o.gcin, o.opns, id);
}
const Gen_in::args& get_gcout_opn_args(const gencode_out& o, key id) { return get_out_opn_args(o.gcin, o.opns, id); }
// The consumption conditions are looked up by in-operation, so the out-operation id is translated
// first.
std::vector<std::pair<std::vector<out_cond>, key>> get_gcout_opn_cond_cons(const gencode_out& o, key id) {
  return detail::cond_cons_of(o.gcin, index_of(o).bufs, get_out_opn_in_opn(o.opns, id));
}
key get_gcout_opn_opr(const Gen_archi::archi& a, const gencode_out& o, key id) {
  return get_out_opn_opr(a, o.gcin, o.opns, id);
}
// The reverse of `get_gcout_opn_in_opn`. Both kinds of id have the type `key`, so the compiler
// won't notice one passed for the other.
key get_gcout_in_opn_out_opn(const gencode_out& o, key in_opn) {
  return detail::out_opn_of_in_opn(index_of(o).opns, in_opn);
}
bool in_gcout_phase(phase_kind p, const gencode_out& o, key id) { return in_phase(p, o.gcin, o.opns, id); }

bool is_gcout_comm_prod(const gencode_out& o, key id) { return is_out_opn_comm_prod(o.gcin, o.opns, id); }
bool is_gcout_comm_cons(const gencode_out& o, key id) { return is_out_opn_comm_cons(o.gcin, o.opns, id); }
bool is_gcout_comm(const gencode_out& o, key id) { return is_out_opn_comm(o.gcin, o.opns, id); }
bool is_gcout_shared_prod(const gencode_out& o, key id) { return is_out_opn_shared_prod(o.gcin, o.opns, id); }
bool is_gcout_shared_cons(const gencode_out& o, key id) { return is_out_opn_shared_cons(o.gcin, o.opns, id); }
bool is_gcout_comm_shared(const gencode_out& o, key id) { return is_out_opn_comm_shared(o.gcin, o.opns, id); }
bool is_gcout_sync(const gencode_out& o, key id) { return is_out_opn_sync(o.gcin, o.opns, id); }
bool is_gcout_broadcast(const gencode_out& o, key id) { return is_out_opn_broadcast(o.gcin, o.opns, id); }
bool is_gcout_nobroadcast(const gencode_out& o, key id) { return is_out_opn_nobroadcast(o.gcin, o.opns, id); }
bool is_gcout_compute(const gencode_out& o, key id) { return is_out_opn_compute(o.gcin, o.opns, id); }
bool is_gcout_delay(const gencode_out& o, key id) { return is_out_opn_delay(o.gcin, o.opns, id); }
bool is_gcout_constant(const gencode_out& o, key id) { return is_out_opn_constant(o.gcin, o.opns, id); }
bool is_gcout_wait(const gencode_out& o, key id) { return is_out_opn_wait(o.gcin, o.opns, id); }
bool is_gcout_condo(const gencode_out& o, key id) { return is_out_opn_condo(o.gcin, o.opns, id); }

const thread& get_gcout_thr(const gencode_out& o, key id) { return get_thread(o.thrs, id); }
thread_kind get_gcout_thr_kind(const gencode_out& o, key id) { return get_thr_kind(o.thrs, id); }
const Gen_archi::support& get_gcout_thr_sprt(const gencode_out& o, key id) { return get_thr_sprt(o.thrs, id); }
const std::vector<key>& get_gcout_thr_opns(const gencode_out& o, key id) { return get_thr_opns(o.thrs, id); }
// `create_gencode_out` calls `set_thr_optim_tree` only when Optim_seq is on, so check that option
// before relying on these trees.
const std::vector<optim_tree>& get_gcout_thr_optim_seq(const gencode_out& o, key id) {
  return get_thr_optim_seq(o.thrs, id);
}
std::vector<key> get_gcout_thr_opns_phase(const gencode_out& o, phase_kind p, key id) {
  return detail::thr_opns_phase_of(view_of(o), o.thrs, p, id);
}
// Finds the Delay and Constant operations whose first values must be written before the
// communication threads start. It gathers them in three passes: values tested by conditions,
// values of buffers a thread may write at once, then values stored under the same names as those
// buffers. `listed` is shared by the passes, so an operation found twice appears once, at the
// place where it was first found.
std::vector<key> get_gcout_values_before_threads(const gencode_out& o, const std::vector<key>& thr_comm,
                                                 key thr_main) {
  std::vector<key> out;
  std::unordered_set<key> listed;
  // The operation that writes the first value of a buffer's data, when it
  // comes from a Delay or a Constant.
  const auto first_value = [&](key buf) -> std::optional<key> {
    // The origin is an in-operation, while the result lists out-operations, hence the translation
    // at the end. A buffer whose data comes from any other operation has no first value, and gives
    // nullopt.
    const key origin = get_buf_org(o.gcin, o.bufs, buf);
    if (!Gen_in::is_gcin_delay(o.gcin, origin) && !Gen_in::is_gcin_constant(o.gcin, origin)) return std::nullopt;
    return get_gcout_in_opn_out_opn(o, origin);
  };
  const auto tested = [&](const out_cond& c) {
    // The insertion both tests and records: its second result is false for an operation already
    // listed, which is then not added again.
    if (const std::optional<key> x = first_value(c.first); x && listed.insert(*x).second) out.push_back(*x);
  };
  for (const key t : thr_comm)
    for (const key x : get_thr_opns(o.thrs, t)) {
      const out_opn& op = get_out_opn(o.opns, x);
      // Both sets of conditions are needed, as a semaphore call can carry conditions of its own
      // beside those of its operation.
      for (const out_cond& c : op.conds) tested(c);
      for (const out_cond& c : detail::sem_call_conds_of(op)) tested(c);
    }
  // The vector keeps the order of the init sequence for the last pass; the set answers the
  // membership test of the second.
  const std::vector<key> init = get_gcout_thr_opns_phase(o, phase_kind::Init, thr_main);
  const std::unordered_set<key> initialised(init.begin(), init.end());
  // The buffers the communication threads may write at once: their `empty`
  // semaphores are signalled when a thread starts. The one signal of a
  // semaphore whose waits are exclusive may come from another thread than
  // the one of a wait (`prune`).
  std::unordered_set<key> free_at_start;
  for (const key t : thr_comm)
    for (const sem_call& c : get_thr_sems_call_phase(phase_kind::Init, o.thrs, o.opns, t))
      if (c.opn == sem_opn::Pre && c.flag == buf_flag::empty) free_at_start.insert(c.sem_id);
  // The names of the buffers written at once: the buffers of one memory and
  // name are one storage in the file, which the values of several copies of
  // a Delay take in turn (its copies' transfers to one processor), so a
  // first value written under that name after the threads start could land
  // over a value received there for another copy.
  std::unordered_set<std::string> names_at_start;
  // This can't be merged into the loop above: `free_at_start` has to hold the signals of all the
  // threads before a lock is tested. With threads A and B, a lock in A may wait on a semaphore
  // that only B signals, and a single loop would miss it when A comes first.
  for (const key t : thr_comm) {
    for (const key x : get_thr_opns(o.thrs, t)) {
      const out_opn& op = get_out_opn(o.opns, x);
      // One lock on a semaphore freed at the start is enough to keep the operation, even if its
      // other locks would hold it back. An operation without such a lock is skipped, along with
      // all its output buffers.
      if (std::none_of(op.lock.begin(), op.lock.end(), [&](const sem_call& c) {
            return c.flag == buf_flag::empty && free_at_start.count(c.sem_id) > 0;
          }))
        continue;
      for (const key b : op.buf_out) {
        // The name is recorded whatever the origin of the data, because a plain transfer can also
        // land on storage that a Delay has initialised.
        names_at_start.insert(get_buf_name(o.bufs, b));
        // Only an operation in the main thread's init sequence is added here: a first value
        // written elsewhere can't be moved ahead of the threads from that sequence.
        if (const std::optional<key> y = first_value(b); y && initialised.count(*y) > 0 && listed.insert(*y).second)
          out.push_back(*y);
      }
    }
  }
  // Runs after `names_at_start` is complete. Suppose buffers 3 and 8 are both named "x" and a
  // thread may write 3 at once: the Delay whose init writes 8 is then listed too, though no thread
  // touches 8 itself. Those already listed keep their earlier place, and the others follow in init
  // order.
  for (const key y : init) {
    if (!is_gcout_delay(o, y) && !is_gcout_constant(o, y)) continue;
    const std::vector<key>& written = get_out_opn(o.opns, y).buf_out;
    if (std::any_of(written.begin(), written.end(),
                    [&](key b) { return names_at_start.count(get_buf_name(o.bufs, b)) > 0; }) &&
        listed.insert(y).second)
      out.push_back(y);
  }
  return out;
}
std::vector<sem_call> get_gcout_thr_sems_call_phase(phase_kind p, const gencode_out& o, key id) {
  return get_thr_sems_call_phase(p, o.thrs, o.opns, id);
}
const std::optional<Gen_archi::downloader>& get_gcout_thr_download(const gencode_out& o, key id) {
  return get_thr_download(o.thrs, id);
}
const std::string& get_gcout_thr_gate(const Gen_archi::archi& a, const gencode_out& o, key id) {
  return get_thr_gate(a, o.thrs, id);
}
const optim_tree& get_gcout_thr_kind_optim_seq(phase_kind p, const gencode_out& o, key id) {
  return get_thr_kind_optim_seq(p, o.thrs, id);
}
// Searches the threads by operator, the same search whose result `processor_of` stores in
// `thr_comm`; with a processor id at hand, `get_gcout_proc_thr_comm` reads the stored list.
std::vector<key> find_gcout_thr_comm(const Gen_archi::archi& a, const gencode_out& o, key opr) {
  return find_thr_comm(a, o.thrs, opr);
}
key find_gcout_thr_main(const Gen_archi::archi& a, const gencode_out& o, key opr) {
  return find_thr_main(a, o.thrs, opr);
}

const proc& get_gcout_proc(const gencode_out& o, key id) { return get_proc(o.prcs, id); }
key get_gcout_proc_opr(const gencode_out& o, key id) { return get_proc_opr(o.prcs, id); }
const std::vector<Gen_in::lib>& get_gcout_proc_lib(const gencode_out& o, key id) { return get_proc_lib(o.prcs, id); }
const std::vector<key>& get_gcout_proc_private_buf(const gencode_out& o, key id) {
  return get_proc_private_buf(o.prcs, id);
}
const std::vector<key>& get_gcout_proc_shared_buf(const gencode_out& o, key id) {
  return get_proc_shared_buf(o.prcs, id);
}
const std::vector<key>& get_gcout_proc_alias(const gencode_out& o, key id) { return get_proc_alias(o.prcs, id); }
const std::vector<key>& get_gcout_proc_private_sem(const gencode_out& o, key id) {
  return get_proc_private_sem(o.prcs, id);
}
const std::vector<key>& get_gcout_proc_shared_sem(const gencode_out& o, key id) {
  return get_proc_shared_sem(o.prcs, id);
}
// The size is 0 when the model was made without the option Chronos, as well as when no operation
// of the processor is timed.
std::int64_t get_gcout_proc_chrono_size(const gencode_out& o, key id) { return get_proc_chrono_size(o.prcs, id); }
const std::vector<key>& get_gcout_proc_thr_comm(const gencode_out& o, key id) { return get_proc_thr_comm(o.prcs, id); }
key get_gcout_proc_thr_main(const gencode_out& o, key id) { return get_proc_thr_main(o.prcs, id); }
const std::string& get_gcout_proc_corvane_times(const gencode_out& o, key id) {
  return get_proc_corvane_times(o.prcs, id);
}
// Needs the thread table as well, because a processor record holds thread ids and not operations.
std::vector<key> get_gcout_proc_opns(const gencode_out& o, key id) { return get_proc_opns(o.thrs, o.prcs, id); }
// Turns an operator id into the processor id expected by the `get_gcout_proc_` readers; the two
// share one type but come from different tables.
key find_gcout_proc_opr(const gencode_out& o, key opr) { return find_proc_opr(o.prcs, opr); }

}  // namespace Gen_out
