// Look-up indexes over the tables of the input model (internal to the
// generator).
//
// The rules of the model find things by scanning a whole table ("the first
// data, in iteration order, whose ..."; "the data having a consumer record
// for ..."). Made once per operation, such scans would make the model
// quadratic in the size of the graph, so the model builds these indexes
// once per table and answers from them. Each index is built by walking the
// table in the order the rule names (iteration order for "first", fold order
// for the lists), so it gives exactly what the scan would.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gencode/gen_common.hpp"
#include "gencode/gen_in.hpp"

namespace Gen_in::detail {

// The data of a table by consuming and producing operation and by origin.
class data_index {
 public:
  explicit data_index(const datas_table& t);

  const datas_table& table() const { return table_; }
  // The data of the id (Not_found when absent), in constant time.
  const data& get(key d) const { return by_key_.at(d); }
  // Fold order, one entry per data; empty when none.
  const std::vector<key>& consumed(adeq_id id) const { return Gen_common::list_at(consumed_, id); }
  const std::vector<key>& cond_consumed(adeq_id id) const { return Gen_common::list_at(cond_consumed_, id); }
  const std::vector<key>& produced(adeq_id id) const { return Gen_common::list_at(produced_, id); }
  // The first consumer record of (operation, kind) in the data; null when
  // the data has none (or is absent).
  const consumer* record(key d, adeq_id opn, cons_kind kind) const;
  // The data of origin (org, port name), iteration order.
  const std::vector<key>& of_origin(adeq_id org, const std::string& port) const;

 private:
  struct record_key {
    key data;
    adeq_id opn;
    cons_kind kind;
    bool operator==(const record_key&) const = default;
  };
  struct record_hash {
    std::size_t operator()(const record_key& k) const {
      return Gen_common::hash_values(k.data, k.opn, static_cast<int>(k.kind));
    }
  };
  struct origin_key {
    adeq_id org;
    std::string port;
    bool operator==(const origin_key&) const = default;
  };
  struct origin_hash {
    std::size_t operator()(const origin_key& k) const { return Gen_common::hash_values(k.org, k.port); }
  };
  using lists = std::unordered_map<adeq_id, std::vector<key>>;

  datas_table table_;
  Gen_common::records_by_key<data> by_key_{table_};
  lists consumed_, cond_consumed_, produced_;
  std::unordered_map<record_key, std::size_t, record_hash> records_;  // position in `cons`
  std::unordered_map<origin_key, std::vector<key>, origin_hash> origins_;
};

// The in-operations of a table by operation, by the operation a wait stands
// for, and by support.
class opn_index {
 public:
  explicit opn_index(const in_opns_table& t);

  const in_opns_table& table() const { return table_; }
  // The in-operation of the id (Not_found when absent), in constant time.
  const in_opn& get(key id) const { return by_key_.at(id); }
  // First in iteration order.
  std::optional<key> by_adeq(adeq_id id) const { return Gen_common::find_value(by_adeq_, id); }
  std::optional<key> by_loop(adeq_id id) const { return Gen_common::find_value(by_loop_, id); }
  // Fold order; empty when none.
  const std::vector<key>& on_support(const Gen_archi::support& s) const {
    return Gen_common::list_at(by_support_, s);
  }

 private:
  in_opns_table table_;
  Gen_common::records_by_key<in_opn> by_key_{table_};
  std::unordered_map<adeq_id, key> by_adeq_, by_loop_;
  std::unordered_map<Gen_archi::support, std::vector<key>, Gen_archi::support_hash, Gen_archi::support_equal>
      by_support_;
};

struct in_index {
  data_index datas;
  opn_index opns;
};

// The rules of the model on indexes; the public functions of the same names
// apply them to an index of their table.
key adeq_data_of(const data_index& x, adeq_id id, const adeq_data& org);
key sync_data_of(const data_index& x, const adeq_data& org);
std::vector<key> sort_consumed(const data_index& x, adeq_id id, std::vector<key> ids);
key in_opn_of(const opn_index& x, adeq_id id);
std::vector<key> consumers_of(const data_index& datas, const opn_index& opns, key d);
in_opn in_opn_of_operation(const Gen_archi::archi& a, const data_index& datas, const adequation_graph& g,
                           adeq_id id);
args args_of(const Gen_archi::archi& a, const data_index& datas, const adequation_graph& g, adeq_id id);
in_cond in_cond_of(const data_index& datas, adeq_id id, const Gen_adeq::cond& c);
std::vector<in_cond> cond_cons_of(const data_index& datas, adeq_id id, key d);
in_opns_table in_opns_of(const Gen_archi::archi& a, const data_index& datas, const adequation_graph& g);
std::vector<key> consumed_datas_of(const data_index& datas, adeq_id id);
in_opns_table with_waits(const Gen_archi::archi& a, const opn_index& opns);

}  // namespace Gen_in::detail
