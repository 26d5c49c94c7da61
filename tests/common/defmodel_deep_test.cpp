// Long chains and deep hierarchies: the walks use explicit stacks, so depth
// costs no call stack.
#include <gtest/gtest.h>

#include "common/cycle_check.hpp"
#include "common/napp.hpp"
#include "defmodel_fixture.hpp"
#include "support/small_stack.hpp"

namespace {

using Basictypes::vertex;
using Defmodel_fixture::tree;
using Definition::Function;

}  // namespace

TEST(DeepModel, LongChainInOneBody) {
  tree t;
  auto& atom = t.def("atom", Function{}, {"i"}, {"q"});
  auto& top = t.def("top", Function{});
  constexpr int n = 20000;
  std::vector<vertex> refs;
  std::vector<Basictypes::dependence> deps;
  for (int i = 0; i < n; ++i) refs.push_back(t.ref(top, "r" + std::to_string(i), atom));
  for (int i = 1; i < n; ++i) deps.push_back(tree::dep(refs[i - 1], "q", refs[i], "i"));
  Definition::add_dependence_list(deps, std::nullopt, top);
  EXPECT_EQ(Defmodel_fixture::auto_edges(Definition::select_body(std::nullopt, top)), "P(r0) C(r19999)");
  EXPECT_THROW(Cycle_check::try_add_edge(tree::dep(refs[n - 1], "q", refs[0], "i"), std::nullopt, top),
               Cycle_check::Cycle);
}

TEST(DeepModel, DeepHierarchy) {
  // d0 is called by d1, d1 by d2, ... each through input i and output o.
  tree t;
  constexpr int n = 3000;
  std::vector<Definition::definition*> defs;
  for (int k = 0; k < n; ++k) {
    auto& d = t.def("d" + std::to_string(k), Function{}, {"i"}, {"o"});
    if (k == 0) {
      t.link(d, t.in(d), "i", t.out(d), "o");
    } else {
      const vertex r = t.ref(d, "r", *defs.back());
      t.link(d, t.in(d), "i", r, "i");
      t.link(d, r, "o", t.out(d), "o");
    }
    defs.push_back(&d);
  }
  // On a small stack, where recursing once per level would overflow.
  Test_support::run_on_small_stack([&] {
    const vertex inner = Definition::get_references(std::nullopt, *defs[1])[0];
    EXPECT_EQ(Reference::called_nb(inner), 0);
    EXPECT_EQ(Reference::get_topmost_parent_refs(inner).cardinal(), 1);
    EXPECT_EQ(Definition::get_all_called_defs(*defs.back()).size(), static_cast<std::size_t>(n - 1));
    Napp::napp a = t.app(defs.back());
    const auto order = Napp::get_all_local_defs_in_reverse_dep_order(a);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(order.front(), defs.back());
    const Napp::napp copy = Napp::deep_copy(a);
    EXPECT_EQ(Napp::find_def("", "d2999", copy).header.id, defs.back()->header.id);
    // Feeding the top's output back to its input through a caller climbs the
    // whole hierarchy.
    auto& user = t.def("user", Function{});
    const vertex u = t.ref(user, "u", *defs.back());
    EXPECT_THROW(Cycle_check::try_add_edge(tree::dep(u, "o", u, "i"), std::nullopt, user), Cycle_check::Cycle);
  });
}
