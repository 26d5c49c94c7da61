// Threads and optimisation trees of the output model.
#include <algorithm>
#include <unordered_set>

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_common.hpp"
#include "gencode/gen_out.hpp"
#include "gencode/gen_out_index.hpp"

namespace Gen_out {

namespace {

bool has_phase(const std::vector<phase_kind>& phases, phase_kind p) {
  return std::find(phases.begin(), phases.end(), p) != phases.end();
}

}  // namespace

threads_table create_threads(const Gen_archi::archi& a, const gencode_in& m, const bufs_table&, const sems_table&,
                             const out_opns_table& opns) {
  return detail::threads_of(a, m, opns, detail::out_opn_index(m, opns));
}

thread create_thread(const Gen_archi::archi& a, const gencode_in& m, const out_opns_table& opns,
                     const Gen_archi::support& s, std::vector<key> ids) {
  return {get_thread_kind(s), s, sort_out_opns(m, opns, std::move(ids)), {}, Gen_archi::get_downloader(a, s)};
}

thread_kind get_thread_kind(const Gen_archi::support& s) {
  return std::holds_alternative<Gen_archi::Opr>(s) ? thread_kind::Main : thread_kind::Comm;
}
bool is_comm_thr(thread_kind k) { return k == thread_kind::Comm; }
bool is_main_thr(thread_kind k) { return k == thread_kind::Main; }

bool equal_thread(const thread& a, const thread& b) { return Gen_archi::equal_support(a.sprt, b.sprt); }
threads_table add_thread(const threads_table& t, const thread& x) { return Tmap::add(t, x).second; }
std::optional<key> lookup_thread(const threads_table& t, const thread& x) { return Tmap::lookup(t, x, equal_thread); }
key get_thread_id(const threads_table& t, const thread& x) {
  return Tmap::get_id(t, x, equal_thread, "Gen_out.get_thread_id :\nThread not found");
}
const thread& get_thread(const threads_table& t, key id) { return Tmap::get(t, id); }
thread_kind get_thr_kind(const threads_table& t, key id) { return get_thread(t, id).kind; }
const Gen_archi::support& get_thr_sprt(const threads_table& t, key id) { return get_thread(t, id).sprt; }
const std::vector<key>& get_thr_opns(const threads_table& t, key id) { return get_thread(t, id).opns; }
const std::vector<optim_tree>& get_thr_optim_seq(const threads_table& t, key id) {
  return get_thread(t, id).optim_seq;
}
const std::optional<Gen_archi::downloader>& get_thr_download(const threads_table& t, key id) {
  return get_thread(t, id).download;
}

key find_thr_main(const Gen_archi::archi& a, const threads_table& t, key opr) {
  const std::optional<key> k = Tmap::find_opt(t, [&](const thread& x) {
    return x.kind == thread_kind::Main && Gen_archi::get_support_opr(a, x.sprt) == opr;
  });
  if (!k)
    throw Failure(Printf::sprintf("Gen_out.find_thr_main :\nThere is no Calculation sequence executed in the operator id %s",
                                  Gen_common::string_key(opr)));
  return *k;
}

std::vector<key> find_thr_comm(const Gen_archi::archi& a, const threads_table& t, key opr) {
  return Tmap::fold(
      [&](key k, const thread& x, std::vector<key> acc) {
        if (x.kind == thread_kind::Comm && Gen_archi::get_support_opr(a, x.sprt) == opr) acc.push_back(k);
        return acc;
      },
      t, std::vector<key>{});
}

const std::string& get_thr_gate(const Gen_archi::archi& a, const threads_table& t, key id) {
  return Gen_archi::get_support_gate(a, get_thr_sprt(t, id));
}

std::vector<key> get_thr_opns_phase(const gencode_in& m, const threads_table& thrs, const bufs_table& bufs,
                                    const out_opns_table& opns, phase_kind p, key id) {
  const detail::buf_index buf_idx(bufs);
  const detail::out_opn_index opn_idx(m, opns);
  return detail::thr_opns_phase_of({m, bufs, buf_idx, opns, opn_idx}, thrs, p, id);
}

std::vector<sem_call> get_thr_sems_call_phase(phase_kind p, const threads_table& thrs, const out_opns_table& opns,
                                              key id) {
  std::vector<sem_call> out;
  if (p != phase_kind::Init) {
    for (const key x : get_thr_opns(thrs, id)) {
      const out_opn& o = get_out_opn(opns, x);
      for (const auto* calls : {&o.lock, &o.unlock})
        for (const sem_call& c : *calls)
          if (c.phase == p) out.push_back(c);
    }
    return out;
  }
  // The initial calls, each once, where first made.
  std::unordered_set<detail::call_key, detail::call_key_hash> earlier;
  for (const key x : get_thr_opns(thrs, id)) {
    const std::size_t from = out.size();
    for (const sem_call& c : get_out_opn_unlock(opns, x))
      if (c.phase == phase_kind::Init && c.status && !earlier.count(detail::call_key(c))) out.push_back(c);
    for (std::size_t i = from; i < out.size(); ++i) earlier.insert(detail::call_key(out[i]));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Optimisation trees

std::vector<optim_opn> create_optim_operation(phase_kind p, const out_opns_table& opns, key id) {
  const out_opn& o = get_out_opn(opns, id);
  std::vector<optim_opn> out;
  for (const sem_call& c : o.lock)
    if (is_active_sem_call(p, c)) out.push_back(Call{c});
  out.push_back(Opn{id});
  for (const sem_call& c : o.unlock)
    if (is_active_sem_call(p, c)) out.push_back(Call{c});
  return out;
}

std::vector<out_cond> get_optim_cond(const out_opns_table& opns, const optim_opn& item) {
  if (const auto* c = std::get_if<Call>(&item)) return c->call.conds;
  return get_out_opn_conds(opns, std::get<Opn>(item).id);
}

namespace {

// One leaf per item, in order.
std::vector<optim_node> leaves_of(const out_opns_table& opns, const std::vector<optim_opn>& items) {
  std::vector<optim_node> nodes;
  nodes.reserve(items.size());
  for (const optim_opn& item : items) nodes.push_back(optim_node{get_optim_cond(opns, item), -1, -1, item});
  return nodes;
}

}  // namespace

optim_nodes_table create_optim_tree_ground(phase_kind, const out_opns_table& opns, const std::vector<optim_opn>& items) {
  return Tmap::of_list(leaves_of(opns, items));
}

std::optional<key> find_optim_right_node(const optim_nodes_table& nodes, key id) {
  return Tmap::find_opt(nodes, [id](const optim_node& n) { return n.right == id; });
}

optim_tree create_optim_tree(phase_kind p, const gencode_in& m, const out_opns_table& opns, const std::vector<key>& ids) {
  std::vector<optim_opn> items;
  for (const key x : ids)
    if (Gen_in::in_gcin_phase(p, m, get_out_opn_in_opn(opns, x)))
      for (optim_opn& item : create_optim_operation(p, opns, x)) items.push_back(std::move(item));
  // The node table is made in a vector (node k at index k - 1) while the
  // passes add nodes and clear right children, then stored as a table with
  // the same ids, with the array by id that the writers' walk of the tree
  // reads.
  std::vector<optim_node> nodes = leaves_of(opns, items);
  optim_tree tree{p, {}, {}};
  for (key k = 1; k <= static_cast<key>(items.size()); ++k) tree.root.push_back(k);
  tree.root = detail::group_passes(nodes, std::move(tree.root));
  tree.nodes = Tmap::of_list(std::move(nodes)).indexed();
  return tree;
}

threads_table set_thr_optim_tree(const gencode_in& m, const out_opns_table& opns, const threads_table& thrs) {
  std::vector<std::pair<key, thread>> with_trees;
  thrs.fold_visit([&](key k, const thread& x) {
    thread t = x;
    t.optim_seq = {create_optim_tree(phase_kind::Trans, m, opns, x.opns),
                   create_optim_tree(phase_kind::Loop, m, opns, x.opns)};
    with_trees.emplace_back(k, std::move(t));
  });
  return Tmap::modify_all(thrs, std::move(with_trees));
}

const optim_tree& get_thr_kind_optim_seq(phase_kind p, const threads_table& t, key id) {
  for (const optim_tree& tree : get_thr_optim_seq(t, id))
    if (tree.phase == p) return tree;
  throw Not_found();
}

const optim_node& get_optim_node(const optim_nodes_table& nodes, key id) { return Tmap::get(nodes, id); }
const std::vector<out_cond>& get_optim_node_conds(const optim_nodes_table& nodes, key id) {
  return get_optim_node(nodes, id).conds;
}
key get_optim_node_left(const optim_nodes_table& nodes, key id) { return get_optim_node(nodes, id).left; }
key get_optim_node_right(const optim_nodes_table& nodes, key id) { return get_optim_node(nodes, id).right; }
const std::optional<optim_opn>& get_optim_node_opn(const optim_nodes_table& nodes, key id) {
  return get_optim_node(nodes, id).opn;
}
const optim_nodes_table& get_optim_tree_nodes(const optim_tree& t) { return t.nodes; }
const optim_node& get_optim_tree_node(const optim_tree& t, key id) { return get_optim_node(t.nodes, id); }
const std::vector<out_cond>& get_optim_tree_node_conds(const optim_tree& t, key id) {
  return get_optim_node_conds(t.nodes, id);
}
key get_optim_tree_node_left(const optim_tree& t, key id) { return get_optim_node_left(t.nodes, id); }
key get_optim_tree_node_right(const optim_tree& t, key id) { return get_optim_node_right(t.nodes, id); }
const std::optional<optim_opn>& get_optim_tree_node_opn(const optim_tree& t, key id) {
  return get_optim_node_opn(t.nodes, id);
}

namespace detail {

threads_table threads_of(const Gen_archi::archi& a, const gencode_in& m, const out_opns_table& opns,
                         const out_opn_index& x) {
  std::vector<thread> thrs;
  a.oprs.fold_visit([&](key r, const Gen_archi::opr&) {
    std::vector<thread> comms;
    for (const Gen_archi::support& s : Gen_archi::get_archi_opr_sprts(a, r))
      comms.push_back(create_thread(a, m, opns, s, x.on_support(s)));
    const Gen_archi::support main = Gen_archi::Opr{r};
    thrs.push_back(create_thread(a, m, opns, main, x.on_support(main)));
    for (thread& t : comms) thrs.push_back(std::move(t));
  });
  return Tmap::of_list(std::move(thrs));
}

std::vector<key> group_passes(std::vector<optim_node>& nodes, std::vector<key> root) {
  const auto node = [&](key n) -> optim_node& { return nodes[static_cast<std::size_t>(n - 1)]; };
  // A pass visits each element of the top-level list once as e1. An element
  // is already consumed (taken by a grouping) only when the step just before
  // grouped it as its e2, and then the node made at that step is the one
  // node whose right child it is: so the pass needs, instead of the set of
  // consumed elements and a search for the right child, the node made at the
  // previous step, if that step grouped.
  for (;;) {
    const std::vector<key>& d = root;
    std::vector<key> c;
    c.reserve(d.size());
    bool grouped = false;
    key made = -1;                 // the node made at the previous step, -1 when none
    std::vector<out_cond> shared;  // its conditions
    for (std::size_t i = 0; i < d.size(); ++i) {
      const key e1 = d[i];
      if (i + 1 < d.size()) {
        const key e2 = d[i + 1];
        std::vector<out_cond> both = Gen_common::intersection_list(node(e1).conds, node(e2).conds, equal_out_cond);
        if (!both.empty() && Gen_common::are_member(shared, both, equal_out_cond)) {
          if (made != -1) node(made).right = -1;
          nodes.push_back(optim_node{both, e1, e2, std::nullopt});
          made = static_cast<key>(nodes.size());
          c.push_back(made);
          shared = std::move(both);
          grouped = true;
          continue;
        }
      }
      if (made == -1) c.push_back(e1);
      made = -1;
      shared.clear();
    }
    root = std::move(c);
    // A pass that groups nothing gives the same list back; one that groups
    // gives a list holding a new node: the lists are equal as sets exactly
    // when nothing was grouped.
    if (!grouped) return root;
  }
}


std::vector<key> thr_opns_phase_of(const out_view& v, const threads_table& thrs, phase_kind p, key id) {
  const thread& t = get_thread(thrs, id);
  std::vector<key> out;
  if (p != phase_kind::Init) {
    for (const key x : t.opns)
      if (has_phase(get_out_opn_phase(v.m, v.opns, x), p)) out.push_back(x);
    return out;
  }
  // Each operation of the Init phase, and on a main thread each Delay whose
  // value an operation reads, once, where first met.
  std::unordered_set<key> listed;
  const auto list = [&](key x) {
    if (listed.insert(x).second) out.push_back(x);
  };
  for (const key x : t.opns) {
    const std::vector<key> delays = t.kind == thread_kind::Main ? init_delay_opns_of(v, x) : std::vector<key>{};
    if (has_phase(get_out_opn_phase(v.m, v.opns, x), phase_kind::Init)) list(x);
    for (const key y : delays) list(y);
  }
  // A Delay whose value the thread tests only in the conditions of its
  // semaphore calls (the waits on a buffer whose readers run under it) needs
  // its first value as well: the first iteration tests it.
  if (t.kind == thread_kind::Main)
    for (const key x : t.opns)
      for (const out_cond& cond : sem_call_conds_of(get_out_opn(v.opns, x))) {
        const key origin = get_buf_org(v.m, v.bufs, cond.first);
        if (Gen_in::is_gcin_delay(v.m, origin)) list(out_opn_of_in_opn(v.opn_idx, origin));
      }
  return out;
}

}  // namespace detail

}  // namespace Gen_out
