// Checked reference edits: the rules of Definition_chk and Reference_chk
// with their exact texts and order, a model left untouched by a refused edit,
// and accepted edits that undo and redo.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/defmodel_fixture.hpp"
#include "edits_fixture.hpp"
#include "files/definition_chk.hpp"
#include "files/syscalls.hpp"

namespace {

using Basictypes::vertex;
using Definition::Function;
using Defmodel_fixture::tree;
using Edits_fixture::session;
using Symbolic::expression;

// The position handed to the single-reference edits: the expected texts here depend on names,
// periods and arguments, so the tests give no coordinates.
const Types::coord2d nowhere = Types::No_coord{};

// Wraps a number as a constant expression. Whole values print without a decimal part: num(1)
// appears as 1 in the expected texts.
expression num(double x) { return Symbolic::Float{x}; }

// One expected report. The headline is repeated for each broken rule, so an edit that breaks two
// rules for one reference gives two of these with the same headline.
std::string line(const std::string& headline, const std::string& message) { return headline + "||" + message; }

// Headline for a new reference refused on its own account. Mind the order: called definition
// first, container second, so new_ref("x", "g", "io") speaks of a reference x on g refused by io.
// The closing blank line is part of the compared text.
std::string new_ref(const std::string& name, const std::string& called, const std::string& container) {
  return "Reference '" + name + "' on definition '" + called + "' was not added to definition '" + container +
         "' for the following reasons:\n\n";
}

// Headline for rules checked once on a list as a whole, such as a repeated name or the common
// period. Faults of a single item are reported under new_ref instead.
const std::string references_list =
    "The list of references you specified cannot be created for the following reasons:\n\n";

// f(n): a -> o; g: a -> o; io with an input-output port; h3 holding a
// reference of period 3; mid, called with period 4 from top2, and mid2,
// called by n1, n2 and n3 of periods 4, 9 and 12 from top2; top calling f
// as r; alt conditioned by c, p in the body c = 1 and q in the body c = 2;
// a library definition LT holding s; loop, where making R abstract closes a
// cycle through G.
struct model {
  // The constructor keeps references to earlier definitions while it adds new ones (f is used
  // again once top exists), so the tree must not move a definition after creating it.
  tree t;
  model() {
    // The lists after the kind are inputs, outputs and parameters; a library name and the
    // input-output ports may follow. The single parameter n is what the argument-count cases
    // measure against.
    auto& f = t.def("f", Function{}, {"a"}, {"o"}, {"n"});
    auto& g = t.def("g", Function{}, {"a"}, {"o"});
    t.def("io", Function{}, {}, {}, {}, "", {"x"});
    auto& h3 = t.def("h3", Function{});
    // Gives h3 a hyper-period of 3: a call of period 4 is refused with the hint "Try 3", while 6
    // and 0 pass.
    t.ref(h3, "k", g, std::nullopt, 3);
    auto& mid = t.def("mid", Function{});
    auto& top2 = t.def("top2", Function{});
    // The hyper-period of mid must divide this 4. A new reference of period 6 in mid is refused
    // and one of period 2 is accepted.
    t.ref(top2, "m", mid, std::nullopt, 4);
    auto& mid2 = t.def("mid2", Function{});
    // With a new period of 6 in mid2, 12 is a multiple but 4 and 9 are not, so n1 and n2 are
    // reported and n3 is not.
    t.ref(top2, "n1", mid2, std::nullopt, 4);
    t.ref(top2, "n2", mid2, std::nullopt, 9);
    t.ref(top2, "n3", mid2, std::nullopt, 12);
    auto& top = t.def("top", Function{}, {"x"}, {"y"});
    // Takes the name r in top and is linked on both sides, so removing it later has two
    // dependences to clear.
    const vertex r = t.ref(top, "r", f);
    t.link(top, t.in(top), "x", r, "a");
    t.link(top, r, "o", t.out(top), "y");
    auto& alt = t.def("alt", Function{}, {"c"});
    // One condition per value, in the order given: conds[0] is c = 1 and conds[1] is c = 2.
    // Swapping them would move p and q to the wrong bodies.
    const auto conds = tree::condition(alt, "c", {1, 2});
    t.ref(alt, "p", g, conds[0]);
    t.ref(alt, "q", g, conds[1]);
    // The library name is part of the lookup: the session finds s only when "lib" is passed along
    // with LT.
    auto& lt = t.def("LT", Function{}, {}, {}, {}, "lib");
    t.ref(lt, "s", g);
    auto& atom = t.def("atom", Function{}, {"i"}, {"q"});
    // Two separate paths, a to o through u and b to p through w. Nothing leads from b to o, which
    // is what keeps loop free of cycles while R is not abstract.
    auto& pair = t.def("pair", Function{}, {"a", "b"}, {"o", "p"});
    const vertex u = t.ref(pair, "u", atom), w = t.ref(pair, "w", atom);
    t.link(pair, t.in(pair), "a", u, "i");
    t.link(pair, u, "q", t.out(pair), "o");
    t.link(pair, t.in(pair), "b", w, "i");
    t.link(pair, w, "q", t.out(pair), "p");
    auto& loop = t.def("loop", Function{});
    const vertex rr = t.ref(loop, "R", pair), gg = t.ref(loop, "G", atom);
    // G reads o of R and feeds b of R. Seen through pair, b reaches only p, so there is no cycle;
    // once R is a single abstract vertex, R -> G -> R closes one.
    t.link(loop, rr, "o", gg, "i");
    t.link(loop, gg, "q", rr, "b");
  }
};

// The body of alt for c = value.
Definition::opt_cond alt_cond(session& s, std::int64_t value) {
  // Comparing the value alone is enough because alt has a single condition port, c.
  return Definition::find_condition([&](const Cond::cond& c) { return c.value == value; }, s.def("alt"));
}

// Builds a list item without a repetition factor, the slot left as nullopt. A test that needs a
// factor writes the reference_spec out in full.
Syscalls::reference_spec spec(const std::string& name, std::vector<expression> args = {}, std::int64_t period = 0) {
  return Syscalls::reference_spec{name, std::move(args), std::nullopt, period};
}

// A case of the table: the edit must be refused with exactly these lines, in this order.
struct refusal {
  const char* what;
  // Receives the session so that definitions and references are looked up by name when the case
  // runs, not when the table is built.
  std::function<void(session&)> edit;
  std::vector<std::string> lines;
};

}  // namespace

