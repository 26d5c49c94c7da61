// The executing oracle and the sequence checker on the shipped examples
// and on the random applications whose generated executives were wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "oracle.hpp"
#include "reload.hpp"
#include "support/random_app.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class Oracle_test : public Tui_fixture::Test {};

std::string example_dir() { return std::string(CORVANE_SOURCE_DIR) + "/examples"; }

// Every example: generated, the same code generated again from its saved
// result, checked by the sequence checker, run by the oracle. The multi-period example received its two transfers on the bus
// in the reverse order of their sending, and averaged before it gathered
// its window.
TEST_F(Oracle_test, EveryExampleRunsAsItsScheduleSays) {
  for (const std::string name : {"pipeline", "conditioned", "multiperiod", "multirate"}) {
    SCOPED_TRACE(name);
    const std::string here = dir + "/" + name;
    fs::create_directories(here);
    for (const std::string ext : {".cvn", ".cvc"})
      if (fs::exists(example_dir() + "/" + name + ext)) fs::copy_file(example_dir() + "/" + name + ext, here + "/" + name + ext);
    const Tui_fixture::outcome g = Tui_fixture::run(here, {"-libs", example_dir() + "/libs", "-genexec", name + ".cvn"});
    ASSERT_EQ(g.status, 0) << g;
    EXPECT_EQ(Reload::same_code(here, name, {}, example_dir() + "/libs"), "");
    const Tui_fixture::outcome check = Oracle::sequence_check(here, name, example_dir() + "/libs");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const Tui_fixture::outcome run = Oracle::run(here, name, example_dir() + "/libs");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(", 0 error(s)"), std::string::npos) << run.out;
  }
}

// One application of the random generator: generated, the same code
// generated again from its saved result, checked by the sequence checker,
// run by the oracle.
void run_seed(const std::string& dir, std::uint64_t seed, Random_app::variety v) {
  SCOPED_TRACE(seed);
  const Random_app::application app = Random_app::generate(seed, v);
  const std::string here = dir + "/" + std::to_string(seed);
  fs::create_directories(here);
  Tui_fixture::write_file(here + "/" + app.name + ".cvn", app.cvn);
  Tui_fixture::write_file(here + "/" + app.name + ".cvc", app.cvc);
  const Tui_fixture::outcome g = Tui_fixture::run(here, {"-genexec", app.name + ".cvn"});
  ASSERT_EQ(g.status, 0) << g;
  EXPECT_EQ(Reload::same_code(here, app.name, {}), "");
  const Tui_fixture::outcome check = Oracle::sequence_check(here, app.name);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const Tui_fixture::outcome run = Oracle::run(here, app.name);
  EXPECT_EQ(run.status, 0) << run.err;
}

// The applications of the random generator on which a condition's operator
// waited twice per iteration on a buffer signalled once. (On 880082 a
// communication thread still reads a Delay's value as a condition and passes
// it on through one buffer: the kind the random test lists as open.)
TEST_F(Oracle_test, ConditionsOnABroadcastingBusWaitOncePerBuffer) {
  for (const std::uint64_t seed : {880019u, 880118u}) run_seed(dir, seed, Random_app::variety::plain);
}

// A hand-written application "app": generated, checked by the sequence
// checker, run by the oracle.
void run_application(const std::string& dir, const std::string& cvn) {
  Tui_fixture::write_file(dir + "/app.cvn", cvn);
  const Tui_fixture::outcome g = Tui_fixture::run(dir, {"-genexec", "app.cvn"});
  ASSERT_EQ(g.status, 0) << g;
  const Tui_fixture::outcome check = Oracle::sequence_check(dir, "app");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const Tui_fixture::outcome run = Oracle::run(dir, "app");
  EXPECT_EQ(run.status, 0) << run.err;
}

