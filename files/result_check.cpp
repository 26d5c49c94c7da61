#include "files/result_check.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "adequations/delay_memory.hpp"
#include "adequations/unroll.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "common/napp_v.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "files/coord_mgr.hpp"
#include "files/cvn_parser.hpp"
#include "files/fromalgo.hpp"
#include "files/write.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"

namespace Result_check {

namespace {

namespace AT = Adequationtypes;
using AT::adeq_dependence;
using AT::adeq_operation;

std::string time_text(double t) { return Utils::file_string_of_float(t); }

// The value of a Constant, or the one a Delay stored before (itself, or
// carried by a transfer): its readers do not wait for its producer's run.
bool value_of_before(const adequation_graph& g, const adeq_operation& op) {
  if (AT::is_constant(op) || AT::is_delaying(op)) return true;
  const auto* c = std::get_if<AT::Communication>(&op.t_opn_class);
  if (c == nullptr) return false;
  bool before = false;
  std::visit(
      [&](const auto& k) {
        if constexpr (requires { k.data; }) {
          const adeq_operation* producer = g.operations.find(k.data.opn);
          before = producer != nullptr && (AT::is_constant(*producer) || AT::is_delaying(*producer));
        }
      },
      c->comm);
  return before;
}

// The operation's duration on its operator or medium; 0 when the
// application gives it none there (a result written by hand), whose
// consumers then only may not start before it.
double duration_of(const adeq_operation& op) {
  try {
    return AT::delta(op.t_opn_class, *op.t_opn_operator);
  } catch (const Failure&) {
    return 0.0;
  }
}

// The multi-period flag as it was, set again when the check ends: the
// flattening reads it, and the programs set it for their own adequations.
class flag_kept {
 public:
  flag_kept() : was_(Unroll::multi_period()) {}
  ~flag_kept() { Unroll::multi_period() = was_; }
  flag_kept(const flag_kept&) = delete;
  flag_kept& operator=(const flag_kept&) = delete;

 private:
  bool was_;
};

// The algorithm definitions of the application as they were, put back
// when the check ends: the unrolling adds the internal definitions of its
// implodes, which a run adds for itself and this check must not leave.
class definitions_kept {
 public:
  explicit definitions_kept(Application::application& app) : app_(app), was_(app.algorithm_definitions) {}
  ~definitions_kept() { app_.algorithm_definitions = std::move(was_); }
  definitions_kept(const definitions_kept&) = delete;
  definitions_kept& operator=(const definitions_kept&) = delete;

