// Checked dependence edits: building a dependence from typed ends, the six
// rules and the cycle rule with their texts and order, the period rule's
// warning and alignment, a model left untouched by a refused edit, and
// accepted edits that undo and redo.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/cycle_check.hpp"
#include "common/defmodel_fixture.hpp"
#include "edits_fixture.hpp"
#include "files/definition_chk.hpp"
#include "files/syscalls.hpp"

namespace {

using Basictypes::dependence;
using Basictypes::vertex;
using Definition::Constant;
using Definition::Delay;
using Definition::Function;
using Defmodel_fixture::tree;
using Edits_fixture::session;
using Nport::nport_class;
using Syscalls::dependence_end_spec;

// Joins a headline and a message with "||", the form in which the session hands back each reported
// line, so a refused cycle is expected as "Error on dependence w.o -> u.i in definition
// cyc\n||[cycle]".
std::string line(const std::string& headline, const std::string& message) { return headline + "||" + message; }

// The headline of a refused dependence of `def`.
std::string dpd(const std::string& src, const std::string& dst, const std::string& def) {
  // The text ends in the definition name and a bare newline. The building errors tested further
  // down put a space before that newline, so the two headlines are not interchangeable.
  return "Error on dependence " + src + " -> " + dst + " in definition " + def + "\n";
}

// src: o (int), o2 (int), of (float) out; snk: i (int), j (int), it (int,
// class Iterate), f (float) in; cst: Constant with out o; dly: Delay with in
// i and out o.
// top (x in, y out): references a, b, c of src, k, l, m of snk, with
//   a.o -> k.i and b.o -> l.it;
// per: p2, p3, p4 of src with periods 2, 3 and 4; q2, q4, q5 of snk with
//   periods 2, 4 and 5; cst0 of cst and d0 of dly (period 0); own input pin
//   of period 7, own output pout of period 6;
// io: a definition with an input-output port, holding a and k;
// cyc: u -> w of snk2 (in i, out o), so w.o -> u.i closes a cycle; dd of dly.
struct model {
  tree t;
  model() {
    // The references returned by t.def are used again after later definitions are created (src is
    // still needed for per and io), so the fixture has to keep a definition at the same address as
    // the tree grows.
    auto& src = t.def("src", Function{}, {}, {"o", "o2"});
    Definition::add_port(Defmodel_fixture::make_port("of", Nport::nport_dir::Out, "float"), src);
    auto& snk = t.def("snk", Function{}, {"i", "j"});
    // The last argument is the port's period, 0 here and 7 and 6 for pin and pout below. The class
    // is passed as Iterate because the fed-port cases need a destination port that is not a Data
    // port.
    Definition::add_port(Nport::create("it", Nport::nport_dir::In, nport_class::Iterate, "int", Symbolic::Float{1.0}, 0),
                         snk);
    Definition::add_port(Defmodel_fixture::make_port("f", Nport::nport_dir::In, "float"), snk);
    auto& cst = t.def("cst", Constant{}, {}, {"o"});
    auto& dly = t.def("dly", Delay{}, {"i"}, {"o"});
    auto& top = t.def("top", Function{}, {"x"}, {"y"});
    const vertex a = t.ref(top, "a", src);
    const vertex b = t.ref(top, "b", src);
    t.ref(top, "c", src);
    const vertex k = t.ref(top, "k", snk);
    const vertex l = t.ref(top, "l", snk);
    t.ref(top, "m", snk);
    // These two links leave k.i and l.it fed exactly once. The cases about connected destinations
    // count from that state, so another link into either port would change which edits are
    // accepted.
    t.link(top, a, "o", k, "i");
    t.link(top, b, "o", l, "it");
    auto& per = t.def("per", Function{});
    Definition::add_port(Nport::create("pin", Nport::nport_dir::In, nport_class::Data, "int", Symbolic::Float{1.0}, 7),
                         per);
    Definition::add_port(Nport::create("pout", Nport::nport_dir::Out, nport_class::Data, "int", Symbolic::Float{1.0}, 6),
                         per);
    // The digit in each reference name is its period, the last argument. The cases compute their
    // ratios from these digits, so a name and its period have to change together.
    t.ref(per, "p2", src, std::nullopt, 2);
    t.ref(per, "p3", src, std::nullopt, 3);
    t.ref(per, "p4", src, std::nullopt, 4);
    t.ref(per, "q4", snk, std::nullopt, 4);
    t.ref(per, "q5", snk, std::nullopt, 5);
    t.ref(per, "q2", snk, std::nullopt, 2);
    // No period is given for cst0 and d0, so they start at period 0 and can take the period of the
    // other end when a dependence is accepted.
    t.ref(per, "cst0", cst);
    t.ref(per, "d0", dly);
    // The last list holds the input-output ports. The port z alone is enough to have a.o -> k.i
    // refused, although both ends are otherwise free and of the same type.
    auto& io = t.def("io", Function{}, {}, {}, {}, "", {"z"});
    t.ref(io, "a", src);
    t.ref(io, "k", snk);
    auto& snk2 = t.def("snk2", Function{}, {"i"}, {"o"});
    auto& cyc = t.def("cyc", Function{});
    // Both references call the same definition, so u and w have the same ports and a cycle can be
    // closed in either direction without a type message getting in the way.
    const vertex u = t.ref(cyc, "u", snk2), w = t.ref(cyc, "w", snk2);
    t.ref(cyc, "dd", dly);
    // This feeds w.i as well as preparing the cycle, which lets w.o -> w.i break the connected
    // rule and show that the cycle search is then skipped.
    t.link(cyc, u, "o", w, "i");
  }
};

// u.p -> w.q in the body of `def` (ports found as the fixture finds them).
dependence dep(session& s, const std::string& def, const std::string& u, const std::string& p, const std::string& w,
               const std::string& q, nport_class cls = nport_class::Data) {
  // Passing no condition selects the body that the edits below also work on, since they pass
  // std::nullopt too. The boundary vertices must come from that same body.
  Definition::def_body& b = Definition::select_body(std::nullopt, s.def(def));
  const auto end = [&](const std::string& name, bool source) {
    // The names "<in>" and "<out>" stand for the definition's own ports: datap is the vertex that
    // sources its inputs and datac the one that receives its outputs. Other names are looked up as
    // references of the definition.
    if (name == "<in>") return Reference::datap(b);
    if (name == "<out>") return Reference::datac(b);
    (void)source;
    return s.ref(def, name);
  };
  return tree::dep(end(u, true), p, end(w, false), q, cls);
}

// Returns the warnings of an accepted dependence. A refused one raises instead, so the refusal
// cases ignore the result and leave the reports to session::refused.
std::vector<std::string> add(session& s, const dependence& d, const std::string& def) {
  return Syscalls::add_dependence(d, std::nullopt, s.def(def));
}

// One edit expected to be refused. The lines are compared as a whole vector, so a missing message,
// an extra one or a different order fails the case.
struct refusal {
  const char* what;
  std::function<void(session&)> edit;
  std::vector<std::string> lines;
};

// An accepted edit in a fresh session: its warnings, then a check on the
// model it leaves.
struct acceptance {
  const char* what;
  std::function<std::vector<std::string>(session&)> edit;
  std::vector<std::string> warnings;
  // Defaults to doing nothing, so that a case which checks no more than its warnings can leave
  // this member out.
  std::function<void(session&)> then = [](session&) {};
};

std::string warning(const std::string& src, const std::string& dst, const std::string& def, const std::string& end,
                    const std::string& ratio) {
  // The ratio is the destination's period divided by the source's: p2 feeding q4 gives 4 / 2,
  // hence "2". The end is passed apart from dst although the cases give both the same text.
  return "Warning on dependence " + src + " -> " + dst + " in definition " + def + "\n[destination " + end +
         " increases to " + ratio + " the original size]";
}

// Looks the reference up by name at each call, so it reads the period the model holds after the
// edit and not one kept from before.
std::int64_t period(session& s, const std::string& def, const std::string& ref) {
  return Reference::get_period(s.ref(def, ref));
}

}  // namespace

