// A list of shared records with an index by key.
//
// The definitions, architectures and operation groups of an application are
// kept in an order that shows in files and editors (newest first, or in
// order of creation), and are looked up by key ((library, name), or name)
// for every item a file defines or uses. The records live in a linked list in
// their order, beside a hash index from each key to the positions of the
// records of that key, in list order; so a lookup takes the first match in
// list order, as a walk over the list would, in constant time, and adding or
// removing a record is constant time as well (plus the few records sharing
// its key).
//
// A record's key is read when it is added and when it is removed: it must
// not change while the record is listed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Indexed_list {

template <class Ptr, class Key, class Key_of, class Hash = std::hash<Key>>
class list {
  using container = std::list<Ptr>;

 public:
  list() = default;
  // A copy indexes its own records (the index holds positions in its list).
  list(const list& other) {
    for (const auto& p : other.items_) push_back(p);
  }
  list& operator=(const list& other) {
    if (this != &other) {
      clear();
      for (const auto& p : other.items_) push_back(p);
    }
    return *this;
  }
  // Moving keeps the positions valid: the nodes move with them.
  list(list&&) noexcept = default;
  list& operator=(list&&) noexcept = default;

  using value_type = Ptr;
  using const_iterator = typename container::const_iterator;
  using const_reverse_iterator = typename container::const_reverse_iterator;

  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const_reverse_iterator rbegin() const { return items_.rbegin(); }
  const_reverse_iterator rend() const { return items_.rend(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const Ptr& front() const { return items_.front(); }
  const Ptr& back() const { return items_.back(); }

  // The first record of the key in list order; null when none.
  Ptr find(const Key& key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? Ptr{} : *it->second.front();
  }
  bool contains(const Key& key) const { return index_.count(key) != 0; }
  // The records of the key, in list order.
  std::vector<Ptr> find_all(const Key& key) const {
    std::vector<Ptr> out;
    if (const auto it = index_.find(key); it != index_.end())
      for (const auto& pos : it->second) out.push_back(*pos);
    return out;
  }

  void push_front(Ptr p) {
    items_.push_front(std::move(p));
    auto& positions = index_[Key_of{}(items_.front())];
    positions.insert(positions.begin(), items_.begin());
  }
  void push_back(Ptr p) {
    items_.push_back(std::move(p));
    index_[Key_of{}(items_.back())].push_back(std::prev(items_.end()));
  }

  // Removes the records of the key for which pred holds; returns them in
  // list order.
  template <class Pred>
  std::vector<Ptr> remove_if(const Key& key, Pred pred) {
    std::vector<Ptr> removed;
    const auto it = index_.find(key);
    if (it == index_.end()) return removed;
    std::erase_if(it->second, [&](const iterator& pos) {
      if (!pred(*pos)) return false;
      removed.push_back(std::move(*pos));
      items_.erase(pos);
      return true;
    });
    if (it->second.empty()) index_.erase(it);
    return removed;
  }
  // Removes every record of the key.
  std::vector<Ptr> remove(const Key& key) {
    return remove_if(key, [](const Ptr&) { return true; });
  }

  void clear() {
    index_.clear();
    items_.clear();
  }

  // Whether the index holds exactly the records of the list, each under its
  // key, in list order (a check for tests).
  bool index_agrees() const {
    std::unordered_map<Key, std::vector<const Ptr*>, Hash> walked;
    for (const auto& p : items_) walked[Key_of{}(p)].push_back(&p);
    if (walked.size() != index_.size()) return false;
    for (const auto& [key, positions] : index_) {
      const auto w = walked.find(key);
      if (w == walked.end() || w->second.size() != positions.size()) return false;
      for (std::size_t i = 0; i < positions.size(); ++i)
        if (w->second[i] != &*positions[i]) return false;
    }
    return true;
  }

  // The same records in the same order.
  friend bool operator==(const list& a, const list& b) { return a.items_ == b.items_; }

 private:
  using iterator = typename container::iterator;
  container items_;
  std::unordered_map<Key, std::vector<iterator>, Hash> index_;  // positions of each key, in list order
};

}  // namespace Indexed_list
