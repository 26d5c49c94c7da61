// How data reach the operators that need them: the choice of a route, the
// transfers on RAM, SAM point-to-point and broadcasting SAM multipoint media,
// the condition values brought before a conditioned transfer, the
// communications and dependences of a placed operation, and the rollback of
// a trial.
#include <gtest/gtest.h>

#include <optional>

#include "adequations/adequation_core.hpp"
#include "files/result_describe.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "run_fixture.hpp"

namespace {

namespace AC = Adequation_core;
namespace AT = Adequationtypes;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Adequation_spec::adeq_data;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Run_fixture::network_kind;
using Run_fixture::opr;
using Run_fixture::where;

const Types::dependence_class spd = Types::dependence_class::Strong_Precedence_Data;

// The state of a time line, compared before and after a trial.
struct timeline {
  std::string resource;
  std::vector<Schedule::entry> entries;
  std::vector<Schedule::gap> gaps;
  std::optional<adeq_id> last;
  bool operator==(const timeline&) const = default;
};

class Comms : public Run_fixture::Test {
 public:
  // The network, then the state of a run on the graph built so far. The
  // definitions run in: f 1, p 10, q 12, n 5, m 30, w 20; k and d (the
  // constant and the delay) in 0. Media move an int in `transfer`.
  void start(network_kind kind, int n = 3, double transfer = 2.0, bool broadcast = true) {
    Run_fixture::network(kind, n,
                         {{"f", 1.0}, {"p", 10.0}, {"q", 12.0}, {"n", 5.0}, {"m", 30.0}, {"w", 20.0}, {"k", 0.0},
                          {"d", 0.0}},
                         transfer, broadcast);
    s.emplace(AC::create(g()));
  }
  adequation_graph& g() { return b.graph(); }

  // An operation of the definition `def` with these ports and conditions.
  Comms& op(const std::string& name, const std::string& def, std::vector<Types::int_port_ptr> ports,
            std::vector<AT::adeq_condition> conditions = {}) {
    b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul(def), std::move(ports), conditions));
    return *this;
  }
  Comms& delay(const std::string& name) {
    b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul("d", Types::Delay{}),
                                        {in("i"), out("o")}));
    return *this;
  }
  // A dependence between the ports named, under these conditions.
  Comms& dep(const std::string& from, const std::string& port, const std::string& to, const std::string& to_port,
             std::vector<AT::adeq_condition> conditions = {}, std::optional<std::int64_t> level = std::nullopt) {
    AT::dependence_add(g(), AT::new_dependence(id(from), AT::port_get(g(), id(from), port, Types::direction::Out),
                                               id(to), AT::port_get(g(), id(to), to_port, Types::direction::In),
                                               {level, spd}, std::move(conditions), true));
    return *this;
  }
  adeq_id id(const std::string& name) const { return b.id(name); }
  static Types::operator_reference_ptr opr_ref(const std::string& name) {
    return Architecture::operator_reference("", "arch", name);
  }
  adeq_data data(const std::string& name, const std::string& port = "o") {
    return {id(name), AT::port_get(g(), id(name), port, Types::direction::Out)};
  }
  AT::adeq_condition when(const std::string& name, const std::string& port, std::int64_t value) {
    return {data(name, port), value};
  }

  // The operation placed on P from `at` for its duration there, its
  // outputs recorded on P at its end, as a final placement leaves them.
  void produce(const std::string& name, const std::string& p, double at) {
    const adeq_id x = id(name);
    Adequation_spec::set_operation_operator(g(), x, opr(p));
    Schedule::initialize_cond_schedule(opr(p), AT::get_opn_conditions(g(), x), s->schedules);
    Schedule::schedule(g(), x, opr(p), at, at + AT::delta(AT::get_opn_class(g(), x), opr(p)), s->schedules);
    for (const auto& port : AT::get_opn_ports(g(), x))
      if (port->dir != Types::direction::In)
        Data_mgr::update_datas(s->manager, opr(p), {x, port}, x, port, Schedule::get_eefs(g(), x));
  }
  // The final placement of the operation on P: its communications, then
  // itself at its earliest start, its outputs recorded.
  void place(const std::string& name, const std::string& p) {
    const adeq_id x = id(name);
    Adequation_spec::set_operation_operator(g(), x, opr(p));
    Schedule::initialize_cond_schedule(opr(p), AT::get_opn_conditions(g(), x), s->schedules);
    AC::build_pred_communications(g(), x, true, *s);
    produce(name, p, AC::compute_esfs(g(), x, *s));
  }

  // The communication of that name (path of one element).
  adeq_id com(const std::string& name) {
    return Adequation_spec::get_opn_identifier_from_path(g(), std::vector<std::string>{name});
  }
  static bool has_com(const adequation_graph& graph, const std::string& name) {
    try {
      Adequation_spec::get_opn_identifier_from_path(graph, std::vector<std::string>{name});
      return true;
    } catch (const Not_found&) {
      return false;
    }
  }
  // "start->end" of a scheduled operation.
  std::string times(adeq_id x) {
    return Schedule::detail::string_of_float(AT::get_opn_esfs(g(), x)) + "->" +
           Schedule::detail::string_of_float(Schedule::get_eefs(g(), x));
  }
  // "resource holder time" of every copy of the data, in lookup order.
  std::vector<std::string> copies(const adeq_data& d) {
    std::vector<std::string> out;
    for (const auto& c : Data_mgr::find_data(d, s->manager))
      out.push_back(Architecture::operator_class_name(c.resource) + " " + AT::get_opn_name(g(), c.operation) + " " +
                    Schedule::detail::string_of_float(c.time));
    return out;
  }
  // The names of the operations the dependences arriving at x come from.
  std::vector<std::string> sources(const adequation_graph& graph, adeq_id x) {
    std::vector<std::string> out;
    for (const auto& d : AT::get_opn_pred_dependences(graph, x)) out.push_back(AT::get_opn_name(graph, d.source));
    return out;
  }
  std::vector<std::string> port_names(adeq_id x) {
    std::vector<std::string> out;
    for (const auto& p : AT::get_opn_ports(g(), x)) out.push_back(p->name);
    return out;
  }
  // Every time line of every resource.
  std::vector<timeline> timelines() {
    std::vector<timeline> out;
    for (const auto& res : s->schedules.resources())
      for (const auto& [key, c] : res->contexts.contexts()) {
        timeline t{Architecture::operator_class_name(res->opr), c->scheduled(), {}, c->last};
        for (const auto& gap : Schedule::stored_gaps(res->contexts, *c).to_vector()) t.gaps.push_back(gap);
        out.push_back(std::move(t));
      }
    return out;
  }

  // A trial of the operation on P, as the driver makes it: on a copy of the
  // graph, its communications built then undone, the temporary layer
  // emptied and the gaps restored. `during` sees the copy before the
  // rollback; the copy after it is returned.
  adequation_graph trial(const std::string& name, const std::string& p,
                         const std::function<void(adequation_graph&)>& during = {}) {
    const adeq_id x = id(name);
    Schedule::initialize_cond_schedule(opr(p), AT::get_opn_conditions(g(), x), s->schedules);
    Adequation_spec::set_operation_operator(g(), x, opr(p));
    Schedule::create_gaps_backups(s->schedules);
    adequation_graph copy = Adequation_spec::copy_graph(g());
    Data_mgr::clear_tmp(s->manager);
    AC::build_pred_communications(copy, x, false, *s);
    AC::compute_esfs(copy, x, *s);
    if (during) during(copy);
    AC::delete_coms(copy, x, *s);
    Data_mgr::clear_tmp(s->manager);
    Schedule::restore_gaps(s->schedules);
    Adequation_spec::set_operation_operator(g(), x, std::nullopt);
    return copy;
  }
  // The communications of a graph, by the name of their class (a trial's
  // communications are not named).
  static std::vector<std::string> communications(const adequation_graph& graph) {
    std::vector<std::string> out;
    for (const auto& [x, op] : Adequation_spec::operations(graph))
      if (const auto* c = std::get_if<AT::Communication>(&op->t_opn_class))
        out.push_back(AT::name_of_comclass(graph, c->comm));
    std::sort(out.begin(), out.end());
    return out;
  }

  Adeq_fixture::builder b;
  std::optional<AC::adequation_state> s;
};

