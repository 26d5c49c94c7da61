// The adequation result saved with an application: a scheduled graph
// written with its application, read back and written again; the exact
// text of a small result; the failures of the reader and of the writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <tuple>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "adequations/adequation_core.hpp"
#include "application/algorithm.hpp"
#include "application/app_fixture.hpp"
#include "application/architecture.hpp"
#include "common/printf.hpp"
#include "cvn_fixture.hpp"
#include "result_describe.hpp"
#include "files/write.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/schedule.hpp"
#include "graphs/toadeq.hpp"

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using AT::adeq_condition;
using Types::direction;
using Types::port_class;
using O = AT::origin_kind;
using D = Types::dependence_class;

using Cvn_fixture::read_file;

Types::int_port_ptr port(const std::string& name, direction dir, const std::string& type = "int", std::int64_t dim = 1,
                         port_class cls = port_class::Data_Port, std::int64_t order = 0, std::int64_t period = 0) {
  return Port::create<std::int64_t>(name, dir, type, dim, cls, order, Types::coord2d{Types::No_coord{}}, period);
}

using Result_describe::describe;
using Result_describe::text_of_class;
using Result_describe::text_of_conditions;
using Result_describe::text_of_dependence;
using Result_describe::text_of_port;

// ---------------------------------------------------------------------------

class Result_test : public Cvn_fixture::Test {
 protected:
  void SetUp() override {
    Cvn_fixture::Test::SetUp();
    Algorithm::init();
    App_fixture::three_operators();
  }

  static Types::operator_reference_ptr ref(const std::string& name) {
    return Architecture::operator_reference("", "arch", name);
  }
  static Types::operator_class opr(const std::string& name) { return Types::Operator{ref(name)}; }
  static Types::operator_class med(const std::string& name) {
    return Types::Medium{Architecture::medium_reference("", "arch", name)};
  }

  // An operation with these ports followed by the two precedence ports.
  adeq_id add(std::vector<std::string> path, AT::operation_class cls, std::vector<Types::int_port_ptr> ports,
              AT::origin origin, std::vector<Symbolic::expression> args = {},
              std::vector<adeq_condition> conditions = {}, std::int64_t copy_index = 0) {
    for (auto& p : AT::precedence_ports()) ports.push_back(p);
    return Adequation_spec::operation_add(
        g, AT::create_operation(std::move(path), std::move(cls), std::move(args), std::move(ports), std::nullopt,
                                copy_index, {}, {}, std::move(conditions), std::nullopt, 0, 0.0, true,
                                std::move(origin), std::nullopt, "", "", "", {Types::code_generation_phase::Loop}));
  }
  adeq_id calcul(const std::string& name, Types::algorithm_class c, const std::string& definition,
                 std::vector<Types::int_port_ptr> ports, std::vector<adeq_condition> conditions = {},
                 std::vector<Symbolic::expression> args = {}) {
    return add({"main", name}, AT::Calcul{std::move(c), "", definition}, std::move(ports),
               AT::origin{O::Ihm, {"main", name}, ""}, std::move(args), std::move(conditions));
  }
  adeq_id communication(AT::communication_class c, std::vector<Types::int_port_ptr> ports = {},
                        std::int64_t copy_index = 0) {
    const std::string name = AT::name_of_comclass(g, c);
    return add({name}, AT::Communication{std::move(c)}, std::move(ports), AT::origin{O::Ihm, {name}, ""}, {}, {},
               copy_index);
  }
  AT::adeq_data out(adeq_id id, const std::string& name) { return AT::data_get(g, id, name, direction::Out); }
  AT::adeq_data in(adeq_id id, const std::string& name) { return AT::data_get(g, id, name, direction::In); }
  AT::adeq_data inout(adeq_id id, const std::string& name) { return AT::data_get(g, id, name, direction::InOut); }

  void link(const AT::adeq_data& from, const AT::adeq_data& to, D kind = D::Strong_Precedence_Data,
            std::optional<std::int64_t> level = std::nullopt, std::vector<adeq_condition> conditions = {}) {
    AT::dependence_add(g, AT::new_dependence(from.opn, from.port, to.opn, to.port, {level, kind},
                                             std::move(conditions), true));
  }
  void precede(adeq_id a, adeq_id b, std::optional<std::int64_t> level = std::nullopt) {
    link({a, AT::find_precedence_port(g, a, direction::Out)}, {b, AT::find_precedence_port(g, b, direction::In)},
         D::Precedence, level);
  }

  // Places the operation on the resource from start to end.
  void place(adeq_id id, const Types::operator_class& r, double start, double end) {
    Schedule::add_operator(r, s);
    Schedule::initialize_cond_schedule(r, AT::get_opn_conditions(g, id), s);
    AT::set_opn_operator(g, id, r);
    Schedule::schedule(g, id, r, start, end, s);
  }

  // Saves the application with the result, reads the file back into an
  // emptied application: the result read.
  std::optional<adequation_graph> save_and_read(const std::string& file) {
    Write::application_save(file, true, &g, &s);
    saved_text = read_file(file);
    Cvn_fixture::reset_application();
    Algorithm::init();
    return Read::open_corvane_file(file);
  }

  adequation_graph g = Adequation_spec::create_graph();
  Schedule::scheduler s;
  std::string saved_text;
};

