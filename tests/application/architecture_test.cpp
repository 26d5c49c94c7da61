/*
 * Checks the in-memory model of architectures: operator and medium definitions, the references to
 * them inside an architecture, the connections between references, and the constraints that name
 * operators. Tests fill shared application state through the App_fixture builder, edit it through
 * Architecture and Application functions, then read it back as plain lists and specs. Definitions
 * are keyed by library and name, and an empty library means a local one. Expected lists are
 * compared with their order, so a change in how entries are stored or returned shows up here even
 * when the contents are right. Exact failure messages are compared as well.
 */
#include "application/architecture.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "application/application.hpp"

namespace {

using App_fixture::failure_text;

using Architecture::connection_spec;
using Types::bustype;

// Adds nothing to the fixture; it gives these tests their own suite name. The exact lists expected
// after a few builder calls mean that a test must start without definitions left by another.
class ArchitectureTest : public App_fixture::Test {};

// Reduces operator_class values to their names, keeping order and repeats, so that the lists from
// Application can be compared with the same literals as the string lists from Architecture.
std::vector<std::string> names(const std::vector<Types::operator_class>& l) {
  std::vector<std::string> out;
  for (const auto& c : l) out.push_back(Architecture::operator_class_name(c));
  return out;
}

TEST_F(ArchitectureTest, TheStandardArchitectureAndItsContents) {
  App_fixture::three_operators();
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", "arch"}));
  EXPECT_EQ(Architecture::operators_list("", "arch"), (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(Architecture::media_list("", "arch"), (std::vector<std::string>{"L", "B", "M"}));
  // Application returns class values where Architecture returns strings; both views must agree in
  // content and order.
  EXPECT_EQ(names(Application::operators_list("", "arch")), (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(names(Application::media_list("", "arch")), (std::vector<std::string>{"L", "B", "M"}));
  EXPECT_EQ(Architecture::operator_main_get("", "arch"), "P1");
  // The pair joins the bus type with the broadcast flag, which is false for L here.
  EXPECT_EQ(Architecture::bustype(Architecture::medium_reference("", "arch", "L")),
            (std::pair<bustype, bool>{bustype::SamPP, false}));

  const auto c = Architecture::architecturename_content("", "arch");
  EXPECT_EQ(c.main_operator, "P1");
  ASSERT_EQ(c.operators.size(), 3u);
  // The third operator is an instance of the local definition dsp and has no position yet, which
  // No_coord expresses rather than a point at the origin.
  EXPECT_EQ(c.operators[2], (Architecture::operator_reference_spec{"P3", {"", "dsp"}, Types::No_coord{}}));
  EXPECT_EQ(c.media[1], (Architecture::medium_reference_spec{"B", {"", "bus"}, false, Types::No_coord{}}));
  EXPECT_EQ(c.connections.size(), 7u);
  // Connections are grouped by medium here: the two on L take indexes 0 and 1, the three on B
  // indexes 2 to 4, and the two on M indexes 5 and 6. Index 4 is therefore the last one on B.
  EXPECT_EQ(c.connections[4], (connection_spec{"P3", "b0", "B"}));

  // Gates go in as (medium type, gate name), are held the other way round and
  // come back out as they went in.
  const auto cpu = Application::operatordef("", "cpu");
  EXPECT_EQ(cpu->gates[0], (Types::gate{"l0", "link"}));
  const auto oc = Architecture::operator_definition_name_content("", "cpu");
  EXPECT_EQ(oc.gates, (std::vector<Types::gate_spec>{{"link", "l0"}, {"bus", "b0"}, {"shm", "s0"}}));
  // Durations are keyed by a library and name pair and come back in a fixed order, f before g, so
  // the comparison is on sequence and not just on membership.
  EXPECT_EQ(oc.durations, (std::vector<Architecture::duration_entry>{{{"", "f"}, 10.0}, {{"", "g"}, 20.0}}));
  const auto mc = Architecture::medium_definition_name_content("", "shm");
  EXPECT_EQ(mc.bus, bustype::Ram);
  EXPECT_EQ(mc.durations, (std::vector<Architecture::duration_entry>{{{"", "int"}, 1.0}, {{"", "float"}, 2.0}}));
}

TEST_F(ArchitectureTest, OrdersOfDefinitionsAndArchitectures) {
  App_fixture::builder().processor("X", {}).processor("Y", {}).medium("m1", bustype::Ram).medium("m2", bustype::Ram);
  // Operator and medium definitions are listed newest first: X is defined before Y, yet Y leads.
  EXPECT_EQ(Architecture::operatortypes_list(), (std::vector<Types::name_pair>{{"", "Y"}, {"", "X"}}));
  EXPECT_EQ(Architecture::mediatypes_list(), (std::vector<Types::name_pair>{{"", "m2"}, {"", "m1"}}));
  EXPECT_EQ(Application::get_processor_names(), (std::vector<std::string>{"Y", "X"}));
  // Architectures, unlike definitions, are listed in the order of their creation, so A stays ahead
  // of B.
  App_fixture::builder().architecture("A", {}, {}, {}).architecture("B", {}, {}, {});
  EXPECT_EQ(Architecture::architectures_list(), (std::vector<Types::name_pair>{{"", "A"}, {"", "B"}}));
  // Filtering drops the entry from lib and keeps the order of the argument, not that of the
  // definition list.
  EXPECT_EQ(Architecture::get_local_definitions({{"lib", "Z"}, {"", "Y"}, {"", "X"}}),
            (std::vector<Types::name_pair>{{"", "Y"}, {"", "X"}}));
}

TEST_F(ArchitectureTest, DuplicateDefinitionsAreRefused) {
  App_fixture::three_operators();
  // Snapshot taken before the refused definition, whose gates differ from those of cpu, so that a
  // partial overwrite would be noticed below.
  const auto before = Architecture::operator_definition_name_content("", "cpu");
  EXPECT_EQ(failure_text([] { App_fixture::builder().processor("cpu", {{"bus", "x"}}); }),
            "Operator cpu already defined: ignoring second definition.");
  EXPECT_EQ(Architecture::operator_definition_name_content("", "cpu"), before);
  EXPECT_EQ(failure_text([] { App_fixture::builder().medium("bus", bustype::Ram); }),
            "Medium bus defined twice: ignoring second definition.");
  EXPECT_EQ(failure_text([] { App_fixture::builder().architecture("arch", {}, {}, {}); }),
            "Architecture arch defined twice : ignoring second definition.");
  // The same names in another library are other definitions.
  App_fixture::builder().processor("cpu", {}, {}, "lib").medium("bus", bustype::Ram, {}, "lib");
  // Asking for the library of the definition found shows that the lookup used the whole key and
  // did not return the local cpu.
  EXPECT_EQ(Application::operatordef("lib", "cpu")->library, "lib");
  EXPECT_EQ(Application::mediadef("lib", "bus")->bus, bustype::Ram);
}

TEST_F(ArchitectureTest, LookupFailures) {
  App_fixture::three_operators();
  // Each row pairs a failing call with its exact text. A library is shown as a prefix, as in
  // lib/nope, and is left out with its slash when empty. When the architecture itself is unknown,
  // that is what gets reported, even though P1 is a valid name in arch.
  const std::vector<std::pair<std::function<void()>, std::string>> cases{
      {[] { Application::get_architecture("lib", "nope"); }, "Architecture lib/nope doesn't exist."},
      {[] { Application::operatordef("", "nope"); }, "Operator definition nope doesn't exist."},
      {[] { Application::mediadef("lib", "nope"); }, "Media definition lib/nope doesn't exist."},
      {[] { Architecture::operator_reference("", "arch", "P9"); }, "Operator P9 doesn't exist."},
      {[] { Architecture::medium_reference("", "arch", "X"); }, "Medium X doesn't exist."},
      {[] { Architecture::operator_reference("", "other", "P1"); }, "Architecture other doesn't exist."},
      {[] { Architecture::operator_main_set({"", "arch"}, "P9"); }, "Operator P9 doesn't exist."},
      {[] { Architecture::archi_main_set({"", "other"}); }, "Architecture other doesn't exist."},
      {[] { Architecture::operator_durations_add({"", "nope"}, {}); }, "Operator definition nope doesn't exist."},
      {[] { Architecture::medium_durations_save("", "nope", {}); }, "Media definition nope doesn't exist."},
  };
  for (const auto& [f, text] : cases) EXPECT_EQ(failure_text(f), text);
  // These two edits report an unknown name with Not_found, unlike the lookups above, which fail
  // with a message.
  EXPECT_THROW(Architecture::medium_broadcast_change("", "arch", "X", true), Not_found);
  EXPECT_THROW(Architecture::operator_reference_modify("", "arch", "P9", "P8"), Not_found);
}

TEST_F(ArchitectureTest, CreationKeepsWhatSucceededAndReportsTheRest) {
  App_fixture::builder().medium("bus", bustype::SamMP).processor("cpu", {{"bus", "b0"}});
  // One call mixes valid and invalid entries. The failures are gathered into a single text, each
  // starting with a newline, in the order operators then connections, while the valid entries are
  // kept.
  const std::string text = failure_text([] {
    // P1 appears twice and P2 names an undefined gpu, so P1 and P3 remain. P1.x is refused because
    // P1 already reaches B through b0; the message gives that reason although cpu has no gate x.
    App_fixture::builder().architecture("A", {{"P1", "cpu"}, {"P1", "cpu"}, {"P2", "gpu"}, {"P3", "cpu"}},
                                        {{"B", "bus"}},
                                        {{"P1", "b0", "B"}, {"P1", "x", "B"}, {"P3", "b0", "B"}}, "P2");
  });
  EXPECT_EQ(text,
            "\nOperator reference P1 defined twice : ignoring second definition."
            "\nOperator definition gpu doesn't exist."
            "\nCan't create connection from P1.x to B :\nThis operator is already connected to this medium.");
  EXPECT_EQ(Architecture::operators_list("", "A"), (std::vector<std::string>{"P1", "P3"}));
  EXPECT_EQ(Architecture::operator_main_get("", "A"), "");  // P2 was refused: no main operator, no failure
  EXPECT_EQ(Architecture::architecturename_content("", "A").connections,
            (std::vector<connection_spec>{{"P1", "b0", "B"}, {"P3", "b0", "B"}}));
}

TEST_F(ArchitectureTest, DeletingReferences) {
  App_fixture::three_operators();
  // P1 is the main operator, so deleting it must also clear that choice; no other operator takes
  // its place. Its two connections go with it, leaving 5 of 7 in their former order.
  Architecture::operator_reference_delete("", "arch", "P1");
  EXPECT_EQ(Architecture::operator_main_get("", "arch"), "");
  EXPECT_EQ(Architecture::architecturename_content("", "arch").connections,
            (std::vector<connection_spec>{
                {"P2", "l0", "L"}, {"P2", "b0", "B"}, {"P3", "b0", "B"}, {"P2", "s0", "M"}, {"P3", "s0", "M"}}));
  // M carries two of the five remaining connections, which leaves the 3 expected below.
  Architecture::medium_reference_delete("", "arch", "M");
  // Deleting an unknown medium is silently accepted, whereas changing one throws.
  Architecture::medium_reference_delete("", "arch", "nothing");
  EXPECT_EQ(Architecture::media_list("", "arch"), (std::vector<std::string>{"L", "B"}));
  EXPECT_EQ(Architecture::architecturename_content("", "arch").connections.size(), 3u);
}

TEST_F(ArchitectureTest, RenamingAReferenceKeepsItsConnectionsButNotOntoATakenName) {
  App_fixture::three_operators();
  // Connections refer to operators and media by name, so a rename has to reach them too. Positions
  // in the list must not move: index 1 is still the link to L and index 2 still P1 on B, now
  // called bus0.
  Architecture::operator_reference_modify("", "arch", "P2", "Q2");
  Architecture::medium_reference_modify("", "arch", "B", "bus0");
  const auto c = Architecture::architecturename_content("", "arch");
  EXPECT_EQ(c.connections[1], (connection_spec{"Q2", "l0", "L"}));
  EXPECT_EQ(c.connections[2], (connection_spec{"P1", "b0", "bus0"}));

  // Both refused renames target a name already taken by a reference of the same kind; the operator
  // list below still holds Q2 and P3.
  EXPECT_EQ(failure_text([] { Architecture::operator_reference_modify("", "arch", "Q2", "P3"); }),
            "Operator reference P3 defined twice : ignoring second definition.");
  EXPECT_EQ(failure_text([] { Architecture::medium_reference_modify("", "arch", "L", "M"); }),
            "Medium reference M defined twice : ignoring second definition.");
  EXPECT_EQ(Architecture::operators_list("", "arch"), (std::vector<std::string>{"P1", "Q2", "P3"}));
  Architecture::operator_reference_modify("", "arch", "P1", "P1");  // its own name: nothing changes
  EXPECT_EQ(Architecture::operator_main_get("", "arch"), "P1");
}

TEST_F(ArchitectureTest, DeletingDefinitionsAndArchitectures) {
  App_fixture::three_operators();
  // A second architecture using the same definitions shows that deleting a definition reaches all
  // its references, not just those in the main architecture.
  App_fixture::builder().architecture("other", {{"X", "dsp"}, {"Y", "cpu"}}, {{"B", "bus"}},
                                      {{"X", "b0", "B"}, {"Y", "b0", "B"}});
  // P3 in arch and X in other are both instances of dsp, so both disappear, along with the
  // connection of X.
  Architecture::operator_definition_delete("", "dsp");
  EXPECT_EQ(Architecture::operators_list("", "arch"), (std::vector<std::string>{"P1", "P2"}));
  EXPECT_EQ(Architecture::operators_list("", "other"), (std::vector<std::string>{"Y"}));
  EXPECT_EQ(Architecture::architecturename_content("", "other").connections,
            (std::vector<connection_spec>{{"Y", "b0", "B"}}));
  EXPECT_EQ(Architecture::operatortypes_list(), (std::vector<Types::name_pair>{{"", "cpu"}}));

  // Removing link takes L and its two connections away. With P3 already gone, 7 connections become
  // 3.
  Architecture::media_definition_delete("", "link");
  EXPECT_EQ(Architecture::media_list("", "arch"), (std::vector<std::string>{"B", "M"}));
  EXPECT_EQ(Architecture::architecturename_content("", "arch").connections,
            (std::vector<connection_spec>{{"P1", "b0", "B"}, {"P2", "b0", "B"}, {"P2", "s0", "M"}}));

  EXPECT_TRUE(Architecture::archi_is_main("", "arch"));
  // Deleting the main architecture resets the main choice to a pair of empty names; the remaining
  // architecture is not promoted.
  Architecture::architecture_delete("", "arch");
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", ""}));
  EXPECT_EQ(Architecture::architectures_list(), (std::vector<Types::name_pair>{{"", "other"}}));
}

// The constraints follow the operators they name: a renamed operator
// reference is renamed in them, a deleted one (with its definition or its
// architecture) leaves them, and a constraint left without any operator
// goes. One written without any operator stays as it is.
TEST_F(ArchitectureTest, ConstraintsFollowTheOperatorsTheyName) {
  App_fixture::three_operators();
  App_fixture::builder().architecture("other", {{"X", "dsp"}, {"Y", "cpu"}}, {{"B", "bus"}},
                                      {{"X", "b0", "B"}, {"Y", "b0", "B"}});
  const auto op = [](const std::string& arch, const std::string& name) {
    return Application::operator_spec{{"", arch}, name};
  };
  // Constraint a spans two architectures, so it can lose one operator and survive. Constraint b
  // names P3 alone and must vanish with it.
  Application::add_constraint({{"", "top", "a"}, {op("arch", "P1"), op("other", "X")}});
  Application::add_constraint({{"", "top", "b"}, {op("arch", "P3")}});
  Application::add_absolute_constraint({"g1", {op("arch", "P1"), op("arch", "P3")}});
  Application::add_absolute_constraint({"g2", {op("arch", "P3"), op("other", "Y")}});
  Application::add_absolute_constraint({"g3", {}});
  // Renders the constraints as they are at the time of the call, relative ones first and then
  // absolute ones. Each operator adds a leading space, so an empty constraint ends at its colon,
  // as in "g3:".
  const auto shown = [] {
    std::vector<std::string> out;
    const auto ops = [](const std::vector<Application::operator_spec>& l) {
      std::string s;
      for (const auto& o : l) s += " " + o.first.second + "." + o.second;
      return s;
    };
    // The last part of the constraint's path is enough to tell these apart.
    for (const auto& c : Application::get_constraints()) out.push_back(c.first.back() + ":" + ops(c.second));
    for (const auto& c : Application::get_absolute_constraints()) out.push_back(c.first + ":" + ops(c.second));
    return out;
  };
  Architecture::operator_reference_modify("", "arch", "P3", "Q3");
  // Both kinds are listed newest first, hence b before a and g3 before g1.
  EXPECT_EQ(shown(), (std::vector<std::string>{"b: arch.Q3", "a: arch.P1 other.X", "g3:", "g2: arch.Q3 other.Y",
                                               "g1: arch.P1 arch.Q3"}));
  // b loses its sole operator and is dropped; g1 and g2 keep their other one.
  Architecture::operator_reference_delete("", "arch", "Q3");
  EXPECT_EQ(shown(), (std::vector<std::string>{"a: arch.P1 other.X", "g3:", "g2: other.Y", "g1: arch.P1"}));
  // X leaves a through the deletion of its definition, although nobody deleted the reference
  // directly.
  Architecture::operator_definition_delete("", "dsp");
  EXPECT_EQ(shown(), (std::vector<std::string>{"a: arch.P1", "g3:", "g2: other.Y", "g1: arch.P1"}));
  // a and g1 held nothing but arch.P1 and go. g3 stays because it was empty from the start, and g2
  // because its operator belongs to the other architecture.
  Architecture::architecture_delete("", "arch");
  EXPECT_EQ(shown(), (std::vector<std::string>{"g3:", "g2: other.Y"}));
}

TEST_F(ArchitectureTest, EditsOfPositionsFlagsAndPhases) {
  App_fixture::three_operators();
  // Moves are offsets that add up, not absolute positions: (3, -4) then (1, 1) gives (4, -3).
  Architecture::operator_move("", "arch", "P1", {3, -4});
  Architecture::operator_move("", "arch", "P1", {1, 1});
  // B has no position before this, so its first move counts from the origin and gives (7, 8).
  Architecture::medium_move("", "arch", "B", {7, 8});
  EXPECT_EQ(Architecture::operator_reference_name_content("", "arch", "P1").position,
            (Types::coord2d{Types::Coord2d{4, -3}}));
  EXPECT_EQ(Architecture::medium_reference_name_content("", "arch", "B").position,
            (Types::coord2d{Types::Coord2d{7, 8}}));
  Architecture::archi_dimension_window_change("", "arch", 640, 480);
  EXPECT_EQ(Application::get_architecture("", "arch")->dimension, (Types::coord2d{Types::Coord2d{640, 480}}));

  // The broadcast flag is set on the reference B in arch, the bus type on the definition bus. The
  // lookup below must combine both.
  Architecture::medium_broadcast_change("", "arch", "B", true);
  Architecture::media_bustype_change("", "bus", bustype::Ram);
  EXPECT_EQ(Architecture::bustype(Architecture::medium_reference("", "arch", "B")),
            (std::pair<bustype, bool>{bustype::Ram, true}));

  // p3 is obtained once, before the phases change, and asked again afterwards. It must see the new
  // phases of dsp, so a reference may not answer from phases copied when it was looked up.
  const auto p3 = Architecture::operator_reference("", "arch", "P3");
  EXPECT_TRUE(Architecture::operator_has_code_phase(p3, Types::code_generation_phase::Loop));
  Architecture::operator_modify_code_phases("", "dsp", {Types::code_generation_phase::Init});
  EXPECT_FALSE(Architecture::operator_has_code_phase(p3, Types::code_generation_phase::Loop));

  // Clearing leaves an empty name, and a main operator can then be chosen again, here a different
  // one from P1.
  Architecture::operator_main_clear("", "arch");
  EXPECT_EQ(Architecture::operator_main_get("", "arch"), "");
  Architecture::operator_main_set({"", "arch"}, "P3");
  EXPECT_EQ(Architecture::operator_main_get("", "arch"), "P3");
}

}  // namespace
