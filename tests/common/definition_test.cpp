/*
 * Checks the operations on definitions by editing small in-memory trees and reading the result
 * back through getters, port names, edge texts or printed text. Most tests build their definitions
 * through the fixture's tree, whose constructor runs Definition::init and which keeps the
 * definitions alive; the tests that call Definition::create directly run init themselves. Many
 * edits are made on one definition and observed in another, since a called definition knows its
 * callers and a change to its ports or parameters reaches their references. The last test compares
 * the caller list with a plain vector after each pseudo-random step.
 */
#include "common/definition.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "defmodel_fixture.hpp"

namespace {

using Basictypes::vertex;
using Defmodel_fixture::make_port;
using Defmodel_fixture::names;
using Defmodel_fixture::tree;
using Definition::Actuator;
using Definition::Constant;
using Definition::Delay;
using Definition::Function;
using Definition::Sensor;
using Nport::nport;
using Nport::nport_dir;
using Types::code_generation_phase;

// Reduces ports to their names, so that one comparison checks both membership and order.
std::vector<std::string> port_names(const std::vector<nport>& l) {
  std::vector<std::string> out;
  for (const nport& p : l) out.push_back(p->name);
  return out;
}

}  // namespace

TEST(Definition, NewDefinitionsByClass) {
  Definition::init();
  const Types::delay_range range{Symbolic::Float{1.0}, Symbolic::Float{2.0}};
  struct row {
    Definition::def_class cls;
    std::string text;
    std::vector<code_generation_phase> phases;
  };
  const std::vector<code_generation_phase> all{code_generation_phase::Init, code_generation_phase::Loop,
                                               code_generation_phase::End};
  // The phases here are the ones a class gets by default: a constant runs only at Init, a function
  // only in Loop, the other classes in all three.
  const std::vector<row> rows{{Sensor{}, "Sensor", all},
                              {Actuator{}, "Actuator", all},
                              {Constant{}, "Constant", {code_generation_phase::Init}},
                              {Function{}, "Function", {code_generation_phase::Loop}},
                              {Delay{range}, "Delay", all}};
  for (const row& r : rows) {
    const auto d = Definition::create("", "x", r.cls, {});
    EXPECT_EQ(Definition::string_of_def_class(Definition::get_class(*d)), r.text);
    EXPECT_EQ(Definition::get_phases(*d), r.phases) << r.text;
    // A definition created without ports already holds one precedence port on the input side and
    // one on the output side.
    const auto [in, out, io] = Definition::get_ports(*d);
    // The size checks are fatal because in[0] and out[0] are read just below.
    ASSERT_EQ(in.size(), 1u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(in[0].same(Nport::precedence_in_port()));
    EXPECT_TRUE(out[0].same(Nport::precedence_out_port()));
    EXPECT_TRUE(io.empty());
    // The precedence ports do not count here, so a new definition reports no ports although both
    // lists have an entry.
    EXPECT_FALSE(Definition::has_ports(*d));
    EXPECT_TRUE(Definition::is_atomic(*d));
    EXPECT_TRUE(Definition::get_callers(*d).empty());
    EXPECT_FALSE(Definition::is_conditioning(*d));
  }
  const auto a = Definition::create("", "a", Function{}, {});
  const auto b = Definition::create("", "b", Function{}, {});
  // Ids of definitions created back to back differ by one, so no other definition may be created
  // between a and b.
  EXPECT_EQ(b->header.id, a->header.id + 1);
  EXPECT_LT(Definition::compare(*a, *b), 0);
  EXPECT_FALSE(Definition::equal(*a, *b));
  EXPECT_TRUE(Definition::is_delay(*Definition::create("", "d", Delay{range}, {})));
  EXPECT_TRUE(Definition::is_constant(*Definition::create("", "c", Constant{}, {})));
}

TEST(Definition, NamesAndHeaderFields) {
  tree t;
  // The same name is used with and without a library: the full name is library/name, or the bare
  // name when the library is empty, which is also what makes a definition local.
  auto& lib = t.def("filter", Function{}, {}, {}, {}, "dsp");
  auto& local = t.def("filter", Function{});
  EXPECT_EQ(Definition::get_fq_name(lib), "dsp/filter");
  EXPECT_EQ(Definition::get_fq_name(local), "filter");
  EXPECT_FALSE(Definition::is_local(lib));
  EXPECT_TRUE(Definition::is_local(local));
  Definition::set_description("text", local);
  // Replaces the default Loop phase of a function instead of adding to it.
  Definition::set_phases({code_generation_phase::Init}, local);
  Definition::set_name("f2", local);
  EXPECT_EQ(Definition::get_description(local), "text");
  EXPECT_EQ(Definition::get_phases(local), std::vector<code_generation_phase>{code_generation_phase::Init});
  EXPECT_EQ(Definition::get_name(local), "f2");
}

TEST(Definition, PortOrderAndSearch) {
  tree t;
  auto& d = t.def("d", Function{});
  const nport a = make_port("a", nport_dir::In);
  const nport b = make_port("b", nport_dir::In);
  const nport o = make_port("o", nport_dir::Out);
  const nport io = make_port("io", nport_dir::InOut);
  // Each port goes to the end of the list for its direction, behind the precedence port that was
  // there from creation.
  for (const nport& p : {a, b, o, io}) Definition::add_port(p, d);
  const auto [in, out, ios] = Definition::get_ports(d);
  EXPECT_EQ(port_names(in), (std::vector<std::string>{"precedence_in", "a", "b"}));
  EXPECT_EQ(port_names(out), (std::vector<std::string>{"precedence_out", "o"}));
  EXPECT_EQ(port_names(ios), (std::vector<std::string>{"io"}));
  // find_port searches each list from its end, inputs first.
  EXPECT_TRUE(Definition::find_port([](const nport& p) { return p->name == "a" || p->name == "b"; }, d).same(b));
  // The predicate also accepts precedence_out and io. The result is o because outputs are searched
  // before input-outputs, and from the end, where o stands after precedence_out.
  EXPECT_TRUE(Definition::find_port([](const nport& p) { return p->dir != nport_dir::In; }, d).same(o));
  EXPECT_THROW(Definition::find_port([](const nport& p) { return p->name == "zz"; }, d), Not_found);
  const auto [fin, fout, fio] = Definition::get_ports([](const nport& p) { return !Nport::is_precedence(p); }, d);
  EXPECT_EQ(port_names(fin), (std::vector<std::string>{"a", "b"}));
  // The fold visits inputs, outputs, then input-outputs, each list from its front, the opposite
  // direction to find_port.
  EXPECT_EQ(port_names(Definition::fold_ports([](std::vector<nport> acc, const nport& p) {
              acc.push_back(p);
              return acc;
            }, std::vector<nport>(), d)),
            (std::vector<std::string>{"precedence_in", "a", "b", "precedence_out", "o", "io"}));
  EXPECT_TRUE(Definition::has_ports(d));
  EXPECT_TRUE(Definition::has_io_ports(d));
  // Membership goes by the identity of the port record, not by its name.
  EXPECT_TRUE(Definition::mem_port(b, d));
  EXPECT_FALSE(Definition::mem_port(make_port("b", nport_dir::In), d));  // another record
  EXPECT_TRUE(Definition::exists_port([](const nport& p) { return p->name == "io"; }, d));
  // The given list replaces the whole input list in the given order. As it does not name
  // precedence_in, that port is gone too, which is why only b and a read back.
  Definition::set_ports_by_dir(nport_dir::In, {b, a}, d);
  EXPECT_EQ(port_names(Definition::get_ports_by_dir(nport_dir::In, d)), (std::vector<std::string>{"b", "a"}));
}

TEST(Definition, SetParamsPadsOrCutsTheCallersArguments) {
  tree t;
  auto& f = t.def("f", Function{}, {}, {}, {"x"});
  auto& top = t.def("top", Function{});
  const Symbolic::expression e = Symbolic::Var{"e"};
  // Two callers with the same argument show that a change of parameters reaches each reference,
  // not just the newest.
  const vertex r1 = Definition::add_new_reference("r1", f, {e}, 0, std::nullopt, top);
  const vertex r2 = Definition::add_new_reference("r2", f, {e}, 0, std::nullopt, top);
  // Going from one parameter to three keeps the argument e and appends two defaults, each of which
  // prints as 0.
  const std::vector<Symbolic::expression> padded{e, Reference::default_arg(), Reference::default_arg()};
  Definition::set_params({"x", "y", "z"}, f);
  EXPECT_EQ(Reference::get_args(r1), padded);
  EXPECT_EQ(Reference::get_args(r2), padded);
  EXPECT_EQ(Symbolic::string_of_expression_list(Reference::get_args(r1)), "e;0;0");
  Definition::set_params({"a", "b", "c"}, f);  // same count: untouched
  EXPECT_EQ(Reference::get_args(r1), padded);
  // Going from three parameters back to one drops arguments from the end, so the two defaults go
  // and e stays.
  Definition::set_params({"x"}, f);
  EXPECT_EQ(Reference::get_args(r2), std::vector<Symbolic::expression>{e});
  EXPECT_EQ(Definition::get_params(f), std::vector<std::string>{"x"});
}

TEST(Definition, CallersNewestFirst) {
  tree t;
  auto& f = t.def("f", Function{});
  auto& top = t.def("top", Function{});
  // The fixture's ref adds the reference to the body of top, and this also registers it as a
  // caller of f.
  const vertex a = t.ref(top, "a", f);
  const vertex b = t.ref(top, "b", f);
  const vertex c = t.ref(top, "c", f);
  EXPECT_EQ(names(Definition::get_callers(f)), (std::vector<std::string>{"c", "b", "a"}));
  Definition::remove_caller(b, f);
  Definition::remove_caller(b, f);  // no longer there: nothing happens
  EXPECT_EQ(names(Definition::get_callers(f)), (std::vector<std::string>{"c", "a"}));
  // A reference that nothing holds any more drops out of the list.
  {
    // Creating a reference registers it with f at once, without any body. Only tmp holds it, so it
    // counts as the third caller until the scope ends.
    const vertex tmp = Reference::create("tmp", f, {});
    EXPECT_EQ(Definition::get_callers(f).size(), 3u);
  }
  EXPECT_EQ(names(Definition::get_callers(f)), (std::vector<std::string>{"c", "a"}));
  // The local a still holds the vertex here, so it leaves the list because the removal unregisters
  // it, not because it has expired.
  Definition::remove_reference(a, std::nullopt, top);
  EXPECT_EQ(names(Definition::get_callers(f)), (std::vector<std::string>{"c"}));
  (void)c;
}

TEST(Definition, TableHidesAndUncovers) {
  Definition::init();
  Definition::def_table table;
  // Both definitions bind the same library and name; their different classes tell them apart in
  // the iteration below.
  const auto first = Definition::create("lib", "d", Function{}, {});
  const auto second = Definition::create("lib", "d", Sensor{}, {});
  const auto other = Definition::create("", "e", Function{}, {});
  table.enter(first);
  table.enter(other);
  table.enter(second);
  // Addresses are compared, since a lookup by name alone could not show which of the two bindings
  // was found.
  EXPECT_EQ(&table.find("lib", "d"), second.get());
  std::vector<std::string> seen;
  table.iter_def([&](Definition::definition& d) { seen.push_back(Definition::string_of_def_class(d.header.cls)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"Function", "Function", "Sensor"}));  // hidden binding included
  EXPECT_TRUE(table.exists_def([&](const Definition::definition& d) { return &d == first.get(); }));
  // Takes away only the newest binding, so the older one under the same key becomes visible again.
  table.remove("lib", "d");
  EXPECT_EQ(&table.find("lib", "d"), first.get());
  table.remove("lib", "d");
  EXPECT_THROW(table.find("lib", "d"), Not_found);
  table.remove("lib", "d");  // unbound: no effect
  // Only e is left, as both bindings of lib/d are gone and the extra removal touched nothing else.
  EXPECT_EQ(table.fold_def([](Definition::definition&, int n) { return n + 1; }, 0), 1);
}

TEST(Definition, RemovePortCutsOnlyTheDependencesOfThatPort) {
  // f has input a and output o; g has input a too. In top, r (a use of f)
  // and s (a use of g) are both fed through their port "a".
  tree t;
  auto& f = t.def("f", Function{}, {"a", "b"}, {"o"});
  auto& g = t.def("g", Function{}, {"a"}, {"o"});
  auto& top = t.def("top", Function{}, {"x"}, {"y"});
  const vertex r = t.ref(top, "r", f);
  const vertex s = t.ref(top, "s", g);
  t.link(top, t.in(top), "x", r, "a");
  t.link(top, t.in(top), "x", r, "b");
  t.link(top, r, "o", s, "a");
  t.link(top, s, "o", t.out(top), "y");
  // f's own body uses its input a and b.
  auto& leaf = t.def("leaf", Function{}, {"i"}, {"q"});
  const vertex l = t.ref(f, "l", leaf);
  t.link(f, t.in(f), "a", l, "i");
  t.link(f, t.in(f), "b", l, "i");
  t.link(f, l, "q", t.out(f), "o");
  // Kept as text and compared after the first removal: r still has its input b, so the automatic
  // edges must not change.
  const std::string before = Defmodel_fixture::auto_edges(Definition::select_body(std::nullopt, top));

  // The removal works on both sides of the port: inside f's own body and in top, where r calls f.
  // Matching by port name alone would wrongly cut s.a, which belongs to g.
  Definition::remove_port(tree::find(f, "a", {nport_dir::In}), f);

  // Only r's end "a" and f's own input a are cut; s.a stays.
  EXPECT_EQ(Defmodel_fixture::user_edges(Definition::select_body(std::nullopt, top)),
            (std::vector<std::string>{"r.o --> s.a", "s.o --> y", "x --> r.b"}));
  EXPECT_EQ(Defmodel_fixture::user_edges(Definition::select_body(std::nullopt, f)),
            (std::vector<std::string>{"l.q --> o", "b --> l.i"}));
  EXPECT_EQ(port_names(Definition::get_ports_by_dir(nport_dir::In, f)), (std::vector<std::string>{"precedence_in", "b"}));
  EXPECT_EQ(Defmodel_fixture::auto_edges(Definition::select_body(std::nullopt, top)), before);

  // Removing r's last input makes r a source: its provider edge comes back.
  Definition::remove_port(tree::find(f, "b", {nport_dir::In}), f);
  // With x --> r.b gone nothing feeds r, while r.o --> s.a still stands, so r is the source and s
  // the sink.
  EXPECT_EQ(Defmodel_fixture::auto_edges(Definition::select_body(std::nullopt, top)), "P(r) C(s)");
  // Nothing feeds l any more, and its output goes only to the boundary, so the single reference
  // gets both edges.
  EXPECT_EQ(Defmodel_fixture::auto_edges(Definition::select_body(std::nullopt, f)), "P(l) C(l)");
}

TEST(Definition, InterfaceText) {
  tree t;
  auto& f = t.def("f", Function{}, {"a"}, {"o"}, {"n"});
  // Only a gets a symbolic size and prints as a[n]; the other ports keep size 1 and print [1].
  Nport::set_size(Symbolic::Var{"n"}, tree::find(f, "a", {nport_dir::In}));
  EXPECT_EQ(Definition::to_interface_string(f),
            "Definition: f <n> \n  Library:  \n  Input ports:\n    prec_synchro precedence_in[1]\n    int a[n] "
            "\n  Output ports:\n    prec_synchro precedence_out[1]\n    int o[1]");
  auto& g = t.def("g", Function{}, {}, {}, {"p", "q"}, "lib", {"io"});
  // Emptying both lists also removes the precedence ports, and a section without ports is left out
  // of the text.
  Definition::set_ports_by_dir(nport_dir::In, {}, g);
  Definition::set_ports_by_dir(nport_dir::Out, {}, g);
  EXPECT_EQ(Definition::to_interface_string(g), "Definition: g <p, q> \n  Library: lib \n  I/O ports:\n    int io[1]");
}

// Seeded random histories of adding, removing and dropping callers, some
// added several times, long enough for the list to purge itself many times:
// the callers read back as a plain newest-first list would give them.
TEST(Definition, CallersFollowAPlainListThroughRandomHistories) {
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    // The generator would stay at zero forever from a zero state; seeds start at 1 and the
    // multiplier is odd, so the product never wraps to zero.
    std::uint64_t state = seed * 0x9e3779b97f4a7c15ULL;
    const auto random = [&state](std::uint64_t below) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return static_cast<std::size_t>(state % below);
    };
    tree t;
    auto& f = t.def("f", Function{});
    // The references call f and register themselves there on creation, so the callers of g change
    // only through the explicit steps below.
    auto& g = t.def("g", Function{});
    // The pool is the lasting owner of each reference, so emptying a slot lets the reference
    // expire.
    std::vector<std::optional<vertex>> pool(24);
    // Keys of dropped references stay in here and are filtered out on reading. This needs new
    // references to get fresh keys, or old entries would seem alive again.
    std::vector<std::int64_t> model;  // newest first
    const auto held = [&](std::int64_t key) {
      for (const auto& v : pool)
        if (v && v->key() == key) return true;
      return false;
    };
    for (int step = 0; step < 3000; ++step) {
      const std::size_t k = random(pool.size());
      // For a filled slot, 0 to 4 adds, 5 to 8 removes and 9 drops the reference; an empty slot is
      // only refilled.
      const std::size_t what = random(10);
      if (!pool[k]) {
        pool[k] = Reference::create("r" + std::to_string(k), f, {});
      } else if (what < 5) {
        Definition::add_caller(*pool[k], g);
        model.insert(model.begin(), pool[k]->key());
      } else if (what < 9) {
        Definition::remove_caller(*pool[k], g);
        // One removal takes out just the newest occurrence: with keys 7, 4, 7 in the model,
        // removing 7 leaves 4, 7. A key that is absent changes nothing.
        const auto it = std::find(model.begin(), model.end(), pool[k]->key());
        if (it != model.end()) model.erase(it);
      } else {
        pool[k].reset();  // nothing holds the reference any more
      }
      std::vector<std::int64_t> live;
      for (std::int64_t key : model)
        if (held(key)) live.push_back(key);
      std::vector<std::int64_t> got;
      for (const vertex& v : Definition::get_callers(g)) got.push_back(v.key());
      // Fatal, so that a run stops at the first step where the lists part, and the message names
      // the seed and step to replay.
      ASSERT_EQ(got, live) << "seed " << seed << " step " << step;
    }
  }
}
