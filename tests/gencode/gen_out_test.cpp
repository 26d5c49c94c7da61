// The output model: buffers, semaphores and their calls, out-operations,
// threads and optimisation trees, the pruning of semaphore calls,
// processors and chronometers, on scheduled graphs built operation by
// operation and on the saved results. Orders are those of the default
// tables unless a test says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gencode/gen_archi.hpp"
#include "gencode/gen_in.hpp"
#include "gencode/gen_out.hpp"
#include "gencode/gen_out_index.hpp"
#include "gencode_fixture.hpp"

namespace {

namespace AT = Adequationtypes;
using namespace Gencode_fixture;
using Gen_in::phase_kind;
using Gen_out::buf_flag;
using Gen_out::sem_opn;
using Tmap::key;
using Types::code_generation_phase;
using Types::direction;
using Keys = std::vector<key>;
using Texts = std::vector<std::string>;
using Settings = std::vector<std::pair<Gen_options::option_kind, bool>>;

const Settings optimised{{Gen_options::option_kind::Optim_seq, true}};
const Settings with_chronos{{Gen_options::option_kind::Chronos, true}, {Gen_options::option_kind::Optim_seq, true}};

// "b=v" conditions, buffers by name.
std::string conds_text(const Gen_out::bufs_table& bufs, const std::vector<Gen_out::out_cond>& l) {
  std::string s;
  for (const auto& [b, v] : l) s += (s.empty() ? "" : ",") + Gen_out::get_buf_name(bufs, b) + "=" + std::to_string(v);
  return s;
}

// "Suc full main_s_o_1 w0 Loop [main_k_v=1]", "(off) " first for a disabled
// call.
std::string call_text(const Gen_out::bufs_table& bufs, const Gen_out::sems_table& sems, const Gen_out::sem_call& c) {
  std::string s = c.status ? "" : "(off) ";
  s += c.opn == sem_opn::Suc ? "Suc " : "Pre ";
  s += c.flag == buf_flag::full ? "full " : "empty ";
  s += Gen_out::get_sem_name(sems, c.sem_id) + (c.wait ? " w1 " : " w0 ") + Gen_in::string_phase_kind(c.phase);
  if (!c.conds.empty()) s += " [" + conds_text(bufs, c.conds) + "]";
  return s;
}

Texts calls_text(const Gen_out::bufs_table& bufs, const Gen_out::sems_table& sems,
                 const std::vector<Gen_out::sem_call>& calls) {
  Texts out;
  for (const Gen_out::sem_call& c : calls) out.push_back(call_text(bufs, sems, c));
  return out;
}

// The two models of a scene's graph.
class Output : public Scene {
 protected:
  struct built {
    Gen_archi::archi a;
    Gen_in::gencode_in m;
    Gen_out::gencode_out o;
  };
  built build(const Settings& settings = {}, const std::vector<Application::library>& libs = {}) const {
    built b{model(), {}, {}};
    b.m = Gen_in::create_gencode_in(application_file(), libs, b.a, g);
    b.o = Gen_out::create_gencode_out(b.a, b.m, settings);
    return b;
  }
  // The out-operation of an operation.
  static key out_of(const built& b, adeq_id id) {
    return Gen_out::get_gcout_in_opn_out_opn(b.o, Gen_in::get_gcin_adeq_in_opn(b.m, id));
  }
  static Texts locks(const built& b, adeq_id id) {
    return calls_text(b.o.bufs, b.o.sems, Gen_out::get_gcout_opn_lock(b.o, out_of(b, id)));
  }
  static Texts unlocks(const built& b, adeq_id id) {
    return calls_text(b.o.bufs, b.o.sems, Gen_out::get_gcout_opn_unlock(b.o, out_of(b, id)));
  }
  // The initial calls among the operation's unlocks.
  static Texts initial_calls(const built& b, adeq_id id) {
    Texts out;
    for (const std::string& t : unlocks(b, id))
      if (t.find(" Init") != std::string::npos) out.push_back(t);
    return out;
  }
  // The buffer of the data the operation produces.
  static key buffer_of(const built& b, adeq_id id) {
    return Gen_out::find_gcout_buf(b.o, Gen_in::get_adeq_data_produced(b.m.datas, id).at(0));
  }

  Tables tables{Tmap::implementation::patricia};
};

// ---------------------------------------------------------------------------
// Buffers and conditions

// Buffer ids follow the fold order of the data table: data 1 to 7 get the
// buffers 4, 6, 2, 7, 3, 5, 1 by default, and their own ids with the array
// tables.
TEST_F(Output, BufferIds) {
  for (int i = 1; i <= 7; ++i) {
    const adeq_id s = comp("s" + std::to_string(i), P1, 2 * i, {out_port("o")});
    const adeq_id c = comp("c" + std::to_string(i), P1, 2 * i + 1, {in_port("i")});
    link(out(s), in(c));
  }
  for (const Tmap::implementation impl : {Tmap::implementation::patricia, Tmap::implementation::array}) {
    Tables chosen(impl);
    const built b = build();
    const Keys expected = impl == Tmap::implementation::patricia ? Keys{4, 6, 2, 7, 3, 5, 1} : Keys{1, 2, 3, 4, 5, 6, 7};
    for (key d = 1; d <= 7; ++d) {
      EXPECT_EQ(Gen_out::find_buf(b.o.bufs, d), expected[static_cast<std::size_t>(d - 1)]);
      EXPECT_EQ(Gen_out::find_gcout_buf(b.o, d), Gen_out::find_buf(b.o.bufs, d));
      EXPECT_EQ(Gen_out::get_buf_data(b.o.bufs, Gen_out::find_buf(b.o.bufs, d)), d);
    }
    // The consumers run on the producers' support: no semaphore.
    EXPECT_EQ(Tmap::card(b.o.sems), 0);
  }
}

TEST_F(Output, BufferFields) {
  const Types::algorithm_class delay = Types::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}};
  const adeq_id d = comp("d", P1, 0, {out_port("o", 0, 3)}, delay);
  const adeq_id c = comp("c", P1, 1, {in_port("i", 0, 3)});
  link(out(d), in(c));
  const built b = build();
  const key x = buffer_of(b, d);
  const Gen_out::buf& r = Gen_out::get_buf(b.o.bufs, x);
  EXPECT_EQ(r.name, "main_d_o");
  EXPECT_EQ(r.mem, Gen_archi::find_opr_memory(b.a.mems, 1));
  EXPECT_EQ(r.prod, Gen_in::get_gcin_adeq_in_opn(b.m, d));
  EXPECT_EQ(r.cons, Keys{Gen_in::get_gcin_adeq_in_opn(b.m, c)});
  EXPECT_EQ(Gen_out::get_gcout_buf_typ(b.o, x), "int");
  EXPECT_EQ(Gen_out::get_gcout_buf_size(b.o, x), 3);
  EXPECT_EQ(Gen_out::get_gcout_buf_alias(b.o, x), "main_d_buf");
  EXPECT_EQ(Gen_out::get_gcout_buf_org(b.o, x), r.prod);
  EXPECT_EQ(Gen_out::get_buf_id(b.o.bufs, r), x);
  EXPECT_EQ(failure_of([&] { Gen_out::get_buf_id(b.o.bufs, Gen_out::buf{}); }), "Gen_out.get_buf_id :\nBuffer not found");
  EXPECT_EQ(failure_of([&] { Gen_out::find_buf(b.o.bufs, 99); }),
            "Gen_out.find_buf : \nThere is no buffer id that correspends to the data id [99]");
  EXPECT_EQ(failure_of([&] { Gen_out::create_out_cond(b.o.bufs, {99, 1}); }),
            "Gen_out.find_buf : \nThere is no buffer id that correspends to the data id [99]");
  EXPECT_TRUE(Gen_out::equal_out_cond({x, 0}, {x, 0}));
  EXPECT_FALSE(Gen_out::equal_out_cond({x, 0}, {x, 1}));
  EXPECT_TRUE(Gen_out::equal_buf_cond({x, 0}, {x, 1}));
  EXPECT_TRUE(Gen_out::equal_gcout_org_out_cond(b.o, {x, 1}, {x, 1}));
  EXPECT_FALSE(Gen_out::equal_gcout_org_out_cond(b.o, {x, 1}, {x, 0}));
}

