/*
 * Lets the user reorder a definition's ports in three listboxes and writes the result back on OK.
 * create gives the lists their own vectors of the non-precedence ports, so moves leave the
 * definition's order as it was until ok_action. A move goes from a button to move_port, which
 * stores the new order, runs the list's callbacks and redraws the listbox; the callback added by
 * definition_label_create rebuilds the signature from the three lists. On OK the precedence ports
 * are merged back per direction before the change is reported.
 */
#include "gui/browser/port_order_win.hpp"

#include <memory>
#include <utility>

#include "common/i18n.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/ctkutils.hpp"
#include "gui/common/tcltk.hpp"

namespace Port_list {

using Nport::nport;

std::shared_ptr<port_list> create(std::string_view parent, std::string_view title, std::vector<nport> ports) {
  auto l = std::make_shared<port_list>();
  l->frame = Tcltk::new_child(parent, "list");
  l->ports = std::move(ports);
  Tcltk::call("frame", l->frame, "-borderwidth", 5);
  const std::string label = Tcltk::child(l->frame, "title");
  Tcltk::call("label", label, "-text", title);
  const std::string box = Tcltk::child(l->frame, "box");
  Tcltk::call("frame", box);
  l->listbox = Tcltk::child(box, "listbox");
  const std::string scroll = Tcltk::child(box, "scroll");
  // With -exportselection on, Tk would drop this list's selection when another listbox takes it,
  // and the dialog shows three lists side by side.
  Tcltk::call("listbox", l->listbox, "-background", "white", "-exportselection", 0, "-selectmode", "browse",
              "-yscrollcommand", Tcltk::list(scroll, "set").str());
  Tcltk::call("scrollbar", scroll, "-orient", "vertical", "-command", Tcltk::list(l->listbox, "yview").str());
  const std::string buttons = Tcltk::child(l->frame, "buttons");
  Tcltk::call("frame", buttons);
  const std::string up = Tcltk::child(buttons, "up");
  const std::string down = Tcltk::child(buttons, "down");
  // The callbacks belong to the buttons; the list lives as long as they do.
  Tcltk::call("button", up, "-text", I18n::transl("Move Up"), "-command",
              Tcltk::command(up, [l] { move_port(*l, direction::Up); }));
  Tcltk::call("button", down, "-text", I18n::transl("Move Down"), "-command",
              Tcltk::command(down, [l] { move_port(*l, direction::Down); }));
  Tcltk::call("pack", up, down, "-side", "left", "-expand", 1, "-fill", "x");
  Tcltk::call("pack", scroll, "-side", "right", "-fill", "y", "-anchor", "w");
  Tcltk::call("pack", l->listbox, "-side", "bottom", "-expand", 1, "-fill", "both");
  Tcltk::call("pack", label, "-anchor", "n");
  Tcltk::call("pack", box, "-expand", 1, "-fill", "both");
  Tcltk::call("pack", buttons, "-anchor", "n", "-expand", 1, "-fill", "x");
  update(std::nullopt, *l);
  return l;
}

// Emptying the listbox loses its active line and selection, so both are set again after the
// refill; move_port relies on the active line to know which port the next click moves.
void update(const std::optional<std::size_t>& line, port_list& l) {
  Tcltk::call(l.listbox, "delete", 0, "end");
  for (const nport& p : l.ports) Tcltk::call(l.listbox, "insert", "end", Nport::get_name(p));
  const std::size_t i = line.value_or(0);
  Tcltk::call(l.listbox, "activate", i);
  Tcltk::call(l.listbox, "selection", "clear", 0, "end");
  Tcltk::call(l.listbox, "selection", "set", i);
  Tcltk::call(l.listbox, "see", i);
}

const std::vector<nport>& get_ports(const port_list& l) { return l.ports; }

// Works on its own copy of the ports. Moving index 2 of {a, b, c} Up gives {a, c, b} and 1; Up at
// 0 or Down at the last index returns the order unchanged with i. For an empty list the result is
// an empty list and 0.
std::pair<std::vector<nport>, std::size_t> moved(std::vector<nport> ports, std::size_t i, direction d) {
  if (i >= ports.size()) return {{}, 0};
  if (d == direction::Up && i > 0) {
    std::swap(ports[i], ports[i - 1]);
    return {std::move(ports), i - 1};
  }
  if (d == direction::Down && i + 1 < ports.size()) {
    std::swap(ports[i], ports[i + 1]);
    return {std::move(ports), i + 1};
  }
  return {std::move(ports), i};
}

void move_port(port_list& l, direction d) {
  const std::int64_t active = Tcltk::to_int(Tcltk::call(l.listbox, "index", "active"));
  auto [ports, index] = moved(l.ports, active < 0 ? 0 : static_cast<std::size_t>(active), d);
  // The new order is stored before the callbacks run, because label_update reads it through
  // get_ports. They run even when the port was already at the edge.
  l.ports = std::move(ports);
  for (const auto& fn : l.callbacks) fn();
  update(index, l);
}

void add_change_callback(std::function<void()> fn, port_list& l) { l.callbacks.insert(l.callbacks.begin(), std::move(fn)); }

std::string as_container(const port_list& l) { return l.frame; }

}  // namespace Port_list

