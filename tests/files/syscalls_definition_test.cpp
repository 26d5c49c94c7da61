// Checked edits of definitions and of the application: creation, the main
// definition, names, descriptions, parameters and durations, with their
// texts and order, a model left untouched by a refused edit, and accepted
// edits that undo and redo.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "application/app_fixture.hpp"
#include "common/defmodel_fixture.hpp"
#include "edits_fixture.hpp"
#include "files/syscalls.hpp"

namespace {

using Architecture::duration_entry;
using Definition::Function;
using Defmodel_fixture::tree;
using Edits_fixture::session;
using Syscalls::definition_spec;

// Builds one expected report entry. The headlines passed in end with a blank line, so the result
// reads headline, blank line, "||", message. An edit that breaks two rules yields two entries that
// repeat the same headline.
std::string line(const std::string& headline, const std::string& message) { return headline + "||" + message; }

// The name goes in as given, without its library: the refusal for lib/LT has 'LT' in this
// headline, and only the message behind it says lib/LT.
std::string not_added(const std::string& name) {
  return "You cannot add the definition '" + name + "' for the following reasons:\n\n";
}
// Unlike the headline for a refused addition, this one carries the qualified name, so callers pass
// "lib/zz" for a library definition and plain "f" for a local one.
std::string not_main(const std::string& name) {
  return "Definition '" + name + "' cannot be set as the main definition for the following reasons:\n\n";
}
// The first name is the current one, qualified when it has a library; the second is the requested
// local name, which stays unqualified.
std::string not_renamed(const std::string& name, const std::string& to) {
  return "The name of definition '" + name + "' cannot be set to '" + to + "' for the following reasons:\n\n";
}

// f(n, m): a -> o, called by top as r (arguments 0, 0); g, local; empty(k):
// no port; LT in library lib (no port); a local definition named like a
// library one does not exist yet.
struct model {
  tree t;
  model() {
    auto& f = t.def("f", Function{}, {"a"}, {"o"}, {"n", "m"});
    t.def("g", Function{});
    t.def("empty", Function{}, {}, {}, {"k"});
    t.def("LT", Function{}, {}, {}, {}, "lib");
    auto& top = t.def("top", Function{});
    // The only call of f in this model. Its argument list has to follow when the parameters of f
    // change.
    t.ref(top, "r", f);
  }
};

// One row of a table of refused edits. The edit receives the session when it runs, so a table can
// be built before any session exists. The lines are compared as a whole vector, which makes their
// order and number part of the expectation.
struct refusal {
  const char* what;
  std::function<void(session&)> edit;
  std::vector<std::string> lines;
};

}  // namespace

