// The algorithm side of the application model.
//
// The file reader creates algorithm definitions here (sensors, actuators,
// constants, delays, internal definitions and hierarchical operations with
// their ports, references and dependences); the classic editors add, change
// and delete their parts; the writers and the editors read them back as
// content tuples. Every definition lives in the current application
// (application.hpp) and is named by (library, name); the empty library is the
// application file itself. An operation that names an absent definition
// fails with the message of `Application::get_algo_definition`.
//
// Adding checks before it changes anything: a refused port, reference or
// dependence leaves the definition as it was, periods included. A dependence
// is checked for the presence of its references and ports, the periods of
// its two ends, the classes and types of its ports, the single feeding of a
// destination, the exclusive source of an input/output port and, unless the
// caller skips it, a cycle through the definition's references; the cycle is
// only a warning (`Basic::Warning`, raised once the dependence is added).
//
// Periods: 0 is "no period"; a period is otherwise a positive integer. The
// hyper-period of a definition is the least common multiple of its
// references' periods; `init()` hands it to the current application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "application/types.hpp"
#include "common/symbolic.hpp"

namespace Algorithm {

using Types::algorithm_definition_ptr;
using Types::condition_type;
using Types::dependence_class;
using Types::dependence_ptr;
using Types::name_pair;
using Types::port_ptr;
using Types::reference_ptr;

// Fills the hyper-period hook of the current application with
// `get_hyper_period`. Both programs call it at start-up, before any
// application is read; calling it again changes nothing.
void init();

// ===========================================================================
// Tuples through which the reader, the writers and the editors see the model

// One end of a dependence: (reference name, port name). An empty reference
// name designates a port of the definition holding the dependence, any other
// a port of the definition called by that reference.
struct endpoint {
  std::string reference;
  std::string port;
  auto operator<=>(const endpoint&) const = default;
};

// A condition as (conditioning port name, value); the constant conditions
// read ("", 0) for false and ("", 1) for true.
struct condition_content {
  std::string port;
  std::int64_t value = 0;
  auto operator<=>(const condition_content&) const = default;
};

// A port pair of a repetition. The text "[n:a<-b]" of a reference holds the
// pair (a, b): from one repetition to the next, the data leaves by the
// called definition's output port a and comes back in by its input port b,
// which the model records as an `Iterate` dependence from the reference's
// port a to its own port b. Every reader and writer of repetition pairs goes
// through these two functions, so that the pair keeps one meaning.
struct iteration_ports {
  std::string output;  // the source of the Iterate dependence
  std::string input;   // its destination
  auto operator<=>(const iteration_ports&) const = default;
};
inline iteration_ports iteration_ports_of_pair(const std::pair<std::string, std::string>& p) {
  return {p.first, p.second};
}
inline std::pair<std::string, std::string> pair_of_iteration_ports(const iteration_ports& i) {
  return {i.output, i.input};
}

// A reference as callers give it (`reference_description`, with a condition)
// or read it (`reference_content`, with a condition content).
template <class Cond>
struct reference_tuple {
  std::string name;
  std::string library;     // of the called definition
  std::string definition;  // name of the called definition
  std::vector<Symbolic::expression> arguments_values;
  Cond condition{};
  Types::coord2d position = Types::No_coord{};
  std::optional<Types::repetition> repetition;
  std::string description;
  std::int64_t period = 0;
  bool abstract = false;
  bool operator==(const reference_tuple&) const = default;
};
using reference_description = reference_tuple<condition_type>;
using reference_content = reference_tuple<condition_content>;

// A dependence as callers give it (with a condition) or read it (with a
// condition content).
template <class Cond>
struct dependence_tuple {
  endpoint source;
  endpoint destination;
  dependence_class dpd_class = dependence_class::Data;
  Cond condition{};
  bool operator==(const dependence_tuple&) const = default;
};
using dependence_description = dependence_tuple<condition_type>;
using dependence_content = dependence_tuple<condition_content>;

// What the writers and the editors read of a definition. The ports are the
// records themselves; the processor types are not part of it.
struct definition_content {
  std::string library;
  std::string name;
  Types::algorithm_class algo_class;
  std::vector<std::string> arguments_names;
  std::vector<port_ptr> ports;
  std::vector<reference_content> references;    // in reference order
  std::vector<dependence_content> dependences;  // in dependence order
  Types::coord2d dimension = Types::No_coord{};
  std::string description;
  std::vector<Types::code_generation_phase> code_phases;
  // The port conditions of its bodies, in their order, also those of bodies
  // with no reference and no dependence (`algorithm_definition::conditions`).
  std::vector<condition_content> conditions;
};

// The repetition of a reference as the file grammar reads it: a factor
// alone, or a factor with its port pairs as written.
struct explicit_repetition {
  Symbolic::expression factor;
  std::vector<std::pair<std::string, std::string>> iterations;
};
using parsed_repetition = std::variant<Symbolic::expression, explicit_repetition>;

// A reference and a dependence of a body as the file grammar reads them.
struct file_reference {
  std::string name;
  name_pair definition;  // (library, name) of the called definition
  std::vector<Symbolic::expression> arguments_values;
  Types::coord2d position = Types::No_coord{};
  std::optional<parsed_repetition> repetition;
  std::string description;
  std::int64_t period = 0;
  bool abstract = false;
};
struct file_dependence {
  endpoint source;
  endpoint destination;
  dependence_class dpd_class = dependence_class::Data;
};
// One body of an operation: what exists under one condition.
struct body_item {
  condition_content condition;
  std::vector<file_reference> references;
  std::vector<file_dependence> dependences;
};

// ===========================================================================
// Creation of definitions

// Registers the definition (library, name) in the current application, then
// adds its two precedence ports, the given ports, the given references (each
// followed by the Iterate dependences of its repetition pairs) and the given
// dependences, without the cycle test. A definition of that library and name
// that exists already is refused at once ("Definition f defined twice:
// ignoring second definition."). Every other item is tried on its own: the
// messages of the refused ones are gathered, each after a line feed, into
// one Failure raised at the end, and the definition keeps what was added.
// The periods given are kept: the dependences are checked against them, and
// only the periods left at 0 are aligned, once all are in (see
// `detail::align_read_periods`), so that a definition written and read again
// comes back with the same periods.
void definition_create(const std::string& library, const std::string& name, Types::algorithm_class algo_class,
                       std::vector<std::string> arguments_names, const std::vector<port_ptr>& ports,
                       const std::vector<reference_description>& references,
                       const std::vector<dependence_description>& dependences, Types::coord2d dimension,
                       std::string description, std::vector<Types::code_generation_phase> code_phases);

// The creators of the file reader, one per class; code phases [Init] for a
// constant, [Init; Loop; End] for the others.
void constant_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                     const std::vector<port_ptr>& ports, Types::coord2d dimension, std::string description);
void internal_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                     const std::vector<port_ptr>& ports, Types::coord2d dimension, std::string description);
void sensor_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                   const std::vector<port_ptr>& ports, Types::coord2d dimension, std::string description);
void actuator_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                     const std::vector<port_ptr>& ports, Types::coord2d dimension, std::string description);
void delay_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                  const std::vector<port_ptr>& ports, Types::coord2d dimension, std::string description,
                  Types::delay_range range);
