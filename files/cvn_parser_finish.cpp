// What a saved result does not write but its generation needs, given back
// to the records read before they become the graph:
//  - the code phases of every operation, as the adequation gives them: a
//    computation those of its definition (the internal operations of the
//    flattening, explode, implode and condition operations, the loop
//    alone), a communication its three phases;
//  - in a multi-period application, the copies the unrolling made: the
//    copies of an operation are written under its name with their copy
//    suffixes ("/main/k_1" for copy 0, "/main/k_2" for copy 1), all of one
//    origin, and read back as copy 0 and copies 1, 2, ... of one path again;
//  - in a multi-period application, the period of every operation: an
//    operation the unrolling copied n - 1 times has the hyper-period over n;
//    one of a reference of the algorithm has that reference's period; any
//    other the hyper-period, which an operation without copies spans.
//  - the ports of the dependences that take the value of a condition to the
//    condition port of a communication: they are written as precedences,
//    between the two operations, and read back between their precedence
//    ports. The condition port is named after the value it waits for (the
//    operation computing it, "_", its port), which tells the port the
//    value leaves by.
// The copies of a Delay are read as copies as soon as their item is read
// (see `delay_copy_index`); they are given their period here too.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/failure.hpp"
#include "files/cvn_parser_rules.hpp"

namespace Cvn_parser::detail {

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;

std::int64_t hyper_period_or_zero() {
  try {
    return Application::get_hyper_period();
  } catch (const Failure&) {
    return 0;  // no main algorithm: nothing was unrolled
  }
}

// The periods of the references of the algorithm, found by the path of
// origin of an operation ("", main algorithm, reference, ..., reference):
// the period of the last reference. The references of each definition are
// indexed by name once.
class reference_periods {
 public:
  std::optional<std::int64_t> of(const AT::adeq_path& origin) {
    const std::vector<std::string>& p = origin.get();
    if (p.size() < 3 || !p[0].empty()) return std::nullopt;
    Types::algorithm_definition_ptr d = Application::current().main_algorithm;
    if (!d || d->name != p[1]) return std::nullopt;
    Types::reference_ptr r;
    for (std::size_t i = 2; i < p.size(); ++i) {
      if (!d) return std::nullopt;
      r = reference(d, p[i]);
      if (!r) return std::nullopt;
      d = r->definition;
    }
    return r->period;
  }

