// The verdicts of the executing oracle (oracle.hpp): generated executives
// of small applications, changed by text edits the way a faulty generator
// would write them, each found with what it shows; and valid applications
// that the oracle must read and pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "oracle.hpp"
#include "reload.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;

std::string example_dir() { return std::string(CORVANE_SOURCE_DIR) + "/examples"; }

// Two selectors, each on a condition of its own, and an input-output port,
// on two processors joined by a link.
const char* const conditions_app = R"(corvane_version : "7.0.8"

def sensor mode :
 ! int v 0 ;
def sensor cam :
 ! int x 0 ;
def algorithm pa :
 ? int x 0 ;
 ! int y 0 ;
def algorithm pb :
 ? int x 0 ;
 ! int y 0 ;
def algorithm sel :
 ? int c 0 ;
 ? int x 1 ;
 ! int y 0 ;
conditions: c = 0;
references:
 pa a 0;
dependences:
 strong_precedence_data x -> a.x;
 strong_precedence_data a.y -> y;
conditions: c = 1;
references:
 pb b 0;
dependences:
 strong_precedence_data x -> b.x;
 strong_precedence_data b.y -> y;
def actuator show :
 ? int y 0 ;
def algorithm inout :
 & int m 0 ;

def algorithm app :
conditions: true;
references:
 mode m1 0;
 mode m2 0;
 cam c 0;
 cam d 0;
 sel f1 0;
 sel f2 0;
 inout g 0;
 show o1 0;
 show o2 0;
 show o3 0;
dependences:
 strong_precedence_data m1.v -> f1.c;
 strong_precedence_data m2.v -> f2.c;
 strong_precedence_data c.x -> f1.x;
 strong_precedence_data c.x -> f2.x;
 strong_precedence_data d.x -> g.m;
 strong_precedence_data g.m -> o3.y;
 strong_precedence_data f1.y -> o1.y;
 strong_precedence_data f2.y -> o2.y;

def operator cpu :
gate link l0;
 mode = 1;
 cam = 1;
 pa = 1;
 pb = 1;
 show = 1;
 inout = 1;
 CondI = 0.5;
 CondO = 0.5;

def media link :
sampp;
 int = 5;

def architecture board :
operators:
 cpu P0;
 cpu P1;
 main operator P0;
medias:
 link L no_broadcast;
connections:
 P0.l0 L;
 P1.l0 L;

main algorithm app;
main architecture board;
)";

// Two values sent to P1 on a bus, one from P0 and one from P2: `@kind@`
// is no_broadcast or broadcast.
const char* const bus_app = R"(corvane_version : "7.0.8"

def sensor srca :
 ! int o 0 ;
def sensor srcb :
 ! int o 0 ;
def actuator snk :
 ? int i 0 ;

def algorithm app :
conditions: true;
references:
 srca a 0;
 srcb b 0;
 snk x 0;
 snk y 0;
dependences:
 strong_precedence_data a.o -> x.i;
 strong_precedence_data b.o -> y.i;

def operator ta :
gate bus g0;
 srca = 1;

def operator tb :
gate bus g0;
 snk = 1;

def operator tc :
gate bus g0;
 srcb = 1;

def media bus :
sammp;
 int = 1;

def architecture board :
operators:
 ta P0;
 tb P1;
 tc P2;
 main operator P0;
medias:
 bus M @kind@;
connections:
 P0.g0 M;
 P1.g0 M;
 P2.g0 M;

main algorithm app;
main architecture board;
)";

// A Delay of period 4 over a hyper-period of 16: four copies that store
// in turn into one memory, each read by the copy of the reader of its
// period.
const char* const delay_app = R"(corvane_version : "7.0.8"

def sensor src :
 ! int o 0 ;
def actuator snk :
 ? int i 0 ;
def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;
def algorithm f :
 ? int i 0 ;
 ! int o 0 ;

def algorithm top :
conditions: true;
references:
 src s 4;
 f a 4;
 mem m 4;
 snk k 4;
 src s2 16;
 snk k2 16;
dependences:
 strong_precedence_data s.o -> a.i;
 strong_precedence_data a.o -> m.i;
 strong_precedence_data m.o -> k.i;
 strong_precedence_data s2.o -> k2.i;

def operator cpu :
gate link l0;
 src = 0.25;
 snk = 0.25;
 mem = 0.25;
 f = 0.5;

def media link :
sampp;
 int = 0.25;

def architecture board :
operators:
 cpu P0;
 cpu P1;
 main operator P0;
medias:
 link L no_broadcast;
connections:
 P0.l0 L;
 P1.l0 L;

main algorithm top;
main architecture board;
)";

// Definitions the oracle once read wrong: one named as the kind letter of
// a function, one named as a macro of the oracle's library and written
// with its parameters against its name, and two without ports written
// back to back.
const char* const names_app = R"(corvane_version : "7.0.8"

def sensor f :
 ! int o 0 ;
