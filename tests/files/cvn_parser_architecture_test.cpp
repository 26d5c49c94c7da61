// The architecture side of the file grammar: operator and medium
// definitions, duration tables, architectures, groups and constraints.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/og.hpp"
#include "cvn_fixture.hpp"

namespace {

using Cvn_fixture::read_failure;
using Cvn_fixture::read_text;
using Cvn_parser::sem_error;
using P = Types::code_generation_phase;
using Types::gate_spec;

// Feeds text in the file grammar to the parser and then queries what the read left behind in
// Architecture, Application and Og. The model is held by those modules and not returned, so each
// check on it has to follow the read. Problems come out in two ways: read_text hands back a list
// of semantic errors, each with a line, after which reading has gone on, while read_failure gives
// the one message and line that ended the read. Most tests pair one text with both the errors and
// the resulting model.
class Cvn_parser_architecture : public Cvn_fixture::Test {};

// The gates of cpu name the media link and bus before either is defined, and the read still
// reports no error, so the order of these definitions matters less than for an architecture's
// references. The durations mix plain, fractional and exponent forms on purpose.
const std::string two_processors = R"(# Two processors on a point-to-point link
def operator cpu :
gate link l0;gate bus b0;
 acquire = 1.5;
 lib/filter = 2;
 act = 0.5;
description : "a processor"
code_phases:  initseq loopseq endseq;

def media link :
sampp;
 int = 0.25;
 lib/float = 1e1;
description : "a link"

def media bus : sammp;
def media shm : ram;

def architecture arch 400,-300:
operators:
 cpu P1 @10,-20;
 cpu P2;
 main operator P2;
medias:
 link L no_broadcast @5,5;
 link L2 broadcast;
 bus B;
connections:
 P1.l0 L;
 P2.l0 L;
description : "two cpus"
main architecture arch;
)";

TEST_F(Cvn_parser_architecture, DefinitionsAndArchitectureReachTheModel) {
  EXPECT_EQ(read_text(two_processors), std::vector<sem_error>{});

  const auto cpu = Architecture::operator_definition_name_content("", "cpu");
  // A gate is stored as medium definition first, gate name second, the same order as in the text.
  EXPECT_EQ(cpu.gates, (std::vector<gate_spec>{{"link", "l0"}, {"bus", "b0"}}));
  // Durations keep the order of the text. A name without a library gets the library of the read,
  // here the empty one, while lib/filter is split into its two parts. The values compare exactly
  // because 1.5, 2 and 0.5 have exact binary forms.
  EXPECT_EQ(cpu.durations, (std::vector<Architecture::duration_entry>{
                               {{"", "acquire"}, 1.5}, {{"lib", "filter"}, 2.0}, {{"", "act"}, 0.5}}));
  EXPECT_EQ(cpu.description, "a processor");
  EXPECT_EQ(cpu.code_phases, (std::vector<P>{P::Init, P::Loop, P::End}));

  const auto link = Architecture::medium_definition_name_content("", "link");
  EXPECT_EQ(link.bus, Types::bustype::SamPP);
  // 1e1 is accepted as a duration and read as 10.
  EXPECT_EQ(link.durations,
            (std::vector<Architecture::duration_entry>{{{"", "int"}, 0.25}, {{"lib", "float"}, 10.0}}));
  EXPECT_EQ(link.description, "a link");
  EXPECT_EQ(Architecture::medium_definition_name_content("", "bus").bus, Types::bustype::SamMP);
  EXPECT_EQ(Architecture::medium_definition_name_content("", "shm").bus, Types::bustype::Ram);

  const auto arch = Architecture::architecturename_content("", "arch");
  EXPECT_EQ(arch.dimension, (Types::coord2d{Types::Coord2d{400, -300}}));
  // The position after @ is optional: P2 has none and yields No_coord, which is distinct from a
  // position of 0,0.
  EXPECT_EQ(arch.operators, (std::vector<Architecture::operator_reference_spec>{
                                {"P1", {"", "cpu"}, Types::Coord2d{10, -20}}, {"P2", {"", "cpu"}, Types::No_coord{}}}));
  EXPECT_EQ(arch.main_operator, "P2");
  // Without a word, a medium reference broadcasts.
  EXPECT_EQ(arch.media, (std::vector<Architecture::medium_reference_spec>{
                            {"L", {"", "link"}, false, Types::Coord2d{5, 5}},
                            {"L2", {"", "link"}, true, Types::No_coord{}},
                            {"B", {"", "bus"}, true, Types::No_coord{}}}));
  // "P1.l0 L" becomes operator, gate, medium. Two operators may share the medium L, and L2 and B
  // stay unconnected without an error.
  EXPECT_EQ(arch.connections, (std::vector<Architecture::connection_spec>{{"P1", "l0", "L"}, {"P2", "l0", "L"}}));
  EXPECT_EQ(arch.description, "two cpus");
  EXPECT_EQ(Application::get_main_archi(), (Types::name_pair{"", "arch"}));
}