// The cases run one after another on the same model and session. Each relies on the refusals
// before it having changed nothing, so an edit that would be accepted does not belong in this
// table.
TEST(ReferenceEdits, RefusedEditsReportEveryRuleInOrder) {
  const std::string top_f = new_ref("x", "top", "f");
  const std::vector<refusal> cases = {
      {"a list with a repeated name, also taken",
       [](session& s) {
         // Three reports are due: one for the list, then one for each item, since r is also taken
         // in top. The single argument matches f's parameter, so the count rule stays silent.
         Syscalls::add_reference_list({spec("r", {num(1)}), spec("r", {num(1)})}, s.def("f"), {}, s.def("top"));
       },
       {line(references_list, "You are trying to create several references with the same name."),
        line(new_ref("r", "f", "top"), "The definition already contains a reference named r"),
        line(new_ref("r", "f", "top"), "The definition already contains a reference named r")}},
      {"a list of which one item fails adds none",
       [](session& s) {
         // The item fresh breaks no rule, so only r is reported, yet fresh must not be added
         // either.
         Syscalls::add_reference_list({spec("fresh", {num(1)}), spec("r", {num(1)})}, s.def("f"), {}, s.def("top"));
       },
       {line(new_ref("r", "f", "top"), "The definition already contains a reference named r")}},
      {"one message per caller that the period breaks, newest caller first",
       [](session& s) { Syscalls::add_new_reference("v", s.def("g"), {}, 6, {}, nowhere, s.def("mid2")); },
       {line(new_ref("v", "g", "mid2"),
             "Adding these references with these periods will make the hyper period of the definition incompatible "
             "with the period of one of its caller: reference n2 in definition top2"),
        line(new_ref("v", "g", "mid2"),
             "Adding these references with these periods will make the hyper period of the definition incompatible "
             "with the period of one of its caller: reference n1 in definition top2")}},
      {"a callee that calls the container",
       [](session& s) { Syscalls::add_new_reference("x", s.def("top"), {}, 0, {}, nowhere, s.def("f")); },
       {line(top_f, "Recursive definitions are not allowed")}},
      {"a definition calling itself",
       [](session& s) { Syscalls::add_new_reference("x", s.def("top"), {}, 0, {}, nowhere, s.def("top")); },
       {line(new_ref("x", "top", "top"), "Recursive definitions are not allowed")}},
      {"a container with an input-output port",
       [](session& s) { Syscalls::add_new_reference("x", s.def("g"), {}, 0, {}, nowhere, s.def("io")); },
       {line(new_ref("x", "g", "io"), "You cannot add any reference to a definition containing IO ports")}},
      {"a negative period",
       [](session& s) { Syscalls::add_new_reference("x", s.def("g"), {}, -2, {}, nowhere, s.def("top")); },
       {line(new_ref("x", "g", "top"), "The period must be 0 or a positive integer")}},
      {"a period that the callers' periods do not allow",
       [](session& s) { Syscalls::add_new_reference("v", s.def("g"), {}, 6, {}, nowhere, s.def("mid")); },
       {line(new_ref("v", "g", "mid"),
             "Adding these references with these periods will make the hyper period of the definition incompatible "
             "with the period of one of its caller: reference m in definition top2")}},
      {"a period that is no multiple of the called hyper-period",
       [](session& s) { Syscalls::add_new_reference("w", s.def("h3"), {}, 4, {}, nowhere, s.def("top")); },
       {line(new_ref("w", "h3", "top"),
             "The period must be a multiple of the hyper period of the referenced definition. Try 3")}},
      {"too few arguments",
       [](session& s) { Syscalls::add_new_reference("z", s.def("f"), {}, 0, {}, nowhere, s.def("top")); },
       {line(new_ref("z", "f", "top"),
             "The reference is applied to too few parameters. Definition expects 1 "
             "parameters but reference is provided with 0 parameters.")}},
      {"too many arguments",
       [](session& s) {
         Syscalls::add_new_reference("z", s.def("f"), {num(1), num(2)}, 0, {}, nowhere, s.def("top"));
       },
       {line(new_ref("z", "f", "top"),
             "The reference is applied to too many parameters. Definition expects 1 "
             "parameters but reference is provided with 2 parameters.")}},
      {"several rules at once",
       [](session& s) { Syscalls::add_new_reference("r", s.def("top"), {num(1)}, -1, {}, nowhere, s.def("top")); },
       {line(new_ref("r", "top", "top"), "The definition already contains a reference named r"),
        line(new_ref("r", "top", "top"), "Recursive definitions are not allowed"),
        line(new_ref("r", "top", "top"), "The period must be 0 or a positive integer"),
        line(new_ref("r", "top", "top"),
             "The reference is applied to too many parameters. Definition expects 0 "
             "parameters but reference is provided with 1 parameters.")}},
      {"an existing vertex of a taken name (its arguments are not counted)",
       [](session& s) { Syscalls::add_reference(Reference::create("r", s.def("f"), {}), {}, s.def("top")); },
       {line("Reference r was not added to definition 'top' for the following reasons:\n\n",
             "The definition already contains a reference named r")}},
      {"a list checked once against the callers with the common period",
       [](session& s) {
         // Periods 2 and 3 have the common period 6, which does not divide the 4 of caller m. The
         // report comes once, under the list headline, not once per item.
         Syscalls::add_reference_list({spec("a", {}, 2), spec("b", {}, 3)}, s.def("g"), {}, s.def("mid"));
       },
       {line(references_list,
             "Adding these references with these periods will make the hyper period of the definition incompatible "
             "with the period of one of its caller: reference m in definition top2")}},
      {"a name taken in another alternative",
       [](session& s) { Syscalls::add_new_reference("q", s.def("g"), {}, 0, alt_cond(s, 1), nowhere, s.def("alt")); },
       {line(new_ref("q", "g", "alt"), "The definition already contains a reference named q")}},
      {"removing looks at the body of the condition only, and removes nothing when one fails",
       [](session& s) {
         // p is in the body c = 1 and could be removed, but q is in the body c = 2. The whole edit
         // is refused and p has to stay.
         Syscalls::remove_reference_list({s.ref("alt", "p"), s.ref("alt", "q")}, alt_cond(s, 1), s.def("alt"));
       },
       {line("Reference 'q' was not removed from definition 'alt' for the following reasons:\n\n",
             "The definition does not contain any reference named q")}},
      {"renaming a reference to its own name",
       [](session& s) { Syscalls::set_reference_name("r", s.ref("top", "r")); },
       {line("You cannot change the name of reference 'r' to 'r' for the following reasons:\n\n",
             "Definition top already contains a reference named r")}},
      {"renaming in a library definition names it bare",
       [](session& s) { Syscalls::set_reference_name("s", s.ref("LT", "s", "lib")); },
       {line("You cannot change the name of reference 's' to 's' for the following reasons:\n\n",
             "Definition LT already contains a reference named s")}},
      {"too many arguments given",
       [](session& s) {
         // Arguments are joined with a semicolon in the headline, and an empty list prints as ''.
         // The message says "is given" here, where creating a reference says "is applied to".
         Syscalls::set_reference_args({num(1), num(2)}, s.ref("top", "r"));
       },
       {line("You cannot change the arguments of reference 'r' to '1;2' for the following reasons:\n\n",
             "The reference is given too many parameters. Definition expects 1 parameters but reference is provided "
             "with 2 parameters.")}},
      {"too few arguments given",
       [](session& s) { Syscalls::set_reference_args({}, s.ref("top", "r")); },
       {line("You cannot change the arguments of reference 'r' to '' for the following reasons:\n\n",
             "The reference is given too few parameters. Definition expects 1 parameters but reference is provided "
             "with 0 parameters.")}},
      {"an abstract reference closing a cycle",
       [](session& s) {
         // The cycle is printed.
         testing::internal::CaptureStdout();
         // Ends the capture as well as comparing the text, so it must run exactly once on each way
         // out of the edit.
         const auto printed = [] {
           EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cycle in definition loop: G.__dummy -> R.__dummy\n");
         };
         // The refusal may leave the edit as an exception. The capture has to end before it goes
         // on, or later output would be swallowed and another capture could not start.
         try {
           Syscalls::set_reference_abstract(s.ref("loop", "R"));
         } catch (...) {
           printed();
           // Passes the same exception on, so that the session still collects the refusal.
           throw;
         }
         printed();
       },
       {line("You cannot set reference 'R' abstract for the following reasons:\n\n",
             "Cannot set this reference abstract as it would make the graph cyclic")}},
  };
  // Declared before the session built on its tree, and therefore destroyed after it.
  model m;
  session s(m.t);
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares the whole vector, so a missing, extra or reordered report fails. Being an EXPECT,
    // it lets the remaining cases run.
    EXPECT_EQ(s.refused([&] { c.edit(s); }), c.lines);
  }
}

