/*
 * Supplies the command-line entries for library directories, language and version together with
 * their actions, which report trouble or the wish to stop by throwing.
 */
#include "gui/main/clargs.hpp"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "application/basic.hpp"
#include "common/i18n.hpp"
#include "files/read.hpp"

namespace Clargs {

std::vector<Exception::Arg> Unix_error::args() const {
  return {Arg::text(std::strerror(code_)), Arg::text(call_), Arg::text(argument_)};
}

std::string Unix_error::message() const { return std::string(std::strerror(code_)) + ": " + call_ + " " + argument_; }

void add_library_directory(const std::string& directory) {
  // Opening serves only as a test that the directory exists and can be read, so that a wrong path
  // fails here and never reaches the reader.
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) throw Unix_error(errno, "opendir", directory);
  closedir(d);
  Read::add_library_directory(directory);
}

void version() {
  std::cout << Basic::about();
  // Flushed before the throw, so that the text is out however the program then ends.
  std::cout.flush();
  throw Exit{0};
}

Cmdline::option libs_option() {
  return Cmdline::with_argument("-libs", add_library_directory, "directory Specifies the libraries directory");
}

Cmdline::option lang_option() {
  return Cmdline::with_argument(
      "-lang", [](const std::string& lang) { I18n::set_lang(lang); },
      "lang Specifies the displaying language (en or fr)");
}

Cmdline::option version_option() { return Cmdline::flag("-v", version, "print Corvane version and exit"); }

}  // namespace Clargs
