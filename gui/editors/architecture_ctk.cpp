// The architecture window: its titles and information texts, the name
// check, opening, display, resizing and closing, and the removal of the
// references of a deleted definition from the open windows.
#include "gui/editors/architecture_ctk.hpp"

#include <algorithm>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/coord.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/utils.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"

namespace Architecture_ctk {

using Ihmcommon_ctk::window_kind;
using Ihmcommon_ctk::window_type;

// ---------------------------------------------------------------------------
// Titles and labels

namespace {

std::string main_mark() { return " (" + I18n::transl("main") + ")"; }

}  // namespace

std::string archi_title(const std::string& library, const std::string& name) {
  std::string t = I18n::n8transl("Architecture") + " " + Basic::string_of_ref_type(library, name);
  if (Architecture::archi_is_main(library, name)) t += main_mark();
  if (!library.empty()) t += " - " + I18n::n8transl("Read Only");
  return t;
}

void archi_set_title(const std::string& toplevel, const std::string& library, const std::string& name) {
  Tcltk::call("wm", "title", toplevel, archi_title(library, name));
}

void archi_update_main(Ihm_ctk::main_window& main) {
  for (const auto& [w, g] : main.archi_windows)
    if (Tcltk::exists(w->toplevel)) archi_set_title(w->toplevel, w->library, w->name);
}

std::string archi_operator_title(const archi_window& w, const std::string& reference, const std::string& library,
                                 const std::string& definition) {
  std::string t = reference + " (" + Basic::string_of_ref_type(library, definition) + ")";
  if (Architecture::operator_main_get(w.library, w.name) == reference) t += main_mark();
  return t;
}

std::string archi_media_title(const archi_window&, const std::string& reference, const std::string& library,
                              const std::string& definition) {
  return reference + " (" + Basic::string_of_ref_type(library, definition) + ")";
}

// ---------------------------------------------------------------------------
// Information texts

namespace {

std::string description_part(const std::string& description) {
  if (description.empty()) return "\n";
  return "\nDescription: \"" + description + "\"\n";
}

}  // namespace

std::string archi_info_text(const info_subject& subject) {
  struct visitor {
    std::string operator()(const Info_entered&) const { return ""; }
    std::string operator()(const Info_left&) const { return ""; }
    std::string operator()(const Info_operator& o) const {
      const auto d = Application::operatordef(o.library, o.definition);
      std::string t = I18n::transl("Operator") + " " + o.reference + " : " +
                      Basic::string_of_ref_type(o.library, o.definition) + description_part(d->description);
      for (const auto& g : d->gates) t += g.medium_type + " " + g.gate_name + "\n";
      return t;
    }
    std::string operator()(const Info_medium& m) const {
      const auto r = Architecture::medium_reference_name_content(m.library, m.architecture, m.reference);
      const auto d = Application::mediadef(r.definition.first, r.definition.second);
      std::string t = I18n::transl("Medium") + " " + m.reference + " : " +
                      Basic::string_of_ref_type(r.definition.first, r.definition.second) + "\n" +
                      string_of_bustype(d->bus) + "\n";
      if (d->bus == Types::bustype::SamMP)
        t += I18n::transl("Broadcast") + I18n::transl(":") + " " + I18n::transl(r.broadcast ? "Yes" : "No");
      return t;
    }
    std::string operator()(const Info_medium_definition& m) const {
      const auto d = Application::mediadef(m.library, m.name);
      return I18n::transl("Medium Definition") + I18n::transl(":") + " " +
             Basic::string_of_ref_type(m.library, m.name) + description_part(d->description) +
             string_of_bustype(d->bus);
    }
    std::string operator()(const Info_connection& c) const {
      return "Connection\n" + c.operator_name + "." + c.gate + " -> " + c.medium;
    }
  };
  return std::visit(visitor{}, subject);
}

void archi_info_change(const std::string& text_widget, const info_subject& subject) {
  Ihmcommon_ctk::text_clean(text_widget);
  Tcltk::call(text_widget, "insert", "end", archi_info_text(subject));
}

// ---------------------------------------------------------------------------
// Small operations

std::string check_archi_name(const std::string& text) { return archi_name_of_text(text).first; }

std::pair<std::string, std::string> archi_name_of_text(const std::string& text) {
  return name_of_text(text, "Invalid architecture name");
}

std::pair<std::string, std::string> name_of_text(const std::string& text, const std::string& invalid) {
  // The identifier must start the text, after blanks and tabs only; the
  // pattern matches once at most, so the warning names all that follows.
  auto [matches, warning] = Utils::analyze(text, "^[ \t]*\\([a-zA-Z_][a-zA-Z0-9_]*\\)");
  if (matches.empty() || matches.front().empty() || matches.front().front().empty())
    throw Failure(invalid + " " + text);
  return {std::move(matches.front().front()), std::move(warning)};
}

std::string string_of_bustype(Types::bustype b) {
  switch (b) {
    case Types::bustype::SamPP: return "SAM Point to Point";
    case Types::bustype::SamMP: return "SAM MultiPoint";
    case Types::bustype::Ram: return "RAM";
  }
  return "";
}

Graph_ctk::edge_spec graphconnection_of_connection(const std::string& opr, const std::string& gate,
                                                   const std::string& medium) {
  return {opr, gate, medium, "p", edge_kind::Connection};
}

// ---------------------------------------------------------------------------
// Opening

namespace {

window_type type_of(const std::string& library, const std::string& name) {
  return window_type(window_kind::WArchitecture, {library, name});
}

}  // namespace

std::optional<Ihm_ctk::editor_window<archi_window>> find_window(Ihm_ctk::main_window& main,
                                                                const std::string& library, const std::string& name) {
  for (const auto& p : main.archi_windows)
    if (p.first->library == library && p.first->name == name) return p;
  return std::nullopt;
}

void archi_open(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                const std::string& library, const std::string& name) {
  const window_type type = type_of(library, name);
  Ihmcommon_ctk::generic_window_open(main, type, [&] {
    std::string top = archi_new_win(main, installer, library, name);
    Ihmcommon_ctk::close_on_destroy(main, type, top);
    return top;
  });
}

std::string archi_new_win(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                          const std::string& library, const std::string& name) {
  // The architecture must exist before a window is made for it.
  Application::get_architecture(library, name);
  // 1. The toplevel and its title.
  const std::string top = Tcltk::new_child(main.frame, "archi");
  Tcltk::call("toplevel", top);
  archi_set_title(top, library, name);
  // 2. The menu bar: "Window" left of "Edit", the record listing "Edit"
  // first.
  const std::string menu_bar = Ihmcommon_ctk::frame_create(top);
  std::vector<std::pair<std::string, std::string>> menus;
  for (const std::string& label : {I18n::transl("Window"), I18n::transl("Edit")}) {
    const std::string b = Ihmcommon_ctk::menubutton_create(menu_bar, label);
    menus.insert(menus.begin(), {label, Ihmcommon_ctk::menu_create(b, false)});
  }
  // 3. The frames.
  const std::string second = Ihmcommon_ctk::frame_create(top);
  for (const auto& f : {menu_bar, second}) Tcltk::call("pack", f, "-fill", "both");
  const std::string canvas_frame = Tcltk::new_child(top, "canvas");
  Tcltk::call("frame", canvas_frame);
  Tcltk::call("pack", canvas_frame, "-fill", "both", "-expand", 1);
  // 4. The record.
  auto w = std::make_shared<archi_window>();
  w->main = &main;
  w->toplevel = top;
  w->menu_bar = menu_bar;
  w->library = library;
  w->name = name;
  w->menus = menus;
  w->installer = installer;
  // 5. The canvas. Its callbacks hold the window record, never the graph.
  if (!main.archi_clipboard) main.archi_clipboard = Graph_ctk::create_clipboard();
  Ihm_ctk::main_window* m = &main;
  Graph_ctk::canvas_params p{
      .parent = canvas_frame,
      .key_window = top,
      .on_canvas_enter = [m] { archi_info_change(m->upper_text, Info_entered{}); },
      .on_canvas_leave = [m] { archi_info_change(m->upper_text, Info_left{}); },
      .edge_descriptor_of = [w](Graph_ctk::canvas_graph& g,
                                const Graph_ctk::etype&) -> std::optional<Graph_ctk::edge_descriptor> {
        return archi_edge_add(w, g);
      },
      .clipboard = main.archi_clipboard,
      .on_copy = [w](const std::vector<Graph_ctk::vertex_id>& v,
                     const std::vector<Graph_ctk::edge_id>&) { copy(w, v); },
      .on_vertex_paste = [w](Graph_ctk::canvas_graph& g, const Graph_ctk::vertex_id& old,
                             const std::string& new_name) { vertex_paste(w, g, old, new_name); },
      .paste_name = [](Graph_ctk::canvas_graph& g, const std::string& n,
                       const Graph_ctk::vtype&) { return new_paste_name(g, n); },
      .on_edge_paste = [w](Graph_ctk::canvas_graph& g, const Graph_ctk::edge_id& e) { edge_paste(w, g, e); },
      .vertex_kinds = {{"Operator", vertex_kind::Operator}, {"Media", vertex_kind::Media}},
      .edge_types = {{"Connection", edge_kind::Connection}},
      .default_edge_type = edge_kind::Connection,
      .on_hscroll = [](const std::vector<std::string>&) {},
      .on_vscroll = [](const std::vector<std::string>&) {},
      .on_zoom = [](const std::string&, double, const std::string&) {},
      .two_sliders = false,
      .export_dir = [m] { return m->current_dir; },
      .on_export_failure = [m](const std::string& message) { Ihmcommon_ctk::error_message(*m, message); },
  };
  graph_ptr g = Graph_ctk::create(p);
  // 6. Zoom range; 7. edit permission: a library architecture is read-only.
  Graph_ctk::configure_scale(*g, 0.1, 1.0, 0.01);
  Graph_ctk::option_set(*g, Graph_ctk::option_edit_lock, library.empty() ? "0" : "");
  // 8. The canvas's size.
  Tcltk::update_idletasks();
  w->canvas_size = {Tcltk::call_int("winfo", "width", g->canvas), Tcltk::call_int("winfo", "height", g->canvas)};
  if (w->canvas_size.first <= 1 || w->canvas_size.second <= 1)
    w->canvas_size = {Tcltk::call_int("winfo", "reqwidth", g->canvas),
                      Tcltk::call_int("winfo", "reqheight", g->canvas)};
  // 9. The global keys.
  if (installer && *installer) (*installer)(top);
  // The destruction of the canvas closes the window, whatever destroys it,
  // under the name the window has then.
  {
    std::weak_ptr<archi_window> weak = w;
    Tcltk::on_destroy(g->canvas, [m, weak] {
      if (auto win = weak.lock()) archi_close(*m, win->library, win->name);
    });
  }
  // How the main window closes one of these windows.
  if (!main.close_archi_window)
    main.close_archi_window = [m](const Ihm_ctk::editor_window<archi_window>& e) {
      archi_close(*m, e.first->library, e.first->name);
    };
  // A change of the libraries (a change event) rebuilds the menus, so that
  // the entries that need definitions follow.
  {
    std::weak_ptr<archi_window> weak = w;
    std::weak_ptr<Graph_ctk::canvas_graph> weak_g = g;
    Cor_event::bind(g->canvas, Cor_event::change_event, [weak, weak_g](const std::string&) {
      auto win = weak.lock();
      auto gg = weak_g.lock();
      if (win && gg) archi_menus_update(win, *gg);
    });
  }
  // 10. Into the main window's list, newest first.
  main.archi_windows.insert(main.archi_windows.begin(), {w, g});
  // 11. The drawing, then the menus.
  archi_display(w, *g);
  archi_menus_update(w, *g);
  return top;
}

// ---------------------------------------------------------------------------
// Display

void archi_display(const window_ptr& w, Graph_ctk::canvas_graph& g) {
  // 1-3. Every operator, medium and connection of the model, in its order.
  Graph_ctk::reset(g);
  w->anchors.clear();
  const auto content = Architecture::architecture_content(*Application::get_architecture(w->library, w->name));
  for (const auto& o : content.operators) graph_operator_add(w, g, false, o);
  for (const auto& m : content.media) graph_media_add(w, g, false, m);
  for (const auto& c : content.connections) graph_connection_add(w, g, c);
  // 4. The bounding box of the drawing.
  const std::string& c = g.canvas;
  const auto box = Tcltk::call_obj(c, "bbox", "all").elements();
  std::int64_t x0 = 0, y0 = 0;
  if (box.size() == 4) {
    x0 = box[0].to_int();
    y0 = box[1].to_int();
  }
  // 5-6. The stored dimension, the canvas 2 pixels smaller.
  if (const auto* d = std::get_if<Types::Coord2d>(&content.dimension)) w->canvas_size = {d->x, d->y};
  const std::int64_t width = std::max<std::int64_t>(w->canvas_size.first - 2, 1);
  const std::int64_t height = std::max<std::int64_t>(w->canvas_size.second - 2, 1);
  // 8. The scroll region from the drawing's corner, then Tk's geometry
  // brought up to date. Only idle tasks run: a user's event handled here
  // (the main window's close, say) would destroy the window half-built.
  Tcltk::call(c, "configure", "-width", width, "-height", height, "-scrollregion",
              Tcltk::list(x0, y0, w->canvas_size.first, w->canvas_size.second));
  Tcltk::update_idletasks();
  // 9. A resize stores the new dimension in the architecture. The canvas
  // reaching the size it was given is no change of the user's: only
  // another size marks the application changed. The dimension stored
  // keeps the 2 pixels the canvas is made smaller by, so that a window
  // opened again comes back to the same size.
  {
    std::weak_ptr<archi_window> weak = w;
    Graph_ctk::configure_resize(g, [weak](std::int64_t wd, std::int64_t ht) {
      auto win = weak.lock();
      if (!win) return;
      const std::pair<std::int64_t, std::int64_t> size{wd + 2, ht + 2};
      if (size == win->canvas_size) return;
      win->main->changed();
      win->canvas_size = size;
      Architecture::archi_dimension_window_change(win->library, win->name, size.first, size.second);
    });
  }
  // 10.
  Graph_ctk::set_scrollregion(c);
}

// ---------------------------------------------------------------------------
// References of a deleted definition

void architecture_elt_delete(Ihm_ctk::main_window& main, const std::string& definition,
                             const reference_selector& selector, vertex_kind kind) {
  for (const auto& [w, g] : std::vector(main.archi_windows)) {
    if (!w->library.empty()) continue;
    const auto content = Architecture::architecturename_content("", w->name);
    for (const auto& r : selector(content))
      if (r.library.empty() && r.definition == definition && Graph_ctk::exists_vertex(*g, {r.reference, kind}))
        Graph_ctk::vertex_remove_graph(*g, {r.reference, kind});
  }
}

// ---------------------------------------------------------------------------
// Closing

void archi_close(Ihm_ctk::main_window& main, const std::string& library, const std::string& name) {
  Ihmcommon_ctk::generic_window_close(main, type_of(library, name));
  // Kept alive until the list no longer holds them.
  auto keep = main.archi_windows;
  std::erase_if(main.archi_windows,
                [&](const auto& p) { return p.first->library == library && p.first->name == name; });
  for (const auto& [w, g] : keep)
    if (w->library == library && w->name == name && Tcltk::exists(w->toplevel)) Tcltk::destroy(w->toplevel);
}

namespace {

void close_where(Ihm_ctk::main_window& main, const std::function<bool(const archi_window&)>& which) {
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto& p : main.archi_windows)
    if (which(*p.first)) names.emplace_back(p.first->library, p.first->name);
  for (const auto& [l, n] : names) archi_close(main, l, n);
}

}  // namespace

void archi_close_others(Ihm_ctk::main_window& main, const std::string& library, const std::string& name) {
  close_where(main, [&](const archi_window& w) { return w.library != library || w.name != name; });
}

void archi_close_all(Ihm_ctk::main_window& main) {
  close_where(main, [](const archi_window&) { return true; });
}

}  // namespace Architecture_ctk
