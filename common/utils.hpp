// The toolbox every unit uses: id counters, list operations under a chosen
// equality, smallest and largest elements by a criterion, helpers for
// optional values and hash tables, 63-bit integer arithmetic with overflow
// detection, the texts of a date and of a duration, internal errors, a small
// tokenizer driven by a regular expression, and two debug-trace helpers.
//
// Lists are std::vector. Operations that take an equality take it last, as a
// defaulted parameter; the default is the structural equality of
// common/compare.hpp (`Utils::equal`).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/compare.hpp"
#include "common/failure.hpp"

namespace Utils {

// The integers of the system are 63-bit signed values.
inline constexpr std::int64_t min_int = -4611686018427387904;  // -2^62
inline constexpr std::int64_t max_int = 4611686018427387903;   // 2^62 - 1

// Structural equality as a function object: the default equality of the
// list operations.
struct Equal {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    return Utils::equal(a, b);
  }
};

// ---------------------------------------------------------------------------
// Output and debug traces

// Writes the text and a line feed to the stream (standard output by
// default) and flushes it.
void os(const std::string& text);
void os(std::ostream& out, const std::string& text);

// When verbosity >= level, calls `text` and writes its result and a line
// feed to standard output, flushed; otherwise `text` is not called.
void debug_message(int level, int verbosity, const std::function<std::string()>& text);
// When verbosity >= level, runs `action`, which prints what it wants.
void debug_print(int level, int verbosity, const std::function<void()>& action);

// ---------------------------------------------------------------------------
// Strings

// The text without its last n characters; "" when n is at least its length.
// A negative n is a misuse: Invalid_argument("Utils.cut").
std::string cut(std::string_view text, std::int64_t n);
// The text without its spaces, tabs, line feeds and carriage returns.
std::string no_blanks(std::string_view text);
// (before, after) the first occurrence of c; ("", text) when c is absent.
std::pair<std::string, std::string> split_string_at_char(std::string_view text, char c);
// The text of a message with every name (a run of letters, digits,
// underscores and bytes of multi-byte characters) longer than `limit` bytes
// shortened to its first `limit` / 2 bytes (never cutting a character),
// "..." and the name's length: "abc...(100000 bytes)". A message names what
// the user gave it; a name of megabytes would bury the message.
std::string shorten_long_names(std::string_view text, std::size_t limit = 80);
// The float written with "%.12g": 3.0 gives "3", 2.5 gives "2.5".
std::string old_string_of_float(double x);
// The text of a number in a saved file: "%.12g", but an infinity written
// 1e999 or -1e999, which reads back as one (the file format has no word
// for it). NaN is "nan": callers refuse it first.
std::string file_string_of_float(double x);
// The same, and when the 12 significant digits of "%.12g" do not read back
// into x, the shortest text that does (2.9999999999999 rather than 3):
// a number the user typed is saved whole.
std::string exact_file_string_of_float(double x);

// The result of the tokenizer: one list of group texts per match, in text
// order, and the warning text ("" when the matches cover the text).
using Analysis = std::pair<std::vector<std::vector<std::string>>, std::string>;
// Cuts `text` into the successive matches of `pattern`, a regular expression
// in the classic Emacs syntax (groups \( \), alternation \|, brackets, . * +
// ? ^ $). Each match gives the texts of groups 1 .. g, where g counts the
// occurrences of "\(" in the pattern ("" for a group that took no part).
// The text no match reads is left out; when any of it is more than blanks,
// line feeds and the separators = < > \ | , ; . the warning names it
// (`with_left_out`). A malformed pattern raises
// Invalid_argument("Utils.analyze: ...").
Analysis analyze(std::string_view text, std::string_view pattern);
// The warning of a typed text of which a piece was left out: "Syntax error;
// some elements may have been ignored: " and each piece left out between
// double quotes, the pieces separated by ", ". `warning` is "" or such a
// warning, which the piece then extends.
std::string with_ignored(std::string warning, std::string_view piece);
// `with_ignored` of the piece without the blanks, line feeds and separators
// around it; `warning` itself when the piece holds nothing else.
std::string with_left_out(std::string warning, std::string_view piece);

