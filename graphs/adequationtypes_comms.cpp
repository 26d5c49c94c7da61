// Communication, synchronisation and delay-buffer operations.
#include "graphs/adequationtypes_comms.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "application/architecture.hpp"

#include "common/nport.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"

namespace Adequationtypes {

namespace {

// Builds, names and classifies the communication and synchronisation operations of an adequation
// graph, and derives a delay's buffer port. All lasting state is in the graph passed in. The
// single-step creators read the rank of a reference operation, usually move the later ranks on its
// resource to open a gap, add the new operation there, and in two cases link the reference's port
// to it. That order matters: a rank read after the shift, or an operation added before it, would
// no longer match the gap. The batch creator adds its operations first and gives them ranks at the
// end.
const std::string& opr_name(const Types::operator_reference_ptr& r) { return r->name; }

// Keeps the order of the list and puts a comma without a space between names; an empty list gives
// an empty text.
std::string receiver_names(const std::vector<Types::operator_reference_ptr>& receivers) {
  std::string out;
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    if (i > 0) out += ",";
    out += opr_name(receivers[i]);
  }
  return out;
}

// The result points into `op`, so it is valid only while that record lives and keeps its class.
// Null means that the operation is not a communication.
const communication_class* comclass_of(const adeq_operation& op) {
  const auto* c = std::get_if<Communication>(&op.t_opn_class);
  return c == nullptr ? nullptr : &c->comm;
}

// The fold is true as soon as one listed class matches, and the null test first lets callers pass
// an operation of any kind.
template <class... Cs>
bool is_comm_of(const adeq_operation& op) {
  const communication_class* c = comclass_of(op);
  return c != nullptr && (std::holds_alternative<Cs>(*c) || ...);
}

// Each call makes a separate record, so a caller that needs the same port in an operation and in a
// dependence must create it once and pass that pointer to both.
Types::int_port_ptr new_port(const char* name, Types::direction dir, const char* type_name, Types::port_class cls) {
  return Port::create<std::int64_t>(name, dir, type_name, 1, cls, 0, Types::coord2d{Types::No_coord{}}, 0);
}

// The dependence (x, p) -> (y, q) that the synchronisations link, with the
// conditions of x, not to be kept by the clean-up of a result.
void link(adequation_graph& g, adeq_id x, const Types::int_port_ptr& p, adeq_id y, const Types::int_port_ptr& q,
          Types::dependence_class kind) {
  dependence_add(g, new_dependence(x, p, y, q, {std::nullopt, kind}, get_opn_conditions(g, x), false));
}

// One default condition, not an empty list. The list is built on the first call and shared after
// that; callers get a reference, and the creation function takes its own copy.
const std::vector<adeq_condition>& unconditioned() {
  static const std::vector<adeq_condition> l{adeq_condition{}};
  return l;
}

}  // namespace

// ===========================================================================
// Names and data

std::string name_of_comclass(const adequation_graph& g, const communication_class& c) {
  // Only the classes whose name shows a data item go through this wrapper. `Sync` shows the type
  // and size instead, and the two synchro classes show operators only, so separate operations can
  // easily get equal names; the copy index tells them apart.
  const auto data = [&g](const adeq_data& d) {
    try {
      return string_of_data(g, d);
    } catch (const Exception&) {
      throw Failure("Internal error [Adequationtypes.name_of_comclass]");
    }
  };
  struct visitor {
    decltype(data)& text;
    std::string operator()(const Write& x) const { return "Write_" + opr_name(x.opr) + "(" + text(x.data) + ")"; }
    std::string operator()(const Read& x) const { return "Read_" + opr_name(x.opr) + "(" + text(x.data) + ")"; }
    std::string operator()(const Transfer& x) const {
      return "Transfer_" + opr_name(x.sender) + "_" + receiver_names(x.receivers) + "(" + text(x.data) + ")";
    }
    std::string operator()(const Send& x) const {
      return "Send_" + opr_name(x.sender) + "_" + receiver_names(x.receivers) + "(" + text(x.data) + ")";
    }
    std::string operator()(const Receive& x) const {
      return "Receive_" + opr_name(x.sender) + "_" + opr_name(x.receiver) + "(" + text(x.data) + ")";
    }
    std::string operator()(const Send_Synchro& x) const {
      return "Send_Synchro_" + opr_name(x.sender) + "_" + opr_name(x.receiver);
    }
    std::string operator()(const Receive_Synchro& x) const {
      return "Receive_Synchro_" + opr_name(x.sender) + "_" + opr_name(x.receiver);
    }
    std::string operator()(const Sync& x) const {
      return "Sync_" + opr_name(x.a) + "_" + opr_name(x.executing) + "(" + type_and_size_of_data(x.data) + ")";
    }
  };
  // The visitor has to accept each alternative of the variant, so a class added to
  // `communication_class` needs its own overload before this builds.
  return std::visit(visitor{data}, c);
}

