// The binary dump of an adequation graph: a reader written from the format
// described in tui/graph_dump.hpp walks every record of a dump and finds
// the graph it was made from; the program's -bing file is that dump of the
// graph given to the heuristic.
#include "tui/graph_dump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <set>

#include "adequations/latency_adequation.hpp"
#include "application/algorithm.hpp"
#include "application/architecture.hpp"
#include "files/coord_mgr.hpp"
#include "files/cvn_fixture.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "tui_fixture.hpp"

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// Reads the encoding back; every read checks that the bytes are there.
class decoder {
 public:
  // The decoder keeps a reference to the string, so the string must outlive it. A position moves
  // forward with each read, and the callers must therefore read the fields in exactly the order in
  // which they were written.
  explicit decoder(const std::string& b) : bytes_(b) {}
  std::uint8_t u8() {
    need(1);
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  // The lowest byte comes first: the bytes 02 01 00 00 give 2 + 1 * 256 = 258. Building the value
  // by shifts makes the result independent of the byte order of the machine.
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(u8()) << (8 * i);
    return v;
  }
  // The value is assembled unsigned, so that the last byte can be shifted into the top bit without
  // signed overflow, and is cast at the end: eight bytes FF give -1.
  std::int64_t i64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(u8()) << (8 * i);
    return static_cast<std::int64_t>(v);
  }
  // The eight bytes are taken as the bit pattern of the double, not as a number to convert, so
  // infinities and NaN come through as well.
  double f64() { return std::bit_cast<double>(static_cast<std::uint64_t>(i64())); }
  bool boolean() {
    const std::uint8_t b = u8();
    // A byte other than 0 or 1 fails the test but does not stop the reading; it then counts as
    // false.
    EXPECT_LE(b, 1);
    return b == 1;
  }
  // A text is its length on eight bytes and then its characters with no terminator, so an empty
  // text takes eight bytes and a zero byte inside a text is kept.
  std::string text() {
    const std::int64_t n = count();
    need(static_cast<std::size_t>(n));
    std::string s = bytes_.substr(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return s;
  }
  // Unlike a text, this has no length in front: the caller must know the size. It serves for the
  // marks at both ends of the dump.
  std::string raw(std::size_t n) {
    need(n);
    std::string s = bytes_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  // An optional field starts with this byte and its value follows only after a 1. A caller must
  // read the value when this returns true and must not when it returns false, or all later fields
  // are read from the wrong place.
  bool present() {
    const std::uint8_t b = u8();
    EXPECT_LE(b, 1);
    return b == 1;
  }
  // A count larger than the whole dump cannot be right, since no element takes less than one byte.
  // Refusing it here keeps a damaged count from becoming a huge allocation in path() or ids(), and
  // a negative one from wrapping when it is cast to std::size_t.
  std::int64_t count() {
    const std::int64_t n = i64();
    if (n < 0 || static_cast<std::size_t>(n) > bytes_.size()) throw std::runtime_error("bad count");
    return n;
  }
  std::vector<std::string> path() {
    std::vector<std::string> p(static_cast<std::size_t>(count()));
    for (auto& s : p) s = text();
    return p;
  }
  std::vector<std::int64_t> ids() {
    std::vector<std::int64_t> v(static_cast<std::size_t>(count()));
    for (auto& x : v) x = i64();
    return v;
  }
  bool at_end() const { return pos_ == bytes_.size(); }

 private:
  // The position never passes the end, because it advances only after this check; so the
  // subtraction cannot wrap, whereas pos_ + n could for a very large n. Throwing ends the walk at
  // once, since nothing after a missing byte could be read.
  void need(std::size_t n) {
    if (bytes_.size() - pos_ < n) throw std::runtime_error("truncated dump");
  }
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

// What a dump holds, field by field, as texts: every field of every
// operation (ports given by their whole record, numbers bit for bit), and
// every entry of the index. The reader below fills it from the bytes, and
// `expected` from the graph.
struct dump_seen {
  std::int64_t next_id = 0;
  std::size_t ports = 0;  // records in the port table
  // One list of labelled texts for each operation, in the order of the dump. Lists are compared
  // entry by entry, so the reader and the expectation must push the same texts in the same order.
  std::vector<std::vector<std::string>> operations;
  std::vector<std::string> index;
};

// Hexadecimal notation writes a double without rounding (1.0 is typically 0x1p+0), so two
// different finite values never give the same text. Comparing texts also lets a NaN match a NaN,
// which == on doubles would not.
std::string bits(double x) {
  char b[64];
  std::snprintf(b, sizeof b, "%a", x);
  return b;
}

// An empty list gives an empty text and a single element gets no separator; {"a", "b"} gives a/b.
std::string joined(const std::vector<std::string>& l, const char* sep = "/") {
  std::string out;
  for (std::size_t i = 0; i < l.size(); ++i) out += (i > 0 ? sep : "") + l[i];
  return out;
}

// The list 1, 2 gives "[ 1 2 ]" and an empty one "[ ]".
std::string ids_text(const std::vector<std::int64_t>& l) {
  std::string out = "[";
  for (const std::int64_t x : l) out += " " + std::to_string(x);
  return out + " ]";
}

// Both the reader and the expectation write ports through this function, so a difference between
// their texts comes from the values and not from the layout. A port o with dir 1, type int, size
// 1, cls 0, order 2, no position and period 0 gives o:1:int:1:0:2:-:0.
std::string port_text(const std::string& name, int dir, const std::string& type, std::int64_t size, int cls,
                      std::int64_t order, const std::optional<std::pair<std::int64_t, std::int64_t>>& at,
                      std::int64_t period) {
  return name + ":" + std::to_string(dir) + ":" + type + ":" + std::to_string(size) + ":" + std::to_string(cls) + ":" +
         std::to_string(order) + ":" + (at ? std::to_string(at->first) + "," + std::to_string(at->second) : "-") +
         ":" + std::to_string(period);
}

// Walks one dump from its first byte to its last and turns it into a dump_seen. An object is good
// for one call of read(), since the position, the port table and the result all accumulate in its
// members.
class dump_reader {
 public:
  explicit dump_reader(const std::string& bytes) : in(bytes) {}

  dump_seen read() {
    EXPECT_EQ(in.raw(8), std::string(Graph_dump::magic));
    EXPECT_EQ(in.u32(), Graph_dump::version);
    // Stored before anything else is read, because known() measures the ids met later against it.
    d.next_id = in.i64();
    const std::int64_t ports = in.count();
    // The whole port table is read before the operations, which name their ports by position in
    // it.
    for (std::int64_t i = 0; i < ports; ++i) ports_.push_back(port());
    d.ports = ports_.size();
    const std::int64_t operations = in.count();
    for (std::int64_t i = 0; i < operations; ++i) d.operations.push_back(operation());
    const std::int64_t entries = in.count();
    for (std::int64_t i = 0; i < entries; ++i) {
      // Each read stands in a statement of its own: the operands of + may be evaluated in either
      // order, and two reads in one expression could then swap their fields. The same holds for
      // the other texts built here from several reads.
      std::string e = joined(in.path());
      e += " " + std::to_string(in.i64());
      const std::int64_t latest = in.i64();
      EXPECT_TRUE(known(latest)) << latest;
      e += " -> " + std::to_string(latest) + " hiding " + ids_text(in.ids());
      d.index.push_back(e);
    }
    EXPECT_EQ(in.raw(8), std::string(Graph_dump::end_mark));
    // The end mark must be the very last thing: bytes left over after it mean that a field was
    // missed or that something extra was written.
    EXPECT_TRUE(in.at_end());
    return d;
  }

 private:
  // With next_id 3 the ids 0, 1 and 2 are accepted, and -1 and 3 are not.
  bool known(std::int64_t id) const { return id >= 0 && id < d.next_id; }

  std::string port() {
    const std::string name = in.text();
    const int dir = in.u8();
    EXPECT_LE(dir, 2);
    const std::string type = in.text();
    const std::int64_t size = in.i64();
    const int cls = in.u8();
    EXPECT_LE(cls, 4);
    const std::int64_t order = in.i64();
    std::optional<std::pair<std::int64_t, std::int64_t>> at;
    if (in.present()) {
      const std::int64_t x = in.i64();
      at = std::pair{x, in.i64()};
    }
    return port_text(name, dir, type, size, cls, order, at, in.i64());
  }
  // A port by its number: its whole record, "-" for none.
  std::string port_ref() {
    // The number -1 stands for no port. With three records, 0 to 2 pick a record; 3 or -2 fails
    // the test and is shown as "-", so that the table is not indexed outside its bounds.
    const std::int64_t n = in.i64();
    EXPECT_TRUE(n >= -1 && n < static_cast<std::int64_t>(ports_.size())) << n;
    return n < 0 || n >= static_cast<std::int64_t>(ports_.size()) ? "-" : ports_[static_cast<std::size_t>(n)];
  }
  std::string data() {
    const std::int64_t opn = in.i64();
    EXPECT_TRUE(known(opn)) << opn;
    return std::to_string(opn) + "." + port_ref();
  }
  std::string oref() { return in.present() ? in.text() : "-"; }
  // The variable and the value of a condition are optional independently of each other. A
  // condition on operation 4 with no port and the value 1 reads "[ 4.-=1 ]".
  std::string conditions() {
    std::string out = "[";
    const std::int64_t n = in.count();
    for (std::int64_t i = 0; i < n; ++i) {
      out += " " + (in.present() ? data() : std::string("-"));
      out += "=" + (in.present() ? std::to_string(in.i64()) : std::string("-"));
    }
    return out + " ]";
  }
  // The two ends come first, each an operation id followed by a port number, then the optional
  // condition edge, the kind, the conditions and the flag that tells whether the dependence is
  // kept.
  std::string dependence() {
    std::string out = std::to_string(in.i64());
    out += "." + port_ref();
    out += " -> " + std::to_string(in.i64());
    out += "." + port_ref();
    out += " edge " + (in.present() ? std::to_string(in.i64()) : std::string("-"));
    const int kind = in.u8();
    EXPECT_LE(kind, 4);
    out += " kind " + std::to_string(kind);
    out += " when " + conditions();
    return out + (in.boolean() ? " kept" : " dropped");
  }
  // The kind decides which fields follow. Kinds 5 and 6 carry no data, only two operators; 0 and 1
  // have data and one operator; 2 to 4 add a list of receivers, and 4 one operator more after it;
  // 7 has data and three operators. Reading one field too many or too few would shift the rest of
  // the dump.
  std::string communication() {
    const int kind = in.u8();
    EXPECT_LE(kind, 7);
    std::string out = "communication " + std::to_string(kind);
    if (kind != 5 && kind != 6) out += " " + data();
    out += " " + oref();
    if (kind >= 2 && kind <= 4) {
      const std::int64_t n = in.count();
      out += " (";
      for (std::int64_t i = 0; i < n; ++i) out += " " + oref();
      out += " )";
    }
    if (kind >= 4) out += " " + oref();
    if (kind == 7) out += " " + oref();
    return out;
  }
  // The entries must stay in step with expectation::operation, in order as well as in wording: a
  // field added to the format needs the same line at the same place in both.
  std::vector<std::string> operation() {
    std::vector<std::string> o;
    o.push_back("id " + std::to_string(in.i64()));
    o.push_back("path " + joined(in.path()));
    const int cls = in.u8();
    if (cls == 1) {
      const int algo = in.u8();
      EXPECT_LE(algo, 5);
      std::string c = "calcul " + std::to_string(algo);
      // Class 5 alone carries a range, its two bounds written as texts before the library and the
      // name.
      if (algo == 5) {
        c += " [" + in.text();
        c += ".." + in.text() + "]";
      }
      c += " " + in.text();
      o.push_back(c + "/" + in.text());
    } else if (cls == 2) {
      o.push_back(communication());
    } else if (cls == 3 || cls == 4) {
      std::string c = cls == 3 ? "wait on operator " + oref() : "wait on medium " + oref();
      c += " " + bits(in.f64());
      o.push_back(c + " " + bits(in.f64()));
    } else {
      // Any class other than 0 to 4 ends up here and fails; 0 itself has no fields of its own, so
      // the common ones follow directly.
      EXPECT_EQ(cls, 0);
      o.push_back("timer");
    }
    std::vector<std::string> args(static_cast<std::size_t>(in.count()));
    for (auto& a : args) a = in.text();
    o.push_back("arguments " + joined(args, ", "));
    std::vector<std::string> ports(static_cast<std::size_t>(in.count()));
    for (auto& x : ports) x = port_ref();
    o.push_back("ports " + joined(ports, " "));
    // Two lists one after the other, each with its own count. The side is put in front of each
    // text, so a dependence filed on the wrong side shows up as a difference.
    for (const char* side : {"arriving", "leaving"}) {
      const std::int64_t n = in.count();
      for (std::int64_t i = 0; i < n; ++i) o.push_back(std::string(side) + " " + dependence());
    }
    o.push_back("predecessors " + ids_text(in.ids()));
    o.push_back("successors " + ids_text(in.ids()));
    o.push_back("conditions " + conditions());
    o.push_back("period " + std::to_string(in.i64()));
    o.push_back("copied " + (in.present() ? std::to_string(in.i64()) : std::string("-")));
    o.push_back("copy index " + std::to_string(in.i64()));
    o.push_back("condition operations " + ids_text(in.ids()));
    o.push_back("requiring operations " + ids_text(in.ids()));
    std::string resource = "-";
    if (in.present()) {
      const int kind = in.u8();
      EXPECT_LE(kind, 1);
      resource = (kind == 0 ? "operator " : "medium ") + in.text();
    }
    o.push_back("resource " + resource);
    o.push_back("rank " + std::to_string(in.i64()));
    o.push_back("start " + bits(in.f64()));
    o.push_back("end " + (in.present() ? bits(in.f64()) : std::string("-")));
    o.push_back("last scheduled " + (in.present() ? std::to_string(in.i64()) : std::string("-")));
    o.push_back(std::string("status ") + (in.boolean() ? "true" : "false"));
    const int origin = in.u8();
    EXPECT_LE(origin, 10);
    std::string path = joined(in.path());
    o.push_back("origin " + std::to_string(origin) + " " + path + " " + in.text());
    o.push_back("group " + in.text());
    std::string lib = in.text();
    o.push_back("definition " + lib + "/" + in.text());
    o.push_back("adequation order " + std::to_string(in.i64()));
    // Three states are told apart: no value, false and true. The second byte is there only when
    // the first is 1.
    o.push_back("transient " + (in.present() ? std::string(in.boolean() ? "true" : "false") : std::string("-")));
    std::vector<std::string> phases(static_cast<std::size_t>(in.count()));
    for (auto& x : phases) {
      const int phase = in.u8();
      EXPECT_LE(phase, 3);
      x = std::to_string(phase);
    }
    o.push_back("phases " + joined(phases, " "));
    o.push_back("visit " + std::to_string(in.i64()));
    return o;
  }

  decoder in;
  dump_seen d;
  // The port records as texts, in the order of the table: the position here is the number
  // port_ref() looks up.
  std::vector<std::string> ports_;
};

// What the dump of the graph should show.
class expectation {
 public:
  // Builds from the graph in memory what the reader should find in the bytes, without using the
  // serialiser. The port count is taken only after all operations have been visited, since
  // visiting them is what fills ports_.
  dump_seen of(const adequation_graph& g) {
    dump_seen d;
    d.next_id = g.next_id;
    for (const auto [id, op] : g.operations) d.operations.push_back(operation(id, op));
    d.ports = ports_.size();
    g.index.iter([&](const Adequation_spec::path_key& k, const Adequation_spec::path_bindings& b) {
      std::vector<std::int64_t> hidden;
      // A binding without a hidden list is shown like one whose list is empty, "[ ]".
      if (b.hidden) hidden.assign(b.hidden->begin(), b.hidden->end());
      d.index.push_back(joined(k.path) + " " + std::to_string(k.copy_index) + " -> " + std::to_string(b.latest) +
                        " hiding " + ids_text(hidden));
    });
    return d;
  }

 private:
  // Each port met is noted by address, wherever it appears: among an operation's ports, in a
  // dependence, in a condition or in a communication. A null pointer gives "-", as the number -1
  // does in the reader, and is not counted.
  std::string port(const Types::int_port_ptr& p) {
    if (!p) return "-";
    ports_.insert(p.get());
    // Only a position that holds coordinates is shown; any other alternative of the variant counts
    // as no position.
    const auto* at = std::get_if<Types::Coord2d>(&p->position);
    return port_text(p->name, static_cast<int>(p->dir), p->type_name, p->dim, static_cast<int>(p->cls), p->order,
                     at ? std::optional(std::pair<std::int64_t, std::int64_t>{at->x, at->y}) : std::nullopt,
                     p->period);
  }
  std::string data(const AT::adeq_data& x) { return std::to_string(x.opn) + "." + port(x.port); }
  static std::string oref(const Types::operator_reference_ptr& r) { return r ? r->name : "-"; }
  std::string conditions(const AT::adeq_conditions& cs) {
    std::string out = "[";
    for (const AT::adeq_condition& c : cs)
      out += " " + (c.variable ? data(*c.variable) : std::string("-")) + "=" +
             (c.value ? std::to_string(*c.value) : std::string("-"));
    return out + " ]";
  }
  std::string dependence(const AT::adeq_dependence& x) {
    return std::to_string(x.source) + "." + port(x.source_port) + " -> " + std::to_string(x.destination) + "." +
           port(x.destination_port) + " edge " +
           (x.cls.condition_edge ? std::to_string(*x.cls.condition_edge) : std::string("-")) + " kind " +
           std::to_string(static_cast<int>(x.cls.kind)) + " when " + conditions(x.conditions) +
           (x.to_be_kept ? " kept" : " dropped");
  }
  std::string communication(const AT::communication_class& c) {
    // The index of the alternative in the variant is compared with the kind byte of the dump, so
    // reordering the alternatives changes the kinds and must be matched in the reader.
    std::string out = "communication " + std::to_string(c.index());
    const auto receivers = [](const std::vector<Types::operator_reference_ptr>& l) {
      std::string r = " (";
      for (const auto& x : l) r += " " + oref(x);
      return r + " )";
    };
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, AT::Write> || std::is_same_v<K, AT::Read>) {
            out += " " + data(k.data) + " " + oref(k.opr);
          } else if constexpr (std::is_same_v<K, AT::Transfer> || std::is_same_v<K, AT::Send>) {
            out += " " + data(k.data) + " " + oref(k.sender) + receivers(k.receivers);
          } else if constexpr (std::is_same_v<K, AT::Receive>) {
            out += " " + data(k.data) + " " + oref(k.sender) + receivers(k.receivers) + " " + oref(k.receiver);
          } else if constexpr (std::is_same_v<K, AT::Send_Synchro> || std::is_same_v<K, AT::Receive_Synchro>) {
            out += " " + oref(k.sender) + " " + oref(k.receiver);
          } else {
            // The alternative left over, which the reader knows as kind 7: data, the operators a
            // and b, and the one executing.
            out += " " + data(k.data) + " " + oref(k.a) + " " + oref(k.b) + " " + oref(k.executing);
          }
        },
        c);
    return out;
  }
  std::vector<std::string> operation(std::int64_t id, const AT::adeq_operation& op) {
    std::vector<std::string> o;
    o.push_back("id " + std::to_string(id));
    o.push_back("path " + joined(op.t_opn_path.get()));
    if (const auto* c = std::get_if<AT::Calcul>(&op.t_opn_class)) {
      // The index in the variant must equal the byte in the dump. As the reader expects a range
      // for 5 only, Delay has to be the alternative of index 5.
      std::string t = "calcul " + std::to_string(c->algo_class.index());
      if (const auto* delay = std::get_if<Types::Delay>(&c->algo_class))
        t += " [" + Symbolic::string_of_expression(delay->range.first) + ".." +
             Symbolic::string_of_expression(delay->range.second) + "]";
      o.push_back(t + " " + c->library + "/" + c->name);
    } else if (const auto* comm = std::get_if<AT::Communication>(&op.t_opn_class)) {
      o.push_back(communication(comm->comm));
    } else if (const auto* w = std::get_if<AT::Wait_Operator>(&op.t_opn_class)) {
      o.push_back("wait on operator " + oref(w->opr) + " " + bits(w->first_time) + " " + bits(w->second_time));
    } else if (const auto* w = std::get_if<AT::Wait_Medium>(&op.t_opn_class)) {
      o.push_back("wait on medium " + (w->medium ? w->medium->name : std::string("-")) + " " + bits(w->first_time) +
                  " " + bits(w->second_time));
    } else {
      o.push_back("timer");
    }
    std::vector<std::string> args;
    for (const auto& e : op.t_opn_arguments_values) args.push_back(Symbolic::string_of_expression(e));
    o.push_back("arguments " + joined(args, ", "));
    std::vector<std::string> ports;
    for (const auto& p : op.t_opn_ports) ports.push_back(port(p));
    o.push_back("ports " + joined(ports, " "));
    for (const auto& x : op.t_opn_pred_dependences) o.push_back("arriving " + dependence(x));
    for (const auto& x : op.t_opn_succ_dependences) o.push_back("leaving " + dependence(x));
    o.push_back("predecessors " + ids_text({op.t_opn_predecessors.begin(), op.t_opn_predecessors.end()}));
    o.push_back("successors " + ids_text({op.t_opn_successors.begin(), op.t_opn_successors.end()}));
    o.push_back("conditions " + conditions(op.t_opn_conditions));
    o.push_back("period " + std::to_string(op.t_opn_period));
    o.push_back("copied " + (op.t_opn_copied ? std::to_string(*op.t_opn_copied) : std::string("-")));
    o.push_back("copy index " + std::to_string(op.t_opn_copy_index));
    o.push_back("condition operations " + ids_text({op.t_opn_cnd_opns.begin(), op.t_opn_cnd_opns.end()}));
    o.push_back("requiring operations " + ids_text({op.t_opn_req_opns.begin(), op.t_opn_req_opns.end()}));
    std::string resource = "-";
    // An operation without a resource gives "-", which is what the last test looks for in a graph
    // that has not been scheduled.
    if (op.t_opn_operator)
      resource = (std::holds_alternative<Types::Operator>(*op.t_opn_operator) ? "operator " : "medium ") +
                 Architecture::operator_class_name(*op.t_opn_operator);
    o.push_back("resource " + resource);
    o.push_back("rank " + std::to_string(op.t_opn_rank));
    o.push_back("start " + bits(op.t_opn_esfs));
    o.push_back("end " + (op.t_opn_eefs ? bits(*op.t_opn_eefs) : std::string("-")));
    o.push_back("last scheduled " +
                (op.t_opn_last_sched_opn ? std::to_string(*op.t_opn_last_sched_opn) : std::string("-")));
    o.push_back(std::string("status ") + (op.t_opn_status ? "true" : "false"));
    o.push_back("origin " + std::to_string(static_cast<int>(op.t_opn_origin.kind)) + " " +
                joined(op.t_opn_origin.path.get()) + " " + op.t_opn_origin.detail);
    o.push_back("group " + op.t_opn_group);
    o.push_back("definition " + op.t_opn_alglib + "/" + op.t_opn_algname);
    o.push_back("adequation order " + std::to_string(op.t_opn_adeq_order));
    o.push_back("transient " + (op.t_opn_in_trans ? std::string(*op.t_opn_in_trans ? "true" : "false") : std::string("-")));
    std::vector<std::string> phases;
    for (const auto p : op.t_opn_code_phases) phases.push_back(std::to_string(static_cast<int>(p)));
    o.push_back("phases " + joined(phases, " "));
    o.push_back("visit " + std::to_string(op.t_opn_visit_status));
    return o;
  }

  // Addresses, not contents: a port shared by several operations and dependences counts once,
  // while two separate ports with equal fields count twice.
  std::set<const void*> ports_;
};

