// The architecture side of the application-file grammar: operator and
// medium definitions, extra duration tables, architectures and the main
// architecture, operation groups and constraints.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "application/og.hpp"
#include "files/cvn_parser_data.hpp"
#include "files/cvn_parser_rules.hpp"

namespace Cvn_parser::detail {

namespace {

const std::string& library() { return Cvn_parser_data::current_library(); }

}  // namespace

// Lines qualified_name "=" FLOAT ";". The key is an algorithm definition in
// an operator's table, a data type in a medium's.
std::vector<std::pair<Types::name_pair, double>> rules::duration_lines() {
  std::vector<std::pair<Types::name_pair, double>> l;
  while (peek() == K::NAME) {
    Types::name_pair key = qualified_name();
    expect(K::EQU);
    const double d = number();
    expect(K::SCOL);
    l.emplace_back(std::move(key), d);
  }
  return l;
}

// "def" "operator" NAME ":" gates durations, then the description and the
// code phases. The writer puts the code phases first, older files the
// description: both orders are read.
void rules::def_operator() {
  const std::string n = name();
  expect(K::COL);
  std::vector<Types::gate_spec> gates;
  while (accept(K::GATE)) {
    // "gate vme port0;": the gate port0, for media of definition vme.
    std::string medium_type = name();
    std::string gate_name = name();
    expect(K::SCOL);
    gates.push_back(Types::gate_spec{std::move(medium_type), std::move(gate_name)});
  }
  const auto durations = duration_lines();
  std::string description;
  std::vector<Types::code_generation_phase> phases;
  if (peek() == K::CODE_PHASES) {
    phases = code_phases_opt();
    description = description_opt();
  } else {
    description = description_opt();
    phases = code_phases_opt();
  }
  guarded("", [&] { Architecture::operator_definition_create(library(), n, gates, durations, description, phases); });
}

// "def" "media" NAME ":" bus type ";" durations description_opt.
void rules::def_media() {
  const std::string n = name();
  expect(K::COL);
  Types::bustype bus;
  if (accept(K::SAMPP)) {
    bus = Types::bustype::SamPP;
  } else if (accept(K::SAMMP)) {
    bus = Types::bustype::SamMP;
  } else if (accept(K::RAM)) {
    bus = Types::bustype::Ram;
  } else {
    syntax_error();
  }
  expect(K::SCOL);
  const auto durations = duration_lines();
  const std::string description = description_opt();
  guarded("", [&] { Architecture::medium_definition_create(library(), n, bus, durations, description); });
}

// "extra_durations_operator" / "extra_durations_media" qualified_name ":"
// durations: entries added to (or replacing those of) a definition read
// before, possibly in a library.
void rules::extra_durations(bool of_operator) {
  const Types::name_pair definition = qualified_name();
  expect(K::COL);
  const auto durations = duration_lines();
  guarded("", [&] {
    if (of_operator) {
      Architecture::operator_durations_add(definition, durations);
    } else {
      Architecture::medium_durations_add(definition, durations);
    }
  });
}

// "def" "architecture" NAME position_opt ":" "operators" ":" lines
// [main operator] "medias" ":" lines "connections" ":" lines
// description_opt. The three clauses are required, even when empty.
void rules::def_architecture() {
  const std::string n = name();
  const Types::coord2d dimension = position_opt();
  expect(K::COL);

  expect(K::OPERATORS);
  expect(K::COL);
  std::vector<Architecture::operator_reference_spec> operators;
  while (peek() == K::NAME) {
    Architecture::operator_reference_spec r;
    r.definition = qualified_name();
    r.name = name();
    r.position = at_position_opt();
    expect(K::SCOL);
    operators.push_back(std::move(r));
  }

  std::string main_operator;
  if (accept(K::MAIN)) {
    expect(K::OPERATOR);
    main_operator = name();
    expect(K::SCOL);
  }

  expect(K::MEDIAS);
  expect(K::COL);
  std::vector<Architecture::medium_reference_spec> media;
  while (peek() == K::NAME) {
    Architecture::medium_reference_spec r;
    r.definition = qualified_name();
    r.name = name();
    r.broadcast = !accept(K::NOBROADCAST);
    if (r.broadcast) accept(K::BROADCAST);
    r.position = at_position_opt();
    expect(K::SCOL);
    media.push_back(std::move(r));
  }

  expect(K::CONNECTIONS);
  expect(K::COL);
  std::vector<Architecture::connection_spec> connections;
  while (peek() == K::NAME) {
    Architecture::connection_spec c;
    c.operator_name = name();
    expect(K::DOT);
    c.gate_name = name();
    c.medium_name = name();
    expect(K::SCOL);
    connections.push_back(std::move(c));
  }

  const std::string description = description_opt();
  guarded("", [&] {
    Architecture::architecture_create(library(), n, operators, main_operator, media, connections, dimension,
                                      description);
  });
}

// "main" "architecture" qualified_name ";": the architecture must have been
// read already; otherwise the read ends. After an adequation result, whose
// operators and media are those of the main architecture it was read in,
// another main architecture is refused (a semantic error, the result and
// its architecture kept): the result would no longer fit the application,
// and a save of it would not read back.
void rules::main_architecture() {
  const Types::name_pair a = qualified_name();
  expect(K::SCOL);
  const Types::name_pair& result = result_architecture();
  if (!result.second.empty() && result != a) {
    semantic_errors().push_back({line(), "Main architecture " + Basic::string_of_ref_type(a.first, a.second) +
                                             " ignored: the adequation result read before it is scheduled on the "
                                             "main architecture " +
                                             Basic::string_of_ref_type(result.first, result.second)});
    return;
  }
  Architecture::archi_main_set(a);
}

// ("software_component" | "operation_group") NAME ":" members ";", each
// member "[" path "]" (attached as Reference) or "[" path "," word "]".
void rules::group_item() {
  const std::string n = name();
  expect(K::COL);
  std::vector<std::pair<Types::ref_path, Types::attachtype>> members;
  while (accept(K::LDIM)) {
    Types::ref_path path = backslash_path();
    Types::attachtype type = Types::attachtype::Reference;
    if (accept(K::COMMA)) {
      switch (in_.next().kind) {
        case K::ATTACH_ALL: type = Types::attachtype::All; break;
        case K::ATTACH_REF: type = Types::attachtype::Reference; break;
        case K::ATTACH_CONDI: type = Types::attachtype::CondI; break;
        case K::ATTACH_CONDO: type = Types::attachtype::CondO; break;
        case K::ATTACH_EXPLODE: type = Types::attachtype::Explode; break;
        case K::ATTACH_IMPLODE: type = Types::attachtype::Implode; break;
        default: syntax_error();
      }
    }
    expect(K::RDIM);
    members.emplace_back(std::move(path), type);
  }
  expect(K::SCOL);
  Og::xsc_define(n, members);
}

// "\a\b" is the path (a, b). A backslash not followed by a name puts an
// empty name at the front of the path: "\\a" is ("", a).
Types::ref_path rules::backslash_path() {
  std::size_t empty = 0;
  Types::ref_path names;
  while (accept(K::BACKSLASH)) {
    if (peek() == K::NAME) {
      names.push_back(name());
    } else {
      ++empty;
    }
  }
  if (empty == 0) return names;
  Types::ref_path path(empty);
  path.insert(path.end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
  return path;
}

// Operators of an architecture: qualified_name "." NAME, side by side.
std::vector<std::pair<Types::name_pair, std::string>> rules::architecture_operators() {
  std::vector<std::pair<Types::name_pair, std::string>> l;
  while (peek() == K::NAME) {
    Types::name_pair a = qualified_name();
    expect(K::DOT);
    l.emplace_back(std::move(a), name());
  }
  return l;
}

// "constraint" ":" path "on" operators ";". Constraints are kept newest
// first; their names are not looked up when the file is read.
void rules::plain_constraint() {
  expect(K::COL);
  Types::ref_path path = backslash_path();
  expect(K::ON);
  auto operators = architecture_operators();
  expect(K::SCOL);
  Application::add_constraint({std::move(path), std::move(operators)});
}

// "absolute" "constraint" ":" NAME "on" operators ";".
void rules::absolute_constraint() {
  expect(K::CONSTRAINT);
  expect(K::COL);
  std::string group = name();
  expect(K::ON);
  auto operators = architecture_operators();
  expect(K::SCOL);
  Application::add_absolute_constraint({std::move(group), std::move(operators)});
}

// "relative" "constraint" ":" ("union" | "disjunction") names ";".
void rules::relative_constraint() {
  expect(K::CONSTRAINT);
  expect(K::COL);
  Application::relative_kind kind;
  if (accept(K::UNION)) {
    kind = Application::relative_kind::Union;
  } else if (accept(K::DISJUNCTION)) {
    kind = Application::relative_kind::Disjunction;
  } else {
    syntax_error();
  }
  auto groups = name_list();
  expect(K::SCOL);
  Application::add_relative_constraint({kind, std::move(groups)});
}

}  // namespace Cvn_parser::detail
