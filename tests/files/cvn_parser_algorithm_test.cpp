// The algorithm side of the file grammar: the six kinds of definition, their
// ports, bodies, references and dependences, and the main algorithm.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "cvn_fixture.hpp"

namespace {

using Cvn_fixture::read_failure;
using Cvn_fixture::read_text;
using Cvn_parser::sem_error;
using P = Types::code_generation_phase;
using Types::direction;

// Deriving from the fixture resets the application before and after each test, so definitions, the
// library directories and the old-file-format flag do not leak between tests. Within one test
// nothing is reset unless it calls `reset` itself: successive `read_text` calls add to the same
// application.
class Cvn_parser_algorithm : public Cvn_fixture::Test {};

std::string text(const Symbolic::expression& e) { return Symbolic::string_of_expression(e); }

// The ports of a definition other than the two precedence ports, as
// "dir type[size] name order @x,y period". The model numbers the ports of
// each direction after its precedence port.
std::vector<std::string> ports_of(const std::string& library, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& p : Algorithm::get_def_content_from_id(library, name).ports) {
    // Even a definition with an empty body owns two precedence ports, so they are skipped to keep
    // the expected lists down to what the text declares.
    if (p->cls == Types::port_class::Precedence_Port) continue;
    // The order printed is the one the model assigned, not the number written in the file: `x 2`
    // as the first input comes out as `x 1`.
    std::string s = Port::symbol_of_direction(p->dir) + " " + p->type_name + "[" + text(p->dim) + "] " + p->name +
                    " " + std::to_string(p->order);
    // The position is a variant. A port written without coordinates holds another alternative and
    // gets no "@" part, as in "! float[1] y 1 0".
    if (const auto* c = std::get_if<Types::Coord2d>(&p->position))
      s += " @" + std::to_string(c->x) + "," + std::to_string(c->y);
    out.push_back(s + " " + std::to_string(p->period));
  }
  return out;
}

// Covers the optional parts of a port line: size, order number, position before the ";" and period
// after it.
TEST_F(Cvn_parser_algorithm, PortLines) {
  // The numbers after the port names (2, none, -1, 0) are accepted but do not decide the order.
  // Inputs x and z, written with 2 and -1, become 1 and 2 in file order, and outputs y and w
  // likewise become 1 and 2.
  EXPECT_EQ(read_text("def algorithm f<n;m> 10,-20 :\n"
                      " ? int[4] x 2 @10,20; 3\n"
                      " ! float y;\n"
                      " ? int[n*2] z -1 @-1,-2 ;\n"
                      " ! t[{1,2}] w 0 ;\n"),
            std::vector<sem_error>{});
  const auto d = Algorithm::get_def_content_from_id("", "f");
  EXPECT_EQ(d.arguments_names, (std::vector<std::string>{"n", "m"}));
  EXPECT_EQ(d.dimension, (Types::coord2d{Types::Coord2d{10, -20}}));
  // The file alternates directions, but the model lists the inputs before the outputs. A missing
  // size reads as 1, a missing period as 0, and a size such as n*2 stays symbolic.
  EXPECT_EQ(ports_of("", "f"), (std::vector<std::string>{"? int[4] x 1 @10,20 3", "? int[n*2] z 2 @-1,-2 0",
                                                          "! float[1] y 1 0", "! t[{1,2}] w 2 0"}));
  // Without a code_phases clause an algorithm gets the loop phase alone.
  EXPECT_EQ(d.code_phases, std::vector<P>{P::Loop});
  EXPECT_EQ(d.description, "");
}

