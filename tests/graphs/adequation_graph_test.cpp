/*
 * Checks the operation graph by small edits whose effects are then read back through ids, paths,
 * neighbour lists and failure texts. An operation gets its id when added, the index binds its path
 * and copy index to that id, and removals or path changes must keep records, dependences and index
 * in step. Bulk additions are compared with one-by-one additions over seeded random records. The
 * last tests write to a copied graph and to its source in turn, using shares_record to see which
 * records the two still hold in common.
 */
#include "graphs/adequation_graph.hpp"

#include <gtest/gtest.h>

#include <random>

#include "graphs/adeq_fixture.hpp"
#include "graphs/adequationtypes.hpp"

namespace {

using namespace Adequation_spec;
using Adeq_fixture::builder;
using Adeq_fixture::failure_text;
using Adeq_fixture::ids;
using Adeq_fixture::in;
using Adeq_fixture::operation;
using Adeq_fixture::out;
namespace AT = Adequationtypes;

// Builds an unplaced record at /main/<name> with one input "i" and one output "o", so that tests
// can link operations without declaring ports. Path and copy index together form the key: two
// calls with the same name and different copy indices do not clash.
adeq_operation op(const std::string& name, std::int64_t copy_index = 0) {
  return operation({"main", name}, Adeq_fixture::calcul(name), {in("i"), out("o")}, {}, copy_index);
}

// ---------------------------------------------------------------------------
// Ids and the index

TEST(AdequationGraph, IdsStartAtZeroAndAreNeverReused) {
  adequation_graph g = create_graph();
  EXPECT_EQ(operation_add(g, op("a")), 0);
  EXPECT_EQ(operation_add(g, op("b")), 1);
  operation_remove(g, 0);
  // The count of operations cannot serve as the next id: one operation is left here, yet the new
  // one gets 2, because id 0 stays retired after its removal.
  EXPECT_EQ(operation_add(g, op("c")), 2);
  EXPECT_EQ(graph_length(g), 2);
  EXPECT_FALSE(exists(g, 0));
  EXPECT_TRUE(exists(g, 2));
  EXPECT_EQ(get_next_id(g), 3);
  // Skips an id without adding anything: the next id goes from 3 to 4, so "d" gets 4 and id 3
  // stays absent.
  increase_next_id(g);
  EXPECT_EQ(operation_add(g, op("d")), 4);
}

TEST(AdequationGraph, DuplicatePathAndCopyIndexIsRefusedUnlessTheCheckIsSkipped) {
  adequation_graph g;
  operation_add(g, op("a"));
  EXPECT_EQ(failure_text([&] { operation_add(g, op("a")); }),
            "Internal Error [Adequation_spec.operation_add] An operation with path \"/main/a\" and copy_index 0 "
            "already exists.");
  // The refused addition used up no id, so the duplicate check has to come before the next id is
  // advanced.
  EXPECT_EQ(get_next_id(g), 1);
  // Same path with copy index 1 is another key, so it is accepted with the check on.
  EXPECT_EQ(operation_add(g, op("a", 1)), 1);
  EXPECT_EQ(get_opn_identifier_from_path(g, {"main", "a"}, 1), 1);
  // Skipping the check hides the older binding; removing the newer one
  // uncovers it again.
  EXPECT_EQ(operation_add(g, op("a"), true), 2);
  EXPECT_EQ(get_opn_identifier_from_path(g, {"main", "a"}), 2);
  operation_remove(g, 2);
  EXPECT_EQ(get_opn_identifier_from_path(g, {"main", "a"}), 0);
  // Operation 0 was the last one bound to copy index 0. The look-up now throws although copy index
  // 1 of the same path is still bound, since the copy index defaults to 0 and is matched exactly.
  operation_remove(g, 0);
  EXPECT_THROW(get_opn_identifier_from_path(g, {"main", "a"}), Not_found);
}

// Records added at once get the ids, index and failures of records added
// one by one: random paths and copy indices, repeated keys, and graphs that
// already hold operations.
TEST(AdequationGraph, RecordsAddedAtOnceAreIndexedAsOneByOne) {
  std::mt19937 rnd(3);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd); };
  // Turns a graph into comparable text: the id visible under each key, then the records, then the
  // next id. Including the next id catches a bulk addition that numbers records correctly but
  // leaves the counter wrong.
  const auto state = [](const adequation_graph& g) {
    std::vector<std::string> out;
    for (const auto& [k, b] : g.index.bindings())
      out.push_back(string_of_path(k.path) + "#" + std::to_string(k.copy_index) + "=" + std::to_string(b.latest));
    for (const auto& [id, o] : operations(g)) out.push_back(std::to_string(id) + " " + string_of_path(o->t_opn_path));
    out.push_back("next " + std::to_string(g.next_id));
    return out;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    adequation_graph one = create_graph(), all = create_graph();
    // Every third round starts from a graph holding 0 to 4 operations, so the bulk path must also
    // number and index from a non-zero start. Their names begin with "old" and cannot clash with
    // the random "o<number>" names, so a refusal comes from a repeat within the batch.
    const int before = round % 3 == 0 ? pick(5) : 0;
    for (int i = 0; i < before; ++i) {
      operation_add(one, op("old" + std::to_string(i)));
      operation_add(all, op("old" + std::to_string(i)));
    }
    std::vector<adeq_operation> ops;
    const int n = pick(60);
    // Odd rounds draw from 1000 names and mostly avoid repeats; even rounds draw from 40 names and
    // 3 copy indices, 120 keys for up to 59 records, so repeats are frequent.
    for (int i = 0; i < n; ++i) ops.push_back(op("o" + std::to_string(pick(round % 2 ? 1000 : 40)), pick(3)));
    // The loop ends at the first refused record, leaving the earlier ones in the graph. That
    // partial result is the reference for the bulk addition.
    const std::string failure_one = failure_text([&] {
      for (const auto& o : ops) operation_add(one, o);
    });
    EXPECT_EQ(failure_text([&] { operations_add(all, ops); }), failure_one);
    // Compared after a failure too: if the fifth record is the first repeat, both graphs must hold
    // the first four and the same next id.
    EXPECT_EQ(state(all), state(one));
  }
}

