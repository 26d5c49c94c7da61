// Small applications for tests: a test base that empties the current
// application around each test, makers of algorithm records, algorithms
// built through the operations of the algorithm unit (a standard library of
// small definitions, references, dependences and bodies), and a builder of
// architectures with their definitions and durations.
//
//   App_fixture::builder()
//       .medium("bus", Types::bustype::SamMP, {{{"", "int"}, 1.0}})
//       .processor("cpu", {{"bus", "b0"}}, {{{"", "f"}, 2.0}})
//       .architecture("arch", {{"P1", "cpu"}, {"P2", "cpu"}}, {{"b", "bus"}},
//                     {{"P1", "b0", "b"}, {"P2", "b0", "b"}}, "P1")
//       .main("arch");
//
// `three_operators()` builds the standard architecture of the application
// model's tests (below).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "application/architecture.hpp"
#include "application/og.hpp"
#include "application/port.hpp"
#include "application/types.hpp"
#include "common/version.hpp"

namespace App_fixture {

// The text of the Failure that f raises; "(no failure)" when it raises none.
inline std::string failure_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.msg();
  }
  return "(no failure)";
}

// A test that starts and ends with an empty current application, with the
// start-up initialisation of the algorithm unit done.
class Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Algorithm::init();
    Application::close();
  }
  void TearDown() override { Application::close(); }
};

// ---------------------------------------------------------------------------
// Algorithm records (made directly: the reader and the classic algorithm
// unit build them from files)

inline Types::port_ptr port(const std::string& name, Types::direction dir, const std::string& type_name = "int",
                            std::int64_t order = 0, Types::port_class cls = Types::port_class::Data_Port) {
  return Port::create(name, dir, type_name, Symbolic::expression(Symbolic::Float{1.0}), cls, order,
                      Types::coord2d{Types::No_coord{}}, 0);
}

inline Types::algorithm_definition_ptr definition(const std::string& library, const std::string& name,
                                                  std::vector<Types::port_ptr> ports = {},
                                                  Types::algorithm_class cls = Types::Operation{}) {
  auto d = std::make_shared<Types::algorithm_definition>();
  d->library = library;
  d->name = name;
  d->algo_class = std::move(cls);
  d->ports = std::move(ports);
  d->code_phases = {Types::code_generation_phase::Loop};
  return d;
}

// A reference named `name` to `callee`, appended to `caller`'s references.
inline Types::reference_ptr call(const Types::algorithm_definition_ptr& caller, const std::string& name,
                                 const Types::algorithm_definition_ptr& callee) {
  auto r = std::make_shared<Types::reference_type>();
  r->name = name;
  r->definition = callee;
  caller->references.push_back(r);
  return r;
}

// A data dependence from src to dst, appended to `d`'s dependences.
inline Types::dependence_ptr depend(const Types::algorithm_definition_ptr& d, Types::port_type src,
                                    Types::port_type dst,
                                    Types::dependence_class cls = Types::dependence_class::Data) {
  auto dp = std::make_shared<Types::dependence_type>(
      Types::dependence_type{std::move(src), std::move(dst), cls, Types::Constant_condition{1}});
  d->dependences.push_back(dp);
  return dp;
}

// ---------------------------------------------------------------------------
// Algorithms built through the operations of the algorithm unit

// "r.p" is the port p of the reference r; "p" an own port.
inline Algorithm::endpoint end(const std::string& text) {
  const auto dot = text.find('.');
  if (dot == std::string::npos) return {"", text};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

// A reference named `name` to the local definition `callee`.
inline Algorithm::reference_description ref(const std::string& name, const std::string& callee,
                                            std::int64_t period = 0,
                                            Types::condition_type cond = Types::Constant_condition{1}) {
  Algorithm::reference_description r;
  r.name = name;
  r.definition = callee;
  r.period = period;
  r.condition = std::move(cond);
  return r;
}

// A reference of a body as the file grammar reads it, to the local
// definition `callee`.
inline Algorithm::file_reference file_ref(const std::string& name, const std::string& callee,
                                          std::optional<Algorithm::parsed_repetition> repetition = std::nullopt,
                                          std::vector<Symbolic::expression> values = {},
                                          Types::coord2d position = Types::No_coord{},
                                          const std::string& description = "", std::int64_t period = 0,
                                          bool abstract = false) {
  return {name, {"", callee}, std::move(values), position, std::move(repetition), description, period, abstract};
}

// A body of an operation under the condition (port, value).
inline Algorithm::body_item body(const std::string& port, std::int64_t value,
                                 std::vector<Algorithm::file_reference> references,
                                 std::vector<Algorithm::file_dependence> dependences = {}) {
  Algorithm::body_item b;
  b.condition.port = port;
  b.condition.value = value;
  b.references = std::move(references);
  b.dependences = std::move(dependences);
  return b;
}

inline Algorithm::dependence_description dep(const std::string& source, const std::string& destination,
                                             Types::dependence_class cls = Types::dependence_class::Data,
                                             Types::condition_type cond = Types::Constant_condition{1}) {
  return {end(source), end(destination), cls, std::move(cond)};
}

// A local definition of the class with these ports, no parameters.
inline void atomic(const std::string& name, std::vector<Types::port_ptr> ports,
                   Types::algorithm_class cls = Types::Operation{}) {
  Algorithm::definition_create("", name, std::move(cls), {}, ports, {}, {}, Types::No_coord{}, "",
                               {Types::code_generation_phase::Loop});
}

// A local operation with these ports, references and dependences.
inline void operation(const std::string& name, std::vector<Types::port_ptr> ports,
                      const std::vector<Algorithm::reference_description>& references,
                      const std::vector<Algorithm::dependence_description>& dependences = {}) {
  Algorithm::definition_create("", name, Types::Operation{}, {}, ports, references, dependences, Types::No_coord{},
                               "", {Types::code_generation_phase::Loop});
}

// The standard algorithm of the algorithm tests, every data port of type
// "int" unless said otherwise:
//
//   sensor s: o          constant k: o       delay z: i, o
//   function f: i, o     function g: i (float), o (float)
//   actuator a: i
inline void algorithm_library() {
  using Types::direction;
  atomic("s", {port("o", direction::Out)}, Types::Sensor{});
  atomic("k", {port("o", direction::Out)}, Types::Constant{});
  atomic("z", {port("i", direction::In), port("o", direction::Out)},
         Types::Delay{{Symbolic::Float{0}, Symbolic::Float{1}}});
  atomic("f", {port("i", direction::In), port("o", direction::Out)});
  atomic("g", {port("i", direction::In, "float"), port("o", direction::Out, "float")});
  atomic("a", {port("i", direction::In)}, Types::Actuator{});
}

// A test over the standard algorithm library; the old-file-format flag is
// down again after it.
class Algorithm_test : public Test {
 protected:
  void SetUp() override {
    Test::SetUp();
    algorithm_library();
  }
  void TearDown() override {
    Version::old_file_format() = false;
    Test::TearDown();
  }
  static Types::algorithm_definition_ptr def(const std::string& name, const std::string& library = "") {
    return Application::get_algo_definition(library, name);
  }
  // "source -> destination" of each dependence of a local definition.
  static std::vector<std::string> dependences(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& dp : def(name)->dependences) {
      const auto c = Algorithm::get_dpd_content(dp);
      out.push_back(Algorithm::string_of_port(c.source) + " -> " + Algorithm::string_of_port(c.destination));
    }
    return out;
  }
};

