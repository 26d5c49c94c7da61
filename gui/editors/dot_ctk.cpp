#include "gui/editors/dot_ctk.hpp"

namespace Dot_ctk {

std::string& gs_command() {
  static std::string command = "gs";
  return command;
}

}  // namespace Dot_ctk
