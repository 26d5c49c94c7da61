// The code generated from a saved result, against the code of the run that
// saved it: the saved result `<app>_adeq.cvn` of a directory (with the user
// code beside it) copied into `<dir>/reload` under the application's own
// name, opened and generated there by the test tool regenerate, which makes
// the calls of the interactive program (File > Open, then F7), with the
// generator's options; then each macro file (.m4: the executive of each
// processor and the architecture file) compared with the one of the run,
// the generator's date line masked.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gencode/m4_check.hpp"
#include "oracle.hpp"
#include "tui_fixture.hpp"

namespace Reload {

inline std::string directory(const std::string& dir) { return dir + "/reload"; }

// The generation from the saved result of `app` in dir, in dir/reload.
// `options` are those of corvane-tui (-operations, -chrono), which the tool
// takes as the interactive program's Code menu gives them.
inline Tui_fixture::outcome regenerate(const std::string& dir, const std::string& app,
                                       const std::vector<std::string>& options, const std::string& libs = "") {
  namespace fs = std::filesystem;
  const std::string to = directory(dir);
  fs::remove_all(to);
  fs::create_directories(to);
  fs::copy_file(dir + "/" + app + "_adeq.cvn", to + "/" + app + ".cvn");
  if (fs::exists(dir + "/" + app + ".cvc")) fs::copy_file(dir + "/" + app + ".cvc", to + "/" + app + ".cvc");
  std::vector<std::string> args{Oracle::tool("CORVANE_REGENERATE", CORVANE_REGENERATE)};
  if (!libs.empty()) args.insert(args.end(), {"-libs", libs});
  for (const std::string& o : options)
    if (o == "-operations" || o == "-chrono") args.push_back(o);
  args.push_back(app + ".cvn");
  const Tui_fixture::outcome r = Oracle::spawn(to, args);
  if (r.status != 0) return Oracle::failed_step("regenerate", r, 600);
  return r;
}

// The .m4 files of `fresh` and those that `reloaded` holds, the date line
// masked: for each that is missing from one of them or differs, its name and
// the first line that differs. Empty when they are the same.
inline std::vector<std::string> differences(const std::string& fresh, const std::string& reloaded) {
  namespace fs = std::filesystem;
  const auto names = [](const std::string& d) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(d))
      if (e.path().extension() == ".m4" && e.path().filename() != "oracle_sigs.m4")
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  std::vector<std::string> out;
  const std::vector<std::string> a = names(fresh), b = names(reloaded);
  for (const std::string& n : a)
    if (!std::binary_search(b.begin(), b.end(), n)) out.push_back(n + ": not generated from the saved result");
  for (const std::string& n : b) {
    if (!std::binary_search(a.begin(), a.end(), n)) {
      out.push_back(n + ": generated from the saved result only");
      continue;
    }
    const std::string x = M4_check::masked(Tui_fixture::read_file(fresh + "/" + n));
    const std::string y = M4_check::masked(Tui_fixture::read_file(reloaded + "/" + n));
    if (x == y) continue;
    std::size_t at = 0, line = 1;
    while (at < x.size() && at < y.size() && x[at] == y[at]) {
      if (x[at] == '\n') ++line;
      ++at;
    }
    const auto line_at = [&](const std::string& t) {
      const std::size_t begin = t.rfind('\n', at == 0 ? 0 : at - 1);
      const std::size_t from = begin == std::string::npos || at == 0 ? 0 : begin + 1;
      return t.substr(from, t.find('\n', from) - from);
    };
    out.push_back(n + ":" + std::to_string(line) + ": run: \"" + line_at(x) + "\", from the saved result: \"" +
                  line_at(y) + "\"");
  }
  return out;
}

// The generation from the saved result and the comparison: "" when the
// code is the run's, else what differs (or why the generation failed).
inline std::string same_code(const std::string& dir, const std::string& app, const std::vector<std::string>& options,
                             const std::string& libs = "") {
  const Tui_fixture::outcome r = regenerate(dir, app, options, libs);
  if (r.status != 0) return r.out + r.err;
  std::string out;
  for (const std::string& d : differences(dir, directory(dir))) out += d + "\n";
  return out;
}

}  // namespace Reload
