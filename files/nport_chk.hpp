// The rule that the checked renaming of a port enforces: the new name may
// not clash with a port of a conflicting direction
// (`Definition_chk::conflicting_dirs_when_same_name`).
//
// As in `Definition_chk`, a check opens its error context, registers the
// broken rule and leaves the raising to `Syscalls::set_port_name`.
#pragma once

#include <string>

#include "common/definition.hpp"
#include "common/nport.hpp"

namespace Nport_chk {

namespace Pre {

// No port of d named `name` has a direction that conflicts with p's; p
// itself counts, so renaming a port to its own name is refused.
void set_port_name(const std::string& name, const Nport::nport& p, const Definition::definition& d);

}  // namespace Pre

namespace Post {

void set_port_name(const std::string& name, const Nport::nport& p, const Definition::definition& d);

}  // namespace Post

}  // namespace Nport_chk