// An `Operation` whose references and dependences come from its bodies, each
// taking the condition of its body; repetitions follow `get_repetition`
// against the given ports. The port conditions of the bodies, an empty
// body's included, are kept in `algorithm_definition::conditions`.
void operation_create(const std::string& library, const std::string& name, std::vector<std::string> arguments_names,
                      const std::vector<port_ptr>& ports, std::vector<body_item> bodies,
                      Types::coord2d dimension, std::string description,
                      std::vector<Types::code_generation_phase> code_phases);

// Adds to the definition a new port built from `p` (its order: after every
// port of the definition; a data port of a delay becomes a delay port),
// then regroups the ports (In, Out, InOut) and renumbers each group.
// Refused: a second port of a name and direction; an InOut port beside an
// In port of its name, or in a definition that is not atomic; an In port
// beside an InOut port of its name; a second non-precedence port of a
// direction in a delay.
void port_add(const algorithm_definition_ptr& d, const port_ptr& p);

// The reference record of a description (the called definition looked up);
// nothing is added anywhere.
reference_ptr reference_create(const reference_description& r);
// Appends a reference to the definition (library, name). Refused: a second
// reference of a name; any reference in a definition with InOut ports; a
// period that is not a multiple of every non-zero period of the called
// definition's references.
void reference_add(const std::string& library, const std::string& name, const reference_description& r);

// The two precedence ports every definition receives, as fresh records.
port_ptr precedence_out_port();
port_ptr precedence_in_port();

// ===========================================================================
// Contents and lookups

// ("p", v) gives the condition on port p; ("", 0) and ("", 1) the constant
// conditions; ("", v) for any other v the condition on the unnamed port.
condition_type condition_create(const condition_content& c);
condition_content get_cnd_content(const condition_type& c);

