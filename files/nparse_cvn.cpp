/*
 * Recursive-descent rules that read definitions and expressions from a stream of tokens. A rule
 * looks at the next token and returns none, with nothing consumed, when it cannot start there;
 * once it has taken a token, a missing part raises a parse error instead of backing up. Small
 * rules for names, numbers and expressions are shared by two users: the string parsers in the
 * record of parsers(), which run over typed text, and parse_def_body, which reads one whole
 * definition of a file. Some rules always match and supply a default, and their callers
 * dereference the result unchecked. The expression rules share one nesting counter, which a guard
 * object raises and lowers.
 */
#include "files/nparse_cvn.hpp"

#include <cmath>

#include "files/cvn_parser_data.hpp"
#include "files/error.hpp"

namespace Nparse_cvn {

using Nlex::located_token;
using K = token_kind;
using Symbolic::expression;

// ---------------------------------------------------------------------------
// Messages and errors

std::string quote(std::string_view s) { return "'" + std::string(s) + "'"; }
std::string expected(std::string_view s) { return quote(s) + " expected"; }
std::string token_expected(std::string_view s) { return "token " + expected(s); }
std::string keyword_expected(std::string_view s) { return "keyword " + expected(s); }
std::string expected_tok(const token& t) { return token_expected(Nlex::string_of_token(t)); }
std::string expected_kwd(const token& t) { return keyword_expected(Nlex::string_of_token(t)); }

// The separator is chosen by whether s is still empty, so it goes between tokens and not before
// the first; two tokens a and b give "'a' or 'b' expected".
std::string expected_toks(const std::vector<token>& ts) {
  std::string s;
  for (const token& t : ts) s += (s.empty() ? "" : " or ") + quote(Nlex::string_of_token(t));
  return s + " expected";
}

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. Entries are matched to the fields by position: a message added or moved here needs the
// same change in the order of word_messages.
const word_messages& messages() {
  static const word_messages m{
      expected("expression"),
      expected("list of expressions"),
      expected("terminal expression"),
      expected("basic expression"),
      expected("integer expression"),
      expected("numeric expression"),
      expected("identifier"),
      expected("identifier or end of input"),
      expected("integer"),
      expected("data"),
      expected("string"),
      expected("numeric"),
      expected("condition specification"),
      expected("port direction"),
      expected("bus type"),
  };
  return m;
}

// Registers the error at its source, line and column, then raises what is registered. Control
// never comes back to the caller; parse_int, parse_delay and mismatch count on this and have no
// code for a return.
void parse_error(const Nlex::location& loc, const std::string& message) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Parse{});
  Error::register_(ctx, Error::error_location{loc.source, loc.start.line, loc.start.column}, message);
  Error::raise_all();
  throw Failure("Nparse_cvn.parse_error: no error raised");  // raise_all always raises here
}

// The message, " and ", the token found and " found".
static std::string found(const std::string& m, const token& t) {
  return m + " and " + Nlex::string_of_token(t) + " found";
}

// Takes the offending token off the stream before raising. The token is copied first because its
// location and text are needed after junk.
void mismatch(const std::string& m, token_stream& s) {
  const located_token t = s.peek();
  s.junk();
  parse_error(t.loc, found(m, t.tok));
}

// A missing position becomes No_coord, which stays distinct from a position written as 0,0.
Types::coord2d map_optional_gpos(const std::optional<std::pair<std::int64_t, std::int64_t>>& p) {
  if (!p) return Types::No_coord{};
  return Types::Coord2d{p->first, p->second};
}

// After this mapping an absent text and a text written as empty can no longer be told apart.
std::string map_optional_string(const std::optional<std::string>& s) { return s.value_or(std::string()); }

// Broadcast is the default: a medium that writes neither keyword gets true.
bool map_optional_broadcast(const std::optional<bool>& b) { return b.value_or(true); }

namespace {

// Short forms for the bodies of the rules.

// Consumes the next token when it is of kind k (a token without value).
bool accept(K k, token_stream& s) { return make_parser(k)(s).has_value(); }
// The token of kind k, or "token 'k' expected and X found".
void tok(K k, token_stream& s) { mustbetok(k)(s); }
// p, or "m and X found".
template <class P>
parsed_t<P> must(const std::string& m, P p, token_stream& s) {
  // The result is dereferenced unchecked, so this relies on mustbe raising when p does not match
  // rather than returning none.
  return std::move(*mustbe(m, std::move(p))(s));
}
// Zero or more p, no separator.
template <class P>
std::vector<parsed_t<P>> many(P p, token_stream& s) {
  return std::move(*zero_or_more(std::string(), std::move(p))(s));
}
// p's value or none; always matches.
template <class P>
std::optional<parsed_t<P>> maybe(P p, token_stream& s) {
  // The rule made by optional gives two layers: the outer one says that the rule matched, which is
  // always so, and the inner one says whether p did. Only the outer layer is removed here.
  return *optional(std::move(p))(s);
}

const word_messages& msg() { return messages(); }

// The nesting of expression rules under way, bounded so that deeply nested
// text is an error and not an exhausted stack.
std::size_t expression_depth = 0;

// Scope guard for expression_depth. Recursion among the expression rules always passes through
// parse_basic_expr or parse_exprs, so a guard in those two is enough to bound it. The destructor
// also runs when a parse error unwinds the stack, which brings the counter back for the next
// parse.
class nesting {
 public:
  explicit nesting(token_stream& s) {
    // The test comes before the increment because a constructor that throws gets no destructor
    // call; counting first would leave the counter one too high after each refusal.
    if (expression_depth >= max_expression_depth) parse_error(s.peek().loc, "expression nested too deeply");
    ++expression_depth;
  }
  ~nesting() { --expression_depth; }
  // A copy would lower the counter a second time for a single increment.
  nesting(const nesting&) = delete;
  nesting& operator=(const nesting&) = delete;
};

// The largest magnitude of an integer of the system, plus one: 2^62, exact
// in a double.
constexpr double integer_bound = 4611686018427387904.0;

}  // namespace

