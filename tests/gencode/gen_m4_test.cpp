// The m4 text of the processor files and of the architecture file, on
// scheduled graphs built operation by operation: the sections of a
// processor file, the argument lists and call forms of the operations, the
// semaphore calls and their conditions, the walk of the optimisation trees,
// the architecture file, and the expansion of every text by GNU m4 against
// the stub libraries of tests/gencode/m4.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gencode/gen_archi.hpp"
#include "gencode/gen_common.hpp"
#include "gencode/gen_in.hpp"
#include "gencode/gen_m4.hpp"
#include "gencode/gen_out.hpp"
#include "gencode_fixture.hpp"
#include "support/golden.hpp"
#include "support/scratch.hpp"
#include "m4_check.hpp"

namespace {

namespace AT = Adequationtypes;
namespace fs = std::filesystem;
using namespace Gencode_fixture;
using Gen_in::phase_kind;
using Gen_out::buf_flag;
using Gen_out::sem_opn;
using Tmap::key;
using Texts = std::vector<std::string>;
using Settings = std::vector<std::pair<Gen_options::option_kind, bool>>;
using K = Gen_options::option_kind;

// The settings of a generation: the optimised sequences always on.
const Settings generation{{K::Optim_seq, true}};
const Settings plain{};
const Settings chronos{{K::Chronos, true}, {K::Optim_seq, true}};
const Settings opn_macros{{K::Opn_macro, true}, {K::Optim_seq, true}};

class M4 : public Scene {
 protected:
  struct built {
    Gen_archi::archi a;
    Gen_in::gencode_in m;
    Gen_out::gencode_out o;
  };
  built build(const Settings& settings = generation) const {
    built b{model(), {}, {}};
    b.m = Gen_in::create_gencode_in(dir_ + "/app.cvn", {}, b.a, g);
    b.o = Gen_out::create_gencode_out(b.a, b.m, settings);
    return b;
  }
  static key out_of(const built& b, adeq_id id) {
    return Gen_out::get_gcout_in_opn_out_opn(b.o, Gen_in::get_gcin_adeq_in_opn(b.m, id));
  }
  static key proc_of(const built& b, const std::string& opr) {
    return Gen_out::find_gcout_proc_opr(b.o, Tmap::find(b.a.oprs, [&](const Gen_archi::opr& o) { return o.ref == opr; }));
  }
  static std::string processor(const built& b, const std::string& opr) {
    return M4_check::masked(Gen_m4::string_processor(b.a, b.o, proc_of(b, opr)));
  }
  // Writes every file of the models and expands each with m4. The writer of
  // all the processor files makes the block of a shared memory once for the
  // operators that declare the same things of it: each file it writes is
  // the text of its processor made alone.
  void expand_all(const built& b) const {
    Gen_m4::gen_processors(b.a, b.o);
    Gen_m4::gen_architecture(b.a, b.o);
    std::vector<std::string> files{Gen_m4::architecture_file(b.o)};
    Tmap::iter(
        [&](key p, const Gen_out::proc&) {
          files.push_back(Gen_m4::processor_file(b.a, b.o, p));
          std::ifstream in(files.back(), std::ios::binary);
          const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
          EXPECT_EQ(written, Gen_m4::string_processor(b.a, b.o, p)) << files.back();
        },
        b.o.prcs);
    for (const std::string& f : files) {
      SCOPED_TRACE(f);
      const M4_check::result r = M4_check::run(f);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
    }
  }
  void SetUp() override { dir_ = Test_support::scratch_dir("gen_m4"); }


