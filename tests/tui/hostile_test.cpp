// Hostile inputs through the whole program: each is refused with a message
// that names what is wrong and the status 2, leaves its input as it was and
// writes nothing; links planted at the names the program writes are never
// written through; periods read back as they were saved.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tui_fixture.hpp"

namespace {

using Tui_fixture::outcome;
namespace fs = std::filesystem;

class Hostile_input : public Tui_fixture::Test {
 protected:
  // The names in the run's directory.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Two processors joined by a link, a sensor on the first feeding f and an
// actuator on the second: the data crosses the link.
std::string two_processors() {
  return "def sensor s :\n ! int o 1 ;\n"
         "def algorithm f :\n ? int i 1 ;\n ! int o 1 ;\n"
         "def actuator a :\n ? int i 1 ;\n"
         "def algorithm app :\nconditions: true;\nreferences:\n s src 0;\n f fn 0;\n a dst 0;\n"
         "dependences:\n strong_precedence_data src.o -> fn.i;\n strong_precedence_data fn.o -> dst.i;\n"
         "def operator cpu :\ngate link l0;\n s = 1;\n f = 2;\n a = 1;\n"
         "def media link :\nsampp;\n int = 1;\n"
         "def architecture board :\noperators:\n cpu P1;\n cpu P2;\n main operator P1;\n"
         "medias:\n link L;\nconnections:\n P1.l0 L;\n P2.l0 L;\n"
         "main algorithm app;\nmain architecture board;\n"
         "constraint : \\\\app\\src on board.P1 ;\nconstraint : \\\\app\\dst on board.P2 ;\n";
}

std::string with(const std::string& from, const std::string& to) { return Tui_fixture::edit(two_processors(), from, to); }

// Each input, run with -genexec: status 2, the lines expected on the
// standard error, the input untouched, and no other file.
TEST_F(Hostile_input, RefusedWithAMessageAndNothingWritten) {
  const std::string conditioned = Tui_fixture::edit(
      with(" f fn 0;\n", " g fn 0;\n"), "def algorithm app :",
      "def algorithm g :\n ? int i 1 ;\n ! int o 1 ;\nconditions: true;\nreferences:\n f f1 0;\ndependences:\n"
      " strong_precedence_data i -> f1.i;\nconditions: i = 1;\nreferences:\n f f2 0;\ndependences:\n"
      " strong_precedence_data f2.o -> o;\nconditions: i = 1;\nreferences:\n f f3 0;\ndependences:\n"
      "def algorithm app :");
  const std::string long_name(100000, 'q');
  struct row {
    std::string what, text;
    std::vector<std::string> lines;  // each the whole of a line of the standard error
  };
  const row rows[] = {
      {"negative operator duration", with(" f = 2;", " f = -5;"),
       {"Fatal error: exception Read.Sem_errors(_, _)",
        "app.cvn:22: Operator cpu: the duration of f is -5; a duration is a number of 0 or more."}},
      {"operator duration below every double", with(" f = 2;", " f = -1e400;"),
       {"app.cvn:22: Operator cpu: the duration of f is -inf; a duration is a number of 0 or more."}},
      {"negative medium duration", with(" int = 1;", " int = -2;"),
       {"app.cvn:25: Medium link: the duration of int is -2; a duration is a number of 0 or more."}},
      {"duration -0", with(" f = 2;", " f = -0;"),
       {"app.cvn:22: Operator cpu: the duration of f is -0; a duration is a number of 0 or more."}},
      {"negative reference period", with(" s src 0;", " s src -4;"),
       {"app.cvn:11: algorithm app: the period of reference src is -4; a period is a whole number of 0 or more."}},
      {"fractional port period", with(" ! int o 1 ;\ndef algorithm f", " ! int o 1 ; 2.5\ndef algorithm f"),
       {"app.cvn:2: sensor s: the period of port o is 2.5; a period is a whole number of 0 or more."}},
      {"parameter that is not a number",
       Tui_fixture::edit(with("def algorithm f :", "def algorithm f <p> :"), " f fn 0;", " f<1e999-1e999> fn 0;"),
       {"Fatal error: exception Failure(\"Parameter p of definition f has value nan in operation /app/fn: a "
        "parameter value is a number or a text.\")"}},
      {"negative port size", with(" ! int o 1 ;\ndef algorithm f", " ! int[-3] o 1 ;\ndef algorithm f"),
       {"Fatal error: exception Failure(\"Port o of definition s has size -3 in reference app/src: a port size is "
        "a whole number of 1 or more.\")"}},
      {"fractional port size", with(" ! int o 1 ;\ndef algorithm f", " ! int[2.5] o 1 ;\ndef algorithm f"),
       {"Fatal error: exception Failure(\"Port o of definition s has size 2.5 in reference app/src: a port size "
        "is a whole number of 1 or more.\")"}},
      {"port size 0", with(" ! int o 1 ;\ndef algorithm f", " ! int[0] o 1 ;\ndef algorithm f"),
       {"Error #1 Port src.o of size 0 * 1 cannot be connected: connected ports must have sizes greater than 0."}},
      {"repetition factor 0", with(" f fn 0;", " f [0] fn 0;"),
       {"Error #1 Repetition factor 0 of reference fn: it has no copy to take the data of the dependence src.o -> "
        "fn.i; a reference with data dependences is repeated 1 time or more."}},
      {"infinite medium duration", with(" int = 1;", " int = 1e400;"),
       {"Fatal error: exception Failure(\"Missing connection: //app/src.o cannot be transferred: no medium on its "
        "way carries it in a finite time.\")"}},
      {"infinite operator duration", with(" f = 2;", " f = 1e400;"),
       {"Fatal error: exception Adequation_core.Unable_To_Execute(1, \"\", \"f\")",
        "The operation //app/fn (definition f) cannot be executed: no operator it may run on has a finite duration "
        "for it."}},
      {"body without condition beside bodies with one", conditioned,
       {"Fatal error: exception Failure(\"Definition g: reference f1 is in a body without condition (conditions: "
        "true), but the definition also has bodies with conditions (i = 1): put it under a condition, or give the "
        "definition no condition.\")"}},
      {"data dependence", with(" strong_precedence_data src.o", " data src.o"),
       {"Fatal error: exception Failure(\"Not implemented: the data dependence src.o -> fn.i of definition app; "
        "only strong_precedence_data, precedence and iterate dependences can be converted.\")"}},
      {"weak dependence", with(" strong_precedence_data fn.o", " weak_precedence_data fn.o"),
       {"Fatal error: exception Failure(\"Not implemented: the weak_precedence_data dependence fn.o -> dst.i of "
        "definition app; only strong_precedence_data, precedence and iterate dependences can be converted.\")"}},
      {"semantic errors", with(" f fn 0;", " nosuch fn 0;"),
       {"Fatal error: exception Read.Sem_errors(_, _)", "app.cvn:17: algorithm app: ",
        "app.cvn:17: Algorithm definition nosuch doesn't exist.",
        "app.cvn:17: Can not create dependence from src.o to fn.i: definition /app has no reference fn"}},
      {"a name of 100 KB", with(" f fn 0;", " " + long_name + " fn 0;"),
       {"app.cvn:17: Algorithm definition qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq...(100000 bytes) doesn't "
        "exist."}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    put("app.cvn", r.text);
    const outcome o = Tui_fixture::run(dir, {"-genexec", "app.cvn"});
    EXPECT_EQ(o.status, 2) << o;
    EXPECT_LT(o.err.size(), 4000u);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < o.err.size();) {
      std::size_t end = o.err.find('\n', at);
      if (end == std::string::npos) end = o.err.size();
      lines.push_back(o.err.substr(at, end - at));
      at = end + 1;
    }
    for (const std::string& l : r.lines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), l), lines.end()) << l << "\n" << o;
    EXPECT_EQ(Tui_fixture::read_file(path("app.cvn")), r.text);
    EXPECT_EQ(entries(), (std::vector<std::string>{"app.cvn"}));
  }
}

