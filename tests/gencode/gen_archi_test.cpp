// The architecture model: tables, memories, supports, the coverage tree and
// the downloaders, on the architectures of the saved results and on small
// architectures made for one case. Orders are those of the default tables
// unless a test says otherwise.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "application/app_fixture.hpp"
#include "gencode/gen_adeq.hpp"
#include "gencode/gen_archi.hpp"
#include "gencode_fixture.hpp"

namespace {

namespace AT = Adequationtypes;
using Gencode_fixture::adeq_id;
using Gencode_fixture::adequation_graph;
using Gencode_fixture::failure_of;
using Gencode_fixture::load;
using Gencode_fixture::main_architecture;
using Gencode_fixture::opn;
using Gencode_fixture::Saved;
using Gencode_fixture::Tables;
using namespace Gen_archi;
using Keys = std::vector<key>;
using Gates = std::vector<std::string>;
using DK = downloader_kind;


// "LoadDnto [2,3] (g0) SaveFrom", or "none".
std::string text_of(const std::optional<downloader>& d) {
  if (!d) return "none";
  const char* kinds[] = {"LoadFrom", "SaveUpto", "LoadDnto", "SaveFrom"};
  std::string out = std::string(kinds[static_cast<int>(d->loader)]) + " [";
  for (std::size_t i = 0; i < d->oprs.size(); ++i) out += (i ? "," : "") + std::to_string(d->oprs[i]);
  out += "] (";
  for (std::size_t i = 0; i < d->gates.size(); ++i) out += (i ? "," : "") + d->gates[i];
  return out + ") " + kinds[static_cast<int>(d->saver)];
}

std::string text_of(const cover_node& n) {
  std::string out = std::to_string(n.med) + " <- " + std::to_string(n.pred) + " ->";
  for (const key c : n.succ) out += " " + std::to_string(c);
  return out;
}

// The nodes of the tree by id.
std::vector<std::string> nodes(const archi& a) {
  std::vector<std::string> out;
  for (key id = 1; id <= Tmap::card(a.tree); ++id) out.push_back(text_of(get_cover_node(a.tree, id)));
  return out;
}

// The downloader of each connexion by id.
std::vector<std::string> downloaders(const archi& a) {
  std::vector<std::string> out;
  for (key id = 1; id <= Tmap::card(a.cnxs); ++id) out.push_back(text_of(get_downloader(a, Cnx{id})));
  return out;
}

std::string text_of(const mem& m) {
  std::string out = m.kind == memory_kind::Private ? "private " + std::to_string(*m.opr) : "shared " + std::to_string(*m.med) + " [";
  if (m.kind == memory_kind::Shared) {
    for (std::size_t i = 0; i < m.oprs.size(); ++i) out += (i ? "," : "") + std::to_string(m.oprs[i]);
    out += "]";
  }
  return out;
}

std::vector<std::string> memories(const archi& a) {
  std::vector<std::string> out;
  for (key id = 1; id <= Tmap::card(a.mems); ++id) out.push_back(text_of(get_mem(a.mems, id)));
  return out;
}

std::string text_of(const support& s) {
  return std::holds_alternative<Opr>(s) ? "Opr " + std::to_string(std::get<Opr>(s).id)
                                        : "Cnx " + std::to_string(std::get<Cnx>(s).id);
}

// The support of each operation and the memory it works in.
struct support_row {
  const char* opn;
  const char* support;
  key memory;
};
void expect_supports(const archi& a, const adequation_graph& g, const std::vector<support_row>& rows) {
  for (const auto& r : rows) {
    const support s = create_support(a, g, opn(g, r.opn));
    EXPECT_EQ(text_of(s), r.support) << r.opn;
    EXPECT_EQ(get_support_memory(a, s), r.memory) << r.opn;
  }
}

class Gen_archi_model : public Saved {
 protected:
  void SetUp() override {
    Cvn_fixture::reset();
    Algorithm::init();
  }
  static archi model_of(const std::string& name) { return create_archi(*Application::get_architecture("", name)); }
};

// ---------------------------------------------------------------------------
// The saved results

TEST_F(Gen_archi_model, PointToPointChain) {
  const adequation_graph g = load("sampp.cvn");
  const archi a = create_archi(main_architecture());
  EXPECT_EQ(a.name, "line");
  EXPECT_EQ(a.lib, "");
  EXPECT_EQ(get_archi_root(a), 1);
  EXPECT_EQ(get_archi_opr_ref(a, 3), "P3");
  EXPECT_EQ(get_archi_opr_def(a, 3), "cpu");
  EXPECT_EQ(get_archi_med_ref(a, 2), "L2");
  EXPECT_EQ(get_archi_med_bus(a, 2), bus::SamPP);
  // (operator, medium, gate) in the order of the connections.
  const std::vector<cnx> expected{{1, 1, "g0"}, {2, 1, "g0"}, {2, 2, "g1"}, {3, 2, "g0"}};
  ASSERT_EQ(Tmap::card(a.cnxs), 4);
  for (key id = 1; id <= 4; ++id) EXPECT_TRUE(equal_cnx(get_cnx(a.cnxs, id), expected[static_cast<std::size_t>(id - 1)]));
  EXPECT_EQ(get_archi_opr_cnxs(a, 2), (Keys{2, 3}));
  EXPECT_EQ(get_archi_med_oprs(a, 2), (Keys{3, 2}));
  EXPECT_EQ(get_archi_opr_meds(a, 2), (Keys{1, 2}));
  // One private memory per operator, in the fold order of the operators.
  EXPECT_EQ(memories(a), (std::vector<std::string>{"private 3", "private 1", "private 2"}));
  EXPECT_FALSE(is_shared_archi_mem(a, 1));
  // The chain gives the nodes L1 then L2.
  EXPECT_EQ(nodes(a), (std::vector<std::string>{"1 <- 1 -> 2", "2 <- 3 -> 4"}));
  EXPECT_EQ(downloaders(a), (std::vector<std::string>{"LoadDnto [2] () SaveFrom", "LoadFrom [1] (g1) SaveUpto",
                                                      "LoadDnto [3] (g0) SaveFrom", "LoadFrom [2] () SaveUpto"}));
  // Supports and their memories.
  expect_supports(a, g, {{"main/s", "Opr 1", 2},
              {"main/c", "Opr 2", 3},
              {"main/a", "Opr 3", 1},
              {"Send_P1_P2(/main/s.o)", "Cnx 1", 2},
              {"Receive_P1_P2(/main/s.o)", "Cnx 2", 3},
              {"Send_P2_P3(/main/c.o)", "Cnx 3", 3},
              {"Receive_P2_P3(/main/c.o)", "Cnx 4", 1}});
  const support receive = create_support(a, g, opn(g, "Receive_P1_P2(/main/s.o)"));
  EXPECT_EQ(get_support_opr(a, receive), 2);
  EXPECT_EQ(get_support_cnx(a, receive), 2);
  EXPECT_EQ(get_support_med(a, receive), 1);
  EXPECT_EQ(get_support_gate(a, receive), "g0");
  EXPECT_TRUE(equal_support(receive, Cnx{2}));
  EXPECT_FALSE(equal_support(receive, Opr{2}));
  EXPECT_FALSE(equal_support(receive, Cnx{3}));
  EXPECT_EQ(get_archi_opr_sprts(a, 2).size(), 2u);
}

TEST_F(Gen_archi_model, BroadcastingMultipoint) {
  const adequation_graph g = load("sammp_broadcast.cvn");
  const archi a = create_archi(main_architecture());
  EXPECT_EQ(get_archi_med_bus(a, 1), bus::SamMP);
  EXPECT_FALSE(is_shared_archi_med(a, 1));
  // Connexions: P1.b0 B, P2.b0 B, P3.b0 B, P3.l0 L, P4.l0 L.
  EXPECT_EQ(get_archi_med_cnxs(a, 1), (Keys{2, 1, 3}));
  EXPECT_EQ(nodes(a), (std::vector<std::string>{"1 <- 1 -> 2 3", "2 <- 4 -> 5"}));
  EXPECT_EQ(downloaders(a),
            (std::vector<std::string>{"LoadDnto [2,3] () SaveFrom", "LoadFrom [1] () SaveUpto",
                                      "LoadFrom [1] (l0) SaveUpto", "LoadDnto [4] (b0) SaveFrom",
                                      "LoadFrom [3] () SaveUpto"}));
  EXPECT_EQ(get_archi_tree_gates_pred(a, 3), Gates{"l0"});
  EXPECT_EQ(get_archi_tree_gates_succ(a, 3), Gates{"b0"});
  EXPECT_EQ(memories(a), (std::vector<std::string>{"private 3", "private 1", "private 2", "private 4"}));
  // A communication on a multipoint medium works in its operator's memory.
  const support to_p3 = create_support(a, g, opn(g, "Receive_P1_P3(/main/s.o)"));
  EXPECT_EQ(text_of(to_p3), "Cnx 3");
  EXPECT_EQ(get_support_memory(a, to_p3), find_archi_opr_memory(a, 3));
  EXPECT_EQ(text_of(create_support(a, g, opn(g, "Send_P1_P2,P3(/main/s.o)"))), "Cnx 1");
  EXPECT_EQ(text_of(create_support(a, g, opn(g, "Receive_P2_P1(/main/c.o)"))), "Cnx 1");
}

TEST_F(Gen_archi_model, SharedMemory) {
  const adequation_graph g = load("ram.cvn");
  const archi a = create_archi(main_architecture());
  // Connexions: P1.s0 M, P2.s0 M, P3.s0 M, P1.l0 L, P2.l0 L. The shared
  // memory of M follows the private ones; its operators come in the order of
  // M's connexions.
  EXPECT_EQ(memories(a), (std::vector<std::string>{"private 3", "private 1", "private 2", "shared 1 [2,1,3]"}));
  EXPECT_TRUE(is_shared_archi_mem(a, 4));
  EXPECT_EQ(find_archi_med_memory(a, 1), 4);
  EXPECT_EQ(find_archi_opr_shared_memories(a, 1), Keys{4});
  EXPECT_EQ(find_archi_opr_shared_memories(a, 3), Keys{4});
  EXPECT_EQ(nodes(a), (std::vector<std::string>{"2 <- 4 -> 5", "1 <- 1 -> 3"}));
  // P2 on M is reached through L first: its connexion to M has no downloader.
  EXPECT_EQ(downloaders(a),
            (std::vector<std::string>{"LoadDnto [3] () SaveFrom", "none", "LoadFrom [1] () SaveUpto",
                                      "LoadDnto [2] () SaveFrom", "LoadFrom [1] () SaveUpto"}));
  expect_supports(a, g, {{"Write_P1(/main/s.o)", "Cnx 1", 4},
              {"Read_P2(/main/s.o)", "Cnx 2", 4},
              {"Read_P3(/main/s.o)", "Cnx 3", 4},
              {"Send_P2_P1(/main/c.o)", "Cnx 5", 3},
              {"Receive_P2_P1(/main/c.o)", "Cnx 4", 2},
              {"main/c", "Opr 2", 3}});
}

// With TMAP_ARRAY the tables are walked in ascending order and folds too, so
// the lists made by prepending during a fold come out descending.
TEST_F(Gen_archi_model, SharedMemoryWithArrayTables) {
  Tables array(Tmap::implementation::array);
  load("ram.cvn");
  const archi a = create_archi(main_architecture());
  EXPECT_EQ(memories(a), (std::vector<std::string>{"private 1", "private 2", "private 3", "shared 1 [3,2,1]"}));
  EXPECT_EQ(get_archi_opr_cnxs(a, 1), (Keys{4, 1}));
  EXPECT_EQ(nodes(a), (std::vector<std::string>{"2 <- 4 -> 5", "1 <- 1 -> 3"}));
  EXPECT_EQ(get_archi_opr_sprts(a, 1).size(), 2u);
}

// ---------------------------------------------------------------------------
// Failures of the supports

TEST_F(Gen_archi_model, SupportFailures) {
  adequation_graph g = load("sampp.cvn");
  const archi a = create_archi(main_architecture());
  EXPECT_EQ(failure_of([&] { get_support_cnx(a, Opr{1}); }), "Gen_archi.get_spport_cnx");
  EXPECT_EQ(failure_of([&] { get_support_med(a, Opr{1}); }), "Gen_archi.get_spport_med");
  EXPECT_EQ(failure_of([&] { get_support_gate(a, Opr{1}); }), "Gen_archi.get_spport_gate");
  EXPECT_EQ(get_support_opr(a, Opr{3}), 3);
  EXPECT_FALSE(get_downloader(a, Opr{1}));
  // A send scheduled on a link its operator is not connected to.
  const adeq_id send = opn(g, "Send_P1_P2(/main/s.o)");
  const auto L2 = Architecture::medium_reference("", "line", "L2");
  AT::set_opn_operator(g, send, Types::Medium{L2});
  EXPECT_EQ(failure_of([&] { create_support(a, g, send); }),
            "Gen_archi.find_cnx :\nThere is no connexion between the operator id [1] and the media id [2]");
  // A wait on a medium is not a communication; an unscheduled operation has
  // no resource.
  const adeq_id wait = Adequation_spec::operation_add(
      g, AT::create_operation({"Wait_L1"}, AT::Wait_Medium{L2, 0.0, 1.0}, {}, {}, std::nullopt, std::nullopt, {}, {},
                              {}, Types::Medium{L2}, 0, 0.0, true, AT::origin{AT::origin_kind::Wait, {"Wait_L1"}, ""},
                              std::nullopt, "", "", "", {}));
  EXPECT_EQ(failure_of([&] { create_support(a, g, wait); }), "Gen_adeq.get_comm_operators");
  AT::set_opn_operator(g, wait, std::nullopt);
  EXPECT_EQ(failure_of([&] { create_support(a, g, wait); }), "Gen_adeq.get_operator_class");
}

// ---------------------------------------------------------------------------
// Architectures made for one case

TEST_F(Gen_archi_model, NoMainOperator) {
  App_fixture::builder()
      .medium("link", Types::bustype::SamPP)
      .processor("cpu", {{"link", "l0"}})
      .architecture("arch", {{"P1", "cpu"}, {"P2", "cpu"}}, {{"L", "link"}}, {{"P1", "l0", "L"}, {"P2", "l0", "L"}});
  EXPECT_EQ(failure_of([] { model_of("arch"); }),
            "Gen_archi.create_archi :\nRoot operator not found : gen_archi.create_archi");
}

// An architecture record made directly: the application model refuses a
// second connection of an operator to a medium, but the model of the
// generator takes any record.
class record {
 public:
  record& opr(const std::string& name) {
    a_.operators.push_back(Gencode_fixture::opr(name));
    return *this;
  }
  record& med(const std::string& name, Types::bustype bus) {
    a_.media.push_back(Gencode_fixture::medium(name, bus));
    return *this;
  }
  record& connect(const std::string& opr, const std::string& gate, const std::string& med) {
    a_.connections.push_back({find(a_.operators, opr), Types::gate{gate, "link"}, find(a_.media, med)});
    return *this;
  }
  record& root(const std::string& opr) {
    a_.main_operator = find(a_.operators, opr);
    return *this;
  }
  archi model() const { return create_archi(a_); }

