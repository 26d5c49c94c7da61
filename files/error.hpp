// Error reports of the checked edits.
//
// A check (the pre-check or the post-check of an edit of the definition
// model, the parser of a text typed in a dialog, the data-size check) opens
// an error context naming what it checks, registers one message per rule
// that is broken, and ends with `raise_all`, which raises everything
// registered as one `Corvane_error`: one report per context, each with its
// headline and its numbered messages, so the user reads every reason at
// once. The windows catch the failure and print its reports through an
// error printer.
//
// The registry is one program-wide list. Checks run one at a time (every
// edit runs to completion before the next), and each ends with
// `raise_all`, which leaves the registry empty whether it raises or not.
//
// Descriptors hold what their headlines print. References, ports and
// dependences are held through their shared handles; a definition is held
// by its qualified name, taken when the descriptor is made, since a report
// may be printed after the model changed (a post-check reports after the
// edit was applied).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/basictypes.hpp"
#include "common/failure.hpp"
#include "common/nport.hpp"
#include "common/symbolic.hpp"

namespace Definition {
struct definition;
}

namespace Error {

using Basictypes::vertex;

// ---------------------------------------------------------------------------
// Descriptors

// A definition named in a headline: its qualified name ("lib/name", or the
// name alone in the empty library).
struct def_name {
  std::string fq_name;
  def_name(const Definition::definition& d);  // NOLINT: implicit on purpose
  explicit def_name(std::string fq) : fq_name(std::move(fq)) {}
};

// One end of a dependence as the user typed it: (reference name, or none for
// the definition's own port; port name).
using dpd_end = std::pair<std::optional<std::string>, std::string>;

struct Add_reference_list {};
struct Add_port_list {};
struct Add_condition_list {};
struct Add_definition_list {};
struct Legacy_action {};
struct Parse {};
struct Lexing {};
struct Add_reference {
  vertex reference;
  def_name definition;
};
struct Add_new_reference {
  std::string reference;
  def_name called;
  std::int64_t period;  // not printed
  def_name container;
};
struct Remove_reference {
  vertex reference;
  def_name definition;
};
struct Add_new_port {
  std::string port;
  def_name definition;
};
struct Remove_port {
  Nport::nport port;
  def_name definition;
};
struct Add_dependence {
  Basictypes::dependence dependence;
  def_name definition;
};
struct Build_dependence {
  dpd_end source;
  dpd_end destination;
  def_name definition;
};
struct Add_condition {
  std::string port;
  std::int64_t value;
};
struct Add_new_definition {
  std::string name;
};
struct Set_as_main {
  def_name definition;
};
struct Set_as_main_by_name {
  std::string library;
  std::string name;
};
struct Set_def_name {
  std::string new_name;
  def_name definition;
};
struct Set_def_params {
  std::vector<std::string> params;
  def_name definition;
};
struct Set_duration_for_def {
  std::string operator_library;
  std::string operator_name;
  def_name definition;
};
struct Set_durations_for_def {
  def_name definition;
};
struct Check_definition {
  def_name definition;
};
struct Set_reference_name {
  std::string new_name;
  vertex reference;
};
struct Set_reference_args {
  std::vector<Symbolic::expression> args;
  vertex reference;
};
struct Set_reference_abstract {
  vertex reference;
};
struct Set_port_name {
  std::string new_name;
  Nport::nport port;
};

// What a context checks: seven kinds without values, twenty with the values
// their headlines print.
using error_desc =
    std::variant<Add_reference_list, Add_port_list, Add_condition_list, Add_definition_list, Legacy_action, Parse,
                 Lexing, Add_reference, Add_new_reference, Remove_reference, Add_new_port, Remove_port, Add_dependence,
                 Build_dependence, Add_condition, Add_new_definition, Set_as_main, Set_as_main_by_name, Set_def_name,
                 Set_def_params, Set_duration_for_def, Set_durations_for_def, Check_definition, Set_reference_name,
                 Set_reference_args, Set_reference_abstract, Set_port_name>;

// ---------------------------------------------------------------------------
// Contexts, locations, reports

// Contexts are the same when their ids are.
struct error_ctx {
  std::int64_t id;
  error_desc desc;
};
inline bool operator==(const error_ctx& a, const error_ctx& b) { return a.id == b.id; }

// Where in a typed text the error lies: (text, start, end).
struct error_location {
  std::string text;
  std::int64_t start;
  std::int64_t end;
};
using location_opt = std::optional<error_location>;

// Messages are plain texts.
using message = std::string;
inline const std::string& string_of_message(const message& m) { return m; }
inline const message& message_of_string(const std::string& s) { return s; }

// One context with its messages, in registration order.
struct error_report {
  error_ctx ctx;
  std::vector<std::pair<location_opt, message>> messages;
};

// Raised by `raise_all` with the reports of everything registered.
class Corvane_error : public Exception {
 public:
  explicit Corvane_error(std::vector<error_report> reports) : reports_(std::move(reports)) {}
  const std::vector<error_report>& reports() const { return reports_; }
  std::string name() const override { return "Error.Corvane_error"; }
  std::vector<Arg> args() const override { return {Arg::other()}; }
  // The reports as `print_all` prints them.
  std::string message() const override;

