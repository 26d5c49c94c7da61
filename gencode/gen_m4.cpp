// The m4 text of the processor files and of the architecture file.
#include "gencode/gen_m4.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_adeq.hpp"
#include "gencode/gen_common.hpp"
#include "gencode/gen_options.hpp"
#include "graphs/adequationtypes_io.hpp"

namespace Gen_m4 {

using Gen_in::phase_kind;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Gen_out::gencode_out;

namespace {

// The texts joined with the separator.
std::string join(const std::vector<std::string>& l, const char* sep = ",") {
  std::string out;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i > 0) out += sep;
    out += l[i];
  }
  return out;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Each line preceded by the margin and followed by a line feed.
void add_lines(std::string& text, const std::vector<std::string>& lines, const std::string& margin) {
  for (const std::string& l : lines) {
    text += margin;
    text += l;
    text += '\n';
  }
}

bool option_on(const gencode_out& o, Gen_options::option_kind k) {
  return Gen_options::get_gen_option_status(Gen_out::get_gcout_opts(o), k);
}

// The name of a buffer, in the text the name of its condition variable.
const std::string& buf_name(const gencode_out& o, key b) { return Gen_out::get_gcout_buf_name(o, b); }

std::string cond_line(const gencode_out& o, const Gen_out::out_cond& c) {
  return "if_(" + buf_name(o, c.first) + "," + std::to_string(c.second) + ")";
}

const std::string& opr_ref(const Gen_archi::archi& a, key opr) { return Gen_archi::get_archi_opr_ref(a, opr); }
const std::string& opr_def(const Gen_archi::archi& a, key opr) { return Gen_archi::get_archi_opr_def(a, opr); }

bool is_synchro(const gencode_out& o, key b) {
  return Gen_in::get_gcin_data(Gen_out::get_gcout_gcin(o), Gen_out::get_gcout_buf_data(o, b)).synchro;
}

// The buffers' names; in Trans and Loop an output buffer that shares a
// Delay's state is written "name,alias".
std::vector<std::string> buffer_args(const gencode_out& o, const std::vector<key>& bufs, bool with_alias) {
  std::vector<std::string> out;
  for (const key b : bufs) {
    // The end of an operation carried by a precedence is no argument.
    if (is_synchro(o, b)) continue;
    const std::optional<std::string>& alias = Gen_out::get_gcout_buf_alias(o, b);
    out.push_back(with_alias && alias ? buf_name(o, b) + "," + *alias : buf_name(o, b));
  }
  return out;
}

// The argument list of an operation with conditioned outputs.
std::vector<std::string> condo_args(const Gen_archi::archi& a, const gencode_out& o, key opn) {
  std::vector<key> vars;
  std::vector<std::string> pairs;
  for (const auto& [conds, b] : Gen_out::get_gcout_opn_cond_cons(o, opn)) {
    if (conds.empty()) throw Failure("ERROR1 : gen_m4_file.gen_condo_macro");
    const auto& [v, n] = conds.front();
    if (!Gen_common::is_member(v, vars)) vars.push_back(v);
    pairs.push_back(std::to_string(n));
    pairs.push_back(buf_name(o, b));
  }
  if (vars.empty()) throw Failure("ERROR2 : gen_m4_file.gen_condo_macro");
  std::vector<std::string> out = gen_args(a, o, opn);
  out.push_back(buf_name(o, vars.front()));
  append(out, pairs);
  append(out, buffer_args(o, Gen_out::get_gcout_opn_buf_out(o, opn), false));
  return out;
}

// The buffers of a computation's inputs, port by port, when one data feeds
// several of its inputs: the data table keeps one consumer record per
// operation, naming the first of those ports, so the buffer list of the
// operation holds it once. Each input port then takes the buffer of the
// data that its arriving dependence carries. Absent when every input has a
// buffer of its own, or when a port's buffer is not found.
std::optional<std::vector<key>> inputs_by_port(const gencode_out& o, key opn, const std::vector<key>& listed) {
  const Gen_in::gencode_in& m = Gen_out::get_gcout_gcin(o);
  const key in_opn = Gen_out::get_gcout_opn_in_opn(o, opn);
  if (Gen_in::get_gcin_opn_kind(m, in_opn) != Gen_in::opn_kind::Compute) return std::nullopt;
  const adeq_id id = Gen_in::get_gcin_opn_adeq(m, in_opn);
  const adequation_graph& g = Gen_in::get_gcin_adeq(m);
  std::vector<Types::int_port_ptr> ports;
  // The condition inputs of an operation of an alternative (order -1) are
  // no arguments of its call.
  for (const Types::int_port_ptr& p : Gen_adeq::get_ports(g, id))
    if (Gen_adeq::is_data_port(p, Types::direction::In) && p->order >= 0) ports.push_back(p);
  std::vector<key> held;
  for (const key b : listed)
    if (!is_synchro(o, b)) held.push_back(b);
  if (ports.size() <= held.size()) return std::nullopt;
  std::stable_sort(ports.begin(), ports.end(), [](const auto& x, const auto& y) { return x->order < y->order; });
  std::vector<key> out;
  for (const Types::int_port_ptr& p : ports) {
    std::optional<key> found;
    for (const Adequationtypes::adeq_dependence& d : Gen_adeq::get_pred_dpds(g, id)) {
      if (d.destination_port->name != p->name || !Gen_adeq::is_data_dpd_class(d.cls) ||
          Gen_adeq::is_cond_dpd_class(d.cls))
        continue;
      const Gen_adeq::adeq_data carried = Gen_adeq::is_comm_prod(g, d.source) ? Gen_adeq::get_data_comm(g, d.source)
                                                                              : Gen_adeq::adeq_data{d.source, d.source_port};
      for (const key b : held) {
        const Gen_in::data& x = Gen_in::get_gcin_data(m, Gen_out::get_gcout_buf_data(o, b));
        if (x.org == carried.opn && x.port == carried.port->name) found = b;
      }
      if (found) break;
    }
    if (!found) return std::nullopt;
    out.push_back(*found);
  }
  return out;
}

// The argument list of a computation with in-out ports, in the order of its
// macro's arguments (the one numbering of the user code): the values, the
// buffer of each input, of each output, then of each in-out port, the
// buffer the port reads and changes in place.
std::vector<std::string> inout_args(const Gen_archi::archi& a, const gencode_out& o, key opn, phase_kind p,
                                    const std::vector<Types::int_port_ptr>& inouts) {
  const Gen_in::gencode_in& m = Gen_out::get_gcout_gcin(o);
  const key in_opn = Gen_out::get_gcout_opn_in_opn(o, opn);
  const auto is_inout = [&](const std::string& port) {
    return std::any_of(inouts.begin(), inouts.end(), [&](const auto& x) { return x->name == port; });
  };
  std::vector<key> in, out;
  for (const key b : Gen_out::get_gcout_opn_buf_in(o, opn)) {
    const key d = Gen_out::get_gcout_buf_data(o, b);
    bool at_inout = false;
    for (const Gen_in::consumer& c : Gen_in::get_gcin_data(m, d).cons)
      if (c.opn == Gen_in::get_gcin_opn_adeq(m, in_opn) && c.kind == Gen_in::cons_kind::Data && is_inout(c.port))
        at_inout = true;
    if (!at_inout) in.push_back(b);
  }
  for (const key b : Gen_out::get_gcout_opn_buf_out(o, opn))
    if (!is_inout(Gen_in::get_gcin_data(m, Gen_out::get_gcout_buf_data(o, b)).port)) out.push_back(b);
  std::vector<std::string> l = gen_args(a, o, opn);
  const std::optional<std::vector<key>> by_port = inputs_by_port(o, opn, in);
  append(l, buffer_args(o, by_port ? *by_port : in, false));
  append(l, buffer_args(o, out, p == phase_kind::Trans || p == phase_kind::Loop));
  for (const Types::int_port_ptr& port : inouts)
    if (const std::optional<key> d = Gen_out::data_read_at(m, in_opn, port->name))
      l.push_back(buf_name(o, Gen_out::find_gcout_buf(o, *d)));
  return l;
}

// The argument list of any other operation.
std::vector<std::string> ordinary_args(const Gen_archi::archi& a, const gencode_out& o, key opn, phase_kind p) {
  const std::vector<Types::int_port_ptr> inouts =
      Gen_out::inout_ports(Gen_out::get_gcout_gcin(o), Gen_out::get_gcout_opn_in_opn(o, opn));
  if (!inouts.empty()) return inout_args(a, o, opn, p, inouts);
  const std::vector<key>& listed = Gen_out::get_gcout_opn_buf_in(o, opn);
  const std::optional<std::vector<key>> by_port = inputs_by_port(o, opn, listed);
  const std::vector<std::string> in = buffer_args(o, by_port ? *by_port : listed, false);
  const std::vector<std::string> out =
      buffer_args(o, Gen_out::get_gcout_opn_buf_out(o, opn), p == phase_kind::Trans || p == phase_kind::Loop);
  std::vector<std::string> l;
  switch (Gen_out::get_gcout_opn_kind(o, opn)) {
    case Gen_in::opn_kind::Send:
    case Gen_in::opn_kind::Receive:
      l = in;
      append(l, out);
      append(l, gen_args(a, o, opn));
      break;
    case Gen_in::opn_kind::Read:
    case Gen_in::opn_kind::Write:
      l = in;
      append(l, out);
      break;
    default:
      l = gen_args(a, o, opn);
      append(l, in);
      append(l, out);
  }
  return l;
}

const char* operation_form(phase_kind p) {
  switch (p) {
    case phase_kind::Init: return "operation_init_(";
    case phase_kind::End: return "operation_end_(";
    default: return "operation_(";
  }
}

// One step of the walk of an optimisation tree: a node to print, with the
// conditions its ancestors opened and its indentation, or the closing lines
// of a node whose children have been printed.
struct visit {
  std::vector<Gen_out::out_cond> opened;
  key node = -1;
  std::int64_t indent = 0;
  std::int64_t closing = 0;  // > 0: that many "endif_" lines at `indent`
};

// The lines of the tree, each given to emit(indentation, line). The walk
// keeps its own stack: the tree of k consecutive items under one condition
// is about k deep.
template <class Emit>
void walk_tree(const Gen_archi::archi& a, const gencode_out& o, const Gen_out::optim_tree& tree, Emit& emit) {
  std::vector<visit> stack;
  for (auto it = tree.root.rbegin(); it != tree.root.rend(); ++it) stack.push_back({{}, *it, 0, 0});
  while (!stack.empty()) {
    visit v = std::move(stack.back());
    stack.pop_back();
    if (v.closing > 0) {
      for (std::int64_t i = 0; i < v.closing; ++i) emit(v.indent, "endif_");
      continue;
    }
    const Gen_out::optim_node& n = Gen_out::get_optim_tree_node(tree, v.node);
    const std::vector<Gen_out::out_cond> fresh = Gen_common::remove_list(v.opened, n.conds, Gen_out::equal_out_cond);
    for (const Gen_out::out_cond& c : fresh) emit(v.indent, cond_line(o, c));
    const std::int64_t inner = fresh.empty() ? v.indent : v.indent + 2;
    if (n.opn) {
      if (const auto* x = std::get_if<Gen_out::Opn>(&*n.opn)) {
        for (const std::string& l : gen_operation_macro(a, o, x->id, tree.phase)) emit(inner, l);
      } else {
        emit(inner, gen_call_macro(a, o, std::get<Gen_out::Call>(*n.opn).call));
      }
      if (!fresh.empty()) stack.push_back({{}, -1, v.indent, static_cast<std::int64_t>(fresh.size())});
      continue;
    }
    // A grouping node: its closing lines after its children, the left child
    // first.
    if (!fresh.empty()) stack.push_back({{}, -1, v.indent, static_cast<std::int64_t>(fresh.size())});
    std::vector<Gen_out::out_cond> opened = v.opened;
    opened.insert(opened.end(), n.conds.begin(), n.conds.end());
    opened = Gen_common::remove_doubles(opened, Gen_out::equal_out_cond);
    if (n.right != -1) stack.push_back({opened, n.right, inner, 0});
    stack.push_back({std::move(opened), n.left, inner, 0});
  }
}

// The lines of `gen_sequence`, each given to emit(indentation, line).
template <class Emit>
void sequence_lines(const Gen_archi::archi& a, const gencode_out& o, key thr, phase_kind p, Emit& emit) {
  if (option_on(o, Gen_options::option_kind::Optim_seq))
    return walk_tree(a, o, Gen_out::get_gcout_thr_kind_optim_seq(p, o, thr), emit);
  const auto all = [&emit](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) emit(0, l);
  };
  for (const key x : Gen_out::get_gcout_thr_opns_phase(o, p, thr)) {
    for (const Gen_out::sem_call& c : Gen_out::get_gcout_opn_lock(o, x))
      if (Gen_out::is_active_sem_call(p, c)) all(gen_cond_call_macro(a, o, c));
    all(wrap_conditions(o, Gen_out::get_gcout_opn_conds(o, x), gen_operation_macro(a, o, x, phase_kind::Loop)));
    for (const Gen_out::sem_call& c : Gen_out::get_gcout_opn_unlock(o, x))
      if (Gen_out::is_active_sem_call(p, c)) all(gen_cond_call_macro(a, o, c));
  }
}

