// Debug dump of a display schedule: which displayed operation feeds which.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "graphs/schedule.hpp"

namespace Schedule_debug {

// The operation text of a display id: the display name ("f", "f_3" for a
// copy, "f_1" for a copied original) followed by "<T>" for an operation of
// the transient phase; "Operation_not_found" when the display has no
// operation of that id.
std::string string_of_display_id(const Schedule::display& d, std::int64_t display_id);

// Every entry of the display's successor table, in increasing display id
// order, as "\n  <operation>:" followed by one line "    -> <successor>
// [<dependence class>]" per successor, between two DISPLAY banners.
std::string string_of_display(const Schedule::display& d);

// `string_of_display` on `out` (standard output when null), flushed.
void pretty_print(std::ostream* out, const Schedule::display& d);

}  // namespace Schedule_debug
