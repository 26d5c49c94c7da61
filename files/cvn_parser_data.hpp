// The parse state of the application-file grammar, shared by the grammar,
// the reader and the user-code file.
//
// The reader sets the current library before each run of the grammar over a
// file: the empty text for the application file itself, the library's name
// for an included library. The grammar qualifies every single name that
// refers to a definition (a called algorithm, an operator or medium type, a
// duration key) with it, and creates the definitions of the file in it.
//
// The line the grammar has reached is the line of its read buffer
// (`Parsing::lexbuf::line`), which the lexers keep up to date.
//
// The result is where the grammar rebuilds a saved adequation result: the
// reader points it at the result it returns for the application file, and
// at one of its own, thrown away, for a library. None outside a read: a
// result is then refused.
//
// The editor setting is the external editor of user code; the grammar does
// not touch it, the user-code file reads and writes it (never runs it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/flat_map.hpp"
#include "graphs/adequation_graph.hpp"

namespace Cvn_parser_data {

// The library of the file being read; "" while the application file itself
// is read.
std::string& current_library();

// A saved adequation result as the grammar reads it: the operation records
// in the order of their items (an operation's position there is the id the
// items give it) with the index of their paths, the dependence lines in the
// order of the lines (their ends are positions) and, where a
// "schedule_dependences" block starts among them, the line it starts with.
// `Cvn_parser::finished_result` numbers and links them into the graph.
struct saved_result {
  // Paths by their names (a path is keyed by the names its record holds).
  using names = std::vector<std::string>;
  struct path_hash {
    std::size_t operator()(const names* path) const;
  };
  struct path_equal {
    bool operator()(const names* a, const names* b) const { return *a == *b; }
  };
  std::deque<Adequationtypes::adeq_operation> operations;  // stay in place as more are read
  Flat_map::flat_map<const names*, Adequation_spec::adeq_id, path_hash, path_equal> by_path;
  // The names the copies of a Delay are written under ("/main/m_2" for
  // copy 1 of /main/m), which their records do not hold; `by_path` points
  // into them.
  std::deque<names> copy_names;
  // The positions of the records of those copies and originals.
  std::vector<Adequation_spec::adeq_id> delay_copies;
  std::vector<Adequationtypes::adeq_dependence> dependences;
  std::vector<std::int64_t> dependence_lines;  // the line of each
  std::vector<std::size_t> blocks;
  // The line of each record's "scheduled:" clause, which holds its start,
  // and of its line under "schedule_conditions" (0 for none; the last when
  // several), by position; the line of the first "schedules:" header (0 for
  // none).
  std::vector<std::int64_t> lines;
  std::vector<std::int64_t> condition_lines;
  std::int64_t header_line = 0;
  // Whether a "schedule_dependences" header was read: the writer writes one
  // after the operations, with or without dependences.
  bool dependences_header = false;
  bool empty() const { return operations.empty(); }
};
// The result the items of a saved result go to; null when none is
// expected.
saved_result*& result();

// The external editor of user code: a name, and the command that runs it.
// A command read from a user-code file came with an application, perhaps
// from someone else: it is kept as data, and the editors ask the user before
// running it (with an argument vector, never through a shell).
struct editor_setting {
  std::string name = "emacs";
  std::string command;
  bool from_file = false;  // set by the editor clause of a user-code file
  bool operator==(const editor_setting&) const = default;
};
editor_setting& editor();

}  // namespace Cvn_parser_data
