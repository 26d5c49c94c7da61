// Files of the generator's tests: the options of a generation run, scratch
// directories and whole-file reads.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gencode/gen_options.hpp"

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

// A fresh, empty scratch directory of that name.
inline std::string scratch(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(CORVANE_TEST_TMP) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace Files_fixture
