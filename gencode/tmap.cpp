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
  auto order = std::make_shared<std::vector<std::uint32_t>>(n);
  for (std::size_t i = 0; i < n; ++i) (*order)[i] = static_cast<std::uint32_t>(i);
  if (impl == implementation::patricia)
    std::sort(order->begin(), order->end(), [](std::uint32_t a, std::uint32_t b) {
      return bit_reversed(std::uint64_t{a} + 1) < bit_reversed(std::uint64_t{b} + 1);
    });
  return order;
}

}  // namespace detail

}  // namespace Tmap
