// The rules that the checked edits of the application enforce: the
// definitions it holds and its main definition.
//
// Names of local definitions (library name empty) are unique in the
// application, and only local definitions may be renamed or described anew;
// the main definition has no ports but the two precedence ports. As in
// `Definition_chk`, a check opens one error context per edit (per item of a
// list, after one for the list as a whole), registers every rule the edit
// breaks and leaves the raising to `Syscalls`.
#pragma once

#include <string>
#include <vector>

#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "files/error.hpp"
#include "files/syscalls.hpp"

namespace Napp_chk {

using Definition::definition;

// The application holds a definition of that library and name.
bool same_lib_name(const std::string& lib, const std::string& name, Napp_v::t& app);
// The application holds a local definition of that name.
bool local_same_name(const std::string& name, Napp_v::t& app);
// The ports rule of the main definition, registered in `ctx`.
void set_as_main_common_checks(const Error::error_ctx& ctx, const definition& d);

namespace Pre {

void add_new_definition(const std::string& lib, const std::string& name, const std::vector<std::string>& params,
                        const Definition::def_class& cls, Napp_v::t& app);
void add_definition_list(const std::vector<Syscalls::definition_spec>& specs, const Definition::def_class& cls,
                         Napp_v::t& app);
void set_as_main(const definition& d);
// Raises at once when the application has no such definition.
void set_as_main_by_name(const std::string& lib, const std::string& name, Napp_v::t& app);
void set_def_name(const std::string& name, const definition& d, Napp_v::t& app);
void set_def_description(const std::string& text, const definition& d);

}  // namespace Pre

namespace Post {

void add_new_definition(const std::string& name, Napp_v::t& app);
void add_definition_list(const std::vector<Syscalls::definition_spec>& specs, Napp_v::t& app);
void set_as_main(const definition& d, Napp_v::t& app);
void set_def_name(const std::string& name, const definition& d, Napp_v::t& app);

}  // namespace Post

}  // namespace Napp_chk
