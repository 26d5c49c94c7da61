// Names, data and creation of communication, synchronisation and
// delay-buffer operations.
#include <gtest/gtest.h>

#include <random>

#include "application/architecture.hpp"
#include "graphs/adeq_fixture.hpp"
#include "graphs/adequationtypes.hpp"
#include "graphs/adequationtypes_comms.hpp"

namespace {

using namespace Adequationtypes;
using Adeq_fixture::failure_text;
using Adeq_fixture::in;
using Adeq_fixture::on_operator;
using Adeq_fixture::out;
using Types::direction;

class AdeqComms : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so these references are not shared
  // between tests.
  Types::operator_reference_ptr p1 = Adeq_fixture::opr("P1"), p2 = Adeq_fixture::opr("P2"),
                                p3 = Adeq_fixture::opr("P3");
  Types::operator_reference_ptr a = Adeq_fixture::opr("a"), b = Adeq_fixture::opr("b"),
                                exec = Adeq_fixture::opr("exec");
};

// The operation main/<name> of the given class, with the given ports.
adeq_operation with_class(const std::string& name, operation_class cls, std::vector<Types::int_port_ptr> ports) {
  // The class and the ports are moved into the new operation; the path always has the two
  // components main and `name`.
  return Adeq_fixture::operation({"main", name}, std::move(cls), std::move(ports));
}

std::vector<std::string> path_of(const adequation_graph& g, adeq_id id) { return get_opn_path(g, id).get(); }

TEST_F(AdeqComms, NamesOfCommunications) {
  Adeq_fixture::builder bld;
  bld.calcul("a", {out("o", "float", 4)});
  const adequation_graph& g = bld.graph();
  // Data is a producer's id together with one of its ports. The name functions look the producer
  // up in the graph by that id, so the id must be present there.
  const adeq_data d{bld.id("a"), get_opn_ports(g, bld.id("a"))[0]};
  struct Case {
    communication_class cls;
    const char* expected;
  };
  // Transfer and Send join their receivers with commas, and an empty list leaves a trailing
  // underscore. Receive shows only its last field, P3, and not the list before it. Sync shows its
  // first operator and the executing one, then the type and size of the data instead of its path.
  const Case cases[] = {
      {Write{d, p1}, "Write_P1(/main/a.o)"},
      {Read{d, p2}, "Read_P2(/main/a.o)"},
      {Transfer{d, p1, {p2, p3}}, "Transfer_P1_P2,P3(/main/a.o)"},
      {Send{d, p1, {p2, p3}}, "Send_P1_P2,P3(/main/a.o)"},
      {Send{d, p1, {}}, "Send_P1_(/main/a.o)"},
      {Receive{d, p1, {p2, p3}, p3}, "Receive_P1_P3(/main/a.o)"},
      {Send_Synchro{p1, p2}, "Send_Synchro_P1_P2"},
      {Receive_Synchro{p1, p2}, "Receive_Synchro_P1_P2"},
      {Sync{d, a, b, exec}, "Sync_a_exec(float,4)"},
  };
  for (const auto& c : cases) EXPECT_EQ(name_of_comclass(g, c.cls), c.expected);

  // The data text shows the copy suffix of the producer.
  set_opn_copied(bld.graph(), bld.id("a"), 2);
  // Setting the copied field to 2 gives the suffix _1, not _2: the suffix tells which copy this
  // is, not how many there are.
  EXPECT_EQ(name_of_comclass(g, Send{d, p1, {p2}}), "Send_P1_P2(/main/a_1.o)");
  // The data of an absent operation.
  const adeq_data lost{77, d.port};
  EXPECT_EQ(failure_text([&] { name_of_comclass(g, Write{lost, p1}); }),
            "Internal error [Adequationtypes.name_of_comclass]");
  // A synchronisation names no data, so an absent producer does not matter.
  EXPECT_EQ(name_of_comclass(g, Sync{lost, a, b, exec}), "Sync_a_exec(float,4)");
}

