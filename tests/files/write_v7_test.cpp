// The writer of the definition model: exact lines, the agreement with the
// application-model writer, and files that read back to the same text.
#include "files/write_v7.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/defmodel_fixture.hpp"
#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "common/reference.hpp"
#include "common/version.hpp"
#include "cvn_fixture.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "graphs/adequation_graph.hpp"
#include "support/guards.hpp"
#include "graphs/schedule.hpp"

namespace {

using Basictypes::vertex;
using Cvn_fixture::data;
using Cvn_fixture::read_file;
using Defmodel_fixture::tree;
using Definition::definition;
using Nport::nport_class;
using Nport::nport_dir;

// The text of a Failure that f raises, or "(no failure)".
template <class F>
std::string failure_of(F f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.msg();
  }
  return "(no failure)";
}

class Write_v7_test : public Cvn_fixture::Defmodel_test {
 protected:
  // Reads the file with these library directories; semantic errors (a
  // definition given twice) leave the rest of the model read.
  static void load(const std::string& file, const std::vector<std::string>& libraries) {
    Cvn_fixture::reset();
    Read::library_directories() = libraries;
    Read::update_libraries();
    try {
      Read::open_corvane_file(file);
    } catch (const Read::Sem_errors&) {
    }
  }
  // Converts the current application into the definition model, which
  // becomes the current application's.
  void convert() {
    coords = Coord_mgr::create();
    Application::current().napp_object = Fromalgo::convert_application(Application::current(), coords);
  }
  std::string v7_text() const { return Write_v7::application_string(coords, Application::current()); }

  // A definition-model application of the tree's definitions, as the
  // current application's.
  static void install(const tree& t) {
    auto napp = Napp_v::create();
    for (const auto& d : t.defs) Napp_v::add_def(d, *napp);
    Application::current().napp_object = napp;
  }

  Coord_mgr::coords_manager coords = Coord_mgr::create();
};

// ---------------------------------------------------------------------------
// What the definition model does not keep in file order, put in one order:
// the definitions, and the dependence lines of each condition block.

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> canonical_algorithms(const std::string& section) {
  std::vector<std::string> defs;
  std::vector<std::string> lines = lines_of(section);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "dependences:") {
      std::size_t j = i + 1;
      while (j < lines.size() && lines[j].starts_with(" ")) ++j;
      std::sort(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.begin() + static_cast<std::ptrdiff_t>(j));
    }
  }
  for (const std::string& l : lines) {
    if (l.starts_with("def ") || defs.empty()) defs.emplace_back();
    defs.back() += l + "\n";
  }
  std::sort(defs.begin(), defs.end());
  return defs;
}

// (the text without its algorithm section, that section).
std::pair<std::string, std::string> split_algorithms(const std::string& text) {
  const std::string from = "\n# Algorithms\n", to = "\n# Architectures\n";
  const std::size_t a = text.find(from), b = text.find(to);
  if (a == std::string::npos || b == std::string::npos) return {text, ""};
  return {text.substr(0, a + from.size()) + text.substr(b), text.substr(a + from.size(), b - a - from.size())};
}

// Read, convert, write; read that text, convert, write: both texts are the
// same, and the first is what the application-model writer writes for the
// file, but for the order of what the definition model keeps in an order of
// its own.
TEST_F(Write_v7_test, EveryExampleAndFixtureReadsBack) {
  const std::string saved = Cvn_fixture::scratch("write_v7_round_trip") + "/saved.cvn";
  std::set<std::string> refused;
  int files = 0;
  for (const auto& f : Cvn_fixture::every_application_file()) {
    SCOPED_TRACE(f.path);
    ++files;
    load(f.path, f.library_directories);
    const std::string classic = Write::application_string();
    try {
      convert();
    } catch (const Failure& e) {
      // The definition model has no "data" dependence class.
      EXPECT_EQ(e.msg().rfind("Not implemented: the data dependence ", 0), 0u) << e.msg();
      refused.insert(f.name);
      continue;
    }
    const std::string first = v7_text();
    const auto [rest, algorithms] = split_algorithms(first);
    const auto [classic_rest, classic_algorithms] = split_algorithms(classic);
    EXPECT_EQ(rest, classic_rest);
    EXPECT_EQ(canonical_algorithms(algorithms), canonical_algorithms(classic_algorithms)) << first;

    Write_v7::application_save(saved, coords, false, nullptr, nullptr);
    EXPECT_EQ(read_file(saved), first);
    load(saved, f.library_directories);
    convert();
    EXPECT_EQ(v7_text(), first);
  }
  EXPECT_GE(files, 10);
  EXPECT_EQ(refused, (std::set<std::string>{"write/full.cvn", "write/full_saved.cvn"}));
}

