// The parsers of typed lists and their warnings, the printer of duration
// tables, the integers of the entries and the reserved words.
#include <gtest/gtest.h>

#include "common/utils.hpp"
#include "files/cvn_lexer.hpp"
#include "files/parsing.hpp"
#include "gui/common/ihmcommon_ctk.hpp"

namespace {

using namespace Ihmcommon_ctk;

const std::string ignored = "Syntax error; some elements may have been ignored";
const std::string refused = "Syntax error: ignoring modifications";

// The expressions of the texts.
std::vector<Symbolic::expression> exprs(const std::vector<std::string>& texts) {
  std::vector<Symbolic::expression> out;
  for (const auto& t : texts) out.push_back(parse_expression(t));
  return out;
}

TEST(Entry_parsers, Expression) {
  EXPECT_EQ(parse_expression("a+1"), parse_expression("(a) + 1"));
  for (const char* bad : {"", "a b", "a+", "(a", "{a,}"})
    EXPECT_THROW(parse_expression(bad), Parsing::Parse_error) << bad;
  // The expression's lexer stops at a character that cannot continue it,
  // which the expression leaves unread.
  const std::vector<std::pair<std::string, std::string>> rests = {
      {"a+1", ""}, {"a.b", ".b"}, {"2 ;x", ";x"}, {"n:3 ", ":3 "}, {"1#2", "#2"}, {"{1,2}>", ">"}};
  for (const auto& [text, rest] : rests) {
    const auto [e, unread] = expression_of_text(text);
    EXPECT_EQ(e, parse_expression(text)) << text;
    EXPECT_EQ(unread, rest) << text;
  }
}

TEST(Entry_parsers, Names) {
  struct row {
    std::string text;
    std::vector<std::string> names;
    std::string warning;
  };
  const std::vector<row> rows = {
      {"a, b", {"a", "b"}, ""},
      {"", {}, ""},
      {"x;y\n z,,w", {"x", "y", "z", "w"}, ""},
      {"  ,; \n", {}, ""},
  };
  for (const row& r : rows) {
    const auto [names, warning] = args_names_of_string(r.text);
    EXPECT_EQ(names, r.names) << r.text;
    EXPECT_EQ(warning, r.warning) << r.text;
  }
}

TEST(Entry_parsers, Values) {
  struct row {
    std::string text;
    std::vector<std::string> values;  // as expression texts
    std::string warning;
  };
  const std::vector<row> rows = {
      {"1;2", {"1", "2"}, ""},
      {"1 2\nn", {"1", "2", "n"}, ""},
      // A brace list keeps its commas; a blank splits an expression.
      {"{1,2};x*2", {"{1,2}", "x*2"}, ""},
      {"a + b", {}, refused},
      {"1;(2", {}, refused},
      {"", {}, ""},
      // What a run holds after its expression is left out, and named.
      {"a.b;3", {"a", "3"}, ignored + ": \"b\""},
      {"1#2 x:y", {"1", "x"}, ignored + ": \"#2\", \":y\""},
  };
  for (const row& r : rows) {
    const auto [values, warning] = args_values_of_string(r.text);
    EXPECT_EQ(values, exprs(r.values)) << r.text;
    EXPECT_EQ(warning, r.warning) << r.text;
  }
}

TEST(Entry_parsers, Settings) {
  struct row {
    std::string text;
    std::vector<std::string> names, values;
    std::string warning;
  };
  const std::vector<row> rows = {
      {"n=4; m = 2", {"n", "m"}, {"4", "2"}, ""},
      {"n\n=\n4", {"n"}, {"4"}, ""},
      // An empty value leaves the lists of different lengths.
      {"n = ; m = 2", {"n", "m"}, {"2"}, ""},
      // The value stops at the blank: what follows is left out.
      {"n = a + b", {"n"}, {"a"}, ignored + ": \"+ b\""},
      // A value that is no expression refuses all the values.
      {"n = ); m = 1", {"n", "m"}, {}, refused},
      {"", {}, {}, ""},
      // What a value leaves unread is named too, after the text between
      // the settings.
      {"n = a.b", {"n"}, {"a"}, ignored + ": \"b\""},
      {"n = 1#2 x m = 3", {"n", "m"}, {"1", "3"}, ignored + ": \"x\", \"#2\""},
      // Values refused: the warning of the settings, if any, else the
      // refusal.
      {"n = ) x", {"n"}, {}, ignored + ": \"x\""},
  };
  for (const row& r : rows) {
    const auto [names, values, warning] = args_names_args_values_of_string(r.text);
    EXPECT_EQ(names, r.names) << r.text;
    EXPECT_EQ(values, exprs(r.values)) << r.text;
    EXPECT_EQ(warning, r.warning) << r.text;
  }
}

TEST(Entry_parsers, Durations) {
  using entries = std::vector<Architecture::duration_entry>;
  struct row {
    std::string text;
    entries expected;
    std::string warning;
  };
  const std::vector<row> rows = {
      {"lib/op = 2.5", {{{"lib", "op"}, 2.5}}, ""},
      {"op=3", {{{"", "op"}, 3.0}}, ""},
      {"a = 1\nb_2 = 0.25\na = 4", {{{"", "a"}, 1.0}, {{"", "b_2"}, 0.25}, {{"", "a"}, 4.0}}, ""},
      // The comma is no decimal point: the digits after it are left out,
      // and named in the warning.
      {"op = 3,5", {{{"", "op"}, 3.0}}, ignored + ": \"5\""},
      {"op = 3,25", {{{"", "op"}, 3.0}}, ignored + ": \"25\""},
      // Only blanks may surround "=".
      {"op\n= 3", {}, ignored + ": \"op\n= 3\""},
      {"2op = 3", {{{"", "op"}, 3.0}}, ignored + ": \"2\""},
      {"", {}, ""},
      // Exponents, as the printer writes very large and very small numbers.
      {"op = 1e-05\nf = 2.5E+20", {{{"", "op"}, 1e-05}, {{"", "f"}, 2.5e20}}, ""},
      {"op = 3e", {{{"", "op"}, 3.0}}, ignored + ": \"e\""},
      {"op = 1e999", {}, ignored + ": \"op = 1e999\""},
      // A number too large for a double is left out, named after the text
      // that no entry reads.
      {"big = 1" + std::string(400, '0') + "\nlib/op = 1\nf = 2 g",
       {{{"lib", "op"}, 1.0}, {{"", "f"}, 2.0}},
       ignored + ": \"g\", \"big = 1" + std::string(400, '0') + "\""},
  };
  for (const row& r : rows) {
    const auto [found, warning] = durations_analyze(r.text);
    EXPECT_EQ(found, r.expected) << r.text;
    EXPECT_EQ(warning, r.warning) << r.text;
  }
}

TEST(Entry_parsers, StringOfDurationsSortsWholeLinesByBytes) {
  EXPECT_EQ(string_of_durations({{{"", "b"}, 1.0}, {{"lib", "a"}, 2.5}}), "b = 1\nlib/a = 2.5\n");
  EXPECT_EQ(string_of_durations({}), "");
  EXPECT_EQ(string_of_durations({{{"", "op"}, 1e-7}, {{"", "Op"}, 123456789012345.0}, {{"", "op"}, 2.0}}),
            "Op = 1.23456789012e+14\nop = 1e-07\nop = 2\n");
  // What it prints reads back (here in the order it prints).
  const std::vector<Architecture::duration_entry> table = {
      {{"", "a"}, 0.5}, {{"", "c"}, 1e-05}, {{"", "d"}, 1e20}, {{"", "e"}, 0.0}, {{"l", "b"}, 12.0}};
  EXPECT_EQ(durations_analyze(string_of_durations(table)), std::make_pair(table, std::string()));
}

TEST(Entry_parsers, IntegerOfText) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> rows = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"+3", 3},
      {"007", 7},
      {"0x1f", 31},
      {"0xFF", 255},
      {"0o17", 15},
      {"0b101", 5},
      {"-0x10", -16},
      {std::to_string(Utils::max_int), Utils::max_int},
      {std::to_string(Utils::min_int), Utils::min_int},
      {"4611686018427387904", std::nullopt},  // max_int + 1
      {"-4611686018427387905", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.5", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"0x", std::nullopt},
      {"0b2", std::nullopt},
      {"0o8", std::nullopt},
      {"0xg", std::nullopt},
  };
  for (const auto& [text, value] : rows) EXPECT_EQ(integer_of_text(text), value) << text;
}

