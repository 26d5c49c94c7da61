// The canvas items of the Gantt chart: operation boxes with their phase bar
// and texts, resource names and bands, the label fit, the arrows between
// operations and the hover colours.
#include <array>
#include <optional>
#include <unordered_map>

#include "common/utils.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/schedule_ctk.hpp"

namespace Schedule_ctk {

using Graph_ctk::item_ids;
using Graph_ctk::point;

namespace {

// The positions of the items `draw_operation` returns.
constexpr std::size_t box_item = 0;
constexpr std::size_t name_item = 2;

using box = std::array<std::int64_t, 4>;

// The bounding box of the items; none when they show nothing.
std::optional<box> bbox_of(const std::string& canvas, const item_ids& ids) {
  if (ids.empty()) return std::nullopt;
  std::vector<Tcltk::arg> command{Tcltk::arg(canvas), Tcltk::arg("bbox")};
  for (std::int64_t id : ids) command.emplace_back(id);
  const auto v = Tcltk::callv_obj(command).elements();
  if (v.size() != 4) return std::nullopt;
  return box{v[0].to_int(), v[1].to_int(), v[2].to_int(), v[3].to_int()};
}

// The label stays when the whole vertex is strictly wider and strictly
// taller than it.
bool fits(const std::optional<box>& all, const std::optional<box>& label) {
  if (!all || !label) return false;
  return (*all)[2] - (*all)[0] > (*label)[2] - (*label)[0] && (*all)[3] - (*all)[1] > (*label)[3] - (*label)[1];
}

std::int64_t text_item(const std::string& canvas, std::int64_t x, std::int64_t y, const std::string& text,
                       const std::vector<std::string>& tags, const char* anchor = "center") {
  return Tcltk::call_int(canvas, "create", "text", x, y, "-text", text, "-anchor", anchor, "-font",
                         Ihmcommon_ctk::settings().font, "-tags", tags);
}

Graph_ctk::canvas_vertex* operation_vertex_of(const Graph_ctk::canvas_graph& g, std::int64_t display_id) {
  auto it = g.vertices_by_name.find(vertex_name_of_operation(display_id));
  if (it == g.vertices_by_name.end() || it->second.empty()) return nullptr;
  return g.vertices.find(*it->second.begin());
}

}  // namespace

// ---------------------------------------------------------------------------
// Items

item_ids draw_operation(const schedule_window& w, Graph_ctk::canvas_graph& g, std::int64_t lane_size,
                        const Schedule::display_operation& op, std::int64_t far_end, const std::string& tag,
                        point position) {
  const std::string& c = g.canvas;
  const std::int64_t x1 = position.x;
  const std::int64_t y1 = position.y;
  const bool horizontal = w.direction == display_direction::Horizontal;
  const std::int64_t x2 = horizontal ? far_end : position.x + lane_size;
  const std::int64_t y2 = horizontal ? position.y + lane_size : far_end;
  item_ids ids;
  ids.push_back(Tcltk::call_int(c, "create", "rectangle", x1, y1, x2, y2, "-fill", box_color, "-tags",
                                std::vector<std::string>{tag, tag + "RectangleBackground"}));
  ids.push_back(Tcltk::call_int(c, "create", "line", x1, y1, x1, y2, "-width", 5, "-fill",
                                op.in_transient ? transient_color : permanent_color, "-tags",
                                std::vector<std::string>{"Operationlabel" + tag, tag, "Operationlabel"}));
  if (w.labels) {
    const std::int64_t xm = (x1 + x2) / 2;
    const std::int64_t ym = (y1 + y2) / 2;
    ids.push_back(text_item(c, xm, ym, Schedule::get_display_name(op),
                            {"OperationLabel" + tag, tag, "OperationLabel"}));
    ids.push_back(text_item(c, x1 + 10, ym, Utils::old_string_of_float(op.start_time),
                            {"Operationstart" + tag, tag, "Operationstart"}));
    ids.push_back(text_item(c, x2 - 10, ym, Utils::old_string_of_float(op.end_time),
                            {"Operationend" + tag, tag, "Operationend"}));
  }
  return ids;
}

item_ids draw_operator(const schedule_window& w, Graph_ctk::canvas_graph& g, const std::string& header_canvas,
                       std::int64_t band_length, std::int64_t band_width, const std::string& name,
                       const std::string& tag, point position) {
  const bool horizontal = w.direction == display_direction::Horizontal;
  const std::int64_t x = position.x;
  const std::int64_t y = position.y;
  // A vertex drawn again replaces its header items.
  Tcltk::call(header_canvas, "delete", tag);
  const std::vector<std::string> label_tags{"OperatorLabel" + tag, tag, "OperatorLabel"};
  const std::int64_t label = horizontal ? text_item(header_canvas, 6, y + band_width / 2, name, label_tags, "w")
                                        : text_item(header_canvas, x + band_width / 2, 6, name, label_tags, "n");
  const auto text_box = bbox_of(header_canvas, {label}).value_or(box{0, 0, 0, 0});
  const std::vector<std::string> box_tags{tag, tag + "RectangleBackground"};
  const std::int64_t name_box =
      horizontal ? Tcltk::call_int(header_canvas, "create", "rectangle", text_box[0] - 3, text_box[1] - 3,
                                   text_box[2] + 3, text_box[3] + 3, "-fill", name_box_color, "-tags", box_tags)
                 : Tcltk::call_int(header_canvas, "create", "rectangle", x, text_box[1] - 3, x + band_width,
                                   text_box[3] + 3, "-fill", name_box_color, "-tags", box_tags);
  Tcltk::call(header_canvas, "lower", name_box, label);
  const std::int64_t band =
      horizontal ? Tcltk::call_int(g.canvas, "create", "rectangle", 0, y, band_length, y + band_width, "-tags",
                                   std::vector<std::string>{tag})
                 : Tcltk::call_int(g.canvas, "create", "rectangle", x, 0, x + band_width, band_length, "-tags",
                                   std::vector<std::string>{tag});
  return {band};
}

// ---------------------------------------------------------------------------
// Label fit

void all_labels_refresh(Graph_ctk::canvas_graph& g, const std::string& header_canvas) {
  // The chart: the name of an operation is the third item its drawing gave,
  // so the boxes come from the vertex's own items, without a tag search.
  const Graph_ctk::vtype operation = vertex_kind::Operation;
  for (const auto& v : g.vertices) {
    if (!(v->kind == operation) || v->items.size() <= name_item) continue;
    const std::int64_t label = v->items[name_item];
    Tcltk::call(g.canvas, "itemconfigure", label, "-state", "normal");
    if (!fits(bbox_of(g.canvas, v->items), bbox_of(g.canvas, {label})))
      Tcltk::call(g.canvas, "itemconfigure", label, "-state", "hidden");
  }
  // The header holds two items per resource.
  const std::string family = "OperatorLabel";
  for (const auto& item : Tcltk::call_obj(header_canvas, "find", "withtag", family).elements()) {
    const std::int64_t label = item.to_int();
    std::optional<std::string> vertex_tag;
    for (const auto& t : Tcltk::call_list(header_canvas, "gettags", label))
      if (t.size() > family.size() && t.compare(0, family.size(), family) == 0) {
        vertex_tag = t.substr(family.size());
        break;
      }
    if (!vertex_tag) continue;
    Tcltk::call(header_canvas, "itemconfigure", label, "-state", "normal");
    item_ids all;
    for (const auto& i : Tcltk::call_obj(header_canvas, "find", "withtag", *vertex_tag).elements())
      all.push_back(i.to_int());
    if (!fits(bbox_of(header_canvas, all), bbox_of(header_canvas, {label})))
      Tcltk::call(header_canvas, "itemconfigure", label, "-state", "hidden");
  }
}

// ---------------------------------------------------------------------------
// Arrows

void arrows_graph_draw(Graph_ctk::canvas_graph& g, const Schedule::link_table& successors) {
  // The box of every operation met, computed once from its items.
  std::unordered_map<std::int64_t, std::optional<std::pair<std::string, box>>> boxes;
  const auto box_of = [&](std::int64_t id) -> const std::optional<std::pair<std::string, box>>& {
    auto it = boxes.find(id);
    if (it != boxes.end()) return it->second;
    std::optional<std::pair<std::string, box>> b;
    if (const auto* v = operation_vertex_of(g, id))
      if (auto bb = bbox_of(g.canvas, v->items)) b.emplace(v->tag, *bb);
    return boxes.emplace(id, std::move(b)).first->second;
  };
  for (const auto& [id, links] : successors) {
    for (const auto& [successor, dependence] : links) {
      const auto& from = box_of(id);
      if (!from) break;
      const auto& to = box_of(successor);
      if (!to) continue;
      const box& b1 = from->second;
      const box& b2 = to->second;
      Tcltk::call(g.canvas, "create", "line", b1[2] - 1, b1[3] - 1, b2[0] + 1, b2[1] + 1, "-arrow", "last", "-tags",
                  std::vector<std::string>{"Arrow", from->first + "Arrow", to->first + "Arrow"});
    }
  }
}

void arrows_graph_remove(Graph_ctk::canvas_graph& g) { Tcltk::call(g.canvas, "delete", "Arrow"); }

void arrows_operation_remove(Graph_ctk::canvas_graph& g, std::int64_t display_id) {
  if (const auto* v = operation_vertex_of(g, display_id)) Tcltk::call(g.canvas, "delete", v->tag + "Arrow");
}

// ---------------------------------------------------------------------------
// Hover colours

namespace {

// The colour of a linked operation by the class of the link. Links that
// carry data (weak precedences with data and plain data included) take the
// data colour; precedences without data the other.
const char* link_color(Types::dependence_class c, bool predecessor) {
  const bool plain = c == Types::dependence_class::Precedence;
  if (predecessor) return plain ? predecessor_color : data_predecessor_color;
  return plain ? successor_color : data_successor_color;
}

// The boxes coloured on each chart canvas, by item id, besides their
// "Colored" tag: putting the colours back then touches those few items,
// where a search by tag would walk every item of the chart at each move of
// the pointer. Ids are never reused by a canvas, so an id whose item a
// redraw deleted only costs a call that changes nothing.
std::unordered_map<std::string, std::vector<std::int64_t>>& coloured_boxes() {
  static std::unordered_map<std::string, std::vector<std::int64_t>> boxes;
  return boxes;
}

}  // namespace

void color_put(Graph_ctk::canvas_graph& g, std::int64_t display_id, const std::string& colour) {
  try {
    const auto* v = operation_vertex_of(g, display_id);
    if (!v || v->items.size() <= box_item) return;
    const std::int64_t b = v->items[box_item];
    Tcltk::call(g.canvas, "itemconfigure", b, "-fill", colour);
    Tcltk::call(g.canvas, "addtag", "Colored", "withtag", b);
    coloured_boxes()[g.canvas].push_back(b);
  } catch (const std::exception&) {
    // Colouring is feedback only: an operation that cannot be coloured is
    // left as it is.
  }
}

void operation_color_update(Graph_ctk::canvas_graph& g, const Schedule::link_table& predecessors,
                            const Schedule::link_table& successors, std::int64_t display_id) {
  for (const auto& [id, c] : Schedule::get_linked_operations(display_id, predecessors))
    color_put(g, id, link_color(c, true));
  for (const auto& [id, c] : Schedule::get_linked_operations(display_id, successors))
    color_put(g, id, link_color(c, false));
  color_put(g, display_id, hovered_color);
}

void operation_color_remove(const schedule_window& w, Graph_ctk::canvas_graph& g) {
  if (w.colours_frozen) return;
  const auto it = coloured_boxes().find(g.canvas);
  if (it == coloured_boxes().end()) return;
  const std::vector<std::int64_t> boxes = std::move(it->second);
  coloured_boxes().erase(it);
  for (const std::int64_t b : boxes) {
    Tcltk::call(g.canvas, "itemconfigure", b, "-fill", box_color);
    Tcltk::call(g.canvas, "dtag", b, "Colored");
  }
}

}  // namespace Schedule_ctk
