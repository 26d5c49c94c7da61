// The unrolling over the hyper-period: copies and their chains, implodes,
// period dependences, the refusals before anything is built, and the
// temporary groups of the pre-assignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "adequations/adequation_core.hpp"
#include "adequations/unroll.hpp"
#include "application/application.hpp"
#include "application/og.hpp"
#include "application/port.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "run_fixture.hpp"

namespace {

namespace AT = Adequationtypes;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using App_fixture::failure_text;

// Ports of a computation: the precedence ports and the given data ports.
std::vector<Types::int_port_ptr> with_precedences(std::vector<Types::int_port_ptr> ports) {
  for (const auto& p : AT::precedence_ports()) ports.push_back(p);
  return ports;
}

// A graph of operations main/<name> with periods.
class graph_builder {
 public:
  graph_builder& op(const std::string& name, std::int64_t period, std::vector<Types::int_port_ptr> ports = {in("i"), out("o")},
                    Types::algorithm_class c = Types::Operation{}) {
    b_.add(name, Adeq_fixture::operation({"", "main", name}, Adeq_fixture::calcul(name, std::move(c)),
                                         with_precedences(std::move(ports)), {}, 0, period));
    return *this;
  }
  graph_builder& dep(const std::string& a, const std::string& ap, const std::string& b, const std::string& bp) {
    b_.dep(a, ap, b, bp);
    return *this;
  }
  adeq_id id(const std::string& name) const { return b_.id(name); }
  adequation_graph& graph() { return b_.graph(); }

