// The drawing of a classic algorithm window: names of the canvas vertices
// and edges, reference boxes with their port rows, own-port boxes and
// dependence arrows.
#include <algorithm>
#include <map>

#include "application/application.hpp"
#include "application/og.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/utils.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"

namespace Algorithm_ctk {

using Graph_ctk::item_ids;
using Graph_ctk::point;
using Types::dependence_class;
using Types::direction;

// ---------------------------------------------------------------------------
// Names

std::string vport_of_port(const std::string& name, direction d) {
  // The direction goes into the vertex name, so an input and an output that share a port name get
  // distinct vertices: "a" gives port_i_a and port_o_a. port_of_vport reads this form back, so the
  // two must change together.
  switch (d) {
    case direction::In: return "port_i_" + name;
    case direction::Out: return "port_o_" + name;
    case direction::InOut: return "port_io_" + name;
  }
  return name;
}

// Inverse of vport_of_port: "port_io_x" gives {"x", InOut}. The name part may itself hold
// underscores, as in "port_i_o_x", which gives the input "o_x". A vertex name that does not match
// the pattern throws Failure.
std::pair<std::string, direction> port_of_vport(const std::string& vertex) {
  // Searched from the start of the name.
  static const char* const pattern = "^port_\\([io]*\\)_\\([a-zA-Z_][a-zA-Z0-9_]*\\)";
  const auto [matches, warning] = Utils::analyze(vertex, pattern);
  if (matches.empty() || matches.front().size() < 2) throw Failure("port_of_vport: Invalid direction");
  const std::string& d = matches.front()[0];
  const std::string& name = matches.front()[1];
  // The pattern accepts any run of the letters i and o, so a direction such as "oi" gets this far
  // and is refused by the final throw.
  if (d == "i") return {name, direction::In};
  if (d == "o") return {name, direction::Out};
  if (d == "io") return {name, direction::InOut};
  throw Failure("port_of_vport: Invalid direction");
}

// Turns a canvas end back into an endpoint of the algorithm. For a reference the vertex is the
// reference name and the port is kept; for an own port the name is recovered from the vertex and
// the port argument is ignored.
Algorithm::endpoint port_of_portid(const std::string& vertex, const Graph_ctk::vtype& kind, const std::string& port) {
  if (kind == Graph_ctk::vtype(vertex_kind::Reference)) return {vertex, port};
  return {"", port_of_vport(vertex).first};
}

// Finds the direction under which an own port takes part in a dependence. Seen from inside the
// definition, an input is where data starts, so a source looks for In and a destination for Out.
direction search_port_dir(const std::string& port, bool source, const std::vector<Types::port_ptr>& ports) {
  const direction wanted = source ? direction::In : direction::Out;
  // The exact direction is tried over the whole list before InOut is considered, so an InOut port
  // listed earlier cannot hide an In or Out port of the same name.
  for (const auto& p : ports)
    if (p->name == port && p->dir == wanted) return wanted;
  for (const auto& p : ports)
    if (p->name == port && p->dir == direction::InOut) return direction::InOut;
  throw Failure("edge_of_dpd: Invalid direction for port " + port);
}

// Maps a dependence to the vertices and ports of the canvas graph. An own-port vertex has a single
// port called "p", the same name port_draw uses for its tag. For instance, own input a feeding
// port x of reference f becomes port_i_a, p, f, x.
Graph_ctk::edge_spec edge_of_dpd(const Algorithm::dependence_content& d, const std::vector<Types::port_ptr>& ports) {
  auto end = [&](const Algorithm::endpoint& e, bool source) -> std::pair<std::string, std::string> {
    if (!e.reference.empty()) return {e.reference, e.port};
    return {vport_of_port(e.port, search_port_dir(e.port, source, ports)), "p"};
  };
  const auto [sv, sp] = end(d.source, true);
  const auto [dv, dp] = end(d.destination, false);
  return {sv, sp, dv, dp, d.dpd_class};
}

// ---------------------------------------------------------------------------
// Texts and colours

std::string string_of_typedpd(dependence_class c) {
  // The map is built on the first call, so each label is translated once and then kept for the
  // rest of the run.
  static const std::map<dependence_class, std::string> labels = {
      {dependence_class::Strong_Precedence_Data, I18n::transl("Strong Precedence/Data Communication")},
      {dependence_class::Precedence, I18n::transl("Precedence")},
      {dependence_class::Weak_Precedence_Data, "Weak Precedence/Data Communication"},
      {dependence_class::Data, "Data Communication"},
      // Without a label of its own, showing or hovering an Iterate
      // dependence would fail.
      {dependence_class::Iterate, "Iterate"},
  };
  // A class missing from the map makes at throw std::out_of_range, so a new dependence class needs
  // an entry here.
  return labels.at(c);
}

std::string infostr(dependence_class c) { return string_of_typedpd(c); }

namespace {

// Text of one end as the user reads it: the bare name for an own port, whose vertex name carries
// the direction prefix, and "f.x" for port x of reference f.
std::string conv(const Graph_ctk::port_id& p) {
  if (p.kind == Graph_ctk::vtype(vertex_kind::Port)) return port_of_vport(p.vertex).first;
  return p.vertex + "." + p.port;
}

}  // namespace

std::string dependence(const Graph_ctk::port_id& source, const Graph_ctk::port_id& destination, dependence_class c) {
  // A precedence only orders the two vertices, so its ports are left out of the text.
  std::string ends = c == dependence_class::Precedence ? source.vertex + " -> " + destination.vertex
                                                       : conv(source) + " -> " + conv(destination);
  return I18n::transl("Edge") + "\n" + string_of_typedpd(c) + "\n" + ends;
}

std::string color_of_algoclass(const Types::algorithm_class& c) {
  // There is no catch-all overload, so a new alternative in algorithm_class has to be given a
  // colour here before the visit compiles.
  struct visitor {
    const char* operator()(const Types::Constant&) const { return Ihmcommon_ctk::constant_color; }
    const char* operator()(const Types::Sensor&) const { return Ihmcommon_ctk::sensor_color; }
    const char* operator()(const Types::Actuator&) const { return Ihmcommon_ctk::actuator_color; }
    const char* operator()(const Types::Operation&) const { return Ihmcommon_ctk::operation_color; }
    const char* operator()(const Types::Internal&) const { return Ihmcommon_ctk::operation_color; }
    const char* operator()(const Types::Delay&) const { return Ihmcommon_ctk::delay_color; }
  };
  return std::visit(visitor{}, c);
}

std::string condition_port_of(const Types::algorithm_definition& d) {
  return Algorithm::get_conditions(d.library, d.name).first;
}

std::string port_color(const Types::algorithm_definition& owner, const std::string& owner_condition_port,
                       const std::string& port) {
  // The tests run in order of priority: the condition port wins over everything, then a delay
  // keeps its other ports white, even InOut ones, and only then does an InOut port get its own
  // colour.
  if (owner_condition_port == port) return Ihmcommon_ctk::condition_port_color;
  if (Types::is_delay(owner.algo_class)) return "white";
  for (const auto& p : owner.ports)
    if (p->name == port && p->dir == direction::InOut) return Ihmcommon_ctk::io_port_color;
  return "white";
}

Types::reference_ptr reference_record(const algo_window& w, const std::string& name) {
  // The records held by the window for drawing take precedence; the stored definition is searched
  // only for a name they lack.
  if (auto it = w.drawing_references.find(name); it != w.drawing_references.end()) return it->second;
  return Algorithm::find_reference(name, Application::get_algo_definition(w.library, w.definition));
}

std::int64_t line_height() {
  // Tk is asked on each call, so the height follows the current font setting. The drawing
  // functions read it once per box to keep all the rows of a box equal.
  return Tcltk::call_int("font", "metrics", Ihmcommon_ctk::settings().font, "-linespace");
}

// ---------------------------------------------------------------------------
// Port rows

namespace {

std::int64_t create(const std::string& canvas, const std::vector<Tcltk::arg>& words) {
  std::vector<Tcltk::arg> cmd{canvas, "create"};
  cmd.insert(cmd.end(), words.begin(), words.end());
  // Tk answers a create command with the id of the new item; the callers collect these ids.
  return Tcltk::to_int(Tcltk::callv(cmd));
}

// Adds the script to the binding of the tag, once.
void bind_once(const std::string& canvas, const std::string& tag, const std::string& event, const std::string& script) {
  // Tk keeps the binding of a tag when the items carrying it are deleted. Without this look at the
  // existing script, every redraw would append the same script again. The leading "+" adds to
  // other scripts on the tag instead of replacing them.
  const std::string old = Tcltk::call(canvas, "bind", tag, event);
  if (old.find(script) != std::string::npos) return;
  Tcltk::call(canvas, "bind", tag, event, "+" + script);
}

}  // namespace

item_ids vertex_port_draw(const std::string& canvas, const std::string& t, const std::string& port, direction d,
                          const std::string& p, const std::string& colour, bool connectors_only, point top_left,
                          point bottom_right, std::int64_t gap) {
  const auto [x0, y0] = top_left;
  const auto [x1, y1] = bottom_right;
  // Connectors are 6 pixels high and centred on the row, whatever the height of the text.
  const std::int64_t mid = y0 + (y1 - y0) / 2;
  std::vector<std::pair<std::int64_t, std::int64_t>> connectors;
  std::int64_t label_x = 0;
  std::string anchor;
  switch (d) {
    case direction::In:
      // The gap pushes a connector outwards from the row. With x0 = 100 and gap 0 an input's
      // connector spans 98 to 100; with x1 = 160 and gap 3 an output's spans 163 to 165.
      connectors = {{x0 - gap - 2, x0 - gap}};
      label_x = x0 + 3;
      anchor = "nw";
      break;
    case direction::Out:
      connectors = {{x1 + gap, x1 + gap + 2}};
      label_x = x1 - 3;
      anchor = "ne";
      break;
    case direction::InOut:
      // Only the right connector takes the gap, because the shadow of a reference box sticks out
      // on the right and not on the left.
      connectors = {{x0 - 2, x0}, {x1 + gap, x1 + gap + 2}};
      label_x = x0 + (x1 - x0) / 2;
      anchor = "n";
      break;
  }
  // The connectors must stay first in this list: keep_connectors takes them from its front.
  item_ids ids;
  const std::string cnx = p + "Cnx";
  for (const auto& [xa, xb] : connectors)
    ids.push_back(create(canvas, {"rectangle", xa, mid - 3, xb, mid + 3, "-outline", "black", "-fill", "black",
                                  "-tags", std::vector<std::string>{t, p, cnx}}));
  // The scripts name the connector tag and not item ids, so they stay the same text across
  // redraws, which bind_once relies on. Both connectors of an InOut port share the tag and light
  // up together.
  bind_once(canvas, p, "<Enter>", Tcltk::merge({canvas, "itemconfigure", cnx, "-outline", "red", "-fill", "red"}));
  bind_once(canvas, p, "<Leave>",
            Tcltk::merge({canvas, "itemconfigure", cnx, "-outline", "black", "-fill", "black"}));
  if (!connectors_only) {
    // The coloured field comes before the text, since Tk puts each new item on top and the field
    // would otherwise cover the name.
    ids.push_back(create(canvas, {"rectangle", x0, y0, x1, y1, "-outline", colour, "-fill", colour, "-tags",
                                  std::vector<std::string>{t, p}}));
    ids.push_back(create(canvas, {"text", label_x, y0, "-text", port, "-anchor", anchor, "-font",
                                  Ihmcommon_ctk::settings().font, "-tags", std::vector<std::string>{t, p, "string"}}));
  }
  return ids;
}

// ---------------------------------------------------------------------------
// Reference boxes

namespace {

bool is_number_one(const Symbolic::expression& e) {
  // Only a literal 1.0 counts; a symbolic expression is not evaluated, so its factor still shows
  // in the label.
  const auto* f = std::get_if<Symbolic::Float>(&e.value());
  return f != nullptr && f->value == 1.0;
}

std::string repetition_label(const std::optional<Types::repetition>& r) {
  // No repetition, or a factor of one, adds nothing to the title. Otherwise a plain factor n reads
  // "(// * n)" and a factor with iterations "(* n)".
  if (!r) return "";
  if (const auto* f = std::get_if<Types::Factor>(&*r))
    return is_number_one(f->factor) ? "" : "(// * " + Symbolic::string_of_expression(f->factor) + ")";
  const auto& fi = std::get<Types::Factor_with_iterations>(*r);
  return is_number_one(fi.factor) ? "" : "(* " + Symbolic::string_of_expression(fi.factor) + ")";
}

// Size of a block of port rows: the widest name and the sum of the row heights. An empty list
// stays at zero and so drops out of the maxima in reference_draw.
struct ports_geometry {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

ports_geometry ports_geom(const std::vector<Types::port_ptr>& ports, std::int64_t m) {
  ports_geometry g;
  for (const auto& p : ports) {
    // Precedence ports get no row of their own in reference_draw, so they must not count here
    // either. Three ports, one of them a precedence port, with rows of 15 give a height of 30.
    if (Port::is_precedence_port(p)) continue;
    g.width = std::max(g.width, Ihmcommon_ctk::get_text_width(p->name));
    g.height += m;
  }
  return g;
}

// Lowers the item just below `lowest` (an item id: a tag would make Tk
// pass over every item of the canvas) and makes it the lowest.
void lower_below(const std::string& canvas, std::int64_t item, std::int64_t& lowest) {
  Tcltk::call(canvas, "lower", item, lowest);
  lowest = item;
}

// Keeps the connector items (drawn first by `vertex_port_draw`) of a port.
void keep_connectors(algo_window& w, const std::string& port_tag, const item_ids& row, bool in_out) {
  // An InOut port has two connectors and the others one; the size of the row caps the count.
  // Assigning to the map replaces the ids of an earlier drawing, which dependence_draw would
  // otherwise still use.
  const std::size_t n = std::min<std::size_t>(in_out ? 2 : 1, row.size());
  w.connectors[port_tag] = item_ids(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace

// Draws a box in stages: sizes, texts, port rows, then the filled rectangles slipped underneath,
// and the lines on top. It also records the connectors of each port in the window, so the boxes
// have to be drawn before the dependences that join them.
item_ids reference_draw(const window_ptr& w, Graph_ctk::canvas_graph& g, const std::string& name,
                        const std::string& t, point at) {
  const std::string& c = g.canvas;
  const std::int64_t m = line_height();
  const Types::reference_ptr r = reference_record(*w, name);
  const Types::algorithm_definition_ptr& D = r->definition;
  const std::string D_condition = condition_port_of(*D);
  const auto [x, y] = at;
  // 1.-3.
  const std::string label = name + repetition_label(r->repetition);
  // The group label is looked up by the full path down to this reference, not by its name alone.
  std::vector<std::string> ref_path = w->path;
  ref_path.push_back(name);
  const std::string group = Og::xsc_label_of_ref(ref_path, Types::attachtype::Reference);
  const bool elementary = Types::is_atomic(*D);
  // 4.
  const auto [ins, outs, ios] = Port::partition_ports(D->ports);
  const auto gi = ports_geom(ins, m), go = ports_geom(outs, m), gio = ports_geom(ios, m);
  // 5.
  const std::int64_t T = std::max(Ihmcommon_ctk::get_text_width(label), Ihmcommon_ctk::get_text_width(group));
  // Inputs and outputs stand side by side, so their widths add up, while InOut rows span the whole
  // box. With names 30 and 50 wide, InOut names 40 wide and a title of 100, P is 86 and W is 106.
  const std::int64_t P = std::max(gi.width + go.width, gio.width) + 6;
  const std::int64_t W = std::max(T, P) + 6;
  // 6.
  const std::int64_t yp = y + 2 * m + 6;
  // With y = 10 and m = 15, yp is 46. Two inputs beside one output put ym at 76, and one InOut row
  // below them puts yb at 91.
  const std::int64_t ym = yp + std::max(gi.height, go.height);
  const std::int64_t yb = ym + gio.height;
  // 7.
  std::int64_t xs;
  // xs divides the input column from the output column. When the title sets the width, the middle
  // is used unless a column needs more. With inputs 30, outputs 50 and W = 106, the middle 53 is
  // short of the 56 the outputs need, so xs is x + 50.
  if (T <= P)
    xs = x + gi.width + 6;
  else if (W / 2 < gi.width + 6)
    xs = x + gi.width + 6;
  else if (W / 2 < go.width + 6)
    xs = x + W - go.width - 6;
  else
    xs = x + W / 2;
  item_ids ids;
  const std::string font = Ihmcommon_ctk::settings().font;
  // 8.
  ids.push_back(create(c, {"text", x + 3, y + 3, "-text", label, "-anchor", "nw", "-font", font, "-tags",
                           std::vector<std::string>{t, t + "TITLE", "string"}}));
  ids.push_back(create(c, {"text", x + 3, y + 3 + m, "-text", group, "-anchor", "nw", "-font", font, "-tags",
                           std::vector<std::string>{t, t + "XSC", "string"}}));
  // 9.
  Graph_ctk::vertex_id vid{name, vertex_kind::Reference};
  // Draws one column from the top down. A precedence port shows only its connector, level with the
  // title line, and does not advance the row, in step with ports_geom.
  auto rows = [&](const std::vector<Types::port_ptr>& list, std::int64_t left, std::int64_t right, std::int64_t top,
                  std::int64_t gap) {
    std::int64_t row = top;
    for (const auto& p : list) {
      // The cast passes the numeric value across, so both direction enumerations must number their
      // values alike.
      const std::string ptag = Graph_ctk::tag_of_port(g, vid, p->name, static_cast<Graph_ctk::port_direction>(p->dir));
      const std::string colour = port_color(*D, D_condition, p->name);
      const bool precedence = Port::is_precedence_port(p);
      auto more = precedence
                      ? vertex_port_draw(c, t, p->name, p->dir, ptag, colour, true, {left, y + 3}, {right, y + 3 + m}, gap)
                      : vertex_port_draw(c, t, p->name, p->dir, ptag, colour, false, {left, row}, {right, row + m}, gap);
      keep_connectors(*w, ptag, more, p->dir == direction::InOut);
      ids.insert(ids.end(), more.begin(), more.end());
      if (!precedence) row += m;
    }
  };
  // The shadow of a non-atomic box extends 3 pixels to the right, so connectors on that side move
  // out by the same amount. Change this together with the shadow's offset.
  const std::int64_t out_gap = elementary ? 0 : 3;
  rows(ins, x, xs, yp, 0);
  rows(outs, xs, x + W, yp, out_gap);
  rows(ios, x, x + W, ym, out_gap);
  // 10.
  const std::vector<std::string> hl{t, t + "Highlight"};
  // The title text is the lowest item of the box so far.
  std::int64_t lowest = ids.front();
  // A new item lands on top and would hide the texts and rows. Each rectangle is therefore moved
  // just under the lowest item so far, which leaves the order shadow, body, title band, then
  // texts. Starting from an item of this box, not the bottom of the canvas, keeps the box above
  // what was drawn earlier.
  std::int64_t title_rect = create(c, {"rectangle", x, y, x + W, yp, "-fill", color_of_algoclass(D->algo_class),
                                       "-tags", hl});
  lower_below(c, title_rect, lowest);
  ids.push_back(title_rect);
  std::int64_t body = create(c, {"rectangle", x, yp, x + W, yb, "-fill", "white", "-tags", hl});
  lower_below(c, body, lowest);
  ids.push_back(body);
  if (!elementary) {
    std::int64_t shadow = create(c, {"rectangle", x + 3, y + 3, x + W + 3, yb + 3, "-fill", "white", "-tags", hl});
    lower_below(c, shadow, lowest);
    ids.push_back(shadow);
  }
  // 11.
  ids.push_back(create(c, {"line", xs, yp, xs, ym, "-tags", t}));
  ids.push_back(create(c, {"line", x, ym, x + W, ym, "-tags", t}));
  // This rectangle has no fill and stays on top: it redraws the frame where the coloured port
  // fields cover the border of the body.
  ids.push_back(create(c, {"rectangle", x, yp, x + W, yb, "-tags", hl}));
  // 12. The callback holds the reference name: it never goes into the
  // binding's text.
  std::weak_ptr<algo_window> weak = w;
  Tcltk::bind_item(c, t, "<Double-Button-1>", [weak, name] {
    auto win = weak.lock();
    if (!win || win->main == nullptr) return;
    // The reference is resolved at the time of the click, so the window opens on the definition it
    // has then, not on the one it had when drawn.
    const auto r = Algorithm::get_rfc_content_from_id(win->library, win->definition, name);
    std::vector<std::string> sub = win->path;
    sub.push_back(name);
    algo_open(*win->main, win->installer, r.library, r.definition, sub);
  });
  return ids;
}

// ---------------------------------------------------------------------------
// Own ports

item_ids port_draw(const window_ptr& win, Graph_ctk::canvas_graph& g, const std::string& colour, bool connectors_only,
                   const std::string& name, const std::string& t, point at) {
  const std::string& c = g.canvas;
  const std::int64_t m = line_height();
  const auto [port, dir] = port_of_vport(name);
  // An input of the definition is a source inside it: its connector is on
  // the right, and an output's on the left.
  const direction drawn = dir == direction::In ? direction::Out : dir == direction::Out ? direction::In : dir;
  // The tag is built with the flipped direction, the same one the row is drawn with, and the
  // connectors are stored under it.
  const std::string ptag =
      Graph_ctk::tag_of_port(g, {name, vertex_kind::Port}, "p", static_cast<Graph_ctk::port_direction>(drawn));
  const std::int64_t w = Ihmcommon_ctk::get_text_width(port);
  const auto [x, y] = at;
  item_ids ids;
  // The row is inset by one pixel so that the frame stays visible. With x = 10 and a name 40 wide,
  // the frame spans 10 to 56 and the row 11 to 55; the gap of 1 then starts an output connector at
  // 56, on the frame.
  ids.push_back(create(c, {"rectangle", x, y + 3, x + w + 6, y + m + 6, "-fill", "white", "-tags", t}));
  auto row = vertex_port_draw(c, t, port, drawn, ptag, colour, connectors_only, {x + 1, y + 4}, {x + w + 5, y + m + 5}, 1);
  keep_connectors(*win, ptag, row, drawn == direction::InOut);
  ids.insert(ids.end(), row.begin(), row.end());
  return ids;
}

// ---------------------------------------------------------------------------
// Dependences

item_ids dependence_draw(const std::string& canvas, const std::string& dash, std::int64_t width,
                         const Graph_ctk::edge_tags& tags, const algo_window* w) {
  // Tk answers with left, top, right and bottom, or with nothing when no item matches, which gives
  // an empty list here.
  auto bbox = [&](std::vector<Tcltk::arg> cmd) {
    std::vector<std::int64_t> b;
    for (const auto& v : Tcltk::callv_obj(cmd).elements()) b.push_back(v.to_int());
    return b;
  };
  // Finds the connectors of a port, first by the ids remembered in the window, which spares Tk a
  // search by tag.
  auto box = [&](const std::string& tag) {
    std::vector<std::int64_t> b;
    if (w != nullptr)
      if (auto it = w->connectors.find(tag); it != w->connectors.end() && !it->second.empty()) {
        std::vector<Tcltk::arg> cmd{canvas, "bbox"};
        for (std::int64_t id : it->second) cmd.emplace_back(id);
        b = bbox(cmd);
      }
    // Reached without a window, without remembered ids, or when those items no longer exist.
    if (b.size() != 4) b = bbox({canvas, "bbox", tag + "Cnx"});
    // Keeps the four indices used below valid when the port has no connector on the canvas.
    if (b.size() != 4) b = {0, 0, 0, 0};
    return b;
  };
  const auto s = box(tags.source);
  const auto d = box(tags.destination);
  // The line runs from the middle of the source's right edge to the middle of the destination's
  // left edge: a source box of 163, 57, 165, 63 starts it at (165, 60). For an InOut port the box
  // covers both connectors, so a line leaves from the right one and arrives at the left one.
  return {create(canvas, {"line", s[2], (s[1] + s[3]) / 2, d[0], (d[1] + d[3]) / 2, "-dash", dash, "-arrow", "last",
                          "-width", width, "-tags", std::vector<std::string>{tags.edge, tags.edge + "Highlight"}})};
}

Graph_ctk::edge_drawer dependence_draw_etype(dependence_class c, std::weak_ptr<algo_window> w) {
  std::string dash;
  if (c == dependence_class::Weak_Precedence_Data) dash = "-";
  if (c == dependence_class::Data) dash = ".";
  // The drawer may outlive the window. Once the window is gone, dependence_draw receives a null
  // pointer and finds the connectors by tag.
  return [dash, w](const std::string& canvas, const Graph_ctk::edge_tags& tags, const Graph_ctk::edge_id&) {
    const auto win = w.lock();
    return dependence_draw(canvas, dash, 1, tags, win.get());
  };
}

}  // namespace Algorithm_ctk