// Inputs that are no regular file are refused before they are read (a
// device never ends, a pipe nobody writes would wait for ever); an input
// without extension is refused before anything is written when the
// generated files would be named after it.
TEST_F(Hostile_input, InputsThatCannotBeRead) {
  ASSERT_EQ(::mkfifo(path("pipe.cvn").c_str(), 0600), 0);
  outcome o = Tui_fixture::run(dir, {"pipe.cvn"});
  EXPECT_EQ(o, (outcome{"", "Fatal error: exception Sys_error(\"pipe.cvn: not a regular file\")\n", 2}));
  o = Tui_fixture::run(dir, {"/dev/zero"});
  EXPECT_EQ(o, (outcome{"", "Fatal error: exception Sys_error(\"/dev/zero: not a regular file\")\n", 2}));
  EXPECT_EQ(entries(), (std::vector<std::string>{"pipe.cvn"}));

  fs::remove(path("pipe.cvn"));
  put("noext", two_processors());
  o = Tui_fixture::run(dir, {"-genexec", "noext"});
  EXPECT_EQ(o.status, 2) << o;
  EXPECT_NE(o.err.find("The application file noext has no extension"), std::string::npos) << o;
  EXPECT_EQ(entries(), (std::vector<std::string>{"noext"}));
  // Without -genexec nothing is named after it but the saved result.
  EXPECT_EQ(Tui_fixture::run(dir, {"noext"}).status, 0);
  EXPECT_EQ(entries(), (std::vector<std::string>{"noext", "noext_adeq.cvn"}));
}

