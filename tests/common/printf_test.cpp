#include "common/printf.hpp"

#include <clocale>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "common/failure.hpp"

TEST(Printf, FormatsEachConversionLikeC) {
  EXPECT_EQ(Printf::sprintf("Internal error [%s %s]", "boom", "Schedule.schedule"),
            "Internal error [boom Schedule.schedule]");
  EXPECT_EQ(Printf::sprintf("%.12g", 1e20), "1e+20");
  EXPECT_EQ(Printf::sprintf("%.12g", 1.0 / 3.0), "0.333333333333");
  EXPECT_EQ(Printf::sprintf("%d-%02d-%02d", 2006, 3, 7), "2006-03-07");
  EXPECT_EQ(Printf::sprintf("%d", std::int64_t{-4611686018427387904}), "-4611686018427387904");
  EXPECT_EQ(Printf::sprintf("%5s|%-4d|%c|%x|%%", "ab", 7, 'z', 255), "   ab|7   |z|ff|%");
  EXPECT_EQ(Printf::sprintf("%.2f second(s)", 1.5), "1.50 second(s)");
  EXPECT_EQ(Printf::sprintf("no conversion"), "no conversion");
  EXPECT_EQ(Printf::sprintf("%s", std::string(300, 'x')), std::string(300, 'x'));
  EXPECT_EQ(Printf::sprintf("%.3f", 1e200).substr(0, 3), "999");  // longer than the first buffer
  EXPECT_GT(Printf::sprintf("%.3f", 1e200).size(), 200u);
}

TEST(Printf, RefusesMismatchedConversions) {
  EXPECT_THROW(Printf::sprintf("%d", "text"), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("%s", 3), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("%f", 3), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("%s %s", "one"), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("%s", "one", "two"), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("%n", 1), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("%*d", 1, 2), Invalid_argument);
  EXPECT_THROW(Printf::sprintf("trailing %"), Invalid_argument);
}

TEST(Printf, FloatsIgnoreTheProcessLocale) {
  const char* had = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = had ? had : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
    GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(Printf::sprintf("%.12g", 2.5), "2.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Printf, ConversionsListsTheConversionCharacters) {
  EXPECT_EQ(Printf::conversions("%5d and %s, 100%%"), "ds%");
  EXPECT_EQ(Printf::conversions("none"), "");
}
