// The hardware side of an application: operator definitions (kinds of
// processor, with their gates and the durations of the operations they run),
// medium definitions (kinds of communication link, with a bus type and
// transfer durations), and architectures, each a set of operator and medium
// references joined by connections through gates, with an optional main
// operator.
//
// Every definition and architecture lives in the current application
// (operator and medium definitions newest first, architectures in order of
// creation) and is named by (library, name), the library "" meaning the
// application file itself; references are named within their architecture.
// Lookups take the first match in list order. Failures are Failure texts
// raised before anything changes, except `architecture_create`, which keeps
// what it could add and reports every refused item at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/types.hpp"
#include "common/failure.hpp"

namespace Architecture {

using Types::name_pair;

// ((library, name) of an algorithm definition or a data type, duration).
using duration_entry = std::pair<name_pair, double>;

// An operator reference as the file reader gives it and the writers read it:
// (name, (definition library, definition name), position).
struct operator_reference_spec {
  std::string name;
  name_pair definition;
  Types::coord2d position = Types::No_coord{};
  auto operator<=>(const operator_reference_spec&) const = default;
};
// (name, (definition library, definition name), broadcast, position).
struct medium_reference_spec {
  std::string name;
  name_pair definition;
  bool broadcast = false;
  Types::coord2d position = Types::No_coord{};
  auto operator<=>(const medium_reference_spec&) const = default;
};
// A connection by names: operator reference, gate, medium reference.
struct connection_spec {
  std::string operator_name;
  std::string gate_name;
  std::string medium_name;
  auto operator<=>(const connection_spec&) const = default;
};

struct operator_definition_content_t {
  std::string library;
  std::string name;
  std::vector<Types::gate_spec> gates;  // in gate order, medium type first
  std::vector<duration_entry> durations;  // in table order
  std::string description;
  std::vector<Types::code_generation_phase> code_phases;
  bool operator==(const operator_definition_content_t&) const = default;
};
struct medium_definition_content_t {
  std::string library;
  std::string name;
  Types::bustype bus = Types::bustype::SamPP;
  std::vector<duration_entry> durations;  // ((data type library, data type name), duration), table order
  std::string description;
  bool operator==(const medium_definition_content_t&) const = default;
};
struct architecture_content_t {
  std::string library;
  std::string name;
  std::vector<operator_reference_spec> operators;
  std::string main_operator;  // "" when none
  std::vector<medium_reference_spec> media;
  std::vector<connection_spec> connections;
  Types::coord2d dimension = Types::No_coord{};
  std::string description;
  bool operator==(const architecture_content_t&) const = default;
};

// A data type has no transfer duration on a medium definition; the
// interactive program asks for it and runs the adequation again.
class Unable_To_Transfer : public Exception {
 public:
  Unable_To_Transfer(std::string type_name, Types::medium_definition_ptr medium)
      : type_name_(std::move(type_name)), medium_(std::move(medium)) {}
  std::string name() const override { return "Architecture.Unable_To_Transfer"; }
  std::vector<Arg> args() const override { return {Arg::text(type_name_), Arg::other()}; }
  // The sentence for the user: the type and the media of the main
  // architecture of that definition (by the definition's name when there
  // is none).
  std::string message() const override;
  const std::string& type_name() const { return type_name_; }
  const Types::medium_definition_ptr& medium() const { return medium_; }

