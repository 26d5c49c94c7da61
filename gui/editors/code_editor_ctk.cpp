/*
 * Connects the generic code editor to an algorithm definition. The editor works through a backend
 * of callbacks that read and write the definition's code, name and phases, so the engine needs no
 * knowledge of algorithms. Open editors are entered in the main window's registry under a key made
 * from the algorithm name, and the close commands find them there by that same key. The code
 * phases dialog changes the definition and then recolours the text area of the editor it was
 * opened from.
 */
#include "gui/editors/code_editor_ctk.hpp"

#include <algorithm>
#include <memory>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/port.hpp"
#include "common/i18n.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/common/text_editor_ctk.hpp"
#include "gui/editors/code_editor_engine.hpp"

namespace Code_editor_ctk {

using Ihmcommon_ctk::window_kind;
using Types::code_generation_phase;

namespace {

// Closes the registered user-code editors that `pick` selects: out of the
// registry first, then destroyed (each stores while it should, from its
// destruction handler).
template <class Pick>
void close_editors(Ihm_ctk::main_window& main, Pick pick) {
  std::vector<std::string> closed;
  Ihmcommon_ctk::window_registry kept;
  for (auto& entry : main.windows) {
    // The kind is tested before `pick` is asked, so even a `pick` that accepts everything leaves
    // windows of other kinds open.
    if (entry.first.kind == window_kind::WAsk_edit_user_code && pick(entry.first))
      closed.push_back(entry.second);
    else
      kept.push_back(std::move(entry));
  }
  // The loop has moved entries out of the old registry, so it must be replaced before destruction
  // handlers run and may look at it.
  main.windows = std::move(kept);
  for (const auto& top : closed) Tcltk::destroy(top);
}

}  // namespace

Ihmcommon_ctk::window_type editor_key(const std::string& name) {
  return {window_kind::WAsk_edit_user_code, {name}};
}

std::vector<std::string> build_dictionary(const Types::algorithm_definition& d) {
  std::vector<std::string> words{d.name};
  words.insert(words.end(), d.arguments_names.begin(), d.arguments_names.end());
  const auto [ins, outs, inouts] = Port::partition_ports(d.ports);
  // Slot 0 of each group is skipped, as the ports start at index 1: a group of size 3 gives two
  // names, and one of size 1 or 0 gives none.
  for (const auto* group : {&ins, &outs, &inouts})
    for (std::size_t i = 1; i < group->size(); ++i) words.push_back((*group)[i]->name);
  return words;
}

std::vector<code_generation_phase> phases_content_f(const std::string& library, const std::string& name) {
  return Algorithm::get_def_content(Application::get_algo_definition(library, name)).code_phases;
}

void phases_modify_f(const std::string& library, const std::string& name,
                     const std::vector<code_generation_phase>& phases) {
  Application::get_algo_definition(library, name)->code_phases = phases;
}

void algo_code_phases_edit(Ihm_ctk::main_window& main, std::string_view parent, const std::string& library,
                           const std::string& name) {
  Ihmcommon_ctk::code_phases_edit(parent, main, library, name, {code_generation_phase::Init, code_generation_phase::End},
                                  phases_content_f, phases_modify_f);
}

std::string txt_get(std::string_view text) { return Text_editor_ctk::txt_get(text); }
void txt_clean(std::string_view text) { Text_editor_ctk::txt_clean(text); }
void txt_insert(std::string_view text, std::string_view s) { Text_editor_ctk::txt_insert(text, s); }

std::string win_m4xeditor(Ihm_ctk::main_window& main, const std::string& library, std::string_view parent,
                          const Types::algorithm_definition_ptr& definition, bool atomic) {
  Ihm_ctk::main_window* m = &main;
  Types::algorithm_definition_ptr d = definition;
  // This must equal the key used in win_m4xeditor_ask, or "close" would not find its own window
  // and "close others" would close it too.
  const Ihmcommon_ctk::window_type key = editor_key(d->name);
  // The menu callback needs the editor's state, which does not exist until the finished backend is
  // handed to create. This shared slot is filled afterwards. It holds a weak pointer because the
  // state owns the backend, and a strong one would form a cycle that is never freed.
  auto self = std::make_shared<std::weak_ptr<Code_editor::state>>();
  Code_editor::backend be;
  be.name = [d] { return d->name; };
  be.read = [d] { return d->processors; };
  be.write = [d](const Code_editor::user_code& code) { d->processors = code; };
  be.before_apply = [m] { m->changed(); };
  // A phase is white when the algorithm is atomic and lists it. With Init alone in code_phases,
  // Init gives true and End false; if atomic is false, both give false.
  be.white = [d, atomic](code_generation_phase p) {
    return atomic && std::find(d->code_phases.begin(), d->code_phases.end(), p) != d->code_phases.end();
  };
  be.dictionary = [d] { return build_dictionary(*d); };
  be.close = [m, key] { close_editors(*m, [&key](const Ihmcommon_ctk::window_type& t) { return t == key; }); };
  be.close_others = [m, key] { close_editors(*m, [&key](const Ihmcommon_ctk::window_type& t) { return !(t == key); }); };
  be.close_all = [m] { close_editors(*m, [](const Ihmcommon_ctk::window_type&) { return true; }); };
  be.extra_edit_entries = [m, library, d, self](const std::string& menu) {
    Tcltk::call(menu, "add", "separator");
    Tcltk::call(menu, "add", "command", "-label", I18n::transl("Code Generation phases"), "-command",
                Tcltk::command(menu, [m, library, d, self] {
                  auto st = self->lock();
                  if (!st) return;
                  algo_code_phases_edit(*m, st->toplevel, library, d->name);
                  // The dialog waits for its answer: the text area shows the
                  // phases chosen at once.
                  if (Tcltk::exists(st->text))
                    Tcltk::call(st->text, "configure", "-background", st->be.white(st->current) ? "white" : "grey");
                }));
  };
  const Code_editor::state_ptr st = Code_editor::create(parent, std::move(be));
  *self = st;
  // The toplevel path is the result that generic_window_open receives from its opener.
  return st->toplevel;
}

void win_m4xeditor_ask(Ihm_ctk::main_window& main, const std::string& library, std::string_view parent,
                       const Types::algorithm_definition_ptr& definition, bool atomic) {
  // The opener captures the parameters by reference, so it is valid only during this call.
  Ihmcommon_ctk::generic_window_open(main, editor_key(definition->name), [&] {
    return win_m4xeditor(main, library, parent, definition, atomic);
  });
}

}  // namespace Code_editor_ctk
