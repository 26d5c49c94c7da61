/*
 * Asks questions about a hierarchy in which definitions are linked by the references their bodies
 * hold: periods, called and calling definitions, topmost callers, texts and consistency. Each test
 * first builds the hierarchy with t.ref and t.link, then compares the answers, since nothing is
 * stored for the test beyond the model itself. A reference created without a body stands for the
 * main one and counts as a top of the hierarchy. Cycles in the hierarchy and inconsistent
 * definitions come back as a Failure whose text is checked.
 */
#include <gtest/gtest.h>

#include "common/definition.hpp"
#include "common/failure.hpp"
#include "defmodel_fixture.hpp"

namespace {

using Basictypes::vertex;
using Defmodel_fixture::tree;
using Defmodel_fixture::failure_text;
using Defmodel_fixture::def_names;
using Definition::Constant;
using Definition::Function;
using Nport::nport_class;

}  // namespace

TEST(Queries, HyperPeriods) {
  tree t;
  auto& f = t.def("f", Function{});
  auto& d = t.def("d", Function{});
  // Without any reference there is no period at all, which is different from the period 0 reached
  // below.
  EXPECT_FALSE(Definition::get_hyper_period(d).has_value());
  t.ref(d, "a", f, std::nullopt, 4);
  t.ref(d, "b", f, std::nullopt, 6);
  // The least common multiple of 4 and 6; adding a reference of period 0 then makes the result 0.
  EXPECT_EQ(Definition::get_hyper_period(d), 12);
  t.ref(d, "c", f, std::nullopt, 0);
  EXPECT_EQ(Definition::get_hyper_period(d), 0);

  auto& cd = t.def("cd", Function{}, {"m"});
  const auto conds = tree::condition(cd, "m", {1, 2, 3});
  t.ref(cd, "x", f, conds[0], 2);
  t.ref(cd, "y", f, conds[1], 3);
  // The periods of all alternatives are combined: 2 and 3 give 6. The third alternative holds no
  // reference.
  EXPECT_EQ(Definition::get_hyper_period(cd), 6);  // the empty alternative changes nothing

  auto& big = t.def("big", Function{});
  // Two consecutive integers have no common factor, so their least common multiple is their
  // product, far beyond max_int. It must raise an overflow instead of wrapping round.
  t.ref(big, "p", f, std::nullopt, Utils::max_int);
  t.ref(big, "q", f, std::nullopt, Utils::max_int - 1);
  EXPECT_THROW(Definition::get_hyper_period(big), Utils::Math::Integer_overflow);
}

