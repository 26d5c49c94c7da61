// The generation driver: the files of three scheduled applications against
// golden files (the date line masked, each reviewed by eye once), the
// caller's graph left as it was, the list of generated files, the refusal
// of unsafe names, and the synchronisation of SAM multipoint media on graphs
// built operation by operation.
//
// Set CORVANE_UPDATE_GOLDEN=1 to rewrite the golden files from a run (the
// tests then fail, saying so).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "adequations/latency_adequation.hpp"
#include "adequations/run_fixture.hpp"
#include "application/application.hpp"
#include "common/napp_v.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "files/write.hpp"
#include "gencode/gen_adeq.hpp"
#include "gencode/gen_common.hpp"
#include "gencode/gen_gui.hpp"
#include "gencode_fixture.hpp"
#include "support/golden.hpp"
#include "support/scratch.hpp"
#include "m4_check.hpp"

namespace {

namespace AT = Adequationtypes;
namespace fs = std::filesystem;
using namespace Gencode_fixture;
using Texts = std::vector<std::string>;

// An application of tests/gencode/data copied into a scratch directory and
// read from there, so that its files are generated there.
class Driver : public Saved {
 protected:
  void SetUp() override { dir_ = Test_support::scratch_dir("gen_gui"); }
  void TearDown() override { Saved::TearDown(); }
  adequation_graph open(const std::string& name, const std::string& as = "") {
    const std::string path = dir_ + "/" + (as.empty() ? name : as);
    fs::copy_file(data(name), path);
    Cvn_fixture::reset();
    Algorithm::init();
    std::optional<adequation_graph> g = Read::open_corvane_file(path);
    if (!g) throw Failure(name + " holds no adequation result");
    return std::move(*g);
  }
  std::string path(const std::string& file) const { return dir_ + "/" + file; }
  // The files in the scratch directory, sorted, the application excepted.
  Texts written() const {
    Texts out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().extension() != ".cvn") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The generated files' texts, dates masked, by name.
  std::vector<std::pair<std::string, std::string>> texts() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& f : written()) out.emplace_back(f, M4_check::masked(M4_check::read_file(path(f))));
    return out;
  }

  // A scratch directory of the running test alone: the tests run in
  // parallel processes.
  std::string dir_;
};

// A compact text of the graph: every operation's path, class name, rank
// and dependences, for comparing a graph before and after a generation.
std::string graph_text(const adequation_graph& g) {
  std::string s;
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    s += std::to_string(id) + " " + Adequation_spec::string_of_path(op->t_opn_path.get()) + " " +
         std::to_string(op->t_opn_rank) + " succ";
    for (const adeq_id x : op->t_opn_successors) s += " " + std::to_string(x);
    s += " pred";
    for (const adeq_id x : op->t_opn_predecessors) s += " " + std::to_string(x);
    s += "\n";
  }
  return s;
}

// The three saved results, generated and compared with their golden files;
// each file expands with m4; a second generation gives the same texts and
// the caller's graph is unchanged.
TEST_F(Driver, GoldenFiles) {
  Test_support::golden_files golden;
  for (const std::string app : {"sampp", "sammp_broadcast", "ram"}) {
    SCOPED_TRACE(app);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const adequation_graph g = open(app + ".cvn");
    const std::string before = graph_text(g);
    Gen_gui::launch_gencode(path(app + ".cvn"), g, false, false, false);
    EXPECT_EQ(graph_text(g), before);
    const auto first = texts();
    Texts expected_files;
    for (const std::string& f : Gen_gui::generated_files(path(app + ".cvn"), false))
      expected_files.push_back(fs::path(f).filename().string());
    expected_files.push_back(app + ".m4");
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(written(), expected_files);
    const std::string golden_dir = std::string(CORVANE_SOURCE_DIR) + "/tests/gencode/golden/" + app;
    for (const auto& [file, text] : first) {
      SCOPED_TRACE(file);
      golden.check(golden_dir + "/" + file, text);
      const M4_check::result r = M4_check::run(path(file));
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
    }
    Gen_gui::launch_gencode(path(app + ".cvn"), g, false, false, false);
    EXPECT_EQ(texts(), first);
  }
}

TEST_F(Driver, GeneratedFiles) {
  open("sampp.cvn");
  EXPECT_EQ(Gen_gui::generated_files(path("sampp.cvn"), false),
            (Texts{path("P1.m4"), path("P2.m4"), path("P3.m4")}));
  EXPECT_EQ(Gen_gui::generated_files(path("sampp.cvn"), true),
            (Texts{path("P1.m4"), path("P2.m4"), path("P3.m4"), path("sampp.m4x"), path("sampp_cvc.m4x")}));
  EXPECT_EQ(Gen_gui::generated_files("sampp.cvn", false), (Texts{"./P1.m4", "./P2.m4", "./P3.m4"}));
  EXPECT_EQ(Gen_gui::generated_files("/sampp.cvn", true),
            (Texts{"/P1.m4", "/P2.m4", "/P3.m4", "/sampp.m4x", "/sampp_cvc.m4x"}));
}

