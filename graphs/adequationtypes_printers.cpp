// Texts and printouts of adequation operations, and the cycle-detector
// interface of the adequation graph.
#include "graphs/adequationtypes_printers.hpp"

#include <algorithm>
#include <iostream>

#include "common/printf.hpp"
#include "common/utils.hpp"

namespace Adequationtypes {

using Adequation_spec::internal_error_at;

namespace {

const std::string dashes(19, '-');
// The banner is 80 characters wide: 35 signs, 12 for the padded word and 33 signs.
const std::string banner = std::string(35, '=') + " ADEQUATION " + std::string(33, '=');

// The choice of standard output for a null stream is made here, so the printers can pass their
// pointer on untested.
void line(std::ostream* out, const std::string& text) { Utils::os(out ? *out : std::cout, text); }

// "%.12g", with a "." appended to a text made of digits and a sign only, so
// that a whole number still reads as a float: 0. and 12.5.
std::string string_of_time(double x) {
  // Twelve significant digits are kept. 3 gives "3.", while 12.5 and an exponent form such as
  // 1e+20 stay as they are, since they hold other characters than digits and a minus.
  std::string s = Printf::sprintf("%.12g", x);
  if (std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; })) s += ".";
  return s;
}

// Takes a callable so that the lookup runs inside the try. A dangling operation id then prints as
// a fixed text and the rest of the printout goes on.
template <class F>
std::string or_not_found(F f) {
  try {
    return f();
  } catch (const Exception&) {
    return "Operation_not_found";
  }
}

std::string condition_text(const adequation_graph& g, const adeq_condition& c) {
  // Only the operation's name is protected against failure; the port is dereferenced directly and
  // must not be null. A full condition reads like "(Some (/m/a, o), Some 1)" after four spaces.
  const std::string variable =
      c.variable ? Printf::sprintf("Some (%s, %s)",
                                   or_not_found([&] { return get_opn_full_display_name(g, c.variable->opn); }),
                                   c.variable->port->name)
                 : std::string("None");
  const std::string value = c.value ? Printf::sprintf("Some %d", *c.value) : std::string("None");
  return Printf::sprintf("    (%s, %s)", variable, value);
}

bool is_unconditioned_list(const adeq_conditions& l) {
  // Only a list of exactly one empty condition matches. An empty list does not, so
  // pretty_print_operation then writes the "conditions:" heading with nothing below it.
  return l.size() == 1 && !l[0].variable && !l[0].value;
}

}  // namespace

std::string string_of_dpd(const adequation_graph& g, const adeq_dependence& d) {
  try {
    if (d.cls.kind == Types::dependence_class::Precedence)
      return get_opn_display_name(g, d.source) + " -> " + get_opn_display_name(g, d.destination);
    return string_of_data(g, adeq_data{d.source, d.source_port}) + " -> " +
           string_of_data(g, adeq_data{d.destination, d.destination_port});
  } catch (const Exception&) {
    throw Failure("Internal error [Adequationtypes.string_of_dpd]");
  }
}

std::string string_of_graph(const adequation_graph& g) {
  std::string out;
  out.reserve(256);
  try {
    // The text is returned only when complete: one dependence whose text cannot be made fails the
    // whole call. The pretty printers differ, writing line by line as they go.
    for (const auto [id, op] : g.operations) {
      out += Printf::sprintf("\nOPERATION: %s\n----------\n", get_opn_display_name(g, id));
      out += "Dependences with predecessors:\n";
      for (const auto& d : op.t_opn_pred_dependences) out += Printf::sprintf("\t%s\n", string_of_dpd(g, d));
      out += "Dependences with successors:\n";
      for (const auto& d : op.t_opn_succ_dependences) out += Printf::sprintf("\t%s\n", string_of_dpd(g, d));
      out += "Ports:\n";
      for (const auto& p : op.t_opn_ports) out += Printf::sprintf("\t%s\n", Port::string_of_port(p));
    }
  } catch (const Exception&) {
    throw Failure("Internal error [Adequationtypes.string_of_graph]");
  }
  return out;
}

