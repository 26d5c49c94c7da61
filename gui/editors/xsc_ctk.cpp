/*
 * Builds and runs the windows that restrict operation groups to chosen operators of one
 * architecture. Opening a window fills an xsc_window with the application's constraints, split
 * into those on this architecture's operators and the rest. The buttons change only that copy, and
 * constraints_view redraws the constraint lines and the check buttons from it. OK closes the
 * window and then merges both parts back into the application, whereas Cancel just closes it.
 * Widget callbacks own the state through shared pointers, while open_states keeps weak ones, so
 * that window_state can find an open window without keeping its state alive.
 */
#include "gui/editors/xsc_ctk.hpp"

#include <algorithm>
#include <deque>
#include <iterator>
#include <set>

#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "graphs/unroll_flag.hpp"
#include "gui/common/tcltk.hpp"

namespace Xsc_ctk {

using Ihmcommon_ctk::window_kind;

namespace {

// The states of the open windows; each goes with its toplevel.
std::vector<std::weak_ptr<xsc_window>>& open_states() {
  // Built at the first call and shared by all windows. The pointers are weak, so an entry can
  // outlast its state and has to be locked and tested before use.
  static std::vector<std::weak_ptr<xsc_window>> states;
  return states;
}

// The indices of the selected lines of a list box, in increasing order.
std::vector<std::size_t> selected(const std::string& listbox) {
  std::vector<std::size_t> out;
  for (const auto& index : Tcltk::call_list(listbox, "curselection")) {
    std::int64_t i = 0;
    try {
      i = Tcltk::to_int(index);
    } catch (const Tcltk::Tk_error&) {
      i = 0;
    }
    // A negative index would turn into a huge std::size_t, so it is dropped here. The upper bound
    // is left to the callers, which know the length of their own list.
    if (i >= 0) out.push_back(static_cast<std::size_t>(i));
  }
  return out;
}

// The names of the selected groups, in list order.
std::vector<std::string> selected_groups(const xsc_window& w) {
  std::vector<std::string> out;
  // The list box is filled from w.groups in the same order, so the index of a line is also the
  // index of its group.
  for (std::size_t i : selected(w.group_list))
    if (i < w.groups.size()) out.push_back(w.groups[i]);
  return out;
}

// The operator references of the check buttons that are on, in the
// operators' order.
std::vector<operator_spec> checked_operators(const xsc_window& w) {
  std::vector<operator_spec> out;
  // A variable without a value counts as off. The new constraint takes its operators in the order
  // of w.items, whatever order they were checked in.
  for (const auto& [spec, variable] : w.items)
    if (Tcltk::get_var(variable).value_or("0") == "1") out.push_back(spec);
  return out;
}

// A list box with extended selection and its vertical scrollbar, each
// scrolling the other.
void scrolled_list(const std::string& list, const std::string& bar) {
  // Tk appends the scroll positions to these commands and evaluates them, so each is built as a
  // Tcl list that keeps the widget's path in one word. The bar can be named before it exists
  // because Tk runs the command only once the list is being displayed.
  Tcltk::call("listbox", list, "-selectmode", "extended", "-yscrollcommand", Tcltk::merge({bar, "set"}));
  Tcltk::call("scrollbar", bar, "-command", Tcltk::merge({list, "yview"}));
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The parent of the windows: the main window's frame, which goes with the
// main window's records (the windows' callbacks refer to them), or the
// application's root window without one.
std::string root_window(const Ihm_ctk::main_window& mw) { return mw.frame.empty() ? std::string(".") : mw.frame; }

}  // namespace

// Opening, closing and the destroy hook all take their registry key from here. The keys must
// compare equal, or the open window of an architecture would not be found again.
Ihmcommon_ctk::window_type window_type_of(const name_pair& architecture) {
  return {window_kind::WAbsoluteConstraints, {architecture.first, architecture.second}};
}

std::string line_of(const group_constraint& c) {
  // Only the second part of each reference, the operator's name, is shown: group "g" on operators
  // "p1" and "p2" gives "g p1 p2 ".
  std::string line = c.first + " ";
  for (const auto& spec : c.second) line += spec.second + " ";
  return line;
}

// ---------------------------------------------------------------------------
// Commands

void choose_architecture_for_abs_cnsts(Ihm_ctk::main_window& mw) {
  // The choice may be made after this function has returned, so the callback holds a pointer to
  // the main window's record, which must still be alive when it runs.
  Ihm_ctk::main_window* m = &mw;
  Ihmcommon_ctk::ask_for_libsdef(
      I18n::transl("Choose architecture to constraint") + I18n::transl(":"),
      [m](const std::string& library, const std::string& name) {
        absolute_constraints(*m, {library, name});
      },
      Ihmcommon_ctk::get_algos_by_lib(Architecture::architectures_list()), root_window(mw), mw,
      Ihmcommon_ctk::window_type(window_kind::WAsk_constraints));
}

void main_architecture_abs_cnsts(Ihm_ctk::main_window& mw) {
  const name_pair main = Application::get_main_archi();
  // Both parts have to be empty to mean that there is no main architecture: one with an empty
  // library and a name is still opened.
  if (main.first.empty() && main.second.empty()) return;
  absolute_constraints(mw, main);
}

void absolute_constraints(Ihm_ctk::main_window& mw, const name_pair& architecture) {
  // The builder refers to this function's parameters, so it must be run before the call returns
  // and not be kept for later.
  Ihmcommon_ctk::generic_window_open(mw, window_type_of(architecture),
                                     [&] { return open_absolute_constraints(mw, architecture); });
}

void absolute_constraints_close(Ihm_ctk::main_window& mw, const name_pair& architecture) {
  Ihmcommon_ctk::generic_window_close(mw, window_type_of(architecture));
}

std::shared_ptr<xsc_window> window_state(const name_pair& architecture) {
  // Both tests are needed: a callback may still hold the state of a window whose toplevel is
  // already gone, and such a state must not be returned as open.
  for (const auto& weak : open_states())
    if (auto w = weak.lock(); w && w->architecture == architecture && Tcltk::exists(w->top)) return w;
  return nullptr;
}

std::string open_absolute_constraints(Ihm_ctk::main_window& mw, const name_pair& architecture) {
  // Shared because the callbacks set in step 5 go on using the state after this function has
  // returned.
  auto w = std::make_shared<xsc_window>();
  w->architecture = architecture;
  w->groups = sorted(Application::og_get_user_names());
  // Sorted before the check buttons are made, so that position in items, widget path ("operator0",
  // "operator1" and so on) and order on the screen agree. The variable names stay empty until the
  // toplevel they are attached to exists.
  for (const auto& name : sorted(Architecture::operators_list(architecture.first, architecture.second)))
    w->items.push_back({{architecture, name}, ""});

  // 1. The toplevel.
  const std::string top = Tcltk::new_child(root_window(mw), "xsc");
  w->top = top;
  Tcltk::call("toplevel", top);
  Tcltk::call("wm", "title", top,
              I18n::transl("Absolute Constraints") + I18n::transl(":") + " " +
                  Basic::string_of_ref_type(architecture.first, architecture.second));

  // 2. The widgets.
  const std::string title = Tcltk::child(top, "title");
  Tcltk::call("label", title, "-text", I18n::transl("Absolute Constraints"));
  const std::string not_prime = Tcltk::child(top, "periods");
  Tcltk::call("label", not_prime, "-text", I18n::transl("periods not prime"));
  const std::string bottom = Tcltk::child(top, "bottom");
  Tcltk::call("frame", bottom, "-borderwidth", 5);
  w->ok = Ihmcommon_ctk::button_create(bottom, I18n::transl("OK"), "raised");
  w->cancel = Ihmcommon_ctk::button_create(bottom, I18n::transl("Cancel"), "raised");
  const std::string left = Ihmcommon_ctk::frame_create(top);
  w->group_list = Tcltk::child(left, "groups");
  const std::string group_bar = Tcltk::child(left, "groupbar");
  scrolled_list(w->group_list, group_bar);
  for (std::size_t i = 0; i < w->items.size(); ++i) {
    const std::string button = Tcltk::child(left, "operator" + std::to_string(i));
    // A reference into w->items: assigning variable below fills in the name that constraints_view
    // and checked_operators use later.
    auto& [spec, variable] = w->items[i];
    variable = Tcltk::new_variable(top, "0");
    Tcltk::call("checkbutton", button, "-text", spec.second, "-anchor", "w", "-variable", variable, "-onvalue", "1",
                "-offvalue", "0");
    w->check_buttons.push_back(button);
  }
  w->create = Ihmcommon_ctk::button_create(left, I18n::transl("Create"), "raised");
  w->remove = Ihmcommon_ctk::button_create(left, I18n::transl("Remove"), "raised");
  const std::string right = Ihmcommon_ctk::frame_create(top);
  w->constraint_list = Tcltk::child(right, "constraints");
  const std::string constraint_bar = Tcltk::child(right, "constraintbar");
  scrolled_list(w->constraint_list, constraint_bar);

  // 3. The groups.
  for (const auto& g : w->groups) Tcltk::call(w->group_list, "insert", "end", g);

  // 4. Packing.
  Tcltk::call("pack", title, "-side", "top", "-fill", "x");
  // The order of packing makes the layout: the list and its bar take the left side of the frame
  // first, then the check buttons and the two commands are stacked from the top in the room that
  // remains.
  Tcltk::call("pack", w->group_list, "-side", "left", "-fill", "y");
  Tcltk::call("pack", group_bar, "-side", "left", "-fill", "y");
  for (const auto& b : w->check_buttons) Tcltk::call("pack", b, "-side", "top", "-fill", "x");
  Tcltk::call("pack", w->create, "-side", "top");
  Tcltk::call("pack", w->remove, "-side", "top");
  Tcltk::call("pack", w->constraint_list, "-side", "left", "-fill", "y");
  Tcltk::call("pack", constraint_bar, "-side", "right", "-fill", "y");
  Tcltk::call("pack", w->ok, "-side", "left", "-expand", 1);
  Tcltk::call("pack", w->cancel, "-side", "left", "-expand", 1);
  // Packed before the left and right frames, so that the row of OK and Cancel spans the full width
  // below both.
  Tcltk::call("pack", bottom, "-side", "bottom", "-fill", "x");
  Tcltk::call("pack", left, "-side", "left", "-expand", 1, "-fill", "both");
  Tcltk::call("pack", right, "-side", "right", "-expand", 1, "-fill", "both");
  // The label is made in every case, but a widget that is not packed stays invisible.
  if (Unroll::multi_period()) Tcltk::call("pack", not_prime, "-side", "right");

  // 5. Bindings. The callbacks hold the state: OK closes the window, which
  // releases them, and saves afterwards from its own copy.
  Ihm_ctk::main_window* m = &mw;
  const Ihmcommon_ctk::window_type type = window_type_of(architecture);
  // constraints_update changes the edited copy without touching the display, so the view has to
  // follow it.
  Tcltk::call(w->create, "configure", "-command", Tcltk::command(w->create, [w] {
                constraints_update(*w);
                constraints_view(*w);
              }));
  Tcltk::call(w->remove, "configure", "-command", Tcltk::command(w->remove, [w] {
                delete_constraints(*w);
                constraints_view(*w);
              }));
  Tcltk::call(w->ok, "configure", "-command", Tcltk::command(w->ok, [w, m, type] {
                const std::shared_ptr<xsc_window> state = w;
                Ihmcommon_ctk::generic_window_close(*m, type);
                save_constraints(*m, *state);
              }));
  // Cancel needs no access to the state: the edits exist only there and go with it.
  Tcltk::call(w->cancel, "configure", "-command",
              Tcltk::command(w->cancel, [m, type] { Ihmcommon_ctk::generic_window_close(*m, type); }));
  // Bound to the release because Tk runs a widget's own bindings before those of its class: at the
  // press, the list box would not have changed its selection yet.
  Tcltk::bind(w->group_list, "<ButtonRelease-1>", [w] { constraints_view(*w); });
  // The first click of the pair has already selected the line, so delete_constraints finds it in
  // the selection.
  Tcltk::bind(w->constraint_list, "<Double-Button-1>", [w] { delete_constraints(*w); });
  Ihmcommon_ctk::close_on_destroy(mw, type, top);

  auto& states = open_states();
  // Expired entries are swept at each opening, before the new one is added.
  std::erase_if(states, [](const std::weak_ptr<xsc_window>& s) { return s.expired(); });
  states.push_back(w);
  // The handler captures the path and not the state, so that it does not keep the state alive
  // itself.
  Tcltk::on_destroy(top, [top] {
    std::erase_if(open_states(), [&](const std::weak_ptr<xsc_window>& s) {
      const auto state = s.lock();
      return !state || state->top == top;
    });
  });

  // 6. The constraints.
  load_constraints(*w);
  return top;
}

// ---------------------------------------------------------------------------
// Operations

void load_constraints(xsc_window& w) {
  // Both lists are emptied first, so that loading again replaces the copy, unsaved edits included,
  // instead of adding to it.
  w.edited.clear();
  w.others.clear();
  for (const auto& [group, specs] : Application::get_user_absolute_constraints()) {
    // Each constraint is split under the same group name, and an empty half is not stored. In a
    // window on architecture a, the operators (a, x), (b, y), (a, z) of group g give g with x and
    // z in edited, and g with y in others.
    group_constraint mine{group, {}}, other{group, {}};
    for (const auto& spec : specs) (spec.first == w.architecture ? mine : other).second.push_back(spec);
    if (!mine.second.empty()) w.edited.insert(w.edited.begin(), std::move(mine));
    if (!other.second.empty()) w.others.insert(w.others.begin(), std::move(other));
  }
  constraints_view(w);
}

void constraints_view(xsc_window& w) {
  // Emptying the constraint list also drops its selection. The group list is left alone, so its
  // selection survives and decides the checks below.
  Tcltk::call(w.constraint_list, "delete", 0, "end");
  for (const auto& c : w.edited) Tcltk::call(w.constraint_list, "insert", "end", line_of(c));

  const std::vector<std::string> groups = selected_groups(w);
  std::set<operator_spec> common;
  if (!groups.empty() && !w.edited.empty()) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
      // The set joins all constraints that name the group, and keeps them in the order that
      // std::set_intersection requires of its inputs.
      std::set<operator_spec> of_group;
      for (const auto& c : w.edited)
        if (c.first == groups[i]) of_group.insert(c.second.begin(), c.second.end());
      // The first group supplies the starting set, since intersecting with the initial empty one
      // would always give nothing. Each further group narrows it: {p1, p2} and then {p2, p3} leave
      // {p2}.
      if (i == 0) {
        common = std::move(of_group);
      } else {
        std::set<operator_spec> both;
        std::set_intersection(common.begin(), common.end(), of_group.begin(), of_group.end(),
                              std::inserter(both, both.end()));
        common = std::move(both);
      }
    }
  }
  // Each variable is written, also with "0", so checks set by hand and not yet applied with Create
  // are lost at a refresh.
  for (const auto& [spec, variable] : w.items) Tcltk::set_var(variable, common.contains(spec) ? "1" : "0");
}

