// Graphviz texts of the flat graph and of the adequation graph, their files,
// and the dot program run on them when it is installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "application/basic.hpp"
#include "flat_fixture.hpp"
#include "graphs/adeq_fixture.hpp"
#include "graphs/adequation_graph_debug.hpp"
#include "graphs/dot.hpp"
#include "support/guards.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using Adeqtypes::operation;
using Nport::nport_dir;
using Transform::flat_graph;

// Both graph printers start with this text. The flat graph ends with a bare closing brace, the
// adequation graph with a brace and a newline.
const char* const header =
    "digraph G {ratio=auto;\nnodesep=.1;\nranksep=.3;\nmargin=\"0.1,0.1\";\nrotate=90;\n";

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened reads
// as an empty string, so a missing output shows up as a mismatch.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh, empty scratch directory for one test, removed after it.
fs::path scratch(const std::string& name) { return Test_support::scratch_dir("dot_" + name); }

// The dot program: the configured command when it exists, else "dot" found
// in PATH; "" when Graphviz is not installed.
std::string find_dot() {
  // access takes the command as a path and does not search PATH; the loop below does that for dot.
  if (::access(Dot::dot_command().c_str(), X_OK) == 0) return Dot::dot_command();
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry in PATH stands for the current directory.
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "dot";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// Sets the dot command for one test and puts the old one back.
struct dot_command_guard : Test_support::value_guard<std::string> {
  // Dot::dot_command() hands out the setting itself, so a test may assign to it again while the
  // guard lives; the value from before the guard still comes back.
  explicit dot_command_guard(std::string command) : value_guard(Dot::dot_command(), std::move(command)) {}
};

// /main/f (inputs a.b, output o, input-output io) feeds /main/g (inputs i
// and c, output r) twice: o -> i is a data edge under f.o = 1, o -> c a
// condition edge; g runs when f.o is 1.
struct FlatSample {
  FlatSample() {
    Definition::init();
    const Adeqtypes::path where = Adeqtypes::path().cons({"", std::nullopt}).cons({"main", std::nullopt});
    auto fr = Operation::create(where.cons({"f", std::nullopt}), {Adeqtypes::flat_kind::Function},
                                Conditions::empty(), Env::empty());
    for (const auto& p : {port("io", nport_dir::InOut), port("o", nport_dir::Out), port("a.b", nport_dir::In)})
      Operation::add_port(p, *fr);
    f = operation::opn(fr);
    o = Operation::get_ports(nport_dir::Out, f)[0];
    when = Conditions::more(Conditions::empty(), {f, o}, 1, 0);
    auto gr = Operation::create(where.cons({"g", std::nullopt}), {Adeqtypes::flat_kind::Function}, when, Env::empty());
    // A later port goes in front of earlier ones: adding c and then i gives the inputs i, c, so
    // gin[0] is i and gin[1] is c below.
    for (const auto& p : {port("r", nport_dir::Out), port("c", nport_dir::In), port("i", nport_dir::In)})
      Operation::add_port(p, *gr);
    g = operation::opn(gr);
    const auto gin = Operation::get_ports(nport_dir::In, g);
    graph = flat_graph()
                .add_edge(f, Transform::create_data(when, o, gin[0]), g)
                .add_edge(f, Transform::create_condition(Conditions::empty(), o, gin[1]), g);
  }
  static Nport::nport port(const std::string& name, nport_dir dir) {
    return Nport::create(name, dir, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0);
  }
  operation f, g;
  Nport::nport o;
  Adeqtypes::condition_set when;
  flat_graph graph;
};
struct FlatDot : ::testing::Test, FlatSample {};

// Dots become underscores in a port's identifier (Ina_b) but stay in its visible text (a.b). The
// condition of g stands under its name, and the input-output port io of f does not appear. The
// condition edge is red without a label, the data edge carries its condition, and the edge added
// last is printed first.
const std::string flat_text = std::string(header) +
                              "\"/main/f\"[shape=record,fontsize=9,label=\"{{<Ina_b>a.b}|{/main/f\\n}|{<Outo>o}}\"];\n"
                              "\"/main/g\"[shape=record,fontsize=9,label=\"{{<Ini>i|<Inc>c}|{/main/g\\n/main/f.o = "
                              "1}|{<Outr>r}}\"];\n"
                              "\"/main/f\":\"Outo\" -> \"/main/g\":\"Inc\"[color=red,fontsize=9,label=\"\"];\n"
                              "\"/main/f\":\"Outo\" -> \"/main/g\":\"Ini\"[fontsize=9,label=\"/main/f.o = 1\"];\n"
                              "}";

TEST_F(FlatDot, Text) {
  EXPECT_EQ(Dot::string_of_graph(graph), flat_text);
  EXPECT_EQ(Dot::string_of_graph(flat_graph()), std::string(header) + "}");
  EXPECT_THROW(Dot::string_of_graph(graph.add_vertex(Operation::datap(3))), Invalid_argument);
}

TEST(Dot, Helpers) {
  EXPECT_EQ(Dot::quote("a b"), "\"a b\"");
  EXPECT_EQ(Dot::quote(""), "\"\"");
  EXPECT_EQ(Dot::quote("say \"hi\""), "\"say \\\"hi\\\"\"");
  EXPECT_EQ(Dot::pt2us("a.b.c"), "a_b_c");
  EXPECT_EQ(Dot::convports({}), "{}");
  EXPECT_EQ(Dot::convports({FlatSample::port("x.y", nport_dir::In), FlatSample::port("z", nport_dir::InOut)}),
            "{<Inx_y>x.y|<InOutz>z}");

  // The directory is kept, or "." put in when there is none, and the last extension is replaced:
  // graph.tar.gz becomes ./graph.tar.dot. A dot in a directory name or at the start of the file
  // name begins no extension, and trailing or doubled slashes are dropped.
  const struct {
    const char* in;
    const char* out;
  } names[] = {
      {"/tmp/x/graph.bin", "/tmp/x/graph.dot"},
      {"graph", "./graph.dot"},
      {"graph.tar.gz", "./graph.tar.dot"},
      {"dir/.hidden", "dir/.hidden.dot"},
      {"a.d/graph", "a.d/graph.dot"},
      {"/graph.x", "/graph.dot"},
      {"dir/sub/", "dir/sub.dot"},
      {"dir//file.x", "dir/file.dot"},
  };
  for (const auto& n : names) EXPECT_EQ(Dot::file_name_of(n.in, ".dot"), n.out) << n.in;
}

TEST_F(FlatDot, Files) {
  const fs::path dir = scratch("files");
  {
    // No file name: nothing is written, not even beside the current
    // directory's files.
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    // The current directory belongs to the whole process, so it must be put back even when
    // something throws, and before the scratch directory is removed.
    const Test_support::scope_exit back([&] { fs::current_path(here); });
    Dot::dot(graph, "");
    Dot::ps(graph, "");
    EXPECT_TRUE(fs::is_empty(dir));
  }
  // dot swaps the extension itself, graph.bin to graph.dot, while dot_of_graph uses the name as
  // given.
  Dot::dot(graph, (dir / "graph.bin").string());
  EXPECT_EQ(read_file(dir / "graph.dot"), flat_text);
  Dot::dot_of_graph(flat_graph(), (dir / "empty.dot").string());
  EXPECT_EQ(read_file(dir / "empty.dot"), std::string(header) + "}");
}

// The program gets the file names as arguments of their own, however odd,
// and the text goes through a private file that is gone afterwards.
TEST_F(FlatDot, PostScriptThroughAnArgumentVector) {
  const fs::path dir = scratch("ps");
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  // Sends the temporary file to a directory of its own, so that finding it empty later proves the
  // cleanup.
  const Test_support::env_guard tmpdir("TMPDIR", tmp.string());

  // A stand-in for dot that copies its input to the -o file.
  const fs::path fake = dir / "fake dot";
  {
    // The enclosing block closes the script before it is run: buffered text reaches the file, and
    // the system can refuse to execute a file still open for writing.
    std::ofstream script(fake);
    // The script wants exactly -Tps, input, -o, output in that order; with other arguments it
    // fails and writes nothing.
    script << "#!/bin/sh\n[ \"$1\" = -Tps ] && [ \"$3\" = -o ] && cp \"$2\" \"$4\"\n";
  }
  fs::permissions(fake, fs::perms::owner_all);
  {
    dot_command_guard guard(fake.string());
    // A shell would split this name at the semicolon and expand $(id). Passed as one argument, it
    // names the output file as it stands.
    const fs::path out = dir / "pic; touch 'x' $(id).ps";
    Dot::ps_of_graph(graph, out.string());
    EXPECT_EQ(read_file(out), flat_text);
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_FALSE(fs::exists("tmp.dot"));

    Dot::dot_command() = "/bin/false";
    const std::string failure =
        Adeq_fixture::failure_text([&] { Dot::ps_of_graph(graph, (dir / "no.ps").string()); });
    // The name of the temporary file is not known to the test, so the message is compared before
    // and after it.
    const std::string head = "Could not execute the command \"/bin/false -Tps " + (tmp / "corvane-dot-").string();
    const std::string tail = " -o " + (dir / "no.ps").string() + "\" (error code 1)";
    EXPECT_EQ(failure.substr(0, head.size()), head) << failure;
    // Without this stop, a shorter message would make the subtraction below wrap around and substr
    // throw.
    ASSERT_GE(failure.size(), tail.size());
    EXPECT_EQ(failure.substr(failure.size() - tail.size()), tail) << failure;
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_FALSE(fs::exists(dir / "no.ps"));  // the failed export leaves nothing
  }
}

// ---------------------------------------------------------------------------
// The adequation graph

// a -> b placed on P1; c conditioned on a.o = 1 then 0, a copy of b.
struct AdeqSample {
  AdeqSample() {
    b.calcul("a").calcul("b").dep("a", "o", "b", "i").place("b", Adeq_fixture::on_operator(Adeq_fixture::opr("P1")), 0);
    const auto ao = Adequationtypes::port_get(b.graph(), b.id("a"), "o", Types::direction::Out);
    // The copy has the path of b and copy index 1, hence the suffix _2. Its dependence is added
    // afterwards because both ends must be in the graph by then.
    b.add("b2", Adeq_fixture::operation({"main", "b"}, Adeq_fixture::calcul("b"),
                                        {Adeq_fixture::in("i"), Adeq_fixture::out("o")},
                                        {Adeq_fixture::cond(b.id("a"), ao, 1), Adeq_fixture::cond(b.id("a"), ao, 0)},
                                        1));
    b.dep("a", "o", "b2", "i");
  }
  Adeq_fixture::builder b;
};
struct AdeqDot : ::testing::Test, AdeqSample {};

TEST_F(AdeqDot, Text) {
  auto& g = b.graph();
  // Nodes come in the order of adding and show their ids 0 to 2 in brackets; the copy has its
  // suffix in the node name but not in the label. Each link of a is written twice, plain and then
  // red, the link added last going first. The placed b is green, the other two are white.
  const std::string expected = std::string(header) +
                               "\"main_a\" [ label=\"a[0]\", color=\"white\"];\n"
                               "\"main_a\" -> \"main_b_2\";\n"
                               "\"main_a\" -> \"main_b\";\n"
                               "\"main_a\" -> \"main_b_2\" [ color=\"red\"];\n"
                               "\"main_a\" -> \"main_b\" [ color=\"red\"];\n"
                               "\"main_b\" [ label=\"b[1]\", color=\"green\"];\n"
                               "\"main_b_2\" [ label=\"b[2]\", color=\"white\"];\n"
                               "}\n";
  EXPECT_EQ(Adequation_spec_debug::string_of_adequation_graph(g), expected);
  const fs::path dir = scratch("adeq");
  Adequation_spec_debug::dot_of_adequation_graph(g, (dir / "g.dot").string());
  EXPECT_EQ(read_file(dir / "g.dot"), expected);

  // A successor missing from the graph still gets a node name.
  Adequation_spec::operation_get_mut(g, b.id("b")).t_opn_successors = {99};
  // The plain edges are read from t_opn_successors, so changing that list alone is enough to
  // produce this one.
  EXPECT_NE(Adequation_spec_debug::string_of_adequation_graph(g).find("\"main_b\" -> \"Operation_not_found\";\n"),
            std::string::npos);
  EXPECT_EQ(Adequation_spec_debug::node_name(g, 99), "Operation_not_found");
  EXPECT_EQ(Adequation_spec_debug::string_of_adequation_graph(Adequation_spec::adequation_graph()),
            std::string(header) + "}\n");
}

TEST_F(AdeqDot, OperationLabels) {
  auto& g = b.graph();
  // The label is the name, the copy suffix, then one part per condition value in list order, here
  // 1 before 0.
  EXPECT_EQ(Adequation_spec_debug::string_of_opn(g, b.id("b2")), "b_2_cond1_cond0");
  EXPECT_EQ(Adequation_spec_debug::string_of_opn(g, b.id("a")), "a");
  Adequationtypes::set_opn_conditions(g, b.id("a"), {Adeq_fixture::unconditioned()});
  EXPECT_EQ(Adequation_spec_debug::string_of_opn(g, b.id("a")), "a_cond_ err");
  // An unknown id gives a text here, whereas the naming functions of Adequationtypes fail on it.
  EXPECT_EQ(Adequation_spec_debug::string_of_opn(g, 42), "Operation_not_found");
}

// ---------------------------------------------------------------------------
// Graphviz itself

TEST(Graphviz, AcceptsBothTexts) {
  const std::string dot = find_dot();
  if (dot.empty()) GTEST_SKIP() << "Graphviz dot is not installed";
  const dot_command_guard guard(dot);
  const fs::path dir = scratch("graphviz");

  // A flattened application with repetitions, conditions and explodes, and
  // the small graph made by hand.
  Flat_fixture::app a;
  auto& src = a.def("src", Definition::Sensor{}, {}, {"o"});
  auto& mode = a.def("mode", Definition::Sensor{}, {}, {"m"});
  auto& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  auto& sel = a.def("sel", Definition::Function{}, {"x", "m"}, {"y"});
  auto& k = a.def("k", Definition::Actuator{}, {"i"});
  auto& main = a.def("main", Definition::Function{});
  const auto conds = Flat_fixture::app::condition(sel, "m", {0, 1});
  // Each value of m selects one branch, a for 0 and b for 1. Both take x and feed the same y, each
  // link under the condition of its branch.
  for (const auto& [cond, name] : {std::pair{conds[0], "a"}, std::pair{conds[1], "b"}}) {
    const auto r = a.ref(sel, name, f, cond);
    a.link(sel, a.in(sel, cond), "x", r, "i", Nport::nport_class::Data, cond);
    a.link(sel, r, "o", a.out(sel, cond), "y", Nport::nport_class::Data, cond);
  }
  const auto rs = a.ref(main, "s", src), rm = a.ref(main, "md", mode), rl = a.ref(main, "sl", sel),
             rk = a.ref(main, "k", k);
  a.link(main, rs, "o", rl, "x");
  a.link(main, rm, "m", rl, "m");
  a.link(main, rl, "y", rk, "i");
  // Beside it, u repeated twice feeds v repeated 6 times through explodes.
  auto& p = a.def("P", Definition::Function{}, {}, {"o"});
  auto& c = a.def("C", Definition::Function{}, {"i"});
  // Sizes and repetitions must balance: 2 runs of u give 2 * 12 = 24 elements, which 6 runs of v
  // take 4 at a time, so each output of u is cut into 3 pieces.
  Flat_fixture::app::size(p, "o", 12);
  Flat_fixture::app::size(c, "i", 4);
  const auto u = a.ref(main, "u", p), v = a.ref(main, "v", c);
  Flat_fixture::app::repeat(u, 2);
  Flat_fixture::app::repeat(v, 6);
  a.link(main, u, "o", v, "i");
  const flat_graph flat = a.flatten(main);
  ASSERT_EQ(flat.nb_vertex(), 17);

  FlatSample small;
  AdeqSample adeq;
  Adequation_spec_debug::dot_of_adequation_graph(adeq.b.graph(), (dir / "adeq.dot").string());

  Dot::dot(flat, (dir / "flat.bin").string());
  // The capture works on the file descriptor, so it also catches what the dot processes write. dot
  // can warn and still exit with 0, which the check for an empty text brings to light.
  testing::internal::CaptureStderr();
  Dot::ps(flat, (dir / "flat.bin").string());
  // -Tcanon makes dot parse the text and write it back; its input is the flat.dot that Dot::dot
  // wrote above.
  Basic::exec({dot, "-Tcanon", (dir / "flat.dot").string(), "-o", (dir / "canon.dot").string()});
  Dot::ps_of_graph(small.graph, (dir / "small.ps").string());
  Basic::exec({dot, "-Tps", (dir / "adeq.dot").string(), "-o", (dir / "adeq.ps").string()});
  const std::string complaints = testing::internal::GetCapturedStderr();
  EXPECT_EQ(complaints, "");
  for (const char* ps : {"flat.ps", "small.ps", "adeq.ps"}) {
    // PostScript begins with these four characters; a missing file reads as empty and fails here.
    EXPECT_EQ(read_file(dir / ps).substr(0, 4), "%!PS") << ps;
  }
}

}  // namespace
