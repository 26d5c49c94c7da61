/*
 * Hashes flat operations and data items, orders condition terms, and turns an internal error into
 * a translated `Failure`.
 */
#include "graphs/adeqtypes.hpp"

#include <functional>

#include "common/i18n.hpp"
#include "common/printf.hpp"

namespace Adeqtypes {

std::size_t hash_operation(const operation& o) {
  const std::size_t h = std::hash<std::int64_t>{}(o.key());
  // The kind keeps the two temporary vertices of one run apart: with h the hash of the run id,
  // `Datap` gives h * 31 and `Datac` h * 31 + 1.
  return o.is_temporary() ? h * 31 + static_cast<std::size_t>(o.kind()) : h;
}

std::size_t Data_hash::operator()(const flat_data& d) const {
  std::size_t h = hash_operation(d.op);
  h = h * 1000003 ^ std::hash<std::string>{}(d.port->name);
  return h * 31 + static_cast<std::size_t>(d.port->dir);
}

int compare_term(const condition_term& a, const condition_term& b) {
  if (a.level != b.level) return a.level < b.level ? -1 : 1;
  if (const int c = compare_data(a.data, b.data); c != 0) return c;
  return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
}

void internal_error(std::string_view what, std::string_view location) {
  throw Failure(Printf::sprintf(I18n::ftransl("Internal error [%s %s]"), what, location));
}

}  // namespace Adeqtypes
