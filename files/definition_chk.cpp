#include "files/definition_chk.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "application/application.hpp"
#include "common/cond.hpp"
#include "common/cycle_check.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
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
  const auto add = [&](const vertex& v) { names.insert(Reference::get_name(v)); };
  if (c)
    Definition::iter_references(add, c, d);
  else
    Definition::iter_all_references(add, d);
  return names;
}

bool has_port_named(const std::string& name, const definition& d) {
  return Definition::exists_port([&](const nport& p) { return p->name == name; }, d);
}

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
  bool recursive;
  std::optional<std::int64_t> called_hyper_period;
};

reference_facts read_facts(const definition& called, const definition& container) {
  return reference_facts{body_reference_names(std::nullopt, container), Definition::has_io_ports(container),
                         is_called(container, called), Definition::get_hyper_period(called)};
}

// The same for one reference: of the names, only whether its own is taken
// (one scan that stops at the first match, no set built), and not even that
// when the caller chose the name free.
reference_facts read_facts(const std::string& name, const definition& called, const definition& container,
                           bool name_free = false) {
  reference_facts f{{}, Definition::has_io_ports(container), is_called(container, called),
                    Definition::get_hyper_period(called)};
  if (!name_free && reference_name_exists(name, std::nullopt, container)) f.names.insert(name);
  return f;
}

void common_checks(const reference_facts& f, bool check_callers, const std::string& name, std::int64_t period,
                   const Error::error_ctx& ctx, const definition& container) {
  if (f.names.contains(name)) Error::register_(ctx, "The definition already contains a reference named " + name);
  if (f.io_ports) Error::register_(ctx, "You cannot add any reference to a definition containing IO ports");
  if (f.recursive) Error::register_(ctx, "Recursive definitions are not allowed");
  if (period < 0) Error::register_(ctx, "The period must be 0 or a positive integer");
  if (check_callers) check_add_respects_callers_period(ctx, period, container);
  const std::optional<std::int64_t> hyper = f.called_hyper_period;
  if (hyper && *hyper != 0 && !is_multiple(period, *hyper))
    Error::register_(ctx,
                     "The period must be a multiple of the hyper period "
                     "of the referenced definition. Try " +
                         std::to_string(*hyper));
}

void new_reference_checks(const reference_facts& f, bool check_callers, const std::string& name,
                          const definition& called, const std::vector<Symbolic::expression>& args, std::int64_t period,
                          const definition& container) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_new_reference{name, called, period, container});
  common_checks(f, check_callers, name, period, ctx, container);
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

bool is_called(const definition& a, const definition& b) {
  std::unordered_set<std::int64_t> visited{b.header.id};
  std::vector<const definition*> stack{&b};
  while (!stack.empty()) {
    const definition* d = stack.back();
    stack.pop_back();
    if (Definition::equal(*d, a)) return true;
    if (Definition::is_atomic(*d)) continue;
    Definition::iter_impl(
        [&](Definition::def_body& body) {
          body.iter_vertex([&](const vertex& v) {
            if (!v.is_call()) return;
            const definition& callee = Reference::get_def(v);
            if (visited.insert(callee.header.id).second) stack.push_back(&callee);
          });
        },
        *d);
  }
  return false;
}

void check_add_respects_callers_period(const Error::error_ctx& ctx, std::int64_t period, const definition& container) {
  // Only callers held by a body are checked: without any, the hyper-period
  // is not worth its pass over the container.
  const std::vector<vertex> callers = Definition::get_callers(container);
  if (std::none_of(callers.begin(), callers.end(),
                   [](const vertex& r) { return Reference::get_parent_def(r) != nullptr; }))
    return;
  const std::optional<std::int64_t> hyper = Definition::get_hyper_period(container);
  const std::int64_t combined = hyper ? Utils::ppcm(*hyper, period) : period;
  if (combined == 0) return;
  for (const vertex& r : callers) {
    const definition* parent = Reference::get_parent_def(r);
    if (parent == nullptr || is_multiple(Reference::get_period(r), combined)) continue;
    Error::register_(ctx,
                     "Adding these references with these periods will make the hyper "
                     "period of the definition "
                     "incompatible with the period of one of its caller: reference " +
                         Reference::get_name(r) + " in definition " + Definition::get_fq_name(*parent));
  }
}

