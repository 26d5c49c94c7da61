/*
 * Checks how definitions are created, extended, looked up, listed and sorted through the Algorithm
 * functions. Most tests add their own definitions to the library that the fixture provides, then
 * read the stored records back with def or with the content functions. A single refused addition
 * throws its message and leaves the definition as it was, whereas a creation that meets refusals
 * keeps the accepted items and reports the refusals together, each after a line break. An empty
 * library name means the local one, and an empty reference name means a port of the definition
 * itself.
 */
#include "application/algorithm.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "common/version.hpp"

namespace {

using App_fixture::failure_text;
using App_fixture::port;
using App_fixture::ref;
using Types::direction;
using Types::port_class;

// Extends the shared fixture with a textual view of a port list, so that one comparison covers
// names, directions, orders and the position in the list. Class and type name are not part of the
// text and need checks of their own.
class AlgorithmTest : public App_fixture::Algorithm_test {
 protected:
  // name:direction:order of every port, in list order.
  static std::vector<std::string> port_list(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& p : def(name)->ports)
      out.push_back(p->name + ":" + Port::string_of_direction(p->dir) + ":" + std::to_string(p->order));
    return out;
  }
};

TEST_F(AlgorithmTest, CreatedDefinitionsHaveTheTwoPrecedencePortsAndAreRegisteredOnce) {
  App_fixture::atomic("e", {});
  // Orders count separately within each direction. The precedence ports hold 0 in theirs, which is
  // why the data ports i and o of f start at 1.
  EXPECT_EQ(port_list("e"), (std::vector<std::string>{"precedence_in:In:0", "precedence_out:Out:0"}));
  for (const auto& p : def("e")->ports) {
    EXPECT_EQ(p->cls, port_class::Precedence_Port);
    EXPECT_EQ(p->type_name, "prec_synchro");
  }
  EXPECT_EQ(port_list("f"),
            (std::vector<std::string>{"precedence_in:In:0", "i:In:1", "precedence_out:Out:0", "o:Out:1"}));

  const auto before = def("f");
  EXPECT_EQ(failure_text([] { App_fixture::atomic("f", {port("x", direction::In)}); }),
            "Definition f defined twice: ignoring second definition.");
  // The second creation must neither replace the record nor add its port x to it. References found
  // by name would otherwise start to call a definition with other ports.
  EXPECT_EQ(def("f"), before);
  EXPECT_EQ(before->ports.size(), 4u);
  // The fixture's library accounts for six definitions and e is the seventh. The refused second f
  // adds nothing.
  EXPECT_EQ(Algorithm::get_definitions().size(), 7u);

  // The creators by class and their code phases.
  using Types::code_generation_phase;
  Algorithm::constant_create("", "c", {"n"}, {port("o", direction::Out)}, Types::No_coord{}, "a constant");
  Algorithm::sensor_create("", "cam", {}, {port("o", direction::Out)}, Types::No_coord{}, "");
  Algorithm::delay_create("", "mem", {}, {}, Types::No_coord{}, "", {Symbolic::Float{1}, Symbolic::Float{4}});
  EXPECT_TRUE(std::holds_alternative<Types::Constant>(def("c")->algo_class));
  // The creators take no code phases, so these follow from the class: a constant gets Init alone,
  // while a sensor gets Init, Loop and End.
  EXPECT_EQ(def("c")->code_phases, std::vector<code_generation_phase>{code_generation_phase::Init});
  EXPECT_EQ(def("c")->arguments_names, std::vector<std::string>{"n"});
  EXPECT_EQ(def("c")->description, "a constant");
  EXPECT_EQ(def("cam")->code_phases,
            (std::vector<code_generation_phase>{code_generation_phase::Init, code_generation_phase::Loop,
                                                code_generation_phase::End}));
  EXPECT_TRUE(Types::is_delay(def("mem")->algo_class));
}

