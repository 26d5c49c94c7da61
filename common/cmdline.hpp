// Command lines read against a table of options.
//
// Both programs describe their options in a table: the option as typed
// ("-o"), whether it takes the next argument, the action run when it is met
// and its help text. `parse` reads the arguments from left to right and runs
// each action at once, so options given before an error have acted. An
// argument that does not begin with "-" (and is not the argument of an
// option) goes to the caller's function for anonymous arguments.
//
// The parser adds "-help" and "--help" after the table's options (unless the
// table lists them itself): either stops the reading and asks for the
// listing on the standard output.
//
// Listing. The caller's message, a line feed, then one line per option, the
// two help options last: two blanks, the option, one blank, the help text,
// a line feed. Help texts are aligned: the cut column of a text is the index
// of the first character of its second word (the first non-blank after the
// first blank; the text's length when it has no blank); the width is the
// largest sum of option length and cut column over all options; each text
// receives, at its cut column, width - option length - cut column extra
// blanks. So the first word of a help text ("file", "directory") reads as
// the option's argument word, and a text that starts with a blank has no
// such word; either way the help proper begins in one column. Line feeds
// inside a help text are printed as they are.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.hpp"

namespace Cmdline {

enum class arity { none, one };

struct option {
  std::string key;  // as typed: "-o", "--help"
  arity takes = arity::none;
  // Run when the option is met, with its argument ("" for an option
  // without one). A failure it raises leaves `parse` unchanged.
  std::function<void(const std::string&)> action;
  std::string doc;  // help text; its first word is shown as the argument word
};

// An option without argument.
option flag(std::string key, std::function<void()> action, std::string doc);
// An option that takes the next argument, whatever it looks like.
option with_argument(std::string key, std::function<void(const std::string&)> action, std::string doc);

// The help text of -help and --help.
inline constexpr const char* help_doc = " Display this list of options";

// The table with "-help" and "--help" appended when it lacks them. Their
// action does nothing: `parse` recognises both itself, even when the table
// has them.
std::vector<option> with_help_options(std::vector<option> table);

// The listing of the table (help options added) under the message.
std::string usage(const std::vector<option>& table, const std::string& message);

// A malformed command line: the error line ("prog: unknown option `-x'.\n"
// or "prog: option `-o' needs an argument.\n") followed by the listing.
class Bad : public Message_exception {
 public:
  using Message_exception::Message_exception;
  std::string name() const override { return "Cmdline.Bad"; }
};
// -help or --help was met: the listing.
class Help : public Message_exception {
 public:
  using Message_exception::Message_exception;
  std::string name() const override { return "Cmdline.Help"; }
};

// Reads args (args[0] is the program as invoked, used in error lines) as
// described above. Raises Bad or Help, or what an action raises; the
// arguments after the one that raised are not read.
void parse(const std::vector<std::string>& args, const std::vector<option>& table,
           const std::function<void(const std::string&)>& anonymous, const std::string& message);

// `parse`, answered as a program does: on Help the listing goes to `out`
// and the answer is status 0; on Bad the report goes to `err` and the
// answer is status 2; none when the program goes on. Failures of actions go
// through.
std::optional<int> parse_or_status(const std::vector<std::string>& args, const std::vector<option>& table,
                                   const std::function<void(const std::string&)>& anonymous,
                                   const std::string& message, std::ostream& out, std::ostream& err);

}  // namespace Cmdline