// The fixture with every form the definition model keeps, written once and
// reviewed by eye: the local definitions by layers of the call hierarchy,
// each layer by class (sensor, constant, algorithm, memory, actuator) then
// name; the dependence lines by source, then destination reference.
TEST_F(Write_v7_test, FixtureText) {
  load(data("write/v7.cvn"), {data("libs1")});
  convert();
  EXPECT_EQ(split_algorithms(v7_text()).second,
            "def sensor s  :\n"
            " ! int[1] v 1 ; 2\n"
            " ! float[2] w 2 ;\n"
            "\n"
            "def constant k <n> :\n"
            " ! int[n] c 1 @5,6;\n"
            "description : \"A constant\"\n"
            "\n"
            "def algorithm leaf <n> :\n"
            " ? int[n*2] i 1 ;\n"
            " ? int[1] j 2 ;\n"
            " ! int[n*2] o 1 ;\n"
            " ! int[1] p 2 ;\n"
            "code_phases:  initseq loopseq endseq;\n"
            "description : \"Leaf\"\n"
            "\n"
            "def algorithm nothing  :\n"
            "code_phases:  ;\n"
            "\n"
            "def memory m [0..n+1] <n> :\n"
            " ? int[1] i 1 ;\n"
            " ! int[1] o 1 ;\n"
            "description : \"A memory\"\n"
            "\n"
            "def actuator a  :\n"
            " ? int[1] v 1 ;\n"
            "\n"
            "def algorithm top  :\n"
            " ? int[1] c 1 ;\n"
            " ? int[2] x 2 @3,4;\n"
            " ! int[1] r 1 @-7,8;\n"
            "conditions: c = 1;\n"
            "references:\n"
            " leaf<3> [4:p<-j,o<-i] l1 @10,20 \"first\" 0 true;\n"
            " s src  2;\n"
            "dependences:\n"
            " strong_precedence_data l1.o -> r;\n"
            " strong_precedence_data src.v -> l1.j;\n"
            "conditions: c = -2;\n"
            "references:\n"
            " leaf<1> l2  0;\n"
            " nothing n  0;\n"
            "dependences:\n"
            " precedence l2 -> n;\n"
            " strong_precedence_data x -> l2.i;\n"
            "conditions: c = 3;\n"
            "references:\n"
            "dependences:\n"
            " strong_precedence_data c -> r;\n"
            "code_phases:  loopseq;\n"
            "\n"
            "def algorithm entry <a;b> :\n"
            "conditions: true;\n"
            "references:\n"
            " top t  0;\n"
            " k<2> kk @1,1 0;\n"
            " a act  0;\n"
            " m<1> mem  0;\n"
            " leaf<a+b> [n*2] rep  \"repeated\" 0;\n"
            " leaf<1> [1:o<-i] once  0;\n"
            "dependences:\n"
            " strong_precedence_data t.r -> rep.j;\n"
            " strong_precedence_data kk.c -> mem.i;\n"
            " strong_precedence_data mem.o -> act.v;\n"
            " precedence once -> t;\n"
            "code_phases:  loopseq;\n"
            "description : \"The entry point\"\n"
            "\n");
  EXPECT_EQ(Write_v7::main_algo_string(*Application::current().napp_object), "main algorithm entry <1;2>;\n");
}

// ---------------------------------------------------------------------------
// Lines

