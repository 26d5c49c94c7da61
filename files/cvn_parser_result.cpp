// The saved adequation result of application files: the operations with
// their class, origin, resource, rank, start time, scheduling order and
// ports; the dependences between them; the conditions of operations. The
// items rebuild the adequation graph that the reader returns.
//
// Operations are named by their full display names ("/main/a", "/main/a_2"
// for a copy), read back as paths of copy index 0, but for the copies of a
// Delay ("/main/m_1", "/main/m_2"), read back as the copies of one Delay; a
// communication by its
// name, whose data text stands between parentheses
// ("/Send_P1_P2,P3(/main/a.o)", "/Sync_P1_P3(int,4)_2"), read back as a
// path of one name holding the whole text.
#include <algorithm>
#include <map>
#include <optional>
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
#include "graphs/adequation_graph_bulk.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/env.hpp"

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

// The copy index of a Delay's copy: a Delay of a multi-period application
// has one copy per period of the hyper-period, all of them one memory under
// its name; the result names them apart by the copy suffix ("/main/m_1" for
// the original, "/main/m_2" for copy 1), the origin keeping the path
// ("(ihm  /main/m)"). None for any other operation, a Delay of the user's
// own named "m_2" included (its origin is its own path).
std::optional<std::int64_t> delay_copy_index(const AT::adeq_operation& op) {
  if (!AT::is_delay(op) || op.t_opn_origin.kind != AT::origin_kind::Ihm) return std::nullopt;
  const std::vector<std::string>& own = op.t_opn_path.get();
  const std::vector<std::string>& original = op.t_opn_origin.path.get();
  if (own.size() != original.size() || own.empty() || !std::equal(own.begin(), own.end() - 1, original.begin()))
    return std::nullopt;
  const std::string& name = own.back();
  const std::string prefix = original.back() + "_";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string number = name.substr(prefix.size());
  if (number[0] == '0' || number.size() > 9 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoll(number) - 1;
}

}  // namespace

Cvn_parser_data::saved_result& rules::saved() {
  Cvn_parser_data::saved_result* r = Cvn_parser_data::result();
  if (r == nullptr) throw Failure("An adequation result cannot be read here");
  return *r;
}

// The record read under that id.
const AT::adeq_operation& rules::read_operation(adeq_id id) {
  return saved().operations[static_cast<std::size_t>(id)];
}

// ===========================================================================
// Names

// A name in a path or a port name: reference and port names written by the
// definition editor may be reserved words of the file format.
std::string rules::path_name() {
  if (peek() == K::NAME) return name();
  if (const char* word = word_of_keyword(peek())) {
    in_.skip();
    return word;
  }
  syntax_error();
}

