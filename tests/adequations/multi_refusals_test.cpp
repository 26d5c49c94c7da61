// The figures of the refusals of the multi-period driver: a loop through a
// Delay is measured by one round of it (not by the hyper-period it repeats
// in), a loop through several Delays against the periods of all of them,
// and a loop that fits its period is never the cause named.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "adequations/latency_adequation_multi.hpp"
#include "application/algorithm.hpp"
#include "application/app_fixture.hpp"
#include "common/definition.hpp"
#include "files/cvn_fixture.hpp"
#include "multi_fixture.hpp"

namespace {

namespace LM = Latency_adequation_multi;
using App_fixture::failure_text;

class Multi_refusals : public Multi_fixture::Test {};

// A step fed back its own value through a Delay, both of period p, on n
// processors of a bus; `more` adds references (and `more_deps` their
// dependences) to the algorithm.
std::string fed_back(int p, const std::string& step, const std::string& mem, int n, const std::string& more = "",
                     const std::string& more_deps = "") {
  std::string t = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def algorithm filt :
 ? int x 0 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def actuator show :
 ? int v 0 ;

def algorithm top :
conditions: true;
references:
)";
  const std::string ps = std::to_string(p);
  t += " sense s " + ps + ";\n step f " + ps + ";\n mem m " + ps + ";\n show k " + ps + ";\n" + more;
  t += R"(dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data m.o -> f.prev;
 strong_precedence_data m.o -> k.v;
)" + more_deps;
  t += "\ndef operator any :\ngate bus b0;\n sense = 0.5;\n step = " + step + ";\n filt = 1;\n mem = " + mem +
       ";\n show = 0.5;\n Implode_int = 0;\n Implode = 0;\n\ndef media bus :\nsammp;\n int = 0.5;\n\n"
       "def architecture board :\noperators:\n";
  for (int i = 0; i < n; ++i) t += " any P" + std::to_string(i) + ";\n";
  t += " main operator P0;\nmedias:\n bus L no_broadcast;\nconnections:\n";
  for (int i = 0; i < n; ++i) t += " P" + std::to_string(i) + ".b0 L;\n";
  return t + "\nmain algorithm top;\nmain architecture board;\n";
}

// A sensor and an actuator of the slow period h: the hyper-period holds
// h / p rounds of the loop.
std::string slow_pair(int h) {
  return " sense s2 " + std::to_string(h) + ";\n show k2 " + std::to_string(h) + ";\n";
}
const std::string slow_pair_deps = " strong_precedence_data s2.v -> k2.v;\n";

TEST_F(Multi_refusals, ALoopIsMeasuredByOneRoundAgainstItsPeriod) {
  struct row {
    std::string name, text, says;
  };
  for (const row& r : std::vector<row>{
           {"one round in the hyper-period", fed_back(3, "2.5", "1", 2),
            "The loop //top/f -> //top/m -> //top/f through the Delay //top/m takes at least 3.5, longer than the "
            "period 3 of the Delay: no schedule keeps it."},
           {"four rounds", fed_back(3, "2.5", "1", 2, slow_pair(12), slow_pair_deps),
            "takes at least 3.5, longer than the period 3 of the Delay"},
           {"four rounds of 7 at 6", fed_back(6, "6", "1", 3, slow_pair(24), slow_pair_deps),
            "takes at least 7, longer than the period 6 of the Delay"},
       }) {
    SCOPED_TRACE(r.name);
    Cvn_fixture::reset_application();
    Definition::init();
    Algorithm::init();
    const Adequation_spec::adequation_graph g = load(r.text);
    LM::Make_multi driver(Latency_adequation::silent_progress_box());
    const std::string said = failure_text([&] { driver.adequation(Adequation_spec::copy_graph(g)); });
    EXPECT_NE(said.find(r.says), std::string::npos) << said;
  }
}

// f -> m -> g -> m2 -> f on three processors, every 4: the step reads the
// second Delay, the filter the first.
std::string two_delays(const std::string& step, const std::string& mem, const std::string& filt) {
  std::string text = fed_back(4, step, mem, 3, " filt g 4;\n mem m2 4;\n",
                              " strong_precedence_data m.o -> g.x;\n strong_precedence_data g.y -> m2.i;\n");
  text.replace(text.find(" strong_precedence_data m.o -> f.prev;"), 39, " strong_precedence_data m2.o -> f.prev;");
  text.replace(text.find(" filt = 1;"), 10, " filt = " + filt + ";");
  return text;
}

// Each stretch between two Delays fits a period of 4, but the loop takes 9
// of the 8 that the two periods give it. It is named as a loop, with both
// Delays.
TEST_F(Multi_refusals, ALoopThroughTwoDelaysIsNamedWithBothPeriods) {
  const Adequation_spec::adequation_graph g = load(two_delays("3.5", "1", "3.5"));
  LM::Make_multi driver(Latency_adequation::silent_progress_box());
  const std::string said = failure_text([&] { driver.adequation(Adequation_spec::copy_graph(g)); });
  EXPECT_NE(said.find("The loop "), std::string::npos) << said;
  EXPECT_NE(said.find("through the Delays "), std::string::npos) << said;
  for (const char* part : {"//top/f", "//top/m ", "//top/g", "//top/m2",
                           "takes at least 9, longer than the periods of its Delays together, 8"})
    EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
}

// The same loop with room for its transfers: scheduled, and each of its
// readers after the value it reads.
TEST_F(Multi_refusals, ALoopThroughTwoDelaysThatFitsIsScheduled) {
  const Adequation_spec::adequation_graph g = load(two_delays("2.5", "0.5", "2.5"));
  LM::Make_multi driver(Latency_adequation::silent_progress_box());
  auto [done, s] = driver.adequation(Adequation_spec::copy_graph(g));
  EXPECT_TRUE(LM::late_delay_readers(done, 4.0).empty());
  EXPECT_TRUE(LM::overwritten_values(done, 4.0).empty());
  // Generation from the schedule saved would keep it too.
  EXPECT_EQ(LM::delay_values_not_kept(done), std::nullopt);
}

}  // namespace
