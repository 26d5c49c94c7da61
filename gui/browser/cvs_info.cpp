/*
 * Ties the items of a Tk canvas to the model objects they show, and builds selection and moves on
 * that link. An object is named by a string key, a fixed-length prefix followed by ids, which
 * serves as canvas tag, as selection entry and as index into the registries; a key can be turned
 * back into its object only after register_ref and register_port have recorded its parts. select
 * and unselect_all change the selection and then recompute items_to_move, on which move_selection
 * relies to shift items, stored positions and line ends. Operations over many objects read the
 * canvas once with scan_items and then work by item id.
 */
#include "gui/browser/cvs_info.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "common/failure.hpp"
#include "common/reference.hpp"
#include "common/utils.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/tcltk.hpp"

namespace Cvs_info {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// The window's ports count as vertices along with references; an edge key gives false, so lines
// are never moved as objects of their own.
bool is_vertex_key(std::string_view key) { return starts_with(key, port_prefix) || starts_with(key, ref_prefix); }

std::string concat(const char* prefix, std::string_view rest) { return std::string(prefix).append(rest); }

// A canvas coordinate truncated toward zero; a value no integer holds is
// refused.
std::int64_t truncate(double x) {
  // The bound lies just under 2^63, about 9.22e18, because converting a double outside the
  // integer's range is undefined behaviour; the finiteness test is needed since a NaN would pass
  // the comparison. Accepted values lose their fraction: 12.9 gives 12 and -12.9 gives -12.
  if (!std::isfinite(x) || std::fabs(x) >= 9.0e18)
    throw Invalid_argument("Cvs_info.canvas_coords_get: coordinate out of range");
  return static_cast<std::int64_t>(x);
}

// The items of the canvas with their tags, in display order, and for each
// tag the positions of the items carrying it, in display order. Read by one
// Tcl evaluation: one search by tag per object would scan the whole canvas
// each time.
struct canvas_items {
  // ids and tags run in parallel: position p in one describes the same item as position p in the
  // other, and with_tag stores such positions rather than Tk ids.
  std::vector<std::string> ids;
  std::vector<std::vector<std::string>> tags;
  std::unordered_map<std::string, std::vector<std::size_t>> with_tag;

