// The conversion of flattened algorithms into the adequation graph.
#include <gtest/gtest.h>

#include <set>

#include "application/app_fixture.hpp"
#include "application/og.hpp"
#include "flat_fixture.hpp"
#include "graphs/adeq_fixture.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/unroll_flag.hpp"

namespace {

namespace AT = Adequationtypes;
using Adeq_fixture::failure_text;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Basictypes::vertex;
using Definition::definition;
using Flat_fixture::app;
using Strings = std::vector<std::string>;
using Types::attachtype;

// A test with an empty current application and the multi-period flag off,
// around a definition-model application.
class Convert : public App_fixture::Test {
 protected:
  // The flag is global state reached through a reference, so it is put to false here whatever ran
  // before. A test that wants periods sets it to true itself before it flattens and converts.
  void SetUp() override {
    App_fixture::Test::SetUp();
    Unroll::multi_period() = false;
  }
  void TearDown() override {
    // Undoes a test that turned the flag on, such as the one on periods, so the value doesn't
    // reach later tests in the same process.
    Unroll::multi_period() = false;
    App_fixture::Test::TearDown();
  }
  // Holds the definitions that the tests build and flatten. It is separate from the current
  // application, which is why a test can still count exactly four definitions there after a
  // conversion.
  app a;
};

// The full names of the operations, in id order.
Strings fullnames(const adequation_graph& g) {
  // The list is left in the order of iteration, so comparing it checks the order in which
  // operations were converted as well as their names.
  Strings out;
  for (const auto [id, op] : g.operations) out.push_back(AT::get_opn_fullname(g, id));
  return out;
}

// Scans the operations and returns the first with this full name. A name that isn't there throws,
// so a misspelt name ends the test instead of yielding the id of another operation.
adeq_id id_of(const adequation_graph& g, const std::string& name) {
  for (const auto [id, op] : g.operations)
    if (AT::get_opn_fullname(g, id) == name) return id;
  throw Not_found();
}

// The result refers to a record held by the graph, so callers keep the graph in a variable for as
// long as they use the operation.
const AT::adeq_operation& op_of(const adequation_graph& g, const std::string& name) {
  return Adequation_spec::operation_get(g, id_of(g, name));
}

// "name dir class order dim" for each port, in order.
Strings port_texts(const AT::adeq_operation& op) {
  // Both tables are indexed by the integer value of the enumerator, so their order must follow the
  // declarations of the direction and the port class. An enumerator inserted in the middle would
  // shift the words without any compile error.
  static const char* dirs[] = {"In", "Out", "InOut"};
  static const char* classes[] = {"Data", "Precedence", "Buffer", "Delay", "Synchro"};
  Strings out;
  // A data input i of order 0 and size 1 gives "i In Data 0 1". The list order is kept, since the
  // tests also check where the precedence ports stand.
  for (const auto& p : op.t_opn_ports)
    out.push_back(p->name + " " + dirs[static_cast<int>(p->dir)] + " " + classes[static_cast<int>(p->cls)] + " " +
                  std::to_string(p->order) + " " + std::to_string(p->dim));
  return out;
}

// The debug lines of every dependence, sorted.
Strings dependence_texts(const adequation_graph& g) {
  Strings out;
  // Reads the successor lists alone: a dependence is also listed among the predecessors of its
  // destination, and reading both sides would print it twice.
  for (const auto [id, op] : g.operations)
    for (const auto& d : op.t_opn_succ_dependences) out.push_back(Toadeq::string_of_dependence(g, d));
  // Sorting makes the comparison independent of the order in which dependences were added.
  // Duplicates stay, so a dependence converted twice still fails the test.
  std::sort(out.begin(), out.end());
  return out;
}

// The order is that of the operation's condition list and isn't sorted, because the test on nested
// conditions checks it.
Strings condition_texts(const adequation_graph& g, const std::string& name) {
  Strings out;
  for (const auto& c : op_of(g, name).t_opn_conditions) out.push_back(AT::string_of_condition(g, c));
  return out;
}

// Accepts an expression only once it is reduced to a Float. An argument still holding a variable
// or an operator throws, so callers also check that evaluation took place.
double number(const Symbolic::expression& e) {
  const auto* f = e.get_if<Symbolic::Float>();
  if (f == nullptr) throw Invalid_argument("not a number");
  return f->value;
}

// ---------------------------------------------------------------------------
// Operations, ports and dependences

TEST_F(Convert, AnEmptyGraphGivesAnEmptyGraphAndTheInternalDefinitions) {
  // The second round meets the internal definitions that the first one made. The count of four
  // after the loop shows that they are not added again.
  for (int round = 0; round < 2; ++round) {
    const adequation_graph g = Toadeq::convert_graph(Transform::flat_graph());
    EXPECT_EQ(Adequation_spec::graph_length(g), 0);
    // No id is used up either: the first operation added to this graph would get id 0.
    EXPECT_EQ(Adequation_spec::get_next_id(g), 0);
  }
  for (const char* name : {"CondI", "CondO", "Explode", "Implode"})
    EXPECT_TRUE(std::holds_alternative<Types::Internal>(Application::get_algo_definition("", name)->algo_class))
        << name;
  EXPECT_EQ(Application::get_algo_definitions().size(), 4u);
}

// main: s (sensor) -> c (a -> b, both f) -> k (actuator).
struct Composite {
  // Members are initialised in declaration order, and the initialisers below call a.def, so this
  // reference has to stay the first member.
  app& a;
  definition& s = a.def("s", Definition::Sensor{}, {}, {"o"}, {}, "lib");
  definition& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  definition& c = a.def("c", Definition::Function{}, {"x"}, {"y"});
  definition& k = a.def("k", Definition::Actuator{}, {"i"});
  definition& main = a.def("main", Definition::Function{});
  explicit Composite(app& fixture) : a(fixture) {
    const vertex ra = a.ref(c, "a", f), rb = a.ref(c, "b", f);
    // a.in(c) and a.out(c) stand for the inside of c's own ports. Flattening joins the links on
    // both sides of such a port: s.o to c.x in main and x to a.i in c end up as one dependence
    // from //main/s.o to //main/c/a.i.
    a.link(c, a.in(c), "x", ra, "i");
    a.link(c, ra, "o", rb, "i");
    a.link(c, rb, "o", a.out(c), "y");
    const vertex rs = a.ref(main, "s", s), rc = a.ref(main, "c", c), rk = a.ref(main, "k", k);
    a.link(main, rs, "o", rc, "x");
    a.link(main, rc, "y", rk, "i");
  }
};

TEST_F(Convert, OperationsComeInVertexOrderWithTheirClassesOriginsAndPorts) {
  Composite fixture(a);
  const Transform::flat_graph flat = a.flatten(fixture.main);
  const adequation_graph g = Toadeq::convert_graph(flat);
  // Each path element is written after a slash and the root element is the empty string, so {"",
  // "main", "s"} reads //main/s. The reference c gives no operation of its own, only a prefix in
  // the names of what it holds.
  EXPECT_EQ(fullnames(g), (Strings{"//main/s", "//main/c/a", "//main/c/b", "//main/k"}));
  EXPECT_EQ(Adequation_spec::get_next_id(g), 4);

  const AT::adeq_operation& s = op_of(g, "//main/s");
  const AT::adeq_operation& ca = op_of(g, "//main/c/a");
  const AT::adeq_operation& k = op_of(g, "//main/k");
  // std::get throws if the operation is of another class than Calcul, so each use also checks the
  // class. It returns a copy, which the callers use within the same expression.
  const auto calcul = [](const AT::adeq_operation& op) { return std::get<AT::Calcul>(op.t_opn_class); };
  EXPECT_TRUE(std::holds_alternative<Types::Sensor>(calcul(s).algo_class));
  EXPECT_EQ(calcul(s).library, "lib");
  EXPECT_EQ(calcul(s).name, "s");
  EXPECT_TRUE(std::holds_alternative<Types::Operation>(calcul(ca).algo_class));
  // The name is that of the definition, f, while the reference name a appears only in the path.
  EXPECT_EQ(calcul(ca).name, "f");
  EXPECT_TRUE(std::holds_alternative<Types::Actuator>(calcul(k).algo_class));

  EXPECT_EQ(ca.t_opn_path, (AT::adeq_path{"", "main", "c", "a"}));
  // Ihm is the origin of an operation made from an ordinary reference; explodes, implodes and
  // condition operations have kinds of their own.
  EXPECT_EQ(ca.t_opn_origin.kind, AT::origin_kind::Ihm);
  EXPECT_EQ(ca.t_opn_origin.path, (AT::adeq_path{"", "main", "c", "a"}));
  EXPECT_EQ(ca.t_opn_code_phases.get(), Definition::get_phases(fixture.f));
  EXPECT_TRUE(ca.t_opn_conditions.empty());
  EXPECT_TRUE(ca.t_opn_arguments_values.empty());
  // No reference here has a period, and the flag is off as well, so 0 stands for no period.
  EXPECT_EQ(ca.t_opn_period, 0);
  EXPECT_EQ(ca.t_opn_copy_index, 0);
  EXPECT_FALSE(ca.t_opn_operator.has_value());
  EXPECT_TRUE(ca.t_opn_status);
  EXPECT_EQ(ca.t_opn_group, "");
  EXPECT_EQ(ca.t_opn_alglib, "");
  EXPECT_EQ(ca.t_opn_algname, "");
  // Precedence ports have order 0; the others count from 0 in port order.
  EXPECT_EQ(port_texts(ca), (Strings{"precedence_in In Precedence 0 1", "i In Data 0 1",
                                     "precedence_out Out Precedence 0 1", "o Out Data 1 1"}));

  // The blank at the end of each line is where the conditions of the dependence would follow; none
  // of these has any. In sorted order the paths under //main/c come before //main/s.
  EXPECT_EQ(dependence_texts(g), (Strings{"Dependence : //main/c/a.o->//main/c/b.i  Data S ",
                                          "Dependence : //main/c/b.o->//main/k.i  Data S ",
                                          "Dependence : //main/s.o->//main/c/a.i  Data S "}));
  // A dependence uses the very port records of its operations.
  const auto& d = ca.t_opn_pred_dependences.front();
  // The port records are held by pointer, so these comparisons ask for the same record. A copy
  // with equal fields would fail, and a change made through the operation's port would then not
  // reach the dependence.
  EXPECT_EQ(d.destination_port, AT::port_get(g, id_of(g, "//main/c/a"), "i", Types::direction::In));
  EXPECT_EQ(d.source_port, AT::port_get(g, id_of(g, "//main/s"), "o", Types::direction::Out));
  EXPECT_TRUE(d.to_be_kept);
  EXPECT_EQ(AT::predecessors(g, id_of(g, "//main/c/a")).to_vector(), std::vector<adeq_id>{id_of(g, "//main/s")});
  // The check returns a text for each unconnected output port and throws for an unconnected input
  // port, so an empty result means that both kinds are connected.
  EXPECT_TRUE(Toadeq::consistency_check(g).empty());
}

// Operations of one definition with ports of the same sizes share one port
// list; giving each its own records keeps every value and every link.
TEST_F(Convert, OperationsOfOneDefinitionShareTheirPortsUntilEachIsGivenItsOwn) {
  Composite fixture(a);
  adequation_graph g = Toadeq::convert_graph(a.flatten(fixture.main));
  const adeq_id ida = id_of(g, "//main/c/a"), idb = id_of(g, "//main/c/b");
  // identical asks whether both operations hold one and the same list, which is stricter than
  // equal contents. s and k come from different definitions and so have lists of their own.
  EXPECT_TRUE(op_of(g, "//main/c/a").t_opn_ports.identical(op_of(g, "//main/c/b").t_opn_ports));
  EXPECT_FALSE(op_of(g, "//main/s").t_opn_ports.identical(op_of(g, "//main/k").t_opn_ports));
  const Strings ports_before = port_texts(op_of(g, "//main/c/b"));
  const Strings dependences_before = dependence_texts(g);

  AT::own_ports(g);
  // No record is listed by two operations.
  std::set<const Types::int_port*> seen;
  // insert reports false for a pointer already in the set, so a record met a second time, in
  // another operation or in the same one, fails with the id and the port name.
  for (const auto [id, op] : g.operations)
    for (const auto& p : op.t_opn_ports) EXPECT_TRUE(seen.insert(p.get()).second) << id << " " << p->name;
  // ports_before was read from b, but it serves for a too, since both listed the same records at
  // that time.
  EXPECT_EQ(port_texts(op_of(g, "//main/c/a")), ports_before);
  EXPECT_EQ(port_texts(op_of(g, "//main/c/b")), ports_before);
  EXPECT_EQ(dependence_texts(g), dependences_before);
  // Every dependence names the records of its own ends.
  for (const auto [id, op] : g.operations) {
    // Replacing the records in the port lists is not enough: the dependences have to be moved to
    // the new records at both ends and in both lists. One that is left out would go on naming a
    // record that its operation no longer lists.
    for (const auto& d : op.t_opn_pred_dependences) {
      EXPECT_EQ(d.destination_port, AT::port_get(g, id, d.destination_port->name, d.destination_port->dir));
      EXPECT_EQ(d.source_port, AT::port_get(g, d.source, d.source_port->name, d.source_port->dir));
    }
    for (const auto& d : op.t_opn_succ_dependences)
      EXPECT_EQ(d.source_port, AT::port_get(g, id, d.source_port->name, d.source_port->dir));
  }
  // A change of one operation's record leaves the other's alone.
  AT::port_get(g, ida, "o", Types::direction::Out)->dim = 7;
  // The write above goes straight to the record of a, from size 1 to 7. With a shared record b
  // would read 7 here as well.
  EXPECT_EQ(AT::port_get(g, idb, "o", Types::direction::Out)->dim, 1);
  // Nothing shared any more: nothing changes.
  const adequation_graph before = Adequation_spec::copy_graph(g);
  // The copy taken just above shares its operation records with g until one of them is changed. A
  // second call that rewrote records with equal values would pass a comparison of texts but fail
  // the shares_record check below.
  AT::own_ports(g);
  for (const auto [id, op] : g.operations) EXPECT_TRUE(g.operations.shares_record(before.operations, id)) << id;
}

TEST_F(Convert, PrecedenceEdgesBecomePrecedenceDependences) {
  // f declares no ports at all: the link below uses the precedence ports that its operations get
  // anyway.
  definition& f = a.def("f", Definition::Function{});
  definition& main = a.def("main", Definition::Function{});
  const vertex r1 = a.ref(main, "one", f), r2 = a.ref(main, "two", f);
  a.link(main, r1, "precedence_out", r2, "precedence_in", Nport::nport_class::Precedence);
  const adequation_graph g = Toadeq::convert_graph(a.flatten(main));
  // The final letter tells the class: P for a precedence dependence, where data dependences show
  // S.
  EXPECT_EQ(dependence_texts(g), (Strings{"Dependence : //main/one.precedence_out->//main/two.precedence_in  Data P "}));
  EXPECT_TRUE(Toadeq::consistency_check(g).empty());  // precedence ports are not checked
}

TEST_F(Convert, DelaysHaveDelayPortsAndKeepTheirRange) {
  const Types::delay_range range{Symbolic::Float{1}, Symbolic::Float{2}};
  definition& z = a.def("z", Definition::Delay{range}, {"i"}, {"o"});
  definition& main = a.def("main", Definition::Function{});
  // z stays unconnected, which is enough here because only its class and its ports are looked at
  // and no consistency check is run.
  a.ref(main, "z", z);
  const adequation_graph g = Toadeq::convert_graph(a.flatten(main));
  const AT::adeq_operation& op = op_of(g, "//main/z");
  const auto* delay = std::get_if<Types::Delay>(&std::get<AT::Calcul>(op.t_opn_class).algo_class);
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->range, range);
  // Only the declared ports i and o change to the Delay class. The two precedence ports keep
  // theirs, and the orders are the same as for a function.
  EXPECT_EQ(port_texts(op), (Strings{"precedence_in In Precedence 0 1", "i In Delay 0 1",
                                     "precedence_out Out Precedence 0 1", "o Out Delay 1 1"}));
}

