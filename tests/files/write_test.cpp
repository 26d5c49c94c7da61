// The application writer: exact texts, and files that read back into the
// same model.
#include "files/write.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/og.hpp"
#include "cvn_fixture.hpp"
#include "model_snapshot.hpp"
#include "support/unprivileged.hpp"

namespace {

using Cvn_fixture::data;
using Cvn_fixture::scratch;
using Cvn_fixture::read_file;
using Cvn_fixture::write_file;

using Model_snapshot::differences;
using Model_snapshot::model_snapshot;
using Model_snapshot::snapshot;

// ---------------------------------------------------------------------------

class Write_test : public Cvn_fixture::Test {
 protected:
  void libraries(const std::vector<std::string>& directories) {
    Read::library_directories() = directories;
    Read::update_libraries();
  }
  // Loads the file into an emptied application. Semantic errors of the
  // file itself fail the test unless `tolerate` (the fixtures of the reader
  // have some on purpose); those of its libraries pass.
  void load(const std::string& file, bool tolerate = false) {
    Cvn_fixture::reset_application();
    try {
      Read::open_corvane_file(file);
    } catch (const Read::Sem_errors& e) {
      for (const auto& f : e.files())
        if (f.file == file && !tolerate)
          ADD_FAILURE() << file << ": semantic errors: " << Read::string_of_error_list(f.errors);
    }
  }
  // The text written from the model loaded last, after checking that it
  // saves into `dir`/saved.cvn and reads back into the same model, which
  // writes the same text again; `rounds` times.
  std::string expect_reads_back(const std::string& dir, int rounds = 1) {
    const model_snapshot first = snapshot();
    const std::string text = Write::application_string();
    for (int round = 0; round < rounds; ++round) {
      Write::application_save(dir + "/saved.cvn");
      load(dir + "/saved.cvn");
      EXPECT_EQ(differences(snapshot(), first), "") << text;
      EXPECT_EQ(Write::application_string(), text);
    }
    return text;
  }
};

TEST_F(Write_test, EmptyApplication) {
  EXPECT_EQ(Write::application_string(),
            "corvane_version : \"7.0.8\"\n"
            "application description : \"\"\n"
            "\n# Libraries\n"
            "\n# Algorithms\n"
            "\n# Architectures\n"
            "\n# Main Algorithm / Main Architecture\n"
            "\n# Extra durations\n"
            "\n# Operation groups, previously called Software components\n"
            "\n# Constraints\n");
}

// Read, write, read, write: both texts are the same, and so are the models
// read from the original file and from its saved text.
TEST_F(Write_test, EveryExampleAndFixtureReadsBack) {
  const std::string out = scratch("write_round_trip");
  int files = 0;
  for (const auto& f : Cvn_fixture::every_application_file()) {
    SCOPED_TRACE(f.path);
    ++files;
    libraries(f.library_directories);
    load(f.path, true);
    const model_snapshot first = snapshot();
    const std::string text = Write::application_string();
    const std::string saved = out + "/saved.cvn";
    Write::application_save(saved);
    EXPECT_EQ(read_file(saved), text);

    load(saved);
    EXPECT_EQ(differences(snapshot(), first), "") << text;
    EXPECT_EQ(Write::application_string(), text);
  }
  EXPECT_GE(files, 8);
}

// One application with every form the writer knows, and its saved text,
// reviewed once by eye: the saved text is also what writing it again gives.
TEST_F(Write_test, GoldenText) {
  libraries({data("libs1")});
  const std::string golden = read_file(data("write/full_saved.cvn"));
  ASSERT_FALSE(golden.empty());
  for (const char* file : {"write/full.cvn", "write/full_saved.cvn"}) {
    SCOPED_TRACE(file);
    load(data(file));
    EXPECT_EQ(Write::application_string(), golden);
  }
}

TEST_F(Write_test, Printers) {
  using P = Types::code_generation_phase;
  EXPECT_EQ(Write::string_of_code_phases({P::Init, P::Trans, P::Loop, P::End}),
            "code_phases:  initseq transseq loopseq endseq;\n");
  // Left out, the code phases would read back as the single loop phase.
  EXPECT_EQ(Write::string_of_code_phases({}), "code_phases:  ;\n");
  EXPECT_EQ(Write::string_of_def_description("", "x"), "");
  EXPECT_EQ(Write::string_of_def_description("a\nb", "x"), "description : \"a\nb\"\n");
  EXPECT_EQ(Write::string_of_ref_description("", "x"), "");
  EXPECT_EQ(Write::string_of_ref_description("doc", "x"), " \"doc\"");
  const Symbolic::expression one = Symbolic::Float{1.0};
  const Symbolic::expression n = Symbolic::Var{"n"};
  EXPECT_EQ(Write::string_of_range(one, n), "[1..n] ");
  EXPECT_STREQ(Write::line_indent, " ");
}

// A repetition that an old file gives to a definition without input-output
// ports has no port pair: it is written as a plain factor, which reads
// back (the form "4:" with no pair would not).
TEST_F(Write_test, RepetitionWithoutPairsOfAnOldFile) {
  const std::string dir = scratch("write_old_repetition");
  write_file(dir + "/old.cvn",
             "corvane_version : \"6.1\"\n"
             "def algorithm f :\n ? int i;\n ! int o;\n"
             "def algorithm g :\nconditions: true;\nreferences:\n f [4] r;\ndependences:\n");
  load(dir + "/old.cvn");
  const auto r = Algorithm::get_rfc_content_from_id("", "g", "r");
  ASSERT_TRUE(r.repetition && std::holds_alternative<Types::Factor_with_iterations>(*r.repetition));
  const model_snapshot first = snapshot();
  const std::string text = Write::application_string();
  EXPECT_NE(text.find("\n f [4] r  0;\n"), std::string::npos) << text;
  Write::application_save(dir + "/new.cvn");
  load(dir + "/new.cvn");
  EXPECT_EQ(Write::application_string(), text);
  // The same repetition: four times, no pair.
  const auto again = Algorithm::get_rfc_content_from_id("", "g", "r");
  ASSERT_TRUE(again.repetition && std::holds_alternative<Types::Factor>(*again.repetition));
  EXPECT_EQ(std::get<Types::Factor>(*again.repetition).factor, Symbolic::expression(Symbolic::Float{4}));
  EXPECT_EQ(differences(snapshot(), first), "");
}

// A repetition pair naming a port the definition does not have is refused
// when the file is read, and the pairs after it are skipped, but the
// reference keeps its repetition as written: the saved text keeps it too and
// reads back into the same model, with the same refusal and nothing more.
TEST_F(Write_test, RepetitionPairOnAMissingPortIsKeptAndRefusedAgain) {
  const std::string dir = scratch("write_missing_pair_port");
  write_file(dir + "/app.cvn",
             "corvane_version : \"7.0.8\"\n"
             "def algorithm leaf :\n ? int i;\n ? int j;\n ! int o;\n"
             "def algorithm top :\nconditions: true;\nreferences:\n leaf [4:p<-j,o<-i] l1;\ndependences:\n");
  const auto own_errors = [&](const std::string& file) {
    Cvn_fixture::reset_application();
    std::vector<std::string> messages;
    try {
      Read::open_corvane_file(file);
    } catch (const Read::Sem_errors& e) {
      for (const auto& f : e.files())
        if (f.file == file)
          for (const auto& m : f.errors) messages.push_back(m.message);
    }
    return messages;
  };
  const std::vector<std::string> first = own_errors(dir + "/app.cvn");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first.front().find("Can not create dependence from l1.p to l1.j: there is no port l1.p"),
            std::string::npos)
      << first.front();
  const model_snapshot model = snapshot();
  const std::string text = Write::application_string();
  EXPECT_NE(text.find(" leaf [4:p<-j,o<-i] l1"), std::string::npos) << text;
  Write::application_save(dir + "/saved.cvn");
  EXPECT_EQ(own_errors(dir + "/saved.cvn"), first);
  EXPECT_EQ(differences(snapshot(), model), "");
  EXPECT_EQ(Write::application_string(), text);
}

