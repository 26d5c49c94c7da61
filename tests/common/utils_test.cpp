/*
 * Pins the exact results of the general helpers: counters, 63-bit arithmetic, texts for numbers
 * and durations, operations on lists, options and tables, and a tokenizer driven by patterns with
 * backslashed groups. The tests build their own inputs and compare whole values, so the order of a
 * result list and the wording of an error are part of what is fixed here. Process-wide state
 * matters in a few places: the internal-error test chooses the translation settings before it
 * raises anything, the trace test captures standard output, and the locale test works under a
 * guard object.
 */
#include "common/utils.hpp"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/i18n.hpp"
#include "support/guards.hpp"

using ::testing::UnorderedElementsAre;
using Strings = std::vector<std::string>;
using Ints = std::vector<std::int64_t>;

namespace {
// Serves as the key function where the list elements are themselves the values to compare.
const auto id = [](const auto& x) { return x; };
}

// Each create() opens its own sequence, so two draws from a leave b at its first number, -2^62.
// Copies are different: they share one cell, and five, alias, five draw 5, 6, 7 in turn.
TEST(Utils, CountersStartAtTheSmallestIntegerAndShareTheirCell) {
  Utils::Id_counter a = Utils::create();
  Utils::Id_counter b = Utils::create();
  EXPECT_EQ(a(), -4611686018427387904);
  EXPECT_EQ(a(), -4611686018427387903);
  EXPECT_EQ(b(), -4611686018427387904);
  Utils::Id_counter five = Utils::create(5);
  EXPECT_EQ(five(), 5);
  Utils::Id_counter alias = five;  // a copy draws from the same sequence
  EXPECT_EQ(alias(), 6);
  EXPECT_EQ(five(), 7);
}

TEST(UtilsMath, LeastCommonMultiples) {
  EXPECT_EQ(Utils::Math::ppcm(4, 6), 12);
  EXPECT_EQ(Utils::Math::ppcm(0, 7), 0);
  EXPECT_EQ(Utils::Math::ppcm(7, 0), 0);
  // The fold goes pairwise: 2 and 3 give 6, then 6 and 4 give 12.
  EXPECT_EQ(Utils::Math::ppcml({2, 3, 4}), 12);
  EXPECT_EQ(Utils::Math::ppcml({5}), 5);
  EXPECT_EQ(Utils::ppcml({3, 0, 4}), 0);  // one period 0 makes the hyper-period 0
  EXPECT_EQ(Utils::Math::pgcd(12, 18), 6);
  EXPECT_EQ(Utils::Math::pgcd(0, 0), 0);
  EXPECT_EQ(Utils::Math::pgcd(7, 0), 7);
  EXPECT_EQ(Utils::Math::pgcd(Utils::min_int, -1), -1);  // no overflow in the remainder
  // EXPECT_THROW would check the type alone; the try block is there to compare the message too,
  // and FAIL() reports a call that returns normally.
  try {
    Utils::Math::ppcml({});
    FAIL();
  } catch (const Invalid_argument& e) {
    EXPECT_EQ(e.msg(), "ppcml called with an empty list of values");
  }
  // A least common multiple beyond the range overflows.
  EXPECT_THROW(Utils::Math::ppcm(Utils::max_int, Utils::max_int - 1), Utils::Math::Integer_overflow);
  // The result fits although the product of the arguments does not, so an implementation has to
  // divide by the common divisor before it multiplies.
  EXPECT_EQ(Utils::Math::ppcm(Utils::max_int, Utils::max_int), Utils::max_int);
}

// Values travel in 64-bit integers but must stay within -2^62 and 2^62 - 1, so a product can be
// refused even though the machine type could hold it.
TEST(UtilsMath, OverflowAtThe63BitBounds) {
  // -2^61 times 2 lands exactly on the minimum and is still accepted.
  EXPECT_EQ(Utils::Math::safe_mul(-2305843009213693952, 2), -4611686018427387904);
  EXPECT_EQ(Utils::Math::safe_mul(Utils::max_int, 1), Utils::max_int);
  EXPECT_EQ(Utils::Math::safe_mul(Utils::min_int, 1), Utils::min_int);
  EXPECT_EQ(Utils::Math::safe_mul(0, Utils::min_int), 0);
  EXPECT_EQ(Utils::Math::safe_div(-7, 2), -3);  // truncated toward zero
  EXPECT_EQ(Utils::Math::safe_div(Utils::min_int, 1), Utils::min_int);
  // The rows cover both ways to leave the range. 2^61 times 2 is 2^62, one above the maximum but
  // well inside 64 bits; 3037000500 squared is just above 2^63 and would overflow the machine type
  // itself, so checking the product after a plain multiplication is not enough.
  const std::pair<std::int64_t, std::int64_t> mul_overflows[] = {
      {4611686018427387903, 2},  {2305843009213693952, 2},          {Utils::min_int, -1},
      {-2305843009213693953, 2}, {INT64_MAX, INT64_MAX},            {INT64_MIN, -1},
      {3037000500, 3037000500},  {Utils::max_int, Utils::max_int}};
  for (auto [a, b] : mul_overflows) EXPECT_THROW(Utils::Math::safe_mul(a, b), Utils::Math::Integer_overflow) << a;
  // Division by zero is reported with the same exception as an overflow.
  EXPECT_THROW(Utils::Math::safe_div(1, 0), Utils::Math::Integer_overflow);
  // Negating the minimum gives 2^62, one above the maximum. With INT64_MIN the plain C++ division
  // would itself be undefined, so the check has to come before it.
  EXPECT_THROW(Utils::Math::safe_div(Utils::min_int, -1), Utils::Math::Integer_overflow);
  EXPECT_THROW(Utils::Math::safe_div(INT64_MIN, -1), Utils::Math::Integer_overflow);
  EXPECT_EQ(Utils::Math::Integer_overflow().render(), "Utils.Math.Integer_overflow");
}

