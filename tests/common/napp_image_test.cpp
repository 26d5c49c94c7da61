// Undo snapshots that share what an edit did not change: an image stays the
// application it was taken of whatever is edited afterwards, and undo and
// redo along a long random history of every kind of edit give back exactly
// the application of each step (values, ids, orders and the sharing of
// records).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/cycle_check.hpp"
#include "common/napp.hpp"
#include "common/napp_v.hpp"
#include "common/undo_manager.hpp"
#include "defmodel_fixture.hpp"

namespace {

using Basictypes::dependence;
using Basictypes::vertex;
using Defmodel_fixture::tree;
using Definition::definition;
using Nport::nport;
using Nport::nport_dir;

// Every field of an application that a user or a later stage can see, as
// text, with each record once per id: a second record for an id (lost
// sharing) shows as "split".
class dumper {
 public:
  std::string run(const Napp::napp& a) {
    for (const auto& d : a.defs.bindings()) def(*d);
    for (const auto& d : a.detached) {
      out_ += "detached ";
      def(*d);
    }
    if (a.entry_point) out_ += "main " + ref(*a.entry_point) + "\n";
    out_ += a.changed ? "changed\n" : "saved\n";
    return out_;
  }

 private:
  std::string port(const nport& p) {
    const auto [it, fresh] = ports_.emplace(p->id, p.record().get());
    if (!fresh && it->second != p.record().get()) out_ += "split port " + std::to_string(p->id) + "\n";
    return std::to_string(p->id) + ":" + p->name + ":" + Nport::dir_string(p->dir) + ":" + Nport::cls_string(p->cls) +
           ":" + p->typ + ":" + Symbolic::string_of_expression(p->size) + ":" + std::to_string(p->period);
  }

  std::string ref(const vertex& v) {
    if (!v.is_call()) return (Reference::is_datap(v) ? "in" : "out") + std::to_string(v.key());
    const Reference::reference& r = *v.ref();
    const auto [it, fresh] = refs_.emplace(r.id, &r);
    if (!fresh && it->second != &r) out_ += "split reference " + std::to_string(r.id) + "\n";
    std::string args;
    for (const auto& e : r.args) args += Symbolic::string_of_expression(e) + ",";
    return "r" + std::to_string(r.id) + " " + r.name + " def" + std::to_string(r.def->header.id) + " in" +
           (r.container ? std::to_string(r.container->id) : std::string("-")) + " <" + args + "> x" +
           Symbolic::string_of_expression(r.rep_fact) + (r.abstract ? " abstract" : "") + " p" +
           std::to_string(r.period) + " '" + r.description + "'";
  }

  void def(const definition& d) {
    const Definition::def_header& h = d.header;
    out_ += "def " + std::to_string(h.id) + " " + h.lib + "/" + h.name + " " + Definition::string_of_def_class(h.cls) +
            " '" + h.description + "' phases";
    for (auto p : h.phases) out_ += " " + std::to_string(static_cast<int>(p));
    out_ += " params";
    for (const auto& p : h.params) out_ += " " + p;
    out_ += "\n";
    for (const auto* l : {&h.in_ports, &h.out_ports, &h.io_ports})
      for (const nport& p : *l) out_ += " port " + port(p) + "\n";
    Definition::iter_implc(
        [&](const Definition::opt_cond& c, Definition::def_body& b) {
          out_ += " body " + std::to_string(b.id) + (c ? " if " + port(c->port) + "=" + std::to_string(c->value) : "") +
                  "\n";
          const Definition::graph& g = b.get_graph();
          g.iter_vertex([&](const vertex& v) { out_ += "  " + ref(v) + "\n"; });
          g.iter_edges_e([&](const dependence& e) {
            out_ += "  " + std::to_string(e.src.key()) + " " + port(e.label.src) + " -" +
                    Nport::cls_string(e.label.cls) + "-> " + std::to_string(e.dst.key()) + " " + port(e.label.dst) +
                    "\n";
          });
        },
        d);
    out_ += " callers";
    for (const vertex& c : Definition::get_callers(d)) {
      ref(c);
      out_ += " " + std::to_string(c.key());
    }
    out_ += "\n";
  }

