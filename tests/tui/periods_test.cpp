// Executives of schedules that run past their period, with Delays: through
// the program, then the executing oracle. A Delay stores its value once its
// readers have read the one before; in a schedule longer than the period,
// the readers of the next hyper-period must find the new value, a loop back
// to the Delay's input must keep its period, and the transient sequence
// must hand the loop the values it still reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "oracle.hpp"
#include "reload.hpp"
#include "support/control_loops.hpp"
#include "support/random_app.hpp"
#include "support/two_on_a_link.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class Periods : public Tui_fixture::Test {
 protected:
  // The application written as app.cvn in a directory of its own, run
  // through the program with -genexec.
  Tui_fixture::outcome generate(const std::string& name, const std::string& text,
                                const std::vector<std::string>& more = {}) {
    here = dir + "/" + name;
    fs::create_directories(here);
    Tui_fixture::write_file(here + "/app.cvn", text);
    options = more;
    std::vector<std::string> args = more;
    args.insert(args.end(), {"-genexec", "app.cvn"});
    return Tui_fixture::run(here, args);
  }
  // A control loop of the random family through `generate`: refused with a
  // message holding every part given, nothing written.
  // `edits`: texts replaced in the application first.
  void refused_loop(std::uint64_t seed, const std::string& name, const std::vector<std::string>& parts,
                    Random_app::variety v = Random_app::variety::delays,
                    const std::vector<std::pair<std::string, std::string>>& edits = {}) {
    std::string text = Random_app::generate(seed, v).cvn;
    for (const auto& [from, to] : edits) text = Tui_fixture::edit(text, from, to);
    const Tui_fixture::outcome g = generate(name, text);
    EXPECT_EQ(g.status, 2) << g;
    for (const std::string& part : parts) EXPECT_NE(g.err.find(part), std::string::npos) << part << "\n" << g.err;
    EXPECT_FALSE(fs::exists(here + "/app_adeq.cvn"));
  }
  // The oracle and the sequence checker on what `generate` wrote, which is
  // also what the saved result gives again.
  void runs_right(const std::string& libs = "") {
    // No operator runs two operations at once, nor more work than a
    // hyper-period holds.
    const Tui_fixture::outcome overlaps = Oracle::schedule_overlaps(here, "app", libs);
    EXPECT_EQ(overlaps.status, 0) << overlaps.out << overlaps.err;
    EXPECT_EQ(Reload::same_code(here, "app", options, libs), "");
    const Tui_fixture::outcome check = Oracle::sequence_check(here, "app", libs);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const Tui_fixture::outcome run = Oracle::run(here, "app", libs);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(", 0 error(s)"), std::string::npos) << run.out;
  }
  // The random control loops of these seeds (the variety with Delays),
  // each scheduled and right.
  void delay_loops_scheduled_right(const std::vector<std::uint64_t>& seeds) {
    for (const std::uint64_t seed : seeds) {
      SCOPED_TRACE(seed);
      const Random_app::application app = Random_app::generate(seed, Random_app::variety::delays);
      const Tui_fixture::outcome g = generate("loop_" + std::to_string(seed), app.cvn);
      ASSERT_EQ(g.status, 0) << g;
      runs_right();
    }
  }
  // A field of an operation's line in the saved result, "scheduled:
  // operator P1 <rank> <start> <order>", by the operation's full name: 2 the
  // operator, 4 the start.
  std::string field_of(const std::string& name, int n) {
    const std::string saved = Tui_fixture::read_file(here + "/app_adeq.cvn");
    const std::size_t at = saved.find("operation_scheduled " + name + ":\n");
    if (at == std::string::npos) return "";
    std::size_t field = saved.find("\nscheduled: ", at) + 1;
    for (int i = 0; i < n; ++i) field = saved.find(' ', field) + 1;
    return saved.substr(field, saved.find_first_of(" \n", field) - field);
  }
  double start_of(const std::string& name) {
    const std::string s = field_of(name, 4);
    return s.empty() ? -1.0 : std::stod(s);
  }
  // Each application, by name, scheduled and its executive right.
  void scheduled_right(const std::vector<std::pair<std::string, std::string>>& apps) {
    for (const auto& [name, text] : apps) {
      SCOPED_TRACE(name);
      const Tui_fixture::outcome g = generate(name, text);
      EXPECT_EQ(g.status, 0) << g;
      if (g.status == 0) runs_right();
    }
  }
  std::string here;
  std::vector<std::string> options;  // of the last `generate`
};

std::string with(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A sensor, a step of 3, a Delay and an actuator every 4 on two
// processors: the step's value crosses the link, and the Delay stores it
// at 6, after the period. The actuator, first on P1, was ranked before the
// Delay in the loop: it put out the value of two periods before.
const std::string read_onwards = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def actuator out :
 ? int v 0 ;

def algorithm app :
conditions: true;
references:
 sense s 4;
 step f 4;
 mem m 4;
 out b 4;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data m.o -> b.v;

def operator cpu :
gate link l0;
 sense = 1;
 step = 3;
 mem = 1;
 out = 1;

)" + two_on_a_link();

TEST_F(Periods, AReaderOfADelayWaitsForTheValueStoredInThePeriodBefore) {
  const Tui_fixture::outcome g = generate("read_onwards", read_onwards);
  ASSERT_EQ(g.status, 0) << g;
  // The Delay ends at 6: its readers of the next period start at 2 or later.
  EXPECT_EQ(start_of("//app/m"), 5.0);
  EXPECT_GE(start_of("//app/b"), 2.0);
  runs_right();
}

// The same step fed back its own value through the Delay: a control loop.
const std::string fed_back = with(with(read_onwards, " ? int x 0 ;\n ! int y 0 ;", " ? int x 0 ;\n ? int prev 1 ;\n ! int y 0 ;"),
                                  " strong_precedence_data m.o -> b.v;",
                                  " strong_precedence_data m.o -> b.v;\n strong_precedence_data m.o -> f.prev;");
const std::string apart = R"(
operation_group here :
[\\app\f,attach_all]
;
operation_group there :
[\\app\m,attach_all]
;

absolute constraint : here on board.P0 ;
absolute constraint : there on board.P1 ;
)";

// A loop through a Delay keeps its period when the step and the Delay
// together take no longer than it: spread over the two processors, the
// transfers there and back made it 5 of a period of 4; on one processor it
// takes 4, where the loop goes.
TEST_F(Periods, ALoopThroughADelayGoesOnOneProcessorWhereItKeepsItsPeriod) {
  const Tui_fixture::outcome g = generate("fits", fed_back);
  ASSERT_EQ(g.status, 0) << g;
  EXPECT_NE(field_of("//app/f", 2), "");
  EXPECT_EQ(field_of("//app/f", 2), field_of("//app/m", 2));
  runs_right();
}

// A loop that cannot keep its period: refused, with the loop, its length
// and the period, and nothing written. Kept apart by the user's groups, the
// step and its Delay need the transfers there and back: the loop takes at
// least 2 + 1 + 1 + 1 = 5 on the operators the constraints allow, which the
// refusal says rather than the 6 it takes as placed. So does a control
// loop of the random family (339) whose user's groups put the step on P0 and
// its Delay on P1, round the four copies of the Delay over the hyper-period:
// the step (4), the transfer to the Delay (1), the Delay (1) and the
// transfer back (1), 7 in every period 6, whatever the schedule. One whose
// operations may go elsewhere (210, of the family the random test runs) was
// refused as taking 10.5 as placed, longer than its period 8: that counted
// the waits between its operations. Its step, its Delay and the transfers
// between them take 5 as placed, within the period: the loop is not the
// cause, its step read too early is. Where the constraints keep a loop
// from its period, what fills a resource as placed is not the cause: of a
// loop (111) whose transfers fill the shared memory as placed, the refusal
// names the 5 its step, its Delay and the transfers between the operators
// of their groups take in every period 3. Where no run ends at all (69: the
// step on P0, its Delay on P3, a shared memory timing an int 0.5), the
// loop is still the cause, counted with the least transfer each way:
// 1.5 + 0.5 + 1 + 0.5 = 3.5 in every period 3, not the slow average that
// found no gap.
TEST_F(Periods, ALoopThroughADelayThatCannotKeepItsPeriodIsRefused) {
  struct row {
    std::string name, text, says;
  };
  for (const row& r : std::vector<row>{
           {"longer on one processor", with(fed_back, " step = 3;", " step = 4;"),
            "The loop //app/f -> //app/m -> //app/f through the Delay //app/m takes at least 5, longer than the "
            "period 4 of the Delay: no schedule keeps it."},
           {"kept apart by the user's groups", with(fed_back, " step = 3;", " step = 2;") + apart,
            "The loop //app/f -> //app/m -> //app/f through the Delay //app/m takes at least 5 with its operations "
            "on the one operator that the constraints allow each and the transfers between them as routed, longer "
            "than the period 4 of the Delay: no schedule found keeps it."}}) {
    SCOPED_TRACE(r.name);
    const Tui_fixture::outcome g = generate(r.name == "longer on one processor" ? "longer" : "apart", r.text);
    EXPECT_EQ(g.status, 2) << g;
    EXPECT_NE(g.err.find(r.says), std::string::npos) << g.err;
    for (const char* f : {"app_adeq.cvn", "P0.m4", "P1.m4", "app.m4"}) EXPECT_FALSE(fs::exists(here + "/" + f)) << f;
  }
  refused_loop(339, "constrained_rounds",
               {"The loop //loop339/f -> //loop339/m -> //loop339/f through the Delay //loop339/m takes at least 7 "
                "with its operations on the one operator that the constraints allow each and the transfers between "
                "them as routed, longer than the period 6 of the Delay: no schedule found keeps it."});
  // Without the precedence across periods that the family gives loop210
  // now (refused otherwise for the operations placed on P1).
  refused_loop(210, "as_placed",
               {"The operation //loop210/f would read the value that the Delay //loop210/m stores in the hyper-period "
                "before, starting 7.5 before it is there, and no placement tried lets it wait for it: no schedule "
                "found keeps it."},
               Random_app::variety::loops, {{" precedence k0 -> b;\n", ""}});
  refused_loop(111, "constrained_not_full",
               {"The loop //loop111/f -> //loop111/m -> //loop111/f through the Delay //loop111/m takes at least 5 "
                "with its operations on the one operator that the constraints allow each and the transfers between "
                "them as routed, longer than the period 3 of the Delay: no schedule found keeps it."},
               Random_app::variety::loops);
  refused_loop(69, "constrained_no_run",
               {"The loop //loop69/f -> //loop69/m -> //loop69/f through the Delay //loop69/m takes at least 3.5 "
                "with its operations on the one operator that the constraints allow each and the transfers between "
                "them as routed, longer than the period 3 of the Delay: no schedule found keeps it."},
               Random_app::variety::loops);
}

// A mode read after its next run by the transfers it conditions. In control
// loop 1377 (the family the random test runs) the mode k0_2, made on P1 at
// 8.5 and again at 24.5, chooses the branch whose step and Delay exchange
// their values over the broadcasting bus at 25 and 26.5: the executives of
// P2 (which receives one of them) and of P0 and P1 (which only follow them
// on the bus) test their own copy of the mode then, the next iteration's.
// P1's bus thread waited to free its copy until after it had followed the
// last of those transfers, which came after the send of the next value:
// its main thread, waiting to store that value, and the bus thread,
// waiting for it, deadlocked. Such a read counts as one past the next
// store, and the application, which no placement tried keeps, is refused.
TEST_F(Periods, AModeTestedOnTheBusAfterItsNextRunIsNotScheduledSo) {
  refused_loop(1377, "mode_tested_late", {"would read the value"}, Random_app::variety::loops);
}

