#include "gui/browser/code_editor_v7.hpp"

#include <algorithm>
#include <map>

#include "common/change.hpp"
#include "common/codemanager.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/code_editor_engine.hpp"

namespace Code_editor_v7 {

namespace {

std::vector<std::pair<std::int64_t, std::string>>& the_registry() {
  static std::vector<std::pair<std::int64_t, std::string>> r;
  return r;
}

// The state of every open window, by toplevel.
std::map<std::string, std::weak_ptr<Code_editor::state>>& the_states() {
  static std::map<std::string, std::weak_ptr<Code_editor::state>> s;
  return s;
}

// Out of the registry first, then destroyed: each window stores while it
// should from its destruction handler, whose own close finds nothing left.
template <class Pick>
void close_where(Pick pick) {
  std::vector<std::string> closed;
  std::vector<std::pair<std::int64_t, std::string>> kept;
  for (auto& entry : the_registry()) {
    if (pick(entry.first))
      closed.push_back(entry.second);
    else
      kept.push_back(std::move(entry));
  }
  the_registry() = std::move(kept);
  for (const auto& top : closed) Tcltk::destroy(top);
}

// The definition of that id in the application now (an undo or a redo
// replaces the definitions); none when it was removed.
const Definition::definition* find(Napp_v::t& app, std::int64_t id) {
  const Definition::definition* found = nullptr;
  Napp_v::iter_def(
      [&](Definition::definition& d) {
        if (!found && d.header.id == id) found = &d;
      },
      app);
  return found;
}

}  // namespace

const std::vector<std::pair<std::int64_t, std::string>>& registry() { return the_registry(); }

void m4xeditor_close(std::int64_t id) {
  close_where([id](std::int64_t other) { return other == id; });
}
void m4xeditor_close_others(std::int64_t id) {
  close_where([id](std::int64_t other) { return other != id; });
}
void m4xeditor_close_all() {
  close_where([](std::int64_t) { return true; });
}

void m4xeditor_store_all() {
  // A store reports a change, which redraws windows: walk a copy.
  const auto states = the_states();
  for (const auto& [top, weak] : states)
    if (const auto st = weak.lock()) Code_editor::apply_changes(*st);
}

std::vector<std::string> build_dictionary(const Definition::definition& d) {
  std::vector<std::string> words{Definition::get_name(d)};
  const auto& params = Definition::get_params(d);
  words.insert(words.end(), params.begin(), params.end());
  const auto [ins, outs, inouts] = Definition::get_ports(d);
  for (const auto* group : {&ins, &outs, &inouts})
    for (std::size_t i = 1; i < group->size(); ++i) words.push_back(Nport::get_name((*group)[i]));
  return words;
}

std::string win_m4xeditor(std::string_view parent, const Definition::definition& d, std::shared_ptr<Napp_v::t> app) {
  const std::int64_t id = d.header.id;
  const std::string name = Definition::get_name(d);
  // The user-code table is keyed by the definition's id: this record
  // stands for the definition, also once it is removed (an undo brings it
  // back with its id, and its code).
  auto key = std::make_shared<Definition::definition>();
  key->header.id = id;
  Code_editor::backend be;
  be.name = [app, id, name] {
    const auto* def = find(*app, id);
    return def ? Definition::get_name(*def) : name;
  };
  be.read = [key] { return CodeManager::get_code_of_def(*key); };
  be.write = [key](const Code_editor::user_code& code) { CodeManager::set_code_of_def(code, *key); };
  be.after_apply = [app] { Cor_event::change_done(*app, Change::change::none); };
  be.white = [app, id](Types::code_generation_phase p) {
    const auto* def = find(*app, id);
    if (!def || !Definition::is_atomic(*def)) return false;
    const auto& phases = Definition::get_phases(*def);
    return std::find(phases.begin(), phases.end(), p) != phases.end();
  };
  be.dictionary = [app, id, name] {
    const auto* def = find(*app, id);
    return def ? build_dictionary(*def) : std::vector<std::string>{name};
  };
  be.close = [id] { m4xeditor_close(id); };
  be.close_others = [id] { m4xeditor_close_others(id); };
  be.close_all = [] { m4xeditor_close_all(); };
  const Code_editor::state_ptr st = Code_editor::create(parent, std::move(be));
  const std::string top = st->toplevel;
  the_states()[top] = st;
  Tcltk::on_destroy(top, [top] { the_states().erase(top); });
  return top;
}

void win_m4xeditor_ask(std::string_view parent, const Definition::definition& d, std::shared_ptr<Napp_v::t> app) {
  const std::int64_t id = d.header.id;
  for (const auto& [other, top] : the_registry())
    if (other == id) {
      Tcltk::call("raise", top);
      return;
    }
  const std::string top = win_m4xeditor(parent, d, std::move(app));
  the_registry().insert(the_registry().begin(), {id, top});
}

}  // namespace Code_editor_v7
