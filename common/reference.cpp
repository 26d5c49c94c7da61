/*
 * Builds the call vertices of the definition model, reads and changes the records behind them, and
 * answers questions about the call hierarchy above them. New records draw their id from one shared
 * counter and start without a container; attach then ties them to a body. Setters go through
 * to_change, so a body that holds the record is told before the write. The hierarchy queries climb
 * from a vertex to its container, to the owning definition, then to that definition's callers,
 * which come from a hook. The hook cells must therefore be filled before create or any such climb.
 */
#include "common/reference.hpp"

#include "common/definition.hpp"
#include "common/definition_internal.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"

namespace Reference {

namespace {

// One counter serves create, create_with and copy, so ids stay distinct across all three. It is
// built on first use, which avoids depending on the initialization order of other units.
Utils::Id_counter& counter() {
  static Utils::Id_counter c = Utils::create(first_id);
  return c;
}

// A hook cell whose initial content fails as an internal error.
template <class R, class... A>
std::function<R(A...)> unfilled(const char* name) {
  // The lambda keeps only the pointer, so `name` must outlive the hook; the cells below pass
  // string literals.
  return [name](A...) -> R { Definition::detail::internal_error("hook not filled", name); };
}

const char* case_name(const vertex& v) {
  return v.kind() == Basictypes::vertex_kind::DataProvider ? "DataProvider" : "DataConsumer";
}

// The reference of a `Call`; Invalid_argument("Reference.op (DataProvider)")
// and the like for a boundary vertex.
reference& ref_of(const vertex& v, const char* op) {
  if (!v.is_call() || v.ref() == nullptr) throw Invalid_argument(Printf::sprintf("%s (%s)", op, case_name(v)));
  // The record is mutable even through a const vertex, which is why the setters can take `const
  // vertex&`.
  return *v.ref();
}

}  // namespace

const Symbolic::expression& default_arg() {
  static const Symbolic::expression e = Symbolic::Float{0.0};
  return e;
}

const std::string& default_arg_string() {
  // Derived once from default_arg, so the text and the value cannot drift apart.
  static const std::string s = Symbolic::string_of_expression(default_arg());
  return s;
}

// Returns the cell itself, not a copy: the definitions unit fills it by assigning through this
// reference, and later calls see the new function. The other hook accessors work the same way.
std::function<std::vector<std::string>(const Definition::definition&)>& get_params_hook() {
  static auto h = unfilled<std::vector<std::string>, const Definition::definition&>("Reference.get_params_hook");
  return h;
}
std::function<bool(const Definition::definition&)>& is_atomic_hook() {
  static auto h = unfilled<bool, const Definition::definition&>("Reference.is_atomic_hook");
  return h;
}
std::function<void(const vertex&, Definition::definition&)>& add_caller_hook() {
  static auto h = unfilled<void, const vertex&, Definition::definition&>("Reference.add_caller_hook");
  return h;
}
std::function<std::vector<vertex>(const Definition::definition&)>& get_callers_hook() {
  static auto h = unfilled<std::vector<vertex>, const Definition::definition&>("Reference.get_callers_hook");
  return h;
}
std::function<bool(const Definition::definition&)>& is_constant_hook() {
  static auto h = unfilled<bool, const Definition::definition&>("Reference.is_constant_hook");
  return h;
}
std::function<bool(const Definition::definition&)>& is_delay_hook() {
  static auto h = unfilled<bool, const Definition::definition&>("Reference.is_delay_hook");
  return h;
}
std::function<bool(const Definition::definition&)>& is_topmost_hook() {
  static auto h = unfilled<bool, const Definition::definition&>("Reference.is_topmost_hook");
  return h;
}
std::function<std::string(const Definition::definition&)>& to_interface_string_hook() {
  static auto h = unfilled<std::string, const Definition::definition&>("Reference.to_interface_string_hook");
  return h;
}

vertex create(const std::string& name, Definition::definition& def, std::vector<Symbolic::expression> args,
              const create_options& o) {
  auto r = std::make_shared<reference>();
  r->id = counter()();
  r->name = name;
  // Only the address is kept, so `def` must outlive the record.
  r->def = &def;
  r->args = std::move(args);
  r->rep_fact = o.rep_fact.value_or(Symbolic::expression(Symbolic::Float{1.0}));
  r->abstract = o.abstract.value_or(false);
  r->period = o.period.value_or(0);
  vertex v = vertex::call(std::move(r));
  // Runs last, once the record is complete, because the hook receives the finished vertex. The
  // container is still null at this point.
  add_caller_hook()(v, def);
  return v;
}

namespace {
// These two fail with their qualified name alone.
const reference& ref_or_fail(const vertex& v, const char* op) {
  if (!v.is_call() || v.ref() == nullptr) throw Invalid_argument(op);
  return *v.ref();
}
}  // namespace

vertex create_with(const with& w, const vertex& v) {
  const reference& old = ref_or_fail(v, "Reference.create_with");
  auto r = std::make_shared<reference>();
  r->id = counter()();
  r->name = w.name.value_or(old.name);
  r->def = w.def != nullptr ? w.def : old.def;
  // An empty vector in `w.args` counts as given and clears the arguments; only an absent optional
  // keeps the old ones.
  r->args = w.args.value_or(old.args);
  r->rep_fact = w.rep_fact.value_or(old.rep_fact);
  // These three cannot be overridden through `w`. Fields are carried over one by one here, so a
  // field added to the record needs its own line, whereas copy picks it up by itself.
  r->abstract = old.abstract;
  r->period = old.period;
  r->description = old.description;
  return vertex::call(std::move(r));
}

vertex copy(const vertex& v) {
  const reference& old = ref_or_fail(v, "Reference.copy");
  auto r = std::make_shared<reference>(old);
  r->id = counter()();
  // Without this reset the copy would claim to lie in the old body, and its setters would notify
  // that body about a vertex it was never given.
  r->container = nullptr;
  return vertex::call(std::move(r));
}

vertex datap(Definition::def_body& b) { return vertex::data_provider(b); }
vertex datac(Definition::def_body& b) { return vertex::data_consumer(b); }
bool is_call(const vertex& v) { return v.kind() == Basictypes::vertex_kind::Call; }
bool is_datap(const vertex& v) { return v.kind() == Basictypes::vertex_kind::DataProvider; }
bool is_datac(const vertex& v) { return v.kind() == Basictypes::vertex_kind::DataConsumer; }

// The getters that return a reference point into the record, so the result lasts only as long as
// the record and shows later changes by the setters.
const std::string& get_name(const vertex& v) { return ref_of(v, "Reference.get_name").name; }
Definition::definition& get_def(const vertex& v) { return *ref_of(v, "Reference.get_def").def; }
const std::vector<Symbolic::expression>& get_args(const vertex& v) { return ref_of(v, "Reference.get_args").args; }
std::int64_t get_period(const vertex& v) { return ref_of(v, "Reference.get_period").period; }
const std::string& get_description(const vertex& v) { return ref_of(v, "Reference.get_description").description; }
namespace {
// The record of v, to be changed: the body holding it learns it, for the
// undo snapshots.
reference& to_change(const vertex& v, const char* op) {
  reference& r = ref_of(v, op);
  // A record not yet attached has no body to tell. The notice goes out on every setter call, even
  // when the new value equals the old one.
  if (r.container != nullptr) Definition::detail::reference_touched(v, *r.container);
  return r;
}
}  // namespace

void set_name(const std::string& name, const vertex& v) { to_change(v, "Reference.set_name").name = name; }
void set_args(std::vector<Symbolic::expression> args, const vertex& v) {
  to_change(v, "Reference.set_args").args = std::move(args);
}
void set_description(const std::string& text, const vertex& v) {
  to_change(v, "Reference.set_description").description = text;
}
void set_period(const vertex& v, std::int64_t period) { to_change(v, "Reference.set_period").period = period; }
void set_abstract(const vertex& v) { to_change(v, "Reference.set_abstract").abstract = true; }
void unset_abstract(const vertex& v) { to_change(v, "Reference.unset_abstract").abstract = false; }
void attach(const vertex& v, Definition::def_body& b) {
  // When the vertex moves from one body to another, to_change notifies the old one here, while
  // `container` still points to it; the new body is notified after the switch.
  reference& r = to_change(v, "Reference.attach");
  r.container = &b;
  Definition::detail::reference_touched(v, b);
  // The called definition's callers now lie in another body.
  if (r.def != nullptr) Definition::detail::definition_changed(*r.def);
}
void set_rep_fact(const Symbolic::expression& e, const vertex& v) {
  // Checked first so that a boundary vertex fails with the bare name, without the "(DataProvider)"
  // suffix that to_change would add.
  if (!v.is_call()) throw Invalid_argument("Reference.set_rep_fact");
  to_change(v, "Reference.set_rep_fact").rep_fact = e;
}

bool has_successors(const vertex& v) {
  // A boundary vertex fails here, before the container is looked at, so the two failures keep
  // distinct texts.
  const reference& r = ref_of(v, "Reference.has_successors");
  if (r.container == nullptr) throw Invalid_argument("Utils.do_or_fail");
  return r.container->get_graph().out_degree(v) != 0;
}

bool has_predecessors(const vertex& v) {
  const reference& r = ref_of(v, "Reference.has_predecessors");
  if (r.container == nullptr) throw Invalid_argument("Utils.do_or_fail");
  return r.container->get_graph().in_degree(v) != 0;
}

Definition::def_body* get_container(const vertex& v) { return v.is_call() ? v.ref()->container : v.body(); }

Definition::definition* get_parent_def(const vertex& v) {
  const Definition::def_body* b = get_container(v);
  return b == nullptr ? nullptr : b->owner;
}

Symbolic::expression get_rep_fact(const vertex& v) {
  if (!v.is_call()) return Symbolic::Float{1.0};
  return v.ref()->rep_fact;
}

std::string get_string_id(const vertex& v) { return std::to_string(Basictypes::get_id(v)); }

// The `&&` matters: a boundary vertex answers false without its record being read or the hook
// being called.
bool is_atomic(const vertex& v) { return v.is_call() && is_atomic_hook()(*v.ref()->def); }
bool is_constant(const vertex& v) { return v.is_call() && is_constant_hook()(*v.ref()->def); }
bool is_delay(const vertex& v) { return v.is_call() && is_delay_hook()(*v.ref()->def); }
bool is_abstract(const vertex& v) { return v.is_call() && v.ref()->abstract; }

const Basictypes::graph* container_graph(const vertex& v) {
  const Definition::def_body* b = get_container(v);
  return b == nullptr ? nullptr : &b->get_graph();
}

std::int64_t called_nb(const vertex& v) {
  const Definition::definition* top = get_parent_def(v);
  if (top == nullptr) return 1;
  // Must come before the walk: on a cycle, the definitions would keep pushing each other and the
  // loop would not end.
  Definition::detail::check_no_cycle_above(*top);
  // paths(d) = sum over the callers c of d of (1 when c is held by no body,
  // else paths(owner of c's body)); computed once per definition, children
  // before parents, with an explicit stack.
  std::unordered_map<const Definition::definition*, std::int64_t> paths;
  // The flag tells the two visits apart: false means the parents still have to be scheduled, true
  // means their counts are ready to be summed.
  std::vector<std::pair<const Definition::definition*, bool>> stack{{top, false}};
  while (!stack.empty()) {
    auto [d, expanded] = stack.back();
    stack.pop_back();
    // A definition reached through several callers can be on the stack more than once; later pops
    // find its count and stop here.
    if (paths.count(d) != 0) continue;
    const std::vector<vertex> callers = get_callers_hook()(*d);
    if (!expanded) {
      // Pushed back below its parents, so it is popped again only after they have been counted.
      stack.emplace_back(d, true);
      for (const vertex& c : callers)
        if (const Definition::definition* p = get_parent_def(c); p != nullptr && paths.count(p) == 0)
          stack.emplace_back(p, false);
      continue;
    }
    // Each addend fits in 64 bits and the sum is checked after every addition, so the wide type
    // cannot overflow before the check throws.
    __int128 n = 0;
    for (const vertex& c : callers) {
      const Definition::definition* p = get_parent_def(c);
      // If T is called once by a reference held by no body, paths(T) = 1. If T's body calls D
      // twice, paths(D) = 1 + 1 = 2. A definition called once in D and once in T then gets 2 + 1 =
      // 3.
      n += p == nullptr ? 1 : paths.at(p);
      if (n > Utils::max_int) throw Utils::Math::Integer_overflow();
    }
    paths[d] = static_cast<std::int64_t>(n);
  }
  return paths.at(top);
}

Set get_parent_refs(const vertex& v) {
  const Definition::definition* d = get_parent_def(v);
  if (d == nullptr) return Set();
  return Set::from_list(get_callers_hook()(*d));
}

bool is_topmost(const vertex& v) {
  const Definition::definition* d = get_parent_def(v);
  if (d == nullptr) throw Invalid_argument("Utils.do_or_fail");
  return is_topmost_hook()(*d);
}

namespace {
// A reference held by no body is a top of the hierarchy of its own.
bool is_top(const vertex& v) { return get_parent_def(v) == nullptr || is_topmost(v); }
}  // namespace

Set get_topmost_parent_refs(const vertex& v) {
  // The parent definition is dereferenced only when v is not a top, which rules out null.
  if (!is_top(v)) Definition::detail::check_no_cycle_above(*get_parent_def(v));
  return Definition::detail::topmost_parent_refs(v);
}

}  // namespace Reference

