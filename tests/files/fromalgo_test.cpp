// The conversion of applications read from files into the definition model,
// and the flattening of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "common/dependency.hpp"
#include "common/napp_v.hpp"
#include "common/reference.hpp"
#include "common/version.hpp"
#include "cvn_fixture.hpp"
#include "support/guards.hpp"
#include "support/small_stack.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "graphs/env.hpp"
#include "graphs/operation.hpp"
#include "graphs/flat_fixture.hpp"
#include "graphs/transform.hpp"

namespace {

using Basictypes::vertex;
using Coord_mgr::position;
using Definition::definition;

// Reads application text into the application model, converts it into the definition model and,
// where the test needs it, flattens that into one graph of operations. The path is load_example or
// load_text, then convert, then def, ref, deps or flatten, which read the napp that convert
// stored; calling them before convert would dereference a null pointer. Some tests alter the
// application records between reading and converting, to reach states that the text alone does not
// give. Graphs are compared as sorted lists of names and edges, so the order of iteration does not
// matter.
class Fromalgo_test : public Cvn_fixture::Defmodel_test {
 protected:
  // Library directories are set before opening, since an example may include a library. A failure
  // here is an exception that ends the test, as no assertion wraps the open.
  void load_example(const std::string& name) {
    const std::string dir = std::string(CORVANE_SOURCE_DIR) + "/examples";
    Read::library_directories() = {dir + "/libs"};
    Read::update_libraries();
    Read::open_corvane_file(dir + "/" + name);
  }
  // The text goes through a real file, so it takes the same reader as an application on disk. The
  // path is the same at each call, and nothing is reset here: a test that loads twice clears the
  // application first.
  void load_text(const std::string& text) {
    const std::string path = Cvn_fixture::scratch("fromalgo") + "/app.cvn";
    Cvn_fixture::write_file(path, text);
    Read::open_corvane_file(path);
  }
  // Works on the application as it stands now, including changes a test made to its records after
  // reading. If the conversion throws, the assignment is not reached and napp keeps its former
  // value. A later successful call replaces napp, so definitions fetched earlier belong to the
  // previous result.
  Napp_v::t& convert() {
    napp = Fromalgo::convert_application(Application::current(), coords);
    return *napp;
  }
  // Takes the name first and defaults the library to the empty one, the reverse of the order in
  // find_def. An absent definition raises Not_found, which NoMainAndInternalDefinitions relies on.
  definition& def(const std::string& name, const std::string& lib = "") { return Napp_v::find_def(lib, name, *napp); }
  // Starts from the entry point, so the loaded text must declare a main algorithm.
  Transform::flat_graph flatten() { return Transform::transform(Napp_v::get_entry_point_or_fail(*napp)); }

  // The reference of that name in any body of d.
  static vertex ref(const definition& d, const std::string& name) {
    return Definition::find_reference([&](const vertex& v) { return Reference::get_name(v) == name; }, std::nullopt,
                                      d);
  }
  // "src.port -[class]-> dst.port" for every edge of the body that is not
  // an automatic precedence.
  static std::vector<std::string> deps(const definition& d, const Definition::opt_cond& c = std::nullopt) {
    std::vector<std::string> out;
    // Each condition has a body with its own graph. With no condition given, the unconditioned
    // body is read, so a definition with conditioned bodies needs one of its own conditions passed
    // in.
    Definition::get_impl(c, d).get_graph().iter_edges_e([&](const Basictypes::dependence& e) {
      if (Dependency::is_automatic(e)) return;
      auto end = [](const vertex& v, const Nport::nport& p) {
        // An end that is not a call stands for a port of the enclosing definition and is printed
        // bare. In "x -Data-> r.seed", x is the definition's own input and seed is a port of the
        // reference r.
        return (v.is_call() ? Reference::get_name(v) + "." : std::string()) + p->name;
      };
      out.push_back(end(e.src, e.label.src) + " -" + Nport::cls_string(e.label.cls) + "-> " +
                    end(e.dst, e.label.dst));
    });
    std::sort(out.begin(), out.end());
    return out;
  }

