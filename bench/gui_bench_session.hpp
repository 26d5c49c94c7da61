// What the benchmarks of the interactive program share: the model's hooks
// filled as the program's start-up fills them, and a private virtual
// display with Tk and a main window, made at the first GUI run.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "application/algorithm.hpp"
#include "common/definition.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/main/ihm_ctk.hpp"
#include "tests/support/virtual_display.hpp"

namespace Gui_bench {

inline void init_units() {
  static const bool done = [] {
    Definition::init();
    Algorithm::init();
    return true;
  }();
  (void)done;
}

// No main window (`records` empty) when no display could be started.
struct gui_session {
  Test_support::virtual_display display;
  std::unique_ptr<Ihm_ctk::main_records> records;
  explicit gui_session(const std::string& name) : display(name) {
    init_units();
    if (display.name().empty()) return;
    Tcltk::open("corvane");
    Tcltk::call("wm", "withdraw", ".");
    Tcltk::call("toplevel", ".bench");
    Ihm_ctk::make_drivers();
    records = Ihm_ctk::top_win_create_with_args(".bench", {std::nullopt, "", std::nullopt});
  }
  ~gui_session() {
    records.reset();
    Tcltk::close();
  }
};

// Answers OK, every 50 ms, the message boxes shown under `parent` (the
// main window's frame) until `stop` is set: a run that reports something in
// a box waits for its answer, as a user would answer it. The planted
// applications leave the outputs of their sinks unconnected, which the
// adequation reports in such a box before it goes on.
inline void answer_message_boxes(const std::string& parent, std::shared_ptr<bool> stop) {
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [parent, stop, weak = std::weak_ptr(poll)] {
    if (*stop || !Tcltk::exists(parent)) return;
    for (const auto& w : Tcltk::children(parent)) {
      const std::string ok = w + ".b.ok";
      if (Tcltk::exists(ok) && Tcltk::call("winfo", "toplevel", w) == w) Tcltk::call(ok, "invoke");
    }
    if (auto self = weak.lock()) Tcltk::after(50, [self] { (*self)(); });
  };
  auto holder = poll;
  Tcltk::after(50, [holder] { (*holder)(); });
}

}  // namespace Gui_bench