// Numbers are saved with every digit they need to read back the same, and
// an infinite one as a number that reads back as infinite, never as a name.
TEST_F(Write_test, NumbersReadBackWithTheirValues) {
  const std::string dir = scratch("write_numbers");
  write_file(dir + "/app.cvn",
             "corvane_version : \"7.0.8\"\n"
             "def algorithm f <p;q> :\n ? int[1e400] i;\n ! int[0.1234567890123456] o;\n"
             "def algorithm g :\nconditions: true;\nreferences:\n f<1e400;2.9999999999999> r;\ndependences:\n"
             "def media bus : ram;\n int = 1e999;\n"
             "def operator cpu : gate bus l0;\n f = 2.9999999999999;\n g = 0.1;\n");
  load(dir + "/app.cvn");
  const model_snapshot first = snapshot();
  const std::string text = Write::application_string();
  EXPECT_NE(text.find("f<1e999;2.9999999999999> r"), std::string::npos) << text;
  EXPECT_NE(text.find("\nf = 2.9999999999999;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nint = 1e999;\n"), std::string::npos) << text;
  Write::application_save(dir + "/saved.cvn");
  load(dir + "/saved.cvn");
  EXPECT_EQ(differences(snapshot(), first), "") << text;
  EXPECT_EQ(Write::application_string(), text);
}

