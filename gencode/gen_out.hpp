// The output model of a macro-executive generation.
//
// `create_gencode_out` turns the input model (gencode/gen_in.hpp) and the
// architecture model (gencode/gen_archi.hpp) into what the macro-executive
// files print, in layers:
//
//   buffers     one per data: the memory cell in which its producer writes
//               it and from which its consumers read it;
//   semaphores  one per buffer and per support (other than the producer's)
//               on which it is read, shared by the buffers of one memory
//               and name that exclusive transfers store; each is declared
//               twice by the files, as its name followed by "_full" and by
//               "_empty";
//   out-operations  one per in-operation: its buffers, its conditions on
//               buffers, the semaphore calls it makes before it runs (lock)
//               and after it (unlock), and its chronometers;
//   threads     per operator, its main thread (the computation sequence) and
//               one communication thread per connexion, each with its
//               operations in rank order, its downloader, and optimisation
//               trees of its Trans and Loop sequences;
//   processors  per operator, what its file allocates, declares and runs.
//
// The semaphore calls are pruned along each thread: a lock stays active only
// when no earlier lock of the same semaphore covers it, a release only when
// no later one does; the writers print active calls only.
//
// Conditions. `out_cond` (buffer id, value): the operation or call happens
// when the buffer holds the value; the files name the condition variable by
// the buffer's name. `equal_org_out_cond` also equates two buffers holding
// copies of one value (the value on its processor and its received copy).
//
// Tables are entity tables (gencode/tmap.hpp): ids 1, 2, ... in order of
// addition; "first" means first in the table's iteration order; list queries
// and the construction of each table follow the fold order of the table
// they walk. These orders decide the order of buffers, semaphores and
// operations in the generated files: buffer ids are allocated in the fold
// order of the data table, so with the default tables data 1 to 7 get the
// buffers 4, 6, 2, 7, 3, 5, 1 (with TMAP_ARRAY, buffer k holds data k).
//
// Cost. As for the input model, the operations that take bare tables answer
// from an index of the table built for the call; `create_gencode_out`
// builds its indexes once and keeps them in the model for the get_gcout_
// readers. One structure is quadratic by its definition: the optimisation
// tree of a run of k consecutive items sharing a condition holds about k^2/2
// nodes (each grouping pass adds one node per remaining pair).
//
// Failures are plain failures whose texts name the unit and the function
// (ids printed "[%d]"); the table look-ups by id raise Not_found. They end
// the generation run; nothing is written before the model is complete.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "gencode/gen_archi.hpp"
#include "gencode/gen_in.hpp"
#include "gencode/gen_options.hpp"
#include "gencode/tmap.hpp"

