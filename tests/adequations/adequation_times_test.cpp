// Start times, pressure, the schedulable set, constants and traversals.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "adequations/adequation_core.hpp"
#include "run_fixture.hpp"

namespace {

namespace AC = Adequation_core;
namespace AT = Adequationtypes;
using Adeq_fixture::builder;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Adequation_spec::adeq_id;
using Run_fixture::opr;
using Ids = std::vector<adeq_id>;

class Times_test : public Run_fixture::Test {
 public:
  void SetUp() override {
    Run_fixture::Test::SetUp();
    // Averages: f 3 (2 and 4), g 10, h 1 (only on P1), d (the delay) 0.
    Run_fixture::architecture({{"P1", "cpu"}, {"P2", "dsp"}},
                              {{"cpu", {{"f", 2.0}, {"g", 10.0}, {"h", 1.0}, {"d", 0.0}, {"k", 0.0}}},
                               {"dsp", {{"f", 4.0}, {"g", 10.0}}}});
  }
  AC::adequation_state state() { return AC::create(b.graph()); }
  adeq_id id(const std::string& name) const { return b.id(name); }
  Times_test& delay(const std::string& name) {
    b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul("d", Types::Delay{}),
                                               {in("i"), out("o")}));
    return *this;
  }
  Times_test& constant(const std::string& name) {
    b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul("k", Types::Constant{}), {out("o")}));
    return *this;
  }
  // name: an operation of the definition def ("f", "g", "h").
  Times_test& op(const std::string& name, const std::string& def) {
    b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul(def), {in("i"), out("o")}));
    return *this;
  }
  void place(const std::string& name, const std::string& opr_name, double start, double end, AC::adequation_state& s) {
    const auto r = opr(opr_name);
    AT::set_opn_operator(b.graph(), id(name), r);
    Schedule::initialize_cond_schedule(r, AT::get_opn_conditions(b.graph(), id(name)), s.schedules);
    Schedule::schedule(b.graph(), id(name), r, start, end, s.schedules);
  }
  builder b;
};

TEST_F(Times_test, StartTimes) {
  op("a", "f").op("b", "g").op("c", "f").constant("k").delay("z");
  b.dep("a", "o", "c", "i").dep("b", "o", "c", "i").dep("k", "o", "c", "i").dep("z", "o", "c", "i");
  auto s = state();
  // No arriving dependence: ready at 0.0.
  EXPECT_EQ(AC::ready_time(b.graph(), id("a")), 0.0);
  place("a", "P1", 0.0, 2.0, s);
  place("b", "P2", 1.0, 11.0, s);
  // The latest producer end; a Constant and a Delay count 0.0.
  EXPECT_EQ(AC::ready_time(b.graph(), id("c")), 11.0);
  AT::set_opn_operator(b.graph(), id("c"), opr("P1"));
  Schedule::initialize_cond_schedule(opr("P1"), AT::get_opn_conditions(b.graph(), id("c")), s.schedules);
  EXPECT_EQ(AC::compute_esfs(b.graph(), id("c"), s), 11.0);
  // The operator's time line bounds the start too.
  op("q", "h");
  place("q", "P1", 13.0, 14.0, s);
  EXPECT_EQ(AC::compute_esfs(b.graph(), id("c"), s), 14.0);
  EXPECT_EQ(AC::get_eefs(b.graph(), AT::get_opn_pred_dependences(b.graph(), id("c")).front()), 0.0);
}

