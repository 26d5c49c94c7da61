// The fault-tolerant adequation's services: the architecture kind, the
// routes and their cache, the names of replicas and originals, the
// redirection of arriving dependences and its undo, one fault-tolerant
// communication on SAM point-to-point and multipoint media, start times
// with grouped data, constants, moulds, and the Graphviz dumps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "adequations/fault_tolerance_adequation.hpp"
#include "application/port.hpp"
#include "run_fixture.hpp"

namespace {

namespace AC = Adequation_core;
namespace AT = Adequationtypes;
namespace FT = Fault_tolerance_adequation;
using Adeq_fixture::in;
using Adeq_fixture::out;
using Adequation_spec::adeq_data;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Run_fixture::opr;

const Types::dependence_class spd = Types::dependence_class::Strong_Precedence_Data;

Types::operator_class med(const std::string& name) {
  return Types::Medium{Architecture::medium_reference("", "arch", name)};
}

// "P1 L1 P2" for the nodes of a route.
std::string nodes_text(const std::vector<FT::node>& nodes) {
  std::string s;
  for (const FT::node& n : nodes) s += (s.empty() ? "" : " ") + Architecture::operator_class_name(n);
  return s;
}
std::string route_text(const FT::route& r) { return nodes_text(FT::nodes_of(r)); }

// The text of the Failure the call raises; "no failure" when none.
template <class F>
std::string failure(F f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.what();
  }
  return "no failure";
}

// The networks, main architecture "arch" of operators P1 .. Pn of the
// definition "cpu", whose media move an int in 2.0:
//  - ring: P1 -L1- P2 -L2- ... Pn -Ln- P1 on SAM point-to-point links;
//  - mesh: a SAM point-to-point link Lij between every two Pi, Pj (i < j);
//  - two_bus: every operator on the SAM multipoint buses B1 and B2;
//  - bus: every operator on one broadcasting SAM multipoint bus B1;
//  - mixed: a SAM point-to-point link between P1 and P2, the bus B1 for all;
//  - ram: every operator on the RAM M.
enum class net { ring, mesh, two_bus, bus, mixed, ram };

class Ft : public Run_fixture::Test {
 public:
  // A fresh application with that network, and an empty graph.
  void start(net kind, int n, std::vector<std::string> isolated = {}) {
    Algorithm::init();
    Application::close();
    g_builder = Adeq_fixture::builder{};
    App_fixture::builder b;
    const std::vector<Architecture::duration_entry> transfers{{{"", "int"}, 2.0}};
    b.medium("link", Types::bustype::SamPP, transfers)
        .medium("bus", Types::bustype::SamMP, transfers)
        .medium("ram", Types::bustype::Ram, transfers);
    std::vector<Types::gate_spec> gates{{"bus", "b1"}, {"bus", "b2"}, {"ram", "r0"}};
    for (int i = 0; i < 6; ++i) gates.push_back({"link", "l" + std::to_string(i)});
    b.processor("cpu", gates, {{{"", "f"}, 10.0}, {{"", "k"}, 0.0}, {{"", "d"}, 0.0}});
    std::vector<Architecture::operator_reference_spec> operators;
    std::vector<Architecture::medium_reference_spec> media;
    std::vector<Architecture::connection_spec> connections;
    const auto p = [](int i) { return "P" + std::to_string(i); };
    for (int i = 1; i <= n; ++i) operators.push_back({p(i), {"", "cpu"}, Types::No_coord{}});
    for (const std::string& name : isolated) operators.push_back({name, {"", "cpu"}, Types::No_coord{}});
    const auto link = [&](int i, int j, const std::string& name, int gi, int gj) {
      media.push_back({name, {"", "link"}, false, Types::No_coord{}});
      connections.push_back({p(i), "l" + std::to_string(gi), name});
      connections.push_back({p(j), "l" + std::to_string(gj), name});
    };
    switch (kind) {
      case net::ring:
        for (int i = 1; i <= n; ++i) link(i, i % n + 1, "L" + std::to_string(i), 1, 0);
        break;
      case net::mesh: {
        std::vector<int> used(static_cast<std::size_t>(n + 1), 0);
        for (int i = 1; i <= n; ++i)
          for (int j = i + 1; j <= n; ++j)
            link(i, j, "L" + std::to_string(i) + std::to_string(j), used[static_cast<std::size_t>(i)]++,
                 used[static_cast<std::size_t>(j)]++);
        break;
      }
      case net::two_bus:
      case net::bus:
      case net::mixed:
        media.push_back({"B1", {"", "bus"}, kind == net::bus, Types::No_coord{}});
        if (kind == net::two_bus) media.push_back({"B2", {"", "bus"}, false, Types::No_coord{}});
        for (int i = 1; i <= n; ++i) {
          connections.push_back({p(i), "b1", "B1"});
          if (kind == net::two_bus) connections.push_back({p(i), "b2", "B2"});
        }
        if (kind == net::mixed) link(1, 2, "L12", 0, 0);
        break;
      case net::ram:
        media.push_back({"M", {"", "ram"}, false, Types::No_coord{}});
        for (int i = 1; i <= n; ++i) connections.push_back({p(i), "r0", "M"});
        break;
    }
    Architecture::architecture_create("", "arch", operators, "P1", media, connections, Types::No_coord{}, "");
    b.main("arch");
    s.emplace(AC::create(g()));
    ft.fault_architecture_init();
  }

  adequation_graph& g() { return g_builder.graph(); }
  adeq_id id(const std::string& name) const { return g_builder.id(name); }

