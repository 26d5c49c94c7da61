// The generator's view of a scheduled graph: classification, names,
// phases, partners of communications and data links, on graphs built by hand
// and on the saved results of the three kinds of media.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gencode/gen_adeq.hpp"
#include "gencode_fixture.hpp"

namespace {

namespace AT = Adequationtypes;
using namespace Gencode_fixture;
using Gen_adeq::cons_kind;
using Types::code_generation_phase;
using Types::direction;
using Types::port_class;
using Phases = std::vector<code_generation_phase>;


class Gen_adeq_view : public ::testing::Test, protected Graph {
 protected:
  Types::operator_reference_ptr P1 = opr("P1"), P2 = opr("P2"), P3 = opr("P3");
};

// One operation of every class against every classification.
TEST_F(Gen_adeq_view, Classification) {
  const auto s = calcul("s", {port("o", direction::Out)}, Types::Sensor{});
  const AT::adeq_data d = out(s);
  // The expected words stand in the order in which note() is called below, since the two are
  // compared as one string. A Write consumes the data as a communication and produces it into the
  // shared memory, so it has two words; a Read is the mirror case. A Transfer, a Timer and the
  // waits fall in no class.
  const std::vector<std::pair<adeq_id, std::string>> ops = {
      {s, "compute"},
      {calcul("k", {}, Types::Constant{}), "compute constant"},
      {calcul("z", {}, Types::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}}), "compute delay"},
      {add("t", AT::Timer{}), ""},
      {comm("w", AT::Write{d, P1}), "comm_cons shared_prod"},
      {comm("r", AT::Read{d, P2}), "comm_prod shared_cons"},
      {comm("x", AT::Transfer{d, P1, {P2}}), ""},
      {comm("se", AT::Send{d, P1, {P2}}), "comm_cons"},
      {comm("re", AT::Receive{d, P1, {P2}, P2}), "comm_prod"},
      {comm("ss", AT::Send_Synchro{P1, P2}), "no_broadcast"},
      {comm("rs", AT::Receive_Synchro{P1, P2}), "no_broadcast"},
      {comm("sy", AT::Sync{d, P1, P2, P3}), "broadcast"},
      {add("wo", AT::Wait_Operator{P1, 1.0, 2.0}), ""},
      {add("wm", AT::Wait_Medium{medium("L"), 1.0, 2.0}), ""},
  };
  for (const auto& [id, expected] : ops) {
    std::string got;
    const auto note = [&](bool b, const char* name) {
      if (b) got += got.empty() ? name : std::string(" ") + name;
    };
    note(Gen_adeq::is_compute(g, id), "compute");
    note(Gen_adeq::is_constant(g, id), "constant");
    note(Gen_adeq::is_delay(g, id), "delay");
    note(Gen_adeq::is_comm_prod(g, id), "comm_prod");
    note(Gen_adeq::is_comm_cons(g, id), "comm_cons");
    note(Gen_adeq::is_shared_prod(g, id), "shared_prod");
    note(Gen_adeq::is_shared_cons(g, id), "shared_cons");
    note(Gen_adeq::is_broadcast(g, id), "broadcast");
    note(Gen_adeq::is_no_broadcast(g, id), "no_broadcast");
    EXPECT_EQ(got, expected) << AT::get_opn_fullname(g, id);
    // The wider predicates have to agree with the narrow ones on every row, including those where
    // both sides are false.
    EXPECT_EQ(Gen_adeq::is_comm(g, id), Gen_adeq::is_comm_prod(g, id) || Gen_adeq::is_comm_cons(g, id));
    EXPECT_EQ(Gen_adeq::is_comm_shared(g, id), Gen_adeq::is_shared_prod(g, id) || Gen_adeq::is_shared_cons(g, id));
    EXPECT_EQ(Gen_adeq::is_sync(g, id), Gen_adeq::is_broadcast(g, id) || Gen_adeq::is_no_broadcast(g, id));
  }
}