 private:
  Adeq_fixture::builder b_;
};

adeq_id copy(const adequation_graph& g, const std::string& name, std::int64_t k) {
  return Adequation_spec::get_opn_identifier_from_path(g, std::vector<std::string>{"", "main", name}, k);
}

// "source_display_name.port -> destination_display_name.port" for every
// arriving dependence of the operation, sorted.
std::vector<std::string> arriving(const adequation_graph& g, adeq_id id) {
  std::vector<std::string> out;
  for (const auto& d : AT::get_opn_pred_dependences(g, id))
    out.push_back(AT::get_opn_display_name(g, d.source) + "." + d.source_port->name + " -> " +
                  AT::get_opn_display_name(g, d.destination) + "." + d.destination_port->name);
  std::sort(out.begin(), out.end());
  return out;
}

using strings = std::vector<std::string>;

// "producer.port = value" of the first condition of the operation.
std::string condition_of(const adequation_graph& g, adeq_id id) {
  const auto l = AT::get_opn_conditions(g, id);
  return AT::get_opn_display_name(g, l[0].variable->opn) + "." + l[0].variable->port->name + " = " +
         std::to_string(*l[0].value);
}

class Unroll_test : public Run_fixture::Test {};

TEST_F(Unroll_test, CopiesAndTheirChain) {
  graph_builder b;
  b.op("a", 4).op("whole", 12).op("mem", 4, {in("i"), out("o")}, Types::Delay{});
  adequation_graph& g = b.graph();
  Unroll::unroll_graph(g, 12);
  EXPECT_EQ(Adequation_spec::graph_length(g), 3 + 2 + 2);
  EXPECT_TRUE(AT::get_opn_copied(g, b.id("a")));
  EXPECT_FALSE(AT::get_opn_copied(g, b.id("whole")));
  // Original -> copy 1 -> copy 2, by precedences.
  EXPECT_EQ(arriving(g, copy(g, "a", 1)), (strings{"a_1.precedence_out -> a_2.precedence_in"}));
  EXPECT_EQ(arriving(g, copy(g, "a", 2)), (strings{"a_2.precedence_out -> a_3.precedence_in"}));
  for (const auto& d : AT::get_opn_pred_dependences(g, copy(g, "a", 1)))
    EXPECT_EQ(d.cls.kind, Types::dependence_class::Precedence);
  // The copies of a Delay are not chained.
  EXPECT_TRUE(arriving(g, copy(g, "mem", 1)).empty());
  EXPECT_TRUE(arriving(g, copy(g, "mem", 2)).empty());
  // Copies share the original's ports and period.
  EXPECT_EQ(AT::get_opn_ports(g, copy(g, "a", 2)).get(), AT::get_opn_ports(g, b.id("a")).get());
  EXPECT_EQ(AT::get_opn_period(g, copy(g, "a", 2)), 4);
}

// Copies of operations under a condition: each copy is conditioned by the
// value of its own period, and so are the dependences that reach it. Copies
// whose conditions differ are not chained; those conditioned by one value
// of a longer period are.
TEST_F(Unroll_test, CopiesAreConditionedByTheValuesOfTheirPeriod) {
  graph_builder b;
  b.op("v", 2, {out("o")}).op("u", 4, {out("o")});
  const auto v_o = AT::port_get(b.graph(), b.id("v"), "o", Types::direction::Out);
  const auto u_o = AT::port_get(b.graph(), b.id("u"), "o", Types::direction::Out);
  const AT::adeq_condition when_v{AT::adeq_data{b.id("v"), v_o}, 1}, when_u{AT::adeq_data{b.id("u"), u_o}, 0};
  const auto conditioned = [&](const std::string& name, const AT::adeq_condition& c) {
    return Adeq_fixture::operation({"", "main", name}, Adeq_fixture::calcul(name, Types::Operation{}),
                                   with_precedences({in("i"), out("o")}), {c}, 0, 2);
  };
  adequation_graph& g = b.graph();
  const adeq_id x = Adequation_spec::operation_add(g, conditioned("x", when_v));
  const adeq_id z = Adequation_spec::operation_add(g, conditioned("z", when_v));
  Adequation_spec::operation_add(g, conditioned("y", when_u));
  const auto port = [&](adeq_id id, const char* name, Types::direction dir) { return AT::port_get(g, id, name, dir); };
  AT::dependence_add(g, AT::new_dependence(b.id("v"), v_o, x, port(x, "i", Types::direction::In),
                                           {0, Types::dependence_class::Strong_Precedence_Data}, {}, true));
  AT::dependence_add(g, AT::new_dependence(x, port(x, "o", Types::direction::Out), z, port(z, "i", Types::direction::In),
                                           {std::nullopt, Types::dependence_class::Strong_Precedence_Data}, {when_v}, true));
  Unroll::unroll_graph(g, 4);

  EXPECT_EQ(condition_of(g, x), "v_1.o = 1");
  EXPECT_EQ(condition_of(g, copy(g, "x", 1)), "v_2.o = 1");
  EXPECT_EQ(condition_of(g, copy(g, "z", 1)), "v_2.o = 1");
  EXPECT_EQ(condition_of(g, copy(g, "y", 1)), "u.o = 0");
  // x_2 -> z_2 under the value of the second period.
  for (const auto& d : AT::get_opn_pred_dependences(g, copy(g, "z", 1))) {
    ASSERT_EQ(d.conditions.size(), 1u);
    EXPECT_EQ(AT::get_opn_display_name(g, d.conditions[0].variable->opn), "v_2");
  }
  EXPECT_EQ(arriving(g, copy(g, "z", 1)), (strings{"x_2.o -> z_2.i"}));
  EXPECT_EQ(arriving(g, copy(g, "x", 1)), (strings{"v_2.o -> x_2.i"}));
  // y, under one value of period 4, keeps its chain.
  EXPECT_EQ(arriving(g, copy(g, "y", 1)), (strings{"y_1.precedence_out -> y_2.precedence_in"}));
}

// The copy of a condition's producer (period q) whose value copy k of its
// reader (period p) tests: the one running when the copy starts, or, of a
// faster producer, the latest starting within the copy's period.
TEST_F(Unroll_test, TheValueACopyTests) {
  struct row {
    std::int64_t k, p, q, copy;
  };
  for (const row& r : {row{0, 4, 4, 0}, row{2, 4, 4, 2}, row{0, 2, 4, 0}, row{1, 2, 4, 0}, row{3, 2, 4, 1},
                       row{5, 2, 12, 0}, row{0, 4, 2, 1}, row{1, 4, 2, 3}, row{0, 8, 2, 3}, row{0, 6, 4, 1},
                       row{1, 6, 4, 2}})
    EXPECT_EQ(Unroll::value_copy(r.k, r.p, r.q), r.copy) << r.k << " " << r.p << " " << r.q;
}

// A condition computed twice as fast as the operation it chooses (a mode
// of period 2 for x of period 4, H = 8) is not gathered by an implode: x
// and its copy test the latest value of their period, v's copies 1 and 3,
// and so do the implode that gathers x's fast data and everything reaching
// them. The implode tried to gather the value; the dependence pass looked
// for a port it did not make.
TEST_F(Unroll_test, AFasterConditionIsTestedOnTheLatestValueOfTheSlowPeriod) {
  graph_builder b;
  b.op("v", 2, {out("o")}).op("p", 2, {out("o")});
  const auto v_o = AT::port_get(b.graph(), b.id("v"), "o", Types::direction::Out);
  const AT::adeq_condition when_v{AT::adeq_data{b.id("v"), v_o}, 1};
  adequation_graph& g = b.graph();
  const adeq_id x = Adequation_spec::operation_add(
      g, Adeq_fixture::operation({"", "main", "x"}, Adeq_fixture::calcul("x", Types::Operation{}),
                                 with_precedences({in("c"), in("i"), out("o")}), {when_v}, 0, 4));
  const auto port = [&](adeq_id id, const char* name) { return AT::port_get(g, id, name, Types::direction::In); };
  AT::dependence_add(g, AT::new_dependence(b.id("v"), v_o, x, port(x, "c"),
                                           {0, Types::dependence_class::Strong_Precedence_Data}, {}, true));
  const auto p_o = AT::port_get(g, b.id("p"), "o", Types::direction::Out);
  AT::dependence_add(g, AT::new_dependence(b.id("p"), p_o, x, port(x, "i"),
                                           {std::nullopt, Types::dependence_class::Strong_Precedence_Data}, {when_v},
                                           true));
  const std::int64_t size = Unroll::check_unrolling(g, 8);
  Unroll::unroll_graph(g, 8);
  EXPECT_EQ(Adequation_spec::graph_length(g), size);
  const auto implode = [&](std::int64_t k) {
    return Adequation_spec::get_opn_identifier_from_path(g, std::vector<std::string>{"", "main", "Implode_x"}, k);
  };
  EXPECT_EQ(condition_of(g, x), "v_2.o = 1");
  EXPECT_EQ(condition_of(g, copy(g, "x", 1)), "v_4.o = 1");
  EXPECT_EQ(condition_of(g, implode(0)), "v_2.o = 1");
  EXPECT_EQ(condition_of(g, implode(1)), "v_4.o = 1");
  EXPECT_EQ(arriving(g, x), (strings{"Implode_x_1.o -> x_1.i", "v_2.o -> x_1.c"}));
  EXPECT_EQ(arriving(g, copy(g, "x", 1)), (strings{"Implode_x_2.o -> x_2.i", "v_4.o -> x_2.c"}));
  EXPECT_EQ(arriving(g, implode(0)),
            (strings{"p_1.o -> Implode_x_1.i", "p_2.o -> Implode_x_1.i_1", "v_2.o -> Implode_x_1.c"}));
  EXPECT_EQ(arriving(g, implode(1)),
            (strings{"p_3.o -> Implode_x_2.i", "p_4.o -> Implode_x_2.i_1", "v_4.o -> Implode_x_2.c"}));
  // Every dependence reaching them is under the value they test.
  for (const adeq_id id : {x, copy(g, "x", 1), implode(0), implode(1)})
    for (const auto& d : AT::get_opn_pred_dependences(g, id))
      for (const auto& c : d.conditions)
        EXPECT_EQ(c.variable->opn, AT::get_opn_conditions(g, id)[0].variable->opn) << AT::get_opn_display_name(g, id);
}

// The input of a conditioned hierarchy takes the period of the value it
// passes on, here twice as fast as the alternative it feeds, and so does
// the mode: each of its copies tests the mode's value that the alternative
// tests, and the implode gives the gathered value under that value.
TEST_F(Unroll_test, AHierarchyInputFasterThanItsAlternativeTestsTheAlternativesValue) {
  graph_builder b;
  b.op("k", 2, {out("o")}).op("v", 2, {out("o")});
  adequation_graph& g = b.graph();
  AT::adeq_operation input = Adeq_fixture::operation({"", "main", "ci"}, Adeq_fixture::calcul("CondI", Types::Internal{}),
                                                 with_precedences({in("c"), in("i"), out("o")}), {}, 0, 2);
  input.t_opn_origin.kind = AT::origin_kind::Condition_In;
  const adeq_id ci = Adequation_spec::operation_add(g, std::move(input));
  const auto k_o = AT::port_get(g, b.id("k"), "o", Types::direction::Out);
  const AT::adeq_condition when_k{AT::adeq_data{b.id("k"), k_o}, 0};
  const adeq_id x = Adequation_spec::operation_add(
      g, Adeq_fixture::operation({"", "main", "x"}, Adeq_fixture::calcul("x", Types::Operation{}),
                                 with_precedences({in("c"), in("i"), out("o")}), {when_k}, 0, 4));
  const auto port = [&](adeq_id id, const char* name, Types::direction d = Types::direction::In) {
    return AT::port_get(g, id, name, d);
  };
  const AT::adeq_dependence_class data{std::nullopt, Types::dependence_class::Strong_Precedence_Data};
  const AT::adeq_dependence_class condition{0, Types::dependence_class::Strong_Precedence_Data};
  AT::dependence_add(g, AT::new_dependence(b.id("k"), k_o, ci, port(ci, "c"), condition, {}, true));
  AT::dependence_add(g, AT::new_dependence(b.id("k"), k_o, x, port(x, "c"), condition, {}, true));
  AT::dependence_add(
      g, AT::new_dependence(b.id("v"), port(b.id("v"), "o", Types::direction::Out), ci, port(ci, "i"), data, {}, true));
  AT::dependence_add(
      g, AT::new_dependence(ci, port(ci, "o", Types::direction::Out), x, port(x, "i"), data, {when_k}, true));
  Unroll::unroll_graph(g, 4);
  EXPECT_EQ(condition_of(g, x), "k_2.o = 0");
  EXPECT_EQ(arriving(g, ci), (strings{"k_2.o -> ci_1.c", "v_1.o -> ci_1.i"}));
  EXPECT_EQ(arriving(g, copy(g, "ci", 1)), (strings{"ci_1.precedence_out -> ci_2.precedence_in", "k_2.o -> ci_2.c",
                                                     "v_2.o -> ci_2.i"}));
  const auto into_x = AT::get_opn_pred_dependences(g, x);
  const auto gathered = std::find_if(into_x.begin(), into_x.end(),
                                     [](const AT::adeq_dependence& d) { return d.destination_port->name == "i"; });
  ASSERT_NE(gathered, into_x.end());
  ASSERT_EQ(gathered->conditions.size(), 1u);
  EXPECT_EQ(gathered->conditions[0].variable->opn, copy(g, "k", 1));
  EXPECT_EQ(gathered->conditions[0].value, 0);
}

TEST_F(Unroll_test, FastProducerGetsAnImplode) {
  graph_builder b;
  b.op("p", 2, {out("o", "float")}).op("c", 6, {in("x", "float", 5)}).dep("p", "o", "c", "x");
  adequation_graph& g = b.graph();
  Unroll::unroll_graph(g, 6);
  const adeq_id imp =
      Adequation_spec::get_opn_identifier_from_path(g, std::vector<std::string>{"", "main", "Implode_c"});
  const AT::operation_class imp_class = AT::get_opn_class(g, imp);
  const auto* cls = std::get_if<AT::Calcul>(&imp_class);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->name, "Implode_float");
  EXPECT_EQ(AT::get_opn_origin(g, imp).kind, AT::origin_kind::Implode);
  EXPECT_EQ(AT::get_opn_period(g, imp), 6);
  strings ports;
  for (const auto& p : AT::get_opn_ports(g, imp)) ports.push_back(p->name + ":" + std::to_string(p->dim));
  EXPECT_EQ(ports, (strings{"precedence_in:1", "precedence_out:1", "x_2:5", "x_1:5", "x:5", "o:15"}));
  // Producer copies 0, 1, 2 feed x, x_1, x_2; the implode feeds c.
  EXPECT_EQ(arriving(g, imp), (strings{"p_1.o -> Implode_c.x", "p_2.o -> Implode_c.x_1", "p_3.o -> Implode_c.x_2"}));
  EXPECT_EQ(arriving(g, b.id("c")), (strings{"Implode_c.o -> c.x"}));
  // The internal definition exists.
  EXPECT_TRUE(Application::algo_definition_exists("", "Implode_float"));
}

