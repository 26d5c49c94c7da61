// The error printers of the interactive program: where `Error::print_all`
// writes the reports of a refused edit.
//
// Four printers, each an `Error::err_printer`:
//   - `text_err_printer`: a scrolled read-only text panel (the error panel of
//     the definition editor's windows);
//   - `label_err_printer`: a red label wrapped at 200 pixels (the error line
//     of the prompt dialogs);
//   - `channel_err_printer`: an output stream, flushed after each text;
//   - `string_err_printer`: a text owned by the caller (the main window's
//     data-size check reads it after printing).
//
//     Err_printer::string_err_printer p(collected);
//     try { Data_size_check::check_sizes_of_application(); }
//     catch (const Error::Corvane_error& e) { Error::print_all(p, e.reports()); }
//
// The printers never format: every text is shown or stored unchanged, so line
// breaks come only from the texts printed (`print_all` ends with "\n"). The
// two widget printers build their widgets as children of the parent they are
// given and leave them unplaced: the caller places `as_container()`. Their
// widgets belong to the window; a printer whose widgets have been destroyed
// only keeps its text.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "files/error.hpp"

namespace Err_printer {

// The width in pixels at which the label printer wraps its text.
inline constexpr int label_wrap_length = 200;
// The height in lines of the text panel.
inline constexpr int text_panel_lines = 7;

// A printer that is a widget for its caller to place.
class widget_err_printer : public Error::err_printer {
 public:
  // The widget to place in the window.
  virtual const std::string& as_container() const = 0;
};

// A frame holding a text widget 7 lines high (disabled: the user can scroll
// and select, not type) and its vertical scrollbar. The panel always shows
// exactly the accumulated text from its start, newest messages last; it does
// not scroll.
class text_err_printer final : public widget_err_printer {
 public:
  explicit text_err_printer(std::string_view parent);

  // Empties the text and the panel.
  void clear_screen() override;
  // Appends to the text, then shows the whole text again.
  void print(const std::string& s) override;
  const std::string& as_container() const override { return frame_; }

  // The accumulated text; the text widget.
  const std::string& text() const { return text_; }
  const std::string& text_widget() const { return widget_; }

 private:
  // Empties the panel.
  void clear_screen_helper();

  std::string text_;
  std::string frame_, widget_, scrollbar_;
};

// A label with the given background (Tk's default without one), wrapped at
// 200 pixels. `print` shows the accumulated text in red; `clear_screen`
// forgets the text but leaves the label showing it until the next `print`.
class label_err_printer final : public widget_err_printer {
 public:
  label_err_printer(const std::optional<std::string>& background, std::string_view parent);

  void clear_screen() override;
  void print(const std::string& s) override;
  const std::string& as_container() const override { return label_; }

  const std::string& text() const { return text_; }

 private:
  std::string label_;
  std::string text_;
};

// Writes each text to the stream and flushes it; `clear_screen` does
// nothing. The stream belongs to the caller and must outlive the printer.
class channel_err_printer final : public Error::err_printer {
 public:
  explicit channel_err_printer(std::ostream& out) : out_(out) {}

  void clear_screen() override {}
  void print(const std::string& s) override;

 private:
  std::ostream& out_;
};

// Appends each text to the caller's text (which may already hold some);
// `clear_screen` empties it. The text must outlive the printer.
class string_err_printer final : public Error::err_printer {
 public:
  explicit string_err_printer(std::string& target) : target_(target) {}

  void clear_screen() override { target_.clear(); }
  void print(const std::string& s) override { target_ += s; }

 private:
  std::string& target_;
};

}  // namespace Err_printer
