// Parameter environments.
//
// Every place of the hierarchical algorithm has an environment: the chain of
// references through which that place is reached from the main reference,
// and for each of them the values its arguments give to the parameters of
// its definition. The flattening evaluates repetition factors and port sizes
// in it, the conversion into the adequation graph the arguments of
// operations, the data-size check the port sizes, and the definition editor
// walks the reference chain of the definition it browses.
//
// An environment is an immutable value: entering a reference returns a new
// environment sharing the old one, so the environments of one flattening
// form a tree that shares its prefixes. The unit has no state.
//
// Values bound in a frame are normal forms: a number (`Float`), a text
// (`String`, its surrounding double quotes included) or a list of normal
// forms. A parameter that names a bound value evaluates to that value as it
// is: a text keeps exactly the one pair of quotes it got when the argument
// that produced it was evaluated, however many levels pass it on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/basictypes.hpp"
#include "common/nport.hpp"
#include "common/pmap.hpp"
#include "common/symbolic.hpp"
#include "graphs/persistent.hpp"

namespace Env {

using Basictypes::vertex;
using Symbolic::expression;

// A parameter map: parameter name (byte-wise order) -> value.
using frame = Pmap::pmap<std::string, expression>;

// One entered reference (always a `Call` vertex) and its frame.
struct level {
  vertex ref;
  frame params;
};

// The entered references with their frames, innermost first.
struct env {
  Persistent::list<level> levels;
};

// The empty environment, where every walk starts.
const env& empty();

// The names of the entered references, outermost first.
std::vector<std::string> get_path(const env& e);
// The path joined with "/" (main/filter/stage); "" for the empty environment.
std::string string_path(const env& e);

// The same references, with `name` bound to `value` in the innermost frame
// (replacing an earlier binding of it there); the outer frames are shared.
// The value must be a normal form (a result of `expr`). The environment must
// have a frame: Invalid_argument("Env.bind") otherwise.
env bind(const env& e, const std::string& name, const expression& value);
// The value of `name` in the innermost frame that binds it; Not_found when
// no frame does.
const expression& lookup(const env& e, const std::string& name);
// The environment without its innermost reference and frame;
// Invalid_argument("Env.parent") for the empty environment.
env parent(const env& e);

// ---------------------------------------------------------------------------
// Evaluation

// The normal form of an expression: a parameter gives its bound value; a
// number itself; a text the text between double quotes; an operator its
// result on numbers; a list the list of its evaluated elements; the cardinal
// of a list its number of elements. Failures: "Unbound parameter " + path +
// "#" + name; "Type error" (an operand that is not a number, a cardinal of
// something else than a list); "Divide by 0". Operands are evaluated left to
// right, with an explicit stack, so an expression of any depth is handled.
expression expr(const env& e, const expression& x);
// A normal form as a file writes it, and back. A text's normal form is the
// text between double quotes, which its literal in a file already has:
// `source_of_value` takes those quotes off every text (inside lists too),
// so that the value is written as the literal it came from, and
// `value_of_source` evaluates a literal read from such a file back into its
// normal form (texts in their quotes, "-2" the number -2).
// Numbers, parameters and other nodes are kept as they are.
expression source_of_value(const expression& v);
expression value_of_source(const expression& x);
// The text of a normal-form text with its double quotes ("abc" for the
// text abc): the text as it stands when it is already quoted, else
// quoted. Empty for any other value.
std::optional<std::string> quoted_text(const expression& v);

// x + y, x - y, x * y for the operators `add_op`, `sub_op`, `mul_op`; any
// other operator divides, and fails with "Divide by 0" when y is zero.
double apply_bin_op(double x, double y, const Symbolic::bin_op& op);
// -x for `neg_op`; the ceiling of x for any other operator.
double apply_un_op(double x, const Symbolic::un_op& op);
// `expr`, then the number truncated toward zero (2.9 gives 2, -2.9 gives -2).
// "Type error" when the value is not a number; a number that is not finite
// or whose integral part is outside the 63-bit range fails with
// "Number out of range in " + path + ": " + the number written with "%.12g"
// (without the path part for the empty environment).
std::int64_t numeric(const env& e, const expression& x);
// `numeric` of the port's size expression.
std::int64_t port_size(const env& e, const Nport::nport& p);
// `numeric` of the repetition factor of a reference (1 for the boundary
// vertices).
std::int64_t rep_fact(const env& e, const vertex& v);

// ---------------------------------------------------------------------------
// Entering references

// The environment inside a reference: the boundary vertices give e itself;
// a `Call` gets a new innermost frame binding the parameters of its
// definition to its arguments, evaluated first to last in the new
// environment (whose frame is still empty, so names resolve in the enclosing
// frames and failure texts already end with the reference's name). Too few
// values fail with "Missing parameter values for reference " + path, too
// many with "Reference " + path + " has too many parameter values".
env enter_ref(const env& e, const vertex& v);
// The same, but a wrong number of values gives (the new environment with
// its empty frame, the failure text) instead of a failure; (environment, "")
// otherwise. A failing argument still raises.
std::pair<env, std::string> enter_ref_best_effort(const env& e, const vertex& v);

}  // namespace Env
