#include "gui/editors/dot_ctk.hpp"

namespace Dot_ctk {

std::string& dot_command() {
  static std::string command = "dot";
  return command;
}

std::string& gs_command() {
#if defined(_WIN32)
  static std::string command = "gswin32";
#else
  static std::string command = "gs";
#endif
  return command;
}

}  // namespace Dot_ctk