// ---------------------------------------------------------------------------
// One hop on each kind of medium

TEST_F(Comms, RamHop) {
  // A data item of size 4, ready at 10.0 on P1, read on P2; the RAM moves
  // an int in 2.0 and is free.
  op("a", "p", {out("o", "int", 4)}).op("b", "f", {in("i", "int", 4)}).dep("a", "o", "b", "i");
  start(network_kind::ram, 2);
  produce("a", "P1", 0.0);
  const adeq_id before = g().next_id;
  place("b", "P2");
  const adeq_id w = com("Write_P1(/main/a.o)"), r = com("Read_P2(/main/a.o)");
  EXPECT_EQ(times(w), "10.->18.");
  EXPECT_EQ(times(r), "18.->26.");
  EXPECT_EQ(where(g(), w), "M");
  EXPECT_EQ(where(g(), r), "M");
  // The dry run of the hop used up two ids before the Write and the Read.
  EXPECT_EQ(w, before + 2);
  EXPECT_EQ(r, before + 3);
  EXPECT_EQ(copies(data("a")), (std::vector<std::string>{"P2 Read_P2(/main/a.o) 26.",
                                                         "M Write_P1(/main/a.o) 18.", "P1 a 10."}));
  // The consumer reads the Read; the Write reads the producer.
  EXPECT_EQ(sources(g(), id("b")), std::vector<std::string>{"Read_P2(/main/a.o)"});
  EXPECT_EQ(sources(g(), r), std::vector<std::string>{"Write_P1(/main/a.o)"});
  EXPECT_EQ(sources(g(), w), std::vector<std::string>{"a"});
  EXPECT_EQ(port_names(w), (std::vector<std::string>{"in", "out", "precedence_in", "precedence_out"}));
  EXPECT_TRUE(AT::get_opn_status(g(), w));
  EXPECT_EQ(AT::get_opn_esfs(g(), id("b")), 26.0);
}

TEST_F(Comms, PointToPointHop) {
  op("a", "p", {out("o", "int", 4)}).op("b", "f", {in("i", "int", 4)}).dep("a", "o", "b", "i");
  start(network_kind::chain, 2);
  produce("a", "P1", 0.0);
  place("b", "P2");
  const adeq_id snd = com("Send_P1_P2(/main/a.o)"), rcv = com("Receive_P1_P2(/main/a.o)");
  EXPECT_EQ(times(snd), "10.->18.");
  EXPECT_EQ(times(rcv), "18.->18.");
  EXPECT_EQ(where(g(), snd), "L1");
  // Not on the link: a point-to-point Send keeps nothing there.
  EXPECT_EQ(copies(data("a")), (std::vector<std::string>{"P2 Receive_P1_P2(/main/a.o) 18.", "P1 a 10."}));
}

