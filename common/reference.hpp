// References of the definition model.
//
// A reference is one use (call) of a definition inside the body of another
// definition, with its name, argument expressions, repetition factor, period
// and abstract flag. It always travels as the `Call` case of a body vertex
// (common/basictypes.hpp): every operation here takes or returns a vertex,
// and refuses the reference operations on the two boundary vertices.
//
// A reference points at the definition it calls and at the body that holds
// it without owning either; the definition model keeps them alive (see
// common/definition.hpp). The vertex co-owns the reference.
//
// This unit needs a few answers about definitions; it gets them through
// eight hook cells that the definitions unit fills at start-up
// (`Definition::init`). Until then every hook fails as an internal error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/basictypes.hpp"
#include "common/ordered_set.hpp"
#include "common/pmap.hpp"
#include "common/symbolic.hpp"

namespace Definition {
struct definition;
}

namespace Reference {

using Basictypes::vertex;

// The reference record; fields in this order.
struct reference {
  std::int64_t id;                          // never changes
  std::string name;
  Definition::definition* def = nullptr;    // the called definition, fixed
  Definition::def_body* container = nullptr;  // the body holding it, once added
  std::vector<Symbolic::expression> args;   // one per parameter of `def`
  Symbolic::expression rep_fact;            // the repetition factor
  bool abstract = false;
  std::int64_t period = 0;
  std::string description;
};

// The id of the first reference of the run: the smallest integer and the one
// after it are the ids of the boundary vertices.
inline constexpr std::int64_t first_id = Utils::min_int + 2;

// The value of an argument that nobody set: the float constant 0, printed
// "0".
const Symbolic::expression& default_arg();
const std::string& default_arg_string();

// ---------------------------------------------------------------------------
// Hooks filled by the definitions unit.

std::function<std::vector<std::string>(const Definition::definition&)>& get_params_hook();
std::function<bool(const Definition::definition&)>& is_atomic_hook();
std::function<void(const vertex&, Definition::definition&)>& add_caller_hook();
std::function<std::vector<vertex>(const Definition::definition&)>& get_callers_hook();
std::function<bool(const Definition::definition&)>& is_constant_hook();
std::function<bool(const Definition::definition&)>& is_delay_hook();
std::function<bool(const Definition::definition&)>& is_topmost_hook();
std::function<std::string(const Definition::definition&)>& to_interface_string_hook();

// ---------------------------------------------------------------------------
// Creation

struct create_options {
  std::optional<Symbolic::expression> rep_fact = std::nullopt;  // default the constant 1
  std::optional<std::int64_t> period = std::nullopt;            // default 0
  std::optional<bool> abstract = std::nullopt;                  // default false
};
// A new reference (next id, no container, empty description) wrapped as a
// `Call` vertex and entered in the callers of `def` (through the hook). The
// caller adds it to a body, which sets its container.
vertex create(const std::string& name, Definition::definition& def, std::vector<Symbolic::expression> args,
              const create_options& o = {});

struct with {
  std::optional<std::string> name = std::nullopt;
  Definition::definition* def = nullptr;  // null: v's
  std::optional<std::vector<Symbolic::expression>> args = std::nullopt;
  std::optional<Symbolic::expression> rep_fact = std::nullopt;
};
// A new `Call` vertex (next id, no container) with the given fields and v's
// for the others (abstract flag, period, description included). Not entered
// in any callers list.
vertex create_with(const with& w, const vertex& v);
// A new `Call` vertex with every field of v but the id and the container.
// Not entered in any callers list.
vertex copy(const vertex& v);

// The boundary vertices of a body and the tests of the vertex case.
vertex datap(Definition::def_body& b);
vertex datac(Definition::def_body& b);
bool is_call(const vertex& v);
bool is_datap(const vertex& v);
bool is_datac(const vertex& v);

// ---------------------------------------------------------------------------
// Reference operations: on a boundary vertex they raise
// Invalid_argument("Reference.get_name (DataProvider)") and the like.

const std::string& get_name(const vertex& v);
Definition::definition& get_def(const vertex& v);
const std::vector<Symbolic::expression>& get_args(const vertex& v);
std::int64_t get_period(const vertex& v);
const std::string& get_description(const vertex& v);
void set_name(const std::string& name, const vertex& v);
void set_args(std::vector<Symbolic::expression> args, const vertex& v);
void set_description(const std::string& text, const vertex& v);
void set_period(const vertex& v, std::int64_t period);
void set_abstract(const vertex& v);
void unset_abstract(const vertex& v);
// The container becomes the body.
void attach(const vertex& v, Definition::def_body& b);
void set_rep_fact(const Symbolic::expression& e, const vertex& v);
// The out-degree (in-degree) of v in its container's graph is not 0;
// Invalid_argument("Utils.do_or_fail") without container.
bool has_successors(const vertex& v);
bool has_predecessors(const vertex& v);

// ---------------------------------------------------------------------------
// Operations on every vertex

// The container of a `Call` (null when not added to a body yet); the body of
// a boundary vertex.
Definition::def_body* get_container(const vertex& v);
// The definition owning the container; null without container.
Definition::definition* get_parent_def(const vertex& v);
// The repetition factor of a `Call`; the constant 1 for the other cases.
Symbolic::expression get_rep_fact(const vertex& v);
// The vertex id in decimal.
std::string get_string_id(const vertex& v);
// False for the boundary vertices; otherwise the hooks' answer about the
// called definition.
bool is_atomic(const vertex& v);
bool is_constant(const vertex& v);
bool is_delay(const vertex& v);
// False for the boundary vertices; otherwise the abstract flag.
bool is_abstract(const vertex& v);

// f(v, dflt) for a `Call`, else dflt.
template <class F, class A>
A apply_to_ref_or_return_default(F f, const vertex& v, A dflt) {
  if (!v.is_call()) return dflt;
  return f(v, std::move(dflt));
}

// The graph of v's container (null when v has none).
const Basictypes::graph* container_graph(const vertex& v);

// acc = f(edge or vertex, acc) over the outgoing edges, incoming edges,
// successors or predecessors of v in its container's graph; a vertex without
// container gives the initial value.
template <class F, class A>
A fold_succ_e(F f, const vertex& v, A acc) {
  const Basictypes::graph* g = container_graph(v);
  return g == nullptr ? acc : g->fold_succ_e(f, v, std::move(acc));
}
template <class F, class A>
A fold_pred_e(F f, const vertex& v, A acc) {
  const Basictypes::graph* g = container_graph(v);
  return g == nullptr ? acc : g->fold_pred_e(f, v, std::move(acc));
}
template <class F, class A>
A fold_succ(F f, const vertex& v, A acc) {
  const Basictypes::graph* g = container_graph(v);
  return g == nullptr ? acc : g->fold_succ(f, v, std::move(acc));
}
template <class F, class A>
A fold_pred(F f, const vertex& v, A acc) {
  const Basictypes::graph* g = container_graph(v);
  return g == nullptr ? acc : g->fold_pred(f, v, std::move(acc));
}

// ---------------------------------------------------------------------------
// Containers keyed by vertex (vertex identity of Basictypes)

using Set = Utils::Make<vertex, Basictypes::Vertex_compare>;
template <class V>
using Table = std::unordered_map<vertex, V, Basictypes::Vertex_hash, Basictypes::Vertex_equal>;
template <class V>
using Map = Pmap::pmap<vertex, V, Basictypes::Vertex_compare>;

// ---------------------------------------------------------------------------
// The call hierarchy

// The number of call paths that lead to v from a reference held by no body:
// 1 for a vertex without container, else the sum over the callers of the
// definition owning the container (0 when it has none). Fails with a message
// naming the definitions when the call hierarchy has a cycle, and with
// Utils.Math.Integer_overflow when the count leaves the integer range.
std::int64_t called_nb(const vertex& v);
// The callers of the definition that owns v's container; empty without
// container.
Set get_parent_refs(const vertex& v);
// Whether the definition owning v's container is topmost;
// Invalid_argument("Utils.do_or_fail") without container.
bool is_topmost(const vertex& v);
// The references that lie in topmost definitions above v, climbing the call
// hierarchy level by level: v alone when its own definition is topmost. A
// reference held by no body (the main reference) is a top of its own. Fails
// with a message naming the definitions when the climb meets a cycle.
Set get_topmost_parent_refs(const vertex& v);

// "Reference: %s %s %s %s %s %s \n\n%s" with the name, the arguments between
// "<" and ">" (nothing without arguments), the description, the period, the
// repetition factor, the abstract flag and the called definition's interface
// text.
std::string to_string(const vertex& v);

}  // namespace Reference
