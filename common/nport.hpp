// Ports of the definition model.
//
// A port is a named, typed, directed connection point of a definition to
// which dependences attach. A port is one mutable record shared by every
// place that names it: the port lists of its definition, the labels of the
// dependences that use it and the conditions that it conditions. `nport` is a
// handle on that record: copying a handle shares the record, so a rename
// through `set_name` is seen everywhere at once.
//
// Handles compare by the port order of this unit (`compare`: name, then
// direction), never by identity: an undo replaces the whole model by a
// restored copy, and the copies must still be recognised. `same` tells
// whether two handles hold the very same record.
//
// The unit also owns the ports that the system treats specially: the two
// precedence ports that every definition carries, a placeholder port, the
// numbered condition input ports and the ports of the special operations
// that the flattening creates.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/ordered_set.hpp"
#include "common/pmap.hpp"
#include "common/symbolic.hpp"

namespace Nport {

// Directions, in this order (In < Out < InOut); printed "In", "Out", "I/O".
enum class nport_dir { In, Out, InOut };
// Classes, in this order; printed "Data", "Precedence", "Iterate". The class
// of a dependence takes the same three values.
enum class nport_class { Data, Precedence, Iterate };

// The port record. The id never changes; the direction and the type are
// fixed at creation (a changed direction or type means a new port).
struct port_record {
  std::int64_t id;
  std::string name;
  nport_dir dir;
  nport_class cls;
  std::string typ;
  Symbolic::expression size;
  std::int64_t period;
};

class nport;
// Names in byte order, then directions (In < Out < InOut); -1, 0 or 1. Id,
// class, type, size and period take no part.
int compare(const nport& p1, const nport& p2);

// A shared handle on a port record. A default handle holds no record and is
// only good for being assigned.
class nport {
 public:
  nport() = default;
  explicit nport(std::shared_ptr<port_record> r) : r_(std::move(r)) {}

  port_record* operator->() const { return r_.get(); }
  port_record& operator*() const { return *r_; }
  const std::shared_ptr<port_record>& record() const { return r_; }
  explicit operator bool() const { return r_ != nullptr; }

  // The very same record.
  bool same(const nport& other) const { return r_ == other.r_; }

  friend bool operator==(const nport& a, const nport& b) { return compare(a, b) == 0; }
  friend std::weak_ordering operator<=>(const nport& a, const nport& b) {
    const int c = compare(a, b);
    return c < 0 ? std::weak_ordering::less : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
  }

