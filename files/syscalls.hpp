// The checked editing operations of the definition editor.
//
// Every change the definition editor makes to the definition model goes
// through these operations, which enforce the modelling rules before they
// touch anything. An operation with checks runs, in this order:
//   1. its pre-check (Definition_chk, Reference_chk, Nport_chk), which
//      registers every rule the edit would break in error contexts naming
//      the edit;
//   2. `Error::raise_all`: anything registered is raised as one
//      `Error::Corvane_error` and the model is left as it was;
//   3. the model operation;
//   4. its post-check, which compares the model with the expected effect;
//   5. `Error::raise_all` again: a post-check failure is raised the same way,
//      but the change stays applied.
// List operations check the list as a whole first (duplicates, rules on all
// items together) in a context of the list kind, then every item in a
// context of its own; the model then takes the items in list order. An empty
// list changes nothing. Exceptions other than the error reports pass
// through; the error registry is left empty in every case.
//
// The operations record no undo step and notify no window: after a
// successful return the editor reports the change with the kind given for
// the operation in `Reported`, which snapshots the application for undo; on
// `Error::Corvane_error` it prints the reports and reports nothing.
//
// The editor's dialogs hand these operations what the user typed, as the
// text-entry parsers (Nparse_cvn) return it: the specifications below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "application/types.hpp"
#include "common/basictypes.hpp"
#include "common/change.hpp"
#include "common/definition.hpp"
#include "common/nport.hpp"
#include "common/symbolic.hpp"
#include "common/types.hpp"
#include "files/error.hpp"

namespace Syscalls {

// A new reference: its name, argument expressions, repetition factor
// (none for 1) and period.
struct reference_spec {
  std::string name;
  std::vector<Symbolic::expression> args;
  std::optional<Symbolic::expression> rep;
  std::int64_t period = 0;
  friend bool operator==(const reference_spec&, const reference_spec&) = default;
};

// A new port: direction, data type name, size and name.
struct port_spec {
  Nport::nport_dir dir = Nport::nport_dir::In;
  std::string typ;
  Symbolic::expression size;
  std::string name;
  friend bool operator==(const port_spec&, const port_spec&) = default;
};

// A new condition: the name of the conditioning port and its value.
struct condition_spec {
  std::string port;
  std::int64_t value = 0;
  friend bool operator==(const condition_spec&, const condition_spec&) = default;
};

// One end of a new dependence: the reference's name, or none for a port of
// the definition itself, and the port's name.
struct dependence_end_spec {
  std::optional<std::string> reference;
  std::string port;
  friend bool operator==(const dependence_end_spec&, const dependence_end_spec&) = default;
};

// A new definition: its name and parameter names.
struct definition_spec {
  std::string name;
  std::vector<std::string> params;
  friend bool operator==(const definition_spec&, const definition_spec&) = default;
};

// The duration of a definition on an operator (library, name).
struct duration_spec {
  Types::name_pair opr;
  double duration = 0.0;
  friend bool operator==(const duration_spec&, const duration_spec&) = default;
};

// ---------------------------------------------------------------------------
// Operations

using Basictypes::vertex;
using Definition::definition;
using Definition::opt_cond;
using Nport::nport;
using Nport::nport_dir;

// References. A condition selects the body of a conditioned definition;
// reference names stay unique across all bodies.

// Adds an existing reference vertex to the body of the condition; its
// argument count is not examined.
void add_reference(const vertex& v, const opt_cond& c, definition& container);
// Creates a reference (repetition factor 1, not abstract) and adds it; the
// display position is not used. Returns its vertex.
vertex add_new_reference(const std::string& name, definition& called, std::vector<Symbolic::expression> args,
                         std::int64_t period, const opt_cond& c, const Types::coord2d& position, definition& container);
// One reference to `called` per spec, in list order.
void add_reference_list(const std::vector<reference_spec>& specs, definition& called, const opt_cond& c,
                        definition& container);
// Removes the references with their dependences, in list order (a vertex
// given twice is removed once). Every pre-check runs before anything is
// removed.
void remove_reference_list(const std::vector<vertex>& refs, const opt_cond& c, definition& d);
void set_reference_name(const std::string& name, const vertex& v);
// Also the arguments of the main reference.
void set_reference_args(std::vector<Symbolic::expression> args, const vertex& v);
// Pre-check only.
void set_reference_abstract(const vertex& v);
// Unchecked: any value is accepted, a negative period included.
void set_reference_rep_fact(const Symbolic::expression& e, const vertex& v);
void set_reference_period(const vertex& v, std::int64_t period);

// Ports and conditions.

void add_port(const nport& p, definition& d);
// One port (class Data, period 0), checked as a list of one.
void add_new_port(nport_dir dir, const std::string& name, const Symbolic::expression& size, const std::string& typ,
                  definition& d);
// One port per spec (class Data, period 0), in list order.
void add_port_list(const std::vector<port_spec>& specs, definition& d);
// Removes the ports with the dependences that use them, in list order (a
// port given twice is removed once). Every pre-check runs before anything is
// removed.
void remove_port_list(const std::vector<nport>& ports, definition& d);
// Renames the port record, which every list and dependence shares; the
// dependences that use it are filed again under the new name.
void set_port_name(const std::string& name, const nport& p, definition& d);
// Unchecked.
void set_port_size(const Symbolic::expression& size, const nport& p);
// One alternative per spec, conditioned by the input port of type "int" the
// spec names, in list order.
void add_condition_list(const std::vector<condition_spec>& specs, definition& d);

// ---------------------------------------------------------------------------
// The change kinds the definition editor reports after the operations.
// Operations missing here serve the compound edits, or have no caller.

namespace Reported {
inline constexpr Change::change add_reference_list = Change::change::add_references;
inline constexpr Change::change set_reference_name = Change::change::edit_reference_name;
inline constexpr Change::change set_reference_args = Change::change::edit_reference_arguments;
// `set_reference_args` on the main reference.
inline constexpr Change::change set_main_args = Change::change::edit_main_definition_arguments;
inline constexpr Change::change set_reference_abstract = Change::change::toggle_reference_abstract;
inline constexpr Change::change add_port_list = Change::change::add_ports;
inline constexpr Change::change set_port_name = Change::change::edit_port_name;
inline constexpr Change::change add_condition_list = Change::change::add_condition;
// `remove_reference_list` and `remove_port_list` run within these.
inline constexpr Change::change delete_selection = Change::change::delete_selection;
inline constexpr Change::change extract_as_superblock = Change::change::extract_as_superblock;
}  // namespace Reported

// ---------------------------------------------------------------------------
// The frame shared by the operations

namespace detail {

// Pre-check, raise, model operation, post-check, raise; returns what the
// model operation returns.
template <class Pre, class Op, class Post>
auto checked(Pre&& pre, Op&& op, Post&& post) -> std::invoke_result_t<Op&&> {
  Error::check(std::forward<Pre>(pre));
  if constexpr (std::is_void_v<std::invoke_result_t<Op&&>>) {
    std::forward<Op>(op)();
    Error::check(std::forward<Post>(post));
  } else {
    auto result = std::forward<Op>(op)();
    Error::check(std::forward<Post>(post));
    return result;
  }
}

}  // namespace detail

}  // namespace Syscalls