// Records added without their paths and indexed afterwards are indexed as if
// added one by one without the duplicate check: random keys, repeated keys
// (a later record hides an earlier one) and graphs that already hold
// operations.
TEST(AdequationGraph, RecordsIndexedAfterwardsAreIndexedAsOneByOne) {
  std::mt19937 rnd(5);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd); };
  const auto state = [](const adequation_graph& g) {
    std::vector<std::string> out;
    for (const auto& [k, b] : g.index.bindings()) {
      std::string line = string_of_path(k.path) + "#" + std::to_string(k.copy_index) + "=" + std::to_string(b.latest);
      // The hidden ids are compared as well as the visible one, because a wrong order among them
      // would show only once the newer operation is removed. A key without older bindings may have
      // no hidden list, hence the test before reading it.
      if (b.hidden)
        for (adeq_id h : *b.hidden) line += " " + std::to_string(h);
      out.push_back(std::move(line));
    }
    out.push_back("next " + std::to_string(g.next_id));
    return out;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    adequation_graph one = create_graph(), later = create_graph();
    const int before = round % 3 == 0 ? pick(5) : 0;
    for (int i = 0; i < before; ++i) {
      // These names come from the same "o<number>" family as the random ones below, so a later
      // record can hide an operation that was in the graph beforehand.
      operation_add(one, op("o" + std::to_string(i)));
      operation_add(later, op("o" + std::to_string(i)));
    }
    std::vector<adeq_id> added;
    const int n = pick(60);
    for (int i = 0; i < n; ++i) {
      // Built once and given to both graphs: each call of pick advances the generator, so building
      // it twice would add different records.
      const adeq_operation o = op("o" + std::to_string(pick(round % 2 ? 1000 : 40)), pick(3));
      operation_add(one, o, true);
      added.push_back(operation_add_unindexed(later, o));
    }
    // The ids are passed in the order of addition, which is increasing. Until this call the new
    // records have ids but cannot be found by path.
    index_operations(later, added);
    EXPECT_EQ(state(later), state(one));
  }
}

