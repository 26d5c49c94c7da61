// The tab notebook: its items, tags and coordinates against the metrics of
// the font, selection by program and by click, and the condition notebook.
#include "gui/common/notebook.hpp"

#include "common/nport.hpp"
#include "common/symbolic.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using Gui_test::Gui_fixture;

// The helpers ask Tk for what the canvas really holds, so a test compares drawn items and not the
// notebook's own record. They are static except make, which needs the fixture's window `top`.
class Notebook_test : public Gui_fixture {
 protected:
  // Tk maps a widget only once a geometry manager has taken it, so the notebook is packed here:
  // tests that click on it or measure its window depend on that.
  Notebook::notebook make(std::int64_t padding) {
    auto nb = Notebook::create(top, {.padding = padding});
    Tcltk::call("pack", Notebook::as_container(nb), "-fill", "x", "-side", "top");
    return nb;
  }
  // The label's width and height as a canvas text item's bounding box gives
  // them: the text's extent in the item's font, widened on both sides by
  // the room for the insertion cursor or the selection border.
  static std::pair<std::int64_t, std::int64_t> label_size(const Notebook::notebook& nb, const std::string& label) {
    const std::string& c = nb->canvas;
    const std::string font = Tcltk::call(c, "itemcget", "__txt_", "-font");
    // The same rounding as Tk's canvas: with an insertion width of 3 and a selection border of 1,
    // (3 + 1) / 2 = 2 beats 1, and the label is 4 pixels wider than its measured text.
    const std::int64_t fudge = std::max((Tcltk::call_int(c, "cget", "-insertwidth") + 1) / 2,
                                        Tcltk::call_int(c, "cget", "-selectborderwidth"));
    // The height is one line of the font, so the helper fits only labels without a line break.
    return {Tcltk::call_int("font", "measure", font, label) + 2 * fudge,
            Tcltk::call_int("font", "metrics", font, "-linespace")};
  }
  // Canvas coordinates come back as reals and the cast drops any fraction, which is exact for the
  // whole numbers expected here. If a tag matches several items, Tk answers for the lowest one in
  // the stacking order.
  static std::vector<std::int64_t> coords(const Notebook::notebook& nb, const std::string& tag) {
    std::vector<std::int64_t> out;
    for (const auto& v : Tcltk::call_obj(nb->canvas, "coords", tag).elements())
      out.push_back(static_cast<std::int64_t>(v.to_double()));
    return out;
  }
  // Tk lists tags in the order in which they were attached, so a test that compares with a vector
  // also fixes that order.
  static std::vector<std::string> tags(const Notebook::notebook& nb, const std::string& tag_or_id) {
    return Tcltk::call_list(nb->canvas, "gettags", tag_or_id);
  }
  // A tab shows its state through the fill of its polygon, so comparing this colour with the
  // active one tells whether tab i is drawn as selected.
  static std::string fill(const Notebook::notebook& nb, std::int64_t i) {
    return Tcltk::call(nb->canvas, "itemcget", "__pol_" + std::to_string(i), "-fill");
  }
  // The tab index of the topmost item.
  static std::string topmost(const Notebook::notebook& nb) {
    // `find all` lists the items from the lowest to the topmost, hence back(). The canvas must
    // hold at least one item, since back() on an empty vector is undefined.
    auto all = Tcltk::call_list(nb->canvas, "find", "all");
    // An item also carries the shared tag "__tab"; the trailing underscore in the prefix makes the
    // search stop at the numbered tag instead.
    for (const auto& t : tags(nb, all.back()))
      if (t.starts_with("__tab_")) return t;
    return "";
  }
  // A press of button 1 at (x, y) of the canvas, after the pointer moved there.
  static void click(const Notebook::notebook& nb, std::int64_t x, std::int64_t y) {
    // Bindings on canvas items fire for the current item, which the canvas finds from the
    // pointer's position. With `-when now` each event is handled before the next is made. The
    // coordinates are those of the window, not of a scrolled canvas.
    Tcltk::call("event", "generate", nb->canvas, "<Motion>", "-x", x, "-y", y, "-when", "now");
    Tcltk::call("event", "generate", nb->canvas, "<ButtonPress-1>", "-x", x, "-y", y, "-when", "now");
    // A canvas keeps its current item while a button is held, so the press is ended here before
    // another click may aim at a different tab.
    Tcltk::call("event", "generate", nb->canvas, "<ButtonRelease-1>", "-x", x, "-y", y, "-when", "now");
    Tcltk::update();
  }
  // A point on the label of tab i.
  static std::pair<std::int64_t, std::int64_t> on_label(const Notebook::notebook& nb, std::int64_t i) {
    // The expression `&&` keeps only the item with both tags, the text. The polygon would not do:
    // its band stretches from -10 to 2000, so the middle of its box lies far from the label. The
    // result fits click() as long as the canvas is not scrolled.
    auto box = Tcltk::call_obj(nb->canvas, "bbox", "__tab_" + std::to_string(i) + "&&__txt_").elements();
    return {(box[0].to_int() + box[2].to_int()) / 2, (box[1].to_int() + box[3].to_int()) / 2};
  }
};