// Section 3 and the semaphore part of a shared block: "head(" then each
// item on its own line after the margin, "," between items, ")" after the
// last; nothing for no item.
std::string declaration(const std::string& head, const std::vector<std::string>& items, const std::string& margin) {
  if (items.empty()) return "";
  std::string text = head + "(";
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += "\n" + margin + items[i];
    text += i + 1 < items.size() ? "," : ")";
  }
  return text;
}

std::string download_text(const Gen_archi::archi& a, const Gen_archi::downloader& d, Gen_archi::downloader_kind k) {
  std::vector<std::string> oprs;
  for (const key r : d.oprs) oprs.push_back(opr_ref(a, r));
  switch (k) {
    case Gen_archi::downloader_kind::LoadFrom:
    case Gen_archi::downloader_kind::SaveUpto: {
      std::vector<std::string> all = oprs;
      append(all, d.gates);
      return (k == Gen_archi::downloader_kind::LoadFrom ? "loadFrom_(" : "saveUpto_(") + join(all) + ")\n";
    }
    case Gen_archi::downloader_kind::LoadDnto:
    case Gen_archi::downloader_kind::SaveFrom:
      return (k == Gen_archi::downloader_kind::LoadDnto ? "loadDnto_(" : "saveFrom_(") + join(oprs) + "," +
             join(d.gates) + ")\n";
  }
  return "";
}

