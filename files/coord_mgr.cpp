/*
 * Stores positions in two separate tables, one keyed by port and one by reference, inside a
 * manager that the caller owns and passes to each call. The getters return a copy and turn a
 * missing key into Not_found.
 */
#include "files/coord_mgr.hpp"

#include "common/failure.hpp"

namespace Coord_mgr {

namespace {
// A starting capacity for each table, not a limit.
constexpr std::size_t initial_size = 97;
}

coords_manager create() {
  coords_manager m;
  m.ports.reserve(initial_size);
  m.refs.reserve(initial_size);
  return m;
}

position get_port_coords(const coords_manager& m, const Nport::nport& p) {
  const auto it = m.ports.find(p);
  if (it == m.ports.end()) throw Not_found();
  return it->second;
}

void set_port_coords(coords_manager& m, const Nport::nport& p, position xy) { m.ports.insert_or_assign(p, xy); }

position get_ref_coords(const coords_manager& m, const Basictypes::vertex& r) {
  const auto it = m.refs.find(r);
  if (it == m.refs.end()) throw Not_found();
  return it->second;
}

void set_ref_coords(coords_manager& m, const Basictypes::vertex& r, position xy) { m.refs.insert_or_assign(r, xy); }

}  // namespace Coord_mgr
