// Condition links, the clean-up of the flat graph and its diagnostics, on
// graphs made by hand.
#include <gtest/gtest.h>

#include "flat_fixture.hpp"

namespace {

using Adeqtypes::flat_data;
using Adeqtypes::flat_kind;
using Adeqtypes::operation;
using Defmodel_fixture::failure_text;
using Flat_fixture::app;
using Flat_fixture::sorted_names;
using Strings = std::vector<std::string>;
using Transform::flat_graph;

// Fixture for graphs built edge by edge, without running the flattening. The definitions and
// references exist so that operations have real ports and classes. Members are initialised in
// declaration order: a comes first, then the definitions it creates, then the references and ports
// taken from them.
struct Clean : ::testing::Test {
  app a;
  Definition::definition& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  Definition::definition& k = a.def("k", Definition::Constant{}, {}, {"v"});
  Definition::definition& main = a.def("main", Definition::Function{});
  Basictypes::vertex rf = a.ref(main, "f", f);
  Basictypes::vertex rk = a.ref(main, "k", k);
  // A path grows by cons, and the element added last is the innermost one: the empty root, then
  // main, prints as /main. The nullopt means no copy number, so no __0 suffix appears.
  Adeqtypes::path where = Adeqtypes::path().cons({"", std::nullopt}).cons({"main", std::nullopt});
  Nport::nport i = app::port(f, "i"), o = app::port(f, "o");

