// The synthetic events between windows: what each notification delivers and
// to whom, the undo step and the hooks of a change, failing listeners,
// destroyed widgets, and the view change that reaches one window only.
#include "gui/common/cor_event.hpp"

#include "common/change.hpp"
#include "common/failure.hpp"
#include "common/napp_v.hpp"
#include "common/undo_manager.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using Change::change;

class Cor_event_test : public Gui_test::Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    callbacks_at_start = Tcltk::callback_count();
    saved_mark = Cor_event::mark_modified_hook();
    saved_title = Cor_event::refresh_title_hook();
    Cor_event::install_hooks([this] { log.push_back("mark"); }, [this] { log.push_back("title"); });
  }
  void TearDown() override {
    Cor_event::install_hooks(saved_mark, saved_title);
    Gui_fixture::TearDown();
    EXPECT_EQ(Tcltk::callback_count(), callbacks_at_start);
  }

  // A new frame in the toplevel that logs "<name>:<event>" for each event
  // it is bound to.
  std::string listener(const std::string& in, const std::string& name, const std::vector<std::string>& events) {
    const std::string w = Tcltk::child(in, name);
    Tcltk::call("frame", w);
    for (const std::string& e : events)
      Cor_event::bind(w, e, [this, name, e, w](const std::string& widget) {
        EXPECT_EQ(widget, w);
        log.push_back(name + ":" + e);
      });
    return w;
  }
  // The application object, registered with the program's undo manager.
  static std::shared_ptr<Napp_v::t> registered_app() {
    auto app = Napp_v::create();
    UndoManager::register_obj(app, UndoManager::get());
    return app;
  }

  std::vector<std::string> log;
  std::size_t callbacks_at_start = 0;
  std::function<void()> saved_mark, saved_title;
};

const std::vector<std::string> all_events = {Cor_event::change_event,          Cor_event::move_event,
                                             Cor_event::viewchange_event,      Cor_event::selectionchange_event,
                                             Cor_event::undo_event,            Cor_event::close_event};

TEST_F(Cor_event_test, EventNames) {
  EXPECT_EQ(all_events, (std::vector<std::string>{"corvane_change_event", "corvane_move_event",
                                                  "corvane_viewchange_event", "corvane_selectionchange_event",
                                                  "corvane_undo_event", "corvane_close_event"}));
}