TEST_F(AlgorithmTest, PortAddChecksAndOrdering) {
  struct Case {
    std::string what;
    std::vector<Types::port_ptr> existing;
    Types::port_ptr added;
    std::string failure;
  };
  // The rule is not symmetric. An Out port may share its name with an InOut port, but an In port
  // may not, and an InOut port is refused beside an In port of that name. In and Out ports may
  // share a name freely.
  const std::vector<Case> cases{
      {"Out beside InOut", {port("x", direction::InOut)}, port("x", direction::Out), "(no failure)"},
      {"In beside InOut",
       {port("x", direction::InOut)},
       port("x", direction::In),
       "An Input/Output named x already exists."},
      {"InOut beside In",
       {port("x", direction::In)},
       port("x", direction::InOut),
       "An input port named x already exists."},
      {"same direction",
       {port("x", direction::Out)},
       port("x", direction::Out),
       "Port x defined twice (with the same direction): ignoring second definition."},
      {"In beside Out", {port("x", direction::Out)}, port("x", direction::In), "(no failure)"},
  };
  int k = 0;
  for (const auto& c : cases) {
    // A new definition for each case, d0, d1 and so on, keeps the ports of one case from clashing
    // with those of another.
    const std::string name = std::string("d") + std::to_string(k++);
    App_fixture::atomic(name, c.existing);
    // The size is taken after creation because the two precedence ports are already in the list.
    // The check then expects exactly one more port on success and no change on a refusal.
    const std::size_t n = def(name)->ports.size();
    EXPECT_EQ(failure_text([&] { Algorithm::port_add(def(name), c.added); }), c.failure) << c.what;
    EXPECT_EQ(def(name)->ports.size(), n + (c.failure == "(no failure)" ? 1 : 0)) << c.what;
  }

  // InOut ports only in atomic definitions.
  App_fixture::operation("h", {}, {ref("F", "f")});
  // The reference F makes h non-atomic, and that alone rules out the InOut port: h has no other
  // port named x.
  EXPECT_EQ(failure_text([&] { Algorithm::port_add(def("h"), port("x", direction::InOut)); }),
            "Input/Output ports are restricted to atomic operations.");

  // A delay: data ports become delay ports, one per direction.
  EXPECT_EQ(Algorithm::find_port("i", def("z"))->cls, port_class::Delay_Port);
  // The name j is new, but z already has the input i, and a delay accepts a single data port in
  // each direction.
  EXPECT_EQ(failure_text([&] { Algorithm::port_add(def("z"), port("j", direction::In)); }),
            "A port with this direction already exists.");

  // A new port comes last of its direction; the groups are renumbered.
  Algorithm::port_add(def("f"), port("j", direction::In, "int", 0));
  // The order passed with a port does not place it. The j above was given 0 and still lands at 2,
  // behind precedence_in at 0 and i at 1, and p likewise follows o among the outputs.
  Algorithm::port_add(def("f"), port("p", direction::Out));
  EXPECT_EQ(port_list("f"), (std::vector<std::string>{"precedence_in:In:0", "i:In:1", "j:In:2", "precedence_out:Out:0",
                                                      "o:Out:1", "p:Out:2"}));
  // The port added is a new record.
  const auto given = port("q", direction::Out);
  Algorithm::port_add(def("f"), given);
  // The caller keeps its own record, so later changes to it do not reach the definition. Code that
  // wants the stored port must look it up again.
  EXPECT_NE(Algorithm::find_port("q", def("f")), given);
}

