#include "application/types.hpp"

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "application/types_debug.hpp"

namespace {

using App_fixture::call;
using App_fixture::definition;
using App_fixture::depend;
using App_fixture::port;
using Types::direction;

TEST(Types, CopyingADefinitionCopiesTheTreeBelowOncePerReference) {
  const auto leaf = definition("", "leaf", {port("i", direction::In), port("o", direction::Out)});
  const auto top = definition("", "top", {port("x", direction::In)});
  const auto r1 = call(top, "a", leaf);
  const auto r2 = call(top, "b", leaf);
  const auto dep = depend(top, Types::Def_port{top->ports[0]}, Types::Ref_port{r1, leaf->ports[0]});
  top->processors.push_back({"cpu", {{Types::code_generation_phase::Loop, "code"}}});

  const auto copy = Types::copy_algorithm_definition(top);
  ASSERT_EQ(copy->references.size(), 2u);
  const auto& c1 = copy->references[0]->definition;
  const auto& c2 = copy->references[1]->definition;
  EXPECT_NE(c1, leaf);
  EXPECT_NE(c1, c2);  // one copy per reference
  c1->name = "changed";
  EXPECT_EQ(c2->name, "leaf");
  EXPECT_EQ(leaf->name, "leaf");

  // Fresh ports everywhere, but a copied Ref_port end keeps the reference
  // record of the copied-from definition.
  EXPECT_NE(copy->ports[0], top->ports[0]);
  const auto& cd = copy->dependences.at(0);
  EXPECT_NE(cd, dep);
  const auto& src = std::get<Types::Def_port>(cd->source).port;
  EXPECT_NE(src, top->ports[0]);
  EXPECT_NE(src, copy->ports[0]);
  EXPECT_EQ(std::get<Types::Ref_port>(cd->destination).reference, r1);
  EXPECT_EQ(copy->processors, top->processors);
  // Copying a reference copies the definition it calls.
  const auto rc = Types::copy_reference_type(r2);
  EXPECT_NE(rc->definition, leaf);
  EXPECT_EQ(rc->definition->name, "leaf");
}

TEST(Types, ADefinitionThatCallsItselfCannotBeCopied) {
  const auto a = definition("lib", "a");
  const auto b = definition("", "b");
  call(a, "rb", b);
  call(b, "ra", a);
  try {
    Types::copy_algorithm_definition(a);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "Definition lib/a calls itself: it cannot be copied.");
  }
  b->references.clear();  // break the cycle so the records are released
}

TEST(Types, DeepHierarchiesAreCopiedAndReleasedWithoutDeepRecursion) {
  constexpr int depth = 200000;
  auto top = definition("", "d0");
  {
    auto d = top;
    for (int i = 1; i < depth; ++i) {
      auto next = definition("", "d");
      next->name += std::to_string(i);
      call(d, "r", next);
      d = next;
    }
  }
  auto copy = Types::copy_algorithm_definition(top);
  int n = 1;
  for (auto d = copy.get(); !d->references.empty(); d = d->references[0]->definition.get()) ++n;
  EXPECT_EQ(n, depth);
  copy.reset();
  top.reset();
}

TEST(Types, DebugPrinters) {
  EXPECT_EQ(Types_debug::string_of_algo_definition(definition("", "f")), "/f");
  EXPECT_EQ(Types_debug::string_of_algo_definition(definition("lib", "f")), "lib/f");
  const Types::algorithm_class delay =
      Types::Delay{{Symbolic::expression(Symbolic::Float{1}), Symbolic::expression(Symbolic::Var{"n"})}};
  EXPECT_EQ(Types_debug::string_of_algorithm_class(delay), "Delay _");
  EXPECT_TRUE(Types::is_delay(delay));
  EXPECT_EQ(Types_debug::string_of_algorithm_class(Types::Internal{}), "Internal");
  EXPECT_EQ(Types_debug::string_of_dependence_class(Types::dependence_class::Weak_Precedence_Data),
            "Weak_Precedence_Data");
  auto opr = std::make_shared<Types::operator_reference>();
  opr->name = "P1";
  auto med = std::make_shared<Types::medium_reference>();
  med->name = "B";
  EXPECT_EQ(Types_debug::string_of_operator_class(Types::Operator{opr}), "Operator P1");
  EXPECT_EQ(Types_debug::string_of_operator_class(Types::Medium{med}), "Medium B");
  EXPECT_EQ(Types_debug::string_of_opr_ref(opr) + Types_debug::string_of_med_ref(med), "P1B");
}

TEST(Types, AtomicDefinitionsHaveNeitherReferencesNorDependences) {
  const auto leaf = definition("", "leaf");
  const auto top = definition("", "top");
  EXPECT_TRUE(Types::is_atomic(*top));
  call(top, "r", leaf);
  EXPECT_FALSE(Types::is_atomic(*top));
}

}  // namespace
