// The working graph of a flattening: parallel edges, repeats, removals and
// revivals, marks, and the flat graph it hands over.
#include <gtest/gtest.h>

#include "flat_fixture.hpp"
#include "graphs/conditions.hpp"
#include "graphs/transform_work.hpp"

namespace {

using Adeqtypes::operation;
using Flat_fixture::app;
using Transform::detail::work_graph;

struct Work : ::testing::Test {
  app a;
  Definition::definition& f = a.def("f", Definition::Function{}, {"i", "j"}, {"o", "p"});
  Definition::definition& main = a.def("main", Definition::Function{});
  Basictypes::vertex rf = a.ref(main, "f", f);
  Adeqtypes::path where = Adeqtypes::path().cons({"", std::nullopt}).cons({"main", std::nullopt});
  Nport::nport i = app::port(f, "i"), j = app::port(f, "j"), o = app::port(f, "o"), p = app::port(f, "p");
  work_graph g;

  operation op(const std::string& name) {
    return Operation::from_reference(rf, where.cons({name, std::nullopt}), -1, Conditions::empty(), Env::empty());
  }
  static Transform::flat_label data(const Nport::nport& s, const Nport::nport& d, std::int64_t cls = 1) {
    Transform::flat_label l = Transform::create_data(Conditions::empty(), s, d);
    l.cls = cls;
    return l;
  }
  // "source.port>destination.port" for each edge, the operations by name.
  static std::vector<std::string> texts(const work_graph& w, const std::vector<work_graph::edge_id>& ids) {
    std::vector<std::string> out;
    for (const auto e : ids) {
      const Transform::flat_edge& x = w.edge(e);
      const auto name = [](const operation& v) { return Operation::get_name(v).substr(std::string("/main/").size()); };
      out.push_back(name(x.src) + "." + x.label.src->name + ">" + name(x.dst) + "." + x.label.dst->name);
    }
    return out;
  }
};

TEST_F(Work, ParallelEdgesRepeatsRemovalsAndRevivals) {
  // Each call makes a new operation: these are made once.
  const operation x = op("x"), y = op("y"), z = op("z"), alone = op("alone"), absent = op("absent");
  const std::size_t start = g.mark();
  g.add_edge(x, data(o, i), y);
  g.add_edge(x, data(p, j), y);     // parallel, another label: kept
  g.add_edge(x, data(o, i, 2), y);  // the same label but for its class: the first stays
  g.add_edge(z, data(o, j), y);
  EXPECT_EQ(texts(g, g.in_edges(y)), (std::vector<std::string>{"x.o>y.i", "x.p>y.j", "z.o>y.j"}));
  EXPECT_EQ(g.edge(g.in_edges(y).front()).label.cls, 1);
  EXPECT_EQ(texts(g, g.out_edges(x)), (std::vector<std::string>{"x.o>y.i", "x.p>y.j"}));
  // The vertices were added by their edges, sources first.
  EXPECT_EQ(g.vertices_since(start).size(), 3u);

  // A removed vertex takes its edges along; an edge between the same ends
  // made again brings it back, as a vertex added anew since a later mark.
  g.remove_vertex(x);
  EXPECT_FALSE(g.mem_vertex(x));
  EXPECT_TRUE(g.out_edges(x).empty());
  EXPECT_EQ(texts(g, g.in_edges(y)), (std::vector<std::string>{"z.o>y.j"}));
  const std::size_t later = g.mark();
  g.add_edge(x, data(o, i), y);
  EXPECT_TRUE(g.mem_vertex(x));
  EXPECT_EQ(g.vertices_since(later), (std::vector<operation>{x}));
  EXPECT_EQ(texts(g, g.in_edges(y)), (std::vector<std::string>{"x.o>y.i", "z.o>y.j"}));

  // A removed edge may be added again; removing an absent vertex does nothing.
  g.remove_edge(g.in_edges(y).back());
  g.remove_vertex(absent);
  EXPECT_FALSE(g.mem_vertex(absent));
  g.add_edge(z, data(o, j), y);
  g.add_vertex(alone);

  const Transform::flat_graph flat = std::move(g).to_flat_graph();
  EXPECT_EQ(flat.nb_vertex(), 4);
  EXPECT_EQ(flat.nb_edges(), 2);
  EXPECT_TRUE(flat.mem_edge(x, y));
  EXPECT_TRUE(flat.mem_edge(z, y));
  EXPECT_TRUE(flat.mem_vertex(alone));
  EXPECT_FALSE(flat.mem_vertex(absent));
}

}  // namespace
