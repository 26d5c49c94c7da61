// Read-only questions about a definition and its place in the call
// hierarchy.
#include <algorithm>
#include <unordered_set>

#include "common/definition.hpp"
#include "common/definition_internal.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"

namespace Definition {

std::optional<std::int64_t> get_hyper_period(const def_body& b) {
  std::vector<std::int64_t> periods;
  for (const vertex& v : Body::get_references(b)) periods.push_back(Reference::get_period(v));
  if (periods.empty()) return std::nullopt;
  return Utils::ppcml(periods);
}

std::optional<std::int64_t> get_hyper_period(const definition& d) {
  std::optional<std::int64_t> acc;
  iter_impl(
      [&](def_body& b) {
        const std::optional<std::int64_t> p = get_hyper_period(b);
        if (!acc)
          acc = p;
        else if (p)
          acc = Utils::ppcm(*acc, *p);
      },
      d);
  return acc;
}

bool is_atomic(const def_body& b) { return b.get_graph().nb_edges() == 0; }

bool is_atomic(const definition& d) {
  const auto* s = std::get_if<Single>(&d.impl);
  return s != nullptr && is_atomic(*s->body);
}

bool is_topmost(const definition& d) {
  for (const vertex& c : get_callers(d))
    if (Reference::get_container(c) != nullptr) return false;
  return true;
}

Set get_called_defs(const definition& d) {
  const std::vector<definition*> l = detail::called_defs(d);
  return Set::from_list(l);
}

std::vector<definition*> get_list_called_defs(const definition& d) {
  std::vector<definition*> l = detail::called_defs(d);
  std::reverse(l.begin(), l.end());
  return l;
}

std::vector<definition*> get_all_called_defs(const definition& d) {
  detail::check_no_cycle_below(d);
  // Breadth first: each definition is examined once, its callees in
  // decreasing id order joining the end of the result when new.
  std::vector<definition*> result = get_list_called_defs(d);
  std::unordered_set<const definition*> found(result.begin(), result.end());
  for (std::size_t next = 0; next < result.size(); ++next)
    for (definition* c : get_list_called_defs(*result[next]))
      if (found.insert(c).second) result.push_back(c);
  return result;
}

Set get_calling_defs(const definition& d) { return Set::from_list(detail::calling_defs(d)); }

Reference::Set get_topmost_callers(const definition& d) {
  if (detail::calling_defs(d).empty()) return Reference::Set();
  detail::check_no_cycle_above(d);
  Reference::Set out;
  for (const vertex& v : get_callers(d)) out = out.union_(detail::topmost_parent_refs(v));
  return out;
}

Set get_topmost_calling_defs(const definition& d) {
  if (detail::calling_defs(d).empty()) return Set::singleton(const_cast<definition*>(&d));
  Set out;
  get_topmost_callers(d).iter([&](const vertex& v) {
    definition* holder = Reference::get_parent_def(v);
    out = out.add(holder != nullptr ? holder : &Reference::get_def(v));
  });
  return out;
}

std::string get_callers_string(const definition& d) {
  std::string out = "- ";
  bool first = true;
  for (const vertex& v : get_callers(d)) {
    if (!first) out += "\n- ";
    first = false;
    if (const definition* holder = Reference::get_parent_def(v))
      out += "reference '" + Reference::get_name(v) + "' in definition '" + get_fq_name(*holder) + "'";
    else
      out += "entry point of the application";
  }
  return out;
}

std::pair<std::string, std::string> check_reference(const graph& g, const vertex& v) {
  Nport::Set fed, given;
  g.iter_pred_e(
      [&](const dependence& e) {
        if (e.label.cls != Nport::nport_class::Iterate) fed = fed.add(e.label.dst);
      },
      v);
  g.iter_succ_e(
      [&](const dependence& e) {
        if (e.label.cls != Nport::nport_class::Iterate) given = given.add(e.label.src);
      },
      v);
  const auto [ins, outs, ios] = get_ports([](const nport& p) { return !Nport::is_precedence(p); }, Reference::get_def(v));
  const std::string& name = Reference::get_name(v);
  std::string warn, err;
  for (const auto* l : {&outs, &ios})
    for (const nport& p : *l)
      if (!given.mem(p)) warn += "Port " + p->name + " of reference " + name + " is unused.\n";
  for (const auto* l : {&ins, &ios})
    for (const nport& p : *l)
      if (!fed.mem(p)) err += "Port " + p->name + " of reference " + name + " is undefined.\n";
  return {warn, err};
}

std::pair<std::string, std::string> check_single_implementation(const checked_ports& ports, const opt_cond& c,
                                                                const def_body& b) {
  const graph& g = b.get_graph();
  def_body& body = const_cast<def_body&>(b);
  Nport::Set used, fed;
  g.iter_succ_e([&](const dependence& e) { used = used.add(e.label.src); }, Reference::datap(body));
  g.iter_pred_e([&](const dependence& e) { fed = fed.add(e.label.dst); }, Reference::datac(body));
  std::string warn, err;
  for (const nport& p : ports.inputs)
    if (!used.mem(p) && !(c && Nport::equal(p, c->port)))
      warn += Printf::sprintf(I18n::ftransl("Port - unused: %s"), p->name) + " ";
  for (const nport& p : ports.outputs)
    if (!fed.mem(p)) err += Printf::sprintf(I18n::ftransl("Port - undefined: %s"), p->name) + " ";
  b.iter_vertex([&](const vertex& v) {
    if (!v.is_call()) return;
    const auto [w, e] = check_reference(g, v);
    warn += w;
    err += e;
  });
  return {warn, err};
}

std::string consistency_check(const definition& d) {
  if (is_atomic(d)) return "";
  auto [ins, outs, ios] = get_ports([](const nport& p) { return !Nport::is_precedence(p); }, d);
  const checked_ports ports{std::move(ins), std::move(outs)};
  std::string errors, warnings;
  iter_implc(
      [&](const opt_cond& c, def_body& b) {
        const auto [warn, err] = check_single_implementation(ports, c, b);
        const std::string prefix =
            c ? Printf::sprintf(I18n::ftransl("Subgraph %s = %s"), c->port->name, std::to_string(c->value)) : "";
        if (!err.empty()) errors += prefix + " " + err;
        if (!warn.empty()) warnings += prefix + " " + warn;
      },
      d);
  if (!errors.empty()) throw Failure(Printf::sprintf(I18n::ftransl("Errors - definition %s: %s"), get_fq_name(d), errors));
  if (!warnings.empty()) return Printf::sprintf(I18n::ftransl("Warnings - definition %s: %s"), get_fq_name(d), warnings);
  return "";
}

}  // namespace Definition