TEST_F(Cvn_parser_algorithm, EachKindOfDefinition) {
  // A definition has no closing mark: the next "def" or the end of the text ends it, which is why
  // `empty` may have nothing after its colon. `transseq` is no reserved word, so it reaches the
  // grammar as a plain name and is recognised only inside the code_phases clause.
  EXPECT_EQ(read_text("def constant c<v> 1,2 : ! int k; description : \"the constant\"\n"
                      "def sensor s : ! int o;\n"
                      "def actuator a : ? int i;\n"
                      "def memory m1 : ? int i; ! int o;\n"
                      "def memory m3 [3] : ? int i; ! int o;\n"
                      "def memory mr [1..n] <n> 5,5 : ? int i; ! int o; description : \"range\"\n"
                      "def internal x<p> : ? int i; & int io;\n"
                      "def algorithm empty :\n"
                      "def algorithm phases : code_phases: initseq transseq loopseq endseq; description : \"d\"\n"),
            std::vector<sem_error>{});
  const auto c = Algorithm::get_def_content_from_id("", "c");
  EXPECT_TRUE(std::holds_alternative<Types::Constant>(c.algo_class));
  EXPECT_EQ(c.arguments_names, std::vector<std::string>{"v"});
  EXPECT_EQ(c.description, "the constant");
  // A constant defaults to the init phase, where an algorithm defaults to the loop phase.
  EXPECT_EQ(c.code_phases, std::vector<P>{P::Init});
  EXPECT_TRUE(std::holds_alternative<Types::Sensor>(Algorithm::get_def_content_from_id("", "s").algo_class));
  EXPECT_TRUE(std::holds_alternative<Types::Actuator>(Algorithm::get_def_content_from_id("", "a").algo_class));

  // Prints the range of a memory as "first..last". `std::get` throws when the definition is not a
  // `Delay`, so these calls also check the kind of the three memories.
  auto range = [](const std::string& n) {
    const auto& cls = Algorithm::get_def_content_from_id("", n).algo_class;
    const auto& r = std::get<Types::Delay>(cls).range;
    return text(r.first) + ".." + text(r.second);
  };
  // No brackets mean 1..1, a single size [3] means 1..3, and an explicit range keeps its bounds as
  // expressions, so n stays a name.
  EXPECT_EQ(range("m1"), "1..1");
  EXPECT_EQ(range("m3"), "1..3");
  EXPECT_EQ(range("mr"), "1..n");
  EXPECT_EQ(Algorithm::get_def_content_from_id("", "mr").description, "range");

  const auto x = Algorithm::get_def_content_from_id("", "x");
  EXPECT_TRUE(std::holds_alternative<Types::Internal>(x.algo_class));
  // The "&" port keeps order 0, whereas the input beside it is numbered from 1.
  EXPECT_EQ(ports_of("", "x"), (std::vector<std::string>{"? int[1] i 1 0", "& int[1] io 0 0"}));

  const auto e = Algorithm::get_def_content_from_id("", "empty");
  EXPECT_TRUE(std::holds_alternative<Types::Operation>(e.algo_class));
  EXPECT_TRUE(e.references.empty());
  // With no port in the text, whatever is counted here was added by the model itself.
  EXPECT_EQ(e.ports.size(), 2u);  // the precedence ports only
  EXPECT_EQ(e.code_phases, std::vector<P>{P::Loop});
  EXPECT_EQ(Algorithm::get_def_content_from_id("", "phases").code_phases,
            (std::vector<P>{P::Init, P::Trans, P::Loop, P::End}));
}

// F exists both in this text and in library lib, with the same arguments, so r1 (`lib/F`) and r2
// (plain `F`) show which one a reference picks. The three bodies cover an empty condition, a port
// compared with a value, and a constant; the middle one is left empty on purpose.
const std::string bodies_text = R"(def algorithm F<a;b> : ? int i; ! int o;
def algorithm G : ? int c; ? int i; ! int o;
conditions: ;
references:
 lib/F<2;n> [4:o<-i] r1 @10,20 "doc" 0 true;
 F<-1;-x*2> [n] r2 3 false;
 F r3;
dependences:
 data i -> r1.i;
 strong_precedence_data r1.o -> r2.i;
 weak_precedence_data r2.o -> o;
 precedence r1 -> r2;