TEST_F(AdeqComms, DataOfCommunications) {
  Adeq_fixture::builder bld;
  bld.calcul("x");
  const adeq_data d{bld.id("x"), out("o", "float", 4)};
  const communication_class with_data[] = {Write{d, p1},           Read{d, p1},           Transfer{d, p1, {p2}},
                                           Send{d, p1, {p2}},      Receive{d, p1, {}, p2}, Sync{d, a, b, exec}};
  // Numbers the operations c0 to c5. The same text serves as the builder's key and as the
  // operation's name, so the id can be looked up again right after the insertion.
  int n = 0;
  for (const auto& c : with_data) {
    bld.add("c" + std::to_string(n), with_class("c" + std::to_string(n), Communication{c}, {}));
    const adeq_data got = data_of_communication(bld.graph(), bld.id("c" + std::to_string(n)));
    EXPECT_EQ(got.opn, d.opn);
    // Ports are compared as pointers, so the very record stored in the class must come back, not
    // an equal copy.
    EXPECT_EQ(got.port, d.port);
    ++n;
  }
  // The two synchronisation classes hold a sender and a receiver but no data, so asking for their
  // data fails with a message of its own, different from the one for a computation.
  bld.add("s", with_class("s", Communication{Send_Synchro{p1, p2}}, {}));
  bld.add("r", with_class("r", Communication{Receive_Synchro{p1, p2}}, {}));
  adequation_graph& g = bld.graph();
  EXPECT_EQ(failure_text([&] { data_of_communication(g, bld.id("s")); }),
            "Adequationtypes.data_of_communication error: synchro");
  EXPECT_EQ(failure_text([&] { data_of_communication(g, bld.id("r")); }),
            "Adequationtypes.data_of_communication error: synchro");
  EXPECT_EQ(failure_text([&] { data_of_communication(g, bld.id("x")); }),
            "Adequationtypes.data_of_communication error: not a communication");

  EXPECT_EQ(type_and_size_of_data(d), "float,4");
  // Only the port is read here, so the producer id 0 needs no graph behind it. A port made without
  // type and size counts as one int.
  EXPECT_EQ(type_and_size_of_data(adeq_data{0, out("o")}), "int,1");
}

TEST_F(AdeqComms, BufferNames) {
  Adeq_fixture::builder bld;
  bld.calcul("a").calcul("plain");
  // Has the same path main/a as the first operation but copy index 1. The suffix is the index plus
  // one, so this buffer is main_a_2_o and does not clash with main_a_1_o.
  bld.add("a2", Adeq_fixture::operation({"main", "a"}, Adeq_fixture::calcul("a"), {out("o")}, {}, 1));
  adequation_graph& g = bld.graph();
  // The operation at copy index 0 shows its _1 only once it is marked as copied; "plain" is not
  // marked and gets no suffix.
  set_opn_copied(g, bld.id("a"), 1);
  const auto o = out("o");
  EXPECT_EQ(buffername_of_data(g, {bld.id("a2"), o}), "main_a_2_o");
  EXPECT_EQ(buffername_of_data(g, {bld.id("a"), o}), "main_a_1_o");
  EXPECT_EQ(buffername_of_data(g, {bld.id("plain"), o}), "main_plain_o");
  EXPECT_EQ(failure_text([&] { buffername_of_data(g, {99, o}); }),
            "Internal error [Adequationtypes.buffername_of_data]");
}

TEST_F(AdeqComms, ClassTests) {
  const adeq_data d{0, out("o")};
  using Test = bool (*)(const adeq_operation&);
  // The order of this table gives the digits of `expected` their meaning, so a new test belongs at
  // the end, with one more digit in each case. For Write, "100000101" sets digits 1, 7 and 9:
  // write, read-write and output.
  const Test tests[] = {is_write_communication,      is_read_communication,  is_transfer_communication,
                        is_send_communication,       is_receive_communication, is_sync_communication,
                        is_read_write_communication, is_input_communication, is_output_communication};
  struct Case {
    operation_class cls;
    const char* expected;  // one digit per test, in the order above
  };
  const Case cases[] = {
      {Communication{Write{d, p1}}, "100000101"},
      {Communication{Read{d, p1}}, "010000110"},
      {Communication{Transfer{d, p1, {}}}, "001000000"},
      {Communication{Send{d, p1, {}}}, "000100001"},
      {Communication{Receive{d, p1, {}, p2}}, "000010010"},
      {Communication{Sync{d, a, b, exec}}, "000001000"},
      {Communication{Send_Synchro{p1, p2}}, "000000000"},
      {Communication{Receive_Synchro{p1, p2}}, "000000000"},
      {Adeq_fixture::calcul("f"), "000000000"},
      {Timer{}, "000000000"},
  };
  // Builds one digit per test and compares the whole string, so a failure shows at once which
  // predicates differ. Transfer answers only to its own test: it is neither input nor output.
  for (const auto& c : cases) {
    const adeq_operation op = with_class("x", c.cls, {});
    std::string got;
    for (Test t : tests) got += t(op) ? '1' : '0';
    EXPECT_EQ(got, c.expected) << c.expected;
  }
}

