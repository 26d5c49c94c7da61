// The drawing of a definition, read back from the canvas of a real window
// and checked against geometry computed from the font's metrics now.
#include "gui/browser/cvs_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/reference.hpp"
#include "definition_window_fixture.hpp"

namespace {

using Definition_window_fixture::coords;
using Definition_window_fixture::Window_test;

class Cvs_draw_test : public Window_test {
 protected:
  std::int64_t h() { return Graphic_tools::get_text_height(*m.ctx); }
  std::int64_t width(const std::string& s) { return Graphic_tools::get_text_width(*m.ctx, s); }

  // The items carrying the tag whose type and option have those values.
  static std::vector<std::string> find(const Cvs_info::cvs_info& info, const std::string& tag,
                                       const std::string& type, const std::string& option = "",
                                       const std::string& value = "") {
    std::vector<std::string> out;
    for (const std::string& i : Tcltk::call_list(info.canvas, "find", "withtag", tag))
      if (Tcltk::call(info.canvas, "type", i) == type &&
          (option.empty() || Tcltk::call(info.canvas, "itemcget", i, option) == value))
        out.push_back(i);
    return out;
  }
};

// Titles: names cut at 20 characters, factors in Def mode as written (a
// name cut at 5), in Path mode evaluated with N = 8, "(*?)" when they
// cannot be.
TEST_F(Cvs_draw_test, TitlesAndFactors) {
  using Symbolic::Binop;
  using Symbolic::Float;
  using Symbolic::Var;
  const auto path = Browser::create(m.app);
  const auto def = Browser::copy(*path);
  Browser::browse_def(*def, m.top_def);
  const struct {
    std::string name;
    Symbolic::expression factor;
    std::string in_def, in_path;
  } rows[] = {
      {"abcdefghijklmnopqrstuv", Float{1}, "abcdefghijklmnopq...", "abcdefghijklmnopq..."},
      {"abcdefghijklmnopqrst", Float{1}, "abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
      {"filter", Float{4}, "filter(*4)", "filter(*4)"},
      {"f", Var{"N"}, "f(*N)", "f(*8)"},
      {"f", Var{"lengthy"}, "f(*le...)", "f(*?)"},
      {"f", Binop{Symbolic::mul_op, Var{"N"}, Float{2}}, "f(*N*2)", "f(*16)"},
      {"f", Float{123456}, "f(*123456)", "f(*123456)"},
  };
  for (const auto& r : rows) {
    Reference::set_name(r.name, m.r_nop);
    Reference::set_rep_fact(r.factor, m.r_nop);
    EXPECT_EQ(Cvs_draw::ref_title(*def, m.r_nop), r.in_def) << r.name;
    EXPECT_EQ(Cvs_draw::ref_title(*path, m.r_nop), r.in_path) << r.name;
  }
  Browser::set_to_scratch(*def);
  EXPECT_EQ(Cvs_draw::string_of_rep_fact(*def, m.r_nop), "(*?)");
  EXPECT_EQ(Cvs_draw::bound_string(5, "\xc3\xa9t\xc3\xa9s ok"), "\xc3\xa9t...");
  Browser::destroy(*path);
  Browser::destroy(*def);
}

// A box without ports is max(wt, 6) + 6 wide and 2h + 6 high; the title
// text is the title.
TEST_F(Cvs_draw_test, BoxWithoutPorts) {
  const auto info = open();
  const std::string r = Cvs_info::ref_id_str(m.r_nop);
  const auto header = find(*info, r, "rectangle", "-fill", Graphic_tools::function_color);
  ASSERT_EQ(header.size(), 1u);
  const std::int64_t w = std::max(width("r_nop"), std::int64_t{6}) + 6;
  EXPECT_EQ(coords(info->canvas, header[0]), (std::vector<std::int64_t>{40, 40, 40 + w, 40 + 2 * h() + 6}));
  const auto texts = find(*info, r, "text");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(Tcltk::call(info->canvas, "itemcget", texts[0], "-text"), "r_nop");
  EXPECT_EQ(Tcltk::call(info->canvas, "itemcget", texts[1], "-text"), "");
  // The port area is empty: it ends where the header does.
  const auto area = find(*info, r, "rectangle", "-fill", "white");
  ASSERT_EQ(area.size(), 1u);
  EXPECT_EQ(coords(info->canvas, area[0]), (std::vector<std::int64_t>{40, 40 + 2 * h() + 6, 40 + w, 40 + 2 * h() + 6}));
}

// One in-port and three out-ports: one row in the in column, three in the
// out column, the separator from the header's bottom to the third row's.
TEST_F(Cvs_draw_test, OneInPortThreeOutPorts) {
  const auto info = open();
  const std::int64_t x = 200, y = 40;
  const std::int64_t w_ins = width("i"), w_outs = std::max({width("a"), width("b"), width("c")});
  const std::int64_t wt = width("r_split");
  const std::int64_t a = w_ins + w_outs + 6, w = std::max(wt, a) + 6;
  const std::int64_t yp = y + 2 * h() + 6;
  std::int64_t xs = 0;
  if (wt <= a || w / 2 < w_ins + 6)
    xs = x + w_ins + 6;
  else if (w / 2 < w_outs + 6)
    xs = x + w - w_outs - 6;
  else
    xs = x + w / 2;
  std::int64_t in_column = 0, out_column = 0;
  Definition::iter_ports(
      [&](const Nport::nport& p) {
        if (Nport::is_precedence(p)) return;
        const std::string rest = Cvs_info::strip_prefix(Cvs_info::port_id_str(m.r_split, p));
        const auto c = coords(info->canvas, Cvs_info::rect_id_str(rest));
        ASSERT_EQ(c.size(), 4u);
        (c[0] == x + 1 ? in_column : out_column) += 1;
        if (c[0] != x + 1) {
          EXPECT_EQ(c[0], xs + 1) << Nport::get_name(p);
        }
      },
      m.split);
  EXPECT_EQ(in_column, 1);
  EXPECT_EQ(out_column, 3);
  bool separator = false;
  for (const std::string& l : find(*info, Cvs_info::ref_id_str(m.r_split), "line"))
    separator |= coords(info->canvas, l) == std::vector<std::int64_t>{xs, yp, xs, yp + 3 * h()};
  EXPECT_TRUE(separator);
}

// A reference of a definition that is not atomic has a shadow (filled
// black when abstract) and its out-port handles right of the shadow.
TEST_F(Cvs_draw_test, ShadowsOfHierarchicalReferences) {
  const auto info = open();
  const struct {
    Basictypes::vertex v;
    std::int64_t x;
    const char* fill;
  } rows[] = {{m.r_inner, 360, "white"}, {m.r_abs, 520, "Black"}};
  for (const auto& row : rows) {
    const std::string r = Cvs_info::ref_id_str(row.v);
    const auto shadow = find(*info, r, "rectangle", "-outline", "Black");
    ASSERT_EQ(shadow.size(), 1u);
    EXPECT_EQ(Tcltk::call(info->canvas, "itemcget", shadow[0], "-fill"), row.fill);
    const auto s = coords(info->canvas, shadow[0]);
    EXPECT_EQ(s[0], row.x + 3);
    EXPECT_EQ(s[1], 43);
    const std::int64_t x2 = s[2] - 3;
    const Nport::nport o = Defmodel_fixture::tree::find(m.inner, "o", {Nport::nport_dir::Out});
    const auto handle =
        coords(info->canvas, Cvs_info::handle_id_str(Cvs_info::strip_prefix(Cvs_info::port_id_str(row.v, o))));
    EXPECT_EQ(handle[0], x2 + 4);
    EXPECT_EQ(handle[2], x2 + 5);
  }
  EXPECT_TRUE(find(*info, Cvs_info::ref_id_str(m.r_split), "rectangle", "-outline", "Black").empty());
}

// The three dependences are drawn, the Iterate one dashed; the automatic
// precedences of the body are not.
TEST_F(Cvs_draw_test, DependencesAndIterate) {
  const auto info = open();
  const auto lines = Tcltk::call_list(info->canvas, "find", "withtag", Cvs_info::edge_tag);
  EXPECT_EQ(lines.size(), 3u);
  int dashed = 0;
  for (const std::string& l : lines) {
    if (Tcltk::call(info->canvas, "itemcget", l, "-dash") == "-") {
      ++dashed;
      const std::vector<std::string> tags = Tcltk::call_list(info->canvas, "gettags", l);
      EXPECT_NE(std::find(tags.begin(), tags.end(), Cvs_info::outedge_id_str(Cvs_info::ref_id_str(m.r_split))),
                tags.end());
      EXPECT_NE(std::find(tags.begin(), tags.end(), Cvs_info::inedge_id_str(Cvs_info::ref_id_str(m.r_inner))),
                tags.end());
    }
    EXPECT_EQ(Tcltk::call(info->canvas, "itemcget", l, "-arrow"), "last");
  }
  EXPECT_EQ(dashed, 1);
}

// A redraw with a selected reference and a selected dependence marks them
// again: four squares and two; a selected object removed elsewhere leaves
// the selection at the next redraw.
TEST_F(Cvs_draw_test, MarkersAfterARedrawAndVanishedKeys) {
  const auto info = open();
  const std::string r = Cvs_info::ref_id_str(m.r_split);
  std::string edge;
  for (const std::string& l : Tcltk::call_list(info->canvas, "find", "withtag", Cvs_info::edge_tag))
    if (Tcltk::call(info->canvas, "itemcget", l, "-dash") == "-") edge = Cvs_info::find_edge_tag(*info, l);
  ASSERT_FALSE(edge.empty());
  info->selection = {r, edge, Cvs_info::ref_id_str(m.r_nop)};
  Cvs_draw::redraw(*info, false);
  EXPECT_EQ(Tcltk::call_list(info->canvas, "find", "withtag", Cvs_info::marker_id_str(r)).size(), 4u);
  EXPECT_EQ(Tcltk::call_list(info->canvas, "find", "withtag", Cvs_info::marker_id_str(edge)).size(), 2u);
  // The selected reference's items follow a move again.
  EXPECT_FALSE(Tcltk::call_list(info->canvas, "find", "withtag", Cvs_info::move_tag).empty());
  EXPECT_TRUE(info->items_to_move.moved_keys.contains(r));
  Definition::remove_reference(m.r_nop, std::nullopt, m.top_def);
  Cvs_draw::redraw(*info, false);
  EXPECT_EQ(info->selection, (std::set<std::string>{r, edge}));
  Cvs_draw::redraw(*info, true);
  EXPECT_TRUE(info->selection.empty());
  EXPECT_TRUE(Tcltk::call_list(info->canvas, "find", "withtag", Cvs_info::marker_tag).empty());
}

// A drawing smaller than the window: the scroll region is the window's
// size centred on the drawing, the view at its start; the path colour in
// Path mode, the definition colour in Def mode with the tabs hidden.
TEST_F(Cvs_draw_test, ScrollRegionOfASmallDrawingAndColours) {
  const auto info = open();
  EXPECT_EQ(Tcltk::call(info->canvas, "cget", "-background"), "#f8d8a9");
  Browser::browse_def(*info->browser, m.split);
  Cor_event::viewchange_done(info->canvas);
  EXPECT_EQ(Tcltk::call(info->canvas, "cget", "-background"), "#eff2f7");
  const std::vector<std::string> b = Tcltk::call_list(info->canvas, "bbox", "all");
  ASSERT_EQ(b.size(), 4u);
  const std::int64_t x1 = Tcltk::to_int(b[0]) - 3, y1 = Tcltk::to_int(b[1]) - 3;
  const std::int64_t x2 = Tcltk::to_int(b[2]) + 3, y2 = Tcltk::to_int(b[3]) + 3;
  const std::int64_t w = Tcltk::call_int("winfo", "width", info->canvas);
  const std::int64_t hh = Tcltk::call_int("winfo", "height", info->canvas);
  ASSERT_LT(x2 - x1, w);
  ASSERT_LT(y2 - y1, hh);
  const std::int64_t dx = (x2 - x1 - 1) - w, dy = (y2 - y1 - 1) - hh;
  const std::vector<std::int64_t> region{x1 + dx / 2, y1 + dy / 2, x2 - dx / 2 - dx % 2 - 1, y2 - dy / 2 - dy % 2 - 1};
  std::vector<std::int64_t> read;
  for (const std::string& v : Tcltk::call_list(info->canvas, "cget", "-scrollregion"))
    read.push_back(Tcltk::to_int(v));
  EXPECT_EQ(read, region);
  EXPECT_EQ(read[2] - read[0], w);
  EXPECT_EQ(info->home_region, (std::array<std::int64_t, 4>{region[0], region[1], region[2], region[3]}));
  EXPECT_EQ(Tcltk::call_list(info->canvas, "xview").front(), "0.0");
  EXPECT_EQ(Tcltk::call("grid", "info", Notebook::as_container(info->cond_notebook)), "");
}

}  // namespace
