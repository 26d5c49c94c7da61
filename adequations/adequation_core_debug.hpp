// Printers of the heuristic's core that write directly, without a trace
// level: the operations of a graph with their times, the constraint table
// and the dependence counts of a graph. No step of a run calls them; they
// serve whoever debugs the heuristic (from a debugger or a test).
#pragma once

#include <iosfwd>
#include <string>

#include "adequations/adequation_core.hpp"

namespace Adequation_core {

// On standard error: "\nDebug ADEQUATION operations", then per operation, by
// decreasing id, "[rank = <rank>, id=<id>] <name>: <start> -> <end>", with
// -1. for an end time not known yet.
void debug_operations(const adequation_graph& g);
std::string string_of_operations(const adequation_graph& g);

// On standard output: the title, then per operation group of the constraint
// table "<group> on <operator> <operator> ... " (media are skipped).
void debug_constraints(const std::string& title);
std::string string_of_constraints(const std::string& title);

// On standard output: per operation "<id> : <n> dependences" (its leaving
// dependences), then "\nOperations : <count>, Dependences : <total>".
void dbg(const adequation_graph& g);
std::string string_of_dependence_counts(const adequation_graph& g);

}  // namespace Adequation_core