// A name that could change what m4 does with a file, or where a file goes,
// is refused before anything is written, and the message names it.
TEST_F(Driver, UnsafeNamesAreRefused) {
  struct row {
    std::string what;
    std::function<void(adequation_graph&)> spoil;
    std::string message;
  };
  const auto archi = [] {
    const auto [lib, name] = Application::get_main_archi();
    return Application::get_architecture(lib, name);
  };
  const std::vector<row> rows{
      {"operator", [&](adequation_graph&) { archi()->operators[1]->name = "../P2"; }, "operator name \"../P2\""},
      {"operator definition", [&](adequation_graph&) { archi()->operators[0]->definition->name = "cpu)"; },
       "operator definition name \"cpu)\""},
      {"medium", [&](adequation_graph&) { archi()->media[0]->name = ""; }, "medium name \"\""},
      {"gate", [&](adequation_graph&) { archi()->connections[0].gate.gate_name = "g,0"; }, "gate name \"g,0\""},
      {"reference",
       [&](adequation_graph& g) { AT::set_opn_path(g, opn(g, "main/c"), AT::adeq_path(Texts{"main", "-c"})); },
       "reference name \"-c\""},
      {"data type",
       [&](adequation_graph& g) { AT::get_opn_ports(g, opn(g, "main/a"))[0]->type_name = "int`"; },
       "data type name \"int`\""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    adequation_graph g = open("sampp.cvn");
    r.spoil(g);
    const std::string failure =
        failure_of([&] { Gen_gui::launch_gencode(path("sampp.cvn"), g, false, false, false); });
    EXPECT_NE(failure.find(r.message), std::string::npos) << failure;
    EXPECT_EQ(written(), Texts{});
  }
  // The application's own name.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  const adequation_graph g = open("sampp.cvn", "my-app.cvn");
  const std::string failure = failure_of([&] { Gen_gui::launch_gencode(path("my-app.cvn"), g, false, false, false); });
  EXPECT_NE(failure.find("application name \"my-app\""), std::string::npos) << failure;
  EXPECT_EQ(written(), Texts{});
}

// An application named like one of its operators would have its
// architecture file replace that operator's file.
TEST_F(Driver, ApplicationNamedLikeAnOperator) {
  const adequation_graph g = open("sampp.cvn", "P2.cvn");
  EXPECT_EQ(failure_of([&] { Gen_gui::launch_gencode(path("P2.cvn"), g, false, false, false); }),
            "Cannot generate the macro-executives: the application \"P2\" has the name of one of its operators, and "
            "its architecture file P2.m4 would replace that operator's file. Rename the application or the operator.");
  EXPECT_EQ(written(), Texts{});
}

// The macros of the executive, the semaphore calls of every number
// included, are told from other names.
TEST(Executive_macros, Names) {
  for (const char* name : {"processor_", "processorType_", "MGC", "loop_", "endloop_", "send_", "recv_",
                           "send_synchro_", "alloc_", "thread_", "main_", "Explode", "Implode", "CondI", "CondO",
                           "Suc0_", "Suc1_", "SucR1_", "Pre0_", "PreR1_", "Pre12_", "connect_", "if_", "endif_",
                           "Chrono_start_", "operation_init_", "NBITERATIONS", "LOOP"})
    EXPECT_TRUE(Gen_gui::is_executive_macro_name(name)) << name;
  for (const char* name : {"Suc_", "SucR_", "Suc0", "Pre1x_", "PreRR1_", "loop", "send", "main", "explode",
                           "Semaphore_Thread_g0", "corvane", "processor"})
    EXPECT_FALSE(Gen_gui::is_executive_macro_name(name)) << name;
  EXPECT_FALSE(Gen_gui::valid_name("loop_"));
  EXPECT_TRUE(Gen_gui::valid_name("loop"));
}

// An application written as text, scheduled by the heuristic and generated
// in a scratch directory of its own.
class Named : public ::testing::Test {
 protected:
  // P1 and P2 on a link; the sensor s on P1 feeds c on P2, which feeds the
  // actuator a on P2.
  static std::string base() {
    return "def sensor sense :\n ! int o 0 ;\n"
           "def algorithm compute<gain> :\n ? int i 0 ;\n ! int o 0 ;\n"
           "def actuator act :\n ? int i 0 ;\n"
           "def algorithm chain :\nconditions: true;\nreferences:\n sense s 0;\n compute<3> c 0;\n act a 0;\n"
           "dependences:\n strong_precedence_data s.o -> c.i;\n strong_precedence_data c.o -> a.i;\n"
           "def operator cpu :\ngate link g0;\n sense = 1;\n compute = 3;\n act = 1;\n"
           "def media link :\nsampp;\n int = 1;\n"
           "def architecture line :\noperators:\n cpu P1;\n cpu P2;\n main operator P1;\n"
           "medias:\n link L no_broadcast;\nconnections:\n P1.g0 L;\n P2.g0 L;\n"
           "main algorithm chain;\nmain architecture line;\n"
           "constraint : \\\\chain\\s on line.P1 ;\nconstraint : \\\\chain\\a on line.P2 ;\n";
  }
  // The text with every whole word `from` replaced by `to`.
  static std::string renamed(const std::string& text, const std::string& from, const std::string& to) {
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      if (text.compare(i, from.size(), from) == 0 && (i == 0 || !word(text[i - 1])) &&
          (i + from.size() == text.size() || !word(text[i + from.size()]))) {
        out += to;
        i += from.size();
      } else {
        out += text[i++];
      }
    }
    return out;
  }
  // The failure of the generation of the text saved as `file`, with
  // nothing written beside it; "(no failure)" when it generates.
  std::string refusal(const std::string& text, const std::string& file = "app.cvn") {
    Cvn_fixture::reset();
    Definition::init();
    Algorithm::init();
    const std::string dir = Cvn_fixture::scratch("gen_gui_names");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = dir + "/" + file;
    Cvn_fixture::write_file(path, text);
    EXPECT_FALSE(Read::open_corvane_file(path));
    const auto napp = Fromalgo::convert_application(Application::current(), coords_);
    Run_fixture::recorder progress;
    Latency_adequation::Make driver(progress.box());
    auto [g, state] =
        driver.adequation(Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*napp))));
    const std::string failure = failure_of([&, &g = g] { Gen_gui::launch_gencode(path, g, false, false, false); });
    if (failure != "(no failure)") {
      std::vector<std::string> files;
      for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
      EXPECT_EQ(files, std::vector<std::string>{file});
    }
    return failure;
  }
  void TearDown() override { Cvn_fixture::reset(); }
  Coord_mgr::coords_manager coords_ = Coord_mgr::create();
};

TEST_F(Named, TheBaseGenerates) { EXPECT_EQ(refusal(base()), "(no failure)"); }

