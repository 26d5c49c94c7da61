/*
 * Names a data item and orders two of them through the shared comparison.
 */
#include "graphs/data.hpp"

#include "graphs/operation.hpp"

namespace Data {

std::string to_string(const flat_data& d) { return Operation::get_name(d.op) + "." + d.port->name; }

int compare(const flat_data& a, const flat_data& b) { return Adeqtypes::compare_data(a, b); }

}  // namespace Data
