// Names that become file names of the generator's outputs.
#include "gencode/gen_file_names.hpp"

#include "common/failure.hpp"
#include "common/printf.hpp"

namespace Gen_file_names {

bool valid(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

void check(const std::string& what, const std::string& name) {
  if (!valid(name))
    throw Failure(Printf::sprintf("Code generation: the %s name \"%s\" may only hold letters, digits and underscores",
                                  what, name));
}

std::string beside_application(const std::string& dir, const std::string& base, const std::string& suffix) {
  check("application", base);
  return dir + "/" + base + suffix;
}

}  // namespace Gen_file_names