// Definition names and executing operators of every class.
TEST_F(Gen_adeq_view, DefinitionNamesAndExecutingOperators) {
  const auto s = calcul("s", {port("o", direction::Out)});
  const AT::adeq_data d = out(s);
  struct row {
    adeq_id id;
    std::string def_name;
    std::string executing;  // "" when get_comm_operators fails
  };
  // The position of a row counts: the checks after the loop pick rows 1 to 5 and 7 by index, so a
  // row put in the middle would shift them. The operator that executes a communication is the one
  // that acts: the source P1 for a Send to P2 and P3, and for a Receive the last field, P3, not
  // the whole list of destinations.
  const row rows[] = {
      {s, "s", ""},
      {comm("w", AT::Write{d, P1}), "write_", "P1"},
      {comm("r", AT::Read{d, P2}), "read_", "P2"},
      {comm("se", AT::Send{d, P1, {P2, P3}}), "send_", "P1"},
      {comm("re", AT::Receive{d, P1, {P2, P3}, P3}), "recv_", "P3"},
      {comm("ss", AT::Send_Synchro{P1, P2}), "send_synchro_", "P1"},
      {comm("rs", AT::Receive_Synchro{P1, P2}), "recv_synchro_", "P2"},
      {comm("sy", AT::Sync{d, P1, P2, P3}), "sync_", "P3"},
      {add("wo", AT::Wait_Operator{P1, 1.0, 2.0}), "wait_", ""},
      {add("wm", AT::Wait_Medium{medium("L"), 1.0, 2.0}), "wait_", ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(Gen_adeq::get_def_name(g, r.id), r.def_name);
    // An empty name marks the operations for which the query throws; failure_of turns that
    // exception into its text. Computations and waits have no communicating operator.
    if (r.executing.empty())
      EXPECT_EQ(failure_of([&] { Gen_adeq::get_comm_operators(g, r.id); }), "Gen_adeq.get_comm_operators");
    else
      EXPECT_EQ(Gen_adeq::get_comm_operators(g, r.id)->name, r.executing);
  }
  // These two stand outside the table because get_def_name throws for them, while each row there
  // has a definition name.
  const auto transfer = comm("x", AT::Transfer{d, P1, {P2}});
  const auto timer = add("t", AT::Timer{});
  EXPECT_EQ(failure_of([&] { Gen_adeq::get_def_name(g, transfer); }), "Gen_adeq.get_def_name");
  EXPECT_EQ(failure_of([&] { Gen_adeq::get_def_name(g, timer); }), "Gen_adeq.get_def_name");
  EXPECT_EQ(failure_of([&] { Gen_adeq::get_comm_operators(g, transfer); }), "Gen_adeq.get_comm_operators");
  // The carried data: Write, Read, Send and Receive only.
  for (const auto& r : {rows[1], rows[2], rows[3], rows[4]}) EXPECT_EQ(Gen_adeq::get_data_comm(g, r.id).opn, s);
  for (const adeq_id id : {rows[7].id, rows[5].id, transfer, s})
    EXPECT_EQ(failure_of([&] { Gen_adeq::get_data_comm(g, id); }), "gen_adeq.get_data_comm");
  EXPECT_EQ(Gen_adeq::get_lib_name(g, s), "lib");
  EXPECT_EQ(Gen_adeq::get_lib_name(g, rows[1].id), "");
}

TEST_F(Gen_adeq_view, SuffixesAndNames) {
  const Types::algorithm_class delay = Types::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}};
  const auto plain = calcul("s", {port("o", direction::Out)});
  const auto source = calcul("r", {port("o", direction::Out)});
  // The suffix is the copy number plus one: 0 gives _1, 2 gives _3 and 3 gives _4. An operation
  // without a copy number has none, and neither has the z with a period, although its number is 1.
  const auto copy2 = add("r", AT::Calcul{Types::Operation{}, "", "f"}, {port("o", direction::Out)}, {}, {}, 2);
  const auto periodic = add("z", AT::Calcul{delay, "", "z"}, {port("o", direction::Out)}, {}, {}, 1);
  const auto unperiodic = add("z", AT::Calcul{delay, "", "z"}, {port("o", direction::Out)}, {}, {}, 3);
  AT::set_opn_copied(g, source, 0);  // present, whatever its value
  AT::set_opn_period(g, periodic, 4);
  struct row {
    adeq_id id;
    const char* suffix;
    const char* data;
    const char* alias;
  };
  // A data name joins the path, the suffix and the port: main, r, _1 and o give main_r_1_o. The
  // suffix stands before the port, and the alias has buf in the port's place.
  for (const row& r : {row{plain, "", "main_s_o", "main_s_buf"}, row{source, "_1", "main_r_1_o", "main_r_1_buf"},
                       row{copy2, "_3", "main_r_3_o", "main_r_3_buf"}, row{periodic, "", "main_z_o", "main_z_buf"},
                       row{unperiodic, "_4", "main_z_4_o", "main_z_4_buf"}}) {
    EXPECT_EQ(Gen_adeq::get_suffix(g, r.id), r.suffix);
    EXPECT_EQ(Gen_adeq::get_data_name(g, out(r.id)), r.data);
    EXPECT_EQ(Gen_adeq::get_alias_name(g, out(r.id)), r.alias);
    // Every port of an operation has the same alias.
    EXPECT_EQ(Gen_adeq::get_alias_name(g, {r.id, AT::find_precedence_port(g, r.id, direction::Out)}), r.alias);
  }
}

