// Buffers and conditions of the output model.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_adeq.hpp"
#include "gencode/gen_common.hpp"
#include "gencode/gen_out.hpp"
#include "gencode/gen_out_index.hpp"
#include "graphs/adequationtypes_io.hpp"

namespace Gen_out {

namespace {

// Goes from the buffer to its data and on to the input model, so m must be the model that t was
// built from.
const Gen_in::data& data_of(const gencode_in& m, const bufs_table& t, key id) {
  return Gen_in::get_gcin_data(m, get_buf_data(t, id));
}

}  // namespace

// Makes one buffer per data, in the order in which the data table is visited. The buffer ids come
// from Tmap::of_list, so a data id must not be used as a buffer id; find_buf translates between
// the two.
bufs_table create_bufs(const Gen_archi::archi& a, const gencode_in& m) {
  std::vector<buf> bufs;
  m.datas.fold_visit([&](key d, const Gen_in::data&) { bufs.push_back(create_buf(a, m, d)); });
  return Tmap::of_list(std::move(bufs));
}

// The producer is resolved first because the memory is looked up from it. It is stored as an
// in-operation key, translated from the adequation id held by the data.
buf create_buf(const Gen_archi::archi& a, const gencode_in& m, key d) {
  const key producer = Gen_in::get_gcin_adeq_in_opn(m, Gen_in::get_gcin_data_prod(m, d));
  std::vector<key> consumers = Gen_in::get_gcin_data_consumers(m, d);
  const key memory = Gen_in::get_gcin_memory(a, m, producer);
  return {d, Gen_in::get_gcin_data_name(m, d), memory, producer, std::move(consumers)};
}

// Consumers are left out, so two buffers that differ only in their readers count as the same one
// in lookup_buf and get_buf_id.
bool equal_buf(const buf& a, const buf& b) {
  return a.data == b.data && a.mem == b.mem && a.prod == b.prod && a.name == b.name;
}
// The table passed in is const, so the extended table is the result; the other half of the pair
// from Tmap::add is dropped.
bufs_table add_buf(const bufs_table& t, const buf& b) { return Tmap::add(t, b).second; }
std::optional<key> lookup_buf(const bufs_table& t, const buf& b) { return Tmap::lookup(t, b, equal_buf); }
key get_buf_id(const bufs_table& t, const buf& b) {
  return Tmap::get_id(t, b, equal_buf, "Gen_out.get_buf_id :\nBuffer not found");
}
const buf& get_buf(const bufs_table& t, key id) { return Tmap::get(t, id); }
key get_buf_data(const bufs_table& t, key id) { return get_buf(t, id).data; }
const std::string& get_buf_name(const bufs_table& t, key id) { return get_buf(t, id).name; }
key get_buf_mem(const bufs_table& t, key id) { return get_buf(t, id).mem; }
key get_buf_prod(const bufs_table& t, key id) { return get_buf(t, id).prod; }
const std::vector<key>& get_buf_cons(const bufs_table& t, key id) { return get_buf(t, id).cons; }

// Type, size and alias are not copied into the buffer; these accessors read them from its data
// each time.
const std::string& get_buf_typ(const gencode_in& m, const bufs_table& t, key id) { return data_of(m, t, id).typ; }
std::int64_t get_buf_size(const gencode_in& m, const bufs_table& t, key id) { return data_of(m, t, id).size; }
const std::optional<std::string>& get_buf_alias(const gencode_in& m, const bufs_table& t, key id) {
  return data_of(m, t, id).alias;
}
// The data holds its origin as an adequation id; the result is the in-operation key, comparable
// with get_buf_prod.
key get_buf_org(const gencode_in& m, const bufs_table& t, key id) {
  return Gen_in::get_gcin_adeq_in_opn(m, data_of(m, t, id).org);
}

// Builds a whole index for a single search. In a loop, build one detail::buf_index and call
// detail::buf_of instead. Throws Failure when no buffer holds d.
key find_buf(const bufs_table& t, key d) { return detail::buf_of(detail::buf_index(t), d); }

// Compares where the values come from, not the ids, so two different buffers can be equal here.
bool equal_buf_org(const gencode_in& m, const bufs_table& t, key b1, key b2) {
  return Gen_in::equal_gcin_data_org(m, get_buf_data(t, b1), get_buf_data(t, b2));
}

// Holds one buffer per distinct origin, not every buffer of the memory. The lists for all memories
// are rebuilt on each call.
std::vector<key> get_memory_bufs(const gencode_in& m, const bufs_table& t, key mem) {
  return Gen_common::list_at(detail::memory_index::bufs_by_memory(m, t), mem);
}

out_cond create_out_cond(const bufs_table& t, const Gen_in::in_cond& c) {
  return detail::out_cond_of(detail::buf_index(t), c);
}

// Same buffer and same tested value. With conditions (b, 0) and (b, 1), this gives false while
// equal_buf_cond gives true.
bool equal_out_cond(const out_cond& a, const out_cond& b) {
  return Gen_common::equal_key(a.first, b.first) && a.second == b.second;
}

bool equal_buf_cond(const out_cond& a, const out_cond& b) { return Gen_common::equal_key(a.first, b.first); }

// Matches conditions that test the same value on buffers of the same origin and name, even when
// the buffer ids differ.
bool equal_org_out_cond(const gencode_in& m, const bufs_table& t, const out_cond& a, const out_cond& b) {
  return a.second == b.second && equal_buf_org(m, t, a.first, b.first) &&
         get_buf_name(t, a.first) == get_buf_name(t, b.first);
}

std::vector<Types::int_port_ptr> inout_ports(const gencode_in& m, key in_opn) {
  if (Gen_in::get_gcin_opn_kind(m, in_opn) != Gen_in::opn_kind::Compute) return {};
  const adeq_id id = Gen_in::get_gcin_opn_adeq(m, in_opn);
  const Adequation_spec::adequation_graph& g = Gen_in::get_gcin_adeq(m);
  std::vector<Types::int_port_ptr> out;
  for (const Types::int_port_ptr& p : Gen_adeq::get_ports(g, id))
    if (Gen_adeq::is_data_port(p, Types::direction::InOut) && Adequationtypes::is_io_port(g, id, p)) out.push_back(p);
  // Ports with the same order number keep the sequence get_ports gave them, so the result is the
  // same on each run over the same list.
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x->order < y->order; });
  return out;
}

