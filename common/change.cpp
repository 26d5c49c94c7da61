/*
 * Converts between edit kinds, their numbers and their menu texts. Both functions check the range
 * against nb_kinds, which also sizes the name table, so a kind's number serves directly as its
 * index.
 */
#include "common/change.hpp"

#include <array>
#include <string_view>

#include "common/failure.hpp"

namespace Change {

namespace {

// The edit names, indexed by kind.
constexpr std::array<std::string_view, nb_kinds> names = {
    "",
    "Edit reference name",
    "Edit reference arguments",
    "Toggle reference abstract",
    "Edit reference repetition factor",
    "Edit port order",
    "Edit definition phases",
    "Edit definition parameters",
    "Edit definition name",
    "Edit definition description",
    "Edit main definition arguments",
    "Edit port name",
    "Edit port size",
    "Delete definition",
    "Add definitions",
    "Set as main",
    "Delete selection",
    "Paste",
    "Extract as superblock",
    "Add references",
    "Add ports",
    "Add condition",
    "Delete condition",
    "Add dependence",
    "Edit definition description",
    "Edit reference description",
};

}  // namespace

change of_int(std::int64_t n) {
  // Checked at 64 bits, before the cast narrows to int8_t: 256 would otherwise wrap to 0 and pass
  // as none.
  if (n < 0 || n >= nb_kinds) throw Invalid_argument("Change.of_int");
  return static_cast<change>(n);
}

std::string to_string(change k) {
  const int n = static_cast<int>(k);
  if (n < 0 || n >= nb_kinds) throw Invalid_argument("Change.to_string");
  // Without this early return, kind 0 would give two quote characters instead of an empty text.
  if (k == change::none) return "";
  std::string text;
  text.reserve(names[n].size() + 2);
  text += '"';
  text += names[n];
  text += '"';
  return text;
}

}  // namespace Change
