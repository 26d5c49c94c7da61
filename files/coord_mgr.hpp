// The canvas positions of the references and ports of the definition model.
//
// The definition model holds no positions: they live in one coordinates
// manager, which the conversion of an application file fills, the definition
// editor reads and moves, and the application writer writes back. A position
// is a pair of whole numbers in canvas units; (0, 0) stands for an unknown
// position and is not written to files.
//
// Entries are keyed by identity (the port's id, the reference's id); they are
// added or replaced, never removed.
#pragma once

#include <cstdint>
#include <utility>

#include "common/basictypes.hpp"
#include "common/nport.hpp"
#include "common/reference.hpp"

namespace Coord_mgr {

using position = std::pair<std::int64_t, std::int64_t>;

struct coords_manager {
  Nport::Table<position> ports;
  Reference::Table<position> refs;
};

// A manager with two empty tables.
coords_manager create();

// The position of the port; Not_found when it was never given one.
position get_port_coords(const coords_manager& m, const Nport::nport& p);
// Sets or replaces the position of the port.
void set_port_coords(coords_manager& m, const Nport::nport& p, position xy);
// The position of the reference; Not_found when it was never given one.
position get_ref_coords(const coords_manager& m, const Basictypes::vertex& r);
// Sets or replaces the position of the reference.
void set_ref_coords(coords_manager& m, const Basictypes::vertex& r, position xy);

}  // namespace Coord_mgr