// ---------------------------------------------------------------------------
// Arguments and sizes

TEST_F(Convert, ArgumentsAreEvaluatedWhereTheReferenceIsCalled) {
  // main<n> calls f<p> with p = n * 2 (n = 3); f's output has size p. When
  // f's parameter is also named n, the argument still means main's n.
  for (const std::string param : {"m", "n"}) {
    SCOPED_TRACE(param);
    // Each round needs an application of its own, since both define f and main.
    app b;
    definition& f = b.def("f", Definition::Function{}, {}, {"o"}, {param});
    app::size(f, "o", Symbolic::Var{param});
    definition& main = b.def("main", Definition::Function{}, {}, {}, {"n"});
    const vertex r = b.ref(main, "f", f);
    // The argument is an expression over main's parameter. With n = 3 it gives 3 * 2 = 6, and that
    // value is bound to f's parameter. Looked up among f's parameters instead, n would be unknown
    // in the first round and would refer to itself in the second.
    app::args(r, {Symbolic::Binop{Symbolic::mul_op, Symbolic::Var{"n"}, Symbolic::Float{2}}});
    const adequation_graph g = Toadeq::convert_graph(b.flatten(main, {Symbolic::Float{3}}));
    const AT::adeq_operation& op = op_of(g, "//main/f");
    ASSERT_EQ(op.t_opn_arguments_values.size(), 1u);
    EXPECT_EQ(number(op.t_opn_arguments_values[0]), 6.0);
    // The size of o is f's parameter, so it resolves to the 6 just bound. This shows that sizes
    // are evaluated inside f although the argument is evaluated outside it.
    EXPECT_EQ(AT::port_get(g, id_of(g, "//main/f"), "o", Types::direction::Out)->dim, 6);
  }
}

