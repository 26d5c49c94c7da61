/*
 * Exercises how gates of operators are joined to media inside an architecture, from the rule
 * check, through the stored connection list, to the links derived from it. The fixture extends a
 * small shared architecture with an unconnected operator and a medium defined in a library. Tests
 * pass names in, then compare the exact failure text and the resulting list, whose order counts.
 * Everything acts on the application's current state, so the base set-up has to run before
 * anything is added.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app_fixture.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"

namespace {

using Architecture::connection_spec;
using Types::bustype;

class ConnectionsTest : public App_fixture::Test {
 protected:
  void SetUp() override {
    App_fixture::Test::SetUp();
    // Must come first: the lines below extend the architecture "arch" and use the definition cpu,
    // which this call provides.
    App_fixture::three_operators();
    Architecture::medium_definition_create("lib", "bus", bustype::SamMP, {}, "");
    // P4 starts without connections, so its gates are free and a request from it gets past the
    // "already connected" rules to the later ones on type and number of ends.
    Architecture::operator_reference_add("", "arch", {"P4", {"", "cpu"}, Types::No_coord{}});
    Architecture::medium_reference_add("", "arch", {"LB", {"lib", "bus"}, false, Types::No_coord{}});
  }
};

// A request can break several rules at once, and the reason returned is that of the first one in
// this order: architecture, operator, medium, gate in use, operator already on the medium, gate
// exists, type, point-to-point limit. P1.zz to X names the missing medium rather than the missing
// gate, and P1.l0 to B reports the gate although P1 is on B as well.
TEST_F(ConnectionsTest, RulesAnswerInTheirOrder) {
  struct Case {
    std::string arch, opr, gate, medium;
    bool allowed;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"nope", "P1", "l0", "L", false, "Architecture nope doesn't exist."},
      {"arch", "P9", "l0", "L", false, "Operator P9 doesn't exist."},
      {"arch", "P1", "zz", "X", false, "Medium X doesn't exist."},
      {"arch", "P1", "l0", "B", false, "This gate is already connected."},
      {"arch", "P1", "s0", "B", false, "This operator is already connected to this medium."},
      {"arch", "P1", "zz", "B", false, "This operator is already connected to this medium."},
      {"arch", "P3", "l0", "L", false, "No such gate."},
      {"arch", "P4", "s0", "L", false, "Operator gate and medium definition have different types (names)."},
      {"arch", "P4", "l0", "L", false, "Point to point media already connected to two operators/"},
      {"arch", "P4", "b0", "B", true, ""},   // multipoint: any number
      {"arch", "P4", "s0", "M", true, ""},   // shared memory: any number
      {"arch", "P4", "b0", "LB", true, ""},  // gates name medium types without library
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opr + "." + c.gate + " -> " + c.medium);
    // The check reports a refusal through the returned pair instead of throwing, even for an
    // unknown architecture, and the reason is empty when the connection is allowed.
    EXPECT_EQ(Architecture::connectable("", c.arch, {c.opr, c.gate}, c.medium),
              (std::pair<bool, std::string>{c.allowed, c.reason}));
  }
}

TEST_F(ConnectionsTest, AddingARefusedConnectionFailsAndChangesNothing) {
  try {
    Architecture::connection_add("", "arch", {"P4", "l0", "L"});
    FAIL();
  } catch (const Failure& e) {
    // The failure carries the same reason that connectable gives, after a first line naming the
    // gate and the medium.
    EXPECT_EQ(e.msg(), "Can't create connection from P4.l0 to L :\nPoint to point media already connected to two operators/");
  }
  EXPECT_EQ(Application::get_architecture("", "arch")->connections.size(), 7u);

  // Frees one of the two ends of L, so the request refused above is now accepted: 7 connections
  // become 6, then 7 again.
  Architecture::connection_delete("", "arch", "P1", "l0", "L");
  Architecture::connection_add("", "arch", {"P4", "l0", "L"});
  // Held by reference, so the size check after the last deletion reads the live list and not a
  // snapshot.
  const auto& cs = Application::get_architecture("", "arch")->connections;
  ASSERT_EQ(cs.size(), 7u);
  // connection_content turns the stored records back into names, and back() shows that a new
  // connection goes to the end of the list.
  EXPECT_EQ(Architecture::connection_content(cs.back()), (connection_spec{"P4", "l0", "L"}));
  // The connection holds the records and the definition's gate.
  EXPECT_EQ(cs.back().opr, Architecture::operator_reference("", "arch", "P4"));
  EXPECT_EQ(cs.back().gate, (Types::gate{"l0", "link"}));
  // P4.l0 is connected at this point, but to L. Operator and gate alone do not select a connection
  // for deletion; the medium has to match too.
  Architecture::connection_delete("", "arch", "P4", "l0", "B");  // matches nothing
  EXPECT_EQ(cs.size(), 7u);
}

// Creating an architecture with all its items at once answers as adding
// them one by one does, every rule meeting the items added before it.
TEST_F(ConnectionsTest, CreatingAtOnceAnswersAsAddingOneByOne) {
  // The second A is a duplicate and E refers to a definition that does not exist, so A, B, C and D
  // remain. A stays a cpu, which is why its gate l0 is found below.
  const std::vector<Architecture::operator_reference_spec> operators{
      {"A", {"", "cpu"}, Types::No_coord{}}, {"B", {"", "cpu"}, Types::No_coord{}},
      {"A", {"", "dsp"}, Types::No_coord{}}, {"C", {"", "cpu"}, Types::No_coord{}},
      {"D", {"", "dsp"}, Types::No_coord{}}, {"E", {"", "none"}, Types::No_coord{}}};
  const std::vector<Architecture::medium_reference_spec> media{
      {"L", {"", "link"}, false, Types::No_coord{}}, {"S", {"", "shm"}, false, Types::No_coord{}},
      {"L", {"", "bus"}, true, Types::No_coord{}}, {"K", {"", "bus"}, true, Types::No_coord{}}};
  const std::vector<connection_spec> connections{
      {"A", "l0", "L"}, {"B", "l0", "L"}, {"C", "l0", "L"},  // a third end on a point-to-point link
      {"A", "l0", "S"},                                      // gate in use
      {"A", "s0", "S"}, {"A", "b0", "S"},                    // operator already on the medium
      {"D", "l0", "K"}, {"D", "s0", "K"}, {"E", "b0", "K"},  // no gate, other type, no operator
      {"C", "b0", "Z"}, {"C", "b0", "K"}, {"D", "b0", "K"}, {"D", "s0", "S"}};

  // Refused items do not stop the creation: their messages are gathered into one failure, and the
  // architecture still exists afterwards with the items that passed.
  const std::string at_once = App_fixture::failure_text([&] {
    Architecture::architecture_create("", "at_once", operators, "C", media, connections, Types::No_coord{}, "");
  });
  Architecture::architecture_create("", "one_by_one", {}, "", {}, {}, Types::No_coord{}, "");
  std::string one_by_one;
  // Rebuilds the gathered text from single failures. Each message gets a leading newline, since
  // that is how the text of the creation at once is laid out.
  auto collect = [&one_by_one](const std::function<void()>& f) {
    const std::string text = App_fixture::failure_text(f);
    if (text != "(no failure)") one_by_one += "\n" + text;
  };
  for (const auto& r : operators) collect([&] { Architecture::operator_reference_add("", "one_by_one", r); });
  // The main operator can be named here because C was added by the loop above.
  Architecture::operator_main_set({"", "one_by_one"}, "C");
  for (const auto& r : media) collect([&] { Architecture::medium_reference_add("", "one_by_one", r); });
  for (const auto& c : connections) collect([&] { Architecture::connection_add("", "one_by_one", c); });

  EXPECT_EQ(at_once, one_by_one);
  auto a = Architecture::architecturename_content("", "at_once");
  auto b = Architecture::architecturename_content("", "one_by_one");
  // Six of the thirteen requests survive, in the order they were given. C.b0 to K passes although
  // C.l0 to L was refused, so a refused request leaves its operator free.
  EXPECT_EQ(a.connections, (std::vector<connection_spec>{{"A", "l0", "L"},
                                                         {"B", "l0", "L"},
                                                         {"A", "s0", "S"},
                                                         {"C", "b0", "K"},
                                                         {"D", "b0", "K"},
                                                         {"D", "s0", "S"}}));
  // The two architectures differ in name by construction; levelling it lets the whole contents be
  // compared.
  b.name = a.name;
  EXPECT_EQ(a, b);
}

TEST_F(ConnectionsTest, ConnectionCreateFindsItsMembersByName) {
  const auto a = Application::get_architecture("", "arch");
  // Works on the lists handed to it, not on an architecture name, and the result shares the medium
  // record instead of describing it.
  const auto c = Architecture::connection_create({"P2", "s0", "M"}, a->operators, a->media);
  EXPECT_EQ(c.medium, Architecture::medium_reference("", "arch", "M"));
  EXPECT_THROW(Architecture::connection_create({"P2", "s0", "Z"}, a->operators, a->media), Not_found);
  EXPECT_THROW(Architecture::connection_create({"P2", "s0", "M"}, {}, a->media), Not_found);
}

TEST_F(ConnectionsTest, SavingGatesKeepsTheOldOrderAndDropsConnectionsThroughRemovedGates) {
  // The builder takes a gate as type then name, while Types::gate holds name then type, so {"bus",
  // "a"} is later read back as {"a", "bus"}.
  App_fixture::builder()
      .processor("g", {{"bus", "a"}, {"bus", "c"}})
      .architecture("one", {{"X", "g"}}, {{"B1", "bus"}, {"B2", "bus"}}, {{"X", "a", "B1"}, {"X", "c", "B2"}})
      .architecture("two", {{"Y", "g"}}, {{"B", "bus"}}, {{"Y", "c", "B"}});
  // Gate a survives and keeps its place, b is new and goes to the end, and c disappears. Both
  // architectures using g are adjusted: X.c to B2 and Y.c to B go, X.a to B1 stays.
  Architecture::operator_gates_save("", "g", {{"bus", "b"}, {"bus", "a"}});
  EXPECT_EQ(Application::operatordef("", "g")->gates, (std::vector<Types::gate>{{"a", "bus"}, {"b", "bus"}}));
  EXPECT_EQ(Architecture::architecturename_content("", "one").connections,
            (std::vector<connection_spec>{{"X", "a", "B1"}}));
  EXPECT_TRUE(Architecture::architecturename_content("", "two").connections.empty());

  // A gate whose medium type changed counts as removed and added again.
  Architecture::operator_gates_save("", "g", {{"shm", "a"}, {"bus", "b"}});
  // Now b is the survivor, so it moves ahead of a, and the connection X.a to B1 goes because it
  // was made through the former bus gate.
  EXPECT_EQ(Application::operatordef("", "g")->gates, (std::vector<Types::gate>{{"b", "bus"}, {"a", "shm"}}));
  EXPECT_TRUE(Architecture::architecturename_content("", "one").connections.empty());
}

TEST_F(ConnectionsTest, LinksAndNeighbours) {
  const auto a = Application::get_architecture("", "arch");
  const auto p2 = Architecture::operator_reference("", "arch", "P2");
  const auto b = Architecture::medium_reference("", "arch", "B");

  // The operator side of a link carries a gate and the medium side has none. Links follow the
  // order of the connections.
  const auto lp = Architecture::get_links_of_processor(*a, p2);
  ASSERT_EQ(lp.size(), 3u);
  std::vector<std::string> seen;
  for (const auto& [from, to] : lp) {
    EXPECT_TRUE(Architecture::operator_equal(from.resource, Types::Operator{p2}));
    EXPECT_FALSE(to.gate.has_value());
    seen.push_back(Architecture::gate_name(Architecture::gate_of_gateoption(from.gate)) + "->" +
                   Architecture::operator_class_name(to.resource));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"l0->L", "b0->B", "s0->M"}));

  const auto lm = Architecture::get_links_of_medium(*a, b);
  seen.clear();
  for (const auto& [from, to] : lm) {
    EXPECT_TRUE(std::holds_alternative<Types::Medium>(from.resource));
    seen.push_back(Architecture::operator_class_name(to.resource) + "." + to.gate->gate_name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"P1.b0", "P2.b0", "P3.b0"}));
  try {
    // Seen from a medium, the starting end has no gate, and asking for one is a Failure, not an
    // empty value.
    Architecture::gate_of_gateoption(lm[0].first.gate);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "Architecture.gate_of_gateoption");
  }

  // Neighbours are what the adequation last stored.
  EXPECT_TRUE(Architecture::get_neighbours_of_operator(Types::Operator{p2}).empty());
  // Neighbours are read from the links field of the record, so they stay empty until links are
  // stored there by hand.
  p2->links = lp;
  b->links = lm;
  EXPECT_EQ(Architecture::get_neighbours_of_operator(Types::Operator{p2}).size(), 3u);
  EXPECT_EQ(Architecture::get_neighbours_of_operator(Types::Medium{b}).size(), 3u);
}

TEST_F(ConnectionsTest, ResourcesAreEqualByKindAndName) {
  // Two separate records with one name must compare equal, which rules out comparison by address.
  auto x = std::make_shared<Types::operator_reference>();
  x->name = "x";
  auto x2 = std::make_shared<Types::operator_reference>();
  x2->name = "x";
  auto mx = std::make_shared<Types::medium_reference>();
  mx->name = "x";
  EXPECT_TRUE(Architecture::operator_equal(Types::Operator{x}, Types::Operator{x2}));
  EXPECT_FALSE(Architecture::operator_equal(Types::Operator{x}, Types::Medium{mx}));
  EXPECT_TRUE(Architecture::operator_reference_equal(x, x2));
  // Equal resources need equal hashes, or a hashed container would treat them as different keys.
  EXPECT_EQ(Architecture::operator_hash(Types::Operator{x}), Architecture::operator_hash(Types::Operator{x2}));
}

}  // namespace
