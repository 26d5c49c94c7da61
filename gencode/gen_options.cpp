/*
 * Keeps a small set of on/off switches as table values: a change copies one record and returns a
 * new table, so a caller has to keep the result and the table passed in stays as it was. The
 * readers by kind first turn the kind into an id through `find_option`, then read the record by
 * that id. They therefore fail with its Failure on a table that lacks the kind.
 */
#include "gencode/gen_options.hpp"

#include "common/failure.hpp"

namespace Gen_options {

option create_option(option_kind kind) {
  switch (kind) {
    case option_kind::Chronos: return {kind, "--chronos", false, "Generate chronos"};
    case option_kind::Opn_macro: return {kind, "--opn-macro", false, "Generate Operation Macros"};
    case option_kind::Optim_seq:
      return {kind, "--optim_seq", false, "Generate of the optimised sequence of loop phase"};
    case option_kind::Check_seq: return {kind, "--Check_seq", false, "Check of the good using of the semaphores"};
  }
  // The switch has no default case, so this is reached only by a value cast from outside the
  // enumerators.
  throw Invalid_argument("Gen_options.create_option");
}

const options& startup_options() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const options table = [] {
    options t = Tmap::create(create_option(option_kind::Chronos));
    for (option_kind k : {option_kind::Chronos, option_kind::Opn_macro, option_kind::Optim_seq, option_kind::Check_seq})
      t = add_option(t, create_option(k));
    return t;
  }();
  return table;
}

bool equal_option(const option& a, const option& b) { return a.kind == b.kind; }

// The id of the entry is dropped; `get_option_id` finds it again by kind.
options add_option(const options& t, const option& o) { return Tmap::add(t, o).second; }

std::optional<Tmap::key> lookup_option(const options& t, const option& o) { return Tmap::lookup(t, o, equal_option); }

Tmap::key get_option_id(const options& t, const option& o) {
  return Tmap::get_id(t, o, equal_option, "Gen_option.get_option_id :\nOption not found");
}

const option& get_option(const options& t, Tmap::key id) { return Tmap::get(t, id); }
option_kind get_option_kind(const options& t, Tmap::key id) { return get_option(t, id).kind; }
const std::string& get_option_name(const options& t, Tmap::key id) { return get_option(t, id).name; }
bool get_option_status(const options& t, Tmap::key id) { return get_option(t, id).status; }
const std::string& get_option_verbose(const options& t, Tmap::key id) { return get_option(t, id).verbose; }

Tmap::key find_option(const options& t, option_kind kind) {
  const auto k = Tmap::find_opt(t, [kind](const option& o) { return o.kind == kind; });
  if (!k) throw Failure("This option kind does not exists in gencode options");
  return *k;
}

options set_option(const options& t, option_kind kind, bool status) {
  const Tmap::key id = find_option(t, kind);
  // Only the status of the copy changes, so the id, kind and texts survive.
  option o = get_option(t, id);
  o.status = status;
  return Tmap::modify(t, id, std::move(o));
}

options set_gen_options(const options& t, const std::vector<std::pair<option_kind, bool>>& settings) {
  options out = t;
  // Each pair works on the table left by the one before: (Chronos, true) then (Chronos, false)
  // ends with Chronos off.
  for (const auto& [kind, status] : settings) out = set_option(out, kind, status);
  return out;
}

const option& get_gen_option(const options& t, option_kind kind) { return get_option(t, find_option(t, kind)); }
const std::string& get_gen_option_name(const options& t, option_kind kind) { return get_gen_option(t, kind).name; }
bool get_gen_option_status(const options& t, option_kind kind) { return get_gen_option(t, kind).status; }
const std::string& get_gen_option_verbose(const options& t, option_kind kind) {
  return get_gen_option(t, kind).verbose;
}

}  // namespace Gen_options