TEST(Utils, Strings) {
  // The number says how many characters to drop from the end. A count beyond the length empties
  // the text, while a negative one is refused.
  EXPECT_EQ(Utils::cut("abc", 3), "");
  EXPECT_EQ(Utils::cut("abc", 1), "ab");
  EXPECT_EQ(Utils::cut("abc", 0), "abc");
  EXPECT_EQ(Utils::cut("abc", 9), "");
  EXPECT_THROW(Utils::cut("abc", -1), Invalid_argument);
  // Space, tab, newline and carriage return are removed; vertical tab and form feed stay.
  EXPECT_EQ(Utils::no_blanks(" a\tb\nc\rd\ve\f "), "abcd\ve\f");
  // The cut is at the first separator, which belongs to neither half. Without a separator the
  // whole text goes to the second half and the first is empty.
  EXPECT_EQ(Utils::split_string_at_char("lib/name", '/'), std::make_pair(std::string("lib"), std::string("name")));
  EXPECT_EQ(Utils::split_string_at_char("a/b/c", '/'), std::make_pair(std::string("a"), std::string("b/c")));
  EXPECT_EQ(Utils::split_string_at_char("name", '/'), std::make_pair(std::string(""), std::string("name")));
}

TEST(Utils, FloatAndDurationTexts) {
  // At most 12 significant digits are kept and trailing zeros dropped, so 10.0 loses its point and
  // 1/3 stops after twelve threes.
  const std::pair<double, const char*> floats[] = {{10.0, "10"}, {0.1, "0.1"}, {1.0 / 3.0, "0.333333333333"},
                                                   {3.0, "3"},   {2.5, "2.5"}, {1e20, "1e+20"},
                                                   {-0.5, "-0.5"}};
  for (auto [x, text] : floats) EXPECT_EQ(Utils::old_string_of_float(x), text);

  // In saved files: infinities as numbers that read back as infinite, and,
  // for the exact form, every digit a number needs to read back the same.
  const double inf = std::numeric_limits<double>::infinity();
  // The file column is limited to 12 significant digits, so 2.9999999999999 is saved as 3 and a
  // 15-digit integer turns to exponent form. The exact column adds digits only where they are
  // needed: 0.1 stays short, while 1/3 takes 16.
  const struct {
    double x;
    const char* file;
    const char* exact;
  } saved[] = {
      {2.5, "2.5", "2.5"},
      {0.1, "0.1", "0.1"},
      {1e20, "1e+20", "1e+20"},
      {-0.5, "-0.5", "-0.5"},
      {123456789012.0, "123456789012", "123456789012"},
      {1.0 / 3.0, "0.333333333333", "0.3333333333333333"},
      {2.9999999999999, "3", "2.9999999999999"},
      {123456789012345.0, "1.23456789012e+14", "123456789012345"},
      {1e-300 / 3, "3.33333333333e-301", "3.3333333333333334e-301"},
      {inf, "1e999", "1e999"},
      {-inf, "-1e999", "-1e999"},
  };
  for (const auto& c : saved) {
    EXPECT_EQ(Utils::file_string_of_float(c.x), c.file) << c.exact;
    EXPECT_EQ(Utils::exact_file_string_of_float(c.x), c.exact);
    // The comparison has no tolerance: the exact text must read back as the very same double.
    if (std::isfinite(c.x)) {
      EXPECT_EQ(std::strtod(c.exact, nullptr), c.x) << c.exact;
    }
  }

  // Units that are zero are left out, but the seconds are printed even when they are 0.00. 90061.5
  // is 86400 + 3600 + 60 + 1.5, hence one of each unit. The split comes before the rounding, so
  // 59.999 prints as 60.00 seconds and does not carry into a minute.
  const std::pair<double, const char*> durations[] = {
      {90061.5, "1 day(s) 1 hour(s) 1 minute(s) 1.50 second(s)"},
      {5400, "1 hour(s) 30 minute(s) 0.00 second(s)"},
      {12.345, "12.35 second(s)"},
      {59.999, "60.00 second(s)"},
      {60, "1 minute(s) 0.00 second(s)"},
      {86400 * 3 + 5, "3 day(s) 5.00 second(s)"},
      {0, "0.00 second(s)"}};
  for (auto [s, text] : durations) EXPECT_EQ(Utils::string_of_duration(s), text) << s;
}