// ---------------------------------------------------------------------------
// Terminals

std::optional<std::string> parse_id(token_stream& s) {
  const located_token& t = s.peek();
  if (t.tok.kind != K::Ident) return std::nullopt;
  // The text is copied out before junk drops the token, so the result does not depend on t staying
  // valid. parse_stg does the same.
  std::string text = t.tok.text;
  s.junk();
  return text;
}

std::optional<double> parse_num(token_stream& s) {
  const located_token& t = s.peek();
  if (t.tok.kind != K::Numeric) return std::nullopt;
  const double x = t.tok.value;
  s.junk();
  return x;
}

std::optional<std::string> parse_stg(token_stream& s) {
  const located_token& t = s.peek();
  if (t.tok.kind != K::String) return std::nullopt;
  std::string text = t.tok.text;
  s.junk();
  return text;
}

// Reads an optional minus and a number, dropping the fraction: 3.9 gives 3, and a minus followed
// by 2.7 gives -2. Returns none only when neither a minus nor a number comes next.
std::optional<std::int64_t> parse_int(token_stream& s) {
  const bool negative = accept(K::Minus, s);
  const located_token t = s.peek();
  if (t.tok.kind != K::Numeric) {
    // Without a minus nothing has been consumed and none is a fair answer. After a minus the rule
    // is committed, since returning none would silently lose that token.
    if (!negative) return std::nullopt;
    s.junk();
    parse_error(t.loc, msg().integer);
  }
  // Truncated toward zero; a value outside the integer range (or not a
  // number) has no integer and is refused rather than converted.
  const double x = negative ? -std::trunc(t.tok.value) : std::trunc(t.tok.value);
  // Written as a negated "in range" test so that a NaN, which fails both comparisons, is refused
  // too. The lower bound is included and the upper is not: -2^62 passes and 2^62 does not. The
  // cast below is defined only for values that fit, so it must stay after this test.
  if (!(x >= -integer_bound && x < integer_bound)) {
    s.junk();
    parse_error(t.loc, found(msg().integer, t.tok));
  }
  s.junk();
  return static_cast<std::int64_t>(x);
}

// ---------------------------------------------------------------------------
// Expressions

expression build_binop_expr(expression first, const std::vector<std::pair<Symbolic::bin_op, expression>>& rest) {
  // Folds from the left. For a - b - c, first starts as a, becomes (a - b), then ((a - b) - c);
  // folding from the right would change the value. With an empty rest, the first operand comes
  // back unwrapped.
  for (const auto& [op, e] : rest) first = Symbolic::Binop{op, std::move(first), e};
  return first;
}

namespace {

// A left-associative level: operand, then any number of (operator,
// operand) with "m and X found" for a missing operand.
template <class Operator, class Operand>
std::optional<expression> binary_level(token_stream& s, Operator op_of, Operand operand, const std::string& m) {
  std::optional<expression> first = operand(s);
  if (!first) return std::nullopt;
  std::vector<std::pair<Symbolic::bin_op, expression>> rest;
  // op_of returns null for a token that is not an operator of this level, which ends the loop and
  // leaves that token for the caller. This is how a term hands a plus back to the additive level.
  while (const Symbolic::bin_op* op = op_of(s.peek().tok.kind)) {
    s.junk();
    // The operator is already consumed, so an operand must follow; a trailing "a +" is an error
    // and not the expression a.
    rest.emplace_back(*op, must(m, operand, s));
  }
  return build_binop_expr(std::move(*first), rest);
}

// Gives the operator for a token kind, or null to end the level. The pointer refers to an object
// of Symbolic, so nothing here has to be freed.
const Symbolic::bin_op* additive(K k) {
  if (k == K::Plus) return &Symbolic::add_op;
  if (k == K::Minus) return &Symbolic::sub_op;
  return nullptr;
}

const Symbolic::bin_op* multiplicative(K k) {
  if (k == K::Star) return &Symbolic::mul_op;
  if (k == K::Slash) return &Symbolic::div_op;
  return nullptr;
}

}  // namespace

