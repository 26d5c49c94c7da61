/*
 * Builds definitions with the fixture tree, changes their bodies through the functions of
 * Definition, and reads the result back as names, edges and counts. A body holds references and
 * the dependences between them; a conditioned definition holds one body for each condition.
 * Changes reach beyond the body itself, to the callers of the referenced definition, the classes
 * of its ports and the period of the main reference, and the tests follow those effects too. The
 * last test requires filling a body in bulk to match filling it step by step.
 */
#include <gtest/gtest.h>

#include "common/definition.hpp"
#include "common/failure.hpp"
#include "defmodel_fixture.hpp"

namespace {

using Basictypes::dependence;
using Basictypes::vertex;
using Cond::cond;
using Defmodel_fixture::auto_edges;
using Defmodel_fixture::make_port;
using Defmodel_fixture::names;
using Defmodel_fixture::tree;
using Defmodel_fixture::failure_text;
using Defmodel_fixture::user_edges;
using Definition::Function;
using Nport::nport_class;
using Nport::nport_dir;

Definition::def_body& body(Definition::definition& d) { return Definition::select_body(std::nullopt, d); }

}  // namespace

TEST(Body, NewBodyAndReferenceOrders) {
  tree t;
  auto& f = t.def("f", Function{});
  auto& top = t.def("top", Function{});
  // A new body is not an empty graph: it already has its two boundary vertices, with no edge
  // between them.
  EXPECT_EQ(body(top).get_graph().nb_vertex(), 2);
  EXPECT_EQ(body(top).get_graph().nb_edges(), 0);
  EXPECT_TRUE(Definition::Body::get_references(body(top)).empty());
  EXPECT_EQ(body(top).owner, &top);
  const vertex k0 = t.ref(top, "k0", f);
  const vertex k1 = t.ref(top, "k1", f);
  const vertex k2 = t.ref(top, "k2", f);
  // The list gives the newest reference first, while find_reference and fold_reference below go
  // from the oldest: an always-true search stops at k0 and the fold builds "k0k1k2".
  EXPECT_EQ(names(Definition::get_references(std::nullopt, top)), (std::vector<std::string>{"k2", "k1", "k0"}));
  EXPECT_EQ(Reference::get_name(Definition::find_reference([](const vertex&) { return true; }, std::nullopt, top)),
            "k0");
  EXPECT_THROW(Definition::find_reference([](const vertex&) { return false; }, std::nullopt, top), Not_found);
  EXPECT_EQ(Definition::Body::fold_reference([](const vertex& v, std::string s) { return s + Reference::get_name(v); },
                                             body(top), std::string()),
            "k0k1k2");
  EXPECT_TRUE(Definition::mem_reference(k1, std::nullopt, top));
  // A boundary vertex is in the graph but does not count as a reference.
  EXPECT_FALSE(Definition::mem_reference(Reference::datap(body(top)), std::nullopt, top));
  // Every Call vertex comes before every boundary vertex, whatever the ids.
  auto& later = t.def("later", Function{});
  EXPECT_LT(Basictypes::compare(k2, Reference::datap(body(later))), 0);
  // Among boundary vertices the kind decides before the definition: the datap of the later
  // definition still precedes the datac of the earlier one. Within one kind the earlier definition
  // comes first.
  EXPECT_LT(Basictypes::compare(Reference::datap(body(later)), Reference::datac(body(top))), 0);
  EXPECT_LT(Basictypes::compare(Reference::datap(body(top)), Reference::datap(body(later))), 0);
  // The two vertices are unequal under compare but hash alike, so a hash alone must not be used to
  // tell boundary vertices apart.
  EXPECT_EQ(Basictypes::hash(Reference::datap(body(top))), Basictypes::hash(Reference::datap(body(later))));
  (void)k0;
  (void)k2;
}

