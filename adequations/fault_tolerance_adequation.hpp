// The fault-tolerant adequation: a variant of the mono-period heuristic that
// places every operation on npf + 1 distinct operators (the operation and
// npf replicas) and routes every data transfer so that npf operator failures
// and nmf medium failures can be survived. Medium failures are met on
// architectures whose media are all SAM point-to-point by routing
// operations and node-disjoint routes, on architectures whose media are all
// SAM multipoint by sending each data item over distinct media (whole
// copies, or shares when `data_splitting` is on). Other architectures are
// refused.
//
// The variant is built once over a progress box, like the mono-period
// driver (`Make`), and owns tables that live across its runs: the routes
// between every pair of nodes of the architecture, the replicas of every
// original, the dependences redirected for a tentative placement, the media
// already used by the copies of a data item, and the moulds from which
// copies are made. `fault_architecture_init` empties them at the start of
// each run.
//
// Replicas and routing operations are told apart by their names alone: a
// replica of A is named "A_<k>#", a routing operation holds a '%', an
// original holds no '#'.
//
// What the variant writes goes to the streams given at construction (the
// standard output and error by default). Graphviz dumps of the graph are
// written only when `debug_graphs` is set, into a private directory made
// for the instance.
//
// The operations are shared by two sets of files: the architecture and
// routes, replicas, single communications, start times, constants and
// moulds (fault_tolerance_adequation.cpp, fault_tolerance_routes.cpp,
// fault_tolerance_replicas.cpp, fault_tolerance_comm.cpp,
// fault_tolerance_times.cpp); the driver, the communications of the copies
// and the placement choice (fault_tolerance_driver.cpp,
// fault_tolerance_comms.cpp, fault_tolerance_copies.cpp,
// fault_tolerance_choice.cpp).
#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "adequations/adequation_core.hpp"
#include "adequations/data_mgr.hpp"
#include "adequations/latency_adequation.hpp"
#include "application/types.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/schedule.hpp"

namespace Fault_tolerance_adequation {

using Adequation_core::adequation_state;
using Adequation_spec::adeq_data;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Adequationtypes::adeq_conditions;
using Adequationtypes::adeq_dependence;
using Adequationtypes::adeq_dependence_class;
using Latency_adequation::progress_box;

// The trace points of the variant print when this threshold reaches their
// level; at -1 they never do.
inline constexpr int trace_threshold = -1;

// A node of the architecture: an operator or a medium.
using node = Types::operator_class;
// One side of a link: a node, with its gate for an operator.
using route_end = Types::endpoint;
// The ends from a source node to a destination node: source operator end,
// medium end, next operator end, ... destination end. Every node occurs
// once; the route from a node to itself is empty.
using route = std::vector<route_end>;

// Same kind and same reference name.
bool eq_operator_class(const node& a, const node& b);
bool neq_operator_class(const node& a, const node& b);
// The links the architecture preparation stored in the node's reference,
// in the order of the architecture's connections.
const std::vector<Types::link>& links(const node& n);
// The nodes of the ends, in order.
std::vector<node> nodes_of(const std::vector<route_end>& ends);
// True when no node occurs in both lists.
bool no_crossing(const std::vector<route_end>& l1, const std::vector<route_end>& l2);
// The route the other way round.
route reverse_route(const route& r);

// Keys of the tables.
struct node_pair_hash {
  std::size_t operator()(const std::pair<node, node>& k) const;
};
struct node_pair_equal {
  bool operator()(const std::pair<node, node>& a, const std::pair<node, node>& b) const;
};
struct string_pair_hash {
  std::size_t operator()(const std::pair<std::string, std::string>& k) const;
};

// One redirection of an arriving dependence made by `change_dpds_pred`:
// the source it had before (operation and port) and the dependence as it
// is now. `in_graph` is false when the redirection replaced the dependence
// in the graph by a new one (the record then lives here only);
// `position_from_end` is its place in the destination's arriving list,
// counted from the end (later additions go in front), and `succ_holder` the
// operation whose leaving list holds it (its source before any
// redirection): a rewritten dependence is rewritten in both lists, as one
// record seen from its two ends.
struct changed_dpd {
  adeq_id old_source = 0;
  Types::int_port_ptr old_source_port;
  adeq_dependence dependence;
  bool in_graph = false;
  std::int64_t position_from_end = 0;
  adeq_id succ_holder = 0;
};

class Make {
 public:
  // The streams receive the lines the variant writes on the standard output
  // and the standard error.
  explicit Make(progress_box box);
  Make(progress_box box, std::ostream& out, std::ostream& err);
  Make(const Make&) = delete;
  Make& operator=(const Make&) = delete;

