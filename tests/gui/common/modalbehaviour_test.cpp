// Modal windows: grab, focus and stacking while shown, and what comes back
// afterwards.
#include "gui/common/modalbehaviour.hpp"

#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using Gui_test::Gui_fixture;

// Opens modal dialogs and checks the grab, the focus and the stacking order during the wait and
// after it. make() builds a dialog whose OK button ends the wait, and ModalBehaviour::add_to_win
// then blocks until that happens. What a test does meanwhile has to be registered beforehand, with
// when_toplevel, when_found or a timer, and it must end the wait or the test does not go on. The
// callbacks copy what they see into local variables, which are compared after the dialog is gone.
// The last test calls wait and end_wait directly, without add_to_win.
class Modal_test : public Gui_fixture {
 protected:
  // A toplevel with an entry and an OK button that ends the wait.
  struct dialog {
    std::string top, entry, ok;
    ModalBehaviour::modal_behaviour modal;
  };
  dialog make(const std::string& parent) {
    dialog d;
    // Two dialogs can exist under the same parent, as in the test of nested waits, so the name
    // must not be a fixed one.
    d.top = Tcltk::new_child(parent, "modal");
    Tcltk::call("toplevel", d.top);
    d.modal = ModalBehaviour::create(d.top);
    d.entry = Tcltk::child(d.top, "entry");
    d.ok = Tcltk::child(d.top, "ok");
    Tcltk::call("entry", d.entry);
    // Copied out so that the button's command owns the function. A reference to d would dangle, as
    // d is a local that is returned.
    auto end = d.modal.end_wait;
    Tcltk::call("button", d.ok, "-text", "OK", "-command", Tcltk::command(d.ok, [end] { end(); }));
    Tcltk::call("pack", d.entry, d.ok);
    return d;
  }
};

TEST_F(Modal_test, GrabsAndFocusesWhileShownAndRestoresAfter) {
  std::string before = Tcltk::child(top, "before");
  Tcltk::call("entry", before);
  Tcltk::call("pack", before);
  // The window must be viewable before it can take the grab below.
  Tcltk::update();
  Tcltk::call("focus", "-force", before);
  // The grab is global here while the dialog takes a local one, so a restore that forgot the
  // status would be noticed.
  Tcltk::call("grab", "set", "-global", top);

  dialog d = make(top);
  std::string grab, status, focus;
  // The dialog exists from make() on, before it has the grab. Waiting for the window alone could
  // run the callback too early, so the condition asks for the grab as well.
  Gui_test::when_found([&] { return Tcltk::exists(d.top) && Tcltk::call("grab", "current") == d.top
                                        ? std::optional<std::string>(d.top)
                                        : std::nullopt; },
                       [&](const std::string&) {
                         grab = Tcltk::call("grab", "current");
                         status = Tcltk::call("grab", "status", d.top);
                         focus = Tcltk::call("focus");
                         Tcltk::call(d.ok, "invoke");
                       });
  ModalBehaviour::add_to_win(d.top, d.entry, d.modal);
  EXPECT_EQ(grab, d.top);
  EXPECT_EQ(status, "local");
  // The second argument of add_to_win is the widget that gets the focus.
  EXPECT_EQ(focus, d.entry);
  EXPECT_FALSE(Tcltk::exists(d.top));
  EXPECT_EQ(Tcltk::call("focus"), before);
  EXPECT_EQ(Tcltk::call("grab", "current"), top);
  EXPECT_EQ(Tcltk::call("grab", "status", top), "global");
  // A global grab holds the input of the whole display, so it is given back before the next test.
  Tcltk::call("grab", "release", top);
}

TEST_F(Modal_test, ModalFromModalGetsItsGrabBackWithItsStatus) {
  for (const char* status : {"local", "global"}) {
    dialog outer = make(top);
    std::string inner_grab, outer_grab_after, outer_status_after;
    Gui_test::when_toplevel(top, [&](const std::string&) {
      // A dialog takes a local grab by itself, so the global case has to be set up by hand, once
      // the outer dialog is on screen.
      if (std::string(status) == "global") Tcltk::call("grab", "set", "-global", outer.top);
      dialog inner = make(outer.top);
      Gui_test::when_toplevel(outer.top, [&, inner](const std::string&) {
        inner_grab = Tcltk::call("grab", "current");
        Tcltk::call(inner.ok, "invoke");
      });
      ModalBehaviour::add_to_win(inner.top, inner.entry, inner.modal);
      EXPECT_FALSE(Tcltk::exists(inner.top));
      // The inner dialog is gone and the outer one still waits, so this reads the grab that was
      // handed back and not one taken anew.
      outer_grab_after = Tcltk::call("grab", "current");
      outer_status_after = Tcltk::call("grab", "status", outer.top);
      Tcltk::call(outer.ok, "invoke");
    });
    ModalBehaviour::add_to_win(outer.top, outer.entry, outer.modal);
    // inner_grab stays empty if the innermost callback did not run, so this check keeps the next
    // one from passing for nothing.
    EXPECT_FALSE(inner_grab.empty());
    EXPECT_NE(inner_grab, outer.top);
    EXPECT_EQ(outer_grab_after, outer.top) << status;
    EXPECT_EQ(outer_status_after, status);
    EXPECT_EQ(Tcltk::call("grab", "current"), "");
  }
}

