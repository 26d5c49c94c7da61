// Condition sets of the flat graph: conjunctions of terms "data = value",
// each made by one conditioned definition instance at its nesting level.
// A set is an immutable ordered set (level, then data, then value) of shared
// terms; the data of a term can be rewritten in place (`set_data`), which
// every set holding the term sees.
#pragma once

#include <cstdint>
#include <string>

#include "graphs/adeqtypes.hpp"

namespace Conditions {

using Adeqtypes::condition_set;
using Adeqtypes::condition_term;
using Adeqtypes::flat_data;
using Adeqtypes::term;

// The empty set: "always".
condition_set empty();
// The set with the new term (data, value, level).
condition_set more(const condition_set& s, const flat_data& data, std::int64_t value, std::int64_t level);
// The set without its greatest term (the term of the deepest level);
// Not_found for the empty set.
condition_set less(const condition_set& s);
std::int64_t nb_var(const condition_set& s);
// False when one data has two terms with different values; the terms are
// visited in increasing order and the first conflict decides.
bool is_satisfiable(const condition_set& s);
// The terms in increasing order as data text, " = ", the value, joined by
// " && "; "" for the empty set.
std::string to_string(const condition_set& s);

// The term's data becomes d, in every set that holds the term.
void set_data(const term& t, const flat_data& d);
const flat_data& get_data(const term& t);
std::int64_t get_value(const term& t);

}  // namespace Conditions
