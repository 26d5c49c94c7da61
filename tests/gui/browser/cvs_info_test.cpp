// The state of a definition-editor window over a bare canvas: tags and
// keys, registries, point and area selection, partitions, moves, the
// history, the hooks that fail until installed, the bind tag.
//
// The canvas is drawn here the way the window's drawing tags its items:
// a rectangle per reference and own port, a handle per port of a
// reference (carrying the reference's key, so that it follows its moves),
// a line per dependence, and four marker squares per selected object.
#include "gui/browser/cvs_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/defmodel_fixture.hpp"
#include "common/failure.hpp"
#include "gui/common/cor_event.hpp"
#include "gui/common/tcltk.hpp"
#include "gui_fixture.hpp"

namespace {

using Basictypes::vertex;
using Definition::definition;
using Nport::nport;
using Nport::nport_dir;

// top: x (In), y (Out), z (InOut); body: x -> a.i, a.o -> b.i, b.o -> y,
// a and b calling dsp/lowpass (i, o, io).
struct model {
  // Declared ahead of the references below because members are initialised in declaration order,
  // and both references are bound to definitions that this tree creates.
  Defmodel_fixture::tree t;
  definition& lowpass;
  definition& top_def;
  vertex a, b;
  std::shared_ptr<Napp_v::t> app;
  std::shared_ptr<Browser::browser> browser;

  // Builds the definitions first, then the two calls and their links, and only then the
  // application and the browser. The browser therefore opens on a finished top, which InitialState
  // checks by address.
  model()
      : lowpass(t.def("lowpass", Definition::Function{}, {"i"}, {"o"}, {}, "dsp", {"io"})),
        top_def(t.def("top", Definition::Function{}, {"x"}, {"y"}, {}, "", {"z"})) {
    a = t.ref(top_def, "a", lowpass);
    b = t.ref(top_def, "b", lowpass);
    t.link(top_def, t.in(top_def), "x", a, "i");
    t.link(top_def, a, "o", b, "i");
    t.link(top_def, b, "o", t.out(top_def), "y");
    app = std::make_shared<Napp_v::t>(t.app(&top_def));
    browser = Browser::create(app);
  }
  // Looks through all three directions, so a test names a port without saying which way it goes.
  // This relies on port names being distinct within the definition.
  nport own(const std::string& name) const {
    return Defmodel_fixture::tree::find(top_def, name, {nport_dir::In, nport_dir::Out, nport_dir::InOut});
  }
  // Returns the port of the called definition, which a and b share. It identifies a port on the
  // canvas only together with a vertex, as in key(m.a, p).
  nport of_lowpass(const std::string& name) const {
    return Defmodel_fixture::tree::find(lowpass, name, {nport_dir::In, nport_dir::Out, nport_dir::InOut});
  }
};

// Tk reports canvas coordinates as decimal text such as "40.0", so each is read as a double and
// then cut toward zero: "40.0" gives 40 and "-0.7" gives 0.
std::vector<std::int64_t> ints(const std::vector<std::string>& l) {
  std::vector<std::int64_t> out;
  for (const std::string& s : l) out.push_back(static_cast<std::int64_t>(Tcltk::to_double(s)));
  return out;
}

class Cvs_info_test : public Gui_test::Gui_fixture {
 protected:
  // Installs a marker hook, builds the window state and only then draws, since the drawing helpers
  // register what they draw in info and store positions in ctx.
  void SetUp() override {
    Gui_fixture::SetUp();
    // The hook lives outside the fixture, so the value found here is kept for TearDown.
    // HooksFailUntilInstalled also puts it back to see selection fail without an installed hook.
    saved_marker = Cvs_info::draw_marker_hook();
    Cvs_info::draw_marker_hook() = [](Cvs_info::cvs_info& info, const std::string& key) {
      // The box of the key spans every item that carries it, for a reference its handles as well
      // as its rectangle. It is read before the squares exist, so they do not widen it.
      const std::vector<std::int64_t> bb = ints(Tcltk::call_list(info.canvas, "bbox", key));
      for (auto [x, y] : {std::pair{bb[0], bb[1]}, {bb[2], bb[1]}, {bb[0], bb[3]}, {bb[2], bb[3]}})
        Tcltk::call(info.canvas, "create", "rectangle", x - 2, y - 2, x + 2, y + 2, "-fill", "black", "-tags",
                    std::vector<std::string>{Cvs_info::marker_id_str(key), Cvs_info::marker_tag, key});
    };
    Tcltk::call("wm", "geometry", top, "500x250+100+100");
    canvas = Tcltk::child(top, "c");
    Tcltk::call("canvas", canvas, "-background", "white");
    Tcltk::call("pack", canvas, "-fill", "both", "-expand", 1);
    ctx = Graphic_tools::create();
    info = Cvs_info::create(top, canvas, nullptr, nullptr, nullptr, m.app, m.browser, ctx);
    // Counts the selection events sent to the canvas. The tests compare exact totals, so a missing
    // or doubled notification shows up as well as a wrong selection.
    Cor_event::bind(canvas, Cor_event::selectionchange_event, [this](const std::string&) { ++notified; });
    draw();
    Tcltk::update();
  }
  void TearDown() override {
    // Left installed, the test's hook would be saved as the original by the next SetUp, and
    // HooksFailUntilInstalled would no longer see a failure.
    Cvs_info::draw_marker_hook() = saved_marker;
    Gui_fixture::TearDown();
  }