TEST(Utils, TimestampHasTheDateLayout) {
  // The value depends on the clock, so only the shape is checked; the matcher has to cover the
  // whole text, leaving no room for a zone or fraction after the seconds.
  EXPECT_THAT(Utils::timestamp(), ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
}

TEST(Utils, InternalErrorTranslatesAndFillsTheFormat) {
  // These settings come first because the message passes through the translation: English, with
  // the marking of missing entries off, gives the plain texts expected below.
  I18n::set_lexicon_file(CORVANE_TEST_TMP "/no-such.lexicon");
  I18n::set_lang("en");
  I18n::highlight_missing(false);
  // Gives the message of the Failure that was raised. A call that returns normally yields "no
  // failure", which matches none of the expected texts, and an exception of another type escapes
  // and fails the test.
  const auto text_of = [](auto&& raise) {
    try {
      raise();
    } catch (const Failure& f) {
      return f.msg();
    }
    return std::string("no failure");
  };
  // The error's text comes first and the place last. A Failure contributes its bare message,
  // whereas Not_found and Invalid_argument below are shown with their names.
  EXPECT_EQ(text_of([] { Utils::internal_error("Schedule.schedule", Failure("boom")); }),
            "Internal error [boom Schedule.schedule]");
  // In the three-argument form the first argument is a detail, printed in parentheses between the
  // error's text and the place.
  EXPECT_EQ(text_of([] { Utils::internal_error("12", "Adequation_core.lefe", Sys_error("f: gone")); }),
            "Internal error [f: gone (12) Adequation_core.lefe]");
  EXPECT_EQ(text_of([] { Utils::internal_error("X.f", Not_found()); }), "Internal error [Not_found X.f]");
  EXPECT_EQ(text_of([] { Utils::internal_error("X.f", Invalid_argument("bad")); }),
            "Internal error [Invalid_argument(\"bad\") X.f]");
  // A text holding conversions is data, never a format.
  EXPECT_EQ(text_of([] { Utils::internal_error("%s%d", "X.f", Failure("%n%s")); }),
            "Internal error [%n%s (%s%d) X.f]");
}

// The closure runs when the first number does not exceed the second: 0 against -1 is skipped, 0
// against 0 and 1 against 2 run. Passing a closure means that a skipped trace does not even build
// its text.
TEST(Utils, DebugTracesRunOnlyAtTheirLevel) {
  int calls = 0;
  Utils::debug_message(0, -1, [&] {
    ++calls;
    return std::string("never");
  });
  Utils::debug_print(0, -1, [&] { ++calls; });
  EXPECT_EQ(calls, 0);
  testing::internal::CaptureStdout();
  Utils::debug_message(0, 0, [&] {
    ++calls;
    return std::string("trace");
  });
  Utils::debug_print(1, 2, [&] { ++calls; });
  // The line end is added by debug_message; the closure given to debug_print writes nothing, so it
  // leaves no mark in the captured text.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "trace\n");
  EXPECT_EQ(calls, 2);
  std::ostringstream out;
  Utils::os(out, "line");
  EXPECT_EQ(out.str(), "line\n");
}

TEST(Utils, ListOperationsKeepTheOrderOfTheFirstList) {
  const Strings abacb{"a", "b", "a", "c", "b"};
  // The first of several equal elements is the one that stays.
  EXPECT_EQ(Utils::remove_copies(abacb), (Strings{"a", "b", "c"}));
  EXPECT_EQ(Utils::union_(std::vector<Ints>{{1, 2}, {2, 3}}), (Ints{1, 2, 3}));
  // Repeats in the first list survive, and the second list only decides membership: its own order,
  // b before a, has no effect.
  EXPECT_EQ(Utils::intersection(abacb, Strings{"b", "a"}), (Strings{"a", "b", "a", "b"}));
  EXPECT_EQ(Utils::exclusion(abacb, Strings{"a"}), (Strings{"b", "c", "b"}));
  // The first list sets the order here too: 2 and 4 are common to all three and come out as 2, 4
  // although the second list has 4 first.
  EXPECT_EQ(Utils::intersections(std::vector<Ints>{{1, 2, 3, 4}, {4, 2, 9}, {2, 4}}), (Ints{2, 4}));
  EXPECT_EQ(Utils::intersections(std::vector<Ints>{}), Ints{});
  EXPECT_TRUE(Utils::mem(std::string("c"), abacb));
  EXPECT_FALSE(Utils::mem(std::string("z"), abacb));
  // Equalities of the caller's choice: by length.
  const auto same_len = [](const std::string& x, const std::string& y) { return x.size() == y.size(); };
  EXPECT_EQ(Utils::remove_copies(Strings{"ab", "cd", "e", "fg"}, same_len), (Strings{"ab", "e"}));
  EXPECT_TRUE(Utils::mem(std::string("zz"), Strings{"a", "bc"}, same_len));
  const auto first_char = [](const std::string& s) { return s.substr(0, 1); };
  // Elements count as duplicates when their keys are equal, and the first holder of a key is kept:
  // ay gives way to ax, bz to b.
  EXPECT_EQ(Utils::remove_duplicates(first_char, Strings{"ax", "b", "ay", "bz"}), (Strings{"ax", "b"}));
  EXPECT_TRUE(Utils::member(first_char, std::string("az"), Strings{"b", "ay"}));

  EXPECT_TRUE(Utils::is_strict_sublist(Ints{1, 3}, Ints{1, 2, 3}));
  // Strict means that a list is not a sublist of itself.
  EXPECT_FALSE(Utils::is_strict_sublist(Ints{1, 2, 3}, Ints{1, 2, 3}));
  EXPECT_FALSE(Utils::is_strict_sublist(Ints{1, 4}, Ints{1, 2, 3}));

  // Only the first occurrence goes, so the later b is still there; a value that does not occur
  // leaves the list as it was.
  EXPECT_EQ(Utils::remove(std::string("b"), abacb), (Strings{"a", "a", "c", "b"}));
  EXPECT_EQ(Utils::remove(std::string("z"), abacb), abacb);
  Strings cell{"b"};
  // The cell is changed in place: a new value goes to the front, and one already present, such as
  // b on the next line, adds nothing.
  Utils::pushnew(std::string("a"), cell);
  Utils::pushnew(std::string("b"), cell);
  EXPECT_EQ(cell, (Strings{"a", "b"}));

  // The first element that satisfies the test is taken out and returned beside the remaining ones,
  // which keep their order. When none does, Not_found is thrown.
  const auto [rest, found] = Utils::find_and_remove([](const std::string& s) { return s == "b"; }, abacb);
  EXPECT_EQ(rest, (Strings{"a", "a", "c", "b"}));
  EXPECT_EQ(found, "b");
  EXPECT_THROW(Utils::find_and_remove([](const std::string&) { return false; }, abacb), Not_found);

  // A repeated key gathers its values under one entry, in the order they were added: x ends with
  // 1, 3. The association is returned, so each step assigns the result back.
  Utils::Assoc<std::string, int> assoc;
  assoc = Utils::add_assoc(std::string("x"), 1, assoc);
  assoc = Utils::add_assoc(std::string("y"), 2, assoc);
  assoc = Utils::add_assoc(std::string("x"), 3, assoc);
  EXPECT_EQ(assoc, (Utils::Assoc<std::string, int>{{"x", {1, 3}}, {"y", {2}}}));
}

TEST(Utils, ListCutting) {
  const Strings abc{"a", "b", "c"};
  EXPECT_EQ(Utils::last(abc), "c");
  try {
    Utils::last(Strings{});
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.msg(), "last");
  }
  // The count is clamped at both ends: more than the length gives the whole list, a negative
  // number gives an empty one.
  EXPECT_EQ(Utils::list_chop(2, abc), (Strings{"a", "b"}));
  EXPECT_EQ(Utils::list_chop(5, abc), abc);
  EXPECT_EQ(Utils::list_chop(-1, abc), Strings{});
  // The element at the index falls in neither part: cutting at 1 loses b. An index equal to the
  // length is still valid; it loses nothing and leaves the second part empty.
  EXPECT_EQ(Utils::split_list_at_index(1, abc), std::make_pair(Strings{"a"}, Strings{"c"}));
  EXPECT_EQ(Utils::split_list_at_index(0, abc), std::make_pair(Strings{}, Strings{"b", "c"}));
  EXPECT_EQ(Utils::split_list_at_index(3, abc), std::make_pair(abc, Strings{}));
  // One below the range, one above it, and the largest integer, which must be refused like any
  // other index that is too big.
  for (std::int64_t n : {std::int64_t{-1}, std::int64_t{4}, Utils::max_int}) {
    try {
      Utils::split_list_at_index(n, abc);
      FAIL() << n;
    } catch (const Invalid_argument& e) {
      // The prefix "Nutils" is part of the expected text and has to match letter for letter.
      EXPECT_EQ(e.msg(), "Nutils.split_list_at_index");
    }
  }
  EXPECT_EQ(Utils::list_make(std::string("x"), 3), (Strings{"x", "x", "x"}));
  EXPECT_EQ(Utils::list_make(std::string("x"), -2), Strings{});
}