// A definition created with its ports holds what adding them one by one
// leaves, and reports the same refusals in the same order.
TEST_F(AlgorithmTest, CreatingWithPortsAnswersAsAddingThemOneByOne) {
  // For the operation, five of these twelve are refused: the second In a, the InOut a, the In c
  // after the InOut c, precedence_in, which every new definition already has, and the second e.
  // The orders 7, 3 and -2 are there to show that they have no influence.
  const std::vector<Types::port_ptr> ports{
      port("a", direction::In, "int", 7),  port("b", direction::Out, "int", 3), port("a", direction::In),
      port("a", direction::InOut),         port("c", direction::InOut),         port("c", direction::In),
      port("c", direction::Out),           port("precedence_in", direction::In), port("d", direction::In, "int", -2),
      port("b", direction::In),            port("e", direction::Out, "float"),  port("e", direction::Out)};
  const std::vector<std::pair<std::string, Types::algorithm_class>> classes{
      {"operation", Types::Operation{}}, {"delay", Types::Delay{{Symbolic::Float{0}, Symbolic::Float{1}}}}};
  // The two classes follow different port rules, so the same list is refused for different
  // reasons. A delay also gives its data ports another class, which the loop at the end compares.
  for (const auto& c : classes) {
    const std::string& what = c.first;
    const Types::algorithm_class& cls = c.second;
    SCOPED_TRACE(what);
    const std::string at_once = failure_text([&] {
      Algorithm::definition_create("", what + "_at_once", cls, {}, ports, {}, {}, Types::No_coord{}, "", {});
    });
    Algorithm::definition_create("", what + "_one_by_one", cls, {}, {}, {}, {}, Types::No_coord{}, "", {});
    std::string one_by_one;
    for (const auto& p : ports) {
      const std::string text = failure_text([&] { Algorithm::port_add(def(what + "_one_by_one"), p); });
      // Creation reports each refusal after a line break, so the texts collected one by one are
      // joined in the same way. Both strings then agree only if the refusals match in wording,
      // number and order.
      if (text != "(no failure)") one_by_one += "\n" + text;
    }
    EXPECT_EQ(at_once, one_by_one);
    EXPECT_EQ(port_list(what + "_at_once"), port_list(what + "_one_by_one"));
    const auto& a = def(what + "_at_once")->ports;
    const auto& b = def(what + "_one_by_one")->ports;
    // Equal sizes must be certain before the loop uses one index for both lists.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i]->cls, b[i]->cls) << a[i]->name;
      EXPECT_EQ(a[i]->type_name, b[i]->type_name) << a[i]->name;
    }
  }
  // Inputs come first, then outputs, then InOut ports, each group numbered from its own 0. Within
  // a group the ports keep the order in which they were accepted, so b follows d among the inputs.
  EXPECT_EQ(port_list("operation_at_once"),
            (std::vector<std::string>{"precedence_in:In:0", "a:In:1", "d:In:2", "b:In:3", "precedence_out:Out:0",
                                      "b:Out:1", "c:Out:2", "e:Out:3", "c:InOut:0"}));

  // Ports set out of order are sorted with the new one.
  Algorithm::set_ports(def("f"), {port("y", direction::Out, "int", 5), port("x", direction::In, "int", 9),
                                  port("w", direction::Out, "int", 1)});
  Algorithm::port_add(def("f"), port("v", direction::In));
  // set_ports replaced the whole list, precedence ports included, so numbering starts at 0 with
  // data ports. Among the outputs w with order 1 comes before y with 5, and they are renumbered 0
  // and 1. The new v goes behind x, although x had the order 9.
  EXPECT_EQ(port_list("f"), (std::vector<std::string>{"x:In:0", "v:In:1", "w:Out:0", "y:Out:1"}));
}

TEST_F(AlgorithmTest, ReferenceAddChecksAndThePeriodRule) {
  App_fixture::operation("m", {}, {ref("F", "f")});
  EXPECT_EQ(failure_text([] { Algorithm::reference_add("", "m", ref("F", "g")); }),
            "Reference F defined twice: ignoring second definition.");
  EXPECT_EQ(failure_text([] { Algorithm::reference_add("", "m", ref("N", "nope")); }),
            "Algorithm definition nope doesn't exist.");
  EXPECT_EQ(failure_text([] { Algorithm::reference_add("", "nowhere", ref("N", "f")); }),
            "Algorithm definition nowhere doesn't exist.");
  App_fixture::atomic("io", {port("x", direction::InOut)});
  EXPECT_EQ(failure_text([] { Algorithm::reference_add("", "io", ref("F", "f")); }),
            "Cannot add a reference to a definition with Input/Output ports.");
  // None of the four refusals left a trace: m still has only F, and io has no reference at all.
  EXPECT_EQ(def("m")->references.size(), 1u);
  EXPECT_TRUE(def("io")->references.empty());

  // The period of a reference must be a multiple of every period inside
  // the definition it calls.
  App_fixture::operation("p230", {}, {ref("A", "f", 2), ref("B", "f", 3), ref("C", "f", 0)});
  App_fixture::operation("p24", {}, {ref("A", "f", 2), ref("B", "f", 4)});
  App_fixture::operation("p240", {}, {ref("A", "f", 2), ref("B", "f", 4), ref("C", "f", 0)});
  struct Case {
    std::string callee;
    std::int64_t period;
    std::string failure;
  };
  // A period of 0 is accepted even where set periods exist inside. For p230, 4 fails because it is
  // not a multiple of 3, while 6 suits both 2 and 3. The message quotes the hyper-period: 4 for
  // p24, but 0 for p230 and p240, where C has no period.
  const std::vector<Case> cases{
      {"p230", 6, "(no failure)"},
      {"p230", 0, "(no failure)"},
      {"p230", 4, "Authorized values for the period of p230 are <0>  or a multiple of it."},
      {"p24", 6, "Authorized values for the period of p24 are <4>  or a multiple of it."},
      {"p24", 8, "(no failure)"},
      {"p240", 6, "Authorized values for the period of p240 are <0>  or a multiple of it."},
      {"f", 7, "(no failure)"},  // no references inside: any period
  };
  int k = 0;
  for (const auto& c : cases)
    EXPECT_EQ(failure_text([&] {
                // Each attempt uses a new name, R0, R1 and so on, since some of the additions
                // succeed and a repeated name would be refused before its period mattered.
                Algorithm::reference_add("", "m", ref(std::string("R") + std::to_string(k++), c.callee, c.period));
              }),
              c.failure)
        << c.callee << " " << c.period;
}

