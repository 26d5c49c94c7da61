/*
 * Lays out a label and an entry per grid row, and runs a field's edit so that errors end up on the
 * panel and changes are reported.
 */
#include "gui/browser/property_editing.hpp"

#include "gui/common/cor_event.hpp"
#include "gui/common/tcltk.hpp"

namespace Property_editing {

std::string label(std::string_view frame, int row, std::string_view text, int span) {
  const std::string l = Tcltk::new_child(frame, "label");
  Tcltk::call("label", l, "-text", text);
  Tcltk::call("grid", l, "-row", row, "-column", 0, "-columnspan", span, "-sticky", "w");
  return l;
}

Cor_entry::memo_entry field(std::string_view frame, int row, std::string_view label_text, const std::string& text,
                            Cor_entry::validation_cb cb) {
  // The span keeps its default of 1, leaving column 1 free for the entry.
  label(frame, row, label_text);
  Cor_entry::memo_entry memo = Cor_entry::Memo::create({"-width", 10}, frame, text);
  Cor_entry::Memo::set_validation_cb(memo, std::move(cb));
  Tcltk::call("grid", Cor_entry::Memo::as_container(memo), "-row", row, "-column", 1, "-sticky", "e");
  return memo;
}

void show_error(Error::err_printer& printer, const Error::Corvane_error& e) {
  // Clearing first leaves the reports of this error alone on the panel.
  printer.clear_screen();
  Error::print_all(printer, e.reports());
}

void validate(Error::err_printer& printer, const std::function<void()>& body) {
  try {
    body();
  } catch (const Error::Corvane_error& e) {
    show_error(printer, e);
    throw Cor_entry::Memo_validate_error();
  }
}

void apply(Napp_v::t& app, Change::change kind, const std::function<void()>& edit,
           const std::function<bool()>& changed) {
  try {
    edit();
  } catch (const Error::Corvane_error&) {
    // The test is asked here and not after a successful edit, which is reported regardless.
    if (changed()) Cor_event::change_done(app, kind);
    // Rethrows the same error, so that a validate around this call can print its reports.
    throw;
  }
  Cor_event::change_done(app, kind);
}

}  // namespace Property_editing
