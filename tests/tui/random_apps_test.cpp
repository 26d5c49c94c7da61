// Seeded random applications through the whole batch path: adequation,
// save, read back, generation. For each: the program ends with status 0;
// the saved result reads back and saves to the same text; the code generated
// from it, as the interactive program generates it, is the code of the run
// (reload.hpp); every generated
// macro file expands under GNU m4 with a strict stand-in library that
// stops on a buffer or semaphore used but not declared, on a wrong
// number of arguments and on syscmd or esyscmd; the generator's sequence
// checker finds every rule kept; and the executing oracle (oracle.hpp)
// runs the executives without a wrong value or a deadlock.
//
// Every third seed gives besides an application of the family of control
// loops (Random_app::generate_delays: periods, Delays read on other
// processors and fed back, schedules longer than their period): the same
// checks, but one may be refused with a message that says why it has no
// schedule (they are counted apart).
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
// <dir>/<seed>, and <dir>/loop<seed> for a control loop).
// The applications run four at a time; the oracle needs GNU m4 and the
// system's C compiler (cc).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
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
    "would store its value there before"};

// One application through the program; its failures, none when it passes.
// A control loop refused with one of the refusals above has none either:
// `refused` then tells the refusal.
std::vector<failure> run_case(const std::string& dir, std::uint64_t seed,
                              Random_app::variety v = Random_app::variety::wide, std::string* refused = nullptr) {
  const Random_app::application app = Random_app::generate(seed, v);
  const bool loop = v == Random_app::variety::delays;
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
    if (loop && r.status == 2 && refused != nullptr)
      for (const std::string& text : refusals)
        if (const std::size_t at = r.err.find(text); at != std::string::npos) {
          *refused = r.err.substr(at, r.err.find('\n', at) - at);
          return out;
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

// Seeds whose failures are known and not mended yet: they run like the
// others, and their failures of the verdict they are listed for are listed
// apart from the count, while any other failure of theirs counts; one that
// passes is listed too, so that it leaves this table.
// A case of the random test: its seed, and whether it is the control loop
// of that seed (loop<seed>) or the application of the wide variety.
struct case_of {
  std::uint64_t seed;
  bool loop = false;
  auto operator<=>(const case_of&) const = default;
  std::string name() const { return (loop ? "loop" : "seed ") + std::to_string(seed); }
};

const std::map<case_of, known>& known_open() {
  // The Delays passing values round in one memory, the exclusive
  // transfers of a bus without broadcast, the turns of such a bus in a
  // control loop's transient sequence and the copies of a Delay taking
  // turns past the hyper-period that once stood here are among the fixed
  // seeds of the oracle's tests.
  static const std::map<case_of, known> seeds{
  };
  return seeds;
}

// A failure of a known open case with the verdict it is listed for.
bool excused(const failure& f) {
  const auto it = known_open().find({f.seed, f.loop});
  return it != known_open().end() &&
         std::any_of(it->second.verdicts.begin(), it->second.verdicts.end(),
                     [&](const std::string& v) { return f.kind.find(v) != std::string::npos; });
}

class Random_apps : public Tui_fixture::Test {};

// A known open seed is excused for the verdict it is listed for only: any
// other failure of it counts, as a failure of a seed not listed does.
TEST_F(Random_apps, AKnownOpenSeedIsExcusedForItsVerdictOnly) {
  if (known_open().empty()) GTEST_SKIP() << "no known open seed";
  const auto& [listed, k] = *known_open().begin();
  ASSERT_FALSE(k.verdicts.empty());
  const std::string verdict = "oracle: run: ORACLE P_N/main //app_N/r_N: reads " + k.verdicts.front();
  EXPECT_TRUE(excused({listed.seed, verdict, "", listed.loop}));
  for (const char* other : {"sequence check: ", "generation: status N", "oracle: run: timeout of the tool, not ended"})
    EXPECT_FALSE(excused({listed.seed, other, "", listed.loop})) << other;
  // The other application of the seed is not excused, nor a seed not listed.
  if (known_open().count({listed.seed, !listed.loop}) == 0) {
    EXPECT_FALSE(excused({listed.seed, verdict, "", !listed.loop}));
  }
  std::uint64_t unlisted = 1;
  while (known_open().count({unlisted, false}) != 0) ++unlisted;
  EXPECT_FALSE(excused({unlisted, verdict, ""}));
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
      found[i] = run_case(case_dir, seeds[i]);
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
  const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::atomic<std::int64_t> next{0};
  std::mutex lock;
  std::vector<failure> failures;
  std::map<std::string, std::vector<std::uint64_t>> refused;  // control loops, by refusal
  std::int64_t loops = 0;
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (std::int64_t i = next++; i < count; i = next++) {
        const std::uint64_t seed = static_cast<std::uint64_t>(first + i);
        // Every third seed gives a control loop too (loop<seed>).
        for (const Random_app::variety v : {Random_app::variety::wide, Random_app::variety::delays}) {
          const bool loop = v == Random_app::variety::delays;
          if (loop && seed % 3 != 0) continue;
          const std::string name = (loop ? "loop" : "") + std::to_string(seed);
          const std::string case_dir = dir + "/" + name;
          std::string why;
          std::vector<failure> f = run_case(case_dir, seed, v, &why);
          std::error_code ec;
          if (const char* keep = std::getenv("CORVANE_RANDOM_KEEP"); keep != nullptr && *keep != '\0')
            fs::copy(case_dir, std::string(keep) + "/" + name,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
          fs::remove_all(case_dir, ec);
          const std::lock_guard<std::mutex> hold(lock);
          failures.insert(failures.end(), f.begin(), f.end());
          if (loop) ++loops;
          if (!why.empty()) {
            // The numbers of the refusal left out: one entry per kind.
            refused[kind_of("refused", why)].push_back(seed);
          }
        }
      }
    });
  for (std::thread& t : threads) t.join();

  // The known open cases apart.
  std::string open_report;
  {
    std::map<case_of, std::string> open_kinds;
    std::set<case_of> failing;
    std::vector<failure> others;
    for (const failure& f : failures)
      if (failing.insert({f.seed, f.loop}), excused(f))
        open_kinds[{f.seed, f.loop}] = f.kind;
      else
        others.push_back(f);
    for (const auto& [c, k] : known_open()) {
      if (static_cast<std::int64_t>(c.seed) < first || static_cast<std::int64_t>(c.seed) >= first + count) continue;
      // A control loop is made for every third seed only.
      if (c.loop && c.seed % 3 != 0) continue;
      const auto it = open_kinds.find(c);
      open_report += "known open, " + c.name() + " (" + k.why + "): " +
                     (it != open_kinds.end()  ? it->second
                      : failing.count(c) != 0 ? std::string("fails otherwise, counted below")
                                              : std::string("passes now")) +
                     "\n";
    }
    failures = std::move(others);
  }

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
    refusals_report += "control loops " + kind + ": " + std::to_string(seeds.size()) + "\n  seeds:" + listed(seeds) + "\n";
  }
  std::printf("random applications: %lld run and %lld control loops (%zu refused), %zu failed\n%s%s%s",
              static_cast<long long>(count), static_cast<long long>(loops), n_refused, cases, report.c_str(),
              refusals_report.c_str(), open_report.c_str());
  EXPECT_EQ(cases, 0u) << report << "\nfirst case of each kind:\n" << [&] {
    std::string t;
    for (const auto& [kind, entry] : kinds) t += "--- " + kind + "\n" + entry.second.substr(0, 3000) + "\n";
    return t;
  }();
}

}  // namespace
