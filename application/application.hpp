// The current application: the one application the program works on.
//
// It holds the classic algorithm definitions, the operator and medium
// definitions and the architectures, the main algorithm and the main
// architecture, the operation groups and their index, the mapping
// constraints, the included libraries and the application's description,
// together with the definition-model application. Every other unit reaches
// the application through the operations of this unit. Query operations take
// an optional application last (the current one when absent); modifying
// operations work on the current one.
//
// The classic algorithm model, built on this unit, stores its hyper-period
// function in `hyper_period_hook` at start-up; the cell starts as a function
// that fails.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "application/indexed_list.hpp"
#include "application/ordered_table.hpp"
#include "application/types.hpp"
#include "common/basictypes.hpp"
#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "common/symbolic.hpp"
#include "common/undo_manager.hpp"

namespace Application {

// An operator of a constraint: ((architecture library, architecture name),
// operator reference name).
using operator_spec = std::pair<Types::name_pair, std::string>;
// A placement constraint on a reference.
using constraint = std::pair<Types::ref_path, std::vector<operator_spec>>;
// A placement constraint on an operation group.
using absolute_constraint = std::pair<std::string, std::vector<operator_spec>>;
enum class relative_kind { Union, Disjunction };
using relative_constraint = std::pair<relative_kind, std::vector<std::string>>;

// An included library: where its file is, and its macro file names. Its name
// is the file name without its extension.
struct library_source {
  std::string file_name;
  std::string directory;
  auto operator<=>(const library_source&) const = default;
};
struct library {
  library_source source;
  std::vector<std::string> macros;
  auto operator<=>(const library&) const = default;
};

// The algorithm definitions in order of addition, with an index by
// (library, name). The name of a registered definition changes only through
// `algo_definition_rename`, which keeps the index right.
class algo_definitions {
 public:
  const std::vector<Types::algorithm_definition_ptr>& list() const { return list_; }
  // The first definition of that library and name; null when none.
  Types::algorithm_definition_ptr find(const std::string& library, const std::string& name) const;
  void add(const Types::algorithm_definition_ptr& d);
  void remove_first(const std::string& library, const std::string& name);
  void rename(const Types::algorithm_definition_ptr& d, const std::string& name);
  void clear();

 private:
  std::vector<Types::algorithm_definition_ptr> list_;
  // Per key, the definitions in list order.
  std::unordered_map<Types::name_pair, std::vector<Types::algorithm_definition_ptr>, Ordered_table::Pair_hash>
      index_;
};

// The keys of the records listed by (library, name) and by name.
struct library_name_of {
  template <class Ptr>
  Types::name_pair operator()(const Ptr& p) const {
    return {p->library, p->name};
  }
};
struct name_of {
  template <class Ptr>
  const std::string& operator()(const Ptr& p) const {
    return p->name;
  }
};

template <class Ptr>
using library_name_list = Indexed_list::list<Ptr, Types::name_pair, library_name_of, Ordered_table::Pair_hash>;
using operator_definition_list = library_name_list<Types::operator_definition_ptr>;
using medium_definition_list = library_name_list<Types::medium_definition_ptr>;
using architecture_list = library_name_list<Types::architecture_ptr>;
using og_list = Indexed_list::list<Types::og_ptr, std::string, name_of>;

// Which group a reference is attached to, under which attach type. A key may
// carry several bindings; the latest one is found first.
class og_index {
 public:
  using key = std::pair<Types::ref_path, Types::attachtype>;
  // The latest binding of the key; null when none.
  Types::og_ptr find(const key& k) const;
  void add(const key& k, const Types::og_ptr& g);
  // Removes the latest binding of the key (the earlier one shows again).
  void remove_latest(const key& k);
  // Removes every binding whose group has that name.
  void remove_group(const std::string& name);
  void clear();
  std::size_t size() const;
  // Whether the keys noted per group name are exactly those of the bindings
  // (a check for tests).
  bool index_agrees() const;