// The periods a file gives are kept when it is read, whatever the constant
// and delay references they join; those it leaves at 0 take the period at
// the other end. Saved and read again, the application comes back with the
// same periods, and its saved text is saved again unchanged.
TEST_F(Write_test, PeriodsReadBackAsTheFileGivesThem) {
  const std::string dir = scratch("write_periods");
  const std::string defs =
      "def constant k :\n ! int c 1 ;\n"
      "def memory m :\n ? int i 1 ;\n ! int o 1 ;\n"
      "def algorithm alg :\n ? int i 1 ;\n ! int o 1 ;\n"
      "def actuator act :\n ? int v 1 ;\n";
  struct row {
    std::string body;                                   // references and dependences of n
    std::vector<std::pair<std::string, std::int64_t>> periods;  // after the first read
  };
  const row rows[] = {
      // A constant feeding a memory: neither swaps with the other.
      {" k kk 5;\n m mem 0;\ndependences:\n data kk.c -> mem.i;\n", {{"kk", 5}, {"mem", 5}}},
      {" k kk 5;\n m mem 0;\ndependences:\n strong_precedence_data kk.c -> mem.i;\n", {{"kk", 5}, {"mem", 5}}},
      {" k kk 0;\n m mem 5;\ndependences:\n strong_precedence_data kk.c -> mem.i;\n", {{"kk", 5}, {"mem", 5}}},
      // The constant's period is not lost to an operation without one.
      {" k kk 5;\n alg a 0;\ndependences:\n strong_precedence_data kk.c -> a.i;\n", {{"kk", 5}, {"a", 0}}},
      // A chain listed from its end: the memory takes the actuator's
      // period, then the constant the memory's.
      {" k kk 0;\n m mem 0;\n act x 5;\ndependences:\n strong_precedence_data kk.c -> mem.i;\n"
       " strong_precedence_data mem.o -> x.v;\n",
       {{"kk", 5}, {"mem", 5}, {"x", 5}}},
      // Periods given on both sides of a memory stay as given.
      {" k kk 2;\n m mem 4;\n act x 4;\ndependences:\n strong_precedence_data kk.c -> mem.i;\n"
       " strong_precedence_data mem.o -> x.v;\n",
       {{"kk", 2}, {"mem", 4}, {"x", 4}}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.body);
    write_file(dir + "/app.cvn", defs + "def algorithm n :\nconditions: true;\nreferences:\n" + r.body);
    load(dir + "/app.cvn");
    for (const auto& [reference, period] : r.periods)
      EXPECT_EQ(Algorithm::get_rfc_content_from_id("", "n", reference).period, period) << reference;
    expect_reads_back(dir, 3);
  }
}

// One condition value given in two bodies apart: the saved file holds one
// body per condition, which reads back into the same model (the items of
// each condition in their order) and is saved again the same.
TEST_F(Write_test, AConditionValueInBodiesApartReadsBack) {
  const std::string dir = scratch("write_conditions_apart");
  write_file(dir + "/app.cvn",
             "def algorithm f :\n ? int i 1 ;\n ! int o 1 ;\n"
             "def algorithm g :\n ? int c 1 ;\n ? int x 1 ;\n ! int y 1 ;\n"
             "conditions: c = 1;\nreferences:\n f f2 0;\ndependences:\n strong_precedence_data x -> f2.i;\n"
             " strong_precedence_data f2.o -> y;\n"
             "conditions: c = 2;\nreferences:\n f f4 0;\ndependences:\n strong_precedence_data x -> f4.i;\n"
             " strong_precedence_data f4.o -> y;\n"
             "conditions: c = 1;\nreferences:\n f f3 0;\ndependences:\n strong_precedence_data x -> f3.i;\n");
  load(dir + "/app.cvn");
  const std::string text = expect_reads_back(dir);
  EXPECT_NE(text.find("conditions: c = 1;\nreferences:\n f f2  0;\n f f3  0;\n"), std::string::npos) << text;
}

