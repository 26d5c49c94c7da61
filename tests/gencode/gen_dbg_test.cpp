// The debug dumps of the generator's models: banners, short forms, record
// texts, and the nine dump files of a saved result against golden files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gencode/gen_archi_dbg.hpp"
#include "gencode/gen_in_dbg.hpp"
#include "gencode/gen_out_dbg.hpp"
#include "gen_files_fixture.hpp"
#include "gencode_fixture.hpp"
#include "support/golden.hpp"

namespace {

using namespace Gencode_fixture;
using Tmap::key;
namespace fs = std::filesystem;

// Shared by the tests below that build an output model: the sequence check and the chronometers
// are off, the sequence optimisation is on.
const auto settings = Files_fixture::settings(false);
using Files_fixture::read_file;
using Files_fixture::scratch;

// The middle run of the outer lines is as long as the title, so the three lines align: nine signs
// for "Operators", five for "Datas". The text opens with a newline and ends with one, which the
// larger dumps count on when they join sections.
TEST(Gen_dbg, Banners) {
  EXPECT_EQ(Gen_archi_dbg::string_banner("Operators"),
            "\n======== ======== ========= ======== ========\n"
            "======== ======== Operators ======== ========\n"
            "======== ======== ========= ======== ========\n");
  EXPECT_EQ(Gen_archi_dbg::string_banner("Datas"),
            "\n======== ======== ===== ======== ========\n"
            "======== ======== Datas ======== ========\n"
            "======== ======== ===== ======== ========\n");
  // The space in the title counts as well: thirteen signs for "In operations".
  EXPECT_EQ(Gen_archi_dbg::string_banner("In operations"),
            "\n======== ======== ============= ======== ========\n"
            "======== ======== In operations ======== ========\n"
            "======== ======== ============= ======== ========\n");
  EXPECT_EQ(Gen_archi_dbg::string_banner("Buffers"),
            "\n======== ======== ======= ======== ========\n"
            "======== ======== Buffers ======== ========\n"
            "======== ======== ======= ======== ========\n");
  EXPECT_EQ(Gen_archi_dbg::string_banner("Out operations"),
            "\n======== ======== ============== ======== ========\n"
            "======== ======== Out operations ======== ========\n"
            "======== ======== ============== ======== ========\n");
}

TEST(Gen_dbg, KindTexts) {
  EXPECT_EQ(Gen_archi_dbg::string_bus(Gen_archi::bus::Ram), "Ram");
  EXPECT_EQ(Gen_archi_dbg::string_bus(Gen_archi::bus::SamPP), "SamPP");
  EXPECT_EQ(Gen_archi_dbg::string_bus(Gen_archi::bus::SamMP), "SamMP");
  EXPECT_EQ(Gen_archi_dbg::string_memory_kind(Gen_archi::memory_kind::Shared), "Shared");
  // The names stand in the order of the enumeration's values 0 to 3, since the loop casts the
  // index to the kind. Reordering the enumerators means reordering this table.
  const char* const kinds[] = {"LoadFrom", "SaveUpto", "LoadDnto", "SaveFrom"};
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(Gen_archi_dbg::string_downloader_kind(static_cast<Gen_archi::downloader_kind>(k)), kinds[k]);
  EXPECT_EQ(Gen_in_dbg::string_phases({Gen_in::phase_kind::Init, Gen_in::phase_kind::Trans, Gen_in::phase_kind::Loop,
                                       Gen_in::phase_kind::End}),
            "Init; Trans; Loop; End");
  EXPECT_EQ(Gen_in_dbg::string_opn_kind(Gen_in::opn_kind::Receive_sync), "Receive_sync");
  EXPECT_EQ(Gen_in_dbg::string_opn_origin(Gen_in::opn_origin::Waiting), "Waiting");
  // Each library opens with a newline and ends with a tab instead of a line end, so the caller
  // must close the last line itself. The default library has an empty name and directory but still
  // names its macro file.
  EXPECT_EQ(Gen_in_dbg::string_libs({Gen_in::default_library(), {"mylib", "/l", Gen_in::include_kind::sinclude, {"a.m4x", "b.m4x"}}}),
            "\n  name = \tdir = \tinclude = include\tmacros= corvane.m4x\t"
            "\n  name = mylib\tdir = /l\tinclude = sinclude\tmacros= a.m4x; b.m4x\t");
}

// A downloader printed with the wrong kind of its slot is refused.
TEST(Gen_dbg, DownloaderKindsOutOfPlace) {
  Arch_builder b;
  b.add_opr("P1");
  const Gen_archi::archi a = Gen_archi::create_archi(b.a);
  Gen_archi::downloader d{{1}, {"g0", "g1"}, Gen_archi::downloader_kind::LoadFrom, Gen_archi::downloader_kind::SaveUpto};
  // The order of the arguments follows the kind: LoadFrom and SaveUpto put the operator before the
  // two gates, LoadDnto and SaveFrom put it after them.
  EXPECT_EQ(Gen_archi_dbg::string_forward_loader(a, d), "LoadFrom_(P1,g0,g1)");
  EXPECT_EQ(Gen_archi_dbg::string_backward_saver(a, d), "SaveUpto_(P1,g0,g1)");
  d.loader = Gen_archi::downloader_kind::LoadDnto;
  d.saver = Gen_archi::downloader_kind::SaveFrom;
  EXPECT_EQ(Gen_archi_dbg::string_forward_loader(a, d), "LoadDnto_(g0,g1,P1)");
  EXPECT_EQ(Gen_archi_dbg::string_backward_saver(a, d), "SaveFrom_(g0,g1,P1)");
  EXPECT_EQ(Gen_archi_dbg::string_forward_loader(a, std::nullopt), "");
  // Both values are valid kinds, but each sits in the other's slot. The loader printer takes only
  // the two Load kinds and the saver printer only the two Save kinds; otherwise they fail with
  // their own name as the message.
  d.loader = Gen_archi::downloader_kind::SaveUpto;
  d.saver = Gen_archi::downloader_kind::LoadFrom;
  EXPECT_EQ(failure_of([&] { Gen_archi_dbg::string_forward_loader(a, d); }), "Gen_archi.string_forward_loader");
  EXPECT_EQ(failure_of([&] { Gen_archi_dbg::string_backward_saver(a, d); }), "Gen_archi.string_backward_saver");
  Gen_archi::archi both = a;
  // The added memory fills both id slots, which dbg_mem refuses. Keys are given from 1 upwards, so
  // the number of memories after the addition is the key of the new one. The change is made on a
  // copy, which leaves the first model as it was.
  both.mems = Gen_archi::add_mem(both.mems, {Gen_archi::memory_kind::Private, 1, 1, {}});
  EXPECT_EQ(failure_of([&] { Gen_archi_dbg::dbg_mem(both, Tmap::card(both.mems)); }), "Gen_archi.dbg_mem");
}

// One operator, no media: the six sections with their banners, the operator
// and its private memory as the only entries; an empty graph gives tables
// that print their banner alone.
TEST(Gen_dbg, OneOperatorAndAnEmptyGraph) {
  Tables tables(Tmap::implementation::patricia);
  Arch_builder b;
  b.a.library = "lib";
  b.add_opr("P1", "cpu", "board");
  const Gen_archi::archi a = Gen_archi::create_archi(b.a);
  // This closing line follows the entries of a table and is absent when the table has none, as the
  // sections for medias, connexions and downloaders show.
  const std::string end = "======== ======== \n";
  EXPECT_EQ(Gen_archi_dbg::string_archi(a),
            "\n======== ======== Architecture ========  ========\n"
            "Lib  = lib\nName = arch\nRoot = P1\n" +
                Gen_archi_dbg::string_banner("Operators") +
                "\nopr_id  = [1]\nopr_ref = P1\nopr_def = cpu\nopr_lib = board\n\n" + end + "\n" +
                Gen_archi_dbg::string_banner("Medias") + "\n" + Gen_archi_dbg::string_banner("Connexions") + "\n" +
                Gen_archi_dbg::string_banner("Memories") +
                "\nmem_id   = [1]\nmem_kind = Private\nmem_med  = \nmem_opr  = P1.[1]\nmem_oprs = \n\n" + end + "\n" +
                "\n=========== ============= ==========\n=========== Coverage tree ==========\n"
                "=========== ============= ==========\n\n" +
                Gen_archi_dbg::string_banner("Downloaders") + "\n");

  // The name and directory of the application come from this path: "/d/empty.cvn" gives "empty"
  // and "/d", as the last expectation of this test shows. The empty braces pass no library of the
  // user.
  const Gen_in::gencode_in m = Gen_in::create_gencode_in("/d/empty.cvn", {}, a, Adequation_spec::create_graph());
  const Gen_out::gencode_out o = Gen_out::create_gencode_out(a, m, settings);
  EXPECT_EQ(Gen_in_dbg::string_datas(m), Gen_archi_dbg::string_banner("Datas"));
  EXPECT_EQ(Gen_in_dbg::string_in_opns(a, m), Gen_archi_dbg::string_banner("In operations"));
  EXPECT_EQ(Gen_out_dbg::string_bufs(a, o), Gen_archi_dbg::string_banner("Buffers"));
  EXPECT_EQ(Gen_out_dbg::string_sems(a, o), Gen_archi_dbg::string_banner("Semaphores"));
  EXPECT_EQ(Gen_out_dbg::string_out_opns(a, o), Gen_archi_dbg::string_banner("Out operations"));
  // The processor has no operation: no chronometer.
  EXPECT_NE(Gen_out_dbg::string_procs(a, o).find("\nalloc_chrono = (0,0)\n"), std::string::npos);
  EXPECT_EQ(Gen_out_dbg::alloc_chrono(o, 1), 0);
  // Though no library was passed, app_lib shows one line, the same text that the default library
  // gives in KindTexts.
  EXPECT_EQ(Gen_in_dbg::string_gencode_in(a, m),
            "\n\n======== ======== GenCodeIn ======== ========\napp_name = empty\napp_dir  = /d\n"
            "app_lib  = \n  name = \tdir = \tinclude = include\tmacros= corvane.m4x\t\n" +
                Gen_archi_dbg::string_banner("Datas") + "\n" + Gen_archi_dbg::string_banner("In operations") + "\n");
}

// Adds nothing to its base; GoogleTest names a suite after its fixture class, so this gives the
// dump tests a suite of their own.
class Gen_dbg_saved : public Saved {};

// The short forms on the point-to-point chain, and the record lines whose
// layout is easiest to get wrong.
TEST_F(Gen_dbg_saved, ShortForms) {
  Tables tables(Tmap::implementation::patricia);
  const adequation_graph g = load("sampp.cvn");
  const Gen_archi::archi a = Gen_archi::create_archi(main_architecture());
  const Gen_in::gencode_in m = Gen_in::create_gencode_in("/d/sampp.cvn", {}, a, g);
  const Gen_out::gencode_out o = Gen_out::create_gencode_out(a, m, settings);

  // Most short forms are a name followed by the key in brackets. The key tells apart entries that
  // share a name.
  EXPECT_EQ(Gen_archi_dbg::dbg_opr(a, 2), "P2.[2]");
  EXPECT_EQ(Gen_archi_dbg::dbg_med(a, 1), "L1.[1]");
  EXPECT_EQ(Gen_archi_dbg::dbg_cnx(a, 3), "(P2.[2] - [g1] - L2.[2])");
  // Connexions are joined by a comma, unlike keys and datas, which are joined by a semicolon. Each
  // shows its operator, its gate and its media in that order.
  EXPECT_EQ(Gen_archi_dbg::dbg_cnxs(a, {1, 2}), "(P1.[1] - [g0] - L1.[1]), (P2.[2] - [g0] - L1.[1])");
  EXPECT_EQ(Gen_archi_dbg::dbg_opt_cnx(a, std::nullopt), "");
  EXPECT_EQ(Gen_archi_dbg::string_support(a, Gen_archi::Opr{3}), "P3.[3]");
  // A memory prints as its owner, with the owner's key and not its own. Memory 1 belongs to
  // operator 3 here, so the two numberings must not be mixed.
  EXPECT_EQ(Gen_archi_dbg::dbg_mem(a, 1), "P3.[3]");

  const key d = 1;
  EXPECT_EQ(Gen_in_dbg::dbg_data(m, d), "[1]." + Gen_in::get_gcin_data_name(m, d));
  EXPECT_EQ(Gen_in_dbg::dbg_datas(m, {1, 2}),
            "[1]." + Gen_in::get_gcin_data_name(m, 1) + "; [2]." + Gen_in::get_gcin_data_name(m, 2));
  EXPECT_EQ(Gen_in_dbg::dbg_opt_data(m, std::nullopt), "");
  // An operation has two numbers: its id in the adequation graph, printed first, and its key in
  // the input model, printed second. This lookup goes from the first to the second.
  const key c = Gen_in::get_gcin_adeq_in_opn(m, opn(g, "main/c"));
  EXPECT_EQ(Gen_in_dbg::dbg_in_opn(m, c), "[" + std::to_string(opn(g, "main/c")) + "].[" + std::to_string(c) + "]");
  // No data of the chain has an alias.
  EXPECT_NE(Gen_in_dbg::string_data(m, d).find("\ndata_alias = \ndata_cons  = "), std::string::npos);

  // A buffer likewise shows two keys, that of its data and then its own, before its name. The
  // buffer is found through the data, so the test does not fix its number.
  const key b = Gen_out::find_gcout_buf(o, d);
  EXPECT_EQ(Gen_out_dbg::dbg_buf(o, b),
            "[1].[" + std::to_string(b) + "]." + Gen_out::get_gcout_buf_name(o, b));
  EXPECT_EQ(Gen_out_dbg::dbg_conds(o, {{b, 2}}), "if (" + Gen_out_dbg::dbg_buf(o, b) + " = 2)");
  // An inactive call has no short form.
  Gen_out::sem_call call{1, Gen_out::buf_flag::full, Gen_out::sem_opn::Suc, true, {}, Gen_in::phase_kind::Init, true};
  EXPECT_EQ(Gen_out_dbg::dbg_sem_calls(o, {call}), "\n      Suc1_(" + Gen_out_dbg::dbg_sem(o, 1) + "_full)");
  call.status = false;
  EXPECT_EQ(Gen_out_dbg::dbg_sem_calls(o, {call}), "");
  // An empty list still gives one newline. With entries, each one brings its newline in front, and
  // none follows the last.
  EXPECT_EQ(Gen_out_dbg::string_chronos({}), "\n");
  EXPECT_EQ(Gen_out_dbg::string_chronos({{0, "c_3", Gen_in::phase_kind::Trans}, {1, "c_3", Gen_in::phase_kind::Loop}}),
            "\n  index = 0\tlabel = c_3\tphase = Trans\t\n  index = 1\tlabel = c_3\tphase = Loop\t");
  // The private and shared semaphores of each processor are on their own
  // lines: a chain has private ones only.
  const std::string procs = Gen_out_dbg::string_procs(a, o);
  EXPECT_NE(procs.find("\nshared_sem  = \n"), std::string::npos);
  // Processors have keys of their own in the output model, so the one that runs operator 2 is
  // looked up and not assumed to be number 2.
  const key p2 = Gen_out::find_gcout_proc_opr(o, 2);
  // The newlines on both sides make the search match a whole line; without the last one, a longer
  // list starting with the same semaphores would pass too.
  EXPECT_NE(procs.find("\nprivate_sem = " + Gen_out_dbg::dbg_sems(o, Gen_out::get_gcout_proc_private_sem(o, p2)) + "\n"),
            std::string::npos);
  // P2 computes c in its loop: one chronometer; the receive and the send of
  // its communication threads count too.
  EXPECT_EQ(Gen_out_dbg::alloc_chrono(o, p2), 3);
}

// The nine model dumps of the saved results, written beside the
// application, against golden files reviewed by eye once.
TEST_F(Gen_dbg_saved, ModelDumpFiles) {
  Tables tables(Tmap::implementation::patricia);
  for (const std::string app : {"sampp", "ram"}) {
    const adequation_graph g = load(app + ".cvn");
    const Gen_archi::archi a = Gen_archi::create_archi(main_architecture());
    // Each application gets its own directory, since the listing below must contain its nine dumps
    // and nothing else.
    const std::string dir = scratch("dumps_" + app);
    const Gen_in::gencode_in m = Gen_in::create_gencode_in(dir + "/" + app + ".cvn", {}, a, g);
    const Gen_out::gencode_out o = Gen_out::create_gencode_out(a, m, settings);
    // No path is passed here: the directory and base name given to create_gencode_in reach the
    // writer through the output model.
    Gen_out_dbg::write_model_dumps(a, o);
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(dir)) written.push_back(e.path().filename().string());
    // A directory iterator returns entries in no specified order, so the names are sorted before
    // the comparison.
    std::sort(written.begin(), written.end());
    // Keep this list in sorted order, because it is compared element by element with the sorted
    // names: "_optim" comes before "_out_opns" as p precedes u. A new dump needs its suffix here
    // and a golden file.
    const std::vector<std::string> suffixes{"_archi", "_bufs",  "_datas", "_in_opns", "_optim",
                                            "_out_opns", "_procs", "_sems", "_thrs"};
    std::vector<std::string> expected;
    for (const auto& s : suffixes) expected.push_back(app + s + ".dbg");
    EXPECT_EQ(written, expected);
    Test_support::golden_files golden;
    for (const std::string& f : expected) golden.check(data("dumps/" + f), read_file(dir + "/" + f));
    // The files hold the texts of the printers.
    EXPECT_EQ(read_file(dir + "/" + app + "_archi.dbg"), Gen_archi_dbg::string_archi(a));
    EXPECT_EQ(read_file(dir + "/" + app + "_thrs.dbg"), Gen_out_dbg::string_thrs(a, o));
  }
}