TEST_F(Times_test, LefeRule) {
  // x -> y1 (f), x -> y2 (g): y1 and y2 end the graph (lefe 0), so x gets
  // the average of the last successor with the greatest value. Successor
  // lists are newest first: y2, then y1.
  op("x", "h").op("y1", "f").op("y2", "g");
  b.dep("x", "o", "y1", "i").dep("x", "o", "y2", "i");
  // u -> v (g) -> w (f); u -> z (Delay) -> w: the delay has lefe 0 whatever
  // follows it.
  op("u", "h").op("v", "g").op("w", "f");
  delay("z");
  b.dep("u", "o", "z", "i").dep("z", "o", "w", "i").dep("u", "o", "v", "i").dep("v", "o", "w", "i");
  // Two successors with the same greatest value, different averages: p ->
  // q1 (h) -> r (g), p -> q2 (f) -> r; successor list of p: q2, q1 (equal
  // lefe 10): the later one, q1, gives its average 1.
  op("p", "h").op("q1", "h").op("q2", "f").op("r", "g");
  b.dep("p", "o", "q1", "i").dep("p", "o", "q2", "i").dep("q1", "o", "r", "i").dep("q2", "o", "r", "i");
  // Repeated dependences to one successor count once.
  op("m", "h").op("n", "f");
  b.dep("m", "o", "n", "i").dep("m", "o", "n", "i");
  auto s = state();
  EXPECT_EQ(AC::lefe(b.graph(), s, id("x")), 3.0);  // y1, the last in [y2; y1]
  EXPECT_EQ(AC::lefe(b.graph(), s, id("y2")), 0.0);
  EXPECT_EQ(AC::lefe(b.graph(), s, id("z")), 0.0);
  EXPECT_EQ(AC::lefe(b.graph(), s, id("v")), 3.0);
  EXPECT_EQ(AC::lefe(b.graph(), s, id("u")), 13.0);  // through v; z gives 0 + 0
  EXPECT_EQ(AC::lefe(b.graph(), s, id("p")), 11.0);  // q1: 1 + 10
  EXPECT_EQ(AC::lefe(b.graph(), s, id("m")), 3.0);
  // Memoised in the state.
  EXPECT_EQ(s.lefe.at(id("q2")), 10.0);
  s.lefe[id("x")] = 99.0;
  EXPECT_EQ(AC::lefe(b.graph(), s, id("x")), 99.0);
  EXPECT_EQ(App_fixture::failure_text([&] { AC::lefe(b.graph(), s, 1000); }),
            "Internal error [Adequation_core.lefe #1000]");
}

TEST_F(Times_test, LefeOfALongChainAndOfACycle) {
  const int n = 100000;
  for (int i = 0; i < n; ++i) op("c" + std::to_string(i), "g");
  for (int i = 0; i + 1 < n; ++i) b.dep("c" + std::to_string(i), "o", "c" + std::to_string(i + 1), "i");
  auto s = state();
  EXPECT_EQ(AC::lefe(b.graph(), s, id("c0")), 10.0 * (n - 1));
  EXPECT_EQ(s.lefe.size(), static_cast<std::size_t>(n));

  // A cycle after the operation, without a Delay: a failure naming it.
  op("a", "h").op("x", "h").op("y", "h");
  b.dep("a", "o", "x", "i").dep("x", "o", "y", "i").dep("y", "o", "x", "i");
  EXPECT_EQ(App_fixture::failure_text([&] { AC::lefe(b.graph(), s, id("a")); }),
            "The operations /main/x, /main/y depend on one another without a Delay between them: they cannot be "
            "scheduled.");
}

TEST_F(Times_test, SchedulableSet) {
  // a -> b -> c, a -> z (Delay) -> b, k (Constant) -> c, s (no
  // predecessor), two dependences b -> d.
  op("a", "f").op("b", "f").op("c", "f").op("s", "f").op("d", "f").constant("k");
  delay("z");
  b.dep("a", "o", "b", "i").dep("b", "o", "c", "i").dep("a", "o", "z", "i").dep("z", "o", "b", "i");
  b.dep("k", "o", "c", "i").dep("b", "o", "d", "i").dep("b", "o", "d", "i");
  auto s = state();
  // The operations without predecessor, in decreasing id order; not the
  // constant, not the delay (b waits).
  Ids set = AC::get_schedulables(b.graph());
  EXPECT_EQ(set, (Ids{id("s"), id("a")}));
  EXPECT_FALSE(AC::is_schedulable(b.graph(), id("z")));

  // a placed: its successors, newest first: z (no: b waits), b (its
  // other producer is the delay); no predecessors.
  place("a", "P1", 0.0, 2.0, s);
  set.push_back(id("a"));  // every occurrence goes
  AC::update_schedulables(b.graph(), id("a"), set);
  EXPECT_EQ(set, (Ids{id("s"), id("b")}));
  // b placed: d twice (two dependences), c (the constant counts as
  // placed), then its predecessors: z now schedulable (b and its other
  // successors placed? no: only b is its successor), a (placed: no).
  place("b", "P1", 2.0, 4.0, s);
  AC::update_schedulables(b.graph(), id("b"), set);
  EXPECT_EQ(set, (Ids{id("s"), id("d"), id("d"), id("c"), id("z")}));
  EXPECT_TRUE(AC::is_scheduled(b.graph(), id("k")));
  EXPECT_FALSE(AC::is_scheduled(b.graph(), id("z")));
  EXPECT_EQ(App_fixture::failure_text([&] { AC::is_scheduled(b.graph(), 1000); }),
            "Internal error [Adequation_core.is_scheduled #1000]");
}

