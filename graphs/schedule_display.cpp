// The display schedule: display operations, the operations of each
// resource, and the queries of the Gantt chart.
#include <algorithm>
#include <iostream>

#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "graphs/schedule.hpp"

namespace Schedule {

namespace {

// The id of the last display operation created in this run; -1 before the
// first.
std::int64_t& last_display_id() {
  // Initialised on the first call and kept for the whole run; returning a reference lets
  // create_display_operation advance the counter in place.
  static std::int64_t id = -1;
  return id;
}

// The list is taken by value, so the caller's order is untouched, but the pointers still share the
// same operations. The stable sort keeps operations of equal rank in their incoming order.
std::vector<display_operation_ptr> sorted_by_rank(std::vector<display_operation_ptr> l) {
  std::stable_sort(l.begin(), l.end(), [](const display_operation_ptr& a, const display_operation_ptr& b) {
    return compare_operations(*a, *b) < 0;
  });
  return l;
}

}  // namespace

// ===========================================================================
// Display operations

display_operation_ptr create_display_operation(adeq_id adequation_id, std::string path, std::string name,
                                               double start, double end, std::optional<std::int64_t> copied,
                                               std::int64_t copy_index, display_conditions conditions,
                                               std::int64_t rank, bool in_transient) {
  // The increment comes before the read, so the first operation gets id 0, the next 1, and no id
  // is reused when an operation is dropped.
  const std::int64_t id = ++last_display_id();
  // The values follow the field order of the struct, not that of the parameters: the copied marker
  // and copy index come before the two times.
  return std::make_shared<display_operation>(display_operation{id, adequation_id, std::move(path), std::move(name),
                                                               copied, copy_index, start, end, std::move(conditions),
                                                               rank, in_transient});
}

std::int64_t get_display_id(const display_operation& d) { return d.display_id; }
adeq_id get_adequation_id(const display_operation& d) { return d.adequation_id; }
const std::string& get_path(const display_operation& d) { return d.path; }
const std::string& get_name(const display_operation& d) { return d.name; }
// Despite the name, this returns the optional itself: a caller tests whether it holds a value, and
// a held 0 still counts as copied.
const std::optional<std::int64_t>& is_copied(const display_operation& d) { return d.copied; }
std::int64_t get_copy_index(const display_operation& d) { return d.copy_index; }
double get_start_time(const display_operation& d) { return d.start_time; }
double get_end_time(const display_operation& d) { return d.end_time; }
const display_conditions& get_conditions(const display_operation& d) { return d.conditions; }
std::int64_t get_rank(const display_operation& d) { return d.rank; }
bool is_in_transient(const display_operation& d) { return d.in_transient; }
// The operations are held through shared pointers, so every list holding this one sees the new
// rank. A list already sorted by rank is not reordered.
void set_rank(display_operation& d, std::int64_t rank) { d.rank = rank; }

// A nonzero copy index wins over the copied marker, so index 2 gives "_3" whether or not the
// marker is set. With index 0, a set marker gives "_1" and an unset one gives no suffix.
std::string build_suffix(const display_operation& d) {
  if (d.copy_index != 0) return Printf::sprintf("_%d", d.copy_index + 1);
  if (d.copied) return "_1";
  return "";
}

std::string get_display_name(const display_operation& d) { return Printf::sprintf("%s%s", d.name, build_suffix(d)); }

// Comparing instead of subtracting avoids overflow for ranks that are far apart.
int compare_operations(const display_operation& a, const display_operation& b) {
  return a.rank < b.rank ? -1 : (a.rank > b.rank ? 1 : 0);
}

// The comparison is strict, so an operation that ends when it starts counts as null.
bool is_not_null(const display_operation& d) { return d.end_time > d.start_time; }

// Opens a gap in the ranks, in place. The threshold is included: ranks 1, 2, 3 with threshold 2
// and shift 10 become 1, 12, 13. An operation listed twice can be shifted twice.
void shift_ranks(const std::vector<display_operation_ptr>& l, std::int64_t threshold, std::int64_t shift) {
  for (const auto& d : l)
    if (d->rank >= threshold) d->rank += shift;
}

// ===========================================================================
// Operator displays

operator_display create_operator_display(std::vector<display_operation_ptr> constants,
                                         std::vector<display_operation_ptr> others) {
  return operator_display{std::move(constants), std::move(others)};
}

const std::vector<display_operation_ptr>& get_constant_operations(const operator_display& o) { return o.constants; }
const std::vector<display_operation_ptr>& get_other_operations(const operator_display& o) { return o.others; }

std::vector<display_operation_ptr> get_operations(const operator_display& o) {
  std::vector<display_operation_ptr> out = o.constants;
  out.insert(out.end(), o.others.begin(), o.others.end());
  return out;
}

// Only the non-constant operations are looked at; constants are left out whatever their duration.
std::vector<display_operation_ptr> get_not_null_operations(const operator_display& o) {
  std::vector<display_operation_ptr> out;
  for (const auto& d : o.others)
    if (is_not_null(*d)) out.push_back(d);
  return out;
}

// ===========================================================================
// Displays

display create_display(by_operator operators, link_table predecessors, link_table successors,
                       std::function<display_operation_ptr(std::int64_t)> lookup) {
  // The lookup function is the second field of the struct although it is the last parameter.
  return display{std::move(operators), std::move(lookup), std::move(predecessors), std::move(successors)};
}

const by_operator& get_displays_by_operator(const display& d) { return d.operators; }

// Constants are kept whole, and a resource whose other operations are all null keeps its entry, so
// the result has as many resources as the display.
by_operator get_not_null_displays_by_operator(const display& d) {
  by_operator out;
  out.reserve(d.operators.size());
  for (const auto& [r, o] : d.operators) out.emplace_back(r, operator_display{o.constants, get_not_null_operations(o)});
  return out;
}

// Constants and other operations are sorted separately and never mixed; the order of the resources
// is kept.
by_operator sort_displays_by_operator(const by_operator& l) {
  by_operator out;
  out.reserve(l.size());
  for (const auto& [r, o] : l)
    out.emplace_back(r, operator_display{sorted_by_rank(o.constants), sorted_by_rank(o.others)});
  return out;
}

// Linear search in which the first equal resource wins. The result refers into the list, so the
// list must outlive it; a resource that is absent raises Not_found.
const operator_display& get_operator_operations(const by_operator& l, const Types::operator_class& r) {
  for (const auto& [resource, o] : l)
    if (Architecture::operator_equal(resource, r)) return o;
  throw Not_found();
}

std::vector<display_operation_ptr> get_all_displayed_operations(const by_operator& l) {
  std::vector<display_operation_ptr> out;
  for (const auto& [r, o] : l) {
    out.insert(out.end(), o.constants.begin(), o.constants.end());
    out.insert(out.end(), o.others.begin(), o.others.end());
  }
  return out;
}

double get_max_end_time(const by_operator& l) {
  // Starting from zero makes an empty schedule give 0.0, and the result is never negative.
  double latest = 0.0;
  for (const auto& [r, o] : l)
    for (const auto* list : {&o.constants, &o.others})
      for (const auto& d : *list) latest = std::max(latest, d->end_time);
  return latest;
}

// Calling an empty std::function throws std::bad_function_call, so a display built without a
// lookup must be tested first, as string_of_display_id does.
display_operation_ptr get_operation(const display& d, std::int64_t display_id) { return d.lookup(display_id); }

const link_table& get_predecessors(const display& d) { return d.predecessors; }
const link_table& get_successors(const display& d) { return d.successors; }

std::vector<std::pair<std::int64_t, Types::dependence_class>> get_linked_operations(std::int64_t display_id,
                                                                                    const link_table& t) {
  // An id without an entry gives an empty list, so callers need not tell it apart from an
  // operation with no links. The list is returned as a copy.
  const auto it = t.find(display_id);
  return it == t.end() ? std::vector<std::pair<std::int64_t, Types::dependence_class>>{} : it->second;
}

void debug_operations(const by_operator& l) {
  // The text is built whole and written to standard error in one go; constants are not listed.
  std::string out = "\nDebug DISPLAYED operations\n";
  for (const auto& [r, o] : l)
    for (const auto& d : o.others)
      out += "[rank = " + std::to_string(d->rank) + "] " + get_display_name(*d) + ": " +
             detail::string_of_float(d->start_time) + " -> " + detail::string_of_float(d->end_time) + "\n";
  std::cerr << out << std::flush;
}

}  // namespace Schedule
