// The user-code editor of the classic algorithm editor: the window of
// gui/editors/code_editor_engine.hpp over the user code kept in an
// algorithm definition of the application model (its `processors`).
//
// The windows are entered in the main window's registry under
// `WAsk_edit_user_code` with the definition's name: two definitions of the
// same name in different libraries share one editor. Applying marks the
// application changed through the main window's change callback. The
// "Window" menu's "Close Others" and "Close All" close user-code editors
// only (a constraints window with unsaved edits stays open).
//
// The classic algorithm window opens it from its "Edition of the associated
// source code" command:
//
//     Code_editor_ctk::win_m4xeditor_ask(*w->main, w->library, menu, definition, atomic);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "application/types.hpp"
#include "gui/common/main_window.hpp"

namespace Code_editor_ctk {

// Raises the editor registered under the definition's name, or builds one
// (a toplevel child of `parent`) and registers it first. `library` is the
// library of the classic window's definition; `atomic` is true when the
// definition has no references and no dependences.
void win_m4xeditor_ask(Ihm_ctk::main_window& main, const std::string& library, std::string_view parent,
                       const Types::algorithm_definition_ptr& definition, bool atomic);
// Builds the window, unregistered; returns its toplevel.
std::string win_m4xeditor(Ihm_ctk::main_window& main, const std::string& library, std::string_view parent,
                          const Types::algorithm_definition_ptr& definition, bool atomic);

// The registry key of the editor of a definition.
Ihmcommon_ctk::window_type editor_key(const std::string& name);

// The completion words: the name, the argument names, then the ports of
// each direction (in, out, in-out) but the first of each.
std::vector<std::string> build_dictionary(const Types::algorithm_definition& d);

// "Code Generation phases": the code-phase dialog for the definition
// (library, name), offering init and end.
void algo_code_phases_edit(Ihm_ctk::main_window& main, std::string_view parent, const std::string& library,
                           const std::string& name);
std::vector<Types::code_generation_phase> phases_content_f(const std::string& library, const std::string& name);
void phases_modify_f(const std::string& library, const std::string& name,
                     const std::vector<Types::code_generation_phase>& phases);

// Text-area accessors, as the toolkit's text editor has them.
std::string txt_get(std::string_view text);
void txt_clean(std::string_view text);
void txt_insert(std::string_view text, std::string_view s);

}  // namespace Code_editor_ctk