// An input model without data gives empty tables of buffers and semaphores.
TEST_F(Output, NoData) {
  comp("a", P1, 0, {});
  const built b = build();
  EXPECT_EQ(Tmap::card(b.o.bufs), 0);
  EXPECT_EQ(Tmap::card(b.o.sems), 0);
  EXPECT_TRUE(Gen_out::get_gcout_opn_lock(b.o, out_of(b, 0)).empty());
  EXPECT_TRUE(Gen_out::get_gcout_opn_unlock(b.o, out_of(b, 0)).empty());
}

// ---------------------------------------------------------------------------
// Semaphores and calls

// A buffer read on two other supports has two semaphores, the one of the
// support met last having the smaller id; a Constant's buffer has none.
TEST_F(Output, Semaphores) {
  const Types::medium_reference_ptr L2 = arch.add_medium("L2");
  arch.connect(P2, "g1", L2);
  arch.connect(P1, "g1", L2);
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const auto [send, receive] = transfer(out(s), P1, P2, 0);
  const adeq_id c = comp("c", P2, 0, {in_port("i")});
  link(out(receive, "out"), in(c));
  const auto [back, back_receive] = transfer(out(receive, "out"), P2, P1, 0, L2);
  const adeq_id k = comp("k", P2, 1, {out_port("o")}, Types::Constant{});
  const auto [ksend, kreceive] = transfer(out(k), P2, P1, 2);
  (void)send, (void)back_receive, (void)kreceive;
  const built b = build();
  const key x = buffer_of(b, receive);
  const Keys sems = Gen_out::find_sems(b.o.sems, Gen_in::get_gcin_adeq_in_opn(b.m, receive), x);
  ASSERT_EQ(sems.size(), 2u);
  // The gate's consumer (the Send back on L2) comes last in the consumers:
  // its semaphore is made first.
  EXPECT_EQ(Gen_out::get_gcout_sem_cons(b.o, std::min(sems[0], sems[1])), Keys{Gen_in::get_gcin_adeq_in_opn(b.m, back)});
  EXPECT_EQ(Gen_out::get_gcout_sem_cons(b.o, std::max(sems[0], sems[1])), Keys{Gen_in::get_gcin_adeq_in_opn(b.m, c)});
  for (const key id : sems) {
    const Gen_out::sem& r = Gen_out::get_gcout_sem(b.o, id);
    EXPECT_EQ(r.name, "main_s_o_" + std::to_string(id));
    EXPECT_EQ(r.buf, x);
    EXPECT_EQ(r.mem, Gen_out::get_buf_mem(b.o.bufs, x));
    EXPECT_EQ(r.prod, Gen_in::get_gcin_adeq_in_opn(b.m, receive));
    EXPECT_EQ(Gen_out::get_sem_id(b.o.sems, r), id);
    EXPECT_EQ(Gen_out::get_sem_org(b.m, b.o.bufs, b.o.sems, id), Gen_in::get_gcin_adeq_in_opn(b.m, s));
  }
  EXPECT_TRUE(Gen_out::find_sems(b.o.sems, Gen_in::get_gcin_adeq_in_opn(b.m, ksend), buffer_of(b, k)).empty());
  EXPECT_EQ(Gen_out::create_sem_name(Gen_out::sem{1, "x_o", 1, 1, {}, {}}, 3).name, "x_o_3");
  EXPECT_EQ(failure_of([&] { Gen_out::get_sem_id(b.o.sems, Gen_out::sem{}); }),
            "Gen_out.get_sem_id :\nSemaphore not found");
  // Semaphores of a memory, fold order.
  const Keys of_p2 = Gen_out::get_memory_sems(b.o.sems, Gen_archi::find_opr_memory(b.a.mems, 2));
  EXPECT_TRUE(std::find(of_p2.begin(), of_p2.end(), sems[0]) != of_p2.end());
}

// Calls exist for Trans and Loop only, one per phase in the order of the
// operation's phases.
TEST_F(Output, CallsByPhase) {
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const auto [send, receive] = transfer(out(s), P1, P2, 0);
  const adeq_id c = comp("c", P2, 0, {in_port("i")});
  const adeq_id e = comp("e", P2, 1, {in_port("i")});
  link(out(receive, "out"), in(c));
  link(out(receive, "out"), in(e));
  (void)send;
  AT::make_appear_in_transient_phase(g, c);
  AT::set_opn_code_phases(g, e, {code_generation_phase::Init, code_generation_phase::End});
  const built b = build();
  const key x = buffer_of(b, receive);
  const key ci = Gen_in::get_gcin_adeq_in_opn(b.m, c), ei = Gen_in::get_gcin_adeq_in_opn(b.m, e);
  EXPECT_EQ(calls_text(b.o.bufs, b.o.sems, Gen_out::create_sem_call(b.m, b.o.sems, ci, {}, sem_opn::Suc, buf_flag::full, x)),
            (Texts{"Suc full main_s_o_2 w0 Loop", "Suc full main_s_o_2 w0 Trans"}));
  EXPECT_TRUE(Gen_out::create_sem_call(b.m, b.o.sems, ei, {}, sem_opn::Suc, buf_flag::full, x).empty());
  EXPECT_TRUE(Gen_out::get_gcout_opn_lock(b.o, out_of(b, e)).empty());
  const Gen_out::sem_call call{1, buf_flag::full, sem_opn::Suc, false, {{x, 1}}, phase_kind::Loop, true};
  const Gen_out::sem_call mirror = Gen_out::reverse_sem_call(call);
  EXPECT_EQ(call_text(b.o.bufs, b.o.sems, mirror), "Pre empty main_s_o_1 w1 Loop [main_s_o=1]");
  EXPECT_TRUE(Gen_out::equal_sem_call(call, Gen_out::sem_call{1, buf_flag::full, sem_opn::Suc, false, {}, phase_kind::Loop, true}));
  EXPECT_FALSE(Gen_out::equal_sem_call(call, Gen_out::disable_sem_call(call)));
  EXPECT_TRUE(Gen_out::is_active_sem_call(phase_kind::Loop, call));
  EXPECT_FALSE(Gen_out::is_active_sem_call(phase_kind::Trans, call));
  EXPECT_FALSE(Gen_out::is_active_sem_call(phase_kind::Loop, Gen_out::disable_sem_call(call)));
  EXPECT_TRUE(Gen_out::get_lock_wait(b.m, Gen_in::get_gcin_adeq_in_opn(b.m, receive)));
  EXPECT_FALSE(Gen_out::get_lock_wait(b.m, ci));
}