def algorithm _call_<n> :
 ? int i 0 ;
 ! int o 0 ;
def algorithm tick :
def algorithm tock :
def actuator show :
 ? int i 0 ;

def algorithm app :
conditions: true;
references:
 f s 0;
 _call_<3> c 0;
 tick t 0;
 tock u 0;
 show o 0;
dependences:
 strong_precedence_data s.o -> c.i;
 strong_precedence_data c.o -> o.i;

def operator cpu :
gate link l0;
 f = 1;
 _call_ = 1;
 tick = 1;
 tock = 1;
 show = 1;

def media link :
sampp;
 int = 5;

def architecture board :
operators:
 cpu P0;
 cpu P1;
 main operator P0;
medias:
 link L no_broadcast;
connections:
 P0.l0 L;
 P1.l0 L;

main algorithm app;
main architecture board;
)";

std::string with(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return text;
  return text.replace(at, from.size(), to);
}

// A mode k chooses which of two averages, on P1, reads the value of a
// sensor s on P0 (the operation groups hold k and s on P0, the averages
// and the actuator on P1): the value goes to P1 by one transfer per
// branch, under exclusive conditions, into the one memory of its name
// there; the mode goes to P1 as well. `medium` is "ram" (a shared memory
// of three processors: each transfer a Write and a Read), "link" (a SAM
// link of two), "broadcast" or "no_broadcast" (a SAM bus of three).
std::string exclusive_app(const std::string& medium) {
  const bool ram = medium == "ram", link = medium == "link";
  const std::string gate = ram ? "shm s0" : link ? "link l0" : "bus g0";
  const std::string port = gate.substr(gate.find(' ') + 1);
  std::string t = R"(corvane_version : "7.0.8"

def sensor modesw :
 ! int mode 0 ;
def sensor sense :
 ! int v 0 ;
def algorithm avg :
 ? int w 0 ;
 ! int m 0 ;
def algorithm pick :
 ? int mode 0 ;
 ? int w 1 ;
 ! int y 0 ;
conditions: mode = 0;
references:
 avg a 0;
dependences:
 strong_precedence_data w -> a.w;
 strong_precedence_data a.m -> y;
conditions: mode = 1;
references:
 avg b 0;
dependences:
 strong_precedence_data w -> b.w;
 strong_precedence_data b.m -> y;
def actuator out :
 ? int v 0 ;

def algorithm app :
conditions: true;
references:
 modesw k 0;
 sense s 0;
 pick p 0;
 out o 0;
dependences:
 strong_precedence_data k.mode -> p.mode;
 strong_precedence_data s.v -> p.w;
 strong_precedence_data p.y -> o.v;

def operator cpu :
gate )" + gate + R"(;
 modesw = 0.5;
 sense = 0.5;
 avg = 1;
 out = 0.5;
 CondI = 0;
 CondO = 0;

)";
  t += ram ? "def media shm :\nram;\n" : link ? "def media link :\nsampp;\n" : "def media bus :\nsammp;\n";
  t += " int = 0.25;\n prec_synchro = 0;\n\ndef architecture board :\noperators:\n cpu P0;\n cpu P1;\n";
  if (!link) t += " cpu P2;\n";
  t += " main operator P0;\nmedias:\n";
  t += ram ? " shm M;\n" : link ? " link M no_broadcast;\n" : " bus M " + medium + ";\n";
  t += "connections:\n P0." + port + " M;\n P1." + port + " M;\n";
  if (!link) t += " P2." + port + " M;\n";
  t += R"(
main algorithm app;
main architecture board;

operation_group front :
[\\app\k,attach_all]
[\\app\s,attach_all]
;
operation_group back :
[\\app\p\a,attach_all]
[\\app\p\b,attach_all]
[\\app\o,attach_all]
;

absolute constraint : front on board.P0 ;
absolute constraint : back on board.P1 ;
)";
  return t;
}

// The bus application, its bus not broadcasting, with a link between P0
// and P2 that no transfer takes: the communication thread of each of them
// on it has nothing to send or receive.
const std::string idle_gate_app = [] {
  std::string t = with(bus_app, "@kind@", "no_broadcast");
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"def operator ta :\ngate bus g0;\n", "def operator ta :\ngate bus g0;\ngate link l0;\n"},
           {"def operator tc :\ngate bus g0;\n", "def operator tc :\ngate bus g0;\ngate link l0;\n"},
           {"def media bus :\n", "def media link :\nsampp;\n int = 1;\n\ndef media bus :\n"},
           {" bus M no_broadcast;\n", " bus M no_broadcast;\n link L no_broadcast;\n"},
           {" P2.g0 M;\n", " P2.g0 M;\n P0.l0 L;\n P2.l0 L;\n"}})
    t = with(t, from, to);
  return t;
}();

