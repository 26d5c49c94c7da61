/*
 * Turns port fields into text and prints lines, without depending on the type of a port's size.
 * The templates of the header unpack a port and pass its plain fields here, so one compiled copy
 * serves both kinds of port.
 */
#include "application/port.hpp"

#include <iostream>

#include "common/utils.hpp"

namespace Port {

std::string string_of_direction(direction d) {
  switch (d) {
    case direction::In: return "In";
    case direction::Out: return "Out";
    case direction::InOut: return "InOut";
  }
  // Reached only by a value outside the three enumerators, since each case returns.
  return "";
}

std::string symbol_of_direction(direction d) {
  switch (d) {
    case direction::In: return "?";
    case direction::Out: return "!";
    case direction::InOut: return "&";
  }
  return "";
}

std::string string_of_port_class(Types::port_class c) {
  switch (c) {
    case Types::port_class::Data_Port: return "Data_Port";
    case Types::port_class::Precedence_Port: return "Precedence_Port";
    case Types::port_class::Delay_Buffer: return "Delay_Buffer";
    case Types::port_class::Delay_Port: return "Delay_Port";
    case Types::port_class::Condition_Synchro: return "Condition_Synchro";
  }
  return "";
}

// Size, position and period are left out, so ports differing only there print alike.
std::string string_of_port_fields(const std::string& name, std::int64_t order, const std::string& type_name,
                                  direction d, Types::port_class c) {
  return "port: " + name + " [" + std::to_string(order) + "] [" + type_name + "] [" + string_of_direction(d) +
         "] [" + string_of_port_class(c) + "]";
}

void print_line(std::ostream* out, const std::string& text) {
  // A null stream selects the overload that takes no stream.
  if (out)
    Utils::os(*out, text);
  else
    Utils::os(text);
}

}  // namespace Port
