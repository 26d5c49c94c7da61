// Generated code that is right whatever the schedule, through the program:
// transfers of a precedence on every kind of medium, in-out ports wired as
// the user code numbers them, text parameter values that m4 takes as one
// literal argument and that read back from a saved result, the files of a
// RAM's readers declaring what they use, names that m4 would run refused
// before anything is written, an output that feeds nothing given its
// buffer, the date line taken as one argument, and Delays that feed one
// another directly refused at the check.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "strict_m4.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using Tui_fixture::edit;

// t7 on A ends before t8 on B starts: a precedence between two operators of
// one definition, the medium given by its kind and attribute.
std::string precedence_app(const std::string& medium, const std::string& attribute, bool third) {
  return "corvane_version : \"7.0.8\"\n\n"
         "def algorithm w9 :\n ! int o 0 ;\n\n"
         "def algorithm w15 :\n ? int i 0 ;\n\n"
         "def algorithm w8 :\n\n"
         "def algorithm top :\nconditions: true;\nreferences:\n w9 t6 0;\n w15 t7 0;\n w8 t8 0;\n"
         "dependences:\n strong_precedence_data t6.o -> t7.i;\n precedence t7 -> t8;\n\n"
         "def operator cpu :\ngate mem s0;\n w9 = 1;\n w15 = 1;\n w8 = 1;\n\n"
         "def media mem :\n" +
         medium + ";\n int = 0.1;\n prec_synchro = 0;\n\n" +
         "def architecture board :\noperators:\n cpu A;\n cpu B;\n" + (third ? " cpu C;\n" : "") +
         " main operator A;\nmedias:\n mem M" + attribute + ";\nconnections:\n A.s0 M;\n B.s0 M;\n" +
         (third ? " C.s0 M;\n" : "") +
         "\nmain algorithm top;\nmain architecture board;\n\n"
         "operation_group onA :\n[\\\\top\\t6,attach_all]\n[\\\\top\\t7,attach_all]\n;\n"
         "operation_group onB :\n[\\\\top\\t8,attach_all]\n;\n"
         "absolute constraint : onA on board.A ;\nabsolute constraint : onB on board.B ;\n";
}

// A sensor of three values, f with a parameter, two inputs, an in-out port
// and two outputs, an actuator of the three results.
std::string inout_app() {
  return "corvane_version : \"7.0.8\"\n\n"
         "def algorithm f <n> :\n ? int x 0 ;\n ? int z 1 ;\n & int m 2 ;\n ! int y 0 ;\n ! int w 1 ;\n\n"
         "def sensor a :\n ! int o1 0 ;\n ! int o2 1 ;\n ! int o3 2 ;\n\n"
         "def actuator k :\n ? int i1 0 ;\n ? int i2 1 ;\n ? int i3 2 ;\n\n"
         "def algorithm top :\nconditions: true;\nreferences:\n a a1 0;\n f<7> f1 0;\n k k1 0;\n"
         "dependences:\n strong_precedence_data a1.o1 -> f1.x;\n strong_precedence_data a1.o2 -> f1.z;\n"
         " strong_precedence_data a1.o3 -> f1.m;\n strong_precedence_data f1.y -> k1.i1;\n"
         " strong_precedence_data f1.w -> k1.i2;\n strong_precedence_data f1.m -> k1.i3;\n\n"
         "def operator cpu :\ngate bus b0;\n a = 1;\n f = 1;\n k = 1;\n\n"
         "def media bus :\nsammp;\n int = 1;\n\n"
         "def architecture board :\noperators:\n cpu P1;\n main operator P1;\nmedias:\n bus B broadcast;\n"
         "connections:\n P1.b0 B;\n\nmain algorithm top;\nmain architecture board;\n";
}

