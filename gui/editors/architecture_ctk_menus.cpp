// The menus of an architecture window, its keys, and the commands that
// belong to the window itself: finding a reference, making the
// architecture the main one, renaming it and its references, choosing the
// main operator and the broadcast mode of media.
#include <algorithm>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "gui/common/cor_menu.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/architecture_ctk.hpp"

namespace Architecture_ctk {

using Graph_ctk::canvas_graph;
using Ihmcommon_ctk::window_kind;
using Ihmcommon_ctk::window_type;

namespace {

// The label is translated before it is compared, so w.menus must hold its labels already
// translated, in the language now in use. A label that is not found raises a Failure carrying the
// untranslated label, so callers can use the returned path without testing it.
std::string menu_of(const archi_window& w, const std::string& label) {
  const std::string translated = I18n::transl(label);
  for (const auto& [l, m] : w.menus)
    if (l == translated) return m;
  throw Failure("Architecture_ctk.archi_menus_update: no menu " + label);
}

// Binds the key on the window, releasing the callback of the binding it
// replaces, so that rebuilding the menus leaves no callback behind.
void bind_key(const std::string& window, const std::string& event, std::function<void()> fn) {
  // Called without a script, Tk's bind returns the script currently bound to the event, so this
  // query has to come before the new binding overwrites it.
  Tcltk::release(Tcltk::call("bind", window, event));
  Tcltk::bind(window, event, std::move(fn));
}

// Text and enabled state are computed here once and captured by value. A later change of language
// or of the conditions behind `enabled` shows in the menu after the menus are rebuilt, not before.
Cor_menu::menu_item item(const std::string& label, bool enabled, std::function<void()> command,
                         std::optional<std::string> accelerator = std::nullopt) {
  std::string text = I18n::transl(label);
  return {[text] { return text; }, [enabled] { return enabled; }, std::move(command), std::move(accelerator)};
}

// Runs the command on the window's graph while both live.
std::function<void()> on_graph(const window_ptr& w, canvas_graph& g,
                               std::function<void(const window_ptr&, canvas_graph&)> command) {
  // The callback stays registered as long as its menu entry or key binding, so strong pointers in
  // it would keep a closed window and its graph in memory. Locking both for the length of the call
  // also keeps them alive if the command itself closes the window. When either is gone the command
  // does nothing.
  std::weak_ptr<archi_window> weak = w;
  std::weak_ptr<canvas_graph> weak_g = g.shared_from_this();
  return [weak, weak_g, command = std::move(command)] {
    auto win = weak.lock();
    auto gg = weak_g.lock();
    if (win && gg) command(win, *gg);
  };
}

}  // namespace

// Rebuilds the contents of existing menus: Edit, Window, the canvas popup and the vertex menus.
// The first three are emptied before they are filled, so the function can run again whenever the
// state that enables entries changes. The "Edit" and "Window" menus must already be recorded in
// w->menus, or menu_of throws before anything is cleared.
void archi_menus_update(const window_ptr& w, canvas_graph& g) {
  // 1-2.
  const std::string edit = menu_of(*w, "Edit");
  const std::string window = menu_of(*w, "Window");
  Graph_ctk::clear_menu(edit);
  Graph_ctk::clear_menu(window);
  // An empty library name marks an architecture of the application itself; one that comes from a
  // library can be viewed and searched, but the entries that add or rename its references are
  // disabled.
  const bool editable = w->library.empty();
  // 3. The canvas's edit entries.
  Graph_ctk::clear_menu(g.canvas_menu);
  // The popup and the "Edit" menu get the same entries. The closing separator divides the generic
  // graph entries from the architecture's own, which step 5 appends, so this loop must run before
  // that one.
  for (const auto& m : {g.canvas_menu, edit}) {
    Graph_ctk::update_menu_edit(g, m);
    Tcltk::call(m, "add", "separator");
  }
  // 4. The "Window" menu. Control-r refreshes, as in the classic window.
  Ihm_ctk::main_window* main = w->main;
  const auto refresh = on_graph(w, g, [](const window_ptr& win, canvas_graph& gg) { archi_display(win, gg); });
  std::weak_ptr<archi_window> weak = w;
  // The library and name are read from the window when the command runs, not when the menu is
  // built, so closing still targets the right architecture after a rename. The main window is held
  // by plain pointer and must outlive these callbacks.
  const std::function<void()> close = [main, weak] {
    if (auto win = weak.lock()) archi_close(*main, win->library, win->name);
  };
  // In Tk an accelerator is just text shown beside an entry; the shortcuts work through these
  // bindings, which share their callbacks with the menu entries. A change of key therefore has to
  // be made in both places.
  bind_key(w->toplevel, "<Control-Key-r>", refresh);
  bind_key(w->toplevel, "<Control-Key-w>", close);
  Cor_menu::add(window,
                {item("Refresh", true, refresh, "Ctrl-R"),
                 item("Align", true, on_graph(w, g, [](const window_ptr&, canvas_graph& gg) { Graph_ctk::graph_fit(gg); })),
                 item("Auto position", true, on_graph(w, g, auto_position)), Cor_menu::separator(),
                 item("Close", true, close, "Ctrl-W"),
                 item("Close Others", true,
                      [main, weak] {
                        if (auto win = weak.lock()) archi_close_others(*main, win->library, win->name);
                      }),
                 item("Close All", true, [main] { archi_close_all(*main); })});
  // 5. "Edit" and the canvas popup.
  const auto set_main = [weak] {
    if (auto win = weak.lock()) archi_main_set(win);
  };
  bind_key(w->toplevel, "<Control-Key-m>", set_main);
  // The two "Reference" entries need an editable architecture and at least one type to refer to.
  // With an application architecture, two operator types and no medium type, "Reference Operator"
  // is enabled and "Reference Medium" is not. The "Find" entries change nothing in the model, so
  // they stay enabled for library architectures too.
  for (const auto& m : {edit, g.canvas_menu})
    Cor_menu::add(m, {item("Reference Operator", editable && !Architecture::operatortypes_list().empty(),
                           on_graph(w, g, archi_operator_add_ask)),
                      item("Reference Medium", editable && !Architecture::mediatypes_list().empty(),
                           on_graph(w, g, archi_media_add_ask)),
                      item("Find Operator Reference", true, on_graph(w, g, archi_operator_select)),
                      item("Find Medium Reference", true, on_graph(w, g, archi_medium_select)), Cor_menu::separator(),
                      item("Set As Main Architecture", true, set_main, "Ctrl-M"),
                      item("Rename", true, [weak] {
                        if (auto win = weak.lock()) archi_rename(win);
                      })});
  // 6. The vertex menus.
  Graph_ctk::update_menu_vertices(g);
  // These entries are appended to the menus that update_menu_vertices has just refreshed, hence
  // the order and the leading separator. The commands receive no vertex: they act on the current
  // selection of the graph.
  const std::string media_menu = Graph_ctk::menu_of_vtype(g, vertex_kind::Media);
  const std::string operator_menu = Graph_ctk::menu_of_vtype(g, vertex_kind::Operator);
  Cor_menu::add(media_menu, {Cor_menu::separator(), item("Rename", editable, on_graph(w, g, archi_selection_modify)),
                             item("Broadcast Mode", true, on_graph(w, g, archi_selection_broadcast))});
  Cor_menu::add(operator_menu, {Cor_menu::separator(), item("Rename", editable, on_graph(w, g, archi_selection_modify)),
                                item("Set As Main Operator", editable, on_graph(w, g, archi_main_operator))});
}

void archi_menus_update_all(Ihm_ctk::main_window& main) {
  // The loop walks a copy of the window list, so an update that adds or removes a window cannot
  // invalidate the iteration.
  for (const auto& [w, g] : std::vector(main.archi_windows)) archi_menus_update(w, *g);
}

// ---------------------------------------------------------------------------
// Find

namespace {

// Lets the user pick one of the references, then selects its vertex on the canvas. The chooser
// works on pairs, so each reference is paired with the same group name: reference "f" is offered
// as ("operators", "f"). The callback drops the group and rebuilds the vertex from the name and
// the captured kind.
void select_reference(const window_ptr& w, canvas_graph& g, const std::vector<std::string>& references,
                      const std::string& group, vertex_kind kind, const std::string& title, window_kind chooser) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& r : references) entries.emplace_back(group, r);
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  Ihmcommon_ctk::choose_libs_defs(
      [weak, kind](const std::string&, const std::string& name) {
        if (auto gg = weak.lock()) Graph_ctk::select_vertex(*gg, {name, kind});
      },
      entries, I18n::transl(title) + I18n::transl(":"), w->toplevel, *w->main, window_type(chooser, {w->name}));
}

}  // namespace

