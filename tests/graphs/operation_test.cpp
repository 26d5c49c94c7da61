// Flat operations, their factories, data and condition sets.
#include <gtest/gtest.h>

#include "flat_fixture.hpp"
#include "graphs/conditions.hpp"
#include "graphs/data.hpp"
#include "graphs/operation.hpp"

namespace {

using Adeqtypes::flat_kind;
using Adeqtypes::operation;
using Adeqtypes::path;
using Defmodel_fixture::failure_text;
using Flat_fixture::app;
using Flat_fixture::port_names;

// Puts the names on one after another, so the last one given ends up at the front of the path, and
// none of them carries a copy index. A test extends the result with one more cons for the
// operation itself: base({"", "main"}) followed by cons({"rf", 2}) is the path of the operation
// named /main/rf__2.
path base(std::vector<std::string> outermost_first) {
  // cons returns the longer list and leaves the old one as it was, so the result has to be
  // assigned back.
  path p;
  for (const std::string& n : outermost_first) p = p.cons({n, std::nullopt});
  return p;
}

struct OperationTest : ::testing::Test {
  // Must stay the first member. Members are initialized in declaration order, and the definitions
  // and references below are built by calling into this object.
  app a;
  Definition::definition& f = a.def("f", Definition::Function{}, {"x"}, {"y"});
  Definition::definition& k = a.def("k", Definition::Constant{}, {}, {"v"});
  Definition::definition& main = a.def("main", Definition::Function{});
  Basictypes::vertex rf = a.ref(main, "rf", f);
  Basictypes::vertex rk = a.ref(main, "rk", k);
  // The path of the main definition, which the tests extend. GoogleTest builds a new fixture
  // object for each test, so a port size changed in one test does not reach the others.
  path where = base({"", "main"});
};

TEST_F(OperationTest, FromReference) {
  const path p = where.cons({"rf", 2});
  // The 1 is the highest index of the condition ports: it gives condition_in_0 and condition_in_1.
  // The -1 used further down gives none.
  const operation o1 = Operation::from_reference(rf, p, 1, Conditions::empty(), Env::empty());
  EXPECT_EQ(Operation::get_name(o1), "/main/rf__2");
  EXPECT_EQ(Operation::get_path(o1), (std::vector<std::string>{"", "main", "rf__2"}));
  // The path of origin leaves the copy index out, so copy 2 of rf leads back to plain rf.
  EXPECT_EQ(Operation::get_path_of_origin(o1), (std::vector<std::string>{"", "main", "rf"}));
  EXPECT_EQ(port_names(o1),
            (std::vector<std::string>{"condition_in_0", "condition_in_1", "precedence_in", "x", "precedence_out", "y"}));
  EXPECT_TRUE(Basictypes::equal(Operation::get_reference(o1), rf));
  EXPECT_EQ(&Operation::get_definition(o1), &f);
  EXPECT_EQ(Operation::get_class(o1).kind, flat_kind::Function);
  EXPECT_EQ(Operation::get_phases(o1), std::vector<Types::code_generation_phase>{Types::code_generation_phase::Loop});
  // The two outputs are y and precedence_out: precedence ports count as ports of their direction.
  EXPECT_EQ(Operation::get_ports(Nport::nport_dir::Out, o1).size(), 2u);

  const operation o2 = Operation::from_reference(rf, where.cons({"rf", std::nullopt}), -1, Conditions::empty(),
                                                 Env::empty());
  EXPECT_EQ(port_names(o2), (std::vector<std::string>{"precedence_in", "x", "precedence_out", "y"}));
  // Keys follow creation here: o1 was made before o2, so swapping the two calls would turn the
  // comparison round.
  EXPECT_LT(o1.key(), o2.key());

  // Asks for condition ports with 1, as o1 does, but the constant gets none: its ports are the two
  // precedence ports and v.
  const operation c = Operation::from_reference(rk, where.cons({"rk", std::nullopt}), 1, Conditions::empty(),
                                                Env::empty());
  EXPECT_TRUE(Operation::is_constant(c));
  EXPECT_EQ(port_names(c), (std::vector<std::string>{"precedence_in", "precedence_out", "v"}));
}

TEST_F(OperationTest, TemporaryVertices) {
  // These two kinds are known by a number alone. They have no path, ports or sizes, so the
  // accessors below must fail with their own name in the text instead of returning something
  // empty; get_ports is the exception and gives an empty list.
  const operation p = Operation::datap(5), c = Operation::datac(5);
  EXPECT_EQ(Operation::get_name(p), "Datap_5");
  EXPECT_EQ(Operation::get_name(c), "Datac_5");
  EXPECT_EQ(failure_text([&] { Operation::get_path(p); }), "Invalid_argument: Operation.get_path");
  EXPECT_EQ(failure_text([&] { Operation::get_port_size(c, Nport::precedence_in_port()); }),
            "Invalid_argument: Operation.get_port_size");
  EXPECT_EQ(failure_text([&] { Operation::CondI::get_data_ports(p); }),
            "Invalid_argument: Operation.CondI.get_data_ports");
  EXPECT_EQ(failure_text([&] { Operation::Explode::get_input_port(p); }),
            "Invalid_argument: Operation.Explode.get_input_port");
  EXPECT_EQ(failure_text([&] { Operation::Implode::get_input_ports(c); }),
            "Invalid_argument: Operation.Implode.get_input_ports");
  EXPECT_TRUE(Operation::get_ports(p).empty());
  EXPECT_TRUE(Operation::is_matching_pair(p, c));
  // A pair matches when one side is a Datap, the other a Datac, and both hold the same number.
  // Another number breaks it, and so does the same kind twice.
  EXPECT_FALSE(Operation::is_matching_pair(p, Operation::datac(6)));
  EXPECT_FALSE(Operation::is_matching_pair(p, p));
  EXPECT_FALSE(Operation::is_constant(p));

  const operation o = Operation::from_reference(rf, where, -1, Conditions::empty(), Env::empty());
  // Every Datap before every Datac before every real operation.
  const std::vector<operation> sorted = {Operation::datap(9), Operation::datac(-9), o};
  // The numbers 9 and -9 are chosen so that ordering by number would put the Datac first; the kind
  // has to decide before the number does. Writing i + 1 < size() avoids size() - 1, which would
  // wrap round for an empty vector.
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i)
    EXPECT_LT(Adeqtypes::compare_operation(sorted[i], sorted[i + 1]), 0);
  EXPECT_TRUE(Operation::equal(Operation::datap(3), Operation::datap(3)));
  // The kind takes part in the hash, otherwise Datap_3 and Datac_3 would collide.
  EXPECT_NE(Operation::hash(Operation::datap(3)), Operation::hash(Operation::datac(3)));
  // The first 24 characters are exactly "Failure: Internal error "; whatever follows them is left
  // unchecked. A real operation of the wrong kind thus fails differently from a temporary one,
  // which gives Invalid_argument.
  EXPECT_EQ(failure_text([&] { Operation::Explode::get_input_port(o); }).substr(0, 24), "Failure: Internal error ");
}

