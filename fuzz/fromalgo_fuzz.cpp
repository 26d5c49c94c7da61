// An application file read, converted into the definition model and
// flattened: what the batch program does with a file before its adequation.
//
// The input is an application file, written to a scratch directory of this
// process and read into an empty application. Checks, beyond the
// sanitizers: the conversion and the flattening end normally or with one of
// the system's failures, never with a crash or a foreign exception.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/napp_v.hpp"
#include "common/undo_manager.hpp"
#include "common/version.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "graphs/transform.hpp"

namespace {

struct scratch {
  std::string dir;
  scratch() {
    dir = std::filesystem::temp_directory_path().string() + "/fromalgo_fuzz." + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    Read::library_directories().clear();
    Read::update_libraries();
    Definition::init();
    Algorithm::init();
  }
  ~scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static scratch s;
  {
    std::ofstream out(s.dir + "/app.cvn", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Application::close();
  CodeManager::clear();
  UndoManager::get() = UndoManager::create();  // each conversion registers its application
  Version::old_file_format() = false;
  try {
    Read::open_corvane_file(s.dir + "/app.cvn");
    Coord_mgr::coords_manager coords = Coord_mgr::create();
    const auto napp = Fromalgo::convert_application(Application::current(), coords);
    if (const auto main = Napp_v::get_entry_point(*napp)) Transform::transform(*main);
  } catch (const Exception&) {
    // Refused files and refused conversions are expected outcomes.
  }
  Application::close();
  return 0;
}