TEST_F(Notebook_test, CreatedEmpty) {
  auto nb = make(0);
  EXPECT_EQ(Tcltk::widget_class(nb->frame), "Notebook");
  EXPECT_EQ(Tcltk::widget_class(nb->canvas), "Canvas");
  EXPECT_EQ(Tcltk::call("winfo", "parent", nb->canvas), nb->frame);
  EXPECT_EQ(Tcltk::call("winfo", "parent", nb->frame), top);
  // A focus ring would make the window larger than its -width and -height, and the layout test
  // compares those with the tabs' own measures.
  EXPECT_EQ(Tcltk::call_int(nb->canvas, "cget", "-highlightthickness"), 0);
  // Without a sequence, `bind` lists what is bound to the tag. The binding exists before any item
  // does, so tabs inserted later get it just by carrying "__tab".
  EXPECT_EQ(Tcltk::call(nb->canvas, "bind", "__tab"), "<Button-1>");
  EXPECT_EQ(nb->count, 0);
  EXPECT_EQ(nb->next_x, 2);
  EXPECT_EQ(nb->active_color, "grey90");
  EXPECT_EQ(nb->passive_color, "grey86");
  EXPECT_EQ(Notebook::as_container(nb), nb->frame);
  EXPECT_TRUE(Tcltk::call_list(nb->canvas, "find", "all").empty());
}

// Items, tags and coordinates of three tabs, for an even and an odd padding.
TEST_F(Notebook_test, TabsLaidOutByTheFontMetrics) {
  // The odd padding matters because the label is raised by p / 2 in integer division: 7 gives 3,
  // not 3.5.
  for (std::int64_t p : {0, 7, 10}) {
    SCOPED_TRACE("padding " + std::to_string(p));
    auto nb = make(p);
    const std::vector<std::string> labels{"c = 0", "Wide label", "i"};
    // The expected left foot of the next tab, kept in step with nb->next_x by the addition at the
    // end of the loop.
    std::int64_t x = 2;
    for (std::size_t k = 0; k < labels.size(); ++k) {
      const auto i = static_cast<std::int64_t>(k);
      const std::string n = std::to_string(i);
      Notebook::insert(nb, labels[k]);
      const auto [w, h] = label_size(nb, labels[k]);
      const std::int64_t base = h + 2 * p;  // the row's base line, after the move

      auto items = Tcltk::call_list(nb->canvas, "find", "withtag", "__tab_" + n);
      // A fatal check, because the next lines index both items.
      ASSERT_EQ(items.size(), 2u);
      const std::string text = Tcltk::call(nb->canvas, "type", items[0]) == "text" ? items[0] : items[1];
      const std::string poly = text == items[0] ? items[1] : items[0];
      EXPECT_EQ(tags(nb, text), (std::vector<std::string>{"__tab", "__txt_", "__tab_" + n}));
      EXPECT_EQ(tags(nb, poly), (std::vector<std::string>{"__tab", "__pol", "__tab_" + n, "__pol_" + n}));
      EXPECT_EQ(Tcltk::call(nb->canvas, "itemcget", text, "-text"), labels[k]);
      EXPECT_EQ(Tcltk::call(nb->canvas, "itemcget", text, "-anchor"), "sw");
      EXPECT_EQ(coords(nb, text), (std::vector<std::int64_t>{x + p + 2, -(p / 2) + base}));
      // The outline from left to right: along the base to the left foot, up to the shoulder,
      // across the label, down to the right foot, then along the base to 2000 and back 10 lower.
      // For x = 2, p = 10, w = 30 the feet are at 2 and 52, the shoulders at 12 and 42. With p = 0
      // the sides are upright.
      EXPECT_EQ(coords(nb, poly), (std::vector<std::int64_t>{-10, base, x, base, x + p, p, x + p + w, p,
                                                             x + 2 * p + w, base, 2000, base, 2000, base + 10,
                                                             0, base + 10}));
      EXPECT_EQ(Tcltk::call(nb->canvas, "itemcget", poly, "-outline"), "black");
      EXPECT_EQ(Tcltk::call_double(nb->canvas, "itemcget", poly, "-width"), 2.0);
      // The text over its polygon.
      auto order = Tcltk::call_list(nb->canvas, "find", "all");
      // Both searches run in one vector ordered from the lowest item up, so the smaller iterator
      // is the item underneath.
      EXPECT_LT(std::find(order.begin(), order.end(), poly), std::find(order.begin(), order.end(), text));
      // The base line plus 4: of the band, which is 10 deep, just the upper part falls within the
      // requested height.
      EXPECT_EQ(Tcltk::call_int(nb->canvas, "cget", "-height"), h + 2 * p + 4);
      // Compared before x moves on: the requested width reaches to where the newest tab starts, so
      // it is 2 after the first insertion. Packing with `-fill x` gives the canvas its real width.
      EXPECT_EQ(Tcltk::call_int(nb->canvas, "cget", "-width"), x);
      x += w + 2 * p;
      EXPECT_EQ(nb->next_x, x);
      EXPECT_EQ(nb->count, i + 1);
    }
    // The last one selected, on top of the others.
    EXPECT_EQ(fill(nb, 2), "grey90");
    EXPECT_EQ(fill(nb, 0), "grey86");
    EXPECT_EQ(fill(nb, 1), "grey86");
    EXPECT_EQ(topmost(nb), "__tab_2");
    // Each padding gets a notebook of its own; the old one goes so that the next is not packed
    // under it.
    Tcltk::destroy(Notebook::as_container(nb));
  }
}

