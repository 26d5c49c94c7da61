/*
 * Checks how operations of the adequation graph are built, named, linked, sorted and classified. A
 * builder adds operations under short labels, numbered from 0 in the order of adding; a test turns
 * a label into its id and passes graph and id to the function under test. A dependence is kept at
 * both ends, in the successors of its source and the predecessors of its destination. Failures are
 * compared by their full text, so the way functions wrap one another's messages is checked too.
 */
#include "graphs/adequationtypes.hpp"

#include <gtest/gtest.h>

#include "graphs/adeq_fixture.hpp"

namespace {

using namespace Adequationtypes;
using Adeq_fixture::builder;
using Adeq_fixture::failure_text;
using Adeq_fixture::ids;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Types::direction;

// The id lists are not passed in but derived from the dependences: d1 and d2 have sources 4 and 5,
// s1 has destination 6, which gives {4, 5} and {6}.
TEST(AdequationOperation, CreateOperationDefaults) {
  const auto src = out("o"), dst = in("i");
  const auto d1 = Adeq_fixture::dependence(4, src, 0, dst), d2 = Adeq_fixture::dependence(5, src, 0, dst);
  const auto s1 = Adeq_fixture::dependence(0, src, 6, dst);
  const adeq_operation op =
      create_operation({"main", "f"}, Adeq_fixture::calcul("f"), {}, {dst}, std::nullopt, std::nullopt, {d1, d2}, {s1},
                       {}, std::nullopt, 3, 1.5, true, origin{origin_kind::Ihm, {"main", "f"}, ""}, std::nullopt, "grp",
                       "lib", "f", {Types::code_generation_phase::Loop});
  EXPECT_EQ(op.t_opn_period, 0);
  EXPECT_EQ(op.t_opn_copy_index, 0);
  EXPECT_EQ(op.t_opn_adeq_order, -1);
  EXPECT_FALSE(op.t_opn_eefs.has_value());
  EXPECT_FALSE(op.t_opn_in_trans.has_value());
  EXPECT_FALSE(op.t_opn_copied.has_value());
  EXPECT_TRUE(op.t_opn_cnd_opns.empty());
  EXPECT_TRUE(op.t_opn_req_opns.empty());
  EXPECT_EQ(op.t_opn_visit_status, Cycle_detector::not_visited);
  EXPECT_EQ(ids(op.t_opn_predecessors), (std::vector<adeq_id>{4, 5}));
  EXPECT_EQ(ids(op.t_opn_successors), (std::vector<adeq_id>{6}));
  EXPECT_EQ(op.t_opn_rank, 3);
  EXPECT_EQ(op.t_opn_esfs, 1.5);
  EXPECT_EQ(op.t_opn_group, "grp");
  EXPECT_TRUE(is_an_original(op));
  EXPECT_TRUE(has_code_for_phase(op, Types::code_generation_phase::Loop));
  EXPECT_FALSE(has_code_for_phase(op, Types::code_generation_phase::Init));
  EXPECT_FALSE(is_implantation(op));
}

TEST(AdequationOperation, DisplayNamesAndCopySuffixes) {
  builder b;
  b.calcul("f");
  // The fifth argument is the copy index. The suffix shown is that index plus one, so 2 gives f_3.
  b.add("f copy", Adeq_fixture::operation({"main", "f"}, Adeq_fixture::calcul("f"), {}, {}, 2));
  b.add("d", Adeq_fixture::operation({"main", "d"}, Adeq_fixture::calcul("d", Types::Delay{}), {}, {}, 3, 2));
  Adequation_spec::adequation_graph& g = b.graph();
  const adeq_id f = b.id("f"), copy = b.id("f copy"), d = b.id("d");
  EXPECT_EQ(get_opn_display_name(g, f), "f");
  EXPECT_FALSE(has_copies(g, f));
  // A count of 0 differs from an unset field: has_copies wants more than 0, while the suffix
  // appears as soon as the field is set.
  set_opn_copied(g, f, 0);
  EXPECT_FALSE(has_copies(g, f));
  EXPECT_EQ(get_opn_display_name(g, f), "f_1");  // the marker alone gives the suffix
  set_opn_copied(g, f, 3);
  EXPECT_TRUE(has_copies(g, f));
  EXPECT_EQ(get_opn_display_name(g, f), "f_1");
  EXPECT_EQ(get_opn_full_display_name(g, copy), "/main/f_3");
  EXPECT_EQ(get_opn_display_name(g, d), "d");  // periodic delays never have one
  set_opn_copied(g, d, 2);
  EXPECT_EQ(build_suffix(g, d), "");
  // The full name leaves the suffix out, so f and its copy share /main/f; the display name tells
  // them apart.
  EXPECT_EQ(get_opn_fullname(g, copy), "/main/f");
  EXPECT_EQ(parent_path_of_operation(g, copy), (std::vector<std::string>{"main"}));
  EXPECT_EQ(string_of_data(g, {copy, out("o")}), "/main/f_3.o");
}

TEST(AdequationOperation, NameFailures) {
  builder b;
  // An empty path is accepted here and fails later, when its last element is wanted. Added first,
  // this operation has id 0.
  b.add("nameless", Adeq_fixture::operation({}, Timer{}));
  Adequation_spec::adequation_graph& g = b.graph();
  EXPECT_EQ(failure_text([&] { get_opn_path(g, 12); }), "Internal error [Adequationtypes.get_opn_path #12]");
  EXPECT_EQ(failure_text([&] { set_opn_rank(g, 12, 0); }), "Internal error [Adequationtypes.set_opn_rank #12]");
  // The outer function puts its name in front of the failure it passes on, so the text reads from
  // the outer call to the inner one.
  EXPECT_EQ(failure_text([&] { get_opn_name(g, 12); }),
            "Internal error [Adequationtypes.get_opn_name]: Internal error [Adequationtypes.get_opn_path #12]");
  EXPECT_EQ(failure_text([&] { get_opn_fullname(g, 12); }),
            "Internal error [Adequationtypes.get_opn_fullname]: Internal error [Adequationtypes.get_opn_path #12]");
  // get_opn_name wraps a failed path lookup but not the failure on an empty path, so the bare text
  // comes out; get_opn_display_name wraps both.
  EXPECT_EQ(failure_text([&] { get_opn_name(g, 0); }), "last");
  EXPECT_EQ(failure_text([&] { get_opn_display_name(g, 0); }),
            "Internal error [Adequationtypes.get_opn_display_name]: last");
  EXPECT_EQ(failure_text([&] {
              string_of_data(g, {12, out("o")});
            }),
            "Internal error [Adequationtypes.string_of_data]: Internal error "
            "[Adequationtypes.get_opn_full_display_name]: Internal error [Adequationtypes.get_opn_fullname]: "
            "Internal error [Adequationtypes.get_opn_path #12]");
  // Here the inner failure is replaced, so the text has no id.
  EXPECT_EQ(failure_text([&] { parent_path_of_operation(g, 12); }),
            "Internal error [Adequationtypes.parent_path_of_operation]");
  EXPECT_EQ(failure_text([&] { parent_path({}); }), "tl");
}

TEST(AdequationOperation, TransientPhaseFlag) {
  builder b;
  b.calcul("f");
  Adequation_spec::adequation_graph& g = b.graph();
  // The flag starts unset, a third state beside transient and permanent. Reading it before one of
  // the two setters has run is a failure, not false.
  EXPECT_EQ(failure_text([&] { appears_in_transient_phase(g, b.id("f")); }),
            "Internal error [operation f has flag transient set to None]");
  make_appear_in_transient_phase(g, b.id("f"));
  EXPECT_TRUE(appears_in_transient_phase(g, b.id("f")));
  make_appear_in_permanent_phase(g, b.id("f"));
  EXPECT_FALSE(appears_in_transient_phase(g, b.id("f")));
}

TEST(AdequationOperation, LinkingADependenceTwiceListsItTwice) {
  builder b;
  b.calcul("a").calcul("b");
  Adequation_spec::adequation_graph& g = b.graph();
  const adeq_id a = b.id("a"), bb = b.id("b");
  const auto d =
      Adeq_fixture::dependence(a, port_get(g, a, "o", direction::Out), bb, port_get(g, bb, "i", direction::In));
  // Each call adds an entry at both ends without looking for an equal one, so code that walks
  // successors must expect repeated ids.
  dependence_add(g, d);
  dependence_add(g, d);
  EXPECT_EQ(get_opn_succ_dependences(g, a).size(), 2u);
  EXPECT_EQ(get_opn_pred_dependences(g, bb).size(), 2u);
  EXPECT_EQ(ids(successors(g, a)), (std::vector<adeq_id>{bb, bb}));
  EXPECT_EQ(ids(predecessors(g, bb)), (std::vector<adeq_id>{a, a}));
  // New dependences go in front.
  const auto self =
      Adeq_fixture::dependence(a, port_get(g, a, "o", direction::Out), a, port_get(g, a, "i", direction::In));
  dependence_add(g, self);
  // The loop lands in both lists of a: in front of the two bb entries among its successors, and
  // alone among its predecessors.
  EXPECT_EQ(ids(successors(g, a)), (std::vector<adeq_id>{a, bb, bb}));
  EXPECT_EQ(ids(predecessors(g, a)), (std::vector<adeq_id>{a}));
  auto bad = d;
  bad.destination = 42;
  EXPECT_EQ(failure_text([&] { dependence_add(g, bad); }),
            "Internal error [Adequationtypes.dependence_add destination #42]");
  // With both ends unknown the source is reported, so its check comes first.
  bad.source = 41;
  EXPECT_EQ(failure_text([&] { dependence_add(g, bad); }),
            "Internal error [Adequationtypes.dependence_add source #41]");
  // The call with the known source a and unknown destination 42 must leave no half link: two links
  // to bb and the loop still make three.
  EXPECT_EQ(get_opn_succ_dependences(g, a).size(), 3u);
}

TEST(AdequationOperation, Ports) {
  builder b;
  b.calcul("f", {in("x"), out("x")});
  Adequation_spec::adequation_graph& g = b.graph();
  const adeq_id f = b.id("f");
  const auto late = Adeq_fixture::port("late", direction::In, "float", 4, 0);
  port_add(g, late, f);
  // port_add appends, unlike dependence_add, which puts new entries in front.
  EXPECT_EQ(get_opn_ports(g, f).back(), late);
  EXPECT_EQ(port_get(g, f, "x", direction::Out)->dir, direction::Out);
  EXPECT_EQ(data_get(g, f, "late", direction::In).port, late);
  EXPECT_EQ(failure_text([&] { port_get(g, f, "y", direction::In); }),
            "/main/f doesn't have any port named yof direction In");
  EXPECT_EQ(failure_text([&] { port_get(g, 9, "y", direction::In); }),
            "Internal error [Adequationtypes.get_opn_ports #9]");

  // The last argument is the port order. Orders 1, 0, 1 sort to p1, p0, p2: equal orders keep
  // their sequence, so the sort must be stable.
  const auto p0 = Adeq_fixture::port("a", direction::In, "int", 1, 1);
  const auto p1 = Adeq_fixture::port("b", direction::In, "int", 1, 0);
  const auto p2 = Adeq_fixture::port("c", direction::In, "int", 1, 1);
  EXPECT_EQ(sort_ports({p0, p1, p2}), (std::vector<Types::int_port_ptr>{p1, p0, p2}));
  const auto s = out("s");
  // The order of the destination port decides, so destinations 1, 2, 3 with orders 1, 0, 1 come
  // out as 2, 1, 3.
  const auto sorted =
      sort_dependences_by_dprt({Adeq_fixture::dependence(0, s, 1, p0), Adeq_fixture::dependence(0, s, 2, p1),
                                Adeq_fixture::dependence(0, s, 3, p2)});
  EXPECT_EQ(sorted[0].destination, 2);
  EXPECT_EQ(sorted[1].destination, 1);
  EXPECT_EQ(sorted[2].destination, 3);
}

TEST(AdequationOperation, ClassTests) {
  builder b;
  b.add("timer", Adeq_fixture::operation({"t"}, Timer{}));
  b.calcul("delay", {}, Types::Delay{});
  b.calcul("const", {}, Types::Constant{});
  b.add("comm",
        Adeq_fixture::operation({"c"}, Communication{Send_Synchro{Adeq_fixture::opr("P1"), Adeq_fixture::opr("P2")}}));
  Adequation_spec::adequation_graph& g = b.graph();
  struct Case {
    const char* name;
    bool calcul, communication, delay, constant;
  };
  // Timers, delays and constants count as calcul too; the communication is the one that does not.
  const Case cases[] = {{"timer", true, false, false, false},
                        {"delay", true, false, true, false},
                        {"const", true, false, false, true},
                        {"comm", false, true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const adeq_id id = b.id(c.name);
    EXPECT_EQ(is_calcul_id(g, id), c.calcul);
    EXPECT_EQ(is_communication_id(g, id), c.communication);
    EXPECT_EQ(is_delay_id(g, id), c.delay);
    EXPECT_EQ(is_constant(Adequation_spec::operation_get(g, id)), c.constant);
  }
  EXPECT_EQ(failure_text([&] { is_delay_id(g, 77); }), "Internal error [Adequationtypes.is_delay_id #77]");
}

TEST(AdequationOperation, OriginPaths) {
  EXPECT_EQ(path_of_origin(origin{origin_kind::Fork, {"main", "x"}, "detail"}), (adeq_path{"main", "x"}));
  adeq_operation op = Adeq_fixture::operation({"main", "x"}, Timer{});
  op.t_opn_origin.kind = origin_kind::Explode;
  EXPECT_TRUE(is_implantation(op));
}

}  // namespace