void add_reference_common_checks(bool check_callers, const std::string& name, const definition& called,
                                 std::int64_t period, const Error::error_ctx& ctx, const opt_cond& c,
                                 const definition& container, bool name_free = false) {
  (void)c;  // names are unique across every body, whatever the condition
  common_checks(read_facts(name, called, container, name_free), check_callers, name, period, ctx, container);
}

void add_new_reference_gen(bool check_callers, const std::string& name, const definition& called,
                           const std::vector<Symbolic::expression>& args, std::int64_t period, const opt_cond& c,
                           const definition& container) {
  (void)c;
  new_reference_checks(read_facts(name, called, container), check_callers, name, called, args, period, container);
}

bool is_int_input(const nport& p, const std::string& name) {
  return p->dir == nport_dir::In && p->typ == Nport::default_port_type && p->name == name;
}

bool conflicting_dirs_when_same_name(nport_dir added, nport_dir existing) {
  switch (added) {
    case nport_dir::In:
      return existing != nport_dir::Out;
    case nport_dir::Out:
      return existing != nport_dir::In;
    case nport_dir::InOut:
      return true;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Dependences

std::int64_t period_alignment::period(const vertex& v) const {
  const auto it = latest_.find(v);
  return it != latest_.end() ? it->second : Reference::get_period(v);
}

void period_alignment::set(const vertex& v, std::int64_t period) {
  if (this->period(v) == period) return;
  changes_.emplace_back(v, period);
  latest_[v] = period;
}

void period_alignment::apply() const {
  for (const auto& [v, p] : changes_) Reference::set_period(v, p);
}

std::string string_of_dirs(const std::vector<nport_dir>& dirs) {
  std::string s;
  for (const nport_dir dir : dirs) {
    if (!s.empty()) s += " nor ";
    switch (dir) {
      case nport_dir::In:
        s += "Input";
        break;
      case nport_dir::Out:
        s += "Output";
        break;
      case nport_dir::InOut:
        s += "Input/Ouput";
        break;
    }
  }
  return s;
}

bool exists_reference_with_name(const Error::error_ctx& ctx, const std::string& name, const opt_cond& c,
                                const definition& d) {
  if (reference_name_exists(name, c, d)) return true;
  Error::register_(ctx, "The definition does not contain any reference named " + name);
  return false;
}

bool exists_port_with_name_and_legal_dir(const Error::error_ctx& ctx, const std::string& name,
                                         const std::vector<nport_dir>& dirs, const definition& d) {
  if (Definition::exists_port(
          [&](const nport& p) { return p->name == name && std::find(dirs.begin(), dirs.end(), p->dir) != dirs.end(); },
          d))
    return true;
  Error::register_(ctx, "The definition has no " + string_of_dirs(dirs) + " port named " + name);
  return false;
}

bool prds_are_mult(std::int64_t p1, std::int64_t p2) { return is_multiple(p1, p2) || is_multiple(p2, p1); }

std::int64_t cmpt(std::int64_t dst, std::int64_t src) {
  // (-1 divides without overflowing the smallest integer.)
  if (src == -1) return dst == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -dst;
  return dst / src;
}

namespace {

using Basictypes::dependence;
using Nport::nport_class;

bool is_iterate(nport_class c) { return c == nport_class::Iterate; }

void check_dpd_io_ports(const Error::error_ctx& ctx, const definition& d) {
  if (Definition::has_io_ports(d)) Error::register_(ctx, I18n::transl("[I/O port(s)]"));
}

void check_dpd_src_port(const Error::error_ctx& ctx, const dependence& dep) {
  const nport_dir dir = dep.label.src->dir;
  if ((dir == nport_dir::In && !Reference::is_datap(dep.src)) || (dir == nport_dir::Out && Reference::is_datac(dep.src)))
    Error::register_(ctx, I18n::transl("[bad source]"));
}

void check_dpd_dst_port(const Error::error_ctx& ctx, const dependence& dep) {
  const nport_dir dir = dep.label.dst->dir;
  if ((dir == nport_dir::Out && !Reference::is_datac(dep.dst)) || (dir == nport_dir::In && Reference::is_datap(dep.dst)))
    Error::register_(ctx, I18n::transl("[bad destination]"));
}

// At most one dependence into a port, or two when exactly one of the new
// dependence and the port is of class Iterate (an iteration feeds the port
// back).
void check_dpd_destination(const Error::error_ctx& ctx, const dependence& dep, const opt_cond& c,
                           const definition& d) {
  if (Nport::is_precedence(dep.label.dst)) return;
  const std::int64_t n = Definition::nb_predecessors(dep.dst, dep.label.dst, c, d);
  const bool one_iterate = is_iterate(dep.label.cls) != is_iterate(dep.label.dst->cls);
  if (n >= 2 || (n == 1 && !one_iterate)) Error::register_(ctx, I18n::transl("[destination connected]"));
}

void check_dpd_prt_types(const Error::error_ctx& ctx, const dependence& dep) {
  const nport& src = dep.label.src;
  const nport& dst = dep.label.dst;
  if (Nport::is_precedence(src) != Nport::is_precedence(dst)) {
    Error::register_(ctx, I18n::transl("[only one precedence port]"));
  } else if (src->typ != dst->typ) {
    Error::register_(ctx, Printf::sprintf(I18n::ftransl("[different types %s VS %s]"), src->typ, dst->typ));
  }
}

bool is_constant_or_delay(const vertex& v) { return Reference::is_constant(v) || Reference::is_delay(v); }

}  // namespace

std::optional<Error::message> check_dpd_periods(const Error::error_ctx& ctx, const dependence& dep,
                                                const definition& d, period_alignment& alignment) {
  const vertex& src = dep.src;
  const vertex& dst = dep.dst;
  std::optional<std::int64_t> ratio;
  if (src.is_call() && dst.is_call()) {
    const std::int64_t p1 = alignment.period(src);
    const std::int64_t p2 = alignment.period(dst);
    if (p1 != 0 && p2 != 0) {
      if (prds_are_mult(p1, p2))
        ratio = cmpt(p2, p1);
      else
        Error::register_(ctx, I18n::transl("[bad periods]"));
    }
    if (is_constant_or_delay(src)) alignment.set(src, p2);
    if (Reference::is_delay(dst)) alignment.set(dst, p1);
  } else if (src.is_call()) {
    const std::int64_t ps = alignment.period(src);
    const std::int64_t pp = dep.label.dst->period;
    if (is_constant_or_delay(src)) alignment.set(src, pp);
    if (ps != 0) ratio = cmpt(pp, ps);
  } else if (dst.is_call()) {
    const std::int64_t pd = alignment.period(dst);
    const std::int64_t pp = dep.label.src->period;
    if (Reference::is_delay(dst)) alignment.set(dst, pp);
    if (pp != 0) ratio = cmpt(pd, pp);
  }
  if (!ratio || *ratio == 0 || *ratio == 1) return std::nullopt;
  return Error::get_dpd_warning_msg(
      dep, d,
      Printf::sprintf(I18n::ftransl("[destination %s increases to %s the original size]"),
                      Error::string_of_data(dst, dep.label.dst), std::to_string(*ratio)));
}

std::optional<Error::message> check_simple(const Error::error_ctx& ctx, const dependence& dep, const opt_cond& c,
                                           const definition& d, period_alignment& alignment) {
  check_dpd_io_ports(ctx, d);
  check_dpd_src_port(ctx, dep);
  check_dpd_dst_port(ctx, dep);
  check_dpd_destination(ctx, dep, c, d);
  check_dpd_prt_types(ctx, dep);
  return check_dpd_periods(ctx, dep, d, alignment);
}

void check_dpd_cycle(const Error::error_ctx& ctx, const dependence& dep, const opt_cond& c, definition& d) {
  try {
    Cycle_check::try_add_edge(dep, c, d);
  } catch (const Cycle_check::Cycle&) {
    Error::register_(ctx, I18n::transl("[cycle]"));
  }
}

std::optional<Error::message> add_dpd(const dependence& dep, const opt_cond& c, const definition& d,
                                      period_alignment& alignment) {
  return check_simple(Error::create_error_ctx(Error::Add_dependence{dep, d}), dep, c, d, alignment);
}

// ---------------------------------------------------------------------------
// Pre-checks

namespace Pre {

void add_reference(const vertex& v, const opt_cond& c, const definition& container, bool name_free) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_reference{v, container});
  add_reference_common_checks(true, Reference::get_name(v), Reference::get_def(v), Reference::get_period(v), ctx, c,
                              container, name_free);
}

void add_new_reference(const std::string& name, const definition& called, const std::vector<Symbolic::expression>& args,
                       std::int64_t period, const opt_cond& c, const definition& container) {
  add_new_reference_gen(true, name, called, args, period, c, container);
}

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
    check_add_respects_callers_period(ctx, Utils::ppcml(periods), container);
  }
  if (specs.empty()) return;
  const reference_facts f = read_facts(called, container);
  for (const Syscalls::reference_spec& s : specs)
    new_reference_checks(f, false, s.name, called, s.args, s.period, container);
}

