// The adequation graph as a Graphviz text.
#include "graphs/adequation_graph_debug.hpp"

#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/printf.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/dot.hpp"

namespace Adequation_spec_debug {

namespace {

// The index counts from 0 but the shown number from 1, so index 1 gives "_2"; an original gets
// "_1" only once it has been copied, and an uncopied operation gets no suffix.
std::string copy_suffix(const Adequationtypes::adeq_operation& op) {
  if (op.t_opn_copy_index != 0) return Printf::sprintf("_%d", op.t_opn_copy_index + 1);
  return op.t_opn_copied ? "_1" : "";
}

std::string node_name_of(const Adequationtypes::adeq_operation& op) {
  std::string out;
  bool first = true;
  for (const std::string& name : op.t_opn_path) {
    if (!first) out += '_';
    first = false;
    out += name;
  }
  return out + copy_suffix(op);
}

}  // namespace

std::string string_of_cnd(const Adequation_spec::adeq_conditions& l) {
  std::string out;
  for (const auto& c : l) {
    // The unconditioned condition, which has neither variable nor value, also takes the error
    // text; an empty list gives "".
    if (c.variable && c.value)
      out += Printf::sprintf("_cond%d", *c.value);
    else
      out += "_cond_ err";
  }
  return out;
}

std::string string_of_opn(const adequation_graph& g, adeq_id id) {
  // Both the display name and the record are looked up inside the try, because `operation_get`
  // raises an error for an unknown id instead of returning null.
  try {
    const std::string name = Adequationtypes::get_opn_display_name(g, id);
    return name + string_of_cnd(Adequation_spec::operation_get(g, id).t_opn_conditions);
  } catch (const Exception&) {
    return "Operation_not_found";
  }
}

std::string node_name(const adequation_graph& g, adeq_id id) {
  // `find` returns null for an absent id, so an edge whose far end is gone is still drawn, towards
  // the fallback name.
  const Adequationtypes::adeq_operation* op = g.operations.find(id);
  return op != nullptr ? node_name_of(*op) : "Operation_not_found";
}

std::string string_of_adequation_graph(const adequation_graph& g) {
  std::string out = Dot::header();
  for (const auto [id, op] : g.operations) {
    const std::string name = Dot::quote(node_name_of(op));
    // For path main, f and id 7 the label is "f[7]"; the id tells apart operations whose last
    // names are equal. An empty path leaves just "[7]".
    const std::string label = op.t_opn_path.empty() ? "" : op.t_opn_path[op.t_opn_path.size() - 1];
    out += name + " [ label=" + Dot::quote(Printf::sprintf("%s[%d]", label, id)) + ", color=\"" +
           (op.t_opn_operator ? "green" : "white") + "\"];\n";
    // The successor list has one entry per leaving dependence, so two dependences to the same
    // operation can give two plain edges besides the two red ones.
    for (adeq_id s : op.t_opn_successors) out += name + " -> " + Dot::quote(node_name(g, s)) + ";\n";
    for (const auto& d : op.t_opn_succ_dependences)
      out += name + " -> " + Dot::quote(node_name(g, d.destination)) + " [ color=\"red\"];\n";
  }
  out += "}\n";
  return out;
}

void dot_of_adequation_graph(const adequation_graph& g, const std::string& file) {
  Basic::file_write(file, string_of_adequation_graph(g));
}

}  // namespace Adequation_spec_debug
