// The version of the program and the old-file-format flag.
//
// The version text is written into saved application files, user-code files
// and generated files; with the revision number it makes up the banner. The
// application-file parser raises the old-file-format flag when the file it
// reads predates version 7, and the reader, the conversion into the
// definition model and the repetition rules consult it.
#pragma once

#include <cstdint>

namespace Version {

inline constexpr const char* version = "7.0.8";
inline constexpr std::int64_t revision = 5405;

// The old-file-format flag: false when the program starts.
bool& old_file_format();

}  // namespace Version
