// The saved adequation result of application files: the operations with
// their class, origin, resource, rank, start time, scheduling order and
// ports; the dependences between them; the conditions of operations. The
// items rebuild the adequation graph that the reader returns.
//
// Operations are named by their full display names ("/main/a", "/main/a_2"
// for a copy), read back as paths of copy index 0; a communication by its
// name, whose data text stands between parentheses
// ("/Send_P1_P2,P3(/main/a.o)", "/Sync_P1_P3(int,4)_2"), read back as a
// path of one name holding the whole text.
#include <unordered_map>
#include <utility>
#include <vector>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/port.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "files/cvn_parser_data.hpp"
#include "files/cvn_parser_rules.hpp"
#include "graphs/adequationtypes_comms.hpp"

namespace Cvn_parser {

Types::name_pair& result_architecture() {
  static Types::name_pair cell;
  return cell;
}

namespace detail {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adeq_path;

namespace {

// The reserved word of a keyword token; null for any other token.
const char* word_of_keyword(K k) {
  static const std::unordered_map<K, std::string> words = [] {
    std::unordered_map<K, std::string> m;
    for (const auto& [word, kind] : Cvn_lexer::keywords()) m.emplace(kind, word);
    return m;
  }();
  const auto it = words.find(k);
  return it == words.end() ? nullptr : it->second.c_str();
}

bool is_dependence_word(const Cvn_lexer::token& t) {
  switch (t.kind) {
    case K::STRONGPRECEDENCEDATA:
    case K::WEAKPRECEDENCEDATA:
    case K::PRECEDENCE:
    case K::DATA: return true;
    case K::NAME: return t.text == "iterate";
    default: return false;
  }
}

}  // namespace

Cvn_parser_data::saved_result& rules::saved() {
  Cvn_parser_data::saved_result* r = Cvn_parser_data::result();
  if (r == nullptr) throw Failure("An adequation result cannot be read here");
  return *r;
}

Adequation_spec::adequation_graph& rules::result() { return saved().graph; }

// ===========================================================================
// Names

// A name in a path or a port name: reference and port names written by the
// definition editor may be reserved words of the file format.
std::string rules::path_name() {
  if (peek() == K::NAME) return name();
  if (const char* word = word_of_keyword(peek())) {
    in_.next();
    return word;
  }
  syntax_error();
}

// "/a/b" gives (a, b), "//a/b" (empty, a, b); a communication name gives
// the one-name path of its text.
adeq_path rules::opn_id() {
  expect(K::DIV);
  std::vector<std::string> path;
  if (accept(K::DIV)) {
    path.emplace_back();
    path.push_back(path_name());
  } else if (peek() == K::NAME) {
    std::string first = name();
    if (peek() == K::COMMA || peek() == K::LPAR) return {communication_name(std::move(first))};
    path.push_back(std::move(first));
  } else {
    path.push_back(path_name());
  }
  while (accept(K::DIV)) path.push_back(path_name());
  return path;
}

// The rest of a communication name after its first name: more operator
// names after commas, the text between the parentheses (tokens put back
// together as written: the data of the communication, or a type and a size)
// and an optional copy suffix. Nested parentheses are counted, not recursed
// into.
std::string rules::communication_name(std::string first) {
  std::string text = std::move(first);
  while (accept(K::COMMA)) {
    text += ',';
    text += name();
  }
  expect(K::LPAR);
  text += '(';
  for (std::size_t depth = 1; depth > 0;) {
    const Cvn_lexer::token t = in_.next();
    switch (t.kind) {
      case K::LPAR: ++depth; text += '('; break;
      case K::RPAR: --depth; text += ')'; break;
      case K::NAME: text += t.text; break;
      case K::DIV: text += '/'; break;
      case K::DOT: text += '.'; break;
      case K::COMMA: text += ','; break;
      case K::MINUS: text += '-'; break;
      case K::FLOAT: text += Utils::old_string_of_float(t.value); break;
      default: {
        const char* word = word_of_keyword(t.kind);
        if (word == nullptr) syntax_error();
        text += word;
      }
    }
  }
  if (peek() == K::NAME) text += name();
  return text;
}

// The operation read under that path; a path that names none ends the read.
adeq_id rules::known_operation(const adeq_path& path) {
  try {
    return Adequation_spec::get_opn_identifier_from_path(result(), path);
  } catch (const Not_found&) {
    throw Failure(Printf::sprintf(I18n::ftransl("Unknown operation %s in the adequation result"),
                                  Adequation_spec::string_of_path(path)));
  }
}

// opn_id "." name: a port among the operation's outputs (or its inputs),
// an input-output port of that name otherwise.
AT::adeq_data rules::opn_port(bool output) {
  const adeq_path path = opn_id();
  expect(K::DOT);
  const std::string port = path_name();
  const adeq_id id = known_operation(path);
  const Types::direction dir = output ? Types::direction::Out : Types::direction::In;
  try {
    return AT::adeq_data{id, Port::find_port_io(dir, port, AT::get_opn_ports(result(), id).get())};
  } catch (const Not_found&) {
    return AT::data_get(result(), id, port, dir);  // fails, naming the operation and the port
  }
}

Types::operator_reference_ptr rules::operator_name() {
  const auto& [library, architecture] = result_architecture();
  return Architecture::operator_reference(library, architecture, name());
}

// "(" names ")", "()" for none. A lone ")" is taken as the empty list too.
std::vector<Types::operator_reference_ptr> rules::operator_set() {
  std::vector<Types::operator_reference_ptr> l;
  if (accept(K::RPAR)) return l;
  expect(K::LPAR);
  if (accept(K::RPAR)) return l;
  l.push_back(operator_name());
  while (accept(K::COMMA)) l.push_back(operator_name());
  expect(K::RPAR);
  return l;
}

// ===========================================================================
// Items

// "schedules" ":": the names of the items that follow are resolved in the
// main architecture of the application as it stands now.
void rules::schedules_header() {
  expect(K::COL);
  result_architecture() = Application::get_main_archi();
}

// "operation_scheduled" opn_id ":" class args "(" origin ")" ";"
// "scheduled" ":" resource rank start order "ports" ":" port lines.
void rules::operation_scheduled() {
  const adeq_path path = opn_id();
  expect(K::COL);
  AT::operation_class cls = operation_class_spec();
  std::vector<Symbolic::expression> args = args_opt();
  expect(K::LPAR);
  AT::origin org = origin_spec(path);
  expect(K::RPAR);
  expect(K::SCOL);
  expect(K::SCHEDULED);
  expect(K::COL);
  const Types::operator_class resource = resource_spec();
  const std::int64_t rank = signed_integer();
  const double start = number();
  const std::int64_t order = signed_integer();
  std::vector<Types::int_port_ptr> ports = result_port_lines();
  for (auto& p : AT::precedence_ports()) ports.push_back(std::move(p));
  AT::adeq_operation op = AT::create_operation(path, std::move(cls), std::move(args), std::move(ports), std::nullopt,
                                               std::nullopt, {}, {}, {}, resource, rank, start, true, std::move(org),
                                               std::nullopt, "", "", "", {Types::code_generation_phase::Loop});
  op.t_opn_adeq_order = order;
  Adequation_spec::operation_add(result(), std::move(op));
}

// "calcul" class-word definition, "communication" form, or nothing: a
// timer.
AT::operation_class rules::operation_class_spec() {
  if (accept(K::COMMUNICATION)) return AT::Communication{communication_spec()};
  if (!accept(K::CALCUL)) return AT::Timer{};
  Types::algorithm_class c;
  switch (in_.next().kind) {
    case K::CONSTANT: c = Types::Constant{}; break;
    case K::SENSOR: c = Types::Sensor{}; break;
    case K::ACTUATOR: c = Types::Actuator{}; break;
    case K::DELAY: c = Types::Delay{{Symbolic::Float{1.0}, Symbolic::Float{1.0}}}; break;
    case K::ALGORITHM: c = Types::Operation{}; break;
    case K::INTERNAL: c = Types::Internal{}; break;
    default: syntax_error();
  }
  auto [library, definition] = qualified_name();
  return AT::Calcul{std::move(c), std::move(library), std::move(definition)};
}

AT::communication_class rules::communication_spec() {
  const Cvn_lexer::token t = in_.next();
  switch (t.kind) {
    case K::WRITE: {
      auto opr = operator_name();
      return AT::Write{opn_port(true), std::move(opr)};
    }
    case K::READ: {
      auto opr = operator_name();
      return AT::Read{opn_port(true), std::move(opr)};
    }
    case K::SEND: {
      auto sender = operator_name();
      auto receivers = operator_set();
      return AT::Send{opn_port(true), std::move(sender), std::move(receivers)};
    }
    case K::RECEIVE: {
      auto sender = operator_name();
      auto receivers = operator_set();
      auto receiver = operator_name();
      return AT::Receive{opn_port(true), std::move(sender), std::move(receivers), std::move(receiver)};
    }
    case K::SYNC: {
      // (data, a, b, executing operator), b written as the only receiver.
      auto a = operator_name();
      auto b = operator_set();
      auto executing = operator_name();
      if (b.size() != 1) throw Failure("A synchronisation names one operator between parentheses");
      return AT::Sync{opn_port(true), std::move(a), std::move(b[0]), std::move(executing)};
    }
    case K::SEND_SYNCHRO: {
      auto a = operator_name();
      return AT::Send_Synchro{std::move(a), operator_name()};
    }
    case K::RECEIVE_SYNCHRO: {
      auto a = operator_name();
      return AT::Receive_Synchro{std::move(a), operator_name()};
    }
    case K::NAME:
      if (t.text == "transfer") {
        auto sender = operator_name();
        auto receivers = operator_set();
        return AT::Transfer{opn_port(true), std::move(sender), std::move(receivers)};
      }
      break;
    default: break;
  }
  syntax_error();
}

// The origin's word and path. "unknown" (no path) makes the operation its
// own origin, as for an operation of the user's algorithm.
AT::origin rules::origin_spec(const adeq_path& own) {
  using O = AT::origin_kind;
  const Cvn_lexer::token t = in_.next();
  O kind = O::Ihm;
  switch (t.kind) {
    case K::IHM: kind = O::Ihm; break;
    case K::CONDI: kind = O::Condition_In; break;
    case K::CONDO: kind = O::Condition_Out; break;
    case K::EXPLODE: kind = O::Explode; break;
    case K::IMPLODE: kind = O::Implode; break;
    case K::SYNCHRO_CONSTANT: kind = O::Synchro_Constant; break;
    case K::NAME:
      if (t.text == "wait") {
        kind = O::Wait;
        break;
      }
      if (t.text == "unknown") return AT::origin{O::Ihm, own, ""};
      syntax_error();
    default: syntax_error();
  }
  return AT::origin{kind, opn_id(), ""};
}

Types::operator_class rules::resource_spec() {
  const auto& [library, architecture] = result_architecture();
  if (accept(K::OPERATOR)) return Types::Operator{Architecture::operator_reference(library, architecture, name())};
  if (accept(K::MEDIA)) return Types::Medium{Architecture::medium_reference(library, architecture, name())};
  syntax_error();
}

// "ports" ":" and the port lines: direction type "[" size "]" name class
// order [period] ";".
std::vector<Types::int_port_ptr> rules::result_port_lines() {
  expect(K::PORTS);
  expect(K::COL);
  std::vector<Types::int_port_ptr> ports;
  for (;;) {
    Types::direction dir;
    if (accept(K::IN)) {
      dir = Types::direction::In;
    } else if (accept(K::OUT)) {
      dir = Types::direction::Out;
    } else if (accept(K::AND)) {
      dir = Types::direction::InOut;
    } else {
      return ports;
    }
    std::string type_name = path_name();
    expect(K::LDIM);
    const std::int64_t size = integer();
    expect(K::RDIM);
    std::string port_name = path_name();
    Types::port_class cls;
    const Cvn_lexer::token t = in_.next();
    switch (t.kind) {
      case K::DATA: cls = Types::port_class::Data_Port; break;
      case K::PRECEDENCE: cls = Types::port_class::Precedence_Port; break;
      case K::DELAY: cls = Types::port_class::Delay_Port; break;
      case K::CONDITION_SYNCHRO: cls = Types::port_class::Condition_Synchro; break;
      case K::NAME:
        if (t.text == "delay_buffer") {
          cls = Types::port_class::Delay_Buffer;
          break;
        }
        syntax_error();
      default: syntax_error();
    }
    const std::int64_t order = signed_integer();
    const std::int64_t period = peek() == K::SCOL ? 0 : signed_integer();
    expect(K::SCOL);
    ports.push_back(Port::create<std::int64_t>(std::move(port_name), dir, std::move(type_name), size, cls, order,
                                               Types::coord2d{Types::No_coord{}}, period));
  }
}

// "conditions" ":" terms joined by "&": a data "=" a value, or a boolean,
// which is the unconditioned term.
std::vector<AT::adeq_condition> rules::conditions_spec() {
  expect(K::CONDITIONS);
  expect(K::COL);
  std::vector<AT::adeq_condition> l;
  do {
    if (accept(K::TRUE) || accept(K::FALSE)) {
      l.push_back(AT::adeq_condition{});
      continue;
    }
    AT::adeq_data variable = opn_port(true);
    expect(K::EQU);
    l.push_back(AT::adeq_condition{std::move(variable), signed_integer()});
  } while (accept(K::AND));
  return l;
}

// "schedule_dependences" ":" and the dependence lines. Each operation's
// leaving dependences are written in their order; linking a dependence puts
// it first, so the lines are linked last to first to keep that order.
void rules::schedule_dependences() {
  expect(K::COL);
  std::vector<AT::adeq_dependence> read;
  while (is_dependence_word(in_.peek())) {
    const Cvn_lexer::token t = in_.next();
    Types::dependence_class kind = Types::dependence_class::Strong_Precedence_Data;
    switch (t.kind) {
      case K::WEAKPRECEDENCEDATA: kind = Types::dependence_class::Weak_Precedence_Data; break;
      case K::PRECEDENCE: kind = Types::dependence_class::Precedence; break;
      case K::DATA: kind = Types::dependence_class::Data; break;
      case K::NAME: kind = Types::dependence_class::Iterate; break;
      default: break;
    }
    std::optional<std::int64_t> level;
    if (accept(K::COND_LEVEL)) {
      expect(K::EQU);
      level = integer();
    }
    AT::adeq_dependence d;
    if (kind == Types::dependence_class::Precedence) {
      const adeq_id source = known_operation(opn_id());
      expect(K::TO);
      const adeq_id destination = known_operation(opn_id());
      d = AT::new_dependence(source, AT::find_precedence_port(result(), source, Types::direction::Out), destination,
                             AT::find_precedence_port(result(), destination, Types::direction::In), {level, kind},
                             {}, true);
    } else {
      const AT::adeq_data source = opn_port(true);
      expect(K::TO);
      const AT::adeq_data destination = opn_port(false);
      d = AT::new_dependence(source.opn, source.port, destination.opn, destination.port, {level, kind}, {}, true);
    }
    d.conditions = conditions_spec();
    expect(K::SCOL);
    read.push_back(std::move(d));
  }
  if (read.empty()) return;
  auto& sources = saved().dependence_sources;
  for (const auto& d : read) sources.push_back(d.source);
  for (auto it = read.rbegin(); it != read.rend(); ++it) AT::dependence_add(result(), *it);
}

// "schedule_conditions" (no colon) and, per operation, its path and the
// conditions that replace its own.
void rules::schedule_conditions() {
  while (peek() == K::DIV) {
    const adeq_id id = known_operation(opn_id());
    std::vector<AT::adeq_condition> conditions = conditions_spec();
    try {
      Adequation_spec::operation_cond_set(result(), id, std::move(conditions));
    } catch (const Exception&) {
      Adequation_spec::internal_error_at("Cvn_parser.operation_condition", id);
    }
  }
}

}  // namespace detail

// ===========================================================================
// The finished result

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;

// The operations of the result, the one to get the highest id first. The
// file lists the computations, then the communications, each from the
// highest id down, and the leaving dependences of the operations from the
// highest id down: the order merges the two lists of operations as the
// dependence lines interleave them. Where nothing in the file tells (an
// operation without leaving dependences), computations come first.
std::vector<adeq_id> listing_order(const Cvn_parser_data::saved_result& r) {
  const auto& g = r.graph;
  const auto bound = static_cast<std::size_t>(g.next_id);
  std::vector<adeq_id> calculs, communications;
  for (const auto [id, op] : g.operations) (AT::is_communication(op) ? communications : calculs).push_back(id);
  std::vector<bool> has_dependences(bound, false), placed(bound, false);
  std::vector<adeq_id> sources;
  for (const adeq_id id : r.dependence_sources) {
    if (has_dependences[static_cast<std::size_t>(id)]) continue;
    has_dependences[static_cast<std::size_t>(id)] = true;
    sources.push_back(id);
  }
  std::vector<adeq_id> order;
  order.reserve(calculs.size() + communications.size());
  std::size_t i = 0, j = 0, s = 0;
  const auto take = [&](adeq_id id) {
    order.push_back(id);
    placed[static_cast<std::size_t>(id)] = true;
  };
  while (i < calculs.size() || j < communications.size()) {
    while (s < sources.size() && placed[static_cast<std::size_t>(sources[s])]) ++s;
    const adeq_id next = s < sources.size() ? sources[s] : -1;
    const auto free_to_take = [&](adeq_id id) { return !has_dependences[static_cast<std::size_t>(id)] || id == next; };
    if (i < calculs.size() && free_to_take(calculs[i])) {
      take(calculs[i++]);
    } else if (j < communications.size() && free_to_take(communications[j])) {
      take(communications[j++]);
    } else if (i < calculs.size()) {
      take(calculs[i++]);  // lines out of order: a file the writer did not make
    } else {
      take(communications[j++]);
    }
  }
  return order;
}

}  // namespace

