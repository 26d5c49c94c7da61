#include "files/result_check.hpp"

#include <algorithm>
#include <iterator>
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
#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/napp_v.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "files/coord_mgr.hpp"
#include "files/cvn_parser.hpp"
#include "files/fromalgo.hpp"
#include "files/write.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/env.hpp"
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

// Whether the transfer carries a precedence (between copies of an operation
// on two operators): the precedence that reaches it is what it carries.
bool carries_precedence(const adeq_operation& op) {
  const AT::communication_class* c = communication_of(op);
  const AT::adeq_data* d = c != nullptr ? carried(*c) : nullptr;
  return d != nullptr && d->port->cls == Types::port_class::Precedence_Port;
}

// The operators a transfer names, each once, in the order it names them.
std::vector<const Types::operator_reference*> named_operators(const AT::communication_class& c) {
  std::vector<const Types::operator_reference*> all;
  const auto add = [&](const Types::operator_reference_ptr& r) {
    if (r && std::none_of(all.begin(), all.end(), [&](const auto* o) { return o->name == r->name; }))
      all.push_back(r.get());
  };
  std::visit(
      [&](const auto& k) {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, AT::Write> || std::is_same_v<T, AT::Read>) {
          add(k.opr);
        } else if constexpr (std::is_same_v<T, AT::Send> || std::is_same_v<T, AT::Transfer>) {
          add(k.sender);
          for (const auto& r : k.receivers) add(r);
        } else if constexpr (std::is_same_v<T, AT::Receive>) {
          add(k.sender);
          for (const auto& r : k.receivers) add(r);
          add(k.receiver);
        } else if constexpr (std::is_same_v<T, AT::Sync>) {
          add(k.a);
          add(k.b);
          add(k.executing);
        } else {
          add(k.sender);
          add(k.receiver);
        }
      },
      c);
  return all;
}

// "P1", "P1 and P2", "P1, P2 and P3".
std::string names_text(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return out;
}

// Where a value stands between two operations: on an operator or on a
// medium. A computation takes its values and gives its results on its
// operator; a write takes the value on its operator and gives it on its
// medium, a read takes it there and gives it on its operator; a send and a
// receive do the same, the receive giving it on the operator that
// receives. A transfer takes the values of its conditions on the operator
// that runs it. None (no name) where the result holds a form the adequation
// does not make.
struct place {
  const std::string* name = nullptr;
  bool medium = false;
  explicit operator bool() const { return name != nullptr; }
  bool operator==(const place& o) const { return medium == o.medium && *name == *o.name; }
  std::string text() const { return medium ? "the medium " + *name : *name; }
};

place operator_place(const Types::operator_reference_ptr& r) { return r ? place{&r->name, false} : place{}; }
place medium_place(const adeq_operation& op) {
  const Types::medium_reference_ptr* m = medium_of(op);
  return m != nullptr ? place{&(*m)->name, true} : place{};
}

place given_at(const adeq_operation& op) {
  if (AT::is_calcul(op)) {
    const Types::operator_reference_ptr* o = operator_of(op);
    return o != nullptr ? operator_place(*o) : place{};
  }
  const AT::communication_class* c = communication_of(op);
  if (c == nullptr) return {};
  if (std::holds_alternative<AT::Write>(*c) || std::holds_alternative<AT::Send>(*c)) return medium_place(op);
  if (const auto* r = std::get_if<AT::Read>(c)) return operator_place(r->opr);
  if (const auto* r = std::get_if<AT::Receive>(c)) return operator_place(r->receiver);
  return {};
}

place taken_at(const adeq_operation& op, const Types::int_port& port) {
  if (AT::is_calcul(op)) return given_at(op);
  const AT::communication_class* c = communication_of(op);
  if (c == nullptr) return {};
  const bool condition = port.cls == Types::port_class::Condition_Synchro;
  if (const auto* w = std::get_if<AT::Write>(c)) return operator_place(w->opr);
  if (const auto* s = std::get_if<AT::Send>(c)) return operator_place(s->sender);
  if (const auto* r = std::get_if<AT::Read>(c)) return condition ? operator_place(r->opr) : medium_place(op);
  if (const auto* r = std::get_if<AT::Receive>(c)) return condition ? operator_place(r->receiver) : medium_place(op);
  return {};
}

bool is_data(const adeq_dependence& d) { return d.cls.kind != Types::dependence_class::Precedence; }

// The ports a dependence joins, as the values a computation receives are
// compared: a precedence carries no value, and which of the precedence
// ports of its ends it joins tells nothing more.
const std::string& source_port_name(const adeq_dependence& d) {
  static const std::string none;
  return is_data(d) ? d.source_port->name : none;
}
const std::string& destination_port_name(const adeq_dependence& d) {
  static const std::string none;
  return is_data(d) ? d.destination_port->name : none;
}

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

// "under //a/m.mode = 1", "under no condition".
std::string under(const std::string& shown) { return shown.empty() ? "under no condition" : "under " + shown; }

// The fault at the first line among those found.
class first_fault {
 public:
  void consider(fault f) {
    if (!first_ || f.line < first_->line) first_ = std::move(f);
  }
  // Whether a fault at that line would come first.
  bool before(std::int64_t line) const { return !first_ || line < first_->line; }
  const std::optional<fault>& get() const { return first_; }

 private:
  std::optional<fault> first_;
};

// ---------------------------------------------------------------------------
// The result against the application

