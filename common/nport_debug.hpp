// Debug printers of ports.
#pragma once

#include <string>

#include "common/nport.hpp"

namespace Nport_debug {

// The port's name.
inline std::string string_of_prt(const Nport::nport& p) { return p->name; }
// "Data", "Precedence", "Iterate".
inline std::string string_of_class(Nport::nport_class cls) { return Nport::cls_string(cls); }

}  // namespace Nport_debug
