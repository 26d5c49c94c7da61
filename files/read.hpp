// The reader of application files.
//
// `open_corvane_file` loads an application file into the current
// application (which the caller has emptied): it runs the file grammar over
// the file and reads every library that an include clause names, each
// library once. Libraries are found by name in the library table, which
// `update_libraries` builds from the library directories; a library is
// never looked up beside the application file.
//
// Reading stops at the first lexical or syntax error, at the first failure
// of a model operation that the grammar applies unguarded, at a library
// that cannot be found or read and at an include cycle: each is a
// `Read::Error` with the file (a library's directory and file name), the
// line reached and a text ("Parse error", followed by the reason in
// parentheses when the grammar knows one). Definitions the model refuses
// are collected per file as semantic errors; the whole application is
// read, then `Read::Sem_errors` reports them all. An application file that
// cannot be opened is a Sys_error. A UTF-8 byte-order mark at the start of
// a file is skipped.
//
// A file that ends with a saved adequation result gives back the adequation
// graph the result describes, with the routes of the main architecture
// computed and the internal definitions of condition and repetition
// operations present in the application, ready to be displayed or turned
// into macro-executives without a new adequation. A result in a library is
// read (and its errors reported) but not kept.
//
// Includes are followed with an explicit stack of open files, so a long
// chain of libraries, each including the next, does not deepen the call
// stack. While a library is read, the old-file-format flag that its version
// clause may set is its own: the flag of the including file is restored
// when the library ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <memory>
#include <optional>

#include "application/application.hpp"
#include "common/failure.hpp"
#include "files/cvn_parser.hpp"
#include "graphs/adequation_graph.hpp"

namespace Read {

// A file could not be read: its name, the line reached, why.
class Error : public Exception {
 public:
  Error(std::string file, std::int64_t line, std::string message)
      : file_(std::move(file)), line_(line), message_(std::move(message)) {}
  std::string name() const override { return "Read.Error"; }
  std::vector<Arg> args() const override { return {Arg::text(file_), Arg::number(line_), Arg::text(message_)}; }
  const std::string& file() const { return file_; }
  std::int64_t line() const { return line_; }
  // The text alone ("Parse error", "Cannot find library: lib.cvn", ...).
  const std::string& text() const { return message_; }

 private:
  std::string file_;
  std::int64_t line_;
  std::string message_;
};

// The semantic errors of one file.
struct file_errors {
  std::string file;
  std::vector<Cvn_parser::sem_error> errors;
  bool operator==(const file_errors&) const = default;
};

// A read completed, but definitions were refused: the errors of each file
// that had some, in the order the files were finished (an included library
// before the file that includes it), and the adequation result read all the
// same (null when the file holds none).
class Sem_errors : public Exception {
 public:
  explicit Sem_errors(std::vector<file_errors> files,
                      std::shared_ptr<Adequation_spec::adequation_graph> result = nullptr)
      : files_(std::move(files)), result_(std::move(result)) {}
  std::string name() const override { return "Read.Sem_errors"; }
  std::vector<Arg> args() const override { return {Arg::other(), Arg::other()}; }
  // Every error, each line of its text as "<file>:<line>: <text>\n".
  std::string message() const override;
  const std::vector<file_errors>& files() const { return files_; }
  const std::shared_ptr<Adequation_spec::adequation_graph>& result() const { return result_; }

 private:
  std::vector<file_errors> files_;
  std::shared_ptr<Adequation_spec::adequation_graph> result_;
};

// What the refusal of a saved result tells the user to do to have one made
// again: "Launch the adequation again." when the program starts; the batch
// program, which launches no adequation on a file that holds a result, sets
// its own.
std::string& remake_advice();

// The directories searched for libraries, in order.
std::vector<std::string>& library_directories();
// Puts the directory first in the list, unless it is already there (so the
// directory given last on a command line is searched first).
void add_library_directory(const std::string& directory);

// The library files found by the last `update_libraries`: (file name,
// directory), at most one per library name.
const std::vector<Application::library>& library_table();
// Rebuilds the library table: for each library directory in order, each
// entry whose name ends with ".cvn", unless a library of that name was
// found already (the first directory wins). A directory that cannot be
// listed is a Sys_error.
void update_libraries();

// Reads the application file into the current application and returns the
// adequation result it holds, none when it holds no operation. Error,
// Sem_errors, Sys_error as above; an operation, port or resource of the
// result that cannot be found is an Error at its line. So is a result that
// no adequation of the application makes (`Result_check`): at the line of
// the operation where it shows, or of the "schedules:" header when it lacks
// an operation of the application, its text followed by `remake_advice`.
std::optional<Adequation_spec::adequation_graph> open_corvane_file(const std::string& file);

// Reads one library into the current application, as an include clause of
// a file named "Ihm" would (`name` is written as in an include clause, with
// its extension): nothing when the application holds it already.
void open_corvane_library(const std::string& name);

// For each error, "Error at line <line> : <message>" and two line feeds.
std::string string_of_error_list(const std::vector<Cvn_parser::sem_error>& errors);

}  // namespace Read