// main: u (P, output o) repeated ru times feeds v (C, input i) repeated rv times.
adequation_graph repeated(app& a, double ru, double rv, double size_o, double size_i) {
  // The callers choose sizes so that both sides carry the same total: 2 * 12 = 6 * 4 = 24 in one
  // case and 6 * 4 = 2 * 12 = 24 in the other. The larger port is then cut into, or put together
  // from, 12 / 4 = 3 pieces.
  definition& p = a.def("P", Definition::Function{}, {}, {"o"});
  definition& c = a.def("C", Definition::Function{}, {"i"});
  definition& main = a.def("main", Definition::Function{});
  app::size(p, "o", size_o);
  app::size(c, "i", size_i);
  // Both references have period 10, which shows up in the converted operations only while the
  // multi-period flag is on.
  const vertex u = a.ref(main, "u", p, std::nullopt, 10), v = a.ref(main, "v", c, std::nullopt, 10);
  app::repeat(u, ru);
  app::repeat(v, rv);
  a.link(main, u, "o", v, "i");
  return Toadeq::convert_graph(a.flatten(main));
}

TEST_F(Convert, ExplodesAndImplodesTakeTheSizeOfTheirFirstPieceAsArgument) {
  struct item {
    double ru, rv, size_o, size_i;
    std::string name;
    AT::origin_kind origin;
    Strings ports;
  };
  // In the first case each of the two u outputs of size 12 is split for three v inputs of size 4,
  // and Explode1 serves the second u. In the second case three u outputs of 4 are joined into one
  // v input of 12. The whole port comes last among the data ports of an explode and first in an
  // implode, so it has order 3 in one and 0 in the other.
  const std::vector<item> items = {
      {2, 6, 12, 4, "//main/Explode1", AT::origin_kind::Explode,
       {"o0 Out Data 0 4", "o1 Out Data 1 4", "o2 Out Data 2 4", "i In Data 3 12", "precedence_out Out Precedence 0 1",
        "precedence_in In Precedence 0 1"}},
      {6, 2, 4, 12, "//main/Implode0", AT::origin_kind::Implode,
       {"o Out Data 0 12", "i0 In Data 1 4", "i1 In Data 2 4", "i2 In Data 3 4", "precedence_out Out Precedence 0 1",
        "precedence_in In Precedence 0 1"}},
  };
  for (const item& i : items) {
    SCOPED_TRACE(i.name);
    app b;
    const adequation_graph g = repeated(b, i.ru, i.rv, i.size_o, i.size_i);
    const AT::adeq_operation& op = op_of(g, i.name);
    const auto& cls = std::get<AT::Calcul>(op.t_opn_class);
    EXPECT_TRUE(std::holds_alternative<Types::Internal>(cls.algo_class));
    EXPECT_EQ(cls.library, "");
    EXPECT_EQ(cls.name, i.origin == AT::origin_kind::Explode ? "Explode" : "Implode");
    EXPECT_EQ(op.t_opn_origin.kind, i.origin);
    // The path stops at main, the graph that holds the operation, because no reference stands
    // behind an explode or implode.
    EXPECT_EQ(op.t_opn_origin.path, (AT::adeq_path{"", "main"}));
    ASSERT_EQ(op.t_opn_arguments_values.size(), 1u);
    // 4 is the size of one piece in both cases, taken from o0 or i0, and not the 12 of the whole
    // port.
    EXPECT_EQ(number(op.t_opn_arguments_values[0]), 4.0);
    EXPECT_EQ(port_texts(op), i.ports);
    EXPECT_EQ(op.t_opn_code_phases.get(),
              std::vector<Types::code_generation_phase>{Types::code_generation_phase::Loop});
    EXPECT_TRUE(Toadeq::consistency_check(g).empty());
  }
}

