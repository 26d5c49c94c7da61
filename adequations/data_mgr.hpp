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
#pragma once

#include <cstddef>
#include <cstdint>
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

// One layer: key -> records, newest first, keys in insertion order.
class layer {
 public:
  // The records of the key, OLDEST first; null when the key is absent.
  const std::vector<data_availability>* find(const adeq_data& key) const;
  void add(const adeq_data& key, data_availability record);
  void clear();
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // (key, records oldest first), in insertion order of the keys.
  const std::vector<std::pair<adeq_data, std::vector<data_availability>>>& entries() const { return entries_; }

 private:
  struct key_hash {
    std::size_t operator()(const adeq_data& d) const;
  };
  struct key_equal {
    bool operator()(const adeq_data& a, const adeq_data& b) const;
  };
  std::vector<std::pair<adeq_data, std::vector<data_availability>>> entries_;
  std::unordered_map<adeq_data, std::size_t, key_hash, key_equal> index_;
};

struct t {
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
// The number of records of the key in the main layer (0 when absent):
// the layer only grows, so the count changes exactly when a copy is added.
std::size_t main_count(const t& m, const adeq_data& key);
// Empties the temporary layer.
void clear_tmp(t& m);
// The number of keys of the main layer.
std::int64_t nb_data(const t& m);
// Per key of the main layer, in insertion order, a line: a tab, the data
// ("/main/a.o", or "Operation_not_found"), " available on " and the names
// of the resources of its records run together. Standard output.
void print(const adequation_graph& g, const t& m);

}  // namespace Data_mgr
