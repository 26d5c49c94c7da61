// Conditions of adequation operations: exclusion, texts, and the overlap of
// two time intervals.
#include "common/utils.hpp"
#include "graphs/adequationtypes.hpp"

namespace Adequationtypes {

namespace {

// Both parts must be empty. A condition with just one part set is not unconditioned, and
// string_of_condition gives "err" for it.
bool is_unconditioned(const adeq_condition& c) { return !c.variable && !c.value; }

}  // namespace

namespace detail {

// Every field of the two ports is equal (the same record or a copy of it).
bool port_structural_equal(const Types::int_port_ptr& a, const Types::int_port_ptr& b) {
  // Two null pointers are equal here, so the next test rejects only a null paired with a record.
  if (a == b) return true;
  if (!a || !b) return false;
  return a->name == b->name && a->dir == b->dir && a->type_name == b->type_name && a->dim == b->dim &&
         a->cls == b->cls && a->order == b->order && a->position == b->position && a->period == b->period;
}

// Same variable (operation and port record contents) and same value.
bool condition_structural_equal(const adeq_condition& a, const adeq_condition& b) {
  // Once both has_value results agree, testing a.variable alone is enough to dereference both.
  if (a.value != b.value || a.variable.has_value() != b.variable.has_value()) return false;
  return !a.variable ||
         (a.variable->opn == b.variable->opn && port_structural_equal(a.variable->port, b.variable->port));
}

}  // namespace detail

using detail::condition_structural_equal;

bool exclusion_condition(const std::vector<adeq_condition>& l1, const std::vector<adeq_condition>& l2) {
  const std::size_t n = std::min(l1.size(), l2.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The order matters: an unconditioned entry at index 0 gives false even when the pair at index
    // 1 is exclusive. Entries beyond the shorter list are not compared.
    if (is_unconditioned(l1[i]) || is_unconditioned(l2[i])) return false;
    if (Adequation_spec::condition_exclusive(l1[i], l2[i])) return true;
  }
  return false;
}

// True when c2 is strictly contained in c1: the common part must give c2 back, and equal lists are
// refused first. With c1 = [x=1, y=2] and c2 = [x=1] the common part is [x=1], so the result is
// true.
bool is_sub_condition(const std::vector<adeq_condition>& c1, const std::vector<adeq_condition>& c2) {
  if (Adequation_spec::condition_list_equal(c2, c1)) return false;
  return Adequation_spec::condition_list_equal(Utils::intersection(c2, c1, condition_structural_equal), c2);
}

// An empty condition list counts as conditioned, because no entry in it is unconditioned.
bool conditioned_operation(const adeq_operation& op) {
  for (const auto& c : op.t_opn_conditions)
    if (is_unconditioned(c)) return false;
  return true;
}

bool conditioned_operation_id(const adequation_graph& g, adeq_id id) {
  const adeq_operation* op;
  try {
    // The code after the try relies on internal_error not returning, since op would otherwise be
    // read unset.
    op = &Adequation_spec::operation_get(g, id);
  } catch (const Failure& e) {
    Utils::internal_error("Adequationtypes.conditioned_operation_id", e);
  }
  return conditioned_operation(*op);
}

std::pair<adeq_condition, std::vector<adeq_condition>> get_conditions_head_and_tail(
    const std::vector<adeq_condition>& l) {
  // An empty list gives the same result as a list holding one unconditioned condition, so the
  // caller cannot tell them apart.
  if (l.empty()) return {adeq_condition{}, {}};
  return {l.front(), std::vector<adeq_condition>(l.begin() + 1, l.end())};
}

std::string string_of_condition(const adequation_graph& g, const adeq_condition& c) {
  if (is_unconditioned(c)) return "true";
  if (!c.variable || !c.value) return "err";
  try {
    return string_of_data(g, *c.variable) + " = " + std::to_string(*c.value);
  } catch (const Failure& e) {
    Utils::internal_error("Adequationtypes.string_of_condition", e);
  }
}

std::string string_of_condlist(const adequation_graph& g, const std::vector<adeq_condition>& l) {
  std::string out;
  for (const auto& c : l) {
    const std::string text = string_of_condition(g, c);
    // An empty out marks the first entry. This works because string_of_condition never returns an
    // empty text.
    out = out.empty() ? text : out + " & " + text;
  }
  return out.empty() ? "true" : out;
}

// Both directions are tried because overlaps looks for an end of the second interval inside the
// first. For (1,2) and (0,4) the first call is false, and the swapped call finds 1 inside (0,4).
bool simultaneous(std::pair<double, double> a, std::pair<double, double> b) {
  const auto overlaps = [](double s1, double e1, double s2, double e2) {
    // Intervals that only touch, such as (0,2) and (2,4), do not overlap, but the zero-length
    // (2,2) does overlap (0,2) because its own test includes both bounds.
    return (s1 != s2 && ((s1 <= s2 && s2 < e1) || (s1 < e2 && e2 <= e1))) || (s2 == e2 && s1 <= s2 && s2 <= e1);
  };
  return overlaps(a.first, a.second, b.first, b.second) || overlaps(b.first, b.second, a.first, a.second);
}

}  // namespace Adequationtypes
