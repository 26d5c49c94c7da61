// Definitions of the definition model.
//
// A definition is a named operation of the algorithm: a class (sensor,
// actuator, constant, function or delay), parameter names, interface ports in
// three directions, the code-generation phases of its code, a description,
// and an implementation made of one body, or of one body per value of a
// conditioning port. Every definition also keeps the list of the references
// that call it.
//
// A body holds one persistent graph (common/basictypes.hpp) of the
// references the definition calls, its two boundary vertices and the
// dependences between them; every edit replaces that graph value, and the
// body's automatic precedence edges are recomputed before it is next read.
//
// Ownership. The application (common/napp.hpp) owns its definitions through
// std::shared_ptr; a definition owns its bodies; a body's graph co-owns the
// references it holds (through their `Call` vertices). Every other link is a
// plain non-owning pointer or an observer: a reference's called definition
// and container, a body's owner, a boundary vertex's body, and a
// definition's callers list (which holds weak observers of the calling
// references: a reference that nothing holds any more drops out of it). The
// model keeps these links valid: a body that goes (a removed condition, a
// removed definition) takes its references out of the callers lists of the
// definitions they call. A definition's identity is its header id.
//
// Start-up: `Definition::init()` fills the hooks of the references unit and
// must run before the first reference is created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "common/basictypes.hpp"
#include "common/cond.hpp"
#include "common/dependency.hpp"
#include "common/nport.hpp"
#include "common/ordered_set.hpp"
#include "common/reference.hpp"
#include "common/types.hpp"

namespace Napp {
struct def_image;
struct body_image;
}  // namespace Napp

namespace Definition {

using Basictypes::dependence;
using Basictypes::graph;
using Basictypes::vertex;
using Cond::cond;
using Nport::nport;
using Nport::nport_dir;

// ---------------------------------------------------------------------------
// Data model

// The classes of a definition, fixed at creation. `Delay` carries the range
// of the application model's delay class, passed along untouched.
struct Sensor {};
struct Actuator {};
struct Constant {};
struct Function {};
struct Delay {
  Types::delay_range range;
};
using def_class = std::variant<Sensor, Actuator, Constant, Function, Delay>;

// "Sensor", "Actuator", "Constant", "Function", "Delay".
std::string string_of_def_class(const def_class& c);

struct def_header {
  std::int64_t id;  // never changes
  def_class cls;
  std::vector<Types::code_generation_phase> phases;
  std::string lib;  // "" for a local definition
  std::string name;
  std::vector<std::string> params;
  std::vector<nport> in_ports;
  std::vector<nport> out_ports;
  std::vector<nport> io_ports;
  std::string description;
};

struct definition;

// The body of a definition: an id, the graph and the owning definition. The
// graph changes only through the body operations below, each of which
// leaves the automatic precedences to be recomputed: the recomputation runs
// when the graph is next read, so a run of edits with no read in between (a
// file being converted) costs one recomputation, and every read sees the
// graph that recomputing after each edit would give.
class def_body {
 public:
  def_body(std::int64_t id, definition* owner);
  def_body(const def_body&) = delete;
  def_body& operator=(const def_body&) = delete;

  const std::int64_t id;
  definition* const owner;
  // The graph with its automatic precedences up to date.
  const graph& get_graph() const;
  // The vertices, in increasing order; they do not depend on the automatic
  // edges, so reading them recomputes nothing.
  template <class F>
  void iter_vertex(F f) const {
    graph_.iter_vertex(f);
  }
  bool mem_vertex(const vertex& v) const { return graph_.mem_vertex(v); }

  // What the undo snapshots keep of the body (common/napp_image.cpp): the
  // last image taken, whether the body has changed since, and which
  // references were added, removed or edited since (`all_touched` when
  // that is not known one by one). Every change of the graph and every
  // setter of a held reference reports here, so that a snapshot after an
  // edit redoes only what changed.
  struct image_cache {
    std::shared_ptr<const Napp::body_image> image;
    bool current = false;
    bool all_touched = true;
    std::vector<vertex> touched;
  };
  mutable image_cache cache;