// A new expectation for each graph, so that ports of an earlier graph are not counted again.
dump_seen expected(const adequation_graph& g) { return expectation().of(g); }

class Graph_dump_test : public Cvn_fixture::Defmodel_test {
 protected:
  // The graph the heuristic would receive for the application text.
  adequation_graph graph_of_text(const std::string& text) {
    // The directory is kept in the member because a test may then run the program on the app.cvn
    // written here.
    dir = Cvn_fixture::scratch("graph_dump");
    Cvn_fixture::write_file(dir + "/app.cvn", text);
    EXPECT_FALSE(Read::open_corvane_file(dir + "/app.cvn"));
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    // Reading the file fills the current application; the conversion works on that and stores its
    // result there, and only then can the entry point be found, transformed and turned into a
    // graph.
    Application::current().napp_object = Fromalgo::convert_application(Application::current(), coords);
    return Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*Application::current().napp_object)));
  }
  adequation_graph graph_of(const std::string& fixture) { return graph_of_text(Tui_fixture::data(fixture)); }
  static void expect_reads_back(const adequation_graph& g) {
    const dump_seen d = dump_reader(Graph_dump::serialise(g)).read();
    const dump_seen e = expected(g);
    EXPECT_EQ(d.next_id, e.next_id);
    // This must stop the function and not merely report: the loop below indexes both lists with
    // the length of the first.
    ASSERT_EQ(d.operations.size(), e.operations.size());
    for (std::size_t i = 0; i < d.operations.size(); ++i) EXPECT_EQ(d.operations[i], e.operations[i]);
    EXPECT_EQ(d.index, e.index);
    EXPECT_EQ(d.index.size(), static_cast<std::size_t>(Adequation_spec::graph_length(g)));
    // Shared port records are stored once each.
    EXPECT_EQ(d.ports, e.ports);
    // Without this, a graph with no ports would satisfy the comparison above with 0 on both sides
    // and prove nothing about the table.
    EXPECT_GT(d.ports, 0u);
  }
  std::string dir;
};