// Every class of operation and communication, origin, port class and
// dependence class; copies; exclusive conditions; an input-output port;
// an operation without ports; a wait operation, which is not saved.
TEST_F(Result_test, ScheduledGraphReadsBackEqualAndWritesTheSameText) {
  using Types::Operation;
  const auto P = direction::Out;
  const auto s_ = calcul("s", Types::Sensor{}, "s", {port("o", P)});
  const auto c = calcul("c", Operation{}, "cnd", {port("o", P)}, {adeq_condition{}});
  const adeq_condition when1{out(c, "o"), 1}, when0{out(c, "o"), 0};
  const auto k = calcul("k", Types::Constant{}, "k", {port("o", P, "float", 4, port_class::Data_Port, 0, 2)});
  const auto z = calcul("z", Types::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}}, "z",
                        {port("i", direction::In, "int", 1, port_class::Delay_Port, 0),
                         port("o", P, "int", 1, port_class::Delay_Port, 1),
                         port("buf", P, "int", 3, port_class::Delay_Buffer, -1)},
                        {}, {Symbolic::Float{3.0}});
  const auto f = add({"main", "f"}, AT::Calcul{Operation{}, "lib", "F"},
                     {port("i", direction::In), port("x", direction::InOut, "int", 2, port_class::Data_Port, 1),
                      port("o", P, "int", 1, port_class::Data_Port, 2)},
                     AT::origin{O::Ihm, {"main", "f"}, ""}, {Symbolic::Float{2.0}, Symbolic::Var{"n"}}, {when1});
  const auto g_ = calcul("g", Operation{}, "g", {port("i", direction::In), port("o", P)}, {when0});
  const auto condi = add({"main", "cnd", "CondI"}, AT::Calcul{Types::Internal{}, "", "CondI"},
                         {port("i", direction::In), port("sync", P, "int", 1, port_class::Condition_Synchro, 1)},
                         AT::origin{O::Condition_In, {"main", "cnd"}, ""}, {}, {when1});
  const auto condo = add({"main", "cnd", "CondO"}, AT::Calcul{Types::Internal{}, "", "CondO"},
                         {port("i", direction::In)}, AT::origin{O::Condition_Out, {"main", "cnd"}, ""});
  const auto explode = add({"main", "rep", "Explode"}, AT::Calcul{Types::Internal{}, "", "Explode"},
                           {port("o", P)}, AT::origin{O::Explode, {"main", "rep"}, ""});
  const auto implode = add({"main", "rep", "Implode"}, AT::Calcul{Types::Internal{}, "", "Implode"},
                           {port("i", direction::In)}, AT::origin{O::Implode, {"main", "rep"}, ""});
  const auto sc = add({"main", "sc"}, AT::Calcul{Types::Constant{}, "", "one"}, {port("o", P)},
                      AT::origin{O::Synchro_Constant, {"main", "x"}, ""});
  const auto t = add({"main", "t"}, AT::Timer{}, {}, AT::origin{O::Ihm, {"main", "t"}, ""});
  const auto r1 = calcul("r", Operation{}, "f", {port("i", direction::In), port("o", P)});
  AT::set_opn_copied(g, r1, 2);
  const auto r2 = add({"main", "r"}, AT::Calcul{Operation{}, "", "f"}, {port("i", direction::In), port("o", P)},
                      AT::origin{O::Ihm, {"main", "r"}, ""}, {}, {}, 1);
  const auto a = calcul("a", Types::Actuator{}, "a", {port("i", direction::In)});

  const auto write = communication(AT::Write{out(f, "o"), ref("P2")}, {port("i", direction::In)});
  const auto read = communication(AT::Read{out(f, "o"), ref("P3")}, {port("o", P)});
  const auto send = communication(AT::Send{out(s_, "o"), ref("P1"), {ref("P2"), ref("P3")}}, {port("i", direction::In)});
  const auto recv2 = communication(AT::Receive{out(s_, "o"), ref("P1"), {ref("P2"), ref("P3")}, ref("P2")},
                                   {port("o", P)});
  const auto recv3 = communication(AT::Receive{out(s_, "o"), ref("P1"), {ref("P2"), ref("P3")}, ref("P3")});
  const auto nobody = communication(AT::Send{out(k, "o"), ref("P2"), {}});
  const auto transfer = communication(AT::Transfer{out(f, "o"), ref("P1"), {ref("P2")}});
  const auto ss = communication(AT::Send_Synchro{ref("P1"), ref("P2")}, {AT::synchro_out_port()});
  const auto rs = communication(AT::Receive_Synchro{ref("P1"), ref("P2")}, {AT::synchro_in_port()});
  const auto sync1 = communication(AT::Sync{out(s_, "o"), ref("P1"), ref("P2"), ref("P3")}, {AT::synchro_in_port()});
  const auto sync2 =
      communication(AT::Sync{out(s_, "o"), ref("P1"), ref("P2"), ref("P3")}, {AT::synchro_in_port()}, 1);
  const auto wait = Adequation_spec::operation_add(
      g, AT::create_operation({"Wait_period_P1"}, AT::Wait_Operator{ref("P1"), 20.0, 22.0}, {}, {}, std::nullopt,
                              std::nullopt, {}, {}, {}, std::nullopt, 0, 0.0, true,
                              AT::origin{O::Wait, {"Wait_period_P1"}, ""}, std::nullopt, "", "", "",
                              {Types::code_generation_phase::Loop}));

  // s has three leaving dependences, whose order is kept.
  link(out(s_, "o"), in(f, "i"));
  precede(s_, t);
  link(out(s_, "o"), in(send, "i"), D::Strong_Precedence_Data, std::nullopt, {adeq_condition{}});
  link(out(s_, "o"), inout(f, "x"));
  link(out(c, "o"), in(condi, "i"), D::Strong_Precedence_Data, 1, {when1});
  link(inout(f, "x"), in(g_, "i"), D::Iterate, std::nullopt, {when1});
  link(out(k, "o"), in(z, "i"), D::Weak_Precedence_Data);
  link(out(z, "o"), in(a, "i"), D::Data);
  link(out(recv2, "o"), in(condo, "i"));
  precede(condi, condo, 2);
  link(out(f, "o"), in(write, "i"));
  link(out(read, "o"), in(r2, "i"));
  link(out(explode, "o"), in(implode, "i"));
  link(out(r1, "o"), in(implode, "i"));
  link(out(ss, "synchro_out"), in(rs, "synchro_in"));
  link(out(ss, "synchro_out"), in(sync1, "synchro_in"));
  link(out(ss, "synchro_out"), in(sync2, "synchro_in"));
  precede(sc, t);

  // Each operation after those it depends on, as a run places them (the
  // reader refuses a schedule that contradicts its dependences).
  place(s_, opr("P1"), 0.0, 1.0);
  place(c, opr("P1"), 1.0, 2.0);
  place(f, opr("P1"), 2.0, 12.0);
  place(g_, opr("P1"), 2.0, 22.0);  // exclusive with f: both at 2
  place(condi, opr("P1"), 22.0, 22.0);
  place(explode, opr("P1"), 22.0, 23.5);
  place(wait, opr("P1"), 23.5, 25.5);
  place(k, opr("P2"), 0.0, 0.0);
  place(z, opr("P2"), 3.0, 4.0);
  place(condo, opr("P2"), 22.0, 22.0);
  place(implode, opr("P2"), 23.0, 24.0);
  place(a, opr("P2"), 6.0, 6.25);
  place(sc, opr("P3"), 0.0, 0.0);
  place(t, opr("P3"), 0.0, 0.0);
  place(r1, opr("P3"), 1.0, 2.0);
  place(r2, opr("P3"), 14.0, 15.0);
  place(write, med("M"), 12.0, 13.0);
  place(read, med("M"), 13.0, 13.0);
  place(send, med("B"), 1.0, 2.0);
  place(recv2, med("B"), 1.0, 2.0);
  place(recv3, med("B"), 1.0, 2.0);
  place(nobody, med("B"), 2.0, 6.0);
  place(ss, med("B"), 6.0, 7.0);
  place(rs, med("B"), 7.0, 7.0);
  place(sync1, med("B"), 7.0, 8.0);
  place(sync2, med("B"), 8.0, 9.0);
  place(transfer, med("L"), 12.0, 13.0);
  Schedule::rank_sched_operations(g, s, false);
  // As the conversion into the adequation graph does.
  Toadeq::to_make_adequation_happy();

  const std::string dir = Cvn_fixture::scratch("result_round_trip");
  const std::string application = Write::application_string();
  const std::string result = Write::string_of_adequation(g);
  std::optional<adequation_graph> back = save_and_read(dir + "/app.cvn");
  EXPECT_EQ(saved_text, application + "\n#Schedules:\n" + Schedule::to_string(g, s) + "\n# Adequation result\n\n" + result);
  ASSERT_TRUE(back);

  EXPECT_EQ(Adequation_spec::graph_length(*back), Adequation_spec::graph_length(g) - 1);  // no wait
  EXPECT_EQ(describe(*back), describe(g));
  // Saving the result read gives the same text, its application too.
  EXPECT_EQ(Write::string_of_adequation(*back), result);
  EXPECT_EQ(Write::application_string(), application);

  // The reader prepared what the display and the code generation of a
  // result need: the routes of the main architecture and the internal
  // definitions.
  EXPECT_EQ(ref("P1")->id, 0);
  EXPECT_EQ(ref("P3")->distances, (std::vector<std::int64_t>{2, 2, 0}));
  for (const char* name : {"CondI", "CondO", "Explode", "Implode"})
    EXPECT_NO_THROW(Application::get_algo_definition("", name)) << name;
}

