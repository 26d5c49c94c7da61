// Checked port and condition edits: the rules of Definition_chk and
// Nport_chk with their exact texts and order, a model left untouched by a
// refused edit, and accepted edits that undo and redo.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/defmodel_fixture.hpp"
#include "edits_fixture.hpp"
#include "files/syscalls.hpp"

namespace {

using Basictypes::vertex;
using Definition::Function;
using Defmodel_fixture::tree;
using Edits_fixture::session;
using Nport::nport_dir;
using Syscalls::condition_spec;
using Syscalls::port_spec;

constexpr nport_dir In = nport_dir::In;
constexpr nport_dir Out = nport_dir::Out;
constexpr nport_dir InOut = nport_dir::InOut;

// The same "||" form as the reports returned by the session, so expected and actual lines can be
// compared directly.
std::string line(const std::string& headline, const std::string& message) { return headline + "||" + message; }

// Headline for a single port. In a list edit it is repeated for each message about an item, after
// any line about the list itself.
std::string port_not_added(const std::string& port, const std::string& def) {
  return "Port '" + port + "' was not added to definition '" + def + "' for the following reasons:\n\n";
}
// The condition is printed as "port = value", so c with 1 appears as 'c = 1' between the quotes.
std::string condition_not_added(const std::string& port, std::int64_t value) {
  return "You cannot add the condition '" + port + " = " + std::to_string(value) + "' for the following reasons:\n\n";
}
// Headlines for faults of a list as a whole, such as the same item given twice. These lines come
// before those of the individual items.
const std::string ports_list = "The list of ports you specified cannot be created for the following reasons:\n\n";
const std::string conditions_list =
    "The list of conditions you specified cannot be created for the following reasons:\n\n";
const std::string conflict_a = "The definition already contains a port named a with a conflicting direction";

// Defaults to an int port of size 1, so a case names a type just where the type matters.
port_spec pspec(nport_dir dir, const std::string& name, const std::string& typ = "int") {
  return port_spec{dir, typ, Symbolic::Float{1.0}, name};
}

// A sensor and an actuator; f: a -> o, atomic; top: x -> r -> y, with r
// calling f; alt with int inputs c and e, a float input fl and an output o,
// conditioned by c = 1; plain with an int input c and no alternative.
struct model {
  tree t;
  model() {
    t.def("sen", Definition::Sensor{}, {}, {"o"});
    t.def("act", Definition::Actuator{}, {"i"});
    // f holds no references, which makes it atomic, whereas top holds r. An input-output port is
    // accepted on f and refused on top for that reason.
    auto& f = t.def("f", Function{}, {"a"}, {"o"});
    auto& top = t.def("top", Function{}, {"x"}, {"y"});
    // Two links pass through r, one on each side. Removing top's input x later takes the first
    // with it and leaves the second.
    const vertex r = t.ref(top, "r", f);
    t.link(top, t.in(top), "x", r, "a");
    t.link(top, r, "o", t.out(top), "y");
    auto& alt = t.def("alt", Function{}, {"c", "e"}, {"o"});
    // A float input beside the int ones, so that a condition can be refused for the type of its
    // port while the direction is right.
    Definition::add_port(Defmodel_fixture::make_port("fl", In, "float"), alt);
    // From here on c is alt's conditioning port: another value of c can still be added, while a
    // condition on e is refused.
    tree::condition(alt, "c", {1});
    t.def("plain", Function{}, {"c"});
  }
};

// The expected lines are compared in full and in order, so a case also fails on a message it does
// not list.
struct refusal {
  const char* what;
  std::function<void(session&)> edit;
  std::vector<std::string> lines;
};

}  // namespace

