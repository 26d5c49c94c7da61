/*
 * Keeps the shared parse state in function-local statics, built on first use and changed by
 * callers through the returned references.
 */
#include "files/cvn_parser_data.hpp"

#include <functional>

namespace Cvn_parser_data {

std::size_t saved_result::path_hash::operator()(const names* path) const {
  std::size_t h = path->size();
  // Hashes the names, not the pointer, because path_equal treats equal paths at different
  // addresses as one key.
  for (const std::string& name : *path) h = h * 1000003u ^ std::hash<std::string>{}(name);
  return h;
}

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
