/*
 * Judges edits of a definition's references, ports and conditions, once before the edit is made
 * and once after. The checks before it test the rules of the model against the definition as it
 * still stands; those after it look again to see whether the edit took effect. Both only register
 * violations under an error context describing the edit, and nothing here raises them, so one call
 * can leave several errors for its caller to deal with. The rules of a new reference share facts
 * read once from the container and the called definition, which hold only while neither changes.
 */
#include "files/definition_chk.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "common/cond.hpp"
#include "common/reference.hpp"
#include "common/utils.hpp"

namespace Definition_chk {

namespace {

// r is a multiple of p (p not 0); a period of 0 is a multiple of anything.
// (Any r is a multiple of -1, which also keeps the smallest integer from
// overflowing the division.)
bool is_multiple(std::int64_t r, std::int64_t p) { return p == -1 || r % p == 0; }

constexpr const char* add_new_reference_bug = "There is probably a bug in the function Definition.add_new_reference";

// The names of the references of the body of the condition (of every body
// without condition).
std::unordered_set<std::string> body_reference_names(const opt_cond& c, const definition& d) {
  std::unordered_set<std::string> names;
  // Names go into a set, so the callers below can test many references against one pass over the
  // bodies.
  const auto add = [&](const vertex& v) { names.insert(Reference::get_name(v)); };
  if (c)
    Definition::iter_references(add, c, d);
  else
    Definition::iter_all_references(add, d);
  return names;
}

// Matches on the name alone, whatever the direction of the port.
bool has_port_named(const std::string& name, const definition& d) {
  return Definition::exists_port([&](const nport& p) { return p->name == name; }, d);
}

// Port and value must both match: x = 1 and x = 2 are two distinct conditions.
bool has_condition(const Syscalls::condition_spec& spec, const definition& d) {
  return Definition::exists_condition(
      [&](const Cond::cond& c) { return c.port->name == spec.port && c.value == spec.value; }, d);
}

// What the rules of a new reference read of its container and of the
// definition it calls, gathered once per check, so that a list of m
// references costs one pass over the model rather than m.
struct reference_facts {
  std::unordered_set<std::string> names;  // of the references of every body of the container
  bool io_ports;
  // True when the called definition is the container or reaches it through its own calls.
  bool recursive;
  // Constrains the new period only when present and not 0.
  std::optional<std::int64_t> called_hyper_period;
};

// The order of the arguments of `is_called` matters: it searches downwards from the called
// definition for the container. Adding to A a reference to B is recursive when B already leads to
// A; swapped, the test would instead refuse a second reference to a definition that A already
// calls.
reference_facts read_facts(const definition& called, const definition& container) {
  return reference_facts{body_reference_names(std::nullopt, container), Definition::has_io_ports(container),
                         is_called(container, called), Definition::get_hyper_period(called)};
}

// Each rule is tested on its own, so one bad reference may register several errors.
// `check_callers` is false for the members of a list, whose periods have been combined and
// compared with the callers once for the whole list.
void common_checks(const reference_facts& f, bool check_callers, const std::string& name, std::int64_t period,
                   const Error::error_ctx& ctx, const definition& container) {
  if (f.names.contains(name)) Error::register_(ctx, "The definition already contains a reference named " + name);
  if (f.io_ports) Error::register_(ctx, "You cannot add any reference to a definition containing IO ports");
  if (f.recursive) Error::register_(ctx, "Recursive definitions are not allowed");
  // A negative period is registered but does not stop the checks; those that follow still run with
  // it.
  if (period < 0) Error::register_(ctx, "The period must be 0 or a positive integer");
  if (check_callers) check_add_respects_callers_period(ctx, period, container);
  const std::optional<std::int64_t> hyper = f.called_hyper_period;
  // The test against 0 must come first, since `is_multiple` divides by the hyper period. With a
  // hyper period of 6, a period of 12 passes, 9 is refused (9 % 6 = 3), and 0 passes.
  if (hyper && *hyper != 0 && !is_multiple(period, *hyper))
    Error::register_(ctx,
                     "The period must be a multiple of the hyper period "
                     "of the referenced definition. Try " +
                         std::to_string(*hyper));
}

// Adds the parameter count to the common rules, under a context created for this one reference, so
// that in a list each error is tied to the reference it concerns.
void new_reference_checks(const reference_facts& f, bool check_callers, const std::string& name,
                          const definition& called, const std::vector<Symbolic::expression>& args, std::int64_t period,
                          const definition& container) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_new_reference{name, called, period, container});
  common_checks(f, check_callers, name, period, ctx, container);
  // Only the numbers of arguments and parameters are compared; no argument is evaluated. Three
  // arguments for two parameters give "2 parameters but reference is provided with 3 parameters."
  const std::size_t n = args.size();
  const std::size_t m = called.header.params.size();
  const std::string counts =
      std::to_string(m) + " parameters but reference is provided with " + std::to_string(n) + " parameters.";
  if (n > m) Error::register_(ctx, "The reference is applied to too many parameters. Definition expects " + counts);
  if (n < m) Error::register_(ctx, "The reference is applied to too few parameters. Definition expects " + counts);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared rules

bool reference_name_exists(const std::string& name, const opt_cond& c, const definition& d) {
  return Definition::exists_reference([&](const vertex& v) { return Reference::get_name(v) == name; }, c, d);
}

// True when a is b itself or can be reached from b through references. The search keeps its own
// stack instead of recursing, and ends even if the calls already form a cycle, because a
// definition enters the stack at most once.
bool is_called(const definition& a, const definition& b) {
  // b is marked from the start, so a cycle leading back to it does not queue it again.
  std::unordered_set<std::int64_t> visited{b.header.id};
  std::vector<const definition*> stack{&b};
  while (!stack.empty()) {
    const definition* d = stack.back();
    stack.pop_back();
    // Compared before the atomic test below, so that an atomic definition can itself be the one
    // found.
    if (Definition::equal(*d, a)) return true;
    if (Definition::is_atomic(*d)) continue;
    Definition::iter_impl(
        [&](Definition::def_body& body) {
          body.iter_vertex([&](const vertex& v) {
            if (!v.is_call()) return;
            const definition& callee = Reference::get_def(v);
            // Marked when pushed rather than when popped: a definition called from several places
            // is queued once.
            if (visited.insert(callee.header.id).second) stack.push_back(&callee);
          });
        },
        *d);
  }
  return false;
}

// The container's hyper period is combined with the new period, and the period of each reference
// calling the container must be a multiple of the result. If they combine to 12, a caller of
// period 24 passes and one of period 18 is refused (18 % 12 = 6). Each offending caller gets its
// own error.
void check_add_respects_callers_period(const Error::error_ctx& ctx, std::int64_t period, const definition& container) {
  const std::optional<std::int64_t> hyper = Definition::get_hyper_period(container);
  // A container without a hyper period brings no constraint, so the new period stands alone.
  const std::int64_t combined = hyper ? Utils::ppcm(*hyper, period) : period;
  // 0 constrains no caller, and it would be a division by zero in `is_multiple`.
  if (combined == 0) return;
  for (const vertex& r : Definition::get_callers(container)) {
    const definition* parent = Reference::get_parent_def(r);
    // A caller held by no definition is skipped; the message below also needs the parent's name. A
    // caller of period 0 passes, 0 being a multiple of any combined period.
    if (parent == nullptr || is_multiple(Reference::get_period(r), combined)) continue;
    Error::register_(ctx,
                     "Adding these references with these periods will make the hyper "
                     "period of the definition "
                     "incompatible with the period of one of its caller: reference " +
                         Reference::get_name(r) + " in definition " + Definition::get_fq_name(*parent));
  }
}

// Takes the caller's context instead of creating one, and reads the facts afresh on each call.
// Parameter counts are not compared on this path.
void add_reference_common_checks(bool check_callers, const std::string& name, const definition& called,
                                 std::int64_t period, const Error::error_ctx& ctx, const opt_cond& c,
                                 const definition& container) {
  (void)c;  // names are unique across every body, whatever the condition
  common_checks(read_facts(called, container), check_callers, name, period, ctx, container);
}

void add_new_reference_gen(bool check_callers, const std::string& name, const definition& called,
                           const std::vector<Symbolic::expression>& args, std::int64_t period, const opt_cond& c,
                           const definition& container) {
  (void)c;
  new_reference_checks(read_facts(called, container), check_callers, name, called, args, period, container);
}

// The direction must be exactly In, so an InOut port does not qualify, and the type must equal the
// default port type.
bool is_int_input(const nport& p, const std::string& name) {
  return p->dir == nport_dir::In && p->typ == Nport::default_port_type && p->name == name;
}

// Tells whether two ports of one name may not coexist. Only an In and an Out can share a name:
// with an In port x present, an Out x is accepted, while an In x or an InOut x conflicts.
bool conflicting_dirs_when_same_name(nport_dir added, nport_dir existing) {
  switch (added) {
    case nport_dir::In:
      return existing != nport_dir::Out;
    case nport_dir::Out:
      return existing != nport_dir::In;
    case nport_dir::InOut:
      return true;
  }
  // Reached only if `added` is none of the cases above; such a value counts as a conflict.
  return true;
}

// ---------------------------------------------------------------------------
// Pre-checks

namespace Pre {

// Must run before the vertex is put in the container: afterwards its own name would be found there
// and reported as a duplicate.
void add_reference(const vertex& v, const opt_cond& c, const definition& container) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_reference{v, container});
  add_reference_common_checks(true, Reference::get_name(v), Reference::get_def(v), Reference::get_period(v), ctx, c,
                              container);
}

