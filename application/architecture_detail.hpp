// What the parts of the architecture unit share and its callers do not see:
// the index of an architecture that the checks of new references and
// connections consult, and the forms of the additions that use it.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "application/architecture.hpp"
#include "application/ordered_table.hpp"

namespace Architecture::detail {

// The references of an architecture by name and its connections by the
// questions the checks of a new connection ask, so that filling an
// architecture with many references and connections costs a constant per
// item instead of a pass over its lists. Built from the architecture; the
// items added through it are appended to the architecture and recorded.
// Valid while nothing else changes the architecture.
class arch_index {
 public:
  explicit arch_index(Types::architecture_ptr a);
  const Types::architecture_ptr& architecture() const { return a_; }

  // The first reference of that name; null when none.
  Types::operator_reference_ptr operator_ref(const std::string& name) const;
  Types::medium_reference_ptr medium_ref(const std::string& name) const;
  // Whether the gate of the operator is used by a connection.
  bool gate_connected(const std::string& opr, const std::string& gate) const;
  // Whether a connection joins the operator and the medium.
  bool connected(const std::string& opr, const std::string& medium) const;
  // The number of connections to the medium.
  std::size_t connections_of(const std::string& medium) const;

  void add(Types::operator_reference_ptr r);
  void add(Types::medium_reference_ptr r);
  void add(Types::connection c);

 private:
  using name_pair_set = std::unordered_set<std::pair<std::string, std::string>, Ordered_table::Pair_hash>;
  void record(const Types::connection& c);

  Types::architecture_ptr a_;
  std::unordered_map<std::string, Types::operator_reference_ptr> operators_;
  std::unordered_map<std::string, Types::medium_reference_ptr> media_;
  name_pair_set gates_;                                     // (operator, gate)
  name_pair_set links_;                                     // (operator, medium)
  std::unordered_map<std::string, std::size_t> per_medium_;  // connections per medium
};

// The additions of the unit, on an indexed architecture.
void operator_reference_add(arch_index& idx, const operator_reference_spec& r);
void medium_reference_add(arch_index& idx, const medium_reference_spec& r);
std::pair<bool, std::string> connectable(const arch_index& idx, const std::string& opr, const std::string& gate,
                                         const std::string& medium);
void connection_add(arch_index& idx, const connection_spec& c);

}  // namespace Architecture::detail