// The init part of a thread, without the operations already written.
std::string init_part(const Gen_archi::archi& a, const gencode_out& o, key thr, const std::vector<key>& written = {}) {
  const std::unordered_set<key> skipped(written.begin(), written.end());
  std::vector<std::string> lines;
  for (const key x : Gen_out::get_gcout_thr_opns_phase(o, phase_kind::Init, thr))
    if (skipped.count(x) == 0) append(lines, gen_operation_macro(a, o, x, phase_kind::Init));
  for (const Gen_out::sem_call& c : Gen_out::get_gcout_thr_sems_call_phase(phase_kind::Init, o, thr))
    lines.push_back(gen_call_macro(a, o, c));
  std::string text;
  add_lines(text, lines, "  ");
  return text;
}

// The trans part (nothing for no line) or the loop part (always written).
std::string sequence_part(const Gen_archi::archi& a, const gencode_out& o, key thr, phase_kind p) {
  const bool trans = p == phase_kind::Trans;
  // The lines of `gen_sequence` written straight into the text, under the
  // part's margin.
  std::string text = trans ? "  trans_\n" : "  loop_\n";
  const std::size_t head = text.size();
  const auto emit = [&text](std::int64_t indent, const std::string& line) {
    text.append(static_cast<std::size_t>(4 + std::max<std::int64_t>(indent, 0)), ' ');
    text += line;
    text += '\n';
  };
  sequence_lines(a, o, thr, p, emit);
  if (trans && text.size() == head) return "";
  text += trans ? "  endtrans_\n" : "  endloop_\n";
  return text;
}

