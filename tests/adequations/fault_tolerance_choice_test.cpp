// The fault-tolerant variant's placement choice, copies, tentative
// placements, dependence splitting and the failures of its driver.
#include <gtest/gtest.h>

#include <filesystem>

#include "adequations/adequation_core.hpp"
#include "application/application.hpp"
#include "fault_tolerance_fixture.hpp"
#include "files/result_describe.hpp"
#include "files/write.hpp"
#include "graphs/adequationtypes_comms.hpp"

namespace {

using namespace Ft_fixture;
using Adeq_fixture::builder;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Fault_tolerance_adequation::Make;
namespace AC = Adequation_core;

struct Ft_placement : Run_fixture::Test {};

// Turns a number into the operator's name, so P(1) is the operator "P1".
Types::operator_class P(int i) { return Run_fixture::opr("P" + std::to_string(i)); }

// Three computations in a line, a to b to c. The tests address them by the ids 0, 1 and 2, which
// follow the order of the calcul calls here, so inserting one before a or between them would shift
// the ids used below.
adequation_graph chain() {
  builder b;
  b.calcul("a", {out("o")}).calcul("b").calcul("c", {in("i")});
  b.dep("a", "o", "b", "i").dep("b", "o", "c", "i");
  // The graph is moved out of the builder, which ends with this function. Tests that still need
  // the builder's name lookup build their own and keep a reference instead.
  return std::move(b.graph());
}

// With these durations a placed at 0 ends at 1 and b placed at 1 ends at 3; the start times
// expected below are worked out from them.
const durations algorithms{{"a", 1.0}, {"b", 2.0}, {"c", 1.0}};

// ---------------------------------------------------------------------------
// The choice of the operation to place

TEST_F(Ft_placement, BestOperationRules) {
  architecture(network::mesh, 2, algorithms);
  adequation_graph g = chain();
  const adeq_id a = 0, b = 1, c = 2;
  struct row {
    // Printed with a failing row only, since the rows run in one loop without a trace.
    const char* what;
    std::vector<Make::candidate> candidates;
    adeq_id chosen;
  };
  // (operation, [(operator, start, pressure, LIPs)]); a lasts 1, b 2.
  const std::vector<row> rows{
      {"a first placement starting exactly at the end of the earliest one qualifies",
       {{a, {{P(1), 0.0, 5.0, {}}}}, {b, {{P(1), 1.0, 6.0, {}}}}},
       b},
      {"one starting later does not, however high its pressure",
       {{a, {{P(1), 0.0, 5.0, {}}}}, {b, {{P(1), 1.5, 100.0, {}}}}},
       a},
      {"the earliest start is the last among equals: its end bounds the others",
       {{a, {{P(1), 0.0, 5.0, {}}}}, {b, {{P(1), 0.0, 4.0, {}}}}, {c, {{P(1), 2.0, 9.0, {}}}}},
       c},
      {"equal pressures: the first qualifying candidate stays",
       {{a, {{P(1), 0.0, 5.0, {}}}}, {b, {{P(2), 0.0, 5.0, {}}}}},
       a},
      {"no pressure above -1.0: the first candidate",
       {{b, {{P(1), 0.0, -2.0, {}}}}, {a, {{P(1), 0.0, -3.0, {}}}}},
       b},
  };
  // The candidate that starts first sets a bound, its start plus its duration, and the highest
  // pressure among those starting no later than the bound wins. In the third row a and b both
  // start at 0; b, the later, gives the bound 0 + 2 = 2, so c at 2.0 qualifies with 9. Taking a
  // would give the bound 1 and shut c out.
  for (const row& r : rows) EXPECT_EQ(Make::get_best_operation(g, r.candidates).operation, r.chosen) << r.what;
  // An empty list has no first candidate to fall back on, so the call throws instead of returning
  // an operation.
  EXPECT_THROW(Make::get_best_operation(g, {}), Invalid_argument);
}

TEST_F(Ft_placement, OptimalPlacementsLaterOperatorFirstAmongEquals) {
  architecture(network::mesh, 3, algorithms);
  adequation_graph g = chain();
  driver d;
  AC::adequation_state s = AC::create(g);
  // Tests that call the placement steps one by one prepare the driver themselves; those that go
  // through adequation() do not make this call.
  d.make.fault_architecture_init();
  const std::vector<Types::operator_class> allowed{P(1), P(2), P(3)};
  // Asks for two placements of a. It starts at 0 with the same pressure on each of the three
  // operators, so the order of the allowed list decides: P3 comes first, then P2, and P1 is left
  // out.
  const std::vector<Make::placement> l = d.make.get_operation_optimal_data(g, 2, 0, allowed, s);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(Architecture::operator_class_name(l[0].opr), "P3");
  EXPECT_EQ(Architecture::operator_class_name(l[1].opr), "P2");
  // a: start 0, end 1, then b (2) and c (1) after it.
  EXPECT_EQ(l[0].esfs, 0.0);
  // The end of a, 1.0, plus what lefe gives for the work after it. The second term is computed
  // rather than written out, so this checks how the two are combined and not the value of lefe.
  EXPECT_EQ(l[0].pressure, 1.0 + AC::lefe(g, s, 0));
  EXPECT_TRUE(l[0].lips.empty());
  // Nothing was placed by the evaluation.
  EXPECT_EQ(where(g, 0), "-");
  // A try block rather than EXPECT_THROW, because the text of the failure is compared too.
  // ADD_FAILURE reports the case where nothing is thrown.
  try {
    d.make.get_operation_optimal_data(g, 4, 0, allowed, s);
    ADD_FAILURE() << "four placements out of three operators";
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "No operator able to execute 4 replicas of:\nOperation : a\nDefinition : /a");
  }
  // A medium among the allowed operators.
  EXPECT_THROW(d.make.get_operation_optimal_data(g, 1, 0, {Types::Medium{Run_fixture::medium("L12")}}, s), Failure);
}