TEST_F(AdeqComms, PrecedencePorts) {
  // The input port comes first and the output port second; the checks below rely on that order.
  const auto ports = precedence_ports();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(Port::string_of_port(ports[0]), "port: precedence_in [0] [prec_synchro] [In] [Precedence_Port]");
  EXPECT_EQ(Port::string_of_port(ports[1]), "port: precedence_out [0] [prec_synchro] [Out] [Precedence_Port]");
  EXPECT_EQ(ports[0]->dim, 1);
  EXPECT_EQ(ports[0]->period, 0);
  EXPECT_NE(precedence_ports()[0], ports[0]);  // new records on each call
  EXPECT_EQ(Port::string_of_port(synchro_out_port()), "port: synchro_out [0] [int] [Out] [Data_Port]");
  EXPECT_EQ(Port::string_of_port(synchro_in_port()), "port: synchro_in [0] [int] [In] [Data_Port]");

  Adeq_fixture::builder bld;
  // The precedence ports stand at positions 1 and 3 among data ports, so the search has to go by
  // class and direction, not by position.
  bld.calcul("with", {in("i"), ports[0], out("o"), ports[1]}).calcul("without");
  adequation_graph& g = bld.graph();
  EXPECT_EQ(find_precedence_port(g, bld.id("with"), direction::In), ports[0]);
  EXPECT_EQ(find_precedence_port(g, bld.id("with"), direction::Out), ports[1]);
  EXPECT_EQ(failure_text([&] { find_precedence_port(g, bld.id("without"), direction::In); }),
            "No precedence port for operation without");
  // An absent id does not raise a separate error: the same message is built with
  // Operation_not_found in place of the name.
  EXPECT_EQ(failure_text([&] { find_precedence_port(g, 42, direction::In); }),
            "No precedence port for operation Operation_not_found");
}