  std::string out_;
  std::map<std::int64_t, const Nport::port_record*> ports_;
  std::map<std::int64_t, const Reference::reference*> refs_;
};

std::string dump(const Napp::napp& a) { return dumper().run(a); }

// Three layers: tops call mids, mids call leaves, so no edit makes a cycle
// of calls.
struct layered {
  tree t;
  std::vector<std::string> leaves{"l0", "l1", "l2", "l3"}, mids{"m0", "m1", "m2"}, tops{"t0", "t1"};

  layered() {
    for (const auto& n : leaves) t.def(n, Definition::Function{}, {"a", "b"}, {"o", "p"}, {"k"});
    t.def("s", Definition::Sensor{}, {}, {"o"});
    for (const auto& n : mids) t.def(n, Definition::Function{}, {"x", "c"}, {"y"});
    for (const auto& n : tops) t.def(n, Definition::Function{}, {"x"}, {"y"});
  }
};

class random_editor {
 public:
  random_editor(Napp_v::t& app, std::uint32_t seed) : app_(app), rnd_(seed) {}

  // One random edit; false when the one drawn changed nothing.
  bool edit() {
    Napp::napp& a = app_.get_content();
    switch (pick(16)) {
      case 0:
      case 1: {  // a new reference
        definition& parent = parent_def();
        definition& callee = callee_of(parent);
        std::vector<Symbolic::expression> args(callee.header.params.size(), Symbolic::Float{double(pick(5))});
        Definition::add_new_reference("r" + std::to_string(counter_++), callee, args, pick(3), body_cond(parent),
                                      parent);
        return true;
      }
      case 2: {  // a reference removed
        definition& parent = parent_def();
        const auto c = body_cond(parent);
        const auto refs = Definition::get_references(c, parent);
        if (refs.empty()) return false;
        Definition::remove_reference(refs[pick(refs.size())], c, parent);
        return true;
      }
      case 3:
      case 4: {  // a dependence
        const auto d = random_dependence();
        if (!d) return false;
        Definition::add_dependence(d->second, d->first.second, *d->first.first);
        return true;
      }
      case 5: {  // a dependence removed
        definition& parent = parent_def();
        const auto c = body_cond(parent);
        std::vector<dependence> edges;
        Definition::select_body(c, parent).get_graph().iter_edges_e([&](const dependence& e) {
          if (!Dependency::is_automatic(e)) edges.push_back(e);
        });
        if (edges.empty()) return false;
        Definition::remove_dependence(edges[pick(edges.size())], c, parent);
        return true;
      }
      case 6: {  // a reference's fields
        const auto v = any_reference();
        if (!v) return false;
        switch (pick(6)) {
          case 0: Reference::set_name("n" + std::to_string(counter_++), *v); break;
          case 1: Reference::set_args({Symbolic::Var{"k"}}, *v); break;
          case 2: Reference::set_rep_fact(Symbolic::Float{double(1 + pick(4))}, *v); break;
          case 3: Reference::set_period(*v, pick(5)); break;
          case 4: Reference::set_description("d" + std::to_string(counter_++), *v); break;
          default: pick(2) ? Reference::set_abstract(*v) : Reference::unset_abstract(*v);
        }
        return true;
      }
      case 7: {  // a port's fields
        definition& d = any_def();
        std::vector<nport> ports;
        Definition::iter_ports([&](const nport& p) {
          if (!Nport::is_precedence(p)) ports.push_back(p);
        }, d);
        if (ports.empty()) return false;
        const nport& p = ports[pick(ports.size())];
        if (pick(2))
          Nport::set_size(Symbolic::Float{double(1 + pick(8))}, p);
        else
          Nport::set_period(p, pick(4));
        return true;
      }
      case 8: {  // a definition's header
        definition& d = any_def();
        switch (pick(3)) {
          case 0: Napp::set_def_description("D" + std::to_string(counter_++), d, a); break;
          case 1: Definition::set_phases({Types::code_generation_phase::Init}, d); break;
          default: Definition::set_params({"k", "q" + std::to_string(pick(3))}, d);
        }
        return true;
      }
      case 9: {  // a port added or removed on a leaf
        definition& d = named("l" + std::to_string(pick(4)));
        if (pick(2)) {
          Definition::add_port(Defmodel_fixture::make_port("e" + std::to_string(counter_++), nport_dir::In), d);
        } else {
          const auto& ins = d.header.in_ports;
          if (ins.size() <= 3) return false;
          Definition::remove_port(ins.back(), d);
        }
        return true;
      }
      case 10: {  // a condition added or removed on a mid
        definition& d = named("m" + std::to_string(pick(3)));
        const nport c = tree::find(d, "c", {nport_dir::In});
        const Cond::cond k{c, pick(3)};
        if (pick(2)) {
          if (Definition::exists_condition([&](const Cond::cond& x) { return Cond::same(x, k); }, d)) return false;
          Definition::add_condition(k, d);
        } else {
          if (!Definition::is_conditioning(d)) return false;
          const auto conds = Definition::get_conditions(d);
          Definition::remove_condition(conds[pick(conds.size())], d);
        }
        return true;
      }
      case 11: {  // a new main
        Napp::set_as_main(named("t" + std::to_string(pick(2))), {}, a);
        return true;
      }
      case 12: {  // a tried dependence that would close a cycle, taken back
        const auto d = random_dependence();
        if (!d) return false;
        try {
          Cycle_check::try_add_edge(d->second, d->first.second, *d->first.first);
        } catch (const Cycle_check::Cycle&) {
          return false;
        }
        return true;
      }
      case 13: {  // an iterate dependence of a reference on itself
        const auto v = any_reference();
        if (!v) return false;
        definition& callee = Reference::get_def(*v);
        if (base_name(callee)[0] != 'l') return false;
        const dependence d = Dependency::create({*v, tree::find(callee, "o", {nport_dir::Out})},
                                                Nport::nport_class::Iterate, {*v, tree::find(callee, "a", {nport_dir::In})});
        Definition::Body::add_dependence(d, *Reference::get_container(*v));
        return true;
      }
      case 14: {  // a definition renamed ("m0" becomes "m0_7")
        definition& d = any_def();
        Napp::set_def_name(base_name(d) + "_" + std::to_string(counter_++), d, a);
        return true;
      }
      default: {  // reading every body brings its automatic edges up to date
        Napp::iter_def([](definition& d) { Definition::iter_impl([](Definition::def_body& b) { b.get_graph(); }, d); },
                       a);
        Napp::set_changed(a);
        return true;
      }
    }
  }

