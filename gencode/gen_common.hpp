// Small helpers shared by every stage of the macro-executive generator:
// printing of table keys and operation ids in debug texts, key equality,
// list operations that treat lists as sets under a chosen equality, the
// extremes of a list, and the writing of a finished text.
//
// Operations on lists as sets take the equality last, defaulted to the
// structural equality (`Utils::Equal`); it is always called as eq(x, y) with
// x the element looked for. Lists are std::vector; these operations are
// quadratic under an arbitrary equality and are meant for the short lists of
// the generator (conditions, consumers, operators of a medium).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/compare.hpp"
#include "common/failure.hpp"
#include "common/utils.hpp"
#include "gencode/tmap.hpp"

namespace Gen_common {

// ---------------------------------------------------------------------------
// Printing

// n spaces (none for n <= 0).
std::string margin(std::int64_t n);
// "[12]" for the key 12.
std::string string_key(Tmap::key k);
// The keys' texts joined with "; " ("" for none).
std::string string_keys(const std::vector<Tmap::key>& keys);
// "[7]" for the operation 7 of the adequation graph; joined with "; ".
std::string string_adeq_id(std::int64_t id);
std::string string_adeq_ids(const std::vector<std::int64_t>& ids);

// ---------------------------------------------------------------------------
// Keys

bool equal_key(Tmap::key a, Tmap::key b);
// Both present and equal; false when either is absent, both included.
bool equal_opt_key(const std::optional<Tmap::key>& a, const std::optional<Tmap::key>& b);

// A hash of several values combined in order, for the keys of the look-up
// indexes the models keep beside their tables.
template <class... T>
std::size_t hash_values(const T&... values) {
  std::size_t h = 0;
  ((h ^= std::hash<T>{}(values) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)), ...);
  return h;
}

// The records of a table by key, for look-ups in constant time where the
// table's own look-up walks its tree. It points into the table, which must
// outlive it (the indexes keep a copy of their table: copies share the
// records). An absent key raises the table's Not_found.
template <class V>
class records_by_key {
 public:
  explicit records_by_key(const Tmap::table<V>& t) : by_key_(static_cast<std::size_t>(t.last_id()) + 1, nullptr) {
    t.iter_until([&](Tmap::key k, const V& v) {
      by_key_[static_cast<std::size_t>(k)] = &v;
      return false;
    });
  }
  const V& at(Tmap::key k) const {
    if (k < 0 || static_cast<std::size_t>(k) >= by_key_.size() || by_key_[static_cast<std::size_t>(k)] == nullptr)
      throw Not_found();
    return *by_key_[static_cast<std::size_t>(k)];
  }

 private:
  std::vector<const V*> by_key_;
};