class Oracle_mutations : public Tui_fixture::Test {
 protected:
  // The application generated in dir/name (an example, or the text given
  // as app.cvn), its model written: the name of the application.
  std::string generate(const std::string& name, const std::string& text = "") {
    const std::string here = dir + "/" + name;
    fs::create_directories(here);
    std::string app = "app", libs;
    if (text.empty()) {
      app = name;
      libs = example_dir() + "/libs";
      for (const std::string ext : {".cvn", ".cvc"})
        if (fs::exists(example_dir() + "/" + name + ext))
          fs::copy_file(example_dir() + "/" + name + ext, here + "/" + name + ext, fs::copy_options::overwrite_existing);
    } else {
      Tui_fixture::write_file(here + "/app.cvn", text);
    }
    std::vector<std::string> args;
    if (!libs.empty()) args = {"-libs", libs};
    args.insert(args.end(), {"-genexec", app + ".cvn"});
    const Tui_fixture::outcome g = Tui_fixture::run(here, args);
    EXPECT_EQ(g.status, 0) << g;
    const Tui_fixture::outcome m = Oracle::model(here, app, libs);
    EXPECT_EQ(m.status, 0) << m.err;
    return here;
  }
  // The executives that the saved result data/transient/<app>_adeq.cvn
  // gives, in dir/name, its model written: a schedule the run no longer
  // makes, kept for what it shows.
  void regenerate(const std::string& name, const std::string& app) {
    const std::string saved = dir + "/" + name + "_saved";
    fs::create_directories(saved);
    fs::copy_file(std::string(CORVANE_SOURCE_DIR) + "/tests/tui/data/transient/" + app + "_adeq.cvn",
                  saved + "/" + app + "_adeq.cvn");
    const Tui_fixture::outcome r = Reload::regenerate(saved, app, {});
    ASSERT_EQ(r.status, 0) << r;
    fs::rename(Reload::directory(saved), dir + "/" + name);
    fs::copy_file(saved + "/" + app + "_adeq.cvn", dir + "/" + name + "/" + app + "_adeq.cvn");
    const Tui_fixture::outcome m = Oracle::model(dir + "/" + name, app);
    EXPECT_EQ(m.status, 0) << m.err;
  }
};

