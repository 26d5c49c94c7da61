// The architecture window on a small application of two operator kinds,
// three medium kinds and one architecture: titles (also with a lexicon
// holding a non-ASCII translation), box labels and information texts, box
// and connection geometry against the font's metrics, references entered
// by name, the broadcast question, connections refused by the model, copy
// and paste names, moves, closing, a read-only library architecture, and
// the callbacks all released once the windows are closed.
#include "gui/editors/architecture_ctk.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "application/application.hpp"
#include "application/basic.hpp"
#include "architecture_fixture.hpp"
#include "common/i18n.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"

namespace {

using Architecture_ctk::vertex_kind;

// The later expectations rest on these declarations. L is a point-to-point medium that already
// joins P1.l0 and P2.l0, so it takes no third operator. P3 starts unconnected. The bus kind is
// multipoint, which is what brings up the broadcast question. dsp has a single gate and no
// description. Changing a gate, a position or a connection here shifts the numbers expected in
// several tests.
const char* const application_text =
    "corvane_version : \"7.0.8\"\n"
    "def operator cpu :\ngate link l0;\ngate link l1;\ngate bus b0;\n"
    "code_phases: loopseq;\ndescription : \"A processor\"\n\n"
    "def operator dsp :\ngate mem m0;\n\n"
    "def media link :\nsampp;\n int = 1;\n\n"
    "def media bus :\nsammp;\n\n"
    "def media mem :\nram;\n\n"
    "def architecture board 600,400:\noperators:\n cpu P1 @100,100;\n cpu P2 @300,100;\n cpu P3 @300,250;\n"
    " main operator P1;\nmedias:\n link L no_broadcast @200,20;\n bus B broadcast @40,250;\n"
    "connections:\n P1.l0 L;\n P2.l0 L;\n"
    "description : \"Three processors\"\n\n"
    "def architecture empty:\noperators:\nmedias:\nconnections:\n\n"
    "main architecture board;\n";

class Architecture_window_test : public Gui_test::Architecture_fixture {
 protected:
  Architecture_window_test() : Architecture_fixture(application_text) {}