// f <n;s> between a sensor and an actuator, its reference given the values.
std::string values_app(const std::string& values) {
  return "corvane_version : \"7.0.8\"\n\n"
         "def algorithm f <n;s;l> :\n ? int x 0 ;\n ! int y 0 ;\n\n"
         "def sensor a :\n ! int o 0 ;\n\n"
         "def actuator z :\n ? int i 0 ;\n\n"
         "def algorithm top :\nconditions: true;\nreferences:\n a a1 0;\n f<" +
         values +
         "> f1 0;\n z z1 0;\n"
         "dependences:\n strong_precedence_data a1.o -> f1.x;\n strong_precedence_data f1.y -> z1.i;\n\n"
         "def operator cpu :\ngate bus b0;\n a = 1;\n f = 1;\n z = 1;\n\n"
         "def media bus :\nsammp;\n int = 1;\n\n"
         "def architecture board :\noperators:\n cpu P1;\n main operator P1;\nmedias:\n bus B broadcast;\n"
         "connections:\n P1.b0 B;\n\nmain algorithm top;\nmain architecture board;\n";
}

// Two Delays d0 and d1 on two operators: d1 takes d0's value, d0 takes
// d1's, directly or through f; k reads d0.
std::string delays_app(bool between) {
  return std::string("corvane_version : \"7.0.8\"\n\n") +
         "def memory mem [1..1] :\n ? int i 0 ;\n ! int o 0 ;\n\n"
         "def algorithm f :\n ? int x 0 ;\n ! int y 0 ;\n\n"
         "def actuator k :\n ? int i 0 ;\n\n"
         "def algorithm top :\nconditions: true;\nreferences:\n mem d0 0;\n mem d1 0;\n f f1 0;\n k k1 0;\n"
         "dependences:\n" +
         (between ? " strong_precedence_data d0.o -> f1.x;\n strong_precedence_data f1.y -> d1.i;\n"
                  : " strong_precedence_data d0.o -> d1.i;\n strong_precedence_data d1.o -> f1.x;\n"
                    " strong_precedence_data f1.y -> k1.i;\n") +
         " strong_precedence_data d1.o -> d0.i;\n" + (between ? " strong_precedence_data d0.o -> k1.i;\n" : "") +
         "\ndef operator cpu :\ngate bus b0;\n mem = 1;\n f = 1;\n k = 1;\n\n"
         "def media bus :\nsammp;\n int = 1;\n\n"
         "def architecture board :\noperators:\n cpu P1;\n cpu P2;\n main operator P1;\nmedias:\n bus B broadcast;\n"
         "connections:\n P1.b0 B;\n P2.b0 B;\n\nmain algorithm top;\nmain architecture board;\n\n"
         "operation_group on2 :\n[\\\\top\\d1,attach_all]\n;\nabsolute constraint : on2 on board.P2 ;\n";
}

