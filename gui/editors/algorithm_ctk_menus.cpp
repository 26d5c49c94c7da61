// The menus of a classic algorithm window ("Window", "Edit", the canvas
// popup and the two vertex kinds' popups, with the operation-group
// cascades) and the ports order dialog.
#include <algorithm>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"
#include "gui/editors/code_editor_ctk.hpp"

namespace Algorithm_ctk {

using Graph_ctk::canvas_graph;
using Types::attachtype;
using Types::direction;

namespace {

// One menu item: label, accelerator text ("" for none), enabled, command.
struct item {
  std::string label;
  std::string accelerator;
  // Only sets the state of the entry: a disabled item is still added, so the menu keeps the same
  // layout.
  bool enabled = true;
  std::function<void()> command;
};

// Appends the items to the menu; an empty label is a separator.
void add_items(const std::string& menu, const std::vector<item>& items) {
  for (const auto& i : items) {
    // The other fields of a separator are ignored; its empty command is never registered.
    if (i.label.empty()) {
      Tcltk::call(menu, "add", "separator");
      continue;
    }
    // Labels are translated here, so the item tables must hold the untranslated text.
    std::vector<Tcltk::arg> cmd{menu, "add", "command", "-label", I18n::transl(i.label), "-state",
                                i.enabled ? "normal" : "disabled", "-command", Tcltk::command(menu, i.command)};
    // Tk only displays the accelerator text. The key works because algo_menu_items also binds it
    // on the toplevel, and the two must be kept in step.
    if (!i.accelerator.empty()) {
      cmd.emplace_back("-accelerator");
      cmd.emplace_back(i.accelerator);
    }
    Tcltk::callv(cmd);
  }
}

// Binds the key on the window again, releasing the callback of the binding
// it replaces (the menus are rebuilt often on a long-lived window).
void rebind(const std::string& window, const std::string& event, std::function<void()> fn) {
  // The old script has to be read before the new binding overwrites it, and is released only
  // afterwards, so the key never points to a released callback.
  const std::string old = Tcltk::call("bind", window, event);
  Tcltk::bind(window, event, std::move(fn));
  Tcltk::release(old);
}

// The window's menus are stored under their translated labels, hence the translation before
// comparing. The result is "" when there is no such menu, which callers test before adding items.
std::string menu_labelled(const algo_window& w, const char* label) {
  for (const auto& [l, m] : w.menus)
    if (l == I18n::transl(label)) return m;
  return "";
}

// True only for a literal number: 1 and 0.5 pass, 2 does not. A symbolic factor such as n gives
// false even if n is worth 1, so it counts as a real repetition for the Explode and Implode
// cascades.
bool number_at_most_one(const Symbolic::expression& e) {
  const auto* f = std::get_if<Symbolic::Float>(&e.value());
  return f != nullptr && f->value <= 1.0;
}

// Whether every selected vertex is a reference that the predicate accepts.
bool all_selected(const algo_window& w, const canvas_graph& g,
                  const std::function<bool(const Types::reference_ptr&)>& ok) {
  // Only the vertices of the selection are examined. A single selected port is enough to make the
  // answer false.
  for (const auto& v : Graph_ctk::selected(g).first) {
    if (v.kind != Graph_ctk::vtype(vertex_kind::Reference)) return false;
    if (!ok(reference_record(w, v.name))) return false;
  }
  // Also reached when no vertex is selected: the cascades are then enabled, and algo_change_xsc
  // finds no name to work on.
  return true;
}

// The six operation-group cascades of the "Reference" popup.
void group_cascades(const window_ptr& w, canvas_graph& g, const std::string& menu) {
  const bool cond = all_selected(*w, g, [](const Types::reference_ptr& r) {
    return Algorithm::conditioned(r->definition->library, r->definition->name);
  });
  // Both forms of repetition carry a factor, and either is accepted. A reference without
  // repetition, or with a literal factor of 1, disables Explode and Implode; a factor of 4 or n
  // enables them.
  const bool explode = all_selected(*w, g, [](const Types::reference_ptr& r) {
    if (!r->repetition) return false;
    const auto* f = std::get_if<Types::Factor>(&*r->repetition);
    const Symbolic::expression& e = f ? f->factor : std::get<Types::Factor_with_iterations>(*r->repetition).factor;
    return !number_at_most_one(e);
  });
  // A conditioned reference with no repetition enables CondI, CondO and All, but not Explode or
  // Implode. With one reference that is only conditioned and another that is only repeated,
  // neither test holds for the whole selection, so All is disabled as well.
  const std::vector<std::tuple<const char*, attachtype, bool>> cascades = {
      {"Attach Reference to Operation Group", attachtype::Reference, true},
      {"Attach CondI to Operation Group", attachtype::CondI, cond},
      {"Attach CondO to Operation Group", attachtype::CondO, cond},
      {"Attach Explode to Operation Group", attachtype::Explode, explode},
      {"Attach Implode to Operation Group", attachtype::Implode, explode},
      {"Attach All to Operation Group", attachtype::All, cond || explode},
  };
  auto groups = Application::og_get_user_names();
  std::sort(groups.begin(), groups.end());
  // The commands stored in the menus hold the graph weakly, so they do not prolong its life and do
  // nothing once it is gone.
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  for (const auto& [label, type, enabled] : cascades) {
    const std::string sub = Tcltk::new_child(menu, "xsc");
    Tcltk::call("menu", sub, "-tearoff", 0);
    std::vector<Ihmcommon_ctk::command_entry> entries;
    // Works in two stages: called with a group while the menu is built, it returns the command to
    // run on a click. That command reads the selection at the click, whereas the enabled states
    // are those computed when the menu was built.
    auto attach = [w, weak, t = type](const std::string& group) {
      return [w, weak, t, group] {
        if (auto gg = weak.lock()) algo_change_xsc(t, {w, gg}, group);
      };
    };
    // The empty group detaches: xsc_attach removes the present attachment and then attaches
    // nothing. It is put ahead of the sorted names.
    entries.push_back({"no xsc", attach(""), {}});
    for (const auto& name : groups) entries.push_back({name, attach(name), {}});
    Ihmcommon_ctk::rec_cascade(sub, entries);
    Tcltk::call(menu, "add", "cascade", "-label", I18n::transl(label), "-menu", sub, "-state",
                enabled ? "normal" : "disabled");
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The menus

void algo_menu_items(const window_ptr& w, canvas_graph& g) {
  const auto D = Application::get_algo_definition(w->library, w->definition);
  const bool main = is_main_definition(*w);
  const bool elementary = D->references.empty() && D->dependences.empty();
  const bool function = std::holds_alternative<Types::Operation>(D->algo_class);
  // A definition that comes from a library, or is internal, can be looked at but not changed; this
  // flag disables the editing items below.
  const bool read_only = !w->library.empty() || std::holds_alternative<Types::Internal>(D->algo_class);
  const bool conditioned = !w->condition_port.empty();
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  // The commands hold the window and reach the graph while it lives.
  auto on_graph = [w, weak](std::function<void(const window_ptr&, canvas_graph&)> f) {
    return [w, weak, f] {
      if (auto gg = weak.lock()) f(w, *gg);
    };
  };
  Ihm_ctk::main_window* main_window = w->main;
  // The close commands carry the main window and a copy of the path, which is what algo_close
  // works from, and do not need the graph.
  const std::vector<std::string> path = w->path;

  // "Window".
  const std::string window_menu = menu_labelled(*w, "Window");
  // A missing "Window" menu only skips the items; the keys below are bound in any case.
  if (!window_menu.empty())
    add_items(window_menu,
              {{"Refresh", "Ctrl-R", true, on_graph(algo_display)},
               {"Align", "", true, on_graph([](const window_ptr&, canvas_graph& gg) { Graph_ctk::graph_fit(gg); })},
               {"Auto position", "", true, on_graph(auto_position)},
               {"", "", true, {}},
               {"Close", "Ctrl-W", true, [main_window, path] { algo_close(*main_window, path); }},
               {"Close Others", "", true, [main_window, path] { algo_close_others(*main_window, path); }},
               {"Close All", "", true, [main_window] { algo_close_all(*main_window); }}});
  rebind(w->toplevel, "<Control-r>", on_graph(algo_display));
  rebind(w->toplevel, "<Control-w>", [main_window, path] { algo_close(*main_window, path); });

  // "Edit" and the canvas popup.
  bool other_definition = false;
  // Referring to another definition needs one to exist: if the only definition is the one shown,
  // "Create Reference" stays disabled.
  for (const auto& [lib, name] : Algorithm::get_definitions())
    if (!(lib == w->library && name == w->definition)) other_definition = true;
  auto set_main = on_graph([](const window_ptr& win, canvas_graph& gg) { algo_main_set(win, gg); });
  // The main definition receives values for its parameters, any other one only declares their
  // names. The label is kept untranslated because add_items translates it; the edit command
  // translates it again for its own use.
  const std::string parameters_label = main ? "Parameters Values" : "Parameters Names";
  // Built once and added to both the "Edit" menu and the canvas popup, so the two cannot differ.
  // For the main definition the condition, port and source code items are disabled, whatever its
  // class.
  const std::vector<item> edit_items = {
      {"Create Condition", "", function && !main && !read_only, on_graph(algo_condition_add)},
      {"Delete Condition", "", function && !main && conditioned && !read_only, on_graph(algo_condition_delete)},
      {"", "", true, {}},
      {"Create Dependence", "", true, on_graph(algo_dep_add_ask)},
      {"Create Port", "", !main && !read_only, on_graph(algo_port_add_ask)},
      {"Create Reference", "", function && !read_only && other_definition, on_graph(algo_reference_add_ask)},
      {"Find Port", "", true, on_graph(algo_port_select)},
      {"Find Reference", "", true, on_graph(algo_reference_select)},
      {"", "", true, {}},
      {"Set As Main Definition", "Ctrl-M", true, set_main},
      {"", "", true, {}},
      {"Change name", "", !read_only, [w] { algo_definition_modify(w); }},
      {parameters_label, "", !read_only,
       [w, parameters_label] { parameters_edit(w, I18n::transl(parameters_label)); }},
      {"", "", true, {}},
      {"Durations", "", true, [w] { algo_durations_edit(w); }},
      {"Ports Order", "", !read_only, on_graph(algo_ports_order_edit)},
      {"Description", "", !read_only, [w] { algo_description_edit(w); }},
      // The editor is a child of the window's toplevel, so that it goes with
      // the window, whichever of the Edit menu or the popup asked for it.
      {"Edition of the associated source code", "", !main && !read_only,
       [w, main_window, D, elementary] {
         Code_editor_ctk::win_m4xeditor_ask(*main_window, w->library, w->toplevel, D, elementary);
       }},
  };
  const std::string edit_menu = menu_labelled(*w, "Edit");
  if (!edit_menu.empty()) add_items(edit_menu, edit_items);
  add_items(g.canvas_menu, edit_items);
  rebind(w->toplevel, "<Control-m>", set_main);

  // The vertex kinds' popups.
  Graph_ctk::update_menu_vertices(g);
  const std::string ref_menu = Graph_ctk::menu_of_vtype(g, vertex_kind::Reference);
  const std::string port_menu = Graph_ctk::menu_of_vtype(g, vertex_kind::Port);
  Tcltk::call(ref_menu, "add", "separator");
  Tcltk::call(port_menu, "add", "separator");
  const item modify{"Modify", "", !read_only, on_graph(algo_selection_modify)};
  add_items(ref_menu, {modify});
  add_items(port_menu, {modify});
  // The empty item at the end draws the separator between the editing items and the group cascades
  // that follow.
  add_items(ref_menu, {{"Description", "", !read_only, on_graph(reference_description_edit)}, {"", "", true, {}}});
  group_cascades(w, g, ref_menu);
}

// ---------------------------------------------------------------------------
// Ports order

namespace {

// State shared by the dialog's callbacks. They hold it weakly; the one lasting owner is the
// destroy handler of the toplevel.
struct ports_order_dialog {
  window_ptr w;
  std::string top;
  // The path of the label widget, not its text, which signature_text builds anew after each move.
  std::string signature;
  // (list box, direction) for the inputs, the outputs and the input-outputs.
  std::vector<std::pair<std::string, direction>> lists;
};

// Sorts a copy, so the port list of the definition keeps its own sequence until sort_ports is
// called. Ports with equal orders stay in the sequence of the definition.
std::vector<Types::port_ptr> sorted_ports(const algo_window& w, direction d) {
  std::vector<Types::port_ptr> out;
  for (const auto& p : Application::get_algo_definition(w.library, w.definition)->ports)
    if (p->dir == d && !Port::is_precedence_port(p)) out.push_back(p);
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
  return out;
}

// The ports in their present orders, which the moves change at once.
std::string signature_text(const algo_window& w) {
  // Parameters come first, then inputs, outputs and input-outputs, each by order: parameter n,
  // inputs a and b, and output o give "(n,a,b,o)" after the definition's name.
  std::vector<std::string> names = Application::get_algo_definition(w.library, w.definition)->arguments_names;
  for (const direction d : {direction::In, direction::Out, direction::InOut})
    for (const auto& p : sorted_ports(w, d)) names.push_back(p->name);
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) joined += (i ? "," : "") + names[i];
  return Basic::string_of_ref_type(w.library, w.definition) + "(" + joined + ")";
}

// Rewrites the list from the model's order and selects the names.
void fill_list(const algo_window& w, const std::string& list, direction d, const std::vector<std::string>& selected) {
  // Emptying the list also loses its selection, which is why the caller passes the names to select
  // again.
  Tcltk::call(list, "delete", 0, "end");
  // Counts the rows as they are inserted, so it is the list box index of the current port.
  std::int64_t index = 0;
  for (const auto& p : sorted_ports(w, d)) {
    Tcltk::call(list, "insert", "end", p->name);
    if (std::find(selected.begin(), selected.end(), p->name) != selected.end())
      Tcltk::call(list, "selection", "set", index);
    ++index;
  }
}

}  // namespace

// Moves a port by exchanging its order with the neighbour at exactly order + step. Returns step if
// the exchange was made, and 0 if the port is not found or no unselected port holds that order.
// With a at 1 and b at 2, shifting b by -1 gives b 1 and a 2.
std::int64_t shift(const algo_window& w, const std::string& port, direction d, std::int64_t step,
                   const std::vector<std::string>& selected) {
  const auto ports = Application::get_algo_definition(w.library, w.definition)->ports;
  Types::port_ptr p;
  for (const auto& q : ports)
    if (q->name == port && q->dir == d && !Port::is_precedence_port(q)) p = q;
  if (!p) return 0;
  // A selected neighbour is refused, so a block that has reached the end stays as it is. With a
  // and b selected at the top, moving up finds nothing above a, and b may not pass a; without this
  // test the two would swap places at each click.
  Types::port_ptr q;
  for (const auto& r : ports)
    if (r->dir == d && !Port::is_precedence_port(r) && r->order == p->order + step &&
        std::find(selected.begin(), selected.end(), r->name) == selected.end())
      q = r;
  if (!q) return 0;
  // Reached only when both ports are known, so a move that is impossible does not mark the
  // application as changed.
  w.main->changed();
  const std::int64_t order = p->order;
  // Name, type and dimension are passed back as they are; only the order differs. The neighbour
  // takes the old order of the port, then the port takes the neighbour's. Both calls use the saved
  // number, so the second does not depend on what the first did to the model.
  Algorithm::port_modify(w.library, w.definition, q->name, d, q->name, q->type_name, q->dim, order);
  Algorithm::port_modify(w.library, w.definition, p->name, d, p->name, p->type_name, p->dim, order + step);
  return step;
}

void up_down_action_sb(const algo_window& w, const std::string& list, direction d, bool up) {
  std::vector<std::int64_t> indices;
  for (const auto& v : Tcltk::call_obj(list, "curselection").elements()) indices.push_back(v.to_int());
  // The move buttons call this for all three lists, and those without a selection are left alone.
  if (indices.empty()) return;
  std::sort(indices.begin(), indices.end());
  // The ports are followed by name from here on, because their rows change with each move.
  std::vector<std::string> names;
  for (const auto i : indices) names.push_back(Tcltk::call(list, "get", i));
  const std::int64_t step = up ? -1 : 1;
  // The port nearest the destination goes first and clears the way for the next. With a, b, c at
  // 1, 2, 3 and b, c selected, moving up gives b, a, c and then b, c, a. Starting with c would
  // find the selected b above it and leave c in place. Moving down needs the reverse order for the
  // same reason.
  if (up)
    for (const auto& n : names) shift(w, n, d, step, names);
  else
    for (auto it = names.rbegin(); it != names.rend(); ++it) shift(w, *it, d, step, names);
  // The list is written again from the model's orders, the moved names
  // still selected: a selection with gaps comes out right as well.
  fill_list(w, list, d, names);
}

// The moves are already in the model by now, so this only sorts the port list to match them,
// redraws the windows and closes the dialog. There is nothing to apply, nor any way to cancel.
void ok_action(const window_ptr& w, const std::string& top) {
  Algorithm::sort_ports(Application::get_algo_definition(w->library, w->definition));
  update_graphs(*w->main);
  if (Tcltk::exists(top)) Tcltk::destroy(top);
}

void update_graphs(Ihm_ctk::main_window& main) {
  // Iterates over a copy, so the loop stays valid if a redraw changes the list of windows. All
  // windows are redrawn because others may show references to the definition whose ports moved.
  const auto windows = main.algo_windows;
  for (const auto& [w, g] : windows) algo_display(w, *g);
}

std::string algo_ports_order_edit(const window_ptr& w, canvas_graph&) {
  // Done before the lists are filled, so that the dialog starts from sorted ports.
  Algorithm::sort_ports(Application::get_algo_definition(w->library, w->definition));
  const std::string top = Tcltk::new_child(".", "portsorder");
  Tcltk::call("toplevel", top);
  const std::string t = I18n::transl("Ports Order");
  // A translation with any non-ASCII character is replaced by the English title. The cast is
  // needed where char is signed: a byte such as 0xC3 would be negative there and pass the test.
  const bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  Tcltk::call("wm", "title", top,
              (ascii ? t : std::string("Ports Order")) + I18n::transl(":") + " " +
                  Basic::string_of_ref_type(w->library, w->definition));
  auto dialog = std::make_shared<ports_order_dialog>();
  dialog->w = w;
  dialog->top = top;
  dialog->signature = Tcltk::new_child(top, "signature");
  Tcltk::call("label", dialog->signature);
  const std::string outer = Tcltk::new_child(top, "frame");
  Tcltk::call("frame", outer, "-borderwidth", 5);
  const std::string up = Tcltk::new_child(top, "up"), down = Tcltk::new_child(top, "down"),
                    ok = Tcltk::new_child(top, "ok");
  // The button commands belong to widgets of the dialog, so they hold it weakly; a strong pointer
  // in each would give it several owners.
  std::weak_ptr<ports_order_dialog> weak = dialog;
  auto move = [weak](bool upward) {
    return [weak, upward] {
      auto d = weak.lock();
      if (!d) return;
      // One click moves the selected ports of all three lists, each within its own direction. The
      // signature is rewritten afterwards from the new orders.
      for (const auto& [list, dir] : d->lists) up_down_action_sb(*d->w, list, dir, upward);
      Tcltk::call(d->signature, "configure", "-text", signature_text(*d->w));
    };
  };
  auto finish = [weak] {
    // The lock keeps the dialog alive for the whole call. ok_action receives references into it,
    // and destroying the toplevel drops the pointer that owns it.
    if (auto d = weak.lock()) ok_action(d->w, d->top);
  };
  Tcltk::call("button", up, "-text", I18n::transl("Move Up"), "-command", Tcltk::command(up, move(true)));
  Tcltk::call("button", down, "-text", I18n::transl("Move Down"), "-command", Tcltk::command(down, move(false)));
  Tcltk::call("button", ok, "-text", I18n::transl("OK"), "-command", Tcltk::command(ok, finish));
  Tcltk::call("pack", dialog->signature);
  Tcltk::call("pack", up, down);
  // The sequence matters: the packing further down refers to the frames by position, 0 and 1 on
  // the left and 2 on the right.
  const std::vector<std::pair<const char*, direction>> columns = {
      {"Input Ports", direction::In}, {"Output Ports", direction::Out}, {"Input/Output Ports", direction::InOut}};
  std::vector<std::string> frames, labels, boxes, bars;
  for (const auto& [label, dir] : columns) {
    const std::string f = Tcltk::new_child(outer, "column");
    Tcltk::call("frame", f, "-borderwidth", 5);
    const std::string l = Tcltk::new_child(f, "label");
    Tcltk::call("label", l, "-text", I18n::transl(label));
    // Both paths are made before either widget, because the list box and the scrollbar each name
    // the other in their options.
    const std::string box = Tcltk::new_child(f, "list");
    const std::string bar = Tcltk::new_child(f, "bar");
    // With -exportselection at 0 the three lists keep their selections independently. By default,
    // selecting in one would clear the selection of the others.
    Tcltk::call("listbox", box, "-selectmode", "extended", "-yscrollcommand", Tcltk::list(bar, "set"),
                "-exportselection", 0);
    Tcltk::call("scrollbar", bar, "-orient", "vertical", "-command", Tcltk::list(box, "yview"));
    frames.push_back(f);
    labels.push_back(l);
    boxes.push_back(box);
    bars.push_back(bar);
    dialog->lists.emplace_back(box, dir);
  }
  // The labels are packed before the lists and bars, so that each title takes the top of its
  // column and the other two share the space beneath.
  for (const auto& l : labels) Tcltk::call("pack", l);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    Tcltk::call("pack", boxes[i], "-fill", "both", "-side", "left", "-expand", 1);
    Tcltk::call("pack", bars[i], "-fill", "y", "-side", "left");
  }
  Tcltk::call("pack", frames[0], frames[1], "-fill", "both", "-side", "left", "-expand", 1);
  Tcltk::call("pack", frames[2], "-fill", "both", "-side", "right", "-expand", 1);
  Tcltk::call("pack", outer, "-fill", "both", "-expand", 1);
  Tcltk::call("pack", ok, "-side", "bottom");
  // Escape finishes like OK and does not undo the moves.
  Tcltk::bind(top, "<Escape>", finish);
  // A close by the window manager is an OK too: otherwise the moves would
  // stay in the model with the port list unsorted and the windows stale.
  Tcltk::call("wm", "protocol", top, "WM_DELETE_WINDOW", Tcltk::command(top, finish));
  Tcltk::call(dialog->signature, "configure", "-text", signature_text(*w));
  // Nothing is selected at first, so the move buttons have no effect until the user picks a port.
  for (const auto& [list, dir] : dialog->lists) fill_list(*w, list, dir, {});
  // The dialog lives as long as its toplevel.
  Tcltk::on_destroy(top, [dialog]() mutable { dialog.reset(); });
  return top;
}

}  // namespace Algorithm_ctk