// A Delay that only feeds forward: the slow average stores into it, the
// filter reads it back every 5 on three processors mostly idle. The
// schedule runs past its hyper-period of 15, and the filter's first copy
// must wait for the store of the hyper-period before: its three copies and
// the store take 14.75, which fit with no transfer between them, and not
// with the value carried over the bus (15.25). Held back round after round
// where the first run put it, the filter was refused 0.25 short; it goes
// with the Delay on one processor instead.
const std::string feeds_forward = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm filt :
 ? int x 0 ;
 ! int y 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm avg :
 ? int[3] w 0 ;
 ! int m 0 ;

def actuator show :
 ? int v 0 ;

def algorithm top :
conditions: true;
references:
 sense s 5;
 step f 5;
 avg a 15;
 show o 15;
 mem n 15;
 filt q 5;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data s.v -> f.prev;
 strong_precedence_data f.y -> a.w;
 strong_precedence_data a.m -> o.v;
 strong_precedence_data a.m -> n.i;
 strong_precedence_data n.o -> q.x;

def operator any :
gate bus b0;
 sense = 0.5;
 filt = 3.75;
 step = 2.5;
 mem = 1;
 avg = 1;
 show = 1;
 Implode_int = 0;
 Explode_int = 0;
 Implode = 0;
 Explode = 0;

def media bus :
sammp;
 int = 1.5;

def architecture board :
operators:
 any P0;
 any P1;
 any P2;
 main operator P0;
medias:
 bus L no_broadcast;
connections:
 P0.b0 L;
 P1.b0 L;
 P2.b0 L;

main algorithm top;
main architecture board;
)";

// An architecture of two processors of the operator cpu (gate g0) on a
// shared memory, whose int transfers take `transfer` (a write, then a read)
// and its synchronisations `synchro`, with the main algorithm top.
std::string two_on_shared_memory(const std::string& transfer, const std::string& synchro = "0.5") {
  return R"(def media shm :
ram;
 int = )" + transfer + R"(;
 prec_synchro = )" + synchro + R"(;

def architecture board :
operators:
 cpu P0;
 cpu P1;
 main operator P0;
medias:
 shm M;
connections:
 P0.g0 M;
 P1.g0 M;

main algorithm top;
main architecture board;
)";
}

// The filter g reads the Delay m, whose store ends past the period 3 (the
// step's value crosses the shared memory), and feeds the actuator o. Held
// back on the Delay's processor, g waits there, and the actuator, put by
// the first run on the other processor, would wait for g's value carried
// over past twice the period: it goes where g is.
const std::string forward_then_out = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def actuator out :
 ? int v 0 ;

def algorithm filt :
 ? int x 0 ;
 ! int y 0 ;

def algorithm top :
conditions: true;
references:
 sense s 3;
 step f 3;
 mem m 3;
 out o 3;
 filt g 3;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data m.o -> g.x;
 strong_precedence_data g.y -> o.v;

def operator cpu :
gate shm g0;
 sense = 1;
 step = 1.5;
 mem = 1;
 out = 0.5;
 filt = 0.5;
 Explode = 0;
 Implode = 0;
 Implode_int = 0;

)" + two_on_shared_memory("1", "0");

TEST_F(Periods, AReaderOfADelayThatOnlyFeedsForwardIsHeldBackNotRefused) {
  struct row {
    std::string name, text, reader, delay;
  };
  for (const row& r : std::vector<row>{{"forward", feeds_forward, "//top/q_1", "//top/n"},
                                       {"forward_then_out", forward_then_out, "//top/g", "//top/m"}}) {
    SCOPED_TRACE(r.name);
    const Tui_fixture::outcome g = generate(r.name, r.text);
    ASSERT_EQ(g.status, 0) << g;
    EXPECT_NE(field_of(r.reader, 2), "");
    EXPECT_EQ(field_of(r.reader, 2), field_of(r.delay, 2));
    runs_right();
  }
}

// Control loops of the random family whose slow Delay only feeds forward to
// a fast filter, refused as the filter reading the Delay's value before it
// is there:
//  - 528: the user puts the filter h on P2 and the Delay n on P3; the
//    average a that feeds n went on P1, behind a transfer of the gathered
//    window that queued after the filter's transfers: each round held the
//    filter back, n stored as much later. What feeds n goes beside it
//    (hand schedule: a on P3 once f's last value is there, h every 8 from
//    3.5).
//  - 645: the Delay n on P2, the filter h on P1; the average went on P1
//    too, after the gathered window crossed a link, and each round the
//    filter held back took the gaps it needed there. Beside n on P2 it
//    stores in time.
//  - 867: refused as its loop through the fast Delay m finding the bus full
//    as placed; with the average that feeds the slow Delay n kept beside n
//    in every round, the readers of both are held back in time. Then kept
//    with P0 running s, f, g, m and b every 4: 9 of every hyper-period 8,
//    which its executive could never keep up with; made again with every
//    operation kept off the next hyper-period's, g and b go on P2.
TEST_F(Periods, ARandomLoopWhoseDelayOnlyFeedsForwardIsScheduled) {
  delay_loops_scheduled_right({528, 645, 867});
}

// Random control loops whose first schedule left an operator more work than
// a hyper-period holds, which their executive could never keep up with:
// made again with each operation kept off the next hyper-period's and no
// operator given more than the hyper-period, each is scheduled within it.
TEST_F(Periods, RandomLoopsThatOverloadedAnOperatorAreScheduledWithinTheHyperPeriod) {
  delay_loops_scheduled_right({43, 137, 197});
}

// Loops through a Delay whose operations fit their period, with the
// transfers a placement needs; each has a schedule found by hand.
//  - "slow Delay": the slow Delay m (period 6) read by the fast step f
//    (period 3), which feeds the slow average a storing into m; two
//    processors on a bus without broadcast. Hand schedule: P0 s 0..0.5,
//    f 0.5..1.5 every 3, a 4.5..5.5, m 5.5..6; the actuator on P1, f.y on
//    the bus 1.5..2 every 3. Refused as taking 8 as placed, the actuator's
//    repetitions on the loop's processor pushing the Delay past the
//    sensor's next run: the loop's processor is cleared for it.
//  - "fed back, slow average": f and m take the period 6 exactly, the
//    average 5 of 18 goes on another processor once the third f.y is there.
const std::string slow_delay = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def algorithm avg :
 ? int[2] w 0 ;
 ! int m 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def actuator show :
 ? int v 0 ;

def algorithm top :
conditions: true;
references:
 sense s 3;
 step f 3;
 avg a 6;
 mem m 6;
 show k 3;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data m.o -> f.prev;
 strong_precedence_data f.y -> a.w;
 strong_precedence_data a.m -> m.i;
 strong_precedence_data f.y -> k.v;

def operator any :
gate bus b0;
 sense = 0.5;
 step = 1;
 avg = 1;
 mem = 0.5;
 show = 0.5;
 Implode_int = 0;
 Explode_int = 0;
 Implode = 0;
 Explode = 0;

def media bus :
sammp;
 int = 0.5;

def architecture board :
operators:
 any P0;
 any P1;
 main operator P0;
medias:
 bus L no_broadcast;
connections:
 P0.b0 L;
 P1.b0 L;

main algorithm top;
main architecture board;
)";
const std::string full_period = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def algorithm avg :
 ? int[3] w 0 ;
 ! int m 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def actuator show :
 ? int v 0 ;

def algorithm top :
conditions: true;
references:
 sense s 6;
 step f 6;
 mem m 6;
 avg a 18;
 show o 18;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data m.o -> f.prev;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data f.y -> a.w;
 strong_precedence_data a.m -> o.v;

def operator any :
gate bus b0;
 sense = 0.5;
 step = 4.5;
 mem = 1.5;
 avg = 5;
 show = 1;
 Implode_int = 0;
 Explode_int = 0;
 Implode = 0;
 Explode = 0;

def media bus :
sammp;
 int = 0.5;

def architecture board :
operators:
 any P0;
 any P1;
 any P2;
 main operator P0;
medias:
 bus L broadcast;
connections:
 P0.b0 L;
 P1.b0 L;
 P2.b0 L;

main algorithm top;
main architecture board;
)";

// On shared memory, a value crosses as a write and a read. Each of these
// has a right schedule, here by hand with the Delays apart from their
// readers as the placements named below put them:
//  - "slow Delay read back": a fed-back step f (3) with its Delay m (0.5)
//    every 6, the gathering a (3) of three f.y storing at the slow period 18
//    into a second Delay n, read by the fast filter h (1.5) and its actuator
//    c. Hand schedule: P0 s 0..0.5, f 0.5..3.5, b 3.5..4, m 4..4.5 every 6;
//    M f.y written 3.5..4 and read onto P1 4..4.5 every 6; P1 a 16.5..19.5,
//    n 19.5..20, h 2..3.5 and c 3.5..4 every 6, h reading the value n
//    stored in the hyper-period before.
//  - "slow loop": the loop at the slow period 8, step f (2) and Delay m
//    (1.5) 3.5 of it, reads two values of the sensor of period 4, whose
//    filter q (1) and actuator o1 keep their own period; o2 puts out the
//    Delay's value. Hand schedule: P0 s 0..0.5, q 2.5..3.5, o1 3.5..4 every
//    4, f 4.5..6.5, o2 8.5..9 (the P0 copy of m's value read 3..4 of the
//    hyper-period before); M f.y written 6.5..7.5 and read onto P1
//    7.5..8.5, m.o written 10..11 and read onto P0 11..12; P1 m 8.5..10.
//    The loop takes 2 + 1 + 1 + 1.5 + 1 + 1 = 7.5 of 8. The filter has to
//    wait for f there: right after the sensor, it leaves f the time up to
//    the next sensor run only, and o2 the gap after the next hyper-period's
//    first filter, at 18.
const std::string slow_delay_read_back = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def actuator out :
 ? int v 0 ;

def algorithm filt :
 ? int x 0 ;
 ! int y 0 ;

def algorithm gather :
 ? int[3] x 0 ;
 ! int y 0 ;

def algorithm top :
conditions: true;
references:
 sense s 6;
 step f 6;
 mem m 6;
 out b 6;
 gather a 18;
 mem n 18;
 filt h 6;
 out c 6;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data m.o -> f.prev;
 strong_precedence_data m.o -> b.v;
 strong_precedence_data f.y -> a.x;
 strong_precedence_data a.y -> n.i;
 strong_precedence_data n.o -> h.x;
 strong_precedence_data h.y -> c.v;

def operator cpu :
gate shm g0;
 sense = 0.5;
 step = 3;
 mem = 0.5;
 out = 0.5;
 filt = 1.5;
 gather = 3;
 Explode = 0;
 Implode = 0;
 Implode_int = 0;

)" + two_on_shared_memory("0.5");
const std::string slow_loop = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm filt :
 ? int x 0 ;
 ! int y 0 ;

