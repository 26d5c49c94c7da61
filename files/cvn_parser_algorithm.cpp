// The algorithm side of the application-file grammar.
#include "files/cvn_parser_rules.hpp"

namespace Cvn_parser::detail {

void rules::algorithm_definition(K) { syntax_error(); }
void rules::main_algorithm() { syntax_error(); }

}  // namespace Cvn_parser::detail