// ---------------------------------------------------------------------------
// Conditions and periods

// main: s (sensor o, period 20), md (sensor m), sl (sel), k (actuator i);
// s.o -> sl.x, md.m -> sl.m, sl.y -> k.i. sel is conditioned on m: for m = 0
// it runs a (period 5) on x, for m = 1 b on x; each alternative feeds y.
struct Conditioned {
  app& a;
  definition& s = a.def("src", Definition::Sensor{}, {}, {"o"});
  definition& mode = a.def("mode", Definition::Sensor{}, {}, {"m"});
  definition& f = a.def("f", Definition::Function{}, {"i"}, {"o"});
  definition& sel = a.def("sel", Definition::Function{}, {"x", "m"}, {"y"});
  definition& k = a.def("k", Definition::Actuator{}, {"i"});
  definition& main = a.def("main", Definition::Function{});
  explicit Conditioned(app& fixture) : a(fixture) {
    // conds[0] is m = 0 and conds[1] is m = 1, in the order of the values given. The loop below
    // builds one alternative for each, with only a having a period.
    const auto conds = app::condition(sel, "m", {0, 1});
    for (const auto& [cond, name, period] : {std::tuple{conds[0], "a", 5}, std::tuple{conds[1], "b", 0}}) {
      const vertex r = a.ref(sel, name, f, cond, period);
      // The boundary vertices of sel are taken for one condition at a time, so x and y are linked
      // once per alternative. Flattening turns the two uses of x into the condition input CondI0
      // and the two sources of y into the condition output CondO0.
      a.link(sel, a.in(sel, cond), "x", r, "i", Nport::nport_class::Data, cond);
      a.link(sel, r, "o", a.out(sel, cond), "y", Nport::nport_class::Data, cond);
    }
    const vertex rs = a.ref(main, "s", s, std::nullopt, 20), rm = a.ref(main, "md", mode),
                 rl = a.ref(main, "sl", sel), rk = a.ref(main, "k", k);
    a.link(main, rs, "o", rl, "x");
    a.link(main, rm, "m", rl, "m");
    a.link(main, rl, "y", rk, "i");
  }
};