// A term of a condition, alike in both graphs: the computation of the
// application whose value it tests (by its id in the application's graph),
// the port and the value.
struct term {
  adeq_id producer = 0;
  const std::string* port = nullptr;
  std::int64_t value = 0;
  friend bool operator<(const term& a, const term& b) {
    if (a.producer != b.producer) return a.producer < b.producer;
    if (*a.port != *b.port) return *a.port < *b.port;
    return a.value < b.value;
  }
  friend bool operator==(const term& a, const term& b) {
    return a.producer == b.producer && *a.port == *b.port && a.value == b.value;
  }
};
using terms = std::vector<term>;

// A value that the application gives a computation on one of its ports: its
// producer (by id in the application's graph) and port, the class of the
// dependence and the terms under which it is given (those of the
// dependence and of the computation); whether the result has given it.
struct arrival {
  adeq_id producer = 0;
  const std::string* producer_port = nullptr;
  const std::string* port = nullptr;
  AT::adeq_dependence_class cls;
  terms under;
  const adeq_dependence* dependence = nullptr;
  bool given = false;
};

class comparison {
 public:
  comparison(const adequation_graph& g, const adequation_graph& flat, std::int64_t h, const places& at)
      : g_(g), flat_(flat), h_(h), at_(at), order_(at.order()) {
    for (const adeq_id id : order_) size_ = std::max(size_, static_cast<std::size_t>(id) + 1);
    for (const auto [id, op] : flat.operations) flat_size_ = std::max(flat_size_, static_cast<std::size_t>(id) + 1);
    flat_of_.assign(size_, -1);
    result_of_.assign(flat_size_, -1);
    source_.assign(size_, std::nullopt);
    carrier_.assign(size_, nullptr);
    stamp_.assign(size_, 0);
  }

  std::optional<fault> run() {
    std::optional<fault> f = durations();
    if (!f) f = names();
    if (!f) f = ports_and_origins();
    if (!f) f = ways();
    if (!f) f = condition_values();
    if (!f) f = conditions_of_operations();
    if (!f) f = received();
    if (!f) f = conditions_of_transfers();
    if (!f) f = values_tested_by_transfers();
    return f;
  }

 private:
  std::string shown(adeq_id id) const { return Write::written_name(g_, id); }
  std::string shown_flat(adeq_id id) const { return Write::written_name(flat_, id); }
  const adeq_operation& op(adeq_id id) const { return Adequation_spec::operation_get(g_, id); }
  const adeq_operation& flat_op(adeq_id id) const { return Adequation_spec::operation_get(flat_, id); }

  // -------------------------------------------------------------------------
  // Durations: the operator or medium can run the operation.

  std::optional<fault> durations() const {
    for (const adeq_id id : order_) {
      const adeq_operation& o = op(id);
      if (const auto* c = std::get_if<AT::Calcul>(&o.t_opn_class)) {
        const Types::operator_reference_ptr* r = operator_of(o);
        if (r == nullptr || AT::is_constant(o) || Architecture::able_to_execute(c->library, c->name, *r)) continue;
        return fault{at_.operation(id),
                     Printf::sprintf("In the saved adequation result %s is on the operator %s, which has no duration "
                                     "for %s and cannot run it",
                                     shown(id), (*r)->name, Basic::string_of_ref_type(c->library, c->name))};
      }
      const AT::communication_class* c = communication_of(o);
      const Types::medium_reference_ptr* m = medium_of(o);
      const AT::adeq_data* d = c != nullptr ? carried(*c) : nullptr;
      if (d == nullptr || m == nullptr || (*m)->definition->durations.find(d->port->type_name) != nullptr) continue;
      return fault{at_.operation(id),
                   Printf::sprintf("In the saved adequation result %s is on the medium %s, which has no duration for "
                                   "the type %s and cannot carry it",
                                   shown(id), (*m)->name, d->port->type_name)};
    }
    return std::nullopt;
  }

  // -------------------------------------------------------------------------
  // Names: the computations of the application, each once, and no other;
  // a copy of a Constant once on an operator (and once more for each
  // repetition after the first of an operation that changes it in place).

  // The repetition k > 0 whose in-out ports alone a copy of a Constant
  // feeds (every leaving dependence ends at one of them, of operations of
  // copy index k); 0 for any other copy.
  std::int64_t repetition_served(adeq_id id) const {
    std::int64_t k = 0;
    for (const adeq_dependence& d : op(id).t_opn_succ_dependences) {
      const std::int64_t at = op(d.destination).t_opn_copy_index;
      if (d.destination_port->dir != Types::direction::InOut || at == 0 || (k != 0 && at != k)) return 0;
      k = at;
    }
    return k;
  }

