// The example macro libraries of examples/m4 turn the files the program
// generates for every example into readable text: each file expands under
// GNU m4 without a warning and no macro of the executives is left in it.
// The pipeline, whose user code is complete, shows the code of every
// definition where it runs and no warning text; its expansions are
// compared with golden copies under golden/pipeline_expanded/ (P1.txt for
// P1.m4), the generator's date masked. The semaphore calls of every
// example's expansions frame the uses of the buffers, and, mapped call by
// call onto threads and counting semaphores, let every thread run to its
// end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gencode/m4_check.hpp"
#include "support/golden.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class Example_library : public Tui_fixture::Test {
 protected:
  // The processor files of the example, generated and expanded by the
  // example library: (processor, expanded text), in name order.
  std::vector<std::pair<std::string, std::string>> expanded_processors(const fs::path& example) {
    const fs::path source = fs::path(CORVANE_SOURCE_DIR) / "examples";
    copy_example(example);
    const Tui_fixture::outcome r =
        Tui_fixture::run(dir, {"-libs", (source / "libs").string(), "-genexec", example.filename().string()});
    EXPECT_EQ(r.status, 0) << r;
    std::vector<std::pair<std::string, std::string>> processors;
    for (const auto& e : fs::directory_iterator(dir)) {
      // The processor files: those that include the executive library.
      if (e.path().extension() != ".m4" ||
          Tui_fixture::read_file(e.path().string()).rfind("include(corvane.m4x)", 0) != 0)
        continue;
      const M4_check::result x = M4_check::run(e.path().string(), (source / "m4").string());
      EXPECT_EQ(x.status, 0) << e.path() << x.err;
      processors.emplace_back(e.path().stem().string(), x.out);
    }
    std::sort(processors.begin(), processors.end());
    return processors;
  }
};

// The macros of the processor and architecture files.
const char* const executive_macros[] = {
    "processor_(", "semaphores_(", "alloc_(",     "alias_(",     "shared_(",       "semaphoresR_(", "allocR_(",
    "endshared_",  "Chrono_",      "thread_(",    "loadFrom_(",  "saveUpto_(",     "loadDnto_(",    "saveFrom_(",
    "endthread_",  "main_",        "spawn_thread_(", "wait_endthread_(", "trans_", "endtrans_",   "loop_",
    "endloop_",    "endmain_",     "endprocessor_", "Suc0_(",    "Suc1_(",         "SucR0_(",       "SucR1_(",
    "Pre0_(",      "Pre1_(",       "PreR0_(",     "PreR1_(",     "if_(",        "endif_",         "send_(",        "recv_(",
    "write_(",     "read_(",       "wait_(",      "architecture_(", "connect_(",   "endarchitecture_"};

TEST_F(Example_library, GeneratedFilesExpandToReadableText) {
  Test_support::golden_files golden;
  const fs::path source = fs::path(CORVANE_SOURCE_DIR) / "examples";
  const std::string library = (source / "m4").string();
  const std::vector<fs::path> files = examples();
  ASSERT_GE(files.size(), 3u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    copy_example(file);
    const std::string name = file.filename().string(), stem = file.stem().string();
    const Tui_fixture::outcome r = Tui_fixture::run(dir, {"-libs", (source / "libs").string(), "-genexec", name});
    ASSERT_EQ(r.status, 0) << r;
    std::vector<std::string> generated;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".m4") generated.push_back(e.path().filename().string());
    std::sort(generated.begin(), generated.end());
    EXPECT_GE(generated.size(), 2u);
    for (const std::string& m4 : generated) {
      SCOPED_TRACE(m4);
      const M4_check::result x = M4_check::run(path(m4), library);
      EXPECT_EQ(x.status, 0) << x.err;
      EXPECT_EQ(x.err, "");
      for (const char* macro : executive_macros) EXPECT_EQ(x.out.find(macro), std::string::npos) << macro;
      if (stem != "pipeline") continue;
      EXPECT_EQ(x.out.find("WARNING"), std::string::npos) << x.out;
      golden.check(std::string(CORVANE_SOURCE_DIR) + "/tests/tui/golden/pipeline_expanded/" +
                       fs::path(m4).stem().string() + ".txt",
                   M4_check::masked(x.out));
    }
  }
}

