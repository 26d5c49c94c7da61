// Adequation > Display Schedule (F4): the stored result shown in a new Gantt
// chart window.
#include <cmath>
#include <unordered_set>

#include "adequations/adequation_core.hpp"
#include "application/application.hpp"
#include "application/basic.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "graphs/unroll_flag.hpp"
#include "gui/editors/schedule_ctk.hpp"
#include "gui/main/ihm_ctk.hpp"

namespace Ihm_ctk {

std::string get_string_hyper_period(const Schedule::display&) {
  if (!Unroll::multi_period()) return "";
  return Printf::sprintf(" - Hyper period: %d", Application::get_hyper_period());
}

std::int64_t get_total_exec_time(const Schedule::display& d) {
  const double end = Schedule::get_max_end_time(d.operators);
  return std::isfinite(end) ? static_cast<std::int64_t>(end) : 0;
}

void display_latency_schedule(main_window& mw, main_session& session) {
  const auto& [graph, state] = session.adequation_result;
  if (!graph || !state || session.adequation_running) return;
  Application::application& app = Application::current();
  // The conversion adds the definitions of its period waits to the
  // application: they belong to the chart, not to what Save and the code
  // generation write, and go once it is made.
  std::unordered_set<const void*> before;
  for (const auto& d : app.algorithm_definitions.list()) before.insert(d.get());
  struct drop_added {
    Application::application& app;
    const std::unordered_set<const void*>& before;
    ~drop_added() {
      std::vector<std::pair<std::string, std::string>> added;
      for (const auto& d : app.algorithm_definitions.list())
        if (before.count(d.get()) == 0) added.emplace_back(d->library, d->name);
      for (const auto& [library, name] : added) app.algorithm_definitions.remove_first(library, name);
    }
  };
  try {
    // The stored result stays as the adequation made it: the chart has its
    // own copy.
    adequation_graph g = Adequation_spec::copy_graph(*graph);
    Schedule::display d = [&] {
      drop_added guard{app, before};
      return Adequation_core::convert_to_display(g, *state);
    }();
    const Application::main_strings algo = Application::algo_main_get_strings();
    const auto [archi_library, archi_name] = Application::get_main_archi();
    const std::string title =
        Printf::sprintf(I18n::ftransl("Adequation %s onto %s - Total Execution time: %d %s"),
                        Basic::string_of_ref_type(algo.library, algo.name),
                        Basic::string_of_ref_type(archi_library, archi_name), get_total_exec_time(d),
                        get_string_hyper_period(d));
    main_session* s = &session;
    Schedule_ctk::display_schedule(mw, title, std::move(g), std::move(d),
                                   [s](const std::string& window) { set_global_bindings(*s, window); });
  } catch (const Message_exception& e) {
    print_error(mw, e.msg());
  }
}

}  // namespace Ihm_ctk
