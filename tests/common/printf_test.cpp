/*
 * Checks the text Printf::sprintf builds for formats and arguments that fit each other, and the
 * Invalid_argument it raises when they don't. A further case puts a comma locale in force to show
 * that floats keep their point, and the last reads a format back as the characters of its
 * conversions.
 */
#include "common/printf.hpp"

#include <clocale>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "support/guards.hpp"

TEST(Printf, FormatsEachConversionLikeC) {
  EXPECT_EQ(Printf::sprintf("Internal error [%s %s]", "boom", "Schedule.schedule"),
            "Internal error [boom Schedule.schedule]");
  EXPECT_EQ(Printf::sprintf("%.12g", 1e20), "1e+20");
  EXPECT_EQ(Printf::sprintf("%.12g", 1.0 / 3.0), "0.333333333333");
  EXPECT_EQ(Printf::sprintf("%d-%02d-%02d", 2006, 3, 7), "2006-03-07");
  // The value is -2^62, so a plain %d has to take a 64-bit argument whole, without a length
  // modifier.
  EXPECT_EQ(Printf::sprintf("%d", std::int64_t{-4611686018427387904}), "-4611686018427387904");
  EXPECT_EQ(Printf::sprintf("%5s|%-4d|%c|%x|%%", "ab", 7, 'z', 255), "   ab|7   |z|ff|%");
  EXPECT_EQ(Printf::sprintf("%.2f second(s)", 1.5), "1.50 second(s)");
  EXPECT_EQ(Printf::sprintf("no conversion"), "no conversion");
  EXPECT_EQ(Printf::sprintf("%s", std::string(300, 'x')), std::string(300, 'x'));
  // The double nearest 1e200 lies just below it, so the digits start with 999 and not with 1000.
  EXPECT_EQ(Printf::sprintf("%.3f", 1e200).substr(0, 3), "999");  // longer than the first buffer
  EXPECT_GT(Printf::sprintf("%.3f", 1e200).size(), 200u);
}

TEST(Printf, RefusesMismatchedConversions) {
  EXPECT_THROW(Printf::sprintf("%d", "text"), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("%s", 3), Invalid_argument);
  // An int is not converted to a double for %f.
  EXPECT_THROW(Printf::sprintf("%f", 3), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("%s %s", "one"), Invalid_argument);
  // A surplus argument is refused just like a missing one.
  EXPECT_THROW(Printf::sprintf("%s", "one", "two"), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("%n", 1), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("%*d", 1, 2), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("trailing %"), Invalid_argument);
}

// Under a locale whose decimal point is a comma (the test setup installs
// one), floats are still written with a point.
TEST(Printf, FloatsIgnoreTheProcessLocale) {
  const Test_support::locale_guard comma(LC_NUMERIC, Test_support::comma_locales);
  if (comma.name().empty()) GTEST_SKIP() << "no locale with a decimal comma installed (scripts/install-deps makes one)";
  // Without a comma really in force the checks below would pass and prove nothing.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  EXPECT_EQ(Printf::sprintf("%.12g", 2.5), "2.5");
  EXPECT_EQ(Printf::sprintf("%.2f second(s)", 1.5), "1.50 second(s)");
  EXPECT_EQ(Printf::sprintf("%g|%e", 0.25, 1.5), "0.25|1.500000e+00");
}

TEST(Printf, ConversionsListsTheConversionCharacters) {
  // The width 5 is skipped, and %% counts as a conversion of its own.
  EXPECT_EQ(Printf::conversions("%5d and %s, 100%%"), "ds%");
  EXPECT_EQ(Printf::conversions("none"), "");
}
