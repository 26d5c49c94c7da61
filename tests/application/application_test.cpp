/*
 * Checks the free functions that read and change the one current application: algorithm
 * definitions, constraints, libraries, descriptions, the main architecture, closing, and the
 * choice between the classic and the definition model. That application is shared by the whole
 * program, so the fixture closes it before and after each test. Within a test the calls build on
 * one another, and later expectations hold only for the state left by the earlier ones. The later
 * tests also replace the hyper-period hook, which closing does not reset, so their fixture saves
 * and restores it.
 */
#include "application/application.hpp"

#include <gtest/gtest.h>

#include "common/reference.hpp"

#include "common/napp_v.hpp"

#include "common/definition.hpp"

#include "app_fixture.hpp"
#include "application/architecture.hpp"

namespace {

using App_fixture::failure_text;

using Application::absolute_constraint;
using Application::library;
using Types::bustype;

class ApplicationTest : public App_fixture::Test {};

// Names an operator of the architecture "arch" in the library "". The constraint test never
// creates that architecture, so its constraints are stored by name alone.
Application::operator_spec on(const std::string& opr) { return {{"", "arch"}, opr}; }

// The list keeps duplicates in insertion order, and a lookup by library and name stops at the
// first match. The expectations compare shared pointers, so they tell f from f2 although both are
// named "f" in the library "".
TEST_F(ApplicationTest, AlgorithmDefinitionsAndTheMainAlgorithm) {
  const auto f = App_fixture::definition("", "f");
  const auto g = App_fixture::definition("lib", "g");
  const auto f2 = App_fixture::definition("", "f");
  Application::algo_definition_add(f);
  Application::algo_definition_add(g);
  Application::algo_definition_add(f2);
  EXPECT_EQ(Application::get_algo_definitions(), (std::vector<Types::algorithm_definition_ptr>{f, g, f2}));
  EXPECT_TRUE(Application::algo_definition_exists("lib", "g"));
  EXPECT_FALSE(Application::algo_definition_exists("", "g"));
  EXPECT_EQ(Application::get_algo_definition("", "f"), f);  // the first of the two
  // Both parts of the pair must match: "f" exists in the library "" and "lib" holds only "g", so
  // lib/f fails.
  EXPECT_EQ(failure_text([] { Application::get_algo_definition("lib", "f"); }),
            "Algorithm definition lib/f doesn't exist.");

  // Only the first match goes: [f, g, f2] becomes [g, f2], which uncovers f2 for the next lookup.
  Application::algo_definition_remove({"", "f"});
  EXPECT_EQ(Application::get_algo_definition("", "f"), f2);
  // Removing a pair that is not there is no failure and leaves both definitions in place.
  Application::algo_definition_remove({"", "absent"});
  EXPECT_EQ(Application::get_algo_definitions().size(), 2u);

  // The rename changes the shared record itself, so g stays the same pointer while lookups answer
  // to "h" and no longer to "g".
  Application::algo_definition_rename(g, "h");
  EXPECT_EQ(g->name, "h");
  EXPECT_FALSE(Application::algo_definition_exists("lib", "g"));
  EXPECT_EQ(Application::get_algo_definition("lib", "h"), g);

  // Without a main algorithm the two accessors for strings and arguments give empty values, while
  // algo_main_get raises a Failure. These checks must come before algo_main_set.
  EXPECT_FALSE(Application::algo_main_is_set());
  EXPECT_EQ(Application::algo_main_get_strings(), Application::main_strings{});
  EXPECT_TRUE(Application::algo_main_arguments_values_get().empty());
  EXPECT_EQ(failure_text([] { Application::algo_main_get(); }), "No main algorithm defined!!!");
  const std::vector<Symbolic::expression> args{Symbolic::Float{3}};
  Application::algo_main_set(g, args);
  EXPECT_EQ(Application::algo_main_get(), g);
  // The strings follow the record as it is now: g was renamed above, hence "h".
  EXPECT_EQ(Application::algo_main_get_strings(), (Application::main_strings{"lib", "h", args}));
  // Clearing drops the argument values along with the definition.
  Application::algo_main_clear();
  EXPECT_FALSE(Application::algo_main_is_set());
  EXPECT_TRUE(Application::algo_main_arguments_values_get().empty());
}

TEST_F(ApplicationTest, ConstraintsAreNewestFirst) {
  Application::add_constraint({{"a"}, {on("P1")}});
  Application::add_constraint({{"b"}, {on("P2")}});
  EXPECT_EQ(Application::get_constraints().front().first, (Types::ref_path{"b"}));
  Application::add_relative_constraint({Application::relative_kind::Union, {"g1", "g2"}});
  Application::add_relative_constraint({Application::relative_kind::Disjunction, {"g3"}});
  EXPECT_EQ(Application::get_relative_constraints().front().first, Application::relative_kind::Disjunction);

  // Only "g" and "h" are ordinary groups. "tmp_og1" exists but is temporary, and "gone" is never
  // created, so the five constraints below cover each case of the filter.
  Og::create("g");
  Og::create("h");
  Og::create_tmp("tmp_og1");
  Application::add_absolute_constraint({"g", {on("P1")}});
  Application::add_absolute_constraint({"h", {on("P2")}});
  Application::add_absolute_constraint({"g", {on("P3")}});
  Application::add_absolute_constraint({"tmp_og1", {on("P1")}});
  Application::add_absolute_constraint({"gone", {on("P1")}});
  // Adding neither merges the two constraints on "g" nor rejects the one on the missing group.
  EXPECT_EQ(Application::get_absolute_constraints().size(), 5u);

  // Constraints on temporary or missing groups are left out; each missing
  // group is reported at each call.
  for (int call = 0; call < 2; ++call) {
    // GetCapturedStderr ends the capture, so each pass starts its own. The exact comparison proves
    // one report per call, with none carried over or suppressed the second time.
    testing::internal::CaptureStderr();
    const auto user = Application::get_user_absolute_constraints();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Absolute constraint on non-existing operation group gone\n");
    // The stored order is gone, tmp_og1, g (P3), h (P2), g (P1). Dropping the first two leaves the
    // rest in the same newest-first order.
    EXPECT_EQ(user, (std::vector<absolute_constraint>{{"g", {on("P3")}}, {"h", {on("P2")}}, {"g", {on("P1")}}}));
  }

  // Removal by group name takes both constraints on "g", so five become three. "gone" is still
  // there: the filter above reports it without deleting it.
  Application::remove_absolute_constraint("g");
  EXPECT_EQ(Application::get_absolute_constraints(),
            (std::deque<absolute_constraint>{{"gone", {on("P1")}}, {"tmp_og1", {on("P1")}}, {"h", {on("P2")}}}));
  // Saving replaces the whole list, here three entries by one, and does not append.
  Application::save_absolute_constraints({{"h", {}}});
  EXPECT_EQ(Application::get_absolute_constraints().size(), 1u);
}

TEST_F(ApplicationTest, Libraries) {
  Application::add_library("empty", "/libs");
  EXPECT_EQ(Application::get_app_libraries().at(0).macros, (std::vector<std::string>{"empty.m4x"}));

  // Definitions are listed newest first: P2, then P1 is created.
  App_fixture::builder()
      .processor("P2", {}, {}, "lib")
      .processor("P1", {}, {}, "lib")
      .processor("Q", {}, {}, "")
      .medium("M", bustype::Ram, {}, "lib");
  Application::add_library("lib", "/libs/dir");
  // A second library of the same name is ignored: the count stays at two and the directory checked
  // below is still the first one.
  Application::add_library("lib", "/elsewhere");
  ASSERT_EQ(Application::get_app_libraries().size(), 2u);
  const library& l = Application::get_app_libraries()[1];
  EXPECT_EQ(l.source, (Application::library_source{"lib.cvn", "/libs/dir"}));
  // The library's own macro file comes first, then its operators, then its media. Q belongs to the
  // library "" and is left out.
  EXPECT_EQ(Application::get_library_macros(l), (std::vector<std::string>{"lib.m4x", "P1.m4x", "P2.m4x", "M.m4x"}));
  EXPECT_EQ(Application::included_libraries(), (std::vector<std::string>{"empty", "lib"}));
  EXPECT_TRUE(Application::is_included_library("lib"));
  EXPECT_EQ(Application::get_library_directory("lib", Application::get_app_libraries()), "/libs/dir");
  // An unknown name raises Not_found, so callers cannot mistake it for an empty directory.
  EXPECT_THROW(Application::get_library_directory("nope", Application::get_app_libraries()), Not_found);
  EXPECT_EQ(Application::get_library_operators("lib"), (std::vector<std::string>{"P1", "P2"}));
  EXPECT_EQ(Application::get_library_media("lib"), (std::vector<std::string>{"M"}));
  EXPECT_EQ(Application::included_libraries_except("empty").size(), 1u);

  // The name drops just the last extension: "a.b.cvn" gives "a.b", and a name without a dot stays
  // whole.
  EXPECT_EQ(Application::get_library_name(Application::get_new_lib("noext", "d")), "noext");
  EXPECT_EQ(Application::get_library_name(Application::get_new_lib("a.b.cvn", "d")), "a.b");
  // The file names decide here: "a.cvn" sorts before "b.cvn" although the directory "x" sorts
  // after "".
  EXPECT_EQ(Application::libraries_compare(Application::get_new_lib("a.cvn", "x"), Application::get_new_lib("b.cvn", "")),
            -1);
  // Unlike add_library, this accepts a second "lib.cvn" with another directory, so the returned
  // list has three entries.
  const auto libs = Application::libraries_add(Application::get_new_lib("lib.cvn", "other"),
                                               Application::get_app_libraries());
  EXPECT_EQ(libs.size(), 3u);
  // Removal goes by file name and ignores the directory: "" matches neither "/libs/dir" nor
  // "other", yet both entries go and one of three remains.
  EXPECT_EQ(Application::libraries_remove(Application::get_new_lib("lib.cvn", ""), libs).size(), 1u);
  Application::remove_library(l);
  EXPECT_EQ(Application::included_libraries(), (std::vector<std::string>{"empty"}));
  EXPECT_TRUE(Application::is_algorithm_library("anything"));
}

TEST_F(ApplicationTest, ALibraryIsReferencedByTheArchitecturesOfOthers) {
  App_fixture::builder().processor("cpu", {}, {}, "lib");
  Architecture::architecture_create("lib", "inside", {{"P", {"lib", "cpu"}, Types::No_coord{}}}, "", {}, {},
                                    Types::No_coord{}, "");
  // "inside" uses lib/cpu but lives in "lib" itself, and a library's use of its own definitions
  // does not count.
  EXPECT_FALSE(Application::is_referenced_library("lib"));
  Architecture::architecture_create("", "outside", {{"P", {"lib", "cpu"}, Types::No_coord{}}}, "", {}, {},
                                    Types::No_coord{}, "");
  // "outside" is in the library "", so its operator makes "lib" referenced.
  EXPECT_TRUE(Application::is_referenced_library("lib"));
  EXPECT_FALSE(Application::is_referenced_library("other"));
}

TEST_F(ApplicationTest, DescriptionAndMainArchitecture) {
  EXPECT_FALSE(Application::has_description());
  EXPECT_EQ(Application::get_appli_description(), "");
  Application::set_appli_description("text");
  EXPECT_EQ(Application::get_appli_description(), "text");
  // A pair of empty strings stands for no main architecture, both before one is set and after it
  // is cleared.
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", ""}));
  App_fixture::three_operators();
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", "arch"}));
  Application::clear_main_archi();
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", ""}));
}

// Each part of the application is filled first, so that the empty results after close mean
// something.
TEST_F(ApplicationTest, CloseEmptiesEverything) {
  App_fixture::three_operators();
  const auto f = App_fixture::definition("", "f");
  Application::algo_definition_add(f);
  Application::algo_main_set(f, {});
  Og::xsc_define("g", {{{"f"}, Types::attachtype::All}});
  Application::add_constraint({{"f"}, {}});
  Application::add_absolute_constraint({"g", {}});
  Application::add_relative_constraint({Application::relative_kind::Union, {}});
  Application::add_library("lib", "d");
  Application::set_appli_description("d");
  // The adequation stores links that lead back to the references.
  const auto p1 = Architecture::operator_reference("", "arch", "P1");
  // P1 now stores links that lead back to it. Emptying the lists of the application would not be
  // enough to free such records if the links kept them alive.
  p1->links = Architecture::get_links_of_processor(*Application::get_architecture("", "arch"), p1);
  const std::weak_ptr<Types::operator_reference> weak = p1;
  // The address is kept to show that close empties the group index in place. Code holding a
  // pointer to the index can go on using it.
  const auto* index = &Application::current().group_index;

  Application::close();
  const auto& a = Application::current();
  EXPECT_EQ(a.napp_object, nullptr);
  EXPECT_TRUE(a.algorithm_definitions.list().empty());
  EXPECT_FALSE(Application::algo_main_is_set());
  EXPECT_TRUE(a.operator_definitions.empty() && a.medium_definitions.empty() && a.architectures.empty());
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", ""}));
  EXPECT_TRUE(a.operation_groups.empty());
  EXPECT_EQ(&a.group_index, index);
  EXPECT_EQ(a.group_index.size(), 0u);
  EXPECT_EQ(Og::get_og({"f"}), nullptr);
  EXPECT_TRUE(a.constraints.empty() && a.absolute_constraints.empty() && a.relative_constraints.empty());
  EXPECT_TRUE(a.libraries.empty());
  EXPECT_FALSE(Application::has_description());
  // p1 accounts for the single use. A higher count would mean that a link or a list still owns the
  // operator.
  EXPECT_EQ(weak.use_count(), 1);  // only the test's own handle is left
}

// ---------------------------------------------------------------------------
// The hyper-period hook and the definition-model application

class HooksTest : public ApplicationTest {
 protected:
  // The base goes first because it installs the classic hyper-period, and that function is the one
  // to save.
  void SetUp() override {
    ApplicationTest::SetUp();
    Definition::init();
    saved_hyper_ = Application::hyper_period_hook();
  }
  // A test's replacement hook captures its local variables by reference, so it must not outlive
  // the test. Closing in the base teardown would leave it installed.
  void TearDown() override {
    Application::hyper_period_hook() = saved_hyper_;
    ApplicationTest::TearDown();
  }