void constraints_update(xsc_window& w) {
  const std::vector<operator_spec> on = checked_operators(w);
  // Replacing is done by erasing and appending, so a changed group moves to the end of the list.
  // w.others is not touched: the group keeps its operators on other architectures.
  for (const auto& group : selected_groups(w)) {
    std::erase_if(w.edited, [&](const group_constraint& c) { return c.first == group; });
    if (!on.empty()) w.edited.push_back({group, on});
  }
}

void delete_constraints(xsc_window& w) {
  // Every selected line at once: indices taken one by one would shift.
  const std::vector<std::size_t> lines = selected(w.constraint_list);
  // One flag per constraint. Line i of the list stands for w.edited[i] only while each change to
  // w.edited is followed by constraints_view.
  std::vector<bool> drop(w.edited.size(), false);
  for (std::size_t i : lines)
    if (i < drop.size()) drop[i] = true;
  std::vector<group_constraint> kept;
  for (std::size_t i = 0; i < w.edited.size(); ++i)
    if (!drop[i]) kept.push_back(std::move(w.edited[i]));
  w.edited = std::move(kept);
  constraints_view(w);
}

void save_constraints(Ihm_ctk::main_window& mw, const xsc_window& w) {
  // The names in order of first appearance, each once: groups with edited constraints come before
  // those found only in others.
  std::vector<std::string> names;
  for (const auto* list : {&w.edited, &w.others})
    for (const auto& c : *list)
      if (std::find(names.begin(), names.end(), c.first) == names.end()) names.push_back(c.first);
  std::deque<Application::absolute_constraint> out;
  for (const auto& name : names) {
    // Joins what load_constraints split: g with x and z in edited and g with y in others become
    // one constraint on x, z, y. If g was removed from edited, it is still written with y; a group
    // in neither list is left out.
    std::vector<operator_spec> specs;
    for (const auto* list : {&w.edited, &w.others})
      for (const auto& c : *list)
        if (c.first == name) specs.insert(specs.end(), c.second.begin(), c.second.end());
    out.emplace_back(name, std::move(specs));
  }
  Application::save_absolute_constraints(std::move(out));
  // Calling an empty std::function would throw std::bad_function_call, so an unset callback is
  // skipped.
  if (mw.on_change) mw.on_change();
}

}  // namespace Xsc_ctk
