// The sequence checker of the generated macro-executives.
//
// The rules compare calls by value; to stay linear in the number of calls,
// calls that must be equal are grouped by a key first: for rules 1 and 2 the
// key holds the conditions as a sorted set, which is exactly the comparison
// as sets of (buffer, value) pairs; for rule 3 the key leaves the
// conditions out and the few signals of one semaphore and flag are then
// compared one by one.
#include "gencode/gen_check.hpp"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "common/printf.hpp"
#include "gencode/gen_common.hpp"
#include "gencode/gen_file_names.hpp"
#include "gencode/gen_m4.hpp"
#include "graphs/adequationtypes.hpp"

namespace Gen_check {

namespace GO = Gen_out;
using Gen_in::phase_kind;

namespace {

using cond_set = std::vector<GO::out_cond>;

// The conditions as a sorted set of (buffer, value).
cond_set canonical(cond_set l) {
  std::sort(l.begin(), l.end());
  l.erase(std::unique(l.begin(), l.end()), l.end());
  return l;
}

// What `equal_sem_call` compares.
using call_key = std::tuple<key, int, int, int, bool, cond_set>;
call_key key_of(const sem_call& c) {
  return {c.sem_id, static_cast<int>(c.flag), static_cast<int>(c.opn), static_cast<int>(c.phase), c.status,
          canonical(c.conds)};
}

// The semaphore and the conditions, what rule 2 groups calls by.
using sem_conds_key = std::pair<key, cond_set>;

// What `equal_arg_sem_call` compares, the conditions apart.
using arg_key = std::tuple<key, int, int, bool>;
arg_key arg_key_of(const sem_call& c) {
  return {c.sem_id, static_cast<int>(c.flag), static_cast<int>(c.phase), c.status};
}

// The processors in the fold order of the table.
std::vector<key> processors(const gencode_out& o) {
  std::vector<key> out;
  GO::get_gcout_prcs(o).fold_visit([&](key id, const GO::proc&) { out.push_back(id); });
  return out;
}

// Its main thread, then its communication threads.
std::vector<key> threads_of(const gencode_out& o, key proc) {
  std::vector<key> out{GO::get_gcout_proc_thr_main(o, proc)};
  const std::vector<key>& comm = GO::get_gcout_proc_thr_comm(o, proc);
  out.insert(out.end(), comm.begin(), comm.end());
  return out;
}

std::string proc_name(const archi& a, const gencode_out& o, key proc) {
  return Gen_archi::get_archi_opr_ref(a, GO::get_gcout_proc_opr(o, proc));
}

std::string bool_text(bool b) { return b ? "true" : "false"; }

// The texts, each kept once at its first place, joined by the separator.
std::string distinct_joined(const std::vector<std::string>& texts, const std::string& separator) {
  std::unordered_set<std::string> seen;
  std::string out;
  bool first = true;
  for (const std::string& t : texts) {
    if (!seen.insert(t).second) continue;
    out += (first ? "" : separator) + t;
    first = false;
  }
  return out;
}

const std::string operator_rule = "==== ==== ==== ==== ==== ====";

// The heading of an operator's part of a report: the title between two
// rules, after an empty line.
std::string operator_heading(const std::string& title) {
  return "\n" + operator_rule + "\n" + title + "\n" + operator_rule + "\n";
}

}  // namespace

bool equal_sem_call(const sem_call& a, const sem_call& b) {
  return Gen_common::equal_key(a.sem_id, b.sem_id) && a.flag == b.flag && a.opn == b.opn && a.phase == b.phase &&
         a.status == b.status && Gen_common::equal_list(a.conds, b.conds, [](const auto& x, const auto& y) {
           return GO::equal_out_cond(x, y);
         });
}

namespace {

// Conditions on the copies that the adequation makes of one Constant on
// each operator that reads it: one value, whichever copy holds it.
bool on_copies_of_one_constant(const gencode_out& o, const GO::out_cond& x, const GO::out_cond& y) {
  if (x.second != y.second) return false;
  const Gen_in::gencode_in& m = GO::get_gcout_gcin(o);
  const Gen_in::data& a = Gen_in::get_gcin_data(m, GO::get_gcout_buf_data(o, x.first));
  const Gen_in::data& b = Gen_in::get_gcin_data(m, GO::get_gcout_buf_data(o, y.first));
  if (a.port != b.port) return false;
  const Adequation_spec::adequation_graph& g = Gen_in::get_gcin_adeq(m);
  const Adequationtypes::adeq_operation* p = g.operations.find(a.org);
  const Adequationtypes::adeq_operation* q = g.operations.find(b.org);
  return p != nullptr && q != nullptr && Adequationtypes::is_constant(*p) && Adequationtypes::is_constant(*q) &&
         p->t_opn_origin.kind == q->t_opn_origin.kind && p->t_opn_origin.path == q->t_opn_origin.path;
}

}  // namespace

bool equal_arg_sem_call(const gencode_out& o, const sem_call& a, const sem_call& b) {
  return Gen_common::equal_key(a.sem_id, b.sem_id) && a.flag == b.flag && a.phase == b.phase &&
         a.status == b.status && Gen_common::equal_list(a.conds, b.conds, [&o](const auto& x, const auto& y) {
           return GO::equal_gcout_org_out_cond(o, x, y) || on_copies_of_one_constant(o, x, y);
         });
}

std::string string_sem_name(const gencode_out& o, const sem_call& c) {
  return Gen_m4::string_sem_name(o, c.sem_id, c.flag);
}

std::string string_sem_call(const archi& a, const gencode_out& o, const sem_call& c) {
  const std::vector<std::string> lines = Gen_m4::gen_cond_call_macro(a, o, c);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : " ") + lines[i];
  return out;
}

