#include "files/result_check.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "adequations/delay_memory.hpp"
#include "adequations/unroll.hpp"
#include "application/application.hpp"
#include "common/failure.hpp"
#include "common/napp_v.hpp"
#include "common/printf.hpp"
#include "common/utils.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"

namespace Result_check {

namespace {

namespace AT = Adequationtypes;
using AT::adeq_operation;

std::string time_text(double t) { return Utils::file_string_of_float(t); }

// The value of a Constant, or the one a Delay stored before (itself, or
// carried by a transfer): its readers do not wait for its producer's run.
bool value_of_before(const adequation_graph& g, const adeq_operation& op) {
  if (AT::is_constant(op) || AT::is_delaying(op)) return true;
  const auto* c = std::get_if<AT::Communication>(&op.t_opn_class);
  if (c == nullptr) return false;
  bool before = false;
  std::visit(
      [&](const auto& k) {
        if constexpr (requires { k.data; }) {
          const adeq_operation* producer = g.operations.find(k.data.opn);
          before = producer != nullptr && (AT::is_constant(*producer) || AT::is_delaying(*producer));
        }
      },
      c->comm);
  return before;
}

// The operation's duration on its operator or medium; 0 when the
// application gives it none there (a result written by hand), whose
// consumers then only may not start before it.
double duration_of(const adeq_operation& op) {
  try {
    return AT::delta(op.t_opn_class, *op.t_opn_operator);
  } catch (const Failure&) {
    return 0.0;
  }
}

// The multi-period flag as it was, set again when the check ends: the
// flattening reads it, and the programs set it for their own adequations.
class flag_kept {
 public:
  flag_kept() : was_(Unroll::multi_period()) {}
  ~flag_kept() { Unroll::multi_period() = was_; }
  flag_kept(const flag_kept&) = delete;
  flag_kept& operator=(const flag_kept&) = delete;

 private:
  bool was_;
};

// The algorithm definitions of the application as they were, put back
// when the check ends: the unrolling adds the internal definitions of its
// implodes, which a run adds for itself and this check must not leave.
class definitions_kept {
 public:
  explicit definitions_kept(Application::application& app) : app_(app), was_(app.algorithm_definitions) {}
  ~definitions_kept() { app_.algorithm_definitions = std::move(was_); }
  definitions_kept(const definitions_kept&) = delete;
  definitions_kept& operator=(const definitions_kept&) = delete;

 private:
  Application::application& app_;
  Application::algo_definitions was_;
};

// (path, copy index) as one key, the names apart by a byte no name holds:
// the path below the main algorithm's place, which the program writes
// "//<main algorithm>/" and a result written by hand may write "/main/".
std::string key_of(const adeq_operation& op) {
  const std::vector<std::string>& path = op.t_opn_path.get();
  const std::size_t below = std::min<std::size_t>(path.size(), !path.empty() && path.front().empty() ? 2 : 1);
  std::string key;
  for (std::size_t i = below; i < path.size(); ++i) {
    key += path[i];
    key += '\0';
  }
  return key + std::to_string(op.t_opn_copy_index);
}

}  // namespace

std::optional<fault> start_out_of_bounds(const adequation_graph& g, std::int64_t h) {
  for (const auto [id, op] : g.operations) {
    if (op.t_opn_esfs < 0.0)
      return fault{id, Printf::sprintf("In the saved adequation result %s starts at %s, before the schedule starts",
                                       AT::get_opn_full_display_name(g, id), time_text(op.t_opn_esfs))};
    if (h > 0 && op.t_opn_esfs >= 2.0 * static_cast<double>(h))
      return fault{id, Printf::sprintf("In the saved adequation result %s starts at %s, not before twice the "
                                       "hyper-period %d: no executive can run it, its transient sequence before "
                                       "the loop being one hyper-period long",
                                       AT::get_opn_full_display_name(g, id), time_text(op.t_opn_esfs), h)};
  }
  return std::nullopt;
}

std::optional<fault> consumer_before_producer(const adequation_graph& g) {
  for (const auto [id, op] : g.operations) {
    if (!op.t_opn_operator || op.t_opn_succ_dependences.empty() || value_of_before(g, op)) continue;
    const double end = op.t_opn_esfs + duration_of(op);
    for (const AT::adeq_dependence& d : op.t_opn_succ_dependences) {
      const adeq_operation* consumer = g.operations.find(d.destination);
      if (consumer == nullptr) continue;
      const double start = consumer->t_opn_esfs;
      if (start + Delay_memory::tolerance({start, end}) >= end) continue;
      return fault{d.destination,
                   Printf::sprintf("In the saved adequation result %s starts at %s, before the end of %s (%s), on "
                                   "which it depends",
                                   AT::get_opn_full_display_name(g, d.destination), time_text(start),
                                   AT::get_opn_full_display_name(g, id), time_text(end))};
    }
  }
  return std::nullopt;
}

std::optional<fault> missing_operation(const adequation_graph& g) {
  Application::application& app = Application::current();
  if (!Application::algo_main_is_set(&app)) return std::nullopt;
  const flag_kept flag;
  const definitions_kept definitions(app);
  Unroll::set_multi_period_of_application(&app);
  adequation_graph flat = [&app] {
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    const std::shared_ptr<Napp_v::t> napp = Fromalgo::converted_application(app, coords);
    return Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*napp)));
  }();
  std::unordered_set<std::string> held;
  held.reserve(static_cast<std::size_t>(Adequation_spec::graph_length(g)));
  for (const auto [id, op] : g.operations)
    if (AT::is_calcul(op)) held.insert(key_of(op));
  // The copies that the unrolling makes of each operation of the flattened
  // application, counted rather than made: the graph of the whole
  // hyper-period would double what reading a large result takes.
  const std::int64_t h = Unroll::multi_period() ? Application::get_hyper_period(&app) : 0;
  for (const auto [id, op] : flat.operations) {
    if (AT::is_constant(op)) continue;
    const std::int64_t copies = 1 + Unroll::copy_count(op, h);
    for (std::int64_t k = 0; k < copies; ++k) {
      adeq_operation copy = op;
      copy.t_opn_copy_index = k;
      if (held.count(key_of(copy)) != 0) continue;
      return fault{std::nullopt,
                   Printf::sprintf("The saved adequation result has no operation %s, which the application has",
                                   copies == 1 ? AT::get_opn_full_display_name(flat, id)
                                               : AT::get_opn_fullname(flat, id) + "_" + std::to_string(k + 1))};
    }
  }
  return std::nullopt;
}

}  // namespace Result_check
