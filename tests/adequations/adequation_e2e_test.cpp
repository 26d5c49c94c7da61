// Applications of a few hundred operations, read from .cvn text, flattened,
// converted and scheduled; the result saved with the application, read back
// and compared.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "adequations/latency_adequation.hpp"
#include "application/algorithm.hpp"
#include "common/napp_v.hpp"
#include "common/printf.hpp"
#include "files/coord_mgr.hpp"
#include "files/cvn_fixture.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "files/result_describe.hpp"
#include "files/write.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "run_fixture.hpp"

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// The definitions shared by the applications: a sensor of r samples, a
// constant gain, a step repeated once per sample, a mix of the samples with
// the previous total kept in a memory (a Delay), a pass-through, a stage
// made of them, a stage whose body depends on a mode (conditioned), and a
// sink.
std::string definitions(int r) {
  return Printf::sprintf(R"(corvane_version : "7.0.8"

def sensor src :
 ! int[%d] o 0 ;

def sensor mode_switch :
 ! int mode 0 ;

def constant gain :
 ! int k 0 ;

def algorithm step :
 ? int x 0 ;
 ? int k 1 ;
 ! int y 0 ;

def algorithm mix :
 ? int[%d] v 0 ;
 ? int previous 1 ;
 ! int total 0 ;

def memory history [1..1] :
 ? int i 0 ;
 ! int o 0 ;

def algorithm pass :
 ? int[%d] x 0 ;
 ! int[%d] y 0 ;

def algorithm scale :
 ? int[%d] x 0 ;
 ? int k 1 ;
 ! int[%d] y 0 ;

def actuator sink :
 ? int[%d] value 0 ;
 ? int total 1 ;

def algorithm stage :
 ? int[%d] in 0 ;
 ! int[%d] out 0 ;
 ! int total 1 ;
conditions: true;
references:
 gain g 0;
 step [%d] s 0;
 mix m 0;
 history h 0;
dependences:
 strong_precedence_data in -> s.x;
 strong_precedence_data g.k -> s.k;
 strong_precedence_data s.y -> m.v;
 strong_precedence_data s.y -> out;
 strong_precedence_data h.o -> m.previous;
 strong_precedence_data m.total -> h.i;
 strong_precedence_data m.total -> total;

def algorithm choose :
 ? int mode 0 ;
 ? int[%d] in 1 ;
 ! int[%d] out 0 ;
conditions: mode = 0;
references:
 step [%d] s 0;
 gain g 0;
dependences:
 strong_precedence_data in -> s.x;
 strong_precedence_data g.k -> s.k;
 strong_precedence_data s.y -> out;
conditions: mode = 1;
references:
 pass p 0;
dependences:
 strong_precedence_data in -> p.x;
 strong_precedence_data p.y -> out;

)",
                         r, r, r, r, r, r, r, r, r, r, r, r, r);
}

// One chain: a sensor, `stages` stages (the middle one conditioned by a
// mode), a scale by the top-level constant "top", a sink. Its references are
// prefixed by `p`.
std::string chain(const std::string& p, int stages, std::string& deps) {
  std::string refs = Printf::sprintf(" src %ssrc 0;\n mode_switch %smode 0;\n scale %sscale 0;\n sink %ssink 0;\n", p, p,
                                     p, p);
  std::string previous = p + "src.o";
  for (int i = 0; i < stages; ++i) {
    const std::string name = p + "st" + std::to_string(i);
    if (i == stages / 2) {
      refs += " choose " + name + " 0;\n";
      deps += " strong_precedence_data " + p + "mode.mode -> " + name + ".mode;\n";
    } else {
      refs += " stage " + name + " 0;\n";
      // The totals of the stages reach the sink through the last one only.
      if (i + 1 == stages) deps += " strong_precedence_data " + name + ".total -> " + p + "sink.total;\n";
    }
    deps += " strong_precedence_data " + previous + " -> " + name + ".in;\n";
    previous = name + ".out";
  }
  deps += " strong_precedence_data " + previous + " -> " + p + "scale.x;\n";
  deps += " strong_precedence_data top.k -> " + p + "scale.k;\n";
  deps += " strong_precedence_data " + p + "scale.y -> " + p + "sink.value;\n";
  return refs;
}

