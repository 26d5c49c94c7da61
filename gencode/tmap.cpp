#include "gencode/tmap.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace Tmap {

namespace {
std::optional<implementation>& selection() {
  static std::optional<implementation> cell;
  return cell;
}
}  // namespace

implementation implementation_of_environment() {
  return std::getenv("TMAP_ARRAY") != nullptr ? implementation::array : implementation::patricia;
}

implementation selected() {
  if (!selection()) selection() = implementation_of_environment();
  return *selection();
}

void select(implementation impl) { selection() = impl; }

void init() { selection() = implementation_of_environment(); }

namespace detail {

std::shared_ptr<const std::vector<std::uint32_t>> flat_order(implementation impl, std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw Failure("Tmap.add: no id left");
  auto order = std::make_shared<std::vector<std::uint32_t>>();
  order->reserve(n);
  if (n == 0) return order;
  if (impl == implementation::array) {
    for (std::size_t i = 0; i < n; ++i) order->push_back(static_cast<std::uint32_t>(i));
    return order;
  }
  // The keys 1 .. n fit in `width` bits, so their order by bit-reversed value
  // is that of their reversal within `width` bits: the keys met when r
  // counts from 0 to 2^width - 1 and the key is the reversal of r.
  int width = 0;
  while (width < 64 && (std::uint64_t{1} << width) <= n) ++width;
  for (std::uint64_t r = 0; r < (std::uint64_t{1} << width); ++r) {
    const std::uint64_t k = bit_reversed(r) >> (64 - width);
    if (k >= 1 && k <= n) order->push_back(static_cast<std::uint32_t>(k - 1));
  }
  return order;
}

}  // namespace detail

}  // namespace Tmap
