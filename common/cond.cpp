/*
 * Orders, matches and prints conditions, leaving the port part to Nport: compare and equal use its
 * order, same uses its content test.
 */
#include "common/cond.hpp"

namespace Cond {

int compare(const cond& c1, const cond& c2) {
  const int c = Nport::compare(c1.port, c2.port);
  if (c != 0) return c;
  // Compared rather than subtracted, since the difference of two 64-bit values can overflow.
  return c1.value < c2.value ? -1 : (c1.value > c2.value ? 1 : 0);
}

bool equal(const cond& c1, const cond& c2) { return compare(c1, c2) == 0; }

bool same(const cond& c1, const cond& c2) {
  return c1.value == c2.value && Nport::same_content(c1.port, c2.port);
}

std::string to_string(const Nport::nport& port, std::int64_t value) {
  return port->name + " = " + std::to_string(value);
}

std::string to_string(const cond& c) { return to_string(c.port, c.value); }

}  // namespace Cond
