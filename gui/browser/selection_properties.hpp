// The properties panel of a definition-editor window, under the list of
// definitions: it shows an editor for what is selected on the canvas.
//
//   - the window shows no definition: the label "Empty selection";
//   - exactly one own port selected: the port editor;
//   - exactly one reference selected: the reference editor;
//   - nothing selected: the editor of the definition shown;
//   - anything else (several objects, or any dependence): the label
//     "Mutiple selection" (spelt so, as the users know it).
//
// The panel rebuilds its content at every selection change (it listens to
// the selection-change event itself) and at every redraw of its window
// (through the window's `refresh_properties`), so it always shows the
// values of the model.
//
// Old contents. A content replaced is taken out of the panel at once and
// destroyed, with the callbacks of its fields, from the event loop a moment
// later: when one of its fields still has the keyboard focus, the focus is
// first moved to the panel, so that a value typed there before the
// selection changed is validated and applied, not lost.
//
//     auto panel = Selection_properties::create(left, info);
//     info->refresh_properties = [panel](Browser::browse_kind k) { Selection_properties::update(*panel, k); };
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/browser/browser.hpp"
#include "gui/browser/cvs_info.hpp"

namespace Selection_properties {

struct selection_properties {
  std::string frame;
  std::optional<std::string> current;
  // The window state, which holds the panel through `refresh_properties`.
  std::weak_ptr<Cvs_info::cvs_info> info;
};

// The panel's frame in the parent (for the caller to place), bound to the
// selection-change event, with its first content.
std::shared_ptr<selection_properties> create(std::string_view parent, const std::shared_ptr<Cvs_info::cvs_info>& info);
// `update` with the browse kind of the window's browser.
void update_mode(selection_properties& panel);
// Rebuilds the content for the selection of the window.
void update(selection_properties& panel, Browser::browse_kind kind);
// Shows the widget (a child of the panel's frame) in place of the content.
void replace_current(selection_properties& panel, const std::string& widget);
std::string as_container(const selection_properties& panel);

}  // namespace Selection_properties
