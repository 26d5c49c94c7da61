// The parsers of the texts typed into the definition editor's dialogs, and
// a hand-written grammar of one definition of the file syntax.
//
// Every rule is predictive: it decides by looking at the next token only
// and never goes back. A rule is a `token_parser`: a function from a
// token stream (Nlex) to an optional value, which ends in one of four ways:
//  - a value: the tokens it used are consumed;
//  - no value (no match): the next token cannot start the rule and nothing
//    was consumed, so that the caller may try something else;
//  - `Syntax_failure`: the rule had consumed its first token and a later
//    mandatory part written without a message was missing (only the file
//    grammar has such parts);
//  - an error report (Error::Corvane_error), raised by `parse_error` or by
//    the lexer.
// Once a rule has consumed its first token every later part is mandatory.
// A part written with `mustbe` (`mustbetok`, `mustbekwd`) turns a missing
// part into a parse error "<what was expected> and <token> found" located
// at the start of the token found; the optional forms never fail.
//
// The dialogs never see tokens: they call the string parsers of
// `parsers()`, which lex a text, run one rule over it, require the end of
// the text after it and return the value or raise an error report with one
// parse or lexing error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "application/architecture.hpp"
#include "application/types.hpp"
#include "common/failure.hpp"
#include "common/nport.hpp"
#include "common/symbolic.hpp"
#include "common/types.hpp"
#include "files/nlex.hpp"
#include "files/syscalls.hpp"