  // An operation main/<name> of the definition `def` (f by default).
  Ft& op(const std::string& name, std::vector<Types::int_port_ptr> ports = {in("i"), out("o")},
         const std::string& def = "f", Types::algorithm_class c = Types::Operation{},
         std::vector<AT::adeq_condition> conditions = {}) {
    g_builder.add(name, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul(def, std::move(c)),
                                                std::move(ports), std::move(conditions)));
    return *this;
  }
  Ft& dep(const std::string& from, const std::string& port, const std::string& to, const std::string& to_port) {
    AT::dependence_add(g(), AT::new_dependence(id(from), AT::port_get(g(), id(from), port, Types::direction::Out),
                                               id(to), AT::port_get(g(), id(to), to_port, Types::direction::In),
                                               {std::nullopt, spd}, {}, true));
    return *this;
  }
  adeq_data data(const std::string& name, const std::string& port = "o") {
    return {id(name), AT::port_get(g(), id(name), port, Types::direction::Out)};
  }
  // The operation on P from `start` to `end`, its outputs recorded there.
  void produce(const std::string& name, const std::string& p, double start, double end) {
    const adeq_id x = id(name);
    Schedule::initialize_cond_schedule(opr(p), AT::get_opn_conditions(g(), x), s->schedules);
    FT::Make::schedule(g(), x, opr(p), start, end, s->schedules);
    AT::set_opn_eefs(g(), x, end);
    for (const auto& port : AT::get_opn_ports(g(), x))
      if (port->dir == Types::direction::Out)
        Data_mgr::update_datas(s->manager, opr(p), {x, port}, x, port, end);
  }
  // The copy of the data recorded on the node.
  Data_mgr::data_availability copy_on(const adeq_data& d, const FT::node& n) {
    for (const auto& c : Data_mgr::find_data(d, s->manager))
      if (FT::eq_operator_class(c.resource, n)) return c;
    throw Not_found();
  }
  // Places one transfer of the data to the consumer's port "i" on P.
  double send(const adeq_data& d, const FT::node& from, const std::string& consumer, const std::string& p,
              double ready = 0.0) {
    const adeq_id c = id(consumer);
    return ft.place_com(g(), d, copy_on(d, from), c, AT::port_get(g(), c, "i", Types::direction::In), opr(p), ready,
                        {std::nullopt, spd}, {}, true, true, *s);
  }
  // "Class@resource start->end" of the operations of the chain of transfers
  // ending at the dependence arriving at the consumer from `last`.
  std::vector<std::string> chain(adeq_id last) {
    std::vector<std::string> out;
    for (adeq_id x = last; AT::is_communication_id(g(), x);) {
      std::ostringstream t;
      const AT::operation_class cls = AT::get_opn_class(g(), x);
      const auto& comm = std::get<AT::Communication>(cls).comm;
      // A Receive is named by the operator that receives.
      if (const auto* r = std::get_if<AT::Receive>(&comm))
        t << "Receive@" << r->receiver->name;
      else
        t << "Send@" << Run_fixture::where(g(), x);
      t << " " << AT::get_opn_esfs(g(), x) << "->" << Schedule::get_eefs(g(), x);
      out.insert(out.begin(), t.str());
      const auto preds = AT::get_opn_pred_dependences(g(), x);
      if (preds.empty()) break;
      x = preds.front().source;
    }
    return out;
  }
  // The source of the newest dependence arriving at the operation.
  adeq_id newest_source(const std::string& name) { return AT::get_opn_pred_dependences(g(), id(name)).front().source; }

  // Each dependence of the list as "source.port->destination.port keep".
  std::vector<std::string> deps(const AT::dependence_list& l) {
    std::vector<std::string> out;
    for (const auto& d : l)
      out.push_back(AT::get_opn_name(g(), d.source) + "." + d.source_port->name + "->" +
                    AT::get_opn_name(g(), d.destination) + "." + d.destination_port->name +
                    (d.to_be_kept ? " kept" : ""));
    return out;
  }

  Adeq_fixture::builder g_builder;
  std::optional<AC::adequation_state> s;
  Run_fixture::recorder progress;
  std::ostringstream out_text, err_text;
  FT::Make ft{progress.box(), out_text, err_text};
};

// ===========================================================================
// Architecture kind

TEST_F(Ft, ArchitectureKind) {
  struct row {
    net kind;
    bool samPP, samMP, refused;
  };
  for (const row& r : {row{net::ring, true, false, false}, row{net::mesh, true, false, false},
                       row{net::two_bus, false, true, false}, row{net::mixed, false, false, true},
                       row{net::ram, false, false, true}}) {
    start(r.kind, 3);
    ft.is_SamPP = ft.is_SamMP = true;  // cleared first
    if (r.refused) {
      try {
        ft.classify_architecture();
        ADD_FAILURE() << "accepted";
      } catch (const Failure& e) {
        EXPECT_STREQ(e.what(), "We tolerate failures for only SamPP or only SamMP architecture");
      }
      continue;
    }
    ft.classify_architecture();
    EXPECT_EQ(ft.is_SamPP, r.samPP);
    EXPECT_EQ(ft.is_SamMP, r.samMP);
  }
  // An operator is ignored; an architecture without media sets neither.
  start(net::ring, 3);
  ft.is_SamPP = ft.is_SamMP = false;
  ft.classify_architecture_node(opr("P1"));
  EXPECT_FALSE(ft.is_SamPP || ft.is_SamMP);
}

TEST_F(Ft, ArchitectureWithoutMedia) {
  App_fixture::builder b;
  b.processor("cpu", {}, {});
  b.architecture("arch", {{"P1", "cpu"}, {"P2", "cpu"}}, {}, {}, "P1").main("arch");
  s.emplace(AC::create(g()));
  ft.fault_architecture_init();
  ft.classify_architecture();
  EXPECT_FALSE(ft.is_SamPP);
  EXPECT_FALSE(ft.is_SamMP);
  // The operators are not connected: no route.
  ft.tolerated_failures = {1, 1};
  EXPECT_THROW(
      {
        try {
          ft.routes(opr("P1"), opr("P2"), {});
        } catch (const Failure& e) {
          EXPECT_STREQ(e.what(), "No 3 disjoint paths from P1 to P2 !!");
          throw;
        }
      },
      Failure);
}

// ===========================================================================
// Routes

TEST_F(Ft, RoutesOnARingTiesGoToTheLaterRouteAndTheReverseIsCached) {
  start(net::ring, 4);
  // P1 leaves by L1 (towards P2) first, then by L4 (towards P4): two routes
  // of five ends to P3, the later one wins.
  const FT::route r = ft.routes(opr("P1"), opr("P3"), {});
  EXPECT_EQ(route_text(r), "P1 L4 P4 L3 P3");
  // Each end keeps the gate it was first reached by.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].gate->gate_name, "l0");  // P1 on L4
  EXPECT_FALSE(r[1].gate.has_value());
  EXPECT_EQ(r[2].gate->gate_name, "l1");  // P4 reached over L4
  EXPECT_EQ(r[4].gate->gate_name, "l1");  // P3 reached over L3

  // Both directions are cached by the one enumeration: with no budget left
  // for enumerating, the reverse pair is still answered.
  ft.route_limit = 0;
  EXPECT_EQ(route_text(ft.routes(opr("P3"), opr("P1"), {})), "P3 L3 P4 L4 P1");
  ASSERT_EQ(ft.routes_cache.count({opr("P3"), opr("P1")}), 1u);
  EXPECT_EQ(ft.routes_cache.at({opr("P3"), opr("P1")}).size(), 2u);
  // The exclusion filter works on a copy: the cache keeps both routes.
  EXPECT_EQ(route_text(ft.routes(opr("P1"), opr("P3"), {opr("P4")})), "P1 L1 P2 L2 P3");
  EXPECT_EQ(route_text(ft.routes(opr("P1"), opr("P3"), {med("L3")})), "P1 L1 P2 L2 P3");
  EXPECT_EQ(ft.routes_cache.at({opr("P1"), opr("P3")}).size(), 2u);
  EXPECT_THROW(ft.routes(opr("P1"), opr("P4"), {}), Failure);  // a new pair needs an enumeration

  // A node to itself: the empty route, whatever is excluded.
  EXPECT_TRUE(ft.routes(opr("P2"), opr("P2"), {opr("P2")}).empty());
  EXPECT_TRUE(ft.routes(med("L1"), med("L1"), {}).empty());
}