TEST_F(AdeqComms, DelayBuffer) {
  const auto delay_port = [] {
    return Adeq_fixture::port("d", direction::InOut, "float", 2, 0, Types::port_class::Delay_Port);
  };
  struct Case {
    const char* what;
    std::vector<Symbolic::expression> arguments;
    bool with_delay_port;
    std::int64_t range;  // -1: the failure below
    const char* failure;
  };
  // The range is the last argument: {7.0, 3.0} gives 3. A fraction is cut off, so 2.9 gives 2,
  // while a symbolic value or one too large for an integer is refused.
  const Case cases[] = {
      {"range 3", {Symbolic::Float{7.0}, Symbolic::Float{3.0}}, true, 3, ""},
      {"range 2.9 truncated", {Symbolic::Float{2.9}}, true, 2, ""},
      {"symbolic range", {Symbolic::Var{"n"}}, true, -1, "Delay z range (last parameter) is not an integer."},
      {"range beyond the integers", {Symbolic::Float{1e300}}, true, -1,
       "Delay z range (last parameter) is not an integer."},
      {"no argument", {}, true, -1, "Delay z doesn't have the delay range required parameter."},
      {"no delay port", {Symbolic::Float{3.0}}, false, -1, "Delay z doesn't have any delay port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Types::int_port_ptr> ports;
    // An ordinary input comes before the delay port, so the delay port cannot be found by taking
    // the first one.
    ports.push_back(in("i"));
    if (c.with_delay_port) ports.push_back(delay_port());
    // The operation is created directly, without the builder, because the case needs its own
    // argument values.
    Adequation_spec::adequation_graph g;
    const adeq_id id = Adequation_spec::operation_add(
        g, create_operation({"main", "z"}, Adeq_fixture::calcul("z", Types::Delay{}), c.arguments, ports, 0, 0, {},
                            {}, {}, std::nullopt, 0, 0.0, true, origin{origin_kind::Ihm, {}, ""}, std::nullopt, "",
                            "", "", {}));
    if (c.range < 0) {
      EXPECT_EQ(failure_text([&] { delay_buffer(g, id); }), c.failure);
      continue;
    }
    const auto [buffer, range] = delay_buffer(g, id);
    EXPECT_EQ(range, c.range);
    // The buffer holds the delay port's size once per step of the range: size 2 and range 3 give 6
    // elements.
    EXPECT_EQ(buffer->dim, 2 * c.range);
    // The buffer takes its type, float, from the delay port but has its own name, order, direction
    // and class.
    EXPECT_EQ(Port::string_of_port(buffer), "port: buf [-1] [float] [Out] [Delay_Buffer]");
    EXPECT_EQ(buffer->period, 0);
  }
}

TEST_F(AdeqComms, FreshCopyIndexAndSynchronisationOperations) {
  Adeq_fixture::builder bld;
  bld.calcul("x").place("x", on_operator(p1), 0);
  adequation_graph& g = bld.graph();
  // Synchronisation operations have a path of one component, without main in front.
  const adeq_path path{std::vector<std::string>{"Send_Synchro_P1_P2"}};
  EXPECT_EQ(get_fresh_copy_index_for_sync_opn(g, path), 0);

  // Makes one more operation of the same name at the given rank, with "x" as the reference
  // operation that supplies the resource.
  const auto add = [&](std::int64_t rank) {
    return add_synchronization_operation(g, bld.id("x"), Send_Synchro{p1, p2}, synchro_out_port(),
                                         {Adeq_fixture::unconditioned()}, rank, 1.5);
  };
  const adeq_id s0 = add(4);
  EXPECT_EQ(get_fresh_copy_index_for_sync_opn(g, path), 1);
  const adeq_id s1 = add(5);
  EXPECT_EQ(get_fresh_copy_index_for_sync_opn(g, path), 2);
  // Both operations have the same path; only the copy index tells them apart. Index 0 shows the
  // bare name and index 1 the suffix _2.
  EXPECT_EQ(path_of(g, s0), path_of(g, s1));
  EXPECT_EQ(get_opn_copy_index(g, s0), 0);
  EXPECT_EQ(get_opn_copy_index(g, s1), 1);
  EXPECT_EQ(get_opn_display_name(g, s0), "Send_Synchro_P1_P2");
  EXPECT_EQ(get_opn_display_name(g, s1), "Send_Synchro_P1_P2_2");

  // The first free index fills a gap.
  Adequation_spec::operation_remove(g, s0);
  // Index 1 is still in use by s1, but the search starts from 0 again, so the number of existing
  // copies is not a valid next index.
  EXPECT_EQ(get_fresh_copy_index_for_sync_opn(g, path), 0);

  const adeq_operation& op = Adequation_spec::operation_get(g, s1);
  std::string ports;
  for (const auto& p : op.t_opn_ports) ports += p->name + " ";
  // The synchronisation port comes first and the two precedence ports are appended. Code that
  // links to port 0 of such an operation depends on this order.
  EXPECT_EQ(ports, "synchro_out precedence_in precedence_out ");
  EXPECT_TRUE(std::holds_alternative<Communication>(op.t_opn_class));
  EXPECT_EQ(op.t_opn_rank, 5);
  EXPECT_EQ(op.t_opn_esfs, 1.5);
  // The resource is that of "x", which was placed on P1; it is not passed as an argument.
  EXPECT_EQ(Architecture::operator_class_name(*op.t_opn_operator), "P1");
  EXPECT_EQ(op.t_opn_origin.kind, origin_kind::Ihm);
  EXPECT_EQ(op.t_opn_origin.path, op.t_opn_path);
  EXPECT_EQ(op.t_opn_code_phases.get(),
            (std::vector<Types::code_generation_phase>{Types::code_generation_phase::Init,
                                                       Types::code_generation_phase::Loop,
                                                       Types::code_generation_phase::End}));
  EXPECT_EQ(op.t_opn_period, 0);
  EXPECT_TRUE(op.t_opn_pred_dependences.empty());
  EXPECT_EQ(op.t_opn_group, "");
  EXPECT_TRUE(op.t_opn_arguments_values.empty());

  // The resource follows the reference operation, placed or not.
  bld.calcul("unplaced");
  const adeq_id u = add_synchronization_operation(g, bld.id("unplaced"), Receive_Synchro{p1, p2}, synchro_in_port(),
                                                  {}, 0, 0.0);
  EXPECT_FALSE(get_opn_operator(g, u).has_value());
}

// Operations main/o0 .. main/o5 at ranks 0 to 5 on P1, and main/q at rank 0
// on P2.
class AdeqSynchro : public AdeqComms {
 protected:
  // Separate from `reset` because a test that runs several cases rebuilds the graph for each of
  // them.
  void SetUp() override { reset(); }
  void reset() {
    bld = Adeq_fixture::builder{};
    // Ids are given in order of creation from 0, so o0 to o5 take 0 to 5 and q takes 6; `added`
    // depends on this.
    for (int i = 0; i < 6; ++i) {
      const std::string n = "o" + std::to_string(i);
      bld.calcul(n).place(n, on_operator(p1), i);
    }
    bld.calcul("q").place("q", on_operator(p2), 0);
  }
  // Gives the ranks of o0 to o5 in that order, whatever the ranks are; q and added operations are
  // not included.
  std::vector<std::int64_t> ranks() {
    std::vector<std::int64_t> out;
    for (int i = 0; i < 6; ++i) out.push_back(get_opn_rank(bld.graph(), bld.id("o" + std::to_string(i))));
    return out;
  }
  // The single operation added since the set-up.
  adeq_id added() const { return 7; }
  // Rebuilt by `reset`, so a graph reference taken from it earlier must be fetched again
  // afterwards.
  Adeq_fixture::builder bld;
};

TEST_F(AdeqSynchro, SendSynchroShiftsTheLaterRanks) {
  adequation_graph& g = bld.graph();
  // The synchronisation goes right after o3, at rank 3 + 1 = 4. On the same operator o4 and o5
  // move from 4 and 5 to 5 and 6, while q on P2 keeps its rank.
  const adeq_data d = send_synchro(g, bld.id("o3"), p1, p2);
  EXPECT_EQ(d.opn, added());
  EXPECT_EQ(d.port->name, "synchro_out");
  EXPECT_EQ(ranks(), (std::vector<std::int64_t>{0, 1, 2, 3, 5, 6}));
  EXPECT_EQ(get_opn_rank(g, d.opn), 4);
  EXPECT_EQ(get_opn_rank(g, bld.id("q")), 0);
  EXPECT_EQ(get_opn_full_display_name(g, d.opn), "/Send_Synchro_P1_P2");
  EXPECT_EQ(Architecture::operator_class_name(*get_opn_operator(g, d.opn)), "P1");
  // Being unconditioned is written as one condition without a variable, not as an empty list.
  ASSERT_EQ(get_opn_conditions(g, d.opn).size(), 1u);
  EXPECT_FALSE(get_opn_conditions(g, d.opn)[0].variable.has_value());
  EXPECT_EQ(get_opn_esfs(g, d.opn), 0.0);
}

TEST_F(AdeqSynchro, RecvSynchroWithoutZMovesNothing) {
  adequation_graph& g = bld.graph();
  const auto p = get_opn_ports(g, bld.id("o2"))[1];
  // The condition lets the test tell two things apart: the dependence takes the conditions of its
  // source, the new operation does not.
  set_opn_conditions(g, bld.id("o2"), {Adeq_fixture::cond(bld.id("q"), out("o"), 1)});
  // With no z nothing is shifted, so the new operation ends up at the same rank as o4.
  recv_synchro(g, bld.id("o2"), p, bld.id("o0"), std::nullopt, p2, p1);
  EXPECT_EQ(ranks(), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(get_opn_rank(g, added()), 4);
  EXPECT_EQ(get_opn_name(g, added()), "Receive_Synchro_P2_P1");
  // Linked from (o2, p) to its synchronisation input.
  const auto succs = get_opn_succ_dependences(g, bld.id("o2")).to_vector();
  ASSERT_EQ(succs.size(), 1u);
  const adeq_dependence& dep = succs[0];
  EXPECT_EQ(dep.destination, added());
  EXPECT_EQ(dep.source_port, p);
  EXPECT_EQ(dep.destination_port->name, "synchro_in");
  EXPECT_EQ(dep.destination_port, get_opn_ports(g, added())[0]);
  // The dependence is strong precedence data and not marked to be kept; its class must match
  // exactly.
  EXPECT_EQ(dep.cls, (adeq_dependence_class{std::nullopt, Types::dependence_class::Strong_Precedence_Data}));
  EXPECT_FALSE(dep.to_be_kept);
  ASSERT_EQ(dep.conditions.size(), 1u);
  EXPECT_EQ(dep.conditions[0].value, 1);
  // The synchronisation itself is unconditioned.
  EXPECT_FALSE(get_opn_conditions(g, added())[0].variable.has_value());
  EXPECT_EQ(Adeq_fixture::ids(predecessors(g, added())), (std::vector<adeq_id>{bld.id("o2")}));
}

TEST_F(AdeqSynchro, RecvSynchroWithZ) {
  struct Case {
    int y, z;
    std::int64_t rank;
    std::vector<std::int64_t> ranks;
  };
  // The new rank is the larger of y's rank plus one and z's rank. For y = o3 and z = o1 that is
  // max(4, 1) = 4, so o4 and o5 move up. For y = o0 and z = o5 it is max(1, 5) = 5, so only o5
  // moves and the new operation lands just before z.
  const Case cases[] = {
      {3, 1, 4, {0, 1, 2, 3, 5, 6}},  // y + 1 is larger
      {0, 5, 5, {0, 1, 2, 3, 4, 6}},  // z is larger
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rank);
    reset();
    adequation_graph& g = bld.graph();
    const auto p = get_opn_ports(g, bld.id("o1"))[1];
    recv_synchro(g, bld.id("o1"), p, bld.id("o" + std::to_string(c.y)), bld.id("o" + std::to_string(c.z)), p1, p2);
    EXPECT_EQ(get_opn_rank(g, added()), c.rank);
    EXPECT_EQ(ranks(), c.ranks);
  }
}

TEST_F(AdeqSynchro, SyncOfACommunication) {
  adequation_graph& g = bld.graph();
  // The data is produced by q and not by "send" itself. The Sync must carry on this data, which
  // the port comparison below checks.
  const adeq_data d{bld.id("q"), out("v", "float", 4)};
  const auto so = out("so");
  bld.add("send", with_class("send", Communication{Send{d, p1, {p2}}}, {so}));
  bld.place("send", on_operator(p1), 2);
  // In contrast to `recv_synchro`, this condition must reach both the Sync and the dependence
  // leading to it.
  set_opn_conditions(g, bld.id("send"), {Adeq_fixture::cond(bld.id("q"), out("o"), 3)});
  // The Sync goes right after send (rank 2): o3 to o5 move up, o2 (also at
  // rank 2) stays.
  sync(g, bld.id("send"), so, a, b, exec);
  // "send" already took the id after q, so the Sync has the next one and `added` does not apply
  // here.
  const adeq_id s = bld.id("send") + 1;
  EXPECT_EQ(get_opn_name(g, s), "Sync_a_exec(float,4)");
  EXPECT_EQ(get_opn_rank(g, s), 3);
  EXPECT_EQ(ranks(), (std::vector<std::int64_t>{0, 1, 2, 4, 5, 6}));
  EXPECT_EQ(get_opn_conditions(g, s)[0].value, 3);
  // The class is a variant inside a variant: first Communication, then Sync in its `comm` field.
  const auto* cls = std::get_if<Communication>(&Adequation_spec::operation_get(g, s).t_opn_class);
  ASSERT_NE(cls, nullptr);
  const auto* sy = std::get_if<Sync>(&cls->comm);
  ASSERT_NE(sy, nullptr);
  EXPECT_EQ(sy->data.port, d.port);
  EXPECT_EQ(sy->executing, exec);
  const auto succs = get_opn_succ_dependences(g, bld.id("send")).to_vector();
  ASSERT_EQ(succs.size(), 1u);
  EXPECT_EQ(succs[0].destination, s);
  EXPECT_EQ(succs[0].source_port, so);
  EXPECT_EQ(succs[0].conditions[0].value, 3);
}

TEST_F(AdeqSynchro, SyncOfAComputationFailsAfterTheShift) {
  adequation_graph& g = bld.graph();
  EXPECT_EQ(failure_text([&] { sync(g, bld.id("o1"), out("o"), a, b, exec); }),
            "Adequationtypes.data_of_communication error: not a communication");
  // The ranks from o2 on were raised before the data of o1 was asked for, so the failure leaves a
  // gap at rank 2. The graph keeps that shift, but no operation was added.
  EXPECT_EQ(ranks(), (std::vector<std::int64_t>{0, 1, 3, 4, 5, 6}));
  EXPECT_EQ(Adequation_spec::graph_length(g), 7);
}

TEST_F(AdeqSynchro, SynchronisationOfAnUnplacedOperationFails) {
  bld.calcul("free");
  adequation_graph& g = bld.graph();
  EXPECT_THROW(send_synchro(g, bld.id("free"), p1, p2), Failure);
  // Seven operations from the set-up plus "free" make 8, so the failed call added none.
  EXPECT_EQ(Adequation_spec::graph_length(g), 8);
}

TEST_F(AdeqComms, PrecedenceChain) {
  Adeq_fixture::builder bld;
  for (const char* n : {"a", "b", "c"}) bld.calcul(n, precedence_ports());
  adequation_graph& g = bld.graph();
  // Only "a" gets a condition here, so the checks can see that each link takes its conditions from
  // its source.
  set_opn_conditions(g, bld.id("a"), {Adeq_fixture::cond(bld.id("c"), out("o"), 1)});
  synchronize_precedence(g, {bld.id("a"), bld.id("b"), bld.id("c")});
  // An ASSERT leaves only this lambda, which must therefore return void; the test goes on with its
  // next call.
  const auto check = [&](const char* from, const char* to) {
    const auto succs = get_opn_succ_dependences(g, bld.id(from)).to_vector();
    ASSERT_EQ(succs.size(), 1u);
    const adeq_dependence& d = succs[0];
    EXPECT_EQ(d.destination, bld.id(to));
    EXPECT_EQ(d.source_port, find_precedence_port(g, bld.id(from), direction::Out));
    EXPECT_EQ(d.destination_port, find_precedence_port(g, bld.id(to), direction::In));
    EXPECT_EQ(d.cls, (adeq_dependence_class{std::nullopt, Types::dependence_class::Precedence}));
    EXPECT_FALSE(d.to_be_kept);
    EXPECT_EQ(d.conditions.size(), get_opn_conditions(g, bld.id(from)).size());
  };
  check("a", "b");
  check("b", "c");
  // Links join neighbours only: three operations give two dependences, and the last one has no
  // successor.
  EXPECT_TRUE(get_opn_succ_dependences(g, bld.id("c")).empty());
  EXPECT_EQ(get_opn_conditions(g, bld.id("a")).size(), 1u);
  EXPECT_EQ(get_opn_succ_dependences(g, bld.id("a")).to_vector()[0].conditions[0].value, 1);

  Adeq_fixture::builder single;
  single.calcul("a", precedence_ports());
  // With one operation or none there is no pair to link, so both calls leave the graph as it is.
  synchronize_precedence(single.graph(), {single.id("a")});
  synchronize_precedence(single.graph(), {});
  EXPECT_TRUE(get_opn_succ_dependences(single.graph(), single.id("a")).empty());

  // Operations without precedence ports cannot be chained.
  Adeq_fixture::builder bare;
  bare.calcul("a").calcul("b");
  // The message names "a", the source of the pair.
  EXPECT_EQ(failure_text([&] { synchronize_precedence(bare.graph(), {bare.id("a"), bare.id("b")}); }),
            "No precedence port for operation a");
}

}  // namespace