namespace Port_order_win {

using Nport::nport;
using Nport::nport_dir;

std::string window_path(const Cvs_info::cvs_info& info) { return Tcltk::child(info.toplevel, "portorder"); }

std::string title(const Definition::definition& d) {
  std::string t = I18n::transl(" Ports Order");
  // A translation holding UTF-8 characters is replaced by the English words; the colon's
  // translation is not tested.
  if (I18n::contain_utf_8_chars(t)) t = " Ports Order";
  return t + I18n::transl(":") + " " + Definition::get_fq_name(d);
}

std::string signature(const std::string& name, const std::vector<std::string>& items) {
  const std::string prefix = name + "(";
  const std::size_t indent = prefix.size();
  std::string text = prefix;
  std::size_t column = indent;
  if (items.empty()) return text + ")";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string piece = items[i] + (i + 1 < items.size() ? ", " : ")");
    // The piece includes its ", " or ")", so that counts towards the width. With an indent of 10
    // and column at 75, "abc, " ends at 80 and stays, while "abcd, " would reach 81 and starts a
    // new line, leaving column at 16. A piece too long for a line is not split.
    if (column + piece.size() > 80) {
      text += "\n" + std::string(indent, ' ') + piece;
      column = indent + piece.size();
    } else {
      text += piece;
      column += piece.size();
    }
  }
  return text;
}

std::vector<nport> with_precedence_ports(const std::vector<nport>& old, const std::vector<nport>& ordered) {
  std::vector<nport> out = ordered;
  // Indices are taken in ascending order, so earlier insertions already count in later positions.
  // With old {a, P, b, Q}, where P and Q are precedence ports, and ordered {b, a}, P goes in at 1
  // and Q at 3, giving {b, P, a, Q}. The min keeps the position within out when the index is
  // larger than its size.
  for (std::size_t i = 0; i < old.size(); ++i)
    if (Nport::is_precedence(old[i])) out.insert(out.begin() + static_cast<std::ptrdiff_t>(std::min(i, out.size())), old[i]);
  return out;
}

void label_update(const port_order_win& w) {
  std::vector<std::string> items = Definition::get_params(*w.definition);
  for (const auto* l : {w.in.get(), w.out.get(), w.inout.get()})
    for (const nport& p : Port_list::get_ports(*l)) items.push_back(Nport::get_name(p));
  if (Tcltk::exists(w.label))
    Tcltk::call(w.label, "configure", "-text", signature(Definition::get_name(*w.definition), items));
}