TEST_F(Comms, BroadcastAddsAReceiverToTheSend) {
  op("a", "p", {out("o", "int", 4)}).op("b", "f", {in("i", "int", 4)}).op("c", "f", {in("i", "int", 4)});
  dep("a", "o", "b", "i").dep("a", "o", "c", "i");
  start(network_kind::bus, 3);
  produce("a", "P1", 0.0);
  place("b", "P2");
  const adeq_id snd = com("Send_P1_P2(/main/a.o)"), r2 = com("Receive_P1_P2(/main/a.o)");
  EXPECT_EQ(copies(data("a")), (std::vector<std::string>{"P2 Receive_P1_P2(/main/a.o) 18.",
                                                         "B Send_P1_P2(/main/a.o) 18.", "P1 a 10."}));
  const adeq_id before = g().next_id;
  place("c", "P3");
  // The copy on the bus is the nearest: one more Receive at the Send's end,
  // no dry run, no new Send.
  const adeq_id r3 = com("Receive_P1_P3(/main/a.o)");
  EXPECT_EQ(r3, before);
  EXPECT_EQ(times(r3), "18.->18.");
  EXPECT_EQ(sources(g(), r3), std::vector<std::string>{"Send_P1_P2,P3(/main/a.o)"});
  // The Send is renamed and found under its new name only; P2's Receive
  // names both receivers and keeps its name.
  EXPECT_EQ(com("Send_P1_P2,P3(/main/a.o)"), snd);
  EXPECT_FALSE(has_com(g(), "Send_P1_P2(/main/a.o)"));
  const auto sent = std::get<AT::Send>(std::get<AT::Communication>(AT::get_opn_class(g(), snd)).comm);
  EXPECT_EQ(sent.receivers.size(), 2u);
  const auto received = std::get<AT::Receive>(std::get<AT::Communication>(AT::get_opn_class(g(), r2)).comm);
  ASSERT_EQ(received.receivers.size(), 2u);
  EXPECT_EQ(received.receivers[1]->name, "P3");
  EXPECT_EQ(AT::get_opn_name(g(), r2), "Receive_P1_P2(/main/a.o)");
  EXPECT_EQ(times(snd), "10.->18.");
  // A name that a later communication takes again gets a suffix.
  AC::place_com_media(g(), Run_fixture::medium("B"), AT::Send{data("a"), opr_ref("P1"), {opr_ref("P2"), opr_ref("P3")}},
                      id("a"), data("a").port, 0.0, true, false, {}, true, {std::nullopt, spd}, data("a"), *s);
  EXPECT_TRUE(has_com(g(), "Send_P1_P2,P3(/main/a.o)_1"));
  // A Send widened to a receivers list that another Send of the data already
  // names takes a suffix, as a new Send does: the two stay apart under their
  // names (a saved result read two records of one name otherwise).
  const AC::placed again = AC::place_com_media(g(), Run_fixture::medium("B"), AT::Send{data("a"), opr_ref("P1"), {opr_ref("P2")}},
                                           id("a"), data("a").port, 0.0, true, false, {}, true, {std::nullopt, spd},
                                           data("a"), *s);
  EXPECT_EQ(com("Send_P1_P2(/main/a.o)"), again.operation);
  AC::diffuse(g(), Run_fixture::medium("B"), opr_ref("P3"), again.operation, again.port, true, data("a"), {}, true,
              {std::nullopt, spd}, *s);
  EXPECT_EQ(com("Send_P1_P2,P3(/main/a.o)_2"), again.operation);
  EXPECT_EQ(com("Send_P1_P2,P3(/main/a.o)"), snd);
}

TEST_F(Comms, TransferWaitsForAGapLongEnough) {
  // q's data takes the RAM over [12, 28]; a's, ready at 10, needs 8: the
  // gap [10, 12] is too short, so its Write goes after 28.
  op("q", "q", {out("o", "int", 4)}).op("y", "f", {in("i", "int", 4)}).dep("q", "o", "y", "i");
  op("a", "p", {out("o", "int", 4)}).op("b", "f", {in("i", "int", 4)}).dep("a", "o", "b", "i");
  start(network_kind::ram, 3);
  produce("q", "P3", 0.0);
  produce("a", "P1", 0.0);
  place("y", "P2");
  EXPECT_EQ(times(com("Write_P3(/main/q.o)")), "12.->20.");
  EXPECT_EQ(times(com("Read_P2(/main/q.o)")), "20.->28.");
  place("b", "P2");
  EXPECT_EQ(times(com("Write_P1(/main/a.o)")), "28.->36.");
  EXPECT_EQ(times(com("Read_P2(/main/a.o)")), "36.->44.");
}

TEST_F(Comms, PrecedenceHasOnlyPrecedencePorts) {
  op("a", "p", {Adeq_fixture::port("o", Types::direction::Out, "int", 1, 0, Types::port_class::Precedence_Port)});
  op("b", "f", {Adeq_fixture::port("i", Types::direction::In, "int", 1, 0, Types::port_class::Precedence_Port)});
  dep("a", "o", "b", "i");
  start(network_kind::chain, 2);
  produce("a", "P1", 0.0);
  place("b", "P2");
  EXPECT_EQ(port_names(com("Send_P1_P2(/main/a.o)")), (std::vector<std::string>{"precedence_in", "precedence_out"}));
  EXPECT_EQ(port_names(com("Receive_P1_P2(/main/a.o)")),
            (std::vector<std::string>{"precedence_in", "precedence_out"}));
}

TEST_F(Comms, DryRunLeavesNothing) {
  // On a RAM and on a chain of two links, under a condition whose value is
  // only on the sender: the dry run computes the end its placement would
  // have and changes nothing but an empty time line and the ids it used.
  for (const network_kind kind : {network_kind::ram, network_kind::chain}) {
    SetUp();
    b = Adeq_fixture::builder();
    op("m", "n", {out("mode")}).op("a", "p", {out("o", "int", 4)}).op("b", "f", {in("i", "int", 4)});
    dep("a", "o", "b", "i", {when("m", "mode", 1)});
    start(kind, 2);
    produce("a", "P1", 0.0);
    produce("m", "P1", 10.0);
    const std::vector<timeline> before = timelines();
    const auto described = Result_describe::describe(g());
    const adeq_id next = g().next_id;
    const std::string medium = kind == network_kind::ram ? "M" : "L1";
    const AC::route_step step{Types::endpoint{opr("P1"), std::nullopt},
                              Types::endpoint{Types::Medium{Run_fixture::medium(medium)}, std::nullopt},
                              {Types::endpoint{opr("P2"), std::nullopt}}};
    const auto [reached, at] = AC::place_link(g(), step, false, id("a"), data("a").port, 10.0, data("a"),
                                              {when("m", "mode", 1)}, true, {std::nullopt, spd}, *s);
    // The condition value (ready at 15) crosses first: 15 -> 17 (-> 19 on
    // the RAM), then the data: 8 for the Write or Send (and 8 for the Read).
    EXPECT_EQ(reached.end, kind == network_kind::ram ? 35.0 : 25.0) << medium;
    EXPECT_EQ(reached.operation, id("a"));
    EXPECT_EQ(Architecture::operator_class_name(at), "P2");
    // Two condition transfers and two data transfers: four ids.
    EXPECT_EQ(g().next_id, next + 4);
    EXPECT_EQ(Result_describe::describe(g()), described);
    std::vector<timeline> after = timelines();
    // The medium got empty time lines for the conditions of the condition
    // transfers (none) and of the data transfer.
    ASSERT_EQ(after.size(), before.size() + 2);
    for (std::size_t i = before.size(); i < after.size(); ++i) {
      EXPECT_EQ(after[i].resource, medium);
      EXPECT_TRUE(after[i].entries.empty());
    }
    after.resize(before.size());
    EXPECT_EQ(after, before);
    EXPECT_EQ(s->manager.main.size(), 2u);
    EXPECT_TRUE(s->manager.tmp.empty());
  }
}

// ---------------------------------------------------------------------------
// Conditions

