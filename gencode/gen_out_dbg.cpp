// Plain-text dump of the generation output model.
#include "gencode/gen_out_dbg.hpp"

#include <iostream>

#include "common/printf.hpp"
#include "gencode/gen_archi_dbg.hpp"
#include "gencode/gen_common.hpp"
#include "gencode/gen_file_names.hpp"
#include "gencode/gen_in_dbg.hpp"
#include "graphs/adeq_dbg.hpp"

namespace Gen_out_dbg {

namespace GO = Gen_out;
using Gen_common::string_key;
using Gen_common::string_keys;
using Gen_in::phase_kind;

namespace {

// Two spaces.
const std::string margin = Gen_common::margin(2);

using Gen_archi_dbg::detail::joined;

// The banner, then every entry of the table in its iteration order as
// "\n<record>\n" closed by `closing`.
template <class V, class F>
std::string table_text(const std::string& title, const Tmap::table<V>& t, F record,
                       const std::string& closing = "======== ======== \n") {
  std::string out = Gen_archi_dbg::string_banner(title);
  // The record builder gets only the key and fetches the entry again through the accessors, so the
  // table must belong to the same model that the builder reads.
  Tmap::iter([&](key id, const V&) { out += "\n" + record(id) + "\n" + closing; }, t);
  return out;
}

// "Suc1_(<semaphore>_full)" for an active call; "" for an inactive one.
std::string call_macro(const gencode_out& o, const GO::sem_call& c) {
  if (!c.status) return "";
  // The digit is the wait flag: a waiting Pre on the empty flag reads "Pre1_(<semaphore>_empty)",
  // and the same call without waiting starts with "Pre0_".
  return Printf::sprintf("%s%d_(%s_%s)", string_sem_opn(c.opn), c.wait ? 1 : 0, dbg_sem(o, c.sem_id),
                         string_flag(c.flag));
}

// A node without an item gives an empty text. After the test for Opn the item is taken to be a
// Call; std::get throws std::bad_variant_access for any other alternative, so a new one needs its
// own branch.
std::string string_optim_opn(const gencode_out& o, const std::optional<GO::optim_opn>& item) {
  if (!item) return "";
  if (const auto* opn = std::get_if<GO::Opn>(&*item)) return dbg_out_opn(o, opn->id);
  return call_macro(o, std::get<GO::Call>(*item).call);
}

}  // namespace

// Written as data id, buffer id, name. The leading data id lets a reader go from a buffer back to
// the data it holds.
std::string dbg_buf(const gencode_out& o, key id) {
  return Printf::sprintf("%s.%s.%s", string_key(GO::get_gcout_buf_data(o, id)), string_key(id),
                         GO::get_gcout_buf_name(o, id));
}
std::string dbg_bufs(const gencode_out& o, const std::vector<key>& ids) {
  return joined(ids, "; ", [&o](key id) { return dbg_buf(o, id); });
}

// Written as buffer id, semaphore id, name. The first number is the id of the guarded buffer, not
// of its data, so it matches the second number printed by dbg_buf.
std::string dbg_sem(const gencode_out& o, key id) {
  return Printf::sprintf("%s.%s.%s", string_key(GO::get_gcout_sem_buf(o, id)), string_key(id),
                         GO::get_gcout_sem_name(o, id));
}
std::string dbg_sems(const gencode_out& o, const std::vector<key>& ids) {
  return joined(ids, "; ", [&o](key id) { return dbg_sem(o, id); });
}

// Shows the same operation under three ids: in the adequation, among the in-operations and among
// the out-operations. The last one is the key used in this model's tables.
std::string dbg_out_opn(const gencode_out& o, key id) {
  return Printf::sprintf("%s.%s.%s", Adeq_dbg::string_adeq_id(GO::get_gcout_opn_adeq(o, id)),
                         string_key(GO::get_gcout_opn_in_opn(o, id)), string_key(id));
}
std::string dbg_out_opns(const gencode_out& o, const std::vector<key>& ids) {
  return joined(ids, "; ", [&o](key id) { return dbg_out_opn(o, id); });
}

// The first half of an out condition is a buffer id, so it is printed with dbg_buf. A test for the
// value 1 reads "if (<buffer> = 1)", and several conditions are separated by semicolons.
std::string dbg_conds(const gencode_out& o, const std::vector<GO::out_cond>& l) {
  return joined(l, "; ", [&o](const GO::out_cond& c) { return Printf::sprintf("if (%s = %d)", dbg_buf(o, c.first), c.second); });
}

// These three texts test one enum value and give the other name for everything else, so a value
// added to an enum would print under the wrong name until it gets its own case.
std::string string_flag(GO::buf_flag f) { return f == GO::buf_flag::full ? "full" : "empty"; }
std::string string_sem_opn(GO::sem_opn s) { return s == GO::sem_opn::Suc ? "Suc" : "Pre"; }
std::string string_thread_kind(GO::thread_kind k) { return k == GO::thread_kind::Main ? "Main" : "Comm"; }

// The leading line break puts the first entry below the "chrono  =" label of string_out_opn
// instead of beside it, so that entries line up at the margin. Fields within an entry are
// separated by tabs.
std::string string_chronos(const std::vector<GO::chrono>& l) {
  return "\n" + joined(l, "\n", [](const GO::chrono& c) {
           return Printf::sprintf("%sindex = %d\t", margin, c.index) + Printf::sprintf("label = %s\t", c.label) +
                  Printf::sprintf("phase = %s\t", Gen_in_dbg::string_phase(c.phase));
         });
}

// Prints inactive calls too, with their status, so the lock and unlock lists of an operation can
// be checked in full. dbg_sem_calls is the short form that leaves them out.
std::string string_sem_calls(const gencode_out& o, const std::vector<GO::sem_call>& l) {
  return "\n" + joined(l, "\n", [&o](const GO::sem_call& c) {
           return Printf::sprintf("%ssem_id = %s\t", margin, dbg_sem(o, c.sem_id)) +
                  Printf::sprintf("flag = %s\t", string_flag(c.flag)) +
                  Printf::sprintf("opn = %s\t", string_sem_opn(c.opn)) + Printf::sprintf("wait = %d\t", c.wait ? 1 : 0) +
                  Printf::sprintf("phase = %s\t", Gen_in_dbg::string_phase(c.phase)) +
                  Printf::sprintf("status = %s\t", c.status ? "true" : "false") +
                  Printf::sprintf("conds = %s\t", dbg_conds(o, c.conds));
         });
}

// Lists active calls only, one per line, with the conditions before the call. The call is spelled
// as in call_macro.
std::string dbg_sem_calls(const gencode_out& o, const std::vector<GO::sem_call>& l) {
  // Each call brings its own leading line break, so a list with no active call gives an empty text
  // and leaves nothing after the label.
  std::string out;
  for (const GO::sem_call& c : l)
    if (c.status)
      out += Printf::sprintf("\n%s%s %s %s%d_(%s_%s)", margin, dbg_conds(o, c.conds), margin, string_sem_opn(c.opn),
                             c.wait ? 1 : 0, dbg_sem(o, c.sem_id), string_flag(c.flag));
  return out;
}

// Counts each operation of the processor once for the Loop phase and once for the Trans phase.
// With one operation in Loop only, one in both and one in neither, the sum is 1 + 2 + 0 = 3, which
// string_proc shows as "(0,3)".
std::int64_t alloc_chrono(const gencode_out& o, key proc) {
  std::int64_t n = 0;
  for (const key id : GO::get_gcout_proc_opns(o, proc))
    n += (GO::in_gcout_phase(phase_kind::Loop, o, id) ? 1 : 0) + (GO::in_gcout_phase(phase_kind::Trans, o, id) ? 1 : 0);
  return n;
}

// The buffer stores its producer and consumers as in-operation keys, so they are printed against
// the input model m and not with dbg_out_opn.
std::string string_buf(const archi& a, const gencode_out& o, key id) {
  const GO::buf& b = GO::get_gcout_buf(o, id);
  const Gen_in::gencode_in& m = GO::get_gcout_gcin(o);
  return Printf::sprintf("buf_id   = %s\n", string_key(id)) + Printf::sprintf("data_id  = %s\n", string_key(b.data)) +
         Printf::sprintf("buf_name = %s\n", b.name) + Printf::sprintf("buf_mem  = %s\n", Gen_archi_dbg::dbg_mem(a, b.mem)) +
         Printf::sprintf("buf_prod = %s\n", Gen_in_dbg::dbg_in_opn(m, b.prod)) +
         Printf::sprintf("buf_cons = %s\n", Gen_in_dbg::dbg_in_opns(m, b.cons));
}

// The buf_id line gives the bare buffer key, which is the buf_id of the matching record from
// string_buf. Producer and consumers are in-operation keys here as well.
std::string string_sem(const archi& a, const gencode_out& o, key id) {
  const GO::sem& s = GO::get_gcout_sem(o, id);
  const Gen_in::gencode_in& m = GO::get_gcout_gcin(o);
  return Printf::sprintf("sem_id   = %s\n", string_key(id)) + Printf::sprintf("buf_id   = %s\n", string_key(s.buf)) +
         Printf::sprintf("sem_name = %s\n", s.name) + Printf::sprintf("sem_mem  = %s\n", Gen_archi_dbg::dbg_mem(a, s.mem)) +
         Printf::sprintf("sem_prod = %s\n", Gen_in_dbg::dbg_in_opn(m, s.prod)) +
         Printf::sprintf("sem_cons = %s\n", Gen_in_dbg::dbg_in_opns(m, s.cons));
}

// Buffers and conditions fit on their label's line, while the chrono, lock and unlock lists start
// on the line below it. The lock and unlock lists include inactive calls.
std::string string_out_opn(const archi& a, const gencode_out& o, key id) {
  const GO::out_opn& x = GO::get_gcout_opn(o, id);
  return Printf::sprintf("out_opn = %s\n", string_key(id)) + Printf::sprintf("in_opn  = %s\n", string_key(x.in_opn)) +
         Printf::sprintf("adeq    = %s\n", Adeq_dbg::string_adeq_id(GO::get_gcout_opn_adeq(o, id))) +
         Printf::sprintf("name    = %s\n", GO::get_gcout_opn_name(o, id)) +
         Printf::sprintf("opr     = %s\n", Gen_archi_dbg::string_support(a, GO::get_gcout_opn_sprt(o, id))) +
         Printf::sprintf("phases  = %s\n", Gen_in_dbg::string_phases(GO::get_gcout_opn_phase(o, id))) +
         Printf::sprintf("buf_in  = %s\n", dbg_bufs(o, x.buf_in)) + Printf::sprintf("buf_out = %s\n", dbg_bufs(o, x.buf_out)) +
         Printf::sprintf("conds   = %s\n", dbg_conds(o, x.conds)) +
         Printf::sprintf("chrono  = %s\n", string_chronos(x.chrono)) +
         Printf::sprintf("Lock    = %s\n", string_sem_calls(o, x.lock)) +
         Printf::sprintf("Unlock  = %s\n", string_sem_calls(o, x.unlock));
}

std::string string_thr(const archi& a, const gencode_out& o, key id) {
  const GO::thread& t = GO::get_gcout_thr(o, id);
  // Fetches the thread's operations for one phase. The "opns" line prints the whole stored list,
  // and the four phase lines below it show how the operations are spread over Init, Trans, Loop
  // and End.
  const auto phase = [&](phase_kind p) { return dbg_out_opns(o, GO::get_gcout_thr_opns_phase(o, p, id)); };
  // Loader and saver are both derived from the one download field: the first prints its forward
  // side, the second its backward side. The init_sem line takes only the active calls of the Init
  // phase.
  return Printf::sprintf("thr_id = %s\n", string_key(id)) +
         Printf::sprintf("kind   = %s\n", string_thread_kind(t.kind)) +
         Printf::sprintf("opr    = %s\n", Gen_archi_dbg::string_support(a, t.sprt)) +
         Printf::sprintf("loader = %s\n", Gen_archi_dbg::string_forward_loader(a, t.download)) +
         Printf::sprintf("saver  = %s\n", Gen_archi_dbg::string_backward_saver(a, t.download)) +
         Printf::sprintf("opns   = %s\n", dbg_out_opns(o, t.opns)) +
         Printf::sprintf("Init   = %s\n", phase(phase_kind::Init)) +
         Printf::sprintf("Trans  = %s\n", phase(phase_kind::Trans)) +
         Printf::sprintf("Loop   = %s\n", phase(phase_kind::Loop)) + Printf::sprintf("End    = %s\n", phase(phase_kind::End)) +
         Printf::sprintf("init_sem = %s\n", dbg_sem_calls(o, GO::get_gcout_thr_sems_call_phase(phase_kind::Init, o, id)));
}

// The alloc_chrono line is computed from the processor's operations at dump time, not read from a
// field. The two thread lines print bare thread keys, to be looked up as thr_id in the thread
// dump.
std::string string_proc(const archi& a, const gencode_out& o, key id) {
  const GO::proc& p = GO::get_gcout_proc(o, id);
  return Printf::sprintf("proc_id     = %s\n", string_key(id)) +
         Printf::sprintf("opr         = %s\n", Gen_archi_dbg::dbg_opr(a, p.opr)) +
         Printf::sprintf("alloc_chrono = (0,%d)\n", alloc_chrono(o, id)) +
         Printf::sprintf("libs         = %s\n", Gen_in_dbg::string_libs(p.lib)) +
         Printf::sprintf("private_buf = %s\n", dbg_bufs(o, p.private_buf)) +
         Printf::sprintf("shared_buf  = %s\n", dbg_bufs(o, p.shared_buf)) +
         Printf::sprintf("alias       = %s\n", dbg_bufs(o, p.alias)) +
         Printf::sprintf("private_sem = %s\n", dbg_sems(o, p.private_sem)) +
         Printf::sprintf("shared_sem  = %s\n", dbg_sems(o, p.shared_sem)) +
         Printf::sprintf("thr_main    = %s\n", string_key(p.thr_main)) +
         Printf::sprintf("thr_comm    = %s\n", string_keys(p.thr_comm));
}

// Left and right are printed as node keys and the children are not expanded, so the tree is read
// by following the keys through the node list.
std::string string_optim_node(const gencode_out& o, const GO::optim_tree& t, key id) {
  const GO::optim_node& n = GO::get_optim_tree_node(t, id);
  return Printf::sprintf("node_id = %s\t", string_key(id)) + Printf::sprintf("left = %s\t", string_key(n.left)) +
         Printf::sprintf("right = %s\t", string_key(n.right)) + Printf::sprintf("conds = %s\t", dbg_conds(o, n.conds)) +
         Printf::sprintf("opn = %s\t", string_optim_opn(o, n.opn));
}

// Nodes come in table order, not in tree order. Start from the keys on the Root line, which can be
// more than one, and follow the left and right links.
std::string string_optim_tree(const gencode_out& o, const GO::optim_tree& t) {
  std::string nodes;
  Tmap::iter([&](key id, const GO::optim_node&) { nodes += "\n" + string_optim_node(o, t, id); }, t.nodes);
  return Printf::sprintf("Phase = %s\n", Gen_in_dbg::string_phase(t.phase)) +
         Printf::sprintf("Root  = %s\n", string_keys(t.root)) + Printf::sprintf("Nodes = %s\n", nodes);
}

// A thread has a sequence of trees, printed in that sequence. Each starts after a blank line and
// names its phase, so the trees can be told apart under one thr_id.
std::string string_thr_optim_tree(const gencode_out& o, key thread) {
  std::string trees;
  for (const GO::optim_tree& t : GO::get_gcout_thr_optim_seq(o, thread)) trees += "\n\n" + string_optim_tree(o, t);
  return Printf::sprintf("thr_id = %s\n", string_key(thread)) + Printf::sprintf("optim_tree = %s\n", trees);
}

// The dumps from here on differ in title, table and record builder; table_text supplies the banner
// and the separators.
std::string string_bufs(const archi& a, const gencode_out& o) {
  return table_text("Buffers", GO::get_gcout_bufs(o), [&](key id) { return string_buf(a, o, id); });
}
std::string string_sems(const archi& a, const gencode_out& o) {
  return table_text("Semaphores", GO::get_gcout_sems(o), [&](key id) { return string_sem(a, o, id); });
}
std::string string_out_opns(const archi& a, const gencode_out& o) {
  return table_text("Out operations", GO::get_gcout_opns(o), [&](key id) { return string_out_opn(a, o, id); });
}
std::string string_thrs(const archi& a, const gencode_out& o) {
  return table_text("Threads", GO::get_gcout_thrs(o), [&](key id) { return string_thr(a, o, id); });
}
std::string string_procs(const archi& a, const gencode_out& o) {
  return table_text("Processors", GO::get_gcout_prcs(o), [&](key id) { return string_proc(a, o, id); });
}
// Walks the thread table, since trees are reached through their thread. The architecture is
// unnamed because no tree record needs it; the parameter gives this dump the same signature as the
// others. A wider closing line marks the end of each thread.
std::string string_optim_trees(const archi&, const gencode_out& o) {
  return table_text(
      "Optim_tree", GO::get_gcout_thrs(o), [&](key id) { return string_thr_optim_tree(o, id); },
      "======== ========  ======== ========\n");
}

// The whole text is built before anything is sent to the channel, so an exception thrown while
// building a record leaves no partial dump behind. The same holds for the other print functions.
void print_bufs(std::ostream& channel, const archi& a, const gencode_out& o) { Gen_common::os(channel, string_bufs(a, o)); }
void print_sems(std::ostream& channel, const archi& a, const gencode_out& o) { Gen_common::os(channel, string_sems(a, o)); }
void print_out_opns(std::ostream& channel, const archi& a, const gencode_out& o) {
  Gen_common::os(channel, string_out_opns(a, o));
}
void print_thrs(std::ostream& channel, const archi& a, const gencode_out& o) { Gen_common::os(channel, string_thrs(a, o)); }
void print_procs(std::ostream& channel, const archi& a, const gencode_out& o) {
  Gen_common::os(channel, string_procs(a, o));
}
void print_optim_tree(std::ostream& channel, const archi& a, const gencode_out& o) {
  Gen_common::os(channel, string_optim_trees(a, o));
}
// Shorthands that send the same dumps to standard output.
void print_bufs(const archi& a, const gencode_out& o) { print_bufs(std::cout, a, o); }
void print_sems(const archi& a, const gencode_out& o) { print_sems(std::cout, a, o); }
void print_out_opns(const archi& a, const gencode_out& o) { print_out_opns(std::cout, a, o); }
void print_thrs(const archi& a, const gencode_out& o) { print_thrs(std::cout, a, o); }
void print_procs(const archi& a, const gencode_out& o) { print_procs(std::cout, a, o); }
void print_optim_tree(const archi& a, const gencode_out& o) { print_optim_tree(std::cout, a, o); }

// Writes nine dump files named after the application. Each suffix must stay distinct, because the
// directory and base name are the same for all of them.
void write_model_dumps(const archi& a, const gencode_out& o) {
  const Gen_in::gencode_in& m = GO::get_gcout_gcin(o);
  const std::string& dir = Gen_in::get_gcin_app_dir(m);
  const std::string& base = Gen_in::get_gcin_app_name(m);
  // The name becomes part of every path below, so it is checked before the first file is written.
  Gen_file_names::check("application", base);
  // The text is an argument, so it is complete before its file is touched. An exception while
  // building one dump leaves the files written earlier in place and the later ones unwritten.
  const auto write = [&](const std::string& suffix, const std::string& text) {
    Gen_common::os_file(Gen_file_names::beside_application(dir, base, suffix), text);
  };
  // The architecture and the input model go first; they are then on disk for comparison even if
  // dumping the output model fails.
  write("_archi.dbg", Gen_archi_dbg::string_archi(a));
  write("_datas.dbg", Gen_in_dbg::string_datas(m));
  write("_in_opns.dbg", Gen_in_dbg::string_in_opns(a, m));
  write("_bufs.dbg", string_bufs(a, o));
  write("_sems.dbg", string_sems(a, o));
  write("_out_opns.dbg", string_out_opns(a, o));
  write("_thrs.dbg", string_thrs(a, o));
  write("_procs.dbg", string_procs(a, o));
  write("_optim.dbg", string_optim_trees(a, o));
}

}  // namespace Gen_out_dbg
