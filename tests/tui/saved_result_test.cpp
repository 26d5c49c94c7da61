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
#include <map>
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

// The end of the operation's block that starts at `block`: the next block,
// or the dependences after the last.
std::size_t block_end(const std::string& text, std::size_t block) {
  return std::min(text.find("\noperation_scheduled ", block), text.find("\nschedule_dependences:", block)) + 1;
}

// The operation's block removed, and every dependence line that names it.
std::string without(const std::string& text, const std::string& operation) {
  const std::size_t block = text.find("operation_scheduled " + operation + ":\n");
  EXPECT_NE(block, std::string::npos) << operation;
  const std::size_t next = block_end(text, block);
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
// `first` (included) to `last` (excluded) that start with `only` (every line
// with "").
std::string swapped(const std::string& text, const std::string& condition, const std::string& first,
                    const std::string& last, const std::string& only = "") {
  const std::size_t from = text.find(first), to = last.empty() ? text.size() : text.find(last, from);
  EXPECT_NE(from, std::string::npos) << first;
  std::string part = text.substr(from, to - from), out;
  for (std::size_t at = 0; at < part.size();) {
    const std::size_t end = std::min(part.find('\n', at), part.size());
    std::string line = part.substr(at, end - at);
    if (line.rfind(only, 0) == 0)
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
  const std::size_t next = block_end(text, block);
  return text.substr(0, next) + text.substr(block, next - block) + text.substr(next);
}

// The operation's block copied under another name (its own name replaced
// by it in the block), right before the original.
std::string copied_as(const std::string& text, const std::string& operation, const std::string& name) {
  const std::size_t block = text.find("operation_scheduled " + operation + ":\n");
  EXPECT_NE(block, std::string::npos) << operation;
  const std::size_t next = block_end(text, block);
  return text.substr(0, block) + replaced(text.substr(block, next - block), operation, name) + text.substr(block);
}

// The operation placed on another operator or medium (the name in its
// "scheduled:" line).
std::string on(std::string text, const std::string& operation, const std::string& resource) {
  const std::size_t line = scheduled_line_at(text, operation);
  // "scheduled: operator <name> ..." or "scheduled: media <name> ..."
  const std::size_t name = text.find(' ', text.find(' ', line) + 1) + 1;
  text.replace(name, text.find(' ', name) - name, resource);
  return text;
}

// The line of the operation's "scheduled:" clause.
std::int64_t line_of_operation(const std::string& text, const std::string& operation) {
  const std::size_t at = scheduled_line_at(text, operation);
  return static_cast<std::int64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n')) +
         1;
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

// Results of the examples and of two small applications, edited by hand
// so that they are no longer results of their application: each edit is
// refused at its first line, naming what is wrong, and nothing is written.
// The two small applications: two operators of a link, a Constant read on
// both; three operators of two links, the middle one passing values on, two
// periods and a Constant.
TEST_F(Saved_result_test, AResultWhoseValuesGoWhereTheApplicationDoesNotSendThemIsRefusedAtItsLine) {
  std::map<std::string, std::string> saved;  // by application file name
  const auto make = [&](const std::string& app, const std::string& text) {
    put(app + ".cvn", text);
    const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-libs", example_dir + "/libs", app + ".cvn"});
    ASSERT_EQ(r.status, 0) << app << r;
    saved[app] = Tui_fixture::read_file(path(app + "_adeq.cvn"));
    fs::remove(path(app + ".cvn"));
    fs::remove(path(app + "_adeq.cvn"));
  };
  for (const char* example : {"multiperiod", "conditioned", "pipeline"})
    make(example, Tui_fixture::read_file(example_dir + "/" + example + ".cvn"));
  make("two_operators", Tui_fixture::data("two_operators.cvn"));
  make("three_operators", Tui_fixture::data("three_operators.cvn"));
  if (HasFatalFailure()) return;
  const std::string& mp = saved["multiperiod"];
  const std::string& conditioned = saved["conditioned"];
  const std::string& pipeline = saved["pipeline"];
  const std::string& two = saved["two_operators"];
  const std::string& three = saved["three_operators"];
  // The results as the program saves them, which the edits below start
  // from.
  ASSERT_NE(two.find(" strong_precedence_data /Receive_P1_P2(//two/a.v).out -> //two/f.x conditions: true;\n"),
            std::string::npos)
      << two;
  ASSERT_NE(three.find("operation_scheduled /Send_P1_P2(//three/s_1.v):\ncommunication send P1 (P2) //three/s_1.v "
                       "(ihm  /Send_P1_P2(//three/s_1.v));\nscheduled: media L1 "),
            std::string::npos)
      << three;

  struct edit {
    std::string name, app, text;
    std::int64_t line;
    std::string message;
  };
  std::vector<edit> edits;
  const auto add = [&](const std::string& name, const std::string& app, const std::string& text,
                       const std::function<std::int64_t(const std::string&)>& line, const std::string& message) {
    edits.push_back({name, app, text, line(text), message});
  };
  const auto at_operation = [](const std::string& operation) {
    return [operation](const std::string& text) { return line_of_operation(text, operation); };
  };
  const auto at_text = [](const std::string& part) {
    return [part](const std::string& text) { return line_of(text, part); };
  };
  const std::string i = "In the saved adequation result ";

  // Each operation on an operator that can run it.
  add("an operation moved to an operator that has no duration for it", "two_operators", on(two, "//two/f", "P1"),
      at_operation("//two/f"), i + "//two/f is on the operator P1, which has no duration for filter and cannot run it.");
  // A transfer on a medium that joins its operators.
  add("a transfer moved to a medium that does not join its operators", "three_operators",
      on(three, "/Send_P1_P2(//three/s_1.v)", "L2"), at_operation("/Send_P1_P2(//three/s_1.v)"),
      i + "/Send_P1_P2(//three/s_1.v) is on the medium L2, which does not join P1 and P2: P1 is not connected to L2.");
  // The values each computation receives, by way of transfers between two
  // operators.
  add("a transfer removed with its dependences", "two_operators",
      without(without(two, "/Receive_P1_P2(//two/a.v)"), "/Send_P1_P2(//two/a.v)"), at_operation("//two/f"),
      i + "//two/f receives nothing on its port x, where the application gives it //two/a.v.");
  add("a transfer bypassed by a dependence from one operator straight to another", "two_operators",
      Tui_fixture::edit(two, "/Receive_P1_P2(//two/a.v).out -> //two/f.x", "//two/a.v -> //two/f.x"),
      at_text("//two/a.v -> //two/f.x"),
      i + "//two/f on P2 reads //two/a.v straight from P1, with no transfer between the two operators.");
  add("the first of two transfers in a row removed with its dependences", "three_operators",
      without(without(three, "/Receive_P3_P2(//three/avg.m)"), "/Send_P3_P2(//three/avg.m)"),
      at_operation("/Send_P2_P1(//three/avg.m)"),
      i + "/Send_P2_P1(//three/avg.m) carries nothing: no dependence gives it the value of //three/avg.m.");
  add("two repetitions given each other's values", "pipeline",
      Tui_fixture::edit(pipeline, "/Receive_P1_P2(//pipeline/Explode0.o3).out -> //pipeline/f__3.x",
                        "/Receive_P1_P2(//pipeline/Explode0.o5).out -> //pipeline/f__3.x"),
      at_text("/Receive_P1_P2(//pipeline/Explode0.o5).out -> //pipeline/f__3.x"),
      i + "//pipeline/f__3 receives //pipeline/Explode0.o5 on its port x, which the application does not give it "
          "there.");
  add("the value of a Delay removed", "pipeline",
      Tui_fixture::edit(pipeline, " strong_precedence_data //pipeline/h.o -> //pipeline/acc.previous conditions: true;\n",
                        ""),
      at_operation("//pipeline/acc"),
      i + "//pipeline/acc receives nothing on its port previous, where the application gives it //pipeline/h.o.");
  const std::string precedence = " precedence //control/k_1 -> //control/k_2 conditions: true;\n";
  add("the precedence between two copies removed", "multiperiod", Tui_fixture::edit(mp, precedence, ""),
      at_operation("//control/k_2"),
      i + "//control/k_2 does not follow //control/k_1, which the application runs before it.");
  add("a precedence from one operator straight to another", "multiperiod",
      Tui_fixture::edit(mp, precedence, precedence + " precedence //control/k_1 -> //control/avg conditions: true;\n"),
      at_text(" precedence //control/k_1 -> //control/avg"),
      i + "//control/avg on back follows //control/k_1 on front straight, with no transfer of the precedence between "
          "the two operators.");
  // Each reader of a Constant reads its copy on its own operator.
  add("a Constant's copy removed with its dependences", "two_operators", without(two, "//two/g_P2"),
      at_operation("//two/f"), i + "//two/f receives nothing on its port k, where the application gives it //two/g.k.");
  add("a Constant's copy left without its dependences", "two_operators",
      Tui_fixture::edit(two, " strong_precedence_data //two/g_P2.k -> //two/f.k conditions: true;\n", ""),
      at_operation("//two/f"), i + "//two/f receives nothing on its port k, where the application gives it //two/g.k.");
  add("a Constant's reader given the copy on another operator", "two_operators",
      Tui_fixture::edit(two, "//two/g_P2.k -> //two/f.k", "//two/g_P1.k -> //two/f.k"),
      at_text("//two/g_P1.k -> //two/f.k"),
      i + "//two/f on P2 reads the Constant //two/g from its copy //two/g_P1 on P1: a reader of a Constant reads its "
          "copy on its own operator.");
  add("a Constant's copy moved to the operator of the other", "two_operators", on(two, "//two/g_P2", "P1"),
      at_operation("//two/g_P1"),
      i + "//two/g_P2 and //two/g_P1 are both copies of the Constant //two/g on the operator P1, which has one.");
  add("a Constant's copy removed, with periods", "three_operators", without(three, "//three/g_P3"),
      at_operation("//three/avg"),
      i + "//three/avg receives nothing on its port k, where the application gives it //three/g.k.");
  add("a Constant's reader given the copy on another operator, with periods", "three_operators",
      Tui_fixture::edit(three, "//three/g_P2.k -> //three/k_2.k", "//three/g_P3.k -> //three/k_2.k"),
      at_text("//three/g_P3.k -> //three/k_2.k"),
      i + "//three/k_2 on P2 reads the Constant //three/g from its copy //three/g_P3 on P3: a reader of a Constant "
          "reads its copy on its own operator.");
  // Each computation called as the application calls it: its ports in
  // their order, its arguments, its origin; each transfer's ports of the
  // size of what it carries.
  add("a port line given another size", "two_operators",
      Tui_fixture::edit(two, " ? int [1] x data 0;", " ? int [2] x data 0;"), at_operation("//two/f"),
      i + "//two/f has the port line \"? int [2] x data 0;\", which the application's operation does not have, and no "
          "port line \"? int [1] x data 0;\", which the application's operation has.");
  add("the orders of two ports swapped", "two_operators",
      Tui_fixture::edit(two, " ? int [1] x data 0;\n ? int [1] k data 1;", " ? int [1] x data 1;\n ? int [1] k data 0;"),
      at_operation("//two/f"),
      i + "//two/f has the port line \"? int [1] k data 0;\", which the application's operation does not have, and no "
          "port line \"? int [1] k data 1;\", which the application's operation has.");
  add("an argument changed", "pipeline",
      Tui_fixture::edit(pipeline, "calcul internal Implode <1>(", "calcul internal Implode <2>("),
      at_operation("//pipeline/Implode0"),
      i + "//pipeline/Implode0 is called with <2>, where the application calls it with <1>.");
  add("a copy given the origin of another operation", "multiperiod",
      Tui_fixture::edit(mp, "operation_scheduled //control/s_2:\ncalcul sensor fast_sensor (ihm  //control/s);",
                        "operation_scheduled //control/s_2:\ncalcul sensor fast_sensor (ihm  //control/k);"),
      at_operation("//control/s_2"),
      i + "//control/s_2 comes from //control/k, where the application's comes from //control/s.");
  add("a transfer's port given another size", "two_operators",
      Tui_fixture::edit(two, "(ihm  /Receive_P1_P2(//two/a.v));\nscheduled: media L 1 1.5 4\nports:\n ? int [1] in",
                        "(ihm  /Receive_P1_P2(//two/a.v));\nscheduled: media L 1 1.5 4\nports:\n ? int [4] in"),
      at_operation("/Receive_P1_P2(//two/a.v)"),
      i + "/Receive_P1_P2(//two/a.v) has the port in of 4 int, but carries //two/a.v, of 1 int.");
  // The ranks of an operator, in the order of the starts (a single period).
  add("the ranks of two operations of an operator swapped", "two_operators",
      replaced(replaced(replaced(two, "scheduled: operator P1 1 0 0", "scheduled: operator P1 X 0 0"),
                        "scheduled: operator P1 2 4 10", "scheduled: operator P1 1 4 10"),
               "scheduled: operator P1 X 0 0", "scheduled: operator P1 2 0 0"),
      at_operation("//two/a"),
      i + "//two/a comes at rank 2 on P1, after //two/d at rank 1, but starts at 0, before it (4): P1 runs its "
          "operations in the order of their ranks.");
  // Conditions on the values the application tests.
  const std::string mode = "//vision/m.mode";
  add("a condition's values swapped in the dependences", "conditioned",
      swapped(conditioned, mode, "schedule_dependences:", "schedule_conditions"),
      at_text("/Read_host(//vision/f/b.out_img).out -> //vision/f/CondO0.i"),
      i + "//vision/f/CondO0 receives //vision/f/b.out_img on its port i under //vision/m.mode = 1, where the "
          "application gives it under //vision/m.mode = 0.");
  add("a condition's values swapped in the conditions of the computations", "conditioned",
      swapped(conditioned, mode, "schedule_conditions", "", " //vision/"), at_text(" //vision/f/s conditions:"),
      i + "//vision/f/s runs under //vision/m.mode = 0, where the application runs it under //vision/m.mode = 1.");
  add("a condition's values swapped in the conditions of the transfers", "conditioned",
      swapped(swapped(conditioned, mode, "schedule_conditions", "", " /Write"), mode, "schedule_conditions", "",
              " /Read"),
      at_text(" /Read_host(//vision/f/b.out_img) conditions:"),
      i + "/Read_host(//vision/f/b.out_img) runs under //vision/m.mode = 1, but //vision/f/CondO0, which reads the "
          "value it carries, receives it under //vision/m.mode = 0.");
  add("a condition's values swapped between two transfers", "conditioned",
      swapped(conditioned, mode, " strong_precedence_data /Write_accel(//vision/f/b.out_img).out", "\n"),
      at_text(" strong_precedence_data /Write_accel(//vision/f/b.out_img).out"),
      i + "the dependence /Write_accel(//vision/f/b.out_img).out -> /Read_host(//vision/f/b.out_img).in is under "
          "//vision/m.mode = 1, but //vision/f/CondO0, which reads the value it carries, receives it under "
          "//vision/m.mode = 0.");
  add("a condition set to a value the mode never takes", "conditioned", replaced(conditioned, mode + " = 1", mode + " = 2"),
      at_text("/Read_host(//vision/f/s.out_img).out -> //vision/f/CondO0.i"),
      i + "the dependence /Read_host(//vision/f/s.out_img).out -> //vision/f/CondO0.i is under //vision/m.mode = 2, a "
          "value the application never tests //vision/m.mode for: it tests it for 0 and 1.");
  add("the value a transfer tests not given it", "conditioned",
      Tui_fixture::edit(conditioned,
                        " strong_precedence_data cond_level = 0 //vision/m.mode -> "
                        "/Read_host(//vision/f/b.out_img).m_mode conditions: true;\n",
                        ""),
      at_operation("/Read_host(//vision/f/b.out_img)"),
      i + "/Read_host(//vision/f/b.out_img) receives nothing on its port m_mode, where it takes the value its "
          "conditions test.");
  // One line per port.
  const std::string in_img = " ? int [16] in_img data 1;\n";
  add("a port line written twice", "conditioned", Tui_fixture::edit(conditioned, in_img, in_img + in_img),
      [&](const std::string&) { return line_of(conditioned, in_img) + 1; },
      i + "the port in_img of //vision/f/s is written twice: an operation has one line per port.");
  // The result whole, each operation once.
  const std::string cut = mp.substr(0, mp.find("schedule_dependences:"));
  add("a result cut just before its dependences", "multiperiod", cut,
      [](const std::string& text) { return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')) + 1; },
      "The saved adequation result ends before its dependences: it has no \"schedule_dependences:\" section.");
  add("a copy the application does not have", "multiperiod", copied_as(mp, "//control/s_2", "//control/s_3"),
      at_operation("//control/s_3"),
      i + "//control/s_3 is a copy of //control/s that the application does not have: //control/s runs 2 times in the "
          "hyper-period 8.");
  add("copies numbered past a hole", "multiperiod", replaced(mp, "//control/k_2", "//control/k_3"),
      at_operation("//control/k_3"),
      i + "//control/k_3 is numbered past a hole in the copies of //control/k: there is no //control/k_2, and "
          "//control/k runs 2 times in the hyper-period 8.");
  const std::string a_twice = twice(mp, "//control/a");
  const std::int64_t first_a = line_of_operation(a_twice, "//control/a");
  add("an operation's block written twice", "multiperiod", a_twice,
      [&](const std::string& text) {
        const std::size_t second =
            text.find("\nscheduled: ", text.find("operation_scheduled //control/a:\n", scheduled_line_at(text, "//control/a")));
        return static_cast<std::int64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(second), '\n')) +
               2;
      },
      "The saved adequation result holds the operation //control/a twice: its block at line " +
          std::to_string(first_a) + " is written again here.");

  const std::string advice =
      "corvane-tui launches no adequation on a file that holds a result: remove the result from the file (the lines "
      "from \"#Schedules:\" on) and run corvane-tui on it again.";
  for (const edit& e : edits) {
    SCOPED_TRACE(e.name);
    const std::string file = e.app + "_adeq.cvn";
    ASSERT_NE(e.text, saved[e.app]);
    fs::remove_all(dir);
    fs::create_directories(dir);
    put(file, e.text);
    const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-libs", example_dir + "/libs", "-genexec", file});
    const std::string error =
        "Read.Error(\"" + file + "\", " + std::to_string(e.line) + ", \"" + e.message + " " + advice + "\")";
    EXPECT_EQ(r, (Tui_fixture::outcome{"", fatal(error), 2}));
    EXPECT_EQ(files(), std::vector<std::string>{file});
  }
  // The test tool that reads results for the oracle refuses them too, with
  // the advice of the interactive program.
  for (const edit& e : edits) {
    if (e.name != "a transfer moved to a medium that does not join its operators" &&
        e.name != "a transfer bypassed by a dependence from one operator straight to another" &&
        e.name != "a condition's values swapped in the dependences" && e.name != "copies numbered past a hole")
      continue;
    SCOPED_TRACE(e.name);
    const std::string file = e.app + "_adeq.cvn";
    fs::remove_all(dir);
    fs::create_directories(dir);
    put(file, e.text);
    const char* other = std::getenv("CORVANE_ORACLE_MODEL");
    const Tui_fixture::outcome r = Oracle::spawn(
        dir, {other != nullptr && *other != '\0' ? other : CORVANE_ORACLE_MODEL, "-libs", example_dir + "/libs", file, "."});
    EXPECT_EQ(r.status, 1) << r;
    EXPECT_EQ(r.out, "Read.Error(\"" + file + "\", " + std::to_string(e.line) + ", \"" + e.message +
                         " Launch the adequation again.\")\n");
    EXPECT_EQ(files(), std::vector<std::string>{file});
  }
  // Each result as the program saved it reads back.
  for (const auto& [app, text] : saved) {
    SCOPED_TRACE(app);
    fs::remove_all(dir);
    fs::create_directories(dir);
    put(app + "_adeq.cvn", text);
    const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-libs", example_dir + "/libs", app + "_adeq.cvn"});
    EXPECT_EQ(r.status, 0) << r;
  }
}

}  // namespace