  // One manager serves all conversions of a test, and the coordinates are looked up in it
  // afterwards rather than in the definitions.
  Coord_mgr::coords_manager coords = Coord_mgr::create();
  // Ownership is shared: the undo manager holds the same object under its id, as
  // NoMainAndInternalDefinitions checks.
  std::shared_ptr<Napp_v::t> napp;
};

// ---------------------------------------------------------------------------
// The example applications convert and flatten.

TEST_F(Fromalgo_test, ExamplesConvertAndFlatten) {
  // The main algorithm need not be named after the file: conditioned.cvn declares vision and
  // multiperiod.cvn declares control.
  const struct {
    std::string file;
    std::string main;
  } cases[] = {{"pipeline.cvn", "pipeline"}, {"conditioned.cvn", "vision"}, {"multiperiod.cvn", "control"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Clears what the previous example left, so the loops over all algorithm definitions below see
    // those of the current file alone.
    Cvn_fixture::reset();
    load_example(c.file);
    convert();
    const auto entry = Napp_v::get_entry_point(*napp);
    // Has to be a fatal assertion, because the next line dereferences the optional.
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(Definition::get_name(Reference::get_def(*entry)), c.main);
    // Every algorithm definition of the file, none left out.
    for (const auto& d : Application::get_algo_definitions())
      EXPECT_NO_THROW(Napp_v::find_def(d->library, d->name, *napp)) << d->name;
    // Converting a definition again gives the one already there.
    for (const auto& d : Application::get_algo_definitions())
      EXPECT_EQ(&Fromalgo::convert_def(std::nullopt, d, *napp, coords), &def(d->name, d->library)) << d->name;
    const Transform::flat_graph g = flatten();
    EXPECT_GT(Flat_fixture::names(g).size(), 0u);
  }
}

TEST_F(Fromalgo_test, PipelineFlatGraph) {
  load_example("pipeline.cvn");
  convert();
  const Transform::flat_graph g = flatten();
  // The reference f is repeated 8 times and becomes f__0 to f__7. Explode0 and Implode0 are added
  // around it to split the array that a produces and to gather the results for acc. That makes 8
  // copies, 2 added nodes and the 5 other references: 15 names.
  EXPECT_EQ(Flat_fixture::sorted_names(g),
            (std::vector<std::string>{"/pipeline/Explode0", "/pipeline/Implode0", "/pipeline/a", "/pipeline/acc",
                                      "/pipeline/f__0", "/pipeline/f__1", "/pipeline/f__2", "/pipeline/f__3",
                                      "/pipeline/f__4", "/pipeline/f__5", "/pipeline/f__6", "/pipeline/f__7",
                                      "/pipeline/g", "/pipeline/h", "/pipeline/out"}));
  // These five edges do not depend on the repetition. The loop below adds three for each copy,
  // giving 5 + 8 * 3 = 29.
  std::vector<std::string> expected{"/pipeline/Implode0.o -> /pipeline/acc.v",
                                    "/pipeline/a.samples -> /pipeline/Explode0.i",
                                    "/pipeline/acc.total -> /pipeline/h.i",
                                    "/pipeline/acc.total -> /pipeline/out.value",
                                    "/pipeline/h.o -> /pipeline/acc.previous"};
  // Copy k takes element k from Explode0 and returns its result to input k of Implode0. For k = 3
  // these are Explode0.o3 -> f__3.x and f__3.y -> Implode0.i3. The value g.k is not split: the
  // same output feeds all eight copies directly.
  for (int k = 0; k < 8; ++k) {
    const std::string f = "/pipeline/f__" + std::to_string(k), n = std::to_string(k);
    expected.push_back("/pipeline/Explode0.o" + n + " -> " + f + ".x");
    expected.push_back(f + ".y -> /pipeline/Implode0.i" + n);
    expected.push_back("/pipeline/g.k -> " + f + ".k");
  }
  // The loop appends in order of k, while the edges to compare with come sorted; without this sort
  // equal sets would differ.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Flat_fixture::edges(g), expected);
}

TEST_F(Fromalgo_test, PipelineDefinitions) {
  load_example("pipeline.cvn");
  convert();
  const definition& main = def("pipeline");
  EXPECT_EQ(Definition::get_description(main), "The main algorithm");
  EXPECT_EQ(Definition::get_phases(main), (std::vector<Types::code_generation_phase>{Types::code_generation_phase::Loop}));
  EXPECT_TRUE(std::holds_alternative<Definition::Delay>(Definition::get_class(def("history"))));
  EXPECT_TRUE(std::holds_alternative<Definition::Function>(Definition::get_class(def("accumulate"))));
  // Before flattening, the repeated f is still a single reference with one edge per port, and no
  // Explode or Implode appears. The factor 8 is held on the reference, as checked next.
  EXPECT_EQ(deps(main), (std::vector<std::string>{"a.samples -Data-> f.x", "acc.total -Data-> h.i",
                                                  "acc.total -Data-> out.value", "f.y -Data-> acc.v",
                                                  "g.k -Data-> f.k", "h.o -Data-> acc.previous"}));
  const vertex f = ref(main, "f");
  EXPECT_EQ(Symbolic::string_of_expression(Reference::get_rep_fact(f)), "8");
  // Addresses are compared, not contents: the reference must point at the definition the
  // application holds, not at a copy of it.
  EXPECT_EQ(&Reference::get_def(f), &def("scale_sample"));
  // Ports in order, inputs first, with the two precedence ports.
  const auto [ins, outs, ios] = Definition::get_ports(def("accumulate"));
  std::vector<std::string> names;
  for (const auto* l : {&ins, &outs, &ios})
    for (const auto& p : *l) names.push_back(p->name);
  // Neither precedence port is written in the file. Each comes first in its direction, ahead of
  // the declared ports, so code that indexes ports by position must allow for it.
  EXPECT_EQ(names, (std::vector<std::string>{"precedence_in", "v", "previous", "precedence_out", "total"}));
}

// ---------------------------------------------------------------------------
// Coordinates

TEST_F(Fromalgo_test, CoordinatesRecorded) {
  // Reference a and port i carry a position after "@", while b and o carry none, so both the given
  // and the default coordinates are covered.
  load_text(R"(corvane_version : "7.0.8"
def algorithm f :
 ? int i 0 @10,20;
 ! int o 0 ;
def algorithm m :
conditions: true;
references:
 f a @50,100 0;
 f b 0;
dependences:
 strong_precedence_data a.o -> b.i;
main algorithm m;
)");
  convert();
  const definition& m = def("m");
  EXPECT_EQ(Coord_mgr::get_ref_coords(coords, ref(m, "a")), (position{50, 100}));
  // A missing position is recorded as 0,0 and not left out. The difference matters because looking
  // up an item that was never recorded throws Not_found.
  EXPECT_EQ(Coord_mgr::get_ref_coords(coords, ref(m, "b")), (position{0, 0}));
  const definition& f = def("f");
  EXPECT_EQ(Coord_mgr::get_port_coords(coords, Flat_fixture::app::port(f, "i")), (position{10, 20}));
  EXPECT_EQ(Coord_mgr::get_port_coords(coords, Flat_fixture::app::port(f, "o")), (position{0, 0}));
  // One definition for both references.
  EXPECT_EQ(&Reference::get_def(ref(m, "a")), &Reference::get_def(ref(m, "b")));
  // Both calls, a and b, are registered on the one shared definition.
  EXPECT_EQ(Definition::get_callers(f).size(), 2u);
}

TEST_F(Fromalgo_test, CoordinatesManager) {
  // No application is read in this test; the port, definition and reference are built by hand, and
  // the definition model is initialised first.
  Definition::init();
  const Nport::nport p = Nport::create("p", Nport::nport_dir::In, Nport::nport_class::Data, "int",
                                       Symbolic::Float{1}, 0);
  auto d = Definition::create("", "d", Definition::Function{}, {});
  const vertex r = Reference::create("r", *d, {});
  // Asking before anything is set raises Not_found and gives no default position; the 0,0 of the
  // previous test is therefore stored by the conversion.
  EXPECT_THROW(Coord_mgr::get_port_coords(coords, p), Not_found);
  EXPECT_THROW(Coord_mgr::get_ref_coords(coords, r), Not_found);
  Coord_mgr::set_port_coords(coords, p, {1, 2});
  // Setting a second time replaces the first value, for ports and references alike, so the lookups
  // below expect 3,4 and 7,8.
  Coord_mgr::set_port_coords(coords, p, {3, 4});
  Coord_mgr::set_ref_coords(coords, r, {5, 6});
  Coord_mgr::set_ref_coords(coords, r, {7, 8});
  EXPECT_EQ(Coord_mgr::get_port_coords(coords, p), (position{3, 4}));
  EXPECT_EQ(Coord_mgr::get_ref_coords(coords, r), (position{7, 8}));
  // Another port of the same name is another key.
  const Nport::nport q = Nport::create_with({}, p);
  EXPECT_THROW(Coord_mgr::get_port_coords(coords, q), Not_found);
}

// ---------------------------------------------------------------------------
// Repetition port pairs

const char* const repeated = R"(corvane_version : "7.0.8"
def algorithm step :
 ? int i 0 ;
 ? int seed 1 ;
 ! int o 0 ;
def sensor src :
 ! int s 0 ;
def algorithm m :
conditions: true;
references:
 src s 0;
 step [3:o<-i] r 0;
dependences:
 strong_precedence_data s.s -> r.seed;
main algorithm m;
)";

TEST_F(Fromalgo_test, RepetitionPairBecomesIterateSelfDependence) {
  load_text(repeated);
  convert();
  const definition& m = def("m");
  const vertex r = ref(m, "r");
  EXPECT_EQ(Symbolic::string_of_expression(Reference::get_rep_fact(r)), "3");
  // The pair reads as the application model defines it: from the output
  // port named first to the input port named second.
  EXPECT_EQ(deps(m), (std::vector<std::string>{"r.o -Iterate-> r.i", "s.s -Data-> r.seed"}));
  const definition& step = def("step");
  // The file declares o and i as ordinary ports. The pair on the reference changes their class in
  // the definition of step itself, which other references to step share.
  EXPECT_EQ(Nport::get_class(Flat_fixture::app::port(step, "o")), Nport::nport_class::Iterate);
  EXPECT_EQ(Nport::get_class(Flat_fixture::app::port(step, "i")), Nport::nport_class::Iterate);
  const Transform::flat_graph g = flatten();
  // No Explode or Implode node is added here, unlike in the pipeline: s.s goes whole to the seed
  // of each copy.
  EXPECT_EQ(Flat_fixture::sorted_names(g), (std::vector<std::string>{"/m/r__0", "/m/r__1", "/m/r__2", "/m/s"}));
  // One repetition hands its output o to the next one's input i.
  EXPECT_EQ(Flat_fixture::edges(g), (std::vector<std::string>{"/m/r__0.o -> /m/r__1.i", "/m/r__1.o -> /m/r__2.i",
                                                               "/m/s.s -> /m/r__0.seed", "/m/s.s -> /m/r__1.seed",
                                                               "/m/s.s -> /m/r__2.seed"}));
}

TEST_F(Fromalgo_test, RepetitionPairsThatCannotBeResolved) {
  load_text(repeated);
  // The application model is changed behind the reader's back, as only a
  // broken model would have it.
  const auto m = Application::get_algo_definition("", "m");
  auto set_pairs = [&](std::vector<std::pair<std::string, std::string>> pairs) {
    // Index 1 is r, the second reference of m; index 0 is the sensor s. The factor stays 3 and
    // only the pairs vary.
    m->references[1]->repetition = Types::Factor_with_iterations{Symbolic::Float{3}, std::move(pairs)};
  };
  // The first name is looked up among outputs and the second among inputs. In {x, i} no port is
  // called x. In {o, o} the first o is found, but the second fails because o is not an input, even
  // though the message lists it among the ports found.
  const struct {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string message;
  } cases[] = {
      {{{"x", "i"}}, "No port x found for definition step. Found ports are precedence_in, i, seed, precedence_out, o."},
      {{{"o", "o"}}, "No port o found for definition step. Found ports are precedence_in, i, seed, precedence_out, o."},
  };
  for (const auto& c : cases) {
    // Each case overwrites the whole repetition, so nothing has to be restored between cases.
    set_pairs(c.pairs);
    try {
      convert();
      ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
      EXPECT_EQ(e.msg(), c.message);
    }
  }
}

// References of one name in two definitions, calling one definition: only
// the one whose repetition carries the pair gets the iterate dependence.
TEST_F(Fromalgo_test, RepetitionPairGoesToTheReferenceOfItsOwnDefinition) {
  // Both definitions call their reference r and both use step, so neither the reference name nor
  // the called definition is enough to tell where the pair belongs.
  load_text(R"(corvane_version : "7.0.8"
def algorithm step :
 ? int i 0 ;
 ? int seed 1 ;
 ! int o 0 ;
def algorithm p :
 ? int x 0 ;
conditions: true;
references:
 step [2:o<-i] r 0;
dependences:
 strong_precedence_data x -> r.seed;
def algorithm q :
 ? int x 0 ;
conditions: true;
references:
 step r 0;
dependences:
 strong_precedence_data x -> r.seed;
)");
  convert();
  // There is no main algorithm here: conversion does not need one, and the bodies are inspected
  // directly instead of being flattened.
  EXPECT_EQ(deps(def("p")), (std::vector<std::string>{"r.o -Iterate-> r.i", "x -Data-> r.seed"}));
  // The r of q has no repetition, so it keeps its data edge alone although step is the same shared
  // definition.
  EXPECT_EQ(deps(def("q")), (std::vector<std::string>{"x -Data-> r.seed"}));
}

// A v6 file: an input and an output port of one name are iterated, and every
// reference calling the definition gets the iterate self-dependence.
TEST_F(Fromalgo_test, OldFileIteratePorts) {
  load_text(R"(corvane_version : "6.0"
def algorithm acc :
 ? int x 0 ;
 ? int y 1 ;
 ! int x 0 ;
def sensor src :
 ! int s 0 ;
def algorithm m :
conditions: true;
references:
 src s 0;
 acc a 0;
 acc b 0;
dependences:
 strong_precedence_data s.s -> a.y;
 strong_precedence_data s.s -> b.y;
main algorithm m;
)");
  // The rule under test depends on the version in the header. If 6.0 were not recognised as old,
  // the checks below would fail for an unrelated reason.
  ASSERT_TRUE(Version::old_file_format());
  convert();
  const definition& acc = def("acc");
  // The search tests the direction as well as the name, because acc has an input x and an output x
  // and the name alone would not say which one is meant.
  EXPECT_EQ(Nport::get_class(Definition::find_port(
                [](const Nport::nport& p) { return p->name == "x" && p->dir == Nport::nport_dir::In; }, acc)),
            Nport::nport_class::Iterate);
  // No output is called y, so this input keeps its data class.
  EXPECT_EQ(Nport::get_class(Flat_fixture::app::port(acc, "y")), Nport::nport_class::Data);
  // In "a.x -Iterate-> a.x" the left x is the output and the right x the input. The edge appears
  // on both a and b, whereas a repetition pair adds it to its own reference only.
  EXPECT_EQ(deps(def("m")), (std::vector<std::string>{"a.x -Iterate-> a.x", "b.x -Iterate-> b.x",
                                                      "s.s -Data-> a.y", "s.s -Data-> b.y"}));
}

// ---------------------------------------------------------------------------
// User code, conditions, main, internal definitions

TEST_F(Fromalgo_test, UserCodeMovesToTheCodeTable) {
  load_example("pipeline.cvn");
  const CodeManager::user_code code{{"Default", {{Types::code_generation_phase::Loop, "scale(x, k, y);"}}}};
  // The code is put on the application record before the conversion, which has to carry it over to
  // the table keyed by the converted definition.
  Application::get_algo_definition("", "scale_sample")->processors = code;
  convert();
  EXPECT_EQ(CodeManager::get_code_of_def(def("scale_sample")), code);
  // A definition without user code reads back as an empty table entry and does not raise a
  // failure.
  EXPECT_EQ(CodeManager::get_code_of_def(def("accumulate")), CodeManager::user_code{});
}

TEST_F(Fromalgo_test, ConditionedBodies) {
  load_example("conditioned.cvn");
  convert();
  const definition& f = def("select_filter");
  const std::vector<Cond::cond> conds = Definition::get_conditions(f);
  // Fatal on a mismatch, since conds[0] and conds[1] are indexed from here on.
  ASSERT_EQ(conds.size(), 2u);
  EXPECT_EQ(Cond::to_string(conds[0]), "mode = 0");
  EXPECT_EQ(Cond::to_string(conds[1]), "mode = 1");
  // The condition refers to the very port object of the definition, so identity is tested and not
  // equality of names.
  EXPECT_TRUE(conds[0].port.same(Definition::get_conditioning_port(f)));
  // Each body is read under its own condition: mode = 0 routes img through b, mode = 1 through s.
  // Both end at the same output port, result.
  EXPECT_EQ(deps(f, conds[0]), (std::vector<std::string>{"b.out_img -Data-> result", "img -Data-> b.in_img"}));
  EXPECT_EQ(deps(f, conds[1]), (std::vector<std::string>{"img -Data-> s.in_img", "s.out_img -Data-> result"}));
  const Transform::flat_graph g = flatten();
  // The flat graph keeps both alternatives, b and s, side by side under f, with one CondI and one
  // CondO node added. Flattening does not choose a branch, as the value of mode is not known then.
  EXPECT_EQ(Flat_fixture::sorted_names(g),
            (std::vector<std::string>{"/vision/c", "/vision/d", "/vision/f/CondI0", "/vision/f/CondO0", "/vision/f/b",
                                      "/vision/f/s", "/vision/m"}));
}

TEST_F(Fromalgo_test, NoMainAndInternalDefinitions) {
  // The text has no main line and declares one internal definition next to an ordinary one, so
  // both omissions are checked with a single conversion.
  load_text(R"(corvane_version : "7.0.8"
def algorithm f :
 ? int i 0 ;
def internal hidden :
 ? int i 0 ;
)");
  convert();
  // A missing main algorithm gives an empty entry point, not a failed conversion.
  EXPECT_FALSE(Napp_v::get_entry_point(*napp).has_value());
  EXPECT_NO_THROW(def("f"));
  // Internal definitions are left out of the result, so looking one up is the same as asking for
  // an unknown name.
  EXPECT_THROW(def("hidden"), Not_found);
  // The new application is the one the undo manager holds last.
  EXPECT_EQ(UndoManager::get().vos[napp->get_id()].get(), napp.get());
}

TEST_F(Fromalgo_test, MainArguments) {
  load_text(R"(corvane_version : "7.0.8"
def algorithm f <n> :
 ? int i 0 ;
main algorithm f <4>;
)");
  convert();
  const vertex main = Napp_v::get_entry_point_or_fail(*napp);
  // The arguments of the main line sit on the entry reference, while the parameter names stay on
  // the definition: 4 belongs to the reference and n to f.
  ASSERT_EQ(Reference::get_args(main).size(), 1u);
  EXPECT_EQ(Symbolic::string_of_expression(Reference::get_args(main)[0]), "4");
  EXPECT_EQ(Definition::get_params(def("f")), (std::vector<std::string>{"n"}));
}

// A file read, saved and read again flattens into the same graph with the
// same parameter values: an infinite argument (a number too large for a
// double) and one with more than 12 significant digits keep their values.
TEST_F(Fromalgo_test, TheSavedCopyFlattensLikeTheFileRead) {
  // The argument 1e400 exceeds the range of a double and reads as infinity. The argument
  // 0.1234567890123456 has 16 significant digits, so writing it with 12 would change its value.
  const std::string text = R"(corvane_version : "7.0.8"
def sensor s <F> :
 ! int o 0 ;
def actuator k <G> :
 ? int i 0 ;
def algorithm m :
conditions: true;
references:
 s <1e400> src 0;
 k <0.1234567890123456> dst 0;
dependences:
 strong_precedence_data src.o -> dst.i;
main algorithm m;
)";
  // Holds what both readings are compared on. These are values, so they remain valid after the
  // application and its graphs are reset.
  struct flat {
    std::vector<std::string> names, edges;
    Symbolic::expression f, g;
  };
  // The copy goes to a scratch directory of its own, apart from the app.cvn that load_text writes.
  const std::string path = Cvn_fixture::scratch("fromalgo_saved") + "/saved.cvn";
  auto read_and_flatten = [&](bool first) {
    // Application and code table are both cleared before each reading, so the second result can
    // come only from the saved file.
    Cvn_fixture::reset_application();
    CodeManager::clear();
    if (first) {
      load_text(text);
    } else {
      Read::open_corvane_file(path);
    }
    convert();
    const Transform::flat_graph g = flatten();
    return flat{Flat_fixture::sorted_names(g), Flat_fixture::edges(g, true, true),
                Env::lookup(Operation::get_env(Flat_fixture::find(g, "/m/src")), "F"),
                Env::lookup(Operation::get_env(Flat_fixture::find(g, "/m/dst")), "G")};
  };
  const flat read = read_and_flatten(true);
  EXPECT_EQ(read.f, Symbolic::expression(Symbolic::Float{std::numeric_limits<double>::infinity()}));
  EXPECT_EQ(read.g, Symbolic::expression(Symbolic::Float{0.1234567890123456}));
  // Saves the application that the first call left loaded, so this must come before the second
  // call, which resets it.
  Write::application_save(path);
  const std::string saved = Cvn_fixture::read_file(path);
  // Checks the text itself: infinity is written as the number 1e999, which again exceeds a double
  // and reads back as infinity. A word such as "inf" would be read as a name.
  EXPECT_NE(saved.find("s<1e999> src"), std::string::npos) << saved;
  EXPECT_NE(saved.find("k<0.1234567890123456> dst"), std::string::npos) << saved;
  const flat again = read_and_flatten(false);
  EXPECT_EQ(again.names, read.names);
  EXPECT_EQ(again.edges, read.edges);
  EXPECT_EQ(again.f, read.f);
  EXPECT_EQ(again.g, read.g);
}

