#include "tui/tui.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "adequations/assignment.hpp"
#include "adequations/unroll.hpp"
#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/basic.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/i18n.hpp"
#include "common/napp_v.hpp"
#include "common/utils.hpp"
#include "common/version.hpp"
#include "files/coord_mgr.hpp"
#include "files/data_size_check.hpp"
#include "files/error.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "gencode/applicatifkernel.hpp"
#include "gencode/gen_gui.hpp"
#include "gencode/tmap.hpp"
#include "graphs/schedule.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "tui/graph_dump.hpp"

namespace Tui {

namespace {

// The user-code file beside the application: same directory and base name,
// extension ".cvc".
std::string cvc_file_name(const std::string& input) { return chop_extension(input) + ".cvc"; }

bool exists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(name), ec);
}

// What a refused saved result asks of the user here: this program runs no
// adequation on a file that holds a result (it saves the result again).
const char* const remake_advice =
    "corvane-tui launches no adequation on a file that holds a result: remove the result from the file (the "
    "lines from \"#Schedules:\" on) and run corvane-tui on it again.";

// Empties the current application and what reading and converting one
// leave behind, so that each input is read as the only one.
void empty_application() {
  Application::close();
  CodeManager::clear();
  Version::old_file_format() = false;
}

// ---------------------------------------------------------------------------
// Steps of a run served by other units.

// Parses the user-code file beside the application, when there is one: a
// syntax error ends the run, and its codes go to the application's
// definitions, so that the generated "_cvc.m4x" carries them.
void load_user_code_file(const std::string& input) {
  if (!exists(cvc_file_name(input))) return;
  if (const auto codes = Applicatifkernel::open_cvc_file(input)) Applicatifkernel::set_user_code(*codes);
}

// Unrolls the graph of a multi-period application over its hyper-period
// and pre-assigns its operations to operators. The temporary groups stay in
// the application model (they are never written).
void prepare_multi_period(adequation_graph& g) {
  Unroll::unroll_graph(g);
  Latency_adequation_multi::init_multi_periodic(g);
}

// Writes the application macro files (".m4x" when absent, "_cvc.m4x"
// always) in the directory of the application.
void generate_applicative_kernel(const std::string& input) {
  Applicatifkernel::generate_applicative_kernel(input, true);
}

// Why the standard output could not be written, the first time it failed
// (0 while it has not). The standard library drops what it could not write
// and keeps no reason, so the reason is taken when a flush fails.
int standard_output_error = 0;

void note_standard_output_error(int err) {
  if ((!std::cout || std::ferror(stdout) != 0) && standard_output_error == 0)
    standard_output_error = err != 0 ? err : EIO;
}

// Flushes the standard output, noting why it failed.
void flush_standard_output() {
  errno = 0;
  std::cout.flush();
  note_standard_output_error(errno);
}

// Text that could not be written on the standard output (a full disk, a
// closed pipe) makes the run a failure, not a success.
void check_standard_output() {
  flush_standard_output();
  if (standard_output_error != 0)
    throw Sys_error(std::string("standard output: ") + std::strerror(standard_output_error));
}

// The data-size check of the definition model: its reports, printed, are
// the text of the run's failure.
void check_data_sizes(Napp_v::t& napp) {
  try {
    Data_size_check::check_sizes_of_application(napp);
  } catch (const Error::Corvane_error& e) {
    error_msg(e.message());
  }
}

// The output file named by -o may be reached through a link of the user's
// own; the default one, a name the program makes beside the input, replaces
// any link found there.
Basic::link_policy output_links(const options& o) {
  return o.output_file().empty() ? Basic::link_policy::replace : Basic::link_policy::follow_own;
}

}  // namespace

// ---------------------------------------------------------------------------
// Command line

std::vector<Cmdline::option> options::table() {
  using Cmdline::flag;
  using Cmdline::with_argument;
  return {
      with_argument("-o", [this](const std::string& f) { output_file_ = f; },
                    "file Specify the output file (default output is <in_file_base>_adeq.cvn)"),
      flag("-genexec", [this] { genexec_ = true; }, " Generate executive (in in_file directory)"),
      flag("-operations", [this] { genexec_opns_ = true; }, " Generate executive with operation macros"),
      flag("-chrono", [this] { genexec_chrono_ = true; }, " Generate executive with chronos"),
      flag("-v", [] { version(); }, " Corvane version"),
      with_argument("-libs", [](const std::string& d) { add_library_directory(d); },
                    "directory Specify the libraries directory"),
      flag("-time", [this] { adequation_time_ = true; }, " Display the adequation computational time"),
      flag("-bing", [this] { store_bing_ = true; },
           " Store flattened graph to disk in binary format (for debug purpose)"),
  };
}