namespace Gen_out {

using Gen_in::adeq_id;
using Gen_in::gencode_in;
using Gen_in::phase_kind;
using Tmap::key;

// ===========================================================================
// Buffers and conditions

// The buffer of a data: its name (the data's), the memory holding it (that
// of the producing in-operation: its operator's private memory, or the
// shared memory of a RAM medium), the producing in-operation and the
// consuming ones (`Gen_in::get_gcin_data_consumers`).
struct buf {
  key data = -1;
  std::string name;
  key mem = -1;
  key prod = -1;
  std::vector<key> cons;
};

using bufs_table = Tmap::table<buf>;

// (buffer id of the conditioning data, value).
using out_cond = std::pair<key, std::int64_t>;

// One buffer per data, added in the fold order of the data table.
bufs_table create_bufs(const Gen_archi::archi& a, const gencode_in& m);
buf create_buf(const Gen_archi::archi& a, const gencode_in& m, key d);
// Same data, memory, producer and name (the consumers are not compared).
bool equal_buf(const buf& a, const buf& b);
bufs_table add_buf(const bufs_table& t, const buf& b);
std::optional<key> lookup_buf(const bufs_table& t, const buf& b);
// Failure "Gen_out.get_buf_id :\nBuffer not found".
key get_buf_id(const bufs_table& t, const buf& b);
const buf& get_buf(const bufs_table& t, key id);
key get_buf_data(const bufs_table& t, key id);
const std::string& get_buf_name(const bufs_table& t, key id);
key get_buf_mem(const bufs_table& t, key id);
key get_buf_prod(const bufs_table& t, key id);
const std::vector<key>& get_buf_cons(const bufs_table& t, key id);
// Through the buffer's data: its type, size and alias, and the in-operation
// of its origin.
const std::string& get_buf_typ(const gencode_in& m, const bufs_table& t, key id);
std::int64_t get_buf_size(const gencode_in& m, const bufs_table& t, key id);
const std::optional<std::string>& get_buf_alias(const gencode_in& m, const bufs_table& t, key id);
key get_buf_org(const gencode_in& m, const bufs_table& t, key id);

// The first buffer holding the data; Failure "Gen_out.find_buf : \nThere is
// no buffer id that correspends to the data id [4]".
key find_buf(const bufs_table& t, key d);
// The two buffers hold data of the same origin (`Gen_in::equal_data_org`).
bool equal_buf_org(const gencode_in& m, const bufs_table& t, key b1, key b2);
// The buffers of the memory, fold order, only the first one met of those
// holding data of one origin.
std::vector<key> get_memory_bufs(const gencode_in& m, const bufs_table& t, key mem);

// In-out ports. A computation passes on, changed in place, the data it
// receives on an in-out port: the data leaving the port has no memory of its
// own, it is the buffer the port read. Along a chain of in-out ports all the
// buffers are the one at its start, which its producer writes first in each
// iteration.
// The in-out ports of an in-operation that receive a data, by order; none
// but for a computation.
std::vector<Types::int_port_ptr> inout_ports(const gencode_in& m, key in_opn);
// The data the in-operation reads through its port `port`, if any.
std::optional<key> data_read_at(const gencode_in& m, key in_opn, const std::string& port);
// For the buffer of a data leaving an in-out port, the buffer that the port
// read and changed in place; none for any other buffer.
std::optional<key> get_buf_in_place_source(const gencode_in& m, const bufs_table& t, key b);

// (find_buf d, v); fails as find_buf.
out_cond create_out_cond(const bufs_table& t, const Gen_in::in_cond& c);
// Same buffer and value.
bool equal_out_cond(const out_cond& a, const out_cond& b);
// Same buffer.
bool equal_buf_cond(const out_cond& a, const out_cond& b);
// Same value, buffers of the same origin and the same name.
bool equal_org_out_cond(const gencode_in& m, const bufs_table& t, const out_cond& a, const out_cond& b);

// ===========================================================================
// Semaphores and semaphore calls

// One more buffer that a semaphore guards: its producer and its consumers
// on the semaphore's support.
struct sem_share {
  key buf = -1;
  key prod = -1;
  std::vector<key> cons;
};

// A semaphore of a buffer for the consumers `cons` that run on one support
// other than the producer's. `name` is the buffer's name, "_" and the
// semaphore's id ("x_o_3").
//
// `shared`: the other buffers of the same memory and name whose producers
// run under exclusive conditions (the transfers of one value to one
// processor, one per branch of an alternative, each received into the one
// memory the file allocates for that name). They take turns in that memory
// from one iteration to the next, whichever branch runs, so one semaphore
// guards them all: with one semaphore per buffer, the transfer of the next
// iteration's branch found its own semaphore empty and overwrote the value
// that the readers of the other branch had not read yet.
struct sem {
  key buf = -1;
  std::string name;
  key mem = -1;
  key prod = -1;
  std::vector<key> cons;
  std::vector<sem_share> shared;
};

using sems_table = Tmap::table<sem>;

// Which of the two semaphores of a buffer.
enum class buf_flag { full, empty };
// The side of a call: `Suc`, the waits made before an operation runs (lock);
// `Pre`, the signals made after it (unlock) and the initial calls.
enum class sem_opn { Suc, Pre };

// One semaphore call. `wait` is true when the calling operation is a
// communication (printed 0 or 1); `conds` the conditions under which the call
// is made; `status` true when the call is active (printed); `primed` false
// for a wait on an empty semaphore that a signal of the same iteration
// answers from the first iteration on, so that the semaphore gets no
// initial signal.
struct sem_call {
  key sem_id = -1;
  buf_flag flag = buf_flag::full;
  sem_opn opn = sem_opn::Suc;
  bool wait = false;
  std::vector<out_cond> conds;
  phase_kind phase = phase_kind::Loop;
  bool status = true;
  bool primed = true;
};

// The semaphores of every buffer (fold order), each named after its id. A
// buffer whose producer runs under conditions exclusive with those of the
// producers of earlier buffers of its memory and name shares their
// semaphores of the same readers (`sem::shared`); it has its own only for
// readers they have none for.
sems_table create_sems(const gencode_in& m, const bufs_table& bufs);
// The semaphores of one buffer before naming: none for a Constant's buffer;
// otherwise one per group of consumers on one support other than the
// producer's (groups in the order of their first consumer, each without
// repetitions), in the REVERSE order of the groups. The far readers of a
// chain of in-out ports that starts at b count as its consumers.
std::vector<sem> create_sem(const gencode_in& m, const bufs_table& bufs, key b,
                            const std::vector<key>& far_readers = {});
// The semaphore named with its id: "%s_%d".
sem create_sem_name(const sem& s, key id);
// Same buffer, consumers as sets, producer, memory and name (the shared
// buffers are not compared).
bool equal_sem(const sem& a, const sem& b);
sems_table add_sem(const sems_table& t, const sem& s);
std::optional<key> lookup_sem(const sems_table& t, const sem& s);
// Failure "Gen_out.get_sem_id :\nSemaphore not found".
key get_sem_id(const sems_table& t, const sem& s);
const sem& get_sem(const sems_table& t, key id);
key get_sem_buf(const sems_table& t, key id);
const std::string& get_sem_name(const sems_table& t, key id);
key get_sem_mem(const sems_table& t, key id);
key get_sem_prod(const sems_table& t, key id);
const std::vector<key>& get_sem_cons(const sems_table& t, key id);
// The semaphores of the buffer (its own or shared) whose producer or
// consumers of that buffer include the in-operation, fold order.
std::vector<key> find_sems(const sems_table& t, key opn, key b);
// The semaphores of the memory, fold order.
std::vector<key> get_memory_sems(const sems_table& t, key mem);
// `get_buf_org` of the semaphore's buffer.
key get_sem_org(const gencode_in& m, const bufs_table& bufs, const sems_table& sems, key s);

// One call per semaphore of the buffer involving the operation
// (`find_sems`) and per phase of the operation other than Init and End.
std::vector<sem_call> create_sem_call(const gencode_in& m, const sems_table& sems, key opn,
                                      const std::vector<out_cond>& conds, sem_opn side, buf_flag flag, key b);
// The lock and unlock calls of an operation on one buffer. Each lock carries
// the conditions of the other side (one lock per consumer for the producer,
// the producer's for a consumer) and is preceded by the locks on the full
// semaphores of the buffers deciding those conditions; each unlock mirrors
// its lock (flag, side and wait reversed), followed by the mirrors of those
// extra locks.
std::pair<std::vector<sem_call>, std::vector<sem_call>> create_lock_unlock(const gencode_in& m, const bufs_table& bufs,
                                                                           const sems_table& sems, key opn,
                                                                           const std::vector<out_cond>& conds,
                                                                           buf_flag flag, key b);
// The initial call (Pre, no condition, phase Init) that an active Trans or
// Loop call needs before the loop: for `empty` unless the buffer holds a
// Delay's value in a private memory produced by another operation than the
// Delay; for `full` only then.
std::vector<sem_call> init_sem_call(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs,
                                    const sems_table& sems, const sem_call& c);
// Same semaphore, flag, side, wait, phase and status; the conditions are not
// compared.
bool equal_sem_call(const sem_call& a, const sem_call& b);
bool is_active_sem_call(phase_kind p, const sem_call& c);
std::vector<sem_call> get_sem_calls_phase(phase_kind p, const std::vector<sem_call>& calls);
sem_call enable_sem_call(sem_call c);
sem_call disable_sem_call(sem_call c);
buf_flag reverse_buf_flag(buf_flag f);
sem_opn reverse_sem_opn(sem_opn s);
bool reverse_sem_wait(bool w);
sem_call reverse_sem_call(sem_call c);
// The `wait` of the operation's calls: it is a communication.
bool get_lock_wait(const gencode_in& m, key opn);

// ===========================================================================
// Out-operations

// A chronometer: (index in its processor, label "name_<out id>", phase).
struct chrono {
  std::int64_t index = 0;
  std::string label;
  phase_kind phase = phase_kind::Loop;
};

// An in-operation as the files print it: the buffers of its data_in and
// data_out, its conditions on buffers, its lock and unlock calls (after the
// pruning, the unlocks end with its initial calls) and its chronometers.
struct out_opn {
  key in_opn = -1;
  std::vector<key> buf_in;
  std::vector<key> buf_out;
  std::vector<out_cond> conds;
  std::vector<sem_call> lock;
  std::vector<sem_call> unlock;
  std::vector<Gen_out::chrono> chrono;
};

using out_opns_table = Tmap::table<out_opn>;

// One out-operation per in-operation, added in the fold order of the
// in-operation table.
out_opns_table create_out_opns(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs,
                               const sems_table& sems);
// Locks: on the buffers of its conditions, of its conditioned inputs, then
// on its inputs (full) and outputs (empty); unlocks: inputs, outputs,
// conditioned inputs, conditions.
out_opn create_out_opn(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs, const sems_table& sems,
                       key in_opn);
// Same in-operation.
bool equal_out_opn(const out_opn& a, const out_opn& b);
out_opns_table add_out_opn(const out_opns_table& t, const out_opn& o);
std::optional<key> lookup_out_opn(const out_opns_table& t, const out_opn& o);
// Failure "Gen_out.get_out_opn_id :\nOut_operation not found".
key get_out_opn_id(const out_opns_table& t, const out_opn& o);
const out_opn& get_out_opn(const out_opns_table& t, key id);
key get_out_opn_in_opn(const out_opns_table& t, key id);
const std::vector<key>& get_out_opn_buf_in(const out_opns_table& t, key id);
const std::vector<key>& get_out_opn_buf_out(const out_opns_table& t, key id);
const std::vector<out_cond>& get_out_opn_conds(const out_opns_table& t, key id);
const std::vector<sem_call>& get_out_opn_lock(const out_opns_table& t, key id);
const std::vector<sem_call>& get_out_opn_unlock(const out_opns_table& t, key id);
const std::vector<chrono>& get_out_opn_chrono(const out_opns_table& t, key id);
// The first out-operation of the in-operation; Failure
// "Gen_out.get_in_opn_out_opn :\nThere is no out_operation that correspends
// to in_operation id [3]".
key get_in_opn_out_opn(const out_opns_table& t, key in_opn);

// Fields of the out-operation's in-operation.
adeq_id get_out_opn_adeq(const gencode_in& m, const out_opns_table& t, key id);
Gen_in::opn_kind get_out_opn_kind(const gencode_in& m, const out_opns_table& t, key id);
Gen_in::opn_origin get_out_opn_origin(const gencode_in& m, const out_opns_table& t, key id);
const std::string& get_out_opn_name(const gencode_in& m, const out_opns_table& t, key id);
const std::string& get_out_opn_def(const gencode_in& m, const out_opns_table& t, key id);
std::int64_t get_out_opn_rank(const gencode_in& m, const out_opns_table& t, key id);
const Gen_in::times& get_out_opn_times(const gencode_in& m, const out_opns_table& t, key id);
const Gen_archi::support& get_out_opn_sprt(const gencode_in& m, const out_opns_table& t, key id);
const std::vector<phase_kind>& get_out_opn_phase(const gencode_in& m, const out_opns_table& t, key id);
const Gen_in::args& get_out_opn_args(const gencode_in& m, const out_opns_table& t, key id);

bool is_out_opn_comm_prod(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_comm_cons(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_comm(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_shared_prod(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_shared_cons(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_comm_shared(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_sync(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_broadcast(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_nobroadcast(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_compute(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_delay(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_constant(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_wait(const gencode_in& m, const out_opns_table& t, key id);
bool is_out_opn_condo(const gencode_in& m, const out_opns_table& t, key id);

// The in-operation belongs to the phase.
bool in_phase(phase_kind p, const gencode_in& m, const out_opns_table& t, key id);
// The operator of its support.
key get_out_opn_opr(const Gen_archi::archi& a, const gencode_in& m, const out_opns_table& t, key id);
// Stable sort by the rank of the in-operations.
std::vector<key> sort_out_opns(const gencode_in& m, const out_opns_table& t, std::vector<key> ids);
// The out-operations on the support, fold order.
std::vector<key> get_opns_sprt(const gencode_in& m, const out_opns_table& t, const Gen_archi::support& s);
// The in-operation's cond_cons as (conditions on buffers, buffer).
std::vector<std::pair<std::vector<out_cond>, key>> get_out_opn_cond_cons(const gencode_in& m, const bufs_table& bufs,
                                                                          const out_opns_table& t, key id);
// buf_in, the buffers of its conditions, those of the conditions of each
// conditioned input (repetitions kept).
std::vector<key> get_out_opn_consumed_bufs(const gencode_in& m, const bufs_table& bufs, const out_opns_table& t,
                                           key id);
// The out-operations of the Delays whose values the operation reads, in the
// order of the buffers read (repetitions kept).
std::vector<key> init_delay_opns(const gencode_in& m, const bufs_table& bufs, const out_opns_table& t, key id);
// The first chronometer of the phase: (index, label).
std::optional<std::pair<std::int64_t, std::string>> get_out_opn_chrono_phase(phase_kind p, const out_opns_table& t,
                                                                            key id);

// ===========================================================================
// Threads and optimisation trees

enum class thread_kind { Main, Comm };

// An item of an optimisation tree: an operation or a semaphore call.
struct Opn {
  key id = -1;
};
struct Call {
  sem_call call;
};
using optim_opn = std::variant<Opn, Call>;

// A leaf holds an item (`opn`, and its conditions); a grouping node holds
// none and groups its left child and, when right is not -1, its right child
// under the conditions the two share.
struct optim_node {
  std::vector<out_cond> conds;
  key left = -1;
  key right = -1;
  std::optional<optim_opn> opn;
};

using optim_nodes_table = Tmap::table<optim_node>;

// The Trans or Loop sequence of a thread as a forest: `root` lists the
// top-level nodes in execution order. A leaf prints its item; a grouping
// node prints its left child, then its right child, under its conditions
// (opened only when an enclosing node has not opened them).
struct optim_tree {
  phase_kind phase = phase_kind::Loop;
  std::vector<key> root;
  optim_nodes_table nodes;
};

// A thread: its support (the operator for the main thread, a connexion for a
// communication thread), its out-operations in rank order, its optimisation
// trees (empty, or [Trans tree, Loop tree]) and its downloader (communication
// threads of the coverage tree only).
struct thread {
  thread_kind kind = thread_kind::Comm;
  Gen_archi::support sprt = Gen_archi::Opr{-1};
  std::vector<key> opns;
  std::vector<optim_tree> optim_seq;
  std::optional<Gen_archi::downloader> download;
};

using threads_table = Tmap::table<thread>;

// Per operator (fold order): its main thread, then one communication thread
// per connexion. The buffer and semaphore tables are not read.
threads_table create_threads(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs,
                             const sems_table& sems, const out_opns_table& opns);
thread create_thread(const Gen_archi::archi& a, const gencode_in& m, const out_opns_table& opns,
                     const Gen_archi::support& s, std::vector<key> ids);
thread_kind get_thread_kind(const Gen_archi::support& s);
bool is_comm_thr(thread_kind k);
bool is_main_thr(thread_kind k);
// Same support.
bool equal_thread(const thread& a, const thread& b);
threads_table add_thread(const threads_table& t, const thread& x);
std::optional<key> lookup_thread(const threads_table& t, const thread& x);
// Failure "Gen_out.get_thread_id :\nThread not found".
key get_thread_id(const threads_table& t, const thread& x);
const thread& get_thread(const threads_table& t, key id);
thread_kind get_thr_kind(const threads_table& t, key id);
const Gen_archi::support& get_thr_sprt(const threads_table& t, key id);
const std::vector<key>& get_thr_opns(const threads_table& t, key id);
const std::vector<optim_tree>& get_thr_optim_seq(const threads_table& t, key id);
const std::optional<Gen_archi::downloader>& get_thr_download(const threads_table& t, key id);

// The first main thread of the operator; Failure "Gen_out.find_thr_main
// :\nThere is no Calculation sequence executed in the operator id [2]".
key find_thr_main(const Gen_archi::archi& a, const threads_table& t, key opr);
// Its communication threads, fold order.
std::vector<key> find_thr_comm(const Gen_archi::archi& a, const threads_table& t, key opr);
// The gate of the thread's support (fails for a main thread).
const std::string& get_thr_gate(const Gen_archi::archi& a, const threads_table& t, key id);
// The out-operations the thread shows in the phase. For Init, an operation
// of a main thread is followed by the Delays whose values it reads, each
// listed once, where it is first read.
std::vector<key> get_thr_opns_phase(const gencode_in& m, const threads_table& thrs, const bufs_table& bufs,
                                    const out_opns_table& opns, phase_kind p, key id);
// Its calls of the phase: each operation's locks then unlocks (status not
// read); for Init, the active Init unlocks (the initial calls) not equal to
// one of an earlier operation.
std::vector<sem_call> get_thr_sems_call_phase(phase_kind p, const threads_table& thrs, const out_opns_table& opns,
                                              key id);

// The items of one operation in the phase: its active locks, itself, its
// active unlocks.
std::vector<optim_opn> create_optim_operation(phase_kind p, const out_opns_table& opns, key id);
std::vector<out_cond> get_optim_cond(const out_opns_table& opns, const optim_opn& item);
// One leaf per item, ids 1 to n.
optim_nodes_table create_optim_tree_ground(phase_kind p, const out_opns_table& opns,
                                           const std::vector<optim_opn>& items);
// The first node whose right child is the node.
std::optional<key> find_optim_right_node(const optim_nodes_table& nodes, key id);
// The tree of the phase over the operations of the sequence that belong to
// it: leaves, then grouping passes until a pass changes nothing. A pass
// walks the top-level list and groups two neighbours under the conditions
// they share when they share some and those include the conditions of the
// grouping just made before.
optim_tree create_optim_tree(phase_kind p, const gencode_in& m, const out_opns_table& opns,
                             const std::vector<key>& ids);
// Every thread gets [Trans tree, Loop tree].
threads_table set_thr_optim_tree(const gencode_in& m, const out_opns_table& opns, const threads_table& thrs);
// The thread's tree of the phase; Not_found when none.
const optim_tree& get_thr_kind_optim_seq(phase_kind p, const threads_table& t, key id);

const optim_node& get_optim_node(const optim_nodes_table& nodes, key id);
const std::vector<out_cond>& get_optim_node_conds(const optim_nodes_table& nodes, key id);
key get_optim_node_left(const optim_nodes_table& nodes, key id);
key get_optim_node_right(const optim_nodes_table& nodes, key id);
const std::optional<optim_opn>& get_optim_node_opn(const optim_nodes_table& nodes, key id);
const optim_nodes_table& get_optim_tree_nodes(const optim_tree& t);
const optim_node& get_optim_tree_node(const optim_tree& t, key id);
const std::vector<out_cond>& get_optim_tree_node_conds(const optim_tree& t, key id);
key get_optim_tree_node_left(const optim_tree& t, key id);
key get_optim_tree_node_right(const optim_tree& t, key id);
const std::optional<optim_opn>& get_optim_tree_node_opn(const optim_tree& t, key id);

// ===========================================================================
// Semaphore-call pruning

// A decision list: (call, out-operation id) pairs in the order decided.
using decisions = std::vector<std::pair<sem_call, key>>;

// Along each thread (fold order), the Loop then Trans locks and unlocks are
// decided; each operation of the thread keeps lock = its Loop then Trans
// locks, unlock = its Loop then Trans unlocks followed by the initial calls
// of its active locks. Operations outside every thread are unchanged.
out_opns_table update_opns_calls(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs,
                                 const sems_table& sems, const out_opns_table& opns, const threads_table& thrs);
// The decisions of one phase along a sequence: locks first to last, unlocks
// last to first (each operation's unlocks in reverse), the list then put
// back in sequence order.
decisions update_seq_calls(phase_kind p, const out_opns_table& opns, bool unlocks, const std::vector<key>& seq);
// Decides each pair in order.
decisions enable_disable_calls(decisions r, const std::vector<std::pair<sem_call, key>>& pairs);
// Decides one pair against the first earlier equal call (`equal_sem_call`):
// none, enabled; the earlier one made under the same or fewer conditions,
// disabled; made under more, the earlier one takes the fewer conditions and
// this one is disabled; otherwise enabled.
decisions enable_disable_call(decisions r, const std::pair<sem_call, key>& pair);

// ===========================================================================
// Processors, chronometers and the model

// A processor: its operator; the libraries its file includes; the buffers
// of its private memory and of the shared memories it is connected to; those
// of both with an alias; the semaphores of the private and shared memories;
// its number of chronometers; its communication threads and main thread; the
// banner-and-date line of its file.
struct proc {
  key opr = -1;
  std::vector<Gen_in::lib> lib;
  std::vector<key> private_buf;
  std::vector<key> shared_buf;
  std::vector<key> alias;
  std::vector<key> private_sem;
  std::vector<key> shared_sem;
  std::int64_t chrono_size = 0;
  std::vector<key> thr_comm;
  key thr_main = -1;
  std::string corvane_times;
};

using procs_table = Tmap::table<proc>;

namespace detail {
struct out_index;
}

// The output model.
//   gcin  the input model;
//   bufs, sems, opns, thrs, prcs  the tables;
//   opts  the generation options of this run;
//   index look-up indexes over the tables, read by the get_gcout_ readers;
//         not part of what the model describes.
struct gencode_out {
  gencode_in gcin;
  bufs_table bufs;
  sems_table sems;
  out_opns_table opns;
  threads_table thrs;
  procs_table prcs;
  Gen_options::options opts;
  std::shared_ptr<const detail::out_index> index;
};

// Options, buffers, semaphores, out-operations, threads, pruning,
// processors, then the optimisation trees when `Optim_seq` is on and the
// chronometers when `Chronos` is on.
gencode_out create_gencode_out(const Gen_archi::archi& a, const gencode_in& m,
                               const std::vector<std::pair<Gen_options::option_kind, bool>>& settings);

// One processor per operator, fold order.
procs_table create_processors(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs,
                              const sems_table& sems, const threads_table& thrs, const out_opns_table& opns);
proc create_processor(const Gen_archi::archi& a, const gencode_in& m, const bufs_table& bufs, const sems_table& sems,
                      const threads_table& thrs, const out_opns_table& opns, key opr);
// The libraries of the model kept for an operator whose definition lies in
// the library n: those included with `include`, and those whose name
// without extension is n.
std::vector<Gen_in::lib> get_app_opr_libs(const gencode_in& m, const std::string& n);
// Same operator.
bool equal_proc(const proc& a, const proc& b);
procs_table add_proc(const procs_table& t, const proc& p);
const proc& get_proc(const procs_table& t, key id);
key get_proc_opr(const procs_table& t, key id);
const std::vector<Gen_in::lib>& get_proc_lib(const procs_table& t, key id);
const std::vector<key>& get_proc_private_buf(const procs_table& t, key id);
const std::vector<key>& get_proc_shared_buf(const procs_table& t, key id);
const std::vector<key>& get_proc_alias(const procs_table& t, key id);
const std::vector<key>& get_proc_private_sem(const procs_table& t, key id);
const std::vector<key>& get_proc_shared_sem(const procs_table& t, key id);
std::int64_t get_proc_chrono_size(const procs_table& t, key id);
const std::vector<key>& get_proc_thr_comm(const procs_table& t, key id);
key get_proc_thr_main(const procs_table& t, key id);
const std::string& get_proc_corvane_times(const procs_table& t, key id);
// The out-operations of its main thread, then of each communication thread.
std::vector<key> get_proc_opns(const threads_table& thrs, const procs_table& prcs, key id);
// The first processor of the operator; Not_found when none.
key find_proc_opr(const procs_table& t, key opr);
// Chronometers, numbered from 0 per processor over its Trans and Loop
// operations: one per phase (Trans, Loop) of each.
out_opns_table set_opns_chrono(const Gen_archi::archi& a, const gencode_in& m, const out_opns_table& opns,
                               const threads_table& thrs, const procs_table& prcs);
procs_table set_prcs_chrono_size(const out_opns_table& opns, const threads_table& thrs, const procs_table& prcs);

// ---------------------------------------------------------------------------
// Readers of the whole model

const gencode_in& get_gcout_gcin(const gencode_out& o);
const bufs_table& get_gcout_bufs(const gencode_out& o);
const sems_table& get_gcout_sems(const gencode_out& o);
const out_opns_table& get_gcout_opns(const gencode_out& o);
const threads_table& get_gcout_thrs(const gencode_out& o);
const procs_table& get_gcout_prcs(const gencode_out& o);
const Gen_options::options& get_gcout_opts(const gencode_out& o);

const buf& get_gcout_buf(const gencode_out& o, key id);
key get_gcout_buf_data(const gencode_out& o, key id);
const std::string& get_gcout_buf_name(const gencode_out& o, key id);
key get_gcout_buf_mem(const gencode_out& o, key id);
key get_gcout_buf_prod(const gencode_out& o, key id);
const std::vector<key>& get_gcout_buf_cons(const gencode_out& o, key id);
const std::string& get_gcout_buf_typ(const gencode_out& o, key id);
std::int64_t get_gcout_buf_size(const gencode_out& o, key id);
const std::optional<std::string>& get_gcout_buf_alias(const gencode_out& o, key id);
key get_gcout_buf_org(const gencode_out& o, key id);
bool equal_gcout_org_out_cond(const gencode_out& o, const out_cond& a, const out_cond& b);
// `find_buf` from the model's index.
key find_gcout_buf(const gencode_out& o, key d);
// `get_buf_in_place_source`, and the buffer at the start of the chain of
// in-out ports that ends with the buffer (itself when none made it).
std::optional<key> get_gcout_buf_in_place_source(const gencode_out& o, key id);
key get_gcout_buf_in_place_root(const gencode_out& o, key id);

const sem& get_gcout_sem(const gencode_out& o, key id);
key get_gcout_sem_buf(const gencode_out& o, key id);
key get_gcout_sem_prod(const gencode_out& o, key id);
const std::vector<key>& get_gcout_sem_cons(const gencode_out& o, key id);
const std::string& get_gcout_sem_name(const gencode_out& o, key id);
key get_gcout_sem_mem(const gencode_out& o, key id);

const out_opn& get_gcout_opn(const gencode_out& o, key id);
key get_gcout_opn_in_opn(const gencode_out& o, key id);
const std::vector<key>& get_gcout_opn_buf_in(const gencode_out& o, key id);
const std::vector<key>& get_gcout_opn_buf_out(const gencode_out& o, key id);
const std::vector<out_cond>& get_gcout_opn_conds(const gencode_out& o, key id);
const std::vector<sem_call>& get_gcout_opn_lock(const gencode_out& o, key id);
const std::vector<sem_call>& get_gcout_opn_unlock(const gencode_out& o, key id);
const std::vector<chrono>& get_gcout_opn_chrono(const gencode_out& o, key id);
std::optional<std::pair<std::int64_t, std::string>> get_gcout_opn_chrono_phase(phase_kind p, const gencode_out& o,
                                                                              key id);
adeq_id get_gcout_opn_adeq(const gencode_out& o, key id);
Gen_in::opn_kind get_gcout_opn_kind(const gencode_out& o, key id);
const std::string& get_gcout_opn_name(const gencode_out& o, key id);
const std::string& get_gcout_opn_def(const gencode_out& o, key id);
std::int64_t get_gcout_opn_rank(const gencode_out& o, key id);
const Gen_in::times& get_gcout_opn_times(const gencode_out& o, key id);
const Gen_archi::support& get_gcout_opn_sprt(const gencode_out& o, key id);
const std::vector<phase_kind>& get_gcout_opn_phase(const gencode_out& o, key id);
const Gen_in::args& get_gcout_opn_args(const gencode_out& o, key id);
std::vector<std::pair<std::vector<out_cond>, key>> get_gcout_opn_cond_cons(const gencode_out& o, key id);
key get_gcout_opn_opr(const Gen_archi::archi& a, const gencode_out& o, key id);
// `get_in_opn_out_opn` from the model's index.
key get_gcout_in_opn_out_opn(const gencode_out& o, key in_opn);
bool in_gcout_phase(phase_kind p, const gencode_out& o, key id);

bool is_gcout_comm_prod(const gencode_out& o, key id);
bool is_gcout_comm_cons(const gencode_out& o, key id);
bool is_gcout_comm(const gencode_out& o, key id);
bool is_gcout_shared_prod(const gencode_out& o, key id);
bool is_gcout_shared_cons(const gencode_out& o, key id);
bool is_gcout_comm_shared(const gencode_out& o, key id);
bool is_gcout_sync(const gencode_out& o, key id);
bool is_gcout_broadcast(const gencode_out& o, key id);
bool is_gcout_nobroadcast(const gencode_out& o, key id);
bool is_gcout_compute(const gencode_out& o, key id);
bool is_gcout_delay(const gencode_out& o, key id);
bool is_gcout_constant(const gencode_out& o, key id);
bool is_gcout_wait(const gencode_out& o, key id);
bool is_gcout_condo(const gencode_out& o, key id);

const thread& get_gcout_thr(const gencode_out& o, key id);
thread_kind get_gcout_thr_kind(const gencode_out& o, key id);
const Gen_archi::support& get_gcout_thr_sprt(const gencode_out& o, key id);
const std::vector<key>& get_gcout_thr_opns(const gencode_out& o, key id);
const std::vector<optim_tree>& get_gcout_thr_optim_seq(const gencode_out& o, key id);
std::vector<key> get_gcout_thr_opns_phase(const gencode_out& o, phase_kind p, key id);
// The Delays and Constants whose values the communication threads test as
// conditions (their operations, once each, in the order of the threads):
// the main thread writes their first values before it starts those threads,
// which may test them before it would have written them otherwise. Then
// those whose first values the main thread `thr_main` writes into a buffer
// that a communication thread may receive into as soon as it starts: the
// thread could receive a value there that the first value then overwrites.
// Last, in the order of the main thread's start, the other Delays and
// Constants whose first values go under the name of such a buffer (the
// same storage in the file).
std::vector<key> get_gcout_values_before_threads(const gencode_out& o, const std::vector<key>& thr_comm,
                                                 key thr_main);
std::vector<sem_call> get_gcout_thr_sems_call_phase(phase_kind p, const gencode_out& o, key id);
const std::optional<Gen_archi::downloader>& get_gcout_thr_download(const gencode_out& o, key id);
const std::string& get_gcout_thr_gate(const Gen_archi::archi& a, const gencode_out& o, key id);
const optim_tree& get_gcout_thr_kind_optim_seq(phase_kind p, const gencode_out& o, key id);
std::vector<key> find_gcout_thr_comm(const Gen_archi::archi& a, const gencode_out& o, key opr);
key find_gcout_thr_main(const Gen_archi::archi& a, const gencode_out& o, key opr);

const proc& get_gcout_proc(const gencode_out& o, key id);
key get_gcout_proc_opr(const gencode_out& o, key id);
const std::vector<Gen_in::lib>& get_gcout_proc_lib(const gencode_out& o, key id);
const std::vector<key>& get_gcout_proc_private_buf(const gencode_out& o, key id);
const std::vector<key>& get_gcout_proc_shared_buf(const gencode_out& o, key id);
const std::vector<key>& get_gcout_proc_alias(const gencode_out& o, key id);
const std::vector<key>& get_gcout_proc_private_sem(const gencode_out& o, key id);
const std::vector<key>& get_gcout_proc_shared_sem(const gencode_out& o, key id);
std::int64_t get_gcout_proc_chrono_size(const gencode_out& o, key id);
const std::vector<key>& get_gcout_proc_thr_comm(const gencode_out& o, key id);
key get_gcout_proc_thr_main(const gencode_out& o, key id);
const std::string& get_gcout_proc_corvane_times(const gencode_out& o, key id);
std::vector<key> get_gcout_proc_opns(const gencode_out& o, key id);
key find_gcout_proc_opr(const gencode_out& o, key opr);

}  // namespace Gen_out
