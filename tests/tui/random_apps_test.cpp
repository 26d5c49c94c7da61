// Seeded random applications through the whole batch path: adequation,
// save, read back, generation. The applications are of the users' variety
// (support/random_app.hpp): those of the wide one, with the branches of
// conditioned alternatives put on different operators where a bus without
// broadcast joins three or four, so that transfers under exclusive
// conditions from several senders meet there, media that time only the
// types carried, half of the time, operators that cannot run some
// definitions, Delays inside conditioned alternatives, and, with periods,
// precedences between references of different periods and Constants at
// periods of their own. For each: the program ends with status 0;
// the saved result reads back and saves to the same text; the code generated
// from it, as the interactive program generates it, is the code of the run
// (reload.hpp); no two operations of an operator run at once in the
// schedule unless their conditions exclude each other; every generated
// macro file expands under GNU m4 with a strict stand-in library that
// stops on a buffer or semaphore used but not declared, on a wrong
// number of arguments and on syscmd or esyscmd; the generator's sequence
// checker finds every rule kept; and the executing oracle (oracle.hpp)
// runs the executives without a wrong value or a deadlock.
//
// Every third seed gives besides an application of the family of control
// loops, in its loops variety (Random_app::generate_delays: periods, Delays
// read on other processors and fed back, modes, Delays inside their
// alternatives, Constants, some faster than their readers, slow readers of
// Delays, precedences across periods, one processor or several, schedules
// longer than their period):
// the same checks, but one may be refused with a message of `refusals`,
// that says why it has no schedule (they are counted apart); any other
// refusal is a failure. An application of the users' variety may be
// refused only where no schedule exists whatever the heuristic does
// (`proven`): two Delays passing values round on the one operator where
// both may run.
//
// 300 seeds by default. CORVANE_RANDOM_APPS sets how many and
// CORVANE_RANDOM_SEED the first seed; the long run, by hand, is
//   CORVANE_RANDOM_APPS=10000 build-asan/tests/tui/test_tui --gtest_filter='Random_apps.*'
// (CORVANE_TUI_PROGRAM may name a release build of corvane-tui, and
// CORVANE_ORACLE_MODEL one of the test tool oracle_model, to make it
// shorter). The failures are counted by kind, and each kind is reported
// with its first seed, so that a failing case can be run again alone:
//   CORVANE_RANDOM_SEED=<seed> CORVANE_RANDOM_APPS=1 build-asan/tests/tui/test_tui --gtest_filter='Random_apps.*'
// (CORVANE_RANDOM_KEEP=<dir> keeps a copy of each case's files in
// <dir>/<seed>, and <dir>/loop<seed> for a control loop; the directory is
// made when it is not there, and a case that cannot be kept fails the
// test).
// The applications run four at a time; the oracle needs GNU m4 and the
// system's C compiler (cc).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "oracle.hpp"
#include "reload.hpp"
#include "support/random_app.hpp"
#include "strict_m4.hpp"
#include "tui_fixture.hpp"

namespace {

namespace fs = std::filesystem;

std::int64_t env_number(const char* name, std::int64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoll(v, nullptr, 10);
}

// The first line of the text that holds one of the words, else its last
// non-empty line.
std::string telling_line(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& l : lines)
    if (l.find("rror") != std::string::npos || l.find("STRICT") != std::string::npos ||
        l.find("m4:") != std::string::npos || l.find("ORACLE") != std::string::npos ||
        l.find(" : false") != std::string::npos)
      return l;
  return lines.empty() ? "" : lines.back();
}

// A kind of failure: the message without the file, names and numbers of
// one case.
std::string kind_of(const std::string& stage, std::string line) {
  if (line.rfind("STRICT ", 0) == 0) {
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) line = line.substr(colon + 2);
  }
  for (const char* what : {"buffer ", "semaphore "})
    if (line.rfind(what, 0) == 0 && line.find(" used but not declared") != std::string::npos)
      line = std::string(what) + "used but not declared";
  if (line.find(" called with ") != std::string::npos) line = "call with a wrong number of arguments";
  // "m4:P1.m4:12: ERROR: ..." without its file and line.
  if (line.rfind("m4:", 0) == 0) {
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos && colon > 3) line = "m4: " + line.substr(colon + 2);
  }
  // Every number (line, operation id, seed) as N.
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(line[i]))) {
      out += 'N';
      while (i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1]))) ++i;
    } else {
      out += line[i];
    }
  }
  return stage + ": " + out;
}