TEST(Body, OneEdgePerPairOfPortsWhateverTheClass) {
  tree t;
  auto& f = t.def("f", Function{}, {"a"}, {"o"});
  auto& top = t.def("top", Function{});
  const vertex r1 = t.ref(top, "r1", f);
  const vertex r2 = t.ref(top, "r2", f);
  t.link(top, r1, "o", r2, "a", nport_class::Data);
  // The second link joins the same two ports, so it is dropped and the class of the first, Data,
  // stands.
  t.link(top, r1, "o", r2, "a", nport_class::Precedence);
  // The fold also passes over the automatic dependences, which are filtered out here to leave
  // those the test made.
  const auto edges = Definition::fold_dependences(
      [](const dependence& e, std::vector<dependence> acc) {
        if (!Dependency::is_automatic(e)) acc.push_back(e);
        return acc;
      },
      std::nullopt, top, std::vector<dependence>());
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].label.cls, nport_class::Data);
  // The search is by the two ends and their ports, without a class. The direction counts: the same
  // ports with r1 and r2 swapped are not found.
  const dependence found = Definition::find_dependence(r1, tree::find(f, "o", {nport_dir::Out}), r2,
                                                       tree::find(f, "a", {nport_dir::In}), std::nullopt, top);
  EXPECT_EQ(Dependency::to_string(found), "r1.o --> r2.a");
  EXPECT_THROW(Definition::find_dependence(r2, tree::find(f, "o", {nport_dir::Out}), r1,
                                           tree::find(f, "a", {nport_dir::In}), std::nullopt, top),
               Not_found);
  EXPECT_TRUE(Definition::mem_dependence(found, std::nullopt, top));
  EXPECT_EQ(Definition::nb_predecessors(r2, tree::find(f, "a", {nport_dir::In}), std::nullopt, top), 1);
  // r2 is already fed by r1 and gets no automatic predecessor; r1 is fed by nothing and gets one
  // on its precedence port.
  EXPECT_EQ(Definition::nb_predecessors(r2, Nport::precedence_in_port(), std::nullopt, top), 0);
  EXPECT_EQ(Definition::nb_predecessors(r1, Nport::precedence_in_port(), std::nullopt, top), 1);  // automatic
}

TEST(Body, IterateDependencesSwitchPortClasses) {
  tree t;
  auto& f = t.def("f", Function{}, {"a", "b"}, {"o"});
  auto& top = t.def("top", Function{});
  const vertex r = t.ref(top, "r", f);
  // Looks the port up in f on each call: the class is kept on the port of the definition, not on
  // the reference r.
  const auto port = [&](const std::string& n, nport_dir d) { return tree::find(f, n, {d}); };
  const dependence first = tree::dep(r, "o", r, "a", nport_class::Iterate);
  const dependence second = tree::dep(r, "o", r, "b", nport_class::Iterate);
  Definition::add_dependence(first, std::nullopt, top);
  EXPECT_EQ(port("o", nport_dir::Out)->cls, nport_class::Iterate);
  EXPECT_EQ(port("a", nport_dir::In)->cls, nport_class::Iterate);
  Definition::add_dependence(second, std::nullopt, top);
  // o stays Iterate because `second` still leaves from it, while a has no iterate dependence left
  // and goes back to Data. Restoring both ends without looking at the remaining edges would break
  // `second`.
  Definition::remove_dependence(first, std::nullopt, top);
  EXPECT_EQ(port("o", nport_dir::Out)->cls, nport_class::Iterate);
  EXPECT_EQ(port("a", nport_dir::In)->cls, nport_class::Data);
  EXPECT_EQ(port("b", nport_dir::In)->cls, nport_class::Iterate);
  // With the last iterate dependence gone, both of its ports return to Data.
  Definition::remove_dependence_list({second}, std::nullopt, top);
  EXPECT_EQ(port("o", nport_dir::Out)->cls, nport_class::Data);
  EXPECT_EQ(port("b", nport_dir::In)->cls, nport_class::Data);
  // The removal looks at the source vertex in the graph.
  const vertex loose = Reference::create("loose", f, {});
  EXPECT_EQ(failure_text([&] {
              Definition::remove_dependence(tree::dep(loose, "o", r, "a", nport_class::Iterate), std::nullopt, top);
            }),
            "Invalid_argument: fold_succ_e : vertex not in graph");
}

TEST(Body, DependenceTexts) {
  tree t;
  auto& f = t.def("f", Function{}, {"y"}, {"o"});
  auto& top = t.def("top", Function{}, {"x"}, {"z"});
  const vertex r = t.ref(top, "r", f);
  // A port on the boundary is written by its name alone, a port of a reference with the
  // reference's name in front.
  EXPECT_EQ(Dependency::to_string(tree::dep(t.in(top), "x", r, "y")), "x --> r.y");
  EXPECT_EQ(Dependency::to_string(tree::dep(r, "o", t.out(top), "z")), "r.o --> z");
  EXPECT_EQ(Cond::to_string(make_port("c", nport_dir::In), 2), "c = 2");
  const dependence d = tree::dep(t.in(top), "x", r, "y");
  // Only the class is given, so the rest is carried over from d, as the destination port y shows.
  // The class Precedence is enough to make the copy count as automatic.
  const dependence e = Dependency::create_with({.cls = nport_class::Precedence}, d);
  EXPECT_EQ(e.label.cls, nport_class::Precedence);
  EXPECT_TRUE(Dependency::is_automatic(e));
  EXPECT_FALSE(Dependency::is_automatic(d));
  EXPECT_EQ(Dependency::get_prt_dst(e)->name, "y");
}

