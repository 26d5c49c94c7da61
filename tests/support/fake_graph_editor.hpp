// A small editor on a graph canvas, for the canvas's tests and benchmark:
// two vertex kinds (boxes and discs) with ports on their sides, two edge
// types (solid and dashed lines), and every callback written to a log.
//
// Its clipboard callbacks: a copy is logged; a pasted vertex is made like
// the copied one (its kind, an input i and an output o), 10 pixels below
// and right of the vertex of the copied name when this canvas has one, at
// `paste_at` otherwise; a pasted edge is made as it is given. A name taken
// gets the first free one of Graph_ctk::find_name ("a" gives "a_1").
//
// A vertex at (x, y) is 40 pixels wide and 20 + 10 per port high; port k
// (from 0) has its centre on row y + 15 + 10k: on the left side for an
// input, on the right side for an output, in the middle for an in-out
// port. An edge is a line between the centres of its two ports, computed
// from the positions, so drawing it never searches the canvas.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gui/common/tcltk.hpp"
#include "gui/editors/graph_ctk.hpp"

namespace Test_support {

enum class shape { box, disc };
enum class stroke { solid, dashed };

inline std::string stroke_text(const Graph_ctk::etype& t) {
  return t.as<stroke>() == stroke::solid ? "solid" : "dashed";
}

// "a.o>b.i" for the edge from port o of a to port i of b.
inline std::string edge_text(const Graph_ctk::port_id& s, const Graph_ctk::port_id& d) {
  return s.vertex + "." + s.port + ">" + d.vertex + "." + d.port;
}
inline std::string edge_text(const Graph_ctk::edge_id& e) { return edge_text(e.source, e.destination); }

struct vertex_options {
  bool select = false;  // selected once drawn
  bool movable = true;  // "Movable" (and always "Zoomable")
};

class fake_graph_editor {
 public:
  using port_direction = Graph_ctk::port_direction;

  std::shared_ptr<Graph_ctk::canvas_graph> graph;
  // The callbacks called, in order, while `logging` is set.
  std::vector<std::string> log;
  bool logging = true;
  // Connections (edge_text) that check_connect refuses with a Failure, and
  // that it fails with another error.
  std::set<std::string> refused;
  std::set<std::string> broken;
  // What `on_refresh` gives, by vertex name.
  std::map<std::string, std::pair<std::vector<Graph_ctk::port_spec>, std::vector<Graph_ctk::edge_spec>>> refreshed;
  int resets = 0;

  // Where a vertex whose name this canvas does not have is pasted.
  Graph_ctk::point paste_at{300, 300};
  // What `export_dir` gives.
  std::string export_dir;