// Every definition runs on the operator definition cpu; the internal
// operations last nothing.
const char* const durations = R"( src = 1;
 mode_switch = 1;
 step = 2;
 mix = 3;
 history = 1;
 pass = 1;
 scale = 2;
 sink = 1;
 Explode = 0;
 Implode = 0;
 CondI = 0;
 CondO = 0;
)";

// The application: one chain on one operator, or two chains, each kept on
// an operator of its own by an operation group, on two operators.
std::string application(int r, int stages, bool two_operators) {
  std::string deps;
  std::string refs = " gain top 0;\n" + chain("a", stages, deps);
  if (two_operators) refs += chain("b", stages, deps);
  std::string text = definitions(r) + "def algorithm app :\nconditions: true;\nreferences:\n" + refs +
                     "dependences:\n" + deps + "\n";
  text += std::string("def operator cpu :\ngate bus b0;\n") + durations + "\n";
  text += "def media bus :\nsammp;\n int = 1;\n\n";
  text += "def architecture board :\noperators:\n cpu P1;\n";
  if (two_operators) text += " cpu P2;\n";
  text += " main operator P1;\nmedias:\n bus B broadcast;\nconnections:\n P1.b0 B;\n";
  if (two_operators) text += " P2.b0 B;\n";
  text += "\nmain algorithm app;\nmain architecture board;\n";
  if (two_operators) {
    text += "\noperation_group ga :\n[\\\\app\\asrc,attach_all]\n[\\\\app\\amode,attach_all]\n"
            "[\\\\app\\ascale,attach_all]\n[\\\\app\\asink,attach_all]\n";
    for (int i = 0; i < stages; ++i) text += "[\\\\app\\ast" + std::to_string(i) + ",attach_all]\n";
    text += ";\n\noperation_group gb :\n[\\\\app\\bsrc,attach_all]\n[\\\\app\\bmode,attach_all]\n"
            "[\\\\app\\bscale,attach_all]\n[\\\\app\\bsink,attach_all]\n";
    for (int i = 0; i < stages; ++i) text += "[\\\\app\\bst" + std::to_string(i) + ",attach_all]\n";
    text += ";\n\nabsolute constraint : ga on board.P1 ;\nabsolute constraint : gb on board.P2 ;\n";
  }
  return text;
}

// The networks of the end-to-end runs: a RAM, a broadcasting SAM
// multipoint bus, and a ring of SAM point-to-point links.
enum class network { ram, bus, ring };

