// The conversion of a scheduled graph into the displayed schedule: resource
// order, constants, Receives and Sends, conditions, period waits in the
// display and in the graph, and the merge of a transient and a permanent
// phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adequations/adequation_core.hpp"
#include "application/application.hpp"
#include "common/printf.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "run_fixture.hpp"

namespace {

namespace AC = Adequation_core;
namespace AT = Adequationtypes;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Schedule::display_operation_ptr;
using strings = std::vector<std::string>;

// "name start..end #rank" of a list, "T" after an in-transient one.
strings shown(const std::vector<display_operation_ptr>& l) {
  strings out;
  for (const auto& d : l)
    out.push_back(d->name + " " + Printf::sprintf("%g..%g", d->start_time, d->end_time) + " #" + std::to_string(d->rank) +
                  (d->in_transient ? " T" : ""));
  return out;
}

const Schedule::operator_display& on(const Schedule::display& d, const std::string& name) {
  for (const auto& [r, o] : d.operators)
    if (Architecture::operator_class_name(r) == name) return o;
  throw Not_found();
}

class Display : public Run_fixture::Test {
 protected:
  // Operators P1 and P2 on the bus B; a main algorithm whose hyper-period
  // is h.
  void SetUp() override {
    Run_fixture::Test::SetUp();
    Run_fixture::architecture({{"P1", "cpu"}, {"P2", "cpu"}}, {{"cpu", {{"a", 3.0}, {"b", 1.0}, {"k", 0.0}}}});
  }
  void hyper_period(std::int64_t h) {
    auto leaf = App_fixture::definition("", "leaf");
    auto main = App_fixture::definition("", "main_algo");
    App_fixture::call(main, "r", leaf)->period = h;
    Application::algo_main_set(main, {});
  }
  // An operation main/<name> of the period placed on P<n> from start to
  // end with the rank, in the phase.
  adeq_id placed(const std::string& name, int n, double start, double end, std::int64_t rank,
                 std::int64_t period = 0, bool transient = false, Types::algorithm_class c = Types::Operation{}) {
    std::vector<Types::int_port_ptr> ports{in("i"), out("o")};
    for (const auto& p : AT::precedence_ports()) ports.push_back(p);
    const adeq_id id = Adequation_spec::operation_add(
        g, Adeq_fixture::operation({"", "main", name}, Adeq_fixture::calcul(name, std::move(c)), ports, {}, 0, period));
    AT::set_opn_operator(g, id, Run_fixture::opr("P" + std::to_string(n)));
    AT::set_opn_esfs(g, id, start);
    AT::set_opn_eefs(g, id, end);
    AT::set_opn_rank(g, id, rank);
    if (transient)
      AT::make_appear_in_transient_phase(g, id);
    else
      AT::make_appear_in_permanent_phase(g, id);
    return id;
  }
  void link(adeq_id a, adeq_id b) {
    AT::dependence_add(g, Adeq_fixture::dependence(a, AT::port_get(g, a, "o", Types::direction::Out), b,
                                                   AT::port_get(g, b, "i", Types::direction::In)));
  }
  AC::adequation_state state(bool transient) {
    AC::adequation_state s;
    s.transient_phase = transient;
    return s;
  }
  adequation_graph g;
};

TEST_F(Display, MonoPeriodResultIsShownUnshiftedWithoutWaits) {
  hyper_period(0);
  const adeq_id a = placed("a", 1, 0, 3, 0);
  const adeq_id b = placed("b", 2, 5, 6, 0);
  const adeq_id k = placed("k", 2, 0, 0, 0, 0, false, Types::Constant{});
  placed("gone", 1, 3, 4, 1);
  AT::set_opn_status(g, Adequation_spec::get_opn_identifier_from_path(g, std::vector<std::string>{"", "main", "gone"}),
                     false);
  link(a, b);
  link(k, b);
  const Schedule::display d = AC::convert_to_display(g, state(false));
  // P1 holds the smallest id, then P2; the bus without operations last.
  strings order;
  for (const auto& [r, o] : d.operators) order.push_back(Architecture::operator_class_name(r));
  EXPECT_EQ(order, (strings{"P1", "P2", "B"}));
  EXPECT_EQ(shown(on(d, "P1").others), (strings{"a 0..3 #0"}));
  // The constant stands in both lists.
  EXPECT_EQ(shown(on(d, "P2").constants), (strings{"k 0..0 #0"}));
  EXPECT_EQ(shown(on(d, "P2").others), (strings{"k 0..0 #0", "b 5..6 #0"}));
  // The unscheduled operation left the graph; no wait was made.
  EXPECT_EQ(Adequation_spec::graph_length(g), 3);
  // a -> b and k -> b, as strong precedences.
  const auto da = on(d, "P1").others[0]->display_id;
  const auto db = on(d, "P2").others[1]->display_id;
  EXPECT_EQ(Schedule::get_linked_operations(da, d.successors).size(), 1u);
  EXPECT_EQ(Schedule::get_linked_operations(db, d.predecessors).size(), 2u);
  EXPECT_EQ(Schedule::get_linked_operations(da, d.successors)[0].first, db);
  EXPECT_EQ(Schedule::get_operation(d, db)->name, "b");
  EXPECT_THROW(Schedule::get_operation(d, db + 1000), Failure);
}

TEST_F(Display, PeriodWaitsFillTheIdleTime) {
  hyper_period(40);
  // a: period 10, 0..3, then b at 20: a wait 3..10 with b's rank, b one
  // down. b does not end last: no wait after it. c on P2: 25..28, then d
  // at 28 (no gap).
  const adeq_id a = placed("a", 1, 0, 3, 0, 10);
  const adeq_id b = placed("b", 1, 20, 21, 1, 30);
  placed("c", 2, 25, 28, 0, 40);
  placed("d", 2, 28, 29, 1, 8);
  const Schedule::display d = AC::convert_to_display(g, state(false));
  EXPECT_EQ(shown(on(d, "P1").others), (strings{"a 0..3 #0", "Wait_period_a 3..10 #1", "b 20..21 #2"}));
  // d ends last (29) with period 8 > 1: a wait 29..36.
  EXPECT_EQ(shown(on(d, "P2").others), (strings{"c 25..28 #0", "d 28..29 #1", "Wait_period_d 29..36 #2"}));
  // In the graph: the waits with their ranks, b moved down.
  EXPECT_EQ(AT::get_opn_rank(g, a), 0);
  EXPECT_EQ(AT::get_opn_rank(g, b), 2);
  const adeq_id w = Adequation_spec::get_opn_identifier_from_path(g, std::vector<std::string>{"Wait_period_a"});
  EXPECT_TRUE(std::holds_alternative<AT::Wait_Operator>(AT::get_opn_class(g, w)));
  EXPECT_EQ(AT::get_opn_period(g, w), 0);
  EXPECT_EQ(AT::get_opn_eefs(g, w), 10.0);
  EXPECT_EQ(AT::get_opn_rank(g, w), 1);
  EXPECT_EQ(AT::get_opn_origin(g, w).kind, AT::origin_kind::Wait);
  EXPECT_TRUE(Application::algo_definition_exists("", "Wait_period_a"));
  // Converting again adds nothing: a wait has period 0.
  const std::int64_t length = Adequation_spec::graph_length(g);
  const Schedule::display again = AC::convert_to_display(g, state(false));
  EXPECT_EQ(Adequation_spec::graph_length(g), length);
  EXPECT_EQ(shown(on(again, "P1").others), shown(on(d, "P1").others));
}

TEST_F(Display, WaitStopsAtTheNextStart) {
  hyper_period(40);
  placed("a", 1, 0, 3, 0, 10);
  placed("b", 1, 6, 7, 1, 40);
  const Schedule::display d = AC::convert_to_display(g, state(false));
  // b ends last, before H: its own wait runs until H.
  EXPECT_EQ(shown(on(d, "P1").others),
            (strings{"a 0..3 #0", "Wait_period_a 3..6 #1", "b 6..7 #2", "Wait_period_b 7..40 #3"}));
}

TEST_F(Display, ConditionsAreShownAsText) {
  hyper_period(0);
  const adeq_id m = placed("mode", 1, 0, 1, 0);
  const adeq_id a = placed("a", 1, 1, 4, 1);
  const auto o = AT::port_get(g, m, "o", Types::direction::Out);
  AT::set_opn_conditions(g, a, std::vector<AT::adeq_condition>{Adeq_fixture::cond(m, o, 2)});
  const adeq_id b = placed("b", 1, 4, 5, 2);
  AT::set_opn_conditions(g, b, std::vector<AT::adeq_condition>{Adeq_fixture::cond(m + 100, o, 1)});
  const Schedule::display d = AC::convert_to_display(g, state(false));
  const auto& l = on(d, "P1").others;
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[1]->conditions, (Schedule::display_conditions{{"//main/mode.o", 2}}));
  EXPECT_EQ(l[2]->conditions, (Schedule::display_conditions{{"unknown port", 1}}));
  EXPECT_EQ(AC::convert_condition(g, Adeq_fixture::unconditioned()), (Schedule::display_condition{"", 1}));
  EXPECT_THROW(AC::convert_condition(g, AT::adeq_condition{std::nullopt, 3}), Failure);
}