struct failure {
  std::uint64_t seed;
  std::string kind, detail;
  bool loop = false;  // of the family of control loops
};

// The messages with which the adequation refuses an application that has
// no schedule it can run: a control loop of the random family may be
// refused so, and is counted apart.
const std::vector<std::string> refusals{
    "Corvane cannot find any schedule for this system.", "The system is not schedulable.", "The loop ",
    "The schedule runs past twice the hyper-period", "would read the value", "would take the value",
    "would store its value there before", " starts, each operation on the ways between them on its fastest "
    "operator and no transfer counted, longer than the period "};
// The refusals that hold for every schedule, which an application of the
// users' variety may meet too.
const std::vector<std::string> proven{" is the only operator where they may run: ", ", which no operator may both run "};

// Whether the user's groups put the two ends of a precedence of the text on
// different operators: a bus that does not time precedences then cannot
// carry it, whatever the heuristic does, and the refusal that says so,
// naming the medium and the type, is the answer.
bool precedence_constrained_apart(const std::string& cvn) {
  std::map<std::string, std::string> group_of;     // reference name -> group
  std::map<std::string, std::string> operator_of;  // group -> operator
  std::vector<std::pair<std::string, std::string>> precedences;
  std::istringstream in(cvn);
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.rfind("operation_group ", 0) == 0) {
      group = line.substr(16, line.find(' ', 16) - 16);
    } else if (line == ";") {
      group.clear();
    } else if (!group.empty() && line.rfind("[", 0) == 0) {
      const std::size_t end = line.find(',');
      const std::size_t from = line.rfind('\\', end) + 1;
      group_of[line.substr(from, end - from)] = group;
    } else if (line.rfind("absolute constraint : ", 0) == 0) {
      std::istringstream words(line.substr(22));
      std::string name, on, where;
      words >> name >> on >> where;
      operator_of[name] = where;
    } else if (line.rfind(" precedence ", 0) == 0) {
      std::istringstream words(line.substr(12));
      std::string a, arrow, b;
      words >> a >> arrow >> b;
      if (!b.empty() && b.back() == ';') b.pop_back();
      precedences.emplace_back(a, b);
    }
  }
  const auto where = [&](const std::string& ref) -> std::string {
    const auto g = group_of.find(ref);
    if (g == group_of.end()) return "";
    const auto o = operator_of.find(g->second);
    return o == operator_of.end() ? "" : o->second;
  };
  return std::any_of(precedences.begin(), precedences.end(), [&](const auto& p) {
    const std::string a = where(p.first), b = where(p.second);
    return !a.empty() && !b.empty() && a != b;
  });
}