// Lowest level of precedence. For 1 + 2 * 3 the first term is 1, the plus is taken here, and
// parse_term then reads 2 * 3 as one operand, giving 1 + (2 * 3).
std::optional<expression> parse_num_expr(token_stream& s) {
  return binary_level(s, additive, parse_term, msg().terminal_expression);
}

// Binds tighter than parse_num_expr because its operands are basic expressions: a sum can be an
// operand here only inside parentheses.
std::optional<expression> parse_term(token_stream& s) {
  return binary_level(s, multiplicative, parse_basic_expr, msg().basic_expression);
}

// Reads one operand: a parenthesised expression, a prefix operator with its operand, a cardinality
// between bars, a name or a number. Prefix operators take a basic expression and so bind tighter
// than the binary ones: -a * b is (-a) * b.
std::optional<expression> parse_basic_expr(token_stream& s) {
  // Held until the rule returns, so the count covers the recursive calls below. A plain name or
  // number takes a level too, for as long as it is being read.
  const nesting guard(s);
  const located_token& t = s.peek();
  switch (t.tok.kind) {
    case K::Lpar: {
      s.junk();
      // Parentheses leave no node of their own; the shape of the tree alone keeps the grouping.
      expression e = must(msg().numeric_expression, parse_num_expr, s);
      tok(K::Rpar, s);
      return e;
    }
    // A minus reaches this case only where an operand is due; one that follows an operand is taken
    // by additive. So a - -b reads as a minus the negation of b.
    case K::Minus:
      s.junk();
      return Symbolic::Unop{Symbolic::neg_op, must(msg().basic_expression, parse_basic_expr, s)};
    case K::Percent:
      s.junk();
      return Symbolic::Unop{Symbolic::ceil_op, must(msg().basic_expression, parse_basic_expr, s)};
    // The operand is a braced list or a single name, not an arithmetic expression: |{a, b}| gives
    // the Card of a two-element list, and |x| the Card of the variable x.
    case K::Bar: {
      s.junk();
      expression e = must(msg().list_of_expressions, parse_exprs, s);
      tok(K::Bar, s);
      return Symbolic::Card{std::move(e)};
    }
    case K::Ident: {
      expression e = Symbolic::Var{t.tok.text};
      s.junk();
      return e;
    }
    case K::Numeric: {
      expression e = Symbolic::Float{t.tok.value};
      s.junk();
      return e;
    }
    default: return std::nullopt;
  }
}

// Reads a braced, comma-separated list or a name standing for one. Empty braces are refused, since
// at least one expression is required. The elements go through parse_expr, so lists may nest.
std::optional<expression> parse_exprs(token_stream& s) {
  const nesting guard(s);
  const located_token& t = s.peek();
  if (t.tok.kind == K::Lbrace) {
    s.junk();
    std::vector<expression> l =
        must(msg().expression, one_or_more(msg().expression, parse_expr, token(K::Comma)), s);
    tok(K::Rbrace, s);
    return Symbolic::List{std::move(l)};
  }
  // This case serves the bars of parse_basic_expr. When called from parse_expr, a leading name has
  // already been taken by parse_num_expr.
  if (t.tok.kind == K::Ident) {
    expression e = Symbolic::Var{t.tok.text};
    s.junk();
    return e;
  }
  return std::nullopt;
}

// The order of the attempts matters. parse_num_expr must come before parse_exprs because both
// accept a name: for x + 1 the latter would take x alone and leave + 1 unread. By the time
// parse_exprs runs, only a braced list can still match.
std::optional<expression> parse_expr(token_stream& s) {
  if (std::optional<std::string> text = parse_stg(s)) return expression(Symbolic::String{std::move(*text)});
  if (std::optional<expression> e = parse_num_expr(s)) return e;
  return parse_exprs(s);
}

// ---------------------------------------------------------------------------
// Items

std::optional<std::vector<std::string>> parse_identifier_list(token_stream& s) {
  return one_or_more(msg().identifier, parse_id, token(K::Semicolon))(s);
}

std::optional<std::vector<expression>> parse_expression_list(token_stream& s) {
  return one_or_more(msg().expression, parse_expr, token(K::Semicolon))(s);
}

namespace {

// "<" items ">", the items required with the message m and the ">" with
// "'>' or ';' expected"; the empty list when there is no "<".
template <class P>
std::optional<parsed_t<P>> angle_list(const std::string& m, P items, token_stream& s) {
  // A missing "<" is a match with an empty list, not none, which is why callers of parse_vals and
  // parse_names dereference without a test. An opened list needs at least one item, so "<>" is an
  // error.
  if (!accept(K::Less, s)) return parsed_t<P>{};
  parsed_t<P> l = must(m, items, s);
  must(expected_toks({token(K::Greater), token(K::Semicolon)}), make_parser(K::Greater), s);
  return l;
}

}  // namespace

