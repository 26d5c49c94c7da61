// Tk utilities of the older windows: centring a popup over a window, Tk's
// directory chooser, and a dialog that edits an ordered list of texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ctkutils {

// Moves the popup so that its centre is over the window's centre (position
// only; a popup larger than the window goes up and left of it).
void center_popup_relatively_to_win(std::string_view popup, std::string_view window);

// Binds Return on the dialog's toplevel to `ok`, added to its bindings
// there. Tk's own Return on a check box or radio button toggles or selects
// it first, and a box the user has just clicked holds the focus: in a
// toplevel that binds Return, those buttons leave the key to the toplevel,
// so that OK takes the values the dialog shows.
void bind_return_ok(const std::string& toplevel, std::function<void()> ok);

// When the dialog goes while it holds the keyboard focus, gives the focus
// back to the window it came from: the widget of its parent's toplevel that
// had the focus last. Without it the focus would leave the application's
// windows, and the window manager would pick one (often the main window).
void return_focus_on_close(std::string_view dialog);

// Tk's standard directory chooser ("tk_chooseDirectory"), titled "Choose
// Directory" unless another title is given, over the parent when one is
// given; none when the user cancelled.
std::optional<std::string> chooseDirectory(const std::optional<std::string>& parent,
                                           const std::optional<std::string>& title,
                                           const std::optional<bool>& must_exist, const std::string& initial_dir);

// A dialog editing the list (Move Up, Move Down, Add, Remove, OK, Cancel);
// `new_item` gives the text that Add appends, or none. Waits, without grab,
// until the dialog is closed: the edited list on OK (empty or not), none on
// Cancel or when the window manager closes it.
std::optional<std::vector<std::string>> list_dialog_create(
    std::string_view parent, std::string_view title, const std::vector<std::string>& items,
    const std::function<std::optional<std::string>()>& new_item);

}  // namespace Ctkutils
