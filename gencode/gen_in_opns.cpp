// The in-operation table of the input model, its queries and its index.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_common.hpp"
#include "gencode/gen_in.hpp"
#include "gencode/gen_in_index.hpp"

namespace Gen_in {

namespace AT = Adequationtypes;
using Gen_archi::support;

namespace {

// The operation id is kept beside the support because get_opn_adeq_times later reads the dates of
// both ends of a transfer from it.
party party_of(const Gen_archi::archi& a, const adequation_graph& g, adeq_id id) {
  return {Gen_archi::create_support(a, g, id), id};
}

// One party per id, in the order given, so the receivers of a transfer stay in the order in which
// the graph lists them. An empty list gives an empty result.
std::vector<party> parties_of(const Gen_archi::archi& a, const adequation_graph& g, const std::vector<adeq_id>& ids) {
  std::vector<party> out;
  out.reserve(ids.size());
  for (const adeq_id r : ids) out.push_back(party_of(a, g, r));
  return out;
}

// The reference is dereferenced without a test, so it must not be null.
key opr_id(const Gen_archi::archi& a, const Types::operator_reference_ptr& r) {
  return Gen_archi::get_adeq_opr(a.oprs, *r);
}

// The getters below hand out parts of the record by reference. A caller must keep the table alive
// while it uses such a result, and must copy it if the table is a temporary.
const in_opn& record(const in_opns_table& t, key id) { return Tmap::get(t, id); }

}  // namespace

// With no default case, a compiler can warn when a phase is added and not named here. The throw is
// reached only by a value that has no case.
std::string string_phase_kind(phase_kind p) {
  switch (p) {
    case phase_kind::Init: return "Init";
    case phase_kind::Trans: return "Trans";
    case phase_kind::Loop: return "Loop";
    case phase_kind::End: return "End";
  }
  throw Invalid_argument("Gen_in.string_phase_kind");
}

// The dates are compared exactly, with no tolerance: 0.1 + 0.2 and 0.3 count as different times in
// double arithmetic.
bool equal_times_type(const times& a, const times& b) {
  return a.start == b.start && a.stop == b.stop && a.period == b.period;
}

bool equal_in_cond(const in_cond& a, const in_cond& b) {
  return Gen_common::equal_key(a.first, b.first) && a.second == b.second;
}

// ---------------------------------------------------------------------------
// Field builders

opn_kind create_opn_kind(const adequation_graph& g, adeq_id id) {
  // The kind is chosen in two levels, first by the class of the operation, then, for a
  // communication, by its type. A Calcul that is neither a Constant nor a Delay counts as Compute,
  // whatever its algorithm class.
  struct kind_of {
    opn_kind operator()(const AT::Calcul& c) const {
      if (std::holds_alternative<Types::Constant>(c.algo_class)) return opn_kind::Constant;
      if (std::holds_alternative<Types::Delay>(c.algo_class)) return opn_kind::Delay;
      return opn_kind::Compute;
    }
    opn_kind operator()(const AT::Communication& c) const {
      // The branch is picked by exact type at compile time. A communication type added to the
      // variant would still compile here and would throw only when the graph holds one, so it
      // needs its own branch.
      return std::visit(
          [](const auto& k) -> opn_kind {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, AT::Write>) return opn_kind::Write;
            else if constexpr (std::is_same_v<K, AT::Read>) return opn_kind::Read;
            else if constexpr (std::is_same_v<K, AT::Send>) return opn_kind::Send;
            else if constexpr (std::is_same_v<K, AT::Receive>) return opn_kind::Receive;
            else if constexpr (std::is_same_v<K, AT::Send_Synchro>) return opn_kind::Send_sync;
            else if constexpr (std::is_same_v<K, AT::Receive_Synchro>) return opn_kind::Receive_sync;
            else if constexpr (std::is_same_v<K, AT::Sync>) return opn_kind::Sync;
            else throw Failure("Gen_in.create_opn_kind");  // Transfer
          },
          c.comm);
    }
    // The three waiting classes become one kind. What tells them apart afterwards is the argument
    // record made by args_of: Timer names neither operator nor medium, Wait_Operator names an
    // operator and Wait_Medium a medium.
    opn_kind operator()(const AT::Timer&) const { return opn_kind::Wait; }
    opn_kind operator()(const AT::Wait_Operator&) const { return opn_kind::Wait; }
    opn_kind operator()(const AT::Wait_Medium&) const { return opn_kind::Wait; }
  };
  return std::visit(kind_of{}, Gen_adeq::get_class(g, id));
}

