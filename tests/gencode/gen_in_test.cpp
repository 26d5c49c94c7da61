// The input model: data and consumers, in-operations, waits of the
// transient phase and the whole model, on scheduled graphs built operation
// by operation and on the saved results. Orders are those of the default
// tables unless a test says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "gencode/gen_archi.hpp"
#include "gencode/gen_in.hpp"
#include "gencode_fixture.hpp"

namespace {

namespace AT = Adequationtypes;
using namespace Gencode_fixture;
using Gen_adeq::cons_kind;
using Gen_in::phase_kind;
using Tmap::key;
using Types::code_generation_phase;
using Types::direction;
using Types::port_class;
using Keys = std::vector<key>;
using Texts = std::vector<std::string>;

// "name prod/org [opn kind port rank, ...]" of each data, by id.
Texts datas_of(const Gen_in::datas_table& t) {
  Texts out;
  for (key id = 1; id <= Tmap::card(t); ++id) {
    const Gen_in::data& d = Gen_in::get_data(t, id);
    std::string s = d.name + " " + std::to_string(d.prod) + "/" + std::to_string(d.org) + " [";
    for (std::size_t i = 0; i < d.cons.size(); ++i) {
      const Gen_in::consumer& c = d.cons[i];
      s += (i ? ", " : "") + std::to_string(c.opn) + (c.kind == cons_kind::Data ? " Data " : " Cond ") + c.port + " " +
           std::to_string(c.rank);
    }
    s += "]";
    if (d.alias) s += " alias " + *d.alias;
    out.push_back(s);
  }
  return out;
}

using Scene = Gencode_fixture::Scene;

// ---------------------------------------------------------------------------
// Data and consumers

TEST_F(Scene, DataOfLinks) {
  const adeq_id s = comp("s", P1, 0, {out_port("o", 0, 4)}, Types::Sensor{});
  const auto [send, receive] = transfer(out(s), P1, P2, 0);
  const adeq_id c1 = comp("c1", P2, 0, {in_port("i", 1)});
  const adeq_id c2 = comp("c2", P2, 1, {in_port("x"), in_port("i", 2)});
  link(out(receive, "out"), in(c1));
  link(out(receive, "out"), in(c2));
  link(out(receive, "out"), in(c1));  // the same consumer again: nothing new
  const Gen_in::datas_table t = Gen_in::create_datas(g);
  EXPECT_EQ(datas_of(t), (Texts{"main_s_o 0/0 [1 Data in 0]", "main_s_o 2/0 [3 Data i 1, 4 Data i 2]"}));
  EXPECT_EQ(Gen_in::get_data_typ(t, 2), "int");
  EXPECT_EQ(Gen_in::get_data_size(t, 2), 4);
  EXPECT_EQ(Gen_in::get_data_rank(t, 2), 0);
  EXPECT_EQ(Gen_in::get_data_consumers(t, 2), (std::vector<adeq_id>{c1, c2}));
  // The two differ by producer only.
  EXPECT_TRUE(Gen_in::equal_data_org(Gen_in::get_data(t, 1), Gen_in::get_data(t, 2)));
  EXPECT_FALSE(Gen_in::equal_data(Gen_in::get_data(t, 1), Gen_in::get_data(t, 2)));
  EXPECT_EQ(Gen_in::lookup_data(t, Gen_in::get_data(t, 2)), 2);
  EXPECT_EQ(failure_of([&] { Gen_in::get_data_id(t, Gen_in::data{}); }), "Gen_in.get_data_id :\nData not found");
  // Who reads and writes what.
  EXPECT_EQ(Gen_in::get_adeq_data_consumed(t, c2), Keys{2});
  EXPECT_EQ(Gen_in::get_adeq_data_produced(t, receive), Keys{2});
  EXPECT_EQ(Gen_in::get_adeq_data_consumed(t, send), Keys{1});
  EXPECT_EQ(Gen_in::get_adeq_data(t, c1, out(s)), 2);
  EXPECT_EQ(Gen_in::get_adeq_data(t, s, out(s)), 1);
  EXPECT_EQ(Gen_in::get_adeq_sync_datas(t, out(s)), 1);
  EXPECT_EQ(failure_of([&] { Gen_in::get_adeq_data(t, c1, out(receive, "out")); }),
            "There is no data id consumed by the (adeq) operation id [3], that correspends to (adeq) data ([2], out)");
  EXPECT_EQ(failure_of([&] { Gen_in::get_adeq_sync_datas(t, out(receive, "out")); }),
            "There is no data id correspends to (adeq) data ([2], out)");
  EXPECT_EQ(failure_of([&] { Gen_in::find_adeq_data_consumer(Gen_in::get_data_cons(t, 2), send); }),
            "Gen_in.find_adeq_data_consumer :\nThe (adeq) operation id [1] is not data consumer");
  EXPECT_EQ(failure_of([&] { Gen_in::find_adeq_cond_consumer(Gen_in::get_data_cons(t, 2), c1); }),
            "Gen_in.find_adeq_cond_consumer :\nThe (adeq) operation id [3] is not condition consumer");
  EXPECT_TRUE(Gen_in::is_data_consumer(Gen_in::get_data_cons(t, 2), c1));
  EXPECT_FALSE(Gen_in::is_cond_consumer(Gen_in::get_data_cons(t, 2), c1));
}

TEST_F(Scene, WriteAndReadNamesAndDelayAliases) {
  const Types::algorithm_class delay = Types::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}};
  const adeq_id d = comp("d", P1, 0, {out_port("o")}, delay);
  const auto [send, receive] = transfer(out(d), P1, P2, 0);
  const adeq_id a = comp("a", P2, 0, {in_port("i")});
  link(out(receive, "out"), in(a));
  const adeq_id w = comm("w", AT::Write{out(d), P1}, {in_port("in"), out_port("out")});
  const adeq_id r = comm("r", AT::Read{out(d), P2}, {in_port("in"), out_port("out")});
  const adeq_id b = comp("b", P2, 1, {in_port("i")});
  link(out(d), in(w, "in"));
  link(out(w, "out"), in(r, "in"));
  link(out(r, "out"), in(b));
  (void)send;
  // The Delay's own output shares its state buffer; the copies made on P2 and
  // in the shared memory do not.
  EXPECT_EQ(datas_of(Gen_in::create_datas(g)),
            (Texts{"main_d_o 0/0 [1 Data in 0, 4 Data in 0] alias main_d_buf", "main_d_o 2/0 [3 Data i 0]",
                   "_smain_d_o 4/0 [5 Data in 0]", "main_d_o 5/0 [6 Data i 0]"}));
}