// ---------------------------------------------------------------------------
// Copies and tentative placements

TEST_F(Ft_placement, CopiesAreNamedAndFedLikeTheirMould) {
  architecture(network::mesh, 2, algorithms);
  adequation_graph g = chain();
  driver d;
  AC::adequation_state s = AC::create(g);
  d.make.fault_architecture_init();
  const adeq_id b = 1;
  // A mould has to be in the table before its operation can be copied. The key is that of the
  // original, "/main/b" here, and a missing entry ends in the Not_found checked for c at the end.
  d.make.mould_table[Make::original_key(g, b)] = Make::mould_operation(g, b);
  const adeq_id first = d.make.create_copie_operation(g, b, true);
  EXPECT_EQ(name(g, first), "b_1#");
  EXPECT_EQ(AT::get_opn_copy_index(g, first), 0);
  // The number in a copy's name comes from the replicas recorded so far. Without this call the
  // next copy of b would again ask for "b_1#", which is taken; with it, one replica is recorded
  // and the next name is "b_2#".
  d.make.update_replicas(g, first);
  const adeq_id second = d.make.create_copie_operation(g, b, false);
  EXPECT_EQ(name(g, second), "b_2#");
  // The last argument of create_copie_operation ends up as the status of the copy, and this one
  // was made with false.
  EXPECT_FALSE(AT::get_opn_status(g, second));
  // A copy asked for a copy counts the replicas of its own name: none.
  EXPECT_THROW(d.make.create_copie_operation(g, first, true), Failure);  // "b_1#" is taken
  // Data ports of its own, precedence ports shared with the mould.
  const adeq_id mould = d.make.mould_table.at("/main/b");
  for (const Types::int_port_ptr& p : AT::get_opn_ports(g, first)) {
    const Types::int_port_ptr m = Port::find_port(std::optional{p->dir}, p->name, AT::get_opn_ports(g, mould).get());
    // Compares pointers, not contents: a precedence port must be the very object the mould holds,
    // and a data port must be a different one, so that changing it leaves the mould alone.
    EXPECT_EQ(p == m, p->cls == Types::port_class::Precedence_Port) << p->name;
  }
  // Fed by a, through its own port; a does not list it.
  const AT::dependence_list arriving = AT::get_opn_pred_dependences(g, first);
  ASSERT_EQ(arriving.size(), 1u);
  EXPECT_EQ(arriving.front().source, 0);
  EXPECT_EQ(arriving.front().destination, first);
  EXPECT_EQ(arriving.front().destination_port, AT::port_get(g, first, "i", Types::direction::In));
  // The link is one-sided at this stage: the copy knows its producer, but a walk forward from a
  // does not reach the copy.
  for (const adeq_id x : Adeq_fixture::ids(AT::successors(g, 0))) EXPECT_NE(x, first);
  // An original without mould.
  EXPECT_THROW(d.make.create_copie_operation(g, 2, true), Not_found);
}