  const std::vector<std::size_t>& carrying(const std::string& tag) const {
    // An unknown tag yields this shared empty vector, so that the function can return a reference
    // in both cases and callers can loop without a test.
    static const std::vector<std::size_t> none;
    const auto it = with_tag.find(tag);
    return it == with_tag.end() ? none : it->second;
  }
  // The first tag of the item at the position longer than 6 characters that
  // starts with the prefix, if any.
  const std::string* tag_with_prefix(std::size_t pos, std::string_view prefix) const {
    for (const std::string& t : tags[pos])
      if (t.size() > prefix_length && starts_with(t, prefix)) return &t;
    // Null means that no tag matched. Otherwise the pointer leads into this scan and is valid only
    // as long as the scan lives.
    return nullptr;
  }
};

// The result is a snapshot: items created or deleted afterwards, and tags added later, do not show
// in it, so a scan must be taken after the changes it has to reflect.
canvas_items scan_items(const cvs_info& info) {
  static const std::string read_all =
      "{c} {set r {}; foreach i [$c find all] {lappend r $i [$c gettags $i]}; return $r}";
  const std::vector<Tcltk::obj> flat = Tcltk::call_obj("apply", read_all, info.canvas).elements();
  canvas_items out;
  out.ids.reserve(flat.size() / 2);
  out.tags.reserve(flat.size() / 2);
  // The script returns ids and tag lists in turn. For item 4 tagged a and item 9 tagged a and b
  // the list has four elements, ids becomes 4, 9, and with_tag maps a to positions 0, 1 and b to
  // position 1.
  for (std::size_t k = 0; k + 1 < flat.size(); k += 2) {
    const std::size_t pos = out.ids.size();
    out.ids.push_back(flat[k].str());
    out.tags.push_back(flat[k + 1].strings());
    for (const std::string& t : out.tags.back()) out.with_tag[t].push_back(pos);
  }
  return out;
}

// Adds the tag to the items named by their ids, in one Tcl evaluation.
void tag_items(const cvs_info& info, const char* tag, const std::vector<std::string>& ids) {
  static const std::string add_all = "{c t ids} {foreach i $ids {$c addtag $t withtag $i}}";
  if (!ids.empty()) Tcltk::call("apply", add_all, info.canvas, tag, ids);
}

// The tag of the item that starts with the prefix, if any.
std::optional<std::string> tag_with_prefix(const cvs_info& info, std::string_view prefix, const std::string& item) {
  // The list is a temporary kept alive by the loop and owned by nobody else, so the matching tag
  // can be moved out instead of copied.
  for (std::string& t : Tcltk::call_list(info.canvas, "gettags", item))
    if (t.size() > prefix_length && starts_with(t, prefix)) return std::move(t);
  return std::nullopt;
}

// Tags the items of the key (found in the scan) as selected, adds the key
// to the selection and draws its marker.
void select_key(cvs_info& info, const canvas_items& items, const std::string& key) {
  std::vector<std::string> ids;
  for (std::size_t pos : items.carrying(key)) ids.push_back(items.ids[pos]);
  tag_items(info, selected_tag, ids);
  info.selection.insert(key);
  // The marker operation finds the ids here and need not search the canvas for the key. They are
  // cleared right after the call, since they belong to this key and would misplace the marker of
  // the next one.
  info.marked_items = std::move(ids);
  draw_marker_hook()(info, key);
  info.marked_items.clear();
}

// A stored position moved by d; a result out of range is refused before
// anything is written.
std::int64_t shifted(std::int64_t v, std::int64_t d) {
  std::int64_t r = 0;
  // The builtin reports overflow instead of performing it, as a signed addition that overflows is
  // undefined behaviour.
  if (__builtin_add_overflow(v, d, &r)) throw Utils::Math::Integer_overflow();
  return r;
}

void set_line(const cvs_info& info, const std::string& tag, const line& l) {
  Tcltk::call(info.canvas, "coords", tag, l.first.first, l.first.second, l.second.first, l.second.second);
}

// The four coordinates of the item, named in a refusal by `name`.
std::array<std::int64_t, 4> four_coords(const cvs_info& info, const std::string& item, const std::string& name) {
  const std::vector<std::int64_t> c = canvas_coords_get(info, item);
  // Tk answers an empty list for a tag or id that matches no item, so a line that has disappeared
  // is refused here with 0 coordinates rather than read past the end.
  if (c.size() != 4)
    throw Invalid_argument("Cvs_info.get_line_or_rect_coords: " + name + " has " + std::to_string(c.size()) +
                           " coordinates, not 4");
  return {c[0], c[1], c[2], c[3]};
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and accessors

std::shared_ptr<cvs_info> create(std::string_view toplevel, std::string_view canvas,
                                 Notebook::cond_notebook cond_notebook,
                                 std::shared_ptr<Def_picker::def_picker> def_picker,
                                 std::shared_ptr<Error::err_printer> err_printer,
                                 std::shared_ptr<Napp_v::t> application, std::shared_ptr<Browser::browser> browser,
                                 std::shared_ptr<Graphic_tools::graphic_context> graphic_context) {
  auto info = std::make_shared<cvs_info>();
  // A tag of its own for each window lets activate and deactivate switch the editing bindings of
  // one canvas without touching those of another.
  info->bind_tag = Graphic_tools::unique_name();
  info->toplevel = toplevel;
  info->canvas = canvas;
  info->cond_notebook = std::move(cond_notebook);
  info->def_picker = std::move(def_picker);
  info->err_printer = std::move(err_printer);
  info->application = std::move(application);
  info->browser = std::move(browser);
  // A placeholder until the window supplies the real callback; a call made too early fails with a
  // clear message instead of calling an empty function.
  info->refresh_properties = [](Browser::browse_kind) {
    throw Failure("Cvs_info: refresh_properties called before the window installed it");
  };
  info->graphic_context = std::move(graphic_context);
  // The window binds its editing bindings on the tag with the toplevel as
  // owner (`Graphic_tools::bind_on_tag`), which releases their callbacks;
  // the tag's Tk bindings go with the window too.
  Tcltk::on_destroy(toplevel, [tag = info->bind_tag] {
    // The callback captures the tag by value and not the info, so it does not keep the window
    // state alive. Binding an event to the empty script is Tk's way to remove the binding.
    for (const std::string& event : Tcltk::call_list("bind", tag)) Tcltk::call("bind", tag, event, "");
  });
  return info;
}

// The visible definition is asked of the browser at each call and not stored here, so these
// accessors follow a change of view by themselves; do not keep their results across one.
definition& current_def(const cvs_info& info) { return Browser::get_visible_def(*info.browser).def; }
Definition::opt_cond get_condition(const cvs_info& info) { return Browser::get_visible_def(*info.browser).cond; }
Definition::def_body& current_impl(const cvs_info& info) {
  const Browser::visible_def v = Browser::get_visible_def(*info.browser);
  return Definition::get_impl(v.cond, v.def);
}

std::function<void(cvs_info&, const std::string&)>& draw_marker_hook() {
  // The static is built on first use, so the hook can be assigned from start-up code in another
  // source file whatever the order of initialisation. It is returned by reference for that
  // assignment, and is shared by all windows.
  static std::function<void(cvs_info&, const std::string&)> hook = [](cvs_info&, const std::string&) {
    throw Failure("Cvs_info: a selection marker was asked for before the drawing installed its marker operation");
  };
  return hook;
}

// ---------------------------------------------------------------------------
// Tags

std::string ref_id_str(const vertex& v) { return concat(ref_prefix, Reference::get_string_id(v)); }
std::string ref_id_tag(const vertex& v) { return ref_id_str(v); }
// With a vertex of id 12 and a port of id 7 the key is the prefix followed by "12@7"; a port of
// the window's own definition has no vertex and gives the prefix followed by "7". parse_port_tag
// tells the two apart by the part before "@".
std::string port_id_str(const std::optional<vertex>& v, const nport& p) {
  std::string key = port_prefix;
  if (v) key += Reference::get_string_id(*v) + "@";
  return key + Nport::get_string_id(p);
}
std::string port_id_tag(const std::optional<vertex>& v, const nport& p) { return port_id_str(v, p); }
// Both port keys go in whole, with their prefixes, so that parse_edge_tag can hand each half to
// parse_port_tag unchanged after cutting at ">".
std::string edge_id_str(std::string_view src_port_key, std::string_view dst_port_key) {
  return concat(edge_prefix, src_port_key).append(">").append(dst_port_key);
}
std::string edge_id_tag(std::string_view src_port_key, std::string_view dst_port_key) {
  return edge_id_str(src_port_key, dst_port_key);
}
std::string vertex_id_str(std::string_view key) { return concat(vertex_prefix, key); }
std::string select_id_str(std::string_view key) { return concat(select_prefix, key); }
// This and the handle functions take the port key without its prefix, as strip_prefix returns it;
// a full key would give a tag with two prefixes.
std::string rect_id_str(std::string_view port_key_rest) { return concat(rect_prefix, port_key_rest); }
std::string handle_id_str(std::string_view port_key_rest) { return concat(handle_prefix, port_key_rest); }
std::string handle_id_tag(std::string_view port_key_rest) { return handle_id_str(port_key_rest); }
std::string marker_id_str(std::string_view key) { return concat(marker_prefix, key); }
std::string marker_id_tag(std::string_view key) { return marker_id_str(key); }
std::string inedge_id_str(std::string_view key) { return concat(inedge_prefix, key); }
std::string inedge_id_tag(std::string_view key) { return inedge_id_str(key); }
std::string outedge_id_str(std::string_view key) { return concat(outedge_prefix, key); }
std::string outedge_id_tag(std::string_view key) { return outedge_id_str(key); }
std::string get_prefix(std::string_view tag) { return std::string(tag.substr(0, prefix_length)); }
std::string strip_prefix(std::string_view tag) {
  // A tag no longer than the prefix gives an empty string; the test also keeps substr from
  // throwing on a shorter one.
  return tag.size() <= prefix_length ? std::string() : std::string(tag.substr(prefix_length));
}

// ---------------------------------------------------------------------------
// Registries and parsing

void register_ref(cvs_info& info, const vertex& v) { info.ref_registry[ref_id_str(v)] = v; }
void register_port(cvs_info& info, const std::optional<vertex>& v, const nport& p) {
  // Only the port is stored, although the key names the vertex too. parse_port_tag recovers the
  // vertex from the reference registry, so the reference has to be registered as well. Registering
  // a key again replaces its entry.
  info.port_registry[port_id_str(v, p)] = p;
}

vertex find_ref(const cvs_info& info, const std::string& key) {
  const auto it = info.ref_registry.find(key);
  if (it == info.ref_registry.end()) throw Not_found();
  return it->second;
}

nport find_port(const cvs_info& info, const std::string& key) {
  const auto it = info.port_registry.find(key);
  if (it == info.port_registry.end()) throw Not_found();
  return it->second;
}

std::pair<vertex, nport> parse_port_tag(const cvs_info& info, const std::string& key) {
  const nport p = find_port(info, key);
  // The split is expected to leave the first part empty when there is no "@", which marks a port
  // of the window's own definition. That port is attached to the body: datap for an input, datac
  // for any other direction, InOut included.
  const auto [vertex_part, port_part] = Utils::split_string_at_char(strip_prefix(key), '@');
  if (!vertex_part.empty()) return {find_ref(info, concat(ref_prefix, vertex_part)), p};
  Definition::def_body& body = current_impl(info);
  return {Nport::get_dir(p) == Nport::nport_dir::In ? Reference::datap(body) : Reference::datac(body), p};
}

dependence parse_edge_tag(const cvs_info& info, const std::string& key) {
  const auto [src, dst] = Utils::split_string_at_char(strip_prefix(key), '>');
  const auto [u, p] = parse_port_tag(info, src);
  const auto [w, q] = parse_port_tag(info, dst);
  // The two ends alone do not settle the lookup: the dependence is searched under the condition
  // now shown, so a key taken from one condition tab should not be parsed under another.
  return Definition::find_dependence(u, p, w, q, get_condition(info), current_def(info));
}

std::string find_tag_by_prefix(std::string_view prefix, const std::optional<std::string>& item, const cvs_info& info) {
  // Without an item the search uses "current", the tag Tk itself keeps on the topmost item under
  // the mouse pointer; this form is meant for event handlers.
  std::optional<std::string> t = tag_with_prefix(info, prefix, item.value_or("current"));
  if (!t) throw Not_found();
  return *t;
}
std::string find_ref_tag(const cvs_info& info, const std::optional<std::string>& item) {
  return find_tag_by_prefix(ref_prefix, item, info);
}
std::string find_port_tag(const cvs_info& info, const std::optional<std::string>& item) {
  return find_tag_by_prefix(port_prefix, item, info);
}
std::string find_vertex_tag(const cvs_info& info, const std::optional<std::string>& item) {
  return find_tag_by_prefix(vertex_prefix, item, info);
}
std::string find_edge_tag(const cvs_info& info, const std::optional<std::string>& item) {
  return find_tag_by_prefix(edge_prefix, item, info);
}
std::string find_select_tag(const cvs_info& info, const std::optional<std::string>& item) {
  return find_tag_by_prefix(select_prefix, item, info);
}

std::string port_color_from_object(const nport& p, const definition& d) {
  // The order of the tests decides for a port that meets several: precedence comes before
  // conditioning, and conditioning before InOut.
  if (Nport::is_precedence(p)) return "black";
  if (Definition::is_conditioning_port(p, d)) return "Khaki";
  if (Nport::get_dir(p) == Nport::nport_dir::InOut) return "LightPink";
  return "white";
}

std::string port_color_from_tag(const cvs_info& info, const std::string& key) {
  const auto [v, p] = parse_port_tag(info, key);
  // The conditioning test needs the definition that declares the port: the referenced one for a
  // port of a call, the window's own otherwise.
  return port_color_from_object(p, v.is_call() ? Reference::get_def(v) : current_def(info));
}

// ---------------------------------------------------------------------------
// Selection

void select(cvs_info& info, bool replace, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
  if (replace) unselect_all_internal(info);
  // A rectangle under 2 pixels in both directions is taken as a click. From (10,10) to (11,11) is
  // a click, to (12,10) a drag. The differences are signed, so the caller passes the top-left
  // corner first.
  if (x2 - x1 >= 2 || y2 - y1 >= 2) {
    // The keys of the enclosed items not yet selected, in the order found.
    std::vector<std::string> keys;
    std::set<std::string> found;
    for (const std::string& item : Tcltk::call_list(info.canvas, "find", "enclosed", x1, y1, x2, y2)) {
      std::optional<std::string> t = tag_with_prefix(info, select_prefix, item);
      if (!t) continue;
      std::string key = strip_prefix(*t);
      // An object is usually drawn as several items with the same key. The set lets the key
      // through once, while the vector keeps the order of discovery.
      if (!info.selection.contains(key) && found.insert(key).second) keys.push_back(std::move(key));
    }
    if (!keys.empty()) {
      // One scan, taken after the loop, serves all keys; scanning inside select_key would read the
      // whole canvas once per selected object.
      const canvas_items items = scan_items(info);
      for (const std::string& key : keys) select_key(info, items, key);
    }
  } else {
    const std::vector<std::string> hits = Tcltk::call_list(info.canvas, "find", "overlapping", x1, y1, x1, y1);
    if (!hits.empty()) {
      // A selection marker carries no "__slt_" tag: a click on it changes
      // nothing.
      if (std::optional<std::string> t = tag_with_prefix(info, select_prefix, hits.back())) {
        const std::string key = strip_prefix(*t);
        if (info.selection.contains(key))
          unselect_internal(info, key);
        else
          select_key(info, scan_items(info), key);
      }
    }
  }
  // This has to follow the changes above, because the set of items to move is derived from the
  // selection; listeners are told last, when both agree.
  update_items_to_move(info);
  if (!info.selection.empty()) Tcltk::call(info.canvas, "raise", selected_tag);
  Cor_event::selectionchange_done();
}

bool is_selected(const cvs_info& info, const std::string& item) {
  const std::optional<std::string> t = tag_with_prefix(info, select_prefix, item);
  return t && info.selection.contains(strip_prefix(*t));
}

// Undoes select_key for one key: marker, selected tag and entry go together. The move set is not
// recomputed and no event is sent, so the caller does both when it has finished, as select does.
void unselect_internal(cvs_info& info, const std::string& key) {
  Tcltk::call(info.canvas, "delete", marker_id_tag(key));
  Tcltk::call(info.canvas, "dtag", key, selected_tag);
  info.selection.erase(key);
}

// Like unselect_internal it leaves the move set and the notification to the caller; unselect_all
// is the complete form. Deleting by the common marker tag removes the markers in one call.
void unselect_all_internal(cvs_info& info) {
  Tcltk::call(info.canvas, "delete", marker_tag);
  Tcltk::call(info.canvas, "dtag", "all", selected_tag);
  info.selection.clear();
}

void unselect_all(cvs_info& info) {
  unselect_all_internal(info);
  update_items_to_move(info);
  Cor_event::selectionchange_done();
}

// Only the key is recorded; tagging the items, drawing the marker and updating the move set are
// left to the caller.
void add_to_selection(cvs_info& info, const std::string& key) { info.selection.insert(key); }
bool is_selection_empty(const cvs_info& info) { return info.selection.empty(); }
// This is the live set, not a copy: a caller that unselects keys while looping over it would
// invalidate its iterator.
const std::set<std::string>& find_selected_items(const cvs_info& info) { return info.selection; }

std::set<std::string> find_selected_vertices(const cvs_info& info) {
  std::set<std::string> out;
  for (const std::string& k : info.selection)
    if (is_vertex_key(k)) out.insert(out.end(), k);
  return out;
}

bool selection_contains_vertices(const cvs_info& info) {
  return std::any_of(info.selection.begin(), info.selection.end(), is_vertex_key);
}

partition partition_selected_items(const cvs_info& info) {
  partition out;
  // The walk is backwards, so each vector comes out in descending order of keys. What is neither a
  // port nor a reference is parsed as an edge, and a key missing from the registries ends the
  // whole call with Not_found.
  for (auto it = info.selection.rbegin(); it != info.selection.rend(); ++it) {
    if (starts_with(*it, port_prefix))
      out.ports.push_back(find_port(info, *it));
    else if (starts_with(*it, ref_prefix))
      out.refs.push_back(find_ref(info, *it));
    else
      out.deps.push_back(parse_edge_tag(info, *it));
  }
  return out;
}

partition partition_selected_items_and_filter_edges(const cvs_info& info) {
  partition out = partition_selected_items(info);
  // By id, so that filtering many dependences is not a search of the
  // selection each.
  std::unordered_set<std::int64_t> refs, ports;
  for (const vertex& v : out.refs) refs.insert(v.key());
  for (const nport& p : out.ports) ports.insert(p->id);
  const auto end_selected = [&](const Basictypes::end& e) {
    // An end on a call is selected through its reference, whichever port it uses; an end on the
    // window's own definition is selected through the port. A line from reference A to own port p
    // is thus kept only if both A and p are selected.
    return e.first.is_call() ? refs.contains(e.first.key()) : ports.contains(e.second->id);
  };
  std::erase_if(out.deps, [&](const dependence& d) {
    return !end_selected(Basictypes::get_src(d)) || !end_selected(Basictypes::get_dst(d));
  });
  return out;
}

std::array<std::int64_t, 4> get_selection_bounding_box(const cvs_info& info) {
  // The items of the selected keys by their ids: one search by tag per key
  // would scan the whole canvas each time.
  std::vector<Tcltk::arg> cmd{info.canvas, "bbox"};
  if (!info.selection.empty()) {
    const canvas_items items = scan_items(info);
    std::vector<std::size_t> positions;
    for (const std::string& k : info.selection)
      for (std::size_t pos : items.carrying(k)) positions.push_back(pos);
    // Sorting brings equal positions together for unique, so an item carrying two selected keys is
    // passed to Tk once.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (std::size_t pos : positions) cmd.emplace_back(items.ids[pos]);
    if (positions.empty())
      throw Invalid_argument("Cvs_info.get_selection_bounding_box: nothing drawn for the selection");
  }
  const std::vector<std::string> c = Tcltk::callv_obj(cmd).strings();
  if (c.size() != 4) throw Invalid_argument("Cvs_info.get_selection_bounding_box: nothing drawn for the selection");
  return {Tcltk::to_int(c[0]), Tcltk::to_int(c[1]), Tcltk::to_int(c[2]), Tcltk::to_int(c[3])};
}

// ---------------------------------------------------------------------------
// Moves and geometry

position get_vertex_pos(const cvs_info& info, const std::string& key) {
  const Coord_mgr::coords_manager& m = Graphic_tools::get_coords_manager(*info.graphic_context);
  // Any key that is not a port's is looked up as a reference, so an edge key ends in Not_found
  // here, whereas set_vertex_pos names it as an invalid argument.
  if (starts_with(key, port_prefix)) return Coord_mgr::get_port_coords(m, find_port(info, key));
  return Coord_mgr::get_ref_coords(m, find_ref(info, key));
}

void set_vertex_pos(cvs_info& info, const std::string& key, position xy) {
  Coord_mgr::coords_manager& m = Graphic_tools::get_coords_manager(*info.graphic_context);
  if (starts_with(key, port_prefix))
    Coord_mgr::set_port_coords(m, find_port(info, key), xy);
  else if (starts_with(key, ref_prefix))
    Coord_mgr::set_ref_coords(m, find_ref(info, key), xy);
  else
    throw Invalid_argument("Cvs_info.set_vertex_pos: not a port or reference key: " + key);
}

void update_items_to_move(cvs_info& info) {
  // Starts from nothing, so tags of an earlier selection do not linger; with no vertex selected
  // the stored set ends up empty and a move has no effect.
  Tcltk::call(info.canvas, "dtag", "all", move_tag);
  items_to_move_t m;
  if (selection_contains_vertices(info)) {
    const canvas_items items = scan_items(info);
    // Edge key -> display position of its line.
    std::unordered_map<std::string, std::size_t> lines;
    const auto add_lines = [&](const std::string& end_tag, std::set<std::string>& edges) {
      for (std::size_t pos : items.carrying(end_tag))
        if (const std::string* t = items.tag_with_prefix(pos, edge_prefix)) {
          edges.insert(*t);
          const auto [it, added] = lines.emplace(*t, pos);
          // If several items carry the same edge key the lowest in display order is kept, which is
          // the one Tk's coords command would pick for that tag.
          if (!added && pos < it->second) it->second = pos;
        }
    };
    std::vector<std::string> moved_items;
    for (const std::string& k : info.selection) {
      if (!is_vertex_key(k)) continue;
      add_lines(inedge_id_tag(k), m.incoming_edges);
      add_lines(outedge_id_tag(k), m.outgoing_edges);
      for (std::size_t pos : items.carrying(k)) moved_items.push_back(items.ids[pos]);
      m.moved_keys.insert(k);
    }
    tag_items(info, move_tag, moved_items);
    for (const auto& [e, pos] : lines) m.line_items.emplace(e, items.ids[pos]);
  }
  info.items_to_move = std::move(m);
}

void move_selection(cvs_info& info, std::int64_t dx, std::int64_t dy) {
  // Relies on the last update_items_to_move. Tk never reuses an item id, so after items are
  // deleted and drawn again the ids stored there are dead and must be recomputed before a move.
  Tcltk::call(info.canvas, "move", move_tag, dx, dy);
  for (const std::string& k : info.items_to_move.moved_keys) {
    const position p = get_vertex_pos(info, k);
    set_vertex_pos(info, k, {shifted(p.first, dx), shifted(p.second, dy)});
  }
  // The lines by their item ids: a search by tag would scan the whole canvas
  // for each line.
  for (const std::string& e : info.items_to_move.incoming_edges) {
    const std::string& item = info.items_to_move.line_items.at(e);
    // A line between two moved objects is in both sets, and its coordinates are read again in the
    // second loop. With a move of (5,0), the line (10,10)-(50,50) becomes (10,10)-(55,50) here and
    // (15,10)-(55,50) there.
    set_line(info, item, move_end_of_line(dx, dy, four_coords(info, item, e)));
  }
  for (const std::string& e : info.items_to_move.outgoing_edges) {
    const std::string& item = info.items_to_move.line_items.at(e);
    set_line(info, item, move_start_of_line(dx, dy, four_coords(info, item, e)));
  }
}

std::vector<std::int64_t> canvas_coords_get(const cvs_info& info, const std::string& tag_or_item) {
  std::vector<std::int64_t> out;
  for (const std::string& c : Tcltk::call_list(info.canvas, "coords", tag_or_item))
    out.push_back(truncate(Tcltk::to_double(c)));
  return out;
}

std::array<std::int64_t, 4> get_line_or_rect_coords(const cvs_info& info, const std::string& tag) {
  return four_coords(info, tag, tag);
}

line get_line_coords(const std::array<std::int64_t, 4>& c) { return {{c[0], c[1]}, {c[2], c[3]}}; }
line move_start_of_line(std::int64_t dx, std::int64_t dy, const std::array<std::int64_t, 4>& c) {
  return {{c[0] + dx, c[1] + dy}, {c[2], c[3]}};
}
line move_end_of_line(std::int64_t dx, std::int64_t dy, const std::array<std::int64_t, 4>& c) {
  return {{c[0], c[1]}, {c[2] + dx, c[3] + dy}};
}

position edge_anchor_pos(const cvs_info&, side s, const std::vector<std::int64_t>& corners) {
  if (corners.size() != 4)
    throw Invalid_argument("Cvs_info.edge_anchor_pos: " + std::to_string(corners.size()) + " coordinates, not 4");
  const std::int64_t x1 = corners[0], y1 = corners[1], x2 = corners[2], y2 = corners[3];
  // Halving the height rather than the sum of the two ordinates avoids overflow for large
  // coordinates. For corners 10, 20, 30, 41 the middle is 20 + 21 / 2 = 30, so the source anchor
  // is (31,30) and the other (9,30), each one pixel outside the box.
  const std::int64_t middle = y1 + (y2 - y1) / 2;
  return s == side::Source ? position{x2 + 1, middle} : position{x1 - 1, middle};
}

position get_canvas_pointer_pos(const cvs_info& info) {
  // Screen position minus the canvas origin gives window coordinates, and canvasx then adds the
  // scrolling. With the pointer at 500, the canvas at 420 and a view scrolled by 200, the result
  // is 280.
  const std::int64_t x = Tcltk::call_int("winfo", "pointerx", info.canvas) - Tcltk::call_int("winfo", "rootx", info.canvas);
  const std::int64_t y = Tcltk::call_int("winfo", "pointery", info.canvas) - Tcltk::call_int("winfo", "rooty", info.canvas);
  return {truncate(Tcltk::call_double(info.canvas, "canvasx", x)),
          truncate(Tcltk::call_double(info.canvas, "canvasy", y))};
}

// ---------------------------------------------------------------------------
// Window-level operations

void activate(cvs_info& info) {
  std::vector<std::string> tags = Tcltk::call_list("bindtags", info.canvas);
  // A tag listed twice would run its bindings twice per event, so a second activation must do
  // nothing. Being appended last, the bindings run after those of the tags already present.
  if (std::find(tags.begin(), tags.end(), info.bind_tag) != tags.end()) return;
  tags.push_back(info.bind_tag);
  Tcltk::call("bindtags", info.canvas, tags);
}

void deactivate(cvs_info& info) {
  std::vector<std::string> tags = Tcltk::call_list("bindtags", info.canvas);
  std::erase(tags, info.bind_tag);
  Tcltk::call("bindtags", info.canvas, tags);
}

void view_changed(cvs_info& info) {
  Browser::browse_point p = Browser::get_point(*info.browser);
  // Entries are told apart by their text. Going back to C with the history A, B, C first removes
  // the old C and then puts the new one in front, giving C, A, B; beyond the limit the oldest
  // entries at the end are dropped.
  std::erase_if(info.history, [&](const Browser::browse_point& e) { return e.text == p.text; });
  info.history.insert(info.history.begin(), std::move(p));
  if (info.history.size() > history_length) info.history.resize(history_length);
}

namespace {
bool& bubbles() {
  // One flag for the whole program, off at the start: toggling it in one window changes it for
  // all.
  static bool on = false;
  return on;
}
}  // namespace

bool are_bubbles_activated() { return bubbles(); }
void toggle_bubbles_status() { bubbles() = !bubbles(); }

}  // namespace Cvs_info
