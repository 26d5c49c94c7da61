// Look-up indexes over the tables of the output model (internal to the
// generator).
//
// As in the input model, the rules find things by scanning whole tables
// ("the first buffer, in iteration order, whose data is d"; "the semaphores,
// in fold order, of buffer b involving operation o"). The indexes below are
// built once per table, by walking it in the order the rule names, and give
// what the scan would; they hold ids only, so later versions of a table
// whose records keep their keys (the pruned out-operations) are served by
// the same index.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gencode/gen_common.hpp"
#include "gencode/gen_out.hpp"

namespace Gen_out::detail {

struct key_pair_hash {
  std::size_t operator()(const std::pair<key, key>& p) const { return Gen_common::hash_values(p.first, p.second); }
};

// The class of a semaphore call along one thread, as a hashable key: what
// `equal_sem_call` compares but the `wait` value. That value only chooses
// how the call is written (Suc0_ or Suc1_); the wait itself is one
// operation on the semaphore, whichever operation of the thread makes it.
// A thread that waited twice per iteration on a full semaphore that its
// producer signals once (a send and a condition read of one buffer on one
// gate, with opposite `wait` values) blocked at the second wait.
struct call_key {
  key sem_id;
  buf_flag flag;
  sem_opn opn;
  phase_kind phase;
  bool status;
  explicit call_key(const sem_call& c) : sem_id(c.sem_id), flag(c.flag), opn(c.opn), phase(c.phase), status(c.status) {}
  bool operator==(const call_key&) const = default;
};
struct call_key_hash {
  std::size_t operator()(const call_key& k) const {
    return Gen_common::hash_values(k.sem_id, static_cast<int>(k.flag), static_cast<int>(k.opn),
                                   static_cast<int>(k.phase), k.status);
  }
};

// The buffer of each data (first in iteration order), and the buffers by id
// in constant time.
class buf_index {
 public:
  explicit buf_index(const bufs_table& t);
  std::optional<key> of_data(key d) const { return Gen_common::find_value(by_data_, d); }
  const buf& get(key b) const { return by_key_.at(b); }

 private:
  bufs_table table_;
  Gen_common::records_by_key<buf> by_key_{table_};
  std::unordered_map<key, key> by_data_;
};

// The semaphores of each (buffer, involved in-operation), fold order.
class sem_index {
 public:
  explicit sem_index(const sems_table& t);
  const std::vector<key>& of(key b, key opn) const { return Gen_common::list_at(by_buf_opn_, std::make_pair(b, opn)); }
  const sem& get(key s) const { return by_key_.at(s); }

 private:
  sems_table table_;
  Gen_common::records_by_key<sem> by_key_{table_};
  std::unordered_map<std::pair<key, key>, std::vector<key>, key_pair_hash> by_buf_opn_;
};

// The out-operation of each in-operation (first in iteration order) and the
// out-operations of each support (fold order).
class out_opn_index {
 public:
  out_opn_index(const gencode_in& m, const out_opns_table& t);
  std::optional<key> of_in_opn(key in_opn) const { return Gen_common::find_value(by_in_opn_, in_opn); }
  const std::vector<key>& on_support(const Gen_archi::support& s) const {
    return Gen_common::list_at(by_support_, s);
  }

 private:
  std::unordered_map<key, key> by_in_opn_;
  std::unordered_map<Gen_archi::support, std::vector<key>, Gen_archi::support_hash, Gen_archi::support_equal>
      by_support_;
};

// The buffers of each memory (fold order, the first of each data origin)
// and its semaphores (fold order).
class memory_index {
 public:
  using lists = std::unordered_map<key, std::vector<key>>;
  memory_index(const gencode_in& m, const bufs_table& bufs, const sems_table& sems)
      : bufs_(bufs_by_memory(m, bufs)), sems_(sems_by_memory(sems)) {}
  const std::vector<key>& bufs_of(key mem) const { return Gen_common::list_at(bufs_, mem); }
  const std::vector<key>& sems_of(key mem) const { return Gen_common::list_at(sems_, mem); }

  static lists bufs_by_memory(const gencode_in& m, const bufs_table& bufs);
  static lists sems_by_memory(const sems_table& sems);

