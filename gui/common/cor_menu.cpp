/*
 * Builds Tk menus from item descriptions: create makes an empty menu and passes it to add, which
 * appends one entry per item.
 */
#include "gui/common/cor_menu.hpp"

#include "gui/common/tcltk.hpp"

namespace Cor_menu {

const menu_item& separator() {
  static const menu_item s{[] { return std::string("-"); }, [] { return false; }, [] {}, std::nullopt};
  return s;
}

std::string create(std::string_view parent, const std::vector<menu_item>& items) {
  std::string menu = Tcltk::new_child(parent, "menu");
  Tcltk::call("menu", menu, "-tearoff", 0);
  add(menu, items);
  return menu;
}

void add(std::string_view menu, const std::vector<menu_item>& items) {
  for (const auto& item : items) {
    std::string label = item.label();
    // The label alone decides: an item whose label comes out as "-" becomes a separator, and its
    // enabled and command functions go unused.
    if (label == "-") {
      Tcltk::call(menu, "add", "separator");
      continue;
    }
    std::vector<Tcltk::arg> cmd{menu, "add", "command", "-label", label, "-command", Tcltk::command(menu, item.command),
                                "-state", item.enabled() ? "active" : "disabled"};
    if (item.accelerator) {
      cmd.emplace_back("-accelerator");
      cmd.emplace_back(*item.accelerator);
    }
    Tcltk::callv(cmd);
  }
}

}  // namespace Cor_menu