  // ===========================================================================
  // Settings (the caller sets them before a run; runs keep them)

  // (npf, nmf): operator failures and medium failures to survive.
  std::pair<std::int64_t, std::int64_t> tolerated_failures{0, 0};
  // On SAM multipoint architectures with nmf > 0: each data item divided
  // into nmf + 1 shares (true) or sent as nmf + 1 whole copies (false).
  bool data_splitting = false;
  // The most routes (finished or partial) that the enumeration of the
  // routes between two nodes may build before it fails: the number of
  // routes grows exponentially with the architecture.
  std::int64_t route_limit = 200000;
  // Graphviz dumps of the graph at the steps of a run, into a directory
  // made for this instance (`debug_directory`).
  bool debug_graphs = false;

  // ===========================================================================
  // State (tables emptied by `fault_architecture_init`, except
  // `exclusives_SamMP`, emptied by the communications of each placement)

  bool is_SamMP = false;
  bool is_SamPP = false;
  // (original's key, original port name) -> media already used by a copy of
  // that data item, newest first.
  std::unordered_map<std::pair<std::string, std::string>, std::deque<node>, string_pair_hash> exclusives_SamMP;
  // The same for the transfers from each replica, emptied with it.
  std::unordered_map<adeq_id, std::unordered_map<std::pair<std::string, std::string>, std::deque<node>, string_pair_hash>>
      backup_exclusives;
  // While the communications that feed one operation are built, the
  // backups over multipoint media wait until every primary communication is
  // placed: the operation starts on its primaries, as its trial found them,
  // and a backup placed in between could delay a later primary past that
  // start. (the dependence served, its replicas, the consumer's operator,
  // the ready time.)
  struct deferred_backup {
    adeq_dependence served;
    std::vector<adeq_id> replicas;
    node consumer_node;
    double ready = 0.0;
  };
  std::optional<std::vector<deferred_backup>> deferred_backups;
  // Nodes the route of the next point-to-point communication must avoid,
  // and the nodes of the last route chosen.
  std::vector<node> excluded_nodes;
  std::vector<node> last_route_nodes;
  // Original's key -> its mould; `routing_mould_key()` -> the mould of the
  // routing template.
  std::unordered_map<std::string, adeq_id> mould_table;
  // Original's key -> its replicas, newest first.
  std::unordered_map<std::string, std::deque<adeq_id>> replicas_table;
  // Operation -> its redirected arriving dependences, newest first.
  std::unordered_map<adeq_id, std::deque<changed_dpd>> changed_dpds;
  // (source, destination) -> every route between them.
  std::unordered_map<std::pair<node, node>, std::vector<route>, node_pair_hash, node_pair_equal> routes_cache;

  // ===========================================================================
  // Architecture and routes

  // Empties the routes cache, the moulds, the replicas and the redirected
  // dependences, and seeds the cache with (n, n) -> [empty route] for every
  // operator and medium of the architecture the last run prepared.
  void fault_architecture_init();
  // Sets `is_SamPP` or `is_SamMP` for a node of the main architecture's
  // media (an operator is ignored); fails "We tolerate failures for only
  // SamPP or only SamMP architecture" for a RAM medium or a mixture.
  void classify_architecture_node(const node& n);
  // Clears both flags and classifies every medium of the main architecture.
  void classify_architecture();
  // The shortest route from s to d sharing no node with `excluded` (the
  // later one among equals); fails "No <npf+nmf+1> disjoint paths from <s>
  // to <d> !!" when there is none. Enumerates and caches (s, d) and (d, s)
  // on first use.
  route routes(const node& s, const node& d, const std::vector<node>& excluded);
  // Every route from a to b whose nodes avoid those of `visited`, in the
  // enumeration order (cached lists are read, never filled, here). Fails
  // when the enumeration builds more than `route_limit` routes.
  std::vector<route> r(const node& a, const node& b, const std::vector<route_end>& visited) const;