TEST_F(Ft_placement, TentativePlacementLeavesEverythingAsItWas) {
  architecture(network::mesh, 2, algorithms);
  adequation_graph g = chain();
  driver d;
  AC::adequation_state s = AC::create(g);
  d.make.fault_architecture_init();
  d.make.classify_architecture();
  // a placed on P1 for good, its output there from 1.0.
  Schedule::initialize_cond_schedule(P(1), AT::get_opn_conditions(g, 0), s.schedules);
  Make::schedule(g, 0, P(1), 0.0, 1.0, s.schedules);
  // Makes the output of a known on P1 from its end, 1.0. The start found for b on P2 is built on
  // this: 1.0 plus a transfer of 1.0 gives 2.0.
  Make::record_outputs(g, 0, P(1), s);
  // The snapshot is taken after a is placed, so that it holds the real placement and a difference
  // can only come from the tentative one.
  const auto before = Result_describe::describe(g);
  const std::int64_t length = Adequation_spec::graph_length(g);
  // b on P2: after the transfer of a's output (1.0 over L12).
  const auto [start, lips] = d.make.minimize_esfs(g, 1, P(2), s);
  EXPECT_EQ(start, 2.0);
  EXPECT_TRUE(lips.empty());
  EXPECT_EQ(Result_describe::describe(g), before);
  // A transfer has to be tried out to find the start of b on P2; an unchanged length shows that no
  // communication operation stayed behind in the graph.
  EXPECT_EQ(Adequation_spec::graph_length(g), length);
  EXPECT_EQ(where(g, 1), "-");
  // An entry left in the table is accepted as long as it holds nothing.
  EXPECT_TRUE(d.make.changed_dpds.empty() || d.make.changed_dpds.begin()->second.empty());
  EXPECT_TRUE(s.manager.tmp.empty());
  // The gaps of the link are free again: the same answer once more; on P1
  // no transfer.
  EXPECT_EQ(d.make.minimize_esfs(g, 1, P(2), s).first, 2.0);
  EXPECT_EQ(d.make.minimize_esfs(g, 1, P(1), s).first, 1.0);
}

TEST_F(Ft_placement, Lips) {
  architecture(network::mesh, 2, algorithms);
  adequation_graph g = chain();
  driver d;
  AC::adequation_state s = AC::create(g);
  d.make.fault_architecture_init();
  // No input dependence: no LIP.
  Schedule::initialize_cond_schedule(P(1), AT::get_opn_conditions(g, 0), s.schedules);
  Make::schedule(g, 0, P(1), 0.0, 1.0, s.schedules);
  EXPECT_FALSE(d.make.get_lip(g, 0, P(1), {}));
  // The latest input from the same operator: none either.
  Schedule::initialize_cond_schedule(P(1), AT::get_opn_conditions(g, 1), s.schedules);
  Make::schedule(g, 1, P(1), 1.0, 3.0, s.schedules);
  // Here b does have an input, but its producer a ran on P1 as well, so no transfer delays it.
  EXPECT_FALSE(d.make.get_lip(g, 1, P(1), {}));
  // Going up from a computation gives it back; a communication without
  // predecessor is a clear failure.
  EXPECT_EQ(Make::get_lip_not_communication(g, 1), 1);
  const AT::adeq_data o = AT::data_get(g, 0, "o", Types::direction::Out);
  const AT::operation_class send =
      AT::Communication{AT::Send{o, AT::operator_of_operator_class(P(1)), {AT::operator_of_operator_class(P(2))}}};
  // A Send added by hand with no dependence leading to it, so the walk up towards a computation
  // has nowhere to go.
  const adeq_id lonely = Adequation_spec::operation_add(g, Adeq_fixture::operation({"Send"}, send, {}));
  EXPECT_THROW(Make::get_lip_not_communication(g, lonely), Failure);
  // With no LIP, placing the LIPs only forgets the redirections.
  d.make.changed_dpds[7];
  // The entry 7 was inserted by the subscript just above and stands for no operation of this
  // graph; it is there so that the empty table afterwards proves something.
  d.make.schedule_LIPs(g, P(1), {}, s);
  EXPECT_TRUE(d.make.changed_dpds.empty());
}

