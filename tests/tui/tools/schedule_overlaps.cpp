// A test tool: the operations of a saved result that run at once on one
// operator, read with the project's own reader. Two operations of an
// operator overlap when each starts before the other ends (operations that
// only touch do not, nor an operation of no length at either end of
// another; times within a relative 1e-9 are taken as equal), and they are
// a fault unless their conditions exclude each other (only one of them
// runs in an iteration). A copy that the adequation put over another
// operation of its operator shows here, where the executive, which runs
// an operator's operations one after the other, hides it. Of many periods,
// an operator whose operations that run in every hyper-period take longer
// than it is a fault too: the executive falls behind its periods.
//
//   schedule_overlaps [-libs dir] app_adeq.cvn
//
// Status 0 when no two operations overlap; 1 with one line per pair on the
// standard output when some do; 2 with the reason on the standard error
// when the file cannot be read or holds no result.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/architecture.hpp"
#include "application/application.hpp"
#include "files/read.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/schedule.hpp"
#include "graphs/unroll_flag.hpp"
#include "tool_main.hpp"

namespace {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

struct interval {
  double start, end;
  adeq_id id;
};

// Times within a relative 1e-9 of each other are equal, as in the
// adequation's gap tests.
bool before(double a, double b) { return a < b - 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}); }

std::string time_text(double t) {
  char b[32];
  std::snprintf(b, sizeof b, "%.12g", t);
  return b;
}

int run(const std::string& file) {
  Read::update_libraries();
  Application::close();
  std::optional<adequation_graph> read = Read::open_corvane_file(file);
  if (!read) {
    std::cerr << file << " holds no adequation result\n";
    return 2;
  }
  adequation_graph& g = *read;
  std::map<std::string, std::vector<interval>> on;  // by operator
  for (const auto& [id, op] : Adequation_spec::operations(g)) {
    if (!op->t_opn_status || !op->t_opn_operator || AT::is_medium(*op->t_opn_operator)) continue;
    // A period wait fills the operator's idle time up to the next period
    // of the operation before it, for the display: it holds the operator
    // for nothing, and what comes in that time lies over it.
    if (std::holds_alternative<AT::Wait_Operator>(op->t_opn_class)) continue;
    on[Architecture::operator_class_name(*op->t_opn_operator)].push_back(
        {op->t_opn_esfs, Schedule::get_eefs(g, id), id});
  }
  int found = 0;
  for (auto& [opr, l] : on) {
    std::sort(l.begin(), l.end(), [](const interval& a, const interval& b) {
      return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    // Each operation against those before it that end after it starts:
    // the ones still open.
    std::vector<const interval*> open;
    for (const interval& x : l) {
      std::erase_if(open, [&](const interval* y) { return !before(x.start, y->end); });
      for (const interval* y : open) {
        if (!before(y->start, x.end)) continue;  // x of no length at y's start
        if (AT::exclusion_condition(AT::get_opn_conditions(g, y->id).get(), AT::get_opn_conditions(g, x.id).get()))
          continue;
        ++found;
        std::cout << opr << ": " << AT::get_opn_full_display_name(g, y->id) << " " << time_text(y->start) << ".."
                  << time_text(y->end) << " and " << AT::get_opn_full_display_name(g, x.id) << " "
                  << time_text(x.start) << ".." << time_text(x.end) << " at once\n";
      }
      open.push_back(&x);
    }
  }
  // Of many periods, an executive runs its operators' time lines again every
  // hyper-period: an operator whose operations that run every time (under
  // no condition, Constants aside) take longer than that falls behind.
  Unroll::set_multi_period_of_application();
  const auto h = static_cast<double>(Application::get_hyper_period());
  if (Unroll::multi_period() && h > 0.0) {
    std::map<std::string, double> work;
    for (const auto& [id, op] : Adequation_spec::operations(g)) {
      if (!op->t_opn_status || !op->t_opn_operator || AT::is_medium(*op->t_opn_operator)) continue;
      if (!AT::is_calcul(*op) || AT::is_constant(*op)) continue;
      if (!op->t_opn_conditions.empty() && AT::conditioned_operation(*op)) continue;
      work[Architecture::operator_class_name(*op->t_opn_operator)] += Schedule::get_eefs(g, id) - op->t_opn_esfs;
    }
    for (const auto& [opr, w] : work)
      if (before(h, w)) {
        ++found;
        std::cout << opr << ": busy " << time_text(w) << " of every hyper-period " << time_text(h) << "\n";
      }
  }
  return found == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::string> file =
      Tool_main::file_argument(argc, argv, "schedule_overlaps [-libs dir] app_adeq.cvn");
  if (!file) return 2;
  return Tool_main::run(argv[0], 2, [&] { return run(*file); });
}