  std::string key(const vertex& v) { return Cvs_info::ref_id_str(v); }
  // A port of the shown definition has no vertex in its key. That absence is what later tells it
  // from a port of a reference.
  std::string key(const nport& own) { return Cvs_info::port_id_str(std::nullopt, own); }
  std::string key(const vertex& v, const nport& p) { return Cvs_info::port_id_str(v, p); }

  // Draws a 60 by 40 box whose top left corner is the stored position, with the handles outside
  // it. A reference at (100, 100) thus covers x from 96 to 164 once its handles are counted.
  void draw_ref(const vertex& r, std::int64_t x, std::int64_t y) {
    Coord_mgr::set_ref_coords(ctx->coords, r, {x, y});
    Cvs_info::register_ref(*info, r);
    const std::string k = key(r);
    Tcltk::call(canvas, "create", "rectangle", x, y, x + 60, y + 40, "-fill", "SkyBlue1", "-tags",
                std::vector<std::string>{k, Cvs_info::vertex_id_str(k), Cvs_info::select_id_str(k),
                                         Cvs_info::moveable_tag, Cvs_info::ref_tag});
    // The precedence ports and io get no handle here, but they are registered all the same,
    // because RegistriesAndParsing resolves their keys.
    for (const nport& p : {Nport::precedence_in_port(), Nport::precedence_out_port(), m.of_lowpass("i"),
                           m.of_lowpass("o"), m.of_lowpass("io")})
      Cvs_info::register_port(*info, r, p);
    // The handles are 4 wide and centred on the box's height. For a at (100, 100), i covers 96,115
    // to 100,125 and o covers 160,115 to 164,125, so both have their middle at y = 120.
    for (const auto& [p, hx] : {std::pair{m.of_lowpass("i"), x - 4}, {m.of_lowpass("o"), x + 60}}) {
      const std::string pk = key(r, p);
      // The handle's own tag is built from the port key without its prefix: "__prt_7@3" becomes
      // "__hdl_7@3". No select tag is given, so the handle is not what a click resolves to.
      Tcltk::call(canvas, "create", "rectangle", hx, y + 15, hx + 4, y + 25, "-fill", "black", "-tags",
                  std::vector<std::string>{k, pk, Cvs_info::handle_id_str(Cvs_info::strip_prefix(pk)),
                                           Cvs_info::port_tag});
    }
  }
  // An own port is a vertex and a port at once: its single item carries the vertex, select and
  // moveable tags, and its key also serves as the end of a dependence.
  void draw_own(const nport& p, std::int64_t x, std::int64_t y) {
    Coord_mgr::set_port_coords(ctx->coords, p, {x, y});
    Cvs_info::register_port(*info, std::nullopt, p);
    const std::string k = key(p);
    Tcltk::call(canvas, "create", "rectangle", x, y, x + 20, y + 10, "-fill", "white", "-tags",
                std::vector<std::string>{k, Cvs_info::vertex_id_str(k), Cvs_info::select_id_str(k),
                                         Cvs_info::moveable_tag, Cvs_info::port_tag});
  }
  // A line from the source object's point to the destination's.
  std::string draw_edge(const std::string& src_obj, const std::string& src_port, const std::string& dst_obj,
                        const std::string& dst_port, std::vector<std::int64_t> c) {
    // The key of a line is made of its two port keys, while the in and out tags below name the
    // objects at its ends. A move can then find the lines of an object without taking their keys
    // apart.
    const std::string e = Cvs_info::edge_id_str(src_port, dst_port);
    Tcltk::call(canvas, "create", "line", c[0], c[1], c[2], c[3], "-tags",
                std::vector<std::string>{e, Cvs_info::select_id_str(e), Cvs_info::edge_tag,
                                         Cvs_info::outedge_id_str(src_obj), Cvs_info::inedge_id_str(dst_obj)});
    return e;
  }
  // The boxes are placed so that the lines are level at y = 120: 115 + 5 for own ports, 100 + 20
  // for references. z is left undrawn on purpose, as RegistriesAndParsing expects its key to be
  // unknown at first.
  void draw() {
    draw_own(m.own("x"), 20, 115);
    draw_own(m.own("y"), 420, 115);
    draw_ref(m.a, 100, 100);
    draw_ref(m.b, 250, 100);
    e_xa = draw_edge(key(m.own("x")), key(m.own("x")), key(m.a), key(m.a, m.of_lowpass("i")), {40, 120, 95, 120});
    // The line starts one pixel right of a's out handle (164 + 1) and ends one pixel left of b's
    // in handle (246 - 1), the same anchors that edge_anchor_pos computes.
    e_ab = draw_edge(key(m.a), key(m.a, m.of_lowpass("o")), key(m.b), key(m.b, m.of_lowpass("i")),
                     {165, 120, 245, 120});
    e_by = draw_edge(key(m.b), key(m.b, m.of_lowpass("o")), key(m.own("y")), key(m.own("y")),
                     {315, 120, 419, 120});
  }