// Each case picks ends that break the rule under test and, unless the case is about several rules,
// no other, so the expected vector also shows that the remaining rules stay silent.
TEST(DependenceEdits, RefusedDependencesReportEveryRuleInOrder) {
  // For the periods, p3 -> q4 is refused because 4 is no multiple of 3 nor 3 of 4. For the order,
  // a.of -> k.i breaks two rules, k.i being fed by a.o and float differing from int, and the
  // connected message comes before the type message.
  const std::vector<refusal> cases = {
      {"a second data dependence into a fed data port",
       [](session& s) { add(s, dep(s, "top", "b", "o2", "k", "i"), "top"); },
       {line(dpd("b.o2", "k.i", "top"), "[destination connected]")}},
      {"an iterate dependence into an iterate port already fed",
       [](session& s) { add(s, dep(s, "top", "c", "o", "l", "it", nport_class::Iterate), "top"); },
       {line(dpd("c.o", "l.it", "top"), "[destination connected]")}},
      {"a type mismatch names the source type first",
       [](session& s) { add(s, dep(s, "top", "b", "o", "m", "f"), "top"); },
       {line(dpd("b.o", "m.f", "top"), "[different types int VS float]")}},
      {"one precedence port, and no type message",
       [](session& s) { add(s, dep(s, "top", "b", "precedence_out", "m", "i"), "top"); },
       {line(dpd("b.precedence_out", "m.i", "top"), "[only one precedence port]")}},
      {"a definition's own input as a destination",
       [](session& s) {
         // The dependence is put together by hand, with the input boundary as its destination.
         // Syscalls::build_dependence would already refuse x as a destination, and the rule inside
         // add_dependence would not be reached.
         Definition::def_body& b = Definition::select_body(std::nullopt, s.def("top"));
         // An own port is printed without a reference name, which is why the expected headline
         // reads c.o -> x.
         add(s,
             Dependency::create({s.ref("top", "c"), tree::find(s.def("src"), "o", {Nport::nport_dir::Out})},
                                nport_class::Data, {Reference::datap(b), s.port("top", "x", Nport::nport_dir::In)}),
             "top");
       },
       {line(dpd("c.o", "x", "top"), "[bad destination]")}},
      {"a definition's own output as a source",
       [](session& s) {
         // The mirror case: the output boundary, which normally receives, is used as a source. It
         // needs the same construction by hand, since build_dependence accepts no own output as a
         // source.
         Definition::def_body& b = Definition::select_body(std::nullopt, s.def("top"));
         add(s,
             Dependency::create({Reference::datac(b), s.port("top", "y", Nport::nport_dir::Out)}, nport_class::Data,
                                {s.ref("top", "m"), tree::find(s.def("snk"), "i", {Nport::nport_dir::In})}),
             "top");
       },
       {line(dpd("y", "m.i", "top"), "[bad source]")}},
      {"every dependence of a definition with an input-output port",
       [](session& s) { add(s, dep(s, "io", "a", "o", "k", "i"), "io"); },
       {line(dpd("a.o", "k.i", "io"), "[I/O port(s)]")}},
      {"periods of which neither divides the other",
       [](session& s) { add(s, dep(s, "per", "p3", "o", "q4", "i"), "per"); },
       {line(dpd("p3.o", "q4.i", "per"), "[bad periods]")}},
      {"several rules at once, in order",
       [](session& s) { add(s, dep(s, "top", "a", "of", "k", "i"), "top"); },
       {line(dpd("a.of", "k.i", "top"), "[destination connected]"),
        line(dpd("a.of", "k.i", "top"), "[different types float VS int]")}},
      {"a dependence closing a cycle, looked for once the six rules passed",
       [](session& s) { add(s, dep(s, "cyc", "w", "o", "u", "i"), "cyc"); },
       {line(dpd("w.o", "u.i", "cyc"), "[cycle]")}},
      {"no cycle search when a rule fails",
       [](session& s) { add(s, dep(s, "cyc", "w", "o", "w", "i"), "cyc"); },
       {line(dpd("w.o", "w.i", "cyc"), "[destination connected]")}},
      // The period rule would give the constant period 5, but the edit is
      // refused: the period stays (the model is compared as a whole).
      {"the alignment of a refused dependence is not applied",
       [](session& s) { add(s, dep(s, "per", "cst0", "o", "q5", "f"), "per"); },
       {line(dpd("cst0.o", "q5.f", "per"), "[different types int VS float]")}},
  };
  // One model serves the whole list, because a refused edit must leave it as it was. Were one edit
  // to go through, the cases after it would start from a different state.
  model m;
  session s(m.t);
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.refused([&] { c.edit(s); }), c.lines);
  }
}