// Applications of the random generator whose executives the oracle found
// wrong, each with what it showed (of the full variety, unless the variety
// of the random test is given).
TEST_F(Oracle_test, FixedRandomApplications) {
  struct fixed {
    std::uint64_t seed;
    const char* what;
    Random_app::variety variety = Random_app::variety::full;
  };
  const fixed seeds[] = {
      {14, "a Delay's value passed on by a processor, sent before it was received"},
      {121, "the copies that two processors read of one value from a shared memory, one buffer overwritten by each"},
      {172, "the value of an in-out port sent on a bus, overwritten at its source before it was sent"},
      {189, "a Delay's value received on a processor before its reader there ran, the receive then waiting on it: a deadlock"},
      {275, "the value of an in-out port sent on a link, overwritten at its source before it was sent"},
      {284, "a Delay's value received on a processor before its reader there ran, over a shared memory: a deadlock"},
      {10, "the one memory of the copies of a Delay over the hyper-period declared once per copy"},
      {27, "the copies of one Delay placed on two operators, each with a memory of its own"},
      {184, "a Delay's value changed in place by an in-out port, the Delay run before the port's reader on its operator"},
      {688, "a Delay's value changed in place by an in-out port, the Delay run before the port's value was sent"},
      {400, "a chain of in-out ports from a Delay written into a shared memory, which deadlocked in some runs"},
      {458, "conditions on the copies of one Constant on two operators, which the sequence checker took for two values"},
      {646, "a communication thread that tests a Delay's value as a condition and sends that value on, which tested the "
            "value of the next iteration: a deadlock"},
      {639, "a Delay's value received, changed in place by an in-out port and read there by another Delay, received "
            "again before that Delay read it: a deadlock"},
      {101, "the copies of a Delay over the hyper-period, read on another operator: a reader received the value that "
            "its copy stored for the next copy"},
      {1341, "the copies of a Delay over the hyper-period, read on another operator: two copies' transfers into one "
             "buffer, each reader paired with the wrong one"},
      {1358, "a communication thread that tests the copies of a Delay as conditions, in a multi-period application: "
             "the first value signalled before the main thread wrote it, a deadlock in some runs"},
      {2907, "a Delay's value tested as a condition on another operator, sent there before the operations under it "
             "had run: a deadlock"},
      {2592, "a Delay's value that a processor tests only in the conditions of the waits on a buffer, left without "
             "its first value"},
      {2764, "the copies of a Delay over the hyper-period, one received on another operator and changed in place there "
             "by an in-out port: the next copy received into that memory before the changed value was sent on"},
      {2079, "a Delay's value that only the communication threads of two processors test as a condition, left "
             "without its first value there"},
      {1648, "a copy of the second period placed at its period, before the value it reads came over the bus: "
             "ranked before the operations whose transfers go first on the bus, a deadlock"},
      {3067, "copies of the second period ranked before the conditioned operations their inputs wait for: a deadlock"},
      {5022, "a received value changed in place by an in-out port and sent on by another communication thread: the "
             "next iteration's value could be received into that memory before the send"},
      {1953, "an in-out port changes a received value in place and another communication thread sends it on (as 5022)"},
      {2420, "a value changed in place by an in-out port, read with the next iteration's value (as 5022)"},
      {8662, "a Constant's value changed in place by two in-out ports and sent: changed again before it was sent"},
      {6199, "copies of a Delay of the shorter period that overwrote their memory before the value of the copy before "
             "them was sent, a receive on the link waiting for one of them: a deadlock"},
      {5546, "as 6199, over a shared memory"},
      {585, "a Delay's value received and changed in place by an in-out port, then sent on: the communication thread "
            "received the Delay's value of the next iteration into that buffer before it sent the changed one"},
      // A bus that does not broadcast: the next sender received the last
      // transfer only under a condition and, in the iterations where it
      // was false, went on without its turn.
      {7706, "the next sender on the bus went before the conditioned transfer it receives had been received",
       Random_app::variety::wide},
      {6913, "found with 7706 when the turns were mended", Random_app::variety::wide},
      // A transfer of no length (a precedence) ranked between the send of
      // another transfer on a bus and its receives: the processors on the
      // bus met the transfers in different orders.
      {1095, "a processor waiting for its turn on the bus met a transfer", Random_app::variety::wide},
      {3624, "an observer of a broadcasting bus waiting for a transfer met a synchronisation", Random_app::variety::wide},
      {6899, "an observer of a broadcasting bus met another transfer than the one before it in the order of the bus",
       Random_app::variety::wide},
      {6787, "a sender went on the bus before a transfer that came first for its receiver", Random_app::variety::wide},
      // Delays whose values pass round through in-out ports, on one
      // operator: one of them stored its next value in its memory before
      // the other had read the value changed in place there.
      {3990, "two Delays each reading the other's value changed in place, r_3 -> r_4.m_1 -> r_15 -> r_2 -> r_3",
       Random_app::variety::wide},
      {6705, "as 3990, r_22 -> r_23/r_24.m_1 -> r_13 -> r_16/r_19.m_1 -> r_22", Random_app::variety::wide},
      {4164, "the copies of a Delay taking turns in its memory, one storing before the value the copy before had "
             "passed on, changed in place, was read",
       Random_app::variety::wide},
      {1760, "as 4164", Random_app::variety::wide},
      {1794, "as 4164", Random_app::variety::wide},
      {2431, "as 4164", Random_app::variety::wide},
      {3171, "as 4164", Random_app::variety::wide},
      {6537, "as 4164", Random_app::variety::wide},
      {6591, "a reader of a Delay's copy that held that copy's value of another iteration", Random_app::variety::wide},
      // A call of an operation given another's output three times: taken
      // for that other operation by the oracle until an output counted
      // once however often it is given.
      {8965, "the reader of an operation's output as three of its inputs", Random_app::variety::wide},
      // A bus that does not broadcast carrying transfers under exclusive
      // conditions that overlap in time: their sends and receives
      // interleaved in rank order, and the turn passed after one transfer's
      // receive came after the next sender's send.
      {4235, "two senders' exclusive transfers to one receiver at one instant: the second sender went before the turn "
             "passed after the first's receive, and the receiver met another transfer where it waited for one",
       Random_app::variety::wide},
      {4751, "a sender of an exclusive transfer went on the bus before the turn passed after the receive of the one "
             "overlapping it",
       Random_app::variety::wide},
      {8084, "three exclusive transfers of two senders, the receives after all the sends: a turn passed on before its "
             "holder had received, and the next sender went before a transfer that came first for its receiver",
       Random_app::variety::wide},
      {3103, "exclusive transfers of two senders to one receiver overlapping twice: a sender went before a transfer "
             "that came first for its receiver",
       Random_app::variety::wide},
      {5314, "up to four exclusive transfers of two senders at one instant: a receiver met one sender's transfers in "
             "another order",
       Random_app::variety::wide},
      {9871, "exclusive transfers of two senders to one receiver overlapping: the receiver met another transfer where "
             "it waited for one",
       Random_app::variety::wide},
      // Control loops whose schedule runs past the hyper-period, a bus
      // without broadcast carrying transfers of the transient sequence:
      // their turns were passed in the loop's order only.
      {3495, "the transient's sender went on the bus while the loop's first sender held the turn, and passed the turn "
             "to the loop's next sender",
       Random_app::variety::delays},
      {1926, "as 3495", Random_app::variety::delays},
      {4644, "as 3495", Random_app::variety::delays},
      {5376, "as 3495", Random_app::variety::delays},
      {7785, "as 3495", Random_app::variety::delays},
      // The copies of a Delay taking turns in one memory: a copy's value
      // read after the next copy stored, or the last copy's store pushed
      // past the first copy's store of the next hyper-period.
      {1166, "a Delay's copy received on another processor, changed in place there and sent on after the next "
             "copy's value was received into that memory",
       Random_app::variety::wide},
      {3231, "a control loop whose Delay's last copy stored for the next hyper-period after the first copy of the "
             "next iteration had stored: a deadlock",
       Random_app::variety::delays},
      // The code generated from the saved result, byte for byte the run's.
      {30332, "the copies of a Constant on the operators that read it, made after every communication, read back "
              "before some of them: the buffers allocated in another order",
       Random_app::variety::spread},
  };
  for (const fixed& f : seeds) {
    SCOPED_TRACE(f.what);
    run_seed(dir, f.seed, f.variety);
  }
}