adeq_data data_of_communication(const adequation_graph& g, adeq_id id) {
  const operation_class cls = get_opn_class(g, id);
  const auto* c = std::get_if<Communication>(&cls);
  if (c == nullptr) throw Failure("Adequationtypes.data_of_communication error: not a communication");
  struct visitor {
    std::optional<adeq_data> operator()(const Write& x) const { return x.data; }
    std::optional<adeq_data> operator()(const Read& x) const { return x.data; }
    std::optional<adeq_data> operator()(const Transfer& x) const { return x.data; }
    std::optional<adeq_data> operator()(const Send& x) const { return x.data; }
    std::optional<adeq_data> operator()(const Receive& x) const { return x.data; }
    std::optional<adeq_data> operator()(const Send_Synchro&) const { return std::nullopt; }
    std::optional<adeq_data> operator()(const Receive_Synchro&) const { return std::nullopt; }
    std::optional<adeq_data> operator()(const Sync& x) const { return x.data; }
  };
  // An empty optional stands for the two classes without data, which lets the visitor cover the
  // whole variant and leaves a single place that throws.
  const std::optional<adeq_data> d = std::visit(visitor{}, c->comm);
  if (!d) throw Failure("Adequationtypes.data_of_communication error: synchro");
  return *d;
}

std::string type_and_size_of_data(const adeq_data& d) {
  return Printf::sprintf("%s,%d", d.port->type_name, d.port->dim);
}

std::string buffername_of_data(const adequation_graph& g, const adeq_data& d) {
  std::string path;
  // Only the reading of the path is wrapped. A failure in `build_suffix` below leaves this
  // function with its own message.
  try {
    const adeq_path p = get_opn_path(g, d.opn);
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (i > 0) path += "_";
      path += p[i];
    }
  } catch (const Exception&) {
    throw Failure("Internal error [Adequationtypes.buffername_of_data]");
  }
  return Printf::sprintf("%s%s_%s", path, build_suffix(g, d.opn), d.port->name);
}

// ===========================================================================
// Tests

bool is_write_communication(const adeq_operation& op) { return is_comm_of<Write>(op); }
bool is_read_communication(const adeq_operation& op) { return is_comm_of<Read>(op); }
bool is_transfer_communication(const adeq_operation& op) { return is_comm_of<Transfer>(op); }
bool is_send_communication(const adeq_operation& op) { return is_comm_of<Send>(op); }
bool is_receive_communication(const adeq_operation& op) { return is_comm_of<Receive>(op); }
bool is_sync_communication(const adeq_operation& op) { return is_comm_of<Sync>(op); }
bool is_read_write_communication(const adeq_operation& op) { return is_comm_of<Read, Write>(op); }
// This group and the output group leave out `Transfer`, `Sync` and both synchro classes, so an
// operation that fails one test does not necessarily pass the other.
bool is_input_communication(const adeq_operation& op) { return is_comm_of<Receive, Read>(op); }
bool is_output_communication(const adeq_operation& op) { return is_comm_of<Send, Write>(op); }

// ===========================================================================
// Ports

std::vector<Types::int_port_ptr> precedence_ports() {
  return {new_port(Nport::precedence_in_name, Types::direction::In, Nport::prec_synchro_type,
                   Types::port_class::Precedence_Port),
          new_port(Nport::precedence_out_name, Types::direction::Out, Nport::prec_synchro_type,
                   Types::port_class::Precedence_Port)};
}

Types::int_port_ptr synchro_out_port() {
  return new_port("synchro_out", Types::direction::Out, "int", Types::port_class::Data_Port);
}

Types::int_port_ptr synchro_in_port() {
  return new_port("synchro_in", Types::direction::In, "int", Types::port_class::Data_Port);
}

Types::int_port_ptr find_precedence_port(const adequation_graph& g, adeq_id id, Types::direction dir) {
  // An exception while reading the ports is swallowed on purpose: control then reaches the throw
  // below, and the caller sees the same failure as for a missing port.
  try {
    for (const auto& p : get_opn_ports(g, id))
      if (p->cls == Types::port_class::Precedence_Port && p->dir == dir) return p;
  } catch (const Exception&) {
  }
  throw Failure("No precedence port for operation " + detail::display_name_or_not_found(g, id));
}