TEST_F(Unroll_test, SlowerConsumerCopiesReadTheirProducerCopies) {
  // p (2) -> c (4), H = 8: c_j reads p copies 2j and 2j + 1 through its
  // implode's copy j.
  graph_builder b;
  b.op("p", 2).op("c", 4).dep("p", "o", "c", "i");
  adequation_graph& g = b.graph();
  Unroll::unroll_graph(g, 8);
  const std::vector<std::string> imp_path{"", "main", "Implode_c"};
  strings feeding;
  for (const auto& d : AT::get_opn_pred_dependences(g, Adequation_spec::get_opn_identifier_from_path(g, imp_path, 1)))
    if (d.cls.kind != Types::dependence_class::Precedence)
      feeding.push_back(AT::get_opn_display_name(g, d.source) + " -> " + d.destination_port->name);
  std::sort(feeding.begin(), feeding.end());
  EXPECT_EQ(feeding, (strings{"p_3 -> i", "p_4 -> i_1"}));
  // Implodes made by the unrolling are not chained.
  for (const auto& d : AT::get_opn_pred_dependences(g, Adequation_spec::get_opn_identifier_from_path(g, imp_path, 1)))
    EXPECT_NE(d.cls.kind, Types::dependence_class::Precedence);
  EXPECT_EQ(arriving(g, copy(g, "c", 1)), (strings{"Implode_c_2.o -> c_2.i", "c_1.precedence_out -> c_2.precedence_in"}));
}