TEST_F(Convert, ConditionedOperationsAndConditionDependences) {
  Conditioned fixture(a);
  const adequation_graph g = Toadeq::convert_graph(a.flatten(fixture.main));
  // b stands before a although a was made first, so the ids follow the vertex order of the flat
  // graph and not the order in which the references were created.
  EXPECT_EQ(fullnames(g), (Strings{"//main/s", "//main/md", "//main/sl/b", "//main/sl/a", "//main/sl/CondI0",
                                   "//main/sl/CondO0", "//main/k"}));
  // The condition names the sensor that really produces the value, md.m, and not the port m of
  // sel, which disappears in the flattening.
  EXPECT_EQ(condition_texts(g, "//main/sl/a"), (Strings{"//main/md.m = 0"}));
  EXPECT_EQ(condition_texts(g, "//main/sl/b"), (Strings{"//main/md.m = 1"}));
  EXPECT_TRUE(condition_texts(g, "//main/sl/CondI0").empty());
  const auto& c = op_of(g, "//main/sl/a").t_opn_conditions.front();
  EXPECT_EQ(c.variable->opn, id_of(g, "//main/md"));
  EXPECT_EQ(c.variable->port, AT::port_get(g, id_of(g, "//main/md"), "m", Types::direction::Out));

  const AT::adeq_operation& condi = op_of(g, "//main/sl/CondI0");
  EXPECT_EQ(std::get<AT::Calcul>(condi.t_opn_class).name, "CondI");
  EXPECT_EQ(condi.t_opn_origin.kind, AT::origin_kind::Condition_In);
  // The path ends at sl, the instance whose port the operation serves; the name CondI0 appears in
  // the full name only.
  EXPECT_EQ(condi.t_opn_origin.path, (AT::adeq_path{"", "main", "sl"}));
  EXPECT_TRUE(condi.t_opn_arguments_values.empty());
  EXPECT_EQ(op_of(g, "//main/sl/CondO0").t_opn_origin.kind, AT::origin_kind::Condition_Out);

  // md.m reaches four operations as a condition: the two alternatives and both condition
  // operations. The data dependences inside sl carry the condition of their alternative at the
  // end, while those that enter CondI0 or leave CondO0 carry none, since they hold for both values
  // of m.
  EXPECT_EQ(dependence_texts(g),
            (Strings{"Dependence : //main/md.m->//main/sl/CondI0.condition_in_0  Condition 0 ",
                     "Dependence : //main/md.m->//main/sl/CondO0.condition_in_0  Condition 0 ",
                     "Dependence : //main/md.m->//main/sl/a.condition_in_0  Condition 0 ",
                     "Dependence : //main/md.m->//main/sl/b.condition_in_0  Condition 0 ",
                     "Dependence : //main/s.o->//main/sl/CondI0.i  Data S ",
                     "Dependence : //main/sl/CondI0.o->//main/sl/a.i  Data S //main/md.m=0",
                     "Dependence : //main/sl/CondI0.o->//main/sl/b.i  Data S //main/md.m=1",
                     "Dependence : //main/sl/CondO0.o->//main/k.i  Data S ",
                     "Dependence : //main/sl/a.o->//main/sl/CondO0.i  Data S //main/md.m=0",
                     "Dependence : //main/sl/b.o->//main/sl/CondO0.i  Data S //main/md.m=1"}));
  // The condition port of the condition output, whose conditions have as
  // many terms as the edge's (none), gets order 0; the others -1.
  const auto order = [&](const std::string& name) {
    return AT::port_get(g, id_of(g, name), "condition_in_0", Types::direction::In)->order;
  };
  EXPECT_EQ(order("//main/sl/CondO0"), 0);
  EXPECT_EQ(order("//main/sl/CondI0"), -1);
  EXPECT_EQ(order("//main/sl/a"), -1);
  EXPECT_EQ(order("//main/sl/b"), -1);
  EXPECT_TRUE(Toadeq::consistency_check(g).empty());
}