TEST_F(Ft, DisjointPathFailures) {
  start(net::ring, 4);
  ft.tolerated_failures = {1, 0};
  const auto refused = [&](const FT::node& a, const FT::node& b, const std::vector<FT::node>& x) {
    return failure([&] { ft.routes(a, b, x); });
  };
  EXPECT_EQ(refused(opr("P1"), opr("P3"), {opr("P2"), opr("P4")}), "No 2 disjoint paths from P1 to P3 !!");
  // Every route holds both of its ends.
  EXPECT_EQ(refused(opr("P1"), opr("P3"), {opr("P1")}), "No 2 disjoint paths from P1 to P3 !!");
  EXPECT_EQ(refused(opr("P1"), opr("P3"), {opr("P3")}), "No 2 disjoint paths from P1 to P3 !!");
  ft.tolerated_failures = {2, 3};
  EXPECT_EQ(refused(opr("P2"), opr("P4"), {med("L1"), med("L3")}), "No 6 disjoint paths from P2 to P4 !!");
}

TEST_F(Ft, NodeWithoutLinksHasNoRoute) {
  start(net::ring, 3, {"Q"});
  try {
    ft.routes(opr("P1"), opr("Q"), {});
    ADD_FAILURE() << "a route to an unconnected operator";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "No 1 disjoint paths from P1 to Q !!");
  }
  EXPECT_THROW(ft.routes(opr("Q"), opr("P1"), {}), Failure);
}

TEST_F(Ft, RoutesOnMeshes) {
  // A full mesh of n operators has, between two of them, one route per
  // ordered choice of intermediate operators: 1 + (n-2) + (n-2)(n-3) + ...
  struct row {
    int n;
    std::size_t routes;
  };
  for (const row& r : {row{3, 2}, row{4, 5}, row{5, 16}}) {
    start(net::mesh, r.n);
    EXPECT_EQ(route_text(ft.routes(opr("P1"), opr("P2"), {})), "P1 L12 P2");
    EXPECT_EQ(ft.routes_cache.at({opr("P1"), opr("P2")}).size(), r.routes) << r.n;
    for (const FT::route& x : ft.routes_cache.at({opr("P2"), opr("P1")})) {
      EXPECT_EQ(Architecture::operator_class_name(x.front().resource), "P2");
      EXPECT_EQ(Architecture::operator_class_name(x.back().resource), "P1");
      // Simple paths: every node once.
      std::set<std::string> seen;
      for (const auto& e : x) EXPECT_TRUE(seen.insert(Architecture::operator_class_name(e.resource)).second);
    }
  }
  // Without the direct link: the routes through one other operator, the
  // later one (P1's links: L12, L13, L14, L15).
  EXPECT_EQ(route_text(ft.routes(opr("P1"), opr("P2"), {med("L12")})), "P1 L15 P5 L25 P2");
  EXPECT_EQ(route_text(ft.routes(opr("P1"), opr("P2"), {med("L12"), opr("P5"), opr("P4")})), "P1 L13 P3 L23 P2");
}

TEST_F(Ft, RouteEnumerationStopsAtItsLimit) {
  start(net::mesh, 5);
  ft.route_limit = 20;
  try {
    ft.routes(opr("P1"), opr("P2"), {});
    ADD_FAILURE() << "no limit";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(),
                 "Too many routes from P1 to P2: the enumeration went past its limit of 20 routes (route_limit)");
  }
  EXPECT_EQ(ft.routes_cache.count({opr("P1"), opr("P2")}), 0u);
  ft.route_limit = 1000;
  EXPECT_EQ(route_text(ft.routes(opr("P1"), opr("P2"), {})), "P1 L12 P2");
}

TEST_F(Ft, EnumerationReadsCachedPairsOnTheWay) {
  start(net::ring, 4);
  // (P2, P3) cached first; the enumeration from P1 to P3 goes through P2
  // and takes P2's routes from the cache, filtered by what it left behind.
  ft.routes(opr("P2"), opr("P3"), {});
  const std::vector<FT::route> all = ft.r(opr("P1"), opr("P3"), {});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(route_text(all[0]), "P1 L1 P2 L2 P3");
  EXPECT_EQ(route_text(all[1]), "P1 L4 P4 L3 P3");
  // Visited ends are avoided.
  const std::vector<FT::route> avoiding = ft.r(opr("P1"), opr("P3"), {FT::route_end{opr("P4"), std::nullopt}});
  ASSERT_EQ(avoiding.size(), 1u);
  EXPECT_EQ(route_text(avoiding[0]), "P1 L1 P2 L2 P3");
}

TEST_F(Ft, InitialisationEmptiesAndSeedsTheTables) {
  start(net::ring, 3);
  ft.routes(opr("P1"), opr("P2"), {});
  ft.mould_table["x"] = 1;
  ft.replicas_table["x"] = {1};
  ft.changed_dpds[1] = {};
  ft.exclusives_SamMP[{"a", "o"}] = {med("L1")};
  ft.fault_architecture_init();
  EXPECT_TRUE(ft.mould_table.empty());
  EXPECT_TRUE(ft.replicas_table.empty());
  EXPECT_TRUE(ft.changed_dpds.empty());
  EXPECT_EQ(ft.exclusives_SamMP.size(), 1u);  // emptied by each placement's communications instead
  EXPECT_EQ(ft.routes_cache.size(), 6u);      // (n, n) for 3 operators and 3 media
  for (const auto& [key, routes] : ft.routes_cache) {
    EXPECT_TRUE(FT::eq_operator_class(key.first, key.second));
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_TRUE(routes[0].empty());
  }
}

TEST(FtNodes, NoCrossingAndEquality) {
  const auto o1 = Adeq_fixture::on_operator(Adeq_fixture::opr("P1"));
  const auto o1_again = Adeq_fixture::on_operator(Adeq_fixture::opr("P1"));
  const auto o2 = Adeq_fixture::on_operator(Adeq_fixture::opr("P2"));
  const auto m1 = Adeq_fixture::on_medium(Adeq_fixture::medium("P1"));
  EXPECT_TRUE(FT::eq_operator_class(o1, o1_again));
  EXPECT_TRUE(FT::neq_operator_class(o1, o2));
  EXPECT_TRUE(FT::neq_operator_class(o1, m1));  // same name, another kind
  const FT::route a{{o1, std::nullopt}, {m1, std::nullopt}};
  EXPECT_TRUE(FT::no_crossing(a, {{o2, std::nullopt}}));
  EXPECT_FALSE(FT::no_crossing(a, {{o2, std::nullopt}, {o1_again, std::nullopt}}));
  EXPECT_TRUE(FT::no_crossing({}, a));
}