conditions: c = -2;
references:
dependences:
conditions: false;
references:
 F r4;
dependences:
)";

TEST_F(Cvn_parser_algorithm, BodiesReferencesAndDependences) {
  // The library must be read first: a reference to a definition that does not exist yet is a
  // semantic error, and r1 needs lib/F. The application is kept between the two reads.
  EXPECT_EQ(read_text("def algorithm F<a;b> : ? int i; ! int o;", "lib"), std::vector<sem_error>{});
  EXPECT_EQ(read_text(bodies_text), std::vector<sem_error>{});
  const auto g = Algorithm::get_def_content_from_id("", "G");
  // Three references come from the first body and one from the last, all in one list in file
  // order. The assertion stops the test here if the count is off, since the lines below index into
  // the list.
  ASSERT_EQ(g.references.size(), 4u);
  const auto& r1 = g.references[0];
  EXPECT_EQ(r1.name, "r1");
  EXPECT_EQ(r1.library, "lib");
  EXPECT_EQ(r1.definition, "F");
  // The argument n is stored as an unevaluated name; G declares no arguments, and that raises no
  // error at reading.
  EXPECT_EQ(Symbolic::string_of_expression_list(r1.arguments_values), "2;n");
  EXPECT_EQ(r1.position, (Types::coord2d{Types::Coord2d{10, 20}}));
  ASSERT_TRUE(r1.repetition.has_value());
  EXPECT_EQ(Algorithm::string_of_repetition(*r1.repetition), "4:o<-i");
  EXPECT_EQ(r1.description, "doc");
  EXPECT_TRUE(r1.abstract);
  // An empty condition is stored as no port name with the value 1, exactly like `true`; `false` is
  // no port name with the value 0, as r4 shows below.
  EXPECT_EQ(r1.condition, (Algorithm::condition_content{"", 1}));

  // "<-1" is the arrow "<-" to the lexer: the minus belongs to the argument
  // (a negation, printed "(-1)").
  const auto& r2 = g.references[1];
  EXPECT_EQ(r2.library, "");
  // In the second argument the minus applies to the whole product: -x*2 is held as -(x*2), not
  // (-x)*2.
  EXPECT_EQ(Symbolic::string_of_expression_list(r2.arguments_values), "(-1);-(x*2)");
  EXPECT_EQ(Algorithm::string_of_repetition(*r2.repetition), "n");
  EXPECT_EQ(r2.period, 3);
  EXPECT_FALSE(r2.abstract);
  // A reference without brackets has no repetition at all, which differs from a written repetition
  // of 1.
  EXPECT_FALSE(g.references[2].repetition.has_value());
  EXPECT_EQ(g.references[3].condition, (Algorithm::condition_content{"", 0}));

  using D = Types::dependence_class;
  // The grammar refuses `iterate` as a dependence keyword, so dependences of that class cannot
  // come from the text and are filtered out before comparing.
  std::vector<std::string> deps;
  for (const auto& d : g.dependences)
    if (d.dpd_class != D::Iterate)
      deps.push_back(Algorithm::string_of_port(d.source) + " -> " + Algorithm::string_of_port(d.destination));
  // A precedence names two references without ports; the model stores it as a dependence from the
  // precedence output of the first to the precedence input of the second.
  EXPECT_EQ(deps, (std::vector<std::string>{"i -> r1.i", "r1.o -> r2.i", "r2.o -> o",
                                            "r1.precedence_out -> r2.precedence_in"}));
  // The body of c = -2 holds nothing, and is kept all the same.
  EXPECT_EQ(Algorithm::get_conditions("", "G"), (std::pair<std::string, std::vector<std::int64_t>>{"c", {-2}}));
}