 private:
  lists bufs_, sems_;
};

struct out_index {
  buf_index bufs;
  sem_index sems;
  out_opn_index opns;
  memory_index mems;
};

// What the construction of semaphore calls and out-operations reads: the
// input model and the tables built so far with their indexes.
struct tables {
  const gencode_in& m;
  const bufs_table& bufs;
  const buf_index& buf_idx;
  const sems_table& sems;
  const sem_index& sem_idx;
  // The architecture, when known: a condition of the other side of a
  // semaphore is then kept only where its variable is in a memory of the
  // operation's operator.
  const Gen_archi::archi* archi = nullptr;
};

// Whether two lists of conditions never hold together: a condition of one
// and a condition of the other test one value (data of the same origin and
// port, in whatever memory) for two numbers.
bool exclusive_conds(const gencode_in& m, const buf_index& bufs, const std::vector<out_cond>& a,
                     const std::vector<out_cond>& b);
// Whether the semaphore guards the buffer, as its own or as shared.
bool guards(const sem& s, key b);
// The producer and the consumers of the buffer that the semaphore guards
// (its own, or one it shares); the semaphore's own for another buffer.
struct guarded {
  key prod;
  const std::vector<key>& cons;
};
guarded guarded_of(const sem& s, key b);

// The rules on indexes; the public functions of the same names apply them to
// indexes of their tables.
key buf_of(const buf_index& x, key d);
out_cond out_cond_of(const buf_index& x, const Gen_in::in_cond& c);
std::vector<sem_call> sem_calls_of(const gencode_in& m, const sem_index& x, key opn, const std::vector<out_cond>& conds,
                                   sem_opn side, buf_flag flag, key b);
std::pair<std::vector<sem_call>, std::vector<sem_call>> lock_unlock_of(const tables& t, key opn,
                                                                       const std::vector<out_cond>& conds,
                                                                       buf_flag flag, key b);
out_opn out_opn_of(const tables& t, key in_opn);
out_opns_table out_opns_of(const tables& t);
key out_opn_of_in_opn(const out_opn_index& x, key in_opn);
// Failure "Gen_out.get_in_opn_out_opn :\nThere is no out_operation that
// correspends to in_operation id [3]".
[[noreturn]] void no_out_opn(key in_opn);
// The out-operations, the buffers and their indexes, as the queries on
// out-operations read them.
struct out_view {
  const gencode_in& m;
  const bufs_table& bufs;
  const buf_index& buf_idx;
  const out_opns_table& opns;
  const out_opn_index& opn_idx;
};
std::vector<std::pair<std::vector<out_cond>, key>> cond_cons_of(const gencode_in& m, const buf_index& x, key in_opn);
std::vector<key> consumed_bufs_of(const gencode_in& m, const buf_index& x, const out_opns_table& opns, key id);
// The conditions under which the operation's semaphore calls are made (the
// waits and signals on a buffer whose readers run under a condition).
std::vector<out_cond> sem_call_conds_of(const out_opn& o);
std::vector<key> init_delay_opns_of(const out_view& v, key id);
std::optional<key> in_place_source_of(const gencode_in& m, const buf_index& bufs, key b);
// The buffer at the start of the chain of in-out ports that ends with b (b
// itself when no in-out port made it).
key in_place_root_of(const gencode_in& m, const buf_index& bufs, key b);
// The readers of a chain of in-out ports that start at a value written by a
// communication thread (a received value), by the chain's first buffer: the
// readers on other communication threads of the buffers further along the
// chain, not under a condition, each once, in the order of the buffers. They read that memory,
// which the writer fills again at the next iteration, so they count as
// readers of the first buffer.
std::unordered_map<key, std::vector<key>> far_readers_of(const gencode_in& m, const bufs_table& t, const buf_index& bufs);
// True when b leaves a chain of in-out ports that changes a Delay's value in
// place in the Delay's own memory (the chain's computation on the Delay's
// support): the Delay waits for the chain's readers of the same iteration.
bool changes_delay_in_place(const gencode_in& m, const buf_index& bufs, key b);
// The in-operation of the origin of a buffer's value.
key buf_org_of(const gencode_in& m, const buf_index& bufs, key b);
std::vector<sem_call> init_calls_of(const Gen_archi::archi& a, const gencode_in& m, const buf_index& bufs,
                                    const sem_index& sems, const sem_call& c);
out_opns_table prune(const Gen_archi::archi& a, const gencode_in& m, const buf_index& bufs, const sem_index& sems,
                     const out_opns_table& opns, const threads_table& thrs);
std::vector<key> thr_opns_phase_of(const out_view& v, const threads_table& thrs, phase_kind p, key id);
// The grouping passes of an optimisation tree over the nodes (node k at
// index k - 1; new nodes are appended) from the top-level list `root`: the
// top-level list once a pass groups nothing.
std::vector<key> group_passes(std::vector<optim_node>& nodes, std::vector<key> root);
threads_table threads_of(const Gen_archi::archi& a, const gencode_in& m, const out_opns_table& opns,
                         const out_opn_index& x);
procs_table processors_of(const Gen_archi::archi& a, const gencode_in& m, const buf_index& bufs,
                          const memory_index& x, const threads_table& thrs);
proc processor_of(const Gen_archi::archi& a, const gencode_in& m, const buf_index& bufs, const memory_index& x,
                  const threads_table& thrs, key opr);

}  // namespace Gen_out::detail