void add_new_reference(const std::string& name, const definition& called, const std::vector<Symbolic::expression>& args,
                       std::int64_t period, const opt_cond& c, const definition& container) {
  add_new_reference_gen(true, name, called, args, period, c, container);
}

// Rules between members of the list are tested here, the others for each member. The definition
// does not change during the loop, so two new references both named r would each pass the name
// test alone; only the duplicate test sees them.
void add_reference_list(const std::vector<Syscalls::reference_spec>& specs, const definition& called, const opt_cond& c,
                        const definition& container) {
  (void)c;  // names are unique across every body, whatever the condition
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_reference_list{});
  if (Utils::has_duplicates([](const Syscalls::reference_spec& s) { return s.name; }, specs))
    Error::register_(ctx, "You are trying to create several references with the same name.");
  if (!specs.empty()) {
    std::vector<std::int64_t> periods;
    periods.reserve(specs.size());
    for (const Syscalls::reference_spec& s : specs) periods.push_back(s.period);
    // The periods are combined into one before meeting the callers, because the references will
    // stand in the container together: periods that suit a caller one by one may not suit it once
    // combined.
    check_add_respects_callers_period(ctx, Utils::ppcml(periods), container);
  }
  // Leaves before the facts are read, as gathering them walks the model.
  if (specs.empty()) return;
  const reference_facts f = read_facts(called, container);
  for (const Syscalls::reference_spec& s : specs)
    new_reference_checks(f, false, s.name, called, s.args, s.period, container);
}

