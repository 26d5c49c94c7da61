// Ports of the application model.
//
// A port is a named, typed, directed connection point of an algorithm
// definition, which dependences join. The same record serves as the port of
// the operations of the adequation graph, of the code generator and of the
// adequation heuristic, so it is generic over the type of its size field: an
// `expression` in algorithm definitions (`Types::port`), the evaluated integer
// size in adequation operations (`Types::int_port`). Every operation below that
// does not read the size works on both kinds.
//
// Ports are mutable records shared by reference: a definition's port list and
// the ends of its dependences hold the same records, so a setter is seen
// everywhere.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/symbolic.hpp"
#include "common/types.hpp"

namespace Types {

// Values compare and sort by the order of their constructors.
enum class direction { In, Out, InOut };
enum class port_class { Data_Port, Precedence_Port, Delay_Buffer, Delay_Port, Condition_Synchro };

// The port record, fields in their order.
template <class Dim>
struct port_of {
  std::string name;
  direction dir = direction::In;
  std::string type_name;  // the data type carried ("int"; precedence ports carry "prec_synchro")
  Dim dim{};              // elements of the type per execution
  port_class cls = port_class::Data_Port;
  std::int64_t order = 0;  // rank among the ports of its direction, from 0
  coord2d position = No_coord{};
  std::int64_t period = 0;  // 0: no period
};

template <class Dim>
using port_ptr_of = std::shared_ptr<port_of<Dim>>;

// The port of algorithm definitions: its size is a parameter expression.
using port = port_of<Symbolic::expression>;
using port_ptr = port_ptr_of<Symbolic::expression>;
// The port of adequation operations: its size is evaluated.
using int_port = port_of<std::int64_t>;
using int_port_ptr = port_ptr_of<std::int64_t>;

}  // namespace Types