// in_opn_of_operation calls this for each operation of the graph, so a single operation whose
// origin has no case here stops the making of the whole table.
opn_origin create_operation_origin(const adequation_graph& g, adeq_id id) {
  switch (Gen_adeq::get_origin(g, id).kind) {
    case AT::origin_kind::Ihm: return opn_origin::Ihm;
    case AT::origin_kind::Condition_In: return opn_origin::Cond_in;
    case AT::origin_kind::Condition_Out: return opn_origin::Cond_out;
    case AT::origin_kind::Explode: return opn_origin::Explode;
    case AT::origin_kind::Implode: return opn_origin::Implode;
    case AT::origin_kind::Wait: return opn_origin::Waiting;
    default: throw Failure("Gen_in.create_operation_origin");
  }
}

// The order and any repeats of the graph's phase list are kept. An operation without phases gets
// an empty list, for which in_phase answers false whatever the phase.
std::vector<phase_kind> get_phase(const adequation_graph& g, adeq_id id) {
  std::vector<phase_kind> out;
  for (const Types::code_generation_phase p : Gen_adeq::get_gen_phases(g, id)) {
    switch (p) {
      case Types::code_generation_phase::Init: out.push_back(phase_kind::Init); break;
      case Types::code_generation_phase::Trans: out.push_back(phase_kind::Trans); break;
      case Types::code_generation_phase::Loop: out.push_back(phase_kind::Loop); break;
      case Types::code_generation_phase::End: out.push_back(phase_kind::End); break;
    }
  }
  return out;
}

// Each call indexes the whole data table for one answer. Code that asks for many operations should
// make one data_index and call the detail function, as in_opns_of does; the same goes for the
// other wrappers below that take a table.
args get_args(const Gen_archi::archi& a, const datas_table& datas, const adequation_graph& g, adeq_id id) {
  return detail::args_of(a, detail::data_index(datas), g, id);
}

// The arguments must be those of the same operation. A communication covers the whole transfer,
// from the earliest start to the latest end over the sender and its receivers: a sender at 2 to 3
// with receivers at 4 to 6 and 5 to 8 gives 2 to 8. Any other operation keeps its own dates.
times get_opn_adeq_times(const adequation_graph& g, adeq_id id, const args& x) {
  times t;
  t.period = Gen_adeq::get_period(g, id);
  const auto* comm = std::get_if<Args_comm>(&x);
  if (comm == nullptr) {
    t.start = Gen_adeq::get_esfs(g, id);
    t.stop = Gen_adeq::get_eefs(g, id);
    return t;
  }
  // The sender's dates open both lists, so the minimum and maximum below have a value to work on
  // even when there is no receiver.
  std::vector<double> starts{Gen_adeq::get_esfs(g, comm->sender.opn)};
  std::vector<double> ends{Gen_adeq::get_eefs(g, comm->sender.opn)};
  std::vector<double> receiver_starts;
  for (const party& r : comm->receivers) {
    starts.push_back(Gen_adeq::get_esfs(g, r.opn));
    ends.push_back(Gen_adeq::get_eefs(g, r.opn));
    receiver_starts.push_back(Gen_adeq::get_esfs(g, r.opn));
  }
  t.start = Gen_common::min_list(starts);
  t.stop = Gen_common::max_list(ends);
  // The maximum is -1 only if no end is later than that. With ends -1 and -1 and receivers
  // starting at 4 and 7, the stop becomes 7; with ends -1 and 6 it is already 6 and the receivers'
  // starts are not used.
  if (t.stop == -1.0) {
    // No end time is known: the latest start of a receiver. Without any
    // receiver there is no time to take.
    if (receiver_starts.empty()) Adequation_spec::internal_error_at("Gen_in.get_opn_adeq_times", id);
    t.stop = Gen_common::max_list(receiver_starts);
  }
  return t;
}