TEST_F(Unroll_test, FasterConsumerCopiesReadTheOriginal) {
  graph_builder b;
  b.op("p", 6).op("c", 2).dep("p", "o", "c", "i");
  adequation_graph& g = b.graph();
  Unroll::unroll_graph(g, 6);
  EXPECT_EQ(arriving(g, b.id("c")), (strings{"p.o -> c_1.i"}));
  EXPECT_EQ(arriving(g, copy(g, "c", 1)), (strings{"c_1.precedence_out -> c_2.precedence_in", "p.o -> c_2.i"}));
  EXPECT_EQ(arriving(g, copy(g, "c", 2)), (strings{"c_2.precedence_out -> c_3.precedence_in", "p.o -> c_3.i"}));
}

TEST_F(Unroll_test, EqualPeriodsPairCopies) {
  graph_builder b;
  b.op("p", 4).op("c", 4).dep("p", "o", "c", "i");
  adequation_graph& g = b.graph();
  Unroll::unroll_graph(g, 12);
  EXPECT_EQ(arriving(g, copy(g, "c", 2)), (strings{"c_2.precedence_out -> c_3.precedence_in", "p_3.o -> c_3.i"}));
}

// The copies of a Delay share its memory and write it in turn: copy k
// passes on the input of copy k - 1, the original keeps the last copy's
// input for the next hyper-period. Readers stay with their copy.
TEST_F(Unroll_test, DelayCopiesPassTheInputOfTheCopyBefore) {
  graph_builder b;
  b.op("p", 4).op("mem", 4, {in("i"), out("o")}, Types::Delay{}).op("c", 4);
  b.dep("p", "o", "mem", "i").dep("mem", "o", "c", "i");
  adequation_graph& g = b.graph();
  Unroll::unroll_graph(g, 12);
  // The copies of a Delay are displayed under its one name.
  EXPECT_EQ(arriving(g, b.id("mem")), (strings{"p_3.o -> mem.i"}));
  EXPECT_EQ(arriving(g, copy(g, "mem", 1)), (strings{"p_1.o -> mem.i"}));
  EXPECT_EQ(arriving(g, copy(g, "mem", 2)), (strings{"p_2.o -> mem.i"}));
  for (const std::int64_t k : {0, 1, 2}) {
    std::vector<adeq_id> sources;
    for (const auto& d : AT::get_opn_pred_dependences(g, copy(g, "c", k)))
      if (d.cls.kind != Types::dependence_class::Precedence) sources.push_back(d.source);
    EXPECT_EQ(sources, (std::vector<adeq_id>{copy(g, "mem", k)}));
  }
  EXPECT_TRUE(AT::is_delaying(Adequation_spec::operation_get(g, b.id("mem"))));
  EXPECT_FALSE(AT::is_delaying(Adequation_spec::operation_get(g, copy(g, "mem", 2))));
  EXPECT_TRUE(AT::passes_delay_value(Adequation_spec::operation_get(g, copy(g, "mem", 2))));
}