def algorithm step :
 ? int[2] x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def actuator show :
 ? int v 0 ;

def algorithm top :
conditions: true;
references:
 sense s 4;
 filt q 4;
 show o1 4;
 step f 8;
 mem m 8;
 show o2 8;
dependences:
 strong_precedence_data s.v -> q.x;
 strong_precedence_data q.y -> o1.v;
 strong_precedence_data s.v -> f.x;
 strong_precedence_data m.o -> f.prev;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data m.o -> o2.v;

def operator cpu :
gate shm g0;
 sense = 0.5;
 filt = 1;
 step = 2;
 mem = 1.5;
 show = 0.5;
 Implode_int = 0;
 Explode_int = 0;
 Implode = 0;
 Explode = 0;

)" + two_on_shared_memory("1");

// The medium of an application of the table as a shared memory.
std::string on_shared_memory(std::string text) {
  text = with(with(text, "gate bus b0;", "gate shm b0;"), "def media bus :\nsammp;", "def media shm :\nram;");
  for (const char* m : {" bus L broadcast;", " bus L no_broadcast;"})
    if (text.find(m) != std::string::npos) text = with(text, m, " shm L;");
  return text;
}

// The operations named put on P0, those of `apart` on P1.
std::string placed(const std::string& text, const std::vector<std::string>& on_p0, const std::vector<std::string>& apart) {
  std::string groups = "\noperation_group g0 :\n";
  for (const std::string& n : on_p0) groups += "[\\\\top\\" + n + ",attach_ref]\n";
  groups += ";\noperation_group g1 :\n";
  for (const std::string& n : apart) groups += "[\\\\top\\" + n + ",attach_ref]\n";
  return text + groups + ";\n\nabsolute constraint : g0 on board.P0 ;\nabsolute constraint : g1 on board.P1 ;\n";
}

TEST_F(Periods, LoopsThatFitTheirPeriodAreScheduled) {
  scheduled_right({{"slow_delay", slow_delay},
                   {"full_period", full_period},
                   {"slow_delay-shared", on_shared_memory(slow_delay)},
                   {"full_period-shared", on_shared_memory(full_period)},
                   {"slow_delay_read_back", slow_delay_read_back},
                   {"slow_loop", slow_loop}});
}

// The slow Delay read back with the user's constraints as its hand schedule
// places them: the step and its Delay on P0, the slow Delay on P1. The first
// run put the first copy of the step's actuator on P1 and its other copies
// on P0, where it and the filter's copies held back for the slow Delay's
// value left the gathering no gap of its length, and the application was
// refused as running past twice the hyper-period 18 (c starting at 37). The
// operations free to go anywhere, each on the operator with the most room,
// leave it one.
TEST_F(Periods, ALoopOnSharedMemoryConstrainedAsByHandIsScheduled) {
  scheduled_right({{"slow_delay_read_back", placed(slow_delay_read_back, {"f", "m"}, {"n"})}});
}

// Two Delays that pass their values round: `t` changes a's value in place,
// b stores it, and a stores b's. Each Delay waits for its readers, b for t's
// reading of a's memory too, so one of them has to come first: all on P0, a
// stored b's value before b read the one `t` had changed in a's memory, and
// b stored a value one period too new. The Delay read late goes on the
// other processor, where it reads a copy sent before a stores; with one
// processor only, no order of the two keeps both values, and the
// adequation is refused, naming that processor, as it is when the user's
// groups keep both Delays there.
const std::string passed_round = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm turn :
 ? int x 0 ;
 & int m 1 ;

def actuator show :
 ? int v 0 ;

def algorithm app :
conditions: true;
references:
 sense s 6;
 mem a 6;
 mem b 6;
 turn t 6;
 show k 6;
dependences:
 strong_precedence_data s.v -> t.x;
 strong_precedence_data a.o -> t.m;
 strong_precedence_data t.m -> b.i;
 strong_precedence_data b.o -> a.i;
 strong_precedence_data b.o -> k.v;

def operator cpu :
gate link l0;
 sense = 1;
 mem = 1;
 turn = 1;
 show = 1;

)" + two_on_a_link();

// The application without its periods: the mono-period driver.
std::string without_periods(std::string text) {
  for (const char* r : {" s", " a", " b", " t", " k"}) text = with(text, std::string(r) + " 6;", std::string(r) + ";");
  return text;
}

// With only P0.
std::string one_processor(const std::string& text) {
  return with(with(text, " cpu P1;\n", ""), " P1.l0 L;\n", "");
}

// P1 runs the Delays and the actuator only, slower: the heuristic puts the
// Delays on P0 first.
std::string slow_second(const std::string& text) {
  return with(with(text, "def media link :", "def operator dsp :\ngate link l0;\n mem = 3;\n show = 3;\n\ndef media link :"),
              " cpu P1;", " dsp P1;");
}

TEST_F(Periods, DelaysThatPassTheirValuesRoundThroughAnInOutPortAreKeptApart) {
  const std::string read_late =
      "The operation //app/b would read on P0 the value of the Delay //app/a, changed in place by //app/t, after the "
      "Delay has stored its next value there: they wait for each other's readers, and ";
  const std::string alone = read_late + "P0 is the only operator where they may run: no schedule found keeps it.";
  const std::string together = "\noperation_group both :\n[\\\\app\\a,attach_all]\n[\\\\app\\b,attach_all]\n;\n"
                               "absolute constraint : both on board.P0 ;\n";
  struct row {
    std::string name, text, refusal;
  };
  for (const row& r : std::vector<row>{
           {"periods", passed_round, ""},
           {"periods-slow", slow_second(passed_round), ""},
           {"mono-slow", without_periods(slow_second(passed_round)), ""},
           {"periods-alone", one_processor(passed_round), alone},
           {"mono-alone", without_periods(one_processor(passed_round)), alone},
           {"periods-together", passed_round + together, alone},
       }) {
    SCOPED_TRACE(r.name);
    const Tui_fixture::outcome g = generate(r.name, r.text);
    if (!r.refusal.empty()) {
      EXPECT_EQ(g.status, 2) << g;
      EXPECT_NE(g.err.find(r.refusal), std::string::npos) << g.err;
      for (const char* f : {"app_adeq.cvn", "P0.m4", "app.m4"}) EXPECT_FALSE(fs::exists(here + "/" + f)) << f;
      continue;
    }
    ASSERT_EQ(g.status, 0) << g;
    EXPECT_NE(field_of("//app/a", 2), "");
    EXPECT_NE(field_of("//app/b", 2), field_of("//app/a", 2));
    runs_right();
  }
}

std::string example_dir() { return std::string(CORVANE_SOURCE_DIR) + "/examples"; }

// The two multi-period examples, each with a Delay added before its
// actuator: their schedules run past the period, and the actuator read the
// value of two periods before.
TEST_F(Periods, TheMultiPeriodExamplesWithADelayRunRight) {
  struct row {
    std::string name, type, before, after, period, durations;
  };
  for (const row& r : std::vector<row>{
           {"multiperiod", "float", " slow_actuator a 8;", " strong_precedence_data avg.mean -> a.command;", "8",
            " slow_actuator = 1;\n"},
           {"multirate", "int", " motor m 10;", " strong_precedence_data c.command -> m.command;", "10",
            " logger = 1;\n"}}) {
    SCOPED_TRACE(r.name);
    here = dir + "/" + r.name;
    fs::create_directories(here);
    std::string text = Tui_fixture::read_file(example_dir() + "/" + r.name + ".cvn");
    const std::string reader = r.before.substr(1, r.before.find(' ', 1) - 1);  // the actuator's definition
    const std::string ref = r.before.substr(r.before.find(' ', 1) + 1, 1);     // its reference
    text = with(text, "def actuator " + reader + " :",
                "def memory hold [1..1] :\n ? " + r.type + " i 0 ;\n ! " + r.type + " o 0 ;\n\ndef actuator " + reader +
                    " :");
    text = with(text, r.before, " hold h " + r.period + ";\n" + r.before);
    const std::string source = r.after.substr(24, r.after.find(" -> ") - 24);
    text = with(text, r.after,
                " strong_precedence_data " + source + " -> h.i;\n strong_precedence_data h.o -> " + ref + "." +
                    r.after.substr(r.after.rfind('.') + 1));
    text = with(text, r.durations, r.durations + " hold = 1;\n");
    Tui_fixture::write_file(here + "/app.cvn", text);
    const std::string libs = example_dir() + "/libs";
    const Tui_fixture::outcome g = Tui_fixture::run(here, {"-libs", libs, "-genexec", "app.cvn"});
    ASSERT_EQ(g.status, 0) << g;
    // The schedule runs past the period: the processor files have a
    // transient sequence.
    bool transient = false;
    for (const std::string& f : Oracle::processor_files(here))
      transient = transient || Tui_fixture::read_file(here + "/" + f).find("  trans_\n") != std::string::npos;
    EXPECT_TRUE(transient);
    runs_right(libs);
  }
}

// A schedule that runs past twice its hyper-period: one transient sequence
// before the loop cannot hold it. Control loops of the random family:
//  - 76: the Delay's value goes to its reader over a broadcasting bus after
//    the reader was held back; its dependences would let it end by 5.5 on
//    the fastest operators without transfers, but no placement tried does,
//    which the refusal says with what that bound leaves out;
//  - 774: the user's constraints put the step, its Delay and their readers
//    on processors of their own, and their transfers take 4 of every
//    hyper-period of 3 on the shared memory: the refusal names it.
//  - 945: its Delays only feed forward, but the user's constraints put the
//    step and its filter on P0, their sensor and actuator on P1 and the
//    Delays on P2, which reaches P0 only through P1: the link L0 between P0
//    and P1 carries 9 values of 1 in every hyper-period 6, each
//    hyper-period later than the one before; the refusal names the link.
// A reader of a Delay that only feeds forward, constrained the same way
// (981), is refused naming the full medium rather than the reader alone.
TEST_F(Periods, AScheduleRunningPastTwiceTheHyperPeriodIsRefused) {
  refused_loop(76, "past",
               {"The schedule runs past twice the hyper-period 6 (",
                ") with every placement tried, though its dependences, each operation on its fastest operator and no "
                "transfer counted, let every operation start by 5.5: the transient sequence before the loop, one "
                "hyper-period long, cannot hold it, and no schedule found keeps within it."});
  refused_loop(774, "past_full",
               {"The schedule runs past twice the hyper-period 3 (",
                ") with every placement tried: the transfers placed on M take 4 of every hyper-period 3 there, and no "
                "placement tried spreads them; the transient sequence before the loop, one hyper-period long, cannot "
                "hold it, and no schedule found keeps within it."});
  refused_loop(945, "full_link",
               {"The schedule runs past twice the hyper-period 6 (",
                ") with every placement tried: the transfers placed on L0 take 9 of every hyper-period 6 there, and no "
                "placement tried spreads them; the transient sequence before the loop, one hyper-period long, cannot "
                "hold it, and no schedule found keeps within it."});
  refused_loop(981, "reader_full",
               {"The operation //loop981/g would read the value that the Delay //loop981/m stores in the hyper-period "
                "before, starting 2 before it is there, and the transfers placed on M take 4 of every hyper-period 3 "
                "there, and no placement tried spreads them: no schedule found keeps it."});
}

