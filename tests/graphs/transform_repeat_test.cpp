// Repetitions: which copies feed which, explodes and implodes, iterations.
#include <gtest/gtest.h>

#include "flat_fixture.hpp"

namespace {

using Basictypes::vertex;
using Defmodel_fixture::failure_text;
using Definition::definition;
using Flat_fixture::app;
using Flat_fixture::edges;
using Strings = std::vector<std::string>;

// main: u (producer P, output o) repeated ru times feeds v (consumer C,
// input i) repeated rv times.
struct Repeat : ::testing::Test {
  // Owns the definitions that p, c and main refer to, so it has to be declared before them.
  app a;
  definition& p = a.def("P", Definition::Function{}, {}, {"o"});
  definition& c = a.def("C", Definition::Function{}, {"i"});
  definition& main = a.def("main", Definition::Function{});

  // Sets sizes and factors, links u.o to v.i and flattens main. Each call adds new references u
  // and v to the same main, so a test calls it once. A port class must be changed before the call,
  // as the flattening reads it.
  Transform::flat_graph run(double ru, double rv, double size_o = 1, double size_i = 1) {
    app::size(p, "o", size_o);
    app::size(c, "i", size_i);
    const vertex u = a.ref(main, "u", p), v = a.ref(main, "v", c);
    app::repeat(u, ru);
    app::repeat(v, rv);
    a.link(main, u, "o", v, "i");
    return a.flatten(main);
  }
};

TEST_F(Repeat, FanOutWithEqualSizes) {
  // Each producer copy serves 6 / 2 = 3 consecutive consumers, so v__k reads u__(k / 3): v__4
  // reads u__1. With equal sizes the whole data is passed on and no explode is needed.
  EXPECT_EQ(edges(run(2, 6)), (Strings{"/main/u__0.o -> /main/v__0.i", "/main/u__0.o -> /main/v__1.i",
                                       "/main/u__0.o -> /main/v__2.i", "/main/u__1.o -> /main/v__3.i",
                                       "/main/u__1.o -> /main/v__4.i", "/main/u__1.o -> /main/v__5.i"}));
}

TEST_F(Repeat, FanOutWithExplodes) {
  // Now 12 / 4 = 3 pieces leave each producer copy, matching its 3 consumers. There is one explode
  // for each copy of u, and v__k reads output k % 3 of Explode(k / 3): v__4 reads Explode1.o1.
  const Transform::flat_graph g = run(2, 6, 12, 4);
  EXPECT_EQ(edges(g), (Strings{"/main/Explode0.o0 -> /main/v__0.i", "/main/Explode0.o1 -> /main/v__1.i",
                               "/main/Explode0.o2 -> /main/v__2.i", "/main/Explode1.o0 -> /main/v__3.i",
                               "/main/Explode1.o1 -> /main/v__4.i", "/main/Explode1.o2 -> /main/v__5.i",
                               "/main/u__0.o -> /main/Explode0.i", "/main/u__1.o -> /main/Explode1.i"}));
  const Adeqtypes::operation x = Flat_fixture::find(g, "/main/Explode1");
  // The input of an explode carries the producer's full size, and each output carries the
  // consumer's size: 12 = 3 * 4.
  EXPECT_EQ(Operation::get_port_size(x, Operation::Explode::get_input_port(x)), 12);
  for (const Nport::nport& piece : Operation::Explode::get_output_ports(x))
    EXPECT_EQ(Operation::get_port_size(x, piece), 4);
  // The dependence is under no condition, so the operation added for it has none either.
  EXPECT_TRUE(Operation::get_condition(x).is_empty());
  Transform::check_graph(g);
}

TEST_F(Repeat, FanInWithImplodes) {
  const Strings expected = {"/main/Implode0.o -> /main/v__0.i", "/main/Implode1.o -> /main/v__1.i",
                            "/main/u__0.o -> /main/Implode0.i0",  "/main/u__1.o -> /main/Implode0.i1",
                            "/main/u__2.o -> /main/Implode0.i2",  "/main/u__3.o -> /main/Implode1.i0",
                            "/main/u__4.o -> /main/Implode1.i1",  "/main/u__5.o -> /main/Implode1.i2"};
  // Each consumer gathers 6 / 2 = 3 producers: u__4 goes to input 4 % 3 = 1 of Implode(4 / 3) =
  // Implode1. Sizes are left at 1 on both sides, so the implodes follow from the factors; equal
  // sizes do not avoid them as they do in a fan-out.
  EXPECT_EQ(edges(run(6, 2)), expected);
}

TEST_F(Repeat, FanInWithImplodesOfSizedPieces) {
  // Three pieces of 4 fill the 12 that each copy of v reads, so here the sizes agree and the whole
  // graph can be checked.
  const Transform::flat_graph g = run(6, 2, 4, 12);
  const Adeqtypes::operation y = Flat_fixture::find(g, "/main/Implode0");
  EXPECT_EQ(Operation::get_port_size(y, Operation::Implode::get_output_port(y)), 12);
  EXPECT_EQ(Operation::get_port_size(y, Operation::Implode::get_input_ports(y)[0]), 4);
  Transform::check_graph(g);
}

TEST_F(Repeat, FactorsThatDoNotFit) {
  // Neither factor divides the other, so there is no whole number of partners for each copy, and
  // the flattening throws.
  EXPECT_EQ(failure_text([&] { run(2, 3); }), "Not_found: Not_found");
}

// A reference repeated 0 times has nothing to give its consumer: the
// failure names it and says so.
TEST_F(Repeat, ZeroCopiesOnOneSide) {
  EXPECT_EQ(failure_text([&] { run(0, 2); }),
            "Failure: Repetition factor 0 of reference main/u: it has no copy to produce the data of the dependence "
            "u.o -> v.i; a reference with data dependences is repeated 1 time or more.");
}

TEST_F(Repeat, IteratingProducerFeedsEveryConsumer) {
  // An iterating output has its final value after the last copy, so u__3 alone feeds the
  // consumers. Without this class, equal factors would pair the copies one to one.
  Nport::set_class(Nport::nport_class::Iterate, app::port(p, "o"));
  EXPECT_EQ(edges(run(4, 4)), (Strings{"/main/u__3.o -> /main/v__0.i", "/main/u__3.o -> /main/v__1.i",
                                       "/main/u__3.o -> /main/v__2.i", "/main/u__3.o -> /main/v__3.i"}));
}

TEST_F(Repeat, IteratingProducerWithPieces) {
  Nport::set_class(Nport::nport_class::Iterate, app::port(p, "o"));
  // The data of the last copy, of size 8, is cut into 8 / 2 = 4 pieces, one for each consumer.
  // That takes a single explode, and the first three copies of u feed nothing in v.
  EXPECT_EQ(edges(run(4, 4, 8, 2)),
            (Strings{"/main/Explode0.o0 -> /main/v__0.i", "/main/Explode0.o1 -> /main/v__1.i",
                     "/main/Explode0.o2 -> /main/v__2.i", "/main/Explode0.o3 -> /main/v__3.i",
                     "/main/u__3.o -> /main/Explode0.i"}));
}

TEST_F(Repeat, IteratingConsumerGathersEveryProducer) {
  // With the class on the consumer's side, one implode collects the outputs of all four producers
  // in copy order. It feeds v__0, the first iteration; the later copies of v get no edge from it.
  Nport::set_class(Nport::nport_class::Iterate, app::port(c, "i"));
  EXPECT_EQ(edges(run(4, 4)), (Strings{"/main/Implode0.o -> /main/v__0.i", "/main/u__0.o -> /main/Implode0.i0",
                                       "/main/u__1.o -> /main/Implode0.i1", "/main/u__2.o -> /main/Implode0.i2",
                                       "/main/u__3.o -> /main/Implode0.i3"}));
}

TEST(Repeated, IterateChain) {
  app a;
  auto& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  auto& main = a.def("main", Definition::Function{});
  const vertex r = a.ref(main, "r", f);
  app::repeat(r, 4);
  // The reference is linked to itself. The Iterate class makes copy k feed copy k + 1, so 4 copies
  // give 3 edges: r__0 reads nothing here and r__3 feeds nothing.
  a.link(main, r, "o", r, "i", Nport::nport_class::Iterate);
  EXPECT_EQ(edges(a.flatten(main)), (Strings{"/main/r__0.o -> /main/r__1.i", "/main/r__1.o -> /main/r__2.i",
                                             "/main/r__2.o -> /main/r__3.i"}));
}

TEST(Repeated, AllOperationsOfOneCopyReadTheSamePiece) {
  // u (output 12) repeated 2 feeds v repeated 6; v's definition reads its
  // input (size 4) in two operations a and b.
  app a;
  auto& p = a.def("P", Definition::Function{}, {}, {"o"});
  app::size(p, "o", 12);
  auto& f = a.def("f", Definition::Function{}, {"i"});
  app::size(f, "i", 4);
  auto& comp = a.def("comp", Definition::Function{}, {"x"});
  app::size(comp, "x", 4);
  // Both inner operations read the same boundary input x, so the piece given to a copy of comp has
  // to be delivered twice.
  for (const char* name : {"a", "b"}) a.link(comp, a.in(comp), "x", a.ref(comp, name, f), "i");
  auto& main = a.def("main", Definition::Function{});
  const vertex u = a.ref(main, "u", p), v = a.ref(main, "v", comp);
  app::repeat(u, 2);
  app::repeat(v, 6);
  a.link(main, u, "o", v, "x");
  const Transform::flat_graph g = a.flatten(main);
  Strings expected = {"/main/u__0.o -> /main/Explode0.i", "/main/u__1.o -> /main/Explode1.i"};
  // The piece depends on the copy number k alone, not on the inner operation: for k = 4, both
  // v__4/a and v__4/b read Explode1.o1. That makes 12 edges on top of the two that feed the
  // explodes.
  for (int k = 0; k < 6; ++k)
    for (const char* name : {"a", "b"})
      expected.push_back("/main/Explode" + std::to_string(k / 3) + ".o" + std::to_string(k % 3) + " -> /main/v__" +
                         std::to_string(k) + "/" + name + ".i");
  // edges() returns its strings sorted, so a list put together in loop order must be sorted before
  // the comparison.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(edges(g), expected);
  Transform::check_graph(g);
}

TEST(Repeated, PiecesThroughARepeatedPassThrough) {
  // u (12) repeated 2 feeds c repeated 6, which passes x (4) to y (4); q
  // (4) repeated 6 reads y: the pieces reach q through c.
  app a;
  auto& p = a.def("P", Definition::Function{}, {}, {"o"});
  app::size(p, "o", 12);
  auto& c = a.def("c", Definition::Function{}, {"x"}, {"y"});
  app::size(c, "x", 4);
  app::size(c, "y", 4);
  // The body of c is this one link from input to output. With no operation of its own, c leaves no
  // vertex in the flat graph, and whatever reaches x must be handed on to the readers of y.
  a.link(c, a.in(c), "x", a.out(c), "y");
  auto& q = a.def("Q", Definition::Function{}, {"i"});
  app::size(q, "i", 4);
  auto& main = a.def("main", Definition::Function{});
  const vertex u = a.ref(main, "u", p), rc = a.ref(main, "c", c), rq = a.ref(main, "q", q);
  app::repeat(u, 2);
  app::repeat(rc, 6);
  // c and q have the same factor, so copy k of c feeds copy k of q and the piece number carries
  // over unchanged: q__5 reads Explode1.o2, because 5 / 3 = 1 and 5 % 3 = 2.
  app::repeat(rq, 6);
  a.link(main, u, "o", rc, "x");
  a.link(main, rc, "y", rq, "i");
  const Transform::flat_graph g = a.flatten(main);
  Strings expected = {"/main/u__0.o -> /main/Explode0.i", "/main/u__1.o -> /main/Explode1.i"};
  for (int k = 0; k < 6; ++k)
    expected.push_back("/main/Explode" + std::to_string(k / 3) + ".o" + std::to_string(k % 3) + " -> /main/q__" +
                       std::to_string(k) + ".i");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(edges(g), expected);
  Transform::check_graph(g);
}

TEST(Repeated, RepeatedCompositeInsideRepeatedComposite) {
  // main holds 2 copies of outer, outer 3 copies of inner, inner one f. The
  // outputs gather: 3 pieces of size 1 in each outer copy (size 3), 2 pieces
  // of size 3 for k (size 6).
  app a;
  auto& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  auto& inner = a.def("inner", Definition::Function{}, {"i"}, {"o"});
  const vertex rf = a.ref(inner, "f", f);
  a.link(inner, a.in(inner), "i", rf, "i");
  a.link(inner, rf, "o", a.out(inner), "o");
  auto& outer = a.def("outer", Definition::Function{}, {"i"}, {"o"});
  app::size(outer, "o", 3);
  // The reference is named in, so its copies appear as in__0 to in__2 in the paths, not under the
  // name of the definition.
  const vertex ri = a.ref(outer, "in", inner);
  app::repeat(ri, 3);
  a.link(outer, a.in(outer), "i", ri, "i");
  a.link(outer, ri, "o", a.out(outer), "o");
  auto& s = a.def("s", Definition::Sensor{}, {}, {"o"});
  auto& k = a.def("k", Definition::Actuator{}, {"i"});
  app::size(k, "i", 6);
  auto& main = a.def("main", Definition::Function{});
  const vertex rs = a.ref(main, "s", s), ro = a.ref(main, "out", outer), rk = a.ref(main, "k", k);
  app::repeat(ro, 2);
  // s.o and the input i have the same size at each level, so the sensor feeds all six copies of f
  // directly, without an explode.
  a.link(main, rs, "o", ro, "i");
  a.link(main, ro, "o", rk, "i");
  const Transform::flat_graph g = a.flatten(main);
  // names() is not sorted, so the order is checked as well. Implodes are numbered separately
  // inside each instance: both copies of outer have their own Implode0, and so does main, whose
  // implode comes last.
  EXPECT_EQ(Flat_fixture::names(g),
            (Strings{"/main/s", "/main/out__0/in__0/f", "/main/out__0/in__1/f", "/main/out__0/in__2/f",
                     "/main/out__0/Implode0", "/main/out__1/in__0/f", "/main/out__1/in__1/f", "/main/out__1/in__2/f",
                     "/main/out__1/Implode0", "/main/k", "/main/Implode0"}));
  const Strings e = edges(g);
  // Six edges from s to the copies of f, six from these into the implodes of the outer copies, two
  // from those implodes into the one in main, and one to k: 15 in all.
  EXPECT_EQ(e.size(), 6u + 6u + 2u + 1u);
  // One edge of each of the four kinds is checked, on the last copies where there are several,
  // since a wrong index or offset would show there.
  for (const char* x : {"/main/s.o -> /main/out__1/in__2/f.i", "/main/out__1/in__2/f.o -> /main/out__1/Implode0.i2",
                        "/main/out__1/Implode0.o -> /main/Implode0.i1", "/main/Implode0.o -> /main/k.i"})
    EXPECT_NE(std::find(e.begin(), e.end(), x), e.end()) << x;
  Transform::check_graph(g);
}

}  // namespace
