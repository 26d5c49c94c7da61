// The adequation graph as a Graphviz text, and the label of an operation in
// the graph views.
#pragma once

#include <string>

#include "graphs/adequation_graph.hpp"

namespace Adequation_spec_debug {

using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// The display name of the operation followed by, per condition, "_cond" and
// the value ("_cond_ err" for a condition without variable or value);
// "Operation_not_found" when the graph has no such operation.
std::string string_of_opn(const adequation_graph& g, adeq_id id);
// The condition part of `string_of_opn`.
std::string string_of_cnd(const Adequation_spec::adeq_conditions& l);

// The dot node name of an operation: its path joined with "_", followed for
// a copy by the display suffix ("_3" for copy 2, "_1" for a copied
// original), so that the copies of one operation stay apart;
// "Operation_not_found" when absent.
std::string node_name(const adequation_graph& g, adeq_id id);

// The whole text: the header lines; per operation in increasing id order
// its node (green when placed on a resource, white otherwise), an edge to
// each successor operation and a red edge per leaving dependence; "}".
std::string string_of_adequation_graph(const adequation_graph& g);
// Writes that text as the whole content of the file.
void dot_of_adequation_graph(const adequation_graph& g, const std::string& file);

}  // namespace Adequation_spec_debug
