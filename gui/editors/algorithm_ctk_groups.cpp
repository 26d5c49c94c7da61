// Operation groups from the main window and the classic windows: groups
// defined from a typed list of names, deleted by name, references attached
// to them or detached; and the deletion of an algorithm definition with the
// boxes that call it.
#include <cstring>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/og.hpp"
#include "common/i18n.hpp"
#include "common/utils.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"

namespace Algorithm_ctk {

namespace {

// Every open classic window, in list order (copied: a step may close one).
std::vector<Ihm_ctk::editor_window<algo_window>> all_windows(const Ihm_ctk::main_window& main) {
  return main.algo_windows;
}

}  // namespace

// ---------------------------------------------------------------------------
// Define and delete

void xsc_define_action(Ihm_ctk::main_window& main, const std::string& text) {
  // Every identifier of the text is one name; the other characters but
  // blanks and separators make the warning.
  const auto [matches, warning] = Utils::analyze(text, "\\([a-zA-Z_][a-zA-Z0-9_]*\\)");
  if (!warning.empty()) Ihmcommon_ctk::error_message(main, warning);
  if (!matches.empty()) {
    main.changed();
    for (const auto& m : matches)
      if (!m.empty()) Og::create(m.front());
  }
  for (const auto& [w, g] : all_windows(main)) algo_menus_update(w, *g);
}

void xsc_define(Ihm_ctk::main_window& main) {
  const std::string help =
      I18n::ptransl("~syntax operation group").value_or("syntax: operation_group_1 operation_group_2 ...");
  Ihmcommon_ctk::ask_for(
      "", help, I18n::transl("Define Operation Group"),
      [&main](const std::string& text) { xsc_define_action(main, text); }, ".", main,
      Ihmcommon_ctk::window_type(Ihmcommon_ctk::window_kind::WAsk_create_xsc));
}

void delete_operation_group(Ihm_ctk::main_window& main, const std::string& name) {
  Og::delete_(name);
  main.changed();
  for (const auto& [w, g] : all_windows(main)) {
    algo_menus_update(w, *g);
    algo_display(w, *g);
  }
}

void operation_definition_delete(Ihm_ctk::main_window& main, const std::string& name) {
  main.changed();
  // Every window of the definition closes: one left open would show a
  // definition that no longer exists and fail at every action.
  std::vector<std::vector<std::string>> paths;
  for (const auto& [w, g] : main.algo_windows)
    if (w->library.empty() && w->definition == name) paths.push_back(w->path);
  for (const auto& p : paths) algo_close(main, p);
  graph_definition_delete(name, main);
  Algorithm::algo_delete("", name);
}

void graph_definition_delete(const std::string& name, Ihm_ctk::main_window& main) {
  for (const auto& [w, g] : all_windows(main)) {
    if (!w->library.empty()) continue;
    for (const auto& r : Application::get_algo_definition("", w->definition)->references)
      if (r->definition->library.empty() && r->definition->name == name &&
          Graph_ctk::exists_vertex(*g, {r->name, vertex_kind::Reference}))
        Graph_ctk::vertex_remove(*g, Graph_ctk::find_vertex(*g, r->name));
  }
}

// ---------------------------------------------------------------------------
// Attach and detach

void algo_change_xsc(Types::attachtype t, const Ihm_ctk::editor_window<algo_window>& window,
                     const std::string& group) {
  const auto& g = window.second;
  std::vector<std::string> names;
  for (const auto& v : Graph_ctk::selected(*g).first)
    if (v.kind == Graph_ctk::vtype(vertex_kind::Reference)) names.push_back(v.name);
  for (const auto& n : names) xsc_attach(t, window, group, n);
}

void xsc_attach(Types::attachtype t, const Ihm_ctk::editor_window<algo_window>& window, const std::string& group,
                const std::string& reference) {
  const auto& [w, g] = window;
  w->main->changed();
  Types::ref_path path = w->path;
  path.push_back(reference);
  Og::remove_ref_xsc(path, t);
  if (!group.empty()) Application::og_attach_reference(path, t, group);
  algo_display(w, *g);
}

}  // namespace Algorithm_ctk