std::optional<std::vector<expression>> parse_vals(token_stream& s) {
  return angle_list(msg().expression, parse_expression_list, s);
}

std::optional<std::vector<std::string>> parse_names(token_stream& s) {
  return angle_list(msg().identifier, parse_identifier_list, s);
}

std::optional<expression> parse_rep(token_stream& s) {
  if (!accept(K::Lbracket, s)) return std::nullopt;
  expression e = must(msg().numeric_expression, parse_num_expr, s);
  tok(K::Rbracket, s);
  return e;
}

// Reads a name, then optional arguments, repetition and period, in that order. For f<2; n>[3] 5
// the arguments are 2 and n, rep is 3 and period is 5; a bare f gets no arguments, no rep and
// period 0. A following name starts the next reference, so a list of them needs no separator.
std::optional<Syscalls::reference_spec> parse_reference(token_stream& s) {
  std::optional<std::string> name = parse_id(s);
  if (!name) return std::nullopt;
  Syscalls::reference_spec r;
  r.name = std::move(*name);
  r.args = *parse_vals(s);
  r.rep = maybe(parse_rep, s);
  r.period = *optional_with_default(parse_int, std::int64_t{0})(s);
  return r;
}

// The two marks may come in either order for InOut. A single mark is settled by looking for the
// other one right after it.
std::optional<Nport::nport_dir> parse_dir(token_stream& s) {
  if (accept(K::Question, s)) return accept(K::Bang, s) ? Nport::nport_dir::InOut : Nport::nport_dir::In;
  if (accept(K::Bang, s)) return accept(K::Question, s) ? Nport::nport_dir::InOut : Nport::nport_dir::Out;
  if (accept(K::Ampersand, s)) return Nport::nport_dir::InOut;
  return std::nullopt;
}

// Direction, type, optional size in brackets, name. For "? t[4] x" the result is an In port x of
// type t and size 4; without the brackets the size is the constant 1.
std::optional<Syscalls::port_spec> parse_prt(token_stream& s) {
  std::optional<Nport::nport_dir> dir = parse_dir(s);
  if (!dir) return std::nullopt;
  Syscalls::port_spec p;
  p.dir = *dir;
  p.typ = must(msg().identifier, parse_id, s);
  p.size = maybe(parse_rep, s).value_or(expression(Symbolic::Float{1.0}));
  p.name = must(msg().identifier, parse_id, s);
  return p;
}

std::optional<Syscalls::condition_spec> parse_cnd(token_stream& s) {
  std::optional<std::string> port = parse_id(s);
  if (!port) return std::nullopt;
  tok(K::Equal, s);
  return Syscalls::condition_spec{std::move(*port), must(msg().integer, parse_int, s)};
}

std::optional<std::string> parse_aux_data(token_stream& s) {
  if (!accept(K::Dot, s)) return std::nullopt;
  return must(msg().identifier, parse_id, s);
}

// The role of the first name depends on what follows it: "a.b" gives a as the first member and b
// as the port, while a lone "b" is the port itself and leaves the first member empty.
std::optional<Syscalls::dependence_end_spec> parse_data(token_stream& s) {
  std::optional<std::string> first = parse_id(s);
  if (!first) return std::nullopt;
  std::optional<std::string> port = maybe(parse_aux_data, s);
  if (!port) return Syscalls::dependence_end_spec{std::nullopt, std::move(*first)};
  return Syscalls::dependence_end_spec{std::move(*first), std::move(*port)};
}

std::optional<std::pair<Syscalls::dependence_end_spec, Syscalls::dependence_end_spec>> parse_dpd(token_stream& s) {
  std::optional<Syscalls::dependence_end_spec> source = parse_data(s);
  if (!source) return std::nullopt;
  tok(K::Arrow, s);
  return std::pair{std::move(*source), must(msg().data, parse_data, s)};
}

std::optional<Syscalls::definition_spec> parse_def(token_stream& s) {
  std::optional<std::string> name = parse_id(s);
  if (!name) return std::nullopt;
  return Syscalls::definition_spec{std::move(*name), *parse_names(s)};
}

// "lib/f" gives the pair lib and f. A bare f gets an empty library in typed text, but in a file it
// gets the library that current_library() returns at that moment, so the current library must be
// set before a file is parsed.
std::optional<Types::name_pair> parse_qual_name(bool typed, token_stream& s) {
  std::optional<std::string> first = parse_id(s);
  if (!first) return std::nullopt;
  if (accept(K::Slash, s)) return Types::name_pair{std::move(*first), must(msg().identifier, parse_id, s)};
  return Types::name_pair{typed ? std::string() : Cvn_parser_data::current_library(), std::move(*first)};
}

