// The binary dump of an adequation graph: a reader written from the format
// described in tui/graph_dump.hpp walks every record of a dump and finds
// the graph it was made from; the program's -bing file is that dump of the
// graph given to the heuristic.
#include "tui/graph_dump.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <set>

#include "application/algorithm.hpp"
#include "files/coord_mgr.hpp"
#include "files/cvn_fixture.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "tui_fixture.hpp"

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adequation_graph;

// Reads the encoding back; every read checks that the bytes are there.
class decoder {
 public:
  explicit decoder(const std::string& b) : bytes_(b) {}
  std::uint8_t u8() {
    need(1);
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(u8()) << (8 * i);
    return v;
  }
  std::int64_t i64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(u8()) << (8 * i);
    return static_cast<std::int64_t>(v);
  }
  double f64() { return std::bit_cast<double>(static_cast<std::uint64_t>(i64())); }
  bool boolean() {
    const std::uint8_t b = u8();
    EXPECT_LE(b, 1);
    return b == 1;
  }
  std::string text() {
    const std::int64_t n = count();
    need(static_cast<std::size_t>(n));
    std::string s = bytes_.substr(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return s;
  }
  std::string raw(std::size_t n) {
    need(n);
    std::string s = bytes_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  bool present() {
    const std::uint8_t b = u8();
    EXPECT_LE(b, 1);
    return b == 1;
  }
  std::int64_t count() {
    const std::int64_t n = i64();
    if (n < 0 || static_cast<std::size_t>(n) > bytes_.size()) throw std::runtime_error("bad count");
    return n;
  }
  std::vector<std::string> path() {
    std::vector<std::string> p(static_cast<std::size_t>(count()));
    for (auto& s : p) s = text();
    return p;
  }
  std::vector<std::int64_t> ids() {
    std::vector<std::int64_t> v(static_cast<std::size_t>(count()));
    for (auto& x : v) x = i64();
    return v;
  }
  bool at_end() const { return pos_ == bytes_.size(); }

 private:
  void need(std::size_t n) {
    if (bytes_.size() - pos_ < n) throw std::runtime_error("truncated dump");
  }
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

// What the test compares of one port and of one operation.
struct port_seen {
  std::string name;
  int direction;
  std::string type;
  std::int64_t size;
  bool operator==(const port_seen&) const = default;
};
struct operation_seen {
  std::int64_t id = 0;
  std::vector<std::string> path;
  int cls = 0;
  std::string definition;  // library/name of a computation
  std::vector<std::string> ports;
  std::size_t arriving = 0, leaving = 0;
  std::vector<std::int64_t> predecessors, successors;
  std::size_t conditions = 0;
  bool placed = false;
  std::int64_t rank = 0;
  std::string group;
  int origin = 0;
  bool operator==(const operation_seen&) const = default;
};
struct dump_seen {
  std::int64_t next_id = 0;
  std::vector<port_seen> ports;
  std::size_t distinct_ports = 0;  // of the graph
  std::vector<operation_seen> operations;
  std::size_t index_entries = 0;
};

class dump_reader {
 public:
  explicit dump_reader(const std::string& bytes) : in(bytes) {}

  dump_seen read() {
    EXPECT_EQ(in.raw(8), std::string(Graph_dump::magic));
    EXPECT_EQ(in.u32(), Graph_dump::version);
    d.next_id = in.i64();
    const std::int64_t ports = in.count();
    for (std::int64_t i = 0; i < ports; ++i) d.ports.push_back(port());
    const std::int64_t operations = in.count();
    for (std::int64_t i = 0; i < operations; ++i) d.operations.push_back(operation());
    const std::int64_t entries = in.count();
    for (std::int64_t i = 0; i < entries; ++i) {
      in.path();
      EXPECT_GE(in.i64(), 0);
      EXPECT_TRUE(known(in.i64()));
      in.ids();
    }
    d.index_entries = static_cast<std::size_t>(entries);
    EXPECT_EQ(in.raw(8), std::string(Graph_dump::end_mark));
    EXPECT_TRUE(in.at_end());
    return d;
  }

 private:
  bool known(std::int64_t id) const { return id >= 0 && id < d.next_id; }

  port_seen port() {
    port_seen p;
    p.name = in.text();
    p.direction = in.u8();
    EXPECT_LE(p.direction, 2);
    p.type = in.text();
    p.size = in.i64();
    EXPECT_LE(in.u8(), 4);  // class
    in.i64();               // order
    if (in.present()) {
      in.i64();
      in.i64();
    }
    in.i64();  // period
    return p;
  }
  std::int64_t port_number() {
    const std::int64_t n = in.i64();
    EXPECT_TRUE(n >= -1 && n < static_cast<std::int64_t>(d.ports.size())) << n;
    return n;
  }
  void data() {
    EXPECT_TRUE(known(in.i64()));
    port_number();
  }
  void oref() {
    if (in.present()) in.text();
  }
  void conditions() {
    const std::int64_t n = in.count();
    for (std::int64_t i = 0; i < n; ++i) {
      if (in.present()) data();
      if (in.present()) in.i64();
    }
  }
  void dependence() {
    EXPECT_TRUE(known(in.i64()));
    port_number();
    EXPECT_TRUE(known(in.i64()));
    port_number();
    if (in.present()) in.i64();
    EXPECT_LE(in.u8(), 4);
    conditions();
    in.boolean();
  }
  void communication() {
    const int kind = in.u8();
    ASSERT_LE(kind, 7);
    if (kind != 5 && kind != 6) data();
    oref();
    if (kind >= 2 && kind <= 4) {
      const std::int64_t n = in.count();
      for (std::int64_t i = 0; i < n; ++i) oref();
    }
    if (kind >= 4) oref();
    if (kind == 7) oref();
  }
  operation_seen operation() {
    operation_seen o;
    o.id = in.i64();
    o.path = in.path();
    o.cls = in.u8();
    if (o.cls == 1) {
      const int algo = in.u8();
      EXPECT_LE(algo, 5);
      if (algo == 5) {
        in.text();
        in.text();
      }
      const std::string library = in.text();
      o.definition = library + "/" + in.text();
    } else if (o.cls == 2) {
      communication();
    } else if (o.cls == 3 || o.cls == 4) {
      if (o.cls == 3) oref();
      else if (in.present()) in.text();
      in.f64();
      in.f64();
    } else {
      EXPECT_EQ(o.cls, 0);
    }
    const std::int64_t args = in.count();
    for (std::int64_t i = 0; i < args; ++i) in.text();
    const std::int64_t ports = in.count();
    for (std::int64_t i = 0; i < ports; ++i) {
      const std::int64_t n = port_number();
      o.ports.push_back(n < 0 ? std::string("-") : d.ports[static_cast<std::size_t>(n)].name);
    }
    o.arriving = static_cast<std::size_t>(in.count());
    for (std::size_t i = 0; i < o.arriving; ++i) dependence();
    o.leaving = static_cast<std::size_t>(in.count());
    for (std::size_t i = 0; i < o.leaving; ++i) dependence();
    o.predecessors = in.ids();
    o.successors = in.ids();
    const std::int64_t conds = in.i64();
    o.conditions = static_cast<std::size_t>(conds);
    for (std::int64_t i = 0; i < conds; ++i) {
      if (in.present()) data();
      if (in.present()) in.i64();
    }
    in.i64();                            // period
    if (in.present()) in.i64();          // copied
    in.i64();                            // copy index
    in.ids();                            // conditioning operations
    in.ids();                            // requiring operations
    o.placed = in.present();
    if (o.placed) {
      EXPECT_LE(in.u8(), 1);
      in.text();
    }
    o.rank = in.i64();
    in.f64();                            // start
    if (in.present()) in.f64();          // end
    if (in.present()) in.i64();          // last scheduled
    in.boolean();                        // status
    o.origin = in.u8();
    EXPECT_LE(o.origin, 10);
    in.path();
    in.text();                           // origin detail
    o.group = in.text();
    in.text();                           // definition library
    in.text();                           // definition name
    in.i64();                            // adequation order
    if (in.present()) in.boolean();      // transient
    const std::int64_t phases = in.count();
    for (std::int64_t i = 0; i < phases; ++i) EXPECT_LE(in.u8(), 3);
    in.i64();                            // visit status
    return o;
  }

  decoder in;
  dump_seen d;
};

// What the dump of the graph should show.
dump_seen expected(const adequation_graph& g) {
  dump_seen d;
  d.next_id = g.next_id;
  std::set<const void*> ports;
  const auto note_conditions = [&](const AT::adeq_conditions& cs) {
    for (const auto& c : cs)
      if (c.variable) ports.insert(c.variable->port.get());
  };
  for (const auto [id, op] : g.operations) {
    for (const auto& p : op.t_opn_ports) ports.insert(p.get());
    for (const auto* l : {&op.t_opn_pred_dependences, &op.t_opn_succ_dependences})
      for (const auto& dep : *l) {
        ports.insert(dep.source_port.get());
        ports.insert(dep.destination_port.get());
        note_conditions(dep.conditions);
      }
    note_conditions(op.t_opn_conditions);
  }
  ports.erase(nullptr);
  d.distinct_ports = ports.size();
  for (const auto [id, op] : g.operations) {
    operation_seen o;
    o.id = id;
    o.path.assign(op.t_opn_path.begin(), op.t_opn_path.end());
    o.cls = static_cast<int>(op.t_opn_class.index());
    if (const auto* c = std::get_if<AT::Calcul>(&op.t_opn_class)) o.definition = c->library + "/" + c->name;
    for (const auto& p : op.t_opn_ports) o.ports.push_back(p ? p->name : "-");
    for (const auto& x : op.t_opn_pred_dependences) (void)x, ++o.arriving;
    for (const auto& x : op.t_opn_succ_dependences) (void)x, ++o.leaving;
    o.predecessors.assign(op.t_opn_predecessors.begin(), op.t_opn_predecessors.end());
    o.successors.assign(op.t_opn_successors.begin(), op.t_opn_successors.end());
    o.conditions = op.t_opn_conditions.size();
    o.placed = op.t_opn_operator.has_value();
    o.rank = op.t_opn_rank;
    o.group = op.t_opn_group;
    o.origin = static_cast<int>(op.t_opn_origin.kind);
    d.operations.push_back(std::move(o));
  }
  return d;
}

class Graph_dump_test : public Cvn_fixture::Defmodel_test {
 protected:
  // The graph the heuristic would receive for the fixture application.
  adequation_graph graph_of(const std::string& fixture) {
    dir = Cvn_fixture::scratch("graph_dump");
    Cvn_fixture::write_file(dir + "/app.cvn", Tui_fixture::data(fixture));
    EXPECT_FALSE(Read::open_corvane_file(dir + "/app.cvn"));
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    Application::current().napp_object = Fromalgo::convert_application(Application::current(), coords);
    return Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*Application::current().napp_object)));
  }
  std::string dir;
};