// A Constant's value changed in place at every iteration by an in-out
// port and sent to another processor: the Constant is written once, before
// the loop, so the port's computation waits for the send of the value it
// changed in the iteration before (it overwrote that value first).
TEST_F(Oracle_test, AConstantChangedInPlaceWaitsForTheSendOfItsLastValue) {
  const std::string cvn =
      "corvane_version : \"7.0.8\"\n\n"
      "def constant start :\n ! int k 0 ;\n\n"
      "def algorithm step :\n & int m 0 ;\n\n"
      "def actuator show :\n ? int i 0 ;\n\n"
      "def algorithm app :\nconditions: true;\nreferences:\n start c;\n step s;\n step t;\n show o;\n"
      "dependences:\n strong_precedence_data c.k -> s.m;\n strong_precedence_data s.m -> t.m;\n"
      " strong_precedence_data t.m -> o.i;\n\n"
      "def operator calc :\ngate link l0;\n start = 1;\n step = 1;\n Explode = 0;\n Implode = 0;\n\n"
      "def operator io :\ngate link l0;\n show = 1;\n Explode = 0;\n Implode = 0;\n\n"
      "def media link :\nsampp;\n int = 5;\n\n"
      "def architecture board :\noperators:\n calc P0;\n io P1;\n main operator P0;\n"
      "medias:\n link L no_broadcast;\nconnections:\n P0.l0 L;\n P1.l0 L;\n\n"
      "main algorithm app;\nmain architecture board;\n";
  run_application(dir, cvn);
}

