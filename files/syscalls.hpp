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

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "application/types.hpp"
#include "common/basictypes.hpp"
#include "common/change.hpp"
#include "common/definition.hpp"
#include "common/dependency.hpp"
#include "common/napp_v.hpp"
#include "common/nport.hpp"
#include "common/pmap.hpp"
#include "common/reference.hpp"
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

// Dependences. A dependence joins (vertex, port) ends of one body: the call
// vertex of a reference with a port of the definition it calls, or the
// body's DataProvider vertex with one of the definition's own inputs, or its
// DataConsumer vertex with one of its own outputs.

// The directions a port may have at one end of a dependence: at a reference
// (the port belongs to the called definition), and at the definition's own
// port.
struct end_dirs {
  std::array<nport_dir, 2> at_reference;
  nport_dir at_own_port;
};
inline constexpr end_dirs src_dirs{{nport_dir::Out, nport_dir::InOut}, nport_dir::In};
inline constexpr end_dirs dst_dirs{{nport_dir::In, nport_dir::InOut}, nport_dir::Out};

// The dependence between the two typed ends in the body of the condition; a
// port is looked up among the inputs, then the outputs, then the
// input-outputs, keeping the first of an allowed direction. Pre-check only:
// nothing changes.
Basictypes::dependence build_dependence(const dependence_end_spec& src, const dependence_end_spec& dst,
                                        Nport::nport_class cls, const opt_cond& c, definition& d);
// Adds the dependence to the body of the condition, whose automatic
// precedences are then rebuilt. Returns the warnings of the period rule (a
// destination running at a multiple of the source's period). The periods
// that the rule gives to delays and constants at the ends are set only once
// the dependence is accepted.
std::vector<Error::message> add_dependence(const Basictypes::dependence& dep, const opt_cond& c, definition& d);
// `build_dependence`, then `add_dependence`.
std::vector<Error::message> add_dependence_from_spec(const dependence_end_spec& src, const dependence_end_spec& dst,
                                                     Nport::nport_class cls, const opt_cond& c, definition& d);
// Pre-check only. A cycle closed by the dependences together raises
// `Cycle_check::Cycle` as it is, with no error report.
std::vector<Error::message> add_dependence_list(const std::vector<Basictypes::dependence>& deps, const opt_cond& c,
                                                definition& d);
// Unchecked.
void remove_dependence_list(const std::vector<Basictypes::dependence>& deps, const opt_cond& c, definition& d);

// Definitions and the application. The application is the program-wide
// undoable object; its definitions are found afresh after an undo.

// One local definition of the class per spec, in list order.
void add_definition_list(const std::vector<definition_spec>& specs, const Definition::def_class& cls, Napp_v::t& app);
// Pre-check only.
definition& add_new_definition(const std::string& lib, const std::string& name, const Definition::def_class& cls,
                               const std::vector<std::string>& params, Napp_v::t& app);
// The main reference gets one argument 0 per parameter.
void set_as_main(definition& d, Napp_v::t& app);
void set_as_main_by_name(const std::string& lib, const std::string& name, std::vector<Symbolic::expression> args,
                         Napp_v::t& app);
// The durations of the definition on the operators (held by name in the
// application model) move to the new name with it.
void set_def_name(const std::string& name, definition& d, Napp_v::t& app);
// Pre-check only.
void set_def_description(const std::string& text, definition& d, Napp_v::t& app);
void set_def_params(const std::vector<std::string>& names, definition& d);
// The duration of d on each operator named, in the operator definitions of
// the current application model: any entry of the operator for d goes, and
// the new one is put first. Pre-check only; the change is not undoable.
void set_durations_for_def(const definition& d, const std::vector<duration_spec>& durations);

// ---------------------------------------------------------------------------
// Copies of a selection: paste and superblock extraction

// Copied reference vertices to their copies (by reference id), copied
// ports to theirs (by port id).
using ref_map = Reference::Map<vertex>;
using port_map = Nport::Map<nport>;
struct copy_maps {
  port_map ports;
  ref_map refs;
};

// No body of d holds a reference named `name`.
bool is_valid_ref_name(const definition& d, const std::string& name);
// d has no port named `name`, whatever its direction.
bool is_valid_prt_name(const definition& d, const std::string& name);
// The application holds no local definition named `name`.
bool is_valid_def_name(Napp_v::t& app, const std::string& name);
// `name` itself when `try_plain` holds and it is free, otherwise the first
// free one of name + suffix + "1", name + suffix + "2", ...
std::string propose_new_name_gen(bool try_plain, const std::string& suffix,
                                 const std::function<bool(const std::string&)>& is_free, const std::string& name);