TEST(DefinitionEdits, RefusedEditsReportEveryRuleInOrder) {
  // Headline for a rule about the list itself, so it names no definition. When a single item
  // breaks a rule, the entry uses that item's own headline instead, as for g below.
  const std::string list = "The list of definitions you specified cannot be created for the following reasons:\n\n";
  const std::vector<refusal> cases = {
      {"a local name taken, and repeated parameters",
       [](session& s) { Syscalls::add_new_definition("", "f", Function{}, {"p", "p"}, *s.app); },
       {line(not_added("f"), "The definition that you want to create has several parameters with the same name"),
        line(not_added("f"), "The application already contains a definition named f")}},
      {"a library name taken is named with its library",
       [](session& s) { Syscalls::add_new_definition("lib", "LT", Function{}, {}, *s.app); },
       {line(not_added("LT"), "The application already contains a definition named lib/LT")}},
      {"a list repeating a free name: the list rule only",
       [](session& s) { Syscalls::add_definition_list({{"a", {}}, {"a", {}}}, Function{}, *s.app); },
       {line(list, "You are trying to create several definitions with the same name")}},
      {"a list of which one item is taken adds none",
       [](session& s) { Syscalls::add_definition_list({{"fresh", {}}, {"g", {"x", "x"}}}, Function{}, *s.app); },
       {line(not_added("g"), "The definition that you want to create has several parameters with the same name"),
        line(not_added("g"), "The application already contains a definition named g")}},
      {"a main definition with ports",
       [](session& s) { Syscalls::set_as_main(s.def("f"), *s.app); },
       {line(not_main("f"), "Only definitions without ports can be set as main definition")}},
      {"a main definition by a name the application lacks",
       [](session& s) { Syscalls::set_as_main_by_name("lib", "zz", {}, *s.app); },
       {line(not_main("lib/zz"), "The application has no definition named lib/zz")}},
      {"a main definition by name, with ports",
       [](session& s) { Syscalls::set_as_main_by_name("", "f", {}, *s.app); },
       {line(not_main("f"), "Only definitions without ports can be set as main definition")}},
      {"renaming a local definition to its own name",
       [](session& s) { Syscalls::set_def_name("f", s.def("f"), *s.app); },
       {line(not_renamed("f", "f"), "There is already a local definition named f")}},
      {"renaming a library definition to a local definition's name",
       [](session& s) { Syscalls::set_def_name("g", s.def("LT", "lib"), *s.app); },
       {line(not_renamed("lib/LT", "g"), "Can not change the name of a library definition"),
        line(not_renamed("lib/LT", "g"), "There is already a local definition named g")}},
      {"describing a library definition",
       [](session& s) { Syscalls::set_def_description("new", s.def("LT", "lib"), *s.app); },
       {line("The description of definition 'lib/LT' cannot be changed for the following reasons:\n\n",
             "Can not change the description of a library definition")}},
      {"repeated parameter names",
       [](session& s) { Syscalls::set_def_params({"x", "y", "x"}, s.def("f")); },
       {line("The params of definition 'f' cannot be changed for the following reasons:\n\n",
             "Parameters of a given definition must have distinct names")}},
  };
  model m;
  // All rows run on this one session. An edit that slipped through would change the model that the
  // later rows start from.
  session s(m.t);
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.refused([&] { c.edit(s); }), c.lines);
  }
}

// The steps build on each other in one session. The local LT, for example, has to exist before
// lib/LT is made the main definition, so that both definitions compete for the name.
TEST(DefinitionEdits, AcceptedEditsUndoAndRedo) {
  model m;
  session s(m.t);
  s.accept([&] { Syscalls::add_definition_list({{"a", {"p"}}, {"b", {}}}, Definition::Constant{}, *s.app); },
           Syscalls::Reported::add_definition_list);
  // Parameters belong to each item of the list (p for a, none for b), while the kind is given once
  // for the whole list.
  EXPECT_EQ(s.def("a").header.params, std::vector<std::string>{"p"});
  EXPECT_TRUE(Definition::is_constant(s.def("b")));

  // A local definition may take the name of a library one.
  s.accept([&] { Syscalls::add_new_definition("", "LT", Function{}, {}, *s.app); }, Change::change::add_definitions);
  EXPECT_TRUE(Definition::is_local(s.def("LT")));

  // The definition empty qualifies because it has no ports; having a parameter does not prevent it
  // from becoming main.
  s.accept([&] { Syscalls::set_as_main(s.def("empty"), *s.app); }, Syscalls::Reported::set_as_main);
  const auto main = Napp_v::get_entry_point(*s.app);
  // Stops the test here if no entry point was set, since the next lines dereference it.
  ASSERT_TRUE(main);
  EXPECT_EQ(Reference::get_def(*main).header.name, "empty");
  // No arguments were passed, yet k needs one: the new entry point gets a single 0.
  EXPECT_EQ(Symbolic::string_of_expression_list(Reference::get_args(*main)), "0");
  s.accept([&] { Syscalls::set_as_main_by_name("lib", "LT", {}, *s.app); }, Syscalls::Reported::set_as_main);
  // A local LT exists as well by now, so the qualified name is what shows that the library one was
  // chosen.
  EXPECT_EQ(Definition::get_fq_name(Reference::get_def(*Napp_v::get_entry_point(*s.app))), "lib/LT");

  s.accept([&] { Syscalls::set_def_name("h", s.def("g"), *s.app); }, Syscalls::Reported::set_def_name);
  EXPECT_THROW(s.def("g"), Not_found);
  s.accept([&] { Syscalls::set_def_description("what f does", s.def("f"), *s.app); },
           Change::change::edit_definition_description);
  EXPECT_EQ(s.def("f").header.description, "what f does");
  // The callers' arguments follow the number of parameters.
  s.accept([&] { Syscalls::set_def_params({"n"}, s.def("f")); }, Syscalls::Reported::set_def_params);
  // r started with two arguments, for n and m; with only n left it must have one. The count is
  // checked, not the value that remains.
  EXPECT_EQ(Reference::get_args(s.ref("top", "r")).size(), 1u);
}

