#include "gui/browser/selection_properties.hpp"

#include "gui/browser/def_properties.hpp"
#include "gui/browser/port_properties.hpp"
#include "gui/browser/ref_properties.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/tcltk.hpp"

namespace Selection_properties {

namespace {

std::string text_label(std::string_view frame, std::string_view text) {
  const std::string l = Tcltk::new_child(frame, "text");
  Tcltk::call("label", l, "-text", text);
  return l;
}

bool holds_focus(const std::string& widget) {
  const std::string focus = Tcltk::call("focus");
  return focus == widget || focus.starts_with(widget + ".");
}

// Destroys a content taken out of the panel, from the event loop. While one
// of its fields has the focus, the focus goes to the panel first and the
// destruction waits one more turn, for the field's validation to run; a
// field that refuses its text and takes the focus back is destroyed then
// all the same (its error is on the error panel).
void retire(const std::string& old, const std::string& frame, bool focus_moved) {
  Tcltk::after(0, [old, frame, focus_moved] {
    if (!Tcltk::exists(old)) return;
    if (!focus_moved && holds_focus(old) && Tcltk::exists(frame)) {
      Tcltk::call("focus", frame);
      retire(old, frame, true);
      return;
    }
    Tcltk::destroy(old);
  });
}

}  // namespace

std::shared_ptr<selection_properties> create(std::string_view parent, const std::shared_ptr<Cvs_info::cvs_info>& info) {
  auto panel = std::make_shared<selection_properties>();
  panel->frame = Tcltk::new_child(parent, "properties");
  panel->info = info;
  Tcltk::call("frame", panel->frame);
  Cor_event::bind(panel->frame, Cor_event::selectionchange_event, [panel](const std::string&) { update_mode(*panel); });
  update_mode(*panel);
  return panel;
}

void update_mode(selection_properties& panel) {
  const std::shared_ptr<Cvs_info::cvs_info> info = panel.info.lock();
  if (!info) return;
  update(panel, Browser::get_browse_mode(*info->browser));
}

void update(selection_properties& panel, Browser::browse_kind kind) {
  const std::shared_ptr<Cvs_info::cvs_info> info = panel.info.lock();
  if (!info || !Tcltk::exists(panel.frame)) return;
  std::string content;
  if (kind == Browser::browse_kind::Scratch) {
    content = text_label(panel.frame, "Empty selection");
  } else {
    const Cvs_info::partition items = Cvs_info::partition_selected_items(*info);
    if (items.ports.size() == 1 && items.refs.empty() && items.deps.empty())
      content = Port_properties::create(panel.frame, *info, items.ports.front());
    else if (items.ports.empty() && items.refs.size() == 1 && items.deps.empty())
      content = Ref_properties::create(panel.frame, *info, items.refs.front());
    else if (items.ports.empty() && items.refs.empty() && items.deps.empty())
      content = Def_properties::create(panel.frame, *info);
    else
      content = text_label(panel.frame, "Mutiple selection");
  }
  replace_current(panel, content);
}

void replace_current(selection_properties& panel, const std::string& widget) {
  if (panel.current) {
    Tcltk::call("place", "forget", *panel.current);
    retire(*panel.current, panel.frame, false);
  }
  panel.current = widget;
  Tcltk::call("place", widget, "-x", 0, "-y", 0);
  // A placed content tells the window's layout nothing of its size: each
  // time the content gets its size, the panel's row of the grid it stands in
  // is kept at least as high as the content, so that every row of the
  // content shows; the rows beside it (the definition list, which scrolls)
  // give up their room first.
  const std::string frame = panel.frame;
  Tcltk::bind(widget, "<Configure>", [frame, widget] {
    if (!Tcltk::exists(frame) || !Tcltk::exists(widget)) return;
    const std::vector<std::string> where = Tcltk::call_list("grid", "info", frame);
    std::string master, row;
    for (std::size_t i = 0; i + 1 < where.size(); i += 2) {
      if (where[i] == "-in") master = where[i + 1];
      if (where[i] == "-row") row = where[i + 1];
    }
    if (master.empty() || row.empty()) return;
    Tcltk::call("grid", "rowconfigure", master, row, "-minsize", Tcltk::call_int("winfo", "reqheight", widget));
  });
}

std::string as_container(const selection_properties& panel) { return panel.frame; }

}  // namespace Selection_properties
