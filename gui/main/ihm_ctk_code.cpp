// Code > Generate Macros Executive(s) (F7), Code > Display Macros
// Executive(s) (F8) and its viewer windows, and the graph operations that
// hand a graph of the application to a display (the Graphviz exports).
#include <algorithm>
#include <ctime>

#include "adequations/latency_adequation_multi.hpp"
#include "adequations/unroll.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/napp_v.hpp"
#include "common/printf.hpp"
#include "gencode/applicatifkernel.hpp"
#include "gencode/gen_gui.hpp"
#include "graphs/adequation_graph.hpp"
#include "gui/common/ihmcommon_ctk.hpp"
#include "gui/common/tcltk.hpp"
#include "gui/main/ihm_ctk.hpp"

namespace Ihm_ctk {

namespace {

double processor_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The failure text by which a declined save question ends F7 silently.
const char* const operation_cancelled = "Operation cancelled";

// The save question: "Save as" (or the window closed) runs Save as.
bool ask_save_as(main_window& mw, const std::string& top, main_session& session) {
  const int answer = Ihmcommon_ctk::dialog_create(I18n::transl("Question"),
                                                  I18n::transl("Current application not saved - Save?"), 0,
                                                  {I18n::transl("Save as"), I18n::transl("Cancel")});
  return answer == 0 && save_as_file(mw, top, session);
}

bool m4x_files_on(const main_session& session) { return Tcltk::get_var(session.m4x_files_var).value_or("0") == "1"; }

}  // namespace

// ---------------------------------------------------------------------------
// F7

bool save_unamed_application(main_window& mw, const std::string& top, main_session& session) {
  if (!session.has_changed()) return true;
  return ask_save_as(mw, top, session);
}

void generate_code(main_window& mw, const std::string& top, main_session& session) {
  const auto& graph = session.adequation_result.first;
  if (!graph) {
    print_error(mw, I18n::transl("Do the Adequation first"));
    return;
  }
  try {
    const auto [library, name] = Application::get_main_archi();
    if (Architecture::operator_main_get(library, name).empty()) {
      print_error(mw, "No main operator defined");
      return;
    }
    // An application without a name is saved first; also an unchanged one,
    // which has no name to generate for either.
    if (!mw.file_name && !ask_save_as(mw, top, session)) throw Failure(operation_cancelled);
    if (!mw.file_name) throw Failure(operation_cancelled);
    const std::string file = *mw.file_name;
    Ihmcommon_ctk::text_clean(mw.info_text);
    print_start_message(mw.info_text, I18n::transl("Executive Generation Start"));
    if (m4x_files_on(session)) {
      // Names that cannot go into the generated files are refused before
      // any file is written.
      Gen_gui::check_generation(file, *graph);
      const auto& napp = Application::current().napp_object;
      if (napp) {
        Applicatifkernel::Interactive::generate_applicative_kernel(file, true, napp->get_content());
      } else {
        Applicatifkernel::generate_applicative_kernel(file, true);
      }
    }
    const double t0 = processor_seconds();
    Gen_gui::launch_gencode(file, *graph, mw.gen_chronos, false, mw.gen_operation_macros);
    print_end_message(mw.info_text,
                      Printf::sprintf(I18n::ftransl("Code Generation Done in %g s"), processor_seconds() - t0));
    print_end_message(mw.info_text, I18n::transl("Executive Generation End"));
  } catch (const Message_exception& e) {
    if (e.msg() == operation_cancelled) return;
    print_error(mw, "Error: " + e.msg());
  } catch (const std::exception& e) {
    // Any other failure of the generation is shown too, as what it is:
    // left to the event loop it would reach the standard error alone, and
    // the user would see the generation start and never end.
    print_error(mw, "Error: " + exception_text(e));
  }
}

// ---------------------------------------------------------------------------
// F8 and the viewers

void view_code(main_window& mw, main_session& session) {
  code_close_all(mw);
  // Without a file name there is nothing generated to show (the names
  // would point into the working directory).
  if (!mw.file_name) {
    print_error(mw, I18n::transl("No file name: save the application and generate its macro-executives first"));
    return;
  }
  std::vector<std::string> files;
  try {
    files = Gen_gui::generated_files(*mw.file_name, m4x_files_on(session));
  } catch (const Message_exception& e) {
    print_error(mw, e.msg());
    return;
  }
  // The files that cannot be read are reported together, after the others
  // are shown.
  std::string unread;
  for (const auto& f : files) {
    try {
      view(mw, session, f);
    } catch (const Sys_error& e) {
      unread += (unread.empty() ? "" : "\n") + e.msg();
    }
  }
  if (!unread.empty()) print_error(mw, unread);
}

void view(main_window& mw, main_session& session, const std::string& file) {
  const std::string window = code_view(mw, mw.frame, file);
  set_global_bindings(session, window);
  main_window* m = &mw;
  Tcltk::on_destroy(window, [m, window] { std::erase(m->code_viewers, window); });
  mw.code_viewers.insert(mw.code_viewers.begin(), window);
}

std::string code_view(main_window& mw, const std::string& parent, const std::string& file) {
  // Read first: a file that cannot be read gets no window.
  const std::string content = Ihmcommon_ctk::file_text(file);

  const std::string top = Tcltk::new_child(parent, "code");
  Tcltk::call("toplevel", top);
  Tcltk::call("wm", "title", top, I18n::n8transl("File") + " " + basename(file));
  const std::string bar = Ihmcommon_ctk::frame_create(top);
  Tcltk::call("pack", bar, "-fill", "x");
  const std::string button = Ihmcommon_ctk::menubutton_create(bar, I18n::transl("Window"));
  const std::string menu = Ihmcommon_ctk::menu_create(button, false);
  main_window* m = &mw;
  Tcltk::call(menu, "add", "command", "-label", I18n::transl("Close"), "-accelerator", "Ctrl-W", "-command",
              Tcltk::command(menu, [m, top] { code_close(*m, top); }));
  Tcltk::call(menu, "add", "command", "-label", I18n::transl("Close Others"), "-command",
              Tcltk::command(menu, [m, top] { code_close_others(*m, top); }));
  Tcltk::call(menu, "add", "command", "-label", I18n::transl("Close All"), "-command",
              Tcltk::command(menu, [m] { code_close_all(*m); }));
  Tcltk::bind(top, "<Control-Key-w>", [m, top] { code_close(*m, top); });

  const std::string text = Tcltk::child(top, "text");
  const std::string scroll = Tcltk::child(top, "scroll");
  Tcltk::call("text", text, "-background", Ihmcommon_ctk::background_color, "-yscrollcommand",
              Tcltk::merge({scroll, "set"}));
  Tcltk::call("scrollbar", scroll, "-command", Tcltk::merge({text, "yview"}));
  Tcltk::call("pack", scroll, "-side", "right", "-fill", "y");
  Tcltk::call("pack", text, "-expand", 1, "-fill", "both");
  Tcltk::call(text, "insert", "end", content);
  return top;
}

void code_close(main_window& mw, const std::string& window) {
  std::erase(mw.code_viewers, window);
  Tcltk::destroy(window);
}

void code_close_others(main_window& mw, const std::string& window) {
  for (const auto& w : std::vector(mw.code_viewers))
    if (w != window) code_close(mw, w);
}

void code_close_all(main_window& mw) {
  // Each destruction takes its window off the list: the walk is on a copy.
  for (const auto& w : std::vector(mw.code_viewers)) Tcltk::destroy(w);
  mw.code_viewers.clear();
}

// ---------------------------------------------------------------------------
// Graph operations handed to a display

void generate_application_code(const std::string& file, const adequation_graph& g, bool opn_macro, bool chronos,
                               const stored_result* result) {
  if (!result) throw Failure(I18n::transl("No adequation"));
  Gen_gui::launch_gencode(file, g, chronos, false, opn_macro);
}

void flattened_graph(main_window& mw, const graph_display& display) {
  const auto [napp, main] = Application::get_main_graph();
  Latency_adequation_multi::set_mp_flag();
  std::optional<adequation_graph> g;
  try {
    g = transform(main, mw.info_text);
  } catch (...) {
    if (Unroll::multi_period()) Latency_adequation_multi::clean();
    throw;
  }
  // The temporary groups of the pre-assignment belong to a run: none stays.
  if (Unroll::multi_period()) Latency_adequation_multi::clean();
  display(mw.current_dir, mw.info_text, *g);
}

void adequation_graph_of(main_window& mw, const std::string& top, main_session& session,
                         const graph_display& display) {
  if (!session.adequation_result.first) adequation(mw, top, session);
  // An adequation that stored nothing leaves nothing to show.
  if (const auto& g = session.adequation_result.first) display(mw.current_dir, mw.info_text, *g);
}

void execution_graph(main_window& mw, const std::string& top, main_session& session, const graph_display& display) {
  if (!session.adequation_result.first) adequation(mw, top, session);
  const auto& stored = session.adequation_result.first;
  if (!stored) return;
  adequation_graph g = synchronize(Adequation_spec::copy_graph(*stored));
  Adequation_spec::clean_operations_and_dependences(g);
  display(mw.current_dir, mw.info_text, g);
}

}  // namespace Ihm_ctk
