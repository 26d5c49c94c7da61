/*
 * Turns an adequation graph into one byte string and writes it to a file. The operations are
 * encoded first, into a buffer of their own, because port records are shared and get their numbers
 * only as the operations name them. The port table can therefore be filled only afterwards, though
 * it stands before the operations in the result. The field order in these functions is the format
 * itself, so any change to it changes what a reader of the dump must expect.
 */
#include "tui/graph_dump.hpp"

#include <bit>
#include <unordered_map>
#include <variant>

#include "application/basic.hpp"
#include "common/symbolic.hpp"

namespace Graph_dump {

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adequation_graph;

// Appends values in the encoding the header describes.
class encoder {
 public:
  std::string bytes;

  void u8(std::uint8_t v) { bytes += static_cast<char>(v); }
  // Shifting the value, rather than copying its memory, gives the same bytes on any machine:
  // 0x01020304 becomes 04 03 02 01.
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // The shifts work on the unsigned value, so a negative number gives its two's complement bytes:
  // -1 becomes eight bytes FF.
  void i64(std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) u8(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  // The bit pattern is passed on unconverted, so no precision is lost: 1.0 is 0x3FF0000000000000,
  // written as six zero bytes, then F0 and 3F.
  void f64(double v) { i64(static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(v))); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void text(std::string_view s) {
    i64(static_cast<std::int64_t>(s.size()));
    bytes.append(s);
  }
  template <class T, class F>
  void opt(const std::optional<T>& v, F f) {
    u8(v ? 1 : 0);
    if (v) f(*v);
  }
  // The count comes before the elements, so the range is walked twice, once to count. It needs
  // only begin and end, not a size, but must give the same elements on both walks.
  template <class Range, class F>
  void list(const Range& r, F f) {
    std::int64_t n = 0;
    for (auto it = r.begin(); it != r.end(); ++it) ++n;
    i64(n);
    for (const auto& x : r) f(x);
  }
  void ids(const auto& r) {
    list(r, [this](std::int64_t id) { i64(id); });
  }
  void path(const auto& r) {
    list(r, [this](const std::string& s) { text(s); });
  }
};

// Writes the operations, numbering the port records as they are met.
class graph_writer {
 public:
  encoder body;
  // The record numbered n stands at position n. The pointers don't own the records, so the graph
  // must outlive the writer.
  std::vector<const Types::int_port*> ports;

  // A record is known by its address, not its content: naming A, B, then A again writes 0, 1, 0,
  // while two equal records at different addresses get two numbers. The number offered is the
  // table's size before the push, and emplace ignores it when the record already has one.
  void port(const Types::int_port_ptr& p) {
    if (!p) {
      body.i64(-1);
      return;
    }
    const auto [it, fresh] = numbers_.emplace(p.get(), static_cast<std::int64_t>(ports.size()));
    if (fresh) ports.push_back(p.get());
    body.i64(it->second);
  }

  void data(const AT::adeq_data& d) {
    body.i64(d.opn);
    port(d.port);
  }

  // A null reference is written as absent, which stays distinct from a reference whose name is
  // empty.
  void oref(const Types::operator_reference_ptr& r) {
    body.opt(r ? std::optional<std::string>(r->name) : std::nullopt, [this](const std::string& s) { body.text(s); });
  }
  void orefs(const std::vector<Types::operator_reference_ptr>& l) {
    body.list(l, [this](const Types::operator_reference_ptr& r) { oref(r); });
  }

  void conditions(const AT::adeq_conditions& cs) {
    body.list(cs, [this](const AT::adeq_condition& c) {
      body.opt(c.variable, [this](const AT::adeq_data& d) { data(d); });
      body.opt(c.value, [this](std::int64_t v) { body.i64(v); });
    });
  }