// A selector s1 whose alternatives b0 and b1 run under c = 0 and c = 1,
// fed with x by a1 (or by the Constant that gives c), c given by a Delay
// (fed by a2), a Constant or a sensor; `medium` "sampp" (a chain of links),
// "sammp broadcast", "sammp no_broadcast" or "ram" joins `operators`
// operators; `split` runs s1's CondI with the source of c on P1 and the
// rest of s1 on P0, so that transfers under c cross the medium.
std::string conditions_app(const std::string& source, const std::string& medium, int operators, bool split) {
  const bool constant = source == "constant" || source == "constant read";
  std::string t =
      "corvane_version : \"7.0.8\"\n\n"
      "def sensor a :\n ! int o 0 ;\n\ndef actuator z :\n ? int i 0 ;\n\ndef constant cst :\n ! int k 0 ;\n\n"
      "def memory mem [1..1] :\n ? int i 0 ;\n ! int o 0 ;\n\n"
      "def algorithm b0f :\n ? int x 0 ;\n ! int y 0 ;\n\ndef algorithm b1f :\n ? int x 0 ;\n ! int y 0 ;\n\n"
      "def algorithm sel :\n ? int c 0 ;\n ? int x 1 ;\n ! int y 0 ;\n"
      "conditions: c = 0;\nreferences:\n b0f b0 0;\ndependences:\n strong_precedence_data x -> b0.x;\n"
      " strong_precedence_data b0.y -> y;\n"
      "conditions: c = 1;\nreferences:\n b1f b1 0;\ndependences:\n strong_precedence_data x -> b1.x;\n"
      " strong_precedence_data b1.y -> y;\n\n"
      "def algorithm top :\nconditions: true;\nreferences:\n a a1 0;\n sel s1 0;\n z z1 0;\n";
  t += source == "Delay" ? " mem c1 0;\n a a2 0;\n" : constant ? " cst c1 0;\n" : " a c1 0;\n";
  t += "dependences:\n strong_precedence_data " + std::string(source == "constant read" ? "c1.k" : "a1.o") +
       " -> s1.x;\n strong_precedence_data s1.y -> z1.i;\n strong_precedence_data c1." + (constant ? "k" : "o") +
       " -> s1.c;\n";
  if (source == "Delay") t += " strong_precedence_data a2.o -> c1.i;\n";
  const bool sampp = medium == "sampp";
  t += "\ndef operator cpu :\ngate m g0;\ngate m g1;\n a = 1;\n z = 1;\n cst = 1;\n mem = 1;\n b0f = 1;\n b1f = 1;\n"
       " CondI = 0.5;\n CondO = 0.5;\n Explode = 0;\n Implode = 0;\n\ndef media m :\n" +
       medium.substr(0, medium.find(' ')) + ";\n int = 0.5;\n\ndef architecture board :\noperators:\n";
  for (int i = 0; i < operators; ++i) t += " cpu P" + std::to_string(i) + ";\n";
  t += " main operator P0;\nmedias:\n";
  std::string connections = "connections:\n";
  if (sampp) {
    for (int i = 0; i + 1 < operators; ++i) {
      const std::string l = "L" + std::to_string(i);
      t += " m " + l + " no_broadcast;\n";
      connections += " P" + std::to_string(i) + (i == 0 ? ".g0 " : ".g1 ") + l + ";\n P" + std::to_string(i + 1) +
                     ".g0 " + l + ";\n";
    }
  } else {
    t += " m M" + (medium.find(' ') == std::string::npos ? std::string() : medium.substr(medium.find(' '))) + ";\n";
    for (int i = 0; i < operators; ++i) connections += " P" + std::to_string(i) + ".g0 M;\n";
  }
  t += connections + "\nmain algorithm top;\nmain architecture board;\n\n";
  if (split)
    t += "operation_group onP1 :\n[\\\\top\\c1,attach_all]\n[\\\\top\\s1,attach_condi]\n[\\\\top\\a1,attach_all]\n;\n"
         "operation_group onP0 :\n[\\\\top\\s1,attach_ref]\n;\n"
         "absolute constraint : onP1 on board.P1 ;\nabsolute constraint : onP0 on board.P0 ;\n";
  else
    t += "operation_group onP1 :\n[\\\\top\\s1,attach_all]\n;\nabsolute constraint : onP1 on board.P1 ;\n";
  return t;
}

class Generated_code : public Tui_fixture::Test {
 protected:
  // Every .m4 file of the directory expands under the strict stand-ins.
  void expands_strictly(const std::vector<Strict_m4::expectation>& calls) {
    Strict_m4::install(dir, calls);
    const auto expanded = Strict_m4::expand_all(dir);
    for (const auto& [name, m] : expanded) {
      EXPECT_EQ(m.status, 0) << name << "\n" << m.err;
      EXPECT_EQ(m.err, "") << name;
    }
    EXPECT_GE(expanded.size(), 2u);
  }
  std::string file(const std::string& name) const { return Tui_fixture::read_file(path(name)); }
};

TEST_F(Generated_code, APrecedenceCrossesEveryKindOfMedium) {
  const std::vector<Strict_m4::expectation> calls{{"w9", 0, 1}, {"w15", 0, 1}, {"w8", 0, 0}};
  struct medium {
    std::string kind, attribute;
    bool third;
  };
  for (const medium& m : std::vector<medium>{{"ram", "", false},
                                             {"sampp", " no_broadcast", false},
                                             {"sammp", " no_broadcast", false},
                                             {"sammp", " broadcast", true}}) {
    SCOPED_TRACE(m.kind + m.attribute);
    fs::remove_all(dir);
    fs::create_directories(dir);
    put("prec.cvn", precedence_app(m.kind, m.attribute, m.third));
    const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-genexec", "prec.cvn"});
    ASSERT_EQ(r.status, 0) << r;
    expands_strictly(calls);
    const std::string a = file("A.m4"), b = file("B.m4");
    // No buffer carries the precedence, and no call names one.
    EXPECT_EQ(a.find("alloc_(prec_synchro"), std::string::npos) << a;
    EXPECT_EQ(a.find("allocR_(prec_synchro"), std::string::npos) << a;
    EXPECT_NE(b.find("    w8()\n"), std::string::npos) << b;
    if (m.kind == "ram") {
      // The semaphores are the whole transfer: B's Read waits for the end of
      // t7 through the shared memory, and B for its Read before t8.
      EXPECT_NE(b.find("    SucR1_(_s_top_t7_precedence_out_2_full)\n"), std::string::npos) << b;
      EXPECT_NE(b.find("    Suc0_(_top_t7_precedence_out_3_full)\n    w8()\n"), std::string::npos) << b;
      EXPECT_NE(a.find("    w15(_top_t6_o)\n    Pre1_(_top_t7_precedence_out_1_full)\n"), std::string::npos) << a;
      EXPECT_EQ(a.find("write_"), std::string::npos) << a;
    } else {
      EXPECT_NE(a.find("send_synchro_(cpu,A,B)"), std::string::npos) << a;
      EXPECT_NE(b.find("recv_synchro_(cpu,A,B)"), std::string::npos) << b;
    }
    if (m.third) {
      EXPECT_NE(file("C.m4").find("sync_(prec_synchro,1,cpu,A,B)"), std::string::npos) << file("C.m4");
    }
  }
}