void pretty_print_operation(std::ostream* out, const adequation_graph& g, adeq_id id) {
  line(out, dashes);
  const adeq_operation* op = g.operations.find(id);
  if (op == nullptr) internal_error_at("Adequationtypes.pretty_print_operation", id);
  // The start time is a plain number, but the end time may be unset and then prints as None, as in
  // "operation: a 0. -> None".
  line(out, "operation: " + get_opn_display_name(g, id) + " " + string_of_time(op->t_opn_esfs) + " -> " +
                (op->t_opn_eefs ? string_of_time(*op->t_opn_eefs) : std::string("None")));
  line(out, dashes);
  for (const auto& p : op->t_opn_ports) Port::pretty_print(p, out);
  if (!is_unconditioned_list(op->t_opn_conditions)) {
    line(out, "  conditions:");
    for (const auto& c : op->t_opn_conditions) line(out, condition_text(g, c));
  }
  for (const auto& p : op->t_opn_ports) {
    // Links are collected before anything is written, so that a port without links gets no
    // heading. Predecessors come before successors, each in the order of the operation's own list.
    std::vector<std::string> lines;
    // Ports are matched by contents, not by pointer, so a dependence holding a copy of the port
    // record is still listed under its port.
    for (const auto& d : op->t_opn_pred_dependences)
      if (detail::port_structural_equal(d.destination_port, p))
        lines.push_back("    pred: " + or_not_found([&] { return get_opn_display_name(g, d.source); }) + "." +
                        d.source_port->name);
    for (const auto& d : op->t_opn_succ_dependences)
      if (detail::port_structural_equal(d.source_port, p))
        lines.push_back("    succ: " + or_not_found([&] { return get_opn_display_name(g, d.destination); }) + "." +
                        d.destination_port->name);
    if (lines.empty()) continue;
    line(out, "  port: " + p->name);
    for (const auto& l : lines) line(out, l);
  }
}

void pretty_print_graph(std::ostream* out, const adequation_graph& g) {
  line(out, "\n" + banner);
  // A failure in one operation leaves the opening banner and the operations before it already
  // written, with no closing banner.
  for (const auto [id, op] : g.operations) pretty_print_operation(out, g, id);
  line(out, banner + "\n");
}

void print_operation(const adequation_graph& g, adeq_id id) {
  Utils::os("operation : " + get_opn_full_display_name(g, id));
}

void show_operation(const adequation_graph& g, const std::function<bool(adeq_id)>& shown) {
  for (const auto [id, op] : g.operations)
    if (shown(id)) print_operation(g, id);
}

void show_bug(const adequation_graph& g) {
  // The predicate answers true at the first arriving dependence that lacks a condition, so an
  // operation is printed once however many such dependences it has.
  show_operation(g, [&g](adeq_id id) {
    for (const auto& d : Adequation_spec::operation_get(g, id).t_opn_pred_dependences) {
      // The kind is tested first, so the source of a pure precedence is never looked up.
      // Dependences with a condition edge are checked too unless their kind is Precedence.
      if (d.cls.kind == Types::dependence_class::Precedence || !conditioned_operation_id(g, d.source)) continue;
      const adeq_conditions source_conditions = get_opn_conditions(g, d.source);
      const bool all_carried =
          std::all_of(source_conditions.begin(), source_conditions.end(), [&](const adeq_condition& c) {
            return std::any_of(d.conditions.begin(), d.conditions.end(), [&](const adeq_condition& x) {
              return detail::condition_structural_equal(c, x);
            });
          });
      if (!all_carried) return true;
    }
    return false;
  });
}

std::string string_of_cycle(const adequation_graph& g, const std::vector<adeq_id>& cycle) {
  // Thrown outside the try, so that its message is not replaced by the internal error below.
  if (cycle.empty()) throw Failure("Adequationtypes.string_of_cycle");
  try {
    std::string out;
    for (adeq_id id : cycle) out += get_opn_full_display_name(g, id) + " --->\n";
    return out + get_opn_full_display_name(g, cycle.front()) + "...";
  } catch (const Exception&) {
    throw Failure("Internal error [Adequationtypes.string_of_cycle]");
  }
}

// ===========================================================================
// Cycle-detector input

std::int64_t Cycle_detect_input::visit_status(graph& g, const vertex& id) {
  // The lookup uses find so that an absent id is reported under the name of this detector
  // operation.
  const adeq_operation* op = g.operations.find(id);
  if (op == nullptr) internal_error_at("V.visit_status", id);
  return op->t_opn_visit_status;
}

void Cycle_detect_input::set_visit_status(graph& g, const vertex& id, std::int64_t mark) {
  const adeq_operation* op = g.operations.find(id);
  if (op == nullptr) internal_error_at("V.set_visit_status", id);
  // Only a real change makes the record this graph's own copy.
  if (op->t_opn_visit_status != mark) g.operations.find_mut(id)->t_opn_visit_status = mark;
}

std::vector<Cycle_detect_input::vertex> Cycle_detect_input::successors(graph& g, const vertex& id) {
  const adeq_operation* op = g.operations.find(id);
  if (op == nullptr) internal_error_at("Cycle_detect_input.successors", id);
  std::vector<vertex> out;
  // Walks the successor ids, not the dependences, and looks up each record because only the record
  // tells whether it is a delay. A listed successor missing from the graph fails with its own id,
  // not the id of the vertex being expanded.
  for (adeq_id s : op->t_opn_successors) {
    const adeq_operation* succ = g.operations.find(s);
    if (succ == nullptr) internal_error_at("Cycle_detect_input.successors", s);
    // Must leave out the same operations as iter_vertex. Otherwise the detector could walk into a
    // delay that it never visits as a vertex, and loops through delays would count as cycles.
    if (!is_delay(*succ)) out.push_back(s);
  }
  return out;
}

}  // namespace Adequationtypes