TEST(Body, ConditionAlternatives) {
  tree t;
  auto& f = t.def("f", Function{});
  auto& d = t.def("d", Function{}, {"c"}, {});
  // Added while d still has a single body; the test follows this reference through all the changes
  // of alternatives to show that it is never lost.
  const vertex kept = t.ref(d, "kept", f);
  const Nport::nport port = tree::find(d, "c", {nport_dir::In});
  const cond c1{port, 1}, c2{port, 2}, c3{port, 3};

  Definition::add_condition(c1, d);  // the existing body becomes c1's
  EXPECT_TRUE(Definition::is_conditioning(d));
  EXPECT_EQ(names(Definition::get_references(c1, d)), std::vector<std::string>{"kept"});
  Definition::add_condition(c2, d);  // a new empty body in front
  EXPECT_TRUE(Definition::get_references(c2, d).empty());
  EXPECT_TRUE(Definition::get_conditioning_port(d).same(port));
  // The port passed here is a separate object built with the same name and direction, so this
  // query compares content, not identity.
  EXPECT_TRUE(Definition::is_conditioning_port(make_port("c", nport_dir::In), d));
  // Adding a condition twice is refused; otherwise two bodies would answer to the same condition.
  EXPECT_EQ(failure_text([&] { Definition::add_condition(c1, d); }),
            "Failure: add_condition: contition already exists");
  Definition::add_condition(c3, d);
  const std::vector<cond> conds = Definition::get_conditions(d);
  ASSERT_EQ(conds.size(), 3u);
  // New conditions go in front, so the order is 3, 2, 1. The neighbours checked below follow from
  // it.
  EXPECT_EQ(conds[0].value, 3);
  EXPECT_EQ(conds[2].value, 1);

  // The neighbour shown after a removal.
  EXPECT_EQ(Definition::next_condition(c3, d)->value, 2);
  EXPECT_EQ(Definition::next_condition(c2, d)->value, 1);
  EXPECT_EQ(Definition::next_condition(c1, d)->value, 2);
  EXPECT_EQ(failure_text([&] { Definition::next_condition(cond{port, 9}, d); }), "Failure: next_condition");

  // Without a condition, searches fail or cover every alternative.
  EXPECT_EQ(failure_text([&] { Definition::find_reference([](const vertex&) { return true; }, std::nullopt, d); }),
            "Invalid_argument: Utils.do_or_fail");
  EXPECT_TRUE(Definition::exists_reference([](const vertex& v) { return Reference::get_name(v) == "kept"; },
                                           std::nullopt, d));
  // Even an always-true test fails here, because the body of c2 holds no reference.
  EXPECT_FALSE(Definition::exists_reference([](const vertex&) { return true; }, c2, d));
  EXPECT_THROW(Definition::get_references(cond{port, 9}, d), Not_found);
  // Only the first 24 characters, the fixed start of the message, are compared.
  EXPECT_EQ(failure_text([&] { Definition::get_impl(c1, f); }).substr(0, 24), "Failure: Internal error ");
  EXPECT_EQ(&Definition::select_body(c1, f), &body(f));  // an unconditioned body, whatever the condition
  // In the order 3, 2, 1 the first value below 3 is 2.
  EXPECT_EQ(Definition::find_condition([](const cond& c) { return c.value < 3; }, d).value, 2);
  EXPECT_THROW(Definition::find_condition([](const cond&) { return true; }, f), Not_found);
  // The function adds 1 for a real condition and 100 for none. Three alternatives give 3; an
  // unconditioned definition is visited once, without a condition, and gives 100.
  EXPECT_EQ(Definition::fold_conditions([](const Definition::opt_cond& c, int n) { return n + (c ? 1 : 100); }, d, 0), 3);
  EXPECT_EQ(Definition::fold_conditions([](const Definition::opt_cond& c, int n) { return n + (c ? 1 : 100); }, f, 0),
            100);

  Definition::remove_condition(c2, d);
  Definition::remove_condition(c3, d);
  EXPECT_EQ(Definition::get_conditions(d).size(), 1u);
  // With one alternative left there is no neighbour to show, which is an empty result and not a
  // failure.
  EXPECT_FALSE(Definition::next_condition(c1, d).has_value());
  Definition::remove_condition(c1, d);  // the last one: back to a single body
  EXPECT_FALSE(Definition::is_conditioning(d));
  // The body of c1 becomes the single body again, so its contents survive the removal of the last
  // condition.
  EXPECT_EQ(names(Definition::get_references(std::nullopt, d)), std::vector<std::string>{"kept"});
  EXPECT_EQ(failure_text([&] { Definition::remove_condition(c1, d); }),
            "Invalid_argument: remove_condition: no such condition");
  EXPECT_EQ(failure_text([&] { Definition::get_conditioning_port(d); }), "Invalid_argument: get_conditioning_port");
  (void)kept;
}