TEST_F(Cvn_parser_architecture, LibraryFilesQualifySingleNamesWithTheirLibrary) {
  EXPECT_EQ(read_text("def operator cpu : int = 1; def media link : sampp;\n"
                      "def architecture a : operators: cpu P1; medias: other/link L; connections:\n"
                      "constraint : \\r on a.P1 lib2/b.P2 ;",
                      "lib"),
            (std::vector<sem_error>{{3, "\nMedia definition other/link doesn't exist."}}));
  const auto cpu = Architecture::operator_definition_name_content("lib", "cpu");
  EXPECT_EQ(cpu.durations, (std::vector<Architecture::duration_entry>{{{"lib", "int"}, 1.0}}));
  // The architecture is kept even though its medium was refused, and its plain reference cpu is
  // resolved to lib/cpu.
  EXPECT_EQ(Architecture::architecturename_content("lib", "a").operators[0].definition,
            (Types::name_pair{"lib", "cpu"}));
  // Only the name without a library takes that of the read: a.P1 becomes lib/a, while lib2/b keeps
  // its own.
  EXPECT_EQ(Application::get_constraints().front().second,
            (std::vector<Application::operator_spec>{{{"lib", "a"}, "P1"}, {{"lib2", "b"}, "P2"}}));
}

// The writer puts the code phases of an operator before its description;
// older files put them after. "transseq" is the Trans phase.
TEST_F(Cvn_parser_architecture, OperatorCodePhasesAndDescriptionInEitherOrder) {
  EXPECT_EQ(read_text("def operator a :\ncode_phases:  initseq transseq;\ndescription : \"A\"\n"
                      "def operator b : description : \"B\" code_phases: endseq;\n"
                      "def operator c : code_phases: ;\n"
                      "def operator d : description : \"D\"\n"),
            std::vector<sem_error>{});
  const auto a = Architecture::operator_definition_name_content("", "a");
  EXPECT_EQ(a.code_phases, (std::vector<P>{P::Init, P::Trans}));
  EXPECT_EQ(a.description, "A");
  const auto b = Architecture::operator_definition_name_content("", "b");
  EXPECT_EQ(b.code_phases, (std::vector<P>{P::End}));
  EXPECT_EQ(b.description, "B");
  // An empty clause differs from an absent one: c lists no phase and gets none, while d, with no
  // code_phases clause at all, gets the default, Loop alone.
  EXPECT_EQ(Architecture::operator_definition_name_content("", "c").code_phases, std::vector<P>{});
  EXPECT_EQ(Architecture::operator_definition_name_content("", "d").code_phases, std::vector<P>{P::Loop});
}