TEST_F(Notebook_test, ClickSelectsATabAndTellsTheCallback) {
  auto nb = make(4);
  for (const char* l : {"first", "second", "third"}) Notebook::insert(nb, l);
  std::vector<std::int64_t> seen;
  // Set after the insertions, so `seen` can hold nothing that came from them.
  Notebook::set_callback(nb, [&](std::int64_t i) { seen.push_back(i); });
  Tcltk::update();

  // The tab inserted last is the selected one, so a click on tab 0 has to change two fills as well
  // as the stacking order.
  auto [x, y] = on_label(nb, 0);
  click(nb, x, y);
  EXPECT_EQ(seen, std::vector<std::int64_t>{0});
  EXPECT_EQ(fill(nb, 0), "grey90");
  EXPECT_EQ(fill(nb, 2), "grey86");
  EXPECT_EQ(topmost(nb), "__tab_0");

  // The band under the tabs belongs to the tab drawn on top.
  const std::int64_t band_y = coords(nb, "__pol_0")[1] + 5;
  click(nb, 1000, band_y);
  // The bands of the three tabs all cover x = 1000, so stacking alone decides, and tab 0 was
  // raised by the click before. The second 0 also shows that a click on the selected tab calls
  // back again.
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 0}));

  // Above the band, right of the tabs: no item, nothing selected.
  click(nb, 1000, 1);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(topmost(nb), "__tab_0");

  std::tie(x, y) = on_label(nb, 1);
  click(nb, x, y);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 0, 1}));
  EXPECT_EQ(fill(nb, 1), "grey90");
}

TEST_F(Notebook_test, ColoursActAtTheNextSelection) {
  auto nb = Notebook::create(top, {.padding = 2, .active_color = "white", .passive_color = "grey50"});
  Notebook::insert(nb, "a");
  Notebook::insert(nb, "b");
  EXPECT_EQ(fill(nb, 1), "white");
  EXPECT_EQ(fill(nb, 0), "grey50");
  Notebook::set_active_color(nb, "yellow");
  Notebook::set_pasive_color(nb, "blue");
  // The setters repaint nothing: both fills stay as the last insertion left them until a tab is
  // selected.
  EXPECT_EQ(fill(nb, 1), "white");
  EXPECT_EQ(fill(nb, 0), "grey50");
  // This selection uses both new colours, yellow for the tab that becomes active and blue for the
  // one it replaces.
  Notebook::set_selected_index(nb, 0);
  EXPECT_EQ(fill(nb, 0), "yellow");
  EXPECT_EQ(fill(nb, 1), "blue");
  EXPECT_EQ(topmost(nb), "__tab_0");
}

