// A row of tabs drawn on a canvas, and the condition notebook built on it,
// which shows one tab per condition of a conditioned definition.
//
// The tabs are canvas items, not widgets: each is a text and a polygon, a
// sloped tab over the text joined to a band 10 pixels high along the whole
// row. The selected tab is filled with the active colour and drawn over its
// neighbours; the others have the passive colour. A click on a tab selects
// it and tells the selection callback its index.
//
//     auto nb = Notebook::create(parent, {.padding = 10}, conditions);
//     Notebook::set_callback(nb, [](const Cond::cond& c) { show_body(c); });
//     Notebook::update(nb);               // one tab per condition
//     Notebook::set_selected_condition(nb, shown);
//     Tcltk::call("grid", Notebook::as_container(nb), "-row", 0, "-column", 0, "-sticky", "sew");
//
// Canvas tags: every tab item has "__tab"; a text also has "__txt_" and
// "__tab_<i>", a polygon "__pol", "__tab_<i>" and "__pol_<i>", where <i> is
// the tab's index from 0 in decimal.
//
// A row wider than the screen would ask for a window wider than X allows:
// the canvas asks for no more than the screen's width, and while such a row
// is wider than the canvas a horizontal scroll bar appears under it and the
// selected tab is scrolled into view.
//
// Each tab is drawn with a fixed number of canvas commands on its own items
// (by id, never by a tag every tab carries), so that drawing n tabs stays
// linear in n; a selection recolours the row once.
//
// Selecting an index without a tab, or a condition the list does not hold,
// is a fault of the caller: Failure "Internal error [...]".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/cond.hpp"

namespace Notebook {

inline constexpr const char* default_active_color = "grey90";
inline constexpr const char* default_passive_color = "grey86";

// The tag prefixes of the tab items.
inline constexpr std::string_view tab_tag = "__tab";
inline constexpr std::string_view text_tag = "__txt_";
inline constexpr std::string_view polygon_tag = "__pol";
inline constexpr std::string_view tab_index_prefix = "__tab_";
inline constexpr std::string_view polygon_index_prefix = "__pol_";

struct options {
  // The space between a tab's text and its border, in pixels.
  std::int64_t padding = 0;
  // The fill of the selected tab, and of the others.
  std::string active_color = default_active_color;
  std::string passive_color = default_passive_color;
};

struct notebook_record {
  std::int64_t count = 0;  // tabs drawn
  std::int64_t selected = -1;
  std::string frame;       // of Tk class "Notebook"
  std::string canvas;      // inside the frame
  std::string xscroll;     // under the canvas while the row is wider
  std::string active_color = default_active_color;
  std::string passive_color = default_passive_color;
  std::int64_t next_x = 2;  // where the next tab starts
  std::int64_t padding = 0;
  // Receives the index of the tab the user selected.
  std::function<void(std::int64_t)> callback = [](std::int64_t) {};
  // Per tab: the canvas ids of its text and polygon, and where it starts.
  struct tab_items {
    std::int64_t text = 0, polygon = 0, x = 0;
  };
  std::vector<tab_items> tabs;
};
using notebook = std::shared_ptr<notebook_record>;

// A frame of class "Notebook" in the parent holding the canvas of the tabs,
// filling the frame horizontally; no tab yet.
notebook create(std::string_view parent, const options& opts = {});
// Adds a tab with the label at the right end and selects it.
void insert(const notebook& nb, std::string_view label);
// Shows the tab as selected (with the colours now set). Failure "Internal
// error [Notebook.set_selected_index #i]" when there is no such tab.
void set_selected_index(const notebook& nb, std::int64_t index);
// Deletes every tab; the next one starts again at index 0, x = 2.
void remove_all(const notebook& nb);
void set_callback(const notebook& nb, std::function<void(std::int64_t)> cb);
// The colours take effect at the next selection.
void set_active_color(const notebook& nb, std::string_view color);
void set_pasive_color(const notebook& nb, std::string_view color);
// The frame, for packing.
std::string as_container(const notebook& nb);

// ---------------------------------------------------------------------------
// Condition notebook: tab i stands for the i-th condition of the list.

struct cond_notebook_record {
  std::vector<Cond::cond> conditions;
  notebook nb;
};
using cond_notebook = std::shared_ptr<cond_notebook_record>;

// A condition notebook holding the list; no tab is drawn until `update`.
cond_notebook create(std::string_view parent, const options& opts, std::vector<Cond::cond> conditions);
// Draws one tab per condition of the list, in order, labelled "port = value";
// the last one ends selected.
void update(const cond_notebook& cn);
// Selects the tab of the first condition of the list equal to `c`. Failure
// "Internal error [Notebook.set_selected_condition ...]" when there is none
// or when its tab is not drawn.
void set_selected_condition(const cond_notebook& cn, const Cond::cond& c);
// Replaces the list without redrawing (`update` redraws).
void set_condition_list(const cond_notebook& cn, std::vector<Cond::cond> conditions);
// `cb` receives the condition of the tab the user selects.
void set_callback(const cond_notebook& cn, std::function<void(const Cond::cond&)> cb);
void set_active_color(const cond_notebook& cn, std::string_view color);
void set_pasive_color(const cond_notebook& cn, std::string_view color);
void remove_all(const cond_notebook& cn);
std::string as_container(const cond_notebook& cn);

}  // namespace Notebook