TEST(Reserved_words, WholeWordsOnAnyLineCaseSensitive) {
  EXPECT_EQ(Cvn_lexer::keywords().size(), 76u);
  const std::vector<std::pair<std::string, std::string>> refused_words = {
      {"def x", "def"},
      {"x\ndef", "def"},
      {"(def)", "def"},
      {"a-def", "def"},
      {"my\nalgorithm", "algorithm"},
      // The first in the lexer's order: def comes before main.
      {"main def", "def"},
      {"operation_group", "operation_group"},
      {"true", "true"},
  };
  for (const auto& [text, word] : refused_words) {
    try {
      check_identifier(text);
      ADD_FAILURE() << text << " accepted";
    } catch (const Invalid_identifier& e) {
      EXPECT_EQ(e.msg(), word) << text;
      EXPECT_EQ(e.name(), "Ihmcommon_ctk.Invalid_identifier");
    }
  }
  for (const char* ok : {"define", "x_def", "mydef", "def2", "Def", "DEF", "", "delay", "a.b"})
    EXPECT_NO_THROW(check_identifier(ok)) << ok;
}

TEST(Code_phases, Update) {
  using P = Types::code_generation_phase;
  using L = std::vector<P>;
  EXPECT_EQ(update_code_phases({P::Init, P::Loop, P::Init}, P::Init, "false"), (L{P::Loop}));
  EXPECT_EQ(update_code_phases({P::Loop}, P::End, "false"), (L{P::Loop}));
  EXPECT_EQ(update_code_phases({P::Loop}, P::Init, "true"), (L{P::Loop, P::Init}));
  EXPECT_EQ(update_code_phases({P::Init, P::Loop, P::Loop}, P::Init, "true"), (L{P::Init, P::Loop}));
  try {
    update_code_phases({}, P::Init, "1");
    ADD_FAILURE() << "accepted";
  } catch (const Failure& f) {
    EXPECT_EQ(f.msg(), "Ihmcommon_ctk.algocode_phases_edit: Code phases error");
  }
}

}  // namespace

