// The program-wide application of the definition model, inside an undoable
// object.
//
// The object's content is a `Napp::napp`; its snapshots are images of the
// whole application (`Napp::freeze`) that keep every id and every sharing
// and share with one another what an edit did not change, and an undo or a
// redo rebuilds a fresh application from the stored image, which stays as
// it was. Every operation here fetches the content afresh, so after an undo or
// a redo it sees the restored application; callers must not keep
// definitions, references or ports across an undo or a redo either.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/napp.hpp"
#include "common/undo_manager.hpp"

namespace Napp_v {

struct codec {
  static UndoManager::snapshot momify(const Napp::napp& a);
  static Napp::napp resurect(const UndoManager::snapshot& s);
};

using t = UndoManager::vo_of<Napp::napp, codec>;
using Basictypes::vertex;
using Definition::definition;

// A new undoable object holding an empty application (not registered).
std::shared_ptr<t> create();
// The application object behind an undoable object;
// Invalid_argument("Napp_v.of_vo") when it holds something else.
t& of_vo(UndoManager::vo& o);

void add_def(std::shared_ptr<definition> d, t& o);
definition& find_def(const std::string& lib, const std::string& name, t& o);
bool exists_def(const std::function<bool(const definition&)>& p, t& o);
void iter_def(const std::function<void(definition&)>& f, t& o);
template <class F, class A>
A fold_def(F f, t& o, A acc) {
  return Napp::fold_def(f, o.get_content(), std::move(acc));
}
void set_as_main(definition& d, std::vector<Symbolic::expression> args, t& o);
std::optional<vertex> get_entry_point(t& o);
vertex get_entry_point_or_fail(t& o);
definition& get_main_def_or_fail(t& o);
bool has_changed(t& o);
void set_changed(t& o);
void set_uptodate(t& o);
bool is_main_def(const definition& d, t& o);
bool is_called_from_main(const definition& d, t& o);
void remove_def(definition& d, t& o);
void set_def_name(const std::string& name, definition& d, t& o);
void set_def_description(const std::string& text, definition& d, t& o);
bool is_referenced_library(t& o, const std::string& lib);
std::vector<definition*> get_all_local_defs_in_reverse_dep_order(t& o);

}  // namespace Napp_v

// A second name of the program-wide application's unit.
namespace Corvane = Napp_v;