TEST_F(Graph_dump_test, EveryRecordReadsBack) {
  const adequation_graph g = graph_of("vision.cvn");
  const std::string bytes = Graph_dump::serialise(g);
  const dump_seen d = dump_reader(bytes).read();
  const dump_seen e = expected(g);
  EXPECT_EQ(d.next_id, e.next_id);
  EXPECT_EQ(d.operations, e.operations);
  EXPECT_EQ(d.index_entries, static_cast<std::size_t>(Adequation_spec::graph_length(g)));
  // Shared port records are stored once each.
  EXPECT_EQ(d.ports.size(), e.distinct_ports);
  EXPECT_GT(d.ports.size(), 0u);
}

TEST_F(Graph_dump_test, EmptyGraphAndSpecialNumbers) {
  const adequation_graph empty = Adequation_spec::create_graph();
  const std::string bytes = Graph_dump::serialise(empty);
  EXPECT_EQ(bytes.size(), 8u + 4 + 8 + 8 + 8 + 8 + 8);
  const dump_seen d = dump_reader(bytes).read();
  EXPECT_EQ(d.next_id, 0);
  EXPECT_TRUE(d.operations.empty());

  // Start times that are not plain numbers are kept bit for bit.
  adequation_graph g = graph_of("single.cvn");
  AT::adeq_operation& op = Adequation_spec::operation_get_mut(g, 0);
  op.t_opn_esfs = std::numeric_limits<double>::infinity();
  const std::string with_inf = Graph_dump::serialise(g);
  dump_reader(with_inf).read();
  const std::string inf_bytes = [] {
    std::string s;
    const auto u = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity());
    for (int i = 0; i < 8; ++i) s += static_cast<char>(u >> (8 * i));
    return s;
  }();
  EXPECT_NE(with_inf.find(inf_bytes), std::string::npos);
}

// The -bing file of the program is the dump of the graph it hands to the
// heuristic: the same bytes as the dump of the graph built here.
TEST_F(Graph_dump_test, ProgramDumpsTheGraphBeforeTheHeuristic) {
  const std::string here = Graph_dump::serialise(graph_of("vision.cvn"));
  const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-bing", "app.cvn"});
  ASSERT_EQ(r.status, 0) << r;
  const std::string dumped = Cvn_fixture::read_file(dir + "/app.bing");
  EXPECT_EQ(dumped, here);
  const dump_seen d = dump_reader(dumped).read();
  for (const auto& o : d.operations) EXPECT_FALSE(o.placed) << o.id;
}

}  // namespace