TEST_F(AlgorithmTest, RefusedItemsAreReportedTogetherAndTheRestIsKept) {
  // Ports are handled first, then references, then dependences, and the messages follow that
  // sequence. One refusal can cause another: Q is not added because its definition is absent, so
  // the dependence into Q.i fails as well.
  const std::string text = failure_text([] {
    App_fixture::operation(
        "m", {port("x", direction::In), port("x", direction::In)}, {ref("F", "f"), ref("Q", "absent"), ref("A", "a")},
        {App_fixture::dep("F.o", "A.i"), App_fixture::dep("F.o", "Q.i"), App_fixture::dep("x", "F.nope")});
  });
  EXPECT_EQ(text,
            "\nPort x defined twice (with the same direction): ignoring second definition."
            "\nAlgorithm definition absent doesn't exist."
            "\nCan not create dependence from F.o to Q.i: definition /m has no reference Q"
            "\nCan not create dependence from x to F.nope: there is no port F.nope");
  const auto m = def("m");
  // The three ports are the two precedence ports and the first x.
  EXPECT_EQ(m->ports.size(), 3u);
  ASSERT_EQ(m->references.size(), 2u);
  EXPECT_EQ(m->references[1]->name, "A");
  ASSERT_EQ(m->dependences.size(), 1u);
  EXPECT_EQ(Algorithm::get_dpd_content(m->dependences[0]),
            (Algorithm::dependence_content{{"F", "o"}, {"A", "i"}, Types::dependence_class::Data, {"", 1}}));
}