// Control loops of the random family whose first run found no gap for a
// constrained operation on its operator:
//  - 18: two Delays that only feed forward; the user puts the step, its
//    sensor and the Delay's reader on P0, which they leave 1 of every 8.
//    The heuristic put the slow Delay's readers there first, the reader
//    constrained there found no gap left, and the application was refused
//    as having no schedule. The operations free to go anywhere go where
//    there is most room instead.
//  - 144: the loop back to the slow Delay cannot keep its period on any
//    operator, which is the cause named, not the gap.
TEST_F(Periods, AConstrainedOperationThatFindsNoGapLeavesTheOthersWhereThereIsRoom) {
  const Random_app::application app = Random_app::generate(18, Random_app::variety::delays);
  ASSERT_NE(app.cvn.find("absolute constraint"), std::string::npos);
  const Tui_fixture::outcome g = generate("room", app.cvn);
  ASSERT_EQ(g.status, 0) << g;
  runs_right();
  refused_loop(144, "no_gap",
               {"The loop //loop144/h -> //loop144/f -> //loop144/Implode_a -> //loop144/a -> //loop144/n -> "
                "//loop144/h through the Delay //loop144/n takes at least ",
                "longer than the period "});
}

// A control loop of the random family (274) whose Delay's value goes to
// P0, where the Delay's first value is written too: P0's communication
// thread may receive the Delay's value as soon as it starts, and the main
// thread wrote the first value after starting it, over the value received
// when the thread came first (a run with pauses read the first value where
// the received one was due). The first value is written before the thread
// starts.
TEST_F(Periods, AFirstValueThatACommunicationThreadMayReceiveAtOnceIsWrittenBeforeItStarts) {
  const Random_app::application app = Random_app::generate(274, Random_app::variety::delays);
  const Tui_fixture::outcome g = generate("first_value", app.cvn);
  ASSERT_EQ(g.status, 0) << g;
  const std::string p0 = Tui_fixture::read_file(here + "/P0.m4");
  ASSERT_NE(p0.find("read_(_s_loop274_m_o,_loop274_m_o)"), std::string::npos) << p0;
  const std::size_t first = p0.find("  mem(_loop274_f_1_y,_loop274_m_o)\n"), spawn = p0.find("  spawn_thread_(");
  ASSERT_NE(first, std::string::npos) << p0;
  EXPECT_LT(first, spawn) << p0;
  runs_right();
}

// A value whose transfer would come after its producer has run again, a
// hyper-period later: a control loop of the random family whose loop fills
// its processor, the other readers' transfers more than the shared memory
// carries in a hyper-period. The executive deadlocked, the producer waiting
// for its last value to be sent. Refused, the shared memory being the
// cause: of the resources full as placed in the run the refusal reads (the
// loop's processor, where one placement put a reader and its Delay too),
// it is the one full in the most runs made.
TEST_F(Periods, AValueCarriedAfterItsProducerHasRunAgainIsRefused) {
  refused_loop(8817, "carried",
               {"The loop //loop8817/f -> //loop8817/m -> //loop8817/f through the Delay //loop8817/m takes at least "
                "4, within the period 4 of the Delay, but the transfers placed on M take"});
}

// A mode of the slow period chooses the average that gathers a window of
// two samples of the fast one: the application without its architecture.
const std::string gathered_by_mode = R"(corvane_version : "7.0.8"

def sensor modesw :
 ! int mode 0 ;

def sensor sense :
 ! int v 0 ;

def algorithm avg :
 ? int[2] w 0 ;
 ! int m 0 ;

def algorithm pick :
 ? int mode 0 ;
 ? int[2] w 1 ;
 ! int y 0 ;
conditions: mode = 0;
references:
 avg a 8;
dependences:
 strong_precedence_data w -> a.w;
 strong_precedence_data a.m -> y;
conditions: mode = 1;
references:
 avg b 8;
dependences:
 strong_precedence_data w -> b.w;
 strong_precedence_data b.m -> y;

def actuator out :
 ? int v 0 ;

def algorithm app :
conditions: true;
references:
 modesw k 8;
 sense s 4;
 pick p 8;
 out o 8;
dependences:
 strong_precedence_data k.mode -> p.mode;
 strong_precedence_data s.v -> p.w;
 strong_precedence_data p.y -> o.v;

)";

// A mode of the slow period choosing the average a window of the fast
// samples goes to: the window is gathered (imploded) under the mode of the
// alternative it goes to. The implodes ran under the mode without reading
// it, and the generation stopped on a condition it could not find.
TEST_F(Periods, AModeAtASlowPeriodChoosesWhereFastValuesAreGathered) {
  const std::string text = gathered_by_mode + R"(def operator cpu :
gate link l0;
 modesw = 0.5;
 sense = 0.5;
 avg = 1;
 out = 0.5;
 CondI = 0;
 CondO = 0;
 Implode_int = 0;

def media link :
sampp;
 int = 0.5;

def architecture board :
operators:
 cpu P0;
 main operator P0;
medias:
 link L no_broadcast;
connections:
 P0.l0 L;

main algorithm app;
main architecture board;
)";
  for (const auto& [name, options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"mode_slow", {}}, {"mode_slow_chrono", {"-chrono", "-operations"}}}) {
    SCOPED_TRACE(name);
    const Tui_fixture::outcome g = generate(name, text, options);
    ASSERT_EQ(g.status, 0) << g;
    runs_right();
  }
}

// A mode of the slow period read by the operations of the alternative it
// chooses and by the condition output after them, in a schedule that runs
// past its hyper-period: the sensor that gives the mode runs again before
// the last of them has tested it. On one operator the value was read after
// the mode's next run had overwritten it (the output took the branch the
// next mode named, or none); the test of a condition reads the value as a
// dependence with data does.
const std::string mode_read_late = R"(corvane_version : "7.0.8"

def sensor modesw :
 ! int mode 0 ;

def sensor sense :
 ! int v 0 ;

def algorithm avg :
 ? int[2] w 0 ;
 ! int m 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def algorithm filt :
 ? int x 0 ;
 ! int y 0 ;

def algorithm pick :
 ? int mode 0 ;
 ? int x 1 ;
 ! int y 0 ;
conditions: mode = 0;
references:
 step ga 8;
dependences:
 strong_precedence_data x -> ga.x;
 strong_precedence_data x -> ga.prev;
 strong_precedence_data ga.y -> y;
conditions: mode = 1;
references:
 filt gb 8;
dependences:
 strong_precedence_data x -> gb.x;
 strong_precedence_data gb.y -> y;

def actuator out :
 ? int v 0 ;

def algorithm top :
conditions: true;
references:
 modesw k 8;
 sense s 4;
 avg a 8;
 pick p 8;
 out o 8;
dependences:
 strong_precedence_data k.mode -> p.mode;
 strong_precedence_data s.v -> a.w;
 strong_precedence_data a.m -> p.x;
 strong_precedence_data p.y -> o.v;

)";
const std::string mode_cpu = R"(def operator cpu :
gate link l0;
 modesw = 0.5;
 sense = 0.5;
 avg = 1;
 step = 2.5;
 filt = 1.5;
 out = 0.5;
 CondI = 0;
 CondO = 0;
 Implode_int = 0;
 Implode = 0;

)";

// The architectures the mode is tried on: two operators on a link, one
// operator, two and three operators on a bus with and without broadcast.
std::string mode_architecture(int operators, const std::string& medium) {
  const bool link = medium == "link";
  std::string gate = link ? "gate link l0;" : "gate bus l0;";
  std::string t = mode_cpu;
  t.replace(t.find("gate link l0;"), 13, gate);
  t += link ? "def media link :\nsampp;\n int = 0.5;\n\n" : "def media bus :\nsammp;\n int = 0.5;\n\n";
  t += "def architecture board :\noperators:\n";
  for (int i = 0; i < operators; ++i) t += " cpu P" + std::to_string(i) + ";\n";
  t += " main operator P0;\nmedias:\n";
  t += link ? " link L no_broadcast;\n" : " bus L " + medium + ";\n";
  t += "connections:\n";
  for (int i = 0; i < operators; ++i) t += " P" + std::to_string(i) + ".l0 L;\n";
  return t + "\nmain algorithm top;\nmain architecture board;\n";
}

TEST_F(Periods, AModeIsTestedBeforeItsProducerRunsAgain) {
  scheduled_right({{"mode_link", mode_read_late + mode_architecture(2, "link")},
                   {"mode_alone", mode_read_late + mode_architecture(1, "link")},
                   {"mode_bus2", mode_read_late + mode_architecture(2, "broadcast")},
                   {"mode_bus3", mode_read_late + mode_architecture(3, "no_broadcast")}});
  // On one operator, the mode's next run comes after the condition output
  // has tested it.
  generate("mode_order", mode_read_late + mode_architecture(1, "link"));
  EXPECT_GE(start_of("//top/k") + 8, start_of("//top/p/CondO0")) << Tui_fixture::read_file(here + "/app_adeq.cvn");
}

// A mode chooses which of two averages gathers the two values of a sensor
// twice as fast as it. The condition output tests the mode after the
// average, whose way from the mode passes the gathering of both values, a
// period apart: holding the mode back to keep its value until then holds
// the condition output back by as much, unless that way waits for no
// transfer.
const std::string mode_after_gathering = gathered_by_mode + R"(def operator cpu :
gate shm s0;
 modesw = 0.5;
 sense = 2;
 avg = 3;
 out = 0.5;
 CondI = 0;
 CondO = 0;
 Implode_int = 0;

)";

TEST_F(Periods, AModeIsTestedBeforeItsProducerRunsAgainAfterAGathering) {
  // A shared memory, a bus and a link (which joins two operators at most).
  const struct {
    const char* medium;
    int operators;
  } cases[] = {{"ram", 1}, {"ram", 2}, {"ram", 3}, {"sammp", 1}, {"sammp", 2},
               {"sammp", 3}, {"sampp", 1}, {"sampp", 2}};
  for (const auto& c : cases) {
    std::string t = mode_after_gathering + "def media shm :\n" + c.medium + ";\n int = 0.5;\n\n" +
                    "def architecture board :\noperators:\n";
    for (int i = 0; i < c.operators; ++i) t += " cpu P" + std::to_string(i) + ";\n";
    t += " main operator P0;\nmedias:\n shm M;\nconnections:\n";
    for (int i = 0; i < c.operators; ++i) t += " P" + std::to_string(i) + ".s0 M;\n";
    t += "\nmain algorithm app;\nmain architecture board;\n";
    const std::string name = std::string(c.medium) + std::to_string(c.operators);
    SCOPED_TRACE(name);
    const Tui_fixture::outcome g = generate(name, t);
    EXPECT_EQ(g.status, 0) << g;
    if (g.status != 0) continue;
    EXPECT_GE(start_of("//app/k") + 8, start_of("//app/p/CondO0")) << Tui_fixture::read_file(here + "/app_adeq.cvn");
    runs_right();
  }
}

