// The state of an adequation run and the operators the constraints allow.
#include <gtest/gtest.h>

#include "adequations/adequation_core.hpp"
#include "application/og.hpp"
#include "run_fixture.hpp"

namespace {

using Adeq_fixture::builder;
using Run_fixture::opr;

std::vector<std::string> names(const std::vector<Types::operator_class>& l) {
  std::vector<std::string> out;
  for (const auto& r : l) out.push_back(Architecture::operator_class_name(r));
  return out;
}

using Names = std::vector<std::string>;

class State_test : public Run_fixture::Test {
 protected:
  void SetUp() override {
    Run_fixture::Test::SetUp();
    Run_fixture::architecture({{"P1", "cpu"}, {"P2", "cpu"}, {"P3", "dsp"}}, {{"cpu", {{"f", 1.0}}}, {"dsp", {}}});
  }
  // A second architecture with an operator of the same name as P1.
  static void other_architecture() {
    App_fixture::builder().architecture("other", {{"P1", "cpu"}, {"Q", "cpu"}}, {}, {});
  }
  static Application::operator_spec on(const std::string& architecture, const std::string& name) {
    return {{"", architecture}, name};
  }
  // The group with these members.
  static void group(const std::string& name, const std::vector<Types::ref_path>& members) {
    Og::create(name);
    for (const auto& p : members) Application::og_attach_reference(p, Types::attachtype::All, name);
  }
  // The operators allowed to an operation of that group ("" for none).
  Names allowed(const std::string& group) {
    builder b;
    b.calcul("x");
    Adequation_spec::operation_get_mut(b.graph(), b.id("x")).t_opn_group = group;
    Adequation_core::create(b.graph());
    return names(Adequation_core::operators_constraint(b.graph(), b.id("x")));
  }
  std::string allowed_failure(const std::string& group) {
    return App_fixture::failure_text([&] { allowed(group); });
  }
};

TEST_F(State_test, CreateNumbersTheOperatorsAndRegistersTheResources) {
  builder b;
  Adequation_core::adequation_state s = Adequation_core::create(b.graph());
  EXPECT_EQ(Adequation_core::get_opr_identifier(s, opr("P1")), 0);
  EXPECT_EQ(Adequation_core::get_opr_identifier(s, opr("P3")), 2);
  EXPECT_EQ(Architecture::operator_class_name(s.identifiers.at(1)), "P2");
  EXPECT_THROW(Adequation_core::get_opr_identifier(
                   s, Types::Medium{Architecture::medium_reference("", "arch", "B")}),
               Not_found);
  // Operators, then media, in architecture order.
  Names registered;
  for (const auto& r : s.schedules.resources()) registered.push_back(Architecture::operator_class_name(r->opr));
  EXPECT_EQ(registered, (Names{"P1", "P2", "P3", "B"}));
  // The routes are computed.
  EXPECT_EQ(Architecture::operator_reference("", "arch", "P3")->distances, (std::vector<std::int64_t>{2, 2, 0}));
  EXPECT_EQ(App_fixture::failure_text([&] { Adequation_core::exists_transient_phase(s); }),
            "Internal error [do not know if there is a transient phase]");
  Adequation_core::set_transient_phase(s, false);
  EXPECT_FALSE(Adequation_core::exists_transient_phase(s));
  // The logs, newest first until reversed.
  Adequation_core::add_operation(s, 4);
  Adequation_core::add_operation(s, 7);
  Adequation_core::add_operator(s, 1);
  Adequation_core::add_operator(s, 0);
  EXPECT_EQ(s.operations_log, (std::deque<Adequation_spec::adeq_id>{7, 4}));
  Adequation_core::reverse_operations(s);
  Adequation_core::reverse_operators(s);
  EXPECT_EQ(s.operations_log, (std::deque<Adequation_spec::adeq_id>{4, 7}));
  EXPECT_EQ(s.operators_log, (std::deque<std::int64_t>{1, 0}));
}

TEST_F(State_test, EveryRunStartsTheOperatorTimesAfresh) {
  const auto p2 = Architecture::operator_reference("", "arch", "P2");
  p2->latest_end = 12.0;
  p2->last_start = 7.5;
  builder b;
  Adequation_core::create(b.graph());
  EXPECT_EQ(p2->latest_end, 0.0);
  EXPECT_EQ(p2->last_start, 0.0);
}

TEST_F(State_test, WithoutMainArchitectureCreateFails) {
  Application::clear_main_archi();
  builder b;
  EXPECT_THROW(Adequation_core::create(b.graph()), Exception);
}

TEST_F(State_test, ConstraintCases) {
  other_architecture();
  const Types::ref_path a{"", "main", "a"}, b{"", "main", "b"}, c{"", "main", "c"};
  // Members a and b: a allowed on P3 then P1 (the first of a's two
  // constraints, the newest), b on P1, P2, P3; the intersection keeps a's
  // order. The absolute constraint on the group names the other
  // architecture only, so it does not restrict.
  Application::add_constraint({a, {on("arch", "P2")}});
  Application::add_constraint({a, {on("arch", "P3"), on("other", "Q"), on("arch", "P1")}});
  Application::add_constraint({b, {on("arch", "P1"), on("arch", "P2"), on("arch", "P3")}});
  group("ab", {a, b});
  Application::add_absolute_constraint({"ab", {on("other", "P1")}});
  // A group restricted by its absolute constraint.
  group("absolute", {});
  Application::add_absolute_constraint({"absolute", {on("arch", "P2"), on("arch", "P3")}});
  // A member whose constraint names only operators that are gone.
  Application::add_constraint({c, {on("arch", "P9")}});
  group("gone", {c});
  // No member, no absolute constraint.
  group("free", {});

  EXPECT_EQ(allowed(""), (Names{"P1", "P2", "P3"}));
  EXPECT_EQ(allowed("ab"), (Names{"P3", "P1"}));
  EXPECT_EQ(allowed("absolute"), (Names{"P2", "P3"}));
  EXPECT_EQ(allowed("free"), (Names{"P1", "P2", "P3"}));
  EXPECT_EQ(allowed_failure("gone"), "Constraints : impossible to find an operator for /main/x");
  EXPECT_EQ(allowed_failure("not a group"), "Adequation.operators_constraint error");

  // The public look-ups give the same answers.
  EXPECT_EQ(names(Adequation_core::constraints(a)), (Names{"P3", "P1"}));
  EXPECT_EQ(names(Adequation_core::constraints({"", "main", "nobody"})), (Names{"P1", "P2", "P3"}));
  EXPECT_EQ(names(Adequation_core::absoluteconstraints("absolute")), (Names{"P2", "P3"}));
  EXPECT_EQ(names(Adequation_core::operators_of_constraints({{on("other", "Q")}})), (Names{"P1", "P2", "P3"}));
  EXPECT_EQ(names(Adequation_core::operators_of_constraints({{on("arch", "P9")}})), Names{});
  // The table, in group order; init_absolute adds one group again.
  std::vector<std::pair<std::string, Names>> table;
  for (const auto& [g, l] : Adequation_core::constraint_table()) table.emplace_back(g, names(l));
  EXPECT_EQ(table, (std::vector<std::pair<std::string, Names>>{{"ab", {"P3", "P1"}},
                                                                {"absolute", {"P2", "P3"}},
                                                                {"gone", {}},
                                                                {"free", {"P1", "P2", "P3"}}}));
  Adequation_core::init_absolute("ab");
  EXPECT_EQ(Adequation_core::constraint_table().size(), 5u);
}

TEST_F(State_test, OperatorsAbleToExecuteAndScheduledOperator) {
  builder b;
  b.calcul("f").calcul("g");
  Adequation_core::create(b.graph());
  EXPECT_EQ(names(Adequation_core::operators_able_to_execute(b.graph(), b.id("f"))), (Names{"P1", "P2"}));
  try {
    Adequation_core::operators_able_to_execute(b.graph(), b.id("g"));
    FAIL();
  } catch (const Adequation_core::Unable_To_Execute& e) {
    EXPECT_EQ(e.render(), "Adequation_core.Unable_To_Execute(1, \"\", \"g\")");
    // The message names the operation and says why.
    EXPECT_EQ(e.message(), "The operation " + e.operation_name +
                               " (definition g) cannot be executed: no operator it may run on has a finite duration "
                               "for it.");
    EXPECT_FALSE(e.operation_name.empty());
  }
  EXPECT_EQ(App_fixture::failure_text([&] { Adequation_core::get_sched_operator(b.graph(), b.id("f")); }),
            "Internal error [f not scheduled on an operator yet Adequation_core.get_sched_operator]");
  Adequationtypes::set_opn_operator(b.graph(), b.id("f"), opr("P2"));
  EXPECT_EQ(Architecture::operator_class_name(Adequation_core::get_sched_operator(b.graph(), b.id("f"))), "P2");
  EXPECT_EQ(App_fixture::failure_text([&] { Adequation_core::get_sched_operator(b.graph(), 99); }),
            "Internal error [Adequation_core.get_sched_operator #99]");
}

}  // namespace
