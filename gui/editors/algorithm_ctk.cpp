// The classic algorithm window: its small texts, opening, title, display,
// closing, automatic placement, condition buttons and search choosers.
#include "gui/editors/algorithm_ctk.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/coord.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"

namespace Algorithm_ctk {

using Ihmcommon_ctk::window_kind;
using Ihmcommon_ctk::window_type;
using Types::direction;

// ---------------------------------------------------------------------------
// Texts and small operations

std::string string_of_algoclass(const Types::algorithm_class& c) {
  // The visitor has one overload per class and no generic fallback, so a class added to the
  // variant stops the compilation here until it is given a text.
  struct visitor {
    std::string operator()(const Types::Constant&) const { return I18n::transl("Constant"); }
    std::string operator()(const Types::Sensor&) const { return I18n::transl("Sensor"); }
    std::string operator()(const Types::Actuator&) const { return I18n::transl("Actuator"); }
    std::string operator()(const Types::Operation&) const { return I18n::transl("Function"); }
    std::string operator()(const Types::Internal&) const { return "Internal"; }
    std::string operator()(const Types::Delay& d) const {
      // The bounds are printed as expressions, so they may be symbolic. Bounds that print as 1 and
      // 4 give "Delay [1,4]" when the word is untranslated.
      return I18n::transl("Delay") + " [" + Symbolic::string_of_expression(d.range.first) + "," +
             Symbolic::string_of_expression(d.range.second) + "]";
    }
  };
  return std::visit(visitor{}, c);
}

// The match is exact and case-sensitive. The port chooser below relies on this function to turn
// the direction text of its list back into a direction, so these three words must stay those that
// Port::string_of_direction writes.
direction direction_of_string(std::string_view text) {
  if (text == "In") return direction::In;
  if (text == "InOut") return direction::InOut;
  if (text == "Out") return direction::Out;
  throw Failure("Algorithm_ctk.direction_of_string");
}

// The answer depends on the class of the definition alone. The ports it already has are not looked
// at, nor is a name clash.
bool algo_can_have_port(const std::string& library, const std::string& definition, direction d) {
  const auto def = Application::get_algo_definition(library, definition);
  struct visitor {
    direction d;
    bool operator()(const Types::Constant&) const { return d == direction::Out; }
    bool operator()(const Types::Sensor&) const { return d == direction::Out; }
    bool operator()(const Types::Actuator&) const { return d == direction::In; }
    bool operator()(const Types::Operation&) const { return true; }
    bool operator()(const Types::Internal&) const { return false; }
    bool operator()(const Types::Delay&) const { return d != direction::InOut; }
  };
  return std::visit(visitor{d}, def->algo_class);
}

// Reads the reference's present repetition first, because the model call replaces the whole
// repetition and not just its factor.
void reference_factor_specify(const std::string& library, const std::string& definition,
                              const std::string& reference, const Symbolic::expression& factor) {
  const auto r = Algorithm::get_rfc_content_from_id(library, definition, reference);
  // A plain factor is the default, used when the reference has no repetition or a plain one. When
  // there are port pairs, the block below rebuilds the value with the new factor and the old
  // iterations, which would otherwise be lost.
  std::optional<Types::repetition> rep = Types::Factor{factor};
  if (r.repetition)
    if (const auto* fi = std::get_if<Types::Factor_with_iterations>(&*r.repetition))
      rep = Types::Factor_with_iterations{factor, fi->iterations};
  Algorithm::repetition_factor_modify(library, definition, reference, rep);
}

// Integer division drops the fraction: 3 and 4 give 3, and -3 and 0 give -1 rather than -2.
std::int64_t middle(std::int64_t a, std::int64_t b) { return (a + b) / 2; }

// Each setting ends with its own semicolon, so calls can be chained from an empty text: adding a=1
// and then b=2 gives "a=1;b=2;". Neither name nor value is escaped.
std::string accumulate_setting(const std::string& text, const std::string& name, const std::string& value) {
  return text + name + "=" + value + ";";
}

bool is_reference(const Graph_ctk::vertex_id& v) { return v.kind == Graph_ctk::vtype(vertex_kind::Reference); }

// Changes the model only. No canvas is redrawn here, so the caller has to refresh the windows that
// show the port.
void port_modify(const std::string& library, const std::string& definition, const std::string& old_port,
                 direction d, const std::string& new_port, std::string type_name, Symbolic::expression dim,
                 std::int64_t order) {
  Algorithm::port_modify(library, definition, old_port, d, new_port, std::move(type_name), std::move(dim), order);
}

// Returns copies of the shared pointers in the order of the main list. The caller can therefore
// open or close windows while it goes through the result, and the records stay alive until it is
// dropped.
std::vector<Ihm_ctk::editor_window<algo_window>> windows_of(Ihm_ctk::main_window& main, const std::string& library,
                                                            const std::string& definition) {
  std::vector<Ihm_ctk::editor_window<algo_window>> out;
  for (const auto& p : main.algo_windows)
    if (p.first->library == library && p.first->definition == definition) out.push_back(p);
  return out;
}

// When the definition is not conditioned, the port is empty and the value is whatever the record
// holds, 1 by default.
Types::condition_type window_condition(const algo_window& w) {
  return Algorithm::condition_create({w.condition_port, w.condition_value});
}

// ---------------------------------------------------------------------------
// Title

std::string algo_title(const std::string& library, const std::string& definition,
                       const std::vector<std::string>& path) {
  const auto def = Application::get_algo_definition(library, definition);
  const std::string word = I18n::transl("Algorithm");
  // A translated word that contains UTF-8 characters is replaced by the English one in the title.
  // Only this word is tested; the class text is added as it comes.
  std::string t = I18n::contain_utf_8_chars(word) ? std::string("Algorithm") : word;
  t += " " + string_of_algoclass(def->algo_class);
  t += " " + Basic::string_of_ref_type(library, definition);
  t += " (";
  // The main definition shows the word for main instead of its path, so the title has to be set
  // again when the main definition changes.
  t += Algorithm::algo_is_main(library, definition) ? I18n::transl("main") : Ihmcommon_ctk::string_of_path(path);
  t += ")";
  if (!library.empty()) t += "Read Only";
  return t;
}

void algo_set_title(const std::string& toplevel, const std::string& library, const std::string& definition,
                    const std::vector<std::string>& path) {
  Tcltk::call("wm", "title", toplevel, algo_title(library, definition, path));
}

// ---------------------------------------------------------------------------
// Opening

namespace {

// The path identifies a window in both the registry and the main list, so an empty one must get
// its full form before either is used. For the application's own definition f this gives an empty
// string followed by "f".
std::vector<std::string> full_path(const std::string& library, const std::string& definition,
                                   std::vector<std::string> path) {
  if (path.empty()) return {library, definition};
  return path;
}

window_type type_of_path(const std::vector<std::string>& path) { return window_type(window_kind::WAlgorithm, path); }

// The graph of the window, from the main window's list.
graph_ptr graph_of(Ihm_ctk::main_window& main, const algo_window* w) {
  for (const auto& p : main.algo_windows)
    if (p.first.get() == w) return p.second;
  // Null means that the window has left the list, which is how a late callback learns that it was
  // closed.
  return nullptr;
}

}  // namespace

void algo_open(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
               const std::string& library, const std::string& definition, std::vector<std::string> path) {
  // Done before the type is built, since the type carries the path under which the window is
  // registered.
  path = full_path(library, definition, std::move(path));
  const window_type type = type_of_path(path);
  // The builder passed here makes the window and then ties the registry entry to the destruction
  // of its toplevel.
  Ihmcommon_ctk::generic_window_open(main, type, [&] {
    std::string top = algo_new_win(main, installer, library, definition, path);
    Ihmcommon_ctk::close_on_destroy(main, type, top);
    return top;
  });
}

std::string algo_new_win(Ihm_ctk::main_window& main, const std::optional<bindings_installer>& installer,
                         const std::string& library, const std::string& definition, std::vector<std::string> path) {
  // Repeated for callers that do not come through algo_open. A path that is already full passes
  // unchanged.
  path = full_path(library, definition, std::move(path));
  // 1. The toplevel and its title.
  const std::string top = Tcltk::new_child(main.frame, "algo");
  Tcltk::call("toplevel", top);
  algo_set_title(top, library, definition, path);
  // 2. The menu bar: "Window" and "Edit" buttons, the record listing "Edit"
  // first.
  const std::string menu_bar = Ihmcommon_ctk::frame_create(top);
  std::vector<std::pair<std::string, std::string>> menus;
  for (const std::string& label : {I18n::transl("Window"), I18n::transl("Edit")}) {
    const std::string b = Ihmcommon_ctk::menubutton_create(menu_bar, label);
    // Inserting at the front reverses the creation order: the buttons are made as Window then
    // Edit, while the record lists Edit first.
    menus.insert(menus.begin(), {label, Ihmcommon_ctk::menu_create(b, false)});
  }
  // 3. The frames.
  const std::string second = Ihmcommon_ctk::frame_create(top);
  const std::string condition_bar = Ihmcommon_ctk::frame_create(top);
  for (const auto& f : {menu_bar, second, condition_bar}) Tcltk::call("pack", f, "-fill", "x");
  const std::string canvas_frame = Tcltk::new_child(top, "canvas");
  Tcltk::call("frame", canvas_frame);
  Tcltk::call("pack", canvas_frame, "-fill", "both", "-expand", 1);
  // 4. The record.
  auto w = std::make_shared<algo_window>();
  w->main = &main;
  w->toplevel = top;
  w->menu_bar = menu_bar;
  w->condition_bar = condition_bar;
  w->library = library;
  w->definition = definition;
  w->path = path;
  w->menus = menus;
  w->installer = installer;
  // 5. The canvas. Its callbacks hold the window record, never the graph.
  if (!main.algo_clipboard) main.algo_clipboard = Graph_ctk::create_clipboard();
  // These callbacks own the window record, and the canvas owns the callbacks. The record must
  // therefore never own the graph, or the two would keep each other alive after closing.
  Graph_ctk::canvas_params p{
      .parent = canvas_frame,
      .key_window = top,
      .on_canvas_enter = [w] { algo_info_change(*w, Info_definition{}); },
      .on_canvas_leave = [w] { algo_info_change(*w, Info_nothing{}); },
      .edge_descriptor_of = [w](Graph_ctk::canvas_graph& g,
                                const Graph_ctk::etype& t) -> std::optional<Graph_ctk::edge_descriptor> {
        return algo_edge_add(w, g, t.as<Types::dependence_class>());
      },
      .clipboard = main.algo_clipboard,
      .vertex_kinds = {{"Reference", vertex_kind::Reference}, {"Port", vertex_kind::Port}},
      .edge_types = {{I18n::transl("Strong Precedence/Data Communication"),
                      Types::dependence_class::Strong_Precedence_Data},
                     {I18n::transl("Precedence"), Types::dependence_class::Precedence}},
      .default_edge_type = Types::dependence_class::Strong_Precedence_Data,
      .on_hscroll = [](const std::vector<std::string>&) {},
      .on_vscroll = [](const std::vector<std::string>&) {},
      .on_zoom = [](const std::string&, double, const std::string&) {},
      .two_sliders = false,
      .export_dir = [&main] { return main.file_name.value_or(""); },
      .on_export_failure = [&main](const std::string& message) { Ihmcommon_ctk::error_message(main, message); },
  };
  graph_ptr g = Graph_ctk::create(p);
  install_copy_paste(w, *g);
  // 6. Zoom range and edit permission.
  Graph_ctk::configure_scale(*g, 0.1, 1.0, 0.01);
  // Uses the same test as the "Read Only" mark of the title: an empty library name means the
  // application's own definition.
  Graph_ctk::option_set(*g, Graph_ctk::option_edit_lock, library.empty() ? "0" : "");
  // 7. The canvas's size; the global keys.
  Tcltk::update_idletasks();
  // Tk knows the real size only after the pending geometry work has run, hence the idle update
  // just before. The size has to be known before algo_display, which applies it to the canvas.
  w->canvas_size = {Tcltk::call_int("winfo", "width", g->canvas), Tcltk::call_int("winfo", "height", g->canvas)};
  // Tk reports a width and height of 1 for a window that has not been laid out yet. The requested
  // size is used in that case.
  if (w->canvas_size.first <= 1 || w->canvas_size.second <= 1)
    w->canvas_size = {Tcltk::call_int("winfo", "reqwidth", g->canvas),
                      Tcltk::call_int("winfo", "reqheight", g->canvas)};
  // Both levels can be empty: the optional may hold nothing, or it may hold a function without a
  // target, which would throw when called.
  if (installer && *installer) (*installer)(top);
  // The destruction of the canvas closes the window, whatever destroys it.
  {
    // The handler runs long after this function has returned, so it takes the main window by
    // pointer and the path by copy.
    Ihm_ctk::main_window* m = &main;
    Tcltk::on_destroy(g->canvas, [m, path] { algo_close(*m, path); });
  }
  // 8. Into the main window's list, newest first.
  main.algo_windows.insert(main.algo_windows.begin(), {w, g});
  // 9. Conditions, then the drawing.
  const auto [port, values] = Algorithm::get_conditions(library, definition);
  // An unconditioned definition keeps the empty port and the default value and gets no buttons.
  // For a conditioned one, the port and value must be set before the first display, which reads
  // both to choose what to draw.
  if (!port.empty()) {
    w->condition_port = port;
    w->condition_values = values;
    // The first value listed is the one shown at opening. If a port has no values yet, the
    // record's default of 1 stays.
    if (!values.empty()) w->condition_value = values.front();
    for (const auto v : values) algo_button_cond_create(w, *g, port, v);
  }
  // The first drawing comes after the buttons, since algo_display also sets their relief to mark
  // the displayed value.
  algo_display(w, *g);
  // 10. The menus.
  algo_menus_update(w, *g);
  return top;
}

void algo_button_cond_create(const window_ptr& w, Graph_ctk::canvas_graph&, const std::string& port,
                             std::int64_t value) {
  // Port c with value 2 gives a button labelled "c = 2".
  const std::string b =
      Ihmcommon_ctk::button_create(w->condition_bar, port + " = " + std::to_string(value), "raised");
  // The command holds the record weakly, so a button does not keep a closed window alive.
  std::weak_ptr<algo_window> weak = w;
  Tcltk::call(b, "configure", "-command", Tcltk::command(b, [weak, value] {
                auto win = weak.lock();
                if (!win) return;
                // The graph is looked up in the main list at each click, so the command needs no
                // pointer to it. A window that is no longer in the list gives null and the click
                // does nothing.
                graph_ptr g = graph_of(*win->main, win.get());
                if (!g) return;
                // Must precede the display, which takes both the pressed button and the drawn
                // content from this value.
                win->condition_value = value;
                algo_display(win, *g);
              }));
  Tcltk::call("pack", b, "-side", "left");
  // The value is kept with the widget name so that algo_display can tell which button to mark.
  w->condition_buttons.emplace_back(value, b);
}

// ---------------------------------------------------------------------------
// Display

void algo_display(const window_ptr& w, Graph_ctk::canvas_graph& g) {
  // 1.
  Graph_ctk::reset(g);
  // 2.
  if (!w->condition_port.empty())
    for (const auto& [v, b] : w->condition_buttons)
      Tcltk::call(b, "configure", "-relief", v == w->condition_value ? "ridge" : "raised");
  // 3.
  const auto content =
      Algorithm::get_def_cnd_content_from_id(w->library, w->definition, {w->condition_port, w->condition_value});
  // 4. (Each box finds its record in the batch's index.)
  w->connectors.clear();
  // The named object lasts until the end of the function, so its index serves every drawing call
  // below. As a temporary it would be emptied at once.
  const drawing_batch batch(*w);
  const auto D = Application::get_algo_definition(w->library, w->definition);
  // Worked out once here rather than for each port in the loop below.
  const std::string D_condition = condition_port_of(*D);
  // Precedence ports get no box on the canvas, and algo_port_select leaves them out of its list
  // for the same reason.
  for (const auto& p : content.ports)
    if (!Port::is_precedence_port(p)) graph_port_add(w, g, port_color(*D, D_condition, p->name), false, p);
  for (const auto& r : content.references) graph_reference_add(w, g, r, false);
  // Dependences come last: an arrow finds its ends among the connector items recorded while the
  // ports and references were drawn.
  for (const auto& d : content.dependences) graph_dependence_add(w, g, d);
  // 5.
  const std::string& c = g.canvas;
  // Tk returns an empty list when the canvas has no items. The origin then stays at 0, 0.
  const auto box = Tcltk::call_obj(c, "bbox", "all").elements();
  std::int64_t x0 = 0, y0 = 0;
  if (box.size() == 4) {
    x0 = box[0].to_int();
    y0 = box[1].to_int();
  }
  Tcltk::call(c, "configure", "-scrollregion",
              Tcltk::list(x0, y0, Tcltk::call_int("winfo", "width", c), Tcltk::call_int("winfo", "height", c)));
  // A size stored in the model takes precedence over the one measured when the window was built.
  // Without one, the record's current size is kept.
  if (const auto* d = std::get_if<Types::Coord2d>(&content.dimension)) w->canvas_size = {d->x, d->y};
  // The canvas has no highlight ring: its window is its requested size.
  Graph_ctk::canvas_size(g, w->canvas_size.first, w->canvas_size.second);
  // 6.
  {
    std::weak_ptr<algo_window> weak = w;
    // When the user resizes the canvas, the new size goes into the record and the model and the
    // application is marked as changed, so a later display finds the same size again.
    Graph_ctk::configure_resize(g, [weak](std::int64_t width, std::int64_t height) {
      auto win = weak.lock();
      if (!win) return;
      win->main->changed();
      win->canvas_size = {width, height};
      Algorithm::algo_dimension_window_change(win->library, win->definition, width, height);
    });
  }
  // 7.
  if (g.zoom_x < 1.0) Tcltk::call(c, "itemconfigure", "string", "-fill", "");
  // 8. (The destruction of the canvas is bound once, when it is built.)
  Graph_ctk::set_scrollregion(c);
}

// ---------------------------------------------------------------------------
// Closing

void algo_close(Ihm_ctk::main_window& main, const std::vector<std::string>& path) {
  Ihmcommon_ctk::generic_window_close(main, type_of_path(path));
  // Kept alive until the list no longer holds them.
  auto keep = main.algo_windows;
  // The entry leaves the list before the toplevel is destroyed. Destroying it also destroys the
  // canvas, whose handler calls algo_close again with the same path; that inner call finds no
  // entry and destroys nothing, so the recursion ends.
  std::erase_if(main.algo_windows, [&](const auto& p) { return p.first->path == path; });
  // The existence test covers a close that starts from the destruction of the window itself, when
  // the toplevel may already be gone.
  for (const auto& [w, g] : keep)
    if (w->path == path && Tcltk::exists(w->toplevel)) Tcltk::destroy(w->toplevel);
}

void algo_close_others(Ihm_ctk::main_window& main, const std::vector<std::string>& path) {
  // The paths are copied first because algo_close erases entries from the list, which would
  // invalidate an iteration over it.
  std::vector<std::vector<std::string>> paths;
  for (const auto& p : main.algo_windows)
    if (p.first->path != path) paths.push_back(p.first->path);
  for (const auto& p : paths) algo_close(main, p);
}

void algo_close_all(Ihm_ctk::main_window& main) {
  // Copied for the same reason as in algo_close_others: the list shrinks with each close.
  std::vector<std::vector<std::string>> paths;
  for (const auto& p : main.algo_windows) paths.push_back(p.first->path);
  for (const auto& p : paths) algo_close(main, p);
}

// ---------------------------------------------------------------------------
// Menus

std::function<void(const window_ptr&, Graph_ctk::canvas_graph&)>& menu_items() {
  // Starts as algo_menu_items and is shared by all windows. As a reference is returned, a caller
  // can install another function, which takes effect at the next menu update.
  static std::function<void(const window_ptr&, Graph_ctk::canvas_graph&)> items = algo_menu_items;
  return items;
}

void algo_menus_update(const window_ptr& w, Graph_ctk::canvas_graph& g) {
  // The menus are emptied first because this function runs again on windows that are already open;
  // without it the entries would pile up.
  for (const auto& [label, menu] : w->menus) Graph_ctk::clear_menu(menu);
  Graph_ctk::clear_menu(g.canvas_menu);
  Graph_ctk::update_menu_edit(g, g.canvas_menu);
  Tcltk::call(g.canvas_menu, "add", "separator");
  // The record keeps the labels already translated, so the comparison must be made with the
  // translated word too.
  for (const auto& [label, menu] : w->menus)
    if (label == I18n::transl("Edit")) {
      Graph_ctk::update_menu_edit(g, menu);
      Tcltk::call(menu, "add", "separator");
    }
  // An empty function leaves the menus with only the canvas's own entries.
  if (menu_items()) menu_items()(w, g);
}

// ---------------------------------------------------------------------------
// Automatic placement

void auto_position(const window_ptr& w, Graph_ctk::canvas_graph& g) {
  const auto [sx, sy] = Ihmcommon_ctk::autopos_step_box(w->toplevel);
  auto_position_with(w, g, {sx, sy});
}

void auto_position_with(const window_ptr& w, Graph_ctk::canvas_graph& g, Graph_ctk::point steps) {
  // Only the content under the displayed condition is placed, as in algo_display.
  const auto content =
      Algorithm::get_def_cnd_content_from_id(w->library, w->definition, {w->condition_port, w->condition_value});
  // The window's corner is converted to canvas coordinates, so in a scrolled canvas the placement
  // starts at the part in view and not at the canvas origin.
  const Graph_ctk::point corner = Graph_ctk::conv_window_canvas(g.canvas, 0, 0);
  // Dependences whose source is a delay reference are no precedence here,
  // so that the delays of a loop do not close a cycle.
  std::set<std::string> delays;
  for (const auto& r : Application::get_algo_definition(w->library, w->definition)->references)
    if (Types::is_delay(r->definition->algo_class)) delays.insert(r->name);
  std::vector<Algorithm::dependence_content> deps;
  // With a delay d and a function f that feed each other, the dependence from d to f is dropped
  // and the one from f to d is kept, so d is placed after f. A source without a reference is an
  // own port and is always kept.
  for (const auto& d : content.dependences)
    if (d.source.reference.empty() || !delays.contains(d.source.reference)) deps.push_back(d);
  // The dependences by destination: a reference, or an own port.
  std::unordered_map<std::string, std::vector<const Algorithm::dependence_content*>> to_reference, to_port;
  // Own ports and references have separate maps because a port and a reference could share a name.
  // The maps point into deps, which must not be changed from here on.
  for (const auto& d : deps)
    (d.destination.reference.empty() ? to_port[d.destination.port] : to_reference[d.destination.reference])
        .push_back(&d);
  Graph_ctk::canvas_graph* graph = &g;
  auto source_vertex = [&](const Algorithm::endpoint& s) -> Graph_ctk::canvas_vertex* {
    std::string name;
    Graph_ctk::vtype kind = vertex_kind::Reference;
    if (s.reference.empty()) {
      // An own port used as a source is either an input or an input-output port, and its vertex
      // name carries that direction: x becomes "port_i_x" or "port_io_x".
      const bool in = Port::exists_port<Symbolic::expression>(s.port, direction::In, content.ports);
      name = vport_of_port(s.port, in ? direction::In : direction::InOut);
      kind = vertex_kind::Port;
    } else {
      name = s.reference;
    }
    // A source without a box, such as a precedence port, gives null and is left out of the
    // predecessors.
    if (!Graph_ctk::exists_vertex(*graph, {name, kind})) return nullptr;
    return &Graph_ctk::find_vertex(*graph, name);
  };
  Graph_ctk::predecessors_fn preds = [&](const Graph_ctk::canvas_vertex& v) {
    std::vector<Graph_ctk::canvas_vertex*> out;
    Algorithm::endpoint target;
    if (v.kind == Graph_ctk::vtype(vertex_kind::Reference)) {
      target.reference = v.name;
    } else {
      const auto [name, dir] = port_of_vport(v.name);
      // Among own ports, only outputs have predecessors here. An input-output port counts as a
      // source alone: with f feeding it and it feeding g, only its link to g affects the
      // placement.
      if (dir != direction::Out) return out;
      target.port = name;
    }
    const auto& index = target.reference.empty() ? to_port : to_reference;
    const auto it = index.find(target.reference.empty() ? target.port : target.reference);
    if (it == index.end()) return out;
    // A source with two dependences to the same vertex appears twice in the result.
    for (const auto* d : it->second)
      if (auto* s = source_vertex(d->source)) out.push_back(s);
    return out;
  };
  // The predecessor function refers to locals of this function, so it is valid only during this
  // call.
  Graph_ctk::place_oriented(g, preds, corner, steps);
  // The boxes have moved, so the scrollable area is computed again.
  Graph_ctk::set_scrollregion(g.canvas);
}

// ---------------------------------------------------------------------------
// Search

void algo_port_select(const window_ptr& w, Graph_ctk::canvas_graph& g) {
  const auto def = Application::get_algo_definition(w->library, w->definition);
  // The chooser expects pairs of library and definition; here the direction takes the first place
  // and the port name the second.
  std::vector<std::pair<std::string, std::string>> ports;
  for (const auto& p : def->ports)
    if (!Port::is_precedence_port(p)) ports.emplace_back(Port::string_of_direction(p->dir), p->name);
  // The chooser can still be open when the canvas is gone. With a weak pointer a late choice then
  // does nothing.
  std::weak_ptr<Graph_ctk::canvas_graph> weak = g.shared_from_this();
  Ihmcommon_ctk::choose_libs_defs(
      [weak](const std::string& dir, const std::string& name) {
        // The direction text is needed as well as the name, because the vertex name is built from
        // both.
        if (auto gg = weak.lock())
          Graph_ctk::select_vertex(*gg, {vport_of_port(name, direction_of_string(dir)), vertex_kind::Port});
      },
      ports, I18n::transl("Select port to find") + I18n::transl(":"), w->toplevel, *w->main,
      window_type(window_kind::WSelect_port, w->path));
}

void algo_reference_select(const window_ptr& w, Graph_ctk::canvas_graph& g) {
  const auto def = Application::get_algo_definition(w->library, w->definition);
  std::vector<std::pair<std::string, std::string>> refs;
  // References have no natural first level, so a fixed word takes the library's place in the
  // chooser and the callback ignores it.
  for (const auto& r : def->references) refs.emplace_back("references", r->name);
  std::weak_ptr<Graph_ctk::canvas_graph> weak = g.shared_from_this();
  Ihmcommon_ctk::choose_libs_defs(
      [weak](const std::string&, const std::string& name) {
        if (auto gg = weak.lock()) Graph_ctk::select_vertex(*gg, {name, vertex_kind::Reference});
      },
      refs, I18n::transl("Select reference to find") + I18n::transl(":"), w->toplevel, *w->main,
      window_type(window_kind::WSelect_reference, w->path));
}

}  // namespace Algorithm_ctk