TEST_F(Comms, ConditionValueOnTheReceiverOnly) {
  // The value is on P2 from 30.0, the data ready at 20.0 on P1. The Send
  // runs on P1 under the condition: the value first goes back to P1 over
  // the link (30 -> 32), and the Send waits for it there; the Receive on P2
  // finds the value where it is. In a trial as for good.
  op("m", "m", {out("mode")}).op("a", "w", {out("o")}).op("b", "f", {in("i")}, {when("m", "mode", 1)});
  dep("a", "o", "b", "i", {when("m", "mode", 1)});
  start(network_kind::chain, 2);
  produce("m", "P2", 0.0);
  produce("a", "P1", 0.0);
  trial("b", "P2", [&](adequation_graph& copy) {
    adeq_id snd = -1, back = -1;
    for (const auto& [x, op] : Adequation_spec::operations(copy))
      if (AT::is_send_communication(*op)) (AT::data_of_communication(copy, x).opn == id("a") ? snd : back) = x;
    ASSERT_GE(snd, 0);
    ASSERT_GE(back, 0);
    EXPECT_EQ(AT::get_opn_esfs(copy, back), 30.0);
    EXPECT_EQ(AT::get_opn_esfs(copy, snd), 32.0);
    EXPECT_EQ(communications(copy), (std::vector<std::string>{"Receive_P1_P2(/main/a.o)", "Receive_P2_P1(/main/m.mode)",
                                                              "Send_P1_P2(/main/a.o)", "Send_P2_P1(/main/m.mode)"}));
  });
  place("b", "P2");
  EXPECT_EQ(times(com("Send_P2_P1(/main/m.mode)")), "30.->32.");
  EXPECT_EQ(times(com("Send_P1_P2(/main/a.o)")), "32.->34.");
  // The data Send is tied to the value delivered on P1; the Receive on P2
  // to m itself.
  EXPECT_EQ(sources(g(), com("Send_P1_P2(/main/a.o)")), (std::vector<std::string>{"Receive_P2_P1(/main/m.mode)", "a"}));
  EXPECT_EQ(port_names(com("Send_P1_P2(/main/a.o)")).back(), "m_mode");
  EXPECT_EQ(port_names(com("Receive_P1_P2(/main/a.o)")).back(), "m_mode");
  testing::internal::CaptureStdout();
  Schedule::check(g());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Schedule ok\n");
}

TEST_F(Comms, ConditionValueBroughtFromTheSender) {
  // m's value is on P1 only, from 15.0: a condition Send and Receive (or
  // Write and Read) go first on the same medium, and the data follow.
  struct row {
    network_kind kind;
    std::vector<std::string> conditions;  // name: times
    std::vector<std::string> data;
  };
  const std::vector<row> rows{
      {network_kind::chain,
       {"Send_P1_P2(/main/m.mode): 15.->17.", "Receive_P1_P2(/main/m.mode): 17.->17."},
       {"Send_P1_P2(/main/a.o): 17.->25.", "Receive_P1_P2(/main/a.o): 25.->25."}},
      {network_kind::ram,
       {"Write_P1(/main/m.mode): 15.->17.", "Read_P2(/main/m.mode): 17.->19."},
       {"Write_P1(/main/a.o): 19.->27.", "Read_P2(/main/a.o): 27.->35."}},
  };
  for (const row& r : rows) {
    SetUp();
    b = Adeq_fixture::builder();
    op("a", "p", {out("o", "int", 4)}).op("m", "n", {out("mode")});
    op("b", "f", {in("i", "int", 4)}, {when("m", "mode", 1)});
    dep("a", "o", "b", "i", {when("m", "mode", 1)});
    start(r.kind, 2);
    produce("a", "P1", 0.0);
    produce("m", "P1", 10.0);
    place("b", "P2");
    std::vector<std::string> conditions, data_transfers;
    for (const std::string& name : communications(g())) {
      const std::string line = name + ": " + times(com(name));
      (name.find("m.mode") != std::string::npos ? conditions : data_transfers).push_back(line);
    }
    // In scheduling order.
    const auto by_order = [&](std::vector<std::string>& l) {
      const auto order = [&](const std::string& line) {
        return Adequation_spec::operation_get(g(), com(line.substr(0, line.find(':')))).t_opn_adeq_order;
      };
      std::sort(l.begin(), l.end(), [&](const std::string& x, const std::string& y) { return order(x) < order(y); });
    };
    by_order(conditions);
    by_order(data_transfers);
    EXPECT_EQ(conditions, r.conditions);
    EXPECT_EQ(data_transfers, r.data);
    const std::string first = r.data.front().substr(0, r.data.front().find(':'));
    const std::string second = r.data.back().substr(0, r.data.back().find(':'));
    const std::string delivered = r.conditions.back().substr(0, r.conditions.back().find(':'));
    // The data transfer lists the condition transfer; the sender is tied
    // to m itself, the receiver to the value delivered on P2.
    EXPECT_EQ(Adequation_spec::operation_get(g(), com(first)).t_opn_cnd_opns.get(),
              std::vector<adeq_id>{com(delivered)});
    EXPECT_EQ(port_names(com(first)).back(), "m_mode");
    EXPECT_EQ(port_names(com(second)).back(), "m_mode");
    EXPECT_EQ(sources(g(), com(second)).front(), delivered);
    // The condition transfers carry m's conditions and the class (0,
    // strong precedence data); their copies are recorded like any other.
    const auto d = AT::get_opn_pred_dependences(g(), com(r.conditions.front().substr(0, r.conditions.front().find(':')))).to_vector();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].cls, (AT::adeq_dependence_class{0, spd}));
    EXPECT_EQ(copies(data("m", "mode")).front(), "P2 " + delivered + (r.kind == network_kind::ram ? " 19." : " 17."));
  }
}

