// The coverage tree of the architecture model and the downloaders derived
// from it.
#include <deque>

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_archi.hpp"
#include "gencode/gen_common.hpp"

namespace Gen_archi {

namespace {
const cover_node dummy_node{-1, -1, {}};
}  // namespace

// Only the medium identifies a node, so lookup_cover_node and get_node_id find an entry whatever
// pred and succ the probe node carries.
bool equal_cover_node(const cover_node& a, const cover_node& b) { return a.med == b.med; }

cover_node create_cover_node(key med, key pred, std::vector<key> succ) { return {med, pred, std::move(succ)}; }

// Keeps only the updated table and drops the other half of the pair, so the caller must store the
// result and search by medium when it needs the id.
tree_table add_cover_node(const tree_table& t, const cover_node& n) { return Tmap::add(t, n).second; }

std::optional<key> lookup_cover_node(const tree_table& t, const cover_node& n) {
  return Tmap::lookup(t, n, equal_cover_node);
}

key get_node_id(const tree_table& t, const cover_node& n) {
  return Tmap::get_id(t, n, equal_cover_node, "Gen_archi.get_node_id");
}

const cover_node& get_cover_node(const tree_table& t, key id) { return Tmap::get(t, id); }
key get_cover_node_med(const tree_table& t, key id) { return get_cover_node(t, id).med; }
key get_cover_node_pred(const tree_table& t, key id) { return get_cover_node(t, id).pred; }
const std::vector<key>& get_cover_node_succ(const tree_table& t, key id) { return get_cover_node(t, id).succ; }

// Breadth first from the root's connexions. The visited lists grow only once
// a whole medium has been processed, so within one step the tests see them as
// they stood when the step began. Every queued connexion leads to a medium
// not yet visited, which becomes visited at the end of the step that queued
// it: the traversal ends.
tree_table create_coverage_tree(const cnxs_table& cnxs, key root) {
  tree_table tree = Tmap::create(dummy_node);
  const std::vector<key> root_cnxs = get_opr_cnxs(cnxs, root);
  std::deque<key> queue(root_cnxs.begin(), root_cnxs.end());
  // Marking the root's media at once keeps them from being queued again through another operator.
  // No medium queued later is then connected to the root, which is why the root can't enter
  // visited_oprs.
  std::vector<key> visited_meds = get_opr_meds(cnxs, root);
  std::vector<key> visited_oprs;  // never the root
  while (!queue.empty()) {
    const key x = queue.front();
    queue.pop_front();
    const key o = get_cnx_opr(cnxs, x);
    const key m = get_cnx_med(cnxs, x);
    std::vector<key> new_entries, new_meds, new_oprs, succ;
    for (const key c : get_med_cnxs(cnxs, m)) {
      const key p = get_cnx_opr(cnxs, c);
      // An operator becomes a successor in the first step that reaches it. If P1 is the root and
      // P1 and P2 share media M and N, the step for M takes P2 and the step for N leaves succ
      // empty.
      if (p == o || Gen_common::is_member(p, visited_oprs)) continue;
      for (const key pc : get_opr_cnxs(cnxs, p)) {
        const key pm = get_cnx_med(cnxs, pc);
        if (pm == m || Gen_common::is_member(pm, visited_meds)) continue;
        new_entries.push_back(pc);
        new_meds.push_back(pm);
      }
      new_oprs.push_back(p);
      succ.push_back(c);
    }
    // With root P1 on M, P2 on M and N, and P3 on N, the first node is M with P1's connexion as
    // pred and P2's as succ; the second is N with P2's other connexion as pred and P3's as succ.
    tree = add_cover_node(tree, create_cover_node(m, x, std::move(succ)));
    visited_oprs.insert(visited_oprs.end(), new_oprs.begin(), new_oprs.end());
    visited_meds.insert(visited_meds.end(), new_meds.begin(), new_meds.end());
    queue.insert(queue.end(), new_entries.begin(), new_entries.end());
  }
  return tree;
}

key find_cover_node(const tree_table& t, key med) {
  const auto k = Tmap::find_opt(t, [med](const cover_node& n) { return n.med == med; });
  if (!k)
    throw Failure(Printf::sprintf(
        "Gen_archi.find_cover_node :\nThere is no node in coverage tree that corresponds to the media id %s",
        Gen_common::string_key(med)));
  return *k;
}

// Gates through which the operator was reached from the root's side, in the table's fold order;
// empty for the root.
std::vector<std::string> get_archi_tree_gates_succ(const archi& a, key opr) {
  return Tmap::fold(
      [&](key, const cover_node& n, std::vector<std::string> acc) {
        for (const key c : n.succ)
          if (get_cnx_opr(a.cnxs, c) == opr) acc.push_back(get_cnx_gate(a.cnxs, c));
        return acc;
      },
      a.tree, std::vector<std::string>{});
}

// Gates through which the operator leads on to media further from the root; empty for an operator
// at the end of a branch.
std::vector<std::string> get_archi_tree_gates_pred(const archi& a, key opr) {
  return Tmap::fold(
      [&](key, const cover_node& n, std::vector<std::string> acc) {
        if (get_cnx_opr(a.cnxs, n.pred) == opr) acc.push_back(get_cnx_gate(a.cnxs, n.pred));
        return acc;
      },
      a.tree, std::vector<std::string>{});
}

std::optional<downloader> get_downloader(const archi& a, const support& s) {
  const auto* c = std::get_if<Cnx>(&s);
  if (c == nullptr) return std::nullopt;
  const key o = get_cnx_opr(a.cnxs, c->id);
  // A medium that the traversal never reached has no node, so the Failure of find_cover_node
  // passes to the caller here instead of an empty result.
  const cover_node& node = get_cover_node(a.tree, find_cover_node(a.tree, get_cnx_med(a.cnxs, c->id)));
  downloader d;
  // The connexion is on the root's side of its medium: it serves the operators beyond, and its
  // gates are those leading back towards the root. For the root itself, gates stays empty while
  // oprs may not.
  if (node.pred == c->id) {
    for (const key x : node.succ) d.oprs.push_back(get_cnx_opr(a.cnxs, x));
    d.gates = get_archi_tree_gates_succ(a, o);
    d.loader = downloader_kind::LoadDnto;
    d.saver = downloader_kind::SaveFrom;
  } else if (Gen_common::is_member(c->id, node.succ)) {
    // On the far side there is a single partner, the operator of pred, and the gates are those
    // leading onward.
    d.oprs = {get_cnx_opr(a.cnxs, node.pred)};
    d.gates = get_archi_tree_gates_pred(a, o);
    d.loader = downloader_kind::LoadFrom;
    d.saver = downloader_kind::SaveUpto;
  } else {
    // The connexion touches the medium, but its operator was already reached through another one.
    return std::nullopt;
  }
  // Happens for a pred connexion whose medium brought no new operator.
  if (d.oprs.empty()) return std::nullopt;
  return d;
}

}  // namespace Gen_archi