// One chain on n operators of the network: its source and mode on P1, its
// first stages on the operator two hops away on a ring (P3; P2 elsewhere),
// the rest free; a second chain free of any constraint.
std::string networked_application(int r, int stages, network kind, int n) {
  std::string deps;
  std::string refs = " gain top 0;\n" + chain("a", stages, deps) + chain("b", stages, deps);
  std::string text = definitions(r) + "def algorithm app :\nconditions: true;\nreferences:\n" + refs +
                     "dependences:\n" + deps + "\n";
  text += std::string("def operator cpu :\ngate shm r0;\ngate bus b0;\ngate link l0;\ngate link l1;\n") + durations +
          "\n";
  text += "def media shm :\nram;\n int = 0.5;\n\n";
  text += "def media bus :\nsammp;\n int = 0.25;\n\n";
  text += "def media link :\nsampp;\n int = 0.5;\n\n";
  text += "def architecture board :\noperators:\n";
  for (int i = 1; i <= n; ++i) text += " cpu P" + std::to_string(i) + ";\n";
  text += " main operator P1;\nmedias:\n";
  std::string connections;
  switch (kind) {
    case network::ram:
      text += " shm M no_broadcast;\n";
      for (int i = 1; i <= n; ++i) connections += " P" + std::to_string(i) + ".r0 M;\n";
      break;
    case network::bus:
      text += " bus B broadcast;\n";
      for (int i = 1; i <= n; ++i) connections += " P" + std::to_string(i) + ".b0 B;\n";
      break;
    case network::ring:
      for (int i = 1; i <= n; ++i) {
        const std::string l = "L" + std::to_string(i);
        text += " link " + l + " no_broadcast;\n";
        connections += " P" + std::to_string(i) + ".l1 " + l + ";\n P" + std::to_string(i % n + 1) + ".l0 " + l + ";\n";
      }
      break;
  }
  text += "connections:\n" + connections + "\nmain algorithm app;\nmain architecture board;\n";
  const std::string far = kind == network::ring && n >= 3 ? "P3" : "P2";
  text += "\noperation_group start :\n[\\\\app\\asrc,attach_all]\n[\\\\app\\amode,attach_all]\n;\n";
  text += "\noperation_group first_stages :\n";
  for (int i = 0; i < stages / 2; ++i) text += "[\\\\app\\ast" + std::to_string(i) + ",attach_all]\n";
  text += ";\n\nabsolute constraint : start on board.P1 ;\nabsolute constraint : first_stages on board." + far +
          " ;\n";
  return text;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class End_to_end : public Cvn_fixture::Defmodel_test {
 protected:
  // Reads the text, converts, flattens and converts again: the graph the
  // driver receives.
  adequation_graph load(const std::string& text) {
    dir = Cvn_fixture::scratch("adequation_e2e");
    Cvn_fixture::write_file(dir + "/app.cvn", text);
    EXPECT_FALSE(Read::open_corvane_file(dir + "/app.cvn"));
    napp = Fromalgo::convert_application(Application::current(), coords);
    return Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*napp)));
  }

  // Schedules the graph, checks the run, saves it with the application,
  // reads it back and compares.
  void schedule_save_and_read(adequation_graph original) {
    const std::int64_t operations = Adequation_spec::graph_length(original);
    Run_fixture::recorder progress;
    Latency_adequation::Make driver(progress.box());
    auto [g, s] = driver.adequation(Adequation_spec::copy_graph(original));
    // One step per operation placed and per constant, none closed early.
    EXPECT_EQ(progress.calls.front(), "create " + std::to_string(operations));
    EXPECT_EQ(progress.count("tick"), static_cast<std::size_t>(operations));
    EXPECT_EQ(progress.count("close"), 0u);
    // Everything placed, no operation before the end of a predecessor. No
    // constant of the input is left: each is copied onto the operators of
    // its consumers, and every consumer reads a copy on its own operator.
    std::set<adeq_id> constants;
    for (const auto& [id, op] : Adequation_spec::operations(original))
      if (AT::is_constant(*op)) constants.insert(id);
    for (const auto& [id, op] : Adequation_spec::operations(g)) {
      EXPECT_TRUE(op->t_opn_operator) << AT::get_opn_fullname(g, id);
      EXPECT_FALSE(constants.contains(id)) << "constant left: " << AT::get_opn_fullname(g, id);
      for (const AT::adeq_dependence& d : op->t_opn_pred_dependences)
        if (AT::is_constant(Adequation_spec::operation_get(g, d.source))) {
          EXPECT_EQ(Run_fixture::where(g, d.source), Run_fixture::where(g, id)) << AT::get_opn_fullname(g, id);
        }
    }
    testing::internal::CaptureStdout();
    Schedule::check(g);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Schedule ok\n");

    // The plain trials give the same result.
    driver.set_trial_memo(false);
    auto [plain_g, plain_s] = driver.adequation(Adequation_spec::copy_graph(original));
    EXPECT_EQ(Write::string_of_result(plain_g, plain_s.schedules), Write::string_of_result(g, s.schedules));
    // And so do trials undone by walking their communications back.
    driver.set_literal_rollback(true);
    auto [walked_g, walked_s] = driver.adequation(Adequation_spec::copy_graph(original));
    EXPECT_EQ(Write::string_of_result(walked_g, walked_s.schedules), Write::string_of_result(g, s.schedules));

    // Saved with the application, read back equal.
    const std::string file = dir + "/app_adeq.cvn";
    Write::application_save(file, true, &g, &s.schedules);
    const std::string application = Write::application_string();
    Cvn_fixture::reset_application();
    Algorithm::init();
    std::optional<adequation_graph> back = Read::open_corvane_file(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(Adequation_spec::graph_length(*back), Adequation_spec::graph_length(g));
    EXPECT_EQ(Result_describe::describe(*back), Result_describe::describe(g));
    EXPECT_EQ(Write::string_of_adequation(*back), Write::string_of_adequation(g));
    EXPECT_EQ(Write::application_string(), application);
    // Saving what was read gives the same text, its schedule section made
    // again from the operations read.
    const std::string again = dir + "/app_again.cvn";
    const Schedule::scheduler schedules = schedules_of(*back);
    Write::application_save(again, true, &*back, &schedules);
    EXPECT_EQ(file_text(again), file_text(file));
  }

  // The time lines of the operations of a graph read back: every
  // operation on its resource from its start for its duration there.
  static Schedule::scheduler schedules_of(const adequation_graph& g) {
    adequation_graph scratch = Adequation_spec::copy_graph(g);
    Adequation_core::adequation_state s = Adequation_core::create(scratch);
    for (const auto& [id, op] : Adequation_spec::operations(g)) {
      if (!op->t_opn_operator) continue;
      const Types::operator_class r = *op->t_opn_operator;
      Schedule::initialize_cond_schedule(r, op->t_opn_conditions, s.schedules);
      const double start = op->t_opn_esfs;
      Schedule::schedule(scratch, id, r, start, start + AT::delta(op->t_opn_class, r), s.schedules);
    }
    return std::move(s.schedules);
  }

  // Reads one of the examples (its libraries in examples/libs) and
  // returns the graph the driver receives.
  adequation_graph load_example(const std::string& name) {
    dir = Cvn_fixture::scratch("adequation_e2e");
    const std::string examples = std::string(CORVANE_SOURCE_DIR) + "/examples";
    Read::library_directories() = {examples + "/libs"};
    Read::update_libraries();
    EXPECT_FALSE(Read::open_corvane_file(examples + "/" + name));
    napp = Fromalgo::convert_application(Application::current(), coords);
    return Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*napp)));
  }

  std::string dir;
  Coord_mgr::coords_manager coords = Coord_mgr::create();
  std::shared_ptr<Napp_v::t> napp;
};