// ===========================================================================
// Replicas and originals

TEST(FtNames, NameCutting) {
  struct row {
    std::string name, original, original_dpd;
  };
  for (const row& r : {row{"A_2#", "A", "A_2#"}, row{"A", "A", "A"}, row{"A#", "A#", "A#"}, row{"B_x", "B_x", "B_x"},
                       row{"A_1#)", "A", "A"}, row{"A_1#_3#", "A_1#", "A_1#_3#"}, row{"x_y_1#", "x_y", "x_y_1#"},
                       row{"T(a_1#)", "T(a", "T(a"}, row{"T(a)", "T(a)", "T(a)"}, row{"", "", ""}}) {
    EXPECT_EQ(FT::Make::get_original_string(r.name), r.original) << r.name;
    const Types::int_port_ptr port = out(r.name);
    EXPECT_EQ(FT::Make::get_original_prt(port), r.original) << r.name;
    adequation_graph g;
    const adeq_id x = Adequation_spec::operation_add(
        g, Adeq_fixture::operation({"main", r.name}, Adeq_fixture::calcul("f"), {}));
    EXPECT_EQ(FT::Make::get_original(g, x), r.original) << r.name;
    EXPECT_EQ(FT::Make::get_original_dpd(g, x), r.original_dpd) << r.name;
  }
}

// The tables know an original by its path and copy index, not its name
// alone: replicas and moulds share their original's key, homonyms in other
// parts of the hierarchy and other copies of a repeated operation do not.
TEST(FtNames, OriginalKeys) {
  adequation_graph g;
  const auto add = [&](std::vector<std::string> path, std::int64_t copy_index) {
    return Adequation_spec::operation_add(
        g, Adeq_fixture::operation(std::move(path), Adeq_fixture::calcul("f"), {}, {}, copy_index));
  };
  struct row {
    std::vector<std::string> path;
    std::int64_t copy_index;
    std::string key;
  };
  for (const row& r : {row{{"main", "r1", "x"}, 0, "/main/r1/x"}, row{{"main", "r1", "x_1#"}, 0, "/main/r1/x"},
                       row{{"main", "r2", "x_2#"}, 0, "/main/r2/x"}, row{{"main", "a"}, 2, "/main/a 2"},
                       row{{"main", "a_1#"}, 2, "/main/a 2"}, row{{"main", "a"}, FT::Make::mould_copy_index(2), "/main/a 2"},
                       row{{"main", "a"}, FT::Make::mould_copy_index(0), "/main/a"}, row{{"main", "b_c"}, 0, "/main/b_c"},
                       row{{"R_1#"}, 0, FT::Make::routing_mould_key()}})
    EXPECT_EQ(FT::Make::original_key(g, add(r.path, r.copy_index)), r.key) << Adequation_spec::string_of_path(r.path);
  EXPECT_EQ(failure([&] { FT::Make::original_key(g, 99); }), "Internal error [Fault_Tolerance_Adequation.get_original]");
}

TEST(FtNames, OriginalsAndRoutingOperations) {
  adequation_graph g;
  const auto add = [&](const std::string& name) {
    return Adequation_spec::operation_add(g, Adeq_fixture::operation({"main", name}, Adeq_fixture::calcul("f"), {}));
  };
  const adeq_id a = add("A"), replica = add("A_1#"), routing = add("R%A%1"), routing_copy = add("R%A%1_1#");
  EXPECT_TRUE(FT::Make::is_original(g, a));
  EXPECT_FALSE(FT::Make::is_routing_operation(g, a));
  EXPECT_FALSE(FT::Make::is_original(g, replica));
  EXPECT_TRUE(FT::Make::is_original(g, routing));
  EXPECT_TRUE(FT::Make::is_routing_operation(g, routing));
  EXPECT_FALSE(FT::Make::is_original(g, routing_copy));
  // A missing operation: the failure names the operation asked.
  EXPECT_EQ(failure([&] { FT::Make::is_original(g, 99); }), "Internal error [Fault_Tolerance_Adequation.is_original]");
  EXPECT_EQ(failure([&] { FT::Make::is_routing_operation(g, 99); }),
            "Internal error [Fault_Tolerance_Adequation.is_routing_operation]");
  EXPECT_EQ(failure([&] { FT::Make::get_original(g, 99); }), "Internal error [Fault_Tolerance_Adequation.get_original]");
  EXPECT_EQ(failure([&] { FT::Make::get_original_dpd(g, 99); }),
            "Internal error [Fault_Tolerance_Adequation.get_original_dpd]");
}

TEST_F(Ft, ReplicasTable) {
  start(net::ring, 3);
  op("A").op("A_1#").op("A_2#").op("B");
  EXPECT_EQ(ft.replicas_size(g(), id("A")), 1);
  ft.update_replicas(g(), id("A_1#"));
  ft.update_replicas(g(), id("A_2#"));
  EXPECT_EQ(ft.replicas_size(g(), id("A")), 3);
  EXPECT_EQ(ft.replicas_size(g(), id("A_1#")), 1);  // a replica's name is no key
  EXPECT_EQ(ft.replicas_of("/main/A"), (std::vector<adeq_id>{id("A_2#"), id("A_1#")}));
  ft.remove_replicas(g(), id("A"));
  EXPECT_EQ(ft.replicas_of("/main/A"), (std::vector<adeq_id>{id("A_1#")}));
  EXPECT_THROW(ft.remove_replicas(g(), id("B")), Not_found);
  EXPECT_EQ(failure([&] { ft.replicas_size(g(), 99); }), "Internal error [Fault_Tolerance_Adequation.replicas_size]");

  ft.update_exclusives_SamMP("/main/A", "o", med("L1"));
  ft.update_exclusives_SamMP("/main/A", "o", med("L2"));
  ASSERT_EQ(ft.exclusives_SamMP.at({"/main/A", "o"}).size(), 2u);
  EXPECT_EQ(Architecture::operator_class_name(ft.exclusives_SamMP.at({"/main/A", "o"}).front()), "L2");
}

TEST_F(Ft, RemoveOperationTakesItsDependencesAlong) {
  start(net::ring, 3);
  op("A").op("X").op("Y").dep("A", "o", "X", "i").dep("X", "o", "Y", "i");
  FT::Make::remove_operation(g(), id("X"));
  EXPECT_FALSE(Adequation_spec::exists(g(), id("X")));
  EXPECT_TRUE(AT::get_opn_succ_dependences(g(), id("A")).empty());
  EXPECT_TRUE(AT::get_opn_pred_dependences(g(), id("Y")).empty());
}