  // The key holds the ends in the order operator, gate, medium, port, and "p" is the port name on
  // the medium's side. The key is looked up before at(), which throws when it is missing, and an
  // entry with an empty collection counts as no edge.
  static bool has_edge(const Graph_ctk::canvas_graph& g, const std::string& o, const std::string& gate,
                       const std::string& m) {
    return g.edges_by_ends.contains({o, gate, m, "p"}) && !g.edges_by_ends.at({o, gate, m, "p"}).empty();
  }
  static Graph_ctk::port_id end(const std::string& v, vertex_kind k, const std::string& p) { return {v, k, p}; }
};

TEST_F(Architecture_window_test, TitlesRegistryReopeningAndClosing) {
  auto [w, g] = open("", "board");
  auto [we, ge] = open("", "empty");
  EXPECT_EQ(Tcltk::call("wm", "title", w->toplevel), "Architecture board (main)");
  EXPECT_EQ(Tcltk::call("wm", "title", we->toplevel), "Architecture empty");
  EXPECT_EQ(Architecture_ctk::archi_title("lib", "x"), "Architecture lib/x - Read Only");
  // The menu bar: "Window" left of "Edit"; the record lists "Edit" first.
  ASSERT_EQ(w->menus.size(), 2u);
  EXPECT_EQ(w->menus[0].first, "Edit");
  EXPECT_EQ(w->menus[1].first, "Window");
  const auto buttons = Tcltk::children(w->menu_bar);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(Tcltk::call(buttons[0], "cget", "-text"), "Window");
  // The main mark moves with the main architecture.
  Application::set_main_archi(Application::get_architecture("", "empty"));
  // Both windows stay open across the change of main architecture, so one call has to take the
  // mark off board's title and put it on empty's.
  Architecture_ctk::archi_update_main(mw);
  EXPECT_EQ(Tcltk::call("wm", "title", w->toplevel), "Architecture board");
  EXPECT_EQ(Tcltk::call("wm", "title", we->toplevel), "Architecture empty (main)");
  // Opening again raises the open window; the clipboard is shared.
  open("", "board");
  // The counts stay at two because the second opening of board makes no new record. The front
  // record is still that of empty, the later of the two to be opened: raising a window does not
  // reorder the list.
  EXPECT_EQ(mw.archi_windows.size(), 2u);
  EXPECT_EQ(mw.windows.size(), 2u);
  EXPECT_EQ(mw.archi_windows.front().first, we);
  EXPECT_EQ(g->clipboard, mw.archi_clipboard);
  EXPECT_EQ(ge->clipboard, mw.archi_clipboard);
  // An empty architecture: the scroll region starts at (0, 0).
  const auto region = Tcltk::call_obj(ge->canvas, "cget", "-scrollregion").elements();
  ASSERT_EQ(region.size(), 4u);
  // At most zero rather than exactly zero, so a region that begins a little outside the origin
  // passes as well.
  EXPECT_LE(region[0].to_int(), 0);
  EXPECT_LE(region[1].to_int(), 0);
  // The stored dimension: the canvas 2 pixels smaller; opening marked
  // nothing changed.
  EXPECT_EQ(Tcltk::call_int(g->canvas, "cget", "-width"), 598);
  EXPECT_EQ(Tcltk::call_int(g->canvas, "cget", "-height"), 398);
  EXPECT_EQ(changes, 0);
  Gui_test::screenshot(w->toplevel, "architecture_window");
  // Close Others keeps the window it was chosen from; the main window's
  // closing hook closes by the record.
  Architecture_ctk::archi_close_others(mw, "", "empty");
  // Fatal on a wrong count, because front() on an empty list has no defined result.
  ASSERT_EQ(mw.archi_windows.size(), 1u);
  EXPECT_EQ(mw.archi_windows.front().first, we);
  EXPECT_FALSE(Tcltk::exists(w->toplevel));
  // The hook is tested before it is called, so that a hook left unset fails here and is not
  // invoked empty.
  ASSERT_TRUE(mw.close_archi_window);
  mw.close_archi_window(mw.archi_windows.front());
  EXPECT_TRUE(mw.archi_windows.empty());
  EXPECT_TRUE(mw.windows.empty());
}

TEST_F(Architecture_window_test, ANonAsciiTranslationIsNotUsedInTitles) {
  const std::string dir = Cvn_fixture::scratch("archi_lexicon");
  // The stream is a temporary, destroyed at the end of this statement. The file is therefore
  // flushed and closed before the lexicon is set to it below.
  std::ofstream(dir + "/corvane.lexicon") << "    Architecture\nfr: Architecture \xc3\xa9tendue\n"
                                          << "    Read Only\nfr: Lecture seule\n"
                                          << "    main\nfr: principale\n";
  // The lexicon file and the language are settings shared by the whole program. They are kept here
  // and put back before the results are checked, so that later tests see the earlier values.
  const std::string old_file = I18n::lexicon_file();
  const std::string old_lang = I18n::current_lang();
  I18n::set_lexicon_file(dir + "/corvane.lexicon");
  I18n::set_lang("fr");
  // The three strings are computed while French is in force. This first one shows that the lexicon
  // itself does return the accented text, so the plain word in the titles is a choice made by the
  // title code.
  const std::string translated = I18n::transl("Architecture");
  const std::string title = Architecture_ctk::archi_title("lib", "x");
  const std::string main_title = Architecture_ctk::archi_title("", "board");
  I18n::set_lang(old_lang);
  I18n::set_lexicon_file(old_file);
  EXPECT_EQ(translated, "Architecture \xc3\xa9tendue");
  // The fallback is made word by word. "Architecture" stays untranslated because its French text
  // holds the two bytes c3 a9, while "Read Only" in the same title still becomes "Lecture seule".
  EXPECT_EQ(title, "Architecture lib/x - Lecture seule");
  EXPECT_EQ(main_title, "Architecture board (principale)");
}

TEST_F(Architecture_window_test, NameCheckBusTypesAndConnectionEdges) {
  struct Case {
    std::string text;
    // Leading spaces and tabs are skipped and the first identifier is the result, with the rest
    // ignored: "  _b2 more words" gives "_b2". A text that starts with a digit or a dash, or is
    // empty, is refused.
    std::string name;  // "" for a refusal
  } cases[] = {{"board", "board"}, {"  _b2 more words", "_b2"}, {"\tx", "x"}, {"2board", ""}, {"", ""}, {"-x", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.name.empty()) {
      try {
        // The result is dropped because the call is expected to throw. If it returns, the next
        // line records the failure and the loop goes on with the other cases.
        Architecture_ctk::check_archi_name(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const Failure& e) {
        // The message repeats the entered text as it was typed, so for the empty text it ends with
        // the space after "name".
        EXPECT_EQ(e.msg(), "Invalid architecture name " + c.text);
      }
    } else {
      EXPECT_EQ(Architecture_ctk::check_archi_name(c.text), c.name);
    }
  }
  EXPECT_EQ(Architecture_ctk::string_of_bustype(Types::bustype::SamPP), "SAM Point to Point");
  EXPECT_EQ(Architecture_ctk::string_of_bustype(Types::bustype::SamMP), "SAM MultiPoint");
  EXPECT_EQ(Architecture_ctk::string_of_bustype(Types::bustype::Ram), "RAM");
  // The operator is put at the source end and the medium at the destination end. A medium has one
  // port, always named "p", so the caller gives no port for it.
  const auto e = Architecture_ctk::graphconnection_of_connection("P1", "l0", "L");
  EXPECT_EQ(e.source_vertex, "P1");
  EXPECT_EQ(e.source_port, "l0");
  EXPECT_EQ(e.destination_vertex, "L");
  EXPECT_EQ(e.destination_port, "p");
}

TEST_F(Architecture_window_test, LabelsAndInformationTexts) {
  auto [w, g] = open("", "board");
  EXPECT_EQ(Architecture_ctk::archi_operator_title(*w, "P1", "", "cpu"), "P1 (cpu) (main)");
  // The label is built from the library and definition names passed in, not from P2's stored
  // reference, which names the local cpu. The "(main)" mark depends on the operator's name in this
  // window's architecture.
  EXPECT_EQ(Architecture_ctk::archi_operator_title(*w, "P2", "lib", "cpu"), "P2 (lib/cpu)");
  EXPECT_EQ(Architecture_ctk::archi_media_title(*w, "L", "", "link"), "L (link)");
  EXPECT_EQ(Tcltk::call(g->canvas, "itemcget", vtag(*g, "P1", vertex_kind::Operator) + "name", "-text"),
            "P1 (cpu) (main)");
  using namespace Architecture_ctk;
  // The expected texts also pin which lines are left out: dsp has no description and gets no
  // description line, and the broadcast line appears for the multipoint bus but not for the
  // point-to-point link. The last two subjects leave the text empty.
  struct Case {
    info_subject subject;
    std::string text;
  } cases[] = {
      {Info_operator{"P2", "", "cpu"},
       "Operator P2 : cpu\nDescription: \"A processor\"\nlink l0\nlink l1\nbus b0\n"},
      {Info_operator{"Definition", "", "dsp"}, "Operator Definition : dsp\nmem m0\n"},
      {Info_medium{"L", "", "board"}, "Medium L : link\nSAM Point to Point\n"},
      {Info_medium{"B", "", "board"}, "Medium B : bus\nSAM MultiPoint\nBroadcast: Yes"},
      {Info_medium_definition{"", "mem"}, "Medium Definition: mem\nRAM"},
      {Info_connection{"P1", "l0", "L"}, "Connection\nP1.l0 -> L"},
      {Info_entered{}, ""},
      {Info_left{}, ""},
  };
  for (const auto& c : cases) {
    // Some old text is put in first, so that the comparison shows replacement and not appending.
    // For the two subjects with an empty text it proves that the widget is cleared.
    Tcltk::call(mw.upper_text, "insert", "end", "old");
    archi_info_change(mw.upper_text, c.subject);
    EXPECT_EQ(upper(), c.text);
  }
  // The pointer over a vertex writes its text.
  Tcltk::eval(Tcltk::call(g->canvas, "bind", vtag(*g, "L", vertex_kind::Media), "<Enter>"));
  EXPECT_EQ(upper(), "Medium L : link\nSAM Point to Point\n");
}

TEST_F(Architecture_window_test, BoxesAndConnectionsFollowTheFontMetrics) {
  auto [w, g] = open("", "board");
  const std::string c = g->canvas;
  // All vertical sizes derive from the font's line spacing m. The half h uses integer division, so
  // for m = 15 it is 7, and 2 * h is then 14 and not 15.
  const std::int64_t m = lsp(), h = m / 2;
  // P2 at (300, 100): header, three gate rows, anchor bars.
  {
    const std::string T = vtag(*g, "P2", vertex_kind::Operator);
    // The box is as wide as its widest text, be it the title or a gate name, plus 6 pixels.
    const std::int64_t W = std::max({width("P2 (cpu)"), width("l0"), width("l1"), width("b0")});
    // The header is one text line plus 6 pixels high and each gate row one line. With m = 15 the
    // header runs from 100 to 121 and the three rows from 121 to 166.
    const std::int64_t x = 300, y = 100, x2 = x + W + 6, yh = y + m + 6;
    std::vector<std::vector<std::int64_t>> rects;
    // The Highlight tag may also be on items that are not rectangles, so the type is checked. Tk
    // lists items from the lowest to the highest, hence the header is expected before the gate
    // block.
    for (const auto& item : Tcltk::call_list(c, "find", "withtag", T + "Highlight"))
      if (Tcltk::call(c, "type", item) == "rectangle") rects.push_back(coords(c, item));
    EXPECT_EQ(rects, (std::vector<std::vector<std::int64_t>>{{x, y, x2, yh}, {x, yh, x2, yh + 3 * m}}));
    EXPECT_EQ(coords(c, T + "name"), (std::vector<std::int64_t>{(x + x2) / 2, y + h + 3}));
    for (int i = 0; i < 3; ++i) {
      const std::string gate = std::vector<std::string>{"l0", "l1", "b0"}[i];
      const std::string P = ptag(*g, "P2", vertex_kind::Operator, gate);
      // Row i starts i lines below the header and its bar is centred on the row. With m = 15, gate
      // l1 has top = 121 + 15 = 136 and ym = 143, so its bar spans 140 to 146 and sticks out 2
      // pixels on both sides of the box.
      const std::int64_t top = yh + i * m, ym = top + m / 2;
      EXPECT_EQ(coords(c, P + "Cnx"), (std::vector<std::int64_t>{x - 2, ym - 3, x2 + 2, ym + 3})) << gate;
      EXPECT_EQ(coords(c, P + "Highlight"), (std::vector<std::int64_t>{x, top, x2, top + m})) << gate;
    }
    // Entering a gate lights its bar.
    const std::string P = ptag(*g, "P2", vertex_kind::Operator, "l0");
    // The bound script is fetched and evaluated, which triggers the change of colour without a
    // pointer event.
    Tcltk::eval(Tcltk::call(c, "bind", P, "<Enter>"));
    EXPECT_EQ(Tcltk::call(c, "itemcget", P + "Cnx", "-fill"), "red");
    Tcltk::eval(Tcltk::call(c, "bind", P, "<Leave>"));
    EXPECT_EQ(Tcltk::call(c, "itemcget", P + "Cnx", "-fill"), "black");
  }
  // L at (200, 20): box and port circle.
  const std::int64_t lx2 = 200 + width("L (link)") + 6, ly2 = 20 + m + 6, cx = (200 + lx2) / 2;
  const std::string LT = vtag(*g, "L", vertex_kind::Media);
  const std::string LP = ptag(*g, "L", vertex_kind::Media, "p");
  // The circle is centred under the box, starts 3 pixels below its lower edge and has the radius
  // h. With m = 15 the box ends at 41 and the circle spans 44 to 58.
  EXPECT_EQ(coords(c, LP + "Cnx"), (std::vector<std::int64_t>{cx - h, ly2 + 3, cx + h, ly2 + 3 + 2 * h}));
  // The connections: from the nearer end of the bar to the port's rim
  // (both read as Tk's bounding boxes).
  const auto port_box = bbox(c, LP + "Cnx");
  // Tk returns an empty box when no item has the tag, so the size is checked before the elements
  // are indexed.
  ASSERT_EQ(port_box.size(), 4u);
  const std::int64_t my = (port_box[1] + port_box[3]) / 2;
  // The centre read from the bounding box must agree with the one computed from the label's width,
  // because the expected lines below use cx for x and the box for y.
  ASSERT_EQ((port_box[0] + port_box[2]) / 2, cx);
  for (const auto& [op, x, x2] : {std::tuple{std::string("P1"), 100, 100 + std::max({width("P1 (cpu) (main)"),
                                                                                     width("l0")}) + 6},
                                  std::tuple{std::string("P2"), 300, 300 + std::max({width("P2 (cpu)"),
                                                                                    width("l0")}) + 6}}) {
    SCOPED_TRACE(op);
    // P1 and P2 both stand at y = 100 and l0 is the first gate of both, so one formula gives the
    // height of the line's start for the two.
    const std::int64_t yh = 100 + m + 6, ym = yh + m / 2;
    const auto bar = bbox(c, ptag(*g, op, vertex_kind::Operator, "l0") + "Cnx");
    ASSERT_EQ(bar.size(), 4u);
    const std::int64_t bx1 = bar[0], bx2 = bar[2];
    (void)x;
    (void)x2;
    // The nearer end is chosen by horizontal distance alone. The comparison is strict, so at equal
    // distances the right end is taken.
    const std::int64_t x0 = std::abs(bx1 - cx) < std::abs(bx2 - cx) ? bx1 : bx2;
    const double L2 = static_cast<double>((cx - x0) * (cx - x0) + (my - ym) * (my - ym));
    const auto L = static_cast<std::int64_t>(std::sqrt(L2));
    // The end point is a weighted mean of the centre and the start, which puts it h away from the
    // centre. From (0, 0) to a centre at (100, 0) with h = 6, L is 100 and x is (94 * 100 + 6 * 0)
    // / 100 = 94. L is cut to an integer and the divisions are whole, so the same order of
    // operations is needed to match the drawing to the pixel.
    const std::vector<std::int64_t> expected{x0, ym, ((L - h) * cx + h * x0) / L, ((L - h) * my + h * ym) / L};
    const auto& edge = Graph_ctk::find_edge(*g, op, "l0", "L", "p");
    EXPECT_EQ(coords(c, edge.tag), expected);
  }
  // P1 lies left of L: the line starts at its bar's right end; P2 right of
  // it: at the left end.
  EXPECT_EQ(coords(c, Graph_ctk::find_edge(*g, "P1", "l0", "L", "p").tag)[0],
            bbox(c, ptag(*g, "P1", vertex_kind::Operator, "l0") + "Cnx")[2]);
  EXPECT_EQ(coords(c, Graph_ctk::find_edge(*g, "P2", "l0", "L", "p").tag)[0],
            bbox(c, ptag(*g, "P2", vertex_kind::Operator, "l0") + "Cnx")[0]);
  // A port whose centre is the start point: the line ends at the centre.
  EXPECT_EQ(Architecture_ctk::connection_end({10, 10}, {10, 10}, h), (Graph_ctk::point{10, 10}));
  // The start lies inside the circle, 3 from the centre with a radius of 5. The weighted mean
  // would give (-2 * 3 + 5 * 0) / 3 = -2, a point behind the start, so the line ends at the centre
  // in this case too.
  EXPECT_EQ(Architecture_ctk::connection_end({0, 0}, {3, 0}, 5), (Graph_ctk::point{3, 0}));
  EXPECT_EQ(Architecture_ctk::connection_end({0, 0}, {100, 0}, 6), (Graph_ctk::point{94, 0}));
  // The definition windows' drawings: a definition without gates is a
  // header over a flat line.
  const std::string c2 = Tcltk::child(top, "defcanvas");
  // The canvas is never packed. Tk keeps the coordinates of items on a canvas that is not shown,
  // which is all that the checks below read.
  Tcltk::call("canvas", c2);
  Architecture_ctk::operator_draw_canvas(c2, "", "dsp");
  // The definition is drawn with its corner at (30, 30). The name is centred in a header that is
  // as wide as the wider of "dsp" and "m0" plus 6 pixels.
  EXPECT_EQ(coords(c2, "operatorname"),
            (std::vector<std::int64_t>{(30 + 30 + std::max(width("dsp"), width("m0")) + 6) / 2, 30 + h + 3}));
  // The first drawing is cleared so that the rectangles collected below belong to the second one
  // alone.
  Tcltk::call(c2, "delete", "all");
  // This takes the gates away from the definition in the model. It comes after the first dsp
  // drawing, whose expected width still counts m0.
  Architecture::operator_gates_save("", "dsp", {});
  Architecture_ctk::operator_draw_canvas(c2, "", "dsp");
  std::vector<std::vector<std::int64_t>> rects;
  for (const auto& item : Tcltk::call_list(c2, "find", "withtag", "operatorHighlight")) rects.push_back(coords(c2, item));
  const std::int64_t dx2 = 30 + width("dsp") + 6;
  // With no gates the second rectangle has equal top and bottom edges: for m = 15 the header spans
  // 30 to 51 and the gate block 51 to 51. Its width now depends on "dsp" alone.
  EXPECT_EQ(rects, (std::vector<std::vector<std::int64_t>>{{30, 30, dx2, 30 + m + 6}, {30, 30 + m + 6, dx2, 30 + m + 6}}));
  Architecture_ctk::media_draw_canvas(c2, "", "bus");
  EXPECT_EQ(Tcltk::call_list(c2, "find", "withtag", "portCnx").size(), 1u);
  Tcltk::destroy(c2);
}

TEST_F(Architecture_window_test, ReferencesEnteredByName) {
  auto [w, g] = open("", "board");
  // Three names: three operators under the window points (20k, 20k).
  Architecture_ctk::archi_operator_names_add(w, *g, "", "dsp", "d1 d2  d3");
  for (int k = 1; k <= 3; ++k) {
    const std::string n = "d" + std::to_string(k);
    // The points 20k are in window coordinates while the model stores canvas coordinates. They
    // differ once the canvas is scrolled, so the expected position goes through the same
    // conversion.
    const auto at = Graph_ctk::conv_window_canvas(g->canvas, 20 * k, 20 * k);
    const auto r = Architecture::operator_reference_name_content("", "board", n);
    EXPECT_EQ(r.position, (Types::coord2d{Types::Coord2d{at.x, at.y}})) << n;
    EXPECT_TRUE(Graph_ctk::exists_vertex(*g, {n, vertex_kind::Operator}));
  }
  // The names just entered form the whole selection: three vertices, with nothing left from
  // before.
  EXPECT_EQ(Graph_ctk::selected(*g).first.size(), 3u);
  // A name already used: the model's refusal in a box, the others added,
  // the application marked changed all the same.
  changes = 0;
  std::string error;
  // The answer is arranged before the call, because the box comes up while the names are being
  // added. The text shown is stored in error.
  answer_error(&error);
  Architecture_ctk::archi_operator_names_add(w, *g, "", "dsp", "P1 d4");
  EXPECT_EQ(error, "Operator reference P1 defined twice : ignoring second definition.");
  EXPECT_TRUE(Graph_ctk::exists_vertex(*g, {"d4", vertex_kind::Operator}));
  // Two changes for one operator added: the refused P1 counts as well as d4.
  EXPECT_EQ(changes, 2);
  // Text that is not identifiers: the warning, the identifiers still added.
  answer_error(&error);
  Architecture_ctk::archi_operator_names_add(w, *g, "", "dsp", "d5 +- d6");
  // The ignored part is quoted in the message, and d6 after it is still read, so the reading goes
  // on past text it cannot use.
  EXPECT_EQ(error, "Syntax error; some elements may have been ignored: \"+-\"");
  EXPECT_TRUE(Graph_ctk::exists_vertex(*g, {"d6", vertex_kind::Operator}));
  // A SAM point-to-point or RAM medium: no question, no broadcast.
  Architecture_ctk::archi_media_names_add(w, *g, "", "mem", "R1");
  EXPECT_FALSE(Architecture::medium_reference_name_content("", "board", "R1").broadcast);
  // A SAM multipoint medium: the question first; Cancel adds nothing.
  Gui_test::when_toplevel(w->toplevel, [](const std::string& box) {
    // Runs when the question's window appears. The button is looked up first, so a window without
    // it is left alone.
    if (auto b = Gui_test::find_widget(box, "Button", "-text", "Cancel")) Tcltk::call(*b, "invoke");
  });
  Architecture_ctk::archi_media_names_add(w, *g, "", "bus", "B1 B2");
  EXPECT_FALSE(Graph_ctk::exists_vertex(*g, {"B1", vertex_kind::Media}));
  // L and B from the application and R1 added above make three; the cancelled names must not show
  // in the model any more than on the canvas.
  EXPECT_EQ(Architecture::media_list("", "board").size(), 3u);
  // "Broadcast" chosen: both names get it.
  Gui_test::when_toplevel(w->toplevel, [](const std::string& box) {
    // The choice is made before OK is pressed, because OK ends the question with whatever is
    // chosen at that moment.
    if (auto r = Gui_test::find_widget(box, "Radiobutton", "-text", "Broadcast")) Tcltk::call(*r, "invoke");
    if (auto b = Gui_test::find_widget(box, "Button", "-text", "OK")) Tcltk::call(*b, "invoke");
  });
  // The same two names can be entered again because the cancelled attempt left neither of them
  // behind. One answer covers both.
  Architecture_ctk::archi_media_names_add(w, *g, "", "bus", "B1 B2");
  EXPECT_TRUE(Architecture::medium_reference_name_content("", "board", "B1").broadcast);
  EXPECT_TRUE(Architecture::medium_reference_name_content("", "board", "B2").broadcast);
}

// Reference Operator from the canvas's menu: the chooser, then the name
// dialog; when the name dialog closes, the keyboard focus it held goes back
// to the window's canvas, not out of the program's windows.
TEST_F(Architecture_window_test, TheNameDialogGivesTheFocusBackToTheWindow) {
  auto [w, g] = open("", "board");
  // The window must be on the screen before the focus is forced to its canvas, or the final
  // comparison would not start from a known focus.
  Gui_test::wait_shown(w->toplevel);
  Tcltk::call("focus", "-force", g->canvas);
  Architecture_ctk::archi_operator_add_ask(w, *g);
  const std::optional<std::string> chooser = Gui_test::newest_toplevel(w->toplevel);
  ASSERT_TRUE(chooser);
  const std::string list = *Gui_test::find_widget(*chooser, "Listbox");
  const auto names = Tcltk::call_list(list, "get", 0, "end");
  // The row is found by its text, and its distance from the beginning is the listbox index, so the
  // test does not depend on the order of the definitions.
  const auto dsp = std::find(names.begin(), names.end(), "dsp");
  ASSERT_NE(dsp, names.end());
  Tcltk::call(list, "selection", "set", dsp - names.begin());
  // Set up before the chooser's OK is invoked, since the name dialog opens and is answered within
  // that invoke.
  Gui_test::when_dialog_titled(w->toplevel, I18n::transl("Name of the new operator"), [](const std::string& dialog) {
    // The entry has the keyboard once the dialog shows, as the user types.
    Gui_test::wait_shown(dialog);
    const std::string entry = *Gui_test::find_widget(dialog, "Entry");
    Tcltk::call("focus", "-force", entry);
    Tcltk::call(entry, "insert", "end", "Q");
    Tcltk::call(*Gui_test::find_widget(dialog, "Button", "-text", I18n::transl("OK")), "invoke");
  });
  Tcltk::call(*Gui_test::find_widget(*chooser, "Button", "-text", I18n::transl("OK")), "invoke");
  EXPECT_TRUE(Graph_ctk::exists_vertex(*g, {"Q", vertex_kind::Operator}));
  // Without arguments Tk's focus returns the widget that has the keyboard, or an empty string when
  // no window of the program has it. The comparison thus catches both a wrong widget and a lost
  // focus.
  EXPECT_EQ(Tcltk::call("focus"), g->canvas);
  Tcltk::destroy(*chooser);
}

TEST_F(Architecture_window_test, ConnectionsRefusedByTheModelDrawNothing) {
  auto [w, g] = open("", "board");
  // A RAM medium is added so that a medium-to-medium connection can be tried. The false before the
  // description leaves the new vertex unselected.
  Architecture_ctk::archi_media_add(w, *g, false, {"R", {"", "mem"}, false, Types::Coord2d{400, 20}});
  // The cases also pin the order of the refusals. L is full throughout, yet P3.b0 is refused for
  // its type and P1.l0 for being connected already, so both are tested before the limit of two
  // operators. The ends come in either order, and the messages name the operator first. The
  // accepted case stands last because it changes the model.
  struct Case {
    Graph_ctk::port_id a, b;
    std::string message;  // "" when accepted
  } cases[] = {
      {end("P3", vertex_kind::Operator, "b0"), end("L", vertex_kind::Media, "p"),
       "Can't create connection from P3.b0 to L :\nOperator gate and medium definition have different types (names)."},
      {end("L", vertex_kind::Media, "p"), end("P3", vertex_kind::Operator, "l0"),
       "Can't create connection from P3.l0 to L :\nPoint to point media already connected to two operators/"},
      {end("P1", vertex_kind::Operator, "l1"), end("P2", vertex_kind::Operator, "l1"),
       "Connections only between an operator and a media."},
      {end("R", vertex_kind::Media, "p"), end("L", vertex_kind::Media, "p"),
       "Connections only between an operator and a media."},
      {end("P1", vertex_kind::Operator, "l0"), end("L", vertex_kind::Media, "p"),
       "Can't create connection from P1.l0 to L :\nThis gate is already connected."},
      {end("P3", vertex_kind::Operator, "b0"), end("B", vertex_kind::Media, "p"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto before = connections("board");
    std::string error;
    if (!c.message.empty()) {
      answer_error(&error);
      try {
        Architecture_ctk::connect(w, c.a, c.b);
        ADD_FAILURE() << "accepted";
      } catch (const Failure& e) {
        // The exception carries an empty message because the user has already read the reason in
        // the box; it just stops the operation.
        EXPECT_EQ(e.msg(), "");
      }
      EXPECT_EQ(error, c.message);
      // The model's list is compared as a whole, so a refusal must neither add a connection nor
      // disturb an existing one.
      EXPECT_EQ(connections("board"), before);
    } else {
      Architecture_ctk::connect(w, c.a, c.b);
      EXPECT_EQ(connections("board").size(), before.size() + 1);
    }
  }
  // Deleting an edge between two ends of one kind does nothing; between
  // an operator and a medium removes the connection.
  Architecture_ctk::archi_edge_delete(w, end("P1", vertex_kind::Operator, "l0"), end("P2", vertex_kind::Operator, "l0"));
  // The three are P1.l0 L and P2.l0 L from the application and P3.b0 B accepted in the loop.
  EXPECT_EQ(connections("board").size(), 3u);
  // The medium is given first here, which shows that the deletion finds the operator's end
  // whatever the order.
  Architecture_ctk::archi_edge_delete(w, end("B", vertex_kind::Media, "p"), end("P3", vertex_kind::Operator, "b0"));
  EXPECT_EQ(connections("board"), (std::vector<std::string>{"P1.l0 L", "P2.l0 L"}));
}

TEST_F(Architecture_window_test, AnEdgeDrawnWithTheMouseBetweenPorts) {
  auto [w, g] = open("", "board");
  const std::string c = g->canvas;
  // The canvas has to be on the screen, because Tk picks the item under a generated event from the
  // window's coordinates.
  Gui_test::wait_shown(c);
  // Control-drag from P3's gate b0 to the port of B.
  auto centre = [&](const std::string& tag) {
    // The middle of the bounding box, in canvas coordinates. For a gate's bar or a port's circle
    // this point lies on the item itself.
    const auto b = Tcltk::call_obj(c, "bbox", tag).elements();
    return std::pair<std::int64_t, std::int64_t>{(b[0].to_int() + b[2].to_int()) / 2,
                                                 (b[1].to_int() + b[3].to_int()) / 2};
  };
  // Window coordinates of a canvas point.
  const Graph_ctk::point view = Graph_ctk::conv_window_canvas(c, 0, 0);
  auto event = [&](const std::string& e, std::int64_t x, std::int64_t y, std::int64_t state) {
    // In the state, 4 is the Control key and 256 the first mouse button, so 260 is a drag with
    // both held.
    Tcltk::call("event", "generate", c, e, "-x", x - view.x, "-y", y - view.y, "-state", state);
  };
  auto drag = [&](const std::string& from, const std::string& to) {
    const auto [x0, y0] = centre(from);
    const auto [x1, y1] = centre(to);
    // A motion comes before the press so that the canvas makes the item under the pointer the
    // current one; Tk sends the press to the bindings of that item.
    event("<Motion>", x0, y0, 4);
    // The state describes the moment before the event. The press therefore carries 4, without the
    // button, and the release below still carries 260.
    event("<ButtonPress-1>", x0, y0, 4);
    event("<Motion>", (x0 + x1) / 2, (y0 + y1) / 2, 260);
    event("<Motion>", x1, y1, 260);
    event("<ButtonRelease-1>", x1, y1, 260);
    // Handles the events still waiting, so that the connection is made or refused before the
    // caller looks at the result.
    Tcltk::update();
  };
  changes = 0;
  drag(ptag(*g, "P3", vertex_kind::Operator, "b0") + "Cnx", ptag(*g, "B", vertex_kind::Media, "p") + "Cnx");
  EXPECT_EQ(connections("board"), (std::vector<std::string>{"P1.l0 L", "P2.l0 L", "P3.b0 B"}));
  EXPECT_TRUE(has_edge(*g, "P3", "b0", "B"));
  // The whole drag counts as one change, however many motions it has.
  EXPECT_EQ(changes, 1);
  // A refused one leaves no edge: a gate of another type.
  std::string error;
  answer_error(&error);
  drag(ptag(*g, "P1", vertex_kind::Operator, "l1") + "Cnx", ptag(*g, "B", vertex_kind::Media, "p") + "Cnx");
  EXPECT_EQ(error,
            "Can't create connection from P1.l1 to B :\nOperator gate and medium definition have different types "
            "(names).");
  EXPECT_FALSE(has_edge(*g, "P1", "l1", "B"));
}

TEST_F(Architecture_window_test, MovesDeletionsCopyAndPaste) {
  auto [w, g] = open("", "board");
  // A zero move records nothing.
  changes = 0;
  auto& v = Graph_ctk::find_vertex(*g, "P2");
  // The vertex's callback is called directly with a displacement, not a position. From (300, 100),
  // the move (5, -3) below must store (305, 97).
  v.on_move("P2", {0, 0});
  EXPECT_EQ(changes, 0);
  v.on_move("P2", {5, -3});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Architecture::operator_reference_name_content("", "board", "P2").position,
            (Types::coord2d{Types::Coord2d{305, 97}}));
  // Paste names.
  struct Case {
    // A free name is kept; a taken one gets an underscore and a number. The names of operators and
    // media count together: "L" is used by a medium and becomes "L_1". Digits without an
    // underscore belong to the name, so "P1" becomes "P1_1".
    std::string name, pasted;
  } cases[] = {{"Q", "Q"}, {"P1", "P1_1"}, {"P3", "P3_1"}, {"L", "L_1"}};
  for (const auto& c : cases) EXPECT_EQ(Architecture_ctk::new_paste_name(*g, c.name), c.pasted) << c.name;
  // Copy P2 and L (connected), paste: P2_1 and L_1 joined like them.
  Graph_ctk::unselect_all_graph(*g);
  Graph_ctk::select_vertex(*g, {"P2", vertex_kind::Operator});
  Graph_ctk::select_vertex(*g, {"L", vertex_kind::Media});
  // The connection is selected along with its two ends, and the reference points at the edge held
  // by the graph. The paste below is expected to bring back a connection between the new names.
  Graph_ctk::select(*g, Graph_ctk::canvas_item_ref{&Graph_ctk::find_edge(*g, "P2", "l0", "L", "p")});
  Graph_ctk::selection_copy(*g);
  // The buffer keeps operators in its first part and media in its second, so P2 and L give one
  // element in each.
  EXPECT_EQ(mw.archi_copy.first.size(), 1u);
  EXPECT_EQ(mw.archi_copy.second.size(), 1u);
  Graph_ctk::paste(*g);
  EXPECT_TRUE(Graph_ctk::exists_vertex(*g, {"P2_1", vertex_kind::Operator}));
  EXPECT_TRUE(Graph_ctk::exists_vertex(*g, {"L_1", vertex_kind::Media}));
  EXPECT_TRUE(has_edge(*g, "P2_1", "l0", "L_1"));
  // The copy stands exactly where P2 was when copied, after the move above, and not at its
  // original place or at a shifted one.
  EXPECT_EQ(Architecture::operator_reference_name_content("", "board", "P2_1").position,
            (Types::coord2d{Types::Coord2d{305, 97}}));
  // A name ending in digits whose base is free pastes under the base.
  Architecture_ctk::archi_operator_add(w, *g, false, {"proc_3", {"", "dsp"}, Types::Coord2d{10, 300}});
  // The part before the underscore is tried first: "proc_3" gives "proc", which no vertex has, so
  // no number is added.
  EXPECT_EQ(Architecture_ctk::new_paste_name(*g, "proc_3"), "proc");
  // A vertex whose reference the copy buffer does not hold adds nothing.
  const auto media = Architecture::media_list("", "board");
  Architecture_ctk::vertex_paste(w, *g, {"nothing", vertex_kind::Media}, "nothing");
  EXPECT_EQ(Architecture::media_list("", "board"), media);
  // Deleting the selection removes the references and their connections.
  Graph_ctk::unselect_all_graph(*g);
  Graph_ctk::select_vertex(*g, {"L_1", vertex_kind::Media});
  Graph_ctk::selection_delete(*g);
  EXPECT_FALSE(Graph_ctk::exists_vertex(*g, {"L_1", vertex_kind::Media}));
  // The entries have the form "P2_1.l0 L_1", so searching for the medium's name finds any
  // connection left over from the deleted vertex.
  for (const auto& c : connections("board")) EXPECT_EQ(c.find("L_1"), std::string::npos) << c;
  // Auto position with a zero spacing moves nothing.
  const auto before = Architecture::operator_reference_name_content("", "board", "P1").position;
  Architecture_ctk::auto_position_with(w, *g, {0, 0});
  EXPECT_EQ(Architecture::operator_reference_name_content("", "board", "P1").position, before);
  // Checked for P1 by inequality alone, since the exact place depends on the layout and the sizes
  // of the boxes.
  Architecture_ctk::auto_position_with(w, *g, {60, 60});
  EXPECT_NE(Architecture::operator_reference_name_content("", "board", "P1").position, before);
}

// An operator referenced (its vertex selected, and so raised item by item)
// and placed again keeps its name above its filled header, as the others.
TEST_F(Architecture_window_test, OperatorNamesStayAboveTheirHeaders) {
  auto [w, g] = open("", "board");
  Architecture_ctk::archi_operator_add(w, *g, true, {"Q", {"", "dsp"}, Types::Coord2d{10, 300}});
  Architecture_ctk::auto_position_with(w, *g, {60, 60});
  const auto stack = Tcltk::call_list(g->canvas, "find", "all");
  // Tk lists items from the bottom of the stack to the top, so the index in the list serves as a
  // height: a larger index is drawn over a smaller one.
  const auto height = [&](const std::string& item) { return std::find(stack.begin(), stack.end(), item) - stack.begin(); };
  for (const char* name : {"P1", "P2", "P3", "Q"}) {
    SCOPED_TRACE(name);
    const std::string tag = Graph_ctk::find_vertex(*g, name).tag;
    const auto text = Tcltk::call_list(g->canvas, "find", "withtag", tag + "name");
    ASSERT_EQ(text.size(), 1u);
    for (const auto& item : Tcltk::call_list(g->canvas, "find", "withtag", tag + "Highlight")) {
      // The Highlight tag may cover items of other colours. Those filled with the operator colour
      // are the ones that would hide the text if they lay above it.
      if (Tcltk::call(g->canvas, "itemcget", item, "-fill") == Ihmcommon_ctk::operator_color) {
        EXPECT_LT(height(item), height(text[0]));
      }
    }
  }
}

TEST_F(Architecture_window_test, ALibraryArchitectureIsReadOnly) {
  // The architecture is made directly in the model under a library name. Its operator A uses the
  // local definition cpu, which matters for the deletion at the end of the test.
  Architecture::architecture_create("lib", "fixed", {{"A", {"", "cpu"}, Types::Coord2d{20, 20}}}, "A",
                                    {{"M", {"", "link"}, false, Types::Coord2d{200, 20}}}, {{"A", "l0", "M"}},
                                    Types::No_coord{}, "");
  auto [w, g] = open("lib", "fixed");
  EXPECT_EQ(Tcltk::call("wm", "title", w->toplevel), "Architecture lib/fixed - Read Only");
  EXPECT_EQ(Graph_ctk::option_get(*g, Graph_ctk::option_edit_lock), "");
  Graph_ctk::select_vertex(*g, {"A", vertex_kind::Operator});
  // Copy, cut, delete and paste are called one after the other with A selected. The checks that
  // follow find the model and the canvas as they were.
  Graph_ctk::selection_copy(*g);
  Graph_ctk::selection_cut(*g);
  Graph_ctk::selection_delete(*g);
  Graph_ctk::paste(*g);
  EXPECT_EQ(Architecture::operators_list("lib", "fixed"), (std::vector<std::string>{"A"}));
  EXPECT_EQ(g->vertices.size(), 2u);
  // The deletion of a local definition leaves library windows alone and
  // removes the references of local ones.
  auto [wb, gb] = open("", "board");
  // The function given tells the deletion which references to look at, here the operators with
  // their library and definition names. The vertex kind goes with it, so that the matching boxes
  // are taken off the right windows.
  Architecture_ctk::architecture_elt_delete(
      mw, "cpu",
      [](const Architecture::architecture_content_t& a) {
        std::vector<Architecture_ctk::reference_description> l;
        for (const auto& o : a.operators) l.push_back({o.name, o.definition.first, o.definition.second});
        return l;
      },
      vertex_kind::Operator);
  // A refers to the deleted local cpu as well, so the name does match. It stays because its window
  // shows a library architecture.
  EXPECT_EQ(g->vertices.size(), 2u);
  EXPECT_FALSE(Graph_ctk::exists_vertex(*gb, {"P1", vertex_kind::Operator}));
  EXPECT_TRUE(Graph_ctk::exists_vertex(*gb, {"L", vertex_kind::Media}));
}

}  // namespace

namespace {

// Seeded random architectures: every reference and connection of the model
// is drawn, each line ends on the rim of its port, and random moves,
// deletions and a redisplay keep the canvas and the model in step.
class Architecture_random_test : public Gui_test::Architecture_fixture {
 protected:
  // The application starts with one empty architecture, and the test creates its own for each run.
  // Both operator kinds have at least two gates, so a gate can be drawn at random without dividing
  // by zero.
  Architecture_random_test()
      : Architecture_fixture("corvane_version : \"7.0.8\"\n"
                             "def operator cpu :\ngate link l0;\ngate link l1;\ngate bus b0;\n\n"
                             "def operator dsp :\ngate mem m0;\ngate bus b0;\n\n"
                             "def media link :\nsampp;\n\ndef media bus :\nsammp;\n\ndef media mem :\nram;\n\n"
                             "def architecture net:\noperators:\nmedias:\nconnections:\n\n") {}
};

TEST_F(Architecture_random_test, DrawnAsTheModelSaysAndKeptInStep) {
  // The seed is fixed and the generator's sequence is defined by the C++ standard, so a failure
  // can be repeated. Adding or removing a draw changes all that come after it.
  std::mt19937 random(52);
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    const std::string arch = "a" + std::to_string(run);
    Architecture::architecture_create("", arch, {}, "", {}, {}, Types::No_coord{}, "");
    // Gives 2 to 7 operators and 1 to 4 media, so P0 and M0 always exist for the deletion at the
    // end of the run.
    const int n_op = 2 + static_cast<int>(random() % 6), n_med = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < n_op; ++i)
      Architecture::operator_reference_add(
          "", arch,
          {"P" + std::to_string(i), {"", random() % 2 ? "cpu" : "dsp"},
           Types::Coord2d{static_cast<std::int64_t>(random() % 500), static_cast<std::int64_t>(random() % 400)}});
    const char* kinds[] = {"link", "bus", "mem"};
    for (int i = 0; i < n_med; ++i)
      Architecture::medium_reference_add(
          "", arch,
          {"M" + std::to_string(i), {"", kinds[random() % 3]}, random() % 2 == 0,
           Types::Coord2d{static_cast<std::int64_t>(random() % 500), static_cast<std::int64_t>(random() % 400)}});
    // Connections the model accepts, tried in a random order.
    for (int k = 0; k < 3 * n_op; ++k) {
      const std::string o = "P" + std::to_string(random() % n_op), m = "M" + std::to_string(random() % n_med);
      const auto& gates = Application::operatordef("", Architecture::operator_reference_name_content("", arch, o)
                                                           .definition.second)
                              ->gates;
      const std::string gate = gates[random() % gates.size()].gate_name;
      // The model is asked first, and the connection is added only when the first part of the
      // answer is true, so no refusal is met here.
      if (Architecture::connectable("", arch, {o, gate}, m).first)
        Architecture::connection_add("", arch, {o, gate, m});
    }
    auto [w, g] = open("", arch);
    // w and g are structured bindings. Copying them into captures of their own turns them into
    // ordinary variables of the lambda, which works even where bindings cannot be captured by
    // reference.
    auto check = [&, w = w, g = g] {
      const auto content = Architecture::architecturename_content("", arch);
      // The counts come first: together with the lookups below they rule out both a missing edge
      // and one left on the canvas that the model no longer has.
      EXPECT_EQ(g->vertices.size(), content.operators.size() + content.media.size());
      EXPECT_EQ(g->edges.size(), content.connections.size());
      const std::int64_t h = lsp() / 2;
      for (const auto& c : content.connections) {
        const auto& e = Graph_ctk::find_edge(*g, c.operator_name, c.gate_name, c.medium_name, "p");
        const auto line = coords(g->canvas, e.tag);
        const auto port = bbox(g->canvas, ptag(*g, c.medium_name, vertex_kind::Media, "p") + "Cnx");
        const auto bar = bbox(g->canvas, ptag(*g, c.operator_name, vertex_kind::Operator, c.gate_name) + "Cnx");
        // Being fatal inside a lambda, this leaves the current check and not the whole test.
        ASSERT_EQ(line.size(), 4u);
        EXPECT_TRUE(line[0] == bar[0] || line[0] == bar[2]);
        // Halved as a floating-point number, because the sum of two edges can be odd and a whole
        // division would move the centre by half a pixel.
        const double cx = static_cast<double>(port[0] + port[2]) / 2, cy = static_cast<double>(port[1] + port[3]) / 2;
        const double d = std::hypot(line[2] - cx, line[3] - cy);
        const double L = std::hypot(line[0] - cx, line[1] - cy);
        // A start inside the circle, or just on its rim, makes the line end at the centre, where
        // the distance is 0 and not h. Elsewhere 1.5 pixels are allowed for the whole-number
        // divisions in the end point.
        if (L > h + 1) { EXPECT_NEAR(d, static_cast<double>(h), 1.5) << c.operator_name << "." << c.gate_name; }
      }
    };
    check();
    // Random moves go into the model.
    for (int k = 0; k < 5; ++k) {
      const bool op = random() % 2 == 0;
      const std::string name = op ? "P" + std::to_string(random() % n_op) : "M" + std::to_string(random() % n_med);
      const vertex_kind kind = op ? vertex_kind::Operator : vertex_kind::Media;
      if (!Graph_ctk::exists_vertex(*g, {name, kind})) continue;
      // Each displacement lies between -20 and 20. The cast comes before the subtraction because
      // the generator's values are unsigned and would wrap round instead of going negative.
      const Graph_ctk::point delta{static_cast<std::int64_t>(random() % 41) - 20,
                                   static_cast<std::int64_t>(random() % 41) - 20};
      const auto before = op ? Architecture::operator_reference_name_content("", arch, name).position
                             : Architecture::medium_reference_name_content("", arch, name).position;
      // Moves the vertex through the graph. The position read back from the model afterwards shows
      // that the move was passed on by the vertex's callback.
      Graph_ctk::vertex_move(*g, name, delta);
      const auto after = op ? Architecture::operator_reference_name_content("", arch, name).position
                            : Architecture::medium_reference_name_content("", arch, name).position;
      // Every reference here was created with coordinates, so the position holds a Coord2d.
      // std::get would throw if a move had replaced it with the value for no position.
      const auto b = std::get<Types::Coord2d>(before), a = std::get<Types::Coord2d>(after);
      EXPECT_EQ(a.x - b.x, delta.x);
      EXPECT_EQ(a.y - b.y, delta.y);
    }
    // A random deletion on the canvas, then a redisplay from the model.
    const std::string victim = random() % 2 ? "P0" : "M0";
    Graph_ctk::unselect_all_graph(*g);
    Graph_ctk::select_vertex(*g, {victim, victim[0] == 'P' ? vertex_kind::Operator : vertex_kind::Media});
    Graph_ctk::selection_delete(*g);
    // Checks the lines after the moves and the deletion together. The connections of the deleted
    // vertex must be gone from both the graph and the model for the counts to agree.
    check();
    // Draws the window again from the model. The same check must hold as before, which shows that
    // nothing is doubled or lost by a redisplay.
    Architecture_ctk::archi_display(w, *g);
    check();
    // All windows are closed before the next run, which opens a window on an architecture of its
    // own.
    Architecture_ctk::archi_close_all(mw);
  }
}

}  // namespace
