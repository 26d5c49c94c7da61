#include "gui/common/notebook.hpp"

#include <charconv>

#include "common/printf.hpp"
#include "gui/common/tcltk.hpp"

namespace Notebook {

namespace {

std::string indexed(std::string_view prefix, std::int64_t i) { return std::string(prefix) + std::to_string(i); }

// The index of the first tag "__tab_<i>" among the tags of an item; -1
// when none has one.
std::int64_t index_of_tags(const std::vector<std::string>& tags) {
  for (const auto& t : tags) {
    if (t.size() <= tab_index_prefix.size() || !t.starts_with(tab_index_prefix)) continue;
    std::int64_t i = -1;
    const char* first = t.data() + tab_index_prefix.size();
    const char* last = t.data() + t.size();
    auto [end, ec] = std::from_chars(first, last, i);
    return ec == std::errc() && end == last && i >= 0 ? i : -1;
  }
  return -1;
}

// The user's click on a tab item.
void on_click(const notebook& nb) {
  std::int64_t i = index_of_tags(Tcltk::call_list(nb->canvas, "gettags", "current"));
  if (i < 0 || i >= nb->count) return;
  set_selected_index(nb, i);
  // The callback may destroy the notebook, and with it the callback itself.
  auto cb = nb->callback;
  cb(i);
}

// The width the canvas was given; 0 until it is laid out, when the
// <Configure> binding decides instead.
std::int64_t laid_out_width(const std::string& canvas) {
  const std::int64_t w = Tcltk::call_int("winfo", "width", canvas);
  return w > 1 ? w : 0;
}

// A row wider than the screen: the canvas asks for the screen's width only,
// and scrolls. A narrower row is shown from its start, as the window lets it.
bool too_wide(const notebook& nb) { return nb->next_x > Tcltk::call_int("winfo", "screenwidth", nb->canvas); }

// The right end of the scroll region: the band's, or the last tab's.
std::int64_t row_end(const notebook& nb) { return std::max<std::int64_t>(2000, nb->next_x); }

// The scroll bar under the canvas while the row is wider than the canvas.
void show_scrollbar_if_needed(const notebook& nb) {
  const std::int64_t width = laid_out_width(nb->canvas);
  if (width == 0) return;
  const bool wider = too_wide(nb) && nb->next_x > width;
  const bool shown = Tcltk::call("winfo", "manager", nb->xscroll) == "pack";
  if (wider && !shown) Tcltk::call("pack", nb->xscroll, "-side", "top", "-fill", "x");
  if (!wider && shown) Tcltk::call("pack", "forget", nb->xscroll);
}

// The selected tab scrolled into view when the row is wider than the canvas.
void show_selected(const notebook& nb) {
  const std::int64_t width = laid_out_width(nb->canvas);
  if (width == 0 || !too_wide(nb) || nb->selected < 0 || nb->selected >= nb->count) return;
  const auto i = static_cast<std::size_t>(nb->selected);
  const std::int64_t start = nb->tabs[i].x, end = i + 1 < nb->tabs.size() ? nb->tabs[i + 1].x : nb->next_x;
  const auto left = static_cast<std::int64_t>(Tcltk::call_double(nb->canvas, "canvasx", 0));
  if (start < left || end > left + width)
    Tcltk::call(nb->canvas, "xview", "moveto", static_cast<double>(start) / static_cast<double>(row_end(nb)));
}

// Draws the tab at the right end of the row, selecting nothing: the label,
// the polygon of the tab joined to the band along the row, both moved
// below the top of the canvas.
void draw_tab(const notebook& nb, std::string_view label) {
  const std::string& c = nb->canvas;
  const std::int64_t x = nb->next_x, p = nb->padding, i = nb->count;
  const std::string tab_i = indexed(tab_index_prefix, i);

  const std::int64_t text = Tcltk::call_int(c, "create", "text", x + p + 2, -(p / 2), "-text", label, "-anchor", "sw",
                                            "-tags", Tcltk::list(tab_tag, text_tag, tab_i));
  const auto box = Tcltk::call_obj(c, "bbox", text).elements();
  if (box.size() != 4) throw Tcltk::Tk_error("Notebook.insert: no bounding box for the label");
  const std::int64_t w = box[2].to_int() - box[0].to_int();
  const std::int64_t h = box[3].to_int() - box[1].to_int();

  // The band runs to x = 2000, or to the end of a tab that lies further.
  const std::int64_t top = -(h + p), end = x + 2 * p + w, band = std::max<std::int64_t>(2000, end);
  const std::vector<std::int64_t> points{-10, 0, x, 0, x + p, top, x + p + w, top, end, 0, band, 0, band, 10, 0, 10};
  std::vector<Tcltk::arg> polygon{c, "create", "polygon"};
  polygon.insert(polygon.end(), points.begin(), points.end());
  polygon.insert(polygon.end(), {"-outline", "black", "-width", 2, "-fill", nb->active_color, "-tags",
                                 Tcltk::list(tab_tag, polygon_tag, tab_i, indexed(polygon_index_prefix, i))});
  const std::int64_t poly = Tcltk::callv_obj(polygon).to_int();

  Tcltk::call(c, "move", text, 0, h + 2 * p);
  Tcltk::call(c, "move", poly, 0, h + 2 * p);
  Tcltk::call(c, "raise", text, poly);
  const std::int64_t height = h + 2 * p + 4;
  const std::int64_t screen = Tcltk::call_int("winfo", "screenwidth", c);
  Tcltk::call(c, "configure", "-height", height, "-width", std::min(x, screen), "-scrollregion",
              Tcltk::list(0, 0, band, height));

  nb->tabs.push_back({text, poly, x});
  nb->next_x = end;
  nb->count = i + 1;
}

}  // namespace

notebook create(std::string_view parent, const options& opts) {
  auto nb = std::make_shared<notebook_record>();
  nb->padding = opts.padding;
  nb->active_color = opts.active_color;
  nb->passive_color = opts.passive_color;
  nb->frame = Tcltk::new_child(parent, "notebook");
  nb->canvas = Tcltk::child(nb->frame, "canvas");
  nb->xscroll = Tcltk::child(nb->frame, "xscroll");
  Tcltk::call("frame", nb->frame, "-class", "Notebook");
  Tcltk::call("canvas", nb->canvas, "-highlightthickness", 0, "-xscrollcommand",
              Tcltk::list(nb->xscroll, "set").str());
  // Tcl text of our own: the paths are made by this program.
  Tcltk::call("scrollbar", nb->xscroll, "-orient", "horizontal", "-command", Tcltk::list(nb->canvas, "xview").str());
  Tcltk::call("pack", nb->canvas, "-fill", "x");
  // The canvas owns the binding, and through it the record.
  Tcltk::call(nb->canvas, "bind", tab_tag, "<Button-1>", Tcltk::binding(nb->canvas, [nb](const Tcltk::words&) {
    on_click(nb);
  }));
  Tcltk::bind(nb->canvas, "<Configure>", [weak = std::weak_ptr(nb)] {
    if (auto self = weak.lock()) {
      show_scrollbar_if_needed(self);
      show_selected(self);
    }
  });
  // A selection callback may hold the record that holds the notebook (the
  // condition notebook does): let it go with the widgets.
  Tcltk::on_destroy(nb->canvas, [weak = std::weak_ptr(nb)] {
    if (auto self = weak.lock()) self->callback = [](std::int64_t) {};
  });
  return nb;
}

void insert(const notebook& nb, std::string_view label) {
  draw_tab(nb, label);
  show_scrollbar_if_needed(nb);
  set_selected_index(nb, nb->count - 1);
}

void set_selected_index(const notebook& nb, std::int64_t index) {
  if (index < 0 || index >= nb->count)
    throw Failure(Printf::sprintf("Internal error [%s #%d]", "Notebook.set_selected_index", index));
  const std::string& c = nb->canvas;
  const notebook_record::tab_items& tab = nb->tabs[static_cast<std::size_t>(index)];
  Tcltk::call(c, "itemconfigure", polygon_tag, "-fill", nb->passive_color);
  Tcltk::call(c, "itemconfigure", tab.polygon, "-fill", nb->active_color);
  Tcltk::call(c, "raise", tab.polygon);
  Tcltk::call(c, "raise", tab.text);
  nb->selected = index;
  show_selected(nb);
}

void remove_all(const notebook& nb) {
  Tcltk::call(nb->canvas, "delete", "all");
  Tcltk::call(nb->canvas, "xview", "moveto", 0);
  nb->tabs.clear();
  nb->selected = -1;
  nb->count = 0;
  nb->next_x = 2;
  show_scrollbar_if_needed(nb);
}

void set_callback(const notebook& nb, std::function<void(std::int64_t)> cb) { nb->callback = std::move(cb); }
void set_active_color(const notebook& nb, std::string_view color) { nb->active_color = std::string(color); }
void set_pasive_color(const notebook& nb, std::string_view color) { nb->passive_color = std::string(color); }
std::string as_container(const notebook& nb) { return nb->frame; }

// ---------------------------------------------------------------------------
// Condition notebook

cond_notebook create(std::string_view parent, const options& opts, std::vector<Cond::cond> conditions) {
  auto cn = std::make_shared<cond_notebook_record>();
  cn->conditions = std::move(conditions);
  cn->nb = create(parent, opts);
  return cn;
}

void update(const cond_notebook& cn) {
  // The tabs drawn one after the other and the last one selected: what
  // inserting them one by one shows, with one selection instead of one per
  // tab.
  remove_all(cn->nb);
  for (const auto& c : cn->conditions) draw_tab(cn->nb, Cond::to_string(c));
  show_scrollbar_if_needed(cn->nb);
  if (cn->nb->count > 0) set_selected_index(cn->nb, cn->nb->count - 1);
}

void set_selected_condition(const cond_notebook& cn, const Cond::cond& c) {
  for (std::size_t i = 0; i < cn->conditions.size(); ++i) {
    if (cn->conditions[i] != c) continue;
    if (static_cast<std::int64_t>(i) >= cn->nb->count) break;
    set_selected_index(cn->nb, static_cast<std::int64_t>(i));
    return;
  }
  throw Failure(Printf::sprintf("Internal error [%s %s]", "Notebook.set_selected_condition", Cond::to_string(c)));
}

void set_condition_list(const cond_notebook& cn, std::vector<Cond::cond> conditions) {
  cn->conditions = std::move(conditions);
}

void set_callback(const cond_notebook& cn, std::function<void(const Cond::cond&)> cb) {
  // The cycle through the record ends when the canvas is destroyed.
  set_callback(cn->nb, [cn, cb = std::move(cb)](std::int64_t i) {
    // A list replaced without `update` may be shorter than the tabs drawn.
    if (i >= static_cast<std::int64_t>(cn->conditions.size())) return;
    // A copy: the callback may replace the list.
    const Cond::cond c = cn->conditions[static_cast<std::size_t>(i)];
    cb(c);
  });
}

void set_active_color(const cond_notebook& cn, std::string_view color) { set_active_color(cn->nb, color); }
void set_pasive_color(const cond_notebook& cn, std::string_view color) { set_pasive_color(cn->nb, color); }
void remove_all(const cond_notebook& cn) { remove_all(cn->nb); }
std::string as_container(const cond_notebook& cn) { return as_container(cn->nb); }

}  // namespace Notebook