// One application through the program; its failures, none when it passes.
// A control loop refused with one of the refusals above has none either:
// `refused` then tells the refusal.
std::vector<failure> run_case(const std::string& dir, std::uint64_t seed, Random_app::variety v,
                              std::string* refused = nullptr) {
  const Random_app::application app = Random_app::generate(seed, v);
  const bool loop = v == Random_app::variety::delays || v == Random_app::variety::loops;
  fs::create_directories(dir);
  Tui_fixture::write_file(dir + "/" + app.name + ".cvn", app.cvn);
  Tui_fixture::write_file(dir + "/" + app.name + ".cvc", app.cvc);
  std::vector<failure> out;
  const auto fail = [&](const std::string& stage, const std::string& text) {
    out.push_back({seed, kind_of(stage, telling_line(text)), app.summary + "\n" + text, loop});
  };
  std::vector<std::string> args{"-genexec"};
  if (seed % 3 == 1) args.push_back("-operations");
  if (seed % 5 == 2) args.push_back("-chrono");
  args.push_back(app.name + ".cvn");
  const Tui_fixture::outcome r = Tui_fixture::run(dir, args);
  if (r.status != 0) {
    if (r.status == 2 && refused != nullptr) {
      std::vector<std::string> texts = proven;
      if (loop) texts.insert(texts.end(), refusals.begin(), refusals.end());
      for (const std::string& text : texts)
        if (std::size_t at = r.err.find(text); at != std::string::npos) {
          // From the start of the refusal's sentence.
          if (const std::size_t start = r.err.rfind("Failure(\"", at); start != std::string::npos) at = start + 9;
          *refused = r.err.substr(at, r.err.find('\n', at) - at);
          return out;
        }
      if (const std::size_t at = r.err.find("\nData of type prec_synchro must be transferred on the medi");
          loop && at != std::string::npos && precedence_constrained_apart(app.cvn)) {
        *refused = r.err.substr(at + 1, r.err.find('\n', at + 1) - at - 1);
        return out;
      }
    }
    fail("generation", "status " + std::to_string(r.status) + "\n" + r.err);
    return out;
  }
  const std::string saved = Tui_fixture::read_file(dir + "/" + app.name + "_adeq.cvn");
  const Tui_fixture::outcome back = Tui_fixture::run(dir, {app.name + "_adeq.cvn"});
  if (back.status != 0)
    fail("read back", "status " + std::to_string(back.status) + "\n" + back.err);
  else if (Tui_fixture::read_file(dir + "/" + app.name + "_adeq_adeq.cvn") != saved)
    fail("read back", "the saved result saved again differs");

  // The schedule: no two operations of an operator at once, unless their
  // conditions exclude each other. The executive runs an operator's
  // operations one after the other whatever their times, so neither the
  // oracle nor the sequence checker sees an operation placed over another.
  if (const Tui_fixture::outcome o = Oracle::schedule_overlaps(dir, app.name); o.status == 1)
    out.push_back({seed, "schedule: two operations at once on an operator", app.summary + "\n" + o.out, loop});
  else if (o.status != 0)
    fail("schedule", "schedule_overlaps: status " + std::to_string(o.status) + "\n" + o.out);

  // The code generated from the saved result, as the interactive program
  // generates it once the file is opened, is the code of the run. When it
  // is not, the oracle says whether it runs right too; when it is, the
  // oracle's verdict on the run's code below is its verdict.
  const Tui_fixture::outcome again = Reload::regenerate(dir, app.name, args);
  if (again.status != 0) {
    fail("reload", again.out + again.err);
  } else if (const std::vector<std::string> d = Reload::differences(dir, Reload::directory(dir)); !d.empty()) {
    std::string text;
    for (const std::string& line : d) text += line + "\n";
    fs::copy_file(dir + "/" + app.name + "_adeq.cvn", Reload::directory(dir) + "/" + app.name + "_adeq.cvn");
    const Tui_fixture::outcome run = Oracle::run(Reload::directory(dir), app.name);
    out.push_back({seed, "reload: the code generated from the saved result differs",
                   app.summary + "\n" + text + "oracle on it: " + (run.status == 0 ? std::string("passes") : run.err),
                   loop});
  }

  std::vector<Strict_m4::expectation> calls;
  for (const auto& [name, s] : app.calls) calls.push_back({name, s.params, s.buffers, s.delay});
  Strict_m4::install(dir, calls);
  const auto expanded = Strict_m4::expand_all(dir);
  for (const auto& [name, m] : expanded)
    if (m.status != 0 || !m.err.empty())
      out.push_back({seed, kind_of("m4", telling_line(m.err)),
                     app.summary + "\n" + name + ": status " + std::to_string(m.status) + "\n" + m.err, loop});
  if (expanded.size() < 2) fail("generation", "fewer than two macro files");

  // The sequence checker of the generator, then the generated code run.
  const Tui_fixture::outcome check = Oracle::sequence_check(dir, app.name);
  if (check.status != 0) fail("sequence check", check.out + check.err);
  const Tui_fixture::outcome run = Oracle::run(dir, app.name);
  if (run.status != 0) fail("oracle", run.err);
  return out;
}

// A seed whose failure is known and not mended yet: the verdicts it fails
// with (parts of the kind of its failure: which one shows may depend on the
// run) and what fails.
struct known {
  std::vector<std::string> verdicts;
  const char* why;
};

// A case of the random test: its seed, and whether it is the control loop
// of that seed (loop<seed>) or the application of the users' variety.
struct case_of {
  std::uint64_t seed;
  bool loop = false;
  auto operator<=>(const case_of&) const = default;
  std::string name() const { return (loop ? "loop" : "seed ") + std::to_string(seed); }
};

