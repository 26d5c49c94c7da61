// The records and variants of the application model.
//
// The application model is what the application-file reader fills, what the
// classic editors edit and what the flattening, the adequation and the code
// generator read. Its records are mutable and shared by reference
// (std::shared_ptr to a struct): every reference to a definition points to
// the very same record, so a change of the record is seen through all of
// them; list fields are replaced as a whole. Deep copies are made only by the
// copy functions below.
//
// The algorithm side: algorithm definitions, their references (calls of other
// definitions), dependences between ports, conditions and repetitions. The
// architecture side: operator and medium definitions with their gates and
// duration tables, architectures of operator and medium references joined by
// connections, and the resources and links the adequation works on.
// Operation groups group references for placement constraints.
//
// The constant variants compare and sort by the order of their constructors.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "application/ordered_table.hpp"
#include "application/port.hpp"
#include "common/pool.hpp"
#include "common/symbolic.hpp"
#include "common/types.hpp"

namespace Types {

// ===========================================================================
// Algorithm side

enum class dependence_class { Strong_Precedence_Data, Precedence, Iterate, Weak_Precedence_Data, Data };

// The kind of an algorithm definition; only `Delay` carries data, the range
// of the delay.
struct Constant {
  auto operator<=>(const Constant&) const = default;
};
struct Sensor {
  auto operator<=>(const Sensor&) const = default;
};
struct Actuator {
  auto operator<=>(const Actuator&) const = default;
};
struct Operation {
  auto operator<=>(const Operation&) const = default;
};
struct Internal {
  auto operator<=>(const Internal&) const = default;
};
struct Delay {
  delay_range range;
  auto operator<=>(const Delay&) const = default;
  bool operator==(const Delay&) const = default;
};
using algorithm_class = std::variant<Constant, Sensor, Actuator, Operation, Internal, Delay>;

inline bool is_delay(const algorithm_class& c) { return std::holds_alternative<Delay>(c); }

// The condition under which a reference or a dependence exists in its
// definition: the definition's conditioning port carries a value, or the
// constant false (0) or true (1).
struct Port_condition {
  std::string port;
  std::int64_t value = 0;
  auto operator<=>(const Port_condition&) const = default;
};
struct Constant_condition {
  std::int64_t value = 1;
  auto operator<=>(const Constant_condition&) const = default;
};
using condition_type = std::variant<Port_condition, Constant_condition>;

struct algorithm_definition;
struct reference_type;
struct dependence_type;
using algorithm_definition_ptr = std::shared_ptr<algorithm_definition>;
using reference_ptr = std::shared_ptr<reference_type>;
using dependence_ptr = std::shared_ptr<dependence_type>;

// One end of a dependence: a port of the containing definition, or a port of
// the definition called by one of its references (the reference record
// itself and the called definition's port record).
struct Def_port {
  port_ptr port;
};
struct Ref_port {
  reference_ptr reference;
  port_ptr port;
};
using port_type = std::variant<Def_port, Ref_port>;

// The repetition of a reference: a number of repetitions, and possibly the
// (source port, destination port) pairs of the called definition joined from
// one repetition to the next.
struct Factor {
  Symbolic::expression factor;
  bool operator==(const Factor&) const = default;
};
struct Factor_with_iterations {
  Symbolic::expression factor;
  std::vector<std::pair<std::string, std::string>> iterations;
  bool operator==(const Factor_with_iterations&) const = default;
};
using repetition = std::variant<Factor, Factor_with_iterations>;

// A processor type name and its code, phase by phase.
using processor_type = std::pair<std::string, std::vector<std::pair<code_generation_phase, std::string>>>;

struct dependence_type {
  port_type source;
  port_type destination;
  dependence_class dpd_class = dependence_class::Data;
  condition_type condition = Constant_condition{1};
};

// A call of a definition inside another.
struct reference_type {
  std::string name;  // unique among the references of the containing definition
  std::int64_t period = 0;  // 0: no period
  algorithm_definition_ptr definition;  // shared with every other reference to it
  std::vector<Symbolic::expression> arguments_values;  // in parameter order
  condition_type condition = Constant_condition{1};
  coord2d position = No_coord{};
  std::optional<Types::repetition> repetition;  // absent: not repeated
  std::string description;
  bool abstract = false;
};

// New reference and dependence records: a large application holds one per
// task and per edge, so they come from pooled slots (the record and its
// counts in one slot) rather than one heap block each.
template <class... A>
reference_ptr make_reference(A&&... args) {
  return std::allocate_shared<reference_type>(Pool::allocator<reference_type>{}, std::forward<A>(args)...);
}
template <class... A>
dependence_ptr make_dependence(A&&... args) {
  return std::allocate_shared<dependence_type>(Pool::allocator<dependence_type>{}, std::forward<A>(args)...);
}

struct algorithm_definition {
  std::string library;  // "" for a definition of the application file itself
  std::string name;
  algorithm_class algo_class = Operation{};
  std::vector<std::string> arguments_names;
  // All In ports, then all Out ports, then all InOut ports, each group in
  // order and numbered from 0.
  std::vector<port_ptr> ports;
  std::vector<reference_ptr> references;    // in order of addition
  std::vector<dependence_ptr> dependences;  // in order of addition
  coord2d dimension = No_coord{};           // size of the editor window
  std::string description;
  std::vector<code_generation_phase> code_phases;
  std::vector<processor_type> processors;
  // The port conditions of the bodies the definition was created with, each
  // once, in their order: a body with no reference and no dependence has no
  // item to carry its condition, and is kept by this list alone.
  std::vector<Port_condition> conditions;