  // The canvas in a new frame packed into the parent; a clipboard shared
  // with other editors, or a new one.
  explicit fake_graph_editor(const std::string& parent, bool two_sliders = false,
                             Graph_ctk::canvas_clipboard clipboard = nullptr) {
    frame_ = Tcltk::new_child(parent, "editor");
    Tcltk::call("frame", frame_);
    Tcltk::call("pack", frame_, "-expand", 1, "-fill", "both");
    Graph_ctk::canvas_params p{
        .parent = frame_,
        .key_window = parent,
        .reset_hook = [this] { ++resets; },
        .on_canvas_enter = [this] { note("canvas enter"); },
        .on_canvas_leave = [this] { note("canvas leave"); },
        .edge_descriptor_of = [this](Graph_ctk::canvas_graph&,
                                     const Graph_ctk::etype&) -> std::optional<Graph_ctk::edge_descriptor> {
          if (no_descriptor) return std::nullopt;
          return descriptor();
        },
        .clipboard = std::move(clipboard),
        .on_copy =
            [this](const std::vector<Graph_ctk::vertex_id>& vs, const std::vector<Graph_ctk::edge_id>& es) {
              std::string line = "copy";
              for (const auto& v : vs) line += " " + v.name;
              line += " |";
              for (const auto& e : es) line += " " + edge_text(e);
              note(line);
            },
        .on_vertex_paste =
            [this](Graph_ctk::canvas_graph& g, const Graph_ctk::vertex_id& v, const std::string& name) {
              note("paste " + v.name + " as " + name);
              Graph_ctk::point at = paste_at;
              if (Graph_ctk::exists_vertex(g, v)) {
                const Graph_ctk::point p = Graph_ctk::find_vertex(g, v.name).position;
                at = {p.x + 10, p.y + 10};
              }
              vertex(name, v.kind.as<shape>(), at);
            },
        .paste_name =
            [](Graph_ctk::canvas_graph& g, const std::string& name, const Graph_ctk::vtype& kind) {
              auto taken = [&](const std::string& n) { return Graph_ctk::exists_vertex(g, {n, kind}); };
              return Graph_ctk::find_name(name, taken);
            },
        .on_edge_paste =
            [this](Graph_ctk::canvas_graph& g, const Graph_ctk::edge_id& e) {
              note("paste " + edge_text(e));
              Graph_ctk::edge_create_from_etype(
                  g, {e.source.vertex, e.source.port, e.destination.vertex, e.destination.port, e.type});
            },
        .vertex_kinds = {{"Box", shape::box}, {"Disc", shape::disc}},
        .edge_types = {{"Solid", stroke::solid}, {"Dashed", stroke::dashed}},
        .default_edge_type = stroke::solid,
        .on_hscroll = [this](const std::vector<std::string>& r) { note("hscroll " + Tcltk::merge(r)); },
        .on_vscroll = [this](const std::vector<std::string>& r) { note("vscroll " + Tcltk::merge(r)); },
        .on_zoom =
            [this](const std::string&, double z, const std::string& orientation) {
              note("zoom " + Tcltk::call("format", "%g", z) + " " + orientation);
            },
        .two_sliders = two_sliders,
        .export_dir = [this] { return export_dir; },
    };
    graph = Graph_ctk::create(p);
  }

  const std::string& canvas() const { return graph->canvas; }
  const std::string& frame() const { return frame_; }
  // When set, `edge_descriptor_of` gives nothing.
  bool no_descriptor = false;

  static Graph_ctk::port_spec port(const std::string& name, port_direction d,
                                   std::vector<Graph_ctk::etype> types = {stroke::solid, stroke::dashed}) {
    return {name, d, {}, std::move(types)};
  }
  // An input i and an output o.
  static std::vector<Graph_ctk::port_spec> in_out() {
    return {port("i", port_direction::In), port("o", port_direction::Out)};
  }

  void vertex(const std::string& name, shape kind, Graph_ctk::point at,
              std::vector<Graph_ctk::port_spec> ports = in_out(), vertex_options o = {}) {
    for (auto& p : ports) p.check_connect = check();
    Graph_ctk::vertex_params v{
        .name = name,
        .kind = kind,
        .position = at,
        .select = o.select,
        .special_tags = o.movable ? std::vector<int>{Graph_ctk::movable, Graph_ctk::zoomable}
                                  : std::vector<int>{Graph_ctk::zoomable},
        .ports = std::move(ports),
        .draw = [this, name, kind](const std::string&, const std::string& tag, Graph_ctk::point pos) {
          return draw_vertex(name, kind, tag, pos);
        },
        .on_enter = [this](const std::string& n, const Graph_ctk::vtype&) { note("enter " + n); },
        .on_leave = [this](const std::string& n, const Graph_ctk::vtype&) { note("leave " + n); },
        .on_select = [this](const std::string& n, const Graph_ctk::vtype&) { note("select " + n); },
        .on_move =
            [this](const std::string& n, Graph_ctk::point d) {
              note("move " + n + " " + std::to_string(d.x) + " " + std::to_string(d.y));
            },
        .on_delete = [this](const std::string& n) { note("delete " + n); },
        .on_refresh =
            [this](const std::string& n, const Graph_ctk::vtype&) {
              auto made = refreshed[n];
              for (auto& p : made.first) p.check_connect = check();
              return made;
            },
    };
    Graph_ctk::vertex_create(*graph, v);
  }

  void edge(const std::string& sv, const std::string& sp, const std::string& dv, const std::string& dp,
            stroke type = stroke::solid) {
    Graph_ctk::edge_create_from_etype(*graph, {sv, sp, dv, dp, type});
  }

