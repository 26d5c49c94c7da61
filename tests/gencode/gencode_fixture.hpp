// Helpers of the code-generator tests: scheduled graphs read from the saved
// results of tests/gencode/data, scheduled graphs built operation by
// operation, and a scope that fixes the implementation of the entity tables.
//
// The saved results:
//   sampp.cvn            P1 (main) -L1- P2 -L2- P3, point-to-point links;
//                        s on P1 -> c on P2 -> a on P3, one Send/Receive pair
//                        per link.
//   sammp_broadcast.cvn  P1 (main), P2, P3 on the broadcasting multipoint bus
//                        B, P4 linked to P3 by L; s on P1 is sent once to c
//                        on P2 and d on P3 (two Receives), c's result goes
//                        back to a on P1.
//   ram.cvn              P1 (main), P2, P3 on the shared memory M, P1 and P2
//                        also on the link L; s on P1 is written once into M
//                        and read by c on P2 and d on P3, c's result goes back
//                        to a on P1 over L.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/definition.hpp"
#include "files/cvn_fixture.hpp"
#include "files/read.hpp"
#include "gencode/gen_archi.hpp"
#include "gencode/gen_in.hpp"
#include "gencode/tmap.hpp"
#include "graphs/adequation_graph.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/adequationtypes_comms.hpp"
#include "graphs/adeq_fixture.hpp"

namespace Gencode_fixture {

namespace AT = Adequationtypes;
using Adequation_spec::adeq_id;
using Adequation_spec::adequation_graph;

// Sets the implementation of the tables created in its lifetime.
class Tables {
 public:
  explicit Tables(Tmap::implementation impl) : old_(Tmap::selected()) { Tmap::select(impl); }
  ~Tables() { Tmap::select(old_); }
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;

 private:
  Tmap::implementation old_;
};

// The definitions' start-up, made as the programs make it before anything
// is read: the reader flattens an application to check a saved result
// against it. Made once per test program, whichever test runs alone.
inline const bool definitions_started = [] {
  Definition::init();
  return true;
}();

inline std::string data(const std::string& name) { return std::string(CORVANE_SOURCE_DIR) + "/tests/gencode/data/" + name; }

// Reads the application file into an emptied application: its result.
inline adequation_graph load(const std::string& name) {
  Cvn_fixture::reset();
  Algorithm::init();
  std::optional<adequation_graph> g = Read::open_corvane_file(data(name));
  if (!g) throw Failure(name + " holds no adequation result");
  return std::move(*g);
}

// The main architecture of the current application.
inline const Types::architecture& main_architecture() {
  const auto [library, name] = Application::get_main_archi();
  return *Application::get_architecture(library, name);
}

// The operation of a computation path ("main/s") or of a communication
// name ("Send_P1_P2(/main/s.o)").
inline adeq_id opn(const adequation_graph& g, const std::string& name) {
  std::vector<std::string> path;
  if (name.find('(') != std::string::npos) {
    path.push_back(name);
  } else {
    std::size_t from = 0;
    for (std::size_t slash; (slash = name.find('/', from)) != std::string::npos; from = slash + 1)
      path.push_back(name.substr(from, slash - from));
    path.push_back(name.substr(from));
  }
  return Adequation_spec::get_opn_identifier_from_path(g, path);
}

// A test that reads its saved result into an emptied application and
// empties it again at the end.
class Saved : public ::testing::Test {
 protected:
  void TearDown() override { Cvn_fixture::reset(); }
};

// ---------------------------------------------------------------------------
// Graphs built by hand, outside any application

inline Types::int_port_ptr port(const std::string& name, Types::direction dir,
                                Types::port_class cls = Types::port_class::Data_Port, const std::string& type = "int",
                                std::int64_t dim = 1) {
  return Port::create<std::int64_t>(name, dir, type, dim, cls, 0, Types::coord2d{Types::No_coord{}}, 0);
}

using Adeq_fixture::opr;

// A free-standing medium reference of that bus type.
inline Types::medium_reference_ptr medium(const std::string& name, Types::bustype bus = Types::bustype::SamPP) {
  Types::medium_reference_ptr r = Adeq_fixture::medium(name, "link");
  r->definition->bus = bus;
  return r;
}

// The text of the Failure that f raises, "Not_found", or "(no failure)".
inline std::string failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.msg();
  } catch (const Not_found&) {
    return "Not_found";
  }
  return "(no failure)";
}

class Graph {
 public:
  // An operation with these ports followed by the two precedence ports.
  adeq_id add(const std::string& name, AT::operation_class cls, std::vector<Types::int_port_ptr> ports = {},
              std::vector<Symbolic::expression> args = {}, std::vector<AT::adeq_condition> conditions = {},
              std::int64_t copy_index = 0) {
    for (auto& p : AT::precedence_ports()) ports.push_back(p);
    return Adequation_spec::operation_add(
        g, AT::create_operation({"main", name}, std::move(cls), std::move(args), std::move(ports), std::nullopt,
                                copy_index, {}, {}, std::move(conditions), std::nullopt, 0, 0.0, true,
                                AT::origin{AT::origin_kind::Ihm, {"main", name}, ""}, std::nullopt, "", "", "",
                                {Types::code_generation_phase::Loop}));
  }
  adeq_id calcul(const std::string& name, std::vector<Types::int_port_ptr> ports = {},
                 Types::algorithm_class c = Types::Operation{}) {
    return add(name, AT::Calcul{std::move(c), "lib", name}, std::move(ports));
  }
  adeq_id comm(const std::string& name, AT::communication_class c, std::vector<Types::int_port_ptr> ports = {}) {
    return add(name, AT::Communication{std::move(c)}, std::move(ports));
  }
  AT::adeq_data out(adeq_id id, const std::string& name = "o") {
    return AT::data_get(g, id, name, Types::direction::Out);
  }
  AT::adeq_data in(adeq_id id, const std::string& name = "i") { return AT::data_get(g, id, name, Types::direction::In); }

