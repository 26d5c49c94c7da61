// The edits of a classic algorithm window: references, own ports and
// dependences changed in the application model, and the change repeated
// on every open window that shows the same definition.
//
// References and dependences belong to one alternative of a conditioned
// definition: their change is repeated on the windows that show that
// alternative, since the others do not draw them. Own ports belong to every
// alternative and reach every window of the definition.
#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/coord.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/algorithm_ctk.hpp"

namespace Algorithm_ctk {

using Graph_ctk::canvas_graph;
using Types::dependence_class;
using Types::direction;

namespace {

Graph_ctk::port_direction canvas_direction(direction d) {
  switch (d) {
    case direction::In: return Graph_ctk::port_direction::In;
    case direction::Out: return Graph_ctk::port_direction::Out;
    case direction::InOut: return Graph_ctk::port_direction::InOut;
  }
  // Reached only by a value outside the three enumerators, which C++ allows an enum to hold; it is
  // then drawn as an input.
  return Graph_ctk::port_direction::In;
}

// The windows of the same definition showing the same alternative.
std::vector<Ihm_ctk::editor_window<algo_window>> same_alternative(const algo_window& w) {
  // Each entry pairs a window with its canvas, and w itself is among them when windows_of lists
  // it. A caller that must leave the requesting canvas alone therefore compares the graph
  // pointers, as algo_reference_delete and changetype do.
  std::vector<Ihm_ctk::editor_window<algo_window>> out;
  for (const auto& p : windows_of(*w.main, w.library, w.definition))
    if (p.first->condition_port == w.condition_port && p.first->condition_value == w.condition_value)
      out.push_back(p);
  return out;
}

// The content is looked up again at each call, for the one alternative that the window shows.
// Callers that loop over it keep the result in a local instead of calling this at each step.
Algorithm::definition_content displayed(const algo_window& w) {
  return Algorithm::get_def_cnd_content_from_id(w.library, w.definition, {w.condition_port, w.condition_value});
}

// The callback ends up in a port of the canvas itself, so it holds the canvas weakly: a shared
// pointer there would make the canvas keep itself alive. The canvas must already be owned by a
// shared_ptr, since shared_from_this throws otherwise.
Graph_ctk::check_connect_fn connector(const window_ptr& w, canvas_graph& g) {
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  return [w, weak](const Graph_ctk::port_id& s, const Graph_ctk::port_id& d, const Graph_ctk::etype& t) {
    if (auto gg = weak.lock()) connect(w, *gg, s, d, t.as<dependence_class>());
  };
}

Graph_ctk::port_spec canvas_port(const window_ptr& w, canvas_graph& g, const std::string& name, direction d) {
  return {name, canvas_direction(d), connector(w, g),
          {dependence_class::Strong_Precedence_Data, dependence_class::Precedence}};
}

// The ports are read from the called definition, not from the reference, so refreshing a reference
// vertex is enough to show a port added to or removed from that definition. Directions are passed
// on as they are, whereas graph_port_add reverses them for own ports.
std::vector<Graph_ctk::port_spec> reference_ports(const window_ptr& w, canvas_graph& g, const std::string& library,
                                                  const std::string& definition) {
  std::vector<Graph_ctk::port_spec> ports;
  for (const auto& p : Application::get_algo_definition(library, definition)->ports)
    ports.push_back(canvas_port(w, g, p->name, p->dir));
  return ports;
}

// The edges of the displayed dependences that the predicate keeps.
std::vector<Graph_ctk::edge_spec> edges_where(const algo_window& w,
                                              const std::function<bool(const Algorithm::dependence_content&)>& keep) {
  // One reading of the content serves both the dependences and the port list that edge_of_dpd
  // needs. The predicate sees the model's dependence, before its conversion to canvas names.
  const auto content = displayed(w);
  std::vector<Graph_ctk::edge_spec> out;
  for (const auto& d : content.dependences)
    if (keep(d)) out.push_back(edge_of_dpd(d, content.ports));
  return out;
}

Graph_ctk::point canvas_point(const Types::coord2d& c) {
  const auto [x, y] = Coord::pos_of_coord2d(c);
  return {x, y};
}

}  // namespace

std::string own_port_color(const algo_window& w, const std::string& port) {
  const auto D = Application::get_algo_definition(w.library, w.definition);
  return port_color(*D, condition_port_of(*D), port);
}

// While a batch lives, the window holds its references by name and its edges grouped by reference,
// and the refresh callback of a reference vertex takes its edges from there instead of scanning
// the dependences each time. A non-empty drawing_references is the sign that a batch is running: a
// nested batch finds it and does nothing. The tables are not updated by model changes, so
// references and dependences must not be edited during a batch.
drawing_batch::drawing_batch(algo_window& w) : w_(w) {
  if (!w.drawing_references.empty()) return;
  owner_ = true;
  const auto D = Application::get_algo_definition(w.library, w.definition);
  for (const auto& r : D->references) w.drawing_references.emplace(r->name, r);
  const auto content = displayed(w);
  for (const auto& d : content.dependences) {
    // An empty reference name marks a port of the definition itself. A dependence between two own
    // ports touches no reference, so it has no place in a table keyed by reference.
    if (d.source.reference.empty() && d.destination.reference.empty()) continue;
    const auto e = edge_of_dpd(d, content.ports);
    if (!d.source.reference.empty()) w.drawing_edges[d.source.reference].push_back(e);
    // A dependence from A to B is listed under both A and B, but one from A back to A only once;
    // without the second test A would get that edge twice on refresh.
    if (!d.destination.reference.empty() && d.destination.reference != d.source.reference)
      w.drawing_edges[d.destination.reference].push_back(e);
  }
}

// Only the batch that filled the tables empties them, so the end of a nested batch leaves the
// outer one's data in place. The window is held by reference and must outlive the batch.
drawing_batch::~drawing_batch() {
  if (!owner_) return;
  w_.drawing_references.clear();
  w_.drawing_edges.clear();
}

// ---------------------------------------------------------------------------
// References

void algo_reference_add(const window_ptr& w, canvas_graph&, const reference_creation& r, bool select) {
  w->main->changed();
  try {
    Algorithm::reference_add(w->library, w->definition,
                             {r.name, r.library, r.definition, r.arguments_values, window_condition(*w), r.position,
                              r.repetition, "", r.period, r.abstract});
    // The windows are drawn from what the model stored, read back by name, not from the request.
    // If the model refuses the reference with a Message_exception, control goes straight to the
    // handler and no window draws it.
    const auto content = Algorithm::get_rfc_content_from_id(w->library, w->definition, r.name);
    for (const auto& [win, graph] : same_alternative(*w)) graph_reference_add(win, *graph, content, select);
  } catch (const Message_exception& e) {
    Ihmcommon_ctk::error_message(*w->main, e.msg());
  }
}

// Only the canvas changes here; the reference must already be in the model. The vertex carries
// callbacks that lead back to it: a move or a deletion is written to the model, and a refresh asks
// for the current ports and edges. They hold the canvas weakly, because the canvas stores them.
void graph_reference_add(const window_ptr& w, canvas_graph& g, const Algorithm::reference_content& r, bool select) {
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  const std::string name = r.name;
  Graph_ctk::vertex_params v{
      .name = name,
      .kind = vertex_kind::Reference,
      .position = canvas_point(r.position),
      .select = select,
      .special_tags = {Graph_ctk::movable, Graph_ctk::zoomable},
      .ports = reference_ports(w, g, r.library, r.definition),
      .draw =
          [w, weak](const std::string& n, const std::string& tag, Graph_ctk::point at) {
            auto gg = weak.lock();
            if (!gg) return Graph_ctk::item_ids{};
            return reference_draw(w, *gg, n, tag, at);
          },
      .on_enter = [w](const std::string& n, const Graph_ctk::vtype&) { algo_info_change(*w, Info_reference{n}); },
      .on_leave = [w](const std::string&, const Graph_ctk::vtype&) { algo_info_change(*w, Info_definition{}); },
      .on_select =
          [w, weak](const std::string&, const Graph_ctk::vtype&) {
            if (auto gg = weak.lock()) algo_menus_update(w, *gg);
          },
      .on_move =
          [w](const std::string& n, Graph_ctk::point delta) {
            // A move that ends where it began must not mark the application as changed. The model
            // receives the displacement, not the new position.
            if (delta.x == 0 && delta.y == 0) return;
            w->main->changed();
            Algorithm::ref_move(w->library, w->definition, n, {delta.x, delta.y});
          },
      .on_delete =
          [w, weak](const std::string& n) {
            if (auto gg = weak.lock()) algo_reference_delete(w, *gg, n);
          },
      .on_refresh =
          [w, weak](const std::string& n, const Graph_ctk::vtype&)
          -> std::pair<std::vector<Graph_ctk::port_spec>, std::vector<Graph_ctk::edge_spec>> {
        auto gg = weak.lock();
        if (!gg) return {};
        // The name is the callback's argument and not a captured value, so that a renamed vertex
        // is looked up under its present name.
        const auto called = reference_record(*w, n)->definition;
        auto ports = reference_ports(w, *gg, called->library, called->name);
        // With a batch running the edges come from its table, and a reference without an entry has
        // none. This branch and the scan below must select the same edges: those with the
        // reference at either end.
        if (!w->drawing_references.empty()) {
          auto it = w->drawing_edges.find(n);
          return {std::move(ports), it == w->drawing_edges.end() ? std::vector<Graph_ctk::edge_spec>{} : it->second};
        }
        return {std::move(ports), edges_where(*w, [&](const Algorithm::dependence_content& d) {
                  return d.source.reference == n || d.destination.reference == n;
                })};
      },
  };
  Graph_ctk::vertex_create(g, v);
}

void algo_reference_delete(const window_ptr& w, canvas_graph& g, const std::string& reference) {
  w->main->changed();
  Algorithm::ref_delete(w->library, w->definition, reference);
  // The requesting canvas is skipped because its own deletion is what led here through on_delete;
  // only the other windows still have the vertex to remove. The existence test passes over a
  // canvas that does not draw this reference.
  for (const auto& [win, graph] : same_alternative(*w))
    if (graph.get() != &g && Graph_ctk::exists_vertex(*graph, {reference, vertex_kind::Reference}))
      Graph_ctk::vertex_remove(*graph, Graph_ctk::find_vertex(*graph, reference));
}

// ---------------------------------------------------------------------------
// Own ports

void algo_port_add_io(const window_ptr& w, canvas_graph& g, bool select, const std::string& symbol,
                      const std::string& type_name, const Symbolic::expression& size, const std::string& name) {
  // Each branch either sets the direction or throws, so it is never read unset. "?" is an input,
  // "!" an output, and "&", "?!" and "!?" all mean both.
  direction d;
  if (symbol == "?")
    d = direction::In;
  else if (symbol == "!")
    d = direction::Out;
  else if (symbol == "&" || symbol == "?!" || symbol == "!?")
    d = direction::InOut;
  else
    throw Failure("Algorithm_ctk.algo_port_add_io");
  // A definition that cannot take a port of this direction is left as it is, with no message from
  // here.
  if (!algo_can_have_port(w->library, w->definition, d)) return;
  const std::int64_t h = line_height() + 14;
  const std::int64_t width = Ihmcommon_ctk::get_text_width(name) + 13;
  std::vector<std::pair<std::int64_t, std::int64_t>> placed;
  // Only data ports of the same direction that have a two-dimensional position guide the
  // placement; precedence ports and ports placed otherwise are ignored.
  for (const auto& p : Application::get_algo_definition(w->library, w->definition)->ports)
    if (p->dir == d && !Port::is_precedence_port(p))
      if (const auto* c = std::get_if<Types::Coord2d>(&p->position)) placed.emplace_back(c->x, c->y);
  std::int64_t x = 0, y = 8;
  // The new port goes one step below the lowest of its kind, aligned with the leftmost input or
  // the rightmost output. With inputs at (10, 8) and (6, 40) and a step h of 30, x becomes 6 and y
  // becomes 70. For an input-output port, x is passed through middle with each further port in
  // turn, so the order of the ports can matter.
  if (!placed.empty()) {
    x = placed.front().first;
    std::int64_t top = placed.front().second;
    for (const auto& [px, py] : placed) {
      if (d == direction::In) x = std::min(x, px);
      if (d == direction::Out) x = std::max(x, px);
      top = std::max(top, py);
    }
    if (d == direction::InOut)
      for (std::size_t i = 1; i < placed.size(); ++i) x = middle(x, placed[i].first);
    y = top + h;
  } else {
    // The first port of its direction goes to the left edge, the right edge or the centre. On a
    // canvas 400 wide with a width of 73, an input gets x = 8, an output 327 and an input-output
    // port 163, all at y = 8.
    const std::int64_t cw = w->canvas_size.first;
    x = d == direction::In ? 8 : d == direction::Out ? cw - width : (cw - width) / 2;
  }
  const Graph_ctk::point at = Graph_ctk::conv_window_canvas(g.canvas, x, y);
  auto p = std::make_shared<Types::port>(
      Types::port{name, d, type_name, size, Types::port_class::Data_Port, 0, Types::Coord2d{at.x, at.y}, 0});
  algo_port_add(w, g, p, select);
  w->main->changed();
}

void algo_port_add(const window_ptr& w, canvas_graph&, const Types::port_ptr& p, bool select) {
  try {
    Algorithm::port_add(Application::get_algo_definition(w->library, w->definition), p);
    // Every open algorithm window is visited, not just those of this definition: a window that
    // refers to the definition draws its ports on the reference vertex, so that vertex has to be
    // refreshed. A refusal by port_add skips the whole loop.
    for (const auto& [win, graph] : w->main->algo_windows) {
      if (win->library == w->library && win->definition == w->definition)
        graph_port_add(win, *graph, own_port_color(*win, p->name), select, p);
      else
        reference_graph_refresh(win, *graph, w->library, w->definition);
    }
  } catch (const Message_exception& e) {
    Ihmcommon_ctk::error_message(*w->main, e.msg());
  }
}

void graph_port_add(const window_ptr& w, canvas_graph& g, const std::string& colour, bool select,
                    const Types::port_ptr& p) {
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  // Inside its own definition a port acts the other way round: an input supplies data to the body,
  // so its vertex has an outgoing connector, and an output has an incoming one. Only the connector
  // is reversed; the vertex name still carries the port's real direction, which port_of_vport
  // gives back to the callbacks.
  const direction drawn =
      p->dir == direction::In ? direction::Out : p->dir == direction::Out ? direction::In : direction::InOut;
  const std::string port_name = p->name;
  const bool connectors_only = Port::is_precedence_port(p);
  Graph_ctk::vertex_params v{
      .name = vport_of_port(p->name, p->dir),
      .kind = vertex_kind::Port,
      .position = canvas_point(p->position),
      .select = select,
      .special_tags = {Graph_ctk::movable, Graph_ctk::zoomable},
      .ports = {canvas_port(w, g, "p", drawn)},
      .draw =
          [w, weak, colour, connectors_only](const std::string& n, const std::string& tag, Graph_ctk::point at) {
            auto gg = weak.lock();
            if (!gg) return Graph_ctk::item_ids{};
            return port_draw(w, *gg, colour, connectors_only, n, tag, at);
          },
      .on_enter =
          [w](const std::string& n, const Graph_ctk::vtype&) {
            const auto [name, d] = port_of_vport(n);
            algo_info_change(*w, Info_port{name, d});
          },
      .on_leave = [w](const std::string&, const Graph_ctk::vtype&) { algo_info_change(*w, Info_definition{}); },
      .on_move =
          [w](const std::string& n, Graph_ctk::point delta) {
            if (delta.x == 0 && delta.y == 0) return;
            w->main->changed();
            const auto [name, d] = port_of_vport(n);
            Algorithm::port_move(w->library, w->definition, name, d, {delta.x, delta.y});
          },
      .on_delete = [w](const std::string& n) { algo_port_delete(w, n); },
      .on_refresh =
          [w, weak, drawn, port_name](const std::string&, const Graph_ctk::vtype&)
          -> std::pair<std::vector<Graph_ctk::port_spec>, std::vector<Graph_ctk::edge_spec>> {
        auto gg = weak.lock();
        if (!gg) return {};
        // The empty reference is what tells an own port from a reference's port of the same name.
        // For an own port "i", a dependence from "i" to A.x is kept, while one from A.i to B.x is
        // not.
        return {{canvas_port(w, *gg, "p", drawn)}, edges_where(*w, [&](const Algorithm::dependence_content& d) {
                  return (d.source.reference.empty() && d.source.port == port_name) ||
                         (d.destination.reference.empty() && d.destination.port == port_name);
                })};
      },
  };
  Graph_ctk::vertex_create(g, v);
}

void algo_port_delete(const window_ptr& w, const std::string& vertex) {
  w->main->changed();
  const auto [name, d] = port_of_vport(vertex);
  Algorithm::port_delete(w->library, w->definition, name, d);
  // The loop runs over a copy of the list, so it stays valid, with its windows and canvases alive,
  // even if removing a vertex leads to a change of the list itself.
  auto windows = w->main->algo_windows;
  for (const auto& [win, graph] : windows) {
    if (win->library == w->library && win->definition == w->definition) {
      // The window where the deletion began is not skipped here, so the vertex is looked for
      // first: it may already be gone from a canvas.
      if (Graph_ctk::exists_vertex(*graph, {vertex, vertex_kind::Port}))
        Graph_ctk::vertex_remove(*graph, Graph_ctk::find_vertex(*graph, vertex));
    } else {
      reference_graph_refresh(win, *graph, w->library, w->definition);
    }
  }
}

// ---------------------------------------------------------------------------
// Dependences

void connect(const window_ptr& w, canvas_graph&, const Graph_ctk::port_id& source,
             const Graph_ctk::port_id& destination, dependence_class c) {
  w->main->changed();
  const auto s = port_of_portid(source.vertex, source.kind, source.port);
  const auto d = port_of_portid(destination.vertex, destination.kind, destination.port);
  try {
    // A Basic::Warning is caught in the inner block so that control goes on to draw the edge. A
    // Message_exception means that the dependence was refused: it leaves the outer block without
    // drawing anything.
    try {
      for (const auto& warning : Algorithm::dependence_add(w->library, w->definition, {s, d, c, window_condition(*w)},
                                                           false))
        Ihmcommon_ctk::error_message(*w->main, warning);
    } catch (const Basic::Warning& e) {
      Ihmcommon_ctk::error_message(*w->main, I18n::transl("Warning") + " " + e.msg());
    }
    // The requesting window gets its edge from this loop too, as no canvas is skipped, unlike in
    // changetype.
    for (const auto& [win, graph] : same_alternative(*w))
      Graph_ctk::edge_create_from_etype(*graph,
                                        {source.vertex, source.port, destination.vertex, destination.port, c});
  } catch (const Message_exception& e) {
    Ihmcommon_ctk::error_message(*w->main, e.msg());
    // The user has already seen the message; the Failure tells the calling canvas code that no
    // connection was made.
    throw Failure(e.msg());
  }
}

void graph_dependence_add(const window_ptr& w, canvas_graph& g, const Algorithm::dependence_content& d) {
  Graph_ctk::edge_create_from_etype(g, edge_of_dpd(d, Application::get_algo_definition(w->library, w->definition)->ports));
}

// No edge is added to the model or the canvas here. The result describes how edges of class c are
// drawn and what their events do: deletion goes to algo_edge_delete and a change of class to
// changetype, each of which updates the model and the other windows.
std::optional<Graph_ctk::edge_descriptor> algo_edge_add(const window_ptr& w, canvas_graph& g, dependence_class c) {
  std::weak_ptr<canvas_graph> weak = g.shared_from_this();
  Graph_ctk::edge_descriptor e;
  e.special_tags = {Graph_ctk::zoomable};
  e.draw = dependence_draw_etype(c, w);
  e.on_enter = [w](const Graph_ctk::edge_id& id) {
    algo_info_change(*w, Info_dependence{id.source, id.destination, id.type.as<dependence_class>()});
  };
  e.on_leave = [w](const Graph_ctk::edge_id&) { algo_info_change(*w, Info_definition{}); };
  // Selecting an edge does nothing, whereas selecting a reference updates the menus.
  e.on_select = [](const Graph_ctk::edge_id&) {};
  e.on_delete = [w, weak](const Graph_ctk::edge_id& id) {
    if (auto gg = weak.lock()) algo_edge_delete(w, *gg, id.source, id.destination);
  };
  e.on_change_type = [w, weak](const Graph_ctk::edge_id& id, const Graph_ctk::etype& t) {
    if (auto gg = weak.lock()) changetype(w, *gg, id, t.as<dependence_class>());
  };
  e.extra = infostr(c);
  return e;
}

void changetype(const window_ptr& w, canvas_graph& g, const Graph_ctk::edge_id& edge, dependence_class c) {
  w->main->changed();
  const auto s = port_of_portid(edge.source.vertex, edge.source.kind, edge.source.port);
  const auto d = port_of_portid(edge.destination.vertex, edge.destination.kind, edge.destination.port);
  const auto old = edge.type.as<dependence_class>();
  const auto cond = window_condition(*w);
  // A change of class is a deletion followed by an addition with the same ends and condition. The
  // old class is saved beforehand because, from here until the addition succeeds, the model has no
  // such dependence and the handler below needs the class to restore it.
  Algorithm::dependence_delete(w->library, w->definition, s, d, Algorithm::get_cnd_content(cond));
  try {
    try {
      for (const auto& warning : Algorithm::dependence_add(w->library, w->definition, {s, d, c, cond}, false))
        Ihmcommon_ctk::error_message(*w->main, warning);
    } catch (const Basic::Warning& e) {
      Ihmcommon_ctk::error_message(*w->main, I18n::transl("Warning") + " " + e.msg());
    }
  } catch (const Message_exception& e) {
    // The dependence was there a moment ago: it goes back as it was, and
    // the failure keeps the canvas's edge at its old class.
    Algorithm::dependence_add(w->library, w->definition, {s, d, old, cond}, true);
    Ihmcommon_ctk::error_message(*w->main, e.msg());
    throw Failure(e.msg());
  }
  // The other windows of the alternative draw the edge with its new class.
  for (const auto& [win, graph] : same_alternative(*w)) {
    // The requesting canvas changes its own edge when this callback returns normally, so repeating
    // the change on it here would handle the edge twice.
    if (graph.get() == &g) continue;
    const auto& src = edge.source;
    const auto& dst = edge.destination;
    // The removal names the two ends but no class, so it has to come before the creation;
    // afterwards it could no longer tell the new edge from the old one.
    Graph_ctk::edge_remove_graph(*graph, src.vertex, src.port, dst.vertex, dst.port);
    Graph_ctk::edge_create_from_etype(*graph, {src.vertex, src.port, dst.vertex, dst.port, c});
  }
}

void algo_edge_delete(const window_ptr& w, canvas_graph& g, const Graph_ctk::port_id& source,
                      const Graph_ctk::port_id& destination) {
  w->main->changed();
  const auto s = port_of_portid(source.vertex, source.kind, source.port);
  const auto d = port_of_portid(destination.vertex, destination.kind, destination.port);
  Algorithm::dependence_delete(w->library, w->definition, s, d, Algorithm::get_cnd_content(window_condition(*w)));
  // The requesting canvas is not skipped, so its edge is removed here as well, and it is then
  // refreshed as a whole.
  for (const auto& [win, graph] : same_alternative(*w))
    Graph_ctk::edge_remove_graph(*graph, source.vertex, source.port, destination.vertex, destination.port);
  Graph_ctk::refresh(g);
}

// ---------------------------------------------------------------------------
// Renaming and refreshing

void graph_reference_rename(const window_ptr& w, const std::string& old_name, const std::string& new_name) {
  // All alternatives are searched, and the existence test picks the canvases that draw the
  // reference. The model must already hold the new name: the refresh runs after the vertex is
  // renamed, and its callback looks the reference up by that name.
  for (const auto& [win, graph] : windows_of(*w->main, w->library, w->definition)) {
    if (!Graph_ctk::exists_vertex(*graph, {old_name, vertex_kind::Reference})) continue;
    Graph_ctk::rename_vertex(*graph, old_name, new_name);
    Graph_ctk::vertex_refresh(*graph, Graph_ctk::find_vertex(*graph, new_name));
  }
}

void graph_port_rename(const window_ptr& w, const std::string& old_name, direction d, const std::string& new_name) {
  const std::string old_vertex = vport_of_port(old_name, d);
  const std::string new_vertex = vport_of_port(new_name, d);
  // The refresh is asked for under the new name, while the action renames the vertex just before
  // it is looked up. Renaming input "i" to "j" thus turns the vertex of "i" into that of "j",
  // which is then found and refreshed. Windows of other definitions do not run the action; they
  // only refresh their references to this one.
  graph_port_refresh(w, new_name, d, [&](canvas_graph& graph) {
    if (Graph_ctk::exists_vertex(graph, {old_vertex, vertex_kind::Port}))
      Graph_ctk::rename_vertex(graph, old_vertex, new_vertex);
  });
  // The dependences are searched by the new name, so the model must have been renamed before this
  // function is called.
  connected_references_refresh(w, new_name);
}

void graph_port_refresh(const window_ptr& w, const std::string& name, direction d,
                        const std::function<void(canvas_graph&)>& action) {
  const std::string vertex = vport_of_port(name, d);
  for (const auto& [win, graph] : w->main->algo_windows) {
    if (win->library == w->library && win->definition == w->definition) {
      // The action runs on each canvas of the definition, whether or not the vertex exists there,
      // and before the lookup, so it may create the name that the lookup needs. It must not be an
      // empty function, since calling one throws.
      action(*graph);
      if (Graph_ctk::exists_vertex(*graph, {vertex, vertex_kind::Port}))
        Graph_ctk::vertex_refresh(*graph, Graph_ctk::find_vertex(*graph, vertex));
    } else {
      reference_graph_refresh(win, *graph, w->library, w->definition);
    }
  }
}

void connected_references_refresh(const window_ptr& w, const std::string& port) {
  for (const auto& [win, graph] : windows_of(*w->main, w->library, w->definition)) {
    // Each window is matched against the dependences of its own alternative, so the same port can
    // lead to different vertices in different windows.
    const auto content = displayed(*win);
    for (const auto& dep : content.dependences) {
      const bool at_port = (dep.source.reference.empty() && dep.source.port == port) ||
                           (dep.destination.reference.empty() && dep.destination.port == port);
      if (!at_port) continue;
      const auto e = edge_of_dpd(dep, content.ports);
      // Both ends are refreshed, the own port's vertex included. For a dependence from own port
      // "i" to A.x these are the vertex of "i" and A. A vertex shared by several dependences is
      // refreshed once for each of them.
      for (const auto& n : {e.source_vertex, e.destination_vertex})
        if (graph->vertices_by_name.contains(n)) Graph_ctk::vertex_refresh(*graph, Graph_ctk::find_vertex(*graph, n));
    }
  }
}

void reference_graph_refresh(const window_ptr& w, canvas_graph& g, const std::string& library,
                             const std::string& definition) {
  // The batch lets all the refreshes below share one table of edges. It needs a name: an unnamed
  // temporary would be destroyed at the end of this statement, emptying the tables before the loop
  // starts.
  const drawing_batch batch(*w);
  // A definition can be referred to several times in one window, so the loop goes on after a
  // match. References that the canvas does not draw are passed over.
  for (const auto& r : displayed(*w).references)
    if (r.library == library && r.definition == definition &&
        Graph_ctk::exists_vertex(g, {r.name, vertex_kind::Reference}))
      Graph_ctk::vertex_refresh(g, Graph_ctk::find_vertex(g, r.name));
}

}  // namespace Algorithm_ctk