TEST_F(Gen_adeq_view, ArgumentValues) {
  using namespace Symbolic;
  // A list is flattened behind its length, so the list of y and z becomes "2", "y", "z". The empty
  // list leaves no entry at all, not even a length of 0. The sum is printed as n+1 without blanks.
  const auto f = add("f", AT::Calcul{Types::Operation{}, "", "f"}, {},
                     {Var{"x"}, List{{Var{"y"}, Var{"z"}}}, List{{}}, Binop{add_op, Var{"n"}, Float{1.0}}, Float{2.5}});
  EXPECT_EQ(Gen_adeq::get_args_val(g, f), (std::vector<std::string>{"x", "2", "y", "z", "n+1", "2.5"}));
  EXPECT_EQ(Gen_adeq::get_args_val(g, calcul("e")), std::vector<std::string>{});
}

TEST_F(Gen_adeq_view, PhasesAndTimes) {
  const auto c = calcul("c", {port("o", direction::Out)});
  AT::set_opn_code_phases(g, c, {code_generation_phase::Init, code_generation_phase::Loop});
  EXPECT_EQ(Gen_adeq::get_gen_phases(g, c), (Phases{code_generation_phase::Init, code_generation_phase::Loop}));
  EXPECT_FALSE(Gen_adeq::in_transient_phase(g, c));
  // Appearing in the permanent phase adds no code phase; the transient one adds Trans after the
  // operation's own phases.
  AT::make_appear_in_permanent_phase(g, c);
  EXPECT_EQ(Gen_adeq::get_gen_phases(g, c).size(), 2u);
  AT::make_appear_in_transient_phase(g, c);
  EXPECT_TRUE(Gen_adeq::in_transient_phase(g, c));
  EXPECT_EQ(Gen_adeq::get_gen_phases(g, c),
            (Phases{code_generation_phase::Init, code_generation_phase::Loop, code_generation_phase::Trans}));
  // The transient sequence is a first turn of the loop: code that does not
  // run in the loop (a Constant's, once before it) has no call there.
  for (const Phases& p : {Phases{code_generation_phase::Init},
                          Phases{code_generation_phase::Init, code_generation_phase::End}}) {
    // The operation is still marked as appearing in the transient phase from above, so the missing
    // Trans comes from the absence of Loop in p and not from the mark.
    AT::set_opn_code_phases(g, c, p);
    EXPECT_EQ(Gen_adeq::get_gen_phases(g, c), p);
  }
  // Communications and synchronisations run in the loop whatever their code
  // phases, and in the transient sequence too when they start before the
  // hyper-period in a schedule that runs past it.
  const auto r = comm("re", AT::Receive{out(c), P1, {P2}, P2});
  const auto sy = comm("sy", AT::Sync{out(c), P1, P2, P3});
  for (const adeq_id id : {r, sy}) {
    // Neither Init nor End comes back below: the given phases are replaced by Loop, not merged
    // with it. Trans joins once the operation is marked for the transient phase; the permanent
    // mark alone changes nothing.
    AT::set_opn_code_phases(g, id, {code_generation_phase::Init, code_generation_phase::End});
    EXPECT_EQ(Gen_adeq::get_gen_phases(g, id), Phases{code_generation_phase::Loop});
    AT::make_appear_in_permanent_phase(g, id);
    EXPECT_EQ(Gen_adeq::get_gen_phases(g, id), Phases{code_generation_phase::Loop});
    AT::make_appear_in_transient_phase(g, id);
    EXPECT_EQ(Gen_adeq::get_gen_phases(g, id), (Phases{code_generation_phase::Loop, code_generation_phase::Trans}));
  }
  // A synchronisation given the code phase Trans and not Loop passes a turn
  // of the transient sequence alone; a communication runs in the loop
  // whatever its code phases.
  for (const adeq_id id : {r, sy}) AT::set_opn_code_phases(g, id, {code_generation_phase::Trans});
  // Both operations carry the transient mark by now. With Trans alone as code phase, the Sync
  // loses Loop, while the Receive keeps it; giving the Sync Loop as well brings back both phases.
  EXPECT_EQ(Gen_adeq::get_gen_phases(g, sy), Phases{code_generation_phase::Trans});
  EXPECT_EQ(Gen_adeq::get_gen_phases(g, r), (Phases{code_generation_phase::Loop, code_generation_phase::Trans}));
  AT::set_opn_code_phases(g, sy, {code_generation_phase::Loop, code_generation_phase::Trans});
  EXPECT_EQ(Gen_adeq::get_gen_phases(g, sy), (Phases{code_generation_phase::Loop, code_generation_phase::Trans}));
  const auto wait = add("w", AT::Wait_Operator{P1, 0.0, 1.0});
  EXPECT_EQ(Gen_adeq::get_gen_phases(g, wait), Phases{code_generation_phase::Loop});

  // Before set_opn_eefs is called, the value reads as -1 instead of failing, unlike the operator
  // class further down, which throws until set_opn_operator has been called.
  EXPECT_EQ(Gen_adeq::get_eefs(g, c), -1.0);
  AT::set_opn_eefs(g, c, 7.5);
  AT::set_opn_esfs(g, c, 2.0);
  EXPECT_EQ(Gen_adeq::get_eefs(g, c), 7.5);
  EXPECT_EQ(Gen_adeq::get_esfs(g, c), 2.0);
  EXPECT_EQ(failure_of([&] { Gen_adeq::get_operator_class(g, c); }), "Gen_adeq.get_operator_class");
  AT::set_opn_operator(g, c, Types::Operator{P2});
  EXPECT_EQ(AT::get_opr_name(Gen_adeq::get_operator_class(g, c)), "P2");
  // An id the graph does not hold is the graph's internal error.
  EXPECT_NE(failure_of([&] { Gen_adeq::get_rank(g, 99); }).find("99"), std::string::npos);
}

