/*
 * Checks references, the vertices through which one definition calls another, on small models
 * built with the tree fixture. The cases cover the numbering of vertices, the two boundary
 * vertices of a body, copying, printing, and the walks that climb from a reference through the
 * callers of its enclosing definition. What a reference answers depends on whether a body holds
 * it: t.ref and Definition::add_new_reference place it in one, while Reference::create,
 * create_with and copy leave it without a container.
 */
#include "common/reference.hpp"

#include <gtest/gtest.h>

#include "common/definition.hpp"
#include "common/failure.hpp"
#include "defmodel_fixture.hpp"

namespace {

using Basictypes::vertex;
using Defmodel_fixture::tree;
using Definition::Function;

// Runs f and turns a raised Exception into "name: message", so that a single comparison checks
// both the kind of failure and its text.
std::string failure_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.name() + ": " + e.message();
  }
  return "no failure";
}

}  // namespace

TEST(Reference, IdsCountUpFromAboveTheBoundaryVertices) {
  tree t;
  auto& f = t.def("f", Function{});
  const vertex a = Reference::create("a", f, {});
  const vertex b = Reference::create("b", f, {});
  EXPECT_GE(Basictypes::get_id(a), Reference::first_id);
  // Holds as long as nothing else takes an id between the two calls to create.
  EXPECT_EQ(Basictypes::get_id(b), Basictypes::get_id(a) + 1);
  // The two lowest numbers, min_int and min_int + 1, stay free below the first reference.
  EXPECT_EQ(Reference::first_id, Utils::min_int + 2);
}

TEST(Reference, BoundaryVerticesRefuseReferenceOperations) {
  tree t;
  auto& f = t.def("f", Function{});
  Definition::def_body& b = Definition::select_body(std::nullopt, f);
  // Both vertices belong to the body: further down, get_container leads from dp back to b, and
  // get_parent_def from dc to f.
  const vertex dp = Reference::datap(b), dc = Reference::datac(b);
  EXPECT_EQ(failure_text([&] { Reference::get_name(dp); }), "Invalid_argument: Reference.get_name (DataProvider)");
  EXPECT_EQ(failure_text([&] { Reference::get_def(dc); }), "Invalid_argument: Reference.get_def (DataConsumer)");
  EXPECT_EQ(failure_text([&] { Reference::set_period(dc, 2); }),
            "Invalid_argument: Reference.set_period (DataConsumer)");
  EXPECT_EQ(failure_text([&] { Reference::copy(dp); }), "Invalid_argument: Reference.copy (DataProvider)");
  EXPECT_EQ(failure_text([&] { Reference::set_rep_fact(Symbolic::Float{2}, dp); }),
            "Invalid_argument: Reference.set_rep_fact");
  // The operations that accept every vertex.
  EXPECT_EQ(Reference::get_rep_fact(dc), Symbolic::expression(Symbolic::Float{1.0}));
  EXPECT_FALSE(Reference::is_abstract(dp));
  EXPECT_FALSE(Reference::is_atomic(dc));
  EXPECT_FALSE(Reference::is_delay(dp));
  EXPECT_EQ(Reference::get_container(dp), &b);
  EXPECT_EQ(Reference::get_parent_def(dc), &f);
  EXPECT_EQ(Reference::get_string_id(dp), "-4611686018427387904");
  EXPECT_EQ(Reference::get_string_id(dc), "-4611686018427387903");
  // For a boundary vertex the function is not applied: the result is the default 7, not 1.
  EXPECT_EQ(Reference::apply_to_ref_or_return_default([](const vertex&, int) { return 1; }, dp, 7), 7);
}

TEST(Reference, CreateWithAndCopy) {
  tree t;
  auto& f = t.def("f", Function{}, {}, {}, {"n"});
  auto& g = t.def("g", Function{});
  auto& top = t.def("top", Function{});
  // Placed in the body of top, unlike the copies made from it below.
  const vertex r = t.ref(top, "r", f);
  Reference::set_description("d", r);
  Reference::set_abstract(r);
  Reference::set_period(r, 4);
  // Only the name is given; definition, period, description and the abstract mark come from r. The
  // id is new and the container is not taken over.
  const vertex c = Reference::create_with({.name = "c"}, r);
  EXPECT_NE(Basictypes::get_id(c), Basictypes::get_id(r));
  EXPECT_EQ(Reference::get_name(c), "c");
  EXPECT_EQ(&Reference::get_def(c), &f);
  EXPECT_EQ(Reference::get_container(c), nullptr);
  EXPECT_EQ(Reference::get_container(r), &Definition::select_body(std::nullopt, top));
  EXPECT_TRUE(Reference::is_abstract(c));
  EXPECT_EQ(Reference::get_period(c), 4);
  EXPECT_EQ(Reference::get_description(c), "d");
  // c refers to f as well but is not entered among its callers. Reference::create differs here:
  // main, in the call path case below, does count as a caller of top.
  EXPECT_EQ(Defmodel_fixture::names(Definition::get_callers(f)), std::vector<std::string>{"r"});
  const vertex other = Reference::create_with({.def = &g}, r);
  EXPECT_EQ(&Reference::get_def(other), &g);
  // Replacing the definition does not register the new reference with g either.
  EXPECT_TRUE(Definition::get_callers(g).empty());
  const vertex k = Reference::copy(r);
  EXPECT_EQ(Reference::get_name(k), "r");
  EXPECT_EQ(Reference::get_container(k), nullptr);
  // Still r alone, after both create_with and copy.
  EXPECT_EQ(Definition::get_callers(f).size(), 1u);
}

