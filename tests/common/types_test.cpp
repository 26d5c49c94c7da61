/*
 * Pins the three-way order of phases and of optional coordinates, and the pair of integers that a
 * coordinate turns into.
 */
#include "common/coord.hpp"
#include "common/types.hpp"

#include <gtest/gtest.h>

#include "common/compare.hpp"

TEST(Types, PhasesAndPositionsOrderAsDeclared) {
  using Types::code_generation_phase;
  EXPECT_LT(Utils::compare(code_generation_phase::Init, code_generation_phase::Trans), 0);
  EXPECT_LT(Utils::compare(code_generation_phase::Loop, code_generation_phase::End), 0);
  const Types::coord2d none = Types::No_coord{};
  const Types::coord2d here = Types::Coord2d{3, -4};
  // Absence sorts before a real position.
  EXPECT_LT(Utils::compare(none, here), 0);
  // A missing coordinate raises nothing: it becomes (0, 0).
  EXPECT_EQ(Coord::pos_of_coord2d(none), (std::pair<std::int64_t, std::int64_t>{0, 0}));
  EXPECT_EQ(Coord::pos_of_coord2d(here), (std::pair<std::int64_t, std::int64_t>{3, -4}));
}