TEST_F(Gen_adeq_view, PartnersOfCommunications) {
  const auto s = calcul("s", {port("o", direction::Out)});
  const auto send = comm("se", AT::Send{out(s), P1, {P2, P3}}, {port("in", direction::In), port("out", direction::Out)});
  const auto r1 = comm("r1", AT::Receive{out(s), P1, {P2, P3}, P2}, {port("in", direction::In), port("out", direction::Out)});
  const auto r2 = comm("r2", AT::Receive{out(s), P1, {P2, P3}, P3}, {port("in", direction::In), port("out", direction::Out)});
  const auto r3 = comm("r3", AT::Receive{out(s), P1, {P2, P3}, P3}, {port("in", direction::In)});
  link(out(s), in(send, "in"));
  link(out(send, "out"), in(r1, "in"));
  link(out(send, "out"), in(r2, "in"));
  precede(send, r3);  // into a precedence port: not a receiver
  // The receivers come with the last linked first: send was linked to r1 and then to r2. The
  // comparison is by sequence, so swapping the two link calls would break it. A computation gives
  // an empty list here, not an error.
  EXPECT_EQ(Gen_adeq::get_receivers(g, send), (std::vector<adeq_id>{r2, r1}));
  EXPECT_EQ(Gen_adeq::get_receivers(g, s), std::vector<adeq_id>{});
  EXPECT_EQ(Gen_adeq::get_sender(g, r1), send);
  // Two failures that differ: r3 is a Receive but has no Send linked to its data port, which gives
  // Not_found, while a Send is the wrong class of operation for the question and gets the error of
  // get_sender itself.
  EXPECT_EQ(failure_of([&] { Gen_adeq::get_sender(g, r3); }), "Not_found");
  EXPECT_EQ(failure_of([&] { Gen_adeq::get_sender(g, send); }), "gen_adeq.get_sender");

  const auto w = comm("w", AT::Write{out(s), P1}, {port("in", direction::In), port("out", direction::Out)});
  const auto rd1 = comm("rd1", AT::Read{out(s), P2}, {port("in", direction::In), port("out", direction::Out)});
  const auto rd2 = comm("rd2", AT::Read{out(s), P3}, {port("in", direction::In), port("out", direction::Out)});
  const auto c = calcul("c", {port("i", direction::In)});
  link(out(w, "out"), in(rd1, "in"));
  // A computation fed by the same port sits between the two Reads, so get_reader has to pick its
  // results by class. What is left comes in reverse link order, rd2 and then rd1.
  link(out(w, "out"), in(c, "i"));
  link(out(w, "out"), in(rd2, "in"));
  EXPECT_EQ(Gen_adeq::get_reader(g, w), (std::vector<adeq_id>{rd2, rd1}));
  EXPECT_EQ(Gen_adeq::get_writer(g, rd2), w);
  EXPECT_EQ(failure_of([&] { Gen_adeq::get_reader(g, rd1); }), "Gen_adeq.get_reader");
  EXPECT_EQ(failure_of([&] { Gen_adeq::get_writer(g, w); }), "Gen_adeq.get_writer");
  // A Read without any incoming dependence passes the class check and then finds no Write, so it
  // fails with Not_found, as the unlinked Receive did.
  const auto lone = comm("rd3", AT::Read{out(s), P3}, {port("in", direction::In)});
  EXPECT_EQ(failure_of([&] { Gen_adeq::get_writer(g, lone); }), "Not_found");
}