// ---------------------------------------------------------------------------
// Lists

// The elements of l1 equal to some element of l2; order and duplicates of l1
// kept.
template <class T, class Eq = Equal>
std::vector<T> intersection(const std::vector<T>& l1, const std::vector<T>& l2, Eq eq = {}) {
  std::vector<T> out;
  for (const T& x : l1)
    for (const T& y : l2)
      if (eq(x, y)) {
        out.push_back(x);
        break;
      }
  return out;
}

// The elements of l1 equal to no element of l2; order kept.
template <class T, class Eq = Equal>
std::vector<T> exclusion(const std::vector<T>& l1, const std::vector<T>& l2, Eq eq = {}) {
  std::vector<T> out;
  for (const T& x : l1) {
    bool found = false;
    for (const T& y : l2)
      if (eq(x, y)) {
        found = true;
        break;
      }
    if (!found) out.push_back(x);
  }
  return out;
}

// The first list intersected with each following one in turn; [] for [].
template <class T>
std::vector<T> intersections(const std::vector<std::vector<T>>& ls) {
  if (ls.empty()) return {};
  std::vector<T> acc = ls.front();
  for (std::size_t i = 1; i < ls.size(); ++i) acc = intersection(acc, ls[i]);
  return acc;
}

// True when some y of l has eq(f(x), f(y)).
template <class F, class T, class Eq = Equal>
bool member(F f, const T& x, const std::vector<T>& l, Eq eq = {}) {
  const auto kx = f(x);
  for (const T& y : l)
    if (eq(kx, f(y))) return true;
  return false;
}

template <class T, class Eq = Equal>
bool mem(const T& x, const std::vector<T>& l, Eq eq = {}) {
  for (const T& y : l)
    if (eq(x, y)) return true;
  return false;
}

// Keeps the first element of each group of elements with equal keys, in the
// order of first appearance.
template <class F, class T, class Eq = Equal>
std::vector<T> remove_duplicates(F f, const std::vector<T>& l, Eq eq = {}) {
  std::vector<T> kept;
  for (const T& x : l)
    if (!member(f, x, kept, eq)) kept.push_back(x);
  return kept;
}

template <class T, class Eq = Equal>
std::vector<T> remove_copies(const std::vector<T>& l, Eq eq = {}) {
  std::vector<T> kept;
  for (const T& x : l)
    if (!mem(x, kept, eq)) kept.push_back(x);
  return kept;
}

// The lists concatenated in order, without repeats (first occurrences kept).
// (`union` is a C++ keyword.)
template <class T, class Eq = Equal>
std::vector<T> union_(const std::vector<std::vector<T>>& ls, Eq eq = {}) {
  std::vector<T> all;
  for (const auto& l : ls) all.insert(all.end(), l.begin(), l.end());
  return remove_copies(all, eq);
}

// True when l1 differs from l2 (under `eq`, which compares whole lists) and
// every element of l1 occurs in l2.
template <class T, class Eq = Equal>
bool is_strict_sublist(const std::vector<T>& l1, const std::vector<T>& l2, Eq eq = {}) {
  return !eq(l1, l2) && eq(intersection(l1, l2), l1);
}

// Puts x in front of the list held in `cell` unless the list holds it.
template <class T>
void pushnew(const T& x, std::vector<T>& cell) {
  if (!mem(x, cell)) cell.insert(cell.begin(), x);
}

// The list without its first element equal to x.
template <class T>
std::vector<T> remove(const T& x, const std::vector<T>& l) {
  std::vector<T> out;
  out.reserve(l.size());
  bool removed = false;
  for (const T& y : l) {
    if (!removed && Utils::equal(x, y))
      removed = true;
    else
      out.push_back(y);
  }
  return out;
}