// The shortcut tells what comparing the two built paths tells: for
// operations of definitions with and without copy indexes, and for the
// added kinds.
TEST_F(OperationTest, PathOfOriginIsPathAsTheBuiltPaths) {
  Operation::condi_condo_factory condi = Operation::condi_condo_factory_create(flat_kind::CondI, 1, where, Env::empty());
  // The order matters, since the expected answers at the end of the test are matched by position.
  // In the third entry the copy index sits on the enclosing level "c" and not on the last name,
  // and the paths must still differ. The fourth has an empty path, so both built paths are empty
  // and equal.
  const std::vector<operation> ops = {
      Operation::from_reference(rf, where.cons({"rf", std::nullopt}), -1, Conditions::empty(), Env::empty()),
      Operation::from_reference(rf, where.cons({"rf", 2}), -1, Conditions::empty(), Env::empty()),
      Operation::from_reference(rk, where.cons({"c", 1}).cons({"rk", std::nullopt}), -1, Conditions::empty(),
                                Env::empty()),
      Operation::from_reference(rk, base({}), -1, Conditions::empty(), Env::empty()),
      condi(app::port(f, "x"), Conditions::empty()),
  };
  std::vector<bool> same;
  for (const operation& o : ops) {
    same.push_back(Operation::path_of_origin_is_path(o));
    // Compares the shortcut with the slow way for every entry, so a new entry is checked even
    // before its expected answer is written below.
    EXPECT_EQ(same.back(), Operation::get_path_of_origin(o) == Operation::get_path(o)) << Operation::get_name(o);
  }
  // Fixes the answers themselves, so that the loop cannot pass with both sides wrong in the same
  // way. The CondI gives false because its path of origin stops at /main while its own path goes
  // on to CondI0.
  EXPECT_EQ(same, (std::vector<bool>{true, false, false, true, false}));
}

