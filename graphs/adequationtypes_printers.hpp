// Texts and printouts of adequation operations and dependences, and the
// graph interface through which the generic cycle detector walks the
// adequation graph.
//
// The printers that take an output stream write to standard output when
// given none; every line is written with a line feed and flushed.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/cycle_detector.hpp"
#include "graphs/adequationtypes.hpp"

namespace Adequationtypes {

// "/main/a.o -> /main/b.i" for a data dependence; "a -> b_2" (display
// names, no ports) for a precedence. A failure while making either text
// becomes "Internal error [Adequationtypes.string_of_dpd]".
std::string string_of_dpd(const adequation_graph& g, const adeq_dependence& d);

// Per operation, in increasing id order: "\nOPERATION: <display name>\n"
// "----------\n", its arriving dependences, its leaving dependences and its
// ports. The empty graph gives "". Failures become "Internal error
// [Adequationtypes.string_of_graph]".
std::string string_of_graph(const adequation_graph& g);

// The operation between dashed lines: name, start and end times, ports,
// conditions (unless unconditioned) and, per port, the operations it is
// linked with. An absent id fails "Internal error
// [Adequationtypes.pretty_print_operation #<id>]" after the first line.
void pretty_print_operation(std::ostream* out, const adequation_graph& g, adeq_id id);
// Every operation, in increasing id order, between two " ADEQUATION "
// banners.
void pretty_print_graph(std::ostream* out, const adequation_graph& g);

// "operation : <full display name>" on standard output.
void print_operation(const adequation_graph& g, adeq_id id);
// `print_operation` of every operation, in increasing id order, for which
// the predicate holds.
void show_operation(const adequation_graph& g, const std::function<bool(adeq_id)>& shown);
// Shows the operations with an arriving data dependence from a conditioned
// operation whose conditions the dependence does not all carry.
void show_bug(const adequation_graph& g);

// "/m/a --->\n/m/b --->\n/m/a...": each operation of the cycle, then the
// first again. An empty list fails "Adequationtypes.string_of_cycle".
std::string string_of_cycle(const adequation_graph& g, const std::vector<adeq_id>& cycle);

// The adequation graph as the generic cycle detector sees it: vertices are
// operation ids; delays are left out on both sides, so a loop through a
// delay is no cycle. Absent ids fail with the internal errors naming
// "V.visit_status", "V.set_visit_status" or "Cycle_detect_input.successors".
struct Cycle_detect_input {
  using graph = adequation_graph;
  using vertex = adeq_id;
  static std::int64_t visit_status(graph& g, const vertex& id);
  static void set_visit_status(graph& g, const vertex& id, std::int64_t mark);
  // f(g, id) for every operation that is not a delay, in increasing id order.
  template <class F>
  static void iter_vertex(graph& g, F f) {
    for (auto it = g.operations.begin(); it != g.operations.end(); ++it) {
      const auto [id, op] = *it;
      if (!is_delay(op)) f(g, id);
    }
  }
  // The operation's successors that are not delays, in list order.
  static std::vector<vertex> successors(graph& g, const vertex& id);
};

// The cycle detector of adequation graphs; `assert_no_cycle` raises its
// `Cycle_detected` with the ids of one cycle.
using Cycle_detect = Cycle_detector::Make<Cycle_detect_input>;

}  // namespace Adequationtypes
