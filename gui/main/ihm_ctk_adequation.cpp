// Adequation > Launch Adequation (F3): the application checked, flattened,
// converted, checked again and scheduled by the mono- or multi-period
// driver, every step reported in the information text.
#include <algorithm>
#include <ctime>

#include "adequations/adequation_core.hpp"
#include "adequations/latency_adequation_multi.hpp"
#include "adequations/unroll.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/types.hpp"
#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "files/data_size_check.hpp"
#include "files/error.hpp"
#include "gencode/gen_gui.hpp"
#include "graphs/adequationtypes_printers.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "graphs/unroll_flag.hpp"
#include "gui/common/err_printer.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/editors/duration_dialog_ctk.hpp"
#include "gui/main/ihm_ctk.hpp"

namespace Ihm_ctk {

namespace {

double processor_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// "<translated key>:" followed by a line break and the text.
std::string headed(const std::string& key, const std::string& text) {
  return I18n::transl(key) + I18n::transl(":") + "\n" + text;
}

// The number of dependences of the graph: the predecessor dependences of
// every operation.
std::int64_t edge_count(const adequation_graph& g) {
  std::int64_t n = 0;
  Adequation_spec::iter_graph([&n](const Adequationtypes::adeq_operation& op) {
    n += static_cast<std::int64_t>(op.t_opn_pred_dependences.size());
  }, g);
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// The command

adeq_function get_adeq_fct() {
  const drivers& d = adequation_drivers();
  if (Unroll::multi_period()) return [&d](adequation_graph g) { return d.multi.adequation(std::move(g)); };
  return [&d](adequation_graph g) { return d.mono.adequation(std::move(g)); };
}

void adequation(main_window& mw, const std::string& top, main_session& session) {
  // A second press during a run changes nothing, not even the flag that
  // the run reads.
  if (session.adequation_running) return;
  try {
    Latency_adequation_multi::set_mp_flag();
  } catch (const Message_exception&) {
    // No main algorithm: the run says so.
    Unroll::multi_period() = false;
  }
  const adeq_function driver = get_adeq_fct();
  Ihmcommon_ctk::call_with_watch_cursor(mw, [&] { do_adequation(mw, top, session, driver); });
  update_menus(mw, session, top);
}

void do_adequation(main_window& mw, const std::string& top, main_session& session, const adeq_function& driver) {
  const Application::main_strings algo = Application::algo_main_get_strings();
  const auto [archi_library, archi_name] = Application::get_main_archi();
  if (session.adequation_running) return;
  session.adequation_running = true;
  Ihmcommon_ctk::text_clean(mw.info_text);
  if (archi_library.empty() && archi_name.empty()) {
    session.adequation_running = false;
    print_error(mw, I18n::transl("No main architecture defined"));
    return;
  }
  if (algo.library.empty() && algo.name.empty()) {
    session.adequation_running = false;
    print_error(mw, I18n::transl("No main algorithm defined"));
    return;
  }

  // The run ends here whatever happens: the flag cleared and the copies put
  // back, once.
  std::optional<saved_algorithms> saved;
  auto finish = [&] {
    session.adequation_running = false;
    if (saved) restore_app_algo(*saved);
    saved.reset();
  };
  try {
    saved = save_app_algo();
    Tcltk::update();
    Tcltk::update();
    const auto [napp, main] = Application::get_main_graph();
    check_application(*napp, mw);
    adequation_graph g = transform(main, mw.info_text);
    check_transformed_graph(mw, g);
    Tcltk::update();
    check_for_cycles(mw.info_text, g);
    stored_result result = launch_adequation(mw, top, session, g, driver);
    session.adequation_result = std::move(result);
    finish();
    main_window_title(top, session, mw.file_name);
  } catch (const Message_exception& e) {
    finish();
    print_error(mw, headed("ABORTING", e.msg()));
  } catch (...) {
    finish();
    throw;
  }
}

// ---------------------------------------------------------------------------
// Checks

void check_definitions(const std::string& text_widget, Napp_v::t& napp) {
  Definition::definition& main = Napp_v::get_main_def_or_fail(napp);
  for (Definition::definition* d : Definition::get_all_called_defs(main)) {
    const std::string warnings = Definition::consistency_check(*d);
    if (!warnings.empty()) print_end_message(text_widget, warnings);
  }
}

void check_data_sizes(Napp_v::t& napp) {
  try {
    Data_size_check::check_sizes_of_application(napp);
  } catch (const Error::Corvane_error& e) {
    std::string text;
    Err_printer::string_err_printer printer(text);
    Error::print_all(printer, e.reports());
    throw Failure(text);
  }
}

void check_application(Napp_v::t& napp, main_window& mw) {
  print_start_message(mw.info_text, I18n::transl("Checking application consistency"));
  check_definitions(mw.info_text, napp);
  // The check knows no periods: a multi-period application joins ports of
  // different sizes across periods, which the unrolling matches. It is
  // checked for mono-period applications only, as the batch program does.
  if (!Unroll::multi_period()) check_data_sizes(napp);
}

adequation_graph transform(const Basictypes::vertex& main, const std::string& text_widget) {
  print_start_message(text_widget, I18n::transl("Transformation Start"));
  Tcltk::update();
  const double t0 = processor_seconds();
  adequation_graph g = [&main, &t0, &text_widget] {
    // The flat graph only leads to the adequation graph: it goes before the
    // rest of the run.
    const Transform::flat_graph flat = Transform::transform(main);
    print_end_message(text_widget, Printf::sprintf(I18n::ftransl("Flattening done in %g s"), processor_seconds() - t0));
    Tcltk::update();
    Latency_adequation_multi::set_mp_flag();
    return Toadeq::convert_graph(flat);
  }();
  if (Unroll::multi_period()) {
    try {
      Unroll::unroll_graph(g);
      Latency_adequation_multi::init_multi_periodic(g);
    } catch (...) {
      Latency_adequation_multi::clean();
      throw;
    }
  }
  print_end_message(text_widget, I18n::transl("Transformation End"));
  return g;
}

void print_transformed_graph(const std::string& text_widget, const adequation_graph& g) {
  print_end_message(text_widget,
                    Printf::sprintf(I18n::ftransl("Transformed graph has %d nodes"), Adequation_spec::graph_length(g)));
  print_end_message(text_widget, Printf::sprintf(I18n::ftransl("Transformed graph has %d edges"), edge_count(g)));
}

void check_transformed_graph(main_window& mw, const adequation_graph& g) {
  print_transformed_graph(mw.info_text, g);
  Tcltk::update();
  print_start_message(mw.info_text, I18n::transl("Checking Start"));
  Tcltk::update();
  const std::vector<std::string> warnings = Toadeq::consistency_check(g);
  print_end_message(mw.info_text, I18n::transl("Checking End"));
  Tcltk::update();
  std::string joined;
  for (std::size_t i = 0; i < warnings.size(); ++i) joined += (i > 0 ? "\n\n" : "") + warnings[i];
  if (!joined.empty()) print_error(mw, headed("WARNING", joined));
}

void check_for_cycles(const std::string& text_widget, adequation_graph& g) {
  print_end_message(text_widget, I18n::transl("Checking Cycles Start"));
  try {
    Adequationtypes::Cycle_detect::assert_no_cycle(g);
  } catch (const Adequationtypes::Cycle_detect::Cycle_detected& e) {
    throw Failure(headed("Cycle detected", Adequationtypes::string_of_cycle(g, e.cycle())));
  }
  print_end_message(text_widget, I18n::transl("Checking Cycles End"));
  Tcltk::update();
}

// ---------------------------------------------------------------------------
// The heuristic and its retries

std::string missing_duration_text(const std::exception& e) {
  if (const auto* t = dynamic_cast<const Architecture::Unable_To_Transfer*>(&e))
    return "Data of type " + t->type_name() +
           " cannot be transferred: no medium of the main architecture has a duration for it.";
  if (const auto* x = dynamic_cast<const Exception*>(&e)) return x->message();
  return e.what();
}

stored_result launch_adequation(main_window& mw, const std::string& top, main_session&, const adequation_graph& g,
                                const adeq_function& driver) {
  print_start_message(mw.info_text, I18n::transl("Adequation Start"));
  // Every attempt starts from its own copy of this one, which no attempt
  // touches.
  const adequation_graph pristine = Adequation_spec::copy_graph(g);
  for (;;) {
    std::optional<std::string> missing;
    try {
      auto [scheduled, state] = driver(Adequation_spec::copy_graph(pristine));
      print_end_message(mw.info_text, I18n::transl("Adequation End"));
      return stored_result{std::move(scheduled), std::move(state)};
    } catch (const Adequation_core::Unable_To_Execute& e) {
      if (!Duration_dialog_ctk::show(top, mw, e)) missing = missing_duration_text(e);
    } catch (const Architecture::Unable_To_Transfer& e) {
      if (!Duration_dialog_ctk::show(top, mw, e)) missing = missing_duration_text(e);
    }
    // A cancelled dialog ends the run without a schedule: the previous
    // result stays.
    if (missing) throw Failure(*missing);
  }
}

// ---------------------------------------------------------------------------
// The algorithm definitions kept across a run

saved_algorithms save_app_algo() {
  const Application::application& app = Application::current();
  // The list and the main algorithm copied together: each record once, the
  // copies calling one another as the originals do (the main algorithm, in
  // the list or not, calls the copies of the list).
  const auto& list = app.algorithm_definitions.list();
  std::vector<Types::algorithm_definition_ptr> originals = list;
  const auto main_at = static_cast<std::size_t>(std::find(list.begin(), list.end(), app.main_algorithm) - list.begin());
  if (app.main_algorithm && main_at == list.size()) originals.push_back(app.main_algorithm);
  std::vector<Types::algorithm_definition_ptr> copies = Types::copy_algorithm_definitions(originals);
  saved_algorithms saved;
  if (app.main_algorithm) saved.main = copies[main_at];
  copies.resize(list.size());
  saved.definitions = std::move(copies);
  return saved;
}

void restore_app_algo(const saved_algorithms& saved) {
  Application::application& app = Application::current();
  app.algorithm_definitions.clear();
  for (const auto& d : saved.definitions) app.algorithm_definitions.add(d);
  app.main_algorithm = saved.main;
  if (Unroll::multi_period()) Latency_adequation_multi::clean();
}

adequation_graph synchronize(adequation_graph g) {
  const auto [library, name] = Application::get_main_archi();
  Gen_gui::synchronize_graph(g, library, name);
  return g;
}

}  // namespace Ihm_ctk
