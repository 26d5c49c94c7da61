// The finishing steps of the conversion: internal definitions, periods of
// condition operations, operation groups and the port consistency check.
#include <gtest/gtest.h>

#include "application/app_fixture.hpp"
#include "application/og.hpp"
#include "graphs/adeq_fixture.hpp"
#include "graphs/toadeq.hpp"

namespace {

namespace AT = Adequationtypes;
using Adeq_fixture::adeq_id;
using Adeq_fixture::builder;
using Adeq_fixture::failure_text;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Types::attachtype;

// Adds nothing to the base fixture, whose empty current application the tests rely on when they
// define groups or count definitions.
class ToadeqFinish : public App_fixture::Test {};

TEST_F(ToadeqFinish, TheInternalDefinitionsExistAfterwardsAndMakingThemTwiceIsHarmless) {
  Toadeq::to_make_adequation_happy();
  // The second call finds the four definitions in place. A duplicate would show in the count at
  // the end.
  Toadeq::to_make_adequation_happy();
  for (const char* name : {"CondI", "CondO", "Explode", "Implode"}) {
    SCOPED_TRACE(name);
    const auto d = Application::get_algo_definition("", name);
    EXPECT_TRUE(std::holds_alternative<Types::Internal>(d->algo_class));
    EXPECT_EQ(d->code_phases, (std::vector<Types::code_generation_phase>{Types::code_generation_phase::Loop}));
  }
  EXPECT_EQ(Application::get_algo_definitions().size(), 4u);
}

// A condition operation as the conversion makes it.
AT::adeq_operation condition_operation(const std::string& name, const char* kind) {
  // The kind is the definition name, "CondI" or "CondO". Together with the Internal class it is
  // what makes the period step treat the operation as a condition operation.
  return Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul(kind, Types::Internal{}), {in("i"), out("o")});
}

TEST_F(ToadeqFinish, ConditionOperationsTakeThePeriodOfWhatFeedsTheirData) {
  builder b;
  // The CondO comes first in id order, so its CondI is resolved for it.
  b.add("condo", condition_operation("condo", "CondO"));
  b.add("condi", condition_operation("condi", "CondI"));
  b.calcul("src").calcul("selector");
  // Has the definition name CondI but not the Internal class, so it keeps period 0 although src
  // feeds it.
  b.add("other", Adeq_fixture::operation({"main", "other"}, Adeq_fixture::calcul("CondI"), {in("i")}));
  b.dep("src", "o", "condi", "i").dep("condi", "o", "condo", "i").dep("src", "o", "other", "i");
  // A condition dependence in front of the data one is skipped.
  const auto sel = b.id("selector"), condo = b.id("condo");
  // The number 1 in the class makes this a condition dependence. It is added last and so comes
  // first among the predecessors of condo; if it were not skipped, condo would get 5 from the
  // selector instead of 20.
  AT::dependence_add(b.graph(), AT::new_dependence(sel, AT::port_get(b.graph(), sel, "o", Types::direction::Out), condo,
                                                   AT::port_get(b.graph(), condo, "i", Types::direction::In),
                                                   {1, Types::dependence_class::Strong_Precedence_Data}, {}, true));
  auto& g = b.graph();
  AT::set_opn_period(g, b.id("src"), 20);
  AT::set_opn_period(g, sel, 5);
  Toadeq::set_condi_condo_periods(g);
  EXPECT_EQ(AT::get_opn_period(g, b.id("condi")), 20);
  // The 20 goes from src to condi and from there to condo, although condo has the lower id and is
  // visited first.
  EXPECT_EQ(AT::get_opn_period(g, condo), 20);
  EXPECT_EQ(AT::get_opn_period(g, b.id("other")), 0);  // not an internal CondI
}

TEST_F(ToadeqFinish, ACycleOfConditionOperationsWithoutPeriodEnds) {
  builder b;
  b.add("a", condition_operation("a", "CondI"));
  b.add("c", condition_operation("c", "CondO"));
  // Each operation gets its data from the other and no ordinary operation feeds them. The search
  // has to notice that it is back where it began and leave both periods at 0.
  b.dep("a", "o", "c", "i").dep("c", "o", "a", "i");
  Toadeq::set_condi_condo_periods(b.graph());
  EXPECT_EQ(AT::get_opn_period(b.graph(), b.id("a")), 0);
  EXPECT_EQ(AT::get_opn_period(b.graph(), b.id("c")), 0);
}

TEST_F(ToadeqFinish, ALongChainOfConditionOperationsIsResolvedWithoutDeepRecursion) {
  builder b;
  b.calcul("src");
  const int n = 20000;
  // Adding from the last to the first gives c19999 the lowest id after src, so the first one
  // visited has the whole chain unresolved before it.
  for (int i = n - 1; i >= 0; --i)
    b.add("c" + std::to_string(i), condition_operation("c" + std::to_string(i), "CondI"));
  b.dep("src", "o", "c0", "i");
  for (int i = 1; i < n; ++i) b.dep("c" + std::to_string(i - 1), "o", "c" + std::to_string(i), "i");
  AT::set_opn_period(b.graph(), b.id("src"), 7);
  Toadeq::set_condi_condo_periods(b.graph());
  EXPECT_EQ(AT::get_opn_period(b.graph(), b.id("c" + std::to_string(n - 1))), 7);
}