// A Delay's value changed in place on another processor by an in-out port
// and sent back to a second Delay, which gives the first its input: the
// second Delay is placed after the first, and the first one's value of the
// next iteration goes to the port's processor only once the changed value
// has left it (the communication thread received it into that buffer
// before it sent the changed one).
TEST_F(Oracle_test, ADelayChangedInPlaceIsSentOnBeforeItsNextValueArrives) {
  const std::string cvn =
      "corvane_version : \"7.0.8\"\n\n"
      "def memory keep [1..1] :\n ? int i 0 ;\n ! int o 0 ;\n\n"
      "def algorithm step :\n & int m 0 ;\n\n"
      "def algorithm app :\nconditions: true;\nreferences:\n keep a;\n step s;\n keep b;\n"
      "dependences:\n strong_precedence_data a.o -> s.m;\n strong_precedence_data s.m -> b.i;\n"
      " strong_precedence_data b.o -> a.i;\n\n"
      "def operator calc :\ngate link l0;\n keep = 1;\n Explode = 0;\n Implode = 0;\n\n"
      "def operator io :\ngate link l0;\n step = 1;\n Explode = 0;\n Implode = 0;\n\n"
      "def media link :\nsampp;\n int = 5;\n\n"
      "def architecture board :\noperators:\n calc P0;\n io P1;\n main operator P0;\n"
      "medias:\n link L no_broadcast;\nconnections:\n P0.l0 L;\n P1.l0 L;\n\n"
      "main algorithm app;\nmain architecture board;\n";
  run_application(dir, cvn);
}

