// Flat operations: the vertices of the flattened algorithm.
//
// The flattening makes one operation per copy of every atomic or abstract
// reference it reaches (`from_reference`), and adds operations of four
// kinds of its own: condition-input (`CondI`) and condition-output (`CondO`)
// operations around conditioned definitions, `Explode` operations that cut
// a data item into pieces for a consumer repeated more often than its
// producer, and `Implode` operations that gather pieces for a consumer
// repeated less often. The added operations come from factories, made once
// per definition instance, that return the same operation for the same key.
//
// Names: a path element is its name, followed by "__" and the copy index
// for a copy of a repeated reference (filter__2); the name of an operation
// is its path elements joined with "/", outermost first. The flattening puts
// an element with the empty name outermost, so every name begins with "/"
// (/main/filter__2/mul).
//
// Operation ids come from one counter for the whole run, starting at the
// smallest integer; a second flattening continues where the first stopped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/definition.hpp"
#include "graphs/adeqtypes.hpp"

namespace Operation {

using Adeqtypes::condition_set;
using Adeqtypes::flat_class;
using Adeqtypes::flat_data;
using Adeqtypes::flat_kind;
using Adeqtypes::flat_operation;
using Adeqtypes::operation;
using Adeqtypes::path;
using Adeqtypes::path_element;
using Basictypes::vertex;
using Nport::nport;
using Nport::nport_dir;

// ---------------------------------------------------------------------------
// Construction

// A new operation record: the next operation id, no port, no origin.
std::shared_ptr<flat_operation> create(const path& p, const flat_class& cls, const condition_set& condition,
                                       const Env::env& env);
operation datap(std::int64_t run);
operation datac(std::int64_t run);
// The operation of one copy of a reference: the class of its definition,
// origin the reference, the definition's input, output and input-output
// ports, and (unless it is a constant) the condition inputs
// condition_in_0 .. condition_in_<level> in front. `level` is the number of
// enclosing conditioned definitions minus one.
operation from_reference(const vertex& r, const path& p, std::int64_t level, const condition_set& condition,
                         const Env::env& env);
// Puts the port in front of the record's ports.
void add_port(const nport& port, flat_operation& record);

// The condition input "condition_in_<k>" (In, Data, type "int", size 1,
// period 0). One record per k serves every operation: flat ports are only
// read, as the definition ports that the operations of one definition share.
const nport& condition_input(std::int64_t k);

// The class of a definition as a flat class.
flat_class class_of_definition(const Definition::definition& d);

// ---------------------------------------------------------------------------
// Queries. Those marked (real) raise Invalid_argument("Operation.<query>")
// on a temporary vertex.

// "Datap_<run>", "Datac_<run>", or the joined path.
std::string get_name(const operation& o);
// The text of a path element.
std::string string_of_path_element(const path_element& e);
// (real) The texts of the path elements, outermost first.
std::vector<std::string> get_path(const operation& o);
// (real) The names without copy indexes, outermost first; for the four added
// kinds without the operation's own name (the path of its instance).
std::vector<std::string> get_path_of_origin(const operation& o);
// True when `get_path_of_origin` equals `get_path` (an operation of a
// definition whose path has no copy index), told without building either.
bool path_of_origin_is_path(const operation& o);
// (real) The fields.
const flat_class& get_class(const operation& o);
const condition_set& get_condition(const operation& o);
const Env::env& get_env(const operation& o);
// (real) The origin; Invalid_argument("Utils.do_or_fail") without one.
const vertex& get_reference(const operation& o);
Definition::definition& get_definition(const operation& o);
// (real) [Loop] for the four added kinds; otherwise the phases of the
// origin's definition.
std::vector<Types::code_generation_phase> get_phases(const operation& o);
// (real) The port's size evaluated in the operation's environment.
std::int64_t get_port_size(const operation& o, const nport& p);
// The ports in order, only those of the direction when one is given; none
// for a temporary vertex.
std::vector<nport> get_ports(const std::optional<nport_dir>& dir, const operation& o);
std::vector<nport> get_ports(const operation& o);

bool is_temporary(const operation& o);
bool is_datap(const operation& o);
bool is_datac(const operation& o);
// Class tests; false for temporary vertices.
bool is_constant(const operation& o);
bool is_condi(const operation& o);
bool is_condo(const operation& o);
bool is_explode(const operation& o);
bool is_implode(const operation& o);
bool is_delay(const operation& o);
// One is `Datap` r and the other `Datac` r, with the same run id.
bool is_matching_pair(const operation& a, const operation& b);
bool equal(const operation& a, const operation& b);
std::size_t hash(const operation& o);

// ---------------------------------------------------------------------------
// The groups of the added operations

namespace CondI {
// (input "i", output "o") of the operation; Invalid_argument
// ("Operation.CondI.get_data_ports") on a temporary vertex, Not_found when a
// port is missing.
std::pair<nport, nport> get_data_ports(const operation& o);
bool is_input_port(const nport& p);
bool is_output_port(const nport& p);
}  // namespace CondI

namespace CondO {
std::pair<nport, nport> get_data_ports(const operation& o);
bool is_input_port(const nport& p);
bool is_output_port(const nport& p);
}  // namespace CondO

// The accessors of the piece operations raise Invalid_argument
// ("Operation.Explode.get_input_port" and the like) on a temporary vertex,
// an internal error on an operation of another class, and Not_found when no
// port qualifies.
namespace Explode {
// The input that is neither a precedence port nor a condition input.
nport get_input_port(const operation& o);
// The outputs that are not precedence ports.
std::vector<nport> get_output_ports(const operation& o);
}  // namespace Explode

namespace Implode {
// The output that is not a precedence port.
nport get_output_port(const operation& o);
// The inputs that are neither precedence ports nor condition inputs.
std::vector<nport> get_input_ports(const operation& o);
}  // namespace Implode

// ---------------------------------------------------------------------------
// Factories

// A condition-input or condition-output factory of one definition instance.
// Called with a port of the definition and a condition set, it returns the
// operation made for that port, making it on the first call: named
// CondI<k> (CondO<k>) with k counting from 0, its name put in front of the
// instance's path, the instance's environment, the condition set given, and
// the ports condition_in_0 .. condition_in_<level>, "o", "i" (type, size and
// period of the definition's port), precedence_out, precedence_in.
class condi_condo_factory {
 public:
  condi_condo_factory(flat_kind kind, std::int64_t level, path base, Env::env env);
  operation operator()(const nport& p, const condition_set& c);