 private:
  Application::application& app_;
  Application::algo_definitions was_;
};

// ---------------------------------------------------------------------------
// Resources

const Types::operator_reference_ptr* operator_of(const adeq_operation& op) {
  if (!op.t_opn_operator) return nullptr;
  const auto* o = std::get_if<Types::Operator>(&*op.t_opn_operator);
  return o != nullptr ? &o->ref : nullptr;
}

const Types::medium_reference_ptr* medium_of(const adeq_operation& op) {
  if (!op.t_opn_operator) return nullptr;
  const auto* m = std::get_if<Types::Medium>(&*op.t_opn_operator);
  return m != nullptr ? &m->ref : nullptr;
}

const AT::communication_class* communication_of(const adeq_operation& op) {
  const auto* c = std::get_if<AT::Communication>(&op.t_opn_class);
  return c != nullptr ? &c->comm : nullptr;
}

// The data a transfer carries; none for a synchronisation.
const AT::adeq_data* carried(const AT::communication_class& c) {
  const AT::adeq_data* d = nullptr;
  std::visit(
      [&](const auto& k) {
        if constexpr (requires { k.data; }) d = &k.data;
      },
      c);
  return d;
}

// The operators a transfer names, each once, in the order it names them.
std::vector<Types::operator_reference_ptr> named_operators(const AT::communication_class& c) {
  std::vector<Types::operator_reference_ptr> all;
  std::visit(
      [&](const auto& k) {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, AT::Write> || std::is_same_v<T, AT::Read>) {
          all.push_back(k.opr);
        } else if constexpr (std::is_same_v<T, AT::Send> || std::is_same_v<T, AT::Transfer>) {
          all.push_back(k.sender);
          all.insert(all.end(), k.receivers.begin(), k.receivers.end());
        } else if constexpr (std::is_same_v<T, AT::Receive>) {
          all.push_back(k.sender);
          all.insert(all.end(), k.receivers.begin(), k.receivers.end());
          all.push_back(k.receiver);
        } else if constexpr (std::is_same_v<T, AT::Sync>) {
          all.insert(all.end(), {k.a, k.b, k.executing});
        } else {
          all.insert(all.end(), {k.sender, k.receiver});
        }
      },
      c);
  std::vector<Types::operator_reference_ptr> out;
  for (const Types::operator_reference_ptr& r : all)
    if (r && std::none_of(out.begin(), out.end(), [&](const auto& o) { return o->name == r->name; })) out.push_back(r);
  return out;
}

// "P1", "P1 and P2", "P1, P2 and P3".
std::string names_text(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return out;
}

// Where a value stands between two operations: on an operator or on a
// medium, by name ("P1", "the medium L"). A computation takes its values
// and gives its results on its operator; a write takes the value on its
// operator and gives it on its medium, a read takes it there and gives it on
// its operator; a send and a receive do the same, the receive giving it on
// the operator that receives. A transfer takes the values of its conditions
// on the operator that runs it. None where the result holds a form the
// adequation does not make.
using place = std::optional<std::string>;

place operator_place(const Types::operator_reference_ptr& r) { return r ? place(r->name) : std::nullopt; }
place medium_place(const adeq_operation& op) {
  const Types::medium_reference_ptr* m = medium_of(op);
  return m != nullptr ? place("the medium " + (*m)->name) : std::nullopt;
}

place given_at(const adeq_operation& op) {
  if (AT::is_calcul(op)) {
    const Types::operator_reference_ptr* o = operator_of(op);
    return o != nullptr ? operator_place(*o) : std::nullopt;
  }
  const AT::communication_class* c = communication_of(op);
  if (c == nullptr) return std::nullopt;
  if (std::holds_alternative<AT::Write>(*c) || std::holds_alternative<AT::Send>(*c)) return medium_place(op);
  if (const auto* r = std::get_if<AT::Read>(c)) return operator_place(r->opr);
  if (const auto* r = std::get_if<AT::Receive>(c)) return operator_place(r->receiver);
  return std::nullopt;
}

place taken_at(const adeq_operation& op, const Types::int_port& port) {
  if (AT::is_calcul(op)) return given_at(op);
  const AT::communication_class* c = communication_of(op);
  if (c == nullptr) return std::nullopt;
  const bool condition = port.cls == Types::port_class::Condition_Synchro;
  if (const auto* w = std::get_if<AT::Write>(c)) return operator_place(w->opr);
  if (const auto* s = std::get_if<AT::Send>(c)) return operator_place(s->sender);
  if (const auto* r = std::get_if<AT::Read>(c)) return condition ? operator_place(r->opr) : medium_place(op);
  if (const auto* r = std::get_if<AT::Receive>(c)) return condition ? operator_place(r->receiver) : medium_place(op);
  return std::nullopt;
}

bool is_data(const adeq_dependence& d) { return d.cls.kind != Types::dependence_class::Precedence; }

// ---------------------------------------------------------------------------
// Names

// The place of the main algorithm, which the program writes "//<main
// algorithm>/" and a result written by hand may write "/main/": the
// number of names of the path before the names below it.
std::size_t place_length(const std::vector<std::string>& path) {
  return std::min<std::size_t>(path.size(), !path.empty() && path.front().empty() ? 2 : 1);
}

std::string below_place(const std::vector<std::string>& path) {
  std::string key;
  for (std::size_t i = place_length(path); i < path.size(); ++i) {
    if (!key.empty()) key += '/';
    key += path[i];
  }
  return key;
}

// A computation known by its name below the main algorithm's place, with
// its copy suffix as the result writes it ("s_2" for copy 1); a copy of a
// Constant on an operator by its Constant's, apart from every other name.
std::string name_key(const adeq_operation& op) {
  if (AT::is_constant(op)) return '\1' + below_place(op.t_opn_origin.path.get());
  std::string key = below_place(op.t_opn_path.get());
  if (Unroll::written_with_copy_suffix(op)) key += "_" + std::to_string(op.t_opn_copy_index + 1);
  return key;
}

// The values of the terms of a condition list, in one order: each
// variable (`value_key`) and its value, joined by " & ", with the text of
// the terms as the graph names them beside.
struct condition_texts {
  std::string key;
  std::string shown;
};

std::string term_shown(const adequation_graph& g, const AT::adeq_condition& c) {
  return Write::written_name(g, c.variable->opn) + "." + c.variable->port->name + " = " + std::to_string(*c.value);
}

// "under //a/m.mode = 1", "under no condition".
std::string under(const std::string& shown) { return shown.empty() ? "under no condition" : "under " + shown; }

// The fault at the first line among those found.
class first_fault {
 public:
  void consider(fault f) {
    if (!first_ || f.line < first_->line) first_ = std::move(f);
  }
  std::optional<fault> get() const { return first_; }

 private:
  std::optional<fault> first_;
};

// ---------------------------------------------------------------------------
// The result against the application

class comparison {
 public:
  comparison(const adequation_graph& g, const adequation_graph& flat, std::int64_t h, const places& at)
      : g_(g), flat_(flat), h_(h), at_(at), order_(at.order()) {
    for (const adeq_id id : order_) size_ = std::max(size_, static_cast<std::size_t>(id) + 1);
    flat_of_.assign(size_, -1);
    source_.assign(size_, std::nullopt);
  }

  std::optional<fault> run() {
    std::optional<fault> f = durations();
    if (!f) f = names();
    if (!f) f = ways();
    if (!f) f = condition_values();
    if (!f) f = conditions_of_operations();
    if (!f) f = received();
    if (!f) f = conditions_of_transfers();
    return f;
  }