TEST_F(Generated_code, InOutPortsReachTheUserCodeUnderTheirNames) {
  put("io.cvn", inout_app());
  put("io.cvc",
      "corvane_version : \"7.0.8\"\n\nmacro f\n    processor Default\n        phase init :\n\"\"\n"
      "        phase loop :\n\"n=@PARAM(n) x=@IN(x) z=@IN(z) m=@INOUT(m) y=@OUT(y) w=@OUT(w)\"\n"
      "        phase end :\n\"\"\n\n");
  const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-genexec", "io.cvn"});
  ASSERT_EQ(r.status, 0) << r;
  const std::string p1 = file("P1.m4");
  // One argument per port, in the order of the user code's numbering: the
  // in-out port last, as the buffer it changes in place, which is also the
  // buffer its result leaves through.
  const std::string call = "f(7,_top_a1_o1,_top_a1_o2,_top_f1_y,_top_f1_w,_top_a1_o3)";
  EXPECT_NE(p1.find("    " + call + "\n"), std::string::npos) << p1;
  EXPECT_NE(p1.find("alias_(_top_f1_m,_top_a1_o3,0,1)\n"), std::string::npos) << p1;
  EXPECT_EQ(p1.find("alloc_(int,_top_f1_m,1)"), std::string::npos) << p1;
  expands_strictly({{"f", 1, 5}, {"a", 0, 3}, {"k", 0, 3}});

  // The generated call expanded with the user's macro of io_cvc.m4x.
  put("expand.m4", "define(`MGC',`LOOP')define(`processorType_',`cpu')include(`io_cvc.m4x')dnl\n" + call + "\n");
  const Tui_fixture::outcome m = Strict_m4::run(dir, "expand.m4");
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_NE(m.out.find("n=7 x=_top_a1_o1 z=_top_a1_o2 m=_top_a1_o3 y=_top_f1_y w=_top_f1_w"), std::string::npos)
      << m.out;
}

TEST_F(Generated_code, TextValuesAreOneLiteralArgumentAndReadBack) {
  put("v.cvn", values_app("-3;\"q) syscmd(touch PWNED), x\";{1,\"x\",-2.5}"));
  const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-genexec", "v.cvn"});
  ASSERT_EQ(r.status, 0) << r;
  const std::string p1 = file("P1.m4");
  EXPECT_NE(p1.find("    f(-3,`\"q) syscmd(touch PWNED), x\"',3,1,`\"x\"',-2.5,_top_a1_o,_top_f1_y)\n"),
            std::string::npos)
      << p1;
  expands_strictly({{"f", 6, 2}, {"a", 0, 1}, {"z", 0, 1}});
  // With m4's own syscmd, the text is data: a macro that quotes its
  // argument writes it as it is.
  const std::size_t call = p1.find("    f(");
  put("run.m4", "define(`f',`[$#:`$2']')" + p1.substr(call, p1.find('\n', call) - call) + "\n");
  const Tui_fixture::outcome m = Strict_m4::run(dir, "run.m4");
  EXPECT_NE(m.out.find("[8:\"q) syscmd(touch PWNED), x\"]"), std::string::npos) << m.out << m.err;
  EXPECT_FALSE(exists("PWNED"));

  // The saved result reads back, and is saved again to the same text.
  const std::string saved = file("v_adeq.cvn");
  EXPECT_NE(saved.find("<-3;\"q) syscmd(touch PWNED), x\";{1,\"x\",-2.5}>"), std::string::npos) << saved;
  ASSERT_EQ(Tui_fixture::run(dir, {"v_adeq.cvn"}).status, 0);
  EXPECT_EQ(file("v_adeq_adeq.cvn"), saved);
}

