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

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "application/application.hpp"
#include "common/failure.hpp"
#include "common/version.hpp"
#include "files/cvn_parser.hpp"
#include "files/read.hpp"
#include "fuzz/fuzz_scratch.hpp"

namespace {


Fuzz_scratch::scratch& scratch_dir() {
  static Fuzz_scratch::scratch s(
      "read_fuzz",
      {{"fz.cvn", ""},
       {"wrap.cvn", "corvane_version : \"6.0\"\ninclude \"fz.cvn\";\ndef media w : ram;\n"},
       {"loop.cvn", "include \"loop.cvn\";\n"},
       {"arch.cvn",
        "def media link : sampp;\n int = 1;\ndef operator cpu : gate link l0;\n"
        "def architecture a : operators: cpu P1; cpu P2; medias: link L; connections: P1.l0 L; P2.l0 L;\n"}});
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& s = scratch_dir();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string app = s.place_input(input);

  Application::close();
  Version::old_file_format() = false;
  try {
    Read::open_corvane_file(app);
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
