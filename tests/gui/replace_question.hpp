// Tk's save dialog asks, in a box of its own, whether to replace a file it
// finds at the chosen name: the answer Yes to that box, for the tests that
// save onto a file planted there.
#pragma once

#include <optional>
#include <string>

#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace Gui_test {

// Answers Yes to the question of the next save dialog under the parent
// (the box is a child of the dialog, which is a child of the parent).
inline void answer_replace(const std::string& parent) {
  when_found(
      [parent]() -> std::optional<std::string> {
        const auto dialog = newest_toplevel(parent, "TkFDialog");
        return dialog ? newest_toplevel(*dialog, "Dialog") : std::nullopt;
      },
      [](const std::string& box) {
        const auto yes = find_widget(box, "Button", "-text", "Yes");
        ASSERT_TRUE(yes);
        Tcltk::call(*yes, "invoke");
      });
}

}  // namespace Gui_test