TEST_F(Generated_code, ATextHoldingAnM4QuoteIsRefused) {
  for (const std::string& text : {std::string("a`b"), std::string("it's")}) {
    SCOPED_TRACE(text);
    fs::remove_all(dir);
    fs::create_directories(dir);
    put("v.cvn", values_app("1;\"" + text + "\";2"));
    const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-genexec", "v.cvn"});
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_NE(r.err.find("the value \"" + text + "\" of the reference //top/f1 holds a backquote or an apostrophe"),
              std::string::npos)
        << r;
    EXPECT_FALSE(exists("P1.m4"));
  }
}

TEST_F(Generated_code, TheReadersOfARamDeclareWhatTheyUse) {
  put("conditioned.cvn", Tui_fixture::read_file(std::string(CORVANE_SOURCE_DIR) + "/examples/conditioned.cvn"));
  const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-genexec", "conditioned.cvn"});
  ASSERT_EQ(r.status, 0) << r;
  expands_strictly({{"mode_switch", 0, 1}, {"camera", 0, 1}, {"blur", 0, 2}, {"sharpen", 0, 2}, {"display", 0, 1}});
  // The value a Write puts into the RAM is declared in the shared block of
  // both files, and so are its semaphores, under the same names.
  std::vector<std::string> semaphores;
  for (const std::string f : {"host.m4", "accel.m4"}) {
    const std::string text = file(f);
    const std::string shared = text.substr(text.find("shared_(shm,s0)"));
    EXPECT_NE(shared.find("  allocR_(int,_s_vision_m_mode,1)\n"), std::string::npos) << f << "\n" << text;
    // The semaphore's line: "\n    _s_vision_m_mode_<digits>_full".
    const std::string prefix = "\n    _s_vision_m_mode_";
    std::string name;
    for (std::size_t at = shared.find(prefix); at != std::string::npos && name.empty();
         at = shared.find(prefix, at + 1)) {
      std::size_t end = at + prefix.size();
      while (end < shared.size() && std::isdigit(static_cast<unsigned char>(shared[end]))) ++end;
      if (end > at + prefix.size() && shared.compare(end, 5, "_full") == 0) name = shared.substr(at + 5, end - at - 5);
    }
    EXPECT_FALSE(name.empty()) << f << "\n" << text;
    semaphores.push_back(name);
  }
  EXPECT_EQ(semaphores[0], semaphores[1]);
}

TEST_F(Generated_code, NamesThatM4RunsAreRefused) {
  struct named {
    std::string from, to, item;
  };
  const std::string app = values_app("1;\"v\";2");
  const std::vector<named> cases{
      {" ! int y 0 ;\n\ndef sensor", " ! m4exit y 0 ;\n\ndef sensor", "data type name \"m4exit\""},
      {"def algorithm f <", "def algorithm syscmd <", "definition name \"syscmd\""},
      {"def algorithm f <", "def algorithm esyscmd <", "definition name \"esyscmd\""},
      {"def algorithm f <", "def algorithm ifelse <", "definition name \"ifelse\""},
      {"def algorithm f <", "def algorithm define <", "definition name \"define\""},
      {"def algorithm f <", "def algorithm dnl <", "definition name \"dnl\""},
      {"def algorithm f <", "def algorithm m4_f <", "definition name \"m4_f\""},
      {" a a1 0;", " a divert 0;", "reference name \"divert\""},
  };
  for (const named& c : cases) {
    SCOPED_TRACE(c.to);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string text = edit(app, c.from, c.to);
    if (c.to.find("def algorithm") != std::string::npos) {
      const std::string name = c.to.substr(14, c.to.size() - 16);
      text = edit(edit(text, " f<1;", " " + name + "<1;"), " f = 1;", " " + name + " = 1;");
    }
    if (c.to == " ! m4exit y 0 ;\n\ndef sensor") text = edit(text, " ? int i 0 ;", " ? m4exit i 0 ;");
    if (c.to == " a divert 0;") text = edit(text, " strong_precedence_data a1.o", " strong_precedence_data divert.o");
    put("v.cvn", text);
    const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-genexec", "v.cvn"});
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_NE(r.err.find("the " + c.item + " is a macro of m4"), std::string::npos) << r;
    EXPECT_FALSE(exists("P1.m4"));
  }
}