  // A dependence from the data to the input, listed after the source's
  // earlier leaving dependences.
  void link(const AT::adeq_data& from, const AT::adeq_data& to,
            Types::dependence_class kind = Types::dependence_class::Strong_Precedence_Data,
            std::optional<std::int64_t> level = std::nullopt, std::vector<AT::adeq_condition> conditions = {}) {
    AT::adeq_dependence d =
        AT::new_dependence(from.opn, from.port, to.opn, to.port, {level, kind}, std::move(conditions), true);
    auto succs = AT::get_opn_succ_dependences(g, from.opn).to_vector();
    succs.push_back(d);
    AT::set_opn_succ_dependences(g, from.opn, AT::dependence_list::of(succs));
    auto preds = AT::get_opn_pred_dependences(g, to.opn).to_vector();
    preds.push_back(d);
    AT::set_opn_pred_dependences(g, to.opn, AT::dependence_list::of(preds));
  }
  void precede(adeq_id a, adeq_id b) {
    link({a, AT::find_precedence_port(g, a, Types::direction::Out)},
         {b, AT::find_precedence_port(g, b, Types::direction::In)}, Types::dependence_class::Precedence);
  }

  // Places the operation on the resource at that rank, with a start and an
  // end time (none when the end is negative).
  void place(adeq_id id, const Types::operator_class& r, std::int64_t rank, double start = 0.0, double end = -1.0) {
    AT::set_opn_operator(g, id, r);
    AT::set_opn_rank(g, id, rank);
    AT::set_opn_esfs(g, id, start);
    if (end >= 0.0) AT::set_opn_eefs(g, id, end);
  }

  adequation_graph g = Adequation_spec::create_graph();
};

// An architecture made in code: the first operator added is the main one.
class Arch_builder {
 public:
  Arch_builder() { a.name = "arch"; }
  Types::operator_reference_ptr add_opr(const std::string& name, const std::string& definition = "cpu",
                                        const std::string& library = "") {
    Types::operator_reference_ptr r = opr(name, definition);
    r->definition->library = library;
    a.operators.push_back(r);
    if (!a.main_operator) a.main_operator = r;
    return r;
  }
  Types::medium_reference_ptr add_medium(const std::string& name, Types::bustype bus = Types::bustype::SamPP) {
    Types::medium_reference_ptr r = medium(name, bus);
    a.media.push_back(r);
    return r;
  }
  void connect(const Types::operator_reference_ptr& o, const std::string& gate, const Types::medium_reference_ptr& m) {
    a.connections.push_back({o, {gate, m->definition->name}, m});
  }

  Types::architecture a;
};

inline Types::operator_class on(const Types::operator_reference_ptr& r) { return Types::Operator{r}; }
inline Types::operator_class on(const Types::medium_reference_ptr& r) { return Types::Medium{r}; }

// Data ports of order `order`.
inline Types::int_port_ptr in_port(const std::string& name, std::int64_t order = 0, std::int64_t dim = 1) {
  return Adeq_fixture::port(name, Types::direction::In, "int", dim, order);
}
inline Types::int_port_ptr out_port(const std::string& name, std::int64_t order = 0, std::int64_t dim = 1) {
  return Adeq_fixture::port(name, Types::direction::Out, "int", dim, order);
}

// Two operators joined by a point-to-point link, the graph's operations
// placed on them as they are added.
class Scene : public ::testing::Test, protected Graph {
 protected:
  Arch_builder arch;
  Types::operator_reference_ptr P1 = arch.add_opr("P1"), P2 = arch.add_opr("P2");
  Types::medium_reference_ptr L = arch.add_medium("L");
  Scene() {
    arch.connect(P1, "g0", L);
    arch.connect(P2, "g0", L);
  }

  // A computation of class c on the operator at that rank.
  adeq_id comp(const std::string& name, const Types::operator_reference_ptr& where, std::int64_t rank,
               std::vector<Types::int_port_ptr> ports, Types::algorithm_class c = Types::Operation{},
               const std::string& library = "") {
    const adeq_id id = add(name, AT::Calcul{std::move(c), library, name}, std::move(ports));
    place(id, on(where), rank, static_cast<double>(rank));
    return id;
  }
  // A Send of the data from one operator to the other on the medium (L by
  // default), and its Receive, at that rank and the next.
  std::pair<adeq_id, adeq_id> transfer(const AT::adeq_data& d, const Types::operator_reference_ptr& from,
                                       const Types::operator_reference_ptr& to, std::int64_t rank,
                                       Types::medium_reference_ptr via = nullptr) {
    if (!via) via = L;
    const std::string suffix = via->name + "_" + std::to_string(rank);
    const adeq_id s = comm("send_" + suffix, AT::Send{d, from, {to}}, {in_port("in"), out_port("out")});
    const adeq_id r = comm("recv_" + suffix, AT::Receive{d, from, {to}, to}, {in_port("in"), out_port("out")});
    place(s, on(via), rank);
    place(r, on(via), rank + 1);
    link(d, in(s, "in"));
    link(out(s, "out"), in(r, "in"));
    return {s, r};
  }

  Gen_archi::archi model() const { return Gen_archi::create_archi(arch.a); }
  // The models name an application file in the temporary directory; they
  // write nothing there.
  static std::string application_file() { return (std::filesystem::temp_directory_path() / "app.cvn").string(); }
  Gen_in::gencode_in input() const { return Gen_in::create_gencode_in(application_file(), {}, model(), g); }
};

}  // namespace Gencode_fixture
