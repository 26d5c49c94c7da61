// The start and end of a test tool that runs the programs' units: the
// units initialised in the order of their layers, the tool's work run with
// any failure said on the standard error (status `failed` then), and the
// application let go, so that the leak check at exit sees only what the
// run itself may have lost.
#pragma once

#include <exception>
#include <iostream>

#include "adequations/assignment.hpp"
#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/definition.hpp"
#include "common/i18n.hpp"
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

}  // namespace Tool_main