 private:
  std::shared_ptr<port_record> r_;
};

// ---------------------------------------------------------------------------
// Shared values, made once when the unit is first used, in this order, so
// that the two precedence ports take the first two port ids.

// "precedence_in", In, Precedence, type "prec_synchro", size 1, period 0:
// the very port record added to every definition as its precedence input.
const nport& precedence_in_port();
// "precedence_out", Out, Precedence, type "prec_synchro", size 1, period 0.
const nport& precedence_out_port();
// "__dummy", In, Data, type "__dummy_typ", size the smallest integer as a
// float, period 0: the placeholder wherever a port is needed and none
// applies.
const nport& dummy_port();

inline constexpr const char* default_port_type = "int";
inline constexpr const char* precedence_in_name = "precedence_in";
inline constexpr const char* precedence_out_name = "precedence_out";
inline constexpr const char* prec_synchro_type = "prec_synchro";
inline constexpr const char* condi_in_name = "i";
inline constexpr const char* condi_out_name = "o";
inline constexpr const char* condo_in_name = "i";
inline constexpr const char* condo_out_name = "o";
inline constexpr const char* condition_in_prefix = "condition_in_";
inline constexpr const char* explode_out_prefix = "o";
inline constexpr const char* implode_in_prefix = "i";

// ---------------------------------------------------------------------------
// Creation

// A new port with the next id of the port counter.
nport create(const std::string& name, nport_dir dir, nport_class cls, const std::string& typ,
             const Symbolic::expression& size, std::int64_t period);

// The fields that `create_with` replaces; an absent one is taken from the
// copied port.
struct with {
  std::optional<std::string> name = std::nullopt;
  std::optional<nport_dir> dir = std::nullopt;
  std::optional<nport_class> cls = std::nullopt;
  std::optional<std::string> typ = std::nullopt;
  std::optional<Symbolic::expression> size = std::nullopt;
  std::optional<std::int64_t> period = std::nullopt;
};
// A new port (fresh id) with the given fields and p's for the others; p is
// unchanged.
nport create_with(const with& w, const nport& p);

// The ports of the special operations: the name, direction and class are
// fixed ("i"/"o", In/Out, Data).
nport condi_inp(const std::string& typ, const Symbolic::expression& size, std::int64_t period);
nport condi_outp(const std::string& typ, const Symbolic::expression& size, std::int64_t period);
nport condo_inp(const std::string& typ, const Symbolic::expression& size, std::int64_t period);
nport condo_outp(const std::string& typ, const Symbolic::expression& size, std::int64_t period);
nport explode_inp(const std::string& typ, const Symbolic::expression& size, std::int64_t period);
nport implode_outp(const std::string& typ, const Symbolic::expression& size, std::int64_t period);
// "o" followed by k, Out, Data.
nport explode_outp(const std::string& typ, const Symbolic::expression& size, std::int64_t period, std::int64_t k);
// "i" followed by k, In, Data.
nport implode_inp(const std::string& typ, const Symbolic::expression& size, std::int64_t period, std::int64_t k);
// "condition_in_" followed by k, In, Data, type "int", size 1, the period.
nport condition_inp(std::int64_t k, std::int64_t period);
// The same applied in two steps: the index now, the period later.
std::function<nport(std::int64_t)> condition_inp(std::int64_t k);

// ---------------------------------------------------------------------------
// Accessors: setters take the new value first, except `set_period`.

std::int64_t get_id(const nport& p);
std::string get_string_id(const nport& p);
const std::string& get_name(const nport& p);
void set_name(const std::string& name, const nport& p);
nport_dir get_dir(const nport& p);
nport_class get_class(const nport& p);
void set_class(nport_class cls, const nport& p);
const std::string& get_typ(const nport& p);
const Symbolic::expression& get_size(const nport& p);
void set_size(const Symbolic::expression& size, const nport& p);
std::int64_t get_period(const nport& p);
void set_period(const nport& p, std::int64_t period);

// The number of changes the setters above have made to port records: the
// undo snapshots read the port records again only when it has moved.
std::uint64_t edit_count();

// ---------------------------------------------------------------------------
// Other operations

// In <-> Out; InOut stays.
nport_dir reverse_dir(nport_dir d);
// `compare` gives 0.
bool equal(const nport& p1, const nport& p2);
// Every field equal, the id included: the records are the same port, or
// copies of it that nobody changed since.
bool same_content(const nport& p1, const nport& p2);
// p is named "precedence_in" with direction In, or "precedence_out" with
// direction Out, whatever its class.
bool is_precedence(const nport& p);
// The name begins with "condition_in_".
bool is_condition_inp(const nport& p);
// "Data", "Precedence", "Iterate".
std::string cls_string(nport_class cls);
// "In", "Out", "I/O".
std::string dir_string(nport_dir dir);
// "Port: %s\nType: %s\nDir: %s\nClass: %s" with the name, the type, the
// direction text and the class text.
std::string to_string(const nport& p);

// ---------------------------------------------------------------------------
// Containers of ports

// Ordered by `compare`: at most one port per name and direction.
using Set = Utils::Make<nport>;

// Keys equal by id; the hash is that of the id.
struct Id_hash {
  std::size_t operator()(const nport& p) const { return std::hash<std::int64_t>{}(p->id); }
};
struct Id_equal {
  bool operator()(const nport& a, const nport& b) const { return a->id == b->id; }
};
struct Id_compare {
  int operator()(const nport& a, const nport& b) const { return a->id < b->id ? -1 : (a->id > b->id ? 1 : 0); }
};
template <class V>
using Table = std::unordered_map<nport, V, Id_hash, Id_equal>;
// Ordered by the integer order of the ids.
template <class V>
using Map = Pmap::pmap<nport, V, Id_compare>;

}  // namespace Nport
