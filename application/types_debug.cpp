/*
 * Builds short strings from model values, each function on its own and without shared state;
 * pointers are followed unchecked, so they must not be null.
 */
#include "application/types_debug.hpp"

namespace Types_debug {

std::string string_of_opr_ref(const Types::operator_reference_ptr& r) { return r->name; }

std::string string_of_med_ref(const Types::medium_reference_ptr& r) { return r->name; }

std::string string_of_algorithm_class(const Types::algorithm_class& c) {
  // Indexed by the variant's alternative number, so the entries must keep the order of
  // `algorithm_class`: a `Delay` has index 5 and its range is not printed.
  static const char* const names[] = {"Constant", "Sensor", "Actuator", "Operation", "Internal", "Delay _"};
  return names[c.index()];
}

std::string string_of_operator_class(const Types::operator_class& c) {
  if (const auto* o = std::get_if<Types::Operator>(&c)) return "Operator " + o->ref->name;
  // With two alternatives, whatever is not an `Operator` is a `Medium`; a third would make
  // `std::get` throw here.
  return "Medium " + std::get<Types::Medium>(c).ref->name;
}

std::string string_of_dependence_class(Types::dependence_class c) {
  switch (c) {
    case Types::dependence_class::Strong_Precedence_Data: return "Strong_Precedence_Data";
    case Types::dependence_class::Precedence: return "Precedence";
    case Types::dependence_class::Iterate: return "Iterate";
    case Types::dependence_class::Weak_Precedence_Data: return "Weak_Precedence_Data";
    case Types::dependence_class::Data: return "Data";
  }
  // Reached only for a value that matches no enumerator, such as a bad cast.
  return "";
}

std::string string_of_algo_definition(const Types::algorithm_definition_ptr& d) {
  return d->library + "/" + d->name;
}

}  // namespace Types_debug