// The exact text of a small result, reviewed by eye: a sensor on P1 sends
// its data over B to an actuator on P2. The operations have no condition,
// as the conversion makes them; the send and the receive tie on B, where
// the newer one, the receive, is ranked first.
TEST_F(Result_test, GoldenTextOfASmallResult) {
  const auto sensor = calcul("s", Types::Sensor{}, "s", {port("o", direction::Out)});
  const auto actuator = calcul("a", Types::Actuator{}, "a", {port("i", direction::In)}, {}, {Symbolic::Float{2.5}});
  const auto send = communication(AT::Send{out(sensor, "o"), ref("P1"), {ref("P2")}});
  const auto receive = communication(AT::Receive{out(sensor, "o"), ref("P1"), {ref("P2")}, ref("P2")});
  link(out(sensor, "o"), in(actuator, "i"));
  precede(send, receive);
  place(sensor, opr("P1"), 0.0, 1.0);
  place(actuator, opr("P2"), 2.0, 3.0);
  place(send, med("B"), 1.0, 2.0);
  place(receive, med("B"), 1.0, 2.0);
  Schedule::rank_sched_operations(g, s, false);

  EXPECT_EQ(Write::string_of_result(g, s),
            "\n#Schedules:\n"
            "#operator P1:\n"
            "# /main/s: 0 .. 1 (true);\n"
            "#operator P2:\n"
            "# /main/a: 2 .. 3 (true);\n"
            "#media B:\n"
            "# /Send_P1_P2(/main/s.o): 1 .. 2 (true);\n"
            "\n# Adequation result\n\n"
            "schedules:\n\n"
            "operation_scheduled /main/a:\n"
            "calcul actuator a <2.5>(ihm  /main/a);\n"
            "scheduled: operator P2 0 2 1\n"
            "ports:\n"
            " ? int [1] i data 0;\n"
            "\n"
            "operation_scheduled /main/s:\n"
            "calcul sensor s (ihm  /main/s);\n"
            "scheduled: operator P1 0 0 0\n"
            "ports:\n"
            " ! int [1] o data 0;\n"
            "\n"
            "operation_scheduled /Receive_P1_P2(/main/s.o):\n"
            "communication receive P1 (P2) P2 /main/s.o  (ihm  /Receive_P1_P2(/main/s.o));\n"
            "scheduled: media B 0 1 3\n"
            "ports:\n"
            "\n"
            "operation_scheduled /Send_P1_P2(/main/s.o):\n"
            "communication send P1 (P2) /main/s.o (ihm  /Send_P1_P2(/main/s.o));\n"
            "scheduled: media B 1 1 2\n"
            "ports:\n"
            "\n"
            "schedule_dependences:\n\n"
            " precedence /Send_P1_P2(/main/s.o) -> /Receive_P1_P2(/main/s.o) conditions: true;\n"
            " strong_precedence_data /main/s.o -> /main/a.i conditions: true;\n");
}

