/*
 * Drives the checks of Cycle_check on small models built with the fixture tree: a dependence, a
 * list of them, or a reference made abstract is tried against a definition. Each accepted or
 * refused try goes through `outcome`, which turns a thrown Cycle into its text, so a test is a
 * model, a candidate and an expected string. A try does not keep its candidate, so several tests
 * also compare the graph, the port classes or the abstract flag with their state before the call.
 * The models lean on `setting`, whose definition f has two separate paths, to tell port-by-port
 * search from search by whole reference.
 */
#include "common/cycle_check.hpp"

#include <gtest/gtest.h>

#include "defmodel_fixture.hpp"

namespace {

using Basictypes::dependence;
using Basictypes::vertex;
using Defmodel_fixture::tree;
using Definition::Function;
using Nport::nport_class;

Definition::def_body& body(Definition::definition& d) { return Definition::select_body(std::nullopt, d); }

// The outcome of a check: "ok", or the cycle text; the line it printed is
// checked against it.
std::string outcome(const std::function<void()>& check) {
  testing::internal::CaptureStdout();
  std::string result = "ok";
  try {
    check();
  } catch (const Cycle_check::Cycle& c) {
    result = c.message();
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  // An accepted check must print nothing; a refused one must print exactly its message and one
  // newline.
  EXPECT_EQ(printed, result == "ok" ? "" : result + "\n");
  return result;
}

// A function f (a -> o, b -> p inside, through two atomic references) and a
// delay, used in a body `top`.
struct setting {
  // Must stay the first member: members are initialised in declaration order, and the definitions
  // below are made by calling t.def.
  tree t;
  Definition::definition& atom = t.def("atom", Function{}, {"i"}, {"q"});
  Definition::definition& f = t.def("f", Function{}, {"a", "b"}, {"o", "p"});
  Definition::definition& delay = t.def("z", Definition::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}}, {"a"}, {"o"});
  Definition::definition& top = t.def("top", Function{}, {"x"}, {"y"});
  setting() {
    // With u and w unconnected, a reaches only o and b reaches only p. The tests on hierarchical
    // references depend on that separation.
    const vertex u = t.ref(f, "u", atom), w = t.ref(f, "w", atom);
    t.link(f, t.in(f), "a", u, "i");
    t.link(f, u, "q", t.out(f), "o");
    t.link(f, t.in(f), "b", w, "i");
    t.link(f, w, "q", t.out(f), "p");
  }
};

}  // namespace

TEST(CycleCheck, DirectCycleIsRefusedAndTheModelKept) {
  setting s;
  const vertex a = s.t.ref(s.top, "A", s.atom), b = s.t.ref(s.top, "B", s.atom);
  // B already feeds A, so the candidate A.q -> B.i closes a loop of two references. Both are
  // atomic and appear in the text as one `__dummy` node each, not port by port.
  s.t.link(s.top, b, "q", a, "i");
  const Basictypes::graph before = body(s.top).get_graph();
  const dependence back = tree::dep(a, "q", b, "i");
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edge(back, std::nullopt, s.top); }),
            "Cycle in definition top: B.__dummy -> A.__dummy");
  EXPECT_FALSE(Definition::mem_dependence(back, std::nullopt, s.top));
  EXPECT_TRUE(body(s.top).get_graph().identical(before));
  // Into a delay, or iterate: no search at all.
  const vertex z = s.t.ref(s.top, "Z", s.delay);
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edge(tree::dep(a, "q", z, "a"), std::nullopt, s.top); }), "ok");
  // The same pair of ports that was refused above as Data passes as Iterate.
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edge(tree::dep(a, "q", b, "i", nport_class::Iterate), std::nullopt, s.top); }),
            "ok");
  // Really adding an Iterate dependence switches the class of the ports it joins, and these ports
  // belong to the shared definition atom. A check must therefore leave the class at Data.
  EXPECT_EQ(s.atom.header.in_ports[1]->cls, nport_class::Data);
}

TEST(CycleCheck, DelaysBreakCycles) {
  setting s;
  const vertex a = s.t.ref(s.top, "A", s.atom), b = s.t.ref(s.top, "B", s.atom), z = s.t.ref(s.top, "Z", s.delay);
  s.t.link(s.top, a, "q", z, "a");
  s.t.link(s.top, z, "o", b, "i");
  // The candidate closes the loop A -> Z -> B -> A, but every way round it passes through the
  // delay Z, so it is accepted.
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edge(tree::dep(b, "q", a, "i"), std::nullopt, s.top); }), "ok");
}

TEST(CycleCheck, PathsRunThroughHierarchicalReferencesPortByPort) {
  setting s;
  const vertex r = s.t.ref(s.top, "r", s.f), g = s.t.ref(s.top, "g", s.atom);
  s.t.link(s.top, r, "o", g, "i");
  // g feeds r.b, which leads to r.p only: no cycle.
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edge(tree::dep(g, "q", r, "b"), std::nullopt, s.top); }), "ok");
  // g feeding r.a closes r.a -> r.o -> g -> r.a.
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edge(tree::dep(g, "q", r, "a"), std::nullopt, s.top); }),
            "Cycle in definition top: g.__dummy -> r.a");
}