TEST_F(Graph_dump_test, EveryRecordReadsBack) {
  expect_reads_back(graph_of("vision.cvn"));
}

// A scheduled graph with conditions and transfers: resources, start and
// end times, ranks, condition values and the communications' classes; and
// the fields no schedule sets, given values of their own.
TEST_F(Graph_dump_test, ScheduledGraphReadsBack) {
  adequation_graph original = graph_of_text(Tui_fixture::read_file(std::string(CORVANE_SOURCE_DIR) + "/examples/conditioned.cvn"));
  Latency_adequation::Make driver(Latency_adequation::silent_progress_box());
  // The graph is moved into the heuristic, so only g, the graph it returns, may be used from here
  // on.
  auto [g, s] = driver.adequation(std::move(original));
  std::size_t conditioned = 0, transfers = 0;
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    conditioned += AT::conditioned_operation(*op) ? 1 : 0;
    transfers += AT::is_communication(*op) ? 1 : 0;
  }
  // These two checks make sure that the example still has what this test is for. If it lost its
  // conditions or its transfers, the comparison would pass without touching their records.
  EXPECT_GT(conditioned, 0u);
  EXPECT_GT(transfers, 0u);
  // The values need not make sense as a schedule, since the graph is only written and read back.
  // The numbers differ from one another (3, 2, 4, 7), so that two of these fields exchanged in the
  // dump would be noticed.
  AT::adeq_operation& op = Adequation_spec::operation_get_mut(g, 0);
  op.t_opn_copied = 3;
  op.t_opn_copy_index = 2;
  op.t_opn_period = 4;
  op.t_opn_in_trans = true;
  op.t_opn_visit_status = 7;
  op.t_opn_cnd_opns = std::vector<adeq_id>{1, 2};
  op.t_opn_req_opns = std::vector<adeq_id>{2};
  op.t_opn_last_sched_opn = 1;
  expect_reads_back(g);
}