std::string string_thread_name(const archi& a, const gencode_out& o, key thread) {
  if (GO::get_gcout_thr_kind(o, thread) == GO::thread_kind::Main) return "main";
  const key cnx = Gen_archi::get_support_cnx(a, GO::get_gcout_thr_sprt(o, thread));
  const key med = Gen_archi::get_archi_cnx_med(a, cnx);
  std::string oprs;
  const std::vector<key> ids = Gen_archi::get_archi_med_oprs(a, med);
  for (std::size_t i = 0; i < ids.size(); ++i) oprs += (i == 0 ? "" : ",") + Gen_archi::get_archi_opr_ref(a, ids[i]);
  return Printf::sprintf("Communication (%s, %s, %s, %s)", Gen_archi::get_archi_med_def(a, med),
                         Gen_archi::get_archi_med_ref(a, med), Gen_archi::get_archi_cnx_gate(a, cnx), oprs);
}

std::vector<sem_call> thread_calls(const gencode_out& o, key thread) {
  std::vector<sem_call> out;
  for (sem_call& c : GO::get_gcout_thr_sems_call_phase(phase_kind::Loop, o, thread))
    if (c.status) out.push_back(std::move(c));
  return out;
}

// ---------------------------------------------------------------------------
// Rule 1

std::vector<uniqueness> check_gcout_uniqueness_sem_call(const archi&, const gencode_out& o) {
  std::vector<uniqueness> out;
  for (const key proc : processors(o)) {
    std::vector<sem_call> calls;
    for (const key t : threads_of(o, proc))
      for (sem_call& c : thread_calls(o, t)) calls.push_back(std::move(c));
    // A call is a duplicate when an equal one follows it; walking forward,
    // each duplicate goes to the front of the list.
    uniqueness entry{proc, true, {}};
    std::map<call_key, bool> later;
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (!later.emplace(key_of(*it), true).second) {
        entry.verdict = false;
        entry.duplicates.push_back(*it);
      }
    out.push_back(std::move(entry));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Rule 2

namespace {

// The first call c of a group and the only other one d: a wait then the
// signal on the other flag.
bool wait_then_signal(const sem_call& c, const sem_call& d) {
  if (c.opn != GO::sem_opn::Suc || d.opn != GO::sem_opn::Pre) return false;
  return (c.flag == GO::buf_flag::empty && d.flag == GO::buf_flag::full) ||
         (c.flag == GO::buf_flag::full && d.flag == GO::buf_flag::empty);
}

// The other order: a signal, then the wait on the other flag for the
// answer of the same iteration, which no initial signal may answer in its
// place (a Delay waits so for the far readers of an in-out chain that
// changed its value in place before it writes the value of the next
// iteration).
bool signal_then_answer(const sem_call& c, const sem_call& d, const std::set<std::pair<key, int>>& initial) {
  if (c.opn != GO::sem_opn::Pre || !wait_then_signal(d, c)) return false;
  return initial.count({d.sem_id, static_cast<int>(d.flag)}) == 0;
}

// In a loop that repeats a schedule longer than its period, the end of one
// iteration comes before the beginning of the next: a signal, then the wait
// of the next iteration, which the transient sequence (the beginning of the
// first iteration) made first.
bool rotated(const sem_call& c, const sem_call& d, const std::set<std::pair<key, int>>& transient_waits) {
  return c.opn == GO::sem_opn::Pre && wait_then_signal(d, c) &&
         transient_waits.count({d.sem_id, static_cast<int>(d.flag)}) > 0;
}

intra_thread check_thread(const gencode_out& o, key thread) {
  const std::vector<sem_call> calls = thread_calls(o, thread);
  std::set<std::pair<key, int>> initial, transient_waits;
  for (const sem_call& c : GO::get_gcout_thr_sems_call_phase(phase_kind::Init, o, thread))
    if (c.opn == GO::sem_opn::Pre) initial.insert({c.sem_id, static_cast<int>(c.flag)});
  for (const sem_call& c : GO::get_gcout_thr_sems_call_phase(phase_kind::Trans, o, thread))
    if (c.status && c.opn == GO::sem_opn::Suc) transient_waits.insert({c.sem_id, static_cast<int>(c.flag)});
  // Groups of calls on one semaphore under one set of conditions, in the
  // order of their first call; each group lists its calls in order.
  std::map<sem_conds_key, std::size_t> group_of;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const auto [it, added] = group_of.emplace(sem_conds_key{calls[i].sem_id, canonical(calls[i].conds)}, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  intra_thread entry{thread, true, {}};
  for (const auto& g : groups) {
    if (g.size() == 2 && (wait_then_signal(calls[g[0]], calls[g[1]]) ||
                          signal_then_answer(calls[g[0]], calls[g[1]], initial) ||
                          rotated(calls[g[0]], calls[g[1]], transient_waits)))
      continue;
    entry.verdict = false;
    for (const std::size_t i : g) entry.violations.push_back(calls[i]);
  }
  return entry;
}

}  // namespace

std::vector<intra> check_gcout_intra_seq(const archi&, const gencode_out& o) {
  std::vector<intra> out;
  for (const key proc : processors(o)) {
    intra entry{proc, {}};
    for (const key t : threads_of(o, proc)) entry.threads.push_back(check_thread(o, t));
    out.push_back(std::move(entry));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Rule 3

std::vector<inter> check_gcout_inter_seq(const archi&, const gencode_out& o) {
  const std::vector<key> procs = processors(o);
  std::unordered_map<key, std::vector<sem_call>> calls_of;
  const auto calls = [&](key thread) -> const std::vector<sem_call>& {
    auto it = calls_of.find(thread);
    if (it == calls_of.end()) it = calls_of.emplace(thread, thread_calls(o, thread)).first;
    return it->second;
  };
  struct placed {
    sem_call call;
    key thread;
  };
  std::vector<inter> out;
  for (const key p : procs) {
    std::vector<placed> all;
    for (const key t : threads_of(o, p))
      for (const sem_call& c : calls(t)) all.push_back({c, t});
    // Calls of the other processors' threads on this processor's shared
    // semaphores. The main threads count as well: a buffer received into a
    // shared memory is guarded by a shared semaphore between the processor's
    // communication thread and its main thread, which every processor of
    // that memory declares.
    const std::vector<key>& shared = GO::get_gcout_proc_shared_sem(o, p);
    if (!shared.empty()) {
      const std::unordered_set<key> mine(shared.begin(), shared.end());
      std::unordered_set<key> seen;
      for (const key q : procs) {
        if (Gen_common::equal_key(q, p) || GO::get_gcout_proc_shared_sem(o, q).empty()) continue;
        for (const key t : threads_of(o, q)) {
          if (!seen.insert(t).second) continue;
          for (const sem_call& c : calls(t))
            if (mine.count(c.sem_id) != 0) all.push_back({c, t});
        }
      }
    }
    std::vector<const placed*> waits;
    std::vector<const placed*> signals;
    for (const placed& x : all) (x.call.opn == GO::sem_opn::Suc ? waits : signals).push_back(&x);
    std::map<arg_key, std::vector<std::size_t>> signals_of;
    for (std::size_t i = 0; i < signals.size(); ++i) signals_of[arg_key_of(signals[i]->call)].push_back(i);
    std::vector<bool> taken(signals.size(), false);

    inter entry{p, true, {}};
    for (const placed* s : waits) {
      int found = 0;
      const auto it = signals_of.find(arg_key_of(s->call));
      if (it != signals_of.end())
        for (const std::size_t i : it->second) {
          if (taken[i] || Gen_common::equal_key(signals[i]->thread, s->thread)) continue;
          if (!equal_arg_sem_call(o, s->call, signals[i]->call)) continue;
          taken[i] = true;
          ++found;
        }
      if (found != 1) {
        entry.verdict = false;
        entry.deadlocks.push_back(s->call);
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Reports

std::pair<bool, std::string> diag_check_gcout_uniqueness_sem_call(const archi& a, const gencode_out& o) {
  std::string text =
      "====== ====== ====== ===================================== ====== ====== =======\n"
      "====== ====== ====== Rule 1 : uniqueness of semaphore call ====== ====== =======\n"
      "====== ====== ====== ===================================== ====== ====== =======\n";
  bool verdict = true;
  for (const uniqueness& e : check_gcout_uniqueness_sem_call(a, o)) {
    verdict = verdict && e.verdict;
    std::vector<std::string> texts;
    for (const sem_call& c : e.duplicates) texts.push_back(string_sem_call(a, o, c));
    text += operator_heading(Printf::sprintf("Operator %s : %s", proc_name(a, o, e.proc), bool_text(e.verdict)));
    text += distinct_joined(texts, "\n") + "\n";
  }
  return {verdict, text};
}

std::pair<bool, std::string> diag_check_gcout_intra_seq(const archi& a, const gencode_out& o) {
  std::string text =
      "===== =================================================================== ======\n"
      "===== Rule 2 : utilization of the same value of a data along an iteration ======\n"
      "===== =================================================================== ======\n";
  bool verdict = true;
  for (const intra& e : check_gcout_intra_seq(a, o)) {
    text += operator_heading(Printf::sprintf("Operator %s", proc_name(a, o, e.proc)));
    for (const intra_thread& t : e.threads) {
      verdict = verdict && t.verdict;
      std::vector<std::string> texts;
      for (const sem_call& c : t.violations) texts.push_back(string_sem_call(a, o, c));
      text += Printf::sprintf("Thread %s : %s \n", string_thread_name(a, o, t.thread), bool_text(t.verdict));
      text += "\t" + distinct_joined(texts, "\n\t") + "\n\n";
    }
  }
  return {verdict, text};
}

std::pair<bool, std::string> diag_check_gcout_inter_seq(const archi& a, const gencode_out& o) {
  std::string text =
      "====== ===== ===== ====== ============================ ===== ===== ====== ======\n"
      "====== ===== ===== ====== Rule 3 : absence of deadlock ===== ===== ====== ======\n"
      "====== ===== ===== ====== ============================ ===== ===== ====== ======\n";
  bool verdict = true;
  for (const inter& e : check_gcout_inter_seq(a, o)) {
    verdict = verdict && e.verdict;
    std::vector<std::string> texts;
    for (const sem_call& c : e.deadlocks) texts.push_back(string_sem_name(o, c));
    text += operator_heading(Printf::sprintf("Operator %s : %s", proc_name(a, o, e.proc), bool_text(e.verdict)));
    text += "Deadlock for semaphores : \n\t" + distinct_joined(texts, "\n\t") + "\n";
  }
  return {verdict, text};
}

void check_gcout(const archi& a, const gencode_out& o) {
  const auto [v1, t1] = diag_check_gcout_uniqueness_sem_call(a, o);
  const auto [v2, t2] = diag_check_gcout_intra_seq(a, o);
  const auto [v3, t3] = diag_check_gcout_inter_seq(a, o);
  const Gen_in::gencode_in& m = GO::get_gcout_gcin(o);
  Gen_common::os_file(
      Gen_file_names::beside_application(Gen_in::get_gcin_app_dir(m), Gen_in::get_gcin_app_name(m), "_check.diag"),
      t1 + "\n\n" + t2 + "\n\n" + t3 + "\n\n");
  std::cout << "\nRule 1 : " << bool_text(v1) << "\n"
            << "\nRule 2 : " << bool_text(v2) << "\n"
            << "\nRule 3 : " << bool_text(v3) << "\n"
            << std::flush;
}

}  // namespace Gen_check
