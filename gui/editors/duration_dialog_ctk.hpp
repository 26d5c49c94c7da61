// The missing-duration dialog: when the adequation heuristic stops because
// an operation has no duration on any operator of the main architecture, or
// a data type no transfer duration on a medium, the main window shows this
// dialog, stores the durations the user enters and runs the heuristic
// again while the dialog answers true.
//
// One row per operator definition (or medium definition) of the main
// architecture, each with a check box and an entry holding a default
// duration; "OK" checks every entry, then stores the duration of each
// checked row in its definition's table, marking the application changed
// when there is one.
// The dialog is modal and its texts are never translated.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "application/types.hpp"
#include "common/failure.hpp"
#include "gui/common/ihmcommon_ctk.hpp"

namespace Duration_dialog_ctk {

// A row's entry does not hold a finite number: the row's check button and
// entry.
class Field_Not_Float : public Exception {
 public:
  Field_Not_Float(std::string check_button, std::string entry)
      : check_button(std::move(check_button)), entry(std::move(entry)) {}
  std::string name() const override { return "Duration_dialog_ctk.Field_Not_Float"; }
  std::vector<Arg> args() const override { return {Arg::text(check_button), Arg::text(entry)}; }
  std::string check_button;
  std::string entry;
};

// A row's entry holds a number below the minimum.
class Float_Not_Greater_Equal : public Exception {
 public:
  Float_Not_Greater_Equal(std::string check_button, std::string entry, double minimum)
      : check_button(std::move(check_button)), entry(std::move(entry)), minimum(minimum) {}
  std::string name() const override { return "Duration_dialog_ctk.Float_Not_Greater_Equal"; }
  std::vector<Arg> args() const override { return {Arg::text(check_button), Arg::text(entry), Arg::other()}; }
  std::string check_button;
  std::string entry;
  double minimum;
};

// The texts that depend on what is missing.
struct dialog_texts {
  std::string title;             // of the window
  std::string warning_subject;   // "Warning! No duration for <it>!"
  std::string duration_subject;  // "Duration of <it>:", over the rows
  std::string heading;           // over "Select all" and "Unselect all"
  std::string apply_phrase;      // "Apply the following duration <it>:"
  std::string default_duration;  // in every entry at first
};

// Writes the duration of one row's definition (library, name).
using setter = std::function<void(const Types::name_pair& definition, double duration)>;

// For `Adequation_core::Unable_To_Execute` and
// `Architecture::Unable_To_Transfer`: the dialog over the operator (or
// medium) definitions of the main architecture, child of `parent`; true
// when it was closed by "OK", which stored the checked durations. Any other
// failure, or a main architecture without such definitions, shows nothing
// and gives false.
bool show(std::string_view parent, Ihmcommon_ctk::main_window_core& main, const std::exception& failure);

// The dialog itself, one row per definition in the order given; waits until
// it is closed. On "OK", once every entry holds a number of at least 0:
// `main.changed()` once when a row is checked, then `set` for every checked
// row in row order, and true. False on "Cancel" or when the window is
// closed otherwise.
bool create_duration_dialog(std::string_view parent, Ihmcommon_ctk::main_window_core& main, const dialog_texts& texts,
                            const std::vector<Types::name_pair>& rows, const setter& set);

// The duration a row's entry holds: a finite number (blanks around it
// allowed), at least 0. Field_Not_Float or Float_Not_Greater_Equal, naming
// the row's widgets, otherwise.
double row_duration(const std::string& check_button, const std::string& entry, std::string_view text);

}  // namespace Duration_dialog_ctk
