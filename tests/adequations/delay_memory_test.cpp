// The reads of a scheduled graph that end after the next store of their
// buffer: a value of its own stored again a hyper-period later, the copies
// of a Delay taking turns in one memory and in one buffer on the operator
// their values go to.
#include <gtest/gtest.h>

#include <variant>

#include <string>
#include <vector>

#include "adequations/delay_memory.hpp"
#include "common/printf.hpp"
#include "graphs/adequationtypes_io.hpp"
#include "graphs/schedule.hpp"
#include "multi_fixture.hpp"
#include "support/passed_round.hpp"
#include "support/two_on_a_link.hpp"

namespace {

namespace AT = Adequationtypes;
namespace LM = Latency_adequation_multi;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// H = 8: the Delays m, n and q have their original and one copy each (m_2,
// which stores first). m and its reader b on P0, its reader a on P1; f's
// value goes to k on P1 too; n's value is changed in place by w on P1 and
// sent back to c; q's, changed in place by v, is q's input.
const std::string app = R"(corvane_version : "7.0.8"

def sensor src :
 ! int o 0 ;

def algorithm step :
 ? int x 0 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def actuator snk :
 ? int v 0 ;

def algorithm tweak :
 & int m 0 ;

def algorithm app :
conditions: true;
references:
 src s 4;
 step f 4;
 mem m 4;
 snk a 4;
 snk b 4;
 snk k 4;
 mem n 4;
 tweak w 4;
 mem q 4;
 tweak v 4;
 snk c 4;
 src t 8;
 snk u 8;
dependences:
 strong_precedence_data s.o -> f.x;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data m.o -> a.v;
 strong_precedence_data m.o -> b.v;
 strong_precedence_data f.y -> k.v;
 strong_precedence_data f.y -> n.i;
 strong_precedence_data n.o -> w.m;
 strong_precedence_data w.m -> c.v;
 strong_precedence_data q.o -> v.m;
 strong_precedence_data v.m -> q.i;
 strong_precedence_data t.o -> u.v;

def operator cpu :
gate link l0;
 src = 0.25;
 step = 0.5;
 mem = 0.25;
 snk = 0.25;
 tweak = 0.25;

)" + two_on_a_link("0.25") + R"(
operation_group here :
[\\app\s,attach_all]
[\\app\f,attach_all]
[\\app\m,attach_all]
[\\app\n,attach_all]
[\\app\q,attach_all]
[\\app\v,attach_all]
[\\app\b,attach_all]
[\\app\c,attach_all]
[\\app\t,attach_all]
[\\app\u,attach_all]
;
operation_group there :
[\\app\a,attach_all]
[\\app\k,attach_all]
[\\app\w,attach_all]
;

absolute constraint : here on board.P0 ;
absolute constraint : there on board.P1 ;
)";

class Delay_memory_test : public Multi_fixture::Test {
 protected:
  // The name of an operation as the result names it: a copy of a Delay
  // too ("m_1" the original, "m_2" its first copy).
  static std::string name_of(const adequation_graph& g, adeq_id id) {
    const Adequationtypes::adeq_operation& op = Adequation_spec::operation_get(g, id);
    return AT::get_opn_full_display_name(g, id) +
           (AT::is_delay(op) ? "_" + std::to_string(op.t_opn_copy_index + 1) : std::string());
  }
  static adeq_id named(const adequation_graph& g, const std::string& name) {
    for (const auto [id, op] : g.operations)
      if (name_of(g, id) == name) return id;
    ADD_FAILURE() << "no operation " << name;
    return 0;
  }
};

