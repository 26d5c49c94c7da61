/*
 * Checks how the Algorithm functions compute and pass on periods, and how they read repetitions.
 * Common multiples come first, then the periods that a new or deleted dependence writes to the
 * ends it joins, then the port pairs that make a repeated reference feed itself. The tests start
 * from the fixture's small library of definitions, and several build an operation m that calls
 * them. Failures are compared as text: failure_text gives "(no failure)" when the call ends
 * normally. A period of 0 stands for no period.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "application/algorithm.hpp"
#include "common/utils.hpp"
#include "common/version.hpp"

namespace {

using App_fixture::dep;
using App_fixture::failure_text;
using App_fixture::period_of;
using App_fixture::port;
using App_fixture::ref;
using Types::dependence_class;
using Types::direction;

// This is 2^62 - 1, about half of what a std::int64_t can hold. Its common multiple with 2 would
// be 2^63 - 2, which still fits the C++ type, yet the test below expects an overflow, so the bound
// on periods is tighter than the type's.
constexpr std::int64_t max_int = 4611686018427387903;

using PeriodTest = App_fixture::Algorithm_test;

TEST_F(PeriodTest, LeastCommonMultiple) {
  // A 0 on either side gives 0, so one missing period leaves the whole set without a common one.
  // The two large numbers share no divisor, so their multiple is the full product, which is still
  // below max_int.
  const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> cases{
      {4, 6, 12},
      {6, 4, 12},
      {5, 5, 5},
      {0, 7, 0},
      {7, 0, 0},
      {1, 9, 9},
      // Large periods cost no more than small ones.
      {1000000007, 998244353, 998244359987710471},
      {max_int, 1, max_int}};
  for (const auto& [a, b, l] : cases) EXPECT_EQ(Algorithm::calcul_ppcm(a, b), l) << a << " " << b;
  EXPECT_THROW(Algorithm::calcul_ppcm(max_int, 2), Utils::Math::Integer_overflow);
  EXPECT_EQ(failure_text([] { Algorithm::calcul_ppcm(4, -6); }),
            "Negative period -6: a period is a positive integer, or 0 when there is none.");

  EXPECT_EQ(Algorithm::calcul_ppcm_list({2, 3, 4}), 12);
  EXPECT_EQ(Algorithm::calcul_ppcm_list({9}), 9);
  // An empty list has no common multiple here, so a caller must pass at least one period. The
  // message is just the name of the function. ADD_FAILURE stops the test from passing when nothing
  // is thrown.
  try {
    Algorithm::calcul_ppcm_list({});
    ADD_FAILURE() << "no failure";
  } catch (const Invalid_argument& e) {
    EXPECT_EQ(e.msg(), "calcul_ppcm_list");
  }
  EXPECT_TRUE(Algorithm::is_periodic(3));
  EXPECT_FALSE(Algorithm::is_periodic(0));
}

TEST_F(PeriodTest, HyperPeriodAndMultiples) {
  App_fixture::operation("none", {}, {});
  App_fixture::operation("p234", {}, {ref("A", "f", 2), ref("B", "f", 3), ref("C", "f", 4)});
  App_fixture::operation("p20", {}, {ref("A", "f", 2), ref("B", "f", 0)});
  // With no references the hyper-period is 1, the neutral value for a common multiple. Periods 2,
  // 3 and 4 give 12, and the 0 of B in p20 absorbs the 2 of A.
  EXPECT_EQ(Algorithm::get_hyper_period(def("none")), 1);
  EXPECT_EQ(Algorithm::get_hyper_period(def("p234")), 12);
  EXPECT_EQ(Algorithm::get_hyper_period(def("p20")), 0);
  // The list holds one period per reference, in order, followed by a 1 that belongs to none of
  // them. That 1 changes no common multiple, and it agrees with the result of 1 for a definition
  // without references.
  EXPECT_EQ(Algorithm::get_periods_list(def("p20")->references), (std::vector<std::int64_t>{2, 0, 1}));

  // The current application's hyper-period goes through the hook that the
  // initialisation filled.
  Algorithm::algo_main_set({"", "p234"}, {});
  EXPECT_EQ(Application::get_hyper_period(), 12);

  // A negative period ends the computation with a message.
  Algorithm::set_period(def("p234"), "B", -3);
  // The 12 found above is not reused: the same call now meets the changed period and fails. B
  // keeps its -3 for the rest of the test.
  EXPECT_EQ(failure_text([] { Application::get_hyper_period(); }),
            "Negative period -3: a period is a positive integer, or 0 when there is none.");

  App_fixture::operation("p230", {}, {ref("A", "f", 2), ref("B", "f", 3), ref("C", "f", 0)});
  App_fixture::operation("p4", {}, {ref("A", "f", 4)});
  // References without a period are passed over: 6 is a multiple of 2 and of 3, and the 0 of C
  // does not count. In p4 the remainder of 6 by 4 is 2, so the answer is false. A candidate of 0
  // is accepted against 2 and 3, and an empty list accepts 5.
  EXPECT_TRUE(Algorithm::multiple(6, def("p230")->references));
  EXPECT_FALSE(Algorithm::multiple(6, def("p4")->references));
  EXPECT_TRUE(Algorithm::multiple(0, def("p230")->references));
  EXPECT_FALSE(Algorithm::multiple(6, def("p234")->references));  // the negative period
  EXPECT_TRUE(Algorithm::multiple(5, {}));
}

// Two function references keep their periods, even a 0, but set periods must divide one another: 6
// to 2 passes silently, 2 to 6 warns with the ratio 6 / 2 = 3, and 4 to 6 fails. Constants, delays
// and own ports can instead take over the period of the other end.
TEST_F(PeriodTest, PeriodsOfTheEndsOfANewDependence) {
  // The swaps show that both periods are read before either is written: K at 0 and Z at 5 end as 5
  // and 0. The warnings also use the earlier values, as x at 2 feeding F at 8 reports 8 / 2 = 4
  // although x ends at 8.
  struct Case {
    std::string what;
    std::int64_t source_period, destination_period;
    std::string source, destination;  // the ends of the dependence
    std::string result;               // warning, failure, or "" for neither
    std::int64_t source_after, destination_after;
  };
  // m: own ports x (In), y (Out); references F, F2 (f), K (k), Z, Z2 (z).
  const std::vector<Case> cases{
      {"2 to 6", 2, 6, "F.o", "F2.i",
       "Warning on dependence F.o -> F2.i [destination F2.i increases to 3 the original size]", 2, 6},
      {"6 to 2", 6, 2, "F.o", "F2.i", "", 6, 2},
      {"3 to 3", 3, 3, "F.o", "F2.i", "", 3, 3},
      {"4 to 6", 4, 6, "F.o", "F2.i", "Error on dependence F -> F2 [bad periods]", 4, 6},
      {"constant takes the destination's", 0, 5, "K.o", "F.i", "", 5, 5},
      {"constant and delay swap", 0, 5, "K.o", "Z.i", "", 5, 0},
      {"delay to a delay swap", 2, 4, "Z.o", "Z2.i",
       "Warning on dependence Z.o -> Z2.i [destination Z2.i increases to 2 the original size]", 4, 2},
      {"function keeps its own", 0, 5, "F.o", "F2.i", "", 0, 5},
      {"delay takes the function's", 3, 0, "F.o", "Z.i", "", 3, 3},
      {"own port gives the delay", 4, 0, "x", "Z.i", "", 4, 4},
      {"reference gives the own port", 3, 0, "F.o", "y", "", 3, 3},
      {"own port to a function", 2, 8, "x", "F.i",
       "Warning on dependence x -> F.i [destination F.i increases to 4 the original size]", 8, 8},
      {"constant takes the own port's", 0, 7, "K.o", "y", "", 7, 7},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh application, because a second definition named m would be refused
    // and the periods of the previous case would remain. Closing also drops the library, so it is
    // built again before m refers to it.
    Application::close();
    App_fixture::algorithm_library();
    App_fixture::operation("m", {port("x", direction::In), port("y", direction::Out)},
                           {ref("F", "f"), ref("F2", "f"), ref("K", "k"), ref("Z", "z"), ref("Z2", "z")});
    const auto m = def("m");
    // Sets the period of a reference or of an own port.
    auto set = [&m](const std::string& end, std::int64_t p) {
      // An end such as "F.o" names a reference and its port, while "x" has an empty reference and
      // means a port of m itself. The period is stored on the reference in the first case and on
      // the port in the second.
      const auto e = App_fixture::end(end);
      if (e.reference.empty())
        Algorithm::find_port(e.port, m)->period = p;
      else
        Algorithm::set_period(m, e.reference, p);
    };
    auto get = [&m](const std::string& end) {
      const auto e = App_fixture::end(end);
      return e.reference.empty() ? Algorithm::find_port(e.port, m)->period : period_of("m", e.reference);
    };
    set(c.source, c.source_period);
    set(c.destination, c.destination_period);
    // Warnings are returned and failures are thrown, so both are folded into one string to compare
    // with the case. It stays empty when neither happens.
    std::string result;
    try {
      const auto warnings = Algorithm::dependence_add("", "m", dep(c.source, c.destination), true);
      EXPECT_LE(warnings.size(), 1u);
      if (!warnings.empty()) result = warnings.front();
    } catch (const Failure& e) {
      result = e.msg();
    }
    EXPECT_EQ(result, c.result) << c.what;
    // The ends are read back after a failure as well, so the 4 to 6 case also shows that a refused
    // dependence leaves both periods alone.
    EXPECT_EQ(get(c.source), c.source_after) << c.what;
    EXPECT_EQ(get(c.destination), c.destination_after) << c.what;
  }
}

// The refusals are only required to differ from "(no failure)", so their wording is not fixed
// here. What matters is that the period that would have been taken over is still 0 afterwards.
TEST_F(PeriodTest, ARefusedDependenceChangesNoPeriod) {
  App_fixture::operation("m", {port("x", direction::In), port("y", direction::Out)},
                         {ref("F", "f", 3), ref("F2", "f"), ref("K", "k"), ref("G", "g", 5), ref("Z", "z")});
  const auto m = def("m");
  // The constant would take the period 5, but the types differ.
  EXPECT_NE(failure_text([] { Algorithm::dependence_add("", "m", dep("K.o", "G.i"), false); }), "(no failure)");
  EXPECT_EQ(period_of("m", "K"), 0);
  // The own port would take the period 3, but it is fed already.
  Algorithm::dependence_add("", "m", dep("F2.o", "y"), false);
  // F2 has no period, so the first dependence into y left it at 0. A 3 read on the next line could
  // therefore only come from the refused dependence.
  EXPECT_NE(failure_text([] { Algorithm::dependence_add("", "m", dep("F.o", "y"), false); }), "(no failure)");
  EXPECT_EQ(Algorithm::find_port("y", m)->period, 0);
  // The delay would take the period 3, but it has no port q.
  EXPECT_NE(failure_text([] { Algorithm::dependence_add("", "m", dep("F.o", "Z.q"), false); }), "(no failure)");
  EXPECT_EQ(period_of("m", "Z"), 0);
}

TEST_F(PeriodTest, DeletingADependenceClearsTheOwnPortPeriod) {
  App_fixture::operation("m", {port("x", direction::In), port("y", direction::Out)},
                         {ref("F", "f", 3), ref("F2", "f", 6)});
  const auto m = def("m");
  Algorithm::dependence_add("", "m", dep("F.o", "y"), false);
  Algorithm::dependence_add("", "m", dep("x", "F2.i"), false);
  EXPECT_EQ(Algorithm::find_port("y", m)->period, 3);
  EXPECT_EQ(Algorithm::find_port("x", m)->period, 6);
  // A dependence is identified by its two ends and its condition. An empty reference name means a
  // port of m itself, and {"", 1} is the constant condition that these dependences received when
  // they were added.
  Algorithm::dependence_delete("", "m", {"F", "o"}, {"", "y"}, {"", 1});
  Algorithm::dependence_delete("", "m", {"", "x"}, {"F2", "i"}, {"", 1});
  EXPECT_EQ(Algorithm::find_port("y", m)->period, 0);
  EXPECT_EQ(Algorithm::find_port("x", m)->period, 0);
  EXPECT_TRUE(m->dependences.empty());
}

TEST_F(PeriodTest, ClassesOfCalledDefinitions) {
  App_fixture::operation("m", {}, {ref("K", "k"), ref("Z", "z"), ref("F", "f")});
  EXPECT_TRUE(Algorithm::references_a_constant("K", def("m")));
  EXPECT_FALSE(Algorithm::references_a_constant("Z", def("m")));
  EXPECT_TRUE(Algorithm::references_a_delay("Z", def("m")));
  EXPECT_FALSE(Algorithm::references_a_delay("F", def("m")));
  EXPECT_EQ(failure_text([] { Algorithm::set_period(def("m"), "Q", 2); }), "Internal error [Algorithm.find_reference]");
}

// ---------------------------------------------------------------------------
// Repetitions

TEST_F(PeriodTest, RepetitionPairsKeepOneMeaning) {
  // "[3:o<-i]": the Iterate dependence goes from the output o to the input i.
  const Algorithm::iteration_ports ends = Algorithm::iteration_ports_of_pair({"o", "i"});
  // The first name of a pair is the output and the second the input, the same order as in the
  // printed form "o<-i". Swapping them would turn the Iterate dependence around.
  EXPECT_EQ(ends.output, "o");
  EXPECT_EQ(ends.input, "i");
  EXPECT_EQ(Algorithm::pair_of_iteration_ports(ends), (std::pair<std::string, std::string>{"o", "i"}));

  EXPECT_EQ(Algorithm::string_of_repetition(Types::Factor_with_iterations{Symbolic::Var{"n"}, {{"o", "i"}}}), "n:o<-i");
  EXPECT_EQ(
      Algorithm::string_of_repetition(Types::Factor_with_iterations{Symbolic::Float{3}, {{"o", "i"}, {"p", "q"}}}),
      "3:o<-i,p<-q");
  EXPECT_EQ(Algorithm::string_of_repetition(Types::Factor{Symbolic::Float{4}}), "4");

  // A reference repeated with a port pair gets its Iterate dependence.
  const auto r = App_fixture::file_ref("F", "f", Algorithm::explicit_repetition{Symbolic::Float{3}, {{"o", "i"}}});
  Algorithm::operation_create("", "m", {}, {}, {App_fixture::body("", 1, {r})}, Types::No_coord{}, "", {});
  const auto m = def("m");
  // This must be an ASSERT, since the next check indexes the first element and would read past the
  // end of an empty vector.
  ASSERT_EQ(m->dependences.size(), 1u);
  EXPECT_EQ(Algorithm::get_dpd_content(m->dependences[0]),
            (Algorithm::dependence_content{{"F", "o"}, {"F", "i"}, dependence_class::Iterate, {"", 1}}));
  EXPECT_EQ(Algorithm::string_of_repetition(*m->references[0]->repetition), "3:o<-i");

  // A pair the called definition cannot join fails that reference's
  // iterations only.
  const auto wrong =
      App_fixture::file_ref("G", "f", Algorithm::explicit_repetition{Symbolic::Float{3}, {{"i", "o"}, {"o", "i"}}});
  EXPECT_EQ(failure_text([&] {
              Algorithm::operation_create("", "m2", {}, {}, {App_fixture::body("", 1, {wrong})}, Types::No_coord{}, "",
                                          {});
            }),
            "\nError on dependence G.i -> G.o [port o does not exit]");
  // The first pair takes i as the output and fails. The second pair would be valid alone, yet it
  // adds no dependence either, while the reference G itself is kept.
  EXPECT_EQ(def("m2")->references.size(), 1u);
  EXPECT_TRUE(def("m2")->dependences.empty());
}

TEST_F(PeriodTest, RepetitionsOfOldFiles) {
  const auto one = Symbolic::expression(Symbolic::Float{1.0});
  const auto four = Symbolic::expression(Symbolic::Float{4});
  const std::vector<Types::port_ptr> own{port("x", direction::In), port("y", direction::InOut),
                                         port("x", direction::Out), port("w", direction::Out)};
  // Pairs for InOut ports and for names used in both directions, the last
  // found first.
  EXPECT_EQ(Algorithm::gather_inout_prt_names(own),
            (std::vector<std::pair<std::string, std::string>>{{"y", "y"}, {"x", "x"}}));
  EXPECT_TRUE(Algorithm::gather_inout_prt_names({port("x", direction::Out), port("x", direction::Out)}).empty());

  using R = std::optional<Types::repetition>;
  EXPECT_EQ(Algorithm::get_repetition(std::nullopt, own), R{});
  EXPECT_EQ(Algorithm::get_repetition(Algorithm::parsed_repetition{four}, own), (R{Types::Factor{four}}));
  // The flag stays on for the rest of the test. From here a bare count of 4 also takes the port
  // pairs gathered from the ports, while a count of 1 remains a plain factor, as nothing is passed
  // from one repetition to the next.
  Version::old_file_format() = true;
  EXPECT_EQ(Algorithm::get_repetition(Algorithm::parsed_repetition{four}, own),
            (R{Types::Factor_with_iterations{four, {{"y", "y"}, {"x", "x"}}}}));
  EXPECT_EQ(Algorithm::get_repetition(Algorithm::parsed_repetition{one}, own), (R{Types::Factor{one}}));
  EXPECT_EQ(failure_text([&] {
              Algorithm::get_repetition(Algorithm::parsed_repetition{Algorithm::explicit_repetition{four, {}}}, own);
            }),
            "Repetition specified in the form of (exp, in port, out port) not handled in corvane v6 files.");

  // Reading an old file: the reference's port x feeds its own port x.
  App_fixture::atomic("h", {port("x", direction::In), port("x", direction::Out)});
  const auto r = App_fixture::file_ref("R", "h", Algorithm::parsed_repetition{four});
  const auto once = App_fixture::file_ref("S", "h", Algorithm::parsed_repetition{one});
  const auto bad = App_fixture::file_ref("T", "h", Algorithm::explicit_repetition{four, {}});
  EXPECT_EQ(failure_text([&] {
              Algorithm::operation_create("", "m", {}, {port("x", direction::In), port("x", direction::Out)},
                                          {App_fixture::body("", 1, {r, once, bad})}, Types::No_coord{}, "", {});
            }),
            "\nRepetition specified in the form of (exp, in port, out port) not handled in corvane v6 files.");
  const auto m = def("m");
  // T is dropped whole because its repetition cannot be read, unlike G in the previous test, which
  // lost only its iterations. R and S, listed before it, are kept, and only R, repeated 4 times,
  // gets an Iterate dependence.
  ASSERT_EQ(m->references.size(), 2u);
  EXPECT_EQ(m->references[0]->repetition, (R{Types::Factor_with_iterations{four, {{"x", "x"}}}}));
  EXPECT_EQ(m->references[1]->repetition, (R{Types::Factor{one}}));
  ASSERT_EQ(m->dependences.size(), 1u);
  EXPECT_EQ(Algorithm::get_dpd_content(m->dependences[0]),
            (Algorithm::dependence_content{{"R", "x"}, {"R", "x"}, dependence_class::Iterate, {"", 1}}));
}

}  // namespace
