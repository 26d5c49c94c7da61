/*
 * Builds the vertices of the flat graph and answers queries about them. Each real vertex starts as
 * a record from `create`, gets its ports, and is then wrapped by `operation::opn`.
 * `from_reference` makes the vertices that stand for a reference; the two factories make the added
 * Explode, Implode, CondI and CondO vertices and remember them, so that asking again with the same
 * key returns the same vertex. Temporary vertices have no record to read, so most queries reject
 * them before touching one. Paths are stored innermost element first and reversed when read.
 */
#include "graphs/operation.hpp"

#include <deque>

#include "common/reference.hpp"
#include "common/utils.hpp"

namespace Operation {

using Adeqtypes::internal_error;

namespace {

// Shared by all calls of `create`, so numbering continues from one graph to the next instead of
// restarting.
Utils::Id_counter& counter() {
  static Utils::Id_counter c = Utils::create();
  return c;
}

// The record of a real operation; Invalid_argument("Operation.<query>") for
// a temporary vertex.
const flat_operation& real(const operation& o, const char* query) {
  if (o.is_temporary()) throw Invalid_argument(std::string("Operation.") + query);
  return *o.record();
}

// The short circuit keeps a temporary vertex from being asked for its record, so the class
// predicates below answer false for it instead of throwing.
bool has_kind(const operation& o, flat_kind k) { return !o.is_temporary() && o.record()->cls.kind == k; }

// The classes whose vertices come from the factories. Their records have no origin, and their
// innermost path element is a generated name; the path and phase queries depend on both facts.
bool is_added_kind(flat_kind k) {
  return k == flat_kind::Explode || k == flat_kind::Implode || k == flat_kind::CondI || k == flat_kind::CondO;
}

path_element element(const std::string& name) { return path_element{name, std::nullopt}; }

// The stem serves twice: as the prefix of generated vertex names (Explode0) and inside the error
// texts of the piece accessors. A class outside the four is an internal error.
std::string stem_of(flat_kind k) {
  switch (k) {
    case flat_kind::Explode:
      return "Explode";
    case flat_kind::Implode:
      return "Implode";
    case flat_kind::CondI:
      return "CondI";
    case flat_kind::CondO:
      return "CondO";
    default:
      break;
  }
  internal_error("not an added class", "Operation.stem_of");
}

// The condition inputs condition_in_0 .. condition_in_<level>: the ports
// that putting condition_in_<level> .. condition_in_0 in front, one after the
// other, would give.
std::vector<nport> condition_inputs(std::int64_t level) {
  // Level 2 gives three ports at indices 0 to 2. A negative level gives an empty list and skips
  // the loop, so `condition_input` is not called with a negative number.
  std::vector<nport> out(level >= 0 ? static_cast<std::size_t>(level + 1) : 0);
  for (std::int64_t k = level; k >= 0; --k) out[static_cast<std::size_t>(k)] = condition_input(k);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

std::shared_ptr<flat_operation> create(const path& p, const flat_class& cls, const condition_set& condition,
                                       const Env::env& env) {
  // Ports and origin start empty. The caller fills them through the returned pointer before the
  // record is wrapped as an operation.
  return std::make_shared<flat_operation>(flat_operation{counter()(), env, p, {}, cls, condition, std::nullopt});
}

const nport& condition_input(std::int64_t k) {
  static std::deque<nport> made;  // references to it stay valid as it grows
  if (k < 0) internal_error("negative level", "Operation.condition_input");
  // Fills every gap up to k, so that a port's index is its number: a first request for 2 makes 0,
  // 1 and 2. Later requests return the same port rather than a new one, so operations share their
  // condition inputs.
  while (made.size() <= static_cast<std::size_t>(k))
    made.push_back(Nport::condition_inp(static_cast<std::int64_t>(made.size()), 0));
  return made[static_cast<std::size_t>(k)];
}

operation datap(std::int64_t run) { return operation::datap(run); }
operation datac(std::int64_t run) { return operation::datac(run); }

// Any class not tested here becomes a Function. Only a delay carries something more than its kind,
// namely its range.
flat_class class_of_definition(const Definition::definition& d) {
  const Definition::def_class& c = Definition::get_class(d);
  if (std::holds_alternative<Definition::Sensor>(c)) return {flat_kind::Sensor};
  if (std::holds_alternative<Definition::Actuator>(c)) return {flat_kind::Actuator};
  if (std::holds_alternative<Definition::Constant>(c)) return {flat_kind::Constant};
  if (const auto* delay = std::get_if<Definition::Delay>(&c)) return {flat_kind::Delay, delay->range};
  return {flat_kind::Function};
}

operation from_reference(const vertex& r, const path& p, std::int64_t level, const condition_set& condition,
                         const Env::env& env) {
  const Definition::definition& d = Reference::get_def(r);
  std::shared_ptr<flat_operation> rec = create(p, class_of_definition(d), condition, env);
  // `get_reference`, `get_definition` and, for these vertices, `get_phases` read the origin, which
  // `create` leaves empty.
  rec->origin = r;
  const std::vector<nport>& ins = Definition::get_ports_by_dir(nport_dir::In, d);
  const std::vector<nport>& outs = Definition::get_ports_by_dir(nport_dir::Out, d);
  const std::vector<nport>& ios = Definition::get_ports_by_dir(nport_dir::InOut, d);
  // A constant gets no condition input, whatever the level. This assignment replaces the whole
  // list, so it has to come before the insertions that append the definition's inputs, outputs and
  // input-outputs.
  if (rec->cls.kind != flat_kind::Constant) rec->ports = condition_inputs(level);
  rec->ports.reserve(rec->ports.size() + ins.size() + outs.size() + ios.size());
  rec->ports.insert(rec->ports.end(), ins.begin(), ins.end());
  rec->ports.insert(rec->ports.end(), outs.begin(), outs.end());
  rec->ports.insert(rec->ports.end(), ios.begin(), ios.end());
  return operation::opn(std::move(rec));
}

// The new port goes to the front, so ports added one after the other are listed latest first,
// ahead of those already there.
void add_port(const nport& port, flat_operation& record) { record.ports.insert(record.ports.begin(), port); }

// ---------------------------------------------------------------------------
// Queries

std::string string_of_path_element(const path_element& e) {
  return e.copy ? e.name + "__" + std::to_string(*e.copy) : e.name;
}

// A temporary vertex is named by its kind and key, as in Datap_3. For a real one the flag, rather
// than a test for empty text, decides on the slash: an empty first element still gets one, so the
// elements "", main, a give /main/a.
std::string get_name(const operation& o) {
  switch (o.kind()) {
    case Adeqtypes::operation_kind::Datap:
      return "Datap_" + std::to_string(o.key());
    case Adeqtypes::operation_kind::Datac:
      return "Datac_" + std::to_string(o.key());
    case Adeqtypes::operation_kind::Opn:
      break;
  }
  std::string out;
  bool first = true;
  for (const std::string& t : get_path(o)) {
    if (!first) out += '/';
    out += t;
    first = false;
  }
  return out;
}

std::vector<std::string> get_path(const operation& o) {
  const flat_operation& r = real(o, "get_path");
  std::vector<std::string> out(r.where.size());
  std::size_t i = out.size();
  // The stored list starts with the innermost element, so the result is filled from its last index
  // down to 0 and reads outermost first.
  for (const path_element& e : r.where) out[--i] = string_of_path_element(e);
  return out;
}

// Copy numbers are dropped, so main/f__2 gives main, f. For an added vertex the innermost element
// is skipped too, because the factory generated it: main/Explode0 gives just main.
std::vector<std::string> get_path_of_origin(const operation& o) {
  const flat_operation& r = real(o, "get_path_of_origin");
  std::vector<std::string> out;
  out.reserve(r.where.size());
  bool skip = is_added_kind(r.cls.kind);
  for (const path_element& e : r.where) {
    if (skip) {
      skip = false;
      continue;
    }
    out.push_back(e.name);
  }
  return std::vector<std::string>(out.rbegin(), out.rend());
}

bool path_of_origin_is_path(const operation& o) {
  const flat_operation& r = real(o, "path_of_origin_is_path");
  // The origin path of an added vertex is one element shorter than its path, so the two agree only
  // when the path is empty. For other vertices a single copy number is enough to make them differ.
  if (is_added_kind(r.cls.kind)) return r.where.size() == 0;
  for (const path_element& e : r.where)
    if (e.copy) return false;
  return true;
}

// These three return references into the record, not copies, so a result must not be used after
// the record is gone.
const flat_class& get_class(const operation& o) { return real(o, "get_class").cls; }
const condition_set& get_condition(const operation& o) { return real(o, "get_condition").condition; }
const Env::env& get_env(const operation& o) { return real(o, "get_env").env; }

const vertex& get_reference(const operation& o) { return Utils::get_or_fail(real(o, "get_reference").origin); }

Definition::definition& get_definition(const operation& o) {
  return Reference::get_def(Utils::get_or_fail(real(o, "get_definition").origin));
}

std::vector<Types::code_generation_phase> get_phases(const operation& o) {
  const flat_operation& r = real(o, "get_phases");
  // Answered before the origin is read, because an added vertex has none.
  if (is_added_kind(r.cls.kind)) return {Types::code_generation_phase::Loop};
  return Definition::get_phases(Reference::get_def(Utils::get_or_fail(r.origin)));
}

// The size expression is evaluated in the operation's own environment, where the parameters it
// names have their values.
std::int64_t get_port_size(const operation& o, const nport& p) {
  return Env::port_size(real(o, "get_port_size").env, p);
}

// Without a direction every port is returned, otherwise the matching ones in record order. A
// temporary vertex gives an empty list here rather than a failure. The result is a copy, so ports
// added later do not show in it.
std::vector<nport> get_ports(const std::optional<nport_dir>& dir, const operation& o) {
  if (o.is_temporary()) return {};
  const std::vector<nport>& all = o.record()->ports;
  if (!dir) return all;
  std::vector<nport> out;
  for (const nport& p : all)
    if (p->dir == *dir) out.push_back(p);
  return out;
}

std::vector<nport> get_ports(const operation& o) { return get_ports(std::nullopt, o); }

bool is_temporary(const operation& o) { return o.is_temporary(); }
bool is_datap(const operation& o) { return o.kind() == Adeqtypes::operation_kind::Datap; }
bool is_datac(const operation& o) { return o.kind() == Adeqtypes::operation_kind::Datac; }
bool is_constant(const operation& o) { return has_kind(o, flat_kind::Constant); }
bool is_condi(const operation& o) { return has_kind(o, flat_kind::CondI); }
bool is_condo(const operation& o) { return has_kind(o, flat_kind::CondO); }
bool is_explode(const operation& o) { return has_kind(o, flat_kind::Explode); }
bool is_implode(const operation& o) { return has_kind(o, flat_kind::Implode); }
bool is_delay(const operation& o) { return has_kind(o, flat_kind::Delay); }

// Datap_4 matches Datac_4 in either argument order, but neither Datap_4 nor Datac_5.
bool is_matching_pair(const operation& a, const operation& b) {
  return a.is_temporary() && b.is_temporary() && a.kind() != b.kind() && a.key() == b.key();
}

bool equal(const operation& a, const operation& b) { return Adeqtypes::compare_operation(a, b) == 0; }
std::size_t hash(const operation& o) { return Adeqtypes::hash_operation(o); }

// ---------------------------------------------------------------------------
// Groups

namespace {

// Reads the record directly, so the caller must have ruled out a temporary vertex. With equal
// names the first port in record order wins.
nport find_named(const operation& o, const std::string& name) {
  for (const nport& p : o.record()->ports)
    if (p->name == name) return p;
  throw Not_found();
}

// The stem only goes into the error text; the class is not compared. A real operation lacking
// either port raises Not_found.
std::pair<nport, nport> data_ports(const operation& o, const char* stem) {
  if (o.is_temporary()) throw Invalid_argument(std::string("Operation.") + stem + ".get_data_ports");
  return {find_named(o, "i"), find_named(o, "o")};
}

// The record of a piece operation of the group; Invalid_argument on a
// temporary vertex, an internal error on another class.
const flat_operation& piece_record(const operation& o, flat_kind k, const char* accessor) {
  const std::string where = "Operation." + stem_of(k) + "." + accessor;
  if (o.is_temporary()) throw Invalid_argument(where);
  if (o.record()->cls.kind != k) internal_error("not an " + stem_of(k) + " operation", where);
  return *o.record();
}

// Precedence and condition inputs have the same direction as the data inputs, so the direction
// alone cannot tell them apart. On the output side the accessors test for precedence only, as the
// factory makes no condition output.
bool is_piece_side(const nport& p) { return !Nport::is_precedence(p) && !Nport::is_condition_inp(p); }

}  // namespace

namespace CondI {
std::pair<nport, nport> get_data_ports(const operation& o) { return data_ports(o, "CondI"); }
// The name alone decides, so the caller must already know that the port belongs to a vertex of
// this class; the same holds for the tests below.
bool is_input_port(const nport& p) { return p->name == Nport::condi_in_name; }
bool is_output_port(const nport& p) { return p->name == Nport::condi_out_name; }
}  // namespace CondI

namespace CondO {
std::pair<nport, nport> get_data_ports(const operation& o) { return data_ports(o, "CondO"); }
bool is_input_port(const nport& p) { return p->name == Nport::condo_in_name; }
bool is_output_port(const nport& p) { return p->name == Nport::condo_out_name; }
}  // namespace CondO

namespace Explode {
nport get_input_port(const operation& o) {
  for (const nport& p : piece_record(o, flat_kind::Explode, "get_input_port").ports)
    if (p->dir == nport_dir::In && is_piece_side(p)) return p;
  throw Not_found();
}
// The pieces come out in the order the factory stored them, from piece 0 to the last.
std::vector<nport> get_output_ports(const operation& o) {
  std::vector<nport> out;
  for (const nport& p : piece_record(o, flat_kind::Explode, "get_output_ports").ports)
    if (p->dir == nport_dir::Out && !Nport::is_precedence(p)) out.push_back(p);
  return out;
}
}  // namespace Explode

namespace Implode {
nport get_output_port(const operation& o) {
  for (const nport& p : piece_record(o, flat_kind::Implode, "get_output_port").ports)
    if (p->dir == nport_dir::Out && !Nport::is_precedence(p)) return p;
  throw Not_found();
}
std::vector<nport> get_input_ports(const operation& o) {
  std::vector<nport> out;
  for (const nport& p : piece_record(o, flat_kind::Implode, "get_input_ports").ports)
    if (p->dir == nport_dir::In && is_piece_side(p)) out.push_back(p);
  return out;
}
}  // namespace Implode

// ---------------------------------------------------------------------------
// Factories

condi_condo_factory::condi_condo_factory(flat_kind kind, std::int64_t level, path base, Env::env env)
    : kind_(kind), level_(level), base_(std::move(base)), env_(std::move(env)) {
  // Checked once here, so that the call operator can treat whatever is not CondI as CondO.
  if (kind != flat_kind::CondI && kind != flat_kind::CondO)
    internal_error("not a condition class", "Operation.condi_condo_factory_create");
}

operation condi_condo_factory::operator()(const nport& p, const condition_set& c) {
  // The port alone is the key. A second call with the same port returns the vertex made first,
  // with the condition it was given then; c matters only when a vertex is made.
  if (auto it = memo_.find(p); it != memo_.end()) return it->second;
  const std::string name = stem_of(kind_) + std::to_string(counter_++);
  std::shared_ptr<flat_operation> r = create(base_.cons(element(name)), flat_class{kind_}, c, env_);
  const bool in = kind_ == flat_kind::CondI;
  // Made in the order precedence input, precedence output, "i", "o", then
  // the condition inputs, each put in front of the others.
  const nport i = in ? Nport::condi_inp(p->typ, p->size, p->period) : Nport::condo_inp(p->typ, p->size, p->period);
  const nport out = in ? Nport::condi_outp(p->typ, p->size, p->period) : Nport::condo_outp(p->typ, p->size, p->period);
  r->ports = condition_inputs(level_);
  // For level 1 the final list is condition_in_0, condition_in_1, "o", "i", precedence output,
  // precedence input.
  r->ports.insert(r->ports.end(), {out, i, Nport::precedence_out_port(), Nport::precedence_in_port()});
  const operation o = operation::opn(std::move(r));
  memo_.emplace(p, o);
  return o;
}

condi_condo_factory condi_condo_factory_create(flat_kind kind, std::int64_t level, const path& base,
                                               const Env::env& env) {
  return condi_condo_factory(kind, level, base, env);
}

// Deals out the pieces in turn, one for each run of calls with the same pair. With three pieces
// and the cursor at 0, pairs 7, 7, 8, 9, 10 get pieces 0, 0, 1, 2, 0. Only the latest pair is
// remembered, so coming back to an earlier one takes the next piece.
nport connection_mgr::next(std::int64_t pair) {
  // Without a piece, both the indexing and the remainder below would be undefined.
  if (pieces_.empty()) internal_error("no piece", "Operation.connection_mgr");
  if (last_pair_ != pair) {
    last_ = pieces_[cursor_];
    cursor_ = (cursor_ + 1) % pieces_.size();
    last_pair_ = pair;
  }
  return last_;
}

// Orders by vertex, then port, then condition set, each later part deciding only when the earlier
// ones are equal.
int piece_factory::key::compare(const key& a, const key& b) {
  int c = Adeqtypes::compare_operation(a.v, b.v);
  if (c == 0) c = Nport::compare(a.p, b.p);
  if (c == 0) c = a.c.compare(b.c);
  return c;
}

piece_factory::piece_factory(flat_kind kind, std::int64_t level, path base)
    : kind_(kind), level_(level), base_(std::move(base)) {
  if (kind != flat_kind::Explode && kind != flat_kind::Implode)
    internal_error("not a piece class", "Operation.explode_implode_factory_create");
}

piece_result piece_factory::operator()(const condition_set& c, const operation& v, const nport& p, std::int64_t n,
                                       const Env::env& e) {
  key k{v, p, c};
  // Neither n nor e is part of the key, so on a hit the piece count and sizes of the first call
  // stand. The connection manager is shared as well and continues its rotation; the false tells
  // the caller that the vertex is not new.
  if (auto it = memo_.find(k); it != memo_.end()) return {it->second.first, it->second.second, false};
  // The count is a divisor and the length of the piece list below, so it must be positive.
  if (n <= 0) internal_error("no piece", "Operation.explode_implode_factory");
  // A temporary vertex has no environment of its own, so its port is measured in the one the
  // caller passes.
  const std::int64_t s = v.is_temporary() ? Env::port_size(e, p) : get_port_size(v, p);
  const Symbolic::expression whole = Symbolic::Float{static_cast<double>(s)};
  // The division is handed on as an expression. A size of 12 in 4 pieces evaluates to 3; 10 in 4
  // gives 2.5, which `Env::numeric` truncates to 2.
  const Symbolic::expression piece =
      Symbolic::Binop{Symbolic::div_op, Symbolic::Float{static_cast<double>(s)}, Symbolic::Float{static_cast<double>(n)}};
  const std::string name = stem_of(kind_) + std::to_string(counter_++);
  // The empty environment is enough, because the whole and piece sizes are built from plain
  // numbers and name no parameter.
  std::shared_ptr<flat_operation> r = create(base_.cons(element(name)), flat_class{kind_}, c, Env::empty());
  const bool explode = kind_ == flat_kind::Explode;
  // Made in the order precedence input, precedence output, the whole input
  // of an explode, the pieces from the last to the first, the whole output
  // of an implode, then the condition inputs, each put in front of the
  // others: the list is built here in its final order.
  nport whole_port = explode ? Nport::explode_inp(p->typ, whole, 0) : Nport::nport();
  std::vector<nport> pieces(static_cast<std::size_t>(n));
  // The index runs from n - 1 down to 0 and piece i lands in slot i, so the pieces are made last
  // to first yet stored in rising order.
  for (std::int64_t i = n; i-- > 0;)
    pieces[static_cast<std::size_t>(i)] =
        explode ? Nport::explode_outp(p->typ, piece, 0, i) : Nport::implode_inp(p->typ, piece, 0, i);
  if (!explode) whole_port = Nport::implode_outp(p->typ, whole, 0);
  r->ports = condition_inputs(level_);
  // The three extra places are for the whole port and the two precedence ports.
  r->ports.reserve(r->ports.size() + pieces.size() + 3);
  if (!explode) r->ports.push_back(whole_port);
  r->ports.insert(r->ports.end(), pieces.begin(), pieces.end());
  if (explode) r->ports.push_back(whole_port);
  r->ports.push_back(Nport::precedence_out_port());
  r->ports.push_back(Nport::precedence_in_port());
  const operation o = operation::opn(std::move(r));
  // The record already holds its own copies of the ports, so the list can be moved into the
  // manager, which deals them out in the same order.
  auto mgr = std::make_shared<connection_mgr>(std::move(pieces));
  memo_.emplace(std::move(k), std::make_pair(o, mgr));
  return {o, mgr, true};
}

piece_factory explode_implode_factory_create(flat_kind kind, std::int64_t level, const path& base) {
  return piece_factory(kind, level, base);
}

}  // namespace Operation
