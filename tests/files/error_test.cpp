// Error reports of the checked edits: headlines, grouping of the registry
// into reports, the printed pieces, and legacy code.
#include "files/error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/defmodel_fixture.hpp"
#include "common/definition.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"

namespace {

using Defmodel_fixture::tree;
using Error::error_desc;

// Keeps every printed piece.
class recording_printer : public Error::err_printer {
 public:
  // Dropping the pieces here means that anything printed before a clear does not show in what a
  // test compares.
  void clear_screen() override { pieces.clear(); }
  // One element per call, not one growing string, so that a test can pin where the output is split
  // as well as what it reads.
  void print(const std::string& text) override { pieces.push_back(text); }
  std::string text() const {
    std::string s;
    for (const auto& p : pieces) s += p;
    return s;
  }
  std::vector<std::string> pieces;
};

// The registry is state that outlives a test body: an entry left by one test would show up in the
// reports of the next. It is therefore emptied on both sides of each test, which also covers a
// test that stops halfway on a fatal assertion.
class Error_test : public ::testing::Test {
 protected:
  void SetUp() override { Error::clear_all(); }
  void TearDown() override { Error::clear_all(); }

  // The reports that raise_all raises; none when it returns.
  static std::vector<Error::error_report> raised() {
    // The reports are returned by value because the exception that holds them is gone once the
    // handler ends. Calling this also empties the registry, so a second call without new entries
    // gives an empty list.
    try {
      Error::raise_all();
    } catch (const Error::Corvane_error& e) {
      return e.reports();
    }
    return {};
  }
  // Goes through print_all, so the result ends with one line feed for the whole list, in addition
  // to the one after each message.
  static std::string printed(const std::vector<Error::error_report>& reports) {
    recording_printer p;
    Error::print_all(p, reports);
    return p.text();
  }
};

// Each kind of description is printed on its own and through a context, and both must read the
// same. Definitions in a library are named with it, as in 'lib/g', while f, which has none, stays
// 'f'.
TEST_F(Error_test, Headlines) {
  tree t;
  auto& f = t.def("f", Definition::Function{}, {"i"}, {"o"});
  auto& g = t.def("g", Definition::Function{}, {"a"}, {"b"}, {}, "lib");
  const auto r = t.ref(f, "r", g);
  const auto dep = t.link(f, t.in(f), "i", r, "a");
  const auto port = Defmodel_fixture::tree::find(f, "i", {Nport::nport_dir::In});
  // The arguments are shown joined by a semicolon with no space, and 2.0 loses its fraction: these
  // two read '2;n' in the headline. An empty list reads ''.
  const std::vector<Symbolic::expression> args = {Symbolic::Float{2.0}, Symbolic::Var{"n"}};
  // The ending that most headlines share. Those that differ, such as the parse, dependence and
  // duration ones, are spelled out in full in the table, down to their spaces and line feeds.
  const std::string why = " for the following reasons:\n\n";

  const struct {
    error_desc desc;
    std::string headline;
  } cases[] = {
      {Error::Add_reference_list{}, "The list of references you specified cannot be created" + why},
      {Error::Add_port_list{}, "The list of ports you specified cannot be created" + why},
      {Error::Add_condition_list{}, "The list of conditions you specified cannot be created" + why},
      {Error::Add_definition_list{}, "The list of definitions you specified cannot be created" + why},
      {Error::Legacy_action{}, "The action you requested is not possible" + why},
      {Error::Parse{}, "parse error\n\n"},
      {Error::Lexing{}, "lexing error\n\n"},
      {Error::Add_reference{r, f}, "Reference r was not added to definition 'f'" + why},
      {Error::Add_new_reference{"s", g, 3, f},
       "Reference 's' on definition 'lib/g' was not added to definition 'f'" + why},
      {Error::Remove_reference{r, g}, "Reference 'r' was not removed from definition 'lib/g'" + why},
      {Error::Add_new_port{"p", f}, "Port 'p' was not added to definition 'f'" + why},
      {Error::Remove_port{port, g}, "Port 'i' has not been removed from definition 'lib/g'" + why},
      {Error::Add_dependence{dep, f}, "Error on dependence i -> r.a in definition f\n"},
      {Error::Build_dependence{{"r", "o"}, {std::nullopt, "o"}, g},
       "Error on dependence r.o -> o in definition lib/g \n"},
      {Error::Add_condition{"c", -2}, "You cannot add the condition 'c = -2'" + why},
      {Error::Add_new_definition{"h"}, "You cannot add the definition 'h'" + why},
      {Error::Set_as_main{g}, "Definition 'lib/g' cannot be set as the main definition" + why},
      {Error::Set_as_main_by_name{"lib", "h"}, "Definition 'lib/h' cannot be set as the main definition" + why},
      {Error::Set_as_main_by_name{"", "h"}, "Definition 'h' cannot be set as the main definition" + why},
      {Error::Set_def_name{"k", g}, "The name of definition 'lib/g' cannot be set to 'k'" + why},
      {Error::Set_def_params{{"a", "b"}, f}, "The params of definition 'f' cannot be changed" + why},
      {Error::Set_duration_for_def{"arch", "P", f},
       "You cannot give a duration for definition 'f' on operator 'arch/P' for the followong reasons:\n\n"},
      {Error::Set_duration_for_def{"", "P", f},
       "You cannot give a duration for definition 'f' on operator 'P' for the followong reasons:\n\n"},
      {Error::Set_durations_for_def{g},
       "The list of durations you specified for definition 'lib/g' is not valid" + why},
      {Error::Check_definition{g}, "The following errors occured while checking definition 'lib/g':\n\n"},
      {Error::Set_reference_name{"q", r}, "You cannot change the name of reference 'r' to 'q'" + why},
      {Error::Set_reference_args{args, r}, "You cannot change the arguments of reference 'r' to '2;n'" + why},
      {Error::Set_reference_args{{}, r}, "You cannot change the arguments of reference 'r' to ''" + why},
      {Error::Set_reference_abstract{r}, "You cannot set reference 'r' abstract" + why},
      {Error::Set_port_name{"j", port}, "You cannot change the name of port 'i' to 'j'" + why},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headline);
    recording_printer p;
    Error::print_desc(p, c.desc);
    // The headline has to arrive in a single print call. Splitting it would fail here even if the
    // joined text were the same.
    EXPECT_EQ(p.pieces, std::vector<std::string>{c.headline});
    recording_printer q;
    Error::print_ctx(q, Error::create_error_ctx(c.desc));
    // Only the joined text is compared for a context, so how it is cut into pieces is left open
    // here.
    EXPECT_EQ(q.text(), c.headline);
  }
}