TEST_F(Gen_adeq_view, DataLinks) {
  const auto cnd = calcul("cnd", {port("o", direction::Out)});
  const AT::adeq_condition when1{out(cnd), 1}, when0{out(cnd), 0};
  const auto s = calcul("s", {port("o", direction::Out), port("p", direction::Out)});
  const auto f = add("f", AT::Calcul{Types::Operation{}, "", "f"}, {port("i", direction::In), port("j", direction::In)},
                     {}, {when1, AT::adeq_condition{}});
  const auto send = comm("se", AT::Send{out(s), P1, {P2}},
                         {port("in", direction::In), port("c", direction::In, port_class::Condition_Synchro)});
  link(out(s), in(f, "i"), Types::dependence_class::Strong_Precedence_Data, std::nullopt,
       {when1, when0, AT::adeq_condition{}});
  precede(s, f);
  // The number 1 makes this a condition dependence. Into a computation that number decides the
  // kind, although j is an ordinary data port; the dependence into port c of the Send has no
  // number and is a condition all the same.
  link(out(s, "p"), in(f, "j"), Types::dependence_class::Strong_Precedence_Data, 1);
  link(out(s), in(send, "in"));
  link(out(s, "p"), in(send, "c"), Types::dependence_class::Strong_Precedence_Data);
  link(out(s), in(f, "j"), Types::dependence_class::Data);

  const std::vector<Gen_adeq::data_link> links = Gen_adeq::get_datas(g, s);
  // Six dependences leave s and four give a link. The links follow the order in which the
  // dependences were made, unlike get_receivers and get_reader, so rows[] can be matched by index;
  // the ASSERT stops the test before the loop could index past rows[].
  ASSERT_EQ(links.size(), 4u);  // the precedence and the Data dependences give none
  struct expected {
    std::string port;
    adeq_id cons;
    std::string cons_port;
    cons_kind kind;
    std::size_t conds;
  };
  const expected rows[] = {
      // f runs under cnd = 1: of the dependence's conditions only cnd = 0 is left.
      {"o", f, "i", cons_kind::Data, 1},
      // A condition dependence into a computation.
      {"p", f, "j", cons_kind::Cond, 0},
      {"o", send, "in", cons_kind::Data, 0},
      // Into a communication, the port decides.
      {"p", send, "c", cons_kind::Cond, 0},
  };
  for (std::size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(links[i].data.opn, s);
    EXPECT_EQ(links[i].data.port->name, rows[i].port);
    EXPECT_EQ(links[i].prod, s);
    EXPECT_EQ(links[i].cons_opn, rows[i].cons);
    EXPECT_EQ(links[i].cons_port->name, rows[i].cons_port);
    EXPECT_EQ(links[i].kind, rows[i].kind) << i;
    EXPECT_EQ(links[i].cons_cond.size(), rows[i].conds) << i;
  }
  // Shows which condition was left, as the loop compares just their number. Two conditions are
  // equal when both the data and the value match: the next two lines change one of them at a time.
  EXPECT_TRUE(Gen_adeq::equal_cond(links[0].cons_cond[0], {out(cnd), 0}));
  EXPECT_FALSE(Gen_adeq::equal_cond({out(cnd), 1}, {out(cnd), 0}));
  EXPECT_FALSE(Gen_adeq::equal_cond({out(cnd), 1}, {out(s), 1}));
  // f was built with two conditions; the default-constructed one is dropped, leaving cnd = 1.
  EXPECT_EQ(Gen_adeq::get_conds(g, f).size(), 1u);
  // A Send has no links of its own; a computation without successors none.
  EXPECT_TRUE(Gen_adeq::get_datas(g, send).empty());
  EXPECT_TRUE(Gen_adeq::get_datas(g, f).empty());
}

