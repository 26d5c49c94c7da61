// Checked edits in the tests: an application under an undo manager, a full
// text of the model to compare before and after an edit, and the outcome of
// an edit as the lines of the report it raised.
//
//   Defmodel_fixture::tree t;
//   ... build definitions with t ...
//   Edits_fixture::session s(t);
//   EXPECT_EQ(s.refused([&] { Syscalls::add_port_list(specs, s.def("f")); }), expected_lines);
//   s.accept([&] { Syscalls::add_port_list(ok, s.def("f")); }, Syscalls::Reported::add_port_list);
//
// `refused` also checks that the model did not change and that the error
// registry is empty; `accept` checks that the edit raised nothing, records
// the undo step, and checks that undo gives back the text from before and
// redo the text from after.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/change.hpp"
#include "common/definition.hpp"
#include "common/defmodel_fixture.hpp"
#include "common/dependency.hpp"
#include "common/napp.hpp"
#include "common/napp_v.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"
#include "common/undo_manager.hpp"
#include "error_fixture.hpp"
#include "files/error.hpp"

namespace Edits_fixture {

using Basictypes::vertex;
using Definition::definition;

inline std::string exprs(const std::vector<Symbolic::expression>& l) {
  std::string s;
  for (const Symbolic::expression& e : l) s += (s.empty() ? "" : ";") + Symbolic::string_of_expression(e);
  return "<" + s + ">";
}

inline std::string port_line(const Nport::nport& p) {
  return std::to_string(p->id) + " " + p->name + " " + Nport::dir_string(p->dir) + " " + Nport::cls_string(p->cls) +
         " " + p->typ + " [" + Symbolic::string_of_expression(p->size) + "] " + std::to_string(p->period);
}

inline std::string ref_line(const vertex& v) {
  return std::to_string(Basictypes::get_id(v)) + " " + Reference::get_name(v) + " -> " +
         Definition::get_fq_name(Reference::get_def(v)) + exprs(Reference::get_args(v)) + " rep " +
         Symbolic::string_of_expression(Reference::get_rep_fact(v)) + (Reference::is_abstract(v) ? " abstract" : "") +
         " period " + std::to_string(Reference::get_period(v)) + " '" + Reference::get_description(v) + "'";
}

// Everything the definition model holds: every binding of the definition
// table (with its header, ports, callers, bodies with their references and
// every edge, automatic ones included), the main reference and the changed
// flag. Ids are part of it, so a port or a reference made anew shows.
inline std::string describe(const Napp::napp& a) {
  std::string s;
  for (const auto& d : a.defs.bindings()) {
    const Definition::def_header& h = d->header;
    s += "def " + std::to_string(h.id) + " " + Definition::get_fq_name(*d) + " " +
         Definition::string_of_def_class(h.cls) + " params";
    for (const std::string& p : h.params) s += " " + p;
    s += " '" + h.description + "'\n";
    Definition::iter_ports([&](const Nport::nport& p) { s += "  port " + port_line(p) + "\n"; }, *d);
    s += "  callers";
    for (const vertex& v : Definition::get_callers(*d)) s += " " + std::to_string(Basictypes::get_id(v));
    s += "\n";
    Definition::iter_implc(
        [&](const Definition::opt_cond& c, Definition::def_body& b) {
          s += "  body " + (c ? Cond::to_string(*c) + " (port " + std::to_string(c->port->id) + ")" : "-") + "\n";
          b.iter_vertex([&](const vertex& v) {
            if (v.is_call()) s += "    ref " + ref_line(v) + "\n";
          });
          b.get_graph().iter_edges_e(
              [&](const Basictypes::dependence& e) { s += "    dep " + Dependency::to_string(e) + "\n"; });
        },
        *d);
  }
  if (a.entry_point) s += "main " + ref_line(*a.entry_point) + "\n";
  s += a.changed ? "changed\n" : "unchanged\n";
  return s;
}

// The application of the definitions of a tree, registered with an undo
// manager of its own.
struct session {
  explicit session(const Defmodel_fixture::tree& t, const std::string& main = "") {
    for (const auto& d : t.defs) Napp_v::add_def(d, *app);
    if (!main.empty()) {
      definition& m = def(main);
      Napp_v::set_as_main(m, std::vector<Symbolic::expression>(m.header.params.size(), Reference::default_arg()), *app);
    }
    UndoManager::register_obj(app, manager);
  }

  // Definitions and references are found afresh, since an undo replaces
  // them all.
  definition& def(const std::string& name, const std::string& lib = "") { return Napp_v::find_def(lib, name, *app); }
  vertex ref(const std::string& def_name, const std::string& name, const std::string& lib = "") {
    vertex found;
    bool seen = false;
    Definition::iter_all_references(
        [&](const vertex& v) {
          if (Reference::get_name(v) == name) found = v, seen = true;
        },
        def(def_name, lib));
    if (!seen) throw Not_found();
    return found;
  }
  Nport::nport port(const std::string& def_name, const std::string& name, Nport::nport_dir dir) {
    return Defmodel_fixture::tree::find(def(def_name), name, {dir});
  }

  std::string text() const { return describe(app->get_content()); }

  // The lines of the report that the edit raises ("headline|location|message",
  // Error_fixture::lines_of); none when it raises nothing. The model must be
  // left as it was and the registry empty.
  std::vector<std::string> refused(const std::function<void()>& edit) {
    const std::string before = text();
    std::vector<std::string> lines = Error_fixture::reports_of(edit);
    EXPECT_EQ(text(), before) << "a refused edit changed the model";
    EXPECT_FALSE(Error::errors_ocurred());
    return lines;
  }

  // Runs an edit that must succeed, records it with the kind, and checks
  // undo and redo against the texts from before and after.
  void accept(const std::function<void()>& edit, Change::change kind) {
    const std::string before = text();
    EXPECT_EQ(Error_fixture::reports_of(edit), std::vector<std::string>{});
    const std::string after = text();
    EXPECT_NE(after, before) << "an accepted edit changed nothing";
    UndoManager::record_step(*app, manager, kind);
    EXPECT_EQ(UndoManager::get_undo_text(manager), kind);
    UndoManager::undo(manager);
    EXPECT_EQ(text(), before) << "undo";
    UndoManager::redo(manager);
    EXPECT_EQ(text(), after) << "redo";
  }

  std::shared_ptr<Napp_v::t> app = Napp_v::create();
  UndoManager::undo_manager manager = UndoManager::create();
};

}  // namespace Edits_fixture