// Each step starts from the model the previous one left: n1 added here is the n3 of later steps.
// accept also takes the change that the edit is expected to report.
TEST(ReferenceEdits, AcceptedEditsUndoAndRedo) {
  model m;
  session s(m.t, "f");
  s.accept(
      [&] {
        // n1 leaves its repetition factor out and n2 gives 3; the checks below read back 1 for the
        // first and 3 for the second.
        Syscalls::add_reference_list({spec("n1", {num(1)}), Syscalls::reference_spec{"n2", {num(2)}, num(3), 0}},
                                     s.def("f"), {}, s.def("top"));
      },
      Syscalls::Reported::add_reference_list);
  EXPECT_EQ(Symbolic::string_of_expression(Reference::get_rep_fact(s.ref("top", "n1"))), "1");
  EXPECT_EQ(Symbolic::string_of_expression(Reference::get_rep_fact(s.ref("top", "n2"))), "3");
  EXPECT_FALSE(Reference::is_abstract(s.ref("top", "n2")));

  vertex x;
  s.accept([&] { x = Syscalls::add_new_reference("x", s.def("g"), {}, 0, alt_cond(s, 2), nowhere, s.def("alt")); },
           Change::change::paste);
  // Looked up again by name, so the checks use the vertex the model holds after accept and not the
  // one kept from inside the edit.
  x = s.ref("alt", "x");
  EXPECT_TRUE(Definition::mem_reference(x, alt_cond(s, 2), s.def("alt")));
  EXPECT_FALSE(Definition::mem_reference(x, alt_cond(s, 1), s.def("alt")));

  // An existing vertex is not checked for its argument count.
  s.accept([&] { Syscalls::add_reference(Reference::create("v", s.def("f"), {}), {}, s.def("top")); },
           Change::change::paste);

  // A vertex given twice is removed once, with its dependences.
  s.accept(
      [&] {
        Syscalls::remove_reference_list({s.ref("top", "r"), s.ref("top", "r")}, {}, s.def("top"));
      },
      Syscalls::Reported::delete_selection);
  // The lookup throws when the name is absent, which makes it the test that r is gone.
  EXPECT_THROW(s.ref("top", "r"), Not_found);
  // The links from x to r and from r to y were the only ones in top, and the references added
  // since have none, so no edge may remain.
  EXPECT_EQ(Defmodel_fixture::user_edges(Definition::select_body(std::nullopt, s.def("top"))).size(), 0u);

  s.accept([&] { Syscalls::set_reference_name("n3", s.ref("top", "n1")); }, Syscalls::Reported::set_reference_name);
  s.accept([&] { Syscalls::set_reference_args({num(7)}, s.ref("top", "n3")); }, Syscalls::Reported::set_reference_args);
  EXPECT_EQ(Symbolic::string_of_expression_list(Reference::get_args(s.ref("top", "n3"))), "7");
  s.accept([&] { Syscalls::set_reference_abstract(s.ref("top", "n3")); }, Syscalls::Reported::set_reference_abstract);
  EXPECT_TRUE(Reference::is_abstract(s.ref("top", "n3")));
  // The main reference's arguments go through the same operation.
  s.accept([&] { Syscalls::set_reference_args({num(9)}, *Napp_v::get_entry_point(*s.app)); },
           Syscalls::Reported::set_main_args);

  // Unchecked setters take any value.
  s.accept([&] { Syscalls::set_reference_period(s.ref("top", "n3"), -5); },
           Change::change::edit_reference_repetition_factor);
  // Adding a reference with a negative period is refused, but this setter stores -5 as it stands.
  // Its change is reported under the same kind as a repetition factor.
  EXPECT_EQ(Reference::get_period(s.ref("top", "n3")), -5);
  s.accept([&] { Syscalls::set_reference_rep_fact(num(-2), s.ref("top", "n3")); },
           Change::change::edit_reference_repetition_factor);
}

