// Vertices, dependence labels and body graphs of the definition model.
//
// The body of a definition is a persistent graph (common/graph.hpp) whose
// vertices are the references that the definition calls (`Call`) plus the
// body's two boundary vertices: `DataProvider`, the definition's own input
// side (edges leaving it carry the values of its input ports), and
// `DataConsumer`, its output side (edges entering it feed its output ports).
// Its edges are the dependences, each labelled with a source port, a class
// and a destination port.
//
// Ownership: a `Call` vertex co-owns its reference (a reference lives as
// long as a graph value, a callers entry being only an observer, or anyone
// else holds its vertex); a boundary vertex only points at its body, which
// its definition owns. A vertex carries the id it compares by, so comparing
// vertices never reads the objects they point to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/graph.hpp"
#include "common/nport.hpp"
#include "common/pmap.hpp"
#include "common/utils.hpp"

namespace Reference {
struct reference;
}
namespace Definition {
class def_body;
}

namespace Basictypes {

// The three cases of a vertex, in their order.
enum class vertex_kind { Call, DataProvider, DataConsumer };

class vertex {
 public:
  // A `Call` vertex without reference; only good for being assigned.
  vertex() = default;

  static vertex call(std::shared_ptr<Reference::reference> r);
  static vertex data_provider(Definition::def_body& b);
  static vertex data_consumer(Definition::def_body& b);

  vertex_kind kind() const { return kind_; }
  bool is_call() const { return kind_ == vertex_kind::Call; }
  // The reference id of a `Call`, the body id of a boundary vertex.
  std::int64_t key() const { return key_; }
  // The reference of a `Call` (null for the other cases).
  Reference::reference* ref() const { return ref_.get(); }
  const std::shared_ptr<Reference::reference>& ref_ptr() const { return ref_; }
  // The body of a boundary vertex (null for a `Call`).
  Definition::def_body* body() const { return body_; }

 private:
  vertex_kind kind_ = vertex_kind::Call;
  std::int64_t key_ = 0;
  std::shared_ptr<Reference::reference> ref_;
  Definition::def_body* body_ = nullptr;
};

// The id of a vertex: the reference id of a `Call`; the smallest integer for
// every `DataProvider`, the one after it for every `DataConsumer`.
std::int64_t get_id(const vertex& v);
// Every `Call` before every `DataProvider` before every `DataConsumer`; within
// a case, by reference id or body id. -1, 0 or 1.
inline int compare(const vertex& a, const vertex& b) {
  const int ka = static_cast<int>(a.kind()), kb = static_cast<int>(b.kind());
  if (ka != kb) return ka < kb ? -1 : 1;
  return a.key() < b.key() ? -1 : (a.key() > b.key() ? 1 : 0);
}
inline bool equal(const vertex& a, const vertex& b) { return a.kind() == b.kind() && a.key() == b.key(); }
// The hash of a vertex is its id.
std::size_t hash(const vertex& v);

inline bool operator==(const vertex& a, const vertex& b) { return compare(a, b) == 0; }
inline std::weak_ordering operator<=>(const vertex& a, const vertex& b) {
  const int c = compare(a, b);
  return c < 0 ? std::weak_ordering::less : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

struct Vertex_compare {
  int operator()(const vertex& a, const vertex& b) const { return compare(a, b); }
};
struct Vertex_equal {
  bool operator()(const vertex& a, const vertex& b) const { return compare(a, b) == 0; }
};
struct Vertex_hash {
  std::size_t operator()(const vertex& v) const { return hash(v); }
};

// The label of a dependence: the port where it leaves its source vertex,
// its class (Data, Precedence, Iterate) and the port where it reaches its
// destination vertex.
struct dependence_label {
  Nport::nport src;
  Nport::nport_class cls = Nport::nport_class::Data;
  Nport::nport dst;
};

// Source ports by `Nport::compare`, then destination ports. The class takes
// no part: two dependences joining the same ends are one edge whatever their
// classes.
int compare_label(const dependence_label& a, const dependence_label& b);
struct Label_compare {
  int operator()(const dependence_label& a, const dependence_label& b) const { return compare_label(a, b); }
};

// The body graphs.
using graph = Graph::G<vertex, dependence_label, Vertex_compare, Label_compare, Vertex_equal, Vertex_hash>;
// A dependence: an edge (source vertex, label, destination vertex); edges
// order by source vertex, then destination vertex, then label.
using dependence = graph::edge;

// (source vertex, source port), (destination vertex, destination port).
using end = std::pair<vertex, Nport::nport>;
end get_src(const dependence& d);
end get_dst(const dependence& d);
Nport::nport_class get_class(const dependence& d);

// An ordered map keyed by any value under the generic order (maps from names
// to values of the parameter environments).
template <class K, class V>
using Any_map = Pmap::pmap<K, V>;

// Paths of references compare as the lists of their vertex ids, element by
// element, a prefix first. -1, 0 or 1.
int compare_path(const std::vector<vertex>& a, const std::vector<vertex>& b);
struct Path_compare {
  int operator()(const std::vector<vertex>& a, const std::vector<vertex>& b) const { return compare_path(a, b); }
};
template <class V>
using Path_map = Pmap::pmap<std::vector<vertex>, V, Path_compare>;

}  // namespace Basictypes