// The bodies are found by the value of their condition: a value removed
// finds nothing, a value added again finds its new body, and conditions of
// one value on two ports stay told apart.
TEST(Body, AlternativesFoundByValueAndPort) {
  tree t;
  auto& d = t.def("d", Function{}, {"c", "e"}, {});
  const Nport::nport c = tree::find(d, "c", {nport_dir::In});
  const Nport::nport e = tree::find(d, "e", {nport_dir::In});
  // Values 0 to 999 on port c, so 1000 below is the first value without a body.
  for (std::int64_t v = 0; v < 1000; ++v) Definition::add_condition(cond{c, v}, d);
  Definition::add_condition(cond{e, 7}, d);
  // Both conditions have the value 7; a lookup by value alone would return the same body for the
  // two ports.
  EXPECT_NE(&Definition::select_body(cond{c, 7}, d), &Definition::select_body(cond{e, 7}, d));
  EXPECT_THROW(Definition::select_body(cond{e, 8}, d), Not_found);
  EXPECT_THROW(Definition::select_body(cond{c, 1000}, d), Not_found);

  Definition::remove_condition(cond{c, 7}, d);
  // Removing 7 on port c must leave the body for 7 on port e in place, as the next line checks.
  EXPECT_THROW(Definition::select_body(cond{c, 7}, d), Not_found);
  EXPECT_NO_THROW(Definition::select_body(cond{e, 7}, d));
  Definition::remove_condition(cond{c, 500}, d);
  EXPECT_THROW(Definition::select_body(cond{c, 500}, d), Not_found);
  Definition::add_condition(cond{c, 500}, d);
  // The value comes back with a new empty body, not with the one that was removed.
  EXPECT_TRUE(Definition::get_references(cond{c, 500}, d).empty());
  EXPECT_EQ(Definition::get_conditions(d).front().value, 500);  // added in front, as every new one
  // 1000 conditions on c and one on e make 1001; 7 and 500 were removed and 500 was added again,
  // which leaves 1000.
  EXPECT_EQ(Definition::get_conditions(d).size(), 1000u);
}

TEST(Body, RemovedAlternativeLeavesNoCallersBehind) {
  tree t;
  auto& f = t.def("f", Function{});
  auto& d = t.def("d", Function{}, {"c"}, {});
  const auto conds = tree::condition(d, "c", {1, 2});
  t.ref(d, "one", f, conds[0]);
  t.ref(d, "two", f, conds[1]);
  EXPECT_EQ(names(Definition::get_callers(f)), (std::vector<std::string>{"two", "one"}));
  // Removing an alternative also has to detach the references in its body, or f would go on
  // listing a caller whose body is gone.
  Definition::remove_condition(conds[1], d);
  EXPECT_EQ(names(Definition::get_callers(f)), std::vector<std::string>{"one"});
}

TEST(Body, AddingToTheMainDefinitionUpdatesTheMainPeriod) {
  tree t;
  auto& f = t.def("f", Function{});
  auto& main_def = t.def("main", Function{});
  // This reference belongs to no body. Its period follows the contents of main_def and is brought
  // up to date by each addition.
  const vertex main_ref = Reference::create("main", main_def, {});
  t.ref(main_def, "a", f, std::nullopt, 4);
  EXPECT_EQ(Reference::get_period(main_ref), 4);
  // The least common multiple of 4 and 6 is 12. A reference of period 0, added next, turns the
  // whole result to 0.
  t.ref(main_def, "b", f, std::nullopt, 6);
  EXPECT_EQ(Reference::get_period(main_ref), 12);
  t.ref(main_def, "c", f, std::nullopt, 0);
  EXPECT_EQ(Reference::get_period(main_ref), 0);
}

TEST(Body, RemovingAReference) {
  tree t;
  auto& f = t.def("f", Function{}, {"a"}, {"o"});
  auto& top = t.def("top", Function{});
  const vertex r1 = t.ref(top, "r1", f);
  const vertex r2 = t.ref(top, "r2", f);
  t.link(top, r1, "o", r2, "a");
  // Takes the reference out of f's callers and drops the dependences attached to it, here r1.o ->
  // r2.a.
  Definition::remove_reference(r1, std::nullopt, top);
  EXPECT_EQ(names(Definition::get_callers(f)), std::vector<std::string>{"r2"});
  EXPECT_TRUE(user_edges(body(top)).empty());
  // r2 has lost the reference that fed it, so the automatic edges have been worked out again for
  // what remains.
  EXPECT_EQ(auto_edges(body(top)), "P(r2) C(r2)");
  EXPECT_EQ(Reference::get_container(r1), &body(top));  // left as it was
}