TEST(Gen_adeq_ports, PortsAndDependenceClasses) {
  using C = port_class;
  // Two of the five port classes hold data. The direction has to match too: without a second
  // argument an In port is expected, so the same Out port is refused at first and accepted when
  // Out is asked for.
  for (const C c : {C::Data_Port, C::Precedence_Port, C::Delay_Buffer, C::Delay_Port, C::Condition_Synchro}) {
    const bool data = c == C::Data_Port || c == C::Delay_Port;
    EXPECT_EQ(Gen_adeq::is_data_port(port("p", direction::In, c)), data);
    EXPECT_FALSE(Gen_adeq::is_data_port(port("p", direction::Out, c)));
    EXPECT_EQ(Gen_adeq::is_data_port(port("p", direction::Out, c), direction::Out), data);
    EXPECT_EQ(Gen_adeq::is_cond_port(port("p", direction::In, c)), c == C::Condition_Synchro);
    EXPECT_FALSE(Gen_adeq::is_cond_port(port("p", direction::InOut, c)));
  }
  // The two predicates look at different halves of the pair: a number is enough for a condition,
  // even with the class Precedence, and the data test goes by the class, so {2,
  // Strong_Precedence_Data} counts as data despite its number.
  EXPECT_TRUE(Gen_adeq::is_cond_dpd_class({2, Types::dependence_class::Precedence}));
  EXPECT_FALSE(Gen_adeq::is_cond_dpd_class({std::nullopt, Types::dependence_class::Strong_Precedence_Data}));
  EXPECT_TRUE(Gen_adeq::is_data_dpd_class({2, Types::dependence_class::Strong_Precedence_Data}));
  EXPECT_FALSE(Gen_adeq::is_data_dpd_class({std::nullopt, Types::dependence_class::Weak_Precedence_Data}));
  // A condition without data is dropped even when it holds a value, here 1.
  EXPECT_TRUE(Gen_adeq::filter_conds({AT::adeq_condition{}, AT::adeq_condition{std::nullopt, 1}}).empty());
}

