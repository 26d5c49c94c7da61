// Banner, printers, file and command utilities shared by many units.
//
// The banner and the About text are computed once, at the first use; the
// printers give the texts of the model's enumerations and name pairs that
// the file writers and the editors use. Files are written whole to a
// temporary file beside the target and renamed over it, so a failure (a full
// disk, a crash) never leaves the user's file half-written. External programs
// run from an argument vector, never through a shell line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/types.hpp"
#include "common/failure.hpp"
#include "common/symbolic.hpp"

namespace Basic {

// "Corvane".
const std::string& product_name();
// The version text, "7.0.8".
const std::string& version_text();
// The revision number, 5405.
std::int64_t revision();
// "Corvane - 7.0.8 (rev 5405)": the title of the main window and of its
// message boxes.
const std::string& banner();
// The text both programs print for their version option: a line of 50
// dashes, the banner, the credits, and again a line of 50 dashes.
const std::string& about();
// The credits of the About text and box.
const std::string& credits();
// The one-line legal notice placed in the header of generated files.
const std::string& notice();

// The texts of the About window, one per section detail or heading.
// The product's web page.
const std::string& web_page();
// The maker's research group and its web page.
const std::string& group_name();
const std::string& group_web_page();
// The maker and its web page.
const std::string& maker_name();
const std::string& maker_web_page();
// The translations of "Inventor" and ":", made at the first call (the
// interactive program calls it at start-up, before its command line can
// change the language), and the inventor's e-mail address.
const std::string& inventor_heading();
const std::string& inventor_email();
// The contributors' names, one a line.
const std::string& contributors();

// Raised by an editing operation that completed but has something to report;
// the interactive program shows the text as a warning.
class Warning : public Message_exception {
 public:
  using Message_exception::Message_exception;
  std::string name() const override { return "Basic.Warning"; }
};

// "Corvane-7.0.8 " + notice + ", " + the current local date and time.
std::string corvane_timestamp();

// ---------------------------------------------------------------------------
// Printers

// "init", "trans", "loop", "end".
std::string string_of_code_phase(Types::code_generation_phase p);
// "library/name", or the name alone for the empty library.
std::string string_of_ref_type(const std::string& library, const std::string& name);
// "" for no name, else "<" + the names joined with the separator + ">".
std::string string_of_argsnames(const std::vector<std::string>& names, const std::string& separator);
// "" for no value, else "<" + the expressions joined with ";" + ">".
std::string string_of_argsvalues(const std::vector<Symbolic::expression>& values);
// "[" + the expression + "]".
std::string string_of_dimension(const Symbolic::expression& e);
// "All", the translation of "Reference", "CondI", "CondO", "Explode",
// "Implode".
std::string string_of_attachtype(Types::attachtype t);

// ---------------------------------------------------------------------------
// Files and commands

// Nothing when the file does not exist or may be written. A refusal for lack
// of permission is a Failure telling the user to change the permissions or
// to save under another name; a file that is not a regular file (a FIFO, a
// device, a directory; a symbolic link is not looked through) raises the
// Sys_error "<path>: not a regular file"; any other error of the test is a
// Sys_error.
void check_write_permission(const std::string& path);

// What a save does with a symbolic link standing at the name it writes.
enum class link_policy {
  // The link is replaced by the file, never written through: for the files
  // the program names itself beside the application (saved result,
  // generated files), where anyone who may write in that directory could
  // have planted a link to a file elsewhere.
  replace,
  // A link owned by the user running the program is followed and the file
  // it names replaced (a name the user gave, reached through the user's own
  // link); a link of anyone else is replaced as above.
  follow_own,
};

// Writes the text as the whole content of the file: into a temporary file in
// the same directory, flushed to the disk, then renamed over the target, which
// keeps its permissions (a symbolic link is handled as `links` says). A file
// that may not be written is refused as opening it would be. Any failure
// leaves the old file as it was and raises a Sys_error naming the file.
// Only a regular file is replaced: a FIFO, a device or a directory at the
// name (or where a followed link leads) is refused at once with the
// Sys_error "<path>: not a regular file" and left as it was. A SIGINT,
// SIGTERM, SIGHUP or SIGQUIT during the write, once
// `remove_temporaries_on_signals` is set up, removes the temporary and
// leaves the old file.
void file_write(const std::string& path, std::string_view text, link_policy links = link_policy::follow_own);

// Refuses, as `file_write` with the same policy does before it writes
// anything, a file that it would not replace at the name: a FIFO, a device
// or a directory (the Sys_error "<path>: not a regular file"), a file that
// may not be written (a Sys_error naming the file). Writes nothing: for a
// command that writes several files and refuses them all before it writes
// any.
void check_file_write(const std::string& path, link_policy links = link_policy::follow_own);

// Creates the file with the text as its content, only when no file of that
// name exists (a symbolic link, even a dangling one, counts as a file): the
// test and the creation are one step, so a file made meanwhile by someone
// else is never overwritten, and the text appears whole. True when the file
// was created, false when one existed and was left untouched (a FIFO, a
// device or a directory found there, or where a symbolic link found there
// leads, raises the Sys_error "<path>: not a regular file"); a failure
// raises a Sys_error naming the file and leaves no partial file behind.
bool file_create(const std::string& path, std::string_view text);

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT end the helper program that
// `exec` runs with `child_policy::ended`, remove the temporary files of the
// saves under way (`file_write`, `file_create`) and the `temporary_file`s,
// then end the program as the signal would have (a signal that is ignored
// stays ignored). The programs call it at start-up.
void remove_temporaries_on_signals();

// A new file of our own, created exclusively with the name `prefix`, six
// characters and `suffix`, holding the text: for a program that reads or
// writes a file (Ghostscript, dot). It is removed with the object, and
// until then a SIGINT, SIGTERM, SIGHUP or SIGQUIT removes it as it removes
// the temporary of a save (`remove_temporaries_on_signals`). A failure
// raises a Sys_error naming the file and leaves no file.
class temporary_file {
 public:
  temporary_file(const std::string& prefix, const std::string& suffix, std::string_view text);
  ~temporary_file();
  temporary_file(const temporary_file&) = delete;
  temporary_file& operator=(const temporary_file&) = delete;
  const std::string& path() const { return path_; }

 private:
  void remove();
  std::string path_;  // never changed once made: the signal handler reads it
  std::size_t slot_ = 0;
};

// What becomes of a program that `exec` runs when a SIGINT, SIGTERM, SIGHUP
// or SIGQUIT ends ours, once `remove_temporaries_on_signals` is set up.
enum class child_policy {
  // It runs on: a program of the user's, such as an editor, keeps the work
  // it holds.
  left_running,
  // It is killed, with the processes it started, and waited for before the
  // temporary files are removed: a helper that writes into a file of ours
  // would otherwise go on writing, and make the file again once removed.
  ended,
};

// The command as it is shown in messages: the arguments joined with blanks.
std::string string_of_command(const std::vector<std::string>& argv);

// Runs the program argv[0] (searched in PATH) with the arguments argv and
// waits for it; the program's output goes to our standard streams. Nothing
// when it exits with status 0; otherwise a Failure "Could not execute the
// command \"...\" (error code N)", N being the status the program returned
// (127 when it could not be started, 128 + the signal number when a signal
// ended it). `policy` says what an interruption of ours does to it.
void exec(const std::vector<std::string>& argv, child_policy policy = child_policy::left_running);

}  // namespace Basic