// Covers the neighbours of the refusals above: the same kinds of ends with another dependence
// class, a ratio that divides, or a period of 0 to be aligned.
TEST(DependenceEdits, AcceptedDependencesGiveTheirWarningsAndAlignPeriods) {
  // The ratio is an integer division. p2 to q4 gives 4 / 2 = 2 and p2 to pout gives 6 / 2 = 3, and
  // both warn; p4 to q2 gives 2 / 4 = 0, which is accepted without a warning because the
  // destination does not grow.
  const std::vector<acceptance> cases = {
      {"an iterate dependence into a fed data port",
       [](session& s) { return add(s, dep(s, "top", "b", "o2", "k", "i", nport_class::Iterate), "top"); },
       {}},
      {"a data dependence into an iterate port fed once",
       [](session& s) { return add(s, dep(s, "top", "c", "o", "l", "it"), "top"); },
       {}},
      {"precedence ports are never refused for being fed",
       [](session& s) {
         // This first dependence feeds k.precedence_in, so that the second one meets a precedence
         // port already in use. On an ordinary data port the second would be refused.
         add(s, dep(s, "top", "b", "precedence_out", "k", "precedence_in"), "top");
         return add(s, dep(s, "top", "c", "precedence_out", "k", "precedence_in"), "top");
       },
       {}},
      {"the destination at twice the source's period",
       [](session& s) { return add(s, dep(s, "per", "p2", "o", "q4", "i"), "per"); },
       {warning("p2.o", "q4.i", "per", "q4.i", "2")}},
      {"the destination at half the source's period (an integer ratio 0)",
       [](session& s) { return add(s, dep(s, "per", "p4", "o", "q2", "i"), "per"); },
       {}},
      {"an own output at three times the source's period",
       [](session& s) { return add(s, dep(s, "per", "p2", "o", "<out>", "pout"), "per"); },
       {warning("p2.o", "pout", "per", "pout", "3")}},
      {"a constant takes its destination's period",
       [](session& s) { return add(s, dep(s, "per", "cst0", "o", "q5", "i"), "per"); },
       {},
       [](session& s) { EXPECT_EQ(period(s, "per", "cst0"), 5); }},
      {"a delay takes its source's period",
       [](session& s) { return add(s, dep(s, "per", "p3", "o", "d0", "i"), "per"); },
       {},
       [](session& s) { EXPECT_EQ(period(s, "per", "d0"), 3); }},
      {"a constant feeding an own output takes the output's period",
       [](session& s) { return add(s, dep(s, "per", "cst0", "o", "<out>", "pout"), "per"); },
       {},
       [](session& s) { EXPECT_EQ(period(s, "per", "cst0"), 6); }},
      {"a delay fed by an own input takes the input's period",
       [](session& s) { return add(s, dep(s, "per", "<in>", "pin", "d0", "i"), "per"); },
       {},
       [](session& s) { EXPECT_EQ(period(s, "per", "d0"), 7); }},
      {"a cycle through a delay",
       [](session& s) {
         // Completes the path u -> w -> dd. The dependence returned next leads from dd back to u
         // and closes the loop, which is accepted because dd calls a delay.
         add(s, dep(s, "cyc", "w", "o", "dd", "i"), "cyc");
         return add(s, dep(s, "cyc", "dd", "o", "u", "i"), "cyc");
       },
       {}},
      {"a cycle closed by an iterate dependence",
       [](session& s) { return add(s, dep(s, "cyc", "w", "o", "u", "i", nport_class::Iterate), "cyc"); },
       {}},
  };
  // Accepted edits change the model, so each case gets a fresh one. With a shared model cst0 would
  // keep period 5 from the q5 case, and feeding pout of period 6 would then break the period rule
  // instead of aligning to 6.
  for (const acceptance& c : cases) {
    SCOPED_TRACE(c.what);
    model m;
    session s(m.t);
    std::vector<std::string> warnings;
    // The warnings leave the edit through a captured variable, because accept takes the edit as a
    // callable and is given the kind of change to expect beside it.
    s.accept([&] { warnings = c.edit(s); }, Syscalls::Reported::add_dependence);
    EXPECT_EQ(warnings, c.warnings);
    // Runs once accept has finished, when the edit is in force, so the aligned periods can be read
    // from the model.
    c.then(s);
  }
}

