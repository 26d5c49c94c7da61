// The records of the adequation graph: the operation (one computation,
// communication, synchronisation, wait or timer to place and schedule) and
// the dependence (a data or precedence edge between two ports of two
// operations), with the data items and conditions they carry.
//
// The graph container is `Adequation_spec` (graphs/adequation_graph.hpp), the
// functions on the records `Adequationtypes` (graphs/adequationtypes.hpp).
// The two units share these types; this header only declares them.
//
// An operation record belongs to its graph and is reached by (graph, id).
// Graph copies share their records until one of them changes a record (see
// `Adequation_spec::operation_map`), so the list fields of a record are
// immutable shared lists: a change replaces the list, never edits it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/port.hpp"
#include "application/types.hpp"
#include "common/cycle_detector.hpp"
#include "common/symbolic.hpp"
#include "graphs/persistent.hpp"

namespace Adequation_spec {

// The id of an operation, allocated by its graph from 0 upward.
using adeq_id = std::int64_t;

// The names of the references from the main definition down to an
// operation; its last element is the operation's name.
using adeq_path = Persistent::frozen_vector<std::string>;

// A data item: a port of the operation that produces it.
struct adeq_data {
  adeq_id opn = 0;
  Types::int_port_ptr port;
};

// (variable, value): the operation executes when the variable carries the
// value. (no variable, no value) is the unconditioned condition.
struct adeq_condition {
  std::optional<adeq_data> variable;
  std::optional<std::int64_t> value;
};

using adeq_conditions = Persistent::frozen_vector<adeq_condition>;

}  // namespace Adequation_spec

namespace Adequationtypes {

using Adequation_spec::adeq_condition;
using Adequation_spec::adeq_conditions;
using Adequation_spec::adeq_data;
using Adequation_spec::adeq_id;
using Adequation_spec::adeq_path;

// ---------------------------------------------------------------------------
// Classes of operations

// Communication classes; operators are operator references.
struct Write {
  adeq_data data;
  Types::operator_reference_ptr opr;  // writes the data
};
struct Read {
  adeq_data data;
  Types::operator_reference_ptr opr;  // reads the data
};
struct Transfer {
  adeq_data data;
  Types::operator_reference_ptr sender;
  std::vector<Types::operator_reference_ptr> receivers;
};
struct Send {
  adeq_data data;
  Types::operator_reference_ptr sender;
  std::vector<Types::operator_reference_ptr> receivers;
};
struct Receive {
  adeq_data data;
  Types::operator_reference_ptr sender;
  std::vector<Types::operator_reference_ptr> receivers;
  Types::operator_reference_ptr receiver;  // the operator that receives
};
struct Send_Synchro {
  Types::operator_reference_ptr sender;
  Types::operator_reference_ptr receiver;
};
struct Receive_Synchro {
  Types::operator_reference_ptr sender;
  Types::operator_reference_ptr receiver;
};
struct Sync {
  adeq_data data;
  Types::operator_reference_ptr a;
  Types::operator_reference_ptr b;
  Types::operator_reference_ptr executing;
};
using communication_class = std::variant<Write, Read, Transfer, Send, Receive, Send_Synchro, Receive_Synchro, Sync>;

struct Timer {};
// A computation of an algorithm definition.
struct Calcul {
  Types::algorithm_class algo_class;
  std::string library;
  std::string name;
};
struct Communication {
  communication_class comm;
};
// Idle time on an operator or a medium, between two times.
struct Wait_Operator {
  Types::operator_reference_ptr opr;
  double first_time = 0.0;
  double second_time = 0.0;
};
struct Wait_Medium {
  Types::medium_reference_ptr medium;
  double first_time = 0.0;
  double second_time = 0.0;
};
using operation_class = std::variant<Timer, Calcul, Communication, Wait_Operator, Wait_Medium>;

// ---------------------------------------------------------------------------
// Origins

// Why an operation exists: `Ihm` for the operations of the user's algorithm
// (and synchronisations), the others for the construct that produced it.
enum class origin_kind {
  Ihm,
  Condition_In,
  Condition_Out,
  Explode,
  Implode,
  Synchro_Constant,
  Diffuse,
  Iterate,
  Fork,
  Join,
  Wait
};

// The origin and the path it carries. `Diffuse`, `Iterate`, `Fork` and
// `Join` carry a pair (path, detail); the detail is free text for their
// creator and is read by nobody here.
struct origin {
  origin_kind kind = origin_kind::Ihm;
  adeq_path path;
  std::string detail;
};

// ---------------------------------------------------------------------------
// Dependences

// (condition edge, kind): a present condition edge n makes a condition
// dependence (n terms in the condition set of its flat edge); kind
// `Precedence` marks a dependence without data.
struct adeq_dependence_class {
  std::optional<std::int64_t> condition_edge;
  Types::dependence_class kind = Types::dependence_class::Strong_Precedence_Data;
  bool operator==(const adeq_dependence_class&) const = default;
};

struct adeq_dependence {
  adeq_id source = 0;
  Types::int_port_ptr source_port;
  adeq_id destination = 0;
  Types::int_port_ptr destination_port;
  adeq_dependence_class cls;
  adeq_conditions conditions;
  bool to_be_kept = true;  // the clean-up of a result drops the others
};

using dependence_list = Persistent::shared_list<adeq_dependence>;
using id_list = Persistent::list<adeq_id>;

// ---------------------------------------------------------------------------
// Operations

struct adeq_operation {
  adeq_path t_opn_path;
  operation_class t_opn_class;
  Persistent::frozen_vector<Symbolic::expression> t_opn_arguments_values;
  Persistent::frozen_vector<Types::int_port_ptr> t_opn_ports;
  dependence_list t_opn_pred_dependences;  // arriving
  dependence_list t_opn_succ_dependences;  // leaving
  id_list t_opn_predecessors;              // source of each arriving dependence
  id_list t_opn_successors;                // destination of each leaving dependence
  adeq_conditions t_opn_conditions;
  std::int64_t t_opn_period = 0;
  std::optional<std::int64_t> t_opn_copied;  // set on an operation the unrolling copied
  std::int64_t t_opn_copy_index = 0;         // n for the n-th copy
  Persistent::frozen_vector<adeq_id> t_opn_cnd_opns;
  Persistent::frozen_vector<adeq_id> t_opn_req_opns;
  std::optional<Types::operator_class> t_opn_operator;  // absent while unplaced
  std::int64_t t_opn_rank = 0;
  double t_opn_esfs = 0.0;           // start time
  std::optional<double> t_opn_eefs;  // end time
  std::optional<adeq_id> t_opn_last_sched_opn;
  bool t_opn_status = true;  // false: dropped by the clean-up of a result
  origin t_opn_origin;
  std::string t_opn_group;  // "" for none
  std::string t_opn_alglib;
  std::string t_opn_algname;
  std::int64_t t_opn_adeq_order = -1;
  std::optional<bool> t_opn_in_trans;  // transient (true) or permanent phase
  // A start the placement may not come before: for a reader of a Delay's
  // value, the value stored in the hyper-period before is there from then.
  double t_opn_not_before = 0.0;
  Persistent::frozen_vector<Types::code_generation_phase> t_opn_code_phases;
  std::int64_t t_opn_visit_status = Cycle_detector::not_visited;
};

}  // namespace Adequationtypes