TEST_F(Scene, ConstantConditions) {
  const adeq_id k = comp("k", P1, 0, {out_port("v")}, Types::Constant{});
  const adeq_id y = comp("y", P1, 1, {in_port("i")});
  const adeq_id x = add("x", AT::Calcul{Types::Operation{}, "", "x"}, {in_port("i")}, {}, {{out(k, "v"), 1}});
  place(x, on(P1), 2);
  link(out(k, "v"), in(y));
  const adeq_id z = add("z", AT::Calcul{Types::Operation{}, "", "z"}, {}, {}, {{out(k, "v"), 0}});
  place(z, on(P1), 3);
  const Gen_in::datas_table t = Gen_in::create_datas(g);
  // The link and the two conditions make one data, consumers in the order
  // their operations were visited.
  EXPECT_EQ(datas_of(t), Texts{"main_k_v 0/0 [1 Data i 0, 2 Cond Unknown -1, 3 Cond Unknown -1]"});
  EXPECT_EQ(Gen_in::get_adeq_cond_consumed(t, x), Keys{1});
  EXPECT_TRUE(Gen_in::get_adeq_data_consumed(t, x).empty());
  EXPECT_EQ(Gen_in::get_adeq_data(t, z, out(k, "v")), 1);
  // A Constant has no conditions even in a conditioned alternative.
  AT::set_opn_conditions(g, k, AT::adeq_conditions{{AT::adeq_condition{out(k, "v"), 1}}});
  const Gen_in::gencode_in m = input();
  EXPECT_TRUE(Gen_in::get_gcin_opn_conds(m, Gen_in::get_gcin_adeq_in_opn(m, k)).empty());
  EXPECT_EQ(Gen_in::get_gcin_opn_conds(m, Gen_in::get_gcin_adeq_in_opn(m, x)), (std::vector<Gen_in::in_cond>{{1, 1}}));
}

TEST(Gen_in_datas, EmptyGraphsAndLoneOperations) {
  Gencode_fixture::Graph none;
  EXPECT_EQ(Tmap::card(Gen_in::create_datas(none.g)), 0);
  // An output that feeds nothing is still an argument of the call: a data
  // without consumers.
  const adeq_id alone = none.calcul("alone", {port("o", direction::Out)});
  const Gen_in::datas_table t = Gen_in::create_datas(none.g);
  ASSERT_EQ(Tmap::card(t), 1);
  const std::vector<key> produced = Gen_in::get_adeq_data_produced(t, alone);
  ASSERT_EQ(produced.size(), 1u);
  EXPECT_EQ(Gen_in::get_data_port(t, produced[0]), "o");
  EXPECT_TRUE(Gen_in::get_data_cons(t, produced[0]).empty());
}

// Sorting keeps the order of data read through ports of equal order; the
// lists of a table come in its fold order, the first match in its iteration
// order.
TEST_F(Scene, OrdersOfTheQueries) {
  for (const Tmap::implementation impl : {Tmap::implementation::patricia, Tmap::implementation::array}) {
    Tables tables(impl);
    Gencode_fixture::Graph h;
    const adeq_id a = h.calcul("a", {out_port("o")}), b = h.calcul("b", {out_port("o")});
    const adeq_id c = h.calcul("c", {out_port("o")});
    const adeq_id f = h.calcul("f", {in_port("x", 1), in_port("y", 0), in_port("z", 1)});
    h.link(h.out(a), h.in(f, "x"));
    h.link(h.out(b), h.in(f, "y"));
    h.link(h.out(c), h.in(f, "z"));
    const Gen_in::datas_table t = Gen_in::create_datas(h.g);
    const Keys consumed = Gen_in::get_adeq_data_consumed(t, f);
    EXPECT_EQ(consumed, impl == Tmap::implementation::patricia ? (Keys{3, 1, 2}) : (Keys{1, 2, 3}));
    EXPECT_EQ(Gen_in::sort_consumed_data(t, f, {1, 2, 3}), (Keys{2, 1, 3}));
    EXPECT_EQ(Gen_in::sort_consumed_data(t, f, {3, 2, 1}), (Keys{2, 3, 1}));
    // A Write reads one data of origin s.o and writes another: the first in
    // iteration order is 2 by default, 1 with the array tables.
    const adeq_id s = h.calcul("s", {out_port("o")});
    const adeq_id w = h.comm("w", AT::Write{h.out(s), P1}, {in_port("in"), out_port("out")});
    const adeq_id r = h.comm("r", AT::Read{h.out(s), P2}, {in_port("in"), out_port("out")});
    h.link(h.out(s), h.in(w, "in"));
    h.link(h.out(w, "out"), h.in(r, "in"));
    const Gen_in::datas_table u = Gen_in::create_datas(h.g);
    const key read = Gen_in::get_adeq_data_consumed(u, w).at(0), written = Gen_in::get_adeq_data_produced(u, w).at(0);
    const Keys both = Tmap::keys(u);
    const bool read_first = std::find(both.begin(), both.end(), read) < std::find(both.begin(), both.end(), written);
    EXPECT_EQ(Gen_in::get_adeq_data(u, w, h.out(s)), read_first ? read : written);
  }
}