// A consumer guarded by a condition makes the producer's lock carry it and
// wait on the buffer deciding it; the conditioned operation's first locks
// are on that buffer and its last unlocks release it.
TEST_F(Output, LockConditionsAndOrders) {
  const adeq_id x = comp("x", P2, 0, {out_port("v")});
  const auto [send0, receive0] = transfer(out(x, "v"), P2, P1, 0);
  const AT::adeq_condition when1{out(x, "v"), 1};
  const adeq_id p = add("p", AT::Calcul{Types::Operation{}, "", "p"}, {in_port("c"), out_port("o")}, {}, {when1});
  place(p, on(P1), 0);
  const adeq_id send1 = add("se1", AT::Communication{AT::Send{out(p), P1, {P2}}},
                            {in_port("in"), Adeq_fixture::port("c", direction::In, "int", 1, 1,
                                                                Types::port_class::Condition_Synchro)},
                            {}, {when1});
  place(send1, on(L), 2, 2.0, 3.0);
  link(out(receive0, "out"), in(p, "c"), Types::dependence_class::Strong_Precedence_Data, 1);
  link(out(receive0, "out"), in(send1, "c"));
  link(out(p), in(send1, "in"));
  (void)send0;
  const built b = build();
  const key pi = Gen_in::get_gcin_adeq_in_opn(b.m, p), si = Gen_in::get_gcin_adeq_in_opn(b.m, send1);
  // Before the pruning.
  const Gen_out::out_opn raw = Gen_out::create_out_opn(b.a, b.m, b.o.bufs, b.o.sems, pi);
  const key bc = buffer_of(b, receive0), bp = buffer_of(b, p);
  const std::string sc = Gen_out::get_sem_name(b.o.sems, Gen_out::find_sems(b.o.sems, pi, bc).at(0));
  const std::string sp = Gen_out::get_sem_name(b.o.sems, Gen_out::find_sems(b.o.sems, pi, bp).at(0));
  EXPECT_EQ(raw.conds, (std::vector<Gen_out::out_cond>{{bc, 1}}));
  EXPECT_EQ(calls_text(b.o.bufs, b.o.sems, raw.lock),
            (Texts{"Suc full " + sc + " w0 Loop", "Suc full " + sc + " w0 Loop [main_x_v=1]",
                   "Suc empty " + sp + " w0 Loop [main_x_v=1]"}));
  EXPECT_EQ(calls_text(b.o.bufs, b.o.sems, raw.unlock),
            (Texts{"Pre full " + sp + " w1 Loop [main_x_v=1]", "Pre empty " + sc + " w1 Loop [main_x_v=1]",
                   "Pre empty " + sc + " w1 Loop"}));
  const Gen_out::out_opn send_raw = Gen_out::create_out_opn(b.a, b.m, b.o.bufs, b.o.sems, si);
  EXPECT_EQ(calls_text(b.o.bufs, b.o.sems, send_raw.lock), Texts{"Suc full " + sp + " w1 Loop [main_x_v=1]"});
  EXPECT_EQ(calls_text(b.o.bufs, b.o.sems, send_raw.unlock), Texts{"Pre empty " + sp + " w0 Loop [main_x_v=1]"});
  // After it: the unconditioned lock covers the conditioned one, and the
  // unlock ends with the initial call of the output's semaphore.
  EXPECT_EQ(locks(b, p), (Texts{"Suc full " + sc + " w0 Loop", "(off) Suc full " + sc + " w0 Loop [main_x_v=1]",
                                "Suc empty " + sp + " w0 Loop [main_x_v=1]"}));
  EXPECT_EQ(unlocks(b, p), (Texts{"Pre full " + sp + " w1 Loop [main_x_v=1]",
                                  "(off) Pre empty " + sc + " w1 Loop [main_x_v=1]", "Pre empty " + sc + " w1 Loop",
                                  "Pre empty " + sp + " w0 Init"}));
  EXPECT_EQ(Gen_out::get_out_opn_consumed_bufs(b.m, b.o.bufs, b.o.opns, out_of(b, p)), Keys{bc});
}

// Initial calls: a Delay's own buffer starts empty, its received copy full;
// in a shared memory every buffer starts empty.
TEST_F(Output, InitialCallsOfDelays) {
  const Types::medium_reference_ptr M = arch.add_medium("M", Types::bustype::Ram);
  arch.connect(P1, "s0", M);
  arch.connect(P2, "s0", M);
  const Types::algorithm_class delay = Types::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}};
  const adeq_id d = comp("d", P1, 0, {out_port("o")}, delay);
  const auto [send, receive] = transfer(out(d), P1, P2, 0);
  const adeq_id c = comp("c", P2, 0, {in_port("i")});
  link(out(receive, "out"), in(c));
  const adeq_id w = comm("w", AT::Write{out(d), P1}, {in_port("in"), out_port("out")});
  const adeq_id r = comm("r", AT::Read{out(d), P2}, {in_port("in"), out_port("out")});
  place(w, on(M), 0, 0.0, 1.0);
  place(r, on(M), 1, 1.0, 2.0);
  const adeq_id e = comp("e", P2, 1, {in_port("i")});
  link(out(d), in(w, "in"));
  link(out(w, "out"), in(r, "in"));
  link(out(r, "out"), in(e));
  const built b = build();
  const auto initial = [&](adeq_id id) { return initial_calls(b, id); };
  const std::string sd = Gen_out::get_sem_name(
      b.o.sems, Gen_out::find_sems(b.o.sems, Gen_in::get_gcin_adeq_in_opn(b.m, send), buffer_of(b, d)).at(0));
  const std::string sr = Gen_out::get_sem_name(
      b.o.sems, Gen_out::find_sems(b.o.sems, Gen_in::get_gcin_adeq_in_opn(b.m, c), buffer_of(b, receive)).at(0));
  const std::string sm = Gen_out::get_sem_name(
      b.o.sems, Gen_out::find_sems(b.o.sems, Gen_in::get_gcin_adeq_in_opn(b.m, e), buffer_of(b, r)).at(0));
  // d's value is read on two gates (L and M): two semaphores, each primed
  // empty by the Delay.
  const Texts of_d = initial(d);
  EXPECT_EQ(of_d.size(), 2u);
  EXPECT_TRUE(std::count(of_d.begin(), of_d.end(), "Pre empty " + sd + " w0 Init"));
  EXPECT_TRUE(initial(send).empty());
  EXPECT_EQ(initial(c), Texts{"Pre full " + sr + " w0 Init"});
  EXPECT_TRUE(initial(receive).empty());
  // The Read's output lies in P2's memory and is a copy of the Delay's
  // value that P2's own Delay call fills before the loop: primed full, for
  // its reader. What the Read reads is the Write's copy in the
  // shared memory, which no one fills before the loop: primed empty, for
  // the Write.
  EXPECT_TRUE(initial(r).empty());
  EXPECT_EQ(initial(e), Texts{"Pre full " + sm + " w0 Init"});
  EXPECT_EQ(initial(w), (Texts{"Pre empty _smain_d_o_" +
                               std::to_string(Gen_out::find_sems(b.o.sems, Gen_in::get_gcin_adeq_in_opn(b.m, r),
                                                                 buffer_of(b, w)).at(0)) +
                               " w1 Init"}));
  EXPECT_EQ(Gen_out::get_buf_mem(b.o.bufs, buffer_of(b, r)), Gen_archi::find_opr_memory(b.a.mems, 2));
  // A disabled call or a call of another phase needs no initial call.
  Gen_out::sem_call call = Gen_out::get_gcout_opn_lock(b.o, out_of(b, d)).at(0);
  EXPECT_EQ(Gen_out::init_sem_call(b.a, b.m, b.o.bufs, b.o.sems, call).size(), 1u);
  EXPECT_TRUE(Gen_out::init_sem_call(b.a, b.m, b.o.bufs, b.o.sems, Gen_out::disable_sem_call(call)).empty());
  call.phase = phase_kind::Init;
  EXPECT_TRUE(Gen_out::init_sem_call(b.a, b.m, b.o.bufs, b.o.sems, call).empty());
}

