#include "gui/common/cor_event.hpp"

#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/failure.hpp"
#include "common/undo_manager.hpp"
#include "gui/common/tcltk.hpp"

namespace Cor_event {

namespace {

// One event's table: widget path to its listener. A listener is shared so
// that a delivery keeps it alive while the listener unbinds itself.
using table = std::map<std::string, std::shared_ptr<const listener>, std::less<>>;

struct registry {
  std::unordered_map<std::string, table> tables;
  // The widgets whose destruction already removes their bindings.
  std::unordered_set<std::string> watched;
};

registry& reg() {
  static registry r;
  return r;
}

// The event's table, made on first use.
table& table_of(std::string_view event) { return reg().tables[std::string(event)]; }

// Forgets every binding of the widget.
void forget(const std::string& widget) {
  registry& r = reg();
  r.watched.erase(widget);
  for (auto& [name, t] : r.tables) t.erase(widget);
}

void deliver(const std::string& widget, const std::shared_ptr<const listener>& fn) {
  Tcltk::guard([&] { (*fn)(widget); });
}

// The listener of the widget for the event, if it is still bound.
std::shared_ptr<const listener> bound(std::string_view event, const std::string& widget) {
  registry& r = reg();
  auto t = r.tables.find(std::string(event));
  if (t == r.tables.end()) return nullptr;
  auto it = t->second.find(widget);
  return it == t->second.end() ? nullptr : it->second;
}

[[noreturn]] void not_installed(const char* hook) {
  throw Failure(std::string("Cor_event: the ") + hook + " hook is not installed");
}

}  // namespace

// ---------------------------------------------------------------------------
// The registry

void bind(std::string_view widget, std::string_view event, listener fn) {
  std::string w(widget);
  registry& r = reg();
  if (!r.watched.contains(w)) {
    Tcltk::on_destroy(w, [w] { forget(w); });  // Invalid_argument for no window
    r.watched.insert(w);
  }
  table_of(event)[w] = std::make_shared<const listener>(std::move(fn));
}

void unbind(std::string_view widget, std::string_view event) {
  auto it = table_of(event).find(widget);
  if (it != table_of(event).end()) table_of(event).erase(it);
}

void send(std::string_view event, std::string_view widget) {
  std::string w(widget);
  if (auto fn = bound(event, w)) deliver(w, fn);
}

void broadcast(std::string_view event) {
  registry& r = reg();
  auto t = r.tables.find(std::string(event));
  if (t == r.tables.end()) return;
  // The listeners may bind, unbind and destroy: walk a copy, and skip a
  // widget whose binding has gone or changed meanwhile.
  const std::vector<std::pair<std::string, std::shared_ptr<const listener>>> targets(t->second.begin(),
                                                                                      t->second.end());
  for (const auto& [widget, fn] : targets)
    if (bound(event, widget) == fn) deliver(widget, fn);
}

std::size_t listener_count(std::string_view event) {
  registry& r = reg();
  auto t = r.tables.find(std::string(event));
  return t == r.tables.end() ? 0 : t->second.size();
}

// ---------------------------------------------------------------------------
// The hooks

std::function<void()>& mark_modified_hook() {
  static std::function<void()> hook = [] { not_installed("mark-modified"); };
  return hook;
}

std::function<void()>& refresh_title_hook() {
  static std::function<void()> hook = [] { not_installed("refresh-title"); };
  return hook;
}

void install_hooks(std::function<void()> mark_modified, std::function<void()> refresh_title) {
  mark_modified_hook() = std::move(mark_modified);
  refresh_title_hook() = std::move(refresh_title);
}

// ---------------------------------------------------------------------------
// Notifications

void change_done(Napp_v::t& app, Change::change kind) {
  UndoManager::undo_manager& m = UndoManager::get();
  if (kind != Change::change::none) {
    UndoManager::record_step(app, m, kind);
    Napp_v::set_changed(app);
  } else {
    mark_modified_hook()();
  }
  broadcast(change_event);
  refresh_title_hook()();
}

void move_done() {
  broadcast(move_event);
  mark_modified_hook()();
  refresh_title_hook()();
}

void viewchange_done(std::string_view widget) { send(viewchange_event, widget); }

void selectionchange_done() { broadcast(selectionchange_event); }

void undo_done() {
  broadcast(undo_event);
  refresh_title_hook()();
}

void close_done() {
  broadcast(close_event);
  refresh_title_hook()();
}

}  // namespace Cor_event