// Cases with what is known of their failures.
using open_cases = std::map<case_of, known>;

// Seeds whose failures are known and not mended yet: they run like the
// others, and their failures of the verdict they are listed for are listed
// apart from the count, while any other failure of theirs counts; one that
// passes is listed too, so that it leaves this table.
const open_cases& known_open() {
  // The Delays passing values round in one memory, the exclusive
  // transfers of a bus without broadcast, the turns of such a bus in a
  // control loop's transient sequence and the copies of a Delay taking
  // turns past the hyper-period that once stood here are among the fixed
  // seeds of the oracle's tests; the reader of a Delay inside an
  // alternative whose copies were split between operators (seed 246) is a
  // fixture of the users' shapes, as are a Constant faster than its reader
  // and a precedence across periods that no medium times.
  // Loop 249: the actuator b (every 4) precedes a slow display ow (every
  // 16) over a bus that times int only, the loop spread over three
  // operators: refused for the precedence's transfer, naming the bus and
  // the type, where b's copies and ow on one operator would need none.
  // Loop 3012: a precedence from a mode k0 (every 16) to the actuator b
  // (every 4), the two free to share a processor, over links that time int
  // only.
  static const open_cases seeds{
      {{249, true},
       {{"Unable_To_Transfer(\"prec_synchro\""},
        "a precedence across periods that one operator could hold is refused for its transfer on a medium that does "
        "not time it"}},
      {{3012, true},
       {{"Unable_To_Transfer(\"prec_synchro\""},
        "a precedence from a mode to an actuator that one operator could hold is refused for its transfer on links "
        "that do not time it"}}};
  return seeds;
}

// A failure of a listed case with a verdict it is listed for.
bool excused(const failure& f, const open_cases& open) {
  const auto it = open.find({f.seed, f.loop});
  return it != open.end() && std::any_of(it->second.verdicts.begin(), it->second.verdicts.end(),
                                         [&](const std::string& v) { return f.kind.find(v) != std::string::npos; });
}

// The failures of a run of the seeds first .. first + count - 1 with the
// excused ones set apart: those that count, and a line for each listed case
// that the run made, saying the verdict it failed with, that it fails
// otherwise (those failures count) or that it passes now.
struct set_apart {
  std::vector<failure> counted;
  std::string open_report;
};

set_apart excuse(const std::vector<failure>& failures, const open_cases& open, std::int64_t first,
                 std::int64_t count) {
  set_apart out;
  std::map<case_of, std::string> open_kinds;
  std::set<case_of> failing;
  for (const failure& f : failures)
    if (failing.insert({f.seed, f.loop}), excused(f, open))
      open_kinds[{f.seed, f.loop}] = f.kind;
    else
      out.counted.push_back(f);
  for (const auto& [c, k] : open) {
    if (static_cast<std::int64_t>(c.seed) < first || static_cast<std::int64_t>(c.seed) >= first + count) continue;
    // A control loop is made for every third seed only.
    if (c.loop && c.seed % 3 != 0) continue;
    const auto it = open_kinds.find(c);
    out.open_report += "known open, " + c.name() + " (" + k.why + "): " +
                       (it != open_kinds.end()  ? it->second
                        : failing.count(c) != 0 ? std::string("fails otherwise, counted below")
                                                : std::string("passes now")) +
                       "\n";
  }
  return out;
}

class Random_apps : public Tui_fixture::Test {};