TEST_F(End_to_end, OneOperator) {
  adequation_graph g = load(application(24, 12, false));
  // Steps repeated 24 times in 11 stages and one branch, explodes,
  // implodes, condition operations, memories, constants.
  EXPECT_GT(Adequation_spec::graph_length(g), 300);
  schedule_save_and_read(std::move(g));
}

TEST_F(End_to_end, TwoOperatorsKeptApartByConstraints) {
  adequation_graph g = load(application(12, 8, true));
  EXPECT_GT(Adequation_spec::graph_length(g), 250);
  const adequation_graph original = Adequation_spec::copy_graph(g);
  Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
  auto [placed, s] = driver.adequation(Adequation_spec::copy_graph(original));
  // Each chain on its operator; the top constant copied onto both.
  std::map<std::string, int> count;
  for (const auto& [id, op] : Adequation_spec::operations(placed)) {
    const std::string path = AT::get_opn_fullname(placed, id);
    const std::string where = Run_fixture::where(placed, id);
    if (path.rfind("//app/a", 0) == 0) {
      EXPECT_EQ(where, "P1") << path;
    } else if (path.rfind("//app/b", 0) == 0) {
      EXPECT_EQ(where, "P2") << path;
    }
    ++count[where];
  }
  EXPECT_GT(count["P1"], 100);
  EXPECT_GT(count["P2"], 100);
  EXPECT_NO_THROW(Adequation_spec::get_opn_identifier_from_path(placed, std::vector<std::string>{"", "app", "top_P1"}));
  EXPECT_NO_THROW(Adequation_spec::get_opn_identifier_from_path(placed, std::vector<std::string>{"", "app", "top_P2"}));
  schedule_save_and_read(Adequation_spec::copy_graph(original));
}