  void dependence(const AT::adeq_dependence& d) {
    body.i64(d.source);
    port(d.source_port);
    body.i64(d.destination);
    port(d.destination_port);
    body.opt(d.cls.condition_edge, [this](std::int64_t n) { body.i64(n); });
    body.u8(static_cast<std::uint8_t>(d.cls.kind));
    conditions(d.conditions);
    body.boolean(d.to_be_kept);
  }

  // Unlike in oref, a null reference here gives an empty text, since the format has no absent mark
  // at this place.
  void resource(const Types::operator_class& r) {
    if (const auto* o = std::get_if<Types::Operator>(&r)) {
      body.u8(0);
      body.text(o->ref ? o->ref->name : std::string());
    } else {
      const auto& m = std::get<Types::Medium>(r);
      body.u8(1);
      body.text(m.ref ? m.ref->name : std::string());
    }
  }

  void communication(const AT::communication_class& c) {
    // The kind is the alternative's position in the variant, so reordering the variant's
    // alternatives would change the format.
    body.u8(static_cast<std::uint8_t>(c.index()));
    std::visit(
        [this](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, AT::Write> || std::is_same_v<K, AT::Read>) {
            data(k.data);
            oref(k.opr);
          } else if constexpr (std::is_same_v<K, AT::Transfer> || std::is_same_v<K, AT::Send>) {
            data(k.data);
            oref(k.sender);
            orefs(k.receivers);
          } else if constexpr (std::is_same_v<K, AT::Receive>) {
            data(k.data);
            oref(k.sender);
            orefs(k.receivers);
            oref(k.receiver);
          } else if constexpr (std::is_same_v<K, AT::Send_Synchro> || std::is_same_v<K, AT::Receive_Synchro>) {
            oref(k.sender);
            oref(k.receiver);
          } else {
            // An alternative added to the variant stops the build here instead of being written as
            // a Sync.
            static_assert(std::is_same_v<K, AT::Sync>);
            data(k.data);
            oref(k.a);
            oref(k.b);
            oref(k.executing);
          }
        },
        c);
  }

  // The class byte is again a variant position. A class that matches no branch below is written as
  // that byte alone.
  void operation_class(const AT::operation_class& c) {
    body.u8(static_cast<std::uint8_t>(c.index()));
    if (const auto* calcul = std::get_if<AT::Calcul>(&c)) {
      body.u8(static_cast<std::uint8_t>(calcul->algo_class.index()));
      if (const auto* delay = std::get_if<Types::Delay>(&calcul->algo_class)) {
        body.text(Symbolic::string_of_expression(delay->range.first));
        body.text(Symbolic::string_of_expression(delay->range.second));
      }
      body.text(calcul->library);
      body.text(calcul->name);
    } else if (const auto* comm = std::get_if<AT::Communication>(&c)) {
      communication(comm->comm);
    } else if (const auto* w = std::get_if<AT::Wait_Operator>(&c)) {
      oref(w->opr);
      body.f64(w->first_time);
      body.f64(w->second_time);
    } else if (const auto* w = std::get_if<AT::Wait_Medium>(&c)) {
      body.opt(w->medium ? std::optional<std::string>(w->medium->name) : std::nullopt,
               [this](const std::string& s) { body.text(s); });
      body.f64(w->first_time);
      body.f64(w->second_time);
    }
  }

