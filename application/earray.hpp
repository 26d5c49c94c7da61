// Extensible arrays: a growable array of any element type. Elements are
// appended at the end, read and replaced by index, inserted, searched,
// folded and copied.
//
// The array keeps a backing store of `slots` elements of which the first
// `count` are in use; the others are spare. When an append finds no spare
// slot the store grows by `step` slots, all filled with the appended element
// (so no default value of the element type is needed). The store itself is a
// std::vector, whose capacity grows geometrically, so a long run of appends
// stays linear whatever the step.
//
// Index failures are `Invalid_argument` ("index out of bounds", "Index too
// big to insert in this ext_array"); `find` raises `Not_found`. A failing
// call leaves the array unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/failure.hpp"

namespace Earray {

inline constexpr std::int64_t default_step = 256;

template <class T>
struct earray {
  std::vector<T> data;     // the backing store: elements in use, then spare slots
  std::int64_t count = 0;  // the number of elements in use
  std::int64_t step = default_step;

  // A second name of `Earray::get`.
  const T& operator[](std::int64_t i) const;
};

namespace detail {
inline void check_index(std::int64_t i, std::int64_t count) {
  if (i < 0 || i >= count) throw Invalid_argument("index out of bounds");
}
inline std::size_t at(std::int64_t i) { return static_cast<std::size_t>(i); }
}  // namespace detail

// An empty array that grows by `step` slots. A step below 1 could never
// make room for an element: Invalid_argument("Earray.create").
template <class T>
earray<T> create(std::int64_t step = default_step) {
  if (step < 1) throw Invalid_argument("Earray.create");
  earray<T> a;
  a.step = step;
  return a;
}

// The number of elements in use.
template <class T>
std::int64_t length(const earray<T>& a) {
  return a.count;
}

// The size of the backing store, spare slots included.
template <class T>
std::int64_t slots(const earray<T>& a) {
  return static_cast<std::int64_t>(a.data.size());
}

// Nothing when the index designates an element in use; otherwise
// Invalid_argument("index out of bounds"). A negative index fails too.
template <class T>
void check_bound(const earray<T>& a, std::int64_t i) {
  detail::check_index(i, a.count);
}

// Appends the element; returns its index.
template <class T>
std::int64_t add(earray<T>& a, T x) {
  if (a.count < slots(a)) {
    a.data[detail::at(a.count)] = std::move(x);
  } else {
    a.data.insert(a.data.end(), detail::at(a.step), x);
  }
  return a.count++;
}

template <class T>
const T& get(const earray<T>& a, std::int64_t i) {
  detail::check_index(i, a.count);
  return a.data[detail::at(i)];
}

template <class T>
const T& earray<T>::operator[](std::int64_t i) const {
  return Earray::get(*this, i);
}

template <class T>
void set(earray<T>& a, std::int64_t i, T x) {
  detail::check_index(i, a.count);
  a.data[detail::at(i)] = std::move(x);
}

// The index of the first element satisfying the predicate; Not_found when
// none does.
template <class T, class P>
std::int64_t find(const earray<T>& a, P p) {
  for (std::int64_t i = 0; i < a.count; ++i)
    if (p(a.data[detail::at(i)])) return i;
  throw Not_found();
}

// Inserts the element before index i; i equal to the count appends. Past an
// insertion in the middle the store holds no spare slot.
template <class T>
void insert(earray<T>& a, std::int64_t i, T x) {
  if (i > a.count) throw Invalid_argument("Index too big to insert in this ext_array");
  if (i < 0) throw Invalid_argument("index out of bounds");
  if (i == a.count) {
    add(a, std::move(x));
    return;
  }
  a.data.erase(a.data.begin() + static_cast<std::ptrdiff_t>(a.count), a.data.end());
  a.data.insert(a.data.begin() + static_cast<std::ptrdiff_t>(i), std::move(x));
  ++a.count;
}

// f(element), from index 0 upward.
template <class F, class T>
void iter(F f, const earray<T>& a) {
  for (std::int64_t i = 0; i < a.count; ++i) f(a.data[detail::at(i)]);
}

// f(index, element), from index 0 upward.
template <class F, class T>
void iteri(F f, const earray<T>& a) {
  for (std::int64_t i = 0; i < a.count; ++i) f(i, a.data[detail::at(i)]);
}

// f(... f(f(init, e0), e1) ..., en-1).
template <class F, class A, class T>
A fold_left(F f, A init, const earray<T>& a) {
  for (std::int64_t i = 0; i < a.count; ++i) init = f(std::move(init), a.data[detail::at(i)]);
  return init;
}

// f(e0, f(e1, ... f(en-1, init))).
template <class F, class T, class A>
A fold_right(F f, const earray<T>& a, A init) {
  for (std::int64_t i = a.count - 1; i >= 0; --i) init = f(a.data[detail::at(i)], std::move(init));
  return init;
}

// As `fold_left`, with f(accumulator, index, element).
template <class F, class A, class T>
A fold_lefti(F f, A init, const earray<T>& a) {
  for (std::int64_t i = 0; i < a.count; ++i) init = f(std::move(init), i, a.data[detail::at(i)]);
  return init;
}

// As `fold_right`, with f(index, element, accumulator).
template <class F, class T, class A>
A fold_righti(F f, const earray<T>& a, A init) {
  for (std::int64_t i = a.count - 1; i >= 0; --i) init = f(i, a.data[detail::at(i)], std::move(init));
  return init;
}

// The elements in use, in a new vector.
template <class T>
std::vector<T> to_array(const earray<T>& a) {
  return std::vector<T>(a.data.begin(), a.data.begin() + static_cast<std::ptrdiff_t>(a.count));
}

// The images f(index, element) of the elements in use, as a list.
template <class F, class T>
auto mapi_as_list(F f, const earray<T>& a) {
  using U = std::invoke_result_t<F&, std::int64_t, const T&>;
  std::vector<U> out;
  out.reserve(detail::at(a.count));
  for (std::int64_t i = 0; i < a.count; ++i) out.push_back(f(i, a.data[detail::at(i)]));
  return out;
}

// The same images in a new extensible array with the same count and step.
template <class F, class T>
auto mapi(F f, const earray<T>& a) {
  using U = std::invoke_result_t<F&, std::int64_t, const T&>;
  earray<U> out;
  out.data = mapi_as_list(f, a);
  out.count = a.count;
  out.step = a.step;
  return out;
}

// A new array whose store is the image of the whole store (spare slots
// included) by the copy function, or a plain copy without one; same count
// and step.
template <class T>
earray<T> copy(const std::optional<std::function<T(const T&)>>& copy_element, const earray<T>& a) {
  earray<T> out;
  out.count = a.count;
  out.step = a.step;
  if (!copy_element) {
    out.data = a.data;
  } else {
    out.data.reserve(a.data.size());
    for (const T& x : a.data) out.data.push_back((*copy_element)(x));
  }
  return out;
}
template <class T>
earray<T> copy(const earray<T>& a) {
  return copy<T>(std::nullopt, a);
}

// The identity on integers, a ready-made copy function for arrays of
// integers. (`int` is a C++ keyword.)
inline std::int64_t int_(std::int64_t x) { return x; }

// Returns its second operand: sequences two expressions where one is
// expected.
template <class A, class B>
B second(const A&, B b) {
  return b;
}

}  // namespace Earray
