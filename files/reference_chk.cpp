/*
 * Checks one reference edit from both sides: the Pre functions test the request against the graph
 * before it is applied, and the Post functions read the graph back afterwards. A Post check
 * therefore needs the same name or arguments its Pre counterpart received, and its failure points
 * to the program, not the request.
 */
#include "files/reference_chk.hpp"

#include "common/cycle_check.hpp"
#include "common/definition.hpp"
#include "common/reference.hpp"
#include "files/definition_chk.hpp"
#include "files/error.hpp"

namespace Reference_chk {

namespace Pre {

void set_name(const std::string& name, const vertex& v) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_reference_name{name, v});
  const Definition::definition* d = Reference::get_parent_def(v);
  // With no name exempted, renaming a reference to its current name is refused too.
  if (d != nullptr && Definition_chk::reference_name_exists(name, std::nullopt, *d))
    Error::register_(ctx, "Definition " + d->header.name + " already contains a reference named " + name);
}

void set_args(const std::vector<Symbolic::expression>& args, const vertex& v) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_reference_args{args, v});
  const std::size_t n = args.size();
  const std::size_t m = Reference::get_def(v).header.params.size();
  const std::string counts =
      std::to_string(m) + " parameters but reference is provided with " + std::to_string(n) + " parameters.";
  // With 3 arguments for 2 parameters, n > m registers the first message; equal counts, 0 and 0
  // included, register nothing.
  if (n > m) Error::register_(ctx, "The reference is given too many parameters. Definition expects " + counts);
  if (n < m) Error::register_(ctx, "The reference is given too few parameters. Definition expects " + counts);
}

void set_abstract(const vertex& v) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_reference_abstract{v});
  try {
    // Only Cycle becomes a registered error; other exceptions propagate to the caller.
    Cycle_check::try_set_ref_abstract(v);
  } catch (const Cycle_check::Cycle&) {
    Error::register_(ctx, "Cannot set this reference abstract as it would make the graph cyclic");
  }
}

}  // namespace Pre

namespace Post {

void set_name(const std::string& name, const vertex& v) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_reference_name{name, v});
  const Definition::definition* d = Reference::get_parent_def(v);
  // The inverse of the Pre test: the name must now be found.
  if (d != nullptr && !Definition_chk::reference_name_exists(name, std::nullopt, *d)) Error::register_(ctx, bug_report);
}

void set_args(const std::vector<Symbolic::expression>& args, const vertex& v) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_reference_args{args, v});
  // Order matters: the same arguments swapped count as a mismatch.
  if (Reference::get_args(v) != args) Error::register_(ctx, bug_report);
}

}  // namespace Post

}  // namespace Reference_chk