// In a file each duration ends with a semicolon; typed durations simply follow one another, the
// next name starting the next entry. The value is read with parse_num, which keeps fractions,
// unlike parse_int.
std::optional<Syscalls::duration_spec> parse_dur(bool typed, token_stream& s) {
  std::optional<Types::name_pair> opr = parse_qual_name(typed, s);
  if (!opr) return std::nullopt;
  tok(K::Equal, s);
  const double d = must(msg().numeric, parse_num, s);
  if (!typed) tok(K::Semicolon, s);
  return Syscalls::duration_spec{std::move(*opr), d};
}

// Always matches, with an empty vector when no duration is present; the callers dereference it for
// that reason.
std::optional<std::vector<Syscalls::duration_spec>> parse_durs(bool typed, token_stream& s) {
  return many([typed](token_stream& t) { return parse_dur(typed, t); }, s);
}

// ---------------------------------------------------------------------------
// The string parsers

namespace {

// The report of a text typed in a dialog, its locations naming the text,
// so that a refusal shows what it refers to. (The tokens of typed text name
// no source: each would carry a copy of the whole text.)
Error::Corvane_error naming_the_text(const Error::Corvane_error& e, const std::string& text) {
  // Works on a copy, since the caught error is const. Only locations whose text is empty are
  // filled in below; a location that already names a text keeps it.
  std::vector<Error::error_report> reports = e.reports();
  for (Error::error_report& r : reports)
    for (auto& [location, message] : r.messages)
      if (location && location->text.empty()) location->text = text;
  return Error::Corvane_error(std::move(reports));
}

// p run over the tokens of a text typed in a dialog.
template <class P>
std::optional<parsed_t<P>> parse_typed(P p, const std::string& text) {
  try {
    return parse_string(std::move(p), text);
  } catch (const Error::Corvane_error& e) {
    throw naming_the_text(e, text);
  }
}

}  // namespace

std::string parse_description(const std::string& text) {
  // The quotes are added so that the typed text is read as a string token, the only kind parse_stg
  // accepts.
  return *parse_typed(eoize(mustbe(msg().string, parse_stg)), "\"" + text + "\"");
}

namespace {

// The string parser of rule p with the top-level message m.
template <class P>
std::function<parsed_t<P>(const std::string&)> string_parser(const std::string& m, P p) {
  // The complete rule is built once and kept in the closure; parse_typed takes it by value, so
  // each call works on its own copy.
  return [q = toplvl(m, std::move(p))](const std::string& text) { return *parse_typed(q, text); };
}

// The string parser of a rule that always matches: no top-level message
// can show.
template <class P>
std::function<parsed_t<P>(const std::string&)> string_parser(P p) {
  return string_parser(std::string(), std::move(p));
}

}  // namespace

// The entries are matched to the fields of interactive_parsers by position, and several share a
// type, so swapping two of those would still compile. Rules built with zero_or_more take an empty
// text as an empty list; those built with one_or_more refuse it. The last entry fixes typed to
// true, so its durations carry no semicolon and bare names get an empty library.
const interactive_parsers& parsers() {
  static const interactive_parsers record{
      string_parser(msg().identifier, parse_id),
      string_parser(zero_or_more(msg().identifier, parse_id, token(K::Semicolon))),
      string_parser(zero_or_more(msg().expression, parse_expr, token(K::Semicolon))),
      parse_description,
      string_parser(msg().integer_expression, parse_num_expr),
      string_parser(msg().integer, parse_int),
      string_parser(msg().integer_expression, parse_num_expr),
      string_parser(msg().identifier, one_or_more(std::string(), parse_def)),
      string_parser(msg().identifier, one_or_more(std::string(), parse_reference)),
      string_parser(msg().port_direction, one_or_more(std::string(), parse_prt)),
      string_parser(msg().condition_specification, one_or_more(std::string(), parse_cnd)),
      string_parser(msg().data, parse_dpd),
      string_parser([](token_stream& s) { return parse_durs(true, s); }),
  };
  return record;
}

// ---------------------------------------------------------------------------
// The file grammar of one definition

std::optional<bool> parse_bool(token_stream& s) {
  if (accept(K::True, s)) return true;
  if (accept(K::False, s)) return false;
  return std::nullopt;
}

std::optional<std::pair<std::int64_t, std::int64_t>> parse_coords(token_stream& s) {
  std::optional<std::int64_t> x = parse_int(s);
  if (!x) return std::nullopt;
  tok(K::Comma, s);
  return std::pair{*x, must(msg().integer, parse_int, s)};
}

std::optional<std::pair<std::int64_t, std::int64_t>> parse_pos(token_stream& s) {
  if (!accept(K::At, s)) return std::nullopt;
  return must(msg().integer, parse_coords, s);
}

