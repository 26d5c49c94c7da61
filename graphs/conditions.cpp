/*
 * Builds, shrinks and tests the condition sets carried by operations and edges. Adding or removing
 * a term yields another set, while the accessors at the end reach into one shared term.
 */
#include "graphs/conditions.hpp"

#include <map>
#include <memory>

#include "graphs/data.hpp"

namespace Conditions {

condition_set empty() { return condition_set(); }

condition_set more(const condition_set& s, const flat_data& data, std::int64_t value, std::int64_t level) {
  return s.add(std::make_shared<condition_term>(condition_term{data, value, level}));
}

condition_set less(const condition_set& s) { return s.remove(s.max_elt()); }

std::int64_t nb_var(const condition_set& s) { return s.cardinal(); }

bool is_satisfiable(const condition_set& s) {
  std::map<flat_data, std::int64_t> seen;
  for (const term& t : s) {
    // The map keeps the first value met for a data. Terms a = 1 then a = 2 conflict, since the
    // second insertion fails and finds 1; a = 1 at two levels does not.
    const auto [it, fresh] = seen.emplace(t->data, t->value);
    if (!fresh && it->second != t->value) return false;
  }
  return true;
}

std::string to_string(const condition_set& s) {
  std::string out;
  for (const term& t : s) {
    if (!out.empty()) out += " && ";
    out += Data::to_string(t->data) + " = " + std::to_string(t->value);
  }
  return out;
}

void set_data(const term& t, const flat_data& d) { t->data = d; }
const flat_data& get_data(const term& t) { return t->data; }
std::int64_t get_value(const term& t) { return t->value; }

}  // namespace Conditions