// A definition is named as it was when the context was made: a post-check
// reports after the edit, and a report may outlive the definition.
TEST_F(Error_test, DefinitionNamedWhenContextMade) {
  // Declared outside the block so that the context outlives the tree it was made from. It is
  // optional because there is nothing to build it from yet.
  std::optional<Error::error_ctx> ctx;
  {
    tree t;
    auto& f = t.def("f", Definition::Function{});
    ctx = Error::create_error_ctx(Error::Set_def_name{"k", f});
    // The rename comes after the context is made. If the name were looked up at printing time, the
    // headline would say 'k' twice, or reach for a definition whose tree has already gone out of
    // scope.
    Definition::set_name("k", f);
  }
  recording_printer p;
  Error::print_ctx(p, *ctx);
  EXPECT_EQ(p.text(), "The name of definition 'f' cannot be set to 'k' for the following reasons:\n\n");
}

// Two contexts with the same description still differ, because the id takes part in the
// comparison. The exact step of one holds only as long as no other context is made between the two
// calls.
TEST_F(Error_test, ContextIdsGrowByOne) {
  const auto a = Error::create_error_ctx(Error::Parse{});
  const auto b = Error::create_error_ctx(Error::Parse{});
  EXPECT_EQ(b.id, a.id + 1);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == a);
}

