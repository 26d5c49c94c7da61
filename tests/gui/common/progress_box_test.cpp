// The progress window: what a redraw shows and when it happens, the window
// closing itself or staying, the time formats, and the window on a real run
// of the heuristic.
#include "gui/common/progress_box.hpp"

#include <cctype>

#include "adequations/adequation_core.hpp"
#include "application_fixture.hpp"
#include "gui/common/tcltk.hpp"
#include "tests/support/guards.hpp"

namespace {

class Progress_test : public Gui_test::Application_fixture {
 protected:
  // The lines of the values label: count, elapsed, remaining.
  static std::vector<std::string> values(const Progress_box::handle& h) {
    std::vector<std::string> lines;
    std::string text = Tcltk::call(h->value_label, "cget", "-text");
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(text.substr(start, nl - start));
    lines.push_back(text.substr(start));
    return lines;
  }
  static std::string count(const Progress_box::handle& h) { return values(h).front(); }
  static std::int64_t bar_width(const Progress_box::handle& h) { return Tcltk::call_int(h->bar, "cget", "-width"); }
  static std::int64_t trough_width(const Progress_box::handle& h) {
    return Tcltk::call_int("winfo", "width", Tcltk::call("winfo", "parent", h->bar));
  }
  static void ticks(const Progress_box::handle& h, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) Progress_box::tick(h);
  }
  // H:MM:SS.
  static bool is_hms(const std::string& t) {
    const auto colon = t.find(':');
    if (colon == std::string::npos || colon == 0 || t.size() != colon + 6 || t[colon + 3] != ':') return false;
    for (std::size_t i = 0; i < t.size(); ++i)
      if (i != colon && i != colon + 3 && !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return t[colon + 1] < '6' && t[colon + 4] < '6';
  }
  // The program's box, keeping the handle of the window it opens.
  static Latency_adequation::progress_box watched(Progress_box::handle& seen) {
    Latency_adequation::progress_box b = Progress_box::box();
    b.create = [&seen](std::int64_t total) {
      std::any h = Progress_box::box().create(total);
      seen = std::any_cast<Progress_box::handle>(h);
      return h;
    };
    return b;
  }
  // The number of Tcl commands the interpreter has run so far.
  static std::int64_t tcl_commands() { return Tcltk::call_int("info", "cmdcount"); }

  // The flag as the main window's check box leaves it; put back after.
  Test_support::value_guard<bool> flag{*Progress_box::box().auto_close, true};
};

TEST_F(Progress_test, WindowAsCreated) {
  Progress_box::handle h = Progress_box::create(250);
  EXPECT_EQ(h->total, 250);
  EXPECT_EQ(h->done, 0);
  EXPECT_EQ(Tcltk::call("wm", "title", h->window), "Corvane");
  EXPECT_EQ(Tcltk::call("winfo", "parent", h->window), ".");
  EXPECT_EQ(Tcltk::call_list("wm", "resizable", h->window), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(Tcltk::call(h->bar, "cget", "-background"), "RoyalBlue3");
  EXPECT_EQ(Tcltk::call(h->value_label, "cget", "-text"), "0% (0/250)\n0:00:00\n");
  auto captions = Gui_test::find_widget(h->window, "Label", "-justify", "left");
  ASSERT_TRUE(captions);
  EXPECT_EQ(Tcltk::call(*captions, "cget", "-text"), "Done :\nElapsed Time :\nRemaining Time :");
  EXPECT_TRUE(Gui_test::find_widget(h->window, "Label", "-text", "Adequation"));
  // 50 pixels wider than Tk would make it, the bar spanning the trough.
  EXPECT_EQ(Tcltk::call_int("winfo", "width", h->window), Tcltk::call_int("winfo", "reqwidth", h->window) + 50);
  EXPECT_GT(h->full_width, 100.0);
  EXPECT_EQ(h->full_width, static_cast<double>(trough_width(h)));
}

TEST_F(Progress_test, RedrawsEveryStepAndAtTheLast) {
  struct row {
    std::int64_t total;
    std::int64_t step;
  };
  for (const row& r : {row{1, 1}, row{50, 1}, row{99, 1}, row{100, 1}, row{199, 1}, row{250, 2}, row{1234, 12}}) {
    SCOPED_TRACE(r.total);
    *Progress_box::box().auto_close = false;
    Progress_box::handle h = Progress_box::create(r.total);
    EXPECT_EQ(h->step, r.step);
    for (std::int64_t done = 1; done <= r.total; ++done) {
      const std::string before = count(h);
      // What reading the count twice costs, and reading it around a tick.
      const std::int64_t first = tcl_commands();
      const std::int64_t reading = tcl_commands() - first;
      const std::int64_t commands = tcl_commands();
      Progress_box::tick(h);
      const bool redraw = done % r.step == 0 || done == r.total;
      if (!redraw) {
        EXPECT_EQ(tcl_commands() - commands, reading) << "Tcl called on tick " << done;
        EXPECT_EQ(count(h), before);
        continue;
      }
      const auto percent = done * 100 / r.total;
      ASSERT_EQ(count(h), std::to_string(percent) + "% (" + std::to_string(done) + "/" + std::to_string(r.total) + ")");
      EXPECT_EQ(bar_width(h), static_cast<std::int64_t>(static_cast<double>(done) / static_cast<double>(r.total) *
                                                         static_cast<double>(trough_width(h))));
    }
    EXPECT_EQ(bar_width(h), trough_width(h));
    Progress_box::close(h);
    EXPECT_FALSE(Tcltk::exists(h->window));
  }
}

TEST_F(Progress_test, TimesShowElapsedAndAtLeastOneSecondLeft) {
  *Progress_box::box().auto_close = false;
  Progress_box::handle h = Progress_box::create(4);
  ticks(h, 1);
  auto v = values(h);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_TRUE(is_hms(v[1])) << v[1];
  EXPECT_TRUE(is_hms(v[2])) << v[2];
  EXPECT_NE(v[2], "0:00:00");
  // Nothing left: the estimate's extra second alone.
  ticks(h, 3);
  EXPECT_EQ(values(h)[2], "0:00:01");
  // Past the total: a redraw at each step, never less than nothing left.
  ticks(h, 2);
  EXPECT_EQ(count(h), "150% (6/4)");
  EXPECT_EQ(values(h)[2], "0:00:01");
}

TEST_F(Progress_test, ClosesItselfAtTheTotalOnlyWithTheFlag) {
  struct row {
    bool auto_close;
    std::int64_t total, ticked;
    bool open_after;
  };
  for (const row& r : {row{true, 30, 30, false}, row{false, 30, 30, true},
                       // Fewer ticks than announced: the last redraw stays.
                       row{true, 30, 29, true}, row{true, 300, 250, true}}) {
    SCOPED_TRACE(std::to_string(r.auto_close) + " " + std::to_string(r.total) + " " + std::to_string(r.ticked));
    *Progress_box::box().auto_close = r.auto_close;
    Progress_box::handle h = Progress_box::create(r.total);
    ticks(h, r.ticked);
    EXPECT_EQ(Tcltk::exists(h->window), r.open_after);
    if (r.open_after) {
      const std::int64_t shown = r.ticked - r.ticked % h->step;  // the last redraw
      EXPECT_EQ(count(h), std::to_string(shown * 100 / r.total) + "% (" + std::to_string(shown) + "/" +
                              std::to_string(r.total) + ")");
    }
    // Ticks past the total never close it.
    if (r.open_after && r.ticked == r.total) {
      ticks(h, 3);
      EXPECT_TRUE(Tcltk::exists(h->window));
    }
    Progress_box::close(h);
  }
}

TEST_F(Progress_test, FlagReadAtEachTickAndSharedByCopies) {
  const Latency_adequation::progress_box copy = Progress_box::box();
  const std::any h = copy.create(10);
  const auto& handle = std::any_cast<const Progress_box::handle&>(h);
  for (int i = 0; i < 9; ++i) copy.tick(h);
  // The main window's check box changes the flag during the run.
  *copy.auto_close = false;
  copy.tick(h);
  EXPECT_TRUE(Tcltk::exists(handle->window));
  EXPECT_EQ(count(handle), "100% (10/10)");
  copy.close(h);
  EXPECT_FALSE(Tcltk::exists(handle->window));
}

TEST_F(Progress_test, EventsHandledAtTheLastTickAndAtMostEveryInterval) {
  // A timer scheduled now runs only when Tk handles events.
  struct row {
    double interval;
    std::int64_t handled_at;  // the first tick after which the timer ran
  };
  for (const row& r : {row{0.0, 1}, row{3600.0, 10}}) {
    SCOPED_TRACE(r.interval);
    *Progress_box::box().auto_close = false;
    Progress_box::handle h = Progress_box::create(10);
    h->update_interval = r.interval;
    bool ran = false;
    const std::string timer = Tcltk::after(0, [&] { ran = true; });
    std::int64_t handled_at = 0;
    for (std::int64_t done = 1; done <= 10 && handled_at == 0; ++done) {
      Progress_box::tick(h);
      if (ran) handled_at = done;
    }
    EXPECT_EQ(handled_at, r.handled_at);
    // Whatever was drawn, the texts are those of the last redraw.
    EXPECT_EQ(count(h), std::to_string(handled_at * 10) + "% (" + std::to_string(handled_at) + "/10)");
    Tcltk::after_cancel(timer);
    Progress_box::close(h);
  }
}

TEST_F(Progress_test, ClosedByTheWindowManagerTheRunGoesOn) {
  Progress_box::handle h = Progress_box::create(20);
  ticks(h, 5);
  Gui_test::wm_close(h->window);
  ASSERT_TRUE(Gui_test::pump_until([&] { return !Tcltk::exists(h->window); }));
  std::string err = Gui_test::capture_stderr([&] {
    EXPECT_NO_THROW(ticks(h, 15));
    EXPECT_NO_THROW(Progress_box::close(h));
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(h->done, 20);
}

TEST_F(Progress_test, Screenshot) {
  *Progress_box::box().auto_close = false;
  Progress_box::handle h = Progress_box::create(2700);
  ticks(h, 1134);
  EXPECT_EQ(count(h), "42% (1134/2700)");
  EXPECT_FALSE(Gui_test::screenshot(h->window, "progress_box").empty());
}

TEST(Progress_box, TimeFormats) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0:00:00"},     {1, "0:00:01"},      {59, "0:00:59"}, {60, "0:01:00"}, {3599, "0:59:59"},
      {3600, "1:00:00"}, {3725, "1:02:05"}, {90061, "25:01:01"}, {-5, "0:00:00"}};
  for (const auto& [s, text] : cases) EXPECT_EQ(Progress_box::hms_of_s(s), text) << s;
  EXPECT_EQ(Progress_box::norm("5"), "05");
  EXPECT_EQ(Progress_box::norm("12"), "12");
  EXPECT_EQ(Progress_box::norm(""), "");
}

// The window on the heuristic's own calls, on the pipeline example.
TEST_F(Progress_test, RunOfTheHeuristic) {
  read(example("pipeline.cvn"));
  const Adequation_spec::adequation_graph g = graph();
  const std::string total = std::to_string(Adequation_spec::graph_length(g));
  for (bool auto_close : {true, false}) {
    *Progress_box::box().auto_close = auto_close;
    Progress_box::handle seen;
    Latency_adequation::Make driver(watched(seen));
    driver.adequation(Adequation_spec::copy_graph(g));
    ASSERT_TRUE(seen);
    EXPECT_EQ(Tcltk::exists(seen->window), !auto_close);
    EXPECT_EQ(seen->done, seen->total);
    if (!auto_close) {
      EXPECT_EQ(count(seen), "100% (" + total + "/" + total + ")");
    }
    Progress_box::close(seen);
  }
}

// A run that fails part-way: the driver closes the window, the failure
// goes on to the caller.
TEST_F(Progress_test, RunThatFailsClosesTheWindow) {
  read(example("pipeline.cvn", " emit = 2;\n"));
  Progress_box::handle seen;
  Latency_adequation::Make driver(watched(seen));
  EXPECT_THROW(driver.adequation(graph()), Adequation_core::Unable_To_Execute);
  ASSERT_TRUE(seen);
  EXPECT_GT(seen->done, 0);
  EXPECT_LT(seen->done, seen->total);
  EXPECT_FALSE(Tcltk::exists(seen->window));
}

}  // namespace