 private:
  friend struct body_access;
  mutable graph graph_;
  mutable bool stale_ = false;  // the automatic edges are to be recomputed
};

// One body, or one body per condition: the most recently added alternative
// first, all naming the same conditioning port.
struct Single {
  std::unique_ptr<def_body> body;
};
struct Conditioned {
  using alternative = std::pair<cond, std::unique_ptr<def_body>>;
  std::deque<alternative> alternatives;
  // The bodies by the value of their condition, so that a definition of
  // many alternatives finds one without a walk over all of them. Kept by
  // `add_front`, `add_back` and `erase`, the only ways the alternatives
  // change.
  // Points into `alternatives`, whose elements stay in place when one is
  // added at either end; an erase makes it anew.
  std::unordered_multimap<std::int64_t, const alternative*> by_value;

  void add_front(cond c, std::unique_ptr<def_body> b);
  void add_back(cond c, std::unique_ptr<def_body> b);
  void erase(std::deque<alternative>::iterator it);
};
using implementation = std::variant<Single, Conditioned>;

// The calling references of a definition, the most recently added first.
// Entries observe their references without owning them.
class callers_list {
 public:
  void push_front(const vertex& v);
  // Removes the first entry equal to v; false when there is none.
  bool remove(const vertex& v);
  // The live entries in list order.
  std::vector<vertex> to_vector() const;
  bool empty() const;

 private:
  struct entry {
    std::int64_t id;
    std::weak_ptr<Reference::reference> ref;
    std::size_t earlier;  // the entry of the same id before it, `none` when none
    bool removed;
  };
  void purge();
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  // Oldest first (the list reads from the end); a removed entry stays until
  // the next purge, with `removed` set.
  std::vector<entry> entries_;
  // Per reference id, its newest entry not removed; each entry links to the
  // entry of the same id before it.
  std::unordered_map<std::int64_t, std::size_t> latest_;
  std::size_t purge_at_ = 64;
};

struct definition {
  def_header header;
  implementation impl;
  callers_list callers;
  // The last image an undo snapshot took of the definition, and whether it
  // still shows the definition's header, bodies and callers: every change
  // clears `image_current` (common/napp_image.cpp).
  mutable std::shared_ptr<const Napp::def_image> image;
  mutable bool image_current = false;