TEST_F(Cvn_parser_algorithm, ConditionsOfBodies) {
  // Each body holds one reference, so the condition stored on each shows which body it came from.
  // `c=3` checks that the comparison needs no blanks around "=".
  EXPECT_EQ(read_text("def sensor s : ! int o;\n"
                      "def algorithm G : ? int c;\n"
                      "conditions: c = -2; references: s a; dependences:\n"
                      "conditions: c=3; references: s b; dependences:\n"
                      "conditions: true; references: s t; dependences:\n"),
            std::vector<sem_error>{});
  const auto g = Algorithm::get_def_content_from_id("", "G");
  ASSERT_EQ(g.references.size(), 3u);
  EXPECT_EQ(g.references[0].condition, (Algorithm::condition_content{"c", -2}));
  EXPECT_EQ(g.references[1].condition, (Algorithm::condition_content{"c", 3}));
  EXPECT_EQ(g.references[2].condition, (Algorithm::condition_content{"", 1}));
}

TEST_F(Cvn_parser_algorithm, LibraryFilesCallTheirOwnDefinitions) {
  // A reference without a library prefix takes the library being read, here L. The second read
  // defines the same names in library "" without a "defined twice" error, because definitions are
  // told apart by library as well as name.
  EXPECT_EQ(read_text("def sensor s : ! int o;\ndef algorithm G : conditions: ; references: s a; dependences:", "L"),
            std::vector<sem_error>{});
  EXPECT_EQ(Algorithm::get_def_content_from_id("L", "G").references[0].library, "L");
  EXPECT_EQ(read_text("def sensor s : ! int o;\ndef algorithm G : conditions: ; references: s a; dependences:"),
            std::vector<sem_error>{});
  EXPECT_EQ(Algorithm::get_def_content_from_id("", "G").references[0].library, "");
}

TEST_F(Cvn_parser_algorithm, MainAlgorithm) {
  // Two values for three arguments: the mismatch is no error, and the values are all replaced by
  // zeros, one per declared argument, giving 0;0;0. The second text has a matching count and keeps
  // its value.
  EXPECT_EQ(read_text("def algorithm f<a;b;c> :\nmain algorithm f <1;2>;"), std::vector<sem_error>{});
  const auto m = Application::algo_main_get_strings();
  EXPECT_EQ(m.name, "f");
  EXPECT_EQ(Symbolic::string_of_expression_list(m.arguments), "0;0;0");
  // Without this reset the next text would define f a second time and report an error.
  Cvn_fixture::reset();
  EXPECT_EQ(read_text("def algorithm f<a> :\nmain algorithm f<-4>;"), std::vector<sem_error>{});
  EXPECT_EQ(Symbolic::string_of_expression_list(Application::algo_main_get_strings().arguments), "(-4)");
  Cvn_fixture::reset();
  // A missing main definition raises a `Failure` that ends the run, unlike an unknown reference in
  // a body, which is collected as a semantic error. That is why g, on the following line, must not
  // exist afterwards.
  EXPECT_EQ(read_failure("def algorithm f :\n\nmain algorithm lib/f;\ndef algorithm g :"),
            (Cvn_fixture::failure{"Algorithm definition lib/f doesn't exist.", 3}));
  EXPECT_FALSE(Application::algo_definition_exists("", "g"));
}