// A macro of the executive is refused wherever a name reaches the files.
TEST_F(Named, ExecutiveMacroNamesAreRefused) {
  const struct {
    std::string from, to, message;
  } rows[] = {
      {"compute", "send_", "the definition name \"send_\" is a macro of the executive"},
      {"act", "Explode", "the definition name \"Explode\" is a macro of the executive"},
      {"int", "loop_", "the data type name \"loop_\" is a macro of the executive"},
      {"cpu", "processor_", "the operator definition name \"processor_\" is a macro of the executive"},
      {"P2", "main_", "the operator name \"main_\" is a macro of the executive"},
      {"link", "thread_", "the medium definition name \"thread_\" is a macro of the executive"},
      {"L", "Suc0_", "the medium name \"Suc0_\" is a macro of the executive"},
      {"g0", "endloop_", "the gate name \"endloop_\" is a macro of the executive"},
      {"c", "PreR1_", "the reference name \"PreR1_\" is a macro of the executive"},
      {"i", "MGC", "the port name \"MGC\" is a macro of the executive"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.to);
    const std::string failure = refusal(renamed(base(), r.from, r.to));
    EXPECT_NE(failure.find(r.message), std::string::npos) << failure;
  }
  const std::string failure = refusal(base(), "processorType_.cvn");
  EXPECT_NE(failure.find("the application name \"processorType_\" is a macro of the executive"), std::string::npos)
      << failure;
}

// The application's macro files would hide the executive library from m4.
TEST_F(Named, AnApplicationNamedLikeTheExecutiveLibrary) {
  EXPECT_EQ(refusal(base(), "corvane.cvn"),
            "Cannot generate the macro-executives: the application \"corvane\" would write the file corvane.m4x, "
            "which m4 would read in place of the macro library corvane.m4x. Rename the application.");
}

// The text with each (from, to) made in turn, each `from` found once.
std::string edited(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// Names joined with "_" into one word of the files, and names written bare
// beside the macros of the definitions: two things given one word are
// refused, naming both.
TEST_F(Named, TwoThingsOfOneWordAreRefused) {
  const std::string head = "Cannot generate the macro-executives: ";
  const std::string tail = " in the generated files. Rename one of them.";
  const struct {
    std::string what, text, message;
  } rows[] = {
      {"two data in one buffer",
       edited(base(), {{"def sensor sense :\n ! int o 0 ;", "def sensor sense :\n ! int x_o 0 ;\n"
                                                            "def sensor other :\n ! int o 0 ;"},
                       {" sense s 0;", " sense s 0;\n other s_x 0;"},
                       {"s.o -> c.i", "s.x_o -> c.i"},
                       {" act = 1;", " act = 1;\n other = 1;"}}),
       head + "the data //chain/s.x_o and the data //chain/s_x.o would both be named _chain_s_x_o" + tail},
      {"a data and the state of a memory",
       edited(base(), {{"def algorithm chain", "def memory m :\n ? int i 0 ;\n ! int buf 0 ;\ndef algorithm chain"},
                       {" act a 0;", " act a 0;\n m d 0;"},
                       {"c.o -> a.i;", "c.o -> d.i;\n strong_precedence_data d.buf -> a.i;"},
                       {" act = 1;", " act = 1;\n m = 1;"}}),
       head + "the data //chain/d.buf and the state of the memory //chain/d would both be named _chain_d_buf" + tail},
      {"a definition named like a buffer", renamed(base(), "act", "_chain_c_o"),
       head + "the definition _chain_c_o and the data //chain/c.o would both be named _chain_c_o" + tail},
      {"a definition named like the alias of another", renamed(base(), "act", "app_sense"),
       head + "the definition app_sense and the macro app_sense that names the definition sense would both be "
              "named app_sense" +
           tail},
      {"a data type named like a definition", renamed(base(), "int", "act"),
       head + "the definition act and the data type act would both be named act" + tail},
      {"an operator named like a definition", renamed(base(), "P2", "compute"),
       head + "the definition compute and the operator compute would both be named compute" + tail},
      {"a data named like a semaphore of another",
       edited(base(), {{"def algorithm compute", "def sensor other :\n ! int full 0 ;\ndef algorithm compute"},
                       {" act a 0;", " act a 0;\n other c_o_2 0;"},
                       {" act = 1;", " act = 1;\n other = 1;"}}),
       head + "the data //chain/c_o_2.full is named _chain_c_o_2_full, which is also the form of the name of a "
              "semaphore of the data //chain/c.o in the generated files. Rename one of them."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(refusal(r.text), r.message);
  }
}

// Applications scheduled by the heuristic (tests/gencode/data/runs): a SAM
// point-to-point chain, a broadcasting SAM multipoint bus, a multipoint bus
// without broadcast whose senders take turns, and a RAM with a conditioned
// alternative and a Delay. Their files are compared with golden
// files (reviewed by eye once) and expanded by m4; the scheduled graph is
// unchanged by the generation and a second one gives the same files.
class Runs : public Cvn_fixture::Defmodel_test {
 protected:
  // Reads, converts, schedules: the result of the run.
  adequation_graph schedule(const std::string& path) {
    EXPECT_FALSE(Read::open_corvane_file(path));
    napp_ = Fromalgo::convert_application(Application::current(), coords_);
    adequation_graph g =
        Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*napp_)));
    Run_fixture::recorder progress;
    Latency_adequation::Make driver(progress.box());
    auto [scheduled, state] = driver.adequation(std::move(g));
    return std::move(scheduled);
  }
  void TearDown() override {
    Cvn_fixture::reset();
    Cvn_fixture::Defmodel_test::TearDown();
  }
  Coord_mgr::coords_manager coords_ = Coord_mgr::create();
  std::shared_ptr<Napp_v::t> napp_;
};

TEST_F(Runs, GoldenFiles) {
  Test_support::golden_files golden;
  for (const std::string app : {"sampp_run", "sammp_broadcast_run", "sammp_run", "ram_cond_delay_run"}) {
    SCOPED_TRACE(app);
    Cvn_fixture::reset();
    Definition::init();
    Algorithm::init();
    const std::string dir = Cvn_fixture::scratch("gen_gui_runs") + "/" + app;
    fs::create_directories(dir);
    const std::string file = dir + "/" + app + ".cvn";
    fs::copy_file(data("runs/" + app + ".cvn"), file);
    const adequation_graph g = schedule(file);
    const std::string before = graph_text(g);
    Gen_gui::launch_gencode(file, g, false, false, false);
    EXPECT_EQ(graph_text(g), before);
    const std::string golden_dir = std::string(CORVANE_SOURCE_DIR) + "/tests/gencode/golden/runs/" + app;
    std::vector<std::pair<std::string, std::string>> first;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".m4")
        first.emplace_back(e.path().filename().string(), M4_check::masked(M4_check::read_file(e.path().string())));
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first.size(), Gen_gui::generated_files(file, false).size() + 1);
    for (const auto& [name, text] : first) {
      SCOPED_TRACE(name);
      golden.check(golden_dir + "/" + name, text);
      const M4_check::result r = M4_check::run(dir + "/" + name);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
    }
    Gen_gui::launch_gencode(file, g, false, false, false);
    for (const auto& [name, text] : first)
      EXPECT_EQ(M4_check::masked(M4_check::read_file(dir + "/" + name)), text) << name;
  }
}

