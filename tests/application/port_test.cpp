/*
 * Checks how port records print, compare, and are searched and sorted. Ports are handled through
 * shared pointers, so comparing two pointers asks whether they are the same record, and a change
 * made by a setter or by the sort shows in every holder. Sizes are symbolic expressions or
 * evaluated integers, and some functions are templates over that choice.
 */
#include "application/port.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "app_fixture.hpp"

namespace {

using Types::direction;
using App_fixture::port;

TEST(Port, PrintersAndTheSharedRecord) {
  const auto p = port("x", direction::In, "int", 2);
  EXPECT_EQ(Port::string_of_port(p), "port: x [2] [int] [In] [Data_Port]");
  std::ostringstream out;
  Port::pretty_print(p, &out);
  EXPECT_EQ(out.str(), "port: x [2] [int] [In] [Data_Port]\n");
  EXPECT_EQ(Port::symbol_of_direction(direction::In) + Port::symbol_of_direction(direction::Out) +
                Port::symbol_of_direction(direction::InOut),
            "?!&");
  EXPECT_EQ(Port::string_of_port_class(Types::port_class::Condition_Synchro), "Condition_Synchro");

  // A setter is seen through every holder of the record; a copy is apart.
  const auto alias = p;
  const auto c = Port::copy(p);
  Port::set_port_name(p, "y");
  EXPECT_EQ(alias->name, "y");
  EXPECT_EQ(c->name, "x");

  // The adequation's ports carry an evaluated size.
  const auto q = Port::create<std::int64_t>("d", direction::Out, "float", 16, Types::port_class::Data_Port, 0,
                                            Types::No_coord{}, 0);
  EXPECT_EQ(Port::port_dim(q), 16);
  // The evaluated size 16 does not appear in the text: the first bracket is the order, as the 2 in
  // the first port shows.
  EXPECT_EQ(Port::string_of_port(q), "port: d [0] [float] [Out] [Data_Port]");
}

TEST(Port, EqualityAndOrderLookOnlyAtNameAndDirection) {
  const auto a_in = port("a", direction::In, "int");
  const auto a_in2 = port("a", direction::In, "float", 3, Types::port_class::Precedence_Port);
  const auto a_out = port("a", direction::Out);
  const auto b_in = port("b", direction::In);
  EXPECT_TRUE(Port::port_equal(a_in, a_in2));
  EXPECT_FALSE(Port::port_equal(a_in, a_out));
  // With directions compared first, the In port b would come before the Out port a, since In sorts
  // before Out; the negative result shows that the name decides.
  EXPECT_LT(Port::port_compare(a_out, b_in), 0);  // names first, whatever the directions
  EXPECT_LT(Port::port_compare(a_in, a_out), 0);
  EXPECT_EQ(Port::port_compare(a_in, a_in2), 0);
  EXPECT_TRUE(Port::is_precedence_port(a_in2));
}

TEST(Port, Searches) {
  const auto io = port("x", direction::InOut);
  const auto out = port("y", direction::Out);
  const std::vector<Types::port_ptr> ports{io, out};
  // An InOut port answers a search for In, but an Out port does not.
  EXPECT_EQ(Port::find_port_io(direction::In, "x", ports), io);
  EXPECT_THROW(Port::find_port_io(direction::In, "y", ports), Not_found);
  // No direction means that the name alone decides.
  EXPECT_EQ(Port::find_port(std::nullopt, "y", ports), out);
  EXPECT_THROW(Port::find_port(direction::In, "y", ports), Not_found);

  EXPECT_TRUE(Port::exists_port(std::string("y"), std::nullopt, ports));
  EXPECT_TRUE(Port::exists_port(std::nullopt, direction::InOut, ports));
  EXPECT_FALSE(Port::exists_port(std::string("y"), direction::In, ports));
  // With neither name nor direction the call is an error only when there is a port to test; an
  // empty list gives false. The size type is spelled out because an empty list gives nothing to
  // deduce it from.
  EXPECT_FALSE(Port::exists_port<Symbolic::expression>(std::nullopt, std::nullopt, {}));
  try {
    Port::exists_port(std::nullopt, std::nullopt, ports);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(e.msg(), "Port.exists_port");
  }
}

TEST(Port, OrderSortKeepsTiesAndRenumbersEachDirection) {
  const auto a = port("a", direction::In, "int", 5);
  const auto b = port("b", direction::In, "int", 5);
  const auto c = port("c", direction::In, "int", 3);
  const auto o = port("o", direction::Out, "int", 7);
  const auto io = port("io", direction::InOut, "int", 1);
  // By order, c (3) comes before a and b (both 5), and the tie keeps their place in the input.
  // Numbering restarts at 0 in each direction, so 3, 5, 5 become 0, 1, 2, while o goes from 7 to 0
  // and io from 1 to 0.
  const auto [ins, outs, inouts] = Port::ports_order_sort<Symbolic::expression>({io, a, o, b, c});
  EXPECT_EQ(ins, (std::vector<Types::port_ptr>{c, a, b}));
  EXPECT_EQ(outs, (std::vector<Types::port_ptr>{o}));
  EXPECT_EQ(inouts, (std::vector<Types::port_ptr>{io}));
  // The new orders are read through the original pointers: the sort writes into the records it is
  // given.
  EXPECT_EQ(std::vector<std::int64_t>({c->order, a->order, b->order, o->order, io->order}),
            std::vector<std::int64_t>({0, 1, 2, 0, 0}));
}

}  // namespace