// A known open case is excused for the verdicts it is listed for only: any
// other failure of it counts, as does a failure of the other application of
// its seed or of a case not listed; a listed case of the run is reported
// with its verdict, as failing otherwise or as passing. On a table of its
// own, since the real list is empty whenever no seed is open.
TEST_F(Random_apps, AKnownOpenSeedIsExcusedForItsVerdictOnly) {
  const open_cases open{
      {{7, false}, {{"reads a value of the iteration before", "deadlock"}, "wide, two verdicts"}},
      {{9, true}, {{"reads a value of the iteration before"}, "a control loop"}},
      {{10, true}, {{"deadlock"}, "a control loop of a seed that has none"}},
      {{12, false}, {{"deadlock"}, "mended"}}};
  const std::string reads = "oracle: run: ORACLE P_N/main //app_N/r_N: reads a value of the iteration before";
  const std::string deadlock = "oracle: with pauses (N): ORACLE deadlock: no thread moved for N s";
  const std::string other = "sequence check: ";
  struct excuse_case {
    failure f;
    bool excused;
  };
  const std::vector<excuse_case> cases{
      {{7, reads, "", false}, true},
      {{7, deadlock, "", false}, true},
      {{7, other, "", false}, false},
      {{7, "generation: status N", "", false}, false},
      {{7, "oracle: run: timeout of the tool, not ended", "", false}, false},
      {{7, reads, "", true}, false},
      {{9, reads, "", true}, true},
      {{9, deadlock, "", true}, false},
      {{9, reads, "", false}, false},
      {{8, reads, "", false}, false},
      {{12, reads, "", false}, false},
  };
  for (const excuse_case& c : cases)
    EXPECT_EQ(excused(c.f, open), c.excused) << case_of{c.f.seed, c.f.loop}.name() << ": " << c.f.kind;

  // A run of seeds 1 to 20: seed 7 fails with its verdict, loop9 otherwise,
  // seed 12 passes; loop10 is never made; seeds 3 and 7 fail unlisted.
  const std::vector<failure> run{{7, reads, "", false}, {9, other, "", true}, {3, reads, "", false},
                                 {7, reads, "", true}};
  const set_apart all = excuse(run, open, 1, 20);
  std::vector<case_of> counted;
  for (const failure& f : all.counted) counted.push_back({f.seed, f.loop});
  EXPECT_EQ(counted, (std::vector<case_of>{{9, true}, {3, false}, {7, true}}));
  EXPECT_EQ(all.open_report, "known open, seed 7 (wide, two verdicts): " + reads +
                                 "\n"
                                 "known open, loop9 (a control loop): fails otherwise, counted below\n"
                                 "known open, seed 12 (mended): passes now\n");
  // Listed cases outside the run are not reported.
  EXPECT_EQ(excuse({}, open, 10, 5).open_report, "known open, seed 12 (mended): passes now\n");
}

