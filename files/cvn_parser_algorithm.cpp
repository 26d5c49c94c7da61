// The algorithm side of the application-file grammar: constants, sensors,
// actuators, memories, algorithms and internal definitions with their
// ports, conditioned bodies, code phases and descriptions, and the main
// algorithm.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/algorithm.hpp"
#include "application/port.hpp"
#include "files/cvn_parser_data.hpp"
#include "files/cvn_parser_rules.hpp"

namespace Cvn_parser::detail {

namespace {

Symbolic::expression one() { return Symbolic::expression(Symbolic::Float{1.0}); }

}  // namespace

// A port line: "?" (input), "!" (output) or "&" (input-output), then the
// data type, the size ("[" expression "]", 1 when absent), the port's name,
// its order, its position, ";" and its period. "? int[4] x 2 @10,20;" is
// the input x of type int, size 4, order 2, at (10, 20).
Types::port_ptr rules::port_line(const std::string& owner) {
  Types::direction dir;
  switch (in_.next().kind) {
    case K::IN: dir = Types::direction::In; break;
    case K::OUT: dir = Types::direction::Out; break;
    case K::AND: dir = Types::direction::InOut; break;
    default: syntax_error();
  }
  std::string type_name = name();
  Symbolic::expression size = one();
  if (accept(K::LDIM)) {
    size = embedded_expression();
    expect(K::RDIM);
  }
  std::string port_name = name();
  const std::int64_t order = peek() == K::FLOAT ? integer() : 0;
  const Types::coord2d position = at_position_opt();
  expect(K::SCOL);
  const std::int64_t period = peek() == K::FLOAT ? rules::period(owner, "port " + port_name) : 0;
  return Port::create(std::move(port_name), dir, std::move(type_name), std::move(size), Types::port_class::Data_Port,
                      order, position, period);
}

// Port lines whose direction is one of `allowed` (IN, OUT, AND), in file
// order. A line of another direction ends the list: the definition ends
// there, and the line is then no item.
std::vector<Types::port_ptr> rules::port_lines(const std::string& owner, std::initializer_list<K> allowed) {
  std::vector<Types::port_ptr> ports;
  for (;;) {
    const K k = peek();
    bool ok = false;
    for (K a : allowed) ok = ok || a == k;
    if (!ok) return ports;
    ports.push_back(port_line(owner));
  }
}

// "[" e "]" is the size (1, e); "[" e1 ".." e2 "]" is (e1, e2); (1, 1)
// when absent.
Types::delay_range rules::memory_size_opt() {
  if (!accept(K::LDIM)) return {one(), one()};
  Symbolic::expression first = embedded_expression();
  if (accept(K::RDIM)) return {one(), std::move(first)};
  expect(K::DOT);
  expect(K::DOT);
  Symbolic::expression last = embedded_expression();
  expect(K::RDIM);
  return {std::move(first), std::move(last)};
}

// "references" ":" lines; a line is
//   qualified_name args_opt repetition_opt NAME at_position_opt string_opt
//   period_opt abstract_opt ";"
// "lib/F<2;n> [4:o<-i] r1 @10,20 \"doc\" 0 true;" is the reference r1 to F
// of lib, with arguments 2 and n, repeated 4 times with the pair (o, i).
std::vector<Algorithm::file_reference> rules::references_clause(const std::string& owner) {
  expect(K::REFERENCES);
  expect(K::COL);
  std::vector<Algorithm::file_reference> refs;
  while (peek() == K::NAME) {
    Algorithm::file_reference r;
    r.definition = qualified_name();
    r.arguments_values = args_opt();
    if (accept(K::LDIM)) {
      Symbolic::expression factor = embedded_expression();
      if (accept(K::COL)) {
        std::vector<std::pair<std::string, std::string>> pairs;
        do {
          std::string a = name();
          expect(K::BACKARROW);
          pairs.emplace_back(std::move(a), name());
        } while (accept(K::COMMA));
        r.repetition = Algorithm::explicit_repetition{std::move(factor), std::move(pairs)};
      } else {
        r.repetition = std::move(factor);
      }
      expect(K::RDIM);
    }
    r.name = name();
    r.position = at_position_opt();
    r.description = string_opt();
    if (peek() == K::FLOAT) r.period = period(owner, "reference " + r.name);
    if (peek() == K::TRUE || peek() == K::FALSE) r.abstract = boolean();
    expect(K::SCOL);
    refs.push_back(std::move(r));
  }
  return refs;
}

// One end of a data dependence: "p" (a port of the definition itself) or
// "r.p" (port p of reference r).
Algorithm::endpoint rules::port_end() {
  std::string first = name();
  if (!accept(K::DOT)) return {"", std::move(first)};
  return {std::move(first), name()};
}

// "dependences" ":" lines "class end -> end;". The ends of a precedence are
// reference names.
std::vector<Algorithm::file_dependence> rules::dependences_clause() {
  expect(K::DEPENDANCES);
  expect(K::COL);
  std::vector<Algorithm::file_dependence> deps;
  for (;;) {
    Algorithm::file_dependence d;
    switch (peek()) {
      case K::STRONGPRECEDENCEDATA: d.dpd_class = Types::dependence_class::Strong_Precedence_Data; break;
      case K::WEAKPRECEDENCEDATA: d.dpd_class = Types::dependence_class::Weak_Precedence_Data; break;
      case K::PRECEDENCE: d.dpd_class = Types::dependence_class::Precedence; break;
      case K::DATA: d.dpd_class = Types::dependence_class::Data; break;
      default: return deps;
    }
    in_.next();
    if (d.dpd_class == Types::dependence_class::Precedence) {
      d.source.reference = name();
      expect(K::TO);
      d.destination.reference = name();
    } else {
      d.source = port_end();
      expect(K::TO);
      d.destination = port_end();
    }
    expect(K::SCOL);
    deps.push_back(std::move(d));
  }
}

// Bodies "conditions" ":" condition ";" references dependences, all three
// clauses required. A condition is nothing or "true" (the constant true),
// "false", or "port = value".
std::vector<Algorithm::body_item> rules::bodies(const std::string& owner) {
  std::vector<Algorithm::body_item> items;
  while (accept(K::CONDITIONS)) {
    expect(K::COL);
    Algorithm::body_item b;
    b.condition = {"", 1};
    if (peek() == K::NAME) {
      b.condition.port = name();
      expect(K::EQU);
      b.condition.value = signed_integer();
    } else if (peek() == K::TRUE || peek() == K::FALSE) {
      b.condition.value = boolean() ? 1 : 0;
    }
    expect(K::SCOL);
    b.references = references_clause(owner);
    b.dependences = dependences_clause();
    items.push_back(std::move(b));
  }
  return items;
}

// After "def" and the class word. Each definition is created by a guarded
// call; a refusal becomes a semantic error "<class> <name>: <message>" (an
// internal definition's message alone).
void rules::algorithm_definition(K kind) {
  const std::string n = name();
  const std::string& library = Cvn_parser_data::current_library();
  switch (kind) {
    case K::INTERNAL: {
      auto params = params_opt();
      expect(K::COL);
      const auto ports = port_lines("internal " + n, {K::IN, K::OUT, K::AND});
      guarded("", [&] { Algorithm::internal_create("", n, std::move(params), ports, Types::No_coord{}, ""); });
      return;
    }
    case K::CONSTANT:
    case K::SENSOR:
    case K::ACTUATOR: {
      auto params = params_opt();
      const Types::coord2d position = position_opt();
      expect(K::COL);
      const char* word = kind == K::CONSTANT ? "constant " : kind == K::SENSOR ? "sensor " : "actuator ";
      const auto ports = port_lines(word + n, {kind == K::ACTUATOR ? K::IN : K::OUT});
      std::string description = description_opt();
      if (kind == K::CONSTANT) {
        guarded("constant " + n + ": ",
                [&] { Algorithm::constant_create(library, n, std::move(params), ports, position, description); });
      } else if (kind == K::SENSOR) {
        guarded("sensor " + n + ": ",
                [&] { Algorithm::sensor_create(library, n, std::move(params), ports, position, description); });
      } else {
        guarded("actuator " + n + ": ",
                [&] { Algorithm::actuator_create(library, n, std::move(params), ports, position, description); });
      }
      return;
    }
    case K::DELAY: {
      Types::delay_range range = memory_size_opt();
      auto params = params_opt();
      const Types::coord2d position = position_opt();
      expect(K::COL);
      const auto ports = port_lines("delay " + n, {K::IN, K::OUT, K::AND});
      std::string description = description_opt();
      guarded("delay " + n + ": ", [&] {
        Algorithm::delay_create(library, n, std::move(params), ports, position, description, std::move(range));
      });
      return;
    }
    default: {  // ALGORITHM
      auto params = params_opt();
      const Types::coord2d position = position_opt();
      expect(K::COL);
      const auto ports = port_lines("algorithm " + n, {K::IN, K::OUT, K::AND});
      auto items = bodies("algorithm " + n);
      auto phases = code_phases_opt();
      std::string description = description_opt();
      guarded("algorithm " + n + ": ", [&] {
        Algorithm::operation_create(library, n, std::move(params), ports, std::move(items), position, description,
                                    std::move(phases));
      });
      return;
    }
  }
}

// "main" "algorithm" qualified_name args_opt ";": the definition must have
// been read already; otherwise the read ends.
void rules::main_algorithm() {
  const Types::name_pair d = qualified_name();
  auto values = args_opt();
  expect(K::SCOL);
  Algorithm::algo_main_set(d, std::move(values));
}

}  // namespace Cvn_parser::detail
