// The user code attached to definitions.
//
// One table for the whole run, from definition to its user code: per
// processor type, the code text of each code-generation phase. The table is
// keyed by the definition's id, which an undo or a redo keeps, so an entry
// still belongs to its definition after the application has been replaced by
// a restored copy. Entries keep the order in which they were first made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/napp.hpp"
#include "common/types.hpp"

namespace CodeManager {

// (processor type name, (phase, code text) pairs); the type "Default" holds
// the code of the processor types without code of their own.
using processor_type = std::pair<std::string, std::vector<std::pair<Types::code_generation_phase, std::string>>>;
using user_code = std::vector<processor_type>;

// The stored code; the empty list when the definition has none.
user_code get_code_of_def(const Definition::definition& d);
// Stores or replaces the definition's code.
void set_code_of_def(const user_code& code, const Definition::definition& d);
// f(definition, code) for every entry whose definition the application
// holds (in its table, or reached by its references), in table order.
void iter_codes(const std::function<void(Definition::definition&, const user_code&)>& f, const Napp::napp& app);
// f(definition id, code) for every entry, in table order.
void iter_codes_by_id(const std::function<void(std::int64_t, const user_code&)>& f);
// Empties the table.
void clear();

}  // namespace CodeManager