// A base name that could lead the dumps elsewhere is refused before
// anything is written.
TEST_F(Gen_dbg_saved, DumpsRefuseBadApplicationNames) {
  const adequation_graph g = load("sampp.cvn");
  const Gen_archi::archi a = Gen_archi::create_archi(main_architecture());
  const std::string dir = scratch("dumps_refused");
  // One name for each kind of refused character: a hyphen, a space and a dot. Only the last
  // extension is cut from the path, so "x.y.cvn" leaves "x.y", dot included.
  for (const std::string name : {"-x", "a b", "x.y"}) {
    const Gen_in::gencode_in m = Gen_in::create_gencode_in(dir + "/" + name + ".cvn", {}, a, g);
    const Gen_out::gencode_out o = Gen_out::create_gencode_out(a, m, settings);
    // Both models accept the name; the refusal comes from write_model_dumps, and its message
    // quotes the name.
    EXPECT_EQ(failure_of([&] { Gen_out_dbg::write_model_dumps(a, o); }),
              "Code generation: the application name \"" + name + "\" may only hold letters, digits and underscores");
  }
  // Checked after all three attempts, so a single file left by one of them fails the test.
  EXPECT_TRUE(fs::is_empty(dir));
}

// The printers write to the channel they are given and close a file.
TEST_F(Gen_dbg_saved, PrintersCloseTheirFile) {
  Tables tables(Tmap::implementation::patricia);
  const adequation_graph g = load("sampp.cvn");
  const Gen_archi::archi a = Gen_archi::create_archi(main_architecture());
  const Gen_in::gencode_in m = Gen_in::create_gencode_in("/d/sampp.cvn", {}, a, g);
  const Gen_out::gencode_out o = Gen_out::create_gencode_out(a, m, settings);
  const std::string path = scratch("printers") + "/p.dbg";
  std::ofstream file(path);
  Gen_out_dbg::print_procs(file, a, o);
  EXPECT_FALSE(file.is_open());
  // Closing the file has flushed it, which is why the whole text can be read back while the stream
  // object still exists.
  EXPECT_EQ(read_file(path), Gen_out_dbg::string_procs(a, o));
  testing::internal::CaptureStdout();
  // Without a channel the printer writes to standard output, hence the capture.
  Gen_in_dbg::print_datas(m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Gen_in_dbg::string_datas(m));
}

