// The top level of the application-file grammar and the constructs that
// every section shares.
#include "files/cvn_parser.hpp"

#include <cmath>

#include "application/application.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "common/version.hpp"
#include "files/cvn_parser_data.hpp"
#include "files/cvn_parser_rules.hpp"

namespace Cvn_parser {

std::vector<sem_error>& semantic_errors() {
  static std::vector<sem_error> cell;
  return cell;
}

file_step file(Parsing::lexbuf& buf, file_state& state, Cvn_lexer::lexer_function lexer) {
  return detail::rules(buf, state, lexer).file();
}

file_step file(Parsing::lexbuf& buf, Cvn_lexer::lexer_function lexer) {
  file_state state;
  return file(buf, state, lexer);
}

namespace detail {

// ===========================================================================
// Tokens

bool rules::accept(K k) {
  if (peek() != k) return false;
  in_.skip();
  return true;
}

void rules::expect(K k) {
  if (!accept(k)) syntax_error();
}

std::string rules::name() {
  if (peek() != K::NAME) syntax_error();
  return in_.next_text();
}

std::string rules::string() {
  if (peek() != K::STRING) syntax_error();
  return in_.next_text();
}

double rules::number() {
  if (peek() != K::FLOAT) syntax_error();
  return in_.next().value;
}

// ===========================================================================
// Top level

file_step rules::file() {
  for (;;) {
    switch (peek()) {
      case K::EOF_TOKEN: {
        Finished done{std::move(semantic_errors())};
        semantic_errors().clear();
        return done;
      }
      case K::INCLUDE: {
        in_.next();
        std::string name = string();
        // The ";" is the last token read: the rest of the buffer is the
        // including file's, read by the next run.
        expect(K::SCOL);
        return Include{std::move(name)};
      }
      default:
        item();
    }
  }
}

void rules::item() {
  const K k = in_.next().kind;
  switch (k) {
    case K::COMMENT: return;
    case K::CORVANE_VERSION: return version_clause();
    case K::APPLICATION: return application_clause();
    case K::DEF: {
      const K what = in_.next().kind;
      switch (what) {
        case K::INTERNAL:
        case K::CONSTANT:
        case K::SENSOR:
        case K::ACTUATOR:
        case K::DELAY:
        case K::ALGORITHM: return algorithm_definition(what);
        case K::OPERATOR: return def_operator();
        case K::MEDIA: return def_media();
        case K::ARCHITECTURE: return def_architecture();
        default: syntax_error();
      }
    }
    case K::MAIN: {
      const K what = in_.next().kind;
      if (what == K::ALGORITHM) return main_algorithm();
      if (what == K::ARCHITECTURE) return main_architecture();
      syntax_error();
    }
    case K::EXTRA_DURATIONS_OPERATOR: return extra_durations(true);
    case K::EXTRA_DURATIONS_MEDIA: return extra_durations(false);
    case K::XSC:
    case K::OG: return group_item();
    case K::CONSTRAINT: return plain_constraint();
    case K::ABSOLUTE: return absolute_constraint();
    case K::RELATIVE: return relative_constraint();
    case K::SCHEDULES: return schedules_header();
    case K::OPERATION_SCHEDULED: return operation_scheduled();
    case K::SCHEDULE_DEPENDENCES: return schedule_dependences();
    case K::SCHEDULE_CONDITIONS: return schedule_conditions();
    default: syntax_error();
  }
}

// "corvane_version" ":" STRING: files written before version 7 follow the
// old rules for repetitions. The comparison is byte-wise, so "10" is older
// than "7.". The first clause of a file gives its rules; a later one of the
// other rules would convert the definitions read already by rules they were
// not read with (and a save, which writes the current version, would not
// mean what was read).
void rules::version_clause() {
  expect(K::COL);
  std::string version = string();
  const bool old = version < "7.";
  if (!state_.version) {
    Version::old_file_format() = old;
    state_.version = std::move(version);
  } else if (old != (*state_.version < "7.")) {
    semantic_errors().push_back(
        {line(), Printf::sprintf("corvane_version \"%s\": the file gave the version \"%s\" before, by whose rules "
                                 "it is read; this one is ignored.",
                                 version, *state_.version)});
  }
}

// "application" description_opt: the first description read wins, also
// against the application clauses of libraries read later.
void rules::application_clause() {
  std::string text = description_opt();
  if (!Application::has_description()) Application::set_appli_description(std::move(text));
}

// ===========================================================================
// Shared constructs

std::string rules::description_opt() {
  if (!accept(K::DESCRIPTION)) return "";
  expect(K::COL);
  return string();
}

std::string rules::string_opt() { return peek() == K::STRING ? string() : std::string(); }

bool rules::boolean() {
  if (accept(K::TRUE)) return true;
  if (accept(K::FALSE)) return false;
  syntax_error();
}

namespace {

// The number truncated toward zero, when it is an integer of the system.
std::int64_t checked_integer(double x) {
  const double t = std::trunc(x);
  // 2^62 is exact in a double; the largest integer, 2^62 - 1, is not.
  if (t >= -4611686018427387904.0 && t < 4611686018427387904.0) return static_cast<std::int64_t>(t);
  throw Failure(Printf::sprintf("Number %s is too large for an integer", Utils::old_string_of_float(x)));
}

}  // namespace

std::int64_t rules::integer() { return checked_integer(number()); }

std::int64_t rules::signed_integer() {
  if (!accept(K::MINUS)) return integer();
  return checked_integer(-number());
}

std::int64_t rules::period(const std::string& owner, const std::string& item) {
  const double x = number();
  // -0 is the period 0.
  if (x >= 0 && std::trunc(x) == x) return checked_integer(x);
  semantic_errors().push_back(
      {line(), Printf::sprintf("%s: the period of %s is %s; a period is a whole number of 0 or more.", owner, item,
                               Utils::exact_file_string_of_float(x))});
  return 0;
}

std::vector<std::string> rules::name_list() {
  std::vector<std::string> names;
  while (peek() == K::NAME) names.push_back(name());
  return names;
}

// NAME: a definition of the library being read; NAME "/" NAME: library and
// name.
Types::name_pair rules::qualified_name() {
  std::string first = name();
  if (!accept(K::DIV)) return {Cvn_parser_data::current_library(), std::move(first)};
  return {std::move(first), name()};
}

Types::Coord2d rules::position() {
  const std::int64_t x = signed_integer();
  expect(K::COMMA);
  return Types::Coord2d{x, signed_integer()};
}

Types::coord2d rules::position_opt() {
  if (peek() != K::FLOAT && peek() != K::MINUS) return Types::No_coord{};
  return position();
}

Types::coord2d rules::at_position_opt() {
  if (!accept(K::AT)) return Types::No_coord{};
  return position();
}

// Expressions separated by ";": each is read from right after the token
// before it.
std::vector<Symbolic::expression> rules::expression_list() {
  std::vector<Symbolic::expression> l{embedded_expression()};
  while (accept(K::SCOL)) l.push_back(embedded_expression());
  return l;
}

// "<" expression_list ">", or nothing. The writer puts a first argument
// with a minus sign right after the "<" ("F<-1>"), which the lexer reads as
// the arrow "<-": the minus is given back to the expression.
std::vector<Symbolic::expression> rules::args_opt() {
  if (peek() == K::BACKARROW) {
    in_.next();
    in_.buffer().back(1);
  } else if (!accept(K::LARG)) {
    return {};
  }
  std::vector<Symbolic::expression> l = expression_list();
  expect(K::RARG);
  return l;
}

std::vector<std::string> rules::params_opt() {
  if (!accept(K::LARG)) return {};
  std::vector<std::string> names{name()};
  while (accept(K::SCOL)) names.push_back(name());
  expect(K::RARG);
  return names;
}

// "code_phases" ":" words ";", the single phase Loop when absent. "transseq"
// (the Trans phase) is not a reserved word, but the writer writes it.
std::vector<Types::code_generation_phase> rules::code_phases_opt() {
  using P = Types::code_generation_phase;
  if (!accept(K::CODE_PHASES)) return {P::Loop};
  expect(K::COL);
  std::vector<P> phases;
  for (;;) {
    if (accept(K::INIT_SEQ)) {
      phases.push_back(P::Init);
    } else if (accept(K::LOOP_SEQ)) {
      phases.push_back(P::Loop);
    } else if (accept(K::END_SEQ)) {
      phases.push_back(P::End);
    } else if (peek() == K::NAME && in_.peek().text == "transseq") {
      in_.next();
      phases.push_back(P::Trans);
    } else {
      break;
    }
  }
  expect(K::SCOL);
  return phases;
}

}  // namespace detail
}  // namespace Cvn_parser