TEST_F(Result_test, EdgeFormsOfTheWriter) {
  const auto x = calcul("x", Types::Operation{}, "f",
                        {port("io", direction::InOut, "int", 2, port_class::Data_Port, 0, 3)}, {},
                        {Symbolic::Float{-1.0}});
  const auto k = calcul("k", Types::Constant{}, "k", {port("o", direction::Out)});
  const auto nobody = communication(AT::Send{out(k, "o"), ref("P1"), {}});
  place(x, opr("P1"), 0.0, 1e-7);
  place(k, opr("P1"), 1e-7, 1e-7);
  place(nobody, med("B"), 1e20, 1e21);
  const std::string text = Write::string_of_adequation(g);
  // An input-output port keeps its symbol; a port period follows its order.
  EXPECT_NE(text.find("\n & int [2] io data 0 3;\n"), std::string::npos) << text;
  // A first argument with a minus sign.
  EXPECT_NE(text.find("\ncalcul algorithm f <-1>(ihm  /main/x);\nscheduled: operator P1 0 0 0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nscheduled: operator P1 0 1e-07 1\n"), std::string::npos) << text;
  // No receiver.
  EXPECT_NE(text.find("\ncommunication send P1 () /main/k.o (ihm  /Send_P1_(/main/k.o));\n"
                      "scheduled: media B 0 1e+20 2\n"),
            std::string::npos)
      << text;
  // An infinite start time is written as a number that reads back infinite.
  AT::set_opn_esfs(g, nobody, std::numeric_limits<double>::infinity());
  EXPECT_NE(Write::string_of_adequation(g).find("scheduled: media B 0 1e999 2\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The reader: files written by hand after the application text of the
// fixture (its architecture "arch" is the main one).

class Result_reader : public Result_test {
 protected:
  void SetUp() override {
    Result_test::SetUp();
    dir = Cvn_fixture::scratch("result_reader");
    application = Write::application_string();
    first_line = static_cast<std::int64_t>(std::count(application.begin(), application.end(), '\n')) + 1;
  }
  // Writes the application followed by the text (its first line is
  // `first_line`) and reads it into an emptied application.
  std::optional<adequation_graph> read(const std::string& text) {
    Cvn_fixture::write_file(dir + "/app.cvn", application + text);
    Cvn_fixture::reset_application();
    Algorithm::init();
    return Read::open_corvane_file(dir + "/app.cvn");
  }
  // (line in the text, message) of the Read.Error that reading it raises.
  std::pair<std::int64_t, std::string> error_of(const std::string& text) {
    try {
      read(text);
    } catch (const Read::Error& e) {
      EXPECT_EQ(e.file(), dir + "/app.cvn");
      return {e.line() - first_line + 1, e.text()};
    }
    return {0, "(no error)"};
  }

  std::string dir, application;
  std::int64_t first_line = 0;
};

const std::string sensor_block =
    "schedules:\n"
    "operation_scheduled /main/s:\n"
    "calcul sensor s (ihm  /main/s);\n"
    "scheduled: operator P1 0 0 0\n"
    "ports:\n"
    " ! int [1] o data 0;\n";

TEST_F(Result_reader, Failures) {
  struct row {
    std::string text;
    std::int64_t line;
    std::string message;
  };
  const row rows[] = {
      // A name that no operation read so far has, at its line.
      {sensor_block + "schedule_dependences:\n strong_precedence_data /main/s.o -> /main/x.i conditions: true;\n", 8,
       "Unknown operation /main/x in the adequation result"},
      {sensor_block + "schedule_dependences:\n precedence /main/s ->\n /Send_P1_P2(/main/s.o) conditions: true;\n", 9,
       "Unknown operation /Send_P1_P2(/main/s.o) in the adequation result"},
      {sensor_block + "operation_scheduled /m:\ncommunication send P1 (P2) /main/k.o (ihm /m);\n", 8,
       "Unknown operation /main/k in the adequation result"},
      {sensor_block + "schedule_conditions\n /main/s conditions: true\n /main/t conditions: true\n", 9,
       "Unknown operation /main/t in the adequation result"},
      {sensor_block + "schedule_dependences:\n data /main/s.o -> /main/s.q conditions: true;\n", 8,
       "/main/s doesn't have any port named qof direction In"},
      {sensor_block + "schedule_conditions\n /main/s conditions: /main/s.i = 1\n", 8,
       "/main/s doesn't have any port named iof direction Out"},
      // Resources of the main architecture only.
      {"schedules:\noperation_scheduled /main/s:\ncalcul sensor s (ihm  /main/s);\nscheduled: operator Q 0 0 0\n", 4,
       "Operator Q doesn't exist."},
      {"schedules:\noperation_scheduled /main/s:\ncalcul sensor s (ihm  /main/s);\nscheduled: media N 0 0 0\n", 4,
       "Medium N doesn't exist."},
      {"operation_scheduled /main/s:\ncalcul sensor s (ihm  /main/s);\nscheduled: operator P1 0 0 0\n", 3,
       "Architecture  doesn't exist."},
      {sensor_block + "operation_scheduled /m:\ncommunication send Q (P2) /main/s.o (ihm /m);\n", 8,
       "Operator Q doesn't exist."},
      // The same block twice, refused at its second "scheduled:" line.
      {sensor_block + sensor_block.substr(11), 9,
       "The saved adequation result holds the operation /main/s twice: its block at line " +
           std::to_string(first_line + 3) + " is written again here. Launch the adequation again."},
      {sensor_block + "operation_scheduled /m:\ncommunication sync P1 (P2,P3) P3 /main/s.o (ihm /m);\n", 8,
       "A synchronisation names one operator between parentheses"},
      {sensor_block + "schedule_conditions:\n", 7, "Parse error"},
      {sensor_block + "schedule_dependences:\n precedence cond_level = /main/s -> /main/s conditions: true;\n", 8,
       "Parse error"},
  };
  for (const row& r : rows)
    EXPECT_EQ(error_of(r.text), std::make_pair(r.line, r.message)) << r.text;
}

// A schedule that contradicts its own dependences (here on P1, where f
// takes 10) is refused at the line of the start that shows it, with what to
// do; but the value of a Delay, stored in the iteration before, and the
// value of a Constant, there from the start, are read before their producer
// runs, and an operation whose duration the application does not give ends
// where it starts.
TEST_F(Result_reader, AScheduleThatContradictsItsDependencesIsRefusedAtItsLine) {
  // An operation on P1 at that start and rank, reading i and writing o.
  const auto block = [](const std::string& name, const std::string& cls, const std::string& start, int rank = 0) {
    return "operation_scheduled /main/" + name + ":\ncalcul " + cls + " (ihm  /main/" + name +
           ");\nscheduled: operator P1 " + std::to_string(rank) + " " + start +
           " 0\nports:\n ? int [1] i data 0;\n ! int [1] o data 1;\n";
  };
  const auto reading = [](const std::string& from, const std::string& to) {
    return " strong_precedence_data /main/" + from + ".o -> /main/" + to + ".i conditions: true;\n";
  };
  const std::string send = "operation_scheduled /Send_P1_P2(/main/f.o):\n"
                           "communication send P1 (P2) /main/f.o (ihm  /Send_P1_P2(/main/f.o));\n"
                           "scheduled: media B 0 5 1\nports:\n ? int [1] in data 1;\n";
  const std::string advice = " Launch the adequation again.";
  struct row {
    std::string name, text;
    std::int64_t line;  // 0: read without error
    std::string message;
  };
  const std::vector<row> rows{
      {"a reader before the end of its producer",
       "schedules:\n" + block("f", "algorithm f", "0") + block("g", "algorithm f", "5", 1) +
           "schedule_dependences:\n" + reading("f", "g"),
       10, "In the saved adequation result /main/g starts at 5, before the end of /main/f (10), on which it depends."},
      {"a reader at the end of its producer",
       "schedules:\n" + block("f", "algorithm f", "0") + block("g", "algorithm f", "10", 1) +
           "schedule_dependences:\n" + reading("f", "g"),
       0, ""},
      {"a transfer before the end of its data's producer",
       "schedules:\n" + block("f", "algorithm f", "0") + send + "schedule_dependences:\n" +
           " strong_precedence_data /main/f.o -> /Send_P1_P2(/main/f.o).in conditions: true;\n",
       10, "In the saved adequation result /Send_P1_P2(/main/f.o) starts at 5, before the end of /main/f (10), on "
           "which it depends."},
      {"a negative start", "schedules:\n" + block("f", "algorithm f", "-0.5"), 4,
       "In the saved adequation result /main/f starts at -0.5, before the schedule starts."},
      {"a Delay read before it stores",
       "schedules:\n" + block("m", "memory m", "12", 1) + block("g", "algorithm f", "0") + "schedule_dependences:\n" +
           reading("m", "g"),
       0, ""},
      {"a Constant read before its place",
       "schedules:\n" + block("k", "constant k", "12", 1) + block("g", "algorithm f", "0") + "schedule_dependences:\n" +
           reading("k", "g"),
       0, ""},
      {"a producer without a duration on its operator",
       "schedules:\n" + block("s", "sensor s", "3") + block("g", "algorithm f", "3", 1) + "schedule_dependences:\n" +
           reading("s", "g"),
       0, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(error_of(r.text), std::make_pair(r.line, r.line == 0 ? std::string("(no error)") : r.message + advice));
  }
}

// A result whose operations the architecture cannot hold where they are:
// a computation on a medium, a transfer on an operator or on a medium that
// does not join its operators; a port written twice; two operations and no
// dependences, as a result cut short before them. Each is refused at its
// line, whether or not the application has a main algorithm to compare the
// result with.
TEST_F(Result_reader, AResultTheArchitectureCannotHoldIsRefusedAtItsLine) {
  const auto block = [](const std::string& name, const std::string& resource, const std::string& ports) {
    return "operation_scheduled /main/" + name + ":\ncalcul algorithm f (ihm  /main/" + name + ");\nscheduled: " +
           resource + " 0 0 0\nports:\n" + ports;
  };
  const std::string ports = " ? int [1] i data 0;\n ! int [1] o data 1;\n";
  const auto send = [](const std::string& resource) {
    return "operation_scheduled /Send_P1_P2(/main/f.o):\ncommunication send P1 (P2) /main/f.o (ihm  "
           "/Send_P1_P2(/main/f.o));\nscheduled: " +
           resource + " 0 10 1\nports:\n ? int [1] in data 1;\n";
  };
  const std::string deps = "schedule_dependences:\n strong_precedence_data /main/f.o -> /Send_P1_P2(/main/f.o).in "
                           "conditions: true;\n";
  const std::string advice = " Launch the adequation again.";
  struct row {
    std::string name, text;
    std::int64_t line;
    std::string message;
  };
  const std::vector<row> rows{
      {"a computation on a medium", "schedules:\n" + block("f", "media B", ports) + "schedule_dependences:\n", 4,
       "In the saved adequation result /main/f is a computation placed on the medium B: a computation runs on an "
       "operator."},
      {"a transfer on an operator", "schedules:\n" + block("f", "operator P1", ports) + send("operator P2") + deps, 10,
       "In the saved adequation result /Send_P1_P2(/main/f.o) is a transfer placed on the operator P2: a transfer "
       "runs on a medium."},
      {"a transfer on a medium that does not join its operators",
       "schedules:\n" + block("f", "operator P1", ports) + send("media M") + deps, 10,
       "In the saved adequation result /Send_P1_P2(/main/f.o) is on the medium M, which does not join P1 and P2: P1 "
       "is not connected to M."},
      {"a transfer on a medium that joins its operators",
       "schedules:\n" + block("f", "operator P1", ports) + send("media B") + deps, 0, ""},
      {"a port written twice", "schedules:\n" + block("f", "operator P1", ports + " ? int [1] i data 2;\n"), 8,
       "In the saved adequation result the port i of /main/f is written twice: an operation has one line per port."},
      {"an input and an in-out port of one name",
       "schedules:\n" + block("f", "operator P1", ports + " & int [1] i data 2;\n"), 8,
       "In the saved adequation result the port i of /main/f is written twice: an operation has one line per port."},
      {"an input and an output of one name", "schedules:\n" + block("f", "operator P1", ports + " ! int [1] i data 2;\n"),
       0, ""},
      {"two operations and no dependences", "schedules:\n" + block("f", "operator P1", ports) + block("g", "operator P2", ports),
       14, "The saved adequation result ends before its dependences: it has no \"schedule_dependences:\" section."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(error_of(r.text), std::make_pair(r.line, r.line == 0 ? std::string("(no error)") : r.message + advice));
  }
}

TEST_F(Result_reader, HeadersAloneGiveNoResult) {
  EXPECT_FALSE(read("schedules:\n\nschedule_dependences:\n\nschedule_conditions\n"));
  // No result: the internal definitions are not made.
  EXPECT_THROW(Application::get_algo_definition("", "CondI"), Failure);
}

TEST_F(Result_reader, FormsTheWriterDoesNotMake) {
  const auto g = read(sensor_block +
                      // A copy suffix is part of the name; a name may be a
                      // reserved word; the old empty receiver list; an
                      // origin written "unknown"; a port order and period.
                      "operation_scheduled /main/data_2:\n"
                      "calcul algorithm f (unknown);\n"
                      "scheduled: operator P2 0 1.5 1\n"
                      "ports:\n ? int [2] in data 3 4;\n"
                      "operation_scheduled /Send_P1_(/main/s.o):\n"
                      "communication send P1 ) /main/s.o (wait //x/y);\n"
                      "scheduled: media B 0 1 2\n"
                      "ports:\n"
                      "schedule_dependences:\n"
                      " data /main/s.o -> /main/data_2.in conditions: false;\n"
                      " precedence /main/s -> /main/data_2 conditions: true & /main/s.o = -2;\n"
                      "schedule_conditions\n"
                      " /main/data_2 conditions: false\n");
  ASSERT_TRUE(g);
  const adeq_id copy = Adequation_spec::get_opn_identifier_from_path(*g, {"main", "data_2"});
  const auto& op = Adequation_spec::operation_get(*g, copy);
  EXPECT_EQ(op.t_opn_copy_index, 0);
  EXPECT_EQ(op.t_opn_origin.kind, O::Ihm);
  EXPECT_EQ(op.t_opn_origin.path, (AT::adeq_path{"main", "data_2"}));
  // The precedence ports come last.
  ASSERT_EQ(op.t_opn_ports.size(), 3u);
  EXPECT_EQ(text_of_port(op.t_opn_ports[0]), "in ? int[2] Data_Port 3 4");
  EXPECT_EQ(op.t_opn_ports[1]->name, "precedence_in");
  EXPECT_EQ(op.t_opn_ports[2]->name, "precedence_out");
  // "false" is no condition.
  EXPECT_EQ(text_of_conditions(*g, op.t_opn_conditions), "[- = -; ]");
  EXPECT_EQ(op.t_opn_code_phases.get(), (std::vector<Types::code_generation_phase>{Types::code_generation_phase::Loop}));
  EXPECT_EQ(op.t_opn_esfs, 1.5);
  EXPECT_FALSE(op.t_opn_eefs);

  const adeq_id send = Adequation_spec::get_opn_identifier_from_path(*g, {"Send_P1_(/main/s.o)"});
  const auto& sop = Adequation_spec::operation_get(*g, send);
  EXPECT_EQ(text_of_class(*g, sop.t_opn_class), "Send P1 () /main/s.o ! int[1] Data_Port 0 0");
  EXPECT_EQ(sop.t_opn_origin.kind, O::Wait);
  EXPECT_EQ(sop.t_opn_origin.path, (AT::adeq_path{"", "x", "y"}));

  const adeq_id sensor = Adequation_spec::get_opn_identifier_from_path(*g, {"main", "s"});
  const auto leaving = AT::get_opn_succ_dependences(*g, sensor).to_vector();
  ASSERT_EQ(leaving.size(), 2u);
  EXPECT_EQ(text_of_dependence(*g, leaving[0]),
            "/main/s.o ! int[1] Data_Port 0 0 -> /main/data_2.in ? int[2] Data_Port 3 4 kind 4 level -1 [] kept");
  EXPECT_EQ(text_of_conditions(*g, leaving[1].conditions), "[- = -; /main/s.o ! int[1] Data_Port 0 0 = -2; ]");
  EXPECT_EQ(leaving[1].destination_port->name, "precedence_in");
}

// Several "schedule_dependences" blocks, as a hand-made file may have: each
// block is linked in front of the ones before it, so an operation's leaving
// dependences list the later block first, each block in the order of its
// lines; the arriving ones list their sources by id upward, each source's in
// the order of its leaving ones. The neighbour lists follow the same orders.
TEST_F(Result_reader, DependenceBlocksKeepTheirOrder) {
  std::string text = sensor_block;
  int rank = 0;
  for (const char* name : {"t", "u"})
    text += Printf::sprintf("operation_scheduled /main/%s:\ncalcul sensor s (ihm  /main/%s);\n"
                            "scheduled: operator P1 %d 0 0\nports:\n ? int [1] i data 0;\n ! int [1] o data 1;\n",
                            name, name, ++rank);
  const auto g = read(text +
                      "schedule_dependences:\n"
                      " data /main/s.o -> /main/u.i conditions: true;\n"        // L0
                      " precedence /main/t -> /main/u conditions: true;\n"      // L1
                      "schedule_dependences:\n"
                      " precedence /main/s -> /main/u conditions: true;\n"      // L2
                      " data /main/t.o -> /main/u.i conditions: true;\n"        // L3
                      " precedence /main/u -> /main/s conditions: true;\n");    // L4
  ASSERT_TRUE(g);
  const auto id = [&](const char* name) { return Adequation_spec::get_opn_identifier_from_path(*g, {"main", name}); };
  const auto name_of = [&](adeq_id i) { return AT::get_opn_name(*g, i); };
  const auto line = [&](const AT::adeq_dependence& d) {
    return name_of(d.source) + "." + d.source_port->name + ">" + name_of(d.destination) + "." + d.destination_port->name;
  };
  const auto lines = [&](const AT::dependence_list& l) {
    std::vector<std::string> out;
    for (const auto& d : l) out.push_back(line(d));
    return out;
  };
  const auto names = [&](const AT::id_list& l) {
    std::vector<std::string> out;
    for (const adeq_id i : l) out.push_back(name_of(i));
    return out;
  };
  using V = std::vector<std::string>;
  // Sources first met in the lines: s, t, u; the ids go down the same way.
  EXPECT_EQ(id("s"), 2);
  EXPECT_EQ(id("t"), 1);
  EXPECT_EQ(id("u"), 0);
  const auto& s = Adequation_spec::operation_get(*g, id("s"));
  const auto& t = Adequation_spec::operation_get(*g, id("t"));
  const auto& u = Adequation_spec::operation_get(*g, id("u"));
  EXPECT_EQ(lines(s.t_opn_succ_dependences), (V{"s.precedence_out>u.precedence_in", "s.o>u.i"}));
  EXPECT_EQ(names(s.t_opn_successors), (V{"u", "u"}));
  EXPECT_EQ(lines(t.t_opn_succ_dependences), (V{"t.o>u.i", "t.precedence_out>u.precedence_in"}));
  EXPECT_EQ(lines(u.t_opn_succ_dependences), (V{"u.precedence_out>s.precedence_in"}));
  EXPECT_EQ(lines(u.t_opn_pred_dependences),
            (V{"t.o>u.i", "t.precedence_out>u.precedence_in", "s.precedence_out>u.precedence_in", "s.o>u.i"}));
  EXPECT_EQ(names(u.t_opn_predecessors), (V{"t", "t", "s", "s"}));
  EXPECT_EQ(lines(s.t_opn_pred_dependences), (V{"u.precedence_out>s.precedence_in"}));
  EXPECT_EQ(names(s.t_opn_predecessors), (V{"u"}));
  EXPECT_TRUE(t.t_opn_pred_dependences.empty());
}

// A read that records semantic errors still returns the result; a result
// in a library is read, but not kept.
// A main architecture set after the result is refused: the result keeps the
// architecture it was scheduled on, and the application saves into a file
// that reads back.
TEST_F(Result_reader, NoOtherMainArchitectureAfterTheResult) {
  const std::string other = "def architecture solo :\noperators:\n cpu P1;\n main operator P1;\nmedias:\nconnections:\n";
  std::optional<adequation_graph> g;
  try {
    read(other + sensor_block + "main architecture solo;\n");
    FAIL() << "no semantic error";
  } catch (const Read::Sem_errors& e) {
    ASSERT_EQ(e.files().size(), 1u);
    ASSERT_EQ(e.files().front().errors.size(), 1u);
    EXPECT_EQ(e.files().front().errors.front().line, first_line + 12);
    EXPECT_EQ(e.files().front().errors.front().message,
              "Main architecture solo ignored: the adequation result read before it is scheduled on the main "
              "architecture arch");
    ASSERT_TRUE(e.result());
    g = std::move(*e.result());
  }
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", "arch"}));
  const std::string saved = Write::application_string() + "\n" + Write::string_of_adequation(*g);
  Cvn_fixture::write_file(dir + "/saved.cvn", saved);
  Cvn_fixture::reset_application();
  Algorithm::init();
  const auto again = Read::open_corvane_file(dir + "/saved.cvn");
  ASSERT_TRUE(again);
  EXPECT_EQ(Write::string_of_adequation(*again), Write::string_of_adequation(*g));
  // Before the result, or naming the same architecture again, it is taken.
  EXPECT_TRUE(read(sensor_block + "main architecture arch;\n"));
  read(other + "main architecture solo;\n");
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", "solo"}));
}

TEST_F(Result_reader, SemanticErrorsCarryTheResultAndLibrariesKeepNone) {
  const std::string libs = dir + "/libs";
  std::filesystem::create_directories(libs);
  Cvn_fixture::write_file(libs + "/lib.cvn", sensor_block);
  Read::library_directories() = {libs};
  Read::update_libraries();
  try {
    read("def media link : ram;\n" + sensor_block);
    FAIL() << "no semantic errors";
  } catch (const Read::Sem_errors& e) {
    ASSERT_TRUE(e.result());
    EXPECT_EQ(Adequation_spec::graph_length(*e.result()), 1);
  }
  EXPECT_FALSE(read("include \"lib.cvn\";\n"));
  EXPECT_EQ(Adequation_spec::graph_length(*read("include \"lib.cvn\";\n" + sensor_block)), 1);
}

// ---------------------------------------------------------------------------
// Failures of the writer and saves without a result

TEST_F(Result_test, WriterFailures) {
  const auto x = calcul("x", Types::Operation{}, "f", {});
  EXPECT_EQ(App_fixture::failure_text([&] { Write::string_of_adequation(g); }),
            "Error: an operation is not scheduled on any operator: /main/x");
  place(x, opr("P1"), 0.0, 1.0);
  EXPECT_EQ(App_fixture::failure_text([&] { Write::string_of_adequation(g); }), "(no failure)");
  for (const O kind : {O::Diffuse, O::Iterate, O::Fork, O::Join}) {
    const auto y = add({"main", "y" + std::to_string(static_cast<int>(kind))}, AT::Timer{}, {},
                       AT::origin{kind, {"main", "y"}, "detail"});
    AT::set_opn_operator(g, y, opr("P2"));
    EXPECT_EQ(App_fixture::failure_text([&] { Write::string_of_adequation(g); }),
              "Error: adequation not supported with No Repetition Flatten mode");
    Adequation_spec::operation_remove(g, y);
  }
  // Nothing is written when the text cannot be made.
  const std::string file = Cvn_fixture::scratch("result_writer") + "/app.cvn";
  const auto y = calcul("y", Types::Operation{}, "f", {});
  EXPECT_THROW(Write::application_save(file, true, &g, &s), Failure);
  EXPECT_FALSE(std::filesystem::exists(file));
  place(y, opr("P1"), 1.0, 2.0);
  // Without the flag, the graph or the schedules: the application alone.
  using save = std::tuple<bool, const adequation_graph*, const Schedule::scheduler*>;
  for (const auto& [flag, graph, schedules] : {save{false, &g, &s}, save{true, nullptr, &s}, save{true, &g, nullptr}}) {
    Write::application_save(file, flag, graph, schedules);
    EXPECT_EQ(read_file(file), Write::application_string());
  }
  Write::application_save(file, true, &g, &s);
  EXPECT_EQ(read_file(file), Write::application_string() + Write::string_of_result(g, s));
}

}  // namespace
