/*
 * Builds the three kinds of vertex and defines the ids and orders used for hashing, labels and
 * reference paths. Each factory copies the id of its reference or body into the vertex. Hashes and
 * path comparisons go through get_id, which ignores which body a boundary vertex belongs to.
 */
#include "common/basictypes.hpp"

#include "common/definition.hpp"
#include "common/reference.hpp"

namespace Basictypes {

vertex vertex::call(std::shared_ptr<Reference::reference> r) {
  if (!r) throw Invalid_argument("Basictypes.vertex.call");
  vertex v;
  v.kind_ = vertex_kind::Call;
  // Read the id before the move below, which leaves r null.
  v.key_ = r->id;
  v.ref_ = std::move(r);
  return v;
}

vertex vertex::data_provider(Definition::def_body& b) {
  vertex v;
  v.kind_ = vertex_kind::DataProvider;
  v.key_ = b.id;
  v.body_ = &b;
  return v;
}

vertex vertex::data_consumer(Definition::def_body& b) {
  vertex v;
  v.kind_ = vertex_kind::DataConsumer;
  v.key_ = b.id;
  v.body_ = &b;
  return v;
}

std::int64_t get_id(const vertex& v) {
  switch (v.kind()) {
    case vertex_kind::Call:
      return v.key();
    case vertex_kind::DataProvider:
      return Utils::min_int;
    case vertex_kind::DataConsumer:
      break;
  }
  return Utils::min_int + 1;
}

std::size_t hash(const vertex& v) { return std::hash<std::int64_t>{}(get_id(v)); }

int compare_label(const dependence_label& a, const dependence_label& b) {
  const int c = Nport::compare(a.src, b.src);
  return c != 0 ? c : Nport::compare(a.dst, b.dst);
}

end get_src(const dependence& d) { return {d.src, d.label.src}; }
end get_dst(const dependence& d) { return {d.dst, d.label.dst}; }
Nport::nport_class get_class(const dependence& d) { return d.label.cls; }

int compare_path(const std::vector<vertex>& a, const std::vector<vertex>& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Ids are compared, not subtracted: a boundary id near the smallest integer would overflow.
    const std::int64_t x = get_id(a[i]), y = get_id(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // Ids 3, 5 come before 3, 5, 9, but 4 comes after both.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace Basictypes
