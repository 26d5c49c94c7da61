/*
 * Shows a window with the count, elapsed time, estimated remaining time and a bar for a long
 * computation, driven by ticks. The computation reaches it through the function table from box(),
 * which passes the shared record around inside a std::any. Creation builds the widgets and starts
 * the clock; ticks then count in the record, and only some of them redraw. There is no thread or
 * timer: the window handles events only when a redraw runs the Tk event loop.
 */
#include "gui/common/progress_box.hpp"

#include <any>
#include <chrono>
#include <cstdio>

#include "common/i18n.hpp"
#include "gui/common/tcltk.hpp"

namespace Progress_box {

namespace {

// Seconds on a clock that only goes forward, for the elapsed time.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string count_line(std::int64_t percent, std::int64_t done, std::int64_t total) {
  return std::to_string(percent) + "% (" + std::to_string(done) + "/" + std::to_string(total) + ")";
}

// The window a little wider than Tk made it, so that the longest count
// fits as it grows, and of a fixed size from then on.
void fix_size(const std::string& top) {
  // Tk computes the requested size when idle; read earlier, the geometry would not yet reflect the
  // packed labels.
  Tcltk::update_idletasks();
  int width = 0, height = 0;
  const std::string geometry = Tcltk::call("wm", "geometry", top);
  // The position after the size is ignored: "200x80+10+20" gives 200 and 80, and the window
  // becomes 250x80.
  if (std::sscanf(geometry.c_str(), "%dx%d", &width, &height) == 2)
    Tcltk::call("wm", "geometry", top, std::to_string(width + 50) + "x" + std::to_string(height));
  else
    Tcltk::call("wm", "geometry", top, "100x100");
  Tcltk::call("wm", "resizable", top, 0, 0);
  Tcltk::update_idletasks();
}

void redraw(progress_handle& h, bool last) {
  // The user may have closed the window; the run goes on counting without drawing.
  if (!Tcltk::exists(h.window)) return;
  // A run that ticks past its total keeps showing 100 % or more; no count
  // shows less than nothing left.
  const double ratio = h.total > 0 ? static_cast<double>(h.done) / static_cast<double>(h.total) : 1.0;
  const double time = now();
  const double elapsed = time - h.start;
  // Average time per tick so far times the ticks left: 50 of 200 done in 10 s gives 0.2 * 150 = 30
  // s. It needs done > 0, which tick ensures by counting before it redraws.
  double remaining = elapsed / static_cast<double>(h.done) * static_cast<double>(h.total - h.done);
  if (remaining < 0.0) remaining = 0.0;
  // The percentage in integers: 100 * (29.0 / 50) is a hair below 58.
  const std::int64_t percent = h.total > 0 ? h.done * 100 / h.total : 100;
  const std::string text = count_line(percent, h.done, h.total) + "\n" +
                           hms_of_s(static_cast<std::int64_t>(elapsed)) + "\n" +
                           hms_of_s(static_cast<std::int64_t>(remaining + 1.0));
  Tcltk::call(h.value_label, "configure", "-text", text);
  Tcltk::call(h.bar, "configure", "-width", static_cast<std::int64_t>(ratio * h.full_width));
  // Event handling is rationed by time since it slows the run, but the last state is always shown.
  // Handlers for user input can run inside this call.
  if (last || time - h.last_update >= h.update_interval) {
    Tcltk::update();
    h.last_update = now();
  }
}

}  // namespace

handle create(std::int64_t total) {
  auto h = std::make_shared<progress_handle>();
  h->total = total;
  // About a hundred redraws whatever the total: 250 gives a step of 2. Below 100 the division
  // would give 0, which tick could not use as a divisor.
  h->step = total < 100 ? 1 : total / 100;

  const std::string top = Tcltk::new_child(".", "progress");
  Tcltk::call("toplevel", top);
  Tcltk::call("wm", "title", top, "Corvane");
  h->window = top;

  const std::string title = Tcltk::child(top, "title");
  Tcltk::call("label", title, "-text", I18n::transl("Adequation"));
  const std::string info = Tcltk::child(top, "info");
  Tcltk::call("frame", info);
  const std::string captions = Tcltk::child(info, "captions");
  Tcltk::call("label", captions, "-justify", "left", "-text",
              I18n::transl("Done") + " :\n" + I18n::transl("Elapsed Time") + " :\n" +
                  I18n::transl("Remaining Time") + " :");
  h->value_label = Tcltk::child(info, "values");
  Tcltk::call("label", h->value_label, "-justify", "right", "-text", count_line(0, 0, total) + "\n0:00:00\n");
  const std::string trough = Tcltk::child(top, "trough");
  Tcltk::call("frame", trough, "-height", 20, "-relief", "sunken", "-borderwidth", 2);
  h->bar = Tcltk::child(trough, "bar");
  Tcltk::call("frame", h->bar, "-height", 20, "-background", "RoyalBlue3");

  Tcltk::call("pack", title, "-side", "top", "-fill", "x");
  Tcltk::call("pack", captions, "-side", "left");
  Tcltk::call("pack", h->value_label, "-side", "right");
  Tcltk::call("pack", info, "-side", "top", "-fill", "x");
  Tcltk::call("pack", h->bar, "-side", "left", "-fill", "x");
  Tcltk::call("pack", trough, "-side", "top", "-fill", "x");

  fix_size(top);
  // Measured after fix_size, so that a full bar also covers the added width.
  h->full_width = static_cast<double>(Tcltk::call_int("winfo", "width", trough));
  h->start = now();
  h->last_update = h->start;
  return h;
}

void tick(const handle& h) {
  progress_handle& p = *h;
  ++p.done;
  const bool last = p.done == p.total;
  if (p.done % p.step != 0 && !last) return;
  redraw(p, last);
  if (last && *box().auto_close) Tcltk::destroy(p.window);
}

void close(const handle& h) { Tcltk::destroy(h->window); }

std::string norm(std::string_view text) {
  if (text.size() == 1) return "0" + std::string(text);
  return std::string(text);
}

// Hours are neither padded nor wrapped: 3725 gives "1:02:05".
std::string hms_of_s(std::int64_t s) {
  if (s < 0) s = 0;
  return std::to_string(s / 3600) + ":" + norm(std::to_string(s / 60 % 60)) + ":" + norm(std::to_string(s % 60));
}

const Latency_adequation::progress_box& box() {
  static const Latency_adequation::progress_box b = [] {
    Latency_adequation::progress_box p;
    p.create = [](std::int64_t total) { return std::any(create(total)); };
    // The cast must name exactly the type that create stored; any other content throws
    // std::bad_any_cast.
    p.tick = [](const std::any& h) { tick(std::any_cast<const handle&>(h)); };
    p.close = [](const std::any& h) { close(std::any_cast<const handle&>(h)); };
    return p;
  }();
  return b;
}

}  // namespace Progress_box
