/*
 * Checks the automatic precedence edges that tie a body's references to its DataProvider and
 * DataConsumer. Hand-written graphs are compared with short expected texts, further tests cover
 * removal, port classes and the component search, and a random test compares the body's graph with
 * literal_update, a plain step-by-step recomputation. Edits go through Definition or the fixture
 * tree, and reading get_graph afterwards must show up-to-date edges. The random test also compares
 * a body read after each edit with one read only occasionally, so that postponed recomputation has
 * to give the same result.
 */
#include <algorithm>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "common/definition.hpp"
#include "defmodel_fixture.hpp"

namespace {

using Basictypes::dependence;
using Basictypes::graph;
using Basictypes::vertex;
using Defmodel_fixture::auto_edges;
using Defmodel_fixture::tree;
using Definition::Actuator;
using Definition::Constant;
using Definition::Delay;
using Definition::Function;
using Definition::Sensor;
using Nport::nport_class;

Definition::def_body& body(Definition::definition& d) { return Definition::select_body(std::nullopt, d); }

// One definition of each class, each with inputs a, b and outputs o, p.
struct classes {
  // The members are references to definitions made through the tree, so the tests declare the tree
  // first and it outlives this object.
  explicit classes(tree& t)
      : sensor(t.def("S", Sensor{}, {"a", "b"}, {"o", "p"})),
        actuator(t.def("A", Actuator{}, {"a", "b"}, {"o", "p"})),
        function(t.def("F", Function{}, {"a", "b"}, {"o", "p"})),
        delay(t.def("D", Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}}, {"a", "b"}, {"o", "p"})),
        constant(t.def("C", Constant{}, {"a", "b"}, {"o", "p"})) {}
  Definition::definition& sensor;
  Definition::definition& actuator;
  Definition::definition& function;
  Definition::definition& delay;
  Definition::definition& constant;
};

struct precedence_case {
  const char* name;
  // Builds the body of `top` (inputs x, outputs y).
  std::function<void(tree&, classes&, Definition::definition& top)> build;
  // P lists the vertices with an automatic edge from the DataProvider, C those with one to the
  // DataConsumer. Names stand in alphabetical order, not in order of creation: s is made before a,
  // yet the text reads P(a,s).
  const char* expected;
};

}  // namespace

