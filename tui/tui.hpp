// corvane-tui, the batch program: for each application file named on its
// command line, load it, compute its adequation when the file holds none,
// save the application with the result under a new name and, on request,
// generate the macro-executives.
//
// The input files are handled last first, each read into an empty
// application; the first failure ends the whole program. Warnings and the
// consistency texts of the definitions go to the standard output, progress
// ("Computing adequation") and timings to the standard error; a failure is
// reported on the standard error as "Fatal error: exception Name(args)"
// after the standard output is flushed, and the program ends with status 2.
// The program's own checks fail with a message beginning with a line feed
// and "ERROR: ".
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adequations/adequation_core.hpp"
#include "adequations/latency_adequation.hpp"
#include "adequations/latency_adequation_multi.hpp"
#include "common/cmdline.hpp"
#include "graphs/adequation_graph.hpp"

namespace Tui {

using Adequation_core::adequation_state;
using Adequation_spec::adequation_graph;

// The options of a run, set by the command line only.
class options {
 public:
  // The output file; "" for the default name beside each input.
  const std::string& output_file() const { return output_file_; }
  bool genexec() const { return genexec_; }
  bool genexec_opns() const { return genexec_opns_; }
  bool genexec_chrono() const { return genexec_chrono_; }
  bool adequation_time() const { return adequation_time_; }
  bool store_bing() const { return store_bing_; }

  // The option table of the command line: -o, -genexec, -operations,
  // -chrono, -v, -libs, -time, -bing, each acting on this object (or, for
  // -v and -libs, through `version` and `add_library_directory`).
  std::vector<Cmdline::option> table();

 private:
  std::string output_file_;
  bool genexec_ = false;
  bool genexec_opns_ = false;
  bool genexec_chrono_ = false;
  bool adequation_time_ = false;
  bool store_bing_ = false;
};

// The adequation drivers of the program, built once over progress
// callbacks that do nothing.
struct drivers {
  Latency_adequation::Make mono;
  Latency_adequation_multi::Make_multi multi;
};
drivers make_drivers();

// What a run leaves: the adequation graph (none when the file held no
// result and no adequation ran) and the state of the adequation computed in
// the run (none when the graph was read from the file).
using run_result = std::pair<std::optional<adequation_graph>, std::optional<adequation_state>>;

// ---------------------------------------------------------------------------
// Command line

// The usage message: the version text and the program's purpose, followed
// by "Usage: corvane-tui [options] in_file" and "Options:".
std::string usage_message();
// The usage listing of the option table under that message.
std::string usage(options& o);
// -v: writes the version text on the standard output.
void version();
// -libs: puts the directory first in the reader's library directories,
// unless it is there already. The directory is not checked here.
void add_library_directory(const std::string& directory);

// The name without the extension of its last path component (from that
// component's last dot); the whole name when the component has no dot.
std::string chop_extension(const std::string& name);
// The output name for an input: -o when given, else the input without its
// extension followed by "_adeq.cvn".
std::string output_name(const std::string& input, const options& o);

// The whole program: start-up, command line, one `per_file` step per
// input. Returns the exit status (0, or 2 after a command-line error or a
// failure; text that could not be written on the standard output is a
// failure "Sys_error(\"standard output: <reason>\")").
int main(int argc, char** argv);

// One input: the library directories scanned again, the output name, the
// input checked for existence ("File <name> doesn't exist.\n"), `process`.
void per_file(const std::string& input, const options& o, const drivers& d);

// ---------------------------------------------------------------------------
// Batch run of one application

// Raises the Failure "\nERROR: " followed by the message.
[[noreturn]] void error_msg(const std::string& message);

// Reads the input into an empty application, checks its user-code file,
// computes the adequation when the file holds no result, saves the
// application with the result to the output, and generates the
// macro-executives with -genexec. A result read from the input is saved
// with the application as well.
void process(const std::string& input, const std::string& output, const options& o, const drivers& d);

// Conversion into the definition model, checks, flattening, conversion into
// the adequation graph, warnings, the dump with -bing, and the heuristic.
std::pair<adequation_graph, adequation_state> adequation(const std::string& input, const options& o,
                                                         const drivers& d);

// The application macro files and the macro-executives, in the directory
// of the input.
void generate_executive(const std::string& input, const adequation_graph& g, const options& o,
                        const std::optional<adequation_state>& state);

// The name of the graph dump: the input without its extension, ".bing"
// appended.
std::string inputfn_to_bingfn(const std::string& input);

// The processor time of the program, in seconds.
double processor_time();

}  // namespace Tui