 private:
  std::string shown(adeq_id id) const { return Write::written_name(g_, id); }
  std::string shown_flat(adeq_id id) const { return Write::written_name(flat_, id); }
  const adeq_operation& op(adeq_id id) const { return Adequation_spec::operation_get(g_, id); }

  // -------------------------------------------------------------------------
  // Durations: the operator or medium can run the operation.

  std::optional<fault> durations() const {
    for (const adeq_id id : order_) {
      const adeq_operation& o = op(id);
      if (const auto* c = std::get_if<AT::Calcul>(&o.t_opn_class)) {
        const Types::operator_reference_ptr* r = operator_of(o);
        if (r == nullptr || AT::is_constant(o) || Architecture::able_to_execute(c->library, c->name, *r)) continue;
        return fault{at_.operation(id), Printf::sprintf("In the saved adequation result %s is on the operator %s, which has no "
                                         "duration for %s and cannot run it",
                                         shown(id), (*r)->name, c->library.empty() ? c->name : c->library + "/" + c->name)};
      }
      const AT::communication_class* c = communication_of(o);
      const Types::medium_reference_ptr* m = medium_of(o);
      const AT::adeq_data* d = c != nullptr ? carried(*c) : nullptr;
      if (d == nullptr || m == nullptr || (*m)->definition->durations.find(d->port->type_name) != nullptr) continue;
      return fault{at_.operation(id), Printf::sprintf("In the saved adequation result %s is on the medium %s, which has no duration "
                                       "for the type %s and cannot carry it",
                                       shown(id), (*m)->name, d->port->type_name)};
    }
    return std::nullopt;
  }

  // -------------------------------------------------------------------------
  // Names: the computations of the application, each once, and no other.

  std::optional<fault> names() {
    std::unordered_map<std::string, adeq_id> flat_by_key;
    std::unordered_map<std::string, std::int64_t> copies;  // name without suffix -> copies written with suffixes
    for (const auto [id, o] : flat_.operations) {
      if (!AT::is_calcul(o)) continue;
      const std::string key = name_key(o);
      flat_by_key.emplace(key, id);
      if (!AT::is_constant(o) && Unroll::written_with_copy_suffix(o)) {
        std::int64_t& n = copies[below_place(o.t_opn_path.get())];
        n = std::max(n, o.t_opn_copy_index + 1);
      }
    }
    std::unordered_map<std::string, adeq_id> held;
    for (const adeq_id id : order_)
      if (AT::is_calcul(op(id)) && !AT::is_constant(op(id))) held.emplace(name_key(op(id)), id);
    // The copies of each Constant by operator.
    std::unordered_map<std::string, adeq_id> constant_copies;
    for (const adeq_id id : order_) {
      const adeq_operation& o = op(id);
      if (!AT::is_calcul(o)) continue;
      const std::string key = name_key(o);
      const auto found = flat_by_key.find(key);
      if (AT::is_constant(o)) {
        const std::string constant = Adequation_spec::string_of_path(o.t_opn_origin.path);
        if (found == flat_by_key.end() || !AT::is_constant(Adequation_spec::operation_get(flat_, found->second)))
          return fault{at_.operation(id), Printf::sprintf("In the saved adequation result %s is a copy of %s, which is no Constant "
                                           "of the application",
                                           shown(id), constant)};
        const Types::operator_reference_ptr* r = operator_of(o);
        if (r != nullptr) {
          const auto [other, added] = constant_copies.emplace(key + '\0' + (*r)->name, id);
          if (!added)
            return fault{at_.operation(id), Printf::sprintf("In the saved adequation result %s and %s are both copies of the "
                                             "Constant %s on the operator %s, which has one",
                                             shown(other->second), shown(id), constant, (*r)->name)};
        }
        flat_of_[static_cast<std::size_t>(id)] = found->second;
        continue;
      }
      if (found != flat_by_key.end()) {
        flat_of_[static_cast<std::size_t>(id)] = found->second;
        result_of_.emplace(found->second, id);
        continue;
      }
      return fault{at_.operation(id), not_of_the_application(id, key, flat_by_key, copies, held)};
    }
    for (const auto [id, o] : flat_.operations) {
      if (!AT::is_calcul(o) || AT::is_constant(o) || result_of_.count(id) != 0) continue;
      return fault{0, Printf::sprintf("The saved adequation result has no operation %s, which the "
                                                 "application has",
                                                 shown_flat(id))};
    }
    return std::nullopt;
  }