  definition() = default;
  definition(const definition&) = delete;
  definition& operator=(const definition&) = delete;
};

// ---------------------------------------------------------------------------
// Start-up

// Fills the eight hooks of the references unit. Idempotent.
void init();

// ---------------------------------------------------------------------------
// Creation and header

// A new definition: next header id, phases by class (Sensor, Actuator,
// Delay: Init, Loop, End; Constant: Init; Function: Loop), one empty body,
// no caller, and the shared precedence input and output ports.
std::shared_ptr<definition> create(const std::string& lib, const std::string& name, const def_class& cls,
                                   const std::vector<std::string>& params);

const std::string& get_name(const definition& d);
const std::string& get_lib(const definition& d);
const std::vector<std::string>& get_params(const definition& d);
const std::vector<Types::code_generation_phase>& get_phases(const definition& d);
const std::string& get_description(const definition& d);
const def_class& get_class(const definition& d);
void set_name(const std::string& name, definition& d);
void set_phases(const std::vector<Types::code_generation_phase>& phases, definition& d);
void set_description(const std::string& text, definition& d);
// Pads (with the default argument) or cuts the argument list of every caller
// to the new number of parameters, then stores the names.
void set_params(const std::vector<std::string>& names, definition& d);
bool is_local(const definition& d);
// The name for a local definition, else "lib/name".
std::string get_fq_name(const definition& d);
bool is_delay(const definition& d);
bool is_constant(const definition& d);

// ---------------------------------------------------------------------------
// Ports (a port's direction is its own `dir` field)

using port_filter = std::function<bool(const nport&)>;

// Appends the port to the list of its direction.
void add_port(const nport& p, definition& d);
// Removes the port and cuts the dependences that use it, in the bodies of the
// callers (at the caller's end) and in d's own bodies (at the boundary
// vertex's end); the automatic precedences of the bodies touched are
// recomputed.
void remove_port(const nport& p, definition& d);
// Renames the port record in place, which every list, dependence label and
// condition holding it sees; the dependences that use it, at d's callers and
// in d's own bodies, are filed again under the new name.
void set_port_name(const std::string& name, const nport& p, definition& d);
void set_ports_by_dir(nport_dir dir, std::vector<nport> ports, definition& d);
const std::vector<nport>& get_ports_by_dir(nport_dir dir, const definition& d);
// (inputs, outputs, input-outputs), each in list order, keeping only the
// ports that the filter accepts when one is given.
std::tuple<std::vector<nport>, std::vector<nport>, std::vector<nport>> get_ports(const port_filter& filter,
                                                                                 const definition& d);
std::tuple<std::vector<nport>, std::vector<nport>, std::vector<nport>> get_ports(const definition& d);
// The port record is in the list of its direction (by id).
bool mem_port(const nport& p, const definition& d);
// The first port satisfying p, searching inputs, outputs, then
// input-outputs, each from its last port back; Not_found when none does.
nport find_port(const port_filter& p, const definition& d);
void iter_ports(const std::function<void(const nport&)>& f, const definition& d);
template <class F, class A>
A fold_ports(F f, A acc, const definition& d) {
  for (const auto* l : {&d.header.in_ports, &d.header.out_ports, &d.header.io_ports})
    for (const nport& p : *l) acc = f(std::move(acc), p);
  return acc;
}
bool exists_port(const port_filter& p, const definition& d);
// Some port other than the two precedence ports.
bool has_ports(const definition& d);
bool has_io_ports(const definition& d);

// ---------------------------------------------------------------------------
// Callers

// Puts v in front of d's callers (reached by the references unit through its
// hook when it creates a reference).
void add_caller(const vertex& v, definition& d);
// Removes the first caller equal to v; nothing when none is.
void remove_caller(const vertex& v, definition& d);
std::vector<vertex> get_callers(const definition& d);

// ---------------------------------------------------------------------------
// Identity: the header id.

bool equal(const definition& d1, const definition& d2);
int compare(const definition& d1, const definition& d2);
std::size_t hash(const definition& d);

struct Ptr_compare {
  int operator()(const definition* a, const definition* b) const {
    return a->header.id < b->header.id ? -1 : (a->header.id > b->header.id ? 1 : 0);
  }
};
struct Ptr_hash {
  std::size_t operator()(const definition* d) const { return hash(*d); }
};
struct Ptr_equal {
  bool operator()(const definition* a, const definition* b) const { return a->header.id == b->header.id; }
};
// Definitions in id order.
using Set = Utils::Make<definition*, Ptr_compare>;
template <class V>
using Table = std::unordered_map<const definition*, V, Ptr_hash, Ptr_equal>;

// ---------------------------------------------------------------------------
// The definition table: (library, name) -> definition. Entering a bound key
// hides the earlier binding without removing it; removing the key uncovers
// it. Iteration visits every binding, hidden ones included, in the order in
// which they were entered.

class def_table {
 public:
  // Binds (d's library, d's name) to d.
  void enter(std::shared_ptr<definition> d);
  // Removes the most recent binding of the key; nothing when unbound.
  void remove(const std::string& lib, const std::string& name);
  // Removes the most recent binding of d's key that binds d itself, and
  // gives back the owning handle (null when d is not bound).
  std::shared_ptr<definition> remove_binding_of(const definition& d);
  // The definition of the most recent binding; Not_found when unbound.
  definition& find(const std::string& lib, const std::string& name) const;
  // The same as an owning handle; null when unbound.
  std::shared_ptr<definition> find_opt(const std::string& lib, const std::string& name) const;
  bool exists_def(const std::function<bool(const definition&)>& p) const;
  void iter_def(const std::function<void(definition&)>& f) const;
  template <class F, class A>
  A fold_def(F f, A acc) const {
    for (const slot& s : slots_)
      if (s.def) acc = f(*s.def, std::move(acc));
    return acc;
  }
  // Every bound definition (hidden ones included) in iteration order.
  std::vector<std::shared_ptr<definition>> bindings() const;
  std::size_t size() const { return live_; }