namespace Nparse_cvn {

using Nlex::token;
using Nlex::token_kind;
using Nlex::token_stream;

// The value of a rule that returns nothing.
using unit = std::monostate;

// A rule: no value when the next token cannot start it.
template <class T>
using token_parser = std::function<std::optional<T>(token_stream&)>;

// The value type of a rule (any callable from a stream to an optional).
template <class P>
using parsed_t = typename std::invoke_result_t<P&, token_stream&>::value_type;

// A mandatory part written without a message was missing. Its text is
// always empty; it is not an error report.
class Syntax_failure : public Message_exception {
 public:
  Syntax_failure() : Message_exception("") {}
  std::string name() const override { return "Nparse_cvn.Syntax_failure"; }
};

// ---------------------------------------------------------------------------
// Messages

// 's' between single quotes.
std::string quote(std::string_view s);
// "'s' expected".
std::string expected(std::string_view s);
// "token 's' expected".
std::string token_expected(std::string_view s);
// "keyword 's' expected".
std::string keyword_expected(std::string_view s);
// `token_expected` of the token's printed form.
std::string expected_tok(const token& t);
// `keyword_expected` of the token's printed form.
std::string expected_kwd(const token& t);
// The printed forms between single quotes, joined by " or ", then
// " expected": "'>' or ';' expected".
std::string expected_toks(const std::vector<token>& ts);

// `expected` of each word the rules name.
struct word_messages {
  std::string expression;
  std::string list_of_expressions;
  std::string terminal_expression;
  std::string basic_expression;
  std::string integer_expression;
  std::string numeric_expression;
  std::string identifier;
  std::string identifier_or_end_of_input;
  std::string integer;
  std::string data;
  std::string string;
  std::string numeric;
  std::string condition_specification;
  std::string port_direction;
  std::string bus_type;
};
const word_messages& messages();

// Reports a parse error at the start of a token: one message in a new
// "parse error" context, raised as an error report.
[[noreturn]] void parse_error(const Nlex::location& loc, const std::string& message);

// ---------------------------------------------------------------------------
// Combinators. A parser argument is any rule; each combinator returns a
// rule.

// Consumes the next token when it equals `t` (values compared too).
inline auto make_parser(token t) {
  return [t = std::move(t)](token_stream& s) -> std::optional<unit> {
    if (!(s.peek().tok == t)) return std::nullopt;
    s.junk();
    return unit{};
  };
}

// Reports the next token, dropped, as "m and X found".
[[noreturn]] void mismatch(const std::string& m, token_stream& s);

// p, or a parse error "m and X found" at the next token when p does not
// match. Its value is always there.
template <class P>
auto mustbe(std::string m, P p) {
  return [m = std::move(m), p = std::move(p)](token_stream& s) -> std::optional<parsed_t<P>> {
    std::optional<parsed_t<P>> v = p(s);
    if (!v) mismatch(m, s);
    return v;
  };
}

// The token t, or "token 't' expected and X found".
inline auto mustbetok(const token& t) { return mustbe(expected_tok(t), make_parser(t)); }
// The keyword t, or "keyword 't' expected and X found".
inline auto mustbekwd(const token& t) { return mustbe(expected_kwd(t), make_parser(t)); }

// One element or more, in order. With a separator, an element must follow
// each separator ("m and X found" otherwise); without, elements are read
// until one does not match.
template <class P>
auto one_or_more(std::string m, P p, std::optional<token> sep = std::nullopt) {
  return [m = std::move(m), p = std::move(p), sep = std::move(sep)](
             token_stream& s) -> std::optional<std::vector<parsed_t<P>>> {
    std::optional<parsed_t<P>> first = p(s);
    if (!first) return std::nullopt;
    std::vector<parsed_t<P>> l;
    l.push_back(std::move(*first));
    if (sep) {
      while (s.peek().tok == *sep) {
        s.junk();
        std::optional<parsed_t<P>> v = p(s);
        if (!v) mismatch(m, s);
        l.push_back(std::move(*v));
      }
    } else {
      while (std::optional<parsed_t<P>> v = p(s)) l.push_back(std::move(*v));
    }
    return l;
  };
}

// As `one_or_more`, but the empty list when the first element does not
// match (so it always matches).
template <class P>
auto zero_or_more(std::string m, P p, std::optional<token> sep = std::nullopt) {
  return [q = one_or_more(std::move(m), std::move(p), std::move(sep))](
             token_stream& s) -> std::optional<std::vector<parsed_t<P>>> {
    std::optional<std::vector<parsed_t<P>>> l = q(s);
    if (!l) return std::vector<parsed_t<P>>{};
    return l;
  };
}

// Some value, or none when p does not match (so it always matches).
template <class P>
auto optional(P p) {
  return [p = std::move(p)](token_stream& s) -> std::optional<std::optional<parsed_t<P>>> { return p(s); };
}

// p's value, or d when p does not match.
template <class P>
auto optional_with_default(P p, parsed_t<P> d) {
  return [p = std::move(p), d = std::move(d)](token_stream& s) -> std::optional<parsed_t<P>> {
    std::optional<parsed_t<P>> v = p(s);
    if (!v) return d;
    return v;
  };
}

// p followed by the end of input ("token 'end of input' expected and X
// found" when tokens remain).
template <class P>
auto eoize(P p) {
  return [p = std::move(p)](token_stream& s) -> std::optional<parsed_t<P>> {
    std::optional<parsed_t<P>> v = p(s);
    if (v) mustbetok(token_kind::EOI)(s);
    return v;
  };
}

// The whole text as p: "m and X found" when it does not start like p.
template <class P>
auto toplvl(std::string m, P p) {
  return mustbe(std::move(m), eoize(std::move(p)));
}

// p run over the tokens of a text.
template <class P>
std::optional<parsed_t<P>> parse_string(P p, const std::string& text) {
  token_stream s = Nlex::lex_string(text);
  return p(s);
}

// The value of a mandatory part written without a message;
// `Syntax_failure` when p does not match.
template <class P>
parsed_t<P> required(P&& p, token_stream& s) {
  std::optional<parsed_t<P>> v = p(s);
  if (!v) throw Syntax_failure();
  return std::move(*v);
}

// None stays none; a pair of coordinates becomes a position.
Types::coord2d map_optional_gpos(const std::optional<std::pair<std::int64_t, std::int64_t>>& p);
// None becomes the empty text.
std::string map_optional_string(const std::optional<std::string>& s);
// None becomes true.
bool map_optional_broadcast(const std::optional<bool>& b);

// ---------------------------------------------------------------------------
// Rules of the typed texts

// An identifier, a number, a string literal.
std::optional<std::string> parse_id(token_stream& s);
std::optional<double> parse_num(token_stream& s);
std::optional<std::string> parse_stg(token_stream& s);
// An optional "-" and a number, truncated toward zero. After "-" anything
// but a number is the bare error "'integer' expected"; a number beyond the
// integer range is "'integer' expected and X found".
std::optional<std::int64_t> parse_int(token_stream& s);

// Expressions, from loosest to tightest: "+" and "-", then "*" and "/"
// (both left-associative), then a basic expression: "(" e ")", "-" basic
// (negation), "%" basic (ceiling), "|" list "|" (cardinal), a variable or
// a number. A list is "{" e "," ... "}" or a variable; an expression is a
// string literal, a numeric expression or a list.
std::optional<Symbolic::expression> parse_num_expr(token_stream& s);
std::optional<Symbolic::expression> parse_term(token_stream& s);
std::optional<Symbolic::expression> parse_basic_expr(token_stream& s);
std::optional<Symbolic::expression> parse_exprs(token_stream& s);
std::optional<Symbolic::expression> parse_expr(token_stream& s);
// Terms folded from the left: a, (+, b), (-, c) gives (a + b) - c.
Symbolic::expression build_binop_expr(Symbolic::expression first,
                                      const std::vector<std::pair<Symbolic::bin_op, Symbolic::expression>>& rest);
// Operands nest at most this deep; deeper text is the parse error
// "expression nested too deeply" rather than an exhausted stack.
inline constexpr std::size_t max_expression_depth = 1000;

// Identifiers, expressions separated by ";".
std::optional<std::vector<std::string>> parse_identifier_list(token_stream& s);
std::optional<std::vector<Symbolic::expression>> parse_expression_list(token_stream& s);
// "<" expressions ">", or nothing (the empty list).
std::optional<std::vector<Symbolic::expression>> parse_vals(token_stream& s);
// "<" identifiers ">", or nothing (the empty list).
std::optional<std::vector<std::string>> parse_names(token_stream& s);
// "[" numeric expression "]".
std::optional<Symbolic::expression> parse_rep(token_stream& s);
// name <args> [rep] period
std::optional<Syscalls::reference_spec> parse_reference(token_stream& s);
// "?" In, "!" Out, "?!" "!?" "&" InOut.
std::optional<Nport::nport_dir> parse_dir(token_stream& s);
// direction type [size] name; size 1 when absent.
std::optional<Syscalls::port_spec> parse_prt(token_stream& s);
// port "=" integer.
std::optional<Syscalls::condition_spec> parse_cnd(token_stream& s);
// "." identifier.
std::optional<std::string> parse_aux_data(token_stream& s);
// reference.port, or port alone.
std::optional<Syscalls::dependence_end_spec> parse_data(token_stream& s);
// end "->" end.
std::optional<std::pair<Syscalls::dependence_end_spec, Syscalls::dependence_end_spec>> parse_dpd(token_stream& s);
// name <params>.
std::optional<Syscalls::definition_spec> parse_def(token_stream& s);
// library/name, or name alone: in the library "" when `typed`, else in
// the current library of the application-file reader.
std::optional<Types::name_pair> parse_qual_name(bool typed, token_stream& s);
// name "=" number, and ";" after it when not `typed`.
std::optional<Syscalls::duration_spec> parse_dur(bool typed, token_stream& s);
// Zero or more durations.
std::optional<std::vector<Syscalls::duration_spec>> parse_durs(bool typed, token_stream& s);

// The text of a description: the text wrapped in double quotes and read as
// one string literal, nothing unescaped.
std::string parse_description(const std::string& text);

// The string parsers of the definition editor.
struct interactive_parsers {
  std::function<std::string(const std::string&)> identifier;
  std::function<std::vector<std::string>(const std::string&)> identifier_list;
  std::function<std::vector<Symbolic::expression>(const std::string&)> expression_list;
  std::function<std::string(const std::string&)> description;
  std::function<Symbolic::expression(const std::string&)> repetition;
  std::function<std::int64_t(const std::string&)> integer;
  std::function<Symbolic::expression(const std::string&)> port_size;
  std::function<std::vector<Syscalls::definition_spec>(const std::string&)> definition_specs;
  std::function<std::vector<Syscalls::reference_spec>(const std::string&)> reference_specs;
  std::function<std::vector<Syscalls::port_spec>(const std::string&)> port_specs;
  std::function<std::vector<Syscalls::condition_spec>(const std::string&)> condition_specs;
  std::function<std::pair<Syscalls::dependence_end_spec, Syscalls::dependence_end_spec>(const std::string&)>
      dependence_spec;
  std::function<std::vector<Syscalls::duration_spec>(const std::string&)> duration_specs;
};
// The one record, built at the first call.
const interactive_parsers& parsers();

// ---------------------------------------------------------------------------
// The grammar of one definition of the file syntax (version 7). It builds
// plain values and creates nothing in the models.

// A port: direction, data type, size, name, position.
struct parsed_port {
  Nport::nport_dir dir = Nport::nport_dir::In;
  std::string typ;
  Symbolic::expression size;
  std::string name;
  Types::coord2d pos;
  friend bool operator==(const parsed_port&, const parsed_port&) = default;
};

// A reference: the called definition, arguments, repetition factor, name,
// position, period (0 when absent), abstract flag and description.
struct parsed_reference {
  Types::name_pair definition;
  std::vector<Symbolic::expression> args;
  std::optional<Symbolic::expression> rep;
  std::string name;
  Types::coord2d pos;
  std::int64_t period = 0;
  bool abstract = false;
  std::optional<std::string> description;
  friend bool operator==(const parsed_reference&, const parsed_reference&) = default;
};

// A dependence with its class (Data, Precedence or Iterate).
struct parsed_dependence {
  Syscalls::dependence_end_spec source;
  Syscalls::dependence_end_spec destination;
  Nport::nport_class cls = Nport::nport_class::Data;
  friend bool operator==(const parsed_dependence&, const parsed_dependence&) = default;
};

// The references and dependences of one condition (none: unconditioned).
struct condition_block {
  std::optional<Syscalls::condition_spec> condition;
  std::vector<parsed_reference> references;
  std::vector<parsed_dependence> dependences;
  friend bool operator==(const condition_block&, const condition_block&) = default;
};

// The classes of an algorithm definition.
struct Constant {
  friend bool operator==(const Constant&, const Constant&) = default;
};
struct Sensor {
  friend bool operator==(const Sensor&, const Sensor&) = default;
};
struct Actuator {
  friend bool operator==(const Actuator&, const Actuator&) = default;
};
struct Internal {
  friend bool operator==(const Internal&, const Internal&) = default;
};
struct Delay {
  Types::delay_range range;
  friend bool operator==(const Delay&, const Delay&) = default;
};
struct Composite {
  std::vector<condition_block> blocks;
  std::vector<Types::code_generation_phase> phases;
  friend bool operator==(const Composite&, const Composite&) = default;
};
using algorithm_class = std::variant<Constant, Sensor, Actuator, Internal, Delay, Composite>;

struct Parsed_algorithm {
  algorithm_class cls;
  std::string name;
  std::vector<std::string> params;
  std::vector<parsed_port> ports;
  std::string description;
  friend bool operator==(const Parsed_algorithm&, const Parsed_algorithm&) = default;
};
struct Parsed_architecture {
  std::string name;
  Types::coord2d coords;
  std::vector<Architecture::operator_reference_spec> operators;
  std::string main_operator;  // "" when absent
  std::vector<Architecture::medium_reference_spec> media;
  std::vector<Architecture::connection_spec> connections;
  std::string description;
  friend bool operator==(const Parsed_architecture&, const Parsed_architecture&) = default;
};
struct Parsed_operator {
  std::string name;
  std::vector<Types::gate_spec> gates;  // medium type, gate name
  std::vector<Syscalls::duration_spec> durations;
  std::string description;
  std::vector<Types::code_generation_phase> phases;
  friend bool operator==(const Parsed_operator&, const Parsed_operator&) = default;
};
struct Parsed_medium {
  std::string name;
  Types::bustype type = Types::bustype::SamPP;
  std::vector<Syscalls::duration_spec> durations;
  std::string description;
  friend bool operator==(const Parsed_medium&, const Parsed_medium&) = default;
};
using parsed_definition = std::variant<Parsed_algorithm, Parsed_architecture, Parsed_operator, Parsed_medium>;

// One definition, by its first keyword: constant, sensor, actuator,
// memory, algorithm, internal, architecture, operator or media.
std::optional<parsed_definition> parse_def_body(token_stream& s);

// The rules it is made of.
std::optional<parsed_port> ondisk_parse_prt(token_stream& s);
std::optional<parsed_reference> ondisk_parse_ref(token_stream& s);
std::optional<std::optional<Syscalls::condition_spec>> ondisk_parse_cnd(token_stream& s);
std::optional<condition_block> parse_cnd_rfcs_dpds(token_stream& s);
std::optional<parsed_dependence> ondisk_parse_dpd(token_stream& s);
// The code phases; always matches (the list of Loop alone when absent).
std::optional<std::vector<Types::code_generation_phase>> ondisk_parse_phases(token_stream& s);
std::optional<Types::code_generation_phase> parse_phase(token_stream& s);
std::optional<bool> parse_bool(token_stream& s);
std::optional<std::pair<std::int64_t, std::int64_t>> parse_coords(token_stream& s);
std::optional<std::pair<std::int64_t, std::int64_t>> parse_pos(token_stream& s);
// The range of a delay; always matches ((1, 1) when absent).
std::optional<Types::delay_range> parse_delay(token_stream& s);
std::optional<std::string> parse_desc(token_stream& s);
// "gate" medium type, gate name ";".
std::optional<Types::gate_spec> parse_gte(token_stream& s);
std::optional<Architecture::operator_reference_spec> parse_opr(token_stream& s);
std::optional<std::vector<Architecture::operator_reference_spec>> parse_oprs(token_stream& s);
std::optional<std::string> parse_main_opr(token_stream& s);
std::optional<Architecture::medium_reference_spec> parse_med(token_stream& s);
std::optional<std::vector<Architecture::medium_reference_spec>> parse_meds(token_stream& s);
std::optional<bool> parse_broad(token_stream& s);
std::optional<Types::bustype> parse_bus(token_stream& s);
std::optional<Architecture::connection_spec> parse_conn(token_stream& s);
std::optional<std::vector<Architecture::connection_spec>> parse_conns(token_stream& s);
// One attach keyword (its kind is not kept).
std::optional<unit> parse_attach(token_stream& s);
// Backslash groups with an optional identifier each ("" without); always
// matches.
std::optional<std::vector<std::string>> parse_ref_path(token_stream& s);
// library/name "." identifier.
std::optional<std::pair<Types::name_pair, std::string>> parse_acc_qual_name(token_stream& s);

}  // namespace Nparse_cvn