  std::int64_t pick(std::int64_t n) { return std::uniform_int_distribution<std::int64_t>(0, n - 1)(rnd_); }

 private:
  static std::string base_name(const definition& d) { return d.header.name.substr(0, d.header.name.find('_')); }
  // The definition first named so, renamed or not.
  definition& named(const std::string& base) {
    definition* found = nullptr;
    Napp::iter_def([&](definition& d) {
      if (base_name(d) == base) found = &d;
    }, app_.get_content());
    if (found == nullptr) throw Not_found();
    return *found;
  }
  definition& any_def() {
    std::vector<definition*> all;
    Napp::iter_def([&](definition& d) { all.push_back(&d); }, app_.get_content());
    return *all[pick(all.size())];
  }
  definition& parent_def() {
    const bool top = pick(2) == 0;
    return named((top ? "t" : "m") + std::to_string(pick(top ? 2 : 3)));
  }
  definition& callee_of(const definition& parent) {
    if (parent.header.name[0] == 't' && pick(2) == 0) return named("m" + std::to_string(pick(3)));
    if (pick(5) == 0) return named("s");
    return named("l" + std::to_string(pick(4)));
  }
  Definition::opt_cond body_cond(const definition& d) {
    if (!Definition::is_conditioning(d)) return std::nullopt;
    const auto conds = Definition::get_conditions(d);
    return conds[pick(conds.size())];
  }
  std::optional<vertex> any_reference() {
    definition& parent = parent_def();
    const auto refs = Definition::get_references(body_cond(parent), parent);
    if (refs.empty()) return std::nullopt;
    return refs[pick(refs.size())];
  }
  // A data or precedence dependence between two ends of one body.
  std::optional<std::pair<std::pair<definition*, Definition::opt_cond>, dependence>> random_dependence() {
    definition& parent = parent_def();
    const auto c = body_cond(parent);
    Definition::def_body& b = Definition::select_body(c, parent);
    std::vector<vertex> ends = Definition::get_references(c, parent);
    ends.push_back(Reference::datap(b));
    ends.push_back(Reference::datac(b));
    const vertex& u = ends[pick(ends.size())];
    const vertex& w = ends[pick(ends.size())];
    if (Reference::is_datac(u) || Reference::is_datap(w)) return std::nullopt;
    auto ports_of = [&](const vertex& v, nport_dir dir) {
      const definition& d = v.is_call() ? Reference::get_def(v) : parent;
      std::vector<nport> l;
      Definition::iter_ports([&](const nport& p) {
        if (p->dir == dir) l.push_back(p);
      }, d);
      return l;
    };
    const auto outs = ports_of(u, u.is_call() ? nport_dir::Out : nport_dir::In);
    const auto ins = ports_of(w, w.is_call() ? nport_dir::In : nport_dir::Out);
    if (outs.empty() || ins.empty()) return std::nullopt;
    const nport& p = outs[pick(outs.size())];
    const nport& q = ins[pick(ins.size())];
    const auto cls = Nport::is_precedence(p) || Nport::is_precedence(q) ? Nport::nport_class::Precedence
                                                                          : Nport::nport_class::Data;
    return std::make_pair(std::make_pair(&parent, c), Dependency::create({u, p}, cls, {w, q}));
  }

