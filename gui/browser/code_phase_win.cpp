/*
 * Builds a modal dialog that chooses whether the definition shown in an editor window also
 * generates code in its init and end phases. `create` fills two Tk variables from the definition's
 * current phases and ties them to checkbuttons. The definition stays untouched until `ok_action`
 * reads those variables back, and it is written only when the resulting set differs. OK and Cancel
 * both finish by ending the modal wait.
 */
#include "gui/browser/code_phase_win.hpp"

#include <algorithm>
#include <memory>

#include "common/i18n.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/ctkutils.hpp"
#include "gui/common/tcltk.hpp"

namespace Code_phase_win {

using Types::code_generation_phase;

// The path is fixed for a given editor toplevel, and Tk allows only one window per path.
std::string window_path(const Cvs_info::cvs_info& info) { return Tcltk::child(info.toplevel, "codephases"); }

std::string title(const Definition::definition& d) {
  return "Edit code generation phases for definition " + Definition::get_fq_name(d);
}

// Loop has no checkbox, so it is carried over from the old phases. For example, init ticked, end
// unticked and old {End, Loop} give Init and Loop: End is dropped, Loop survives.
std::vector<code_generation_phase> chosen_phases(bool init, bool end, const std::vector<code_generation_phase>& old) {
  std::vector<code_generation_phase> out;
  if (init) out.push_back(code_generation_phase::Init);
  if (end) out.push_back(code_generation_phase::End);
  if (std::ranges::find(old, code_generation_phase::Loop) != old.end()) out.push_back(code_generation_phase::Loop);
  std::ranges::sort(out);
  return out;
}

void ok_action(code_phase_win& w) {
  // Sorted copy, because `chosen_phases` also returns its result sorted: a mere difference in
  // order must not count as an edit.
  std::vector<code_generation_phase> old = Definition::get_phases(*w.definition);
  std::ranges::sort(old);
  const std::vector<code_generation_phase> chosen =
      chosen_phases(Tcltk::get_var(w.init_var) == "1", Tcltk::get_var(w.end_var) == "1", old);
  if (chosen != old) {
    // Stored before the report, so whatever reacts to the change already sees the new phases.
    Definition::set_phases(chosen, *w.definition);
    Cor_event::change_done(*w.info->application, Change::change::edit_definition_phases);
  }
  ModalBehaviour::end_wait(w.modal);
}

void cancel_action(code_phase_win& w) { ModalBehaviour::end_wait(w.modal); }

void create(Cvs_info::cvs_info& info) {
  // Throws Invalid_argument in `Scratch` mode, before any window exists. The record below keeps
  // only the address of this definition, which belongs to the application as of the browser's
  // latest update.
  Definition::definition& d = Browser::get_visible_def(*info.browser).def;
  const std::string top = window_path(info);
  Tcltk::call("toplevel", top);
  auto w = std::make_shared<code_phase_win>();
  w->info = &info;
  w->definition = &d;
  w->modal = ModalBehaviour::create(top);
  const std::string text = Tcltk::child(top, "text");
  Tcltk::call("label", text, "-text",
              I18n::transl("Choose code generation phases\nin which to generate code\n(in addition to the loop sequence)") +
                  I18n::transl(":") + "\n");
  Tcltk::call("pack", text, "-side", "top");
  const std::string boxes = Tcltk::child(top, "boxes");
  Tcltk::call("frame", boxes);
  Tcltk::call("pack", boxes, "-side", "top");
  const std::vector<code_generation_phase>& phases = Definition::get_phases(d);
  const auto has = [&](code_generation_phase p) { return std::ranges::find(phases, p) != phases.end(); };
  // "1" and "0" must match the checkbuttons' on and off values and the comparison in `ok_action`.
  w->init_var = Tcltk::new_variable(top, has(code_generation_phase::Init) ? "1" : "0");
  w->end_var = Tcltk::new_variable(top, has(code_generation_phase::End) ? "1" : "0");
  int row = 0;
  for (const auto& [name, var] : {std::pair{"init", w->init_var}, std::pair{"end", w->end_var}}) {
    const std::string box = Tcltk::child(boxes, name);
    Tcltk::call("checkbutton", box, "-text", name, "-variable", var, "-onvalue", "1", "-offvalue", "0",
                "-highlightthickness", 0, "-padx", 0, "-pady", 0);
    Tcltk::call("grid", box, "-row", row++, "-column", 0, "-sticky", "w");
  }
  const std::string buttons = Tcltk::child(top, "buttons");
  const std::string ok = Tcltk::child(buttons, "ok");
  const std::string cancel = Tcltk::child(buttons, "cancel");
  Tcltk::call("frame", buttons, "-borderwidth", 5);
  // The callbacks capture the shared pointer by value, which keeps the record alive after `create`
  // returns.
  Tcltk::call("button", ok, "-text", "OK", "-command", Tcltk::command(ok, [w] { ok_action(*w); }));
  Tcltk::call("button", cancel, "-text", "Cancel", "-command", Tcltk::command(cancel, [w] { cancel_action(*w); }));
  Tcltk::call("pack", ok, "-side", "left", "-expand", 1);
  Tcltk::call("pack", cancel, "-side", "right", "-expand", 1);
  Tcltk::call("pack", buttons, "-side", "bottom", "-fill", "x", "-expand", 1);
  Ctkutils::bind_return_ok(top, [w] { ok_action(*w); });
  Tcltk::bind(top, "<Escape>", [w] { cancel_action(*w); });
  // Closed by the window manager: the modal wait ends with the window, which
  // is a cancel.
  Tcltk::call("wm", "title", top, title(d));
  Tcltk::call("wm", "resizable", top, 0, 0);
  Ctkutils::center_popup_relatively_to_win(top, info.toplevel);
  ModalBehaviour::add_to_win(top, top, w->modal);
}

}  // namespace Code_phase_win