void remove_reference(const vertex& v, const opt_cond& c, const definition& d) { remove_references({v}, c, d); }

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
  if (sensor && dir != nport_dir::Out) Error::register_(ctx, "A sensor can't have input ports.");
  if (actuator && dir != nport_dir::In) Error::register_(ctx, "An actuator can't have output ports.");
  if (Definition::exists_port(
          [&](const nport& p) { return p->name == name && conflicting_dirs_when_same_name(dir, p->dir); }, d))
    Error::register_(ctx, "The definition already contains a port named " + name + " with a conflicting direction");
  if (dir == nport_dir::InOut && !Definition::is_atomic(d))
    Error::register_(ctx, "IO ports can only be added to atomic definitions.");
}

void add_port(const nport& p, const definition& d) { add_new_port(p->dir, p->name, d); }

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
  if (!Definition::exists_port([&](const nport& p) { return is_int_input(p, spec.port); }, d)) {
    Error::register_(ctx, "Definition " + d.header.name + " has no input port of type " + Nport::default_port_type +
                              " named " + spec.port);
  } else if (Definition::is_conditioning(d)) {
    const std::string current = Definition::get_conditioning_port(d)->name;
    if (current != spec.port)
      Error::register_(ctx,
                       "The definition has already several alternatives conditioned by "
                       "a different port named " +
                           current + ". You cannot have more than one conditioning port.");
  }
  if (has_condition(spec, d))
    Error::register_(ctx, "Condition " + spec.port + " = " + std::to_string(spec.value) +
                              " already exists in definition " + d.header.name);
}

