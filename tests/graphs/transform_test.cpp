// The flattening: names and copies, composite and conditioned definitions.
#include <gtest/gtest.h>

#include "flat_fixture.hpp"
#include "support/small_stack.hpp"

namespace {

using Basictypes::vertex;
using Defmodel_fixture::failure_text;
using Definition::definition;
using Flat_fixture::app;
using Flat_fixture::edges;
using Flat_fixture::edges_of_class;
using Flat_fixture::names;
using Flat_fixture::sorted_names;
using Strings = std::vector<std::string>;

TEST(Flatten, NamesAndCopies) {
  struct item {
    double factor;
    Strings names;
  };
  // A factor of 1 adds no suffix to the name, while larger factors number the copies from 0. A
  // factor of 0 is allowed here because the reference has no data dependence: it simply yields no
  // operation.
  const std::vector<item> items = {
      {1, {"/main/f"}},
      {3, {"/main/f__0", "/main/f__1", "/main/f__2"}},
      {0, {}},
  };
  for (const item& i : items) {
    // Every case starts from its own app, so that references from an earlier case do not end up in
    // main.
    app a;
    auto& f = a.def("f", Definition::Function{}, {}, {"o"});
    auto& main = a.def("main", Definition::Function{});
    app::repeat(a.ref(main, "f", f), i.factor);
    const Transform::flat_graph g = a.flatten(main);
    EXPECT_EQ(names(g), i.names) << i.factor;
    EXPECT_EQ(g.nb_edges(), 0) << i.factor;
  }
}

TEST(Flatten, CompositeReference) {
  app a;
  auto& s = a.def("s", Definition::Sensor{}, {}, {"o"});
  auto& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  auto& c = a.def("c", Definition::Function{}, {"x"}, {"y"});
  const vertex ra = a.ref(c, "a", f), rb = a.ref(c, "b", f);
  // The body of c is wired between its boundary vertices a.in(c) and a.out(c). These vanish in the
  // flat graph: what arrives at x goes to a, and what b produces leaves through y.
  a.link(c, a.in(c), "x", ra, "i");
  a.link(c, ra, "o", rb, "i");
  a.link(c, rb, "o", a.out(c), "y");
  auto& k = a.def("k", Definition::Actuator{}, {"i"});
  auto& main = a.def("main", Definition::Function{});
  const vertex rs = a.ref(main, "s", s), rc = a.ref(main, "c", c), rk = a.ref(main, "k", k);
  a.link(main, rs, "o", rc, "x");
  a.link(main, rc, "y", rk, "i");
  const Transform::flat_graph g = a.flatten(main);
  // The operations come in the order of main's references, with the body of c put in the place of
  // c. Its name remains as a path step, as in /main/c/a.
  EXPECT_EQ(names(g), (Strings{"/main/s", "/main/c/a", "/main/c/b", "/main/k"}));
  EXPECT_EQ(edges(g), (Strings{"/main/c/a.o -> /main/c/b.i", "/main/c/b.o -> /main/k.i", "/main/s.o -> /main/c/a.i"}));
  // Class 2 is the class an edge gets on a precedence port. None is left after the flattening.
  EXPECT_TRUE(edges_of_class(g, 2).empty());
  Transform::check_graph(g);
}

// p -> c.x, c.y -> q where c passes x straight to y: p feeds q, whichever of
// c and q the body meets first.
TEST(Flatten, CompositePassThrough) {
  // The links are added in the same order in both rounds, so the position of c among the vertices
  // is what changes. When q comes first, its input must be resolved before c has been walked
  // through.
  for (bool c_first : {true, false}) {
    app a;
    auto& s = a.def("s", Definition::Sensor{}, {}, {"o"});
    auto& k = a.def("k", Definition::Actuator{}, {"i"});
    auto& c = a.def("c", Definition::Function{}, {"x"}, {"y"});
    a.link(c, a.in(c), "x", a.out(c), "y");
    auto& main = a.def("main", Definition::Function{});
    const vertex p = a.ref(main, "p", s);
    vertex rc, q;
    if (c_first) {
      rc = a.ref(main, "c", c);
      q = a.ref(main, "q", k);
    } else {
      q = a.ref(main, "q", k);
      rc = a.ref(main, "c", c);
    }
    a.link(main, p, "o", rc, "x");
    a.link(main, rc, "y", q, "i");
    const Transform::flat_graph g = a.flatten(main);
    EXPECT_EQ(sorted_names(g), (Strings{"/main/p", "/main/q"})) << c_first;
    EXPECT_EQ(edges(g, true), (Strings{"/main/p.o -> /main/q.i"})) << c_first;
  }
}

TEST(Flatten, ParametersReachOperations) {
  // main<n> -> f<m> with m = n * 2; f's output has size m; f repeated n.
  app a;
  auto& f = a.def("f", Definition::Function{}, {}, {"o"}, {"m"});
  app::size(f, "o", Symbolic::Var{"m"});
  auto& main = a.def("main", Definition::Function{}, {}, {}, {"n"});
  const vertex r = a.ref(main, "f", f);
  // With main called for n = 2, the argument of f becomes m = 2 * 2 = 4, while the factor n gives
  // 2 copies. Size and factor thus come from different expressions over the same parameter.
  app::args(r, {Symbolic::Binop{Symbolic::mul_op, Symbolic::Var{"n"}, Symbolic::Float{2}}});
  app::repeat(r, Symbolic::Var{"n"});
  const Transform::flat_graph g = a.flatten(main, {Symbolic::Float{2}});
  EXPECT_EQ(names(g), (Strings{"/main/f__0", "/main/f__1"}));
  const Adeqtypes::operation o = Flat_fixture::find(g, "/main/f__1");
  // The size of the port is still the expression m. It is evaluated through the environment of the
  // operation, so the answer 4 belongs to this instance and not to the definition.
  EXPECT_EQ(Operation::get_port_size(o, app::port(f, "o")), 4);
  // The environment path names the reference and carries no copy number, unlike the operation's
  // own name /main/f__1.
  EXPECT_EQ(Env::string_path(Operation::get_env(o)), "main/f");
}

TEST(Flatten, BadRepetitionFactors) {
  struct item {
    Symbolic::expression factor;
    std::string failure;
  };
  // Each kind of bad factor has its own message. A negative value is caught whether it is written
  // directly or comes from n, and the message shows the evaluated number. 1e9 is a valid count but
  // above the limit on operations, whereas 1e300 is already refused as a number out of range.
  const std::vector<item> items = {
      {Symbolic::Float{-1}, "Failure: Negative repetition factor -1 for reference main/f"},
      {Symbolic::Var{"n"}, "Failure: Negative repetition factor -3 for reference main/f"},
      {Symbolic::Float{1e9}, "Failure: Repetition factor 1000000000 of reference main/f makes too many operations "
                             "(more than 10000000)"},
      {Symbolic::Float{1e300}, "Failure: Number out of range in main: 1e+300"},
      {Symbolic::Binop{Symbolic::div_op, Symbolic::Float{1}, Symbolic::Float{0}}, "Failure: Divide by 0"},
      {Symbolic::String{"a"}, "Failure: Type error"},
  };
  for (const item& i : items) {
    app a;
    auto& f = a.def("f", Definition::Function{});
    // Every case declares n and is flattened with n = -3, although just the second case uses it.
    // This keeps one call for the whole table.
    auto& main = a.def("main", Definition::Function{}, {}, {}, {"n"});
    app::repeat(a.ref(main, "f", f), i.factor);
    EXPECT_EQ(failure_text([&] { a.flatten(main, {Symbolic::Float{-3}}); }), i.failure);
  }
}

TEST(Flatten, RepetitionsMultiplyAcrossLevels) {
  // 5000 copies of a composite holding 5000 copies of an operation: the
  // second factor is refused before any copy is made.
  app a;
  auto& f = a.def("f", Definition::Function{});
  auto& c = a.def("c", Definition::Function{});
  // Either factor alone is below the limit of 10000000, but 5000 * 5000 = 25000000 is not. The
  // limit therefore applies to the product along the path, and the failure names the reference
  // where the product passes it.
  app::repeat(a.ref(c, "f", f), 5000);
  auto& main = a.def("main", Definition::Function{});
  app::repeat(a.ref(main, "c", c), 5000);
  EXPECT_EQ(failure_text([&] { a.flatten(main); }),
            "Failure: Repetition factor 5000 of reference main/c/f makes too many operations (more than 10000000)");
}

TEST(Flatten, SecondFlatteningContinuesIds) {
  app a;
  auto& f = a.def("f", Definition::Function{});
  auto& main = a.def("main", Definition::Function{});
  app::repeat(a.ref(main, "f", f), 2);
  // Both graphs come from the same app, and the declarators are evaluated left to right, so g1 is
  // flattened before g2. The names repeat because they depend on the definitions, while the vertex
  // keys go on counting.
  const Transform::flat_graph g1 = a.flatten(main), g2 = a.flatten(main);
  EXPECT_EQ(names(g1), names(g2));
  std::int64_t last1 = 0, first2 = 0;
  // Each visit overwrites last1, so it ends as the key of the last vertex visited. The comparison
  // below needs that to be the greatest key of g1.
  g1.iter_vertex([&](const Adeqtypes::operation& v) { last1 = v.key(); });
  // The fold starts from max_int so that the first vertex always replaces it; the result is the
  // smallest key of g2.
  first2 = g2.fold_vertex([](const Adeqtypes::operation& v, std::int64_t acc) { return std::min(acc, v.key()); },
                          Utils::max_int);
  // The second run starts right after the first: no key is used twice and none is skipped between
  // them.
  EXPECT_EQ(first2, last1 + 1);
}

TEST(Flatten, RunIdsRunOut) {
  // Run numbers start just above min_int, so negative numbers are used as well as positive ones.
  const Transform::transform_ctx ctx = Transform::create_ctx();
  EXPECT_EQ(ctx.run, Utils::min_int + 1);
  EXPECT_EQ(Transform::next_run(ctx).run, Utils::min_int + 2);
  // Setting the counter by hand reaches the end of the range without counting there. It works
  // although ctx is const, because the state is held through a pointer and shared with the
  // contexts that next_run returns.
  ctx.state->counter = Utils::max_int - 1;
  // From max_int - 1 there is room for exactly one more run, numbered max_int. The call after it
  // has to fail, as going on would overflow.
  EXPECT_EQ(Transform::next_run(ctx).run, Utils::max_int);
  EXPECT_EQ(failure_text([&] { Transform::next_run(ctx); }),
            "Failure: The graph is too big! Implementation should be changed to use bigger number in "
            "Transform.next_run");
  // The arguments are the factor and the index of the copy. A factor of 1 gives no copy number at
  // all, which is why a single copy is named /main/f and not /main/f__0.
  EXPECT_EQ(Transform::rep_id_gen(1, 0), std::nullopt);
  EXPECT_EQ(Transform::rep_id_gen(3, 2), 2);
}

TEST(Flatten, LabelsIgnoreTheClass) {
  app a;
  auto& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  auto& main = a.def("main", Definition::Function{});
  const vertex r = a.ref(main, "f", f);
  const Adeqtypes::path p;
  const auto u = Operation::from_reference(r, p, -1, Conditions::empty(), Env::empty());
  const auto w = Operation::from_reference(r, p, -1, Conditions::empty(), Env::empty());
  const Nport::nport o = app::port(f, "o"), i = app::port(f, "i");
  Transform::flat_graph g;
  g = g.add_edge(u, Transform::create(1, Conditions::empty(), o, i), w);
  // This label differs from the previous one in its class alone, so the graph takes it for the
  // same edge and adds nothing. The label added first stays, hence class 1 below.
  g = g.add_edge(u, Transform::create(2, Conditions::empty(), o, i), w);
  EXPECT_EQ(g.nb_edges(), 1);
  EXPECT_EQ(g.find_edges(u, w).front().label.cls, 1);
  // The requested class gives way when a port is a precedence port: 1 was asked for and 2 is
  // stored. Condition edges have class 0.
  EXPECT_EQ(Transform::create(1, Conditions::empty(), Nport::precedence_out_port(), i).cls, 2);
  EXPECT_EQ(Transform::create_condition(Conditions::empty(), o, i).cls, 0);
}

TEST(Flatten, DeepHierarchy) {
  // d0 holds the operation; each d<k> holds one reference to d<k-1>.
  app a;
  constexpr int depth = 3000;
  auto& leaf = a.def("leaf", Definition::Function{}, {"i"}, {"o"});
  // Points to the definition built last, which the next level refers to. References returned by
  // a.def must stay valid while further definitions are added, here thousands of them.
  definition* below = &leaf;
  for (int k = 0; k < depth; ++k) {
    auto& d = a.def("d" + std::to_string(k), Definition::Function{}, {"i"}, {"o"});
    const vertex r = a.ref(d, "r", *below);
    a.link(d, a.in(d), "i", r, "i");
    a.link(d, r, "o", a.out(d), "o");
    below = &d;
  }
  auto& s = a.def("s", Definition::Sensor{}, {}, {"o"});
  auto& k = a.def("k", Definition::Actuator{}, {"i"});
  auto& main = a.def("main", Definition::Function{});
  const vertex rs = a.ref(main, "s", s), rt = a.ref(main, "t", *below), rk = a.ref(main, "k", k);
  a.link(main, rs, "o", rt, "i");
  a.link(main, rt, "o", rk, "i");
  // On a small stack, where recursing once per level would overflow.
  Transform::flat_graph g;
  // g is declared outside and assigned through the capture, so that the result can be inspected
  // after the small stack is gone. The flattening has to keep its own work list instead of one
  // call frame for each of the 3000 levels.
  Test_support::run_on_small_stack([&] { g = a.flatten(main); });
  std::string inner = "/main/t";
  // Each of the 3000 definitions adds one step r: t refers to the topmost one, and the r of d0 is
  // the leaf. The single operation left from the hierarchy therefore has 3000 steps after /main/t.
  for (int i = 0; i < depth; ++i) inner += "/r";
  // (Compared as a whole: a failure would print thousands of names.)
  EXPECT_TRUE(sorted_names(g) == (Strings{"/main/k", "/main/s", inner}));
  EXPECT_TRUE(edges(g) == (Strings{"/main/s.o -> " + inner + ".i", inner + ".o -> /main/k.i"}));
}

// ---------------------------------------------------------------------------
// Conditioned definitions

// main: s (sensor o), md (sensor m), sl (sel), k (actuator i);
// s.o -> sl.x, md.m -> sl.m, sl.y -> k.i. sel is conditioned on m: for m = 0
// it runs a on x, for m = 1 b on x; each alternative feeds y.
struct Conditioned : ::testing::Test {
  // Owns the definitions below and must be declared first, as their initialisers call it.
  app a;
  definition& s = a.def("src", Definition::Sensor{}, {}, {"o"});
  definition& mode = a.def("mode", Definition::Sensor{}, {}, {"m"});
  definition& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  definition& sel = a.def("sel", Definition::Function{}, {"x", "m"}, {"y"});
  definition& k = a.def("k", Definition::Actuator{}, {"i"});
  definition& main = a.def("main", Definition::Function{});

