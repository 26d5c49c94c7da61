#include "files/read.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "adequations/adequation_core.hpp"
#include "adequations/latency_adequation_multi.hpp"
#include "common/i18n.hpp"
#include "common/printf.hpp"
#include "common/version.hpp"
#include "files/cvn_parser_data.hpp"
#include "files/parsing.hpp"
#include "files/result_check.hpp"
#include "graphs/toadeq.hpp"

namespace Read {

namespace {

struct library_table_t {
  std::vector<Application::library> entries;
  std::unordered_map<std::string, std::size_t> by_name;  // library name -> entry
};

library_table_t& table() {
  static library_table_t cell;
  return cell;
}

// The library name of a file name: without its extension.
std::string library_name(const std::string& file_name) {
  return Application::get_library_name(Application::get_new_lib(file_name, ""));
}

// A read buffer over the whole file. A UTF-8 byte-order mark, which some
// editors put at the start of a file, is skipped: it is no text of the
// file format.
std::unique_ptr<Parsing::lexbuf> buffer_of_file(const std::string& path) {
  auto b = std::make_unique<Parsing::lexbuf>(Parsing::lexbuf::of_file(path));
  if (b->text().starts_with("\xEF\xBB\xBF")) b->advance(3);
  return b;
}

// A file being read. The grammar stops at each include clause; the file
// then waits on the stack, its buffer standing right after the clause,
// while the library is read above it.
struct open_file {
  std::string file;     // as reported in errors
  std::string library;  // the library of its definitions, "" for the application
  std::unique_ptr<Parsing::lexbuf> buffer;
  // What the grammar keeps of the file between its runs.
  Cvn_parser::file_state state;
  // For a library: its name and directory, to record it once read, and the
  // old-file-format flag of the file that included it.
  std::optional<std::pair<std::string, std::string>> included_as;
  bool includer_old_format = false;
  // Its semantic errors so far, set aside while a library it includes is
  // read.
  std::vector<Cvn_parser::sem_error> set_aside;
  // Where the items of a saved adequation result go: the graph the read
  // returns for the application file, `scratch` for a library.
  Cvn_parser_data::saved_result* result = nullptr;
  std::unique_ptr<Cvn_parser_data::saved_result> scratch;
};

// Points the grammar at a file's result for one run, and away from it
// afterwards.
class result_scope {
 public:
  explicit result_scope(Cvn_parser_data::saved_result* r) { Cvn_parser_data::result() = r; }
  ~result_scope() { Cvn_parser_data::result() = nullptr; }
  result_scope(const result_scope&) = delete;
  result_scope& operator=(const result_scope&) = delete;
};

class loader {
 public:
  // Reads the file and, through its includes, the libraries.
  void run(open_file root, const std::optional<std::string>& first_include);
  std::vector<file_errors> take_errors() { return std::move(finished_); }
  // The line the first file had reached at its end.
  std::int64_t end_line() const { return end_line_; }

 private:
  Cvn_parser::file_step step(open_file& f);
  void include(open_file& includer, const std::string& clause);
  void finish(std::vector<Cvn_parser::sem_error> errors);