TEST(Queries, CalledAndCallingDefinitions) {
  tree t;
  auto& a = t.def("A", Function{});
  auto& b = t.def("B", Function{});
  auto& c = t.def("C", Function{});
  auto& lone = t.def("lone", Function{});
  t.ref(a, "ab", b);
  t.ref(a, "ac", c);
  t.ref(a, "ac2", c);
  t.ref(b, "bc", c);
  // C is reached through ac, ac2 and, by way of B, bc, but is listed once.
  EXPECT_EQ(def_names(Definition::get_all_called_defs(a)), (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(def_names(Definition::get_list_called_defs(a)), (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(Definition::get_called_defs(a).cardinal(), 2);
  EXPECT_EQ(Definition::get_calling_defs(c), Definition::Set::from_list({&a, &b}));
  EXPECT_TRUE(Definition::get_all_called_defs(lone).empty());
  EXPECT_TRUE(Definition::is_topmost(a));
  EXPECT_FALSE(Definition::is_topmost(c));
  EXPECT_TRUE(Definition::is_topmost(lone));
  // A definition called only by a reference that no body holds is topmost.
  const vertex main_ref = Reference::create("main", lone, {});
  EXPECT_TRUE(Definition::is_topmost(lone));
  // B also calls C but is itself called by A, so only A remains. A definition that nobody calls is
  // its own answer, as the next line shows.
  EXPECT_EQ(Definition::get_topmost_calling_defs(c), Definition::Set::singleton(&a));
  EXPECT_EQ(Definition::get_topmost_calling_defs(a), Definition::Set::singleton(&a));
  // The result holds references, not definitions: those in the body of the topmost A that lead to
  // C directly or through B. bc is left out because its definition B is called in turn.
  EXPECT_EQ(Definition::get_topmost_callers(c).cardinal(), 3);  // ab, ac, ac2
  EXPECT_TRUE(Definition::get_topmost_callers(a).is_empty());
  (void)main_ref;
}

TEST(Queries, MainDefinitionAlsoReferencedElsewhere) {
  tree t;
  auto& leaf = t.def("leaf", Function{});
  auto& main_def = t.def("main", Function{});
  auto& outer = t.def("outer", Function{});
  const vertex x = t.ref(main_def, "x", leaf);
  const vertex main_ref = Reference::create("main", main_def, {});
  const vertex o = t.ref(outer, "o", main_def);
  // The climb from leaf passes x and splits at main_def: main_ref belongs to no body and ends
  // there, and o lies in outer, which nobody calls.
  EXPECT_EQ(Definition::get_topmost_callers(leaf), Reference::Set::from_list({o, main_ref}));
  // main_def counts as topmost although outer references it, because main_ref calls it as well.
  EXPECT_EQ(Definition::get_topmost_calling_defs(leaf), Definition::Set::from_list({&main_def, &outer}));
  (void)x;
}

TEST(Queries, CyclicHierarchyFailsNamingTheDefinitions) {
  tree t;
  auto& a = t.def("a", Function{});
  auto& b = t.def("b", Function{}, {}, {}, {}, "lib");
  auto& c = t.def("c", Function{});
  t.ref(a, "ab", b);
  t.ref(b, "bc", c);
  t.ref(c, "cb", b);
  // The text begins where the cycle does: a leads into it but is not part of it, so it is not
  // named.
  EXPECT_EQ(failure_text([&] { Definition::get_all_called_defs(a); }),
            "Failure: Cycle in the call hierarchy: lib/b -> c -> lib/b");
  // Going up from c, the caller is b, whose callers include c again.
  EXPECT_EQ(failure_text([&] { Definition::get_topmost_callers(c); }),
            "Failure: Cycle in the call hierarchy: c -> lib/b -> c");
}

TEST(Queries, CallersText) {
  tree t;
  auto& f = t.def("f", Function{});
  auto& d = t.def("d", Function{}, {}, {}, {}, "lib");
  EXPECT_EQ(Definition::get_callers_string(f), "- ");
  t.ref(d, "r", f);
  const vertex main_ref = Reference::create("main", f, {});
  // The reference held by no body is described as the entry point; r is described by the
  // definition whose body holds it, with its library in front.
  EXPECT_EQ(Definition::get_callers_string(f), "- entry point of the application\n- reference 'r' in definition 'lib/d'");
  (void)main_ref;
}

TEST(Queries, ConsistencyCheck) {
  tree t;
  auto& f = t.def("f", Function{}, {"x"}, {"o", "p"});
  auto& k = t.def("k", Constant{}, {}, {"v"});
  // An atomic definition is never checked.
  auto& atomic = t.def("atomic", Function{}, {"a"}, {"b"});
  EXPECT_EQ(Definition::consistency_check(atomic), "");
  auto& consts = t.def("consts", Function{}, {"a"}, {"b"});
  // A body that references only a constant still counts as atomic, so its unused ports a and b
  // bring no warning.
  t.ref(consts, "k", k);
  EXPECT_TRUE(Definition::is_atomic(consts));
  EXPECT_EQ(Definition::consistency_check(consts), "");

  // Own input a read by nothing, own output b fed by a reference with no
  // other port: a warning only.
  auto& w = t.def("w", Function{}, {"a"}, {"b"});
  t.link(w, t.ref(w, "k", k), "v", t.out(w), "b");
  EXPECT_EQ(Definition::consistency_check(w), "Warnings - definition w:  Port - unused: a ");

  // An input of a reference that nothing feeds: an error, with the warnings
  // of its outputs left out of the raised text.
  auto& e = t.def("e", Function{}, {}, {"b"}, {}, "lib");
  // f has the input x and the outputs o and p. Linking only o leaves x without a source, which is
  // an error, and p without a reader, which is only a warning.
  const vertex r = t.ref(e, "r", f);
  t.link(e, r, "o", t.out(e), "b");
  EXPECT_EQ(failure_text([&] { Definition::consistency_check(e); }),
            "Failure: Errors - definition lib/e:  Port x of reference r is undefined.\n");
  // An iterate dependence does not count for the reference's ports.
  t.link(e, r, "p", r, "x", nport_class::Iterate);
  EXPECT_EQ(failure_text([&] { Definition::consistency_check(e); }),
            "Failure: Errors - definition lib/e:  Port x of reference r is undefined.\n");

  // Conditioned: each text starts with its alternative; the conditioning
  // port is not unused in its alternatives.
  auto& cd = t.def("cd", Function{}, {"c", "in"}, {"out"});
  const auto conds = tree::condition(cd, "c", {0, 1});
  // With c = 0 the input reaches the output and nothing is reported. With c = 1 a constant feeds
  // out, so `in` is unused there and only that alternative appears in the text.
  t.link(cd, t.in(cd, conds[0]), "in", t.out(cd, conds[0]), "out", nport_class::Data, conds[0]);
  t.link(cd, t.ref(cd, "kk", k, conds[1]), "v", t.out(cd, conds[1]), "out", nport_class::Data, conds[1]);
  EXPECT_EQ(Definition::consistency_check(cd), "Warnings - definition cd: Subgraph c = 1 Port - unused: in ");
  // Called directly, the check looks at the ports it is given and returns warnings and errors
  // apart, without the heading. With no condition passed, the "Subgraph" part is missing too.
  const auto [warn, err] = Definition::check_single_implementation(
      Definition::checked_ports{{tree::find(cd, "in", {Nport::nport_dir::In})}, {tree::find(cd, "out", {Nport::nport_dir::Out})}},
      std::nullopt, Definition::select_body(conds[1], cd));
  EXPECT_EQ(warn, "Port - unused: in ");
  EXPECT_EQ(err, "");
  // p -> x is in the graph by now, yet p still counts as unused and x as undefined, because that
  // dependence is an iterate one. Errors are returned here, not raised; raising is left to
  // consistency_check.
  const auto [rw, re] = Definition::check_reference(Definition::select_body(std::nullopt, e).get_graph(), r);
  EXPECT_EQ(rw, "Port p of reference r is unused.\n");
  EXPECT_EQ(re, "Port x of reference r is undefined.\n");
}
