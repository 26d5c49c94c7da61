// Where and from when every data item is available during an adequation run.
#include "adequations/data_mgr.hpp"

#include <functional>
#include <iostream>
#include <string>

#include "application/architecture.hpp"
#include "application/port.hpp"
#include "common/failure.hpp"
#include "graphs/adequationtypes.hpp"

namespace Data_mgr {

std::size_t layer::key_hash::operator()(const adeq_data& d) const {
  const std::size_t h = std::hash<adeq_id>{}(d.opn);
  return d.port ? h ^ (std::hash<std::string>{}(d.port->name) * 31u) : h;
}

bool layer::key_equal::operator()(const adeq_data& a, const adeq_data& b) const {
  return a.opn == b.opn && Adequationtypes::detail::port_structural_equal(a.port, b.port);
}

const std::vector<data_availability>* layer::find(const adeq_data& key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void layer::add(const adeq_data& key, data_availability record) {
  const auto [it, fresh] = index_.try_emplace(key, entries_.size());
  if (fresh) entries_.emplace_back(key, std::vector<data_availability>{});
  entries_[it->second].second.push_back(std::move(record));
}

void layer::clear() {
  // Emptying an unordered map costs its bucket count: skip an empty layer,
  // which is what the driver empties before and after almost every trial.
  if (entries_.empty()) return;
  entries_.clear();
  index_.clear();
}

t create() { return t{}; }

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
  return Architecture::operator_equal(a.resource, b.resource) && a.operation == b.operation &&
         Port::port_equal(a.port, b.port) && a.time == b.time;
}

}  // namespace

std::vector<data_availability> find_data(const adeq_data& key, const t& m) {
  std::vector<data_availability> out;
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

std::size_t main_count(const t& m, const adeq_data& key) {
  const std::vector<data_availability>* records = m.main.find(key);
  return records == nullptr ? 0 : records->size();
}

void clear_tmp(t& m) { m.tmp.clear(); }

std::int64_t nb_data(const t& m) { return static_cast<std::int64_t>(m.main.size()); }

void print(const adequation_graph& g, const t& m) {
  for (const auto& [key, records] : m.main.entries()) {
    std::string line = "\t";
    try {
      line += Adequationtypes::string_of_data(g, key);
    } catch (const Exception&) {
      line += "Operation_not_found";
    }
    line += " available on ";
    for (auto it = records.rbegin(); it != records.rend(); ++it) line += Architecture::operator_class_name(it->resource);
    std::cout << line << '\n';
  }
  std::cout.flush();
}

}  // namespace Data_mgr