// ---------------------------------------------------------------------------
// Failures

// The definition model keeps one graph per body: a dependence of one body
// that names a reference of another, and a body without condition beside
// bodies with one, are refused, naming the item and the reason (a
// dependence into another body once converted into a model that saved a
// reference twice).
TEST_F(Fromalgo_test, ItemsThatHaveNoBodyToGoTo) {
  // Gives g one valid body, under c = 1, containing the reference f2. Each case appends a second
  // body to the same definition, and the clash between the two is what must be refused.
  const std::string head =
      "def algorithm f :\n ? int i 1 ;\n ! int o 1 ;\n"
      "def algorithm g :\n ? int c 1 ;\n ? int x 1 ;\n ! int y 1 ;\n"
      "conditions: c = 1;\nreferences:\n f f2 0;\ndependences:\n strong_precedence_data x -> f2.i;\n"
      " strong_precedence_data f2.o -> y;\n";
  // In the first case the body under c = 2 sends x to f2, which lives under c = 1. In the second
  // the added body has no condition while another body has one, so f4 has no graph to go to.
  const struct {
    std::string body, failure;
  } cases[] = {
      {"conditions: c = 2;\nreferences:\n f f4 0;\ndependences:\n strong_precedence_data x -> f2.i;\n",
       "Failure(\"Definition g: the dependence x -> f2.i is under the condition c = 2, but its reference f2 is under "
       "c = 1: a dependence joins references of its own body.\")"},
      {"conditions: true;\nreferences:\n f f4 0;\ndependences:\n",
       "Failure(\"Definition g: reference f4 is in a body without condition (conditions: true), but the definition "
       "also has bodies with conditions (c = 1): put it under a condition, or give the definition no condition.\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Both cases define f and g again, so the definitions of the previous case have to go first.
    Cvn_fixture::reset_application();
    load_text(head + c.body + "main algorithm g;\n");
    try {
      convert();
      ADD_FAILURE() << "converted";
    } catch (const Exception& e) {
      // The rendered form includes the kind of exception as well as its text, so a change of
      // either one is noticed.
      EXPECT_EQ(e.render(), c.failure);
    }
  }
}

TEST_F(Fromalgo_test, Failures) {
  load_text(R"(corvane_version : "7.0.8"
def algorithm f :
 ? int i 0 ;
 ! int o 0 ;
def algorithm m :
conditions: true;
references:
 f a 0;
 f b 0;
dependences:
 strong_precedence_data a.o -> b.i;
main algorithm m;
)");
  const auto m = Application::get_algo_definition("", "m");
  const auto f = Application::get_algo_definition("", "f");
  // Kept so that the cases which replace the condition of reference a can put the original back.
  const Types::condition_type condition = m->references[0]->condition;
  // Each case changes the file's model, expects the conversion's failure
  // (its name and text), and puts the model back.
  const struct {
    std::string what;
    // Both functions capture the records by reference and change the loaded application in place;
    // the file is not read again between cases.
    std::function<void()> set, undo;
    std::string failure;
  } cases[] = {
      {"a weak dependence",
       [&] { m->dependences[0]->dpd_class = Types::dependence_class::Weak_Precedence_Data; },
       [&] { m->dependences[0]->dpd_class = Types::dependence_class::Strong_Precedence_Data; },
       "Failure(\"Not implemented: the weak_precedence_data dependence a.o -> b.i of definition m; only "
       "strong_precedence_data, precedence and iterate dependences can be converted.\")"},
      {"a reference to an internal definition", [&] { f->algo_class = Types::Internal{}; },
       [&] { f->algo_class = Types::Operation{}; }, "Invalid_argument(\"Fromalgo.convert_class\")"},
      {"a port class the definition model has no place for",
       [&] { f->ports.back()->cls = Types::port_class::Delay_Buffer; },
       [&] { f->ports.back()->cls = Types::port_class::Data_Port; },
       "Invalid_argument(\"convert_port_class: unexpected port class\")"},
      {"a condition on no input port", [&] { m->references[0]->condition = Types::Port_condition{"nothing", 1}; },
       [&] { m->references[0]->condition = condition; }, "Not_found"},
      {"a condition that never holds", [&] { m->references[0]->condition = Types::Constant_condition{0}; },
       [&] { m->references[0]->condition = condition; },
       "Failure(\"Definition m: a reference or a dependence under the condition false cannot be converted.\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    // Runs the undo when the iteration ends, whichever way that happens. Without it, one case's
    // change would still be present in the next and could raise the wrong failure.
    const Test_support::scope_exit undo(c.undo);
    try {
      convert();
      ADD_FAILURE() << "converted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.render(), c.failure);
    }
  }
  // Converting the restored model succeeds, which shows that the undo steps were complete and that
  // failed conversions leave nothing behind that blocks a later one.
  EXPECT_NO_THROW(convert());
}

TEST_F(Fromalgo_test, DefinitionCallingItselfIsRefused) {
  load_text(R"(corvane_version : "7.0.8"
def algorithm f :
 ? int i 0 ;
def algorithm g :
conditions: true;
references:
 f a 0;
dependences:
main algorithm g;
)");
  // g calls f, and f calls g back.
  const auto f = Application::get_algo_definition("", "f");
  // The cycle is made in the records after reading. The text itself holds only the call from g to
  // f; the added reference, loop, closes the circle.
  auto back = std::make_shared<Types::reference_type>();
  back->name = "loop";
  back->definition = Application::get_algo_definition("", "g");
  f->references.push_back(back);
  try {
    convert();
    ADD_FAILURE();
  } catch (const Failure& e) {
    // The walk goes from g through a to f, and from f through loop back to g, which is still being
    // converted. The failure names that definition, and the walk stops instead of following the
    // cycle for ever.
    EXPECT_EQ(e.msg(), "Definition g calls itself through its references.");
  }
  f->references.clear();  // the records hold each other
}

// A long chain of definitions, each calling the next: the walk keeps its own
// stack.
TEST_F(Fromalgo_test, DeepHierarchy) {
  // d0 is the leaf without references. Each later dk has one reference r to the definition before
  // it and passes its input i on, so the callee is always declared before its caller.
  std::string text = "corvane_version : \"7.0.8\"\ndef algorithm d0 :\n ? int i 0 ;\n";
  const int depth = 3000;
  for (int k = 1; k <= depth; ++k)
    text += "def algorithm d" + std::to_string(k) + " :\n ? int i 0 ;\nconditions: true;\nreferences:\n d" +
            std::to_string(k - 1) + " r 0;\ndependences:\n strong_precedence_data i -> r.i;\n";
  // The last definition is the main one, so the walk from the entry point goes down through all
  // 3000 calls.
  text += "main algorithm d" + std::to_string(depth) + ";\n";
  // On a small stack, where recursing once per level would overflow.
  Test_support::run_on_small_stack([&] {
    load_text(text);
    convert();
    // One caller, d1, although d0 lies below every other definition: callers are the direct
    // references, not the paths that lead to it.
    EXPECT_EQ(Definition::get_callers(def("d0")).size(), 1u);
    // The flat graph is not inspected. The call only has to return, as flattening goes down the
    // same 3000 levels on the same small stack.
    flatten();
  });
}

}  // namespace