  // Makes an unconditioned operation called name below where, so op("p", rf) prints as /main/p.
  // Several operations may come from the same reference; here their names tell them apart.
  operation op(const std::string& name, const Basictypes::vertex& r) {
    return Operation::from_reference(r, where.cons({name, std::nullopt}), -1, Conditions::empty(), Env::empty());
  }
  // Adds a data edge from port sp of s to port dp of d, optionally under condition c. Graphs are
  // values: the result is a new graph and g is unchanged, so callers must keep what is returned.
  // Endpoints that are not yet in the graph come in with the edge.
  static flat_graph link(const flat_graph& g, const operation& s, const Nport::nport& sp, const operation& d,
                         const Nport::nport& dp, const Adeqtypes::condition_set& c = Conditions::empty()) {
    return g.add_edge(s, Transform::create_data(c, sp, dp), d);
  }
};

TEST_F(Clean, UselessAddedOperationsGo) {
  const operation p = op("p", rf), q = op("q", rf), lone = op("lone", rf);
  // Each factory numbers the operations it makes from 0, which is where names such as Explode0 and
  // CondI0 come from. The explode and implode factories return a structure whose op member is the
  // new operation.
  Operation::piece_factory xf = Operation::explode_implode_factory_create(flat_kind::Explode, -1, where);
  Operation::piece_factory yf = Operation::explode_implode_factory_create(flat_kind::Implode, -1, where);
  Operation::condi_condo_factory cf = Operation::condi_condo_factory_create(flat_kind::CondI, 0, where, Env::empty());
  const operation x = xf(Conditions::empty(), p, o, 2, Env::empty()).op;
  const operation y = yf(Conditions::empty(), q, i, 2, Env::empty()).op;
  const operation c = cf(i, Conditions::empty());
  // lone is the one vertex added by hand, because no edge will bring it in. It shows that an
  // ordinary operation without any edge survives the clean-up.
  flat_graph g = flat_graph().add_vertex(lone);
  g = link(g, p, o, x, Operation::Explode::get_input_port(x));
  // The explode has two outputs, and just the first is linked. Its user c is itself removed, so
  // afterwards the explode feeds nothing.
  g = link(g, x, Operation::Explode::get_output_ports(x)[0], c, Operation::CondI::get_data_ports(c).first);
  g = link(g, q, o, y, Operation::Implode::get_input_ports(y)[0]);
  // The condition input feeds nothing and goes; the explode still has its
  // input and stays; the implode feeds nothing and goes, its producer stays.
  const flat_graph h = Transform::remove_unused_vertices(g);
  EXPECT_EQ(sorted_names(h), (Strings{"/main/Explode0", "/main/lone", "/main/p", "/main/q"}));
  // Without its input the explode goes as well.
  EXPECT_EQ(sorted_names(Transform::remove_unused_vertices(h.remove_vertex(p))), (Strings{"/main/lone", "/main/q"}));
}

TEST_F(Clean, ConstantFeedsTheUsersOfACondition) {
  const operation kk = op("kk", rk), u1 = op("u1", rf), u2 = op("u2", rf);
  Operation::condi_condo_factory cf = Operation::condi_condo_factory_create(flat_kind::CondI, 0, where, Env::empty());
  const operation c = cf(i, Conditions::empty());
  const auto [ci, co] = Operation::CondI::get_data_ports(c);
  // The arguments after the data are the value and the level, so this set reads /main/u1.o = 3 at
  // level 0.
  const Adeqtypes::condition_set when = Conditions::more(Conditions::empty(), {u1, o}, 3, 0);
  flat_graph g = link(flat_graph(), kk, app::port(k, "v"), c, ci);
  g = link(g, c, co, u1, i);
  // Of the two edges leaving the condition input, this one carries a condition. It must survive
  // when the edge is redrawn from the constant, while the edge to u1 stays unconditioned.
  g = link(g, c, co, u2, i, when);
  const flat_graph h = Transform::remove_unused_vertices(g);
  // The condition input disappears although it has users, because its producer is a constant: kk.v
  // is linked straight to u1.i and u2.i in its place.
  EXPECT_EQ(sorted_names(h), (Strings{"/main/kk", "/main/u1", "/main/u2"}));
  EXPECT_EQ(Flat_fixture::edges(h, true, true),
            (Strings{"/main/kk.v -> /main/u1.i (1)", "/main/kk.v -> /main/u2.i (1) [/main/u1.o = 3]"}));
}

TEST_F(Clean, ConditionLinks) {
  const Transform::transform_ctx ctx = Transform::create_ctx();
  // datap(5) makes a temporary vertex, printed as Datap_5. It stands in for a producer that is not
  // known yet, and n1 and n2 are real data that can replace it.
  const flat_data d{Operation::datap(5), i};
  const flat_data n1{op("n1", rf), o}, n2{op("n2", rf), o};
  // Changing an unregistered data changes nothing.
  Transform::update_condition_link(ctx, d, n1);
  EXPECT_EQ(ctx.state->links.find(n1), nullptr);
  // Two cells under one data both move, and leave it for good: a later
  // move of that data finds nothing to move.
  Transform::new_condition_link(ctx, d);
  // Registering the same data twice makes two cells rather than reusing the first, which the
  // counts of 2 below depend on.
  Transform::new_condition_link(ctx, d);
  Transform::update_condition_link(ctx, d, n1);
  Transform::update_condition_link(ctx, d, n2);
  // The origins table stays keyed by the data first registered, whereas the links table is keyed
  // by the current content. So d still finds both cells here, but finds none in links once they
  // have moved to n1.
  const std::vector<Transform::link_cell> cells = ctx.state->origins.find_all(d);
  ASSERT_EQ(cells.size(), 2u);
  for (const Transform::link_cell& cell : cells) EXPECT_EQ(Data::to_string(*cell), "/main/n1.o");
  EXPECT_EQ(ctx.state->links.find_all(n1).size(), 2u);
  EXPECT_TRUE(ctx.state->links.find_all(d).empty());
  EXPECT_TRUE(ctx.state->links.find_all(n2).empty());

  // The terms registered under d take the cell's content, everywhere.
  const Adeqtypes::condition_set s = Conditions::more(Conditions::empty(), d, 1, 0);
  // t is built from s before s is finalised. Its text changes too, so the term on d is shared by
  // both sets and not copied. The term on Datap_9 is not part of s and keeps its temporary name.
  const Adeqtypes::condition_set t = Conditions::more(s, {Operation::datap(9), i}, 2, 1);
  Transform::finalize_condition(ctx, s);
  EXPECT_EQ(Conditions::to_string(t), "/main/n1.o = 1 && Datap_9.i = 2");

  // Both printers write to standard output, one line for each cell and an empty line after each
  // table. With two cells under d, every line therefore appears twice.
  testing::internal::CaptureStdout();
  Transform::print_origin_table(ctx);
  Transform::print_link_table(ctx);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Datap_5.i --> /main/n1.o\nDatap_5.i --> /main/n1.o\n\n/main/n1.o --> /main/n1.o\n/main/n1.o --> /main/n1.o\n\n");
}

TEST_F(Clean, NormalizedData) {
  const operation p = op("p", rf), u = op("u", rf);
  Operation::condi_condo_factory cf = Operation::condi_condo_factory_create(flat_kind::CondI, 0, where, Env::empty());
  // Two condition inputs from one factory, named CondI0 and CondI1. The edges below chain them:
  // p.o enters c1, and the output of c1 enters c2.
  const operation c1 = cf(i, Conditions::empty()), c2 = cf(o, Conditions::empty());
  const auto [i1, o1] = Operation::CondI::get_data_ports(c1);
  const auto [i2, o2] = Operation::CondI::get_data_ports(c2);
  flat_graph g = link(flat_graph(), p, o, c1, i1);
  g = link(g, c1, o1, c2, i2);
  g = g.add_vertex(u);
  // normalized_data follows the chain through both condition inputs back to p.o. condi_data1 goes
  // back a single step, so from c2 it stops at the output of CondI0. The output of u, which is no
  // condition input, is its own normal form.
  EXPECT_EQ(Data::to_string(Transform::normalized_data({c2, o2}, g)), "/main/p.o");
  EXPECT_EQ(Data::to_string(Transform::condi_data1(c2, g)), "/main/CondI0.o");
  EXPECT_EQ(Data::to_string(Transform::normalized_data({u, o}, g)), "/main/u.o");
  // A temporary vertex has no class to look at, so asking for its normal form is an error and not
  // a no-op.
  EXPECT_EQ(failure_text([&] { Transform::normalized_data({Operation::datap(1), i}, g); }),
            "Invalid_argument: Operation.get_class");
  // Removing p takes its edge into c1 away, and a condition input without a producer is an
  // internal error. The 24 characters compared are exactly the prefix "Failure: Internal error ";
  // the rest of the message is left open.
  EXPECT_EQ(failure_text([&] { Transform::condi_data1(c1, g.remove_vertex(p)); }).substr(0, 24),
            "Failure: Internal error ");

  // u runs when p.o is 1 (seen through c2) and 2: never.
  Adeqtypes::condition_set never = Conditions::more(Conditions::empty(), {c2, o2}, 1, 0);
  never = Conditions::more(never, {p, o}, 2, 1);
  // This operation is made from a path and a kind, without a reference, because it needs nothing
  // but a condition.
  const operation dead = Operation::operation::opn(
      Operation::create(where.cons({"dead", std::nullopt}), {flat_kind::Function}, never, Env::empty()));
  g = g.add_vertex(dead);
  // The contradiction shows up only after normalising: CondI1.o = 1 becomes p.o = 1, which cannot
  // hold together with p.o = 2. The original set keeps its text, since a new set is returned.
  EXPECT_EQ(Conditions::to_string(Transform::normalized_condition(never, g)), "/main/p.o = 1 && /main/p.o = 2");
  EXPECT_EQ(Conditions::to_string(never), "/main/CondI1.o = 1 && /main/p.o = 2");
  EXPECT_FALSE(Transform::remove_dead_code(g).mem_vertex(dead));
  EXPECT_TRUE(Transform::remove_dead_code(g).mem_vertex(u));
}

TEST_F(Clean, Diagnostics) {
  const operation p = op("a", rf), q = op("b", rf);
  const flat_graph g = link(flat_graph(), p, o, q, i);
  EXPECT_EQ(Transform::string_of_dpd(*g.find_edges(p, q).begin()), "Edge /main/a.o --> /main/b.i");
  // A well-formed graph passes silently; a throw here would fail the test.
  Transform::check_graph(g);
  const std::string internal = "Failure: Internal error ";
  // Two ways to be malformed: a temporary vertex left in the graph, and an edge that leaves an
  // input port and arrives at an output port.
  EXPECT_EQ(failure_text([&] { Transform::check_graph(g.add_vertex(Operation::datap(1))); }).substr(0, 24), internal);
  EXPECT_EQ(failure_text([&] { Transform::check_graph(link(flat_graph(), q, i, p, o)); }).substr(0, 24), internal);
  // The size is changed on the definition, yet it reaches the graph built earlier: a.o now has
  // size 2 while b.i keeps its own, so the g that passed above is refused. This must come after
  // the passing check.
  app::size(f, "o", 2);
  EXPECT_EQ(failure_text([&] { Transform::check_graph(g); }).substr(0, 24), internal);

  // Conditions that still name a temporary vertex.
  Adeqtypes::condition_set bad = Conditions::more(Conditions::empty(), {p, o}, 1, 0);
  // The temporary sits in the middle of three terms, at level 1. The reports below start at that
  // term: p.o = 1 before it is left out, and q.o = 3 after it is printed.
  bad = Conditions::more(bad, {Operation::datap(5), i}, 2, 1);
  bad = Conditions::more(bad, {q, o}, 3, 2);
  const operation r = Operation::operation::opn(
      Operation::create(where.cons({"r", std::nullopt}), {flat_kind::Function}, bad, Env::empty()));
  const flat_graph h = link(g, p, o, r, i, bad).add_vertex(r);
  testing::internal::CaptureStdout();
  // check_conditions prints what it finds and does not throw. For an edge it prints full terms
  // with port and value; for a vertex, just the operations the terms name.
  Transform::check_conditions(h);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Edge /main/a.o --> /main/r.i is bad: it has condition Datap_5.i = 2 && /main/b.o = 3\n"
            "/main/r is bad: it has condition Datap_5 && /main/b\n");
}

}  // namespace