// A FIFO, a directory or a device planted at a name the program reads or
// writes: the run ends at once with the name and the reason and the status
// 2, never waits for a writer or a reader, never reads without end, and
// leaves what was planted as it was. (A link at a name the program makes
// itself is replaced, below; a name given with -o follows the user's own
// link, to a device too, which is refused; so is a link at the application
// macro file, which is kept as the user's file only when it leads to one.)
TEST_F(Hostile_input, SpecialFilesAtTheProgramsNamesAreRefusedAtOnce) {
  enum class kind { fifo, directory, zero, fifo_link };
  struct row {
    std::string name;
    kind planted;
    std::vector<std::string> args;
    std::string shown;  // the name as the message gives it
  };
  const std::vector<std::string> genexec{"-genexec", "app.cvn"};
  const std::vector<row> rows{
      {"app.cvc", kind::fifo, genexec, "./app.cvc"},
      {"app.cvc", kind::directory, genexec, "./app.cvc"},
      {"app.cvc", kind::zero, genexec, "./app.cvc"},
      {"app.cvc", kind::fifo, {"app.cvn"}, "./app.cvc"},
      {"app_adeq.cvn", kind::fifo, {"app.cvn"}, "app_adeq.cvn"},
      {"app_adeq.cvn", kind::directory, {"app.cvn"}, "app_adeq.cvn"},
      {"named.cvn", kind::fifo, {"-o", "named.cvn", "app.cvn"}, "named.cvn"},
      {"named.cvn", kind::zero, {"-o", "named.cvn", "app.cvn"}, "named.cvn"},
      {"P1.m4", kind::fifo, genexec, "./P1.m4"},
      {"P2.m4", kind::directory, genexec, "./P2.m4"},
      {"app_cvc.m4x", kind::fifo, genexec, "./app_cvc.m4x"},
      {"app.m4x", kind::fifo, genexec, "./app.m4x"},
      {"app.m4x", kind::zero, genexec, "./app.m4x"},
      {"app.m4x", kind::fifo_link, genexec, "./app.m4x"},
      {"app.bing", kind::fifo, {"-bing", "app.cvn"}, "app.bing"},
  };
  for (const row& r : rows) {
    const char* const kinds[] = {"a FIFO", "a directory", "a link to /dev/zero", "a link to a FIFO"};
    std::string line = std::string(kinds[static_cast<int>(r.planted)]) + " at " + r.name + ":";
    for (const auto& a : r.args) line += " " + a;
    SCOPED_TRACE(line);
    fs::remove_all(dir);
    fs::create_directories(dir);
    put("app.cvn", two_processors());
    const std::string planted = path(r.name);
    if (r.planted == kind::fifo) {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
    }
    if (r.planted == kind::directory) fs::create_directory(planted);
    if (r.planted == kind::zero) fs::create_symlink("/dev/zero", planted);
    if (r.planted == kind::fifo_link) {
      ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
      fs::create_symlink("pipe", planted);
    }
    const outcome o = Tui_fixture::run(dir, r.args, false, "", std::chrono::seconds(60));
    EXPECT_EQ(o.status, 2) << o;
    EXPECT_NE(o.err.find("Fatal error: exception Sys_error(\"" + r.shown + ": not a regular file\")\n"),
              std::string::npos)
        << o;
    const fs::file_status st = fs::symlink_status(planted);
    EXPECT_EQ(st.type(), r.planted == kind::fifo        ? fs::file_type::fifo
                         : r.planted == kind::directory ? fs::file_type::directory
                                                        : fs::file_type::symlink);
    // Nothing generated follows a refused application macro file.
    if (r.name == "app.m4x") {
      EXPECT_FALSE(exists("app_cvc.m4x"));
    }
    EXPECT_EQ(Tui_fixture::read_file(path("app.cvn")), two_processors());
  }
}