std::string end_part(const Gen_archi::archi& a, const gencode_out& o, key thr) {
  std::string text;
  for (const key x : Gen_out::get_gcout_thr_opns_phase(o, phase_kind::End, thr))
    add_lines(text, gen_operation_macro(a, o, x, phase_kind::End), "  ");
  return text;
}

std::string comm_thread(const Gen_archi::archi& a, const gencode_out& o, key thr) {
  const Gen_archi::support& s = Gen_out::get_gcout_thr_sprt(o, thr);
  const key med = Gen_archi::get_support_med(a, s);
  std::vector<std::string> oprs;
  for (const key r : Gen_archi::get_archi_med_oprs(a, med)) oprs.push_back(opr_ref(a, r));
  const std::optional<Gen_archi::downloader>& d = Gen_out::get_gcout_thr_download(o, thr);
  std::string text = "thread_(" + Gen_archi::get_archi_med_def(a, med) + "," + Gen_archi::get_support_gate(a, s) +
                     "," + join(oprs) + ")\n";
  text += "  ";
  if (d) text += download_text(a, *d, d->loader);
  text += init_part(a, o, thr);
  text += sequence_part(a, o, thr, phase_kind::Trans);
  text += sequence_part(a, o, thr, phase_kind::Loop);
  text += "  ";
  if (d) text += download_text(a, *d, d->saver);
  text += "endthread_\n";
  return text;
}

// The body of the block of a shared memory, after its "shared_(" line: the
// semaphores and the allocations of its buffers.
std::string shared_body(const gencode_out& o, const std::vector<key>& sems, const std::vector<key>& bufs) {
  std::string text;
  if (!sems.empty()) {
    text += "  semaphoresR_(";
    for (std::size_t i = 0; i < sems.size(); ++i) {
      const std::string& name = Gen_out::get_gcout_sem_name(o, sems[i]);
      text += "\n    ";
      text += name;
      text += "_empty,\n    ";
      text += name;
      text += "_full";
      text += i + 1 < sems.size() ? "," : ")";
    }
  }
  text += "\n\n";
  std::unordered_set<std::string> allocated;
  for (std::size_t i = 0; i < bufs.size(); ++i) {
    const key b = bufs[i];
    if (!allocated.insert(buf_name(o, b)).second) continue;
    if (i > 0) text += '\n';
    text += "  allocR_(";
    text += Gen_out::get_gcout_buf_typ(o, b);
    text += ',';
    text += buf_name(o, b);
    text += ',';
    text += std::to_string(Gen_out::get_gcout_buf_size(o, b));
    text += ')';
  }
  text += "\nendshared_\n\n";
  return text;
}