TEST_F(Write_v7_test, ReferenceLines) {
  tree t;
  auto& f = t.def("f", Definition::Function{}, {"i", "j"}, {"o", "p"});
  auto& g = t.def("g", Definition::Function{}, {"x"}, {"y"}, {"n", "m"}, "lib");
  auto& top = t.def("top", Definition::Function{});
  const vertex plain = t.ref(top, "plain", f);
  const vertex three = t.ref(top, "three", f);
  Reference::set_rep_fact(Symbolic::Float{3.0}, three);
  const vertex once = t.ref(top, "once", f);
  t.link(top, once, "o", once, "i", nport_class::Iterate);
  const vertex both = t.ref(top, "both", f);
  Reference::set_rep_fact(Symbolic::Var{"n"}, both);
  t.link(top, both, "o", both, "i", nport_class::Iterate);
  t.link(top, both, "p", both, "j", nport_class::Iterate);
  // An iterate dependence between two references is no repetition pair.
  const vertex other = t.ref(top, "other", f);
  t.link(top, plain, "o", other, "i", nport_class::Iterate);
  const vertex full = t.ref(top, "full", g);
  Reference::set_args({Symbolic::Float{2.0}, Symbolic::Var{"n"}}, full);
  Reference::set_description("doc", full);
  Reference::set_period(full, 5);
  Reference::set_abstract(full);
  Coord_mgr::set_ref_coords(coords, full, {10, -20});
  Coord_mgr::set_ref_coords(coords, three, {0, 0});
  Coord_mgr::set_ref_coords(coords, once, {0, 3});

  const struct {
    vertex ref;
    std::string line;
  } cases[] = {
      // No coordinates known, period 0, not abstract, no description.
      {plain, " f plain  0;\n"},
      {three, " f [3] three  0;\n"},
      {once, " f [1:o<-i] once @0,3 0;\n"},
      // Each pair in front of those found before it.
      {both, " f [n:p<-j,o<-i] both  0;\n"},
      {other, " f other  0;\n"},
      {full, " lib/g<2;n> full @10,-20 \"doc\" 5 true;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Write_v7::string_of_reference(coords, c.ref), c.line);
  }
}

TEST_F(Write_v7_test, PortLines) {
  tree t;
  auto& f = t.def("f", Definition::Function{}, {"i", "j"}, {"o"}, {}, "", {"io", "jo"});
  const auto port = [&](const std::string& name) {
    return tree::find(f, name, {nport_dir::In, nport_dir::Out, nport_dir::InOut});
  };
  port("j")->typ = "float";
  port("j")->size = Symbolic::Var{"n"};
  port("o")->period = 2;
  Coord_mgr::set_port_coords(coords, port("j"), {3, 4});
  Coord_mgr::set_port_coords(coords, port("i"), {0, 0});
  Coord_mgr::set_port_coords(coords, port("jo"), {-1, 0});
  // The first port of a group at (0, 0) ends with its number, a blank and
  // ";"; input-output ports are numbered from 0, having no precedence port.
  EXPECT_EQ(Write_v7::string_of_ports(coords, Definition::get_ports(f)),
            " ? int[1] i 1 ;\n"
            " ? float[n] j 2 @3,4;\n"
            " ! int[1] o 1 ; 2\n"
            " & int[1] io 0 ;\n"
            " & int[1] jo 1 @-1,0;\n");
  EXPECT_EQ(Write_v7::string_of_ports(coords, {}), "");
}

TEST_F(Write_v7_test, DependenceLines) {
  tree t;
  auto& f = t.def("f", Definition::Function{}, {"i"}, {"o"});
  auto& top = t.def("top", Definition::Function{}, {"x"}, {"y"});
  const vertex a = t.ref(top, "a", f);
  const vertex b = t.ref(top, "b", f);
  const struct {
    Basictypes::dependence dep;
    std::string line;
  } cases[] = {
      {tree::dep(t.in(top), "x", a, "i"), " strong_precedence_data x -> a.i;\n"},
      {tree::dep(a, "o", b, "i"), " strong_precedence_data a.o -> b.i;\n"},
      {tree::dep(b, "o", t.out(top), "y"), " strong_precedence_data b.o -> y;\n"},
      {tree::dep(a, "precedence_out", b, "precedence_in", nport_class::Precedence), " precedence a -> b;\n"},
      {tree::dep(t.in(top), "precedence_in", a, "precedence_in", nport_class::Precedence), ""},
      {tree::dep(b, "precedence_out", t.out(top), "precedence_out", nport_class::Precedence), ""},
      {tree::dep(a, "o", a, "i", nport_class::Iterate), ""},
      {tree::dep(a, "o", b, "i", nport_class::Iterate), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Write_v7::string_of_dependence(c.dep), c.line);
  }
}

TEST_F(Write_v7_test, SmallPrinters) {
  EXPECT_EQ(Write_v7::string_of_dpd_class(nport_class::Data), "strong_precedence_data");
  EXPECT_EQ(Write_v7::string_of_dpd_class(nport_class::Precedence), "precedence");
  EXPECT_EQ(Write_v7::string_of_dpd_class(nport_class::Iterate), "iterate");

  EXPECT_EQ(Write_v7::string_of_position(std::nullopt, {0, 0}), "");
  EXPECT_EQ(Write_v7::string_of_position(true, {0, 0}), "");
  EXPECT_EQ(Write_v7::string_of_position(std::nullopt, {1, -2}), "@1,-2");
  EXPECT_EQ(Write_v7::string_of_position(false, {0, 5}), "@0,5");
  EXPECT_EQ(Write_v7::string_of_position(true, {7, 0}), " @7,0");

  tree t;
  auto& f = t.def("f", Definition::Function{}, {"c"});
  EXPECT_EQ(Write_v7::string_of_condition(std::nullopt), "true;\n");
  EXPECT_EQ(Write_v7::string_of_condition(Cond::cond{tree::find(f, "c", {nport_dir::In}), -3}), "c = -3;\n");
}

TEST_F(Write_v7_test, Definitions) {
  tree t;
  auto& empty = t.def("empty", Definition::Function{});
  auto& cond = t.def("cond", Definition::Function{}, {"c"});
  tree::condition(cond, "c", {0});
  auto& sensor = t.def("sensor", Definition::Sensor{}, {}, {"o"}, {"n", "m"});
  Definition::set_description("Reads\ntwo lines", sensor);
  auto& actuator = t.def("act", Definition::Actuator{}, {"i"});
  auto& constant = t.def("k", Definition::Constant{}, {}, {"o"});
  auto& delay = t.def("mem", Definition::Delay{{Symbolic::Float{1.0}, Symbolic::Var{"n"}}}, {"i"}, {"o"}, {"n"});
  auto& body = t.def("body", Definition::Function{}, {"c", "x"}, {"y"});
  Definition::set_phases({}, body);
  const auto conds = tree::condition(body, "c", {1, 2});
  const vertex r = t.ref(body, "r", actuator, conds[1]);
  t.link(body, t.in(body, conds[1]), "x", r, "i", nport_class::Data, conds[1]);

  const struct {
    const definition* def;
    std::string text;
  } cases[] = {
      // No references and no dependences: no condition section at all.
      {&empty, "def algorithm empty  :\ncode_phases:  loopseq;\n\n"},
      // A conditioned body is written even when empty.
      {&cond, "def algorithm cond  :\n ? int[1] c 1 ;\nconditions: c = 0;\nreferences:\ndependences:\n"
              "code_phases:  loopseq;\n\n"},
      {&sensor, "def sensor sensor <n;m> :\n ! int[1] o 1 ;\ndescription : \"Reads\ntwo lines\"\n\n"},
      {&actuator, "def actuator act  :\n ? int[1] i 1 ;\n\n"},
      {&constant, "def constant k  :\n ! int[1] o 1 ;\n\n"},
      {&delay, "def memory mem [1..n] <n> :\n ? int[1] i 1 ;\n ! int[1] o 1 ;\n\n"},
      // The alternatives newest first.
      {&body, "def algorithm body  :\n ? int[1] c 1 ;\n ? int[1] x 2 ;\n ! int[1] y 1 ;\n"
              "conditions: c = 2;\nreferences:\n act r  0;\ndependences:\n"
              " strong_precedence_data x -> r.i;\n"
              "conditions: c = 1;\nreferences:\ndependences:\n"
              "code_phases:  ;\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Write_v7::string_of_definition(coords, *c.def), c.text);
  }
}

TEST_F(Write_v7_test, DefinitionsOrderAndMainLine) {
  tree t;
  auto& leaf = t.def("leaf", Definition::Function{}, {}, {}, {"n"});
  auto& lib = t.def("libdef", Definition::Sensor{}, {}, {}, {}, "lib");
  auto& top = t.def("top", Definition::Function{}, {}, {}, {"a"});
  t.ref(top, "l", leaf);
  t.ref(top, "s", lib);
  install(t);
  Napp_v::t& napp = *Application::current().napp_object;
  // Library definitions are not written; every definition comes after the
  // local definitions it calls.
  EXPECT_EQ(Write_v7::string_of_algorithm_definitions(coords, napp),
            "def algorithm leaf <n> :\ncode_phases:  loopseq;\n\n"
            "def algorithm top <a> :\nconditions: true;\nreferences:\n leaf<0> l  0;\n lib/libdef s  0;\n"
            "dependences:\ncode_phases:  loopseq;\n\n");
  EXPECT_EQ(Write_v7::main_algo_string(napp), "");
  Napp_v::set_as_main(top, {Symbolic::Float{1.0}}, napp);
  EXPECT_EQ(Write_v7::main_algo_string(napp), "main algorithm top <1>;\n");
  Napp_v::set_as_main(lib, {}, napp);
  // One blank before ";" without arguments, as the application-model
  // writer writes it.
  EXPECT_EQ(Write_v7::main_algo_string(napp), "main algorithm lib/libdef ;\n");
}

// ---------------------------------------------------------------------------
// The whole text and the file

// A condition value whose body holds no reference and no dependence comes
// into the definition model as an empty body after the others, is saved as
// one and read back into the same bodies and the same text.
TEST_F(Write_v7_test, AConditionWithAnEmptyBodyReadsBack) {
  const std::string dir = Cvn_fixture::scratch("write_v7_empty_condition");
  Cvn_fixture::write_file(
      dir + "/app.cvn",
      "def algorithm f :\n ? int i 1 ;\n ! int o 1 ;\n"
      "def algorithm g :\n ? int c 1 ;\n ? int x 1 ;\n ! int y 1 ;\n"
      "conditions: c = 1;\nreferences:\n f f1 0;\ndependences:\n strong_precedence_data x -> f1.i;\n"
      "conditions: c = 2;\nreferences:\ndependences:\n"
      "conditions: c = 3;\nreferences:\n f f3 0;\ndependences:\n strong_precedence_data f3.o -> y;\n");
  const auto bodies = [] {
    std::vector<std::int64_t> values;
    Definition::iter_implc([&](const Definition::opt_cond& c, Definition::def_body&) { values.push_back(c->value); },
                           Napp_v::find_def("", "g", *Application::current().napp_object));
    return values;
  };
  load(dir + "/app.cvn", {});
  convert();
  EXPECT_EQ(bodies(), (std::vector<std::int64_t>{1, 3, 2}));
  const std::string text = v7_text();
  EXPECT_NE(text.find("conditions: c = 2;\nreferences:\ndependences:\n"), std::string::npos) << text;
  Write_v7::application_save(dir + "/saved.cvn", coords, false, nullptr, nullptr);
  load(dir + "/saved.cvn", {});
  convert();
  EXPECT_EQ(bodies(), (std::vector<std::int64_t>{1, 3, 2}));
  EXPECT_EQ(v7_text(), text);
}

// A later version clause of other rules than the first one's is refused
// and changes nothing: the file's definitions convert by the rules they
// were read with, as its saved text (of the current version) does. The
// input the write fuzz target met: read by the rules of version 7, then
// marked 6.1, its repetition pair naming a missing port (kept, and refused
// when read) was ignored by the conversion of old files and refused by
// that of the saved text.
TEST_F(Write_v7_test, ALaterVersionClauseDoesNotChangeTheRules) {
  const std::string dir = Cvn_fixture::scratch("write_v7_later_version");
  Cvn_fixture::write_file(dir + "/app.cvn",
                          "corvane_version : \"7.0.8\"\n"
                          "def algorithm leaf <n> :\n ? int[n*2] i 1 ;\n ? int jram 2 ;\n ! int[n*2] o 1 ;\n"
                          "def algorithm top :\n ? int c 2 ;\n"
                          "conditions: c = 1;\nreferences:\n leaf<3> [4:p<-j,o<-i] l1 0;\n s src 2;\n"
                          "dependences:\n strong_precedence_data src.v -> l1.j;\n"
                          "main algorithm top;\n"
                          "corvane_version : \"6.1\"\n");
  const auto read = [](const std::string& file) {
    Cvn_fixture::reset();
    std::vector<std::string> errors;
    try {
      Read::open_corvane_file(file);
    } catch (const Read::Sem_errors& e) {
      for (const auto& f : e.files())
        for (const auto& m : f.errors) errors.push_back(std::to_string(m.line) + ": " + m.message);
    }
    return errors;
  };
  const std::vector<std::string> errors = read(dir + "/app.cvn");
  EXPECT_NE(std::find(errors.begin(), errors.end(),
                      "15: corvane_version \"6.1\": the file gave the version \"7.0.8\" before, by whose rules it is "
                      "read; this one is ignored."),
            errors.end())
      << testing::PrintToString(errors);
  EXPECT_FALSE(Version::old_file_format());
  const std::string refused = "No port j found for definition leaf. Found ports are precedence_in, i, jram, "
                              "precedence_out, o.";
  EXPECT_EQ(failure_of([&] { convert(); }), refused);
  Write::application_save(dir + "/saved.cvn");
  read(dir + "/saved.cvn");
  EXPECT_EQ(failure_of([&] { convert(); }), refused);
  // The clauses of one version are no change.
  Cvn_fixture::write_file(dir + "/twice.cvn", "corvane_version : \"7.0.8\"\ncorvane_version : \"7.1\"\n");
  EXPECT_EQ(read(dir + "/twice.cvn"), std::vector<std::string>{});
}

TEST_F(Write_v7_test, WithoutDefinitionModel) {
  load(data("write/v7.cvn"), {data("libs1")});
  ASSERT_FALSE(Application::current().napp_object);
  const std::string text = v7_text();
  EXPECT_EQ(text, Write::application_text("", ""));
  EXPECT_NE(text.find("\n# Algorithms\n\n# Architectures\n"), std::string::npos);
  EXPECT_NE(text.find("\n# Main Algorithm / Main Architecture\nmain architecture board;\n"), std::string::npos);
}

// A double quote in a text is refused as the application-model writer
// refuses it, and nothing is written.
TEST_F(Write_v7_test, QuotesAreRefused) {
  tree t;
  auto& f = t.def("f", Definition::Function{});
  auto& top = t.def("top", Definition::Function{});
  const vertex r = t.ref(top, "r", f);
  install(t);
  const std::string file = Cvn_fixture::scratch("write_v7_quotes") + "/app.cvn";
  const auto save = [&] { Write_v7::application_save(file, coords, false, nullptr, nullptr); };

  Definition::set_description("say \"hi\"", f);
  EXPECT_EQ(failure_of(save),
            "Cannot save the description of algorithm definition f: it holds a double quote (\"), which an "
            "application file cannot store.");
  Definition::set_description("", f);
  Reference::set_description("a \"b", r);
  EXPECT_EQ(failure_of(save),
            "Cannot save the description of reference r of algorithm definition top: it holds a double quote (\"), "
            "which an application file cannot store.");
  Reference::set_description("", r);
  Application::set_appli_description("\"");
  EXPECT_EQ(failure_of(save),
            "Cannot save the description of the application: it holds a double quote (\"), which an application "
            "file cannot store.");
  EXPECT_FALSE(std::filesystem::exists(file));
  Application::set_appli_description("");
  EXPECT_EQ(failure_of(save), "(no failure)");
  EXPECT_EQ(read_file(file), v7_text());
}

TEST_F(Write_v7_test, SaveWithResultAndFailures) {
  load(data("write/v7.cvn"), {data("libs1")});
  convert();
  const std::string dir = Cvn_fixture::scratch("write_v7_save");
  const std::string file = dir + "/app.cvn";
  const Adequation_spec::adequation_graph g = Adequation_spec::create_graph();
  const Schedule::scheduler s = Schedule::create();
  const std::string text = v7_text();

  // Without the flag, the graph or the schedules: nothing follows the
  // constraints section.
  using save = std::tuple<bool, const Adequation_spec::adequation_graph*, const Schedule::scheduler*>;
  for (const auto& [flag, graph, schedules] : {save{false, &g, &s}, save{true, nullptr, &s}, save{true, &g, nullptr}}) {
    Write_v7::application_save(file, coords, flag, graph, schedules);
    EXPECT_EQ(read_file(file), text);
  }
  Write_v7::application_save(file, coords, true, &g, &s);
  EXPECT_EQ(read_file(file), text + Write::string_of_result(g, s));

  // Paths that cannot be written fail.
  const std::string occupied = dir + "/occupied.cvn";
  std::filesystem::create_directories(occupied);
  EXPECT_THROW(Write_v7::application_save(occupied, coords, false, nullptr, nullptr), Sys_error);
  EXPECT_THROW(Write_v7::application_save(dir + "/missing/app.cvn", coords, false, nullptr, nullptr), Sys_error);
  // A save of the file itself that fails halfway (the disk full) leaves it
  // with its old text, and no temporary file beside it.
  {
    const Test_support::file_size_limit limit(64);
    EXPECT_THROW(Write_v7::application_save(file, coords, false, nullptr, nullptr), Sys_error);
  }
  EXPECT_EQ(read_file(file), text + Write::string_of_result(g, s));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"app.cvn", "occupied.cvn"}));
}

}  // namespace