reference_content get_rfc_content(const reference_ptr& r);
reference_content get_rfc_content_from_id(const std::string& library, const std::string& name,
                                          const std::string& reference);
template <class Cond>
const std::string& get_rfc_lib_from_cnt(const reference_tuple<Cond>& r) {
  return r.library;
}
template <class Cond>
const std::string& get_rfc_name_from_cnt(const reference_tuple<Cond>& r) {
  return r.definition;
}
template <class Cond>
std::int64_t get_rfc_period_from_cnt(const reference_tuple<Cond>& r) {
  return r.period;
}
std::int64_t get_rfc_period(const reference_ptr& r);

definition_content get_def_content(const algorithm_definition_ptr& d);
definition_content get_def_content_from_id(const std::string& library, const std::string& name);
// The content with only the references and dependences of that condition.
definition_content get_def_cnd_content_from_id(const std::string& library, const std::string& name,
                                               const condition_content& c);

// The first reference of that name; Failure "Internal error
// [Algorithm.find_reference]" when none.
reference_ptr find_reference(const std::string& reference, const algorithm_definition_ptr& d);
template <class Pred>
bool exists_reference(const algorithm_definition_ptr& d, Pred p) {
  for (const auto& r : d->references)
    if (p(r)) return true;
  return false;
}
const std::vector<reference_ptr>& get_references(const algorithm_definition_ptr& d);
void set_references(const algorithm_definition_ptr& d, std::vector<reference_ptr> references);
const std::vector<port_ptr>& get_ports(const algorithm_definition_ptr& d);
void set_ports(const algorithm_definition_ptr& d, std::vector<port_ptr> ports);
// The first port of that name, any direction; Failure "Internal error
// [Algorithm.find_port]" when none.
port_ptr find_port(const std::string& port, const algorithm_definition_ptr& d);

// Same library and name.
bool definition_equal(const algorithm_definition_ptr& a, const algorithm_definition_ptr& b);
bool is_atomic(const algorithm_definition_ptr& d);
// The definition has an InOut port of that name.
bool is_input_output(const std::string& library, const std::string& name, const std::string& port);
// The endpoint is an InOut port of the definition one of the references
// calls (false for an own port).
bool is_input_output_reference_port(const std::string& library, const std::string& name, const endpoint& e);
bool is_delay_reference(const std::string& library, const std::string& name, const std::string& reference);

// The port's eight fields, in field order.
Types::port get_prt_content(const port_ptr& p);
// (library, name) of the definition owning the endpoint's port.
name_pair get_prt_definition(const std::string& library, const std::string& name, const endpoint& e);
// (type name, class) of the first port of that name in the owning
// definition; Failure "Reference r has no port p." when none.
std::pair<std::string, Types::port_class> get_prt_info(const std::string& library, const std::string& name,
                                                       const endpoint& e);

// (library, name) of every algorithm definition, in application order.
std::vector<name_pair> get_definitions();
std::vector<name_pair> get_sorted_definitions();
// Those of the empty library.
std::vector<name_pair> get_local_definitions();
// For each local definition, the (library, name) of the definitions its
// references call, in reference order.
std::vector<std::pair<name_pair, std::vector<name_pair>>> get_local_references();
// The definitions, each after the definitions of the list it calls: in
// successive passes, every definition none of whose callees is left, in
// list order. Calls to definitions outside the list do not count.
// Definitions that call one another in a cycle cannot be ordered: Failure
// naming them.
std::vector<name_pair> sort_definitions(const std::vector<name_pair>& definitions,
                                        const std::vector<std::pair<name_pair, std::vector<name_pair>>>& calls);
// The definitions of the application file itself (empty library) that are
// not internal, in reverse application order; without the main algorithm;
// restricted to the atomic ones.
std::vector<algorithm_definition_ptr> get_user_algo_definitions();
std::vector<algorithm_definition_ptr> get_user_algo_definitions_except_main();
std::vector<algorithm_definition_ptr> get_user_atomic_algo_definitions();

// Printers: ["a"; "b"] gives "/a/b/", [] gives "/"; an endpoint "r.p", or
// "p" for an own port; the long form "current definition.p" for an own
// port.
std::string string_of_path(const std::vector<std::string>& names);
std::string string_of_port(const endpoint& e);
std::string string_of_port_long(const endpoint& e);

// ===========================================================================
// Dependences and conditions

