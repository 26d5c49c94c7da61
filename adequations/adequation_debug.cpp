// Printers and trace points of the adequation drivers and of the unrolling.
#include "adequations/adequation_debug.hpp"

#include <cmath>
#include <iostream>
#include <iterator>
#include <type_traits>
#include <variant>

#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "application/types_debug.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/adequationtypes_printers.hpp"

namespace Adequation_debug {

namespace AT = Adequationtypes;

// Builds the display name from the last element of the operation's path, plus a copy suffix. An id
// absent from the graph yields the text "Operation_not_found" and an empty path yields an empty
// base name, so the trace points below can pass an id without checking it first.
std::string string_of_operation(const adequation_graph& g, adeq_id id) {
  const AT::adeq_operation* op = g.operations.find(id);
  if (op == nullptr) return "Operation_not_found";
  std::string name = op->t_opn_path.empty() ? std::string() : op->t_opn_path.back();
  // Suffixes count from one while the index counts from zero: index 2 on "f" gives "f_3". Index 0
  // is ambiguous, being either the first copy or an operation that was not copied, so the next
  // test reads t_opn_copied and adds "_1" only when it is set and nonzero.
  if (op->t_opn_copy_index != 0) return name + Printf::sprintf("_%d", op->t_opn_copy_index + 1);
  if (op->t_opn_copied && *op->t_opn_copied != 0) return name + "_1";
  return name;
}

std::string string_of_communication_class(const Adequationtypes::communication_class& c) {
  // Indexed by the variant's alternative number, so the entries must follow the declaration order
  // of communication_class. The assertion below compares only the counts: swapping two
  // alternatives would still compile and print the wrong names.
  static const char* const names[] = {"Write",         "Read",           "Transfer",          "Send",
                                      "Receive",       "Send_synchro",   "Receive_synchro",   "Sync"};
  static_assert(std::variant_size_v<Adequationtypes::communication_class> == std::size(names));
  return names[c.index()];
}

std::string string_of_operation_class(const Adequationtypes::operation_class& c) {
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, AT::Timer>) {
          return "Timer";
        } else if constexpr (std::is_same_v<K, AT::Calcul>) {
          return Printf::sprintf("Calcul(%s, %s, %s)", Types_debug::string_of_algorithm_class(k.algo_class), k.library,
                                 k.name);
        } else if constexpr (std::is_same_v<K, AT::Communication>) {
          return Printf::sprintf("Communication(%s)", string_of_communication_class(k.comm));
        } else if constexpr (std::is_same_v<K, AT::Wait_Operator>) {
          return Printf::sprintf("Wait_Operator(%f, %f)", k.first_time, k.second_time);
        } else {
          // This last branch takes every alternative not named above. A new one that also has
          // first_time and second_time would compile and be printed as Wait_Medium, so give it its
          // own branch.
          return Printf::sprintf("Wait_Medium(%f, %f)", k.first_time, k.second_time);
        }
      },
      c);
}

// Only the kind reaches the text; anything else held by the dependence class is left out.
std::string string_of_dependence_class(const Adequationtypes::adeq_dependence_class& c) {
  return Types_debug::string_of_dependence_class(c.kind);
}

std::string string_of_graph(const adequation_graph& g) {
  std::string text;
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const AT::adeq_operation& op) {
        text += Printf::sprintf("%s (class=%s)\n", string_of_operation(g, id), string_of_operation_class(op.t_opn_class));
      },
      g);
  return text;
}