// A macro-executive file refused at its name (a FIFO or a directory there)
// is refused before any of them is written: the old processor and
// architecture files stay as they were, never beside new ones. The
// application macro files come before that check, as always.
TEST_F(Hostile_input, ARefusedMacroExecutiveLeavesTheOldOnes) {
  const std::vector<std::pair<std::string, bool>> rows{{"P1.m4", true}, {"P2.m4", false}, {"app.m4", true}};
  for (const auto& [refused, fifo] : rows) {
    SCOPED_TRACE(refused);
    fs::remove_all(dir);
    fs::create_directories(dir);
    put("app.cvn", two_processors());
    const std::vector<std::string> executives{"P1.m4", "P2.m4", "app.m4"};
    for (const std::string& old : executives)
      if (old != refused) put(old, "old\n");
    if (fifo) {
      ASSERT_EQ(::mkfifo(path(refused).c_str(), 0600), 0);
    } else {
      fs::create_directory(path(refused));
    }
    const outcome o = Tui_fixture::run(dir, {"-genexec", "app.cvn"}, false, "", std::chrono::seconds(60));
    EXPECT_EQ(o.status, 2) << o;
    EXPECT_NE(o.err.find("Fatal error: exception Sys_error(\"./" + refused + ": not a regular file\")\n"),
              std::string::npos)
        << o;
    for (const std::string& old : executives) {
      if (old != refused) {
        EXPECT_EQ(Tui_fixture::read_file(path(old)), "old\n") << old;
      }
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"P1.m4", "P2.m4", "app.cvn", "app.m4", "app.m4x",
                                                   "app_adeq.cvn", "app_cvc.m4x"}));
  }
}

// Links planted at the names the program writes beside the application (the
// saved result, a processor's macro-executive, the user-code macro file)
// are replaced by the files, and what they name elsewhere is untouched. A
// name given with -o may be a link of the user's own, which is followed.
TEST_F(Hostile_input, LinksAtTheWrittenNamesAreReplaced) {
  put("outside/victim1", "victim\n");
  put("outside/victim2", "victim\n");
  put("outside/victim3", "victim\n");
  put("outside/mine", "mine\n");
  put("app/app.cvn", two_processors());
  fs::create_symlink("../outside/victim1", path("app/app_adeq.cvn"));
  fs::create_symlink("../outside/victim2", path("app/P1.m4"));
  fs::create_symlink("../outside/victim3", path("app/app_cvc.m4x"));
  const outcome o = Tui_fixture::run(path("app"), {"-genexec", "app.cvn"});
  EXPECT_EQ(o.status, 0) << o;
  for (const char* victim : {"outside/victim1", "outside/victim2", "outside/victim3"})
    EXPECT_EQ(Tui_fixture::read_file(path(victim)), "victim\n") << victim;
  for (const char* written : {"app/app_adeq.cvn", "app/P1.m4", "app/app_cvc.m4x"}) {
    EXPECT_FALSE(fs::is_symlink(path(written))) << written;
    EXPECT_NE(Tui_fixture::read_file(path(written)), "") << written;
  }
  fs::create_symlink("../outside/mine", path("app/named.cvn"));
  EXPECT_EQ(Tui_fixture::run(path("app"), {"-o", "named.cvn", "app.cvn"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(path("app/named.cvn")));
  EXPECT_EQ(Tui_fixture::read_file(path("outside/mine")).rfind("corvane_version", 0), 0u);
}

// A constant feeding a memory whose output feeds an actuator of period 5:
// the saved result and the result of its own run give every reference the
// same period.
TEST_F(Hostile_input, PeriodsKeptFromSaveToSave) {
  put("app.cvn",
      "def constant k :\n ! int c 1 ;\n"
      "def memory m :\n ? int i 1 ;\n ! int o 1 ;\n"
      "def actuator act :\n ? int v 1 ;\n"
      "def algorithm n :\nconditions: true;\nreferences:\n k kk 5;\n m mem 0;\n act a 5;\n"
      "dependences:\n strong_precedence_data kk.c -> mem.i;\n strong_precedence_data mem.o -> a.v;\n"
      "def operator cpu :\n k = 1;\n m = 1;\n act = 1;\n"
      "def architecture board :\noperators:\n cpu P1;\n main operator P1;\nmedias:\nconnections:\n"
      "main algorithm n;\nmain architecture board;\n");
  ASSERT_EQ(Tui_fixture::run(dir, {"app.cvn"}).status, 0);
  const std::string first = Tui_fixture::read_file(path("app_adeq.cvn"));
  EXPECT_NE(first.find("\n k kk  5;\n m mem  5;\n"), std::string::npos) << first;
  fs::copy_file(path("app_adeq.cvn"), path("again.cvn"));
  ASSERT_EQ(Tui_fixture::run(dir, {"again.cvn"}).status, 0);
  EXPECT_EQ(Tui_fixture::read_file(path("again_adeq.cvn")), first);
}

}  // namespace
