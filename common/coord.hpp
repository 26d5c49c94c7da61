// Conversion of optional canvas positions.
#pragma once

#include <cstdint>
#include <utility>

#include "common/types.hpp"

namespace Coord {

// The position when present, (0, 0) when absent.
inline std::pair<std::int64_t, std::int64_t> pos_of_coord2d(const Types::coord2d& c) {
  if (const auto* p = std::get_if<Types::Coord2d>(&c)) return {p->x, p->y};
  return {0, 0};
}

}  // namespace Coord