// (the list without its first element satisfying p, that element); Not_found
// when no element satisfies p.
template <class P, class T>
std::pair<std::vector<T>, T> find_and_remove(P p, const std::vector<T>& l) {
  for (std::size_t i = 0; i < l.size(); ++i)
    if (p(l[i])) {
      std::vector<T> rest;
      rest.reserve(l.size() - 1);
      rest.insert(rest.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(i));
      rest.insert(rest.end(), l.begin() + static_cast<std::ptrdiff_t>(i) + 1, l.end());
      return {std::move(rest), l[i]};
    }
  throw Not_found();
}

// An association list of lists: (key, values) pairs, each key once.
template <class K, class V>
using Assoc = std::vector<std::pair<K, std::vector<V>>>;

// Appends v to the values of `key`, or (key, [v]) at the end when the key has
// no pair yet.
template <class K, class V>
Assoc<K, V> add_assoc(const K& key, const V& v, Assoc<K, V> l) {
  for (auto& [k, vs] : l)
    if (Utils::equal(k, key)) {
      vs.push_back(v);
      return l;
    }
  l.emplace_back(key, std::vector<V>{v});
  return l;
}

// The last element; Failure("last") on an empty list.
template <class T>
T last(const std::vector<T>& l) {
  if (l.empty()) throw Failure("last");
  return l.back();
}

// The first n elements (all when the list is shorter, none for n <= 0).
template <class T>
std::vector<T> list_chop(std::int64_t n, const std::vector<T>& l) {
  if (n <= 0) return {};
  const std::size_t k = static_cast<std::uint64_t>(n) < l.size() ? static_cast<std::size_t>(n) : l.size();
  return std::vector<T>(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(k));
}

// (the first n elements, the elements after position n): the element at
// position n is in neither part; (l, []) for n = length. Outside
// 0 .. length: Invalid_argument("Nutils.split_list_at_index").
template <class T>
std::pair<std::vector<T>, std::vector<T>> split_list_at_index(std::int64_t n, const std::vector<T>& l) {
  if (n < 0 || static_cast<std::uint64_t>(n) > l.size()) throw Invalid_argument("Nutils.split_list_at_index");
  const auto k = static_cast<std::ptrdiff_t>(n);
  std::vector<T> before(l.begin(), l.begin() + k);
  std::vector<T> after;
  if (static_cast<std::size_t>(n) < l.size()) after.assign(l.begin() + k + 1, l.end());
  return {std::move(before), std::move(after)};
}

// n copies of v ([] for n <= 0).
template <class T>
std::vector<T> list_make(const T& v, std::int64_t n) {
  if (n <= 0) return {};
  return std::vector<T>(static_cast<std::size_t>(n), v);
}

// True when two elements have structurally equal keys (n log n; stops at the
// first repeat).
template <class F, class T>
bool has_duplicates(F f, const std::vector<T>& l) {
  using K = std::decay_t<decltype(f(l.front()))>;
  std::set<K, Less> seen;
  for (const T& x : l)
    if (!seen.insert(f(x)).second) return true;
  return false;
}

// True when all elements have structurally equal keys (true for 0 or 1).
template <class F, class T>
bool all_same(F f, const std::vector<T>& l) {
  if (l.empty()) return true;
  const auto k0 = f(l.front());
  for (std::size_t i = 1; i < l.size(); ++i)
    if (!Utils::equal(k0, f(l[i]))) return false;
  return true;
}

// f(0, x0), f(1, x1), ... in order.
template <class F, class T>
void iteri(F f, const std::vector<T>& l) {
  std::int64_t i = 0;
  for (const T& x : l) f(i++, x);
}

// Left-to-right fold; each step computes f(element, accumulator).
template <class F, class T, class A>
A foldl(F f, const std::vector<T>& l, A acc) {
  for (const T& x : l) acc = f(x, std::move(acc));
  return acc;
}

// acc = f(i, acc) for i = 0 .. n - 1; the initial value when n <= 0.
template <class F, class A>
A loop0(F f, std::int64_t n, A acc) {
  for (std::int64_t i = 0; i < n; ++i) acc = f(i, std::move(acc));
  return acc;
}