 private:
  Types::reference_ptr reference(const Types::algorithm_definition_ptr& d, const std::string& name) {
    auto [it, made] = by_definition_.try_emplace(d.get());
    if (made)
      for (const Types::reference_ptr& r : d->references) it->second.try_emplace(r->name, r);
    const auto found = it->second.find(name);
    return found == it->second.end() ? nullptr : found->second;
  }
  std::unordered_map<const Types::algorithm_definition*, std::unordered_map<std::string, Types::reference_ptr>>
      by_definition_;
};

// The copies written under copy suffixes: per operation unrolled, its copy
// 0 and its copies, by copy suffix. They share their class, their origin
// and the path before the suffix; the suffixes run from 1 to their number.
// An operation unrolled is written under its suffixes only: where one of
// that class and origin is written under the path before the suffix, and is
// not itself a copy of a shorter name, the names are those of operations of
// their own (the implodes gathering several inputs of one operation:
// "/main/Implode_g", "/main/Implode_g_1", "/main/Implode_g_2"; with copies,
// "/main/Implode_g_1", "/main/Implode_g_2" and "/main/Implode_g_1_1",
// "/main/Implode_g_1_2").
std::vector<std::vector<adeq_id>> unrolled_operations(const Cvn_parser_data::saved_result& r,
                                                      const std::vector<bool>& delay_copy) {
  // key: the path without the suffix, the origin and the definition.
  const auto key_of = [](std::vector<std::string> key, const AT::adeq_operation& op, const AT::Calcul& c) {
    key.push_back(std::to_string(static_cast<int>(op.t_opn_origin.kind)));
    key.insert(key.end(), op.t_opn_origin.path.begin(), op.t_opn_origin.path.end());
    key.push_back("\n" + c.library);
    key.push_back(c.name);
    return key;
  };
  struct group {
    std::size_t name_size = 0;  // of the name before the suffix
    std::vector<std::pair<std::int64_t, adeq_id>> members;
  };
  std::map<std::vector<std::string>, group> groups;
  std::map<std::vector<std::string>, adeq_id> written;  // by the key of its own path
  for (std::size_t id = 0; id < r.operations.size(); ++id) {
    const AT::adeq_operation& op = r.operations[id];
    const auto* c = std::get_if<AT::Calcul>(&op.t_opn_class);
    // The unrolling copies no constant; a constant placed on an operator
    // named by digits has a suffix of its own.
    if (c == nullptr || delay_copy[id] || AT::is_constant(op) || op.t_opn_path.empty()) continue;
    written.emplace(key_of(op.t_opn_path.get(), op, *c), static_cast<adeq_id>(id));
    const auto suffix = copy_suffix(op.t_opn_path.get().back());
    if (!suffix) continue;
    std::vector<std::string> path(op.t_opn_path.begin(), op.t_opn_path.end() - 1);
    path.push_back(suffix->first);
    group& g = groups[key_of(std::move(path), op, *c)];
    g.name_size = suffix->first.size();
    g.members.emplace_back(suffix->second, static_cast<adeq_id>(id));
  }
  // The shorter names first: a copy of one may be written under the name
  // before the suffix of another.
  std::vector<std::pair<const std::vector<std::string>*, group*>> by_name;
  for (auto& [key, g] : groups) by_name.emplace_back(&key, &g);
  std::stable_sort(by_name.begin(), by_name.end(),
                   [](const auto& a, const auto& b) { return a.second->name_size < b.second->name_size; });
  std::vector<bool> copy(r.operations.size(), false);
  std::vector<std::vector<adeq_id>> out;
  for (auto& [key, g] : by_name) {
    std::vector<std::pair<std::int64_t, adeq_id>>& members = g->members;
    if (members.size() < 2) continue;
    if (const auto own = written.find(*key); own != written.end() && !copy[static_cast<std::size_t>(own->second)])
      continue;
    std::sort(members.begin(), members.end());
    bool whole = true;
    for (std::size_t i = 0; i < members.size() && whole; ++i)
      whole = members[i].first == static_cast<std::int64_t>(i) + 1;
    if (!whole) continue;
    std::vector<adeq_id> ids;
    for (const auto& [suffix, id] : members) {
      ids.push_back(id);
      copy[static_cast<std::size_t>(id)] = true;
    }
    out.push_back(std::move(ids));
  }
  return out;
}

bool is_added_origin(AT::origin_kind k) {
  return k == AT::origin_kind::Explode || k == AT::origin_kind::Implode || k == AT::origin_kind::Condition_In ||
         k == AT::origin_kind::Condition_Out;
}

}  // namespace

}  // namespace Cvn_parser::detail