// The orders that condition edges set are each operation's own, though a and
// b are operations of one definition with ports of the same sizes, and the
// conditions name the records of the conditioning operation.
TEST_F(Convert, OperationsReachedByConditionEdgesKeepPortRecordsOfTheirOwn) {
  Conditioned fixture(a);
  adequation_graph g = Toadeq::convert_graph(a.flatten(fixture.main));
  const AT::adeq_operation& sa = op_of(g, "//main/sl/a");
  const AT::adeq_operation& sb = op_of(g, "//main/sl/b");
  EXPECT_FALSE(sa.t_opn_ports.identical(sb.t_opn_ports));
  // Two different lists could still hold the same records, so each record of a is compared with
  // each record of b by pointer.
  for (const auto& p : sa.t_opn_ports)
    for (const auto& q : sb.t_opn_ports) EXPECT_NE(p, q) << p->name;
  // m belongs to the conditioning operation. If that operation got new port records during the
  // conversion, the conditions already made would have to follow, or they would name a record that
  // md no longer lists.
  const Types::int_port_ptr m = AT::port_get(g, id_of(g, "//main/md"), "m", Types::direction::Out);
  EXPECT_EQ(sa.t_opn_conditions.front().variable->port, m);
  EXPECT_EQ(sb.t_opn_conditions.front().variable->port, m);
}

// outer is conditioned on m and holds, for m = 2, a reference to inner;
// inner is conditioned on the same m and holds w for m = 2 (and z for m =
// 1, which the flattening removes).
TEST_F(Convert, NestedConditionsKeepTheOrderOfTheirSet) {
  definition& mode = a.def("mode", Definition::Sensor{}, {}, {"m"});
  definition& op = a.def("op", Definition::Function{});
  definition& inner = a.def("inner", Definition::Function{}, {"m"});
  // ic[0] is m = 1 and ic[1] is m = 2. Since outer holds inner only for m = 2, z could never run
  // and w is the only one of the two left.
  const auto ic = app::condition(inner, "m", {1, 2});
  a.ref(inner, "z", op, ic[0]);
  a.ref(inner, "w", op, ic[1]);
  definition& outer = a.def("outer", Definition::Function{}, {"m"});
  const auto oc = app::condition(outer, "m", {2});
  const vertex ri = a.ref(outer, "ri", inner, oc[0]);
  // inner gets m through this conditioned link, so after flattening its value comes from the
  // condition input CondI0 of outer. That is why the second condition of w names
  // //main/ro/CondI0.o while the first one names //main/md.m.
  a.link(outer, a.in(outer, oc[0]), "m", ri, "m", Nport::nport_class::Data, oc[0]);
  definition& main = a.def("main", Definition::Function{});
  const vertex rm = a.ref(main, "md", mode), ro = a.ref(main, "ro", outer);
  a.link(main, rm, "m", ro, "m");
  const adequation_graph g = Toadeq::convert_graph(a.flatten(main));
  EXPECT_EQ(condition_texts(g, "//main/ro/ri/w"), (Strings{"//main/md.m = 2", "//main/ro/CondI0.o = 2"}));
  EXPECT_TRUE(condition_texts(g, "//main/ro/CondI0").empty());  // the instance of outer is not conditioned
  // A condition dependence of two terms, reaching an operation that is not
  // a condition output: order -1.
  EXPECT_EQ(AT::port_get(g, id_of(g, "//main/ro/ri/w"), "condition_in_1", Types::direction::In)->order, -1);
}

TEST_F(Convert, SizeFailuresGoThrough) {
  definition& f = a.def("f", Definition::Function{}, {}, {"o"});
  app::size(f, "o", Symbolic::Binop{Symbolic::div_op, Symbolic::Float{1}, Symbolic::Float{0}});
  definition& main = a.def("main", Definition::Function{});
  a.ref(main, "f", f);
  // Flattening is done outside the checked call and has to succeed: the size 1 / 0 is evaluated
  // only by the conversion, which passes the failure on unchanged.
  const Transform::flat_graph flat = a.flatten(main);
  EXPECT_EQ(failure_text([&] { Toadeq::convert_graph(flat); }), "Divide by 0");
}

TEST_F(Convert, PeriodsComeOnlyWithTheMultiPeriodFlag) {
  struct item {
    bool flag;
    std::vector<std::pair<std::string, std::int64_t>> periods;
  };
  const std::vector<item> items = {
      {false, {{"//main/s", 0}, {"//main/sl/a", 0}, {"//main/sl/CondI0", 0}, {"//main/sl/CondO0", 0}}},
      // The condition input takes the period of s, which feeds its data;
      // the condition output that of a, its first data predecessor (the
      // dependence added last).
      {true,
       {{"//main/s", 20},
        {"//main/md", 0},
        {"//main/sl/a", 5},
        {"//main/sl/b", 0},
        {"//main/sl/CondI0", 20},
        {"//main/sl/CondO0", 5}}},
  };
  for (const item& i : items) {
    SCOPED_TRACE(i.flag);
    app b;
    Conditioned fixture(b);
    // The flag must be set before the graph is flattened and converted. With it off, even s and a
    // show 0 although their references have the periods 20 and 5.
    Unroll::multi_period() = i.flag;
    const adequation_graph g = Toadeq::convert_graph(b.flatten(fixture.main));
    for (const auto& [name, period] : i.periods) EXPECT_EQ(op_of(g, name).t_opn_period, period) << name;
  }
  app b;
  Unroll::multi_period() = true;
  const adequation_graph g = repeated(b, 2, 6, 12, 4);
  // u__0 is the first instance of the repeated reference u, and each instance takes over the
  // reference's period.
  EXPECT_EQ(op_of(g, "//main/u__0").t_opn_period, 10);
  EXPECT_EQ(op_of(g, "//main/Explode0").t_opn_period, 0);  // its whole port has no period
}

