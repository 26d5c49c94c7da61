// A test tool: the code generation of an application saved with its
// adequation result, by the calls the interactive program makes when the
// file is opened and Code > Generate Macros Executive(s) (F7) is chosen:
// the file read with its result, the definition model built from it and the
// user code beside it read into it; then the application macro files (with
// -m4x, as the option "Generate m4x Files" does), and the macro-executives
// generated from the result read. The files are written beside the
// application, as the program writes them.
//
//   regenerate [-libs dir] [-operations] [-chrono] [-m4x] app.cvn
//
// Status 0 when the files are written; 2, with the reason on the standard
// error, when the application cannot be read or has no result, or the
// generation fails.
#include <exception>
#include <iostream>
#include <string>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "gencode/applicatifkernel.hpp"
#include "gencode/gen_gui.hpp"
#include "graphs/adequation_graph.hpp"
#include "tool_main.hpp"

namespace {

struct options {
  std::string file;
  bool operations = false, chrono = false, m4x = false;
};

int regenerate(const options& o) {
  Read::update_libraries();
  Application::close();
  const std::optional<Adequation_spec::adequation_graph> graph = Read::open_corvane_file(o.file);
  Application::application& app = Application::current();
  Coord_mgr::coords_manager coords = Coord_mgr::create();
  app.napp_object = Fromalgo::convert_application(app, coords);
  if (const auto codes = Applicatifkernel::open_cvc_file(o.file))
    Applicatifkernel::Interactive::set_user_code(*codes, app.napp_object->get_content());
  if (!graph) {
    std::cerr << "Do the Adequation first\n";
    return 2;
  }
  const auto [library, name] = Application::get_main_archi();
  if (Architecture::operator_main_get(library, name).empty()) {
    std::cerr << "No main operator defined\n";
    return 2;
  }
  if (o.m4x) {
    Gen_gui::check_generation(o.file, *graph);
    Applicatifkernel::Interactive::generate_applicative_kernel(o.file, true, app.napp_object->get_content());
  }
  Gen_gui::launch_gencode(o.file, *graph, o.chrono, false, o.operations);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-libs" && i + 1 < argc)
      Read::add_library_directory(argv[++i]);
    else if (a == "-operations")
      o.operations = true;
    else if (a == "-chrono")
      o.chrono = true;
    else if (a == "-m4x")
      o.m4x = true;
    else
      o.file = a;
  }
  if (o.file.empty()) {
    std::cerr << "usage: regenerate [-libs dir] [-operations] [-chrono] [-m4x] app.cvn\n";
    return 2;
  }
  return Tool_main::run(argv[0], 2, [&] { return regenerate(o); });
}