// A Delay's value that a processor only passes on (P2 receives it from P1
// and sends it to P3) has no first value there: its copy starts empty, for
// the Receive, where a full start sent a value never written and every
// later one an iteration late. The copy read by P3's main thread starts
// full.
TEST_F(Output, InitialCallsOfAPassedOnDelayValue) {
  const Types::operator_reference_ptr P3 = arch.add_opr("P3");
  const Types::medium_reference_ptr L2 = arch.add_medium("L2");
  arch.connect(P2, "g1", L2);
  arch.connect(P3, "g0", L2);
  const Types::algorithm_class delay = Types::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}};
  const adeq_id d = comp("d", P1, 0, {out_port("o")}, delay);
  const auto [send, receive] = transfer(out(d), P1, P2, 0);
  const adeq_id onward = comm("send_on", AT::Send{out(d), P2, {P3}}, {in_port("in"), out_port("out")});
  const adeq_id last = comm("recv_on", AT::Receive{out(d), P2, {P3}, P3}, {in_port("in"), out_port("out")});
  place(onward, on(L2), 0);
  place(last, on(L2), 1);
  link(out(receive, "out"), in(onward, "in"));
  link(out(onward, "out"), in(last, "in"));
  const adeq_id c = comp("c", P3, 0, {in_port("i")});
  link(out(last, "out"), in(c));
  const built b = build();
  const auto initial = [&](adeq_id id) { return initial_calls(b, id); };
  const std::string passed = Gen_out::get_sem_name(
      b.o.sems, Gen_out::find_sems(b.o.sems, Gen_in::get_gcin_adeq_in_opn(b.m, onward), buffer_of(b, receive)).at(0));
  EXPECT_EQ(initial(receive), Texts{"Pre empty " + passed + " w1 Init"});
  EXPECT_TRUE(initial(onward).empty());
  EXPECT_TRUE(initial(last).empty());
  ASSERT_EQ(initial(c).size(), 1u);
  EXPECT_EQ(initial(c)[0].substr(0, 9), "Pre full ");
}

// ---------------------------------------------------------------------------
// Out-operations

TEST_F(Output, OutOperations) {
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const adeq_id t = comp("t", P1, 1, {out_port("o")});
  const auto [sx, rx] = transfer(out(s), P1, P2, 0);
  const auto [sy, ry] = transfer(out(t), P1, P2, 2);
  const adeq_id f = comp("f", P2, 0, {in_port("a", 0), in_port("b", 1), out_port("o")});
  const adeq_id h = comp("h", P2, 1, {in_port("i")});
  link(out(rx, "out"), in(f, "a"));
  link(out(ry, "out"), in(f, "b"));
  link(out(f), in(h));
  (void)sx, (void)sy;
  const built b = build();
  // Inputs locked in data_in order, released in the same order, then the
  // output's calls.
  const auto sem_of = [&](adeq_id producer) {
    return Gen_out::get_sem_name(b.o.sems, Gen_out::find_sems(b.o.sems, Gen_in::get_gcin_adeq_in_opn(b.m, f),
                                                              buffer_of(b, producer)).at(0));
  };
  EXPECT_EQ(locks(b, f), (Texts{"Suc full " + sem_of(rx) + " w0 Loop", "Suc full " + sem_of(ry) + " w0 Loop"}));
  EXPECT_EQ(unlocks(b, f), (Texts{"Pre empty " + sem_of(rx) + " w1 Loop", "Pre empty " + sem_of(ry) + " w1 Loop"}));
  const key fo = out_of(b, f);
  EXPECT_EQ(Gen_out::get_gcout_opn_buf_in(b.o, fo), (Keys{buffer_of(b, rx), buffer_of(b, ry)}));
  EXPECT_EQ(Gen_out::get_gcout_opn_buf_out(b.o, fo), Keys{buffer_of(b, f)});
  EXPECT_EQ(Gen_out::get_gcout_opn_name(b.o, fo), "f");
  EXPECT_EQ(Gen_out::get_gcout_opn_adeq(b.o, fo), f);
  EXPECT_TRUE(Gen_out::is_gcout_compute(b.o, fo));
  EXPECT_TRUE(Gen_out::is_gcout_comm_prod(b.o, out_of(b, rx)));
  EXPECT_EQ(Gen_out::get_gcout_opn_opr(b.a, b.o, fo), 2);
  // One out-operation per in-operation; the mapping back fails on others.
  EXPECT_EQ(Tmap::card(b.o.opns), Tmap::card(b.m.opns));
  EXPECT_EQ(Gen_out::get_in_opn_out_opn(b.o.opns, Gen_in::get_gcin_adeq_in_opn(b.m, f)), fo);
  EXPECT_EQ(failure_of([&] { Gen_out::get_in_opn_out_opn(b.o.opns, 99); }),
            "Gen_out.get_in_opn_out_opn :\nThere is no out_operation that correspends to in_operation id [99]");
  EXPECT_EQ(failure_of([&] { Gen_out::get_out_opn_id(b.o.opns, Gen_out::out_opn{}); }),
            "Gen_out.get_out_opn_id :\nOut_operation not found");
  // Sorting by rank is stable.
  const Keys p2 = Gen_out::get_opns_sprt(b.m, b.o.opns, Gen_archi::Opr{2});
  const Keys sorted = Gen_out::sort_out_opns(b.m, b.o.opns, p2);
  EXPECT_EQ(sorted, (Keys{fo, out_of(b, h)}));
  EXPECT_EQ(Gen_out::sort_out_opns(b.m, b.o.opns, {out_of(b, h), out_of(b, s), fo}),
            (Keys{out_of(b, s), fo, out_of(b, h)}));  // ranks 1, 0, 0
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(Output, Threads) {
  const Types::operator_reference_ptr P3 = arch.add_opr("P3");
  const Types::algorithm_class delay = Types::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}};
  const adeq_id d = comp("d", P1, 0, {out_port("o")}, delay);
  const adeq_id i1 = comp("i1", P1, 1, {in_port("i")});
  const adeq_id i2 = comp("i2", P1, 2, {in_port("i")});
  const adeq_id l1 = comp("l1", P1, 3, {in_port("i")});
  for (const adeq_id x : {i1, i2, l1}) link(out(d), in(x));
  for (const adeq_id x : {i1, i2}) AT::set_opn_code_phases(g, x, {code_generation_phase::Init});
  const auto [send, receive] = transfer(out(d), P1, P2, 0);
  const built b = build(optimised);
  // An operator without gate has its main thread only, even without
  // operations; the others a main thread and one per connexion.
  EXPECT_EQ(Tmap::card(b.o.thrs), 5);
  const key t3 = Gen_out::find_gcout_thr_main(b.a, b.o, 3);
  EXPECT_TRUE(Gen_out::get_gcout_thr_opns(b.o, t3).empty());
  EXPECT_TRUE(Gen_out::find_gcout_thr_comm(b.a, b.o, 3).empty());
  EXPECT_EQ(Gen_out::get_gcout_thr_kind(b.o, t3), Gen_out::thread_kind::Main);
  EXPECT_FALSE(Gen_out::get_gcout_thr_download(b.o, t3));
  const key t1 = Gen_out::find_gcout_thr_main(b.a, b.o, 1);
  const Keys comm1 = Gen_out::find_gcout_thr_comm(b.a, b.o, 1);
  ASSERT_EQ(comm1.size(), 1u);
  EXPECT_EQ(Gen_out::get_gcout_thr_gate(b.a, b.o, comm1[0]), "g0");
  EXPECT_EQ(Gen_out::get_gcout_thr_opns(b.o, comm1[0]), Keys{out_of(b, send)});
  EXPECT_TRUE(Gen_out::get_gcout_thr_download(b.o, comm1[0]));
  EXPECT_EQ(failure_of([&] { Gen_out::get_gcout_thr_gate(b.a, b.o, t1); }), "Gen_archi.get_spport_gate");
  EXPECT_EQ(failure_of([&] { Gen_out::find_thr_main(b.a, b.o.thrs, 9); }),
            "Gen_out.find_thr_main :\nThere is no Calculation sequence executed in the operator id [9]");
  EXPECT_EQ(Gen_out::get_gcout_thr_opns(b.o, t1), (Keys{out_of(b, d), out_of(b, i1), out_of(b, i2), out_of(b, l1)}));
  // Init: each Init operation, followed by the Delay it reads, listed once.
  EXPECT_EQ(Gen_out::get_gcout_thr_opns_phase(b.o, phase_kind::Init, t1), (Keys{out_of(b, i1), out_of(b, d), out_of(b, i2)}));
  EXPECT_EQ(Gen_out::get_thr_opns_phase(b.m, b.o.thrs, b.o.bufs, b.o.opns, phase_kind::Init, t1),
            Gen_out::get_gcout_thr_opns_phase(b.o, phase_kind::Init, t1));
  EXPECT_EQ(Gen_out::get_gcout_thr_opns_phase(b.o, phase_kind::Loop, t1), (Keys{out_of(b, d), out_of(b, l1)}));
  EXPECT_TRUE(Gen_out::get_gcout_thr_opns_phase(b.o, phase_kind::Init, comm1[0]).empty());
  EXPECT_EQ(Gen_out::init_delay_opns(b.m, b.o.bufs, b.o.opns, out_of(b, l1)), Keys{out_of(b, d)});
  // The initial calls of the thread, each once.
  const Texts init = calls_text(b.o.bufs, b.o.sems, Gen_out::get_gcout_thr_sems_call_phase(phase_kind::Init, b.o, t1));
  EXPECT_EQ(init.size(), 1u);
  EXPECT_EQ(init.at(0).substr(0, 10), "Pre empty ");
  // The Send's lock, then its unlock.
  EXPECT_EQ(Gen_out::get_gcout_thr_sems_call_phase(phase_kind::Loop, b.o, comm1[0]).size(), 2u);
  EXPECT_EQ(Gen_out::get_thread_id(b.o.thrs, Gen_out::get_gcout_thr(b.o, t1)), t1);
}