// The schedule the driver gives (H = 8), every read before the next store:
//   P0  f_1 .25-.75  n_2 1-1.25  b_1 1.25-1.5  m_2 1.5-1.75  v_1 1.75-2  q_2 2-2.25
//       f_2 4.25-4.75  n_1 5-5.25  b_2 5.25-5.5  m_1 5.5-5.75  v_2 5.75-6  q_1 6-6.25
//   P1  a_1 0-.25  w_1 .25-.5  a_2 4-4.25  w_2 4.25-4.5
//   L   w_1.m .5-.75  f_1.y .75-1  n.o 1.25-1.5  m.o 1.75-2
//       w_2.m 4.5-4.75  n.o_1 5.25-5.5  m.o_1 5.75-6
// (m_2 stores first, m_1 is the original; a_1, b_1 and w_1 read the
// original's value of the hyper-period before; the copies of q store the
// value of the copy before, changed in place by v, reading it as they
// store.) Each case moves one operation or transfer and finds the read
// past the next store.
TEST_F(Delay_memory_test, FindsEveryReadPastTheNextStore) {
  struct move {
    const char* what;
    const char* moved;
    double to;
    const char* found;  // value, read, next store, behind
  };
  const move cases[] = {
      {"a right schedule", nullptr, 0.0, ""},
      {"the last copy's value sent after the first copy's store of the next hyper-period",
       "/Send_P0_P1(//app/m.o)_1", 9.5, "//app/m_1 /Send_P0_P1(//app/m.o)_1 //app/m_2 0.25\n"},
      {"a copy's value read after the next copy's store", "//app/b_2", 5.6, "//app/m_2 //app/b_2 //app/m_1 0.35\n"},
      {"the original's value of the hyper-period before read after the first copy's store", "//app/b_1", 1.6,
       "//app/m_1 //app/b_1 //app/m_2 0.35\n"},
      // (The transfer that brings the next copy's value waits for a_2.)
      {"on the reader's operator, a copy's value read by its main thread once the next copy's value came",
       "//app/a_2", 6.0, ""},
      {"on the reader's operator, a copy's value changed in place, sent on once the next copy's value came",
       "/Send_P1_P0(//app/w_2.m)", 5.5, "//app/n_2 /Send_P1_P0(//app/w_2.m) //app/n_1 0.25\n"},
      {"a value sent once its producer has run again", "/Send_P0_P1(//app/f_1.y)", 8.25,
       "//app/f_1 /Send_P0_P1(//app/f_1.y) //app/f_1 0.25\n"},
  };
  const adequation_graph unrolled = load(app);
  LM::Make_multi driver(Latency_adequation::silent_progress_box());
  const adequation_graph scheduled = driver.adequation(Adequation_spec::copy_graph(unrolled)).first;
  for (const move& c : cases) {
    SCOPED_TRACE(c.what);
    adequation_graph g = Adequation_spec::copy_graph(scheduled);
    if (c.moved != nullptr) {
      const adeq_id x = named(g, c.moved);
      const double length = Schedule::get_eefs(g, x) - AT::get_opn_esfs(g, x);
      AT::set_opn_esfs(g, x, c.to);
      AT::set_opn_eefs(g, x, c.to + length);
    }
    std::string found;
    const std::vector<Delay_memory::read_past_store> reads = Delay_memory::reads_past_next_store(g, 8.0);
    for (const Delay_memory::read_past_store& r : reads)
      found += name_of(g, r.value) + " " + name_of(g, r.read) + " " + name_of(g, r.next) + " " +
               Printf::sprintf("%g", r.behind) + "\n";
    EXPECT_EQ(found, c.found);
    // The driver holds the next copy back by as much; a value stored again
    // by its own producer is overwritten, for the reader past the transfer.
    const std::vector<LM::late_value> late = LM::overwritten_values(g, 8.0);
    ASSERT_EQ(late.size(), reads.size());
    for (std::size_t i = 0; i < late.size(); ++i)
      if (reads[i].next != reads[i].value) {
        const auto* t = std::get_if<LM::early_turn>(&late[i]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->copy, reads[i].next);
        EXPECT_DOUBLE_EQ(t->not_before, AT::get_opn_esfs(g, reads[i].next) + reads[i].behind);
      } else {
        const auto* o = std::get_if<LM::overwritten_read>(&late[i]);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(name_of(g, o->reader), "//app/k_1");
        EXPECT_EQ(o->read, reads[i].read);
      }
  }
}

// The first run finds a Delay read after its next store in every group (all
// on one processor, each Delay waits for the other's reader); each is moved
// to the other processor in the same run, so that the adequation runs the
// heuristic twice whatever the number of groups, not once more per group.
TEST_F(Delay_memory_test, TheDelaysReadLateAreMovedInOneRun) {
  for (const int groups : {1, 4}) {
    SCOPED_TRACE(groups);
    SetUp();
    const adequation_graph g = load(passed_round(groups, "0.25"));
    LM::Make_multi driver(Latency_adequation::silent_progress_box());
    int runs = 0;
    const auto [done, s] = Delay_memory::with_delays_apart(
        g,
        [&](const Delay_memory::placements& apart) {
          ++runs;
          return driver.adequation_with(g, apart);
        },
        // As the driver: the operations that the pre-assignment spreads may
        // go on any operator.
        [](const adequation_graph& h, adeq_id x) {
          return LM::detail::in_temporary_group(Adequation_spec::operation_get(h, x))
                     ? Adequation_core::operators_of_constraints({})
                     : Adequation_core::operators_constraint(h, x);
        });
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(Delay_memory::overwritten_delay_values(done).empty());
    TearDown();
  }
}

}  // namespace
