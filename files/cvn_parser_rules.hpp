// The rules of the application-file grammar, shared by the files that
// implement its sections (top level and shared constructs, algorithm
// definitions, architecture side). Not for other units: they call
// `Cvn_parser::file`.
//
// A hand-written recursive-descent reader over `Cvn_lexer::stream`, one
// token of lookahead. Each rule reads what it needs and leaves the token
// after it, if it had to look at it, pending in the stream. Every list of
// the grammar is read by a loop, so no rule recurses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "application/algorithm.hpp"
#include "application/types.hpp"
#include "common/failure.hpp"
#include "common/symbolic.hpp"
#include "files/cvn_lexer.hpp"
#include "files/cvn_parser.hpp"
#include "files/cvn_parser_data.hpp"
#include "files/parsing.hpp"
#include "graphs/adequationtypes.hpp"

namespace Cvn_parser::detail {

using K = Cvn_lexer::token_kind;

class rules {
 public:
  rules(Parsing::lexbuf& buf, file_state& state, Cvn_lexer::lexer_function lexer) : in_(buf, lexer), state_(state) {}

  // The grammar's entry: items up to the end or an include clause.
  file_step file();

 private:
  // ---- Tokens
  K peek() { return in_.peek().kind; }
  bool accept(K k);
  void expect(K k);
  std::string name();
  std::string string();
  double number();
  [[noreturn]] static void syntax_error() { throw Parsing::Parse_error(); }
  // The line the reading has reached.
  std::int64_t line() const { return in_.line(); }

  // ---- Shared constructs
  std::string description_opt();
  std::string string_opt();
  bool boolean();
  std::int64_t integer();
  std::int64_t signed_integer();
  // The period of a port or a reference: a whole number of 0 or more.
  // Another number is a semantic error "<owner>: the period of <item> is
  // <number>; a period is a whole number of 0 or more.", and the period 0.
  std::int64_t period(const std::string& owner, const std::string& item);
  std::vector<std::string> name_list();
  Types::name_pair qualified_name();
  Types::Coord2d position();
  Types::coord2d position_opt();
  Types::coord2d at_position_opt();
  Symbolic::expression embedded_expression() { return in_.embedded_expression(); }
  std::vector<Symbolic::expression> expression_list();
  std::vector<Symbolic::expression> args_opt();
  std::vector<std::string> params_opt();
  std::vector<Types::code_generation_phase> code_phases_opt();

  // Runs a model constructor; a Failure it raises becomes a semantic error
  // at the current line, its text after `prefix`.
  template <class F>
  void guarded(const std::string& prefix, F&& construct) {
    try {
      construct();
    } catch (const Failure& e) {
      semantic_errors().push_back({line(), prefix + e.msg()});
    }
  }

  // ---- Items (the leading keyword is consumed by `item`)
  void item();
  void version_clause();
  void application_clause();

  // Algorithm side: after "def" and the class keyword; after "main"
  // "algorithm".
  void algorithm_definition(K kind);
  void main_algorithm();
  // `owner` ("algorithm top") names the definition in semantic errors.
  Types::port_ptr port_line(const std::string& owner);
  std::vector<Types::port_ptr> port_lines(const std::string& owner, std::initializer_list<K> allowed);
  Types::delay_range memory_size_opt();
  std::vector<Algorithm::body_item> bodies(const std::string& owner);
  std::vector<Algorithm::file_reference> references_clause(const std::string& owner);
  std::vector<Algorithm::file_dependence> dependences_clause();
  Algorithm::endpoint port_end();

  // Architecture side.
  void def_operator();
  void def_media();
  void extra_durations(bool of_operator);
  void def_architecture();
  void main_architecture();
  std::vector<std::pair<Types::name_pair, double>> duration_lines();
  void group_item();
  Types::ref_path backslash_path();
  void plain_constraint();
  void absolute_constraint();
  void relative_constraint();
  std::vector<std::pair<Types::name_pair, std::string>> architecture_operators();

  // Saved adequation result: the items after their keyword.
  void schedules_header();
  void operation_scheduled();
  void schedule_dependences();
  void schedule_conditions();
  Cvn_parser_data::saved_result& saved();
  const Adequationtypes::adeq_operation& read_operation(Adequation_spec::adeq_id id);
  std::string path_name();
  std::vector<std::string> opn_id();
  std::string communication_name(std::string first);
  Adequation_spec::adeq_id known_operation(const std::vector<std::string>& path);
  Adequationtypes::adeq_data opn_port(bool output);
  Types::int_port_ptr precedence_port(Adequation_spec::adeq_id id, Types::direction dir);
  Types::operator_reference_ptr operator_name();
  std::vector<Types::operator_reference_ptr> operator_set();
  Adequationtypes::operation_class operation_class_spec();
  Adequationtypes::communication_class communication_spec();
  Adequationtypes::origin origin_spec(const Adequation_spec::adeq_path& own);
  Types::operator_class resource_spec();
  std::vector<Types::int_port_ptr> result_port_lines(const Adequation_spec::adeq_path& owner);
  std::vector<Adequationtypes::adeq_condition> conditions_spec();

  Cvn_lexer::stream in_;
  file_state& state_;
};

// The finishing of the records of a saved result (cvn_parser_finish.cpp):
// the copies of the unrolling, the periods and the code phases, which the
// result does not write, as the adequation gave them.
void restore_unrolling(Cvn_parser_data::saved_result& r);
void restore_code_phases(Cvn_parser_data::saved_result& r);
void restore_condition_dependences(Cvn_parser_data::saved_result& r);

}  // namespace Cvn_parser::detail
