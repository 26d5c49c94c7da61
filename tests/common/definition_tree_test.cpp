// A whole definition tree built, edited and printed in memory.
#include <gtest/gtest.h>

#include "common/definition.hpp"
#include "defmodel_fixture.hpp"

namespace {

using Basictypes::vertex;
using Defmodel_fixture::auto_edges;
using Defmodel_fixture::tree;
using Defmodel_fixture::user_edges;
using Nport::nport_class;

// Hands back the definition's own body, not a copy; without a condition it selects the plain body,
// as used for app.
Definition::def_body& body(Definition::definition& d, const Definition::opt_cond& c = std::nullopt) {
  return Definition::select_body(c, d);
}

}  // namespace

TEST(DefinitionTree, BuildEditAndPrint) {
  tree t;
  auto& sensor = t.def("camera", Definition::Sensor{}, {}, {"img"});
  auto& scale = t.def("scale", Definition::Function{}, {"in", "k"}, {"out"}, {"n"});
  auto& gain = t.def("gain", Definition::Constant{}, {}, {"k"});
  auto& mem = t.def("mem", Definition::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}}, {"in"}, {"out"});
  auto& screen = t.def("screen", Definition::Actuator{}, {"img"}, {});
  // A conditioned definition: mode 0 passes through, mode 1 scales.
  auto& select = t.def("select", Definition::Function{}, {"mode", "in"}, {"out"});
  // The conditions come back in the order of the values, so modes[0] stands for mode 0 and
  // modes[1] for mode 1.
  const auto modes = tree::condition(select, "mode", {0, 1});
  // The port class is spelled out only because the condition comes after it in the parameter list.
  t.link(select, t.in(select, modes[0]), "in", t.out(select, modes[0]), "out", nport_class::Data, modes[0]);
  // This makes the select body for mode 1 a second user of scale, beside sc in app.
  const vertex inner = t.ref(select, "inner", scale, modes[1]);
  t.link(select, t.in(select, modes[1]), "in", inner, "in", nport_class::Data, modes[1]);
  t.link(select, inner, "out", t.out(select, modes[1]), "out", nport_class::Data, modes[1]);

  auto& app = t.def("app", Definition::Function{});
  const vertex cam = t.ref(app, "cam", sensor);
  const vertex k = t.ref(app, "k", gain);
  const vertex sc = t.ref(app, "sc", scale);
  Reference::set_rep_fact(Symbolic::Float{4.0}, sc);  // a repeated reference
  const vertex m = t.ref(app, "m", mem);
  const vertex sel = t.ref(app, "sel", select);
  const vertex out = t.ref(app, "out", screen);
  t.link(app, cam, "img", sc, "in");
  t.link(app, k, "k", sc, "k");
  t.link(app, sc, "out", m, "in");
  t.link(app, m, "out", sel, "in");
  t.link(app, k, "k", sel, "mode");
  t.link(app, sel, "out", out, "img");

  // The delay m gets both edges although it is linked on both sides, while the constant k gets no
  // provider edge although nothing feeds it.
  EXPECT_EQ(auto_edges(body(app)), "P(cam,m) C(m,out)");
  EXPECT_EQ(user_edges(body(app)),
            (std::vector<std::string>{"cam.img --> sc.in", "k.k --> sc.k", "k.k --> sel.mode", "sc.out --> m.in",
                                      "m.out --> sel.in", "sel.out --> out.img"}));
  EXPECT_EQ(auto_edges(body(select, modes[1])), "P(inner) C(inner)");  // boundary edges do not count
  EXPECT_EQ(user_edges(body(select, modes[0])), std::vector<std::string>{"in --> out"});
  // The 0 after the name is the default argument for n, and the text goes on with the called
  // definition.
  EXPECT_TRUE(Reference::to_string(sc).starts_with(
      "Reference: sc <0> \n  Description:  \n  Period: 0 \n  Repeat: 4 \n  Abstract: false \n\nDefinition: scale <n>"));
  // The reference sc was created after inner, so it comes first.
  EXPECT_EQ(Defmodel_fixture::names(Definition::get_callers(scale)), (std::vector<std::string>{"sc", "inner"}));

  // Edits: rename a port (seen through every label), cut the delay out.
  Nport::set_name("picture", tree::find(sensor, "img", {Nport::nport_dir::Out}));
  // Edge texts read the name from the shared port record, so the existing link shows the new name
  // without being rebuilt.
  EXPECT_EQ(user_edges(body(app)).front(), "cam.picture --> sc.in");
  // Removing m also cuts its two links, which leaves sc with no consumer.
  Definition::remove_reference(m, std::nullopt, app);
  EXPECT_EQ(auto_edges(body(app)), "P(cam) C(out,sc)");  // sel is still fed by k
  t.link(app, sc, "out", sel, "in");
  // The new link gives sc a consumer again, so its automatic edge disappears.
  EXPECT_EQ(auto_edges(body(app)), "P(cam) C(out)");
  // The local m still holds the vertex, so the list is empty because the removal unregistered it.
  EXPECT_TRUE(Definition::get_callers(mem).empty());
}