// ---------------------------------------------------------------------------
// Operation groups and port checks

TEST_F(Convert, OperationGroupsComeFromTheReferencesOrTheirParents) {
  Conditioned fixture(a);
  // The groups must exist before the conversion, which writes them into the operations. Nothing is
  // attached to //main/sl/a itself, so its group is found one level up, on the reference sl.
  Og::xsc_define("G", {{{"", "main", "sl"}, attachtype::Reference}});
  Og::xsc_define("H", {{{"", "main", "sl"}, attachtype::CondI}});
  // An attachment of type All also matches an ordinary reference, which is what k is.
  Og::xsc_define("K", {{{"", "main", "k"}, attachtype::All}});
  const adequation_graph g = Toadeq::convert_graph(a.flatten(fixture.main));
  EXPECT_EQ(op_of(g, "//main/sl/a").t_opn_group, "G");
  EXPECT_EQ(op_of(g, "//main/sl/CondI0").t_opn_group, "H");
  // A typed attachment is looked up on the operation's own instance only.
  EXPECT_EQ(op_of(g, "//main/sl/CondO0").t_opn_group, "");
  EXPECT_EQ(op_of(g, "//main/k").t_opn_group, "K");
  EXPECT_EQ(op_of(g, "//main/s").t_opn_group, "");
}

TEST_F(Convert, UnconnectedPortsAreReported) {
  definition& f = a.def("f", Definition::Function{}, {}, {"o", "p"});
  definition& h = a.def("h", Definition::Function{}, {"i", "j"});
  definition& main = a.def("main", Definition::Function{});
  const vertex rf = a.ref(main, "f", f), rh = a.ref(main, "h", h);
  a.link(main, rf, "o", rh, "i");
  const adequation_graph g = Toadeq::convert_graph(a.flatten(main));
  // Two ports are unconnected here, f.p and h.j. An output alone would only be listed in the
  // result, but the input makes the check throw, so its message is what comes out.
  EXPECT_EQ(failure_text([&] { Toadeq::consistency_check(g); }),
            "//main/h.j input port is not in dependence with any output port. If you think it is, its predecessor "
            "has probably been eliminated because its condition was unsatisfiable.");
  a.link(main, rf, "p", rh, "j");
  a.ref(main, "g", f);
  // g was converted before the two additions and doesn't see them, so the graph has to be
  // flattened and converted again. Linking p to j repairs the first reports; the new reference g
  // has both outputs open, and the later port p is reported first.
  const adequation_graph g2 = Toadeq::convert_graph(a.flatten(main));
  EXPECT_EQ(Toadeq::consistency_check(g2), (Strings{"//main/g.p output port is not in dependence with any input port",
                                                    "//main/g.o output port is not in dependence with any input port"}));
}

// ---------------------------------------------------------------------------
// Flat graphs made by hand: orders of conversion and failures

Adeqtypes::path path_of(const Strings& names) {
  Adeqtypes::path p;
  // cons returns a new path, hence the assignment. The names are given from the root inwards, so
  // the last one is the operation's own name.
  for (const std::string& n : names) p = p.cons(Adeqtypes::path_element{n, std::nullopt});
  return p;
}

// A condition-input operation with the ports "i" and "o", under the
// conditions given.
std::shared_ptr<Adeqtypes::flat_operation> condi(const std::string& name,
                                                 const Adeqtypes::condition_set& c = Conditions::empty()) {
  auto r = Operation::create(path_of({"", "main", name}), {Adeqtypes::flat_kind::CondI}, c, Env::empty());
  const Symbolic::expression one = Symbolic::Float{1};
  // The list starts with the output port, while get_data_ports returns the input first and the
  // output second, as the uses below show.
  r->ports = {Nport::condi_outp("int", one, 0), Nport::condi_inp("int", one, 0)};
  return r;
}

Adeqtypes::flat_data output(const Adeqtypes::operation& o) {
  // A condition variable is a pair of an operation and one of its output ports; second picks the
  // port "o".
  return {o, Operation::CondI::get_data_ports(o).second};
}

TEST_F(Convert, ConditioningOperationsAreConvertedFirst) {
  // x comes first in vertex order but is conditioned on y.o = 1.
  auto xr = condi("x");
  const Adeqtypes::operation x = Adeqtypes::operation::opn(xr), y = Adeqtypes::operation::opn(condi("y"));
  // x holds the record xr itself, so a condition set after x was made still counts. The third
  // argument is the value to compare with, 1 here, which gives the text //main/y.o = 1.
  xr->condition = Conditions::more(Conditions::empty(), output(y), 1, 0);
  Transform::flat_graph flat = Transform::flat_graph().add_vertex(x).add_vertex(y);
  const adequation_graph g = Toadeq::convert_graph(flat);
  // Converting x needs the operation and port record of y for its condition, so y is converted on
  // the way and gets id 0, though x was added first.
  EXPECT_EQ(fullnames(g), (Strings{"//main/y", "//main/x"}));
  EXPECT_EQ(condition_texts(g, "//main/x"), (Strings{"//main/y.o = 1"}));
}

