// Reading the files that both programs are given or name themselves: the
// application and its libraries, the user-code file, the lexicon, the
// generated files shown in the viewers, the external editor's file.
//
// Only a regular file is read. A FIFO, a device, a socket or a directory
// found at such a name is refused at once: opening a FIFO that nobody
// writes waits for ever, and a device such as /dev/zero never ends. The file
// is opened without waiting (O_NONBLOCK) and its kind is checked on the
// open descriptor, so that nothing put at the name between the check and
// the read is read instead; a regular file is then read up to its end.
#pragma once

#include <optional>
#include <string>

#include "common/failure.hpp"

namespace Regular_file {

// The failure that refuses a file of another kind than a regular one: the
// Sys_error "<path>: not a regular file".
Sys_error refusal(const std::string& path);

// The whole content of the regular file at `path` (a symbolic link is
// followed). Anything but a regular file is refused as `refusal` says; a
// file that cannot be opened or read raises the Sys_error "<path>: " and
// the system's error text.
std::string read(const std::string& path);

// The same, or none when no file has that name (nor does the directory it
// would be in).
std::optional<std::string> read_if_exists(const std::string& path);

}  // namespace Regular_file