// ---------------------------------------------------------------------------
// In-operations

TEST_F(Scene, NamesKindsAndPhases) {
  const adeq_id f = comp("f", P1, 0, {}, Types::Operation{}, "L");
  const adeq_id h = comp("h", P1, 1, {});
  const adeq_id k = comp("k", P1, 2, {out_port("o")}, Types::Constant{});
  const auto [send, receive] = transfer(out(k), P1, P2, 0);
  AT::set_opn_code_phases(g, f, {code_generation_phase::Init, code_generation_phase::Loop});
  AT::make_appear_in_transient_phase(g, f);
  AT::set_opn_code_phases(g, receive, {code_generation_phase::Init});
  const Gen_in::gencode_in m = input();
  struct row {
    adeq_id id;
    const char* name;
    Gen_in::opn_kind kind;
    std::vector<phase_kind> phases;
  };
  for (const row& r : {row{f, "L_f", Gen_in::opn_kind::Compute, {phase_kind::Init, phase_kind::Loop, phase_kind::Trans}},
                       row{h, "h", Gen_in::opn_kind::Compute, {phase_kind::Loop}},
                       row{k, "k", Gen_in::opn_kind::Constant, {phase_kind::Loop}},
                       row{send, "send_", Gen_in::opn_kind::Send, {phase_kind::Loop}},
                       row{receive, "recv_", Gen_in::opn_kind::Receive, {phase_kind::Loop}}}) {
    const key i = Gen_in::get_gcin_adeq_in_opn(m, r.id);
    EXPECT_EQ(Gen_in::get_gcin_opn_name(m, i), r.name);
    EXPECT_EQ(Gen_in::get_gcin_opn_kind(m, i), r.kind);
    EXPECT_EQ(Gen_in::get_gcin_opn_phase(m, i), r.phases) << r.name;
    EXPECT_EQ(Gen_in::get_gcin_opn_adeq(m, i), r.id);
    EXPECT_EQ(Gen_in::get_gcin_opn_loop(m, i), -1);
    EXPECT_EQ(Gen_in::get_gcin_opn_origin(m, i), Gen_in::opn_origin::Ihm);
  }
  const key fi = Gen_in::get_gcin_adeq_in_opn(m, f);
  EXPECT_EQ(Gen_in::get_gcin_opn_lib(m, fi), "L");
  EXPECT_EQ(Gen_in::get_gcin_opn_def(m, fi), "f");
  EXPECT_EQ(Gen_in::get_gcin_opn_ref(m, fi), (Texts{"main", "f"}));
  EXPECT_TRUE(Gen_archi::equal_support(Gen_in::get_gcin_opn_support(m, fi), Gen_archi::Opr{1}));
  // In-operations follow the operation ids.
  EXPECT_EQ(Gen_in::get_in_opn_adeq(m.opns, 4), 3);
  for (const auto& [kind, name] : std::vector<std::pair<Gen_in::opn_kind, std::string>>{
           {Gen_in::opn_kind::Write, "write"}, {Gen_in::opn_kind::Read, "read"}, {Gen_in::opn_kind::Sync, "sync"}}) {
    EXPECT_EQ(Gen_in::is_comm(kind), kind != Gen_in::opn_kind::Sync) << name;
    EXPECT_EQ(Gen_in::is_sync(kind), kind == Gen_in::opn_kind::Sync) << name;
    EXPECT_EQ(Gen_in::is_comm_shared(kind), kind != Gen_in::opn_kind::Sync) << name;
  }
  EXPECT_EQ(Gen_in::string_phase_kind(phase_kind::Trans), "Trans");
}