  // ===========================================================================
  // Replicas and originals

  static bool is_original(const adequation_graph& g, adeq_id id);
  static bool is_routing_operation(const adequation_graph& g, adeq_id id);
  // The name cut before its last '#', then before the last '_'; the whole
  // name when either is missing.
  static std::string get_original(const adequation_graph& g, adeq_id id);
  // The same after a first cut before the last ')'.
  static std::string get_original_dpd(const adequation_graph& g, adeq_id id);
  static std::string get_original_prt(const Types::int_port_ptr& port);
  static std::string get_original_string(const std::string& name);
  // The key under which the tables know an original, its replicas and its
  // mould: the original's path, its last element cut as `get_original` cuts a
  // name, followed by its copy index when not 0 ("/main/r1/x", "/main/a 2").
  // A name alone would give the copies of a repeated operation, and
  // operations named alike in different parts of the hierarchy, one mould
  // and one list of replicas. Fails like `get_original`.
  static std::string original_key(const adequation_graph& g, adeq_id id);
  // The key of the mould of the routing template.
  static std::string routing_mould_key();
  // A mould carries the copy index -(c + 1) of its original's c, so that it
  // never takes the place of an operation of the graph; the copies made from
  // it get c back.
  static std::int64_t mould_copy_index(std::int64_t copy_index) { return -copy_index - 1; }
  static std::int64_t copy_index_of_mould(std::int64_t mould_index) {
    return mould_index < 0 ? -mould_index - 1 : mould_index;
  }
  // 1 + the replicas recorded under the operation's own key (its path uncut:
  // a replica's own key is no original's).
  std::int64_t replicas_size(const adequation_graph& g, adeq_id id) const;
  // The replicas recorded under the key, newest first (empty when none).
  std::vector<adeq_id> replicas_of(const std::string& original) const;
  void update_replicas(const adequation_graph& g, adeq_id id);
  // Drops the newest replica recorded under the original of id; Not_found
  // when there is no entry.
  void remove_replicas(const adequation_graph& g, adeq_id id);
  void update_dpds(adeq_id id, changed_dpd entry);
  void update_exclusives_SamMP(const std::string& original, const std::string& port, const node& medium);
  // Redirects every arriving dependence of id whose producer has a
  // replica scheduled on `opr` to the newest such replica; with `replace`
  // the dependence is replaced in the graph by a new one (kept), without
  // it the dependence is rewritten where it lies. Each redirection is
  // recorded in `changed_dpds`.
  void change_dpds_pred(adequation_graph& g, adeq_id id, const node& opr, bool replace);
  // Gives back the sources recorded for id, newest first, then forgets
  // them. Failures are ignored.
  void delete_change_dpds_pred(adequation_graph& g, adeq_id id);
  // Removes the operation with all its dependences.
  static void remove_operation(adequation_graph& g, adeq_id id);

  // ===========================================================================
  // One fault-tolerant communication

