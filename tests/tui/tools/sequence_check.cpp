// A test tool: the batch program's adequation and generation of one
// application, with the sequence checker that no command of the programs
// runs. The macro files and the report "<base>_check.diag" are written
// beside the application, as the batch program writes its files.
//
//   sequence_check [-libs dir] app.cvn
//
// Status 0 when the three rules hold; 1 when one does not, with the
// verdicts and the report on the standard output; 2 when the application
// cannot be read, scheduled or generated, with the reason on the standard
// error.
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "files/read.hpp"
#include "gencode/gen_gui.hpp"
#include "graphs/adequation_graph.hpp"
#include "tui/tui.hpp"
#include "tool_main.hpp"

namespace {

int check(const std::string& file) {
  Read::update_libraries();
  Application::close();
  std::optional<Adequation_spec::adequation_graph> graph = Read::open_corvane_file(file);
  if (!graph) {
    const Tui::options o;
    graph = Tui::adequation(file, o, Tui::make_drivers()).first;
  }
  std::ostringstream verdicts;
  std::streambuf* const out = std::cout.rdbuf(verdicts.rdbuf());
  try {
    Gen_gui::launch_gencode(file, *graph, false, true, false);
  } catch (...) {
    std::cout.rdbuf(out);
    throw;
  }
  std::cout.rdbuf(out);
  if (verdicts.str().find("false") == std::string::npos) return 0;
  std::cout << verdicts.str() << "\n"
            << std::ifstream(Tui::chop_extension(file) + "_check.diag").rdbuf();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::string> file = Tool_main::file_argument(argc, argv, "sequence_check [-libs dir] app.cvn");
  if (!file) return 2;
  return Tool_main::run(argv[0], 2, [&] { return check(*file); });
}