TEST(PortEdits, RefusedEditsReportEveryRuleInOrder) {
  // An input-output port counts as both directions: a sensor refuses it as an input and an
  // actuator as an output. On act the name i is also taken, so that case expects two lines, the
  // kind of definition first and the name conflict second.
  const std::vector<refusal> cases = {
      {"an input on a sensor",
       [](session& s) { Syscalls::add_port_list({pspec(In, "i")}, s.def("sen")); },
       {line(port_not_added("i", "sen"), "A sensor can't have input ports.")}},
      {"an input-output on a sensor",
       [](session& s) { Syscalls::add_port_list({pspec(InOut, "z")}, s.def("sen")); },
       {line(port_not_added("z", "sen"), "A sensor can't have input ports.")}},
      {"an output on an actuator",
       [](session& s) { Syscalls::add_port_list({pspec(Out, "z")}, s.def("act")); },
       {line(port_not_added("z", "act"), "An actuator can't have output ports.")}},
      {"an input-output on an actuator, named like its input",
       [](session& s) { Syscalls::add_port_list({pspec(InOut, "i")}, s.def("act")); },
       {line(port_not_added("i", "act"), "An actuator can't have output ports."),
        line(port_not_added("i", "act"),
             "The definition already contains a port named i with a conflicting direction")}},
      {"a second input of a name",
       [](session& s) { Syscalls::add_port_list({pspec(In, "a")}, s.def("f")); },
       {line(port_not_added("a", "f"), conflict_a)}},
      {"an input-output named like an input",
       [](session& s) { Syscalls::add_new_port(InOut, "a", Symbolic::Float{1.0}, "int", s.def("f")); },
       {line(port_not_added("a", "f"), conflict_a)}},
      {"an input-output on a definition that is not atomic, named like its input",
       [](session& s) { Syscalls::add_port_list({pspec(InOut, "x")}, s.def("top")); },
       {line(port_not_added("x", "top"), "The definition already contains a port named x with a conflicting direction"),
        line(port_not_added("x", "top"), "IO ports can only be added to atomic definitions.")}},
      {"a list of two inputs of one name, also taken",
       [](session& s) {
         // Three lines come out: one for the list, because its two items are equal, then one for
         // each item, because a is already an input of f. Items are checked one by one even after
         // the list itself has failed.
         Syscalls::add_port_list({pspec(In, "a"), pspec(In, "a")}, s.def("f"));
       },
       {line(ports_list, "You are trying to add several ports with the same name and direction."),
        line(port_not_added("a", "f"), conflict_a), line(port_not_added("a", "f"), conflict_a)}},
      {"an existing port record",
       [](session& s) { Syscalls::add_port(Defmodel_fixture::make_port("a", In), s.def("f")); },
       {line(port_not_added("a", "f"), conflict_a)}},
      {"removing a port of another definition removes nothing",
       [](session& s) {
         // The first port does belong to top and could be removed alone. The second belongs to f,
         // and this one failure must keep x in place too.
         Syscalls::remove_port_list({s.port("top", "x", In), s.port("f", "a", In)}, s.def("top"));
       },
       {line("Port 'a' has not been removed from definition 'top' for the following reasons:\n\n",
             "The definition has no port named a")}},
      {"renaming a port to its own name",
       [](session& s) { Syscalls::set_port_name("a", s.port("f", "a", In), s.def("f")); },
       {line("You cannot change the name of port 'a' to 'a' for the following reasons:\n\n", conflict_a)}},
      {"renaming an input to the name of another input",
       [](session& s) { Syscalls::set_port_name("c", s.port("alt", "e", In), s.def("alt")); },
       {line("You cannot change the name of port 'e' to 'c' for the following reasons:\n\n",
             "The definition already contains a port named c with a conflicting direction")}},
      {"conditions on two ports",
       [](session& s) {
         // With c already conditioning alt, c = 3 is fine by itself and e = 3 is not, so a single
         // item line follows the line about the list.
         Syscalls::add_condition_list({condition_spec{"c", 3}, condition_spec{"e", 3}}, s.def("alt"));
       },
       {line(conditions_list, "Conditions must all refer to the same port"),
        line(condition_not_added("e", 3),
             "The definition has already several alternatives conditioned by a different port named c. You cannot "
             "have more than one conditioning port.")}},
      {"one condition twice, which also exists",
       [](session& s) {
         // The duplicate is reported once for the list, and the existing condition c = 1 once for
         // each of the two items.
         Syscalls::add_condition_list({condition_spec{"c", 1}, condition_spec{"c", 1}}, s.def("alt"));
       },
       {line(conditions_list, "You are trying to create several times the same condition"),
        line(condition_not_added("c", 1), "Condition c = 1 already exists in definition alt"),
        line(condition_not_added("c", 1), "Condition c = 1 already exists in definition alt")}},
      {"a port of another type",
       [](session& s) {
         // fl is an input of the wrong type, and o in the next case has the right type but the
         // wrong direction. Both end in the same message, which asks for an int input.
         Syscalls::add_condition_list({condition_spec{"fl", 1}}, s.def("alt"));
       },
       {line(condition_not_added("fl", 1), "Definition alt has no input port of type int named fl")}},
      {"an output port",
       [](session& s) {
         Syscalls::add_condition_list({condition_spec{"o", 1}}, s.def("alt"));
       },
       {line(condition_not_added("o", 1), "Definition alt has no input port of type int named o")}},
      {"a second conditioning port",
       [](session& s) {
         // e would qualify as an int input, so what refuses it is the existing alternative on c.
         Syscalls::add_condition_list({condition_spec{"e", 2}}, s.def("alt"));
       },
       {line(condition_not_added("e", 2),
             "The definition has already several alternatives conditioned by a different port named c. You cannot "
             "have more than one conditioning port.")}},
  };
  // A single model is enough for the list, since each edit is refused and has to leave the model
  // as the next case expects it.
  model m;
  session s(m.t);
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(s.refused([&] { c.edit(s); }), c.lines);
  }
}