// ---------------------------------------------------------------------------
// Reading the expanded pseudo-code, one line at a time

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

bool is_name(std::string_view s) {
  return !s.empty() && std::isdigit(static_cast<unsigned char>(s.front())) == 0 &&
         std::all_of(s.begin(), s.end(), word_char);
}

bool is_number(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The line without its indentation and its trailing blanks.
std::string_view stripped(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A declaration "type name;" or "type name[8];", "shared " before it
// allowed: a buffer, or a semaphore when the type is "semaphore".
struct declaration {
  std::string type;
  std::string name;
};

std::optional<declaration> declared(std::string_view line) {
  std::string_view l = stripped(line);
  if (l.starts_with("shared ")) l.remove_prefix(7);
  if (!l.ends_with(';')) return std::nullopt;
  l.remove_suffix(1);
  const std::size_t blank = l.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view type = l.substr(0, blank);
  std::string_view name = l.substr(blank + 1);
  if (name.ends_with(']')) {
    const std::size_t open = name.find('[');
    if (open == std::string_view::npos || !is_number(name.substr(open + 1, name.size() - open - 2))) return std::nullopt;
    name = name.substr(0, open);
  }
  if (!is_name(type) || !is_name(name)) return std::nullopt;
  return declaration{std::string(type), std::string(name)};
}

// A semaphore call: "wait(s);", "signal(s);", or the same with "_shared"
// for a semaphore of a shared memory.
struct semaphore_call {
  bool wait;
  bool shared;
  std::string semaphore;
};

std::optional<semaphore_call> call_of(std::string_view line) {
  const std::string_view l = stripped(line);
  for (const std::string function : {"wait", "signal", "wait_shared", "signal_shared"}) {
    if (!l.starts_with(function + "(") || !l.ends_with(");")) continue;
    const std::string_view argument = l.substr(function.size() + 1, l.size() - function.size() - 3);
    if (argument.empty() || !std::all_of(argument.begin(), argument.end(), word_char)) continue;
    return semaphore_call{function.starts_with("wait"), function.ends_with("_shared"), std::string(argument)};
  }
  return std::nullopt;
}

// A transfer of a SAM medium: "send(x) to P2;" or "send(x) to P2, P3;"
// puts one frame of x for each receiver; "receive(x) from P1;" takes one for
// the processor that runs it. The example library's media hold a frame
// until it is read: a send never waits, a receive waits for its frame. The
// frames as counting semaphores: (signal, "frame x for P2") for a send, one
// per receiver; (wait, "frame x for <processor>") for a receive.
std::vector<std::pair<bool, std::string>> frames_of(std::string_view line, const std::string& processor) {
  const std::string_view l = stripped(line);
  std::vector<std::pair<bool, std::string>> out;
  const auto data = [&](std::string_view function) -> std::optional<std::string_view> {
    if (!l.starts_with(function) || !l.ends_with(";")) return std::nullopt;
    const std::size_t close = l.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    return l.substr(function.size(), close - function.size());
  };
  if (const auto x = data("send(")) {
    const std::size_t to = l.find(") to ");
    if (to == std::string_view::npos) return out;
    std::string_view receivers = l.substr(to + 5, l.size() - to - 6);
    while (!receivers.empty()) {
      const std::size_t comma = receivers.find(", ");
      out.emplace_back(false, "frame " + std::string(*x) + " for " + std::string(receivers.substr(0, comma)));
      receivers = comma == std::string_view::npos ? std::string_view() : receivers.substr(comma + 2);
    }
  } else if (const auto x = data("receive(")) {
    out.emplace_back(true, "frame " + std::string(*x) + " for " + processor);
  }
  return out;
}

// The name a semaphore "<name>_<number>_empty" or "_full" is made of.
std::optional<std::string> semaphore_base(std::string_view s) {
  for (const std::string_view flag : {"_empty", "_full"}) {
    if (!s.ends_with(flag)) continue;
    const std::string_view rest = s.substr(0, s.size() - flag.size());
    const std::size_t underscore = rest.rfind('_');
    if (underscore != std::string_view::npos && is_number(rest.substr(underscore + 1)))
      return std::string(rest.substr(0, underscore));
  }
  return std::nullopt;
}

// The opening line of a loop or a transient sequence.
bool opens_repeated_block(std::string_view line) {
  const std::string_view l = stripped(line);
  if (l == "loop {" || l == "transient {") return true;
  if (!l.starts_with("repeat ") || !l.ends_with(" times {")) return false;
  return is_number(l.substr(7, l.size() - 7 - 8));
}

// The variable and the value of a condition's opening line "if (v == 1) {".
std::optional<std::pair<std::string, std::string>> condition_of(std::string_view line) {
  const std::string_view l = stripped(line);
  if (!l.starts_with("if (") || !l.ends_with(") {")) return std::nullopt;
  const std::string_view test = l.substr(4, l.size() - 7);
  const std::size_t equals = test.find(" == ");
  if (equals == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(test.substr(0, equals)), std::string(test.substr(equals + 4))};
}

// The words of a line.
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < line.size();) {
    if (!word_char(line[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && word_char(line[end])) ++end;
    if (is_name(line.substr(i, end - i))) words.emplace_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

// The index of the line that closes the block opened at `open` (a line
// ending with "{" opens one, a line "}" closes one).
std::size_t closing(const std::vector<std::string>& lines, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < lines.size(); ++i) {
    const std::string_view l = stripped(lines[i]);
    if (l.ends_with('{'))
      ++depth;
    else if (l == "}" && --depth == 0)
      return i;
  }
  return lines.size();
}

// ---------------------------------------------------------------------------
// The checks

// The semaphore calls of one block of expanded pseudo-code, in order: the
// buffer each call is about and whether it waits; and the uses of the
// buffers by the other lines.
struct block_event {
  bool semaphore;  // else a use of the buffer
  bool wait;
  std::string buffer;
  std::string line;
};

// The checks of an expanded processor: in every loop and transient block,
// the calls on the semaphores of each buffer come as frames, one or more
// waits, then one or more signals, the first call of the block a wait and
// the last a signal; a use that the text shows (a transfer, a system
// operation, user code that names the buffer) inside a frame is counted.
// A thread may also use a buffer outside a frame (the main thread reading a
// value that its communication thread only sends). Returns the faults, one
// per line, and adds the uses seen inside a frame to `checked`.
std::string check_semaphore_order(const std::string& text, int& checked) {
  const std::vector<std::string> lines = lines_of(text);
  std::vector<std::string> buffers;
  std::vector<std::string> semaphores;
  for (const std::string& l : lines)
    if (const std::optional<declaration> d = declared(l)) (d->type == "semaphore" ? semaphores : buffers).push_back(d->name);
  // A semaphore belongs to the declared buffer whose name, an underscore, a
  // number, an underscore and empty or full make its name.
  std::map<std::string, std::string> owner;
  for (const std::string& s : semaphores) {
    const std::optional<std::string> base = semaphore_base(s);
    if (base && std::find(buffers.begin(), buffers.end(), *base) != buffers.end()) owner[s] = *base;
  }
  std::string faults;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!opens_repeated_block(lines[i])) continue;
    // The block up to its closing brace.
    std::vector<block_event> events;
    for (std::size_t j = i + 1; j < closing(lines, i); ++j) {
      const std::string& l = lines[j];
      if (stripped(l).ends_with('{') || stripped(l) == "}") continue;
      if (const std::optional<semaphore_call> c = call_of(l)) {
        const auto o = owner.find(c->semaphore);
        if (o != owner.end()) events.push_back({true, c->wait, o->second, l});
        continue;
      }
      for (const std::string& w : words_of(l))
        if (std::find(buffers.begin(), buffers.end(), w) != buffers.end()) events.push_back({false, false, w, l});
    }
    enum class state { free, waited, signalled };
    std::map<std::string, state> at;
    for (const block_event& e : events) {
      state& s = at[e.buffer];
      if (!e.semaphore) {
        if (s == state::waited) ++checked;
      } else if (e.wait) {
        s = state::waited;
      } else {
        if (s == state::free) faults += e.buffer + " signalled before it is waited on: " + e.line + "\n";
        s = state::signalled;
      }
    }
    for (const auto& [buffer, s] : at)
      if (s == state::waited) faults += buffer + " waited on and not signalled before the end of the block\n";
  }
  return faults;
}

// One thread of an expanded processor, as the semaphore calls it makes
// when it runs: each call with the semaphore it is about (named with its
// processor, unless the semaphore is one of a shared memory, which every
// processor on it calls by its name) and its line; the frames its transfers
// put on a SAM medium and take from it, as semaphores (`frames_of`).
struct thread_calls {
  std::string name;  // "P1 thread l0", "P1 main"
  struct call {
    bool wait;
    std::string semaphore;
    std::string line;
  };
  std::vector<call> calls;
};

using condition_values = std::map<std::string, std::string>;

// Appends the calls that lines [begin, end) make when they run: a repeat
// block as many times as it says, a transient sequence once, the block of
// a condition when `values` gives its variable that value. A loop without
// end is a fault: the run would have none.
void run_lines(const std::vector<std::string>& lines, std::size_t begin, std::size_t end, const std::string& processor,
               const condition_values& values, thread_calls& thread, std::string& faults) {
  for (std::size_t i = begin; i < end; ++i) {
    const std::string_view l = stripped(lines[i]);
    if (l.ends_with('{')) {
      const std::size_t close = closing(lines, i);
      std::size_t times = 1;
      if (l == "loop {") {
        faults += thread.name + " loops for ever: NBITERATIONS is not set\n";
        times = 0;
      } else if (l.starts_with("repeat ")) {
        times = std::stoul(std::string(l.substr(7)));
      } else if (const auto c = condition_of(l)) {
        times = values.at(c->first) == c->second ? 1 : 0;
      }
      for (std::size_t k = 0; k < times; ++k) run_lines(lines, i + 1, close, processor, values, thread, faults);
      i = close;
    } else if (const std::optional<semaphore_call> c = call_of(l)) {
      thread.calls.push_back({c->wait, c->shared ? c->semaphore : processor + "/" + c->semaphore, lines[i]});
    } else {
      for (const auto& [wait, frame] : frames_of(l, processor)) thread.calls.push_back({wait, frame, lines[i]});
    }
  }
}

// The threads of the expanded processors (name, text), each with the
// calls it makes for those values of the conditions.
std::vector<thread_calls> threads_of(const std::vector<std::pair<std::string, std::string>>& processors,
                                     const condition_values& values, std::string& faults) {
  std::vector<thread_calls> threads;
  for (const auto& [processor, text] : processors) {
    const std::vector<std::string> lines = lines_of(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view l = stripped(lines[i]);
      if (!l.ends_with('{')) continue;
      const std::size_t close = closing(lines, i);
      if (l == "main {" || l.starts_with("thread ")) {
        thread_calls t{processor + " " + std::string(l.substr(0, l == "main {" ? 4 : l.find(" on "))), {}};
        run_lines(lines, i + 1, close, processor, values, t, faults);
        threads.push_back(std::move(t));
      }
      i = close;
    }
  }
  return threads;
}

// Runs the threads over counting semaphores that start at 0, each thread
// as far as it can go, again and again until none goes further: the
// threads that cannot end, one line each with the call it waits at; ""
// when all of them end.
std::string blocked_threads(const std::vector<thread_calls>& threads) {
  std::map<std::string, std::int64_t> count;
  std::vector<std::size_t> done(threads.size(), 0);
  for (bool progress = true; progress;) {
    progress = false;
    for (std::size_t t = 0; t < threads.size(); ++t)
      for (; done[t] < threads[t].calls.size(); ++done[t], progress = true) {
        const thread_calls::call& c = threads[t].calls[done[t]];
        if (!c.wait) {
          ++count[c.semaphore];
        } else if (count[c.semaphore] > 0) {
          --count[c.semaphore];
        } else {
          break;
        }
      }
  }
  std::string blocked;
  for (std::size_t t = 0; t < threads.size(); ++t)
    if (done[t] < threads[t].calls.size())
      blocked += threads[t].name + " waits for ever at call " + std::to_string(done[t] + 1) + " of " +
                 std::to_string(threads[t].calls.size()) + ": " + std::string(stripped(threads[t].calls[done[t]].line)) +
                 "\n";
  return blocked;
}

// Every value a condition of the expanded processors is tested against,
// by variable; one assignment of them per combination.
std::vector<condition_values> condition_assignments(const std::vector<std::pair<std::string, std::string>>& processors) {
  std::map<std::string, std::set<std::string>> tested;
  for (const auto& [processor, text] : processors)
    for (const std::string& l : lines_of(text))
      if (const auto c = condition_of(l)) tested[c->first].insert(c->second);
  std::vector<condition_values> all{{}};
  for (const auto& [variable, values] : tested) {
    std::vector<condition_values> more;
    for (const condition_values& a : all)
      for (const std::string& v : values) {
        condition_values b = a;
        b[variable] = v;
        more.push_back(std::move(b));
      }
    all = std::move(more);
  }
  return all;
}

// Expanded by the example library, every processor of every example waits
// on a buffer's semaphore before it uses the buffer and signals after: a
// library that swapped the two would have a real target wait at its first
// call on a buffer nobody had signalled.
TEST_F(Example_library, EveryBufferIsWaitedOnBeforeItIsUsedAndSignalledAfter) {
  int checked = 0;
  for (const fs::path& file : examples()) {
    SCOPED_TRACE(file.filename().string());
    for (const auto& [processor, text] : expanded_processors(file)) {
      SCOPED_TRACE(processor);
      EXPECT_EQ(check_semaphore_order(text, checked), "") << text;
    }
  }
  EXPECT_GT(checked, 20);
}

// Every semaphore waited on in the expansions is signalled, as often as it
// is waited on and in time: mapped call by call onto threads and counting
// semaphores that start at 0, the threads of all the processors of every
// example run to their ends, for each value of the conditions they test,
// the main threads' last waits on their communication threads included.
// A library whose communication threads did not signal their end would
// leave every main thread waiting for ever; one whose threads made their
// transient sequences and loops in other numbers would leave a thread
// waiting for data never sent. The transfers of SAM media are run as the
// library's media make them: a send leaves its frame to each receiver and
// goes on, a receive waits for its frame. So every receive finds a frame
// sent before it; a frame may stay unread when the run ends (the send of
// the last round of a transient schedule, whose receive would come in the
// round after), as a medium that holds frames allows.
TEST_F(Example_library, EverySemaphoreWaitedOnIsSignalled) {
  std::size_t waits = 0;
  for (const fs::path& file : examples()) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<std::pair<std::string, std::string>> processors = expanded_processors(file);
    for (const condition_values& values : condition_assignments(processors)) {
      std::string faults;
      const std::vector<thread_calls> threads = threads_of(processors, values, faults);
      EXPECT_EQ(faults, "");
      std::string shown;
      for (const auto& [variable, value] : values) shown += variable + " == " + value + " ";
      EXPECT_EQ(blocked_threads(threads), "") << shown;
      for (const thread_calls& t : threads)
        waits += static_cast<std::size_t>(std::count_if(t.calls.begin(), t.calls.end(), [](const auto& c) { return c.wait; }));
    }
  }
  EXPECT_GT(waits, 200u);
}

