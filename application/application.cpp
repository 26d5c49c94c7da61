/*
 * Keeps the single application record of the process, with the functions that read and change it.
 * Functions that accept an application pointer fall back to that record when the pointer is null.
 * The main algorithm has two sources: when napp_object is set, its names and hyper-period come
 * from there, otherwise from main_algorithm. Definitions and group bindings are each stored twice,
 * once in order and once indexed, so changes must go through the table methods that keep both in
 * step. close() empties the record and breaks the pointer rings between definitions on the way.
 */
#include "application/application.hpp"

#include "common/reference.hpp"

#include <algorithm>
#include <iostream>
#include <unordered_map>

#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/undo_manager.hpp"

namespace Application {

// ---------------------------------------------------------------------------
// Tables

Types::algorithm_definition_ptr algo_definitions::find(const std::string& library, const std::string& name) const {
  // Several definitions may share a key; the first in the list is the one found. A missing key
  // gives null, which get_algo_definition turns into a Failure.
  const auto it = index_.find({library, name});
  if (it == index_.end() || it->second.empty()) return nullptr;
  return it->second.front();
}

// Appending to both structures keeps the definitions of one key in the same relative order as in
// the list.
void algo_definitions::add(const Types::algorithm_definition_ptr& d) {
  list_.push_back(d);
  index_[{d->library, d->name}].push_back(d);
}

// Removes the definition that find returns. If another has the same key, it becomes the one found
// from then on.
void algo_definitions::remove_first(const std::string& library, const std::string& name) {
  const auto it = index_.find({library, name});
  if (it == index_.end() || it->second.empty()) return;
  // Copied before the erase, because the pointer is still needed to locate the definition in the
  // list.
  const Types::algorithm_definition_ptr d = it->second.front();
  it->second.erase(it->second.begin());
  if (it->second.empty()) index_.erase(it);
  // Relies on every indexed definition being in the list as well. The comparison is on pointers,
  // so a namesake is not removed by mistake.
  list_.erase(std::find(list_.begin(), list_.end(), d));
}

void algo_definitions::rename(const Types::algorithm_definition_ptr& d, const std::string& name) {
  // The old key is built from d->name, so this must happen before the new name is assigned.
  const auto old = index_.find({d->library, d->name});
  if (old != index_.end()) {
    std::erase(old->second, d);
    if (old->second.empty()) index_.erase(old);
  }
  d->name = name;
  if (std::find(list_.begin(), list_.end(), d) == list_.end()) return;  // not registered
  // The definitions of the new key, in list order.
  std::vector<Types::algorithm_definition_ptr> same;
  // Rebuilding instead of appending keeps the first-in-list rule. If the list is X (p), Y (q) and
  // X is renamed to q, the entry becomes X, Y and find returns X; appending would have made it Y.
  for (const auto& x : list_)
    if (x->library == d->library && x->name == name) same.push_back(x);
  index_[{d->library, name}] = std::move(same);
}

void algo_definitions::clear() {
  index_.clear();
  // Files define callees before their callers: releasing from the end lets
  // each caller go while its callees are still listed, so no long chain of
  // definitions is released at once.
  while (!list_.empty()) list_.pop_back();
}

// Each step mixes the hash so far into the next one, so the order of the path's names counts as
// well as the names. The arithmetic is unsigned and may wrap around.
std::size_t og_index::hash::operator()(const key& k) const {
  std::size_t h = std::hash<int>{}(static_cast<int>(k.second));
  for (const auto& s : k.first) h ^= std::hash<std::string>{}(s) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// The latest binding of a key wins, the opposite of algo_definitions::find, where the first does.
Types::og_ptr og_index::find(const key& k) const {
  const auto it = bindings_.find(k);
  if (it == bindings_.end() || it->second.empty()) return nullptr;
  return it->second.back();
}

// The same group may be bound several times to one key, so the second map keeps a count for each
// key instead of a mere mark.
void og_index::add(const key& k, const Types::og_ptr& g) {
  bindings_[k].push_back(g);
  ++keys_of_group_[g->name][k];
}

// Takes one binding off the count. Entries that reach zero are erased, and so is a group without
// keys; index_agrees compares whole maps and would see a leftover zero as a difference.
void og_index::forget(const std::string& group, const key& k) {
  const auto g = keys_of_group_.find(group);
  if (g == keys_of_group_.end()) return;
  const auto n = g->second.find(k);
  if (n == g->second.end()) return;
  if (--n->second == 0) g->second.erase(n);
  if (g->second.empty()) keys_of_group_.erase(g);
}

void og_index::remove_latest(const key& k) {
  const auto it = bindings_.find(k);
  if (it == bindings_.end()) return;
  // The group's name must be read before the pop. Example: a key bound to G1, G2, G1 has counts G1
  // 2 and G2 1; after this call the bindings are G1, G2 and the count of G1 is 1.
  forget(it->second.back()->name, k);
  it->second.pop_back();
  // No empty list may stay behind, since this function calls back() on any list it finds.
  if (it->second.empty()) bindings_.erase(it);
}

// Visits only the keys recorded for the group, not all the bindings. Every binding of the group
// goes, however often it occurs, and an older group bound to the same key becomes visible again.
void og_index::remove_group(const std::string& name) {
  const auto g = keys_of_group_.find(name);
  if (g == keys_of_group_.end()) return;
  for (const auto& kn : g->second) {
    const auto it = bindings_.find(kn.first);
    if (it == bindings_.end()) continue;
    std::erase_if(it->second, [&name](const Types::og_ptr& x) { return x->name == name; });
    if (it->second.empty()) bindings_.erase(it);
  }
  keys_of_group_.erase(g);
}

void og_index::clear() {
  bindings_.clear();
  keys_of_group_.clear();
}

// Counts bindings, not keys: one key bound to two groups counts for two.
std::size_t og_index::size() const {
  std::size_t n = 0;
  for (const auto& kv : bindings_) n += kv.second.size();
  return n;
}

// Consistency check: counts the bindings again from scratch and compares the result with the
// stored index. An empty list also makes it fail, since the methods above erase those.
bool og_index::index_agrees() const {
  std::unordered_map<std::string, std::unordered_map<key, std::size_t, hash>> counted;
  for (const auto& [k, groups] : bindings_) {
    if (groups.empty()) return false;
    for (const auto& g : groups) ++counted[g->name][k];
  }
  return counted == keys_of_group_;
}

// ---------------------------------------------------------------------------
// The record and the hooks

application& current() {
  // Built at the first call and kept until the program ends. close() empties it but does not
  // replace it, so references to it stay valid.
  static application app;
  return app;
}

namespace {

const application& get(const application* app) { return app ? *app : current(); }

// Marked as not returning, which lets the default hook below declare a result without producing
// one.
[[noreturn]] void not_installed(const char* hook) {
  throw Failure(std::string("Internal error [Application.") + hook + " not installed]");
}

}  // namespace

// Returns the hook by reference so that it can be assigned. Until then, calling it throws a
// Failure that names the missing hook.
hyper_period_function& hyper_period_hook() {
  static hyper_period_function hook = [](const Types::algorithm_definition_ptr&) -> std::int64_t {
    not_installed("hyper_period_hook");
  };
  return hook;
}

// ---------------------------------------------------------------------------
// Definition-model link and main algorithm

Definition::definition& get_main_algorithm(const application* app) {
  const auto& obj = get(app).napp_object;
  if (!obj) throw Failure(I18n::transl("There is no application."));
  // The entry point is tested separately so that a missing main algorithm gets its own message,
  // distinct from a missing application.
  if (!Napp_v::get_entry_point(*obj)) throw Failure(I18n::transl("There is no main algorithm."));
  return Napp_v::get_main_def_or_fail(*obj);
}

// The graph is returned with the vertex as a shared pointer, so it stays alive for as long as the
// caller keeps the pair.
std::pair<std::shared_ptr<Napp_v::t>, Basictypes::vertex> get_main_graph(const application* app) {
  const auto& obj = get(app).napp_object;
  if (!obj) throw Failure("No application");
  return {obj, Napp_v::get_entry_point_or_fail(*obj)};
}

// Without a definition model there is nothing to save, hence false.
bool has_new_struct_changed(const application* app) {
  const auto& obj = get(app).napp_object;
  return obj && Napp_v::has_changed(*obj);
}

void set_new_struct_uptodate(const application* app) {
  const auto& obj = get(app).napp_object;
  if (!obj) return;
  Napp_v::set_uptodate(*obj);
  UndoManager::undo_manager& m = UndoManager::get();
  // The save point is set only for a model the undo manager knows; an unregistered one is just
  // marked up to date.
  if (UndoManager::is_registered(*obj, m)) UndoManager::set_save_point(*obj, m);
}

main_strings algo_main_get_strings(const application* app) {
  const application& a = get(app);
  // A loaded model takes precedence. If it has no entry point the result is empty, without falling
  // back to the classic main algorithm.
  if (a.napp_object) {
    const std::optional<Basictypes::vertex> entry = Napp_v::get_entry_point(*a.napp_object);
    if (!entry) return {};
    const Definition::definition& d = Napp_v::get_main_def_or_fail(*a.napp_object);
    return {Definition::get_lib(d), Definition::get_name(d), Reference::get_args(*entry)};
  }
  if (!a.main_algorithm) return {};
  return {a.main_algorithm->library, a.main_algorithm->name, a.main_arguments};
}

std::int64_t get_hyper_period(const application* app) {
  const application& a = get(app);
  // A hyper-period the model does not give is reported as 0. On the classic side, algo_main_get
  // throws when no main algorithm is set, before the hook is called.
  if (a.napp_object) return Definition::get_hyper_period(Napp_v::get_main_def_or_fail(*a.napp_object)).value_or(0);
  return hyper_period_hook()(algo_main_get(&a));
}

// Looks at the classic main algorithm only; a loaded definition model does not influence the
// answer.
bool algo_main_is_set(const application* app) { return get(app).main_algorithm != nullptr; }

Types::algorithm_definition_ptr algo_main_get(const application* app) {
  const application& a = get(app);
  if (!a.main_algorithm) throw Failure(I18n::transl("No main algorithm defined") + "!!!");
  return a.main_algorithm;
}

// Without a main algorithm the result is empty, even if algo_main_arguments_values_set has stored
// values.
std::vector<Symbolic::expression> algo_main_arguments_values_get(const application* app) {
  const application& a = get(app);
  return a.main_algorithm ? a.main_arguments : std::vector<Symbolic::expression>{};
}

// Stores the values as given. The length check is in the function of the same name in Algorithm,
// which calls this one.
void algo_main_set(const Types::algorithm_definition_ptr& d, std::vector<Symbolic::expression> values) {
  current().main_algorithm = d;
  current().main_arguments = std::move(values);
}

void algo_main_arguments_values_set(std::vector<Symbolic::expression> values) {
  current().main_arguments = std::move(values);
}

void algo_main_clear() {
  current().main_algorithm = nullptr;
  current().main_arguments.clear();
}

// ---------------------------------------------------------------------------
// Classic algorithm definitions

bool algo_definition_exists(const std::string& library, const std::string& name) {
  return current().algorithm_definitions.find(library, name) != nullptr;
}

Types::algorithm_definition_ptr get_algo_definition(const std::string& library, const std::string& name,
                                                    const application* app) {
  auto d = get(app).algorithm_definitions.find(library, name);
  if (!d) throw Failure("Algorithm definition " + Basic::string_of_ref_type(library, name) + " doesn't exist.");
  return d;
}

// Returns the live list by reference: adding or removing a definition while walking it would
// invalidate the walk.
const std::vector<Types::algorithm_definition_ptr>& get_algo_definitions(const application* app) {
  return get(app).algorithm_definitions.list();
}

void algo_definition_add(const Types::algorithm_definition_ptr& d) { current().algorithm_definitions.add(d); }

void algo_definition_remove(const Types::name_pair& key) {
  current().algorithm_definitions.remove_first(key.first, key.second);
}

void algo_definition_rename(const Types::algorithm_definition_ptr& d, const std::string& name) {
  current().algorithm_definitions.rename(d, name);
}

// ---------------------------------------------------------------------------
// Architecture side

Types::architecture_ptr get_architecture(const std::string& library, const std::string& name) {
  auto a = current().architectures.find({library, name});
  if (!a) throw Failure("Architecture " + Basic::string_of_ref_type(library, name) + " doesn't exist.");
  return a;
}

// Like the other lookups by library and name here, this throws a Failure naming the missing item,
// so the result is not null.
Types::operator_definition_ptr operatordef(const std::string& library, const std::string& name) {
  auto d = current().operator_definitions.find({library, name});
  if (!d) throw Failure("Operator definition " + Basic::string_of_ref_type(library, name) + " doesn't exist.");
  return d;
}

Types::medium_definition_ptr mediadef(const std::string& library, const std::string& name) {
  auto d = current().medium_definitions.find({library, name});
  if (!d) throw Failure("Media definition " + Basic::string_of_ref_type(library, name) + " doesn't exist.");
  return d;
}

std::vector<Types::operator_class> operators_list(const std::string& library, const std::string& name) {
  std::vector<Types::operator_class> out;
  for (const auto& r : get_architecture(library, name)->operators) out.push_back(Types::Operator{r});
  return out;
}

std::vector<Types::operator_class> media_list(const std::string& library, const std::string& name) {
  std::vector<Types::operator_class> out;
  for (const auto& r : get_architecture(library, name)->media) out.push_back(Types::Medium{r});
  return out;
}

std::vector<std::string> get_processor_names() {
  std::vector<std::string> out;
  for (const auto& d : current().operator_definitions) out.push_back(d->name);
  return out;
}

void set_main_archi(const Types::architecture_ptr& a) { current().main_architecture = a; }

void clear_main_archi() { current().main_architecture = nullptr; }

// Returns a pair of empty strings when no main architecture is set.
Types::name_pair get_main_archi() {
  const auto& a = current().main_architecture;
  if (!a) return {"", ""};
  return {a->library, a->name};
}

// ---------------------------------------------------------------------------
// Operation groups and constraints

std::vector<std::string> og_get_names() {
  std::vector<std::string> out;
  for (const auto& g : current().operation_groups) out.push_back(g->name);
  return out;
}

// Leaves out the groups marked tmp, which og_get_names includes.
std::vector<std::string> og_get_user_names() {
  std::vector<std::string> out;
  for (const auto& g : current().operation_groups)
    if (!g->tmp) out.push_back(g->name);
  return out;
}

// A missing group raises Not_found, not the Failure used for definitions and architectures, so
// callers must catch accordingly.
Types::og_ptr get_operation_group(const std::string& name) {
  auto g = current().operation_groups.find(name);
  if (!g) throw Not_found();
  return g;
}

void og_attach_reference(const Types::ref_path& path, Types::attachtype type, const std::string& group) {
  // The lookup comes first, so an unknown group throws before anything is changed.
  const Types::og_ptr g = get_operation_group(group);
  g->references.emplace_back(path, type);
  // The attachment is stored in the group and in the index, and the two must be updated together.
  // Attaching the same path twice adds a second entry to both.
  current().group_index.add({path, type}, g);
}

const std::deque<constraint>& get_constraints() { return current().constraints; }

const std::deque<absolute_constraint>& get_absolute_constraints() { return current().absolute_constraints; }

const std::deque<relative_constraint>& get_relative_constraints() { return current().relative_constraints; }

std::vector<absolute_constraint> get_user_absolute_constraints() {
  std::vector<absolute_constraint> out;
  for (const auto& c : current().absolute_constraints) {
    const Types::og_ptr g = current().operation_groups.find(c.first);
    // A constraint whose group no longer exists is reported on the error stream and skipped; it
    // stays in the record. Constraints on tmp groups are skipped silently.
    if (!g) {
      std::cerr << "Absolute constraint on non-existing operation group " << c.first << std::endl;
      continue;
    }
    if (!g->tmp) out.push_back(c);
  }
  return out;
}

// New constraints go to the front, so a walk of the list meets the newest first. The two functions
// below do the same.
void add_constraint(constraint c) { current().constraints.push_front(std::move(c)); }

void add_absolute_constraint(absolute_constraint c) { current().absolute_constraints.push_front(std::move(c)); }

void add_relative_constraint(relative_constraint c) { current().relative_constraints.push_front(std::move(c)); }

// Removes every absolute constraint on that group, not only the latest.
void remove_absolute_constraint(const std::string& group) {
  std::erase_if(current().absolute_constraints, [&group](const absolute_constraint& c) { return c.first == group; });
}

void save_absolute_constraints(std::deque<absolute_constraint> l) { current().absolute_constraints = std::move(l); }

namespace {

// Updates the operators of each constraint of the list, dropping the
// constraints that lost their last one.
template <class C>
void update_operators(std::deque<C>& list, const std::function<std::optional<operator_spec>(const operator_spec&)>& f) {
  std::erase_if(list, [&f](C& c) {
    // A constraint that had no operators to begin with is kept; only one emptied by this update is
    // dropped.
    if (c.second.empty()) return false;
    std::vector<operator_spec> kept;
    kept.reserve(c.second.size());
    // f returns the operator to keep, possibly changed, or nothing to drop it. For operators P and
    // Q, dropping P leaves the constraint with Q; dropping both removes the constraint.
    for (const operator_spec& o : c.second)
      if (std::optional<operator_spec> n = f(o)) kept.push_back(std::move(*n));
    c.second = std::move(kept);
    return c.second.empty();
  });
}

}  // namespace

// Goes through the general and the absolute constraints; the relative ones are not passed to f.
void constraints_update_operators(const std::function<std::optional<operator_spec>(const operator_spec&)>& f) {
  update_operators(current().constraints, f);
  update_operators(current().absolute_constraints, f);
}

// ---------------------------------------------------------------------------
// Description

bool has_description() { return current().description.has_value(); }

// No description and an empty one both give an empty text; has_description tells them apart.
std::string get_appli_description() { return current().description.value_or(""); }

void set_appli_description(std::string text) { current().description = std::move(text); }

// ---------------------------------------------------------------------------
// Libraries

library get_new_lib(const std::string& file_name, const std::string& directory) {
  return library{{file_name, directory}, {}};
}

const std::string& get_library_file_name(const library& l) { return l.source.file_name; }

// Cuts the extension but keeps the directory part: lib/foo.cvn gives lib/foo. The name comes back
// whole when the dot belongs to a directory, as in a.b/foo, or is the first character of the base
// name, as in .foo.
std::string get_library_name(const library& l) {
  const std::string& f = l.source.file_name;
  const std::size_t slash = f.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = f.rfind('.');
  if (dot == std::string::npos || dot <= base) return f;
  return f.substr(0, dot);
}

const std::vector<std::string>& get_library_macros(const library& l) { return l.macros; }

bool libraries_mem(const std::string& name, const std::vector<library>& libraries) {
  return std::any_of(libraries.begin(), libraries.end(),
                     [&name](const library& l) { return get_library_name(l) == name; });
}

std::string get_library_directory(const std::string& name, const std::vector<library>& libraries) {
  for (const auto& l : libraries)
    if (get_library_name(l) == name) return l.source.directory;
  throw Not_found();
}

// Orders by file name only and reduces the result to -1, 0 or 1, since compare promises no more
// than the sign.
int libraries_compare(const library& a, const library& b) {
  const int c = a.source.file_name.compare(b.source.file_name);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<library> libraries_add(const library& l, std::vector<library> libraries) {
  libraries.push_back(l);
  return libraries;
}

// Matches on the file name alone, so a library of the same file name from another directory is
// removed too.
std::vector<library> libraries_remove(const library& l, const std::vector<library>& libraries) {
  std::vector<library> out;
  for (const auto& x : libraries)
    if (x.source.file_name != l.source.file_name) out.push_back(x);
  return out;
}

void add_library(const std::string& name, const std::string& directory) {
  application& a = current();
  // Adding a library already included does nothing, even if the directory differs.
  if (libraries_mem(name, a.libraries)) return;
  // The library's own macro file comes first, then one for each of its operators, then its media.
  // Only definitions present at this moment count, so they must be loaded before the library is
  // added.
  std::vector<std::string> macros{name + ".m4x"};
  for (const auto& d : a.operator_definitions)
    if (d->library == name) macros.push_back(d->name + ".m4x");
  for (const auto& d : a.medium_definitions)
    if (d->library == name) macros.push_back(d->name + ".m4x");
  // The extension added here is the one get_library_name cuts off: u is stored as u.cvn and found
  // again as u.
  a.libraries.push_back(library{{name + ".cvn", directory}, std::move(macros)});
}

void remove_library(const library& l) { current().libraries = libraries_remove(l, current().libraries); }

std::vector<std::string> included_libraries() {
  std::vector<std::string> out;
  for (const auto& l : current().libraries) out.push_back(get_library_name(l));
  return out;
}

std::vector<library> included_libraries_except(const std::string& name) {
  std::vector<library> out;
  for (const auto& l : current().libraries)
    if (get_library_name(l) != name) out.push_back(l);
  return out;
}

const std::vector<library>& get_app_libraries() { return current().libraries; }

bool is_included_library(const std::string& name) { return libraries_mem(name, current().libraries); }

bool is_referenced_library(const std::string& name) {
  const application& a = current();
  for (const auto& arch : a.architectures) {
    // The library's own architectures do not count as users of it; only references from elsewhere
    // do.
    if (arch->library == name) continue;
    for (const auto& r : arch->operators)
      if (r->definition->library == name) return true;
    for (const auto& r : arch->media)
      if (r->definition->library == name) return true;
  }
  // Asked last, once no architecture has been found to use the library.
  if (a.napp_object) return Napp_v::is_referenced_library(*a.napp_object, name);
  return false;
}

// Answers true whatever the name.
bool is_algorithm_library(const std::string&) { return true; }

std::vector<std::string> get_library_operators(const std::string& name) {
  std::vector<std::string> out;
  for (const auto& d : current().operator_definitions)
    if (d->library == name) out.push_back(d->name);
  return out;
}

std::vector<std::string> get_library_media(const std::string& name) {
  std::vector<std::string> out;
  for (const auto& d : current().medium_definitions)
    if (d->library == name) out.push_back(d->name);
  return out;
}

// ---------------------------------------------------------------------------
// Close

void close() {
  // Only the record is emptied; an installed hyper-period hook lives outside it and stays in
  // place.
  application& a = current();
  a.napp_object = nullptr;
  // A definition may call itself (directly or through others): its records
  // then hold one another. Emptying the bodies breaks those rings so that
  // every record is released.
  for (const auto& d : a.algorithm_definitions.list()) {
    d->references.clear();
    d->dependences.clear();
  }
  // Must follow the loop above, which reaches the definitions through this list.
  a.algorithm_definitions.clear();
  a.main_algorithm = nullptr;
  a.main_arguments.clear();
  a.operator_definitions.clear();
  a.medium_definitions.clear();
  // The links the adequation stored in the references point back at
  // references; drop them so that the records can be released.
  for (const auto& arch : a.architectures) Types::clear_links(*arch);
  a.architectures.clear();
  a.main_architecture = nullptr;
  a.operation_groups.clear();
  // The index holds pointers to the groups as well, so clearing the groups alone would keep the
  // bound ones alive.
  a.group_index.clear();
  a.absolute_constraints.clear();
  a.relative_constraints.clear();
  a.constraints.clear();
  a.libraries.clear();
  // Reset rather than set to an empty text, so that has_description answers false again.
  a.description.reset();
}

}  // namespace Application