// A consumer X of A (port i) and B (port j); A has replicas A_1# on P2 and
// A_2# on P3, B a replica B_1# on P3; the originals are on P1.
class FtRedirect : public Ft {
 public:
  void SetUp() override {
    Ft::SetUp();
    start(net::ring, 3);
    op("A").op("B").op("A_1#").op("A_2#").op("B_1#").op("X", {in("i"), in("j"), out("o")}).op("C");
    dep("A", "o", "X", "i").dep("B", "o", "X", "j").dep("A", "o", "C", "i");
    produce("A", "P1", 0, 10);
    produce("B", "P1", 10, 20);
    produce("A_1#", "P2", 0, 10);
    produce("A_2#", "P3", 0, 10);
    produce("B_1#", "P3", 10, 20);
    ft.update_replicas(g(), id("A_1#"));
    ft.update_replicas(g(), id("A_2#"));
    ft.update_replicas(g(), id("B_1#"));
  }
  // The whole of what a redirection may touch.
  std::vector<std::vector<std::string>> snapshot() {
    std::vector<std::vector<std::string>> out;
    for (const char* name : {"A", "B", "A_1#", "A_2#", "B_1#", "X", "C"}) {
      out.push_back(deps(AT::get_opn_pred_dependences(g(), id(name))));
      out.push_back(deps(AT::get_opn_succ_dependences(g(), id(name))));
      std::vector<std::string> ids;
      for (adeq_id x : AT::predecessors(g(), id(name))) ids.push_back(std::to_string(x));
      ids.push_back("|");
      for (adeq_id x : AT::successors(g(), id(name))) ids.push_back(std::to_string(x));
      out.push_back(ids);
    }
    return out;
  }
};

TEST_F(FtRedirect, RewriteInPlaceAndExactUndo) {
  const auto before = snapshot();
  ft.change_dpds_pred(g(), id("X"), opr("P2"), false);
  // Only A has a replica on P2; the dependence is rewritten where it lies,
  // seen the same from both of its ends; the id lists stay.
  EXPECT_EQ(deps(AT::get_opn_pred_dependences(g(), id("X"))),
            (std::vector<std::string>{"B.o->X.j kept", "A_1#.o->X.i kept"}));
  EXPECT_EQ(deps(AT::get_opn_succ_dependences(g(), id("A"))),
            (std::vector<std::string>{"A.o->C.i kept", "A_1#.o->X.i kept"}));
  EXPECT_TRUE(AT::get_opn_succ_dependences(g(), id("A_1#")).empty());
  EXPECT_EQ(Adeq_fixture::ids(AT::predecessors(g(), id("X"))), (std::vector<adeq_id>{id("B"), id("A")}));
  ASSERT_EQ(ft.changed_dpds.at(id("X")).size(), 1u);
  EXPECT_EQ(ft.changed_dpds.at(id("X")).front().old_source, id("A"));

  // Redirected a second time, to the replicas on P3: A_1# -> A_2#, B -> B_1#.
  ft.change_dpds_pred(g(), id("X"), opr("P3"), false);
  EXPECT_EQ(deps(AT::get_opn_pred_dependences(g(), id("X"))),
            (std::vector<std::string>{"B_1#.o->X.j kept", "A_2#.o->X.i kept"}));
  EXPECT_EQ(deps(AT::get_opn_succ_dependences(g(), id("A"))),
            (std::vector<std::string>{"A.o->C.i kept", "A_2#.o->X.i kept"}));
  EXPECT_EQ(ft.changed_dpds.at(id("X")).size(), 3u);

  // The undo gives back the oldest source last.
  ft.delete_change_dpds_pred(g(), id("X"));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(ft.changed_dpds.count(id("X")), 0u);
  ft.delete_change_dpds_pred(g(), id("X"));  // nothing recorded: nothing happens
  EXPECT_EQ(snapshot(), before);
}