// Here the edits build on each other within one session: each port goes from one dependence to
// two, and the third is refused.
TEST(DependenceEdits, AFedPortTakesAtMostTwoDependences) {
  model m;
  session s(m.t);
  // k.i already has a data dependence from a.o. A data port in that state still takes one of class
  // Iterate, which brings it to two.
  s.accept([&] { add(s, dep(s, "top", "b", "o2", "k", "i", nport_class::Iterate), "top"); },
           Syscalls::Reported::add_dependence);
  // The same class was accepted a moment ago, so this refusal comes from the number of dependences
  // and not from the class.
  EXPECT_EQ(s.refused([&] { add(s, dep(s, "top", "c", "o", "k", "i", nport_class::Iterate), "top"); }),
            std::vector<std::string>{line(dpd("c.o", "k.i", "top"), "[destination connected]")});
  // The roles are swapped for l.it, an iterate port fed once by b.o: the additional dependence it
  // takes is a data one.
  s.accept([&] { add(s, dep(s, "top", "c", "o", "l", "it"), "top"); }, Syscalls::Reported::add_dependence);
  EXPECT_EQ(s.refused([&] { add(s, dep(s, "top", "a", "o2", "l", "it"), "top"); }),
            std::vector<std::string>{line(dpd("a.o2", "l.it", "top"), "[destination connected]")});
}