// Each edit of a generated processor file and what the oracle says of it.
// None of them was found before: the oracle trusted the buffers a call was
// given, never read the input side of an input-output port, took any
// written value as a condition, kept one queue per pair of processors on a
// medium, ended with the main threads and counted the copies of a Delay as
// one. Nor were, later, an operation left out whose outputs nothing reads,
// an observer naming other receivers than the transfer's, and a deadlock
// beside a communication thread with nothing to do, whose going round its
// loop counted as progress (the run ended as a timeout of the tool). A
// Constant, called once before the loop, called again in a sequence of the
// loop or not at all, was found from the first.
TEST_F(Oracle_mutations, EachFaultOfAnExecutiveIsFound) {
  struct mutation {
    const char* what;
    const char* fixture;  // an example, or one of the applications above
    const char* file;
    std::string from, to;
    int status;  // -1: any failure
    const char* says;
    int iterations = 3;
    int jittered = 2;
    int run = 600;  // the limit of each run of the program
    // Edits of the fixture's files besides the first.
    struct edit {
      const char* file;
      std::string from, to;
    };
    std::vector<edit> more = {};
  };
  const std::vector<mutation> mutations = {
      {"a reader given another producer's buffer", "pipeline", "P1.m4",
       "    scale_sample(_pipeline_Explode0_o0,_pipeline_g_P1_k,_pipeline_f__0_y)\n",
       "    scale_sample(_pipeline_Explode0_o2,_pipeline_g_P1_k,_pipeline_f__0_y)\n", 1,
       "reads _pipeline_Explode0_o2[0] at iteration 0 holds //pipeline/Explode0.o2 of iteration 0, not "
       "//pipeline/Explode0.o0 of iteration 0"},
      {"the reader of a Delay's copy run after the next copy stored its value", "delay", "P0.m4",
       "    snk(_top_m_o)\n    mem(_top_a_2_o,_top_m_o,_top_m_buf)\n",
       "    mem(_top_a_2_o,_top_m_o,_top_m_buf)\n    snk(_top_m_o)\n", 1,
       "reads _top_m_o[0] at iteration 0 holds //top/m.o (copy 2) of iteration 0, not //top/m.o (copy 1) of "
       "iteration 0"},
      {"an input-output port given another producer's buffer", "conditions", "P1.m4", "    inout(_app_d_x)\n",
       "    inout(_app_m2_v)\n", 1,
       "changes in place _app_m2_v[0] at iteration 0 holds //app/m2.v of iteration 0, not //app/d.x of iteration 0"},
      {"an operation under the test of another condition", "conditions", "P0.m4",
       "    if_(_app_m2_v,1)\n      pb(_app_f2_CondI0_o,_app_f2_b_y)\n",
       "    if_(_app_m1_v,1)\n      pb(_app_f2_CondI0_o,_app_f2_b_y)\n", 1,
       "without testing its condition //app/m2.v"},
      {"a bus's transfers of two senders received in the other order", "bus", "P1.m4",
       "    Suc1_(_app_b_o_2_empty)\n    recv_(_app_b_o,tc,P2,P1)\n    Pre0_(_app_b_o_2_full)\n"
       "    Suc1_(_app_a_o_4_empty)\n    recv_(_app_a_o,ta,P0,P1)\n    Pre0_(_app_a_o_4_full)\n",
       "    Suc1_(_app_a_o_4_empty)\n    recv_(_app_a_o,ta,P0,P1)\n    Pre0_(_app_a_o_4_full)\n"
       "    Suc1_(_app_b_o_2_empty)\n    recv_(_app_b_o,tc,P2,P1)\n    Pre0_(_app_b_o_2_full)\n",
       1, "P1/g0: waits for the transfer of _app_a_o from P0 on M and meets the transfer of _app_b_o from P2 on M"},
      {"a sender that does not wait for its turn on the bus", "bus", "P0.m4", "    recv_synchro_(tc,P2,P0)\n", "", 1,
       "M: the synchronisation from P2 at iteration 0 was not taken by P0"},
      {"an observer of a broadcasting bus that does not see a transfer go by", "broadcast", "P2.m4",
       "    sync_(int,1,ta,P0,P1)\n", "", -1, "on M comes first for it"},
      {"a communication thread stuck after the last iteration of the main threads", "pipeline", "P2.m4",
       "  endloop_\n  saveUpto_(P1)\n", "    Suc1_(Semaphore_Thread_l0)\n  endloop_\n  saveUpto_(P1)\n", 1,
       "P2/l0: stuck in its iteration 0 of 1, waits on Semaphore_Thread_l0", 1, 0},
      {"the actuator's call left out of the loop, its input read by nothing else", "pipeline", "P1.m4",
       "    emit(_pipeline_acc_total)\n", "", 1, "ORACLE P1 //pipeline/out: does not run at iteration 0"},
      {"a call given every buffer of another call of its macro", "pipeline", "P1.m4",
       "    scale_sample(_pipeline_Explode0_o0,_pipeline_g_P1_k,_pipeline_f__0_y)\n",
       "    scale_sample(_pipeline_Explode0_o2,_pipeline_g_P1_k,_pipeline_f__2_y)\n", 1,
       "ORACLE P1 //pipeline/f__2: runs 2 times at iteration 0"},
      {"an observer of a broadcasting bus that names other receivers than the transfer's", "broadcast", "P2.m4",
       "    sync_(int,1,ta,P0,P1)\n", "    sync_(int,1,ta,P0,P2)\n", 1,
       "P2/g0: sees the transfer of _app_a_o from P0 on M go by to P1, and names P2"},
      {"a Constant called again in the loop", "pipeline", "P1.m4", "  loop_\n    acquire(_pipeline_a_samples)\n",
       "  loop_\n    gain(_pipeline_g_P1_k)\n    acquire(_pipeline_a_samples)\n", 1,
       "ORACLE P1: gain(_pipeline_g_P1_k) in its permanent sequence, a call that the schedule does not have"},
      {"a Constant's call left out of the initialisation", "pipeline", "P1.m4", "  gain(_pipeline_g_P1_k)\n", "", 1,
       "reads _pipeline_g_P1_k[0] at iteration 0 holds no value"},
      {"a deadlock beside a communication thread with nothing to do", "idle_gate", "P0.m4",
       "  Pre0_(_app_a_o_3_empty)\n  loop_\n", "  loop_\n", 3, "ORACLE DEADLOCK: no thread moved for 2 s", 3, 0, 60},
      // Two transfers under exclusive conditions into one memory, each
      // with a pair of semaphores of its own: in an iteration of the other
      // branch than the one before, the writer found its pair empty and
      // overwrote the value that the reader of the iteration before had not
      // read. The runs with pauses find it, many iterations long.
      {"the exclusive transfers into one shared memory guarded by a pair of semaphores each", "exclusive", "P0.m4",
       "    if_(_app_k_mode,1)\n      Suc1_(_app_p_CondI0_o_6_full)\n      SucR1_(_s_app_p_CondI0_o_1_empty)\n"
       "      write_(_app_p_CondI0_o,_s_app_p_CondI0_o)\n      Pre0_(_app_p_CondI0_o_6_empty)\n"
       "      PreR1_(_s_app_p_CondI0_o_1_full)\n",
       "    if_(_app_k_mode,1)\n      Suc1_(_app_p_CondI0_o_6_full)\n      SucR1_(_s_app_p_CondI0_o_9_empty)\n"
       "      write_(_app_p_CondI0_o,_s_app_p_CondI0_o)\n      Pre0_(_app_p_CondI0_o_6_empty)\n"
       "      PreR1_(_s_app_p_CondI0_o_9_full)\n",
       1, ": reads _app_p_CondI0_o[0] at iteration ", 40, 3, 600,
       {{"P0.m4", "    _s_app_p_CondI0_o_1_full,\n",
         "    _s_app_p_CondI0_o_1_full,\n    _s_app_p_CondI0_o_9_empty,\n    _s_app_p_CondI0_o_9_full,\n"},
        {"P0.m4", "  PreR1_(_s_app_p_CondI0_o_1_empty)\n",
         "  PreR1_(_s_app_p_CondI0_o_1_empty)\n  PreR1_(_s_app_p_CondI0_o_9_empty)\n"},
        {"P1.m4", "    _s_app_p_CondI0_o_1_full,\n",
         "    _s_app_p_CondI0_o_1_full,\n    _s_app_p_CondI0_o_9_empty,\n    _s_app_p_CondI0_o_9_full,\n"},
        {"P1.m4",
         "    if_(_app_k_mode,1)\n      SucR1_(_s_app_p_CondI0_o_1_full)\n      Suc1_(_app_p_CondI0_o_4_empty)\n"
         "      read_(_s_app_p_CondI0_o,_app_p_CondI0_o)\n      PreR1_(_s_app_p_CondI0_o_1_empty)\n",
         "    if_(_app_k_mode,1)\n      SucR1_(_s_app_p_CondI0_o_9_full)\n      Suc1_(_app_p_CondI0_o_4_empty)\n"
         "      read_(_s_app_p_CondI0_o,_app_p_CondI0_o)\n      PreR1_(_s_app_p_CondI0_o_9_empty)\n"}}},
      // The first values of a Delay's copies written into the memory of
      // its name after the communication thread started, which receives
      // another copy's value into that memory as soon as it starts. Either
      // write may come first in time: no wait orders them, on every run.
      // (The schedule of an earlier version over a bus, from its saved
      // result.)
      {"a Delay's first values written after its communication thread starts receiving into their memory",
       "packing_fails", "P0.m4",
       "  mem(_top_f_1_y,_top_m_o)\n  mem(_top_f_2_y,_top_m_o)\n  mem(_top_f_3_y,_top_m_o)\n  spawn_thread_(g0)\n",
       "  mem(_top_f_1_y,_top_m_o)\n  spawn_thread_(g0)\n  mem(_top_f_2_y,_top_m_o)\n  mem(_top_f_3_y,_top_m_o)\n", 1,
       "writes _top_m_o[0] without waiting for its last write, by P0/", 3, 0},
      // A Delay inside a conditioned alternative stores only where its
      // alternative runs; its reader finds the value of the last iteration
      // it ran (data/delay_inside_an_alternative*.cvn, the mode 0 at the
      // odd iterations). Stored at every iteration, it hands its reader the
      // value of the iteration before, where the alternative did not run.
      {"a Delay inside an alternative that stores where its alternative does not run", "delay_alternative", "P0.m4",
       "    if_(_top_k_mode,0)\n      mem(_top_p_sa_y,_top_p_da_o,_top_p_da_buf)\n    endif_\n",
       "    mem(_top_p_sa_y,_top_p_da_o,_top_p_da_buf)\n", 1,
       "//top/p/sa: reads _top_p_da_o[0] at iteration 1 holds //top/p/da.o (copy 0) of iteration 1, not "
       "//top/p/da.o (copy 0) of iteration 0"},
      {"a Delay inside an alternative that stores before its reader", "delay_alternative", "P0.m4",
       "    if_(_top_k_mode,0)\n      step(_top_p_CondI0_o,_top_p_da_o,_top_p_sa_y)\n    endif_\n",
       "    if_(_top_k_mode,0)\n      mem(_top_p_sa_y,_top_p_da_o,_top_p_da_buf)\n    endif_\n"
       "    if_(_top_k_mode,0)\n      step(_top_p_CondI0_o,_top_p_da_o,_top_p_sa_y)\n    endif_\n",
       1,
       "//top/p/sa: reads _top_p_da_o[0] at iteration 1 holds //top/p/da.o (copy 0) of iteration 2, not "
       "//top/p/da.o (copy 0) of iteration 0",
       3, 2, 600,
       {{"P0.m4",
         "    disp(_top_p_CondO0_o)\n    if_(_top_k_mode,0)\n      mem(_top_p_sa_y,_top_p_da_o,_top_p_da_buf)\n"
         "    endif_\n",
         "    disp(_top_p_CondO0_o)\n"}}},
      // Its two copies over the hyper-period: the second period's step read
      // the memory before the first period's copy stored there.
      {"the copy of a Delay inside an alternative that stores after the reader of the next period",
       "delay_alternative_periods", "P0.m4",
       "    if_(_top_k_1_mode,0)\n      mem(_top_p_sa_1_y,_top_p_da_o,_top_p_da_buf)\n    endif_\n", "", 1,
       "//top/p/sa_2: reads _top_p_da_o[0] at iteration 1 holds //top/p/da.o (copy 1) of iteration 0, not "
       "//top/p/da.o (copy 0) of iteration 1",
       3, 2, 600,
       {{"P0.m4", "      step(_top_p_CondI0_2_o,_top_p_da_o,_top_p_sa_2_y)\n    endif_\n",
         "      step(_top_p_CondI0_2_o,_top_p_da_o,_top_p_sa_2_y)\n    endif_\n    if_(_top_k_1_mode,0)\n"
         "      mem(_top_p_sa_1_y,_top_p_da_o,_top_p_da_buf)\n    endif_\n"}}},
      {"a wait of the transient sequence under the test of a value written after it", "multiperiod", "front.m4",
       "    wait_(1)\n    fast_sensor(_control_s_2_value)\n",
       "    if_(_control_s_2_value,0)\n      wait_(1)\n    endif_\n    fast_sensor(_control_s_2_value)\n", 1,
       "ORACLE front/main: a condition tests _control_s_2_value, never written"},
  };
  std::vector<std::string> generated;
  for (const mutation& m : mutations) {
    SCOPED_TRACE(m.what);
    const std::string fixture = m.fixture;
    const std::string source = dir + "/" + fixture;
    if (!fs::exists(source)) {
      if (fixture == "conditions")
        generate(fixture, conditions_app);
      else if (fixture == "bus")
        generate(fixture, with(bus_app, "@kind@", "no_broadcast"));
      else if (fixture == "broadcast")
        generate(fixture, with(bus_app, "@kind@", "broadcast"));
      else if (fixture == "delay")
        generate(fixture, delay_app);
      else if (fixture == "idle_gate")
        generate(fixture, idle_gate_app);
      else if (fixture == "exclusive")
        generate(fixture, exclusive_app("ram"));
      else if (fixture == "packing_fails")
        regenerate(fixture, "packing_bus");
      else if (fixture == "delay_alternative")
        generate(fixture, Tui_fixture::data("delay_inside_an_alternative.cvn"));
      else if (fixture == "delay_alternative_periods")
        generate(fixture, Tui_fixture::data("delay_inside_an_alternative_periods.cvn"));
      else
        generate(fixture);
      // The executive as generated passes.
      const Tui_fixture::outcome run = Oracle::run_model(source, 3, {.wait = 2}, 1);
      EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
    const std::string here = dir + "/" + fixture + "-" + std::to_string(&m - mutations.data());
    fs::copy(source, here, fs::copy_options::recursive);
    std::vector<mutation::edit> edits{{m.file, m.from, m.to}};
    edits.insert(edits.end(), m.more.begin(), m.more.end());
    for (const mutation::edit& e : edits) {
      const std::string text = Tui_fixture::read_file(here + "/" + e.file);
      ASSERT_NE(text.find(e.from), std::string::npos) << e.file << "\n" << e.from;
      Tui_fixture::write_file(here + "/" + e.file, with(text, e.from, e.to));
    }
    const Tui_fixture::outcome run = Oracle::run_model(here, m.iterations, {.run = m.run, .wait = 2}, m.jittered);
    if (m.status >= 0)
      EXPECT_EQ(run.status, m.status) << run.out << run.err;
    else
      EXPECT_NE(run.status, 0) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(m.says), std::string::npos) << run.out << run.err;
  }
}