TEST_F(FtRedirect, UndoFindsItsDependencesAfterAdditionsInFront) {
  const auto before = snapshot();
  ft.change_dpds_pred(g(), id("X"), opr("P3"), false);
  // A trial adds a dependence in front of X's arriving list and takes it
  // out again, as tentative communications do.
  const AT::adeq_dependence extra = AT::new_dependence(id("C"), AT::port_get(g(), id("C"), "o", Types::direction::Out),
                                                       id("X"), AT::port_get(g(), id("X"), "j", Types::direction::In),
                                                       {std::nullopt, spd}, {}, false);
  AT::dependence_add(g(), extra);
  ft.delete_change_dpds_pred(g(), id("X"));
  Adequation_spec::dependence_remove(g(), extra);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(FtRedirect, ReplaceInTheGraph) {
  ft.change_dpds_pred(g(), id("X"), opr("P3"), true);
  // New dependences from the replicas, kept, added in front; the old ones
  // are gone from both of their ends.
  EXPECT_EQ(deps(AT::get_opn_pred_dependences(g(), id("X"))),
            (std::vector<std::string>{"A_2#.o->X.i kept", "B_1#.o->X.j kept"}));
  EXPECT_EQ(deps(AT::get_opn_succ_dependences(g(), id("A"))), (std::vector<std::string>{"A.o->C.i kept"}));
  EXPECT_EQ(deps(AT::get_opn_succ_dependences(g(), id("A_2#"))), (std::vector<std::string>{"A_2#.o->X.i kept"}));
  ASSERT_EQ(ft.changed_dpds.at(id("X")).size(), 2u);
  EXPECT_FALSE(ft.changed_dpds.at(id("X")).front().in_graph);
  // The undo restores the records it kept, not the graph.
  const auto after = snapshot();
  ft.delete_change_dpds_pred(g(), id("X"));
  EXPECT_EQ(snapshot(), after);
  EXPECT_EQ(ft.changed_dpds.count(id("X")), 0u);
}

TEST_F(FtRedirect, AbandonedSilently) {
  // No replica on P1 (the originals there are no recorded replicas).
  const auto before = snapshot();
  ft.change_dpds_pred(g(), id("X"), opr("P1"), false);
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(ft.changed_dpds[id("X")].empty());
  // A newer replica not scheduled yet stops the search for A's replicas;
  // B's dependence is still redirected.
  op("A_3#");
  ft.update_replicas(g(), id("A_3#"));
  ft.change_dpds_pred(g(), id("X"), opr("P3"), false);
  EXPECT_EQ(deps(AT::get_opn_pred_dependences(g(), id("X"))),
            (std::vector<std::string>{"B_1#.o->X.j kept", "A.o->X.i kept"}));
}

// ===========================================================================
// One communication

TEST_F(Ft, PointToPointAlongADisjointRoute) {
  start(net::ring, 4);
  ft.classify_architecture();
  op("A").op("X").op("Y").dep("A", "o", "X", "i").dep("A", "o", "Y", "i");
  produce("A", "P1", 0, 10);
  // The later of the two shortest routes: by P4.
  EXPECT_DOUBLE_EQ(send(data("A"), opr("P1"), "X", "P3"), 14.0);
  EXPECT_EQ(out_text.str(), "!is_SamPP=true\n");
  EXPECT_EQ(nodes_text(ft.last_route_nodes), "P1 L4 P4 L3 P3");
  EXPECT_EQ(chain(newest_source("X")),
            (std::vector<std::string>{"Send@L4 10->12", "Receive@P4 12->12", "Send@L3 12->14", "Receive@P3 14->14"}));
  // The next copy of the data item avoids P4: by P2. `place_com` leaves
  // the exclusion list as it is.
  ft.excluded_nodes = {opr("P4")};
  EXPECT_DOUBLE_EQ(send(data("A"), opr("P1"), "Y", "P3", 11.0), 15.0);
  EXPECT_EQ(nodes_text(ft.last_route_nodes), "P1 L1 P2 L2 P3");
  EXPECT_EQ(nodes_text(ft.excluded_nodes), "P4");
  EXPECT_EQ(chain(newest_source("Y")),
            (std::vector<std::string>{"Send@L1 11->13", "Receive@P2 13->13", "Send@L2 13->15", "Receive@P3 15->15"}));
  // Nothing avoids P2 and P4 both.
  ft.excluded_nodes = {opr("P4"), opr("P2")};
  EXPECT_THROW(send(data("A"), opr("P1"), "Y", "P3"), Failure);
}

TEST_F(Ft, CopiesOfOneDataItemTakeDisjointRoutes) {
  // The primary transfer from the producer, then a backup from its replica
  // avoiding every node of the primary route but the consumer's operator.
  struct row {
    net kind;
    int n;
    std::string primary, backup;
  };
  for (const row& r : {row{net::ring, 5, "P1 L1 P2 L2 P3", "P5 L4 P4 L3 P3"},
                       row{net::mesh, 5, "P1 L13 P3", "P5 L35 P3"}, row{net::mesh, 4, "P1 L13 P3", "P4 L34 P3"}}) {
    start(r.kind, r.n);
    ft.classify_architecture();
    op("A").op("A_1#").op("X").dep("A", "o", "X", "i");
    produce("A", "P1", 0, 10);
    produce("A_1#", "P" + std::to_string(r.n), 0, 10);
    ft.excluded_nodes.clear();  // the callers' list, which a run does not reset
    send(data("A"), opr("P1"), "X", "P3");
    EXPECT_EQ(nodes_text(ft.last_route_nodes), r.primary);
    ft.excluded_nodes.clear();
    for (const FT::node& x : ft.last_route_nodes)
      if (FT::neq_operator_class(x, opr("P3"))) ft.excluded_nodes.push_back(x);
    send(data("A_1#"), opr("P" + std::to_string(r.n)), "X", "P3");
    EXPECT_EQ(nodes_text(ft.last_route_nodes), r.backup);
  }
}

TEST_F(Ft, PointToPointOneHopOnAMesh) {
  start(net::mesh, 4);
  ft.classify_architecture();
  op("A").op("X").dep("A", "o", "X", "i");
  produce("A", "P1", 0, 10);
  EXPECT_DOUBLE_EQ(send(data("A"), opr("P1"), "X", "P2"), 12.0);
  EXPECT_EQ(chain(newest_source("X")), (std::vector<std::string>{"Send@L12 10->12", "Receive@P2 12->12"}));
  EXPECT_EQ(nodes_text(ft.last_route_nodes), "P1 L12 P2");
}

TEST_F(Ft, DataAlreadyOnTheConsumersOperator) {
  for (const net kind : {net::ring, net::two_bus}) {
    start(kind, 3);
    ft.classify_architecture();
    out_text.str("");
    op("A").op("X");
    produce("A", "P2", 0, 10);
    const std::int64_t before = Adequation_spec::graph_length(g());
    EXPECT_DOUBLE_EQ(send(data("A"), opr("P2"), "X", "P2", 25.0), 25.0);
    EXPECT_DOUBLE_EQ(send(data("A"), opr("P2"), "X", "P2", 3.0), 10.0);
    EXPECT_EQ(Adequation_spec::graph_length(g()), before);  // nothing placed
    // The final dependence comes from the producer itself.
    EXPECT_EQ(deps(AT::get_opn_pred_dependences(g(), id("X"))),
              (std::vector<std::string>{"A.o->X.i kept", "A.o->X.i kept"}));
    EXPECT_EQ(out_text.str(), kind == net::ring ? "!is_SamPP=true\n!is_SamPP=true\n" : "!is_SamPP=false\n!is_SamPP=false\n");
  }
}

TEST_F(Ft, RouteTooShortForTheConsumer) {
  start(net::ring, 3);
  op("A");
  produce("A", "P1", 0, 10);
  const auto hops = [&](const FT::route& r) {
    return failure([&] {
      ft.place_SamPP_com_aux(g(), r, id("A"), data("A").port, 10.0, opr("P1"), opr("P2"), data("A"), {}, true, true,
                             {std::nullopt, spd}, *s);
    });
  };
  EXPECT_EQ(hops({}), "place_copie_com_aux no exclusive route ...");
  EXPECT_EQ(hops({{opr("P1"), std::nullopt}, {med("L1"), std::nullopt}}),
            "place_copie_com_aux no exclusive route; route = [ Operator P1; Medium L1 ]");
}

TEST_F(Ft, MultipointCopiesLeaveOverDistinctMedia) {
  start(net::two_bus, 3);
  ft.classify_architecture();
  EXPECT_TRUE(ft.is_SamMP);
  op("A").op("X").op("Y").op("Z").dep("A", "o", "X", "i").dep("A", "o", "Y", "i").dep("A", "o", "Z", "i");
  produce("A", "P1", 0, 10);
  EXPECT_DOUBLE_EQ(send(data("A"), opr("P1"), "X", "P2"), 12.0);
  ASSERT_EQ(ft.exclusives_SamMP.at({"/main/A", "o"}).size(), 1u);
  const std::string first = Architecture::operator_class_name(ft.exclusives_SamMP.at({"/main/A", "o"}).front());
  const std::string second = first == "B1" ? "B2" : "B1";
  EXPECT_EQ(chain(newest_source("X")), (std::vector<std::string>{"Send@" + first + " 10->12", "Receive@P2 12->12"}));
  // The second copy of the same data item takes the other bus, even to
  // another operator, at the same time.
  EXPECT_DOUBLE_EQ(send(data("A"), opr("P1"), "Y", "P3"), 12.0);
  EXPECT_EQ(chain(newest_source("Y")), (std::vector<std::string>{"Send@" + second + " 10->12", "Receive@P3 12->12"}));
  EXPECT_EQ(ft.exclusives_SamMP.at({"/main/A", "o"}).size(), 2u);
  EXPECT_TRUE(ft.last_route_nodes.empty());
  // No bus is left for a third one.
  try {
    send(data("A"), opr("P1"), "Z", "P3");
    ADD_FAILURE() << "a third medium";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "Exclusive SamMP : best link !!");
  }
  EXPECT_EQ(out_text.str(), "!is_SamPP=false\n!is_SamPP=false\n!is_SamPP=false\n");
}