// An application whose medium times no precedence, and that needs none: the
// adequation placed the copies of an operation on two operators, whose
// precedence then had to cross the medium, and ended asking for the
// duration of a transfer that the application does not make.
TEST_F(Periods, NoTransferOfAKindTheApplicationDoesNotMakeIsAskedFor) {
  const std::string no_precedence_transfer = Tui_fixture::data("no_precedence_transfer.cvn");
  const Tui_fixture::outcome g = generate("no_prec", no_precedence_transfer);
  ASSERT_EQ(g.status, 0) << g;
  EXPECT_EQ(g.err.find("Unable_To_Transfer"), std::string::npos) << g;
  runs_right();
  // A precedence the user's groups put across the medium still needs its
  // duration, and the program says which one.
  std::string forced = with(no_precedence_transfer, " strong_precedence_data h.y -> b.v;",
                            " strong_precedence_data h.y -> b.v;\n precedence s -> b;");
  forced += "operation_group g0 :\n[\\\\top\\s,attach_all]\n;\noperation_group g1 :\n[\\\\top\\b,attach_all]\n;\n\n"
            "absolute constraint : g0 on board.P0 ;\nabsolute constraint : g1 on board.P1 ;\n";
  const Tui_fixture::outcome f = generate("prec_needed", forced);
  EXPECT_EQ(f.status, 2) << f;
  EXPECT_NE(f.err.find("Data of type prec_synchro must be transferred on the medium L, whose definition shm has "
                       "no duration for that type"),
            std::string::npos)
      << f;
  EXPECT_NE(f.err.find("One passes from //top/s to //top/b, which no operator may both run (the first on P0, the "
                       "second on P1)."),
            std::string::npos)
      << f;
}

// A Constant read by a slow step in a schedule that runs past its
// hyper-period: the sensor and filter of period 4 feed the average of two
// values at 8, which the step reads with the Constant's value and ends past
// 8. The Constant's function was called in the initialisation and again as
// the first line of the transient sequence.
const std::string constant_read_late = R"(corvane_version : "7.0.8"

def constant gain :
 ! int k 0 ;

def sensor sense :
 ! int v 0 ;

def algorithm filt :
 ? int x 0 ;
 ! int y 0 ;

def algorithm avg :
 ? int[2] w 0 ;
 ! int m 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def algorithm top :
conditions: true;
references:
 gain k 8;
 sense s 4;
 filt f 4;
 avg a 8;
 step g 8;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data f.y -> a.w;
 strong_precedence_data k.k -> g.prev;
 strong_precedence_data a.m -> g.x;

def operator cpu :
gate shm g0;
 gain = 0.5;
 sense = 0.5;
 filt = 2;
 avg = 1.5;
 step = 1;
 Implode_int = 0;
 Implode = 0;

)" + two_on_shared_memory("0.5");

// The Constant read on both processors: a step of its own on P1 reads it
// too.
const std::string constant_read_on_both =
    placed(with(with(constant_read_late, " step g 8;\n", " step g 8;\n sense t 8;\n step h 8;\n"),
                " strong_precedence_data a.m -> g.x;\n",
                " strong_precedence_data a.m -> g.x;\n strong_precedence_data t.v -> h.x;\n"
                " strong_precedence_data k.k -> h.prev;\n"),
           {"g"}, {"t", "h"});

// And a Constant of its own in the branch that a mode of the slow period
// chooses, beside the late step.
const std::string constant_in_branch =
    with(with(with(with(constant_read_late, "def algorithm top :",
                        "def sensor modesw :\n ! int mode 0 ;\n\ndef actuator out :\n ? int v 0 ;\n\n"
                        "def algorithm pick :\n ? int mode 0 ;\n ? int x 1 ;\n ! int y 0 ;\n"
                        "conditions: mode = 0;\nreferences:\n gain c 8;\n step ga 8;\ndependences:\n"
                        " strong_precedence_data x -> ga.x;\n strong_precedence_data c.k -> ga.prev;\n"
                        " strong_precedence_data ga.y -> y;\n"
                        "conditions: mode = 1;\nreferences:\n filt gb 8;\ndependences:\n"
                        " strong_precedence_data x -> gb.x;\n strong_precedence_data gb.y -> y;\n\n"
                        "def algorithm top :"),
                   " step g 8;\n", " step g 8;\n modesw m 8;\n sense u 8;\n pick p 8;\n out o 8;\n"),
              " strong_precedence_data a.m -> g.x;\n",
              " strong_precedence_data a.m -> g.x;\n strong_precedence_data m.mode -> p.mode;\n"
              " strong_precedence_data u.v -> p.x;\n strong_precedence_data p.y -> o.v;\n"),
         " step = 1;\n", " step = 1;\n modesw = 0.25;\n out = 0.25;\n CondI = 0;\n CondO = 0;\n");

// The application without its periods (the sensor's two values one), for
// the mono-period driver.
std::string constant_without_periods(std::string text) {
  text = with(text, " ? int[2] w 0 ;", " ? int w 0 ;");
  for (const char* r : {" k", " s", " f", " a", " g", " t", " h", " c", " ga", " gb", " m", " u", " p", " o"})
    for (const char* p : {" 4;\n", " 8;\n"})
      for (std::size_t at; (at = text.find(std::string(r) + p)) != std::string::npos;)
        text.replace(at, std::string(r).size() + 4, std::string(r) + ";\n");
  return text;
}

// A Constant is called once, in the initialisation of each processor that
// holds a copy of it, and never in the transient sequence or the loop:
// read on one processor or on both, in a conditioned branch, with periods
// and without.
TEST_F(Periods, AConstantIsCalledOnceBeforeTheLoop) {
  struct row {
    std::string name, text;
    bool transient;  // a schedule past the hyper-period
  };
  const std::string one = with(with(constant_read_late, " cpu P1;\n", ""), " P1.g0 M;\n", "");
  for (const row& r : std::vector<row>{{"constant_late", one, true},
                                       {"constant_both", constant_read_on_both, true},
                                       {"constant_branch", constant_in_branch, true},
                                       {"constant_late-mono", constant_without_periods(one), false},
                                       {"constant_both-mono", constant_without_periods(constant_read_on_both), false},
                                       {"constant_branch-mono", constant_without_periods(constant_in_branch), false}}) {
    SCOPED_TRACE(r.name);
    const Tui_fixture::outcome g = generate(r.name, r.text);
    ASSERT_EQ(g.status, 0) << g;
    bool transient = false;
    int calls = 0;
    for (const std::string& f : Oracle::processor_files(here)) {
      const std::string text = Tui_fixture::read_file(here + "/" + f);
      const std::size_t main = text.find("\nmain_\n");
      ASSERT_NE(main, std::string::npos) << f;
      const std::size_t first = std::min(text.find("\n  trans_\n", main), text.find("\n  loop_\n", main));
      transient = transient || text.find("\n  trans_\n", main) != std::string::npos;
      for (std::size_t at = text.find("gain("); at != std::string::npos; at = text.find("gain(", at + 1)) {
        const std::string call = text.substr(at, text.find('\n', at) - at);
        ++calls;
        EXPECT_EQ(text.compare(at - 3, 3, "\n  "), 0) << f << ": " << call;
        EXPECT_TRUE(at > main && at < first) << f << ": " << call << " outside the initialisation\n" << text;
        EXPECT_EQ(text.find(call, at + 1), std::string::npos) << f << ": " << call << " called again\n" << text;
      }
    }
    EXPECT_EQ(transient, r.transient);
    EXPECT_GE(calls, r.name.rfind("constant_late", 0) == 0 ? 1 : 2);
    runs_right();
  }
}

// A slow average of the samples a Delay gives, on one processor: the
// sensor s and the Delay m every 4, the average a of two of m's values and
// the actuator w every 8. The copies of m take turns in one memory; the
// implode gathering m's values for a read the value of the original and of
// copy 1 at once, and copy 1 could write only once the readers of the
// original's value, the implode among them, had read it: "wait for one
// another". Each copy's value is captured for the implode in its turn. The
// same with the Delay fed back by a step f between the sensor and m, and
// with three of those values gathered every 12.
const std::string delay_read_slower = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm avg :
 ? int[2] w 0 ;
 ! int m 0 ;

def actuator show :
 ? int v 0 ;

def algorithm top :
conditions: true;
references:
 sense s 4;
 mem m 4;
 avg a 8;
 show w 8;
dependences:
 strong_precedence_data s.v -> m.i;
 strong_precedence_data m.o -> a.w;
 strong_precedence_data a.m -> w.v;

def operator cpu :
gate bus b0;
 sense = 0.5;
 mem = 0.5;
 avg = 1;
 show = 0.5;
 Implode_int = 0;
 Implode = 0;

def media bus :
sammp;
 int = 0.5;

def architecture board :
operators:
 cpu P0;
 main operator P0;
medias:
 bus B broadcast;
connections:
 P0.b0 B;

main algorithm top;
main architecture board;
)";

TEST_F(Periods, ADelayReadBySlowerReaderIsScheduled) {
  std::string fed_back = with(delay_read_slower, "def memory mem",
                              "def algorithm step :\n ? int x 0 ;\n ? int prev 1 ;\n ! int y 0 ;\n\ndef memory mem");
  fed_back = with(fed_back, " mem m 4;\n", " step f 4;\n mem m 4;\n");
  fed_back = with(fed_back, " strong_precedence_data s.v -> m.i;\n",
                  " strong_precedence_data s.v -> f.x;\n strong_precedence_data m.o -> f.prev;\n"
                  " strong_precedence_data f.y -> m.i;\n");
  fed_back = with(fed_back, " mem = 0.5;\n", " step = 0.5;\n mem = 0.5;\n");
  std::string three = with(fed_back, "? int[2] w 0", "? int[3] w 0");
  three = with(with(three, " avg a 8;", " avg a 12;"), " show w 8;", " show w 12;");
  scheduled_right({{"delay_slow_reader", delay_read_slower},
                   {"delay_slow_reader_fed_back", fed_back},
                   {"delay_slow_reader_three", three}});
}

// Three operators of different speeds on a broadcasting bus, the DSP P2
// without durations for sensors and actuators: a step fed back through its
// Delay every 4, read back by a fast filter, and a slow average of three of
// its values every 12 into the actuator o. The pre-assignment offered o to
// the DSP, whose comb_pgcd stayed 12, and the run found no operator to
// execute it. With the DSP first in the architecture, the pre-assignment
// measured every operation on it and stopped on the sensor's missing
// duration.
const std::string three_speeds = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm filt :
 ? int x 0 ;
 ! int y 0 ;

def algorithm avg :
 ? int[3] w 0 ;
 ! int m 0 ;

def actuator show :
 ? int v 0 ;

def actuator out :
 ? int v 0 ;

def algorithm top :
conditions: true;
references:
 sense s 4;
 step f 4;
 mem m 4;
 filt h 4;
 out b 4;
 avg a 12;
 show o 12;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data m.o -> f.prev;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data m.o -> h.x;
 strong_precedence_data h.y -> b.v;
 strong_precedence_data f.y -> a.w;
 strong_precedence_data a.m -> o.v;

def operator slow :
gate bus c0;
 sense = 1;
 step = 2;
 mem = 0.5;
 filt = 1;
 avg = 3;
 show = 0.5;
 out = 0.5;
 Implode_int = 0;
 Implode = 0;

def operator middle :
gate bus c0;
 sense = 0.5;
 step = 1;
 mem = 0.5;
 filt = 0.5;
 avg = 1.5;
 show = 0.5;
 out = 0.5;
 Implode_int = 0;
 Implode = 0;

def operator dsp :
gate bus c0;
 step = 0.5;
 mem = 0.25;
 filt = 0.25;
 avg = 0.5;
 Implode_int = 0;
 Implode = 0;