// ---------------------------------------------------------------------------
// Saved results

using Gen_adeq_saved = Saved;

TEST_F(Gen_adeq_saved, PointToPoint) {
  const adequation_graph g = load("sampp.cvn");
  const adeq_id s = opn(g, "main/s"), c = opn(g, "main/c"), a = opn(g, "main/a");
  const adeq_id send = opn(g, "Send_P1_P2(/main/s.o)"), receive = opn(g, "Receive_P1_P2(/main/s.o)");
  const adeq_id send2 = opn(g, "Send_P2_P3(/main/c.o)"), receive2 = opn(g, "Receive_P2_P3(/main/c.o)");
  // The operation is named s and its definition sense; the table of hand-built operations above
  // uses one name for both and could not tell them apart.
  EXPECT_EQ(Gen_adeq::get_def_name(g, s), "sense");
  EXPECT_EQ(Gen_adeq::get_def_name(g, c), "compute");
  EXPECT_EQ(Gen_adeq::get_def_name(g, send), "send_");
  EXPECT_EQ(Gen_adeq::get_def_name(g, receive2), "recv_");
  EXPECT_EQ(Gen_adeq::get_args_val(g, c), std::vector<std::string>{"3"});
  EXPECT_EQ(Gen_adeq::get_data_name(g, {s, AT::port_get(g, s, "o", direction::Out)}), "main_s_o");
  EXPECT_EQ(Gen_adeq::get_comm_operators(g, send)->name, "P1");
  EXPECT_EQ(Gen_adeq::get_comm_operators(g, receive)->name, "P2");
  EXPECT_EQ(Gen_adeq::get_comm_operators(g, send2)->name, "P2");
  EXPECT_EQ(Gen_adeq::get_receivers(g, send), std::vector<adeq_id>{receive});
  EXPECT_EQ(Gen_adeq::get_sender(g, receive2), send2);
  EXPECT_EQ(AT::get_opr_name(Gen_adeq::get_operator_class(g, receive)), "L1");
  EXPECT_EQ(Gen_adeq::get_rank(g, receive), 1);
  // Every data link carries the value of the computation it comes from.
  const struct {
    adeq_id from;
    adeq_id data;
    adeq_id to;
  } chain[] = {{s, s, send}, {send, s, receive}, {receive, s, c}, {c, c, send2}, {send2, c, receive2}, {receive2, c, a}};
  for (const auto& step : chain) {
    const auto links = Gen_adeq::get_datas(g, step.from);
    // For a Send row the fields data and to are not looked at. What follows a Send is asked
    // through get_receivers instead.
    if (Gen_adeq::is_comm_cons(g, step.from)) {
      EXPECT_TRUE(links.empty());  // a Send has no links
      continue;
    }
    ASSERT_EQ(links.size(), 1u) << AT::get_opn_fullname(g, step.from);
    EXPECT_EQ(links[0].data.opn, step.data);
    EXPECT_EQ(links[0].data.port->name, "o");
    EXPECT_EQ(links[0].cons_opn, step.to);
    EXPECT_EQ(links[0].kind, cons_kind::Data);
    EXPECT_TRUE(links[0].cons_cond.empty());
  }
}

