// Data items of the flat graph: the value produced on one port of an
// operation, as the pair (operation, port).
#pragma once

#include <string>

#include "graphs/adeqtypes.hpp"

namespace Data {

using Adeqtypes::flat_data;

// The operation's name, ".", the port's name (/main/a.o).
std::string to_string(const flat_data& d);
// The data order: operations, then `Nport::compare` of the ports; -1, 0 or 1.
int compare(const flat_data& a, const flat_data& b);

}  // namespace Data
