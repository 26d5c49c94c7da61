// The drawing of a definition-editor window: the definition's own ports, the
// references of the body shown as boxes with their ports, the dependences
// as arrows between port handles, the selection markers, the condition tabs
// and the scroll region.
//
// Every redraw deletes all canvas items and draws everything again from the
// model, the window state and the coordinates manager; the canvas keeps no
// state of its own. Drawing registers every object under its key
// (gui/browser/cvs_info.hpp); after a redraw the selection keeps only the
// keys that the drawing registered again, so that an object removed by a
// change made elsewhere leaves the selection.
//
// Geometry: integer canvas coordinates, (x, y) the top-left corner of an
// object; h the line spacing of the editor font; widths of texts measured
// in the editor font.
//
//     Cvs_info::draw_marker_hook() = Cvs_draw::draw_marker;   // at start-up
//     Cvs_draw::redraw(*info, true);                          // a new view
//     Cvs_draw::redraw(*info, false);                         // after a change
//
// Cost: one pass over the body. The lines find their handles through a
// table filled while the boxes are drawn and the markers reach the items
// of their key by id, so no step searches the canvas by tag per object.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/browser/browser.hpp"
#include "gui/browser/cvs_info.hpp"

namespace Cvs_draw {

// Redraws the window (see the header comment); `reset` when the view
// changed: the selection is emptied and the scroll region reset.
void redraw(Cvs_info::cvs_info& info, bool reset);

// The scroll region centred on the drawing, `home_region` with it; the
// view moved to its start.
void init_scrollregion(Cvs_info::cvs_info& info);
// The scroll region grown to hold the drawing and `home_region`; the view
// is not moved.
void update_scrollregion(Cvs_info::cvs_info& info);
// The bounding box of all items enlarged by 3 pixels, or the canvas's own
// area when it is empty.
std::array<std::int64_t, 4> canvas_bbox(const Cvs_info::cvs_info& info);

// The selection marker of the key: red squares at the two ends of a line,
// at the four corners of the bounding box of any other object. The items
// of the key are `info.marked_items` when it is not empty; otherwise they
// are searched on the canvas.
void draw_marker(Cvs_info::cvs_info& info, const std::string& key);

// ---------------------------------------------------------------------------
// Texts

// The text when it has at most n characters; otherwise its first n - 3
// characters followed by "...". Characters are counted in UTF-8.
std::string bound_string(std::size_t n, std::string_view s);
// The repetition suffix of a reference: "(*?)" when undetermined, "" for a
// factor of 1, "(*" + factor + ")" otherwise (see `ref_title`).
std::string string_of_rep_fact(const Browser::browser& b, const Basictypes::vertex& v);
// The reference name cut to 20 characters followed by its suffix.
std::string ref_title(const Browser::browser& b, const Basictypes::vertex& v);
// In `Path` mode the user operation group of the reference's path; "" when
// none and in the other modes.
std::string get_operation_group(const Browser::browser& b, const Basictypes::vertex& v);

}  // namespace Cvs_draw