TEST(Precedences, TableOfCases) {
  const std::vector<precedence_case> cases{
      {"function alone", [](tree& t, classes& c, auto& top) { t.ref(top, "f", c.function); }, "P(f) C(f)"},
      {"sensor, function, actuator chain",
       [](tree& t, classes& c, auto& top) {
         const vertex s = t.ref(top, "s", c.sensor), f = t.ref(top, "f", c.function), a = t.ref(top, "a", c.actuator);
         // s has an outgoing edge and so gets no C, a has an incoming one and gets no P, and f has
         // both and gets neither.
         t.link(top, s, "o", f, "a");
         t.link(top, f, "o", a, "a");
       },
       "P(s) C(a)"},
      {"sensor and actuator alone", [](tree& t, classes& c, auto& top) {
         // Without links a sensor also needs C and an actuator also needs P. P for the sensor and
         // C for the actuator do not depend on links at all.
         t.ref(top, "s", c.sensor);
         t.ref(top, "a", c.actuator);
       }, "P(a,s) C(a,s)"},
      {"constants only", [](tree& t, classes& c, auto& top) {
         // Constants get no automatic edge on either side, even when nothing is linked to them.
         t.ref(top, "k1", c.constant);
         t.ref(top, "k2", c.constant);
       }, "P() C()"},
      {"constant feeding a function",
       [](tree& t, classes& c, auto& top) { t.link(top, t.ref(top, "k", c.constant), "o", t.ref(top, "f", c.function), "a"); },
       "P() C(f)"},
      {"delay connected on both sides",
       [](tree& t, classes& c, auto& top) {
         // The delay gets both edges despite being linked on both sides, whereas f and g get only
         // the edge for their open side.
         const vertex f = t.ref(top, "f", c.function), d = t.ref(top, "d", c.delay), g = t.ref(top, "g", c.function);
         t.link(top, f, "o", d, "a");
         t.link(top, d, "o", g, "a");
       },
       "P(d,f) C(d,g)"},
      {"closed two-cycle",
       [](tree& t, classes& c, auto& top) {
         // Every member has an incoming and an outgoing edge, so degrees alone would leave the
         // cycle unattached. It is treated as a group: nothing enters or leaves it, so both
         // members get both edges.
         const vertex f = t.ref(top, "f", c.function), g = t.ref(top, "g", c.function);
         t.link(top, f, "o", g, "a");
         t.link(top, g, "o", f, "a");
       },
       "P(f,g) C(f,g)"},
      {"two-cycle fed from outside",
       [](tree& t, classes& c, auto& top) {
         const vertex e = t.ref(top, "e", c.function), f = t.ref(top, "f", c.function), g = t.ref(top, "g", c.function);
         // This edge enters the cycle from outside, so the group loses P and e carries it instead.
         // Nothing leaves the group, which therefore keeps C on both members.
         t.link(top, e, "o", f, "b");
         t.link(top, f, "o", g, "a");
         t.link(top, g, "o", f, "a");
       },
       "P(e) C(f,g)"},
      {"two-cycle feeding outside",
       [](tree& t, classes& c, auto& top) {
         const vertex f = t.ref(top, "f", c.function), g = t.ref(top, "g", c.function), h = t.ref(top, "h", c.function);
         t.link(top, f, "o", g, "a");
         t.link(top, g, "o", f, "a");
         t.link(top, g, "p", h, "a");
       },
       "P(f,g) C(h)"},
      {"two-cycle open on both sides",
       [](tree& t, classes& c, auto& top) {
         const vertex e = t.ref(top, "e", c.function), f = t.ref(top, "f", c.function), g = t.ref(top, "g", c.function),
                      h = t.ref(top, "h", c.function);
         // With one edge entering and another leaving, the cycle needs no automatic edge: e
         // precedes it and h follows it.
         t.link(top, e, "o", f, "b");
         t.link(top, f, "o", g, "a");
         t.link(top, g, "o", f, "a");
         t.link(top, g, "p", h, "a");
       },
       "P(e) C(h)"},
      {"cycle through a delay",
       [](tree& t, classes& c, auto& top) {
         // Delays are taken out before cycles are searched, so no cycle remains here. f and g
         // still count their links with d in their degrees and get nothing; d gets both edges.
         const vertex f = t.ref(top, "f", c.function), d = t.ref(top, "d", c.delay), g = t.ref(top, "g", c.function);
         t.link(top, f, "o", d, "a");
         t.link(top, d, "o", g, "a");
         t.link(top, g, "o", f, "a");
       },
       "P(d) C(d)"},
      {"delay next to a closed cycle",
       [](tree& t, classes& c, auto& top) {
         const vertex f = t.ref(top, "f", c.function), g = t.ref(top, "g", c.function), d = t.ref(top, "d", c.delay);
         t.link(top, f, "o", g, "a");
         t.link(top, g, "o", f, "a");
         // An edge from the cycle to a delay does not open the group, because the delay is gone
         // when closedness is judged. f and g thus keep C although g feeds d.
         t.link(top, g, "p", d, "a");
       },
       "P(d,f,g) C(d,f,g)"},
      {"iterate self-loop",
       [](tree& t, classes& c, auto& top) {
         const vertex f = t.ref(top, "f", c.function);
         // The loop gives f one incoming and one outgoing edge, so the degree rule adds nothing,
         // and a single vertex is no group of two. Hence f stays without automatic edges.
         t.link(top, f, "o", f, "a", nport_class::Iterate);
       },
       "P() C()"},
      {"sensor feeding nothing, actuator fed by nothing",
       [](tree& t, classes& c, auto& top) {
         const vertex s = t.ref(top, "s", c.sensor), a = t.ref(top, "a", c.actuator);
         // A Precedence dependence counts in the degrees just as a data one does, so s gets no C
         // and a gets no P.
         t.link(top, s, "o", a, "a", nport_class::Precedence);
       },
       "P(s) C(a)"},
      {"boundary dependences do not count",
       [](tree& t, classes& c, auto& top) {
         const vertex f = t.ref(top, "f", c.function);
         // Degrees are taken with the DataProvider and DataConsumer removed, so these two links
         // leave f with no edge on either side and it gets both automatic ones.
         t.link(top, t.in(top), "x", f, "a");
         t.link(top, f, "o", t.out(top), "y");
       },
       "P(f) C(f)"},
  };
  for (const precedence_case& pc : cases) {
    // A fresh tree for each case keeps definitions, and the port classes that edits change, from
    // carrying over.
    tree t;
    classes c(t);
    auto& top = t.def("top", Function{}, {"x"}, {"y"});
    pc.build(t, c, top);
    EXPECT_EQ(auto_edges(body(top)), pc.expected) << pc.name;
  }
}