// "Error on dependence s -> t detail", "Warning on dependence s -> t
// detail" (translated pieces).
std::string get_dpd_error_msg(const std::string& source, const std::string& destination, const std::string& detail);
std::string get_dpd_warning_msg(const std::pair<std::string, std::string>& ends, const std::string& detail);

// The dependence record with both ends resolved in the definition (own
// source ports are inputs, own destinations outputs; a reference's source
// is an output of its definition, its destination an input; an InOut port
// serves when the wanted direction is missing). Changes nothing.
dependence_ptr dependence_create(const dependence_description& dd, const algorithm_definition_ptr& d);
// Checks the dependence, then appends it to the definition (library, name)
// and spreads the periods of its ends. Returns the period warnings (none or
// one). A dependence that closes a cycle through the references is added,
// then reported by raising `Basic::Warning`, unless `skip_cycle_test`. A
// refused dependence changes nothing.
std::vector<std::string> dependence_add(const std::string& library, const std::string& name,
                                        const dependence_description& dd, bool skip_cycle_test);
dependence_content get_dpd_content(const dependence_ptr& dp);

// Whether a dependence from s to t may join the ports under the condition
// value, and the cycle warning or the refusal text.
std::pair<bool, std::string> connectable(const std::string& library, const std::string& name, std::int64_t value,
                                         const endpoint& s, const endpoint& t, bool skip_cycle_test);
// Whether the definition's dependences lead from the reference `from` to
// the reference `to` (a reference reaches itself); dependences into delay
// references are not followed, and a delay reference leads nowhere.
bool exists_path(const std::string& library, const std::string& name, const std::string& from, const std::string& to);

bool is_precedence(dependence_class c);
// Exactly one of the two is a precedence port.
bool classes_conflict(Types::port_class source, Types::port_class destination);
bool types_conflict(const std::string& a, const std::string& b);
// Some non-Iterate dependence of that condition value into the endpoint.
bool destination_conflict(const std::vector<dependence_content>& contents, std::int64_t value, const endpoint& e);
// Some dependence of that condition value from the endpoint.
bool source_conflict(const std::vector<dependence_content>& contents, std::int64_t value, const endpoint& e);
// Some dependence of that condition value from the endpoint into an InOut
// port of a reference.
bool source_conflict_with_io(const std::string& library, const std::string& name,
                             const std::vector<dependence_content>& contents, std::int64_t value, const endpoint& e);
// Failures of the checks of a new dependence: the definition has InOut
// ports; no reference of that name; no port of that name in the owning
// definition.
void check_dpd_io_ports(const std::pair<endpoint, endpoint>& ends, const algorithm_definition_ptr& d);
void check_reference(const std::string& library, const std::string& name, const std::string& description,
                     const std::string& reference, const std::vector<reference_ptr>& references);
void check_port(const algorithm_definition_ptr& d, const endpoint& e, const std::vector<reference_ptr>& references,
                const std::string& description);

// Removes every dependence of that condition into t, whatever its source;
// an own port at either end loses its period.
void dependence_delete(const std::string& library, const std::string& name, const endpoint& s, const endpoint& t,
                       const condition_content& c);

// (conditioning port, the values of the definition's conditions in
// increasing order), those of empty bodies included; ("", []) when nothing
// is conditioned.
std::pair<std::string, std::vector<std::int64_t>> get_conditions(const std::string& library, const std::string& name);
bool conditioned(const std::string& library, const std::string& name);
// Puts every reference and dependence of the definition under the condition,
// which becomes its one body.
void condition(const std::string& library, const std::string& name, const condition_content& c);
// Removes the references, then the dependences, of that condition, and the
// condition itself.
void condition_delete(const std::string& library, const std::string& name, const condition_content& c);
// The definition has an In port of that name carrying "int".
bool check_condition_port(const std::string& port, const algorithm_definition_ptr& d);

// ===========================================================================
// Periods, hyper-period and repetitions

// Least common multiple, 0 when a or b is 0. A negative period is refused
// (Failure); a result beyond the integer range raises
// `Utils::Math::Integer_overflow`.
std::int64_t calcul_ppcm(std::int64_t a, std::int64_t b);
// calcul_ppcm folded from the head; Invalid_argument "calcul_ppcm_list" for
// an empty list.
std::int64_t calcul_ppcm_list(const std::vector<std::int64_t>& periods);
// The periods of the references in order, then 1.
std::vector<std::int64_t> get_periods_list(const std::vector<reference_ptr>& references);
// 1 without references, 0 when a reference has no period, else the least
// common multiple of the periods.
std::int64_t get_hyper_period(const algorithm_definition_ptr& d);
// Every reference has period 0 or a positive period dividing p.
bool multiple(std::int64_t p, const std::vector<reference_ptr>& references);
bool is_periodic(std::int64_t period);
void set_period(const algorithm_definition_ptr& d, const std::string& reference, std::int64_t period);
bool references_a_constant(const std::string& reference, const algorithm_definition_ptr& d);
bool references_a_delay(const std::string& reference, const algorithm_definition_ptr& d);

