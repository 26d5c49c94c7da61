// Where and from when every data item is available during an adequation
// run.
//
// A data item is named by the operation that produces it and the output
// port it leaves through (`adeq_data`). Each place where a copy of it is
// available is one `data_availability` record: the operator or medium that
// holds it, the operation that holds it there (the producer itself, or the
// communication that delivered or stored it) with the port it is read
// through, and the time from which it is there.
//
// The table has two layers. The main layer holds what final placements
// produced and only grows during a run. The temporary layer holds what a
// trial placement produces, so that the transfers of one trial can reuse the
// copies the same trial made; the driver empties it before and after every
// trial. A copy delivered elsewhere is still filed under the key of its
// producer.
//
// Keys are equal when their operation ids are equal and their ports are
// equal in every field. The keys of a layer iterate in insertion order (the
// debug print shows it); the records of a key are newest first.
//
// Every key gets a small id the first time it is seen in a run, shared by
// both layers: a caller that looks the same key up again and again (the
// driver checks at every step that what a remembered trial read still
// holds) keeps the id and reads the layer by position, without hashing or
// comparing ports. Ids are found from the operation id, then the port:
// the very same port record first, then an equal one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "application/types.hpp"
#include "graphs/adequation_graph.hpp"

namespace Data_mgr {

using Adequation_spec::adeq_data;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// One place where a copy of a data item is available.
struct data_availability {
  Types::operator_class resource;  // the operator or medium holding the copy
  adeq_id operation = 0;           // the operation holding it there
  Types::int_port_ptr port;        // the port it is read through
  double time = 0.0;               // available from then on
};

// The id of a key within one manager.
using key_id = std::uint32_t;

// Key -> id, ids 0, 1, 2, ... in order of first sight.
class key_table {
 public:
  // The id of the key, made when the key is new.
  key_id id_of(const adeq_data& key);
  // The id of the key; none when it was never seen.
  std::optional<key_id> find(const adeq_data& key) const;

 private:
  // The keys of one operation are chained through `next` (index + 1 in
  // `keys_`, 0 at the end), from `head_` by operation id (or `others_` for
  // an id outside [0, max_dense)).
  struct key_entry {
    Types::int_port_ptr port;
    key_id id = 0;
    std::uint32_t next = 0;
  };
  static constexpr adeq_id max_dense = adeq_id{1} << 26;
  std::uint32_t head(adeq_id opn) const;
  std::uint32_t& head_slot(adeq_id opn);
  std::vector<std::uint32_t> head_;
  std::unordered_map<adeq_id, std::uint32_t> others_;
  std::vector<key_entry> keys_;
};

// One layer: key -> records, newest first, keys in insertion order.
class layer {
 public:
  explicit layer(std::shared_ptr<key_table> keys) : keys_(std::move(keys)) {}
  // The records of the key, OLDEST first; null when the key is absent.
  const std::vector<data_availability>* find(const adeq_data& key) const;
  const std::vector<data_availability>* find(key_id id) const {
    return id < slot_.size() && slot_[id] != 0 ? &entries_[slot_[id] - 1].second : nullptr;
  }
  // The number of records of the key (the size of `find(id)`, 0 when
  // absent), read from a table of its own: the memo of trials asks it of
  // every data item every trial read, at every step.
  std::size_t count(key_id id) const { return id < counts_.size() ? counts_[id] : 0; }
  void add(const adeq_data& key, data_availability record);
  void clear();
  std::size_t size() const { return entries_.size(); }
  // The key id of every record added, in order (emptied with the layer):
  // what changed since a position of it.
  const std::vector<key_id>& added() const { return added_; }
  bool empty() const { return entries_.empty(); }
  // (key, records oldest first), in insertion order of the keys.
  const std::vector<std::pair<adeq_data, std::vector<data_availability>>>& entries() const { return entries_; }

 private:
  std::shared_ptr<key_table> keys_;
  std::vector<std::pair<adeq_data, std::vector<data_availability>>> entries_;
  std::vector<key_id> ids_;  // of the entries
  // By key id: index + 1 in entries_, 0 when the key is absent.
  std::vector<std::uint32_t> slot_;
  std::vector<std::uint32_t> counts_;  // by key id, as slot_
  std::vector<key_id> added_;
};

struct t {
  t() : keys(std::make_shared<key_table>()), main(keys), tmp(keys) {}
  std::shared_ptr<key_table> keys;  // shared by both layers
  layer main;
  layer tmp;
};

// A manager with two empty layers.
t create();
// Records a copy in the main layer (no test for a copy already recorded).
void update_datas(t& m, const Types::operator_class& resource, const adeq_data& key, adeq_id operation,
                  const Types::int_port_ptr& port, double time);
// The same in the temporary layer.
void update_datas_tmp(t& m, const Types::operator_class& resource, const adeq_data& key, adeq_id operation,
                      const Types::int_port_ptr& port, double time);
// Every known copy of the key: the main layer's, newest first, then the
// temporary layer's, newest first, without repeats (same resource kind and
// name, same operation, ports of the same name and direction, same time;
// the first occurrence stays). Not_found when there is none.
std::vector<data_availability> find_data(const adeq_data& key, const t& m);
// The id of the key in this manager, made when the key is new; the main
// layer's records of it are then `m.main.find(id)`.
key_id id_of(t& m, const adeq_data& key);
// Empties the temporary layer.
void clear_tmp(t& m);
// The number of keys of the main layer.
std::int64_t nb_data(const t& m);
// Per key of the main layer, in insertion order, a line: a tab, the data
// ("/main/a.o", or "Operation_not_found"), " available on " and the names
// of the resources of its records run together. Standard output.
void print(const adequation_graph& g, const t& m);

}  // namespace Data_mgr
