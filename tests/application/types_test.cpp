/*
 * Checks mainly the two ways of copying definitions, which call one another through their
 * references. copy_algorithm_definition unfolds the calls into a tree, with a new callee for each
 * reference, and refuses a definition that reaches itself. copy_algorithm_definitions copies a
 * whole graph, one copy per definition, so shared callees, port records and even cycles keep their
 * shape. Definitions are owned through shared pointers, so a test that builds a cycle must break
 * it before it ends, and long chains also test the release. The debug printers and the atomic test
 * close the set.
 */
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
  // The source end holds the very record in top's port list, which is what the checks on the
  // copy's ends are measured against.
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
  // The copied end and the copied port list each get their own record, though the original shares
  // one, so renaming a port in the copy's list would not reach its dependence.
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
  // Unfolding a, b, a and so on would never end, so the copy must detect the cycle and throw. The
  // message gives library and name, hence a library for a.
  try {
    Types::copy_algorithm_definition(a);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "Definition lib/a calls itself: it cannot be copied.");
  }
  b->references.clear();  // break the cycle so the records are released
}

TEST(Types, DeepHierarchiesAreCopiedAndReleasedWithoutDeepRecursion) {
  // One stack frame per level, in copying or in destruction, could exhaust the stack at this
  // depth.
  constexpr int depth = 200000;
  auto top = definition("", "d0");
  {
    // The inner scope ends d's hold on the deepest definition, so top alone keeps the chain alive
    // until it is reset.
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
  // Counting starts at 1 for the top and adds one per call followed: 199999 steps give 200000. The
  // raw pointer owns nothing, so the walk does not prolong any lifetime.
  for (auto d = copy.get(); !d->references.empty(); d = d->references[0]->definition.get()) ++n;
  EXPECT_EQ(n, depth);
  copy.reset();
  top.reset();
}

// Two definitions that call one leaf, a top that calls both, and a
// dependence of each body between its own port and a port of a callee, as
// the reader builds them: ends and port lists hold the same port records.
TEST(Types, CopyingDefinitionsTogetherKeepsTheirSharing) {
  using Types::Def_port;
  using Types::Ref_port;
  const auto leaf = definition("", "leaf", {port("i", direction::In)});
  const auto a = definition("", "a", {port("x", direction::In)});
  const auto b = definition("lib", "b", {port("x", direction::In)});
  const auto top = definition("", "top", {port("x", direction::In)});
  // Each body gets its own reference to the one leaf, so a and b have separate calls but the same
  // callee and the same leaf port record.
  for (const auto& d : {a, b}) depend(d, Def_port{d->ports[0]}, Ref_port{call(d, "l", leaf), leaf->ports[0]});
  depend(top, Def_port{top->ports[0]}, Ref_port{call(top, "ra", a), a->ports[0]});
  call(top, "rb", b);
  top->processors.push_back({"cpu", {{Types::code_generation_phase::Loop, "code"}}});

  // Results follow the positions of the input: five entries for four distinct definitions, with
  // callers and callees given in no special order.
  const auto copies = Types::copy_algorithm_definitions({top, a, leaf, b, a});
  ASSERT_EQ(copies.size(), 5u);
  const auto& [ctop, ca, cleaf, cb, ca2] = std::tie(copies[0], copies[1], copies[2], copies[3], copies[4]);
  EXPECT_EQ(ca2, ca);  // a definition given twice has one copy
  for (const auto& [c, o] : {std::pair{ctop, top}, {ca, a}, {cleaf, leaf}, {cb, b}}) {
    SCOPED_TRACE(o->name);
    EXPECT_NE(c, o);
    EXPECT_EQ(c->library, o->library);
    EXPECT_EQ(c->name, o->name);
    ASSERT_EQ(c->ports.size(), o->ports.size());
    EXPECT_NE(c->ports[0], o->ports[0]);
    EXPECT_EQ(c->ports[0]->name, o->ports[0]->name);
    ASSERT_EQ(c->references.size(), o->references.size());
    // Equal sizes are asserted because the loops below index both sides; the leaf has no
    // references or dependences, so its loops do not run.
    ASSERT_EQ(c->dependences.size(), o->dependences.size());
    for (std::size_t i = 0; i < c->references.size(); ++i) {
      EXPECT_NE(c->references[i], o->references[i]);
      EXPECT_EQ(c->references[i]->name, o->references[i]->name);
    }
    for (std::size_t i = 0; i < c->dependences.size(); ++i) {
      // The ends are the copy's own port and reference and the callee
      // copy's port, as in the original.
      const auto& d = *c->dependences[i];
      // Unlike in the tree copy, the end and the port list hold the same record here.
      EXPECT_EQ(std::get<Def_port>(d.source).port, c->ports[0]);
      const auto& to = std::get<Ref_port>(d.destination);
      // The end must name the copy's own reference; with the original one, a walk along the
      // dependence would lead back into the original graph.
      EXPECT_EQ(to.reference, c->references[0]);
      EXPECT_EQ(to.port, to.reference->definition->ports[0]);
      EXPECT_EQ(d.dpd_class, o->dependences[i]->dpd_class);
    }
  }
  // Callees are the copies, the leaf's one for both callers.
  EXPECT_EQ(ctop->references[0]->definition, ca);
  EXPECT_EQ(ctop->references[1]->definition, cb);
  EXPECT_EQ(ca->references[0]->definition, cleaf);
  EXPECT_EQ(cb->references[0]->definition, cleaf);
  EXPECT_EQ(ctop->processors, top->processors);
  cleaf->ports[0]->name = "changed";
  EXPECT_EQ(leaf->ports[0]->name, "i");
  // A callee that is not given is copied too, once.
  const auto only_top = Types::copy_algorithm_definitions({top});
  // Only top is given, yet the paths through a and through b reach the same leaf copy.
  EXPECT_EQ(only_top[0]->references[0]->definition->references[0]->definition,
            only_top[0]->references[1]->definition->references[0]->definition);
  EXPECT_NE(only_top[0]->references[0]->definition, a);
}

TEST(Types, DefinitionsThatCallEachOtherAreCopiedWithTheirCycle) {
  const auto a = definition("", "a");
  const auto b = definition("", "b");
  call(a, "rb", b);
  call(b, "ra", a);
  const auto copies = Types::copy_algorithm_definitions({a});
  const auto& cb = copies[0]->references[0]->definition;
  EXPECT_NE(cb, b);
  // The call back to a finds the copy already made for it, so the cycle closes among the copies
  // instead of leading to the original or to a second copy.
  EXPECT_EQ(cb->references[0]->definition, copies[0]);
  // Break the cycles so the records are released.
  b->references.clear();
  // The copies form a cycle of their own, apart from the originals, so each needs its own break.
  // The vector still holds copies[0], so cb stays valid while its list is cleared.
  cb->references.clear();
}

// One copy per definition of a long chain.
TEST(Types, ADeepChainCopiedTogetherHasOneCopyPerDefinition) {
  constexpr int depth = 50000;
  std::vector<Types::algorithm_definition_ptr> chain{definition("", "d0", {port("i", direction::In)})};
  for (int i = 1; i < depth; ++i) {
    chain.push_back(definition("", "d" + std::to_string(i), {port("i", direction::In)}));
    // Taken after the push_back, since growing the vector may move its elements; the caller is
    // then the last but one.
    const auto& caller = chain[chain.size() - 2];
    depend(caller, Types::Def_port{caller->ports[0]},
           Types::Ref_port{call(caller, "r", chain.back()), chain.back()->ports[0]});
  }
  auto copies = Types::copy_algorithm_definitions(chain);
  ASSERT_EQ(copies.size(), chain.size());
  // The last definition calls nothing, so the loop stops one short of it.
  for (std::size_t i = 0; i + 1 < copies.size(); ++i) {
    ASSERT_EQ(copies[i]->references.at(0)->definition, copies[i + 1]) << i;
    // The destination must be the port record of the next copy, so the link between neighbours is
    // rebuilt and not merely the call.
    ASSERT_EQ(std::get<Types::Ref_port>(copies[i]->dependences.at(0)->destination).port, copies[i + 1]->ports[0]);
  }
  EXPECT_EQ(copies.back()->references.size(), 0u);
  copies.clear();
  chain.clear();
}

TEST(Types, DebugPrinters) {
  // The slash is printed even when the library is empty.
  EXPECT_EQ(Types_debug::string_of_algo_definition(definition("", "f")), "/f");
  EXPECT_EQ(Types_debug::string_of_algo_definition(definition("lib", "f")), "lib/f");
  const Types::algorithm_class delay =
      Types::Delay{{Symbolic::expression(Symbolic::Float{1}), Symbolic::expression(Symbolic::Var{"n"})}};
  // The two arguments are not printed: an underscore stands for them.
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
  // A bare reference prints just its name, without the word Operator or Medium that the class
  // printer puts first.
  EXPECT_EQ(Types_debug::string_of_opr_ref(opr) + Types_debug::string_of_med_ref(med), "P1B");
}

TEST(Types, AtomicDefinitionsHaveNeitherReferencesNorDependences) {
  const auto leaf = definition("", "leaf");
  const auto top = definition("", "top");
  EXPECT_TRUE(Types::is_atomic(*top));
  // One call is enough to end atomicity, even with no dependence in the body.
  call(top, "r", leaf);
  EXPECT_FALSE(Types::is_atomic(*top));
}

}  // namespace
