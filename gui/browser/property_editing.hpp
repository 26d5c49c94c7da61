// What the three property editors of the definition-editor window share:
// the grid rows of a label and a validating field, and the editing
// protocol of a field.
//
// A field is a memo entry of 10 characters in column 1 (sticky "e") with its
// label in column 0 (sticky "w"); its validation callback parses the text,
// compares the value with the one it edits, and when they differ applies
// it and reports the change, so that every window redraws and the step can
// be undone. A parse error or a refused edit (`Error::Corvane_error`) is
// printed on the window's error panel and the field refuses the text.
//
//     Property_editing::field(frame, 1, "Name", name, [=](const std::string& text) {
//       Property_editing::validate(*info.err_printer, [&] { ... });
//     });
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/change.hpp"
#include "common/napp_v.hpp"
#include "files/error.hpp"
#include "gui/common/cor_entry.hpp"

namespace Property_editing {

// A label in column 0 of the row, sticky "w", over `span` columns; its path.
std::string label(std::string_view frame, int row, std::string_view text, int span = 1);
// The label and the memo entry of width 10 showing `text`, with the
// validation callback.
Cor_entry::memo_entry field(std::string_view frame, int row, std::string_view label_text, const std::string& text,
                            Cor_entry::validation_cb cb);

// Clears the error panel and prints the reports of the error on it.
void show_error(Error::err_printer& printer, const Error::Corvane_error& e);

// Runs the body of a validation callback: a `Corvane_error` is shown on the
// panel and becomes `Memo_validate_error`; any other exception goes on.
void validate(Error::err_printer& printer, const std::function<void()>& body);

// Applies an edit and reports it with the kind. When the edit raises after
// changing the model (its post-check failed), `changed` tells so: the change
// is reported all the same, so that it is redrawn, marked and can be
// undone, before the failure goes on.
void apply(Napp_v::t& app, Change::change kind, const std::function<void()>& edit,
           const std::function<bool()>& changed);

}  // namespace Property_editing
