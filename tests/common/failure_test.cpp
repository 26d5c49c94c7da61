/*
 * Pins the two texts an exception gives: render, with the name and its arguments in parentheses,
 * and the plain message from what and exception_text.
 */
#include "common/failure.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {
class Two_args : public Exception {
 public:
  std::string name() const override { return "Unit.Two_args"; }
  std::vector<Arg> args() const override { return {Arg::text("a"), Arg::number(-3), Arg::other()}; }
};
}  // namespace

TEST(Failure, RendersNameAndArgumentsForTheTopLevel) {
  EXPECT_EQ(Failure("\nERROR: no file").render(), "Failure(\"\nERROR: no file\")");
  EXPECT_EQ(Invalid_argument("Utils.option_value").render(), "Invalid_argument(\"Utils.option_value\")");
  EXPECT_EQ(Not_found().render(), "Not_found");
  // Text is quoted, a number stays bare and Arg::other shows as an underscore; Not_found above has
  // no arguments, so no parentheses.
  EXPECT_EQ(Two_args().render(), "Unit.Two_args(\"a\", -3, _)");
  EXPECT_EQ(exception_render(std::runtime_error("x")), "Failure(\"x\")");
}

TEST(Failure, MessageIsTheTextUsersRead) {
  EXPECT_STREQ(Failure("boom").what(), "boom");
  EXPECT_EQ(exception_text(Failure("boom")), "boom");
  EXPECT_EQ(exception_text(Not_found()), "Not_found");
}