TEST(AdequationGraph, OperationsComeInDecreasingIdOrderAndIterationInIncreasingOrder) {
  adequation_graph g;
  for (const char* n : {"a", "b", "c"}) operation_add(g, op(n));
  std::vector<adeq_id> listed;
  for (const auto& [id, record] : operations(g)) {
    listed.push_back(id);
    // Names were added in alphabetical order, so id 0 is "a" and id 2 is "c"; this ties each
    // listed id to its own record, not just to the right order.
    EXPECT_EQ(record->t_opn_path.back(), std::string(1, static_cast<char>('a' + id)));
  }
  EXPECT_EQ(listed, (std::vector<adeq_id>{2, 1, 0}));
  std::vector<adeq_id> visited;
  iteri_graph([&](adeq_id id, const adeq_operation&) { visited.push_back(id); }, g);
  EXPECT_EQ(visited, (std::vector<adeq_id>{0, 1, 2}));
  // The fold appends on the right, so "abc" shows that it visits ids in increasing order, as
  // iteri_graph does and unlike the list from operations.
  EXPECT_EQ(
      fold_graph([](const adeq_operation& o, std::string acc) { return acc + o.t_opn_path.back(); }, g, std::string()),
      "abc");
}

TEST(AdequationGraph, IterationSeesChangesMadeByTheVisitButNotTheOperationsItAdds) {
  adequation_graph g;
  for (int i = 0; i < 200; ++i) operation_add(g, op("o" + std::to_string(i)));
  operation_remove(g, 64);  // empties no chunk; 128..191 below are a whole chunk
  for (adeq_id id = 128; id < 192; ++id) operation_remove(g, id);
  std::int64_t visits = 0;
  iteri_graph(
      [&](adeq_id id, const adeq_operation&) {
        ++visits;
        // Changes the graph from inside its own visit: id 1 goes before it is reached, and "late"
        // gets id 200, beyond the ids present at the start.
        if (id == 0) {
          operation_remove(g, 1);
          operation_add(g, op("late"));
        }
        AT::set_opn_rank(g, id, id);
      },
      g);
  // 200 operations less id 64, the 64 ids from 128 to 191, and id 1 removed during the visit: 134
  // visits.
  EXPECT_EQ(visits, 200 - 1 - 64 - 1);
  EXPECT_EQ(AT::get_opn_rank(g, 199), 199);
  // A visit to "late" would have set its rank to 200; the 0 shows that it was added but not
  // visited.
  EXPECT_EQ(AT::get_opn_rank(g, 200), 0);
}

TEST(AdequationGraph, AbsentIdsFailWithTheirInternalErrors) {
  adequation_graph g;
  EXPECT_EQ(failure_text([&] { operation_get(g, 7); }), "Internal error [Not_found (7) Adequation_spec.operation_get]");
  EXPECT_EQ(failure_text([&] { set_operation_operator(g, 3, std::nullopt); }),
            "Internal error [Adequation_spec.set_operation_operator #3]");
  EXPECT_EQ(failure_text([&] { operation_cond_set(g, 4, {}); }),
            "Internal error [Adequation_spec.operation_cond_set #4]");
  EXPECT_EQ(failure_text([&] { operation_remove(g, 5); }), "Internal error [Adequation_spec.operation_remove #5]");
  // A negative id must fail like an absent one, with the id in the text, and not be used as a
  // position in the storage.
  EXPECT_EQ(failure_text([&] { operation_get(g, -1); }),
            "Internal error [Not_found (-1) Adequation_spec.operation_get]");
}

