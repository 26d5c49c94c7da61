/*
 * Builds, compares and prints the edges of body graphs: a dependence keeps both ports in its
 * label, apart from its vertices, so create spreads two (vertex, port) ends over that layout and
 * create_with goes through it again.
 */
#include "common/dependency.hpp"

#include "common/reference.hpp"

namespace Dependency {

dependence create(const end& src, Nport::nport_class cls, const end& dst) {
  return dependence{src.first, Basictypes::dependence_label{src.second, cls, dst.second}, dst.first};
}

dependence create_with(const with& w, const dependence& d) {
  return create(w.src.value_or(get_src(d)), w.cls.value_or(d.label.cls), w.dst.value_or(get_dst(d)));
}

// These four accessors return references into d, so d must outlive their results.
const Basictypes::vertex& get_ref_src(const dependence& d) { return d.src; }
const Nport::nport& get_prt_src(const dependence& d) { return d.label.src; }
const Basictypes::vertex& get_ref_dst(const dependence& d) { return d.dst; }
const Nport::nport& get_prt_dst(const dependence& d) { return d.label.dst; }

int compare(const dependence& a, const dependence& b) { return dependence::compare(a, b); }

std::string data_to_string(const end& e) {
  if (e.first.is_call()) return e.first.ref()->name + "." + e.second->name;
  return e.second->name;
}

std::string to_string(const dependence& d) { return data_to_string(get_src(d)) + " --> " + data_to_string(get_dst(d)); }

// Tests the class and the vertex kind but neither port names nor the owning body, whereas
// Definition::is_automatic_form tests those two and ignores the class.
bool is_automatic(const dependence& d) {
  return d.label.cls == Nport::nport_class::Precedence &&
         (d.src.kind() == Basictypes::vertex_kind::DataProvider ||
          d.dst.kind() == Basictypes::vertex_kind::DataConsumer);
}

}  // namespace Dependency