// Each refused definition is one semantic error, at the line reached when
// it was complete, prefixed by its kind and name.
TEST_F(Cvn_parser_algorithm, SemanticErrorPrefixes) {
  const std::vector<sem_error> errors = read_text(
      "def constant c : ! int o;\ndef constant c :\n"
      "def sensor s : ! int o;\ndef sensor s :\n"
      "def actuator a : ? int i;\ndef actuator a :\n"
      "def memory m : ? int i; ! int o;\ndef memory m :\n"
      "def algorithm f :\ndef algorithm f :\n"
      "def internal x :\ndef internal x :\n"
      "def algorithm g : ! int o; ! int o;\n"
      "def memory two : ? int i; ? int j;\n"
      "def algorithm h : conditions: ; references: nowhere r; dependences: data r.o -> r.i;\n"
      "def actuator end :");
  const std::string twice = " defined twice: ignoring second definition.";
  // A memory is reported as "delay" and an internal definition has no kind prefix. Failures within
  // one definition are joined into one message: for h the unknown definition keeps r from being
  // added, so the dependence on r fails too.
  EXPECT_EQ(errors, (std::vector<sem_error>{
                        {3, "constant c: Definition c" + twice},
                        {5, "sensor s: Definition s" + twice},
                        {7, "actuator a: Definition a" + twice},
                        {9, "delay m: Definition m" + twice},
                        {11, "algorithm f: Definition f" + twice},
                        {13, "Definition x" + twice},
                        {14, "algorithm g: \nPort o defined twice (with the same direction): "
                             "ignoring second definition."},
                        {15, "delay two: \nA port with this direction already exists."},
                        {16,
                         "algorithm h: \nAlgorithm definition nowhere doesn't exist.\nCan not create dependence from "
                         "r.o to r.i: definition /h has no reference r"},
                    }));
  // The refused parts are left out; the rest stays.
  EXPECT_EQ(ports_of("", "g"), std::vector<std::string>{"! int[1] o 1 0"});
}

// A period is a whole number of 0 or more: a negative or fractional one
// is a semantic error naming the definition and the port or reference, and
// the period 0 (-0 is the period 0).
TEST_F(Cvn_parser_algorithm, PeriodsThatAreNoWholeNumbers) {
  const std::vector<sem_error> errors = read_text(
      "def sensor s : ! int o; -4\n"
      "def memory m : ? int i; 2.5\n ! int o; -0\n"
      "def algorithm g : ? int x; 3\n"
      "conditions: ; references: s a -2; s b 0.5; s c 4; dependences:\n");
  EXPECT_EQ(errors, (std::vector<sem_error>{
                        {1, "sensor s: the period of port o is -4; a period is a whole number of 0 or more."},
                        {2, "delay m: the period of port i is 2.5; a period is a whole number of 0 or more."},
                        {5, "algorithm g: the period of reference a is -2; a period is a whole number of 0 or more."},
                        {5, "algorithm g: the period of reference b is 0.5; a period is a whole number of 0 or "
                            "more."},
                    }));
  // A refused period does not remove its port or reference; both stay, with period 0. Hence g
  // below still has three references.
  EXPECT_EQ(ports_of("", "s"), std::vector<std::string>{"! int[1] o 1 0"});
  EXPECT_EQ(ports_of("", "m"), (std::vector<std::string>{"? int[1] i 1 0", "! int[1] o 1 0"}));
  EXPECT_EQ(ports_of("", "g"), std::vector<std::string>{"? int[1] x 1 3"});
  const auto g = Algorithm::get_def_content_from_id("", "g");
  ASSERT_EQ(g.references.size(), 3u);
  EXPECT_EQ(g.references[0].period, 0);
  EXPECT_EQ(g.references[1].period, 0);
  EXPECT_EQ(g.references[2].period, 4);
}

// Before version 7, a repetition other than 1 iterates over the ports that
// carry one name in both directions; port pairs are refused, and the
// reference is left out of its definition.
TEST_F(Cvn_parser_algorithm, RepetitionsOfOldFiles) {
  EXPECT_EQ(read_text("corvane_version : \"6.3\"\n"
                      "def algorithm F : ? int x; ! int x;\n"
                      "def algorithm G : ? int x; ! int x;\n"
                      "conditions: ; references: F [4] r; F [1] s; dependences:\n"
                      "def algorithm H : conditions: ; references: F [4:x<-x] r; dependences:\n"),
            (std::vector<sem_error>{{6, "algorithm H: \nRepetition specified in the form of (exp, in port, out port) "
                                        "not handled in corvane v6 files."}}));
  // [4] is expanded to 4:x<-x because x is both an input and an output of F, while [1] stays a
  // plain 1 with no pairs.
  const auto g = Algorithm::get_def_content_from_id("", "G");
  EXPECT_EQ(Algorithm::string_of_repetition(*g.references[0].repetition), "4:x<-x");
  EXPECT_EQ(Algorithm::string_of_repetition(*g.references[1].repetition), "1");
  EXPECT_TRUE(Algorithm::get_def_content_from_id("", "H").references.empty());
}