// ---------------------------------------------------------------------------
// Synchronisation of multipoint media

// P1, P2, P3 on the multipoint bus B besides the link L.
class Bus : public Scene {
 protected:
  Types::operator_reference_ptr P3 = arch.add_opr("P3");
  Types::medium_reference_ptr B = arch.add_medium("B", Types::bustype::SamMP);
  Bus() {
    for (const auto& p : {P1, P2, P3}) {
      arch.connect(p, "b0", B);
      B->links.push_back({{on(B), std::nullopt}, {on(p), Types::gate{"b0", "link"}}});
    }
  }
  // The links name the medium itself.
  ~Bus() override { B->links.clear(); }
  // A computation on `from` and its transfer on B to `to`, at that rank;
  // the receive under the conditions.
  std::pair<adeq_id, adeq_id> send_on_bus(const std::string& name, const Types::operator_reference_ptr& from,
                                          const Types::operator_reference_ptr& to, std::int64_t rank,
                                          std::vector<AT::adeq_condition> conds = {}) {
    const adeq_id c = comp(name, from, rank, {out_port("o")});
    const auto sr = transfer(out(c), from, to, 2 * rank, B);
    AT::set_opn_conditions(g, sr.second, AT::adeq_conditions(conds));
    return sr;
  }
  // A transfer on B for a table of cases: its sender and receiver (0 to 2,
  // P1 to P3), the ranks of its send and its receive, and whether each is
  // of the transient sequence.
  struct placed_transfer {
    int from, to;
    std::int64_t send, receive;
    bool send_trans, receive_trans;
  };
  // The i-th transfer of a case (its value computed at rank i + 1): its send
  // and its receive.
  std::pair<adeq_id, adeq_id> place_transfer(std::size_t i, const placed_transfer& t) {
    const std::vector<Types::operator_reference_ptr> oprs{P1, P2, P3};
    const Types::operator_reference_ptr& from = oprs[static_cast<std::size_t>(t.from)];
    const adeq_id x = comp("x" + std::to_string(i), from, static_cast<std::int64_t>(i) + 1, {out_port("o")});
    const auto sr = transfer(out(x), from, oprs[static_cast<std::size_t>(t.to)], static_cast<std::int64_t>(10 * i), B);
    AT::set_opn_rank(g, sr.first, t.send);
    AT::set_opn_rank(g, sr.second, t.receive);
    for (const auto& [id, trans] : {std::pair{sr.first, t.send_trans}, std::pair{sr.second, t.receive_trans}})
      trans ? AT::make_appear_in_transient_phase(g, id) : AT::make_appear_in_permanent_phase(g, id);
    return sr;
  }
  std::vector<adeq_id> on_bus(bool sends) const {
    std::vector<adeq_id> out;
    for (const adeq_id id : AT::operations_on_operator(g, on(B)))
      if (sends ? AT::is_send_communication(Adequation_spec::operation_get(g, id))
                : AT::is_receive_communication(Adequation_spec::operation_get(g, id)))
        out.push_back(id);
    return AT::sort_by_rank(g, out);
  }
  // The synchronisation operations on B after the point-to-point rule, by
  // class name in rank order.
  Texts synchronised() {
    Gen_gui::synchronize_sammp_nobroadcast(g, Gen_gui::send_recv_list(g, on_bus(true), on_bus(false)));
    Texts out;
    for (const adeq_id id : AT::sort_by_rank(g, AT::operations_on_operator(g, on(B)))) {
      const auto& c = std::get<AT::Communication>(Adequation_spec::operation_get(g, id).t_opn_class).comm;
      if (std::holds_alternative<AT::Send_Synchro>(c)) out.push_back("Send_Synchro");
      if (std::holds_alternative<AT::Receive_Synchro>(c)) out.push_back("Receive_Synchro");
    }
    return out;
  }
};

TEST_F(Bus, OneSendGetsNothing) {
  send_on_bus("a", P1, P2, 0);
  EXPECT_EQ(synchronised(), Texts{});
}

TEST_F(Bus, TwoSendsOfOneOperatorGetNothing) {
  send_on_bus("a", P1, P2, 0);
  send_on_bus("b", P1, P3, 1);
  EXPECT_EQ(synchronised(), Texts{});
}

// A then B, B receiving A's value under the same conditions: B knows its
// turn; only the closing pair passes the turn back to A.
TEST_F(Bus, TheReceiverSendsNext) {
  send_on_bus("a", P1, P2, 0);
  send_on_bus("b", P2, P1, 1);
  EXPECT_EQ(synchronised(), (Texts{"Send_Synchro", "Receive_Synchro"}));
}

// Under other conditions, or when the next sender did not receive, the turn
// is passed by a pair, and passed back at the end.
TEST_F(Bus, TheTurnIsPassed) {
  const adeq_id k = comp("k", P1, 0, {out_port("o")}, Types::Constant{});
  send_on_bus("a", P1, P2, 1, {AT::adeq_condition{out(k), 1}});
  send_on_bus("b", P2, P1, 2);
  EXPECT_EQ(synchronised(), (Texts{"Send_Synchro", "Receive_Synchro", "Send_Synchro", "Receive_Synchro"}));
}

// The receive and the next send under one condition: in the iterations
// where it is false the next sender receives nothing, so the turn is
// passed by a pair all the same.
TEST_F(Bus, TheReceiverSendsNextUnderACondition) {
  const adeq_id k = comp("k", P1, 0, {out_port("o")}, Types::Constant{});
  const std::vector<AT::adeq_condition> when{AT::adeq_condition{out(k), 1}};
  send_on_bus("a", P1, P2, 1, when);
  const adeq_id b = send_on_bus("b", P2, P1, 2, when).first;
  AT::set_opn_conditions(g, b, AT::adeq_conditions(when));
  EXPECT_EQ(synchronised(), (Texts{"Send_Synchro", "Receive_Synchro", "Send_Synchro", "Receive_Synchro"}));
}