// Always matches. No bracket gives the range 1 to 1, [n] gives 1 to n, and [m..n] gives m to n.
// The bounds stay unevaluated expressions, so their order is not checked here.
std::optional<Types::delay_range> parse_delay(token_stream& s) {
  const expression one = Symbolic::Float{1.0};
  if (!accept(K::Lbracket, s)) return Types::delay_range{one, one};
  expression first = must(msg().numeric_expression, parse_num_expr, s);
  if (accept(K::Rbracket, s)) return Types::delay_range{one, std::move(first)};
  if (accept(K::Dot, s)) {
    // The two dots of a range arrive as two separate tokens; the first has just been taken, so the
    // second is compulsory.
    required(make_parser(K::Dot), s);
    expression last = must(msg().numeric_expression, parse_num_expr, s);
    tok(K::Rbracket, s);
    return Types::delay_range{std::move(first), std::move(last)};
  }
  const located_token t = s.peek();
  s.junk();
  // Ends the function: parse_error does not return, so no value is needed after it.
  parse_error(t.loc, expected_toks({token(K::Rbracket), token(K::Dot)}));
}

std::optional<std::string> parse_desc(token_stream& s) {
  if (!accept(K::Description, s)) return std::nullopt;
  tok(K::Colon, s);
  return must(msg().string, parse_stg, s);
}

std::optional<Types::gate_spec> parse_gte(token_stream& s) {
  if (!accept(K::Gate, s)) return std::nullopt;
  std::string medium_type = must(msg().identifier, parse_id, s);
  std::string gate_name = must(msg().identifier, parse_id, s);
  tok(K::Semicolon, s);
  return Types::gate_spec{std::move(medium_type), std::move(gate_name)};
}

// Type, name, optional position, semicolon. A type without a slash is resolved to the current
// library, as typed is false here.
std::optional<Architecture::operator_reference_spec> parse_opr(token_stream& s) {
  std::optional<Types::name_pair> type = parse_qual_name(false, s);
  if (!type) return std::nullopt;
  Architecture::operator_reference_spec o;
  o.definition = std::move(*type);
  o.name = must(msg().identifier, parse_id, s);
  o.position = map_optional_gpos(maybe(parse_pos, s));
  tok(K::Semicolon, s);
  return o;
}

std::optional<std::vector<Architecture::operator_reference_spec>> parse_oprs(token_stream& s) {
  if (!accept(K::Operators, s)) return std::nullopt;
  tok(K::Colon, s);
  // The list may be empty. It ends at the first token that is not a name, normally the keyword of
  // the next section, which stays on the stream.
  return many(parse_opr, s);
}

std::optional<std::string> parse_main_opr(token_stream& s) {
  if (!accept(K::Main, s)) return std::nullopt;
  mustbekwd(K::Operator)(s);
  std::string name = must(msg().identifier, parse_id, s);
  tok(K::Semicolon, s);
  return name;
}

std::optional<bool> parse_broad(token_stream& s) {
  // The result says which keyword was read; none, when neither is present, is turned into true by
  // map_optional_broadcast.
  if (accept(K::Broadcast, s)) return true;
  if (accept(K::No_broadcast, s)) return false;
  return std::nullopt;
}

std::optional<Architecture::medium_reference_spec> parse_med(token_stream& s) {
  std::optional<Types::name_pair> type = parse_qual_name(false, s);
  if (!type) return std::nullopt;
  Architecture::medium_reference_spec m;
  m.definition = std::move(*type);
  m.name = must(msg().identifier, parse_id, s);
  m.broadcast = map_optional_broadcast(maybe(parse_broad, s));
  m.position = map_optional_gpos(maybe(parse_pos, s));
  tok(K::Semicolon, s);
  return m;
}

std::optional<std::vector<Architecture::medium_reference_spec>> parse_meds(token_stream& s) {
  if (!accept(K::Medias, s)) return std::nullopt;
  tok(K::Colon, s);
  return many(parse_med, s);
}

std::optional<Types::bustype> parse_bus(token_stream& s) {
  Types::bustype b;
  if (accept(K::Sampp, s)) {
    b = Types::bustype::SamPP;
  } else if (accept(K::Sammp, s)) {
    b = Types::bustype::SamMP;
  } else if (accept(K::Ram, s)) {
    b = Types::bustype::Ram;
  } else {
    return std::nullopt;
  }
  tok(K::Semicolon, s);
  return b;
}

std::optional<Architecture::connection_spec> parse_conn(token_stream& s) {
  std::optional<std::string> opr = parse_id(s);
  if (!opr) return std::nullopt;
  tok(K::Dot, s);
  std::string gate = must(msg().identifier, parse_id, s);
  std::string medium = must(msg().identifier, parse_id, s);
  tok(K::Semicolon, s);
  return Architecture::connection_spec{std::move(*opr), std::move(gate), std::move(medium)};
}

std::optional<std::vector<Architecture::connection_spec>> parse_conns(token_stream& s) {
  if (!accept(K::Connections, s)) return std::nullopt;
  tok(K::Colon, s);
  return many(parse_conn, s);
}

// Accepts any one of the attach keywords and drops it. The unit value only reports that something
// matched; which keyword it was is not passed on.
std::optional<unit> parse_attach(token_stream& s) {
  switch (s.peek().tok.kind) {
    case K::Attach_all:
    case K::Attach_ref:
    case K::Attach_condi:
    case K::Attach_condo:
    case K::Attach_explode:
    case K::Attach_implode: s.junk(); return unit{};
    default: return std::nullopt;
  }
}