// Durations are stored with the operators of the application, not in the definition model that the
// session wraps, so these tests need both set-ups.
class DefinitionDurations : public App_fixture::Test {
 protected:
  void SetUp() override {
    // Overriding SetUp replaces the base version, so it has to be called explicitly, before the
    // operators are put in place.
    App_fixture::Test::SetUp();
    App_fixture::three_operators();
  }
  // Returns a copy of the operator's list, so a value taken before an edit can be compared with
  // the state after it.
  static std::vector<duration_entry> durations(const std::string& opr) {
    return Architecture::operator_definition_content(*Application::operatordef("", opr)).durations;
  }
};

TEST_F(DefinitionDurations, RefusedListsUpdateNoOperator) {
  model m;
  session s(m.t);
  // Taken once, before any row runs: every refused list must leave both operators at these
  // starting values.
  const std::vector<duration_entry> cpu = durations("cpu"), dsp = durations("dsp");
  const std::vector<refusal> cases = {
      {"an operator named twice, reported once",
       [](session& s) {
         // cpu occurs three times but gives one entry, and the valid dsp duration is not applied
         // either.
         Syscalls::set_durations_for_def(s.def("f"), {{{"", "cpu"}, 1.0}, {{"", "dsp"}, 2.0}, {{"", "cpu"}, 3.0},
                                                      {{"", "cpu"}, 4.0}});
       },
       {line("The list of durations you specified for definition 'f' is not valid for the following reasons:\n\n",
             "The list of durations must not contains several durations for a given operator")}},
      {"an unknown operator, in its entry's context",
       [](session& s) {
         // The cpu entry is valid but must not be stored, as the list is refused as a whole. The
         // last entry shows that library and name are looked up together: dsp exists, hw/dsp does
         // not.
         Syscalls::set_durations_for_def(s.def("f"), {{{"", "cpu"}, 1.0}, {{"", "gpu"}, 2.0}, {{"hw", "dsp"}, 2.0}});
       },
       {line("You cannot give a duration for definition 'f' on operator 'gpu' for the followong reasons:\n\n",
             "Operator gpu doesn't exists"),
        line("You cannot give a duration for definition 'f' on operator 'hw/dsp' for the followong reasons:\n\n",
             "Operator hw/dsp doesn't exists")}},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.refused([&] { c.edit(s); }), c.lines);
    EXPECT_EQ(durations("cpu"), cpu);
    EXPECT_EQ(durations("dsp"), dsp);
  }
}

TEST_F(DefinitionDurations, ANewDurationReplacesTheOldOneInFront) {
  model m;
  session s(m.t);
  // cpu: f 10, g 20; dsp: f 5.
  Syscalls::set_durations_for_def(s.def("g"), {{{"", "cpu"}, 7.0}, {{"", "dsp"}, 8.0}});
  // The old entry for g (20) is gone and the new one (7) stands first, with f still at 10 behind
  // it.
  EXPECT_EQ(durations("cpu"), (std::vector<duration_entry>{{{"", "g"}, 7.0}, {{"", "f"}, 10.0}}));
  // dsp had no entry for g, so here the list grows from one entry to two.
  EXPECT_EQ(durations("dsp"), (std::vector<duration_entry>{{{"", "g"}, 8.0}, {{"", "f"}, 5.0}}));
  // An operator not named keeps its entry for the definition.
  Syscalls::set_durations_for_def(s.def("f"), {{{"", "dsp"}, 1.5}});
  // Same list as after the first edit, because the second names dsp only.
  EXPECT_EQ(durations("cpu"), (std::vector<duration_entry>{{{"", "g"}, 7.0}, {{"", "f"}, 10.0}}));
  // f moves from the back with 5 to the front with 1.5, which pushes g to second place.
  EXPECT_EQ(durations("dsp"), (std::vector<duration_entry>{{{"", "f"}, 1.5}, {{"", "g"}, 8.0}}));
  // Not an undoable change of the definition model.
  EXPECT_EQ(Syscalls::Reported::set_durations_for_def, Change::change::none);
}