// The period of the reference of a local definition.
inline std::int64_t period_of(const std::string& definition, const std::string& reference) {
  return Algorithm::find_reference(reference, Application::get_algo_definition("", definition))->period;
}

// ---------------------------------------------------------------------------
// Architectures

class builder {
 public:
  // A medium definition of the library "" (or `library`).
  builder& medium(const std::string& name, Types::bustype bus,
                  const std::vector<Architecture::duration_entry>& durations = {},
                  const std::string& library = "") {
    Architecture::medium_definition_create(library, name, bus, durations, "");
    return *this;
  }
  // An operator definition; gates as files give them: (medium type, gate).
  builder& processor(const std::string& name, const std::vector<Types::gate_spec>& gates,
                     const std::vector<Architecture::duration_entry>& durations = {},
                     const std::string& library = "") {
    Architecture::operator_definition_create(
        library, name, gates, durations, "",
        {Types::code_generation_phase::Init, Types::code_generation_phase::Loop, Types::code_generation_phase::End});
    return *this;
  }
  // An architecture of the library "" whose references use definitions of
  // the library "": operators and media as (reference, definition) pairs.
  builder& architecture(const std::string& name, const std::vector<std::pair<std::string, std::string>>& operators,
                        const std::vector<std::pair<std::string, std::string>>& media,
                        const std::vector<Architecture::connection_spec>& connections,
                        const std::string& main_operator = "") {
    std::vector<Architecture::operator_reference_spec> oprs;
    for (const auto& [ref, def] : operators) oprs.push_back({ref, {"", def}, Types::No_coord{}});
    std::vector<Architecture::medium_reference_spec> meds;
    for (const auto& [ref, def] : media) meds.push_back({ref, {"", def}, false, Types::No_coord{}});
    Architecture::architecture_create("", name, oprs, main_operator, meds, connections, Types::No_coord{}, "");
    return *this;
  }
  builder& main(const std::string& architecture) {
    Architecture::archi_main_set({"", architecture});
    return *this;
  }
};

// The standard architecture "arch", made the main one:
//
//   medium definitions  link (SAM point to point), bus (SAM multipoint),
//                       shm (RAM); each transfers an int in 1.0 and a
//                       float in 2.0
//   operator definition cpu, gates (link, l0), (bus, b0), (shm, s0); runs
//                       the local algorithms f in 10.0 and g in 20.0
//   operator definition dsp, gates (bus, b0), (shm, s0); runs f in 5.0
//   operators           P1 (cpu, main operator), P2 (cpu), P3 (dsp)
//   media               L (link): P1.l0, P2.l0
//                       B (bus):  P1.b0, P2.b0, P3.b0
//                       M (shm):  P2.s0, P3.s0
inline void three_operators() {
  const std::vector<Architecture::duration_entry> transfers{{{"", "int"}, 1.0}, {{"", "float"}, 2.0}};
  builder()
      .medium("link", Types::bustype::SamPP, transfers)
      .medium("bus", Types::bustype::SamMP, transfers)
      .medium("shm", Types::bustype::Ram, transfers)
      .processor("cpu", {{"link", "l0"}, {"bus", "b0"}, {"shm", "s0"}}, {{{"", "f"}, 10.0}, {{"", "g"}, 20.0}})
      .processor("dsp", {{"bus", "b0"}, {"shm", "s0"}}, {{{"", "f"}, 5.0}})
      .architecture("arch", {{"P1", "cpu"}, {"P2", "cpu"}, {"P3", "dsp"}}, {{"L", "link"}, {"B", "bus"}, {"M", "shm"}},
                    {{"P1", "l0", "L"},
                     {"P2", "l0", "L"},
                     {"P1", "b0", "B"},
                     {"P2", "b0", "B"},
                     {"P3", "b0", "B"},
                     {"P2", "s0", "M"},
                     {"P3", "s0", "M"}},
                    "P1")
      .main("arch");
}

}  // namespace App_fixture