// Every semaphore call the generated files may make has its meaning in the
// example library: Suc waits, Pre signals, R on a shared memory.
TEST_F(Example_library, EverySemaphoreCallOfTheInterfaceIsDefined) {
  const std::string library = (fs::path(CORVANE_SOURCE_DIR) / "examples" / "m4").string();
  const std::pair<const char*, const char*> calls[] = {
      {"Suc0_(s)", "wait(s);"},          {"Suc1_(s)", "wait(s);"},          {"SucR0_(s)", "wait_shared(s);"},
      {"SucR1_(s)", "wait_shared(s);"},  {"Pre0_(s)", "signal(s);"},        {"Pre1_(s)", "signal(s);"},
      {"PreR0_(s)", "signal_shared(s);"}, {"PreR1_(s)", "signal_shared(s);"},
  };
  std::string text = "include(corvane.m4x)dnl\n";
  std::string expected;
  for (const auto& [in, out] : calls) {
    text += std::string(in) + "\n";
    expected += std::string(out) + "\n";
  }
  Tui_fixture::write_file(path("calls.m4"), text);
  const M4_check::result x = M4_check::run(path("calls.m4"), library);
  EXPECT_EQ(x.status, 0) << x.err;
  EXPECT_EQ(x.out, expected);
}

}  // namespace