void archi_operator_select(const window_ptr& w, canvas_graph& g) {
  select_reference(w, g, Architecture::operators_list(w->library, w->name), "operators", vertex_kind::Operator,
                   "Select operator reference to find", window_kind::WSelect_operator_reference);
}

void archi_medium_select(const window_ptr& w, canvas_graph& g) {
  select_reference(w, g, Architecture::media_list(w->library, w->name), "media", vertex_kind::Media,
                   "Select medium reference to find", window_kind::WSelect_medium_reference);
}

// ---------------------------------------------------------------------------
// Main architecture, rename

void archi_main_set(const window_ptr& w) {
  w->main->changed();
  Application::set_main_archi(Application::get_architecture(w->library, w->name));
  // Runs last, so that the main window is refreshed with the new main architecture already in
  // place.
  archi_update_main(*w->main);
}

void archi_rename(const window_ptr& w) {
  Application::get_architecture(w->library, w->name);
  // The menu entry is enabled for library architectures as well, so the refusal is made here,
  // before a dialog is opened. The renaming itself happens in archi_rename_to, when the dialog
  // delivers its text.
  if (!w->library.empty()) throw Failure("Cannot rename a library architecture.");
  std::weak_ptr<archi_window> weak = w;
  Ihmcommon_ctk::ask_for(
      w->name, "Rename architecture", "Any valid architecture name",
      [weak](const std::string& text) {
        if (auto win = weak.lock()) archi_rename_to(win, text);
      },
      w->toplevel, *w->main, window_type(window_kind::WAsk_rename_architecture));
  archi_update_main(*w->main);
}