  // The centre of a port, from its vertex's position.
  static Graph_ctk::point port_centre(const Graph_ctk::canvas_port& p) {
    const Graph_ctk::canvas_vertex& v = *p.vertex;
    std::int64_t k = 0;
    while (v.ports[static_cast<std::size_t>(k)].get() != &p) ++k;
    const std::int64_t y = v.position.y + 15 + 10 * k;
    switch (p.direction) {
      case port_direction::In:
        return {v.position.x, y};
      case port_direction::Out:
        return {v.position.x + 40, y};
      case port_direction::InOut:
        break;
    }
    return {v.position.x + 20, y};
  }

 private:
  void note(std::string s) {
    if (logging) log.push_back(std::move(s));
  }

  Graph_ctk::check_connect_fn check() {
    return [this](const Graph_ctk::port_id& s, const Graph_ctk::port_id& d, const Graph_ctk::etype& t) {
      const std::string text = edge_text(s, d);
      note("check " + text + " " + stroke_text(t));
      if (refused.contains(text)) throw Failure("refused");
      if (broken.contains(text)) throw Invalid_argument("check_connect broke");
    };
  }

  Graph_ctk::item_ids draw_vertex(const std::string& name, shape kind, const std::string& tag, Graph_ctk::point at) {
    // By tag: an older vertex of the same name (and another kind) is drawn
    // too.
    const Graph_ctk::canvas_vertex& v = *graph->vertices.find(std::stoll(tag.substr(3)));
    const std::int64_t h = 20 + 10 * static_cast<std::int64_t>(v.ports.size());
    const std::string& c = canvas();
    Graph_ctk::item_ids ids;
    ids.push_back(Tcltk::call_int(c, "create", kind == shape::box ? "rectangle" : "oval", at.x, at.y, at.x + 40,
                                  at.y + h, "-fill", "white", "-tags", Tcltk::list(tag, tag + "Highlight")));
    ids.push_back(Tcltk::call_int(c, "create", "text", at.x + 20, at.y + 8, "-text", name, "-tags",
                                  Tcltk::list(tag, "string")));
    for (const auto& p : v.ports) {
      const Graph_ctk::point m = port_centre(*p);
      ids.push_back(Tcltk::call_int(c, "create", "rectangle", m.x - 3, m.y - 3, m.x + 3, m.y + 3, "-fill", "blue",
                                    "-tags", Tcltk::list(tag, p->tag, p->tag + "Cnx")));
    }
    return ids;
  }

  Graph_ctk::edge_descriptor descriptor() {
    auto on = [this](const char* what) {
      return [this, what](const Graph_ctk::edge_id& e) { note(std::string(what) + " " + edge_text(e)); };
    };
    return {
        .special_tags = {Graph_ctk::zoomable},
        // The edge's own type: it changes with edge_changetype.
        .draw = [this](const std::string& c, const Graph_ctk::edge_tags& tags,
                             const Graph_ctk::edge_id& e) -> Graph_ctk::item_ids {
          const Graph_ctk::point a =
              port_centre(Graph_ctk::find_pout(*graph, e.source.vertex, e.source.port));
          const Graph_ctk::point b =
              port_centre(Graph_ctk::find_pin(*graph, e.destination.vertex, e.destination.port));
          return {Tcltk::call_int(c, "create", "line", a.x, a.y, b.x, b.y, "-width", 2, "-dash",
                                  e.type.as<stroke>() == stroke::dashed ? "-" : "", "-tags",
                                  Tcltk::list(tags.edge, tags.edge + "Highlight"))};
        },
        .on_enter = on("enter"),
        .on_leave = on("leave"),
        .on_select = on("select"),
        .on_change_type =
            [this](const Graph_ctk::edge_id& e, const Graph_ctk::etype& t) {
              note("change " + edge_text(e) + " " + stroke_text(e.type) + ">" + stroke_text(t));
            },
        .on_delete = on("delete"),
    };
  }

  std::string frame_;
};

}  // namespace Test_support