TEST(AdequationGraph, UniquePathTakesTheFirstFreeSuffix) {
  adequation_graph g;
  // A free path comes back unchanged; a suffix is tried only when the path itself is taken.
  EXPECT_EQ(unique_path(g, {"main", "g"}), (adeq_path{"main", "g"}));
  operation_add(g, op("g"));
  operation_add(g, op("g_1"));
  operation_add(g, op("g_2", 1));  // a copy does not take the path
  EXPECT_EQ(unique_path(g, {"main", "g"}), (adeq_path{"main", "g_2"}));
  operation_add(g, op("g_2"));
  EXPECT_EQ(unique_path(g, {"main", "g"}), (adeq_path{"main", "g_3"}));
  // A removed operation frees its path again.
  operation_remove(g, get_opn_identifier_from_path(g, {"main", "g_1"}));
  // The search restarts from the lowest suffix: g and g_2 are taken, but g_1 has just been freed,
  // so the answer drops back from g_3 to g_1. An answer remembered from the previous call would be
  // wrong here.
  EXPECT_EQ(unique_path(g, {"main", "g"}), (adeq_path{"main", "g_1"}));
  EXPECT_EQ(failure_text([&] { unique_path(g, {}); }), "Invalid path");
}

TEST(AdequationGraph, ARenamedOperationIsFoundUnderItsNewPath) {
  adequation_graph g;
  const adeq_id send = operation_add(g, op("send"));
  // The new path is computed first, then the operation is moved to it. The move must rebind the
  // index as well as change the record, otherwise the two look-ups below would still see the old
  // path.
  AT::set_opn_path(g, send, unique_path(g, {"Send_P1_P2(x)"}));
  EXPECT_EQ(get_opn_identifier_from_path(g, {"Send_P1_P2(x)"}), send);
  EXPECT_THROW(get_opn_identifier_from_path(g, {"main", "send"}), Not_found);
  // A second send of the same data gets another path.
  const adeq_id again = operation_add(g, op("again"));
  AT::set_opn_path(g, again, unique_path(g, {"Send_P1_P2(x)"}));
  EXPECT_EQ(AT::get_opn_path(g, again), (adeq_path{"Send_P1_P2(x)_1"}));
  // Both operations have moved away and nothing else is bound to /main/send, so the path is free
  // without a suffix.
  EXPECT_EQ(unique_path(g, {"main", "send"}), (adeq_path{"main", "send"}));
  EXPECT_EQ(failure_text([&] { AT::set_opn_path(g, 9, {"x"}); }), "Internal error [Adequationtypes.set_opn_path #9]");
}

TEST(AdequationGraph, UniquePathOfAFreshCopyKeepsTheSourcesAnswer) {
  adequation_graph g;
  operation_add(g, op("w"));
  // Asked before the copy is made, so that anything the graph keeps from this search is already
  // there when it is copied. The copy then takes w_1 and must move on to w_2, while the source
  // still answers w_1.
  EXPECT_EQ(unique_path(g, {"main", "w"}), (adeq_path{"main", "w_1"}));
  adequation_graph c = copy_graph(g);
  operation_add(c, op("w_1"));
  EXPECT_EQ(unique_path(c, {"main", "w"}), (adeq_path{"main", "w_2"}));
  EXPECT_EQ(unique_path(g, {"main", "w"}), (adeq_path{"main", "w_1"}));
}

// ---------------------------------------------------------------------------
// Tests and orders