// The edits share one session and follow on from each other, so the later steps rely on the ports
// added, removed and renamed before them.
TEST(PortEdits, AcceptedEditsUndoAndRedo) {
  model m;
  session s(m.t);
  // An input and an output may share a name.
  s.accept(
      [&] {
        Syscalls::add_port_list({pspec(In, "b"), pspec(Out, "b", "float")}, s.def("f"));
      },
      Syscalls::Reported::add_port_list);
  EXPECT_EQ(s.port("f", "b", Out)->typ, "float");
  // A port_spec carries no class, and the port made from it is expected to be of class Data.
  EXPECT_EQ(s.port("f", "b", Out)->cls, Nport::nport_class::Data);
  // The output a joins the input a of f. From here on a lookup by name needs the direction to tell
  // the two apart.
  s.accept([&] { Syscalls::add_port_list({pspec(Out, "a")}, s.def("f")); }, Syscalls::Reported::add_port_list);
  s.accept([&] { Syscalls::add_new_port(InOut, "io", Symbolic::Float{4.0}, "char", s.def("f")); },
           Change::change::paste);
  s.accept([&] { Syscalls::add_port(Defmodel_fixture::make_port("w", In), s.def("f")); }, Change::change::paste);

  // A port given twice is removed once, with the dependences using it.
  s.accept(
      [&] {
        // x is listed twice to show that the repetition is no error: the port is not looked for
        // again after it has gone.
        Syscalls::remove_port_list({s.port("top", "x", In), s.port("top", "x", In)}, s.def("top"));
      },
      Syscalls::Reported::delete_selection);
  // Of the two dependences in top, x -> r.a went with its port and r.o -> y is the one left.
  EXPECT_EQ(Defmodel_fixture::user_edges(Definition::select_body(std::nullopt, s.def("top"))).size(), 1u);

  // Renaming an input to the name of an output.
  s.accept([&] { Syscalls::set_port_name("o", s.port("f", "a", In), s.def("f")); }, Syscalls::Reported::set_port_name);
  EXPECT_EQ(s.port("f", "o", In)->name, "o");
  s.accept([&] { Syscalls::set_port_size(Symbolic::Var{"n"}, s.port("f", "o", In)); }, Change::change::edit_port_size);

  // The first conditions of a definition, then one more.
  s.accept(
      [&] {
        // plain had no condition, so both items have to agree on c between themselves. The same
        // port with the different values 1 and 2 passes both list rules.
        Syscalls::add_condition_list({condition_spec{"c", 1}, condition_spec{"c", 2}}, s.def("plain"));
      },
      Syscalls::Reported::add_condition_list);
  EXPECT_EQ(Definition::get_conditions(s.def("plain")).size(), 2u);
  s.accept(
      [&] {
        // alt is already conditioned by c = 1. Another value on the same port is neither a
        // duplicate nor a second conditioning port.
        Syscalls::add_condition_list({condition_spec{"c", 2}}, s.def("alt"));
      },
      Syscalls::Reported::add_condition_list);
}

TEST(PortEdits, RenamingAPortKeepsTheDependencesThatUseItReachable) {
  // Two pairs of parallel dependences: r1 feeds r2, at the callers' side of
  // src's ports, and top's own inputs feed r3, at the definition's own side.
  // Renaming the first port of each pair past the second changes the order
  // of their labels.
  tree t;
  auto& src = t.def("src", Function{}, {}, {"a", "b"});
  auto& dst = t.def("dst", Function{}, {"x", "y"});
  auto& top = t.def("top", Function{}, {"p", "q"});
  const vertex r1 = t.ref(top, "r1", src), r2 = t.ref(top, "r2", dst), r3 = t.ref(top, "r3", dst);
  // Both dependences join the same two vertices, so their ports are all that tells them apart.
  t.link(top, r1, "a", r2, "x");
  t.link(top, r1, "b", r2, "y");
  t.link(top, t.in(top), "p", r3, "x");
  t.link(top, t.in(top), "q", r3, "y");
  // The edit is made on src, while the dependence that uses the port lies in the body of top. The
  // name a sorted before b, and z sorts after it.
  Syscalls::set_port_name("z", tree::find(src, "a", {Out}), src);
  // The same on the definition's own side: p came before q, and zz comes after it.
  Syscalls::set_port_name("zz", tree::find(top, "p", {In}), top);
  const Definition::def_body& b = Definition::select_body(std::nullopt, top);
  // The renamed ports show up in the printed dependences, and each pair is now listed in its new
  // order, r1.b before r1.z and q before zz.
  EXPECT_EQ(Defmodel_fixture::user_edges(b),
            (std::vector<std::string>{"r1.b --> r2.y", "r1.z --> r2.x", "q --> r3.y", "zz --> r3.x"}));
  // Removing a dependence requires finding it by its ends and ports. All four are tried, the
  // unrenamed ones first, because a changed label order could also hide a neighbour whose own name
  // did not change.
  for (const Basictypes::dependence& d : {tree::dep(r1, "b", r2, "y"), tree::dep(t.in(top), "q", r3, "y"),
                                          tree::dep(r1, "z", r2, "x"), tree::dep(t.in(top), "zz", r3, "x")})
    Definition::remove_dependence(d, std::nullopt, top);
  // The list is empty only if all four were found, as a dependence missed by the lookup would
  // still be in the body.
  EXPECT_EQ(Defmodel_fixture::user_edges(b), std::vector<std::string>{});
}