// ---------------------------------------------------------------------------
// Optimisation trees

class Trees : public Output {
 protected:
  // Computations on P1 under the conditions k.v = value (none for -1).
  built scene(const std::vector<int>& values, const Settings& settings = optimised) {
    const adeq_id k = comp("k", P1, 0, {out_port("v")}, Types::Constant{});
    AT::set_opn_code_phases(g, k, {code_generation_phase::Init});
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::vector<AT::adeq_condition> c;
      if (values[i] >= 0) c.push_back({out(k, "v"), values[i]});
      const std::string name = "x" + std::to_string(i + 1);
      const adeq_id x = add(name, AT::Calcul{Types::Operation{}, "", name}, {}, {}, c);
      place(x, on(P1), static_cast<std::int64_t>(i) + 1);
    }
    return build(settings);
  }
  static std::string node_text(const built& b, const Gen_out::optim_tree& t, key id) {
    const Gen_out::optim_node& n = Gen_out::get_optim_tree_node(t, id);
    std::string s = std::to_string(id) + " {" + conds_text(b.o.bufs, n.conds) + "; ";
    if (n.opn) {
      const auto* o = std::get_if<Gen_out::Opn>(&*n.opn);
      s += o != nullptr ? Gen_out::get_gcout_opn_name(b.o, o->id) : "call";
    } else {
      s += std::to_string(n.left) + "; " + std::to_string(n.right);
    }
    return s + "}";
  }
  static Texts nodes(const built& b, const Gen_out::optim_tree& t) {
    Texts out;
    for (key id = 1; id <= Tmap::card(t.nodes); ++id) out.push_back(node_text(b, t, id));
    return out;
  }
  static const Gen_out::optim_tree& loop_tree(const built& b) {
    return Gen_out::get_gcout_thr_kind_optim_seq(phase_kind::Loop, b.o, Gen_out::find_gcout_thr_main(b.a, b.o, 1));
  }
};

TEST_F(Trees, ThreeItemsUnderOneCondition) {
  const built b = scene({1, 1, 1});
  const Gen_out::optim_tree& t = loop_tree(b);
  EXPECT_EQ(t.phase, phase_kind::Loop);
  EXPECT_EQ(nodes(b, t), (Texts{"1 {main_k_v=1; x1}", "2 {main_k_v=1; x2}", "3 {main_k_v=1; x3}",
                                "4 {main_k_v=1; 1; -1}", "5 {main_k_v=1; 2; 3}", "6 {main_k_v=1; 4; 5}"}));
  EXPECT_EQ(t.root, Keys{6});
  EXPECT_EQ(Gen_out::find_optim_right_node(t.nodes, 5), 6);
  EXPECT_FALSE(Gen_out::find_optim_right_node(t.nodes, 2));
  // The Trans tree of a thread without Trans operation is empty.
  const Gen_out::optim_tree& trans =
      Gen_out::get_gcout_thr_kind_optim_seq(phase_kind::Trans, b.o, Gen_out::find_gcout_thr_main(b.a, b.o, 1));
  EXPECT_TRUE(trans.root.empty());
  EXPECT_EQ(Tmap::card(trans.nodes), 0);
}

TEST_F(Trees, ItemsThatShareNoCondition) {
  {
    const built b = scene({0, 1});
    EXPECT_EQ(loop_tree(b).root, (Keys{1, 2}));
    EXPECT_EQ(Tmap::card(loop_tree(b).nodes), 2);
  }
  g = Adequation_spec::create_graph();
  {
    const built b = scene({-1, -1, -1});
    EXPECT_EQ(loop_tree(b).root, (Keys{1, 2, 3}));
  }
  g = Adequation_spec::create_graph();
  {
    // Grouping continues only while the shared conditions include those of
    // the previous group: a run under k = 1 then one under k = 0.
    const built b = scene({1, 1, -1, 0, 0});
    const Gen_out::optim_tree& t = loop_tree(b);
    EXPECT_EQ(nodes(b, t), (Texts{"1 {main_k_v=1; x1}", "2 {main_k_v=1; x2}", "3 {; x3}", "4 {main_k_v=0; x4}",
                                  "5 {main_k_v=0; x5}", "6 {main_k_v=1; 1; 2}", "7 {main_k_v=0; 4; 5}"}));
    EXPECT_EQ(t.root, (Keys{6, 3, 7}));
  }
  g = Adequation_spec::create_graph();
  {
    // Without the option no tree is built.
    const built b = scene({1, 1}, {});
    EXPECT_EQ(failure_of([&] { loop_tree(b); }), "Not_found");
  }
}

// The grouping passes, word for word: the set of consumed elements, the
// search of the node whose right child an element is, the comparison of the
// lists as sets. The model's passes must build the same nodes and list.
std::vector<key> literal_passes(std::vector<Gen_out::optim_node>& nodes, std::vector<key> d) {
  for (;;) {
    std::vector<key> c, b;
    std::vector<Gen_out::out_cond> a;
    std::vector<key> e = d;
    const auto conds = [&](key n) { return nodes[static_cast<std::size_t>(n - 1)].conds; };
    const auto in_b = [&](key x) { return std::find(b.begin(), b.end(), x) != b.end(); };
    while (!e.empty()) {
      const key e1 = e.front();
      if (e.size() > 1) {
        const key e2 = e[1];
        const auto i = Gen_common::intersection_list(conds(e1), conds(e2), Gen_out::equal_out_cond);
        if (!i.empty() && Gen_common::are_member(a, i, Gen_out::equal_out_cond)) {
          for (auto& n : nodes)
            if (n.right == e1) {
              n.right = -1;
              break;
            }
          nodes.push_back({i, e1, e2, std::nullopt});
          c.push_back(static_cast<key>(nodes.size()));
          b.push_back(e1);
          b.push_back(e2);
          a = i;
          e.erase(e.begin());
          continue;
        }
        if (!in_b(e1)) {
          c.push_back(e1);
          b.push_back(e1);
        }
        a.clear();
        e.erase(e.begin());
      } else {
        if (!in_b(e1)) {
          c.push_back(e1);
          b.push_back(e1);
        }
        a.clear();
        e.clear();
      }
    }
    if (std::set<key>(c.begin(), c.end()) == std::set<key>(d.begin(), d.end())) return c;
    d = c;
  }
}