in_cond create_in_cond(const datas_table& datas, const adequation_graph&, adeq_id id, const Gen_adeq::cond& c) {
  return detail::in_cond_of(detail::data_index(datas), id, c);
}

std::vector<in_cond> get_cond_cons(const datas_table& datas, const adequation_graph&, adeq_id id, key d) {
  return detail::cond_cons_of(detail::data_index(datas), id, d);
}

in_opn create_in_opn(const Gen_archi::archi& a, const datas_table& datas, const adequation_graph& g, adeq_id id) {
  return detail::in_opn_of_operation(a, detail::data_index(datas), g, id);
}

in_opns_table create_in_opns(const Gen_archi::archi& a, const datas_table& datas, const adequation_graph& g) {
  return detail::in_opns_of(a, detail::data_index(datas), g);
}

// The given table is left as it is and the result holds its records plus the waits. Apply this
// once per table: the operations that call for waits are still there in the result, so a second
// pass would add the same waits again.
in_opns_table create_wait_trans_opns(const Gen_archi::archi& a, const in_opns_table& opns) {
  return detail::with_waits(a, detail::opn_index(opns));
}

// ---------------------------------------------------------------------------
// Table

bool equal_in_opn(const in_opn& a, const in_opn& b) { return a.adeq == b.adeq; }
in_opns_table add_in_opn(const in_opns_table& t, const in_opn& o) { return Tmap::add(t, o).second; }
// Equality looks at the graph operation alone. All added waits carry -1 there, so this search and
// get_in_opn_id cannot tell one wait from another; use the key or the loop field for them.
std::optional<key> lookup_in_opn(const in_opns_table& t, const in_opn& o) { return Tmap::lookup(t, o, equal_in_opn); }
key get_in_opn_id(const in_opns_table& t, const in_opn& o) {
  return Tmap::get_id(t, o, equal_in_opn, "Gen_in.get_in_opn_id : \nIn_operation not found");
}
const in_opn& get_in_opn(const in_opns_table& t, key id) { return record(t, id); }
adeq_id get_in_opn_adeq(const in_opns_table& t, key id) { return record(t, id).adeq; }
// This is -1 for an operation of the graph. For an added wait it is the graph id of the loop
// operation it stands for, while get_in_opn_adeq then gives -1.
adeq_id get_in_opn_loop(const in_opns_table& t, key id) { return record(t, id).loop; }
opn_kind get_in_opn_kind(const in_opns_table& t, key id) { return record(t, id).kind; }
opn_origin get_in_opn_origin(const in_opns_table& t, key id) { return record(t, id).origin; }
const std::string& get_in_opn_lib(const in_opns_table& t, key id) { return record(t, id).lib; }
const std::string& get_in_opn_def(const in_opns_table& t, key id) { return record(t, id).def; }
const std::vector<std::string>& get_in_opn_ref(const in_opns_table& t, key id) { return record(t, id).ref; }
const std::string& get_in_opn_name(const in_opns_table& t, key id) { return record(t, id).name; }
const support& get_in_opn_support(const in_opns_table& t, key id) { return record(t, id).support; }
std::int64_t get_in_opn_rank(const in_opns_table& t, key id) { return record(t, id).rank; }
const times& get_in_opn_times(const in_opns_table& t, key id) { return record(t, id).times; }
const std::vector<phase_kind>& get_in_opn_phase(const in_opns_table& t, key id) { return record(t, id).phase; }
const args& get_in_opn_args(const in_opns_table& t, key id) { return record(t, id).args; }
const std::vector<key>& get_in_opn_data_in(const in_opns_table& t, key id) { return record(t, id).data_in; }
const std::vector<key>& get_in_opn_data_out(const in_opns_table& t, key id) { return record(t, id).data_out; }
const std::vector<in_cond>& get_in_opn_conds(const in_opns_table& t, key id) { return record(t, id).conds; }
const std::vector<std::pair<std::vector<in_cond>, key>>& get_in_opn_cond_cons(const in_opns_table& t, key id) {
  return record(t, id).cond_cons;
}

