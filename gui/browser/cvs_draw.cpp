/*
 * Rebuilds a window's canvas from the model and keeps its selection markers and scroll region in
 * step. redraw empties the canvas, then draws the own ports, the references and last the
 * dependences, whose lines end at the handles recorded while the ports were drawn. One draw_state
 * lives for one redraw and carries those handles, the measured widths and the keys drawn;
 * afterwards a selected key that was not drawn leaves the selection. Canvas items are tied to
 * model objects through string tags, which the markers reuse. init_scrollregion stores a home
 * region on a reset, and update_scrollregion later uses it as a minimum.
 */
#include "gui/browser/cvs_draw.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "application/og.hpp"
#include "common/failure.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"
#include "graphs/env.hpp"
#include "gui/browser/def_picker.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/graphic_tools.hpp"
#include "gui/common/notebook.hpp"
#include "gui/common/tcltk.hpp"

namespace Cvs_draw {

using Basictypes::dependence;
using Basictypes::vertex;
using Cvs_info::cvs_info;
using Definition::definition;
using Nport::nport;
using Nport::nport_dir;
using box = std::array<std::int64_t, 4>;
using tags = std::vector<std::string>;

namespace {

const char* const marker_color = "red";

// What one redraw keeps while it draws: the editor font and its line
// height, the widths already measured, the handles drawn (so that a line
// finds its ends without searching the canvas), the items of the selected
// keys (for their markers) and every key registered.
struct draw_state {
  cvs_info& info;
  std::string font;
  std::int64_t h = 0;
  // Keyed by the text alone, which is enough because one redraw measures with a single graphic
  // context.
  std::unordered_map<std::string, std::int64_t> widths;
  // Filled by draw_port_handle and read by draw_edge, so a port has to be drawn before the lines
  // that touch it.
  std::unordered_map<std::string, box> handles;  // handle tag -> corners
  // Filled by create for tags in the selection and read by remark, which hands the ids to the
  // marker code.
  std::unordered_map<std::string, std::vector<std::string>> selected_items;
  // Holds own ports, references and dependences, but not the ports of references. redraw erases
  // from the selection what is absent here, so a new kind of selectable object must be inserted
  // too.
  std::unordered_set<std::string> drawn;

