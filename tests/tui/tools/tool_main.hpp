// The start and end of a test tool that runs the programs' units: the
// units initialised in the order of their layers, the tool's work run with
// any failure said on the standard error (status `failed` then), and the
// application let go, so that the leak check at exit sees only what the
// run itself may have lost.
#pragma once

#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "adequations/assignment.hpp"
#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/definition.hpp"
#include "common/i18n.hpp"
#include "files/read.hpp"
#include "gencode/tmap.hpp"

namespace Tool_main {

template <class Work>
int run(const char* argv0, int failed, Work work) {
  int status = failed;
  try {
    I18n::init(argv0);
    Tmap::init();
    Definition::init();
    Algorithm::init();
    Assignment::init();
    status = work();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
  }
  Application::close();
  return status;
}

// The file of a command line `[-libs dir] file`, each directory named by
// -libs added to the libraries' on the way; none, with the usage on the
// standard error, for a line without a file.
inline std::optional<std::string> file_argument(int argc, char** argv, const char* usage) {
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-libs" && i + 1 < argc)
      Read::add_library_directory(argv[++i]);
    else
      file = a;
  }
  if (file.empty()) {
    std::cerr << "usage: " << usage << "\n";
    return std::nullopt;
  }
  return file;
}

}  // namespace Tool_main
