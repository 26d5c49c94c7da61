// Debug dump of a display schedule.
#include "graphs/schedule_debug.hpp"

#include <algorithm>
#include <iostream>
#include <vector>

#include "application/types_debug.hpp"
#include "common/failure.hpp"
#include "common/utils.hpp"

namespace Schedule_debug {

namespace {

const char* const banner = "\n========== DISPLAY ==========";

}  // namespace

std::string string_of_display_id(const Schedule::display& d, std::int64_t display_id) {
  Schedule::display_operation_ptr op;
  try {
    if (d.lookup) op = Schedule::get_operation(d, display_id);
  } catch (const Not_found&) {
  }
  if (op == nullptr) return "Operation_not_found";
  // The display name's suffix rule: the copy index first, then the copied
  // marker of an original.
  std::string text = Schedule::get_display_name(*op);
  if (Schedule::is_in_transient(*op)) text += "<T>";
  return text;
}

std::string string_of_display(const Schedule::display& d) {
  // The table is a hash table: its entries are sorted by display id so that
  // the dump reads the same from run to run.
  std::vector<std::int64_t> ids;
  ids.reserve(d.successors.size());
  for (const auto& entry : d.successors) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());

  std::string out = std::string(banner) + "\n";
  for (std::int64_t id : ids) {
    out += "\n  " + string_of_display_id(d, id) + ":\n";
    for (const auto& [successor, kind] : d.successors.at(id))
      out += "    -> " + string_of_display_id(d, successor) + " [" + Types_debug::string_of_dependence_class(kind) +
             "]\n";
  }
  out += std::string(banner) + "\n\n";
  return out;
}

void pretty_print(std::ostream* out, const Schedule::display& d) {
  std::ostream& o = out != nullptr ? *out : std::cout;
  o << string_of_display(d);
  o.flush();
}

}  // namespace Schedule_debug