  std::int64_t width(const std::string& text) {
    const auto it = widths.find(text);
    if (it != widths.end()) return it->second;
    const std::int64_t w = Graphic_tools::get_text_width(*info.graphic_context, text);
    widths.emplace(text, w);
    return w;
  }
};

// Creates a canvas item and returns its id; the items carrying a selected
// key are remembered for its marker.
std::string create(draw_state& s, const char* type, std::initializer_list<std::int64_t> coords, const tags& t,
                   std::initializer_list<std::pair<const char*, std::string>> options) {
  std::vector<Tcltk::arg> cmd{s.info.canvas, "create", type};
  for (std::int64_t c : coords) cmd.emplace_back(c);
  for (const auto& [o, v] : options) {
    cmd.emplace_back(o);
    cmd.emplace_back(v);
  }
  cmd.emplace_back("-tags");
  cmd.emplace_back(t);
  std::string id = Tcltk::callv(cmd);
  // A tag counts as selected when it equals a selection key, so one item can be remembered under
  // several keys. The ids are in creation order, and draw_marker relies on the first one.
  for (const std::string& tag : t)
    if (s.info.selection.contains(tag)) s.selected_items[tag].push_back(id);
  return id;
}

// Draws the marker of a selected key from the items it got in this redraw.
void remark(draw_state& s, const std::string& key) {
  // Called once an object's items exist, since the marker is placed from them. The clearing of the
  // canvas removed the earlier markers, so each redraw has to draw them again.
  if (!s.info.selection.contains(key)) return;
  // Passing the ids through the window state spares draw_marker a search of the canvas by tag.
  // They are cleared on both the normal and the failing path, otherwise a later marker would be
  // placed around these items.
  s.info.marked_items = s.selected_items[key];
  try {
    Cvs_info::draw_marker_hook()(s.info, key);
  } catch (...) {
    s.info.marked_items.clear();
    throw;
  }
  s.info.marked_items.clear();
}

// Accepts one leading minus followed by at least one digit: "-12" passes, while "-", "" and "+3"
// do not.
bool is_integer_text(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The byte length of the first n UTF-8 characters of s (all of s when it
// has fewer).
std::size_t utf8_prefix(std::string_view s, std::size_t n) {
  // Steps over a lead byte and then its continuation bytes (those of the form 10xxxxxx), so a
  // character is not split. For "aéb" and n = 2, i goes to 1, then to 3, because "é" takes two
  // bytes.
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

// Counts the bytes that are not continuation bytes, which gives the number of characters in valid
// UTF-8: "aéb" has four bytes and counts 3.
std::size_t utf8_length(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string view_color(const cvs_info& info, Browser::browse_kind kind) {
  return Graphic_tools::get_canvas_active_color(*info.graphic_context, kind == Browser::browse_kind::Path
                                                                             ? Graphic_tools::view_kind::Path
                                                                             : Graphic_tools::view_kind::Definition);
}

// Takes the tabs out of the layout without destroying them; draw_impl grids the same container
// again for a conditioning definition.
void hide_tabs(const cvs_info& info) { Tcltk::call("grid", "remove", Notebook::as_container(info.cond_notebook)); }

// ---------------------------------------------------------------------------
// Handles

enum class owner { own, reference, reference_shadowed };

// The handle of a port drawn in the band xl..xr whose row starts at top.
std::string draw_port_handle(draw_state& s, owner o, nport_dir dir, std::int64_t xl, std::int64_t xr,
                             std::int64_t top, const tags& t, const std::string& handle_tag, const char* color) {
  // The handle is centred on the text row and reaches 3 pixels above and below: with a line height
  // of 14 and top = 100, m is 107 and the handle spans 104 to 110.
  const std::int64_t m = top + s.h / 2;
  std::int64_t x1 = 0, x2 = 0;
  // One wide rectangle sticks out by 2 pixels on both sides. It has to be drawn before the port's
  // coloured rectangle, which then covers its middle and leaves the two ends visible.
  if (dir == nport_dir::InOut) {
    x1 = xl - 2;
    x2 = xr + 2;
  } else if ((dir == nport_dir::In) == (o == owner::own)) {
    // Data leaves on the right: an own input, an output of a reference.
    const std::int64_t shift = o == owner::reference_shadowed ? 3 : 0;
    // The shadow of a non-atomic reference extends 3 pixels to the right of its frame, so the
    // handle is moved out by as much. With xr = 200 it lies at 201 to 202 without a shadow and at
    // 204 to 205 with one.
    x1 = xr + 1 + shift;
    x2 = xr + 2 + shift;
  } else {
    x1 = xl - 2;
    x2 = xl - 1;
  }
  // These corners are the ones draw_edge anchors its lines to, so they must stay equal to the
  // rectangle created next.
  s.handles[handle_tag] = {x1, m - 3, x2, m + 3};
  return create(s, "rectangle", {x1, m - 3, x2, m + 3}, t, {{"-fill", color}, {"-outline", color}});
}

// ---------------------------------------------------------------------------
// Own ports

void draw_port(draw_state& s, const nport& p, std::int64_t maxlen) {
  cvs_info& info = s.info;
  const definition& d = Cvs_info::current_def(info);
  const std::string k = Cvs_info::port_id_str(std::nullopt, p);
  const std::string rest = Cvs_info::strip_prefix(k);
  const auto [x, y] = Cvs_info::get_vertex_pos(info, k);
  // The box leaves 3 pixels around the text on each side, hence the 6. maxlen is the widest own
  // port name, so the own ports have equal widths.
  const std::int64_t x2 = x + maxlen + 6, y2 = y + s.h + 6;
  const std::string color = Cvs_info::port_color_from_object(p, d);
  const tags common{k, Cvs_info::port_tag, Cvs_info::moveable_tag, Cvs_info::vertex_id_str(k),
                    Cvs_info::select_id_str(k)};
  // Builds a tag list that starts with the given tags and continues with the common ones, skipping
  // the first common tag because it is k, which the callers already pass.
  const auto with = [&](std::initializer_list<std::string> first) {
    tags t(first);
    t.insert(t.end(), common.begin() + 1, common.end());
    return t;
  };
  // The handle comes first so that the coloured rectangle and the frame lie over it; for an InOut
  // port this hides the part that crosses the box.
  draw_port_handle(s, owner::own, Nport::get_dir(p), x, x2, y + 3,
                   with({k, Cvs_info::handle_id_str(rest)}), Cvs_info::handle_id_str(rest), "black");
  create(s, "rectangle", {x + 1, y + 1, x2 - 1, y2 - 1}, with({k, Cvs_info::rect_id_str(rest)}),
         {{"-fill", color}, {"-outline", color}});
  create(s, "text", {x + 3, y + 3}, common,
         {{"-anchor", "nw"}, {"-font", s.font}, {"-width", std::to_string(maxlen)}, {"-text", Nport::get_name(p)}});
  // An empty fill leaves the coloured rectangle and the name visible under the frame.
  create(s, "rectangle", {x, y, x2, y2}, common, {{"-fill", ""}});
  remark(s, k);
}

// ---------------------------------------------------------------------------
// References

struct ports_geometry {
  std::vector<nport> ins, outs, inouts;
  std::int64_t w_ins = 0, w_outs = 0, w_inouts = 0;
  std::int64_t h_ins = 0, h_outs = 0, h_inouts = 0;
};

// Returns the width of the widest name and the height of one text row per port. An empty list
// gives {0, 0}, so a missing group takes no height in the reference's box.
std::pair<std::int64_t, std::int64_t> ports_geom(draw_state& s, const std::vector<nport>& ports) {
  std::int64_t w = 0;
  for (const nport& p : ports) w = std::max(w, s.width(Nport::get_name(p)));
  return {w, static_cast<std::int64_t>(ports.size()) * s.h};
}

// Stacks the ports as rows of height h in the band xl..xr, starting at y1. The items carry the
// reference's tags besides the port's own, so an operation on the reference's tag reaches its
// ports as well.
void draw_ref_ports(draw_state& s, const vertex& v, const definition& called, const std::string& r,
                    const std::vector<nport>& ports, owner o, std::int64_t xl, std::int64_t xr, std::int64_t y1,
                    std::int64_t y2) {
  const tags ref_tags{r, Cvs_info::moveable_tag, Cvs_info::ref_tag, Cvs_info::vertex_id_str(r),
                      Cvs_info::select_id_str(r)};
  const auto with = [&](std::initializer_list<std::string> first) {
    tags t(first);
    t.insert(t.end(), ref_tags.begin(), ref_tags.end());
    return t;
  };
  std::int64_t t = y1;
  for (const nport& p : ports) {
    const std::string key = Cvs_info::port_id_str(v, p);
    const std::string rest = Cvs_info::strip_prefix(key);
    const std::string color = Cvs_info::port_color_from_object(p, called);
    draw_port_handle(s, o, Nport::get_dir(p), xl, xr, t,
                     with({key, Cvs_info::port_tag, Cvs_info::handle_id_str(rest)}), Cvs_info::handle_id_str(rest),
                     "black");
    // The bottom is clipped to y2 - 1 so that the last row does not cover the frame. With h = 14,
    // y1 = 100 and y2 = 128, two rows span 101 to 115 and 115 to 127.
    create(s, "rectangle", {xl + 1, t + 1, xr - 1, std::min(t + 1 + s.h, y2 - 1)},
           with({key, Cvs_info::port_tag, Cvs_info::rect_id_str(rest)}), {{"-fill", color}, {"-outline", color}});
    // Tk 8.4's default canvas font was the editor font; Tk 8.6's is larger
    // and would overflow the rows measured in the editor font.
    create(s, "text", {xl + 3, t}, with({key, Cvs_info::port_tag}),
           {{"-anchor", "nw"}, {"-font", s.font}, {"-text", Nport::get_name(p)}});
    // Repeats the row's rectangle above the text without colour and without the rect tag, so that
    // tag finds just the coloured rectangle.
    create(s, "rectangle", {xl + 1, t + 1, xr - 1, std::min(t + 1 + s.h, y2 - 1)}, with({key, Cvs_info::port_tag}),
           {{"-fill", ""}, {"-outline", ""}});
    t += s.h;
  }
}

// A precedence port has no row or name: it is drawn as a bare handle beside the first title line.
// It must have a direction, since the side of the box tells input from output; an InOut one is
// refused.
void draw_precedence_port(draw_state& s, const vertex& v, const nport& p, owner o, std::int64_t x, std::int64_t x2,
                          std::int64_t y, const std::string& r) {
  if (Nport::get_dir(p) == nport_dir::InOut) throw Failure("Internal error [Cvs_draw.draw_precedence_port]");
  const std::string key = Cvs_info::port_id_str(v, p);
  const std::string rest = Cvs_info::strip_prefix(key);
  const tags ref_tags{r, Cvs_info::moveable_tag, Cvs_info::ref_tag, Cvs_info::vertex_id_str(r),
                      Cvs_info::select_id_str(r)};
  // The visible handle plays both roles, handle and coloured rectangle, so it carries both tags.
  // The reference tags are added from the second on because r is already in the list.
  tags visible{key, r, Cvs_info::port_tag, Cvs_info::handle_id_str(rest), Cvs_info::rect_id_str(rest)};
  visible.insert(visible.end(), ref_tags.begin() + 1, ref_tags.end());
  draw_port_handle(s, o, Nport::get_dir(p), x, x2, y + 3, visible, Cvs_info::handle_id_str(rest), "black");
  // The entry exists because draw_port_handle has just stored it under this tag.
  const box b = s.handles.at(Cvs_info::handle_id_str(rest));
  tags hidden{key, r, Cvs_info::port_tag};
  hidden.insert(hidden.end(), ref_tags.begin() + 1, ref_tags.end());
  create(s, "rectangle", {b[0], b[1], b[2], b[3]}, hidden, {{"-fill", ""}, {"-outline", ""}});
}

void draw_reference(draw_state& s, const vertex& v) {
  // Boundary vertices stand for the definition's own ports, which draw_definition has already
  // drawn.
  if (!v.is_call()) return;
  cvs_info& info = s.info;
  const std::string r = Cvs_info::ref_id_str(v);
  // The reference and its ports are registered before anything is drawn, and precedence ports are
  // included although they get no row below.
  Cvs_info::register_ref(info, v);
  s.drawn.insert(r);
  definition& called = Reference::get_def(v);
  Definition::iter_ports([&](const nport& p) { Cvs_info::register_port(info, v, p); }, called);

  const std::string title = ref_title(*info.browser, v);
  const std::string group = get_operation_group(*info.browser, v);
  const std::int64_t wt = std::max(s.width(title), s.width(group));

  const auto [ins, outs, inouts] =
      Definition::get_ports([](const nport& p) { return !Nport::is_precedence(p); }, called);
  const auto [w_ins, h_ins] = ports_geom(s, ins);
  const auto [w_outs, h_outs] = ports_geom(s, outs);
  const auto [w_inouts, h_inouts] = ports_geom(s, inouts);

  const auto [x, y] = Cvs_info::get_vertex_pos(info, r);
  // Inputs and outputs share a row band, so their widths add up, while InOut ports have a band to
  // themselves. The box then takes the wider of the titles and the ports, plus a margin.
  const std::int64_t a = std::max(w_ins + w_outs, w_inouts) + 6;
  const std::int64_t w = std::max(wt, a) + 6;
  const std::int64_t x2 = x + w;
  // The header holds two text lines, title and group, with 3 pixels above and below. Its height is
  // the same when the group is empty.
  const std::int64_t yp = y + 2 * s.h + 6;
  const std::int64_t yio = yp + std::max(h_ins, h_outs);
  const std::int64_t y2 = yio + h_inouts;
  std::int64_t xs = 0;
  // Chooses the line between inputs and outputs. When the ports set the width, inputs get just
  // what they need: with w_ins = 30, w_outs = 40 and wt = 50, a is 76, w is 82, and xs = x + 36
  // leaves 46 for the outputs. When the title is wider, the box is split in the middle unless one
  // side would not fit: with w_ins = 80, w_outs = 10 and wt = 120, w is 126 and half of it, 63, is
  // below 86, so xs = x + 86.
  if (wt <= a || w / 2 < w_ins + 6)
    xs = x + w_ins + 6;
  else if (w / 2 < w_outs + 6)
    xs = x2 - w_outs - 6;
  else
    xs = x + w / 2;

  const tags t{r, Cvs_info::moveable_tag, Cvs_info::ref_tag, Cvs_info::vertex_id_str(r), Cvs_info::select_id_str(r)};
  const bool atomic = Reference::is_atomic(v);
  const owner o = atomic ? owner::reference : owner::reference_shadowed;
  // The shadow goes first, shifted by 3 pixels, so that the header and body cover all but its
  // right and bottom edges. The shift must match the one in draw_port_handle.
  if (!atomic)
    create(s, "rectangle", {x + 3, y + 3, x2 + 3, y2 + 3}, t,
           {{"-outline", Graphic_tools::black}, {"-fill", Reference::is_abstract(v) ? "Black" : "white"}});
  create(s, "rectangle", {x, y, x2, yp}, t, {{"-fill", Graphic_tools::color_of_definition(called)}});
  create(s, "text", {x + 3, y + 3}, t,
         {{"-anchor", "nw"}, {"-font", s.font}, {"-justify", "center"}, {"-text", title}});
  create(s, "text", {x + 3, y + 3 + s.h}, t,
         {{"-anchor", "nw"}, {"-font", s.font}, {"-justify", "center"}, {"-text", group}});
  // The white body has to precede the port rows, which would otherwise be hidden under it.
  create(s, "rectangle", {x, yp, x2, y2}, t, {{"-fill", "white"}});
  draw_ref_ports(s, v, called, r, ins, o, x, xs, yp, yio);
  draw_ref_ports(s, v, called, r, outs, o, xs, x2, yp, yio);
  draw_ref_ports(s, v, called, r, inouts, o, x, x2, yio, y2);
  // Precedence ports were filtered out of the three lists above, so they are drawn in a pass of
  // their own beside the header.
  Definition::iter_ports(
      [&](const nport& p) {
        if (Nport::is_precedence(p)) draw_precedence_port(s, v, p, o, x, x2, y, r);
      },
      called);
  // The separators come after the rows so that the coloured rectangles do not cover them.
  create(s, "line", {xs, yp, xs, yio}, t, {});
  create(s, "line", {x, yio, x2, yio}, t, {});
  remark(s, r);
}

// ---------------------------------------------------------------------------
// Dependences

// The key of a port at a vertex: an own port at a boundary vertex.
std::string end_port_key(const vertex& v, const nport& p) {
  return v.is_call() ? Cvs_info::port_id_str(v, p) : Cvs_info::port_id_str(std::nullopt, p);
}
// Names the object that carries the port, so a line is tagged by the whole reference at a call and
// by the own port at the boundary.
std::string end_object_key(const vertex& v, const nport& p) {
  return v.is_call() ? Cvs_info::ref_id_str(v) : Cvs_info::port_id_str(std::nullopt, p);
}

void draw_edge(draw_state& s, const dependence& d) {
  const auto [u, p] = Basictypes::get_src(d);
  const auto [w, q] = Basictypes::get_dst(d);
  // Own precedence ports are not drawn and have no handle, so looking one up below would throw.
  // These dependences are left out, and their keys do not count as drawn.
  if (Nport::is_precedence(p) && Reference::is_datap(u)) return;
  if (Nport::is_precedence(q) && Reference::is_datac(w)) return;
  const std::string src = end_port_key(u, p), dst = end_port_key(w, q);
  const auto handle = [&](const std::string& port_key) {
    const auto it = s.handles.find(Cvs_info::handle_id_str(Cvs_info::strip_prefix(port_key)));
    // A missing handle means that the port was not drawn before its line, so the drawing stops
    // instead of guessing a position.
    if (it == s.handles.end()) throw Failure("Internal error [Cvs_draw.draw_edge: no handle for " + port_key + "]");
    return std::vector<std::int64_t>(it->second.begin(), it->second.end());
  };
  const auto [x1, y1] = Cvs_info::edge_anchor_pos(s.info, Cvs_info::side::Source, handle(src));
  const auto [x2, y2] = Cvs_info::edge_anchor_pos(s.info, Cvs_info::side::Destination, handle(dst));
  const std::string k = Cvs_info::edge_id_str(src, dst);
  s.drawn.insert(k);
  // The outedge and inedge tags name the objects at the two ends, not the ports, which lets the
  // lines of a whole reference be found from its key.
  const tags t{Cvs_info::edge_tag, Cvs_info::outedge_id_str(end_object_key(u, p)),
               Cvs_info::inedge_id_str(end_object_key(w, q)), k, Cvs_info::select_id_str(k)};
  // A dependence of class Iterate is dashed, which sets it apart from the others.
  if (Basictypes::get_class(d) == Nport::nport_class::Iterate)
    create(s, "line", {x1, y1, x2, y2}, t, {{"-arrow", "last"}, {"-dash", "-"}});
  else
    create(s, "line", {x1, y1, x2, y2}, t, {{"-arrow", "last"}});
  remark(s, k);
}

// ---------------------------------------------------------------------------
// Definition

void draw_impl(draw_state& s) {
  cvs_info& info = s.info;
  const Browser::visible_def shown = Browser::get_visible_def(*info.browser);
  definition& d = shown.def;
  Definition::def_body* body = nullptr;
  // A definition without conditions has one body and shows no tabs. A conditioning one has a body
  // per condition, so a visible condition is required to choose it.
  if (!Definition::is_conditioning(d)) {
    hide_tabs(info);
    body = &Definition::get_impl(std::nullopt, d);
  } else {
    if (!shown.cond) throw Failure("Cvs_draw.draw_impl");
    Notebook::set_condition_list(info.cond_notebook, Definition::get_conditions(d));
    Notebook::update(info.cond_notebook);
    Tcltk::call("grid", Notebook::as_container(info.cond_notebook), "-column", 0, "-row", 0, "-sticky", "sew");
    // The selection follows set_condition_list and update, so that the tab to select is already in
    // the notebook.
    Notebook::set_selected_condition(info.cond_notebook, *shown.cond);
    body = &Definition::get_impl(shown.cond, d);
  }
  const Basictypes::graph& g = body->get_graph();
  // References before dependences: draw_edge reads the handles that this pass records.
  g.iter_vertex([&](const vertex& v) { draw_reference(s, v); });
  g.iter_edges_e([&](const dependence& e) { draw_edge(s, e); });
}

void draw_definition(draw_state& s, Browser::browse_kind kind) {
  cvs_info& info = s.info;
  // With no definition to show, this returns before current_def is asked for. Nothing is recorded
  // as drawn, so redraw then empties the selection.
  if (kind == Browser::browse_kind::Scratch) {
    hide_tabs(info);
    Tcltk::call(info.canvas, "delete", "all");
    Tcltk::update_idletasks();
    return;
  }
  const definition& d = Cvs_info::current_def(info);
  std::int64_t maxlen = 0;
  // A first pass measures the names because the width of the widest one is needed before the first
  // port can be drawn.
  Definition::iter_ports(
      [&](const nport& p) {
        if (!Nport::is_precedence(p)) maxlen = std::max(maxlen, s.width(Nport::get_name(p)));
      },
      d);
  const std::string color = view_color(info, kind);
  Tcltk::call(info.canvas, "configure", "-background", color);
  Notebook::set_active_color(info.cond_notebook, color);
  Notebook::set_pasive_color(info.cond_notebook, color);
  Tcltk::call(info.canvas, "delete", "all");
  // Own ports precede the body because dependences at the boundary end at their handles.
  Definition::iter_ports(
      [&](const nport& p) {
        if (Nport::is_precedence(p)) return;
        Cvs_info::register_port(info, std::nullopt, p);
        s.drawn.insert(Cvs_info::port_id_str(std::nullopt, p));
        draw_port(s, p, maxlen);
      },
      d);
  draw_impl(s);
  // Lets pending layout changes take effect, such as tabs shown or hidden, before
  // init_scrollregion reads the canvas size.
  Tcltk::update_idletasks();
}

}  // namespace

// ---------------------------------------------------------------------------
// Redraw

void redraw(cvs_info& info, bool reset) {
  Browser::update_all();
  const Browser::browse_kind kind = Browser::get_browse_mode(*info.browser);
  Def_picker::update(kind, std::nullopt, *info.def_picker);
  // On a reset the selection is emptied before drawing, so no marker is drawn and the size
  // comparison below finds no change.
  if (reset) Cvs_info::unselect_all(info);
  draw_state s{info, Graphic_tools::get_font(*info.graphic_context),
               Graphic_tools::get_text_height(*info.graphic_context), {}, {}, {}, {}};
  draw_definition(s, kind);
  // A change made in another window can have removed a selected object:
  // its key was not registered again and leaves the selection.
  const std::size_t before = info.selection.size();
  std::erase_if(info.selection, [&](const std::string& k) { return !s.drawn.contains(k); });
  // The items of the selected objects carry "__move" again, and the lines
  // that follow them are the new ones.
  Cvs_info::update_items_to_move(info);
  // The properties are refreshed once the selected objects are registered
  // again: before, they are those of the model the drawing replaced (an
  // undo frees its definitions).
  if (!reset) info.refresh_properties(kind);
  // Keys are only erased between the two sizes, so a different size is enough to detect a loss,
  // and the event is sent once however many keys went.
  if (info.selection.size() != before) Cor_event::selectionchange_done();
  // Without a reset the scroll region and the view position are left alone, so an edit does not
  // make the window jump.
  if (reset) init_scrollregion(info);
  if (kind == Browser::browse_kind::Scratch)
    Cvs_info::deactivate(info);
  else
    Cvs_info::activate(info);
}

// ---------------------------------------------------------------------------
// Scroll region

box canvas_bbox(const cvs_info& info) {
  const std::vector<std::string> b = Tcltk::call_list(info.canvas, "bbox", "all");
  // Tk answers with an empty list when the canvas has no items; the window's own area then stands
  // in for the drawing.
  if (b.size() != 4)
    return {0, 0, Tcltk::call_int("winfo", "width", info.canvas), Tcltk::call_int("winfo", "height", info.canvas)};
  return {Tcltk::to_int(b[0]) - 3, Tcltk::to_int(b[1]) - 3, Tcltk::to_int(b[2]) + 3, Tcltk::to_int(b[3]) + 3};
}

void init_scrollregion(cvs_info& info) {
  const auto [x1, y1, x2, y2] = canvas_bbox(info);
  const std::int64_t w = Tcltk::call_int("winfo", "width", info.canvas);
  const std::int64_t h = Tcltk::call_int("winfo", "height", info.canvas);
  // The excess of the drawing over the window, negative when the drawing is smaller. Half of it is
  // taken off at both ends, and the remainder at the far end, so the home region is centred on the
  // drawing and exactly as large as the window. With x1 = 100, x2 = 301 and w = 400, dx is -200
  // and the home region runs from 0 to 400.
  const std::int64_t dx = (x2 - x1 - 1) - w, dy = (y2 - y1 - 1) - h;
  const std::int64_t hx = dx / 2, rx = dx % 2, hy = dy / 2, ry = dy % 2;
  const std::int64_t home_x1 = x1 + hx, home_y1 = y1 + hy, home_x2 = x2 - hx - rx - 1, home_y2 = y2 - hy - ry - 1;
  // Per axis, a drawing at least as large as the window is scrolled over its full extent; a
  // smaller one gets the home region, which centres it.
  const std::vector<std::int64_t> region{dx >= 0 ? x1 : home_x1, dy >= 0 ? y1 : home_y1, dx >= 0 ? x2 : home_x2,
                                         dy >= 0 ? y2 : home_y2};
  Tcltk::call(info.canvas, "configure", "-scrollregion",
              Tcltk::list(region[0], region[1], region[2], region[3]));
  Tcltk::call(info.canvas, "xview", "moveto", 0.0);
  Tcltk::call(info.canvas, "yview", "moveto", 0.0);
  // Stored even where the drawing is larger than the window, since update_scrollregion needs it as
  // the lower bound.
  info.home_region = {home_x1, home_y1, home_x2, home_y2};
}

// Takes the union of the drawing and the home region, so the area grows with the items but does
// not shrink below the window-sized one. A drawing from 100 to 450 with a home region of 0 to 400
// gives 0 to 450. The view is not moved explicitly.
void update_scrollregion(cvs_info& info) {
  const box b = canvas_bbox(info);
  const box& h = info.home_region;
  Tcltk::call(info.canvas, "configure", "-scrollregion",
              Tcltk::list(std::min(b[0], h[0]), std::min(b[1], h[1]), std::max(b[2], h[2]), std::max(b[3], h[3])));
}

// ---------------------------------------------------------------------------
// Markers

namespace {

void draw_square(const cvs_info& info, std::int64_t x, std::int64_t y, const tags& t) {
  Tcltk::call(info.canvas, "create", "rectangle", x - 3, y - 3, x + 3, y + 3, "-fill", marker_color, "-tags", t);
}

// The object a line's end touches: the reference of a reference's port, the
// own port itself.
std::string object_of_port_key(std::string_view port_key) {
  // The part before '@' identifies the reference: a rest of "A@x" gives the reference key for "A".
  // Without '@' the key is an own port's and is returned whole, prefix included.
  const std::string rest = Cvs_info::strip_prefix(port_key);
  const std::size_t at = rest.find('@');
  if (at == std::string::npos) return std::string(port_key);
  return std::string(Cvs_info::ref_prefix) + rest.substr(0, at);
}

}  // namespace

void draw_marker(cvs_info& info, const std::string& key) {
  // During a redraw remark supplies the items; otherwise they are searched by tag. If the object
  // is not on the canvas, nothing is drawn.
  std::vector<std::string> items = info.marked_items;
  if (items.empty()) items = Tcltk::call_list(info.canvas, "find", "withtag", key);
  if (items.empty()) return;
  tags base{Cvs_info::marker_tag, Cvs_info::marker_id_str(key)};
  // A dependence gets a square at each end of its line, because the corners of its bounding box
  // would not lie on a slanted line.
  if (key.starts_with(Cvs_info::edge_prefix)) {
    const std::vector<std::int64_t> c = Cvs_info::canvas_coords_get(info, items.front());
    if (c.size() < 4) return;
    const std::string rest = Cvs_info::strip_prefix(key);
    const std::size_t gt = rest.find('>');
    tags start = base, end = base;
    if (gt != std::string::npos) {
      // Each square also carries the key of the object at its end, so an operation on that
      // object's tag reaches the square too.
      start.push_back(object_of_port_key(rest.substr(0, gt)));
      end.push_back(object_of_port_key(rest.substr(gt + 1)));
    }
    draw_square(info, c[0], c[1], start);
    draw_square(info, c[c.size() - 2], c[c.size() - 1], end);
    return;
  }
  // The squares inherit the reference and port keys of the object's first item, for the same
  // reason. A tag no longer than the prefix names no object and is skipped.
  for (const std::string& t : Tcltk::call_list(info.canvas, "gettags", items.front()))
    if (t.size() > Cvs_info::prefix_length &&
        (t.starts_with(Cvs_info::ref_prefix) || t.starts_with(Cvs_info::port_prefix)))
      base.push_back(t);
  // One box around the object's items together, with a square centred on each of its four corners.
  std::vector<Tcltk::arg> cmd{info.canvas, "bbox"};
  for (const std::string& i : items) cmd.emplace_back(i);
  const std::vector<std::string> b = Tcltk::callv_obj(cmd).strings();
  if (b.size() != 4) return;
  const std::int64_t x1 = Tcltk::to_int(b[0]), y1 = Tcltk::to_int(b[1]), x2 = Tcltk::to_int(b[2]),
                     y2 = Tcltk::to_int(b[3]);
  for (const auto& [x, y] : {std::pair{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}}) draw_square(info, x, y, base);
}

// ---------------------------------------------------------------------------
// Texts

std::string bound_string(std::size_t n, std::string_view s) {
  // The dots count towards the limit, so n must be at least 3: a name of 25 characters with n = 20
  // keeps 17 and adds "...". A text of n characters or fewer is unchanged.
  if (utf8_length(s) <= n) return std::string(s);
  return std::string(s.substr(0, utf8_prefix(s, n - 3))) + "...";
}

std::string string_of_rep_fact(const Browser::browser& b, const vertex& v) {
  std::optional<std::string> s;
  switch (Browser::get_browse_mode(b)) {
    case Browser::browse_kind::Def: {
      const std::string text = Symbolic::string_of_expression(Reference::get_rep_fact(v));
      // Integers are shown in full, since a shortened number would read as another value. Other
      // expressions are limited to 5 characters: "width*2" becomes "wi...".
      s = is_integer_text(text) ? text : bound_string(5, text);
      break;
    }
    case Browser::browse_kind::Path:
      try {
        // On a path the environment can give the factor a value. If the evaluation throws, s stays
        // empty and the result is "(*?)".
        s = std::to_string(Env::numeric(Browser::get_env(b), Reference::get_rep_fact(v)));
      } catch (const std::exception&) {
        // An undetermined factor is shown as such.
      }
      break;
    case Browser::browse_kind::Scratch:
      break;
  }
  if (!s) return "(*?)";
  // A factor of 1 means no repetition and adds nothing to the title, while 4 gives "(*4)".
  if (*s == "1") return "";
  return "(*" + *s + ")";
}

std::string ref_title(const Browser::browser& b, const vertex& v) {
  // The name is shortened before the factor is appended, so a long name cannot push the factor out
  // of the title.
  return bound_string(20, Reference::get_name(v)) + string_of_rep_fact(b, v);
}

std::string get_operation_group(const Browser::browser& b, const vertex& v) {
  // A group depends on the full path of the reference, which is known only in Path mode; in other
  // modes the second title line stays empty.
  const auto* path = std::get_if<Browser::Path>(&b.mode);
  if (path == nullptr) return "";
  // The path from the main definition down: the elements are innermost
  // first, the main reference (which no body holds) last.
  Og::ref_path p{""};
  // Starting one past rbegin leaves out the main reference. With elements {c, b, main} and v = d,
  // the names added are b, c and d.
  for (auto it = path->elements.rbegin() + 1; it < path->elements.rend(); ++it)
    p.push_back(Reference::get_name(it->ref));
  p.push_back(Reference::get_name(v));
  return Og::get_name_if_user(p);
}

}  // namespace Cvs_draw