TEST_F(Convert, ConditionsThatNameEachOtherAreCompleted) {
  // x is conditioned on y.o and y on x.o (a cycle that the cycle check
  // reports later): the conversion ends and both keep their conditions.
  auto xr = condi("x"), yr = condi("y");
  const Adeqtypes::operation x = Adeqtypes::operation::opn(xr), y = Adeqtypes::operation::opn(yr);
  xr->condition = Conditions::more(Conditions::empty(), output(y), 1, 0);
  yr->condition = Conditions::more(Conditions::empty(), output(x), 0, 0);
  const adequation_graph g = Toadeq::convert_graph(Transform::flat_graph().add_vertex(x).add_vertex(y));
  // x is reached first and asks for y, whose own condition leads back to x. y is therefore added
  // before x, and its condition on x can be filled in only once x exists.
  EXPECT_EQ(fullnames(g), (Strings{"//main/y", "//main/x"}));
  EXPECT_EQ(condition_texts(g, "//main/x"), (Strings{"//main/y.o = 1"}));
  EXPECT_EQ(condition_texts(g, "//main/y"), (Strings{"//main/x.o = 0"}));
  xr->condition = Conditions::empty();  // the records hold each other
}

TEST_F(Convert, ALongChainOfConditionedOperationsNeedsNoDeepRecursion) {
  // op0 is conditioned on op1.o, op1 on op2.o, ...: the last converts first.
  constexpr int n = 20000;
  std::vector<std::shared_ptr<Adeqtypes::flat_operation>> records;
  for (int i = 0; i < n; ++i) records.push_back(condi("op" + std::to_string(i)));
  Transform::flat_graph flat;
  for (int i = 0; i < n; ++i) {
    // The last operation gets no condition and so ends the chain. With one call level per
    // condition, starting at op0 would go 20000 levels deep.
    if (i + 1 < n)
      records[i]->condition =
          Conditions::more(Conditions::empty(), output(Adeqtypes::operation::opn(records[i + 1])), 1, 0);
    flat = flat.add_vertex(Adeqtypes::operation::opn(records[i]));
  }
  const adequation_graph g = Toadeq::convert_graph(flat);
  // The ids run against the chain: op19999 gets id 0 and op0 gets id 19999.
  EXPECT_EQ(AT::get_opn_fullname(g, 0), "//main/op" + std::to_string(n - 1));
  EXPECT_EQ(AT::get_opn_fullname(g, n - 1), "//main/op0");
  EXPECT_EQ(condition_texts(g, "//main/op0"), (Strings{"//main/op1.o = 1"}));
}

TEST_F(Convert, Failures) {
  // x and x2 are separate records with the same path. The flat graph accepts both as vertices, so
  // the clash appears only when the second is added to the adequation graph.
  const Adeqtypes::operation x = Adeqtypes::operation::opn(condi("x")), x2 = Adeqtypes::operation::opn(condi("x"));
  const Adeqtypes::operation y = Adeqtypes::operation::opn(condi("y"));
  const auto [xi, xo] = Operation::CondI::get_data_ports(x);
  const auto [yi, yo] = Operation::CondI::get_data_ports(y);
  // Two operations with one path.
  EXPECT_EQ(failure_text([&] { Toadeq::convert_graph(Transform::flat_graph().add_vertex(x).add_vertex(x2)); }),
            "Internal Error [Adequation_spec.operation_add] An operation with path \"//main/x\" and copy_index 0 "
            "already exists.");
  // An edge leaving an input port.
  const Transform::flat_graph wrong =
      Transform::flat_graph().add_edge(x, Transform::create_data(Conditions::empty(), xi, yi), y);
  EXPECT_EQ(failure_text([&] { Toadeq::convert_graph(wrong); }),
            "Internal error [Edge /main/x.i --> /main/y.i Toadeq.convert_dpd]");
  // An edge from a port the operation does not have.
  const Transform::flat_graph missing = Transform::flat_graph().add_edge(
      x,
      Transform::create_data(
          Conditions::empty(),
          Nport::create("nowhere", Nport::nport_dir::Out, Nport::nport_class::Data, "int", Symbolic::Float{1}, 0), yi),
      y);
  EXPECT_THROW(Toadeq::convert_graph(missing), Not_found);
  // An edge whose end is not converted.
  Toadeq::conversion_table table;
  adequation_graph g;
  // Only x is entered in the table. The dependence below also needs y, and convert_dpd looks its
  // ends up without converting them.
  Toadeq::convert_op(g, table, x);
  EXPECT_THROW(Toadeq::convert_dpd(g, table, {x, Transform::create_data(Conditions::empty(), xo, yi), y}), Not_found);
  // Converting an operation twice gives the first result.
  EXPECT_EQ(Toadeq::convert_op(g, table, x).id, 0);
  // A length of 1 shows two things: the repeated call was answered from the table, and the failed
  // dependence did not add y.
  EXPECT_EQ(Adequation_spec::graph_length(g), 1);
}

TEST(ToadeqClasses, DependenceClasses) {
  using K = Types::dependence_class;
  // In these cases the first argument counts only when the second is 0, where it becomes the
  // number of the condition: (2, 0) gives condition 2. With 1 as second argument the result is a
  // data dependence, and with 2 or 5 a plain precedence.
  EXPECT_EQ(Toadeq::convert_dpd_class(2, 0), (AT::adeq_dependence_class{2, K::Strong_Precedence_Data}));
  EXPECT_EQ(Toadeq::convert_dpd_class(0, 1), (AT::adeq_dependence_class{std::nullopt, K::Strong_Precedence_Data}));
  EXPECT_EQ(Toadeq::convert_dpd_class(1, 2), (AT::adeq_dependence_class{std::nullopt, K::Precedence}));
  EXPECT_EQ(Toadeq::convert_dpd_class(0, 5), (AT::adeq_dependence_class{std::nullopt, K::Precedence}));
}

}  // namespace