TEST(CycleCheck, ClimbingToTheCallers) {
  // Inside X, input i to output o closes a cycle because a caller feeds
  // X's output o back to its input i.
  tree t;
  auto& x = t.def("X", Function{}, {"i"}, {"o"});
  auto& top = t.def("top", Function{});
  const vertex rx = t.ref(top, "rx", x);
  t.link(top, rx, "o", rx, "i");
  const dependence inner = tree::dep(t.in(x), "i", t.out(x), "o");
  // The check is asked about X, yet the text names top: with i -> o inside X, rx.i reaches rx.o,
  // which top links back to rx.i. Searching X alone would find nothing.
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edge(inner, std::nullopt, x); }),
            "Cycle in definition top: rx.i");
  EXPECT_FALSE(Definition::mem_dependence(inner, std::nullopt, x));
  EXPECT_TRUE(Definition::is_atomic(x));
}

TEST(CycleCheck, DefinitionReferencedTwiceGivesNoFalseCycle) {
  setting s;
  const vertex r1 = s.t.ref(s.top, "r1", s.f), r2 = s.t.ref(s.top, "r2", s.f);
  s.t.link(s.top, r1, "o", r2, "a");
  s.t.link(s.top, r1, "p", r2, "b");
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edge(tree::dep(s.t.in(s.top), "x", r1, "a"), std::nullopt, s.top); }),
            "ok");
  // r1.b leads to r1.p, then r2.b and r2.p, and never to r2.o. The inside of f has to be followed
  // separately for r1 and r2, or the two paths would seem to meet.
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edge(tree::dep(r2, "o", r1, "b"), std::nullopt, s.top); }), "ok");
  // Here r1.a -> r1.o -> r2.a -> r2.o -> r1.a does close. Only the refusal is required, not its
  // text.
  EXPECT_NE(outcome([&] { Cycle_check::try_add_edge(tree::dep(r2, "o", r1, "a"), std::nullopt, s.top); }), "ok");
}

TEST(CycleCheck, AbstractReferenceIsOneNode) {
  setting s;
  const vertex r = s.t.ref(s.top, "r", s.f), g = s.t.ref(s.top, "g", s.atom);
  s.t.link(s.top, r, "o", g, "i");
  s.t.link(s.top, g, "q", r, "b");  // acyclic port by port
  // r.b leads only to r.p, so g.q -> r.b is harmless while r is seen port by port. As a single
  // node r both feeds g and is fed by it.
  EXPECT_EQ(outcome([&] { Cycle_check::try_set_ref_abstract(r); }), "Cycle in definition top: g.__dummy -> r.__dummy");
  EXPECT_FALSE(Reference::is_abstract(r));
  // A reference already abstract stays so.
  const vertex h = s.t.ref(s.top, "h", s.f);
  Reference::set_abstract(h);
  EXPECT_EQ(outcome([&] { Cycle_check::try_set_ref_abstract(h); }), "ok");
  EXPECT_TRUE(Reference::is_abstract(h));
}

TEST(CycleCheck, ExistingDependenceSurvivesTheCheck) {
  setting s;
  const vertex a = s.t.ref(s.top, "A", s.atom), b = s.t.ref(s.top, "B", s.atom);
  const dependence d = s.t.link(s.top, a, "q", b, "i");
  const Basictypes::graph before = body(s.top).get_graph();
  // The candidate is already in the graph. A check that undid its trial by simply removing the
  // candidate would lose d here.
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edge(d, std::nullopt, s.top); }), "ok");
  EXPECT_TRUE(Definition::mem_dependence(d, std::nullopt, s.top));
  EXPECT_TRUE(body(s.top).get_graph().identical(before));
}

TEST(CycleCheck, SeveralDependencesAtOnce) {
  setting s;
  const vertex a = s.t.ref(s.top, "A", s.atom), b = s.t.ref(s.top, "B", s.atom), c = s.t.ref(s.top, "C", s.atom);
  const Basictypes::graph before = body(s.top).get_graph();
  const std::vector<dependence> chain{tree::dep(a, "q", b, "i"), tree::dep(b, "q", c, "i"),
                                      tree::dep(c, "q", c, "i", nport_class::Iterate)};
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edges(chain, std::nullopt, s.top); }), "ok");
  EXPECT_TRUE(body(s.top).get_graph().identical(before));
  EXPECT_EQ(s.atom.header.in_ports[1]->cls, nport_class::Data);  // the iterate dependence was taken back
  // Neither dependence closes a cycle alone in this graph without links; they do so only when
  // tried together.
  const std::vector<dependence> loop{tree::dep(a, "q", b, "i"), tree::dep(b, "q", a, "i")};
  EXPECT_EQ(outcome([&] { Cycle_check::try_add_edges(loop, std::nullopt, s.top); }),
            "Cycle in definition top: B.__dummy -> A.__dummy");
  EXPECT_TRUE(body(s.top).get_graph().identical(before));
}

TEST(CycleCheck, CyclicCallHierarchyIsReportedAsSuch) {
  tree t;
  auto& a = t.def("a", Function{}, {"i"}, {"o"});
  auto& b = t.def("b", Function{}, {"i"}, {"o"});
  t.ref(a, "ab", b);
  const vertex ba = t.ref(b, "ba", a);
  // Definitions a and b reference each other, so climbing through callers would have no end. The
  // expected exception is a Failure, which `outcome` does not catch, hence the direct call.
  EXPECT_THROW(Cycle_check::try_add_edge(tree::dep(t.in(b), "i", ba, "i"), std::nullopt, b), Failure);
  // The candidate must not stay behind when the check ends in a failure either.
  EXPECT_TRUE(Defmodel_fixture::user_edges(Definition::select_body(std::nullopt, b)).empty());
}
