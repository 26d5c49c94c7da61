// The look-ups of operations by resource and of the first free copy index
// of a path, checked against a plain visit of the whole graph after seeded
// random sequences of additions, resource changes (through the setters and
// through records changed in place), renamed references, path changes,
// removals, clean-ups and copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "application/architecture.hpp"
#include "graphs/adeq_fixture.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/adequationtypes_comms.hpp"

namespace {

using namespace Adequation_spec;
namespace AT = Adequationtypes;
using Adeq_fixture::on_medium;
using Adeq_fixture::on_operator;

// The operations on the resource by a visit of every operation in
// increasing id order, each match put in front; nothing when an operation
// is unplaced.
std::optional<std::vector<adeq_id>> scan_on_resource(const adequation_graph& g, const Types::operator_class& r) {
  std::vector<adeq_id> out;
  for (const auto [id, op] : g.operations) {
    if (!op.t_opn_operator) return std::nullopt;
    if (Architecture::operator_equal(*op.t_opn_operator, r)) out.insert(out.begin(), id);
  }
  return out;
}

std::optional<std::vector<adeq_id>> indexed_on_resource(const adequation_graph& g, const Types::operator_class& r) {
  try {
    return AT::operations_on_operator(g, r);
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "Adequationtypes.operations_on_operator error");
    return std::nullopt;
  }
}

// The first copy index not bound under the path, tried one by one.
std::int64_t scan_free_copy_index(const adequation_graph& g, const adeq_path& path) {
  std::int64_t n = 0;
  while (g.index.mem(path_key{path, n})) ++n;
  return n;
}

struct world {
  // Two references named P1 (a copy of one reference is another record),
  // a medium named like an operator, and a reference that gets renamed.
  std::vector<Types::operator_reference_ptr> oprs{Adeq_fixture::opr("P1"), Adeq_fixture::opr("P1"),
                                                  Adeq_fixture::opr("P2"), Adeq_fixture::opr("P3")};
  std::vector<Types::medium_reference_ptr> media{Adeq_fixture::medium("B"), Adeq_fixture::medium("P2")};
  std::vector<Types::operator_class> resources() const {
    std::vector<Types::operator_class> out;
    for (const auto& o : oprs) out.push_back(on_operator(o));
    for (const auto& m : media) out.push_back(on_medium(m));
    return out;
  }
  std::vector<adeq_path> paths{adeq_path{"main", "a"}, adeq_path{"main", "b"},
                               adeq_path{std::vector<std::string>{"Send_Synchro_P1_P2"}}};
};

void expect_agreement(const adequation_graph& g, const world& w, const std::string& where) {
  SCOPED_TRACE(where);
  for (const auto& r : w.resources()) {
    SCOPED_TRACE(Architecture::operator_class_name(r));
    EXPECT_EQ(indexed_on_resource(g, r), scan_on_resource(g, r));
  }
  for (const auto& p : w.paths)
    EXPECT_EQ(AT::get_fresh_copy_index_for_sync_opn(g, p), scan_free_copy_index(g, p)) << string_of_path(p);
}

