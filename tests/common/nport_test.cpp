/*
 * Exercises ports, which are handles to shared records that carry an id. Copies of a handle see
 * what a setter does through one of them, and same() tells whether two handles have one record.
 * Comparison goes by name and direction while tables and maps go by id, so two ports can be one
 * element of a Set and yet two keys of a Table. The other tests cover name patterns, special
 * creators, copying with changes, and texts.
 */
#include "common/nport.hpp"

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "common/nport_debug.hpp"
#include "common/utils.hpp"

namespace {

using Nport::nport;
using Nport::nport_class;
using Nport::nport_dir;

// Size 1, period 0 and class Data are fixed here, so a test that needs other values sets them
// afterwards or calls create itself.
nport port(const std::string& name, nport_dir dir, const std::string& typ = "int") {
  return Nport::create(name, dir, nport_class::Data, typ, Symbolic::Float{1.0}, 0);
}

}  // namespace

TEST(Nport, SharedPortsTakeTheFirstIds) {
  // Whatever creates the first port of the run, the unit makes its shared
  // ports first.
  const nport p = port("x", nport_dir::In);
  // These exact ids hold only if the three shared ports are made in this order with no port before
  // or between them. The port p, though asked for first, must get a later id.
  EXPECT_EQ(Nport::precedence_in_port()->id, Utils::min_int);
  EXPECT_EQ(Nport::precedence_out_port()->id, Utils::min_int + 1);
  EXPECT_EQ(Nport::dummy_port()->id, Utils::min_int + 2);
  EXPECT_GT(p->id, Nport::dummy_port()->id);
  EXPECT_EQ(Nport::to_string(Nport::precedence_in_port()),
            "Port: precedence_in\nType: prec_synchro\nDir: In\nClass: Precedence");
  EXPECT_EQ(Nport::dummy_port()->name, "__dummy");
  // The text must give all the digits, not an exponent form.
  EXPECT_EQ(Symbolic::string_of_expression(Nport::dummy_port()->size), "-4611686018427387904");
}

TEST(Nport, CompareByNameThenDirection) {
  const nport in = port("x", nport_dir::In);
  const nport out = port("x", nport_dir::Out);
  const nport in2 = port("x", nport_dir::In, "float");
  // For equal names the order is In, Out, InOut. The name weighs more: a with InOut still sorts
  // before x with In.
  EXPECT_LT(Nport::compare(in, out), 0);
  EXPECT_GT(Nport::compare(port("x", nport_dir::InOut), out), 0);
  EXPECT_LT(Nport::compare(port("a", nport_dir::InOut), in), 0);
  // The type plays no part in equality, so int and float ports named x are equal, though they are
  // separate records with different content.
  EXPECT_TRUE(Nport::equal(in, in2));
  EXPECT_FALSE(in.same(in2));
  EXPECT_FALSE(Nport::same_content(in, in2));
  // Three ports go in and two stay, because in2 equals in; the smallest is the In port, as In
  // sorts before Out.
  const Nport::Set s = Nport::Set::from_list({in, in2, out});
  ASSERT_EQ(s.cardinal(), 2);
  EXPECT_TRUE(s.min_elt().same(in));  // the first of the equal ports stays
}

TEST(Nport, PrecedenceAndConditionTests) {
  const nport user = port("precedence_in", nport_dir::In);
  // The class is neither Data nor Precedence now, yet the port still counts as a precedence port:
  // name and direction decide.
  Nport::set_class(nport_class::Iterate, user);
  EXPECT_TRUE(Nport::is_precedence(user));
  EXPECT_FALSE(Nport::is_precedence(port("precedence_in", nport_dir::Out)));
  EXPECT_TRUE(Nport::is_precedence(port("precedence_out", nport_dir::Out)));
  // The underscore at the end is part of the prefix looked for, and nothing has to follow it.
  EXPECT_FALSE(Nport::is_condition_inp(port("condition_in", nport_dir::In)));
  EXPECT_TRUE(Nport::is_condition_inp(port("condition_in_", nport_dir::In)));
  EXPECT_TRUE(Nport::is_condition_inp(port("condition_in_42", nport_dir::In)));
}