TEST_F(Times_test, ADelayWaitsForADelayThatReadsItsValueChangedInPlace) {
  // z1 (Delay) -> b (in-out x) -> z2 (Delay): z2 takes z1's value as b
  // changed it, and must take it before z1 writes its next value. With
  // z2 -> c (in-out) -> z1 as well, each may wait for the other: neither
  // waits.
  for (const bool cycle : {false, true}) {
    SCOPED_TRACE(cycle ? "the two Delays read each other's value" : "one Delay reads the other's value");
    b = builder{};
    auto s = state();
    delay("z1").delay("z2");
    for (const char* name : {"b", "c"})
      b.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul("f"),
                                          {Adeq_fixture::port("x", Types::direction::InOut)}));
    // Ports by name, whatever their direction (the fixture's links take an
    // output and an input).
    const auto link = [&](const std::string& from, const std::string& fp, const std::string& to,
                          const std::string& tp) {
      const auto port = [&](const std::string& opn, const std::string& name) {
        for (const Types::int_port_ptr& p : AT::get_opn_ports(b.graph(), id(opn)))
          if (p->name == name) return p;
        throw Not_found();
      };
      AT::dependence_add(b.graph(), Adeq_fixture::dependence(id(from), port(from, fp), id(to), port(to, tp), true));
    };
    link("z1", "o", "b", "x");
    link("b", "x", "z2", "i");
    if (cycle) {
      link("z2", "o", "c", "x");
      link("c", "x", "z1", "i");
    }
    place("b", "P1", 0.0, 2.0, s);
    if (cycle) place("c", "P1", 2.0, 4.0, s);
    EXPECT_TRUE(AC::is_schedulable(b.graph(), id("z2")));
    EXPECT_EQ(AC::is_schedulable(b.graph(), id("z1")), cycle);
    if (cycle) continue;
    // z2 placed frees z1.
    place("z2", "P1", 2.0, 2.0, s);
    Ids set{id("z2")};
    AC::update_schedulables(b.graph(), id("z2"), set);
    EXPECT_EQ(set, (Ids{id("z1")}));
  }
}

TEST_F(Times_test, TheReadersOfADelayCountEachOnceHoweverManyAndHoweverReached) {
  // z (Delay) read by n readers, and by c (in-out x) whose value e reads;
  // e reads z's value directly too. Few readers or many, each is found
  // once, e among them.
  for (const int n : {3, 40}) {
    SCOPED_TRACE(n);
    b = builder{};
    delay("z");
    Ids expected;
    for (int k = 0; k < n; ++k) {
      const std::string name = "r" + std::to_string(k);
      op(name, "f");
      b.dep("z", "o", name, "i");
      expected.push_back(id(name));
    }
    b.add("c", Adeq_fixture::operation({"main", "c"}, Adeq_fixture::calcul("f"),
                                       {Adeq_fixture::port("x", Types::direction::InOut)}));
    op("e", "g");
    const auto port = [&](const std::string& opn, const std::string& name) {
      for (const Types::int_port_ptr& p : AT::get_opn_ports(b.graph(), id(opn)))
        if (p->name == name) return p;
      throw Not_found();
    };
    AT::dependence_add(b.graph(), Adeq_fixture::dependence(id("z"), port("z", "o"), id("c"), port("c", "x"), true));
    AT::dependence_add(b.graph(), Adeq_fixture::dependence(id("c"), port("c", "x"), id("e"), port("e", "i"), true));
    b.dep("z", "o", "e", "i");
    expected.push_back(id("c"));
    expected.push_back(id("e"));
    Ids found = AC::readers_past_transfers(b.graph(), id("z"));
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
  }
}

