/*
 * Turns a table of options into a help listing and runs its actions against an argument list. On a
 * help option or a malformed line, parse throws an exception that already carries the text built
 * by usage, and parse_or_status turns it into output and a status. Lookup takes the first entry
 * with a matching key, so a later duplicate is listed but never run.
 */
#include "common/cmdline.hpp"

#include <algorithm>
#include <ostream>

#include "common/printf.hpp"

namespace Cmdline {

namespace {

bool is_help(const std::string& arg) { return arg == "-help" || arg == "--help"; }

const option* find(const std::vector<option>& table, const std::string& key) {
  for (const option& o : table)
    if (o.key == key) return &o;
  return nullptr;
}

// The index of the first character of the text's second word; its length
// when it has none.
std::size_t cut_column(const std::string& doc) {
  // "file Output" has its blank at 4 and is cut at 5; a text starting with a single blank is cut
  // at 1.
  const std::size_t blank = doc.find(' ');
  if (blank == std::string::npos) return doc.size();
  const std::size_t word = doc.find_first_not_of(' ', blank);
  return word == std::string::npos ? doc.size() : word;
}

}  // namespace

option flag(std::string key, std::function<void()> action, std::string doc) {
  return {std::move(key), arity::none, [action = std::move(action)](const std::string&) { action(); },
          std::move(doc)};
}

option with_argument(std::string key, std::function<void(const std::string&)> action, std::string doc) {
  return {std::move(key), arity::one, std::move(action), std::move(doc)};
}

std::vector<option> with_help_options(std::vector<option> table) {
  // Each key is tested by itself, so a table that lists only one of them still gets the other.
  for (const char* key : {"-help", "--help"})
    if (find(table, key) == nullptr) table.push_back(flag(key, [] {}, help_doc));
  return table;
}

std::string usage(const std::vector<option>& table, const std::string& message) {
  const std::vector<option> all = with_help_options(table);
  std::size_t width = 0;
  for (const option& o : all) width = std::max(width, o.key.size() + cut_column(o.doc));
  std::string out = message + "\n";
  for (const option& o : all) {
    const std::size_t cut = cut_column(o.doc);
    out += "  " + o.key + " ";
    out += o.doc.substr(0, cut);
    // The count cannot go below zero, since width is the maximum over these same options. With
    // "-o" cut at 5 and "--help" cut at 1, both sums are 7 and get no padding; "-help" cut at 1
    // gives 6 and gets one blank.
    out.append(width - o.key.size() - cut, ' ');
    out += o.doc.substr(cut);
    out += '\n';
  }
  return out;
}

void parse(const std::vector<std::string>& args, const std::vector<option>& table,
           const std::function<void(const std::string&)>& anonymous, const std::string& message) {
  const std::string program = args.empty() ? std::string() : args.front();
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The empty test protects front(). A lone "-" counts as an option and is looked up.
    if (arg.empty() || arg.front() != '-') {
      anonymous(arg);
      continue;
    }
    if (is_help(arg)) throw Help(usage(table, message));
    const option* o = find(table, arg);
    if (o == nullptr)
      throw Bad(Printf::sprintf("%s: unknown option `%s'.\n", program, arg) + usage(table, message));
    if (o->takes == arity::one) {
      if (i + 1 >= args.size())
        throw Bad(Printf::sprintf("%s: option `%s' needs an argument.\n", program, arg) + usage(table, message));
      // Stepping i here keeps the loop from reading the argument again, so "-o -help" hands
      // "-help" to the action.
      o->action(args[++i]);
    } else {
      o->action("");
    }
  }
}

std::optional<int> parse_or_status(const std::vector<std::string>& args, const std::vector<option>& table,
                                   const std::function<void(const std::string&)>& anonymous,
                                   const std::string& message, std::ostream& out, std::ostream& err) {
  try {
    parse(args, table, anonymous, message);
  } catch (const Help& h) {
    out << h.msg();
    out.flush();
    return 0;
  } catch (const Bad& b) {
    // Anything the actions already wrote to out is flushed before the error report.
    out.flush();
    err << b.msg();
    err.flush();
    return 2;
  }
  return std::nullopt;
}

}  // namespace Cmdline
