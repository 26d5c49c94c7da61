// Saved results that no adequation of their application makes, through the
// batch program: copies of the saved results of the examples and of two
// small applications edited by hand, as a user edits the text file (or as a
// file is damaged), are refused when they are read, at the line of the edit,
// and nothing is written; the refusal says what to do in this program, which
// launches no adequation on a file that holds a result. The test tool
// oracle_model, which reads results with the same reader, refuses them too.
// And an application whose copies of the unrolling would take the name of
// another operation in the result it saves: refused before anything is
// written, naming both.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "oracle.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;

const std::string example_dir = std::string(CORVANE_SOURCE_DIR) + "/examples";

std::string fatal(const std::string& rendering) { return "Fatal error: exception " + rendering + "\n"; }

// The line (from 1) at which the text holds `part`.
std::int64_t line_of(const std::string& text, const std::string& part) {
  const std::size_t at = text.find(part);
  EXPECT_NE(at, std::string::npos) << part;
  if (at == std::string::npos) return 0;
  return static_cast<std::int64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) +
         1;
}

// The "scheduled:" line of the operation's block.
std::size_t scheduled_line_at(const std::string& text, const std::string& operation) {
  const std::size_t block = text.find("operation_scheduled " + operation + ":\n");
  EXPECT_NE(block, std::string::npos) << operation;
  return text.find("\nscheduled: ", block) + 1;
}

// The operation's start in the result replaced with `start`.
std::string with_start(std::string text, const std::string& operation, const std::string& start) {
  const std::size_t line = scheduled_line_at(text, operation);
  // "scheduled: operator <name> <rank> <start> <order>"
  std::size_t at = line;
  for (int field = 0; field < 4; ++field) at = text.find(' ', at) + 1;
  text.replace(at, text.find(' ', at) - at, start);
  return text;
}

// The operation's block removed, and every dependence line that names it.
std::string without(const std::string& text, const std::string& operation) {
  const std::size_t block = text.find("operation_scheduled " + operation + ":\n");
  EXPECT_NE(block, std::string::npos) << operation;
  const std::size_t next = text.find("\noperation_scheduled ", block) + 1;
  const std::string cut = text.substr(0, block) + text.substr(next);
  std::string out;
  std::size_t from = 0;
  while (from < cut.size()) {
    const std::size_t end = std::min(cut.find('\n', from), cut.size());
    const std::string line = cut.substr(from, end - from);
    if (line.find(operation + ".") == std::string::npos) out += line + (end < cut.size() ? "\n" : "");
    from = end + 1;
  }
  return out;
}

// The application's reference //control/k given a repetition factor, which
// the flattening refuses: the result cannot be compared with it.
std::string repeated(std::string text, const std::string& factor) {
  const std::string reference = " signal/scale k  4;\n";
  const std::size_t at = text.find(reference);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, reference.size(), " signal/scale [" + factor + "] k  4;\n");
  return text;
}

// Every occurrence of `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The values 0 and 1 of the condition swapped in the lines of the text from
// `first` (included) to `last` (excluded) that hold `only` (every line with
// "").
std::string swapped(const std::string& text, const std::string& condition, const std::string& first,
                    const std::string& last, const std::string& only = "") {
  const std::size_t from = text.find(first), to = last.empty() ? text.size() : text.find(last, from);
  EXPECT_NE(from, std::string::npos) << first;
  std::string part = text.substr(from, to - from), out;
  for (std::size_t at = 0; at < part.size();) {
    const std::size_t end = std::min(part.find('\n', at), part.size());
    std::string line = part.substr(at, end - at);
    if (line.find(only) != std::string::npos)
      line = replaced(replaced(replaced(line, condition + " = 0", "\1"), condition + " = 1", condition + " = 0"), "\1",
                      condition + " = 1");
    out += line + (end < part.size() ? "\n" : "");
    at = end + 1;
  }
  return text.substr(0, from) + out + text.substr(to);
}

// The operation's block written again right after it.
std::string twice(const std::string& text, const std::string& operation) {
  const std::size_t block = text.find("operation_scheduled " + operation + ":\n");
  EXPECT_NE(block, std::string::npos) << operation;
  const std::size_t next = text.find("\noperation_scheduled ", block) + 1;
  return text.substr(0, next) + text.substr(block, next - block) + text.substr(next);
}

// The operation's block copied under another name (its own name replaced
// by it in the block), right before the original.
std::string copied_as(const std::string& text, const std::string& operation, const std::string& name) {
  const std::size_t block = text.find("operation_scheduled " + operation + ":\n");
  EXPECT_NE(block, std::string::npos) << operation;
  const std::size_t next = text.find("\noperation_scheduled ", block) + 1;
  return text.substr(0, block) + replaced(text.substr(block, next - block), operation, name) + text.substr(block);
}

