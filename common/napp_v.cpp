/*
 * Connects the application operations of Napp to the undo manager. The codec turns the content
 * into a snapshot and builds an application back from one; the functions after it take the
 * undoable object, get its current content and hand the work to the Napp function of the same
 * name. They hold no state of their own, so the rules and failures of each operation are those of
 * Napp.
 */
#include "common/napp_v.hpp"

namespace Napp_v {

UndoManager::snapshot codec::momify(const Napp::napp& a) {
  // Taking a snapshot also writes to the caches inside `a`, const though it is: `freeze` leaves
  // its image there for the next one to share from.
  return UndoManager::snapshot{Napp::freeze(a), Napp::footprint(a)};
}

// The type asked for must be the one `momify` stored. `thaw` only reads the image, so one snapshot
// can be restored several times.
Napp::napp codec::resurect(const UndoManager::snapshot& s) { return Napp::thaw(s.get<Napp::image>()); }

std::shared_ptr<t> create() { return std::make_shared<t>(Napp::create()); }

t& of_vo(UndoManager::vo& o) {
  // The pointer form of the cast gives null on a mismatch, which becomes this unit's own exception
  // instead of std::bad_cast.
  t* a = dynamic_cast<t*>(&o);
  if (a == nullptr) throw Invalid_argument("Napp_v.of_vo");
  return *a;
}

void add_def(std::shared_ptr<definition> d, t& o) { Napp::add_def(std::move(d), o.get_content()); }
definition& find_def(const std::string& lib, const std::string& name, t& o) {
  return Napp::find_def(lib, name, o.get_content());
}
bool exists_def(const std::function<bool(const definition&)>& p, t& o) { return Napp::exists_def(p, o.get_content()); }
void iter_def(const std::function<void(definition&)>& f, t& o) { Napp::iter_def(f, o.get_content()); }
void set_as_main(definition& d, std::vector<Symbolic::expression> args, t& o) {
  Napp::set_as_main(d, std::move(args), o.get_content());
}
std::optional<vertex> get_entry_point(t& o) { return Napp::get_entry_point(o.get_content()); }
vertex get_entry_point_or_fail(t& o) { return Napp::get_entry_point_or_fail(o.get_content()); }
definition& get_main_def_or_fail(t& o) { return Napp::get_main_def_or_fail(o.get_content()); }
bool has_changed(t& o) { return Napp::has_changed(o.get_content()); }
void set_changed(t& o) { Napp::set_changed(o.get_content()); }
void set_uptodate(t& o) { Napp::set_uptodate(o.get_content()); }
bool is_main_def(const definition& d, t& o) { return Napp::is_main_def(d, o.get_content()); }
bool is_called_from_main(const definition& d, t& o) { return Napp::is_called_from_main(d, o.get_content()); }
void remove_def(definition& d, t& o) { Napp::remove_def(d, o.get_content()); }
void set_def_name(const std::string& name, definition& d, t& o) { Napp::set_def_name(name, d, o.get_content()); }
void set_def_description(const std::string& text, definition& d, t& o) {
  Napp::set_def_description(text, d, o.get_content());
}
bool is_referenced_library(t& o, const std::string& lib) { return Napp::is_referenced_library(o.get_content(), lib); }
std::vector<definition*> get_all_local_defs_in_reverse_dep_order(t& o) {
  return Napp::get_all_local_defs_in_reverse_dep_order(o.get_content());
}

}  // namespace Napp_v
