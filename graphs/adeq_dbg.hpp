// Debug texts of the adequation graph: one printer per value type of the
// graph, one per field of the operation record, and the dump of a whole
// graph.
//
// Ids print as "[7]" everywhere; lists are joined with "; ". The code
// generator reuses `string_adeq_id` in its failure texts and `string_conds`
// in its own debug output. Nothing here changes the graph.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/types.hpp"
#include "common/symbolic.hpp"
#include "graphs/adequationtypes.hpp"

namespace Adeq_dbg {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;
using Adequationtypes::adeq_condition;
using Adequationtypes::adeq_data;
using Adequationtypes::adeq_dependence;

// A condition whose variable and value are both known: (data, value).
using data_condition = std::pair<adeq_data, std::int64_t>;

// ---------------------------------------------------------------------------
// Values

// "[7]".
std::string string_adeq_id(adeq_id id);
// "[3]; [5]"; "" for none.
std::string string_adeq_ids(const std::vector<adeq_id>& ids);
std::string string_adeq_ids(const Adequationtypes::id_list& ids);
std::string string_adeq_ids(const Persistent::frozen_vector<adeq_id>& ids);
// The id text, or "" when absent.
std::string string_opt_adeq_id(const std::optional<adeq_id>& id);

// The reference's name; lists joined with "; "; "" when absent.
std::string string_opr(const Types::operator_reference_ptr& r);
std::string string_med(const Types::medium_reference_ptr& r);
std::string string_oprs(const std::vector<Types::operator_reference_ptr>& l);
std::string string_meds(const std::vector<Types::medium_reference_ptr>& l);
std::string string_opt_opr(const std::optional<Types::operator_reference_ptr>& r);
std::string string_opt_med(const std::optional<Types::medium_reference_ptr>& r);
// The name of the operator or medium reference of the resource.
std::string string_opr_class(const Types::operator_class& r);
std::string string_opt_opr_class(const std::optional<Types::operator_class>& r);

// "+", "-", "*", "/" for the four arithmetic operators; " " for any other.
std::string string_bin_opr(const Symbolic::bin_op& op);
// "-" for the negation, "%" for the ceiling; " " for any other.
std::string string_un_opr(const Symbolic::un_op& op);
// A name or a text as it is, a number as "%.2f", "(l) + (r)", "-(e)", a
// list's elements joined with ";  ", a cardinal as its operand. Nesting of
// any depth costs no call stack.
std::string string_expr(const Symbolic::expression& e);
// Joined with ";  ".
std::string string_exprs(const std::vector<Symbolic::expression>& l);
std::string string_exprs(const Persistent::frozen_vector<Symbolic::expression>& l);

// "[3].o"; lists joined with "; "; "" when absent.
std::string string_data(const adeq_data& d);
std::string string_datas(const std::vector<adeq_data>& l);
std::string string_opt_data(const std::optional<adeq_data>& d);

// "([3].o = 1)"; lists joined with "; ".
std::string string_cond(const data_condition& c);
std::string string_conds(const std::vector<data_condition>& l);
// As `string_cond` when both variable and value are present, "" otherwise;
// lists joined with "; ".
std::string string_opt_cond(const adeq_condition& c);
std::string string_opt_conds(const Adequationtypes::adeq_conditions& l);

// "Write([3].o, P1)", "Send([3].o, P1, P2; P3)", "Transfer", ...
std::string string_communication_class(const Adequationtypes::communication_class& c);
// "Constant", ..., "Delay (0.00, 1.00)".
std::string string_algorithm_class(const Types::algorithm_class& c);
// "Timer", "Calcul (Operation, lib, f)", the communication text,
// "Wait_Operator(P1, 1.00, 2.00)", "Wait_Medium(B, 1.00, 2.00)".
std::string string_operation_class(const Adequationtypes::operation_class& c);
// "In", "Out", "InOut".
std::string string_port_dirc(Types::direction d);
// "Data", "Pred", "Delay_Buffer", "Delay_Port", "Cond_Sync".
std::string string_port_class(Types::port_class c);
// A line feed, then the seven fields of the port, each after two blanks
// and before a tab.
std::string string_port(const Types::int_port_ptr& p);
std::string string_ports(const std::vector<Types::int_port_ptr>& l);
std::string string_ports(const Persistent::frozen_vector<Types::int_port_ptr>& l);
// "Data", or "Cond(n)" for a dependence made from a condition edge n.
std::string string_edge(const std::optional<std::int64_t>& condition_edge);
// "(Data, S-Data)", "(Cond(2), Pred)", ...
std::string string_dpd_class(const Adequationtypes::adeq_dependence_class& c);
// "[0] & o & [1] & i & (Data, S-Data) & <conditions>\n".
std::string string_dpd(const adeq_dependence& d);
std::string string_dpds(const Adequationtypes::dependence_list& l);
// "Ihm", "Condition_In", ..., "Wait".
std::string string_origin(const Adequationtypes::origin& o);
// "Init", "Trans", "Loop", "End".
std::string string_phase(Types::code_generation_phase p);
// n blanks.
std::string margin(std::int64_t n);

// ---------------------------------------------------------------------------
// Fields of the operation (graph, id), in the order of the record. An
// absent id fails as `Adequation_spec::operation_get` does.

std::string string_opn_path(const adequation_graph& g, adeq_id id);  // "main/a"
std::string string_opn_class(const adequation_graph& g, adeq_id id);
std::string string_opn_args(const adequation_graph& g, adeq_id id);
std::string string_opn_ports(const adequation_graph& g, adeq_id id);
std::string string_opn_pred_dpds(const adequation_graph& g, adeq_id id);
std::string string_opn_succ_dpds(const adequation_graph& g, adeq_id id);
std::string string_opn_pred_opns(const adequation_graph& g, adeq_id id);
std::string string_opn_succ_opns(const adequation_graph& g, adeq_id id);
std::string string_opn_conds(const adequation_graph& g, adeq_id id);
std::string string_opn_period(const adequation_graph& g, adeq_id id);
std::string string_opn_copied(const adequation_graph& g, adeq_id id);
std::string string_opn_copy_index(const adequation_graph& g, adeq_id id);
std::string string_opn_cnd_opns(const adequation_graph& g, adeq_id id);
std::string string_opn_req_opns(const adequation_graph& g, adeq_id id);
std::string string_opn_opr(const adequation_graph& g, adeq_id id);
std::string string_opn_rank(const adequation_graph& g, adeq_id id);
std::string string_opn_esfs(const adequation_graph& g, adeq_id id);
std::string string_opn_eefs(const adequation_graph& g, adeq_id id);
std::string string_opn_last_sched_opn(const adequation_graph& g, adeq_id id);
std::string string_opn_status(const adequation_graph& g, adeq_id id);  // "true" or "false"
std::string string_opn_origin(const adequation_graph& g, adeq_id id);
std::string string_opn_group(const adequation_graph& g, adeq_id id);
std::string string_opn_alglib(const adequation_graph& g, adeq_id id);
std::string string_opn_algname(const adequation_graph& g, adeq_id id);
std::string string_opn_adeq_order(const adequation_graph& g, adeq_id id);
std::string string_opn_in_trans(const adequation_graph& g, adeq_id id);
std::string string_opn_phase(const adequation_graph& g, adeq_id id);

// ---------------------------------------------------------------------------
// Dumps

// The operation's id, path, class, arguments and dependences, one per line.
std::string string_adeq_operation(const adequation_graph& g, adeq_id id);
// A banner, then every operation in increasing id order, each followed by a
// separator line.
std::string string_adeq_operations(const adequation_graph& g);
// `string_adeq_operations` as one line on `out` (standard output when
// null), flushed.
void print_adeq_graph(std::ostream* out, const adequation_graph& g);

}  // namespace Adeq_dbg
