// The command line of corvane-tui, run as a program: what each command line
// writes on the standard output and error, its exit status, and which files
// it leaves.
#include <gtest/gtest.h>

#include "application/basic.hpp"
#include "tui_fixture.hpp"

namespace {

using Tui_fixture::outcome;

// The full option list as the program prints it, built once and compared exactly, so any change of
// wording or spacing in the program's help has to be made here too. It starts with the same
// Basic::about() text that -v prints alone, which is why "-v" followed by "-help" expects that
// text twice. The cases expect it on standard output for -help and --help, but on standard error
// when no input is given (status 0) or the options are wrong (status 2).
const std::string usage = Basic::about() +
                          "\nThis command loads a Corvane application, performs its adequation,\n"
                          "saves its result and optionally generates executive.\n"
                          "\n"
                          "Usage: corvane-tui [options] in_file\n"
                          "Options:\n"
                          "  -o file         Specify the output file (default output is <in_file_base>_adeq.cvn)\n"
                          "  -genexec        Generate executive (in in_file directory)\n"
                          "  -operations     Generate executive with operation macros\n"
                          "  -chrono         Generate executive with chronos\n"
                          "  -v              Corvane version\n"
                          "  -libs directory Specify the libraries directory\n"
                          "  -time           Display the adequation computational time\n"
                          "  -bing           Store flattened graph to disk in binary format (for debug purpose)\n"
                          "  -help           Display this list of options\n"
                          "  --help          Display this list of options\n";

// The name that starts the option diagnostics, as in "<program>: unknown option `-x'."; it is
// taken from the fixture so that the expected text follows the way the program is started.
const std::string program = Tui_fixture::program();

// Builds the report of a run ended by an exception. The rendering is the exception as printed,
// with its own quotes and parentheses, so Sys_error, Read.Error and Failure all fit.
std::string fatal(const std::string& rendering) { return "Fatal error: exception " + rendering + "\n"; }
// For failures whose message starts with a line feed and "ERROR: ". The line feed is a real one,
// so "No main operator defined" gives two lines: one ending in Failure(" and one reading ERROR: No
// main operator defined"). A message that ends with a line feed itself, such as that for a missing
// file, pushes the closing quote to a third line. Failures without this prefix go through fatal
// directly.
std::string own_failure(const std::string& message) { return fatal("Failure(\"\nERROR: " + message + "\")"); }

// One row of the table below. The rows are filled by position, and the last two lists have the
// same type, so swapping them still compiles but reverses what is checked.
struct command_case {
  std::string name;
  // Pairs of name and content. A name may hold a directory, as "libs1/ops.cvn"; "d.d/x" with no
  // content is there only to make d.d a directory.
  std::vector<std::pair<std::string, std::string>> files;  // put in the directory first
  std::vector<std::string> args;
  // Standard output, standard error and exit status, in that order. Durations on standard error
  // are written as <t>, since they are masked before the comparison.
  outcome expected;
  std::vector<std::string> written;      // files the run must leave
  // Mostly outputs that a run would leave had it gone further, so their absence shows where it
  // stopped.
  std::vector<std::string> not_written;  // files it must not
};

class Command_line : public Tui_fixture::Test {};

// All rows run in one test and share its directory, which the loop empties before each row.
TEST_F(Command_line, TableOfCommandLines) {
  const std::string app = Tui_fixture::single();
  // The one-processor application as the program saved it, with its result.
  const std::string stored = Tui_fixture::data("single_adeq.cvn.golden");
  // Several rows fix an order by what is missing. With inputs a.cvn and b.cvn where only a.cvn
  // exists, the absence of a_adeq.cvn shows that b.cvn was tried first. With -libs libs2, libs1,
  // libs2 the search order is libs1, then libs2; were the repeated libs2 moved to the front, its
  // unreadable ops.cvn would be found and the run would fail. For a stored result with -genexec,
  // the main operator is checked before the macro files are written and the adequation after them,
  // hence the different file lists of the last two rows.
  const std::vector<command_case> cases = {
      {"no argument", {}, {}, {"", usage, 0}, {}, {}},
      {"-v alone", {}, {"-v"}, {Basic::about(), usage, 0}, {}, {}},
      {"-v twice", {}, {"-v", "-v"}, {Basic::about() + Basic::about(), usage, 0}, {}, {}},
      {"-help with an input", {{"app.cvn", app}}, {"app.cvn", "-help"}, {usage, "", 0}, {}, {"app_adeq.cvn"}},
      {"--help before an input", {{"app.cvn", app}}, {"--help", "app.cvn"}, {usage, "", 0}, {}, {"app_adeq.cvn"}},
      {"-v then -help", {}, {"-v", "-help", "-x"}, {Basic::about() + usage, "", 0}, {}, {}},
      {"unknown option",
       {{"app.cvn", app}},
       {"app.cvn", "-x"},
       {"", program + ": unknown option `-x'.\n" + usage, 2},
       {},
       {"app_adeq.cvn"}},
      {"a lone dash is an unknown option", {}, {"-"}, {"", program + ": unknown option `-'.\n" + usage, 2}, {}, {}},
      {"-v before an unknown option",
       {},
       {"-v", "--v"},
       {Basic::about(), program + ": unknown option `--v'.\n" + usage, 2},
       {},
       {}},
      {"-o without its argument", {}, {"-o"}, {"", program + ": option `-o' needs an argument.\n" + usage, 2}, {}, {}},
      {"-libs without its argument",
       {{"app.cvn", app}},
       {"app.cvn", "-libs"},
       {"", program + ": option `-libs' needs an argument.\n" + usage, 2},
       {},
       {"app_adeq.cvn"}},
      {"a missing input",
       {},
       {"missing.cvn"},
       {"", own_failure("File missing.cvn doesn't exist.\n"), 2},
       {},
       {"missing_adeq.cvn"}},
      {"two inputs: the last is handled first and its failure stops the run",
       {{"a.cvn", app}},
       {"a.cvn", "b.cvn"},
       {"", own_failure("File b.cvn doesn't exist.\n"), 2},
       {},
       {"a_adeq.cvn"}},
      {"two inputs, both handled",
       {{"a.cvn", app}, {"b.cvn", app}},
       {"a.cvn", "b.cvn"},
       {"", "Computing adequation\nComputing adequation\n", 0},
       {"a_adeq.cvn", "b_adeq.cvn"},
       {}},
      {"no main algorithm",
       {{"app.cvn", Tui_fixture::without_main_algorithm()}},
       {"app.cvn"},
       {"", own_failure("No main algorithm defined"), 2},
       {},
       {"app_adeq.cvn"}},
      {"no main architecture",
       {{"app.cvn", Tui_fixture::without_main_architecture()}},
       {"app.cvn"},
       {"", own_failure("No main architecture defined"), 2},
       {},
       {"app_adeq.cvn"}},
      {"neither: the algorithm is checked first",
       {{"app.cvn", Tui_fixture::edit(Tui_fixture::without_main_algorithm(), "main architecture board;\n", "")}},
       {"app.cvn"},
       {"", own_failure("No main algorithm defined"), 2},
       {},
       {"app_adeq.cvn"}},
      {"-genexec without main operator: saved, then the failure",
       {{"app.cvn", Tui_fixture::without_main_operator()}},
       {"-genexec", "app.cvn"},
       {"", "Computing adequation\n" + own_failure("No main operator defined"), 2},
       {"app_adeq.cvn"},
       {"app.m4x", "app_cvc.m4x", "P1.m4", "app.m4"}},
      {"a library directory that does not exist",
       {{"app.cvn", app}},
       {"-libs", "no_such_dir", "app.cvn"},
       {"", fatal("Sys_error(\"no_such_dir: No such file or directory\")"), 2},
       {},
       {"app_adeq.cvn"}},
      {"-libs is not checked while the command line is read",
       {},
       {"-libs", "no_such_dir"},
       {"", usage, 0},
       {},
       {}},
      {"a library found through -libs: the directory added last is searched first, a repeated one keeps its place",
       {{"app.cvn", Tui_fixture::with_library()},
        {"libs1/ops.cvn", Tui_fixture::library_ops()},
        {"libs2/ops.cvn", "this library is not read"}},
       {"-libs", "libs2", "-libs", "libs1", "-libs", "libs2", "app.cvn"},
       {"", "Computing adequation\n", 0},
       {"app_adeq.cvn"},
       {}},
      {"a library without -libs",
       {{"app.cvn", Tui_fixture::with_library()}, {"ops.cvn", Tui_fixture::library_ops()}},
       {"app.cvn"},
       {"", fatal("Read.Error(\"app.cvn\", 4, \"Cannot find library: ops.cvn\")"), 2},
       {},
       {"app_adeq.cvn"}},
      {"a parse error",
       {{"bad.cvn", "corvane_version : \"7.0.8\"\ndef sensor a :\n ! int x 0 \n"}},
       {"bad.cvn"},
       {"", fatal("Read.Error(\"bad.cvn\", 4, \"Parse error\")"), 2},
       {},
       {"bad_adeq.cvn"}},
      {"a user-code file that does not read ends the run before anything is written",
       {{"app.cvn", app}, {"app.cvc", "macro f\n  param"}},
       {"app.cvn"},
       {"", fatal("Applicatifkernel.Error(\"./app.cvc\", 2, \"Parse error\")"), 2},
       {},
       {"app_adeq.cvn"}},
      {"a user-code file that reads is only checked",
       {{"app.cvn", app}, {"app.cvc", "macro single\n"}},
       {"app.cvn"},
       {"", "Computing adequation\n", 0},
       {"app_adeq.cvn"},
       {}},
      {"a directory as input", {{"d.d/x", ""}}, {"d.d"}, {"", fatal("Sys_error(\"d.d: not a regular file\")"), 2}, {}, {}},
      {"definition errors end the run before anything is written",
       {{"app.cvn", Tui_fixture::with_errors()}},
       {"-bing", "app.cvn"},
       {"", fatal("Failure(\"Errors - definition single:  Port k of reference s is undefined.\n\")"), 2},
       {},
       {"app_adeq.cvn", "app.bing"}},
      {"definition and graph warnings on the standard output",
       {{"app.cvn", Tui_fixture::with_warnings()}},
       {"app.cvn"},
       {"Warnings - definition single:  Port spare of reference a is unused.\n\n"
        "WARNING;\n//single/a.spare output port is not in dependence with any input port\n",
        "Computing adequation\n", 0},
       {"app_adeq.cvn"},
       {}},
      {"-o names the output", {{"app.cvn", app}}, {"-o", "out.cvn", "app.cvn"}, {"", "Computing adequation\n", 0},
       {"out.cvn"}, {"app_adeq.cvn"}},
      {"an input without extension", {{"model", app}}, {"model"}, {"", "Computing adequation\n", 0},
       {"model_adeq.cvn"}, {}},
      {"an input ending with a dot", {{"app.", app}}, {"app."}, {"", "Computing adequation\n", 0},
       {"app_adeq.cvn"}, {}},
      {"dots in a directory name", {{"dir.d/app", app}}, {"dir.d/app"}, {"", "Computing adequation\n", 0},
       {"dir.d/app_adeq.cvn"}, {}},
      {"the last dot of the file name", {{"app.old.cvn", app}}, {"app.old.cvn"}, {"", "Computing adequation\n", 0},
       {"app.old_adeq.cvn"}, {}},
      {"-bing beside the input",
       {{"dir/app.cvn", app}},
       {"-bing", "dir/app.cvn"},
       {"", "Computing adequation\n", 0},
       {"dir/app.bing", "dir/app_adeq.cvn"},
       {"app.bing"}},
      {"-time without -genexec: two timing lines after the progress line",
       {{"app.cvn", app}},
       {"-time", "app.cvn"},
       {"", "Computing adequation\nTransformation took <t>\nAdequation took <t>\n", 0},
       {"app_adeq.cvn"},
       {"P1.m4", "app.m4"}},
      {"-time with -genexec: a third line after the generation",
       {{"app.cvn", app}},
       {"-genexec", "-time", "app.cvn"},
       {"", "Computing adequation\nTransformation took <t>\nAdequation took <t>\nCode Generation took <t>\n", 0},
       {"app_adeq.cvn", "app.m4x", "app_cvc.m4x", "P1.m4", "app.m4"},
       {}},
      {"a stored result: no adequation, no timing, no dump",
       {{"stored.cvn", stored}},
       {"-time", "-bing", "stored.cvn"},
       {"", "", 0},
       {"stored_adeq.cvn"},
       {"stored.bing"}},
      {"a stored result with -genexec: the application macro files, then the failure",
       {{"stored.cvn", stored}},
       {"-genexec", "-time", "-bing", "stored.cvn"},
       {"", own_failure("No adequation"), 2},
       {"stored_adeq.cvn", "stored.m4x", "stored_cvc.m4x"},
       {"stored.bing", "P1.m4", "stored.m4"}},
      {"a stored result with -genexec and no main operator: no macro file",
       {{"stored.cvn", Tui_fixture::edit(stored, " main operator P1;\n", "")}},
       {"-genexec", "stored.cvn"},
       {"", own_failure("No main operator defined"), 2},
       {"stored_adeq.cvn"},
       {"stored.m4x", "stored_cvc.m4x", "P1.m4", "stored.m4"}},
  };
  for (const command_case& c : cases) {
    // Expectations do not stop the loop, so a failure needs the row's name to be traced to its
    // case.
    SCOPED_TRACE(c.name);
    // Many rows use the same names: an app_adeq.cvn left by an earlier row would satisfy a later
    // row's written list or break its not_written list.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto& [name, text] : c.files) put(name, text);
    outcome got = Tui_fixture::run(dir, c.args);
    // Timings differ from run to run, so they become <t> before the comparison. Standard output is
    // compared as it is.
    got.err = Tui_fixture::mask_durations(got.err);
    EXPECT_EQ(got, c.expected);
    for (const std::string& f : c.written) EXPECT_TRUE(exists(f)) << f;
    // Only the listed names are looked for; another unexpected file would go unnoticed.
    for (const std::string& f : c.not_written) EXPECT_FALSE(exists(f)) << f;
  }
}

// Standard output is flushed before the failure report, so in one stream
// the warnings come first, then the progress line, then the report.
TEST_F(Command_line, WarningsComeBeforeTheFailureReport) {
  // Without its main operator this model still loads, warns and is saved, and fails only at
  // generation, so a single run yields warnings, progress and a failure report.
  put("app.cvn", Tui_fixture::edit(Tui_fixture::with_warnings(), " main operator P1;\n", ""));
  // The last argument joins both streams in r.out, which is what makes their relative order
  // visible.
  const outcome r = Tui_fixture::run(dir, {"-genexec", "-time", "app.cvn"}, true);
  EXPECT_EQ(r.status, 2);
  // There is no "Code Generation took" line, because the generation fails before its time is
  // reported.
  EXPECT_EQ(Tui_fixture::mask_durations(r.out),
            "Warnings - definition single:  Port spare of reference a is unused.\n\n"
            "WARNING;\n//single/a.spare output port is not in dependence with any input port\n"
            "Computing adequation\n"
            "Transformation took <t>\n"
            "Adequation took <t>\n" +
                own_failure("No main operator defined"));
  EXPECT_TRUE(exists("app_adeq.cvn"));
}

// Text that cannot be written on the standard output (here a full device)
// makes the run a failure, whichever text it was; the output file of a run
// stays, as after any failure.
TEST_F(Command_line, UnwritableStandardOutputIsAFailure) {
  // The model must be one with warnings: a clean one writes nothing on standard output, so its run
  // would have nothing to lose.
  put("app.cvn", Tui_fixture::with_warnings());
  const std::string report = fatal("Sys_error(\"standard output: No space left on device\")");
  // Each command line with its expected standard error. With -v alone the usage still comes before
  // the report, and with app.cvn the progress line does, so the lost text does not stop the run at
  // once. With -help the usage itself was meant for the full device, and only the report remains.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-v"}, usage + report},
      {{"-help"}, report},
      {{"-v", "-help"}, report},
      {{"app.cvn"}, "Computing adequation\n" + report},
  };
  for (const auto& [args, err] : cases) {
    // Needs a non-empty argument list; the empty command line is checked apart, after the loop.
    SCOPED_TRACE(args.back());
    // The parentheses around outcome keep the commas between its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Tui_fixture::run(dir, args, false, "/dev/full"), (outcome{"", err, 2}));
  }
  // The directory is not emptied between these runs, but only the last one has an input, so the
  // file can come from no other.
  EXPECT_TRUE(exists("app_adeq.cvn"));
  // Nothing to write there: a success.
  EXPECT_EQ(Tui_fixture::run(dir, {}, false, "/dev/full"), (outcome{"", usage, 0}));
}

