// A scratch directory for one fuzzing process, with a library directory
// holding the given library files; the reader looks for libraries there.
// Everything is removed when the process ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "files/read.hpp"

namespace Fuzz_scratch {

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

struct scratch {
  std::string dir;
  std::string libs;
  // (file name, text) of each library.
  scratch(const std::string& name, const std::vector<std::pair<std::string, std::string>>& libraries) {
    dir = std::filesystem::temp_directory_path().string() + "/" + name + "." + std::to_string(::getpid());
    libs = dir + "/libs";
    std::filesystem::create_directories(libs);
    for (const auto& [file, text] : libraries) write_file(libs + "/" + file, text);
    Read::library_directories() = {libs};
    Read::update_libraries();
  }
  // Writes the input as the application "app.cvn" and, after its first NUL
  // byte, the library "fz.cvn" (empty when there is none); the application's
  // path.
  std::string place_input(const std::string& input) const {
    const std::size_t nul = input.find('\0');
    write_file(dir + "/app.cvn", input.substr(0, nul));
    write_file(libs + "/fz.cvn", nul == std::string::npos ? std::string() : input.substr(nul + 1));
    return dir + "/app.cvn";
  }
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;
  ~scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace Fuzz_scratch