// The oracle itself, on a hand-written pair of processor files and their
// model: a receive that takes another buffer's transfer, a wait that no one
// answers, a condition never written and a run in which no operation ran
// are found.
TEST_F(Oracle_test, FindsATransferReceivedIntoAnotherBufferAndADeadlock) {
  const auto processor = [](const std::string& name, const std::string& threads, const std::string& main) {
    return "include(corvane.m4x)dnl\ndnl\n\nprocessor_(cpu," + name + ",app,\n`x')\n\nsemaphores_(\n  Semaphore_Thread_g0,\n  s_1_empty,\n  s_1_full)\n\nalloc_(int,a,1)\nalloc_(int,b,1)\n\n\n" +
           threads + "main_\n  spawn_thread_(g0)\n" + main + "  wait_endthread_(Semaphore_Thread_g0)\nendmain_\nendprocessor_\n";
  };
  // src a and src b on P0, snk a and snk b on P1.
  Tui_fixture::write_file(dir + "/oracle_sigs.m4", "m4_o_sig(`src', 0, 1)\nm4_o_sig(`snk', 0, 2)\n");
  Tui_fixture::write_file(
      dir + "/oracle_model.h",
      "static const char *const oracle_producer_names[] = {\"a.o\", \"b.o\", 0};\n"
      "static const int oracle_nproducers = 2;\n"
      "#define N(...) (const char *const[]){__VA_ARGS__}\n"
      "static const oracle_entry oracle_entries[] = {\n"
      "  {\"P0\", \"src\", \"a\", N(\"a\", 0), N(0), 'f', 0, 0, 1, (const oracle_arg[]){{ORACLE_OUT, -1, -1, 0, 0, 0}}, 0, 0, 0, {-1, -1, 0, 0}, 0, 0},\n"
      "  {\"P0\", \"src\", \"b\", N(\"b\", 0), N(0), 'f', 0, 0, 1, (const oracle_arg[]){{ORACLE_OUT, -1, -1, 0, 1, 0}}, 0, 0, 0, {-1, -1, 0, 0}, 0, 0},\n"
      "  {\"P1\", \"snk\", \"x\", N(0), N(\"a\", 0), 'f', 0, 0, 1, (const oracle_arg[]){{ORACLE_IN, 0, -1, 0, -1, 0}}, 0, 0, 0, {-1, -1, 0, 0}, 0, 0},\n"
      "  {\"P1\", \"snk\", \"y\", N(0), N(\"b\", 0), 'f', 0, 0, 1, (const oracle_arg[]){{ORACLE_IN, 1, -1, 0, -1, 0}}, 0, 0, 0, {-1, -1, 0, 0}, 0, 0},\n"
      "  {0}};\n"
      "static const int oracle_nentries = 4;\n"
      "static const oracle_init oracle_inits[] = {{0}};\n"
      "static const oracle_values oracle_condition_values[] = {{-1, -1, 0, 0}};\n"
      "static const oracle_gate oracle_gates[] = {{\"P0\", \"g0\", \"L\", 1, 2}, {\"P1\", \"g0\", \"L\", 1, 2}, {0}};\n");
  const std::string sender = processor(
      "P0", "thread_(link,g0,P0,P1)\n  loop_\n    Suc1_(s_1_full)\n    send_(a,cpu,P0,P1)\n    send_(b,cpu,P0,P1)\n    Pre0_(s_1_empty)\n  endloop_\n  endthread_\n",
      "  Pre0_(s_1_empty)\n  loop_\n    Suc0_(s_1_empty)\n    src(a)\n    src(b)\n    Pre1_(s_1_full)\n  endloop_\n");
  const std::string receiver = processor(
      "P1", "thread_(link,g0,P0,P1)\n  loop_\n    recv_(a,cpu,P0,P1)\n    recv_(b,cpu,P0,P1)\n    Pre0_(s_1_full)\n    Suc1_(s_1_empty)\n  endloop_\n  endthread_\n",
      "  loop_\n    Suc0_(s_1_full)\n    snk(a)\n    snk(b)\n    Pre1_(s_1_empty)\n  endloop_\n");
  Tui_fixture::write_file(dir + "/P0.m4", sender);
  Tui_fixture::write_file(dir + "/P1.m4", receiver);
  Tui_fixture::outcome run = Oracle::run_model(dir);
  EXPECT_EQ(run.status, 0) << run.err;
  // The receives in the other order.
  const std::string swapped = Tui_fixture::edit(receiver, "    recv_(a,cpu,P0,P1)\n    recv_(b,cpu,P0,P1)\n",
                                                "    recv_(b,cpu,P0,P1)\n    recv_(a,cpu,P0,P1)\n");
  Tui_fixture::write_file(dir + "/P1.m4", swapped);
  run = Oracle::run_model(dir);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("P1/g0: waits for the transfer of b from P0 on L and meets the transfer of a from P0 on L"),
            std::string::npos)
      << run.err;
  // The receiver waits for a signal of its own main thread that never
  // comes.
  Tui_fixture::write_file(dir + "/P1.m4", Tui_fixture::edit(receiver, "    Suc0_(s_1_full)\n", "    Suc0_(s_1_empty)\n    Suc0_(s_1_full)\n"));
  run = Oracle::run_model(dir, 3, {.wait = 1});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("ORACLE DEADLOCK: no thread moved for 1 s"), std::string::npos) << run.err;
  // A condition tested before anything wrote its value (a Delay's first
  // value missing).
  Tui_fixture::write_file(dir + "/P0.m4", Tui_fixture::edit(sender, "    src(a)\n", "    if_(a,1)\n    endif_\n    src(a)\n"));
  Tui_fixture::write_file(dir + "/P1.m4", receiver);
  run = Oracle::run_model(dir);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("P0/main: a condition tests a, never written"), std::string::npos) << run.err;
  // No operation at all.
  Tui_fixture::write_file(dir + "/P0.m4", Tui_fixture::edit(Tui_fixture::edit(sender, "    src(a)\n", ""), "    src(b)\n", ""));
  Tui_fixture::write_file(dir + "/P1.m4", Tui_fixture::edit(Tui_fixture::edit(receiver, "    snk(a)\n", ""), "    snk(b)\n", ""));
  run = Oracle::run_model(dir);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("ORACLE: no operation ran"), std::string::npos) << run.err;
}

}  // namespace