TEST(Utils, KeysAndFolds) {
  const auto first_char = [](const std::string& s) { return s.substr(0, 1); };
  // Keys are compared, not elements: ab and ad differ but share the key a.
  EXPECT_TRUE(Utils::has_duplicates(first_char, Strings{"ab", "c", "ad"}));
  EXPECT_FALSE(Utils::has_duplicates(first_char, Strings{"ab", "c", "d"}));
  EXPECT_FALSE(Utils::has_duplicates(first_char, Strings{}));
  EXPECT_TRUE(Utils::all_same(first_char, Strings{"ab", "ac"}));
  EXPECT_FALSE(Utils::all_same(first_char, Strings{"ab", "bc"}));
  // With no elements there is nothing to disagree, so the answer is true, just as an empty list
  // has no duplicates.
  EXPECT_TRUE(Utils::all_same(first_char, Strings{}));

  std::string seen;
  Utils::iteri([&](std::int64_t i, const std::string& s) { seen += std::to_string(i) + s; }, Strings{"a", "b"});
  EXPECT_EQ(seen, "0a1b");
  // The function receives the element first and the accumulator second, and the walk goes left to
  // right: >, >a, >ab, >abc.
  EXPECT_EQ(Utils::foldl([](const std::string& x, std::string acc) { return acc + x; }, Strings{"a", "b", "c"},
                         std::string(">")),
            ">abc");
  // The index runs from 0 to 2 for a count of 3. The comma expression returns the list, since
  // push_back itself returns nothing. A negative count, as on the next line, gives back the
  // initial value.
  EXPECT_EQ(Utils::loop0([](std::int64_t i, Ints acc) { return acc.push_back(i), acc; }, 3, Ints{}), (Ints{0, 1, 2}));
  EXPECT_EQ(Utils::loop0([](std::int64_t, int acc) { return acc + 1; }, -4, 7), 7);
  int n = 0;
  // The body runs before its result is tested, so the loop sees 1, 2, 3 and stops on 4.
  Utils::loop_until([&] { return ++n; }, [](int v) { return v == 4; });
  EXPECT_EQ(n, 4);
  // The second function is applied first: 3 + 1 is 4, doubled is 8. The other order would give 7.
  EXPECT_EQ(Utils::compose([](int x) { return x * 2; }, [](int x) { return x + 1; }, 3), 8);
}

