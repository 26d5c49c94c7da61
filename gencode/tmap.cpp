#include "gencode/tmap.hpp"

#include <cstdlib>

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

}  // namespace Tmap