TEST_F(Ft, MultipointStepFromAMediumRecordsNothing) {
  start(net::bus, 3);
  ft.classify_architecture();
  op("A").op("X").op("Y").dep("A", "o", "X", "i").dep("A", "o", "Y", "i");
  produce("A", "P1", 0, 10);
  EXPECT_DOUBLE_EQ(send(data("A"), opr("P1"), "X", "P2"), 12.0);
  // The broadcasting bus holds the data item: one more receiver from it.
  ft.exclusives_SamMP.clear();
  EXPECT_DOUBLE_EQ(send(data("A"), med("B1"), "Y", "P3"), 12.0);
  EXPECT_TRUE(ft.exclusives_SamMP.empty() || ft.exclusives_SamMP.begin()->second.empty());
}

// ===========================================================================
// Start times

// Transfers made by hand, named as the grouping reads them: an original
// transfer "T(a)" and a share "T(a_1#)" of the same data item.
class FtTimes : public Ft {
 public:
  void make(net kind) {
    start(kind, 3);
    ft.classify_architecture();
    op("T(a)").op("T(a_1#)").op("A_1#").op("K", {out("o")}, "k", Types::Constant{}).op("D", {in("i"), out("o")}, "d",
                                                                                         Types::Delay{});
    op("X", {in("i"), in("j"), in("k"), out("o")});
    place("T(a)", "P1", 0, 12);
    place("T(a_1#)", "P1", 0, 9);
    place("A_1#", "P3", 0, 20);
    Schedule::initialize_cond_schedule(opr("P2"), {}, s->schedules);
    Adequation_spec::set_operation_operator(g(), id("X"), opr("P2"));
  }
  void place(const std::string& name, const std::string& p, double start, double end) {
    Adequation_spec::set_operation_operator(g(), id(name), opr(p));
    AT::set_opn_esfs(g(), id(name), start);
    AT::set_opn_eefs(g(), id(name), end);
  }
};

TEST_F(FtTimes, OneArrivalPerDataItem) {
  struct row {
    net kind;
    bool splitting;
    double start;
  };
  for (const row& r : {row{net::two_bus, false, 9.0}, row{net::two_bus, true, 12.0}, row{net::ring, false, 9.0},
                       row{net::ring, true, 9.0}}) {
    make(r.kind);
    ft.data_splitting = r.splitting;
    dep("T(a)", "o", "X", "i").dep("T(a_1#)", "o", "X", "i");
    EXPECT_DOUBLE_EQ(ft.compute_esfs(g(), id("X"), *s), r.start) << static_cast<int>(r.kind) << r.splitting;
  }
}

TEST_F(FtTimes, BackupsDoNotDelayTheStart) {
  make(net::ring);
  // A replica's transfer is no share of an original's: it counts nowhere.
  dep("T(a)", "o", "X", "i").dep("A_1#", "o", "X", "j");
  EXPECT_DOUBLE_EQ(ft.compute_esfs(g(), id("X"), *s), 12.0);
}

TEST_F(FtTimes, OriginalDependencesOnly) {
  make(net::two_bus);
  EXPECT_DOUBLE_EQ(ft.compute_esfs(g(), id("X"), *s), 0.0);  // no dependence
  dep("K", "o", "X", "k").dep("D", "o", "X", "j");
  EXPECT_DOUBLE_EQ(ft.compute_esfs(g(), id("X"), *s), 0.0);  // constant and delay sources
  dep("T(a)", "o", "X", "i");
  EXPECT_DOUBLE_EQ(ft.compute_esfs(g(), id("X"), *s), 12.0);
  // The operator's time line counts too.
  op("busy");
  Schedule::schedule(g(), id("busy"), opr("P2"), 0.0, 30.0, s->schedules);
  AT::set_opn_eefs(g(), id("busy"), 30.0);
  EXPECT_DOUBLE_EQ(ft.compute_esfs(g(), id("X"), *s), 30.0);
}

TEST_F(Ft, ScheduleSetsTheOperator) {
  start(net::ring, 3);
  op("A").op("B");
  Schedule::initialize_cond_schedule(opr("P2"), {}, s->schedules);
  FT::Make::schedule(g(), id("A"), opr("P2"), 1.0, 11.0, s->schedules);
  EXPECT_EQ(Run_fixture::where(g(), id("A")), "P2");
  EXPECT_DOUBLE_EQ(AT::get_opn_esfs(g(), id("A")), 1.0);
  Schedule::schedule(g(), id("B"), opr("P2"), 11.0, 21.0, s->schedules);
  EXPECT_EQ(Run_fixture::where(g(), id("B")), "-");
  try {
    FT::Make::schedule(g(), 99, opr("P2"), 0.0, 0.0, s->schedules);
    ADD_FAILURE();
  } catch (const Failure&) {
  }
}

// ===========================================================================
// Constants

TEST_F(Ft, ConstantsAreDuplicatedOntoTheirConsumersOperators) {
  start(net::ring, 3);
  op("K", {out("o")}, "k", Types::Constant{}).op("L", {out("o")}, "k", Types::Constant{});
  op("X").op("Y").op("Z");
  op("W", {in("i"), out("o")}, "f", Types::Operation{}, {{data("K"), 1}});
  op("V", {in("i"), out("o")}, "f", Types::Operation{}, {{data("K"), 2}});
  dep("K", "o", "X", "i").dep("K", "o", "Y", "i").dep("K", "o", "Z", "i");
  for (const auto& [name, p] : std::vector<std::pair<std::string, std::string>>{
           {"X", "P1"}, {"Y", "P2"}, {"Z", "P1"}, {"W", "P1"}, {"V", "P2"}})
    produce(name, p, 0, 10);
  // A mould names the constant too, and is placed nowhere.
  const adeq_id mould = FT::Make::mould_operation(g(), id("W"));
  Adequation_spec::set_operation_operator(g(), mould, std::nullopt);
  const adeq_id k = id("K"), l = id("L");

  const auto handle = progress.box().create(2);
  ft.place_constant(g(), handle, s->schedules, s->manager);
  EXPECT_EQ(progress.count("tick"), 2u);
  EXPECT_FALSE(Adequation_spec::exists(g(), k));
  EXPECT_FALSE(Adequation_spec::exists(g(), l));  // no consumer: simply removed
  const adeq_id k1 = Adequation_spec::get_opn_identifier_from_path(g(), std::vector<std::string>{"main", "K_P1"});
  const adeq_id k2 = Adequation_spec::get_opn_identifier_from_path(g(), std::vector<std::string>{"main", "K_P2"});
  for (const adeq_id x : {k1, k2}) {
    EXPECT_DOUBLE_EQ(AT::get_opn_esfs(g(), x), 0.0);
    EXPECT_DOUBLE_EQ(Schedule::get_eefs(g(), x), 0.0);
  }
  EXPECT_EQ(Run_fixture::where(g(), k1), "P1");
  EXPECT_EQ(Run_fixture::where(g(), k2), "P2");
  EXPECT_EQ(deps(AT::get_opn_succ_dependences(g(), k1)),
            (std::vector<std::string>{"K_P1.o->X.i kept", "K_P1.o->Z.i kept"}));
  EXPECT_EQ(deps(AT::get_opn_pred_dependences(g(), id("Y"))), (std::vector<std::string>{"K_P2.o->Y.i kept"}));
  const auto copy = copy_on({k1, AT::port_get(g(), k1, "o", Types::direction::Out)}, opr("P1"));
  EXPECT_DOUBLE_EQ(copy.time, 0.0);
  // Conditions: each operator's operations read its own duplicate.
  EXPECT_EQ(AT::get_opn_conditions(g(), id("W"))[0].variable->opn, k1);
  EXPECT_EQ(AT::get_opn_conditions(g(), id("V"))[0].variable->opn, k2);
  EXPECT_EQ(AT::get_opn_conditions(g(), mould)[0].variable->opn, k);
}