namespace Port {

using Types::direction;
using Types::port_ptr_of;

// ---------------------------------------------------------------------------
// Constructor and copy

template <class Dim>
port_ptr_of<Dim> create(std::string name, direction dir, std::string type_name, Dim dim, Types::port_class cls,
                        std::int64_t order, Types::coord2d position, std::int64_t period) {
  return std::make_shared<Types::port_of<Dim>>(Types::port_of<Dim>{std::move(name), dir, std::move(type_name),
                                                                   std::move(dim), cls, order, position, period});
}

// A new record with the same eight values (the expression is shared).
template <class Dim>
port_ptr_of<Dim> copy(const port_ptr_of<Dim>& p) {
  return std::make_shared<Types::port_of<Dim>>(*p);
}

// ---------------------------------------------------------------------------
// Accessors (direction and class have no setter)

template <class Dim>
const std::string& get_port_name(const port_ptr_of<Dim>& p) {
  return p->name;
}
template <class Dim>
void set_port_name(const port_ptr_of<Dim>& p, std::string name) {
  p->name = std::move(name);
}
template <class Dim>
direction port_direction(const port_ptr_of<Dim>& p) {
  return p->dir;
}
template <class Dim>
const std::string& get_typename(const port_ptr_of<Dim>& p) {
  return p->type_name;
}
template <class Dim>
void set_typename(const port_ptr_of<Dim>& p, std::string type_name) {
  p->type_name = std::move(type_name);
}
template <class Dim>
const Dim& port_dim(const port_ptr_of<Dim>& p) {
  return p->dim;
}
template <class Dim>
void set_port_dim(const port_ptr_of<Dim>& p, Dim dim) {
  p->dim = std::move(dim);
}
template <class Dim>
Types::port_class port_class(const port_ptr_of<Dim>& p) {
  return p->cls;
}
template <class Dim>
std::int64_t port_order(const port_ptr_of<Dim>& p) {
  return p->order;
}
template <class Dim>
void set_port_order(const port_ptr_of<Dim>& p, std::int64_t order) {
  p->order = order;
}
template <class Dim>
const Types::coord2d& port_position(const port_ptr_of<Dim>& p) {
  return p->position;
}
template <class Dim>
void set_port_position(const port_ptr_of<Dim>& p, Types::coord2d position) {
  p->position = position;
}
template <class Dim>
std::int64_t port_period(const port_ptr_of<Dim>& p) {
  return p->period;
}
template <class Dim>
void set_port_period(const port_ptr_of<Dim>& p, std::int64_t period) {
  p->period = period;
}

// ---------------------------------------------------------------------------
// Printers

// "In", "Out", "InOut".
std::string string_of_direction(direction d);
// "?", "!", "&".
std::string symbol_of_direction(direction d);
// The constructor name: "Data_Port", "Precedence_Port", ...
std::string string_of_port_class(Types::port_class c);
// "port: x [2] [int] [In] [Data_Port]".
std::string string_of_port_fields(const std::string& name, std::int64_t order, const std::string& type_name,
                                  direction d, Types::port_class c);

template <class Dim>
std::string string_of_port(const port_ptr_of<Dim>& p) {
  return string_of_port_fields(p->name, p->order, p->type_name, p->dir, p->cls);
}

// Writes the text as one line on the stream (standard output when none) and
// flushes it.
void print_line(std::ostream* out, const std::string& text);

template <class Dim>
void pretty_print(const port_ptr_of<Dim>& p, std::ostream* out = nullptr) {
  print_line(out, string_of_port(p));
}

// ---------------------------------------------------------------------------
// Comparisons

template <class Dim>
bool port_equal_ext(const port_ptr_of<Dim>& p, const std::string& name, direction d) {
  return p->name == name && p->dir == d;
}
// Equal names and directions; the other fields are not compared.
template <class Dim>
bool port_equal(const port_ptr_of<Dim>& a, const port_ptr_of<Dim>& b) {
  return port_equal_ext(a, b->name, b->dir);
}
// By name (byte-wise), then by direction: -1, 0 or 1.
template <class Dim>
int port_compare(const port_ptr_of<Dim>& a, const port_ptr_of<Dim>& b) {
  const int c = a->name.compare(b->name);
  if (c != 0) return c < 0 ? -1 : 1;
  return a->dir < b->dir ? -1 : (b->dir < a->dir ? 1 : 0);
}
template <class Dim>
bool is_precedence_port(const port_ptr_of<Dim>& p) {
  return p->cls == Types::port_class::Precedence_Port;
}

// ---------------------------------------------------------------------------
// Searches in a port list

// The first port of that name (and direction, when one is given); Not_found
// when none matches.
template <class Dim>
port_ptr_of<Dim> find_port(std::optional<direction> d, const std::string& name,
                           const std::vector<port_ptr_of<Dim>>& ports) {
  for (const auto& p : ports)
    if (p->name == name && (!d || p->dir == *d)) return p;
  throw Not_found();
}

// The first port of that name and direction, else the first of that name
// and direction InOut, else Not_found.
template <class Dim>
port_ptr_of<Dim> find_port_io(direction d, const std::string& name, const std::vector<port_ptr_of<Dim>>& ports) {
  for (const auto& p : ports)
    if (port_equal_ext(p, name, d)) return p;
  for (const auto& p : ports)
    if (port_equal_ext(p, name, direction::InOut)) return p;
  throw Not_found();
}

// True when some port matches every criterion given. With neither criterion
// a non-empty list is a misuse: Failure("Port.exists_port").
template <class Dim>
bool exists_port(const std::optional<std::string>& name, std::optional<direction> d,
                 const std::vector<port_ptr_of<Dim>>& ports) {
  if (ports.empty()) return false;
  if (!name && !d) throw Failure("Port.exists_port");
  for (const auto& p : ports)
    if ((!name || p->name == *name) && (!d || p->dir == *d)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Ordering

template <class Dim>
using port_partition = std::tuple<std::vector<port_ptr_of<Dim>>, std::vector<port_ptr_of<Dim>>,
                                  std::vector<port_ptr_of<Dim>>>;

// (In ports, Out ports, InOut ports), each in the order of the list.
template <class Dim>
port_partition<Dim> partition_ports(const std::vector<port_ptr_of<Dim>>& ports) {
  port_partition<Dim> parts;
  for (const auto& p : ports) {
    switch (p->dir) {
      case direction::In: std::get<0>(parts).push_back(p); break;
      case direction::Out: std::get<1>(parts).push_back(p); break;
      case direction::InOut: std::get<2>(parts).push_back(p); break;
    }
  }
  return parts;
}

// Stable sort by increasing order field.
template <class Dim>
std::vector<port_ptr_of<Dim>> sort_ports(std::vector<port_ptr_of<Dim>> ports) {
  std::stable_sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return a->order < b->order; });
  return ports;
}

// Stores 0, 1, 2, ... into the order fields of the ports, in list order.
template <class Dim>
std::vector<port_ptr_of<Dim>> renumerate(std::vector<port_ptr_of<Dim>> ports) {
  std::int64_t k = 0;
  for (const auto& p : ports) p->order = k++;
  return ports;
}

// Sorts by order, partitions by direction and renumbers each group from 0.
template <class Dim>
port_partition<Dim> ports_order_sort(const std::vector<port_ptr_of<Dim>>& ports) {
  auto [ins, outs, inouts] = partition_ports(sort_ports(ports));
  return {renumerate(std::move(ins)), renumerate(std::move(outs)), renumerate(std::move(inouts))};
}

}  // namespace Port
