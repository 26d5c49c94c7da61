// Editing an architecture on its canvas: referencing operators and media,
// the vertices and edges with their callbacks, connections, copy and
// paste, and automatic placement. Every change goes into the application
// model and marks the application changed.
#include <algorithm>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/coord.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/utils.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/architecture_ctk.hpp"

namespace Architecture_ctk {

using Graph_ctk::canvas_graph;
using Ihmcommon_ctk::window_kind;
using Ihmcommon_ctk::window_type;

namespace {

bool is_operator(const Graph_ctk::vtype& k) { return k == Graph_ctk::vtype(vertex_kind::Operator); }

Graph_ctk::point canvas_point(const Types::coord2d& c) {
  const auto [x, y] = Coord::pos_of_coord2d(c);
  return {x, y};
}

// The canvas port of a gate or of a medium: every port accepts connections
// drawn with the mouse, which `connect` puts into the model first.
Graph_ctk::port_spec canvas_port(const window_ptr& w, const std::string& name) {
  // The callback runs when the user draws an edge and reports a refusal by throwing, as `connect`
  // does. It holds the window by shared pointer, so the window's state lives at least as long as
  // the port's callback.
  return {name, Graph_ctk::port_direction::InOut,
          [w](const Graph_ctk::port_id& a, const Graph_ctk::port_id& b, const Graph_ctk::etype&) { connect(w, a, b); },
          {edge_kind::Connection}};
}

// The ports are read from the operator's definition at each call, one per gate and in the
// definition's order. The refresh of a vertex uses this to pick up gates changed since it was
// created.
std::vector<Graph_ctk::port_spec> operator_ports(const window_ptr& w, const Types::name_pair& definition) {
  std::vector<Graph_ctk::port_spec> ports;
  for (const auto& g : Application::operatordef(definition.first, definition.second)->gates)
    ports.push_back(canvas_port(w, g.gate_name));
  return ports;
}

// The connection of two port ends, operator first; none unless exactly one
// end is an operator.
std::optional<Architecture::connection_spec> connection_of(const Graph_ctk::port_id& a, const Graph_ctk::port_id& b) {
  // Since the result is put in a fixed order, callers may pass the ends as the mouse drew them:
  // medium to operator gives the same connection as operator to medium.
  if (is_operator(a.kind) && !is_operator(b.kind)) return Architecture::connection_spec{a.vertex, a.port, b.vertex};
  if (!is_operator(a.kind) && is_operator(b.kind)) return Architecture::connection_spec{b.vertex, b.port, a.vertex};
  return std::nullopt;
}

// Runs the addition of one name, showing a refusal in an error box.
void add_showing_failure(const window_ptr& w, const std::function<void()>& add) {
  // Catching around a single name lets the loops of the callers go on: if the second of three
  // names is refused, the third is still added. Exceptions of other types pass through.
  try {
    add();
  } catch (const Message_exception& e) {
    Ihmcommon_ctk::error_message(*w->main, e.msg());
  }
}

// The identifiers of an entry of names; the warning of a text that holds
// something else is shown first.
std::vector<std::string> names_of(const window_ptr& w, const std::string& text) {
  // An identifier is a letter or underscore followed by letters, digits or underscores. The
  // warning does not stop the work: the names that were found are still returned, and the result
  // may be empty.
  const auto [matches, warning] = Utils::analyze(text, "\\([a-zA-Z_][a-zA-Z0-9_]*\\)");
  if (!warning.empty()) Ihmcommon_ctk::error_message(*w->main, warning);
  std::vector<std::string> names;
  for (const auto& m : matches)
    if (!m.empty() && !m.front().empty()) names.push_back(m.front());
  return names;
}

// The canvas point under the window point (20k, 20k).
Graph_ctk::point entry_position(const canvas_graph& g, std::int64_t k) {
  // Counting from 1, the first name goes to window point (20, 20) and the third to (60, 60), so
  // vertices added together form a cascade and do not hide one another. The conversion takes
  // account of how far the canvas is scrolled.
  return Graph_ctk::conv_window_canvas(g.canvas, 20 * k, 20 * k);
}

// The chooser of a definition to reference, then the entry of names.
void add_ask(const window_ptr& w, canvas_graph& g, const std::vector<Types::name_pair>& definitions,
             const std::string& prompt, window_kind chooser, window_kind entry, const std::string& help,
             const std::string& title,
             void (*names_add)(const window_ptr&, canvas_graph&, const std::string&, const std::string&,
                               const std::string&)) {
  // The callbacks run when the user answers, possibly after the canvas has closed. They therefore
  // hold it weakly, and an answer for a canvas that has gone is dropped.
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  // Library and name make the two dialogs' window types specific to this architecture, so those of
  // different architectures are told apart.
  const std::vector<std::string> key{w->library, w->name};
  Ihmcommon_ctk::choose_libs_defs(
      [w, weak, key, entry, help, title, names_add](const std::string& library, const std::string& definition) {
        Ihmcommon_ctk::ask_for(
            "", help, title,
            [w, weak, library, definition, names_add](const std::string& text) {
              // `names_add` is the operator or the medium variant given by the caller. This is
              // where the chosen definition and the typed names come together.
              if (auto gg = weak.lock()) names_add(w, *gg, library, definition, text);
            },
            w->toplevel, *w->main, window_type(entry, key));
      },
      definitions,
      I18n::transl("Architecture") + " " + w->name + ",\n" + I18n::transl(prompt) + I18n::transl(":"), w->toplevel,
      *w->main, window_type(chooser, key));
}

}  // namespace

// ---------------------------------------------------------------------------
// Reference Operator, Reference Medium

std::string broadcast_of_bool(bool broadcast) { return I18n::transl(broadcast ? "Broadcast" : "No Broadcast"); }

// The inverse of broadcast_of_bool. It compares translated texts, so the argument must be a label
// made in the current language; any other text counts as no broadcast.
bool bool_of_broadcast(const std::string& text) { return text == I18n::transl("Broadcast"); }

void archi_operator_add_ask(const window_ptr& w, canvas_graph& g) {
  add_ask(w, g, Architecture::operatortypes_list(), "Choose operator to reference",
          window_kind::WAsk_operator_reference_add, window_kind::WAsk_operator_reference_name,
          "syntax: operator_reference_name1 operator_reference_name2 ...\n example: proc1 proc2 proc3",
          I18n::transl("Name of the new operator") + I18n::transl(":") + " ", archi_operator_names_add);
}

void archi_media_add_ask(const window_ptr& w, canvas_graph& g) {
  add_ask(w, g, Architecture::mediatypes_list(), "Choose medium to reference", window_kind::WAsk_media_reference_add,
          window_kind::WAsk_media_reference_name,
          "syntax: media_reference_name1 media_reference_name2 ...\n example: bus1 bus2",
          I18n::transl("Name of the new medium") + I18n::transl(":"), archi_media_names_add);
}

void archi_operator_names_add(const window_ptr& w, canvas_graph& g, const std::string& library,
                              const std::string& definition, const std::string& text) {
  // The new vertices are created selected, so clearing the old selection first leaves just these
  // selected, ready to be moved together.
  Graph_ctk::unselect_all_graph(g);
  std::int64_t k = 0;
  for (const auto& name : names_of(w, text)) {
    // The position is counted up before the addition is tried, so a refused name leaves its place
    // in the cascade empty.
    const Graph_ctk::point at = entry_position(g, ++k);
    add_showing_failure(w, [&] {
      archi_operator_add(w, g, true, {name, {library, definition}, Types::Coord2d{at.x, at.y}});
    });
  }
}

void archi_media_names_add(const window_ptr& w, canvas_graph& g, const std::string& library,
                           const std::string& definition, const std::string& text) {
  Graph_ctk::unselect_all_graph(g);
  std::int64_t k = 0;
  // Parsed before the options are asked, so a warning about the typed text comes up first.
  const std::vector<std::string> names = names_of(w, text);
  bool broadcast = false;
  bool cancelled = false;
  // Only a medium whose bus is SamMP has the broadcast choice. It is asked once and applies to all
  // the names entered; for other buses the value stays false.
  if (Application::mediadef(library, definition)->bus == Types::bustype::SamMP)
    archi_media_broadcast_add(broadcast, cancelled, w);
  // Cancelling adds none of the names, since nothing has gone into the model yet.
  if (cancelled) return;
  for (const auto& name : names) {
    const Graph_ctk::point at = entry_position(g, ++k);
    add_showing_failure(w, [&] {
      archi_media_add(w, g, true, {name, {library, definition}, broadcast, Types::Coord2d{at.x, at.y}});
    });
  }
}

// Both results go through references to the caller's local variables, which the box's callbacks
// write. Those callbacks may therefore run only while the caller is still waiting here. On entry
// `broadcast` gives the choice shown first.
void archi_media_broadcast_add(bool& broadcast, bool& cancelled, const window_ptr& w) {
  Ihmcommon_ctk::options_box(
      w->toplevel, Basic::banner(), I18n::transl("Options"),
      {Ihmcommon_ctk::option{Ihmcommon_ctk::Radio{},
                             {I18n::transl("Broadcast"), I18n::transl("No Broadcast")},
                             broadcast_of_bool(broadcast),
                             [&broadcast](const std::string& v) { broadcast = bool_of_broadcast(v); }}},
      [] {}, [&cancelled] { cancelled = true; });
}

// ---------------------------------------------------------------------------
// References

void archi_operator_add(const window_ptr& w, canvas_graph& g, bool select,
                        const Architecture::operator_reference_spec& r) {
  w->main->changed();
  // The model comes before the canvas because operator_draw_graph looks the reference up in the
  // model by its name. If the model refuses with an exception, no vertex is created.
  Architecture::operator_reference_add(w->library, w->name, r);
  graph_operator_add(w, g, select, r);
}

void archi_media_add(const window_ptr& w, canvas_graph& g, bool select, const Architecture::medium_reference_spec& r) {
  w->main->changed();
  // Same order as for operators: media_draw_graph reads the reference back from the model, so it
  // must be there before the vertex is created.
  Architecture::medium_reference_add(w->library, w->name, r);
  graph_media_add(w, g, select, r);
}

namespace {

// What differs between the vertices of operators and media: the drawing,
// the information subject and the model's move and deletion.
struct vertex_behaviour {
  // Matches operator_draw_graph and media_draw_graph: window, canvas, vertex name, vertex tag and
  // position.
  Graph_ctk::item_ids (*draw)(const window_ptr&, canvas_graph&, const std::string&, const std::string&,
                              Graph_ctk::point);
  // A std::function and not a plain pointer, because the subjects given for operators and media
  // capture values.
  std::function<info_subject(const std::string& name)> subject;
  // The last argument is the distance moved, not the new position.
  void (*move)(const std::string&, const std::string&, const std::string&, std::pair<std::int64_t, std::int64_t>);
  void (*remove)(const std::string&, const std::string&, const std::string&);
};

// The vertex of a reference: moved (a drag back to its start records
// nothing) and deleted in the model, described while the pointer is over it.
Graph_ctk::vertex_params reference_vertex(const window_ptr& w, canvas_graph& g, bool select, const std::string& name,
                                          vertex_kind kind, const Types::coord2d& position,
                                          const vertex_behaviour& b) {
  // Only the drawing needs the canvas, and it holds it weakly so that a vertex's callback does not
  // keep its own canvas alive. If the canvas has gone, the drawing yields no items.
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  return {
      .name = name,
      .kind = kind,
      .position = canvas_point(position),
      .select = select,
      .special_tags = {Graph_ctk::movable, Graph_ctk::zoomable},
      .draw =
          [w, weak, draw = b.draw](const std::string& n, const std::string& tag, Graph_ctk::point at) {
            auto gg = weak.lock();
            if (!gg) return Graph_ctk::item_ids{};
            return draw(w, *gg, n, tag, at);
          },
      .on_enter = [w, subject = b.subject](const std::string& n,
                                           const Graph_ctk::vtype&) { archi_info_change(w->main->upper_text, subject(n)); },
      .on_leave = [w](const std::string&, const Graph_ctk::vtype&) { archi_info_change(w->main->upper_text, Info_left{}); },
      .on_select = [](const std::string&, const Graph_ctk::vtype&) {},
      .on_move =
          [w, move = b.move](const std::string& n, Graph_ctk::point delta) {
            // Returning before `changed` keeps a click without a real move from marking the
            // application as changed.
            if (delta.x == 0 && delta.y == 0) return;
            w->main->changed();
            move(w->library, w->name, n, {delta.x, delta.y});
          },
      .on_delete =
          [w, remove = b.remove](const std::string& n) {
            // Only the model is changed here; the canvas calls this as part of deleting the
            // vertex.
            w->main->changed();
            remove(w->library, w->name, n);
          },
      .extra = std::string(),
  };
}

}  // namespace

// Works on the canvas only, so the model must already hold the reference. archi_operator_add sees
// to that for new ones.
void graph_operator_add(const window_ptr& w, canvas_graph& g, bool select,
                        const Architecture::operator_reference_spec& r) {
  const Types::name_pair definition = r.definition;
  Graph_ctk::vertex_params v =
      reference_vertex(w, g, select, r.name, vertex_kind::Operator, r.position,
                       {operator_draw_graph,
                        [definition](const std::string& n) -> info_subject {
                          return Info_operator{n, definition.first, definition.second};
                        },
                        Architecture::operator_move, Architecture::operator_reference_delete});
  v.ports = operator_ports(w, definition);
  // Gives the canvas what it needs to rebuild the vertex: the ports from the definition as it is
  // now, and the edges from the architecture's connections. Both are read again at each refresh,
  // while the definition's library and name stay those from creation.
  v.on_refresh = [w, definition](const std::string& n, const Graph_ctk::vtype&)
      -> std::pair<std::vector<Graph_ctk::port_spec>, std::vector<Graph_ctk::edge_spec>> {
    std::vector<Graph_ctk::edge_spec> edges;
    // Goes through all connections of the architecture and keeps those that start at this
    // operator; an operator without any gives an empty list.
    for (const auto& c : Architecture::architecturename_content(w->library, w->name).connections)
      if (c.operator_name == n) edges.push_back(graphconnection_of_connection(c.operator_name, c.gate_name, c.medium_name));
    return {operator_ports(w, definition), edges};
  };
  Graph_ctk::vertex_create(g, v);
}

// Like graph_operator_add, it expects the reference to be in the model already. No refresh
// callback is set here, as the ports of a medium do not depend on its definition: there is just
// the one below.
void graph_media_add(const window_ptr& w, canvas_graph& g, bool select, const Architecture::medium_reference_spec& r) {
  Graph_ctk::vertex_params v = reference_vertex(
      w, g, select, r.name, vertex_kind::Media, r.position,
      {media_draw_graph, [w](const std::string& n) -> info_subject { return Info_medium{n, w->library, w->name}; },
       Architecture::medium_move, Architecture::medium_reference_delete});
  // media_draw_graph looks this port up by the same name to learn its tag.
  v.ports = {canvas_port(w, "p")};
  Graph_ctk::vertex_create(g, v);
}

// ---------------------------------------------------------------------------
// Connections

void graph_connection_add(const window_ptr&, canvas_graph& g, const Architecture::connection_spec& c) {
  // Draws an edge for a connection the model already has. Going through `connect` here would try
  // to add it a second time.
  Graph_ctk::edge_create_from_etype(g, graphconnection_of_connection(c.operator_name, c.gate_name, c.medium_name));
}

// Describes how edges behave on this canvas. The callbacks get the edge's identity with each call
// and keep nothing of their own about it, so one description suits any connection.
std::optional<Graph_ctk::edge_descriptor> archi_edge_add(const window_ptr& w, canvas_graph&) {
  Graph_ctk::edge_descriptor e;
  e.special_tags = {Graph_ctk::zoomable};
  e.draw = [w](const std::string& canvas, const Graph_ctk::edge_tags& tags, const Graph_ctk::edge_id& id) {
    // Passes the table of noted item ids that the vertex drawings fill, which spares a search by
    // tag for each end.
    return connection_draw(canvas, tags, id, &w->anchors);
  };
  e.on_enter = [w](const Graph_ctk::edge_id& id) {
    // An edge that does not join an operator and a medium leaves the information text as it is.
    if (const auto c = connection_of(id.source, id.destination))
      archi_info_change(w->main->upper_text, Info_connection{c->operator_name, c->gate_name, c->medium_name});
  };
  e.on_leave = [w](const Graph_ctk::edge_id&) { archi_info_change(w->main->upper_text, Info_left{}); };
  e.on_select = [](const Graph_ctk::edge_id&) {};
  e.on_change_type = [](const Graph_ctk::edge_id&, const Graph_ctk::etype&) {};
  // Deleting the edge on the canvas removes the connection from the model too.
  e.on_delete = [w](const Graph_ctk::edge_id& id) { archi_edge_delete(w, id.source, id.destination); };
  e.extra = std::string();
  return e;
}

void connect(const window_ptr& w, const Graph_ctk::port_id& a, const Graph_ctk::port_id& b) {
  try {
    const auto c = connection_of(a, b);
    if (!c) throw Failure("Connections only between an operator and a media.");
    // The model is changed first and the application marked afterwards, so a refused connection
    // does not count as a change.
    Architecture::connection_add(w->library, w->name, *c);
    w->main->changed();
  } catch (const Message_exception& e) {
    Ihmcommon_ctk::error_message(*w->main, e.msg());
    // An empty refusal: the canvas drops the edge, the box said why.
    throw Failure("");
  }
}

void archi_edge_delete(const window_ptr& w, const Graph_ctk::port_id& a, const Graph_ctk::port_id& b) {
  // Accepts the ends in either order. A pair that is not an operator and a medium has no
  // connection in the model, so nothing is deleted or marked.
  const auto c = connection_of(a, b);
  if (!c) return;
  w->main->changed();
  Architecture::connection_delete(w->library, w->name, c->operator_name, c->gate_name, c->medium_name);
}

// ---------------------------------------------------------------------------
// Copy and paste

void copy(const window_ptr& w, const std::vector<Graph_ctk::vertex_id>& vertices) {
  // Stores the contents of the references and not just their names, so a paste still works after
  // the originals have been moved or deleted. Connections are not kept here.
  std::vector<Architecture::medium_reference_spec> media;
  std::vector<Architecture::operator_reference_spec> operators;
  for (const auto& v : vertices) {
    if (is_operator(v.kind))
      operators.push_back(Architecture::operator_reference_name_content(w->library, w->name, v.name));
    else
      media.push_back(Architecture::medium_reference_name_content(w->library, w->name, v.name));
  }
  // Media come first and operators second, the order vertex_paste relies on. The earlier buffer is
  // replaced as a whole, so copying an empty selection empties it.
  w->main->archi_copy = {std::move(media), std::move(operators)};
}

// Looks the copied reference up by its old name and adds it again under the new one, with the same
// definition and position and, for a medium, the same broadcast setting. It goes through the
// archi_ functions, so both model and canvas get it.
void vertex_paste(const window_ptr& w, canvas_graph& g, const Graph_ctk::vertex_id& old, const std::string& new_name) {
  // A vertex whose reference the copy buffer does not hold adds nothing.
  if (is_operator(old.kind)) {
    const auto& l = w->main->archi_copy.second;
    const auto it = std::find_if(l.begin(), l.end(), [&](const auto& r) { return r.name == old.name; });
    if (it == l.end()) return;
    archi_operator_add(w, g, true, {new_name, it->definition, it->position});
  } else {
    const auto& l = w->main->archi_copy.first;
    const auto it = std::find_if(l.begin(), l.end(), [&](const auto& r) { return r.name == old.name; });
    if (it == l.end()) return;
    archi_media_add(w, g, true, {new_name, it->definition, it->broadcast, it->position});
  }
}

void edge_paste(const window_ptr& w, canvas_graph& g, const Graph_ctk::edge_id& e) {
  try {
    // Puts the connection into the model first; the edge is drawn below only if that succeeded.
    // The ends are used as given, so they must already name the pasted vertices.
    connect(w, e.source, e.destination);
  } catch (const Failure&) {
    return;  // refused and shown; the other edges are pasted all the same
  }
  if (const auto c = connection_of(e.source, e.destination)) graph_connection_add(w, g, *c);
}

// Picks a free name close to the old one. With bus and bus_2 on the canvas, pasting bus_2 gives
// the base bus, which is taken, and then bus_1. If bus were free, the result would be bus itself.
std::string new_paste_name(const canvas_graph& g, const std::string& name) {
  auto taken = [&g](const std::string& n) {
    const auto it = g.vertices_by_name.find(n);
    // A name may keep an entry with no vertices left in it; such a name counts as free.
    return it != g.vertices_by_name.end() && !it->second.empty();
  };
  if (!taken(name)) return name;
  // The base: the name without a final "_" and digits.
  std::string base = name;
  const std::size_t underscore = name.rfind('_');
  // Only a suffix of digits alone is cut. A taken name such as a_b, or one that ends in an
  // underscore, is kept whole as the base, so a_b leads to a_b_1.
  if (underscore != std::string::npos && underscore + 1 < name.size() &&
      name.find_first_not_of("0123456789", underscore + 1) == std::string::npos)
    base = name.substr(0, underscore);
  if (!taken(base)) return base;
  // Ends because the canvas holds finitely many names. The smallest free number is used, so gaps
  // left by deleted vertices are filled again.
  for (std::int64_t i = 1;; ++i) {
    std::string n = base + "_" + std::to_string(i);
    if (!taken(n)) return n;
  }
}

// ---------------------------------------------------------------------------
// Automatic placement

void auto_position(const window_ptr& w, canvas_graph& g) {
  const auto [sx, sy] = Ihmcommon_ctk::autopos_step_box(w->toplevel);
  auto_position_with(w, g, {sx, sy});
}

void auto_position_with(const window_ptr&, canvas_graph& g, Graph_ctk::point steps) {
  // With both steps zero nothing is moved. A zero in one direction alone is passed on.
  if (steps.x == 0 && steps.y == 0) return;
  // Starts from the canvas point now under the window's top left corner, so the placement begins
  // in the part the user is looking at even when the canvas is scrolled.
  Graph_ctk::place_non_oriented(g, Graph_ctk::conv_window_canvas(g.canvas, 0, 0), steps);
  // Comes after the placement, so that the scrollable area is worked out from the vertices' new
  // positions.
  Graph_ctk::set_scrollregion(g.canvas);
}

}  // namespace Architecture_ctk
