// The whole reader of application files: grammar, model calls, includes.
//
// The input is an application file; when it holds a NUL byte, the text
// after the first one is a library, "fz.cvn", in the library directory,
// which also holds a library including fz.cvn and one including itself.
// Each input is written to a scratch directory of this process, read into
// an empty application, and the application is emptied again.
//
// Checks, beyond the sanitizers: a read ends normally or with Read.Error or
// Read.Sem_errors, never with another failure.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "application/application.hpp"
#include "common/failure.hpp"
#include "common/version.hpp"
#include "files/cvn_parser.hpp"
#include "files/read.hpp"

namespace {

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

struct scratch {
  std::string dir;
  std::string libs;
  scratch() {
    dir = std::filesystem::temp_directory_path().string() + "/read_fuzz." + std::to_string(::getpid());
    libs = dir + "/libs";
    std::filesystem::create_directories(libs);
    write_file(libs + "/fz.cvn", "");
    write_file(libs + "/wrap.cvn", "corvane_version : \"6.0\"\ninclude \"fz.cvn\";\ndef media w : ram;\n");
    write_file(libs + "/loop.cvn", "include \"loop.cvn\";\n");
    write_file(libs + "/arch.cvn",
               "def media link : sampp;\n int = 1;\ndef operator cpu : gate link l0;\n"
               "def architecture a : operators: cpu P1; cpu P2; medias: link L; connections: P1.l0 L; P2.l0 L;\n");
    Read::library_directories() = {libs};
    Read::update_libraries();
  }
  ~scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static scratch s;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  write_file(s.dir + "/app.cvn", input.substr(0, nul));
  write_file(s.libs + "/fz.cvn", nul == std::string::npos ? std::string() : input.substr(nul + 1));

  Application::close();
  Version::old_file_format() = false;
  try {
    Read::open_corvane_file(s.dir + "/app.cvn");
  } catch (const Read::Error& e) {
    if (e.text().empty()) std::abort();
  } catch (const Read::Sem_errors& e) {
    if (e.files().empty()) std::abort();
  } catch (const Exception& e) {
    std::fprintf(stderr, "unexpected failure: %s\n", e.render().c_str());
    std::abort();
  }
  Application::close();
  return 0;
}