// The times of a communication span its sender and its receivers.
TEST_F(Scene, TimesOfCommunications) {
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const adeq_id send = comm("se", AT::Send{out(s), P1, {P2}}, {in_port("in"), out_port("out")});
  const adeq_id r1 = comm("r1", AT::Receive{out(s), P1, {P2}, P2}, {in_port("in"), out_port("out")});
  const adeq_id r2 = comm("r2", AT::Receive{out(s), P1, {P2}, P2}, {in_port("in"), out_port("out")});
  AT::set_opn_period(g, send, 3);
  AT::set_opn_esfs(g, send, 10.0);
  AT::set_opn_esfs(g, r1, 10.5);
  AT::set_opn_esfs(g, r2, 11.0);
  const Gen_in::args parties = Gen_in::Args_comm{{Gen_archi::Opr{1}, send}, {{Gen_archi::Opr{1}, r1}, {Gen_archi::Opr{1}, r2}}};
  // No end time known: the latest start of a receiver.
  Gen_in::times t = Gen_in::get_opn_adeq_times(g, send, parties);
  EXPECT_EQ(t.start, 10.0);
  EXPECT_EQ(t.stop, 11.0);
  EXPECT_EQ(t.period, 3);
  AT::set_opn_eefs(g, send, 12.0);
  AT::set_opn_eefs(g, r1, 12.5);
  AT::set_opn_eefs(g, r2, 13.0);
  t = Gen_in::get_opn_adeq_times(g, send, parties);
  EXPECT_TRUE(Gen_in::equal_times_type(t, {10.0, 13.0, 3}));
  // Any other operation: its own times.
  AT::set_opn_eefs(g, s, 4.0);
  EXPECT_TRUE(Gen_in::equal_times_type(Gen_in::get_opn_adeq_times(g, s, Gen_in::Args_comp{}), {0.0, 4.0, 0}));
  // A communication without receiver and without end time has no stop time.
  const adeq_id lone = comm("lone", AT::Send{out(s), P1, {P2}});
  EXPECT_EQ(failure_of([&] { Gen_in::get_opn_adeq_times(g, lone, Gen_in::Args_comm{{Gen_archi::Opr{1}, lone}, {}}); }),
            "Internal error [Gen_in.get_opn_adeq_times #" + std::to_string(lone) + "]");
}

TEST_F(Scene, InputsOutputsAndConditions) {
  const adeq_id k = comp("k", P1, 0, {out_port("v")}, Types::Constant{});
  const adeq_id s = comp("s", P1, 1, {out_port("o", 0), out_port("p", 1)});
  const adeq_id x = comp("x", P1, 2, {in_port("b", 1), in_port("a", 0), in_port("c", 2)});
  const AT::adeq_condition when1{out(k, "v"), 1};
  // x reads s.p always, s.o only when k.v = 1, and k.v as a condition.
  link(out(s, "o"), in(x, "a"), Types::dependence_class::Strong_Precedence_Data, std::nullopt, {when1});
  link(out(s, "p"), in(x, "b"));
  link(out(k, "v"), in(x, "c"), Types::dependence_class::Strong_Precedence_Data, 1);
  const Gen_in::gencode_in m = input();
  const key xi = Gen_in::get_gcin_adeq_in_opn(m, x), si = Gen_in::get_gcin_adeq_in_opn(m, s);
  const key so = Gen_in::get_adeq_data(m.datas, x, out(s, "o")), sp = Gen_in::get_adeq_data(m.datas, x, out(s, "p"));
  const key kv = Gen_in::get_adeq_data(m.datas, x, out(k, "v"));
  // Inputs by the order of the ports that read them; the condition input in
  // no list.
  EXPECT_EQ(Gen_in::get_gcin_opn_data_in(m, xi), (Keys{so, sp}));
  EXPECT_EQ(Gen_in::get_gcin_opn_data_out(m, si), (Keys{so, sp}));
  ASSERT_EQ(Gen_in::get_gcin_opn_cond_cons(m, xi).size(), 1u);
  EXPECT_EQ(Gen_in::get_gcin_opn_cond_cons(m, xi)[0].second, so);
  EXPECT_EQ(Gen_in::get_gcin_opn_cond_cons(m, xi)[0].first, (std::vector<Gen_in::in_cond>{{kv, 1}}));
  EXPECT_EQ(Gen_in::get_cond_cons(m.datas, g, x, so), (std::vector<Gen_in::in_cond>{{kv, 1}}));
  EXPECT_EQ(failure_of([&] { Gen_in::get_cond_cons(m.datas, g, x, kv); }), "Gen_in.get_cond_cons");
  const Keys consumed = Gen_in::get_gcin_consumed_datas(m, xi);
  EXPECT_EQ(consumed.back(), kv);  // inputs first, then the condition
  EXPECT_EQ(consumed, Gen_in::get_opn_consumed_datas(m.datas, m.opns, xi));
}