  // Ports named by a communication's data are numbered before those of the operation's own port
  // list, because the class is written first.
  void operation(std::int64_t id, const AT::adeq_operation& op) {
    body.i64(id);
    body.path(op.t_opn_path);
    operation_class(op.t_opn_class);
    body.list(op.t_opn_arguments_values,
              [this](const Symbolic::expression& e) { body.text(Symbolic::string_of_expression(e)); });
    body.list(op.t_opn_ports, [this](const Types::int_port_ptr& p) { port(p); });
    body.list(op.t_opn_pred_dependences, [this](const AT::adeq_dependence& d) { dependence(d); });
    body.list(op.t_opn_succ_dependences, [this](const AT::adeq_dependence& d) { dependence(d); });
    body.ids(op.t_opn_predecessors);
    body.ids(op.t_opn_successors);
    conditions(op.t_opn_conditions);
    body.i64(op.t_opn_period);
    body.opt(op.t_opn_copied, [this](std::int64_t v) { body.i64(v); });
    body.i64(op.t_opn_copy_index);
    body.ids(op.t_opn_cnd_opns);
    body.ids(op.t_opn_req_opns);
    body.opt(op.t_opn_operator, [this](const Types::operator_class& r) { resource(r); });
    body.i64(op.t_opn_rank);
    body.f64(op.t_opn_esfs);
    body.opt(op.t_opn_eefs, [this](double v) { body.f64(v); });
    body.opt(op.t_opn_last_sched_opn, [this](std::int64_t v) { body.i64(v); });
    body.boolean(op.t_opn_status);
    body.u8(static_cast<std::uint8_t>(op.t_opn_origin.kind));
    body.path(op.t_opn_origin.path);
    body.text(op.t_opn_origin.detail);
    body.text(op.t_opn_group);
    body.text(op.t_opn_alglib);
    body.text(op.t_opn_algname);
    body.i64(op.t_opn_adeq_order);
    body.opt(op.t_opn_in_trans, [this](bool v) { body.boolean(v); });
    body.list(op.t_opn_code_phases,
              [this](Types::code_generation_phase p) { body.u8(static_cast<std::uint8_t>(p)); });
    body.i64(op.t_opn_visit_status);
  }

 private:
  // Grows together with ports: each new key's value is the position its record takes there.
  std::unordered_map<const Types::int_port*, std::int64_t> numbers_;
};

void port_record(encoder& e, const Types::int_port& p) {
  e.text(p.name);
  e.u8(static_cast<std::uint8_t>(p.dir));
  e.text(p.type_name);
  e.i64(p.dim);
  e.u8(static_cast<std::uint8_t>(p.cls));
  e.i64(p.order);
  if (const auto* c = std::get_if<Types::Coord2d>(&p.position)) {
    e.u8(1);
    e.i64(c->x);
    e.i64(c->y);
  } else {
    e.u8(0);
  }
  e.i64(p.period);
}

}  // namespace

std::string serialise(const adequation_graph& g) {
  graph_writer w;
  // This count isn't taken from the loop below, so it must equal the number of operations the loop
  // visits.
  w.body.i64(Adequation_spec::graph_length(g));
  for (const auto [id, op] : g.operations) w.operation(id, op);

  encoder index;
  std::int64_t entries = 0;
  // A first pass only counts the entries, as the count has to precede them.
  g.index.iter([&](const Adequation_spec::path_key&, const Adequation_spec::path_bindings&) { ++entries; });
  index.i64(entries);
  g.index.iter([&](const Adequation_spec::path_key& k, const Adequation_spec::path_bindings& b) {
    index.path(k.path);
    index.i64(k.copy_index);
    index.i64(b.latest);
    // A null hidden list is written as a zero count, the same bytes as an empty list.
    if (b.hidden)
      index.ids(*b.hidden);
    else
      index.i64(0);
  });

  // The port count is final only now, after every operation has been written.
  encoder out;
  out.bytes.append(magic);
  out.u32(version);
  out.i64(g.next_id);
  out.i64(static_cast<std::int64_t>(w.ports.size()));
  for (const Types::int_port* p : w.ports) port_record(out, *p);
  out.bytes += w.body.bytes;
  out.bytes += index.bytes;
  out.bytes.append(end_mark);
  // A member of a local isn't moved implicitly on return; without the move the whole dump would be
  // copied.
  return std::move(out.bytes);
}

// The dump is complete in memory before file_write starts, so a failure while encoding leaves an
// existing file untouched.
void write(const std::string& file, const adequation_graph& g) {
  Basic::file_write(file, serialise(g), Basic::link_policy::replace);
}

}  // namespace Graph_dump
