// Conversion of the flat operation graph into the adequation graph.
#include "graphs/toadeq.hpp"

namespace Toadeq {

// ===========================================================================
// Ports

Types::direction convert_dir(Nport::nport_dir d) {
  switch (d) {
    case Nport::nport_dir::In: return Types::direction::In;
    case Nport::nport_dir::Out: return Types::direction::Out;
    case Nport::nport_dir::InOut: break;
  }
  return Types::direction::InOut;
}

Types::port_class convert_port_class(Nport::nport_class c) {
  return c == Nport::nport_class::Precedence ? Types::port_class::Precedence_Port : Types::port_class::Data_Port;
}

Types::int_port_ptr convert_port(bool on_delay, Utils::Id_counter& counter, const Nport::nport& p, std::int64_t dim) {
  const bool precedence = p->cls == Nport::nport_class::Precedence;
  const Types::port_class cls = on_delay && !precedence ? Types::port_class::Delay_Port : convert_port_class(p->cls);
  const std::int64_t order = precedence ? 0 : counter();
  return Port::create<std::int64_t>(p->name, convert_dir(p->dir), p->typ, dim, cls, order,
                                    Types::coord2d{Types::No_coord{}}, 0);
}

Types::int_port_ptr find_port_like(const Nport::nport& p, const std::vector<Types::int_port_ptr>& ports) {
  const Types::direction d = convert_dir(p->dir);
  for (const auto& q : ports)
    if (q->name == p->name && q->dir == d) return q;
  throw Not_found();
}

}  // namespace Toadeq