TEST_F(Gen_adeq_saved, BroadcastingMultipoint) {
  const adequation_graph g = load("sammp_broadcast.cvn");
  const adeq_id send = opn(g, "Send_P1_P2,P3(/main/s.o)");
  const adeq_id to_p2 = opn(g, "Receive_P1_P2(/main/s.o)"), to_p3 = opn(g, "Receive_P1_P3(/main/s.o)");
  // Its leaving dependences go to P2's receive, then P3's: the receivers come
  // the other way round.
  EXPECT_EQ(Gen_adeq::get_receivers(g, send), (std::vector<adeq_id>{to_p3, to_p2}));
  EXPECT_EQ(Gen_adeq::get_sender(g, to_p3), send);
  EXPECT_EQ(Gen_adeq::get_comm_operators(g, to_p3)->name, "P3");
  EXPECT_EQ(Gen_adeq::get_data_comm(g, to_p3).opn, opn(g, "main/s"));
  EXPECT_EQ(Gen_adeq::get_datas(g, to_p3).at(0).cons_opn, opn(g, "main/d"));
  const adeq_id back = opn(g, "Receive_P2_P1(/main/c.o)");
  EXPECT_EQ(Gen_adeq::get_datas(g, back).at(0).data.port->type_name, "float");
  EXPECT_EQ(Gen_adeq::get_gen_phases(g, back), Phases{code_generation_phase::Loop});
}

TEST_F(Gen_adeq_saved, SharedMemory) {
  const adequation_graph g = load("ram.cvn");
  const adeq_id s = opn(g, "main/s");
  const adeq_id write = opn(g, "Write_P1(/main/s.o)");
  const adeq_id read2 = opn(g, "Read_P2(/main/s.o)"), read3 = opn(g, "Read_P3(/main/s.o)");
  EXPECT_TRUE(Gen_adeq::is_shared_prod(g, write));
  EXPECT_TRUE(Gen_adeq::is_shared_cons(g, read2));
  EXPECT_EQ(Gen_adeq::get_def_name(g, write), "write_");
  EXPECT_EQ(Gen_adeq::get_def_name(g, read3), "read_");
  // As with a Send, the consumers come in the reverse of the order of the leaving dependences;
  // get_datas below gives read2 before read3 for the same Write.
  EXPECT_EQ(Gen_adeq::get_reader(g, write), (std::vector<adeq_id>{read3, read2}));
  EXPECT_EQ(Gen_adeq::get_writer(g, read3), write);
  EXPECT_EQ(Gen_adeq::get_comm_operators(g, write)->name, "P1");
  EXPECT_EQ(Gen_adeq::get_comm_operators(g, read3)->name, "P3");
  // A Write has links, being a producer into the memory: both carry s.o.
  const auto links = Gen_adeq::get_datas(g, write);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ((std::vector<adeq_id>{links[0].cons_opn, links[1].cons_opn}), (std::vector<adeq_id>{read2, read3}));
  for (const auto& l : links) EXPECT_EQ(l.data.opn, s);
  // The callback ignores the operation and passes on its accumulator plus one, so the fold from 0
  // counts the operations of the graph, communications included.
  const int count = Gen_adeq::fold([](adeq_id, const AT::adeq_operation&, int n) { return n + 1; }, g, 0);
  EXPECT_EQ(count, 9);
}

}  // namespace