// The repetition to store in a reference of a definition whose own ports are
// `ports`. While a file older than version 7 is read, a factor other than 1
// iterates over every port pair of `gather_inout_prt_names`, and a factor
// with port pairs is refused.
std::optional<Types::repetition> get_repetition(const std::optional<parsed_repetition>& parsed,
                                                const std::vector<port_ptr>& ports);
// (x, x) for every InOut port x and every port x followed in the list by a
// port of its name and the opposite direction; last found first.
std::vector<std::pair<std::string, std::string>> gather_inout_prt_names(const std::vector<port_ptr>& ports);
// "n" or "n:a<-b,c<-d".
std::string string_of_repetition(const Types::repetition& r);

// ===========================================================================
// Editing existing definitions

// Makes the definition the main algorithm; values whose number does not
// match its parameters are replaced by one 0 per parameter.
void algo_main_set(const name_pair& definition, std::vector<Symbolic::expression> values);
bool algo_is_main(const std::string& library, const std::string& name);
void algo_main_arguments_values_set(std::vector<Symbolic::expression> values);
void algo_arguments_names_set(const std::string& library, const std::string& name, std::vector<std::string> names);

// Renames the definition; refused when another one has the new name.
void definition_modify_name(const std::string& library, const std::string& old_name, const std::string& new_name);
void definition_modify_description(const std::string& library, const std::string& name, std::string text);
void definition_modify_code_phases(const std::string& library, const std::string& name,
                                   std::vector<Types::code_generation_phase> phases);
void algo_dimension_window_change(const std::string& library, const std::string& name, std::int64_t x, std::int64_t y);

// Renames the reference and replaces its argument values and period;
// refused when another reference has the new name.
void reference_modify(const std::string& library, const std::string& name, const std::string& old_reference,
                      const std::string& new_reference, std::vector<Symbolic::expression> values, std::int64_t period);
// Not_found when there is no such reference.
void reference_modify_description(const std::string& library, const std::string& name, const std::string& reference,
                                  std::string text);
void repetition_factor_modify(const std::string& library, const std::string& name, const std::string& reference,
                              std::optional<Types::repetition> repetition);
void ref_move(const std::string& library, const std::string& name, const std::string& reference,
              std::pair<std::int64_t, std::int64_t> delta);

// Renames the port of that direction and replaces its type, size and order
// (the list is not re-sorted); refused when another port of that direction
// has the new name; Not_found when there is no such port.
void port_modify(const std::string& library, const std::string& name, const std::string& old_port, Types::direction dir,
                 const std::string& new_port, std::string type_name, Symbolic::expression dim, std::int64_t order);
// Regroups the ports (In, Out, InOut) by order and renumbers each group.
void sort_ports(const algorithm_definition_ptr& d);
void port_move(const std::string& library, const std::string& name, const std::string& port, Types::direction dir,
               std::pair<std::int64_t, std::int64_t> delta);

// Removes the ports of that name (of every direction, or of the direction
// given) and every dependence on them, in the definition and in every
// definition calling it.
void port_delete(const std::string& library, const std::string& name, const std::string& port,
                 std::optional<Types::direction> dir = std::nullopt);
// Removes the references of that name and every dependence on them.
void ref_delete(const std::string& library, const std::string& name, const std::string& reference);
// Removes every reference to the definition (with their dependences), the
// definition itself, and the main algorithm when it was this one.
void algo_delete(const std::string& library, const std::string& name);

// For the path [library; definition; reference; ...], the pairs (parameter,
// global name) of the definitions along it, the deepest first; the global
// name of parameter a of a local definition f is "//f/a".
Symbolic::substitution globalvariablenames_of_localvariablenames(const std::vector<std::string>& path);
Symbolic::expression globalexpression_of_localexpression(const std::vector<std::string>& path,
                                                         const Symbolic::expression& e);
// The bindings (global parameter name, value) of the whole main algorithm;
// empty without one.
std::vector<std::pair<std::string, Symbolic::expression>> context_global();

}  // namespace Algorithm