namespace detail {

// The text is built inside the lambda, so the walk over the graph costs nothing unless
// debug_message runs it. The trace points below follow the same pattern.
void transformed_graph(int threshold, const adequation_graph& g) {
  Utils::debug_message(1, threshold, [&g] {
    std::string text = "\nTRANSFORMED GRAPH:\n------------------";
    Adequation_spec::iteri_graph(
        [&](adeq_id id, const AT::adeq_operation& op) {
          text += Printf::sprintf("\n\t[#%d] %s (period %s) %s", id, string_of_operation(g, id),
                                  std::to_string(op.t_opn_period),
                                  Basic::string_of_argsvalues(op.t_opn_arguments_values.get()));
        },
        g);
    return text + "\n";
  });
}

// Names appear in the order of the vector, which is not sorted here. An empty set still prints the
// heading and the closing rule.
void schedulable_operations(int threshold, const adequation_graph& g, const std::vector<adeq_id>& set) {
  Utils::debug_message(2, threshold, [&g, &set] {
    std::string text = "\nOPERATIONS TO SCHEDULE: ";
    for (const adeq_id id : set) text += Printf::sprintf("\"%s\" ", string_of_operation(g, id));
    return text + "\n-----------------------";
  });
}

// The trailing underscore is needed because try is a C++ keyword.
void try_(int threshold, const adequation_graph& g, adeq_id id, const Types::operator_class& opr) {
  Utils::debug_message(2, threshold, [&g, id, &opr] {
    return Printf::sprintf("\tTrying \"%s\" on \"%s\":", string_of_operation(g, id),
                           Architecture::operator_class_name(opr));
  });
}

void status(int threshold, bool final) {
  Utils::debug_message(2, threshold, [final] { return std::string(final ? "<NO SIMUL>" : "<SIMUL>"); });
}

void sched_data(int threshold, double start, double end) {
  Utils::debug_message(2, threshold, [start, end] {
    return "\tSchedule: " + Schedule::detail::string_of_float(start) + "->" + Schedule::detail::string_of_float(end);
  });
}

void output_ports(int threshold, const adequation_graph& g, adeq_id id, const Types::int_port_ptr& port,
                  const Types::operator_class& opr) {
  // A missing operation only replaces the condition text with a placeholder, but port is
  // dereferenced unchecked, so it must not be null when the lambda runs.
  Utils::debug_message(4, threshold, [&g, id, &port, &opr] {
    const AT::adeq_operation* op = g.operations.find(id);
    const std::string conditions =
        op == nullptr ? std::string("Operation_not_found") : AT::string_of_condlist(g, op->t_opn_conditions);
    return Printf::sprintf("\tAdding output port \"%s\" on \"%s\" (with cond \"%s\")", port->name,
                           Architecture::operator_class_name(opr), conditions);
  });
}

void place(int threshold, const adequation_graph& g, adeq_id id, const Types::operator_class& opr, double start) {
  // Written straight to the stream with no newline, and flushed so that the marker is out before
  // the next message is formatted.
  Utils::debug_print(1, threshold, [] { std::cout << "DEBUG_place" << std::flush; });
  Utils::debug_message(1, threshold, [&g, id, &opr, start] {
    // Casting a NaN, an infinity or a value beyond the 64-bit range to an integer is undefined
    // behaviour. The bound 9e18 sits just under 2^63, about 9.22e18. Times outside it print as 0,
    // and others are truncated, so 12.7 shows as 12.
    return Printf::sprintf("\tOperation \"%s\" scheduled on \"%s\" [at time %d]", string_of_operation(g, id),
                           Architecture::operator_class_name(opr),
                           std::isfinite(start) && std::fabs(start) < 9e18 ? static_cast<std::int64_t>(start) : 0);
  });
}

void adequation_graph_(int threshold, const adequation_graph& g, const Adequation_core::adequation_state& s) {
  Utils::debug_message(1, threshold, [&g, &s] {
    return Printf::sprintf("\nRESULT: %d operation(s), %d data, %d scheduled operator(s).\n-------",
                           Adequation_spec::graph_length(g), Data_mgr::nb_data(s.manager),
                           Schedule::nb_operator(s.schedules));
  });
  // The AT qualifier matters, because this namespace has its own string_of_graph that lists just
  // names and classes.
  Utils::debug_message(1, threshold, [&g] { return "\nADEQUATION GRAPH:\n-----------------\n" + AT::string_of_graph(g); });
  // These two printers are called for their effect and return no text to the lambda, hence
  // debug_print instead of debug_message.
  Utils::debug_print(1, threshold, [&g, &s] {
    Data_mgr::print(g, s.manager);
    Schedule::print(g, s.schedules);
  });
}

void create_implode_opn(int threshold, const std::string& name) {
  Utils::debug_message(4, threshold, [&name] { return Printf::sprintf("Create %s Implode operation", name); });
}

// The format takes the count before the name, the reverse of the parameter order: "f" and 3 give
// "Create 3 copy of operation f".
void create_copy(int threshold, const std::string& name, std::int64_t count) {
  Utils::debug_message(4, threshold, [&name, count] { return Printf::sprintf("Create %d copy of operation %s", count, name); });
}

}  // namespace detail

}  // namespace Adequation_debug
