// The menus of an architecture window and the commands that belong to the
// window itself.
#include "common/i18n.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/architecture_ctk.hpp"

namespace Architecture_ctk {

void archi_menus_update(const window_ptr& w, Graph_ctk::canvas_graph& g) {
  for (const auto& [label, menu] : w->menus) Graph_ctk::clear_menu(menu);
  Graph_ctk::clear_menu(g.canvas_menu);
  Graph_ctk::update_menu_edit(g, g.canvas_menu);
  Tcltk::call(g.canvas_menu, "add", "separator");
  for (const auto& [label, menu] : w->menus)
    if (label == I18n::transl("Edit")) {
      Graph_ctk::update_menu_edit(g, menu);
      Tcltk::call(menu, "add", "separator");
    }
}

}  // namespace Architecture_ctk