TEST_F(Scene, WaitsOfTheTransientPhase) {
  const adeq_id a = comp("a", P1, 0, {});
  const adeq_id b = comp("b", P1, 1, {});
  const adeq_id c = comp("c", P1, 2, {});
  const adeq_id e = comp("e", P1, 3, {});
  const adeq_id p2 = comp("p2", P2, 0, {});
  AT::make_appear_in_transient_phase(g, a);
  AT::set_opn_code_phases(g, c, {code_generation_phase::Init});
  AT::set_opn_eefs(g, b, 4.5);
  AT::set_opn_esfs(g, e, 5.0);  // after b: overlapping, they would take one wait
  AT::set_opn_conditions(g, e, AT::adeq_conditions{{AT::adeq_condition{}}});
  const Gen_in::gencode_in m = input();
  // P1 has an operation in the transient phase: its loop-only operations b
  // and e get a wait each; P2 has none.
  EXPECT_EQ(Tmap::card(m.opns), 7);
  const std::optional<key> wb = Gen_in::get_gcin_adeq_in_opn_loop(m, b);
  ASSERT_TRUE(wb);
  EXPECT_FALSE(Gen_in::get_gcin_adeq_in_opn_loop(m, a));
  EXPECT_FALSE(Gen_in::get_gcin_adeq_in_opn_loop(m, c));
  EXPECT_TRUE(Gen_in::get_gcin_adeq_in_opn_loop(m, e));
  EXPECT_FALSE(Gen_in::get_gcin_adeq_in_opn_loop(m, p2));
  const Gen_in::in_opn& w = Gen_in::get_gcin_opn(m, *wb);
  EXPECT_EQ(w.adeq, -1);
  EXPECT_EQ(w.loop, b);
  EXPECT_EQ(w.kind, Gen_in::opn_kind::Wait);
  EXPECT_EQ(w.origin, Gen_in::opn_origin::Waiting);
  EXPECT_EQ(w.name, "wait_");
  EXPECT_EQ(w.def, "wait_");
  EXPECT_TRUE(w.lib.empty() && w.ref.empty() && w.data_in.empty() && w.data_out.empty() && w.cond_cons.empty());
  EXPECT_EQ(w.rank, 1);
  EXPECT_TRUE(Gen_in::equal_times_type(w.times, {1.0, 4.5, 0}));
  EXPECT_EQ(w.phase, std::vector<phase_kind>{phase_kind::Trans});
  const auto& args = std::get<Gen_in::Args_wait>(w.args);
  EXPECT_EQ(args.opr, 1);
  EXPECT_FALSE(args.med);
  EXPECT_EQ(args.start, 1.0);
  EXPECT_EQ(args.stop, 4.5);
  EXPECT_TRUE(Gen_in::is_opn_wait(m.opns, *wb));
  // All waits are equal: the look-up finds the first in iteration order.
  const Keys keys = Tmap::keys(m.opns);
  const key first_wait = *std::find_if(keys.begin(), keys.end(), [&](key k) { return Gen_in::get_in_opn_adeq(m.opns, k) == -1; });
  EXPECT_EQ(Gen_in::lookup_in_opn(m.opns, w), first_wait);
  EXPECT_EQ(Gen_in::get_adeq_in_opn(m.opns, -1), first_wait);
  // Without a transient operation nothing is added.
  AT::make_appear_in_permanent_phase(g, a);
  EXPECT_EQ(Tmap::card(input().opns), 5);
}

TEST_F(Scene, FailuresOfInOperations) {
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const adeq_id transfer = comm("x", AT::Transfer{out(s), P1, {P2}});
  place(transfer, on(L), 0);
  const Gen_archi::archi a = model();
  const Gen_in::datas_table datas = Gen_in::create_datas(g);
  EXPECT_EQ(failure_of([&] { Gen_in::create_in_opn(a, datas, g, transfer); }), "Gen_in.get_args archi");
  EXPECT_EQ(failure_of([&] { Gen_in::create_opn_kind(g, transfer); }), "Gen_in.create_opn_kind");
  // The arguments come first: a Transfer of an unhandled origin fails on its
  // arguments; a Timer's arguments are fine but it has no definition name.
  Adequation_spec::operation_get_mut(g, transfer).t_opn_origin.kind = AT::origin_kind::Diffuse;
  EXPECT_EQ(failure_of([&] { Gen_in::create_in_opn(a, datas, g, transfer); }), "Gen_in.get_args archi");
  Adequation_spec::operation_get_mut(g, s).t_opn_origin.kind = AT::origin_kind::Diffuse;
  EXPECT_EQ(failure_of([&] { Gen_in::create_in_opn(a, datas, g, s); }), "Gen_in.create_operation_origin");
  const adeq_id timer = add("t", AT::Timer{});
  place(timer, on(P1), 1);
  EXPECT_EQ(failure_of([&] { Gen_in::create_in_opn(a, datas, g, timer); }), "Gen_adeq.get_def_name");
  EXPECT_TRUE(std::holds_alternative<Gen_in::Args_wait>(Gen_in::get_args(a, datas, g, timer)));
  struct origin_row {
    AT::origin_kind kind;
    std::string expected;
  };
  for (const origin_row& r : {origin_row{AT::origin_kind::Condition_In, "Cond_in"}, {AT::origin_kind::Condition_Out, "Cond_out"},
                              {AT::origin_kind::Explode, "Explode"}, {AT::origin_kind::Implode, "Implode"},
                              {AT::origin_kind::Wait, "Waiting"}, {AT::origin_kind::Iterate, "fails"},
                              {AT::origin_kind::Fork, "fails"}, {AT::origin_kind::Join, "fails"},
                              {AT::origin_kind::Synchro_Constant, "fails"}}) {
    Adequation_spec::operation_get_mut(g, s).t_opn_origin.kind = r.kind;
    const std::string got = failure_of([&] { Gen_in::create_operation_origin(g, s); });
    if (r.expected == "fails") {
      EXPECT_EQ(got, "Gen_in.create_operation_origin");
    } else {
      const Gen_in::opn_origin o = Gen_in::create_operation_origin(g, s);
      const char* names[] = {"Ihm", "Cond_in", "Cond_out", "Explode", "Implode", "Waiting"};
      EXPECT_EQ(names[static_cast<int>(o)], r.expected);
    }
  }
}