  // Fills the body of sel. condition() returns one condition for each listed value, in the same
  // order, so conds[0] stands for m = 0. Each alternative has its own reference and its own pair
  // of boundary vertices, and its links carry the same condition as the vertices they join.
  void build_sel() {
    const auto conds = app::condition(sel, "m", {0, 1});
    for (const auto& [cond, name] : {std::pair{conds[0], "a"}, std::pair{conds[1], "b"}}) {
      const vertex r = a.ref(sel, name, f, cond);
      a.link(sel, a.in(sel, cond), "x", r, "i", Nport::nport_class::Data, cond);
      a.link(sel, r, "o", a.out(sel, cond), "y", Nport::nport_class::Data, cond);
    }
  }
  // Builds the body of main around sel, with the producer of x left to the caller so that a
  // constant can take the sensor's place. The reference is named s in either case, and the flat
  // names follow it. Returns the reference to sel, so that a test can still set its repetition.
  vertex build_main(definition& source, const std::string& port) {
    build_sel();
    const vertex rs = a.ref(main, "s", source), rm = a.ref(main, "md", mode), rl = a.ref(main, "sl", sel),
                 rk = a.ref(main, "k", k);
    a.link(main, rs, port, rl, "x");
    a.link(main, rm, "m", rl, "m");
    a.link(main, rl, "y", rk, "i");
    return rl;
  }
};

TEST_F(Conditioned, ConditionOperationsAndEdges) {
  build_main(s, "o");
  const Transform::flat_graph g = a.flatten(main);
  // The most recent alternative (m = 1) is flattened first.
  EXPECT_EQ(names(g), (Strings{"/main/s", "/main/md", "/main/sl/b", "/main/sl/a", "/main/sl/CondI0",
                               "/main/sl/CondO0", "/main/k"}));
  // Data passes one condition input for x and one condition output for y. The edges between these
  // and the alternatives carry the value of m, while the edges that join them to the rest of main
  // carry no condition.
  EXPECT_EQ(edges_of_class(g, 1, true),
            (Strings{"/main/s.o -> /main/sl/CondI0.i (1)", "/main/sl/CondI0.o -> /main/sl/a.i (1) [/main/md.m = 0]",
                     "/main/sl/CondI0.o -> /main/sl/b.i (1) [/main/md.m = 1]", "/main/sl/CondO0.o -> /main/k.i (1)",
                     "/main/sl/a.o -> /main/sl/CondO0.i (1) [/main/md.m = 0]",
                     "/main/sl/b.o -> /main/sl/CondO0.i (1) [/main/md.m = 1]"}));
  // Class 0 edges bring the value of m to whatever depends on it: the two alternatives, but also
  // the condition input and output that switch between them.
  EXPECT_EQ(edges_of_class(g, 0),
            (Strings{"/main/md.m -> /main/sl/CondI0.condition_in_0", "/main/md.m -> /main/sl/CondO0.condition_in_0",
                     "/main/md.m -> /main/sl/a.condition_in_0", "/main/md.m -> /main/sl/b.condition_in_0"}));
  EXPECT_TRUE(edges_of_class(g, 2).empty());
  EXPECT_EQ(Conditions::to_string(Operation::get_condition(Flat_fixture::find(g, "/main/sl/a"))), "/main/md.m = 0");
  // The level is 0 because no other condition surrounds sel.
  EXPECT_EQ(Operation::get_condition(Flat_fixture::find(g, "/main/sl/a")).min_elt()->level, 0);
  // The condition input reads m but runs whatever its value, so its own condition is empty.
  EXPECT_TRUE(Operation::get_condition(Flat_fixture::find(g, "/main/sl/CondI0")).is_empty());
  // Condition and precedence ports are listed ahead of the declared ones, inputs before outputs.
  // The number in condition_in_0 is the level of the condition.
  EXPECT_EQ(Flat_fixture::port_names(Flat_fixture::find(g, "/main/sl/a")),
            (Strings{"condition_in_0", "precedence_in", "i", "precedence_out", "o"}));
  Transform::check_graph(g);
}

// The conditioned definition repeated more often than the producers of its
// inputs: the condition edges that reach its own boundary vertices are sized
// inside the instance, and each copy gets its own condition operations.
TEST_F(Conditioned, RepeatedConditionedInstance) {
  app::repeat(build_main(s, "o"), 2);
  // k takes both copies of y through an implode.
  app::size(k, "i", 2);
  const Transform::flat_graph g = a.flatten(main);
  EXPECT_EQ(sorted_names(g), (Strings{"/main/Implode0", "/main/k", "/main/md", "/main/s", "/main/sl__0/CondI0",
                                      "/main/sl__0/CondO0", "/main/sl__0/a", "/main/sl__0/b", "/main/sl__1/CondI0",
                                      "/main/sl__1/CondO0", "/main/sl__1/a", "/main/sl__1/b"}));
  // One instance has four condition edges, as in the test above, so two copies have 8. The single
  // md feeds both of them.
  EXPECT_EQ(edges_of_class(g, 0).size(), 8u);
  EXPECT_EQ(Conditions::to_string(Operation::get_condition(Flat_fixture::find(g, "/main/sl__1/b"))),
            "/main/md.m = 1");
  const Strings data = edges_of_class(g, 1);
  for (const char* e : {"/main/s.o -> /main/sl__1/CondI0.i", "/main/sl__1/CondO0.o -> /main/Implode0.i1",
                        "/main/Implode0.o -> /main/k.i"})
    EXPECT_NE(std::find(data.begin(), data.end(), e), data.end()) << e;
  Transform::check_graph(g);
}

TEST_F(Conditioned, ConstantFeedsTheUsersDirectly) {
  definition& kk = a.def("kk", Definition::Constant{}, {}, {"v"});
  build_main(kk, "v");
  const Transform::flat_graph g = a.flatten(main);
  // CondI0 is gone, because a constant can feed both alternatives directly. CondO0 remains, since
  // it still has to choose which alternative feeds k.
  EXPECT_EQ(sorted_names(g), (Strings{"/main/k", "/main/md", "/main/s", "/main/sl/CondO0", "/main/sl/a", "/main/sl/b"}));
  // The redrawn edges keep the conditions they had behind the condition input, so a and b still
  // read the constant under m = 0 and m = 1. The vertex is called /main/s because the reference
  // kept that name.
  EXPECT_EQ(edges_of_class(g, 1, true),
            (Strings{"/main/s.v -> /main/sl/a.i (1) [/main/md.m = 0]", "/main/s.v -> /main/sl/b.i (1) [/main/md.m = 1]",
                     "/main/sl/CondO0.o -> /main/k.i (1)", "/main/sl/a.o -> /main/sl/CondO0.i (1) [/main/md.m = 0]",
                     "/main/sl/b.o -> /main/sl/CondO0.i (1) [/main/md.m = 1]"}));
}

// outer is conditioned on m and holds, for m = 2, a reference to inner;
// inner is conditioned on the same m and holds z for m = 1, w for m = 2. z
// would need m to be 1 and 2 at once: it goes.
TEST_F(Conditioned, DeadCodeIsRemoved) {
  definition& op = a.def("op", Definition::Function{});
  definition& inner = a.def("inner", Definition::Function{}, {"m"});
  const auto ic = app::condition(inner, "m", {1, 2});
  a.ref(inner, "z", op, ic[0]);
  a.ref(inner, "w", op, ic[1]);
  definition& outer = a.def("outer", Definition::Function{}, {"m"});
  const auto oc = app::condition(outer, "m", {2});
  const vertex ri = a.ref(outer, "ri", inner, oc[0]);
  // The m of inner comes through the conditioned boundary of outer, so inner sees it as the output
  // of CondI0 and not as md.m. That is why the clash for z cannot be read off the terms directly.
  a.link(outer, a.in(outer, oc[0]), "m", ri, "m", Nport::nport_class::Data, oc[0]);
  const vertex rm = a.ref(main, "md", mode), ro = a.ref(main, "ro", outer);
  a.link(main, rm, "m", ro, "m");
  const Transform::flat_graph g = a.flatten(main);
  EXPECT_EQ(sorted_names(g), (Strings{"/main/md", "/main/ro/CondI0", "/main/ro/ri/w"}));
  const Adeqtypes::operation w = Flat_fixture::find(g, "/main/ro/ri/w");
  // The outer term comes first, at level 0, followed by the inner one. For z the second term would
  // be CondI0.o = 1; traced back to the producer, that asks for md.m = 1 next to md.m = 2.
  EXPECT_EQ(Conditions::to_string(Operation::get_condition(w)), "/main/md.m = 2 && /main/ro/CondI0.o = 2");
  // After normalising, the two terms of w are equal. They agree, so w stays, and the repeated term
  // is kept because the terms belong to different levels.
  EXPECT_EQ(Conditions::to_string(Transform::normalized_condition(Operation::get_condition(w), g)),
            "/main/md.m = 2 && /main/md.m = 2");
  // Each level of condition has its own input port on w: md.m arrives at condition_in_0 for outer,
  // and the output of CondI0 at condition_in_1 for inner.
  EXPECT_EQ(edges_of_class(g, 0), (Strings{"/main/md.m -> /main/ro/CondI0.condition_in_0",
                                           "/main/md.m -> /main/ro/ri/w.condition_in_0",
                                           "/main/ro/CondI0.o -> /main/ro/ri/w.condition_in_1"}));
}

}  // namespace