TEST_F(ToadeqFinish, OperationGroupsAreInheritedFromEnclosingReferences) {
  Og::xsc_define("G", {{{"main", "a"}, attachtype::Reference}});
  Og::xsc_define("H", {{{"main", "a", "c"}, attachtype::CondI}});
  // Nothing is attached to main/a/f, so the path is shortened to main/a, where G is found.
  EXPECT_EQ(Toadeq::get_xsc_name({"main", "a", "f"}, attachtype::Reference), "G");
  EXPECT_EQ(Toadeq::get_xsc_name({"main", "a", "c"}, attachtype::CondI), "H");
  // H is attached to this path for CondI only and doesn't match CondO. One level up the search is
  // for an ordinary reference, so G applies.
  EXPECT_EQ(Toadeq::get_xsc_name({"main", "a", "c"}, attachtype::CondO), "G");
  EXPECT_EQ(Toadeq::get_xsc_name({"main", "b"}, attachtype::Reference), "");
  // An empty path ends the search with the empty name and can't be shortened further.
  EXPECT_EQ(Toadeq::get_xsc_name({}, attachtype::Reference), "");
  EXPECT_EQ(Toadeq::shorten_path({"main", "a"}), (std::vector<std::string>{"main"}));

  builder b;
  b.calcul("f");
  auto condi = condition_operation("CondI0", "CondI");
  // The group is looked up by the origin, its kind and its path, and not by the operation's own
  // path, so both are set by hand here.
  condi.t_opn_origin = AT::origin{AT::origin_kind::Condition_In, {"main", "a", "c"}, ""};
  b.add("condi", condi);
  auto& g = b.graph();
  Adequation_spec::operation_get_mut(g, b.id("f")).t_opn_origin.path = {"main", "a", "f"};
  Toadeq::retrieve_xsc(g);
  EXPECT_EQ(Adequation_spec::operation_get(g, b.id("f")).t_opn_group, "G");
  EXPECT_EQ(Adequation_spec::operation_get(g, b.id("condi")).t_opn_group, "H");

  auto wait = Adeq_fixture::operation({"wait"}, AT::Timer{});
  wait.t_opn_origin.kind = AT::origin_kind::Wait;
  b.add("wait", wait);
  // An operation of origin Wait has no type of attachment to look up, so a single one in the graph
  // makes the whole call throw.
  EXPECT_THROW(Toadeq::retrieve_xsc(g), Invalid_argument);
}

TEST_F(ToadeqFinish, ConsistencyCheck) {
  const auto prec_in = Adeq_fixture::port("precedence_in", Types::direction::In, "prec_synchro", 1, 0,
                                          Types::port_class::Precedence_Port);
  builder b;
  b.calcul("a", {prec_in, out("o1"), out("o2"), Adeq_fixture::port("io", Types::direction::InOut)});
  b.calcul("b", {in("i"), out("o")});
  b.dep("a", "o1", "b", "i");
  // This feeds io and uses b.o. An InOut port has to be connected on both sides, and no dependence
  // leaves io, so it is still reported as an output.
  AT::dependence_add(b.graph(), Adeq_fixture::dependence(b.id("b"), out("o"), b.id("a"),
                                                         Adeq_fixture::port("io", Types::direction::InOut)));
  auto& g = b.graph();
  // Later ports first within an operation, operations in id order.
  EXPECT_EQ(Toadeq::consistency_check(g), (std::vector<std::string>{
                                              "/main/a.io output port is not in dependence with any input port",
                                              "/main/a.o2 output port is not in dependence with any input port",
                                          }));
  // c has an open input and an open output. The input makes the check throw, so the texts
  // collected for outputs are not returned.
  b.calcul("c", {in("lonely"), out("o")});
  EXPECT_EQ(failure_text([&] { Toadeq::consistency_check(g); }),
            "/main/c.lonely input port is not in dependence with any output port. If you think it is, its "
            "predecessor has probably been eliminated because its condition was unsatisfiable.");
}

TEST_F(ToadeqFinish, DebugLineOfADependence) {
  builder b;
  b.calcul("a").calcul("b").dep("a", "o", "b", "i");
  // d is a copy, so the changes below touch the text only and not the graph.
  auto d = AT::get_opn_succ_dependences(b.graph(), b.id("a")).front();
  EXPECT_EQ(Toadeq::string_of_dependence(b.graph(), d), "Dependence : /main/a.o->/main/b.i  Data S ");
  d.cls = {2, Types::dependence_class::Strong_Precedence_Data};
  // The conditions are joined with commas, and one without a variable is written F. The number 2
  // in the class replaces "Data S" by "Condition 2".
  d.conditions = std::vector<AT::adeq_condition>{Adeq_fixture::cond(b.id("a"), out("o"), 1), {std::nullopt, 0}};
  EXPECT_EQ(Toadeq::string_of_dependence(b.graph(), d), "Dependence : /main/a.o->/main/b.i  Condition 2 /main/a.o=1,F");
}

}  // namespace
