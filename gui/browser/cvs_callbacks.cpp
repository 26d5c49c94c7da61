#include "gui/browser/cvs_callbacks.hpp"

#include <cmath>
#include <cstdlib>

#include "common/failure.hpp"
#include "common/nport.hpp"
#include "common/reference.hpp"
#include "common/undo_manager.hpp"
#include "gui/browser/cvs_draw.hpp"
#include "gui/common/bubble_ctk.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"

namespace Cvs_callbacks {

using Cvs_info::cvs_info;

namespace {

std::int64_t truncated(double v) { return static_cast<std::int64_t>(std::trunc(v)); }

void send_view_change(cvs_info& info) { Cor_event::viewchange_done(info.canvas); }

}  // namespace

Cvs_info::position canvas_pos(const cvs_info& info, const pointer& e) {
  return {truncated(Tcltk::call_double(info.canvas, "canvasx", e.x)),
          truncated(Tcltk::call_double(info.canvas, "canvasy", e.y))};
}

// ---------------------------------------------------------------------------
// Selection and moves

void select_init(cvs_info& info, bool extend, const pointer& e) {
  const auto [x, y] = canvas_pos(info, e);
  info.press_x = x;
  info.press_y = y;
  const std::vector<std::string> hits = Tcltk::call_list(info.canvas, "find", "overlapping", x, y, x, y);
  if (!hits.empty()) {
    if (extend)
      Cvs_info::select(info, false, x, y, x, y);
    else if (!Cvs_info::is_selected(info, hits.back()))
      Cvs_info::select(info, true, x, y, x, y);
    return;
  }
  Tcltk::call(info.canvas, "delete", Cvs_info::selection_rect_tag);
  Tcltk::call(info.canvas, "create", "rectangle", x, y, x, y, "-tags", Cvs_info::selection_rect_tag);
}

void select_drag(cvs_info& info, const pointer& e) {
  if (Tcltk::call_list(info.canvas, "find", "withtag", Cvs_info::selection_rect_tag).empty()) return;
  const auto [x, y] = canvas_pos(info, e);
  Tcltk::call(info.canvas, "coords", Cvs_info::selection_rect_tag, std::min(info.press_x, x),
              std::min(info.press_y, y), std::max(info.press_x, x), std::max(info.press_y, y));
}

void select_done(cvs_info& info, bool extend, const pointer&) {
  const std::vector<std::string> c = Tcltk::call_list(info.canvas, "coords", Cvs_info::selection_rect_tag);
  if (c.size() != 4) return;
  Tcltk::call(info.canvas, "delete", Cvs_info::selection_rect_tag);
  Cvs_info::select(info, !extend, truncated(Tcltk::to_double(c[0])), truncated(Tcltk::to_double(c[1])),
                   truncated(Tcltk::to_double(c[2])), truncated(Tcltk::to_double(c[3])));
}

void move_selection(cvs_info& info, const pointer& e) {
  if (!Cvs_info::is_selected(info, "current")) return;
  const auto [x, y] = canvas_pos(info, e);
  if (info.drag_x && info.drag_y) {
    Cvs_info::move_selection(info, x - *info.drag_x, y - *info.drag_y);
  } else if (std::llabs(x - info.press_x) > 4 || std::llabs(y - info.press_y) > 4) {
    Cvs_info::move_selection(info, x - info.press_x, y - info.press_y);
  } else {
    return;
  }
  info.drag_x = x;
  info.drag_y = y;
  info.moving = true;
  Cvs_draw::update_scrollregion(info);
}

void move_done(cvs_info& info) {
  if (info.moving) Cor_event::move_done();
  info.moving = false;
  info.drag_x.reset();
  info.drag_y.reset();
}

// ---------------------------------------------------------------------------
// Undo and redo

void undo(cvs_info& info) {
  Cvs_info::unselect_all(info);
  UndoManager::undo(UndoManager::get());
  Cor_event::undo_done();
}

void redo(cvs_info& info) {
  Cvs_info::unselect_all(info);
  UndoManager::redo(UndoManager::get());
  Cor_event::undo_done();
}

// ---------------------------------------------------------------------------
// Navigation

void enter_ref(cvs_info& info) {
  const Basictypes::vertex r = Cvs_info::find_ref(info, Cvs_info::find_ref_tag(info));
  const Definition::definition& called = Reference::get_def(r);
  const std::vector<Cond::cond> conditions = Definition::get_conditions(called);
  Definition::opt_cond c;
  if (!conditions.empty()) c = conditions.front();
  Browser::enter_ref(*info.browser, c, r);
  send_view_change(info);
}

void leave_to_parent(cvs_info& info) {
  Browser::leave_to_parent(*info.browser);
  send_view_change(info);
}

void home(cvs_info& info) {
  Browser::home(*info.browser);
  send_view_change(info);
}

void refresh(cvs_info&) { Cor_event::broadcast(Cor_event::change_event); }

void change_condition(cvs_info& info, const Cond::cond& c) {
  Browser::change_condition(*info.browser, c);
  send_view_change(info);
}

void browse_def(cvs_info& info) {
  Browser::browse_def(*info.browser, Def_picker::get_selected_def(*info.def_picker));
  send_view_change(info);
}

void go(const Browser::browse_mode& view, cvs_info& info) {
  Browser::set_point(*info.browser, view);
  send_view_change(info);
}

// ---------------------------------------------------------------------------
// Hover

void show_info_bubbles(Ihm_ctk::main_window& mw, cvs_info& info, const pointer& e) {
  const std::string key = Cvs_info::strip_prefix(Cvs_info::find_vertex_tag(info));
  std::string text;
  if (key.starts_with(Cvs_info::ref_prefix))
    text = Reference::to_string(Cvs_info::find_ref(info, key));
  else if (key.starts_with(Cvs_info::port_prefix))
    text = Nport::to_string(Cvs_info::find_port(info, key));
  Ihmcommon_ctk::text_clean(mw.info_text);
  Ihmcommon_ctk::message_info(mw.info_text, text);
  if (Cvs_info::are_bubbles_activated())
    Bubble_ctk::print(static_cast<int>(e.root_x), static_cast<int>(e.root_y), text);
}

}  // namespace Cvs_callbacks