namespace {

// The window's architecture renamed to `name`, another than its own.
void rename(const window_ptr& w, const std::string& name) {
  // A name another architecture has would give the file two architectures
  // of one name, one of them lost when it is read again.
  auto& list = Application::current().architectures;
  // The key pairs library and name, so an architecture of the same name in another library is no
  // clash. The test comes before any change, and a refusal leaves list, constraints and window as
  // they were.
  if (list.contains({w->library, name}))
    throw Failure(Printf::sprintf(I18n::ftransl("Architecture %s defined twice"), name) + I18n::transl(" ") +
                  I18n::transl(": ") + I18n::transl("ignoring second definition."));
  // The list keeps its order; its index is rebuilt under the new name.
  const auto renamed = Application::get_architecture(w->library, w->name);
  // The copy keeps both the order and the architectures while the list is emptied. Renaming b to d
  // in a, b, c gives a, d, c. The name must change between clear and the first push_back, because
  // entries are indexed by the name they have when inserted.
  const std::vector<Types::architecture_ptr> all(list.begin(), list.end());
  list.clear();
  renamed->name = name;
  for (const auto& a : all) list.push_back(a);
  // The constraints that name its operators follow it.
  const Types::name_pair old_key{w->library, w->name}, new_key{w->library, name};
  // An operator is identified by its architecture's key and its own name. Only the first part is
  // replaced: when a becomes b, operator f of a becomes f of b, and operators of other
  // architectures are returned unchanged.
  Application::constraints_update_operators([&](const Application::operator_spec& o) {
    return o.first == old_key ? Application::operator_spec{new_key, o.second} : o;
  });
  // The window follows, in its record and in the registry.
  const window_type old_type(window_kind::WArchitecture, {w->library, w->name});
  // The registry entry is changed in place, keeping the same toplevel; otherwise a search under
  // the new name would miss this open window. The old key was built from w->name, so w->name may
  // change only after it.
  for (auto& [type, top] : w->main->windows)
    if (type == old_type) type = window_type(window_kind::WArchitecture, {w->library, name});
  // Callbacks that read the name through the window when they run, such as those of the menus,
  // follow the rename from here on without being rebuilt.
  w->name = name;
  w->main->changed();
  archi_update_main(*w->main);
}

}  // namespace

// An unchanged name skips the rename, which would otherwise find the architecture itself in the
// list and refuse it as a duplicate. The warning is shown in that case too, but not when the
// rename throws.
void archi_rename_to(const window_ptr& w, const std::string& text) {
  const auto [name, warning] = archi_name_of_text(text);
  if (name != w->name) rename(w, name);
  // What the name leaves out is said once the name is taken.
  if (!warning.empty()) Ihmcommon_ctk::error_message(*w->main, warning);
}

// ---------------------------------------------------------------------------
// References

void archi_selection_modify(const window_ptr& w, canvas_graph& g) {
  // Each selected vertex gets its own rename dialog, and a vertex that is not an operator is
  // handled as a medium.
  for (const auto& v : Graph_ctk::selected(g).first) {
    if (v.kind == Graph_ctk::vtype(vertex_kind::Operator))
      archi_operator_modify(w, g, v.name);
    else
      archi_media_modify(w, g, v.name);
  }
}