// ---------------------------------------------------------------------------
// Dependence splitting

TEST_F(Ft_placement, SplitPortSizes) {
  struct row {
    const char* what;
    bool data_splitting;
    // The number nmf asks for nmf further dependences beside the original one, hence nmf + 1
    // arriving at b.
    std::int64_t nmf, source, destination;
    // Sizes of the dependence's own source and destination ports, and of
    // each split pair.
    std::int64_t own_source, own_destination, split_source, split_destination;
  };
  // With splitting, the shares add up to the whole and the original dependence carries the
  // remainder: 10 in three is 4 + 3 + 3, 9 in two is 5 + 4. Without it each dependence carries the
  // full data. In the third row only the original source port grows from 5 to 10, while the split
  // one stays at 5.
  const std::vector<row> rows{
      {"shares of 10 in three", true, 2, 10, 10, 4, 4, 3, 3},
      {"whole copies", false, 2, 10, 10, 10, 10, 10, 10},
      {"a smaller source takes the destination's size", false, 1, 5, 10, 10, 10, 5, 10},
      {"a larger source keeps its size", false, 1, 20, 10, 20, 10, 20, 10},
      {"shares of 9 in two", true, 1, 9, 9, 5, 5, 4, 4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    builder b;
    b.calcul("a", {out("o", "int", r.source)}).calcul("b", {in("i", "int", r.destination)});
    b.dep("a", "o", "b", "i");
    // A reference, not a move as in chain(), because the names are still looked up through the
    // builder below.
    adequation_graph& g = b.graph();
    driver d;
    // The second number drives the splitting of dependences; the first, zero here, asks for no
    // additional placements.
    d.make.tolerated_failures = {0, r.nmf};
    d.make.data_splitting = r.data_splitting;
    d.make.split_all_dependencies(g);
    const AT::dependence_list arriving = AT::get_opn_pred_dependences(g, b.id("b"));
    ASSERT_EQ(arriving.size(), static_cast<std::size_t>(r.nmf + 1));
    for (const AT::adeq_dependence& e : arriving) {
      // The original dependence keeps its port name "o", while split ports get names of their own;
      // this tells the two kinds of expected size apart.
      const bool own = e.source_port->name == "o";
      EXPECT_EQ(e.source_port->dim, own ? r.own_source : r.split_source) << e.source_port->name;
      EXPECT_EQ(e.destination_port->dim, own ? r.own_destination : r.split_destination) << e.destination_port->name;
      if (!own) {
        EXPECT_EQ(Make::get_original_prt(e.source_port), "o");
        EXPECT_EQ(e.destination_port->name.substr(0, 2), "i_");
        EXPECT_EQ(e.source_port->period, 1);
      }
    }
    // The split ports stand in front of the operation's ports.
    EXPECT_EQ(AT::get_opn_ports(g, b.id("a")).size(), static_cast<std::size_t>(r.nmf + 1));
    // The builder gave a one port, so the count is that port plus nmf split ones, and the original
    // must come last.
    EXPECT_EQ(AT::get_opn_ports(g, b.id("a")).back()->name, "o");
  }
}

// Both dependences leave from the same port of a. Were it divided once for each of them, the
// second pass would share out the 4 left by the first instead of the 10, and the sizes would no
// longer match those at the consumers.
TEST_F(Ft_placement, SplitPortSharedByTwoDependencesIsDividedOnce) {
  builder b;
  b.calcul("a", {out("o", "int", 10)}).calcul("b", {in("i", "int", 10)}).calcul("c", {in("i", "int", 10)});
  b.dep("a", "o", "b", "i").dep("a", "o", "c", "i");
  adequation_graph& g = b.graph();
  driver d;
  d.make.tolerated_failures = {0, 2};
  d.make.data_splitting = true;
  d.make.split_all_dependencies(g);
  for (const char* consumer : {"b", "c"})
    for (const AT::adeq_dependence& e : AT::get_opn_pred_dependences(g, b.id(consumer))) {
      const bool own = e.source_port->name == "o";
      EXPECT_EQ(e.source_port->dim, own ? 4 : 3) << consumer << " " << e.source_port->name;
      EXPECT_EQ(e.destination_port->dim, own ? 4 : 3) << consumer << " " << e.destination_port->name;
    }
}

// ---------------------------------------------------------------------------
// The routing template and the driver's failures

TEST_F(Ft_placement, RoutingTemplate) {
  const AT::adeq_operation t = Make::routing_template();
  EXPECT_EQ(t.t_opn_path.get(), std::vector<std::string>{"R"});
  const auto& calcul = std::get<AT::Calcul>(t.t_opn_class);
  EXPECT_TRUE(std::holds_alternative<Types::Operation>(calcul.algo_class));
  EXPECT_EQ(calcul.library, "");
  EXPECT_EQ(calcul.name, "R");
  ASSERT_EQ(t.t_opn_ports.size(), 2u);
  for (const Types::int_port_ptr& p : t.t_opn_ports) EXPECT_EQ(p->cls, Types::port_class::Precedence_Port);
  EXPECT_EQ(t.t_opn_period, 1);
  // The template carries 1, whereas the routing mould found in a finished graph has the copy index
  // -1, like the moulds of the computations.
  EXPECT_EQ(t.t_opn_copy_index, 1);
  ASSERT_EQ(t.t_opn_conditions.size(), 1u);
  EXPECT_FALSE(t.t_opn_conditions.front().variable);
  EXPECT_FALSE(t.t_opn_operator);
  EXPECT_EQ(t.t_opn_code_phases.size(), 3u);
}

TEST_F(Ft_placement, RefusedArchitecturesLeaveTheProgressBoxAndTheApplicationAlone) {
  for (const network kind : {network::mixed, network::ram}) {
    // Both architectures are built within one test, so the application of the previous pass is
    // closed before the next is described.
    Application::close();
    architecture(kind, 3, algorithms);
    const std::string before = Write::application_string();
    driver d;
    d.make.tolerated_failures = {1, 1};
    try {
      d.make.adequation(chain());
      ADD_FAILURE() << "accepted";
    } catch (const Failure& e) {
      EXPECT_EQ(e.msg(), "We tolerate failures for only SamPP or only SamMP architecture");
    }
    // The refusal has to come before the progress box is created, or a box would be left to close.
    EXPECT_TRUE(d.progress.calls.empty());
    EXPECT_EQ(Write::application_string(), before);
  }
}

TEST_F(Ft_placement, TooFewOperatorsClosesTheProgressBoxOnce) {
  architecture(network::mesh, 2, algorithms);
  const std::string before = Write::application_string();
  driver d;
  // Two tolerated failures of the first kind need 2 + 1 = 3 placements of an operation, one more
  // than the two operators offer.
  d.make.tolerated_failures = {2, 0};
  try {
    d.make.adequation(chain());
    ADD_FAILURE() << "three placements out of two operators";
  } catch (const Failure& e) {
    // A search with rfind from position 0 tests for a prefix. The name of the operation is left
    // open, so the test does not depend on which one is tried first.
    EXPECT_EQ(e.msg().rfind("No operator able to execute 3 replicas of:\nOperation : ", 0), 0u) << e.msg();
  }
  ASSERT_FALSE(d.progress.calls.empty());
  EXPECT_EQ(d.progress.calls.front().rfind("create ", 0), 0u);
  // The box was opened before the failure, so it must be closed on the way out, and not a second
  // time by an outer handler.
  EXPECT_EQ(d.progress.count("close"), 1u);
  EXPECT_EQ(d.progress.count("tick"), 0u);
  EXPECT_EQ(Write::application_string(), before);
}

TEST_F(Ft_placement, MouldsStayOutOfTheScheduleAndTwoRunsStartAfresh) {
  architecture(network::mesh, 3, algorithms);
  const std::string before = Write::application_string();
  // One driver serves both runs on purpose: replicas kept from the first would make the count for
  // a 2 instead of 1 in the second.
  driver d;
  d.make.tolerated_failures = {1, 1};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    auto [g, s] = d.make.adequation(chain());
    // Compared with an empty list rather than by its size, so that a failing run prints the faults
    // found.
    EXPECT_EQ(ft_faults(g, d.make), std::vector<std::string>{});
    // The routing mould and the moulds of a, b and c (copy index -1) are in
    // the graph, unplaced; everything else is placed.
    std::set<std::string> moulds;
    for (const auto& [id, op] : Adequation_spec::operations(g)) {
      if (op->t_opn_copy_index == -1) {
        EXPECT_FALSE(op->t_opn_operator) << name(g, id);
        moulds.insert(name(g, id));
      } else {
        EXPECT_TRUE(op->t_opn_operator) << name(g, id);
      }
    }
    EXPECT_EQ(moulds, (std::set<std::string>{"R", "a", "b", "c"}));
    // Replicas recorded for this run only.
    EXPECT_EQ(d.make.replicas_of("/main/a").size(), 1u);
    // The routing operation is not part of the application, so a run must not leave a duration for
    // it in the operator's definition.
    EXPECT_FALSE(Application::operatordef("", "cpu")->durations.mem({"", "R"}));
  }
  EXPECT_EQ(Write::application_string(), before);
}