// Each backslash opens one component, and the name after it may be missing: \a\b gives a and b,
// and a lone backslash gives one empty string. With no backslash the path is empty, and the rule
// still matches.
std::optional<std::vector<std::string>> parse_ref_path(token_stream& s) {
  return many(
      [](token_stream& t) -> std::optional<std::string> {
        if (!accept(K::Backslash, t)) return std::nullopt;
        return maybe(parse_id, t).value_or(std::string());
      },
      s);
}

std::optional<std::pair<Types::name_pair, std::string>> parse_acc_qual_name(token_stream& s) {
  std::optional<Types::name_pair> name = parse_qual_name(false, s);
  if (!name) return std::nullopt;
  tok(K::Dot, s);
  return std::pair{std::move(*name), must(msg().identifier, parse_id, s)};
}

std::optional<Types::code_generation_phase> parse_phase(token_stream& s) {
  if (accept(K::Initseq, s)) return Types::code_generation_phase::Init;
  if (accept(K::Loopseq, s)) return Types::code_generation_phase::Loop;
  if (accept(K::Endseq, s)) return Types::code_generation_phase::End;
  return std::nullopt;
}

// A missing section and an empty one differ: without the keyword the result is the single phase
// Loop, while a section listing nothing gives an empty vector. Phases keep the written order, and
// repeats are not removed.
std::optional<std::vector<Types::code_generation_phase>> ondisk_parse_phases(token_stream& s) {
  if (!accept(K::Code_phases, s)) return std::vector{Types::code_generation_phase::Loop};
  tok(K::Colon, s);
  std::vector<Types::code_generation_phase> phases = many(parse_phase, s);
  tok(K::Semicolon, s);
  return phases;
}

std::optional<parsed_port> ondisk_parse_prt(token_stream& s) {
  std::optional<Syscalls::port_spec> p = parse_prt(s);
  if (!p) return std::nullopt;
  // The number still has to be consumed, or the position and semicolon steps below would meet it
  // and refuse the port.
  maybe(parse_int, s);  // a number written by old versions, not kept
  Types::coord2d pos = map_optional_gpos(maybe(parse_pos, s));
  tok(K::Semicolon, s);
  return parsed_port{p->dir, std::move(p->typ), std::move(p->size), std::move(p->name), pos};
}

// Unlike parse_reference, the definition comes first and may be qualified, and the name of the
// reference follows the arguments and repetition. In "lib/f<2>[3] x 5 true;" x is the name, 5 the
// period and true sets abstract. The optional parts after the name start with different kinds of
// token, so one can be left out without ambiguity, but their order is fixed.
std::optional<parsed_reference> ondisk_parse_ref(token_stream& s) {
  std::optional<Types::name_pair> definition = parse_qual_name(false, s);
  if (!definition) return std::nullopt;
  parsed_reference r;
  r.definition = std::move(*definition);
  r.args = *parse_vals(s);
  r.rep = maybe(parse_rep, s);
  r.name = must(msg().identifier, parse_id, s);
  r.pos = map_optional_gpos(maybe(parse_pos, s));
  // Kept optional, so here an absent description stays distinct from an empty one, unlike those
  // passed through map_optional_string.
  r.description = maybe(parse_stg, s);
  r.period = *optional_with_default(parse_int, std::int64_t{0})(s);
  r.abstract = *optional_with_default(parse_bool, false)(s);
  tok(K::Semicolon, s);
  return r;
}

// The two layers answer different questions: the outer is none when there is no conditions clause
// at all, and the inner is none when the clause states no condition.
std::optional<std::optional<Syscalls::condition_spec>> ondisk_parse_cnd(token_stream& s) {
  if (!accept(K::Conditions, s)) return std::nullopt;
  required(make_parser(K::Colon), s);
  std::optional<Syscalls::condition_spec> c = parse_cnd(s);
  // "true" and "false" stand for no condition, as an empty clause does.
  if (!c) parse_bool(s);
  tok(K::Semicolon, s);
  // The outer layer is filled even when c is none. parse_cnd_rfcs_dpds depends on this to accept a
  // block without a condition.
  return std::optional<std::optional<Syscalls::condition_spec>>(std::move(c));
}

std::optional<parsed_dependence> ondisk_parse_dpd(token_stream& s) {
  // The kind is copied because it is needed again after junk, to choose between Iterate and Data.
  const K k = s.peek().tok.kind;
  switch (k) {
    case K::Strong_precedence_data:
    case K::Iterate: {
      s.junk();
      auto [source, destination] = must(msg().identifier, parse_dpd, s);
      tok(K::Semicolon, s);
      return parsed_dependence{std::move(source), std::move(destination),
                               k == K::Iterate ? Nport::nport_class::Iterate : Nport::nport_class::Data};
    }
    // This form names only the two ends, without ports; the fixed port names precedence_out and
    // precedence_in are filled in for them.
    case K::Precedence: {
      s.junk();
      std::string x = must(msg().identifier, parse_id, s);
      tok(K::Arrow, s);
      std::string y = must(msg().identifier, parse_id, s);
      tok(K::Semicolon, s);
      return parsed_dependence{{std::move(x), "precedence_out"}, {std::move(y), "precedence_in"},
                               Nport::nport_class::Precedence};
    }
    // These two keywords are recognised so that they stop the parse with their own message. Left
    // to the default case, they would merely end the list of dependences. Failure carries no
    // source location.
    case K::Weak_precedence_data: s.junk(); throw Failure("no longer supported");
    case K::Data: s.junk(); throw Failure("not implemented");
    default: return std::nullopt;
  }
}

