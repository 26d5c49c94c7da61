// Entries of the property panels: a plain Tk entry with a white background,
// and the memo entry, a one-line field that validates its text when the
// user leaves it.
//
// A memo entry remembers the text it had when it got the keyboard focus.
// When it loses the focus its validation callback receives the text: the
// callback returns to accept it, or throws `Memo_validate_error` to refuse
// it, and the field then keeps the focus with its whole text selected in
// red, so that the user corrects it or presses Escape to get the
// remembered text back. Return leaves the field (and so validates it);
// Escape restores the remembered text and leaves; the next key pressed
// after a refusal turns the selection blue again.
//
//     auto memo = Cor_entry::Memo::create({"-width", 10}, panel, value);
//     Cor_entry::Memo::set_validation_cb(memo, [](const std::string& text) {
//       if (!parses(text)) throw Cor_entry::Memo_validate_error();
//       store(text);
//     });
//     Tcltk::call("grid", Cor_entry::Memo::as_container(memo), "-row", 0, "-column", 1);
//
// The entry's options are Tk's entry options as option-value words; the
// background is white unless they give another. A failure of the callback
// other than `Memo_validate_error` is not handled: it reaches the event
// loop, which reports it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.hpp"
#include "gui/common/tcltk.hpp"

namespace Cor_entry {

inline constexpr const char* normal_background = "white";
inline constexpr const char* error_selection_color = "red";
inline constexpr const char* normal_selection_color = "blue";

// Thrown by a validation callback to refuse the text.
class Memo_validate_error : public Exception {
 public:
  std::string name() const override { return "Cor_entry.Memo_validate_error"; }
};

// Tk's entry options, as option-value words: {"-width", 10, "-font", f}.
using options = std::vector<Tcltk::arg>;

// A new Tk entry in the parent with the options, white unless they give a
// background; no bindings.
std::string create(const options& opts, std::string_view parent);
// Selects the whole text of the entry on a red selection background.
void select_erroneous_input(std::string_view entry);
// True when the widget's Tk class is "Entry".
bool is_entry(std::string_view widget);

// The validation callback: returns to accept the text, throws
// `Memo_validate_error` to refuse it.
using validation_cb = std::function<void(const std::string&)>;

// A memo entry, shared with the bindings of its entry widget.
struct memo_record {
  // The text the entry had when it got the focus; none while idle.
  std::optional<std::string> saved;
  std::string entry;
  // Accepts everything until the owner sets its own.
  validation_cb validate = [](const std::string&) {};
};
using memo_entry = std::shared_ptr<memo_record>;

namespace Memo {

// A memo entry in the parent, with the options (white unless they give a
// background) and the initial text. The parent also takes the keyboard
// focus when the user leaves the field with Return or Escape.
memo_entry create(const options& opts, std::string_view parent, const std::optional<std::string>& text = {});
// Replaces the validation callback.
void set_validation_cb(const memo_entry& memo, validation_cb cb);
// Forgets the remembered text: the next focus in remembers the text then
// shown.
void clear(const memo_entry& memo);
// The Tk entry, for packing.
std::string as_container(const memo_entry& memo);

}  // namespace Memo

}  // namespace Cor_entry
