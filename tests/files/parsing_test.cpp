#include "files/parsing.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <clocale>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/failure.hpp"
#include "support/guards.hpp"
#include "support/scratch.hpp"

namespace {

TEST(Parsing_lexbuf, AdvanceCountsNewlines) {
  Parsing::lexbuf b("ab\ncd\r\n\n", 5);
  EXPECT_EQ(b.peek(), 'a');
  EXPECT_EQ(b.peek(8), -1);
  b.advance(3);
  EXPECT_EQ(b.line(), 6);
  EXPECT_EQ(b.since(1), "b\n");
  b.advance(5);
  EXPECT_EQ(b.line(), 8);
  EXPECT_TRUE(b.at_end());
  EXPECT_THROW(b.advance(), Invalid_argument);
  b.set_line(1);
  EXPECT_EQ(b.line(), 1);
}

TEST(Parsing_lexbuf, BackUncountsNewlines) {
  Parsing::lexbuf b("a\nb\n<-", 1);
  b.advance(6);
  EXPECT_EQ(b.line(), 3);
  b.back(1);
  EXPECT_EQ(b.peek(), '-');
  b.back(2);
  EXPECT_EQ(b.line(), 2);
  EXPECT_EQ(b.peek(), '\n');
  b.back(2);
  EXPECT_EQ(b.line(), 1);
  EXPECT_THROW(b.back(2), Invalid_argument);
  b.back(1);
  EXPECT_EQ(b.pos(), 0u);
  EXPECT_EQ(b.line(), 1);
}

TEST(Parsing_lexbuf, OfFile) {
  const std::string dir = Test_support::scratch_dir("lexbuf");
  const std::string file = dir + "/lexbuf_of_file.cvn";
  {
    std::ofstream out(file, std::ios::binary);
    out << std::string("a\0b\n", 4);
  }
  Parsing::lexbuf b = Parsing::lexbuf::of_file(file);
  EXPECT_EQ(b.text(), std::string("a\0b\n", 4));
  EXPECT_EQ(b.line(), 1);

  const std::string missing = dir + "/no such file.cvn";
  try {
    Parsing::lexbuf::of_file(missing);
    FAIL();
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.msg(), missing + ": No such file or directory");
  }
  EXPECT_THROW(Parsing::lexbuf::of_file(dir), Sys_error);  // a directory
}

// The text is read whole whatever the size the file reports: empty, larger
// than one read, exactly the size of the first room, and a file whose size
// reads 0 though it has a text (as those of /proc).
TEST(Parsing_lexbuf, OfFileSizes) {
  const std::string dir = Test_support::scratch_dir("lexbuf_sizes");
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{200001}}) {
    std::string text(n, 'x');
    for (std::size_t i = 0; i < n; i += 97) text[i] = '\n';
    const std::string file = dir + "/f" + std::to_string(n);
    std::ofstream(file, std::ios::binary) << text;
    const Parsing::lexbuf b = Parsing::lexbuf::of_file(file);
    EXPECT_EQ(b.text(), text) << n;
  }
  const Parsing::lexbuf proc = Parsing::lexbuf::of_file("/proc/self/status");
  const std::string_view status = proc.text();
  EXPECT_NE(status.find("Name:"), std::string::npos);
  EXPECT_EQ(status.back(), '\n');
}

TEST(Parsing, FloatOfLexeme) {
  EXPECT_EQ(Parsing::float_of_lexeme("-1.5e2"), -150.0);
  EXPECT_EQ(Parsing::float_of_lexeme("12."), 12.0);
  EXPECT_EQ(Parsing::float_of_lexeme("1e999"), HUGE_VAL);
  EXPECT_EQ(Parsing::float_of_lexeme("1e-999"), 0.0);
  EXPECT_EQ(Parsing::float_of_lexeme(std::string(400, '9')), HUGE_VAL);
  EXPECT_THROW(Parsing::float_of_lexeme("2,5"), Invalid_argument);
}

// Short decimals are read without strtod: their values must be strtod's to
// the bit, sign of zero included, on every form the lexers give (sign,
// digits, point, fraction) and around the 15-digit bound.
TEST(Parsing, FloatOfLexemeShortDecimalsAreStrtods) {
  std::mt19937_64 random(7);
  std::vector<std::string> lexemes = {"0", "-0", "+0", "0.", "-0.0", "12.", "007", "0.1", "0.3", "-2.675",
                                      "999999999999999", "9999999999999999", "0.000000000000001",
                                      "123456789.012345", "1234567890.123456", "9007199254740993"};
  const auto digits = [&](std::size_t n) {
    std::string d;
    for (std::size_t i = 0; i < n; ++i) d += static_cast<char>('0' + random() % 10);
    return d;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string l = random() % 3 == 0 ? (random() % 2 == 0 ? "-" : "+") : "";
    l += digits(1 + random() % 12);
    if (random() % 2 == 0) l += "." + digits(random() % 9);
    lexemes.push_back(l);
  }
  for (const std::string& l : lexemes) {
    const double expected = std::strtod(l.c_str(), nullptr);
    const double got = Parsing::float_of_lexeme(l);
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << l;
  }
}

// Under a locale whose decimal point is a comma (the test setup installs
// one), numbers are still read with a point.
TEST(Parsing, FloatOfLexemeIgnoresTheLocale) {
  const Test_support::locale_guard comma(LC_NUMERIC, Test_support::comma_locales);
  if (comma.name().empty()) GTEST_SKIP() << "no locale with a decimal comma installed (scripts/install-deps makes one)";
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  EXPECT_EQ(Parsing::float_of_lexeme("2.5"), 2.5);
  EXPECT_EQ(Parsing::float_of_lexeme("-1.5e2"), -150.0);
  EXPECT_THROW(Parsing::float_of_lexeme("2,5"), Invalid_argument);
}

}  // namespace