TEST(Gen_out_trees, PassesAsTheRuleWords) {
  std::mt19937 random(7);
  const std::vector<Gen_out::out_cond> alphabet{{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 1}};
  for (int round = 0; round < 400; ++round) {
    std::vector<Gen_out::optim_node> leaves;
    const int n = static_cast<int>(random() % 14);
    for (int i = 0; i < n; ++i) {
      std::vector<Gen_out::out_cond> conds;
      for (const auto& c : alphabet)
        if (random() % 3 == 0) conds.push_back(c);
      if (random() % 2) std::shuffle(conds.begin(), conds.end(), random);
      // Built field by field: GCC 12 misreads the copy of a variant made in
      // one expression as uninitialised.
      Gen_out::optim_node leaf;
      leaf.conds = conds;
      leaf.opn.emplace(std::in_place_type<Gen_out::Opn>, Gen_out::Opn{i + 1});
      leaves.push_back(std::move(leaf));
    }
    std::vector<key> top;
    for (key k = 1; k <= n; ++k) top.push_back(k);
    std::vector<Gen_out::optim_node> expected = leaves, got = leaves;
    const std::vector<key> expected_root = literal_passes(expected, top);
    EXPECT_EQ(Gen_out::detail::group_passes(got, top), expected_root) << round;
    ASSERT_EQ(got.size(), expected.size()) << round;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].conds, expected[i].conds) << round << " " << i;
      EXPECT_EQ(got[i].left, expected[i].left) << round << " " << i;
      EXPECT_EQ(got[i].right, expected[i].right) << round << " " << i;
    }
  }
}

// The items of an operation are its active locks, itself and its active
// unlocks, each with its own conditions.
TEST_F(Trees, ItemsOfAnOperation) {
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const auto [send, receive] = transfer(out(s), P1, P2, 0);
  (void)receive;
  const built b = build(optimised);
  const std::vector<Gen_out::optim_opn> items = Gen_out::create_optim_operation(phase_kind::Loop, b.o.opns, out_of(b, send));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<Gen_out::Call>(items[0]));
  EXPECT_EQ(std::get<Gen_out::Opn>(items[1]).id, out_of(b, send));
  EXPECT_EQ(call_text(b.o.bufs, b.o.sems, std::get<Gen_out::Call>(items[2]).call), "Pre empty main_s_o_1 w0 Loop");
  EXPECT_TRUE(Gen_out::create_optim_operation(phase_kind::Trans, b.o.opns, out_of(b, send)).size() == 1);
  const Gen_out::optim_tree& t =
      Gen_out::get_gcout_thr_kind_optim_seq(phase_kind::Loop, b.o, Gen_out::find_gcout_thr_comm(b.a, b.o, 1).at(0));
  EXPECT_EQ(t.root, (Keys{1, 2, 3}));
}

// ---------------------------------------------------------------------------
// Pruning

class Pruning : public Output {
 protected:
  // s on P1 sent to P2, whose computations read it under the conditions
  // k.v = value (none for -1).
  built scene(const std::vector<int>& values) {
    const adeq_id s = comp("s", P1, 0, {out_port("o")});
    std::tie(send, receive) = transfer(out(s), P1, P2, 0);
    const adeq_id k = comp("k", P2, 0, {out_port("v")}, Types::Constant{});
    for (std::size_t i = 0; i < values.size(); ++i) {
      std::vector<AT::adeq_condition> c;
      if (values[i] >= 0) c.push_back({out(k, "v"), values[i]});
      const std::string name = "c" + std::to_string(i + 1);
      readers.push_back(add(name, AT::Calcul{Types::Operation{}, "", name}, {in_port("i")}, {}, c));
      place(readers.back(), on(P2), static_cast<std::int64_t>(i) + 1);
      link(out(receive, "out"), in(readers.back()));
    }
    return build();
  }
  adeq_id send = -1, receive = -1;
  std::vector<adeq_id> readers;
};

TEST_F(Pruning, TwoReadsOfOneBuffer) {
  const built b = scene({-1, -1});
  const std::string sem = "main_s_o_1";
  EXPECT_EQ(locks(b, readers[0]), Texts{"Suc full " + sem + " w0 Loop"});
  EXPECT_EQ(locks(b, readers[1]), Texts{"(off) Suc full " + sem + " w0 Loop"});
  EXPECT_EQ(unlocks(b, readers[0]), Texts{"(off) Pre empty " + sem + " w1 Loop"});
  EXPECT_EQ(unlocks(b, readers[1]), Texts{"Pre empty " + sem + " w1 Loop"});
  // The producer locks once per consumer: the second, identical, is
  // disabled; its unlock ends with the initial call of its active lock only.
  EXPECT_EQ(locks(b, receive), (Texts{"Suc empty " + sem + " w1 Loop", "(off) Suc empty " + sem + " w1 Loop"}));
  EXPECT_EQ(unlocks(b, receive), (Texts{"(off) Pre full " + sem + " w0 Loop", "Pre full " + sem + " w0 Loop",
                                        "Pre empty " + sem + " w1 Init"}));
  // The pass on its own, from the out-operations before it, gives the same.
  const Gen_out::out_opns_table again = Gen_out::update_opns_calls(
      b.a, b.m, b.o.bufs, b.o.sems, Gen_out::create_out_opns(b.a, b.m, b.o.bufs, b.o.sems), b.o.thrs);
  for (const adeq_id id : {readers[0], readers[1], receive})
    EXPECT_EQ(calls_text(b.o.bufs, b.o.sems, Gen_out::get_out_opn_unlock(again, out_of(b, id))), unlocks(b, id));
  // An out-operation of no thread keeps its calls: the decision lists.
  const Gen_out::decisions r = Gen_out::update_seq_calls(
      phase_kind::Loop, b.o.opns, false,
      {out_of(b, readers[1]), out_of(b, readers[0])});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].second, out_of(b, readers[1]));
  EXPECT_TRUE(r[0].first.status);
  EXPECT_FALSE(r[1].first.status);  // a disabled call matches only disabled ones
}

TEST_F(Pruning, ReadsUnderExclusiveConditions) {
  // The data of k comes third and its buffer first: the buffer of the
  // received value is folded first and gets the semaphore 1.
  const built b = scene({0, 1});
  EXPECT_EQ(locks(b, readers[0]), Texts{"Suc full main_s_o_1 w0 Loop [main_k_v=0]"});
  EXPECT_EQ(locks(b, readers[1]), Texts{"Suc full main_s_o_1 w0 Loop [main_k_v=1]"});
  EXPECT_EQ(unlocks(b, readers[0]), Texts{"Pre empty main_s_o_1 w1 Loop [main_k_v=0]"});
  EXPECT_EQ(unlocks(b, readers[1]), Texts{"Pre empty main_s_o_1 w1 Loop [main_k_v=1]"});
  EXPECT_EQ(locks(b, receive), (Texts{"Suc empty main_s_o_1 w1 Loop [main_k_v=0]", "Suc empty main_s_o_1 w1 Loop [main_k_v=1]"}));
}

TEST_F(Pruning, AConditionedReadThenAnUnconditionedOne) {
  const built b = scene({1, -1});
  // The first lock loses its condition; the second is disabled.
  EXPECT_EQ(locks(b, readers[0]), Texts{"Suc full main_s_o_1 w0 Loop"});
  EXPECT_EQ(locks(b, readers[1]), Texts{"(off) Suc full main_s_o_1 w0 Loop"});
  // From the end: the unconditioned release is the last one, and covers the
  // first.
  EXPECT_EQ(unlocks(b, readers[1]), Texts{"Pre empty main_s_o_1 w1 Loop"});
  EXPECT_EQ(unlocks(b, readers[0]), Texts{"(off) Pre empty main_s_o_1 w1 Loop [main_k_v=1]"});
}