TEST(Utils, ExtremesListTiesLatestFirst) {
  using Pairs = std::vector<std::pair<std::string, int>>;
  const auto value = [](const std::pair<std::string, int>& p) { return p.second; };
  const Pairs l{{"a", 3}, {"b", 1}, {"c", 2}, {"d", 1}, {"e", 3}};
  // Traced over l: a starts with 3, b replaces it with 1, c is larger and ignored, d ties and goes
  // in front of b, e is ignored. The last argument is only the answer for an empty list; here it
  // is 0, below all the values, and still does not become the minimum.
  EXPECT_EQ(Utils::list_min_elements_value(value, l, 0), std::make_pair(Pairs{{"d", 1}, {"b", 1}}, 1));
  EXPECT_EQ(Utils::list_max_elements_value(value, l, 0), std::make_pair(Pairs{{"e", 3}, {"a", 3}}, 3));
  EXPECT_EQ(Utils::list_min_elements_value(id, Ints{3, 1, 2, 1}, std::int64_t{0}), std::make_pair(Ints{1, 1}, std::int64_t{1}));
  // An empty list gives no elements and hands back the default.
  EXPECT_EQ(Utils::list_min_elements_value(id, Ints{}, std::int64_t{0}), std::make_pair(Ints{}, std::int64_t{0}));
  EXPECT_EQ(Utils::list_max_value(value, l, -1), 3);
  EXPECT_EQ(Utils::list_min_value(value, Pairs{}, -1), -1);
  EXPECT_EQ(Utils::list_max_elements(value, l, 0), (Pairs{{"e", 3}, {"a", 3}}));
  EXPECT_EQ(Utils::list_min_elements(value, l, 0), (Pairs{{"d", 1}, {"b", 1}}));
  // A criterion of the caller's own: the first strict improvement wins, a
  // later tie goes in front.
  const auto by_len = [](const std::string& s) { return static_cast<int>(s.size()); };
  // A negative result means that the first argument is the better one. The lengths are 2, 1, 2: c
  // loses to ab, and de ties with it.
  const auto longer = [](int a, int b) { return a > b ? -1 : (a < b ? 1 : 0); };
  EXPECT_EQ(Utils::list_criterion(by_len, longer, Strings{"ab", "c", "de"}, 0),
            std::make_pair(Strings{"de", "ab"}, 2));
}