TEST_F(Times_test, CommunicationsAreNotAddedToTheSet) {
  op("a", "f");
  const auto data = AT::data_get(b.graph(), id("a"), "o", Types::direction::Out);
  b.add("w", Adeq_fixture::operation({"w"}, AT::Communication{AT::Write{data, nullptr}}, {in("i")}));
  b.dep("a", "o", "w", "i");
  auto s = state();
  place("a", "P1", 0.0, 2.0, s);
  Ids set;
  AC::update_schedulables(b.graph(), id("a"), set);
  EXPECT_TRUE(set.empty());
}

TEST_F(Times_test, CachedSchedulabilityAgreesWithThePlainTest) {
  // Random graphs placed in random schedulable order: the cached test gives
  // the plain answers all along.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    b = builder();
    const int n = 30;
    for (int i = 0; i < n; ++i) {
      if (rng() % 5 == 0)
        delay("o" + std::to_string(i));
      else
        op("o" + std::to_string(i), "f");
    }
    for (int e = 0; e < 60; ++e) {
      int i = static_cast<int>(rng() % n), j = static_cast<int>(rng() % n);
      if (i == j) continue;
      if (i > j) std::swap(i, j);
      b.dep("o" + std::to_string(i), "o", "o" + std::to_string(j), "i");
    }
    AC::schedulability_cache cache;
    auto s = state();
    Ids plain = AC::get_schedulables(b.graph());
    Ids cached = AC::get_schedulables(b.graph(), &cache);
    ASSERT_EQ(plain, cached);
    double t = 0.0;
    while (!plain.empty()) {
      const adeq_id x = plain[rng() % plain.size()];
      place("o" + std::to_string(x), "P1", t, t + 1.0, s);
      t += 1.0;
      AC::update_schedulables(b.graph(), x, plain);
      AC::update_schedulables(b.graph(), x, cached, &cache);
      ASSERT_EQ(plain, cached);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(AC::is_schedulable(b.graph(), i), AC::is_schedulable(b.graph(), i, &cache));
    }
  }
}

