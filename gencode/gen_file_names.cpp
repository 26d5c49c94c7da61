// Names that become file names of the generator's outputs.
#include "gencode/gen_file_names.hpp"

#include "common/failure.hpp"
#include "common/printf.hpp"
#include "gencode/gen_gui.hpp"

namespace Gen_file_names {

void check(const std::string& what, const std::string& name) {
  // Macro names of m4 and of the executive are refused too: "define" and "loop_" fail here
  // although their characters are allowed.
  if (!Gen_gui::valid_name(name))
    throw Failure(Printf::sprintf("Code generation: the %s name \"%s\" may only hold letters, digits and underscores",
                                  what, name));
}

std::string beside_application(const std::string& dir, const std::string& base, const std::string& suffix) {
  // Throws before a path is built; dir and suffix are joined unchecked, as given.
  check("application", base);
  return dir + "/" + base + suffix;
}

}  // namespace Gen_file_names