// They write it in turn: copy 1 once the original's readers have read the
// value of the hyper-period before, copy 2 once copy 1 and its readers are
// placed, the original last, once copy 2 and its readers are; the readers
// of a copy wait for it, those of the original do not.
TEST_F(Unroll_test, DelayCopiesTakeTheirTurnsInTheirMemory) {
  Run_fixture::architecture({{"P1", "cpu"}}, {{"cpu", {{"p", 1.0}, {"mem", 1.0}, {"c", 1.0}}}});
  graph_builder b;
  b.op("p", 4).op("mem", 4, {in("i"), out("o")}, Types::Delay{}).op("c", 4);
  b.dep("p", "o", "mem", "i").dep("mem", "o", "c", "i");
  adequation_graph& g = b.graph();
  Unroll::unroll_graph(g, 12);
  const auto mem = [&](std::int64_t k) { return copy(g, "mem", k); };
  const auto c = [&](std::int64_t k) { return copy(g, "c", k); };
  const auto place = [&](adeq_id x) { AT::set_opn_operator(g, x, Run_fixture::opr("P1")); };
  for (const std::int64_t k : {0, 1, 2}) place(copy(g, "p", k));
  EXPECT_EQ(Adequation_core::previous_turn(g, mem(1)), mem(0));
  EXPECT_EQ(Adequation_core::previous_turn(g, mem(0)), mem(2));
  const auto schedulable = [&](adeq_id x) { return Adequation_core::is_schedulable(g, x); };
  EXPECT_TRUE(schedulable(c(0)));
  EXPECT_FALSE(schedulable(c(1)));
  EXPECT_FALSE(schedulable(mem(1)));
  place(c(0));
  EXPECT_TRUE(schedulable(mem(1)));
  EXPECT_FALSE(schedulable(mem(2)));
  place(mem(1));
  EXPECT_TRUE(schedulable(c(1)));
  EXPECT_FALSE(schedulable(mem(2)));
  place(c(1));
  EXPECT_TRUE(schedulable(mem(2)));
  EXPECT_FALSE(schedulable(mem(0)));
  place(mem(2));
  EXPECT_FALSE(schedulable(mem(0)));
  place(c(2));
  EXPECT_TRUE(schedulable(mem(0)));
}

