// The data-size check: the sizes of the two ends of every dependence, in
// the environment of each call, reported per definition.
#include "files/data_size_check.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application/application.hpp"
#include "common/defmodel_fixture.hpp"
#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "common/reference.hpp"
#include "common/symbolic.hpp"
#include "common/utils.hpp"
#include "files/error.hpp"

namespace {

using Basictypes::vertex;
using Defmodel_fixture::tree;
using Definition::definition;
using Nport::nport_class;
using Nport::nport_dir;
using Symbolic::expression;

class string_printer : public Error::err_printer {
 public:
  void clear_screen() override { text.clear(); }
  void print(const std::string& s) override { text += s; }
  std::string text;
};

class Data_size_check_test : public ::testing::Test {
 protected:
  void SetUp() override { Error::clear_all(); }
  void TearDown() override {
    Error::clear_all();
    Application::current().napp_object = nullptr;
  }

  // The port of that name of d (any direction) gets the size.
  static void size(definition& d, const std::string& port, const expression& e) {
    tree::find(d, port, {nport_dir::In, nport_dir::Out, nport_dir::InOut})->size = e;
  }
  static expression num(double x) { return Symbolic::Float{x}; }

  // The application of the tree's definitions with `main` called with the
  // arguments.
  std::shared_ptr<Napp_v::t> app(const tree& t, definition& main, std::vector<expression> args = {}) {
    napp = Napp_v::create();
    for (const auto& d : t.defs) Napp_v::add_def(d, *napp);
    Napp_v::set_as_main(main, std::move(args), *napp);
    return napp;
  }

  // The reports of the check as the main window prints them; "" when the
  // check passes.
  std::string check() const {
    string_printer p;
    try {
      Data_size_check::check_sizes_of_application(*napp);
    } catch (const Error::Corvane_error& e) {
      Error::print_all(p, e.reports());
    }
    EXPECT_FALSE(Error::errors_ocurred());
    return p.text;
  }