TEST_F(OperationTest, ConditionFactory) {
  const Nport::nport x = app::port(f, "x"), y = app::port(f, "y");
  // The factory keeps state between calls: it remembers what it made for a port and a condition
  // set, and numbers new operations from 0. Asking again for x returns c0, so y gets number 1 and
  // not 2.
  Operation::condi_condo_factory condi = Operation::condi_condo_factory_create(flat_kind::CondI, 1, where, Env::empty());
  const operation c0 = condi(x, Conditions::empty());
  EXPECT_TRUE(Operation::equal(condi(x, Conditions::empty()), c0));
  const operation c1 = condi(y, Conditions::empty());
  EXPECT_EQ(Operation::get_name(c0), "/main/CondI0");
  EXPECT_EQ(Operation::get_name(c1), "/main/CondI1");
  EXPECT_EQ(Operation::get_path_of_origin(c1), (std::vector<std::string>{"", "main"}));
  EXPECT_EQ(port_names(c0),
            (std::vector<std::string>{"condition_in_0", "condition_in_1", "o", "i", "precedence_out", "precedence_in"}));
  EXPECT_EQ(Operation::get_phases(c0), std::vector<Types::code_generation_phase>{Types::code_generation_phase::Loop});
  // The pair comes back as input then output, although the port list above has o before i.
  const auto [i, o] = Operation::CondI::get_data_ports(c0);
  EXPECT_TRUE(Operation::CondI::is_input_port(i));
  EXPECT_TRUE(Operation::CondI::is_output_port(o));
  EXPECT_EQ(o->typ, "int");
  // An added operation stands for no reference of the model, so asking for one throws.
  EXPECT_THROW(Operation::get_reference(c0), Invalid_argument);

  // A second factory counts for itself: y was number 1 in the CondI factory and is number 0 here.
  // Both calls below give CondO0, as the second finds the operation made by the first.
  Operation::condi_condo_factory condo = Operation::condi_condo_factory_create(flat_kind::CondO, -1, where, Env::empty());
  EXPECT_EQ(Operation::get_name(condo(y, Conditions::empty())), "/main/CondO0");
  EXPECT_TRUE(Operation::is_condo(condo(y, Conditions::empty())));
}

TEST_F(OperationTest, PieceFactories) {
  // 12 divides evenly by both piece counts used below: three pieces of 4 for the Explode, two of 6
  // for the Implode.
  app::size(f, "y", 12);
  const operation u = Operation::from_reference(rf, where.cons({"rf", std::nullopt}), -1, Conditions::empty(),
                                                Env::empty());
  const Nport::nport y = app::port(f, "y");
  // With 0 the operations get the single condition port condition_in_0; the Implode factory below
  // passes -1 and its operations get none.
  Operation::piece_factory x = Operation::explode_implode_factory_create(flat_kind::Explode, 0, where);
  const Operation::piece_result first = x(Conditions::empty(), u, y, 3, Env::empty());
  EXPECT_TRUE(first.created);
  EXPECT_EQ(Operation::get_name(first.op), "/main/Explode0");
  EXPECT_EQ(port_names(first.op),
            (std::vector<std::string>{"condition_in_0", "o0", "o1", "o2", "i", "precedence_out", "precedence_in"}));
  EXPECT_EQ(Operation::get_port_size(first.op, Operation::Explode::get_input_port(first.op)), 12);
  EXPECT_EQ(Operation::get_port_size(first.op, Operation::Explode::get_output_ports(first.op)[2]), 4);
  // The same key with another number of pieces: the operation made first.
  const Operation::piece_result again = x(Conditions::empty(), u, y, 6, Env::empty());
  EXPECT_FALSE(again.created);
  EXPECT_TRUE(Operation::equal(again.op, first.op));
  // The distributor still has the 3 pieces of the first call and not the 6 just asked for. A
  // caller must take the number of pieces from the result, not from its own request.
  EXPECT_EQ(again.distributor->pieces().size(), 3u);
  // Another data operation and port make another key, so this is a new operation with the next
  // number. A temporary Datap is accepted as the source.
  EXPECT_EQ(Operation::get_name(x(Conditions::empty(), Operation::datap(7), app::port(f, "x"), 2, Env::empty()).op),
            "/main/Explode1");

  // The mirror image of the Explode: here the pieces are the inputs i0 and i1, and the single
  // output o is the whole.
  Operation::piece_factory yf = Operation::explode_implode_factory_create(flat_kind::Implode, -1, where);
  const operation imp = yf(Conditions::empty(), u, y, 2, Env::empty()).op;
  EXPECT_EQ(port_names(imp), (std::vector<std::string>{"o", "i0", "i1", "precedence_out", "precedence_in"}));
  EXPECT_EQ(Operation::Implode::get_output_port(imp)->name, "o");
  EXPECT_EQ(Operation::Implode::get_input_ports(imp).size(), 2u);
  EXPECT_EQ(Operation::get_port_size(imp, Operation::Implode::get_input_ports(imp)[1]), 6);
}