 private:
  std::string type_name_;
  Types::medium_definition_ptr medium_;
};

// ===========================================================================
// Lookups, lists and accessors

// Failures "Operator <name> doesn't exist." and "Medium <name> doesn't
// exist.", after the architecture's lookup.
Types::operator_reference_ptr operator_reference(const std::string& library, const std::string& name,
                                                 const std::string& ref);
Types::medium_reference_ptr medium_reference(const std::string& library, const std::string& name,
                                             const std::string& ref);
// The main operator's name, "" when none.
std::string operator_main_get(const std::string& library, const std::string& name);
void operator_main_set(const name_pair& architecture, const std::string& ref);
void operator_main_clear(const std::string& library, const std::string& name);
// Makes the architecture the application's main one.
void archi_main_set(const name_pair& architecture);
bool archi_is_main(const std::string& library, const std::string& name);
std::vector<name_pair> architectures_list();
// Newest first.
std::vector<name_pair> operatortypes_list();
std::vector<name_pair> mediatypes_list();
// Reference names, in order.
std::vector<std::string> operators_list(const std::string& library, const std::string& name);
std::vector<std::string> media_list(const std::string& library, const std::string& name);
// The pairs of the empty library, order kept.
std::vector<name_pair> get_local_definitions(const std::vector<name_pair>& l);
const std::vector<Types::operator_reference_ptr>& get_processors(const Types::architecture_ptr& a);
void set_processors(const Types::architecture_ptr& a, std::vector<Types::operator_reference_ptr> l);
const std::string& get_processor_name(const Types::operator_reference_ptr& r);
void set_processor_name(const Types::operator_reference_ptr& r, std::string name);
std::int64_t get_processor_id(const Types::operator_reference_ptr& r);
void set_processor_id(const Types::operator_reference_ptr& r, std::int64_t id);
// (bus type of the reference's definition, looked up again by library and
// name, broadcast flag of the reference).
std::pair<Types::bustype, bool> bustype(const Types::medium_reference_ptr& r);
bool operator_has_code_phase(const Types::operator_reference_ptr& r, Types::code_generation_phase p);

// ===========================================================================
// Contents for the writers and the editors

operator_definition_content_t operator_definition_content(const Types::operator_definition& d);
medium_definition_content_t medium_definition_content(const Types::medium_definition& d);
operator_definition_content_t operator_definition_name_content(const std::string& library, const std::string& name);
medium_definition_content_t medium_definition_name_content(const std::string& library, const std::string& name);
operator_reference_spec operator_reference_content(const Types::operator_reference_ptr& r);
medium_reference_spec medium_reference_content(const Types::medium_reference_ptr& r);
operator_reference_spec operator_reference_name_content(const std::string& library, const std::string& name,
                                                        const std::string& ref);
medium_reference_spec medium_reference_name_content(const std::string& library, const std::string& name,
                                                    const std::string& ref);
architecture_content_t architecture_content(const Types::architecture& a);
architecture_content_t architecturename_content(const std::string& library, const std::string& name);

// Gates as files write them, (medium type, gate name), and as the model
// holds them.
std::vector<Types::gate> gates_of_string(const std::vector<Types::gate_spec>& l);
Types::gate_spec gate_content(const Types::gate& g);

// ===========================================================================
// Creation, modification and deletion

// Fails "Operator <name> already defined: ignoring second definition."
// (translated) when the library has one of that name.
void operator_definition_create(const std::string& library, const std::string& name,
                                const std::vector<Types::gate_spec>& gates,
                                const std::vector<duration_entry>& durations, const std::string& description,
                                const std::vector<Types::code_generation_phase>& code_phases);
// Fails "Medium <name> defined twice: ignoring second definition."
void medium_definition_create(const std::string& library, const std::string& name, Types::bustype bus,
                              const std::vector<duration_entry>& durations, const std::string& description);
// Delete the definition, its references in every architecture and their
// connections.
void operator_definition_delete(const std::string& library, const std::string& name);
void media_definition_delete(const std::string& library, const std::string& name);

// Fails "Architecture <name> defined twice : ignoring second definition."
// when it exists; otherwise appends the architecture, then adds what it can
// of its references, main operator and connections, and fails at the end
// with every refused item's text, each after a line feed.
void architecture_create(const std::string& library, const std::string& name,
                         const std::vector<operator_reference_spec>& operators, const std::string& main_operator,
                         const std::vector<medium_reference_spec>& media,
                         const std::vector<connection_spec>& connections, Types::coord2d dimension,
                         const std::string& description);
void architecture_delete(const std::string& library, const std::string& name);

// Fails "Operator reference <name> defined twice : ignoring second
// definition." (or "Medium reference ...") when the name is taken.
void operator_reference_add(const std::string& library, const std::string& name,
                            const operator_reference_spec& r);
void medium_reference_add(const std::string& library, const std::string& name, const medium_reference_spec& r);
// Renames a reference (its connections follow); a name another reference
// has is refused with the "defined twice" text of the addition.
void operator_reference_modify(const std::string& library, const std::string& name, const std::string& old_name,
                               const std::string& new_name);
void medium_reference_modify(const std::string& library, const std::string& name, const std::string& old_name,
                             const std::string& new_name);
// Remove the references of that name and their connections (and the main
// operator when it has that name).
void operator_reference_delete(const std::string& library, const std::string& name, const std::string& ref);
void medium_reference_delete(const std::string& library, const std::string& name, const std::string& ref);
void operator_move(const std::string& library, const std::string& name, const std::string& ref,
                   std::pair<std::int64_t, std::int64_t> delta);
void medium_move(const std::string& library, const std::string& name, const std::string& ref,
                 std::pair<std::int64_t, std::int64_t> delta);
void archi_dimension_window_change(const std::string& library, const std::string& name, std::int64_t width,
                                   std::int64_t height);
void medium_broadcast_change(const std::string& library, const std::string& name, const std::string& ref,
                             bool broadcast);
void media_bustype_change(const std::string& library, const std::string& name, Types::bustype bus);
void operator_modify_code_phases(const std::string& library, const std::string& name,
                                 std::vector<Types::code_generation_phase> phases);

// ===========================================================================
// Durations

// The duration of an algorithm on an operator definition; fails with "No
// duration specified for operation lib/name on operator P.\n" followed by
// the advice for library operations.
double operator_duration(const Types::operator_definition& d, const std::string& library, const std::string& name);
double operator_reference_duration(const Types::operator_reference_ptr& r, const std::string& library,
                                   const std::string& name);
// The transfer duration of one element; Unable_To_Transfer when absent.
double media_duration(const Types::medium_definition_ptr& d, const std::string& type_name);
double medium_reference_duration(const Types::medium_reference_ptr& r, const std::string& type_name);
// Durations are numbers of 0 or more (an infinite one: the operation or
// transfer cannot take place there). The creators and the functions below
// that take durations refuse a negative one (-0 and NaN included) before
// they change anything,
// with `check_durations`: "<kind> <definition>: the duration of <item> is
// <value>; a duration is a number of 0 or more." (kind "Operator" or
// "Medium").
void check_durations(const char* kind, const std::string& definition, const std::vector<duration_entry>& l);
// Store each entry, replacing an entry of the same key.
void operator_durations_add(const name_pair& definition, const std::vector<duration_entry>& l);
void medium_durations_add(const name_pair& definition, const std::vector<duration_entry>& l);
// Replace the whole table.
void operator_durations_save(const std::string& library, const std::string& name,
                             const std::vector<duration_entry>& l);
void medium_durations_save(const std::string& library, const std::string& name, const std::vector<duration_entry>& l);
// An algorithm definition renamed: on every operator definition, its
// duration moves to the new name, in its place in the table. What the table
// held under the new name (left by a definition no longer there: names are
// unique) takes the old one, so that renaming back restores both.
void operator_durations_rename(const std::string& library, const std::string& old_name, const std::string& new_name);
bool able_to_execute(const std::string& library, const std::string& name, const Types::operator_reference_ptr& r);
// The operator references of the architecture that can run the algorithm, in
// the architecture's order.
std::vector<Types::operator_reference_ptr> operators_able_to_execute(const std::string& arch_library,
                                                                    const std::string& arch_name,
                                                                    const std::string& library,
                                                                    const std::string& name);
// The average duration over every operator definition that has one; NaN
// when none has.
double operator_duration_average(const std::string& library, const std::string& name);
// Lists the local durations of the definition on the error stream.
void debug_opr_durations(const Types::operator_definition& d);

// ===========================================================================
// Connections, gates and links

// (allowed, reason): the rules of the editor and of the file reader, the
// first that applies giving the answer; the reason is "" when allowed.
std::pair<bool, std::string> connectable(const std::string& library, const std::string& name,
                                         const std::pair<std::string, std::string>& operator_gate,
                                         const std::string& medium);
// Appends the connection or fails "Can't create connection from P.g to m
// :\n" followed by the reason.
void connection_add(const std::string& library, const std::string& name, const connection_spec& c);
// The connection record, its members found by name in the two lists
// (Not_found when one is missing).
Types::connection connection_create(const connection_spec& c, const std::vector<Types::operator_reference_ptr>& oprs,
                                    const std::vector<Types::medium_reference_ptr>& media);
// Removes every connection matching the three names.
void connection_delete(const std::string& library, const std::string& name, const std::string& opr,
                       const std::string& gate, const std::string& medium);
connection_spec connection_content(const Types::connection& c);
// Rebuilds the definition's gate list (kept gates in their old order, then
// the new ones) and drops the connections through removed gates.
void operator_gates_save(const std::string& library, const std::string& name,
                         const std::vector<Types::gate_spec>& gates);
const std::string& gate_name(const Types::gate& g);
// Failure "Architecture.gate_of_gateoption" when absent.
const Types::gate& gate_of_gateoption(const std::optional<Types::gate>& g);
// One link per connection of the operator (medium), in connection order.
std::vector<Types::link> get_links_of_processor(const Types::architecture& a, const Types::operator_reference_ptr& r);
std::vector<Types::link> get_links_of_medium(const Types::architecture& a, const Types::medium_reference_ptr& r);
// The links the adequation last stored in the resource's reference.
const std::vector<Types::link>& get_neighbours_of_operator(const Types::operator_class& c);
bool operator_reference_equal(const Types::operator_reference_ptr& a, const Types::operator_reference_ptr& b);
bool medium_reference_equal(const Types::medium_reference_ptr& a, const Types::medium_reference_ptr& b);
// Same kind and same reference name.
bool operator_equal(const Types::operator_class& a, const Types::operator_class& b);
// A hash consistent with `operator_equal`.
std::size_t operator_hash(const Types::operator_class& c);
// The name of the resource's reference.
const std::string& operator_class_name(const Types::operator_class& c);

}  // namespace Architecture