// Repeats v = f() until p(v).
template <class F, class P>
void loop_until(F f, P p) {
  while (!p(f())) {
  }
}

// f(g(x)).
template <class F, class G, class X>
auto compose(F f, G g, const X& x) {
  return f(g(x));
}

// ---------------------------------------------------------------------------
// Smallest and largest elements

// The elements whose criterion is best under the three-way comparison c
// (c(v, best) < 0 means v is better), with that value; ([], dflt) for [].
// Ties come latest first.
template <class F, class C, class T, class V>
std::pair<std::vector<T>, V> list_criterion(F f, C c, const std::vector<T>& l, V dflt) {
  if (l.empty()) return {{}, std::move(dflt)};
  V best = f(l.front());
  std::vector<T> ties{l.front()};  // in list order; the result reverses it
  for (std::size_t i = 1; i < l.size(); ++i) {
    V v = f(l[i]);
    const int r = c(v, best);
    if (r < 0) {
      ties.clear();
      ties.push_back(l[i]);
      best = std::move(v);
    } else if (r == 0) {
      ties.push_back(l[i]);
    }
  }
  std::vector<T> chosen(ties.rbegin(), ties.rend());
  return {std::move(chosen), std::move(best)};
}

template <class F, class T, class V>
std::pair<std::vector<T>, V> list_min_elements_value(F f, const std::vector<T>& l, V dflt) {
  return list_criterion(f, Compare{}, l, std::move(dflt));
}
template <class F, class T, class V>
std::pair<std::vector<T>, V> list_max_elements_value(F f, const std::vector<T>& l, V dflt) {
  return list_criterion(
      f, [](const V& a, const V& b) { return -Utils::compare(a, b); }, l, std::move(dflt));
}
template <class F, class T, class V>
std::vector<T> list_min_elements(F f, const std::vector<T>& l, V dflt) {
  return list_min_elements_value(f, l, std::move(dflt)).first;
}
template <class F, class T, class V>
std::vector<T> list_max_elements(F f, const std::vector<T>& l, V dflt) {
  return list_max_elements_value(f, l, std::move(dflt)).first;
}
template <class F, class T, class V>
V list_min_value(F f, const std::vector<T>& l, V dflt) {
  return list_min_elements_value(f, l, std::move(dflt)).second;
}
template <class F, class T, class V>
V list_max_value(F f, const std::vector<T>& l, V dflt) {
  return list_max_elements_value(f, l, std::move(dflt)).second;
}

// ---------------------------------------------------------------------------
// Hash tables: any container of (key, value) pairs (std::unordered_map,
// std::map, std::unordered_multimap for tables with hidden bindings). The
// values come in the table's iteration order.

template <class Table>
std::vector<typename Table::mapped_type> list_of_hashtbl(const Table& t) {
  std::vector<typename Table::mapped_type> out;
  out.reserve(t.size());
  for (const auto& kv : t) out.push_back(kv.second);
  return out;
}

template <class P, class Table>
std::vector<typename Table::mapped_type> hashtbl_filter(P p, const Table& t) {
  std::vector<typename Table::mapped_type> out;
  for (const auto& kv : t)
    if (p(kv.second)) out.push_back(kv.second);
  return out;
}

template <class Table>
std::int64_t hashtbl_length(const Table& t) {
  return static_cast<std::int64_t>(t.size());
}

// ---------------------------------------------------------------------------
// Optional values

template <class Eq, class T>
bool option_equal(Eq eq, const std::optional<T>& a, const std::optional<T>& b) {
  if (!a || !b) return !a && !b;
  return eq(*a, *b);
}

// Absent first, then the generic order of the values.
template <class T>
int option_compare(const std::optional<T>& a, const std::optional<T>& b) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  return Utils::compare(*a, *b);
}

template <class T>
const T& option_value(const std::optional<T>& a) {
  if (!a) throw Invalid_argument("Utils.option_value");
  return *a;
}