TEST(Precedences, UserBoundaryDependencesSurviveAndEdgesComeBack) {
  tree t;
  classes c(t);
  auto& top = t.def("top", Function{}, {"x"}, {"y"});
  const vertex f = t.ref(top, "f", c.function);
  const vertex g = t.ref(top, "g", c.function);
  const dependence in = t.link(top, t.in(top), "x", f, "a");
  const dependence out = t.link(top, g, "o", t.out(top), "y");
  const dependence fg = t.link(top, f, "o", g, "a");
  EXPECT_EQ(auto_edges(body(top)), "P(f) C(g)");
  // Without this link f and g have no neighbour among the references, so each gets the edge it
  // lacked. The user's links on x and y must outlast the recomputation, which replaces only edges
  // on the precedence ports.
  Definition::remove_dependence(fg, std::nullopt, top);
  EXPECT_EQ(auto_edges(body(top)), "P(f,g) C(f,g)");
  EXPECT_TRUE(Definition::mem_dependence(in, std::nullopt, top));
  EXPECT_TRUE(Definition::mem_dependence(out, std::nullopt, top));
  // An automatic edge is built on the shared precedence ports.
  const dependence auto_f = Definition::find_dependence(t.in(top), Nport::precedence_in_port(), f,
                                                        Nport::precedence_in_port(), std::nullopt, top);
  EXPECT_EQ(auto_f.label.cls, nport_class::Precedence);
  // same asks for the shared record itself, which is stricter than equality: a definition may own
  // a port that is also named precedence_in.
  EXPECT_TRUE(auto_f.label.src.same(Nport::precedence_in_port()));
  // A constant-only body has no edge at all and is atomic.
  auto& consts = t.def("consts", Function{});
  t.ref(consts, "k", c.constant);
  EXPECT_EQ(body(consts).get_graph().nb_edges(), 0);
  EXPECT_TRUE(Definition::is_atomic(consts));
}

// The edges that a recomputation drops first (here iterate dependences
// leaving the DataProvider on a port named precedence_in) never count when
// an iterate dependence is removed, whether the body was read in between
// or not.
TEST(Precedences, RemovalCountsWhatTheUpToDateGraphHolds) {
  for (const bool read_between : {true, false}) {
    tree t;
    auto& f = t.def("f", Function{}, {"a"}, {"o"});
    auto& top = t.def("top", Function{});
    // This port has the name of the shared precedence port but is a separate record, so its class
    // can be followed through own->cls.
    const Nport::nport own = Defmodel_fixture::make_port("precedence_in", Nport::nport_dir::In);
    Definition::add_port(own, top);
    const vertex r = t.ref(top, "r", f), s = t.ref(top, "s", f);
    const dependence to_r = tree::dep(t.in(top), "precedence_in", r, "a", nport_class::Iterate);
    const dependence to_s = tree::dep(t.in(top), "precedence_in", s, "a", nport_class::Iterate);
    ASSERT_TRUE(to_r.label.src.same(own));
    Definition::add_dependence(to_r, std::nullopt, top);
    // The result is discarded on purpose: reading the graph is what brings the automatic edges up
    // to date.
    if (read_between) body(top).get_graph();
    Definition::add_dependence(to_s, std::nullopt, top);
    if (read_between) body(top).get_graph();
    EXPECT_EQ(own->cls, nport_class::Iterate);
    Definition::remove_dependence(to_s, std::nullopt, top);
    // to_r was never removed by hand, yet it must not keep the port at Iterate: the recomputation
    // drops it, since it leaves the DataProvider on a port equal to the precedence one. After to_s
    // goes, no iterate dependence is left and the class returns to Data.
    EXPECT_EQ(own->cls, nport_class::Data) << read_between;
    EXPECT_EQ(auto_edges(body(top)), "P(r,s) C(r,s)");
  }
}

