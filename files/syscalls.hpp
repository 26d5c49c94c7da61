// The checked editing operations of the definition editor.
//
// The editor's dialogs hand these operations what the user typed, as the
// text-entry parsers (Nparse_cvn) return it: the specifications below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/types.hpp"
#include "common/nport.hpp"
#include "common/symbolic.hpp"

namespace Syscalls {

// A new reference: its name, argument expressions, repetition factor
// (none for 1) and period.
struct reference_spec {
  std::string name;
  std::vector<Symbolic::expression> args;
  std::optional<Symbolic::expression> rep;
  std::int64_t period = 0;
  friend bool operator==(const reference_spec&, const reference_spec&) = default;
};

// A new port: direction, data type name, size and name.
struct port_spec {
  Nport::nport_dir dir = Nport::nport_dir::In;
  std::string typ;
  Symbolic::expression size;
  std::string name;
  friend bool operator==(const port_spec&, const port_spec&) = default;
};

// A new condition: the name of the conditioning port and its value.
struct condition_spec {
  std::string port;
  std::int64_t value = 0;
  friend bool operator==(const condition_spec&, const condition_spec&) = default;
};

// One end of a new dependence: the reference's name, or none for a port of
// the definition itself, and the port's name.
struct dependence_end_spec {
  std::optional<std::string> reference;
  std::string port;
  friend bool operator==(const dependence_end_spec&, const dependence_end_spec&) = default;
};

// A new definition: its name and parameter names.
struct definition_spec {
  std::string name;
  std::vector<std::string> params;
  friend bool operator==(const definition_spec&, const definition_spec&) = default;
};

// The duration of a definition on an operator (library, name).
struct duration_spec {
  Types::name_pair opr;
  double duration = 0.0;
  friend bool operator==(const duration_spec&, const duration_spec&) = default;
};

}  // namespace Syscalls
