// The grammar of application and library files (".cvn").
//
// A file is a flat sequence of items: a version clause, the application
// clause, algorithm definitions, architecture definitions, duration tables,
// the main algorithm and the main architecture, operation groups,
// constraints, comments and include clauses. The grammar builds no syntax
// tree: as soon as an item is complete it is applied to the current
// application, so the application grows while the file is read.
//
// Definitions (algorithm, operator and medium definitions, extra duration
// tables, architectures) are created by guarded calls: when the model
// refuses one with a Failure, the refusal is recorded as a semantic error
// at the current line and reading goes on with the next item. Every other
// item (main algorithm, main architecture, groups, constraints, the
// application's description) is applied unguarded: its Failure ends the
// read. A lexical error is a Failure ("lexing: empty token"), a token that
// no rule accepts a Parsing::Parse_error; both end the read.
//
// An include clause ends a run of the grammar right after its ";", without
// looking at the next token, so that the reader can read the library and
// then run the grammar again on the same buffer for the rest of the file.
//
// A file may end with a saved adequation result: the header "schedules:",
// one "operation_scheduled" item per operation, the "schedule_dependences:"
// section and, optionally, the "schedule_conditions" section. These items
// rebuild the adequation graph in `Cvn_parser_data::result()`; they
// are applied unguarded, so a name that the main architecture does not hold,
// a port an operation does not have or an operation named before its item
// end the read; two operations with one name, or two lines for one port of
// an operation, end it with a `Result_fault`. Operator and medium names
// are resolved in the main architecture of the application when the
// "schedules:" header is read (`result_architecture`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "application/types.hpp"
#include "common/failure.hpp"
#include "files/cvn_lexer.hpp"
#include "files/cvn_parser_data.hpp"
#include "files/parsing.hpp"

namespace Cvn_parser {

// A definition the model refused: the line the grammar was on, and why.
struct sem_error {
  std::int64_t line = 0;
  std::string message;
  bool operator==(const sem_error&) const = default;
};

// The semantic errors of the file being read, in the order they were
// found. A run that reaches the end of its file hands them over and empties
// the list; the reader sets the list aside while it reads a library.
std::vector<sem_error>& semantic_errors();

// The end of the file was reached: its semantic errors, oldest first.
struct Finished {
  std::vector<sem_error> errors;
};
// An include clause was read: the text between its quotes.
struct Include {
  std::string name;
};
using file_step = std::variant<Finished, Include>;

// What the grammar keeps of one file from a run to the next (a run ends at
// each include clause): the version its first version clause gave. The
// rules of that version read the file's definitions, so a later clause
// that would change the old-file-format flag is refused (a semantic error)
// and changes nothing.
struct file_state {
  std::optional<std::string> version;
};

// Reads items from the buffer's read position up to the end of the input
// or to the ";" of an include clause, whichever comes first (callers pass
// Cvn_lexer::lexer). The definitions are created in the library
// `Cvn_parser_data::current_library()`. Without a state, the run starts a
// file of its own.
file_step file(Parsing::lexbuf& buf, file_state& state, Cvn_lexer::lexer_function lexer = &Cvn_lexer::lexer);
file_step file(Parsing::lexbuf& buf, Cvn_lexer::lexer_function lexer = &Cvn_lexer::lexer);

// A saved result that no adequation makes, seen as it is read (an
// operation written twice, a port line written twice): the line where it
// shows and what is wrong, a sentence without its full stop. The reader
// adds what to do about it.
class Result_fault : public Exception {
 public:
  Result_fault(std::int64_t line, std::string text) : line_(line), text_(std::move(text)) {}
  std::string name() const override { return "Cvn_parser.Result_fault"; }
  std::vector<Arg> args() const override { return {Arg::number(line_), Arg::text(text_)}; }
  std::string message() const override { return text_; }
  std::int64_t line() const { return line_; }
  const std::string& text() const { return text_; }

 private:
  std::int64_t line_;
  std::string text_;
};

// "k_12" gives ("k", 12): the name a copy suffix follows in a saved result
// and the suffix (the copy index + 1); a name without such a suffix (none,
// a leading zero, more than nine digits, nothing before it) gives none.
std::optional<std::pair<std::string, std::int64_t>> copy_suffix(const std::string& name);

// (library, name) of the architecture whose operators and media the items
// of a saved result name: the main architecture when the "schedules:"
// header was read, ("", "") before. The reader empties it before each load.
Types::name_pair& result_architecture();

// The lines of the items of a saved result, by the graph the reader makes
// of it: of each operation's "scheduled:" clause and of its line under
// "schedule_conditions" (0 for none), by id; of each dependence line, by the
// ends of the dependence it gives (its operations by id, its ports as
// linked).
struct dependence_line {
  Adequation_spec::adeq_id source = 0;
  const Types::int_port* source_port = nullptr;
  Adequation_spec::adeq_id destination = 0;
  const Types::int_port* destination_port = nullptr;
  std::int64_t line = 0;
};
struct result_lines {
  std::vector<std::int64_t> operations;
  std::vector<std::int64_t> conditions;
  std::vector<dependence_line> dependences;
};

// The graph of a saved result as the reader returns it: the operations
// numbered so that the writer lists them in the order the file does (ids
// from the number of operations minus one down to 0), with their
// dependences and conditions. Writing the graph read from a saved result
// therefore gives that result's text again. With `lines`, where each item
// was read.
Adequation_spec::adequation_graph finished_result(Cvn_parser_data::saved_result&& r, result_lines* lines = nullptr);

}  // namespace Cvn_parser