TEST_F(Notebook_test, RemoveAllStartsAgainAtTheLeft) {
  auto nb = make(3);
  for (const char* l : {"a", "b", "c"}) Notebook::insert(nb, l);
  Notebook::remove_all(nb);
  EXPECT_EQ(nb->count, 0);
  EXPECT_EQ(nb->next_x, 2);
  EXPECT_TRUE(Tcltk::call_list(nb->canvas, "find", "all").empty());
  Notebook::insert(nb, "again");
  EXPECT_EQ(nb->count, 1);
  // The label starts at the first left foot 2, plus padding 3, plus the fixed gap of 2, so at 7,
  // as in a new notebook.
  EXPECT_EQ(coords(nb, "__txt_")[0], 2 + 3 + 2);
  EXPECT_EQ(coords(nb, "__pol_0")[2], 2);
  // Numbering starts again at 0 too; a tab 1 here would be left over from before the removal.
  EXPECT_EQ(Tcltk::call_list(nb->canvas, "find", "withtag", "__tab_1").size(), 0u);
  EXPECT_EQ(fill(nb, 0), "grey90");
}

TEST_F(Notebook_test, BadIndexIsAnInternalError) {
  auto nb = make(0);
  auto expect_refused = [&](std::int64_t i) {
    try {
      Notebook::set_selected_index(nb, i);
      // ADD_FAILURE records the failure and goes on without throwing, so the handler below does
      // not take it for the expected refusal.
      ADD_FAILURE() << "index " << i << " accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.msg(), "Internal error [Notebook.set_selected_index #" + std::to_string(i) + "]");
    }
  };
  // The valid range is 0 to count - 1, so an empty notebook refuses even 0; with two tabs, 2 and
  // -1 fall just outside it and 1 is the last accepted.
  expect_refused(0);
  Notebook::insert(nb, "a");
  Notebook::insert(nb, "b");
  expect_refused(2);
  expect_refused(-1);
  EXPECT_NO_THROW(Notebook::set_selected_index(nb, 1));
}

// A row of tabs wider than the screen: the canvas asks for no more than the
// screen (X refuses wider windows), a scroll bar appears under it, the
// selected tab is scrolled into view, and the band runs on under the tabs
// past x = 2000.
TEST_F(Notebook_test, ARowWiderThanTheScreenScrolls) {
  // The label's box is in canvas coordinates, and `canvasx 0` gives the canvas coordinate at the
  // window's left edge, so both ranges can be compared. A label cut at either edge counts as not
  // visible.
  const auto visible = [](const Notebook::notebook& nb, std::int64_t i) {
    auto box = Tcltk::call_obj(nb->canvas, "bbox", "__tab_" + std::to_string(i) + "&&__txt_").elements();
    const double left = Tcltk::call_double(nb->canvas, "canvasx", 0);
    const double right = left + static_cast<double>(Tcltk::call_int("winfo", "width", nb->canvas));
    return box[0].to_double() >= left && box[2].to_double() <= right;
  };
  // A size set through `wm geometry` also stops the window from growing with what the canvas asks
  // for.
  Tcltk::call("wm", "geometry", top, "600x100");  // as wide as an editor window
  auto nb = make(10);
  Notebook::insert(nb, "c = 0");
  Tcltk::update();
  EXPECT_EQ(Tcltk::call("winfo", "ismapped", nb->xscroll), "0");

  const std::int64_t screen = Tcltk::call_int("winfo", "screenwidth", top);
  // Each insertion moves next_x by at least 2 * 10, so the loop ends. Three screens of tabs ensure
  // that the first and the last can't be in view together, which the checks below rely on.
  for (int i = 1; nb->next_x < 3 * screen; ++i) Notebook::insert(nb, "c = " + std::to_string(i));
  const std::int64_t last = nb->count - 1;
  Tcltk::update();
  EXPECT_LE(Tcltk::call_int(nb->canvas, "cget", "-width"), screen);
  EXPECT_EQ(Tcltk::call("winfo", "ismapped", nb->xscroll), "1");
  EXPECT_TRUE(visible(nb, last));
  EXPECT_FALSE(visible(nb, 0));
  Notebook::set_selected_index(nb, 0);
  Tcltk::update();
  EXPECT_TRUE(visible(nb, 0));
  EXPECT_FALSE(visible(nb, last));
  const auto band = coords(nb, "__pol_" + std::to_string(last));
  // Index 10 is the x of the sixth vertex, 2000 in a short row. Here the row has passed that
  // point, so the band has to end at next_x instead.
  EXPECT_EQ(band[10], nb->next_x);  // the band's right end, under the last tab

  Notebook::remove_all(nb);
  Notebook::insert(nb, "c = 0");
  Tcltk::update();
  EXPECT_EQ(Tcltk::call("winfo", "ismapped", nb->xscroll), "0");
}

TEST_F(Notebook_test, TabLabelsAreShownAsGiven) {
  auto nb = make(0);
  // The label holds a command substitution, a variable and an unmatched brace. Put into a script
  // as bare text it would be run, replaced or refused by Tcl; it has to arrive as one plain word.
  Notebook::insert(nb, "[exec false] $x {");
  EXPECT_EQ(Tcltk::call(nb->canvas, "itemcget", "__txt_", "-text"), "[exec false] $x {");
}

// ---------------------------------------------------------------------------
// Condition notebook

class Cond_notebook_test : public Notebook_test {
 protected:
  // The conditions of one call share one port, while a second call makes another, so a test can
  // tell a difference in value from a difference in port.
  static std::vector<Cond::cond> conditions(const std::string& port, std::vector<std::int64_t> values) {
    const Nport::nport p = Nport::create(port, Nport::nport_dir::In, Nport::nport_class::Data, "int",
                                         Symbolic::Float{1}, 0);
    std::vector<Cond::cond> out;
    for (auto v : values) out.push_back(Cond::cond{p, v});
    return out;
  }
  static std::vector<std::string> labels(const Notebook::cond_notebook& cn) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < cn->nb->count; ++i)
      out.push_back(Tcltk::call(cn->nb->canvas, "itemcget", "__tab_" + std::to_string(i) + "&&__txt_", "-text"));
    return out;
  }
};

