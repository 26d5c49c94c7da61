// The drawing of an architecture: operator boxes with their gate rows,
// medium boxes with their round port, and connection lines. Coordinates
// are whole canvas pixels; every halving is truncated toward zero.
#include <algorithm>
#include <cmath>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/coord.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/architecture_ctk.hpp"

namespace Architecture_ctk {

using Graph_ctk::item_ids;
using Graph_ctk::point;

namespace {

using tags = std::vector<std::string>;

// Runs the canvas's create command and turns its result, the id of the new item, into a number.
// The words are handed over as a list and are not joined into a script here.
std::int64_t create(const std::string& canvas, const std::vector<Tcltk::arg>& words) {
  std::vector<Tcltk::arg> cmd{canvas, "create"};
  cmd.insert(cmd.end(), words.begin(), words.end());
  return Tcltk::to_int(Tcltk::callv(cmd));
}

// Read from the settings at each call, so items drawn after a change of font use the new one.
const std::string& font() { return Ihmcommon_ctk::settings().font; }

enum class definition_kind { Operator, Media };

// The double click on the items of the vertex opens the definition's
// window (replacing an earlier binding of the tag). The callback holds the
// definition's library and name: they never go into the binding's text.
void bind_definition(const window_ptr& w, const std::string& canvas, const std::string& tag, definition_kind kind,
                     const Types::name_pair& definition) {
  // Held weakly, so that a binding left on the canvas does not keep the window's state alive. A
  // double click that comes after the window has gone, or once its main is null, does nothing.
  std::weak_ptr<archi_window> weak = w;
  Tcltk::bind_item(canvas, tag, "<Double-Button-1>", [weak, kind, definition] {
    auto win = weak.lock();
    if (!win || win->main == nullptr) return;
    if (kind == definition_kind::Operator)
      operator_definition_edit_libname(*win->main, win->installer, definition.first, definition.second);
    else
      media_definition_edit_libname(*win->main, win->installer, definition.first, definition.second);
  });
}

}  // namespace

// Asked of Tk for the current font at each call. Row heights, header heights and the radius of a
// medium's port all derive from it, so a caller that lays out several items reads it once and
// reuses the value.
std::int64_t linespace() { return Tcltk::call_int("font", "metrics", font(), "-linespace"); }

// ---------------------------------------------------------------------------
// Gate rows

item_ids port_draw(const std::string& canvas, const std::string& vertex_tag, const std::string& gate,
                   const std::string& port_tag, point p1, point p2, std::int64_t extra) {
  // For a row from (30, 51) to (96, 66), ym is 51 + 15 / 2 = 58 and xm is 63. The connection bar
  // then spans x 28 to 98 and y 55 to 61.
  const std::int64_t ym = p1.y + (p2.y - p1.y) / 2;
  const std::int64_t xm = p1.x + (p2.x - p1.x) / 2;
  const std::string cnx = port_tag + "Cnx";
  item_ids ids;
  // The bar is created first so that the white row covers its middle and only the ends sticking
  // out 2 pixels on each side stay visible. `extra` lengthens it on the right only.
  ids.push_back(create(canvas, {"rectangle", p1.x - 2, ym - 3, p2.x + extra + 2, ym + 3, "-outline", "black", "-fill",
                                "black", "-tags", tags{vertex_tag, port_tag, cnx}}));
  ids.push_back(create(canvas, {"rectangle", p1.x, p1.y, p2.x, p2.y, "-outline", "white", "-fill", "white", "-tags",
                                tags{vertex_tag, port_tag, port_tag + "Highlight"}}));
  ids.push_back(create(canvas, {"text", xm, p1.y, "-text", gate, "-anchor", "n", "-font", font(), "-tags",
                                tags{vertex_tag, port_tag, "string"}}));
  // Plain Tcl on names this program made: the canvas path and the tag.
  Tcltk::call(canvas, "bind", port_tag, "<Enter>",
              Tcltk::merge({canvas, "itemconfigure", cnx, "-outline", "red", "-fill", "red"}));
  Tcltk::call(canvas, "bind", port_tag, "<Leave>",
              Tcltk::merge({canvas, "itemconfigure", cnx, "-outline", "black", "-fill", "black"}));
  // The bar must stay first in the list: operator_draw takes `row.front()` as the connection
  // anchor of the gate.
  return ids;
}

// ---------------------------------------------------------------------------
// Operators and media

std::pair<std::int64_t, std::int64_t> gates_geom(const std::vector<std::pair<std::string, std::string>>& gates) {
  // The width is that of the widest gate name, without a margin, and the height is one text line
  // per gate. Without gates both are 0.
  std::int64_t width = 0;
  for (const auto& g : gates) width = std::max(width, Ihmcommon_ctk::get_text_width(g.first));
  return {width, linespace() * static_cast<std::int64_t>(gates.size())};
}

item_ids operator_draw(const std::string& canvas, const std::string& label, const std::string& T, point at,
                       const std::vector<std::pair<std::string, std::string>>& gates, anchor_table* anchors) {
  // Example at (30, 30) with a line height of 15, a label 60 wide and two narrower gates: x2 is 30
  // + 60 + 6 = 96, yh is 30 + 15 + 6 = 51 and yb is 51 + 30 = 81. The label is centred at (63, 40)
  // and the rows span 51 to 66 and 66 to 81.
  const std::int64_t lsp = linespace();
  const std::int64_t h = lsp / 2;
  const auto [x, y] = at;
  const std::int64_t yh = y + lsp + 6;
  const auto [gw, gh] = gates_geom(gates);
  const std::int64_t W = std::max(Ihmcommon_ctk::get_text_width(label), gw);
  const std::int64_t x2 = x + W + 6;
  const std::int64_t yb = yh + gh;
  const std::int64_t text = create(canvas, {"text", (x + x2) / 2, y + h + 3, "-text", label, "-anchor", "center",
                                            "-font", font(), "-tags", tags{T, T + "name", "string"}});
  item_ids rows;
  std::int64_t top = yh;
  for (const auto& [gate, port_tag] : gates) {
    const item_ids row = port_draw(canvas, T, gate, port_tag, {x, top}, {x2, top + lsp}, 0);
    // Notes the bar's id under its tag, so that connection_draw can ask for its box by id. A
    // redraw overwrites the entry with the id of the new bar.
    if (anchors != nullptr) (*anchors)[port_tag + "Cnx"] = row.front();
    rows.insert(rows.end(), row.begin(), row.end());
    top += lsp;
  }
  // Created after the label and filled, so it would hide the label if it stayed where Tk puts new
  // items, on top of the display list.
  const std::int64_t header = create(canvas, {"rectangle", x, y, x2, yh, "-fill", Ihmcommon_ctk::operator_color,
                                              "-tags", tags{T, T + "Highlight"}});
  // Below the label, the lowest of the box's items: by id, since Tk finds
  // the items of a tag by walking the whole canvas.
  Tcltk::call(canvas, "lower", header, text);
  // The ids in the order the items stand, lowest first: the canvas raises
  // a vertex's items one by one in this order (a selected vertex comes on
  // top), which then keeps the label above its filled header.
  item_ids ids{header, text};
  ids.insert(ids.end(), rows.begin(), rows.end());
  // The frame around the rows has no fill, so it can stand above them without hiding them. With no
  // gates yb equals yh and the frame is flat.
  ids.push_back(create(canvas, {"rectangle", x, yh, x2, yb, "-tags", tags{T, T + "Highlight"}}));
  // The box's items are the newest, so already at the top of the display
  // list in their order: raising them changes nothing and is not asked.
  return ids;
}

item_ids media_draw(const std::string& canvas, const std::string& label, const std::string& T, point at,
                    const std::string& P, anchor_table* anchors) {
  // Example at (30, 30) with a line height of 15 and a label 60 wide: the box runs to (96, 51), cx
  // is 63 and h is 7, so the round port spans x 56 to 70 and y 54 to 68, 3 pixels under the box.
  const std::int64_t lsp = linespace();
  const std::int64_t h = lsp / 2;
  const auto [x, y] = at;
  const std::int64_t x2 = x + Ihmcommon_ctk::get_text_width(label) + 6;
  const std::int64_t y2 = y + lsp + 6;
  const std::int64_t cx = (x + x2) / 2;
  item_ids ids;
  ids.push_back(create(canvas, {"rectangle", x, y, x2, y2, "-fill", Ihmcommon_ctk::medium_color, "-tags",
                                tags{T, T + "Highlight"}}));
  // The label carries the port's tag as well, so whatever is bound to that tag also answers on the
  // text. Connections aim at the oval alone, which has the \"Cnx\" tag.
  ids.push_back(create(canvas, {"text", x + 3, (y + y2) / 2, "-text", label, "-anchor", "w", "-font", font(), "-tags",
                                tags{T, P, T + "name", "string"}}));
  ids.push_back(create(canvas, {"oval", cx - h, y2 + 3, cx + h, y2 + 3 + 2 * h, "-fill", Ihmcommon_ctk::medium_color,
                                "-tags", tags{T, P, P + "Cnx", T + "Highlight"}}));
  // Relies on the oval being the last item created above.
  if (anchors != nullptr) (*anchors)[P + "Cnx"] = ids.back();
  return ids;
}

item_ids operator_draw_canvas(const std::string& canvas, const std::string& library, const std::string& name) {
  const auto d = Application::operatordef(library, name);
  std::vector<std::pair<std::string, std::string>> gates;
  // All gates share one port tag here, so the pointer entering one row colours the bars of every
  // row red.
  for (const auto& g : d->gates) gates.emplace_back(g.gate_name, "gate");
  return operator_draw(canvas, Basic::string_of_ref_type(library, name), "operator", {30, 30}, gates);
}

item_ids media_draw_canvas(const std::string& canvas, const std::string& library, const std::string& name) {
  Application::mediadef(library, name);
  return media_draw(canvas, Basic::string_of_ref_type(library, name), "media", {30, 30}, "port");
}

item_ids operator_draw_graph(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& name,
                             const std::string& tag, point at) {
  const auto r = Architecture::operator_reference_name_content(w->library, w->name, name);
  const auto& [dlib, dname] = r.definition;
  std::vector<std::pair<std::string, std::string>> gates;
  // Each gate is paired with the tag its port already has in the graph, so the ports must exist
  // there before the vertex is drawn. The direction is the one canvas_port gives them.
  for (const auto& gate : Application::operatordef(dlib, dname)->gates)
    gates.emplace_back(gate.gate_name,
                       Graph_ctk::find_port(g, name, gate.gate_name, Graph_ctk::port_direction::InOut).tag);
  // Can come before the drawing: Tk applies a binding on a tag to items that get the tag later.
  // Each redraw binds again and replaces the previous callback.
  bind_definition(w, g.canvas, tag, definition_kind::Operator, r.definition);
  return operator_draw(g.canvas, archi_operator_title(*w, name, dlib, dname), tag, at, gates, &w->anchors);
}

item_ids media_draw_graph(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& name,
                          const std::string& tag, point at) {
  const auto r = Architecture::medium_reference_name_content(w->library, w->name, name);
  const auto& [dlib, dname] = r.definition;
  // \"p\" is the name graph_media_add gives to the single port of a medium; the two must stay the
  // same.
  const std::string port = Graph_ctk::find_port(g, name, "p", Graph_ctk::port_direction::InOut).tag;
  bind_definition(w, g.canvas, tag, definition_kind::Media, r.definition);
  return media_draw(g.canvas, archi_media_title(*w, name, dlib, dname), tag, at, port, &w->anchors);
}

// ---------------------------------------------------------------------------
// Connections

point connection_end(point start, point centre, std::int64_t d) {
  // Finds the point on the segment that lies d before the centre, as a weighted mean of both ends.
  // From (0, 0) to (30, 40) with d = 7, L is 50 and the result is (43 * 30 / 50, 43 * 40 / 50) =
  // (25, 34) after truncation.
  const double dx = static_cast<double>(centre.x - start.x);
  const double dy = static_cast<double>(centre.y - start.y);
  const auto L = static_cast<std::int64_t>(std::sqrt(dx * dx + dy * dy));
  // Too short to be cut back. With a d of 0 or more this also catches L = 0, which would divide by
  // zero below.
  if (L <= d) return centre;
  return {((L - d) * centre.x + d * start.x) / L, ((L - d) * centre.y + d * start.y) / L};
}

item_ids connection_draw(const std::string& canvas, const Graph_ctk::edge_tags& t, const Graph_ctk::edge_id& e,
                         const anchor_table* anchors) {
  // An edge may have been drawn from either side, so the operator's end is found by its kind and
  // not by its place as source or destination.
  const bool source_is_operator = e.source.kind == Graph_ctk::vtype(vertex_kind::Operator);
  const std::string& po = source_is_operator ? t.source : t.destination;
  const std::string& pm = source_is_operator ? t.destination : t.source;
  // The bounding box of a port's connection point, by id when it is noted.
  auto box = [&](const std::string& port_tag) {
    const std::string cnx = port_tag + "Cnx";
    if (anchors != nullptr)
      if (const auto it = anchors->find(cnx); it != anchors->end()) {
        auto b = Tcltk::call_obj(canvas, "bbox", it->second).elements();
        // Tk gives an empty box for an id that no longer exists; the search then falls back to the
        // tag.
        if (b.size() == 4) return b;
      }
    return Tcltk::call_obj(canvas, "bbox", cnx).elements();
  };
  const auto bar = box(po);
  const auto port = box(pm);
  // One of the ends has no item on the canvas, so no line is drawn and the edge gets no items.
  if (bar.size() != 4 || port.size() != 4) return {};
  const std::int64_t ox1 = bar[0].to_int(), oy1 = bar[1].to_int(), ox2 = bar[2].to_int(), oy2 = bar[3].to_int();
  const point centre{(port[0].to_int() + port[2].to_int()) / 2, (port[1].to_int() + port[3].to_int()) / 2};
  // Starts from the end of the bar nearer to the medium, at half its height. With a bar from 28 to
  // 98 and a centre at x = 200 the distances are 172 and 102, so the line leaves from 98. On a tie
  // the right end is taken.
  const point start{std::abs(ox1 - centre.x) < std::abs(ox2 - centre.x) ? ox1 : ox2, (oy1 + oy2) / 2};
  // Half the line height is the radius media_draw gives the port, so the line stops at the
  // circle's border and does not run to its centre.
  const point end = connection_end(start, centre, linespace() / 2);
  return {create(canvas, {"line", start.x, start.y, end.x, end.y, "-tags", tags{t.edge, t.edge + "Highlight"}})};
}

}  // namespace Architecture_ctk
