// The hand-written grammar of one definition of the file syntax.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "files/cvn_parser_data.hpp"
#include "files/nparse_cvn.hpp"
#include "error_fixture.hpp"
#include "nparse_show.hpp"

using namespace Nparse_cvn;
using Nparse_show::show;

namespace {

// The value of a rule over a whole text, "no match", "syntax failure",
// "failure: <text>" or the error report.
template <class P>
std::string run(P p, const std::string& text) {
  // The two inner handlers turn their failure types into text, which leaves the lexing and parse
  // error reports, such as "parse error (, 0, 12): ...", to Error_fixture::outcome. A value is
  // written by the show overload for its type, so a rule can be run here only if its result type
  // has one.
  return Error_fixture::outcome([&] {
    try {
      // eoize makes the rule answer for the whole text: tokens left over after a match are an
      // error, as in "token 'end of input' expected and description found". A rule that does not
      // match still gives an empty optional, which becomes "no match".
      const auto v = parse_string(eoize(p), text);
      return v ? show(*v) : std::string("no match");
    } catch (const Syntax_failure& f) {
      // Stands before the handler for Failure, so that a Syntax_failure keeps its own prefix
      // whatever its base class is. An empty message gives "syntax failure()".
      return "syntax failure(" + f.msg() + ")";
    } catch (const Failure& f) {
      return "failure: " + f.msg();
    }
  });
}

// Runs with the file reader's current library set to "rlib".
class Nparse_def : public testing::Test {
 protected:
  // A name written without a library takes this one: "f" is read as (rlib, f), while "lib/f" stays
  // (lib, f). The expected texts depend on it.
  void SetUp() override { Cvn_parser_data::current_library() = "rlib"; }
  // The library is shared state that outlives the fixture, so it is emptied again to keep "rlib"
  // out of tests that run later.
  void TearDown() override { Cvn_parser_data::current_library().clear(); }
};

// One row of a table: the text given to the parser and the exact string that run must return for
// it, be it a value or an error.
struct Def_case {
  std::string text;
  std::string result;
};

// A block without condition, references or dependences. It differs from having no block at all: an
// algorithm with nothing but code_phases gives "blocks []".
const std::string empty_block = "block(none) refs [] dpds []";

// The rows separate three ways of not getting a value. A text whose first word starts no
// definition is "no match"; a wrong token after that is a parse error; some incomplete or
// malformed parts, such as a missing section of an architecture, are a syntax failure. The last
// number of an error is the zero-based column of the offending token: in "memory m [3 x" the x
// stands at 12. At the end of input it is the length of the text.
TEST_F(Nparse_def, Definitions) {
  // Several rows fix defaults. A memory without a range is delay(1, 1), and "[3]" means delay(1,
  // 3). Left-out code_phases give [loop], but an empty "code_phases : ;" gives []. A medium is
  // broadcast unless no_broadcast is written, and a reference has period 0. "precedence r -> q"
  // names no ports, so the parser fills in r.precedence_out and q.precedence_in.
  const std::vector<Def_case> cases = {
      {"include \"x.cvn\" ;", "no match"},
      {"def algorithm a :", "no match"},
      {"x", "no match"},
      {"constant c : ! int o ;", "constant c<> ports [Out int [1] o @-] desc()"},
      {"sensor s <n;m> 10, -20 : ! int[n] o 3 @ 1, 2 ; ! float p ; description : \"reads\"",
       "sensor s<n;m> ports [Out int [n] o @1,2; Out float [1] p @-] desc(reads)"},
      {"actuator a : ? int i ; & int j @-1,0;", "actuator a<> ports [In int [1] i @-; InOut int [1] j @-1,0] desc()"},
      {"memory m [2..5] : ? int i ; ! int o ;", "delay(2, 5) m<> ports [In int [1] i @-; Out int [1] o @-] desc()"},
      {"memory m [3] : ? int i ;", "delay(1, 3) m<> ports [In int [1] i @-] desc()"},
      {"memory m : ? int i ;", "delay(1, 1) m<> ports [In int [1] i @-] desc()"},
      {"memory m [1..n+1] <n> 4, 4 : description : \"d\"", "delay(1, (+ n 1)) m<n> ports [] desc(d)"},
      {"memory m [3 x", "parse error (, 0, 12): ']' or '.' expected"},
      {"memory m [x.y] :", "syntax failure()"},
      {"memory m [ ]", "parse error (, 0, 11): 'numeric expression' expected and ] found"},
      {"algorithm a : conditions : ; references : lib/f r ; dependences : iterate x -> r.i ;",
       "algorithm blocks [block(none) refs [(lib, f)<> r @- desc none period 0] dpds [iterate x -> r.i]] phases "
       "[loop] a<> ports [] desc()"},
      {"algorithm a : conditions : ; references : f r ; dependences :",
       "algorithm blocks [block(none) refs [(rlib, f)<> r @- desc none period 0] dpds []] phases [loop] a<> ports "
       "[] desc()"},
      {"algorithm a <n> 0, 0 : ? int c ; ! int o ;"
       " conditions : c = 1 ; references : f<n;2>[3] r @ 4, 5 \"a ref\" 2 true ; g q -1 ;"
       " dependences : strong_precedence_data c -> r.i ; precedence r -> q ;"
       " conditions : false ; references : dependences :"
       " code_phases : initseq loopseq endseq ; description : \"d\"",
       "algorithm blocks [block(c = 1) refs [(rlib, f)<n;2>[3] r @4,5 desc a ref period 2 abstract; (rlib, g)<> q @- "
       "desc none period -1] dpds [data c -> r.i; precedence r.precedence_out -> q.precedence_in]; " +
           empty_block + "] phases [init; loop; end] a<n> ports [In int [1] c @-; Out int [1] o @-] desc(d)"},
      {"algorithm a : code_phases : ;", "algorithm blocks [] phases [] a<> ports [] desc()"},
      {"algorithm a : conditions ; references : dependences :", "syntax failure()"},
      {"algorithm a : conditions : true ; references : dependences :",
       "algorithm blocks [" + empty_block + "] phases [loop] a<> ports [] desc()"},
      {"algorithm a : conditions : c ; references : dependences :",
       "parse error (, 0, 29): token '=' expected and ; found"},
      {"algorithm a : conditions : 1 ;", "parse error (, 0, 27): token ';' expected and numeric(1.) found"},
      {"algorithm a : conditions : ; dependences :",
       "parse error (, 0, 29): keyword 'references' expected and dependences found"},
      {"algorithm a : conditions : ; references : dependences : weak_precedence_data a -> b ;",
       "failure: no longer supported"},
      {"algorithm a : conditions : ; references : dependences : data a -> b ;", "failure: not implemented"},
      {"algorithm a : conditions : ; references : dependences : strong_precedence_data 1 -> b ;",
       "parse error (, 0, 79): 'identifier' expected and numeric(1.) found"},
      {"algorithm a : conditions : ; references : dependences : precedence a b ;",
       "parse error (, 0, 69): token '->' expected and identifier (b) found"},
      {"algorithm a : conditions : ; references : f ; dependences :",
       "parse error (, 0, 44): 'identifier' expected and ; found"},
      {"internal i <p> : ? int x ;", "internal i<p> ports [In int [1] x @-] desc()"},
      {"internal i : ? int x ; description : \"d\"",
       "parse error (, 0, 23): token 'end of input' expected and description found"},
      {"architecture arc 1, 2 : operators : cpu p1 @ 3, 4 ; lib/dsp p2 ; main operator p1 ;"
       " medias : bus b1 no_broadcast ; lib/link b2 broadcast @ 1, 1 ; bus b3 ;"
       " connections : p1.g1 b1 ; p2.g b2 ; description : \"two\"",
       "architecture arc @1,2 operators [(rlib, cpu) p1 @3,4; (lib, dsp) p2 @-] main(p1) media [(rlib, bus) b1 "
       "no_broadcast @-; (lib, link) b2 broadcast @1,1; (rlib, bus) b3 broadcast @-] connections [p1.g1 b1; p2.g b2] "
       "desc(two)"},
      {"architecture arc : operators : medias : connections :",
       "architecture arc @- operators [] main() media [] connections [] desc()"},
      {"architecture arc : medias : connections :", "syntax failure()"},
      {"architecture arc : operators : connections :", "syntax failure()"},
      {"architecture arc : operators : medias :", "syntax failure()"},
      {"architecture arc : operators : main cpu ;",
       "parse error (, 0, 36): keyword 'operator' expected and identifier (cpu) found"},
      {"architecture arc : operators : medias : connections : p1 g b ;",
       "parse error (, 0, 57): token '.' expected and identifier (g) found"},
      {"operator cpu : gate bus g0 ; gate link g1 ; f = 2 ; lib/g = 3.5 ; description : \"proc\" code_phases : "
       "loopseq ;",
       "operator cpu gates [gate bus g0; gate link g1] durations [(rlib, f) = 2; (lib, g) = 3.5] desc(proc) phases "
       "[loop]"},
      {"operator cpu :", "operator cpu gates [] durations [] desc() phases [loop]"},
      {"operator cpu : gate bus ;", "parse error (, 0, 24): 'identifier' expected and ; found"},
      {"operator cpu : f = 2", "parse error (, 0, 20): token ';' expected and end of input found"},
      {"media m : ram ;", "media m ram durations [] desc()"},
      {"media m : sampp ; int = 1 ; lib/t = 0.5 ; description : \"bus\"",
       "media m sampp durations [(rlib, int) = 1; (lib, t) = 0.5] desc(bus)"},
      {"media m : sammp ;", "media m sammp durations [] desc()"},
      {"media m : bus ;", "parse error (, 0, 10): 'bus type' expected and identifier (bus) found"},
      {"media m : ram", "parse error (, 0, 13): token ';' expected and end of input found"},
      {"constant 1", "parse error (, 0, 9): 'identifier' expected and numeric(1.) found"},
      {"constant c ! int o ;", "parse error (, 0, 11): token ':' expected and ! found"},
      {"constant c : ! int o", "parse error (, 0, 20): token ';' expected and end of input found"},
      {"constant c : ! int o @ 1 ;", "parse error (, 0, 25): token ',' expected and ; found"},
      {"constant c : ! int o @ x ;", "parse error (, 0, 23): 'integer' expected and identifier (x) found"},
      {"constant c : description : 3", "parse error (, 0, 27): 'string' expected and numeric(3.) found"},
      {"constant c : ! int o ; $", "lexing error (, 0, 24): illegal character $"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the streamed text tells which row failed.
  for (const Def_case& c : cases) EXPECT_EQ(run(parse_def_body, c.text), c.result) << c.text;
}

// These rules are called directly instead of through parse_def_body, each with its own small table
// or list.
TEST_F(Nparse_def, RulesNoDefinitionUses) {
  // With the C++ escapes removed, the second text is \a\\b. Each backslash opens an item, so the
  // two adjacent ones enclose an empty name. An empty text is a match with an empty list, not "no
  // match".
  const std::vector<Def_case> ref_paths = {
      {"", "[]"},
      {"\\a\\\\b", "[a; ; b]"},
      {"\\ x", "[x]"},
  };
  for (const Def_case& c : ref_paths) EXPECT_EQ(run(parse_ref_path, c.text), c.result) << c.text;

  // Once a name has been read, the dot and the port are required, so "f p" and "f." are errors.
  // Only a text that does not begin with a name, such as "1", is "no match".
  const std::vector<Def_case> accesses = {
      {"lib/f.p", "((lib, f), p)"},
      {"f.p", "((rlib, f), p)"},
      {"f p", "parse error (, 0, 2): token '.' expected and identifier (p) found"},
      {"f.", "parse error (, 0, 2): 'identifier' expected and end of input found"},
      {"1", "no match"},
  };
  // The rule yields a pair of a qualified name and a string, for which show has no overload, so
  // this wrapper does the formatting and hands run a finished string. The return type is spelled
  // out because the two returns have different types.
  const auto access = [](token_stream& s) -> std::optional<std::string> {
    const auto v = parse_acc_qual_name(s);
    // Passes the missing match on, so that run reports "no match" and the empty optional is not
    // dereferenced below.
    if (!v) return std::nullopt;
    return "(" + show(v->first) + ", " + v->second + ")";
  };
  for (const Def_case& c : accesses) EXPECT_EQ(run(access, c.text), c.result) << c.text;

  // These keywords carry no value, so a match shows as the "()" of unit.
  for (const char* kw : {"attach_all", "attach_ref", "attach_condi", "attach_condo", "attach_explode", "attach_implode"})
    EXPECT_EQ(run(parse_attach, kw), "()") << kw;
  // The common beginning of the keywords is not accepted by itself.
  EXPECT_EQ(run(parse_attach, "attach"), "no match");
}

}  // namespace