// The conditions keyword decides whether a block starts here. After it, the references and
// dependences sections are both compulsory and in this order, though either may be empty.
std::optional<condition_block> parse_cnd_rfcs_dpds(token_stream& s) {
  std::optional<std::optional<Syscalls::condition_spec>> c = ondisk_parse_cnd(s);
  if (!c) return std::nullopt;
  condition_block b;
  b.condition = std::move(*c);
  mustbekwd(K::References)(s);
  tok(K::Colon, s);
  b.references = many(ondisk_parse_ref, s);
  mustbekwd(K::Dependences)(s);
  tok(K::Colon, s);
  b.dependences = many(ondisk_parse_dpd, s);
  return b;
}

// Works in two passes over the kind: the first switch only decides whether a definition starts
// here, so a refusal consumes nothing; the second reads the body that fits. A new kind of
// definition has to be added to both.
std::optional<parsed_definition> parse_def_body(token_stream& s) {
  const K k = s.peek().tok.kind;
  switch (k) {
    case K::Constant:
    case K::Sensor:
    case K::Actuator:
    case K::Memory:
    case K::Algorithm:
    case K::Internal:
    case K::Architecture:
    case K::Operator:
    case K::Media: break;
    default: return std::nullopt;
  }
  s.junk();
  std::string name = must(msg().identifier, parse_id, s);
  switch (k) {
    case K::Architecture: {
      Parsed_architecture a;
      a.name = std::move(name);
      a.coords = map_optional_gpos(maybe(parse_coords, s));
      tok(K::Colon, s);
      // The three sections must be present in this order, even when empty; only the main operator,
      // between the first two, and the final description may be left out.
      a.operators = required(parse_oprs, s);
      a.main_operator = map_optional_string(maybe(parse_main_opr, s));
      a.media = required(parse_meds, s);
      a.connections = required(parse_conns, s);
      a.description = map_optional_string(maybe(parse_desc, s));
      return a;
    }
    case K::Operator: {
      Parsed_operator o;
      o.name = std::move(name);
      tok(K::Colon, s);
      o.gates = many(parse_gte, s);
      // Gates start with a keyword and durations with a name, so each list stops by itself where
      // the next begins.
      o.durations = *parse_durs(false, s);
      o.description = map_optional_string(maybe(parse_desc, s));
      // Here the phases follow the description; in an algorithm they come before it.
      o.phases = *ondisk_parse_phases(s);
      return o;
    }
    case K::Media: {
      Parsed_medium m;
      m.name = std::move(name);
      tok(K::Colon, s);
      m.type = must(msg().bus_type, parse_bus, s);
      m.durations = *parse_durs(false, s);
      m.description = map_optional_string(maybe(parse_desc, s));
      return m;
    }
    default: break;
  }
  // The algorithm definitions.
  Parsed_algorithm a;
  a.name = std::move(name);
  std::optional<Types::delay_range> range;
  // The range stands between the name and the parameters and is read for Memory only. It therefore
  // has a value exactly when the Memory case below dereferences it.
  if (k == K::Memory) range = *parse_delay(s);
  a.params = *parse_names(s);
  // For an Internal definition no coordinates are skipped, so numbers at this point are refused by
  // the colon step.
  if (k != K::Internal) maybe(parse_coords, s);  // the position of old versions, not kept
  tok(K::Colon, s);
  a.ports = many(ondisk_parse_prt, s);
  switch (k) {
    case K::Constant: a.cls = Constant{}; break;
    case K::Sensor: a.cls = Sensor{}; break;
    case K::Actuator: a.cls = Actuator{}; break;
    case K::Memory: a.cls = Delay{std::move(*range)}; break;
    // Returns at once: an Internal definition ends after its ports, and no description is read for
    // it.
    case K::Internal: a.cls = Internal{}; return a;
    // Only Algorithm gets here, since the first switch admits no other kind that is still
    // unhandled. It may have no blocks at all, and then gets just its phases, Loop by default.
    default: {
      Composite c;
      c.blocks = many(parse_cnd_rfcs_dpds, s);
      c.phases = *ondisk_parse_phases(s);
      a.cls = std::move(c);
    }
  }
  a.description = map_optional_string(maybe(parse_desc, s));
  return a;
}

}  // namespace Nparse_cvn
