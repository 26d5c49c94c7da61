// Conditions of the definition model.
//
// A conditioned definition has one body per value of a conditioning input
// port; the condition of a body is that (port, value) pair.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "common/nport.hpp"

namespace Cond {

struct cond {
  Nport::nport port;
  std::int64_t value = 0;
};

// The ports by `Nport::compare`, then the values; -1, 0 or 1.
int compare(const cond& c1, const cond& c2);
// `compare` gives 0.
bool equal(const cond& c1, const cond& c2);
// The same port content (`Nport::same_content`) and the same value: the test
// by which a definition finds the body of a condition.
bool same(const cond& c1, const cond& c2);
// The port name, " = ", the value in decimal: "c = 2".
std::string to_string(const Nport::nport& port, std::int64_t value);
std::string to_string(const cond& c);

inline bool operator==(const cond& a, const cond& b) { return compare(a, b) == 0; }
inline std::weak_ordering operator<=>(const cond& a, const cond& b) {
  const int c = compare(a, b);
  return c < 0 ? std::weak_ordering::less : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

}  // namespace Cond