TEST_F(AlgorithmTest, OperationBodiesCarryTheirConditions) {
  const auto fr =
      App_fixture::file_ref("F", "f", Algorithm::parsed_repetition{Symbolic::expression(Symbolic::Var{"n"})},
                            {Symbolic::Float{2}}, Types::Coord2d{3, 4}, "the filter", 5, true);
  const auto fg =
      App_fixture::file_ref("G", "g", std::nullopt, {Symbolic::Float{2}}, Types::Coord2d{3, 4}, "the filter", 5, true);
  const auto fa =
      App_fixture::file_ref("A", "a", std::nullopt, {Symbolic::Float{2}}, Types::Coord2d{3, 4}, "the filter", 5, true);
  const Algorithm::file_dependence fa_fr{App_fixture::end("F.o"), App_fixture::end("A.i"),
                                         Types::dependence_class::Data};
  // The same port c selects between two bodies by its value, 0 for F and 1 for G. The third body
  // has an empty port and the value 1, so A and the dependence into it hold unconditionally.
  const std::vector<Algorithm::body_item> bodies{App_fixture::body("c", 0, {fr}), App_fixture::body("c", 1, {fg}),
                                                 App_fixture::body("", 1, {fa}, {fa_fr})};
  Algorithm::operation_create("", "m", {"n"}, {port("c", direction::In)}, bodies, Types::Coord2d{300, 200}, "main",
                              {Types::code_generation_phase::Loop});

  const auto content = Algorithm::get_def_content_from_id("", "m");
  EXPECT_EQ(content.name, "m");
  EXPECT_EQ(content.arguments_names, std::vector<std::string>{"n"});
  EXPECT_EQ(content.dimension, (Types::coord2d{Types::Coord2d{300, 200}}));
  EXPECT_EQ(content.description, "main");
  ASSERT_EQ(content.references.size(), 3u);
  // F was given a value for every field, so reading it back shows that none is lost or exchanged
  // on the way from the file form. The repetition, parsed as a bare expression, comes back as a
  // Factor without port pairs.
  const Algorithm::reference_content& f = content.references[0];
  EXPECT_EQ(f.name, "F");
  EXPECT_EQ(f.library, "");
  EXPECT_EQ(f.definition, "f");
  EXPECT_EQ(f.arguments_values, std::vector<Symbolic::expression>{Symbolic::Float{2}});
  EXPECT_EQ(f.condition, (Algorithm::condition_content{"c", 0}));
  EXPECT_EQ(f.position, (Types::coord2d{Types::Coord2d{3, 4}}));
  EXPECT_EQ(f.repetition, (std::optional<Types::repetition>{Types::Factor{Symbolic::Var{"n"}}}));
  EXPECT_EQ(f.description, "the filter");
  EXPECT_EQ(f.period, 5);
  EXPECT_TRUE(f.abstract);
  EXPECT_EQ(Algorithm::get_rfc_content_from_id("", "m", "G").condition, (Algorithm::condition_content{"c", 1}));
  EXPECT_EQ(Algorithm::get_rfc_content_from_id("", "m", "A").condition, (Algorithm::condition_content{"", 1}));
  // The content form shows only an empty port and a 1, so the stored record is inspected to
  // confirm that it really is a constant condition and not one on a port with an empty name.
  EXPECT_TRUE(std::holds_alternative<Types::Constant_condition>(Algorithm::find_reference("A", def("m"))->condition));

  // The names of the references are followed by the number of dependences, so a single list covers
  // both.
  auto names = [](const Algorithm::definition_content& c) {
    std::vector<std::string> out;
    for (const auto& r : c.references) out.push_back(r.name);
    out.push_back(std::to_string(c.dependences.size()));
    return out;
  };
  // A body is selected by its exact condition. Asking for c = 0 does not also return A, although A
  // always holds, and a condition that no body uses gives an empty content instead of a failure.
  EXPECT_EQ(names(Algorithm::get_def_cnd_content_from_id("", "m", {"c", 0})), (std::vector<std::string>{"F", "0"}));
  EXPECT_EQ(names(Algorithm::get_def_cnd_content_from_id("", "m", {"c", 1})), (std::vector<std::string>{"G", "0"}));
  EXPECT_EQ(names(Algorithm::get_def_cnd_content_from_id("", "m", {"", 1})), (std::vector<std::string>{"A", "1"}));
  EXPECT_EQ(names(Algorithm::get_def_cnd_content_from_id("", "m", {"", 0})), (std::vector<std::string>{"0"}));
}

TEST_F(AlgorithmTest, ConditionsAndTheirContents) {
  using Types::Constant_condition;
  using Types::Port_condition;
  // An empty port with the value 0 or 1 becomes a constant condition, but with 7 it stays a port
  // condition, so that the value survives the way back.
  const std::vector<std::pair<Algorithm::condition_content, Types::condition_type>> cases{
      {{"c", 3}, Port_condition{"c", 3}}, {{"c", 0}, Port_condition{"c", 0}}, {{"", 0}, Constant_condition{0}},
      {{"", 1}, Constant_condition{1}},   {{"", 7}, Port_condition{"", 7}},
  };
  for (const auto& [content, cond] : cases) {
    EXPECT_EQ(Algorithm::condition_create(content), cond) << content.port << content.value;
    EXPECT_EQ(Algorithm::get_cnd_content(cond), content);
  }
  // The conversion back is not exact for other constants: 5 is read as true and returned as 1.
  EXPECT_EQ(Algorithm::get_cnd_content(Constant_condition{5}), (Algorithm::condition_content{"", 1}));
}

