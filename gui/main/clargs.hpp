// Three options that the interactive program's command line shares with
// any program reading applications: the library directories (-libs), the
// language (-lang) and the version (-v), as ready-made entries of a
// `Cmdline` table, with their actions.
#pragma once

#include <string>
#include <vector>

#include "common/cmdline.hpp"
#include "common/failure.hpp"

namespace Clargs {

// A failed system call: the error number, the call's name and its argument.
// Its text for a user is "<system message>: <call> <argument>".
class Unix_error : public Exception {
 public:
  Unix_error(int code, std::string call, std::string argument)
      : code_(code), call_(std::move(call)), argument_(std::move(argument)) {}
  std::string name() const override { return "Unix.Unix_error"; }
  std::vector<Arg> args() const override;
  std::string message() const override;

  int code() const { return code_; }
  const std::string& call() const { return call_; }
  const std::string& argument() const { return argument_; }

 private:
  int code_;
  std::string call_;
  std::string argument_;
};

// Thrown to end the program with this status once what the option had to
// say was said (-v); the program's main function returns the status.
struct Exit {
  int status;
};

// Opens the directory and closes it again (Unix_error with "opendir" when
// it cannot be opened); then puts it first in the reader's library
// directories, unless it is there already.
void add_library_directory(const std::string& directory);
// Writes the version text on the standard output, then throws Exit{0}.
[[noreturn]] void version();

// The entries: -libs, -lang (sets the language of the translations; any
// text is taken) and -v.
Cmdline::option libs_option();
Cmdline::option lang_option();
Cmdline::option version_option();

}  // namespace Clargs