// A condition value whose body holds no reference and no dependence is
// kept when the file is read, saved as an empty body and read back.
TEST_F(Write_test, AConditionWithAnEmptyBodyReadsBack) {
  const std::string dir = scratch("write_empty_condition");
  write_file(dir + "/app.cvn",
             "def algorithm f :\n ? int i 1 ;\n ! int o 1 ;\n"
             "def algorithm g :\n ? int c 1 ;\n ? int x 1 ;\n ! int y 1 ;\n"
             "conditions: c = 1;\nreferences:\n f f1 0;\ndependences:\n strong_precedence_data x -> f1.i;\n"
             "conditions: c = 2;\nreferences:\ndependences:\n"
             "conditions: c = 3;\nreferences:\n f f3 0;\ndependences:\n strong_precedence_data f3.o -> y;\n");
  const std::pair<std::string, std::vector<std::int64_t>> conditions{"c", {1, 2, 3}};
  load(dir + "/app.cvn");
  EXPECT_EQ(Algorithm::get_conditions("", "g"), conditions);
  const std::string text = expect_reads_back(dir);
  EXPECT_NE(text.find("conditions: c = 2;\nreferences:\ndependences:\n"), std::string::npos) << text;
  EXPECT_EQ(Algorithm::get_conditions("", "g"), conditions);
}

// A member moved to a group while another group holds the reference under
// All leaves the group it was in: the groups saved read back the same.
TEST_F(Write_test, OperationGroupsReadBackAfterAMove) {
  const std::string dir = scratch("write_groups_move");
  write_file(dir + "/app.cvn",
             "operation_group g10 :\n[\\t\\l1,attach_explode]\n;\noperation_group e :\n;\n"
             "operation_group g1 :\n[\\t\\l1,attach_all]\n;\noperation_group e :\n[\\t\\l1,attach_explode]\n;\n");
  load(dir + "/app.cvn");
  const std::string text = expect_reads_back(dir);
  EXPECT_NE(text.find("operation_group g10 :\n;\n"), std::string::npos) << text;
}

// A period filled while the file is read makes a dependence join two
// periods neither of which divides the other: that dependence is refused as
// an edit would refuse it, and the saved text reads back with no new error.
TEST_F(Write_test, APeriodFilledAgainstAnotherIsRefused) {
  const std::string dir = scratch("write_period_conflict");
  write_file(dir + "/app.cvn",
             "def constant k :\n ! int c 1 ;\n"
             "def algorithm f :\n ? int i 1 ;\n"
             "def algorithm n :\nconditions: true;\nreferences:\n k kk 0;\n f a 4;\n f b 3;\n"
             "dependences:\n strong_precedence_data kk.c -> a.i;\n strong_precedence_data kk.c -> b.i;\n");
  std::vector<std::string> messages;
  Cvn_fixture::reset_application();
  try {
    Read::open_corvane_file(dir + "/app.cvn");
  } catch (const Read::Sem_errors& e) {
    for (const auto& f : e.files())
      for (const auto& m : f.errors) messages.push_back(m.message);
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages.front().find("kk -> b"), std::string::npos) << messages.front();
  EXPECT_EQ(Algorithm::get_rfc_content_from_id("", "n", "kk").period, 4);
  const std::string text = expect_reads_back(dir);
  EXPECT_EQ(text.find("kk.c -> b.i"), std::string::npos) << text;
}