TEST(Gen_out_decisions, DecidingCalls) {
  using Gen_out::sem_call;
  const sem_call plain{1, buf_flag::full, sem_opn::Suc, false, {}, phase_kind::Loop, true};
  sem_call c0 = plain, c1 = plain, c01 = plain;
  c0.conds = {{7, 0}};
  c1.conds = {{7, 1}};
  c01.conds = {{7, 0}, {8, 1}};
  // Fewer conditions earlier cover more later; more earlier take the fewer.
  Gen_out::decisions r = Gen_out::enable_disable_calls({}, {{c0, 1}, {c1, 2}, {c01, 3}, {plain, 4}, {c1, 5}});
  ASSERT_EQ(r.size(), 5u);
  EXPECT_TRUE(r[0].first.status);
  EXPECT_TRUE(r[0].first.conds.empty());  // taken from the unconditioned call
  EXPECT_TRUE(r[1].first.status);         // c1 and c0 are incomparable
  EXPECT_FALSE(r[2].first.status);        // c0 is in c01
  EXPECT_FALSE(r[3].first.status);
  EXPECT_FALSE(r[4].first.status);        // the first is unconditioned by now
  // Another wait value is the same wait on the semaphore: covered too.
  sem_call other = plain;
  other.wait = true;
  r = Gen_out::enable_disable_call(r, {other, 6});
  EXPECT_FALSE(r.back().first.status);
  // Another flag, side or phase is another class.
  other = plain;
  other.flag = Gen_out::buf_flag::empty;
  r = Gen_out::enable_disable_call(r, {other, 7});
  EXPECT_TRUE(r.back().first.status);
}

// Lock lists hold the Loop calls before the Trans ones.
TEST_F(Output, LoopCallsBeforeTransCalls) {
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const adeq_id t = comp("t", P1, 1, {out_port("o")});
  const auto [sx, rx] = transfer(out(s), P1, P2, 0);
  const auto [sy, ry] = transfer(out(t), P1, P2, 2);
  const adeq_id f = comp("f", P2, 0, {in_port("a", 0), in_port("b", 1)});
  link(out(rx, "out"), in(f, "a"));
  link(out(ry, "out"), in(f, "b"));
  AT::make_appear_in_transient_phase(g, f);
  (void)sx, (void)sy;
  const built b = build();
  const key fi = Gen_in::get_gcin_adeq_in_opn(b.m, f);
  const Gen_out::out_opn raw = Gen_out::create_out_opn(b.a, b.m, b.o.bufs, b.o.sems, fi);
  const auto phases = [](const std::vector<Gen_out::sem_call>& l) {
    std::string s;
    for (const auto& c : l) s += Gen_in::string_phase_kind(c.phase) + " ";
    return s;
  };
  EXPECT_EQ(phases(raw.lock), "Loop Trans Loop Trans ");
  EXPECT_EQ(phases(Gen_out::get_gcout_opn_lock(b.o, out_of(b, f))), "Loop Loop Trans Trans ");
  EXPECT_EQ(phases(Gen_out::get_gcout_opn_unlock(b.o, out_of(b, f))), "Loop Loop Trans Trans ");
  // The transient phase of P2 gives its other loop operations wait twins;
  // the Receives, on the gate, get none.
  EXPECT_FALSE(Gen_in::get_gcin_adeq_in_opn_loop(b.m, rx));
}

// ---------------------------------------------------------------------------
// Processors and chronometers

TEST_F(Output, ProcessorsAndChronometers) {
  P1->definition->library = "A";
  const adeq_id s = comp("s", P1, 0, {out_port("o")});
  const auto [send, receive] = transfer(out(s), P1, P2, 0);
  const adeq_id c1 = comp("c1", P2, 0, {in_port("i")});
  const adeq_id c2 = comp("c2", P2, 1, {in_port("i")});
  const adeq_id i0 = comp("i0", P2, 2, {});
  link(out(receive, "out"), in(c1));
  link(out(receive, "out"), in(c2));
  AT::make_appear_in_transient_phase(g, c1);
  AT::set_opn_code_phases(g, i0, {code_generation_phase::Init});
  const std::vector<Application::library> libs{{{"A.cvn", "/l"}, {"a.m4x"}}, {{"B", "/l"}, {"b.m4x"}}};
  // Off: no chronometer.
  {
    const built b = build(optimised, libs);
    Tmap::iter([&](key, const Gen_out::out_opn& o) { EXPECT_TRUE(o.chrono.empty()); }, b.o.opns);
    Tmap::iter([&](key, const Gen_out::proc& p) { EXPECT_EQ(p.chrono_size, 0); }, b.o.prcs);
  }
  const built b = build(with_chronos, libs);
  const key p1 = Gen_out::find_gcout_proc_opr(b.o, 1), p2 = Gen_out::find_gcout_proc_opr(b.o, 2);
  EXPECT_EQ(failure_of([&] { Gen_out::find_proc_opr(b.o.prcs, 7); }), "Not_found");
  const auto chronos = [&](adeq_id id) {
    std::string out;
    for (const Gen_out::chrono& c : Gen_out::get_gcout_opn_chrono(b.o, out_of(b, id)))
      out += std::to_string(c.index) + " " + c.label + " " + Gen_in::string_phase_kind(c.phase) + "; ";
    return out;
  };
  const std::string c1_label = "c1_" + std::to_string(out_of(b, c1));
  // c2 runs in the loop only while c1 runs in the transient phase too: c2
  // has a wait twin of the same rank in P2's transient sequence.
  const key twin = Gen_out::get_gcout_in_opn_out_opn(b.o, *Gen_in::get_gcin_adeq_in_opn_loop(b.m, c2));
  EXPECT_EQ(Gen_out::get_gcout_proc_opns(b.o, p2),
            (Keys{out_of(b, c1), out_of(b, c2), twin, out_of(b, i0), out_of(b, receive)}));
  // P2: its main thread (c1 in Loop and Trans, c2, the twin in Trans, i0 in
  // Init only), then its gate (the Receive); the indices restart on every
  // processor.
  EXPECT_EQ(chronos(c1), "0 " + c1_label + " Loop; 1 " + c1_label + " Trans; ");
  EXPECT_EQ(chronos(c2), "2 c2_" + std::to_string(out_of(b, c2)) + " Loop; ");
  std::string twin_chrono;
  for (const Gen_out::chrono& c : Gen_out::get_gcout_opn_chrono(b.o, twin))
    twin_chrono += std::to_string(c.index) + " " + c.label;
  EXPECT_EQ(twin_chrono, "3 wait__" + std::to_string(twin));
  EXPECT_EQ(chronos(i0), "");
  EXPECT_EQ(chronos(receive), "4 recv__" + std::to_string(out_of(b, receive)) + " Loop; ");
  EXPECT_EQ(chronos(s), "0 s_" + std::to_string(out_of(b, s)) + " Loop; ");
  EXPECT_EQ(chronos(send), "1 send__" + std::to_string(out_of(b, send)) + " Loop; ");
  EXPECT_EQ(Gen_out::get_gcout_proc_chrono_size(b.o, p2), 5);
  EXPECT_EQ(Gen_out::get_gcout_proc_chrono_size(b.o, p1), 2);
  EXPECT_EQ(Gen_out::get_gcout_opn_chrono_phase(phase_kind::Trans, b.o, out_of(b, c1)),
            std::make_pair(std::int64_t{1}, c1_label));
  EXPECT_FALSE(Gen_out::get_gcout_opn_chrono_phase(phase_kind::Trans, b.o, out_of(b, c2)));
  // Libraries: the default one everywhere, A only where the operator's
  // definition lies in A.
  const auto names = [&](key p) {
    Texts out;
    for (const Gen_in::lib& l : Gen_out::get_gcout_proc_lib(b.o, p)) out.push_back(l.name);
    return out;
  };
  EXPECT_EQ(names(p1), (Texts{"", "A.cvn"}));
  EXPECT_EQ(names(p2), Texts{""});
  EXPECT_EQ(Gen_out::get_app_opr_libs(b.m, "B").size(), 2u);  // a name without extension, whole
  // Buffers and semaphores of the private memories; no shared memory here.
  const Gen_out::proc& r = Gen_out::get_gcout_proc(b.o, p2);
  EXPECT_EQ(r.opr, 2);
  EXPECT_EQ(r.private_buf, Keys{buffer_of(b, receive)});
  EXPECT_TRUE(r.shared_buf.empty() && r.shared_sem.empty() && r.alias.empty());
  EXPECT_EQ(r.private_sem, Gen_out::get_memory_sems(b.o.sems, Gen_archi::find_opr_memory(b.a.mems, 2)));
  EXPECT_EQ(r.thr_main, Gen_out::find_gcout_thr_main(b.a, b.o, 2));
  EXPECT_EQ(r.thr_comm, Gen_out::find_gcout_thr_comm(b.a, b.o, 2));
  EXPECT_EQ(r.corvane_times.rfind("Corvane-7.0.8 ", 0), 0u);
  EXPECT_TRUE(Gen_options::get_gen_option_status(Gen_out::get_gcout_opts(b.o), Gen_options::option_kind::Chronos));
}