drivers make_drivers() {
  return drivers{Latency_adequation::Make(Latency_adequation::silent_progress_box()),
                 Latency_adequation_multi::Make_multi(Latency_adequation::silent_progress_box())};
}

std::string usage_message() {
  return Basic::about() + "\nThis command loads a Corvane application, performs its adequation,\n" +
         "saves its result and optionally generates executive.\n" + "\nUsage: corvane-tui [options] in_file\nOptions:";
}

std::string usage(options& o) { return Cmdline::usage(o.table(), usage_message()); }

void version() {
  std::cout << Basic::about();
  flush_standard_output();
}

void add_library_directory(const std::string& directory) { Read::add_library_directory(directory); }

std::string chop_extension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t component = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < component) return name;
  return name.substr(0, dot);
}

std::string output_name(const std::string& input, const options& o) {
  if (!o.output_file().empty()) return o.output_file();
  return chop_extension(input) + "_adeq.cvn";
}

void per_file(const std::string& input, const options& o, const drivers& d) {
  Read::update_libraries();
  const std::string output = output_name(input, o);
  if (!exists(input)) error_msg("File " + input + " doesn't exist.\n");
  process(input, output, o, d);
}

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  // The architecture references of a routed application point at one
  // another: emptying the application at the end releases them.
  struct closer {
    ~closer() {
      try {
        empty_application();
      } catch (...) {
      }
    }
  } at_exit;
  try {
    // An interrupted save leaves the old file and no temporary.
    Basic::remove_temporaries_on_signals();
    // Start-up, in the order of the units' layers.
    I18n::init(argc > 0 ? argv[0] : "corvane-tui");
    Read::remake_advice() = remake_advice;
    Tmap::init();
    Definition::init();
    Algorithm::init();
    Assignment::init();
    options o;
    const drivers d = make_drivers();

    std::vector<std::string> inputs;  // the last one of the command line first
    const std::optional<int> status = Cmdline::parse_or_status(
        args, o.table(), [&inputs](const std::string& f) { inputs.insert(inputs.begin(), f); }, usage_message(),
        std::cout, std::cerr);
    // The listing of -help was flushed last: why it failed, if it did.
    note_standard_output_error(errno);
    if (status) {
      if (*status == 0) check_standard_output();
      return *status;
    }
    if (inputs.empty()) {
      std::cerr << usage(o);
      check_standard_output();
      return 0;
    }
    for (const std::string& input : inputs) per_file(input, o, d);
    check_standard_output();
    return 0;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << Utils::shorten_long_names("Fatal error: exception " + exception_render(e)) << "\n";
    // A failure whose arguments do not say what is wrong (the semantic
    // errors of a file, an operation that cannot run) says it on the lines
    // after.
    const auto* x = dynamic_cast<const Exception*>(&e);
    if (x != nullptr && dynamic_cast<const Message_exception*>(x) == nullptr) {
      std::string text = x->message();
      if (text != x->render() && !text.empty()) {
        if (text.back() != '\n') text += '\n';
        std::cerr << Utils::shorten_long_names(text);
      }
    }
  } catch (...) {
    std::cout.flush();
    std::cerr << "Fatal error: exception _\n";
  }
  std::cerr.flush();
  return 2;
}

// ---------------------------------------------------------------------------
// Batch run of one application

void error_msg(const std::string& message) { throw Failure("\nERROR: " + message); }