// The operations of the unrolled graph that never become schedulable when
// each is placed (on P1) as soon as the list scheduling may place it: those
// that wait for one another. Their display names, sorted.
strings waiting_for_one_another(adequation_graph& g) {
  std::vector<adeq_id> ids;
  for (const auto& [id, op] : Adequation_spec::operations(g)) ids.push_back(id);
  for (bool placed = true; placed;) {
    placed = false;
    for (const adeq_id x : ids)
      if (Adequation_core::is_schedulable(g, x)) {
        AT::set_opn_operator(g, x, Run_fixture::opr("P1"));
        placed = true;
      }
  }
  strings out;
  for (const adeq_id x : ids)
    if (!Adequation_core::is_scheduled(g, x)) out.push_back(AT::get_opn_display_name(g, x));
  std::sort(out.begin(), out.end());
  return out;
}

// A Delay's copies take turns in one memory, while the implode of a slower
// reader reads several of their values at once: it read copy 1's value,
// which copy 1 writes only once the readers of the original's value (the
// implode among them) have read it. It reads each from a capture, one
// implode of one value per copy, which the Delay's readers of both slow
// periods share; every operation can then be placed in turn, whether the
// Delay's input comes from elsewhere or is fed back from a reader, and
// gathering two values or three.
TEST_F(Unroll_test, TheValuesOfADelayGatheredByASlowerReaderAreCaptured) {
  Run_fixture::architecture({{"P1", "cpu"}}, {{"cpu", {{"p", 1.0}, {"mem", 1.0}, {"c", 1.0}, {"d", 1.0}}}});
  graph_builder b;
  b.op("p", 2).op("mem", 2, {in("i"), out("o")}, Types::Delay{}).op("c", 4).op("d", 8);
  b.dep("p", "o", "mem", "i").dep("mem", "o", "c", "i").dep("mem", "o", "d", "i");
  adequation_graph& g = b.graph();
  const std::int64_t size = Unroll::check_unrolling(g, 8);
  Unroll::unroll_graph(g, 8);
  EXPECT_EQ(Adequation_spec::graph_length(g), size);
  const auto capture = [&](std::int64_t k) {
    return Adequation_spec::get_opn_identifier_from_path(g, std::vector<std::string>{"", "main", "Implode_mem"}, k);
  };
  EXPECT_EQ(AT::get_opn_period(g, capture(0)), 2);
  EXPECT_EQ(AT::get_opn_origin(g, capture(0)).kind, AT::origin_kind::Implode);
  strings ports;
  for (const auto& q : AT::get_opn_ports(g, capture(0)))
    if (!Port::is_precedence_port(q)) ports.push_back(q->name + ":" + std::to_string(q->dim));
  EXPECT_EQ(ports, (strings{"o:1", "o:1"}));
  for (const std::int64_t k : {0, 1, 2, 3}) {
    std::vector<adeq_id> sources;
    for (const auto& d : AT::get_opn_pred_dependences(g, capture(k))) sources.push_back(d.source);
    EXPECT_EQ(sources, (std::vector<adeq_id>{copy(g, "mem", k)})) << k;
  }
  const auto implode = [&](const std::string& name, std::int64_t k) {
    return Adequation_spec::get_opn_identifier_from_path(g, std::vector<std::string>{"", "main", "Implode_" + name}, k);
  };
  EXPECT_EQ(arriving(g, implode("c", 0)),
            (strings{"Implode_mem_1.o -> Implode_c_1.i", "Implode_mem_2.o -> Implode_c_1.i_1"}));
  EXPECT_EQ(arriving(g, implode("c", 1)),
            (strings{"Implode_mem_3.o -> Implode_c_2.i", "Implode_mem_4.o -> Implode_c_2.i_1"}));
  EXPECT_EQ(arriving(g, implode("d", 0)),
            (strings{"Implode_mem_1.o -> Implode_d.i", "Implode_mem_2.o -> Implode_d.i_1",
                     "Implode_mem_3.o -> Implode_d.i_2", "Implode_mem_4.o -> Implode_d.i_3"}));
  // Nothing reads the Delay but its captures.
  for (const std::int64_t k : {0, 1, 2, 3})
    for (const auto& d : AT::get_opn_succ_dependences(g, copy(g, "mem", k)))
      EXPECT_EQ(AT::get_opn_display_name(g, d.destination).rfind("Implode_mem", 0), 0u);
  EXPECT_EQ(waiting_for_one_another(g), strings{});
}