std::pair<Types::int_port_ptr, std::int64_t> delay_buffer(const adequation_graph& g, adeq_id id) {
  // This must always throw. The code after each call relies on it: without the throw,
  // `args.back()` would run on an empty list and `f->value` or the port would be read through a
  // null pointer.
  const auto fail = [&](const char* what) {
    throw Failure("Delay " + detail::display_name_or_not_found(g, id) + what);
  };
  Types::int_port_ptr delay_port;
  // The first delay port in port order wins; later ones are ignored.
  for (const auto& p : get_opn_ports(g, id))
    if (p->cls == Types::port_class::Delay_Port) {
      delay_port = p;
      break;
    }
  if (!delay_port) fail(" doesn't have any delay port");
  const auto args = get_opn_arguments_values(g, id);
  if (args.empty()) fail(" doesn't have the delay range required parameter.");
  const Symbolic::Float* f = args.back().get_if<Symbolic::Float>();
  // A number beyond the integer range (or not a number) has no integer
  // range either.
  const double t = f == nullptr ? 0.0 : std::trunc(f->value);
  // The range test is negated so that a NaN, for which both comparisons are false, is refused too.
  // It has to come before the cast, because converting a double that does not fit an integer is
  // undefined.
  if (f == nullptr || !(t >= static_cast<double>(Utils::min_int) && t <= static_cast<double>(Utils::max_int)))
    fail(" range (last parameter) is not an integer.");
  // Truncation has already dropped the fraction: 3.7 gives a range of 3, and with a delay port of
  // dimension 4 the buffer gets dimension 12.
  const auto range = static_cast<std::int64_t>(t);
  auto buffer = Port::create<std::int64_t>(buf, Types::direction::Out, delay_port->type_name,
                                           Utils::safe_mul(range, delay_port->dim), Types::port_class::Delay_Buffer,
                                           -1, Types::coord2d{Types::No_coord{}}, 0);
  return {std::move(buffer), range};
}

// ===========================================================================
// Synchronisation operations

std::int64_t get_fresh_copy_index_for_sync_opn(const adequation_graph& g, const adeq_path& path) {
  // A negative index is how the search reports that it found no free one.
  const std::int64_t n = Adequation_spec::first_free_copy_index(g, path);
  if (n >= 0) return n;
  throw Failure("Internal error [Adequationtypes.get_fresh_copy_index_for_sync_opn] too many copies!");
}

// Makes no room on the resource: the rank is stored as given, so the caller must shift the later
// ranks beforehand or set the final rank afterwards, as the batch version does.
adeq_id add_synchronization_operation(adequation_graph& g, adeq_id reference, const communication_class& c,
                                      const Types::int_port_ptr& sync_port, std::vector<adeq_condition> conditions,
                                      std::int64_t rank, double esfs) {
  // The path has one element, the class name. A second synchronisation between the same operators
  // has the same path and is registered under another copy index.
  std::vector<std::string> path{name_of_comclass(g, c)};
  // The synchronisation port stays first in the list, ahead of the precedence ports.
  std::vector<Types::int_port_ptr> opn_ports{sync_port};
  for (auto& p : precedence_ports()) opn_ports.push_back(std::move(p));
  const std::int64_t copy_index = get_fresh_copy_index_for_sync_opn(g, adeq_path(path));
  std::optional<Types::operator_class> resource = get_opn_operator(g, reference);
  origin org{origin_kind::Ihm, path, ""};
  adeq_operation op = create_operation(
      path, Communication{c}, {}, std::move(opn_ports), 0, copy_index, {}, {}, std::move(conditions),
      std::move(resource), rank, esfs, true, std::move(org), std::nullopt, "", "", "",
      {Types::code_generation_phase::Init, Types::code_generation_phase::Loop, Types::code_generation_phase::End});
  // It runs with the transfer it follows, in the same iteration: in a
  // schedule that runs past the hyper-period, in the transient sequence
  // when the transfer is there.
  op.t_opn_in_trans = Adequation_spec::operation_get(g, reference).t_opn_in_trans;
  return Adequation_spec::operation_add(g, std::move(op));
}

