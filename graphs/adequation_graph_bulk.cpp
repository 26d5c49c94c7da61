// A whole adequation graph made at once from its records.
#include "graphs/adequation_graph_bulk.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace Adequation_spec {

adequation_graph graph_of_records(std::size_t n, const std::function<adeq_operation&(adeq_id)>& record) {
  // The index keys, sorted once; the records' own paths are shared.
  std::vector<std::pair<path_key, path_bindings>> keys;
  keys.reserve(n);
  for (std::size_t id = 0; id < n; ++id) {
    const adeq_operation& op = record(static_cast<adeq_id>(id));
    keys.emplace_back(path_key{op.t_opn_path, op.t_opn_copy_index}, path_bindings{static_cast<adeq_id>(id), nullptr});
  }
  const auto less = [](const auto& a, const auto& b) { return path_key_compare{}(a.first, b.first) < 0; };
  std::sort(keys.begin(), keys.end(), less);
  // A key given twice: adding the records one by one would refuse the
  // second record of a key, the first such record in id order.
  std::optional<adeq_id> refused;
  for (std::size_t i = 0; i + 1 < keys.size();) {
    std::size_t j = i + 1;
    adeq_id first = keys[i].second.latest, second = -1;
    for (; j < keys.size() && path_key_compare{}(keys[i].first, keys[j].first) == 0; ++j) {
      const adeq_id id = keys[j].second.latest;
      if (id < first) {
        second = first;
        first = id;
      } else if (second < 0 || id < second) {
        second = id;
      }
    }
    if (second >= 0 && (!refused || second < *refused)) refused = second;
    i = j;
  }
  if (refused) fail_operation_exists(record(*refused));
  adequation_graph g = create_graph();
  for (std::size_t id = 0; id < n; ++id) g.operations.set(static_cast<adeq_id>(id), std::move(record(static_cast<adeq_id>(id))));
  g.next_id = static_cast<adeq_id>(n);
  g.index = path_index::of_sorted(keys);
  return g;
}

}  // namespace Adequation_spec