 private:
  struct hash {
    std::size_t operator()(const key& k) const;
  };
  void forget(const std::string& group, const key& k);
  std::unordered_map<key, std::vector<Types::og_ptr>, hash> bindings_;  // oldest first
  // Per group name, the keys with bindings to a group of that name and how
  // many: deleting a group visits its own keys, not every binding.
  std::unordered_map<std::string, std::unordered_map<key, std::size_t, hash>> keys_of_group_;
};

// The application record. Optional records are null when absent.
struct application {
  std::shared_ptr<Napp_v::t> napp_object;  // the definition-model application
  algo_definitions algorithm_definitions;
  Types::algorithm_definition_ptr main_algorithm;  // shared with algorithm_definitions
  std::vector<Symbolic::expression> main_arguments;
  operator_definition_list operator_definitions;  // newest first
  medium_definition_list medium_definitions;      // newest first
  architecture_list architectures;                // in order of creation
  Types::architecture_ptr main_architecture;
  og_list operation_groups;  // in order of creation
  og_index group_index;
  std::deque<constraint> constraints;                    // newest first
  std::deque<absolute_constraint> absolute_constraints;  // newest first
  std::deque<relative_constraint> relative_constraints;  // newest first
  std::vector<library> libraries;                        // in order of inclusion
  std::optional<std::string> description;
};

// The current application, created empty at the first use.
application& current();

// ---------------------------------------------------------------------------
// Hooks

// The hyper-period of a main algorithm of the classic model.
using hyper_period_function = std::function<std::int64_t(const Types::algorithm_definition_ptr&)>;
hyper_period_function& hyper_period_hook();

// (library, name, argument values) of a main algorithm.
struct main_strings {
  std::string library;
  std::string name;
  std::vector<Symbolic::expression> arguments;
  bool operator==(const main_strings&) const = default;
};


// ---------------------------------------------------------------------------
// Definition-model link and main algorithm

// The definition called by the definition model's entry point; fails with
// the translated "There is no application." or "There is no main algorithm."
Definition::definition& get_main_algorithm(const application* app = nullptr);
// The definition-model application and its entry point; fails "No
// application", or "No main definition".
std::pair<std::shared_ptr<Napp_v::t>, Basictypes::vertex> get_main_graph(const application* app = nullptr);
// The changed flag of the definition model; false without one.
bool has_new_struct_changed(const application* app = nullptr);
// Marks the definition model saved: clears its changed flag and, when it is
// registered with the program's undo manager, makes its latest state the
// save point there; nothing without one.
void set_new_struct_uptodate(const application* app = nullptr);
// (library, name, argument values) of the main algorithm, from the
// definition model when there is one, else from the classic model; two empty
// texts and no value when there is none.
main_strings algo_main_get_strings(const application* app = nullptr);
// The hyper-period of the main definition (0 when it has none) when there is
// a definition model, else the hook applied to the classic main algorithm.
std::int64_t get_hyper_period(const application* app = nullptr);
bool algo_main_is_set(const application* app = nullptr);
// Fails with the translation of "No main algorithm defined" followed by
// "!!!".
Types::algorithm_definition_ptr algo_main_get(const application* app = nullptr);
std::vector<Symbolic::expression> algo_main_arguments_values_get(const application* app = nullptr);
void algo_main_set(const Types::algorithm_definition_ptr& d, std::vector<Symbolic::expression> values);
void algo_main_arguments_values_set(std::vector<Symbolic::expression> values);
void algo_main_clear();

// ---------------------------------------------------------------------------
// Classic algorithm definitions

bool algo_definition_exists(const std::string& library, const std::string& name);
// Fails "Algorithm definition <lib/name> doesn't exist."
Types::algorithm_definition_ptr get_algo_definition(const std::string& library, const std::string& name,
                                                    const application* app = nullptr);
const std::vector<Types::algorithm_definition_ptr>& get_algo_definitions(const application* app = nullptr);
// Appends the definition (no duplicate check).
void algo_definition_add(const Types::algorithm_definition_ptr& d);
// Removes the first definition of that library and name, if any.
void algo_definition_remove(const Types::name_pair& key);
// Renames a registered definition (its references see the new name).
void algo_definition_rename(const Types::algorithm_definition_ptr& d, const std::string& name);

// ---------------------------------------------------------------------------
// Architecture side

// Failures: "Architecture ", "Operator definition ", "Media definition "
// followed by the printed name and " doesn't exist."
Types::architecture_ptr get_architecture(const std::string& library, const std::string& name);
Types::operator_definition_ptr operatordef(const std::string& library, const std::string& name);
Types::medium_definition_ptr mediadef(const std::string& library, const std::string& name);
// The references of the architecture as resources, in order.
std::vector<Types::operator_class> operators_list(const std::string& library, const std::string& name);
std::vector<Types::operator_class> media_list(const std::string& library, const std::string& name);
// The names of all operator definitions, newest first.
std::vector<std::string> get_processor_names();
void set_main_archi(const Types::architecture_ptr& a);
void clear_main_archi();
// (library, name) of the main architecture; ("", "") when none.
Types::name_pair get_main_archi();

// ---------------------------------------------------------------------------
// Operation groups and constraints

std::vector<std::string> og_get_names();
// The names of the groups that are not temporary.
std::vector<std::string> og_get_user_names();
// The first group of that name; Not_found otherwise.
Types::og_ptr get_operation_group(const std::string& name);
// Appends (path, type) to the group's members and indexes the group under
// it (an earlier binding of the key stays, hidden); Not_found when the group
// does not exist.
void og_attach_reference(const Types::ref_path& path, Types::attachtype type, const std::string& group);

const std::deque<constraint>& get_constraints();
const std::deque<absolute_constraint>& get_absolute_constraints();
const std::deque<relative_constraint>& get_relative_constraints();
// The absolute constraints on existing groups that are not temporary, order
// kept; a constraint on a missing group is reported on the error stream.
std::vector<absolute_constraint> get_user_absolute_constraints();
void add_constraint(constraint c);
void add_absolute_constraint(absolute_constraint c);
void add_relative_constraint(relative_constraint c);
// Removes every absolute constraint of that group.
void remove_absolute_constraint(const std::string& group);
void save_absolute_constraints(std::deque<absolute_constraint> l);
// The operators named by the constraints and absolute constraints follow an
// edit of the architectures: each becomes f's answer, or leaves its
// constraint when f gives none (it is gone). A constraint left without any
// operator goes with the last one.
void constraints_update_operators(const std::function<std::optional<operator_spec>(const operator_spec&)>& f);

// ---------------------------------------------------------------------------
// Description

bool has_description();
std::string get_appli_description();
void set_appli_description(std::string text);

// ---------------------------------------------------------------------------
// Libraries

library get_new_lib(const std::string& file_name, const std::string& directory);
const std::string& get_library_file_name(const library& l);
// The file name without its extension (the whole name when it has none).
std::string get_library_name(const library& l);
const std::vector<std::string>& get_library_macros(const library& l);
bool libraries_mem(const std::string& name, const std::vector<library>& libraries);
// The directory of the first library of that name; Not_found when none.
std::string get_library_directory(const std::string& name, const std::vector<library>& libraries);
// -1, 0 or 1 by the byte-wise order of the file names.
int libraries_compare(const library& a, const library& b);
std::vector<library> libraries_add(const library& l, std::vector<library> libraries);
// The list without every library of the same file name.
std::vector<library> libraries_remove(const library& l, const std::vector<library>& libraries);
// Registers an included library once, with the macro files of the library
// and of its operator and medium definitions (which must be loaded first).
void add_library(const std::string& name, const std::string& directory);
void remove_library(const library& l);
std::vector<std::string> included_libraries();
std::vector<library> included_libraries_except(const std::string& name);
const std::vector<library>& get_app_libraries();
bool is_included_library(const std::string& name);
// Something outside the library uses it: an architecture of another library
// through its references, or the definition model.
bool is_referenced_library(const std::string& name);
bool is_algorithm_library(const std::string& name);
std::vector<std::string> get_library_operators(const std::string& name);
std::vector<std::string> get_library_media(const std::string& name);

// Empties the current application (the hooks keep their contents).
void close();

}  // namespace Application