void add_condition_list(const std::vector<Syscalls::condition_spec>& specs, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_condition_list{});
  if (!Utils::all_same([](const Syscalls::condition_spec& s) { return s.port; }, specs))
    Error::register_(ctx, "Conditions must all refer to the same port");
  if (Utils::has_duplicates([](const Syscalls::condition_spec& s) { return std::make_pair(s.port, s.value); }, specs))
    Error::register_(ctx, "You are trying to create several times the same condition");
  for (const Syscalls::condition_spec& s : specs) add_condition(s, d);
}

void build_dependence(const Syscalls::dependence_end_spec& src, const Syscalls::dependence_end_spec& dst,
                      const opt_cond& c, const definition& d) {
  const Error::error_ctx ctx =
      Error::create_error_ctx(Error::Build_dependence{{src.reference, src.port}, {dst.reference, dst.port}, d});
  // One end: the reference must exist before its called definition's ports
  // can be looked at.
  const auto end = [&](const Syscalls::dependence_end_spec& e, const Syscalls::end_dirs& dirs) {
    if (e.reference) {
      if (!exists_reference_with_name(ctx, *e.reference, c, d)) Error::raise_all();
      const vertex r = Definition::find_reference(
          [&](const vertex& v) { return Reference::get_name(v) == *e.reference; }, c, d);
      exists_port_with_name_and_legal_dir(ctx, e.port, {dirs.at_reference.begin(), dirs.at_reference.end()},
                                          Reference::get_def(r));
    } else {
      exists_port_with_name_and_legal_dir(ctx, e.port, {dirs.at_own_port}, d);
    }
  };
  end(src, Syscalls::src_dirs);
  end(dst, Syscalls::dst_dirs);
}