TEST_F(Scene, ArgumentsOfSynchronisationsAndWaits) {
  const Types::operator_reference_ptr P3 = arch.add_opr("P3");
  const Types::medium_reference_ptr B = arch.add_medium("B", Types::bustype::SamMP);
  for (const auto& p : {P1, P2, P3}) arch.connect(p, "b", B);
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  // The value the Sync stands for is the one s sends on B.
  const adeq_id se = comm("se", AT::Send{out(s), P1, {P2}}, {in_port("in"), out_port("out")});
  link(out(s), in(se, "in"));
  const adeq_id sy = comm("sy", AT::Sync{out(s), P1, P2, P3}, {in_port("synchro_in")});
  const adeq_id ss = comm("ss", AT::Send_Synchro{P1, P3}, {out_port("synchro_out")});
  const adeq_id rs = comm("rs", AT::Receive_Synchro{P1, P3}, {in_port("synchro_in")});
  const adeq_id wo = add("wo", AT::Wait_Operator{P2, 1.5, 4.0});
  const adeq_id wm = add("wm", AT::Wait_Medium{B, 2.0, 3.0});
  for (const adeq_id id : {sy, ss, rs}) place(id, on(B), 0);
  place(se, on(B), 0, 0.0, 1.0);
  place(wo, on(P2), 0);
  // A wait on a medium has no support there (it is no communication).
  place(wm, on(B), 0);
  EXPECT_EQ(failure_of([&] { input(); }), "Gen_adeq.get_comm_operators");
  place(wm, on(P2), 1);
  const Gen_in::gencode_in m = input();
  const auto args = [&](adeq_id id) -> const Gen_in::args& {
    return Gen_in::get_gcin_opn_args(m, Gen_in::get_gcin_adeq_in_opn(m, id));
  };
  const auto& sync = std::get<Gen_in::Args_sync>(args(sy));
  EXPECT_EQ(sync.sender, 1);
  EXPECT_EQ(sync.receivers, Keys{2});
  EXPECT_EQ(sync.datas, Keys{Gen_in::get_adeq_sync_datas(m.datas, out(s))});
  const auto& send_sync = std::get<Gen_in::Args_sync>(args(ss));
  EXPECT_EQ(send_sync.sender, 1);
  EXPECT_EQ(send_sync.receivers, Keys{3});
  EXPECT_TRUE(send_sync.datas.empty());
  EXPECT_EQ(std::get<Gen_in::Args_sync>(args(rs)).receivers, Keys{3});
  // The Sync runs on P3's gate of B; the Receive_Synchro too.
  EXPECT_EQ(Gen_in::get_gcin_opr(model(), m, Gen_in::get_gcin_adeq_in_opn(m, sy)), 3);
  EXPECT_EQ(Gen_in::get_gcin_gate(model(), m, Gen_in::get_gcin_adeq_in_opn(m, rs)), "b");
  const auto& on_operator = std::get<Gen_in::Args_wait>(args(wo));
  EXPECT_EQ(on_operator.opr, 2);
  EXPECT_FALSE(on_operator.med);
  EXPECT_EQ(on_operator.start, 1.5);
  EXPECT_EQ(on_operator.stop, 4.0);
  const auto& on_medium = std::get<Gen_in::Args_wait>(args(wm));
  EXPECT_FALSE(on_medium.opr);
  EXPECT_EQ(on_medium.med, 2);
  EXPECT_EQ(Gen_in::get_gcin_opn_kind(m, Gen_in::get_gcin_adeq_in_opn(m, ss)), Gen_in::opn_kind::Send_sync);
  EXPECT_TRUE(Gen_in::is_gcin_nobroadcast(m, Gen_in::get_gcin_adeq_in_opn(m, rs)));
  EXPECT_TRUE(Gen_in::is_gcin_broadcast(m, Gen_in::get_gcin_adeq_in_opn(m, sy)));
  EXPECT_EQ(failure_of([&] { Gen_in::get_gcin_gate(model(), m, Gen_in::get_gcin_adeq_in_opn(m, wo)); }),
            "Gen_archi.get_spport_gate");
}

// ---------------------------------------------------------------------------
// The whole model

TEST_F(Scene, NameDirectoryAndLibraries) {
  comp("s", P1, 0, {});
  const Gen_archi::archi a = model();
  struct row {
    const char* file;
    const char* name;
    const char* dir;
  };
  for (const row& r : {row{"/home/u/demo.cvn", "demo", "/home/u"}, row{"demo.cvn", "demo", "."},
                       row{"/demo.cvn", "demo", "/"}, row{"a/b.c/demo.x.cvn", "demo.x", "a/b.c"},
                       row{"dir//demo.cvn", "demo", "dir"}}) {
    const Gen_in::gencode_in m = Gen_in::create_gencode_in(r.file, {}, a, g);
    EXPECT_EQ(Gen_in::get_gcin_app_name(m), r.name) << r.file;
    EXPECT_EQ(Gen_in::get_gcin_app_dir(m), r.dir) << r.file;
  }
  // A name without extension is refused, naming the path.
  for (const char* file : {"/home/u/demo", "/home/u.d/demo", "demo", "/home/u/"}) {
    try {
      Gen_in::create_gencode_in(file, {}, a, g);
      ADD_FAILURE() << file;
    } catch (const Invalid_argument& e) {
      EXPECT_EQ(e.msg(), std::string("Gen_in.create_gencode_in : the application file ") + file + " has no extension");
    }
  }
  // The default library first, then the application's, included with sinclude.
  const std::vector<Application::library> libs{{{"A.cvn", "/l/a"}, {"a.m4x", "b.m4x"}}, {{"B.cvn", "/l/b"}, {}}};
  const Gen_in::gencode_in m = Gen_in::create_gencode_in("x.cvn", libs, a, g);
  ASSERT_EQ(m.app_lib.size(), 3u);
  EXPECT_EQ(m.app_lib[0].name, "");
  EXPECT_EQ(m.app_lib[0].dir, "");
  EXPECT_EQ(m.app_lib[0].include, Gen_in::include_kind::include);
  EXPECT_EQ(m.app_lib[0].macros, Texts{"corvane.m4x"});
  EXPECT_EQ(m.app_lib[1].name, "A.cvn");
  EXPECT_EQ(m.app_lib[1].dir, "/l/a");
  EXPECT_EQ(m.app_lib[1].include, Gen_in::include_kind::sinclude);
  EXPECT_EQ(m.app_lib[1].macros, (Texts{"a.m4x", "b.m4x"}));
  EXPECT_EQ(m.app_lib[2].name, "B.cvn");
  EXPECT_EQ(Gen_in::create_gencode_in("x.cvn", {}, a, g).app_lib.size(), 1u);
}