// Seeds whose executives once met the transfers of a bus in different
// orders: a transfer of no length (a precedence) ranked between the send
// of another transfer and its receives, on a bus that does not broadcast
// (307: the next sender got its turn before the receive) and on a
// broadcasting one (939: inside the other transfer in time; 8100: at the
// instant of a receive that a later receiver widened the send with).
TEST_F(Random_apps, TransfersOfNoLengthStayOutOfOtherTransfers) {
  const std::vector<std::uint64_t> seeds{307, 939, 8100};
  std::vector<std::vector<failure>> found(seeds.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seeds.size(); ++i)
    threads.emplace_back([&, i] {
      const std::string case_dir = dir + "/" + std::to_string(seeds[i]);
      found[i] = run_case(case_dir, seeds[i], Random_app::variety::wide);
      std::error_code ec;
      fs::remove_all(case_dir, ec);
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < seeds.size(); ++i)
    for (const failure& f : found[i]) ADD_FAILURE() << "seed " << seeds[i] << ": " << f.kind << "\n" << f.detail.substr(0, 3000);
}

TEST_F(Random_apps, EveryApplicationRunsSavesReadsBackAndExpands) {
  const std::int64_t count = env_number("CORVANE_RANDOM_APPS", 300);
  const std::int64_t first = env_number("CORVANE_RANDOM_SEED", 1);
  ASSERT_FALSE(Strict_m4::stub("strict.m4x").empty());
  // Where to keep a copy of each case's files, made when it is not there
  // yet (as mkdir -p would): one asks for the files by naming where they
  // go, and a run of an hour that kept nothing could not be had back.
  std::string keep;
  if (const char* k = std::getenv("CORVANE_RANDOM_KEEP"); k != nullptr && *k != '\0') {
    std::error_code ec;
    fs::create_directories(k, ec);
    ASSERT_TRUE(fs::is_directory(k)) << "CORVANE_RANDOM_KEEP names " << k
                                     << ", which is not a directory and cannot be made one"
                                     << (ec ? ": " + ec.message() : std::string());
    keep = fs::absolute(k).lexically_normal().string();
  }
  const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::atomic<std::int64_t> next{0};
  std::mutex lock;
  std::vector<failure> failures;
  std::vector<std::string> not_kept;  // the copies that failed, with why
  std::map<std::string, std::vector<std::uint64_t>> refused;  // control loops, by refusal
  std::int64_t loops = 0;
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (std::int64_t i = next++; i < count; i = next++) {
        const std::uint64_t seed = static_cast<std::uint64_t>(first + i);
        // Every third seed gives a control loop too (loop<seed>).
        for (const Random_app::variety v : {Random_app::variety::users, Random_app::variety::loops}) {
          const bool loop = v == Random_app::variety::loops;
          if (loop && seed % 3 != 0) continue;
          const std::string name = (loop ? "loop" : "") + std::to_string(seed);
          const std::string case_dir = dir + "/" + name;
          std::string why;
          std::vector<failure> f = run_case(case_dir, seed, v, &why);
          std::error_code ec, kept;
          if (!keep.empty())
            fs::copy(case_dir, keep + "/" + name, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                     kept);
          fs::remove_all(case_dir, ec);
          const std::lock_guard<std::mutex> hold(lock);
          if (kept) not_kept.push_back(keep + "/" + name + ": " + kept.message());
          failures.insert(failures.end(), f.begin(), f.end());
          if (loop) ++loops;
          if (!why.empty()) {
            // The numbers of the refusal left out: one entry per kind.
            refused[(loop ? "control loops " : "applications ") + kind_of("refused", why)].push_back(seed);
          }
        }
      }
    });
  for (std::thread& t : threads) t.join();

  // The known open cases apart.
  set_apart apart = excuse(failures, known_open(), first, count);
  failures = std::move(apart.counted);
  const std::string& open_report = apart.open_report;

  // Each kind once, with its count of cases and its first seed; the control
  // loops' kinds apart.
  std::map<std::string, std::pair<std::vector<std::uint64_t>, std::string>> kinds;
  for (const failure& f : failures) {
    auto& [seeds, detail] = kinds[(f.loop ? "control loop, " : "") + f.kind];
    if (seeds.empty() || f.seed < seeds.front()) detail = f.detail;
    seeds.push_back(f.seed);
  }
  std::string report;
  std::size_t cases = 0;
  {
    std::vector<std::pair<bool, std::uint64_t>> all;
    for (const failure& f : failures) all.emplace_back(f.loop, f.seed);
    std::sort(all.begin(), all.end());
    cases = static_cast<std::size_t>(std::unique(all.begin(), all.end()) - all.begin());
  }
  const auto listed = [](std::vector<std::uint64_t>& seeds) {
    std::sort(seeds.begin(), seeds.end());
    std::string t;
    for (std::size_t i = 0; i < seeds.size() && i < 20; ++i) t += " " + std::to_string(seeds[i]);
    return t;
  };
  for (auto& [kind, entry] : kinds)
    report += std::to_string(entry.first.size()) + " case(s), first seed " +
              std::to_string(*std::min_element(entry.first.begin(), entry.first.end())) + ": " + kind +
              "\n  seeds:" + listed(entry.first) + "\n";
  std::string refusals_report;
  std::size_t n_refused = 0;
  for (auto& [kind, seeds] : refused) {
    n_refused += seeds.size();
    refusals_report += kind + ": " + std::to_string(seeds.size()) + "\n  seeds:" + listed(seeds) + "\n";
  }
  std::printf("random applications: %lld run and %lld control loops (%zu refused), %zu failed\n%s%s%s",
              static_cast<long long>(count), static_cast<long long>(loops), n_refused, cases, report.c_str(),
              refusals_report.c_str(), open_report.c_str());
  if (!keep.empty()) std::printf("the files of each case are kept in %s\n", keep.c_str());
  EXPECT_TRUE(not_kept.empty()) << not_kept.size() << " case(s) not kept, first " << not_kept.front();
  EXPECT_EQ(cases, 0u) << report << "\nfirst case of each kind:\n" << [&] {
    std::string t;
    for (const auto& [kind, entry] : kinds) t += "--- " + kind + "\n" + entry.second.substr(0, 3000) + "\n";
    return t;
  }();
}

}  // namespace