class Saved_result_test : public Tui_fixture::Test {
 protected:
  // The files of the directory, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Saved_result_test, AResultEditedByHandIsRefusedAtItsLineAndNothingIsWritten) {
  fs::copy_file(example_dir + "/multiperiod.cvn", path("multiperiod.cvn"));
  const Tui_fixture::outcome made = Tui_fixture::run(dir, {"-libs", example_dir + "/libs", "multiperiod.cvn"});
  ASSERT_EQ(made.status, 0) << made;
  const std::string saved = Tui_fixture::read_file(path("multiperiod_adeq.cvn"));
  // As saved, with the start of //control/avg 8.5, after the implode that
  // feeds it ends (it takes no time there).
  ASSERT_NE(saved.find("operation_scheduled //control/avg:\ncalcul algorithm signal/average (ihm  //control/avg);\n"
                       "scheduled: operator back 1 8.5 13\n"),
            std::string::npos)
      << saved;
  const std::string advice =
      "corvane-tui launches no adequation on a file that holds a result: remove the result from the file (the lines "
      "from \"#Schedules:\" on) and run corvane-tui on it again.";
  const std::int64_t avg = line_of(saved, "scheduled: operator back 1 8.5 13");
  struct edit {
    std::string name;
    std::string text;
    std::int64_t line;
    std::string message;
  };
  const std::vector<edit> edits{
      {"the start of //control/avg before the end of the implode that feeds it", with_start(saved, "//control/avg", "7"),
       avg,
       "In the saved adequation result //control/avg starts at 7, before the end of //control/Implode_avg (8.5), on "
       "which it depends."},
      {"a negative start", with_start(saved, "//control/avg", "-3"), avg,
       "In the saved adequation result //control/avg starts at -3, before the schedule starts."},
      {"a start far past the hyper-period", with_start(saved, "//control/avg", "1e300"), avg,
       "In the saved adequation result //control/avg starts at 1e+300, not before twice the hyper-period 8: no "
       "executive can run it, its transient sequence before the loop being one hyper-period long."},
      {"the actuator removed with its dependences", without(saved, "//control/a"), line_of(saved, "\nschedules:\n") + 1,
       "The saved adequation result has no operation //control/a, which the application has."},
      {"the application's reference repeated -1 times", repeated(saved, "-1"), line_of(saved, "\nschedules:\n") + 1,
       "The saved adequation result cannot be checked against the application: Negative repetition factor -1 for "
       "reference control/k."},
      {"the application's reference repeated 0 times, its own message ending with a full stop", repeated(saved, "0"),
       line_of(saved, "\nschedules:\n") + 1,
       "The saved adequation result cannot be checked against the application: Repetition factor 0 of reference "
       "control/k: it has no copy to take the data of the dependence s.value -> k.x; a reference with data "
       "dependences is repeated 1 time or more."},
  };
  fs::remove(path("multiperiod.cvn"));
  fs::remove(path("multiperiod_adeq.cvn"));
  for (const edit& e : edits) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(e.text, saved);
    put("multiperiod_adeq.cvn", e.text);
    const Tui_fixture::outcome r =
        Tui_fixture::run(dir, {"-libs", example_dir + "/libs", "-genexec", "multiperiod_adeq.cvn"});
    EXPECT_EQ(r, (Tui_fixture::outcome{"",
                                       fatal("Read.Error(\"multiperiod_adeq.cvn\", " + std::to_string(e.line) + ", \"" +
                                             e.message + " " + advice + "\")"),
                                       2}));
    EXPECT_EQ(files(), std::vector<std::string>{"multiperiod_adeq.cvn"});
  }
  // The result as saved reads back and is saved again as it was.
  put("multiperiod_adeq.cvn", saved);
  const Tui_fixture::outcome again = Tui_fixture::run(dir, {"-libs", example_dir + "/libs", "multiperiod_adeq.cvn"});
  ASSERT_EQ(again.status, 0) << again;
  EXPECT_EQ(Tui_fixture::read_file(path("multiperiod_adeq_adeq.cvn")), saved);
}

// The reference k of period 4 is copied over the hyper-period 8, its copies
// saved as //control/k_1 and //control/k_2: a reference named k_1 besides
// would be saved under the name of the first copy, and the result would not
// read back. The adequation refuses it before it writes anything. A k_1 that
// the unrolling copies as well is saved as //control/k_1_1 and
// //control/k_1_2, and reads back.
TEST_F(Saved_result_test, ACopyThatWouldTakeTheNameOfAnotherOperationIsRefusedBeforeAnythingIsWritten) {
  const std::string example = Tui_fixture::read_file(example_dir + "/multiperiod.cvn");
  const auto with_k_1 = [&](const std::string& period) {
    std::string text = example;
    const std::string reference = " slow_actuator a 8;\n";
    text.insert(text.find(reference) + reference.size(), " slow_actuator k_1 " + period + ";\n");
    const std::string dependence = " strong_precedence_data avg.mean -> a.command;\n";
    const std::string feed = period == "8" ? "avg.mean" : "k.y";
    text.insert(text.find(dependence) + dependence.size(), " strong_precedence_data " + feed + " -> k_1.command;\n");
    return text;
  };
  put("clash.cvn", with_k_1("8"));
  const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-libs", example_dir + "/libs", "-genexec", "clash.cvn"});
  EXPECT_EQ(r, (Tui_fixture::outcome{
                   "",
                   fatal("Failure(\"Cannot unroll the algorithm over the hyper-period 8: //control/k, repeated 2 "
                             "times there, and //control/k_1 would both be named //control/k_1 in the adequation "
                             "result. Rename one of them.\")"),
                   2}))
      << r;
  EXPECT_EQ(files(), std::vector<std::string>{"clash.cvn"});

  put("copied.cvn", with_k_1("4"));
  const Tui_fixture::outcome copied = Tui_fixture::run(dir, {"-libs", example_dir + "/libs", "copied.cvn"});
  ASSERT_EQ(copied.status, 0) << copied;
  const std::string saved = Tui_fixture::read_file(path("copied_adeq.cvn"));
  for (const char* name : {"//control/k_1:", "//control/k_2:", "//control/k_1_1:", "//control/k_1_2:"})
    EXPECT_NE(saved.find("operation_scheduled " + std::string(name)), std::string::npos) << name;
  const Tui_fixture::outcome back = Tui_fixture::run(dir, {"-libs", example_dir + "/libs", "copied_adeq.cvn"});
  ASSERT_EQ(back.status, 0) << back;
  EXPECT_EQ(Tui_fixture::read_file(path("copied_adeq_adeq.cvn")), saved);
}

}  // namespace
