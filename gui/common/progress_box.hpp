// The progress window of an interactive adequation, and the progress box
// the adequation drivers of the interactive program report through.
//
// The window, titled "Corvane", shows how many operations have been placed
// out of how many, the elapsed and the estimated remaining time, and a bar.
// The drivers call `create` with the number of operations before the run,
// `tick` after each operation placed, and `close` only when a failure ends
// the run early. The window removes itself at the tick that reaches the
// total while the box's auto-close flag is set ("Keep progress box at end"
// of the main window clears it); otherwise, or when the run ticks fewer
// times than it announced, the user closes it.
//
// A tick redraws only every `step` ticks (about a hundred redraws per run
// whatever its size) and at the last one, and makes no Tcl call otherwise.
// A redraw sets the texts and the bar; Tk draws them and handles the
// pending events (so that the rest of the interface stays drawn and
// responsive during the heuristic) at the last tick, and at a redraw when
// `update_interval` has passed since it last did: an update waits for the
// X server to draw and costs a millisecond or more, too much to pay a
// hundred times in a run of a fraction of a second, while ten updates a
// second keep the window moving and the interface answering.
// When the user has closed the window through the window manager, the run
// goes on and the ticks count without drawing anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "adequations/latency_adequation.hpp"

namespace Progress_box {

// The least time between two updates of Tk by the redraws, in seconds.
inline constexpr double default_update_interval = 0.1;

// One progress window and its count; times in seconds on a clock that only
// goes forward.
struct progress_handle {
  std::int64_t total = 0;   // the operation count given to `create`
  std::int64_t step = 1;    // redraw interval in ticks: 1 below 100, else total / 100
  std::int64_t done = 0;    // ticks received so far
  std::string window;       // the toplevel
  std::string value_label;  // the label the redraws rewrite
  std::string bar;          // the frame whose width shows the ratio
  double full_width = 0.0;  // the bar's width at 100 %, in pixels
  double start = 0.0;       // when the window was made, in seconds
  double last_update = 0.0;  // when Tk last drew and handled events
  double update_interval = default_update_interval;
};
using handle = std::shared_ptr<progress_handle>;

// Opens the window for a run of `total` operations, child of the main
// window; the handle counts from 0.
handle create(std::int64_t total);
// Counts one operation; redraws when the count is a multiple of the step
// or equals the total; at the total, removes the window when the box's
// auto-close flag is set.
void tick(const handle& h);
// Removes the window (nothing when it is gone already).
void close(const handle& h);

// "H:MM:SS" of a number of whole seconds (3725 gives "1:02:05"; the hours
// may exceed 24). A negative number gives "0:00:00".
std::string hms_of_s(std::int64_t s);
// "0" put in front of a one-character text; any other text unchanged.
std::string norm(std::string_view text);

// The program's progress box over this window (`create`, `tick` and
// `close` above on a handle held in std::any), with its auto-close flag,
// initially true, shared by every copy of the box. `tick` reads the flag at
// each call, so a change acts from the next tick on.
const Latency_adequation::progress_box& box();

}  // namespace Progress_box
