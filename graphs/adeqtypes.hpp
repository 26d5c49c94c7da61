// The types of the flat operation graph and their shared orders.
//
// A flat operation (`operation`) is a vertex of the flattened algorithm: a
// real operation (`Opn`), or one of the two temporary vertices that stand
// for the input ports (`Datap`) and the output ports (`Datac`) of one
// definition instance while the flattening connects it. A data item
// (`flat_data`) names the value produced on one port of an operation, and a
// condition set is a conjunction of terms "data = value".
//
// The three orders are defined together because each uses the next:
// - operations: `Datap` < `Datac` < `Opn`; two temporary vertices of one
//   kind by run id, two real operations by id;
// - data: operations, then `Nport::compare` of the ports;
// - terms: level, then data, then value.
//
// Condition terms are shared mutable records: the flattening rewrites the
// data of a term once it knows the real producer of the conditioning value,
// and every condition set holding the term sees the change. A set holds at
// most one term per level, so the rewrite never reorders a set.
//
// The units `Operation`, `Data` and `Conditions` give the operations on
// these types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/basictypes.hpp"
#include "common/nport.hpp"
#include "common/ordered_set.hpp"
#include "common/types.hpp"
#include "graphs/env.hpp"
#include "graphs/persistent.hpp"

namespace Adeqtypes {

struct flat_operation;

// The three constructors of a flat vertex, in their order.
enum class operation_kind { Datap, Datac, Opn };

// A flat vertex. A real operation shares its record with every copy of the
// vertex; a temporary vertex is its kind and run id.
class operation {
 public:
  static operation datap(std::int64_t run) { return operation(operation_kind::Datap, run, nullptr); }
  static operation datac(std::int64_t run) { return operation(operation_kind::Datac, run, nullptr); }
  static operation opn(std::shared_ptr<flat_operation> record);

  // A `Datap` with run id 0; only good for being assigned.
  operation() = default;

  operation_kind kind() const { return kind_; }
  bool is_temporary() const { return kind_ != operation_kind::Opn; }
  // The run id of a temporary vertex, the operation id of a real one.
  std::int64_t key() const { return key_; }
  // The record of a real operation (null for a temporary vertex).
  flat_operation* record() const { return record_.get(); }
  const std::shared_ptr<flat_operation>& record_ptr() const { return record_; }

 private:
  operation(operation_kind k, std::int64_t key, std::shared_ptr<flat_operation> r)
      : kind_(k), key_(key), record_(std::move(r)) {}
  operation_kind kind_ = operation_kind::Datap;
  std::int64_t key_ = 0;
  std::shared_ptr<flat_operation> record_;
};

// The operation order; -1, 0 or 1.
inline int compare_operation(const operation& a, const operation& b) {
  if (a.kind() != b.kind()) return a.kind() < b.kind() ? -1 : 1;
  return a.key() < b.key() ? -1 : (a.key() > b.key() ? 1 : 0);
}
inline bool operator==(const operation& a, const operation& b) { return compare_operation(a, b) == 0; }
inline std::weak_ordering operator<=>(const operation& a, const operation& b) {
  return Ptree::ordering_of(compare_operation(a, b));
}
// The id of a real operation; the kind and run id of a temporary vertex.
std::size_t hash_operation(const operation& o);

struct Operation_compare {
  int operator()(const operation& a, const operation& b) const { return compare_operation(a, b); }
};
struct Operation_equal {
  bool operator()(const operation& a, const operation& b) const { return compare_operation(a, b) == 0; }
};
struct Operation_hash {
  std::size_t operator()(const operation& o) const { return hash_operation(o); }
};

// A data item: the value produced on one port of an operation.
struct flat_data {
  operation op;
  Nport::nport port;
};

// The data order; -1, 0 or 1.
inline int compare_data(const flat_data& a, const flat_data& b) {
  const int c = compare_operation(a.op, b.op);
  return c != 0 ? c : Nport::compare(a.port, b.port);
}
inline bool operator==(const flat_data& a, const flat_data& b) { return compare_data(a, b) == 0; }
inline std::weak_ordering operator<=>(const flat_data& a, const flat_data& b) {
  return Ptree::ordering_of(compare_data(a, b));
}

struct Data_compare {
  int operator()(const flat_data& a, const flat_data& b) const { return compare_data(a, b); }
};
// Equal by the data order; the hash mixes the operation's with the port's
// name and direction.
struct Data_hash {
  std::size_t operator()(const flat_data& d) const;
};
struct Data_equal {
  bool operator()(const flat_data& a, const flat_data& b) const { return compare_data(a, b) == 0; }
};

// One term of a condition set: `data` must have the value `value`. `level`
// is the nesting depth of the conditioned definition that made the term.
struct condition_term {
  flat_data data;
  std::int64_t value = 0;
  std::int64_t level = 0;
};
using term = std::shared_ptr<condition_term>;

// The term order on the current contents; -1, 0 or 1.
int compare_term(const condition_term& a, const condition_term& b);
struct Term_compare {
  int operator()(const term& a, const term& b) const { return compare_term(*a, *b); }
};

// A conjunction of terms, in increasing term order; empty means "always".
using condition_set = Utils::Make<term, Term_compare>;

// One element of an operation's path: a reference name, with the copy index
// for the copies of a repeated reference.
struct path_element {
  std::string name;
  std::optional<std::int64_t> copy;
};
// Paths are kept innermost first and share their outer parts.
using path = Persistent::list<path_element>;

// What an operation is: the class of the definition it comes from, or one of
// the four kinds of operations that the flattening adds. Classes compare by
// kind alone.
enum class flat_kind { Constant, Sensor, Actuator, Function, Delay, Explode, Implode, CondI, CondO };
struct flat_class {
  flat_kind kind = flat_kind::Function;
  // The range of a `Delay`.
  std::optional<Types::delay_range> delay = std::nullopt;
};

struct flat_operation {
  std::int64_t id;
  // Where its port sizes and arguments are evaluated.
  Env::env env;
  path where;
  // Its ports in order; `Operation::add_port` puts a port in front.
  std::vector<Nport::nport> ports;
  flat_class cls;
  condition_set condition;
  // The reference it was made from; none for the four added kinds.
  std::optional<Basictypes::vertex> origin;
};

// Raises the internal error "Internal error [what location]" (translated):
// a programming error of the flattening, not a fault of the user's input.
[[noreturn]] void internal_error(std::string_view what, std::string_view location);

inline operation operation::opn(std::shared_ptr<flat_operation> record) {
  const std::int64_t id = record->id;
  return operation(operation_kind::Opn, id, std::move(record));
}

}  // namespace Adeqtypes