  // The set is ordered by key, so expected lists must be sorted too: "__edg_" comes before
  // "__prt_", and that before "__ref_".
  std::vector<std::string> selection() const {
    return {info->selection.begin(), info->selection.end()};
  }
  // Counts canvas items, not objects: one selected reference has three items of its own and four
  // markers.
  std::size_t count(const std::string& tag) const { return Tcltk::call_list(canvas, "find", "withtag", tag).size(); }
  // When several items share the tag, Tk answers for the lowest one in the stacking order. Tests
  // that need one given item must pass a tag that only this item has, such as its vertex or select
  // tag.
  std::vector<std::int64_t> coords(const std::string& tag) const {
    return ints(Tcltk::call_list(canvas, "coords", tag));
  }

  // Declared before info, so it is destroyed after it, and the definitions, application and
  // browser outlive the window state built on them.
  model m;
  std::string canvas;
  std::shared_ptr<Graphic_tools::graphic_context> ctx;
  std::shared_ptr<Cvs_info::cvs_info> info;
  std::function<void(Cvs_info::cvs_info&, const std::string&)> saved_marker;
  std::string e_xa, e_ab, e_by;
  int notified = 0;
};

TEST_F(Cvs_info_test, InitialState) {
  EXPECT_FALSE(info->bind_tag.empty());
  // Converting to an integer and back must give the same text, which also rules out leading zeros,
  // signs or spaces.
  EXPECT_EQ(std::to_string(Tcltk::to_int(info->bind_tag)), info->bind_tag);  // decimal
  // A second state over the very same canvas still gets a tag of its own, so the tag cannot be
  // derived from the canvas path.
  EXPECT_NE(Cvs_info::create(top, canvas, nullptr, nullptr, nullptr, m.app, m.browser, ctx)->bind_tag, info->bind_tag);
  EXPECT_EQ(info->home_region, (std::array<std::int64_t, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(info->selection.empty());
  EXPECT_FALSE(info->moving);
  EXPECT_FALSE(info->drag_x.has_value());
  EXPECT_TRUE(info->history.empty());
  EXPECT_EQ(&Cvs_info::current_def(*info), &m.top_def);
  EXPECT_FALSE(Cvs_info::get_condition(*info).has_value());
  EXPECT_EQ(&Cvs_info::current_impl(*info), &Definition::get_impl(std::nullopt, m.top_def));
}

TEST_F(Cvs_info_test, KeysAndPrefixes) {
  const std::string a = Reference::get_string_id(m.a);
  const std::string pi = Nport::get_string_id(m.of_lowpass("i"));
  const std::string px = Nport::get_string_id(m.own("x"));
  // Prefixes are six characters long and may be nested: "__slt___ref_7" splits into "__slt_" and
  // the inner key "__ref_7". "__ref" is shorter than a prefix and strips to an empty string
  // instead of failing.
  const struct {
    std::string got, want;
  } cases[] = {
      {Cvs_info::ref_id_str(m.a), "__ref_" + a},
      {Cvs_info::ref_id_tag(m.a), "__ref_" + a},
      {Cvs_info::port_id_str(std::nullopt, m.own("x")), "__prt_" + px},
      {Cvs_info::port_id_str(m.a, m.of_lowpass("i")), "__prt_" + a + "@" + pi},
      {Cvs_info::edge_id_str("__prt_1", "__prt_2@3"), "__edg___prt_1>__prt_2@3"},
      {Cvs_info::vertex_id_str("k"), "__vtx_k"},
      {Cvs_info::select_id_str("k"), "__slt_k"},
      {Cvs_info::rect_id_str("k"), "__rct_k"},
      {Cvs_info::handle_id_tag("k"), "__hdl_k"},
      {Cvs_info::marker_id_tag("k"), "__mkr_k"},
      {Cvs_info::inedge_id_tag("k"), "__idg_k"},
      {Cvs_info::outedge_id_tag("k"), "__odg_k"},
      {Cvs_info::get_prefix("__slt___ref_7"), "__slt_"},
      {Cvs_info::strip_prefix("__slt___ref_7"), "__ref_7"},
      {Cvs_info::strip_prefix("__ref"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // The data-provider and data-consumer vertices print as the two smallest
  // integers.
  Definition::def_body& body = Definition::get_impl(std::nullopt, m.top_def);
  // The key keeps the minus sign after its prefix, here "__ref_-4611686018427387904", so code that
  // reads keys must not expect digits only.
  EXPECT_EQ(Cvs_info::ref_id_str(Reference::datap(body)), "__ref_" + std::to_string(-(std::int64_t{1} << 62)));
}

TEST_F(Cvs_info_test, RegistriesAndParsing) {
  // A well-formed key is not enough: lookups go through the registries that drawing fills, and an
  // unknown key throws.
  EXPECT_THROW(Cvs_info::find_ref(*info, "__ref_999999"), Not_found);
  EXPECT_THROW(Cvs_info::find_port(*info, "__prt_999999"), Not_found);
  // An own port only registered when drawn: z is not.
  EXPECT_THROW(Cvs_info::parse_port_tag(*info, key(m.own("z"))), Not_found);
  Cvs_info::register_port(*info, std::nullopt, m.own("z"));

  Definition::def_body& body = Definition::get_impl(std::nullopt, m.top_def);
  // For an own port the key holds no vertex, so the direction decides it: an In port belongs to
  // the data provider, Out and InOut ports to the data consumer. With a reference in the key, the
  // vertex is that reference.
  const struct {
    std::string key;
    vertex v;
    nport p;
  } ports[] = {
      {key(m.own("x")), Reference::datap(body), m.own("x")},
      {key(m.own("y")), Reference::datac(body), m.own("y")},
      {key(m.own("z")), Reference::datac(body), m.own("z")},  // InOut: the consumer side
      {key(m.b, m.of_lowpass("io")), m.b, m.of_lowpass("io")},
      {key(m.a, Nport::precedence_in_port()), m.a, Nport::precedence_in_port()},
  };
  for (const auto& c : ports) {
    const auto [v, p] = Cvs_info::parse_port_tag(*info, c.key);
    EXPECT_TRUE(Basictypes::equal(v, c.v)) << c.key;
    EXPECT_TRUE(p.same(c.p)) << c.key;
  }
  const Basictypes::dependence d = Cvs_info::parse_edge_tag(*info, e_ab);
  EXPECT_TRUE(Basictypes::equal(Basictypes::get_src(d).first, m.a));
  EXPECT_TRUE(Basictypes::equal(Basictypes::get_dst(d).first, m.b));
  EXPECT_TRUE(Basictypes::equal(Basictypes::get_src(Cvs_info::parse_edge_tag(*info, e_xa)).first,
                                Reference::datap(body)));

  // Tags of items.
  const std::string item = Tcltk::call_list(canvas, "find", "withtag", key(m.a)).front();
  EXPECT_EQ(Cvs_info::find_ref_tag(*info, item), key(m.a));
  EXPECT_EQ(Cvs_info::find_vertex_tag(*info, item), Cvs_info::vertex_id_str(key(m.a)));
  EXPECT_EQ(Cvs_info::find_select_tag(*info, item), Cvs_info::select_id_str(key(m.a)));
  EXPECT_THROW(Cvs_info::find_edge_tag(*info, item), Not_found);
  // The argument may be a tag as well as an item number: here the key of the line is itself the
  // tag looked up.
  EXPECT_EQ(Cvs_info::find_edge_tag(*info, e_ab), e_ab);
}

TEST_F(Cvs_info_test, PortColours) {
  Defmodel_fixture::tree t;
  definition& c = t.def("c", Definition::Function{}, {"k", "v"}, {"o"}, {}, "", {"io"});
  // Makes k the port that a condition of c tests, which is what turns its colour to Khaki while
  // the plain input v stays white.
  Defmodel_fixture::tree::condition(c, "k", {1});
  const auto find = [&](const std::string& n) {
    return Defmodel_fixture::tree::find(c, n, {nport_dir::In, nport_dir::Out, nport_dir::InOut});
  };
  const struct {
    nport p;
    std::string colour;
  } cases[] = {
      {Nport::precedence_in_port(), "black"}, {Nport::precedence_out_port(), "black"}, {find("k"), "Khaki"},
      {find("io"), "LightPink"},              {find("v"), "white"},                    {find("o"), "white"},
  };
  for (const auto& k : cases) EXPECT_EQ(Cvs_info::port_color_from_object(k.p, c), k.colour) << k.p->name;
  // From a key: the reference's called definition, or the definition shown.
  EXPECT_EQ(Cvs_info::port_color_from_tag(*info, key(m.a, m.of_lowpass("io"))), "LightPink");
  // Without a reference in the key, the port is looked up in the definition shown, top, and not in
  // lowpass.
  EXPECT_EQ(Cvs_info::port_color_from_tag(*info, key(m.own("x"))), "white");
}

TEST_F(Cvs_info_test, PointSelectionToggles) {
  // A click on a selects it alone: its items tagged, four markers, raised,
  // and the window told.
  Cvs_info::select(*info, true, 130, 110, 130, 110);
  EXPECT_EQ(selection(), std::vector<std::string>{key(m.a)});
  EXPECT_EQ(count(Cvs_info::selected_tag), 3u);  // box and two handles
  EXPECT_EQ(count(Cvs_info::marker_id_tag(key(m.a))), 4u);
  EXPECT_EQ(count(Cvs_info::move_tag), 7u);  // with the markers
  // Tk lists items from the bottom of the stack to the top, so equal last entries mean that the
  // topmost item of the canvas belongs to the selection.
  EXPECT_EQ(Tcltk::call_list(canvas, "find", "all").back(),
            Tcltk::call_list(canvas, "find", "withtag", Cvs_info::selected_tag).back());
  EXPECT_EQ(notified, 1);

  // Shift-click on b adds it; on a again removes a with its markers.
  Cvs_info::select(*info, false, 280, 110, 280, 110);
  // With replace false a click toggles, so this second click on a takes it out again. Each of the
  // two clicks notifies, which brings the count from 1 to 3.
  Cvs_info::select(*info, false, 130, 110, 130, 110);
  EXPECT_EQ(selection(), std::vector<std::string>{key(m.b)});
  EXPECT_EQ(count(Cvs_info::marker_id_tag(key(m.a))), 0u);
  EXPECT_EQ(count(Cvs_info::marker_tag), 4u);
  // Going through every item with a's key makes sure that the handles lose the selected and move
  // tags too, not just the box. A leftover move tag would let them drift along with b.
  for (const std::string& item : Tcltk::call_list(canvas, "find", "withtag", key(m.a))) {
    const std::vector<std::string> tags = Tcltk::call_list(canvas, "gettags", item);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), Cvs_info::selected_tag), 0);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), Cvs_info::move_tag), 0);
  }
  EXPECT_EQ(notified, 3);