TEST(Precedences, ComponentsAndClosedness) {
  tree t;
  classes c(t);
  auto& top = t.def("top", Function{});
  const vertex e = t.ref(top, "e", c.function), f = t.ref(top, "f", c.function), g = t.ref(top, "g", c.function);
  t.link(top, e, "o", f, "b");
  t.link(top, f, "o", g, "a");
  t.link(top, g, "o", f, "a");
  // The component search and the predicates below are given the references alone; boundary
  // vertices would add edges that do not count.
  graph refs = body(top).get_graph().remove_vertex(t.in(top)).remove_vertex(t.out(top));
  const auto comps = Definition::tarjan_scc(refs);
  // The two components are e by itself and the cycle of f and g. The loop below looks for the
  // latter by its contents, since neither the order nor the choice of root is fixed here.
  ASSERT_EQ(comps.size(), 2u);
  const Reference::Set fg = Reference::Set::from_list({f, g});
  bool found = false;
  for (const auto& [root, members] : comps)
    if (members == fg) {
      found = true;
      EXPECT_TRUE(members.mem(root));
    }
  EXPECT_TRUE(found);
  // e feeds f, so the group has a predecessor outside itself, but no successor outside.
  EXPECT_FALSE(Definition::is_closed_component_gen(Definition::neighbours::Predecessors, fg, refs));
  EXPECT_TRUE(Definition::is_closed_component_gen(Definition::neighbours::Successors, fg, refs));
  EXPECT_TRUE(Definition::need_datap_prec_e(refs, e));
  EXPECT_FALSE(Definition::need_datac_prec_e(refs, e));
}