  algorithm_definition() = default;
  algorithm_definition(const algorithm_definition&) = default;
  algorithm_definition& operator=(const algorithm_definition&) = default;
  // Releases a long chain of definitions that only this one holds without
  // nesting one destructor call per level.
  ~algorithm_definition();
};

// A definition with no references and no dependences.
inline bool is_atomic(const algorithm_definition& d) { return d.dependences.empty() && d.references.empty(); }

// ---------------------------------------------------------------------------
// Deep copies; the value given is not changed.

// A new definition: library, name, class, parameter names and description
// shared; ports copied with `Port::copy`; every reference copied with
// `copy_reference_type` (so the whole tree of definitions below is copied,
// one copy per reference); every dependence copied with
// `copy_dependence_type`; processor types copied. A definition that calls
// itself, directly or through others, cannot be copied: Failure.
algorithm_definition_ptr copy_algorithm_definition(const algorithm_definition_ptr& d);
// A new reference whose called definition is deep-copied; the other fields
// shared.
reference_ptr copy_reference_type(const reference_ptr& r);
// A new dependence whose two ends are copied with `copy_port_type`.
dependence_ptr copy_dependence_type(const dependence_ptr& d);
// A copy of the port; a `Ref_port` keeps the reference record itself.
port_type copy_port_type(const port_type& p);
processor_type copy_processor_type(const processor_type& p);
// Copies of the definitions, and of every definition they call directly or
// through others, that keep the sharing of the originals: each definition,
// reference, dependence and port reached is copied once, a copied reference
// calls the copy of its callee, and a copied dependence ends at the copies of
// its ports and references. The copies of `ds`, in their order (a definition
// given twice, one copy twice). Linear in the size of what is reached, where
// `copy_algorithm_definition` of every definition of a chain of n calls makes
// n^2 / 2 copies; a definition that calls itself is copied with its cycle.
std::vector<algorithm_definition_ptr> copy_algorithm_definitions(const std::vector<algorithm_definition_ptr>& ds);
inline condition_type copy_condition_type(const condition_type& c) { return c; }
inline coord2d copy_coord2d(const coord2d& c) { return c; }
inline code_generation_phase copy_code_generation_phase(code_generation_phase p) { return p; }

// ===========================================================================
// Architecture side

// SAM point to point, SAM multipoint, RAM.
enum class bustype { SamPP, SamMP, Ram };

// A gate of an operator definition: its name and the name (without library)
// of the medium definition it accepts. Files and the editor give the two the
// other way round (`gate_spec`).
struct gate {
  std::string gate_name;
  std::string medium_type;
  auto operator<=>(const gate&) const = default;
};
// A gate as files and the editor write it: medium type name first.
struct gate_spec {
  std::string medium_type;
  std::string gate_name;
  auto operator<=>(const gate_spec&) const = default;
};

// (library, name) of a definition or an architecture.
using name_pair = std::pair<std::string, std::string>;

// Durations of algorithm definitions on an operator definition, keyed by
// (algorithm library, algorithm name); insertion order.
using operator_durations = Ordered_table::table<name_pair, double, Ordered_table::Pair_hash>;
// Transfer duration of one element of a data type on a medium definition,
// keyed by the data type name alone; the library travels with the entry.
struct medium_duration {
  double duration = 0.0;
  std::string library;
  bool operator==(const medium_duration&) const = default;
};
using medium_durations = Ordered_table::table<std::string, medium_duration>;

struct operator_definition {
  std::string library;
  std::string name;
  std::vector<gate> gates;  // in declaration order
  operator_durations durations;
  std::string description;
  std::vector<code_generation_phase> code_phases;
};
struct medium_definition {
  std::string library;
  std::string name;
  bustype bus = bustype::SamPP;
  medium_durations durations;
  std::string description;
};
using operator_definition_ptr = std::shared_ptr<operator_definition>;
using medium_definition_ptr = std::shared_ptr<medium_definition>;

// Structural equality: every field, the duration tables included.
bool operator==(const operator_definition& a, const operator_definition& b);
bool operator==(const medium_definition& a, const medium_definition& b);

struct operator_reference;
struct medium_reference;
using operator_reference_ptr = std::shared_ptr<operator_reference>;
using medium_reference_ptr = std::shared_ptr<medium_reference>;

// The resource an operation of the adequation graph is placed on. Two
// resources are equal when they are of the same kind and their references
// have the same name (`Architecture::operator_equal`).
struct Operator {
  operator_reference_ptr ref;
};
struct Medium {
  medium_reference_ptr ref;
};
using operator_class = std::variant<Operator, Medium>;

// One end of a link: a resource, with the gate for an operator.
struct endpoint {
  operator_class resource;
  std::optional<Types::gate> gate;
};
// A connection seen from one of its two ends: (this end, the other end).
using link = std::pair<endpoint, endpoint>;

struct operator_reference {
  std::string name;  // unique within its architecture
  operator_definition_ptr definition;
  coord2d position = No_coord{};
  std::int64_t id = -1;  // the adequation numbers the operators 0, 1, 2, ...
  std::vector<std::int64_t> distances;  // hops to each operator, by operator id
  std::vector<link> links;              // stored by the adequation
  double latest_end = 0.0;  // kept for the multi-period adequation
  double last_start = 0.0;
};
struct medium_reference {
  std::string name;
  medium_definition_ptr definition;
  bool broadcast = false;
  coord2d position = No_coord{};
  std::vector<std::int64_t> distances;
  std::vector<link> links;
};

struct connection {
  operator_reference_ptr opr;
  Types::gate gate;  // the gate value of the operator's definition
  medium_reference_ptr medium;
};

struct architecture {
  std::string library;
  std::string name;
  std::vector<operator_reference_ptr> operators;  // in order of addition
  operator_reference_ptr main_operator;           // none when null
  std::vector<medium_reference_ptr> media;
  std::vector<connection> connections;
  coord2d dimension = No_coord{};
  std::string description;
};
using architecture_ptr = std::shared_ptr<architecture>;

// Drops the links and distances the adequation stored in the architecture's
// references: links point back at references, and a reference that is
// dropped must not be kept alive by them.
void clear_links(architecture& a);

// ===========================================================================
// Operation groups

// Which operations of a referenced algorithm an attachment covers.
enum class attachtype { All, Reference, CondI, CondO, Explode, Implode };
// The fixed order of attach types used by searches.
inline constexpr attachtype all_attachtypes[] = {attachtype::All,   attachtype::Reference, attachtype::CondI,
                                                 attachtype::CondO, attachtype::Explode,   attachtype::Implode};

// The names of the references from the main algorithm down to a reference.
using ref_path = std::vector<std::string>;

struct og {
  std::string name;  // unique among the groups
  std::vector<std::pair<ref_path, attachtype>> references;  // in order of attachment
  bool tmp = false;  // a temporary group of the adequation
};
using og_ptr = std::shared_ptr<og>;

}  // namespace Types