adeq_data send_synchro(adequation_graph& g, adeq_id x, const Types::operator_reference_ptr& a,
                       const Types::operator_reference_ptr& b) {
  // With x at rank 4 and the next operation at 5, r is 5, the next operation moves to 6 and the
  // synchronisation takes 5. Operations that share rank 4 with x stay before it.
  const std::int64_t r = get_opn_rank(g, x) + 1;
  shift_ranks(g, operator_of_operation(g, x), r, 1);
  const Types::int_port_ptr out = synchro_out_port();
  const adeq_id s = add_synchronization_operation(g, x, Send_Synchro{a, b}, out, unconditioned(), r, 0.0);
  // The port found is dropped; the call matters only for its failure if the new operation had no
  // precedence input.
  find_precedence_port(g, s, Types::direction::In);
  return adeq_data{s, out};
}

std::vector<adeq_data> send_synchros(adequation_graph& g, const std::vector<synchro_request>& requests) {
  // The requests that run as one call each would: those before the first
  // one that would fail (an absent or unplaced operation, or an unplaced
  // operation anywhere, which fails the look-up by resource). The batch
  // makes none unplaced.
  const adeq_id first_new = Adequation_spec::get_next_id(g);
  std::size_t ok = 0;
  // With an unplaced operation in the graph `ok` stays 0, so nothing is made here and the first
  // request goes straight to the single call at the end.
  if (g.operations.unplaced_count() == 0)
    for (; ok < requests.size(); ++ok) {
      const adeq_id x = requests[ok].x;
      // Relies on new operations getting consecutive ids. If the next id is 40 and two requests
      // have been accepted, 40 and 41 name operations that the batch will make. They do not exist
      // yet, so the checks on the graph are skipped for them.
      const bool made_before = x >= first_new && x < first_new + static_cast<adeq_id>(ok);
      if (!made_before && (!Adequation_spec::exists(g, x) || !get_opn_operator(g, x))) break;
    }

  // The operations of each resource named, as a list in rank order where
  // equal ranks form one group: a synchronisation after x goes right after
  // x's group, as a group of its own, and every later group moves up by
  // one. Nodes: the groups of the operations already there, then one per
  // request.
  struct node {
    std::int64_t rank = 0;  // the first rank of an old group
    std::vector<adeq_id> members;
    std::size_t next = 0;   // index of the next node, `none` at the end
    bool made = false;
  };
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  struct resource_list {
    Types::operator_class resource;
    std::size_t head = none;
  };
  // Holds the groups of all resources together, linked by index. Indices survive the growth of the
  // vector, whereas pointers or references to nodes would not.
  std::vector<node> nodes;
  std::vector<resource_list> lists;
  std::unordered_map<adeq_id, std::size_t> node_of;  // operation -> its group
  // Builds the list of a resource the first time a request needs it and reuses it afterwards.
  // Resources are compared with `operator_equal`, hence the linear search.
  auto list_of = [&](const Types::operator_class& r) -> std::size_t {
    for (std::size_t i = 0; i < lists.size(); ++i)
      if (Architecture::operator_equal(lists[i].resource, r)) return i;
    std::vector<std::pair<std::int64_t, adeq_id>> ops;
    for (adeq_id id : operations_on_operator(g, r)) ops.emplace_back(get_opn_rank(g, id), id);
    // Sorting by rank, then id, puts equal ranks side by side, so comparing with the previous
    // entry is enough to find where a group starts.
    std::sort(ops.begin(), ops.end());
    std::size_t head = none, last = none;
    for (std::size_t k = 0; k < ops.size(); ++k) {
      if (k == 0 || ops[k].first != ops[k - 1].first) {
        // The node is pushed before the previous one's `next` is referenced, as the push may move
        // the whole vector.
        nodes.push_back(node{ops[k].first, {}, none, false});
        (last == none ? head : nodes[last].next) = nodes.size() - 1;
        last = nodes.size() - 1;
      }
      nodes[last].members.push_back(ops[k].second);
      node_of[ops[k].second] = last;
    }
    lists.push_back(resource_list{r, head});
    return lists.size() - 1;
  };

  std::vector<adeq_data> out;
  out.reserve(ok);
  std::vector<std::size_t> list_of_request(ok);
  for (std::size_t i = 0; i < ok; ++i) {
    const synchro_request& q = requests[i];
    // Must come before the operation is added. The new operation lands on this same resource with
    // a provisional rank of 0, and a list built afterwards would take it for an old operation at
    // the front.
    list_of_request[i] = list_of(operator_of_operation(g, q.x));
    const Types::int_port_ptr port = synchro_out_port();
    // The rank is set once the order is known.
    const adeq_id s = add_synchronization_operation(g, q.x, Send_Synchro{q.sender, q.receiver}, port, unconditioned(), 0, 0.0);
    out.push_back(adeq_data{s, port});
    // The look-up succeeds because x was entered either by `list_of` or by an earlier request of
    // this batch.
    const std::size_t after = node_of.at(q.x);
    // The new node takes over x's successor before x's group is pointed at it. A second request
    // for the same x therefore lands between x and the first synchronisation, as a second single
    // call would place it.
    nodes.push_back(node{0, {s}, nodes[after].next, true});
    nodes[after].next = nodes.size() - 1;
    node_of[s] = nodes.size() - 1;
  }

  // Each list read in order: an old group keeps its rank plus the number of
  // synchronisations before it; a synchronisation takes the rank after the
  // group before it.
  for (const resource_list& l : lists) {
    // Old groups at ranks 1, 4 and 7 with a synchronisation after each of the first two: 1 stays,
    // the first synchronisation gets 2, 4 becomes 5, the second gets 6, and 7 becomes 9.
    std::int64_t made_before = 0, previous = 0;
    for (std::size_t n = l.head; n != none; n = nodes[n].next) {
      node& x = nodes[n];
      const std::int64_t rank = x.made ? previous + 1 : x.rank + made_before;
      if (x.made) ++made_before;
      // Old operations are written only if their rank changed; new ones always, since they still
      // carry the provisional 0.
      for (adeq_id id : x.members)
        if (x.made || rank != x.rank) set_opn_rank(g, id, rank);
      // Keeps the new rank, not the old one, so that synchronisations in a row get successive
      // ranks.
      previous = rank;
    }
  }
  // Comes after the ranks are settled, so that the failure leaves the earlier requests fully in
  // place, and the single call raises its own message.
  if (ok < requests.size()) {
    const synchro_request& q = requests[ok];
    send_synchro(g, q.x, q.sender, q.receiver);  // fails as that call would
  }
  return out;
}