TEST(Utils, OptionsAndTables) {
  const std::optional<int> none, three = 3;
  EXPECT_TRUE(Utils::option_equal(std::equal_to<int>(), none, none));
  EXPECT_FALSE(Utils::option_equal(std::equal_to<int>(), none, three));
  EXPECT_TRUE(Utils::option_equal(std::equal_to<int>(), three, std::optional<int>(3)));
  // An empty option sorts before a full one, and two full ones compare by their contents.
  EXPECT_EQ(Utils::option_compare(none, none), 0);
  EXPECT_EQ(Utils::option_compare(none, three), -1);
  EXPECT_EQ(Utils::option_compare(three, none), 1);
  EXPECT_EQ(Utils::option_compare(three, std::optional<int>(5)), -1);
  EXPECT_EQ(Utils::option_value(three), 3);
  EXPECT_EQ(Utils::get_or_fail(three), 3);
  const auto twice = [](int x) { return 2 * x; };
  EXPECT_EQ(Utils::do_or_fail(twice, three), 6);
  EXPECT_EQ(Utils::do_or_fail_with(twice, "gone", three), 6);
  EXPECT_EQ(Utils::do_or_default(twice, -1, three), 6);
  EXPECT_EQ(Utils::do_or_default(twice, -1, none), -1);
  // The value is combined with the initial accumulator, 3 + 10; an empty option returns the
  // accumulator untouched.
  EXPECT_EQ(Utils::option_fold([](int x, int acc) { return x + acc; }, 10, three), 13);
  EXPECT_EQ(Utils::option_fold([](int x, int acc) { return x + acc; }, 10, none), 10);
  EXPECT_EQ(Utils::option_map(twice, three), std::optional<int>(6));
  EXPECT_EQ(Utils::option_map(twice, none), std::nullopt);
  EXPECT_EQ(Utils::get_or_default(7, none), 7);
  int called = 0;
  Utils::do_or_nothing([&](int x) { called += x; }, three);
  Utils::do_or_nothing([&](int x) { called += x; }, none);
  // Only the full option reaches its function: 3 is added once and the empty one adds nothing.
  EXPECT_EQ(called, 3);

  // Returns the rendered exception, which carries its kind as well as its text, so the checks
  // below can tell Invalid_argument from Failure. The empty text means that nothing was thrown.
  const auto message = [](auto&& f) {
    try {
      f();
    } catch (const Message_exception& e) {
      return e.render();
    }
    return std::string();
  };
  EXPECT_EQ(message([&] { Utils::option_value(none); }), "Invalid_argument(\"Utils.option_value\")");
  // get_or_fail reports its error under the name of do_or_fail.
  EXPECT_EQ(message([&] { Utils::get_or_fail(none); }), "Invalid_argument(\"Utils.do_or_fail\")");
  EXPECT_EQ(message([&] { Utils::do_or_fail(twice, none); }), "Invalid_argument(\"Utils.do_or_fail\")");
  // The variant with a caller's message raises a Failure holding that message instead of an
  // Invalid_argument.
  EXPECT_EQ(message([&] { Utils::do_or_fail_with(twice, "no operator", none); }), "Failure(\"no operator\")");

  const std::unordered_map<std::string, int> t{{"a", 1}, {"b", 2}, {"c", 3}};
  // A hash table has no fixed iteration order, so the values are compared without regard to order.
  EXPECT_THAT(Utils::list_of_hashtbl(t), UnorderedElementsAre(1, 2, 3));
  EXPECT_THAT(Utils::hashtbl_filter([](int v) { return v != 2; }, t), UnorderedElementsAre(1, 3));
  EXPECT_EQ(Utils::hashtbl_length(t), 3);
  const std::unordered_multimap<std::string, int> hidden{{"a", 1}, {"a", 2}};
  EXPECT_EQ(Utils::hashtbl_length(hidden), 2);  // every binding counts
  EXPECT_THAT(Utils::list_of_hashtbl(hidden), UnorderedElementsAre(1, 2));
}

// ---------------------------------------------------------------------------
// The tokenizer

namespace {
// Start of the warning; the unread pieces follow it after a colon, each in quotes.
const char* const syntax_warning = "Syntax error; some elements may have been ignored";
// A single group: a letter or underscore, then letters, digits or underscores. The backslashes are
// doubled for the C++ literal.
const char* const identifier = "\\([a-zA-Z_][a-zA-Z0-9_]*\\)";
}  // namespace

// The result pairs one list of group texts per match with a warning, which is empty when the
// matches and the ignored separators account for the whole text.
TEST(UtilsAnalyze, CutsATextIntoGroupLists) {
  const char* const setting = "\\([a-z]+\\)=\\([0-9]+\\)";
  EXPECT_EQ(Utils::analyze("a=1, b=2", setting),
            Utils::Analysis({{"a", "1"}, {"b", "2"}}, ""));
  // The text no match reads is named in the warning, without the
  // separators around it; a single character is enough.
  EXPECT_EQ(Utils::analyze("a=1, ??b=2", setting),
            Utils::Analysis({{"a", "1"}, {"b", "2"}}, syntax_warning + std::string(": \"??\"")));
  EXPECT_EQ(Utils::analyze("a=1, ?b=2", setting).second, syntax_warning + std::string(": \"?\""));
  // Each gap between matches is named on its own, stripped of separators: the "=" after z
  // disappears, as do the blanks and the semicolon.
  EXPECT_EQ(Utils::analyze("x a=1 y; b=2 z=", setting).second, syntax_warning + std::string(": \"x\", \"y\", \"z\""));
  EXPECT_EQ(Utils::analyze("", setting), Utils::Analysis({}, ""));
  EXPECT_EQ(Utils::analyze("x1 y_2\n z", identifier), Utils::Analysis({{"x1"}, {"y_2"}, {"z"}}, ""));
  // These are separators that may stand between matches without a warning.
  EXPECT_EQ(Utils::analyze(" ;, =<>|\\.\n", identifier), Utils::Analysis({}, ""));
  // Tabs are not among the ignored separators.
  EXPECT_EQ(Utils::analyze("\t\t\ta", identifier).second, syntax_warning + std::string(": \"\t\t\t\""));
}