  // A click on a marker changes nothing (it carries no "__slt_" tag).
  const std::vector<std::int64_t> mk = coords(Tcltk::call_list(canvas, "find", "withtag", Cvs_info::marker_tag)[0]);
  // Adding 2 aims at the centre of the 4 pixel square. Replace is false, so had the click been
  // taken as one on b, b would have been toggled off.
  Cvs_info::select(*info, false, mk[0] + 2, mk[1] + 2, mk[0] + 2, mk[1] + 2);
  EXPECT_EQ(selection(), std::vector<std::string>{key(m.b)});

  // Shift-click on nothing: no change, still notified.
  Cvs_info::select(*info, false, 200, 10, 200, 10);
  EXPECT_EQ(selection(), std::vector<std::string>{key(m.b)});
  // Three before, plus one for the click on the marker and one for the click on nothing: the event
  // is sent even when the selection stays as it was.
  EXPECT_EQ(notified, 5);
  // Plain click on nothing: emptied, notified.
  Cvs_info::select(*info, true, 200, 10, 200, 10);
  EXPECT_TRUE(Cvs_info::is_selection_empty(*info));
  EXPECT_EQ(count(Cvs_info::marker_tag), 0u);
  EXPECT_EQ(count(Cvs_info::selected_tag), 0u);
  EXPECT_EQ(notified, 6);
}