void remove_reference(const vertex& v, const opt_cond& c, const definition& d) { remove_references({v}, c, d); }

// Membership is decided by name, within the body of the condition when one is given: a reference
// held only by another body is reported as not contained.
void remove_references(const std::vector<vertex>& refs, const opt_cond& c, const definition& d) {
  const std::unordered_set<std::string> names = body_reference_names(c, d);
  for (const vertex& v : refs) {
    const Error::error_ctx ctx = Error::create_error_ctx(Error::Remove_reference{v, d});
    const std::string& name = Reference::get_name(v);
    if (!names.contains(name)) Error::register_(ctx, "The definition does not contain any reference named " + name);
  }
}

void add_new_port(nport_dir dir, const std::string& name, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_new_port{name, d});
  const bool sensor = std::holds_alternative<Definition::Sensor>(d.header.cls);
  const bool actuator = std::holds_alternative<Definition::Actuator>(d.header.cls);
  // Testing for anything but Out refuses InOut as well as In on a sensor; the actuator's test
  // below mirrors it.
  if (sensor && dir != nport_dir::Out) Error::register_(ctx, "A sensor can't have input ports.");
  if (actuator && dir != nport_dir::In) Error::register_(ctx, "An actuator can't have output ports.");
  // The name alone is not a conflict; the directions decide, so an input and an output may share
  // it.
  if (Definition::exists_port(
          [&](const nport& p) { return p->name == name && conflicting_dirs_when_same_name(dir, p->dir); }, d))
    Error::register_(ctx, "The definition already contains a port named " + name + " with a conflicting direction");
  if (dir == nport_dir::InOut && !Definition::is_atomic(d))
    Error::register_(ctx, "IO ports can only be added to atomic definitions.");
}

void add_port(const nport& p, const definition& d) { add_new_port(p->dir, p->name, d); }

// Each port is checked against the definition as it is before the list is added, so repeats within
// the list need their own test. Its key includes the direction: an In x with an Out x passes, two
// In x are reported.
void add_port_list(const std::vector<Syscalls::port_spec>& specs, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_port_list{});
  if (Utils::has_duplicates([](const Syscalls::port_spec& s) { return std::make_pair(s.name, s.dir); }, specs))
    Error::register_(ctx,
                     "You are trying to add several ports with the same "
                     "name and direction.");
  for (const Syscalls::port_spec& s : specs) add_new_port(s.dir, s.name, d);
}

void remove_port(const nport& p, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Remove_port{p, d});
  if (!Definition::mem_port(p, d)) Error::register_(ctx, "The definition has no port named " + p->name);
}