TEST(Nport, SpecialCreators) {
  const Symbolic::expression two = Symbolic::Float{2.0};
  // The last argument is the index that ends the name, so 3 gives o3; the 0 before it is not part
  // of the name.
  EXPECT_EQ(Nport::explode_outp("int", two, 0, 3)->name, "o3");
  EXPECT_EQ(Nport::explode_outp("int", two, 0, 3)->dir, nport_dir::Out);
  EXPECT_EQ(Nport::implode_inp("int", two, 0, 0)->name, "i0");
  // No index here: the name is a bare o, and the last argument is the period, as the next check
  // shows with 4.
  EXPECT_EQ(Nport::condi_outp("t", two, 4)->name, "o");
  EXPECT_EQ(Nport::condo_inp("t", two, 4)->period, 4);
  // Made in two calls: the 7 goes into the name and the 5 becomes the period.
  const nport c = Nport::condition_inp(7)(5);
  EXPECT_EQ(c->name, "condition_in_7");
  EXPECT_EQ(c->typ, "int");
  EXPECT_EQ(c->period, 5);
  EXPECT_EQ(c->dir, nport_dir::In);
}

TEST(Nport, CreateWithCopiesAllButTheId) {
  const nport p = Nport::create("v", nport_dir::Out, nport_class::Iterate, "float", Symbolic::Var{"n"}, 3);
  // With no field to override, everything is taken from p except the id, which is always fresh.
  const nport q = Nport::create_with({}, p);
  EXPECT_NE(q->id, p->id);
  EXPECT_EQ(q->name, "v");
  EXPECT_EQ(q->dir, nport_dir::Out);
  EXPECT_EQ(q->cls, nport_class::Iterate);
  EXPECT_EQ(q->typ, "float");
  EXPECT_EQ(q->size, Symbolic::expression(Symbolic::Var{"n"}));
  EXPECT_EQ(q->period, 3);
  const nport r = Nport::create_with({.name = "w", .dir = nport_dir::InOut}, p);
  EXPECT_EQ(r->name, "w");
  EXPECT_EQ(r->dir, nport_dir::InOut);
  // Overriding the name made a new record, so p keeps its own.
  EXPECT_EQ(p->name, "v");
}

TEST(Nport, SharedRecordSeenEverywhere) {
  const nport p = port("x", nport_dir::In);
  const nport alias = p;
  // The handle is const, but that does not protect the record it refers to, so the setters work
  // through it.
  Nport::set_name("y", alias);
  Nport::set_size(Symbolic::Float{4.0}, alias);
  Nport::set_period(alias, 2);
  EXPECT_EQ(Nport::get_name(p), "y");
  EXPECT_EQ(Nport::get_period(p), 2);
  EXPECT_EQ(Nport::get_string_id(p), std::to_string(p->id));
}

TEST(Nport, DirectionsAndTexts) {
  EXPECT_EQ(Nport::reverse_dir(nport_dir::In), nport_dir::Out);
  EXPECT_EQ(Nport::reverse_dir(nport_dir::Out), nport_dir::In);
  // InOut is its own reverse.
  EXPECT_EQ(Nport::reverse_dir(nport_dir::InOut), nport_dir::InOut);
  EXPECT_EQ(Nport::to_string(port("b", nport_dir::InOut, "char")), "Port: b\nType: char\nDir: I/O\nClass: Data");
  EXPECT_EQ(Nport::cls_string(nport_class::Iterate), "Iterate");
  EXPECT_EQ(Nport_debug::string_of_class(nport_class::Precedence), "Precedence");
  EXPECT_EQ(Nport_debug::string_of_prt(port("z", nport_dir::In)), "z");
}

TEST(Nport, TablesAndMapsKeyById) {
  const nport a = port("x", nport_dir::In);
  const nport b = port("x", nport_dir::In);
  Nport::Table<int> t;
  t[a] = 1;
  t[b] = 2;
  EXPECT_EQ(t.size(), 2u);
  // b is added first, yet a comes out as the smallest key because it was created earlier and has
  // the lower id; by name and direction the two would tie.
  const Nport::Map<int> m = Nport::Map<int>().add(b, 2).add(a, 1);
  EXPECT_TRUE(m.min_binding().first.same(a));
}