TEST_F(Generated_code, EveryLibraryMacroFileNameIsChecked) {
  // The library of the operator definition holds a definition that the
  // architecture does not use; its macro file is included all the same.
  put("libs/hw.cvn",
      "corvane_version : \"7.0.8\"\n\ndef sensor src :\n ! int y 0 ;\n\ndef algorithm f :\n ? int x 0 ;\n"
      " ! int y 0 ;\n\ndef operator cpu :\ngate bus b0;\n f = 1;\n src = 1;\n\n"
      "def media bus :\nsammp;\n int = 1;\n\ndef operator gpu-x :\ngate bus b0;\n");
  put("a.cvn",
      "corvane_version : \"7.0.8\"\ninclude \"hw.cvn\";\n\ndef algorithm top :\nconditions: true;\nreferences:\n"
      " hw/src f1 0;\n hw/f f2 0;\ndependences:\n strong_precedence_data f1.y -> f2.x;\n\n"
      "def architecture board :\noperators:\n hw/cpu P1;\n main operator P1;\nmedias:\n hw/bus B broadcast;\n"
      "connections:\n P1.b0 B;\n\nmain algorithm top;\nmain architecture board;\n");
  const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-libs", path("libs"), "-genexec", "a.cvn"});
  EXPECT_EQ(r.status, 2) << r;
  EXPECT_NE(r.err.find("the library macro file name \"gpu-x\" is not allowed"), std::string::npos) << r;
  EXPECT_FALSE(exists("P1.m4"));
  // Named well, it is included.
  put("libs/hw.cvn", edit(Tui_fixture::read_file(path("libs/hw.cvn")), "gpu-x", "gpu_x"));
  ASSERT_EQ(Tui_fixture::run(dir, {"-libs", path("libs"), "-genexec", "a.cvn"}).status, 0);
  EXPECT_NE(file("P1.m4").find("sinclude(gpu_x.m4x)dnl\n"), std::string::npos);
}

TEST_F(Generated_code, AnOutputThatFeedsNothingStillHasItsBuffer) {
  // The sensor's second output and f's second output feed nothing.
  put("u.cvn", edit(edit(values_app("1;\"v\";2"), "def sensor a :\n ! int o 0 ;",
                         "def sensor a :\n ! int o 0 ;\n ! int u 1 ;"),
                    " ! int y 0 ;\n\ndef sensor", " ! int y 0 ;\n ! float w 1 ;\n\ndef sensor"));
  const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-genexec", "u.cvn"});
  ASSERT_EQ(r.status, 0) << r;
  const std::string all = file("P1.m4");
  EXPECT_NE(all.find("    a(_top_a1_o,_top_a1_u)\n"), std::string::npos) << all;
  EXPECT_NE(all.find("    f(1,`\"v\"',2,_top_a1_o,_top_f1_y,_top_f1_w)\n"), std::string::npos) << all;
  EXPECT_NE(all.find("alloc_(float,_top_f1_w,1)\n"), std::string::npos) << all;
  expands_strictly({{"f", 3, 3}, {"a", 0, 2}, {"z", 0, 1}});
}