namespace Definition::detail {

// Does not report cycles itself; get_topmost_parent_refs checks for them first. Defined in this
// unit because it needs is_top, which is local to it.
Reference::Set topmost_parent_refs(const vertex& v) {
  using Reference::Set;
  if (Reference::is_top(v)) return Set::singleton(v);
  Set result;
  Set seen;  // vertices whose parents were taken already
  Set work = Reference::get_parent_refs(v);
  while (!work.is_empty()) {
    // Suppose v's definition is called by a, in a topmost definition, and by b, in a definition
    // called by c from a topmost one. The first round keeps a and climbs from b; the second keeps
    // c, giving {a, c}.
    auto [tops, others] = work.partition(Reference::is_top);
    result = result.union_(tops);
    // Subtract before adding to `seen`; in the other order nothing would be left to climb. Since
    // each vertex is expanded once, the loop ends even on a cycle.
    others = others.diff(seen);
    seen = seen.union_(others);
    work = others.map_union(Reference::get_parent_refs);
  }
  return result;
}

}  // namespace Definition::detail

namespace Reference {

std::string to_string(const vertex& v) {
  const reference& r = ref_of(v, "Reference.to_string");
  const std::string args = r.args.empty() ? "" : std::string("<") + Symbolic::string_of_expression_list(r.args) + ">";
  // Each labelled part brings its own leading newline, so without arguments the name is simply
  // followed by spaces before the line break.
  return Printf::sprintf("Reference: %s %s %s %s %s %s \n\n%s", r.name, args, "\n  Description: " + r.description,
                         std::string("\n  Period: ") + std::to_string(r.period),
                         std::string("\n  Repeat: ") + Symbolic::string_of_expression(r.rep_fact),
                         std::string("\n  Abstract: ") + (r.abstract ? "true" : "false"),
                         to_interface_string_hook()(*r.def));
}

}  // namespace Reference