// Finds the data that the operation reads at this port. A data can have several consumers, so
// operation, kind and port must all match; reads that are not of kind Data are passed over. The
// first match wins.
std::optional<key> data_read_at(const gencode_in& m, key in_opn, const std::string& port) {
  const adeq_id id = Gen_in::get_gcin_opn_adeq(m, in_opn);
  for (const key d : Gen_in::get_gcin_opn_data_in(m, in_opn))
    for (const Gen_in::consumer& c : Gen_in::get_gcin_data(m, d).cons)
      if (c.opn == id && c.kind == Gen_in::cons_kind::Data && c.port == port) return d;
  return std::nullopt;
}

std::optional<key> get_buf_in_place_source(const gencode_in& m, const bufs_table& t, key b) {
  return detail::in_place_source_of(m, detail::buf_index(t), b);
}

namespace detail {

// Gives the buffer whose value the producer of b reads and writes at one InOut port. If an
// operation reads data 3 and writes data 7, both at port "s", the source for the buffer of 7 is
// the buffer of 3.
std::optional<key> in_place_source_of(const gencode_in& m, const buf_index& bufs, key b) {
  const Gen_in::data& d = Gen_in::get_gcin_data(m, bufs.get(b).data);
  // A data produced by an operation other than its origin is not the direct result of an InOut
  // port, so it has no source here.
  if (d.prod != d.org) return std::nullopt;
  const key in_opn = bufs.get(b).prod;
  for (const Types::int_port_ptr& port : inout_ports(m, in_opn))
    if (port->name == d.port) {
      if (const std::optional<key> read = data_read_at(m, in_opn, port->name)) return buf_of(bufs, *read);
    }
  return std::nullopt;
}

// Follows the sources back to the first buffer of the chain; a buffer without a source is its own
// root.
key in_place_root_of(const gencode_in& m, const buf_index& bufs, key b) {
  key root = b;
  std::unordered_set<key> seen{b};
  while (const std::optional<key> further = in_place_source_of(m, bufs, root)) {
    // Ends the walk if the sources form a loop. With 1 and 2 as each other's source, a start at 1
    // stops at 2.
    if (!seen.insert(*further).second) break;
    root = *further;
  }
  return root;
}

// Maps the first buffer of each chain to the unconditional readers of its later buffers that run
// on a support other than that of the first writer.
std::unordered_map<key, std::vector<key>> far_readers_of(const gencode_in& m, const bufs_table& t, const buf_index& bufs) {
  std::unordered_map<key, std::vector<key>> out;
  std::unordered_map<key, std::unordered_set<key>> seen;
  // The first buffer of each chain buffer, kept as the walks find it: each
  // step of a long chain is walked once, not once per buffer after it.
  std::unordered_map<key, key> roots;
  // For a chain 1, 2, 3, 4 asked at 4, the walk records 4, 3 and 2 and stores 1 as the root of
  // each. A later question about 3 is answered by the first lookup.
  const auto root_of = [&](key b) {
    std::vector<key> walked;
    std::unordered_set<key> on_walk{b};
    key r = b;
    for (;;) {
      if (const auto known = roots.find(r); known != roots.end()) {
        r = known->second;
        break;
      }
      const std::optional<key> further = in_place_source_of(m, bufs, r);
      if (!further || !on_walk.insert(*further).second) break;
      walked.push_back(r);
      r = *further;
    }
    for (const key w : walked) roots[w] = r;
    return r;
  };
  t.fold_visit([&](key b, const buf& x) {
    // The first buffer of a chain has no source and is skipped, so its own readers are not
    // gathered here.
    if (!in_place_source_of(m, bufs, b)) return;
    const key root = root_of(b);
    const key writer = bufs.get(root).prod;
    const Gen_archi::support& from = Gen_in::get_gcin_opn_support(m, writer);
    // A value written by the main thread makes its writer wait for the
    // readers instead, and a Delay waits for them in its own way.
    if (std::holds_alternative<Gen_archi::Opr>(from) || Gen_in::is_gcin_delaying(m, writer)) return;
    for (const key y : x.cons) {
      const Gen_archi::support& there = Gen_in::get_gcin_opn_support(m, y);
      if (std::holds_alternative<Gen_archi::Opr>(there) || Gen_archi::equal_support(there, from)) continue;
      // A reader under a condition is left out: its condition may test a
      // value of the chain, which the writer cannot test before it writes.
      if (!Gen_in::get_gcin_opn_conds(m, y).empty()) continue;
      // An operation that reads several buffers of one chain is listed once, at the place where it
      // was first met.
      if (seen[root].insert(y).second) out[root].push_back(y);
    }
  });
  return out;
}

// True when b is changed in place, the chain starts at a delaying operation, and the producer of b
// runs on the same support as that operation.
bool changes_delay_in_place(const gencode_in& m, const buf_index& bufs, key b) {
  if (!in_place_source_of(m, bufs, b)) return false;
  const key writer = bufs.get(in_place_root_of(m, bufs, b)).prod;
  return Gen_in::is_gcin_delaying(m, writer) &&
         Gen_archi::equal_support(Gen_in::get_gcin_opn_support(m, writer),
                                  Gen_in::get_gcin_opn_support(m, bufs.get(b).prod));
}

buf_index::buf_index(const bufs_table& t) : table_(t) {
  t.iter_until([&](key k, const buf& b) {
    // If two buffers hold the same data, emplace keeps the one visited first.
    by_data_.emplace(b.data, k);
    return false;
  });
}

key buf_of(const buf_index& x, key d) {
  if (const std::optional<key> b = x.of_data(d)) return *b;
  throw Failure(Printf::sprintf("Gen_out.find_buf : \nThere is no buffer id that correspends to the data id %s",
                                Gen_common::string_key(d)));
}

out_cond out_cond_of(const buf_index& x, const Gen_in::in_cond& c) { return {buf_of(x, c.first), c.second}; }

// Counterpart of get_buf_org for callers that already have an index.
key buf_org_of(const gencode_in& m, const buf_index& bufs, key b) {
  return Gen_in::get_gcin_adeq_in_opn(m, Gen_in::get_gcin_data_org(m, bufs.get(b).data));
}

memory_index::lists memory_index::bufs_by_memory(const gencode_in& m, const bufs_table& bufs) {
  // What `Gen_in::equal_data_org` compares: the origin of a buffer's value.
  struct origin {
    adeq_id org;
    std::string name, port, typ;
    std::int64_t size, rank;
    bool operator==(const origin&) const = default;
  };
  struct origin_hash {
    // Hashes the same six fields that the equality compares, so equal origins get equal hashes, as
    // unordered_set requires.
    std::size_t operator()(const origin& o) const {
      return Gen_common::hash_values(o.org, o.name, o.port, o.typ, o.size, o.rank);
    }
  };
  lists out;
  std::unordered_map<key, std::unordered_set<origin, origin_hash>> listed;
  bufs.fold_visit([&](key k, const buf& b) {
    const Gen_in::data& d = Gen_in::get_gcin_data(m, b.data);
    // The set is kept per memory. If buffers 5 and 9 share a memory and an origin and 5 is visited
    // first, only 5 is listed; in two different memories both would be.
    if (listed[b.mem].insert(origin{d.org, d.name, d.port, d.typ, d.size, d.rank}).second) out[b.mem].push_back(k);
  });
  return out;
}

// Unlike the buffer lists, nothing is merged: each semaphore appears under its memory.
memory_index::lists memory_index::sems_by_memory(const sems_table& sems) {
  lists out;
  sems.fold_visit([&](key k, const sem& s) { out[s.mem].push_back(k); });
  return out;
}

}  // namespace detail

}  // namespace Gen_out