// The bodies already written, by shared memory: every operator on a memory
// usually declares the same semaphores and buffers of it, so a body is
// made once and reused while the lists are the same.
struct shared_body_cache {
  struct entry {
    std::vector<key> sems, bufs;
    std::string body;
  };
  std::unordered_map<key, entry> by_memory;

  const std::string& body(const gencode_out& o, key mem, std::vector<key> sems, std::vector<key> bufs) {
    const auto it = by_memory.find(mem);
    if (it != by_memory.end() && it->second.sems == sems && it->second.bufs == bufs) return it->second.body;
    entry e{std::move(sems), std::move(bufs), {}};
    e.body = shared_body(o, e.sems, e.bufs);
    return by_memory.insert_or_assign(mem, std::move(e)).first->second.body;
  }
};

// One block per shared memory of the operator.
std::string shared_blocks(const Gen_archi::archi& a, const gencode_out& o, const Gen_out::proc& p,
                          shared_body_cache& cache) {
  std::string text;
  for (const key mem : Gen_archi::find_archi_opr_shared_memories(a, p.opr)) {
    std::vector<key> sems;
    for (const key s : p.shared_sem)
      if (Gen_common::equal_key(Gen_out::get_gcout_sem_mem(o, s), mem)) sems.push_back(s);
    std::vector<key> bufs;
    for (const key b : p.shared_buf)
      if (Gen_common::equal_key(Gen_out::get_gcout_buf_mem(o, b), mem)) bufs.push_back(b);
    const std::optional<key> med = Gen_archi::get_archi_mem_med(a, mem);
    if (!med) throw Failure("error : gen_alloc_shared_macro");
    const std::string& gate = Gen_archi::get_archi_cnx_gate(a, Gen_archi::find_archi_cnx(a, p.opr, *med));
    text += "shared_(" + Gen_archi::get_archi_med_def(a, *med) + "," + gate + ")\n";
    text += cache.body(o, mem, std::move(sems), std::move(bufs));
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names and semaphore calls

std::string string_sem_name(const gencode_out& o, key sem, Gen_out::buf_flag flag) {
  return Gen_out::get_gcout_sem_name(o, sem) + (flag == Gen_out::buf_flag::full ? "_full" : "_empty");
}

std::string string_thread_sem_name(const std::string& gate) { return "Semaphore_Thread_" + gate; }

std::string gen_call_macro(const Gen_archi::archi& a, const gencode_out& o, const Gen_out::sem_call& c) {
  // Made in one string: this runs for every call of every thread.
  const std::string& name = Gen_out::get_gcout_sem_name(o, c.sem_id);
  const bool shared = Gen_archi::is_shared_archi_mem(a, Gen_out::get_gcout_sem_mem(o, c.sem_id));
  const char w = c.wait ? '1' : '0';
  std::string out;
  out.reserve(name.size() + 16);
  if (c.opn == Gen_out::sem_opn::Suc) {
    out += shared ? "SucR" : "Suc";
    out += w;
  } else if (shared) {
    out += "PreR1";
  } else {
    out += "Pre";
    out += w;
  }
  out += "_(";
  out += name;
  out += c.flag == Gen_out::buf_flag::full ? "_full)" : "_empty)";
  return out;
}

std::vector<std::string> wrap_conditions(const gencode_out& o, const std::vector<Gen_out::out_cond>& conds,
                                         std::vector<std::string> lines) {
  for (const Gen_out::out_cond& c : conds) {
    std::vector<std::string> wrapped;
    wrapped.reserve(lines.size() + 2);
    wrapped.push_back(cond_line(o, c));
    for (std::string& l : lines) wrapped.push_back("  " + std::move(l));
    wrapped.push_back("endif_");
    lines = std::move(wrapped);
  }
  return lines;
}

std::vector<std::string> gen_cond_call_macro(const Gen_archi::archi& a, const gencode_out& o,
                                             const Gen_out::sem_call& c) {
  return wrap_conditions(o, c.conds, {gen_call_macro(a, o, c)});
}

// ---------------------------------------------------------------------------
// Operations

bool is_text_value(const std::string& v) { return !v.empty() && v.front() == '"'; }

std::vector<std::string> gen_args(const Gen_archi::archi& a, const gencode_out& o, key opn) {
  const Gen_in::args& args = Gen_out::get_gcout_opn_args(o, opn);
  std::vector<std::string> out;
  if (const auto* c = std::get_if<Gen_in::Args_comp>(&args)) {
    // A text value goes between m4 quotes, so that m4 takes it as one
    // argument and expands nothing in it; the generation refuses a text
    // holding a quote before any file is written. Numbers stay as they are.
    for (const std::string& v : c->values) out.push_back(is_text_value(v) ? "`" + v + "'" : v);
    return out;
  }
  if (const auto* c = std::get_if<Gen_in::Args_comm>(&args)) {
    const key sender = Gen_archi::get_support_opr(a, c->sender.sprt);
    out.push_back(opr_def(a, sender));
    out.push_back(opr_ref(a, sender));
    for (const Gen_in::party& r : c->receivers) out.push_back(opr_ref(a, Gen_archi::get_support_opr(a, r.sprt)));
    return out;
  }
  if (const auto* s = std::get_if<Gen_in::Args_sync>(&args)) {
    const Gen_in::gencode_in& m = Gen_out::get_gcout_gcin(o);
    for (const key d : s->datas)
      out.push_back(Gen_in::get_gcin_data_typ(m, d) + "," + std::to_string(Gen_in::get_gcin_data_size(m, d)));
    out.push_back(opr_def(a, s->sender));
    out.push_back(opr_ref(a, s->sender));
    for (const key r : s->receivers) out.push_back(opr_ref(a, r));
    return out;
  }
  const auto& w = std::get<Gen_in::Args_wait>(args);
  out.push_back(Printf::sprintf("%.f", w.stop - w.start));
  return out;
}

std::vector<std::string> gen_operation_macro(const Gen_archi::archi& a, const gencode_out& o, key opn, phase_kind p) {
  // A Write or Read of a precedence moves nothing: its semaphores are the
  // whole transfer.
  if (Gen_out::is_gcout_comm_shared(o, opn)) {
    bool moves = false;
    for (const auto* l : {&Gen_out::get_gcout_opn_buf_in(o, opn), &Gen_out::get_gcout_opn_buf_out(o, opn)})
      for (const key b : *l) moves = moves || !is_synchro(o, b);
    if (!moves) return {};
  }
  const bool condo = Gen_out::is_gcout_condo(o, opn);
  const std::vector<std::string> l = condo ? condo_args(a, o, opn) : ordinary_args(a, o, opn, p);
  const bool plain = !option_on(o, Gen_options::option_kind::Opn_macro) ||
                     (!condo && (Gen_out::is_gcout_comm(o, opn) || Gen_out::is_gcout_sync(o, opn)));
  const std::string& name = Gen_out::get_gcout_opn_name(o, opn);
  const std::string call =
      plain ? name + "(" + join(l) + ")" : std::string(operation_form(p)) + "`" + name + "'," + join(l) + ")";
  const auto chrono = Gen_out::get_gcout_opn_chrono_phase(p, o, opn);
  if (!chrono) return {call};
  return {"Chrono_start_(" + std::to_string(chrono->first) + ", " + chrono->second + ")", call,
          "Chrono_stop_(" + std::to_string(chrono->first) + ")"};
}

std::vector<std::string> gen_sequence(const Gen_archi::archi& a, const gencode_out& o, key thr, phase_kind p) {
  std::vector<std::string> lines;
  const auto emit = [&lines](std::int64_t indent, const std::string& line) {
    lines.push_back(Gen_common::margin(indent) + line);
  };
  sequence_lines(a, o, thr, p, emit);
  return lines;
}

// ---------------------------------------------------------------------------
// Processor files

// The date line (product, notice, date and time) holds no quote of its own.
std::string date_argument(const std::string& line) { return "`" + line + "'"; }

namespace {

std::string processor_text(const Gen_archi::archi& a, const gencode_out& o, key proc, shared_body_cache& shared) {
  const Gen_out::proc& p = Gen_out::get_gcout_proc(o, proc);
  const Gen_in::gencode_in& m = Gen_out::get_gcout_gcin(o);
  const bool chronos = option_on(o, Gen_options::option_kind::Chronos);
  std::vector<std::string> gates;
  for (const key t : p.thr_comm) gates.push_back(Gen_out::get_gcout_thr_gate(a, o, t));
  std::string text;
  // 1. Includes.
  for (const Gen_in::lib& l : p.lib)
    for (const std::string& f : l.macros)
      text += (l.include == Gen_in::include_kind::include ? "include(" : "sinclude(") + f + ")dnl\n";
  text += "dnl\n\n";
  // 2. The processor.
  text += "processor_(" + opr_def(a, p.opr) + "," + opr_ref(a, p.opr) + "," + Gen_in::get_gcin_app_name(m) + ",\n" +
          date_argument(p.corvane_times) + ")\n\n";
  // 3. Semaphores.
  std::vector<std::string> sems;
  for (const std::string& g : gates) sems.push_back(string_thread_sem_name(g));
  for (const key s : p.private_sem) {
    sems.push_back(string_sem_name(o, s, Gen_out::buf_flag::empty));
    sems.push_back(string_sem_name(o, s, Gen_out::buf_flag::full));
  }
  text += declaration("semaphores_", sems, "  ") + "\n\n";
  // The first values that the main thread writes before it starts the
  // communication threads.
  const std::vector<key> before_threads = Gen_out::get_gcout_values_before_threads(o, p.thr_comm, p.thr_main);
  // 4. Allocations of the private buffers. The data leaving an in-out port
  // has no memory of its own: it is the buffer the port changed in place.
  // The copies of a Delay repeated over the hyper-period share its memory
  // and the names of its data: each name is declared once.
  std::vector<std::pair<key, key>> in_place;  // (buffer, the buffer at the start of its chain)
  std::unordered_set<std::string> allocated;
  for (const key b : p.private_buf) {
    if (Gen_out::get_gcout_buf_in_place_source(o, b)) {
      in_place.emplace_back(b, Gen_out::get_gcout_buf_in_place_root(o, b));
      continue;
    }
    const std::optional<std::string>& alias = Gen_out::get_gcout_buf_alias(o, b);
    const std::string& name = alias ? *alias : buf_name(o, b);
    if (!allocated.insert(name).second) continue;
    text += "alloc_(" + Gen_out::get_gcout_buf_typ(o, b) + "," + name + "," +
            std::to_string(Gen_out::get_gcout_buf_size(o, b)) + ")\n";
  }
  // A buffer that a call of this file names and that no memory of the
  // operator holds: the input of a Delay that runs on another operator,
  // whose initialisation this file calls for the copy of its value. The file
  // declares it too, so that every name it uses is declared.
  {
    std::unordered_set<std::string> names;
    names.reserve(p.private_buf.size() + p.shared_buf.size() + in_place.size());
    for (const std::vector<key>* declared : {&p.private_buf, &p.shared_buf})
      for (const key b : *declared) names.insert(buf_name(o, b));
    for (const auto& [b, source] : in_place) names.insert(buf_name(o, b));
    std::vector<key> threads = p.thr_comm;
    threads.push_back(p.thr_main);
    // A buffer met again has its name in `names` since it was first met:
    // only the first meeting looks its name up.
    std::vector<bool> met(static_cast<std::size_t>(Gen_out::get_gcout_bufs(o).last_id()) + 1, false);
    const auto first_meeting = [&met](key b) {
      if (b < 0 || static_cast<std::size_t>(b) >= met.size()) return true;
      const bool first = !met[static_cast<std::size_t>(b)];
      met[static_cast<std::size_t>(b)] = true;
      return first;
    };
    const auto declare = [&](key x) {
      for (const auto* l : {&Gen_out::get_gcout_opn_buf_in(o, x), &Gen_out::get_gcout_opn_buf_out(o, x)})
        for (const key b : *l)
          if (first_meeting(b) && !is_synchro(o, b) && names.insert(buf_name(o, b)).second)
            text += "alloc_(" + Gen_out::get_gcout_buf_typ(o, b) + "," + buf_name(o, b) + "," +
                    std::to_string(Gen_out::get_gcout_buf_size(o, b)) + ")\n";
    };
    for (const key t : threads)
      for (const phase_kind ph : {phase_kind::Init, phase_kind::Trans, phase_kind::Loop, phase_kind::End})
        for (const key x : Gen_out::get_gcout_thr_opns_phase(o, ph, t)) declare(x);
    for (const key x : before_threads) declare(x);
  }
  text += "\n";
  // 5. Aliases.
  std::unordered_set<std::string> aliased;
  for (const key b : p.alias) {
    const std::optional<std::string>& alias = Gen_out::get_gcout_buf_alias(o, b);
    if (!alias) throw Failure("Gen_m4_file.gen_alias_macro");
    if (!aliased.insert(buf_name(o, b)).second) continue;
    text += "alias_(" + buf_name(o, b) + "," + *alias + ",0," + std::to_string(Gen_out::get_gcout_buf_size(o, b)) +
            ")\n";
  }
  text += "\n";
  // 6. Shared memories.
  text += shared_blocks(a, o, p, shared);
  // The buffers of in-out ports, once every buffer they may be is declared.
  // Along a chain of in-out ports every buffer is the one at its start.
  for (const auto& [b, root] : in_place)
    text += "alias_(" + buf_name(o, b) + "," + buf_name(o, root) + ",0," +
            std::to_string(Gen_out::get_gcout_buf_size(o, b)) + ")\n";
  if (!in_place.empty()) text += "\n";
  // 7. Chronometers.
  if (chronos) text += "Chrono_alloc_(0, " + std::to_string(p.chrono_size - 1) + ")\n\n";
  // 8. Communication threads.
  for (std::size_t i = 0; i < p.thr_comm.size(); ++i) {
    if (i > 0) text += "\n";
    text += comm_thread(a, o, p.thr_comm[i]);
  }
  // 9. The main thread.
  text += "main_\n";
  if (chronos) text += "  Chrono_init_\n";
  {
    std::vector<std::string> lines;
    for (const key x : before_threads) append(lines, gen_operation_macro(a, o, x, phase_kind::Init));
    add_lines(text, lines, "  ");
  }
  for (const std::string& g : gates) text += "  spawn_thread_(" + g + ")\n";
  text += init_part(a, o, p.thr_main, before_threads);
  text += sequence_part(a, o, p.thr_main, phase_kind::Trans);
  text += sequence_part(a, o, p.thr_main, phase_kind::Loop);
  text += end_part(a, o, p.thr_main);
  for (const std::string& g : gates) text += "  wait_endthread_(" + string_thread_sem_name(g) + ")\n";
  if (chronos) text += "  Chrono_end_\n";
  text += "endmain_\nendprocessor_\n";
  return text;
}

}  // namespace

std::string string_processor(const Gen_archi::archi& a, const gencode_out& o, key proc) {
  shared_body_cache shared;
  return processor_text(a, o, proc, shared);
}

std::string processor_file(const Gen_archi::archi& a, const gencode_out& o, key proc) {
  return Gen_in::get_gcin_app_dir(Gen_out::get_gcout_gcin(o)) + "/" +
         opr_ref(a, Gen_out::get_gcout_proc_opr(o, proc)) + ".m4";
}

void gen_processors(const Gen_archi::archi& a, const gencode_out& o) {
  shared_body_cache shared;
  Tmap::iter(
      [&](key p, const Gen_out::proc&) {
        Gen_common::os_file(processor_file(a, o, p), processor_text(a, o, p, shared));
      },
      Gen_out::get_gcout_prcs(o));
}

// ---------------------------------------------------------------------------
// Architecture file

std::string string_architecture(const Gen_archi::archi& a, const gencode_out& o) {
  std::string text = "include(corvane.m4m)dnl\ndnl\n";
  text += "architecture_(" + Gen_in::get_gcin_app_name(Gen_out::get_gcout_gcin(o)) + "," +
          date_argument(Basic::corvane_timestamp()) + ")\n\n";
  Tmap::iter(
      [&](key r, const Gen_archi::opr& x) {
        std::vector<std::string> links;
        for (const key c : Gen_archi::get_archi_opr_cnxs(a, r))
          links.push_back(Gen_archi::get_archi_med_def(a, Gen_archi::get_archi_cnx_med(a, c)) + "," +
                          Gen_archi::get_archi_cnx_gate(a, c));
        text += "processor_(" + x.def + "," + x.ref + "," + join(links) + ")\n";
      },
      Gen_archi::get_archi_oprs(a));
  text += "\n\n";
  Tmap::iter(
      [&](key med, const Gen_archi::med& x) {
        std::vector<std::string> links;
        for (const key c : Gen_archi::get_archi_med_cnxs(a, med))
          links.push_back(opr_ref(a, Gen_archi::get_archi_cnx_opr(a, c)) + "," + Gen_archi::get_archi_cnx_gate(a, c));
        text += "connect_(" + x.def + "," + x.ref + "," + join(links) + ")\n";
      },
      Gen_archi::get_archi_meds(a));
  text += "\n\nendarchitecture_";
  return text;
}

std::string architecture_file(const gencode_out& o) {
  const Gen_in::gencode_in& m = Gen_out::get_gcout_gcin(o);
  return Gen_in::get_gcin_app_dir(m) + "/" + Gen_in::get_gcin_app_name(m) + ".m4";
}

void gen_architecture(const Gen_archi::archi& a, const gencode_out& o) {
  Gen_common::os_file(architecture_file(o), string_architecture(a, o));
}

void check_files(const Gen_archi::archi& a, const gencode_out& o) {
  Tmap::iter([&](key p, const Gen_out::proc&) { Gen_common::check_os_file(processor_file(a, o, p)); },
             Gen_out::get_gcout_prcs(o));
  Gen_common::check_os_file(architecture_file(o));
}

}  // namespace Gen_m4
