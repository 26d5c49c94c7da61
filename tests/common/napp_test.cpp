/*
 * Exercises the operations on a whole application: choosing the main definition, removing,
 * renaming and ordering definitions, deep copy, and undo with redo. The tree fixture builds
 * definitions and the references between them, and app() gathers them into an application; a
 * definition made after that has to be passed to add_def too. The Napp functions then act on the
 * application, and the Definition and Reference getters read the effect back from the same
 * records. Where records are copied or replaced, addresses and same() tell one record from
 * another, while ids tell that two records stand for the same thing.
 */
#include "common/napp.hpp"

#include <gtest/gtest.h>

#include "common/codemanager.hpp"
#include "common/napp_v.hpp"
#include "common/undo_manager.hpp"
#include "defmodel_fixture.hpp"

namespace {

using Basictypes::vertex;
using Defmodel_fixture::names;
using Defmodel_fixture::tree;
using Defmodel_fixture::failure_text;
using Defmodel_fixture::def_names;
using Definition::Actuator;
using Definition::Function;
using Definition::Sensor;

Napp::napp app_of(const tree& t) { return t.app(); }

}  // namespace

TEST(Napp, MainDefinition) {
  tree t;
  auto& f = t.def("f", Function{});
  auto& g = t.def("g", Function{}, {}, {}, {"n"});
  Napp::napp a = app_of(t);
  EXPECT_FALSE(Napp::get_entry_point(a).has_value());
  EXPECT_EQ(failure_text([&] { Napp::get_main_def_or_fail(a); }), "Failure: No main definition");
  EXPECT_EQ(failure_text([&] { Napp::get_entry_point_or_fail(a); }), "Failure: No main definition");
  Napp::set_as_main(f, {}, a);
  EXPECT_EQ(Reference::get_period(*Napp::get_entry_point(a)), 0);  // no hyper-period
  // One argument for g's one parameter n; f has no parameters and took an empty list.
  Napp::set_as_main(g, {Reference::default_arg()}, a);
  EXPECT_EQ(&Napp::get_main_def_or_fail(a), &g);
  EXPECT_EQ(Reference::get_name(Napp::get_entry_point_or_fail(a)), "g");
  // The main reference counts as a caller of its definition and carries that definition's name.
  // Moving main from f to g must therefore take it out of f's callers and leave one caller named
  // g.
  EXPECT_TRUE(Definition::get_callers(f).empty());
  EXPECT_EQ(names(Definition::get_callers(g)), std::vector<std::string>{"g"});
  EXPECT_TRUE(Napp::is_main_def(g, a));
  EXPECT_FALSE(Napp::is_main_def(f, a));
  // The main reference follows the main definition's hyper-period.
  t.ref(g, "r", f, std::nullopt, 5);
  // Nothing sets main again here: the period goes from 0 to 5 because r, the one reference in g's
  // body, has period 5.
  EXPECT_EQ(Reference::get_period(*Napp::get_entry_point(a)), 5);
  EXPECT_TRUE(Napp::is_called_from_main(f, a));
  Napp::set_changed(a);
  EXPECT_TRUE(Napp::has_changed(a));
  Napp::set_uptodate(a);
  EXPECT_FALSE(Napp::has_changed(a));
}

TEST(Napp, RemoveDefinition) {
  tree t;
  auto& leaf = t.def("leaf", Function{});
  auto& mid = t.def("mid", Function{});
  auto& top = t.def("top", Function{});
  t.ref(mid, "l", leaf);
  t.ref(top, "m1", mid);
  t.ref(top, "m2", mid);
  Napp::napp a = app_of(t);
  Napp::set_as_main(mid, {}, a);
  // At this point mid is the main definition, is called twice by top and itself calls leaf, so one
  // removal has to undo all three relations.
  Napp::remove_def(mid, a);
  EXPECT_FALSE(Napp::get_entry_point(a).has_value());
  EXPECT_FALSE(Napp::exists_def([](const Definition::definition& d) { return d.header.name == "mid"; }, a));
  // Both m1 and m2 must go; a reference left behind would still call a definition that the
  // application no longer has.
  EXPECT_TRUE(Definition::get_references(std::nullopt, top).empty());
  EXPECT_TRUE(Definition::get_callers(leaf).empty());  // mid's own reference no longer counts
  EXPECT_TRUE(Definition::is_topmost(leaf));
  // With no entry point left, the question must still be answered with false for the remaining
  // definitions rather than fail as get_main_def_or_fail does.
  Napp::iter_def([&](Definition::definition& d) { EXPECT_FALSE(Napp::is_main_def(d, a)); }, a);
}