TEST_F(Ft, ConstantPlacementFailure) {
  start(net::ring, 3);
  op("K", {out("o")}, "k", Types::Constant{}).op("X").op("K_P1");
  dep("K", "o", "X", "i");
  produce("X", "P1", 0, 10);
  const auto handle = progress.box().create(1);
  try {
    ft.place_constant(g(), handle, s->schedules, s->manager);
    ADD_FAILURE() << "the duplicate's name is taken";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "Internal error [Fault_Tolerance_Adequation.place_constant]");
  }
}

// ===========================================================================
// Moulds

TEST_F(Ft, MouldOperation) {
  start(net::ring, 3);
  op("A").op("X", {in("i"), out("o")}, "f", Types::Operation{}, {{std::nullopt, std::nullopt}}).op("Y");
  dep("A", "o", "X", "i").dep("X", "o", "Y", "i");
  AT::set_opn_period(g(), id("X"), 3);
  produce("X", "P2", 0, 10);
  const auto a_out = deps(AT::get_opn_succ_dependences(g(), id("A")));
  const auto y_in = deps(AT::get_opn_pred_dependences(g(), id("Y")));

  const adeq_id m = FT::Make::mould_operation(g(), id("X"));
  const auto& mould = Adequation_spec::operation_get(g(), m);
  EXPECT_EQ(AT::get_opn_fullname(g(), m), "/main/X");
  EXPECT_EQ(mould.t_opn_copy_index, -1);
  EXPECT_EQ(mould.t_opn_period, 1);
  EXPECT_EQ(mould.t_opn_rank, 0);
  EXPECT_DOUBLE_EQ(mould.t_opn_esfs, 0.0);
  EXPECT_FALSE(mould.t_opn_last_sched_opn.has_value());
  EXPECT_EQ(Run_fixture::where(g(), m), "P2");
  EXPECT_EQ(mould.t_opn_conditions.size(), 1u);
  // Fresh ports of the same names.
  const auto& original_ports = AT::get_opn_ports(g(), id("X"));
  ASSERT_EQ(mould.t_opn_ports.size(), original_ports.size());
  for (std::size_t i = 0; i < original_ports.size(); ++i) {
    EXPECT_EQ(mould.t_opn_ports[i]->name, original_ports[i]->name);
    EXPECT_NE(mould.t_opn_ports[i].get(), original_ports[i].get());
  }
  // Its dependences live in its own lists only.
  EXPECT_EQ(deps(AT::get_opn_pred_dependences(g(), m)), (std::vector<std::string>{"A.o->X.i kept"}));
  EXPECT_EQ(deps(AT::get_opn_succ_dependences(g(), m)), (std::vector<std::string>{"X.o->Y.i kept"}));
  EXPECT_EQ(AT::get_opn_pred_dependences(g(), m).front().destination, m);
  EXPECT_EQ(AT::get_opn_pred_dependences(g(), m).front().destination_port.get(),
            Port::find_port(std::nullopt, "i", mould.t_opn_ports.get()).get());
  EXPECT_EQ(deps(AT::get_opn_succ_dependences(g(), id("A"))), a_out);
  EXPECT_EQ(deps(AT::get_opn_pred_dependences(g(), id("Y"))), y_in);
  EXPECT_EQ(Adeq_fixture::ids(AT::predecessors(g(), m)), (std::vector<adeq_id>{id("A")}));
  EXPECT_EQ(Adeq_fixture::ids(AT::successors(g(), m)), (std::vector<adeq_id>{id("Y")}));

  // A second mould of the same operation: same path, copy index -1.
  try {
    FT::Make::mould_operation(g(), id("X"));
    ADD_FAILURE() << "two moulds";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(),
                 "Internal Error [Adequation_spec.operation_add] An operation with path \"/main/X\" and copy_index -1 "
                 "already exists.");
  }
  // The copy of X repeated under copy index 1 has a mould of its own, which
  // takes the place of neither operation.
  g_builder.add("X'", Adeq_fixture::operation({"main", "X"}, Adeq_fixture::calcul("f"), {in("i"), out("o")}, {}, 1));
  const adeq_id m1 = FT::Make::mould_operation(g(), id("X'"));
  EXPECT_EQ(AT::get_opn_copy_index(g(), m1), -2);
  EXPECT_EQ(FT::Make::original_key(g(), m1), "/main/X 1");
  EXPECT_EQ(FT::Make::original_key(g(), m), "/main/X");
  EXPECT_THROW(FT::Make::mould_operation(g(), 99), Failure);
}

// ===========================================================================
// Graphviz dumps

TEST_F(Ft, GraphDumpsOnlyOnRequestIntoAPrivateDirectory) {
  start(net::ring, 3);
  op("A");
  ft.dump_graph(g(), "fault_tolerance_input.dot");
  EXPECT_TRUE(ft.debug_directory().empty());  // off: nothing made

  ft.debug_graphs = true;
  const std::string dir = ft.debug_directory();
  ASSERT_FALSE(dir.empty());
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ft.dump_graph(g(), "fault_tolerance_input.dot");
  std::ifstream f(dir + "/fault_tolerance_input.dot");
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_NE(text.str().find("digraph"), std::string::npos);
  // Created, never overwritten; only plain names.
  EXPECT_THROW(ft.dump_graph(g(), "fault_tolerance_input.dot"), Sys_error);
  EXPECT_THROW(ft.dump_graph(g(), "../escape.dot"), Invalid_argument);
  EXPECT_THROW(ft.dump_graph(g(), ".."), Invalid_argument);
  EXPECT_EQ(ft.debug_directory(), dir);
  std::filesystem::remove_all(dir);
}

}  // namespace