namespace {

// The groups of vertices of g that reach each other (at least two), found
// independently of the product's search: a vertex's group is what it
// reaches and what reaches it, by breadth-first searches (the bodies of the
// random test are small).
std::vector<std::vector<vertex>> cycle_groups(const graph& g) {
  std::vector<vertex> all;
  g.iter_vertex([&](const vertex& v) { all.push_back(v); });
  auto reach = [&](const vertex& from, bool forward) {
    // The start is in its own result, so a vertex without a cycle forms a group of one, which is
    // dropped further down.
    std::vector<vertex> seen{from}, todo{from};
    while (!todo.empty()) {
      const vertex v = todo.back();
      todo.pop_back();
      auto visit = [&](const vertex& w) {
        // Marking a vertex when it is first met is what ends the search on a cycle. The order of
        // visits is irrelevant, as callers use only the set reached.
        if (std::none_of(seen.begin(), seen.end(), [&](const vertex& x) { return Basictypes::equal(x, w); })) {
          seen.push_back(w);
          todo.push_back(w);
        }
      };
      if (forward) {
        g.iter_succ(visit, v);
      } else {
        g.iter_pred(visit, v);
      }
    }
    return seen;
  };
  auto has = [](const std::vector<vertex>& l, const vertex& v) {
    return std::any_of(l.begin(), l.end(), [&](const vertex& x) { return Basictypes::equal(x, v); });
  };
  std::vector<std::vector<vertex>> groups;
  std::vector<vertex> placed;
  for (const vertex& v : all) {
    // Mutual reachability splits the vertices into disjoint groups, so a vertex already placed
    // would only yield its group again.
    if (has(placed, v)) continue;
    const std::vector<vertex> after = reach(v, true), before = reach(v, false);
    std::vector<vertex> group;
    // For e to f with f and g in a cycle, f reaches {f,g} and is reached from {e,f,g}, so the
    // group is {f,g}.
    for (const vertex& w : after)
      if (has(before, w)) group.push_back(w);
    // Has to come before the group is moved from on the next line, and includes groups of one.
    placed.insert(placed.end(), group.begin(), group.end());
    if (group.size() >= 2) groups.push_back(std::move(group));
  }
  return groups;
}

// The recomputation exactly as its steps read, on persistent graphs, with
// the cycle groups and their closedness computed here rather than by the
// product's own search.
graph literal_update(Definition::def_body& b, const graph& g0) {
  const vertex dp = Reference::datap(b), dc = Reference::datac(b);
  // Graphs are persistent: the loop walks g0 while edges are removed from g1, so the walk is not
  // disturbed.
  graph g1 = g0;
  g0.iter_succ_e([&](const dependence& e) {
    if (Nport::equal(e.label.src, Nport::precedence_in_port())) g1 = g1.remove_edge_e(e);
  }, dp);
  graph g2 = g1;
  g1.iter_pred_e([&](const dependence& e) {
    if (Nport::equal(e.label.dst, Nport::precedence_out_port())) g2 = g2.remove_edge_e(e);
  }, dc);
  // g3 holds only the references and serves for the degrees; g4 below also lacks the delays and
  // serves for the cycles.
  const graph g3 = g2.remove_vertex(dc).remove_vertex(dp);
  graph g4 = g3;
  g3.iter_vertex([&](const vertex& v) {
    if (Reference::is_delay(v)) g4 = g4.remove_vertex(v);
  });
  // Starts from g2, not g3, so that the user's boundary dependences stay in the result.
  graph res = g2;
  g3.iter_vertex([&](const vertex& v) {
    const auto& cls = Reference::get_def(v).header.cls;
    const bool no_in = g3.in_degree(v) == 0, no_out = g3.out_degree(v) == 0;
    bool p = false, q = false;
    // The class decides each side: a sensor takes P regardless of links, an actuator C, a delay
    // both. Otherwise a side is taken only when no edge of g3 lies there. A constant matches none
    // of these lines and gets nothing.
    if (std::holds_alternative<Sensor>(cls)) p = true, q = no_out;
    if (std::holds_alternative<Actuator>(cls)) p = no_in, q = true;
    if (std::holds_alternative<Function>(cls)) p = no_in, q = no_out;
    if (std::holds_alternative<Delay>(cls)) p = q = true;
    if (p) res = res.add_edge_e(Definition::datap_prec_e(b, v));
    if (q) res = res.add_edge_e(Definition::datac_prec_e(v, b));
  });
  for (const std::vector<vertex>& group : cycle_groups(g4)) {
    auto member = [&](const vertex& v) {
      return std::any_of(group.begin(), group.end(), [&](const vertex& x) { return Basictypes::equal(x, v); });
    };
    // Closed on a side: no edge of g4 enters (leaves) the group from
    // (to) outside it.
    bool in = true, out = true;
    // Edges inside the group touch neither flag. Edges to or from delays are absent from g4, so
    // they cannot open the group.
    g4.iter_edges_e([&](const dependence& e) {
      if (member(e.dst) && !member(e.src)) in = false;
      if (member(e.src) && !member(e.dst)) out = false;
    });
    for (const vertex& v : group) {
      if (in) res = res.add_edge_e(Definition::datap_prec_e(b, v));
      if (out) res = res.add_edge_e(Definition::datac_prec_e(v, b));
    }
  }
  return res;
}

// Every edge with its class and whether its ports are the shared precedence
// records.
std::vector<std::string> edge_texts(const graph& g) {
  std::vector<std::string> out;
  g.iter_edges_e([&](const dependence& e) {
    // The suffix tells the shared records from a port that merely has the same name, which the
    // text of the edge need not reveal.
    out.push_back(Dependency::to_string(e) + " " + Nport::cls_string(e.label.cls) +
                  (e.label.src.same(Nport::precedence_in_port()) || e.label.src.same(Nport::precedence_out_port()) ? " shared" : ""));
  });
  return out;
}

}  // namespace

namespace {

// One body under random edits, with its own called definitions (the edits
// change the classes of their ports).
struct world {
  // c is declared before top and is therefore built first, so the called definitions exist before
  // the body under test.
  explicit world(tree& t) : c(t), top(t.def("top", Function{}, {"x"}, {"y"})) {}
  classes c;
  Definition::definition& top;
  std::vector<vertex> refs;
  std::vector<dependence> deps;
  Definition::definition* kind(unsigned k) {
    Definition::definition* kinds[] = {&c.sensor, &c.actuator, &c.function, &c.delay, &c.constant};
    return kinds[k % 5];
  }
  // Gives one character per port in a fixed order of definitions, so two worlds can be compared as
  // texts without reading their graphs.
  std::string port_classes() const {
    std::string out;
    for (auto* d : {&c.sensor, &c.actuator, &c.function, &c.delay, &c.constant})
      Definition::iter_ports([&](const Nport::nport& p) { out += Nport::cls_string(p->cls)[0]; }, *d);
    return out;
  }
};

}  // namespace