  // Why a computation of the result that the application does not have is
  // there: a copy past those of its operation, a copy numbered past a hole
  // in its operation's copies, a copy of an operation that has none, or an
  // operation of another application.
  std::string not_of_the_application(adeq_id id, const std::string& key,
                                     const std::unordered_map<std::string, adeq_id>& flat_by_key,
                                     const std::unordered_map<std::string, std::int64_t>& copies,
                                     const std::unordered_map<std::string, adeq_id>& held) const {
    const std::string name = shown(id);
    const std::string hyper = h_ > 0 ? Printf::sprintf(" in the hyper-period %d", h_) : std::string();
    if (const auto split = Cvn_parser::copy_suffix(key)) {
      const auto& [base, number] = *split;
      const std::string base_name = name.substr(0, name.rfind('_'));
      if (const auto c = copies.find(base); c != copies.end()) {
        for (std::int64_t k = 1; k <= c->second; ++k) {
          if (held.count(base + "_" + std::to_string(k)) != 0) continue;
          return Printf::sprintf("In the saved adequation result %s is numbered past a hole in the copies of %s: "
                                 "there is no %s_%d, and %s runs %d times%s",
                                 name, base_name, base_name, k, base_name, c->second, hyper);
        }
        return Printf::sprintf("In the saved adequation result %s is a copy of %s that the application does not "
                               "have: %s runs %d times%s",
                               name, base_name, base_name, c->second, hyper);
      }
      if (flat_by_key.count(base) != 0)
        return Printf::sprintf("In the saved adequation result %s is a copy of %s, which the application runs "
                               "once%s",
                               name, base_name, h_ > 0 ? hyper : std::string(" in an iteration"));
    }
    return Printf::sprintf("In the saved adequation result %s is an operation that the application does not have",
                           name);
  }

  // -------------------------------------------------------------------------
  // Ways: each value goes from one operation to the next where the first
  // gives it, and a transfer carries the value that reaches it.

  std::optional<fault> ways() {
    first_fault first;
    for (const adeq_id id : order_)
      for (const adeq_dependence& d : op(id).t_opn_succ_dependences) {
        const adeq_operation& to = op(d.destination);
        const place from = given_at(op(id)), at = taken_at(to, *d.destination_port);
        if (from && at && *from != *at) first.consider({at_.dependence(d), apart(d, *from, *at)});
      }
    if (first.get()) return first.get();
    for (const adeq_id id : order_) {
      if (!AT::is_communication(op(id))) continue;
      if (std::optional<fault> f = trace(id)) return f;
      const AT::communication_class* c = communication_of(op(id));
      const AT::adeq_data* d = carried(*c);
      const AT::adeq_data& s = *source_[static_cast<std::size_t>(id)];
      if (d == nullptr || (d->opn == s.opn && d->port->name == s.port->name)) continue;
      return fault{at_.operation(id), Printf::sprintf("In the saved adequation result %s carries %s.%s, but the value that reaches "
                                       "it is %s.%s",
                                       shown(id), shown(d->opn), d->port->name, shown(s.opn), s.port->name)};
    }
    return std::nullopt;
  }

  std::string apart(const adeq_dependence& d, const std::string& from, const std::string& at) const {
    const adeq_operation& source = op(d.source);
    const std::string reader = shown(d.destination);
    if (AT::is_constant(source) && AT::is_calcul(op(d.destination)))
      return Printf::sprintf("In the saved adequation result %s on %s reads the Constant %s from its copy %s on %s: "
                             "a reader of a Constant reads its copy on its own operator",
                             reader, at, Adequation_spec::string_of_path(source.t_opn_origin.path), shown(d.source),
                             from);
    if (AT::is_calcul(source) && AT::is_calcul(op(d.destination)))
      return Printf::sprintf("In the saved adequation result %s on %s reads %s.%s straight from %s, with no transfer "
                             "between the two operators",
                             reader, at, shown(d.source), d.source_port->name, from);
    return Printf::sprintf("In the saved adequation result %s gives its value on %s, and %s takes it on %s, with no "
                           "transfer between",
                           shown(d.source), from, reader, at);
  }

  // The value of the computation that reaches the transfer, through the
  // transfers before it: the one dependence with data that reaches each
  // (on a port other than those of its conditions).
  std::optional<fault> trace(adeq_id id) {
    std::vector<adeq_id> way;
    std::unordered_set<adeq_id> on_way;
    adeq_id at = id;
    AT::adeq_data value;
    for (;;) {
      if (const auto& known = source_[static_cast<std::size_t>(at)]) {
        value = *known;
        break;
      }
      if (!on_way.insert(at).second)
        return fault{at_.operation(at), Printf::sprintf("In the saved adequation result %s carries a value that comes round to it "
                                         "through transfers alone",
                                         shown(at))};
      way.push_back(at);
      // A transfer of a precedence (between copies of an operation on two
      // operators) carries the precedence that reaches it.
      const AT::adeq_data* what = carried(*communication_of(op(at)));
      const bool precedence = what != nullptr && what->port->cls == Types::port_class::Precedence_Port;
      const adeq_dependence* in = nullptr;
      for (const adeq_dependence& d : op(at).t_opn_pred_dependences) {
        if ((!precedence && !is_data(d)) || d.destination_port->cls == Types::port_class::Condition_Synchro) continue;
        if (in != nullptr)
          return fault{at_.operation(at), Printf::sprintf("In the saved adequation result %s is given two values to carry, %s.%s "
                                           "and %s.%s",
                                           shown(at), shown(in->source), in->source_port->name, shown(d.source),
                                           d.source_port->name)};
        in = &d;
      }
      if (in == nullptr) {
        const AT::adeq_data* d = carried(*communication_of(op(at)));
        return fault{at_.operation(at), Printf::sprintf("In the saved adequation result %s carries nothing: no dependence gives it "
                                         "the value%s",
                                         shown(at), d != nullptr ? " of " + shown(d->opn) + "." + d->port->name : "")};
      }
      if (!AT::is_communication(op(in->source)) && !source_[static_cast<std::size_t>(in->source)]) {
        value = AT::adeq_data{in->source, in->source_port};
        break;
      }
      at = in->source;
    }
    for (const adeq_id w : way) source_[static_cast<std::size_t>(w)] = value;
    return std::nullopt;
  }