TEST_F(Unroll_test, ADelayFedBackAndGatheredThreeValuesAtATimeWaitsForNothingItFeeds) {
  Run_fixture::architecture({{"P1", "cpu"}}, {{"cpu", {{"f", 1.0}, {"mem", 1.0}, {"c", 1.0}}}});
  graph_builder b;
  b.op("f", 4, {in("x"), in("prev"), out("y")}).op("mem", 4, {in("i"), out("o")}, Types::Delay{}).op("c", 12);
  b.dep("f", "y", "mem", "i").dep("mem", "o", "f", "prev").dep("mem", "o", "c", "i");
  adequation_graph& g = b.graph();
  Unroll::unroll_graph(g, 12);
  EXPECT_EQ(waiting_for_one_another(g), strings{});
}

TEST_F(Unroll_test, ConstantsAreNotCopiedButFeedEveryCopy) {
  graph_builder b;
  b.op("k", 4, {out("o")}, Types::Constant{}).op("c", 4).dep("k", "o", "c", "i");
  adequation_graph& g = b.graph();
  Unroll::unroll_graph(g, 12);
  EXPECT_EQ(Adequation_spec::graph_length(g), 2 + 2);
  EXPECT_EQ(arriving(g, copy(g, "c", 1)), (strings{"c_1.precedence_out -> c_2.precedence_in", "k.o -> c_2.i"}));
  EXPECT_EQ(arriving(g, copy(g, "c", 2)), (strings{"c_2.precedence_out -> c_3.precedence_in", "k.o -> c_3.i"}));
}

