// Undo and redo by whole snapshots.
//
// An undoable object (`vo`) can take a snapshot of its entire content
// (`momify`) and rebuild its content from such a snapshot (`resurect`).
// The manager keeps the latest snapshot of every registered object; after
// every undoable edit the caller records a step, which stores the object's
// snapshot from before the edit in the history and its new snapshot as the
// object's latest state. Undo and redo swap snapshots in place: a history
// entry at or below `current` holds the state of its object before its step,
// an entry above `current` the state after it, so one array serves both
// directions. A new step after undos discards the undone steps.
//
// There is one manager for the whole run (`get`, created on first use) and
// one program-wide cell holding the last undo or redo performed
// (`get_last_action`), which the definition editor reads to redraw.
//
// The save point. Every state an object takes through a step gets a
// version of its own, which travels with it through undo and redo; the
// manager remembers, per object, the version of the state that was last
// read or saved. The object differs from its file exactly when its latest
// state is another one: undoing back to the save point makes it clean
// again, redoing away from it changed, and a step recorded after undoing
// past the save point leaves the saved state out of reach until the next
// save.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/change.hpp"

namespace UndoManager {

// An immutable snapshot of a content. The manager only stores snapshots and
// hands them back; what one holds is the business of the content's codec (a
// serialised text, a deep copy that nothing else reaches, or an immutable
// image sharing its unchanged parts with earlier snapshots). `bytes` is the
// size reported by the memory footprint. The empty snapshot holds nothing.
struct snapshot {
  std::shared_ptr<const void> data;
  std::size_t bytes = 0;

  template <class T>
  static snapshot make(T value, std::size_t bytes) {
    return snapshot{std::make_shared<const T>(std::move(value)), bytes};
  }
  // The value a codec stored with make<T>.
  template <class T>
  const T& get() const {
    return *static_cast<const T*>(data.get());
  }
  bool empty() const { return data == nullptr; }
  bool operator==(const snapshot&) const = default;
};

// An undoable object. Its id is the index under which a manager registered
// it (-1 until then). Objects have identity: they are neither copied nor
// moved, and the manager shares their ownership once registered.
class vo {
 public:
  vo() = default;
  vo(const vo&) = delete;
  vo& operator=(const vo&) = delete;
  virtual ~vo() = default;

  virtual std::int64_t get_id() const { return id_; }
  virtual void set_id(std::int64_t id) { id_ = id; }

  // A snapshot of the content: everything the content reaches, with
  // sharing between its parts preserved, which later changes of the
  // content leave as it is.
  virtual snapshot momify() const = 0;
  // Replaces the content by a new value rebuilt from a snapshot (the
  // snapshot itself stays unchanged, for a later redo). Nothing outside the
  // object may keep references into the old content.
  virtual void resurect(const snapshot& s) = 0;

 private:
  std::int64_t id_ = -1;
};

// How a content type is turned into a snapshot and back: specialise this for
// the content, or pass a codec of your own to `vo_of`.
template <class Content>
struct snapshot_codec;

template <class Codec, class Content>
concept codec_for = requires(const Content& c, const snapshot& s) {
  { Codec::momify(c) } -> std::convertible_to<snapshot>;
  { Codec::resurect(s) } -> std::convertible_to<Content>;
};

// The undoable object holding a value of type Content. `get_content` must be
// called afresh after every undo or redo: `resurect` replaces the content by
// a new value (a failed `resurect` leaves the content as it was).
template <class Content, class Codec = snapshot_codec<Content>>
  requires codec_for<Codec, Content>
class vo_of final : public vo {
 public:
  explicit vo_of(Content content) : content_(std::move(content)) {}

  Content& get_content() { return content_; }
  const Content& get_content() const { return content_; }

  snapshot momify() const override { return Codec::momify(content_); }
  void resurect(const snapshot& s) override { content_ = Codec::resurect(s); }

