// The architecture model of a macro-executive generation.
//
// `create_archi` turns the main architecture of the application into numbered
// tables that every later stage of the generator reads: operators, media,
// connexions (one gate of one operator on one medium), memories (a private
// one per operator, a shared one per RAM medium) and the coverage tree of the
// media reached from the main operator (the root). A `support` is what
// executes an operation: an operator for a computation (the processor's main
// sequence), a connexion for a communication (one communication sequence of
// the operator). The model is built once per generation and only read
// afterwards.
//
// Tables are entity tables (gencode/tmap.hpp); ids 1, 2, ... follow the order
// of addition, and "first" in a look-up means first in the table's iteration
// order. Each entity kind X has the pattern equal_X, create_X, add_X,
// lookup_X, get_X_id, get_X, one reader per field and create_Xs; every query
// on one table is also offered on the whole model as get_archi_... or
// find_archi_... . Look-ups are linear in the size of the architecture,
// which has tens of operators and media, never in the size of the graph.
//
// Failures are plain failures whose texts name the unit and the function, ids
// printed between square brackets; they end the generation run.
//
// The coverage tree and the downloaders. The generated executives carry a
// download scheme along a breadth-first tree of media rooted at the root: on
// each communication sequence, a forward loader passes on what comes from
// the root, away from it, and a backward saver passes back what returns
// towards it; the user's macro libraries give these macros their effect.
// `get_downloader` gives, for a connexion, its loader and saver kinds, the
// operators at the other end and the gates involved. The writers print the
// two argument lists in different orders: the processor files write the
// operator names first for every kind ("loadDnto_(opr,...,gate,...)"), the
// architecture debug dump writes the gates first for LoadDnto and SaveFrom
// ("LoadDnto_(gate,...,opr,...)"). The record keeps both lists apart so each
// writer picks its order.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/types.hpp"
#include "gencode/tmap.hpp"
#include "graphs/adequation_graph.hpp"