  std::vector<open_file> stack_;
  std::unordered_set<std::string> reading_;  // libraries on the stack
  std::vector<file_errors> finished_;
  std::int64_t end_line_ = 0;
};

// One run of the grammar over the top file, its failures made Read.Error
// with the file's name and line.
Cvn_parser::file_step loader::step(open_file& f) {
  Cvn_parser_data::current_library() = f.library;
  const result_scope scope(f.result);
  try {
    return Cvn_parser::file(*f.buffer, f.state);
  } catch (const Cvn_parser::Result_fault& e) {
    throw Error(f.file, e.line(), e.text() + ". " + remake_advice());
  } catch (const Parsing::Parse_error& e) {
    // "Parse error", and the reason when the grammar knows one.
    throw Error(f.file, f.buffer->line(), e.message());
  } catch (const Failure& e) {
    throw Error(f.file, f.buffer->line(), e.msg());
  }
}

void loader::include(open_file& includer, const std::string& clause) {
  const std::size_t slash = clause.rfind('/');
  const std::string file_name = slash == std::string::npos ? clause : clause.substr(slash + 1);
  const std::string name = library_name(file_name);
  if (Application::libraries_mem(name, Application::get_app_libraries())) return;
  const std::int64_t line = includer.buffer->line();
  if (reading_.count(name) != 0)
    throw Error(includer.file, line,
                Printf::sprintf(I18n::ftransl("Include cycle: library %s includes itself"), file_name));
  const auto found = table().by_name.find(name);
  if (found == table().by_name.end())
    throw Error(includer.file, line, Printf::sprintf(I18n::ftransl("Cannot find library: %s"), file_name));
  const Application::library& entry = table().entries[found->second];
  const std::string& directory = entry.source.directory;
  // The file found under that library name: an include names a library,
  // whatever extension it gives it.
  const std::string path = directory + "/" + entry.source.file_name;

  open_file lib;
  lib.file = path;
  lib.library = name;
  // A library that is listed but cannot be read is the including file's
  // error, at its include clause, like a library that is not found.
  try {
    lib.buffer = buffer_of_file(path);
  } catch (const Sys_error& e) {
    throw Error(includer.file, line, Printf::sprintf(I18n::ftransl("Cannot read library %s: %s"), file_name, e.msg()));
  }
  lib.included_as.emplace(name, directory);
  lib.includer_old_format = Version::old_file_format();
  lib.scratch = std::make_unique<Cvn_parser_data::saved_result>();
  lib.result = lib.scratch.get();
  includer.set_aside = std::move(Cvn_parser::semantic_errors());
  Cvn_parser::semantic_errors().clear();
  reading_.insert(name);
  stack_.push_back(std::move(lib));
}

// The top file reached its end: keep its errors, record it when it is a
// library and give the grammar back the errors of the file below.
void loader::finish(std::vector<Cvn_parser::sem_error> errors) {
  open_file& f = stack_.back();
  if (!errors.empty()) finished_.push_back({f.file, std::move(errors)});
  if (f.included_as) {
    Version::old_file_format() = f.includer_old_format;
    reading_.erase(f.included_as->first);
    Application::add_library(f.included_as->first, f.included_as->second);
  }
  if (stack_.size() == 1) end_line_ = f.buffer->line();
  stack_.pop_back();
  if (!stack_.empty()) Cvn_parser::semantic_errors() = std::move(stack_.back().set_aside);
}

void loader::run(open_file root, const std::optional<std::string>& first_include) {
  stack_.push_back(std::move(root));
  try {
    if (first_include) include(stack_.back(), *first_include);
    while (!stack_.empty()) {
      Cvn_parser::file_step s = step(stack_.back());
      if (auto* inc = std::get_if<Cvn_parser::Include>(&s)) {
        include(stack_.back(), inc->name);
      } else {
        finish(std::move(std::get<Cvn_parser::Finished>(s).errors));
      }
    }
  } catch (...) {
    // The flag is the application file's again, as when no library had
    // been opened.
    for (const open_file& f : stack_) {
      if (f.included_as) {
        Version::old_file_format() = f.includer_old_format;
        break;
      }
    }
    throw;
  }
}

// Reads the file and its libraries; the semantic errors of every file.
std::vector<file_errors> load(open_file root, const std::optional<std::string>& first_include,
                              std::int64_t* end_line = nullptr) {
  Cvn_parser::semantic_errors().clear();
  Cvn_parser::result_architecture() = {};
  loader l;
  l.run(std::move(root), first_include);
  if (end_line != nullptr) *end_line = l.end_line();
  return l.take_errors();
}

// A result was read: the routes of the main architecture, which the
// display and the code generation of the result read, and the internal
// definitions its condition and repetition operations name. A failure is
// reported at the end of the file.
void finish_result(const std::string& file, std::int64_t line) {
  try {
    const auto [library, name] = Application::get_main_archi();
    const Types::architecture_ptr a = Application::get_architecture(library, name);
    Adequation_core::route(a->operators, a->media);
    Toadeq::to_make_adequation_happy();
  } catch (const Failure& e) {
    throw Error(file, line, e.msg());
  }
}

// A result that is not one the adequation of the application makes, which
// no executive can be generated from, is refused: at the line of the
// operation, its conditions or the dependence where it shows first, or of
// the "schedules:" header for the result as a whole. The application itself
// must have been read whole to be compared.
void check_result(const std::string& file, const Adequation_spec::adequation_graph& g,
                  const Cvn_parser::result_lines& lines, std::int64_t header, bool whole_application) {
  // One full stop between the cause and the advice, whether or not the
  // cause (a failure of the flattening, say) ends with its own.
  const auto refuse = [&](const Result_check::fault& f) {
    std::string text = f.text;
    while (!text.empty() && text.back() == '.') text.pop_back();
    throw Error(file, f.line > 0 ? f.line : header, text + ". " + remake_advice());
  };
  try {
    std::int64_t h = 0;
    try {
      h = Application::get_hyper_period();
    } catch (const Failure&) {
      // no main algorithm: no hyper-period
    }
    const Result_check::places at(g, lines);
    std::optional<Result_check::fault> f = Result_check::misplaced(g, at);
    if (!f) f = Result_check::start_out_of_bounds(g, h, at);
    if (!f) f = Result_check::consumer_before_producer(g, at);
    if (!f && whole_application) f = Result_check::against_application(g, at);
    // An operation moved to another operator takes a rank there too: the
    // cause, found before, is named first.
    if (!f && h == 0) f = Result_check::ranks_against_starts(g, at);
    if (f) refuse(*f);
  } catch (const Error&) {
    throw;
  } catch (const Exception& e) {
    // An application that cannot be flattened (or durations that are not
    // there) made no result.
    refuse({0, "The saved adequation result cannot be checked against the application: " + e.message()});
  }
}

// A multi-period result as its run left it: phase marks and period waits,
// which the file does not hold and the generation reads. A failure is
// reported at the end of the file.
void restore_run_effects(const std::string& file, std::int64_t line, Adequation_spec::adequation_graph& g) {
  std::int64_t h = 0;
  try {
    h = Application::get_hyper_period();
  } catch (const Failure&) {
    return;  // no main algorithm: no multi-period run made it
  }
  if (h == 0) return;
  try {
    Latency_adequation_multi::restore_result(g);
  } catch (const Exception& e) {
    // A result no run left (a file written by hand): said as an error of
    // the file.
    throw Error(file, line, e.message());
  }
}

}  // namespace

std::string& remake_advice() {
  static std::string cell = "Launch the adequation again.";
  return cell;
}

std::vector<std::string>& library_directories() {
  static std::vector<std::string> cell;
  return cell;
}

void add_library_directory(const std::string& directory) {
  auto& dirs = library_directories();
  for (const auto& d : dirs)
    if (d == directory) return;
  dirs.insert(dirs.begin(), directory);
}

const std::vector<Application::library>& library_table() { return table().entries; }

void update_libraries() {
  library_table_t fresh;
  for (const std::string& dir : library_directories()) {
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const std::string file_name = it->path().filename().string();
      if (file_name.size() < 4 || file_name.compare(file_name.size() - 4, 4, ".cvn") != 0) continue;
      if (fresh.by_name.emplace(library_name(file_name), fresh.entries.size()).second)
        fresh.entries.push_back(Application::get_new_lib(file_name, dir));
    }
    if (ec) throw Sys_error(dir + ": " + ec.message());
  }
  table() = std::move(fresh);
}

