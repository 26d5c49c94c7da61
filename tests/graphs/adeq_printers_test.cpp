// Texts and printouts of adequation operations, and the cycle-detector
// input of the adequation graph.
#include <gtest/gtest.h>

#include <sstream>

#include "graphs/adeq_fixture.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/adequationtypes_printers.hpp"

namespace {

using namespace Adequationtypes;
using Adeq_fixture::failure_text;
using Adeq_fixture::in;
using Adeq_fixture::out;

// Checks the texts made for dependences, operations, whole graphs and cycles, and the functions
// through which the cycle detector reads an adequation graph. The printer tests share a graph of
// two linked operations, prepared in SetUp with conditions and times, and compare complete
// outputs, so a changed space or line break fails them. Printers that take a stream write to a
// string stream, while those bound to standard output are captured. The cycle tests build their
// own graphs, with a delay that the detector has to leave out.
const std::string banner =
    "=================================== ADEQUATION =================================";

// a.o -> b.i; b runs from 2 to 12.5 when a.o carries 1.
class AdeqPrinters : public ::testing::Test {
 protected:
  void SetUp() override {
    bld.calcul("a").calcul("b").dep("a", "o", "b", "i");
    adequation_graph& g = bld.graph();
    // The bare unconditioned pair must be set explicitly: with an empty list the printout of a
    // would gain a conditions heading.
    set_opn_conditions(g, bld.id("a"), {Adeq_fixture::unconditioned()});
    // The condition uses the port record of a itself, and its value 1 is what the printout shows
    // as Some 1.
    set_opn_conditions(g, bld.id("b"), {Adeq_fixture::cond(bld.id("a"), port_of("a", "o"), 1)});
    set_opn_esfs(g, bld.id("b"), 2.0);
    set_opn_eefs(g, bld.id("b"), 12.5);
  }
  // Gives the record held by the operation, and throws when no port has that name.
  Types::int_port_ptr port_of(const std::string& opn, const std::string& name) {
    for (const auto& p : get_opn_ports(bld.graph(), bld.id(opn)))
      if (p->name == name) return p;
    throw Not_found();
  }
  std::string printed(adeq_id id) {
    std::ostringstream s;
    pretty_print_operation(&s, bld.graph(), id);
    return s.str();
  }
  Adeq_fixture::builder bld;
};

TEST_F(AdeqPrinters, DependenceTexts) {
  adequation_graph& g = bld.graph();
  const adeq_dependence data = get_opn_succ_dependences(g, bld.id("a")).to_vector()[0];
  EXPECT_EQ(string_of_dpd(g, data), "/main/a.o -> /main/b.i");

  // A precedence between copies: display names, no ports.
  bld.add("b2", Adeq_fixture::operation({"main", "b"}, Adeq_fixture::calcul("b"), {in("i")}, {}, 1));
  // Marking an operation as copied makes its number visible, which is the copy index plus one: b
  // has index 0 and becomes b_1, while b2 has index 1 and reads b_2.
  set_opn_copied(g, bld.id("b"), 1);
  set_opn_copied(g, bld.id("a"), 1);
  const adeq_dependence prec = Adeq_fixture::dependence(bld.id("a"), out("o"), bld.id("b2"), in("i"), true,
                                                        Types::dependence_class::Precedence);
  // A precedence carries no data, so its text leaves out the ports and uses the short names
  // instead of the full paths.
  EXPECT_EQ(string_of_dpd(g, prec), "a_1 -> b_2");
  EXPECT_EQ(string_of_dpd(g, data), "/main/a_1.o -> /main/b_1.i");

  // 99 is not in the graph, and the text cannot be built without both ends.
  const adeq_dependence lost = Adeq_fixture::dependence(bld.id("a"), out("o"), 99, in("i"));
  EXPECT_EQ(failure_text([&] { string_of_dpd(g, lost); }), "Internal error [Adequationtypes.string_of_dpd]");
}

TEST_F(AdeqPrinters, GraphDump) {
  EXPECT_EQ(string_of_graph(Adequation_spec::create_graph()), "");
  // The dependence appears twice, under the successors of a and under the predecessors of b.
  // Headings stay even when nothing follows them.
  EXPECT_EQ(string_of_graph(bld.graph()),
            "\nOPERATION: a\n----------\n"
            "Dependences with predecessors:\n"
            "Dependences with successors:\n"
            "\t/main/a.o -> /main/b.i\n"
            "Ports:\n"
            "\tport: i [0] [int] [In] [Data_Port]\n"
            "\tport: o [0] [int] [Out] [Data_Port]\n"
            "\nOPERATION: b\n----------\n"
            "Dependences with predecessors:\n"
            "\t/main/a.o -> /main/b.i\n"
            "Dependences with successors:\n"
            "Ports:\n"
            "\tport: i [0] [int] [In] [Data_Port]\n"
            "\tport: o [0] [int] [Out] [Data_Port]\n");

  // A dependence towards an operation that is gone.
  adequation_graph& g = bld.graph();
  // The successor list is edited directly, so the link exists at a alone and its destination 50
  // has no record. One such link makes the dump of the whole graph fail.
  const adeq_id a = bld.id("a");
  Adequation_spec::operation_get_mut(g, a).t_opn_succ_dependences =
      get_opn_succ_dependences(g, a).cons(Adeq_fixture::dependence(a, out("o"), 50, in("i")));
  EXPECT_EQ(failure_text([&] { string_of_graph(g); }), "Internal error [Adequationtypes.string_of_graph]");
}

TEST_F(AdeqPrinters, PrintedOperations) {
  // a has no conditions section because it holds the bare unconditioned pair, and its end reads
  // None because SetUp does not set it. Port i gets no section of its own since nothing arrives
  // there. Whole numbers keep a trailing point, as in "0.".
  EXPECT_EQ(printed(bld.id("a")),
            "-------------------\n"
            "operation: a 0. -> None\n"
            "-------------------\n"
            "port: i [0] [int] [In] [Data_Port]\n"
            "port: o [0] [int] [Out] [Data_Port]\n"
            "  port: o\n"
            "    succ: b.i\n");
  EXPECT_EQ(printed(bld.id("b")),
            "-------------------\n"
            "operation: b 2. -> 12.5\n"
            "-------------------\n"
            "port: i [0] [int] [In] [Data_Port]\n"
            "port: o [0] [int] [Out] [Data_Port]\n"
            "  conditions:\n"
            "    (Some (/main/a, o), Some 1)\n"
            "  port: i\n"
            "    pred: a.o\n");
}

TEST_F(AdeqPrinters, PrintedConditionsAndTimes) {
  adequation_graph& g = bld.graph();
  const adeq_id b = bld.id("b");
  // Either half of a condition may be missing and prints as None. The id 77 is not in the graph;
  // here that gives a placeholder text, whereas string_of_dpd fails on an absent end.
  set_opn_conditions(g, b, {adeq_condition{std::nullopt, 4}, adeq_condition{adeq_data{77, out("k")}, std::nullopt}});
  // 1e20 prints with an exponent and gets no trailing point, while -3 becomes "-3.".
  set_opn_esfs(g, b, 1e20);
  set_opn_eefs(g, b, -3.0);
  EXPECT_EQ(printed(b),
            "-------------------\n"
            "operation: b 1e+20 -> -3.\n"
            "-------------------\n"
            "port: i [0] [int] [In] [Data_Port]\n"
            "port: o [0] [int] [Out] [Data_Port]\n"
            "  conditions:\n"
            "    (None, Some 4)\n"
            "    (Some (Operation_not_found, k), None)\n"
            "  port: i\n"
            "    pred: a.o\n");
  // Only the list holding the bare unconditioned pair counts as
  // unconditioned: an empty list prints the heading alone.
  set_opn_conditions(g, b, {});
  EXPECT_NE(printed(b).find("[Data_Port]\n  conditions:\n  port: i\n"), std::string::npos);
}

TEST_F(AdeqPrinters, PrintedOperationOfAnAbsentId) {
  std::ostringstream s;
  EXPECT_EQ(failure_text([&] { pretty_print_operation(&s, bld.graph(), 42); }),
            "Internal error [Adequationtypes.pretty_print_operation #42]");
  // The first rule is written before the operation is looked up, so it stays in the stream after
  // the failure.
  EXPECT_EQ(s.str(), "-------------------\n");
}

TEST_F(AdeqPrinters, PrintedGraph) {
  std::ostringstream empty;
  pretty_print_graph(&empty, Adequation_spec::create_graph());
  // With no operations, the opening and closing banners stand on consecutive lines.
  EXPECT_EQ(empty.str(), "\n" + banner + "\n" + banner + "\n\n");
  EXPECT_EQ(banner.size(), 80u);

  std::ostringstream full;
  pretty_print_graph(&full, bld.graph());
  // The graph printout is the printouts of the operations joined in creation order, with nothing
  // between them.
  EXPECT_EQ(full.str(), "\n" + banner + "\n" + printed(bld.id("a")) + printed(bld.id("b")) + banner + "\n\n");

  // Standard output by default.
  testing::internal::CaptureStdout();
  pretty_print_graph(nullptr, Adequation_spec::create_graph());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), empty.str());
}

