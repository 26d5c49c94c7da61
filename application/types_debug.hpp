// Printers of the application model's values for debug output.
#pragma once

#include <string>

#include "application/types.hpp"

namespace Types_debug {

// The reference's name.
std::string string_of_opr_ref(const Types::operator_reference_ptr& r);
std::string string_of_med_ref(const Types::medium_reference_ptr& r);
// "Constant", "Sensor", "Actuator", "Operation", "Internal", or "Delay _"
// for any delay.
std::string string_of_algorithm_class(const Types::algorithm_class& c);
// "Operator " or "Medium " followed by the reference's name.
std::string string_of_operator_class(const Types::operator_class& c);
// The constructor name: "Strong_Precedence_Data", "Precedence", ...
std::string string_of_dependence_class(Types::dependence_class c);
// library + "/" + name: a local definition prints as "/name".
std::string string_of_algo_definition(const Types::algorithm_definition_ptr& d);

}  // namespace Types_debug