  Napp_v::t& app_;
  std::mt19937 rnd_;
  std::int64_t counter_ = 0;
};

}  // namespace

// An image is the application it was taken of: edits of the records it was
// taken from (reference fields, port fields, graphs, headers) do not reach
// it, and a copy thawed from it is that application, records shared as in
// the original.
TEST(NappImage, StaysTheApplicationItWasTakenOf) {
  layered l;
  auto& top = *l.t.defs.back();
  auto& m0 = Napp::find_def("", "m0", l.t.app());
  const vertex rm = l.t.ref(top, "rm", m0);
  const vertex a = l.t.ref(m0, "a", *l.t.defs[0]);
  const vertex b = l.t.ref(m0, "b", *l.t.defs[1]);
  l.t.link(m0, a, "o", b, "a");
  l.t.link(top, l.t.in(top), "x", rm, "x");
  Napp::napp app = l.t.app(&top);
  const std::string before = dump(app);
  EXPECT_EQ(before.find("split"), std::string::npos);

  const std::shared_ptr<const Napp::image> s = Napp::freeze(app);
  EXPECT_EQ(dump(Napp::thaw(*s)), before);
  Reference::set_name("renamed", a);
  Reference::set_args({Symbolic::Var{"z"}}, b);
  Nport::set_size(Symbolic::Float{9}, tree::find(*l.t.defs[0], "o", {nport_dir::Out}));
  Definition::remove_reference(b, std::nullopt, m0);
  l.t.ref(m0, "c", *l.t.defs[2]);
  Definition::set_description("new", top);
  Napp::set_changed(app);
  EXPECT_NE(dump(app), before);
  EXPECT_EQ(dump(Napp::thaw(*s)), before);
  // A second image shares the parts the edits left alone and holds the rest
  // as it is now.
  const std::string after = dump(app);
  EXPECT_EQ(dump(Napp::thaw(*Napp::freeze(app))), after);
  EXPECT_EQ(dump(Napp::thaw(*s)), before);
  EXPECT_EQ(dump(Napp::deep_copy(app)), after);
}

// Long random histories of every kind of edit, each recorded as an undo
// step; random walks of undos and redos must give back exactly the
// application of each step, and new steps after undos must branch off
// cleanly.
TEST(NappImage, RandomHistoriesUndoAndRedoExactly) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    layered l;
    UndoManager::undo_manager m = UndoManager::create();
    const std::shared_ptr<Napp_v::t> app = Napp_v::create();
    for (const auto& d : l.t.defs) Napp_v::add_def(d, *app);
    Napp_v::set_as_main(*l.t.defs.back(), {}, *app);
    UndoManager::register_obj(app, m);
    l.t.defs.clear();

    random_editor ed(*app, seed);
    std::vector<std::string> states{dump(app->get_content())};  // states[k]: after k steps
    std::size_t at = 0;                                        // the step the application shows
    for (int round = 0; round < 120; ++round) {
      if (ed.pick(5) == 0 && at > 0) {
        // Undo a few steps, redo some of them, checking each state.
        const std::size_t back = 1 + static_cast<std::size_t>(ed.pick(std::min<std::int64_t>(at, 6)));
        for (std::size_t k = 0; k < back; ++k) {
          UndoManager::undo(m);
          --at;
          ASSERT_EQ(dump(app->get_content()), states[at]);
        }
        const std::size_t again = static_cast<std::size_t>(ed.pick(back + 1));
        for (std::size_t k = 0; k < again; ++k) {
          UndoManager::redo(m);
          ++at;
          ASSERT_EQ(dump(app->get_content()), states[at]);
        }
        continue;
      }
      if (!ed.edit()) continue;
      UndoManager::record_step(*app, m, Change::change::paste);
      states.resize(++at);
      states.push_back(dump(app->get_content()));
      ASSERT_EQ(states[at].find("split"), std::string::npos) << states[at];
    }
    // All the way back and forth.
    while (at > 0) {
      UndoManager::undo(m);
      ASSERT_EQ(dump(app->get_content()), states[--at]);
    }
    while (UndoManager::can_redo(m)) {
      UndoManager::redo(m);
      ASSERT_EQ(dump(app->get_content()), states[++at]);
    }
  }
}

