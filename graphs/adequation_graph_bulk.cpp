// A whole adequation graph made at once from its records.
#include "graphs/adequation_graph_bulk.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Adequation_spec {

namespace {

// The first 32 bytes of a path's names, each name followed by a zero byte,
// then zeros, as a number whose order is that of the bytes. When no name
// holds a zero byte, two paths whose prefixes differ compare as their
// prefixes do; otherwise (or when the prefixes are equal) the names decide.
using prefix_bytes = std::array<unsigned char, 32>;

std::optional<prefix_bytes> path_prefix(const std::vector<std::string>& names) {
  prefix_bytes out{};
  std::size_t at = 0;
  for (const std::string& name : names) {
    if (name.find('\0') != std::string::npos) return std::nullopt;
    for (std::size_t i = 0; i < name.size() && at < out.size(); ++i) out[at++] = static_cast<unsigned char>(name[i]);
    if (at < out.size()) ++at;  // the zero byte that ends the name
  }
  return out;
}

struct sort_entry {
  std::optional<prefix_bytes> prefix;
  adeq_id id = 0;
};

}  // namespace

adequation_graph graph_of_records(std::size_t n, const std::function<adeq_operation&(adeq_id)>& record) {
  // The index keys, sorted once (ids sorted, then the keys made in that
  // order); the records' own paths are shared.
  std::vector<const adeq_operation*> records(n);
  for (std::size_t id = 0; id < n; ++id) records[id] = &record(static_cast<adeq_id>(id));
  // The order of `path_key_compare` (without making keys), then ids. Most
  // comparisons are settled by the first bytes of the paths, kept beside
  // the ids so that sorting a large graph does not visit the records.
  std::vector<sort_entry> entries(n);
  for (std::size_t id = 0; id < n; ++id) entries[id] = {path_prefix(records[id]->t_opn_path), static_cast<adeq_id>(id)};
  std::sort(entries.begin(), entries.end(), [&](const sort_entry& a, const sort_entry& b) {
    if (a.prefix && b.prefix && *a.prefix != *b.prefix) return *a.prefix < *b.prefix;
    const adeq_operation& x = *records[static_cast<std::size_t>(a.id)];
    const adeq_operation& y = *records[static_cast<std::size_t>(b.id)];
    const int c = path_compare{}(x.t_opn_path, y.t_opn_path);
    if (c != 0) return c < 0;
    return x.t_opn_copy_index != y.t_opn_copy_index ? x.t_opn_copy_index < y.t_opn_copy_index : a.id < b.id;
  });
  std::vector<adeq_id> sorted(n);
  for (std::size_t i = 0; i < n; ++i) sorted[i] = entries[i].id;
  std::vector<std::pair<path_key, path_bindings>> keys;
  keys.reserve(n);
  for (const adeq_id id : sorted) {
    const adeq_operation& op = *records[static_cast<std::size_t>(id)];
    keys.emplace_back(path_key{op.t_opn_path, op.t_opn_copy_index}, path_bindings{id, nullptr});
  }
  // A key given twice: adding the records one by one would refuse the
  // first record, in id order, whose key an earlier one has.
  std::optional<adeq_id> refused;
  for (std::size_t i = 0; i + 1 < keys.size(); ++i)
    if (path_key_compare{}(keys[i].first, keys[i + 1].first) == 0 &&
        (!refused || keys[i + 1].second.latest < *refused))
      refused = keys[i + 1].second.latest;
  if (refused) fail_operation_exists(record(*refused));
  adequation_graph g = create_graph();
  for (std::size_t id = 0; id < n; ++id) g.operations.set(static_cast<adeq_id>(id), std::move(record(static_cast<adeq_id>(id))));
  g.next_id = static_cast<adeq_id>(n);
  g.index = path_index::of_sorted(keys);
  return g;
}

}  // namespace Adequation_spec