void recv_synchro(adequation_graph& g, adeq_id x, const Types::int_port_ptr& p, adeq_id y, std::optional<adeq_id> z,
                  const Types::operator_reference_ptr& a, const Types::operator_reference_ptr& b) {
  std::int64_t r;
  // Without z, y plays no part and nothing is shifted, so the new operation may share its rank
  // with one already there.
  if (!z) {
    r = get_opn_rank(g, x) + 2;
  } else {
    // With y at 6 and z at 9 the result is 9, and z moves to 10 if it is on x's resource. With z
    // at 4 the result is 7, since the operation must come after y.
    r = std::max(get_opn_rank(g, y) + 1, get_opn_rank(g, *z));
    shift_ranks(g, operator_of_operation(g, x), r, 1);
  }
  const Types::int_port_ptr in = synchro_in_port();
  const adeq_id s = add_synchronization_operation(g, x, Receive_Synchro{a, b}, in, unconditioned(), r, 0.0);
  // The operation itself is unconditioned, but `link` gives the dependence the conditions of x.
  link(g, x, p, s, in, Types::dependence_class::Strong_Precedence_Data);
}

void sync(adequation_graph& g, adeq_id x, const Types::int_port_ptr& p, const Types::operator_reference_ptr& a,
          const Types::operator_reference_ptr& b, const Types::operator_reference_ptr& c) {
  const std::int64_t r = get_opn_rank(g, x) + 1;
  shift_ranks(g, operator_of_operation(g, x), r, 1);
  // x has to be a communication that carries data; for a synchro or any other operation this
  // throws.
  const adeq_data d = data_of_communication(g, x);
  const Types::int_port_ptr in = synchro_in_port();
  // Unlike the send and receive synchros, this operation takes over the conditions of x.
  const adeq_id s = add_synchronization_operation(g, x, Sync{d, a, b, c}, in, get_opn_conditions(g, x), r, 0.0);
  link(g, x, p, s, in, Types::dependence_class::Strong_Precedence_Data);
}

void synchronize_precedence(adequation_graph& g, const std::vector<adeq_id>& ids) {
  // Writing the bound as `i + 1 < size` keeps an empty list out of the loop, where `size - 1`
  // would wrap round. Three ids a, b, c give the links a to b and b to c, each under the
  // conditions of its source.
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
    const adeq_id from = ids[i], to = ids[i + 1];
    const Types::int_port_ptr out = find_precedence_port(g, from, Types::direction::Out);
    const Types::int_port_ptr in = find_precedence_port(g, to, Types::direction::In);
    link(g, from, out, to, in, Types::dependence_class::Precedence);
  }
}

}  // namespace Adequationtypes