TEST_F(AdeqPrinters, ShownOperations) {
  adequation_graph& g = bld.graph();
  set_opn_copied(g, bld.id("b"), 1);
  testing::internal::CaptureStdout();
  print_operation(g, bld.id("b"));
  // The four lines expected below are one from print_operation, two from this call, whose
  // predicate accepts each operation, and one from the next, which accepts a alone.
  show_operation(g, [](adeq_id) { return true; });
  show_operation(g, [&](adeq_id id) { return id == bld.id("a"); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "operation : /main/b_1\n"
            "operation : /main/a\n"
            "operation : /main/b_1\n"
            "operation : /main/a\n");
}

TEST(AdeqShowBug, DependencesThatLoseConditionsOfTheirSource) {
  Adeq_fixture::builder bld;
  bld.calcul("x").calcul("c").calcul("plain");
  for (const char* n : {"lost", "kept", "prec", "free", "partial"}) bld.calcul(n);
  adequation_graph& g = bld.graph();
  const auto xo = Adequationtypes::port_get(g, bld.id("x"), "o", Types::direction::Out);
  const adeq_condition c1 = Adeq_fixture::cond(bld.id("x"), xo, 1);
  const adeq_condition c2 = Adeq_fixture::cond(bld.id("x"), xo, 2);
  // The same condition through a copy of the port record.
  const adeq_condition c1_copy = Adeq_fixture::cond(bld.id("x"), Port::copy(xo), 1);
  // c has two conditions, so a dependence leaving it must carry both to go unreported.
  set_opn_conditions(g, bld.id("c"), {c1, c2});
  set_opn_conditions(g, bld.id("plain"), {Adeq_fixture::unconditioned()});
  const auto link = [&](const char* from, const char* to, std::vector<adeq_condition> conditions,
                        Types::dependence_class kind = Types::dependence_class::Data) {
    // The conditions of the dependence are given by the caller and are not derived from the
    // source, which lets a link lose some of them.
    dependence_add(g, new_dependence(bld.id(from), out("o"), bld.id(to), in("i"), {std::nullopt, kind},
                                     std::move(conditions), true));
  };
  link("c", "lost", {});
  // Accepted: order does not matter, an extra condition does no harm, and c1 is recognised
  // although its port is another record with the same content.
  link("c", "kept", {c2, c1_copy, Adeq_fixture::unconditioned()});
  // A precedence is not reported even though it carries none of the conditions of c.
  link("c", "prec", {}, Types::dependence_class::Precedence);
  // The source is unconditioned, so an empty list loses nothing.
  link("plain", "free", {});
  // c2 is missing, and one lost condition is enough for a report.
  link("c", "partial", {c1});
  testing::internal::CaptureStdout();
  show_bug(g);
  // The report names the destination of each such dependence, not its source c.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "operation : /main/lost\noperation : /main/partial\n");
}

TEST_F(AdeqPrinters, CycleTexts) {
  adequation_graph& g = bld.graph();
  const adeq_id a = bld.id("a"), b = bld.id("b");
  // The first operation is repeated at the end to show that the cycle closes, which also holds for
  // a cycle of one. An empty list has no first operation and fails.
  EXPECT_EQ(string_of_cycle(g, {a, b}), "/main/a --->\n/main/b --->\n/main/a...");
  EXPECT_EQ(string_of_cycle(g, {a}), "/main/a --->\n/main/a...");
  EXPECT_EQ(failure_text([&] { string_of_cycle(g, {}); }), "Adequationtypes.string_of_cycle");
  EXPECT_EQ(failure_text([&] { string_of_cycle(g, {a, 31}); }), "Internal error [Adequationtypes.string_of_cycle]");
}

TEST(AdeqCycleInput, LoopsThroughDelaysAreNoCycles) {
  Adeq_fixture::builder bld;
  bld.calcul("a").calcul("b").calcul("z", {in("i"), out("o")}, Types::Delay{});
  bld.dep("a", "o", "z", "i").dep("z", "o", "a", "i");
  // a -> z -> a is a loop, but it passes through the delay z and so is accepted.
  EXPECT_NO_THROW(Cycle_detect::assert_no_cycle(bld.graph()));
  // The delay is not visited.
  EXPECT_EQ(Adequation_spec::operation_get(bld.graph(), bld.id("z")).t_opn_visit_status, Cycle_detector::not_visited);
  EXPECT_EQ(Adequation_spec::operation_get(bld.graph(), bld.id("a")).t_opn_visit_status, Cycle_detector::done);

  // a -> b -> a has no delay in it. The earlier run left a marked as done, and the second run must
  // find the cycle all the same.
  bld.dep("a", "o", "b", "i").dep("b", "o", "a", "i");
  // EXPECT_THROW would hide the exception, whose list of ids is checked below. ADD_FAILURE covers
  // the case where nothing is thrown.
  try {
    Cycle_detect::assert_no_cycle(bld.graph());
    ADD_FAILURE() << "no cycle found";
  } catch (const Cycle_detect::Cycle_detected& e) {
    EXPECT_EQ(e.cycle(), (std::vector<adeq_id>{bld.id("a"), bld.id("b")}));
    EXPECT_EQ(string_of_cycle(bld.graph(), e.cycle()), "/main/a --->\n/main/b --->\n/main/a...");
  }
}

TEST(AdeqCycleInput, SuccessorsAndMarks) {
  Adeq_fixture::builder bld;
  bld.calcul("a").calcul("b").calcul("z", {in("i"), out("o")}, Types::Delay{});
  bld.dep("a", "o", "z", "i").dep("a", "o", "b", "i");
  adequation_graph& g = bld.graph();
  // a leads to both z and b, but the delay is dropped from its successors. iter_vertex leaves it
  // out as well, so the detector does not meet it from either side.
  EXPECT_EQ(Cycle_detect_input::successors(g, bld.id("a")), (std::vector<adeq_id>{bld.id("b")}));
  Cycle_detect_input::set_visit_status(g, bld.id("b"), Cycle_detector::in_progress);
  EXPECT_EQ(Cycle_detect_input::visit_status(g, bld.id("b")), Cycle_detector::in_progress);
  std::vector<adeq_id> visited;
  Cycle_detect_input::iter_vertex(g, [&](adequation_graph&, adeq_id id) { visited.push_back(id); });
  EXPECT_EQ(visited, (std::vector<adeq_id>{bld.id("a"), bld.id("b")}));

  // The id 9 is not in the graph, and each accessor fails under its own name instead of returning
  // a default mark or an empty list.
  EXPECT_EQ(failure_text([&] { Cycle_detect_input::visit_status(g, 9); }), "Internal error [V.visit_status #9]");
  EXPECT_EQ(failure_text([&] { Cycle_detect_input::set_visit_status(g, 9, 0); }),
            "Internal error [V.set_visit_status #9]");
  EXPECT_EQ(failure_text([&] { Cycle_detect_input::successors(g, 9); }),
            "Internal error [Cycle_detect_input.successors #9]");
}

}  // namespace