TEST(Reference, FoldsWithoutContainerGiveTheInitialValue) {
  tree t;
  auto& f = t.def("f", Function{});
  const vertex r = Reference::create("r", f, {});
  // No body means no neighbours to visit, so the 5 passed in comes back unchanged.
  EXPECT_EQ(Reference::fold_succ([](const vertex&, int n) { return n + 1; }, r, 5), 5);
  EXPECT_EQ(Reference::fold_pred_e([](const Basictypes::dependence&, int n) { return n + 1; }, r, 5), 5);
  // These two questions need a container and fail without one, where the folds above simply find
  // nothing.
  EXPECT_EQ(failure_text([&] { Reference::has_successors(r); }), "Invalid_argument: Utils.do_or_fail");
  EXPECT_EQ(failure_text([&] { Reference::is_topmost(r); }), "Invalid_argument: Utils.do_or_fail");
  EXPECT_TRUE(Reference::get_parent_refs(r).is_empty());
  // A reference outside any body counts as one call by itself; this is where the counting of call
  // paths starts.
  EXPECT_EQ(Reference::called_nb(r), 1);
}

TEST(Reference, ToStringShowsArgumentsOnlyWhenThereAreSome) {
  tree t;
  auto& f = t.def("f", Function{}, {"a"}, {}, {"n", "m"});
  auto& g = t.def("g", Function{});
  auto& top = t.def("top", Function{});
  // The argument 3 is the period, as the text below shows; the repetition is left at its default
  // of 1.
  const vertex r = Definition::add_new_reference("r", f, {Symbolic::Float{2.0}, Symbolic::Var{"k"}}, 3, std::nullopt, top);
  Reference::set_description("about r", r);
  EXPECT_EQ(Reference::to_string(r), "Reference: r <2;k> \n  Description: about r \n  Period: 3 \n  Repeat: 1 "
                                     "\n  Abstract: false \n\n" + Definition::to_interface_string(f));
  const vertex s = t.ref(top, "s", g);
  Reference::set_rep_fact(Symbolic::Var{"n"}, s);
  Reference::set_abstract(s);
  // The first 90 characters end exactly after "Definition: g", so a change to the expected text
  // must change this length too. The second space after s is left where the arguments would stand.
  EXPECT_EQ(Reference::to_string(s).substr(0, 90),
            "Reference: s  \n  Description:  \n  Period: 0 \n  Repeat: n \n  Abstract: true \n\nDefinition: g");
}

TEST(Reference, CallPathsAndTopmostParents) {
  // top calls mid twice (m1, m2), mid calls leaf (x); top is also called by
  // the reference `main`, which no body holds.
  tree t;
  auto& leaf = t.def("leaf", Function{});
  auto& mid = t.def("mid", Function{});
  auto& top = t.def("top", Function{});
  const vertex x = t.ref(mid, "x", leaf);
  const vertex m1 = t.ref(top, "m1", mid);
  const vertex m2 = t.ref(top, "m2", mid);
  EXPECT_EQ(Reference::called_nb(x), 0);  // nobody calls top yet
  const vertex main = Reference::create("main", top, {});
  // One path per call of mid: main, m1, x and main, m2, x.
  EXPECT_EQ(Reference::called_nb(x), 2);
  EXPECT_EQ(Reference::called_nb(m1), 1);
  // main calls top, yet m1 stays topmost, because main itself is in no body.
  EXPECT_TRUE(Reference::is_topmost(m1));
  EXPECT_FALSE(Reference::is_topmost(x));
  // The climb goes from x to the callers of mid and stops there, as no body refers to top.
  EXPECT_EQ(Reference::get_topmost_parent_refs(x), Reference::Set::from_list({m1, m2}));
  // A topmost reference is its own answer.
  EXPECT_EQ(Reference::get_topmost_parent_refs(m2), Reference::Set::singleton(m2));
  // top referenced inside another definition too: the main reference is a
  // top of its own and the climb goes on past top.
  auto& outer = t.def("outer", Function{});
  const vertex o = t.ref(outer, "o", top);
  // With o inside outer calling top, there is now a body above m1.
  EXPECT_FALSE(Reference::is_topmost(m1));
  EXPECT_EQ(Reference::get_topmost_parent_refs(x), Reference::Set::from_list({o, main}));
  EXPECT_EQ(Reference::called_nb(x), 2);  // outer itself is called by nobody
}

TEST(Reference, CyclicCallHierarchyFailsWithTheDefinitions) {
  tree t;
  auto& a = t.def("a", Function{});
  auto& b = t.def("b", Function{});
  // ab sits in a and calls b, ba sits in b and calls a, so climbing through callers never reaches
  // a top.
  const vertex ab = t.ref(a, "ab", b);
  t.ref(b, "ba", a);
  const std::string text = failure_text([&] { Reference::called_nb(ab); });
  EXPECT_EQ(text, "Failure: Cycle in the call hierarchy: a -> b -> a");
  // Both climbs detect the cycle and report it with the same text.
  EXPECT_EQ(failure_text([&] { Reference::get_topmost_parent_refs(ab); }), text);
}
