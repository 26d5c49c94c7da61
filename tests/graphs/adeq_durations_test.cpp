// Durations of adequation operations and their resources, on the standard
// three-operator architecture of the application-model tests.
#include <gtest/gtest.h>

#include <cmath>

#include "application/app_fixture.hpp"
#include "graphs/adeq_fixture.hpp"
#include "graphs/adequationtypes.hpp"

namespace {

using namespace Adequationtypes;
using Adeq_fixture::failure_text;
using Adeq_fixture::in;
using Adeq_fixture::out;

// Checks how long an operation class takes on a given resource, and which operator or medium a
// placed operation belongs to. SetUp builds the shared architecture first, then adds a medium
// definition and wraps the operators and media as the resource values used by the tests. The
// duration tests mostly hand classes and resources straight to delta, while the rank and
// communication tests place operations in a graph made by Adeq_fixture::builder and query it.
// Failures are compared by their exact text, so rewording a message in the library breaks these
// tests.
class AdeqDurations : public App_fixture::Test {
 protected:
  void SetUp() override {
    App_fixture::Test::SetUp();
    App_fixture::three_operators();
    // One float costs 2.5 on this medium, so a float[4] lasts 4 * 2.5 = 10. The definition must
    // exist before mediadef looks it up below.
    App_fixture::builder().medium("wide", Types::bustype::SamMP, {{{"", "float"}, 2.5}});
    p1 = Types::Operator{Architecture::operator_reference("", "arch", "P1")};
    p2 = Types::Operator{Architecture::operator_reference("", "arch", "P2")};
    p3 = Types::Operator{Architecture::operator_reference("", "arch", "P3")};
    bus = Types::Medium{Architecture::medium_reference("", "arch", "B")};
    // W is made by hand and not added to the architecture here: delta gets by with the reference
    // and the definition it points to.
    auto w = std::make_shared<Types::medium_reference>();
    w->name = "W";
    w->definition = Application::mediadef("", "wide");
    wide = Types::Medium{w};
  }
  // Works for p1, p2 and p3; a medium such as bus makes operator_of_operator_class fail.
  Types::operator_reference_ptr ref(const Types::operator_class& r) { return operator_of_operator_class(r); }
  Types::operator_class p1, p2, p3, bus, wide;
};

TEST_F(AdeqDurations, Delta) {
  const adeq_data f4{0, out("o", "float", 4)};
  // k has the class Constant and lasts 0 even on a medium, where the plain operation f fails with
  // error 1.
  const operation_class f = Adeq_fixture::calcul("f"), k = Adeq_fixture::calcul("k", Types::Constant{});
  const operation_class send = Communication{Send{f4, ref(p1), {ref(p2)}}};
  const operation_class receive = Communication{Receive{f4, ref(p1), {ref(p2)}, ref(p2)}};
  const operation_class sync = Communication{Send_Synchro{ref(p1), ref(p2)}};
  struct Case {
    const char* what;
    operation_class cls;
    Types::operator_class resource;
    double expected;
  };
  // The send pays for the transfer, and the matching receive lasts 0. A wait lasts its second
  // field minus its third: 7 - 3 = 4, and 2 - 3 = -1, so a negative result is not cut to zero. The
  // medium wait is measured on an operator and still gets its duration.
  const Case cases[] = {
      {"f on cpu", f, p1, 10.0},
      {"f on dsp", f, p3, 5.0},
      {"constant on a medium", k, bus, 0.0},
      {"timer", Timer{}, bus, 0.0},
      {"send of float[4] at 2.5", send, wide, 10.0},
      {"its receive", receive, wide, 0.0},
      {"synchronisation: one int", sync, bus, 1.0},
      {"wait", Wait_Operator{ref(p1), 7.0, 3.0}, p1, 4.0},
      {"wait on a medium", Wait_Medium{nullptr, 2.0, 3.0}, p1, -1.0},
  };
  for (const auto& c : cases) EXPECT_EQ(delta(c.cls, c.resource), c.expected) << c.what;

  EXPECT_EQ(failure_text([&] { delta(f, bus); }), "Adequationtypes.delta : error 1 (Operation on medium)");
  EXPECT_EQ(failure_text([&] { delta(send, p1); }), "Adequationtypes.delta : error 2 (Communication on operator)");
  EXPECT_EQ(failure_text([&] { delta(receive, p1); }), "Adequationtypes.delta : error 2 (Communication on operator)");
  // The medium must know the type, even for a receive that lasts nothing.
  Receive receive_char;
  receive_char.data = {0, out("o", "char", 1)};
  receive_char.sender = ref(p1);
  receive_char.receiver = ref(p2);
  const operation_class char_receive = Communication{receive_char};
  // bus has a cost for int, as the synchronisation above shows, but none for char.
  EXPECT_THROW(delta(char_receive, bus), Architecture::Unable_To_Transfer);
  EXPECT_THROW(delta(Adeq_fixture::calcul("g"), p3), Failure);  // no duration of g on dsp
}

TEST_F(AdeqDurations, AverageDurationAndLibraryName) {
  // The mean of 10 on cpu and 5 on dsp: (10 + 5) / 2 = 7.5.
  EXPECT_EQ(delta_average(Adeq_fixture::calcul("f")), 7.5);
  EXPECT_EQ(delta_average(Adeq_fixture::calcul("k", Types::Constant{})), 0.0);
  // With no duration to average, the result is NaN rather than a failure. NaN differs from itself,
  // so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(delta_average(Adeq_fixture::calcul("nowhere"))));
  EXPECT_EQ(failure_text([&] {
              delta_average(Communication{Send_Synchro{ref(p1), ref(p2)}});
            }),
            "Internal error [Adequationtypes.delta_average]");

  Adeq_fixture::builder b;
  b.add("f", Adeq_fixture::operation({"main", "f"}, Adeq_fixture::calcul("f", Types::Operation{}, "lib")));
  b.add("t", Adeq_fixture::operation({"main", "t"}, Timer{}));
  // The pair holds the library first, then the name.
  EXPECT_EQ(deflibname(b.graph(), b.id("f")), (std::pair<std::string, std::string>{"lib", "f"}));
  EXPECT_EQ(failure_text([&] { deflibname(b.graph(), b.id("t")); }), "Adequationtypes.deflibname error on t");
}

TEST_F(AdeqDurations, ResourceQueries) {
  EXPECT_EQ(get_opr_name(p1), "P1");
  EXPECT_EQ(get_opr_id(bus), "B");
  EXPECT_TRUE(is_medium(bus));
  EXPECT_FALSE(is_medium(p3));
  EXPECT_EQ(type_of_operator(p3), "dsp");
  EXPECT_EQ(type_of_operator(bus), "bus");
  EXPECT_EQ(library_of_operator(p3), "");
  EXPECT_EQ(failure_text([&] { operator_of_operator_class(bus); }), "Adequationtypes.operator_of_operator_class error");
  EXPECT_EQ(failure_text([&] { media_of_operator_class(p1); }), "Adequationtypes.media_of_operator_class error");
}

TEST_F(AdeqDurations, OperationsOnAResourceAndTheirRanks) {
  Adeq_fixture::builder b;
  b.calcul("a").calcul("b").calcul("c").calcul("d");
  b.place("a", p1, 0).place("b", p1, 3).place("c", p1, 5).place("d", p2, 3);
  Adequation_spec::adequation_graph& g = b.graph();
  const adeq_id a = b.id("a"), bb = b.id("b"), c = b.id("c"), d = b.id("d");
  // Reversed creation order and falling rank give the same list here, so this check does not tell
  // them apart.
  EXPECT_EQ(operations_on_operator(g, p1), (std::vector<adeq_id>{c, bb, a}));
  // Ranks on P1 from 3 upwards move by 1, the bound included: b goes from 3 to 4 and c from 5 to
  // 6. a stays at 0, below the bound, and d keeps 3 because it is on P2.
  shift_ranks(g, p1, 3, 1);
  EXPECT_EQ(get_opn_rank(g, a), 0);
  EXPECT_EQ(get_opn_rank(g, bb), 4);
  EXPECT_EQ(get_opn_rank(g, c), 6);
  EXPECT_EQ(get_opn_rank(g, d), 3);
  // Ranks are compared across operators: 0, 3, 4, 6.
  EXPECT_EQ(sort_by_rank(g, {c, d, a, bb}), (std::vector<adeq_id>{a, d, bb, c}));
  EXPECT_TRUE(operation_operator_equal(g, a, bb));
  EXPECT_FALSE(operation_operator_equal(g, a, d));
  // index() shows just that the variant holds an operator; the name below tells which one.
  EXPECT_EQ(operator_of_operation(g, d).index(), p2.index());
  EXPECT_EQ(execution_operator_of_operation(g, d)->name, "P2");

  // One unplaced operation anywhere fails the query, and shift_ranks changes
  // nothing.
  b.calcul("loose");
  // An unplaced operation compares as different instead of failing.
  EXPECT_FALSE(operation_operator_equal(g, a, b.id("loose")));
  EXPECT_EQ(failure_text([&] { operations_on_operator(g, p2); }), "Adequationtypes.operations_on_operator error");
  // Had the shift started before the failure, a would now have rank 10.
  EXPECT_THROW(shift_ranks(g, p1, 0, 10), Failure);
  EXPECT_EQ(get_opn_rank(g, a), 0);
  EXPECT_EQ(failure_text([&] { operator_of_operation(g, b.id("loose")); }),
            "Adequationtypes.operator_of_operation error (loose)");
}

TEST_F(AdeqDurations, ExecutingOperatorsOfCommunications) {
  const adeq_data x{0, out("o")};
  Adeq_fixture::builder b;
  const auto comm = [&](const char* name, communication_class c) {
    b.add(name, Adeq_fixture::operation({name}, Communication{std::move(c)}));
    // The communications share rank 0, so the order of the lists below cannot come from ranks.
    b.place(name, bus, 0);
  };
  comm("write", Write{x, ref(p1)});
  comm("read", Read{x, ref(p2)});
  comm("send", Send{x, ref(p1), {ref(p2), ref(p3)}});
  comm("receive", Receive{x, ref(p1), {ref(p2), ref(p3)}, ref(p3)});
  comm("ssync", Send_Synchro{ref(p2), ref(p1)});
  comm("rsync", Receive_Synchro{ref(p2), ref(p1)});
  comm("sync", Sync{x, ref(p1), ref(p2), ref(p3)});
  comm("transfer", Transfer{x, ref(p1), {ref(p3)}});
  b.add("wait", Adeq_fixture::operation({"wait"}, Wait_Medium{media_of_operator_class(bus), 0.0, 1.0}));
  b.place("wait", bus, 0);
  Adequation_spec::adequation_graph& g = b.graph();
  // Write and Send run on the sender, Read and Receive on the operator that gets the data.
  // Send_Synchro takes the first of its two operators, Receive_Synchro the second, and Sync the
  // last of its three. Transfer and Wait_Medium have no executing operator and fail.
  const std::pair<const char*, const char*> executing[] = {{"write", "P1"},   {"read", "P2"},  {"send", "P1"},
                                                           {"receive", "P3"}, {"ssync", "P2"}, {"rsync", "P1"},
                                                           {"sync", "P3"}};
  for (const auto& [name, opr] : executing) EXPECT_EQ(execution_operator_of_communication(g, b.id(name))->name, opr);
  EXPECT_EQ(failure_text([&] { execution_operator_of_communication(g, b.id("transfer")); }),
            "Adequationtypes.execution_operator_of_communication");
  EXPECT_EQ(failure_text([&] { execution_operator_of_communication(g, b.id("wait")); }),
            "Adequationtypes.execution_operator_of_communication");

  const auto on = [&](const Types::operator_class& o) {
    std::vector<std::string> names;
    for (adeq_id id : operations_on_medium_for_operator(g, o, bus)) names.push_back(get_opn_name(g, id));
    return names;
  };
  // The latest added comes first. transfer is listed for P1 and for P3 although it has no
  // executing operator, and wait is left out without a failure. ssync names P1 but runs on P2, so
  // it is absent.
  EXPECT_EQ(on(p1), (std::vector<std::string>{"transfer", "rsync", "send", "write"}));
  EXPECT_EQ(on(p3), (std::vector<std::string>{"transfer", "sync", "receive"}));
  EXPECT_EQ(failure_text([&] { on(bus); }), "Adequationtypes.operator_of_operator_class error");
  // A calculation placed on the medium makes the whole query fail instead of being skipped.
  b.calcul("f").place("f", bus, 0);
  EXPECT_EQ(failure_text([&] { on(p1); }), "Adequationtypes.operations_on_medium_for_operator error");
}

}  // namespace