TEST(AdequationGraph, ConditionTests) {
  const auto p = out("p"), q = out("q"), p_again = out("p");
  using Adeq_fixture::cond;
  const adeq_condition none = Adeq_fixture::unconditioned();
  struct Case {
    adeq_condition a, b;
    bool equal, exclusive;
  };
  // Two conditions are equal when their data and value both match, and exclusive when the data
  // match but the values differ. Different data give neither, whether the id or the port differs.
  // Two conditions without data count as having the same data, so values 1 and 0 exclude each
  // other.
  const Case cases[] = {
      {cond(1, p, 1), cond(1, p, 2), false, true},
      {cond(1, p, 1), cond(1, p_again, 1), true, false},  // ports compare by name and direction
      {cond(1, p, 1), cond(2, q, 2), false, false},
      {cond(1, p, 1), cond(1, q, 2), false, false},
      {none, none, true, false},
      {adeq_condition{std::nullopt, 1}, adeq_condition{std::nullopt, 0}, false, true},
      {none, cond(1, p, 1), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(condition_equal(c.a, c.b), c.equal);
    EXPECT_EQ(condition_exclusive(c.a, c.b), c.exclusive);
  }
  EXPECT_TRUE(condition_list_equal({cond(1, p, 1), none}, {cond(1, p, 1), none}));
  // Lists are compared position by position: the same conditions in another order are not equal,
  // and neither is a list that only begins the other.
  EXPECT_FALSE(condition_list_equal({cond(1, p, 1), none}, {none, cond(1, p, 1)}));
  EXPECT_FALSE(condition_list_equal({cond(1, p, 1)}, {cond(1, p, 1), none}));
}

TEST(AdequationGraph, DataAndDependenceComparisons) {
  const auto a = out("a"), b = out("b");
  // The id decides first: 1 comes before 2 even though port "b" sorts after "a". The port name
  // matters only when the ids are equal, as in the next check.
  EXPECT_EQ(data_compare({1, b}, {2, a}), -1);
  EXPECT_EQ(data_compare({2, a}, {2, b}), -1);
  EXPECT_EQ(data_compare({2, a}, {2, out("a")}), 0);
  EXPECT_TRUE(data_equal({2, a}, {2, out("a")}));
  EXPECT_FALSE(data_equal({2, a}, {2, in("a")}));
  const auto d = Adeq_fixture::dependence(0, a, 1, in("i"));
  auto other_kind = d;
  other_kind.cls.kind = Types::dependence_class::Precedence;
  auto other_port = d;
  other_port.destination_port = in("j");
  // Equal although the output port is a separately built object and the last argument is given as
  // false: the comparison looks at ends, ports and kind.
  EXPECT_TRUE(dependence_equal(d, Adeq_fixture::dependence(0, out("a"), 1, in("i"), false)));
  EXPECT_FALSE(dependence_equal(d, other_kind));
  EXPECT_FALSE(dependence_equal(d, other_port));
  // Only the two operation ids count here, so a different destination port makes no difference.
  EXPECT_TRUE(dependence_operations_equal(d, other_port));
  EXPECT_EQ(string_of_path({"main", "a", "b"}), "/main/a/b");
  EXPECT_EQ(string_of_path({}), "");
}

// ---------------------------------------------------------------------------
// Removal

TEST(AdequationGraph, RemovingOneOfTwoDependencesBetweenTheSameOperationsKeepsTheOther) {
  builder b;
  b.calcul("a", {out("o1"), out("o2")}).calcul("b", {in("i1"), in("i2")});
  b.dep("a", "o1", "b", "i1").dep("a", "o2", "b", "i2");
  adequation_graph& g = b.graph();
  const adeq_id a = b.id("a"), bb = b.id("b");
  // Held by value, since it is passed again below after the graph has dropped it.
  const adeq_dependence first = AT::get_opn_succ_dependences(g, a).to_vector().back();
  dependence_remove(g, first);
  EXPECT_EQ(AT::get_opn_succ_dependences(g, a).size(), 1u);
  EXPECT_EQ(AT::get_opn_pred_dependences(g, bb).size(), 1u);
  // The operations stay neighbours while the second dependence links them; the id lists may lose
  // an entry only with the last dependence between the two.
  EXPECT_EQ(ids(AT::successors(g, a)), (std::vector<adeq_id>{bb}));
  EXPECT_EQ(ids(AT::predecessors(g, bb)), (std::vector<adeq_id>{a}));
  // Removing a dependence that is not there changes nothing.
  dependence_remove(g, first);
  EXPECT_EQ(ids(AT::successors(g, a)), (std::vector<adeq_id>{bb}));
}

TEST(AdequationGraph, DependenceRemovalChecksBothEndsBeforeChangingAnything) {
  builder b;
  b.calcul("a").calcul("b").dep("a", "o", "b", "i");
  adequation_graph& g = b.graph();
  auto d = AT::get_opn_succ_dependences(g, b.id("a")).front();
  d.destination = 9;
  EXPECT_EQ(failure_text([&] { dependence_remove(g, d); }),
            "Internal error [Adequation_spec.dependence_remove (dopn) #9]");
  // Both ends are absent now, and the failure names the source, so the source is checked first.
  d.source = 8;
  EXPECT_EQ(failure_text([&] { dependence_remove(g, d); }),
            "Internal error [Adequation_spec.dependence_remove (sopn) #8]");
  // The first attempt had a valid source and a missing destination. The dependence is still in the
  // source's list, so nothing was removed before the second check failed.
  EXPECT_EQ(AT::get_opn_succ_dependences(g, b.id("a")).size(), 1u);
}

TEST(AdequationGraph, RemovingAnOperationUnlinksItsDependencesAndIndexBinding) {
  builder b;
  b.calcul("a").calcul("b").calcul("c").calcul("self");
  // b sits on the way from a to c, but a also reaches c directly, so that link must survive b's
  // removal. The operation "self" is its own predecessor and successor, which makes its removal
  // unlink a record from itself.
  b.dep("a", "o", "b", "i").dep("b", "o", "c", "i").dep("a", "o", "c", "i").dep("self", "o", "self", "i");
  adequation_graph& g = b.graph();
  operation_remove(g, b.id("b"));
  EXPECT_EQ(ids(AT::successors(g, b.id("a"))), (std::vector<adeq_id>{b.id("c")}));
  EXPECT_EQ(ids(AT::predecessors(g, b.id("c"))), (std::vector<adeq_id>{b.id("a")}));
  EXPECT_EQ(AT::get_opn_succ_dependences(g, b.id("a")).size(), 1u);
  EXPECT_THROW(get_opn_identifier_from_path(g, {"main", "b"}), Not_found);
  operation_remove(g, b.id("self"));
  EXPECT_EQ(graph_length(g), 2);
}

TEST(AdequationGraph, RemovingAnOperationWhoseNeighbourIsGoneChangesNothing) {
  builder b;
  b.calcul("gone").calcul("x").calcul("y").dep("gone", "o", "x", "i").dep("x", "o", "y", "i");
  adequation_graph& g = b.graph();
  AT::set_opn_status(g, b.id("gone"), false);
  clean_operations_and_dependences(g);  // leaves x's dependence from "gone"
  EXPECT_EQ(failure_text([&] { operation_remove(g, b.id("x")); }), "Internal error [Adequation_spec.operation_remove]");
  EXPECT_TRUE(exists(g, b.id("x")));
  // The failure must come before any unlinking: x has a live neighbour y, and y still lists x.
  EXPECT_EQ(ids(AT::predecessors(g, b.id("y"))), (std::vector<adeq_id>{b.id("x")}));
}

// ---------------------------------------------------------------------------
// Clean-up

TEST(AdequationGraph, CleanUpWithEverythingKeptChangesNothingAndCopiesNoRecord) {
  builder b;
  b.calcul("a").calcul("b").dep("a", "o", "b", "i");
  adequation_graph& g = b.graph();
  adequation_graph c = copy_graph(g);
  clean_operations_and_dependences(c);
  EXPECT_EQ(graph_length(c), 2);
  // Still sharing the records with the source shows that the clean-up did not ask for write access
  // to operations it had no reason to change.
  EXPECT_TRUE(c.operations.shares_record(g.operations, b.id("a")));
  EXPECT_TRUE(c.operations.shares_record(g.operations, b.id("b")));
}

TEST(AdequationGraph, CleanUpDropsDeadOperationsWithTheirBindingsAndUnkeptDependences) {
  builder b;
  b.calcul("a").calcul("b").calcul("dead").dep("a", "o", "b", "i", false).dep("dead", "o", "b", "i");
  adequation_graph& g = b.graph();
  AT::set_opn_status(g, b.id("dead"), false);
  clean_operations_and_dependences(g);
  EXPECT_FALSE(exists(g, b.id("dead")));
  EXPECT_THROW(get_opn_identifier_from_path(g, {"main", "dead"}), Not_found);
  EXPECT_TRUE(AT::get_opn_succ_dependences(g, b.id("a")).empty());
  // The dependence from the dropped operation stays, as do the id lists.
  EXPECT_EQ(AT::get_opn_pred_dependences(g, b.id("b")).size(), 1u);
  // The id lists are not trimmed: "a" is still listed although its dependence was dropped, and
  // "dead" although the operation is gone. The later link comes first.
  EXPECT_EQ(ids(AT::predecessors(g, b.id("b"))), (std::vector<adeq_id>{b.id("dead"), b.id("a")}));
  EXPECT_EQ(ids(AT::successors(g, b.id("a"))), (std::vector<adeq_id>{b.id("b")}));
  // The freed path can be used again.
  EXPECT_EQ(unique_path(g, {"main", "dead"}), (adeq_path{"main", "dead"}));
}

// ---------------------------------------------------------------------------
// Copies

TEST(AdequationGraph, CopiesAreIndependent) {
  builder b;
  b.calcul("a").calcul("b").dep("a", "o", "b", "i");
  adequation_graph& g = b.graph();
  const adeq_id a = b.id("a"), bb = b.id("b");
  const auto p1 = Adeq_fixture::opr("P1");
  adequation_graph c = copy_graph(g);
  EXPECT_EQ(get_next_id(c), get_next_id(g));
  EXPECT_EQ(get_opn_identifier_from_path(c, {"main", "b"}), get_opn_identifier_from_path(g, {"main", "b"}));
  EXPECT_TRUE(c.operations.shares_record(g.operations, a));

  set_operation_operator(c, a, Adeq_fixture::on_operator(p1));
  AT::set_opn_rank(c, a, 4);
  // The first write gave the copy its own record of a; b, not yet written, is still shared.
  EXPECT_FALSE(c.operations.shares_record(g.operations, a));
  EXPECT_TRUE(c.operations.shares_record(g.operations, bb));
  EXPECT_FALSE(AT::get_opn_operator(g, a).has_value());
  EXPECT_EQ(AT::get_opn_rank(g, a), 0);
  EXPECT_TRUE(AT::get_opn_operator(c, a).has_value());

  // Adding, linking and removing in the copy leave the source as it was.
  const adeq_id x = operation_add(c, op("x"));
  AT::dependence_add(c, Adeq_fixture::dependence(bb, AT::port_get(c, bb, "o", Types::direction::Out), x,
                                                 AT::port_get(c, x, "i", Types::direction::In)));
  operation_remove(c, a);
  EXPECT_EQ(get_next_id(g), 2);
  EXPECT_FALSE(exists(g, x));
  EXPECT_THROW(get_opn_identifier_from_path(g, {"main", "x"}), Not_found);
  EXPECT_TRUE(AT::successors(g, bb).empty());
  EXPECT_EQ(ids(AT::successors(g, a)), (std::vector<adeq_id>{bb}));
  EXPECT_EQ(ids(AT::successors(c, bb)), (std::vector<adeq_id>{x}));

  // Changes in the source do not reach the copy either.
  AT::set_opn_rank(g, bb, 9);
  EXPECT_EQ(AT::get_opn_rank(c, bb), 0);
}

TEST(AdequationGraph, ACopyOfACopyAndTheSourceChangeSeparately) {
  adequation_graph g;
  for (int i = 0; i < 300; ++i) operation_add(g, op("o" + std::to_string(i)));
  adequation_graph c1 = copy_graph(g);
  adequation_graph c2 = copy_graph(c1);
  AT::set_opn_rank(g, 100, 1);
  AT::set_opn_rank(c1, 100, 2);
  AT::set_opn_rank(c2, 100, 3);
  EXPECT_EQ(AT::get_opn_rank(g, 100), 1);
  EXPECT_EQ(AT::get_opn_rank(c1, 100), 2);
  EXPECT_EQ(AT::get_opn_rank(c2, 100), 3);
  // Separation is by record: 100 was written in all three graphs, yet its neighbour 101 is still
  // common to both copies, and 299 is shared across two successive copies.
  EXPECT_TRUE(c1.operations.shares_record(c2.operations, 101));
  EXPECT_TRUE(g.operations.shares_record(c2.operations, 299));
}

}  // namespace
