/*
 * Shows error texts in Tk widgets or writes them to a stream. Each widget printer keeps the
 * accumulated text in its own string and, on `print`, hands Tk that whole string rather than the
 * new piece. After construction, a widget's existence is checked before it is touched, so printing
 * still collects text once the window is gone.
 */
#include "gui/common/err_printer.hpp"

#include "gui/common/tcltk.hpp"

namespace Err_printer {

// ---------------------------------------------------------------------------
// Text panel

text_err_printer::text_err_printer(std::string_view parent) {
  frame_ = Tcltk::new_child(parent, "errors");
  Tcltk::call("frame", frame_);
  widget_ = Tcltk::child(frame_, "text");
  scrollbar_ = Tcltk::child(frame_, "scroll");
  // The two widgets name each other by path: the text reports its visible range to `set`, the
  // scrollbar moves the text through `yview`. The scrollbar may be named before it exists because
  // Tk runs this command only on a later redisplay.
  Tcltk::call("text", widget_, "-height", text_panel_lines, "-state", "disabled", "-yscrollcommand",
              Tcltk::merge({scrollbar_, "set"}));
  Tcltk::call("scrollbar", scrollbar_, "-command", Tcltk::merge({widget_, "yview"}));
  // Packed before the text, so the scrollbar keeps its width when the frame shrinks.
  Tcltk::call("pack", scrollbar_, "-side", "right", "-anchor", "e", "-fill", "y");
  Tcltk::call("pack", widget_, "-expand", 1, "-fill", "both");
}

void text_err_printer::clear_screen_helper() {
  if (!Tcltk::exists(widget_)) return;
  // A disabled text widget ignores insertions and deletions made by the program too, hence the
  // switch to normal and back.
  Tcltk::call(widget_, "configure", "-state", "normal");
  Tcltk::call(widget_, "delete", "1.0", "end");
  Tcltk::call(widget_, "configure", "-state", "disabled");
}

void text_err_printer::clear_screen() {
  text_.clear();
  clear_screen_helper();
}

void text_err_printer::print(const std::string& s) {
  text_ += s;
  clear_screen_helper();
  if (!Tcltk::exists(widget_)) return;
  Tcltk::call(widget_, "configure", "-state", "normal");
  Tcltk::call(widget_, "insert", "1.0", text_);
  Tcltk::call(widget_, "configure", "-state", "disabled");
}

// ---------------------------------------------------------------------------
// Label

label_err_printer::label_err_printer(const std::optional<std::string>& background, std::string_view parent) {
  label_ = Tcltk::new_child(parent, "errors");
  if (background)
    Tcltk::call("label", label_, "-background", *background, "-wraplength", label_wrap_length);
  else
    Tcltk::call("label", label_, "-wraplength", label_wrap_length);
}

void label_err_printer::clear_screen() { text_.clear(); }

void label_err_printer::print(const std::string& s) {
  text_ += s;
  if (Tcltk::exists(label_)) Tcltk::call(label_, "configure", "-foreground", "red", "-text", text_);
}

// ---------------------------------------------------------------------------
// Stream

void channel_err_printer::print(const std::string& s) {
  out_ << s;
  out_.flush();
}

}  // namespace Err_printer