// With -o and several inputs, every input is saved under the one name: the
// first input of the command line, handled last, is what remains.
TEST_F(Command_line, OneOutputForSeveralInputs) {
  // The two models must differ in their saved results, or the final comparison could not tell
  // which input was saved last.
  put("a.cvn", Tui_fixture::single());
  put("b.cvn", Tui_fixture::with_warnings());
  const outcome r = Tui_fixture::run(dir, {"-o", "out.cvn", "a.cvn", "b.cvn"});
  EXPECT_EQ(r.status, 0) << r;
  // b (with its warnings) was handled first.
  EXPECT_EQ(r.out.rfind("Warnings - definition single:", 0), 0u) << r;
  // The reference is made by the program itself, from the same model alone and under its default
  // output name. The comparison therefore relies on the saved text not depending on the input's
  // file name, a.cvn or a2.cvn.
  const std::string a_alone = [&] {
    put("a2.cvn", Tui_fixture::single());
    EXPECT_EQ(Tui_fixture::run(dir, {"a2.cvn"}).status, 0);
    return Tui_fixture::read_file(path("a2_adeq.cvn"));
  }();
  // Equality of the whole content also shows that a's result replaced b's rather than being
  // appended to it.
  EXPECT_EQ(Tui_fixture::read_file(path("out.cvn")), a_alone);
}

}  // namespace