 private:
  template <class P>
  static P find(const std::vector<P>& l, const std::string& name) {
    for (const auto& r : l)
      if (r->name == name) return r;
    throw Not_found();
  }
  Types::architecture a_;
};

// An operator joined twice to one medium: two connexions, listed twice in the
// shared memory; its communications on the medium use the first connexion.
TEST(Gen_archi_record, TwoGatesOnOneMedium) {
  record r;
  r.opr("P1").opr("P2").opr("P3").med("M", Types::bustype::Ram);
  r.connect("P1", "s0", "M").connect("P2", "s0", "M").connect("P2", "s1", "M").connect("P3", "s0", "M").root("P1");
  const archi a = r.model();
  EXPECT_EQ(memories(a), (std::vector<std::string>{"private 3", "private 1", "private 2", "shared 1 [3,2,1,2]"}));
  EXPECT_EQ(get_archi_opr_cnxs(a, 2), (Keys{2, 3}));
  EXPECT_EQ(find_archi_cnx(a, 2, 1), 2);
  {
    Tables array(Tmap::implementation::array);
    const archi b = r.model();
    EXPECT_EQ(find_archi_cnx(b, 2, 1), 2);
    EXPECT_EQ(get_archi_mem_oprs(b, 4), (Keys{3, 2, 2, 1}));
  }
  // P2's two connexions are both successors of M's node.
  EXPECT_EQ(nodes(a), (std::vector<std::string>{"1 <- 1 -> 4 2 3"}));
  EXPECT_EQ(downloaders(a), (std::vector<std::string>{"LoadDnto [3,2,2] () SaveFrom", "LoadFrom [1] () SaveUpto",
                                                      "LoadFrom [1] () SaveUpto", "LoadFrom [1] () SaveUpto"}));
}

// R reaches A and B through M1; both are on M2 with C. M2 is queued twice:
// its first node holds C, its second nothing. The root's second connexion to
// M1 gives M1 a second node. M3 is on the root alone; M4 reaches nothing.
TEST(Gen_archi_record, CoverageTreeCases) {
  record r;
  for (const char* o : {"R", "A", "B", "C", "D", "E"}) r.opr(o);
  for (const char* m : {"M1", "M2", "M3", "M4"}) r.med(m, Types::bustype::SamMP);
  r.connect("R", "b0", "M1").connect("A", "b0", "M1").connect("B", "b0", "M1");
  r.connect("A", "b1", "M2").connect("B", "b1", "M2").connect("C", "b0", "M2");
  r.connect("R", "b1", "M3").connect("R", "b2", "M1");
  r.connect("D", "b0", "M4").connect("E", "b0", "M4").root("R");
  const archi a = r.model();
  // R's connexions in iteration order: 8 (M1), 1 (M1), 7 (M3).
  EXPECT_EQ(get_archi_opr_cnxs(a, 1), (Keys{8, 1, 7}));
  EXPECT_EQ(nodes(a), (std::vector<std::string>{"1 <- 8 -> 2 3", "1 <- 1 ->", "3 <- 7 ->", "2 <- 4 -> 6",
                                                "2 <- 5 ->"}));
  EXPECT_EQ(find_archi_cover_node(a, 1), 2);  // of nodes 1 and 2, 2 comes first
  EXPECT_EQ(find_archi_cover_node(a, 2), 4);
  // M1's first node is the second one, reached by R's connexion 1, which has
  // no successors left: no operator at the other end, so no downloader.
  EXPECT_EQ(text_of(get_downloader(a, Cnx{1})), "none");
  EXPECT_EQ(text_of(get_downloader(a, Cnx{8})), "none");
  EXPECT_EQ(text_of(get_downloader(a, Cnx{2})), "none");
  // R alone on M3.
  EXPECT_EQ(text_of(get_downloader(a, Cnx{7})), "none");
  EXPECT_EQ(text_of(get_downloader(a, Cnx{4})), "LoadDnto [4] (b0) SaveFrom");
  EXPECT_EQ(text_of(get_downloader(a, Cnx{6})), "LoadFrom [2] () SaveUpto");
  EXPECT_EQ(text_of(get_downloader(a, Cnx{5})), "none");
  EXPECT_EQ(get_archi_tree_gates_succ(a, 2), Gates{"b0"});
  EXPECT_EQ(get_archi_tree_gates_pred(a, 1), (Gates{"b1", "b2", "b0"}));
  // M4 is not linked to the root.
  EXPECT_EQ(failure_of([&] { get_downloader(a, Cnx{9}); }),
            "Gen_archi.find_cover_node :\nThere is no node in coverage tree that corresponds to the media id [4]");
}

// ---------------------------------------------------------------------------
// Tables and their failures

TEST_F(Gen_archi_model, EntityTables) {
  // Equal records are found once, as the first in iteration order.
  oprs_table oprs = Tmap::create(opr{"dummy", "dummy", "dummy"});
  oprs = add_opr(oprs, opr{"P", "cpu", ""});
  oprs = add_opr(oprs, opr{"P", "cpu", ""});
  oprs = add_opr(oprs, opr{"Q", "cpu", ""});
  EXPECT_EQ(get_opr_id(oprs, opr{"P", "cpu", ""}), 2);  // 2 comes before 1 (iteration 2, 1, 3)
  EXPECT_EQ(get_opr_id(oprs, opr{"Q", "cpu", ""}), 3);
  EXPECT_FALSE(lookup_opr(oprs, opr{"P", "cpu", "lib"}));
  EXPECT_FALSE(equal_med(med{"M", "m", "", bus::Ram}, med{"M", "m", "", bus::SamMP}));
  EXPECT_EQ(bus_of_bustype(Types::bustype::SamPP), bus::SamPP);
  EXPECT_EQ(bus_of_bustype(Types::bustype::SamMP), bus::SamMP);
  EXPECT_EQ(bus_of_bustype(Types::bustype::Ram), bus::Ram);
  EXPECT_TRUE(is_shared_bus(bus::Ram));
  EXPECT_FALSE(is_shared_bus(bus::SamMP));

  // Memories: two private ones of one operator, two shared ones of one
  // medium; nothing else is equal.
  const mem p1{memory_kind::Private, std::nullopt, 1, {}}, s1{memory_kind::Shared, 1, std::nullopt, {2}};
  EXPECT_TRUE(equal_mem(p1, mem{memory_kind::Private, std::nullopt, 1, {5}}));
  EXPECT_TRUE(equal_mem(s1, mem{memory_kind::Shared, 1, std::nullopt, {}}));
  EXPECT_FALSE(equal_mem(p1, mem{memory_kind::Shared, std::nullopt, 1, {}}));
  EXPECT_FALSE(equal_mem(mem{memory_kind::Private, std::nullopt, std::nullopt, {}},
                         mem{memory_kind::Private, std::nullopt, std::nullopt, {}}));
  const cnxs_table no_cnxs = Tmap::create(cnx{-1, -1, "dummy"});
  EXPECT_EQ(failure_of([&] { create_memory(no_cnxs, 1, 1); }), "Gen_archi.create_memory");
  EXPECT_EQ(failure_of([&] { create_memory(no_cnxs, std::nullopt, std::nullopt); }), "Gen_archi.create_memory");

  const mems_table mems = add_mem(Tmap::create(p1), p1);
  EXPECT_EQ(failure_of([&] { find_opr_memory(mems, 2); }),
            "Gen_archi.find_opr_memory :\nThe operator id [2] does not has a private memory");
  EXPECT_EQ(failure_of([&] { find_med_memory(mems, 1); }),
            "Gen_archi.find_med_memory : \nThe media id [1] does not has a shared memory");
  EXPECT_EQ(failure_of([&] { find_cnx(no_cnxs, 1, 2); }),
            "Gen_archi.find_cnx :\nThere is no connexion between the operator id [1] and the media id [2]");

  // The get_X_id texts.
  EXPECT_EQ(failure_of([&] { get_opr_id(oprs, opr{"X", "cpu", ""}); }), "Gen_archi.get_opr_id : \nOperator not found");
  EXPECT_EQ(failure_of([&] { get_med_id(Tmap::create(med{}), med{}); }), "Gen_archi.get_media_id : \nMedia not found");
  EXPECT_EQ(failure_of([&] { get_cnx_id(no_cnxs, cnx{1, 1, "g"}); }), "Gen_archi.get_cnx_id : \n connexion not found");
  EXPECT_EQ(failure_of([&] { get_mem_id(mems, s1); }), "Gen_archi.get_mem_id :\nMemory not found");
  EXPECT_EQ(get_mem_id(mems, p1), 1);
  const tree_table tree = add_cover_node(Tmap::create(cover_node{}), create_cover_node(3, 1, {2}));
  EXPECT_EQ(get_node_id(tree, create_cover_node(3, 9, {})), 1);
  EXPECT_EQ(failure_of([&] { get_node_id(tree, create_cover_node(4, 1, {})); }), "Gen_archi.get_node_id");
  EXPECT_EQ(failure_of([&] { get_cover_node(tree, 2); }), "Not_found");
}

}  // namespace