TEST_F(Cond_notebook_test, OneTabPerConditionSelectedByCondition) {
  const auto cs = conditions("mode", {0, 1, -2});
  auto cn = Notebook::create(top, {.padding = 10}, cs);
  Tcltk::call("pack", Notebook::as_container(cn), "-fill", "x");
  // Creating the condition notebook only takes the list; the tabs come with update().
  EXPECT_EQ(cn->nb->count, 0);
  Notebook::update(cn);
  EXPECT_EQ(labels(cn), (std::vector<std::string>{"mode = 0", "mode = 1", "mode = -2"}));
  EXPECT_EQ(fill(cn->nb, 2), "grey90");

  Notebook::set_selected_condition(cn, cs[1]);
  EXPECT_EQ(fill(cn->nb, 1), "grey90");
  EXPECT_EQ(fill(cn->nb, 2), "grey86");

  // Equal conditions, not only the same object.
  Notebook::set_selected_condition(cn, Cond::cond{cs[0].port, 0});
  EXPECT_EQ(topmost(cn->nb), "__tab_0");

  try {
    Notebook::set_selected_condition(cn, Cond::cond{cs[0].port, 5});
    ADD_FAILURE() << "a condition the list does not hold was selected";
  } catch (const Failure& f) {
    EXPECT_EQ(f.msg(), "Internal error [Notebook.set_selected_condition mode = 5]");
  }
  // The value 0 is in the list, but for the port "mode": a condition matches by port as well as by
  // value.
  EXPECT_THROW(Notebook::set_selected_condition(cn, conditions("other", {0})[0]), Failure);
}

TEST_F(Cond_notebook_test, ClickGivesTheCondition) {
  const auto cs = conditions("c", {1, 2, 3});
  auto cn = Notebook::create(top, {}, cs);
  Tcltk::call("pack", Notebook::as_container(cn), "-fill", "x");
  std::vector<std::int64_t> seen;
  Notebook::set_callback(cn, [&](const Cond::cond& c) { seen.push_back(c.value); });
  Notebook::update(cn);
  Tcltk::update();
  auto [x, y] = on_label(cn->nb, 0);
  click(cn->nb, x, y);
  // The callback was in place before update() drew the tabs, so the single entry also shows that
  // drawing them reports no condition.
  EXPECT_EQ(seen, std::vector<std::int64_t>{1});
  EXPECT_EQ(fill(cn->nb, 0), "grey90");
}