// The manager hands out pieces in turn and starts again after the last one, so pairs 1 to 5 get o0
// o1 o2 o0 o1. It moves on when the pair number changes, not at every call. If the second request
// for pair 6 moved on too, it would get o0, and pair 7 would get o1 instead of o0.
TEST(Operation, Distributor) {
  std::vector<Nport::nport> pieces;
  for (int i = 0; i < 3; ++i) pieces.push_back(Nport::explode_outp("int", Symbolic::Float{1}, 0, i));
  Operation::connection_mgr m(pieces);
  std::string answers;
  for (std::int64_t pair = 1; pair <= 5; ++pair) answers += m.next(pair)->name + " ";
  EXPECT_EQ(answers, "o0 o1 o2 o0 o1 ");
  // Several requests of one copy pair share one piece.
  EXPECT_EQ(m.next(6)->name, "o2");
  EXPECT_EQ(m.next(6)->name, "o2");
  EXPECT_EQ(m.next(7)->name, "o0");
}

TEST_F(OperationTest, ConditionSets) {
  // Both operations come from the same reference and use the same port; their paths alone tell x
  // from y in the texts below.
  const operation x = Operation::from_reference(rf, where.cons({"x", std::nullopt}), -1, Conditions::empty(),
                                                Env::empty());
  const operation y = Operation::from_reference(rf, where.cons({"y", std::nullopt}), -1, Conditions::empty(),
                                                Env::empty());
  const Nport::nport o = app::port(f, "y");
  // The y term goes in first, with level 1, and the x term second, with level 0. The text still
  // starts with x, so the order of insertion does not show.
  Adeqtypes::condition_set s = Conditions::more(Conditions::empty(), {y, o}, 2, 1);
  s = Conditions::more(s, {x, o}, 1, 0);
  EXPECT_EQ(Conditions::to_string(s), "/main/x.y = 1 && /main/y.y = 2");
  EXPECT_EQ(Conditions::nb_var(s), 2);
  // less takes away the last term in set order, here y with level 1, and not the one added last.
  EXPECT_EQ(Conditions::to_string(Conditions::less(s)), "/main/x.y = 1");
  EXPECT_EQ(Conditions::to_string(Conditions::empty()), "");
  // There is no term to take away from an empty set, so a caller must test for emptiness first.
  EXPECT_THROW(Conditions::less(Conditions::empty()), Not_found);
  EXPECT_EQ(Data::to_string({x, o}), "/main/x.y");

  struct item {
    std::vector<std::tuple<operation, std::int64_t, std::int64_t>> terms;  // data operation, value, level
    bool satisfiable;
  };
  // A set cannot hold when it asks two values of the same data. Repeating a value at another level
  // is harmless, and no terms at all is satisfiable. In the last entry the two x terms have a y
  // term between them, so comparing neighbours would miss the conflict.
  const std::vector<item> items = {
      {{}, true},
      {{{x, 1, 0}, {x, 2, 1}}, false},
      {{{x, 1, 0}, {x, 1, 1}}, true},
      {{{x, 1, 0}, {y, 2, 1}}, true},
      {{{x, 1, 0}, {y, 2, 1}, {x, 3, 2}}, false},
  };
  for (const item& i : items) {
    Adeqtypes::condition_set c;
    for (const auto& [op, value, level] : i.terms) c = Conditions::more(c, {op, o}, value, level);
    EXPECT_EQ(Conditions::is_satisfiable(c), i.satisfiable) << Conditions::to_string(c);
  }
  // A rewritten term shows in every set holding it.
  const Adeqtypes::condition_set t = Conditions::more(Conditions::empty(), {Operation::datap(4), o}, 1, 0);
  // u is built on top of t and shares its Datap term, which is what lets the rewrite below show in
  // u.
  const Adeqtypes::condition_set u = Conditions::more(t, {y, o}, 0, 1);
  // Changes the term in place through t; u is not touched here, yet its text names x afterwards.
  Conditions::set_data(t.min_elt(), {x, o});
  EXPECT_EQ(Conditions::to_string(u), "/main/x.y = 1 && /main/y.y = 0");
  EXPECT_EQ(Conditions::get_value(u.max_elt()), 0);
}

}  // namespace