TEST_F(AlgorithmTest, LookupsOfReferencesAndPorts) {
  App_fixture::atomic("io", {port("x", direction::InOut)});
  App_fixture::operation("m", {port("y", direction::Out, "float")}, {ref("F", "f"), ref("Z", "z"), ref("X", "io")});
  const auto m = def("m");
  // These lookups expect the name to exist and report an internal error otherwise. get_prt_info
  // below answers a wrong port name with a message that names the reference and the port instead.
  EXPECT_EQ(failure_text([&] { Algorithm::find_reference("Q", m); }), "Internal error [Algorithm.find_reference]");
  EXPECT_EQ(failure_text([&] { Algorithm::find_port("q", m); }), "Internal error [Algorithm.find_port]");
  EXPECT_TRUE(Algorithm::exists_reference(m, [](const Types::reference_ptr& r) { return r->name == "Z"; }));

  EXPECT_EQ(Algorithm::get_prt_info("", "m", {"F", "o"}), std::make_pair(std::string("int"), port_class::Data_Port));
  EXPECT_EQ(Algorithm::get_prt_info("", "m", {"", "y"}), std::make_pair(std::string("float"), port_class::Data_Port));
  EXPECT_EQ(failure_text([] { Algorithm::get_prt_info("", "m", {"F", "q"}); }), "Reference F has no port q.");
  // The result is the definition that declares the port: f for a port reached through the
  // reference F, and m for a port of its own.
  EXPECT_EQ(Algorithm::get_prt_definition("", "m", {"F", "o"}), (Types::name_pair{"", "f"}));
  EXPECT_EQ(Algorithm::get_prt_definition("", "m", {"", "y"}), (Types::name_pair{"", "m"}));

  EXPECT_TRUE(Algorithm::is_input_output("", "io", "x"));
  EXPECT_FALSE(Algorithm::is_input_output("", "f", "i"));
  EXPECT_TRUE(Algorithm::is_input_output_reference_port("", "m", {"X", "x"}));
  EXPECT_FALSE(Algorithm::is_input_output_reference_port("", "m", {"", "x"}));
  EXPECT_FALSE(Algorithm::is_input_output_reference_port("", "m", {"F", "i"}));
  EXPECT_TRUE(Algorithm::is_delay_reference("", "m", "Z"));
  EXPECT_FALSE(Algorithm::is_delay_reference("", "m", "F"));
  EXPECT_TRUE(Algorithm::is_atomic(def("f")));
  EXPECT_FALSE(Algorithm::is_atomic(m));

  const Types::port content = Algorithm::get_prt_content(Algorithm::find_port("y", m));
  EXPECT_EQ(content.name, "y");
  EXPECT_EQ(content.dir, direction::Out);
  // The order is 1 because precedence_out already holds 0 among the outputs.
  EXPECT_EQ(content.order, 1);
}

TEST_F(AlgorithmTest, ListsOfDefinitions) {
  Algorithm::internal_create("", "Implode_int", {"dim"}, {}, Types::No_coord{}, "");
  Algorithm::definition_create("lib", "f", Types::Operation{}, {}, {}, {}, {}, Types::No_coord{}, "", {});
  App_fixture::operation("m", {}, {ref("F", "f"), ref("S", "s")});
  // The reference is built with an empty library and redirected to lib before it is added. It then
  // calls the f of lib, a different definition from the local f that F calls.
  Algorithm::reference_add("", "m", [] {
    auto r = ref("L", "f");
    r.library = "lib";
    return r;
  }());
  Algorithm::algo_main_set({"", "m"}, {});

  const auto all = Algorithm::get_definitions();
  // Six definitions of the fixture come first, then Implode_int, the f of lib at index 7, and m.
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[7], (Types::name_pair{"lib", "f"}));
  // Sorting changes nothing here, because each definition was created after the ones it calls.
  EXPECT_EQ(Algorithm::get_sorted_definitions(), all);
  EXPECT_EQ(Algorithm::get_local_definitions().size(), 8u);
  const auto calls = Algorithm::get_local_references();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls.back().first, (Types::name_pair{"", "m"}));
  // The calls keep the order of the references and include the one into lib, even though lib's own
  // f is missing from the local lists.
  EXPECT_EQ(calls.back().second, (std::vector<Types::name_pair>{{"", "f"}, {"", "s"}, {"lib", "f"}}));

  auto names = [](const std::vector<Types::algorithm_definition_ptr>& l) {
    std::string out;
    for (const auto& d : l) out += d->name + " ";
    return out;
  };
  // Implode_int and the f of lib are left out, and m stands first although it was created last.
  // The other two lists drop m for separate reasons: it is the main algorithm, and it has
  // references and so is not atomic.
  EXPECT_EQ(names(Algorithm::get_user_algo_definitions()), "m a g f z k s ");
  EXPECT_EQ(names(Algorithm::get_user_algo_definitions_except_main()), "a g f z k s ");
  EXPECT_EQ(names(Algorithm::get_user_atomic_algo_definitions()), "a g f z k s ");
}