// The accepting side of the period rules. The edits on mid build on each other, so their order
// matters.
TEST(ReferenceEdits, PeriodRulesLetCompatiblePeriodsThrough) {
  model m;
  session s(m.t);
  // mid is called with period 4: a new period 2 divides it, 0 is not checked.
  s.accept([&] { Syscalls::add_new_reference("two", s.def("g"), {}, 2, {}, nowhere, s.def("mid")); },
           Change::change::paste);
  s.accept([&] { Syscalls::add_new_reference("zero", s.def("g"), {}, 0, {}, nowhere, s.def("top2")); },
           Change::change::paste);
  // mid's hyper-period is now 2; with a reference of period 0 it becomes 0
  // and nothing is checked any more.
  s.accept(
      [&] {
        // On its own, z6 would be refused, as 6 does not divide the 4 of caller m. The 0 of z0
        // makes the common period 0, which lifts the check for the whole list.
        Syscalls::add_reference_list({spec("z0", {}, 0), spec("z6", {}, 6)}, s.def("g"), {}, s.def("mid"));
      },
      Syscalls::Reported::add_reference_list);
  // A multiple of the called hyper-period, and period 0, pass.
  s.accept([&] { Syscalls::add_new_reference("h6", s.def("h3"), {}, 6, {}, nowhere, s.def("top")); },
           Change::change::paste);
  s.accept([&] { Syscalls::add_new_reference("h0", s.def("h3"), {}, 0, {}, nowhere, s.def("top")); },
           Change::change::paste);
  // A caller of period 0 is not checked.
  tree t;
  auto& leaf = t.def("leaf", Function{});
  auto& inner = t.def("inner", Function{});
  auto& outer = t.def("outer", Function{});
  // With a caller of period 0 there is nothing to divide, so inner accepts a reference of period
  // 5.
  t.ref(outer, "i", inner, std::nullopt, 0);
  session s2(t);
  s2.accept([&] { Syscalls::add_new_reference("l", s2.def("leaf"), {}, 5, {}, nowhere, s2.def("inner")); },
            Change::change::paste);
  (void)leaf;
}