void add_condition(const Syscalls::condition_spec& spec, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_condition{spec.port, spec.value});
  // The port is examined first. When it is missing, the comparison with the current conditioning
  // port is skipped, so a wrong name gives one error about the port rather than two.
  if (!Definition::exists_port([&](const nport& p) { return is_int_input(p, spec.port); }, d)) {
    Error::register_(ctx, "Definition " + d.header.name + " has no input port of type " + Nport::default_port_type +
                              " named " + spec.port);
  } else if (Definition::is_conditioning(d)) {
    // The conditioning port is read only once `is_conditioning` has answered true.
    const std::string current = Definition::get_conditioning_port(d)->name;
    if (current != spec.port)
      Error::register_(ctx,
                       "The definition has already several alternatives conditioned by "
                       "a different port named " +
                           current + ". You cannot have more than one conditioning port.");
  }
  // Tested whatever the outcome above, so a repeated condition is reported in addition to a port
  // error.
  if (has_condition(spec, d))
    Error::register_(ctx, "Condition " + spec.port + " = " + std::to_string(spec.value) +
                              " already exists in definition " + d.header.name);
}

// The definition is not changed between members, so clashes inside the list show only here. On a
// definition with no condition yet, x = 1 and y = 2 could each pass alone; together they would
// need two conditioning ports.
void add_condition_list(const std::vector<Syscalls::condition_spec>& specs, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_condition_list{});
  if (!Utils::all_same([](const Syscalls::condition_spec& s) { return s.port; }, specs))
    Error::register_(ctx, "Conditions must all refer to the same port");
  if (Utils::has_duplicates([](const Syscalls::condition_spec& s) { return std::make_pair(s.port, s.value); }, specs))
    Error::register_(ctx, "You are trying to create several times the same condition");
  for (const Syscalls::condition_spec& s : specs) add_condition(s, d);
}

}  // namespace Pre

// ---------------------------------------------------------------------------
// Post-checks

namespace Post {

// Looks for the vertex itself in the body of the condition, where `add_new_reference` below has
// only a name to look for.
void add_reference(const vertex& v, const opt_cond& c, const definition& container) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_reference{v, container});
  if (!Definition::mem_reference(v, c, container)) Error::register_(ctx, "There is probably a bug.");
}

void add_new_reference(const std::string& name, const definition& called, std::int64_t period,
                       const definition& container) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_new_reference{name, called, period, container});
  if (!reference_name_exists(name, std::nullopt, container)) Error::register_(ctx, add_new_reference_bug);
}

// Collects the names once, after the insertion, and compares each member with them; a missing one
// is registered under its own context.
void add_reference_list(const std::vector<Syscalls::reference_spec>& specs, const definition& called,
                        const definition& container) {
  if (specs.empty()) return;
  const std::unordered_set<std::string> names = body_reference_names(std::nullopt, container);
  for (const Syscalls::reference_spec& s : specs) {
    const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_new_reference{s.name, called, s.period, container});
    if (!names.contains(s.name)) Error::register_(ctx, add_new_reference_bug);
  }
}

void remove_reference(const vertex& v, const opt_cond& c, const definition& d) { remove_references({v}, c, d); }

// The reverse of the check before removal: each name must now be absent from the same body. The
// condition must therefore be the one the removal used, or another body is searched.
void remove_references(const std::vector<vertex>& refs, const opt_cond& c, const definition& d) {
  const std::unordered_set<std::string> names = body_reference_names(c, d);
  for (const vertex& v : refs) {
    const Error::error_ctx ctx = Error::create_error_ctx(Error::Remove_reference{v, d});
    if (names.contains(Reference::get_name(v)))
      Error::register_(ctx,
                       "The reference was not removed, there is probably a bug "
                       "in the function Definition.remove_reference");
  }
}

// Confirms that a port of this name exists, without comparing its direction.
void add_new_port(const std::string& name, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_new_port{name, d});
  if (!has_port_named(name, d))
    Error::register_(ctx, "The port " + name +
                              " was not added, there is probably a bug in the "
                              "function Definition.add_port");
}

void add_port(const nport& p, const definition& d) { add_new_port(p->name, d); }

void add_port_list(const std::vector<Syscalls::port_spec>& specs, const definition& d) {
  for (const Syscalls::port_spec& s : specs) add_new_port(s.name, d);
}

void remove_port(const nport& p, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Remove_port{p, d});
  if (Definition::mem_port(p, d)) Error::register_(ctx, "There is a probably a bug in the port removing function");
}

void add_condition(const Syscalls::condition_spec& spec, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_condition{spec.port, spec.value});
  if (!has_condition(spec, d)) Error::register_(ctx, "There is probably a bug.");
}

// Each condition is looked up separately, so each one that was not added gets its own error.
void add_condition_list(const std::vector<Syscalls::condition_spec>& specs, const definition& d) {
  for (const Syscalls::condition_spec& s : specs) add_condition(s, d);
}

}  // namespace Post

}  // namespace Definition_chk