  // The dependence that gives the transfer its value (`trace`).
  const adeq_dependence& carrier(adeq_id id) const {
    const AT::adeq_data* what = carried(*communication_of(op(id)));
    const bool precedence = what != nullptr && what->port->cls == Types::port_class::Precedence_Port;
    for (const adeq_dependence& d : op(id).t_opn_pred_dependences)
      if ((precedence || is_data(d)) && d.destination_port->cls != Types::port_class::Condition_Synchro) return d;
    throw Failure("Internal error [Result_check.carrier]");
  }

  // The computation and port whose value a data of the result is.
  AT::adeq_data value_of(const AT::adeq_data& d) const {
    if (AT::is_communication(op(d.opn))) return *source_[static_cast<std::size_t>(d.opn)];
    return d;
  }

  // -------------------------------------------------------------------------
  // Keys of values and conditions, alike in both graphs.

  static std::string value_key(const adequation_graph& g, const AT::adeq_data& d) {
    return name_key(Adequation_spec::operation_get(g, d.opn)) + '\0' + d.port->name;
  }

  // The terms of the list, and of `also` besides (each term once).
  condition_texts conditions_text(const adequation_graph& g, const AT::adeq_conditions& l, bool result,
                                  const AT::adeq_conditions* also = nullptr) const {
    std::vector<std::pair<std::string, std::string>> terms;
    for (const AT::adeq_conditions* list : {&l, also}) {
      if (list == nullptr) continue;
      for (const AT::adeq_condition& c : *list) {
        if (!c.variable || !c.value) continue;
        const AT::adeq_data v = result ? value_of(*c.variable) : *c.variable;
        terms.emplace_back(value_key(g, v) + '\0' + std::to_string(*c.value), term_shown(g, c));
      }
    }
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                terms.end());
    condition_texts out;
    for (const auto& [key, text] : terms) {
      out.key += key + '\1';
      out.shown += (out.shown.empty() ? "" : " & ") + text;
    }
    return out;
  }

  // -------------------------------------------------------------------------
  // Condition values: those the application tests.

  std::optional<fault> condition_values() {
    std::unordered_map<std::string, std::set<std::int64_t>> tested;
    const auto note = [&](const AT::adeq_conditions& l) {
      for (const AT::adeq_condition& c : l)
        if (c.variable && c.value) tested[value_key(flat_, *c.variable)].insert(*c.value);
    };
    for (const auto [id, o] : flat_.operations) {
      note(o.t_opn_conditions);
      for (const adeq_dependence& d : o.t_opn_succ_dependences) note(d.conditions);
    }
    const auto check = [&](const AT::adeq_conditions& l) -> std::optional<std::string> {
      for (const AT::adeq_condition& c : l) {
        if (!c.variable || !c.value) continue;
        const AT::adeq_data v = value_of(*c.variable);
        const std::string variable = shown(c.variable->opn) + "." + c.variable->port->name;
        const auto found = tested.find(value_key(g_, v));
        if (found == tested.end())
          return Printf::sprintf("%s = %d, but the application tests no condition on %s", variable, *c.value,
                                 variable);
        if (found->second.count(*c.value) != 0) continue;
        std::vector<std::string> values;
        for (const std::int64_t x : found->second) values.push_back(std::to_string(x));
        return Printf::sprintf("%s = %d, a value the application never tests %s for: it tests it for %s", variable,
                               *c.value, variable, names_text(values));
      }
      return std::nullopt;
    };
    first_fault first;
    for (const adeq_id id : order_) {
      if (const auto why = check(op(id).t_opn_conditions))
        first.consider(
            {at_.conditions(id), Printf::sprintf("In the saved adequation result %s runs under %s", shown(id), *why)});
      for (const adeq_dependence& d : op(id).t_opn_succ_dependences)
        if (const auto why = check(d.conditions))
          first.consider({at_.dependence(d),
                          Printf::sprintf("In the saved adequation result the dependence %s.%s -> %s.%s is under %s",
                                          shown(d.source), d.source_port->name, shown(d.destination),
                                          d.destination_port->name, *why)});
    }
    return first.get();
  }

  // -------------------------------------------------------------------------
  // The values the computations receive: those the application gives them,
  // under its conditions.

