// The data table of the input model, its queries and its index.
#include <algorithm>
#include <unordered_set>

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_common.hpp"
#include "gencode/gen_in.hpp"
#include "gencode/gen_in_index.hpp"

namespace Gen_in {

using Gen_common::string_adeq_id;

namespace {

// What `equal_data` compares.
struct data_key {
  adeq_id prod;
  adeq_id org;
  std::string name, port, typ;
  std::int64_t size, rank;
  // Members are compared one by one, so two data that differ only in alias, synchro or consumers
  // count as the same record.
  bool operator==(const data_key&) const = default;
};
struct data_key_hash {
  std::size_t operator()(const data_key& k) const {
    // Covers the same seven members as the comparison. Hashing a member that `==` ignores would
    // let equal keys land in different buckets, and duplicates would slip into the table.
    return Gen_common::hash_values(k.prod, k.org, k.name, k.port, k.typ, k.size, k.rank);
  }
};
// The braces fill the key in declaration order. Size and rank share a type, so swapping them would
// still compile and silently change which data are merged.
data_key key_of(const data& d) { return {d.prod, d.org, d.name, d.port, d.typ, d.size, d.rank}; }

// The table as it grows while the operations are visited: the records in id
// order, the id of each record by `equal_data`, and the (operation, kind) of
// the consumers each record already lists. Merging a data into it costs its
// new consumers, not the size of the table or of the consumer lists.
class staging {
 public:
  // Folds one data into the table. The first data with a given key fixes the alias and the synchro
  // flag; later ones add only consumers.
  void merge(data d) {
    // The current size is the position the record will take if the key is new, so this must run
    // before the push below. For a known key, emplace leaves the stored position as it is.
    const auto [at, fresh] = where_.emplace(key_of(d), records_.size());
    if (fresh) {
      // The consumer list starts empty even for a new record, so that the loop below filters
      // duplicates inside the first data's own list too.
      records_.push_back(data{d.prod, d.org, {}, d.name, d.port, d.typ, d.size, d.rank, d.alias, d.synchro});
      // Keeps `seen_` the same length as `records_`, since both are indexed by the same position.
      seen_.emplace_back();
    }
    // Taken only after the pushes, which may reallocate the vectors and would leave earlier
    // references dangling.
    data& kept = records_[at->second];
    auto& seen = seen_[at->second];
    // The first consumer of a pair wins, with its port, rank and condition. Merging (7, Data), (7,
    // Data), (7, Cond) into a new record keeps two consumers.
    for (consumer& c : d.cons)
      if (seen.insert({c.opn, static_cast<int>(c.kind)}).second) kept.cons.push_back(std::move(c));
  }
  // Moves the records out, so it can be called only on an expiring staging: the positions in
  // `where_` mean nothing afterwards.
  datas_table table() && { return Tmap::of_list(std::move(records_)); }

