// The leaf types of the application model that the definition model shares:
// code-generation phases, optional 2-D canvas positions and the range carried
// by a delay. The application model (application/types.hpp) adds the rest of
// its types to this namespace.
#pragma once

#include <compare>
#include <cstdint>
#include <utility>
#include <variant>

#include "common/symbolic.hpp"

namespace Types {

// The phases of generated code in which a definition's code runs; values
// compare and sort by this order.
enum class code_generation_phase { Init, Trans, Loop, End };

// No position given.
struct No_coord {
  auto operator<=>(const No_coord&) const = default;
};
// A position or size in integer canvas units.
struct Coord2d {
  std::int64_t x = 0;
  std::int64_t y = 0;
  auto operator<=>(const Coord2d&) const = default;
};
// An optional 2-D position or size.
using coord2d = std::variant<No_coord, Coord2d>;

// The range of a delay: a pair of parameter expressions, written "[lo..hi]".
using delay_range = std::pair<Symbolic::expression, Symbolic::expression>;

}  // namespace Types