// The mono-period driver on the examples of one period. (The programs give a
// multi-period application to the multi-period driver, whose result reads
// back as that driver leaves it: Multi_run.SavedAndReadBackEqual.)
TEST_F(End_to_end, Examples) {
  for (const char* example : {"pipeline.cvn", "conditioned.cvn"}) {
    SCOPED_TRACE(example);
    SetUp();
    adequation_graph g = load_example(example);
    EXPECT_GT(Adequation_spec::graph_length(g), 3);
    schedule_save_and_read(std::move(g));
    TearDown();
  }
}

TEST_F(End_to_end, ConditionedExampleKeepsItsGroup) {
  // The members of the group io name the references m, c and d of the main
  // algorithm: their operations belong to it, and stay on the host.
  adequation_graph g = load_example("conditioned.cvn");
  std::map<std::string, std::string> groups;
  for (const auto& [id, op] : Adequation_spec::operations(g)) groups[AT::get_opn_fullname(g, id)] = op->t_opn_group;
  EXPECT_EQ(groups["//vision/m"], "io");
  EXPECT_EQ(groups["//vision/c"], "io");
  EXPECT_EQ(groups["//vision/d"], "io");
  Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
  auto [placed, s] = driver.adequation(std::move(g));
  for (const char* name : {"m", "c", "d"})
    EXPECT_EQ(Run_fixture::where(placed, Adequation_spec::get_opn_identifier_from_path(
                                             placed, std::vector<std::string>{"", "vision", name})),
              "host");
}

TEST_F(End_to_end, Networks) {
  struct row {
    network kind;
    int operators;
  };
  for (const row& r : std::vector<row>{{network::ram, 2},  {network::ram, 3},  {network::ram, 4},
                                       {network::bus, 2},  {network::bus, 3},  {network::bus, 4},
                                       {network::ring, 3}, {network::ring, 4}}) {
    SCOPED_TRACE(static_cast<int>(r.kind) * 10 + r.operators);
    SetUp();
    adequation_graph g = load(networked_application(6, 6, r.kind, r.operators));
    const adequation_graph original = Adequation_spec::copy_graph(g);
    Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
    auto [placed, s] = driver.adequation(Adequation_spec::copy_graph(original));
    // Transfers were needed, over two hops on a ring.
    std::map<std::string, int> kinds;
    std::set<std::string> used;
    int relayed = 0;  // data Sends fed by a Receive: data relayed by an operator
    for (const auto& [id, op] : Adequation_spec::operations(placed)) {
      used.insert(Run_fixture::where(placed, id));
      if (const auto* c = std::get_if<AT::Communication>(&op->t_opn_class)) {
        ++kinds[c->comm.index() == 0 ? "write" : c->comm.index() == 3 ? "send" : "other"];
        if (AT::is_send_communication(*op))
          for (const AT::adeq_dependence& d : op->t_opn_pred_dependences)
            if (!d.cls.condition_edge && AT::is_receive_communication(Adequation_spec::operation_get(placed, d.source)))
              ++relayed;
      }
    }
    EXPECT_GT(kinds["write"] + kinds["send"], 0);
    if (r.kind == network::ring) {
      EXPECT_TRUE(used.count("L1") > 0 && used.count("L2") > 0);
      // On four operators P1 to P3 crosses two links, through P2 or P4.
      if (r.operators == 4) {
        EXPECT_GT(relayed, 0);
      }
    }
    schedule_save_and_read(Adequation_spec::copy_graph(original));
    TearDown();
  }
}

}  // namespace