 private:
  // The standard library has no hash for pairs, so the set needs this one.
  struct seen_hash {
    std::size_t operator()(const std::pair<adeq_id, int>& p) const { return Gen_common::hash_values(p.first, p.second); }
  };
  std::vector<data> records_;
  std::unordered_map<data_key, std::size_t, data_key_hash> where_;
  // Entry i holds the pairs already listed by record i; the kind is stored as an int.
  std::vector<std::unordered_set<std::pair<adeq_id, int>, seen_hash>> seen_;
};

// "The (adeq) operation id [7] is not data consumer" and its kin.
[[noreturn]] void not_a_consumer(const char* function, adeq_id id, const char* what) {
  // Always throws, which lets the finders below end without a return after calling it.
  throw Failure(Printf::sprintf("Gen_in.%s :\nThe (adeq) operation id %s is not %s", function, string_adeq_id(id), what));
}

// Linear scan in list order. The result points into the caller's vector, so it is valid only while
// that vector lives and is not resized; null means no match.
const consumer* first_record(const std::vector<consumer>& consumers, adeq_id id, cons_kind kind) {
  for (const consumer& c : consumers)
    if (c.opn == id && c.kind == kind) return &c;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

bool equal_consumer(const consumer& a, const consumer& b) { return a.opn == b.opn && a.kind == b.kind; }

// Leaves out the producer, so data that come from the same port of the same origin but through
// different producers still match.
bool equal_data_org(const data& a, const data& b) {
  return a.org == b.org && a.name == b.name && a.port == b.port && a.typ == b.typ && a.size == b.size &&
         a.rank == b.rank;
}

bool equal_data(const data& a, const data& b) { return a.prod == b.prod && equal_data_org(a, b); }

cons_kind get_cons_kind(bool is_data) { return is_data ? cons_kind::Data : cons_kind::Cond; }

consumer create_consumer(adeq_id opn, const Types::int_port_ptr& port, std::vector<Gen_adeq::cond> cond,
                         bool is_data) {
  // A condition consumer does not use the port at all: it gets the fixed name "Unknown" and rank
  // -1. Only the data case dereferences the pointer.
  if (!is_data) return {opn, cons_kind::Cond, "Unknown", -1, std::move(cond)};
  return {opn, cons_kind::Data, port->name, port->order, std::move(cond)};
}

// `prod` is the operation that delivers the data, while `org` gives the operation and port it
// stems from. Port, type, size and rank are read from the origin port, even when the two
// operations differ.
data create_data(const adequation_graph& g, adeq_id prod, std::vector<consumer> consumers, const adeq_data& org) {
  data d;
  d.name = Gen_adeq::get_data_name(g, org);
  // The name is part of the merge key, so the prefix also keeps this data apart from one with the
  // plain name.
  if (Gen_adeq::is_shared_prod(g, prod)) d.name = "_s" + d.name;
  d.port = org.port->name;
  d.typ = org.port->type_name;
  d.size = org.port->dim;
  d.rank = org.port->order;
  d.synchro = org.port->cls == Types::port_class::Precedence_Port;
  // Reads `synchro`, so that must be set first. The alias stays empty unless the producer is a
  // delay, is itself the origin, and the port is not a precedence port.
  if (prod == org.opn && Gen_adeq::is_delay(g, prod) && !d.synchro) d.alias = Gen_adeq::get_alias_name(g, org);
  d.prod = prod;
  d.org = org.opn;
  d.cons = std::move(consumers);
  return d;
}

datas_table create_datas(const adequation_graph& g) {
  staging table;
  // The fold serves only to visit the operations: its accumulator passes through unchanged and the
  // results go into `table`.
  Gen_adeq::fold(
      [&](adeq_id op, const Adequationtypes::adeq_operation&, int acc) {
        // Gathers the data of this one operation before merging, because the test for unfed
        // outputs has to look through them.
        std::vector<data> found;
        for (const Gen_adeq::data_link& l : Gen_adeq::get_datas(g, op))
          found.push_back(create_data(g, l.prod,
                                      {create_consumer(l.cons_opn, l.cons_port, l.cons_cond,
                                                       l.kind == cons_kind::Data)},
                                      l.data));
        // An output that feeds nothing is still an argument of the call:
        // a data without consumers gives it its buffer.
        if (Gen_adeq::is_compute(g, op))
          for (const Types::int_port_ptr& port : Gen_adeq::get_opn(g, op).t_opn_ports) {
            if (!Gen_adeq::is_data_port(port, Types::direction::Out)) continue;
            // Both producer and origin must be this operation. A data that merely passes through
            // it, or starts elsewhere, does not count as feeding from this port.
            const bool fed = std::any_of(found.begin(), found.end(), [&](const data& d) {
              return d.prod == op && d.org == op && d.port == port->name;
            });
            // If an equal data turns up through another operation, the merge gives one record with
            // that one's consumers, whichever came first.
            if (!fed) found.push_back(create_data(g, op, {}, adeq_data{op, port}));
          }
        // Constants read by a condition become data produced by the constant itself, with this
        // operation as condition consumer and no condition on that consumer.
        for (const Gen_adeq::cond& c : Gen_adeq::get_conds(g, op))
          if (Gen_adeq::is_constant(g, c.first.opn))
            found.push_back(create_data(g, c.first.opn, {create_consumer(op, c.first.port, {}, false)}, c.first));
        for (data& d : found) table.merge(std::move(d));
        return acc;
      },
      g, 0);
  return std::move(table).table();
}

// ---------------------------------------------------------------------------
// Table

datas_table add_data(const datas_table& t, const data& d) { return Tmap::add(t, d).second; }
// Matches by `equal_data`, so the consumers, alias and synchro flag of `d` play no part in the
// search.
std::optional<key> lookup_data(const datas_table& t, const data& d) { return Tmap::lookup(t, d, equal_data); }
key get_data_id(const datas_table& t, const data& d) {
  return Tmap::get_id(t, d, equal_data, "Gen_in.get_data_id :\nData not found");
}
const data& get_data(const datas_table& t, key id) { return Tmap::get(t, id); }
adeq_id get_data_prod(const datas_table& t, key id) { return get_data(t, id).prod; }
adeq_id get_data_org(const datas_table& t, key id) { return get_data(t, id).org; }
const std::vector<consumer>& get_data_cons(const datas_table& t, key id) { return get_data(t, id).cons; }
const std::string& get_data_name(const datas_table& t, key id) { return get_data(t, id).name; }
const std::string& get_data_port(const datas_table& t, key id) { return get_data(t, id).port; }
const std::string& get_data_typ(const datas_table& t, key id) { return get_data(t, id).typ; }
std::int64_t get_data_size(const datas_table& t, key id) { return get_data(t, id).size; }
std::int64_t get_data_rank(const datas_table& t, key id) { return get_data(t, id).rank; }
const std::optional<std::string>& get_data_alias(const datas_table& t, key id) { return get_data(t, id).alias; }

// ---------------------------------------------------------------------------
// Queries

std::vector<adeq_id> get_data_consumers(const datas_table& t, key id) {
  // An operation that takes the data both as input and in a condition is listed twice, once per
  // kind.
  std::vector<adeq_id> out;
  for (const consumer& c : get_data_cons(t, id)) out.push_back(c.opn);
  return out;
}

// The returned reference points into `consumers`. An operation listed only as condition consumer
// does not qualify and raises the Failure.
const consumer& find_adeq_data_consumer(const std::vector<consumer>& consumers, adeq_id id) {
  if (const consumer* c = first_record(consumers, id, cons_kind::Data)) return *c;
  not_a_consumer("find_adeq_data_consumer", id, "data consumer");
}

const consumer& find_adeq_cond_consumer(const std::vector<consumer>& consumers, adeq_id id) {
  if (const consumer* c = first_record(consumers, id, cons_kind::Cond)) return *c;
  not_a_consumer("find_adeq_cond_consumer", id, "condition consumer");
}

bool is_data_consumer(const std::vector<consumer>& consumers, adeq_id id) {
  return first_record(consumers, id, cons_kind::Data) != nullptr;
}
bool is_cond_consumer(const std::vector<consumer>& consumers, adeq_id id) {
  return first_record(consumers, id, cons_kind::Cond) != nullptr;
}

std::vector<key> get_adeq_data_consumed(const datas_table& t, adeq_id id) {
  // The index is a temporary built from the whole table for this call; the list is returned by
  // value and so outlives it.
  return detail::data_index(t).consumed(id);
}
std::vector<key> get_adeq_cond_consumed(const datas_table& t, adeq_id id) {
  return detail::data_index(t).cond_consumed(id);
}
std::vector<key> get_adeq_data_produced(const datas_table& t, adeq_id id) {
  return detail::data_index(t).produced(id);
}

std::vector<key> sort_consumed_data(const datas_table& t, adeq_id id, std::vector<key> ids) {
  return detail::sort_consumed(detail::data_index(t), id, std::move(ids));
}

std::vector<key> sort_produced_data(const datas_table& t, std::vector<key> ids) {
  // Orders by the rank of the origin port, not by a consumer's rank. Ties keep their incoming
  // order: ranks 2, 0, 2 for a, b, c give b, a, c.
  std::stable_sort(ids.begin(), ids.end(), [&](key a, key b) { return get_data_rank(t, a) < get_data_rank(t, b); });
  return ids;
}

key get_adeq_data(const datas_table& t, adeq_id id, const adeq_data& org) {
  return detail::adeq_data_of(detail::data_index(t), id, org);
}

key get_adeq_sync_datas(const datas_table& t, const adeq_data& org) {
  return detail::sync_data_of(detail::data_index(t), org);
}

// ---------------------------------------------------------------------------
// The index

namespace detail {

data_index::data_index(const datas_table& t) : table_(t) {
  // Fold order for the lists; each data once per (operation, kind).
  t.fold_visit([&](key k, const data& d) {
    produced_[d.prod].push_back(k);
    for (std::size_t i = 0; i < d.cons.size(); ++i) {
      const consumer& c = d.cons[i];
      // A repeated (operation, kind) is skipped, so the first position is kept, as `first_record`
      // would choose, and the data enters that operation's list once.
      if (!records_.emplace(record_key{k, c.opn, c.kind}, i).second) continue;
      (c.kind == cons_kind::Data ? consumed_ : cond_consumed_)[c.opn].push_back(k);
    }
  });
  // Iteration order for the look-ups of the first match.
  t.iter_until([&](key k, const data& d) {
    // The order matters here: `adeq_data_of` and `sync_data_of` return the first fitting entry of
    // these lists.
    origins_[origin_key{d.org, d.port}].push_back(k);
    return false;
  });
}

// Gives the same answer as `first_record` on the data's consumers, without the scan. Only the
// position is indexed; the consumer itself is read from the table.
const consumer* data_index::record(key d, adeq_id opn, cons_kind kind) const {
  const auto it = records_.find(record_key{d, opn, kind});
  if (it == records_.end()) return nullptr;
  return &get(d).cons[it->second];
}

const std::vector<key>& data_index::of_origin(adeq_id org, const std::string& port) const {
  return Gen_common::list_at(origins_, origin_key{org, port});
}

// Among the data of the origin port, takes the first that `id` produces or consumes, whether as
// input or as condition.
key adeq_data_of(const data_index& x, adeq_id id, const adeq_data& org) {
  for (const key d : x.of_origin(org.opn, org.port->name))
    if (x.get(d).prod == id || x.record(d, id, cons_kind::Data) != nullptr ||
        x.record(d, id, cons_kind::Cond) != nullptr)
      return d;
  throw Failure(Printf::sprintf(
      "There is no data id consumed by the (adeq) operation id %s, that correspends to (adeq) data (%s, %s)",
      string_adeq_id(id), string_adeq_id(org.opn), org.port->name));
}

// Accepts only a data whose producer is the origin operation itself; consumers are not looked at.
key sync_data_of(const data_index& x, const adeq_data& org) {
  for (const key d : x.of_origin(org.opn, org.port->name))
    if (x.get(d).prod == org.opn) return d;
  throw Failure(Printf::sprintf("There is no data id correspends to (adeq) data (%s, %s)", string_adeq_id(org.opn),
                                org.port->name));
}

std::vector<key> sort_consumed(const data_index& x, adeq_id id, std::vector<key> ids) {
  // Pairs each id with its rank, so the rank is looked up once per id and not at each comparison.
  std::vector<std::pair<std::int64_t, key>> ranked;
  ranked.reserve(ids.size());
  for (const key d : ids) {
    const consumer* c = x.record(d, id, cons_kind::Data);
    // Without an indexed record, the finder scans the same consumers and raises its Failure, so an
    // id that `id` does not consume as data stops the sort.
    ranked.emplace_back(c != nullptr ? c->rank : find_adeq_data_consumer(x.get(d).cons, id).rank, d);
  }
  // Compares ranks only. Comparing whole pairs would order equal ranks by key and lose the
  // incoming order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < ranked.size(); ++i) ids[i] = ranked[i].second;
  return ids;
}

}  // namespace detail

}  // namespace Gen_in