 private:
  Application::hyper_period_function saved_hyper_;
};

TEST_F(HooksTest, TheClassicModelUsesTheHyperPeriodHook) {
  const auto f = App_fixture::definition("", "f");
  Application::algo_definition_add(f);
  EXPECT_EQ(failure_text([] { Application::get_hyper_period(); }), "No main algorithm defined!!!");
  Application::algo_main_set(f, {});
  // The test base installs the classic model's hyper-period: 1 without
  // references.
  EXPECT_EQ(Application::get_hyper_period(), 1);
  int calls = 0;
  // Gives 12 only for f, so that result also proves that the main algorithm was the one passed.
  // The counter shows one call per request.
  Application::hyper_period_hook() = [&f, &calls](const Types::algorithm_definition_ptr& d) -> std::int64_t {
    ++calls;
    return d == f ? 12 : -1;
  };
  EXPECT_EQ(Application::get_hyper_period(), 12);
  EXPECT_EQ(calls, 1);
  // Closing empties the definitions and the main algorithm, so f has to be added and set again
  // before the hook can be reached.
  Application::close();
  Application::algo_definition_add(f);
  Application::algo_main_set(f, {});
  EXPECT_EQ(Application::get_hyper_period(), 12);  // close keeps the hook
  EXPECT_EQ(calls, 2);
}

TEST_F(HooksTest, WithoutADefinitionModel) {
  EXPECT_EQ(failure_text([] { Application::get_main_algorithm(); }), "There is no application.");
  EXPECT_EQ(failure_text([] { Application::get_main_graph(); }), "No application");
  // Without a definition model the change flag reads as false, and marking it up to date is
  // harmless.
  EXPECT_FALSE(Application::has_new_struct_changed());
  Application::set_new_struct_uptodate();  // nothing to do
  EXPECT_FALSE(Application::has_new_struct_changed());
}

TEST_F(HooksTest, WithADefinitionModel) {
  auto napp = Napp_v::create();
  Application::current().napp_object = napp;
  // Clears the change flag. The three add_def calls below do not raise it, as the check before the
  // references shows.
  Napp_v::set_uptodate(*napp);
  auto sensor = Definition::create("", "s", Definition::def_class{Definition::Sensor{}}, {});
  auto lib_fn = Definition::create("lib", "f", Definition::def_class{Definition::Function{}}, {});
  auto main = Definition::create("", "main", Definition::def_class{Definition::Function{}}, {"n"});
  Napp_v::add_def(sensor, *napp);
  Napp_v::add_def(lib_fn, *napp);
  Napp_v::add_def(main, *napp);

  // With a model but no main definition the messages differ from those given without a model,
  // while the strings are still empty.
  EXPECT_EQ(failure_text([] { Application::get_main_algorithm(); }), "There is no main algorithm.");
  EXPECT_EQ(Application::algo_main_get_strings(), Application::main_strings{});
  EXPECT_EQ(failure_text([] { Application::get_main_graph(); }), "No main definition");
  EXPECT_FALSE(Application::has_new_struct_changed());
  // lib/f is in the model, but no definition refers to it yet.
  EXPECT_FALSE(Application::is_referenced_library("lib"));

  // The periods 4 and 6 are chosen so that the hyper-period, their least common multiple 12,
  // differs from both of them and from their product 24.
  Definition::add_new_reference("a", *sensor, {}, 4, std::nullopt, *main);
  Definition::add_new_reference("b", *lib_fn, {}, 6, std::nullopt, *main);
  // The one value, 3, is for the parameter "n" that main declares; it comes back in the main
  // strings below.
  Napp_v::set_as_main(*main, {Symbolic::Float{3}}, *napp);
  // The flag is raised explicitly here, and has_new_struct_changed reports it further down.
  Napp_v::set_changed(*napp);
  EXPECT_EQ(&Application::get_main_algorithm(), main.get());
  const auto [object, entry] = Application::get_main_graph();
  EXPECT_EQ(object, napp);
  EXPECT_EQ(Reference::get_name(entry), "main");
  EXPECT_EQ(Application::algo_main_get_strings(), (Application::main_strings{"", "main", {Symbolic::Float{3}}}));
  // The definition model's own hyper-period; the classic model's hook is
  // not asked.
  int classic_calls = 0;
  // Returns -1 so that a wrong turn to the classic model would show in the result as well as in
  // the counter.
  Application::hyper_period_hook() = [&classic_calls](const Types::algorithm_definition_ptr&) -> std::int64_t {
    ++classic_calls;
    return -1;
  };
  EXPECT_EQ(Application::get_hyper_period(), 12);
  EXPECT_EQ(classic_calls, 0);
  EXPECT_TRUE(Application::is_referenced_library("lib"));
  EXPECT_FALSE(Application::is_referenced_library("other"));

  EXPECT_TRUE(Application::has_new_struct_changed());
  Application::set_new_struct_uptodate();
  EXPECT_FALSE(Application::has_new_struct_changed());
}

}  // namespace

