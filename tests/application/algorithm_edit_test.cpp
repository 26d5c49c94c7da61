/*
 * Checks edits of algorithm definitions: choosing the main one, renaming, changing references and
 * ports, deleting with what hangs on them, and naming parameters across nested references.
 * Definitions are found by library and name, and references point to the records of other
 * definitions. Several tests therefore keep hold of a record, or read another definition after an
 * edit, to see that the change has reached it. They start from the fixture's definitions such as f
 * and g and add operations of their own.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "application/algorithm.hpp"

namespace {

using App_fixture::dep;
using App_fixture::failure_text;
using App_fixture::port;
using App_fixture::ref;
using Symbolic::expression;
using Types::direction;

class EditTest : public App_fixture::Algorithm_test {
 protected:
  // Names in stored order, so the comparisons also check that a deletion leaves the order of the
  // rest alone.
  static std::vector<std::string> reference_names(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& r : def(name)->references) out.push_back(r->name);
    return out;
  }
};

TEST_F(EditTest, MainAlgorithmAndItsValues) {
  Algorithm::algo_arguments_names_set("", "f", {"a", "b", "c"});
  // f has three parameter names but gets two values, so they are dropped for three zeros. The
  // later call with three values keeps them as given, the variable n included.
  Algorithm::algo_main_set({"", "f"}, {Symbolic::Float{1}, Symbolic::Float{2}});
  const std::vector<expression> zeros(3, Symbolic::Float{0.0});
  EXPECT_EQ(Application::algo_main_arguments_values_get(), zeros);
  EXPECT_EQ(Application::algo_main_get(), def("f"));
  EXPECT_TRUE(Algorithm::algo_is_main("", "f"));
  EXPECT_FALSE(Algorithm::algo_is_main("", "g"));
  const std::vector<expression> values{Symbolic::Float{1}, Symbolic::Var{"n"}, Symbolic::Float{3}};
  Algorithm::algo_main_set({"", "f"}, values);
  EXPECT_EQ(Application::algo_main_arguments_values_get(), values);
  Algorithm::algo_main_arguments_values_set(zeros);
  EXPECT_EQ(Application::algo_main_arguments_values_get(), zeros);
  EXPECT_EQ(failure_text([] {
              Algorithm::algo_main_set({"", "nope"}, {});
            }),
            "Algorithm definition nope doesn't exist.");
}

TEST_F(EditTest, DefinitionsAreRenamedAndDescribed) {
  App_fixture::operation("m", {}, {ref("F", "f")});
  // Renaming to the present name is accepted while the name of another definition is refused, so
  // the duplicate test must not count the definition itself.
  Algorithm::definition_modify_name("", "f", "f");
  EXPECT_EQ(def("f")->name, "f");
  EXPECT_EQ(failure_text([] { Algorithm::definition_modify_name("", "f", "g"); }),
            "Definition g defined twice: ignoring second definition.");
  Algorithm::definition_modify_name("", "f", "filter");
  EXPECT_FALSE(Application::algo_definition_exists("", "f"));
  // The reference F follows the rename in both forms: the name read back from its content and the
  // definition it points to.
  EXPECT_EQ(Algorithm::get_rfc_content_from_id("", "m", "F").definition, "filter");
  EXPECT_EQ(Algorithm::find_reference("F", def("m"))->definition, def("filter"));

  Algorithm::definition_modify_description("", "filter", "smooths");
  Algorithm::definition_modify_code_phases("", "filter", {Types::code_generation_phase::Init});
  Algorithm::algo_dimension_window_change("", "filter", 640, 480);
  EXPECT_EQ(def("filter")->description, "smooths");
  EXPECT_EQ(def("filter")->code_phases, std::vector<Types::code_generation_phase>{Types::code_generation_phase::Init});
  EXPECT_EQ(def("filter")->dimension, (Types::coord2d{Types::Coord2d{640, 480}}));
}

// The operators' durations are held by definition name: they follow a
// rename, in their places.
TEST_F(EditTest, ARenamedDefinitionKeepsItsDurations) {
  App_fixture::three_operators();  // cpu: f = 10, g = 20; dsp: f = 5
  // Reads the operator anew at each call, so the result shows the state after the rename.
  const auto durations = [](const std::string& opr) {
    return Architecture::operator_definition_name_content("", opr).durations;
  };
  Algorithm::definition_modify_name("", "f", "filter");
  EXPECT_EQ(durations("cpu"), (std::vector<Architecture::duration_entry>{{{"", "filter"}, 10.0}, {{"", "g"}, 20.0}}));
  EXPECT_EQ(durations("dsp"), (std::vector<Architecture::duration_entry>{{{"", "filter"}, 5.0}}));
}

TEST_F(EditTest, ReferencesAreChangedAndMoved) {
  App_fixture::operation("m", {}, {ref("F", "f", 2), ref("G", "g")});
  EXPECT_EQ(failure_text([] { Algorithm::reference_modify("", "m", "F", "G", {}, 0); }),
            "Reference G defined twice: ignoring second definition.");
  // An unknown reference gives an internal error here but Not_found from
  // reference_modify_description below, so a caller has to expect both.
  EXPECT_EQ(failure_text([] { Algorithm::reference_modify("", "m", "Q", "R", {}, 0); }),
            "Internal error [Algorithm.find_reference]");
  // No period rule applies here.
  Algorithm::reference_modify("", "m", "F", "F1", {Symbolic::Float{4}}, 7);
  // r is kept for the rest of the test. The later edits of F1 show up in it, which holds only as
  // long as they change the record in place instead of putting a new one in the list.
  const auto r = Algorithm::find_reference("F1", def("m"));
  EXPECT_EQ(r->period, 7);
  EXPECT_EQ(r->arguments_values, std::vector<expression>{Symbolic::Float{4}});
  // F1 is no duplicate of itself, so the arguments and the period can be changed under an
  // unchanged name.
  Algorithm::reference_modify("", "m", "F1", "F1", {}, 0);

  Algorithm::reference_modify_description("", "m", "F1", "first");
  EXPECT_EQ(r->description, "first");
  EXPECT_THROW(Algorithm::reference_modify_description("", "m", "Q", "x"), Not_found);

  Algorithm::repetition_factor_modify("", "m", "G", Types::Factor{Symbolic::Float{3}});
  EXPECT_EQ(Algorithm::string_of_repetition(*Algorithm::find_reference("G", def("m"))->repetition), "3");
  // An empty optional takes the repetition away again.
  Algorithm::repetition_factor_modify("", "m", "G", std::nullopt);
  EXPECT_FALSE(Algorithm::find_reference("G", def("m"))->repetition);

  // Moves are offsets that add up: (10, 5) and then (-2, 1) give (8, 6).
  Algorithm::ref_move("", "m", "F1", {10, 5});
  Algorithm::ref_move("", "m", "F1", {-2, 1});
  EXPECT_EQ(r->position, (Types::coord2d{Types::Coord2d{8, 6}}));
}

TEST_F(EditTest, PortsAreChangedMovedAndSorted) {
  const auto f = def("f");
  EXPECT_EQ(failure_text([] {
              Algorithm::port_modify("", "f", "i", direction::In, "precedence_in", "int", Symbolic::Float{1}, 0);
            }),
            "Port precedence_in defined twice (with the same direction): ignoring second definition.");
  // A port is looked up by name and direction together: f has an output o, but no input o yet.
  EXPECT_THROW(Algorithm::port_modify("", "f", "o", direction::In, "p", "int", Symbolic::Float{1}, 0), Not_found);
  // Another direction may use the name; the list is not sorted again.
  Algorithm::port_modify("", "f", "i", direction::In, "o", "float", Symbolic::Var{"n"}, -1);
  // Two ports are now called o, so the direction is needed to get the renamed input.
  const auto p = Port::find_port(std::optional(direction::In), "o", f->ports);
  EXPECT_EQ(p->type_name, "float");
  EXPECT_EQ(p->dim, expression(Symbolic::Var{"n"}));
  // The renamed port still stands in second place, where i was. Only sort_ports puts o ahead of
  // precedence_in and numbers the two 0 and 1.
  EXPECT_EQ(f->ports[1], p);
  Algorithm::sort_ports(f);
  EXPECT_EQ(f->ports[0], p);
  EXPECT_EQ(p->order, 0);
  EXPECT_EQ(f->ports[1]->name, "precedence_in");
  EXPECT_EQ(f->ports[1]->order, 1);

  Algorithm::port_move("", "f", "o", direction::In, {10, 5});
  EXPECT_EQ(p->position, (Types::coord2d{Types::Coord2d{10, 5}}));
  EXPECT_THROW(Algorithm::port_move("", "f", "q", direction::In, {1, 1}), Not_found);
}

TEST_F(EditTest, DeletingAPortRemovesItsDependencesEverywhere) {
  App_fixture::atomic("h", {port("x", direction::In), port("v", direction::In), port("x", direction::Out)});
  App_fixture::operation("m1", {port("x", direction::In)}, {ref("H", "h"), ref("F", "f")},
                         {dep("x", "H.x"), dep("H.x", "F.i"), dep("F.o", "H.v")});
  App_fixture::operation("m2", {}, {ref("H", "h"), ref("S", "s")}, {dep("S.o", "H.x")});
  // With no direction given, both ports x of h go. m1 loses the dependence into H.x and the one
  // out of it, and m2 loses its only one.
  Algorithm::port_delete("", "h", "x");
  std::vector<std::string> ports;
  // Joins name and order, so v1 is the port v with order 1. Inputs and outputs are numbered apart,
  // each from 0.
  for (const auto& p : def("h")->ports) ports.push_back(p->name + std::to_string(p->order));
  EXPECT_EQ(ports, (std::vector<std::string>{"precedence_in0", "v1", "precedence_out0"}));
  EXPECT_EQ(dependences("m1"), std::vector<std::string>{"F.o -> H.v"});
  EXPECT_TRUE(dependences("m2").empty());
  // The own port x of m1 is another port.
  EXPECT_NO_THROW(Algorithm::find_port("x", def("m1")));
}

// Of a name used by an input and an output, the port of the direction given
// goes with the dependences on it; the other stays with its own.
TEST_F(EditTest, DeletingThePortOfOneDirectionKeepsTheOtherAndItsDependences) {
  App_fixture::atomic("h", {port("x", direction::In), port("v", direction::In), port("x", direction::Out)});
  App_fixture::operation("m1", {port("x", direction::In)}, {ref("H", "h"), ref("F", "f")},
                         {dep("x", "H.x"), dep("H.x", "F.i"), dep("F.o", "H.v")});
  App_fixture::operation("m2", {}, {ref("H", "h"), ref("S", "s")}, {dep("S.o", "H.x")});
  // x -> H.x and S.o -> H.x end at the input and go with it. H.x -> F.i starts at the output of
  // the same name and stays until the second deletion.
  Algorithm::port_delete("", "h", "x", direction::In);
  std::vector<std::string> ports;
  for (const auto& p : def("h")->ports) ports.push_back(p->name + std::to_string(p->order));
  EXPECT_EQ(ports, (std::vector<std::string>{"precedence_in0", "v1", "precedence_out0", "x1"}));
  EXPECT_EQ(dependences("m1"), (std::vector<std::string>{"H.x -> F.i", "F.o -> H.v"}));
  EXPECT_TRUE(dependences("m2").empty());
  Algorithm::port_delete("", "h", "x", direction::Out);
  EXPECT_EQ(dependences("m1"), std::vector<std::string>{"F.o -> H.v"});
  EXPECT_EQ(def("h")->ports.size(), 3u);
}

TEST_F(EditTest, DeletingReferencesAndDefinitionsCascades) {
  // A second definition named f, in library lib, which the reference L uses. It shows that
  // deleting goes by library and name, not by name alone.
  Algorithm::definition_create("lib", "f", Types::Operation{}, {}, {port("i", direction::In)}, {}, {},
                               Types::No_coord{}, "", {});
  auto lib_ref = ref("L", "f");
  lib_ref.library = "lib";
  App_fixture::operation("m1", {}, {ref("S", "s"), ref("F", "f"), ref("A", "a"), lib_ref},
                         {dep("S.o", "F.i"), dep("F.o", "A.i"), dep("S.o", "L.i")});
  App_fixture::operation("m2", {}, {ref("F", "f"), ref("F2", "f"), ref("A", "a")}, {dep("F2.o", "A.i")});
  Algorithm::ref_delete("", "m2", "A");
  EXPECT_EQ(reference_names("m2"), (std::vector<std::string>{"F", "F2"}));
  EXPECT_TRUE(dependences("m2").empty());
  // A name that m2 does not have is passed over without an error.
  Algorithm::ref_delete("", "m2", "nothing");

  Algorithm::algo_main_set({"", "f"}, {});
  // Takes F out of m1 with the dependences at both its ends, and F and F2 out of m2. As f was the
  // main algorithm, that choice is cleared too; otherwise it would still name a deleted
  // definition.
  Algorithm::algo_delete("", "f");
  EXPECT_FALSE(Application::algo_definition_exists("", "f"));
  EXPECT_TRUE(Application::algo_definition_exists("lib", "f"));
  EXPECT_EQ(reference_names("m1"), (std::vector<std::string>{"S", "A", "L"}));
  EXPECT_EQ(dependences("m1"), std::vector<std::string>{"S.o -> L.i"});
  EXPECT_TRUE(reference_names("m2").empty());
  EXPECT_FALSE(Application::algo_main_is_set());

  // Deleting an absent definition changes nothing; the main algorithm
  // stays when another one is deleted.
  Algorithm::algo_main_set({"", "m1"}, {});
  Algorithm::algo_delete("", "f");
  Algorithm::algo_delete("", "m2");
  EXPECT_TRUE(Application::algo_main_is_set());
}

TEST_F(EditTest, GlobalNamesOfParameters) {
  Algorithm::algo_arguments_names_set("", "f", {"a", "n"});
  Algorithm::definition_create("", "mid", Types::Operation{}, {"n"}, {}, {ref("F", "f")}, {}, Types::No_coord{}, "",
                               {});
  Algorithm::definition_create("", "main", Types::Operation{}, {"a", "b"}, {}, {ref("M", "mid")}, {}, Types::No_coord{},
                               "", {});
  using S = Symbolic::substitution;
  // A path lists the library, the definition and then the references walked through. The global
  // name leaves the references in, as in //main/M/n.
  EXPECT_EQ(Algorithm::globalvariablenames_of_localvariablenames({"", "main"}),
            (S{{"a", "//main/a"}, {"b", "//main/b"}}));
  // The innermost names come first. n occurs twice, with f's own ahead of the one of mid, so a
  // lookup that takes the first match finds the nearest.
  EXPECT_EQ(
      Algorithm::globalvariablenames_of_localvariablenames({"", "main", "M", "F"}),
      (S{{"a", "//main/M/F/a"}, {"n", "//main/M/F/n"}, {"n", "//main/M/n"}, {"a", "//main/a"}, {"b", "//main/b"}}));
  // The walk stops at a name that is no reference.
  EXPECT_EQ(Algorithm::globalvariablenames_of_localvariablenames({"", "main", "Q", "F"}).size(), 2u);
  // A path needs at least a library and a definition; one element is refused.
  EXPECT_EQ(failure_text([] { Algorithm::globalvariablenames_of_localvariablenames({"main"}); }),
            "Algorithm definition  doesn't exist.");

  // n is a parameter of mid and resolves under M. mid has no b, so that one falls back to the b of
  // main.
  const expression e = Symbolic::Binop{Symbolic::mul_op, Symbolic::Var{"n"}, Symbolic::Var{"b"}};
  EXPECT_EQ(Symbolic::string_of_expression(Algorithm::globalexpression_of_localexpression({"", "main", "M"}, e)),
            "//main/M/n*//main/b");
}