// ---------------------------------------------------------------------------
// Predicates

bool is_comm_prod(opn_kind k) { return k == opn_kind::Receive || k == opn_kind::Read; }
bool is_comm_cons(opn_kind k) { return k == opn_kind::Send || k == opn_kind::Write; }
// Only transfers of data count. Send_sync, Receive_sync and Sync answer false here and true in
// is_sync, so the two predicates never hold together.
bool is_comm(opn_kind k) { return is_comm_prod(k) || is_comm_cons(k); }
bool is_shared_prod(opn_kind k) { return k == opn_kind::Write; }
bool is_shared_cons(opn_kind k) { return k == opn_kind::Read; }
bool is_comm_shared(opn_kind k) { return is_shared_prod(k) || is_shared_cons(k); }
bool is_broadcast(opn_kind k) { return k == opn_kind::Sync; }
bool is_nobroadcast(opn_kind k) { return k == opn_kind::Send_sync || k == opn_kind::Receive_sync; }
bool is_sync(opn_kind k) { return is_broadcast(k) || is_nobroadcast(k); }
bool is_compute(opn_kind k) { return k == opn_kind::Compute; }
bool is_delay(opn_kind k) { return k == opn_kind::Delay; }
bool is_constant(opn_kind k) { return k == opn_kind::Constant; }
bool is_wait(opn_kind k) { return k == opn_kind::Wait; }

bool is_opn_comm_prod(const in_opns_table& t, key id) { return is_comm_prod(get_in_opn_kind(t, id)); }
bool is_opn_comm_cons(const in_opns_table& t, key id) { return is_comm_cons(get_in_opn_kind(t, id)); }
bool is_opn_comm(const in_opns_table& t, key id) { return is_comm(get_in_opn_kind(t, id)); }
bool is_opn_shared_prod(const in_opns_table& t, key id) { return is_shared_prod(get_in_opn_kind(t, id)); }
bool is_opn_shared_cons(const in_opns_table& t, key id) { return is_shared_cons(get_in_opn_kind(t, id)); }
bool is_opn_comm_shared(const in_opns_table& t, key id) { return is_comm_shared(get_in_opn_kind(t, id)); }
bool is_opn_broadcast(const in_opns_table& t, key id) { return is_broadcast(get_in_opn_kind(t, id)); }
bool is_opn_nobroadcast(const in_opns_table& t, key id) { return is_nobroadcast(get_in_opn_kind(t, id)); }
bool is_opn_sync(const in_opns_table& t, key id) { return is_sync(get_in_opn_kind(t, id)); }
bool is_opn_compute(const in_opns_table& t, key id) { return is_compute(get_in_opn_kind(t, id)); }
bool is_opn_delay(const in_opns_table& t, key id) { return is_delay(get_in_opn_kind(t, id)); }
bool is_opn_constant(const in_opns_table& t, key id) { return is_constant(get_in_opn_kind(t, id)); }
bool is_opn_wait(const in_opns_table& t, key id) { return is_wait(get_in_opn_kind(t, id)); }
// Unlike the predicates above, this one tests the origin and not the kind, so it can hold together
// with one of them.
bool is_condo(const in_opns_table& t, key id) { return get_in_opn_origin(t, id) == opn_origin::Cond_out; }

// ---------------------------------------------------------------------------
// Queries

bool in_phase(phase_kind p, const in_opns_table& t, key id) {
  const auto& phases = get_in_opn_phase(t, id);
  return std::find(phases.begin(), phases.end(), p) != phases.end();
}

// The result must be a copy: on_support gives a reference into the index, and this index is a
// temporary that ends with the statement.
std::vector<key> get_opns_sprt(const in_opns_table& t, const support& s) { return detail::opn_index(t).on_support(s); }