namespace Cvn_parser {

std::optional<std::pair<std::string, std::int64_t>> copy_suffix(const std::string& name) {
  const std::size_t bar = name.rfind('_');
  if (bar == std::string::npos || bar == 0 || bar + 1 >= name.size()) return std::nullopt;
  const std::string digits = name.substr(bar + 1);
  if (digits[0] == '0' || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::make_pair(name.substr(0, bar), std::stoll(digits));
}

}  // namespace Cvn_parser

namespace Cvn_parser::detail {

void restore_unrolling(Cvn_parser_data::saved_result& r) {
  const std::int64_t h = hyper_period_or_zero();
  std::vector<bool> delay_copy(r.operations.size(), false);
  for (const adeq_id id : r.delay_copies) delay_copy[static_cast<std::size_t>(id)] = true;
  // The copies of each Delay, read as copies already: the hyper-period
  // shared among them.
  if (!r.delay_copies.empty()) {
    std::map<std::vector<std::string>, std::vector<adeq_id>> by_delay;
    for (const adeq_id id : r.delay_copies)
      by_delay[r.operations[static_cast<std::size_t>(id)].t_opn_path.get()].push_back(id);
    for (const auto& [path, ids] : by_delay) {
      const auto count = static_cast<std::int64_t>(ids.size());
      // Without a main algorithm the copies keep a period all the same.
      const std::int64_t period = std::max<std::int64_t>(1, h / count);
      for (const adeq_id id : ids) {
        AT::adeq_operation& op = r.operations[static_cast<std::size_t>(id)];
        op.t_opn_period = period;
        if (op.t_opn_copy_index == 0) op.t_opn_copied = count - 1;
      }
    }
  }
  // Only a multi-period application is unrolled: in any other, a name with
  // a suffix is the user's own, and every period is 0.
  if (h <= 0) return;
  std::vector<bool> done = delay_copy;
  for (const std::vector<adeq_id>& ids : unrolled_operations(r, delay_copy)) {
    const auto count = static_cast<std::int64_t>(ids.size());
    if (h % count != 0) continue;
    for (std::size_t k = 0; k < ids.size(); ++k) {
      AT::adeq_operation& op = r.operations[static_cast<std::size_t>(ids[k])];
      std::vector<std::string> path = op.t_opn_path.get();
      path.back() = copy_suffix(path.back())->first;
      op.t_opn_path = AT::adeq_path(std::move(path));
      op.t_opn_copy_index = static_cast<std::int64_t>(k);
      if (k == 0) op.t_opn_copied = count - 1;
      op.t_opn_period = h / count;
      done[static_cast<std::size_t>(ids[k])] = true;
    }
  }
  reference_periods periods;
  for (std::size_t id = 0; id < r.operations.size(); ++id) {
    AT::adeq_operation& op = r.operations[id];
    if (done[id] || !AT::is_calcul(op)) continue;
    std::optional<std::int64_t> p;
    if (op.t_opn_origin.kind == AT::origin_kind::Ihm) p = periods.of(op.t_opn_origin.path);
    op.t_opn_period = p.value_or(h);
  }
}

void restore_code_phases(Cvn_parser_data::saved_result& r) {
  using Types::code_generation_phase;
  const Persistent::frozen_vector<code_generation_phase> loop{std::vector{code_generation_phase::Loop}};
  const Persistent::frozen_vector<code_generation_phase> all{
      std::vector{code_generation_phase::Init, code_generation_phase::Loop, code_generation_phase::End}};
  std::map<std::pair<std::string, std::string>, Persistent::frozen_vector<code_generation_phase>> of_definition;
  for (AT::adeq_operation& op : r.operations) {
    if (AT::is_communication(op)) {
      op.t_opn_code_phases = all;
      continue;
    }
    const auto* c = std::get_if<AT::Calcul>(&op.t_opn_class);
    if (c == nullptr || is_added_origin(op.t_opn_origin.kind)) continue;
    auto [it, made] = of_definition.try_emplace({c->library, c->name}, loop);
    if (made && Application::algo_definition_exists(c->library, c->name))
      it->second = Persistent::frozen_vector(Application::get_algo_definition(c->library, c->name)->code_phases);
    op.t_opn_code_phases = it->second;
  }
}

void restore_condition_dependences(Cvn_parser_data::saved_result& r) {
  const auto name_of = [&](adeq_id id) -> const std::string& {
    return r.operations[static_cast<std::size_t>(id)].t_opn_path.get().back();
  };
  // The condition ports of each communication already fed.
  std::vector<std::vector<const Types::int_port*>> fed(r.operations.size());
  for (const AT::adeq_dependence& d : r.dependences)
    if (d.destination_port->cls == Types::port_class::Condition_Synchro)
      fed[static_cast<std::size_t>(d.destination)].push_back(d.destination_port.get());
  for (AT::adeq_dependence& d : r.dependences) {
    if (d.cls.kind != Types::dependence_class::Precedence || d.cls.condition_edge) continue;
    const AT::adeq_operation& to = r.operations[static_cast<std::size_t>(d.destination)];
    const AT::adeq_operation& from = r.operations[static_cast<std::size_t>(d.source)];
    if (!AT::is_communication(to) || from.t_opn_path.empty()) continue;
    // The names the value leaving each output port of the source would give
    // the condition port: a computation names it after itself, a
    // communication after the value it carries.
    std::optional<std::string> carried;
    if (const auto* c = std::get_if<AT::Communication>(&from.t_opn_class)) {
      std::visit(
          [&](const auto& k) {
            if constexpr (requires { k.data; })
              if (k.data.port->cls != Types::port_class::Precedence_Port && !r.operations[static_cast<std::size_t>(k.data.opn)].t_opn_path.empty())
                carried = name_of(k.data.opn) + "_" + k.data.port->name;
          },
          c->comm);
      if (!carried) continue;
    }
    for (const Types::int_port_ptr& port : to.t_opn_ports) {
      if (port->cls != Types::port_class::Condition_Synchro || port->dir != Types::direction::In) continue;
      auto& done = fed[static_cast<std::size_t>(d.destination)];
      if (std::find(done.begin(), done.end(), port.get()) != done.end()) continue;
      Types::int_port_ptr leaving;
      for (const Types::int_port_ptr& out : from.t_opn_ports) {
        if (out->dir != Types::direction::Out || out->cls == Types::port_class::Precedence_Port) continue;
        if (carried ? *carried == port->name : name_of(d.source) + "_" + out->name == port->name) {
          leaving = out;
          break;
        }
      }
      if (!leaving) continue;
      d.source_port = leaving;
      d.destination_port = port;
      done.push_back(port.get());
      break;
    }
  }
}

}  // namespace Cvn_parser::detail