 private:
  Content content_;
};

// The latest snapshot of an object, with the kind of the step that made it
// and its version (see the save point above). The empty state is the empty
// snapshot with kind 0 and version 0.
struct state {
  snapshot snap;
  Change::change kind = Change::change::none;
  std::uint64_t version = 0;
  bool operator==(const state&) const = default;
};

// One step of the history: the object's id and one of its states. The empty
// entry is (-1, empty state).
struct history_entry {
  std::int64_t id = -1;
  state st;
  bool operator==(const history_entry&) const = default;
};

namespace detail {
// The object that fills the free slots of a manager; every method of it is
// an internal error, since the manager only reaches slots below nb_vos.
std::shared_ptr<vo> placeholder();
inline constexpr std::size_t initial_nb_slots = 7;
inline constexpr std::size_t initial_history_length = 50;
}  // namespace detail

// The manager; a default-constructed one is a fresh manager. Invariants:
// -1 <= current < nb_recorded <= history.size(); states[i] is the latest state of object i; vos, states and saved have
// the same length, and the slots at nb_vos and above hold a placeholder
// object that fails on every use.
struct undo_manager {
  std::int64_t nb_vos = 0;
  std::vector<std::shared_ptr<vo>> vos =
      std::vector<std::shared_ptr<vo>>(detail::initial_nb_slots, detail::placeholder());
  std::vector<state> states = std::vector<state>(detail::initial_nb_slots);
  std::vector<history_entry> history = std::vector<history_entry>(detail::initial_history_length);
  std::int64_t current = -1;  // the last step that undo would revert
  std::int64_t nb_recorded = 0;
  // saved[i]: the version of object i's state at its save point.
  std::vector<std::uint64_t> saved = std::vector<std::uint64_t>(detail::initial_nb_slots);
  std::uint64_t last_version = 0;  // the versions given so far are 1 to this
};

// The last undo or redo performed, with the kind of its step.
struct action {
  enum direction { Undo, Redo };
  direction dir;
  Change::change kind;
  bool operator==(const action&) const = default;
};

// A fresh manager: no object (7 placeholder slots), an empty history of 50
// slots.
undo_manager create();
// The program's single manager, created on first call.
undo_manager& get();

// Registers the object: its id becomes the next index and its current
// snapshot its latest state, which is also its save point (an object is
// registered as it was read, or new). The history is kept: steps of objects
// registered earlier can still be undone and redone.
void register_obj(std::shared_ptr<vo> o, undo_manager& m);

// Whether the object is registered with m.
bool is_registered(const vo& o, const undo_manager& m);
// The object's latest state becomes its save point (after a save). The
// object must be registered with m (Invalid_argument("UndoManager.set_save_point")
// otherwise).
void set_save_point(const vo& o, undo_manager& m);
// Whether the object's latest state is its save point: false after a step
// away from it, true again once undo or redo has brought it back. The object
// must be registered with m (Invalid_argument("UndoManager.at_save_point")
// otherwise).
bool at_save_point(const vo& o, const undo_manager& m);

// Records a step after the object has been edited: discards the undone
// steps, keeps the object's previous state for undo and takes its new
// snapshot with the kind k. The object must be registered with m
// (Invalid_argument("UndoManager.record_step") otherwise). Callers do not
// record kind 0, the edit that is not undoable.
void record_step(vo& o, undo_manager& m, Change::change k);

// Reverts (repeats) one step and sets the last action; does nothing when
// there is no step to undo (redo). A snapshot that fails to rebuild leaves
// the manager, the object and the last action as they were.
void undo(undo_manager& m);
void redo(undo_manager& m);

// The kind of the step that undo would revert (redo would repeat); kind 0
// when there is none.
Change::change get_undo_text(const undo_manager& m);
Change::change get_redo_text(const undo_manager& m);

bool can_undo(const undo_manager& m);
bool can_redo(const undo_manager& m);

std::int64_t nb_vos(const undo_manager& m);
std::int64_t nb_recorded_changes(const undo_manager& m);

// The last undo or redo performed in this run, by any manager; absent before
// the first one.
std::optional<action> get_last_action();

// Prints on standard output the total size of the snapshots held in the
// history, followed by " bytes of storage used for undo" and a line feed.
void print_memory_footprint(const undo_manager& m);

}  // namespace UndoManager