Adequation_spec::adequation_graph finished_result(const Cvn_parser_data::saved_result& r) {
  const auto& old = r.graph;
  const std::vector<adeq_id> order = listing_order(r);
  const auto n = static_cast<adeq_id>(order.size());
  std::vector<adeq_id> renumbered(static_cast<std::size_t>(old.next_id), -1);
  for (adeq_id p = 0; p < n; ++p) renumbered[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])] = n - 1 - p;
  const auto id_of = [&](adeq_id id) { return renumbered[static_cast<std::size_t>(id)]; };
  const auto conditions_of = [&](const AT::adeq_conditions& l) {
    std::vector<AT::adeq_condition> out(l.begin(), l.end());
    for (auto& c : out)
      if (c.variable) c.variable->opn = id_of(c.variable->opn);
    return out;
  };

  Adequation_spec::adequation_graph g = Adequation_spec::create_graph();
  std::vector<AT::adeq_operation> records;
  records.reserve(order.size());
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    AT::adeq_operation op = Adequation_spec::operation_get(old, *it);
    op.t_opn_pred_dependences = {};
    op.t_opn_succ_dependences = {};
    op.t_opn_predecessors = {};
    op.t_opn_successors = {};
    op.t_opn_conditions = conditions_of(op.t_opn_conditions);
    if (auto* c = std::get_if<AT::Communication>(&op.t_opn_class)) {
      std::visit(
          [&](auto& k) {
            if constexpr (requires { k.data; }) k.data.opn = id_of(k.data.opn);
          },
          c->comm);
    }
    records.push_back(std::move(op));
  }
  Adequation_spec::operations_add(g, std::move(records));
  // Each operation's leaving dependences keep their order: linking puts a
  // dependence first, so they are linked last to first.
  for (const adeq_id id : order) {
    const std::vector<AT::adeq_dependence> leaving = Adequation_spec::operation_get(old, id).t_opn_succ_dependences.to_vector();
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) {
      AT::adeq_dependence d = *it;
      d.source = id_of(d.source);
      d.destination = id_of(d.destination);
      d.conditions = conditions_of(d.conditions);
      AT::dependence_add(g, d);
    }
  }
  return g;
}

}  // namespace Cvn_parser
