// The absolute-constraints window: which operators of one architecture the
// operations of each operation group may run on.
//
// One window per architecture, registered in the main window's registry
// under `WAbsoluteConstraints` and the architecture's (library, name), so
// that asking again raises it. On the left, the user's operation groups and
// one check button per operator of the architecture, with "Create" and
// "Remove"; on the right, one line per constraint being edited, "group op1
// op2 " (each operator followed by a blank). Selecting groups checks the
// operators common to their constraints. Nothing reaches the application
// before "OK", which closes the window and then writes every constraint
// back (those naming operators of other architectures kept as they were)
// and marks the application changed; "Cancel" and the window manager close
// it without writing.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "application/application.hpp"
#include "application/types.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/main_window.hpp"

namespace Xsc_ctk {

using Application::operator_spec;
using Types::name_pair;

// (group, operator references): a constraint as the window edits it.
using group_constraint = std::pair<std::string, std::vector<operator_spec>>;

// The state of one open window.
struct xsc_window {
  name_pair architecture;
  // The constraints on this architecture's operators, in display order.
  std::vector<group_constraint> edited;
  // The operators of the same constraints that belong to other
  // architectures, written back unchanged.
  std::vector<group_constraint> others;
  // One per operator of the architecture, sorted by name: its reference and
  // the Tk variable of its check button ("1" on, "0" off).
  std::vector<std::pair<operator_spec, std::string>> items;
  // The user's groups as the group list shows them.
  std::vector<std::string> groups;
  std::string top;
  std::string group_list;
  std::string constraint_list;
  std::vector<std::string> check_buttons;
  std::string create, remove, ok, cancel;
};

// The window's registry type: `WAbsoluteConstraints` with the
// architecture's library and name.
Ihmcommon_ctk::window_type window_type_of(const name_pair& architecture);

// Constraints > Absolute Constraints: the library chooser (registered as
// `WAsk_constraints`) over the application's architectures, whose choice
// opens that architecture's window; nothing without an architecture.
void choose_architecture_for_abs_cnsts(Ihm_ctk::main_window& mw);
// Constraints > Absolute Constraints on Main: the window of the main
// architecture; nothing without one.
void main_architecture_abs_cnsts(Ihm_ctk::main_window& mw);
// Raises the architecture's window, or builds and registers it.
void absolute_constraints(Ihm_ctk::main_window& mw, const name_pair& architecture);
// Builds the window (a toplevel child of the main window's frame, so that it
// goes with the main window) and loads its constraints; returns its
// toplevel.
std::string open_absolute_constraints(Ihm_ctk::main_window& mw, const name_pair& architecture);
// Closes the architecture's window, if open.
void absolute_constraints_close(Ihm_ctk::main_window& mw, const name_pair& architecture);

// The state of the architecture's open window; null when none is open.
std::shared_ptr<xsc_window> window_state(const name_pair& architecture);

// The operations of the window.
// "Create": each selected group loses its constraint and, when some
// operator is checked, gets one on the checked operators at the end.
void constraints_update(xsc_window& w);
// Refreshes the constraint lines and checks the operators common to the
// constraints of the selected groups (none when no group is selected or a
// selected group has no constraint).
void constraints_view(xsc_window& w);
// "Remove": every selected line's constraint at once, then the view.
void delete_constraints(xsc_window& w);
// Reads the user groups' constraints from the application, split between
// this architecture and the others (both lists in the reverse of the
// application's order), then the view.
void load_constraints(xsc_window& w);
// Writes every group's constraint back into the application, the edited
// operators first and then the other architectures', and calls the main
// window's change callback.
void save_constraints(Ihm_ctk::main_window& mw, const xsc_window& w);

// The line of a constraint in the constraint list: "group op1 op2 ".
std::string line_of(const group_constraint& c);

}  // namespace Xsc_ctk