// is_called(a, b) tells whether a is reached from b. The two hierarchies stress it in different
// ways: one has few definitions but a huge number of paths, the other is a single very long path.
TEST(ReferenceEdits, RecursionIsFoundThroughSharedAndDeepHierarchies) {
  // 60 layers of two definitions each calling both of the next layer: 2^60
  // paths, 120 definitions.
  tree t;
  std::vector<Definition::definition*> layer;
  // Built from the lowest layer up: layer is empty in the first round, so a0 and b0 call nothing,
  // and each later pair calls both definitions of the round before.
  for (int i = 0; i < 60; ++i) {
    auto& a = t.def("a" + std::to_string(i), Function{});
    auto& b = t.def("b" + std::to_string(i), Function{});
    for (Definition::definition* below : layer) {
      t.ref(a, "to_" + below->header.name, *below);
      t.ref(b, "to_" + below->header.name, *below);
    }
    layer = {&a, &b};
  }
  // Despite its name, no definition calls it; it stands outside the hierarchy.
  auto& bottom = t.def("bottom", Function{});
  // After the last round layer holds a59 and b59, so this is a59.
  auto& top = *layer[0];
  // A negative answer cannot stop early. The search has to exhaust the hierarchy, which is only
  // feasible if each shared definition is explored once and not once per path.
  EXPECT_FALSE(Definition_chk::is_called(bottom, top));
  // A definition counts as called from itself, the case behind refusing a direct self-reference.
  EXPECT_TRUE(Definition_chk::is_called(top, top));
  // The first definition created is a0, in the lowest layer: it is reached from a59, but not the
  // other way round.
  EXPECT_TRUE(Definition_chk::is_called(*t.defs[0], top));
  EXPECT_FALSE(Definition_chk::is_called(top, *t.defs[0]));

  // A chain of 100000 definitions, each calling the next.
  tree chain;
  // Deep enough that a search using a stack frame per level could run out of stack.
  const int depth = 100000;
  std::vector<Definition::definition*> ds;
  for (int i = 0; i < depth; ++i) ds.push_back(&chain.def("d" + std::to_string(i), Function{}));
  // Stops one short, so the last definition calls nothing and the chain stays open.
  for (int i = 0; i + 1 < depth; ++i) chain.ref(*ds[i], "c", *ds[i + 1]);
  EXPECT_TRUE(Definition_chk::is_called(*ds[depth - 1], *ds[0]));
  EXPECT_FALSE(Definition_chk::is_called(*ds[0], *ds[1]));
  // Would close the chain from d99999 back to d0. No session is involved, so the reports are
  // collected directly from the edit.
  const std::vector<std::string> lines = Error_fixture::reports_of(
      [&] { Syscalls::add_new_reference("back", *ds[0], {}, 0, {}, nowhere, *ds[depth - 1]); });
  EXPECT_EQ(lines,
            std::vector<std::string>{line(new_ref("back", "d0", "d99999"), "Recursive definitions are not allowed")});
}