TEST_F(AlgorithmTest, SortDefinitionsPutsCalleesFirstPassByPass) {
  using P = Types::name_pair;
  const P a{"", "a"}, b{"", "b"}, c{"", "c"}, d{"", "d"}, x{"lib", "x"};
  // a calls b and x (outside the list); c calls nothing; b calls d.
  const std::vector<std::pair<P, std::vector<P>>> calls{{a, {b, x}}, {b, {d}}, {c, {}}, {d, {}}};
  // In the first pass c and d can be placed, as they call nothing. Then b follows d, and a follows
  // b. The call to x does not hold a back, since x is not in the list to be sorted.
  EXPECT_EQ(Algorithm::sort_definitions({a, b, c, d}, calls), (std::vector<P>{c, d, b, a}));
  EXPECT_EQ(Algorithm::sort_definitions({d, c, b, a}, calls), (std::vector<P>{d, c, b, a}));
  EXPECT_TRUE(Algorithm::sort_definitions({}, calls).empty());

  // Definitions calling one another in a cycle are named; a caller of the
  // cycle is not part of it.
  const std::vector<std::pair<P, std::vector<P>>> cyclic{{a, {b}}, {b, {c}}, {c, {b}}, {d, {d}}};
  // Calls count only within the list given. With a, b and c, the pair b and c is stuck and named,
  // while a merely waits for it. With c and d, c is free because b is absent, and d is stuck on
  // itself.
  EXPECT_EQ(failure_text([&] {
              Algorithm::sort_definitions({a, b, c}, cyclic);
            }),
            "The definitions b, c call one another in a cycle.");
  EXPECT_EQ(failure_text([&] {
              Algorithm::sort_definitions({c, d}, cyclic);
            }),
            "The definitions d call one another in a cycle.");

  // A long chain (each calling the next) comes out reversed.
  const int n = 50000;
  std::vector<P> chain;
  std::vector<std::pair<P, std::vector<P>>> chain_calls;
  for (int i = 0; i < n; ++i) {
    chain.push_back({"", std::string("d") + std::to_string(i)});
    chain_calls.push_back({chain.back(), {{"", std::string("d") + std::to_string(i + 1)}}});
  }
  const auto sorted = Algorithm::sort_definitions(chain, chain_calls);
  EXPECT_EQ(sorted.front(), chain.back());
  EXPECT_EQ(sorted.back(), chain.front());
}

TEST_F(AlgorithmTest, Printers) {
  // The path starts with a slash and every element adds one after itself, so an empty library name
  // shows up as two slashes in a row.
  EXPECT_EQ(Algorithm::string_of_path({"a", "b"}), "/a/b/");
  EXPECT_EQ(Algorithm::string_of_path({}), "/");
  EXPECT_EQ(Algorithm::string_of_path({"", "f"}), "//f/");
  EXPECT_EQ(Algorithm::string_of_port({"r", "p"}), "r.p");
  EXPECT_EQ(Algorithm::string_of_port({"", "p"}), "p");
  EXPECT_EQ(Algorithm::string_of_port_long({"r", "p"}), "r.p");
  EXPECT_EQ(Algorithm::string_of_port_long({"", "p"}), "current definition.p");
}

}  // namespace