// A batch of synchronisations makes what one `send_synchro` per request
// makes: random graphs (ranks with gaps and ties on several operators, a
// medium) and random requests, some after operations the batch itself
// adds, compared with the calls one by one on a copy.
TEST_F(AdeqComms, BatchOfSendSynchrosMatchesOneCallEach) {
  const std::vector<Types::operator_class> resources{on_operator(p1), on_operator(p2), on_operator(p3),
                                                     Types::Medium{Adeq_fixture::medium("bus")}};
  // Writes id, display name, rank, copy index and resource of each operation as one line of text.
  // The resource is dereferenced without a test, so every operation of the graph must be placed.
  const auto state = [](const adequation_graph& g) {
    std::vector<std::string> out;
    for (const auto& [id, op] : Adequation_spec::operations(g))
      out.push_back(std::to_string(id) + " " + get_opn_full_display_name(g, id) + " r" + std::to_string(op->t_opn_rank) +
                    " c" + std::to_string(op->t_opn_copy_index) + " on " +
                    Architecture::operator_class_name(*op->t_opn_operator));
    return out;
  };
  // The fixed seed makes a failing round repeatable with the same standard library; the
  // distribution below may give other values with another one.
  std::mt19937 rnd(7);
  // Draws from 0 to n - 1, so n must be at least 1. The calls with `i` and `k` are guarded for
  // that reason.
  const auto pick = [&](std::int64_t n) { return std::uniform_int_distribution<std::int64_t>(0, n - 1)(rnd); };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    Adeq_fixture::builder bld;
    const int n = 1 + static_cast<int>(pick(40));
    for (int i = 0; i < n; ++i) {
      const std::string name = "o" + std::to_string(i);
      // Ranks are even numbers from 0 to twice n / 2, which gives both gaps and ties: with n = 5
      // the choices are 0, 2 and 4 for five operations.
      bld.calcul(name).place(name, resources[pick(resources.size())], pick(n / 2 + 1) * 2);
    }
    std::vector<synchro_request> requests;
    const int k = static_cast<int>(pick(30));
    // Request j adds the operation with id n + j, so request i may refer to n up to n + i - 1.
    // With n = 10 and i = 3 these are 10, 11 and 12.
    for (int i = 0; i < k; ++i) {
      // Mostly existing operations, some made by earlier requests.
      const adeq_id x = i > 0 && pick(3) == 0 ? n + pick(i) : pick(n);
      requests.push_back({x, pick(2) ? p1 : p2, pick(2) ? p2 : p3});
    }
    // At most 40 operations and 29 requests are made, so 1000 is never a valid id. The position is
    // random, so the requests before it still take effect.
    if (round % 5 == 4 && k > 0) requests[pick(k)].x = 1000;  // an absent operation stops the batch there
    // Both runs start from equal copies, and the builder's own graph stays unchanged so that a
    // failure can print the starting state.
    adequation_graph one = copy_graph(bld.graph());
    adequation_graph batch = copy_graph(bld.graph());
    std::vector<std::string> made_one, made_batch;
    const std::string failure_one = failure_text([&] {
      for (const auto& q : requests) made_one.push_back(std::to_string(send_synchro(one, q.x, q.sender, q.receiver).opn));
    });
    const std::string failure_batch = failure_text([&] {
      for (const adeq_data& d : send_synchros(batch, requests)) made_batch.push_back(std::to_string(d.opn));
    });
    EXPECT_EQ(failure_batch, failure_one);
    // When the batch throws it returns no ids, while the single calls have already recorded those
    // before the failure; so ids are compared only for a complete batch.
    if (made_batch.size() == requests.size()) {
      EXPECT_EQ(made_batch, made_one);
    }
    std::string rq;
    for (const auto& q : requests) rq += std::to_string(q.x) + " ";
    // Compared after a failure too: the batch must leave the same ranks, copy indexes and added
    // operations as the single calls made up to the failing request.
    EXPECT_EQ(state(batch), state(one)) << rq << "\n" << ::testing::PrintToString(state(bld.graph()));
  }
  // An unplaced operation anywhere fails the first request and changes nothing.
  Adeq_fixture::builder bld;
  bld.calcul("a").place("a", on_operator(p1), 0);
  bld.calcul("free");
  // The request concerns "a", which is placed; "free" alone makes it fail. Both calls use the same
  // graph, so the comparison also needs the one that runs first to leave it unchanged.
  EXPECT_EQ(failure_text([&] { send_synchros(bld.graph(), {{bld.id("a"), p1, p2}}); }),
            failure_text([&] { send_synchro(bld.graph(), bld.id("a"), p1, p2); }));
  EXPECT_EQ(Adequation_spec::graph_length(bld.graph()), 2);
}