TEST_F(Times_test, ConstantsAreCopiedOntoTheirConsumersOperators) {
  // k read by a and b on P1 and by c on P2; j has no consumer; e's
  // conditions name k, as does the dependence c -> e; an operation already
  // bears the name the copy on P2 would take.
  b.add("k", Adeq_fixture::operation({"main", "sub", "k"}, Adeq_fixture::calcul("k", Types::Constant{}),
                                     {out("o"), Adeq_fixture::port("prec", Types::direction::Out, "int", 1, 0,
                                                                   Types::port_class::Precedence_Port)}));
  constant("j");
  op("a", "f").op("b", "f").op("c", "f");
  b.add("clash", Adeq_fixture::operation({"main", "sub", "k_P2"}, Adeq_fixture::calcul("g")));
  const auto ko = AT::port_get(b.graph(), id("k"), "o", Types::direction::Out);
  const Adequationtypes::adeq_condition on_k{Adequation_spec::adeq_data{id("k"), ko}, 1};
  b.add("e", Adeq_fixture::operation({"main", "e"}, Adeq_fixture::calcul("g"), {in("i")}, {on_k}));
  b.dep("k", "o", "a", "i").dep("k", "o", "b", "i").dep("k", "o", "c", "i");
  AT::dependence_add(b.graph(), AT::new_dependence(id("c"), AT::port_get(b.graph(), id("c"), "o", Types::direction::Out),
                                                   id("e"), AT::port_get(b.graph(), id("e"), "i", Types::direction::In),
                                                   {std::nullopt, Types::dependence_class::Strong_Precedence_Data},
                                                   {on_k}, true));
  auto s = state();
  place("a", "P1", 0.0, 2.0, s);
  place("b", "P1", 2.0, 4.0, s);
  place("c", "P2", 0.0, 4.0, s);
  place("e", "P2", 4.0, 14.0, s);
  place("clash", "P2", 14.0, 24.0, s);
  const adeq_id first_new = b.graph().next_id;

  int steps = 0;
  AC::place_constant(b.graph(), [&] { ++steps; }, s.schedules, s.manager);
  auto& g = b.graph();
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(Adequation_spec::exists(g, id("k")));
  EXPECT_FALSE(Adequation_spec::exists(g, id("j")));
  // Constants in decreasing id order: j (no copy), then k: its leaving
  // dependences newest first: c (P2) first, then b and a (P1).
  const adeq_id on_p2 = first_new, on_p1 = first_new + 1;
  EXPECT_EQ(AT::get_opn_fullname(g, on_p2), "/main/sub/k_P2_1");
  EXPECT_EQ(AT::get_opn_fullname(g, on_p1), "/main/sub/k_P1");
  EXPECT_EQ(b.graph().next_id, first_new + 2);
  for (const adeq_id k : {on_p1, on_p2}) {
    EXPECT_EQ(AT::get_opn_esfs(g, k), 0.0);
    EXPECT_EQ(Schedule::get_eefs(g, k), 0.0);
    EXPECT_TRUE(AT::get_opn_status(g, k));
    EXPECT_EQ(AT::get_opn_ports(g, k).size(), 2u);
  }
  EXPECT_EQ(Run_fixture::where(g, on_p1), "P1");
  EXPECT_EQ(Run_fixture::where(g, on_p2), "P2");
  // Each consumer reads the copy on its operator; the copy on P1 serves two.
  EXPECT_EQ(Adeq_fixture::ids(AT::predecessors(g, id("a"))), Ids{on_p1});
  EXPECT_EQ(Adeq_fixture::ids(AT::predecessors(g, id("b"))), Ids{on_p1});
  EXPECT_EQ(Adeq_fixture::ids(AT::predecessors(g, id("c"))), Ids{on_p2});
  EXPECT_EQ(AT::get_opn_succ_dependences(g, on_p1).size(), 2u);
  // Data available at 0.0, output data ports only (not the precedence one).
  const auto found = Data_mgr::find_data({on_p1, ko}, s.manager);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].time, 0.0);
  EXPECT_EQ(Data_mgr::nb_data(s.manager), 2);
  // e runs on P2: its conditions and its arriving dependence now name the
  // copy on P2, in both lists that hold the dependence.
  EXPECT_EQ(AT::get_opn_conditions(g, id("e"))[0].variable->opn, on_p2);
  EXPECT_EQ(AT::get_opn_pred_dependences(g, id("e")).front().conditions[0].variable->opn, on_p2);
  EXPECT_EQ(AT::get_opn_succ_dependences(g, id("c")).front().conditions[0].variable->opn, on_p2);
}

TEST_F(Times_test, WhatRunsUnderAConstantNamesACopyOnItsOwnOperator) {
  // k selects an alternative that reads it: the dependence k -> a runs
  // under k's own value. e on P2 runs under k and reads nothing of it.
  constant("k");
  op("a", "f");
  const auto ko = AT::port_get(b.graph(), id("k"), "o", Types::direction::Out);
  const Adequationtypes::adeq_condition on_k{Adequation_spec::adeq_data{id("k"), ko}, 1};
  b.add("e", Adeq_fixture::operation({"main", "e"}, Adeq_fixture::calcul("g"), {in("i")}, {on_k}));
  AT::dependence_add(b.graph(), AT::new_dependence(id("k"), ko, id("a"),
                                                   AT::port_get(b.graph(), id("a"), "i", Types::direction::In),
                                                   {std::nullopt, Types::dependence_class::Strong_Precedence_Data},
                                                   {on_k}, true));
  auto s = state();
  place("a", "P1", 0.0, 2.0, s);
  place("e", "P2", 0.0, 2.0, s);
  const adeq_id first_new = b.graph().next_id;
  AC::place_constant(b.graph(), [] {}, s.schedules, s.manager);
  auto& g = b.graph();
  const adeq_id on_p1 = first_new, on_p2 = first_new + 1;
  EXPECT_EQ(Run_fixture::where(g, on_p1), "P1");
  EXPECT_EQ(Run_fixture::where(g, on_p2), "P2");
  // No condition names the removed constant.
  EXPECT_EQ(AT::get_opn_pred_dependences(g, id("a")).front().conditions[0].variable->opn, on_p1);
  EXPECT_EQ(AT::get_opn_succ_dependences(g, on_p1).front().conditions[0].variable->opn, on_p1);
  EXPECT_EQ(AT::get_opn_conditions(g, id("e"))[0].variable->opn, on_p2);
  EXPECT_TRUE(AT::get_opn_succ_dependences(g, on_p2).empty());
}

