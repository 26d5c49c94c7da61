// The user-code editor of the definition editor: the window of
// gui/editors/code_editor_engine.hpp over the user-code table
// (`CodeManager`) of one definition of the definition model.
//
// At most one editor per definition (definitions compared by id): asking
// again raises it. An apply reports a change of kind 0 (`Cor_event`): the
// application is marked modified without an undo step.
//
// The definition editor's context menu opens it for the visible definition:
//
//     Code_editor_v7::win_m4xeditor_ask(info.canvas, visible(info).def, info.application);
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/definition.hpp"
#include "common/napp_v.hpp"

namespace Code_editor_v7 {

// Raises the editor of the definition, or builds one (a toplevel child of
// `parent`) and registers it first.
void win_m4xeditor_ask(std::string_view parent, const Definition::definition& d, std::shared_ptr<Napp_v::t> app);
// Builds the window, unregistered; returns its toplevel.
std::string win_m4xeditor(std::string_view parent, const Definition::definition& d, std::shared_ptr<Napp_v::t> app);

// The open editors as (definition id, toplevel), newest first.
const std::vector<std::pair<std::int64_t, std::string>>& registry();
// Removes the definition's entries and destroys their windows.
void m4xeditor_close(std::int64_t id);
// Destroys the editors of every other definition.
void m4xeditor_close_others(std::int64_t id);
// Destroys every editor and empties the registry.
void m4xeditor_close_all();
// Every open editor stores the text it holds and has not stored yet (each
// such store marks the application modified); the windows stay open. Run
// before the application is closed, so that the save question knows of it.
void m4xeditor_store_all();

// The completion words: the name, the parameter names, then the ports of
// each direction (in, out, in-out) but the first of each.
std::vector<std::string> build_dictionary(const Definition::definition& d);

}  // namespace Code_editor_v7