// An absolute constraint on an operation group that does not exist
// constrains nothing and is not saved; the saved file means the same.
TEST_F(Write_test, AnAbsoluteConstraintOnNoGroupIsNotSaved) {
  const std::string dir = scratch("write_constraints");
  write_file(dir + "/app.cvn",
             "def operator cpu : gate bus b0;\n"
             "def media bus : ram;\n"
             "def architecture board : operators: cpu P1; medias: bus B; connections: P1.b0 B;\n"
             "operation_group g :\n[\\top\\a,attach_all]\n;\n"
             "absolute constraint : g on board.P1 ;\n"
             "absolute constraint : nowhere on board.P1 ;\n");
  load(dir + "/app.cvn");
  ASSERT_EQ(Application::get_absolute_constraints().size(), 2u);
  const model_snapshot first = snapshot();
  const std::string text = Write::application_string();
  EXPECT_NE(text.find("absolute constraint : g on board.P1 ;\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("nowhere"), std::string::npos) << text;
  Write::application_save(dir + "/saved.cvn");
  load(dir + "/saved.cvn");
  EXPECT_EQ(Application::get_absolute_constraints().size(), 1u);
  EXPECT_EQ(differences(snapshot(), first), "");
}

// A library included after the file's own definitions is included first in
// the saved file: the library's definitions come before the file's own when
// it is read back, which changes no definition.
TEST_F(Write_test, ALibraryIncludedLateReadsBack) {
  libraries({data("libs1")});
  const std::string dir = scratch("write_late_include");
  write_file(dir + "/app.cvn",
             "def media own : ram;\n"
             "def operator first : gate own o0;\n"
             "include \"lib.cvn\";\n"
             "def operator second : gate own o0;\n"
             "def architecture board : operators: first P1; second P2; medias: own M; connections: P1.o0 M; "
             "P2.o0 M;\n");
  load(dir + "/app.cvn");
  const model_snapshot first = snapshot();
  const std::string text = Write::application_string();
  EXPECT_LT(text.find("include \"lib.cvn\";"), text.find("def operator first"));
  Write::application_save(dir + "/saved.cvn");
  load(dir + "/saved.cvn");
  EXPECT_EQ(differences(snapshot(), first), "");
  EXPECT_EQ(Write::application_string(), text);
}

// The file format has no escape for a double quote: a text holding one is
// refused, with a message that says where it is, and nothing is written.
TEST_F(Write_test, DoubleQuotesAreRefused) {
  struct row {
    std::function<void()> set;
    std::string where;
  };
  const std::string q = "say \"hi\"";
  const row rows[] = {
      {[&] { Application::set_appli_description(q); }, "the description of the application"},
      {[&] { Algorithm::definition_modify_description("", "leaf", q); },
       "the description of algorithm definition leaf"},
      {[&] { Algorithm::reference_modify_description("", "top", "l1", q); },
       "the description of reference l1 of algorithm definition top"},
      {[&] { Application::operatordef("", "dsp")->description = q; }, "the description of operator definition dsp"},
      {[&] { Application::mediadef("", "bus")->description = q; }, "the description of medium definition bus"},
      {[&] { Application::get_architecture("", "board")->description = q; }, "the description of architecture board"},
  };
  libraries({data("libs1")});
  const std::string dir = scratch("write_quotes");
  const std::string file = dir + "/app.cvn";
  for (const row& r : rows) {
    SCOPED_TRACE(r.where);
    load(data("write/full.cvn"));
    write_file(file, "old text");
    r.set();
    try {
      Write::application_save(file);
      ADD_FAILURE() << "saved";
    } catch (const Failure& e) {
      EXPECT_EQ(e.msg(), "Cannot save " + r.where +
                             ": it holds a double quote (\"), which an application file cannot store.");
    }
    EXPECT_EQ(read_file(file), "old text");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// A save that fails names the file and leaves what was there as it was.
TEST_F(Write_test, FailedSaveKeepsTheOldFile) {
  Application::set_appli_description("new");
  const std::string dir = scratch("write_failures");

  // The directory is missing.
  const std::string missing = dir + "/missing/app.cvn";
  // A directory stands where the file should be: it cannot be replaced.
  const std::string occupied = dir + "/occupied.cvn";
  std::filesystem::create_directories(occupied);
  write_file(occupied + "/inside", "kept");
  // A full disk: the file is a link to a device that refuses every byte.
  const std::string full = dir + "/full.cvn";
  std::filesystem::create_symlink("/dev/full", full);

  for (const std::string& file : {missing, occupied, full}) {
    SCOPED_TRACE(file);
    try {
      Write::application_save(file);
      ADD_FAILURE() << "saved";
    } catch (const Sys_error& e) {
      EXPECT_EQ(e.msg().rfind(file + ": ", 0), 0u) << e.msg();
    }
  }
  EXPECT_EQ(read_file(occupied + "/inside"), "kept");

  // And a save that succeeds replaces the text.
  const std::string good = dir + "/good.cvn";
  write_file(good, "old text");
  Write::application_save(good);
  EXPECT_EQ(read_file(good), Write::application_string());

  // A directory that may not be written: its file keeps its old text, and
  // no temporary file is left. Permission bits do not bind the superuser:
  // the save runs as an ordinary user who owns the directory and the file,
  // so that only the directory's mode stands in the way.
  const Test_support::unprivileged_scratch scratch(dir + "/unprivileged");
  if (!scratch.reason().empty()) GTEST_SKIP() << scratch.reason();
  const std::filesystem::path locked = scratch.path() / "locked";
  std::filesystem::create_directories(locked);
  const std::string file = (locked / "app.cvn").string();
  write_file(file, "old text");
  Test_support::give_to_unprivileged(scratch.path());
  Test_support::give_to_unprivileged(locked);
  Test_support::give_to_unprivileged(file);
  ::chmod(locked.c_str(), 0555);
  const int status = Test_support::in_unprivileged_child([&] {
    try {
      Write::application_save(file);
      return 1;  // saved
    } catch (const Sys_error& e) {
      return e.msg().rfind(file + ": ", 0) == 0 ? 0 : 2;
    }
  });
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(status, 0) << "1: saved, 2: the message does not start with the file's name";
  EXPECT_EQ(read_file(file), "old text");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked), std::filesystem::directory_iterator()), 1);
}

}  // namespace