TEST_F(Times_test, ConstantConsumerOnAMediumIsAnInternalError) {
  constant("k");
  op("a", "f");
  b.dep("k", "o", "a", "i");
  auto s = state();
  AT::set_opn_operator(b.graph(), id("a"), Types::Medium{Architecture::medium_reference("", "arch", "B")});
  EXPECT_EQ(App_fixture::failure_text([&] { AC::place_constant(b.graph(), [] {}, s.schedules, s.manager); }),
            "Internal error [Adequation_core.place_constant #1]");
}

TEST_F(Times_test, TransitiveWalksAndDependenceClasses) {
  // a -> w (Write) -> r (Read) -> c -> t (Timer); s -> c; c -> x (Sync).
  op("a", "f").op("c", "f").op("s", "f");
  const auto data = AT::data_get(b.graph(), id("a"), "o", Types::direction::Out);
  b.add("w", Adeq_fixture::operation({"w"}, AT::Communication{AT::Write{data, nullptr}}, {in("i"), out("o")}));
  b.add("r", Adeq_fixture::operation({"r"}, AT::Communication{AT::Read{data, nullptr}}, {in("i"), out("o")}));
  b.add("t", Adeq_fixture::operation({"t"}, AT::Timer{}, {in("i")}));
  b.add("x", Adeq_fixture::operation({"x"}, AT::Communication{AT::Sync{data, nullptr, nullptr, nullptr}}, {in("i")}));
  b.dep("a", "o", "w", "i").dep("w", "o", "r", "i").dep("r", "o", "c", "i").dep("s", "o", "c", "i");
  b.dep("c", "o", "t", "i");
  EXPECT_EQ(AC::transitive_predecessors(b.graph(), id("c")), (std::set<adeq_id>{id("a"), id("s"), id("w")}));
  EXPECT_EQ(AC::transitive_successors(b.graph(), id("a")), (std::set<adeq_id>{id("c"), id("w")}));
  EXPECT_EQ(AC::transitive_successors(b.graph(), id("c")), (std::set<adeq_id>{id("t")}));
  EXPECT_EQ(AC::get_predecessors(b.graph(), id("c")), (std::set<adeq_id>{id("r"), id("s")}));
  b.dep("c", "o", "x", "i");
  EXPECT_EQ(App_fixture::failure_text([&] { AC::transitive_successors(b.graph(), id("c")); }), "bad op");

  using D = Adequationtypes::adeq_dependence;
  D data_dep = AT::get_opn_pred_dependences(b.graph(), id("c")).front();
  D condition_dep = data_dep;
  condition_dep.cls.condition_edge = 1;
  EXPECT_TRUE(AC::is_data_dependence(data_dep));
  EXPECT_FALSE(AC::is_data_dependence(condition_dep));
  const auto [d, c] = AC::partition_dependences({condition_dep, data_dep, condition_dep});
  EXPECT_EQ(d.size(), 1u);
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(AC::update_condition(id("a"), 77, {AT::adeq_condition{data, 1}, AT::adeq_condition{}})[0].variable->opn,
            77);
}

}  // namespace