TEST_F(Cvn_parser_algorithm, MalformedDefinitions) {
  // The number in each case is the line the buffer had reached. `r.o->r.i` fails because a name
  // may contain "-": the lexer reads "o-" and then ">", so no arrow is seen. A "#" comment is a
  // token too, and a port after one is refused. The last two cases fail on conversion instead of
  // grammar: -9e18 would fit in 64 bits but is refused, so the accepted range is narrower than
  // `std::int64_t`.
  Cvn_fixture::expect_failures({
      {"def constant c : ? int i;", {"Parse error", 1}},
      {"def sensor s : & int i;", {"Parse error", 1}},
      {"def actuator a :\n ! int o;", {"Parse error", 2}},
      {"def internal x 1,2 :", {"Parse error", 1}},
      {"def internal x : description : \"d\"", {"Parse error", 1}},
      // A body needs its three clauses.
      {"def algorithm f : conditions: ; references:\n", {"Parse error", 2}},
      {"def algorithm f : conditions: ; dependences:", {"Parse error", 1}},
      {"def algorithm f : conditions: c ; references: dependences:", {"Parse error", 1}},
      {"def algorithm f : conditions: ; references: dependences: ? int i;", {"Parse error", 1}},
      {"def algorithm f : conditions: ; references: F r dependences:", {"Parse error", 1}},
      {"def algorithm f : conditions: ; references: dependences: iterate r.o -> r.i;", {"Parse error", 1}},
      {"def algorithm f : conditions: ; references: dependences: data r.o r.i;", {"Parse error", 1}},
      {"def algorithm f : conditions: ; references: dependences: data r.o->r.i;", {"Parse error", 1}},
      {"def algorithm f : conditions: ; references: dependences: precedence -> r;", {"Parse error", 1}},
      {"def algorithm f : conditions: ; references: dependences: precedence r.o -> s;", {"Parse error", 1}},
      {"def algorithm f : conditions: ; references: F [4:o] r; dependences:", {"Parse error", 1}},
      {"def algorithm f : conditions: ; references: F [4:o<-i,] r; dependences:", {"Parse error", 1}},
      {"def algorithm f : code_phases: delay;", {"Parse error", 1}},
      {"def algorithm f : ? int x;\n# a comment between two ports\n ? int y;", {"Parse error", 3}},
      // An expression never spans lines.
      {"def algorithm f : ? int[\n4] x;", {"Parse error", 1}},
      {"def algorithm f : ? int[] x;", {"Parse error", 1}},
      {"def algorithm f : ? int[a b] x;", {"Parse error", 1}},
      {"def memory m [1..] : ", {"Parse error", 1}},
      {"def memory m [1.] : ", {"Parse error", 1}},
      {"def algorithm f<> :", {"Parse error", 1}},
      {"def algorithm f<a;> :", {"Parse error", 1}},
      {"def algorithm f : conditions: ; references: F<> r; dependences:", {"Parse error", 1}},
      {"main algorithm f<1;2;>;", {"Parse error", 1}},
      {"main algorithm f", {"Parse error", 1}},
      {"def algorithm f : ? int x 1e30;", {"Number 1e+30 is too large for an integer", 1}},
      {"def algorithm f : conditions: c = -9e18; references: dependences:",
       {"Number -9e+18 is too large for an integer", 1}},
  });
}

}  // namespace