// Kind 0 goes through the mark-modified hook and records nothing; an
// undoable kind records one step labelled with it and sets the changed
// flag. Both then redraw the listeners and refresh the title, in that order.
TEST_F(Cor_event_test, ChangeDoneKindZeroAgainstAnUndoableKind) {
  listener(top, "a", {Cor_event::change_event, Cor_event::move_event});
  listener(top, "b", {Cor_event::change_event});
  const struct {
    change kind;
    std::vector<std::string> log;
    std::int64_t new_steps;
    bool changed;
  } rows[] = {
      {change::none, {"mark", "a:corvane_change_event", "b:corvane_change_event", "title"}, 0, false},
      {change::add_references, {"a:corvane_change_event", "b:corvane_change_event", "title"}, 1, true},
      {change::set_as_main, {"a:corvane_change_event", "b:corvane_change_event", "title"}, 1, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(Change::to_string(r.kind));
    auto app = registered_app();
    UndoManager::undo_manager& m = UndoManager::get();
    const std::int64_t steps = UndoManager::nb_recorded_changes(m);
    const change undo_before = UndoManager::get_undo_text(m);
    log.clear();
    Cor_event::change_done(*app, r.kind);
    EXPECT_EQ(log, r.log);
    EXPECT_EQ(UndoManager::nb_recorded_changes(m), steps + r.new_steps);
    EXPECT_EQ(UndoManager::get_undo_text(m), r.new_steps == 0 ? undo_before : r.kind);
    EXPECT_EQ(Napp_v::has_changed(*app), r.changed);
  }
}

// The other notifications: which event goes to whom, and which hooks run.
TEST_F(Cor_event_test, EachNotificationSendsItsEventAndCallsItsHooks) {
  listener(top, "a", all_events);
  listener(top, "b", {Cor_event::move_event, Cor_event::undo_event});
  const std::string c = listener(top, "c", {Cor_event::viewchange_event});
  const struct {
    std::string name;
    std::function<void()> notify;
    std::vector<std::string> log;
  } rows[] = {
      {"move", Cor_event::move_done, {"a:corvane_move_event", "b:corvane_move_event", "mark", "title"}},
      {"selection", Cor_event::selectionchange_done, {"a:corvane_selectionchange_event"}},
      {"undo", Cor_event::undo_done, {"a:corvane_undo_event", "b:corvane_undo_event", "title"}},
      {"close", Cor_event::close_done, {"a:corvane_close_event", "title"}},
      {"view change", [c] { Cor_event::viewchange_done(c); }, {"c:corvane_viewchange_event"}},
  };
  for (const auto& r : rows) {
    log.clear();
    r.notify();
    EXPECT_EQ(log, r.log) << r.name;
  }
}

// The view change reaches the one window given, though others listen too.
TEST_F(Cor_event_test, ViewChangeReachesOneOfTwoWindows) {
  std::vector<std::string> canvases;
  for (const std::string name : {"first", "second"}) {
    const std::string w = Tcltk::child(top, name);
    Tcltk::call("toplevel", w);
    canvases.push_back(listener(w, "canvas", {Cor_event::viewchange_event, Cor_event::change_event}));
  }
  Cor_event::viewchange_done(canvases[1]);
  EXPECT_EQ(log, std::vector<std::string>{"canvas:corvane_viewchange_event"});
  log.clear();
  Cor_event::send(Cor_event::viewchange_event, canvases[0]);
  Cor_event::send(Cor_event::viewchange_event, top);  // bound to nothing
  Cor_event::send(Cor_event::move_event, canvases[0]);  // not bound to this event
  EXPECT_EQ(log, std::vector<std::string>{"canvas:corvane_viewchange_event"});
  EXPECT_EQ(Cor_event::listener_count(Cor_event::viewchange_event), 2u);
}

// A failing listener is reported on standard error and stops neither the
// other listeners nor the edit that sent the event.
TEST_F(Cor_event_test, AFailingListenerStopsNothing) {
  listener(top, "a", {Cor_event::change_event});
  const std::string bad = Tcltk::child(top, "bad");
  Tcltk::call("frame", bad);
  Cor_event::bind(bad, Cor_event::change_event, [this](const std::string&) {
    log.push_back("bad");
    throw Failure("cannot redraw");
  });
  listener(top, "c", {Cor_event::change_event});
  auto app = registered_app();
  const std::string err = Gui_test::capture_stderr([&] {
    EXPECT_NO_THROW(Cor_event::change_done(*app, change::paste));
    EXPECT_NO_THROW(Cor_event::broadcast(Cor_event::change_event));
  });
  EXPECT_EQ(log, (std::vector<std::string>{"a:corvane_change_event", "bad", "c:corvane_change_event", "title",
                                           "a:corvane_change_event", "bad", "c:corvane_change_event"}));
  EXPECT_EQ(err, "Uncaught exception: Failure(\"cannot redraw\")\nUncaught exception: Failure(\"cannot redraw\")\n");
}

// A widget destroyed without unbinding receives nothing afterwards, also
// when an earlier listener of the same broadcast destroys it; rebinding
// replaces, unbinding removes.
TEST_F(Cor_event_test, DestroyedUnboundAndReboundWidgets) {
  const std::string a = listener(top, "a", {Cor_event::undo_event, Cor_event::close_event});
  const std::string b = listener(top, "b", {Cor_event::undo_event});
  const std::string c = listener(top, "c", {Cor_event::undo_event});
  EXPECT_EQ(Cor_event::listener_count(Cor_event::undo_event), 3u);
  Tcltk::destroy(b);
  EXPECT_EQ(Cor_event::listener_count(Cor_event::undo_event), 2u);
  Cor_event::broadcast(Cor_event::undo_event);
  EXPECT_EQ(log, (std::vector<std::string>{"a:corvane_undo_event", "c:corvane_undo_event"}));

  // A listener that destroys a widget later in the same broadcast.
  log.clear();
  Cor_event::bind(a, Cor_event::undo_event, [this, c](const std::string&) {
    log.push_back("a destroys c");
    Tcltk::destroy(c);
  });
  Cor_event::broadcast(Cor_event::undo_event);
  EXPECT_EQ(log, std::vector<std::string>{"a destroys c"});
  EXPECT_EQ(Cor_event::listener_count(Cor_event::undo_event), 1u);

  log.clear();
  Cor_event::unbind(a, Cor_event::undo_event);
  Cor_event::unbind(a, Cor_event::undo_event);  // harmless
  Cor_event::broadcast(Cor_event::undo_event);
  Cor_event::broadcast(Cor_event::close_event);
  EXPECT_EQ(log, std::vector<std::string>{"a:corvane_close_event"});

  // A new widget of the same path starts with no binding.
  Tcltk::destroy(a);
  listener(top, "a", {Cor_event::change_event});
  log.clear();
  Cor_event::broadcast(Cor_event::close_event);
  Cor_event::broadcast("an event nobody bound");
  EXPECT_EQ(log, std::vector<std::string>{});
  EXPECT_THROW(Cor_event::bind(".no.such.widget", Cor_event::change_event, [](const std::string&) {}),
               Invalid_argument);
}

// Until the main window installs them, the hooks fail, and so do the
// notifications that call them.
TEST_F(Cor_event_test, HooksFailUntilInstalled) {
  Cor_event::install_hooks(saved_mark, saved_title);
  listener(top, "a", {Cor_event::move_event});
  EXPECT_THROW(Cor_event::move_done(), Failure);
  EXPECT_EQ(log, std::vector<std::string>{"a:corvane_move_event"});
  EXPECT_THROW(Cor_event::close_done(), Failure);
  EXPECT_NO_THROW(Cor_event::selectionchange_done());
}

}  // namespace
