// The rules that the checked edits of one reference enforce: its name, its
// arguments and its abstract flag.
//
// As in `Definition_chk`, a check opens its error context, registers every
// rule the edit breaks and leaves the raising to the operation of
// `Syscalls` that runs it.
#pragma once

#include <string>
#include <vector>

#include "common/basictypes.hpp"
#include "common/symbolic.hpp"

namespace Reference_chk {

using Basictypes::vertex;

// What the post-checks register when an edit did not take effect.
inline constexpr const char* bug_report = "There is probably a bug. Please submit a bug report.";

namespace Pre {

// The new name is free in every body of the reference's definition (the
// reference's own name counts as taken); a reference that no body holds
// passes.
void set_name(const std::string& name, const vertex& v);
// As many arguments as the called definition has parameters.
void set_args(const std::vector<Symbolic::expression>& args, const vertex& v);
// Making the reference abstract closes no cycle of dependences.
void set_abstract(const vertex& v);

}  // namespace Pre

namespace Post {

void set_name(const std::string& name, const vertex& v);
void set_args(const std::vector<Symbolic::expression>& args, const vertex& v);

}  // namespace Post

}  // namespace Reference_chk