TEST_F(Bus, AnotherOperatorSendsNext) {
  send_on_bus("a", P1, P3, 0);
  send_on_bus("b", P2, P1, 1);
  EXPECT_EQ(synchronised(), (Texts{"Send_Synchro", "Receive_Synchro", "Send_Synchro", "Receive_Synchro"}));
}

TEST_F(Bus, PairingFailures) {
  const auto [send, recv] = send_on_bus("a", P1, P2, 0);
  EXPECT_EQ(failure_of([&] { Gen_gui::send_recv_list(g, {send, send}, {recv}); }), "Not_found");
  EXPECT_EQ(failure_of([&] { Gen_gui::send_recv_list(g, {send}, {recv, recv}); }),
            "Internal error [Gen_gui.send_recv_list] (Not the same number of send and receive)");
  EXPECT_FALSE(Gen_gui::is_receive_on_operator(g, send, send));
  EXPECT_TRUE(Gen_gui::is_receive_on_operator(g, recv, send));
}

// Transfers under exclusive conditions may overlap in time on a bus that
// does not broadcast, their sends and receives interleaved in rank order.
// Each case: the transfers (sender, receiver, value of the condition k, or
// -1 for none) with the ranks of their send and receive on B, and the
// operations of B in rank order once the transfers are made whole. Then the
// turns are passed, and each send is made by the operator that holds the
// turn there (interleaved, the Receive_Synchro that passes it came after
// the next sender's send: that sender could talk while the bus was taken).
TEST_F(Bus, ExclusiveTransfersFollowOneAnother) {
  struct transfer_case {
    std::string name;
    struct one {
      int from, to, value;
      std::int64_t send, receive;
    };
    std::vector<one> transfers;
    std::string whole;
    bool turns_in_order;
  };
  const std::vector<transfer_case> cases{
      {"two senders to one receiver, sends first", {{0, 2, 0, 0, 2}, {1, 2, 1, 1, 3}}, "t0 r0 t1 r1", true},
      {"three alternatives, a sender receiving another's value",
       {{1, 0, 1, 0, 3}, {0, 1, 0, 1, 4}, {1, 0, 2, 2, 5}},
       "t0 r0 t1 r1 t2 r2",
       true},
      {"one sender, the receives in the other order", {{0, 1, 0, 0, 3}, {0, 2, 1, 1, 2}}, "t0 r0 t1 r1", true},
      {"transfers one after the other", {{0, 2, 0, 0, 1}, {1, 2, 1, 2, 3}}, "t0 r0 t1 r1", true},
      {"a receive before its send (of the iteration before)", {{0, 2, 0, 1, 0}, {1, 2, 1, 2, 3}}, "r0 t0 t1 r1",
       true},
      // Nothing moves over a transfer that can happen with the other (the
      // adequation does not rank one there).
      {"an unconditioned transfer in between", {{0, 2, 0, 0, 3}, {1, 2, -1, 1, 2}}, "t0 t1 r1 r0", false},
  };
  const std::vector<Types::operator_reference_ptr> oprs{P1, P2, P3};
  for (const transfer_case& c : cases) {
    SCOPED_TRACE(c.name);
    g = Adequation_spec::create_graph();
    const adeq_id k = comp("k", P1, 0, {out_port("o")}, Types::Constant{});
    std::unordered_map<adeq_id, std::string> names;
    for (std::size_t i = 0; i < c.transfers.size(); ++i) {
      const auto& t = c.transfers[i];
      const Types::operator_reference_ptr& from = oprs[static_cast<std::size_t>(t.from)];
      const Types::operator_reference_ptr& to = oprs[static_cast<std::size_t>(t.to)];
      const adeq_id x = comp("x" + std::to_string(i), from, static_cast<std::int64_t>(i) + 1, {out_port("o")});
      const auto [send, receive] = transfer(out(x), from, to, static_cast<std::int64_t>(10 * i), B);
      AT::set_opn_rank(g, send, t.send);
      AT::set_opn_rank(g, receive, t.receive);
      if (t.value >= 0) {
        // One list of conditions, shared by the send and the receive.
        const AT::adeq_conditions under{AT::adeq_condition{out(k), t.value}};
        for (const adeq_id id : {send, receive}) AT::set_opn_conditions(g, id, under);
      }
      names[send] = "t" + std::to_string(i);
      names[receive] = "r" + std::to_string(i);
    }
    Gen_gui::keep_exclusive_transfers_apart(g, on(B));
    std::string whole;
    for (const adeq_id id : AT::sort_by_rank(g, AT::operations_on_operator(g, on(B))))
      whole += (whole.empty() ? "" : " ") + names.at(id);
    EXPECT_EQ(whole, c.whole);
    if (!c.turns_in_order) continue;
    Gen_gui::synchronize_sammp_nobroadcast(g, Gen_gui::send_recv_list(g, on_bus(true), on_bus(false)));
    std::optional<std::string> holder;
    for (const adeq_id id : AT::sort_by_rank(g, AT::operations_on_operator(g, on(B)))) {
      const auto& comm = std::get<AT::Communication>(Adequation_spec::operation_get(g, id).t_opn_class).comm;
      if (const auto* s = std::get_if<AT::Send>(&comm)) {
        if (!holder) holder = s->sender->name;
        EXPECT_EQ(s->sender->name, *holder) << names.at(id) << " sent without the turn";
      } else if (const auto* r = std::get_if<AT::Receive_Synchro>(&comm)) {
        EXPECT_EQ(r->sender->name, holder.value_or("")) << "a turn passed by an operator that does not hold it";
        holder = r->receiver->name;
      }
    }
  }
}