// Building turns names into vertices and ports, and has its own messages for names that cannot be
// resolved. The test goes from failing builds to a plain build, then to building and adding in one
// call.
TEST(DependenceEdits, BuildingFromTypedEnds) {
  model m;
  session s(m.t);
  // A null ref means a port of the definition itself. It has to be mapped to std::nullopt
  // explicitly, since a std::string must not be constructed from a null pointer.
  const auto end = [](const char* ref, const char* port) {
    return dependence_end_spec{ref ? std::optional<std::string>(ref) : std::nullopt, port};
  };
  // Returns a callable and builds nothing yet, hence the second pair of parentheses in the cases.
  // The two ends are copied into it, while the session is held by reference.
  const auto build = [&](const dependence_end_spec& src, const dependence_end_spec& dst) {
    return [&s, src, dst] { Syscalls::build_dependence(src, dst, nport_class::Data, std::nullopt, s.def("top")); };
  };
  const auto headline = [](const std::string& src, const std::string& dst) {
    // The space before the newline is part of the expected text and tells a building error from a
    // refusal by add_dependence.
    return "Error on dependence " + src + " -> " + dst + " in definition top \n";
  };
  // A missing source reference hides the equally missing yy, because building stops there. A
  // missing source port does not stop it, so the second case gets a line for each end. For own
  // ports the directions are reversed: an Input is a source and an Output a destination.
  const std::vector<refusal> cases = {
      {"a missing source reference raises at once",
       [&](session&) { build(end("zz", "nope"), end("yy", "i"))(); },
       {line(headline("zz.nope", "yy.i"), "The definition does not contain any reference named zz")}},
      {"a missing source port, then a missing destination reference",
       [&](session&) { build(end("a", "nope"), end("yy", "i"))(); },
       {line(headline("a.nope", "yy.i"), "The definition has no Output nor Input/Ouput port named nope"),
        line(headline("a.nope", "yy.i"), "The definition does not contain any reference named yy")}},
      {"ports of the wrong direction at both references",
       [&](session&) { build(end("k", "i"), end("a", "o"))(); },
       {line(headline("k.i", "a.o"), "The definition has no Output nor Input/Ouput port named i"),
        line(headline("k.i", "a.o"), "The definition has no Input nor Input/Ouput port named o")}},
      {"own ports of the wrong direction",
       [&](session&) { build(end(nullptr, "y"), end(nullptr, "x"))(); },
       {line(headline("y", "x"), "The definition has no Input port named y"),
        line(headline("y", "x"), "The definition has no Output port named x")}},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.refused([&] { c.edit(s); }), c.lines);
  }

  // Building changes nothing; the ends are the boundary vertices for the
  // definition's own ports.
  dependence built;
  // An empty list from refused means that nothing was reported and the model is unchanged, which
  // is what a successful build should give.
  EXPECT_EQ(s.refused([&] {
    built = Syscalls::build_dependence(end(nullptr, "x"), end("m", "i"), nport_class::Data, std::nullopt, s.def("top"));
  }),
            std::vector<std::string>{});
  // Compared through their printed form with the dependence the fixture builds for the same ends.
  // The boundary vertex is checked separately on the next line.
  EXPECT_EQ(Dependency::to_string(built), Dependency::to_string(dep(s, "top", "<in>", "x", "m", "i")));
  EXPECT_TRUE(Reference::is_datap(built.src));

  std::vector<std::string> warnings;
  s.accept(
      [&] {
        warnings = Syscalls::add_dependence_from_spec(end("c", "o"), end(nullptr, "y"), nport_class::Data, std::nullopt,
                                                      s.def("top"));
      },
      Syscalls::Reported::add_dependence);
  EXPECT_TRUE(warnings.empty());
  // Confirms that the null destination reference led to the output boundary: the model now holds
  // c.o -> y as dep builds it with "<out>".
  EXPECT_TRUE(Definition::mem_dependence(dep(s, "top", "c", "o", "<out>", "y"), std::nullopt, s.def("top")));
  // The building rules come first.
  EXPECT_EQ(s.refused([&] {
    // By now y is fed by c.o, yet the expected line is the building message for zz alone, so the
    // rules on adding were not reached.
    Syscalls::add_dependence_from_spec(end("zz", "o"), end(nullptr, "y"), nport_class::Data, std::nullopt,
                                       s.def("top"));
  }),
            std::vector<std::string>{
                line(headline("zz.o", "y"), "The definition does not contain any reference named zz")});
}

