// The system's generic total order: values are compared by their contents,
// field by field and element by element (texts byte by byte, sequences
// element-wise with a shorter prefix first, absent optionals before present
// ones, variants by alternative and then by value).
//
// Record types take part by declaring a defaulted `operator<=>` (fields in
// their declared order) or by writing one by hand where another order is
// wanted. Floating-point NaN sorts after every number and equal to itself,
// so sorting stays well defined.
#pragma once

#include <cmath>
#include <compare>
#include <concepts>
#include <type_traits>

namespace Utils {

namespace detail {
inline int from_ordering(std::strong_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); }
inline int from_ordering(std::weak_ordering o) { return o < 0 ? -1 : (o > 0 ? 1 : 0); }
inline int from_ordering(std::partial_ordering o) {
  if (o == std::partial_ordering::unordered) return 0;
  return o < 0 ? -1 : (o > 0 ? 1 : 0);
}
}  // namespace detail

// Three-way comparison: negative, 0 or positive (exactly -1, 0, 1).
template <class T>
int compare(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
  } else if constexpr (std::three_way_comparable<T>) {
    return detail::from_ordering(a <=> b);
  } else {
    return a < b ? -1 : (b < a ? 1 : 0);
  }
}

// Structural equality: the generic order finds the two values equal.
template <class T>
bool equal(const T& a, const T& b) {
  return compare(a, b) == 0;
}

// A function object for the generic order, usable as a set or map order.
struct Compare {
  template <class T>
  int operator()(const T& a, const T& b) const {
    return compare(a, b);
  }
};

// A strict weak order for standard containers and algorithms.
struct Less {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    return compare(a, b) < 0;
  }
};

}  // namespace Utils