TEST_F(Modal_test, NoFocusBeforeMeansNothingToRestore) {
  Tcltk::call("focus", "-force", ".");  // the withdrawn main window: no focus widget
  dialog d = make(top);
  Gui_test::when_toplevel(top, [&](const std::string&) { Tcltk::call(d.ok, "invoke"); });
  EXPECT_NO_THROW(ModalBehaviour::add_to_win(d.top, d.entry, d.modal));
  EXPECT_FALSE(Tcltk::exists(d.top));
}

TEST_F(Modal_test, RefusedGrabStillWaits) {
  // A window that is not shown cannot be grabbed.
  dialog d = make(top);
  // Withdrawn before add_to_win is called, so that the attempt to grab meets a window that is not
  // viewable.
  Tcltk::call("wm", "withdraw", d.top);
  bool ended = false;
  // A timer presses OK here, as it does not depend on the dialog being on screen. The flag shows
  // that add_to_win was still waiting 20 ms later and did not return when the grab was refused.
  Tcltk::after(20, [&] {
    ended = true;
    Tcltk::call(d.ok, "invoke");
  });
  ModalBehaviour::add_to_win(d.top, d.entry, d.modal);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(Tcltk::exists(d.top));
}

TEST_F(Modal_test, ButtonPressInsideRaisesTheWindow) {
  dialog d = make(top);
  std::vector<std::string> before, after;
  Gui_test::when_toplevel(top, [&](const std::string&) {
    Tcltk::update();
    // Puts the test window above the dialog first; without this the click would have nothing to
    // change. The updates around it let the new order take effect before it is read.
    Tcltk::call("raise", top);
    Tcltk::update();
    // Tk lists the windows from the lowest to the highest, so back() is the one on top.
    before = Tcltk::call_list("wm", "stackorder", ".");
    // The press goes to the entry and not to the toplevel, so raising must also work for a click
    // on a child widget.
    Tcltk::call("event", "generate", d.entry, "<ButtonPress-1>", "-when", "now");
    Tcltk::update();
    after = Tcltk::call_list("wm", "stackorder", ".");
    Tcltk::call(d.ok, "invoke");
  });
  ModalBehaviour::add_to_win(d.top, d.entry, d.modal);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back(), top);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), d.top);
}

TEST_F(Modal_test, EndWaitAgainOrAfterTheWindowWentDoesNothing) {
  dialog d = make(top);
  // The dialogs call end_wait once more from a destroy binding of each widget.
  auto end = d.modal.end_wait;
  // OK ends the wait and the window is destroyed, which fires these bindings and calls end_wait
  // again while the widgets are going away. The repeated calls have to be harmless.
  Tcltk::on_destroy(d.entry, [end] { end(); });
  Tcltk::on_destroy(d.ok, [end] { end(); });
  Gui_test::when_toplevel(top, [&](const std::string&) { Tcltk::call(d.ok, "invoke"); });
  ModalBehaviour::add_to_win(d.top, d.entry, d.modal);
  EXPECT_NO_THROW(ModalBehaviour::end_wait(d.modal));
  EXPECT_NO_THROW(d.modal.wait());  // ended: returns at once
}

TEST_F(Modal_test, WindowClosedByTheWindowManagerEndsTheWait) {
  dialog d = make(top);
  // No button is pressed here, so the closing of the window itself must end the wait and release
  // the grab.
  Gui_test::when_toplevel(top, [](const std::string& w) { Gui_test::wm_close(w); });
  ModalBehaviour::add_to_win(d.top, d.entry, d.modal);
  EXPECT_FALSE(Tcltk::exists(d.top));
  EXPECT_EQ(Tcltk::call("grab", "current"), "");
}

}  // namespace

namespace {

// While a wait runs, its window is the innermost wait; a wait inside it
// takes over until it ends; afterwards there is none.
TEST_F(Modal_test, InnermostWaitFollowsNestedWaits) {
  EXPECT_EQ(ModalBehaviour::innermost_wait(), std::nullopt);
  dialog outer = make(top);
  dialog inner = make(top);
  std::vector<std::optional<std::string>> seen;
  // Both dialogs exist already, so the condition holds at the first look. The callback therefore
  // runs as soon as the outer wait below handles events.
  Gui_test::when_found([&] { return std::optional<std::string>(outer.top); },
                       [&](const std::string&) {
                         seen.push_back(ModalBehaviour::innermost_wait());
                         // Registered just before the inner wait starts, so that its callback runs
                         // within that wait and sees the inner window.
                         Gui_test::when_found([&] { return std::optional<std::string>(inner.top); },
                                              [&](const std::string&) {
                                                seen.push_back(ModalBehaviour::innermost_wait());
                                                inner.modal.end_wait();
                                              });
                         inner.modal.wait();
                         seen.push_back(ModalBehaviour::innermost_wait());
                         outer.modal.end_wait();
                       });
  outer.modal.wait();
  // The three readings are taken before, during and after the inner wait, so the outer window must
  // appear again as the third.
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{outer.top, inner.top, outer.top}));
  EXPECT_EQ(ModalBehaviour::innermost_wait(), std::nullopt);
  // wait() by itself does not destroy the window as add_to_win does, so the test removes both.
  Tcltk::destroy(outer.top);
  Tcltk::destroy(inner.top);
}

}  // namespace
