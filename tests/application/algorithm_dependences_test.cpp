/*
 * Checks how dependences between the ports of a definition are made, refused, warned about,
 * queried and deleted. The tests work on a definition m and go through short helpers that fix m as
 * the target. Edits land in state held by Application, so a test that needs a fresh m closes the
 * application and builds the library and m again. Refusals are compared by their full text, and
 * the resulting list is mostly read back as strings such as S.o -> F.i.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "application/algorithm.hpp"
#include "application/basic.hpp"

namespace {

using App_fixture::dep;
using App_fixture::failure_text;
using App_fixture::port;
using App_fixture::ref;
using Types::dependence_class;
using Types::direction;
using Types::Port_condition;

// The main definition m of the standard library's references:
//   own ports x (In), y (Out)
//   S:s  K:k  Z:z  F:f  F2:f  G:g  A:a  H:h (h has the InOut port io)
class DependenceTest : public App_fixture::Algorithm_test {
 protected:
  // m is built last: its references name s, k, f and others, which the base set-up has to provide
  // first.
  void SetUp() override {
    Algorithm_test::SetUp();
    main_definition();
  }
  // For use after Application::close() in the middle of a test, where SetUp does not run again.
  static void build() {
    App_fixture::algorithm_library();
    main_definition();
  }
  static void main_definition() {
    App_fixture::atomic("h", {port("io", direction::InOut)});
    App_fixture::operation("m", {port("x", direction::In), port("y", direction::Out)},
                           {ref("S", "s"), ref("K", "k"), ref("Z", "z"), ref("F", "f"), ref("F2", "f"), ref("G", "g"),
                            ref("A", "a"), ref("H", "h")});
  }
  static Types::algorithm_definition_ptr m() { return def("m"); }
  // Hands back the list from dependence_add, which is empty for a plain success. With skip true, a
  // dependence that closes a cycle raises no warning.
  static std::vector<std::string> add(const Algorithm::dependence_description& d, bool skip = false) {
    return Algorithm::dependence_add("", "m", d, skip);
  }
  static std::vector<std::string> dependences() { return Algorithm_test::dependences("m"); }
};

TEST_F(DependenceTest, RefusedDependencesAndTheirTexts) {
  struct Case {
    std::vector<Algorithm::dependence_description> before;
    Algorithm::dependence_description refused;
    std::string text;
  };
  const Port_condition c1{"x", 1};
  // The rows go from ends that name nothing, through ends of the wrong direction, to pairs that
  // clash in class, type or use. F.i -> A.i fails because i of f is an input and cannot be a
  // source. The last three show that an InOut destination such as H.io wants its source S.o for
  // itself, whichever of the two dependences comes first, and also when both share the condition x
  // = 1.
  const std::vector<Case> cases{
      {{}, dep("S.o", "Q.i"), "Can not create dependence from S.o to Q.i: definition /m has no reference Q"},
      {{}, dep("Q.o", "F.i"), "Can not create dependence from Q.o to F.i: definition /m has no reference Q"},
      {{}, dep("S.o", "F.q"), "Can not create dependence from S.o to F.q: there is no port F.q"},
      {{}, dep("w", "F.i"), "Can not create dependence from w to F.i: there is no port w"},
      {{}, dep("S.o", "w"), "Can not create dependence from S.o to w: there is no port w"},
      {{}, dep("F.i", "A.i"), "Error on dependence F.i -> A.i [port i does not exit]"},
      {{}, dep("y", "x"), "Error on dependence y -> x [port x does not exit]"},
      {{},
       dep("S.precedence_out", "F.i"),
       "Can not create dependence S.precedence_out -> F.i (5).:Error - classes (Precedence_Port VS Data_Port)"},
      {{}, dep("S.o", "G.i"), "Can not create dependence S.o -> G.i (5).:Error - types (int VS float)"},
      {{dep("S.o", "F.i")}, dep("K.o", "F.i"), "Can not create dependence K.o -> F.i (5).:Error - destination: F.i"},
      {{dep("F.o", "y")},
       dep("F2.o", "y"),
       "Can not create dependence F2.o -> y (5).:Error - destination: current definition.y"},
      {{dep("S.o", "H.io")}, dep("S.o", "F.i"), "Can not create dependence S.o -> F.i (5).:Error - source: S.o"},
      {{dep("S.o", "F.i")}, dep("S.o", "H.io"), "Can not create dependence S.o -> H.io (5).:Error - source: S.o"},
      {{dep("S.o", "F.i", dependence_class::Data, c1)},
       dep("S.o", "H.io", dependence_class::Data, c1),
       "Can not create dependence S.o -> H.io (5).:Error - source: S.o"},
  };
  for (const auto& c : cases) {
    Application::close();
    build();
    for (const auto& d : c.before) add(d);
    // Taken after the preparing dependences, so a refused add that leaves something behind is
    // caught.
    const auto before = dependences();
    EXPECT_EQ(failure_text([&] { add(c.refused); }), c.text);
    EXPECT_EQ(dependences(), before) << c.text;
  }

  // Nothing may be connected inside a definition with an InOut port.
  EXPECT_EQ(failure_text([] { Algorithm::dependence_add("", "h", dep("io", "io"), false); }),
            "Error on dependence io -> io [I/O port(s)]");
}

TEST_F(DependenceTest, AcceptedDependencesResolveTheirEnds) {
  EXPECT_TRUE(add(dep("x", "F.i")).empty());
  EXPECT_TRUE(add(dep("F.o", "y")).empty());
  add(dep("S.o", "H.io"));
  add(dep("H.io", "A.i"));
  const auto& deps = m()->dependences;
  // Stops the test if an add is missing, since the lines below index up to 3 in the order of the
  // adds.
  ASSERT_EQ(deps.size(), 4u);
  // Own source: the input port; own destination: the output port; an
  // InOut port serves either way.
  EXPECT_EQ(std::get<Types::Def_port>(deps[0]->source).port, Algorithm::find_port("x", m()));
  const auto& to_f = std::get<Types::Ref_port>(deps[0]->destination);
  EXPECT_EQ(to_f.reference, Algorithm::find_reference("F", m()));
  EXPECT_EQ(to_f.port->dir, direction::In);
  EXPECT_EQ(std::get<Types::Ref_port>(deps[2]->destination).port->dir, direction::InOut);
  EXPECT_EQ(std::get<Types::Ref_port>(deps[3]->source).port->dir, direction::InOut);

  // dependence_create changes nothing.
  const auto made = Algorithm::dependence_create(dep("S.o", "A.i"), m());
  EXPECT_EQ(Algorithm::get_dpd_content(made),
            (Algorithm::dependence_content{{"S", "o"}, {"A", "i"}, dependence_class::Data, {"", 1}}));
  EXPECT_EQ(deps.size(), 4u);
  // Creating without adding still checks the ports, but words a missing one differently from
  // dependence_add, which says "there is no port F.q".
  EXPECT_EQ(failure_text([&] { Algorithm::dependence_create(dep("S.o", "A.q"), m()); }),
            "Error on dependence S.o -> A.q [port q does not exit]");
}

TEST_F(DependenceTest, PrecedenceDependencesUseThePrecedencePortsAndSkipPeriods) {
  Algorithm::set_period(m(), "S", 4);
  Algorithm::set_period(m(), "F", 6);
  // The ends carry no port name after the dot; for this class they resolve to precedence_out and
  // precedence_in. Neither of the periods 4 and 6 is a multiple of the other, yet no message comes
  // back.
  EXPECT_TRUE(add(dep("S.", "F.", dependence_class::Precedence)).empty());
  const auto c = Algorithm::get_dpd_content(m()->dependences.back());
  EXPECT_EQ(c, (Algorithm::dependence_content{
                   {"S", "precedence_out"}, {"F", "precedence_in"}, dependence_class::Precedence, {"", 1}}));
  EXPECT_TRUE(Algorithm::is_precedence(dependence_class::Precedence));
  EXPECT_FALSE(Algorithm::is_precedence(dependence_class::Data));
  // Several precedences may enter one precedence port.
  add(dep("K.", "F.", dependence_class::Precedence));
  EXPECT_EQ(m()->dependences.size(), 2u);
}

TEST_F(DependenceTest, CycleWarningsAreRaisedOnceTheDependenceIsAdded) {
  add(dep("F.o", "F2.i"));
  try {
    // F already feeds F2, so this closes the loop. The warning is thrown after the list has
    // changed: a caller that catches it still has the dependence in m.
    add(dep("F2.o", "F.i"));
    ADD_FAILURE() << "no warning";
  } catch (const Basic::Warning& w) {
    EXPECT_EQ(w.msg(), "Warning - cycle (F2.o -> F.i)");
  }
  EXPECT_EQ(dependences(), (std::vector<std::string>{"F.o -> F2.i", "F2.o -> F.i"}));

  // A reference feeding itself; the test skipped.
  Application::close();
  build();
  EXPECT_THROW(add(dep("F.o", "F.i")), Basic::Warning);
  EXPECT_EQ(dependences().size(), 1u);
  Application::close();
  build();
  EXPECT_NO_THROW(add(dep("F.o", "F.i"), true));

  // A path through a delay is no cycle, in either direction.
  Application::close();
  build();
  add(dep("F.o", "Z.i"));
  EXPECT_NO_THROW(add(dep("Z.o", "F.i")));
  // Z is an end of both queries here, so even the direct dependences F.o -> Z.i and Z.o -> F.i
  // make no path.
  EXPECT_FALSE(Algorithm::exists_path("", "m", "F", "Z"));
  EXPECT_FALSE(Algorithm::exists_path("", "m", "Z", "F"));
}

TEST_F(DependenceTest, ExistsPath) {
  add(dep("S.o", "F.i"));
  add(dep("F.o", "F2.i"));
  add(dep("F2.o", "A.i"));
  add(dep("F2.o", "y"));
  EXPECT_TRUE(Algorithm::exists_path("", "m", "S", "A"));
  // F counts as reaching itself although m has no cycle here, so a true result for equal names
  // does not prove one.
  EXPECT_TRUE(Algorithm::exists_path("", "m", "F", "F"));
  EXPECT_FALSE(Algorithm::exists_path("", "m", "A", "S"));
  EXPECT_FALSE(Algorithm::exists_path("", "m", "", "S"));
  EXPECT_FALSE(Algorithm::exists_path("", "m", "S", ""));
}

TEST_F(DependenceTest, DestinationsAndSourcesUnderConditions) {
  const Port_condition c1{"x", 1}, c2{"x", 2};
  // One source per destination holds for each condition value: F.i takes S.o under x = 1 and K.o
  // under x = 2, but a second source under x = 1 is refused.
  add(dep("S.o", "F.i", dependence_class::Data, c1));
  EXPECT_NO_THROW(add(dep("K.o", "F.i", dependence_class::Data, c2)));
  EXPECT_NE(failure_text([&] { add(dep("K.o", "F.i", dependence_class::Data, c1)); }), "(no failure)");
  // An Iterate dependence into a port does not count.
  add(dep("F2.o", "F2.i", dependence_class::Iterate), true);
  EXPECT_NO_THROW(add(dep("S.o", "F2.i"), true));
  // Another condition value may use a source of an input/output port.
  add(dep("K.o", "H.io", dependence_class::Data, c1));
  EXPECT_NO_THROW(add(dep("K.o", "A.i", dependence_class::Data, c2)));

  // The list forms of the tests.
  std::vector<Algorithm::dependence_content> contents;
  // In order, contents holds S.o -> F.i (1), K.o -> F.i (2), F2.o -> F2.i (Iterate), S.o -> F2.i
  // (1), K.o -> H.io (1) and K.o -> A.i (2). The list queries below are answered from it; nothing
  // enters F.i under 3, for instance.
  for (const auto& dp : m()->dependences) contents.push_back(Algorithm::get_dpd_content(dp));
  EXPECT_TRUE(Algorithm::destination_conflict(contents, 1, {"F", "i"}));
  EXPECT_FALSE(Algorithm::destination_conflict(contents, 3, {"F", "i"}));
  EXPECT_TRUE(Algorithm::destination_conflict(contents, 1, {"F2", "i"}));  // the data dependence
  EXPECT_TRUE(Algorithm::source_conflict(contents, 2, {"K", "o"}));
  EXPECT_FALSE(Algorithm::source_conflict(contents, 1, {"G", "o"}));
  // Under 1, K.o feeds the InOut port H.io. Under 2 it feeds F.i and A.i, which are plain inputs,
  // so source_conflict is true there and this test false.
  EXPECT_TRUE(Algorithm::source_conflict_with_io("", "m", contents, 1, {"K", "o"}));
  EXPECT_FALSE(Algorithm::source_conflict_with_io("", "m", contents, 2, {"K", "o"}));
  EXPECT_TRUE(Algorithm::classes_conflict(Types::port_class::Precedence_Port, Types::port_class::Delay_Port));
  EXPECT_FALSE(Algorithm::classes_conflict(Types::port_class::Data_Port, Types::port_class::Delay_Port));
  EXPECT_TRUE(Algorithm::types_conflict("int", "float"));

  // F.i already has a source under value 1, yet the text names the types.
  const auto [ok, text] = Algorithm::connectable("", "m", 1, {"G", "o"}, {"F", "i"}, true);
  EXPECT_FALSE(ok);
  EXPECT_EQ(text, "Error - types (float VS int)");
}

TEST_F(DependenceTest, DeletingDependencesIntoADestination) {
  const Port_condition c1{"x", 1}, c2{"x", 2};
  add(dep("S.o", "F.i", dependence_class::Data, c1));
  add(dep("K.o", "F.i", dependence_class::Data, c2));
  add(dep("F.o", "A.i", dependence_class::Data, c1));
  // Every source, one condition.
  Algorithm::dependence_delete("", "m", {"Z", "o"}, {"F", "i"}, {"x", 1});
  EXPECT_EQ(dependences(), (std::vector<std::string>{"K.o -> F.i", "F.o -> A.i"}));
  // K.o -> F.i carries x = 2, which is not the condition given, so it stays although its source
  // matches.
  Algorithm::dependence_delete("", "m", {"K", "o"}, {"F", "i"}, {"", 1});
  EXPECT_EQ(dependences().size(), 2u);
}

TEST_F(DependenceTest, ConditionsOfADefinition) {
  EXPECT_EQ(Algorithm::get_conditions("", "m"), (std::pair<std::string, std::vector<std::int64_t>>{"", {}}));
  EXPECT_FALSE(Algorithm::conditioned("", "m"));
  Algorithm::find_reference("S", m())->condition = Port_condition{"c", 2};
  Algorithm::find_reference("K", m())->condition = Port_condition{"c", 0};
  add(dep("S.o", "F.i", dependence_class::Data, Port_condition{"c", 2}));
  add(dep("K.o", "A.i", dependence_class::Data, Port_condition{"c", 0}));
  // The values come back ascending and without repeats: 2 was set first, and both occur on a
  // reference and on a dependence.
  EXPECT_EQ(Algorithm::get_conditions("", "m"), (std::pair<std::string, std::vector<std::int64_t>>{"c", {0, 2}}));
  EXPECT_TRUE(Algorithm::conditioned("", "m"));

  // Deleting a condition keeps the dependences of other conditions, even on
  // a removed reference.
  add(dep("K.o", "F2.i", dependence_class::Data, Port_condition{"c", 2}));
  // K goes because its own condition is c = 0. Afterwards K.o -> F2.i names a reference that m no
  // longer has, so code walking the dependences must not count on finding both ends.
  Algorithm::condition_delete("", "m", {"c", 0});
  EXPECT_FALSE(Algorithm::exists_reference(m(), [](const Types::reference_ptr& r) { return r->name == "K"; }));
  EXPECT_EQ(dependences(), (std::vector<std::string>{"S.o -> F.i", "K.o -> F2.i"}));

  // Overwrites the c = 2 of the remaining dependences with a constant, after which m no longer
  // counts as conditioned.
  Algorithm::condition("", "m", {"", 1});
  EXPECT_FALSE(Algorithm::conditioned("", "m"));
  for (const auto& dp : m()->dependences)
    EXPECT_EQ(dp->condition, (Types::condition_type{Types::Constant_condition{1}}));

  // x is an int input. y fails as an output, and i of g is an input but of type float.
  EXPECT_TRUE(Algorithm::check_condition_port("x", m()));
  EXPECT_FALSE(Algorithm::check_condition_port("y", m()));
  EXPECT_FALSE(Algorithm::check_condition_port("i", Application::get_algo_definition("", "g")));
}

TEST_F(DependenceTest, MessagesOfDependences) {
  EXPECT_EQ(Algorithm::get_dpd_error_msg("a.o", "b.i", "[bad periods]"),
            "Error on dependence a.o -> b.i [bad periods]");
  EXPECT_EQ(Algorithm::get_dpd_warning_msg({"a.o", "b.i"}, "d"), "Warning on dependence a.o -> b.i d");
  // The text is made from the arguments: l and m are joined as l/m, and the third one follows "Can
  // not create". The list of references is empty, so R cannot be found.
  EXPECT_EQ(failure_text([] { Algorithm::check_reference("l", "m", "dependence from a to b", "R", {}); }),
            "Can not create dependence from a to b: definition l/m has no reference R");
  EXPECT_NO_THROW(Algorithm::check_reference("l", "m", "x", "", {}));
  EXPECT_EQ(failure_text([] {
              Algorithm::check_port(m(), {"F", "q"}, m()->references, "it");
            }),
            "Can not create it: there is no port F.q");
  EXPECT_NO_THROW(Algorithm::check_port(m(), {"F", ""}, m()->references, "it"));
  EXPECT_EQ(failure_text([] {
              Algorithm::check_dpd_io_ports({{"", "io"}, {"", "io"}}, Application::get_algo_definition("", "h"));
            }),
            "Error on dependence io -> io [I/O port(s)]");
}

}  // namespace