// An operation without a record throws Failure here, whereas get_adeq_in_opn_loop answers with an
// empty optional. Do not pass -1 to either: it would match the first added wait here, and the
// first ordinary operation there.
key get_adeq_in_opn(const in_opns_table& t, adeq_id id) { return detail::in_opn_of(detail::opn_index(t), id); }

std::optional<key> get_adeq_in_opn_loop(const in_opns_table& t, adeq_id id) { return detail::opn_index(t).by_loop(id); }

std::vector<key> get_opn_consumed_datas(const datas_table& datas, const in_opns_table& t, key id) {
  return detail::consumed_datas_of(detail::data_index(datas), get_in_opn_adeq(t, id));
}

// ---------------------------------------------------------------------------
// The index and the rules on it

namespace detail {

// Two walks are needed because the support lists follow fold order while "first" means iteration
// order. The index keeps its own table, and by_key_ is built from that member, so table_ must stay
// declared before it.
opn_index::opn_index(const in_opns_table& t) : table_(t) {
  t.fold_visit([&](key k, const in_opn& o) { by_support_[o.support].push_back(k); });
  t.iter_until([&](key k, const in_opn& o) {
    // emplace leaves an existing entry alone, so the first record met for an id wins. Assigning
    // through the subscript would keep the last one instead.
    by_adeq_.emplace(o.adeq, k);
    by_loop_.emplace(o.loop, k);
    // No record may end the walk early, or later operations would be missing from both maps.
    return false;
  });
}

key in_opn_of(const opn_index& x, adeq_id id) {
  if (const std::optional<key> k = x.by_adeq(id)) return *k;
  throw Failure(Printf::sprintf(
      "Gen_in.get_adeq_in_opn : \nThere is no in_operation that correspends to adeq operation id %s",
      Gen_common::string_adeq_id(id)));
}

// The class of the operation decides which alternative of the arguments is filled, and later
// readers such as get_opn_adeq_times choose their path from that alternative.
args args_of(const Gen_archi::archi& a, const data_index& datas, const adequation_graph& g, adeq_id id) {
  struct args_for {
    const Gen_archi::archi& a;
    const data_index& datas;
    const adequation_graph& g;
    adeq_id id;

    args operator()(const AT::Calcul&) const { return Args_comp{Gen_adeq::get_args_val(g, id)}; }
    args operator()(const AT::Timer&) const { return Args_wait{std::nullopt, std::nullopt, 0.0, 0.0}; }
    args operator()(const AT::Wait_Operator& w) const {
      return Args_wait{opr_id(a, w.opr), std::nullopt, w.first_time, w.second_time};
    }
    args operator()(const AT::Wait_Medium& w) const {
      return Args_wait{std::nullopt, Gen_archi::get_adeq_med(a.meds, *w.medium), w.first_time, w.second_time};
    }
    args operator()(const AT::Communication& c) const {
      return std::visit(
          [&](const auto& k) -> args {
            using K = std::decay_t<decltype(k)>;
            // Whichever side the operation is on, the sender comes first and the receivers after
            // it. A Write or Send puts itself first and lists its readers or receivers; a Read or
            // Receive looks up its partner and is itself the only receiver.
            if constexpr (std::is_same_v<K, AT::Write>) {
              return Args_comm{party_of(a, g, id), parties_of(a, g, Gen_adeq::get_reader(g, id))};
            } else if constexpr (std::is_same_v<K, AT::Read>) {
              return Args_comm{party_of(a, g, Gen_adeq::get_writer(g, id)), {party_of(a, g, id)}};
            } else if constexpr (std::is_same_v<K, AT::Send>) {
              return Args_comm{party_of(a, g, id), parties_of(a, g, Gen_adeq::get_receivers(g, id))};
            } else if constexpr (std::is_same_v<K, AT::Receive>) {
              return Args_comm{party_of(a, g, Gen_adeq::get_sender(g, id)), {party_of(a, g, id)}};
            } else if constexpr (std::is_same_v<K, AT::Send_Synchro> || std::is_same_v<K, AT::Receive_Synchro>) {
              // These two synchronisations name their operators and carry no data, so the last
              // list is empty. Sync below also carries one data, whose type and size the m4 text
              // writes before the operators.
              return Args_sync{opr_id(a, k.sender), {opr_id(a, k.receiver)}, {}};
            } else if constexpr (std::is_same_v<K, AT::Sync>) {
              // The graph's Sync names one receiving operator.
              return Args_sync{opr_id(a, k.a), {opr_id(a, k.b)}, {sync_data_of(datas, k.data)}};
            } else {
              throw Failure("Gen_in.get_args archi");  // Transfer
            }
          },
          c.comm);
    }
  };
  return std::visit(args_for{a, datas, g, id}, Gen_adeq::get_class(g, id));
}

in_cond in_cond_of(const data_index& datas, adeq_id id, const Gen_adeq::cond& c) {
  // The graph names a condition variable by producing operation and port. It is turned here into a
  // key of the data table, while the tested value passes through unchanged.
  return {adeq_data_of(datas, id, c.first), c.second};
}

std::vector<in_cond> cond_cons_of(const data_index& datas, adeq_id id, key d) {
  // The data must be consumed by the operation as a value. One that it reads only as a condition
  // has no record of kind Data and ends in the Failure below.
  const consumer* record = datas.record(d, id, cons_kind::Data);
  if (record == nullptr) throw Failure("Gen_in.get_cond_cons");
  std::vector<in_cond> out;
  for (const Gen_adeq::cond& c : record->cond) out.push_back(in_cond_of(datas, id, c));
  return out;
}

in_opn in_opn_of_operation(const Gen_archi::archi& a, const data_index& datas, const adequation_graph& g,
                           adeq_id id) {
  in_opn o;
  o.adeq = id;
  // The value -1 marks an operation that comes from the graph; with_waits sets a real id here for
  // the waits it adds.
  o.loop = -1;
  // The arguments must be made before the times, which read the sender and receivers of a
  // communication from them.
  o.args = args_of(a, datas, g, id);
  o.def = Gen_adeq::get_def_name(g, id);
  o.lib = Gen_adeq::get_lib_name(g, id);
  const std::vector<key>& consumed = datas.consumed(id);
  const std::vector<key>& produced = datas.produced(id);
  o.kind = create_opn_kind(g, id);
  // The kind has to be set before this test. A Constant keeps an empty condition list even if the
  // graph gives it conditions.
  if (o.kind != opn_kind::Constant)
    for (const Gen_adeq::cond& c : Gen_adeq::get_conds(g, id)) o.conds.push_back(in_cond_of(datas, id, c));
  // Only data consumed under a condition get an entry, so a data missing from cond_cons is
  // consumed unconditionally.
  for (const key d : consumed) {
    std::vector<in_cond> conds = cond_cons_of(datas, id, d);
    if (!conds.empty()) o.cond_cons.emplace_back(std::move(conds), d);
  }
  o.data_out = sort_produced_data(datas.table(), produced);
  // sort_consumed takes its list by value, so the list held by the index keeps its fold order for
  // later callers.
  o.data_in = sort_consumed(datas, id, consumed);
  o.phase = get_phase(g, id);
  o.times = get_opn_adeq_times(g, id, o.args);
  o.rank = Gen_adeq::get_rank(g, id);
  o.support = Gen_archi::create_support(a, g, id);
  // The library prefixes the definition when there is one: "algo" and "f" give "algo_f", and an
  // empty library gives "f".
  o.name = o.lib.empty() ? o.def : o.lib + "_" + o.def;
  const auto& path = Gen_adeq::get_path(g, id);
  o.ref.assign(path.begin(), path.end());
  o.origin = create_operation_origin(g, id);
  return o;
}

in_opns_table in_opns_of(const Gen_archi::archi& a, const data_index& datas, const adequation_graph& g) {
  std::vector<in_opn> opns;
  Adequation_spec::iteri_graph(
      [&](adeq_id id, const AT::adeq_operation&) { opns.push_back(in_opn_of_operation(a, datas, g, id)); }, g);
  // The table has its own keys. The graph's id stays in the adeq field, and in_opn_of leads from
  // that id back to the key.
  return Tmap::of_list(std::move(opns));
}

// Values come first, then conditions. The two lists are joined without removing doubles, so a data
// that the operation reads both ways appears twice.
std::vector<key> consumed_datas_of(const data_index& datas, adeq_id id) {
  std::vector<key> out = datas.consumed(id);
  const std::vector<key>& conds = datas.cond_consumed(id);
  out.insert(out.end(), conds.begin(), conds.end());
  return out;
}

// Each operator is handled alone, and all questions are put to the original table, not to the
// accumulator, so a wait just added cannot influence the ones that follow.
in_opns_table with_waits(const Gen_archi::archi& a, const opn_index& opns) {
  const in_opns_table& t = opns.table();
  return Tmap::fold(
      [&](key k, const Gen_archi::opr&, in_opns_table acc) {
        // Only operations placed on the operator itself are listed, so operations on the support
        // of a medium get no waits.
        const std::vector<key>& here = opns.on_support(Gen_archi::Opr{k});
        // Without an operation in the transient phase, the operator has no sequence for waits to
        // fill, and the table passes through unchanged.
        if (std::none_of(here.begin(), here.end(), [&](key o) { return in_phase(phase_kind::Trans, t, o); }))
          return acc;
        std::vector<key> stood;  // the operations of the loop alone
        for (const key o : here)
          if (in_phase(phase_kind::Loop, t, o) && !in_phase(phase_kind::Trans, t, o)) stood.push_back(o);
        // A wait stands for a turn of the loop before the first one, which
        // has no iteration: it tests no condition and reads nothing (the
        // value it would test is that of no iteration, and before the
        // transient sequence writes it, not written at all). The operations
        // of exclusive alternatives, which overlap in time on the operator,
        // so take one wait, from the first one's start to the last end.
        std::vector<key> by_rank = stood;
        // The sweep below compares an operation only with the latest group, so it needs them in
        // rank order. Operations of equal rank keep their fold order.
        std::stable_sort(by_rank.begin(), by_rank.end(),
                         [&](key x, key y) { return get_in_opn_rank(t, x) < get_in_opn_rank(t, y); });
        std::unordered_map<key, double> until;  // the first of each group: the group's end
        std::optional<key> first;
        for (const key o : by_rank) {
          const times& x = get_in_opn_times(t, o);
          // The comparison is strict, so operations that merely touch stay apart. With times 0 to
          // 4, 2 to 6 and 6 to 8, the second stretches the first group to 6 and the third opens
          // its own, which gives waits 0 to 6 and 6 to 8.
          if (first && x.start < until.at(*first)) {
            until[*first] = std::max(until.at(*first), x.stop);
            continue;
          }
          first = o;
          until[o] = x.stop;
        }
        // The walk goes over the fold order again, not the rank order, so that decides the order
        // in which waits enter the table. An operation merged into an earlier group has no entry
        // in `until` and is skipped.
        for (const key o : stood) {
          const auto end = until.find(o);
          if (end == until.end()) continue;
          const in_opn& loop = get_in_opn(t, o);
          in_opn w;
          w.adeq = -1;
          w.loop = loop.adeq;
          w.kind = opn_kind::Wait;
          w.origin = opn_origin::Waiting;
          w.def = w.name = "wait_";
          w.support = loop.support;
          w.rank = loop.rank;
          // The start and period are those of the group's first operation, and the end is that of
          // the whole group.
          w.times = {loop.times.start, end->second, loop.times.period};
          w.phase = {phase_kind::Trans};
          // The operator is named and the medium left empty. The m4 text writes only the
          // difference of the two times, so a wait from 0 to 6 is written as 6.
          w.args = Args_wait{k, std::nullopt, w.times.start, w.times.stop};
          acc = add_in_opn(acc, w);
        }
        return acc;
      },
      a.oprs, t);
}

}  // namespace detail

}  // namespace Gen_in
