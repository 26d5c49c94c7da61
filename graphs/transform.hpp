// Flattening of the algorithm into the flat operation graph.
//
// `Transform::transform` turns the hierarchy of definitions below the main
// reference into one graph of operations: every reference is entered with
// its parameter environment, copied as often as its repetition factor asks,
// and, when its definition is composite, replaced by the flattened contents
// of that definition; the alternatives of a conditioned definition are put
// between condition-input and condition-output operations; explode and
// implode operations join references repeated a different number of times;
// finally the operations that ended up useless, and those whose conditions
// can never hold together, are removed.
//
// The walk down the hierarchy keeps its own stack of definition instances,
// so the depth of the hierarchy costs no call stack. Every definition
// instance gets a run id; while its body is connected, its input ports are
// the temporary vertex `Datap` run and its output ports `Datac` run. The
// enclosing body connects through them and then removes them.
//
// The instances add their operations and edges to one working graph
// (graphs/transform_work.hpp); the persistent flat graph is built from it at
// once, and the clean-up works on that. A flattening of n operations costs
// O(n log n), whatever the depth of the hierarchy.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/definition.hpp"
#include "common/graph.hpp"
#include "graphs/adeqtypes.hpp"
#include "graphs/operation.hpp"

namespace Transform {

using Adeqtypes::condition_set;
using Adeqtypes::flat_data;
using Adeqtypes::operation;
using Adeqtypes::path;
using Basictypes::vertex;
using Nport::nport;

// ---------------------------------------------------------------------------
// The flat graph

// The label of a flat edge: the ports it leaves and reaches, its class (0 a
// condition edge, 1 a data edge, 2 a precedence edge) and the conditions
// under which it exists.
struct flat_label {
  nport src;
  nport dst;
  std::int64_t cls = 1;
  condition_set cdt;
};

// `Nport::compare` of the source ports, then of the destination ports, then
// the order of the condition sets; the class takes no part (two edges that
// differ only by class are one edge, the first one added). -1, 0 or 1.
int compare(const flat_label& a, const flat_label& b);
struct Label_compare {
  int operator()(const flat_label& a, const flat_label& b) const { return compare(a, b); }
};

using flat_graph = Graph::G<operation, flat_label, Adeqtypes::Operation_compare, Label_compare,
                            Adeqtypes::Operation_equal, Adeqtypes::Operation_hash>;
using flat_edge = flat_graph::edge;

// The label (src, dst, cls, cdt), except that the class is 2 whenever the
// source port is named "precedence_out". Every edge of the flat graph is
// made through it.
flat_label create(std::int64_t cls, const condition_set& cdt, const nport& src, const nport& dst);
// The same with the class 1 (data) and 0 (condition).
flat_label create_data(const condition_set& cdt, const nport& src, const nport& dst);
flat_label create_condition(const condition_set& cdt, const nport& src, const nport& dst);
const nport& get_src(const flat_label& l);
const nport& get_dst(const flat_label& l);
std::int64_t get_cls(const flat_label& l);
const condition_set& get_cdt(const flat_label& l);

// ---------------------------------------------------------------------------
// The context of one flattening

// A shared cell holding the current place of one conditioning value.
using link_cell = std::shared_ptr<flat_data>;

// A table from data to link cells. A data item may be bound several times;
// every binding is kept, and lookups see the newest first.
class link_table {
 public:
  void bind(const flat_data& d, const link_cell& cell);
  // The cells bound under d, newest first.
  std::vector<link_cell> find_all(const flat_data& d) const;
  // The newest cell bound under d, or null.
  link_cell find(const flat_data& d) const;
  // Removes every binding of d.
  void remove_all(const flat_data& d);
  // No binding at all: `find` finds nothing.
  bool empty() const { return index_.empty(); }
  // f(data, cell) for every binding, in the order of binding.
  template <class F>
  void iter(F f) const {
    for (const auto& [d, cell] : order_)
      if (cell) f(d, cell);
  }

 private:
  std::unordered_map<flat_data, std::vector<std::size_t>, Adeqtypes::Data_hash, Adeqtypes::Data_equal> index_;
  std::vector<std::pair<flat_data, link_cell>> order_;  // a removed binding leaves a null cell
};

// Shared by every copy of a context: the link tables, the run-id counter,
// the number of copy pairs connected so far and of copies made.
struct transform_state {
  link_table links;
  link_table origins;
  std::int64_t counter = 0;
  std::int64_t pairs = 0;
  std::int64_t copies = 0;
};

struct transform_ctx {
  std::shared_ptr<transform_state> state;
  // The run id of the definition instance being flattened.
  std::int64_t run = 0;
};

// A fresh context: run id and counter the smallest integer + 1.
transform_ctx create_ctx();
// A copy of the context with the next run id; "The graph is too big! ..."
// when the run ids are exhausted.
transform_ctx next_run(const transform_ctx& ctx);
// The copy id of copy i of a reference repeated r times: none when r is 1.
std::optional<std::int64_t> rep_id_gen(std::int64_t r, std::int64_t i);

// The most copies one flattening makes; a repetition factor above it, or a
// hierarchy whose repetitions multiply beyond it, fails.
inline constexpr std::int64_t max_copies = 10'000'000;

// ---------------------------------------------------------------------------
// Flattening

// The whole flattening of the main reference. A negative repetition factor,
// or repetitions that would make more than `max_copies` copies, fail.
flat_graph transform(const vertex& main);

// ---------------------------------------------------------------------------
// Condition links

// A new cell holding d, bound under d in origins and in links.
void new_condition_link(const transform_ctx& ctx, const flat_data& d);
// Every cell bound under `old` in links moves to `now` (its content too);
// nothing when `old` is not bound.
void update_condition_link(const transform_ctx& ctx, const flat_data& old, const flat_data& now);
// The data of every term registered in origins becomes the content of its
// cell, in place.
void finalize_condition(const transform_ctx& ctx, const condition_set& s);
// `finalize_condition` on every vertex's conditions, then on every edge's.
void finalize_conditions(const transform_ctx& ctx, const flat_graph& g);

// ---------------------------------------------------------------------------
// Clean-up and checks

// Removes, pass after pass until a pass removes nothing, the explodes into
// which no data enters, the implodes from which no data leaves, the
// condition operations without both input and output, and the
// condition-input operations fed by a constant (the constant then feeds
// their users directly).
flat_graph remove_unused_vertices(const flat_graph& g);
// The data feeding the input "i" of a condition-input operation; an internal
// error when there is none.
flat_data condi_data1(const operation& v, const flat_graph& g);
// The data followed back through condition-input operations.
flat_data normalized_data(const flat_data& d, const flat_graph& g);
// A new set of new terms with normalized data.
condition_set normalized_condition(const condition_set& s, const flat_graph& g);
// Removes the operations whose normalized conditions cannot hold.
flat_graph remove_dead_code(const flat_graph& g);
// Internal error on a temporary vertex, on an edge leaving an input port or
// entering an output port, or on an edge whose two ports differ in size.
void check_graph(const flat_graph& g);
// Writes on the standard output the conditions that still name a temporary
// vertex.
void check_conditions(const flat_graph& g);
// "Edge " source name "." source port " --> " destination name "." port.
std::string string_of_dpd(const flat_edge& e);
// Every binding as "data --> cell data", then an empty line.
void print_origin_table(const transform_ctx& ctx);
void print_link_table(const transform_ctx& ctx);

}  // namespace Transform