  static std::string class_key(const adeq_dependence& d) {
    return std::to_string(d.cls.condition_edge.value_or(-1)) + ',' + std::to_string(static_cast<int>(d.cls.kind));
  }

  std::optional<fault> received() {
    // (value, reader and port) -> the (class and conditions) of the
    // dependences that give it there, counted.
    std::unordered_map<std::string, std::unordered_map<std::string, std::int64_t>> given;
    std::unordered_map<std::string, std::string> shown_given;
    const auto ends_key = [](const std::string& value, const std::string& reader, const std::string& port) {
      return value + '\1' + reader + '\0' + port;
    };
    for (const auto [id, o] : flat_.operations) {
      if (!AT::is_calcul(o)) continue;
      for (const adeq_dependence& d : o.t_opn_pred_dependences) {
        const condition_texts c = conditions_text(flat_, d.conditions, false, &o.t_opn_conditions);
        const std::string ends = ends_key(value_key(flat_, {d.source, d.source_port}), name_key(o), d.destination_port->name);
        ++given[ends][class_key(d) + '\2' + c.key];
        shown_given.emplace(ends + '\2' + c.key, c.shown);
      }
    }
    first_fault extra;
    for (const adeq_id id : order_) {
      const adeq_operation& o = op(id);
      if (!AT::is_calcul(o)) continue;
      for (const adeq_dependence& d : o.t_opn_pred_dependences) {
        const AT::adeq_data v = value_of({d.source, d.source_port});
        const condition_texts c = conditions_text(g_, d.conditions, true, &o.t_opn_conditions);
        const std::string ends = ends_key(value_key(g_, v), name_key(o), d.destination_port->name);
        const auto found = given.find(ends);
        const std::string value = shown(v.opn) + "." + v.port->name;
        if (found == given.end()) {
          extra.consider({at_.dependence(d),
                          Printf::sprintf("In the saved adequation result %s receives %s on its port %s, which the "
                                          "application does not give it there",
                                          shown(id), value, d.destination_port->name)});
          continue;
        }
        const auto counted = found->second.find(class_key(d) + '\2' + c.key);
        if (counted != found->second.end() && counted->second > 0) {
          --counted->second;
          continue;
        }
        if (counted != found->second.end()) {
          extra.consider({at_.dependence(d),
                          Printf::sprintf("In the saved adequation result %s receives %s on its port %s more often "
                                          "than the application gives it there",
                                          shown(id), value, d.destination_port->name)});
          continue;
        }
        std::string wanted;
        for (const auto& [k, n] : found->second) {
          const auto w = shown_given.find(ends + '\2' + k.substr(k.find('\2') + 1));
          wanted = w != shown_given.end() ? w->second : "";
          break;
        }
        extra.consider({at_.dependence(d),
                        Printf::sprintf("In the saved adequation result %s receives %s on its port %s %s, where the "
                                        "application gives it %s",
                                        shown(id), value, d.destination_port->name, under(c.shown), under(wanted))});
      }
    }
    if (extra.get()) return extra.get();
    // What the application gives that the result does not: the reader
    // first in the file.
    first_fault missing;
    for (const auto [id, o] : flat_.operations) {
      if (!AT::is_calcul(o)) continue;
      const auto reader = result_of_.find(id);
      if (reader == result_of_.end()) continue;
      for (const adeq_dependence& d : o.t_opn_pred_dependences) {
        const condition_texts c = conditions_text(flat_, d.conditions, false, &o.t_opn_conditions);
        const std::string ends = ends_key(value_key(flat_, {d.source, d.source_port}), name_key(o), d.destination_port->name);
        std::int64_t& left = given[ends][class_key(d) + '\2' + c.key];
        if (left <= 0) continue;
        --left;
        const std::int64_t line = at_.operation(reader->second);
        if (missing.get() && missing.get()->line <= line) continue;
        const adeq_operation& r = op(reader->second);
        const bool fed = std::any_of(r.t_opn_pred_dependences.begin(), r.t_opn_pred_dependences.end(),
                                     [&](const adeq_dependence& x) {
                                       return x.destination_port->name == d.destination_port->name;
                                     });
        const std::string value = shown_flat(d.source) + "." + d.source_port->name;
        missing.consider({line,
                      fed ? Printf::sprintf("In the saved adequation result %s does not receive %s on its port %s %s, "
                                            "as the application gives it",
                                            shown(reader->second), value, d.destination_port->name, under(c.shown))
                          : Printf::sprintf("In the saved adequation result %s receives nothing on its port %s, where "
                                            "the application gives it %s",
                                            shown(reader->second), d.destination_port->name, value)});
      }
    }
    return missing.get();
  }

  // -------------------------------------------------------------------------
  // The conditions of the operations: a computation's are the
  // application's; a transfer runs under no condition that the reader of
  // its value does not run under (it would leave the reader's buffer
  // unwritten when the reader runs), and carries the value from one
  // transfer to the next under none either.

