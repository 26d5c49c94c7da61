// Files of the generator's tests: the options of a generation run, scratch
// directories and whole-file reads.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gencode/gen_options.hpp"
#include "support/scratch.hpp"

namespace Files_fixture {

// The options the generation driver hands to the output model, the
// sequence check as given.
inline std::vector<std::pair<Gen_options::option_kind, bool>> settings(bool check_seq) {
  return {{Gen_options::option_kind::Chronos, false},
          {Gen_options::option_kind::Opn_macro, false},
          {Gen_options::option_kind::Optim_seq, true},
          {Gen_options::option_kind::Check_seq, check_seq}};
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh, empty scratch directory of that name for the running test,
// removed when the test ends.
inline std::string scratch(const std::string& name) { return Test_support::scratch_dir(name); }

}  // namespace Files_fixture