// In a schedule that runs past the hyper-period, the transfers whose send
// starts in the first one run once before the loop (the transient
// sequence, Trans), then every transfer runs in the loop. Each case: the
// transfers (sender, receiver, ranks of the send and the receive on B,
// whether each is of the transient sequence), and how many
// synchronisations run in the transient sequence alone. Once the turns are
// passed, the operations of each operator on B run as the executive runs
// them: Trans, then the loop three times; every send must come after the
// send before it on the bus (the transient sends in rank order, then the
// loop's), through the operator's own order, a transfer it received or a
// turn passed to it (the k-th Receive_Synchro from X on Y takes the k-th
// Send_Synchro from X to Y), and nothing may wait for what never comes.
TEST_F(Bus, TransientTurnsCarryIntoTheLoop) {
  struct transfer_case {
    std::string name;
    std::vector<placed_transfer> transfers;
    int transient_synchros;
  };
  const std::vector<transfer_case> cases{
      // The transient's sender went while the loop's first sender held the
      // turn, and passed it to the loop's next sender.
      {"the transient sender takes the first turn and passes it to the loop's first sender",
       {{1, 0, 0, 1, false, false}, {0, 2, 2, 3, true, true}, {2, 1, 4, 5, false, false}},
       2},
      {"the transient transfer's receiver sends first in the loop",
       {{1, 0, 0, 1, false, false}, {0, 1, 2, 3, true, true}, {2, 1, 4, 5, false, false}},
       0},
      {"each transient sender receives the transfer before its send",
       {{0, 1, 0, 1, false, false}, {1, 2, 2, 3, true, true}, {2, 0, 4, 5, true, true}},
       0},
      {"a transient transfer received in the loop, before its send in rank",
       {{0, 1, 1, 2, false, false}, {1, 2, 3, 0, true, false}},
       2},
      {"three transient senders, the last one first in the loop",
       {{0, 1, 0, 1, false, false}, {1, 0, 2, 3, true, true}, {2, 1, 4, 5, true, true}, {0, 2, 6, 7, true, true}},
       4},
  };
  for (const transfer_case& c : cases) {
    SCOPED_TRACE(c.name);
    g = Adequation_spec::create_graph();
    for (std::size_t i = 0; i < c.transfers.size(); ++i) place_transfer(i, c.transfers[i]);
    const std::vector<std::pair<adeq_id, adeq_id>> pairs = Gen_gui::send_recv_list(g, on_bus(true), on_bus(false));
    Gen_gui::synchronize_sammp_nobroadcast(g, pairs);

    // Each operator's run, the sends of the bus in their order, each event
    // as (operation, how many times it ran before).
    using event = std::pair<adeq_id, int>;
    std::map<std::string, std::vector<event>> runs;
    std::vector<event> sends;
    std::map<adeq_id, int> count;
    int transient_only = 0;
    const std::vector<adeq_id> ops = AT::sort_by_rank(g, AT::operations_on_operator(g, on(B)));
    for (const adeq_id id : ops) {
      const auto phases = Gen_adeq::get_gen_phases(g, id);
      transient_only += phases == std::vector<Types::code_generation_phase>{Types::code_generation_phase::Trans};
    }
    EXPECT_EQ(transient_only, c.transient_synchros);
    for (const auto phase : {Types::code_generation_phase::Trans, Types::code_generation_phase::Loop,
                             Types::code_generation_phase::Loop, Types::code_generation_phase::Loop})
      for (const adeq_id id : ops) {
        const auto phases = Gen_adeq::get_gen_phases(g, id);
        if (std::find(phases.begin(), phases.end(), phase) == phases.end()) continue;
        const event e{id, count[id]++};
        runs[AT::execution_operator_of_communication(g, id)->name].push_back(e);
        if (AT::is_send_communication(Adequation_spec::operation_get(g, id))) sends.push_back(e);
      }
    // The events as nodes, each one after the one before it on its
    // operator, a receive after its send, a Receive_Synchro after the
    // Send_Synchro it takes.
    std::map<event, std::size_t> node;
    std::vector<std::vector<std::size_t>> after;
    for (const auto& [name, run] : runs)
      for (std::size_t i = 0; i < run.size(); ++i) {
        node[run[i]] = after.size();
        after.emplace_back();
        if (i > 0) after[after.size() - 2].push_back(after.size() - 1);
      }
    std::unordered_map<adeq_id, adeq_id> receive_of;
    for (const auto& [send, receive] : pairs) receive_of[send] = receive;
    std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> synchros_sent, synchros_taken;
    for (const auto& [name, run] : runs)
      for (const event& e : run) {
        const auto& comm = std::get<AT::Communication>(Adequation_spec::operation_get(g, e.first).t_opn_class).comm;
        if (const auto* s = std::get_if<AT::Send_Synchro>(&comm))
          synchros_sent[{s->sender->name, s->receiver->name}].push_back(node.at(e));
        else if (const auto* r = std::get_if<AT::Receive_Synchro>(&comm))
          synchros_taken[{r->sender->name, r->receiver->name}].push_back(node.at(e));
        else if (std::holds_alternative<AT::Send>(comm))
          if (const auto it = node.find({receive_of.at(e.first), e.second}); it != node.end())
            after[node.at(e)].push_back(it->second);
      }
    for (const auto& [turn, taken] : synchros_taken) {
      const std::vector<std::size_t>& sent = synchros_sent[turn];
      ASSERT_LE(taken.size(), sent.size()) << turn.first << " -> " << turn.second << ": a turn waited for forever";
      for (std::size_t k = 0; k < taken.size(); ++k) after[sent[k]].push_back(taken[k]);
    }
    const auto reaches = [&](std::size_t from, std::size_t to) {
      std::vector<bool> seen(after.size(), false);
      std::vector<std::size_t> todo{from};
      while (!todo.empty()) {
        const std::size_t n = todo.back();
        todo.pop_back();
        if (n == to) return true;
        for (const std::size_t m : after[n])
          if (!seen[m]) seen[m] = true, todo.push_back(m);
      }
      return false;
    };
    for (std::size_t i = 0; i < after.size(); ++i)
      for (const std::size_t m : after[i]) EXPECT_FALSE(reaches(m, i)) << "events that wait for one another";
    for (std::size_t i = 0; i + 1 < sends.size(); ++i)
      EXPECT_TRUE(reaches(node.at(sends[i]), node.at(sends[i + 1])))
          << "send " << i + 1 << " of the run (" << AT::execution_operator_of_communication(g, sends[i + 1].first)->name
          << ") may go before send " << i << " ("
          << AT::execution_operator_of_communication(g, sends[i].first)->name << ")";
  }
}

