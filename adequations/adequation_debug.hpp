// Printers and trace points of the adequation drivers and of the unrolling.
//
// Each trace point has a level (1 overall steps, 2 per iteration, 4 finest)
// and prints its text as one line on the standard output through
// `Utils::debug_message` when the threshold reaches the level. The drivers
// pass `threshold`, the heuristic's trace setting
// (`Adequation_core::trace_threshold`), -1 unless a test sets it, below
// every level: the test is made inline, so that a trace point costs a
// comparison and its text is never built.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "adequations/adequation_core.hpp"

namespace Adequation_debug {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// The threshold every caller passes: the setting in force.
constinit inline const int& threshold = Adequation_core::trace_threshold;

// The operation's name, with "_<copy index + 1>" for a copy and "_1" for an
// original that has copies; "Operation_not_found" for an unknown id.
std::string string_of_operation(const adequation_graph& g, adeq_id id);
// "Write", "Read", "Transfer", "Send", "Receive", "Send_synchro",
// "Receive_synchro", "Sync".
std::string string_of_communication_class(const Adequationtypes::communication_class& c);
// "Timer"; "Calcul(<algorithm class>, <library>, <name>)";
// "Communication(<communication class>)"; "Wait_Operator(%f, %f)" and
// "Wait_Medium(%f, %f)" with the two times of the wait.
std::string string_of_operation_class(const Adequationtypes::operation_class& c);
// The kind of the dependence: "Strong_Precedence_Data", "Precedence",
// "Iterate", "Weak_Precedence_Data" or "Data".
std::string string_of_dependence_class(const Adequationtypes::adeq_dependence_class& c);
// One line "<operation> (class=<class>)\n" per operation, by increasing id.
std::string string_of_graph(const adequation_graph& g);

namespace detail {
void transformed_graph(int threshold, const adequation_graph& g);
void schedulable_operations(int threshold, const adequation_graph& g, const std::vector<adeq_id>& set);
void try_(int threshold, const adequation_graph& g, adeq_id id, const Types::operator_class& opr);
void status(int threshold, bool final);
void sched_data(int threshold, double start, double end);
void output_ports(int threshold, const adequation_graph& g, adeq_id id, const Types::int_port_ptr& port,
                  const Types::operator_class& opr);
void place(int threshold, const adequation_graph& g, adeq_id id, const Types::operator_class& opr, double start);
void adequation_graph_(int threshold, const adequation_graph& g, const Adequation_core::adequation_state& s);
void create_implode_opn(int threshold, const std::string& name);
void create_copy(int threshold, const std::string& name, std::int64_t count);
}  // namespace detail

// Level 1: the graph a driver received, one line per operation.
inline void debug_transformed_graph(const adequation_graph& g, int t) {
  if (t >= 1) detail::transformed_graph(t, g);
}
// Level 2: "\nOPERATIONS TO SCHEDULE: " and the set.
inline void debug_schedulable_operations(const adequation_graph& g, const std::vector<adeq_id>& set, int t) {
  if (t >= 2) detail::schedulable_operations(t, g, set);
}
// Level 2: "\tTrying \"<operation>\" on \"<operator>\":".
inline void debug_try(const adequation_graph& g, adeq_id id, const Types::operator_class& opr, int t) {
  if (t >= 2) detail::try_(t, g, id, opr);
}
// Level 2: "<SIMUL>" for a trial, "<NO SIMUL>" for a final placement.
inline void debug_status(bool final, int t) {
  if (t >= 2) detail::status(t, final);
}
// Level 2: "\tSchedule: <start>-><end>".
inline void debug_sched_data(double start, double end, int t) {
  if (t >= 2) detail::sched_data(t, start, end);
}
// Level 4: an output port made available on an operator.
inline void debug_output_ports(const adequation_graph& g, adeq_id id, const Types::int_port_ptr& port,
                               const Types::operator_class& opr, int t) {
  if (t >= 4) detail::output_ports(t, g, id, port, opr);
}
// Level 1: an operation placed for good.
inline void debug_place(const adequation_graph& g, adeq_id id, const Types::operator_class& opr, double start,
                        int t) {
  if (t >= 1) detail::place(t, g, id, opr, start);
}
// Level 1: the result of a run: counts, the graph, the data table and the
// schedules.
inline void debug_adequation_graph(const adequation_graph& g, const Adequation_core::adequation_state& s, int t) {
  if (t >= 1) detail::adequation_graph_(t, g, s);
}
// Level 4, unrolling: "Create <name> Implode operation".
inline void debug_create_implode_opn(const std::string& name, int t) {
  if (t >= 4) detail::create_implode_opn(t, name);
}
// Level 4, unrolling: "Create <count> copy of operation <name>".
inline void debug_create_copy(const std::string& name, std::int64_t count, int t) {
  if (t >= 4) detail::create_copy(t, name, count);
}

}  // namespace Adequation_debug
