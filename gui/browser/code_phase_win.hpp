// The modal dialog in which the user chooses whether the code of the
// definition shown in an editor window is also generated in the init and
// the end phases (the loop phase is kept as it is).
//
//     Code_phase_win::create(info);   // returns when the dialog is closed
#pragma once

#include <string>

#include "common/definition.hpp"
#include "gui/browser/cvs_info.hpp"
#include "gui/common/modalbehaviour.hpp"

namespace Code_phase_win {

// The dialog's toplevel, a child of the editor window's toplevel.
std::string window_path(const Cvs_info::cvs_info& info);
// The window title for the definition.
std::string title(const Definition::definition& d);

struct code_phase_win {
  Cvs_info::cvs_info* info;
  Definition::definition* definition;
  std::string init_var;  // "1" when "init" is checked
  std::string end_var;   // "1" when "end" is checked
  ModalBehaviour::modal_behaviour modal;
};

// Builds the dialog for the definition shown (not in `Scratch` mode), runs
// it modally and returns when it is closed.
void create(Cvs_info::cvs_info& info);
// The new phase list from the two boxes and the old list, in phase order.
std::vector<Types::code_generation_phase> chosen_phases(bool init, bool end,
                                                        const std::vector<Types::code_generation_phase>& old);
void ok_action(code_phase_win& w);
void cancel_action(code_phase_win& w);

}  // namespace Code_phase_win