// The application of exclusive transfers on each kind of medium, generated
// through the program: its schedule transfers the value to P1 once per
// branch, into the one memory of its name there, and its executives run
// right however the branches follow one another. The transfers of each
// branch had a pair of semaphores of their own: over the shared memory, in
// an iteration of the other branch than the one before, P0 wrote the value
// before P1 had read the one of the iteration before (over the links and
// buses, P1 receives the next mode only once its averages have run, which
// hid that).
TEST_F(Oracle_mutations, ExclusiveTransfersIntoOneMemoryRunRightOnEveryMedium) {
  for (const std::string medium : {"ram", "link", "broadcast", "no_broadcast"}) {
    SCOPED_TRACE(medium);
    const std::string here = generate("exclusive_" + medium, exclusive_app(medium));
    // The schedule the test is for: the communication thread of P1 takes
    // the value in twice per iteration, into one memory.
    const std::string p1 = Tui_fixture::read_file(here + "/P1.m4");
    const std::size_t from = p1.find("  loop_\n");
    ASSERT_NE(from, std::string::npos) << p1;
    const std::string loop = p1.substr(from, p1.find("  endloop_\n", from) - from);
    const std::string transfer =
        medium == "ram" ? "read_(_s_app_p_CondI0_o,_app_p_CondI0_o)\n" : "recv_(_app_p_CondI0_o,cpu,P0,P1)\n";
    std::size_t transfers = 0;
    for (std::size_t at = loop.find(transfer); at != std::string::npos; at = loop.find(transfer, at + 1)) ++transfers;
    EXPECT_EQ(transfers, 2u) << p1;
    const Tui_fixture::outcome check = Oracle::sequence_check(here, "app");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const Tui_fixture::outcome run = Oracle::run_model(here, 40, {}, 3);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(", 0 error(s)"), std::string::npos) << run.out;
  }
}