TEST_F(Generated_code, TheDateLineIsOneArgument) {
  put("v.cvn", values_app("1;\"v\";2"));
  ASSERT_EQ(Tui_fixture::run(dir, {"-genexec", "v.cvn"}).status, 0);
  // The date line holds a comma: each declaration that carries it counts
  // it once.
  for (const auto& [name, define] :
       std::vector<std::pair<std::string, std::string>>{{"P1.m4", "define(`processor_',`[$#:$4]')"},
                                                        {"v.m4", "define(`architecture_',`[$#:$2]')"}}) {
    const std::string text = file(name);
    const std::size_t at = text.find(name == "v.m4" ? "architecture_(" : "processor_(");
    ASSERT_NE(at, std::string::npos) << text;
    put("date.m4", define + text.substr(at, text.find(')', at) + 1 - at) + "\n");
    const Tui_fixture::outcome m = Strict_m4::run(dir, "date.m4");
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_NE(m.out.find(std::string(name == "v.m4" ? "[2:" : "[4:") + "Corvane-"), std::string::npos) << m.out;
    EXPECT_NE(m.out.find(", 20"), std::string::npos) << m.out;
  }
}

TEST_F(Generated_code, DelaysThatFeedOneAnotherDirectlyAreRefusedAtTheCheck) {
  struct named {
    std::string name, text, refused;
  };
  const std::vector<named> cases{
      {"two Delays", delays_app(false), "The Delays //top/d0, //top/d1 feed one another"},
      {"a Delay fed by its own value",
       edit(edit(delays_app(false), " strong_precedence_data d1.o -> d0.i;\n", " strong_precedence_data d0.o -> d0.i;\n"),
            " strong_precedence_data d0.o -> d1.i;\n", " strong_precedence_data f1.y -> d1.i;\n"),
       "The Delays //top/d0 feed one another"},
  };
  for (const named& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    put("d.cvn", c.text);
    const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-genexec", "d.cvn"});
    EXPECT_EQ(r.status, 2) << r;
    EXPECT_NE(r.err.find(c.refused + " with no operation between them: a Delay runs after the operations that "
                                     "read its value, so none of them can run first."),
              std::string::npos)
        << r;
    EXPECT_EQ(r.err.find("No schedule"), std::string::npos) << r;
    EXPECT_EQ(r.err.find("Computing adequation"), std::string::npos) << r;
  }
  // With an operation between them, the loop is scheduled.
  fs::remove_all(dir);
  fs::create_directories(dir);
  put("d.cvn", delays_app(true));
  const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-genexec", "d.cvn"});
  ASSERT_EQ(r.status, 0) << r;
  expands_strictly({{"mem", 0, 2, true}, {"f", 0, 2}, {"k", 0, 1}});
}

TEST_F(Generated_code, TransfersUnderAConditionHaveItsValueWhereTheyRun) {
  struct named {
    std::string source, medium;
    int operators;
    bool split;
  };
  // A Delay's value: both ends of a transfer under it read it, and so do
  // the operators of a broadcasting medium that follow the transfer. A
  // Constant's copies: those of an alternative that the Constant selects
  // and reads are named, not the Constant they replace; every operator of
  // a broadcasting medium has one. A sensor's value reaches every operator
  // of a broadcasting medium that follows a transfer under it.
  const std::vector<named> cases{
      {"Delay", "sampp", 2, true},           {"Delay", "sampp", 3, true},
      {"Delay", "ram", 2, true},             {"Delay", "sammp no_broadcast", 3, true},
      {"Delay", "sammp broadcast", 2, true}, {"Delay", "sammp broadcast", 3, true},
      {"constant read", "sampp", 2, false},  {"constant read", "ram", 3, false},
      {"constant read", "sammp broadcast", 3, true},
      {"constant", "sammp broadcast", 3, true},
      {"sensor", "sammp broadcast", 3, true}, {"sensor", "sammp broadcast", 4, true},
  };
  for (const named& c : cases) {
    SCOPED_TRACE(c.source + " on " + c.medium + ", " + std::to_string(c.operators) + " operators");
    fs::remove_all(dir);
    fs::create_directories(dir);
    put("c.cvn", conditions_app(c.source, c.medium, c.operators, c.split));
    const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-genexec", "c.cvn"});
    ASSERT_EQ(r.status, 0) << r;
    expands_strictly({{"a", 0, 1}, {"z", 0, 1}, {"cst", 0, 1}, {"mem", 0, 2, true}, {"b0f", 0, 2}, {"b1f", 0, 2}});
    const std::string saved = file("c_adeq.cvn");
    ASSERT_EQ(Tui_fixture::run(dir, {"c_adeq.cvn"}).status, 0);
    EXPECT_EQ(file("c_adeq_adeq.cvn"), saved);
  }
}

}  // namespace