namespace {

// Saving moves the save point of a definition model registered with the
// program's undo manager: a later undo back past it leaves the model changed.
TEST_F(HooksTest, MarkingSavedMovesTheSavePoint) {
  // The undo manager is shared by the whole program, so the test swaps in a fresh one and puts the
  // old one back at the end. The checks are EXPECT, not ASSERT, so a failed one does not skip that
  // last step.
  const UndoManager::undo_manager saved_manager = UndoManager::get();
  UndoManager::get() = UndoManager::create();
  auto napp = Napp_v::create();
  Application::current().napp_object = napp;
  UndoManager::register_obj(napp, UndoManager::get());
  Napp_v::add_def(Definition::create("", "f", Definition::def_class{Definition::Function{}}, {}), *napp);
  // The recorded step takes the model off its save point and gives the undo below something to go
  // back over.
  UndoManager::record_step(*napp, UndoManager::get(), Change::change::add_definitions);
  EXPECT_FALSE(UndoManager::at_save_point(*napp, UndoManager::get()));
  Application::set_new_struct_uptodate();
  EXPECT_TRUE(UndoManager::at_save_point(*napp, UndoManager::get()));
  // The undo returns the model to its state before the step, but the save point now lies after
  // that step, so the model counts as changed.
  UndoManager::undo(UndoManager::get());
  EXPECT_FALSE(UndoManager::at_save_point(*napp, UndoManager::get()));
  UndoManager::get() = saved_manager;
}

}  // namespace