TEST_F(Display, TransientAndPermanentPhasesMerged) {
  hyper_period(10);
  // x belongs to the permanent phase (starts at 12, H = 10); y to the
  // transient one. x lasts its period: no wait after it.
  const adeq_id y = placed("y", 1, 0, 3, 0, 10, true);
  const adeq_id x = placed("x", 1, 12, 15, 1, 3, false);
  link(y, x);
  const Schedule::display d = AC::convert_to_display(g, state(true));
  // Transient: y at its times, x as "wait" at 12 mod 10; permanent: y H
  // later, x at its own times.
  EXPECT_EQ(shown(on(d, "P1").others), (strings{"y 0..3 #0 T", "wait 2..5 #1 T", "y 10..13 #0", "x 12..15 #1"}));
  const auto& l = on(d, "P1").others;
  const auto id = [&](std::size_t i) { return l[i]->display_id; };
  // y -> x crosses into the permanent phase: y -> perm(x) and perm(y) ->
  // perm(x) as iterations; then the phase links: last transient (the
  // "wait", ends at 5) -> first permanent (y at 10), last permanent (x) ->
  // first permanent.
  const auto succ = [&](std::int64_t k) { return Schedule::get_linked_operations(k, d.successors); };
  EXPECT_EQ(succ(id(0)), (std::vector<std::pair<std::int64_t, Types::dependence_class>>{
                             {id(3), Types::dependence_class::Iterate}}));
  EXPECT_EQ(succ(id(1)), (std::vector<std::pair<std::int64_t, Types::dependence_class>>{
                             {id(2), Types::dependence_class::Precedence}}));
  EXPECT_EQ(succ(id(2)), (std::vector<std::pair<std::int64_t, Types::dependence_class>>{
                             {id(3), Types::dependence_class::Iterate}}));
  EXPECT_EQ(succ(id(3)), (std::vector<std::pair<std::int64_t, Types::dependence_class>>{
                             {id(2), Types::dependence_class::Precedence}}));
  // Both lookups answer.
  EXPECT_EQ(Schedule::get_operation(d, id(0))->name, "y");
  EXPECT_EQ(Schedule::get_operation(d, id(3))->name, "x");
  (void)x;
}

