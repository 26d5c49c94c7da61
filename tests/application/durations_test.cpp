/*
 * Checks how long operations take on operators and data types take on media: storing, replacing,
 * looking up, refusing and averaging durations. Durations belong to definitions, and a reference
 * inside an architecture reads them through its definition. Adding merges entries by key into the
 * current list, while saving replaces the whole list. Tests fetch a definition once and go on
 * reading it after later changes, so those changes have to be made in the same record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "app_fixture.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"

namespace {

using Architecture::duration_entry;
using Types::bustype;

class DurationsTest : public App_fixture::Test {
 protected:
  void SetUp() override {
    App_fixture::Test::SetUp();
    App_fixture::three_operators();
  }
};

TEST_F(DurationsTest, OperatorDurationsReplaceByKeyAndKeepTheirPlace) {
  // The batch names f twice and the later value wins, giving 12. Keys already present keep their
  // position and new ones go to the end, so h comes last although it is listed first.
  Architecture::operator_durations_add({"", "cpu"}, {{{"lib", "h"}, 1.0}, {{"", "f"}, 11.0}, {{"", "f"}, 12.0}});
  const auto cpu = Application::operatordef("", "cpu");
  EXPECT_EQ(Architecture::operator_duration(*cpu, "", "f"), 12.0);
  EXPECT_EQ(Architecture::operator_definition_content(*cpu).durations,
            (std::vector<duration_entry>{{{"", "f"}, 12.0}, {{"", "g"}, 20.0}, {{"lib", "h"}, 1.0}}));
  // P3 has another definition, with its own duration for f, so the change to cpu does not reach
  // it.
  EXPECT_EQ(Architecture::operator_reference_duration(Architecture::operator_reference("", "arch", "P3"), "", "f"),
            5.0);

  // Saving an empty list removes the existing entries; it does not mean "nothing to add". The
  // lookup below then fails instead of returning 0.
  Architecture::operator_durations_save("", "cpu", {});
  EXPECT_TRUE(Architecture::operator_definition_content(*cpu).durations.empty());
  EXPECT_THROW(Architecture::operator_duration(*cpu, "", "f"), Failure);
}

TEST_F(DurationsTest, AMissingOperatorDurationNamesTheOperationAndTheOperator) {
  const auto dsp = Application::operatordef("", "dsp");
  // The slash is printed even when the library is empty, so a local g appears as "/g". The refusal
  // messages for negative durations print a local name without it.
  const std::pair<std::string, std::string> cases[] = {
      {"", "/g"},
      {"lib", "lib/g"},
  };
  for (const auto& [library, printed] : cases) {
    try {
      Architecture::operator_duration(*dsp, library, "g");
      FAIL();
    } catch (const Failure& e) {
      EXPECT_EQ(e.msg(), "No duration specified for operation " + printed +
                             " on operator dsp.\nIf this is a library operation, its duration must be specified in "
                             "the library file and it won't be saved in the current Corvane file");
    }
  }
}

// A duration is a number of 0 or more (infinite: it cannot run there). A
// negative one (-0 and NaN too) is refused by every way in, naming the
// definition, the item and the value, and nothing changes.
TEST_F(DurationsTest, NegativeDurationsAreRefused) {
  const auto cpu = Application::operatordef("", "cpu");
  // A copy of the contents taken before the calls, to be compared once all of them have been
  // refused.
  const auto before = Architecture::operator_definition_content(*cpu).durations;
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[] { Architecture::operator_durations_add({"", "cpu"}, {{{"", "f"}, 1.0}, {{"lib", "h"}, -5.0}}); },
       "Operator cpu: the duration of lib/h is -5; a duration is a number of 0 or more."},
      {[&] { Architecture::operator_durations_save("", "cpu", {{{"", "f"}, -inf}}); },
       "Operator cpu: the duration of f is -inf; a duration is a number of 0 or more."},
      {[] { Architecture::operator_definition_create("", "fresh", {}, {{{"", "f"}, -0.5}}, "", {}); },
       "Operator fresh: the duration of f is -0.5; a duration is a number of 0 or more."},
      {[] { Architecture::medium_definition_create("", "wire", bustype::SamPP, {{{"", "int"}, -2.0}}, ""); },
       "Medium wire: the duration of int is -2; a duration is a number of 0 or more."},
      {[] { Architecture::operator_durations_add({"", "cpu"}, {{{"", "f"}, std::nan("")}}); },
       "Operator cpu: the duration of f is nan; a duration is a number of 0 or more."},
      // -0 would be saved as "-0".
      {[] { Architecture::medium_durations_add({"", "bus"}, {{{"", "int"}, -0.0}}); },
       "Medium bus: the duration of int is -0; a duration is a number of 0 or more."},
  };
  // The cases share one state and run in turn, so a value let through by an earlier one would show
  // up in the comparison after the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(App_fixture::failure_text(c.call), c.message);
  }
  EXPECT_EQ(Architecture::operator_definition_content(*cpu).durations, before);
  // A refused creation leaves no half-made definition behind.
  EXPECT_FALSE(Application::current().operator_definitions.contains({"", "fresh"}));
  // Infinite and 0 are durations.
  Architecture::operator_durations_add({"", "cpu"}, {{{"", "f"}, inf}, {{"", "g"}, 0.0}});
  EXPECT_EQ(Architecture::operator_duration(*cpu, "", "f"), inf);
}

TEST_F(DurationsTest, MediumDurationsAreKeyedByTypeNameAlone) {
  // Both entries have the type name T, so the second replaces the first in spite of its other
  // library. The stored entry shows L2, the library of the last one given.
  Architecture::medium_durations_add({"", "bus"}, {{{"L1", "T"}, 1.0}, {{"L2", "T"}, 2.0}});
  const auto bus = Application::mediadef("", "bus");
  EXPECT_EQ(Architecture::media_duration(bus, "T"), 2.0);
  EXPECT_EQ(Architecture::medium_definition_content(*bus).durations,
            (std::vector<duration_entry>{{{"", "int"}, 1.0}, {{"", "float"}, 2.0}, {{"L2", "T"}, 2.0}}));
  // The reference B leads to the definition bus, so it answers with the duration stored there.
  EXPECT_EQ(Architecture::medium_reference_duration(Architecture::medium_reference("", "arch", "B"), "float"), 2.0);

  // A missing type raises an exception of its own that carries the type name and the medium
  // record, which is what a caller needs to add the entry and try again.
  try {
    Architecture::media_duration(bus, "char");
    FAIL();
  } catch (const Architecture::Unable_To_Transfer& e) {
    EXPECT_EQ(e.type_name(), "char");
    EXPECT_EQ(e.medium(), bus);
    EXPECT_EQ(e.render(), "Architecture.Unable_To_Transfer(\"char\", _)");
  }
  // The interactive program adds the missing entry and runs again.
  Architecture::medium_durations_add({"", "bus"}, {{{"", "char"}, 0.5}});
  EXPECT_EQ(Architecture::media_duration(bus, "char"), 0.5);
  // A save drops int, float and T as well, leaving the single entry given.
  Architecture::medium_durations_save("", "bus", {{{"", "char"}, 0.25}});
  EXPECT_EQ(Architecture::medium_definition_content(*bus).durations,
            (std::vector<duration_entry>{{{"", "char"}, 0.25}}));
}

TEST_F(DurationsTest, WhoCanExecuteAndTheAverage) {
  // Reduces the operators to their names, so both the selection and its order can be compared.
  const auto names = [](const std::vector<Types::operator_reference_ptr>& l) {
    std::vector<std::string> out;
    for (const auto& r : l) out.push_back(r->name);
    return out;
  };
  EXPECT_EQ(names(Architecture::operators_able_to_execute("", "arch", "", "f")),
            (std::vector<std::string>{"P1", "P2", "P3"}));
  // P3 has a duration for f but none for g, and having one is what makes an operator able to
  // execute.
  EXPECT_EQ(names(Architecture::operators_able_to_execute("", "arch", "", "g")), (std::vector<std::string>{"P1", "P2"}));
  EXPECT_TRUE(Architecture::able_to_execute("", "g", Architecture::operator_reference("", "arch", "P2")));
  EXPECT_FALSE(Architecture::able_to_execute("", "g", Architecture::operator_reference("", "arch", "P3")));

  // Over every operator definition, used by an architecture or not.
  App_fixture::builder().processor("spare", {}, {{{"", "h"}, 2.0}}).processor("other", {});
  Architecture::operator_durations_add({"", "cpu"}, {{{"", "h"}, 4.0}});
  // Definitions without an entry for the operation are left out of the mean: h gives (2 + 4) / 2 =
  // 3, although dsp and other have no value for it.
  EXPECT_EQ(Architecture::operator_duration_average("", "h"), 3.0);
  EXPECT_EQ(Architecture::operator_duration_average("", "f"), 7.5);
  // With no entry there is nothing to average. The result is NaN, which is unequal even to itself,
  // hence isnan instead of an equality check.
  EXPECT_TRUE(std::isnan(Architecture::operator_duration_average("", "nothing")));
}

TEST_F(DurationsTest, DebugListingShowsLocalDurationsOnly) {
  Architecture::operator_durations_add({"", "dsp"}, {{{"lib", "h"}, 1.0}, {{"", "k"}, 0.1}});
  // Capturing has to start before the listing is printed, and reading the captured text ends it.
  testing::internal::CaptureStderr();
  Architecture::debug_opr_durations(*Application::operatordef("", "dsp"));
  // An entry is printed as [library, name] followed by the value, so a local one begins with an
  // empty library. The entry of lib/h is absent.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Durations on dsp: \n[, f]5\n[, k]0.1\n");
}

}  // namespace