  // A scratch directory of the running test alone: the tests run in
  // parallel processes.
  std::string dir_;
  Tables tables{Tmap::implementation::patricia};
};

// s on P1 sent over L to c on P2: both files whole, reviewed by eye once.
// c's output feeds nothing: it has its buffer all the same.
TEST_F(M4, ProcessorFilesOfOneTransfer) {
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const adeq_id c = comp("c", P2, 1, {in_port("i"), out_port("o")});
  const auto [send, recv] = transfer(out(s), P1, P2, 0);
  link(out(recv, "out"), in(c));
  const built b = build();
  EXPECT_EQ(processor(b, "P1"),
            "include(corvane.m4x)dnl\ndnl\n\n"
            "processor_(cpu,P1,app,\n`<timestamp>')\n\n"
            "semaphores_(\n  Semaphore_Thread_g0,\n  main_s_o_2_empty,\n  main_s_o_2_full)\n\n"
            "alloc_(int,main_s_o,1)\n\n\n"
            "thread_(link,g0,P2,P1)\n"
            "  loadDnto_(P2,)\n"
            "  loop_\n    Suc1_(main_s_o_2_full)\n    send_(main_s_o,cpu,P1,P2)\n    Pre0_(main_s_o_2_empty)\n  endloop_\n"
            "  saveFrom_(P2,)\n"
            "endthread_\n"
            "main_\n"
            "  spawn_thread_(g0)\n"
            "  Pre0_(main_s_o_2_empty)\n"
            "  loop_\n    Suc0_(main_s_o_2_empty)\n    s(main_s_o)\n    Pre1_(main_s_o_2_full)\n  endloop_\n"
            "  wait_endthread_(Semaphore_Thread_g0)\n"
            "endmain_\nendprocessor_\n");
  EXPECT_EQ(processor(b, "P2"),
            "include(corvane.m4x)dnl\ndnl\n\n"
            "processor_(cpu,P2,app,\n`<timestamp>')\n\n"
            "semaphores_(\n  Semaphore_Thread_g0,\n  main_s_o_1_empty,\n  main_s_o_1_full)\n\n"
            "alloc_(int,main_c_o,1)\nalloc_(int,main_s_o,1)\n\n\n"
            "thread_(link,g0,P2,P1)\n"
            "  loadFrom_(P1)\n"
            "  Pre1_(main_s_o_1_empty)\n"
            "  loop_\n    Suc1_(main_s_o_1_empty)\n    recv_(main_s_o,cpu,P1,P2)\n    Pre0_(main_s_o_1_full)\n  endloop_\n"
            "  saveUpto_(P1)\n"
            "endthread_\n"
            "main_\n"
            "  spawn_thread_(g0)\n"
            "  loop_\n    Suc0_(main_s_o_1_full)\n    c(main_s_o,main_c_o)\n    Pre1_(main_s_o_1_empty)\n  endloop_\n"
            "  wait_endthread_(Semaphore_Thread_g0)\n"
            "endmain_\nendprocessor_\n");
  EXPECT_EQ(M4_check::masked(Gen_m4::string_architecture(b.a, b.o)),
            "include(corvane.m4m)dnl\ndnl\narchitecture_(app,`<timestamp>')\n\n"
            "processor_(cpu,P2,link,g0)\nprocessor_(cpu,P1,link,g0)\n\n\n"
            "connect_(link,L,P2,g0,P1,g0)\n\n\n"
            "endarchitecture_");
  expand_all(b);
  EXPECT_TRUE(fs::exists(dir_ + "/P1.m4"));
  EXPECT_TRUE(fs::exists(dir_ + "/P2.m4"));
  EXPECT_TRUE(fs::exists(dir_ + "/app.m4"));
}

// An operator that received no operation, with and without chronometers:
// no semaphore, no buffer, an empty loop; a table of -1 chronometers.
TEST_F(M4, IdleOperator) {
  Arch_builder lone;
  const Types::operator_reference_ptr P = lone.add_opr("P");
  Gen_archi::archi a = Gen_archi::create_archi(lone.a);
  const Gen_in::gencode_in m = Gen_in::create_gencode_in(dir_ + "/app.cvn", {}, a, g);
  const Gen_out::gencode_out o = Gen_out::create_gencode_out(a, m, generation);
  EXPECT_EQ(M4_check::masked(Gen_m4::string_processor(a, o, 1)),
            "include(corvane.m4x)dnl\ndnl\n\nprocessor_(cpu,P,app,\n`<timestamp>')\n\n\n\n\n\n"
            "main_\n  loop_\n  endloop_\nendmain_\nendprocessor_\n");
  const Gen_out::gencode_out timed = Gen_out::create_gencode_out(a, m, chronos);
  EXPECT_EQ(M4_check::masked(Gen_m4::string_processor(a, timed, 1)),
            "include(corvane.m4x)dnl\ndnl\n\nprocessor_(cpu,P,app,\n`<timestamp>')\n\n\n\n\n\n"
            "Chrono_alloc_(0, -1)\n\n"
            "main_\n  Chrono_init_\n  loop_\n  endloop_\n  Chrono_end_\nendmain_\nendprocessor_\n");
  EXPECT_EQ(M4_check::masked(Gen_m4::string_architecture(a, o)),
            "include(corvane.m4m)dnl\ndnl\narchitecture_(app,`<timestamp>')\n\nprocessor_(cpu,P,)\n\n\n\n\nendarchitecture_");
  Gen_m4::gen_processors(a, timed);
  Gen_m4::gen_architecture(a, timed);
  for (const std::string f : {"/P.m4", "/app.m4"}) {
    const M4_check::result r = M4_check::run(dir_ + f);
    EXPECT_EQ(r.status, 0) << f;
    EXPECT_EQ(r.err, "") << f;
  }
}

// The semaphore calls by side, wait and memory.
TEST_F(M4, SemaphoreCalls) {
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const adeq_id c = comp("c", P2, 1, {in_port("i")});
  const auto [send, recv] = transfer(out(s), P1, P2, 0);
  link(out(recv, "out"), in(c));
  const built b = build();
  const key sem = 1;
  struct row {
    sem_opn opn;
    bool wait;
    std::string text;
  };
  for (const row& r : std::vector<row>{{sem_opn::Suc, false, "Suc0_(main_s_o_1_full)"},
                                       {sem_opn::Suc, true, "Suc1_(main_s_o_1_full)"},
                                       {sem_opn::Pre, false, "Pre0_(main_s_o_1_full)"},
                                       {sem_opn::Pre, true, "Pre1_(main_s_o_1_full)"}}) {
    Gen_out::sem_call call;
    call.sem_id = sem;
    call.flag = buf_flag::full;
    call.opn = r.opn;
    call.wait = r.wait;
    EXPECT_EQ(Gen_m4::gen_call_macro(b.a, b.o, call), r.text);
  }
  EXPECT_EQ(Gen_m4::string_sem_name(b.o, sem, buf_flag::empty), "main_s_o_1_empty");
  // Two conditions: the first innermost.
  Gen_out::sem_call call;
  call.sem_id = sem;
  call.conds = {{1, 0}, {1, 1}};
  EXPECT_EQ(Gen_m4::gen_cond_call_macro(b.a, b.o, call),
            (Texts{"if_(main_s_o,1)", "  if_(main_s_o,0)", "    Suc0_(main_s_o_1_full)", "  endif_", "endif_"}));
}

// On a shared memory a Suc keeps its wait and a Pre always waits.
TEST_F(M4, SharedMemoryCalls) {
  const Types::medium_reference_ptr M = arch.add_medium("M", Types::bustype::Ram);
  arch.connect(P1, "m0", M);
  arch.connect(P2, "m0", M);
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const adeq_id c = comp("c", P2, 1, {in_port("i")});
  const adeq_id w = comm("w", AT::Write{out(s), P1}, {in_port("in"), out_port("out")});
  const adeq_id r = comm("r", AT::Read{out(s), P2}, {in_port("in"), out_port("out")});
  place(w, on(M), 0);
  place(r, on(M), 1);
  link(out(s), in(w, "in"));
  link(out(w, "out"), in(r, "in"));
  link(out(r, "out"), in(c));
  const built b = build();
  // The value the Write puts into the shared memory lies there: the block
  // of both files declares it and its semaphores. The Read's copy is P2's.
  const std::string p1 = processor(b, "P1"), p2 = processor(b, "P2");
  for (const std::string& p : {p1, p2})
    EXPECT_NE(p.find("shared_(link,m0)\n  semaphoresR_(\n    _smain_s_o_1_empty,\n    _smain_s_o_1_full)\n\n"
                     "  allocR_(int,_smain_s_o,1)\nendshared_\n\n"),
              std::string::npos)
        << p;
  EXPECT_NE(p2.find("alloc_(int,main_s_o,1)\n"), std::string::npos) << p2;
  EXPECT_NE(p2.find("  main_s_o_2_empty,\n  main_s_o_2_full)\n"), std::string::npos) << p2;
  const std::string both = p1 + p2;
  std::size_t shared = 0;
  for (const char* call : {"SucR0_(", "SucR1_(", "PreR1_("})
    for (std::size_t at = both.find(call); at != std::string::npos; at = both.find(call, at + 1)) ++shared;
  EXPECT_GT(shared, 0u) << p2;
  EXPECT_EQ(both.find("PreR0_("), std::string::npos) << p2;
  expand_all(b);
}

// Wait durations are printed "%.f": halves go to the even neighbour.
TEST_F(M4, WaitDurations) {
  struct row {
    double start, stop;
    std::string text;
  };
  for (const row& r : std::vector<row>{{0.0, 2.5, "2"}, {1.0, 4.5, "4"}, {0.0, 0.4, "0"}, {2.0, 9.0, "7"}}) {
    Graph h;
    const adeq_id w = h.add("w", AT::Wait_Operator{P1, r.start, r.stop});
    h.place(w, on(P1), 0, r.start, r.stop);
    const Gen_archi::archi a = model();
    const Gen_in::gencode_in m = Gen_in::create_gencode_in(dir_ + "/app.cvn", {}, a, h.g);
    const Gen_out::gencode_out o = Gen_out::create_gencode_out(a, m, generation);
    const key x = Gen_out::get_gcout_in_opn_out_opn(o, Gen_in::get_gcin_adeq_in_opn(m, w));
    EXPECT_EQ(Gen_m4::gen_args(a, o, x), Texts{r.text});
  }
}

// Three operations under one condition: the optimised sequence opens it
// once; the plain one wraps each operation. Operation macros quote the name.
TEST_F(M4, ConditionedSequences) {
  const adeq_id k = comp("k", P1, 0, {out_port("o")}, Types::Constant{});
  std::vector<adeq_id> items;
  for (int i = 1; i <= 3; ++i) {
    const adeq_id c = add("c" + std::to_string(i), AT::Calcul{Types::Operation{}, "", "c" + std::to_string(i)},
                          {in_port("i")}, {}, {AT::adeq_condition{out(k), 1}});
    place(c, on(P1), i, static_cast<double>(i));
    items.push_back(c);
  }
  const auto main_thread = [](const built& b) { return Gen_out::find_gcout_thr_main(b.a, b.o, 1); };
  const built optimised = build(generation);
  EXPECT_EQ(Gen_m4::gen_sequence(optimised.a, optimised.o, main_thread(optimised), phase_kind::Loop),
            (Texts{"k(main_k_o)", "if_(main_k_o,1)", "  c1()", "  c2()", "  c3()", "endif_"}));
  const built each = build(plain);
  EXPECT_EQ(Gen_m4::gen_sequence(each.a, each.o, main_thread(each), phase_kind::Loop),
            (Texts{"k(main_k_o)", "if_(main_k_o,1)", "  c1()", "endif_", "if_(main_k_o,1)", "  c2()", "endif_", "if_(main_k_o,1)",
                   "  c3()", "endif_"}));
  const built macros = build(opn_macros);
  EXPECT_EQ(Gen_m4::gen_sequence(macros.a, macros.o, main_thread(macros), phase_kind::Loop),
            (Texts{"operation_(`k',main_k_o)", "if_(main_k_o,1)", "  operation_(`c1',)", "  operation_(`c2',)", "  operation_(`c3',)", "endif_"}));
  expand_all(optimised);
  expand_all(macros);
}

// With chronometers, each Loop operation is timed.
TEST_F(M4, Chronometers) {
  comp("s", P1, 0, {out_port("o")});
  const built b = build(chronos);
  const std::string p1 = processor(b, "P1");
  EXPECT_NE(p1.find("Chrono_alloc_(0, 0)\n\n"), std::string::npos) << p1;
  EXPECT_NE(p1.find("    Chrono_start_(0, s_1)\n    s(main_s_o)\n    Chrono_stop_(0)\n"), std::string::npos) << p1;
  EXPECT_NE(p1.find("main_\n  Chrono_init_\n"), std::string::npos) << p1;
  EXPECT_NE(p1.find("  Chrono_end_\nendmain_\n"), std::string::npos) << p1;
  expand_all(b);
}

// RAM with conditions and a Delay: a constant k selects, an operation
// with conditioned outputs x, an operation y run only when k.v = 1, and a
// Delay's value written into the shared memory M and read on P2. The files
// are compared with golden files (reviewed by eye once) and expanded by m4;
// CORVANE_UPDATE_GOLDEN=1 rewrites them (and fails, saying so).
TEST_F(M4, GoldenRamWithConditionsAndDelay) {
  const Types::medium_reference_ptr M = arch.add_medium("M", Types::bustype::Ram);
  arch.connect(P1, "s0", M);
  arch.connect(P2, "s0", M);
  const adeq_id k = comp("k", P1, 0, {out_port("v")}, Types::Constant{});
  const adeq_id s = comp("s", P1, 1, {out_port("o", 0), out_port("p", 1)});
  const adeq_id x = comp("x", P1, 2, {in_port("b", 1), in_port("a", 0), in_port("c", 2)});
  Adequation_spec::operation_get_mut(g, x).t_opn_origin = AT::origin{AT::origin_kind::Condition_Out, {"main", "x"}, ""};
  const AT::adeq_condition when1{out(k, "v"), 1};
  link(out(s, "o"), in(x, "a"), Types::dependence_class::Strong_Precedence_Data, std::nullopt, {when1});
  link(out(s, "p"), in(x, "b"));
  link(out(k, "v"), in(x, "c"), Types::dependence_class::Strong_Precedence_Data, 1);
  const adeq_id y = add("y", AT::Calcul{Types::Operation{}, "", "y"}, {in_port("c")}, {}, {when1});
  place(y, on(P1), 3, 3.0);
  link(out(k, "v"), in(y, "c"), Types::dependence_class::Strong_Precedence_Data, 1);
  const Types::algorithm_class delay = Types::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}};
  const adeq_id d = comp("d", P1, 4, {out_port("o")}, delay);
  const adeq_id w = comm("w", AT::Write{out(d), P1}, {in_port("in"), out_port("out")});
  const adeq_id r = comm("r", AT::Read{out(d), P2}, {in_port("in"), out_port("out")});
  place(w, on(M), 0, 4.0, 5.0);
  place(r, on(M), 1, 5.0, 6.0);
  const adeq_id e = comp("e", P2, 6, {in_port("i")});
  link(out(d), in(w, "in"));
  link(out(w, "out"), in(r, "in"));
  link(out(r, "out"), in(e));
  const built b = build();
  Test_support::golden_files golden;
  const std::string golden_dir = std::string(CORVANE_SOURCE_DIR) + "/tests/gencode/golden/ram_conditions_delay";
  for (const std::string opr : {"P1", "P2"}) golden.check(golden_dir + "/" + opr + ".m4", processor(b, opr));
  expand_all(b);
}

// A file whose parentheses or quotes do not balance makes m4 fail: the
// expansion checks of these tests would see it.
TEST_F(M4, UnbalancedTextFailsTheExpansion) {
  for (const std::string text : {"include(corvane.m4x)dnl\nprocessor_(a,b\n", "include(corvane.m4x)dnl\n`a\n"}) {
    Gen_common::os_file(dir_ + "/bad.m4", text);
    EXPECT_NE(M4_check::run(dir_ + "/bad.m4").status, 0) << text;
  }
}

}  // namespace