// Random edits on two copies of a body: one read after every edit, the
// other only now and then, so that its automatic edges are recomputed once
// for a run of edits. Both must hold what the literal steps give, and the
// same thing.
TEST(Precedences, MatchTheLiteralStepsOnRandomEdits) {
  tree t;
  const char* out_ports[] = {"o", "p"};
  const char* in_ports[] = {"a", "b"};
  std::mt19937 rng(20240607);
  for (int round = 0; round < 40; ++round) {
    world eager(t), lazy(t);
    for (int step = 0; step < 80; ++step) {
      // All numbers are drawn before the loop over the two worlds, so both get the same edit, and
      // the count drawn does not depend on the branch taken.
      const unsigned what = rng() % 12, r1 = rng(), r2 = rng(), r3 = rng(), r4 = rng(), r5 = rng();
      for (world* w : {&eager, &lazy}) {
        auto& refs = w->refs;
        auto& deps = w->deps;
        auto& top = w->top;
        // Removal needs at least three references, so at least two remain and the modulo by
        // refs.size() below never divides by zero.
        if (refs.size() < 3 || what < 2) {
          refs.push_back(t.ref(top, "r" + std::to_string(step), *w->kind(r1)));
        } else if (what == 2) {
          const std::size_t i = r1 % refs.size();
          Definition::remove_reference(refs[i], std::nullopt, top);
          // Dependences of the removed vertex are forgotten too. This must precede the erase from
          // refs, after which refs[i] would be another vertex or past the end.
          std::erase_if(deps, [&](const dependence& d) {
            return Basictypes::equal(d.src, refs[i]) || Basictypes::equal(d.dst, refs[i]);
          });
          refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (what == 3 && !deps.empty()) {
          const std::size_t i = r1 % deps.size();
          Definition::remove_dependence(deps[i], std::nullopt, top);
          deps.erase(deps.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (what == 4 && deps.size() >= 2) {
          // Both picks may be the same dependence. The entries stay in deps, so later steps may
          // also remove a dependence that the body no longer holds.
          const std::vector<dependence> l{deps[r1 % deps.size()], deps[r2 % deps.size()]};
          Definition::remove_dependence_list(l, std::nullopt, top);
        } else if (what == 5) {
          // Boundary dependences, now and then on the precedence ports, now
          // and then iterate ones.
          const vertex r = refs[r1 % refs.size()];
          const nport_class cls = r5 % 3 == 0 ? nport_class::Iterate : nport_class::Data;
          if (r2 % 2 == 0)
            deps.push_back(t.link(top, t.in(top), r3 % 2 ? "x" : "precedence_in", r, in_ports[r4 % 2], cls));
          else
            deps.push_back(t.link(top, r, out_ports[r3 % 2], t.out(top), r4 % 2 ? "y" : "precedence_out", cls));
        } else if (what == 6) {
          const vertex u = refs[r1 % refs.size()], v = refs[r2 % refs.size()];
          // Two dependences in opposite directions are added in one call, the second an iterate
          // one. When u and v coincide, both are self-loops.
          const std::vector<dependence> l{tree::dep(u, out_ports[r3 % 2], v, in_ports[r4 % 2]),
                                          tree::dep(v, out_ports[r4 % 2], u, in_ports[r3 % 2], nport_class::Iterate)};
          Definition::add_dependence_list(l, std::nullopt, top);
          deps.insert(deps.end(), l.begin(), l.end());
        } else {
          const vertex u = refs[r1 % refs.size()], v = refs[r2 % refs.size()];
          const nport_class cls = r5 % 5 == 0 ? nport_class::Precedence : (r5 % 5 == 1 ? nport_class::Iterate : nport_class::Data);
          deps.push_back(t.link(top, u, out_ports[r3 % 2], v, in_ports[r4 % 2], cls));
        }
      }
      const graph& ge = body(eager.top).get_graph();
      // The graph just read is also the input of the literal steps: they drop its automatic edges
      // and rebuild them, so a correct graph comes back unchanged.
      ASSERT_EQ(edge_texts(ge), edge_texts(literal_update(body(eager.top), ge))) << "round " << round << " step " << step;
      // Compared before the lazy body is read, so port classes must already be right while its
      // recomputation may still be pending.
      ASSERT_EQ(eager.port_classes(), lazy.port_classes()) << "round " << round << " step " << step;
      // On average one step in four reads the lazy body, so a single recomputation often covers
      // several edits.
      if (rng() % 4 == 0) {
        const graph& gl = body(lazy.top).get_graph();
        ASSERT_EQ(edge_texts(gl), edge_texts(ge)) << "round " << round << " step " << step;
      }
    }
  }
}