// A list differs from a single edit in two ways: the cycle search comes before the rules and
// covers the list as a whole, and the rules then report on each item before anything is added.
TEST(DependenceEdits, ListsAreCheckedItemByItemAfterTheCycleSearch) {
  model m;
  session s(m.t);
  // A cycle of the list as a whole goes on as it is, with no report.
  const std::string before = s.text();
  // The cycle is printed on standard output, so it is captured here. The capture has to be ended
  // by GetCapturedStdout below before another one can start.
  testing::internal::CaptureStdout();
  // A single add_dependence turns this same cycle into a "[cycle]" report. From a list the
  // exception itself comes out, and the checks below confirm an unchanged model and no message
  // left registered.
  EXPECT_THROW(Syscalls::add_dependence_list({dep(s, "cyc", "w", "o", "u", "i")}, std::nullopt, s.def("cyc")),
               Cycle_check::Cycle);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cycle in definition cyc: u.__dummy -> w.__dummy\n");
  EXPECT_EQ(s.text(), before);
  EXPECT_FALSE(Error::errors_ocurred());

  // Every item in a context of its own, nothing added when one fails.
  EXPECT_EQ(s.refused([&] {
    // The first item is valid, 4 being twice 2, and still must not be added because the other two
    // fail. The second goes to q4.j, a port of its own, so the period rule is the one it breaks.
    Syscalls::add_dependence_list({dep(s, "per", "p2", "o", "q4", "i"), dep(s, "per", "p3", "o", "q4", "j"),
                                   dep(s, "per", "cst0", "o", "q5", "f")},
                                  std::nullopt, s.def("per"));
  }),
            (std::vector<std::string>{line(dpd("p3.o", "q4.j", "per"), "[bad periods]"),
                                      line(dpd("cst0.o", "q5.f", "per"), "[different types int VS float]")}));

  std::vector<std::string> warnings;
  s.accept(
      [&] {
        // Of three accepted items two give a warning, with ratios 4 / 2 = 2 and 6 / 2 = 3. The
        // constant in the middle is aligned to period 5 and adds no line, so the warnings keep the
        // order of the items.
        warnings = Syscalls::add_dependence_list(
            {dep(s, "per", "p2", "o", "q4", "i"), dep(s, "per", "cst0", "o", "q5", "i"),
             dep(s, "per", "p2", "o", "<out>", "pout")},
            std::nullopt, s.def("per"));
      },
      Change::change::add_dependence);
  EXPECT_EQ(warnings, (std::vector<std::string>{warning("p2.o", "q4.i", "per", "q4.i", "2"),
                                                warning("p2.o", "pout", "per", "pout", "3")}));
  EXPECT_EQ(period(s, "per", "cst0"), 5);

  s.accept(
      [&] {
        // The dependences are looked up again inside the edit, in the current model, where cst0
        // now has period 5 instead of 0.
        Syscalls::remove_dependence_list({dep(s, "per", "p2", "o", "q4", "i"), dep(s, "per", "cst0", "o", "q5", "i")},
                                         std::nullopt, s.def("per"));
      },
      Change::change::delete_selection);
  EXPECT_FALSE(Definition::mem_dependence(dep(s, "per", "p2", "o", "q4", "i"), std::nullopt, s.def("per")));
}