 private:
  std::vector<error_report> reports_;
};

// Receives printed text. The GUI supplies printers that append to a text
// panel, a label or a string.
class err_printer {
 public:
  virtual ~err_printer() = default;
  // Forgets what was printed so far.
  virtual void clear_screen() = 0;
  virtual void print(const std::string& text) = 0;
};

// ---------------------------------------------------------------------------
// Registration

// A new context with the next id (the first is the smallest integer).
error_ctx create_error_ctx(error_desc desc);
// Adds one message of the context to the registry. (`register` is a C++
// keyword.)
void register_(const error_ctx& ctx, location_opt loc, message msg);
// The same without location, as the checks of the edits register.
void register_(const error_ctx& ctx, message msg);
// Nothing registered: returns. Otherwise empties the registry and raises
// Corvane_error with one report per run of neighbouring entries of one
// context (contexts A, B, A give three reports), in registration order.
void raise_all();
void clear_all();
bool errors_ocurred();

// Runs a check f that registers messages, then `raise_all`. Whatever
// exception ends f, the registry is emptied before it goes on, so that
// nothing of a check that failed otherwise shows in the next report.
template <class F>
void check(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (...) {
    clear_all();
    throw;
  }
  raise_all();
}

// ---------------------------------------------------------------------------
// Printing (one `print` call per piece)

// Every report, then "\n".
void print_all(err_printer& p, const std::vector<error_report>& reports);
// The headline, then each message numbered from 1.
void print_error(err_printer& p, const error_report& r);
// "Error", " #", the number, " ", the location, the message, "\n" (the first
// piece translated).
void print_msg(err_printer& p, std::int64_t number, const location_opt& loc, const message& m);
// Each message as "#", the number from 1, " ", the message, "\n".
void print_warnings(err_printer& p, const std::vector<message>& warnings);
void print_wng(err_printer& p, std::int64_t number, const message& m);
void print_desc(err_printer& p, const error_desc& d);
void print_ctx(err_printer& p, const error_ctx& c);
// "(text, start, end)", or nothing without location.
void print_loc(err_printer& p, const location_opt& loc);

// The headline of a descriptor (not translated, but for the dependence
// texts).
std::string string_of_desc(const error_desc& d);

// ---------------------------------------------------------------------------
// Dependence texts

// "r.p" for a reference's port, "p" for the definition's own port.
std::string string_of_data(const vertex& v, const Nport::nport& p);
// "Error on dependence s -> t in definition f\n" (translated pieces).
std::string get_add_dpd_error_msg(const Basictypes::dependence& d, const def_name& def);
// "Error on dependence s -> t in definition f extra\n".
std::string get_build_dpd_error_msg(const dpd_end& source, const dpd_end& destination, const def_name& def,
                                    const std::string& extra);
// "Warning on dependence s -> t in definition f\n" then the extra text.
std::string get_dpd_warning_msg(const Basictypes::dependence& d, const def_name& def, const std::string& extra);

// ---------------------------------------------------------------------------
// Legacy code

// Raises the Corvane_error of one `Legacy_action` report holding the text.
[[noreturn]] void raise_legacy(const std::string& text);

// Runs f and returns its result. A Failure it ends with becomes a
// Corvane_error of one `Legacy_action` report holding the failure's text;
// any other exception passes through.
template <class F>
auto wrap_legacy_code(F&& f) -> std::invoke_result_t<F&&> {
  try {
    return std::forward<F>(f)();
  } catch (const Failure& e) {
    raise_legacy(e.msg());
  }
}

}  // namespace Error