// Only entries next to each other with the same context share a report. Registering a, b, a gives
// three reports, with the headline of a printed twice and the numbering back at 1 in each, whereas
// a, a gives one report numbered 1 and 2.
TEST_F(Error_test, RaiseAllGroupsNeighbouringEntries) {
  const auto a = Error::create_error_ctx(Error::Add_new_definition{"a"});
  const auto b = Error::create_error_ctx(Error::Add_new_definition{"b"});
  const std::string ha = "You cannot add the definition 'a' for the following reasons:\n\n";
  const std::string hb = "You cannot add the definition 'b' for the following reasons:\n\n";

  // Nothing registered: raise_all returns.
  EXPECT_FALSE(Error::errors_ocurred());
  EXPECT_NO_THROW(Error::raise_all());

  // The entries of a case reuse the contexts made above, so their ids match. Calling
  // create_error_ctx for each entry would put each in a report of its own. The last case shows
  // that an empty message still takes its number.
  const struct {
    std::vector<std::pair<Error::error_ctx, std::string>> entries;
    std::string text;
  } cases[] = {
      {{{a, "one"}, {a, "two"}}, ha + "Error #1 one\nError #2 two\n\n"},
      {{{a, "one"}, {b, "two"}, {a, "three"}},
       ha + "Error #1 one\n" + hb + "Error #1 two\n" + ha + "Error #1 three\n\n"},
      {{{b, "x"}, {a, "y"}, {a, "z"}, {b, ""}},
       hb + "Error #1 x\n" + ha + "Error #1 y\nError #2 z\n" + hb + "Error #1 \n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // With no location given, the message follows the number directly, without parentheses.
    for (const auto& [ctx, msg] : c.entries) Error::register_(ctx, std::nullopt, msg);
    EXPECT_TRUE(Error::errors_ocurred());
    const auto reports = raised();
    EXPECT_EQ(printed(reports), c.text);
    // The registry is empty afterwards: the next check starts clean.
    EXPECT_FALSE(Error::errors_ocurred());
    EXPECT_NO_THROW(Error::raise_all());
  }
}

// Unlike raise_all, clear_all discards the entries without throwing, and a later raise_all finds
// nothing to report.
TEST_F(Error_test, ClearAllEmptiesTheRegistry) {
  Error::register_(Error::create_error_ctx(Error::Parse{}), std::nullopt, "m");
  Error::clear_all();
  EXPECT_FALSE(Error::errors_ocurred());
  EXPECT_NO_THROW(Error::raise_all());
}

// The location is printed as separate pieces, and no space comes between its closing parenthesis
// and the message: "(abc, 2, 3)bad". The final line feed belongs to the list of reports, not to
// the last message.
TEST_F(Error_test, PrintedPieces) {
  const auto ctx = Error::create_error_ctx(Error::Parse{});
  Error::register_(ctx, Error::error_location{"abc", 2, 3}, "bad");
  Error::register_(ctx, std::nullopt, "worse");
  recording_printer p;
  Error::print_all(p, raised());
  EXPECT_EQ(p.pieces, (std::vector<std::string>{"parse error\n\n", "Error", " #", "1", " ", "(", "abc", ", ", "2", ", ",
                                                "3", ")", "bad", "\n", "Error", " #", "2", " ", "worse", "\n", "\n"}));
  EXPECT_EQ(p.text(), "parse error\n\nError #1 (abc, 2, 3)bad\nError #2 worse\n\n");

  recording_printer none;
  // An empty list still prints that closing line feed and nothing else.
  Error::print_all(none, {});
  EXPECT_EQ(none.pieces, std::vector<std::string>{"\n"});

  recording_printer loc;
  // A missing location makes no print call at all, not even one with an empty text.
  Error::print_loc(loc, std::nullopt);
  EXPECT_TRUE(loc.pieces.empty());
}

// Warnings are numbered from 1 without a headline or a closing blank line. An empty warning keeps
// its number, and a line feed inside a warning is passed on as it is, so "c\nd" takes two lines
// under the one number 3.
TEST_F(Error_test, Warnings) {
  const struct {
    std::vector<std::string> warnings;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{"w"}, "#1 w\n"},
      {{"a", "", "c\nd"}, "#1 a\n#2 \n#3 c\nd\n"},
  };
  for (const auto& c : cases) {
    recording_printer p;
    Error::print_warnings(p, c.warnings);
    EXPECT_EQ(p.text(), c.text);
  }
}