  std::shared_ptr<Napp_v::t> napp;
};

const std::string headline = "The following errors occured while checking definition '";

// One dependence a.o -> b.i between two references of atomic definitions.
TEST_F(Data_size_check_test, OneDependence) {
  const struct {
    double source, source_factor, destination, destination_factor;
    std::string message;
  } cases[] = {
      {4, 1, 2, 2, ""},
      {2, 1, 2, 4, ""},  // a diffusion
      {2, 2, 4, 1, ""},
      {3, 1, 2, 1, "Connected ports must have sizes multiple of one another."},
      {2, 3, 2, 2,
       "Port a.o of size 2 * 3 would be connected to port b.i of size 2 * 2. Destination port receive too much data."},
      {8, 1, 4, 1,
       "Port a.o of size 8 * 1 would be connected to port b.i of size 4 * 1. Destination port receive too much data."},
      {2, 1, 4, 1,
       "Port a.o of size 2 * 1 would be connected to port b.i of size 4 * 1. If you intended to perform diffusion "
       "then please change your application so that the natural size of the ports on each end of this dependence "
       "be the same"},
      {2, 1, 4, 3,
       "Port a.o of size 2 * 1 would be connected to port b.i of size 4 * 3. If you intended to perform diffusion "
       "then please change your application so that the natural size of the ports on each end of this dependence "
       "be the same"},
      // A natural size of 0 is reported, not divided by.
      {0, 1, 2, 1, "Port a.o of size 0 * 1 cannot be connected: connected ports must have sizes greater than 0."},
      {2, 1, 0, 3, "Port b.i of size 0 * 3 cannot be connected: connected ports must have sizes greater than 0."},
      {0, 2, 0, 1, "Port a.o of size 0 * 2 cannot be connected: connected ports must have sizes greater than 0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    tree t;
    auto& f = t.def("f", Definition::Function{}, {}, {"o"});
    auto& g = t.def("g", Definition::Function{}, {"i"});
    auto& top = t.def("top", Definition::Function{});
    size(f, "o", num(c.source));
    size(g, "i", num(c.destination));
    const vertex a = t.ref(top, "a", f);
    const vertex b = t.ref(top, "b", g);
    Reference::set_rep_fact(num(c.source_factor), a);
    Reference::set_rep_fact(num(c.destination_factor), b);
    t.link(top, a, "o", b, "i");
    app(t, top);
    EXPECT_EQ(check(), c.message.empty() ? "" : headline + "top':\n\nError #1 " + c.message + "\n\n");
  }
}

// The definition's own ports (factor 1, named alone), iterate ports (the
// natural size alone), precedence ports (never reported) and several
// refusals in one report, numbered in the order of the body's edges.
TEST_F(Data_size_check_test, OwnPortsIteratePortsAndPrecedences) {
  tree t;
  auto& f = t.def("f", Definition::Function{}, {"i"}, {"o"});
  auto& g = t.def("g", Definition::Function{}, {"i"});
  auto& top = t.def("main", Definition::Function{}, {"x"}, {"y", "z"}, {}, "lib");
  size(f, "i", num(2));
  size(f, "o", num(2));
  size(g, "i", num(3));
  size(top, "x", num(2));
  size(top, "y", num(1));
  size(top, "z", num(5));
  const vertex r = t.ref(top, "r", f);
  Reference::set_rep_fact(num(3), r);
  t.link(top, r, "o", r, "i", nport_class::Iterate);  // both ports of f become iterate ports
  const vertex q = t.ref(top, "q", g);
  t.link(top, t.in(top), "x", r, "i");                // 2 into 2: fine
  t.link(top, r, "o", t.out(top), "y");               // 2 into 1 * 1: too much
  t.link(top, t.in(top), "x", q, "i");                // 2 and 3
  t.link(top, t.in(top), "x", q, "precedence_in");    // a precedence port: never reported
  t.link(top, r, "precedence_out", t.out(top), "z");  // the same
  app(t, top);
  EXPECT_EQ(check(), headline + "lib/main':\n\n"
                                "Error #1 Port r.o of size 2 would be connected to port y of size 1 * 1. Destination "
                                "port receive too much data.\n"
                                "Error #2 Connected ports must have sizes multiple of one another.\n\n");
}

// Each call enters its definition with its own argument values; the first
// definition with refusals, depth first, ends the check; abstract
// references are not entered.
TEST_F(Data_size_check_test, WalkOverTheCalls) {
  tree t;
  auto& h = t.def("h", Definition::Function{}, {"i"});
  size(h, "i", num(3));
  auto& g = t.def("g", Definition::Function{}, {"x"}, {}, {"n"});
  size(g, "x", Symbolic::Var{"n"});
  t.link(g, t.in(g), "x", t.ref(g, "k", h), "i");
  auto& bad = t.def("bad", Definition::Function{}, {"x"});
  size(bad, "x", num(5));
  t.link(bad, t.in(bad), "x", t.ref(bad, "k", h), "i");
  auto& top = t.def("top", Definition::Function{});

  const vertex g3 = t.ref(top, "g3", g);
  Reference::set_args({num(3)}, g3);
  const vertex g2 = t.ref(top, "g2", g);
  Reference::set_args({num(2)}, g2);
  const vertex later = t.ref(top, "later", bad);
  app(t, top);
  const std::string g_report =
      headline + "g':\n\nError #1 Connected ports must have sizes multiple of one another.\n\n";
  const std::string bad_report =
      headline + "bad':\n\nError #1 Connected ports must have sizes multiple of one another.\n\n";
  // g called with 3 passes; with 2, its report ends the check before bad.
  EXPECT_EQ(check(), g_report);
  Reference::set_abstract(g2);
  EXPECT_EQ(check(), bad_report);
  Reference::set_abstract(later);
  EXPECT_EQ(check(), "");

  // A refusal of the calling definition comes before those of the called
  // ones.
  auto& k = t.def("k", Definition::Function{}, {}, {"o"});
  size(k, "o", num(7));
  Reference::unset_abstract(g2);
  t.link(top, t.ref(top, "kk", k), "o", g3, "x");
  EXPECT_EQ(check(), headline + "top':\n\nError #1 Connected ports must have sizes multiple of one another.\n\n");
}

TEST_F(Data_size_check_test, NothingToCheck) {
  // No definition model, or no main reference.
  Application::current().napp_object = nullptr;
  EXPECT_NO_THROW(Data_size_check::check_sizes_of_application());
  tree t;
  t.def("f", Definition::Function{});
  napp = Napp_v::create();
  for (const auto& d : t.defs) Napp_v::add_def(d, *napp);
  Application::current().napp_object = napp;
  EXPECT_NO_THROW(Data_size_check::check_sizes_of_application());
  EXPECT_EQ(check(), "");
}

// A size that cannot be evaluated ends the check with its own failure, and
// what the check registered before does not stay in the registry.
TEST_F(Data_size_check_test, EvaluationFailures) {
  tree t;
  auto& f = t.def("f", Definition::Function{}, {}, {"o"});
  auto& g = t.def("g", Definition::Function{}, {"i"});
  auto& top = t.def("top", Definition::Function{}, {"x"});
  size(f, "o", num(3));
  size(g, "i", num(2));
  size(top, "x", Symbolic::Var{"m"});
  const vertex a = t.ref(top, "a", f);
  const vertex b = t.ref(top, "b", g);
  t.link(top, a, "o", b, "i");               // refused first
  t.link(top, t.in(top), "x", t.ref(top, "c", g), "i");  // then m has no value
  app(t, top);
  EXPECT_EQ(Defmodel_fixture::failure_text([&] { Data_size_check::check_sizes_of_application(*napp); }),
            "Failure: Unbound parameter top#m");
  EXPECT_FALSE(Error::errors_ocurred());

  // A virtual size out of the integer range.
  size(top, "x", num(1));
  size(f, "o", num(4611686018427387903.0 / 2));
  size(g, "i", num(1));
  Reference::set_rep_fact(num(4), a);
  EXPECT_THROW(Data_size_check::check_sizes_of_application(*napp), Utils::Math::Integer_overflow);
  EXPECT_FALSE(Error::errors_ocurred());
}

TEST_F(Data_size_check_test, SizesAndTexts) {
  tree t;
  auto& f = t.def("f", Definition::Function{}, {"i"}, {"o"}, {"n"});
  auto& top = t.def("top", Definition::Function{}, {"x"}, {}, {"m"});
  size(f, "i", Symbolic::Var{"n"});
  size(top, "x", Symbolic::Var{"m"});
  const vertex r = t.ref(top, "r", f);
  Reference::set_args({num(4)}, r);
  Reference::set_rep_fact(Symbolic::Var{"m"}, r);
  const auto i = tree::find(f, "i", {nport_dir::In});
  const auto x = tree::find(top, "x", {nport_dir::In});
  app(t, top, {num(3)});
  const Env::env env = Env::enter_ref(Env::empty(), *Napp_v::get_entry_point(*napp));
  EXPECT_EQ(Data_size_check::get_natural_port_size(env, r, i), 4);
  EXPECT_EQ(Data_size_check::get_virtual_port_size(env, r, i), 12);
  EXPECT_EQ(Data_size_check::string_size_of_port(env, r, i), "4 * 3");
  EXPECT_EQ(Data_size_check::string_of_port(r, i), "r.i");
  EXPECT_EQ(Data_size_check::get_natural_port_size(env, t.in(top), x), 3);
  EXPECT_EQ(Data_size_check::get_virtual_port_size(env, t.in(top), x), 3);
  EXPECT_EQ(Data_size_check::string_size_of_port(env, t.in(top), x), "3 * 1");
  EXPECT_EQ(Data_size_check::string_of_port(t.in(top), x), "x");
}

// A call hierarchy with a cycle (which the checked edits refuse) ends the
// check with the failure naming it, instead of never.
TEST_F(Data_size_check_test, CycleInTheCalls) {
  tree t;
  auto& f = t.def("f", Definition::Function{}, {"i"});
  auto& g = t.def("g", Definition::Function{}, {}, {"o"});
  auto& top = t.def("top", Definition::Function{});
  t.link(top, t.ref(top, "b", g), "o", t.ref(top, "a", f), "i");
  t.ref(f, "back", g);
  app(t, top);
  EXPECT_EQ(check(), "");
  t.ref(g, "loop", f);
  EXPECT_EQ(Defmodel_fixture::failure_text([&] { Data_size_check::check_sizes_of_application(*napp); }),
            "Failure: Cycle in the call hierarchy: f -> g -> f");
}

}  // namespace