TEST(UtilsAnalyze, ReadsTheDialogPatterns) {
  // There are five groups: the name, then each optional part twice, once with its brackets and
  // once without. Callers can rely on five entries per match, whichever parts are present.
  const char* const reference =
      "\\([a-zA-Z_][a-zA-Z0-9_]*\\)[ \n]*\\(<\\([^>]+\\)>\\)?[ \n]*\\(\\[\\([0-9]+\\)\\]\\)?";
  EXPECT_EQ(Utils::analyze("opn <{1,2};1> [3]", reference),
            Utils::Analysis({{"opn", "<{1,2};1>", "{1,2};1", "[3]", "3"}}, ""));
  // Groups that take no part are empty; a negated bracket crosses lines.
  EXPECT_EQ(Utils::analyze("a b<1\n2>", reference),
            Utils::Analysis({{"a", "", "", "", ""}, {"b", "<1\n2>", "1\n2", "", ""}}, ""));

  // Blanks must follow the first group, so "?!" cannot be read as a lone "?". In "[^]]" the
  // bracket right after the caret is a plain character, and the "*" in the type's class lets char*
  // through.
  const char* const port =
      "\\(\\?\\|!\\|&\\|\\?!\\|!\\?\\)[ \n]+\\([a-zA-Z_][a-zA-Z0-9_*]*\\)[ \n]*\\(\\[\\([^]]+\\)\\]\\)?[ \n]+"
      "\\([a-zA-Z_][a-zA-Z0-9_]*\\)";
  EXPECT_EQ(Utils::analyze("? int i1 ! float[N] o &  char* io ?! int x", port),
            Utils::Analysis({{"?", "int", "", "", "i1"},
                             {"!", "float", "[N]", "N", "o"},
                             {"&", "char*", "", "", "io"},
                             {"?!", "int", "", "", "x"}},
                            ""));

  // The optional prefix keeps its dot, as in "op_add.". The piece is used on both sides of the
  // arrow, which makes four groups per match, with an empty text for a missing prefix.
  const std::string end = "\\([a-zA-Z_][a-zA-Z0-9_*]*\\.\\)?\\([a-zA-Z_][a-zA-Z0-9_*]*\\)";
  EXPECT_EQ(Utils::analyze("op_add.o -> op_sub.a i1->b.x", end + "[ \n\t]*->[ \n\t]*" + end),
            Utils::Analysis({{"op_add.", "o", "op_sub.", "a"}, {"", "i1", "b.", "x"}}, ""));

  const char* const gates = "\\([a-zA-Z_][a-zA-Z0-9_]*\\)[ ]+\\([a-zA-Z_][a-zA-Z0-9_]*\\)";
  EXPECT_EQ(Utils::analyze("x y\nz  w", gates), Utils::Analysis({{"x", "y"}, {"z", "w"}}, ""));
}