// In a schedule that runs past the hyper-period, a transfer that starts in
// the first hyper-period and ends after it has its receives ranked first on
// its medium and its send last, in the transient sequence: its sender
// carried it one turn of the loop before its receivers, and a receive
// waiting there for the next turn of its main thread left the transfer of
// the sender's last turn untaken. Its send goes right before its first
// receive (before the operations of that rank), out of the transient
// sequence. Each case: the transfers (sender, receiver, ranks of the send
// and the receive, whether each is of the transient sequence) and the
// medium's order after (operations of one rank joined by "="). Over the transient sequence and the loop run three
// times, every operator carries its transfers in the order it did, but for
// the moved sends of the transient sequence, which now run in the loop
// only: one run fewer, the last.
TEST_F(Bus, TransfersAcrossTheHyperPeriodAreRankedAtTheirEnd) {
  struct transfer_case {
    std::string name;
    std::vector<placed_transfer> transfers;
    std::string order;
  };
  const std::vector<transfer_case> cases{
      {"a transfer across the end of the hyper-period", {{0, 1, 3, 0, true, false}, {1, 2, 1, 2, true, true}},
       "t0 r0 t1 r1"},
      {"two exclusive transfers across it", {{0, 1, 2, 0, true, false}, {0, 1, 3, 1, true, false}}, "t0 r0 t1 r1"},
      {"its receive at the rank of another operation", {{0, 1, 4, 1, true, false}, {2, 1, 0, 1, false, false}},
       "t1 t0 r0=r1"},
      {"a transfer of the transient sequence stays", {{0, 1, 0, 1, true, true}, {1, 0, 2, 3, false, false}},
       "t0 r0 t1 r1"},
      {"a transfer of the loop alone stays", {{0, 1, 1, 0, false, false}}, "r0 t0"},
  };
  for (const transfer_case& c : cases) {
    SCOPED_TRACE(c.name);
    g = Adequation_spec::create_graph();
    std::unordered_map<adeq_id, std::string> names;
    std::vector<adeq_id> across;
    for (std::size_t i = 0; i < c.transfers.size(); ++i) {
      const placed_transfer& t = c.transfers[i];
      const auto [send, receive] = place_transfer(i, t);
      names[send] = "t" + std::to_string(i);
      names[receive] = "r" + std::to_string(i);
      if (t.send_trans && !t.receive_trans && t.receive < t.send) across.push_back(send);
    }
    // Each operator's run on B: the transient sequence, then the loop three
    // times.
    const auto runs = [&](const adequation_graph& x) {
      std::map<std::string, std::vector<adeq_id>> out;
      const std::vector<adeq_id> ops = AT::sort_by_rank(x, AT::operations_on_operator(x, on(B)));
      for (const auto phase : {Types::code_generation_phase::Trans, Types::code_generation_phase::Loop,
                               Types::code_generation_phase::Loop, Types::code_generation_phase::Loop})
        for (const adeq_id id : ops) {
          const auto phases = Gen_adeq::get_gen_phases(x, id);
          if (std::find(phases.begin(), phases.end(), phase) != phases.end())
            out[AT::execution_operator_of_communication(x, id)->name].push_back(id);
        }
      return out;
    };
    const std::map<std::string, std::vector<adeq_id>> before = runs(g);
    Gen_gui::rank_transfers_at_their_end(g, on(B));
    std::map<std::int64_t, std::set<std::string>> ranked;
    for (const adeq_id id : AT::operations_on_operator(g, on(B))) ranked[AT::get_opn_rank(g, id)].insert(names.at(id));
    std::string order;
    for (const auto& [rank, group] : ranked) {
      order += order.empty() ? "" : " ";
      for (const std::string& n : group) order += (n == *group.begin() ? "" : "=") + n;
    }
    EXPECT_EQ(order, c.order);
    std::map<std::string, std::vector<adeq_id>> after = runs(g);
    for (const adeq_id send : across) {
      EXPECT_FALSE(Gen_adeq::in_transient_phase(g, send)) << names.at(send);
      after[AT::execution_operator_of_communication(g, send)->name].push_back(send);
    }
    EXPECT_EQ(after, before);
  }
}

// The point-to-point rule as first written, one turn at a time: a
// Send_Synchro after the send, then its Receive_Synchro.
void pass_turns_one_at_a_time(adequation_graph& g, const std::vector<std::pair<adeq_id, adeq_id>>& pairs) {
  if (pairs.empty()) return;
  const auto sender = [&](std::size_t i) { return AT::execution_operator_of_communication(g, pairs[i].first); };
  const auto receiver = [&](std::size_t i) { return AT::execution_operator_of_communication(g, pairs[i].second); };
  const std::size_t n = pairs.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Types::operator_reference_ptr s = sender(i), next = sender(i + 1);
    if (s->name == next->name) continue;
    const AT::adeq_conditions received = AT::get_opn_conditions(g, pairs[i].second);
    if (receiver(i)->name == next->name &&
        Adequation_spec::condition_list_equal(received, AT::get_opn_conditions(g, pairs[i + 1].first)) &&
        std::none_of(received.begin(), received.end(), [](const AT::adeq_condition& c) { return c.variable || c.value; }))
      continue;
    const AT::adeq_data ss = AT::send_synchro(g, pairs[i].first, s, next);
    AT::recv_synchro(g, ss.opn, ss.port, pairs[i].second, pairs[i + 1].first, s, next);
  }
  const Types::operator_reference_ptr last = sender(n - 1), first = sender(0);
  if (last->name != first->name) {
    const AT::adeq_data ss = AT::send_synchro(g, pairs[n - 1].first, last, first);
    AT::recv_synchro(g, ss.opn, ss.port, pairs[n - 1].second, std::nullopt, last, first);
  }
}

