// The port editor of the properties panel: the name and the size of one own
// port of the definition shown.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/definition.hpp"
#include "common/napp_v.hpp"
#include "common/nport.hpp"
#include "files/error.hpp"
#include "gui/browser/cvs_info.hpp"

namespace Port_properties {

// The editor's state, held by the callbacks of its fields.
struct port_properties {
  Nport::nport port;
  std::shared_ptr<Error::err_printer> err_printer;
  std::shared_ptr<Napp_v::t> application;
  Definition::definition* definition;  // the definition shown

  // Validation callbacks of the Name and Size fields.
  void set_name(const std::string& text);
  void set_size(const std::string& text);
};

// The editor's content frame in the parent (unplaced).
std::string create(std::string_view parent, Cvs_info::cvs_info& info, const Nport::nport& port);

}  // namespace Port_properties