TEST_F(Error_test, CorvaneErrorReadsAsItsReports) {
  Error::register_(Error::create_error_ctx(Error::Lexing{}), Error::error_location{"x", 1, 4}, "digit expected");
  try {
    Error::raise_all();
    // Reached only if raise_all returns. FAIL records the failure and leaves the test, so a
    // missing exception cannot pass unnoticed.
    FAIL() << "no failure";
  } catch (const Exception& e) {
    // Caught through the base type, so code that knows nothing of reports still gets the whole
    // printed text from message().
    EXPECT_EQ(e.name(), "Error.Corvane_error");
    EXPECT_EQ(e.message(), "lexing error\n\nError #1 (x, 1, 4)digit expected\n\n");
  }
}

// A port of the definition itself is named alone, a port of a reference with the reference's name
// in front: the link from f's input to r reads "i -> r.a", the one from r to f's output "r.b ->
// o".
TEST_F(Error_test, DependenceTexts) {
  tree t;
  auto& f = t.def("f", Definition::Function{}, {"i"}, {"o"}, {}, "lib");
  auto& g = t.def("g", Definition::Function{}, {"a"}, {"b"});
  const auto r = t.ref(f, "r", g);
  const auto in = t.link(f, t.in(f), "i", r, "a");
  const auto out = t.link(f, r, "b", t.out(f), "o");

  EXPECT_EQ(Error::string_of_data(in.src, in.label.src), "i");
  EXPECT_EQ(Error::string_of_data(in.dst, in.label.dst), "r.a");
  EXPECT_EQ(Error::string_of_data(out.dst, out.label.dst), "o");
  EXPECT_EQ(Error::get_add_dpd_error_msg(out, f), "Error on dependence r.b -> o in definition lib/f\n");
  // Works from names alone, so it can describe a dependence that has not been built; nullopt
  // stands for the definition's own port. The extra text follows the definition's name after a
  // space and before the line feed, whereas a warning puts its extra text after the line feed.
  EXPECT_EQ(Error::get_build_dpd_error_msg({std::nullopt, "i"}, {"r", "a"}, g, "[cycle]"),
            "Error on dependence i -> r.a in definition g [cycle]\n");
  EXPECT_EQ(Error::get_dpd_warning_msg(in, f, "[destination r.a increases to 2 the original size]"),
            "Warning on dependence i -> r.a in definition lib/f\n[destination r.a increases to 2 the original size]");
  EXPECT_EQ(Error::get_dpd_warning_msg(in, f, ""), "Warning on dependence i -> r.a in definition lib/f\n");
}

TEST_F(Error_test, LegacyCode) {
  // A normal return gives the value and registers nothing.
  EXPECT_EQ(Error::wrap_legacy_code([] { return 42; }), 42);
  EXPECT_FALSE(Error::errors_ocurred());
  int calls = 0;
  // A callable that returns nothing must be accepted too, and must run exactly once.
  Error::wrap_legacy_code([&] { ++calls; });
  EXPECT_EQ(calls, 1);

  // A failure with a message becomes one Legacy_action report.
  try {
    // The return type is written out because a body that only throws would be deduced as void, and
    // this case is meant for a callable with a result.
    Error::wrap_legacy_code([]() -> int { throw Failure("Definition f defined twice"); });
    FAIL() << "no failure";
  } catch (const Error::Corvane_error& e) {
    ASSERT_EQ(e.reports().size(), 1u);
    // The kind of the description is checked as well as the text, since callers can tell reports
    // apart by it.
    EXPECT_TRUE(std::holds_alternative<Error::Legacy_action>(e.reports()[0].ctx.desc));
    EXPECT_EQ(printed(e.reports()),
              "The action you requested is not possible for the following reasons:\n\n"
              "Error #1 Definition f defined twice\n\n");
  }
  EXPECT_FALSE(Error::errors_ocurred());

  // Any other exception passes through unchanged.
  EXPECT_THROW(Error::wrap_legacy_code([] { throw Not_found(); }), Not_found);
  // Invalid_argument carries a text as well, yet it is not turned into a report: what decides is
  // the type of the exception, not whether it has a message.
  EXPECT_THROW(Error::wrap_legacy_code([] { throw Invalid_argument("x"); }), Invalid_argument);
  EXPECT_THROW(Error::wrap_legacy_code([] { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_FALSE(Error::errors_ocurred());
}

}  // namespace