void definition_label_create(std::string_view parent, port_order_win& w) {
  w.label = Tcltk::new_child(parent, "signature");
  Tcltk::call("label", w.label, "-justify", "left");
  // A plain pointer, since w owns the lists and the lists own these callbacks: a shared pointer
  // here would form a cycle and keep them all alive.
  const port_order_win* self = &w;
  for (const auto& l : {w.in, w.out, w.inout}) Port_list::add_change_callback([self] { label_update(*self); }, *l);
  label_update(w);
}

// The old ports of a direction are read from the definition just before the new order replaces
// them, as they give the precedence ports' indices. The change is reported after all three
// directions are stored.
void ok_action(port_order_win& w) {
  for (const auto& [dir, l] : {std::pair{nport_dir::In, w.in}, std::pair{nport_dir::Out, w.out},
                               std::pair{nport_dir::InOut, w.inout}})
    Definition::set_ports_by_dir(
        dir, with_precedence_ports(Definition::get_ports_by_dir(dir, *w.definition), Port_list::get_ports(*l)),
        *w.definition);
  ModalBehaviour::end_wait(w.modal);
  Cor_event::change_done(*w.info->application, Change::change::edit_port_order);
}

void cancel_action(port_order_win& w) { ModalBehaviour::end_wait(w.modal); }

void create(Cvs_info::cvs_info& info) {
  Definition::definition& d = Browser::get_visible_def(*info.browser).def;
  auto [in, out, inout] = Definition::get_ports([](const nport& p) { return !Nport::is_precedence(p); }, d);
  const std::string top = window_path(info);
  Tcltk::call("toplevel", top);
  Tcltk::call("wm", "title", top, title(d));
  // The dialog's state lives while its window does: the callbacks hold it.
  auto w = std::make_shared<port_order_win>();
  // Kept by address, like the definition below: both must outlive the dialog's callbacks.
  w->info = &info;
  w->definition = &d;
  w->modal = ModalBehaviour::create(top);
  const std::string lists = Tcltk::child(top, "lists");
  Tcltk::call("frame", lists, "-borderwidth", 5);
  w->in = Port_list::create(lists, I18n::transl("Input Ports"), in);
  w->out = Port_list::create(lists, I18n::transl("Output Ports"), out);
  w->inout = Port_list::create(lists, I18n::transl("Input/Output Ports"), inout);
  // Needs the three lists in place, as it hooks a callback on each and reads their ports for the
  // first text.
  definition_label_create(top, *w);
  const std::string buttons = Tcltk::child(top, "buttons");
  const std::string ok = Tcltk::child(buttons, "ok");
  const std::string cancel = Tcltk::child(buttons, "cancel");
  Tcltk::call("frame", buttons, "-borderwidth", 5);
  Tcltk::call("button", ok, "-text", I18n::transl("OK"), "-command", Tcltk::command(ok, [w] { ok_action(*w); }));
  Tcltk::call("button", cancel, "-text", I18n::transl("Cancel"), "-command",
              Tcltk::command(cancel, [w] { cancel_action(*w); }));
  Tcltk::bind(top, "<Return>", [w] { ok_action(*w); });
  Tcltk::bind(top, "<Escape>", [w] { cancel_action(*w); });
  Tcltk::call("pack", w->label);
  Tcltk::call("pack", Port_list::as_container(*w->in), "-side", "left", "-expand", 1, "-fill", "both");
  Tcltk::call("pack", Port_list::as_container(*w->out), "-side", "left", "-expand", 1, "-fill", "both");
  Tcltk::call("pack", Port_list::as_container(*w->inout), "-side", "right", "-expand", 1, "-fill", "both");
  Tcltk::call("pack", lists, "-expand", 1, "-fill", "both");
  Tcltk::call("pack", ok, "-side", "left", "-expand", 1);
  Tcltk::call("pack", cancel, "-side", "right", "-expand", 1);
  Tcltk::call("pack", buttons, "-expand", 1, "-fill", "x");
  Ctkutils::center_popup_relatively_to_win(top, info.toplevel);
  ModalBehaviour::add_to_win(top, top, w->modal);
}

}  // namespace Port_order_win