// A replica whose data item lies on no operator: a clear failure, not the
// head of an empty list.
TEST_F(Ft_placement, BackupWithoutCopyOnAnOperator) {
  architecture(network::mesh, 3, algorithms);
  adequation_graph g = chain();
  driver d;
  AC::adequation_state s = AC::create(g);
  d.make.fault_architecture_init();
  d.make.classify_architecture();
  // Places a on P1 and b on P2. The times do not follow the chain, since b starts together with
  // its producer; what matters here is the operators.
  for (const auto& [id, at] : std::vector<std::pair<adeq_id, int>>{{0, 1}, {1, 2}}) {
    Schedule::initialize_cond_schedule(P(at), AT::get_opn_conditions(g, id), s.schedules);
    Make::schedule(g, id, P(at), 0.0, 1.0, s.schedules);
  }
  const adeq_id x =
      Adequation_spec::operation_add(g, Adeq_fixture::operation({"main", "a_1#"}, Adeq_fixture::calcul("a"), {out("o")}));
  Schedule::initialize_cond_schedule(P(3), AT::get_opn_conditions(g, x), s.schedules);
  Make::schedule(g, x, P(3), 0.0, 1.0, s.schedules);
  const Types::int_port_ptr o = AT::port_get(g, x, "o", Types::direction::Out);
  // Records the output of the replica on the link L13 alone, although the replica itself is placed
  // on P3. The data item therefore has a record, but none that names an operator to send from.
  Data_mgr::update_datas(s.manager, Types::Medium{Run_fixture::medium("L13")}, {x, o}, x, o, 1.0);
  const AT::adeq_dependence d0 = AT::get_opn_pred_dependences(g, 1).front();
  try {
    // The replica x is to feed b on P2 in place of a, along the dependence taken from the graph
    // just above.
    d.make.place_backups_sampp_com(g, 1, {x}, 0, d0.source_port, 1, d0.destination_port, P(2), 0.0, d0.cls,
                                   d0.conditions, true, s);
    ADD_FAILURE() << "placed";
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "Fault_Tolerance_Adequation.place_backups_sampp_com: no copy of /main/a_1#.o on an operator "
                       "can reach P2");
  }
  // No record at all: not found.
  const adeq_id y =
      Adequation_spec::operation_add(g, Adeq_fixture::operation({"main", "a_2#"}, Adeq_fixture::calcul("a"), {out("o")}));
  // Same call with a replica whose output was not recorded at all: the lookup itself fails, with
  // another exception than when a record exists but names no operator.
  EXPECT_THROW(d.make.place_backups_sampp_com(g, 1, {y}, 0, d0.source_port, 1, d0.destination_port, P(2), 0.0,
                                              d0.cls, d0.conditions, true, s),
               Not_found);
}

TEST_F(Ft_placement, GraphDumpsOfTwoRunsUnderTheirOwnNames) {
  architecture(network::mesh, 2, algorithms);
  driver d;
  d.make.debug_graphs = true;
  d.make.adequation(chain());
  // The same driver runs again in the same directory. Its files get the prefix "run2_", so they do
  // not overwrite those of the first run, which carry none.
  d.make.adequation(chain());
  const std::string dir = d.make.debug_directory();
  for (const std::string f : {"fault_tolerance_input.dot", "fault_tolerance_step_1_final.dot",
                              "fault_tolerance_step_3_after_build_pred_communications.dot", "fault_tolerance_output.dot",
                              "run2_fault_tolerance_input.dot", "run2_fault_tolerance_output.dot"})
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + f)) << f;
  // The checks above use EXPECT, which carries on after a failure, so a missing file does not keep
  // the directory from being removed.
  std::filesystem::remove_all(dir);
}

}  // namespace
