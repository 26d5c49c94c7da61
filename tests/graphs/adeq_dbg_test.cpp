// Debug texts of the adequation graph: value printers, field printers and
// the whole-graph dump.
#include <gtest/gtest.h>

#include <sstream>

#include "graphs/adeq_dbg.hpp"
#include "graphs/adeq_fixture.hpp"

namespace {

using Adeq_fixture::adeq_id;
using Adeq_fixture::in;
using Adeq_fixture::out;
namespace AT = Adequationtypes;
using Symbolic::expression;

// Lists are joined with "; ", and an empty list or an unset optional gives an empty string, not a
// placeholder.
TEST(AdeqDbg, IdsAndResources) {
  EXPECT_EQ(Adeq_dbg::string_adeq_id(7), "[7]");
  EXPECT_EQ(Adeq_dbg::string_adeq_ids(std::vector<adeq_id>{}), "");
  EXPECT_EQ(Adeq_dbg::string_adeq_ids(std::vector<adeq_id>{3, 5}), "[3]; [5]");
  EXPECT_EQ(Adeq_dbg::string_opt_adeq_id(std::nullopt), "");
  EXPECT_EQ(Adeq_dbg::string_opt_adeq_id(4), "[4]");

  const auto p1 = Adeq_fixture::opr("P1"), p2 = Adeq_fixture::opr("P2");
  const auto bus = Adeq_fixture::medium("B");
  EXPECT_EQ(Adeq_dbg::string_oprs({p1, p2}), "P1; P2");
  EXPECT_EQ(Adeq_dbg::string_meds({bus}), "B");
  EXPECT_EQ(Adeq_dbg::string_opt_opr(std::nullopt), "");
  EXPECT_EQ(Adeq_dbg::string_opt_med(bus), "B");
  // An operator class can wrap a medium or an operator; the text is the bare name in both cases,
  // so it does not tell which one it was.
  EXPECT_EQ(Adeq_dbg::string_opr_class(Adeq_fixture::on_medium(bus)), "B");
  EXPECT_EQ(Adeq_dbg::string_opt_opr_class(Adeq_fixture::on_operator(p1)), "P1");
  EXPECT_EQ(Adeq_dbg::string_opt_opr_class(std::nullopt), "");
  EXPECT_EQ(Adeq_dbg::margin(3), "   ");
  EXPECT_EQ(Adeq_dbg::margin(0), "");
}

TEST(AdeqDbg, Expressions) {
  using namespace Symbolic;
  const expression n = Var{"n"};
  // Operands get their own parentheses, so no precedence rules are needed. Floats keep two
  // decimals, and -0.125, an exact tie in binary, becomes -0.12. The made-up operators carry "^"
  // and "!" but print as a blank, which leaves three spaces between the operands of the binary
  // one. Card adds nothing around its list.
  const struct {
    expression e;
    const char* text;
  } cases[] = {
      {n, "n"},
      {String{"hello"}, "hello"},
      {Float{2}, "2.00"},
      {Float{-0.125}, "-0.12"},
      {Binop{add_op, n, Float{2}}, "(n) + (2.00)"},
      {Binop{div_op, Binop{mul_op, n, n}, Float{3}}, "((n) * (n)) / (3.00)"},
      {Binop{bin_op{7, "^", 3}, n, n}, "(n)   (n)"},
      {Unop{neg_op, n}, "-(n)"},
      {Unop{ceil_op, Binop{sub_op, n, Float{1}}}, "%((n) - (1.00))"},
      {Unop{un_op{5, "!"}, n}, " (n)"},
      {List{{n, Float{1}, String{"s"}}}, "n;  1.00;  s"},
      {List{{}}, ""},
      {Card{List{{n, n}}}, "n;  n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Adeq_dbg::string_expr(c.e), c.text) << c.text;
  // Expressions are joined with a semicolon and two spaces, unlike the single space used for ids
  // and operators.
  EXPECT_EQ(Adeq_dbg::string_exprs(std::vector<expression>{n, Float{1}}), "n;  1.00");
  EXPECT_EQ(Adeq_dbg::string_bin_opr(sub_op), "-");
  EXPECT_EQ(Adeq_dbg::string_un_opr(ceil_op), "%");
}

// An expression nested far deeper than any call stack allows.
TEST(AdeqDbg, DeepExpression) {
  using namespace Symbolic;
  const int depth = 200000;
  expression e = Var{"x"};
  // Each pass adds "-(" in front and ")" behind, three characters per level. The finished value is
  // also destroyed at the end of the test, so its teardown has to cope with this depth as well as
  // the printer.
  for (int i = 0; i < depth; ++i) e = Unop{neg_op, e};
  const std::string text = Adeq_dbg::string_expr(e);
  // With 200000 levels this is 600001 characters, the extra one being the x.
  EXPECT_EQ(text.size(), static_cast<std::size_t>(3 * depth + 1));
  EXPECT_EQ(text.substr(0, 6), "-(-(-(");
  // The two opening characters of each level come first, which puts x at index 400000.
  EXPECT_EQ(text.find('x'), static_cast<std::size_t>(2 * depth));
  // Nothing but closing parentheses may follow x; together with the length check this fixes their
  // number at one per level.
  EXPECT_EQ(text.find_first_not_of(')', 2 * depth + 1), std::string::npos);
}

TEST(AdeqDbg, PortsAndDependences) {
  const auto p = Adeq_fixture::port("a", Types::direction::InOut, "float", 4, 2, Types::port_class::Delay_Buffer);
  // The period is set on the port afterwards because it is not among the arguments passed to the
  // fixture.
  p->period = 3;
  EXPECT_EQ(Adeq_dbg::string_port(p),
            "\n  name = a\t  direction = InOut \t  type = float\t  dim = 4\t  class = Delay_Buffer\t  order = 2\t"
            "  period = 3\t");
  // Each port text brings its own leading newline and trailing tab, so a list is plain
  // concatenation without a separator. The expected text also shows what in() and out() fill in:
  // type int, dim 1, class Data, order 0 and period 0.
  EXPECT_EQ(Adeq_dbg::string_ports(std::vector<Types::int_port_ptr>{in("i"), out("o")}),
            "\n  name = i\t  direction = In \t  type = int\t  dim = 1\t  class = Data\t  order = 0\t  period = 0\t"
            "\n  name = o\t  direction = Out \t  type = int\t  dim = 1\t  class = Data\t  order = 0\t  period = 0\t");

  // Several labels are shorter than the enumerators: Precedence_Port prints as Pred and
  // Condition_Synchro as Cond_Sync. A change to a label has to be matched here.
  const Types::port_class classes[] = {Types::port_class::Data_Port, Types::port_class::Precedence_Port,
                                       Types::port_class::Delay_Buffer, Types::port_class::Delay_Port,
                                       Types::port_class::Condition_Synchro};
  std::string all;
  for (auto c : classes) all += Adeq_dbg::string_port_class(c) + ",";
  EXPECT_EQ(all, "Data,Pred,Delay_Buffer,Delay_Port,Cond_Sync,");

  // The first half of the pair is optional: unset it prints as Data, while a number such as 2
  // prints as Cond(2). The second half is the precedence kind.
  const Types::dependence_class kinds[] = {
      Types::dependence_class::Strong_Precedence_Data, Types::dependence_class::Precedence,
      Types::dependence_class::Iterate, Types::dependence_class::Weak_Precedence_Data, Types::dependence_class::Data};
  all.clear();
  for (auto k : kinds) all += Adeq_dbg::string_dpd_class({std::nullopt, k});
  EXPECT_EQ(all, "(Data, S-Data)(Data, Pred)(Data, Iterate)(Data, W-Data)(Data, Data)");
  EXPECT_EQ(Adeq_dbg::string_dpd_class({2, Types::dependence_class::Precedence}), "(Cond(2), Pred)");

  const auto o = out("o"), i = in("i"), c = out("c");
  // The fields run from source id and port to target id and port, then class and conditions. With
  // no conditions the last "& " stays, directly before the newline.
  EXPECT_EQ(Adeq_dbg::string_dpd(Adeq_fixture::dependence(0, o, 1, i)), "[0] & o & [1] & i & (Data, S-Data) & \n");
  // The unconditioned entry in the middle prints as nothing but keeps its separator, which is
  // where the "; ;" in the expected text comes from.
  const AT::adeq_dependence conditioned = AT::new_dependence(
      4, o, 9, i, {1, Types::dependence_class::Data},
      {Adeq_fixture::cond(2, c, 1), Adeq_fixture::unconditioned(), Adeq_fixture::cond(3, c, 0)}, true);
  EXPECT_EQ(Adeq_dbg::string_dpd(conditioned), "[4] & o & [9] & i & (Cond(1), Data) & ([2].c = 1); ; ([3].c = 0)\n");
  // Every dependence text ends in its own newline, so the list again needs no separator.
  EXPECT_EQ(Adeq_dbg::string_dpds(AT::dependence_list{Adeq_fixture::dependence(0, o, 1, i), conditioned}),
            "[0] & o & [1] & i & (Data, S-Data) & \n[4] & o & [9] & i & (Cond(1), Data) & ([2].c = 1); ; ([3].c = 0)\n");

  EXPECT_EQ(Adeq_dbg::string_data({5, c}), "[5].c");
  EXPECT_EQ(Adeq_dbg::string_datas({{5, c}, {6, o}}), "[5].c; [6].o");
  EXPECT_EQ(Adeq_dbg::string_opt_data(std::nullopt), "");
  EXPECT_EQ(Adeq_dbg::string_conds({{{5, c}, 1}, {{6, o}, -2}}), "([5].c = 1); ([6].o = -2)");
  // A condition lacking either half gives an empty string here, whereas string_of_condition
  // answers "err" for the same values.
  EXPECT_EQ(Adeq_dbg::string_opt_cond(AT::adeq_condition{std::nullopt, 3}), "");
  EXPECT_EQ(Adeq_dbg::string_opt_cond(AT::adeq_condition{AT::adeq_data{5, c}, std::nullopt}), "");
}

TEST(AdeqDbg, Classes) {
  using namespace AT;
  const auto p1 = Adeq_fixture::opr("P1"), p2 = Adeq_fixture::opr("P2"), p3 = Adeq_fixture::opr("P3");
  const adeq_data d{3, out("o")};
  const Types::delay_range range{Symbolic::Float{0}, Symbolic::Var{"n"}};
  // Most classes print their name followed by their fields, while Transfer prints the name alone.
  // An empty library still keeps its place, as in "(Constant, , k)". Data uses the id and port
  // form, here [3].o, and the bounds of a delay go through the expression printer, so 0 becomes
  // 0.00.
  const struct {
    operation_class c;
    const char* text;
  } cases[] = {
      {Timer{}, "Timer"},
      {Calcul{Types::Operation{}, "lib", "f"}, "Calcul (Operation, lib, f)"},
      {Calcul{Types::Constant{}, "", "k"}, "Calcul (Constant, , k)"},
      {Calcul{Types::Delay{range}, "", "z"}, "Calcul (Delay (0.00, n), , z)"},
      {Communication{Write{d, p1}}, "Write([3].o, P1)"},
      {Communication{Read{d, p2}}, "Read([3].o, P2)"},
      {Communication{Transfer{d, p1, {p2}}}, "Transfer"},
      {Communication{Send{d, p1, {p2, p3}}}, "Send([3].o, P1, P2; P3)"},
      {Communication{Receive{d, p1, {p2, p3}, p3}}, "Receive([3].o, P1, P2; P3, P3)"},
      {Communication{Send_Synchro{p1, p2}}, "Send_Synchro(P1, P2)"},
      {Communication{Receive_Synchro{p2, p1}}, "Receive_Synchro(P2, P1)"},
      {Communication{Sync{d, p1, p2, p3}}, "Sync([3].o, P1, P2, P3)"},
      {Wait_Operator{p1, 1.0, 2.5}, "Wait_Operator(P1, 1.00, 2.50)"},
      {Wait_Medium{Adeq_fixture::medium("B"), 0.0, 1.0 / 3}, "Wait_Medium(B, 0.00, 0.33)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Adeq_dbg::string_operation_class(c.c), c.text) << c.text;

  const Types::algorithm_class algos[] = {Types::Constant{}, Types::Sensor{}, Types::Actuator{}, Types::Operation{},
                                          Types::Internal{}};
  std::string all;
  for (const auto& a : algos) all += Adeq_dbg::string_algorithm_class(a) + ",";
  EXPECT_EQ(all, "Constant,Sensor,Actuator,Operation,Internal,");

  all.clear();
  // Casting the counter relies on the enumerators being contiguous from zero with Wait as the last
  // one. An origin added after Wait would not be visited, so the bound has to move with it.
  for (int k = 0; k <= static_cast<int>(origin_kind::Wait); ++k)
    all += Adeq_dbg::string_origin({static_cast<origin_kind>(k), {}, ""}) + ",";
  EXPECT_EQ(all, "Ihm,Condition_In,Condition_Out,Explode,Implode,Synchro_Constant,Diffuse,Iterate,Fork,Join,Wait,");
  all.clear();
  for (auto p : {Types::code_generation_phase::Init, Types::code_generation_phase::Trans,
                 Types::code_generation_phase::Loop, Types::code_generation_phase::End})
    all += Adeq_dbg::string_phase(p) + ",";
  EXPECT_EQ(all, "Init,Trans,Loop,End,");
  all.clear();
  for (auto d : {Types::direction::In, Types::direction::Out, Types::direction::InOut})
    all += Adeq_dbg::string_port_dirc(d) + ",";
  EXPECT_EQ(all, "In,Out,InOut,");
}

// a -> b, with every field of b given a value of its own.
struct AdeqDbgGraph : ::testing::Test {
  void SetUp() override {
    // a is added first and gets id 0, b gets id 1. The literal zeros below and the expected texts
    // depend on that order.
    b.calcul("a").calcul("b").dep("a", "o", "b", "i");
    // The fields are written in place inside the graph. Only b is touched, so a keeps its defaults
    // and the tests can set an untouched operation against a filled one.
    auto& op = Adequation_spec::operation_get_mut(b.graph(), b.id("b"));
    op.t_opn_arguments_values = {Symbolic::Var{"n"}, Symbolic::Float{2}};
    op.t_opn_conditions = {Adeq_fixture::cond(b.id("a"), AT::port_get(b.graph(), b.id("a"), "o", Types::direction::Out), 1)};
    op.t_opn_period = 4;
    op.t_opn_copied = 3;
    op.t_opn_copy_index = 2;
    op.t_opn_cnd_opns = {0};
    // The id is repeated on purpose of the check: the printer keeps duplicates and gives "[0];
    // [0]".
    op.t_opn_req_opns = {0, 0};
    op.t_opn_operator = Adeq_fixture::on_operator(Adeq_fixture::opr("P1"));
    op.t_opn_rank = 6;
    op.t_opn_esfs = 1.5;
    op.t_opn_eefs = 2.25;
    op.t_opn_last_sched_opn = 0;
    op.t_opn_status = false;
    op.t_opn_origin = {AT::origin_kind::Explode, {"main"}, ""};
    op.t_opn_group = "grp";
    op.t_opn_alglib = "lib";
    op.t_opn_algname = "alg";
    op.t_opn_adeq_order = 8;
    op.t_opn_in_trans = true;
    op.t_opn_code_phases = {Types::code_generation_phase::Init, Types::code_generation_phase::Loop};
  }
  Adeq_fixture::builder b;
};

TEST_F(AdeqDbgGraph, FieldPrinters) {
  const auto& g = b.graph();
  // The second id is called x because b already names the builder.
  const adeq_id a = b.id("a"), x = b.id("b");
  using F = std::string (*)(const Adequation_spec::adequation_graph&, adeq_id);
  // For the untouched a, unset fields such as copied, eefs and last_sched_opn print as empty,
  // whereas period and rank show 0 and adeq_order shows -1. The one dependence appears twice, as a
  // successor of a and as a predecessor of b, with identical text.
  const struct {
    F f;
    std::string of_a, of_b;
  } cases[] = {
      {Adeq_dbg::string_opn_path, "main/a", "main/b"},
      {Adeq_dbg::string_opn_class, "Calcul (Operation, , a)", "Calcul (Operation, , b)"},
      {Adeq_dbg::string_opn_args, "", "n;  2.00"},
      {Adeq_dbg::string_opn_pred_dpds, "", "[0] & o & [1] & i & (Data, S-Data) & \n"},
      {Adeq_dbg::string_opn_succ_dpds, "[0] & o & [1] & i & (Data, S-Data) & \n", ""},
      {Adeq_dbg::string_opn_pred_opns, "", "[0]"},
      {Adeq_dbg::string_opn_succ_opns, "[1]", ""},
      {Adeq_dbg::string_opn_conds, "", "([0].o = 1)"},
      {Adeq_dbg::string_opn_period, "0", "4"},
      {Adeq_dbg::string_opn_copied, "", "3"},
      {Adeq_dbg::string_opn_copy_index, "0", "2"},
      {Adeq_dbg::string_opn_cnd_opns, "", "[0]"},
      {Adeq_dbg::string_opn_req_opns, "", "[0]; [0]"},
      {Adeq_dbg::string_opn_opr, "", "P1"},
      {Adeq_dbg::string_opn_rank, "0", "6"},
      {Adeq_dbg::string_opn_esfs, "0.00", "1.50"},
      {Adeq_dbg::string_opn_eefs, "", "2.25"},
      {Adeq_dbg::string_opn_last_sched_opn, "", "[0]"},
      {Adeq_dbg::string_opn_status, "true", "false"},
      {Adeq_dbg::string_opn_origin, "Ihm", "Explode"},
      {Adeq_dbg::string_opn_group, "", "grp"},
      {Adeq_dbg::string_opn_alglib, "", "lib"},
      {Adeq_dbg::string_opn_algname, "", "alg"},
      {Adeq_dbg::string_opn_adeq_order, "-1", "8"},
      {Adeq_dbg::string_opn_in_trans, "", "true"},
      {Adeq_dbg::string_opn_phase, "Loop", "Init; Loop"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.f(g, a), c.of_a) << c.of_a;
    EXPECT_EQ(c.f(g, x), c.of_b) << c.of_b;
  }
  // The port layout is already fixed word for word in PortsAndDependences, so comparing with the
  // list printer is enough and avoids a second copy of it.
  EXPECT_EQ(Adeq_dbg::string_opn_ports(g, a), Adeq_dbg::string_ports(AT::get_opn_ports(g, a)));
  // The error of operation_get comes through with a single level here, since the printer does not
  // wrap it with a name of its own.
  EXPECT_EQ(Adeq_fixture::failure_text([&] { Adeq_dbg::string_opn_rank(g, 42); }),
            "Internal error [Not_found (42) Adequation_spec.operation_get]");
}

TEST_F(AdeqDbgGraph, WholeGraphDump) {
  // The banner appears once, then one block per operation in id order, each opening with a blank
  // line and closing with a rule. Only id, path, class, arguments and dependences are shown, so
  // the other fields set on b leave no trace. A dependence ends in its own newline, which adds to
  // the one closing the list.
  const std::string expected =
      "\n======== ======== =============== ======== ========\n"
      "======== ======== Adeq Operations ======== ========\n"
      "======== ======== =============== ======== ========\n"
      "\n"
      "opn_id     = [0]\n"
      "path       = main/a\n"
      "class      = Calcul (Operation, , a)\n"
      "args       = \n"
      "Pred_dpds  = \n\n"
      "Succ_dpds  = \n[0] & o & [1] & i & (Data, S-Data) & \n\n"
      "\n======== ========  ======== ========\n"
      "\n"
      "opn_id     = [1]\n"
      "path       = main/b\n"
      "class      = Calcul (Operation, , b)\n"
      "args       = n;  2.00\n"
      "Pred_dpds  = \n[0] & o & [1] & i & (Data, S-Data) & \n\n"
      "Succ_dpds  = \n\n"
      "\n======== ========  ======== ========\n";
  EXPECT_EQ(Adeq_dbg::string_adeq_operations(b.graph()), expected);
  std::ostringstream s;
  Adeq_dbg::print_adeq_graph(&s, b.graph());
  // Printing to a stream adds one newline after the dump text.
  EXPECT_EQ(s.str(), expected + "\n");

  Adequation_spec::adequation_graph empty;
  testing::internal::CaptureStdout();
  // A null stream sends the dump to standard output, which is why the capture has to start before
  // this call. With no operations only the banner remains, and the blank line after it is the
  // newline added by the print function.
  Adeq_dbg::print_adeq_graph(nullptr, empty);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n======== ======== =============== ======== ========\n"
            "======== ======== Adeq Operations ======== ========\n"
            "======== ======== =============== ======== ========\n\n");
}

}  // namespace
