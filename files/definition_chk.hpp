// The rules that the checked edits of one definition enforce: its
// references, ports, conditions, dependences, parameters and durations.
//
// A check opens one error context naming the edit (a list check opens one
// for the list as a whole, then one per item) and registers in it every
// rule the edit would break, all of them, in the order given here; it never
// raises by itself. The operations of `Syscalls` raise what was registered
// (`Error::raise_all`) right after each check. A pre-check (`Pre`) runs
// before the model is touched and says whether the edit may go ahead; the
// post-check of the same name (`Post`) runs after it and tells whether the
// model operation had the expected effect.
//
// Conditions select one body of a conditioned definition (none for an
// unconditioned one). Rules that keep reference names unique look at every
// body of the definition; rules that need a reference to exist look at the
// body of the given condition only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/basictypes.hpp"
#include "common/definition.hpp"
#include "common/nport.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"
#include "files/error.hpp"
#include "files/syscalls.hpp"

namespace Definition_chk {

using Basictypes::vertex;
using Definition::definition;
using Definition::opt_cond;
using Nport::nport;
using Nport::nport_dir;

// ---------------------------------------------------------------------------
// Rules shared by the checks

// Some reference of the body of the condition (of any body without
// condition) is named `name`.
bool reference_name_exists(const std::string& name, const opt_cond& c, const definition& d);

// Whether `a` is `b` or is reached from `b` through the references of its
// bodies (atomic definitions are not entered): adding to `a` a reference to
// `b` would make a definition call itself. Each definition is visited once,
// from an explicit stack, so shared sub-definitions cost nothing more and a
// deep hierarchy cannot overflow the call stack.
bool is_called(const definition& a, const definition& b);

// The callers' period rule: the definition's hyper-period combined with a
// new period p must divide the period of every reference that calls it from
// another definition. Registers one message per caller that breaks it;
// nothing when the combined period is 0.
void check_add_respects_callers_period(const Error::error_ctx& ctx, std::int64_t period, const definition& container);

// The rules of any new reference (named `name`, calling `called`, of the
// period) in the body of the condition of `container`: unique name, no
// input-output port in the container, no recursion, a period that is 0 or
// positive, the callers' period rule when `check_callers`, and a period
// that is a multiple of the called definition's hyper-period.
void add_reference_common_checks(bool check_callers, const std::string& name, const definition& called,
                                 std::int64_t period, const Error::error_ctx& ctx, const opt_cond& c,
                                 const definition& container);

// The common rules, then the argument count against the called
// definition's parameters, in an `Add_new_reference` context of its own.
void add_new_reference_gen(bool check_callers, const std::string& name, const definition& called,
                           const std::vector<Symbolic::expression>& args, std::int64_t period, const opt_cond& c,
                           const definition& container);

// A new port of direction `added` cannot share its name with an existing
// port of direction `existing`: one input and one output may share a name,
// nothing else may.
bool conflicting_dirs_when_same_name(nport_dir added, nport_dir existing);

// An input port of type "int" named `name`: the only kind of port that may
// condition the alternatives of a definition.
bool is_int_input(const nport& p, const std::string& name);

// ---------------------------------------------------------------------------
// Dependences

// The periods that the period rule gives to delays and constants at the
// ends of dependences. A check only records them; the edit sets them once
// it is accepted, so a refused edit leaves every period as it was. The
// rules of later dependences of one check read the periods recorded for
// earlier ones.
class period_alignment {
 public:
  // v's period as the recorded changes leave it.
  std::int64_t period(const vertex& v) const;
  void set(const vertex& v, std::int64_t period);
  // Sets the recorded periods, in the order recorded.
  void apply() const;
  bool empty() const { return changes_.empty(); }

