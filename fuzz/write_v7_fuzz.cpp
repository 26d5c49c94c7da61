// The writer of the definition model against the reader and the
// conversion: whatever the reader takes in and the conversion turns into a
// definition model, the writer writes a text that reads back and converts
// into a model that writes the same text.
//
// The input is an application file; when it holds a NUL byte, the text
// after the first one is a library, "fz.cvn", in the library directory,
// which also holds a library with algorithms and an architecture. The input
// is read into an empty application (semantic errors allowed) and converted;
// when both succeed, the application is written from the definition model,
// the text read again into an empty application, converted and written
// again.
//
// Checks, beyond the sanitizers: the writer either writes or refuses with a
// Failure (a text it cannot store); the written text reads back with no
// error of its own that the first read did not give (an item the model
// keeps though the reader refused part of it is saved as given and refused
// the same way again) and converts, and writing it again gives the same
// text.
//
// A saved adequation result inside the library is resolved against the
// main architecture the including file has set when the include is read;
// the writer puts includes first, before any architecture, so such a
// library reads back only when it names its own main architecture. That
// contrived case is left out of the round trip, as in `write_fuzz`.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "application/algorithm.hpp"
#include "application/application.hpp"
#include "common/codemanager.hpp"
#include "common/definition.hpp"
#include "common/failure.hpp"
#include "common/undo_manager.hpp"
#include "common/version.hpp"
#include "files/coord_mgr.hpp"
#include "files/fromalgo.hpp"
#include "files/read.hpp"
#include "files/write_v7.hpp"
#include "fuzz/fuzz_scratch.hpp"

namespace {

using Fuzz_scratch::write_file;

Fuzz_scratch::scratch& scratch_dir() {
  static Fuzz_scratch::scratch s(
      "write_v7_fuzz",
      {{"fz.cvn", ""},
       {"arch.cvn",
        "def media link : sampp;\n int = 1;\ndef operator cpu : gate link l0;\n f = 2;\n"
        "def algorithm f <n> :\n ? int[n] i 1;\n ! int o 1;\n"
        "def algorithm g :\n & int io 0;\n"
        "def architecture a : operators: cpu P1; cpu P2; medias: link L; connections: P1.l0 L; P2.l0 L;\n"}});
  Definition::init();
  Algorithm::init();
  return s;
}

// Reads the file into an emptied application: false when the read stops
// before the end. The lines of the messages of the file's own semantic
// errors, sorted, go to `own_messages`.
bool load(const std::string& file, std::vector<std::string>& own_messages) {
  Application::close();
  CodeManager::clear();
  UndoManager::get() = UndoManager::create();  // each conversion registers its application
  Version::old_file_format() = false;
  own_messages.clear();
  try {
    Read::open_corvane_file(file);
  } catch (const Read::Error&) {
    return false;
  } catch (const Read::Sem_errors& e) {
    for (const auto& f : e.files())
      if (f.file == file)
        // By line: the refusals of one definition's items come as one message.
        for (const auto& m : f.errors)
          for (std::size_t at = 0; at <= m.message.size();) {
            std::size_t end = m.message.find('\n', at);
            if (end == std::string::npos) end = m.message.size();
            if (end > at) own_messages.push_back(m.message.substr(at, end - at));
            at = end + 1;
          }
  }
  std::sort(own_messages.begin(), own_messages.end());
  return true;
}

// Converts the current application into its definition model: false when
// the conversion refuses it.
bool convert(Coord_mgr::coords_manager& coords) {
  coords = Coord_mgr::create();
  try {
    Application::current().napp_object = Fromalgo::convert_application(Application::current(), coords);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& s = scratch_dir();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string app = s.place_input(input);
  const std::size_t nul = input.find('\0');
  if (nul != std::string::npos && input.find("schedules", nul) != std::string::npos) return 0;

  std::vector<std::string> first_messages, messages;
  Coord_mgr::coords_manager coords;
  try {
    if (load(app, first_messages) && convert(coords)) {
      std::string text;
      try {
        text = Write_v7::application_string(coords, Application::current());
      } catch (const Failure&) {
        Application::close();
        return 0;  // a text the format cannot store, or definitions calling one another in a cycle
      }
      write_file(s.dir + "/saved.cvn", text);
      if (!load(s.dir + "/saved.cvn", messages)) fail("the saved text does not read back:", text);
      if (!std::includes(first_messages.begin(), first_messages.end(), messages.begin(), messages.end()))
        fail("the saved text reads back with semantic errors:", text);
      if (!convert(coords)) fail("the saved text does not convert:", text);
      const std::string again = Write_v7::application_string(coords, Application::current());
      if (again != text) fail("the saved text is written differently:", text + "\n----\n" + again);
    }
  } catch (const Exception& e) {
    fail("unexpected failure:", e.render());
  }
  Application::close();
  CodeManager::clear();
  return 0;
}
