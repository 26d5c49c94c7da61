// Schedules for tests: an architecture whose operator runs the local
// algorithms a, b, c, d in 2, 3, 1, 4 and whose medium moves an int in 1.0,
// so that a transfer of n ints lasts n; operations on it are built by name.
//
//   P1, P2 (cpu) on the bus B; X is both an operator and a medium.
#pragma once

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "application/app_fixture.hpp"
#include "graphs/adeq_fixture.hpp"
#include "graphs/schedule.hpp"

namespace Schedule_fixture {

using Adeq_fixture::adeq_id;
using Adequationtypes::adeq_condition;

inline constexpr double inf = std::numeric_limits<double>::infinity();

class Test : public App_fixture::Test {
 protected:
  void SetUp() override {
    App_fixture::Test::SetUp();
    App_fixture::builder()
        .medium("bus", Types::bustype::SamMP, {{{"", "int"}, 1.0}})
        .processor("cpu", {{"bus", "b0"}, {"bus", "b1"}},
                   {{{"", "a"}, 2.0}, {{"", "b"}, 3.0}, {{"", "c"}, 1.0}, {{"", "d"}, 4.0}})
        .architecture("arch", {{"P1", "cpu"}, {"P2", "cpu"}, {"X", "cpu"}}, {{"B", "bus"}, {"X", "bus"}},
                      {{"P1", "b0", "B"}, {"P2", "b0", "B"}, {"X", "b0", "X"}}, "P1")
        .main("arch");
    p1 = Types::Operator{Architecture::operator_reference("", "arch", "P1")};
    p2 = Types::Operator{Architecture::operator_reference("", "arch", "P2")};
    bus = Types::Medium{Architecture::medium_reference("", "arch", "B")};
    x_opr = Types::Operator{Architecture::operator_reference("", "arch", "X")};
    x_med = Types::Medium{Architecture::medium_reference("", "arch", "X")};
    // The condition variable: port o of the operation "cond".
    b.calcul("cond", {Adeq_fixture::out("o")});
    var = Adequationtypes::adeq_data{b.id("cond"), Adequationtypes::port_get(g(), b.id("cond"), "o",
                                                                             Types::direction::Out)};
  }

  Adequation_spec::adequation_graph& g() { return b.graph(); }
  adeq_id id(const std::string& name) const { return b.id(name); }

  // cond.o = value.
  adeq_condition when(std::int64_t value) const { return adeq_condition{var, value}; }

  // A computation main/<name> of the algorithm `algo` under the conditions
  // (default: the unconditioned pair).
  adeq_id computation(const std::string& name, const std::string& algo,
                      std::vector<adeq_condition> conditions = {adeq_condition{}},
                      Types::algorithm_class cls = Types::Operation{}) {
    b.add(name, Adeq_fixture::operation({"main", name}, Adequationtypes::Calcul{std::move(cls), "", algo}, {},
                                        std::move(conditions)));
    return id(name);
  }
  // A Send main/<name> of `size` ints (it lasts `size` on B).
  adeq_id transfer(const std::string& name, std::int64_t size,
                   std::vector<adeq_condition> conditions = {adeq_condition{}}) {
    const Adequationtypes::adeq_data data{id("cond"), Adeq_fixture::out("o", "int", size)};
    const auto sender = Architecture::operator_reference("", "arch", "P1");
    const auto receiver = Architecture::operator_reference("", "arch", "P2");
    b.add(name, Adeq_fixture::operation(
                    {"main", name},
                    Adequationtypes::Communication{Adequationtypes::Send{data, sender, {receiver}}}, {},
                    std::move(conditions)));
    return id(name);
  }
  // Registers the resource and the operation's context on it.
  void prepare(const Types::operator_class& r, adeq_id op) {
    Schedule::add_operator(r, s);
    Schedule::initialize_cond_schedule(r, Adequationtypes::get_opn_conditions(g(), op), s);
  }
  // Places the operation on r from start to end, resource field included.
  void place(adeq_id op, const Types::operator_class& r, double start, double end) {
    prepare(r, op);
    Adequationtypes::set_opn_operator(g(), op, r);
    Schedule::schedule(g(), op, r, start, end, s);
  }
  Schedule::cond_schedule& context(const Types::operator_class& r, const Adequationtypes::adeq_conditions& c) {
    return *s.find(r)->contexts.find(c);
  }
  // The stored gaps of that context, up to date.
  const Schedule::gap_set& stored(const Types::operator_class& r, const Adequationtypes::adeq_conditions& c) {
    return Schedule::stored_gaps(s.find(r)->contexts, context(r, c));
  }

  Adeq_fixture::builder b;
  Schedule::scheduler s;
  Types::operator_class p1, p2, bus, x_opr, x_med;
  Adequationtypes::adeq_data var;
};

// The gaps of a list, latest first.
inline std::vector<Schedule::gap> gaps_of(const Schedule::gap_list& l) { return l.to_vector(); }
inline std::vector<Schedule::gap> gaps_of(const Schedule::gap_set& l) { return l.to_vector(); }
inline Schedule::gap_list gap_list_of(const std::vector<Schedule::gap>& v) { return Schedule::gap_list::of(v); }

}  // namespace Schedule_fixture