// A correct executive of a Delay whose four copies store in turn into one
// memory passes (its middle copies were once all taken for the last one),
// and so do applications whose definitions the oracle once read wrong.
TEST_F(Oracle_mutations, CorrectExecutivesPass) {
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{{"delay", delay_app}, {"names", names_app}}) {
    SCOPED_TRACE(name);
    const std::string here = generate(name, text);
    const Tui_fixture::outcome run = Oracle::run_model(here);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(", 0 error(s)"), std::string::npos) << run.out;
  }
}

// Right executives whose independent calls come in another order than the
// schedule's: two calls of one macro swapped with their semaphores, and a
// transient sequence that runs the sensor of the second period before the
// computation of the first. The oracle once named a call by its place among
// the calls of its macro: it found the first wrong and refused the second as
// not following its permanent sequence.
TEST_F(Oracle_mutations, IndependentCallsInAnotherOrderPass) {
  struct reordered {
    const char* what;
    const char* fixture;
    const char* file;
    std::string from, to;
  };
  const std::vector<reordered> cases = {
      {"two calls of one macro swapped", "pipeline", "P1.m4",
       "    Suc0_(_pipeline_f__0_y_18_empty)\n"
       "    scale_sample(_pipeline_Explode0_o0,_pipeline_g_P1_k,_pipeline_f__0_y)\n"
       "    Pre1_(_pipeline_f__0_y_18_full)\n"
       "    Suc0_(_pipeline_f__2_y_16_empty)\n"
       "    scale_sample(_pipeline_Explode0_o2,_pipeline_g_P1_k,_pipeline_f__2_y)\n"
       "    Pre1_(_pipeline_f__2_y_16_full)\n",
       "    Suc0_(_pipeline_f__2_y_16_empty)\n"
       "    scale_sample(_pipeline_Explode0_o2,_pipeline_g_P1_k,_pipeline_f__2_y)\n"
       "    Pre1_(_pipeline_f__2_y_16_full)\n"
       "    Suc0_(_pipeline_f__0_y_18_empty)\n"
       "    scale_sample(_pipeline_Explode0_o0,_pipeline_g_P1_k,_pipeline_f__0_y)\n"
       "    Pre1_(_pipeline_f__0_y_18_full)\n"},
      {"a transient sequence in another order than the permanent one", "multiperiod", "front.m4",
       "  trans_\n"
       "    fast_sensor(_control_s_1_value)\n"
       "    Suc0_(_control_k_1_y_3_empty)\n"
       "    signal_scale(_control_s_1_value,_control_k_1_y)\n"
       "    Pre1_(_control_k_1_y_3_full)\n"
       "    wait_(1)\n"
       "    fast_sensor(_control_s_2_value)\n",
       "  trans_\n"
       "    fast_sensor(_control_s_1_value)\n"
       "    fast_sensor(_control_s_2_value)\n"
       "    Suc0_(_control_k_1_y_3_empty)\n"
       "    signal_scale(_control_s_1_value,_control_k_1_y)\n"
       "    Pre1_(_control_k_1_y_3_full)\n"
       "    wait_(1)\n"},
  };
  for (const reordered& r : cases) {
    SCOPED_TRACE(r.what);
    const std::string here = generate(r.fixture);
    const std::string text = Tui_fixture::read_file(here + "/" + r.file);
    ASSERT_NE(text.find(r.from), std::string::npos) << r.from;
    Tui_fixture::write_file(here + "/" + r.file, with(text, r.from, r.to));
    const Tui_fixture::outcome run = Oracle::run_model(here);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(", 0 error(s)"), std::string::npos) << run.out;
  }
}

