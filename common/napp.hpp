// The application of the definition model: every definition, local or from
// a library, the main reference that the adequation flattens, and a changed
// flag.
//
// Ownership: the application owns its definitions (the definition table
// holds them through std::shared_ptr) and its main reference. A definition
// that the table no longer binds but that a reference of the model still
// calls survives a deep copy in `detached`, owned by the copy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/definition.hpp"

namespace Napp {

using Basictypes::vertex;
using Definition::definition;

struct image;

struct napp {
  Definition::def_table defs;
  // A `Call` vertex held by no body, calling the main definition.
  std::optional<vertex> entry_point;
  bool changed = false;
  std::vector<std::shared_ptr<definition>> detached;
  // The last snapshot taken (`freeze`), whose port table the next one
  // starts from.
  mutable std::shared_ptr<const image> last_image;

  napp() = default;
  napp(napp&&) = default;
  napp& operator=(napp&&) = default;
  napp(const napp&) = delete;
  napp& operator=(const napp&) = delete;
};

// An empty application.
napp create();
// Enters d under (its library, its name), hiding an earlier binding.
void add_def(std::shared_ptr<definition> d, napp& a);
// Not_found when the key is unbound.
definition& find_def(const std::string& lib, const std::string& name, const napp& a);
bool exists_def(const std::function<bool(const definition&)>& p, const napp& a);
void iter_def(const std::function<void(definition&)>& f, const napp& a);
template <class F, class A>
A fold_def(F f, const napp& a, A acc) {
  return a.defs.fold_def(f, std::move(acc));
}

// Makes a new main reference to d (named after d, with the arguments, d's
// hyper-period or 0 as period), dropping the previous one from its
// definition's callers.
void set_as_main(definition& d, std::vector<Symbolic::expression> args, napp& a);
std::optional<vertex> get_entry_point(const napp& a);
// Failure("No main definition") when there is none.
vertex get_entry_point_or_fail(const napp& a);
definition& get_main_def_or_fail(const napp& a);
bool has_changed(const napp& a);
void set_changed(napp& a);
void set_uptodate(napp& a);
bool is_main_def(const definition& d, const napp& a);
// The main definition is among the topmost definitions calling d.
bool is_called_from_main(const definition& d, const napp& a);
// Clears the main reference when d is the main definition, removes d from
// the table, removes the references calling d from the bodies that hold
// them, and takes d's own references out of the callers of the definitions
// they call.
void remove_def(definition& d, napp& a);
// Renames d and files it under its new key.
void set_def_name(const std::string& name, definition& d, napp& a);
void set_def_description(const std::string& text, definition& d, napp& a);
// Some definition outside the library calls a definition of the library.
bool is_referenced_library(const napp& a, const std::string& lib);
// The local definitions in layers, each layer made of the definitions whose
// local callees are all in earlier layers, sorted by class (Sensor,
// Constant, Function, Delay, Actuator) then name; the last layer first and
// each layer in descending order, so that the reversed list puts every
// definition after the local definitions it calls. Fails with a message
// naming the definitions when the local definitions call one another in a
// cycle.
std::vector<definition*> get_all_local_defs_in_reverse_dep_order(const napp& a);

// Undo snapshots. An image is an immutable record of the application by
// ids: its definition table, every definition it reaches (header, port
// values, bodies, callers), every reference a body holds and the main
// reference. It shares what it can with the application and with the
// previous image: a body's image holds the persistent graph value itself,
// and every definition and body keeps its last image and learns of each
// change made to it, so an image taken after an edit costs what the edit
// changed (with a pass over the definitions and, after a port setter, over
// the ports), not the size of the application.
std::shared_ptr<const image> freeze(const napp& a);
// A new application rebuilt from an image: new definitions, bodies,
// references and ports with the ids, values and sharing the image records.
// The image stays as it was.
napp thaw(const image& s);
// A deep copy: new definitions, bodies, references and ports with the same
// ids, the same values and the same sharing between them (`thaw` of
// `freeze`).
napp deep_copy(const napp& a);
// A rough size of an application in bytes, for the undo footprint.
std::size_t footprint(const napp& a);

}  // namespace Napp
