// The definition editor of the properties panel, shown when nothing is
// selected: the name, description and parameter names of the definition
// shown and, for the main definition, the values of the main reference.
//
// Parameter names and values are shown joined with ";" and typed so.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/basictypes.hpp"
#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "files/error.hpp"
#include "gui/browser/cvs_info.hpp"

namespace Def_properties {

// The editor's state, held by the callbacks of its fields.
struct def_properties {
  std::shared_ptr<Error::err_printer> err_printer;
  std::shared_ptr<Napp_v::t> application;
  Definition::definition* definition;  // the definition shown

  // Validation callbacks of the fields.
  void set_params(const std::string& text);
  void set_args(const Basictypes::vertex& main_ref, const std::string& text);
  void set_name(const std::string& text);
  void set_description(const std::string& text);
};

// The warning printed after parameters were added to the definition.
std::string added_parameters_warning(const Definition::definition& d);

// The editor's content frame in the parent (unplaced).
std::string create(std::string_view parent, Cvs_info::cvs_info& info);
// Adds the Values row at the row when the definition shown is the main one.
void create_values_stuff_iff_main(Cvs_info::cvs_info& info, const std::shared_ptr<def_properties>& editor,
                                  std::string_view frame, int row);

}  // namespace Def_properties
