// The rules that the checked edits of one definition enforce: its
// references, ports and conditions.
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
#include <string>
#include <vector>

#include "common/basictypes.hpp"
#include "common/definition.hpp"
#include "common/nport.hpp"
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
// Pre-checks

namespace Pre {

// References.
void add_reference(const vertex& v, const opt_cond& c, const definition& container);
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

}  // namespace Post

}  // namespace Definition_chk
