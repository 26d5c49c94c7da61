/*
 * Checks made around the renaming of a port: one looks through the definition for a clash before
 * the change, the other compares the port's name with the requested one afterwards.
 */
#include "files/nport_chk.hpp"

#include <optional>

#include "files/definition_chk.hpp"
#include "files/error.hpp"

namespace Nport_chk {

namespace Pre {

void set_port_name(const std::string& name, const Nport::nport& p, const Definition::definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_port_name{name, p});
  if (Definition::exists_port(
          [&](const Nport::nport& q) {
            // Both tests must hold for the same port, so a namesake whose direction does not
            // conflict is accepted.
            return q->name == name && Definition_chk::conflicting_dirs_when_same_name(p->dir, q->dir);
          },
          d))
    Error::register_(ctx, "The definition already contains a port named " + name + " with a conflicting direction");
}

}  // namespace Pre

namespace Post {

void set_port_name(const std::string& name, const Nport::nport& p, const Definition::definition& d) {
  (void)d;
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_port_name{name, p});
  // Holds only once p carries the new name, so calling this before the renaming registers an error
  // unless the name is unchanged.
  if (p->name != name) Error::register_(ctx, "There is a probably a bug");
}

}  // namespace Post

}  // namespace Nport_chk
