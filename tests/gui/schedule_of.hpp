// The adequation of an application file as the batch program runs it, for
// GUI tests that show or export real schedules; the resources of the
// schedules the tests build.
#pragma once

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "adequations/adequation_core.hpp"
#include "adequations/assignment.hpp"
#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/types.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "files/read.hpp"
#include "gencode/tmap.hpp"
#include "tui/tui.hpp"

namespace Gui_test {

// An operator of the given name, as a chart's resource.
inline Types::operator_class schedule_operator(const std::string& name) {
  auto r = std::make_shared<Types::operator_reference>();
  r->name = name;
  return Types::Operator{r};
}

// An empty application, as the batch program has before each input.
inline void fresh_application() {
  Tmap::init();
  Definition::init();
  Algorithm::init();
  Assignment::init();
  Application::close();
  CodeManager::clear();
}

// The adequation of the file, read into a fresh application: the scheduled
// graph and the state of the run.
inline std::pair<Adequation_spec::adequation_graph, Adequation_core::adequation_state> schedule_of(
    const std::string& file) {
  fresh_application();
  Read::open_corvane_file(file);
  // The warnings of the random applications' unused outputs are expected.
  std::ostringstream warnings;
  auto* old = std::cout.rdbuf(warnings.rdbuf());
  try {
    auto result = Tui::adequation(file, Tui::options{}, Tui::make_drivers());
    std::cout.rdbuf(old);
    return result;
  } catch (...) {
    std::cout.rdbuf(old);
    throw;
  }
}

}  // namespace Gui_test
