// The schedule text of saved application files, the debug listing of a
// scheduler and the consistency check of a finished schedule.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "application/architecture.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "graphs/schedule.hpp"

namespace Schedule {

using Adequationtypes::adeq_operation;

namespace {

bool is_receive(const adeq_operation& op) {
  const auto* c = std::get_if<Adequationtypes::Communication>(&op.t_opn_class);
  return c != nullptr && std::holds_alternative<Adequationtypes::Receive>(c->comm);
}

// The entries of a resource, sorted by the rank of their operations
// (stable); an operation missing from the graph gets `missing_rank`, or the
// internal error naming `location` when that is absent.
std::vector<entry> entries_by_rank(const adequation_graph& g, const resource& res, const char* location,
                                   std::optional<std::int64_t> missing_rank) {
  // The rank is looked up once per entry and kept beside it, so the sort below never goes back to
  // the graph.
  std::vector<std::pair<std::int64_t, entry>> ranked;
  for (const entry& e : get_scheduled_operations(res.contexts)) {
    const adeq_operation* op = g.operations.find(e.id);
    if (op == nullptr && !missing_rank) Adequation_spec::internal_error_at(location, e.id);
    ranked.emplace_back(op != nullptr ? op->t_opn_rank : *missing_rank, e);
  }
  // Only the ranks are compared: entries of equal rank, such as several missing operations given
  // the same `missing_rank`, stay in the order the resource lists them.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<entry> out;
  out.reserve(ranked.size());
  for (const auto& [rank, e] : ranked) out.push_back(e);
  return out;
}

// True only when the condition names no variable and carries no value either; one of the two is
// enough to make it count as a condition.
bool is_unconditioned(const adeq_condition& c) { return !c.variable && !c.value; }

}  // namespace

std::string detail::string_of_float(double x) {
  std::string s = Printf::sprintf("%.12g", x);
  // A text of digits and sign alone gets a final point so that it still reads as a float: 3.0
  // prints as "3" and becomes "3.", while "0.5", "1e+20" and "inf" hold another character and stay
  // as they are.
  if (s.find_first_not_of("-0123456789") == std::string::npos) s += '.';
  return s;
}

std::string to_string(const adequation_graph& g, const scheduler& s) {
  std::string out;
  for (const auto& res : s.resources()) {
    out += std::holds_alternative<Types::Medium>(res->opr) ? "#media " : "#operator ";
    out += Architecture::operator_class_name(res->opr);
    out += ":\n";
    for (const entry& e : entries_by_rank(g, *res, "Schedule.to_string", std::nullopt)) {
      // With no missing rank given, an absent operation has already met the internal error in
      // `entries_by_rank`, so the lookup is dereferenced without a test.
      const adeq_operation& op = *g.operations.find(e.id);
      if (is_receive(op)) continue;
      out += "# ";
      out += Adequationtypes::get_opn_full_display_name(g, e.id);
      if (Adequationtypes::is_constant(op)) {
        out += ": const";
      } else {
        out += ": ";
        out += Utils::old_string_of_float(e.start);
        out += " .. ";
        out += Utils::old_string_of_float(e.end);
      }
      const adeq_conditions& conditions = op.t_opn_conditions;
      // Just the single unconditioned entry is left out; an empty list fails the size test and
      // still gets its parentheses.
      if (!(conditions.size() == 1 && is_unconditioned(conditions[0]))) {
        out += " (";
        out += Adequationtypes::string_of_condlist(g, conditions);
        out += ")";
      }
      out += ";\n";
    }
  }
  return out;
}

void print(const adequation_graph& g, const scheduler& s) {
  for (const auto& res : s.resources()) {
    Utils::os("\tOn " + Architecture::operator_class_name(res->opr) + ": ");
    // A debug listing: operations missing from the graph go last.
    for (const entry& e : entries_by_rank(g, *res, "Schedule.print", std::numeric_limits<std::int64_t>::max()))
      Utils::os("\t\t" + detail::string_of_float(e.start) + "->" + detail::string_of_float(e.end) + ": " +
                Adequationtypes::detail::display_name_or_not_found(g, e.id));
  }
}

// Checks order first, then placement, and throws a Failure at the first fault met; the closing
// message is reached only when both loops run to their end.
void check(adequation_graph& g) {
  // Reading end times may store them: take the ids first.
  std::vector<adeq_id> ids;
  for (const auto [id, op] : g.operations) ids.push_back(id);
  for (const adeq_id o : ids) {
    const double start = Adequationtypes::get_opn_esfs(g, o);
    for (const adeq_id p : Adequationtypes::predecessors(g, o)) {
      const adeq_operation* pred = g.operations.find(p);
      if (pred == nullptr) Adequation_spec::internal_error_at("Schedule.check", p);
      // A delay sets no lower bound on the start of its successors, so its end time is not
      // compared.
      if (Adequationtypes::is_delay(*pred)) continue;
      if (const auto* c = std::get_if<Adequationtypes::Communication>(&pred->t_opn_class)) {
        const auto* receive = std::get_if<Adequationtypes::Receive>(&c->comm);
        // Among communications only a receive bounds the start, and not even that one when the
        // operation whose data it carries is a delay.
        if (receive == nullptr || Adequationtypes::is_delay_id(g, receive->data.opn)) continue;
      }
      // The comparison is strict and has no tolerance: a predecessor ending at 5 allows a start at
      // 5, but one ending at 5.001 is an error.
      if (get_eefs(g, p) > start)
        throw Failure(Adequationtypes::get_opn_fullname(g, o) + " predecessor " +
                      Adequationtypes::get_opn_fullname(g, p) + " schedule error");
    }
  }
  for (const auto [id, op] : g.operations)
    if (!op.t_opn_operator)
      throw Failure(Adequationtypes::get_opn_fullname(g, id) + " is not scheduled on any operator.");
  Utils::os("Schedule ok");
}

}  // namespace Schedule