TEST_F(Graph_dump_test, EmptyGraphAndSpecialNumbers) {
  const adequation_graph empty = Adequation_spec::create_graph();
  const std::string bytes = Graph_dump::serialise(empty);
  // The mark of 8 bytes, the version on 4, next_id on 8, the counts of ports, operations and index
  // entries on 8 each, and the end mark of 8: 52 bytes with nothing between them.
  EXPECT_EQ(bytes.size(), 8u + 4 + 8 + 8 + 8 + 8 + 8);
  const dump_seen d = dump_reader(bytes).read();
  EXPECT_EQ(d.next_id, 0);
  EXPECT_TRUE(d.operations.empty());

  // Start times that are not plain numbers are kept bit for bit.
  adequation_graph g = graph_of("single.cvn");
  // A reference into g, so the two assignments below change the graph that is serialised next.
  AT::adeq_operation& op = Adequation_spec::operation_get_mut(g, 0);
  op.t_opn_esfs = std::numeric_limits<double>::infinity();
  op.t_opn_eefs = std::numeric_limits<double>::quiet_NaN();
  const std::string with_inf = Graph_dump::serialise(g);
  const dump_seen special = dump_reader(with_inf).read();
  // Calling front() on an empty list is undefined, so the test has to stop here if no operation
  // was read.
  ASSERT_FALSE(special.operations.empty());
  EXPECT_EQ(special.operations.front(), expected(g).operations.front());
  // The pattern of infinity is 7FF0000000000000 in hexadecimal, which gives six bytes 00, then F0
  // and 7F. It is built here without the decoder, so an error of byte order made alike in the
  // writer and the reader would still be caught.
  const std::string inf_bytes = [] {
    std::string s;
    const auto u = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity());
    for (int i = 0; i < 8; ++i) s += static_cast<char>(u >> (8 * i));
    return s;
  }();
  EXPECT_NE(with_inf.find(inf_bytes), std::string::npos);
}

// The -bing file of the program is the dump of the graph it hands to the
// heuristic: the same bytes as the dump of the graph built here.
TEST_F(Graph_dump_test, ProgramDumpsTheGraphBeforeTheHeuristic) {
  // This comes first because it also sets dir and writes app.cvn there, the file the program is
  // then run on.
  const std::string here = Graph_dump::serialise(graph_of("vision.cvn"));
  const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-bing", "app.cvn"});
  ASSERT_EQ(r.status, 0) << r;
  const std::string dumped = Cvn_fixture::read_file(dir + "/app.bing");
  // Equal bytes require that two separate processes number the operations alike and write ports
  // and index entries in the same order; an order that depended on addresses could break this.
  EXPECT_EQ(dumped, here);
  const dump_seen d = dump_reader(dumped).read();
  // No operation has been given an operator or a medium yet, which shows that the file was made
  // from the graph before scheduling and not from the result.
  for (const auto& o : d.operations) EXPECT_NE(std::find(o.begin(), o.end(), "resource -"), o.end()) << o.front();
}

}  // namespace