TEST(UtilsAnalyze, TranslatesTheClassicSyntax) {
  // ( ) | { } are plain characters; \| is alternation; a leading * is plain.
  EXPECT_EQ(Utils::analyze("f(x)|{y}", "\\(f(x)|{y}\\)").first, (std::vector<Strings>{{"f(x)|{y}"}}));
  // Each alternative gives a match of its own, so ab is cut into two one-letter matches.
  EXPECT_EQ(Utils::analyze("ab", "\\(a\\|b\\)").first, (std::vector<Strings>{{"a"}, {"b"}}));
  EXPECT_EQ(Utils::analyze("*a", "\\(*a\\)").first, (std::vector<Strings>{{"*a"}}));
  // An escaped plus is a plain character, unlike the bare one in the next pattern, which repeats.
  EXPECT_EQ(Utils::analyze("a+b", "\\(a\\+b\\)").first, (std::vector<Strings>{{"a+b"}}));
  // "." does not cross a line; ^ and $ hold at line boundaries only.
  EXPECT_EQ(Utils::analyze("ab\ncd", "\\(.+\\)").first, (std::vector<Strings>{{"ab"}, {"cd"}}));
  // The second ab of the first line is not at a line start and is passed over; the one after the
  // line break matches.
  EXPECT_EQ(Utils::analyze("ab ab\nab", "^\\(ab\\)").first, (std::vector<Strings>{{"ab"}, {"ab"}}));
  // Away from the end of the pattern "$" is plain, and so is "^" away from its start.
  EXPECT_EQ(Utils::analyze("a$b", "\\(a$b\\)").first, (std::vector<Strings>{{"a$b"}}));
  EXPECT_EQ(Utils::analyze("x a^b", "\\(a^b\\)").first, (std::vector<Strings>{{"a^b"}}));
  EXPECT_EQ(Utils::analyze("ab a", "\\(a\\)$").first, (std::vector<Strings>{{"a"}}));
  // Back references count the pattern's own groups.
  EXPECT_EQ(Utils::analyze("x<y>  xaa ab", "[^ ]\\([a-z]\\)\\1").first, (std::vector<Strings>{{"a"}}));
  // The group count is the number of "\(" in the pattern text, even inside
  // brackets; such a group is always empty.
  EXPECT_EQ(Utils::analyze("a(", "\\([a-z]\\)[\\(]").first, (std::vector<Strings>{{"a", ""}}));
  // What a match reads is read once, however many groups hold it: the
  // character after the match is still named.
  EXPECT_EQ(Utils::analyze("abc", "\\(a\\(bc\\)\\)").second, "");
  // The match covers abc, so only d is left to name, although bc is held by two groups.
  EXPECT_EQ(Utils::analyze("abcd", "\\(a\\(bc\\)\\)").second, syntax_warning + std::string(": \"d\""));
}

TEST(UtilsAnalyze, StopsOnEmptyMatchesAndKeepsBytes) {
  // A pattern that can match the empty text ends the scan at its first empty
  // match instead of repeating forever.
  EXPECT_EQ(Utils::analyze("ab 12", "\\([a-z]*\\)").first, (std::vector<Strings>{{"ab"}, {""}}));
  // Even an empty text gives one match when the pattern accepts emptiness, unlike the
  // identifier-like patterns, which give none.
  EXPECT_EQ(Utils::analyze("", "\\(x*\\)").first, (std::vector<Strings>{{""}}));
  // NUL bytes and bytes above 127 are plain text.
  const std::string text("a\0b \xc3\xa9", 6);
  // The text was built with an explicit length of 6, since a plain literal would end at the NUL.
  // The first match holds three bytes, the second the two bytes after the blank.
  EXPECT_EQ(Utils::analyze(text, "\\([^ ]+\\)").first,
            (std::vector<Strings>{{std::string("a\0b", 3)}, {"\xc3\xa9"}}));
}

TEST(UtilsAnalyze, ReadsBytesWhateverTheLocale) {
  const Test_support::locale_guard utf8(LC_ALL, {"C.UTF-8", "C.utf8"});
  // An empty name means that neither locale could be set on this machine, so there is nothing to
  // test.
  if (utf8.name().empty()) GTEST_SKIP() << "no UTF-8 locale";
  const auto r = Utils::analyze("\xc3\xa9\xff", "\\(.\\)");
  // The first two bytes form one UTF-8 character and the third is not valid UTF-8, yet "." takes
  // one byte each time and gives three matches.
  EXPECT_EQ(r.first, (std::vector<Strings>{{"\xc3"}, {"\xa9"}, {"\xff"}}));
}

TEST(UtilsAnalyze, RefusesMalformedPatterns) {
  // In order: a group never closed, a close without an opening, an open bracket, a reference to a
  // second group that does not exist, and repetition bounds in the wrong order.
  for (const char* p : {"\\(a", "a\\)", "[a-z", "\\(a\\)\\2", "a\\{2,1\\}"})
    EXPECT_THROW(Utils::analyze("abc", p), Invalid_argument) << p;
  // A NUL byte is accepted in the text but not in the pattern. The explicit length matters: as a
  // bare literal the pattern would shrink to "a", which is valid.
  EXPECT_THROW(Utils::analyze("abc", std::string("a\0b", 3)), Invalid_argument);
}

TEST(UtilsAnalyze, LongTextsNeedNoDeepStack) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "name" + std::to_string(i) + " = " + std::to_string(i) + "; ";
  const auto [matches, warning] =
      Utils::analyze(text, "\\([a-zA-Z_][a-zA-Z0-9_]*\\)[ \n]*=[ \n]*\\([^; \n]*\\)");
  // An ASSERT, because back() on an empty list would be undefined.
  ASSERT_EQ(matches.size(), 5000u);
  EXPECT_EQ(matches.back(), (Strings{"name4999", "4999"}));
  EXPECT_EQ(warning, "");
  // One match spanning a long text.
  const std::string long_word(100000, 'x');
  // The starred group repeats 100000 times within one match, so a matcher that recursed for each
  // repetition would need a stack just as deep.
  EXPECT_EQ(Utils::analyze(long_word, "\\(\\(x\\|y\\)*\\)").first.at(0).at(0).size(), long_word.size());
}
