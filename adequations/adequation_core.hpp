// The core of the adequation heuristic: the state of a run and the operator
// constraints, the start times, pressure and schedulable set on which the
// list-scheduling drivers decide, the placement of constants, the
// communications of a placed operation, and the routes of the main
// architecture.
//
// Routes: before a run, and after an application file holding an adequation
// result has been read, the operators and media of the main architecture are
// prepared for routing. Every operator gets an index 0, 1, 2, ... in the
// order of the given list, and every operator and medium gets its links (its
// connections seen from its own side, in the order of the architecture's
// connections) and an array of hop distances to every operator, indexed by
// operator index: the number of hops from the resource to the operator in
// the graph of operators, media and connections, -1 when it cannot be
// reached. Operators are at even distances, media at odd ones. Transfers
// follow decreasing distances towards their destination.
//
// The ids, links and arrays stay in the reference records until the next
// call of `route`. Links point back at references: `Types::clear_links`
// drops them before an architecture is let go.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "adequations/data_mgr.hpp"
#include "application/application.hpp"
#include "application/types.hpp"
#include "common/failure.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/schedule.hpp"

namespace Architecture {
class Unable_To_Transfer;
}

namespace Adequation_core {

using Adequation_spec::adeq_data;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Adequationtypes::adeq_conditions;
using Adequationtypes::adeq_dependence;

// ===========================================================================
// State of a run and operator constraints

// No allowed operator has a duration for the operation, or only infinite
// ones: (operation id, library and name of its algorithm definition). The
// operation's full name, when the raiser knows it, goes into the message
// that says so to the user.
class Unable_To_Execute : public Exception {
 public:
  Unable_To_Execute(adeq_id operation, std::string library, std::string definition, std::string operation_name = "")
      : operation(operation),
        library(std::move(library)),
        definition(std::move(definition)),
        operation_name(std::move(operation_name)) {}
  std::string name() const override { return "Adequation_core.Unable_To_Execute"; }
  std::vector<Arg> args() const override {
    return {Arg::number(operation), Arg::text(library), Arg::text(definition)};
  }
  std::string message() const override;
  adeq_id operation;
  std::string library;
  std::string definition;
  std::string operation_name;
};

// Operators as keys: same kind and same reference name.
struct operator_class_hash {
  std::size_t operator()(const Types::operator_class& r) const;
};
struct operator_class_equal {
  bool operator()(const Types::operator_class& a, const Types::operator_class& b) const;
};

struct trial_reads;

// The state of one run of a driver, returned with the scheduled graph.
struct adequation_state {
  // Every operator and medium of the main architecture is registered.
  Schedule::scheduler schedules;
  Data_mgr::t manager;
  // `lefe` of the operations asked so far.
  std::unordered_map<adeq_id, double> lefe;
  // Operator identifier (0, 1, 2, ... in architecture order) <-> operator.
  std::unordered_map<std::int64_t, Types::operator_class> identifiers;
  std::unordered_map<Types::operator_class, std::int64_t, operator_class_hash, operator_class_equal> operators;
  // One entry per final placement, newest first until reversed.
  std::deque<std::int64_t> operators_log;
  std::deque<adeq_id> operations_log;
  // Whether the result has a transient phase; none until a driver says.
  std::optional<bool> transient_phase;
  // Told what the communications of a placement read from the run (the
  // driver's memo of trial outcomes listens while it makes a trial); null
  // when nothing listens.
  trial_reads* reads = nullptr;
  // The display conversion shifts ranks wait by wait, as written (tests).
  bool literal_display = false;
  // The Delays placed whose values wait to go to some operators until the
  // in-out chains that change them in place there are placed.
  std::vector<adeq_id> waiting_delays;
};

// What the communications of one placement read from the run besides the
// graph: the free gaps of media, each search from its ready time to the end
// of the transfer it found (a transfer placed later on that medium changes
// the outcome only if its busy interval meets that window), and the data
// items whose copies it looked up.
struct trial_reads {
  // From the time searched; the start and end found.
  struct gap_search {
    Types::medium_reference_ptr medium;
    double from = 0.0;
    double start = 0.0;
    double to = 0.0;
    const Schedule::resource* resource = nullptr;  // the medium's, when the reader knew it
  };
  std::vector<gap_search> searches;
  // A look-up of the copies of a data item: by a route to `to` that
  // started from a copy at `distance` from it, or (no `to`) by a condition
  // check.
  struct data_read {
    adeq_data key;
    Types::operator_reference_ptr to;
    std::int64_t distance = -1;
  };
  std::vector<data_read> data;
  // The time lines it scheduled on (and took its transfers out of again):
  // their last operation is found again from their entries.
  std::vector<Schedule::cond_schedule*> timelines;
  // A hop was chosen among several links by the ends their dry runs found:
  // the route taken depends on the gaps as well as on the copies.
  bool timed_choice = false;
};

// A fresh state: prepares the main architecture (`architecture_init`) in a
// new schedule and numbers its operators.
adequation_state create(adequation_graph& g);
Schedule::scheduler& get_schedules(adequation_state& s);
std::unordered_map<adeq_id, double>& get_lefe(adequation_state& s);
Data_mgr::t& get_manager(adequation_state& s);
// The identifier of the operator; Not_found for an operator that is not in
// the main architecture.
std::int64_t get_opr_identifier(const adequation_state& s, const Types::operator_class& opr);
void add_operator(adequation_state& s, std::int64_t identifier);
void reverse_operators(adequation_state& s);
void add_operation(adequation_state& s, adeq_id id);
void reverse_operations(adequation_state& s);
void set_transient_phase(adequation_state& s, bool flag);
// Fails "Internal error [do not know if there is a transient phase]" while
// no driver has set it.
bool exists_transient_phase(const adequation_state& s);

// Prepares the main architecture of the current application for a run:
// remembers it, registers its operators then its media in the schedule,
// computes its routes, resets the times the multi-period driver keeps in
// its operator references, and rebuilds the constraint table. Fails with
// the architecture lookup failure when there is no main architecture.
void architecture_init(adequation_graph& g, Schedule::scheduler& s);
// The main architecture of the last run, ("", "") before the first.
const Types::name_pair& main_architecture();
// The constraint table of the last run: operation-group name -> operators
// allowed to its operations, groups in the order of the application.
const std::vector<std::pair<std::string, std::vector<Types::operator_class>>>& constraint_table();

// The operators allowed by a list of matching constraints (each given by
// its operator list): all operators of the main architecture for none;
// otherwise only the first counts: its entries of the main architecture,
// each the operator of that name when the architecture has one, in the
// constraint's order (all operators when no entry names the main
// architecture).
std::vector<Types::operator_class> operators_of_constraints(
    const std::vector<std::vector<Application::operator_spec>>& constraints);
// The operators the constraints on this reference path allow.
std::vector<Types::operator_class> constraints(const Types::ref_path& key);
// The operators the absolute constraints on this group allow.
std::vector<Types::operator_class> absoluteconstraints(const std::string& group);
// Adds the group and its allowed operators to the constraint table: the
// operators allowed to every member (all for a group without member) that
// the group's absolute constraints allow too. The list may be empty.
void init_absolute(const std::string& group);
// Rebuilds the constraint table from the groups of the current application.
void operators_constraints_init(const adequation_graph& g);
// Relative constraints have no effect.
void relative_constraints_update();
// The operators the operation may be placed on: all operators of the main
// architecture for an operation without group, else its group's list.
// Fails "Adequation.operators_constraint error" for a group missing from
// the table and "Constraints : impossible to find an operator for <full
// name>" for a group that allows no operator.
std::vector<Types::operator_class> operators_constraint(const adequation_graph& g, adeq_id id);
// The operators of the main architecture with a duration for the
// operation's definition; Unable_To_Execute when there is none.
std::vector<Types::operator_class> operators_able_to_execute(const adequation_graph& g, adeq_id id);
// The operator or medium the operation is placed on; an internal error
// "... not scheduled on an operator yet" when it has none.
Types::operator_class get_sched_operator(const adequation_graph& g, adeq_id id);

// ===========================================================================
// Start times, pressure and the schedulable set

// The end time of the dependence's source: 0.0 for a Constant or a Delay.
double get_eefs(adequation_graph& g, const adeq_dependence& d);
// The ready time of the operation: the latest `get_eefs` over its arriving
// dependences and `start_floor`; 0.0 for none.
double ready_time(adequation_graph& g, adeq_id id);
// What holds the operation back besides its arriving dependences: for a
// copy of a Delay that takes its turn in the Delay's memory, `turn_free_at`;
// for an operation that reads a Delay's value, the start before which the
// value stored in the hyper-period before would not be there yet
// (`t_opn_not_before`).
double start_floor(adequation_graph& g, adeq_id id);
// For a copy of a Delay that takes its turn in the Delay's memory, the end
// of the last transfer placed that carries the value it overwrites (the
// copy before it's) out of that memory: the copy writes once they have read
// it. 0.0 otherwise, and for copy 1 (that value is of the hyper-period
// before).
double turn_free_at(adequation_graph& g, adeq_id id);
// The earliest start of the operation on the resource it is placed on.
double compute_esfs(adequation_graph& g, adeq_id id, adequation_state& s);
// The length of the longest path after the operation, in average
// durations, its own left out: 0.0 for a Delay or an operation without
// leaving dependence, else the greatest `lefe` M of its successors plus the
// average duration of the last successor (in successor order, repeats
// dropped) whose `lefe` is M. Memoised in the state; computed without
// recursion. A cycle without a Delay among the operations after it fails
// with a message naming the operations of the cycle.
double lefe(adequation_graph& g, adequation_state& s, adeq_id id);

namespace detail {
// The later of two times, the first on a tie: where a transfer may start.
inline double later(double a, double b) { return a >= b ? a : b; }
// "<producer>.<port>" of the data for a failure or trace text;
// "Operation_not_found" when it cannot be made.
std::string data_text(const adequation_graph& g, const adeq_data& d);
// A copy held by this operation may serve a dependence under these
// conditions: the holder is unconditioned, or the conditions carry every
// condition of the holder.
bool usable_under(const Adequationtypes::adeq_operation& holder, const adeq_conditions& conditions);
// The full display names of the operations joined by ", " for a failure
// text: at most 20, then " and <n> more".
std::string operation_names(const adequation_graph& g, const std::vector<adeq_id>& ids);
}  // namespace detail

// A Constant, or an operation placed on a resource.
bool is_scheduled(const adequation_graph& g, adeq_id id);

// Remembers, per operation, how much of its predecessor (and, for a Delay,
// successor) list is known to be scheduled, so that testing an operation
// again after each placement of one of its neighbours costs what changed
// rather than its whole list (an implode with 10^4 inputs is tested once
// per input). A scheduled operation stays scheduled and a Delay stays a
// Delay during a run, so a known prefix stays known while the list is the
// same; a list replaced since is walked again from its start.
class schedulability_cache {
 public:
  // Where the walk of one list stopped: the list (held, so that its cells
  // stay alive and the test "same list" stays sound) and the first element
  // not known to pass.
  struct cursor {
    Adequationtypes::id_list held;
    Adequationtypes::id_list::const_iterator pos;
  };
  std::unordered_map<adeq_id, cursor> predecessors, successors;
};

// Not scheduled, every predecessor scheduled or a Delay that gives the
// value of the iteration before (`Adequationtypes::is_delaying`), for such a
// Delay every successor scheduled too, and for a copy of a Delay that takes
// its turn in the Delay's memory (`previous_turn`) the copy before it and
// that copy's readers scheduled.
bool is_schedulable(const adequation_graph& g, adeq_id id, schedulability_cache* cache = nullptr);
// The copy of a Delay whose value this copy overwrites in the memory the
// copies of a Delay over the hyper-period share (copy k - 1 for copy k, the
// last for the original), when the copies pass values on and so take turns.
std::optional<adeq_id> previous_turn(const adequation_graph& g, adeq_id id);
// The operations that read the operation's values, past the transfers that
// carry them, with the operations along the in-out chains that start at a
// reader and the transfers that carry the values of those chains.
std::vector<adeq_id> readers_past_transfers(const adequation_graph& g, adeq_id id);
// The operator a placed operation runs on (the one that runs a transfer);
// none for an operation not placed.
std::optional<Types::operator_class> runs_on(const adequation_graph& g, adeq_id id);
// The schedulable operations, in DECREASING id order.
std::vector<adeq_id> get_schedulables(const adequation_graph& g, schedulability_cache* cache = nullptr);
// After the operation was placed: drops its occurrences from the set, then
// appends its successor ids followed by its predecessor ids (repeats kept)
// that are schedulable and not communications.
void update_schedulables(const adequation_graph& g, adeq_id id, std::vector<adeq_id>& set,
                         schedulability_cache* cache = nullptr);

// After the loop, for every Constant in decreasing id order: one copy per
// operator of its consumers, named after the constant, "_" and the
// operator under the constant's parent path (a free variant of that name
// when an operation already bears it), placed there from 0.0 to 0.0, its
// data available there at 0.0, and put in place of the constant in the
// conditions of the operations that operator executes; every consumer reads
// the copy on its operator; the constant is removed; `step` is called.
void place_constant(adequation_graph& g, const std::function<void()>& step, Schedule::scheduler& schedules,
                    Data_mgr::t& manager);

// The ids of the operation's direct predecessors (resp. successors).
std::set<adeq_id> get_predecessors(const adequation_graph& g, adeq_id id);
std::set<adeq_id> get_successors(const adequation_graph& g, adeq_id id);
// The computations, timers and Writes or Sends reached walking backwards
// (resp. forwards) from the operation, through Writes, Sends, Reads and
// Receives, stopping at computations and timers. Any other communication
// or a wait fails with "bad op".
std::set<adeq_id> transitive_predecessors(const adequation_graph& g, adeq_id start);
std::set<adeq_id> transitive_successors(const adequation_graph& g, adeq_id start);
// A dependence without condition order.
bool is_data_dependence(const adeq_dependence& d);
// (data dependences, the others), order kept.
std::pair<std::vector<adeq_dependence>, std::vector<adeq_dependence>> partition_dependences(
    const std::vector<adeq_dependence>& l);

// ===========================================================================
// Routes and transfers
//
// A data item consumed on an operator where it is not yet available is
// brought there from one of its copies (the data-availability table), hop
// by hop along the links that lead closest to the destination. Each hop
// moves it over one medium: a Write then a Read on a RAM, a Send then a
// Receive on a SAM medium, or one more Receive of a Send that a
// broadcasting multipoint medium already carries.
//
// Every placement comes in three strengths: a dry run (`placement` false)
// computes the end time and leaves nothing behind but an empty time line of
// the medium and the operation id it used up; a trial (`final` false) works
// on the trial's copy of the graph, records its copies in the temporary
// layer and is rolled back by `delete_coms`; a final placement records in
// the main layer and ties each transfer to its condition values.

// The hop distance from the resource to the operator; -1 when the resource
// cannot reach it (or knows no distance to it).
std::int64_t distance(const Types::operator_class& resource, const Types::operator_reference_ptr& to);

// One hop. From an operator: (operator end, medium end, [far operator
// end]); from a medium the data already lies on (no `from_operator`):
// (medium end, [operator end]). The gates travel along unused.
struct route_step {
  std::optional<Types::endpoint> from_operator;
  Types::endpoint medium;
  std::vector<Types::endpoint> next;
};

// Where a placement left the data: the operation and port holding it, and
// from when. A dry run gives the holder it was given and the end the
// placement would have.
struct placed {
  adeq_id operation = 0;
  Types::int_port_ptr port;
  double end = 0.0;
};

// The operation and port that hold the data on the destination operator
// (the copy found there, or the last transfer of the route it builds).
// Copies held under conditions the dependence served does not carry are
// not used; among the copies that can reach the destination the nearest
// one, the earliest recorded among equals, is the source; the transfer
// starts no earlier than the copy's time and `ready`. Fails with "No
// connection between %s and Operator %s" when no usable copy can reach the
// destination.
std::pair<adeq_id, Types::int_port_ptr> choose_communication_route(
    adequation_graph& g, const adeq_data& data, const Types::operator_class& destination,
    const Adequationtypes::adeq_dependence_class& cls, const adeq_conditions& conditions, bool final, double ready,
    adequation_state& s);
// The hop loop from a given copy on `current`.
std::pair<adeq_id, Types::int_port_ptr> choose_communication_route_from_src(
    adequation_graph& g, adeq_id holder, const Types::int_port_ptr& port, double time, bool final,
    const Types::operator_class& current, const Types::operator_class& destination, const adeq_data& data,
    const adeq_conditions& conditions, const Adequationtypes::adeq_dependence_class& cls, adequation_state& s);
// The links of the resource whose far end is nearest to the destination,
// the last one in link order first. Links whose far end cannot reach the
// destination are left out; when none is left, fails with "No connection
// between <Operator|Medium name> and Operator <name>".
std::vector<Types::link> shortest_links(const Types::operator_class& resource,
                                        const Types::operator_reference_ptr& destination);
// The candidate whose hop ends first (a dry run each; the earlier one on
// equal ends); from a medium, the first candidate without a dry run. None
// when no hop ends before infinity.
std::optional<route_step> find_best_link(adequation_graph& g, const std::vector<Types::link>& candidates,
                                         adeq_id holder, const Types::int_port_ptr& port, double time,
                                         const adeq_data& data, const adeq_conditions& conditions, bool final,
                                         const Adequationtypes::adeq_dependence_class& cls,
                                         const Types::operator_reference_ptr& destination, adequation_state& s);

// Places one hop: on a RAM a Write (after the condition values, from
// `ready`) then a Read; on a SAM medium a Send then a Receive at its end;
// from a RAM the data lies on, a Read; from a broadcasting multipoint
// medium, one more Receive (`diffuse`). Returns where the data is on the
// operator reached, and that operator. Fails with "Missing connection" for
// no step or a step of another shape, and with "Internal error
// [Adequation_core.place_link error 1]" for a copy on a medium that does not
// broadcast.
std::pair<placed, Types::operator_class> place_link(adequation_graph& g, const std::optional<route_step>& step,
                                                    bool placement, adeq_id holder, const Types::int_port_ptr& port,
                                                    double ready, const adeq_data& data,
                                                    const adeq_conditions& conditions, bool final,
                                                    const Adequationtypes::adeq_dependence_class& cls,
                                                    adequation_state& s);
// Places one communication of the class on the medium, fed by the holder:
// in the earliest free gap at or after `time` (exactly at `time` with
// `at_time`), with the conditions and class of the dependence served;
// records the copy it makes (a Write on the medium, a Read or Receive on
// its operator, a Send on a broadcasting multipoint medium), and with
// `final` ties it to its condition values.
placed place_com_media(adequation_graph& g, const Types::medium_reference_ptr& medium,
                       const Adequationtypes::communication_class& cls, adeq_id holder,
                       const Types::int_port_ptr& port, double time, bool placement, bool at_time,
                       const adeq_conditions& conditions, bool final,
                       const Adequationtypes::adeq_dependence_class& dependence_class, const adeq_data& data,
                       adequation_state& s);
// One more receiver `receiver` of the Send `holder` that the broadcasting
// medium carries: the Send and its Receives name the new receivers list,
// and a Receive is placed at the Send's end.
placed diffuse(adequation_graph& g, const Types::medium_reference_ptr& medium,
               const Types::operator_reference_ptr& receiver, adeq_id holder, const Types::int_port_ptr& port,
               bool placement, const adeq_data& data, const adeq_conditions& conditions, bool final,
               const Adequationtypes::adeq_dependence_class& cls, adequation_state& s);

// One class each, placed as `place_link` places it.
placed read(adequation_graph& g, const Types::medium_reference_ptr& medium,
            const Types::operator_reference_ptr& reader, adeq_id holder, const Types::int_port_ptr& port, double time,
            bool placement, const adeq_data& data, const adeq_conditions& conditions, bool final,
            const Adequationtypes::adeq_dependence_class& cls, adequation_state& s);
placed write(adequation_graph& g, const Types::operator_reference_ptr& writer,
             const Types::medium_reference_ptr& medium, const Types::operator_reference_ptr& destination,
             adeq_id holder, const Types::int_port_ptr& port, double time, bool placement, const adeq_data& data,
             const adeq_conditions& conditions, bool final, const Adequationtypes::adeq_dependence_class& cls,
             adequation_state& s);
placed send(adequation_graph& g, const Types::operator_reference_ptr& sender,
            const Types::medium_reference_ptr& medium, const Types::operator_reference_ptr& destination,
            adeq_id holder, const Types::int_port_ptr& port, double time, bool placement, const adeq_data& data,
            const adeq_conditions& conditions, bool final, const Adequationtypes::adeq_dependence_class& cls,
            adequation_state& s);
placed recv(adequation_graph& g, const Types::operator_reference_ptr& sender,
            const Types::medium_reference_ptr& medium, const std::vector<Types::operator_reference_ptr>& receivers,
            const Types::operator_reference_ptr& receiver, adeq_id holder, const Types::int_port_ptr& port,
            double time, bool placement, const adeq_data& data, const adeq_conditions& conditions, bool final,
            const Adequationtypes::adeq_dependence_class& cls, adequation_state& s);

// ===========================================================================
// Communications under conditions, and the rollback of a trial
//
// A communication serving a conditioned dependence may start only once the
// values of its condition variables are known where it runs. A route
// brings the values to each operator it leaves from before its hop (by a
// route of their own, from their nearest copies), and before a conditioned
// Write or Send each value is brought to the receiving operator (over the
// same medium, when it is not there yet), so that both ends of every hop
// know them. Values computed by a Delay come later: the Delay is placed
// after its readers and then delivers its value to the communications
// registered with it.

// `place_com_media` of the Write or Send `cls` from s to o over m, no
// earlier than the condition values are on o; records the condition
// transfers it made on the new communication and, with `final`, registers
// it with the Delays that compute its condition values.
placed place_com_with_conds(const Types::operator_reference_ptr& sender, const Types::medium_reference_ptr& medium,
                            const Types::operator_reference_ptr& receiver, adeq_id holder,
                            const Types::int_port_ptr& port, double ready, bool placement,
                            const Adequationtypes::communication_class& cls, adequation_graph& g,
                            const adeq_conditions& conditions, bool final,
                            const Adequationtypes::adeq_dependence_class& dependence_class, const adeq_data& data,
                            adequation_state& s);
// (the time from which every condition value is on o, and on s where s
// has it, the Reads or Receives that brought the missing ones to o).
// Values of Delays and Constants need nothing.
std::pair<double, std::vector<adeq_id>> check_conditions(adequation_graph& g,
                                                         const Types::operator_reference_ptr& sender,
                                                         const Types::medium_reference_ptr& medium,
                                                         const Types::operator_reference_ptr& receiver,
                                                         bool placement, const adeq_conditions& conditions,
                                                         bool final, adequation_state& s);
// Brings every condition value that the operator `to` lacks to it, each by
// a route of its own from its nearest copy, so that the transfers `to`
// runs under those conditions know them: (the time from which every value
// is on `to`, the communications that delivered the missing ones there,
// newest first). Values of Delays and Constants need nothing.
std::pair<double, std::vector<adeq_id>> bring_conditions(adequation_graph& g, const Types::operator_reference_ptr& to,
                                                         const adeq_conditions& conditions, bool final,
                                                         adequation_state& s);
// The running (time, term count, condition communications) of
// `check_conditions` after bringing one missing value from s to o.
struct condition_progress {
  double time = 0.0;
  std::int64_t count = 0;
  std::vector<adeq_id> communications;
};
condition_progress add_condition_communication(adequation_graph& g, const Types::operator_reference_ptr& sender,
                                               const Types::medium_reference_ptr& medium,
                                               const Types::operator_reference_ptr& receiver, bool placement,
                                               const adeq_data& variable, bool final,
                                               const std::vector<Data_mgr::data_availability>& copies,
                                               condition_progress progress, adequation_state& s);
// The operators of a broadcasting multipoint medium besides the sender and
// the receiver (by name), each once, in the order of the medium's links:
// they follow every transfer of the medium, under its conditions too. None
// on any other medium.
std::vector<Types::operator_reference_ptr> broadcast_followers(const Types::medium_reference_ptr& medium,
                                                                const std::string& sender,
                                                                const std::string& receiver);
// The data item a copy's holder carries: the data of a communication, or
// the value an operation computes on `port`. Fails for any other holder.
adeq_data data_held(const adequation_graph& g, adeq_id holder, const Types::int_port_ptr& port);
// Adds to the communication a condition port and a dependence from the
// local copy of each of its condition values (Delays and Constants
// excepted) that is not already its predecessor.
void synchronize_com_with_conds(adequation_graph& g, adeq_id id, const Data_mgr::t& manager);

// ===========================================================================
// Communications of a placed operation

// Brings every value the operation consumes to its operator and adds the
// redrawn arriving dependences (with `final`, removing those they replace).
// Condition values come first, level by level; the data follow once every
// conditioning operation has ended.
void build_pred_communications(adequation_graph& g, adeq_id id, bool final, adequation_state& s);

// What a trial of the operation on an operator finds, without building its
// communications: the trial (`build_pred_communications` with `final`
// false in a copy of the graph where the operation runs on `opr`, then
// `ready_time`, then the rollback) would place the same transfers at the
// same times, read the same gaps and copies, and leave the same traces.
struct trial_estimate {
  double ready = 0.0;         // the operation's ready time once its transfers are placed
  std::int64_t orders = 0;    // the scheduling numbers its transfers take
  trial_reads reads;          // what its transfers read, in the trial's order
  // The trial stops at a transfer of a type its medium does not time, with
  // this failure: `orders` and `reads` are then those up to there, and
  // `ready` is NaN.
  std::shared_ptr<const Architecture::Unable_To_Transfer> untimed;
};
// The estimate, or none when the operation is outside what it covers: a
// condition value the sender holds only by a copy the same trial brought, a
// route the estimate does not follow, or busy intervals that are not plain
// [start, end] on time lines of one medium that exclude one another. Then,
// and on any failure but an untimed transfer (which the trial itself then
// reports), the trial is to be made.
// Like the trial it registers the empty time lines of the media it looks
// at; it changes nothing else. What the trial leaves behind besides is put
// right by `replay_trial`.
// What estimates keep from one to the next during a run (the architecture
// does not change meanwhile): the nearest links from each resource towards
// each operator, and the bus types of the media.
struct estimate_cache {
  struct links_toward {
    std::vector<Types::link> links;      // `shortest_links`
    std::vector<Types::endpoint> next;   // per link from an operator: the operator its medium leads to
  };
  struct pair_hash {
    std::size_t operator()(const std::pair<const void*, std::int64_t>& k) const {
      return std::hash<const void*>{}(k.first) ^ (std::hash<std::int64_t>{}(k.second) * 0x9e3779b97f4a7c15ULL);
    }
  };
  std::unordered_map<std::pair<const void*, std::int64_t>, links_toward, pair_hash> routes;
  std::unordered_map<const Types::medium_reference*, std::pair<Types::bustype, bool>> buses;
  // Per medium: its resource in the schedule, and the time lines of the
  // unconditioned and of the conditioned list last asked for.
  struct medium_line {
    Schedule::resource* resource = nullptr;
    adeq_conditions conditions;
    Schedule::cond_schedule* line = nullptr;
  };
  struct medium_lines {
    medium_line unconditioned;
    medium_line conditioned;
  };
  std::unordered_map<const Types::medium_reference*, medium_lines> lines;
  // Per medium definition, the transfer time of one element of each type
  // asked, or the failure of a type it does not time.
  struct type_time {
    std::string type;
    double unit = 0.0;
    std::shared_ptr<const Architecture::Unable_To_Transfer> untimed;
  };
  std::unordered_map<const Types::medium_definition*, std::vector<type_time>> units;
  // Per medium, sender and receiver of a hop, the other operators that
  // follow its transfers (`broadcast_followers`).
  std::map<std::tuple<const void*, const void*, const void*>, std::vector<Types::operator_reference_ptr>> followers;
  // Per copy of a Delay, the copy whose turn comes before it
  // (`previous_turn`): the copies and their paths stay through a run.
  std::unordered_map<adeq_id, std::optional<adeq_id>> previous_turns;
};
std::optional<trial_estimate> estimate_pred_communications(adequation_graph& g, adeq_id id,
                                                           const Types::operator_class& opr, adequation_state& s,
                                                           estimate_cache& cache);
// What a trial with these reads leaves behind once rolled back: the
// scheduling numbers it took, and the last operation of every time line it
// scheduled on, found again from the entries.
// Asked of every remembered trial at every step: mostly every time line of
// the media is settled, and only the numbers are taken here.
void settle_timelines(const std::vector<Schedule::cond_schedule*>& timelines, adequation_state& s);
inline void replay_trial(std::int64_t orders, const std::vector<Schedule::cond_schedule*>& timelines,
                         adequation_state& s) {
  s.schedules.order += orders;
  if (s.schedules.unsettled != 0) settle_timelines(timelines, s);
}
// After the final placement of a Delay ending at `ready`: brings its
// outputs to the operators of its successors. Its value waits to go to an
// operator where an in-out chain that changes it in place is not placed yet
// (a Delay read at its end may come later): the Delay is then listed in
// `waiting_delays`.
void build_succ_communications(adequation_graph& g, double ready, adeq_id id, adequation_state& s, bool final);
// After a final placement: the waiting values of Delays go to the operators
// whose in-out chains are placed now.
void build_waiting_communications(adequation_graph& g, adequation_state& s);
// After the final placement of a Delay: delivers its value to the
// communications conditioned on it (its requiring communications).
void build_cnd_communications(adequation_graph& g, adeq_id id, adequation_state& s, bool final);
// Builds the condition dependences level by level (smallest condition
// order first, their order kept within a level), each with the level's base
// time as ready time; the next base time is the latest of the base and the
// ends (`end_of`) of the level's sources. Returns the last base time (0.0
// for none).
double by_condition_levels(const std::vector<const adeq_dependence*>& dependences,
                           const std::function<void(const adeq_dependence&, double)>& build,
                           const std::function<double(const adeq_dependence&)>& end_of);
// The same, with the ends the graph gives (`get_eefs`).
double build_cnd_dependences(adequation_graph& g, const std::function<void(const adeq_dependence&, double)>& build,
                             const std::vector<adeq_dependence>& dependences, adequation_state& s);
void build_data_dependences(const std::function<void(const adeq_dependence&)>& build,
                            const std::vector<adeq_dependence>& dependences);
// The conditions with every variable (old, port) replaced by (new, port).
adeq_conditions update_condition(adeq_id old_id, adeq_id new_id, const adeq_conditions& conditions);

// Undoes a trial on its copy of the graph: takes the communications built
// for the operation's arriving dependences, and their condition transfers,
// out of the schedules and the copy. Dependences from a Delay, a Constant
// or the same operator are skipped. The caller restores the free gaps and
// empties the temporary layer.
void delete_coms(adequation_graph& g, adeq_id id, adequation_state& s);
// Removes the chain of communications ending with the dependence's source,
// walking back hop by hop until a computation, or a communication that
// still serves other consumers (which only loses the dependence; a shared
// Send loses the receivers named like `opr`).
void delete_communication(adequation_graph& g, const Types::operator_reference_ptr& opr, adequation_state& s,
                          const adeq_dependence& d);
// Takes the condition transfers of the communication out of the schedules
// and the graph.
void deschedule_condition(adequation_graph& g, adeq_id id, adequation_state& s);

// ===========================================================================
// The displayed schedule
//
// A scheduled graph and the state of its run become the display the Gantt
// chart shows: per operator and medium of the main architecture, its
// constants and its other operations with their times, and the links
// between display operations. A multi-period result with a transient phase
// gives a display of each phase, merged: the transient phase at its own
// times (the operations of the permanent phase stand in it as "wait" at
// their start modulo the hyper-period H), the permanent phase H later,
// linked to it. Receives are not shown; a Send shows half its rank.
//
// The conversion changes the graph: it removes the operations not
// scheduled and the dependences not kept, and fills the idle time after an
// operation whose period is longer than its duration with a period wait
// (`Wait_Operator` or `Wait_Medium`, named "Wait_period_<name>", period 0,
// with an internal algorithm definition of that name in the application),
// shifting the ranks behind it. Waits have period 0, so converting the same
// result again adds no wait after a wait.

enum class display_phase { TRANS, PERM };

Schedule::display convert_to_display(adequation_graph& g, const adequation_state& s);
// What the conversion does to the graph, the display left unmade: for the
// callers that keep only that (a multi-period run, a result read back).
void apply_display_effects(adequation_graph& g, const adequation_state& s);
Schedule::display convert_to_one_display(adequation_graph& g, const adequation_state& s, double h,
                                         display_phase phase);
Schedule::display_operation_ptr convert_operation(adequation_graph& g, adeq_id id, double h, display_phase phase);
// ("", 1) for the unconditioned condition; (data text, value), the text
// "unknown port" when the data cannot be named; half a condition is an
// internal error.
Schedule::display_condition convert_condition(const adequation_graph& g, const Adequationtypes::adeq_condition& c);
Schedule::display_conditions convert_conditions(const adequation_graph& g, const adeq_conditions& c);
// Adds the operation to the lists of its resource (constants or others);
// nothing for a Receive or an operation not scheduled.
void place_in_schedule(adequation_graph& g, Schedule::by_operator& l, adeq_id id, double h, display_phase phase);
// Literal: every wait shifts the ranks behind it at once, walking the
// operations of its resource and of its operator; otherwise the shifts are
// gathered and each rank moves once (the same ranks, which tests check).
Schedule::by_operator add_wait_operations(adequation_graph& g, const Schedule::by_operator& l, double h,
                                          display_phase phase, bool literal = false);
namespace detail {
class deferred_shifts;
}
// The wait after d (until `limit` at the latest) and its rank, when d's
// period exceeds its duration. With `deferred`, the shift of the ranks of
// the operator is noted there instead of made.
std::optional<std::pair<Schedule::display_operation_ptr, std::int64_t>> create_period_wait(
    adequation_graph& g, const Schedule::display_operation& d, const Schedule::display_operation* next, double limit,
    display_phase phase, detail::deferred_shifts* deferred = nullptr);
std::pair<Schedule::display_operation_ptr, std::int64_t> create_wait(adequation_graph& g, const Types::operator_class& o,
                                                                     const std::string& group, std::int64_t rank,
                                                                     adeq_id p, double start, double end,
                                                                     display_phase phase,
                                                                     detail::deferred_shifts* deferred = nullptr);
Schedule::display merge_displays(const adequation_graph& g, const Schedule::display& t, const Schedule::display& p);
// (target, class) in front of the key's list; removes the target's entries.
void add_edge(Schedule::link_table& t, std::int64_t key, std::int64_t target, Types::dependence_class cls);
void rem_edge(Schedule::link_table& t, std::int64_t key, std::int64_t target);
// The data tables and the schedules of the state, on the standard output.
void print_adequation_result(const adequation_graph& g, const adequation_state& s);

// ===========================================================================
// Traces
//
// The trace points of the heuristic (those of this unit, and those of the
// drivers through `Adequation_debug::threshold`) print through
// `Utils::debug_message` when the threshold reaches their level. The
// threshold is a setting, -1 unless set: below every level, so the test is
// made inline and no text is built. Nothing in the delivered programs sets
// it; a test turns the traces on with `set_trace_threshold`.

namespace detail {
inline int trace_threshold_setting = -1;
}  // namespace detail

// The threshold in force (read at every trace point).
constinit inline const int& trace_threshold = detail::trace_threshold_setting;
// Sets the threshold; returns the one it replaces.
inline int set_trace_threshold(int threshold) {
  const int old = detail::trace_threshold_setting;
  detail::trace_threshold_setting = threshold;
  return old;
}

namespace detail {
void print_max_eefs(double ready);
void print_pred_dpds(const adequation_graph& g, adeq_id id);
void print_dpd(const char* prefix, const adequation_graph& g, const adeq_dependence& d);
void print_placing_com(const adequation_graph& g, adeq_id id, const Types::medium_reference_ptr& medium,
                       double start, double end);
void print_choose_com_route(const adequation_graph& g, const adeq_data& data, const Types::operator_class& to);
void print_data_on(const adequation_graph& g, const adeq_data& data, const adeq_conditions& conditions,
                   const std::vector<Data_mgr::data_availability>& copies);
}  // namespace detail

// Level 2: "\tMax eefs of predecessors: " and the ready time.
inline void debug_max_eefs(double ready) {
  if (trace_threshold >= 2) detail::print_max_eefs(ready);
}
// Level 3: "\tDependences with predecessors for \"<name>\": " and the
// arriving dependences.
inline void debug_pred_dpds(const adequation_graph& g, adeq_id id) {
  if (trace_threshold >= 3) detail::print_pred_dpds(g, id);
}
// Level 3: the prefix ("\tBuild dependence: ", "\tAdd dependence: ",
// "\tRemove dependence: ") and the dependence.
inline void debug_dpd(const char* prefix, const adequation_graph& g, const adeq_dependence& d) {
  if (trace_threshold >= 3) detail::print_dpd(prefix, g, d);
}
// Level 3: "\tPlacing com operation <name> on <medium> from <start> to
// <end> condition <conditions>".
inline void debug_placing_com(const adequation_graph& g, adeq_id id, const Types::medium_reference_ptr& medium,
                              double start, double end) {
  if (trace_threshold >= 3) detail::print_placing_com(g, id, medium, start, end);
}
// Level 3: "\tChoose_communication_route for data <data> to operator <name>".
inline void debug_choose_com_route(const adequation_graph& g, const adeq_data& data, const Types::operator_class& to) {
  if (trace_threshold >= 3) detail::print_choose_com_route(g, data, to);
}
// Level 4: "\t<data> on  (looking for conditions <conditions>) " and
// "(<resource>,<operation>,<status>) " per copy.
inline void debug_data_on(const adequation_graph& g, const adeq_data& data, const adeq_conditions& conditions,
                          const std::vector<Data_mgr::data_availability>& copies) {
  if (trace_threshold >= 4) detail::print_data_on(g, data, conditions, copies);
}

// ===========================================================================
// Routes

// Numbers the operators and stores the links and hop distances of all the
// operators and media, for the main architecture of the current
// application. Fails with the architecture lookup failure when there is no
// main architecture, and with "Adequation.route" when a link of a medium
// does not lead to an operator or a link of an operator to a medium.
void route(const std::vector<Types::operator_reference_ptr>& operators,
           const std::vector<Types::medium_reference_ptr>& media);

// Gives the references the ids 0, 1, 2, ... in list order; returns their
// number.
std::int64_t set_ids(const std::vector<Types::operator_reference_ptr>& operators);
// Sets the id of the reference to the index; returns the next index.
std::int64_t set_id(std::int64_t index, const Types::operator_reference_ptr& r);

// Stores the links of every reference and a fresh distance array of n
// elements: -1 everywhere, except 0 at an operator's own index.
void init_neighbours_and_links(const Types::architecture& a, std::int64_t n,
                               const std::vector<Types::operator_reference_ptr>& operators,
                               const std::vector<Types::medium_reference_ptr>& media);
void init_opr(const Types::architecture& a, std::int64_t n, const Types::operator_reference_ptr& r);
void init_medium(const Types::architecture& a, std::int64_t n, const Types::medium_reference_ptr& r);

// One step of the distance computation at level d towards the operator of
// index o. For a medium whose distance to o is still unknown: the first of
// its links whose peer operator is at distance d from o sets the medium's
// distance to d + 1 (`process_oprs_connected_opr`); the same for an
// operator through its media (`process_oprs_connected_mda`). Returns
// whether a distance was set. A peer of the wrong kind fails with
// "Adequation.route".
bool process_oprs_connected_opr(const Types::medium_reference_ptr& m, std::int64_t o, std::int64_t d);
bool process_oprs_connected_mda(const Types::operator_reference_ptr& q, std::int64_t o, std::int64_t d);

}  // namespace Adequation_core