TEST_F(Unroll_test, RefusedBeforeAnythingIsBuilt) {
  // A period of 0 (a constant included) names the operation instead of a
  // division by zero.
  graph_builder b;
  b.op("p", 2).op("k", 0, {out("o")}, Types::Constant{}).op("c", 4).dep("p", "o", "c", "i");
  adequation_graph& g = b.graph();
  EXPECT_EQ(failure_text([&] { Unroll::unroll_graph(g, 4); }),
            "The operation //main/k has no period: it cannot be repeated over the hyper-period 4.");
  EXPECT_EQ(Adequation_spec::graph_length(g), 3);
  // Coprime periods: the size is refused before building.
  graph_builder big;
  big.op("a", 7).op("b", 11).op("c", 13).op("d", 1);
  const std::int64_t saved = Unroll::max_unrolled_operations();
  EXPECT_EQ(Unroll::check_unrolling(big.graph(), 1001), 143 + 91 + 77 + 1001);
  Unroll::max_unrolled_operations() = 1000;
  EXPECT_EQ(failure_text([&] { Unroll::unroll_graph(big.graph(), 1001); }),
            "Unrolled over the hyper-period 1001, the algorithm would have 1312 operations, more than the limit of "
            "1000: choose periods with a smaller least common multiple.");
  Unroll::max_unrolled_operations() = saved;
  EXPECT_EQ(Adequation_spec::graph_length(big.graph()), 4);
}

TEST_F(Unroll_test, TemporaryGroupsNeverTakeAUserGroup) {
  Run_fixture::architecture({{"P1", "cpu"}, {"P2", "cpu"}}, {{"cpu", {{"a", 1.0}, {"b", 1.0}}}});
  Og::create("tmp_og1");
  graph_builder b;
  b.op("a", 2).op("b", 4);
  adequation_graph& g = b.graph();
  const auto list = Unroll::get_original_operations(g);
  ASSERT_EQ(list.size(), 2u);
  // Decreasing id order, each with its duration on the first operator.
  EXPECT_EQ(list[0].name, "b");
  EXPECT_EQ(list[1].period, 2);
  EXPECT_EQ(list[1].exec, 1.0);
  EXPECT_EQ(Application::og_get_user_names(), (strings{"tmp_og1"}));
  EXPECT_EQ(Application::og_get_names(), (strings{"tmp_og1", "tmp_og1_1", "tmp_og2"}));
  EXPECT_TRUE(Application::get_user_absolute_constraints().empty());
  EXPECT_EQ(Application::get_absolute_constraints().size(), 2u);
  Unroll::assign_operations(g, list);
  EXPECT_TRUE(Og::get_references("tmp_og1").empty());
  EXPECT_FALSE(Og::get_references("tmp_og1_1").empty());
}

}  // namespace
