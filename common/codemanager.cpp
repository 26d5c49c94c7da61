/*
 * Keeps user code in one process-wide table: a vector that fixes the order and a hash map from
 * definition id to position in it. Entries are never removed singly, so stored positions stay
 * valid until clear.
 */
#include "common/codemanager.hpp"

#include <unordered_map>

namespace CodeManager {

namespace {

struct table {
  std::vector<std::pair<std::int64_t, user_code>> entries;  // in the order entries were made
  std::unordered_map<std::int64_t, std::size_t> index;
};

table& the_table() {
  static table t;
  return t;
}

}  // namespace

user_code get_code_of_def(const Definition::definition& d) {
  const table& t = the_table();
  const auto it = t.index.find(d.header.id);
  return it == t.index.end() ? user_code() : t.entries[it->second].second;
}

void set_code_of_def(const user_code& code, const Definition::definition& d) {
  table& t = the_table();
  // A known id keeps its position, so replacing code does not change the order; a new id gets the
  // index its entry is about to take.
  const auto [it, fresh] = t.index.try_emplace(d.header.id, t.entries.size());
  if (fresh)
    t.entries.emplace_back(d.header.id, code);
  else
    t.entries[it->second].second = code;
}

void iter_codes(const std::function<void(Definition::definition&, const user_code&)>& f, const Napp::napp& app) {
  std::unordered_map<std::int64_t, Definition::definition*> by_id;
  app.defs.iter_def([&](Definition::definition& d) { by_id.emplace(d.header.id, &d); });
  // emplace keeps the first pointer for an id, so a definition from the table wins over a detached
  // one.
  for (const auto& d : app.detached) by_id.emplace(d->header.id, d.get());
  // f must not add entries or clear the table, which could invalidate this loop's iterators.
  for (const auto& [id, code] : the_table().entries)
    if (const auto it = by_id.find(id); it != by_id.end()) f(*it->second, code);
}

void iter_codes_by_id(const std::function<void(std::int64_t, const user_code&)>& f) {
  for (const auto& [id, code] : the_table().entries) f(id, code);
}

void clear() { the_table() = table(); }

}  // namespace CodeManager