// The value bound to the key in a map of an index, if any.
template <class Map, class Key>
std::optional<typename Map::mapped_type> find_value(const Map& map, const Key& k) {
  const auto it = map.find(k);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// The list bound to the key in a map of an index; an empty list when none.
template <class Map, class Key>
const typename Map::mapped_type& list_at(const Map& map, const Key& k) {
  static const typename Map::mapped_type none;
  const auto it = map.find(k);
  return it == map.end() ? none : it->second;
}

// ---------------------------------------------------------------------------
// Lists as sets

template <class T>
bool empty_list(const std::vector<T>& l) {
  return l.empty();
}

// Some y of l has eq(x, y).
template <class T, class Eq = Utils::Equal>
bool is_member(const T& x, const std::vector<T>& l, Eq eq = {}) {
  for (const T& y : l)
    if (eq(x, y)) return true;
  return false;
}

// Every element of l1 is a member of l2 (true for an empty l1).
template <class T, class Eq = Utils::Equal>
bool are_member(const std::vector<T>& l1, const std::vector<T>& l2, Eq eq = {}) {
  for (const T& x : l1)
    if (!is_member(x, l2, eq)) return false;
  return true;
}

// The same elements, whatever their order and repetitions.
template <class T, class Eq = Utils::Equal>
bool equal_list(const std::vector<T>& l1, const std::vector<T>& l2, Eq eq = {}) {
  return are_member(l1, l2, eq) && are_member(l2, l1, eq);
}

// l without repetitions: the first occurrence of each element, in order.
template <class T, class Eq = Utils::Equal>
std::vector<T> remove_doubles(const std::vector<T>& l, Eq eq = {}) {
  std::vector<T> kept;
  for (const T& x : l)
    if (!is_member(x, kept, eq)) kept.push_back(x);
  return kept;
}

// The elements of b that are not members of a, in the order of b.
template <class T, class Eq = Utils::Equal>
std::vector<T> remove_list(const std::vector<T>& a, const std::vector<T>& b, Eq eq = {}) {
  std::vector<T> out;
  for (const T& x : b)
    if (!is_member(x, a, eq)) out.push_back(x);
  return out;
}

// [] when either list is empty; otherwise the elements of l1 followed by l2
// that are members of both, each kept once at its first occurrence.
template <class T, class Eq = Utils::Equal>
std::vector<T> intersection_list(const std::vector<T>& l1, const std::vector<T>& l2, Eq eq = {}) {
  if (l1.empty() || l2.empty()) return {};
  std::vector<T> both;
  for (const auto* l : {&l1, &l2})
    for (const T& x : *l)
      if (is_member(x, l1, eq) && is_member(x, l2, eq)) both.push_back(x);
  return remove_doubles(both, eq);
}

// By the emptiness of the lists: [] in a non-empty list is true, a
// non-empty list in [] is false, [] in [] is false; otherwise every element
// of l1 is a member of l2.
template <class T, class Eq = Utils::Equal>
bool include_list(const std::vector<T>& l1, const std::vector<T>& l2, Eq eq = {}) {
  if (l1.empty() || l2.empty()) return l1.empty() && !l2.empty();
  return are_member(l1, l2, eq);
}

// ---------------------------------------------------------------------------
// Extremes, under a three-way comparison (the generic order by default)

// A greatest element: the last one, in the order of l, among equals (what a
// stable sort puts last). Failure("Gen_common.max_list") for [].
template <class T, class Cmp = Utils::Compare>
T max_list(const std::vector<T>& l, Cmp cmp = {}) {
  if (l.empty()) throw Failure("Gen_common.max_list");
  std::size_t best = 0;
  for (std::size_t i = 1; i < l.size(); ++i)
    if (cmp(l[i], l[best]) >= 0) best = i;
  return l[best];
}

// A smallest element: the first one, in the order of l, among equals.
// Failure("Gen_common.min_list") for [].
template <class T, class Cmp = Utils::Compare>
T min_list(const std::vector<T>& l, Cmp cmp = {}) {
  if (l.empty()) throw Failure("Gen_common.min_list");
  std::size_t best = 0;
  for (std::size_t i = 1; i < l.size(); ++i)
    if (cmp(l[i], l[best]) < 0) best = i;
  return l[best];
}

// ---------------------------------------------------------------------------
// Output

// Writes the text to the channel and flushes it; a file stream is closed
// afterwards, which ends the writing of its file, while a standard stream
// (or any other stream) stays open. A failed write raises Sys_error.
void os(std::ostream& channel, const std::string& text);
// The same on standard output, which stays open.
void os(const std::string& text);
// Writes the text as the whole content of the file: into a temporary file
// beside it, renamed over it (`Basic::file_write`); a symbolic link at the
// name is replaced by the file, never written through. This is how the
// generated files and the dumps are written.
void os_file(const std::string& path, const std::string& text);
// Refuses, writing nothing, a file that `os_file` would refuse at the name
// (`Basic::check_file_write`): for a command that writes several files and
// refuses them all before it writes any.
void check_os_file(const std::string& path);

}  // namespace Gen_common