  // The term keys of the lists, sorted.
  std::vector<std::string> term_keys(const AT::adeq_conditions& l, const AT::adeq_conditions* also = nullptr) const {
    std::vector<std::string> keys;
    for (const AT::adeq_conditions* list : {&l, also}) {
      if (list == nullptr) continue;
      for (const AT::adeq_condition& c : *list)
        if (c.variable && c.value) keys.push_back(value_key(g_, value_of(*c.variable)) + '\0' + std::to_string(*c.value));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
  }

  std::optional<fault> conditions_of_transfers() const {
    first_fault first;
    for (const adeq_id id : order_) {
      const adeq_operation& reader = op(id);
      if (!AT::is_calcul(reader)) continue;
      for (const adeq_dependence& d : reader.t_opn_pred_dependences) {
        if (!AT::is_communication(op(d.source))) continue;
        const std::vector<std::string> read_under = term_keys(d.conditions, &reader.t_opn_conditions);
        const auto within = [&](const AT::adeq_conditions& l) {
          const std::vector<std::string> mine = term_keys(l);
          return std::includes(read_under.begin(), read_under.end(), mine.begin(), mine.end());
        };
        const std::string received_under =
            under(conditions_text(g_, d.conditions, true, &reader.t_opn_conditions).shown);
        for (adeq_id x = d.source; AT::is_communication(op(x));) {
          if (!within(op(x).t_opn_conditions))
            first.consider({at_.conditions(x),
                            Printf::sprintf("In the saved adequation result %s runs %s, but %s, which reads the value "
                                            "it carries, receives it %s",
                                            shown(x), under(conditions_text(g_, op(x).t_opn_conditions, true).shown),
                                            shown(id), received_under)});
          const adeq_dependence& in = carrier(x);
          if (!within(in.conditions))
            first.consider(
                {at_.dependence(in),
                 Printf::sprintf("In the saved adequation result the dependence %s.%s -> %s.%s is %s, but %s, which "
                                 "reads the value it carries, receives it %s",
                                 shown(in.source), in.source_port->name, shown(x), in.destination_port->name,
                                 under(conditions_text(g_, in.conditions, true).shown), shown(id), received_under)});
          x = in.source;
        }
      }
    }
    return first.get();
  }

  std::optional<fault> conditions_of_operations() const {
    first_fault first;
    for (const adeq_id id : order_) {
      const adeq_operation& o = op(id);
      if (!AT::is_calcul(o) || AT::is_constant(o)) continue;
      const adeq_id f = flat_of_[static_cast<std::size_t>(id)];
      const condition_texts mine = conditions_text(g_, o.t_opn_conditions, true);
      const condition_texts theirs =
          conditions_text(flat_, Adequation_spec::operation_get(flat_, f).t_opn_conditions, false);
      if (mine.key == theirs.key) continue;
      first.consider({at_.conditions(id),
                      Printf::sprintf("In the saved adequation result %s runs %s, where the application runs it %s",
                                      shown(id), under(mine.shown), under(theirs.shown))});
    }
    return first.get();
  }

  const adequation_graph& g_;
  const adequation_graph& flat_;
  std::int64_t h_;
  const places& at_;
  const std::vector<adeq_id>& order_;
  std::size_t size_ = 0;
  std::vector<adeq_id> flat_of_;                   // by result id: the flat operation it is, -1 for none
  std::unordered_map<adeq_id, adeq_id> result_of_;  // flat id -> result id
  std::vector<std::optional<AT::adeq_data>> source_;
};

}  // namespace

places::places(const adequation_graph& g, const Cvn_parser::result_lines& lines) : lines_(lines) {
  order_.reserve(static_cast<std::size_t>(Adequation_spec::graph_length(g)));
  for (const auto [id, op] : g.operations) order_.push_back(id);
  // The file lists the operation of the highest id first, and the reader
  // numbers them so; the lines tell where a file written otherwise puts
  // them.
  std::reverse(order_.begin(), order_.end());
  std::stable_sort(order_.begin(), order_.end(), [&](adeq_id a, adeq_id b) { return operation(a) < operation(b); });
  dependences_.reserve(lines.dependences.size());
  for (const Cvn_parser::dependence_line& l : lines.dependences) dependences_.emplace(l, l.line);
}

std::int64_t places::operation(adeq_id id) const {
  const auto i = static_cast<std::size_t>(id);
  return i < lines_.operations.size() ? lines_.operations[i] : 0;
}

std::int64_t places::conditions(adeq_id id) const {
  const auto i = static_cast<std::size_t>(id);
  return i < lines_.conditions.size() && lines_.conditions[i] > 0 ? lines_.conditions[i] : operation(id);
}

std::int64_t places::dependence(const AT::adeq_dependence& d) const {
  const auto found = dependences_.find({d.source, d.source_port.get(), d.destination, d.destination_port.get(), 0});
  return found != dependences_.end() ? found->second : operation(d.source);
}

std::size_t places::ends_hash::operator()(const Cvn_parser::dependence_line& l) const {
  std::size_t h = std::hash<adeq_id>{}(l.source);
  h = h * 1000003u ^ std::hash<const void*>{}(l.source_port);
  h = h * 1000003u ^ std::hash<adeq_id>{}(l.destination);
  return h * 1000003u ^ std::hash<const void*>{}(l.destination_port);
}