  // Brings the data item from the copy `entry` to the consumer's operator,
  // no earlier than `ready`, along a route avoiding `excluded_nodes` (SAM
  // point-to-point) or over media no other copy of the data item uses
  // (SAM multipoint); with `placement`, ties the last transfer to the
  // consumer. Writes "!is_SamPP=<bool>" on the output stream. Returns when
  // the data item is available on the consumer's operator.
  double place_com(adequation_graph& g, const adeq_data& data, const Data_mgr::data_availability& entry,
                   adeq_id consumer, const Types::int_port_ptr& consumer_port, const node& consumer_node,
                   double ready, const adeq_dependence_class& cls, const adeq_conditions& conditions,
                   bool placement, bool final, adequation_state& s);
  // The hop loops: (holding operation, port, time) on the consumer node.
  Adequation_core::placed place_SamPP_com_aux(adequation_graph& g, const route& remaining, adeq_id holder,
                                              const Types::int_port_ptr& port, double time, const node& current,
                                              const node& consumer_node, const adeq_data& data,
                                              const adeq_conditions& conditions, bool placement, bool final,
                                              const adeq_dependence_class& cls, adequation_state& s);
  Adequation_core::placed place_SamMP_com_aux(adequation_graph& g, adeq_id holder, const Types::int_port_ptr& port,
                                              double time, const node& current, const node& consumer_node,
                                              const adeq_data& data, const adeq_conditions& conditions,
                                              bool placement, bool final, const adeq_dependence_class& cls,
                                              adequation_state& s);

  // ===========================================================================
  // Start times, constants and moulds

  // `Schedule::schedule`, and the operation's operator set to the node.
  static void schedule(adequation_graph& g, adeq_id id, const node& n, double start, double end,
                       Schedule::scheduler& schedules);
  // The earliest start of id on its operator, a data item arriving several
  // times (from its producer and as shares) counting once, by its earliest
  // arrival.
  double compute_esfs(adequation_graph& g, adeq_id id, adequation_state& s) const;
  // Duplicates every constant onto the operators of its consumers (the
  // replicas included, which the constant does not list) and removes it;
  // ticks the progress box with the handle after each.
  void place_constant(adequation_graph& g, const std::any& handle, Schedule::scheduler& schedules,
                      Data_mgr::t& manager) const;
  // A fresh stand-alone copy of the operation (copy index
  // `mould_copy_index` of its own, period 1), the pattern of its replicas;
  // fails when one already exists.
  static adeq_id mould_operation(adequation_graph& g, adeq_id id);
  // The dependences of the list with their arriving end (`arriving`) or their
  // leaving end moved to operation k, on the port of the same name in
  // `ports`: how a mould and a copy take over their original's dependences.
  static std::vector<adeq_dependence> moved_to(const Adequationtypes::dependence_list& l, bool arriving, adeq_id k,
                                               const std::vector<Types::int_port_ptr>& ports);

  // ===========================================================================
  // Output and traces

  std::ostream& out() const { return *out_; }
  std::ostream& err() const { return *err_; }
  const progress_box& box() const { return box_; }
  // The directory of the Graphviz dumps, made (mkdtemp) on first use;
  // empty while `debug_graphs` is off.
  const std::string& debug_directory();
  // With `debug_graphs`: writes the graph as Graphviz text to a new file
  // of that name in `debug_directory` (an existing file is an error).
  void dump_graph(const adequation_graph& g, const std::string& file_name);

 private:
  progress_box box_;
  std::ostream* out_;
  std::ostream* err_;
  std::string debug_directory_;

 public:
  // Driver, communications of the copies and placement choice.

  // ===========================================================================
  // Placements and candidates

  // The operations whose copies would let a placement start earlier (always
  // empty: no tentative placement proposes one).
  using lip_list = std::vector<adeq_id>;
  // One placement of an operation: the operator, the earliest start there,
  // the pressure (end there + `lefe`) and the LIPs.
  struct placement {
    node opr;
    double esfs = 0.0;
    double pressure = 0.0;
    lip_list lips;
  };
  // A schedulable operation with its best placements, by increasing end.
  struct candidate {
    adeq_id operation = 0;
    std::vector<placement> placements;
  };
  // Per relayed arriving dependence: (producer, its routing operations,
  // newest first); the last relayed dependence first.
  using routing_routes = std::vector<std::pair<adeq_id, std::vector<adeq_id>>>;

  // ===========================================================================
  // Driver