def media bus :
sammp;
 int = 0.25;

def architecture board :
operators:
 slow P0;
 middle P1;
 dsp P2;
 main operator P0;
medias:
 bus B broadcast;
connections:
 P0.c0 B;
 P1.c0 B;
 P2.c0 B;

main algorithm top;
main architecture board;
)";

TEST_F(Periods, AnOperationIsAssignedOnlyToAnOperatorThatCanRunIt) {
  const std::string dsp_first =
      with(three_speeds, " slow P0;\n middle P1;\n dsp P2;\n", " dsp P2;\n slow P0;\n middle P1;\n");
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"three_speeds", three_speeds}, {"three_speeds_dsp_first", dsp_first}}) {
    SCOPED_TRACE(name);
    const Tui_fixture::outcome g = generate(name, text);
    ASSERT_EQ(g.status, 0) << g;
    runs_right();
    for (const std::string op : {"//top/s", "//top/o", "//top/b"}) EXPECT_NE(field_of(op, 2), "P2") << op;
  }
}

// The slow mode of the alternative above read twice as fast as it chooses
// (modesw k 4, the alternative p 8), on two processors and on one: the
// condition's input was gathered by an implode as data are, and the
// generation stopped on a condition value it could not find. Each period
// of p tests the latest mode of its period, k's copy 1 at 4, which is what
// the alternative would read of k's buffer once its period's samples are
// in. The mode read at 0 goes to no reader, which is no port left
// unconnected: no warning.
TEST_F(Periods, AModeFasterThanTheAlternativeItChoosesTestsItsLatestValue) {
  const std::string two = Tui_fixture::data("fast_mode.cvn");
  const std::string one = with(with(two, " cpu P1;\n", ""), " P1.l0 L;\n", "");
  for (const auto& [name, text] :
       std::vector<std::pair<std::string, std::string>>{{"fast_mode", two}, {"fast_mode_one", one}}) {
    SCOPED_TRACE(name);
    const Tui_fixture::outcome g = generate(name, text);
    ASSERT_EQ(g.status, 0) << g;
    EXPECT_EQ(g.out.find("WARNING"), std::string::npos) << g.out;
    runs_right();
    const std::string saved = Tui_fixture::read_file(here + "/app_adeq.cvn");
    EXPECT_NE(saved.find(" //top/p/ga conditions: //top/k_2.mode = 0\n"), std::string::npos) << saved;
  }
}

// Three operators, two of them able to run the step of a loop at period 6
// and the slow alternatives of a mode at 24: the packing that assigns every
// operation an operator before the run (the durations on an operator within
// the greatest common divisor of their periods, by the first operator's
// durations) finds no assignment, and the run was refused "Corvane cannot
// find any schedule for this system." though the heuristic, left to place
// the operations itself, schedules them.
//
// The application runs right over a bus with and without broadcast, a
// shared memory and links. (The schedule that a version before found over
// a bus, the Delay's copies sent to the filters into one memory, is among
// the saved results that the reload test generates from.)
TEST_F(Periods, AnApplicationThePackingCannotAssignIsPlacedByTheRun) {
  const std::string bus = Tui_fixture::data("packing_fails.cvn");
  std::string links = bus;
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"gate bus g0;\n", "gate link l0;\ngate link l1;\n"},
           {"gate bus g0;\n", "gate link l0;\ngate link l1;\n"},
           {"def media bus :\nsammp;\n", "def media link :\nsampp;\n"},
           {" bus M no_broadcast;\n", " link L0 no_broadcast;\n link L1 no_broadcast;\n link L2 no_broadcast;\n"},
           {" P0.g0 M;\n P1.g0 M;\n P2.g0 M;\n", " P0.l0 L0;\n P1.l0 L0;\n P1.l1 L1;\n P2.l0 L1;\n P0.l1 L2;\n P2.l1 L2;\n"}})
    links = with(links, from, to);
  const std::vector<std::pair<std::string, std::string>> media{
      {"no_broadcast", bus},
      {"broadcast", with(bus, " bus M no_broadcast;\n", " bus M broadcast;\n")},
      {"ram", with(with(bus, "sammp;\n int = 1;\n", "ram;\n int = 0.25;\n"), " bus M no_broadcast;\n", " bus M;\n")},
      {"links", links}};
  for (const auto& [medium, text] : media) {
    SCOPED_TRACE(medium);
    const Tui_fixture::outcome g = generate("packing_fails_" + medium, text);
    ASSERT_EQ(g.status, 0) << g;
    runs_right();
  }
}

// Ten control loops on a cpu and three dsps that run everything 1.5 times as
// long. At load 0.95 the operations take 26.06 of every hyper-period 8 in
// time of the cpu, where the four operators give 24 together: no spreading
// holds them, and the refusal says so at once with the count, where the
// heuristic's runs went on placement after placement to end on a read too
// early beside a full operator (or, over a bus that times the values only,
// kept a schedule whose operators were busy longer than the hyper-period).
// At 0.75 the same loops are scheduled and run right.
TEST_F(Periods, OperationsThatTakeMoreThanTheOperatorsHaveAreRefusedWithTheCount) {
  for (const bus_timing timing : {bus_timing::values_and_precedences, bus_timing::values_only}) {
    SCOPED_TRACE(static_cast<int>(timing));
    const Tui_fixture::outcome g = generate("overloaded", control_loops(10, 0.95, timing));
    EXPECT_EQ(g.status, 2) << g;
    EXPECT_NE(g.err.find("Corvane cannot find any schedule for this system. Counted in time of P0, each on the operator "
                         "where it takes least, the operations take 26.0571 of every hyper-period 8, more than the 24 "
                         "that the operators give together (P1, P2 and P3 take at least 1.5 times as long as P0 for "
                         "every operation both run)."),
              std::string::npos)
        << g.err;
  }
  const Tui_fixture::outcome g = generate("loaded", control_loops(10, 0.75));
  ASSERT_EQ(g.status, 0) << g;
  runs_right();
}

// One operator runs a control loop whose step, chosen by a mode, is one of
// two alternatives (4 or 3 long), with a filter and an actuator at twice
// the rate: 9 of every hyper-period 8, the longer alternative counted once.
// The refusal named the loop's length as placed, 15, where the operator
// has no room for the work; the alternatives were not counted at all. No
// other operator can take any of it, so no schedule holds it: the refusal
// says so before anything found as placed.
TEST_F(Periods, AnOperatorTooFullForTheLongestAlternativeIsNamed) {
  const Tui_fixture::outcome g = generate("overfull_modes", Tui_fixture::data("overfull_modes.cvn"));
  EXPECT_EQ(g.status, 2) << g;
  EXPECT_NE(g.err.find("Corvane cannot find any schedule for this system. The operations that the constraints put on "
                       "P0 take 9 of every hyper-period 8 there."),
            std::string::npos)
      << g.err;
  EXPECT_FALSE(fs::exists(here + "/app_adeq.cvn"));
}

// The user's constraints put on P0 a sensor and a step every 4 (1 and 2
// long), a mode every 8 (1) and the step it chooses every 4 (0.5 or 1):
// 9 of every hyper-period 8, the longer alternative counted once. No
// schedule holds them; the refusal named a 0-long condition operation that
// found no gap among the repetitions there.
TEST_F(Periods, AnOperatorTheConstraintsFillPastTheHyperPeriodIsNamed) {
  const Tui_fixture::outcome g = generate("overfull_constrained", Tui_fixture::data("overfull_constrained.cvn"));
  EXPECT_EQ(g.status, 2) << g;
  EXPECT_NE(g.err.find("Corvane cannot find any schedule for this system. The operations that the constraints put on "
                       "P0 take 9 of every hyper-period 8 there."),
            std::string::npos)
      << g.err;
  EXPECT_FALSE(fs::exists(here + "/app_adeq.cvn"));
}

// A control loop of period 3 (a sensor, a step and its Delay, an actuator
// and a choice of two steps by a mode chosen every 12) and a slow average,
// on two CPUs and two DSPs over one shared memory. Spread for their ends,
// the operations put 44.5 of every hyper-period 12 on the memory, and every
// placement the repair tried did as much: refused. Gathered along the
// values they pass, the sensor, the step and its Delay fill one CPU, the
// choice goes with the mode on a DSP, and what is left of the memory holds
// the transfers. The mode is tested there at the end of one hyper-period
// at the instant it runs again: the test goes first.
TEST_F(Periods, OperationsGatheredAlongTheValuesTheyPassLeaveTheMemoryRoom) {
  const Tui_fixture::outcome g = generate("gathered", Tui_fixture::data("gathered_loop.cvn"));
  ASSERT_EQ(g.status, 0) << g;
  runs_right();
}

// A Delay that only the CPU runs, whose copies take turns in one memory on
// the DSP too, where an in-out port hands its value on to a transfer back
// (random application 2431). The original's value landed on the DSP before
// that transfer had read the value of the copy before. Held back, the
// original moved, but its transfer to the DSP stayed, bound by the readers
// there, until the slack before it was used up; the repair stopped after
// three rounds that moved the original by as much and was refused.
TEST_F(Periods, ADelaysTurnHeldBackPastTheSlackBeforeItsStoreIsKept) {
  const Random_app::application app = Random_app::generate(2431, Random_app::variety::users);
  // As the users' variety made it before its Constants could be faster than
  // their readers: the Constant r_25 at its reader's period.
  const Tui_fixture::outcome g =
      generate("turn_slack", Tui_fixture::edit(app.cvn, " cst_0 r_25 304;\n", " cst_0 r_25 608;\n"));
  ASSERT_EQ(g.status, 0) << g;
  runs_right();
}

// A step fed back through its Delay every 7, with a slow gathered value fed
// back too, on a processor that runs only the step and the Delay and a DSP
// that runs all but the Delay: the actuator reading the Delay, read late in
// the first run, was moved to the Delay's processor, which cannot run it,
// and the run stopped on an operation that no operator could execute.
const std::string reader_elsewhere = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ? int slow 2 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def actuator out :
 ? int v 0 ;

def algorithm gather :
 ? int[3] x 0 ;
 ! int y 0 ;

def memory slowmem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm filt :
 ? int x 0 ;
 ! int y 0 ;

def algorithm app :
conditions: true;
references:
 sense s 7;
 step f 7;
 mem m 7;
 out b 7;
 gather a 21;
 slowmem n 21;
 filt h 7;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data m.o -> f.prev;
 strong_precedence_data m.o -> b.v;
 strong_precedence_data f.y -> a.x;
 strong_precedence_data a.y -> n.i;
 strong_precedence_data n.o -> h.x;
 strong_precedence_data h.y -> f.slow;

def operator cpu :
gate link g0;
 step = 5.5;
 mem = 1;

def operator dsp :
gate link g0;
 sense = 0.5;
 step = 3.5;
 out = 0.5;
 filt = 0.5;
 gather = 1;
 slowmem = 0.5;
 Implode_int = 0;

def media link :
sampp;
 int = 0.5;

def architecture board :
operators:
 cpu P0;
 dsp P1;
 main operator P0;
medias:
 link L no_broadcast;
connections:
 P0.g0 L;
 P1.g0 L;

main algorithm app;
main architecture board;
)";