// "/a/b" gives (a, b), "//a/b" (empty, a, b); a communication name gives
// the one-name path of its text.
std::vector<std::string> rules::opn_id() {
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
adeq_id rules::known_operation(const std::vector<std::string>& path) {
  if (const adeq_id* id = saved().by_path.find(&path)) return *id;
  throw Failure(Printf::sprintf(I18n::ftransl("Unknown operation %s in the adequation result"),
                                Adequation_spec::string_of_path(path)));
}

// opn_id "." name: a port among the operation's outputs (or its inputs),
// an input-output port of that name otherwise.
AT::adeq_data rules::opn_port(bool output) {
  const std::vector<std::string> path = opn_id();
  expect(K::DOT);
  const std::string port = path_name();
  const adeq_id id = known_operation(path);
  const Types::direction dir = output ? Types::direction::Out : Types::direction::In;
  const AT::adeq_operation& op = read_operation(id);
  try {
    return AT::adeq_data{id, Port::find_port_io(dir, port, op.t_opn_ports.get())};
  } catch (const Not_found&) {
    // As the graph's look-up of a port fails.
    throw Failure(Adequation_spec::string_of_path(op.t_opn_path) + " doesn't have any port named " + port +
                  "of direction " + Port::string_of_direction(dir));
  }
}

// The precedence port of that direction among the operation's ports (every
// operation read has both).
Types::int_port_ptr rules::precedence_port(adeq_id id, Types::direction dir) {
  const AT::adeq_operation& op = read_operation(id);
  for (const auto& p : op.t_opn_ports)
    if (p->cls == Types::port_class::Precedence_Port && p->dir == dir) return p;
  throw Failure("No precedence port for operation " + op.t_opn_path.back());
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
  if (Cvn_parser_data::saved_result* r = Cvn_parser_data::result(); r != nullptr && r->header_line == 0)
    r->header_line = line();
}

// "operation_scheduled" opn_id ":" class args "(" origin ")" ";"
// "scheduled" ":" resource rank start order "ports" ":" port lines.
void rules::operation_scheduled() {
  const adeq_path path = opn_id();
  expect(K::COL);
  AT::operation_class cls = operation_class_spec();
  // The values are evaluated ones: a text is kept between its quotes.
  std::vector<Symbolic::expression> args = args_opt();
  for (Symbolic::expression& a : args) a = Env::value_of_source(a);
  expect(K::LPAR);
  AT::origin org = origin_spec(path);
  expect(K::RPAR);
  expect(K::SCOL);
  expect(K::SCHEDULED);
  expect(K::COL);
  const std::int64_t scheduled_line = line();
  const Types::operator_class resource = resource_spec();
  const std::int64_t rank = signed_integer();
  const double start = number();
  const std::int64_t order = signed_integer();
  std::vector<Types::int_port_ptr> ports = result_port_lines(path);
  for (auto& p : AT::precedence_ports()) ports.push_back(std::move(p));
  AT::adeq_operation op = AT::create_operation({}, std::move(cls), std::move(args), std::move(ports), std::nullopt,
                                               std::nullopt, {}, {}, {}, resource, rank, start, true, std::move(org),
                                               std::nullopt, "", "", "", {Types::code_generation_phase::Loop});
  op.t_opn_path = path;  // the path the origin may share
  op.t_opn_adeq_order = order;
  auto& r = saved();
  const std::optional<std::int64_t> copy = delay_copy_index(op);
  const adeq_id id = static_cast<adeq_id>(r.operations.size());
  // A second block under a name already read: the result holds that
  // operation twice.
  const auto twice = [&](adeq_id first) {
    throw Result_fault(scheduled_line,
                       Printf::sprintf("The saved adequation result holds the operation %s twice: its block at line %d "
                                       "is written again here",
                                       Adequation_spec::string_of_path(path), r.lines[static_cast<std::size_t>(first)]));
  };
  if (copy) {
    // One of the copies of a Delay: its record takes its original's path
    // and its copy index, and the name it is written under stays the key.
    r.copy_names.push_back(path);
    if (const auto [at, added] = r.by_path.try_emplace(&r.copy_names.back(), id); !added) twice(*at);
    op.t_opn_path = op.t_opn_origin.path;
    op.t_opn_copy_index = *copy;
    r.delay_copies.push_back(id);
  } else if (const auto [at, added] = r.by_path.try_emplace(&op.t_opn_path.get(), id); !added) {
    // The key points into the record's own path, which stays where it is.
    twice(*at);
  }
  r.operations.push_back(std::move(op));
  r.lines.push_back(scheduled_line);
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
  std::vector<std::string> path = opn_id();
  if (path == own.get()) return AT::origin{kind, own, ""};  // most operations are their own origin: one path for both
  return AT::origin{kind, std::move(path), ""};
}

Types::operator_class rules::resource_spec() {
  const auto& [library, architecture] = result_architecture();
  if (accept(K::OPERATOR)) return Types::Operator{Architecture::operator_reference(library, architecture, name())};
  if (accept(K::MEDIA)) return Types::Medium{Architecture::medium_reference(library, architecture, name())};
  syntax_error();
}

// "ports" ":" and the port lines: direction type "[" size "]" name class
// order [period] ";". A second line for one port of the operation (a name
// with the direction of a port already read, or an input and an in-out port
// of one name) is a fault of the result: each would be given a buffer of its
// own.
std::vector<Types::int_port_ptr> rules::result_port_lines(const adeq_path& owner) {
  expect(K::PORTS);
  expect(K::COL);
  std::vector<Types::int_port_ptr> ports;
  const auto clash = [](Types::direction a, Types::direction b) {
    using D = Types::direction;
    return a == b || (a == D::In && b == D::InOut) || (a == D::InOut && b == D::In);
  };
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
    const std::int64_t port_line = line();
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
    // Operations have few ports: the search is short.
    for (const Types::int_port_ptr& p : ports)
      if (p->name == port_name && clash(p->dir, dir))
        throw Result_fault(port_line, Printf::sprintf("In the saved adequation result the port %s of %s is written "
                                                      "twice: an operation has one line per port",
                                                      port_name, Adequation_spec::string_of_path(owner)));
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

// "schedule_dependences" ":" and the dependence lines, kept in their order
// (each operation's leaving dependences are written in their order) for the
// finished result to link.
void rules::schedule_dependences() {
  expect(K::COL);
  if (Cvn_parser_data::saved_result* r = Cvn_parser_data::result(); r != nullptr) r->dependences_header = true;
  std::vector<AT::adeq_dependence> read;
  std::vector<std::int64_t> lines;
  while (is_dependence_word(in_.peek())) {
    const Cvn_lexer::token t = in_.next();
    lines.push_back(line());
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
      d = AT::new_dependence(source, precedence_port(source, Types::direction::Out), destination,
                             precedence_port(destination, Types::direction::In), {level, kind}, {}, true);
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
  auto& r = saved();
  r.blocks.push_back(r.dependences.size());
  for (auto& d : read) r.dependences.push_back(std::move(d));
  r.dependence_lines.insert(r.dependence_lines.end(), lines.begin(), lines.end());
}

// "schedule_conditions" (no colon) and, per operation, its path and the
// conditions that replace its own.
void rules::schedule_conditions() {
  while (peek() == K::DIV) {
    const adeq_id id = known_operation(opn_id());
    auto& r = saved();
    if (r.condition_lines.size() < r.operations.size()) r.condition_lines.resize(r.operations.size(), 0);
    r.condition_lines[static_cast<std::size_t>(id)] = line();
    r.operations[static_cast<std::size_t>(id)].t_opn_conditions = conditions_spec();
  }
}

}  // namespace detail

// ===========================================================================
// The finished result

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;

// The operations of the result (positions among the items), the one to get
// the highest id first. The file lists the computations, then the
// communications, each from the highest id down, and the leaving dependences
// of the operations from the highest id down: the order merges the two
// lists of operations as the dependence lines interleave them. Where nothing
// in the file tells (an operation without leaving dependences, in practice
// a computation that feeds nothing), communications come first: the
// adequation makes them after the computations of the algorithm, which have
// the lower ids. The copies of the Constants on the operators that read
// them, which head the computations of the file, come first all the same:
// the adequation makes them last, once every operation is placed and every
// communication made.
std::vector<adeq_id> listing_order(const Cvn_parser_data::saved_result& r) {
  const std::size_t bound = r.operations.size();
  std::vector<adeq_id> calculs, communications;
  for (std::size_t id = 0; id < bound; ++id)
    (AT::is_communication(r.operations[id]) ? communications : calculs).push_back(static_cast<adeq_id>(id));
  std::vector<bool> has_dependences(bound, false), placed(bound, false);
  std::vector<adeq_id> sources;
  for (const AT::adeq_dependence& d : r.dependences) {
    if (has_dependences[static_cast<std::size_t>(d.source)]) continue;
    has_dependences[static_cast<std::size_t>(d.source)] = true;
    sources.push_back(d.source);
  }
  std::vector<adeq_id> order;
  order.reserve(bound);
  std::size_t i = 0, j = 0, s = 0;
  const auto take = [&](adeq_id id) {
    order.push_back(id);
    placed[static_cast<std::size_t>(id)] = true;
  };
  while (i < calculs.size() && AT::is_constant(r.operations[static_cast<std::size_t>(calculs[i])])) take(calculs[i++]);
  while (i < calculs.size() || j < communications.size()) {
    while (s < sources.size() && placed[static_cast<std::size_t>(sources[s])]) ++s;
    const adeq_id next = s < sources.size() ? sources[s] : -1;
    const auto free_to_take = [&](adeq_id id) { return !has_dependences[static_cast<std::size_t>(id)] || id == next; };
    if (j < communications.size() && free_to_take(communications[j])) {
      take(communications[j++]);
    } else if (i < calculs.size() && free_to_take(calculs[i])) {
      take(calculs[i++]);
    } else if (i < calculs.size()) {
      take(calculs[i++]);  // lines out of order: a file the writer did not make
    } else {
      take(communications[j++]);
    }
  }
  return order;
}

// Positions 0..n-1 grouped by a key below n, each group in the order given:
// `start[k]` to `start[k + 1]` in `items`.
struct groups {
  std::vector<std::size_t> start, items;
};
template <class Key>
groups group_by(std::size_t keys, const std::vector<std::size_t>& positions, const Key& key) {
  groups out;
  out.start.assign(keys + 1, 0);
  for (const std::size_t p : positions) ++out.start[key(p) + 1];
  for (std::size_t k = 0; k < keys; ++k) out.start[k + 1] += out.start[k];
  out.items.resize(positions.size());
  std::vector<std::size_t> next(out.start.begin(), out.start.end() - 1);
  for (const std::size_t p : positions) out.items[next[key(p)]++] = p;
  return out;
}

}  // namespace

Adequation_spec::adequation_graph finished_result(Cvn_parser_data::saved_result&& r, result_lines* read_at) {
  detail::restore_unrolling(r);
  detail::restore_code_phases(r);
  detail::restore_condition_dependences(r);
  const std::vector<adeq_id> order = listing_order(r);
  const std::size_t n = order.size();
  std::vector<adeq_id> renumbered(n, -1);
  for (std::size_t p = 0; p < n; ++p) renumbered[static_cast<std::size_t>(order[p])] = static_cast<adeq_id>(n - 1 - p);
  const auto id_of = [&](adeq_id id) { return renumbered[static_cast<std::size_t>(id)]; };
  if (read_at != nullptr) {
    read_at->operations.assign(n, 0);
    read_at->conditions.assign(n, 0);
    r.condition_lines.resize(n, 0);
    for (std::size_t p = 0; p < n; ++p) {
      read_at->operations[n - 1 - p] = r.lines[static_cast<std::size_t>(order[p])];
      read_at->conditions[n - 1 - p] = r.condition_lines[static_cast<std::size_t>(order[p])];
    }
  }
  const auto conditions_of = [&](const AT::adeq_conditions& l) -> AT::adeq_conditions {
    if (l.empty()) return l;
    std::vector<AT::adeq_condition> out(l.begin(), l.end());
    for (auto& c : out)
      if (c.variable) c.variable->opn = id_of(c.variable->opn);
    return out;
  };

  // The dependences, their ends and conditions renumbered.
  std::vector<AT::adeq_dependence>& deps = r.dependences;
  for (AT::adeq_dependence& d : deps) {
    d.source = id_of(d.source);
    d.destination = id_of(d.destination);
    d.conditions = conditions_of(d.conditions);
  }
  if (read_at != nullptr) {
    read_at->dependences.clear();
    read_at->dependences.reserve(deps.size());
    for (std::size_t l = 0; l < deps.size(); ++l)
      read_at->dependences.push_back({deps[l].source, deps[l].source_port.get(), deps[l].destination,
                                    deps[l].destination_port.get(), r.dependence_lines[l]});
  }
  // Leaving dependences: a later block's lines come first (each block was
  // linked in front of the lists the earlier ones made), in the order of
  // the lines within a block.
  std::vector<std::size_t> lines;
  lines.reserve(deps.size());
  for (std::size_t b = r.blocks.size(); b-- > 0;) {
    const std::size_t end = b + 1 < r.blocks.size() ? r.blocks[b + 1] : deps.size();
    for (std::size_t l = r.blocks[b]; l < end; ++l) lines.push_back(l);
  }
  const auto source_of = [&](std::size_t l) { return static_cast<std::size_t>(deps[l].source); };
  const groups leaving = group_by(n, lines, source_of);
  // Arriving dependences: by source id upward, each source's in the order
  // of its leaving ones (the dependences were linked from the highest source
  // id down, each source's last to first).
  const groups arriving =
      group_by(n, leaving.items, [&](std::size_t l) { return static_cast<std::size_t>(deps[l].destination); });

  // The records in place, under their new ids.
  const auto record = [&](adeq_id id) -> AT::adeq_operation& {
    return r.operations[static_cast<std::size_t>(order[n - 1 - static_cast<std::size_t>(id)])];
  };
  for (std::size_t id = 0; id < n; ++id) {
    AT::adeq_operation& op = record(static_cast<adeq_id>(id));
    op.t_opn_conditions = conditions_of(op.t_opn_conditions);
    if (auto* c = std::get_if<AT::Communication>(&op.t_opn_class)) {
      std::visit(
          [&](auto& k) {
            if constexpr (requires { k.data; }) k.data.opn = id_of(k.data.opn);
          },
          c->comm);
    }
    for (std::size_t k = leaving.start[id + 1]; k-- > leaving.start[id];) {
      const AT::adeq_dependence& d = deps[leaving.items[k]];
      op.t_opn_succ_dependences = op.t_opn_succ_dependences.cons(d);
      op.t_opn_successors = op.t_opn_successors.cons(d.destination);
    }
    for (std::size_t k = arriving.start[id + 1]; k-- > arriving.start[id];) {
      const AT::adeq_dependence& d = deps[arriving.items[k]];
      op.t_opn_pred_dependences = op.t_opn_pred_dependences.cons(d);
      op.t_opn_predecessors = op.t_opn_predecessors.cons(d.source);
    }
  }
  return Adequation_spec::graph_of_records(n, record);
}

}  // namespace Cvn_parser