bool places::ends_equal::operator()(const Cvn_parser::dependence_line& a, const Cvn_parser::dependence_line& b) const {
  return a.source == b.source && a.source_port == b.source_port && a.destination == b.destination &&
         a.destination_port == b.destination_port;
}

std::optional<fault> misplaced(const adequation_graph& g, const places& at) {
  // The media each operator is connected to, by name.
  std::unordered_set<std::string> joined;
  bool known = false;
  try {
    const auto [library, name] = Application::get_main_archi();
    for (const Types::connection& c : Application::get_architecture(library, name)->connections)
      joined.insert(c.opr->name + '\0' + c.medium->name);
    known = true;
  } catch (const Failure&) {
    // no main architecture: the reader resolved no name in one
  }
  for (const adeq_id id : at.order()) {
    const adeq_operation& op = Adequation_spec::operation_get(g, id);
    if (!op.t_opn_operator) continue;
    const std::string name = Write::written_name(g, id);
    if (AT::is_calcul(op) && medium_of(op) != nullptr)
      return fault{at.operation(id), Printf::sprintf("In the saved adequation result %s is a computation placed on the medium %s: "
                                       "a computation runs on an operator",
                                       name, (*medium_of(op))->name)};
    const AT::communication_class* c = communication_of(op);
    if (c == nullptr) continue;
    if (operator_of(op) != nullptr)
      return fault{at.operation(id), Printf::sprintf("In the saved adequation result %s is a transfer placed on the operator %s: a "
                                       "transfer runs on a medium",
                                       name, (*operator_of(op))->name)};
    if (!known) continue;
    const std::string& medium = (*medium_of(op))->name;
    std::vector<std::string> all, apart;
    for (const Types::operator_reference_ptr& r : named_operators(*c)) {
      all.push_back(r->name);
      if (joined.count(r->name + '\0' + medium) == 0) apart.push_back(r->name);
    }
    if (apart.empty()) continue;
    return fault{at.operation(id), Printf::sprintf("In the saved adequation result %s is on the medium %s, which does not join %s: "
                                     "%s %s not connected to %s",
                                     name, medium, names_text(all), names_text(apart), apart.size() == 1 ? "is" : "are",
                                     medium)};
  }
  return std::nullopt;
}

std::optional<fault> start_out_of_bounds(const adequation_graph& g, std::int64_t h, const places& at) {
  for (const auto [id, op] : g.operations) {
    if (op.t_opn_esfs < 0.0)
      return fault{at.operation(id), Printf::sprintf("In the saved adequation result %s starts at %s, before the schedule starts",
                                       AT::get_opn_full_display_name(g, id), time_text(op.t_opn_esfs))};
    if (h > 0 && op.t_opn_esfs >= 2.0 * static_cast<double>(h))
      return fault{at.operation(id), Printf::sprintf("In the saved adequation result %s starts at %s, not before twice the "
                                       "hyper-period %d: no executive can run it, its transient sequence before "
                                       "the loop being one hyper-period long",
                                       AT::get_opn_full_display_name(g, id), time_text(op.t_opn_esfs), h)};
  }
  return std::nullopt;
}

std::optional<fault> consumer_before_producer(const adequation_graph& g, const places& at) {
  for (const auto [id, op] : g.operations) {
    if (!op.t_opn_operator || op.t_opn_succ_dependences.empty() || value_of_before(g, op)) continue;
    const double end = op.t_opn_esfs + duration_of(op);
    for (const AT::adeq_dependence& d : op.t_opn_succ_dependences) {
      const adeq_operation* consumer = g.operations.find(d.destination);
      if (consumer == nullptr) continue;
      const double start = consumer->t_opn_esfs;
      if (start + Delay_memory::tolerance({start, end}) >= end) continue;
      return fault{at.operation(d.destination),
                   Printf::sprintf("In the saved adequation result %s starts at %s, before the end of %s (%s), on "
                                   "which it depends",
                                   AT::get_opn_full_display_name(g, d.destination), time_text(start),
                                   AT::get_opn_full_display_name(g, id), time_text(end))};
    }
  }
  return std::nullopt;
}

std::optional<fault> against_application(const adequation_graph& g, const places& at) {
  Application::application& app = Application::current();
  if (!Application::algo_main_is_set(&app)) return std::nullopt;
  const flag_kept flag;
  const definitions_kept definitions(app);
  Unroll::set_multi_period_of_application(&app);
  const std::int64_t h = Unroll::multi_period() ? Application::get_hyper_period(&app) : 0;
  adequation_graph flat = [&app] {
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    const std::shared_ptr<Napp_v::t> napp = Fromalgo::converted_application(app, coords);
    return Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*napp)));
  }();
  if (h > 0) Unroll::unroll_graph(flat, h);
  return comparison(g, flat, h, at).run();
}

}  // namespace Result_check
