// GUI tests over an application: the current application starts and ends
// empty, an application is read from .cvn text as the program reads its
// files, and its adequation graph is built for the drivers, so that a
// window can be tried on what a real run gives it.
#pragma once

#include <memory>
#include <string>

#include "adequations/latency_adequation.hpp"
#include "common/napp_v.hpp"
#include "files/coord_mgr.hpp"
#include "files/cvn_fixture.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"
#include "gui_fixture.hpp"

namespace Gui_test {

class Application_fixture : public Gui_fixture {
 protected:
  void SetUp() override {
    Gui_fixture::SetUp();
    Cvn_fixture::reset();
    Definition::init();
    Algorithm::init();
    CodeManager::clear();
  }
  void TearDown() override {
    CodeManager::clear();
    Cvn_fixture::reset();
    Gui_fixture::TearDown();
  }

  // Makes the application of the text current, read from a scratch file.
  void read(const std::string& text) {
    const std::string dir = Cvn_fixture::scratch("gui_application");
    Cvn_fixture::write_file(dir + "/app.cvn", text);
    Cvn_fixture::reset_application();
    ASSERT_FALSE(Read::open_corvane_file(dir + "/app.cvn"));
  }

  // The adequation graph of the current application: converted, flattened
  // and converted again, as a run gives it to the driver.
  Adequation_spec::adequation_graph graph() {
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    napp_ = Fromalgo::convert_application(Application::current(), coords);
    return Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*napp_)));
  }

  // The text of the example application, with `line` (a whole line, its
  // line feed included) taken out when given.
  static std::string example(const std::string& name, const std::string& line = "") {
    std::string text = Cvn_fixture::read_file(std::string(CORVANE_SOURCE_DIR) + "/examples/" + name);
    if (!line.empty()) {
      const auto at = text.find(line);
      EXPECT_NE(at, std::string::npos) << line;
      if (at != std::string::npos) text.erase(at, line.size());
    }
    return text;
  }

 private:
  std::shared_ptr<Napp_v::t> napp_;
};

}  // namespace Gui_test