// A wait of the transient phase: -1 in place of its operation, the
// operation it stands for on its loop line, its wait arguments.
class Gen_dbg_scene : public Scene {};

TEST_F(Gen_dbg_scene, WaitOfTheTransientPhase) {
  const adeq_id a = comp("a", P1, 0, {});
  const adeq_id b = comp("b", P1, 1, {});
  // With a in the transient phase, that phase exists on P1, and b, which runs only in the loop, is
  // represented there by a wait.
  AT::make_appear_in_transient_phase(g, a);
  // This date becomes the Stop of the wait, printed as 4.50 in both its arguments and its times.
  // Both changes to the graph must precede input(), which reads the scene as it stands.
  AT::set_opn_eefs(g, b, 4.5);
  const Gen_archi::archi arch_model = model();
  const Gen_in::gencode_in m = input();
  // The wait is reached through b, the operation on its loop line, because its own adequation id
  // is -1 and names no operation.
  const key w = *Gen_in::get_gcin_adeq_in_opn_loop(m, b);
  EXPECT_EQ(Gen_in_dbg::dbg_in_opn(m, w), "[-1].[" + std::to_string(w) + "]");
  // Dates print with two decimals, while the period and rank print as integers. The media is empty
  // as the wait runs on an operator. The conditions are taken from their own printer, so this text
  // fixes their place in the record and not their form.
  EXPECT_EQ(Gen_in_dbg::string_in_opn(arch_model, m, w),
            "in_opn = [" + std::to_string(w) + "]\nadeq   = [-1]\nloop   = [" + std::to_string(b) +
                "]\ndef    = wait_\nname   = wait_\nref    = \nlib    = \nkind   = Wait\norigin = Waiting\n"
                "opr    = P1.[1]\nargs   = \n  Opr   = P1.[1]\n  Med   = \n  Start = 1.00\n  Stop  = 4.50\n"
                "times  = \n  Start = 1.00\n  Stop = 4.50\n  Period = 0\nrank   = 1\nphase  = Trans\n"
                "data_in  = \ndata_out = \nconds  = " +
                Gen_in_dbg::string_in_conds(m, Gen_in::get_gcin_opn_conds(m, w)) + "\ncond_cons = \n");
}

}  // namespace