  // Places every operation of the graph on npf + 1 distinct operators with
  // the communications that let npf operator failures and nmf medium
  // failures be survived. The graph changed and the state of the run. The
  // routing operations' duration is entered in every operator definition of
  // the current application for the run only. A failure inside the
  // placement loop closes the progress box and passes on.
  std::pair<adequation_graph, adequation_state> adequation(adequation_graph g);
  // The routing template: the computation "R" of the empty library, with
  // the precedence ports only, always-true condition.
  static Adequationtypes::adeq_operation routing_template();

  // ===========================================================================
  // Communications of a placed operation and of its copies

  // Serves the dependence d by a communication from where its data item is
  // available (its producer's operator on SAM point-to-point media, the
  // nearest copy on multipoint ones) and, with `final`, by backups from the
  // producer's replicas and relays through its routing operations.
  void place_primary_communication(adequation_graph& g, bool final, double ready, const adeq_dependence& d,
                                   const routing_routes& routing, adequation_state& s);
  // One communication from each replica, each on a route that avoids the
  // other copies' routes and operators.
  void place_backups_sampp_com(adequation_graph& g, std::int64_t distance, const std::vector<adeq_id>& replicas,
                               adeq_id producer, const Types::int_port_ptr& producer_port, adeq_id consumer,
                               const Types::int_port_ptr& consumer_port, const node& consumer_node, double ready,
                               const adeq_dependence_class& cls, const adeq_conditions& conditions, bool final,
                               adequation_state& s);
  // One communication from each replica over multipoint media, from its
  // copy of the data item nearest the consumer's operator. The shares of
  // one copy of a data item leave over distinct media (`exclusives_SamMP`
  // for the producer's, `backup_exclusives` for each replica's): a medium
  // failure takes one share of each copy, an operator failure one copy.
  void place_backups_sammp_com(adequation_graph& g, std::int64_t distance, const std::vector<adeq_id>& replicas,
                               adeq_id producer, const Types::int_port_ptr& producer_port, adeq_id consumer,
                               const Types::int_port_ptr& consumer_port, const node& consumer_node, double ready,
                               const adeq_dependence_class& cls, const adeq_conditions& conditions, bool final,
                               adequation_state& s);
  // One communication from each routing operation of the producer, each
  // arriving on a fresh copy of the consumer's port. A producer without
  // routing operation gets none.
  void place_routing_com(adequation_graph& g, std::int64_t distance, const std::vector<adeq_id>& replicas,
                         adeq_id producer, const Types::int_port_ptr& producer_port, adeq_id consumer,
                         const Types::int_port_ptr& consumer_port, const node& consumer_node, double ready,
                         const adeq_dependence_class& cls, const adeq_conditions& conditions, bool final,
                         const routing_routes& routing, adequation_state& s);
  // Brings every value the operation consumes to its operator: condition
  // values level by level, then the data by increasing end of their
  // producers. With `final` the dependences served are removed.
  void build_pred_communications(adequation_graph& g, adeq_id id, bool final, const routing_routes& routing,
                                 adequation_state& s);
  // After the placement of a Delay ending at `ready`: brings its outputs to
  // its consumers' operators.
  void build_succ_communications(adequation_graph& g, double ready, adeq_id id, const routing_routes& routing,
                                 adequation_state& s);

  // ===========================================================================
  // Copies and LIPs

  // A copy of the operation made from the mould of its original, named
  // after it with "_<k>#", registered in the graph (not yet as a replica).
  adeq_id create_copie_operation(adequation_graph& g, adeq_id id, bool status);
  // One copy of the operation placed on the operator of each placement, in
  // order, with its arriving communications and its outputs recorded.
  void schedule_npf_opn_copies(adequation_graph& g, adeq_id id, const std::vector<placement>& placements,
                               adequation_state& s);
  // The earliest start of the operation on the operator, by a tentative
  // placement that leaves the graph, the schedules and the data as they
  // were; the LIPs (always none).
  std::pair<double, lip_list> minimize_esfs(adequation_graph& g, adeq_id id, const node& opr, adequation_state& s);
  std::pair<double, lip_list> try_schedule_LIP(adequation_graph& g, adeq_id id, const node& opr, const lip_list& lips,
                                               adequation_state& s);
  // The computation producing the latest input of the operation placed on
  // its operator, when its copy there could help; none otherwise.
  std::optional<adeq_id> get_lip(adequation_graph& g, adeq_id id, const node& opr, const lip_list& lips);
  // The first operation that is not a communication going up from id
  // through first predecessors; fails for a communication without one.
  static adeq_id get_lip_not_communication(const adequation_graph& g, adeq_id id);
  // Copies of the LIPs placed on the operator.
  void schedule_LIPs(adequation_graph& g, const node& opr, const lip_list& lips, adequation_state& s);