 private:
  flat_kind kind_;
  std::int64_t level_;
  path base_;
  Env::env env_;
  std::int64_t counter_ = 0;
  std::map<nport, operation> memo_;
};

// `kind` is `flat_kind::CondI` or `flat_kind::CondO`.
condi_condo_factory condi_condo_factory_create(flat_kind kind, std::int64_t level, const path& base,
                                               const Env::env& env);

// The piece distributor of one explode or implode operation: it hands out
// its pieces in the order 0, 1, ..., n-1 and then starts again at 0, one
// piece per copy pair. Every request names the copy pair it is made for;
// the requests of one pair get the same piece, so that all the operations
// of one copy of a composite consumer (or producer) use the same slice.
class connection_mgr {
 public:
  explicit connection_mgr(std::vector<nport> pieces) : pieces_(std::move(pieces)) {}
  // The piece of the copy pair `pair`: the piece under the cursor, which
  // then moves on, when `pair` differs from the pair of the last request;
  // the piece handed last otherwise.
  nport next(std::int64_t pair);
  const std::vector<nport>& pieces() const { return pieces_; }

 private:
  std::vector<nport> pieces_;
  std::size_t cursor_ = 0;
  std::optional<std::int64_t> last_pair_;
  nport last_;
};

// The result of a piece factory: the operation, its distributor, and
// whether this call made it.
struct piece_result {
  operation op;
  std::shared_ptr<connection_mgr> distributor;
  bool created = false;
};

// An explode or implode factory of one definition instance. Called with a
// condition set c, the whole data (vertex v, port p), a number of pieces n
// and an environment e, it returns the operation for (v, p, c), making it on
// the first call: the size s of p (in v's environment, or in e when v is a
// temporary vertex) sized the whole port, each of the n pieces of size s/n;
// named Explode<k> (Implode<k>), its name in front of the instance's path,
// condition c, the empty environment. A later call with the same key
// returns the same operation (with its own number of pieces), created false.
class piece_factory {
 public:
  piece_factory(flat_kind kind, std::int64_t level, path base);
  piece_result operator()(const condition_set& c, const operation& v, const nport& p, std::int64_t n,
                          const Env::env& e);

 private:
  struct key {
    operation v;
    nport p;
    condition_set c;
    friend std::weak_ordering operator<=>(const key& a, const key& b) { return Ptree::ordering_of(compare(a, b)); }
    friend bool operator==(const key& a, const key& b) { return compare(a, b) == 0; }
    static int compare(const key& a, const key& b);
  };
  flat_kind kind_;
  std::int64_t level_;
  path base_;
  std::int64_t counter_ = 0;
  std::map<key, std::pair<operation, std::shared_ptr<connection_mgr>>> memo_;
};

// `kind` is `flat_kind::Explode` or `flat_kind::Implode`.
piece_factory explode_implode_factory_create(flat_kind kind, std::int64_t level, const path& base);

}  // namespace Operation