// The first free name + suffix + k, k counting from `from`.
std::string propose_new_name_aux(const std::string& suffix, const std::function<bool(const std::string&)>& is_free,
                                 const std::string& name, std::int64_t from = 1);

// A deep copy of d and of everything it reaches (its bodies, references,
// ports and dependences, the definitions they call and the references that
// call them, with their bodies), with the ids and the sharing of the model;
// the copy shares nothing with the model, so edits on it leave the model
// untouched. The handle keeps the whole copy alive.
std::shared_ptr<definition> copy_def(definition& d);

// Inserts copies of the references, of the definition's own ports and of
// the dependences between them into the body of the condition of `target`,
// each reference and port under its own name when it is free there and
// otherwise under name + "_copy" + the first free number. Every insertion is
// a checked edit, tried first on `copy_def` of the target: a broken rule
// raises its report before the target changes. A dependence with an end
// outside the given references and ports fails with Not_found, the target
// unchanged.
copy_maps copy_subgraph(const std::vector<nport>& ports, const std::vector<vertex>& refs,
                        const std::vector<Basictypes::dependence>& deps, const opt_cond& c, definition& target);

// Where a dependence crosses the border of a selection: `Pred` enters it
// (its inner end is its destination), `Succ` leaves it (its source).
enum class direction { Pred, Succ };
// Dependence ends: by vertex, then port name, then port direction.
int compare(const Basictypes::end& a, const Basictypes::end& b);
struct End_compare {
  int operator()(const Basictypes::end& a, const Basictypes::end& b) const { return compare(a, b); }
};
using end_map = Pmap::pmap<Basictypes::end, nport, End_compare>;
// The non-automatic dependences of the body of the condition that enter
// (`Pred`) or leave (`Succ`) the selected references and ports, with their
// far end outside the selection.
Dependency::Set external_edges(const std::vector<vertex>& refs, const std::vector<nport>& ports, const opt_cond& c,
                               const definition& d, direction dir);
using crossing_fn = std::function<Dependency::Set(direction)>;
struct boundary {
  end_map ends;
  Dependency::Set crossing;
};
// Gives d (the superblock) one port per inner end of the crossing
// dependences of each direction, `Pred` then `Succ`, and the inner
// dependence joining it to the copy of that end.
std::pair<boundary, boundary> eta_convert_selection(definition& d, const copy_maps& maps, const crossing_fn& crossing);

struct superblock {
  copy_maps maps;
  Nport::Set inputs;   // the new input ports of the superblock reference
  Nport::Set outputs;  // its new output ports
  vertex reference;
};
// Extracts the selection of the body of the condition of `container` into a
// new local Function definition "superblock_defN" (N the first free
// number), called from the container by a new reference "superblockN" of
// the superblock's hyper-period, to which the crossing dependences are
// connected again. The selection stays in place: the caller removes it.
// When a step fails, everything the extraction did is undone before its
// failure goes on.
superblock make_super_bloc(const std::vector<nport>& ports, const std::vector<vertex>& refs,
                           const std::vector<Basictypes::dependence>& deps, const opt_cond& c, definition& container,
                           const Types::coord2d& position, Napp_v::t& app);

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
inline constexpr Change::change add_dependence = Change::change::add_dependence;
inline constexpr Change::change add_definition_list = Change::change::add_definitions;
inline constexpr Change::change set_as_main = Change::change::set_as_main;
inline constexpr Change::change set_def_name = Change::change::edit_definition_name;
inline constexpr Change::change set_def_params = Change::change::edit_definition_parameters;
// Not undoable: the durations live in the application model.
inline constexpr Change::change set_durations_for_def = Change::change::none;
inline constexpr Change::change copy_subgraph = Change::change::paste;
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

// `add_reference`, with the name rule left out when `name_free` holds: for
// copies named among the free names of the container.
void add_reference(const vertex& v, const opt_cond& c, definition& container, bool name_free);
// `add_dependence`, with the cycle rule left out when `search_cycle` is
// false: for the inside of a new superblock, which no reference calls yet
// and whose dependences copy those of an acyclic body.
std::vector<Error::message> add_dependence(const Basictypes::dependence& dep, const opt_cond& c, definition& d,
                                           bool search_cycle);

}  // namespace detail

}  // namespace Syscalls