  // ===========================================================================
  // Placement choice, routing operations, splitting

  // The n best placements of the operation among the allowed operators
  // with a duration for it, by increasing end (the later operator first
  // among equals); fails "No operator able to execute ..." when fewer.
  std::vector<placement> get_operation_optimal_data(adequation_graph& g, std::int64_t n, adeq_id id,
                                                    const std::vector<node>& allowed, adequation_state& s);
  // The candidate to place: among those starting no later than the end of
  // the earliest-starting first placement, the first of greatest pressure.
  static const candidate& get_best_operation(const adequation_graph& g, const std::vector<candidate>& candidates);
  // Creates and places nmf routing operations per arriving dependence of
  // the operation (on `opr`) whose producer lies on another operator and
  // has no replica there.
  routing_routes schedule_routing_operations(adequation_graph& g, adeq_id id, const node& opr, adequation_state& s);
  // One routing operation for the dependence, placed on an operator that is
  // neither excluded nor used by the previous ones.
  adeq_id create_routing_operation(adequation_graph& g, const adeq_dependence& d, const std::vector<node>& excluded,
                                   const std::vector<adeq_id>& previous, adequation_state& s);
  // Splits every dependence into nmf + 1 (whole copies or shares).
  void split_all_dependencies(adequation_graph& g);

  // ===========================================================================
  // Shared by the above

  // Records every Out port of class Data_Port of the operation as available
  // on the operator from the operation's end.
  static void record_outputs(adequation_graph& g, adeq_id id, const node& opr, adequation_state& s);
  // The entry nearest the operator (the last one among equals); entries
  // that cannot reach it are left out. None when none is left.
  static std::optional<Data_mgr::data_availability> nearest_entry(
      const std::vector<Data_mgr::data_availability>& entries, const node& to);
  // The tentative placement's start, then the operation recorded on the
  // operator from there for its duration.
  void place_at_earliest(adequation_graph& g, adeq_id id, const node& opr, adequation_state& s);
  // The port put in front of the operation's ports.
  static void prepend_port(adequation_graph& g, adeq_id id, const Types::int_port_ptr& port, const char* location);
  // One communication of a copy of the data item (a replica's or a routing
  // operation's output) to the consumer, on a route away from the copies
  // laid before (`excluded_nodes` gains the last route, loses the copy's and
  // the consumer's operators); the copy's operator is excluded afterwards.
  void place_copy_com(adequation_graph& g, const adeq_data& data, const Data_mgr::data_availability& entry,
                      adeq_id consumer, const Types::int_port_ptr& consumer_port, const node& consumer_node,
                      double ready, const adeq_dependence_class& cls, const adeq_conditions& conditions, bool final,
                      adequation_state& s);
  // The replicas recorded under the original name; Not_found when none is.
  std::vector<adeq_id> recorded_replicas(const std::string& original) const;
  // A Graphviz dump of the graph at a step of the run, with `debug_graphs`
  // (`dump_graph`); from the second run of the instance on, the name is
  // prefixed with "run<n>_".
  void adequation_dump(const adequation_graph& g, const std::string& file_name);
  // The runs of `adequation` started on this instance.
  std::int64_t runs_ = 0;
  // The operation's name; "Operation_not_found" when it cannot be read.
  static std::string name_or_not_found(const adequation_graph& g, adeq_id id);
};

}  // namespace Fault_tolerance_adequation
