// Tk menus built from lists of item descriptions (the context menus of the
// definition editor).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Cor_menu {

// One item: its label ("-" makes a separator), whether it can be chosen
// now, what choosing it does, and an optional accelerator text shown at its
// right (for display only). Label and enabled are asked when the menu is
// built, not when it is shown. Labels are shown as given.
struct menu_item {
  std::function<std::string()> label;
  std::function<bool()> enabled;
  std::function<void()> command;
  std::optional<std::string> accelerator;
};

// The ready-made separator item.
const menu_item& separator();

// A new menu in the parent, without tear-off entry, with one entry per item
// in order: a separator, or a command entry whose Tk state is "active" when
// the item is enabled and "disabled" otherwise. Posting it is the caller's
// business; its commands are released with it.
std::string create(std::string_view parent, const std::vector<menu_item>& items);

// Appends the items to an existing menu as `create` makes them; their
// commands are released with the menu, or by Ihmcommon_ctk::clear_menu.
void add(std::string_view menu, const std::vector<menu_item>& items);

}  // namespace Cor_menu
