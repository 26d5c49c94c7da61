// The conversion of the flat graph into the adequation graph.
#include "graphs/toadeq.hpp"

#include <gtest/gtest.h>

namespace {

// Every port built here has type float and size expression 4; name, direction and class vary, with
// Data as the default class. The type_name check on b rests on that fixed type.
Nport::nport nport(const std::string& name, Nport::nport_dir dir, Nport::nport_class cls = Nport::nport_class::Data) {
  return Nport::create(name, dir, cls, "float", Symbolic::expression(Symbolic::Float{4.0}), 3);
}

TEST(ToadeqPorts, PrecedencePortsHaveOrderZeroAndTheOthersCountFromZero) {
  // One counter serves the whole sequence, so the order of the calls decides the numbers: a takes
  // 0, it takes 1 and b takes 2. The two precedence ports get 0 and leave the counter alone;
  // otherwise a would start at 1.
  Utils::Id_counter counter(0);
  const auto prec = Toadeq::convert_port(false, counter, Nport::precedence_in_port(), 1);
  const auto a = Toadeq::convert_port(false, counter, nport("a", Nport::nport_dir::In), 4);
  const auto it =
      Toadeq::convert_port(false, counter, nport("it", Nport::nport_dir::InOut, Nport::nport_class::Iterate), 2);
  const auto prec_out = Toadeq::convert_port(false, counter, Nport::precedence_out_port(), 1);
  const auto b = Toadeq::convert_port(false, counter, nport("b", Nport::nport_dir::Out), 4);
  EXPECT_EQ(prec->order, 0);
  EXPECT_EQ(prec->cls, Types::port_class::Precedence_Port);
  EXPECT_EQ(prec->type_name, "prec_synchro");
  EXPECT_EQ(a->order, 0);
  EXPECT_EQ(it->order, 1);
  EXPECT_EQ(it->cls, Types::port_class::Data_Port);  // an iterate port carries data
  EXPECT_EQ(it->dir, Types::direction::InOut);
  EXPECT_EQ(prec_out->order, 0);
  EXPECT_EQ(b->order, 2);
  EXPECT_EQ(b->dim, 4);
  EXPECT_EQ(b->type_name, "float");
  EXPECT_EQ(b->period, 0);
  EXPECT_TRUE(std::holds_alternative<Types::No_coord>(b->position));
}

TEST(ToadeqPorts, PortsOfADelayAreDelayPortsExceptPrecedencePorts) {
  // The leading true marks the ports as those of a delay. It changes the class of x, while a
  // precedence port keeps its own class.
  Utils::Id_counter counter(0);
  EXPECT_EQ(Toadeq::convert_port(true, counter, nport("x", Nport::nport_dir::In), 1)->cls,
            Types::port_class::Delay_Port);
  EXPECT_EQ(Toadeq::convert_port(true, counter, Nport::precedence_out_port(), 1)->cls,
            Types::port_class::Precedence_Port);
}

TEST(ToadeqPorts, FindPortLikeMatchesNameAndDirection) {
  Utils::Id_counter counter(0);
  const auto in = nport("x", Nport::nport_dir::In), out = nport("x", Nport::nport_dir::Out);
  // Both ports are called x, so the name alone cannot settle a lookup. Searching for out first
  // shows that the earlier x, an input, is passed over.
  const std::vector<Types::int_port_ptr> ports{Toadeq::convert_port(false, counter, in, 1),
                                               Toadeq::convert_port(false, counter, out, 1)};
  EXPECT_EQ(Toadeq::find_port_like(out, ports), ports[1]);
  EXPECT_EQ(Toadeq::find_port_like(in, ports), ports[0]);
  // InOut matches neither In nor Out, and a failed search throws instead of returning a null
  // pointer.
  EXPECT_THROW(Toadeq::find_port_like(nport("x", Nport::nport_dir::InOut), ports), Not_found);
  EXPECT_EQ(Toadeq::convert_dir(Nport::nport_dir::InOut), Types::direction::InOut);
}

}  // namespace