TEST_F(Periods, AReaderOfADelayIsMovedOnlyToAnOperatorThatCanRunIt) {
  const Tui_fixture::outcome g = generate("reader_elsewhere", reader_elsewhere);
  ASSERT_EQ(g.status, 0) << g;
  runs_right();
  for (const std::string copy : {"1", "2", "3"}) {
    EXPECT_EQ(field_of("//app/b_" + copy, 2), "P1") << copy;
    EXPECT_EQ(field_of("//app/m_" + copy, 2), "P0") << copy;
  }
}

// An alternative every 12 whose input gathers two values of a step every
// 6, chosen by a mode of its own period and by a mode twice as fast, with
// the step constrained to P0: the values cross into the alternatives
// through the hierarchy's input, of the step's period, so each branch
// gathers them in an implode of its own. The gathered value went to its
// branch under no condition while the implode ran under the branch's:
// placed apart, the branch found no copy of it to receive. And with the
// fast mode, the input's first copy tested the mode's first value, which
// no alternative tests: received on its processor for nothing, it was
// never released, and the executive stopped.
const std::string gathered_branch = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ! int y 0 ;

def sensor modesw :
 ! int mode 0 ;

def memory hold [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm lo :
 ? int[2] x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def algorithm hi :
 ? int[2] x 0 ;
 ! int y 0 ;

def algorithm choose :
 ? int mode 0 ;
 ? int[2] x 1 ;
 ? int prev 2 ;
 ! int y 0 ;
conditions: mode = 0;
references:
 lo ga 12;
dependences:
 strong_precedence_data x -> ga.x;
 strong_precedence_data prev -> ga.prev;
 strong_precedence_data ga.y -> y;
conditions: mode = 1;
references:
 hi gb 12;
dependences:
 strong_precedence_data x -> gb.x;
 strong_precedence_data gb.y -> y;

def algorithm top :
conditions: true;
references:
 sense s 6;
 step f 6;
 modesw k 6;
 choose p 12;
 hold d 12;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data k.mode -> p.mode;
 strong_precedence_data f.y -> p.x;
 strong_precedence_data p.y -> d.i;
 strong_precedence_data d.o -> p.prev;

)" + with(mode_architecture(2, "broadcast"), " Implode = 0;\n", " Implode = 0;\n hold = 0.5;\n lo = 3.5;\n hi = 3.5;\n") + R"(
operation_group steps :
[\\top\f,attach_all]
;

absolute constraint : steps on board.P0 ;
)";

TEST_F(Periods, AnAlternativeGatheringFasterValuesReadsThemUnderItsCondition) {
  for (const std::string period : {"6", "12"}) {
    SCOPED_TRACE(period);
    const Tui_fixture::outcome g =
        generate("gathered_branch_" + period, with(gathered_branch, " modesw k 6;", " modesw k " + period + ";"));
    ASSERT_EQ(g.status, 0) << g;
    runs_right();
  }
}

// A control loop of the random family (795) whose user's groups put on P0
// a step of 5.5 and the choice of a mode, whose alternatives take 1, every
// 7; with its sensor (0.5) there too, P0 is busy all the time, each
// repetition ending where the next one starts. The output of the choice,
// of no length, met the repetition starting at its instant and found no gap
// on P0; it goes there now, before that repetition.
TEST_F(Periods, AConditionsOutputOfNoLengthGoesWhereOneRepetitionEndsAndTheNextStarts) {
  const Random_app::application app = Random_app::generate(795, Random_app::variety::loops);
  const Tui_fixture::outcome g = generate("no_length_packed", app.cvn);
  ASSERT_EQ(g.status, 0) << g;
  runs_right();
}

// On one processor, a step every 12 with its Delay, and every 36 a mode
// choosing a slow alternative over the step's values and a scale of an
// average: the condition's input of the third window, of no length, is
// placed at 28.5 after the scale that starts there. Newer, it hid the scale
// from the Delay's last copy looking for room from 28.5, which was placed
// over the scale. Since an operation of no length may start with a
// repetition there, the condition's input goes first at 28.5, before the
// alternative: a control loop of the random family (186) still places one
// after the operation it starts with.
const std::string no_length_beside = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def sensor modesw :
 ! int mode 0 ;

def algorithm avg :
 ? int[3] w 0 ;
 ! int y 0 ;

def algorithm lo0 :
 ? int[3] x 0 ;
 ! int y 0 ;

def algorithm hi0 :
 ? int[3] x 0 ;
 ! int y 0 ;

def algorithm choose0 :
 ? int mode 0 ;
 ? int[3] x 1 ;
 ! int y 0 ;
conditions: mode = 0;
references:
 lo0 ga 36;
dependences:
 strong_precedence_data x -> ga.x;
 strong_precedence_data ga.y -> y;
conditions: mode = 1;
references:
 hi0 gb 36;
dependences:
 strong_precedence_data x -> gb.x;
 strong_precedence_data gb.y -> y;

def constant gain :
 ! int k 0 ;

def algorithm scale :
 ? int x 0 ;
 ? int k 1 ;
 ! int y 0 ;

def algorithm app :
conditions: true;
references:
 sense s 12;
 step f 12;
 mem m 12;
 modesw k0 36;
 choose0 p0 36;
 gain kc 36;
 scale z 36;
 avg u 36;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data k0.mode -> p0.mode;
 strong_precedence_data f.y -> p0.x;
 strong_precedence_data s.v -> u.w;
 strong_precedence_data u.y -> z.x;
 strong_precedence_data kc.k -> z.k;

def operator cpu :
gate bus g0;
 sense = 0.5;
 step = 3;
 mem = 0.5;
 modesw = 0.5;
 avg = 0.5;
 lo0 = 2;
 hi0 = 4;
 gain = 0.5;
 scale = 2;
 Explode = 0;
 Implode = 0;
 Implode_int = 0;
 CondI = 0;
 CondO = 0;

def media bus :
sammp;
 int = 1;

def architecture board :
operators:
 cpu P0;
 main operator P0;
medias:
 bus M no_broadcast;
connections:
 P0.g0 M;

main algorithm app;
main architecture board;

)";

TEST_F(Periods, NothingIsPlacedOverAnOperationThatOneOfNoLengthStartsWith) {
  const Tui_fixture::outcome g = generate("no_length_beside", no_length_beside);
  ASSERT_EQ(g.status, 0) << g;
  const Tui_fixture::outcome overlaps = Oracle::schedule_overlaps(here, "app");
  EXPECT_EQ(overlaps.status, 0) << overlaps.out << overlaps.err;
  EXPECT_EQ(start_of("//app/p0/CondI0_3"), start_of("//app/p0/ga"));
  runs_right();
  // A control loop of the random family: a condition's input placed at the
  // start of the average u, after it. As the family made it before its
  // Constants could be faster than their readers and its actuators have
  // precedences across periods: the Constant at its reader's period, and
  // no precedence.
  const Random_app::application app = Random_app::generate(186, Random_app::variety::loops);
  const Tui_fixture::outcome loop = generate(
      "no_length_loop", Tui_fixture::edit(Tui_fixture::edit(app.cvn, " gain kc 6;\n", " gain kc 24;\n"),
                                          " precedence b -> o0;\n", ""));
  ASSERT_EQ(loop.status, 0) << loop;
  const Tui_fixture::outcome beside = Oracle::schedule_overlaps(here, "app");
  EXPECT_EQ(beside.status, 0) << beside.out << beside.err;
  EXPECT_EQ(start_of("//loop186/p0/CondI0_1"), start_of("//loop186/u"));
  EXPECT_GT(std::stol(field_of("//loop186/p0/CondI0_1", 5)), std::stol(field_of("//loop186/u", 5)));
  runs_right();
}

// On one processor, a loop through a Delay every 6, a gathering of two of
// its steps every 12 into a slow Delay, and a filter of the slow Delay's
// value every 6. Held back to read the value stored in the hyper-period
// before, the filter's second copy, placed at its own time, came at 11.5,
// after the slow Delay, which took the gap before it and stored the next
// value first; the application was refused as keeping it only on two
// operators. The Delay stores after its readers on its operator.
const std::string reader_copy_after_store = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int v 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def actuator out :
 ? int v 0 ;

def algorithm filt :
 ? int x 0 ;
 ! int y 0 ;

def algorithm gather :
 ? int[2] x 0 ;
 ! int y 0 ;

def memory slowmem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm app :
conditions: true;
references:
 sense s 6;
 step f 6;
 mem m 6;
 out b 6;
 filt g 6;
 gather a 12;
 slowmem n 12;
 filt h 6;
 out c 6;
dependences:
 strong_precedence_data s.v -> f.x;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data m.o -> f.prev;
 strong_precedence_data m.o -> g.x;
 strong_precedence_data g.y -> b.v;
 strong_precedence_data f.y -> a.x;
 strong_precedence_data a.y -> n.i;
 strong_precedence_data n.o -> h.x;
 strong_precedence_data h.y -> c.v;

def operator cpu :
gate bus g0;
 sense = 0.5;
 step = 1.5;
 mem = 0.5;
 out = 0.5;
 filt = 0.5;
 gather = 1;
 slowmem = 1;
 Explode = 0;
 Implode = 0;
 Implode_int = 0;

def media bus :
sammp;
 int = 1;
 prec_synchro = 0.5;

def architecture board :
operators:
 cpu P0;
 main operator P0;
medias:
 bus M broadcast;
connections:
 P0.g0 M;

main algorithm app;
main architecture board;

)";

TEST_F(Periods, ADelayStoresAfterTheCopiesOfItsReadersPlacedAtTimesOfTheirOwn) {
  const Tui_fixture::outcome g = generate("reader_copy_after_store", reader_copy_after_store);
  ASSERT_EQ(g.status, 0) << g;
  EXPECT_GE(start_of("//app/n"), start_of("//app/h_2") + 0.5);
  runs_right();
}

// 28 control loops packed on four operators (a Delay read forward by a
// filter in each, the bus timing only the int it carries): moved past the
// repetition of a newer first copy, the start of an actuator landed in a
// repetition of an older one that the walk had passed, and the run stopped
// there as if the operator had no gap, though one came right after. It
// walks again from there and takes that gap.
TEST_F(Periods, AFirstCopyMovedIntoAnOlderRepetitionTakesTheGapAfterIt) {
  const Tui_fixture::outcome g = generate("packed", Tui_fixture::data("filtdelay_packed.cvn"));
  ASSERT_EQ(g.status, 0) << g;
  runs_right();
}

// A Delay read only forward by a filter, on three processors sharing one
// memory: the filter takes 9 of every 12 on its processor, the step that
// stores into the Delay as much on another. Held back where the first run
// left it, the filter pushed the stores of the Delay's copies on the step's
// processor as much later in every round, and the run was refused as if the
// memory were full. With the Delay beside its reader, the actuator that
// shared the reader's processor goes to the one with most room, counting
// what stays there: every read comes after its store.
TEST_F(Periods, ADelayReadOnlyForwardGoesBesideItsReaderWhereTheOthersLeaveRoom) {
  const Tui_fixture::outcome g = generate("feed_forward", Tui_fixture::data("feed_forward_shared_memory.cvn"));
  ASSERT_EQ(g.status, 0) << g;
  EXPECT_NE(field_of("//top/h_1", 2), "");
  EXPECT_EQ(field_of("//top/h_1", 2), field_of("//top/m_1", 2));
  EXPECT_NE(field_of("//top/b_1", 2), field_of("//top/h_1", 2));
  runs_right();
}