// ---------------------------------------------------------------------------
// Saved results

class Gen_out_saved : public Saved {};

TEST_F(Gen_out_saved, SharedMemoryProcessors) {
  Tables tables(Tmap::implementation::patricia);
  const adequation_graph g = load("ram.cvn");
  const Gen_archi::archi a = Gen_archi::create_archi(main_architecture());
  const Gen_in::gencode_in m = Gen_in::create_gencode_in("/d/ram.cvn", {}, a, g);
  const Gen_out::gencode_out o = Gen_out::create_gencode_out(a, m, optimised);
  const key shared = Gen_archi::find_med_memory(a.mems, 1);
  // The Write of P1 puts s.o into M, and the Reads of P2 and P3 keep two
  // copies of it, one in the private memory of each: one name, two buffers.
  Keys in_m, copies;
  Tmap::iter([&](key k, const Gen_out::buf& b) {
    if (Gen_in::is_gcin_shared_cons(m, b.prod)) copies.push_back(k);
    if (b.mem != shared) return;
    in_m.push_back(k);
  }, o.bufs);
  EXPECT_EQ(in_m.size(), 1u);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(Gen_out::get_buf_mem(o.bufs, copies[0]), Gen_out::get_buf_mem(o.bufs, copies[1]));
  const Keys listed = Gen_out::get_memory_bufs(m, o.bufs, shared);
  EXPECT_EQ(listed, in_m);
  EXPECT_TRUE(Gen_out::equal_buf_org(m, o.bufs, copies[0], copies[1]));
  for (key opr = 1; opr <= 3; ++opr) {
    const Gen_out::proc& p = Gen_out::get_gcout_proc(o, Gen_out::find_gcout_proc_opr(o, opr));
    EXPECT_EQ(p.shared_buf, listed);
    EXPECT_EQ(p.shared_sem, Gen_out::get_memory_sems(o.sems, shared));
  }
  // The Read's copy starts empty: its empty lock has an initial call.
  const key read2 = Gen_in::get_gcin_adeq_in_opn(m, opn(g, "Read_P2(/main/s.o)"));
  const key ro = Gen_out::get_gcout_in_opn_out_opn(o, read2);
  Texts init;
  for (const Gen_out::sem_call& c : Gen_out::get_gcout_opn_unlock(o, ro))
    if (c.phase == phase_kind::Init) init.push_back(call_text(o.bufs, o.sems, c));
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].substr(0, 10), "Pre empty ");
}

// A chain over point-to-point links: every value crossing a link has a
// semaphore on each side, and each step locks and releases them in order.
TEST_F(Gen_out_saved, PointToPointChain) {
  Tables tables(Tmap::implementation::patricia);
  const adequation_graph g = load("sampp.cvn");
  const Gen_archi::archi a = Gen_archi::create_archi(main_architecture());
  const Gen_in::gencode_in m = Gen_in::create_gencode_in("/d/sampp.cvn", {}, a, g);
  const Gen_out::gencode_out o = Gen_out::create_gencode_out(a, m, optimised);
  // Data 1 to 4 (s, the Receive on P2, c, the Receive on P3) get the buffers
  // 2, 3, 1, 4 (fold order 3, 1, 2, 4); the semaphores follow the fold order
  // of the buffers.
  EXPECT_EQ((Keys{Gen_out::find_buf(o.bufs, 1), Gen_out::find_buf(o.bufs, 2), Gen_out::find_buf(o.bufs, 3),
                  Gen_out::find_buf(o.bufs, 4)}),
            (Keys{2, 3, 1, 4}));
  Texts names;
  Tmap::iter([&](key, const Gen_out::sem& s) { names.push_back(s.name); }, o.sems);
  EXPECT_EQ(names, (Texts{"main_c_o_4", "main_c_o_2", "main_s_o_1", "main_s_o_3"}));
  const key c = Gen_out::get_gcout_in_opn_out_opn(o, Gen_in::get_gcin_adeq_in_opn(m, opn(g, "main/c")));
  EXPECT_EQ(calls_text(o.bufs, o.sems, Gen_out::get_gcout_opn_lock(o, c)),
            (Texts{"Suc full main_s_o_1 w0 Loop", "Suc empty main_c_o_2 w0 Loop"}));
  EXPECT_EQ(calls_text(o.bufs, o.sems, Gen_out::get_gcout_opn_unlock(o, c)),
            (Texts{"Pre empty main_s_o_1 w1 Loop", "Pre full main_c_o_2 w1 Loop", "Pre empty main_c_o_2 w0 Init"}));
  EXPECT_EQ(Tmap::card(o.thrs), 7);
  EXPECT_EQ(Tmap::card(o.prcs), 3);
}

// The model's indexes answer as scans of its tables would, in both table
// implementations.
TEST_F(Gen_out_saved, IndexesAnswerAsScans) {
  for (const char* file : {"sampp.cvn", "ram.cvn", "sammp_broadcast.cvn"}) {
    for (const Tmap::implementation impl : {Tmap::implementation::patricia, Tmap::implementation::array}) {
      Tables tables(impl);
      const adequation_graph g = load(file);
      const Gen_archi::archi a = Gen_archi::create_archi(main_architecture());
      const Gen_in::gencode_in m = Gen_in::create_gencode_in("/d/x.cvn", {}, a, g);
      const Gen_out::gencode_out o = Gen_out::create_gencode_out(a, m, with_chronos);
      EXPECT_EQ(Tmap::card(o.bufs), Tmap::card(m.datas));
      EXPECT_EQ(Tmap::card(o.opns), Tmap::card(m.opns));
      Tmap::iter([&](key d, const Gen_in::data&) {
        EXPECT_EQ(Gen_out::find_gcout_buf(o, d), *Tmap::find_opt(o.bufs, [d](const Gen_out::buf& b) { return b.data == d; }));
      }, m.datas);
      Tmap::iter([&](key i, const Gen_in::in_opn& x) {
        const key out = Gen_out::get_gcout_in_opn_out_opn(o, i);
        EXPECT_EQ(out, Gen_out::get_in_opn_out_opn(o.opns, i));
        Keys here;
        Tmap::fold([&](key k, const Gen_out::out_opn& y, int) {
          if (Gen_archi::equal_support(Gen_in::get_gcin_opn_support(m, y.in_opn), x.support)) here.push_back(k);
          return 0;
        }, o.opns, 0);
        EXPECT_EQ(Gen_out::get_opns_sprt(m, o.opns, x.support), here);
        Tmap::iter([&](key b, const Gen_out::buf&) {
          Keys sems;
          Tmap::fold([&](key k, const Gen_out::sem& s, int) {
            if (s.buf == b && (s.prod == i || std::count(s.cons.begin(), s.cons.end(), i))) sems.push_back(k);
            return 0;
          }, o.sems, 0);
          EXPECT_EQ(Gen_out::find_sems(o.sems, i, b), sems);
        }, o.bufs);
      }, m.opns);
      // Every thread's operations are sorted by rank and belong to its support.
      Tmap::iter([&](key t, const Gen_out::thread& x) {
        std::int64_t last = -1;
        for (const key op : x.opns) {
          EXPECT_GE(Gen_out::get_gcout_opn_rank(o, op), last);
          last = Gen_out::get_gcout_opn_rank(o, op);
          EXPECT_TRUE(Gen_archi::equal_support(Gen_out::get_gcout_opn_sprt(o, op), x.sprt)) << t;
        }
      }, o.thrs);
    }
  }
}

}  // namespace
