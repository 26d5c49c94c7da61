// Chains of in-out ports: direct dependences across them, forward and
// backward.
#include <gtest/gtest.h>

#include "graphs/adeq_fixture.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/adequationtypes_io.hpp"

namespace {

using namespace Adequationtypes;
using Adeq_fixture::failure_text;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Types::direction;

// Checks how data dependences are followed through in-out ports, where a value arrives and leaves
// by the same port. indirect_io_succ_dpds walks forward from a dependence and returns direct ones
// from the first source to each port reached; io_pred_dpd walks backward and returns a single one
// from the producer. Both results are new records that are not linked into the graph. The fixture
// creates operations by name and then links them, so both ends must exist before link is called,
// and the order of the links decides the order of the forward results.
Types::int_port_ptr io(const std::string& name) { return Adeq_fixture::port(name, direction::InOut); }

// "a.o -> c.i" for a dependence built here.
std::string text(const adequation_graph& g, const adeq_dependence& d) {
  return get_opn_name(g, d.source) + "." + d.source_port->name + " -> " + get_opn_name(g, d.destination) + "." +
         d.destination_port->name;
}
std::vector<std::string> texts(const adequation_graph& g, const std::vector<adeq_dependence>& l) {
  std::vector<std::string> out;
  for (const auto& d : l) out.push_back(text(g, d));
  return out;
}

// A chain of operations linked through ports named by the caller; every
// operation keeps its port records, so dependences share them.
class AdeqIoChains : public ::testing::Test {
 protected:
  void op(const std::string& name, std::vector<Types::int_port_ptr> ports,
          Types::algorithm_class cls = Types::Operation{}) {
    bld.calcul(name, std::move(ports), std::move(cls));
  }
  // Returns the port record held by the operation, not a new one of the same name, which gives the
  // pointer comparisons in the tests their meaning. The first port with that name is taken,
  // whatever its direction.
  Types::int_port_ptr port(const std::string& opn, const std::string& name) {
    for (const auto& p : get_opn_ports(bld.graph(), bld.id(opn)))
      if (p->name == name) return p;
    throw Not_found();
  }
  // Links (from, fp) -> (to, tp) and returns the dependence.
  adeq_dependence link(const std::string& from, const std::string& fp, const std::string& to, const std::string& tp) {
    // Links have kept set to true, so a false to_be_kept in a result comes from the walk and not
    // from a link.
    const adeq_dependence d =
        Adeq_fixture::dependence(bld.id(from), port(from, fp), bld.id(to), port(to, tp), true);
    dependence_add(bld.graph(), d);
    return d;
  }
  // a (output o), b and d (in-out x), c (input i), not linked.
  void producer_two_io_consumer() {
    op("a", {out("o")});
    op("b", {io("x")});
    op("d", {io("x")});
    op("c", {in("i")});
  }
  Adeq_fixture::builder bld;
};

TEST_F(AdeqIoChains, OneInOutPort) {
  op("a", {out("o")});
  op("b", {io("x")});
  op("c", {in("i")});
  const auto first = link("a", "o", "b", "x");
  const auto second = link("b", "x", "c", "i");
  adequation_graph& g = bld.graph();
  // The two ends get different values, 1 and 2, so the checks below can tell whose conditions a
  // result carries. The port k belongs to neither operation; it just fills the condition.
  set_opn_conditions(g, bld.id("a"), {Adeq_fixture::cond(bld.id("c"), out("k"), 1)});
  set_opn_conditions(g, bld.id("c"), {Adeq_fixture::cond(bld.id("a"), out("k"), 2)});

  const auto forward = indirect_io_succ_dpds(g, first);
  EXPECT_EQ(texts(g, forward), (std::vector<std::string>{"a.o -> c.i"}));
  EXPECT_EQ(indirect_io_succ_opns(g, first), (std::vector<adeq_id>{bld.id("c")}));
  const adeq_dependence& f = forward[0];
  // Pointer equality: the result shares the port records of the graph, so no port is copied on the
  // way.
  EXPECT_EQ(f.source_port, port("a", "o"));
  EXPECT_EQ(f.destination_port, port("c", "i"));
  EXPECT_EQ(f.cls, (adeq_dependence_class{std::nullopt, Types::dependence_class::Strong_Precedence_Data}));
  EXPECT_FALSE(f.to_be_kept);
  ASSERT_EQ(f.conditions.size(), 1u);
  EXPECT_EQ(f.conditions[0].value, 1);  // the source's conditions
  // Nothing is linked.
  EXPECT_EQ(get_opn_pred_dependences(g, bld.id("c")).to_vector().size(), 1u);

  // The backward walk starts at b.x, the source of this dependence, and takes the dependence that
  // arrives there.
  const adeq_dependence back = io_pred_dpd(g, second);
  EXPECT_EQ(text(g, back), "a.o -> c.i");
  EXPECT_EQ(back.source_port, port("a", "o"));
  EXPECT_FALSE(back.to_be_kept);
  ASSERT_EQ(back.conditions.size(), 1u);
  EXPECT_EQ(back.conditions[0].value, 2);  // the destination's conditions

  // Nothing goes on beyond a port that is not in-out.
  EXPECT_TRUE(indirect_io_succ_dpds(g, second).empty());
}

TEST_F(AdeqIoChains, BackwardToACommunicationStopsAtTheLastInOutPort) {
  op("a", {out("o")});
  op("b", {io("x")});
  const auto si = in("i");
  // add is used because calcul builds calculations, and the destination has to be a communication.
  bld.add("c", Adeq_fixture::operation(
                   {"main", "c"},
                   Communication{Send{adeq_data{0, out("o")}, Adeq_fixture::opr("P1"), {Adeq_fixture::opr("P2")}}},
                   {si}));
  link("a", "o", "b", "x");
  const auto second = link("b", "x", "c", "i");
  // With a calculation as c the answer would be a.o -> c.i, as in OneInOutPort. For a Send the
  // walk stops at b.x, the port next to it.
  EXPECT_EQ(text(bld.graph(), io_pred_dpd(bld.graph(), second)), "b.x -> c.i");
}

TEST_F(AdeqIoChains, LongerChainsAndBranches) {
  // a.o -> b.x -> d.x -> c.i, and b.x -> e.i
  producer_two_io_consumer();
  op("e", {in("i")});
  const auto first = link("a", "o", "b", "x");
  // e is linked before d on purpose: the expected order then shows that the newest link is
  // followed first, and that everything behind d is listed before e.
  link("b", "x", "e", "i");
  link("b", "x", "d", "x");
  const auto last = link("d", "x", "c", "i");
  adequation_graph& g = bld.graph();
  // Leaving dependences are listed newest first: d before e.
  EXPECT_EQ(texts(g, indirect_io_succ_dpds(g, first)),
            (std::vector<std::string>{"a.o -> d.x", "a.o -> c.i", "a.o -> e.i"}));
  EXPECT_EQ(indirect_io_succ_opns(g, first), (std::vector<adeq_id>{bld.id("d"), bld.id("c"), bld.id("e")}));
  // The walk back passes d.x and b.x and ends at a.o, the first port that is not in-out.
  EXPECT_EQ(text(g, io_pred_dpd(g, last)), "a.o -> c.i");
}

TEST_F(AdeqIoChains, DelaysAndConditioningOperationsEndTheChain) {
  // a.o -> b.x -> s.x -> d.x -> c.i, where s is special.
  for (const char* kind : {"delay", "condition in", "condition out"}) {
    SCOPED_TRACE(kind);
    // The same names are used for each kind, so each round needs an empty graph and name table.
    bld = Adeq_fixture::builder{};
    op("a", {out("o")});
    op("b", {io("x")});
    if (std::string(kind) == "delay") {
      op("s", {io("x")}, Types::Delay{});
    } else {
      adeq_operation r = Adeq_fixture::operation({"main", "s"}, Adeq_fixture::calcul("s"), {io("x")});
      // The origin is changed in the record before it is added; Adeq_fixture::operation sets it to
      // Ihm.
      r.t_opn_origin.kind = std::string(kind) == "condition in" ? origin_kind::Condition_In : origin_kind::Condition_Out;
      bld.add("s", std::move(r));
    }
    op("d", {io("x")});
    op("c", {in("i")});
    const auto first = link("a", "o", "b", "x");
    link("b", "x", "s", "x");
    link("s", "x", "d", "x");
    const auto last = link("d", "x", "c", "i");
    adequation_graph& g = bld.graph();
    // The port of s has the direction InOut, yet it does not count as an in-out port because of
    // the operation that owns it.
    EXPECT_FALSE(is_io_port(g, bld.id("s"), port("s", "x")));
    EXPECT_TRUE(is_io_port(g, bld.id("b"), port("b", "x")));
    // s.x itself is still reported, but d.x and c.i behind it are not. Backwards, s.x is likewise
    // the producer found for c.i, and a.o is not reached.
    EXPECT_EQ(texts(g, indirect_io_succ_dpds(g, first)), (std::vector<std::string>{"a.o -> s.x"}));
    EXPECT_EQ(text(g, io_pred_dpd(g, last)), "s.x -> c.i");
  }
}

TEST_F(AdeqIoChains, Failures) {
  op("b", {io("x")});
  op("c", {in("i")});
  const auto d = link("b", "x", "c", "i");
  adequation_graph& g = bld.graph();
  // b.x is in-out, but no dependence arrives there, so the walk has no producer to return and
  // fails.
  EXPECT_EQ(failure_text([&] { io_pred_dpd(g, d); }), "io_pred_dpd not applied on an io port");
  // An id that is not in the graph fails; it does not give false.
  EXPECT_EQ(failure_text([&] { is_io_port(g, 99, io("x")); }), "Internal error [Adequationtypes.is_io_port #99]");
  EXPECT_FALSE(is_io_port(g, bld.id("c"), port("c", "i")));
}

TEST_F(AdeqIoChains, LoopsOfInOutPortsFailInsteadOfRunningForever) {
  // a.o -> b.x -> d.x -> b.x
  producer_two_io_consumer();
  // The walk goes to b.x, then d.x, then meets b.x again, which it reports by name instead of
  // going round once more.
  const auto first = link("a", "o", "b", "x");
  link("b", "x", "d", "x");
  link("d", "x", "b", "x");
  adequation_graph& g = bld.graph();
  EXPECT_EQ(failure_text([&] { indirect_io_succ_dpds(g, first); }),
            "Internal error [Adequationtypes.indirect_io_succ_dpds]: loop of in-out ports through b.x");
  // Backwards from d.x -> c.i, the first port named x arriving at b comes
  // from d again.
  Adequation_spec::dependence_remove(g, first);
  const auto last = link("d", "x", "c", "i");
  EXPECT_EQ(failure_text([&] { io_pred_dpd(g, last); }),
            "Internal error [Adequationtypes.io_pred_dpd]: loop of in-out ports through d.x");
}

TEST_F(AdeqIoChains, LongChainsNeedNoDeepRecursion) {
  // A walk with one nested call per port would go 30000 calls deep here and could exhaust the
  // stack.
  const int n = 30000;
  op("a", {out("o")});
  std::string prev = "a", prev_port = "o";
  for (int i = 0; i < n; ++i) {
    const std::string name = "b" + std::to_string(i);
    op(name, {io("x")});
    link(prev, prev_port, name, "x");
    prev = name;
    prev_port = "x";
  }
  op("c", {in("i")});
  const auto last = link(prev, prev_port, "c", "i");
  adequation_graph& g = bld.graph();
  // a has a single successor link, so element 0 is the dependence to b0.x.
  const auto first = get_opn_succ_dependences(g, bld.id("a")).to_vector()[0];
  const auto forward = indirect_io_succ_dpds(g, first);
  // The walk starts behind b0.x, so it reports b1.x to b29999.x, which is 29999 ports, plus c.i:
  // 30000 in all.
  ASSERT_EQ(forward.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(text(g, forward.back()), "a.o -> c.i");
  EXPECT_EQ(text(g, io_pred_dpd(g, last)), "a.o -> c.i");
}

TEST(AdeqIoDependences, WithData) {
  struct Case {
    std::optional<std::int64_t> condition_edge;
    Types::dependence_class kind;
    bool expected;
  };
  using K = Types::dependence_class;
  // A condition edge rules data out whatever the kind. The row with edge 0 shows that being set is
  // what counts, not being nonzero; without an edge, Precedence is the one kind listed here that
  // carries no data.
  const Case cases[] = {
      {std::nullopt, K::Strong_Precedence_Data, true}, {std::nullopt, K::Data, true},
      {std::nullopt, K::Weak_Precedence_Data, true},   {std::nullopt, K::Iterate, true},
      {std::nullopt, K::Precedence, false},            {2, K::Strong_Precedence_Data, false},
      {0, K::Data, false},
  };
  for (const auto& c : cases) {
    const adeq_dependence d = new_dependence(0, out("o"), 1, in("i"), {c.condition_edge, c.kind}, {}, true);
    EXPECT_EQ(is_dependence_with_data(d), c.expected) << static_cast<int>(c.kind);
  }
}

}  // namespace
