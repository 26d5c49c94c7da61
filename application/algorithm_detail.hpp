// What the parts of the algorithm unit share and its callers do not see:
// the index of a definition that the checks of new references and
// dependences consult, the period changes an edit holds back until it is
// accepted, and the internal forms of the checks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "application/algorithm.hpp"
#include "common/flat_map.hpp"

namespace Algorithm::detail {

// Hash of a (port name, direction) pair.
struct port_key_hash {
  std::size_t operator()(const std::pair<std::string, Types::direction>& k) const {
    return std::hash<std::string>{}(k.first) ^ static_cast<std::size_t>(k.second);
  }
};

// The references of a definition by name and the dependences by end and
// condition value, so that filling a definition with many references and
// dependences costs a constant per item instead of a pass over the lists.
// Built from the definition; the items added through the unit are recorded
// as they are appended. The names in its keys are views of the names held
// by the definition's own references, ports and dependences, which stay put
// while an index lives (it lives for one edit).
class def_index {
 public:
  // Without `dependences`, only the references are indexed (for lookups
  // that never test the conflicts of a new dependence).
  explicit def_index(algorithm_definition_ptr d, bool dependences = true);
  const algorithm_definition_ptr& definition() const { return d_; }

  // The first reference of that name; null when none.
  reference_ptr reference(const std::string& name) const;
  void add_reference(const reference_ptr& r);
  // Room for that many more references and dependences, for a definition
  // filled at once.
  void reserve(std::size_t references, std::size_t dependences);

  // Ports of `owner`, the indexed definition or a definition it references,
  // indexed at the first question about them: the port lists must not change
  // while the index is in use. The first port of that name; null when none.
  port_ptr port(const algorithm_definition_ptr& owner, const std::string& name) const;
  // The first port of that name and direction, else the first of that name
  // and direction InOut; null when none.
  port_ptr port_io(const algorithm_definition_ptr& owner, Types::direction dir, const std::string& name) const;
  bool has_port(const algorithm_definition_ptr& owner, const std::string& name, Types::direction dir) const;
  // Whether the indexed definition has an input/output port.
  bool has_inout_port() const;

  // See `Algorithm::destination_conflict` and the two source tests.
  bool destination_conflict(std::int64_t value, const endpoint& e) const;
  bool source_conflict(std::int64_t value, const endpoint& e) const;
  bool source_conflict_with_io(std::int64_t value, const endpoint& e) const;
  void add_dependence(const dependence_ptr& dp);

 private:
  using key = std::tuple<std::string_view, std::string_view, std::int64_t>;
  struct key_hash {
    std::size_t operator()(const key& k) const;
  };
  using key_counts = Flat_map::flat_map<key, int, key_hash>;
  static bool holds(const key_counts& m, std::int64_t value, const endpoint& e);
  // The ports of one definition: the first of each name and of each (name,
  // direction).
  struct port_table {
    std::unordered_map<std::string, port_ptr> by_name;
    std::unordered_map<std::pair<std::string, Types::direction>, port_ptr, port_key_hash> by_name_and_direction;
    bool inout = false;
  };
  const port_table& ports_of(const algorithm_definition_ptr& owner) const;

  algorithm_definition_ptr d_;
  mutable std::unordered_map<const Types::algorithm_definition*, port_table> ports_;
  Flat_map::flat_map<std::string_view, reference_ptr> references_;
  key_counts into_;        // non-Iterate dependences by destination
  key_counts from_;        // every dependence by source
  key_counts from_to_io_;  // by source, those into a reference's InOut port
};

// Ports added to a definition one after another, each checked against the
// ports before it as `Algorithm::port_add` checks it; `finish` stores them,
// sorted, once for all instead of after each port. Until then the
// definition's list does not show them.
class port_adder {
 public:
  explicit port_adder(algorithm_definition_ptr d);
  // Fails as `Algorithm::port_add` does, adding nothing.
  void add(const port_ptr& p);
  void finish();

 private:
  bool has(const std::string& name, Types::direction dir) const;
  algorithm_definition_ptr d_;
  std::unordered_set<std::pair<std::string, Types::direction>, port_key_hash> names_;  // (name, direction)
  std::size_t others_[3] = {0, 0, 0};  // ports per direction other than precedence ports
  std::int64_t next_order_ = 1;
  std::vector<port_ptr> added_;
};

// Periods of references and own ports as an edit would leave them: read
// through the plan, written into it, and stored into the records only by
// `apply`, once every check has passed.
class period_plan {
 public:
  std::int64_t period(const reference_ptr& r) const;
  std::int64_t period(const port_ptr& p) const;
  void set(const reference_ptr& r, std::int64_t period);
  void set(const port_ptr& p, std::int64_t period);
  void apply() const;

 private:
  std::vector<std::pair<reference_ptr, std::int64_t>> references_;
  std::vector<std::pair<port_ptr, std::int64_t>> ports_;
};

// The reference of that name in the indexed definition; Failure "Internal
// error [Algorithm.find_reference]" when none.
reference_ptr find_reference(const def_index& idx, const std::string& name);
// The first own port of that name; null when none.
port_ptr own_port(const algorithm_definition_ptr& d, const std::string& name);
// The In ports, then the Out ports, then the InOut ports, each group sorted
// by order and renumbered from 0.
std::vector<port_ptr> sorted_ports(const std::vector<port_ptr>& ports);

// The texts of a refused duplicate: the format filled with the name, then
// ": ignoring second definition." (each piece translated).
std::string defined_twice(const char* format, const std::string& name);
// "Internal error [Algorithm.<function>]".
[[noreturn]] void internal_error(const char* function);

// The checks and effects of `Algorithm::reference_add` and
// `Algorithm::dependence_add` on an indexed definition.
void add_reference(def_index& idx, const reference_description& r);
// While a file is `reading`, the periods stay as the file gives them: the
// checks run on them and nothing is aligned (`align_read_periods` does it
// once the definition is whole).
std::vector<std::string> add_dependence(const std::string& library, const std::string& name, def_index& idx,
                                        const dependence_description& dd, bool skip_cycle_test,
                                        bool reading = false);
std::pair<std::string, Types::port_class> prt_info(const def_index& idx, const endpoint& e);

// The period steps of a new dependence (s, t). `check_dpd_periods` refuses
// references of incompatible periods, plans the periods that constant and
// delay references take from the other end and returns the warning on the
// size increase; `check_period_port` refuses incompatible periods across a
// hierarchical definition; `give_port_period` plans the period of an own
// port at one end. An own port that does not exist takes no part: the port
// check reports it.
std::vector<std::string> check_dpd_periods(const endpoint& s, const endpoint& t, const def_index& idx,
                                           period_plan& plan);
void check_period_port(const endpoint& s, const endpoint& t, const def_index& idx, const period_plan& plan);
void give_port_period(const endpoint& s, const endpoint& t, const def_index& idx, period_plan& plan);
// The alignment of a definition just read. The periods its file gives are
// kept; a period the file leaves at 0 (none) is aligned as an edit would
// align it (a constant or delay reference takes the period at the other end
// of its dependence, an own port the period of the reference it joins),
// step after step until nothing changes, so that the periods written back
// read into the same model again. A dependence whose two ends then have
// periods neither of which divides the other is removed, with its "[bad
// periods]" message returned as when it is refused.
std::vector<std::string> align_read_periods(const algorithm_definition_ptr& d);
// The own port at one end of a removed dependence loses its period.
void port_period_zero(const endpoint& s, const endpoint& t, const algorithm_definition_ptr& d);

}  // namespace Algorithm::detail
