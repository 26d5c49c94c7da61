#include "files/cvn_parser_data.hpp"

namespace Cvn_parser_data {

std::string& current_library() {
  static std::string cell;
  return cell;
}

saved_result*& result() {
  static saved_result* cell = nullptr;
  return cell;
}

editor_setting& editor() {
  static editor_setting cell;
  return cell;
}

}  // namespace Cvn_parser_data
