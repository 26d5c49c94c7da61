/*
 * Builds and queries the tables that describe an architecture: operators, media, the connexions
 * joining them, and the memories derived from all three. Records refer to one another by table
 * key, so construction has an order: operators and media first, then connexions, then the coverage
 * tree and the memories. A reference met in a scheduled graph is rebuilt as a record and matched
 * by value to recover its key. On top of the tables, a support tells where an operation runs,
 * either an operator or a connexion, and leads from there to the operator, medium, gate and memory
 * involved.
 */
#include "gencode/gen_archi.hpp"

#include <algorithm>

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_adeq.hpp"
#include "gencode/gen_common.hpp"

namespace Gen_archi {

using Gen_common::string_key;

namespace {

// The records given to the empty tables; never returned.
const opr dummy_opr{"dummy", "dummy", "dummy"};
const med dummy_med{"dummy", "dummy", "dummy", bus::Ram};
const cnx dummy_cnx{-1, -1, "dummy"};
const mem dummy_mem{memory_kind::Private, std::nullopt, std::nullopt, {}};

// f(k, v) picks what a list built by prepending during the table's fold
// holds: the values it returns, in the reverse of the fold order.
template <class V, class F>
std::vector<key> prepended_during_fold(const Tmap::table<V>& t, F f) {
  // An entry for which f returns nullopt is skipped, and nothing is deduplicated: two table
  // entries that yield the same key put it in the result twice.
  std::vector<key> out = Tmap::fold(
      [&f](key k, const V& v, std::vector<key> acc) {
        if (const std::optional<key> x = f(k, v)) acc.push_back(*x);
        return acc;
      },
      t, std::vector<key>{});
  // Appending and then reversing once gives the order that prepending would give. If the fold
  // yields 4, 7 and 9, out is {4, 7, 9} before this line and {9, 7, 4} after it.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Operators

bool equal_opr(const opr& a, const opr& b) { return a.ref == b.ref && a.def == b.def && a.lib == b.lib; }

opr create_opr(const Types::operator_reference& r) { return {r.name, r.definition->name, r.definition->library}; }

// The table passed in is a const reference and the extended table is the result, so a caller must
// keep the return value, as the loop in create_oprs does.
oprs_table add_opr(const oprs_table& t, const opr& o) { return Tmap::add(t, o).second; }

std::optional<key> lookup_opr(const oprs_table& t, const opr& o) { return Tmap::lookup(t, o, equal_opr); }

key get_opr_id(const oprs_table& t, const opr& o) {
  return Tmap::get_id(t, o, equal_opr, "Gen_archi.get_opr_id : \nOperator not found");
}

const opr& get_opr(const oprs_table& t, key id) { return Tmap::get(t, id); }
const std::string& get_opr_ref(const oprs_table& t, key id) { return get_opr(t, id).ref; }
const std::string& get_opr_def(const oprs_table& t, key id) { return get_opr(t, id).def; }
const std::string& get_opr_lib(const oprs_table& t, key id) { return get_opr(t, id).lib; }

// Operators are added in the order of the list. Each pointer is dereferenced, so the list must
// hold no null reference.
oprs_table create_oprs(const std::vector<Types::operator_reference_ptr>& refs) {
  oprs_table t = Tmap::create(dummy_opr);
  for (const auto& r : refs) t = add_opr(t, create_opr(*r));
  return t;
}

// The search compares name, definition and library, not addresses. A reference held by the
// scheduled graph therefore finds its operator even when it is a different object from the one in
// the architecture.
key get_adeq_opr(const oprs_table& t, const Types::operator_reference& r) { return get_opr_id(t, create_opr(r)); }

// ---------------------------------------------------------------------------
// Media

bool is_shared_bus(bus b) { return b == bus::Ram; }

bus bus_of_bustype(Types::bustype b) {
  switch (b) {
    case Types::bustype::SamPP: return bus::SamPP;
    case Types::bustype::SamMP: return bus::SamMP;
    case Types::bustype::Ram: return bus::Ram;
  }
  // Reached only by a value outside the three enumerators. With no default label in the switch, a
  // compiler can warn when an enumerator is added but not handled here.
  throw Invalid_argument("Gen_archi.bus_of_bustype");
}

bool equal_med(const med& a, const med& b) {
  return a.ref == b.ref && a.def == b.def && a.lib == b.lib && a.bus == b.bus;
}

// The bus kind is translated here once; every later test for a shared medium reads the translated
// value from the record.
med create_med(const Types::medium_reference& r) {
  return {r.name, r.definition->name, r.definition->library, bus_of_bustype(r.definition->bus)};
}

meds_table add_med(const meds_table& t, const med& m) { return Tmap::add(t, m).second; }

std::optional<key> lookup_med(const meds_table& t, const med& m) { return Tmap::lookup(t, m, equal_med); }

key get_med_id(const meds_table& t, const med& m) {
  return Tmap::get_id(t, m, equal_med, "Gen_archi.get_media_id : \nMedia not found");
}

const med& get_med(const meds_table& t, key id) { return Tmap::get(t, id); }
const std::string& get_med_ref(const meds_table& t, key id) { return get_med(t, id).ref; }
const std::string& get_med_def(const meds_table& t, key id) { return get_med(t, id).def; }
const std::string& get_med_lib(const meds_table& t, key id) { return get_med(t, id).lib; }
bus get_med_bus(const meds_table& t, key id) { return get_med(t, id).bus; }

meds_table create_meds(const std::vector<Types::medium_reference_ptr>& refs) {
  meds_table t = Tmap::create(dummy_med);
  for (const auto& r : refs) t = add_med(t, create_med(*r));
  return t;
}

// Matched by value like an operator, with the bus kind compared as well: the same three names on a
// different bus are a different medium.
key get_adeq_med(const meds_table& t, const Types::medium_reference& r) { return get_med_id(t, create_med(r)); }

bool is_shared_med(const meds_table& t, key id) { return is_shared_bus(get_med_bus(t, id)); }

// ---------------------------------------------------------------------------
// Connexions

bool equal_cnx(const cnx& a, const cnx& b) { return a.opr == b.opr && a.med == b.med && a.gate == b.gate; }

// Both ends are stored as keys, found by searching the two tables. The operators and media must
// already be in oprs and meds when a connexion is created.
cnx create_cnx(const oprs_table& oprs, const meds_table& meds, const Types::connection& c) {
  return {get_adeq_opr(oprs, *c.opr), get_adeq_med(meds, *c.medium), c.gate.gate_name};
}

cnxs_table add_cnx(const cnxs_table& t, const cnx& c) { return Tmap::add(t, c).second; }

std::optional<key> lookup_cnx(const cnxs_table& t, const cnx& c) { return Tmap::lookup(t, c, equal_cnx); }

key get_cnx_id(const cnxs_table& t, const cnx& c) {
  return Tmap::get_id(t, c, equal_cnx, "Gen_archi.get_cnx_id : \n connexion not found");
}

const cnx& get_cnx(const cnxs_table& t, key id) { return Tmap::get(t, id); }
key get_cnx_opr(const cnxs_table& t, key id) { return get_cnx(t, id).opr; }
key get_cnx_med(const cnxs_table& t, key id) { return get_cnx(t, id).med; }
const std::string& get_cnx_gate(const cnxs_table& t, key id) { return get_cnx(t, id).gate; }

cnxs_table create_cnxs(const oprs_table& oprs, const meds_table& meds, const std::vector<Types::connection>& l) {
  cnxs_table t = Tmap::create(dummy_cnx);
  for (const auto& c : l) t = add_cnx(t, create_cnx(oprs, meds, c));
  return t;
}

// The gate takes no part in the search. When an operator reaches the same medium through two
// gates, both connexions match and the one Tmap::find_opt returns stands for the pair.
key find_cnx(const cnxs_table& t, key opr, key med) {
  const auto k = Tmap::find_opt(t, [&](const cnx& c) { return c.opr == opr && c.med == med; });
  if (!k)
    throw Failure(Printf::sprintf("Gen_archi.find_cnx :\nThere is no connexion between the operator id %s and the media id %s",
                                  string_key(opr), string_key(med)));
  return *k;
}

// Gives one entry per matching connexion, so an operator attached to the medium through two gates
// is listed twice. The order is the reverse of the table's fold.
std::vector<key> get_med_oprs(const cnxs_table& t, key med) {
  return prepended_during_fold(t, [med](key, const cnx& c) { return c.med == med ? std::optional(c.opr) : std::nullopt; });
}
std::vector<key> get_opr_meds(const cnxs_table& t, key opr) {
  return prepended_during_fold(t, [opr](key, const cnx& c) { return c.opr == opr ? std::optional(c.med) : std::nullopt; });
}
// Returns the keys of the connexions themselves, where get_opr_meds returns the media at their
// other end.
std::vector<key> get_opr_cnxs(const cnxs_table& t, key opr) {
  return prepended_during_fold(t, [opr](key k, const cnx& c) { return c.opr == opr ? std::optional(k) : std::nullopt; });
}
std::vector<key> get_med_cnxs(const cnxs_table& t, key med) {
  return prepended_during_fold(t, [med](key k, const cnx& c) { return c.med == med ? std::optional(k) : std::nullopt; });
}

// ---------------------------------------------------------------------------
// Memories

bool equal_mem(const mem& a, const mem& b) {
  // The kind is compared first because operator and medium keys come from separate tables: the
  // private memory of operator 2 and the shared memory of medium 2 must stay distinct.
  if (a.kind != b.kind) return false;
  // Only the owner decides, the operator for a private memory and the medium for a shared one. The
  // list of attached operators is not compared.
  return a.kind == memory_kind::Private ? Gen_common::equal_opt_key(a.opr, b.opr) : Gen_common::equal_opt_key(a.med, b.med);
}

// Exactly one of opr and med must be given; both or neither ends in the Failure. A shared memory
// records its operators at this moment, so cnxs must be complete beforehand.
mem create_memory(const cnxs_table& cnxs, std::optional<key> opr, std::optional<key> med) {
  if (opr && !med) return {memory_kind::Private, std::nullopt, opr, {}};
  if (med && !opr) return {memory_kind::Shared, med, std::nullopt, get_med_oprs(cnxs, *med)};
  throw Failure("Gen_archi.create_memory");
}

mems_table add_mem(const mems_table& t, const mem& m) { return Tmap::add(t, m).second; }

std::optional<key> lookup_mem(const mems_table& t, const mem& m) { return Tmap::lookup(t, m, equal_mem); }

key get_mem_id(const mems_table& t, const mem& m) {
  return Tmap::get_id(t, m, equal_mem, "Gen_archi.get_mem_id :\nMemory not found");
}

const mem& get_mem(const mems_table& t, key id) { return Tmap::get(t, id); }
memory_kind get_mem_kind(const mems_table& t, key id) { return get_mem(t, id).kind; }
// Empty for a private memory, just as get_mem_opr is empty for a shared one.
std::optional<key> get_mem_med(const mems_table& t, key id) { return get_mem(t, id).med; }
std::optional<key> get_mem_opr(const mems_table& t, key id) { return get_mem(t, id).opr; }
const std::vector<key>& get_mem_oprs(const mems_table& t, key id) { return get_mem(t, id).oprs; }

// Adds one private memory per operator, then one shared memory per medium whose bus is Ram. Three
// operators with one Ram and one SamMP medium give four memories.
mems_table create_memories(const oprs_table& oprs, const meds_table& meds, const cnxs_table& cnxs) {
  mems_table t = Tmap::create(dummy_mem);
  t = Tmap::fold([&](key k, const opr&, mems_table acc) { return add_mem(acc, create_memory(cnxs, k, std::nullopt)); },
                 oprs, t);
  return Tmap::fold(
      [&](key k, const med& m, mems_table acc) {
        return is_shared_bus(m.bus) ? add_mem(acc, create_memory(cnxs, std::nullopt, k)) : acc;
      },
      meds, t);
}

bool is_shared_mem(const mems_table& t, key id) { return get_mem_kind(t, id) == memory_kind::Shared; }

// Compares an optional with a plain key, and an empty optional equals no key. Shared memories,
// whose opr is empty, are therefore passed over without testing their kind.
key find_opr_memory(const mems_table& t, key opr) {
  const auto k = Tmap::find_opt(t, [opr](const mem& m) { return m.opr == opr; });
  if (!k)
    throw Failure(Printf::sprintf("Gen_archi.find_opr_memory :\nThe operator id %s does not has a private memory",
                                  string_key(opr)));
  return *k;
}

// Succeeds only for a medium on a Ram bus, since create_memories makes no memory for the others.
// Callers that may hold another medium test is_shared_med first, as get_support_memory does.
key find_med_memory(const mems_table& t, key med) {
  const auto k = Tmap::find_opt(t, [med](const mem& m) { return m.med == med; });
  if (!k)
    throw Failure(Printf::sprintf("Gen_archi.find_med_memory : \nThe media id %s does not has a shared memory",
                                  string_key(med)));
  return *k;
}

// Private memories carry an empty operator list and so never match. The keys come in fold order,
// not reversed as in get_opr_meds.
std::vector<key> find_opr_shared_memories(const mems_table& t, key opr) {
  return Tmap::fold(
      [opr](key k, const mem& m, std::vector<key> acc) {
        if (Gen_common::is_member(opr, m.oprs)) acc.push_back(k);
        return acc;
      },
      t, std::vector<key>{});
}

// ---------------------------------------------------------------------------
// The whole model

archi create_archi(const Types::architecture& a) {
  archi out;
  out.lib = a.library;
  out.name = a.name;
  out.oprs = create_oprs(a.operators);
  out.meds = create_meds(a.media);
  out.cnxs = create_cnxs(out.oprs, out.meds, a.connections);
  // Has to come before the dereference on the next line; the coverage tree also needs the root as
  // its starting point.
  if (!a.main_operator) throw Failure("Gen_archi.create_archi :\nRoot operator not found : gen_archi.create_archi");
  // The main operator is searched among the operators already entered, so it must also appear in
  // a.operators.
  out.root = get_adeq_opr(out.oprs, *a.main_operator);
  out.tree = create_coverage_tree(out.cnxs, out.root);
  // Comes after the connexions because each shared memory copies the list of operators attached to
  // its medium.
  out.mems = create_memories(out.oprs, out.meds, out.cnxs);
  return out;
}

// These accessors return references into the archi, or plain keys; a reference must not be used
// after the archi is destroyed.
const std::string& get_archi_lib(const archi& a) { return a.lib; }
const std::string& get_archi_name(const archi& a) { return a.name; }
key get_archi_root(const archi& a) { return a.root; }
const oprs_table& get_archi_oprs(const archi& a) { return a.oprs; }
const meds_table& get_archi_meds(const archi& a) { return a.meds; }
const cnxs_table& get_archi_cnxs(const archi& a) { return a.cnxs; }
const mems_table& get_archi_mems(const archi& a) { return a.mems; }
const tree_table& get_archi_tree(const archi& a) { return a.tree; }

// The accessors below pick the table and pass the key on. Operator, medium, connexion and memory
// keys all share one type, so the compiler does not notice a medium key given to an operator
// accessor.
const std::string& get_archi_opr_ref(const archi& a, key id) { return get_opr_ref(a.oprs, id); }
const std::string& get_archi_opr_def(const archi& a, key id) { return get_opr_def(a.oprs, id); }
const std::string& get_archi_opr_lib(const archi& a, key id) { return get_opr_lib(a.oprs, id); }
const std::string& get_archi_med_ref(const archi& a, key id) { return get_med_ref(a.meds, id); }
const std::string& get_archi_med_def(const archi& a, key id) { return get_med_def(a.meds, id); }
const std::string& get_archi_med_lib(const archi& a, key id) { return get_med_lib(a.meds, id); }
bus get_archi_med_bus(const archi& a, key id) { return get_med_bus(a.meds, id); }
key get_archi_cnx_opr(const archi& a, key id) { return get_cnx_opr(a.cnxs, id); }
key get_archi_cnx_med(const archi& a, key id) { return get_cnx_med(a.cnxs, id); }
const std::string& get_archi_cnx_gate(const archi& a, key id) { return get_cnx_gate(a.cnxs, id); }
memory_kind get_archi_mem_kind(const archi& a, key id) { return get_mem_kind(a.mems, id); }
std::optional<key> get_archi_mem_med(const archi& a, key id) { return get_mem_med(a.mems, id); }
std::optional<key> get_archi_mem_opr(const archi& a, key id) { return get_mem_opr(a.mems, id); }
const std::vector<key>& get_archi_mem_oprs(const archi& a, key id) { return get_mem_oprs(a.mems, id); }
key get_archi_cover_node_med(const archi& a, key id) { return get_cover_node_med(a.tree, id); }
key get_archi_cover_node_pred(const archi& a, key id) { return get_cover_node_pred(a.tree, id); }
const std::vector<key>& get_archi_cover_node_succ(const archi& a, key id) { return get_cover_node_succ(a.tree, id); }

bool is_shared_archi_med(const archi& a, key med) { return is_shared_med(a.meds, med); }
key find_archi_cnx(const archi& a, key opr, key med) { return find_cnx(a.cnxs, opr, med); }
std::vector<key> get_archi_med_oprs(const archi& a, key med) { return get_med_oprs(a.cnxs, med); }
std::vector<key> get_archi_opr_meds(const archi& a, key opr) { return get_opr_meds(a.cnxs, opr); }
std::vector<key> get_archi_opr_cnxs(const archi& a, key opr) { return get_opr_cnxs(a.cnxs, opr); }
std::vector<key> get_archi_med_cnxs(const archi& a, key med) { return get_med_cnxs(a.cnxs, med); }
bool is_shared_archi_mem(const archi& a, key mem) { return is_shared_mem(a.mems, mem); }
key find_archi_opr_memory(const archi& a, key opr) { return find_opr_memory(a.mems, opr); }
key find_archi_med_memory(const archi& a, key med) { return find_med_memory(a.mems, med); }
std::vector<key> find_archi_opr_shared_memories(const archi& a, key opr) {
  return find_opr_shared_memories(a.mems, opr);
}
key find_archi_cover_node(const archi& a, key med) { return find_cover_node(a.tree, med); }

// ---------------------------------------------------------------------------
// Supports

bool equal_support(const support& a, const support& b) {
  // An Opr and a Cnx holding the same number index different tables, so the alternative must agree
  // before the ids are compared.
  if (a.index() != b.index()) return false;
  return std::visit([](const auto& x) { return x.id; }, a) == std::visit([](const auto& x) { return x.id; }, b);
}

std::size_t support_hash::operator()(const support& s) const {
  // Hashes the same two values that equal_support compares, so equal supports get equal hashes, as
  // a hashed container requires.
  return Gen_common::hash_values(s.index(), std::visit([](const auto& x) { return x.id; }, s));
}

// An operation scheduled on an operator is supported by that operator. One scheduled on a medium
// is supported by the connexion between its executing operator and the medium: with operator 2 and
// medium 5, the result is the Cnx found by find_cnx for (2, 5). A Transfer on a medium has no
// executing operator and fails in get_comm_operators.
support create_support(const archi& a, const Adequation_spec::adequation_graph& g, Adequation_spec::adeq_id id) {
  const Types::operator_class r = Gen_adeq::get_operator_class(g, id);
  if (const auto* o = std::get_if<Types::Operator>(&r)) return Opr{get_adeq_opr(a.oprs, *o->ref)};
  const auto& m = std::get<Types::Medium>(r);
  const Types::operator_reference_ptr executing = Gen_adeq::get_comm_operators(g, id);
  return Cnx{find_cnx(a.cnxs, get_adeq_opr(a.oprs, *executing), get_adeq_med(a.meds, *m.ref))};
}

// Defined for both alternatives: a connexion answers with the operator at its end. The connexion,
// medium and gate accessors below throw Failure when given an Opr.
key get_support_opr(const archi& a, const support& s) {
  if (const auto* o = std::get_if<Opr>(&s)) return o->id;
  return get_cnx_opr(a.cnxs, std::get<Cnx>(s).id);
}

key get_support_cnx(const archi&, const support& s) {
  if (const auto* c = std::get_if<Cnx>(&s)) return c->id;
  throw Failure("Gen_archi.get_spport_cnx");
}

key get_support_med(const archi& a, const support& s) {
  if (const auto* c = std::get_if<Cnx>(&s)) return get_cnx_med(a.cnxs, c->id);
  throw Failure("Gen_archi.get_spport_med");
}

const std::string& get_support_gate(const archi& a, const support& s) {
  if (const auto* c = std::get_if<Cnx>(&s)) return get_cnx_gate(a.cnxs, c->id);
  throw Failure("Gen_archi.get_spport_gate");
}

// For a connexion, the bus decides. With operator 2 and medium 5, a Ram medium gives the shared
// memory of medium 5, while any other bus gives the private memory of operator 2.
key get_support_memory(const archi& a, const support& s) {
  if (const auto* o = std::get_if<Opr>(&s)) return find_opr_memory(a.mems, o->id);
  const cnx& c = get_cnx(a.cnxs, std::get<Cnx>(s).id);
  if (is_shared_med(a.meds, c.med)) return find_med_memory(a.mems, c.med);
  return find_opr_memory(a.mems, c.opr);
}

// Lists the operator's connexions as supports, in fold order; the operator's own Opr support is
// not included. get_archi_opr_cnxs gives the same connexions as bare keys in the opposite order.
std::vector<support> get_archi_opr_sprts(const archi& a, key opr) {
  return Tmap::fold(
      [opr](key k, const cnx& c, std::vector<support> acc) {
        if (c.opr == opr) acc.push_back(Cnx{k});
        return acc;
      },
      a.cnxs, std::vector<support>{});
}

}  // namespace Gen_archi
