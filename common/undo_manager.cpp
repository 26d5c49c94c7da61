#include "common/undo_manager.hpp"

#include <algorithm>
#include <cstdio>

#include "common/failure.hpp"
#include "common/printf.hpp"

namespace UndoManager {

namespace {

[[noreturn]] void internal_error(std::string_view what, std::string_view where) {
  throw Failure(Printf::sprintf("Internal error [%s %s]", what, where));
}

class placeholder_vo final : public vo {
 public:
  std::int64_t get_id() const override { fail("get_id"); }
  void set_id(std::int64_t) override { fail("set_id"); }
  snapshot momify() const override { fail("momify"); }
  void resurect(const snapshot&) override { fail("resurect"); }

 private:
  [[noreturn]] static void fail(std::string_view method) {
    internal_error("free slot of the undo manager",
                   Printf::sprintf("UndoManager.placeholder.%s", method));
  }
};

std::optional<action>& last_action() {
  static std::optional<action> cell;
  return cell;
}

// A vector grown to twice its length (to at least `least` slots), new slots
// filled with `fill`.
template <class T>
void double_length(std::vector<T>& v, std::size_t least, const T& fill) {
  v.resize(std::max(2 * v.size(), least), fill);
}

// The registered object i and its latest state. The manager only holds ids
// it gave itself, so a bad one means its record was corrupted.
std::size_t registered(const undo_manager& m, std::int64_t i, std::string_view where) {
  if (i < 0 || i >= m.nb_vos || static_cast<std::size_t>(i) >= m.vos.size() ||
      static_cast<std::size_t>(i) >= m.states.size()) {
    internal_error(Printf::sprintf("object id %d", i), where);
  }
  return static_cast<std::size_t>(i);
}

std::size_t recorded(const undo_manager& m, std::int64_t step, std::string_view where) {
  if (step < 0 || step >= m.nb_recorded || static_cast<std::size_t>(step) >= m.history.size()) {
    internal_error(Printf::sprintf("step %d", step), where);
  }
  return static_cast<std::size_t>(step);
}

// Restores the state held in history[step] into its object, puts the
// object's latest state there instead and takes the object's new snapshot.
// Everything that can fail (rebuilding, snapshotting) happens before the
// manager changes.
void swap_in(undo_manager& m, std::size_t step, std::string_view where) {
  history_entry& entry = m.history[step];
  const std::size_t i = registered(m, entry.id, where);
  vo& o = *m.vos[i];
  o.resurect(entry.st.snap);
  snapshot now = o.momify();
  const Change::change kind = entry.st.kind;
  const std::uint64_t version = entry.st.version;
  entry.st = std::move(m.states[i]);
  m.states[i] = state{std::move(now), kind, version};
}

// The index of the object when m holds it (an object registered with
// another manager may carry an id that m gives to another object).
std::optional<std::size_t> held(const vo& o, const undo_manager& m) {
  const std::int64_t id = o.get_id();
  if (id < 0 || id >= m.nb_vos || static_cast<std::size_t>(id) >= m.vos.size()) return std::nullopt;
  const auto i = static_cast<std::size_t>(id);
  if (m.vos[i].get() != &o) return std::nullopt;
  return i;
}

std::size_t held_or_fail(const vo& o, const undo_manager& m, const char* where) {
  const std::optional<std::size_t> i = held(o, m);
  if (!i) throw Invalid_argument(where);
  return *i;
}

}  // namespace

namespace detail {
std::shared_ptr<vo> placeholder() {
  static const std::shared_ptr<vo> p = std::make_shared<placeholder_vo>();
  return p;
}
}  // namespace detail

undo_manager create() { return undo_manager{}; }

undo_manager& get() {
  static undo_manager m = create();
  return m;
}

void register_obj(std::shared_ptr<vo> o, undo_manager& m) {
  if (!o) throw Invalid_argument("UndoManager.register_obj");
  snapshot snap = o->momify();
  if (static_cast<std::size_t>(m.nb_vos) >= m.vos.size() ||
      static_cast<std::size_t>(m.nb_vos) >= m.states.size() ||
      static_cast<std::size_t>(m.nb_vos) >= m.saved.size()) {
    double_length(m.vos, detail::initial_nb_slots, detail::placeholder());
    double_length(m.states, detail::initial_nb_slots, state{});
    double_length(m.saved, detail::initial_nb_slots, std::uint64_t{0});
  }
  const std::size_t i = static_cast<std::size_t>(m.nb_vos);
  o->set_id(m.nb_vos);
  m.vos[i] = std::move(o);
  m.states[i] = state{std::move(snap), Change::change::none, ++m.last_version};
  m.saved[i] = m.last_version;
  ++m.nb_vos;
}

bool is_registered(const vo& o, const undo_manager& m) { return held(o, m).has_value(); }

void set_save_point(const vo& o, undo_manager& m) {
  const std::size_t i = held_or_fail(o, m, "UndoManager.set_save_point");
  m.saved[i] = m.states[i].version;
}

bool at_save_point(const vo& o, const undo_manager& m) {
  const std::size_t i = held_or_fail(o, m, "UndoManager.at_save_point");
  return m.saved[i] == m.states[i].version;
}

void record_step(vo& o, undo_manager& m, Change::change k) {
  // An object that is not registered, or registered with another manager,
  // has no latest state here to keep for undo.
  const std::size_t i = held_or_fail(o, m, "UndoManager.record_step");
  const std::int64_t id = o.get_id();
  snapshot snap = o.momify();
  if (static_cast<std::size_t>(m.nb_recorded) >= m.history.size()) {
    double_length(m.history, detail::initial_history_length, history_entry{});
  }
  // The undone steps can no longer be redone.
  for (std::int64_t s = m.current + 1; s < m.nb_recorded; ++s) {
    m.history[static_cast<std::size_t>(s)] = history_entry{};
  }
  ++m.current;
  m.nb_recorded = m.current + 1;
  m.history[static_cast<std::size_t>(m.current)] = history_entry{id, std::move(m.states[i])};
  m.states[i] = state{std::move(snap), k, ++m.last_version};
}

void undo(undo_manager& m) {
  if (!can_undo(m)) return;
  const Change::change kind = get_undo_text(m);
  swap_in(m, recorded(m, m.current, "UndoManager.undo"), "UndoManager.undo");
  --m.current;
  last_action() = action{action::Undo, kind};
}

void redo(undo_manager& m) {
  if (!can_redo(m)) return;
  const Change::change kind = get_redo_text(m);
  swap_in(m, recorded(m, m.current + 1, "UndoManager.redo"), "UndoManager.redo");
  ++m.current;
  last_action() = action{action::Redo, kind};
}

Change::change get_undo_text(const undo_manager& m) {
  if (!can_undo(m)) return Change::change::none;
  const history_entry& entry = m.history[recorded(m, m.current, "UndoManager.get_undo_text")];
  return m.states[registered(m, entry.id, "UndoManager.get_undo_text")].kind;
}

Change::change get_redo_text(const undo_manager& m) {
  // With nothing to redo the history may be full, so the entry after the
  // current one need not exist.
  if (!can_redo(m)) return Change::change::none;
  return m.history[recorded(m, m.current + 1, "UndoManager.get_redo_text")].st.kind;
}

bool can_undo(const undo_manager& m) { return m.current > -1; }
bool can_redo(const undo_manager& m) { return m.current < m.nb_recorded - 1; }

std::int64_t nb_vos(const undo_manager& m) { return m.nb_vos; }
std::int64_t nb_recorded_changes(const undo_manager& m) { return m.nb_recorded; }

std::optional<action> get_last_action() { return last_action(); }

void print_memory_footprint(const undo_manager& m) {
  std::int64_t total = 0;
  for (const history_entry& e : m.history) total += static_cast<std::int64_t>(e.st.snap.bytes);
  const std::string line = Printf::sprintf("%d bytes of storage used for undo\n", total);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace UndoManager