TEST_F(Comms, DelayAndConstantValuesNeedNoTransfer) {
  // b runs when the constant k says 1 and the delay z says 0: nothing is
  // brought, no condition port is added; the Send is registered with z, for
  // good only, and z delivers its value to it once placed.
  op("k", "k", {out("o")}).op("a", "p", {out("o")});
  b.add("k2", Adeq_fixture::operation({"main", "k2"}, Adeq_fixture::calcul("k", Types::Constant{}), {out("o")}));
  delay("z");
  const std::vector<AT::adeq_condition> under{};
  op("b", "f", {in("i")});
  b.add("kk", Adeq_fixture::operation({"main", "kk"}, Adeq_fixture::calcul("k", Types::Constant{}), {out("o")}));
  const std::vector<AT::adeq_condition> conditions{when("kk", "o", 1), when("z", "o", 0)};
  dep("a", "o", "b", "i", conditions);
  start(network_kind::chain, 2);
  produce("a", "P1", 0.0);
  const adequation_graph copy = trial("b", "P2", [&](adequation_graph& c) {
    EXPECT_EQ(communications(c), (std::vector<std::string>{"Receive_P1_P2(/main/a.o)", "Send_P1_P2(/main/a.o)"}));
  });
  EXPECT_TRUE(Adequation_spec::operation_get(copy, id("z")).t_opn_req_opns.empty());
  EXPECT_TRUE(Adequation_spec::operation_get(g(), id("z")).t_opn_req_opns.empty());
  place("b", "P2");
  const adeq_id snd = com("Send_P1_P2(/main/a.o)"), rcv = com("Receive_P1_P2(/main/a.o)");
  EXPECT_EQ(times(snd), "10.->12.");
  EXPECT_EQ(Adequation_spec::operation_get(g(), id("z")).t_opn_req_opns.get(), std::vector<adeq_id>{snd});
  EXPECT_TRUE(Adequation_spec::operation_get(g(), id("kk")).t_opn_req_opns.empty());
  EXPECT_EQ(port_names(snd).size(), 4u);
  EXPECT_EQ(port_names(rcv).size(), 4u);
  // z placed on P1, where the Send runs: a precedence from z itself.
  produce("z", "P1", 20.0);
  AC::build_cnd_communications(g(), id("z"), *s, true);
  EXPECT_EQ(port_names(snd).back(), "z_o");
  EXPECT_EQ(AT::get_opn_ports(g(), snd).back()->cls, Types::port_class::Condition_Synchro);
  const auto arriving = AT::get_opn_pred_dependences(g(), snd).to_vector();
  EXPECT_EQ(AT::get_opn_name(g(), arriving.front().source), "z");
  EXPECT_EQ(arriving.front().cls, (AT::adeq_dependence_class{std::nullopt, Types::dependence_class::Precedence}));
  // Already a predecessor: nothing more.
  AC::build_cnd_communications(g(), id("z"), *s, true);
  EXPECT_EQ(AT::get_opn_pred_dependences(g(), snd).size(), 2u);
}

TEST_F(Comms, DelayValueRoutedToItsCommunication) {
  // z is placed on P2, the Send it conditions runs on P1: z's value is
  // sent there first, and the port is named after the data's operation and
  // port (a name that a saved result reads back). The Receive on P2 runs
  // under z too: it reads z's value where z is.
  op("a", "p", {out("o")}).op("b", "f", {in("i")});
  delay("z");
  dep("a", "o", "b", "i", {when("z", "o", 1)});
  start(network_kind::chain, 2);
  produce("a", "P1", 0.0);
  place("b", "P2");
  const adeq_id snd = com("Send_P1_P2(/main/a.o)");
  produce("z", "P2", 20.0);
  AC::build_cnd_communications(g(), id("z"), *s, true);
  const adeq_id value = com("Receive_P2_P1(/main/z.o)");
  EXPECT_EQ(times(com("Send_P2_P1(/main/z.o)")), "20.->22.");
  EXPECT_EQ(port_names(snd).back(), "z_o");
  EXPECT_EQ(sources(g(), snd).front(), AT::get_opn_name(g(), value));
  const adeq_id rcv = com("Receive_P1_P2(/main/a.o)");
  EXPECT_EQ(port_names(rcv).back(), "z_o");
  EXPECT_EQ(sources(g(), rcv).front(), "z");
}

TEST_F(Comms, TwoTermsOnOneVariable) {
  // Both terms need m's value on P2: the first brings it, the second finds
  // it there. A dry run brings it for each.
  op("a", "p", {out("o")}).op("m", "n", {out("mode")}).op("b", "f", {in("i")});
  const std::vector<AT::adeq_condition> twice{when("m", "mode", 1), when("m", "mode", 1)};
  dep("a", "o", "b", "i", twice);
  start(network_kind::chain, 2);
  produce("a", "P1", 0.0);
  produce("m", "P1", 10.0);
  const AC::route_step step{Types::endpoint{opr("P1"), std::nullopt},
                            Types::endpoint{Types::Medium{Run_fixture::medium("L1")}, std::nullopt},
                            {Types::endpoint{opr("P2"), std::nullopt}}};
  const adeq_id next = g().next_id;
  AC::place_link(g(), step, false, id("a"), data("a").port, 10.0, data("a"), twice, true, {std::nullopt, spd}, *s);
  EXPECT_EQ(g().next_id, next + 6);
  place("b", "P2");
  EXPECT_EQ(communications(g()), (std::vector<std::string>{"Receive_P1_P2(/main/a.o)", "Receive_P1_P2(/main/m.mode)",
                                                           "Send_P1_P2(/main/a.o)", "Send_P1_P2(/main/m.mode)"}));
  EXPECT_EQ(Adequation_spec::operation_get(g(), com("Send_P1_P2(/main/a.o)")).t_opn_cnd_opns.get(),
            std::vector<adeq_id>{com("Receive_P1_P2(/main/m.mode)")});
}

TEST_F(Comms, CommunicationCarryingItsOwnConditionValue) {
  // b reads m's value under the condition on that value: the data transfer
  // of m.mode delivers the very value its Receive is conditioned on. It is
  // not tied to itself.
  op("m", "n", {out("mode")}).op("b", "f", {in("i")});
  dep("m", "mode", "b", "i", {when("m", "mode", 1)});
  start(network_kind::chain, 2);
  produce("m", "P1", 0.0);
  place("b", "P2");
  const adeq_id rcv = com("Receive_P1_P2(/main/m.mode)_1");
  for (const auto& d : AT::get_opn_pred_dependences(g(), rcv)) EXPECT_NE(d.source, rcv);
  EXPECT_EQ(port_names(rcv).size(), 4u);
}

