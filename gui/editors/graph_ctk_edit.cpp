// The editing commands of the graph canvas: copy, cut, paste and delete
// through the clipboard shared by the canvases of one kind, the popup
// menus with their standard entries, and the keyboard shortcuts.
#include <algorithm>
#include <unordered_map>

#include "common/i18n.hpp"
#include "gui/common/cor_menu.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/graph_ctk.hpp"
#include "gui/editors/graph_ctk_internal.hpp"

namespace Graph_ctk {

using detail::call_if;

namespace {

bool editable(const canvas_graph& g) { return detail::option_value(g, option_edit_lock) == "0"; }

// The decimal digits plus one: "9" gives "10", "007" gives "8".
std::string increment(std::string_view digits) {
  std::string d(digits.substr(std::min(digits.find_first_not_of('0'), digits.size())));
  if (d.empty()) return "1";
  std::size_t k = d.size();
  while (k > 0 && d[k - 1] == '9') d[--k] = '0';
  if (k == 0)
    d.insert(d.begin(), '1');
  else
    ++d[k - 1];
  return d;
}

edge_id renamed(const edge_id& e, const std::unordered_map<std::string, std::string>& names) {
  edge_id out = e;
  if (auto it = names.find(e.source.vertex); it != names.end()) out.source.vertex = it->second;
  if (auto it = names.find(e.destination.vertex); it != names.end()) out.destination.vertex = it->second;
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Clipboard and edit commands

void selection_copy(canvas_graph& g) {
  auto [vertices, edges] = selected(g);
  std::set<std::string> names;
  for (const auto& v : vertices) names.insert(v.name);
  std::erase_if(edges, [&](const edge_id& e) {
    return !names.contains(e.source.vertex) || !names.contains(e.destination.vertex);
  });
  call_if(g.on_copy, vertices, edges);
  if (!g.clipboard) g.clipboard = create_clipboard();
  *g.clipboard = clipboard_content{std::move(vertices), std::move(edges)};
}

void selection_cut(canvas_graph& g) {
  if (!editable(g)) return;
  selection_copy(g);
  selection_delete(g);
}

void selection_delete(canvas_graph& g) {
  if (!editable(g)) return;
  auto [vs, es] = selection_get(g);
  // Held: the callbacks may drop the editor's references.
  std::vector<std::shared_ptr<canvas_edge>> edges;
  std::vector<std::shared_ptr<canvas_vertex>> vertices;
  for (canvas_edge* e : es) edges.push_back(e->shared_from_this());
  for (canvas_vertex* v : vs) vertices.push_back(v->shared_from_this());
  // A thing deleted with an earlier one is not deleted twice.
  for (const auto& e : edges)
    if (g.edges.find(e->number) == e.get()) edge_delete(g, *e);
  for (const auto& v : vertices)
    if (g.vertices.find(v->number) == v.get()) vertex_delete(g, *v);
}

std::pair<std::string, std::string> vertex_paste(canvas_graph& g, const vertex_id& id) {
  std::string name = id.name;
  if (exists_vertex(g, id) && g.paste_name) name = g.paste_name(g, id.name, id.kind);
  call_if(g.on_vertex_paste, g, id, name);
  select_vertex(g, {name, id.kind});
  return {id.name, name};
}

void edge_paste(canvas_graph& g, const std::vector<std::pair<std::string, std::string>>& renaming, const edge_id& e) {
  std::unordered_map<std::string, std::string> names;
  for (const auto& [from, to] : renaming) names.emplace(from, to);  // the first pair of a name
  call_if(g.on_edge_paste, g, renamed(e, names));
}

void paste(canvas_graph& g) {
  if (!editable(g)) return;
  // The clipboard may change under the callbacks: the copy is pasted.
  const clipboard_content content = g.clipboard ? *g.clipboard : clipboard_content{};
  unselect_all(g.canvas);
  std::unordered_map<std::string, std::string> names;
  for (const auto& v : content.vertices) names.emplace(vertex_paste(g, v));
  for (const auto& e : content.edges) call_if(g.on_edge_paste, g, renamed(e, names));
}

std::string find_name(const std::string& name, const std::function<bool(const std::string&)>& taken) {
  std::string n = name;
  while (taken(n)) {
    // "\(.*_\)\([0-9]+\)$": digits after the last underscore, to the end.
    const std::size_t underscore = n.rfind('_');
    const bool numbered = underscore != std::string::npos && underscore + 1 < n.size() &&
                          n.find_first_not_of("0123456789", underscore + 1) == std::string::npos;
    if (numbered)
      n = n.substr(0, underscore + 1) + increment(std::string_view(n).substr(underscore + 1));
    else
      n += "_1";
  }
  return n;
}

void selection_changetype(canvas_graph& g, const etype& type) {
  std::vector<std::shared_ptr<canvas_edge>> edges;
  for (canvas_edge* e : selection_get(g).second)
    edges.push_back(e->shared_from_this());
  for (const auto& e : edges)
    if (g.edges.find(e->number) == e.get()) edge_changetype(g, *e, type);
}

// ---------------------------------------------------------------------------
// Menus and shortcuts

namespace {

constexpr const char* options_menu_name = "options";

// A menu command or a key on the graph, which may be gone by then.
std::function<void()> on_graph(canvas_graph& g, void (*action)(canvas_graph&)) {
  std::weak_ptr<canvas_graph> weak = g.weak_from_this();
  return [weak, action] {
    if (auto gg = weak.lock()) action(*gg);
  };
}

// The exports of the menus, which say why a file cannot be written.
void postscript_file(canvas_graph& g) { export_showing_failure(g, postscript); }
void jpeg_file(canvas_graph& g) { export_showing_failure(g, jpeg); }

Cor_menu::menu_item item(std::string_view label, std::function<void()> command,
                         std::optional<std::string> accelerator = std::nullopt) {
  return {[text = I18n::transl(label)] { return text; }, [] { return true; }, std::move(command),
          std::move(accelerator)};
}

// Binds the shortcut on the key window, replacing the binding there and
// releasing the canvas's previous callback. The callbacks belong to the
// canvas: a key window that outlives it keeps bindings that do nothing.
void bind_key(canvas_graph& g, const std::string& event, void (*action)(canvas_graph&)) {
  std::string script = Tcltk::binding(g.canvas, [fn = on_graph(g, action)](const Tcltk::words&) { fn(); });
  Tcltk::call("bind", g.key_window, event, script);
  std::string& old = g.key_scripts[event];
  Tcltk::release(old);
  old = std::move(script);
}

// The entries of a menu, from 0: (type, label, submenu of a cascade).
struct entry {
  std::string type;
  std::string label;
  std::string submenu;
};
std::vector<entry> entries(const std::string& menu) {
  std::vector<entry> out;
  const std::string last = Tcltk::call(menu, "index", "end");
  if (last == "none") return out;
  for (std::int64_t i = 0, n = Tcltk::to_int(last); i <= n; ++i) {
    entry e{Tcltk::call(menu, "type", i), "", ""};
    if (e.type != "separator" && e.type != "tearoff") e.label = Tcltk::call(menu, "entrycget", i, "-label");
    if (e.type == "cascade") e.submenu = Tcltk::call(menu, "entrycget", i, "-menu");
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

void clear_menu(const std::string& menu) {
  std::vector<std::string> own;
  for (const auto& e : entries(menu))
    if (e.type == "cascade" && Tcltk::exists(e.submenu) && Tcltk::call("winfo", "parent", e.submenu) == menu)
      own.push_back(e.submenu);
  Ihmcommon_ctk::clear_menu(menu);
  // Their callbacks go with them.
  for (const auto& m : own) Tcltk::destroy(m);
}

void update_menu_edit(canvas_graph& g, const std::string& menu) {
  Cor_menu::add(menu, {item("Copy", on_graph(g, selection_copy), "Ctrl-C"),
                       item("Cut", on_graph(g, selection_cut), "Ctrl-X"),
                       item("Paste", on_graph(g, paste), "Ctrl-V"),
                       item("Delete", on_graph(g, selection_delete), "Delete"), Cor_menu::separator(),
                       item("Postscript File", on_graph(g, postscript_file)),
                       item("Jpeg File", on_graph(g, jpeg_file))});
  update_menu_option(g, menu);
  if (!g.key_window.empty() && Tcltk::exists(g.key_window)) {
    bind_key(g, "<Control-c>", selection_copy);
    bind_key(g, "<Control-x>", selection_cut);
    bind_key(g, "<Control-v>", paste);
    bind_key(g, "<Delete>", selection_delete);
  }
}

void update_menu_option(canvas_graph& g, const std::string& menu) {
  // The Part appends a second "Options" cascade when an editor adds it to
  // a menu that has the standard entries: one is kept.
  const std::string sub = Tcltk::child(menu, options_menu_name);
  for (const auto& e : entries(menu))
    if (e.type == "cascade" && e.submenu == sub) return;
  if (Tcltk::exists(sub)) Tcltk::destroy(sub);
  Tcltk::call("menu", sub, "-tearoff", 0);
  for (const auto& o : g.options) {
    if (!o.variable || o.id != option_move_edges) continue;
    Tcltk::call(sub, "add", "checkbutton", "-label", I18n::transl("Move Edges while Moving Vertices"), "-variable",
                *o.variable, "-onvalue", "1", "-offvalue", "0");
  }
  Tcltk::call(menu, "add", "separator");
  Tcltk::call(menu, "add", "cascade", "-label", I18n::transl("Options"), "-menu", sub);
}

std::string etype_menu_create(canvas_graph& g, const std::string& menu, const std::string& variable,
                              const std::string& label,
                              std::function<void(const std::string& text, const etype& type)> callback) {
  const std::string sub = Tcltk::new_child(menu, "etype");
  Tcltk::call("menu", sub, "-tearoff", 0);
  for (const auto& t : g.edge_types)
    Tcltk::call(sub, "add", "radiobutton", "-label", t.text, "-value", t.text, "-variable", variable, "-command",
                Tcltk::command(sub, [callback, text = t.text, type = t.value] {
                  if (callback) callback(text, type);
                }));
  Tcltk::call(menu, "add", "cascade", "-label", label, "-menu", sub);
  return sub;
}

void update_menu_edge(canvas_graph& g, const std::string& menu, const etype&) {
  clear_menu(menu);
  if (g.edge_types.size() >= 2) {
    std::weak_ptr<canvas_graph> weak = g.weak_from_this();
    etype_menu_create(g, menu, g.hovered_edge_type_var, I18n::transl("Change Edge Type"),
                      [weak](const std::string&, const etype& type) {
                        if (auto gg = weak.lock()) selection_changetype(*gg, type);
                      });
    Tcltk::call(menu, "add", "separator");
  }
  update_menu_edit(g, menu);
}

void update_menu_vertices(canvas_graph& g) {
  for (const auto& k : g.vertex_kinds) update_menu_vertex(g, k.menu);
}

void update_menu_edges(canvas_graph& g) {
  for (const auto& t : g.edge_types) update_menu_edge(g, t.menu, t.value);
}

void update_menu_canvas(canvas_graph& g, const std::string& menu) {
  clear_menu(menu);
  update_menu_edit(g, menu);
}

void update_menu_vertex(canvas_graph& g, const std::string& menu) {
  clear_menu(menu);
  update_menu_edit(g, menu);
}

}  // namespace Graph_ctk