 private:
  struct slot {
    std::pair<std::string, std::string> key;
    std::shared_ptr<definition> def;  // null once removed
  };
  struct key_hash {
    std::size_t operator()(const std::pair<std::string, std::string>& k) const;
  };
  void compact();
  std::vector<slot> slots_;
  std::unordered_map<std::pair<std::string, std::string>, std::vector<std::size_t>, key_hash> index_;
  std::size_t live_ = 0;
};

// ---------------------------------------------------------------------------
// Texts

// "Definition: %s %s %s %s": the name; "<p1, p2>" or nothing; "\n  Library: "
// and the library; the port sections ("Input ports:", "Output ports:",
// "I/O ports:"), each listing "type name[size]" per port.
std::string to_interface_string(const definition& d);

// ---------------------------------------------------------------------------
// Bodies

namespace Body {

// A new body of `owner`: next body id, a graph holding its `DataProvider` and
// `DataConsumer` vertices and no edge.
std::unique_ptr<def_body> create(definition& owner);

// The references of b (its `Call` vertices) in increasing vertex order.
template <class F, class A>
A fold_reference(F f, const def_body& b, A acc) {
  b.iter_vertex([&](const vertex& v) {
    if (v.is_call()) acc = f(v, std::move(acc));
  });
  return acc;
}
bool exists_reference(const std::function<bool(const vertex&)>& p, const def_body& b);
bool mem_reference(const vertex& v, const def_body& b);
// The first reference in increasing vertex order satisfying p; Not_found.
vertex find_reference(const std::function<bool(const vertex&)>& p, const def_body& b);
// The references, most recently created (highest id) first.
std::vector<vertex> get_references(const def_body& b);
// Attaches v to b, adds it to the graph and recomputes the automatic edges.
void add_reference(const vertex& v, def_body& b);
// Takes v out of its called definition's callers, removes it and its edges
// from the graph and recomputes the automatic edges; v's container stays.
void remove_reference(const vertex& v, def_body& b);
// Some edge joins d's source vertex to d's destination vertex.
bool mem_dependence(const dependence& d, const def_body& b);
// The first edge from u to w (in decreasing label order) whose ports compare
// equal to p and q; Not_found when there is none.
dependence find_dependence(const vertex& u, const nport& p, const vertex& w, const nport& q, const def_body& b);
// An iterate dependence turns both its ports into Iterate ports; removing one
// turns its destination port back to Data, and its source port too when no
// other iterate dependence leaves the same source end.
void add_dependence(const dependence& d, def_body& b);
void add_dependence_list(const std::vector<dependence>& l, def_body& b);
// `add_reference` for each reference, then `add_dependence` for each
// dependence, in list order, with one bulk build of the graph instead of one
// update per item: linear after a sort, for a body filled all at once (a
// file being converted). The lists are taken over.
void add_all(std::vector<vertex> refs, std::vector<dependence> deps, def_body& b);
void remove_dependence(const dependence& d, def_body& b);
void remove_dependence_list(const std::vector<dependence>& l, def_body& b);

}  // namespace Body

// ---------------------------------------------------------------------------
// Definition-level body operations. An optional condition selects the body:
// the single body of an unconditioned definition whatever the condition; for
// a conditioned one, the body of the first alternative whose condition has
// the same port content and value (Not_found when none), and
// Invalid_argument("Utils.do_or_fail") without condition.

using opt_cond = std::optional<cond>;

def_body& select_body(const opt_cond& c, const definition& d);
// As `select_body`, but a condition given to an unconditioned definition is
// an internal error.
def_body& get_impl(const opt_cond& c, const definition& d);
// The body of the first alternative with the same condition; Not_found.
def_body& find_impl(const cond& c, const Conditioned& alternatives);

// Walks over the bodies of d, in alternatives order.
void iter_impl(const std::function<void(def_body&)>& f, const definition& d);
void iter_implc(const std::function<void(const opt_cond&, def_body&)>& f, const definition& d);
template <class F, class A>
A fold_impl(F f, const definition& d, A acc) {
  iter_impl([&](def_body& b) { acc = f(b, std::move(acc)); }, d);
  return acc;
}
template <class F, class A>
A fold_implc(F f, const definition& d, A acc) {
  iter_implc([&](const opt_cond& c, def_body& b) { acc = f(c, b, std::move(acc)); }, d);
  return acc;
}

// Without condition: any body of d; with one: the selected body.
bool exists_reference(const std::function<bool(const vertex&)>& p, const opt_cond& c, const definition& d);
bool mem_reference(const vertex& v, const opt_cond& c, const definition& d);
vertex find_reference(const std::function<bool(const vertex&)>& p, const opt_cond& c, const definition& d);
// The references of the selected body, most recently created first.
std::vector<vertex> get_references(const opt_cond& c, const definition& d);
void iter_references(const std::function<void(const vertex&)>& f, const opt_cond& c, const definition& d);
template <class F, class A>
A fold_references(F f, const opt_cond& c, const definition& d, A acc) {
  for (const vertex& v : get_references(c, d)) acc = f(v, std::move(acc));
  return acc;
}
// f on the references of every body, each body newest first.
void iter_all_references(const std::function<void(const vertex&)>& f, const definition& d);
// Adds v to the selected body; then every caller of d held by no body (the
// main reference) takes d's hyper-period as its period (0 when none).
void add_reference(const vertex& v, const opt_cond& c, definition& d);
// Creates the reference (repetition factor 1, not abstract, the period) and
// adds it with `add_reference`.
vertex add_new_reference(const std::string& name, definition& called, std::vector<Symbolic::expression> args,
                         std::int64_t period, const opt_cond& c, definition& d);
void remove_reference(const vertex& v, const opt_cond& c, definition& d);
bool mem_dependence(const dependence& dep, const opt_cond& c, const definition& d);
dependence find_dependence(const vertex& u, const nport& p, const vertex& w, const nport& q, const opt_cond& c,
                           const definition& d);
void add_dependence(const dependence& dep, const opt_cond& c, definition& d);
void add_dependence_list(const std::vector<dependence>& l, const opt_cond& c, definition& d);
// `add_reference` for each (condition, reference), then `add_dependence` for
// each (condition, dependence), in list order; each body's graph is built
// once (`Body::add_all`). The lists are taken over.
void add_all(std::vector<std::pair<opt_cond, vertex>> refs, std::vector<std::pair<opt_cond, dependence>> deps,
             definition& d);
void remove_dependence(const dependence& dep, const opt_cond& c, definition& d);
void remove_dependence_list(const std::vector<dependence>& l, const opt_cond& c, definition& d);

// Every edge of the body given by `get_impl`, in dependence order.
template <class F, class A>
A fold_dependences(F f, const opt_cond& c, const definition& d, A acc) {
  return get_impl(c, d).get_graph().fold_edges_e(f, std::move(acc));
}
// The edges leaving the body's `DataProvider` whose source port compares
// equal to p: the inner uses of d's own input port p.
template <class F, class A>
A fold_port_succ_e(F f, const nport& p, const opt_cond& c, const definition& d, A acc) {
  def_body& b = get_impl(c, d);
  return b.get_graph().fold_succ_e(
      [&](const dependence& e, A a) { return Nport::equal(e.label.src, p) ? f(e, std::move(a)) : a; },
      Reference::datap(b), std::move(acc));
}
// The edges entering the body's `DataConsumer` whose destination port
// compares equal to p: the inner producers of d's own output port p.
template <class F, class A>
A fold_port_pred_e(F f, const nport& p, const opt_cond& c, const definition& d, A acc) {
  def_body& b = get_impl(c, d);
  return b.get_graph().fold_pred_e(
      [&](const dependence& e, A a) { return Nport::equal(e.label.dst, p) ? f(e, std::move(a)) : a; },
      Reference::datac(b), std::move(acc));
}
// The edges entering v in the selected body whose destination port compares
// equal to p, every class counted.
std::int64_t nb_predecessors(const vertex& v, const nport& p, const opt_cond& c, const definition& d);

// ---------------------------------------------------------------------------
// Condition alternatives

bool is_conditioning(const definition& d);
// The port of the first alternative's condition;
// Invalid_argument("get_conditioning_port") for an unconditioned definition.
nport get_conditioning_port(const definition& d);
bool is_conditioning_port(const nport& p, const definition& d);
// The conditions in alternatives order; empty when unconditioned.
std::vector<cond> get_conditions(const definition& d);
bool exists_condition(const std::function<bool(const cond&)>& p, const definition& d);
// The first condition satisfying p; Not_found when none does or when d is
// unconditioned.
cond find_condition(const std::function<bool(const cond&)>& p, const definition& d);
// An unconditioned definition's body becomes the body of c; otherwise a new
// empty body for c goes in front. Failure("add_condition: contition already
// exists") when c is there already.
void add_condition(const cond& c, definition& d);
// Drops the alternative of c with its body; the last remaining alternative
// turns d back into an unconditioned definition. The references of a dropped
// body leave the callers lists of the definitions they call.
// Invalid_argument("remove_condition: no such condition") for an
// unconditioned definition.
void remove_condition(const cond& c, definition& d);
// acc = f(condition, acc) per alternative; once without condition for an
// unconditioned definition.
template <class F, class A>
A fold_conditions(F f, const definition& d, A acc) {
  if (const auto* c = std::get_if<Conditioned>(&d.impl)) {
    for (const auto& alt : c->alternatives) acc = f(opt_cond(alt.first), std::move(acc));
    return acc;
  }
  return f(opt_cond(), std::move(acc));
}
// The condition after c, or before it when c is the last; absent when c is
// the only one; Failure("next_condition") when c is not a condition of d.
opt_cond next_condition(const cond& c, const definition& d);

// ---------------------------------------------------------------------------
// Queries

// The least common multiple of the periods of the references of every body
// (Utils.ppcm, so one period 0 gives 0); absent when no body holds a
// reference. Utils.Math.Integer_overflow when out of range.
std::optional<std::int64_t> get_hyper_period(const def_body& b);
std::optional<std::int64_t> get_hyper_period(const definition& d);
// Unconditioned, and its body's graph has no edge at all.
bool is_atomic(const def_body& b);
bool is_atomic(const definition& d);
// No body holds a caller of d.
bool is_topmost(const definition& d);
// The definitions called by the references of every body of d.
Set get_called_defs(const definition& d);
// The same, in decreasing id order.
std::vector<definition*> get_list_called_defs(const definition& d);
// Every definition reachable from d through references, each once: the
// direct callees first (decreasing id order), then the others in the order
// of discovery. Fails with a message naming the definitions when the call
// hierarchy below d has a cycle.
std::vector<definition*> get_all_called_defs(const definition& d);
// The definitions whose bodies hold a caller of d.
Set get_calling_defs(const definition& d);
// The references lying in topmost definitions above d (a caller held by no
// body, such as the main reference, counts as a top of its own); empty when
// no definition calls d. Fails with a message naming the definitions when
// the call hierarchy above d has a cycle.
Reference::Set get_topmost_callers(const definition& d);
// {d} when no definition calls d; otherwise the definitions holding the
// topmost callers of d, a top held by no body standing for the definition it
// calls.
Set get_topmost_calling_defs(const definition& d);
// "- " and one text per caller joined with "\n- ", newest first: "reference
// 'r' in definition 'lib/d'", or "entry point of the application" for a
// caller held by no body.
std::string get_callers_string(const definition& d);

// The ports of a definition examined by the consistency check: inputs and
// outputs without the precedence ports.
struct checked_ports {
  std::vector<nport> inputs;
  std::vector<nport> outputs;
};
// (warnings, errors) of one reference: its outputs and input-outputs that
// feed nothing are unused, its inputs and input-outputs that nothing feeds
// are undefined; iterate dependences do not count.
std::pair<std::string, std::string> check_reference(const graph& g, const vertex& v);
// (warnings, errors) of one body: the definition's inputs that nothing reads
// (the conditioning port of the body's condition excepted), its outputs that
// nothing feeds, then every reference in increasing vertex order.
std::pair<std::string, std::string> check_single_implementation(const checked_ports& ports, const opt_cond& c,
                                                                const def_body& b);
// The empty text for an atomic definition. Otherwise the warnings text
// "Warnings - definition %s: %s" (empty when there are none); errors raise a
// Failure "Errors - definition %s: %s".
std::string consistency_check(const definition& d);

// ---------------------------------------------------------------------------
// Automatic precedences

// The provider edge of v: DataProvider -> v on the precedence input port.
dependence datap_prec_e(def_body& b, const vertex& v);
// The consumer edge of v: v -> DataConsumer on the precedence output port.
dependence datac_prec_e(const vertex& v, def_body& b);
// g with the automatic precedence edges of body b recomputed from scratch.
graph update_precedences(def_body& b, const graph& g);
// The strongly connected components of g, each under its root vertex.
Reference::Table<Reference::Set> tarjan_scc(const graph& g);
enum class neighbours { Predecessors, Successors };
// Every neighbour (on the given side) of every member is a member.
bool is_closed_component_gen(neighbours side, const Reference::Set& component, const graph& g);
// The in-degree (out-degree) of v is 0.
bool need_datap_prec_e(const graph& g, const vertex& v);
bool need_datac_prec_e(const graph& g, const vertex& v);

}  // namespace Definition