TEST_F(Cvn_parser_architecture, RefusedDefinitionsAreSemanticErrorsAndReadingGoesOn) {
  // The line numbers expected below depend on the layout of this text, so adding or joining a line
  // shifts them.
  const std::string text =
      "def operator cpu : gate link l0;\n"
      "def operator cpu :\n"            // 2: defined twice, seen at the next token
      "def media link : sampp;\n"
      "def media link : ram;\n"         // 4
      "extra_durations_operator dsp :\n"
      " f = 1;\n"                       // 6: no such operator
      "extra_durations_media link : int = 3;\n"
      "def architecture a : operators: cpu P1; cpu P1; medias: link L; connections: P1.l9 L;\n"
      "def architecture a : operators: medias: connections:\n"
      "def media last : ram;\n";
  const std::vector<sem_error> errors = read_text(text);
  // An ASSERT, because the checks below index into the list and would run past its end if it were
  // shorter.
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0], (sem_error{3, "Operator cpu already defined: ignoring second definition."}));
  EXPECT_EQ(errors[1], (sem_error{5, "Medium link defined twice: ignoring second definition."}));
  EXPECT_EQ(errors[2].line, 7);
  EXPECT_EQ(errors[2].message, "Operator definition dsp doesn't exist.");
  // What goes wrong inside one architecture is gathered into a single error, each part starting
  // with its own newline. The repeated P1 and the unknown gate l9 therefore make one entry, not
  // two.
  EXPECT_EQ(errors[3], (sem_error{9,
                                  "\nOperator reference P1 defined twice : ignoring second definition."
                                  "\nCan't create connection from P1.l9 to L :\nNo such gate."}));
  EXPECT_EQ(errors[4], (sem_error{10, "Architecture a defined twice : ignoring second definition."}));
  // The first definitions stay, the architecture with what it could add.
  EXPECT_EQ(Architecture::medium_definition_name_content("", "link").bus, Types::bustype::SamPP);
  // The extra duration lands on the first link, the SamPP one, since the second definition was
  // dropped before it was read.
  EXPECT_EQ(Architecture::medium_definition_name_content("", "link").durations,
            (std::vector<Architecture::duration_entry>{{{"", "int"}, 3.0}}));
  EXPECT_EQ(Architecture::architecturename_content("", "a").operators.size(), 1u);
  EXPECT_EQ(Architecture::medium_definition_name_content("", "last").bus, Types::bustype::Ram);
}

TEST_F(Cvn_parser_architecture, GroupsAndConstraints) {
  // The doubled backslashes are C++ escapes: the parser sees [\a\b]. A member without an attach
  // word counts as attach_ref, and a member may have an empty path, as in [,attach_implode].
  EXPECT_EQ(read_text("software_component g : [\\a\\b] [\\c,attach_all] [\\\\d, attach_condi];\n"
                      "operation_group h : [\\a\\b] [\\e,attach_condo] [\\f,attach_explode] [,attach_implode] "
                      "[\\a\\b,attach_ref];\n"
                      "operation_group g : [\\x] ;\n"
                      "operation_group empty : ;\n"
                      "constraint : \\a\\b on arch.P1 arch.P2 ;\n"
                      "constraint : on ;\n"
                      "absolute constraint : g on lib/arch.P3 ;\n"
                      "relative constraint : union g h;\n"
                      "relative constraint : disjunction ;\n"),
            std::vector<sem_error>{});
  using A = Types::attachtype;
  using member = std::pair<Types::ref_path, A>;
  // The same (path, attach type) in two groups ends in the group read last;
  // the two keywords extend one group.
  EXPECT_EQ(Og::get_references("g"),
            (std::vector<member>{{{"c"}, A::All}, {{"", "d"}, A::CondI}, {{"x"}, A::Reference}}));
  // \a\b is listed first and last in h, once with the default and once with attach_ref, which are
  // the same member. It appears once, at the later place. The member with no path is kept as an
  // empty path.
  EXPECT_EQ(Og::get_references("h"), (std::vector<member>{{{"e"}, A::CondO},
                                                          {{"f"}, A::Explode},
                                                          {{}, A::Implode},
                                                          {{"a", "b"}, A::Reference}}));
  EXPECT_EQ(Og::get_references("empty"), std::vector<member>{});
  // A group without members is still registered, and g is listed once, at its first appearance,
  // though two clauses name it.
  EXPECT_EQ(Application::og_get_user_names(), (std::vector<std::string>{"g", "h", "empty"}));

  // Newest first.
  const auto& c = Application::get_constraints();
  ASSERT_EQ(c.size(), 2u);
  // Both sides of a constraint may be empty; "constraint : on ;" is stored as such and not
  // skipped.
  EXPECT_EQ(c[0], (Application::constraint{{}, {}}));
  EXPECT_EQ(c[1], (Application::constraint{{"a", "b"}, {{{"", "arch"}, "P1"}, {{"", "arch"}, "P2"}}}));
  // An absolute constraint holds a group name as a plain string, where the ordinary one holds a
  // reference path.
  EXPECT_EQ(Application::get_absolute_constraints().front(),
            (Application::absolute_constraint{"g", {{{"lib", "arch"}, "P3"}}}));
  const auto& r = Application::get_relative_constraints();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (Application::relative_constraint{Application::relative_kind::Disjunction, {}}));
  EXPECT_EQ(r[1], (Application::relative_constraint{Application::relative_kind::Union, {"g", "h"}}));
}

