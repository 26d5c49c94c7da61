// Where and from when every data item is available during an adequation run.
#include "adequations/data_mgr.hpp"

#include <algorithm>
#include <iostream>
#include <string>

#include "application/architecture.hpp"
#include "application/port.hpp"
#include "common/failure.hpp"
#include "graphs/adequationtypes.hpp"

namespace Data_mgr {

// ---------------------------------------------------------------------------
// Key ids

std::uint32_t key_table::head(adeq_id opn) const {
  // 0 means an empty chain, so an id past the end of `head_` is answered without growing the
  // table.
  if (opn >= 0 && opn < max_dense) {
    const auto i = static_cast<std::size_t>(opn);
    return i < head_.size() ? head_[i] : 0;
  }
  const auto it = others_.find(opn);
  return it == others_.end() ? 0 : it->second;
}

std::uint32_t& key_table::head_slot(adeq_id opn) {
  if (opn >= 0 && opn < max_dense) {
    const auto i = static_cast<std::size_t>(opn);
    // Growth at least doubles the table, and the new slots hold 0, the empty chain. With 4 slots,
    // operation 9 makes it 10 long.
    if (i >= head_.size()) head_.resize(std::max(i + 1, 2 * head_.size()), 0);
    return head_[i];
  }
  return others_[opn];
}

std::optional<key_id> key_table::find(const adeq_data& key) const {
  const std::uint32_t first = head(key.opn);
  // The same port record is what nearly every look-up holds: try it on
  // every key of the operation before comparing records field by field.
  for (std::uint32_t k = first; k != 0; k = keys_[k - 1].next)
    if (keys_[k - 1].port == key.port) return keys_[k - 1].id;
  for (std::uint32_t k = first; k != 0; k = keys_[k - 1].next)
    if (Adequationtypes::detail::port_structural_equal(keys_[k - 1].port, key.port)) return keys_[k - 1].id;
  return std::nullopt;
}

key_id key_table::id_of(const adeq_data& key) {
  if (const std::optional<key_id> known = find(key)) return *known;
  const auto id = static_cast<key_id>(keys_.size());
  std::uint32_t& first = head_slot(key.opn);
  // The new key goes to the head of its operation's chain: it takes the old head as `next`, then
  // the head becomes its index + 1. If operation 7 owns key 0 alone, its second key gets id 1 and
  // next 1, and the head becomes 2. `first` stays valid across the push because it refers into
  // another container.
  keys_.push_back({key.port, id, first});
  first = static_cast<std::uint32_t>(keys_.size());
  return id;
}

// ---------------------------------------------------------------------------
// Layers

const std::vector<data_availability>* layer::find(const adeq_data& key) const {
  // Looking up makes no id. A key seen only by the other layer has an id but no slot here, and
  // also gives null.
  const std::optional<key_id> id = keys_->find(key);
  return id ? find(*id) : nullptr;
}

// Adding a new key can move the entries, so a pointer obtained from `find` must not be kept across
// this call.
void layer::add(const adeq_data& key, data_availability record) {
  const key_id id = keys_->id_of(key);
  if (id >= slot_.size()) {
    // Ids come from the table shared by both layers, so one may lie well past this layer's slots.
    // `counts_` is resized along with `slot_`, as one id indexes both.
    slot_.resize(std::max<std::size_t>(id + 1, 2 * slot_.size()), 0);
    counts_.resize(slot_.size(), 0);
  }
  if (slot_[id] == 0) {
    // `entries_` and `ids_` grow together, and the slot receives the size after the push, which is
    // the index + 1.
    entries_.emplace_back(key, std::vector<data_availability>{});
    ids_.push_back(id);
    slot_[id] = static_cast<std::uint32_t>(entries_.size());
  }
  entries_[slot_[id] - 1].second.push_back(std::move(record));
  ++counts_[id];
  added_.push_back(id);
}

void layer::clear() {
  // Only the slots of the keys present are reset: the driver empties the
  // temporary layer before and after every trial, mostly when it is empty.
  if (entries_.empty()) return;
  // This needs `ids_`, so it comes before the lists are emptied. The key table is left alone, and
  // ids held by callers stay valid.
  for (const key_id id : ids_) slot_[id] = counts_[id] = 0;
  entries_.clear();
  ids_.clear();
  added_.clear();
}

t create() { return t{}; }

key_id id_of(t& m, const adeq_data& key) { return m.keys->id_of(key); }

void update_datas(t& m, const Types::operator_class& resource, const adeq_data& key, adeq_id operation,
                  const Types::int_port_ptr& port, double time) {
  m.main.add(key, {resource, operation, port, time});
}

void update_datas_tmp(t& m, const Types::operator_class& resource, const adeq_data& key, adeq_id operation,
                      const Types::int_port_ptr& port, double time) {
  m.tmp.add(key, {resource, operation, port, time});
}

namespace {

// Two records of one copy: same resource (kind and name), same operation,
// ports of the same name and direction, same time.
bool same_copy(const data_availability& a, const data_availability& b) {
  // Times are compared exactly: two copies that differ only slightly in time both stay.
  return Architecture::operator_equal(a.resource, b.resource) && a.operation == b.operation &&
         Port::port_equal(a.port, b.port) && a.time == b.time;
}

}  // namespace

std::vector<data_availability> find_data(const adeq_data& key, const t& m) {
  std::vector<data_availability> out;
  // The records are copied out, so the result survives later additions and the clearing of the
  // temporary layer. Main records of times 1 and 4, with a temporary repeat of the second, give 4
  // then 1.
  for (const layer* l : {&m.main, &m.tmp}) {
    const std::vector<data_availability>* records = l->find(key);
    if (records == nullptr) continue;
    for (auto it = records->rbegin(); it != records->rend(); ++it) {
      bool seen = false;
      for (const data_availability& kept : out)
        if (same_copy(kept, *it)) {
          seen = true;
          break;
        }
      if (!seen) out.push_back(*it);
    }
  }
  if (out.empty()) throw Not_found();
  return out;
}

void clear_tmp(t& m) { m.tmp.clear(); }

std::int64_t nb_data(const t& m) { return static_cast<std::int64_t>(m.main.size()); }

void print(const adequation_graph& g, const t& m) {
  for (const auto& [key, records] : m.main.entries()) {
    std::string line = "\t";
    // A key whose text cannot be built still gets its line, and the remaining keys are printed.
    try {
      line += Adequationtypes::string_of_data(g, key);
    } catch (const Exception&) {
      line += "Operation_not_found";
    }
    line += " available on ";
    // Records are stored oldest first, hence the reverse walk: a copy on A followed by one on B
    // prints "BA".
    for (auto it = records.rbegin(); it != records.rend(); ++it) line += Architecture::operator_class_name(it->resource);
    std::cout << line << '\n';
  }
  std::cout.flush();
}

}  // namespace Data_mgr
