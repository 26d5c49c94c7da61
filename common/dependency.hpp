// Dependences of the definition model: the edges of body graphs.
#pragma once

#include <optional>
#include <string>

#include "common/basictypes.hpp"
#include "common/ordered_set.hpp"

namespace Dependency {

using Basictypes::dependence;
using Basictypes::end;

// The dependence from the source end to the destination end.
dependence create(const end& src, Nport::nport_class cls, const end& dst);

// The parts that `create_with` replaces; absent ones come from the copied
// dependence.
struct with {
  std::optional<end> src = std::nullopt;
  std::optional<end> dst = std::nullopt;
  std::optional<Nport::nport_class> cls = std::nullopt;
};
dependence create_with(const with& w, const dependence& d);

using Basictypes::get_class;
using Basictypes::get_dst;
using Basictypes::get_src;
const Basictypes::vertex& get_ref_src(const dependence& d);
const Nport::nport& get_prt_src(const dependence& d);
const Basictypes::vertex& get_ref_dst(const dependence& d);
const Nport::nport& get_prt_dst(const dependence& d);

// The source vertex, the destination vertex, then the label; -1, 0 or 1.
int compare(const dependence& a, const dependence& b);

// "r.p" for a reference's port, "p" alone for a port of the definition
// itself (an end at a boundary vertex).
std::string data_to_string(const end& e);
// The source end, " --> ", the destination end.
std::string to_string(const dependence& d);

// A precedence dependence leaving the `DataProvider` vertex or entering the
// `DataConsumer` vertex: the edges that the automatic precedences manage.
bool is_automatic(const dependence& d);

struct Compare {
  int operator()(const dependence& a, const dependence& b) const { return compare(a, b); }
};
// Dependences in dependence order.
using Set = Utils::Make<dependence, Compare>;

}  // namespace Dependency