double processor_time() {
  timespec t{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string inputfn_to_bingfn(const std::string& input) { return chop_extension(input) + ".bing"; }

void process(const std::string& input, const std::string& output, const options& o, const drivers& d) {
  // The generated files are named after the input's base name: without an
  // extension there is none, and the run stops before it writes anything.
  if (o.genexec() && chop_extension(input) == input)
    error_msg("The application file " + input +
              " has no extension: the generated files are named after the name before it; give the file one "
              "(such as .cvn).");
  empty_application();
  std::optional<adequation_graph> read = Read::open_corvane_file(input);

  load_user_code_file(input);

  run_result result;
  if (!read) {
    auto [g, s] = adequation(input, o, d);
    result.first = std::move(g);
    result.second = std::move(s);
    Write::application_save(output, true, &*result.first, &result.second->schedules, output_links(o));
  } else {
    // A result read from the file is saved again with the application.
    result.first = std::move(read);
    const Schedule::scheduler schedules = Schedule::schedules_of_result(*result.first);
    Write::application_save(output, true, &*result.first, &schedules, output_links(o));
  }

  if (o.genexec()) generate_executive(input, *result.first, o, result.second);
}

std::pair<adequation_graph, adequation_state> adequation(const std::string& input, const options& o,
                                                         const drivers& d) {
  const Application::main_strings algo = Application::algo_main_get_strings();
  if (algo.library.empty() && algo.name.empty()) error_msg("No main algorithm defined");
  const auto [archi_library, archi_name] = Application::get_main_archi();
  if (archi_library.empty() && archi_name.empty()) error_msg("No main architecture defined");

  Coord_mgr::coords_manager coords = Coord_mgr::create();
  Application::application& app = Application::current();
  app.napp_object = Fromalgo::convert_application(app, coords);
  Napp_v::t& napp = *app.napp_object;

  Latency_adequation_multi::set_mp_flag();

  const std::string consistency = Napp_v::fold_def(
      [](Definition::definition& def, std::string acc) { return acc + Definition::consistency_check(def); }, napp,
      std::string());
  if (!consistency.empty()) std::cout << consistency << "\n";

  // The data sizes of the dependences, as the interactive adequation checks
  // them: sizes that do not fit end the run before the flattening. The
  // check knows no periods: a multi-period application joins ports of
  // different sizes across periods, which the unrolling matches, so it is
  // checked for mono-period applications only.
  if (!Unroll::multi_period()) check_data_sizes(napp);

  // The flat graph is only the way to the adequation graph: it goes away
  // before the heuristic runs, which needs the memory more.
  double transformation_time = 0;
  adequation_graph g = [&napp, &transformation_time] {
    const double t0 = processor_time();
    const Transform::flat_graph flat = Transform::transform(Napp_v::get_entry_point_or_fail(napp));
    transformation_time = processor_time() - t0;
    return Toadeq::convert_graph(flat);
  }();

  if (Unroll::multi_period()) prepare_multi_period(g);

  const std::vector<std::string> warnings = Toadeq::consistency_check(g);
  std::string joined;
  for (std::size_t i = 0; i < warnings.size(); ++i) joined += (i > 0 ? "\n\n" : "") + warnings[i];
  if (!joined.empty()) std::cout << "WARNING;\n" << joined << "\n";
  flush_standard_output();

  if (o.store_bing()) Graph_dump::write(inputfn_to_bingfn(input), g);

  const double t1 = processor_time();
  std::cerr << "Computing adequation\n";
  std::cerr.flush();
  auto [scheduled, state] =
      Unroll::multi_period() ? d.multi.adequation(std::move(g)) : d.mono.adequation(std::move(g));
  const double t2 = processor_time();
  if (o.adequation_time()) {
    std::cerr << "Transformation took " << Utils::string_of_duration(transformation_time) << "\n";
    std::cerr << "Adequation took " << Utils::string_of_duration(t2 - t1) << "\n";
    std::cerr.flush();
  }
  return {std::move(scheduled), std::move(state)};
}

void generate_executive(const std::string& input, const adequation_graph& g, const options& o,
                        const std::optional<adequation_state>& state) {
  const auto [library, name] = Application::get_main_archi();
  if (Architecture::operator_main_get(library, name).empty()) error_msg("No main operator defined");
  const double t0 = processor_time();
  // Names that cannot go into the generated files are refused before any
  // file is written.
  Gen_gui::check_generation(input, g);
  // The application macro files are written even when no adequation follows.
  generate_applicative_kernel(input);
  if (!state) error_msg("No adequation");
  Gen_gui::launch_gencode(input, g, o.genexec_chrono(), false, o.genexec_opns());
  if (o.adequation_time()) {
    std::cerr << "Code Generation took " << Utils::string_of_duration(processor_time() - t0) << "\n";
    std::cerr.flush();
  }
}

}  // namespace Tui