TEST(Napp, RenameAndDescribe) {
  tree t;
  auto& f = t.def("f", Function{}, {}, {}, {}, "lib");
  Napp::napp a = app_of(t);
  // Library and name together are what find_def looks up, so a rename must also move the binding:
  // lib/f stops resolving and lib/g gives the same record.
  Napp::set_def_name("g", f, a);
  EXPECT_THROW(Napp::find_def("lib", "f", a), Not_found);
  EXPECT_EQ(&Napp::find_def("lib", "g", a), &f);
  Napp::set_def_description("text", f, a);
  EXPECT_EQ(f.header.description, "text");
  // A count of one shows that the rename replaced the binding and did not add a second one.
  EXPECT_EQ(Napp::fold_def([](Definition::definition&, int n) { return n + 1; }, a, 0), 1);
}

TEST(Napp, ReferencedLibraries) {
  tree t;
  auto& l1 = t.def("l1", Function{}, {}, {}, {}, "lib");
  auto& l2 = t.def("l2", Function{}, {}, {}, {}, "lib");
  t.ref(l2, "r", l1);
  Napp::napp a = app_of(t);
  // The only call so far is from l2 to l1, both in lib, and calls inside a library do not make it
  // a referenced one.
  EXPECT_FALSE(Napp::is_referenced_library(a, "lib"));
  auto& local = t.def("local", Function{});
  // The application was built before local existed, so local has to be bound by hand for its call
  // to l2 to count.
  Napp::add_def(t.defs.back(), a);
  t.ref(local, "x", l2);
  EXPECT_TRUE(Napp::is_referenced_library(a, "lib"));
  EXPECT_FALSE(Napp::is_referenced_library(a, ""));
}

TEST(Napp, LocalDefinitionsInReverseDependencyOrder) {
  tree t;
  auto& s = t.def("S", Sensor{});
  auto& f = t.def("F", Function{});
  auto& act = t.def("A", Actuator{});
  auto& lib = t.def("L", Function{}, {}, {}, {}, "lib");
  t.ref(f, "s", s);
  t.ref(f, "l", lib);
  Napp::napp a = app_of(t);
  // L is left out because it belongs to a library. F and A are called by no local definition and
  // form the first layer; S follows because F calls it.
  EXPECT_EQ(def_names(Napp::get_all_local_defs_in_reverse_dep_order(a)), (std::vector<std::string>{"F", "A", "S"}));
  // A chain: each layer one definition.
  auto& top = t.def("top", Function{});
  Napp::add_def(t.defs.back(), a);
  t.ref(top, "f", f);
  t.ref(top, "a", act);
  // Now top is the only definition without a caller and comes first alone; its callees F and A
  // form the next layer, and S comes after F.
  EXPECT_EQ(def_names(Napp::get_all_local_defs_in_reverse_dep_order(a)), (std::vector<std::string>{"top", "F", "A", "S"}));
  // Local definitions calling one another in a cycle.
  t.ref(s, "back", top);
  // The new call closes the circle top, F, S, top, so no order exists. Only the first 44
  // characters are compared, which end at the first letter of top; the rest of the reported path
  // is left open.
  EXPECT_EQ(failure_text([&] { Napp::get_all_local_defs_in_reverse_dep_order(a); }).substr(0, 44),
            "Failure: Cycle in the call hierarchy: S -> t");
}

TEST(Napp, DeepCopyKeepsIdsAndSharing) {
  tree t;
  auto& f = t.def("f", Function{}, {"a"}, {"o"});
  auto& top = t.def("top", Function{}, {"x"}, {"y"});
  const vertex r = t.ref(top, "r", f);
  t.link(top, t.in(top), "x", r, "a");
  t.link(top, r, "o", t.out(top), "y");
  Napp::napp a = app_of(t);
  Napp::set_as_main(top, {}, a);
  Napp::set_changed(a);
  // The main definition and the changed flag are set before the copy so that both can be looked
  // for in it.
  const Napp::napp c = Napp::deep_copy(a);

  Definition::definition& f2 = Napp::find_def("", "f", c);
  Definition::definition& top2 = Napp::find_def("", "top", c);
  EXPECT_NE(&f2, &f);
  EXPECT_EQ(f2.header.id, f.header.id);
  EXPECT_TRUE(Napp::has_changed(c));
  EXPECT_EQ(&Napp::get_main_def_or_fail(c), &top2);
  const std::vector<vertex> refs = Definition::get_references(std::nullopt, top2);
  ASSERT_EQ(refs.size(), 1u);
  // The reference is a new record under the old id.
  EXPECT_NE(refs[0].ref(), r.ref());
  EXPECT_EQ(Basictypes::get_id(refs[0]), Basictypes::get_id(r));
  // Every link from the copied reference has to stay inside the copy: its definition, its
  // container and, in the other direction, the callers of f2. A link back to the original would
  // let edits of one application reach the other.
  EXPECT_EQ(&Reference::get_def(refs[0]), &f2);
  EXPECT_EQ(Reference::get_container(refs[0]), &Definition::select_body(std::nullopt, top2));
  EXPECT_EQ(names(Definition::get_callers(f2)), std::vector<std::string>{"r"});
  EXPECT_EQ(Definition::get_callers(f2)[0].ref(), refs[0].ref());
  // A port is one record in its list and in the labels that use it.
  const Nport::nport a2 = tree::find(f2, "a", {Nport::nport_dir::In});
  EXPECT_FALSE(a2.same(tree::find(f, "a", {Nport::nport_dir::In})));
  // The search uses the copy's own reference and ports. The label found must hold the very record
  // listed in f2's header, or a change to the port would show in one place and not in the other.
  const Basictypes::dependence in = Definition::find_dependence(Reference::datap(Definition::select_body(std::nullopt, top2)),
                                                                tree::find(top2, "x", {Nport::nport_dir::In}), refs[0], a2,
                                                                std::nullopt, top2);
  EXPECT_TRUE(in.label.dst.same(a2));
  EXPECT_TRUE(f2.header.in_ports[0].same(top2.header.in_ports[0]));  // one copy of the precedence port
  EXPECT_EQ(Defmodel_fixture::user_edges(Definition::select_body(std::nullopt, top2)),
            Defmodel_fixture::user_edges(Definition::select_body(std::nullopt, top)));
  EXPECT_EQ(Defmodel_fixture::auto_edges(Definition::select_body(std::nullopt, top2)), "P(r) C(r)");
}

