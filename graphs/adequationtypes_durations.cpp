// Durations of adequation operations and the resources they run on.
#include <algorithm>

#include "application/architecture.hpp"
#include "graphs/adequationtypes.hpp"

namespace Adequationtypes {

namespace {

// The type name and the number of elements a communication transfers.
std::pair<std::string, std::int64_t> transferred(const communication_class& c) {
  // std::visit needs an overload for each alternative of communication_class, so adding an
  // alternative stops the build here and in executing_operator until it is handled.
  struct visitor {
    // The port is dereferenced without a null test, so the data of a communication must hold a
    // port record.
    std::pair<std::string, std::int64_t> of(const adeq_data& d) const { return {d.port->type_name, d.port->dim}; }
    std::pair<std::string, std::int64_t> operator()(const Write& x) const { return of(x.data); }
    std::pair<std::string, std::int64_t> operator()(const Read& x) const { return of(x.data); }
    std::pair<std::string, std::int64_t> operator()(const Transfer& x) const { return of(x.data); }
    std::pair<std::string, std::int64_t> operator()(const Send& x) const { return of(x.data); }
    std::pair<std::string, std::int64_t> operator()(const Sync& x) const { return of(x.data); }
    // The receive itself lasts nothing, but the medium must know the type.
    std::pair<std::string, std::int64_t> operator()(const Receive& x) const { return {x.data.port->type_name, 0}; }
    // A synchronisation has no data port to read, so it is timed as the transfer of a single int.
    std::pair<std::string, std::int64_t> operator()(const Send_Synchro&) const { return {"int", 1}; }
    std::pair<std::string, std::int64_t> operator()(const Receive_Synchro&) const { return {"int", 1}; }
  };
  return std::visit(visitor{}, c);
}

}  // namespace

// ===========================================================================
// Durations

double delta(const operation_class& cls, const Types::operator_class& resource) {
  // Timers, and constants below, return before the resource is examined, so they last 0 even on a
  // medium. The other computations need an operator, and communications need a medium.
  if (std::holds_alternative<Timer>(cls)) return 0.0;
  if (const auto* c = std::get_if<Calcul>(&cls)) {
    if (std::holds_alternative<Types::Constant>(c->algo_class)) return 0.0;
    const auto* opr = std::get_if<Types::Operator>(&resource);
    if (opr == nullptr) throw Failure("Adequationtypes.delta : error 1 (Operation on medium)");
    return Architecture::operator_duration(*opr->ref->definition, c->library, c->name);
  }
  if (const auto* c = std::get_if<Communication>(&cls)) {
    const auto [type_name, size] = transferred(c->comm);
    const auto* med = std::get_if<Types::Medium>(&resource);
    if (med == nullptr) throw Failure("Adequationtypes.delta : error 2 (Communication on operator)");
    // The medium gives a duration per element, which is scaled by the element count: 0.5 for the
    // type and a dim of 8 give 4.0. A Receive has count 0, yet its type is still looked up.
    return Architecture::media_duration(med->ref->definition, type_name) * static_cast<double>(size);
  }
  // The first time is the one subtracted from: 7.0 and 4.5 give a wait of 2.5. Nothing clamps the
  // result, so swapped times would give a negative duration. The resource plays no part.
  if (const auto* w = std::get_if<Wait_Operator>(&cls)) return w->first_time - w->second_time;
  // Wait_Medium is taken as the one alternative left. Another alternative added to operation_class
  // would compile, but throw std::bad_variant_access here.
  const auto& w = std::get<Wait_Medium>(cls);
  return w.first_time - w.second_time;
}

// Works without a resource, so it covers timers and computations only. Communications and waits
// reach the throw, because their durations depend on a medium or on stored times.
double delta_average(const operation_class& cls) {
  if (std::holds_alternative<Timer>(cls)) return 0.0;
  if (const auto* c = std::get_if<Calcul>(&cls)) {
    if (std::holds_alternative<Types::Constant>(c->algo_class)) return 0.0;
    return Architecture::operator_duration_average(c->library, c->name);
  }
  throw Failure("Internal error [Adequationtypes.delta_average]");
}

std::pair<std::string, std::string> deflibname(const adequation_graph& g, adeq_id id) {
  const operation_class cls = get_opn_class(g, id);
  // The pair is built from copies of the strings, which is needed because c points into the local
  // cls.
  if (const auto* c = std::get_if<Calcul>(&cls)) return {c->library, c->name};
  throw Failure("Adequationtypes.deflibname error on " + detail::display_name_or_not_found(g, id));
}

// ===========================================================================
// Resources

const std::string& get_opr_id(const Types::operator_class& r) { return Architecture::operator_class_name(r); }
// Gives the same string as get_opr_id: both return the name from operator_class_name.
const std::string& get_opr_name(const Types::operator_class& r) { return Architecture::operator_class_name(r); }

bool is_medium(const Types::operator_class& r) { return std::holds_alternative<Types::Medium>(r); }

// The result refers to a string inside the definition record, so it is valid only while that
// record lives and its name is not replaced. library_of_operator follows the same rule.
const std::string& type_of_operator(const Types::operator_class& r) {
  if (const auto* o = std::get_if<Types::Operator>(&r)) return o->ref->definition->name;
  return std::get<Types::Medium>(r).ref->definition->name;
}

const std::string& library_of_operator(const Types::operator_class& r) {
  if (const auto* o = std::get_if<Types::Operator>(&r)) return o->ref->definition->library;
  return std::get<Types::Medium>(r).ref->definition->library;
}

// The reference points into r itself. A caller that passes a temporary must copy the pointer
// within the same expression, as execution_operator_of_operation does by returning it by value.
const Types::operator_reference_ptr& operator_of_operator_class(const Types::operator_class& r) {
  if (const auto* o = std::get_if<Types::Operator>(&r)) return o->ref;
  throw Failure("Adequationtypes.operator_of_operator_class error");
}

const Types::medium_reference_ptr& media_of_operator_class(const Types::operator_class& r) {
  if (const auto* m = std::get_if<Types::Medium>(&r)) return m->ref;
  throw Failure("Adequationtypes.media_of_operator_class error");
}

Types::operator_class operator_of_operation(const adequation_graph& g, adeq_id id) {
  // An operation without a resource gives an empty optional, which becomes a Failure naming the
  // operation. Code that must accept unplaced operations calls get_opn_operator directly, as
  // operation_operator_equal does.
  auto r = get_opn_operator(g, id);
  if (!r)
    throw Failure("Adequationtypes.operator_of_operation error (" + detail::display_name_or_not_found(g, id) + ")");
  return std::move(*r);
}

namespace {

// The operator executing a communication class; null for a `Transfer`.
Types::operator_reference_ptr executing_operator(const communication_class& c) {
  struct visitor {
    Types::operator_reference_ptr operator()(const Write& x) const { return x.opr; }
    Types::operator_reference_ptr operator()(const Read& x) const { return x.opr; }
    // A transfer involves a sender and a list of receivers, so no single operator stands for it.
    // Callers must handle this null before dereferencing the result.
    Types::operator_reference_ptr operator()(const Transfer&) const { return nullptr; }
    Types::operator_reference_ptr operator()(const Send& x) const { return x.sender; }
    Types::operator_reference_ptr operator()(const Receive& x) const { return x.receiver; }
    Types::operator_reference_ptr operator()(const Send_Synchro& x) const { return x.sender; }
    Types::operator_reference_ptr operator()(const Receive_Synchro& x) const { return x.receiver; }
    Types::operator_reference_ptr operator()(const Sync& x) const { return x.executing; }
  };
  return std::visit(visitor{}, c);
}

}  // namespace

Types::operator_reference_ptr execution_operator_of_communication(const adequation_graph& g, adeq_id id) {
  const auto* c = std::get_if<Communication>(&Adequation_spec::operation_get(g, id).t_opn_class);
  // An operation that is not a communication and a Transfer both end as null here, so they fail
  // with the same message.
  Types::operator_reference_ptr r = c == nullptr ? nullptr : executing_operator(c->comm);
  if (!r) throw Failure("Adequationtypes.execution_operator_of_communication");
  return r;
}

Types::operator_reference_ptr execution_operator_of_operation(const adequation_graph& g, adeq_id id) {
  const adeq_operation& op = Adequation_spec::operation_get(g, id);
  // A computation runs on the operator it is placed on, while a communication records its operator
  // in its own class. Timers and waits are neither, so they fail in the communication branch.
  if (is_calcul(op)) return operator_of_operator_class(operator_of_operation(g, id));
  return execution_operator_of_communication(g, id);
}

std::vector<adeq_id> operations_on_operator(const adequation_graph& g, const Types::operator_class& resource) {
  // The graph indexes its operations by resource: an unplaced operation
  // anywhere fails the call, as a visit of every operation would.
  if (g.operations.unplaced_count() > 0) throw Failure("Adequationtypes.operations_on_operator error");
  return g.operations.placed_on(resource);
}

std::vector<adeq_id> operations_on_medium_for_operator(const adequation_graph& g, const Types::operator_class& opr,
                                                       const Types::operator_class& medium) {
  // Fails at once when opr is a medium, before any operation is examined.
  const Types::operator_reference_ptr& o = operator_of_operator_class(opr);
  std::vector<adeq_id> out;
  for (adeq_id id : operations_on_operator(g, medium)) {
    const operation_class& cls = Adequation_spec::operation_get(g, id).t_opn_class;
    // Waits belong to no operator, so they are skipped. Anything else on the medium that is not a
    // communication is an error, not something to pass over.
    if (std::holds_alternative<Wait_Medium>(cls)) continue;
    const auto* c = std::get_if<Communication>(&cls);
    if (c == nullptr) throw Failure("Adequationtypes.operations_on_medium_for_operator error");
    bool kept;
    // A transfer is kept for its sender and for each of its receivers, so the same id can appear
    // in the lists of several operators.
    if (const auto* t = std::get_if<Transfer>(&c->comm)) {
      // References are compared by name: their records point back at the
      // architecture through their links.
      kept = t->sender->name == o->name ||
             std::any_of(t->receivers.begin(), t->receivers.end(), [&](const Types::operator_reference_ptr& r) {
               return Architecture::operator_reference_equal(r, o);
             });
    } else {
      // The result is dereferenced directly. Transfer, the alternative for which
      // executing_operator returns null by design, was handled in the branch above.
      kept = executing_operator(c->comm)->name == o->name;
    }
    if (kept) out.push_back(id);
  }
  return out;
}

bool operation_operator_equal(const adequation_graph& g, adeq_id a, adeq_id b) {
  const auto ra = get_opn_operator(g, a);
  const auto rb = get_opn_operator(g, b);
  // Two unplaced operations count as equal, and a placed one never equals an unplaced one.
  if (!ra || !rb) return !ra && !rb;
  return Architecture::operator_equal(*ra, *rb);
}

// Moves the ranks from first upwards. With ranks 0, 1, 2, 3, first 2 and shift 1 they become 0, 1,
// 3, 4, which frees rank 2 for an insertion. A negative shift moves them down, with no check for
// collisions.
void shift_ranks(adequation_graph& g, const Types::operator_class& resource, std::int64_t first, std::int64_t shift) {
  // The whole list first: an unplaced operation fails before any change.
  for (adeq_id id : operations_on_operator(g, resource)) {
    // The rank is read through the const access first, so operations below first are never
    // requested for writing.
    if (Adequation_spec::operation_get(g, id).t_opn_rank < first) continue;
    Adequation_spec::operation_get_mut(g, id).t_opn_rank += shift;
  }
}

// Ranks are fetched once, before sorting, so the comparison does no graph lookups. The stable sort
// keeps the input order for equal ranks: ids 7, 3, 9 with ranks 2, 1, 2 give 3, 7, 9.
std::vector<adeq_id> sort_by_rank(const adequation_graph& g, std::vector<adeq_id> ids) {
  std::vector<std::pair<std::int64_t, adeq_id>> keyed;
  keyed.reserve(ids.size());
  for (adeq_id id : ids) keyed.emplace_back(get_opn_rank(g, id), id);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = keyed[i].second;
  return ids;
}

}  // namespace Adequationtypes