// The wait standing in the transient sequence for an operation under a
// condition tests nothing and reads nothing: it stands for a turn of the
// loop that has no iteration, whose condition value no operation writes
// (the transient sequence writes the first one after it, or not at all).
// It once carried the operation's conditions, testing a value never
// written, and read the condition as a consumer: its wait took the signal
// of the loop's first read, which then waited for a value that came only
// after it (a deadlock).
TEST_F(Scene, WaitTwinsTestAndReadNothing) {
  const adeq_id k = comp("k", P1, 0, {out_port("v")}, Types::Constant{});
  const adeq_id t = comp("t", P1, 1, {});
  const adeq_id s = comp("s", P1, 2, {out_port("o")});
  const adeq_id c = add("c", AT::Calcul{Types::Operation{}, "", "c"}, {in_port("i")}, {}, {{out(k, "v"), 1}});
  place(c, on(P1), 3);
  link(out(s), in(c));
  AT::make_appear_in_transient_phase(g, t);
  const Gen_in::gencode_in m = input();
  const key ci = Gen_in::get_gcin_adeq_in_opn(m, c), twin = *Gen_in::get_gcin_adeq_in_opn_loop(m, c);
  EXPECT_EQ(Gen_in::get_gcin_data_consumers(m, Gen_in::get_adeq_data(m.datas, c, out(k, "v"))), Keys{ci});
  EXPECT_EQ(Gen_in::get_gcin_data_consumers(m, Gen_in::get_adeq_data(m.datas, c, out(s))), Keys{ci});
  EXPECT_EQ(Gen_in::get_gcin_opn_conds(m, ci).size(), 1u);
  EXPECT_TRUE(Gen_in::get_gcin_opn_conds(m, twin).empty());
}

// The operations of exclusive alternatives overlap in time on their
// operator: standing for them in the transient sequence, one wait lasts
// from the first one's start to the last end, in place of one wait each
// (which waited for every alternative in turn). Operations one after the
// other keep a wait each. Each case: the operations of the loop alone
// (rank, start, end), then the waits (the operation each stands for, its
// start and stop).
TEST_F(Scene, OverlappingOperationsTakeOneWait) {
  struct wait_case {
    std::string name;
    std::vector<std::tuple<std::int64_t, double, double>> loop;
    std::vector<std::tuple<std::size_t, double, double>> waits;
  };
  const std::vector<wait_case> cases{
      {"one after the other", {{1, 3.0, 4.5}, {2, 4.5, 5.0}}, {{0, 3.0, 4.5}, {1, 4.5, 5.0}}},
      {"two alternatives at once", {{1, 3.0, 4.5}, {2, 3.0, 4.5}}, {{0, 3.0, 4.5}}},
      {"alternatives of other lengths, then another operation",
       {{1, 3.0, 4.0}, {2, 3.0, 5.5}, {3, 3.5, 4.5}, {4, 5.5, 6.0}},
       {{0, 3.0, 5.5}, {3, 5.5, 6.0}}},
      // Ranks, not the order of the table, tell which comes first.
      {"ranked in the other order than made", {{2, 3.0, 4.5}, {1, 3.0, 4.0}}, {{1, 3.0, 4.5}}},
      {"operations of no length at one time", {{1, 3.0, 3.0}, {2, 3.0, 3.0}}, {{0, 3.0, 3.0}, {1, 3.0, 3.0}}},
  };
  for (const wait_case& c : cases) {
    SCOPED_TRACE(c.name);
    g = Adequation_spec::create_graph();
    const adeq_id t = comp("t", P1, 0, {});
    AT::make_appear_in_transient_phase(g, t);
    std::vector<adeq_id> ops;
    for (std::size_t i = 0; i < c.loop.size(); ++i) {
      const auto& [rank, start, end] = c.loop[i];
      const adeq_id x = add("x" + std::to_string(i), AT::Calcul{Types::Operation{}, "", "x"});
      place(x, on(P1), rank, start, end);
      ops.push_back(x);
    }
    const Gen_in::gencode_in m = input();
    std::vector<std::tuple<std::size_t, double, double>> waits;
    for (std::size_t i = 0; i < ops.size(); ++i)
      if (const std::optional<key> w = Gen_in::get_gcin_adeq_in_opn_loop(m, ops[i])) {
        const Gen_in::in_opn& o = Gen_in::get_gcin_opn(m, *w);
        const auto& args = std::get<Gen_in::Args_wait>(o.args);
        EXPECT_EQ(o.times.start, args.start);
        EXPECT_EQ(o.times.stop, args.stop);
        EXPECT_EQ(o.rank, std::get<0>(c.loop[i]));
        waits.emplace_back(i, args.start, args.stop);
      }
    EXPECT_EQ(waits, c.waits);
  }
}