TEST_F(Comms, ConditionFailures) {
  struct row {
    const char* what;
    std::function<void(Comms&)> make;
    std::string failure;
  };
  const std::vector<row> rows{
      {"a term with a variable and no value",
       [](Comms& t) {
         t.dep("a", "o", "b", "i", {AT::adeq_condition{t.data("m", "mode"), std::nullopt}});
         t.start(network_kind::chain, 3);
         t.produce("m", "P1", 0.0);
       },
       "add_condition_communication condtype error"},
      {"a value computed nowhere yet",
       [](Comms& t) {
         t.dep("a", "o", "b", "i", {t.when("m", "mode", 1)});
         t.start(network_kind::chain, 3);
       },
       "add_condition, condition /main/m.mode not produced yet"},
  };
  for (const row& r : rows) {
    SetUp();
    b = Adeq_fixture::builder();
    op("a", "p", {out("o")}).op("m", "n", {out("mode")}).op("b", "f", {in("i")});
    r.make(*this);
    produce("a", "P1", 0.0);
    EXPECT_EQ(App_fixture::failure_text([&] { place("b", "P2"); }), r.failure) << r.what;
  }
}

TEST_F(Comms, ConditionValueOnNeitherEnd) {
  // m's value is on P3 only; a's data goes from P1 to P2. The hop itself
  // cannot bring the value from either end...
  op("a", "p", {out("o")}).op("m", "n", {out("mode")}).op("b", "f", {in("i")}, {when("m", "mode", 1)});
  dep("a", "o", "b", "i", {when("m", "mode", 1)});
  start(network_kind::chain, 3);
  produce("m", "P3", 0.0);
  produce("a", "P1", 0.0);
  const auto P = [](const std::string& name) { return Architecture::operator_reference("", "arch", name); };
  EXPECT_EQ(App_fixture::failure_text([&] {
              AC::check_conditions(g(), P("P1"), Run_fixture::medium("L1"), P("P2"), true, {when("m", "mode", 1)},
                                   true, *s);
            }),
            "add_condition_communication error: condition not found on either producer or consumer");
  // ... so the route brings it to the sender first (through P2, which keeps
  // a copy), and the hop finds it at both ends.
  place("b", "P2");
  EXPECT_EQ(communications(g()),
            (std::vector<std::string>{"Receive_P1_P2(/main/a.o)", "Receive_P2_P1(/main/m.mode)",
                                      "Receive_P3_P2(/main/m.mode)", "Send_P1_P2(/main/a.o)",
                                      "Send_P2_P1(/main/m.mode)", "Send_P3_P2(/main/m.mode)"}));
  EXPECT_EQ(sources(g(), com("Send_P1_P2(/main/a.o)")), (std::vector<std::string>{"Receive_P2_P1(/main/m.mode)", "a"}));
  EXPECT_EQ(sources(g(), com("Receive_P1_P2(/main/a.o)")),
            (std::vector<std::string>{"Receive_P3_P2(/main/m.mode)", "Send_P1_P2(/main/a.o)"}));
  testing::internal::CaptureStdout();
  Schedule::check(g());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Schedule ok\n");
}

// ---------------------------------------------------------------------------
// The rollback of a trial

TEST_F(Comms, RollbackLeavesEverythingAsBefore) {
  struct row {
    const char* what;
    network_kind kind;
    int operators;
    int conditioned;  // c reads a's data under m's value, which is on P1 (1), or m's value itself (2)
    std::function<void(Comms&)> before;  // final placements before the trial
    std::string tried_on;
    std::vector<std::string> during;  // communications of the trial's copy
  };
  const std::vector<row> rows{
      {"a two-hop route", network_kind::chain, 3, 0, [](Comms&) {}, "P3",
       {"Receive_P1_P2(/main/a.o)", "Receive_P2_P3(/main/a.o)", "Send_P1_P2(/main/a.o)", "Send_P2_P3(/main/a.o)"}},
      {"a Receive already there and feeding another consumer", network_kind::chain, 2, 0,
       [](Comms& t) { t.place("b", "P2"); }, "P2", {"Receive_P1_P2(/main/a.o)", "Send_P1_P2(/main/a.o)"}},
      {"a receiver added to a broadcast Send", network_kind::bus, 3, 0, [](Comms& t) { t.place("b", "P2"); },
       "P3", {"Receive_P1_P2(/main/a.o)", "Receive_P1_P3(/main/a.o)", "Send_P1_P2,P3(/main/a.o)"}},
      {"condition transfers", network_kind::ram, 2, 1, [](Comms&) {}, "P2",
       {"Read_P2(/main/a.o)", "Read_P2(/main/m.mode)", "Write_P1(/main/a.o)", "Write_P1(/main/m.mode)"}},
      {"condition transfers on a two-hop route", network_kind::chain, 3, 1, [](Comms&) {}, "P3",
       {"Receive_P1_P2(/main/a.o)", "Receive_P1_P2(/main/m.mode)", "Receive_P2_P3(/main/a.o)",
        "Receive_P2_P3(/main/m.mode)", "Send_P1_P2(/main/a.o)", "Send_P1_P2(/main/m.mode)", "Send_P2_P3(/main/a.o)",
        "Send_P2_P3(/main/m.mode)"}},
      // On P2 the value reaches the second hop's condition transfer from the
      // data Receive of the first hop, whose only other reader is the
      // second hop's data Send.
      {"a value sent under a condition on itself over two hops", network_kind::chain, 3, 2, [](Comms&) {}, "P3",
       {"Receive_P1_P2(/main/m.mode)", "Receive_P1_P2(/main/m.mode)", "Receive_P2_P3(/main/m.mode)",
        "Receive_P2_P3(/main/m.mode)", "Send_P1_P2(/main/m.mode)", "Send_P1_P2(/main/m.mode)",
        "Send_P2_P3(/main/m.mode)", "Send_P2_P3(/main/m.mode)"}},
  };
  // The time lines that hold something.
  const auto busy = [&] {
    std::vector<timeline> l = timelines();
    std::erase_if(l, [](const timeline& t) { return t.entries.empty(); });
    return l;
  };
  for (const row& r : rows) {
    SetUp();
    b = Adeq_fixture::builder();
    op("a", "p", {out("o")}).op("m", "n", {out("mode")}).op("b", "f", {in("i")});
    const std::vector<AT::adeq_condition> under =
        r.conditioned > 0 ? std::vector<AT::adeq_condition>{when("m", "mode", 1)} : std::vector<AT::adeq_condition>{};
    op("c", "f", {in("i")}, under);
    dep("a", "o", "b", "i");
    if (r.conditioned == 2)
      dep("m", "mode", "c", "i", under);
    else
      dep("a", "o", "c", "i", under);
    start(r.kind, r.operators);
    produce("a", "P1", 0.0);
    produce("m", "P1", 10.0);
    r.before(*this);
    const std::vector<timeline> lines = busy();
    const auto described = Result_describe::describe(g());
    const std::size_t main_keys = s->manager.main.size();
    const std::int64_t order = s->schedules.order;
    std::vector<std::string> during;
    const adequation_graph copy = trial("c", r.tried_on, [&](adequation_graph& c) {
      during = communications(c);
      // In a trial the producer's dependence stays beside the new one.
      EXPECT_EQ(AT::get_opn_pred_dependences(c, id("c")).size(), 2u) << r.what;
    });
    EXPECT_EQ(during, r.during) << r.what;
    // The time lines (entries, free gaps, last operations), the graph and
    // the data table are as they were; the scheduling numbers of the
    // trial's communications are used up.
    EXPECT_EQ(busy(), lines) << r.what;
    EXPECT_EQ(Result_describe::describe(g()), described) << r.what;
    EXPECT_EQ(s->manager.main.size(), main_keys) << r.what;
    EXPECT_TRUE(s->manager.tmp.empty()) << r.what;
    const std::vector<std::string> kept = communications(copy);
    const std::vector<std::string> before_trial = communications(g());
    EXPECT_EQ(s->schedules.order - order, static_cast<std::int64_t>(during.size() - before_trial.size())) << r.what;
    // The copy lost the trial's communications and kept the others (a
    // shared Send names its receivers again).
    EXPECT_EQ(kept, before_trial) << r.what;
    EXPECT_EQ(sources(copy, id("c")), std::vector<std::string>{r.conditioned == 2 ? "m" : "a"}) << r.what;
  }
}