TEST_F(Cvn_parser_architecture, UnguardedItemsEndTheRead) {
  // Unlike a repeated definition, an unknown main architecture ends the read. The line is 3, that
  // of the clause itself, and not that of the next item.
  EXPECT_EQ(read_failure("def media m : ram;\n\nmain architecture nowhere;\ndef media n : ram;"),
            (Cvn_fixture::failure{"Architecture nowhere doesn't exist.", 3}));
  EXPECT_FALSE(Application::get_main_archi().second.size());
  // The lookup throws because n, which follows the failing clause, was never read.
  EXPECT_THROW(Application::mediadef("", "n"), Failure);
}

TEST_F(Cvn_parser_architecture, MalformedItems) {
  // The line is that of the token where parsing stops, or of the end of the text: a trailing
  // newline moves it to 2. A coordinate accepts a separate minus sign, a duration does not. In "-
  // -4611686018427387904" the inner number, -2^62, fits by itself, but negating it gives 2^62, one
  // above the largest 63-bit integer. 1e400 overflows to infinity before the range check.
  Cvn_fixture::expect_failures({
      // The three clauses of an architecture are required.
      {"def architecture a : operators: connections:", {"Parse error", 1}},
      {"def architecture a : medias: connections:", {"Parse error", 1}},
      {"def architecture a : operators: medias:\n", {"Parse error", 2}},
      // The bus type is required and carries its own ";".
      {"def media m :\nint = 1;", {"Parse error", 2}},
      {"def media m : ram", {"Parse error", 1}},
      // A duration is a number with its sign.
      {"def operator o : f = - 1;", {"Parse error", 1}},
      {"def operator o : f = 1", {"Parse error", 1}},
      {"def operator o : gate bus;", {"Parse error", 1}},
      {"def operator o : description \"d\"", {"Parse error", 1}},
      {"def operator o : code_phases: transseq initseq", {"Parse error", 1}},
      {"def operator o : code_phases: delay;", {"Parse error", 1}},
      // A comment ends a definition; whatever follows must be an item.
      {"def architecture a : operators:\n# c\n cpu P1; medias: connections:", {"Parse error", 2}},
      {"def media m : ram; # c\n int = 1;", {"Parse error", 2}},
      {"def architecture a : operators: p P1 @1 ; medias: connections:", {"Parse error", 1}},
      {"def architecture a : operators: main operator ; medias: connections:", {"Parse error", 1}},
      {"def architecture a : operators: medias: m M all; connections:", {"Parse error", 1}},
      {"def architecture a : operators: medias: connections: P1 l0 L;", {"Parse error", 1}},
      {"operation_group g : [\\a,attach_none];", {"Parse error", 1}},
      {"operation_group g : [\\a]", {"Parse error", 1}},
      {"operation_group g : [a];", {"Parse error", 1}},
      {"constraint : \\a arch.P1 ;", {"Parse error", 1}},
      {"constraint : \\a on arch ;", {"Parse error", 1}},
      {"absolute constraint g on a.P ;", {"Parse error", 1}},
      {"relative constraint : both g h;", {"Parse error", 1}},
      {"main operator P;", {"Parse error", 1}},
      {"def delay d : ;", {"Parse error", 1}},
      {"def architecture a 1 : operators: medias: connections:", {"Parse error", 1}},
      // Integers are 63-bit.
      {"def architecture a 4611686018427387904,0 : operators: medias: connections:",
       {"Number 4.61168601843e+18 is too large for an integer", 1}},
      {"def architecture a - -4611686018427387904,0 : operators: medias: connections:",
       {"Number 4.61168601843e+18 is too large for an integer", 1}},
      {"def architecture a 1e400,0 : operators: medias: connections:",
       {"Number inf is too large for an integer", 1}},
  });
}

TEST_F(Cvn_parser_architecture, LargestIntegersAreRead) {
  // The lower bound, -2^62, is itself allowed, while 2^62 is refused, so the range is not
  // symmetric.
  EXPECT_EQ(read_text("def architecture a -4611686018427387904,4611686018427387000 : operators: medias: connections:"),
            std::vector<sem_error>{});
  // Integers pass through a double, so large ones are rounded. Just below 2^62 doubles lie 512
  // apart: 4611686018427387000 falls between ...386880 and ...387392, at distances 120 and 392,
  // and takes the nearer one.
  EXPECT_EQ(Architecture::architecturename_content("", "a").dimension,
            (Types::coord2d{Types::Coord2d{-4611686018427387904, 4611686018427386880}}));
}

}  // namespace