// A Delay of period 4 fed by a function of the same period and read by
// an actuator of that period; a reader of period 16 gathers the
// function's values. The function runs on another processor than the
// Delay, and the schedule, longer than a period, starts with a transient
// sequence that runs three of the Delay's four copies once before the
// loop; the fourth and the gathering come first in the loop.
const char* const delay_transient_app = R"(corvane_version : "7.0.8"

def sensor sense :
 ! int value 0 ;

def memory mem [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm step :
 ? int x 0 ;
 ? int prev 1 ;
 ! int y 0 ;

def actuator out :
 ? int v 0 ;

def actuator show :
 ? int[4] command 0 ;

def algorithm app :
conditions: true;
references:
 sense s 4;
 step f 4;
 mem m 4;
 show a 16;
 out b 4;
dependences:
 strong_precedence_data s.value -> f.x;
 strong_precedence_data m.o -> b.v;
 strong_precedence_data s.value -> f.prev;
 strong_precedence_data f.y -> m.i;
 strong_precedence_data f.y -> a.command;

def operator cpu :
gate link l0;
 sense = 1;
 step = 3;
 mem = 1;
 show = 1;
 out = 1;
 Explode = 0;
 Implode = 0;
 Implode_int = 0;

def media link :
sampp;
 int = 1;

def architecture board :
operators:
 cpu P0;
 cpu P1;
 main operator P0;
medias:
 link L no_broadcast;
connections:
 P0.l0 L;
 P1.l0 L;

main algorithm app;
main architecture board;
)";