namespace {

// A rename in the model: (library, architecture, old name, new name).
using reference_rename = void (*)(const std::string&, const std::string&, const std::string&, const std::string&);
// What a rename dialog does with its text: (window, graph, reference, text).
using reference_rename_text = void (*)(const window_ptr&, canvas_graph&, const std::string&, const std::string&);

// The key of the dialog includes the reference, so dialogs for several selected references stay
// distinct. The callback holds the window record strongly but the graph weakly: if the graph is
// gone when the answer arrives, the text is dropped.
void reference_modify(const window_ptr& w, canvas_graph& g, const std::string& reference, const std::string& title,
                      window_kind kind, reference_rename_text modify_text) {
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  Ihmcommon_ctk::ask_for(
      reference, "", I18n::transl(title),
      [w, weak, reference, modify_text](const std::string& text) {
        if (auto gg = weak.lock()) modify_text(w, *gg, reference, text);
      },
      w->toplevel, *w->main, window_type(kind, {w->library, w->name, reference}));
}

// The reference renamed to the name that opens the text: the whole text
// would be saved as the name, which the application file cannot read back.
void reference_modify_text(const window_ptr& w, canvas_graph& g, const std::string& reference,
                           const std::string& text, const std::string& invalid, reference_rename modify) {
  // The text is parsed first, so a failure there leaves the model unchanged and changed()
  // uncalled. The display follows the rename because it has to show the new name.
  const auto [name, warning] = name_of_text(text, invalid);
  w->main->changed();
  modify(w->library, w->name, reference, name);
  archi_display(w, g);
  // What the name leaves out is said once the name is taken.
  if (!warning.empty()) Ihmcommon_ctk::error_message(*w->main, warning);
}

}  // namespace

void archi_operator_modify(const window_ptr& w, canvas_graph& g, const std::string& reference) {
  reference_modify(w, g, reference, "Enter the new name of the operator", window_kind::WAsk_operator_reference_modify,
                   archi_operator_modify_text);
}

void archi_media_modify(const window_ptr& w, canvas_graph& g, const std::string& reference) {
  reference_modify(w, g, reference, "Enter the new name of the medium", window_kind::WAsk_media_reference_modify,
                   archi_media_modify_text);
}

// Receives the text of the dialog opened by archi_operator_modify. Operators and media share
// reference_modify_text and differ in the error message and the model function passed to it.
void archi_operator_modify_text(const window_ptr& w, canvas_graph& g, const std::string& reference,
                                const std::string& text) {
  reference_modify_text(w, g, reference, text, "Invalid operator reference name",
                        Architecture::operator_reference_modify);
}

void archi_media_modify_text(const window_ptr& w, canvas_graph& g, const std::string& reference,
                             const std::string& text) {
  reference_modify_text(w, g, reference, text, "Invalid medium reference name", Architecture::medium_reference_modify);
}

// The first operator in the selection wins and media are skipped: with medium m, operator f and
// operator g selected in that order, f becomes the main operator. A selection without an operator
// ends in the Failure below.
void archi_main_operator(const window_ptr& w, canvas_graph& g) {
  w->main->changed();
  for (const auto& v : Graph_ctk::selected(g).first)
    if (v.kind == Graph_ctk::vtype(vertex_kind::Operator)) {
      Architecture::operator_main_set({w->library, w->name}, v.name);
      archi_display(w, g);
      return;
    }
  throw Failure("Set As Main Operator: no operator selected");
}

// ---------------------------------------------------------------------------
// Broadcast mode

std::string broadcast_value(const std::vector<bool>& flags) {
  // Reduces the flags to the values that occur. Two media that both broadcast leave one value,
  // which is converted; a mix of true and false leaves two and gives "other", as does an empty
  // list, which leaves none.
  std::vector<bool> distinct;
  for (const bool f : flags)
    if (std::find(distinct.begin(), distinct.end(), f) == distinct.end()) distinct.push_back(f);
  if (distinct.size() == 1) return broadcast_of_bool(distinct.front());
  return "other";
}

void archi_selection_broadcast(const window_ptr& w, canvas_graph& g) {
  std::vector<std::string> media;
  std::vector<bool> flags;
  for (const auto& v : Graph_ctk::selected(g).first)
    if (v.kind == Graph_ctk::vtype(vertex_kind::Media)) {
      media.push_back(v.name);
      // The flags record the state when the box is opened and serve to choose its initial value;
      // the names collected beside them are what the answer is applied to.
      flags.push_back(Architecture::medium_reference_content(Architecture::medium_reference(w->library, w->name, v.name))
                          .broadcast);
    }
  Ihmcommon_ctk::options_box(w->toplevel, Basic::banner(), I18n::transl("Options"),
                             {Ihmcommon_ctk::option{Ihmcommon_ctk::Radio{},
                                                    {I18n::transl("Broadcast"), I18n::transl("No Broadcast")},
                                                    broadcast_value(flags),
                                                    [w, media](const std::string& value) {
                                                      // The captured names fix the targets, so changing
                                                      // the selection while the box is open has no effect
                                                      // on them. The one answer goes to every listed
                                                      // medium, which makes a mixed selection uniform.
                                                      // With no medium listed, changed() is not called.
                                                      for (const auto& m : media) {
                                                        w->main->changed();
                                                        Architecture::medium_broadcast_change(
                                                            w->library, w->name, m, bool_of_broadcast(value));
                                                      }
                                                    }}},
                             [] {}, [] {});
}

}  // namespace Architecture_ctk