 private:
  std::vector<std::pair<vertex, std::int64_t>> changes_;
  Reference::Table<std::int64_t> latest_;
};

// What a dependence pre-check gives the edit: the warnings to show and the
// periods to set.
struct dependence_outcome {
  std::vector<Error::message> warnings;
  period_alignment alignment;
};

// Direction names in messages, several joined with " nor ".
std::string string_of_dirs(const std::vector<nport_dir>& dirs);
// The body of the condition holds a reference named `name`; registers the
// message otherwise.
bool exists_reference_with_name(const Error::error_ctx& ctx, const std::string& name, const opt_cond& c,
                                const definition& d);
// d has a port named `name` of one of the directions; registers the message
// otherwise.
bool exists_port_with_name_and_legal_dir(const Error::error_ctx& ctx, const std::string& name,
                                         const std::vector<nport_dir>& dirs, const definition& d);

// One end divides the other (neither is 0).
bool prds_are_mult(std::int64_t p1, std::int64_t p2);
// The integer ratio of the destination's period to the source's (the
// source's is not 0).
std::int64_t cmpt(std::int64_t dst, std::int64_t src);

// The six rules of one dependence, registered in `ctx` in this order: no
// input-output port in d, a legal source, a legal destination, a destination
// port not already fed, matching precedence ports and types, compatible
// periods. Returns the warning of the period rule, if any, and records its
// alignment.
std::optional<Error::message> check_simple(const Error::error_ctx& ctx, const Basictypes::dependence& dep,
                                           const opt_cond& c, const definition& d, period_alignment& alignment);
std::optional<Error::message> check_dpd_periods(const Error::error_ctx& ctx, const Basictypes::dependence& dep,
                                                const definition& d, period_alignment& alignment);
// The dependence would close a cycle: "[cycle]" (translated).
void check_dpd_cycle(const Error::error_ctx& ctx, const Basictypes::dependence& dep, const opt_cond& c,
                     definition& d);
// The six rules in a context of the dependence's own.
std::optional<Error::message> add_dpd(const Basictypes::dependence& dep, const opt_cond& c, const definition& d,
                                      period_alignment& alignment);

// ---------------------------------------------------------------------------
// Pre-checks

namespace Pre {

// References. `name_free` skips the name rule, for a caller that chose the
// name among the free ones.
void add_reference(const vertex& v, const opt_cond& c, const definition& container, bool name_free = false);
void add_new_reference(const std::string& name, const definition& called, const std::vector<Symbolic::expression>& args,
                       std::int64_t period, const opt_cond& c, const definition& container);
void add_reference_list(const std::vector<Syscalls::reference_spec>& specs, const definition& called, const opt_cond& c,
                        const definition& container);
void remove_reference(const vertex& v, const opt_cond& c, const definition& d);
// `remove_reference` for each vertex, each in its own context, the body's
// names read once.
void remove_references(const std::vector<vertex>& refs, const opt_cond& c, const definition& d);

// Ports: `add_new_port` is the rule set of one port.
void add_new_port(nport_dir dir, const std::string& name, const definition& d);
void add_port(const nport& p, const definition& d);
void add_port_list(const std::vector<Syscalls::port_spec>& specs, const definition& d);
void remove_port(const nport& p, const definition& d);

// Conditions: `add_condition` checks one alternative.
void add_condition(const Syscalls::condition_spec& spec, const definition& d);
void add_condition_list(const std::vector<Syscalls::condition_spec>& specs, const definition& d);

// Dependences. `build_dependence` raises at once when a named reference is
// missing (the port rules need it); `add_dependence` raises the six rules
// before it runs the cycle rule.
void build_dependence(const Syscalls::dependence_end_spec& src, const Syscalls::dependence_end_spec& dst,
                      const opt_cond& c, const definition& d);
// `search_cycle` false leaves the cycle rule out, for a caller that knows
// the dependence closes no cycle.
dependence_outcome add_dependence(const Basictypes::dependence& dep, const opt_cond& c, definition& d,
                                  bool search_cycle = true);
// The cycle search on all of them first (`Cycle_check::Cycle` goes on as
// it is), then the six rules of each in a context of its own.
dependence_outcome add_dependence_list(const std::vector<Basictypes::dependence>& deps, const opt_cond& c,
                                       definition& d);

// Parameters and durations.
void set_def_params(const std::vector<std::string>& names, const definition& d);
void set_durations_for_def(const definition& d, const std::vector<Syscalls::duration_spec>& durations);
// The entry's operator exists in the current application model.
void set_duration_for_def(const definition& d, const Syscalls::duration_spec& entry);

}  // namespace Pre

// ---------------------------------------------------------------------------
// Post-checks

namespace Post {

void add_reference(const vertex& v, const opt_cond& c, const definition& container);
void add_new_reference(const std::string& name, const definition& called, std::int64_t period,
                       const definition& container);
void add_reference_list(const std::vector<Syscalls::reference_spec>& specs, const definition& called,
                        const definition& container);
void remove_reference(const vertex& v, const opt_cond& c, const definition& d);
void remove_references(const std::vector<vertex>& refs, const opt_cond& c, const definition& d);

void add_new_port(const std::string& name, const definition& d);
void add_port(const nport& p, const definition& d);
void add_port_list(const std::vector<Syscalls::port_spec>& specs, const definition& d);
void remove_port(const nport& p, const definition& d);

void add_condition(const Syscalls::condition_spec& spec, const definition& d);
void add_condition_list(const std::vector<Syscalls::condition_spec>& specs, const definition& d);

void add_dependence(const Basictypes::dependence& dep, const opt_cond& c, const definition& d);
void set_def_params(const std::vector<std::string>& names, const definition& d);

}  // namespace Post

}  // namespace Definition_chk