// ---------------------------------------------------------------------------
// The choice of a route

TEST_F(Comms, SourceCopy) {
  // Copies of a.o on P1 (recorded first) and on P3, both one hop from P2,
  // and, in the last row, one on P2 made under a condition.
  struct row {
    const char* what;
    bool second_in_trial;
    bool conditioned_copy;  // the copy on P2
    std::string first;      // the first communication made
  };
  for (const row& r : std::vector<row>{
           {"equally near: the one recorded first", false, false, "Send_P1_P2(/main/a.o)"},
           {"equally near, one from the trial: the trial's", true, false, "Send_P3_P2(/main/a.o)"},
           {"a copy under a condition the consumer does not share is left", false, true, "Send_P1_P2(/main/a.o)"},
       }) {
    SetUp();
    b = Adeq_fixture::builder();
    op("a", "p", {out("o")}).op("h", "f", {out("o")}, {when("a", "o", 1)});
    start(network_kind::chain, 3);
    produce("a", "P1", 0.0);
    if (r.second_in_trial)
      Data_mgr::update_datas_tmp(s->manager, opr("P3"), data("a"), id("a"), data("a").port, 12.0);
    else
      Data_mgr::update_datas(s->manager, opr("P3"), data("a"), id("a"), data("a").port, 12.0);
    if (r.conditioned_copy) Data_mgr::update_datas(s->manager, opr("P2"), data("a"), id("h"), data("h").port, 1.0);
    const adeq_id next = g().next_id;
    AC::choose_communication_route(g(), data("a"), opr("P2"), {std::nullopt, spd}, {}, !r.second_in_trial, 0.0, *s);
    // The first communication made (after the ids of the dry run of the
    // hop, for good).
    adeq_id first = next;
    while (first < g().next_id && !Adequation_spec::exists(g(), first)) ++first;
    ASSERT_LT(first, g().next_id) << r.what << ": no communication";
    EXPECT_EQ(AT::name_of_comclass(g(), std::get<AT::Communication>(AT::get_opn_class(g(), first)).comm), r.first)
        << r.what;
  }
  // Under the condition of its holder, the copy on P2 is used as it is.
  const auto [holder, port] = AC::choose_communication_route(g(), data("a"), opr("P2"), {std::nullopt, spd},
                                                             {when("a", "o", 1)}, true, 0.0, *s);
  EXPECT_EQ(holder, id("h"));
}

TEST_F(Comms, LinkChoiceOnARing) {
  // From P1 to P3 on a ring of four, through P2 (L1) or P4 (L4), two hops
  // either way. Equal first hops: the link connected later (L4) wins; a
  // busy L4 makes L1 end strictly earlier, and it wins.
  for (const bool busy : {false, true}) {
    SetUp();
    b = Adeq_fixture::builder();
    op("a", "p", {out("o", "int", 4)}).op("c", "f", {in("i", "int", 4)}).dep("a", "o", "c", "i");
    op("q", "q", {out("o", "int", 4)}).op("y", "f", {in("i", "int", 4)}).dep("q", "o", "y", "i");
    start(network_kind::ring, 4);
    produce("a", "P1", 0.0);
    if (busy) {
      produce("q", "P4", 0.0);
      place("y", "P1");
      EXPECT_EQ(times(com("Send_P4_P1(/main/q.o)")), "12.->20.");
    }
    place("c", "P3");
    if (busy) {
      EXPECT_EQ(times(com("Send_P1_P2(/main/a.o)")), "10.->18.");
      EXPECT_EQ(times(com("Send_P2_P3(/main/a.o)")), "18.->26.");
      EXPECT_EQ(where(g(), com("Send_P2_P3(/main/a.o)")), "L2");
    } else {
      EXPECT_EQ(times(com("Send_P1_P4(/main/a.o)")), "10.->18.");
      // The second hop starts when the first has delivered.
      EXPECT_EQ(times(com("Send_P4_P3(/main/a.o)")), "18.->26.");
      EXPECT_EQ(where(g(), com("Send_P4_P3(/main/a.o)")), "L3");
    }
    EXPECT_EQ(AT::get_opn_esfs(g(), id("c")), 26.0);
  }
}

TEST_F(Comms, ReadFromTheRamWithoutDryRun) {
  op("a", "p", {out("o")}).op("b", "f", {in("i")}).op("c", "f", {in("i")});
  dep("a", "o", "b", "i").dep("a", "o", "c", "i");
  start(network_kind::ram, 3);
  produce("a", "P1", 0.0);
  place("b", "P2");
  const adeq_id next = g().next_id;
  place("c", "P3");
  EXPECT_EQ(com("Read_P3(/main/a.o)"), next);
  EXPECT_EQ(sources(g(), next), std::vector<std::string>{"Write_P1(/main/a.o)"});
  EXPECT_EQ(times(next), "14.->16.");
}

