// The application writer against the reader: whatever the reader takes in,
// the writer writes a text that reads back.
//
// The input is an application file; when it holds a NUL byte, the text
// after the first one is a library, "fz.cvn", in the library directory,
// which also holds a library with an architecture. The input is read into
// an empty application; when the read completes (semantic errors allowed),
// the application is written, the text read again into an empty
// application and written again.
//
// When the input holds a saved adequation result, its text is written after
// the application and must read back into a result that writes the same
// text again.
//
// Checks, beyond the sanitizers: the writer either writes or refuses with a
// Failure (a text it cannot store); the written text reads back with no
// error of its own, and writing it again gives the same text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "application/application.hpp"
#include "common/failure.hpp"
#include "common/version.hpp"
#include "files/read.hpp"
#include "files/write.hpp"
#include "fuzz/fuzz_scratch.hpp"

namespace {

using Fuzz_scratch::write_file;

Fuzz_scratch::scratch& scratch_dir() {
  static Fuzz_scratch::scratch s(
      "write_fuzz",
      {{"fz.cvn", ""},
       {"arch.cvn",
        "def media link : sampp;\n int = 1;\ndef operator cpu : gate link l0;\n f = 2;\n"
        "def algorithm f :\n ? int i;\n ! int o;\n"
        "def architecture a : operators: cpu P1; cpu P2; medias: link L; connections: P1.l0 L; P2.l0 L;\n"}});
  return s;
}

// Reads the file into an emptied application: false when the read stops
// before the end. Semantic errors of the file itself are returned in
// `own_errors`, the adequation result it holds in `result`.
bool load(const std::string& file, bool& own_errors, std::optional<Adequation_spec::adequation_graph>& result) {
  Application::close();
  Version::old_file_format() = false;
  own_errors = false;
  result.reset();
  try {
    result = Read::open_corvane_file(file);
  } catch (const Read::Error&) {
    return false;
  } catch (const Read::Sem_errors& e) {
    for (const auto& f : e.files()) own_errors = own_errors || f.file == file;
    if (e.result()) result = std::move(*e.result());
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

  bool errors = false;
  std::optional<Adequation_spec::adequation_graph> result;
  try {
    if (load(app, errors, result)) {
      std::string text, result_text;
      try {
        text = Write::application_string();
        if (result) result_text = Write::string_of_adequation(*result);
      } catch (const Failure&) {
        Application::close();
        return 0;  // a text the format cannot store, refused
      }
      write_file(s.dir + "/saved.cvn", text + (result ? "\n# Adequation result\n\n" + result_text : ""));
      const bool had_result = result.has_value();
      if (!load(s.dir + "/saved.cvn", errors, result)) fail("the saved text does not read back:", text + result_text);
      if (errors) fail("the saved text reads back with semantic errors:", text);
      const std::string again = Write::application_string();
      if (again != text) fail("the saved text is written differently:", text + "\n----\n" + again);
      if (had_result != result.has_value()) fail("the saved result does not read back:", result_text);
      if (result) {
        const std::string result_again = Write::string_of_adequation(*result);
        if (result_again != result_text)
          fail("the saved result is written differently:", result_text + "\n----\n" + result_again);
      }
    }
  } catch (const Exception& e) {
    fail("unexpected failure:", e.render());
  }
  result.reset();
  Application::close();
  return 0;
}