TEST(AdeqResourceIndex, AgreesWithAFullVisitAfterRandomEditsCopiesAndRemovals) {
  for (unsigned seed : {1u, 7u, 42u, 2024u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    world w;
    const auto resources = w.resources();
    const auto any_resource = [&]() -> std::optional<Types::operator_class> {
      const std::size_t k = pick(resources.size() + 1);
      if (k == resources.size()) return std::nullopt;
      return resources[k];
    };
    std::vector<adequation_graph> graphs;
    graphs.push_back(create_graph());
    // A present id of the graph, or -1.
    const auto any_id = [&](const adequation_graph& g) -> adeq_id {
      if (graph_length(g) == 0) return -1;
      adeq_id id = g.operations.next_present(static_cast<adeq_id>(pick(static_cast<std::size_t>(g.next_id))));
      return id >= 0 ? id : g.operations.next_present(0);
    };
    for (int step = 0; step < 1500; ++step) {
      adequation_graph& g = graphs[pick(graphs.size())];
      const adeq_id id = any_id(g);
      const std::size_t action = pick(11);
      switch (action) {
        case 0:
        case 1: {  // an operation under a shared path, at the first free copy index or any
          const adeq_path& p = w.paths[pick(w.paths.size())];
          const bool fresh = pick(3) != 0;
          const std::int64_t ci =
              fresh ? AT::get_fresh_copy_index_for_sync_opn(g, p) : static_cast<std::int64_t>(pick(4));
          auto op = Adeq_fixture::operation(p, Adeq_fixture::calcul("f"), {}, {}, ci);
          op.t_opn_operator = any_resource();
          operation_add(g, std::move(op), !fresh);
          break;
        }
        case 2:
          if (id >= 0) AT::set_opn_operator(g, id, any_resource());
          break;
        case 3:
          if (id >= 0) set_operation_operator(g, id, any_resource());
          break;
        case 4:  // a record changed in place
          if (id >= 0) {
            adeq_operation& op = operation_get_mut(g, id);
            op.t_opn_rank += 1;
            op.t_opn_operator = any_resource();
          }
          break;
        case 5:
          if (id >= 0) operation_remove(g, id);
          break;
        case 6:
          if (id >= 0) AT::set_opn_path(g, id, w.paths[pick(w.paths.size())]);
          break;
        case 7:  // a dead operation or two, then the clean-up
          if (id >= 0) AT::set_opn_status(g, id, false);
          if (pick(2) == 0) clean_operations_and_dependences(g);
          break;
        case 8:  // a trial copy; the graphs are replaced now and then
          if (graphs.size() < 4)
            graphs.push_back(copy_graph(g));
          else
            graphs[pick(graphs.size())] = copy_graph(g);
          break;
        case 9: {  // a renamed reference, seen by every graph holding it
          auto& o = w.oprs[3];
          o->name = o->name == "P3" ? "P2" : "P3";
          break;
        }
        default:  // everything placed now and then, so that look-ups succeed
          for (adeq_id x = g.operations.next_present(0); x >= 0; x = g.operations.next_present(x + 1))
            if (!AT::get_opn_operator(g, x)) AT::set_opn_operator(g, x, resources[pick(resources.size())]);
          break;
      }
      // Not after every step: changes then pile up before a look-up or a
      // copy, as they do in the heuristic.
      if (pick(3) != 0 && step != 1499) continue;
      for (std::size_t k = 0; k < graphs.size(); ++k)
        expect_agreement(graphs[k], w, "step " + std::to_string(step) + " action " + std::to_string(action) +
                                           " graph " + std::to_string(k));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(AdeqResourceIndex, ARecordChangedInACopyLeavesTheSourceIndexAlone) {
  const auto p1 = Adeq_fixture::opr("P1"), p2 = Adeq_fixture::opr("P2");
  Adeq_fixture::builder b;
  b.calcul("a").calcul("b").place("a", on_operator(p1), 0).place("b", on_operator(p1), 1);
  adequation_graph& g = b.graph();
  adequation_graph c = copy_graph(g);
  operation_get_mut(c, b.id("a")).t_opn_operator = on_operator(p2);
  EXPECT_EQ(AT::operations_on_operator(c, on_operator(p1)), (std::vector<adeq_id>{b.id("b")}));
  EXPECT_EQ(AT::operations_on_operator(c, on_operator(p2)), (std::vector<adeq_id>{b.id("a")}));
  EXPECT_EQ(AT::operations_on_operator(g, on_operator(p1)), (std::vector<adeq_id>{b.id("b"), b.id("a")}));
  EXPECT_TRUE(AT::operations_on_operator(g, on_operator(p2)).empty());
  // Unplacing in the copy fails its look-ups only.
  AT::set_opn_operator(c, b.id("b"), std::nullopt);
  EXPECT_EQ(Adeq_fixture::failure_text([&] { AT::operations_on_operator(c, on_operator(p2)); }),
            "Adequationtypes.operations_on_operator error");
  EXPECT_EQ(AT::operations_on_operator(g, on_operator(p1)).size(), 2u);
}

TEST(AdeqResourceIndex, TheFirstFreeCopyIndexComesBackWhenABindingGoes) {
  Adeq_fixture::builder b;
  adequation_graph& g = b.graph();
  const adeq_path p{std::vector<std::string>{"Sync_P1_P2(int,1)"}};
  std::vector<adeq_id> ids;
  for (int i = 0; i < 5; ++i) {
    const std::int64_t ci = AT::get_fresh_copy_index_for_sync_opn(g, p);
    EXPECT_EQ(ci, i);
    const auto cls = Adeq_fixture::calcul("s");
    ids.push_back(operation_add(g, Adeq_fixture::operation(p, cls, {}, {}, ci)));
  }
  // A hidden binding keeps the key bound when the newer one goes.
  const adeq_id dup = operation_add(g, Adeq_fixture::operation(p, Adeq_fixture::calcul("s"), {}, {}, 1), true);
  operation_remove(g, dup);
  EXPECT_EQ(AT::get_fresh_copy_index_for_sync_opn(g, p), 5);
  operation_remove(g, ids[3]);
  EXPECT_EQ(AT::get_fresh_copy_index_for_sync_opn(g, p), 3);
  // Moving an operation to another path frees its key too.
  AT::set_opn_path(g, ids[1], adeq_path{"main", "elsewhere"});
  EXPECT_EQ(AT::get_fresh_copy_index_for_sync_opn(g, p), 1);
  // A copy answers as its source, and its own removals stay its own.
  adequation_graph c = copy_graph(g);
  operation_remove(c, ids[0]);
  EXPECT_EQ(AT::get_fresh_copy_index_for_sync_opn(c, p), 0);
  EXPECT_EQ(AT::get_fresh_copy_index_for_sync_opn(g, p), 1);
}

}  // namespace
