// The example applications load without any error, with their libraries
// found in examples/libs.
#include <string>

#include <gtest/gtest.h>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "cvn_fixture.hpp"

namespace {

// Loads each example application through the real reader and spot-checks the application model
// that results. Each test calls load first, then queries Application, Algorithm and Architecture,
// which are reached through free functions and so describe whatever was read last. The checks
// cover the main algorithm and architecture, reference and dependence counts, conditions, bus
// types, included libraries and hyper periods. The empty first argument in these queries is the
// library name, for definitions that belong to the file itself.
class Examples : public Cvn_fixture::Test {
 protected:
  void load(const std::string& name) {
    const std::string dir = std::string(CORVANE_SOURCE_DIR) + "/examples";
    // The search path is set and scanned before the file is opened, because an example may include
    // a library: multiperiod.cvn needs signal, whose mcu operator is checked below.
    Read::library_directories() = {dir + "/libs"};
    Read::update_libraries();
    ASSERT_NO_THROW(Read::open_corvane_file(dir + "/" + name));
  }
};

TEST_F(Examples, Pipeline) {
  load("pipeline.cvn");
  EXPECT_EQ(Application::algo_main_get_strings().name, "pipeline");
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", "board"}));
  const auto main = Algorithm::get_def_content_from_id("", "pipeline");
  EXPECT_EQ(main.references.size(), 6u);
  EXPECT_EQ(main.dependences.size(), 6u);
  EXPECT_EQ(Algorithm::string_of_repetition(*main.references[2].repetition), "8");
  EXPECT_EQ(Architecture::medium_definition_name_content("", "link").bus, Types::bustype::SamPP);
  EXPECT_EQ(Architecture::architecturename_content("", "board").connections.size(), 2u);
}

TEST_F(Examples, ConditionedAlternative) {
  load("conditioned.cvn");
  // Pairs the conditioning port with the values it is tested against, so select_filter has one
  // body for mode = 0 and one for mode = 1.
  EXPECT_EQ(Algorithm::get_conditions("", "select_filter"),
            (std::pair<std::string, std::vector<std::int64_t>>{"mode", {0, 1}}));
  EXPECT_EQ(Architecture::medium_definition_name_content("", "shm").bus, Types::bustype::Ram);
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", "board"}));
}

TEST_F(Examples, TwoPeriodsAndALibrary) {
  load("multiperiod.cvn");
  EXPECT_EQ(Application::included_libraries(), std::vector<std::string>{"signal"});
  EXPECT_EQ(Algorithm::get_hyper_period(Application::get_algo_definition("", "control")), 8);
  EXPECT_EQ(Architecture::operator_definition_name_content("signal", "mcu").durations.size(), 5u);
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", "bus2"}));
}

TEST_F(Examples, ThreeRatesOnAPointToPointLink) {
  load("multirate.cvn");
  EXPECT_EQ(Algorithm::get_hyper_period(Application::get_algo_definition("", "robot")), 20);
  EXPECT_EQ(Architecture::medium_definition_name_content("", "link").bus, Types::bustype::SamPP);
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", "duo"}));
}

}  // namespace