// A body filled at once (a converted file) ends as the same body filled one
// item after another, whether it is empty or already holds references and
// edges: the new edges come after those there, a repeated edge leaves the
// body as it is, and every new reference is attached.
TEST(Body, AddAllMatchesOneByOne) {
  struct built {
    tree t;
    // `top` stays null until `start` sets it; r1 and r2 are set only in a filled body, so they
    // must not be used otherwise.
    Definition::definition* top = nullptr;
    vertex r1, r2;
  };
  const auto start = [](built& b, bool filled) {
    // f must be the first definition made, because `items` finds it again as defs[0].
    auto& f = b.t.def("f", Function{}, {"a", "b"}, {"o"});
    b.top = &b.t.def("top", Function{}, {"x"}, {"y"});
    if (!filled) return;
    b.r1 = b.t.ref(*b.top, "r1", f);
    b.r2 = b.t.ref(*b.top, "r2", f);
    b.t.link(*b.top, b.r1, "o", b.r2, "a");
    b.t.link(*b.top, b.t.in(*b.top), "x", b.r1, "a");
  };
  for (const bool filled : {false, true}) {
    // Two separate trees: vertices, ports and callers are not shared, so one way of filling cannot
    // influence the other. They are compared by names and edges, not by identity.
    built bulk, single;
    start(bulk, filled);
    start(single, filled);
    // The new items: r3 and r4, r3.o -> r4.a, r4.o -> r4.b (iterate),
    // r4.o -> y, and in a filled body r1.o -> r2.a again.
    const auto items = [filled](built& b) {
      auto& f = *b.t.defs[0];
      const vertex r3 = Reference::create("r3", f, {});
      const vertex r4 = Reference::create("r4", f, {});
      std::vector<dependence> deps{tree::dep(r3, "o", r4, "a"), tree::dep(r4, "o", r4, "b", nport_class::Iterate),
                                   tree::dep(r4, "o", b.t.out(*b.top), "y")};
      // Only a filled body has r1 and r2, and this edge is already in it: it tests the repeated
      // case.
      if (filled) deps.push_back(tree::dep(b.r1, "o", b.r2, "a"));
      return std::make_pair(std::vector<vertex>{r3, r4}, deps);
    };
    // Called once per tree, since the new references must point to that tree's own f.
    auto [refs, deps] = items(bulk);
    std::vector<std::pair<Definition::opt_cond, vertex>> crefs;
    for (const vertex& v : refs) crefs.emplace_back(std::nullopt, v);
    std::vector<std::pair<Definition::opt_cond, dependence>> cdeps;
    for (const dependence& d : deps) cdeps.emplace_back(std::nullopt, d);
    Definition::add_all(std::move(crefs), std::move(cdeps), *bulk.top);

    auto [refs1, deps1] = items(single);
    for (const vertex& v : refs1) Definition::add_reference(v, std::nullopt, *single.top);
    for (const dependence& d : deps1) Definition::add_dependence(d, std::nullopt, *single.top);

    const auto& bb = body(*bulk.top);
    const auto& sb = body(*single.top);
    EXPECT_EQ(user_edges(bb), user_edges(sb)) << filled;
    EXPECT_EQ(auto_edges(bb), auto_edges(sb)) << filled;
    EXPECT_EQ(bb.get_graph().nb_vertex(), sb.get_graph().nb_vertex()) << filled;
    // Order matters in this comparison: the bulk call must leave the references in the same order
    // as one-by-one insertion.
    EXPECT_EQ(names(Definition::get_references(std::nullopt, *bulk.top)),
              names(Definition::get_references(std::nullopt, *single.top)))
        << filled;
    // Equal names and edges would not show a reference that was put into the graph without being
    // attached to its body, so the container is checked by address.
    for (const vertex& v : Definition::get_references(std::nullopt, *bulk.top))
      EXPECT_EQ(Reference::get_container(v), &bb) << Reference::get_name(v);
    // r4.o -> r4.b is an iterate dependence, so the bulk path has to switch the port class just as
    // add_dependence does.
    EXPECT_EQ(tree::find(*bulk.t.defs[0], "b", {nport_dir::In})->cls, nport_class::Iterate);
  }
}