// A reference that enters a body only as the end of a new dependence, and
// one that a cycle check adds and takes back, are in the next image exactly
// as the body holds them.
TEST(NappImage, ReferencesEnteringThroughDependences) {
  layered l;
  auto& top = *l.t.defs.back();
  auto& leaf = *l.t.defs[0];
  const vertex a = l.t.ref(top, "a", leaf);
  Napp::napp app = l.t.app(&top);
  Napp::freeze(app);

  const vertex loose = Reference::create("loose", leaf, {Symbolic::Float{3}});
  Definition::add_dependence(tree::dep(a, "o", loose, "a"), std::nullopt, top);
  Reference::set_description("joined", loose);
  const std::string joined = dump(app);
  EXPECT_NE(joined.find(" loose "), std::string::npos);
  EXPECT_EQ(dump(Napp::thaw(*Napp::freeze(app))), joined);

  // The cycle check puts the body back as it found it (the reference it
  // tried goes with it).
  Cycle_check::try_add_edge(tree::dep(loose, "o", Reference::create("other", leaf, {}), "b"), std::nullopt, top);
  const std::string tried = dump(app);
  EXPECT_EQ(dump(Napp::thaw(*Napp::freeze(app))), tried);
}

// A definition that the table does not bind but whose body calls one it
// binds is held by the image, among the detached definitions.
TEST(NappImage, HoldsTheDefinitionsTheCallersLieIn) {
  tree t;
  auto& f = t.def("f", Definition::Function{}, {"a"}, {"o"});
  Napp::napp app = t.app();
  auto& outside = t.def("outside", Definition::Function{});
  t.ref(outside, "r", f);
  const std::string d = dump(Napp::thaw(*Napp::freeze(app)));
  EXPECT_NE(d.find("detached def " + std::to_string(outside.header.id) + " /outside"), std::string::npos) << d;
  EXPECT_EQ(d, dump(Napp::deep_copy(app)));
}

// Deleting a definition that a body calls takes the calls out of the body;
// the next image reads the calls that went by the id the previous image
// kept, never through the deleted definition, which nothing holds any more.
TEST(NappImage, DeletedCalledDefinition) {
  std::shared_ptr<Napp_v::t> app;
  std::int64_t top_id = 0;
  {
    tree t;
    auto& f = t.def("f", Definition::Function{}, {"a"}, {"o"});
    auto& top = t.def("top", Definition::Function{});
    t.ref(top, "r1", f);
    t.ref(top, "r2", f);
    top_id = top.header.id;
    app = std::make_shared<Napp_v::t>(t.app(&top));
  }
  UndoManager::undo_manager m = UndoManager::create();
  UndoManager::register_obj(app, m);
  const std::string before = dump(app->get_content());
  Napp_v::remove_def(Napp_v::find_def("", "f", *app), *app);
  UndoManager::record_step(*app, m, Change::change::delete_definition);
  const std::string after = dump(app->get_content());
  EXPECT_EQ(after.find("/f"), std::string::npos) << after;
  EXPECT_EQ(dump(Napp::thaw(*Napp::freeze(app->get_content()))), after);
  UndoManager::undo(m);
  EXPECT_EQ(dump(app->get_content()), before);
  EXPECT_EQ(Definition::get_references(std::nullopt, Napp_v::find_def("", "top", *app)).size(), 2u);
  EXPECT_EQ(Napp_v::find_def("", "top", *app).header.id, top_id);
}
