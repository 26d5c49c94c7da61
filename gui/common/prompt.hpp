// The prompt dialogs through which the definition editor asks for its typed
// edits and its small questions: a text with validation (one line, or
// several with Apply), a text with a choice of kinds, a choice among texts
// and a confirmation. With the row of choice buttons and the help holder they
// are built from.
//
// The look is one: a toplevel on "gray86", border 2, groove relief, centred
// over the parent's window. The dialogs are modal (`ModalBehaviour`): the
// call returns once the dialog has been answered and destroyed; only the text
// dialog with Apply returns at once and stays open.
//
// Validation. A validator receives the confirmed text, parses it and does
// the checked edit; it refuses a text by raising `Error::Corvane_error`. The
// dialog then shows the reports in red under the field, replacing the
// previous ones, and stays open for the user to correct the text. An empty
// text is ignored; any other failure of the validator goes to the callback
// boundary ("Uncaught exception: ...") and leaves the dialog open.
//
//     Prompt::text_dialog(Prompt::kind::Small, false, name, help, I18n::transl("Rename"),
//                         [&](const std::string& s) { rename(s); }, window);
//
// Keys: Return confirms (in a one-line field only: a multi-line text takes
// it as a line break), Escape cancels; closing the window by the window
// manager, or destroying it in any way, cancels too, and cancelling again
// has no effect. Only "OK", "Apply" and "Cancel" are translated here: titles,
// messages and helps arrive translated, and the window title "Confirmation"
// stays as it is.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "gui/common/xml_widget.hpp"

namespace Prompt {

// A toplevel child of the parent with the dialogs' look: background
// "gray86", border 2, groove relief; when it goes, the focus it holds goes
// back to the parent's window.
std::string dialog_toplevel(std::string_view parent);

// ---------------------------------------------------------------------------
// The text field

// A one-line Tk entry, or a multi-line Tk text with a vertical scrollbar.
enum class kind { Small, Big };

class prompt_text_field {
 public:
  virtual ~prompt_text_field() = default;
  // The widget that takes the keyboard focus.
  virtual const std::string& as_text_widget() const = 0;
  // The current text; a `Big` field's ends with the line break that a Tk
  // text widget keeps after its last line.
  virtual std::string get_text() const = 0;
  // The widget to pack: the entry, or the frame of the text and scrollbar.
  virtual const std::string& as_container() const = 0;
  // Replaces the whole content.
  virtual void set_text(const std::string& s) = 0;
};

// A new field of the kind in the parent (white, Tk's default size), not
// packed.
std::unique_ptr<prompt_text_field> text_field_create(kind k, std::string_view parent);

// ---------------------------------------------------------------------------
// Text dialog

using validator = std::function<void(const std::string&)>;

// Title, field pre-filled with `initial`, error line, help panel (`help`, see
// Xml_widget), then OK and Cancel, with Apply between them when `with_apply`.
// The window is titled with the title, less a colon at its end.
// Without Apply, modal: returns once the dialog has been closed (the path it
// returns no longer exists). With Apply, returns at once; Apply runs the
// validator and keeps the dialog, OK closes it when the validator accepts.
std::string text_dialog(kind k, bool with_apply, const std::string& initial, const std::string& help,
                        const std::string& title, const validator& validate, std::string_view parent);
std::string small_dialog(bool with_apply, const std::string& initial, const std::string& help,
                         const std::string& title, const validator& validate, std::string_view parent);
std::string big_dialog(bool with_apply, const std::string& initial, const std::string& help,
                       const std::string& title, const validator& validate, std::string_view parent);

// ---------------------------------------------------------------------------
// Choice buttons and help holder

// A row of radio buttons, one per choice, sharing the width of a frame on
// "gray86" that the caller places. Made with the first choice selected and
// `on_change` called with it; a click on a button selects it and calls
// `on_change` with its text, also when it was selected already.
// Invalid_argument("No choice in multiple_choice") for an empty list (the
// frame, already made, stays).
class multiple_choice {
 public:
  multiple_choice(std::string_view parent, const std::vector<std::string>& choices,
                  std::function<void(const std::string&)> on_change);

  // The selected choice.
  std::string get_state() const;
  const std::string& as_container() const { return main_frm_; }
  // The radio buttons, in the order of the choices.
  const std::vector<std::string>& buttons() const { return buttons_; }

 private:
  std::string main_frm_;
  std::string selected_choice_;  // the Tk variable
  std::vector<std::string> buttons_;
};

// A frame that shows one help panel at a time.
struct help_holder {
  std::string frame;
  std::optional<Xml_widget::help_panel> current;
};

// A holder in the parent; its frame is for the caller to place.
std::shared_ptr<help_holder> create(std::string_view parent);
const std::string& as_container(const help_holder& h);
// Shows the new panel (a child of the holder's frame) instead of the current
// one, open when the current one was open. The replaced panel stays in the
// frame, unpacked.
void replace_current(help_holder& h, Xml_widget::help_panel panel);

// ---------------------------------------------------------------------------
// Text and choices dialog

// Maps a choice to its (title, help), both translated.
using title_and_help = std::function<std::pair<std::string, std::string>(const std::string& choice)>;
// Receives (text, selected choice).
using choice_validator = std::function<void(const std::string& text, const std::string& choice)>;

// A modal dialog: title, entry (with `initial`), error line, the help of the
// selected choice, the choice buttons, OK and Cancel. Each choice shows its
// own title (in the dialog and as window title) and help, the help open
// when the previous one was. Returns once closed.
// Invalid_argument("No choice in multiple_choice") for no choice (the partly
// built dialog stays).
std::string text_and_choices(const std::string& initial, const title_and_help& titles,
                             const std::vector<std::string>& choices, const choice_validator& validate,
                             std::string_view parent);

// ---------------------------------------------------------------------------
// Choice and confirmation dialogs

namespace detail {
// The choice dialog, calling `on_ok` with the chosen text on OK.
void choice_dialog(const std::string& title, const std::string& message, const std::vector<std::string>& choices,
                   const std::function<void(const std::string&)>& on_ok, std::string_view parent);
}  // namespace detail

// A modal choice among the texts, the first selected, with OK and no Cancel
// button: f of the chosen text on OK (or Return), none on Escape or when the
// window is closed. A failure of f leaves the dialog open and goes to the
// callback boundary. Invalid_argument("No choice in multiple_choice") for no
// choice (the partly built dialog stays).
template <class F>
auto choice_dialog(const std::string& title, const std::string& message, const std::vector<std::string>& choices,
                   F f, std::string_view parent) -> std::optional<std::invoke_result_t<F&, const std::string&>> {
  std::optional<std::invoke_result_t<F&, const std::string&>> result;
  detail::choice_dialog(title, message, choices, [&](const std::string& c) { result = f(c); }, parent);
  return result;
}

// A modal OK / Cancel question titled "Confirmation": true on OK (or
// Return), false on Cancel, Escape or when the window is closed.
bool confirmation_dialog(const std::string& message, std::string_view parent);

}  // namespace Prompt