// The same Delay read back by the function it is fed by: the schedule
// runs the last copy of the function of one hyper-period after the first
// copy of the next, which reads that copy's value through the Delay.
const std::string delay_fed_back_app = [] {
  std::string t = delay_transient_app;
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {" strong_precedence_data m.o -> b.v;\n strong_precedence_data s.value -> f.prev;\n",
            " strong_precedence_data m.o -> f.prev;\n"},
           {" out b 4;\n", ""}})
    t = with(t, from, to);
  return t;
}();

// Executives of schedules longer than their period: in the first, the
// transient sequence freed the function's values once the Delay had read
// them, and the next iteration's values came over the link before the
// gathering of the loop read them; in the second, the last copy of the
// function of one hyper-period came in the loop after the first copy of the
// next, which waited for its value through the Delay (a deadlock). The
// transient sequence now hands the loop the values it still reads, and the
// loop through the Delay goes on one processor, where it keeps its period.
TEST_F(Oracle_mutations, ExecutivesOfSchedulesLongerThanTheirPeriodRunRight) {
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"delay_transient", delay_transient_app}, {"delay_fed_back", delay_fed_back_app}}) {
    SCOPED_TRACE(name);
    const std::string here = generate(name, text);
    const Tui_fixture::outcome run = Oracle::run_model(here);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(", 0 error(s)"), std::string::npos) << run.out;
  }
}

// The producers the oracle checks come from the saved result, whose
// dependences between computations must be those of the algorithm
// flattened: one that the algorithm does not have is found, by the reader
// of the result already, at its line.
TEST_F(Oracle_mutations, AScheduleDependenceThatTheAlgorithmDoesNotHaveIsFound) {
  const std::string here = generate("pipeline");
  const std::string saved = Tui_fixture::read_file(here + "/pipeline_adeq.cvn");
  const std::string from = " strong_precedence_data //pipeline/Explode0.o0 -> //pipeline/f__0.x conditions: true;\n";
  ASSERT_NE(saved.find(from), std::string::npos);
  Tui_fixture::write_file(here + "/pipeline_adeq.cvn",
                          with(saved, from, " strong_precedence_data //pipeline/Explode0.o2 -> //pipeline/f__0.x conditions: true;\n"));
  const Tui_fixture::outcome m = Oracle::model(here, "pipeline", example_dir() + "/libs");
  EXPECT_EQ(m.status, 1);
  EXPECT_NE(m.err.find("In the saved adequation result //pipeline/f__0 receives //pipeline/Explode0.o2 on its port x, "
                       "which the application does not give it there."),
            std::string::npos)
      << m.err;
}

// The limits of the steps: m4 and a run that do not end are reported as
// timeouts of the tool, not as deadlocks; a run in which no operation ran
// fails.
TEST_F(Oracle_mutations, StepsThatDoNotEndAreTimeoutsAndARunWithoutOperationFails) {
  const std::string here = generate("pipeline");
  const std::string spin = dir + "/spin";
  fs::copy(here, spin, fs::copy_options::recursive);
  Tui_fixture::write_file(spin + "/P2.m4", Tui_fixture::read_file(spin + "/P2.m4") + "m4_define(`m4_o_spin', `m4_o_spin')m4_o_spin\n");
  Tui_fixture::outcome run = Oracle::run_model(spin, 3, {.m4 = 2});
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_NE(run.err.find("m4: timeout of the tool, not ended after 2 s"), std::string::npos) << run.err;

  run = Oracle::run_model(here, 1000000000, {.run = 2}, 0);
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_NE(run.err.find("run: timeout of the tool, not ended after 2 s"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("DEADLOCK"), std::string::npos) << run.err;

  const std::string idle = dir + "/idle";
  fs::copy(here, idle, fs::copy_options::recursive);
  for (const std::string f : {"P1.m4", "P2.m4"}) {
    std::string text = Tui_fixture::read_file(idle + "/" + f);
    for (const std::string op : {"acquire(", "scale_sample(", "emit(", "Explode(", "Implode(", "accumulate(", "history("})
      for (std::size_t at; (at = text.find("    " + op)) != std::string::npos;) text.replace(at, 4 + op.size(), "    m4_dnl ");
    Tui_fixture::write_file(idle + "/" + f, text);
  }
  run = Oracle::run_model(idle, 3, {.wait = 2}, 0);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("ORACLE: no operation ran"), std::string::npos) << run.err;
}

}  // namespace