  std::optional<fault> names() {
    std::unordered_map<std::string, adeq_id> flat_by_key;
    std::unordered_map<std::string, std::int64_t> copies;  // name without suffix -> copies written with suffixes
    flat_by_key.reserve(flat_size_);
    for (const auto [id, o] : flat_.operations) {
      if (!AT::is_calcul(o)) continue;
      flat_by_key.emplace(name_key(o), id);
      if (!AT::is_constant(o) && Unroll::written_with_copy_suffix(o)) {
        std::int64_t& n = copies[below_place(o.t_opn_path.get())];
        n = std::max(n, o.t_opn_copy_index + 1);
      }
    }
    std::unordered_map<std::string, adeq_id> held;
    held.reserve(size_);
    // The copies of each Constant by operator.
    std::unordered_map<std::string, adeq_id> constant_copies;
    for (const adeq_id id : order_) {
      const adeq_operation& o = op(id);
      if (!AT::is_calcul(o)) continue;
      std::string key = name_key(o);
      const auto found = flat_by_key.find(key);
      if (AT::is_constant(o)) {
        const std::string constant = Adequation_spec::string_of_path(o.t_opn_origin.path);
        if (found == flat_by_key.end() || !AT::is_constant(flat_op(found->second)))
          return fault{at_.operation(id), Printf::sprintf("In the saved adequation result %s is a copy of %s, which is "
                                                          "no Constant of the application",
                                                          shown(id), constant)};
        if (const Types::operator_reference_ptr* r = operator_of(o)) {
          // The adequation gives each repetition after the first of an
          // operation that changes the value in place a copy of its own.
          const std::int64_t k = repetition_served(id);
          const auto [other, added] = constant_copies.emplace(
              key + '\0' + (*r)->name + (k == 0 ? std::string() : '\0' + std::to_string(k)), id);
          if (!added)
            return fault{at_.operation(id),
                         Printf::sprintf("In the saved adequation result %s and %s are both copies of the Constant %s "
                                         "on the operator %s, which has one",
                                         shown(other->second), shown(id), constant, (*r)->name)};
        }
        flat_of_[static_cast<std::size_t>(id)] = found->second;
        continue;
      }
      held.emplace(key, id);
      if (found == flat_by_key.end()) {
        unknown_.emplace_back(id, std::move(key));
        continue;
      }
      adeq_id& known = result_of_[static_cast<std::size_t>(found->second)];
      if (known >= 0)
        return fault{at_.operation(id), Printf::sprintf("In the saved adequation result %s and %s are both the "
                                                        "operation %s of the application",
                                                        shown(known), shown(id), shown_flat(found->second))};
      flat_of_[static_cast<std::size_t>(id)] = found->second;
      known = id;
    }
    // Known once every name is read: whether a copy is past a hole.
    for (const auto& [id, key] : unknown_)
      return fault{at_.operation(id), not_of_the_application(id, key, flat_by_key, copies, held)};
    for (const auto [id, o] : flat_.operations) {
      if (!AT::is_calcul(o) || AT::is_constant(o) || result_of_[static_cast<std::size_t>(id)] >= 0) continue;
      return fault{0, Printf::sprintf("The saved adequation result has no operation %s, which the application has",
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
      const std::string& base = split->first;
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
        return Printf::sprintf("In the saved adequation result %s is a copy of %s, which the application runs once%s",
                               name, base_name, h_ > 0 ? hyper : std::string(" in an iteration"));
    }
    return Printf::sprintf("In the saved adequation result %s is an operation that the application does not have",
                           name);
  }

  // -------------------------------------------------------------------------
  // Ports and origins: a computation has the ports of the application's
  // operation (the executive calls it with a buffer for each, in their
  // order, of their sizes) and its origin (which the reader takes the
  // periods and the copies of the unrolling from); a transfer's data ports
  // are of the type and size of the value it carries.

  // A port as a result writes it ("? int [2] w data 0"), an in-out port as
  // an output.
  static std::string port_text(const Types::int_port& p) {
    static const char* const words[] = {"data", "precedence", "delay_buffer", "memory", "condition_synchro"};
    std::string t = (p.dir == Types::direction::In ? "? " : "! ") + p.type_name + " [" + std::to_string(p.dim) + "] " +
                    p.name + " " + words[static_cast<int>(p.cls)] + " " + std::to_string(p.order);
    return p.period != 0 ? t + " " + std::to_string(p.period) : t;
  }
  // The ports but the precedence ports, each as a key and its text, by key:
  // what the executive reads of each, its place among the inputs or among
  // the other ports by their order (the order of the calls' arguments) in
  // place of the order itself.
  static std::vector<std::pair<std::string, std::string>> port_keys(const adeq_operation& o) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const bool input : {true, false}) {
      std::vector<const Types::int_port*> group;
      for (const Types::int_port_ptr& p : o.t_opn_ports)
        if (p->cls != Types::port_class::Precedence_Port && (p->dir == Types::direction::In) == input)
          group.push_back(p.get());
      std::stable_sort(group.begin(), group.end(), [](const auto* a, const auto* b) { return a->order < b->order; });
      for (std::size_t k = 0; k < group.size(); ++k) {
        const Types::int_port& p = *group[k];
        out.emplace_back(Printf::sprintf("%s%s\1%s\1%d\1%d\1%d\1%d", input ? "?" : "!", p.name, p.type_name, p.dim,
                                         static_cast<int>(p.cls), static_cast<std::int64_t>(k), p.period),
                         port_text(p));
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // The values of the arguments of a call, as a result writes them
  // ("<2;4>", "no arguments" for none).
  static std::string arguments_text(const adeq_operation& o) {
    if (o.t_opn_arguments_values.empty()) return "no arguments";
    std::vector<Symbolic::expression> args;
    for (const Symbolic::expression& v : o.t_opn_arguments_values) args.push_back(Env::source_of_value(v));
    return Basic::string_of_argsvalues(args);
  }

  std::optional<fault> ports_and_origins() const {
    for (const adeq_id id : order_) {
      const adeq_operation& o = op(id);
      if (const AT::communication_class* c = communication_of(o)) {
        const AT::adeq_data* d = carried(*c);
        if (d == nullptr) continue;
        // Its value (a Delay's as the Delay's memory) comes in by "in" and
        // leaves by "out", and its conditions' values come in by ports of
        // their own.
        bool in = false, out = false;
        for (const Types::int_port_ptr& p : o.t_opn_ports) {
          using D = Types::direction;
          if (p->cls == Types::port_class::Precedence_Port ||
              (p->cls == Types::port_class::Condition_Synchro && p->dir == D::In))
            continue;
          const bool input = p->dir == D::In;
          const bool value = p->cls == Types::port_class::Data_Port || p->cls == Types::port_class::Delay_Port;
          if (!value || p->name != (input ? "in" : "out") || (input ? in : out))
            return fault{at_.operation(id), Printf::sprintf("In the saved adequation result %s has the port line \"%s;\", "
                                                            "which no transfer has",
                                                            shown(id), port_text(*p))};
          (input ? in : out) = true;
          if (p->type_name == d->port->type_name && p->dim == d->port->dim) continue;
          return fault{at_.operation(id),
                       Printf::sprintf("In the saved adequation result %s has the port %s of %d %s, but carries %s.%s, "
                                       "of %d %s",
                                       shown(id), p->name, p->dim, p->type_name, shown(d->opn), d->port->name,
                                       d->port->dim, d->port->type_name)};
        }
        continue;
      }
      if (!AT::is_calcul(o)) continue;
      const adeq_operation& f = flat_op(flat_of_[static_cast<std::size_t>(id)]);
      if (arguments_text(o) != arguments_text(f))
        return fault{at_.operation(id), Printf::sprintf("In the saved adequation result %s is called with %s, where the "
                                                        "application calls it with %s",
                                                        shown(id), arguments_text(o), arguments_text(f))};
      if (!AT::is_constant(o) &&
          (o.t_opn_origin.kind != f.t_opn_origin.kind ||
           below_place(o.t_opn_origin.path.get()) != below_place(f.t_opn_origin.path.get())))
        return fault{at_.operation(id),
                     Printf::sprintf("In the saved adequation result %s comes from %s, where the application's "
                                     "comes from %s",
                                     shown(id), Adequation_spec::string_of_path(o.t_opn_origin.path),
                                     Adequation_spec::string_of_path(f.t_opn_origin.path))};
      const auto mine = port_keys(o), theirs = port_keys(f);
      if (mine.size() == theirs.size() &&
          std::equal(mine.begin(), mine.end(), theirs.begin(), [](const auto& a, const auto& b) { return a.first == b.first; }))
        continue;
      const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
      std::vector<std::pair<std::string, std::string>> extra, lacking;
      std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(extra), by_key);
      std::set_difference(theirs.begin(), theirs.end(), mine.begin(), mine.end(), std::back_inserter(lacking), by_key);
      std::string why;
      if (!extra.empty())
        why = "the port line \"" + extra.front().second + ";\", which the application's operation does not have";
      if (!lacking.empty())
        why += (why.empty() ? "" : ", and ") + std::string("no port line \"") + lacking.front().second +
               ";\", which the application's operation has";
      return fault{at_.operation(id), Printf::sprintf("In the saved adequation result %s has %s", shown(id), why)};
    }
    return std::nullopt;
  }

  // -------------------------------------------------------------------------
  // Ways: each value goes from one operation to the next where the first
  // gives it, and a transfer carries the value that reaches it.

  std::optional<fault> ways() {
    first_fault first;
    for (const adeq_id id : order_)
      for (const adeq_dependence& d : op(id).t_opn_succ_dependences) {
        const place from = given_at(op(id)), to = taken_at(op(d.destination), *d.destination_port);
        if (from && to && !(from == to)) {
          const std::int64_t line = at_.dependence(d);
          if (first.before(line)) first.consider({line, apart(d, from.text(), to.text())});
        }
      }
    if (first.get()) return first.get();
    for (const adeq_id id : order_) {
      if (!AT::is_communication(op(id))) continue;
      if (std::optional<fault> f = trace(id)) return f;
      const AT::adeq_data* d = carried(*communication_of(op(id)));
      const AT::adeq_data& s = *source_[static_cast<std::size_t>(id)];
      if (d == nullptr || (d->opn == s.opn && d->port->name == s.port->name)) continue;
      return fault{at_.operation(id),
                   Printf::sprintf("In the saved adequation result %s carries %s.%s, but the value that reaches it is "
                                   "%s.%s",
                                   shown(id), shown(d->opn), d->port->name, shown(s.opn), s.port->name)};
    }
    return std::nullopt;
  }

  std::string apart(const adeq_dependence& d, const std::string& from, const std::string& to) const {
    const adeq_operation& source = op(d.source);
    const std::string reader = shown(d.destination);
    if (AT::is_constant(source) && AT::is_calcul(op(d.destination)))
      return Printf::sprintf("In the saved adequation result %s on %s reads the Constant %s from its copy %s on %s: "
                             "a reader of a Constant reads its copy on its own operator",
                             reader, to, Adequation_spec::string_of_path(source.t_opn_origin.path), shown(d.source),
                             from);
    if (AT::is_calcul(source) && AT::is_calcul(op(d.destination)) && !is_data(d))
      return Printf::sprintf("In the saved adequation result %s on %s follows %s on %s straight, with no transfer of "
                             "the precedence between the two operators",
                             reader, to, shown(d.source), from);
    if (AT::is_calcul(source) && AT::is_calcul(op(d.destination)))
      return Printf::sprintf("In the saved adequation result %s on %s reads %s.%s straight from %s, with no transfer "
                             "between the two operators",
                             reader, to, shown(d.source), d.source_port->name, from);
    return Printf::sprintf("In the saved adequation result %s gives its value on %s, and %s takes it on %s, with no "
                           "transfer between",
                           shown(d.source), from, reader, to);
  }

  // The value of the computation that reaches the transfer, through the
  // transfers before it: the one dependence that reaches each on a port
  // other than those of its conditions (with data, but for a transfer of a
  // precedence).
  std::optional<fault> trace(adeq_id id) {
    ++walk_;
    std::vector<adeq_id> way;
    adeq_id at = id;
    AT::adeq_data value;
    for (;;) {
      if (const auto& known = source_[static_cast<std::size_t>(at)]) {
        value = *known;
        break;
      }
      int& seen = stamp_[static_cast<std::size_t>(at)];
      if (seen == walk_)
        return fault{at_.operation(at), Printf::sprintf("In the saved adequation result %s carries a value that comes "
                                                        "round to it through transfers alone",
                                                        shown(at))};
      seen = walk_;
      way.push_back(at);
      const bool precedence = carries_precedence(op(at));
      const adeq_dependence* in = nullptr;
      for (const adeq_dependence& d : op(at).t_opn_pred_dependences) {
        if ((!precedence && !is_data(d)) || d.destination_port->cls == Types::port_class::Condition_Synchro) continue;
        if (in != nullptr)
          return fault{at_.operation(at),
                       Printf::sprintf("In the saved adequation result %s is given two values to carry, %s.%s and "
                                       "%s.%s",
                                       shown(at), shown(in->source), in->source_port->name, shown(d.source),
                                       d.source_port->name)};
        in = &d;
      }
      if (in == nullptr) {
        const AT::adeq_data* d = carried(*communication_of(op(at)));
        return fault{at_.operation(at),
                     Printf::sprintf("In the saved adequation result %s carries nothing: no dependence gives it the "
                                     "value%s",
                                     shown(at), d != nullptr ? " of " + shown(d->opn) + "." + d->port->name : "")};
      }
      carrier_[static_cast<std::size_t>(at)] = in;
      if (!AT::is_communication(op(in->source))) {
        value = AT::adeq_data{in->source, in->source_port};
        break;
      }
      at = in->source;
    }
    for (const adeq_id w : way) source_[static_cast<std::size_t>(w)] = value;
    return std::nullopt;
  }

  // The computation and port whose value a data of the result is.
  AT::adeq_data value_of(const AT::adeq_data& d) const {
    if (AT::is_communication(op(d.opn))) return *source_[static_cast<std::size_t>(d.opn)];
    return d;
  }

  // -------------------------------------------------------------------------
  // Terms of conditions, alike in both graphs.

  // The terms of the lists, sorted, each once: of the result's, or the
  // application's graph.
  terms terms_of(bool result, const AT::adeq_conditions& l, const AT::adeq_conditions* also = nullptr) const {
    terms out;
    for (const AT::adeq_conditions* list : {&l, also}) {
      if (list == nullptr) continue;
      for (const AT::adeq_condition& c : *list) {
        if (!c.variable || !c.value) continue;
        if (!result) {
          out.push_back({c.variable->opn, &c.variable->port->name, *c.value});
          continue;
        }
        const AT::adeq_data v = value_of(*c.variable);
        out.push_back({flat_of_[static_cast<std::size_t>(v.opn)], &v.port->name, *c.value});
      }
    }
    if (out.size() > 1) {
      std::sort(out.begin(), out.end());
      out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
  }

  // The terms as a graph names them ("//a/m.mode = 1 & ..."), each once,
  // in the order of `terms_of`.
  std::string shown_terms(const adequation_graph& g, bool result, const AT::adeq_conditions& l,
                          const AT::adeq_conditions* also = nullptr) const {
    std::vector<std::pair<term, std::string>> all;
    for (const AT::adeq_conditions* list : {&l, also}) {
      if (list == nullptr) continue;
      for (const AT::adeq_condition& c : *list) {
        if (!c.variable || !c.value) continue;
        const std::string text =
            Write::written_name(g, c.variable->opn) + "." + c.variable->port->name + " = " + std::to_string(*c.value);
        const AT::adeq_data v = result ? value_of(*c.variable) : *c.variable;
        all.emplace_back(term{result ? flat_of_[static_cast<std::size_t>(v.opn)] : v.opn, &v.port->name, *c.value},
                         text);
      }
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (std::size_t k = 0; k < all.size(); ++k)
      if (k == 0 || !(all[k].first == all[k - 1].first)) out += (out.empty() ? "" : " & ") + all[k].second;
    return out;
  }

  // -------------------------------------------------------------------------
  // Condition values: those the application tests.

  std::optional<fault> condition_values() const {
    std::unordered_map<adeq_id, std::vector<std::pair<const std::string*, std::set<std::int64_t>>>> tested;
    const auto note = [&](const AT::adeq_conditions& l) {
      for (const AT::adeq_condition& c : l) {
        if (!c.variable || !c.value) continue;
        auto& ports = tested[c.variable->opn];
        auto it = std::find_if(ports.begin(), ports.end(),
                               [&](const auto& p) { return *p.first == c.variable->port->name; });
        if (it == ports.end()) it = ports.insert(ports.end(), {&c.variable->port->name, {}});
        it->second.insert(*c.value);
      }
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
        const std::set<std::int64_t>* values = nullptr;
        if (const auto found = tested.find(flat_of_[static_cast<std::size_t>(v.opn)]); found != tested.end())
          for (const auto& [port, vs] : found->second)
            if (*port == v.port->name) values = &vs;
        if (values == nullptr)
          return Printf::sprintf("%s = %d, but the application tests no condition on %s", variable, *c.value,
                                 variable);
        if (values->count(*c.value) != 0) continue;
        std::vector<std::string> texts;
        for (const std::int64_t x : *values) texts.push_back(std::to_string(x));
        return Printf::sprintf("%s = %d, a value the application never tests %s for: it tests it for %s", variable,
                               *c.value, variable, names_text(texts));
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
  // The conditions of the computations: the application's.

  std::optional<fault> conditions_of_operations() const {
    first_fault first;
    for (const adeq_id id : order_) {
      const adeq_operation& o = op(id);
      if (!AT::is_calcul(o) || AT::is_constant(o)) continue;
      const adeq_operation& f = flat_op(flat_of_[static_cast<std::size_t>(id)]);
      if (o.t_opn_conditions.empty() && f.t_opn_conditions.empty()) continue;
      if (terms_of(true, o.t_opn_conditions) == terms_of(false, f.t_opn_conditions)) continue;
      first.consider({at_.conditions(id),
                      Printf::sprintf("In the saved adequation result %s runs %s, where the application runs it %s",
                                      shown(id), under(shown_terms(g_, true, o.t_opn_conditions)),
                                      under(shown_terms(flat_, false, f.t_opn_conditions)))});
    }
    return first.get();
  }

  // -------------------------------------------------------------------------
  // The values the computations receive: those the application gives them,
  // under its conditions (those of the dependence and of the computation
  // together: a value given under fewer terms than its reader runs under
  // is given all the same).

  std::optional<fault> received() {
    std::vector<std::vector<arrival>> given(flat_size_);
    for (const auto [id, o] : flat_.operations) {
      if (!AT::is_calcul(o)) continue;
      auto& list = given[static_cast<std::size_t>(id)];
      for (const adeq_dependence& d : o.t_opn_pred_dependences)
        list.push_back({d.source, &source_port_name(d), &destination_port_name(d), d.cls,
                        terms_of(false, d.conditions, &o.t_opn_conditions), &d, false});
    }
    first_fault extra;
    for (const adeq_id id : order_) {
      const adeq_operation& o = op(id);
      if (!AT::is_calcul(o) || AT::is_constant(o)) continue;
      std::vector<arrival>& list = given[static_cast<std::size_t>(flat_of_[static_cast<std::size_t>(id)])];
      for (const adeq_dependence& d : o.t_opn_pred_dependences) {
        const AT::adeq_data v = value_of({d.source, d.source_port});
        const adeq_id producer = flat_of_[static_cast<std::size_t>(v.opn)];
        const terms t = terms_of(true, d.conditions, &o.t_opn_conditions);
        const std::string& from_port = is_data(d) ? v.port->name : source_port_name(d);
        const arrival* same_ends = nullptr;
        arrival* match = nullptr;
        for (arrival& a : list) {
          if (a.producer != producer || *a.producer_port != from_port || *a.port != destination_port_name(d)) continue;
          same_ends = &a;
          if (a.cls == d.cls && a.under == t && !a.given) {
            match = &a;
            break;
          }
        }
        if (match != nullptr) {
          match->given = true;
          continue;
        }
        const std::int64_t line = at_.dependence(d);
        if (!extra.before(line)) continue;
        const std::string value = shown(v.opn) + "." + v.port->name;
        if (!is_data(d) && same_ends == nullptr)
          extra.consider({line, Printf::sprintf("In the saved adequation result %s follows %s, which the application "
                                                "does not run before it",
                                                shown(id), shown(v.opn))});
        else if (same_ends == nullptr)
          extra.consider({line, Printf::sprintf("In the saved adequation result %s receives %s on its port %s, which "
                                                "the application does not give it there",
                                                shown(id), value, d.destination_port->name)});
        else if (same_ends->cls == d.cls && same_ends->under == t)
          extra.consider({line, Printf::sprintf("In the saved adequation result %s receives %s on its port %s more "
                                                "often than the application gives it there",
                                                shown(id), value, d.destination_port->name)});
        else
          extra.consider({line, Printf::sprintf("In the saved adequation result %s receives %s on its port %s %s, "
                                                "where the application gives it %s",
                                                shown(id), value, d.destination_port->name,
                                                under(shown_terms(g_, true, d.conditions, &o.t_opn_conditions)),
                                                under(shown_terms(flat_, false, same_ends->dependence->conditions,
                                                                  &flat_op(same_ends->dependence->destination)
                                                                       .t_opn_conditions)))});
      }
    }
    if (extra.get()) return extra.get();
    // What the application gives that the result does not: at the reader
    // first in the file.
    first_fault missing;
    for (std::size_t f = 0; f < given.size(); ++f) {
      const adeq_id reader = result_of_[f];
      if (reader < 0) continue;
      for (const arrival& a : given[f]) {
        if (a.given) continue;
        const std::int64_t line = at_.operation(reader);
        if (!missing.before(line)) continue;
        const adeq_operation& r = op(reader);
        const std::string& port = a.dependence->destination_port->name;
        if (!is_data(*a.dependence)) {
          missing.consider({line, Printf::sprintf("In the saved adequation result %s does not follow %s, which the "
                                                  "application runs before it",
                                                  shown(reader), shown_flat(a.producer))});
          continue;
        }
        const bool fed = std::any_of(r.t_opn_pred_dependences.begin(), r.t_opn_pred_dependences.end(),
                                     [&](const adeq_dependence& x) { return x.destination_port->name == port; });
        const std::string value = shown_flat(a.producer) + "." + *a.producer_port;
        missing.consider(
            {line,
             fed ? Printf::sprintf("In the saved adequation result %s does not receive %s on its port %s %s, as the "
                                   "application gives it",
                                   shown(reader), value, port,
                                   under(shown_terms(flat_, false, a.dependence->conditions,
                                                     &flat_op(a.dependence->destination).t_opn_conditions)))
                 : Printf::sprintf("In the saved adequation result %s receives nothing on its port %s, where the "
                                   "application gives it %s",
                                   shown(reader), port, value)});
      }
    }
    return missing.get();
  }

  // -------------------------------------------------------------------------
  // The conditions of the transfers: a transfer runs under no condition
  // that the reader of its value does not receive it under (it would leave
  // the reader's buffer unwritten when the reader runs), and carries the
  // value from one transfer to the next under none either.

  std::optional<fault> conditions_of_transfers() const {
    first_fault first;
    for (const adeq_id id : order_) {
      const adeq_operation& reader = op(id);
      if (!AT::is_calcul(reader)) continue;
      for (const adeq_dependence& d : reader.t_opn_pred_dependences) {
        if (!AT::is_communication(op(d.source))) continue;
        // Most values go under no condition: nothing to compare.
        bool conditioned = false;
        for (adeq_id x = d.source; AT::is_communication(op(x)) && !conditioned;
             x = carrier_[static_cast<std::size_t>(x)]->source)
          conditioned = !op(x).t_opn_conditions.empty() || !carrier_[static_cast<std::size_t>(x)]->conditions.empty();
        if (!conditioned) continue;
        const terms read_under = terms_of(true, d.conditions, &reader.t_opn_conditions);
        const auto within = [&](const AT::adeq_conditions& l) {
          const terms mine = terms_of(true, l);
          return std::includes(read_under.begin(), read_under.end(), mine.begin(), mine.end());
        };
        const auto received_under = [&] { return under(shown_terms(g_, true, d.conditions, &reader.t_opn_conditions)); };
        for (adeq_id x = d.source; AT::is_communication(op(x));) {
          if (!within(op(x).t_opn_conditions) && first.before(at_.conditions(x)))
            first.consider({at_.conditions(x),
                            Printf::sprintf("In the saved adequation result %s runs %s, but %s, which reads the value "
                                            "it carries, receives it %s",
                                            shown(x), under(shown_terms(g_, true, op(x).t_opn_conditions)), shown(id),
                                            received_under())});
          const adeq_dependence& in = *carrier_[static_cast<std::size_t>(x)];
          if (!within(in.conditions) && first.before(at_.dependence(in)))
            first.consider(
                {at_.dependence(in),
                 Printf::sprintf("In the saved adequation result the dependence %s.%s -> %s.%s is %s, but %s, which "
                                 "reads the value it carries, receives it %s",
                                 shown(in.source), in.source_port->name, shown(x), in.destination_port->name,
                                 under(shown_terms(g_, true, in.conditions)), shown(id), received_under())});
          x = in.source;
        }
      }
    }
    return first.get();
  }

  // -------------------------------------------------------------------------
  // The values a transfer tests: one dependence on each of its condition
  // ports, giving it the value of a variable of its conditions, and a port
  // for each such variable (the executive tests the value it finds there).

  std::optional<fault> values_tested_by_transfers() const {
    first_fault first;
    for (const adeq_id id : order_) {
      const adeq_operation& x = op(id);
      if (!AT::is_communication(x)) continue;
      bool ports = false;
      for (const Types::int_port_ptr& p : x.t_opn_ports)
        ports = ports || (p->cls == Types::port_class::Condition_Synchro && p->dir == Types::direction::In);
      if (!ports && x.t_opn_conditions.empty()) continue;
      // The variables of its conditions, and whether a port gives each.
      std::vector<std::pair<AT::adeq_data, bool>> tested;
      for (const AT::adeq_condition& c : x.t_opn_conditions) {
        if (!c.variable || !c.value) continue;
        // The value of a Constant is on every operator that reads it.
        const AT::adeq_data v = value_of(*c.variable);
        if (std::none_of(tested.begin(), tested.end(), [&](const auto& t) { return same_value(t.first, v); }))
          tested.emplace_back(v, AT::is_constant(op(v.opn)));
      }
      for (const Types::int_port_ptr& p : x.t_opn_ports) {
        if (p->cls != Types::port_class::Condition_Synchro || p->dir != Types::direction::In) continue;
        const adeq_dependence* in = nullptr;
        for (const adeq_dependence& d : x.t_opn_pred_dependences) {
          if (d.destination_port != p) continue;
          if (in != nullptr) {
            first.consider({at_.dependence(d), Printf::sprintf("In the saved adequation result %s receives two values "
                                                               "on its port %s, which takes one",
                                                               shown(id), p->name)});
            break;
          }
          in = &d;
        }
        if (in == nullptr) {
          first.consider({at_.operation(id), Printf::sprintf("In the saved adequation result %s receives nothing on "
                                                             "its port %s, where it takes the value its conditions "
                                                             "test",
                                                             shown(id), p->name)});
          continue;
        }
        const AT::adeq_data v = value_of({in->source, in->source_port});
        const auto t = std::find_if(tested.begin(), tested.end(), [&](const auto& t) { return same_value(t.first, v); });
        if (t != tested.end()) {
          t->second = true;
          continue;
        }
        first.consider({at_.dependence(*in),
                        Printf::sprintf("In the saved adequation result %s receives %s.%s on its port %s, a value "
                                        "its conditions do not test",
                                        shown(id), shown(v.opn), v.port->name, p->name)});
      }
      for (const auto& [v, given] : tested)
        if (!given)
          first.consider({at_.conditions(id),
                          Printf::sprintf("In the saved adequation result %s runs under a condition on %s.%s, but "
                                          "no dependence gives it that value to test",
                                          shown(id), shown(v.opn), v.port->name)});
    }
    return first.get();
  }

  static bool same_value(const AT::adeq_data& a, const AT::adeq_data& b) {
    return a.opn == b.opn && a.port->name == b.port->name;
  }

  const adequation_graph& g_;
  const adequation_graph& flat_;
  std::int64_t h_;
  const places& at_;
  const std::vector<adeq_id>& order_;
  std::size_t size_ = 0;
  std::size_t flat_size_ = 0;
  std::vector<adeq_id> flat_of_;    // by result id: the operation of the application it is, -1 for none
  std::vector<adeq_id> result_of_;  // by id of the application's operation: the result's, -1 for none
  std::vector<std::pair<adeq_id, std::string>> unknown_;  // computations the application does not have
  std::vector<std::optional<AT::adeq_data>> source_;      // by transfer: the value it carries
  std::vector<const adeq_dependence*> carrier_;           // by transfer: the dependence that gives it
  std::vector<int> stamp_;                                // by transfer: the walk that last met it
  int walk_ = 0;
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
  // Asked for where a fault is seen only: indexed then.
  if (dependences_.empty() && !lines_.dependences.empty()) {
    dependences_.reserve(lines_.dependences.size());
    for (const Cvn_parser::dependence_line& l : lines_.dependences) dependences_.emplace(l, l.line);
  }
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
  // The operators each medium joins, by name.
  std::unordered_map<std::string, std::unordered_set<std::string>> joined;
  bool known = false;
  try {
    const auto [library, name] = Application::get_main_archi();
    for (const Types::connection& c : Application::get_architecture(library, name)->connections)
      joined[c.medium->name].insert(c.opr->name);
    known = true;
  } catch (const Failure&) {
    // no main architecture: the reader resolved no name in one
  }
  const std::string i = "In the saved adequation result ";
  for (const adeq_id id : at.order()) {
    const adeq_operation& op = Adequation_spec::operation_get(g, id);
    if (!op.t_opn_operator) continue;
    if (AT::is_calcul(op) && medium_of(op) != nullptr)
      return fault{at.operation(id), Printf::sprintf("%s%s is a computation placed on the medium %s: a computation runs "
                                                     "on an operator",
                                                     i, Write::written_name(g, id), (*medium_of(op))->name)};
    const AT::communication_class* c = communication_of(op);
    if (c == nullptr) continue;
    if (operator_of(op) != nullptr)
      return fault{at.operation(id), Printf::sprintf("%s%s is a transfer placed on the operator %s: a transfer runs on "
                                                     "a medium",
                                                     i, Write::written_name(g, id), (*operator_of(op))->name)};
    if (!known) continue;
    const std::string& medium = (*medium_of(op))->name;
    const auto on = joined.find(medium);
    const std::vector<const Types::operator_reference*> named = named_operators(*c);
    const auto apart = [&](const Types::operator_reference* r) {
      return on == joined.end() || on->second.count(r->name) == 0;
    };
    if (std::none_of(named.begin(), named.end(), apart)) continue;
    std::vector<std::string> all, away;
    for (const Types::operator_reference* r : named) {
      all.push_back(r->name);
      if (apart(r)) away.push_back(r->name);
    }
    return fault{at.operation(id), Printf::sprintf("%s%s is on the medium %s, which does not join %s: %s %s not "
                                                   "connected to %s",
                                                   i, Write::written_name(g, id), medium, names_text(all),
                                                   names_text(away), away.size() == 1 ? "is" : "are", medium)};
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

std::optional<fault> ranks_against_starts(const adequation_graph& g, const places& at) {
  // The operations of each operator and medium, by name.
  // (The transfers of a medium are ranked by the generation again.)
  std::unordered_map<std::string, std::vector<std::pair<std::int64_t, adeq_id>>> on;
  for (const auto [id, op] : g.operations)
    if (const Types::operator_reference_ptr* r = operator_of(op)) on[(*r)->name].emplace_back(op.t_opn_rank, id);
  first_fault first;
  for (auto& [resource, ranked] : on) {
    std::sort(ranked.begin(), ranked.end());
    for (std::size_t k = 1; k < ranked.size(); ++k) {
      const auto& [rank_before, before] = ranked[k - 1];
      const auto& [rank, id] = ranked[k];
      const double start_before = Adequation_spec::operation_get(g, before).t_opn_esfs;
      const double start = Adequation_spec::operation_get(g, id).t_opn_esfs;
      const std::int64_t line = std::max(at.operation(before), at.operation(id));
      if (!first.before(line)) continue;
      if (rank == rank_before)
        first.consider({line, Printf::sprintf("In the saved adequation result %s and %s both have the rank %d on %s, "
                                              "which runs one operation at each rank",
                                              Write::written_name(g, before), Write::written_name(g, id), rank,
                                              resource)});
      else if (start + Delay_memory::tolerance({start, start_before}) < start_before)
        first.consider({line, Printf::sprintf("In the saved adequation result %s comes at rank %d on %s, after %s at "
                                              "rank %d, but starts at %s, before it (%s): %s runs its operations in "
                                              "the order of their ranks",
                                              Write::written_name(g, id), rank, resource,
                                              Write::written_name(g, before), rank_before, time_text(start),
                                              time_text(start_before), resource)});
    }
  }
  return first.get();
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