// Less than 2 pixels in both directions is a click at the first corner;
// 2 pixels either way is an area.
TEST_F(Cvs_info_test, TwoPixelRule) {
  // The first row differs by 1 in both directions and is a click at (130, 110). In the second the
  // width is 100 - 98 = 2, which alone makes it an area. The last row encloses 96 to 164 by 100 to
  // 140, all of a.
  const struct {
    std::int64_t x1, y1, x2, y2;
    bool a_selected;
  } cases[] = {
      {130, 110, 131, 111, true},   // a click on a
      {98, 98, 100, 99, false},     // an area of width 2 enclosing nothing
      {97, 98, 98, 100, false},     // height 2
      {130, 110, 130, 110, true},
      {90, 90, 170, 150, true},     // encloses a's box and handles
  };
  for (const auto& c : cases) {
    // Replace is true, so each row starts from an empty selection and does not depend on the one
    // before.
    Cvs_info::select(*info, true, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(info->selection.contains(key(m.a)), c.a_selected) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
}

TEST_F(Cvs_info_test, AreaSelectionAddsWhatItEncloses) {
  // An object must lie wholly inside. The line b to y runs from 315 to 419 and y ends at 440, but
  // b's box starts at 250, left of the area, and is not taken.
  Cvs_info::select(*info, true, 300, 0, 500, 200);  // y's box, and the line b -> y
  EXPECT_EQ(selection(), (std::vector<std::string>{e_by, key(m.own("y"))}));
  // Without replace an area adds; already selected objects stay.
  Cvs_info::select(*info, false, 10, 90, 240, 160);
  std::vector<std::string> want{e_xa, e_by, key(m.own("x")), key(m.own("y")), key(m.a)};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(selection(), want);
  // Two area selections give two events, however many objects each of them added.
  EXPECT_EQ(notified, 2);
  Cvs_info::unselect_all(*info);
  EXPECT_TRUE(info->selection.empty());
  EXPECT_EQ(count(Cvs_info::move_tag), 0u);
  EXPECT_EQ(notified, 3);
}

TEST_F(Cvs_info_test, Partitions) {
  // Keys are added directly, without a click, which allows a mix no single area would give. The
  // line x to a is left out on purpose.
  for (const std::string& k : {key(m.a), key(m.b), key(m.own("x")), e_ab, e_by}) Cvs_info::add_to_selection(*info, k);
  Cvs_info::partition p = Cvs_info::partition_selected_items(*info);
  ASSERT_EQ(p.refs.size(), 2u);
  // Decreasing key order.
  EXPECT_TRUE(Basictypes::equal(p.refs[0], key(m.a) > key(m.b) ? m.a : m.b));
  ASSERT_EQ(p.ports.size(), 1u);
  EXPECT_TRUE(p.ports[0].same(m.own("x")));
  ASSERT_EQ(p.deps.size(), 2u);
  EXPECT_EQ(Cvs_info::find_selected_vertices(*info), (std::set<std::string>{key(m.a), key(m.b), key(m.own("x"))}));
  EXPECT_TRUE(Cvs_info::selection_contains_vertices(*info));

  // b -> y has an unselected end (y): dropped by the filter. x -> a is not
  // selected although both its ends are: in neither result.
  Cvs_info::partition f = Cvs_info::partition_selected_items_and_filter_edges(*info);
  ASSERT_EQ(f.deps.size(), 1u);
  EXPECT_TRUE(Basictypes::equal(Basictypes::get_src(f.deps[0]).first, m.a));
  EXPECT_TRUE(Basictypes::equal(Basictypes::get_dst(f.deps[0]).first, m.b));
  // With y selected, b -> y stays (an end on an own port counts by the port).
  Cvs_info::add_to_selection(*info, key(m.own("y")));
  // Now both a to b and b to y have their two ends selected. The line x to a still does not count,
  // as the filter only drops lines and never adds any.
  EXPECT_EQ(Cvs_info::partition_selected_items_and_filter_edges(*info).deps.size(), 2u);
}

// A selected reference moved by (10, -5): its box, handles and markers, the
// end of the entering line, the start of the leaving line, and its stored
// position; a line between two moved references moves at both ends.
TEST_F(Cvs_info_test, MoveExample) {
  Cvs_info::select(*info, true, 130, 110, 130, 110);
  // The sets of what a move touches are already filled by the selection itself, before any move. A
  // change of selection must therefore keep them up to date.
  EXPECT_EQ(info->items_to_move.moved_keys, std::set<std::string>{key(m.a)});
  EXPECT_EQ(info->items_to_move.incoming_edges, std::set<std::string>{e_xa});
  EXPECT_EQ(info->items_to_move.outgoing_edges, std::set<std::string>{e_ab});
  const std::vector<std::int64_t> marker = coords(Tcltk::call_list(canvas, "find", "withtag", Cvs_info::marker_tag)[0]);
  Cvs_info::move_selection(*info, 10, -5);
  EXPECT_EQ(coords(Cvs_info::vertex_id_str(key(m.a))), (std::vector<std::int64_t>{110, 95, 170, 135}));
  EXPECT_EQ(coords(key(m.a, m.of_lowpass("i"))), (std::vector<std::int64_t>{106, 110, 110, 120}));
  EXPECT_EQ(coords(Tcltk::call_list(canvas, "find", "withtag", Cvs_info::marker_tag)[0]),
            (std::vector<std::int64_t>{marker[0] + 10, marker[1] - 5, marker[2] + 10, marker[3] - 5}));
  // Only the end at a moves: (95 + 10, 120 - 5) gives (105, 115), while the start at x keeps (40,
  // 120).
  EXPECT_EQ(coords(e_xa), (std::vector<std::int64_t>{40, 120, 105, 115}));
  EXPECT_EQ(coords(e_ab), (std::vector<std::int64_t>{175, 115, 245, 120}));
  EXPECT_EQ(Cvs_info::get_vertex_pos(*info, key(m.a)), (Cvs_info::position{110, 95}));
  EXPECT_EQ(coords(Cvs_info::vertex_id_str(key(m.b))), (std::vector<std::int64_t>{250, 100, 310, 140}));

  Cvs_info::select(*info, false, 280, 110, 280, 110);
  Cvs_info::move_selection(*info, -10, 5);
  // Both ends now shift by (-10, 5): the start from (175, 115) to (165, 120), the end from (245,
  // 120) to (235, 125).
  EXPECT_EQ(coords(e_ab), (std::vector<std::int64_t>{165, 120, 235, 125}));
  EXPECT_EQ(coords(e_by), (std::vector<std::int64_t>{305, 125, 419, 120}));
  EXPECT_EQ(Cvs_info::get_vertex_pos(*info, key(m.b)), (Cvs_info::position{240, 105}));
  // The second move undoes the first for a: 110 - 10 and 95 + 5 give (100, 100) again. The stored
  // position is shifted along with the items.
  EXPECT_EQ(Cvs_info::get_vertex_pos(*info, key(m.a)), (Cvs_info::position{100, 100}));
  Gui_test::screenshot(top, "cvs_info_moved");

  // Own ports move through the port table.
  Cvs_info::select(*info, true, 25, 118, 25, 118);
  Cvs_info::move_selection(*info, 3, 4);
  EXPECT_EQ(Cvs_info::get_vertex_pos(*info, key(m.own("x"))), (Cvs_info::position{23, 119}));
  // The start was drawn at x = 40 and is now at 43, so a move adds the offset to the line's end
  // and does not compute a fresh anchor, which would be 44. The other end is back at (95, 120)
  // after a's two moves.
  EXPECT_EQ(coords(e_xa), (std::vector<std::int64_t>{43, 124, 95, 120}));
}

// A selected line leaving a moved reference: its start follows the move,
// while its own markers (which carry its key too and are below it once the
// selection is raised) keep their place and shape.
TEST_F(Cvs_info_test, SelectedLineMovesWithItsReference) {
  // The area takes the line a to b, which ends at 245, but cuts b's box, which starts at 250, and
  // the line x to a, which starts at 40.
  Cvs_info::select(*info, true, 90, 90, 250, 160);  // a, and the line a -> b
  EXPECT_EQ(selection(), (std::vector<std::string>{e_ab, key(m.a)}));
  std::vector<std::vector<std::int64_t>> markers;
  for (const std::string& item : Tcltk::call_list(canvas, "find", "withtag", Cvs_info::marker_id_tag(e_ab)))
    markers.push_back(coords(item));
  ASSERT_EQ(markers.size(), 4u);
  Cvs_info::move_selection(*info, 10, -5);
  // Asked by the select tag, because the markers share the line's key and one of them would answer
  // if it lay below the line.
  EXPECT_EQ(coords(Cvs_info::select_id_str(e_ab)), (std::vector<std::int64_t>{175, 115, 245, 120}));
  std::vector<std::vector<std::int64_t>> after;
  for (const std::string& item : Tcltk::call_list(canvas, "find", "withtag", Cvs_info::marker_id_tag(e_ab)))
    after.push_back(coords(item));
  EXPECT_EQ(after, markers);
}

TEST_F(Cvs_info_test, GeometryRejectsWhatIsNotFourNumbers) {
  const struct {
    Cvs_info::side s;
    std::vector<std::int64_t> c;
    Cvs_info::position want;
  } cases[] = {
      {Cvs_info::side::Source, {10, 20, 14, 31}, {15, 25}},
      {Cvs_info::side::Destination, {10, 20, 14, 31}, {9, 25}},
      {Cvs_info::side::Source, {-10, -31, -6, -20}, {-5, -26}},  // truncated toward zero: -31 + 5
  };
  // The anchor lies one pixel outside the box, at half its height. In the first row x is 14 + 1
  // and y is 20 + 11 / 2 = 25. In the third, halving the height first gives -31 + 5 = -26, where
  // halving the sum of the two would give -25.
  for (const auto& c : cases) EXPECT_EQ(Cvs_info::edge_anchor_pos(*info, c.s, c.c), c.want);
  EXPECT_THROW(Cvs_info::edge_anchor_pos(*info, Cvs_info::side::Source, {1, 2, 3}), Invalid_argument);
  EXPECT_THROW(Cvs_info::edge_anchor_pos(*info, Cvs_info::side::Source, {1, 2, 3, 4, 5}), Invalid_argument);
  // A line through three points has six coordinates and is refused, not cut down to its first
  // four.
  Tcltk::call(canvas, "create", "line", 0, 0, 5, 5, 9, 9, "-tags", "bent");
  EXPECT_THROW(Cvs_info::get_line_or_rect_coords(*info, "bent"), Invalid_argument);
  Tcltk::call(canvas, "create", "line", -0.7, 1.9, 5.5, -5.5, "-tags", "frac");
  EXPECT_EQ(Cvs_info::get_line_or_rect_coords(*info, "frac"), (std::array<std::int64_t, 4>{0, 1, 5, -5}));
  // The two failures differ: the key of a line is no vertex at all, while a reference key that was
  // never registered is merely not found.
  EXPECT_THROW(Cvs_info::set_vertex_pos(*info, e_ab, {1, 1}), Invalid_argument);
  EXPECT_THROW(Cvs_info::get_vertex_pos(*info, "__ref_424242"), Not_found);
}

TEST_F(Cvs_info_test, HistoryKeepsThirtyDistinctPoints) {
  Defmodel_fixture::tree t;
  // One definition more than the history holds, so that exactly one entry has to fall out.
  for (int i = 0; i < 31; ++i) t.def("d" + std::to_string(i), Definition::Function{});
  auto app = std::make_shared<Napp_v::t>(t.app());
  auto b = Browser::create(app);
  auto h = Cvs_info::create(top, canvas, nullptr, nullptr, nullptr, app, b, ctx);
  // The browser is moved first, because view_changed records the point the browser shows at the
  // time of the call.
  const auto show = [&](int i) {
    Browser::browse_def(*b, Napp_v::find_def("", "d" + std::to_string(i), *app));
    Cvs_info::view_changed(*h);
  };
  show(0);
  show(1);
  show(0);
  // Showing d0 again moves its entry to the front instead of adding a second one, so three views
  // leave two entries.
  ASSERT_EQ(h->history.size(), 2u);
  EXPECT_EQ(h->history[0].text, "[Function] d0");
  EXPECT_EQ(h->history[1].text, "[Function] d1");
  // These 29 views make 31 distinct points with the two above. d0 was shown after d1, so d1 is the
  // oldest and is the one dropped.
  for (int i = 2; i <= 30; ++i) show(i);
  ASSERT_EQ(h->history.size(), 30u);
  EXPECT_EQ(h->history.front().text, "[Function] d30");
  EXPECT_EQ(h->history.back().text, "[Function] d0");  // d1, the oldest, dropped
  EXPECT_EQ(std::count_if(h->history.begin(), h->history.end(),
                          [](const Browser::browse_point& p) { return p.text == "[Function] d1"; }),
            0);
}

TEST_F(Cvs_info_test, HooksFailUntilInstalled) {
  EXPECT_THROW(info->refresh_properties(Browser::browse_kind::Path), Failure);
  // Takes away the hook that SetUp installed. The click hits a, needs markers for it, and so
  // reaches the hook that fails.
  Cvs_info::draw_marker_hook() = saved_marker;
  EXPECT_THROW(Cvs_info::select(*info, true, 130, 110, 130, 110), Failure);
}

TEST_F(Cvs_info_test, BindTagFollowsActivation) {
  // The list is read before activation so that the test does not depend on which tags Tk gives a
  // canvas by default.
  const std::vector<std::string> standard = Tcltk::call_list("bindtags", canvas);
  Cvs_info::activate(*info);
  // Activating twice must add the tag once. A doubled tag would run its bindings twice for each
  // event, and a single deactivation might leave one behind.
  Cvs_info::activate(*info);
  std::vector<std::string> with = standard;
  with.push_back(info->bind_tag);
  EXPECT_EQ(Tcltk::call_list("bindtags", canvas), with);
  Cvs_info::deactivate(*info);
  EXPECT_EQ(Tcltk::call_list("bindtags", canvas), standard);
}

TEST_F(Cvs_info_test, PointerInCanvasCoordinates) {
  // The canvas must be on the screen before the pointer is warped to a place inside it.
  Gui_test::wait_shown(canvas);
  Tcltk::call(canvas, "xview", "scroll", 0, "units");
  // The pointer goes back where it was: the later tests of the program
  // expect it outside their windows.
  const std::vector<std::string> before = Tcltk::call_list("winfo", "pointerxy", canvas);
  Tcltk::call("event", "generate", canvas, "<Motion>", "-warp", 1, "-x", 37, "-y", 21);
  Tcltk::update();
  // The view is not scrolled, so canvas coordinates equal window coordinates and the warped
  // position is read back unchanged.
  EXPECT_EQ(Cvs_info::get_canvas_pointer_pos(*info), (Cvs_info::position{37, 21}));
  // The saved position is relative to the screen, while the event takes offsets within the canvas,
  // hence the subtraction of the canvas's root position.
  Tcltk::call("event", "generate", canvas, "<Motion>", "-warp", 1, "-x",
              Tcltk::to_int(before[0]) - Tcltk::call_int("winfo", "rootx", canvas), "-y",
              Tcltk::to_int(before[1]) - Tcltk::call_int("winfo", "rooty", canvas));
  Tcltk::update();
  EXPECT_EQ(Tcltk::call_list("winfo", "pointerxy", canvas), before);
}

// The flag outlives a window, so the test compares with the value it finds and toggles twice,
// leaving the flag as it was for later tests.
TEST_F(Cvs_info_test, BubblesFlagIsProgramWide) {
  const bool start = Cvs_info::are_bubbles_activated();
  Cvs_info::toggle_bubbles_status();
  EXPECT_NE(Cvs_info::are_bubbles_activated(), start);
  Cvs_info::toggle_bubbles_status();
  EXPECT_EQ(Cvs_info::are_bubbles_activated(), start);
}

}  // namespace