// A loop whose step (4) and Delay (1) fill their period 5 back to back on
// one processor, a sensor on the other feeding it over a link, with a
// filter reading the Delay forward and a slow average beside: refused as
// taking 7 as placed, the step and the Delay on two processors with a
// transfer each way. The loop goes on one processor, the others where there
// is room.
TEST_F(Periods, AStepAndItsDelayThatFillTheirPeriodShareOneProcessor) {
  const Tui_fixture::outcome g = generate("filled", Tui_fixture::data("step_and_delay_fill_their_period.cvn"));
  ASSERT_EQ(g.status, 0) << g;
  EXPECT_NE(field_of("//top/f_1", 2), "");
  EXPECT_EQ(field_of("//top/f_1", 2), field_of("//top/m_1", 2));
  EXPECT_EQ(field_of("//top/f_2", 2), field_of("//top/m_2", 2));
  runs_right();
}

// A Constant has one value whatever its period: given a shorter one than
// its reader's, its value is not gathered over the reader's period (there
// is one value, and nothing made the others), and every copy of the reader
// reads it, on one processor or two.
TEST_F(Periods, AConstantFasterThanItsReaderIsReadByEveryCopy) {
  const std::string one = Tui_fixture::data("constant_faster_than_its_reader.cvn");
  const std::string two = with(with(one, " cpu P0;\n", " cpu P0;\n cpu P1;\n"), " P0.l0 L;\n", " P0.l0 L;\n P1.l0 L;\n");
  scheduled_right({{"constant_faster", one},
                   {"constant_twice_faster_on_two", with(two, " gain k 4;", " gain k 2;")},
                   {"reader_copies", with(with(with(one, " gain k 4;", " gain k 2;"), " sense t 8;", " sense t 4;"),
                                          " scale h 8;", " scale h 4;")}});
}

// A Constant changed in place by an operation repeated in the hyper-period,
// whose readers wait for an operation that waits for every repetition: the
// reader of the first repetition's value runs after the second repetition.
// The repetitions shared the one copy of the Constant on their operator, and
// each reader found the other repetition's value; each repetition after the
// first now changes a copy of its own, and the result reads back.
TEST_F(Periods, TheRepetitionsOfAnOperationThatChangesAConstantInPlaceChangeCopiesOfTheirOwn) {
  const std::string one = Tui_fixture::data("repetitions_change_a_constant.cvn");
  const std::string two =
      with(with(one, " cpu P_0;\n", " cpu P_0;\n cpu P_1;\n"), " P_0.g0 M;\n", " P_0.g0 M;\n P_1.g0 M;\n");
  scheduled_right({{"two_repetitions", one},
                   {"three_repetitions", with(one, " slow j 20;", " slow j 30;")},
                   {"two_repetitions_two_processors", two}});
}

// A user precedence from a slow filter to a fast actuator, on two
// processors whose bus times only int: the pre-assignment put them apart,
// where the precedence needs a transfer that the bus does not time, and the
// run stopped on it. The heuristic places them itself, on one processor.
// Where the user's groups keep them apart, the refusal names the medium and
// the type.
TEST_F(Periods, AUserPrecedenceThatThePreAssignmentPutsAcrossAMediumIsKeptOnOneProcessor) {
  const std::string text = Tui_fixture::data("user_precedence_two_operators.cvn");
  const Tui_fixture::outcome g = generate("precedence", text);
  ASSERT_EQ(g.status, 0) << g;
  EXPECT_NE(field_of("//top/g", 2), "");
  EXPECT_EQ(field_of("//top/g", 2), field_of("//top/b_1", 2));
  runs_right();
  const Tui_fixture::outcome f = generate(
      "precedence_apart", text + "operation_group g0 :\n[\\\\top\\g,attach_all]\n;\noperation_group g1 :\n"
                                 "[\\\\top\\b,attach_all]\n;\n\nabsolute constraint : g0 on board.P0 ;\n"
                                 "absolute constraint : g1 on board.P1 ;\n");
  EXPECT_EQ(f.status, 2) << f;
  EXPECT_NE(f.err.find("Data of type prec_synchro must be transferred on the medium L, whose definition bus has no "
                       "duration for that type: give the definition a duration for it, or constrain the operations "
                       "so that no such transfer is needed."),
            std::string::npos)
      << f;
  // And which transfer no placement can do without.
  EXPECT_NE(f.err.find("One passes from //top/g to //top/b, which no operator may both run (the first on P0, the "
                       "second on P1)."),
            std::string::npos)
      << f;
  EXPECT_FALSE(fs::exists(here + "/app_adeq.cvn"));
  // Kept apart only by what each can run (g on the cpu, b on the dsp),
  // the same.
  std::string kinds = Tui_fixture::edit(text, " cpu P1;\n", " dsp P1;\n");
  kinds = Tui_fixture::edit(kinds, " filt = 1;\n out = 0.5;\n", " filt = 1;\n");
  kinds = Tui_fixture::edit(kinds, "def media bus :",
                            "def operator dsp :\ngate bus b0;\n sense = 0.5;\n out = 0.5;\n\ndef media bus :");
  const Tui_fixture::outcome k = generate("precedence_kinds", kinds);
  EXPECT_EQ(k.status, 2) << k;
  EXPECT_NE(k.err.find("One passes from //top/g to //top/b"), std::string::npos) << k;
}

// One processor, a loop of a step and its Delay every 4 beside a slow
// average and filter every 8: the list scheduling put the average before the
// Delay's last copy (nothing follows a Delay in its iteration, its value
// being read in the next one), the Delay stored past the next iteration's
// step, and holding the step back held the Delay back as much. Refused as a
// loop of 5.5 as placed, where its round takes 1.5. What took the Delay's
// place waits for it instead: s, g, m by 2, s, g, m by 6, then the average;
// the filter and the actuator past the hyper-period. So with the processor
// busy 8 of every 8, a Constant read by the step and a mode choosing the
// filter beside the loop.
TEST_F(Periods, ADelayThatOthersTookThePlaceOfStoresFirst) {
  for (const std::string name : {"one_processor_past_its_period", "one_processor_full"}) {
    SCOPED_TRACE(name);
    const Tui_fixture::outcome g = generate(name, Tui_fixture::data(name + ".cvn"));
    ASSERT_EQ(g.status, 0) << g;
    // The Delay's last copy stores before the average starts, and the
    // step's first copy of the next hyper-period comes after it.
    EXPECT_LE(start_of("//top/m_1") + 0.5, start_of("//top/a"));
    EXPECT_LE(start_of("//top/m_1") + 0.5, start_of("//top/g_1") + 8.0);
    runs_right();
  }
}

// A mode every 12 choosing between two averages of three fast samples, each
// followed by a step and its own Delay, on one processor and on two joined
// by a link. The Delays, with nothing after them in the iteration, went
// after the actuator, past the mode's next run: they tested the next
// iteration's mode. Holding the mode back held back all that tests it. With
// the actuator waiting for them, every test of the mode comes before its
// next run (a Delay inside an alternative, which the executing oracle does
// not model yet: the code is checked by the sequence checker and read back
// from the saved result). A mode that takes 1 makes that chain 12.5 long,
// with each operation on its fastest operator and no transfer: refused, as
// no schedule keeps it.
TEST_F(Periods, AModeIsTestedByTheDelaysOfItsAlternativesBeforeItRunsAgain) {
  const std::string one = Tui_fixture::data("delay_in_alternative_at_slow_period.cvn");
  const std::string two = with(with(one, " cpu P0;\n", " cpu P0;\n cpu P1;\n"), " P0.l0 L;\n", " P0.l0 L;\n P1.l0 L;\n");
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{{"one", one}, {"two", two}}) {
    SCOPED_TRACE(name);
    const Tui_fixture::outcome g = generate("alternative_delay_" + name, text);
    ASSERT_EQ(g.status, 0) << g;
    for (const std::string delay : {"//top/p/d", "//top/p/e"}) {
      EXPECT_GE(start_of(delay), 0.0) << delay;
      EXPECT_LE(start_of(delay) + 0.5, start_of("//top/k") + 12.0) << delay;
    }
    EXPECT_EQ(Reload::same_code(here, "app", options), "");
    const Tui_fixture::outcome check = Oracle::sequence_check(here, "app");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const Tui_fixture::outcome overlaps = Oracle::schedule_overlaps(here, "app");
    EXPECT_EQ(overlaps.status, 0) << overlaps.out << overlaps.err;
  }
  const Tui_fixture::outcome g = generate("alternative_delay_too_long", with(one, " modesw = 0.5;", " modesw = 1;"));
  EXPECT_EQ(g.status, 2) << g;
  EXPECT_NE(g.err.find("The operation //top/p/e reads the value of //top/k at least 12.5 after //top/k starts, each "
                       "operation on the ways between them on its fastest operator and no transfer counted, longer "
                       "than the period 12 of //top/k, which runs again then: no schedule keeps it."),
            std::string::npos)
      << g;
  EXPECT_FALSE(fs::exists(here + "/app_adeq.cvn"));
}

}  // namespace

namespace {

// A step and a filter every 4 passing their values round through two
// Delays, on two or three processors over a bus: the loop has the 8 of the
// two periods. Refused as taking 6.5, 7.5 or 8 with its operations and
// transfers as placed, "longer than the periods of its Delays together, 8":
// the figure was never compared with the periods. Each is scheduled and
// runs right, or refused for another cause, or named as a loop only with a
// figure past the periods.
TEST_F(Periods, ALoopThroughTwoDelaysIsNamedOnlyWhenItsFigurePassesTheirPeriods) {
  const std::string base = Tui_fixture::data("two_delays_loop.cvn");
  const std::string three = with(with(base, " any P1;\n", " any P1;\n any P2;\n"), " P1.b0 L;\n", " P1.b0 L;\n P2.b0 L;\n");
  struct row {
    std::string name, step, filt;
    bool three;
  };
  const std::string together = "with its operations and transfers as placed, longer than the periods of its Delays "
                               "together, 8";
  for (const row& r : std::vector<row>{{"two_delays_6.5", "2.5", "2", false},
                                       {"two_delays_6.5_b", "1", "3", false},
                                       {"two_delays_7.5", "1", "3.5", true},
                                       {"two_delays_8", "1.5", "3.5", true}}) {
    SCOPED_TRACE(r.name);
    const std::string text = with(with(r.three ? three : base, " step = 2.5;", " step = " + r.step + ";"),
                                  " filt = 2;", " filt = " + r.filt + ";");
    const Tui_fixture::outcome g = generate(r.name, text);
    if (g.status == 0) {
      runs_right();
      continue;
    }
    EXPECT_EQ(g.status, 2) << g;
    EXPECT_EQ(g.err.find("Internal"), std::string::npos) << g;
    if (const std::size_t at = g.err.find(together); at != std::string::npos) {
      const std::size_t takes = g.err.rfind(" takes ", at);
      ASSERT_NE(takes, std::string::npos) << g;
      EXPECT_GT(std::stod(g.err.substr(takes + 7)), 8.0) << g;
    }
    EXPECT_FALSE(fs::exists(here + "/app_adeq.cvn"));
  }
}

}  // namespace