namespace Gen_archi {

using Tmap::key;

// ---------------------------------------------------------------------------
// Entities

// An operator: its reference name in the architecture, its definition's name
// and library ("" for a local definition).
struct opr {
  std::string ref;
  std::string def;
  std::string lib;
};

enum class bus { Ram, SamPP, SamMP };
// True for Ram only.
bool is_shared_bus(bus b);

// A medium, from its reference and its definition.
struct med {
  std::string ref;
  std::string def;
  std::string lib;
  Gen_archi::bus bus = Gen_archi::bus::Ram;
};

// A connexion: an operator joined to a medium through one of its gates.
struct cnx {
  key opr = -1;
  key med = -1;
  std::string gate;
};

enum class memory_kind { Private, Shared };

// A memory: the private memory of an operator (`opr` set, no `med`, no
// `oprs`) or the shared memory of a RAM medium (`med` set, no `opr`, `oprs`
// the operators of its connexions, one per connexion).
struct mem {
  memory_kind kind = memory_kind::Private;
  std::optional<key> med;
  std::optional<key> opr;
  std::vector<key> oprs;
};

// A node of the coverage tree: a medium, the connexion of the upstream
// operator through which it was reached, and the connexions of the operators
// first reached through it.
struct cover_node {
  key med = -1;
  key pred = -1;
  std::vector<key> succ;
};

// What executes an operation: an operator's main sequence, or one connexion.
struct Opr {
  key id;
};
struct Cnx {
  key id;
};
using support = std::variant<Opr, Cnx>;

enum class downloader_kind { LoadFrom, SaveUpto, LoadDnto, SaveFrom };

// The download macros of one communication sequence: the operators at the
// other end, gates of the sequence's operator, and the loader (LoadDnto or
// LoadFrom) and saver (SaveFrom or SaveUpto) kinds.
struct downloader {
  std::vector<key> oprs;
  std::vector<std::string> gates;
  downloader_kind loader = downloader_kind::LoadDnto;
  downloader_kind saver = downloader_kind::SaveFrom;
};

using oprs_table = Tmap::table<opr>;
using meds_table = Tmap::table<med>;
using cnxs_table = Tmap::table<cnx>;
using mems_table = Tmap::table<mem>;
using tree_table = Tmap::table<cover_node>;

// The model.
struct archi {
  std::string lib;
  std::string name;
  key root = -1;
  oprs_table oprs;
  meds_table meds;
  cnxs_table cnxs;
  mems_table mems;
  tree_table tree;
};

// ---------------------------------------------------------------------------
// Construction

// The model of the architecture: operators, media and connexions in the
// order of its lists; the root; the coverage tree; the memories (private
// ones first, in the fold order of the operators, then the shared ones of the
// RAM media in the fold order of the media). Failure
// "Gen_archi.create_archi :\nRoot operator not found : gen_archi.create_archi"
// when the architecture has no main operator.
archi create_archi(const Types::architecture& a);

// ---------------------------------------------------------------------------
// Operators

// The three strings are equal.
bool equal_opr(const opr& a, const opr& b);
opr create_opr(const Types::operator_reference& r);
oprs_table add_opr(const oprs_table& t, const opr& o);
std::optional<key> lookup_opr(const oprs_table& t, const opr& o);
// Failure "Gen_archi.get_opr_id : \nOperator not found".
key get_opr_id(const oprs_table& t, const opr& o);
const opr& get_opr(const oprs_table& t, key id);
const std::string& get_opr_ref(const oprs_table& t, key id);
const std::string& get_opr_def(const oprs_table& t, key id);
const std::string& get_opr_lib(const oprs_table& t, key id);
oprs_table create_oprs(const std::vector<Types::operator_reference_ptr>& refs);
// The id of the operator of the reference.
key get_adeq_opr(const oprs_table& t, const Types::operator_reference& r);

// ---------------------------------------------------------------------------
// Media

bus bus_of_bustype(Types::bustype b);
// The three strings and the bus are equal.
bool equal_med(const med& a, const med& b);
med create_med(const Types::medium_reference& r);
meds_table add_med(const meds_table& t, const med& m);
std::optional<key> lookup_med(const meds_table& t, const med& m);
// Failure "Gen_archi.get_media_id : \nMedia not found".
key get_med_id(const meds_table& t, const med& m);
const med& get_med(const meds_table& t, key id);
const std::string& get_med_ref(const meds_table& t, key id);
const std::string& get_med_def(const meds_table& t, key id);
const std::string& get_med_lib(const meds_table& t, key id);
bus get_med_bus(const meds_table& t, key id);
meds_table create_meds(const std::vector<Types::medium_reference_ptr>& refs);
key get_adeq_med(const meds_table& t, const Types::medium_reference& r);
// The medium's bus is Ram.
bool is_shared_med(const meds_table& t, key id);

// ---------------------------------------------------------------------------
// Connexions

// Same operator, medium and gate.
bool equal_cnx(const cnx& a, const cnx& b);
// The ids of the connection's operator and medium (failures of get_opr_id and
// get_med_id), and its gate name.
cnx create_cnx(const oprs_table& oprs, const meds_table& meds, const Types::connection& c);
cnxs_table add_cnx(const cnxs_table& t, const cnx& c);
std::optional<key> lookup_cnx(const cnxs_table& t, const cnx& c);
// Failure "Gen_archi.get_cnx_id : \n connexion not found".
key get_cnx_id(const cnxs_table& t, const cnx& c);
const cnx& get_cnx(const cnxs_table& t, key id);
key get_cnx_opr(const cnxs_table& t, key id);
key get_cnx_med(const cnxs_table& t, key id);
const std::string& get_cnx_gate(const cnxs_table& t, key id);
cnxs_table create_cnxs(const oprs_table& oprs, const meds_table& meds, const std::vector<Types::connection>& l);

// The first connexion of the operator to the medium; Failure
// "Gen_archi.find_cnx :\nThere is no connexion between the operator id [o] and
// the media id [m]".
key find_cnx(const cnxs_table& t, key opr, key med);
// The operators, media or connexions related through the connexions, in the
// order a list built by prepending during the table's fold gets (the
// iteration order of the default tables, descending keys with TMAP_ARRAY).
std::vector<key> get_med_oprs(const cnxs_table& t, key med);
std::vector<key> get_opr_meds(const cnxs_table& t, key opr);
std::vector<key> get_opr_cnxs(const cnxs_table& t, key opr);
std::vector<key> get_med_cnxs(const cnxs_table& t, key med);

// ---------------------------------------------------------------------------
// Memories

// Two private memories of one operator, or two shared memories of one
// medium.
bool equal_mem(const mem& a, const mem& b);
// The private memory of `opr` or the shared memory of `med` (whose operators
// are those of its connexions); exactly one must be given, else Failure
// "Gen_archi.create_memory".
mem create_memory(const cnxs_table& cnxs, std::optional<key> opr, std::optional<key> med);
mems_table add_mem(const mems_table& t, const mem& m);
std::optional<key> lookup_mem(const mems_table& t, const mem& m);
// Failure "Gen_archi.get_mem_id :\nMemory not found".
key get_mem_id(const mems_table& t, const mem& m);
const mem& get_mem(const mems_table& t, key id);
memory_kind get_mem_kind(const mems_table& t, key id);
std::optional<key> get_mem_med(const mems_table& t, key id);
std::optional<key> get_mem_opr(const mems_table& t, key id);
const std::vector<key>& get_mem_oprs(const mems_table& t, key id);
mems_table create_memories(const oprs_table& oprs, const meds_table& meds, const cnxs_table& cnxs);

bool is_shared_mem(const mems_table& t, key id);
// Failure "Gen_archi.find_opr_memory :\nThe operator id [o] does not has a
// private memory".
key find_opr_memory(const mems_table& t, key opr);
// Failure "Gen_archi.find_med_memory : \nThe media id [m] does not has a
// shared memory".
key find_med_memory(const mems_table& t, key med);
// The memories whose operators hold `opr`, in fold order.
std::vector<key> find_opr_shared_memories(const mems_table& t, key opr);

// ---------------------------------------------------------------------------
// Coverage tree

// Same medium.
bool equal_cover_node(const cover_node& a, const cover_node& b);
cover_node create_cover_node(key med, key pred, std::vector<key> succ);
tree_table add_cover_node(const tree_table& t, const cover_node& n);
std::optional<key> lookup_cover_node(const tree_table& t, const cover_node& n);
// Failure "Gen_archi.get_node_id".
key get_node_id(const tree_table& t, const cover_node& n);
const cover_node& get_cover_node(const tree_table& t, key id);
key get_cover_node_med(const tree_table& t, key id);
key get_cover_node_pred(const tree_table& t, key id);
const std::vector<key>& get_cover_node_succ(const tree_table& t, key id);

// The breadth-first tree of the media reached from the root, node ids in
// order of discovery. A medium reached twice in one step of the traversal
// (from two operators first reached through the same medium, or through two
// connexions of the root) gets a node each time; a medium or operator that
// no chain of connexions links to the root gets none.
tree_table create_coverage_tree(const cnxs_table& cnxs, key root);
// The first node of the medium; Failure "Gen_archi.find_cover_node :\nThere is
// no node in coverage tree that corresponds to the media id [m]".
key find_cover_node(const tree_table& t, key med);

// ---------------------------------------------------------------------------
// The whole model

const std::string& get_archi_lib(const archi& a);
const std::string& get_archi_name(const archi& a);
key get_archi_root(const archi& a);
const oprs_table& get_archi_oprs(const archi& a);
const meds_table& get_archi_meds(const archi& a);
const cnxs_table& get_archi_cnxs(const archi& a);
const mems_table& get_archi_mems(const archi& a);
const tree_table& get_archi_tree(const archi& a);

const std::string& get_archi_opr_ref(const archi& a, key id);
const std::string& get_archi_opr_def(const archi& a, key id);
const std::string& get_archi_opr_lib(const archi& a, key id);
const std::string& get_archi_med_ref(const archi& a, key id);
const std::string& get_archi_med_def(const archi& a, key id);
const std::string& get_archi_med_lib(const archi& a, key id);
bus get_archi_med_bus(const archi& a, key id);
key get_archi_cnx_opr(const archi& a, key id);
key get_archi_cnx_med(const archi& a, key id);
const std::string& get_archi_cnx_gate(const archi& a, key id);
memory_kind get_archi_mem_kind(const archi& a, key id);
std::optional<key> get_archi_mem_med(const archi& a, key id);
std::optional<key> get_archi_mem_opr(const archi& a, key id);
const std::vector<key>& get_archi_mem_oprs(const archi& a, key id);
key get_archi_cover_node_med(const archi& a, key id);
key get_archi_cover_node_pred(const archi& a, key id);
const std::vector<key>& get_archi_cover_node_succ(const archi& a, key id);

bool is_shared_archi_med(const archi& a, key med);
key find_archi_cnx(const archi& a, key opr, key med);
std::vector<key> get_archi_med_oprs(const archi& a, key med);
std::vector<key> get_archi_opr_meds(const archi& a, key opr);
std::vector<key> get_archi_opr_cnxs(const archi& a, key opr);
std::vector<key> get_archi_med_cnxs(const archi& a, key med);
bool is_shared_archi_mem(const archi& a, key mem);
key find_archi_opr_memory(const archi& a, key opr);
key find_archi_med_memory(const archi& a, key med);
std::vector<key> find_archi_opr_shared_memories(const archi& a, key opr);
key find_archi_cover_node(const archi& a, key med);

// ---------------------------------------------------------------------------
// Supports

// Same constructor and id.
bool equal_support(const support& a, const support& b);
// Hash and equality of supports, for look-up indexes keyed by support.
struct support_hash {
  std::size_t operator()(const support& s) const;
};
struct support_equal {
  bool operator()(const support& a, const support& b) const { return equal_support(a, b); }
};
// The support of a scheduled operation: `Opr` of its operator, or for an
// operation on a medium `Cnx` of the first connexion of the operator that
// executes the communication to that medium. Fails as
// `Gen_adeq::get_operator_class` for an unscheduled operation, as
// `Gen_adeq::get_comm_operators` for an operation on a medium that is not a
// communication, and as `find_cnx`.
support create_support(const archi& a, const Adequation_spec::adequation_graph& g, Adequation_spec::adeq_id id);
key get_support_opr(const archi& a, const support& s);
// Failures "Gen_archi.get_spport_cnx", "Gen_archi.get_spport_med" and
// "Gen_archi.get_spport_gate" for an `Opr` support.
key get_support_cnx(const archi& a, const support& s);
key get_support_med(const archi& a, const support& s);
const std::string& get_support_gate(const archi& a, const support& s);
// The private memory of an operator; for a connexion, the shared memory of
// its medium when that is a RAM, else the private memory of its operator.
key get_support_memory(const archi& a, const support& s);
// The `Cnx` supports of the operator's connexions, in fold order.
std::vector<support> get_archi_opr_sprts(const archi& a, key opr);

// ---------------------------------------------------------------------------
// Downloaders

// Gates through which `opr` is reached from the tree (its successor
// connexions) and through which it reaches tree media (its predecessor
// connexions), node by node in the fold order of the tree.
std::vector<std::string> get_archi_tree_gates_succ(const archi& a, key opr);
std::vector<std::string> get_archi_tree_gates_pred(const archi& a, key opr);
// None for an `Opr` support. For a connexion that reached its medium's node
// (the operator is upstream): the operators of the node's successors, the
// operator's successor gates, LoadDnto and SaveFrom. For a successor of the
// node (downstream): the upstream operator, the operator's predecessor gates,
// LoadFrom and SaveUpto. None for any other connexion and when there is no
// operator at the other end. A medium outside the tree fails as
// `find_cover_node`.
std::optional<downloader> get_downloader(const archi& a, const support& s);

}  // namespace Gen_archi