TEST(Napp, UndoAndRedoGiveBackTheSameIds) {
  tree t;
  auto& f = t.def("f", Function{}, {"a"}, {"o"});
  auto& top = t.def("top", Function{});
  UndoManager::undo_manager m = UndoManager::create();
  const std::shared_ptr<Napp_v::t> app = Napp_v::create();
  Napp_v::add_def(t.defs[0], *app);
  Napp_v::add_def(t.defs[1], *app);
  Napp_v::set_as_main(top, {}, *app);
  // The state at registration is the one the first undo returns to, so both definitions and main
  // must be in place before this call.
  UndoManager::register_obj(app, m);
  // The manager holds this same object, so undo and redo change the content behind app and the
  // pointer stays usable.
  EXPECT_EQ(&Napp_v::of_vo(*m.vos[0]), app.get());
  // Kept as plain numbers because undo replaces the records; afterwards top serves only for a
  // comparison of addresses.
  const std::int64_t f_id = f.header.id, top_id = top.header.id;
  // The code is stored outside the application, so after undo and redo it has to be found for a
  // new record of f.
  CodeManager::set_code_of_def({{"Default", {{Types::code_generation_phase::Loop, "x++;"}}}}, f);

  // An edit: a reference to f in top.
  const vertex r = t.ref(Napp_v::find_def("", "top", *app), "r", Napp_v::find_def("", "f", *app));
  // The flag is set before the step is recorded, so it is part of that step: undo must clear it
  // and redo must bring it back.
  Napp_v::set_changed(*app);
  UndoManager::record_step(*app, m, Change::change::add_references);
  const std::int64_t r_id = Basictypes::get_id(r);
  t.defs.clear();  // only the application holds the definitions now

  UndoManager::undo(m);
  // Definitions are looked up again after each undo or redo, since those found earlier belong to
  // the content that was replaced.
  Definition::definition& top_u = Napp_v::find_def("", "top", *app);
  EXPECT_NE(&top_u, &top);
  EXPECT_EQ(top_u.header.id, top_id);
  EXPECT_EQ(Napp_v::find_def("", "f", *app).header.id, f_id);
  EXPECT_TRUE(Definition::get_references(std::nullopt, top_u).empty());
  EXPECT_TRUE(Definition::get_callers(Napp_v::find_def("", "f", *app)).empty());
  EXPECT_FALSE(Napp_v::has_changed(*app));
  EXPECT_EQ(&Napp_v::get_main_def_or_fail(*app), &top_u);

  UndoManager::redo(m);
  Definition::definition& top_r = Napp_v::find_def("", "top", *app);
  Definition::definition& f_r = Napp_v::find_def("", "f", *app);
  EXPECT_EQ(top_r.header.id, top_id);
  const std::vector<vertex> refs = Definition::get_references(std::nullopt, top_r);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(Basictypes::get_id(refs[0]), r_id);
  EXPECT_EQ(&Reference::get_def(refs[0]), &f_r);
  EXPECT_EQ(names(Definition::get_callers(f_r)), std::vector<std::string>{"r"});
  EXPECT_TRUE(Napp_v::has_changed(*app));
  // The user code still belongs to f.
  EXPECT_EQ(CodeManager::get_code_of_def(f_r).size(), 1u);
  std::vector<std::string> coded;
  CodeManager::iter_codes([&](Definition::definition& d, const CodeManager::user_code&) { coded.push_back(d.header.name); },
                          app->get_content());
  EXPECT_EQ(coded, std::vector<std::string>{"f"});
  EXPECT_TRUE(CodeManager::get_code_of_def(top_r).empty());
  // The stored code outlives this test's application, so it is cleared once the checks on it are
  // done, lest a later test in the same run find it.
  CodeManager::clear();
  // A second undo after the redo gives the state before the edit again.
  UndoManager::undo(m);
  EXPECT_TRUE(Definition::get_references(std::nullopt, Napp_v::find_def("", "top", *app)).empty());
}