// Every operation by its path and copy index (ids aside): its rank and the
// operations and ports its dependences lead to, sorted.
std::string graph_by_names(const adequation_graph& g) {
  const auto name = [&](adeq_id id) {
    const AT::adeq_operation& op = Adequation_spec::operation_get(g, id);
    return Adequation_spec::string_of_path(op.t_opn_path.get()) + "#" + std::to_string(op.t_opn_copy_index);
  };
  std::vector<std::string> lines;
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    std::string line = name(id) + " rank " + std::to_string(op->t_opn_rank) + " ->";
    for (const AT::adeq_dependence& d : AT::get_opn_succ_dependences(g, id).to_vector())
      line += " " + name(d.destination) + "." + d.destination_port->name;
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Random schedules of transfers on the bus (senders and receivers drawn
// among the three operators, ranks with gaps and ties, receives sometimes
// conditioned or at the rank of a later send): the turns the driver passes
// give the operations, ranks and dependences that passing them one at a
// time gives.
TEST_F(Bus, TurnsPassedAsOneAtATime) {
  std::mt19937 random(20261213);
  const auto draw = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<Types::operator_reference_ptr> oprs{P1, P2, P3};
  int synchronised_rounds = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    g = Adequation_spec::create_graph();
    const adeq_id k = comp("k", P1, 0, {out_port("o")}, Types::Constant{});
    const int n = 1 + draw(14);
    std::int64_t rank = 0;
    for (int i = 0; i < n; ++i) {
      const int from = draw(3), to = (from + 1 + draw(2)) % 3;
      const std::string suffix = std::to_string(i);
      const adeq_id c = comp("c" + suffix, oprs[static_cast<std::size_t>(from)], i + 1, {out_port("o")});
      const AT::adeq_data d = out(c);
      const AT::Send send{d, oprs[static_cast<std::size_t>(from)], {oprs[static_cast<std::size_t>(to)]}};
      const adeq_id s = comm("send" + suffix, send, {in_port("in"), out_port("out")});
      const adeq_id r = comm("recv" + suffix,
                             AT::Receive{d, oprs[static_cast<std::size_t>(from)], {oprs[static_cast<std::size_t>(to)]},
                                         oprs[static_cast<std::size_t>(to)]},
                             {in_port("in"), out_port("out")});
      rank += draw(3);
      place(s, on(B), rank);
      place(r, on(B), rank + draw(3));
      link(d, in(s, "in"));
      link(out(s, "out"), in(r, "in"));
      if (draw(4) == 0) AT::set_opn_conditions(g, r, AT::adeq_conditions({AT::adeq_condition{out(k), draw(2)}}));
    }
    const std::vector<std::pair<adeq_id, adeq_id>> pairs = Gen_gui::send_recv_list(g, on_bus(true), on_bus(false));
    adequation_graph expected = Adequation_spec::copy_graph(g);
    pass_turns_one_at_a_time(expected, pairs);
    const std::int64_t before = Adequation_spec::graph_length(g);
    Gen_gui::synchronize_sammp_nobroadcast(g, pairs);
    if (Adequation_spec::graph_length(g) > before) ++synchronised_rounds;
    EXPECT_EQ(graph_by_names(g), graph_by_names(expected));
  }
  EXPECT_GT(synchronised_rounds, 200);
}

// On a broadcasting bus an operator that neither sends nor receives the
// value follows it with a Sync; every send gets a path of its own.
TEST_F(Bus, Broadcast) {
  B->broadcast = true;
  const auto [send, recv] = send_on_bus("a", P1, P2, 0);
  const std::size_t before = static_cast<std::size_t>(Adequation_spec::graph_length(g));
  Gen_gui::synchronize_sammp_broadcast(g, {send});
  EXPECT_EQ(static_cast<std::size_t>(Adequation_spec::graph_length(g)), before + 1);
  EXPECT_EQ(Adequation_spec::string_of_path(AT::get_opn_path(g, send).get()), "/Send_P1_P2(/main/a.o)");
  const adeq_id sync = static_cast<adeq_id>(before);
  const auto& c = std::get<AT::Sync>(std::get<AT::Communication>(Adequation_spec::operation_get(g, sync).t_opn_class).comm);
  EXPECT_EQ(c.executing->name, "P3");
  EXPECT_EQ(AT::get_opn_rank(g, sync), AT::get_opn_rank(g, send) + 1);
  EXPECT_EQ(failure_of([&] { Gen_gui::synchronize_sammp_broadcast(g, {recv}); }),
            "Internal error [Gen_gui.synchronize_sammp_broadcast]");
}

// The ranks set once after the Syncs are added are those that moving the
// later operations at each Sync gives, ties of send ranks included.
TEST_F(Bus, BroadcastRanksAsIfMovedAtEachSync) {
  B->broadcast = true;
  const Types::operator_reference_ptr P4 = arch.add_opr("P4");
  arch.connect(P4, "b0", B);
  B->links.push_back({{on(B), std::nullopt}, {on(P4), Types::gate{"b0", "link"}}});
  std::vector<adeq_id> sends;
  for (const auto& [name, from, to] : std::vector<std::tuple<std::string, Types::operator_reference_ptr,
                                                             Types::operator_reference_ptr>>{
           {"a", P1, P2}, {"b", P2, P3}, {"c", P3, P1}, {"d", P4, P2}, {"e", P1, P4}})
    sends.push_back(send_on_bus(name, from, to, static_cast<std::int64_t>(sends.size())).first);
  // Two sends of one rank.
  AT::set_opn_rank(g, sends[3], AT::get_opn_rank(g, sends[2]));
  sends = AT::sort_by_rank(g, sends);
  adequation_graph moved = Adequation_spec::copy_graph(g);
  for (const adeq_id send : sends) {
    const AT::operation_class c = AT::get_opn_class(moved, send);
    const AT::Send cls = std::get<AT::Send>(std::get<AT::Communication>(c).comm);
    const Types::operator_reference_ptr receiver =
        AT::execution_operator_of_communication(moved, AT::get_opn_succ_dependences(moved, send).to_vector()[0].destination);
    for (const auto& o : {P1, P2, P3, P4})
      if (o->name != cls.sender->name && o->name != receiver->name)
        AT::sync(moved, send, AT::port_get(moved, send, "out", Types::direction::Out), cls.sender,
                 cls.receivers.front(), o);
  }
  Gen_gui::synchronize_sammp_broadcast(g, sends);
  ASSERT_EQ(Adequation_spec::graph_length(g), Adequation_spec::graph_length(moved));
  for (adeq_id id = 0; id < Adequation_spec::graph_length(g); ++id)
    EXPECT_EQ(AT::get_opn_rank(g, id), AT::get_opn_rank(moved, id)) << id;
}

}  // namespace