TEST_F(Cond_notebook_test, ListReplacedAndEmptied) {
  auto cn = Notebook::create(top, {}, conditions("c", {1, 2}));
  Notebook::update(cn);
  const auto bigger = conditions("d", {7, 8, 9});
  Notebook::set_condition_list(cn, bigger);
  // Replacing the list leaves the old tabs until update(), so list and tabs may differ in between.
  EXPECT_EQ(labels(cn), (std::vector<std::string>{"c = 1", "c = 2"}));
  // A condition of the new list whose tab is not drawn yet.
  EXPECT_THROW(Notebook::set_selected_condition(cn, bigger[2]), Failure);
  Notebook::update(cn);
  EXPECT_EQ(labels(cn), (std::vector<std::string>{"d = 7", "d = 8", "d = 9"}));

  Notebook::set_condition_list(cn, {});
  Notebook::update(cn);
  EXPECT_EQ(cn->nb->count, 0);
  EXPECT_TRUE(Tcltk::call_list(cn->nb->canvas, "find", "all").empty());

  // Removing from a notebook that is already empty is allowed and leaves the start position at 2.
  Notebook::remove_all(cn);
  EXPECT_EQ(cn->nb->next_x, 2);
}

TEST_F(Cond_notebook_test, CallbacksGoWithTheWidgets) {
  const auto before = Tcltk::callback_count();
  // A weak pointer watches the record without keeping it alive, and the inner block ends the
  // test's own handle before the checks.
  std::weak_ptr<Notebook::cond_notebook_record> weak;
  {
    auto cn = Notebook::create(top, {}, conditions("c", {1}));
    Notebook::set_callback(cn, [](const Cond::cond&) {});
    Notebook::update(cn);
    weak = cn;
    Tcltk::destroy(Notebook::as_container(cn));
  }
  // The two checks belong together: a callback left registered could still hold the record, and
  // the weak pointer would then not expire.
  EXPECT_EQ(Tcltk::callback_count(), before);
  EXPECT_TRUE(weak.expired());
}

TEST_F(Cond_notebook_test, Screenshot) {
  Tcltk::call("wm", "geometry", top, "360x120");
  auto cn = Notebook::create(top, {.padding = 10}, conditions("mode", {0, 1, 2}));
  Tcltk::call("pack", Notebook::as_container(cn), "-fill", "x", "-side", "top");
  Tcltk::call("label", Tcltk::child(top, "body"), "-text", "body of mode = 1");
  Tcltk::call("pack", Tcltk::child(top, "body"), "-fill", "both", "-expand", 1);
  Notebook::update(cn);
  // The middle tab is chosen because the last one is selected after drawing anyway, which would
  // prove nothing about this call.
  Notebook::set_selected_condition(cn, cn->conditions[1]);
  Tcltk::update();
  EXPECT_FALSE(Gui_test::screenshot(top, "notebook_three_tabs").empty());
  // On the screen, the selected tab stands out from the two others by its
  // colour: the head of each tab, just left of its label.
  const std::string& c = cn->nb->canvas;
  const Gui_test::picture pic = Gui_test::picture_of(c);
  // The canvas coordinates of the window's upper left corner; subtracting them turns the label's
  // box into positions in the picture.
  const double x0 = Tcltk::call_obj(c, "canvasx", 0).to_double(), y0 = Tcltk::call_obj(c, "canvasy", 0).to_double();
  for (std::int64_t i = 0; i < 3; ++i) {
    const auto box = Tcltk::call_obj(c, "bbox", "__tab_" + std::to_string(i) + "&&__txt_").elements();
    ASSERT_EQ(box.size(), 4u);
    // One pixel left of the label and at half its height is inside the polygon, since the slanted
    // side is further left there than at the shoulder. No letter covers the fill at that point.
    const int x = static_cast<int>(box[0].to_double() - x0) - 1;
    const int y = static_cast<int>((box[1].to_double() + box[3].to_double()) / 2 - y0);
    EXPECT_EQ(pic.at(x, y), Gui_test::rgb(i == 1 ? Notebook::default_active_color : Notebook::default_passive_color))
        << "tab " << i;
  }
}

}  // namespace