std::optional<Adequation_spec::adequation_graph> open_corvane_file(const std::string& file) {
  Cvn_parser_data::saved_result read;
  open_file root;
  root.file = file;
  root.buffer = buffer_of_file(file);
  root.result = &read;
  std::int64_t end_line = 0;
  std::vector<file_errors> errors = load(std::move(root), std::nullopt, &end_line);
  std::optional<Adequation_spec::adequation_graph> result;
  if (!read.empty()) {
    const std::int64_t header = read.header_line > 0 ? read.header_line : end_line;
    // A result cut short before its dependences: its operations would be
    // linked by none, and each read would take what no one has written (an
    // operation alone has nothing to depend on).
    if (!read.dependences_header && read.operations.size() > 1)
      throw Error(file, end_line,
                  "The saved adequation result ends before its dependences: it has no \"schedule_dependences:\" "
                  "section. " +
                      remake_advice());
    finish_result(file, end_line);
    Cvn_parser::result_lines lines;
    result = Cvn_parser::finished_result(std::move(read), &lines);
    check_result(file, *result, lines, header, errors.empty());
    restore_run_effects(file, end_line, *result);
  }
  if (!errors.empty())
    throw Sem_errors(std::move(errors),
                     result ? std::make_shared<Adequation_spec::adequation_graph>(std::move(*result)) : nullptr);
  return result;
}

void open_corvane_library(const std::string& name) {
  open_file root;
  root.file = "Ihm";
  root.buffer = std::make_unique<Parsing::lexbuf>("");
  std::vector<file_errors> errors = load(std::move(root), name);
  if (!errors.empty()) throw Sem_errors(std::move(errors));
}

std::string Sem_errors::message() const {
  std::string out;
  for (const file_errors& f : files_)
    for (const Cvn_parser::sem_error& e : f.errors) {
      const std::string where = f.file + ":" + std::to_string(e.line) + ": ";
      // The refusals of one definition's items come as one text, a line each.
      for (std::size_t at = 0; at <= e.message.size();) {
        std::size_t end = e.message.find('\n', at);
        if (end == std::string::npos) end = e.message.size();
        if (end > at) out += where + e.message.substr(at, end - at) + "\n";
        at = end + 1;
      }
    }
  return out;
}

std::string string_of_error_list(const std::vector<Cvn_parser::sem_error>& errors) {
  std::string out;
  for (const auto& e : errors) out += Printf::sprintf("Error at line %d : %s\n\n", e.line, e.message);
  return out;
}

}  // namespace Read