template <class F, class T>
auto do_or_fail(F f, const std::optional<T>& a) {
  if (!a) throw Invalid_argument("Utils.do_or_fail");
  return f(*a);
}

template <class F, class T>
auto do_or_fail_with(F f, const std::string& message, const std::optional<T>& a) {
  if (!a) throw Failure(message);
  return f(*a);
}

template <class F, class R, class T>
R do_or_default(F f, R dflt, const std::optional<T>& a) {
  if (!a) return dflt;
  return f(*a);
}

template <class F, class T>
void do_or_nothing(F f, const std::optional<T>& a) {
  if (a) f(*a);
}

template <class F, class A, class T>
A option_fold(F f, A acc, const std::optional<T>& a) {
  if (!a) return acc;
  return f(*a, std::move(acc));
}

template <class F, class T>
auto option_map(F f, const std::optional<T>& a) -> std::optional<std::decay_t<decltype(f(*a))>> {
  if (!a) return std::nullopt;
  return f(*a);
}

template <class T>
T get_or_default(T dflt, const std::optional<T>& a) {
  return a ? *a : dflt;
}

template <class T>
const T& get_or_fail(const std::optional<T>& a) {
  if (!a) throw Invalid_argument("Utils.do_or_fail");
  return *a;
}

// ---------------------------------------------------------------------------
// Id counters

// A generator of ids: each call returns the current value of its cell and
// then adds one. Copies share the cell, so every holder of a counter draws
// from the same sequence.
class Id_counter {
 public:
  explicit Id_counter(std::int64_t start = min_int) : cell_(std::make_shared<std::int64_t>(start)) {}
  std::int64_t operator()() { return (*cell_)++; }

 private:
  std::shared_ptr<std::int64_t> cell_;
};

// A new counter starting at the smallest integer, or at `start`.
Id_counter create();
Id_counter create(std::int64_t start);

// ---------------------------------------------------------------------------
// Integer arithmetic on the 63-bit range

namespace Math {

// A result outside min_int .. max_int, or a division by zero.
class Integer_overflow : public Exception {
 public:
  std::string name() const override { return "Utils.Math.Integer_overflow"; }
};

// The exact product; Integer_overflow outside the range.
std::int64_t safe_mul(std::int64_t a, std::int64_t b);
// The quotient truncated toward zero; Integer_overflow when b is 0 or the
// quotient is outside the range (min_int / -1).
std::int64_t safe_div(std::int64_t a, std::int64_t b);
// Euclid's algorithm with the truncated remainder; pgcd(a, 0) = a.
std::int64_t pgcd(std::int64_t a, std::int64_t b);
// Least common multiple, 0 when a or b is 0; Integer_overflow when out of
// range.
std::int64_t ppcm(std::int64_t a, std::int64_t b);
// ppcm folded from the left over a non-empty list; Invalid_argument("ppcml
// called with an empty list of values") for [].
std::int64_t ppcml(const std::vector<std::int64_t>& values);

}  // namespace Math

using Math::pgcd;
using Math::ppcm;
using Math::ppcml;
using Math::safe_div;
using Math::safe_mul;

// ---------------------------------------------------------------------------
// The running program

// The path of the running program's file as the system names it
// (/proc/self/exe: absolute, symbolic links resolved), whatever name it was
// started by; none when it cannot be read.
std::optional<std::string> executable_path();

// ---------------------------------------------------------------------------
// Time, durations, internal errors

// The local date and time as "%d-%02d-%02d %02d:%02d:%02d".
std::string timestamp();
// "1 day(s) 1 hour(s) 1 minute(s) 1.50 second(s)": whole days, hours and
// minutes when there are any, then the seconds with two decimals.
std::string string_of_duration(double seconds);

// Raises a Failure with the translated "Internal error [%s %s]" filled with
// the text of `e` (followed by " (info)" when info is given) and the
// location ("Unit.function").
[[noreturn]] void internal_error(std::string_view location, const std::exception& e);
[[noreturn]] void internal_error(std::string_view info, std::string_view location, const std::exception& e);

}  // namespace Utils