TEST_F(Comms, UnreachableOperators) {
  // P1 and P2 share M, P3 and P4 share N; P5 is connected to nothing.
  App_fixture::builder()
      .medium("link", Types::bustype::SamMP, {{{"", "int"}, 1.0}})
      .processor("cpu", {{"link", "l0"}}, {{{"", "p"}, 10.0}, {{"", "f"}, 1.0}})
      .architecture("arch", {{"P1", "cpu"}, {"P2", "cpu"}, {"P3", "cpu"}, {"P4", "cpu"}, {"P5", "cpu"}},
                    {{"M", "link"}, {"N", "link"}}, {{"P1", "l0", "M"}, {"P2", "l0", "M"}, {"P3", "l0", "N"}, {"P4", "l0", "N"}})
      .main("arch");
  op("a", "p", {out("o")});
  s.emplace(AC::create(g()));
  produce("a", "P1", 0.0);
  for (const char* to : {"P3", "P5"})
    EXPECT_EQ(App_fixture::failure_text([&] {
                AC::choose_communication_route(g(), data("a"), opr(to), {std::nullopt, spd}, {}, true, 0.0, *s);
              }),
              std::string("No connection between Operator P1 and Operator ") + to);
  // A copy that cannot reach the destination is never the nearest.
  Data_mgr::update_datas(s->manager, opr("P4"), data("a"), id("a"), data("a").port, 10.0);
  AC::choose_communication_route(g(), data("a"), opr("P2"), {std::nullopt, spd}, {}, true, 0.0, *s);
  EXPECT_TRUE(has_com(g(), "Send_P1_P2(/main/a.o)"));
  // No step, or a copy on a medium that does not broadcast.
  EXPECT_EQ(App_fixture::failure_text([&] {
              AC::place_link(g(), std::nullopt, true, id("a"), data("a").port, 0.0, data("a"), {}, true,
                             {std::nullopt, spd}, *s);
            }),
            "Missing connection: /main/a.o cannot be transferred: no medium on its way carries it in a finite time.");
  EXPECT_EQ(App_fixture::failure_text([&] {
              AC::place_link(g(),
                             AC::route_step{std::nullopt, Types::endpoint{Types::Medium{Run_fixture::medium("M")}, {}},
                                            {Types::endpoint{opr("P2"), {}}}},
                             true, id("a"), data("a").port, 0.0, data("a"), {}, true, {std::nullopt, spd}, *s);
            }),
            "Internal error [Adequation_core.place_link error 1]");
}

// ---------------------------------------------------------------------------
// Communications of a placed operation

TEST_F(Comms, ConsumersOnOneOperatorShareATransfer) {
  op("a", "p", {out("o")}).op("b", "f", {in("i")}).op("c", "f", {in("i")});
  dep("a", "o", "b", "i").dep("a", "o", "c", "i");
  start(network_kind::chain, 2);
  produce("a", "P1", 0.0);
  place("b", "P2");
  // In a trial, the producer's dependence stays beside the new one.
  trial("c", "P2", [&](adequation_graph& copy) {
    EXPECT_EQ(sources(copy, id("c")), (std::vector<std::string>{"Receive_P1_P2(/main/a.o)", "a"}));
  });
  place("c", "P2");
  EXPECT_EQ(communications(g()), (std::vector<std::string>{"Receive_P1_P2(/main/a.o)", "Send_P1_P2(/main/a.o)"}));
  EXPECT_EQ(sources(g(), id("c")), std::vector<std::string>{"Receive_P1_P2(/main/a.o)"});
}

TEST_F(Comms, ConditionLevelsComeBeforeData) {
  // x reads the value of m0 (order 0, from P3, ends 15), of m1 (order 1,
  // from P1, ends 12) and the data of a (from P1, ends 10). m1 waits for
  // the end of m0, the data for the end of both.
  op("m0", "n", {out("o")}).op("m1", "q", {out("o")}).op("a", "p", {out("o")});
  op("x", "f", {in("c0"), in("c1"), in("i")});
  dep("a", "o", "x", "i").dep("m1", "o", "x", "c1", {}, 1).dep("m0", "o", "x", "c0", {}, 0);
  start(network_kind::chain, 3);
  produce("m0", "P3", 10.0);
  produce("m1", "P1", 0.0);
  produce("a", "P1", 0.0);
  place("x", "P2");
  EXPECT_EQ(times(com("Send_P3_P2(/main/m0.o)")), "15.->17.");
  EXPECT_EQ(times(com("Send_P1_P2(/main/m1.o)")), "15.->17.");
  EXPECT_EQ(times(com("Send_P1_P2(/main/a.o)")), "17.->19.");
}

TEST_F(Comms, ADelayValueTestedElsewhereLeavesOnceItsTestsThereHaveRun) {
  // x, on P2, runs under the value of the delay z, placed on P1 after it:
  // the value z writes is the next iteration's, so it goes to P2 once x has
  // tested this one (before, it left at z's end, under x).
  op("a", "p", {out("o")}).op("x", "f", {in("c"), in("i")});
  delay("z");
  dep("a", "o", "x", "i", {when("z", "o", 1)}).dep("z", "o", "x", "c", {}, 0);
  start(network_kind::chain, 2);
  produce("a", "P2", 10.0);
  place("x", "P2");
  EXPECT_EQ(times(id("x")), "20.->21.");
  produce("z", "P1", 5.0);
  AC::build_succ_communications(g(), Schedule::get_eefs(g(), id("z")), id("z"), *s, true);
  AC::build_cnd_communications(g(), id("z"), *s, true);
  EXPECT_EQ(times(com("Send_P1_P2(/main/z.o)")), "21.->23.");
}

TEST_F(Comms, DelayOutputsLeaveWhenTheDelayIsPlaced) {
  // y, on P2, reads the delay z placed on P1 after it.
  op("w", "f", {out("o")}).op("y", "f", {in("i"), out("o")});
  delay("z");
  dep("w", "o", "z", "i").dep("z", "o", "y", "i");
  start(network_kind::chain, 2);
  produce("w", "P1", 0.0);
  place("y", "P2");
  EXPECT_TRUE(communications(g()).empty());
  produce("z", "P1", 20.0);
  AC::build_succ_communications(g(), 20.0, id("z"), *s, true);
  EXPECT_EQ(times(com("Send_P1_P2(/main/z.o)")), "20.->22.");
  EXPECT_EQ(sources(g(), id("y")), std::vector<std::string>{"Receive_P1_P2(/main/z.o)"});
}

}  // namespace
