// The input model of a macro-executive generation.
//
// `create_gencode_in` turns the scheduled and synchronised adequation graph
// into two tables that the output model (gencode/gen_out.hpp) works on, and
// gathers them with what the later stages need besides the architecture:
//
//   - the data table: one `data` per value that an operation produces on its
//     processor (a computation's output, the copy a Read or a Receive makes
//     on its processor, the value a Write puts into a shared memory), with
//     the operations that consume it. Every data becomes one buffer of a
//     generated macro-executive.
//   - the in-operation table: one `in_opn` per operation of the graph (kind,
//     origin, names, support, rank, times, code phases, macro arguments,
//     data read and written, conditions), plus the "wait_" operations that
//     stand, in the transient sequence of a processor, for the operations
//     that only run in its permanent loop.
//   - the application's name and directory (every generated file is named
//     after the one and written into the other) and the macro libraries the
//     processor files include.
//
// Tables are entity tables (gencode/tmap.hpp): ids 1, 2, ... in order of
// addition; "first" in a look-up means first in the table's iteration order
// and the list queries give their results in the table's fold order. Both
// orders show in the generated files, so they are those of the tables, not
// of the ids. Each entity kind X has the pattern equal_X, create_X, add_X,
// lookup_X, get_X_id, get_X and one reader per field.
//
// Cost. The queries that take bare tables (`get_adeq_data_consumed`,
// `get_adeq_data`, `get_adeq_in_opn`, ...) answer from an index of the
// whole table built for the call, so each costs the size of the table; they
// are meant for single questions. The model itself is built with indexes
// made once, and the readers of a `gencode_in` (get_gcin_...) use the
// indexes it keeps, so a reader costs a few look-ups whatever the size of
// the graph.
//
// Failures are plain failures whose texts name the unit and the function,
// operation ids printed as "[%d]"; they end the generation run. The model is
// never changed once built, and the graph is never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "application/application.hpp"
#include "gencode/gen_adeq.hpp"
#include "gencode/gen_archi.hpp"
#include "gencode/tmap.hpp"
#include "graphs/adequation_graph.hpp"

