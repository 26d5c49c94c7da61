/*
 * Keeps a single flag for the whole program, which callers read and assign through the reference.
 */
#include "common/version.hpp"

namespace Version {

bool& old_file_format() {
  static bool flag = false;
  return flag;
}

}  // namespace Version