// The caller's graph is left as it was: the model keeps a copy.
TEST_F(Scene, TheModelKeepsItsGraph) {
  comp("s", P1, 0, {});
  const Gen_in::gencode_in m = input();
  AT::set_opn_rank(g, 0, 9);
  EXPECT_EQ(AT::get_opn_rank(Gen_in::get_gcin_adeq(m), 0), 0);
  EXPECT_EQ(Adequation_spec::graph_length(Gen_in::get_gcin_adeq(m)), 1);
}

// ---------------------------------------------------------------------------
// Saved results

class Gen_in_saved : public Saved {};

TEST_F(Gen_in_saved, SharedMemory) {
  const adequation_graph g = load("ram.cvn");
  const Gen_archi::archi a = Gen_archi::create_archi(main_architecture());
  const Gen_in::gencode_in m = Gen_in::create_gencode_in("/d/ram.cvn", {}, a, g);
  const adeq_id s = opn(g, "main/s"), c = opn(g, "main/c");
  const adeq_id write = opn(g, "Write_P1(/main/s.o)"), read2 = opn(g, "Read_P2(/main/s.o)");
  const adeq_id send = opn(g, "Send_P2_P1(/main/c.o)");
  // The Write's value is "_s" + the data name; the Read's copy on P2 has the
  // data name, the Read as producer and s as origin.
  const key written = Gen_in::get_adeq_data_produced(m.datas, write).at(0);
  EXPECT_EQ(Gen_in::get_gcin_data_name(m, written), "_smain_s_o");
  EXPECT_EQ(Gen_in::get_gcin_data_cons(m, written).size(), 2u);
  const key copy = Gen_in::get_adeq_data_produced(m.datas, read2).at(0);
  EXPECT_EQ(Gen_in::get_gcin_data_name(m, copy), "main_s_o");
  EXPECT_EQ(Gen_in::get_gcin_data_prod(m, copy), read2);
  EXPECT_EQ(Gen_in::get_gcin_data_org(m, copy), s);
  // Memories: a computation, a Send and a Read of P2 work in P2's private
  // memory (the copies that P2 and P3 read of s bear one name: in the
  // shared memory they were one buffer), a Write in the shared memory of M.
  const auto memory = [&](adeq_id id) { return Gen_in::get_gcin_memory(a, m, Gen_in::get_gcin_adeq_in_opn(m, id)); };
  EXPECT_EQ(memory(c), memory(send));
  EXPECT_EQ(memory(c), Gen_archi::find_opr_memory(a.mems, 2));
  EXPECT_EQ(memory(read2), Gen_archi::find_opr_memory(a.mems, 2));
  EXPECT_EQ(memory(opn(g, "Read_P3(/main/s.o)")), Gen_archi::find_opr_memory(a.mems, 3));
  EXPECT_EQ(memory(write), Gen_archi::find_med_memory(a.mems, 1));
  // Communication arguments: the Read's sender is the Write.
  const auto& args = std::get<Gen_in::Args_comm>(Gen_in::get_gcin_opn_args(m, Gen_in::get_gcin_adeq_in_opn(m, read2)));
  EXPECT_EQ(args.sender.opn, write);
  ASSERT_EQ(args.receivers.size(), 1u);
  EXPECT_EQ(args.receivers[0].opn, read2);
  const auto& wargs = std::get<Gen_in::Args_comm>(Gen_in::get_gcin_opn_args(m, Gen_in::get_gcin_adeq_in_opn(m, write)));
  EXPECT_EQ(wargs.receivers.size(), 2u);
}

// The model's indexes answer as scans of its tables would, in both table
// implementations: the first match in iteration order, lists in fold order.
TEST_F(Gen_in_saved, IndexesAnswerAsScans) {
  for (const char* file : {"sampp.cvn", "ram.cvn", "sammp_broadcast.cvn"}) {
    for (const Tmap::implementation impl : {Tmap::implementation::patricia, Tmap::implementation::array}) {
      Tables tables(impl);
      const adequation_graph g = load(file);
      const Gen_archi::archi a = Gen_archi::create_archi(main_architecture());
      const Gen_in::gencode_in m = Gen_in::create_gencode_in("/d/x.cvn", {}, a, g);
      Adequation_spec::iteri_graph(
          [&](adeq_id id, const AT::adeq_operation&) {
            Keys consumed, produced;
            Tmap::fold(
                [&](key k, const Gen_in::data& d, int) {
                  if (d.prod == id) produced.push_back(k);
                  if (Gen_in::is_data_consumer(d.cons, id)) consumed.push_back(k);
                  return 0;
                },
                m.datas, 0);
            EXPECT_EQ(Gen_in::get_adeq_data_produced(m.datas, id), produced);
            EXPECT_EQ(Gen_in::get_adeq_data_consumed(m.datas, id), consumed);
            const auto first = Tmap::find_opt(m.opns, [&](const Gen_in::in_opn& o) { return o.adeq == id; });
            EXPECT_EQ(Gen_in::get_gcin_adeq_in_opn(m, id), *first);
          },
          g);
      Tmap::iter(
          [&](key i, const Gen_in::in_opn& o) {
            Keys here;
            Tmap::fold(
                [&](key k, const Gen_in::in_opn& x, int) {
                  if (Gen_archi::equal_support(x.support, o.support)) here.push_back(k);
                  return 0;
                },
                m.opns, 0);
            EXPECT_EQ(Gen_in::get_gcin_opns_sprt(m, o.support), here) << i;
          },
          m.opns);
    }
  }
}

}  // namespace
