/*
 * Checks edits of an application before and after they are made. The functions of Pre test the
 * rules on the state the edit will start from, and those of Post test that the edit had its
 * effect. Both open an error context that carries the arguments of the edit and register messages
 * in it without stopping, so one check can report several broken rules. Lookups by library and
 * name all go through the application's own definition table.
 */
#include "files/napp_chk.hpp"

#include <memory>
#include <optional>

#include "common/reference.hpp"
#include "common/utils.hpp"

namespace Napp_chk {

namespace {

constexpr const char* probably_a_bug = "There is probably a bug";

// Writes the name as users see it in messages: "lib" and "f" give "lib/f", a local "f" stays "f".
std::string qualified(const std::string& lib, const std::string& name) {
  return lib.empty() ? name : lib + "/" + name;
}

}  // namespace

bool same_lib_name(const std::string& lib, const std::string& name, Napp_v::t& app) {
  return app.get_content().defs.find_opt(lib, name) != nullptr;
}

bool local_same_name(const std::string& name, Napp_v::t& app) { return same_lib_name("", name, app); }

// The context comes from the caller, so the message is filed under the edit the user asked for, by
// definition or by name.
void set_as_main_common_checks(const Error::error_ctx& ctx, const definition& d) {
  if (Definition::has_ports(d)) Error::register_(ctx, "Only definitions without ports can be set as main definition");
}

namespace Pre {

void add_new_definition(const std::string& lib, const std::string& name, const std::vector<std::string>& params,
                        const Definition::def_class& cls, Napp_v::t& app) {
  (void)cls;  // any class may be created
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_new_definition{name});
  if (Utils::has_duplicates([](const std::string& p) { return p; }, params))
    Error::register_(ctx, "The definition that you want to create has several parameters with the same name");
  if (same_lib_name(lib, name, app))
    Error::register_(ctx, "The application already contains a definition named " + qualified(lib, name));
}

void add_definition_list(const std::vector<Syscalls::definition_spec>& specs, const Definition::def_class& cls,
                         Napp_v::t& app) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_definition_list{});
  // The checks per item below cannot see this case: with two new specs named "f", neither is in
  // the application yet, so each would pass alone.
  if (Utils::has_duplicates([](const Syscalls::definition_spec& s) { return s.name; }, specs))
    Error::register_(ctx, "You are trying to create several definitions with the same name");
  // Definitions created from a list are local, hence the empty library name.
  for (const Syscalls::definition_spec& s : specs) add_new_definition("", s.name, s.params, cls, app);
}

void set_as_main(const definition& d) { set_as_main_common_checks(Error::create_error_ctx(Error::Set_as_main{d}), d); }

void set_as_main_by_name(const std::string& lib, const std::string& name, Napp_v::t& app) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_as_main_by_name{lib, name});
  const std::shared_ptr<definition> d = app.get_content().defs.find_opt(lib, name);
  // The other checks only register, but here the errors are raised at once, because the ports
  // check below dereferences d.
  if (d == nullptr) {
    Error::register_(ctx, "The application has no definition named " + qualified(lib, name));
    Error::raise_all();
  }
  set_as_main_common_checks(ctx, *d);
}

void set_def_name(const std::string& name, const definition& d, Napp_v::t& app) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_def_name{name, d});
  if (!Definition::is_local(d)) Error::register_(ctx, "Can not change the name of a library definition");
  // The search covers every local definition, d included, so a local definition of the application
  // given its present name is reported too.
  if (local_same_name(name, app)) Error::register_(ctx, "There is already a local definition named " + name);
}

void set_def_description(const std::string& text, const definition& d) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_def_description{text, d});
  if (!Definition::is_local(d)) Error::register_(ctx, "Can not change the description of a library definition");
}

}  // namespace Pre

namespace Post {

void add_new_definition(const std::string& name, Napp_v::t& app) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Add_new_definition{name});
  if (!local_same_name(name, app)) Error::register_(ctx, probably_a_bug);
}

void add_definition_list(const std::vector<Syscalls::definition_spec>& specs, Napp_v::t& app) {
  for (const Syscalls::definition_spec& s : specs) add_new_definition(s.name, app);
}

void set_as_main(const definition& d, Napp_v::t& app) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_as_main{d});
  const std::optional<Basictypes::vertex> main = Napp_v::get_entry_point(app);
  // An application without an entry point fails first, which keeps *main from being read when it
  // is empty. The entry point is a reference, so its definition is what gets compared with d.
  if (!main || !Definition::equal(Reference::get_def(*main), d)) Error::register_(ctx, probably_a_bug);
}

void set_def_name(const std::string& name, const definition& d, Napp_v::t& app) {
  const Error::error_ctx ctx = Error::create_error_ctx(Error::Set_def_name{name, d});
  // Both sides of the rename are tested: the header of d must carry the new name, and the
  // application must find a local definition under it.
  if (d.header.name != name || !local_same_name(name, app)) Error::register_(ctx, probably_a_bug);
}

}  // namespace Post

}  // namespace Napp_chk
