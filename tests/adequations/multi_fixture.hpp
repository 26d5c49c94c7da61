// Runs of multi-period applications read from .cvn text: the text is read,
// converted with the multi-period flag set, unrolled and pre-assigned.
#pragma once

#include <memory>
#include <string>

#include "adequations/latency_adequation_multi.hpp"
#include "adequations/unroll.hpp"
#include "common/napp_v.hpp"
#include "files/coord_mgr.hpp"
#include "files/cvn_fixture.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "graphs/toadeq.hpp"
#include "graphs/transform.hpp"

namespace Multi_fixture {

class Test : public Cvn_fixture::Defmodel_test {
 protected:
  // The graph the driver receives.
  Adequation_spec::adequation_graph load(const std::string& text) {
    dir = Cvn_fixture::scratch("multi_run");
    Cvn_fixture::write_file(dir + "/app.cvn", text);
    EXPECT_FALSE(Read::open_corvane_file(dir + "/app.cvn"));
    napp = Fromalgo::convert_application(Application::current(), coords);
    Application::current().napp_object = napp;
    Latency_adequation_multi::set_mp_flag();
    EXPECT_TRUE(Unroll::multi_period());
    Adequation_spec::adequation_graph g =
        Toadeq::convert_graph(Transform::transform(Napp_v::get_entry_point_or_fail(*napp)));
    Unroll::unroll_graph(g);
    Latency_adequation_multi::init_multi_periodic(g);
    return g;
  }
  void TearDown() override {
    Unroll::multi_period() = false;
    Cvn_fixture::Defmodel_test::TearDown();
  }

  std::string dir;
  Coord_mgr::coords_manager coords = Coord_mgr::create();
  std::shared_ptr<Napp_v::t> napp;
};

}  // namespace Multi_fixture