TEST_F(EditTest, GlobalContextOfTheMainAlgorithm) {
  // No main algorithm is set yet, so there is nothing to walk.
  EXPECT_TRUE(Algorithm::context_global().empty());
  Algorithm::algo_arguments_names_set("", "f", {"a", "n"});
  // mid passes one value for the two parameters of f: a takes it, and n is left over and shows up
  // below as "n=", without a path.
  Algorithm::definition_create("", "mid", Types::Operation{}, {"n"}, {}, {[] {
                                 auto r = ref("F", "f");
                                 r.arguments_values = {Symbolic::Var{"n"}};  // n of mid; a left without value
                                 return r;
                               }()},
                               {}, Types::No_coord{}, "", {});
  Algorithm::definition_create("", "main", Types::Operation{}, {"b"}, {},
                               {[] {
                                  auto r = ref("M", "mid");
                                  r.arguments_values = {Symbolic::Var{"b"}};
                                  return r;
                                }(),
                                ref("S", "s")},
                               {}, Types::No_coord{}, "", {});
  Algorithm::algo_main_set({"", "main"}, {Symbolic::Float{8}});
  std::vector<std::string> bindings;
  for (const auto& [n, v] : Algorithm::context_global())
    bindings.push_back(n + "=" + Symbolic::string_of_expression(v));
  // A value is written in the names of the definition that holds the reference: the b given to M
  // belongs to main, hence //main/M/n=//main/b. The bindings of F stand before the one of M,
  // although M is entered first.
  EXPECT_EQ(bindings, (std::vector<std::string>{"//main/b=8", "//main/M/F/a=//main/M/n", "n=", "//main/M/n=//main/b"}));

  // A definition calling itself is refused instead of walked forever.
  Algorithm::reference_add("", "mid", ref("Again", "mid"));
  EXPECT_EQ(failure_text([] { Algorithm::context_global(); }), "Definition mid calls itself.");
  // Closing the application (the test base does) releases the ring of records.
}

}  // namespace