dependence_outcome add_dependence(const Basictypes::dependence& dep, const opt_cond& c, definition& d,
                                  bool search_cycle) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_dependence{dep, d});
  dependence_outcome out;
  const std::optional<Error::message> warning = check_simple(ctx, dep, c, d, out.alignment);
  Error::raise_all();
  if (search_cycle) check_dpd_cycle(ctx, dep, c, d);
  if (warning) out.warnings.push_back(*warning);
  return out;
}

dependence_outcome add_dependence_list(const std::vector<Basictypes::dependence>& deps, const opt_cond& c,
                                       definition& d) {
  Cycle_check::try_add_edges(deps, c, d);
  dependence_outcome out;
  for (const Basictypes::dependence& dep : deps)
    if (std::optional<Error::message> w = add_dpd(dep, c, d, out.alignment)) out.warnings.push_back(std::move(*w));
  return out;
}

void set_def_params(const std::vector<std::string>& names, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_def_params{names, d});
  if (Utils::has_duplicates([](const std::string& n) { return n; }, names))
    Error::register_(ctx, "Parameters of a given definition must have distinct names");
}

void set_duration_for_def(const definition& d, const Syscalls::duration_spec& entry) {
  const auto& [lib, name] = entry.opr;
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_duration_for_def{lib, name, d});
  try {
    Application::operatordef(lib, name);
  } catch (const Failure&) {
    Error::register_(ctx, "Operator " + (lib.empty() ? name : lib + "/" + name) + " doesn't exists");
  }
}

void set_durations_for_def(const definition& d, const std::vector<Syscalls::duration_spec>& durations) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_durations_for_def{d});
  if (Utils::has_duplicates([](const Syscalls::duration_spec& e) { return e.opr; }, durations))
    Error::register_(ctx, "The list of durations must not contains several durations for a given operator");
  for (const Syscalls::duration_spec& e : durations) set_duration_for_def(d, e);
}

}  // namespace Pre

// ---------------------------------------------------------------------------
// Post-checks

namespace Post {

void add_reference(const vertex& v, const opt_cond& c, const definition& container) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_reference{v, container});
  if (!Definition::mem_reference(v, c, container)) Error::register_(ctx, "There is probably a bug.");
}

void add_new_reference(const std::string& name, const definition& called, std::int64_t period,
                       const definition& container) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_new_reference{name, called, period, container});
  if (!reference_name_exists(name, std::nullopt, container)) Error::register_(ctx, add_new_reference_bug);
}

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

void add_condition_list(const std::vector<Syscalls::condition_spec>& specs, const definition& d) {
  for (const Syscalls::condition_spec& s : specs) add_condition(s, d);
}

void add_dependence(const Basictypes::dependence& dep, const opt_cond& c, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_dependence{dep, d});
  if (!Definition::mem_dependence(dep, c, d)) Error::register_(ctx, "Internal error [Definition.Post.add_dependence]");
}

void set_def_params(const std::vector<std::string>& names, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_def_params{names, d});
  if (d.header.params != names) Error::register_(ctx, "There is probably a bug");
}

}  // namespace Post

}  // namespace Definition_chk