TEST_F(Display, AResourceWithOnePermanentOperationLinksItToItself) {
  hyper_period(10);
  placed("x", 2, 3, 4, 0, 1, false);
  const Schedule::display d = AC::convert_to_display(g, state(true));
  const auto& l = on(d, "P2").others;
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(Schedule::get_linked_operations(l[1]->display_id, d.successors),
            (std::vector<std::pair<std::int64_t, Types::dependence_class>>{
                {l[1]->display_id, Types::dependence_class::Precedence}}));
}

TEST_F(Display, ReceivesHiddenAndSendsAtHalfTheirRank) {
  hyper_period(0);
  const adeq_id a = placed("a", 1, 0, 3, 0);
  const Types::operator_reference_ptr p1 = Architecture::operator_reference("", "arch", "P1");
  const Types::operator_reference_ptr p2 = Architecture::operator_reference("", "arch", "P2");
  const Types::operator_class bus = Types::Medium{Architecture::medium_reference("", "arch", "B")};
  const AT::adeq_data data{a, AT::port_get(g, a, "o", Types::direction::Out)};
  const auto communication = [&](const std::string& name, AT::communication_class c, std::int64_t rank) {
    const adeq_id id = Adequation_spec::operation_add(
        g, Adeq_fixture::operation({"", "main", name}, AT::Communication{std::move(c)}));
    AT::set_opn_operator(g, id, bus);
    AT::set_opn_esfs(g, id, 3);
    AT::set_opn_eefs(g, id, 4);
    AT::set_opn_rank(g, id, rank);
    AT::make_appear_in_permanent_phase(g, id);
    return id;
  };
  communication("send", AT::Send{data, p1, {p2}}, 5);
  communication("receive", AT::Receive{data, p1, {p2}, p2}, 6);
  const Schedule::display d = AC::convert_to_display(g, state(false));
  EXPECT_EQ(shown(on(d, "B").others), (strings{"send 3..4 #2"}));
  for (const auto& x : Schedule::get_all_displayed_operations(d.operators)) EXPECT_NE(x->name, "receive");
}

TEST_F(Display, UnknownTransientPhase) {
  hyper_period(0);
  EXPECT_EQ(App_fixture::failure_text([&] { AC::convert_to_display(g, AC::adequation_state{}); }),
            "Internal error [do not know if there is a transient phase]");
}

}  // namespace