namespace Gen_in {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Adequationtypes::adeq_data;
using Gen_adeq::cons_kind;
using Tmap::key;

// ===========================================================================
// Data and consumers

// One operation reading a data: as an ordinary input (`Data`, through the
// port `port` of order `rank`) or as the value that selects a conditioned
// alternative (`Cond`, port "Unknown", rank -1), under the conditions `cond`
// beyond its own.
struct consumer {
  adeq_id opn = -1;
  cons_kind kind = cons_kind::Data;
  std::string port;
  std::int64_t rank = -1;
  std::vector<Gen_adeq::cond> cond;
};

// One value produced on a processor.
//   prod   the operation that produces it there: a computation, a Read, a
//          Receive or a Write;
//   org    the operation on whose port `port` it is computed ((org, port) is
//          the data of the graph);
//   cons   the operations that read it, in order of discovery, one record per
//          (operation, kind);
//   name   the buffer name: the data name ("a_b_2_o"), preceded by "_s" when
//          the producer is a Write, so that the value in the shared memory
//          and the same value in the writer's private memory differ;
//   typ, size, rank   type name, dimension and order of the origin port;
//   alias  for the output of a Delay produced by the Delay itself, the
//          Delay's state buffer ("d_buf"), which that output shares.
struct data {
  adeq_id prod = -1;
  adeq_id org = -1;
  std::vector<consumer> cons;
  std::string name;
  std::string port;
  std::string typ;
  std::int64_t size = -1;
  std::int64_t rank = -1;
  std::optional<std::string> alias;
  // The end of an operation carried to another processor by a transfer of
  // a precedence: semaphores order its producer and consumers, and no
  // buffer holds it.
  bool synchro = false;
};

using datas_table = Tmap::table<data>;

// Same operation, same kind.
bool equal_consumer(const consumer& a, const consumer& b);
// Same org, name, port, typ, size and rank: the same value, whoever produces
// it.
bool equal_data_org(const data& a, const data& b);
// The same, and the same producer.
bool equal_data(const data& a, const data& b);

// `Data` for true, `Cond` for false.
cons_kind get_cons_kind(bool is_data);
// A `Data` consumer takes the port's name and order; a `Cond` one has the
// port "Unknown" and the rank -1 (the port is not read).
consumer create_consumer(adeq_id opn, const Types::int_port_ptr& port, std::vector<Gen_adeq::cond> cond,
                         bool is_data);
// The data of (org, port) produced by `prod`, with those consumers.
data create_data(const adequation_graph& g, adeq_id prod, std::vector<consumer> consumers, const adeq_data& org);

// The whole table. The operations are visited by increasing id; each gives
// first the data of its leaving data links, then one data per condition of
// its own whose value comes from a Constant (produced by the Constant, with
// a `Cond` consumer). A data equal to one already in the table (same
// producer and origin) adds its new consumers to that one, keeping its id;
// any other is added with the next id.
datas_table create_datas(const adequation_graph& g);

datas_table add_data(const datas_table& t, const data& d);
std::optional<key> lookup_data(const datas_table& t, const data& d);
// Failure "Gen_in.get_data_id :\nData not found".
key get_data_id(const datas_table& t, const data& d);
const data& get_data(const datas_table& t, key id);
adeq_id get_data_prod(const datas_table& t, key id);
adeq_id get_data_org(const datas_table& t, key id);
const std::vector<consumer>& get_data_cons(const datas_table& t, key id);
const std::string& get_data_name(const datas_table& t, key id);
const std::string& get_data_port(const datas_table& t, key id);
const std::string& get_data_typ(const datas_table& t, key id);
std::int64_t get_data_size(const datas_table& t, key id);
std::int64_t get_data_rank(const datas_table& t, key id);
const std::optional<std::string>& get_data_alias(const datas_table& t, key id);

// The consuming operation of each consumer record, in order.
std::vector<adeq_id> get_data_consumers(const datas_table& t, key id);
// The first `Data` (resp. `Cond`) record of the operation; Failure
// "Gen_in.find_adeq_data_consumer :\nThe (adeq) operation id [7] is not data
// consumer" (resp. "Gen_in.find_adeq_cond_consumer :\n... is not condition
// consumer").
const consumer& find_adeq_data_consumer(const std::vector<consumer>& consumers, adeq_id id);
const consumer& find_adeq_cond_consumer(const std::vector<consumer>& consumers, adeq_id id);
bool is_data_consumer(const std::vector<consumer>& consumers, adeq_id id);
bool is_cond_consumer(const std::vector<consumer>& consumers, adeq_id id);
// The data having a `Data` (resp. `Cond`) record for the operation, and the
// data it produces; fold order.
std::vector<key> get_adeq_data_consumed(const datas_table& t, adeq_id id);
std::vector<key> get_adeq_cond_consumed(const datas_table& t, adeq_id id);
std::vector<key> get_adeq_data_produced(const datas_table& t, adeq_id id);
// Stable sorts: by the rank of the operation's `Data` record in each data
// (failing as `find_adeq_data_consumer` for a data it does not read), and by
// the data's own rank.
std::vector<key> sort_consumed_data(const datas_table& t, adeq_id id, std::vector<key> ids);
std::vector<key> sort_produced_data(const datas_table& t, std::vector<key> ids);
// The first data, in iteration order, of origin (org, port name) that the
// operation produces or reads (as a `Data` or a `Cond` consumer); Failure
// "There is no data id consumed by the (adeq) operation id [5], that
// correspends to (adeq) data ([2], o)".
key get_adeq_data(const datas_table& t, adeq_id id, const adeq_data& org);
// The first data, in iteration order, of origin (org, port name) produced by
// org itself: the value a synchronisation carries. Failure "There is no data
// id correspends to (adeq) data ([2], o)".
key get_adeq_sync_datas(const datas_table& t, const adeq_data& org);

// ===========================================================================
// In-operations

enum class opn_kind { Compute, Delay, Constant, Receive, Send, Read, Write, Sync, Send_sync, Receive_sync, Wait };
// Why an operation exists: entered by the user, made by a conditioned
// alternative, an explode or implode, or a wait of the transient phase.
enum class opn_origin { Ihm, Cond_in, Cond_out, Explode, Implode, Waiting };
enum class phase_kind { Init, Trans, Loop, End };

// "Init", "Trans", "Loop", "End".
std::string string_phase_kind(phase_kind p);

struct times {
  double start = -1.0;
  double stop = -1.0;
  std::int64_t period = -1;
};
bool equal_times_type(const times& a, const times& b);

// (data id, value): the operation runs when the data holds the value.
using in_cond = std::pair<key, std::int64_t>;
bool equal_in_cond(const in_cond& a, const in_cond& b);

// One end of a communication: the support it runs on and its operation.
struct party {
  Gen_archi::support sprt = Gen_archi::Opr{-1};
  adeq_id opn = -1;
};

// Macro arguments.
//   Args_comp  the argument values of a computation, constant or delay;
//   Args_comm  the sender and the receivers of a Write, Read, Send, Receive;
//   Args_sync  the sending operator, the receiving operators and the data
//              (none, or the one a Sync carries) of a synchronisation;
//   Args_wait  the operator or medium, start and stop of a wait or timer.
// Operator and medium ids are those of the architecture model.
struct Args_comp {
  std::vector<std::string> values;
};
struct Args_comm {
  party sender;
  std::vector<party> receivers;
};
struct Args_sync {
  key sender = -1;
  std::vector<key> receivers;
  std::vector<key> datas;
};
struct Args_wait {
  std::optional<key> opr;
  std::optional<key> med;
  double start = 0.0;
  double stop = 0.0;
};
using args = std::variant<Args_comp, Args_comm, Args_sync, Args_wait>;

// One step of a macro-executive.
//   adeq       the operation of the graph; -1 for an added wait;
//   loop       -1; for an added wait, the operation it stands for;
//   lib, def   library ("" but for computations) and definition name, or the
//              fixed name of a communication or wait ("send_", "wait_");
//   ref        the path of the operation; empty for an added wait;
//   name       def when lib is empty, else lib "_" def;
//   support    the operator (main sequence) or connexion it runs on;
//   rank       its rank in the schedule of its operator or medium;
//   phase      the code phases it belongs to;
//   data_in    data read as ordinary inputs, by ascending consuming-port order;
//   data_out   data produced, by ascending port order;
//   conds      conditions guarding the operation;
//   cond_cons  inputs read only under further conditions (conditions, data).
struct in_opn {
  adeq_id adeq = -1;
  adeq_id loop = -1;
  opn_kind kind = opn_kind::Sync;
  opn_origin origin = opn_origin::Implode;
  std::string lib;
  std::string def;
  std::vector<std::string> ref;
  std::string name;
  Gen_archi::support support = Gen_archi::Opr{-1};
  std::int64_t rank = -1;
  Gen_in::times times;
  std::vector<phase_kind> phase;
  Gen_in::args args = Args_comp{};
  std::vector<key> data_in;
  std::vector<key> data_out;
  std::vector<in_cond> conds;
  std::vector<std::pair<std::vector<in_cond>, key>> cond_cons;
};

using in_opns_table = Tmap::table<in_opn>;

// The field builders; each reads the operation `id` of the graph.
// The kind from the class; Failure "Gen_in.create_opn_kind" for a Transfer.
opn_kind create_opn_kind(const adequation_graph& g, adeq_id id);
// The origin; Failure "Gen_in.create_operation_origin" for Synchro_Constant,
// Diffuse, Iterate, Fork and Join.
opn_origin create_operation_origin(const adequation_graph& g, adeq_id id);
// The generation phases of the operation as phase kinds.
std::vector<phase_kind> get_phase(const adequation_graph& g, adeq_id id);
// The macro arguments; Failure "Gen_in.get_args archi" for a Transfer.
args get_args(const Gen_archi::archi& a, const datas_table& datas, const adequation_graph& g, adeq_id id);
// Start, stop and period. With communication arguments: the earliest start
// of the sender and receivers, the latest end time (-1.0 when unset), or,
// when no end time is known, the latest start of the receivers; a
// communication with no receiver and no known end time fails with
// "Internal error [Gen_in.get_opn_adeq_times #<id>]". Otherwise the
// operation's own start and end time.
times get_opn_adeq_times(const adequation_graph& g, adeq_id id, const args& a);
// (the data that the operation reads or writes for the condition's origin,
// value).
in_cond create_in_cond(const datas_table& datas, const adequation_graph& g, adeq_id id, const Gen_adeq::cond& c);
// The conditions of the operation's `Data` record in the data, as in_conds;
// Failure "Gen_in.get_cond_cons" when the data is absent or the operation
// does not read it as an ordinary input.
std::vector<in_cond> get_cond_cons(const datas_table& datas, const adequation_graph& g, adeq_id id, key d);

// The in-operation of the operation. The fields are computed in this order,
// the first failure ending the run: args, def, lib, the data it reads and
// writes, kind, conds, cond_cons, data_out, data_in, phase, times, rank,
// support, name, ref, origin.
in_opn create_in_opn(const Gen_archi::archi& a, const datas_table& datas, const adequation_graph& g, adeq_id id);
// One in-operation per operation, by increasing operation id.
in_opns_table create_in_opns(const Gen_archi::archi& a, const datas_table& datas, const adequation_graph& g);
// For each operator (fold order) with an operation in the transient phase:
// one "wait_" in-operation (next ids) for each of its main-sequence
// operations that runs in the loop and not in the transient phase, in the
// fold order of the table, with that operation's support, rank and times,
// the phase Trans and a wait of the same start and stop, and without
// conditions: it stands for a turn of the loop that has no iteration. Of
// the operations that overlap in time there (exclusive alternatives), in
// rank order, only the first has a wait, which lasts until the last end.
in_opns_table create_wait_trans_opns(const Gen_archi::archi& a, const in_opns_table& opns);

// Same `adeq` (so every added wait equals every other).
bool equal_in_opn(const in_opn& a, const in_opn& b);
in_opns_table add_in_opn(const in_opns_table& t, const in_opn& o);
std::optional<key> lookup_in_opn(const in_opns_table& t, const in_opn& o);
// Failure "Gen_in.get_in_opn_id : \nIn_operation not found".
key get_in_opn_id(const in_opns_table& t, const in_opn& o);
const in_opn& get_in_opn(const in_opns_table& t, key id);
adeq_id get_in_opn_adeq(const in_opns_table& t, key id);
adeq_id get_in_opn_loop(const in_opns_table& t, key id);
opn_kind get_in_opn_kind(const in_opns_table& t, key id);
opn_origin get_in_opn_origin(const in_opns_table& t, key id);
const std::string& get_in_opn_lib(const in_opns_table& t, key id);
const std::string& get_in_opn_def(const in_opns_table& t, key id);
const std::vector<std::string>& get_in_opn_ref(const in_opns_table& t, key id);
const std::string& get_in_opn_name(const in_opns_table& t, key id);
const Gen_archi::support& get_in_opn_support(const in_opns_table& t, key id);
std::int64_t get_in_opn_rank(const in_opns_table& t, key id);
const times& get_in_opn_times(const in_opns_table& t, key id);
const std::vector<phase_kind>& get_in_opn_phase(const in_opns_table& t, key id);
const args& get_in_opn_args(const in_opns_table& t, key id);
const std::vector<key>& get_in_opn_data_in(const in_opns_table& t, key id);
const std::vector<key>& get_in_opn_data_out(const in_opns_table& t, key id);
const std::vector<in_cond>& get_in_opn_conds(const in_opns_table& t, key id);
const std::vector<std::pair<std::vector<in_cond>, key>>& get_in_opn_cond_cons(const in_opns_table& t, key id);

// Predicates on a kind.
bool is_comm_prod(opn_kind k);    // Receive, Read
bool is_comm_cons(opn_kind k);    // Send, Write
bool is_comm(opn_kind k);         // Receive, Read, Send, Write
bool is_shared_prod(opn_kind k);  // Write
bool is_shared_cons(opn_kind k);  // Read
bool is_comm_shared(opn_kind k);  // Write, Read
bool is_broadcast(opn_kind k);    // Sync
bool is_nobroadcast(opn_kind k);  // Send_sync, Receive_sync
bool is_sync(opn_kind k);         // Sync, Send_sync, Receive_sync
bool is_compute(opn_kind k);
bool is_delay(opn_kind k);
bool is_constant(opn_kind k);
bool is_wait(opn_kind k);
// The same on the kind of an in-operation of the table.
bool is_opn_comm_prod(const in_opns_table& t, key id);
bool is_opn_comm_cons(const in_opns_table& t, key id);
bool is_opn_comm(const in_opns_table& t, key id);
bool is_opn_shared_prod(const in_opns_table& t, key id);
bool is_opn_shared_cons(const in_opns_table& t, key id);
bool is_opn_comm_shared(const in_opns_table& t, key id);
bool is_opn_broadcast(const in_opns_table& t, key id);
bool is_opn_nobroadcast(const in_opns_table& t, key id);
bool is_opn_sync(const in_opns_table& t, key id);
bool is_opn_compute(const in_opns_table& t, key id);
bool is_opn_delay(const in_opns_table& t, key id);
bool is_opn_constant(const in_opns_table& t, key id);
bool is_opn_wait(const in_opns_table& t, key id);
// The origin is Cond_out (an operation with conditioned outputs).
bool is_condo(const in_opns_table& t, key id);

// The phase is among the in-operation's phases.
bool in_phase(phase_kind p, const in_opns_table& t, key id);
// The in-operations on that support, fold order.
std::vector<key> get_opns_sprt(const in_opns_table& t, const Gen_archi::support& s);
// The first in-operation, in iteration order, of the operation; Failure
// "Gen_in.get_adeq_in_opn : \nThere is no in_operation that correspends to
// adeq operation id [7]".
key get_adeq_in_opn(const in_opns_table& t, adeq_id id);
// The first added wait standing for the operation, if any.
std::optional<key> get_adeq_in_opn_loop(const in_opns_table& t, adeq_id id);
// The data the in-operation's operation reads as an input, then as a
// condition (fold order each, not sorted).
std::vector<key> get_opn_consumed_datas(const datas_table& datas, const in_opns_table& t, key id);

// ===========================================================================
// The model

enum class include_kind { include, sinclude };

// A macro library of the processor files: its name, directory, how the
// files include it, and its macro files.
struct lib {
  std::string name;
  std::string dir;
  include_kind include = include_kind::include;
  std::vector<std::string> macros;
};

// The generic executive library, first of every list: no name, no
// directory, `include`, ["corvane.m4x"].
lib default_library();
// One `sinclude` library per application library, in order: its file name,
// directory and macro files.
std::vector<lib> get_library_type(const std::vector<Application::library>& libraries);

namespace detail {
struct in_index;
}

// The directory part of an application path: "." when there is none, "/"
// for a file at the root; trailing separators of the directory are dropped.
// Every generated file is written there.
std::string directory_of(const std::string& path);
// The last component without its extension (from its last dot on): the
// name of the architecture file and of the application macro files. A name
// without extension fails with Invalid_argument "Gen_in.create_gencode_in :
// the application file <path> has no extension".
std::string base_name_of(const std::string& path);

// The input model. Never changed once built.
//   app_name  the application file's base name without its extension;
//   app_dir   its directory ("." when the path has none);
//   app_lib   the default library, then one per application library;
//   adeq      the graph the model was built from (a copy sharing its records);
//   datas, opns   the tables (waits included in opns);
//   index     look-up indexes over the two tables, read by the get_gcin_
//             readers; not part of what the model describes.
struct gencode_in {
  std::string app_name;
  std::string app_dir;
  std::vector<lib> app_lib;
  std::shared_ptr<const adequation_graph> adeq;
  datas_table datas;
  in_opns_table opns;
  std::shared_ptr<const detail::in_index> index;
};

// The model of the graph, in this order: data, in-operations, waits,
// libraries, directory and name. An application path whose last component
// has no extension fails with Invalid_argument "Gen_in.create_gencode_in :
// the application file <path> has no extension".
gencode_in create_gencode_in(const std::string& app_file, const std::vector<Application::library>& libraries,
                             const Gen_archi::archi& a, const adequation_graph& g);

// Fields.
const std::string& get_gcin_app_name(const gencode_in& m);
const std::string& get_gcin_app_dir(const gencode_in& m);
const std::vector<lib>& get_gcin_app_lib(const gencode_in& m);
const adequation_graph& get_gcin_adeq(const gencode_in& m);
const datas_table& get_gcin_datas(const gencode_in& m);
const in_opns_table& get_gcin_opns(const gencode_in& m);

// The data and its fields.
const data& get_gcin_data(const gencode_in& m, key d);
adeq_id get_gcin_data_prod(const gencode_in& m, key d);
adeq_id get_gcin_data_org(const gencode_in& m, key d);
const std::vector<consumer>& get_gcin_data_cons(const gencode_in& m, key d);
const std::string& get_gcin_data_name(const gencode_in& m, key d);
const std::string& get_gcin_data_port(const gencode_in& m, key d);
const std::string& get_gcin_data_typ(const gencode_in& m, key d);
std::int64_t get_gcin_data_size(const gencode_in& m, key d);
std::int64_t get_gcin_data_rank(const gencode_in& m, key d);
const std::optional<std::string>& get_gcin_data_alias(const gencode_in& m, key d);

// The in-operation and its fields.
const in_opn& get_gcin_opn(const gencode_in& m, key id);
adeq_id get_gcin_opn_adeq(const gencode_in& m, key id);
adeq_id get_gcin_opn_loop(const gencode_in& m, key id);
opn_kind get_gcin_opn_kind(const gencode_in& m, key id);
opn_origin get_gcin_opn_origin(const gencode_in& m, key id);
const std::string& get_gcin_opn_lib(const gencode_in& m, key id);
const std::string& get_gcin_opn_def(const gencode_in& m, key id);
const std::vector<std::string>& get_gcin_opn_ref(const gencode_in& m, key id);
const std::string& get_gcin_opn_name(const gencode_in& m, key id);
const Gen_archi::support& get_gcin_opn_support(const gencode_in& m, key id);
std::int64_t get_gcin_opn_rank(const gencode_in& m, key id);
const times& get_gcin_opn_times(const gencode_in& m, key id);
const std::vector<phase_kind>& get_gcin_opn_phase(const gencode_in& m, key id);
const args& get_gcin_opn_args(const gencode_in& m, key id);
const std::vector<key>& get_gcin_opn_data_in(const gencode_in& m, key id);
const std::vector<key>& get_gcin_opn_data_out(const gencode_in& m, key id);
const std::vector<in_cond>& get_gcin_opn_conds(const gencode_in& m, key id);
const std::vector<std::pair<std::vector<in_cond>, key>>& get_gcin_opn_cond_cons(const gencode_in& m, key id);

// The in-operations consuming the data, one per consumer record (a wait
// of the transient sequence consumes nothing).
std::vector<key> get_gcin_data_consumers(const gencode_in& m, key d);
bool equal_gcin_data_org(const gencode_in& m, key d1, key d2);
// `get_adeq_in_opn` and `get_adeq_in_opn_loop` on the model's table.
key get_gcin_adeq_in_opn(const gencode_in& m, adeq_id id);
std::optional<key> get_gcin_adeq_in_opn_loop(const gencode_in& m, adeq_id id);
// `get_opn_consumed_datas` on the model's tables.
std::vector<key> get_gcin_consumed_datas(const gencode_in& m, key id);
// `get_opns_sprt` on the model's table.
std::vector<key> get_gcin_opns_sprt(const gencode_in& m, const Gen_archi::support& s);

bool is_gcin_comm_prod(const gencode_in& m, key id);
bool is_gcin_comm_cons(const gencode_in& m, key id);
bool is_gcin_comm(const gencode_in& m, key id);
bool is_gcin_shared_prod(const gencode_in& m, key id);
bool is_gcin_shared_cons(const gencode_in& m, key id);
bool is_gcin_comm_shared(const gencode_in& m, key id);
bool is_gcin_sync(const gencode_in& m, key id);
bool is_gcin_broadcast(const gencode_in& m, key id);
bool is_gcin_nobroadcast(const gencode_in& m, key id);
bool is_gcin_compute(const gencode_in& m, key id);
bool is_gcin_delay(const gencode_in& m, key id);
// A Delay whose readers get the value of the iteration before: not a copy
// over the hyper-period that passes a value on within it.
bool is_gcin_delaying(const gencode_in& m, key id);
// A copy of a Delay over the hyper-period that passes a value on, and its
// copy index (0 for the original).
bool is_gcin_delay_pass(const gencode_in& m, key id);
std::int64_t get_gcin_copy_index(const gencode_in& m, key id);
bool is_gcin_constant(const gencode_in& m, key id);
bool is_gcin_wait(const gencode_in& m, key id);
bool is_gcin_condo(const gencode_in& m, key id);
bool in_gcin_phase(phase_kind p, const gencode_in& m, key id);

// The operator, connexion, medium and gate of the in-operation's support
// (failing as the architecture model does when the support does not fit).
key get_gcin_opr(const Gen_archi::archi& a, const gencode_in& m, key id);
key get_gcin_cnx(const Gen_archi::archi& a, const gencode_in& m, key id);
key get_gcin_med(const Gen_archi::archi& a, const gencode_in& m, key id);
const std::string& get_gcin_gate(const Gen_archi::archi& a, const gencode_in& m, key id);
// The memory it works in: a Write, the memory of its support (the shared
// memory it writes into, where the writer's and the readers' files all
// declare what passes through it); anything else, a Read's copy included,
// the private memory of its operator.
key get_gcin_memory(const Gen_archi::archi& a, const gencode_in& m, key id);

}  // namespace Gen_in
